// The LP presolve's steps over parallel structure, called directly on a
// small presolve copy: parallel column singletons of one row, dual bounds,
// duplicate columns and duplicate rows. Each case checks the step's result,
// the columns and rows it removed, the undo records it left for the replay
// and the rows' activity sums.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "presolve_work.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::PresolveWork;
using presolvetest::WorkLp;
using Rec = PresolveWork::Rec;

// The type 3 record that removed column j, or null.
const Rec* fix_record(const std::vector<Rec>& recs, int32_t j) {
  for (const Rec& r : recs)
    if (r.type() == POSTSOLVE_FIX_VALUE && r.ints[r.ints.size() - 2] == j) return &r;
  return nullptr;
}
// Bounds recorded by a type 3 record and the value the column was fixed at.
double fix_lower(const Rec& r) { return r.reals[r.reals.size() - 4]; }
double fix_upper(const Rec& r) { return r.reals[r.reals.size() - 3]; }
double fix_value(const Rec& r) { return r.reals.back(); }

int count_type(const std::vector<Rec>& recs, int32_t type) {
  int n = 0;
  for (const Rec& r : recs)
    if (r.type() == type) ++n;
  return n;
}

struct StepCase {
  std::string name;
  WorkLp lp;
  int expected;
  std::function<void(PresolveWork&)> prepare;
  std::function<void(PresolveWork&)> check;
};

void run_cases(const std::vector<StepCase>& cases,
               const std::function<int(PresolveWork&)>& step) {
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    PresolveWork pw(c.lp);
    if (c.prepare) c.prepare(pw);
    EXPECT_EQ(step(pw), c.expected);
    if (c.check) c.check(pw);
    if (c.expected >= 0) pw.expect_sums_fresh();
    int32_t records = 0;
    if (pw.record_.int_count > 0) {
      EXPECT_EQ(mippresl_walk_stack(&pw.record_, 1, &records), 1);
    }
  }
}

// Row 0 holds the candidates x0 and x1 (each in no other row), x2 and x3;
// row 1 keeps x2 and x3 in a second row, so row 0 never turns doubleton.
WorkLp singleton_lp(double c0, double l0, double u0, double a0, double c1, double l1, double u1,
                    double a1) {
  return {1,
          "EE",
          {3, 2},
          {{c0, l0, u0, {{0, a0}}},
           {c1, l1, u1, {{0, a1}}},
           {1, 0, 5, {{0, 1}, {1, 1}}},
           {0, 0, 10, {{0, 1}, {1, 1}}}}};
}

TEST(ParallelSingletons, MergeOrDominationByTheirCostsAndBounds) {
  const std::vector<StepCase> cases = {
      {"zero costs, no finite bounds: the second is fixed at 0",
       singleton_lp(0, -kInf, kInf, 1, 0, -kInf, kInf, 1), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         const Rec* r = fix_record(recs, 1);
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(fix_lower(*r), -kInf);
         EXPECT_EQ(fix_upper(*r), kInf);
         EXPECT_EQ(fix_value(*r), 0.0);
         EXPECT_EQ(fix_record(recs, 0), nullptr);
         EXPECT_EQ(count_type(recs, POSTSOLVE_MERGED_COLUMNS), 0);
       }},
      {"proportional costs merge; the record keeps both bound pairs and r",
       singleton_lp(1, 0, 2, 1, 2, 0, 3, 2), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         ASSERT_EQ(count_type(recs, POSTSOLVE_MERGED_COLUMNS), 1);
         const Rec& r = recs.back();
         EXPECT_EQ(r.ints, (std::vector<int32_t>{0, 1, POSTSOLVE_MERGED_COLUMNS}));
         EXPECT_EQ(r.reals, (std::vector<double>{1, 0, 2, 0, 3, 0.5}));
         EXPECT_EQ(pw.w.col_nrows[0], -1);
         EXPECT_EQ(pw.w.col_lower[1], 0.0);
         EXPECT_EQ(pw.w.col_upper[1], 4.0);
         EXPECT_EQ(pw.counts.cols, 3);
       }},
      {"a merged bound is missing as soon as one part of it is",
       singleton_lp(1, -kInf, 2, 1, 2, 0, 3, 2), 1, nullptr,
       [](PresolveWork& pw) {
         EXPECT_EQ(pw.w.col_nrows[0], -1);
         EXPECT_EQ(pw.w.col_lower[1], -kInf);
         EXPECT_EQ(pw.w.col_upper[1], 4.0);
       }},
      {"the dearer column goes to its lower bound while the other's upper is not needed",
       singleton_lp(2, 0, 10, 1, 1, 0, kInf, 1), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         const Rec* r = fix_record(recs, 0);
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(fix_value(*r), 0.0);
         EXPECT_EQ(fix_lower(*r), 0.0);
         EXPECT_EQ(fix_upper(*r), 10.0);
         EXPECT_EQ(pw.w.col_nrows[1], 1);
       }},
      {"the dearer column without a lower bound: unbounded",
       singleton_lp(2, -kInf, 10, 1, 1, 0, kInf, 1), -2, nullptr, nullptr},
      {"crossed bounds of a candidate: infeasible",
       singleton_lp(2, 3, 1, 1, 1, 0, kInf, 1), -1, nullptr, nullptr},
  };
  run_cases(cases, [](PresolveWork& pw) {
    int32_t list[2] = {0, 1};
    return genpre_merge_singleton_columns(&pw.w, &pw.record_, &pw.counts, 2, list);
  });
}

