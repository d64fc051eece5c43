// The switch step of the variable-bound pass on a hand-made copy: the
// bound row x - 10y <= 0 (x in [0, 10]) and one more row holding y, x and
// w in [0, 5] with the same sign on y and x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip_work.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

TEST(MipSwitchStep, BoundsTheSwitchedColumnFromTheOtherRow) {
  struct Case {
    std::string name;
    const char* types;
    double rhs;
    double cy, cx, cw;  // the second row's coefficients on y, x, w
    bool x_integer;
    double upper;       // x's upper bound afterwards
  };
  const std::vector<Case> cases = {
      {"4y + 2x + w <= 12: x <= 4", "LL", 12, 4, 2, 1, false, 4},
      {"the same with x integer", "LL", 12, 4, 2, 1, true, 4},
      {"rhs 13, x integer: 4.5 rounds down", "LL", 13, 4, 2, 1, true, 4},
      {"rhs 30: 13 bounds nothing", "LL", 30, 4, 2, 1, false, 10},
      {"as a >= row: -4y - 2x - w >= -12", "LG", -12, -4, -2, -1, false, 4},
      // y = 1 breaks the row whatever x is: y = 0, x = 0 stays feasible,
      // so x keeps 0 as its upper bound (never a negative one).
      {">= row that forbids y = 1", "LG", -3, -4, -2, -1, false, 0},
      {"<= row that forbids y = 1", "LL", 3, 4, 2, 1, false, 0},
      {"opposite signs on y and x: nothing", "LL", 12, 4, -2, 1, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkLp lp{1,
                    c.types,
                    {0, c.rhs},
                    {{1, 0, 1, {{0, -10}, {1, c.cy}}},
                     {1, 0, 10, {{0, 1}, {1, c.cx}}},
                     {1, 0, 5, {{1, c.cw}}}}};
    std::vector<int32_t> ints = {0, 2};
    if (c.x_integer) ints = {0, 1, 2};
    MipWork m(lp, ints);
    m.pw.lp_.row_type[0] = RC_SWITCH;
    m.pw.lp_.row_type[1] = RC_MIXED;
    const int r = mippre_switch_bound_step(&m.w, &m.params_, 0);
    EXPECT_EQ(r, c.upper < 10 ? 1 : 0);
    EXPECT_DOUBLE_EQ(m.w.col_upper[1], c.upper);
    EXPECT_GE(m.w.col_upper[1], m.w.col_lower[1]);
    if (c.x_integer) {
      EXPECT_EQ(m.int_upper(1), static_cast<int32_t>(c.upper));
    }
  }
}

// A binary whose only two-column row ends at its own coefficient
// (10y + x <= 10) is complemented, y = 1 - y', which makes the row the bound
// row x - 10y' <= 0; y's other row -4y + 2x + w <= 8 becomes
// 4y' + 2x + w <= 12 and bounds x by 4 (with y = 0, 2x <= 8 - w).
TEST(MipSwitchStep, ComplementsASwitchWhoseRowEndsAtItsCoefficient) {
  struct Case {
    std::string name;
    const char* types;
    double a, b, rhs;  // the two-column row a*y + b*x (<= or >=) rhs
    bool second_switch;  // y holds a second two-column row
    bool complemented;
    double upper;        // x's upper bound afterwards
  };
  const std::vector<Case> cases = {
      {"10y + x <= 10", "LL", 10, 1, 10, false, true, 4},
      {"-10y - x >= -10", "GL", -10, -1, -10, false, true, 4},
      {"rhs 9: not at the coefficient", "LL", 10, 1, 9, false, false, 10},
      {"rhs 0 needs nothing: already a bound row", "LL", -10, 1, 0, false, false, 10},
      {"two two-column rows: left", "LL", 10, 1, 10, true, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, double>> ye{{0, c.a}, {1, -4}};
    if (c.second_switch) ye.push_back({2, 1});
    const std::string types = std::string(c.types) + (c.second_switch ? "L" : "");
    WorkLp lp{1, types.c_str(), {c.rhs, 8}, {{1, 0, 1, ye}, {1, 0, 10, {{0, c.b}, {1, 2}}},
                                            {0, 0, 5, {{1, 1}}}}};
    if (c.second_switch) {
      lp.b.push_back(3);
      lp.cols.push_back({0, 0, 4, {{2, 1}}});
    }
    MipWork m(lp, {0, 2});
    m.pw.lp_.row_type[0] = RC_SWITCH;
    m.pw.lp_.row_type[1] = RC_MIXED;
    if (c.second_switch) m.pw.lp_.row_type[2] = RC_SWITCH;
    const int32_t records = m.pw.record_.int_count;
    const int r = mippre_switch_bound_step(&m.w, &m.params_, 0);
    EXPECT_EQ(r, c.complemented ? 1 : 0);
    EXPECT_DOUBLE_EQ(m.w.col_upper[1], c.upper);
    if (!c.complemented) {
      EXPECT_EQ(m.pw.record_.int_count, records);
      continue;
    }
    // y' in [0, 1], the rows moved by y's coefficients, the record pushed.
    EXPECT_EQ(m.w.col_lower[0], 0);
    EXPECT_EQ(m.w.col_upper[0], 1);
    EXPECT_EQ(m.int_lower(0), 0);
    EXPECT_EQ(m.int_upper(0), 1);
    EXPECT_NEAR(m.w.row_rhs[0], 0, 1e-12);
    EXPECT_NEAR(m.w.row_rhs[1], 12, 1e-12);
    EXPECT_EQ(presolvetest::live_row(m, 0)[0], -c.a);
    EXPECT_EQ(presolvetest::live_row(m, 1)[0], 4);
    EXPECT_EQ(m.w.cost[0], -1);
    ASSERT_GT(m.pw.record_.int_count, records);
    EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_SCALE_SHIFT);
  }
}

// The bound row x - 10y <= 0 beside y + x + c >= 1, where c (continuous,
// no upper bound) also lies in c + w <= limit (w in [0, 3]): the >= row
// cannot bound x, and its maximum is open through c alone, so c gets the
// upper bound limit that its other row implies, when that is below 1e6.
TEST(MipSwitchStep, BoundsTheOpenColumnOfAGreaterRow) {
  struct Case {
    std::string name;
    double limit;
    bool c_integer;
    bool x_in_row;
    double upper;  // c's upper bound afterwards
  };
  const std::vector<Case> cases = {
      {"implied 5", 5, false, true, 5},
      {"implied 2e6: above the limit", 2e6, false, true, 1e30},
      {"c integer: left", 5, true, true, 1e30},
      {"x not in the row: left", 5, false, false, 1e30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, double>> xe{{0, 1}};
    if (c.x_in_row) xe.push_back({1, 1});
    const WorkLp lp{1,
                    "LGL",
                    {0, 1, c.limit},
                    {{1, 0, 1, {{0, -10}, {1, 1}}},
                     {1, 0, 10, xe},
                     {1, 0, 1e30, {{1, 1}, {2, 1}}},
                     {1, 0, 3, {{2, 1}}}}};
    std::vector<int32_t> ints = {0};
    if (c.c_integer) ints = {0, 2};
    MipWork m(lp, ints);
    m.pw.lp_.row_type[0] = RC_SWITCH;
    m.pw.lp_.row_type[1] = RC_MIXED;
    m.pw.lp_.row_type[2] = RC_MIXED;
    const int r = mippre_switch_bound_step(&m.w, &m.params_, 0);
    EXPECT_EQ(r, c.upper < 1e30 ? 1 : 0);
    EXPECT_DOUBLE_EQ(m.w.col_upper[2], c.upper);
    EXPECT_DOUBLE_EQ(m.w.col_upper[1], 10);
  }
}

// y in only x - 10y <= 0 and an equality making it c1 + c2 (two binaries):
// y leaves through the equality, which keeps c1 + c2 <= 1, and the bound
// row becomes x - 10c1 - 10c2 <= 0.
TEST(MipSwitchStep, EliminatesASwitchThatIsASumOfTwoBinaries) {
  struct Case {
    std::string name;
    double cy, cc, rhs;  // the equality cy*y + cc*(c1 + c2) = rhs
    uint8_t rc;
    double ycost;
    bool third_row;  // y also in c1 + y <= 1
    bool eliminated;
    int sense;  // the equality's sense afterwards
    double new_rhs;
  };
  const std::vector<Case> cases = {
      {"-y + c1 + c2 = 0, a set row", -1, 1, 0, RC_GUB, 0, false, true, 1, 1},
      {"y - c1 - c2 = 0, a reversed set row", 1, -1, 0, RC_GUB_REV, 0, false, true, -1, -1},
      {"y costs something", -1, 1, 0, RC_GUB, 2, false, false, 0, 0},
      {"y in a third row", -1, 1, 0, RC_GUB, 0, true, false, 0, 0},
      {"not a set row", -1, 1, 0, RC_MIXED, 0, false, false, 0, 0},
      // y = 1 - c1 - c2: y >= 0 needs c1 + c2 <= 1, which a >= row with the
      // right-hand side moved by y's coefficient would drop.
      {"y + c1 + c2 = 1 is no sum of the two", 1, 1, 1, RC_GUB_REV, 0, false, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, double>> ye{{0, -10}, {1, c.cy}};
    if (c.third_row) ye.push_back({2, 1});
    WorkLp lp{1, c.third_row ? "LEL" : "LE", {0, c.rhs},
              {{c.ycost, 0, 1, ye}, {1, 0, 10, {{0, 1}}}, {1, 0, 1, {{1, c.cc}}},
               {1, 0, 1, {{1, c.cc}}}}};
    if (c.third_row) {
      lp.b.push_back(1);
      lp.cols[2].e.push_back({2, 1});
    }
    MipWork m(lp, {0, 2, 3});
    m.pw.lp_.row_type[0] = RC_SWITCH;
    m.pw.lp_.row_type[1] = c.rc;
    if (c.third_row) m.pw.lp_.row_type[2] = RC_MIXED;
    std::vector<uint8_t> done(lp.b.size(), 0);
    const int32_t records = m.pw.record_.int_count;
    const int32_t cols = m.counts.cols, nnz = m.counts.nonzeros;
    const int r = mippre_switch_bound_step(&m.w, &m.params_, 0, done.data(), &m.counts);
    if (!c.eliminated) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(m.w.col_nrows[0], c.third_row ? 3 : 2);
      EXPECT_EQ(m.pw.record_.int_count, records);
      continue;
    }
    EXPECT_EQ(r, 2);
    EXPECT_LT(m.w.col_nrows[0], 0);
    EXPECT_EQ(m.counts.cols, cols - 1);
    EXPECT_EQ(m.counts.nonzeros, nnz);
    EXPECT_EQ(m.pw.lp_.row_sense[1], c.sense);
    EXPECT_EQ(m.w.row_rhs[1], c.new_rhs);
    EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_L);
    EXPECT_EQ(m.w.col_nrows[2], 2);
    EXPECT_EQ(m.pw.lp_.row_nnz[0], 4);
    EXPECT_NE(done[0], 0);
    EXPECT_NE(done[1], 0);
    EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_SUBSTITUTE);
    // The rows as the column-wise copy holds them.
    mippresl_compact_columns(&m.pw.lp_, m.w.col_nrows, 1);
    EXPECT_EQ(presolvetest::live_row(m, 0), (std::vector<double>{0, 1, -10, -10}));
    EXPECT_EQ(presolvetest::live_row(m, 1), (std::vector<double>{0, 0, c.cc, c.cc}));
  }
}

}  // namespace
