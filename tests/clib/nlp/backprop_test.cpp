// Backward steps of bound propagation: the edge cases of every family as
// tables, and for every step a sweep over seeded random boxes and points: a
// point whose value lies in z is never cut off.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clib/nlp/backprop.h"
#include "clib/nlp/interval.h"
#include "clib/nlp/opmath.h"
#include "clib/nlp/opmath_dist.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Ends of this size count as infinite, so a step whose inverse lands beyond it leaves the bound
// alone.
constexpr double kInf = 1e30;

using Unary = int (*)(double, double, double*, double*);
using Binary = int (*)(double, double, double*, double*, double*, double*);

// A closed interval with l <= u. In the tables an empty {} marks a result that is not compared.
struct Box {
  double l, u;
};

// ---------------------------------------------------------------- edges

struct UnaryEdge {
  // Printed with every failed check, since all rows of a table run through the same loop.
  const char* what;
  Unary step;
  // z is the range demanded of the operator's result, x the operand's box before the step.
  Box z, x;
  // 0 means the box was narrowed or left alone; 3 means no x in the box can give a value in z.
  int code;
  Box want;       // x afterwards (when code is 0)
  // With 0 the bounds must be exactly equal, which suits rows where the box is left alone or cut
  // at an integer.
  double tol;     // absolute on each bound
};

