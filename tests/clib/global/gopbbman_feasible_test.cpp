// The point tests: integrality, bounds and rows by intervals around the
// point and by values at it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_feasible.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

class GopFeasible : public GopModelTest {
 protected:
  // x0 * x1 <= 4 (row 0), x1 + x2 >= 1 (row 1); x0 in [-5, 5], x1 in [0, 4],
  // x2 in [0, 1].
  QuorvModel* nonlinear(const char* types = nullptr) {
    Lists l;
    l.objective(1, {V, 0, V, 1, ADD});
    const int four = num(l, 4), one = num(l, 1);
    l.row('L', {V, 0, V, 1, MUL, N, four, SUB});
    l.row('G', {V, 1, V, 2, ADD, N, one, SUB});
    return load(l, {-5, 0, 0}, {5, 4, 1}, types);
  }
  // 1000 x0 + x1 <= 1000 and x0 - x1 >= -3: linear rows only.
  QuorvModel* linear() {
    Lists l;
    l.objective(1, {V, 0, V, 1, ADD});
    const int k = num(l, 1000), thousand = num(l, 1000), three = num(l, -3);
    l.row('L', {N, k, V, 0, MUL, V, 1, ADD, N, thousand, SUB});
    l.row('G', {V, 0, V, 1, SUB, N, three, SUB});
    return load(l, {0, 0}, {10, 10});
  }
  static void set_gop_point(QuorvModel* m, const std::vector<double>& x) {
    ASSERT_EQ(model_ensure_gop_solution(m), 0);
    for (size_t i = 0; i < x.size(); ++i) m->gopsol->x[i] = x[i];
  }
  static void set_mip_point(QuorvModel* m, const std::vector<double>& x) {
    ASSERT_EQ(model_ensure_mip_solution(m), 0);
    for (size_t i = 0; i < x.size(); ++i) m->mipsol->x[i] = x[i];
  }
};

TEST_F(GopFeasible, IntervalTestOfIntegrality) {
  struct Case {
    std::vector<double> x;
    int expected;
  };
  const Case cases[] = {
      {{-3, 1, 1}, 1},    // an integer at -3
      {{-2.5, 1, 1}, 0},  // not integral
      {{1, 1, 1}, 1},     // the binary at 1
      {{1, 1, 0}, 1},
      {{2, 1, 1 + 1e-12}, 1},
  };
  QuorvModel* m = nonlinear("ICB");
  for (const Case& c : cases) {
    set_mip_point(m, c.x);
    EXPECT_EQ(gopbbman_is_point_feasible(m, GOP_POINT_MIP), c.expected) << c.x[0];
  }
  // A binary at 2 fails though 2 is integral (bounds widened so that only
  // the binary rule can reject it).
  m->instr->variables.upper[2] = 5;
  set_mip_point(m, {2, 1, 2});
  EXPECT_EQ(gopbbman_is_point_feasible(m, GOP_POINT_MIP), 0);
}

TEST_F(GopFeasible, IntervalTestOfRowsAndBounds) {
  QuorvModel* m = nonlinear();
  struct Case {
    std::vector<double> x;
    int expected;
  };
  const Case cases[] = {
      {{2, 2, 0}, 1},         // x0 x1 = 4 exactly: the small box still reaches 4
      {{2, 2.01, 0}, 0},      // the product's range lies above 4
      {{0.5, 1, 0.5}, 1},
      {{0.5, 0.2, 0.4}, 0},   // row 1 below 1
      {{6, 0, 1}, 0},         // outside the bounds although every row holds
      {{5 + 1e-9, 0, 1}, 1},  // within the box tolerance of the bound
  };
  for (const Case& c : cases) {
    set_gop_point(m, c.x);
    EXPECT_EQ(gopbbman_is_point_feasible(m, GOP_POINT_GOP), c.expected)
        << c.x[0] << " " << c.x[1] << " " << c.x[2];
  }
  // Without a stored point nothing is feasible.
  QuorvModel* bare = nonlinear();
  EXPECT_EQ(gopbbman_is_point_feasible(bare, GOP_POINT_GOP), 0);
}

TEST_F(GopFeasible, BoxRowsAtTheEdgeOfZero) {
  // x0 <= 0 over [0, 5] holds at 0; over [1e-12, 5] it is violated.
  Lists l;
  l.objective(1, {V, 0, V, 0, MUL});
  l.row('L', {V, 0});
  QuorvModel* m = load(l, {-10}, {10});
  const double l0[] = {0}, l1[] = {1e-12}, u[] = {5};
  EXPECT_EQ(gopbbman_box_rows_feasible(m, l0, u), 1);
  EXPECT_EQ(gopbbman_box_rows_feasible(m, l1, u), 0);
  // The flttol box with its 0.1 flttol threshold.
  const double at[] = {1e-11};
  const double above[] = {2e-10};
  EXPECT_EQ(gopbbman_point_box_feasible(m, at), 1);
  EXPECT_EQ(gopbbman_point_box_feasible(m, above), 0);
}

struct ValueCase {
  const char* name;
  std::vector<double> x;
  int expected;
  int32_t index;
  double amount;
};

