// The MIP presolve's shared reductions on small hand-built MIP presolve
// copies: column singletons (dual fixing, rows made equalities, implied-free
// and integer eliminations, the slack substitution) and doubleton rows
// (bounds moved onto the kept column, rounded inward for an integer one).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/cut_arith.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "presolve_work.h"

namespace {

// The cases treat a bound of this size as no bound at all, and the transformation test further
// down expects it back unchanged after scaling.
constexpr double kInf = 1e30;

using presolvetest::MipWork;
using presolvetest::PresolveWork;
using presolvetest::WorkLp;

// Each case gets its own problem, so its check reads only what the one call under test left
// behind. The doubleton loop does not pass allowSlack on, so that field matters only to the
// singleton cases.
struct MipCase {
  std::string name;
  WorkLp lp;
  // Indices of the integer columns; an empty list leaves every column continuous.
  std::vector<int32_t> ints;
  int32_t target;  // the column (singleton cases) or row (doubleton cases)
  int allowSlack;
  // Return code of the call. In these tables 0 means nothing was done, a positive code means a
  // reduction was made, and a negative one means the problem was found unbounded or infeasible.
  int expected;
  // Runs after the return code is compared and sees the reduced problem; nullptr where the code
  // alone settles the case.
  std::function<void(MipWork&)> check;
};

// Row 0 holds the singleton x0 (cost c, coefficient a, bounds l, u) and
// x1; x1 also sits in row 1 with x2.
WorkLp singleton_lp(const char* types, double c, double a, double l, double u, double b0 = 4) {
  // With the default b0 = 4 and a = 1, x1 in [0, 10] confines x0 in an equality row to [-6, 4].
  // Whether a bound of x0 counts as implied in the cases below follows from these two numbers, so
  // changing x1's bounds or b0 changes which branch a case reaches.
  return {1, types, {b0, 6}, {{c, l, u, {{0, a}}}, {1, 0, 10, {{0, 1}, {1, 1}}}, {0, 0, 10, {{1, 1}}}}};
}

TEST(MipColumnSingleton, EdgeCases) {
  // Column count of singleton_lp, used to spell the negative codes: -(1 + n + 0) is -4 and -(2 + n
  // + 0) is -5, so the two outcomes stay distinct for column 0.
  const int32_t n = 3;
  const std::vector<MipCase> cases = {
      {"a column in two rows is left alone", singleton_lp("LE", 1, 1, 0, 5), {}, 1, 0, 0,
       [](MipWork& m) { EXPECT_EQ(m.pw.record_.int_count, 0); }},
      {"a fixed column leaves with its value", singleton_lp("LE", 1, 1, 2, 2), {}, 0, 0, 2,
       [](MipWork& m) {
         // A row count of -1 marks a removed column, whereas 0 would still be a count.
         EXPECT_EQ(m.w.col_nrows[0], -1);
         // Guards the index below, which would run off the front of an empty stack.
         ASSERT_GE(m.pw.record_.int_count, 2);
         // The type sits last in a record because the stack is read from its top down.
         EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_FIX_VALUE);
         EXPECT_EQ(m.pw.record_.real_stack[m.pw.record_.real_count - 1], 2.0);
       }},
      {"<= row, cost >= 0: fixed at its lower bound", singleton_lp("LE", 1, 1, 1, 5), {}, 0, 0, 2,
       [](MipWork& m) {
         // With cost 1 and coefficient 1 in a <= row, lowering x0 both cheapens the objective and
         // loosens the row, so the lower bound 1 is optimal and the upper bound is pulled down to
         // it.
         EXPECT_EQ(m.w.col_nrows[0], -1);
         EXPECT_EQ(m.w.col_upper[0], 1.0);
       }},
      {"<= row, cost > 0, no lower bound: unbounded", singleton_lp("LE", 1, 1, -kInf, 5), {}, 0, 0,
       -(1 + n + 0), nullptr},
      // Fixed there, -1e20 would swamp the row's right-hand side and the
      // objective's constant: the column counts as driven without limit.
      {"<= row, cost > 0, lower bound -1e20: driven without limit, not fixed",
       singleton_lp("LE", 1, 1, -1e20, 5), {}, 0, 0, -(1 + n + 0),
       [](MipWork& m) {
         // The column still counts its one row and the right-hand side is still 4, so the call
         // reported the outcome without first moving the huge bound into the row.
         EXPECT_EQ(m.w.col_nrows[0], 1);
         EXPECT_EQ(m.w.row_rhs[0], 4.0);
       }},
      {">= row, cost < 0, upper bound 1e20: driven without limit, not fixed",
       singleton_lp("GE", -1, 1, 0, 1e20), {}, 0, 0, -(1 + n + 0),
       [](MipWork& m) { EXPECT_EQ(m.w.col_nrows[0], 1); }},
      {"<= row, cost > 0, lower bound -1e9: fixed there",
       singleton_lp("LE", 1, 1, -1e9, 5), {}, 0, 0, 2,
       [](MipWork& m) {
         EXPECT_EQ(m.w.col_nrows[0], -1);
         // The fixed column moves to the right-hand side: 4 - 1 * (-1e9) = 1000000004, which a
         // double holds exactly.
         EXPECT_EQ(m.w.row_rhs[0], 4.0 + 1e9);
       }},
      {"<= row, zero cost, no lower bound, upper not implied: nothing",
       singleton_lp("LE", 0, 1, -kInf, 3), {}, 0, 0, 0,
       [](MipWork& m) { EXPECT_EQ(m.w.col_nrows[0], 1); }},
      {"<= row, cost < 0, no upper bound: the row becomes an equality",
       singleton_lp("LE", -1, 1, 0, kInf), {}, 0, 0, 1,
       [](MipWork& m) {
         // Cost -1 pushes x0 up and only row 0 holds it back, so the row is tight at an optimum
         // and can be made an equality. The column itself stays, hence code 1 and not 2.
         EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_E);
         EXPECT_EQ(m.w.col_nrows[0], 1);
       }},
      {"a free column leaves with its equality row", singleton_lp("EE", 2, 1, -kInf, kInf), {}, 0,
       0, 2,
       [](MipWork& m) {
         EXPECT_EQ(m.w.col_nrows[0], -1);
         EXPECT_TRUE(m.pw.row_removed(0));
         // Row 0 gives x0 = 4 - x1, so the cost 2 x0 becomes 8 - 2 x1: x1's cost drops from 1 to
         // -1 and 8 goes to the objective constant.
         EXPECT_EQ(m.w.cost[1], 1.0 - 2.0);
         EXPECT_EQ(m.pw.lp_.obj_const, 8.0);
         EXPECT_EQ(m.counts.rows, 1);
         EXPECT_EQ(m.counts.cols, 2);
       }},
      // A cost below the zero tolerance passes the dual fixing, and the
      // multiplier it gives the <= row is still of the wrong sign.
      {"a free column in a <= row whose multiplier has the wrong sign",
       singleton_lp("LE", 5e-11, 1, -kInf, kInf), {}, 0, 0, -(2 + n + 0), nullptr},
      {"equality, finite lower bound, implied upper: the slack takes its place",
       singleton_lp("EE", 1, 1, 1, 100), {}, 0, 1, 1,
       [](MipWork& m) {
         // Since x1 >= 0 already implies x0 <= 4, the upper bound 100 cannot bind and x0 = 1 + s
         // with s >= 0. Dropping s as a slack leaves x1 <= 4 - 1 = 3, so the column goes but its
         // row stays as an inequality.
         EXPECT_EQ(m.w.col_nrows[0], -1);
         EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_L);
         EXPECT_EQ(m.w.row_rhs[0], 3.0);
       }},
      {"the same without the slack substitution: nothing", singleton_lp("EE", 1, 1, 1, 100), {}, 0,
       0, 0, [](MipWork& m) { EXPECT_EQ(m.w.col_nrows[0], 1); }},
  };
  for (const MipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case because the reductions change the bounds, matrix and record in
    // place.
    MipWork m(c.lp, c.ints);
    EXPECT_EQ(mippresl_process_column_singleton(&m.w, &m.pw.record_, &m.params_, &m.counts,
                                                c.allowSlack, c.target, 0, 0, nullptr, nullptr,
                                                nullptr),
              c.expected);
    if (c.check) c.check(m);
  }
}

