// The interval power: exact bounds of the documented cases, the cases where
// the simple rules would lose values, large integer exponents, and
// enclosure of the real power over a grid of base and exponent boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "clib/nlp/interval.h"

namespace {

constexpr double kCap = 1e300;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string show(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

std::string show_box(double l, double u) { return "[" + show(l) + ", " + show(u) + "]"; }

Interval power(double xl, double xu, double yl, double yu) {
  Interval r{kNaN, kNaN};
  EXPECT_EQ(opm_interval_power(xl, xu, yl, yu, &r.lower, &r.upper), 0);
  return r;
}

// ------------------------------------------------------------ exact bounds

struct PowCase {
  double xl, xu, yl, yu;
  double lo, hi;
};

TEST(IntervalPower, ExactBounds) {
  const double third = 1.0 / 3.0;
  const PowCase cases[] = {
      {2, 3, 2, 2, 3.9999999999999964, 9.000000000000007},
      {-2, 3, 2, 2, 0, 9.000000000000007},
      {-3, -2, 2, 2, 3.9999999999999964, 9.000000000000007},
      {2, 2, 3, 3, 7.999999999999986, 8.000000000000014},
      {10, 10, 2, 2, 99.99999999999989, 100.00000000000011},
      {1, 4, -1, -1, 0.24999999999999967, 1.0000000000000013},
      {0, 2, -2, -2, 0.24999999999999956, kCap},
      {-1, 2, -1, -1, -kCap, kCap},
      {-8, 27, third, third, -2.000000000000001, 3.0000000000000013},
      {-4, 9, 0.5, 0.5, 0, 3.0000000000000013},
      {-9, -4, 0.5, 0.5, kCap, -kCap},  // even root of a negative base: inverted
      {0, 4, -0.5, -0.5, 0.4999999999999998, kCap},
      {-1, 4, 1.5, 1.5, 0, 8.000000000000004},
      {-5, 7, 0, 0, 0.9999999999999996, 1.0000000000000004},
      {0, 0, 0, 0, 0.9999999999999996, 1.0000000000000004},
      {-3, 2, 1, 1, -3.0000000000000013, 2.000000000000001},
      {1e-17, 1e-17, -1, 1, -kCap, kCap},
      {0, 0, 2, 3, 0, 0},
      {2, 2, 0.5, 2, 1.4142135623730945, 4.000000000000002},
      {2, 3, 1, 2, 1.9999999999999991, 9.000000000000004},
      {-3, -2, 1, 2, -9.000000000000004, 9.000000000000004},
      {-2, -1, 0.2, 0.7, -kCap, kCap},
      {-2, -1, -0.4, 0.4, 1, 1},
      {-2, -1, -0.5, 0.5, -1.4142135623730958, 1.4142135623730958},
      {-1, 2, 1, 3, -1.0000000000000004, 8.000000000000004},
      {-2, -2, 0.5, 0.5, 0, 0},  // no real value: the undefined power becomes 0
  };
  for (const PowCase& c : cases) {
    const Interval r = power(c.xl, c.xu, c.yl, c.yu);
    EXPECT_EQ(r.lower, c.lo) << show_box(c.xl, c.xu) << "^" << show_box(c.yl, c.yu) << " = "
                             << show_box(r.lower, r.upper);
    EXPECT_EQ(r.upper, c.hi) << show_box(c.xl, c.xu) << "^" << show_box(c.yl, c.yu) << " = "
                             << show_box(r.lower, r.upper);
  }
}

// ------------------------------------ cases the simple rules would lose

// Each box must hold the listed values of the real power.
struct ContainCase {
  const char* what;
  double xl, xu, yl, yu;
  std::vector<double> values;
};

TEST(IntervalPower, KeepsValuesTheSimpleRulesMiss) {
  const ContainCase cases[] = {
      {"negative bases at the integer end of the exponent cell", -3, 1, 2, 2.5, {9, 1, 0}},
      {"odd integer at the cell's end", -3, 1, 3, 3.5, {-27, 1, 0}},
      {"negative point base, integers of both parities", -2, -2, 1, 3, {-2, 4, -8}},
      {"negative point base, one integer inside", -2, -2, 1.5, 2.5, {4}},
      {"negative point base, negative exponents", -2, -2, -3, -1, {-0.125, 0.25, -0.5}},
      {"near-zero base, exponent from 0", 1e-17, 1e-17, 0, 2, {1, 1e-34, 3.1622776601683795e-9}},
      {"near-zero base, fractional exponent", 1e-17, 1e-17, 0.5, 2, {3.1622776601683795e-9, 1e-34}},
      {"near-zero negative base", -1e-17, -1e-17, 0, 3, {1, -1e-17, 1e-34}},
      {"zero base, exponent from 0", 0, 0, 0, 1, {1, 0}},
      {"negative exponent, base across zero", -1, 4, -1.5, -1.5, {0.125, 1e6}},
      {"even negative exponent, base up to 0", -2, 0, -2, -2, {0.25, 1e6}},
      {"odd negative exponent, base up to 0", -2, 0, -3, -3, {-0.125, -1e9}},
      {"odd reciprocal root across zero", -8, 27, -1.0 / 3.0, -1.0 / 3.0, {-0.5, 1.0 / 3.0}},
      {"huge negative integer exponent", 0.5, 0.5, -3e9, -3e9, {kCap}},
      {"huge even exponent of a negative box", -3, -2, 1e12, 1e12, {kCap}},
      {"huge negative even exponent", -3, -2, -1e12, -1e12, {0}},
  };
  for (const ContainCase& c : cases) {
    const Interval r = power(c.xl, c.xu, c.yl, c.yu);
    for (double v : c.values) {
      EXPECT_LE(r.lower, v) << c.what << ": " << show_box(r.lower, r.upper) << " misses "
                            << show(v);
      EXPECT_GE(r.upper, v) << c.what << ": " << show_box(r.lower, r.upper) << " misses "
                            << show(v);
    }
  }
}

// ------------------------------------------------------ integer power bound

TEST(IntervalPower, IntegerBoundEnclosesThePower) {
  struct Case {
    double b, n;
  };
  const Case cases[] = {{2, 3},     {2, -3},      {-2, 3},      {-2, -3},   {0.5, 9999},
                        {3, 10000}, {-3, 10001},  {0.5, -9999}, {1.5, -1e4}, {-1.5, -10001},
                        {7, 0},     {0, 5},       {1.1, 2.5},   {-0.9, 7.9}};
  for (const Case& c : cases) {
    const double lo = opm_interval_ipow_bound(c.b, c.n, -1);
    const double hi = opm_interval_ipow_bound(c.b, c.n, 1);
    const double v = std::fmax(-kCap, std::fmin(kCap, std::pow(c.b, std::trunc(c.n))));
    EXPECT_LE(lo, v) << show(c.b) << "^" << show(c.n);
    EXPECT_GE(hi, v) << show(c.b) << "^" << show(c.n);
    EXPECT_LE(lo, hi);
  }
  // A zero base under a negative exponent: the pole, from 0 to the cap.
  for (double n : {-1.0, -9999.0, -1e4, -1e12}) {
    EXPECT_EQ(opm_interval_ipow_bound(0, n, -1), 0) << n;
    EXPECT_EQ(opm_interval_ipow_bound(0, n, 1), kCap) << n;
  }
}

// Exponents far beyond any integer type return at once, with a bound on
// the side of the power's sign even where the power underflows.
TEST(IntervalPower, HugeIntegerExponentsNeitherLoopNorOverflow) {
  struct Case {
    double b, n;
    double lo, hi;  // NaN: only the sign side is checked
  };
  const Case cases[] = {
      {2, -3e9, 0, kNaN},          // 2^-3e9 > 0 underflows
      {-2, -3e9 - 1, kNaN, 0},     // odd: negative
      {0.5, -3e9, kCap, kCap},     // overflows to the cap
      {2, -1e300, 0, kNaN},
      {-2, 1e20, kCap, kCap},      // even beyond 2^53
      {0.5, 1e20, 0, kNaN},
  };
  for (const Case& c : cases) {
    const double lo = opm_interval_ipow_bound(c.b, c.n, -1);
    const double hi = opm_interval_ipow_bound(c.b, c.n, 1);
    const std::string what = show(c.b) + "^" + show(c.n);
    if (std::isnan(c.lo)) {
      EXPECT_LT(lo, 0.0) << what;
    } else {
      EXPECT_EQ(lo, c.lo) << what;
    }
    if (std::isnan(c.hi)) {
      EXPECT_GT(hi, 0.0) << what;
    } else {
      EXPECT_EQ(hi, c.hi) << what;
    }
  }
  const Interval r = power(1.5, 2, -4e9, -4e9);
  EXPECT_EQ(r.lower, 0);
  EXPECT_GT(r.upper, 0);
}

// ------------------------------------------------------ enclosure on a grid

// Sample points of a box: its ends, inner points, and every integer it holds
// (up to a few), since a negative base has real powers only at integers.
std::vector<double> samples(double l, double u) {
  std::vector<double> pts;
  for (double t : {0.0, 0.2, 0.5, 0.8}) pts.push_back(l + (u - l) * t);
  pts.push_back(u);
  const double first = std::ceil(l);
  for (int i = 0; i < 7 && first + i <= u; ++i) pts.push_back(first + i);
  if (l < 0 && u > 0) pts.push_back(0.0);
  return pts;
}

// The real power, or false where it has no value: a negative base needs an
// integer exponent; zero needs a positive one (or the exponent 0).
bool real_power(double x, double y, double* v) {
  if (y == 0) {
    *v = 1;
    return true;
  }
  if (x < 0 && y != std::trunc(y)) return false;
  if (x == 0 && y < 0) return false;
  *v = std::fmax(-kCap, std::fmin(kCap, std::pow(x, y)));
  return true;
}

TEST(IntervalPower, EnclosesTheRealPowerOnAGrid) {
  const Interval bases[] = {
      {-3, -2},  {-2, -1},   {-1, -0.5}, {-3, 1},    {-1, 2},     {-2, 0},      {0, 2},
      {0, 0.5},  {0.5, 3},   {2, 3},     {-5, 5},    {1e-17, 1},  {-1e-17, 1e-17},
      {2, 2},    {-2, -2},   {0, 0},     {0.5, 0.5}, {-0.5, -0.5}, {1, 1},      {-1, -1},
      {1e-17, 1e-17},       {-1e-17, -1e-17},       {1e-3, 1e-3},  {-3, -3},
  };
  const double third = 1.0 / 3.0;
  const Interval exponents[] = {
      {0, 0},       {1, 1},       {2, 2},       {3, 3},       {-1, -1},   {-2, -2},
      {-3, -3},     {7, 7},       {-4, -4},     {0.5, 0.5},   {-0.5, -0.5}, {third, third},
      {-third, -third},           {1.5, 1.5},   {-1.5, -1.5}, {0.25, 0.25}, {2.5, 2.5},
      {2, 2.5},     {3, 3.9},     {1, 3},       {0.5, 2},     {-1, 1},     {0.2, 0.7},
      {-0.4, 0.4},  {-0.5, 0.5},  {0, 2},       {0, 0.5},     {-2, -1},    {-2.5, -2},
      {1, 2},       {-3, 3},      {-1.5, -1},   {-2.5, -1.5}, {4, 4.5},    {-0.7, -0.2},
  };
  int failures = 0;
  for (const Interval& x : bases) {
    for (const Interval& y : exponents) {
      const Interval r = power(x.lower, x.upper, y.lower, y.upper);
      for (double px : samples(x.lower, x.upper)) {
        for (double py : samples(y.lower, y.upper)) {
          double v = 0;
          if (!real_power(px, py, &v)) continue;
          if ((v < r.lower || v > r.upper) && failures++ < 10) {
            ADD_FAILURE() << show_box(x.lower, x.upper) << "^" << show_box(y.lower, y.upper)
                          << " = " << show_box(r.lower, r.upper) << " misses " << show(px)
                          << "^" << show(py) << " = " << show(v);
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// The sign-preserving odd root of a base that reaches below zero.
TEST(IntervalPower, OddRootKeepsTheSign) {
  for (const Interval& x : {Interval{-8, 27}, Interval{-8, -1}, Interval{-1, 0}}) {
    for (double k : {3.0, 5.0}) {
      const Interval r = power(x.lower, x.upper, 1 / k, 1 / k);
      for (double px : samples(x.lower, x.upper)) {
        const double v = px < 0 ? -std::pow(-px, 1 / k) : std::pow(px, 1 / k);
        EXPECT_LE(r.lower, v) << show(px);
        EXPECT_GE(r.upper, v) << show(px);
      }
    }
  }
}

}  // namespace