template <size_t K>
void check(QuorvModel* m, const ValueCase (&cases)[K], double tol) {
  for (const ValueCase& c : cases) {
    ASSERT_EQ(model_ensure_gop_solution(m), 0);
    for (size_t i = 0; i < c.x.size(); ++i) m->gopsol->x[i] = c.x[i];
    int32_t at = 99;
    double amount = 99;
    EXPECT_EQ(gopbbman_point_violation(m, GOP_POINT_GOP, &at, &amount), c.expected) << c.name;
    EXPECT_EQ(at, c.index) << c.name;
    EXPECT_NEAR(amount, c.amount, tol) << c.name;
  }
}

TEST_F(GopFeasible, ValueTestOfANonlinearModel) {
  QuorvModel* m = nonlinear("CCI");
  const ValueCase cases[] = {
      {"feasible, worst row reported", {2, 2, 1}, 1, -1, 0},
      {"integer at 4.6 against 5", {0.1, 1, 4.6}, 0, 2, -0.4},
      {"integer at 4.5 against 4", {0.1, 1, 4.5}, 0, 2, -0.5},
      {"below a bound", {-5.1, 0, 1}, 0, 0, -0.1},
      {"above a bound", {0, 4.5, 1}, 0, 1, -0.5},
      {"row far out", {3, 3, 1}, 0, 0, 5},
  };
  m->instr->variables.upper[2] = 10;
  check(m, cases, 1e-12);
  // A feasible point whose worst row is an 'L' row at 1e-7 reports it.
  set_gop_point(m, {2, 2 + 5e-8, 1});
  int32_t at = 99;
  double amount = 0;
  EXPECT_EQ(gopbbman_point_violation(m, GOP_POINT_GOP, &at, &amount), 1);
  EXPECT_EQ(at, 0);
  EXPECT_NEAR(amount, 1e-7, 1e-15);
}

TEST_F(GopFeasible, ValueTestHoldsALinearModelToItsRows) {
  // A model without nonlinear data still has its bounds and rows checked,
  // the rows relative to their magnitude.
  QuorvModel* m = linear();
  const ValueCase cases[] = {
      {"feasible", {0.5, 1}, 1, -1, 0},
      {"row 0 violated by 1", {1, 1}, 0, 0, 1},
      {"row 1 violated by 1", {0, 4}, 0, 1, 1},
      {"within tolerance of a large row", {1 + 1e-10, 0}, 1, 0, 1e-7},
      {"outside a bound", {-1, 0}, 0, 0, -1},
  };
  check(m, cases, 1e-9);
}

// The moderate-bounds flag looks at every column of a nonlinear term, the
// objective's as well as the rows' (a column nonlinear only in the
// objective was taken for a linear one: its bound of 1e15 passed as
// moderate); linear columns and the skipped column may have any bounds.
TEST_F(GopFeasible, ModerateBoundsOverEveryNonlinearColumn) {
  // min x0 * x0 + x1 + x2, x1 * x2 <= 4: x0 nonlinear in the objective
  // only, x1 and x2 in the row, x3 linear.
  Lists l;
  l.objective(1, {V, 0, V, 0, MUL, V, 1, ADD, V, 3, ADD});
  const int four = num(l, 4);
  l.row('L', {V, 1, V, 2, MUL, N, four, SUB});
  QuorvModel* m = load(l, {-1, -1, -1, -1}, {1, 1, 1, 1});
  const struct {
    const char* name;
    int skip;
    std::vector<double> lower, upper;
    int flag;
  } cases[] = {
      {"all within 1e6", -1, {-1e6, 0, 0, 0}, {1e6, 1, 1, 1}, 1},
      {"objective column wide", -1, {1, 0, 0, 0}, {1e15, 1, 1, 1}, 0},
      {"row column wide", -1, {0, 0, -1e7, 0}, {1, 1, 1, 1}, 0},
      {"linear column wide", -1, {0, 0, 0, -1e30}, {1, 1, 1, 1e30}, 1},
      {"wide column skipped", 0, {1, 0, 0, 0}, {1e15, 1, 1, 1}, 1},
  };
  for (const auto& c : cases) {
    int32_t flag = -1;
    EXPECT_EQ(gopbbman_bounds_moderate(m, c.skip, c.lower.data(), c.upper.data(), &flag), 0);
    EXPECT_EQ(flag, c.flag) << c.name;
  }
}

TEST(GopVectorMeasures, MagnitudesAndRelativeDifference) {
  const double v[] = {-3, 0.5, 2};
  double big = 0, small = 0;
  gopbbman_magnitude_range(3, v, &big, &small);
  EXPECT_EQ(big, 3);
  EXPECT_EQ(small, 0.5);
  gopbbman_magnitude_range(0, v, &big, &small);
  EXPECT_EQ(big, 0);
  EXPECT_EQ(small, 1e30);
  const double a[] = {200, 0.5}, b[] = {100, 0.25};
  // 0.5 relative for the first, 0.25 plain for the second (scaling would
  // enlarge it).
  EXPECT_DOUBLE_EQ(gopbbman_rms_rel_diff(2, a, b), std::sqrt((0.25 + 0.0625) / 2));
}

}  // namespace