// Each row inverts an operator over z and intersects the result with x. For sqr, z = [4, 9] means
// |x| in [2, 3]: the box [-10, 10] holds both signs, and since one interval must cover them the
// answer is [-3, 3]; [0, 10] leaves [2, 3]; [-1, 1] reaches neither and gives 3.
TEST(Backprop, UnaryEdges) {
  // For sin = 0.5 on [0, 3] both pi/6 and 5·pi/6 fit, so the interval spans them. For tan, z =
  // [-1, -0.5] and the box [2, 3] lie in one branch, giving atan(-1) + pi and atan(-0.5) + pi; a
  // box holding pi/2 is left alone. exp cannot be 0 or less, hence 3 for z = [-2, 0]. ln with z
  // from 80 asks for x above 5e34, which counts as infinite, so the box stays instead of failing.
  // "floor" rounds toward zero: the value 0 comes from all of (-1, 1).
  const UnaryEdge cases[] = {
      {"sqrt of a negative z", opm_backprop_sqrt, {-3, -1}, {0, 100}, 3, {}, 0},
      {"sqrt", opm_backprop_sqrt, {2, 3}, {0, 100}, 0, {4, 9}, 1e-12},
      {"sqr both branches", opm_backprop_sqr, {4, 9}, {-10, 10}, 0, {-3, 3}, 1e-12},
      {"sqr positive branch", opm_backprop_sqr, {4, 9}, {0, 10}, 0, {2, 3}, 1e-12},
      {"sqr no branch", opm_backprop_sqr, {4, 9}, {-1, 1}, 3, {}, 0},
      {"exp of z up to 0", opm_backprop_exp, {-2, 0}, {-5, 5}, 3, {}, 0},
      {"exp", opm_backprop_exp, {0, 1}, {-5, 5}, 0, {-5, 0}, 1e-12},
      {"ln of a negative x", opm_backprop_ln, {0, 1}, {-5, -1}, 3, {}, 0},
      {"ln beyond infinity", opm_backprop_ln, {80, 90}, {1, kInf}, 0, {1, kInf}, 0},
      {"log", opm_backprop_log, {1, 2}, {0, 1000}, 0, {10, 100}, 1e-10},
      {"lgm changes nothing", opm_backprop_lgm, {-5, -4}, {1, 2}, 0, {1, 2}, 0},
      {"sin to a point", opm_backprop_sin, {0.5, 0.5}, {0, 1}, 0, {kPi / 6, kPi / 6}, 1e-13},
      {"sin, four angles", opm_backprop_sin, {0.5, 0.5}, {0, 3}, 0, {kPi / 6, 5 * kPi / 6}, 1e-13},
      {"sin over a full period", opm_backprop_sin, {0.5, 0.5}, {0, 10}, 0, {0, 10}, 0},
      {"sin of [-1, 1]", opm_backprop_sin, {-1, 1}, {0, 1}, 0, {0, 1}, 0},
      {"sin far out", opm_backprop_sin, {0.2, 0.3}, {1e16, 1e16 + 2}, 0, {1e16, 1e16 + 2},
       0},
      {"sin out of range", opm_backprop_sin, {2, 3}, {0, 1}, 3, {}, 0},
      {"cos to a point", opm_backprop_cos, {0.5, 0.5}, {0, 3}, 0, {kPi / 3, kPi / 3}, 1e-13},
      {"cos, four angles", opm_backprop_cos, {0.5, 0.5}, {-2, 2}, 0, {-2, 2}, 0},
      {"tan in one branch", opm_backprop_tan, {-1, -0.5}, {2, 3}, 0,
       {2.356194490192345, 2.677945044588987}, 1e-14},
      {"tan over a pole", opm_backprop_tan, {-1, -0.5}, {1, 2}, 0, {1, 2}, 0},
      {"tan over pi", opm_backprop_tan, {-1, -0.5}, {0, 3.2}, 0, {0, 3.2}, 0},
      {"asin", opm_backprop_asin, {0, 0.5}, {-1, 1}, 0, {0, 0.479425538604203}, 1e-14},
      {"asin out of range", opm_backprop_asin, {2, 3}, {-1, 1}, 3, {}, 0},
      {"acos", opm_backprop_acos, {0, kPi / 2}, {-1, 1}, 0, {6.123233995736766e-17, 1}, 1e-16},
      {"atan", opm_backprop_atan, {0, kPi / 4}, {-10, 10}, 0, {0, 0.9999999999999999}, 1e-15},
      {"cosh below 1", opm_backprop_cosh, {0.5, 0.9}, {-5, 5}, 3, {}, 0},
      {"tanh out of range", opm_backprop_tanh, {2, 3}, {-5, 5}, 3, {}, 0},
      {"acosh below 1", opm_backprop_acosh, {0, 1}, {-5, 0.5}, 3, {}, 0},
      {"atanh out of range", opm_backprop_atanh, {0, 1}, {2, 3}, 3, {}, 0},
      // Every x fits z = [0, 1]: nothing is cut.
      {"psn of [0, 1]", opm_backprop_psn, {0, 1}, {-100, 100}, 0, {-100, 100}, 0},
      {"psn beyond 1", opm_backprop_psn, {1.5, 2}, {-100, 100}, 3, {}, 0},
      {"psl below 0", opm_backprop_psl, {-1, -0.5}, {-5, 5}, 3, {}, 0},
      {"psl", opm_backprop_psl, {0, 2}, {-5, 5}, 0, {-5, 5}, 0},
      {"normdens", opm_backprop_normdens, {0.2, 0.3}, {0.5, 10}, 0,
       {0.7550288350348074, 1.1751590351736854}, 1e-9},
      {"normdens both sides", opm_backprop_normdens, {0.2, 0.3}, {-10, 10}, 0,
       {-1.1751590351736854, 1.1751590351736854}, 1e-9},
      // The point N(0), widened only as far as the quantile needs.
      {"normsinv", opm_backprop_normsinv, {0, 0}, {0, 1}, 0, {0.5, 0.5}, 1e-8},
      {"abs of a negative z", opm_backprop_abs, {-2, -1}, {-10, 10}, 3, {}, 0},
      {"abs reaching below 0", opm_backprop_abs, {-1, 3}, {-10, 10}, 0, {-3, 3}, 0},
      {"abs positive x", opm_backprop_abs, {2, 3}, {1, 10}, 0, {2, 3}, 0},
      {"abs negative x", opm_backprop_abs, {2, 3}, {-10, -1}, 0, {-3, -2}, 0},
      {"abs x too small", opm_backprop_abs, {2, 3}, {-1, 1}, 3, {}, 0},
      {"abs upper end only", opm_backprop_abs, {2, 3}, {-1, 2}, 0, {2, 2}, 0},
      {"abs straddling", opm_backprop_abs, {2, 3}, {-5, 5}, 0, {-3, 3}, 0},
      {"sign 1", opm_backprop_sign, {1, 1}, {-5, 5}, 0, {0, 5}, 0},
      {"sign 1 of a negative x", opm_backprop_sign, {1, 1}, {-5, -1}, 3, {}, 0},
      {"sign -1", opm_backprop_sign, {-1, -1}, {-5, 5}, 0, {-5, 0}, 0},
      {"sign 0", opm_backprop_sign, {0, 0}, {-5, 5}, 0, {0, 0}, 0},
      {"sign 0 of a positive x", opm_backprop_sign, {0, 0}, {1, 5}, 3, {}, 0},
      {"sign [0, 1]", opm_backprop_sign, {0, 1}, {-5, 5}, 0, {0, 5}, 0},
      {"sign [-1, 0]", opm_backprop_sign, {-1, 0}, {-5, 5}, 0, {-5, 0}, 0},
      {"sign [-1, 1]", opm_backprop_sign, {-1, 1}, {-5, 5}, 0, {-5, 5}, 0},
      {"sign beyond 1", opm_backprop_sign, {2, 3}, {-5, 5}, 3, {}, 0},
      {"floor [2, 3]", opm_backprop_floor, {2, 3}, {-10, 10}, 0, {2, 4}, 0},
      {"floor [2.5, 3.5]", opm_backprop_floor, {2.5, 3.5}, {-10, 10}, 0, {3, 4}, 0},
      {"floor [0, 0]", opm_backprop_floor, {0, 0}, {-10, 10}, 0, {-1, 1}, 0},
      {"floor [-3, -2]", opm_backprop_floor, {-3, -2}, {-10, 10}, 0, {-4, -2}, 0},
      {"floor [-3.5, -2.5]", opm_backprop_floor, {-3.5, -2.5}, {-10, 10}, 0, {-4, -3}, 0},
      {"int [2, 3]", opm_backprop_int, {2, 3}, {-10, 10}, 0, {2, 4}, 0},
      {"int [2.5, 3.5]", opm_backprop_int, {2.5, 3.5}, {-10, 10}, 0, {3, 4}, 0},
      {"int [0, 0]", opm_backprop_int, {0, 0}, {-10, 10}, 0, {0, 1}, 0},
      // EP_INT is -2 on (-2, -1]: z = [-1, -1] comes from (-1, 0).
      {"int [-1, -1]", opm_backprop_int, {-1, -1}, {-10, 10}, 0, {-1, 0}, 0},
      {"int [-3, -2]", opm_backprop_int, {-3, -2}, {-10, 10}, 0, {-3, -1}, 0},
      {"not true", opm_backprop_not, {1, 1}, {0, 1}, 0, {0, 0}, 0},
      {"not false of zero", opm_backprop_not, {0, 0}, {0, 0}, 3, {}, 0},
      {"not false", opm_backprop_not, {0, 0}, {0, 1}, 0, {0, 1}, 0},
  };
  for (const UnaryEdge& c : cases) {
    // The step narrows through these pointers, so copies are passed and c.x stays available for
    // the checks after the call.
    double l = c.x.l, u = c.x.u;
    EXPECT_EQ(c.step(c.z.l, c.z.u, &l, &u), c.code) << c.what;
    if (c.code == 0) {
      EXPECT_NEAR(l, c.want.l, c.tol) << c.what;
      EXPECT_NEAR(u, c.want.u, c.tol) << c.what;
      // Narrowing never widens.
      EXPECT_GE(l, c.x.l) << c.what;
      EXPECT_LE(u, c.x.u) << c.what;
    } else {
      // The one-step failures of these operators write nothing.
      EXPECT_EQ(l, c.x.l) << c.what;
      EXPECT_EQ(u, c.x.u) << c.what;
    }
  }
}

