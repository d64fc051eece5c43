// Inward rounding of integer bounds, the clamp into the library's infinity,
// bounds of defined variables, the bound limit and the interval hull.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/base/gop_params.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_store.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

struct RoundCase {
  double a, b;
  char type;
  int rc;
  double lo, hi;
};

TEST(GopRounding, IntegerBoundsRoundInward) {
  const RoundCase cases[] = {
      {0.3, 2.7, 'I', 0, 1, 2},
      {0.99999999995, 1.00000000005, 'I', 0, 1, 1},
      {1.2, 1.8, 'I', 3, 1.2, 1.8},  // empty: the range is handed back
      {-2.5, -0.5, 'I', 0, -2, -1},
      {0.3, 2.7, 'B', 0, 1, 2},
      {0.3, 2.7, 'C', 0, 0.3, 2.7},  // continuous: never rounded
      {-1e30, 1e30, 'I', 0, -1e30, 1e30},
  };
  for (const RoundCase& c : cases) {
    double lo = 0, hi = 0;
    EXPECT_EQ(gopbbman_round_int_bounds(c.a, c.b, &lo, &hi, c.type), c.rc) << c.a << " " << c.b;
    EXPECT_EQ(lo, c.lo) << c.a;
    EXPECT_EQ(hi, c.hi) << c.b;
  }
  EXPECT_EQ(gopbbman_round_int_bounds(0.3, 2.7, nullptr, nullptr, 'I'), 0);
}

struct BoxRoundCase {
  double l, u, p;
  int32_t status;
  double el, eu, ep;
  int32_t estatus;
};

TEST(GopRounding, BoxPointMovesIntoTheRoundedBounds) {
  const BoxRoundCase cases[] = {
      {0, 10, 12.3, 4, 0, 10, 5, 3},
      {3, 4, 7, 4, 3, 4, 4, 3},
      {0.4, 3.6, 1 - 5e-11, 4, 1, 3, 1, 4},  // snaps to the rounded bound, status kept
      {0.4, 3.6, 3 + 5e-11, 2, 1, 3, 3, 2},
      {0.4, 3.6, 2.5, 2, 1, 3, 2.5, 2},      // inside: unchanged
      {-3.5, -2.2, 0, 2, -3, -3, -3, 1},
  };
  for (const BoxRoundCase& c : cases) {
    GopBoxStore* b = nullptr;
    ASSERT_EQ(gopbbman_box_store_new(&b, 1, 2), 0);
    const double l[] = {c.l, 0.5}, u[] = {c.u, 1.5}, p[] = {c.p, 2.0};
    gopbbman_box_set(b, 2, nullptr, nullptr, l, u, p, nullptr, nullptr, &c.status);
    EXPECT_EQ(gopbbman_box_round_int(b, "IC", 2), 0);
    EXPECT_EQ(b->lower[0], c.el) << c.p;
    EXPECT_EQ(b->upper[0], c.eu) << c.p;
    EXPECT_EQ(b->point[0], c.ep) << c.p;
    EXPECT_EQ(b->mptype[0], c.estatus) << c.p;
    EXPECT_EQ(b->point[1], 2.0);  // continuous coordinates are left alone
    gopbbman_box_store_free(b);
  }
}

TEST(GopRounding, EmptyRangeStopsTheBoxRounding) {
  GopBoxStore* b = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&b, 1, 3), 0);
  const double l[] = {0.5, 1.2, 0.5}, u[] = {2.5, 1.8, 2.5}, p[] = {1, 1.5, 1};
  gopbbman_box_set(b, 3, nullptr, nullptr, l, u, p, nullptr, nullptr, nullptr);
  EXPECT_EQ(gopbbman_box_round_int(b, "III", 3), 3);
  EXPECT_EQ(b->lower[0], 1);   // rounded before the empty one
  EXPECT_EQ(b->lower[1], 1.2);  // the empty one and those after it keep their values
  EXPECT_EQ(b->lower[2], 0.5);
  EXPECT_EQ(gopbbman_box_round_int(b, "III", 0), 0);
  gopbbman_box_store_free(b);
}

TEST(GopRounding, HalfAwayFromZero) {
  const double cases[][2] = {{2.5, 3}, {-2.5, -3}, {-2.4, -2}, {2.4999, 2}, {0, 0}, {-0.5, -1}};
  for (const auto& c : cases) EXPECT_EQ(gopbbman_round_half_away(c[0]), c[1]) << c[0];
  double x[] = {2.5, 2.5, -1.6};
  gopbbman_round_int_values(x, "ICB", 3, 1);
  EXPECT_EQ(x[0], 3);
  EXPECT_EQ(x[1], 2.5);
  EXPECT_EQ(x[2], -2);
  gopbbman_round_int_values(x, "ICB", 3, 0);  // m = 0: nothing
  EXPECT_EQ(x[1], 2.5);
}

TEST(GopClamp, BoundsGoIntoTheLibrarysInfinity) {
  const double cases[][4] = {
      {-2e30, 5, -1e30, 5},          {5, 2e30, 5, 1e30},      {2e30, 3e30, 1e30, 1e30},
      {-3e30, -2e30, -1e30, -1e30},  {-2e30, 2e30, -1e30, 1e30},  // both ends at once
      {1, 2, 1, 2},
  };
  for (const auto& c : cases) {
    double lo = 0, hi = 0;
    gopbbman_clamp_interval(c[0], c[1], &lo, &hi);
    EXPECT_EQ(lo, c[2]) << c[0] << " " << c[1];
    EXPECT_EQ(hi, c[3]) << c[0] << " " << c[1];
  }
}

