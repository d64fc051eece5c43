// The duplicate-row pass on small copies: which rows leave, how the kept
// rows read afterwards (both matrix copies agree), the columns that rows
// with columns of their own fix, and the pairs that prove the model empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mipdrp.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;
using presolvetest::live_row;

constexpr double kInf = 1e30;

int run_pass(MipWork& m) {
  const BbLpData& lp = m.pw.lp_;
  std::vector<int32_t> links(2 * lp.nrows + 1, 7);
  std::vector<int32_t> mixed(mipdub_duplicate_rows_scratch(lp.ncols, lp.nrows), 7);
  return mipdub_find_duplicate_rows(&m.w, &m.params_, &m.counts, links.data(), mixed.data(),
                                    &m.pw.record_);
}

// Row i's live entries read from the column-wise copy.
std::vector<double> column_side_row(const MipWork& m, int32_t i) {
  const BbLpData& lp = m.pw.lp_;
  std::vector<double> a(lp.ncols, 0.0);
  const LMatrix* cm = lp.col_matrix;
  for (int32_t j = 0; j < lp.ncols; ++j) {
    if (m.w.col_nrows[j] < 0) continue;
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
      if (cm->index[p] == i) a[j] += cm->value[p];
  }
  return a;
}

// Columns x, y, u, then k (in every filler row), then the singletons the
// case adds. Rows 0 and 1 are the rows under test; the filler rows give x,
// y and u a second row each, in patterns of their own.
struct Pair {
  const char* types;  // of rows 0 and 1
  std::vector<double> b;
  std::vector<std::vector<double>> a;  // rows 0 and 1 over x, y, u, then the extra columns
  std::vector<Col> extra;              // columns after k, entries in rows 0/1 taken from a
  double lower_xy = 0.0;
};

WorkLp pair_model(const Pair& p) {
  WorkLp lp{1, nullptr, p.b, {}};
  static std::string types;
  types = std::string(p.types) + "LLL";
  lp.types = types.c_str();
  lp.b.insert(lp.b.end(), {100, 100, 100});
  for (int j = 0; j < 3; ++j) {
    Col c{0, j < 2 ? p.lower_xy : 0.0, kInf, {}};
    for (int r = 0; r < 2; ++r)
      if (p.a[r][j] != 0) c.e.push_back({r, p.a[r][j]});
    c.e.push_back({2 + j, 1});
    lp.cols.push_back(c);
  }
  lp.cols.push_back(Col{0, 0, kInf, {{2, 1}, {3, 1}, {4, 1}}});
  for (size_t t = 0; t < p.extra.size(); ++t) {
    Col c = p.extra[t];
    for (int r = 0; r < 2; ++r)
      if (p.a[r][3 + t] != 0) c.e.push_back({r, p.a[r][3 + t]});
    lp.cols.push_back(c);
  }
  return lp;
}