// One step narrows both operands: wx and wy are the wanted boxes of x and y. They are read only
// when the code is 0.
struct BinaryEdge {
  const char* what;
  Binary step;
  Box z, x, y;
  int code;
  Box wx, wy;
  double tol;
};

// Each operand is cut using the box of the other. For multiply with z = 2 and both boxes [1, 4], x
// = 2 / y lies in [0.5, 2], so x becomes [1, 2], and y likewise. When y is [-1, 1], dividing by it
// says nothing about x, but y = 2 / x still gives [0.5, 1].
TEST(Backprop, BinaryEdges) {
  // Divide: x / y in [1, 2] with x in [10, 20] puts y in [5, 20]. Minus: x - y = 1 on [0, 10]
  // gives x in [1, 10] and y in [0, 9]. A true x >= y raises x to the lower end of y and lowers y
  // to the upper end of x, so [0, 5] and [3, 10] both become [3, 5]; where they only touch at 3,
  // >= keeps that point and > fails with 3. A true "or" whose first operand is fixed at 0 forces
  // the second to 1.
  const BinaryEdge cases[] = {
      {"multiply", opm_backprop_multiply, {2, 2}, {1, 4}, {1, 4}, 0, {1, 2}, {1, 2}, 1e-12},
      {"multiply by a divisor around 0", opm_backprop_multiply, {2, 2}, {1, 4}, {-1, 1}, 0,
       {1, 4}, {0.5, 1}, 1e-12},
      {"divide by a divisor around 0", opm_backprop_divide, {5, 6}, {1, 4}, {-1, 1}, 0, {1, 4},
       {-1, 1}, 0},
      {"divide", opm_backprop_divide, {1, 2}, {10, 20}, {1, 100}, 0, {10, 20}, {5, 20}, 1e-12},
      {"plus", opm_backprop_plus, {10, 10}, {0, 100}, {3, 4}, 0, {6, 7}, {3, 4}, 1e-12},
      {"minus", opm_backprop_minus, {1, 1}, {0, 10}, {0, 10}, 0, {1, 10}, {0, 9}, 1e-12},
      {"atan2 of x around 0", opm_backprop_atan2, {0, 1}, {-1, 1}, {-5, 5}, 0, {-1, 1}, {-5, 5},
       0},
      {"peb orders load below servers", opm_backprop_peb, {0.2, 0.5}, {3, 10}, {0, 5}, 0, {3, 5},
       {3, 5}, 0},
      // A z holding 1 holds every load at or above the servers.
      {"peb of a z with 1", opm_backprop_peb, {0.2, 1}, {3, 10}, {0, 5}, 0, {3, 10}, {0, 5}, 0},
      {"pel clips to 0", opm_backprop_pel, {0, 1}, {-5, 5}, {-1, 2}, 0, {0, 5}, {0, 2}, 0},
      {"pel out of range", opm_backprop_pel, {2, 3}, {-5, 5}, {-1, 2}, 3, {-5, 5}, {-1, 2}, 0},
      {"fpa", opm_backprop_fpa, {2, 3}, {-5, 5}, {-1, 2}, 0, {0, 5}, {0, 2}, 0},
      {"gtoreq true", opm_backprop_gtoreq, {1, 1}, {0, 5}, {3, 10}, 0, {3, 5}, {3, 5}, 0},
      {"gtoreq true at a touch", opm_backprop_gtoreq, {1, 1}, {0, 3}, {3, 10}, 0, {3, 3}, {3, 3},
       0},
      {"gthan true at a touch", opm_backprop_gthan, {1, 1}, {0, 3}, {3, 10}, 3, {}, {}, 0},
      {"gtoreq false impossible", opm_backprop_gtoreq, {0, 0}, {5, 10}, {0, 5}, 3, {}, {}, 0},
      {"gtoreq undecided", opm_backprop_gtoreq, {0, 1}, {5, 10}, {0, 5}, 0, {5, 10}, {0, 5}, 0},
      {"ltoreq true", opm_backprop_ltoreq, {1, 1}, {3, 10}, {0, 5}, 0, {3, 5}, {3, 5}, 0},
      {"lthan false", opm_backprop_lthan, {0, 0}, {0, 5}, {3, 10}, 0, {3, 5}, {3, 5}, 0},
      {"equal true", opm_backprop_equal, {1, 1}, {0, 5}, {3, 10}, 0, {3, 5}, {3, 5}, 0},
      {"equal true apart", opm_backprop_equal, {1, 1}, {0, 1}, {2, 3}, 3, {}, {}, 0},
      {"equal false of one point", opm_backprop_equal, {0, 0}, {2, 2}, {2, 2}, 3, {}, {}, 0},
      {"not equal false", opm_backprop_not_equal, {0, 0}, {0, 5}, {3, 10}, 0, {3, 5}, {3, 5}, 0},
      {"or true", opm_backprop_or, {1, 1}, {0, 0}, {0, 1}, 0, {0, 0}, {1, 1}, 0},
      {"or false with a true", opm_backprop_or, {0, 0}, {1, 1}, {0, 1}, 3, {}, {}, 0},
      {"or false, two open", opm_backprop_or, {0, 0}, {0, 1}, {0, 1}, 0, {0, 1}, {0, 1}, 0},
      {"and false", opm_backprop_and, {0, 0}, {1, 1}, {0, 1}, 0, {1, 1}, {0, 0}, 0},
      {"and true with a false", opm_backprop_and, {1, 1}, {0, 0}, {0, 1}, 3, {}, {}, 0},
      {"mod by a divisor around 0", opm_backprop_mod, {0, 1}, {-10, 10}, {-1, 2}, 0, {-10, 10},
       {-1, 2}, 0},
      {"trunc changes nothing", opm_backprop_trunc, {0, 1}, {-10, 10}, {-1, 2}, 0, {-10, 10},
       {-1, 2}, 0},
  };
  for (const BinaryEdge& c : cases) {
    // The four ends are separate variables because a step takes them as xl, xu, yl, yu and may
    // change all of them.
    double xl = c.x.l, xu = c.x.u, yl = c.y.l, yu = c.y.u;
    EXPECT_EQ(c.step(c.z.l, c.z.u, &xl, &xu, &yl, &yu), c.code) << c.what;
    if (c.code == 0) {
      EXPECT_NEAR(xl, c.wx.l, c.tol) << c.what;
      EXPECT_NEAR(xu, c.wx.u, c.tol) << c.what;
      EXPECT_NEAR(yl, c.wy.l, c.tol) << c.what;
      EXPECT_NEAR(yu, c.wy.u, c.tol) << c.what;
    }
  }
}

