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

}  // namespace