TEST(GopHull, TakesTheSmallerLowerAndLargerUpper) {
  const double l1[] = {0, 2}, u1[] = {1, 3}, l2[] = {-1, 2.5}, u2[] = {0.5, 4};
  double lo[2], hi[2];
  EXPECT_EQ(gopbbman_interval_hull(2, l1, u1, l2, u2, lo, hi), 2);
  EXPECT_EQ(lo[0], -1);
  EXPECT_EQ(hi[0], 1);
  EXPECT_EQ(lo[1], 2);
  EXPECT_EQ(hi[1], 4);
}

// The bound limit of the narrow-solution search: one power of ten above
// the answer's largest coordinate, never above the model's own limit.
TEST(GopNarrowLimit, NextPowerOfTenUpToTheModelsLimit) {
  const double cases[][3] = {
      // largest coordinate, model's limit, bound limit
      {0, 1e10, 1},      {-1, 1e10, 1},     {0.5, 1e10, 10},    {1, 1e10, 10},
      {1, 5, 10},        {123.4, 1e10, 1000}, {100, 1e10, 1000}, {99.9, 1e10, 100},
      {5e9, 1e10, 1e10}, {2e10, 1e10, 1e10}, {3e4, 1e4, 1e4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gopbbman_narrow_bound_limit(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

class GopDefinedVars : public GopModelTest {};

TEST_F(GopDefinedVars, BoundsComeFromTheExpressionsRange) {
  // x2 = x0 * x1 and x3 = sqrt(x4) with x4 negative, which has no range.
  Lists l;
  l.objective(1, {V, 0});
  l.row('E', {V, 0, V, 1, MUL, V, 2, SUB});
  l.row('E', {V, 4, EP_SQRT, V, 3, SUB});
  QuorvModel* m = load(l, {1, 2, -1e30, -1e30, -2}, {2, 3, 1e30, 1e30, -1}, nullptr,
                       {1.5, 2.5, 0, 0, -1.5});
  const VariableTable& v = m->instr->variables;
  ASSERT_GE(v.count, 5);
  EXPECT_EQ(gopbbman_bound_defined_vars(m, 0, 2, 0), 0);
  EXPECT_DOUBLE_EQ(v.lower[2], 2);
  EXPECT_DOUBLE_EQ(v.upper[2], 6);
  EXPECT_DOUBLE_EQ(v.start[2], 3.75);
  EXPECT_DOUBLE_EQ(m->lower[2], 2);
  EXPECT_DOUBLE_EQ(m->upper[2], 6);
  EXPECT_EQ(v.lower[3], -1e30);
  EXPECT_EQ(v.upper[3], 1e30);
  // A first variable past the defined ones leaves them alone.
  v.lower[2] = 0;
  EXPECT_EQ(gopbbman_bound_defined_vars(m, 0, 3, 0), 0);
  EXPECT_EQ(v.lower[2], 0);

  double x[] = {2, 3, 0, 7, -1.5};
  EXPECT_EQ(gopbbman_eval_defined_vars(m, 0, x), 0);
  EXPECT_DOUBLE_EQ(x[2], 6);
  EXPECT_EQ(x[3], 7);  // cannot be evaluated: kept
}

TEST_F(GopDefinedVars, BoundLimitOnWideSelectedVariables) {
  Lists l;
  l.objective(1, {V, 0, V, 1, MUL});
  l.row('L', {V, 0, V, 1, ADD, V, 2, ADD});
  QuorvModel* m = load(l, {-1e30, -1e30, 0}, {1e30, 1e30, 5});
  const int32_t sel[] = {1, 1, 0};
  double a = 0;
  EXPECT_EQ(gopbbman_bound_limit_check(m, 3, 0, sel, nullptr, &a), 1);
  EXPECT_EQ(a, 1e8);
  EXPECT_EQ(gopbbman_apply_bound_limit(m, 3, sel, a), 0);
  const VariableTable& v = m->instr->variables;
  EXPECT_EQ(v.lower[0], -1e8);
  EXPECT_EQ(v.upper[1], 1e8);
  EXPECT_EQ(m->lower[1], -1e8);
  EXPECT_EQ(m->upper[0], 1e8);
  EXPECT_EQ(v.upper[2], 5);  // not selected

  // With a point the cap is 1e6; a selected coordinate outside [-a, a]
  // while the point is inside the column bounds answers 0.
  const double inside[] = {0.5, 2e6, 1};
  EXPECT_EQ(gopbbman_bound_limit_check(m, 3, 1, sel, inside, &a), 0);
  EXPECT_EQ(a, 1e6);
  const double small[] = {0.5, 2, 1};
  EXPECT_EQ(gopbbman_bound_limit_check(m, 3, 1, sel, small, &a), 1);
  const double outside[] = {0.5, 2, 9};  // x2 above its column bound
  EXPECT_EQ(gopbbman_bound_limit_check(m, 3, 1, sel, outside, &a), 1);

  // Ranges within the limit: 0.
  const int32_t only2[] = {0, 0, 1};
  EXPECT_EQ(gopbbman_bound_limit_check(m, 3, 0, only2, nullptr, &a), 0);
  EXPECT_EQ(a, 5);
}

}  // namespace