// The box is reset before each group, since every call narrows l and u in place and a leftover box
// would change the next result.
TEST(Backprop, PowersConstantsAndCodes) {
  double l = -10, u = 10;
  EXPECT_EQ(opm_backprop_power_const_exp(4, 9, &l, &u, 2), 0);
  EXPECT_NEAR(l, -3, 1e-12);
  EXPECT_NEAR(u, 3, 1e-12);
  l = -10, u = 10;
  // An odd power with z reaching below 0: the upper end drops to the cube root of 27, while the
  // lower end is expected to stay at -10.
  EXPECT_EQ(opm_backprop_power_const_exp(-8, 27, &l, &u, 3), 0);
  EXPECT_EQ(l, -10);
  EXPECT_NEAR(u, 3, 1e-12);
  // Inverting the square root would ask for x from 1e160 on, far beyond what counts as infinite.
  // The call must answer 0, not 3.
  l = 1, u = 1e30;
  EXPECT_EQ(opm_backprop_power_const_exp(1e80, 1e90, &l, &u, 0.5), 0);
  l = -1, u = 1;
  // A base of -2 or 0 has no usable logarithm, so both calls must succeed and leave the exponent's
  // box at [-1, 1], which is checked once after the two.
  EXPECT_EQ(opm_backprop_power_const_base(8, 8, -2, &l, &u), 0);
  EXPECT_EQ(opm_backprop_power_const_base(8, 8, 0, &l, &u), 0);
  EXPECT_EQ(l, -1);
  EXPECT_EQ(u, 1);
  l = -10, u = 10;
  // 2 to the x equal to 8 leaves the single point 3.
  EXPECT_EQ(opm_backprop_power_const_base(8, 8, 2, &l, &u), 0);
  EXPECT_NEAR(l, 3, 1e-12);
  EXPECT_NEAR(u, 3, 1e-12);

  // A gap of 5e-11 still counts as touching (5), a gap of 0.1 as apart (1).
  EXPECT_EQ(opm_interval_overlap_code(0, 1, 1.00000000005, 2), 5);
  EXPECT_EQ(opm_interval_overlap_code(0, 1, 1.1, 2), 1);
  // The code places the first interval relative to the second: 7 touches it from below, 6 from
  // above, 2 lies wholly above, 3 wholly below, 10 contains it, 9 is contained, 8 is equal, and 4
  // overlaps it from below. Swapping the arguments therefore swaps 7 with 6, 2 with 3 and 10 with
  // 9.
  EXPECT_EQ(opm_interval_relation_code(0, 1, 1, 2), 7);
  EXPECT_EQ(opm_interval_relation_code(1, 2, 0, 1), 6);
  EXPECT_EQ(opm_interval_relation_code(2, 3, 0, 1), 2);
  EXPECT_EQ(opm_interval_relation_code(0, 1, 2, 3), 3);
  EXPECT_EQ(opm_interval_relation_code(0, 5, 1, 2), 10);
  EXPECT_EQ(opm_interval_relation_code(1, 2, 0, 5), 9);
  EXPECT_EQ(opm_interval_relation_code(1, 2, 1, 2), 8);
  EXPECT_EQ(opm_interval_relation_code(0, 2, 1, 3), 4);
}