// x + y + z = rhs over integer columns; x in [-10, 10] has both bounds
// implied by y, z in [0, 4]; with coefficient 2 on x and y, or a fractional
// rhs / a, x stays.
TEST(MipColumnSingleton, IntegerColumnEliminatedOnlyInAUnitIntegralRow) {
  // The bounds of x are implied in all three rows: x lies in [-4, 4], [-4, 2] and [-3.5, 4.5].
  // Only integrality separates them: x = 2 - y - z / 2 is fractional for odd z, and x = 4.5 - y -
  // z is fractional for every integer y and z.
  struct Row {
    const char* name;
    double ax, ay, rhs;
    int expected;
  };
  const Row rows[] = {{"x + y + z = 4", 1, 1, 4, 2},
                      {"2x + 2y + z = 4", 2, 2, 4, 0},
                      {"x + y + z = 4.5", 1, 1, 4.5, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const WorkLp lp{1,
                    "EE",
                    {r.rhs, 6},
                    {{1, -10, 10, {{0, r.ax}}},
                     {1, 0, 4, {{0, r.ay}, {1, 1}}},
                     {1, 0, 4, {{0, 1}, {1, 1}}}}};
    MipWork m(lp, {0, 1, 2});
    EXPECT_EQ(mippresl_process_column_singleton(&m.w, &m.pw.record_, &m.params_, &m.counts, 0, 0,
                                                0, 0, nullptr, nullptr, nullptr),
              r.expected);
    // The column must be gone exactly when the code says so; a refused elimination leaves its
    // single row counted.
    EXPECT_EQ(m.w.col_nrows[0], r.expected == 2 ? -1 : 1);
  }
}

// The flag decides whether a removal cascades or stays confined to the one row.
TEST(MipColumnSingleton, RowRemovalFollowsColumnsLeftWithOneRow) {
  // Removing row 1 leaves x1 with row 0 only, where it is fixed at its
  // lower bound (<= row, cost >= 0); without the follow flag it stays.
  for (int follow : {0, 1}) {
    SCOPED_TRACE(follow);
    MipWork m(singleton_lp("LE", 1, 1, 0, 5), {});
    int32_t outCount = 0;
    // One slot per column, enough even if the cascade were to list all three.
    int32_t out[3] = {-1, -1, -1};
    EXPECT_EQ(mippresl_remove_row(1, &m.w, &m.counts, follow, 0, nullptr, &outCount, out, 1), 0);
    EXPECT_TRUE(m.pw.row_removed(1));
    EXPECT_EQ(m.counts.rows, 1);
    if (follow) {
      EXPECT_EQ(m.w.col_nrows[1], -1);
      EXPECT_GE(outCount, 1);
    } else {
      // x1 went from two rows to one and is now a singleton that nobody has processed.
      EXPECT_EQ(m.w.col_nrows[1], 1);
      EXPECT_EQ(outCount, 0);
    }
  }
}

// Row 0: a x0 + b x1 = rhs with x0 a singleton of the row; x1 also in
// row 1 with x2.
WorkLp doubleton_lp(double a, double b, double rhs, double l0, double u0, double l1, double u1) {
  // Row 0 gives x0 = (rhs - b x1) / a, so the limits of x0 turn into limits on x1. The entry in
  // row 1 keeps x1 in use after row 0 is gone, which is why x0 is the column to leave.
  return {1,
          "EE",
          {rhs, 200},
          {{3, l0, u0, {{0, a}}}, {1, l1, u1, {{0, b}, {1, 1}}}, {0, 0, 100, {{1, 1}}}}};
}

// Three refusals and one failure have their reasons in the numbers. For 0.1 x + 10 y = 5, x = 50 -
// 100 y, a ratio of 100. For x + 2y = 3.5 no integer pair fits. An integer x cannot be replaced by
// a continuous y without losing its integrality. In the last case x in [0, 4] asks for y in [6,
// 10], which misses [20, 100].
TEST(MipDoubletonRow, EdgeCases) {
  const std::vector<MipCase> cases = {
      {"x + y = 10, x in [0, 4]: y takes [6, 10], x's cost and constant",
       doubleton_lp(1, 1, 10, 0, 4, 0, 100), {}, 0, 0, 2,
       [](MipWork& m) {
         // From y = 10 - x, x = 4 gives the lower bound 6 and x = 0 the upper bound 10; both are
         // tighter than [0, 100].
         EXPECT_EQ(m.w.col_lower[1], 6.0);
         EXPECT_EQ(m.w.col_upper[1], 10.0);
         EXPECT_EQ(m.w.col_nrows[0], -1);
         EXPECT_TRUE(m.pw.row_removed(0));
         // The cost 3 x becomes 30 - 3 y, so y's cost falls to -2 and the constant takes 30.
         EXPECT_EQ(m.w.cost[1], 1.0 - 3.0);
         EXPECT_EQ(m.pw.lp_.obj_const, 30.0);
       }},
      {"0.1 x + 10 y = 5: the kept coefficient is too large",
       doubleton_lp(0.1, 10, 5, 0, 4, 0, 100), {}, 0, 0, 0, nullptr},
      {"integer x with x + 2y = 3.5: not integral", doubleton_lp(1, 2, 3.5, 0, 4, 0, 100), {0, 1}, 0,
       0, 0, nullptr},
      {"integer x with a continuous y", doubleton_lp(1, 1, 10, 0, 4, 0, 100), {0}, 0, 0, 0, nullptr},
      {"integer y rounds [-2.5, -0.3] inward to [-2, -1]",
       doubleton_lp(1, 1, 0, 0.3, 2.5, -10, 10), {1}, 0, 0, 2,
       [](MipWork& m) {
         // Here y = -x. Inward rounding takes the ceiling of -2.5 and the floor of -0.3; rounding
         // outward would admit -3 and 0, which no x in [0.3, 2.5] can match.
         EXPECT_EQ(m.int_lower(1), -2);
         EXPECT_EQ(m.int_upper(1), -1);
         EXPECT_EQ(m.w.col_nrows[1], 1);
       }},
      {"integer y rounds [2.5, 3.7] to [3, 3] and leaves as well",
       doubleton_lp(1, 1, 0, -3.7, -2.5, -10, 10), {1}, 0, 0, 2,
       [](MipWork& m) {
         EXPECT_EQ(m.int_lower(1), 3);
         EXPECT_EQ(m.int_upper(1), 3);
         // Equal bounds fix y too, so it leaves along with x, yet the code is still 2.
         EXPECT_EQ(m.w.col_nrows[1], -1);
       }},
      {"the kept column's bounds cross: infeasible", doubleton_lp(1, 1, 10, 0, 4, 20, 100), {}, 0, 0,
       -1, nullptr},
  };
  for (const MipCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    EXPECT_EQ(mippresl_process_doubleton_row(&m.w, &m.pw.record_, &m.params_, &m.counts, c.target,
                                             nullptr, nullptr),
              c.expected);
    if (c.check) c.check(m);
  }
}

// One run of the pass over a list of rows, with the same check convention as MipCase.
struct PassCase {
  std::string name;
  WorkLp lp;
  std::vector<int32_t> ints;
  std::vector<int32_t> rows;
  // Whether the pass is given arrays for the bounds. For x + y <= 100 over columns in [0, 10] the
  // largest sum is 20, so the row is redundant: without the arrays it is removed and the code is
  // 1, with them it stays and the code is 0.
  bool outArrays;
  int expected;
  std::function<void(MipWork&)> check;
};

TEST(MipBoundPass, EdgeCases) {
  const std::vector<PassCase> cases = {
      {"2x = 5 on an integer x: infeasible", {1, "EE", {5, 20}, {{1, 0, 10, {{0, 2}, {1, 1}}}, {1, 0, 10, {{1, 1}}}}},
       {0}, {0}, false, -1, nullptr},
      {"2x = 6 on an integer x: fixed at 3, column and row leave",
       {1, "EE", {6, 20}, {{1, 0, 10, {{0, 2}, {1, 1}}}, {1, 0, 10, {{1, 1}}}}}, {0}, {0}, false, 1,
       [](MipWork& m) {
         EXPECT_EQ(m.w.col_nrows[0], -1);
         EXPECT_TRUE(m.pw.row_removed(0));
         // An integer value is recorded on the int stack under its own type, unlike the
         // POSTSOLVE_FIX_VALUE records whose value sits on the real stack.
         EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_FIX_INT);
       }},
      {"3x <= 7 on an integer x: x <= 2 and the row leaves",
       {1, "LE", {7, 20}, {{1, 0, 10, {{0, 3}, {1, 1}}}, {1, 0, 10, {{1, 1}}}}}, {0}, {0}, false, 1,
       [](MipWork& m) {
         // 7 / 3 is rounded down to 2, and the integer bounds and the double bounds must both show
         // it. The row said nothing beyond this bound, so it can go.
         EXPECT_EQ(m.int_upper(0), 2);
         EXPECT_EQ(m.w.col_upper[0], 2.0);
         EXPECT_TRUE(m.pw.row_removed(0));
       }},
      {"3x <= 7 on a continuous x: x <= 7/3",
       {1, "LE", {7, 20}, {{1, 0, 10, {{0, 3}, {1, 1}}}, {1, 0, 10, {{1, 1}}}}}, {}, {0}, false, 1,
       [](MipWork& m) {
         // x, left alone in row 1 beside y at the same cost, then merges
         // with y: the merge record keeps x's bounds.
         const PresolveRecord& r = m.pw.record_;
         ASSERT_EQ(r.int_stack[r.int_count - 1], POSTSOLVE_MERGED_COLUMNS);
         // The fourth real from the top of the merge record is x's upper bound. It has to be the
         // tightened 7/3 and not the original 10, or splitting the merged column could break the
         // row already removed.
         EXPECT_DOUBLE_EQ(r.real_stack[r.real_count - 4], 7.0 / 3);
         EXPECT_TRUE(m.pw.row_removed(0));
       }},
      {"an implied bound of 5e8 inside the bounds is not applied",
       {1, "LE", {5e8, 20}, {{1, 0, 1e9, {{0, 1}, {1, 1}}}, {1, 0, 10, {{1, 1}}}}}, {}, {0}, false, 0,
       [](MipWork& m) {
         // Because the bound 5e8 is not taken over, the row has to stay: it is all that keeps x
         // from reaching 1e9.
         EXPECT_EQ(m.w.col_upper[0], 1e9);
         EXPECT_FALSE(m.pw.row_removed(0));
       }},
      {"x + y + z <= 4, continuous in other rows: no bound moves",
       {1, "LG", {4, 0},
        {{1, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 10, {{0, 1}, {1, 1}}}}},
       {}, {0}, false, 0,
       [](MipWork& m) {
         // The row does imply an upper bound of 4 for each column, as the other two are at least
         // 0, but the pass leaves continuous columns with other rows alone.
         for (int j = 0; j < 3; ++j) EXPECT_EQ(m.w.col_upper[j], 10.0);
       }},
      {"x + y + z <= 4 with z binary, x and y integer: x, y <= 4",
       {1, "LG", {4, 0},
        {{1, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 1, {{0, 1}, {1, 1}}}}},
       {0, 1, 2}, {0}, false, 1,
       [](MipWork& m) {
         // With the other two columns at 0 the row allows 4 - 0 - 0 = 4. The row has the same
         // coefficients as in the case before; integer columns make the difference.
         EXPECT_EQ(m.int_upper(0), 4);
         EXPECT_EQ(m.int_upper(1), 4);
       }},
      {"a redundant row stays when out arrays are given",
       {1, "LG", {100, 0}, {{1, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 10, {{0, 1}, {1, 1}}}}}, {}, {0}, true,
       0, [](MipWork& m) { EXPECT_FALSE(m.pw.row_removed(0)); }},
      {"the same row without out arrays leaves",
       {1, "LG", {100, 0}, {{1, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 10, {{0, 1}, {1, 1}}}}}, {}, {0}, false,
       1, [](MipWork& m) { EXPECT_TRUE(m.pw.row_removed(0)); }},
      {"a lower bound raised to within feas of the upper fixes the column",
       {1, "GG", {10 - 1e-8, 0}, {{1, 0, 5, {{0, 1}, {1, 1}}}, {1, 0, 5, {{0, 1}, {1, 1}}}}}, {}, {0},
       false, 1,
       [](MipWork& m) {
         // With y at most 5, x is at least 5 - 1e-8, and that gap to its upper bound 5 is small
         // enough to count as fixed.
         EXPECT_EQ(m.w.col_nrows[0], -1);
         EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_FIX_VALUE);
       }},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    const size_t n = c.lp.cols.size();
    // Starting from infinite bounds means that a pass which writes nothing leaves no restriction
    // behind.
    std::vector<double> outL(n, -kInf), outU(n, kInf);
    // One entry more than there are columns, matching the capacity n + 1 passed to the call. These
    // lists are handed over even when the bound arrays are not.
    std::vector<int32_t> outList(n + 1, -1), merge(n + 1, -1);
    int32_t outCount = 0;
    EXPECT_EQ(mippresl_tighten_bounds_pass(&m.w, &m.pw.record_, &m.params_, &m.counts,
                                           static_cast<int32_t>(c.rows.size()), c.rows.data(),
                                           c.outArrays ? outL.data() : nullptr,
                                           c.outArrays ? outU.data() : nullptr, &outCount,
                                           outList.data(), merge.data(),
                                           static_cast<int32_t>(n + 1), 1),
              c.expected);
    if (c.check) c.check(m);
  }
}

