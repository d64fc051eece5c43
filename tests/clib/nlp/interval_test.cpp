// Outward rounding, the tolerance test of intersections, and interval
// arithmetic: exact bounds of the documented cases and enclosure of the
// pointwise results over a grid of boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "clib/global/gop_tol.h"
#include "clib/nlp/interval.h"

namespace {

// Checks the interval kernels in two ways: tables of hand-picked operands with bounds that must
// match to the last bit, and sweeps that test properties over many values. The tables fix what
// happens at zero, at the cap, on NaN and at divisors touching zero. The sweeps build boxes from a
// list of end points, sample points inside them and require that point results stay within the
// bounds a kernel returns. Kernels share one signature, two operands as four doubles plus two
// result pointers, which lets a single loop drive them through function pointers.
constexpr double kCap = 1e300;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Seventeen significant digits tell neighbouring doubles apart. The stream default of six would
// print 0.9999999999999996 as 1 and hide the very difference a failure is about.
std::string show(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// --------------------------------------------------------------- rounding

struct RoundCase {
  double x;
  double expected;
};

// EXPECT_EQ treats 0.0 and -0.0 as equal, so the rows with a zero result do not fix its sign.
TEST(IntervalRounding, LowerBoundsMoveDownByTheFactor) {
  const RoundCase cases[] = {
      {1.0, 0.9999999999999996},
      {-1.0, -1.0000000000000004},
      {3.0, 2.9999999999999987},
      {1e-320, 0.0},                    // a positive bound becomes at worst 0
      {2.2250738585072014e-308, 0.0},   // the smallest normal itself
      {0.0, 0.0},
      {-0.0, 0.0},
      {1e300, 1e300},
      {5e300, 1e300},
      {-5e300, -1e300},
      {5e299, 4.999999999999998e299},
      {kInf, 1e300},
      {kNaN, 0.0},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(opm_round_down(c.x), c.expected) << "x = " << show(c.x);
  }
}

// The row for 1e-320 expects the input plus the smallest normal: 1e-320 + 2.2250738585072014e-308
// = 2.2250738585082014e-308. A purely relative factor could not move so small a number. For
// -1e-320 the same step would land above zero, hence the expected 0.
TEST(IntervalRounding, UpperBoundsMoveUpByTheFactor) {
  const RoundCase cases[] = {
      {1.0, 1.0000000000000004},
      {-1.0, -0.9999999999999996},
      {0.1, 0.10000000000000005},
      {1e-320, 2.2250738585082014e-308},
      {-1e-320, 0.0},  // a negative bound becomes at worst 0
      {0.0, 0.0},
      {1e300, 1e300},
      {5e300, 1e300},
      {-kInf, -1e300},
      {kNaN, 0.0},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(opm_round_up(c.x), c.expected) << "x = " << show(c.x);
  }
}

// Every finite bound strictly inside the cap moves outward by at least one
// ulp and never across zero.
TEST(IntervalRounding, WidensEveryBoundWithoutCrossingZero) {
  // The exponents run from -300 to 295 in steps of 7, so the largest magnitude is about 9.99e295.
  // Staying under the cap matters because a value at 1e300 is not widened and would fail the
  // strict comparisons below.
  for (int e = -300; e <= 299; e += 7) {
    for (double m : {1.0, 1.5, 3.7, 9.99}) {
      for (double sign : {1.0, -1.0}) {
        const double x = sign * m * std::pow(10.0, e);
        const double d = opm_round_down(x);
        const double u = opm_round_up(x);
        ASSERT_LT(d, x) << show(x);
        ASSERT_GT(u, x) << show(x);
        // Only the bound that moves toward zero could cross it: the lower one for a positive x,
        // the upper one for a negative x.
        if (x > 0) {
          ASSERT_GE(d, 0.0) << show(x);
        } else {
          ASSERT_LE(u, 0.0) << show(x);
        }
      }
    }
  }
}

// ---------------------------------------------------------- tolerance test

TEST(GopScaledDiff, Modes) {
  struct Case {
    int32_t mode;
    double u, v, tol, expected;
  };
  // The result is signed, and the relative form divides by the larger magnitude: for -100 and 2e12
  // the divisor is 2e12, not 100. In mode 2, 0.5 against 0.25 has relative difference 0.5 and
  // absolute 0.25, so 0.25 wins; 10 against 5 has 0.5 and 5, so 0.5 wins. An unknown mode yields
  // 0.
  const Case cases[] = {
      {0, 3.0, 1.0, 1e-10, 2.0},
      {1, 10.0, 5.0, 1e-10, 0.5},
      {1, 1e-12, 0.0, 1e-10, 1e-12},  // magnitude below the tolerance: absolute
      {1, 0.5, 0.25, 1e-10, 0.5},     // relative even below 1
      {2, 0.5, 0.25, 1e-10, 0.25},    // the smaller of relative and absolute
      {2, 10.0, 5.0, 1e-10, 0.5},
      {2, -100.0, 2e12, 1e-10, (-100.0 - 2e12) / 2e12},
      {2, 1e-12, 0.0, 1e-10, 1e-12},
      {5, 3.0, 1.0, 1e-10, 0.0},
      {-1, 3.0, 1.0, 1e-10, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gopbbman_scaled_diff(c.mode, c.u, c.v, c.tol), c.expected)
        << "mode " << c.mode << " u " << show(c.u) << " v " << show(c.v);
  }
}

// -------------------------------------------------------------- arithmetic

using BinaryKernel = void (*)(double, double, double, double, double*, double*);

struct ArithCase {
  const char* name;
  BinaryKernel op;
  double xl, xu, yl, yu;
  double lo, hi;
};

TEST(IntervalArithmetic, ExactBounds) {
  // Widening follows the operation: 1 + 3 = 4 becomes 3.9999999999999982, while a zero sum stays
  // exactly 0. Hull copies end points and must not widen them. When the divisor touches zero, the
  // unbounded side is the cap: [1,2] / [0,4] runs from just under 1/4 to 1e300. With numerator
  // [1e-20,1] and divisor [0,1e10], the expected lower bound is 0 although the smallest quotient
  // is 1e-30.
  const ArithCase cases[] = {
      {"plus", opm_interval_plus, 1, 2, 3, 4, 3.9999999999999982, 6.000000000000003},
      {"plus", opm_interval_plus, 1, 1, 2, 2, 2.9999999999999987, 3.0000000000000013},
      {"plus", opm_interval_plus, 0, 0, 0, 0, 0, 0},
      {"minus", opm_interval_minus, -1e300, 5, 0, 1e300, -1e300, 5.000000000000002},
      {"minus", opm_interval_minus, 1, 2, 3, 4, -3.0000000000000013, -0.9999999999999996},
      // 3 * -1e30 is already -3.0000000000000003e30 before the widening.
      {"multiply", opm_interval_multiply, -2, 3, -1e30, 4, -3.0000000000000015e30,
       2.000000000000001e30},
      {"multiply", opm_interval_multiply, 0, 0, -1e300, 1e300, 0, 0},
      {"divide", opm_interval_divide, 0, 0, -1, 1, -kCap, kCap},
      {"divide", opm_interval_divide, 1, 2, 0, 0, 0, kCap},
      {"divide", opm_interval_divide, -2, -1, 0, 0, -kCap, 0},
      {"divide", opm_interval_divide, -1, 1, 0, 0, -kCap, kCap},
      {"divide", opm_interval_divide, 1, 2, 0, 4, 0.2499999999999999, kCap},
      {"divide", opm_interval_divide, 1, 2, -4, 0, -kCap, -0.2499999999999999},
      {"divide", opm_interval_divide, -2, -1, 0, 4, -kCap, -0.2499999999999999},
      {"divide", opm_interval_divide, -2, -1, -4, 0, 0.2499999999999999, kCap},
      {"divide", opm_interval_divide, -1, 1, 0, 4, -kCap, kCap},
      {"divide", opm_interval_divide, 1e-20, 1, 0, 1e10, 0, kCap},
      {"divide", opm_interval_divide, 1, 2, 0, -4, 0, kCap},  // inverted divisor
      {"divide", opm_interval_divide, 1, 2, 2, 4, 0.2499999999999999, 1.0000000000000004},
      {"hull", opm_interval_hull, 1, 2, 5, 6, 1, 6},
      {"hull", opm_interval_hull, -3, 0.1, -1, 0.2, -3, 0.2},
  };
  for (const ArithCase& c : cases) {
    // NaN compares unequal to everything, so a kernel that leaves a bound unwritten fails here.
    double lo = kNaN;
    double hi = kNaN;
    c.op(c.xl, c.xu, c.yl, c.yu, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << c.name << " [" << c.xl << "," << c.xu << "] [" << c.yl << ","
                        << c.yu << "] lower " << show(lo);
    EXPECT_EQ(hi, c.hi) << c.name << " [" << c.xl << "," << c.xu << "] [" << c.yl << ","
                        << c.yu << "] upper " << show(hi);
  }
}

// The interpreter passes the first operand's own slots as the result.
TEST(IntervalArithmetic, ResultMayOverwriteTheFirstOperand) {
  const BinaryKernel ops[] = {opm_interval_plus, opm_interval_minus, opm_interval_multiply,
                              opm_interval_divide, opm_interval_hull};
  for (BinaryKernel op : ops) {
    double lo = 0;
    double hi = 0;
    op(-2, 3, 0.5, 4, &lo, &hi);
    double slot[2] = {-2, 3};
    // The operands are passed by value, so storing the lower bound cannot disturb the operand
    // still needed for the upper one. A signature taking operands by pointer would lose that
    // protection.
    op(slot[0], slot[1], 0.5, 4, &slot[0], &slot[1]);
    EXPECT_EQ(slot[0], lo);
    EXPECT_EQ(slot[1], hi);
  }
}

struct IntersectCase {
  double al, au, bl, bu;
  int code;
  double lo, hi;
};

TEST(IntervalIntersect, SnapsGapsWithinTolerance) {
  // In the rows that snap, both results equal the first interval's end point at the gap, so
  // swapping the operands can change the answer. The test is relative for large values: at 2e12 a
  // gap of 100 (5e-11) is accepted, while 1000 (5e-10) is empty.
  const IntersectCase cases[] = {
      {1, 2, 2.00000000005, 3, 0, 2, 2},
      {1, 2, 2 + 1e-12, 3, 0, 2, 2},
      {1, 2, 2.000001, 3, EMPTY_INTERVAL, 0, 0},
      {1, 2, 2.1, 3, EMPTY_INTERVAL, 0, 0},
      {2e12, 3e12, 1e12, 2e12 - 100, 0, 2e12, 2e12},  // relative gap 5e-11
      {2e12, 3e12, 1e12, 2e12 - 1000, EMPTY_INTERVAL, 0, 0},
      {1, 2, 0, 1 - 1e-12, 0, 1, 1},
      {0, 10, 2, 3, 0, 2, 3},
      {0, 10, -5, 3, 0, 0, 3},
      {1, 2, 1, 2, 0, 1, 2},
  };
  for (const IntersectCase& c : cases) {
    // No expected bound is -777, so finding it afterwards proves the slot was not touched.
    double lo = -777;
    double hi = -777;
    const int rc = opm_interval_intersect(c.al, c.au, c.bl, c.bu, &lo, &hi);
    EXPECT_EQ(rc, c.code) << show(c.al) << " " << show(c.au) << " / " << show(c.bl) << " "
                          << show(c.bu);
    if (c.code == 0) {
      EXPECT_EQ(lo, c.lo);
      EXPECT_EQ(hi, c.hi);
    } else {
      EXPECT_EQ(lo, -777);  // nothing written when empty
      EXPECT_EQ(hi, -777);
    }
  }
}

TEST(IntervalIntersect, NullPointerSkipsItsBound) {
  double hi = 0;
  EXPECT_EQ(opm_interval_intersect(0, 10, 2, 3, nullptr, &hi), 0);
  EXPECT_EQ(hi, 3);
  double lo = 0;
  EXPECT_EQ(opm_interval_intersect(0, 10, 2, 3, &lo, nullptr), 0);
  EXPECT_EQ(lo, 2);
}

// ------------------------------------------------------ enclosure on a grid

// Boxes with every pair of these end points, and sample points inside them.
std::vector<Interval> grid_boxes() {
  const double ends[] = {-1e30, -7, -2.5, -1, -1e-3, 0, 1e-3, 0.5, 1, 3, 1e30};
  std::vector<Interval> boxes;
  for (double a : ends) {
    for (double b : ends) {
      // Equal ends are kept, so the 11 values give 66 boxes, among them single points and the box
      // [0, 0].
      if (a <= b) boxes.push_back({a, b});
    }
  }
  return boxes;
}

std::vector<double> samples(const Interval& box) {
  std::vector<double> pts;
  for (double t : {0.0, 0.1, 0.5, 0.9, 1.0}) pts.push_back(box.lower + (box.upper - box.lower) * t);
  // Rounding can miss the upper end at t = 1: for [-1e30, 3] the width rounds to 1e30 and the sum
  // gives 0 instead of 3. This must run before zero is appended, or it would overwrite that point
  // instead.
  pts.back() = box.upper;
  if (box.lower < 0 && box.upper > 0) pts.push_back(0.0);
  return pts;
}

// The kernels clip their bounds to the cap, so a point result beyond it has to be clipped too
// before comparing. A NaN would come out as kCap, since fmin returns its other argument.
double capped(double v) { return std::fmax(-kCap, std::fmin(kCap, v)); }

struct PointOp {
  const char* name;
  BinaryKernel kernel;
  double (*point)(double, double);
  bool skipZeroDivisor;
};

TEST(IntervalArithmetic, EnclosesEveryPointResult) {
  // Hull has no pointwise formula; its entry returns the first argument, which checks that points
  // of x lie in the hull. Division alone sets the flag that skips zero divisors, where the
  // quotient would be infinite or NaN.
  const PointOp ops[] = {
      {"plus", opm_interval_plus, [](double a, double b) { return a + b; }, false},
      {"minus", opm_interval_minus, [](double a, double b) { return a - b; }, false},
      {"multiply", opm_interval_multiply, [](double a, double b) { return a * b; }, false},
      {"divide", opm_interval_divide, [](double a, double b) { return a / b; }, true},
      {"hull", opm_interval_hull, [](double a, double) { return a; }, false},
  };
  const std::vector<Interval> boxes = grid_boxes();
  for (const PointOp& op : ops) {
    int failures = 0;
    for (const Interval& x : boxes) {
      for (const Interval& y : boxes) {
        double lo = 0;
        double hi = 0;
        op.kernel(x.lower, x.upper, y.lower, y.upper, &lo, &hi);
        // These also reject NaN bounds, which the check on v below would let through because
        // comparisons with NaN are false.
        ASSERT_LE(-kCap, lo);
        ASSERT_LE(hi, kCap);
        for (double px : samples(x)) {
          for (double py : samples(y)) {
            if (op.skipZeroDivisor && py == 0.0) continue;
            const double v = capped(op.point(px, py));
            // The counter advances for each point outside the bounds, but only the first five per
            // operation are printed. The order of the two conditions matters: swapped, the counter
            // would count points that pass.
            if ((v < lo || v > hi) && failures++ < 5) {
              ADD_FAILURE() << op.name << " [" << show(x.lower) << ", " << show(x.upper)
                            << "] [" << show(y.lower) << ", " << show(y.upper) << "] at ("
                            << show(px) << ", " << show(py) << ") = " << show(v)
                            << " outside [" << show(lo) << ", " << show(hi) << "]";
            }
          }
        }
      }
    }
    EXPECT_EQ(failures, 0) << op.name;
  }
}

// A point in both boxes lies in their intersection, which is then not empty.
TEST(IntervalIntersect, KeepsEveryCommonPoint) {
  const std::vector<Interval> boxes = grid_boxes();
  for (const Interval& a : boxes) {
    for (const Interval& b : boxes) {
      double lo = kNaN;
      double hi = kNaN;
      const int rc = opm_interval_intersect(a.lower, a.upper, b.lower, b.upper, &lo, &hi);
      for (double p : samples(a)) {
        // Sampling a alone is enough, since the loops visit each pair of boxes in both orders.
        // Boxes sharing just an end point, such as [0, 1] and [1, 3], still have the common point
        // 1 and must not be reported empty.
        if (p < b.lower || p > b.upper) continue;
        ASSERT_EQ(rc, 0) << show(p);
        ASSERT_LE(lo, p);
        ASSERT_GE(hi, p);
      }
    }
  }
}

}  // namespace