TEST(Backprop, ConditionalAndManyOperands) {
  // The smallest size at which a continuous condition counts as nonzero; it returns as the lower
  // end 1e-7 in the second row below.
  const double delta = 1e-7;
  struct IfCase {
    const char* what;
    // 'B' marks a condition that is 0 or 1, 'C' a continuous one.
    char type;
    // z is the range of the result, c the condition, a the value when c is nonzero and b the value
    // when it is zero.
    Box z, c, a, b;
    int code;
    Box wc, wa, wb;
  };
  // In the first three rows b = [0, 1] cannot reach z = [5, 5.5], so the condition must be nonzero
  // and a is cut to z. A binary c becomes [1, 1]; a continuous c in [0, 3] starts at 1e-7; c in
  // [-2, 2] stays, because nonzero values lie on both sides of 0. If neither a nor b meets z the
  // code is 3. With c fixed at 0 only b is cut, and a keeps its box although it misses z.
  const IfCase cases[] = {
      {"binary condition made true", 'B', {5, 5.5}, {0, 1}, {5, 6}, {0, 1}, 0, {1, 1}, {5, 5.5},
       {0, 1}},
      {"continuous condition", 'C', {5, 5.5}, {0, 3}, {5, 6}, {0, 1}, 0, {1e-7, 3}, {5, 5.5},
       {0, 1}},
      {"condition around 0 stays", 'C', {5, 5.5}, {-2, 2}, {5, 6}, {0, 1}, 0, {-2, 2}, {5, 5.5},
       {0, 1}},
      {"neither branch fits", 'C', {5, 6}, {0, 1}, {0, 1}, {0, 1}, 3, {}, {}, {}},
      {"else branch", 'B', {0.5, 0.7}, {0, 0}, {5, 6}, {0, 1}, 0, {0, 0}, {5, 6}, {0.5, 0.7}},
  };
  for (const IfCase& k : cases) {
    double cl = k.c.l, cu = k.c.u, al = k.a.l, au = k.a.u, bl = k.b.l, bu = k.b.u;
    EXPECT_EQ(opm_backprop_if(&delta, k.z.l, k.z.u, k.type, &cl, &cu, &al, &au, &bl, &bu), k.code)
        << k.what;
    // The wanted boxes of a failing row are empty, so only its code is checked.
    if (k.code != 0) continue;
    EXPECT_EQ(cl, k.wc.l) << k.what;
    EXPECT_EQ(cu, k.wc.u) << k.what;
    EXPECT_EQ(al, k.wa.l) << k.what;
    EXPECT_EQ(au, k.wa.u) << k.what;
    EXPECT_EQ(bl, k.wb.l) << k.what;
    EXPECT_EQ(bu, k.wb.u) << k.what;
  }

  // All three operands are fixed at 0, so a true "or" is impossible.
  double lo3[3] = {0, 0, 0}, up3[3] = {0, 0, 0};
  EXPECT_EQ(opm_backprop_vor(1, 1, 3, lo3, up3), 3);
  // The maximum may be at most 4, but operand 1 starts at 5, hence code 3. Operand 0 has already
  // been cut from 10 to 4 by then: with many operands a failure can leave earlier cuts behind, so
  // a caller must not take the arrays as unchanged after a 3.
  double lo[2] = {1, 5}, up[2] = {10, 6};
  EXPECT_EQ(opm_backprop_max(0, 4, 2, lo, up), 3);
  EXPECT_EQ(up[0], 4);
  EXPECT_EQ(up[1], 6);
  // The mirror case: the minimum must be at least 3, operand 0 is raised to 3, then operand 1 with
  // its upper end 2 fails and keeps its lower end.
  double mlo[2] = {0, 1}, mup[2] = {5, 2};
  EXPECT_EQ(opm_backprop_min(3, 10, 2, mlo, mup), 3);
  EXPECT_EQ(mlo[0], 3);
  EXPECT_EQ(mlo[1], 1);
  // An open operand just short of 1 is forced to the point it snaps to.
  double vl[2] = {0, 0}, vu[2] = {0, 0.99999999995};
  EXPECT_EQ(opm_backprop_vor(1, 1, 2, vl, vu), 0);
  // Operand 0 is fixed at 0, so operand 1 must carry the truth. Both ends become its old upper end
  // and not 1, since 1 would lie outside the box that was passed in.
  EXPECT_EQ(vl[1], 0.99999999995);
  EXPECT_EQ(vu[1], 0.99999999995);
}

// ---------------------------------------------------------------- sweeps

// Deterministic numbers from the library's own generator, chained.
struct Stream {
  // The fixed start makes every run draw the same boxes and points, so a failure can be repeated.
  double s = 0.377;
  // The previous result is the next seed. It is copied first because the same call overwrites s.
  double next() {
    double seed = s;
    opm_rand(1, &seed, &s);
    return s;
  }
  // Maps a draw linearly onto the range: 0.25 on [-20, 20] gives -10.
  double in(double lo, double hi) { return lo + (hi - lo) * next(); }
};

// This and the next two helpers call the same library function and differ only in which output
// they ask for; the others are passed as null. The forward values thus come from the library whose
// backward steps are swept.
double normal_cdf(double x) {
  double c = 0;
  opm_normal_cdf(x, &c, nullptr, nullptr);
  return c;
}
double normal_loss(double x) {
  double l = 0;
  opm_normal_cdf(x, nullptr, nullptr, &l);
  return l;
}
double normal_dens(double x) {
  double d = 0;
  opm_normal_cdf(x, nullptr, &d, nullptr);
  return d;
}
// The inverse for mean 0 and deviation 1, the counterpart of opm_backprop_normsinv.
double quantile(double p) {
  const double m = 0, s = 1;
  double v = 0;
  opm_norminv(1, &p, &m, &s, nullptr, nullptr, nullptr, &v, nullptr);
  return v;
}
double lgm(double x) {
  double v = 0;
  opm_lgm(1, x, 0, &v, nullptr, nullptr);
  return v;
}
// Cuts toward zero: -2.5 gives -2, where std::floor would give -3. The sweeps named floor, int,
// mod and wrap build on this.
double trunc0(double v) {
  double w = 0;
  std::modf(v, &w);
  return w;
}

// Couples a forward function with the backward step meant to invert it. The test evaluates f at a
// known point and then asks the step to keep that point.
struct Sweep {
  const char* name;
  // At most 3, because the test's arrays have three slots.
  int arity;
  // Sampling range of every operand (boxes and points lie inside).
  std::vector<Box> range;
  // Reads `arity` operands from the array.
  std::function<double(const double*)> f;
  // Takes z, then the arrays of lower and upper ends, and narrows them in place; it returns the
  // step's code.
  std::function<int(double, double, double*, double*)> step;
};

// Wraps a two-operand step for the sweep's arrays.
std::function<int(double, double, double*, double*)> pair(Binary s) {
  // The sweep keeps lower and upper ends in two arrays, whereas a step wants the two ends of each
  // operand side by side.
  return [s](double zl, double zu, double* l, double* u) {
    return s(zl, zu, &l[0], &u[0], &l[1], &u[1]);
  };
}
std::function<int(double, double, double*, double*)> one(Unary s) {
  return [s](double zl, double zu, double* l, double* u) { return s(zl, zu, &l[0], &u[0]); };
}

