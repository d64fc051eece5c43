// The form's dependent equations: a consistent combination of earlier
// equations leaves the form, every other equation stays. Equations that
// each bring a column of their own are independent whatever their values,
// but one whose own column carries an entry below the test's share of its
// largest is as good as a combination and must still meet the test.
#include <gtest/gtest.h>

#include <vector>

#include "clib/dazor/ipm_form.h"

namespace {

struct Entry {
  int32_t row, col;
  double val;
};

// Equations (fixed rows) over nonnegative columns, zero costs.
KitLp equations(int32_t rows, int32_t cols, const std::vector<Entry>& entries,
                const std::vector<double>& rhs) {
  KitLp lp;
  lp.numRows = rows;
  lp.numCols = cols;
  lp.c.assign(cols, 0.0);
  lp.colBegin.assign(1, 0);
  for (int32_t j = 0; j < cols; ++j) {
    for (const Entry& e : entries)
      if (e.col == j) {
        lp.rowIdx.push_back(e.row);
        lp.val.push_back(e.val);
      }
    lp.colBegin.push_back(static_cast<int64_t>(lp.rowIdx.size()));
  }
  lp.rowKey.assign(rows, KIT_BK_FX);
  lp.rowLo = rhs;
  lp.rowUp = rhs;
  lp.colKey.assign(cols, KIT_BK_LO);
  lp.colLo.assign(cols, 0.0);
  lp.colUp.assign(cols, 0.0);
  return lp;
}

TEST(IpmForm, DropsTheConsistentDependentEquationsOnly) {
  const struct {
    const char* name;
    int32_t rows, cols;
    std::vector<Entry> entries;
    std::vector<double> rhs;
    std::vector<bool> kept;
  } cases[] = {
      {"a staircase: each equation brings a column",
       3,
       4,
       {{0, 0, 1.0}, {0, 1, 2.0}, {1, 1, 1.0}, {1, 2, -1.0}, {2, 2, 3.0}, {2, 3, 1e-3}},
       {1.0, 2.0, 3.0},
       {true, true, true}},
      {"the sum of two earlier equations",
       3,
       3,
       {{0, 0, 1.0}, {0, 1, 1.0}, {1, 1, 1.0}, {1, 2, 1.0}, {2, 0, 1.0}, {2, 1, 2.0}, {2, 2, 1.0}},
       {1.0, 2.0, 3.0},
       {true, true, false}},
      {"an inconsistent sum stays for the method to find",
       3,
       3,
       {{0, 0, 1.0}, {0, 1, 1.0}, {1, 1, 1.0}, {1, 2, 1.0}, {2, 0, 1.0}, {2, 1, 2.0}, {2, 2, 1.0}},
       {1.0, 2.0, 4.0},
       {true, true, true}},
      {"a column of its own with an entry of 1e-12 of the equation's largest",
       2,
       2,
       {{0, 0, 1.0}, {1, 0, 1.0}, {1, 1, 1e-12}},
       {1.0, 1.0},
       {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IpmForm form;
    ASSERT_TRUE(ipm_form_build(equations(c.rows, c.cols, c.entries, c.rhs), &form));
    int32_t kept = 0;
    for (int32_t i = 0; i < c.rows; ++i) {
      EXPECT_EQ(form.rowOf[i] >= 0, c.kept[i]) << "row " << i;
      if (c.kept[i]) {
        EXPECT_EQ(form.rowOf[i], kept++);
      }
    }
    EXPECT_EQ(form.m, kept);
  }
}

}  // namespace