// One row over integer columns x, y, z with the given coefficients.
WorkLp one_row(std::vector<double> a, double rhs = 1) {
  // Marks no column as integer itself; the callers list all indices when they build the MipWork.
  WorkLp lp{1, "E", {rhs}, {}};
  for (double v : a) lp.cols.push_back({0, 0, 10, {{0, v}}});
  return lp;
}

TEST(MipIntegralRows, RowDivisorTests) {
  struct Case {
    std::vector<double> a;
    int expected;
    double divisor;
  };
  // The first row divided by 0.5 is 1, 3, 4. The row of twos is already whole, so its divisor
  // stays 1 and not 2. The pair of halves gets the separate code 2, and the row with 2e8 is
  // refused with divisor 1.
  const Case cases[] = {{{0.5, 1.5, 2}, 1, 0.5}, {{2, 2}, 1, 1.0}, {{0.5, 0.5}, 2, 0.5},
                        {{1, 2e8}, 0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.size());
    std::vector<int32_t> ints;
    for (size_t j = 0; j < c.a.size(); ++j) ints.push_back(static_cast<int32_t>(j));
    MipWork m(one_row(c.a), ints);
    // Preset to a value no case expects, which shows that the divisor is written even when the row
    // is refused.
    double d = -1;
    EXPECT_EQ(mippresl_row_coefficient_multiples(&m.pw.lp_, m.w.intdata, m.w.col_nrows, &d, 0, -1,
                                                 1e-9, 0.5),
              c.expected);
    EXPECT_EQ(d, c.divisor);
  }
  // 6 and 9 share the integer divisor 3, while 6.5 is not an integer and gives -1; the divisors
  // are then not looked at.
  for (double first : {6.0, 6.5}) {
    SCOPED_TRACE(first);
    MipWork m(one_row({first, 9}), {0, 1});
    int32_t g = 0, cont = -1;
    double rg = 0;
    const int r = mippresl_row_integer_scale(&m.pw.lp_, m.w.intdata, m.w.col_nrows, &g, &rg, 0,
                                             1e-9, 0.5, &cont, nullptr);
    EXPECT_EQ(cont, 0);
    if (first == 6.0) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(g, 3);
      EXPECT_NEAR(rg, 3.0, 1e-12);
    } else {
      EXPECT_EQ(r, -1);
    }
  }
  // The sign is dropped, and a zero argument yields the other one.
  EXPECT_EQ(cut_int_gcd(-6, 9), 3);
  EXPECT_EQ(cut_int_gcd(0, 7), 7);
  // The remainder of 0.6 by 0.4 is 0.2, which divides 0.4 up to the tolerance. When no usable
  // divisor exists the result is 0, so a caller has to test it before dividing.
  EXPECT_NEAR(cut_real_gcd(0.6, 0.4, 1e-7), 0.2, 1e-12);
  EXPECT_EQ(cut_real_gcd(1.0, 3.14159265358979, 1e-7), 0.0);
}