// The ranges keep f defined and z useful: divisors stay at least 0.5 from zero, with a separate
// sweep for negative ones, and acosh starts at 1. sin and cos run twice, once over boxes that
// often span a full period, where little can be cut, and once on [-7, 7], where the branch choice
// matters more.
std::vector<Sweep> sweeps() {
  using F = std::function<double(const double*)>;
  // Captures the function pointer by value, since the returned sweeps outlive this call.
  auto fx = [](double (*g)(double)) -> F { return [g](const double* x) { return g(x[0]); }; };
  // The "if" lambdas capture this by value and pass the address of their own copy, so the pointer
  // stays valid after sweeps() has returned.
  const double delta = 1e-7;
  auto truth = [](bool b) { return b ? 1.0 : 0.0; };
  const Box wide{-20, 20};
  // Starts above 0 so that the logarithms are finite.
  const Box pos{0.01, 20};
  // Some forward functions need care. atan2 has x as operand 0 and y as operand 1. "int" takes 1
  // off the truncated value of a negative x, so -1.5 gives -2. "wrap" maps onto 1 to y rather than
  // 0 to y - 1 for positive integers: with y = 7, x = 7 stays 7 and x = 8 becomes 1.
  return {
      {"plus", 2, {wide, wide}, [](const double* x) { return x[0] + x[1]; }, pair(opm_backprop_plus)},
      {"minus", 2, {wide, wide}, [](const double* x) { return x[0] - x[1]; }, pair(opm_backprop_minus)},
      {"multiply", 2, {wide, wide}, [](const double* x) { return x[0] * x[1]; },
       pair(opm_backprop_multiply)},
      {"divide", 2, {wide, {0.5, 9}}, [](const double* x) { return x[0] / x[1]; },
       pair(opm_backprop_divide)},
      {"divide, negative divisor", 2, {wide, {-9, -0.5}}, [](const double* x) { return x[0] / x[1]; },
       pair(opm_backprop_divide)},
      {"sqr", 1, {wide}, [](const double* x) { return x[0] * x[0]; }, one(opm_backprop_sqr)},
      {"sqrt", 1, {{0, 50}}, fx(std::sqrt), one(opm_backprop_sqrt)},
      {"exp", 1, {wide}, fx(std::exp), one(opm_backprop_exp)},
      {"ln", 1, {pos}, fx(std::log), one(opm_backprop_ln)},
      {"log", 1, {pos}, fx(std::log10), one(opm_backprop_log)},
      {"logb", 2, {pos, {1.5, 12}}, [](const double* x) { return std::log(x[0]) / std::log(x[1]); },
       pair(opm_backprop_logb)},
      {"lnx", 1, {pos}, [](const double* x) { return x[0] * std::log(x[0]); }, one(opm_backprop_lnx)},
      {"logx", 1, {pos}, [](const double* x) { return x[0] * std::log10(x[0]); },
       one(opm_backprop_logx)},
      {"lgm", 1, {pos}, fx(lgm), one(opm_backprop_lgm)},
      {"power 2", 1, {wide}, [](const double* x) { return x[0] * x[0]; },
       [](double zl, double zu, double* l, double* u) {
         return opm_backprop_power_const_exp(zl, zu, l, u, 2);
       }},
      {"power 3", 1, {wide}, [](const double* x) { return x[0] * x[0] * x[0]; },
       [](double zl, double zu, double* l, double* u) {
         return opm_backprop_power_const_exp(zl, zu, l, u, 3);
       }},
      {"power -2", 1, {{0.2, 9}}, [](const double* x) { return 1 / (x[0] * x[0]); },
       [](double zl, double zu, double* l, double* u) {
         // 1/x² falls as x grows, so the ends trade places: z = [0.25, 1] belongs to x in [1, 2].
         return opm_backprop_power_const_exp(zl, zu, l, u, -2);
       }},
      {"power 1.5", 1, {{0, 9}}, [](const double* x) { return std::pow(x[0], 1.5); },
       [](double zl, double zu, double* l, double* u) {
         return opm_backprop_power_const_exp(zl, zu, l, u, 1.5);
       }},
      {"power 0.5", 1, {{0, 9}}, [](const double* x) { return std::sqrt(x[0]); },
       [](double zl, double zu, double* l, double* u) {
         return opm_backprop_power_const_exp(zl, zu, l, u, 0.5);
       }},
      {"2 to the x", 1, {wide}, [](const double* x) { return std::pow(2.0, x[0]); },
       [](double zl, double zu, double* l, double* u) {
         // Here the constant base precedes the box pointers; in the constant-exponent step the
         // constant comes last.
         return opm_backprop_power_const_base(zl, zu, 2, l, u);
       }},
      {"0.5 to the x", 1, {wide}, [](const double* x) { return std::pow(0.5, x[0]); },
       [](double zl, double zu, double* l, double* u) {
         // A base below 1 reverses the order: z = [2, 8] belongs to x in [-3, -1].
         return opm_backprop_power_const_base(zl, zu, 0.5, l, u);
       }},
      {"sin", 1, {wide}, fx(std::sin), one(opm_backprop_sin)},
      {"sin, narrow boxes", 1, {{-7, 7}}, fx(std::sin), one(opm_backprop_sin)},
      {"cos", 1, {wide}, fx(std::cos), one(opm_backprop_cos)},
      {"cos, narrow boxes", 1, {{-7, 7}}, fx(std::cos), one(opm_backprop_cos)},
      {"tan", 1, {{-4, 4}}, fx(std::tan), one(opm_backprop_tan)},
      {"asin", 1, {{-1, 1}}, fx(std::asin), one(opm_backprop_asin)},
      {"acos", 1, {{-1, 1}}, fx(std::acos), one(opm_backprop_acos)},
      {"atan", 1, {wide}, fx(std::atan), one(opm_backprop_atan)},
      {"atan2", 2, {{0.1, 9}, wide}, [](const double* x) { return std::atan2(x[1], x[0]); },
       pair(opm_backprop_atan2)},
      {"sinh", 1, {{-8, 8}}, fx(std::sinh), one(opm_backprop_sinh)},
      {"cosh", 1, {{-8, 8}}, fx(std::cosh), one(opm_backprop_cosh)},
      {"tanh", 1, {{-8, 8}}, fx(std::tanh), one(opm_backprop_tanh)},
      {"asinh", 1, {wide}, fx(std::asinh), one(opm_backprop_asinh)},
      {"acosh", 1, {{1, 20}}, fx(std::acosh), one(opm_backprop_acosh)},
      {"atanh", 1, {{-0.99, 0.99}}, fx(std::atanh), one(opm_backprop_atanh)},
      {"psn", 1, {{-12, 12}}, fx(normal_cdf), one(opm_backprop_psn)},
      {"psl", 1, {{-12, 12}}, fx(normal_loss), one(opm_backprop_psl)},
      {"normdens", 1, {{-12, 12}}, fx(normal_dens), one(opm_backprop_normdens)},
      {"normsinv", 1, {{0, 1}}, fx(quantile), one(opm_backprop_normsinv)},
      {"pel", 2, {{0, 30}, {0, 30}},
       [](const double* x) {
         double v = 0;
         opm_pel(1, &x[0], &x[1], nullptr, nullptr, &v, nullptr);
         return v;
       },
       pair(opm_backprop_pel)},
      {"peb", 2, {{0, 30}, {0, 30}},
       [](const double* x) {
         double v = 0;
         opm_peb(1, &x[0], &x[1], nullptr, nullptr, &v, nullptr);
         return v;
       },
       pair(opm_backprop_peb)},
      {"pps", 2, {{0, 30}, {0, 30}},
       [](const double* x) {
         double v = 0;
         opm_pps_ppl(1, &x[0], &x[1], nullptr, nullptr, &v, nullptr, nullptr, nullptr);
         return v;
       },
       pair(opm_backprop_pps)},
      {"fpa", 2, {{0, 0.5}, {0, 30}},
       [](const double* x) { return x[0] == 0 ? x[1] : (1 - std::pow(1 + x[0], -x[1])) / x[0]; },
       pair(opm_backprop_fpa)},
      {"fpl", 2, {{0, 0.5}, {0, 30}}, [](const double* x) { return std::pow(1 + x[0], -x[1]); },
       pair(opm_backprop_fpl)},
      {"abs", 1, {wide}, [](const double* x) { return std::fabs(x[0]); }, one(opm_backprop_abs)},
      {"sign", 1, {{-3, 3}},
       [](const double* x) { return x[0] > 0 ? 1.0 : (x[0] < 0 ? -1.0 : 0.0); },
       one(opm_backprop_sign)},
      {"floor", 1, {wide}, [](const double* x) { return trunc0(x[0]); }, one(opm_backprop_floor)},
      {"int", 1, {wide}, [](const double* x) { return trunc0(x[0]) - (x[0] < 0 ? 1 : 0); },
       one(opm_backprop_int)},
      {"mod", 2, {wide, {0.5, 7}},
       [](const double* x) { return x[0] - x[1] * trunc0(x[0] / x[1]); }, pair(opm_backprop_mod)},
      {"mod, negative divisor", 2, {wide, {-7, -0.5}},
       [](const double* x) { return x[0] - x[1] * trunc0(x[0] / x[1]); }, pair(opm_backprop_mod)},
      {"wrap", 2, {wide, {0.5, 7}},
       [](const double* x) { return x[0] - x[1] * trunc0((x[0] - 1) / x[1]); },
       pair(opm_backprop_wrap)},
      {"gtoreq", 2, {wide, wide}, [=](const double* x) { return truth(x[0] >= x[1]); },
       pair(opm_backprop_gtoreq)},
      {"gthan", 2, {wide, wide}, [=](const double* x) { return truth(x[0] > x[1]); },
       pair(opm_backprop_gthan)},
      {"ltoreq", 2, {wide, wide}, [=](const double* x) { return truth(x[0] <= x[1]); },
       pair(opm_backprop_ltoreq)},
      {"lthan", 2, {wide, wide}, [=](const double* x) { return truth(x[0] < x[1]); },
       pair(opm_backprop_lthan)},
      {"equal", 2, {{-2, 2}, {-2, 2}}, [=](const double* x) { return truth(x[0] == x[1]); },
       pair(opm_backprop_equal)},
      {"not equal", 2, {{-2, 2}, {-2, 2}}, [=](const double* x) { return truth(x[0] != x[1]); },
       pair(opm_backprop_not_equal)},
      {"or", 2, {{0, 1}, {0, 1}}, [=](const double* x) { return truth(x[0] > 0 || x[1] > 0); },
       pair(opm_backprop_or)},
      {"and", 2, {{0, 1}, {0, 1}}, [=](const double* x) { return truth(x[0] > 0 && x[1] > 0); },
       pair(opm_backprop_and)},
      {"not", 1, {{0, 1}}, [=](const double* x) { return truth(!(x[0] > 0)); },
       one(opm_backprop_not)},
      {"vor", 3, {{0, 1}, {0, 1}, {0, 1}},
       [=](const double* x) { return truth(x[0] > 0 || x[1] > 0 || x[2] > 0); },
       [](double zl, double zu, double* l, double* u) { return opm_backprop_vor(zl, zu, 3, l, u); }},
      {"vand", 3, {{0, 1}, {0, 1}, {0, 1}},
       [=](const double* x) { return truth(x[0] > 0 && x[1] > 0 && x[2] > 0); },
       [](double zl, double zu, double* l, double* u) { return opm_backprop_vand(zl, zu, 3, l, u); }},
      {"max", 3, {wide, wide, wide},
       [](const double* x) { return std::max(x[0], std::max(x[1], x[2])); },
       [](double zl, double zu, double* l, double* u) { return opm_backprop_max(zl, zu, 3, l, u); }},
      {"min", 3, {wide, wide, wide},
       [](const double* x) { return std::min(x[0], std::min(x[1], x[2])); },
       [](double zl, double zu, double* l, double* u) { return opm_backprop_min(zl, zu, 3, l, u); }},
      {"if", 3, {{-1, 1}, wide, wide},
       [](const double* x) { return x[0] != 0 ? x[1] : x[2]; },
       [delta](double zl, double zu, double* l, double* u) {
         // Operand 0 is the condition. As a continuous one it may take either sign, matching the
         // test x[0] != 0 in the forward function.
         return opm_backprop_if(&delta, zl, zu, 'C', &l[0], &u[0], &l[1], &u[1], &l[2], &u[2]);
       }},
      {"if, binary condition", 3, {{0, 1}, wide, wide},
       [](const double* x) { return x[0] != 0 ? x[1] : x[2]; },
       [delta](double zl, double zu, double* l, double* u) {
         // For type 'B' the condition must be 0 or 1, so the test recognizes this sweep by its
         // name and rounds operand 0.
         return opm_backprop_if(&delta, zl, zu, 'B', &l[0], &u[0], &l[1], &u[1], &l[2], &u[2]);
       }},
  };
}