TEST(MipDuplicateRows, ParallelAndDominatedPairs) {
  struct Case {
    std::string name;
    Pair pair;
    int expected;
    std::vector<int32_t> removed;          // rows 0/1 that leave
    std::vector<int32_t> sense;            // senses of rows 0 and 1 afterwards (kept rows)
  };
  const std::vector<Case> cases = {
      {"two equalities: the smaller right-hand side leaves",
       {"EE", {6, 3}, {{2, 4, 0}, {1, 2, 0}}, {}}, 1, {1}, {BB_SENSE_E, 0}},
      {"two equalities in the other order",
       {"EE", {3, 6}, {{1, 2, 0}, {2, 4, 0}}, {}}, 1, {0}, {0, BB_SENSE_E}},
      {"equal right-hand sides: the later row leaves",
       {"EE", {3, -3}, {{1, 2, 0}, {-1, -2, 0}}, {}}, 1, {1}, {BB_SENSE_E, 0}},
      {"bounds that meet within the tolerance make an equality",
       {"LG", {4, 4 + 5e-9}, {{1, 1, 0}, {1, 1, 0}}, {}}, 1, {1}, {BB_SENSE_E, 0}},
      {"a looser row of the same direction leaves",
       {"LG", {4, -6}, {{1, 1, 0}, {-1, -1, 0}}, {}}, 1, {1}, {BB_SENSE_L, 0}},
      {"a range pair stays when no column may be appended",
       {"LG", {4, 1}, {{1, 1, 0}, {1, 1, 0}}, {}}, 0, {}, {BB_SENSE_L, BB_SENSE_G}},
      {"a dominated row leaves, the dominating row first",
       {"LL", {2, 1}, {{2, 1, 0}, {1, 1, 0}}, {}}, 1, {0}, {0, BB_SENSE_L}},
      {"a dominated row leaves, the dominating row second",
       {"LL", {1, 2}, {{1, 1, 0}, {2, 1, 0}}, {}}, 1, {1}, {BB_SENSE_L, 0}},
      {"no dominance over a column that may be negative",
       {"LL", {2, 1}, {{2, 1, 0}, {1, 1, 0}}, {}, -1}, 0, {}, {BB_SENSE_L, BB_SENSE_L}},
      // x + 2y <= 4 and 2x + y <= -2 over x, y >= 0: scaling the second row
      // to the first's right-hand side takes a negative factor; the empty
      // second row must stay.
      {"a negative scale compares nothing",
       {"LL", {4, -2}, {{1, 2, 0}, {2, 1, 0}}, {}}, 0, {}, {BB_SENSE_L, BB_SENSE_L}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    MipWork m(pair_model(tc.pair), {});
    const int32_t rows_before = m.counts.rows;
    EXPECT_EQ(run_pass(m), tc.expected);
    const BbLpData& lp = m.pw.lp_;
    for (int32_t r = 0; r < 2; ++r) {
      const bool gone = std::find(tc.removed.begin(), tc.removed.end(), r) != tc.removed.end();
      EXPECT_EQ((lp.row_flags[r] & BB_ROW_DROPPED) != 0, gone) << "row " << r;
      if (!gone) {
        EXPECT_EQ(lp.row_sense[r], tc.sense[r]) << "row " << r;
      }
      if (!gone) {
        EXPECT_EQ(live_row(m, r), column_side_row(m, r)) << "row " << r;
      }
    }
    EXPECT_EQ(m.counts.rows, rows_before - static_cast<int32_t>(tc.removed.size()));
  }
}

TEST(MipDuplicateRows, PairsThatHaveNoPoint) {
  const std::vector<Pair> pairs = {
      {"LG", {4, 9}, {{1, 1, 0}, {2, 2, 0}}, {}},
      {"GL", {9, 4}, {{2, 2, 0}, {1, 1, 0}}, {}},
      {"EE", {4, 9}, {{1, 1, 0}, {2, 2, 0}}, {}},
      {"EL", {4, 3}, {{1, 1, 0}, {1, 1, 0}}, {}},
      {"GE", {5, 4}, {{1, 1, 0}, {1, 1, 0}}, {}},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(p.types) + " " + std::to_string(p.b[0]) + " " +
                 std::to_string(p.b[1]));
    MipWork m(pair_model(p), {});
    EXPECT_LT(run_pass(m), 0);
  }
}

