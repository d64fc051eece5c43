// Interval kernels of the distribution and financial operators: the fixed
// results of their domain step, the documented edges, operands at exactly 0,
// and enclosure of the scalar function at sampled points of many boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "clib/nlp/interval.h"
#include "clib/nlp/opmath.h"
#include "clib/nlp/opmath_dist.h"

namespace {

// Checks the interval kernels against the scalar operators of the same library and against boxes
// with known results. A kernel takes the lower and upper bound of one or two operands and writes
// its result interval through two pointers. Exact expectations mostly pass through rounded_down
// and rounded_up, so the outward rounding is part of what is compared. The last test draws boxes
// from a repeatable Stream and requires the kernel's interval to hold the scalar value at points
// inside them.
constexpr double kCap = 1e300;
constexpr double kInf = 1e30;

// [a, b] bounds the first operand and [g, h] the second, in the argument order of Kernel2.
struct Box2 {
  double a, b, g, h;
};
using Kernel2 = void (*)(double, double, double, double, double*, double*);

double rounded_down(double v) { return opm_round_down(v); }
double rounded_up(double v) { return opm_round_up(v); }

double phi(double x) {
  double c = 0.0;
  opm_normal_cdf(x, &c, nullptr, nullptr);
  return c;
}
double dens(double x) {
  double d = 0.0;
  opm_normal_cdf(x, nullptr, &d, nullptr);
  return d;
}
// Mean 0 and deviation 1 reduce the general inverse normal to the standard one.
double quantile(double p) {
  const double m = 0.0, s = 1.0;
  double v = 0.0;
  opm_norminv(1, &p, &m, &s, nullptr, nullptr, nullptr, &v, nullptr);
  return v;
}

TEST(IntervalDistribution, NormalFamilyEdges) {
  double lo = 0, hi = 0;
  // The bounds must be exactly 0 and 1 here, with no rounding slack outside the range of a
  // probability.
  opm_interval_psn(-10, 10, &lo, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
  opm_interval_psn(0, 0, &lo, &hi);
  EXPECT_EQ(lo, rounded_down(phi(0)));
  EXPECT_EQ(hi, rounded_up(phi(0)));
  opm_interval_psn(9, 10, &lo, &hi);
  // The lower end 9 is judged at 8. If phi(8) already equals 1.0 as a double, it is expected
  // unrounded.
  EXPECT_EQ(lo, phi(8) < 1.0 ? rounded_down(phi(8)) : phi(8));
  EXPECT_EQ(hi, 1.0);

  opm_interval_normsinv(0.975, 0.975, &lo, &hi);
  const double q = quantile(0.975);
  EXPECT_NEAR(q, 1.96, 1e-3);
  // The bounds widen the scalar by a relative 2^-51 and an absolute 1e-5. At q near 1.96 the
  // absolute part dominates, giving about [1.95995, 1.95997].
  EXPECT_DOUBLE_EQ(lo, q * (1 - 0x1p-51) - 1e-5);
  EXPECT_DOUBLE_EQ(hi, q * (1 + 0x1p-51) + 1e-5);
  opm_interval_normsinv(0, 1, &lo, &hi);
  // The quantile is unbounded at 0 and 1, so both ends must pass 1e30 in size, not stop there.
  EXPECT_LT(lo, -kInf);
  EXPECT_GT(hi, kInf);
  opm_interval_normsinv(1, 2, &lo, &hi);
  EXPECT_LE(lo, kInf);
  EXPECT_GE(hi, kInf);
  // A slack of 1e15 is a relative 1e-15 at this size.
  EXPECT_NEAR(lo, kInf, 1e15);

  opm_interval_normdens(-1, 2, &lo, &hi);
  // The density peaks at 0, which lies inside the box, and is lowest at the end farther from 0,
  // here 2 and not -1.
  EXPECT_EQ(hi, rounded_up(dens(0)));
  EXPECT_EQ(lo, rounded_down(dens(2)));
}

struct FixedCase {
  const char* name;
  Kernel2 f;
  Box2 box;
  double lo, hi;  // before the final rounding
};

// The position of the operands alone settles these boxes. For example, pel with servers in [-2, 0]
// gives 1 whatever the load in [1, 2].
TEST(IntervalDistribution, FixedResultsOfTheDomainStep) {
  const FixedCase cases[] = {
      {"peb load [10, 20] above servers [1, 5]", opm_interval_peb, {10, 20, 1, 5}, 1, 1},
      {"pel load up to 0", opm_interval_pel, {-3, -1, 1, 2}, 0, 0},
      {"pel servers up to 0", opm_interval_pel, {1, 2, -2, 0}, 1, 1},
      {"pps mean below 0", opm_interval_pps, {-1, -0.5, 2, 3}, 0, 0},
      {"pps count below 0", opm_interval_pps, {1, 2, -2, -1}, 1, 1},
      {"fpl rate [-1, 0]", opm_interval_fpl, {-1, 0, 2, 5}, 1, 1},
      {"fpl periods below 0", opm_interval_fpl, {0.1, 0.2, -4, -1}, 1, 1},
      {"fpa rate below 0", opm_interval_fpa, {-0.2, -0.1, 2, 3}, kCap, kCap},
      {"fpa periods below 0", opm_interval_fpa, {0.1, 0.2, -3, -1}, -kCap, -kCap},
      {"fpl operand far beyond 1e30", opm_interval_fpl, {2e30, 3e30, 1, 2}, 0, 0},
      {"pel operand far beyond 1e30", opm_interval_pel, {1, 2, 2e30, 3e30}, 0, 1},
      {"fpa operand far beyond 1e30", opm_interval_fpa, {1, 2, 2e30, 3e30}, 0, kCap},
  };
  for (const FixedCase& c : cases) {
    double lo = 0, hi = 0;
    c.f(c.box.a, c.box.b, c.box.g, c.box.h, &lo, &hi);
    EXPECT_EQ(lo, rounded_down(c.lo)) << c.name;
    EXPECT_EQ(hi, rounded_up(c.hi)) << c.name;
  }
  // [1, 1] is widened, [0, 0] and the caps stay.
  EXPECT_EQ(rounded_down(1.0), 0.9999999999999996);
  // Both results differ from 1 by 2^-51, the relative step written out for the quantile bounds
  // above.
  EXPECT_EQ(rounded_up(1.0), 1.0000000000000004);
}

TEST(IntervalDistribution, OperandsAtExactlyZeroKeepTheValue) {
  double lo = 0, hi = 0;
  // FPA(0, n) = n: rate [0, 0] gives the periods.
  opm_interval_fpa(0, 0, 3, 7, &lo, &hi);
  EXPECT_LE(lo, 3.0);
  EXPECT_GE(hi, 7.0);
  // The two enclosure checks would also pass for a far too wide interval, so this one pins the
  // lower end.
  EXPECT_NEAR(lo, 3.0, 1e-12);
  // FPA(r, 0) = 0.
  opm_interval_fpa(0.1, 0.2, 0, 0, &lo, &hi);
  EXPECT_LE(lo, 0.0);
  EXPECT_GE(hi, 0.0);
  // A mean of 0 puts all mass at 0: the cdf is 1.
  opm_interval_pps(0, 0, 2, 3, &lo, &hi);
  EXPECT_LE(lo, 1.0);
  EXPECT_GE(hi, 1.0);
  EXPECT_GT(lo, 0.99);
  // A count of 0: P(X <= 0) over the means, from the scalar at both ends.
  opm_interval_pps(1, 2, 0, 0, &lo, &hi);
  double c1 = 0, c2 = 0;
  const double m1 = 1, m2 = 2, zero = 0;
  opm_pps_ppl(1, &m1, &zero, nullptr, nullptr, &c1, nullptr, nullptr, nullptr);
  opm_pps_ppl(1, &m2, &zero, nullptr, nullptr, &c2, nullptr, nullptr, nullptr);
  // P(X <= 0) is exp(-mean) and falls as the mean grows, so mean 2 (about 0.135) gives the lower
  // bound and mean 1 (about 0.368) the upper.
  EXPECT_EQ(lo, rounded_down(c2));
  EXPECT_EQ(hi, rounded_up(c1));
  EXPECT_NEAR(c1, std::exp(-1.0), 1e-5);
}

TEST(IntervalDistribution, DocumentedCorners) {
  double lo = 0, hi = 0;
  opm_interval_pel(10, 20, 1, 5, &lo, &hi);
  double v1 = 0, v2 = 0;
  // The loss rises with the load and falls with the servers. The minimum is therefore at load 10
  // with 5 servers, the maximum at load 20 with 1 server.
  const double a1 = 10, s1 = 5, a2 = 20, s2 = 1;
  opm_pel(1, &a1, &s1, nullptr, nullptr, &v1, nullptr);
  opm_pel(1, &a2, &s2, nullptr, nullptr, &v2, nullptr);
  EXPECT_EQ(lo, rounded_down(v1));
  EXPECT_EQ(hi, rounded_up(v2));
  opm_interval_fpa(0, 0.1, 1, 10, &lo, &hi);
  // The factor falls with the rate and rises with the periods: rate 0.1 over one period gives
  // about 0.909, rate 0 over ten periods gives 10.
  EXPECT_EQ(lo, rounded_down((1 - std::pow(1.1, -1.0)) / 0.1));
  EXPECT_EQ(hi, rounded_up(10.0));
  // An upper bound beyond 1e30 is clipped; one just above, within the
  // tolerance, becomes the point at its own lower bound.
  opm_interval_fpl(0.1, 0.2, 1, 5e30, &lo, &hi);
  EXPECT_EQ(lo, rounded_down(std::pow(1.2, -1e30)));
  const double justAbove = 1e30 * (1 + 1e-12);
  opm_interval_fpl(0.1, 0.2, justAbove, 2 * justAbove, &lo, &hi);
  EXPECT_EQ(hi, rounded_up(std::pow(1.1, -justAbove)));
}

// Deterministic points: the library's own generator, chained.
struct Stream {
  double s = 0.5;
  double next() {
    // The state is copied so that the call does not read and write s through two pointers.
    double seed = s;
    opm_rand(1, &seed, &s);
    return s;
  }
  double in(double lo, double hi) { return lo + (hi - lo) * next(); }
};

// The interval member is a std::function because one-operand kernels arrive wrapped in a lambda
// that ignores the second box.
struct Enclosed {
  const char* name;
  std::function<void(double, double, double, double, double*, double*)> interval;
  std::function<double(double, double)> scalar;
  double lo1, hi1, lo2, hi2;  // sampling ranges of the two operands
};

TEST(IntervalDistribution, EnclosesTheScalarAtSampledPoints) {
  auto pel = [](double a, double s) {
    double v = 0;
    opm_pel(1, &a, &s, nullptr, nullptr, &v, nullptr);
    return v;
  };
  auto peb = [](double a, double s) {
    double v = 0;
    opm_peb(1, &a, &s, nullptr, nullptr, &v, nullptr);
    return v;
  };
  auto pps = [](double a, double x) {
    double v = 0;
    opm_pps_ppl(1, &a, &x, nullptr, nullptr, &v, nullptr, nullptr, nullptr);
    return v;
  };
  // The branch avoids 0/0; as the rate goes to 0 the factor tends to n.
  auto fpa = [](double r, double n) { return r == 0 ? n : (1 - std::pow(1 + r, -n)) / r; };
  auto fpl = [](double r, double n) { return std::pow(1 + r, -n); };
  auto one = [](void (*f)(double, double, double*, double*)) {
    return [f](double a, double b, double, double, double* l, double* u) { f(a, b, l, u); };
  };
  auto loss = [](double x, double) {
    double l = 0;
    opm_normal_cdf(x, nullptr, nullptr, &l);
    return l;
  };
  const Enclosed cases[] = {
      {"psn", one(opm_interval_psn), [](double x, double) { return phi(x); }, -10, 10, 0, 0},
      // Beyond 6 the scalar loss (the polynomial's tail, floored at 2^-52)
      // is no longer monotone at the level of 1e-16.
      {"psl", one(opm_interval_psl), loss, -10, 6, 0, 0},
      {"normdens", one(opm_interval_normdens), [](double x, double) { return dens(x); }, -10, 10,
       0, 0},
      {"normsinv", one(opm_interval_normsinv), [](double p, double) { return quantile(p); }, 0, 1,
       0, 0},
      {"pel", opm_interval_pel, pel, 0, 40, 0, 40},
      {"peb", opm_interval_peb, peb, 0, 40, 0, 40},
      {"pps", opm_interval_pps, pps, 0, 40, 0, 40},
      {"fpa", opm_interval_fpa, fpa, 0, 0.3, 0, 30},
      {"fpl", opm_interval_fpl, fpl, 0, 0.3, 0, 30},
  };
  Stream r;
  for (const Enclosed& c : cases) {
    for (int box = 0; box < 300; ++box) {
      double a = r.in(c.lo1, c.hi1), b = r.in(c.lo1, c.hi1);
      double g = r.in(c.lo2, c.hi2), h = r.in(c.lo2, c.hi2);
      if (a > b) std::swap(a, b);
      if (g > h) std::swap(g, h);
      // Some boxes are points, some start exactly at 0.
      if (box % 7 == 0) b = a;
      // The order matters: box 77 is first made a point, then reopened as [c.lo1, b]. The range's
      // lower end is 0 for the two-operand kernels and normsinv, but -10 for the other three.
      if (box % 11 == 0) a = c.lo1;
      if (box % 13 == 0) g = c.lo2;
      double lo = 0, hi = 0;
      c.interval(a, b, g, h, &lo, &hi);
      for (int k = 0; k < 8; ++k) {
        // The first two points are the opposite corners (a, g) and (b, h); the other six are
        // random.
        const double x = k == 0 ? a : (k == 1 ? b : r.in(a, b));
        const double y = k == 0 ? g : (k == 1 ? h : r.in(g, h));
        const double v = c.scalar(x, y);
        EXPECT_LE(lo, v) << c.name << " box [" << a << ", " << b << "] x [" << g << ", " << h
                         << "] at (" << x << ", " << y << ")";
        EXPECT_GE(hi, v) << c.name << " box [" << a << ", " << b << "] x [" << g << ", " << h
                         << "] at (" << x << ", " << y << ")";
      }
    }
  }
}

}  // namespace