// A penalty of linear segments on one equality row: x0 (cost 1.5) and x1
// (cost 1, at most u1) raise the row, x2 (free of cost, at most 160) and x3
// (cost 1) lower it, and x4 (no upper bound, no cost) stands for the rest of
// the row. No row implies a bound of the singletons, so every bound that
// makes a cheaper column stop is needed. With `dearSegment`, x5 (cost 2)
// raises the row too.
WorkLp penalty_row_lp(double u1, bool dearSegment = false) {
  WorkLp lp{1,
            "E",
            {40},
            {{1.5, 0, kInf, {{0, 1}}},
             {1, 0, u1, {{0, 1}}},
             {0, 0, 160, {{0, -1}}},
             {1, 0, kInf, {{0, -1}}},
             {0, 0, kInf, {{0, 1}}}}};
  if (dearSegment) lp.cols.push_back({2, 0, kInf, {{0, 1}}});
  return lp;
}

TEST(ParallelSingletons, PenaltySegmentsStayWhileTheirBoundsAreNeeded) {
  const std::vector<StepCase> cases = {
      {"every cheaper segment stops at a needed bound: nothing is dominated", penalty_row_lp(19),
       0, nullptr,
       [](PresolveWork& pw) {
         EXPECT_EQ(pw.record_.int_count, 0);
         for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(pw.w.col_nrows[j], 1) << "x" << j;
       }},
      {"the cheaper raising segment without a bound: the dearer one goes to 0",
       penalty_row_lp(kInf), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         const Rec* r = fix_record(recs, 0);
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(fix_value(*r), 0.0);
         EXPECT_EQ(count_type(recs, POSTSOLVE_FIX_VALUE), 1);
         for (int32_t j = 1; j < 4; ++j) EXPECT_EQ(pw.w.col_nrows[j], 1) << "x" << j;
       }},
      // Listed x0, x1, x5, x2, x3: x5 leaves from the middle of the list and
      // x3 takes its place, after x0 has already changed the row.
      {"two dearer raising segments both go to 0", penalty_row_lp(kInf, true), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         for (const int32_t j : {0, 5}) {
           const Rec* r = fix_record(recs, j);
           ASSERT_NE(r, nullptr) << "x" << j;
           EXPECT_EQ(fix_value(*r), 0.0);
         }
         EXPECT_EQ(count_type(recs, POSTSOLVE_FIX_VALUE), 2);
         for (int32_t j = 1; j < 4; ++j) EXPECT_EQ(pw.w.col_nrows[j], 1) << "x" << j;
       }},
  };
  run_cases(cases, [](PresolveWork& pw) {
    std::vector<int32_t> list = {0, 1, 2, 3};
    if (pw.w.lp->ncols > 5) list = {0, 1, 5, 2, 3};
    return genpre_merge_singleton_columns(&pw.w, &pw.record_, &pw.counts,
                                          static_cast<int32_t>(list.size()), list.data());
  });
}

TEST(ParallelSingletons, FewerThanTwoSingletonsDoNothing) {
  PresolveWork pw(singleton_lp(1, 0, 2, 1, 2, 0, 3, 2));
  int32_t list[2] = {0, 2};  // x2 lies in two rows
  EXPECT_EQ(genpre_merge_singleton_columns(&pw.w, &pw.record_, &pw.counts, 2, list), 0);
  EXPECT_EQ(pw.record_.int_count, 0);
}

