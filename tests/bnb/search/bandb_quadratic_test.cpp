// The quadratic bound step of the bound-tightening driver: squares bounded
// by a row's single linear term, on small models with one quadratic row.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Row 0:  -x0 + (2 x1^2 + 8 x2^2) / 2 + extra  (sense) rhs, x0 in [0, x0_up],
// x1, x2 continuous in [-100, 100] (x2 integer when asked), x3 in [0, 1],
// x4 a binary elsewhere.
struct Case {
  const char* name;
  char sense;
  double rhs;
  double x0_up;
  double x0_cost;
  bool extra_linear;  // x3 in the row too
  bool x2_integer;
  double x1_bound;  // expected |bound| of x1 (100: unchanged)
  double x2_bound;
};

const Case kCases[] = {
    // R = 1 + 3 = 4: |x1| <= sqrt(8 / 2) = 2, |x2| <= sqrt(8 / 8) = 1.
    {"less_equal", 'L', 1.0, 3.0, 1.0, false, false, 2.0, 1.0},
    {"equality", 'E', 1.0, 3.0, -1.0, false, false, 2.0, 1.0},
    // A second linear entry could lower the left side: no bound follows.
    {"second_linear_entry", 'L', 1.0, 3.0, 1.0, true, false, 100.0, 100.0},
    // The squares bound the linear term from below only.
    {"greater_equal", 'G', 1.0, 3.0, 1.0, false, false, 100.0, 100.0},
    // A negative cost may push x0 up: the row is left to the relaxation.
    {"negative_cost", 'L', 1.0, 3.0, -1.0, false, false, 100.0, 100.0},
    {"linear_term_unbounded", 'L', 1.0, 1e30, 1.0, false, false, 100.0, 100.0},
    // R = 1e6: bounds of 1000 and more tell nothing.
    {"bound_too_large", 'L', 1e6 - 3.0, 3.0, 1.0, false, false, 100.0, 100.0},
    // R < 0: the step ends without a bound.
    {"negative_room", 'L', -5.0, 3.0, 1.0, false, false, 100.0, 100.0},
    // An integer column keeps its bounds in the integer data.
    {"integer_square", 'L', 1.0, 3.0, 1.0, false, true, 2.0, 100.0},
};

class QuadraticStep : public ::testing::TestWithParam<Case> {};

TEST_P(QuadraticStep, BoundsTheSquares) {
  const Case& c = GetParam();
  Lp lp;
  lp.cols = {Col{0, c.x0_up, c.x0_cost}, Col{-100, 100, 0},
             Col{-100, 100, 0, c.x2_integer ? 'I' : 'C'}, Col{0, 1, 1, 'C'}, Col{0, 1, 1, 'I'}};
  Row row{c.sense, c.rhs, {{0, -1.0}}};
  if (c.extra_linear) row.entries.push_back({3, 1.0});
  lp.rows = {row, Row{'L', 10, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}}};
  bnbtest::ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  const int rows[2] = {0, 0}, c1[2] = {1, 2}, c2[2] = {1, 2};
  const double q[2] = {2.0, 8.0};
  ASSERT_EQ(QVloadQCData(h.get(), 2, rows, c1, c2, q), 0);
  BnbState s{};
  ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                             Timestamp{0, 0}, nullptr),
            0);
  ASSERT_EQ(bandb_classify_root_rows(&s), 0);
  ASSERT_EQ(bblpdata_ensure_row_matrix(&s.lp), 1);
  ASSERT_TRUE(bandb_has_quadratic_rows(&s));
  bandb_classify_quadratic_rows(&s);
  const int32_t n = s.lp.ncols;
  std::vector<double> lo(s.col_lower, s.col_lower + n), up(s.col_upper, s.col_upper + n);
  const double rhs[2] = {c.rhs, 10.0};
  const double min_before = s.lp.rhs_minus_min[1];
  const int moved = bandb_quadratic_bound_step(&s, lo.data(), up.data(), rhs);
  EXPECT_EQ(moved, c.x1_bound < 100.0 ? 1 : 0) << c.name;
  EXPECT_NEAR(up[1], c.x1_bound, 1e-12) << c.name;
  EXPECT_NEAR(lo[1], -c.x1_bound, 1e-12) << c.name;
  EXPECT_NEAR(up[2], c.x2_bound, 1e-12) << c.name;
  EXPECT_NEAR(lo[2], -c.x2_bound, 1e-12) << c.name;
  // The sums of the linear row follow the copies.
  if (c.x1_bound < 100.0 && !c.x2_integer) {
    EXPECT_NEAR(s.lp.rhs_minus_min[1], min_before - 98.0 - 99.0, 1e-9) << c.name;
  }
  bandb_state_free(&s);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuadraticStep, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The root run of the driver takes the squares' bounds into the global
// bounds once the propagation has bounded the linear term.
TEST(QuadraticStep, DriverAtTheRootUsesTheLinearTermsPropagatedBound) {
  Lp lp;
  // x0 <= 3 follows from row 1 only (x0 + x3 <= 3).
  lp.cols = {Col{0, 1e30, 1}, Col{-100, 100, 0}, Col{0, 1, 1, 'I'}, Col{0, 5, 0}};
  lp.rows = {Row{'L', 1, {{0, -1.0}}}, Row{'L', 3, {{0, 1}, {3, 1}}}};
  bnbtest::ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  const int rows[1] = {0}, c1[1] = {1}, c2[1] = {1};
  const double q[1] = {2.0};
  ASSERT_EQ(QVloadQCData(h.get(), 1, rows, c1, c2, q), 0);
  BnbState s{};
  ASSERT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                             Timestamp{0, 0}, nullptr),
            0);
  ASSERT_EQ(bandb_classify_root_rows(&s), 0);
  ASSERT_EQ(bblpdata_ensure_row_matrix(&s.lp), 1);
  EXPECT_GE(bandb_tighten_bounds(&s, 0), 0);
  EXPECT_NEAR(s.col_upper[1], 2.0, 1e-9);
  EXPECT_NEAR(s.col_lower[1], -2.0, 1e-9);
  bandb_state_free(&s);
}

}  // namespace