// A point in a box; logical operands and binary conditions are 0 or 1, and
// some boxes of every operator are single points or end at an integer.
double sample(Stream& r, Box b, bool integral) {
  // Draws exactly once whether or not it rounds, so rounding does not shift the later numbers.
  const double v = r.in(b.l, b.u);
  return integral ? std::round(v) : v;
}

// Each trial draws a box per operand and a point inside, computes the value v there, builds a z
// that holds v, and runs the step. The point proves that z and the boxes are compatible, so both a
// code other than 0 and a box that no longer holds the point count as a cut. The sweep checks only
// that nothing valid is lost, not how tight the result is; the edge tables above cover that.
TEST(Backprop, NoStepCutsOffAPointWhoseValueLiesInZ) {
  // One stream serves all sweeps in order, so adding, removing or reordering a sweep changes the
  // numbers drawn for those after it.
  Stream r;
  for (const Sweep& s : sweeps()) {
    const std::string name = s.name;
    // Chosen by name: renaming one of these sweeps in the table would turn off its rounding to 0
    // and 1.
    const bool logical =
        name == "or" || name == "and" || name == "not" || name == "vor" || name == "vand";
    const bool binaryIf = name == "if, binary condition";
    int cut = 0;
    // The remainders of the trial number mix the special cases: 9 gives a point box, 7 an integer
    // lower end, 5 a point on an end of the box, 3 and 4 a z that ends exactly at v.
    for (int trial = 0; trial < 1500; ++trial) {
      double l[3] = {0, 0, 0}, u[3] = {0, 0, 0}, p[3] = {0, 0, 0};
      for (int k = 0; k < s.arity; ++k) {
        const bool integral = logical || (binaryIf && k == 0);
        const Box range = s.range[k];
        double a = sample(r, range, integral);
        double b = sample(r, range, integral);
        if (a > b) std::swap(a, b);
        if (trial % 9 == 0) b = a;                       // a point
        // Runs after the point case, so a trial divisible by 63 gives a box such as [3, 3.4] and
        // not a point. Rounding down keeps a <= b.
        if (trial % 7 == 0 && !integral) a = std::floor(a);  // an integer end
        // Rounding down can leave the operator's range: for ln, 0.7 becomes 0 and is raised back
        // to 0.01.
        if (a < range.l) a = range.l;
        l[k] = a;
        u[k] = b;
        // Every fifth trial puts the point on an end, the lower one for odd trials and the upper
        // one for even trials, since cuts that go slightly too far show there first.
        p[k] = trial % 5 == 0 ? (trial % 2 ? a : b) : sample(r, Box{a, b}, integral);
      }
      const double v = s.f(p);
      // No finite z can be built around an infinite value or a NaN.
      if (!std::isfinite(v)) continue;
      // z holds v: exactly at one end, inside, or as the point itself.
      const double w = std::fabs(v) * 0.5 + 1.0;
      // The width grows with the value: for v = 10 it is 6, so the lower end falls in [4, 10].
      // Trials divisible by 12 make z the single point v.
      double zl = v - (trial % 3 == 0 ? 0.0 : r.in(0, w));
      double zu = v + (trial % 4 == 0 ? 0.0 : r.in(0, w));
      if (logical || name == "gtoreq" || name == "gthan" || name == "ltoreq" || name == "lthan" ||
          name == "equal" || name == "not equal") {
        // Truth results: the value itself, or undecided.
        zl = trial % 3 == 0 ? 0.0 : v;
        // A third of the trials leave the truth open with z = [0, 1]; the others demand exactly
        // the value found at the point.
        zu = trial % 3 == 0 ? 1.0 : v;
      }
      // The step works on copies, so the boxes before and after it can both be printed.
      double nl[3] = {l[0], l[1], l[2]}, nu[3] = {u[0], u[1], u[2]};
      const int rc = s.step(zl, zu, nl, nu);
      // Any other code claims that no solution exists, which the point disproves.
      bool kept = rc == 0;
      // The value at the point is itself rounded: a bound may miss the point
      // by the rounding of the inverse, far below the snapping tolerance.
      for (int k = 0; k < s.arity && kept; ++k) {
        // Relative for large points and absolute for small ones: 2e-8 at p = 20, 1e-9 for |p| up
        // to 1.
        const double slack = 1e-9 * std::max(1.0, std::fabs(p[k]));
        kept = nl[k] <= p[k] + slack && p[k] - slack <= nu[k];
      }
      // The counter rises for every lost point, but only the first three of a sweep are printed in
      // full. The order of the two conditions matters: kept trials must not reach the increment.
      if (!kept && ++cut <= 3) {
        ADD_FAILURE() << s.name << ": z [" << zl << ", " << zu << "] value " << v << " code " << rc
                      << "; operand 0 [" << l[0] << ", " << u[0] << "] point " << p[0] << " -> ["
                      << nl[0] << ", " << nu[0] << "]; operand 1 [" << l[1] << ", " << u[1]
                      << "] point " << p[1] << " -> [" << nl[1] << ", " << nu[1]
                      << "]; operand 2 [" << l[2] << ", " << u[2] << "] point " << p[2] << " -> ["
                      << nl[2] << ", " << nu[2] << "]";
      }
    }
    // Reports the total per sweep, including the cuts that were not printed.
    EXPECT_EQ(cut, 0) << s.name;
  }
}

}  // namespace