// Row 0: x0 + 2 x1 + x2 = 4, row 1: x2 + x3 = 1. The free singletons x0 and
// x3 (cost 1, upper bound u) fix both row duals at 1, so x2 (cost c2) has
// reduced cost c2 - 2; x1 is a bounded singleton with reduced cost c1 - 2.
WorkLp dual_lp(double l0, double c1, double l1, double u1, double c2, double l2, double l3,
               double u = kInf) {
  return {1,
          "EE",
          {4, 1},
          {{1, l0, u, {{0, 1}}},
           {c1, l1, u1, {{0, 2}}},
           {c2, l2, 5, {{0, 1}, {1, 1}}},
           {1, l3, u, {{1, 1}}}}};
}

TEST(DualBounds, FixColumnsByTheirReducedCostRange) {
  const std::vector<StepCase> cases = {
      {"reduced cost at least 3 fixes x2 at its lower bound",
       dual_lp(-kInf, 2, 0, 3, 5, 0, -kInf), 1, nullptr,
       [](PresolveWork& pw) {
         EXPECT_EQ(pw.w.col_nrows[2], -1);
         const auto recs = pw.records();
         const Rec* r = fix_record(recs, 2);
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(fix_value(*r), 0.0);
         EXPECT_EQ(fix_upper(*r), 5.0);
         // x1's reduced cost is 0: a singleton needs it above the tolerance.
         EXPECT_GE(pw.w.col_nrows[1], 0);
       }},
      {"a column basic in the start basis stays",
       dual_lp(-kInf, 2, 0, 3, 5, 0, -kInf), 0,
       [](PresolveWork& pw) { pw.set_start_basis({-1, -1, 0, -1, 0, 0}); },
       [](PresolveWork& pw) { EXPECT_EQ(pw.w.col_nrows[2], 2); }},
      {"an integer column stays", dual_lp(-kInf, 2, 0, 3, 5, 0, -kInf), 0,
       [](PresolveWork& pw) { pw.set_int_marks({0, 0, 1, 0}); },
       [](PresolveWork& pw) { EXPECT_EQ(pw.w.col_nrows[2], 2); }},
      {"a positive reduced cost and no lower bound: unbounded, even when basic",
       dual_lp(-kInf, 2, 0, 3, 5, -kInf, -kInf), -2,
       [](PresolveWork& pw) { pw.set_start_basis({-1, -1, 0, -1, 0, 0}); }, nullptr},
      {"a second free singleton with another ratio: dual infeasible",
       dual_lp(-kInf, 1, -kInf, kInf, 5, 0, -kInf), -2, nullptr, nullptr},
      {"no singleton with an infinite bound: nothing derived",
       dual_lp(0, 2, 0, 3, 5, 0, 0, 10), 0, nullptr,
       [](PresolveWork& pw) { EXPECT_EQ(pw.record_.int_count, 0); }},
  };
  run_cases(cases, [](PresolveWork& pw) {
    return genpre_dual_bounds(&pw.w, &pw.record_, &pw.env);
  });
}

// Columns x0 and x1 are duplicates (1, 2 in rows 0 and 1); x2 keeps both
// rows alive. With x0 >= 0 row 1 implies x1 <= 2.
WorkLp duplicate_column_lp(double c0, double l0, double u1 = 2) {
  return {1,
          "EE",
          {3, 4},
          {{c0, l0, 1, {{0, 1}, {1, 2}}},
           {1, 0, u1, {{0, 1}, {1, 2}}},
           {0, 0, 10, {{0, 1}, {1, 1}}}}};
}

