// Forward interval kernels of comparisons, logic, the conditional value,
// counted-list operators and kinked operators; box operations; the
// tolerant integer part of the value mode.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "clib/nlp/instr_data.h"
#include "clib/nlp/interval.h"

namespace {

// Drives the interval kernels through two kinds of check. Tables of fixed boxes demand exact
// bounds, while grid checks demand that a point function's value at sampled points lies within the
// kernel's bounds. For the grids, grid_boxes builds the boxes, samples picks points in each, and
// the enclosure helpers compare a kernel with a plain function of those points. The helpers start
// their outputs as NaN, so a bound the kernel leaves unwritten fails the check.
constexpr double kCap = 1e300;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seventeen significant digits tell any two doubles apart, so a message can show
// 0.9999999999999996 and 1 as different.
std::string show(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

std::string show_box(double l, double u) { return "[" + show(l) + ", " + show(u) + "]"; }

using BinaryKernel = void (*)(double, double, double, double, double*, double*);
using UnaryKernel = void (*)(double, double, double*, double*);
using NaryKernel = void (*)(const double*, const double*, int32_t, double*, double*);

// Boxes over these end points; the grids sample points inside them.
std::vector<Interval> grid_boxes(std::initializer_list<double> ends) {
  std::vector<Interval> boxes;
  for (double a : ends) {
    for (double b : ends) {
      // Equal ends are kept, so point boxes are covered, and inverted boxes are dropped. Three
      // distinct ends such as 0, 1, 2 give six boxes.
      if (a <= b) boxes.push_back({a, b});
    }
  }
  return boxes;
}

std::vector<Interval> default_boxes() {
  // Twelve ends give 78 boxes. Integers and fractions are mixed so that jumps fall both on the
  // ends of boxes and inside them.
  return grid_boxes({-1e30, -7, -2.5, -2, -1, -0.3, 0, 0.3, 1, 2, 3.7, 1e30});
}

std::vector<double> samples(const Interval& box) {
  std::vector<double> pts;
  for (double t : {0.0, 0.25, 0.5, 0.75}) pts.push_back(box.lower + (box.upper - box.lower) * t);
  // The upper end is added as it stands, because lower + (upper - lower) can round to a value
  // outside the box.
  pts.push_back(box.upper);
  // The integers just above the lower end (where kinked operators jump).
  const double first = std::ceil(box.lower);
  // The limit of five keeps wide boxes cheap: [-2.5, 3.7] adds -2, -1, 0, 1 and 2. At -1e30 adding
  // i is lost in rounding and the same point repeats, which does no harm.
  for (int i = 0; i < 5 && first + i <= box.upper; ++i) pts.push_back(first + i);
  // Several operators change at 0, and the points so far can miss it. For [-7, 2] the quarter
  // points are -7, -4.75, -2.5 and -0.25, and the integers stop at -3.
  if (box.lower < 0 && box.upper > 0) pts.push_back(0.0);
  return pts;
}

// Pulls a point value past 1e300 back to the cap, so that a kernel bound at the cap can hold it. A
// NaN comes out as 1e300, because fmin returns its other operand; points without a value therefore
// have to be left out through skip.
double capped(double v) { return std::fmax(-kCap, std::fmin(kCap, v)); }

// Checks that f(points of x, points of y) lies in kernel(x, y) for every
// pair of grid boxes; `skip` leaves out points without a value.
void expect_binary_enclosure(const char* name, BinaryKernel kernel,
                             const std::function<double(double, double)>& f,
                             const std::vector<Interval>& xs, const std::vector<Interval>& ys,
                             const std::function<bool(double, double)>& skip = nullptr) {
  int failures = 0;
  for (const Interval& x : xs) {
    for (const Interval& y : ys) {
      double lo = kNaN;
      double hi = kNaN;
      kernel(x.lower, x.upper, y.lower, y.upper, &lo, &hi);
      for (double px : samples(x)) {
        for (double py : samples(y)) {
          if (skip && skip(px, py)) continue;
          const double v = capped(f(px, py));
          // The test is written as a negation so that a NaN bound counts as a miss. The counter
          // grows on every miss but only the first five print a message; the final check on the
          // total still sees them all.
          if (!(v >= lo && v <= hi) && failures++ < 5) {
            ADD_FAILURE() << name << " " << show_box(x.lower, x.upper) << " "
                          << show_box(y.lower, y.upper) << " = " << show_box(lo, hi)
                          << " misses f(" << show(px) << ", " << show(py) << ") = " << show(v);
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0) << name;
}

// Works like the binary check, but on the default boxes only and without capping, so f must itself
// stay within the kernel's range at arguments of 1e30.
void expect_unary_enclosure(const char* name, UnaryKernel kernel,
                            const std::function<double(double)>& f) {
  int failures = 0;
  for (const Interval& x : default_boxes()) {
    double lo = kNaN;
    double hi = kNaN;
    kernel(x.lower, x.upper, &lo, &hi);
    for (double px : samples(x)) {
      const double v = f(px);
      if (!(v >= lo && v <= hi) && failures++ < 5) {
        ADD_FAILURE() << name << " " << show_box(x.lower, x.upper) << " = " << show_box(lo, hi)
                      << " misses f(" << show(px) << ") = " << show(v);
      }
    }
  }
  EXPECT_EQ(failures, 0) << name;
}

// Holds the two operand boxes first, then the exact bounds expected.
struct BinaryCase {
  const char* name;
  BinaryKernel op;
  double xl, xu, yl, yu;
  double lo, hi;
};

void expect_cases(std::initializer_list<BinaryCase> cases) {
  for (const BinaryCase& c : cases) {
    double lo = kNaN;
    double hi = kNaN;
    c.op(c.xl, c.xu, c.yl, c.yu, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << c.name << " " << show_box(c.xl, c.xu) << " " << show_box(c.yl, c.yu)
                        << " = " << show_box(lo, hi);
    EXPECT_EQ(hi, c.hi) << c.name << " " << show_box(c.xl, c.xu) << " " << show_box(c.yl, c.yu)
                        << " = " << show_box(lo, hi);
  }
}

// ------------------------------------------------------------ comparisons

TEST(IntervalComparison, TruthIntervals) {
  // [1, 1] means surely true, [0, 0] surely false and [0, 1] undecided. In the first pair of cases
  // the boxes [2, 3] and [1, 2] touch at 2: 2 >= 2 holds, so gtoreq is certain, but 2 > 2 does
  // not, so gthan stays open.
  expect_cases({
      {"gtoreq", opm_interval_gtoreq, 2, 3, 1, 2, 1, 1},
      {"gthan", opm_interval_gthan, 2, 3, 1, 2, 0, 1},
      {"gtoreq", opm_interval_gtoreq, 0, 1, 2, 3, 0, 0},
      {"gthan", opm_interval_gthan, 0, 1, 2, 3, 0, 0},
      {"ltoreq", opm_interval_ltoreq, 1, 2, 2, 3, 1, 1},
      {"lthan", opm_interval_lthan, 1, 2, 2, 3, 0, 1},
      {"ltoreq", opm_interval_ltoreq, 2, 3, 0, 1, 0, 0},
      {"lthan", opm_interval_lthan, 2, 3, 0, 1, 0, 0},
      {"gtoreq", opm_interval_gtoreq, 1, 1, 1, 1, 1, 1},
      {"ltoreq", opm_interval_ltoreq, 1, 1, 1, 1, 1, 1},
      {"gthan", opm_interval_gthan, 1, 1, 1, 1, 0, 0},
      {"lthan", opm_interval_lthan, 1, 1, 1, 1, 0, 0},
      {"equal", opm_interval_equal, 1, 1, 1, 1, 0, 1},  // never surely true
      {"equal", opm_interval_equal, 1, 2, 3, 4, 0, 0},
      {"equal", opm_interval_equal, 1, 3, 3, 4, 0, 1},
      {"not_equal", opm_interval_not_equal, 1, 2, 3, 4, 1, 1},
      {"not_equal", opm_interval_not_equal, 1, 1, 1, 1, 0, 1},
  });
}

TEST(IntervalComparison, EnclosesThePointComparison) {
  // Using the same boxes on both sides makes the sampled points coincide often, so equal operands
  // are really reached. For example, [0, 1] and [1, 2] both supply the point 1.
  const std::vector<Interval> boxes = default_boxes();
  expect_binary_enclosure("gtoreq", opm_interval_gtoreq,
                          [](double a, double b) { return a >= b ? 1.0 : 0.0; }, boxes, boxes);
  expect_binary_enclosure("gthan", opm_interval_gthan,
                          [](double a, double b) { return a > b ? 1.0 : 0.0; }, boxes, boxes);
  expect_binary_enclosure("ltoreq", opm_interval_ltoreq,
                          [](double a, double b) { return a <= b ? 1.0 : 0.0; }, boxes, boxes);
  expect_binary_enclosure("lthan", opm_interval_lthan,
                          [](double a, double b) { return a < b ? 1.0 : 0.0; }, boxes, boxes);
  // Equality is never reported surely true, so only the false side can be
  // checked against points: a meeting pair is never [0, 0].
  expect_binary_enclosure("equal", opm_interval_equal,
                          [](double a, double b) { return a == b ? 1.0 : 0.0; }, boxes, boxes);
  // The mirror case: boxes that share a point must keep 0 in the result, so [1, 1] against [1, 1]
  // may not give [1, 1].
  expect_binary_enclosure("not_equal", opm_interval_not_equal,
                          [](double a, double b) { return a != b ? 1.0 : 0.0; }, boxes, boxes);
}

// ------------------------------------------------------------------ logic

struct NaryCase {
  // May be empty; the expected bounds are then the operator's value for an empty list.
  std::vector<Interval> operands;
  double lo, hi;
};

void expect_nary(const char* name, NaryKernel op, std::initializer_list<NaryCase> cases) {
  for (const NaryCase& c : cases) {
    // The kernels take all lower bounds in one array and all upper bounds in another, so the boxes
    // are split here.
    std::vector<double> lowers;
    std::vector<double> uppers;
    for (const Interval& i : c.operands) {
      lowers.push_back(i.lower);
      uppers.push_back(i.upper);
    }
    double lo = kNaN;
    double hi = kNaN;
    // For an empty list the count is 0 and data() may be null, so the kernel has to go by the
    // count before it reads a bound.
    op(lowers.data(), uppers.data(), static_cast<int32_t>(c.operands.size()), &lo, &hi);
    EXPECT_EQ(lo, c.lo) << name << " of " << c.operands.size() << " operands";
    EXPECT_EQ(hi, c.hi) << name << " of " << c.operands.size() << " operands";
  }
}

TEST(IntervalLogic, OrAndNot) {
  // One operand that excludes zero settles the result, as [0.5, 2] does beside the undecided [0,
  // 1]. An empty list gives 0, the value that changes nothing in an or.
  expect_nary("or", opm_interval_or,
              {
                  {{{0, 0}, {0, 0}}, 0, 0},
                  {{{0, 0}, {-1, 1}}, 0, 1},
                  {{{0, 1}, {0.5, 2}}, 1, 1},
                  {{{-3, -1}, {0, 0}}, 1, 1},  // excludes zero: true
                  {{}, 0, 0},
              });
  // One operand of exactly [0, 0] settles the result as false even beside the undecided [0, 1],
  // while [0, 2] leaves it open. An empty list gives 1, the neutral value here.
  expect_nary("and", opm_interval_and,
              {
                  {{}, 1, 1},
                  {{{1, 1}, {0, 0}}, 0, 0},
                  {{{1, 1}, {0.5, 2}}, 1, 1},
                  {{{1, 1}, {0, 2}}, 0, 1},
                  {{{0, 0}, {0, 1}}, 0, 0},
              });
  // The two-operand forms follow the same rules but take their bounds as four plain arguments.
  expect_cases({
      {"or2", opm_interval_or2, 0, 0, 0, 0, 0, 0},
      {"or2", opm_interval_or2, 0, 1, 0.5, 2, 1, 1},
      {"or2", opm_interval_or2, 0, 0, -1, 1, 0, 1},
      {"and2", opm_interval_and2, 1, 1, 0, 0, 0, 0},
      {"and2", opm_interval_and2, 1, 1, 2, 3, 1, 1},
      {"and2", opm_interval_and2, 1, 1, -1, 3, 0, 1},
  });
  struct NotCase {
    double xl, xu, lo, hi;
  };
  // A box without zero gives 0, also when it is negative; [0, 0] gives 1; a box that holds zero
  // and other values gives [0, 1].
  for (const NotCase& c : {NotCase{0.5, 3, 0, 0}, NotCase{0, 0, 1, 1}, NotCase{0, 2, 0, 1},
                           NotCase{-2, -1, 0, 0}}) {
    double lo = kNaN;
    double hi = kNaN;
    opm_interval_not(c.xl, c.xu, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << show_box(c.xl, c.xu);
    EXPECT_EQ(hi, c.hi) << show_box(c.xl, c.xu);
  }
}

// Over truth values and other non-negative operands (where "positive" and
// "non-zero" agree), the kernels hold the logic of every point pair.
TEST(IntervalLogic, EnclosesThePointLogic) {
  const std::vector<Interval> boxes = grid_boxes({0, 0.3, 1, 2});
  expect_binary_enclosure("or2", opm_interval_or2,
                          [](double a, double b) { return (a > 0 || b > 0) ? 1.0 : 0.0; }, boxes,
                          boxes);
  expect_binary_enclosure("and2", opm_interval_and2,
                          [](double a, double b) { return (a > 0 && b > 0) ? 1.0 : 0.0; }, boxes,
                          boxes);
  // This check runs on the default boxes, negative ones included. That works because the point
  // function compares with zero and does not ask for a positive value.
  expect_unary_enclosure("not", opm_interval_not, [](double a) { return a == 0 ? 1.0 : 0.0; });
}

TEST(IntervalIf, ConditionJudgedWithTolerance) {
  struct Case {
    // Null selects the kernel's built-in tolerance; otherwise this points to the tolerance to use.
    const double* tol;
    double cl, cu;
    double lo, hi;
  };
  // The table stores the address of this variable, so it must live as long as the cases do.
  const double tol = 1e-7;
  // then-value [10, 11], else-value [-5, -4]
  const Case cases[] = {
      {nullptr, 1e-20, 1, -5, 11},        // may be inside (-eps, eps): hull
      {nullptr, -1e-17, 1e-17, -5, -4},   // within eps of zero: else
      {nullptr, 1, 2, 10, 11},            // surely non-zero: then
      {nullptr, -2, -1, 10, 11},
      {nullptr, 0, 0, -5, -4},
      {&tol, 1e-8, 1e-8, -5, -4},         // inside the supplied tolerance
      {&tol, 1e-6, 1, 10, 11},
      {&tol, -1, 1, -5, 11},
  };
  for (const Case& c : cases) {
    double lo = kNaN;
    double hi = kNaN;
    // The arguments are the tolerance, the condition, the then-value and the else-value. An
    // undecided condition gives the hull of both branches, here [-5, 11], which also covers the
    // gap between -4 and 10.
    opm_interval_if(c.tol, c.cl, c.cu, 10, 11, -5, -4, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << show_box(c.cl, c.cu);
    EXPECT_EQ(hi, c.hi) << show_box(c.cl, c.cu);
  }
}

// For conditions that are exactly 0 or clearly apart from it, the result
// holds the chosen branch's points.
TEST(IntervalIf, EnclosesThePointConditional) {
  const std::vector<Interval> conds = grid_boxes({-2, -0.5, 0, 0.5, 2});
  const std::vector<Interval> values = grid_boxes({-3, 0, 1, 4});
  int failures = 0;
  for (const Interval& c : conds) {
    for (const Interval& t : values) {
      for (const Interval& f : values) {
        double lo = kNaN;
        double hi = kNaN;
        opm_interval_if(nullptr, c.lower, c.upper, t.lower, t.upper, f.lower, f.upper, &lo,
                        &hi);
        for (double u : samples(c)) {
          // The exact test against 0 agrees with the kernel's tolerant one only because of the
          // chosen grid: the smallest non-zero condition sampled is 0.125 in size. Adding a tiny
          // end point to conds would break this.
          const Interval& branch = u != 0 ? t : f;
          for (double v : samples(branch)) {
            if (!(v >= lo && v <= hi)) ++failures;
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// --------------------------------------------------- counted-list operators

TEST(IntervalNary, SumAvgMaxMin) {
  // The sum is widened outward even though 1 + 2 is exact in doubles, while the empty sum is
  // exactly 0.
  expect_nary("sum", opm_interval_sum,
              {
                  {{{1, 1}, {2, 2}}, 2.9999999999999982, 3.0000000000000018},
                  {{}, 0, 0},
              });
  // The lower bound is the largest of the lower ends and the upper bound the largest of the upper
  // ends: 1 from {1, 0} and 5 from {2, 5}. The result does not go below -1e30, which is also the
  // value of an empty list.
  expect_nary("max", opm_interval_max,
              {
                  {{{1, 2}, {0, 5}}, 1, 5},
                  {{}, -1e30, -1e30},
                  {{{-5e30, -4e30}}, -1e30, -1e30},
              });
  // Here the smallest ends count: 0 from {1, 0} and 2 from {2, 5}. An empty list gives 1e30.
  expect_nary("min", opm_interval_min,
              {
                  {{{1, 2}, {0, 5}}, 0, 2},
                  {{}, 1e30, 1e30},
              });
  // An average of nothing has no value, so the whole range up to the caps is returned.
  expect_nary("avg", opm_interval_avg, {{{}, -kCap, kCap}});
  double lo = 0;
  double hi = 0;
  const double l[] = {1, 3};
  const double u[] = {1, 3};
  opm_interval_avg(l, u, 2, &lo, &hi);
  // The exact average 2 must lie strictly inside, which shows the outward rounding; the width
  // limit keeps that rounding to a few units in the last place.
  EXPECT_LT(lo, 2);
  EXPECT_GT(hi, 2);
  EXPECT_LT(hi - lo, 1e-14);
}

// Every combination of points, one from each of three boxes.
TEST(IntervalNary, EnclosesEveryPointCombination) {
  const std::vector<Interval> boxes = grid_boxes({-1e30, -3, -0.5, 0, 1, 2.5, 1e30});
  struct Op {
    const char* name;
    NaryKernel kernel;
    double (*f)(double, double, double);
  };
  const Op ops[] = {
      {"sum", opm_interval_sum, [](double a, double b, double c) { return a + b + c; }},
      {"avg", opm_interval_avg, [](double a, double b, double c) { return (a + b + c) / 3; }},
      {"max", opm_interval_max,
       [](double a, double b, double c) { return std::fmax(std::fmax(a, b), c); }},
      {"min", opm_interval_min,
       [](double a, double b, double c) { return std::fmin(std::fmin(a, b), c); }},
  };
  for (const Op& op : ops) {
    int failures = 0;
    // The steps 2, 3 and 5 thin the 28 boxes to 14, 9 and 6, so 756 triples are tried and not
    // 21952. The unequal steps still bring different boxes together.
    for (size_t i = 0; i < boxes.size(); i += 2) {
      for (size_t j = 1; j < boxes.size(); j += 3) {
        for (size_t k = 0; k < boxes.size(); k += 5) {
          const double lowers[] = {boxes[i].lower, boxes[j].lower, boxes[k].lower};
          const double uppers[] = {boxes[i].upper, boxes[j].upper, boxes[k].upper};
          double lo = kNaN;
          double hi = kNaN;
          op.kernel(lowers, uppers, 3, &lo, &hi);
          for (double a : samples(boxes[i])) {
            for (double b : samples(boxes[j])) {
              for (double c : samples(boxes[k])) {
                // The point value carries ordinary double rounding: 1e30 + 1 - 1e30 comes out as
                // 0, not 1. The kernel has to hold this computed value.
                const double v = op.f(a, b, c);
                if (!(v >= lo && v <= hi) && failures++ < 5) {
                  ADD_FAILURE() << op.name << " = " << show_box(lo, hi) << " misses "
                                << show(v);
                }
              }
            }
          }
        }
      }
    }
    EXPECT_EQ(failures, 0) << op.name;
  }
}

// ------------------------------------------------------ kinked operators

TEST(IntervalKinked, ExactBounds) {
  struct Case {
    const char* name;
    UnaryKernel op;
    double xl, xu, lo, hi;
  };
  // An end that is tiny but not zero, such as 1e-17, opens sign to [-1, 1], while an end of
  // exactly 0 does not add the opposite sign. The floor kernel cuts towards zero, so -2.5 gives
  // -2. The int kernel takes one more off negative values, so both -2.5 and -2 give -3.
  const Case cases[] = {
      {"abs", opm_interval_abs, -3, 2, 0, 3},
      {"abs", opm_interval_abs, -3, -2, 2, 3},
      {"abs", opm_interval_abs, 1, 2, 1, 2},
      {"sign", opm_interval_sign, 1e-17, 5, -1, 1},
      {"sign", opm_interval_sign, 0, 5, 0, 1},
      {"sign", opm_interval_sign, 0, 1e-17, -1, 1},
      {"sign", opm_interval_sign, 0, 0, 0, 0},
      {"sign", opm_interval_sign, 1e-3, 5, 1, 1},
      {"sign", opm_interval_sign, -5, -1e-3, -1, -1},
      {"sign", opm_interval_sign, -5, 0, -1, 0},
      {"floor", opm_interval_floor, -2.5, 3.7, -2, 3},
      {"int", opm_interval_int, -2.5, 3.7, -3, 3},
      {"int", opm_interval_int, -2, -2, -3, -3},
      {"int", opm_interval_int, 0, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    double lo = kNaN;
    double hi = kNaN;
    c.op(c.xl, c.xu, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << c.name << " " << show_box(c.xl, c.xu);
    EXPECT_EQ(hi, c.hi) << c.name << " " << show_box(c.xl, c.xu);
  }
}

TEST(IntervalKinked, NullPointerSkipsItsBound) {
  // The start value fails the next check if the kernel writes nothing.
  double v = 99;
  opm_interval_floor(-2.5, 3.7, nullptr, &v);
  EXPECT_EQ(v, 3);
  opm_interval_int(-2.5, 3.7, &v, nullptr);
  EXPECT_EQ(v, -3);
  opm_interval_mod(7, 7, 3, 3, nullptr, &v);
  // 7 mod 3 is 1. The -3 left in v by the call before would fail this check, so no reset is
  // needed.
  EXPECT_GE(v, 1);
  // The next check is an upper limit, which the value left by mod could meet by itself; 99 cannot.
  // The expected value of wrap is (5 - 1) mod 3 + 1 = 2.
  v = 99;
  opm_interval_wrap(5, 5, 3, 3, &v, nullptr);
  EXPECT_LE(v, 2);
}

TEST(IntervalKinked, EnclosesThePointFunctions) {
  expect_unary_enclosure("abs", opm_interval_abs, [](double a) { return std::fabs(a); });
  expect_unary_enclosure("sign", opm_interval_sign,
                         [](double a) { return a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0); });
  expect_unary_enclosure("floor", opm_interval_floor, [](double a) { return std::trunc(a); });
  // The subtraction applies to negative integers too: -2 becomes -3, as in the exact table.
  expect_unary_enclosure("int", opm_interval_int,
                         [](double a) { return std::trunc(a) - (a < 0 ? 1.0 : 0.0); });

  const std::vector<Interval> values = grid_boxes({-1e6, -7.25, -1, -0.3, 0, 0.3, 1, 2.5, 9.75});
  const std::vector<Interval> decimals = grid_boxes({-2, -0.5, 0, 1, 2.7, 3});
  expect_binary_enclosure(
      "trunc", opm_interval_trunc,
      [](double a, double n) {
        // A fractional digit count is itself cut to an integer, so 2.7 means two decimals and -0.5
        // means none. With a = -7.25 and n = 1 the result is -72 / 10 = -7.2.
        const double p = std::pow(10.0, std::trunc(n));
        return std::trunc(a * p) / p;
      },
      values, decimals);

  const std::vector<Interval> divisors = grid_boxes({-4, -1.5, -0.5, 0, 0.5, 2, 3});
  // Only points with a divisor of exactly 0 are left out. Boxes that reach or cross 0 are still
  // checked at their other points, where the quotient can be very large.
  auto zeroDivisor = [](double, double d) { return d == 0; };
  // The quotient is cut towards zero, so the result takes the sign of the dividend: -7.25 and 2
  // give -7.25 + 6 = -1.25.
  expect_binary_enclosure(
      "mod", opm_interval_mod, [](double a, double d) { return a - d * std::trunc(a / d); },
      values, divisors, zeroDivisor);
  // Shifting by one before and after the remainder maps positive integers onto 1 to d: with d = 3,
  // 3 stays 3 and 4 becomes 1.
  expect_binary_enclosure(
      "wrap", opm_interval_wrap,
      [](double a, double d) { return (a - 1) - d * std::trunc((a - 1) / d) + 1; }, values,
      divisors, zeroDivisor);
}

// -------------------------------------------------------- set operations

TEST(IntervalDifference, WhatIsLeft) {
  struct Case {
    double xl, xu, yl, yu;
    int code;
    double lo, hi;
  };
  // Only a cut at one end shortens the box: [0, 10] without [-5, 3] leaves [3, 10]. If the second
  // box covers the first, equal boxes included, the result is empty.
  const Case cases[] = {
      {0, 10, -5, 3, 0, 3, 10},
      {0, 10, 7, 12, 0, 0, 7},
      {0, 10, 2, 5, 0, 0, 10},  // a hole inside is not representable
      {0, 10, -1, 11, EMPTY_INTERVAL, 0, 0},
      {0, 10, 0, 10, EMPTY_INTERVAL, 0, 0},
  };
  for (const Case& c : cases) {
    // A NaN marker would not work here, because the empty cases compare the outputs with the
    // marker and NaN is equal to nothing.
    double lo = -777;
    double hi = -777;
    EXPECT_EQ(opm_interval_difference(c.xl, c.xu, c.yl, c.yu, &lo, &hi), c.code)
        << show_box(c.yl, c.yu);
    if (c.code == 0) {
      EXPECT_EQ(lo, c.lo) << show_box(c.yl, c.yu);
      EXPECT_EQ(hi, c.hi) << show_box(c.yl, c.yu);
    } else {
      EXPECT_EQ(lo, -777);
      EXPECT_EQ(hi, -777);
    }
  }
}

// The first pair meets in [2, 3], the second ([0, 1] and [5, 6]) does not meet. The third would
// meet in [4, 5] but is not reached, so a caller that gets EMPTY_INTERVAL finds the outputs only
// partly filled.
TEST(IntervalBox, IntersectStopsAtTheFirstEmptyPair) {
  const double l1[] = {0, 0, 0};
  const double u1[] = {10, 1, 10};
  const double l2[] = {2, 5, 4};
  const double u2[] = {3, 6, 5};
  double ol[] = {-1, -1, -1};
  double ou[] = {-1, -1, -1};
  EXPECT_EQ(opm_box_intersect(3, l1, u1, l2, u2, ol, ou), EMPTY_INTERVAL);
  EXPECT_EQ(ol[0], 2);
  EXPECT_EQ(ou[0], 3);
  EXPECT_EQ(ol[1], -1);  // the empty pair and those after it are untouched
  EXPECT_EQ(ol[2], -1);
  EXPECT_EQ(ou[2], -1);
}

TEST(IntervalBox, IntersectInPlaceWithSnapping) {
  double lo[] = {0, 1, -5};
  // The second pair, [1, 2] and [2 + 1e-12, 3], misses by 1e-12. That is within the tolerance, so
  // it becomes the point [2, 2] and is not reported as empty.
  double hi[] = {10, 2, 5};
  const double l2[] = {2, 2 + 1e-12, -1e30};
  const double u2[] = {3, 3, 1e30};
  // The outputs are the arrays of the first box, so each pair has to be read before its result is
  // written.
  EXPECT_EQ(opm_box_intersect(3, lo, hi, l2, u2, lo, hi), 0);
  EXPECT_EQ(lo[0], 2);
  EXPECT_EQ(hi[0], 3);
  EXPECT_EQ(lo[1], 2);
  EXPECT_EQ(hi[1], 2);
  EXPECT_EQ(lo[2], -5);
  EXPECT_EQ(hi[2], 5);
  // With no pairs there is nothing that could be empty, so the result is 0.
  EXPECT_EQ(opm_box_intersect(0, lo, hi, l2, u2, lo, hi), 0);
  // Only the upper bounds asked for.
  double onlyHi[] = {0, 0, 0};
  const double l1[] = {0, 1, -5};
  const double u1[] = {10, 2, 5};
  EXPECT_EQ(opm_box_intersect(3, l1, u1, l2, u2, nullptr, onlyHi), 0);
  EXPECT_EQ(onlyHi[0], 3);
  EXPECT_EQ(onlyHi[2], 5);
}

TEST(IntervalBox, HullIsNotWidened) {
  const double l1[] = {1, -3};
  const double u1[] = {2, 0.1};
  const double l2[] = {5, -1};
  const double u2[] = {6, 0.2};
  double ol[2];
  double ou[2];
  opm_box_hull(2, l1, u1, l2, u2, ol, ou);
  EXPECT_EQ(ol[0], 1);
  EXPECT_EQ(ou[0], 6);
  EXPECT_EQ(ol[1], -3);
  // Taking the smaller lower and the larger upper end involves no arithmetic, so 0.2 must come
  // back unchanged, without outward rounding.
  EXPECT_EQ(ou[1], 0.2);
}

// ------------------------------------------------------------ value mode

TEST(FloorTol, SnapsWithinTheRelativeTolerance) {
  // The other constants stay zero; this test sets only the zero tolerance.
  LinearizationConstants constants{};
  constants.value[LINCONST_ZERO_TOL] = 5e-15;
  struct Case {
    double x, expected;
  };
  // A value just short of an integer in size snaps to it: 2.9999999999999996 is about 4.4e-16
  // below 3 and gives 3. Otherwise the fraction is cut towards zero, so -2.5 gives -2.
  const Case cases[] = {
      {2.9999999999999996, 3},
      {2.5, 2},
      {-2.5, -2},
      {-2.9999999999999996, -3},
      {1234567.9999999, 1234567},         // 1e-7 below: beyond the 1.1e-8 tolerance
      {1234567.999999999999, 1234568},
      {0, 0},
      {1e-20, 0},
      {7, 7},
  };
  for (const Case& c : cases) {
    double value = kNaN;
    double slope = kNaN;
    EXPECT_EQ(opm_floor_tol(&c.x, &constants, &value, &slope), 0);
    EXPECT_EQ(value, c.expected) << show(c.x);
    // The reported slope is 1 in every case, not the 0 that a step function has between its jumps.
    EXPECT_EQ(slope, 1.0);
  }
  const double x = 4.5;
  // Both outputs may be null; the call still returns 0.
  EXPECT_EQ(opm_floor_tol(&x, &constants, nullptr, nullptr), 0);
}

}  // namespace