// Rows with columns of their own (z and w are in rows 0/1 only).
TEST(MipDuplicateRows, PairsWithColumnsOfTheirOwn) {
  struct Case {
    std::string name;
    Pair pair;
    std::vector<int32_t> ints;
    int expected;
    int32_t removed;                // -1 none
    int32_t rewritten;              // -1 none; the row read against `row`
    std::vector<double> row;        // over x, y, u, k, extra columns
    double rhs;
    int32_t fixed;                  // column fixed, -1 none
    double value;
  };
  const Col z{0, -kInf, kInf, {}};
  const Col w{0, -kInf, kInf, {}};
  const std::vector<Case> cases = {
      {"the tail column of an equality is fixed",
       {"EE", {2, 5}, {{1, 1, 0, 0}, {1, 1, 0, 3}}, {z}}, {}, 1, 1, -1, {}, 0, 4, 1.0},
      {"the fixed value of an integer column is fractional",
       {"EE", {2, 5}, {{1, 1, 0, 0}, {1, 1, 0, 2}}, {Col{0, 0, 5, {}}}}, {4}, -1, -1, -1, {}, 0,
       -1, 0},
      {"the fixed value lies beyond the column's bound",
       {"EE", {2, 5}, {{1, 1, 0, 0}, {1, 1, 0, 3}}, {Col{0, 0, 0.5, {}}}}, {}, -1, -1, -1, {}, 0,
       -1, 0},
      {"the fixed value lies within the tolerance of the bound",
       {"EE", {2, 5}, {{1, 1, 0, 0}, {1, 1, 0, 3}}, {Col{0, 0, 1 - 1e-9, {}}}}, {}, 1, 1, -1, {},
       0, 4, 1 - 1e-9},
      {"an equality replaces the other row's common part",
       {"EL", {2, 7}, {{1, 1, 0, 0, 0}, {1, 1, 0, 1, 1}}, {z, w}}, {}, 1, -1, 1,
       {0, 0, 0, 0, 1, 1}, 5, -1, 0},
      {"a doubled row with two own columns loses its common part",
       {"LE", {9, 3}, {{2, 2, 0, 1, 1}, {1, 1, 0, 0, 0}}, {z, w}}, {}, 1, -1, 0,
       {0, 0, 0, 0, 1, 1}, 3, -1, 0},
      {"an equality's own column takes the other row's common part",
       {"LE", {3, 4}, {{1, 1, 1, 0}, {1, 1, 1, 1}}, {z}}, {}, 1, -1, 0, {0, 0, 0, 0, -1}, -1,
       -1, 0},
      {"a row of two entries is left alone",
       {"LE", {3, 4}, {{1, 1, 0, 0}, {1, 1, 0, 1}}, {z}}, {}, 0, -1, -1, {}, 0, -1, 0},
      {"two inequalities are left alone",
       {"LL", {2, 3}, {{1, 1, 0, 0}, {1, 1, 0, 1}}, {Col{0, 0, kInf, {}}}}, {}, 0, -1, -1, {}, 0,
       -1, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    MipWork m(pair_model(tc.pair), tc.ints);
    const int r = run_pass(m);
    if (tc.expected < 0) {
      EXPECT_LT(r, 0);
      continue;
    }
    EXPECT_EQ(r, tc.expected);
    const BbLpData& lp = m.pw.lp_;
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_EQ((lp.row_flags[i] & BB_ROW_DROPPED) != 0, i == tc.removed) << "row " << i;
    if (tc.rewritten >= 0) {
      EXPECT_EQ(live_row(m, tc.rewritten), tc.row);
      EXPECT_EQ(column_side_row(m, tc.rewritten), tc.row);
      EXPECT_DOUBLE_EQ(m.w.row_rhs[tc.rewritten], tc.rhs);
      EXPECT_NE(lp.row_flags[tc.rewritten] & BB_ROW_STALE, 0);
    }
    if (tc.fixed >= 0) {
      EXPECT_LT(m.w.col_nrows[tc.fixed], 0);
      EXPECT_DOUBLE_EQ(m.w.col_lower[tc.fixed], tc.value);
      EXPECT_DOUBLE_EQ(m.w.col_upper[tc.fixed], tc.value);
      EXPECT_GT(m.pw.record_.int_count, 0);  // the fixing is undone in postsolve
    }
    for (int32_t i = 0; i < lp.nrows; ++i)
      if (!(lp.row_flags[i] & BB_ROW_DROPPED)) {
        EXPECT_EQ(live_row(m, i), column_side_row(m, i));
      }
  }
}

// The tails move behind the common part for the grouping only: with no
// reduction the pass answers 0 and both copies read as before.
TEST(MipDuplicateRows, TailsLeaveTheRowsAsTheyWere) {
  const Pair p{"LL", {3, 2}, {{1, 1, 0, 1}, {1, 1, 0, 0}}, {Col{0, 0, 4, {}}}};
  MipWork m(pair_model(p), {});
  std::vector<std::vector<double>> before;
  for (int32_t i = 0; i < m.pw.lp_.nrows; ++i) before.push_back(live_row(m, i));
  EXPECT_EQ(run_pass(m), 0);
  for (int32_t i = 0; i < m.pw.lp_.nrows; ++i) {
    EXPECT_EQ(live_row(m, i), before[i]) << "row " << i;
    EXPECT_EQ(column_side_row(m, i), before[i]) << "row " << i;
    const LMatrix* rm = m.pw.lp_.row_matrix;
    for (int32_t p = rm->start[i] + 1; p < rm->start[i + 1]; ++p)
      EXPECT_LT(rm->index[p - 1], rm->index[p]) << "row " << i;
  }
}

}  // namespace