TEST(DuplicateColumns, MergeOrFixWithinAGroup) {
  const std::vector<StepCase> cases = {
      {"equal costs merge, bounds summed, r = 1", duplicate_column_lp(1, 0), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         ASSERT_EQ(count_type(recs, POSTSOLVE_MERGED_COLUMNS), 1);
         for (const Rec& r : recs) {
           if (r.type() == POSTSOLVE_MERGED_COLUMNS) {
             EXPECT_EQ(r.reals, (std::vector<double>{1, 0, 1, 0, 2, 1}));
           }
         }
         EXPECT_EQ(pw.w.col_nrows[0], -1);
         EXPECT_EQ(pw.w.col_upper[1], 3.0);
       }},
      {"the dearer duplicate goes to its lower bound, the other's implied upper is relaxed",
       duplicate_column_lp(2, 0), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         const Rec* r = fix_record(recs, 0);
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(fix_value(*r), 0.0);
         EXPECT_EQ(pw.w.col_upper[1], kInf);
       }},
      {"the dearer duplicate without a lower bound: unbounded",
       duplicate_column_lp(2, -kInf, kInf), -2, nullptr, nullptr},
      {"the other goes to its upper bound when the dearer one's lower is not needed",
       duplicate_column_lp(2, -kInf), 1, nullptr,
       [](PresolveWork& pw) {
         const auto recs = pw.records();
         const Rec* r = fix_record(recs, 1);
         ASSERT_NE(r, nullptr);
         EXPECT_EQ(fix_value(*r), 2.0);
         EXPECT_GE(pw.w.col_nrows[0], 0);
       }},
      {"an integer column is left out of its group", duplicate_column_lp(1, 0), 0,
       [](PresolveWork& pw) { pw.set_int_marks({0, 1, 0}); },
       [](PresolveWork& pw) { EXPECT_EQ(pw.record_.int_count, 0); }},
  };
  run_cases(cases, [](PresolveWork& pw) {
    return genpre_find_duplicate_columns(&pw.w, &pw.record_, &pw.env);
  });
}

// Rows 0 and 1 over x0 and x1 (in both rows), each with an optional
// singleton column of its own.
WorkLp duplicate_row_lp(double scale, double b1, bool s0, bool s1, double s0up = kInf) {
  WorkLp lp{1, "EE", {4, b1}, {{1, 0, 5, {{0, 1}, {1, scale}}}, {1, 0, 5, {{0, 1}, {1, scale}}}}};
  if (s0) lp.cols.push_back({0, 0, s0up, {{0, 1}}});
  if (s1) lp.cols.push_back({0, 0, kInf, {{1, 1}}});
  return lp;
}

TEST(DuplicateRows, PairsByTheirSingletons) {
  const std::vector<StepCase> cases = {
      {"identical equalities: the later one goes", duplicate_row_lp(1, 4, false, false), 1,
       nullptr,
       [](PresolveWork& pw) {
         EXPECT_FALSE(pw.row_removed(0));
         EXPECT_TRUE(pw.row_removed(1));
         EXPECT_EQ(pw.counts.rows, 1);
       }},
      {"a scaled duplicate within the tolerance goes", duplicate_row_lp(2, 8 + 1e-7, false, false),
       1, nullptr, [](PresolveWork& pw) { EXPECT_TRUE(pw.row_removed(1)); }},
      {"right-hand sides apart beyond the tolerance: infeasible",
       duplicate_row_lp(1, 4 + 1e-3, false, false), -1, nullptr, nullptr},
      {"one singleton: the pair fixes it", duplicate_row_lp(1, 3, true, false), 1, nullptr,
       [](PresolveWork& pw) {
         EXPECT_EQ(pw.w.col_nrows[2], -1);
         EXPECT_EQ(pw.w.col_lower[2], 1.0);
         EXPECT_TRUE(pw.row_removed(0));
         const auto recs = pw.records();
         ASSERT_EQ(count_type(recs, POSTSOLVE_LITERAL), 1);
       }},
      {"one singleton whose value lies outside its bounds: infeasible",
       duplicate_row_lp(1, 3, true, false, 0.5), -1, nullptr, nullptr},
      {"a singleton on each side: the second row links the two slacks",
       duplicate_row_lp(1, 6, true, true), 1, nullptr,
       [](PresolveWork& pw) {
         const LMatrix* rm = pw.lp_.row_matrix;
         ASSERT_EQ(rm->start[2] - rm->start[1], 2);
         EXPECT_EQ(rm->index[rm->start[1]], 2);
         EXPECT_EQ(rm->value[rm->start[1]], 1.0);
         EXPECT_EQ(rm->index[rm->start[1] + 1], 3);
         EXPECT_EQ(rm->value[rm->start[1] + 1], -1.0);
         EXPECT_EQ(pw.w.row_rhs[1], -2.0);
         EXPECT_EQ(pw.w.col_nrows[2], 2);
         EXPECT_EQ(pw.w.col_nrows[0], 1);
       }},
  };
  run_cases(cases, [](PresolveWork& pw) {
    return genpre_find_duplicate_rows(&pw.w, &pw.record_, &pw.env);
  });
}

}  // namespace
