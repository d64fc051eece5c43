// The two-column equality step of the variable-bound pass on a hand-made
// copy: a*y + x = rhs with y binary (also in y + w <= 1) and x integer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip_work.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::MipWork;
using presolvetest::WorkLp;

TEST(MipVariableBoundPass, TwoColumnEqualityOfABinaryAndAnInteger) {
  struct Case {
    std::string name;
    double a, rhs, xupper;
    int result;
    bool removed;         // x fixed and taken out
    double lower, upper;  // x's bounds afterwards (of x' when rewritten)
    double new_rhs;       // the equality's right-hand side afterwards
  };
  const std::vector<Case> cases = {
      {"values 3 and 1: x = 1 + 2x'", 2, 3, 5, 1, false, 0, 1, 2},
      {"values 2 and 0: x = 2x'", 2, 2, 5, 1, false, 0, 1, 2},
      {"values 3 and 2: bounds [2, 3], no rewrite", 1, 3, 4, 1, false, 2, 3, 3},
      {"values 4 and 2 with x <= 3: x fixed at 2", 2, 4, 3, 1, true, 2, 2, 2},
      {"values 3 and 2 with x <= 2: x fixed at 2", 1, 3, 2, 1, true, 2, 2, 2},
      {"values -1 and 1 with x >= 0: x fixed at 1", -2, -1, 5, 1, true, 1, 1, 1},
      {"values 2.5 and 0.5: infeasible", 2, 2.5, 5, -1, false, 0, 5, 2.5},
      {"values beyond the integer range are left alone", 2, 3e9, 2e9, 0, false, 0, 2e9, 3e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkLp lp{1,
                    "EL",
                    {c.rhs, 1},
                    {{1, 0, 1, {{0, c.a}, {1, 1}}},
                     {1, 0, c.xupper, {{0, 1}}},
                     {1, 0, 1, {{1, 1}}}}};
    MipWork m(lp, {0, 1, 2});
    m.pw.lp_.row_type[0] = RC_SWITCH;
    m.pw.lp_.row_type[1] = RC_MIXED;
    const int r = mippre_variable_bound_pass(&m.w, &m.pw.record_, &m.params_, &m.counts);
    EXPECT_EQ(r, c.result);
    if (c.result < 0) continue;
    EXPECT_EQ(m.w.col_nrows[1] < 0, c.removed);
    EXPECT_DOUBLE_EQ(m.w.col_lower[1], c.lower);
    EXPECT_DOUBLE_EQ(m.w.col_upper[1], c.upper);
    if (c.upper < 1e9) {
      EXPECT_EQ(m.int_lower(1), static_cast<int32_t>(c.lower));
      EXPECT_EQ(m.int_upper(1), static_cast<int32_t>(c.upper));
    }
    if (!c.removed) {
      EXPECT_DOUBLE_EQ(m.w.row_rhs[0], c.new_rhs);
    }
  }
}

// x1 - 4y <= 0, x2 - 6y <= 0 and y - x3 >= 0 (x1 in [0, 4], x2 in [0, 6],
// x3 in [0, 1]) with y also in y + w <= 1: the level bit folds the three
// bound rows into x1 + x2 + x3 - 11y <= 0, and the other two leave.
TEST(MipVariableBoundPass, FoldsTheBoundRowsOfOneSwitch) {
  struct Case {
    std::string name;
    int32_t level;
    int rows;  // bound rows of y in the model (2 or 3)
    bool folded;
  };
  const std::vector<Case> cases = {
      {"three bound rows", MIPPRE_LEVEL_TWO_RUNS, 3, true},
      {"two bound rows", MIPPRE_LEVEL_TWO_RUNS, 2, true},
      {"without the level bit", MIPPRE_LEVEL_DEFAULT & ~MIPPRE_LEVEL_TWO_RUNS, 3, false},
      {"one bound row", MIPPRE_LEVEL_TWO_RUNS, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkLp lp{1,
                    "LLGL",
                    {0, 0, 0, 1},
                    {{1, 0, 1, {{0, -4}, {1, -6}, {2, 1}, {3, 1}}},
                     {1, 0, 4, {{0, 1}}},
                     {1, 0, 6, {{1, 1}}},
                     {1, 0, 1, {{2, -1}}},
                     {1, 0, 1, {{3, 1}}}}};
    MipWork m(lp, {0, 4});
    for (int i = 0; i < 3; ++i) m.pw.lp_.row_type[i] = i < c.rows ? RC_SWITCH : RC_MIXED;
    m.pw.lp_.row_type[3] = RC_MIXED;
    m.w.level = c.level;
    const int64_t nnz = m.counts.nonzeros;
    const int r = mippre_variable_bound_pass(&m.w, &m.pw.record_, &m.params_, &m.counts);
    EXPECT_EQ(r, c.folded ? 1 : 0);
    const std::vector<double> row0 = presolvetest::live_row(m, 0);
    if (!c.folded) {
      EXPECT_EQ(row0[0], -4);
      EXPECT_EQ(m.pw.lp_.row_flags[1] & BB_ROW_DROPPED, 0);
      continue;
    }
    const double U = c.rows == 3 ? 11 : 10;
    const std::vector<double> want = {-U, 1, 1, c.rows == 3 ? 1.0 : 0.0, 0};
    for (size_t j = 0; j < want.size(); ++j) EXPECT_EQ(row0[j], want[j]) << "column " << j;
    EXPECT_EQ(m.w.row_rhs[0], 0);
    EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_L);
    EXPECT_EQ(m.pw.lp_.row_type[0], RC_MIXED);
    EXPECT_EQ(m.pw.lp_.row_nnz[0], c.rows + 2);
    for (int i = 1; i < c.rows; ++i) EXPECT_NE(m.pw.lp_.row_flags[i] & BB_ROW_DROPPED, 0);
    EXPECT_EQ(m.w.col_nrows[0], 5 - c.rows);
    EXPECT_EQ(m.w.col_nrows[2], 1);
    EXPECT_EQ(m.counts.nonzeros, nnz - (c.rows - 1));
    // The column-wise copy is the row-wise one's transpose, rows in order.
    const LMatrix* cm = m.pw.lp_.col_matrix;
    for (int32_t j = 0; j < 5; ++j) {
      for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
        if (k > cm->start[j]) {
          EXPECT_LT(cm->index[k - 1], cm->index[k]);
        }
        EXPECT_EQ(cm->value[k], presolvetest::live_row(m, cm->index[k])[j]);
      }
    }
  }
}

}  // namespace