namespace {

// Two variable-bound rows on a continuous z in [0, 10] (in a third row as
// well) and a binary y (in a fourth row as well): z's bound at y = 0 and
// at y = 1 is the tighter of the two rows'.
TEST(MipDuplicateRows, VariableBoundRowsOnOnePairMerge) {
  struct Case {
    std::string name;
    const char* types;
    std::vector<double> b;
    std::vector<std::vector<double>> a;  // rows 0 and 1 over z, y
    int expected;
    std::vector<double> row0;            // over z, y afterwards
    double rhs0;
    int32_t sense0;
    bool row1_removed;
  };
  const std::vector<Case> cases = {
      {"upper bounds 0 or 5 against 1 or 4", "LL", {0, 1}, {{1, -5}, {1, -3}}, 1, {1, -4}, 0,
       BB_SENSE_L, true},
      {"lower bounds 0 or 2 against 0.5 or 1.5", "GG", {0, 0.5}, {{1, -2}, {1, -1}}, 1,
       {1, -1.5}, 0.5, BB_SENSE_G, true},
      {"the same bound either way leaves y out", "LL", {2, 4}, {{1, -5}, {1, 2}}, 1, {1, 0}, 2,
       BB_SENSE_L, true},
      {"bounds from opposite sides stay apart", "LG", {0, 0}, {{1, -5}, {1, -1}}, 0, {1, -5}, 0,
       BB_SENSE_L, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    static std::string types;
    types = std::string(tc.types) + "LL";
    WorkLp lp{1, types.c_str(), {tc.b[0], tc.b[1], 20, 1},
              {Col{0, 0, 10, {{0, tc.a[0][0]}, {1, tc.a[1][0]}, {2, 1}}},
               Col{0, 0, 1, {{0, tc.a[0][1]}, {1, tc.a[1][1]}, {3, 1}}},
               Col{0, 0, 10, {{2, 1}}}, Col{0, 0, 1, {{3, 1}}}}};
    MipWork m(lp, {1, 3});
    std::vector<int32_t> ci(lp.cols.size() + 1);
    std::vector<double> cd(2 * lp.cols.size() + 2);
    int32_t status = 0;
    mippresl_classify_rows(&m.w, &m.params_, ci.data(), cd.data(), &status);
    ASSERT_GE(status, 0);
    ASSERT_EQ(m.pw.lp_.row_type[0], RC_SWITCH);
    EXPECT_EQ(run_pass(m), tc.expected);
    const BbLpData& l = m.pw.lp_;
    EXPECT_EQ((l.row_flags[1] & BB_ROW_DROPPED) != 0, tc.row1_removed);
    const std::vector<double> row = live_row(m, 0);
    EXPECT_EQ(std::vector<double>(row.begin(), row.begin() + 2), tc.row0);
    EXPECT_EQ(column_side_row(m, 0), row);
    EXPECT_DOUBLE_EQ(m.w.row_rhs[0], tc.rhs0);
    EXPECT_EQ(l.row_sense[0], tc.sense0);
  }
}

}  // namespace