TEST(MipIntegralRows, ContinuousColumnsFoundIntegral) {
  // Integer x, y and a continuous z in one row: x + y - z = 3 makes z take
  // integral values; x + y + z <= 3.5 with z only there does not (and the
  // row drops out without scaling).
  struct Case {
    const char* name;
    const char* type;
    double rhs, az;
    int expected;
    uint8_t zMark;
  };
  // In the equality z = x + y - 3 is whole whenever x and y are. The inequality with 3.5 does not
  // tie z to them.
  const Case cases[] = {{"x + y - z = 3", "E", 3, -1, 1, 1}, {"x + y + z <= 3.5", "L", 3.5, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m({1, c.type, {c.rhs}, {{0, 0, 10, {{0, 1}}}, {0, 0, 10, {{0, 1}}}, {0, 0, 10, {{0, c.az}}}}},
              {0, 1});
    std::vector<uint8_t> marks(4, 0);
    std::vector<int32_t> counts(1, 0), area(16, 0);
    EXPECT_EQ(mippresl_integralize_rows(&m.w, &m.pw.record_, &m.params_, marks.data(),
                                        counts.data(), area.data(), 0),
              c.expected);
    EXPECT_EQ(marks[2], c.zMark);
  }
}

TEST(MipIntegralRows, DividedRowsAreWhole) {
  // x + 0.6 y <= 1.8 over integers is divided by 0.2: 0.6 / 0.2 is
  // 2.9999999999999996 in floating point, but the row now counts as
  // integral and its readers (the GCD cut's rounding to even truncated it
  // to 2) must see 5 x + 3 y <= 9, in both copies of the matrix.
  MipWork m({1, "L", {1.8}, {{0, 0, 10, {{0, 1}}}, {0, 0, 10, {{0, 0.6}}}}}, {0, 1});
  std::vector<uint8_t> marks(4, 0);
  std::vector<int32_t> counts(1, 0), area(16, 0);
  EXPECT_GE(mippresl_integralize_rows(&m.w, &m.pw.record_, &m.params_, marks.data(),
                                      counts.data(), area.data(), 1),
            0);
  // Compared exactly, without a tolerance, since 2.9999999999999996 would pass a near test and
  // still truncate to 2.
  EXPECT_EQ(live_row(m, 0), (std::vector<double>{5, 3}));
  EXPECT_EQ(m.w.row_rhs[0], 9.0);
  const LMatrix* cm = m.pw.lp_.col_matrix;
  // Column 1 has a single entry, so start[1] is its coefficient in row 0 of the column copy.
  EXPECT_EQ(cm->value[cm->start[1]], 3.0);
}

// The substitution is x = shift + factor * x', so new bounds are (bound - shift) / factor. For [1,
// 9] with shift 1 and factor 2 this gives [0, 4]. A negative factor swaps the ends: 2 becomes the
// upper bound -0.5 and the missing upper bound becomes a missing lower one.
TEST(MipIntegralRows, ColumnTransformation) {
  struct Case {
    const char* name;
    double l, u, shift, factor;
    bool integer;
    double nl, nu;
  };
  const Case cases[] = {
      {"continuous [2, inf) by -2 and 1", 2, kInf, 1, -2, false, -kInf, -0.5},
      {"integer [1, 9] by 2 and 1", 1, 9, 1, 2, true, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m({1, "E", {5}, {{3, c.l, c.u, {{0, 2}}}, {0, 0, 10, {{0, 1}}}}},
              c.integer ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    EXPECT_EQ(mippresl_scale_shift_column(&m.w, 0, c.shift, c.factor, &m.pw.lp_, m.w.intdata,
                                          m.w.row_rhs, m.w.cost, m.w.col_lower, m.w.col_upper,
                                          m.w.col_nrows, &m.params_, &m.pw.record_),
              0);
    // An infinite bound must come back as exactly -1e30; divided by the factor it would be -5e29.
    EXPECT_EQ(m.w.col_lower[0], c.nl);
    EXPECT_EQ(m.w.col_upper[0], c.nu);
    if (c.integer) {
      EXPECT_EQ(m.int_lower(0), 0);
      EXPECT_EQ(m.int_upper(0), 4);
    }
    // In 2 x + y = 5 the shift contributes 2 * 1, leaving 3 on the right. The cost 3 x splits the
    // same way into 3 * factor on the new column and the constant 3.
    EXPECT_EQ(m.w.row_rhs[0], 5 - 2 * c.shift);
    EXPECT_EQ(m.pw.lp_.col_matrix->value[0], 2 * c.factor);
    EXPECT_EQ(m.w.cost[0], 3 * c.factor);
    EXPECT_EQ(m.pw.lp_.obj_const, 3 * c.shift);
    // The transformation is recorded like a removal, because postsolve has to map the new column's
    // value back to x.
    EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_SCALE_SHIFT);
  }
}

}  // namespace
