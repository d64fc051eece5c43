// Scalar kernels of the inverse hyperbolic functions, the standard normal
// and log-gamma, the power's underflow, and the interval kernels of the
// elementary functions: exact bounds at the edges, infinite model bounds,
// and enclosure of the function at sampled points of many boxes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "clib/nlp/instr_data.h"
#include "clib/nlp/interval.h"
#include "clib/nlp/opmath.h"

namespace {

// The double nearest to pi, which lies slightly below the true value.
constexpr double kPi = 3.141592653589793;
// Kernel bounds stop at this magnitude instead of becoming infinite; the enclosure test clamps
// function values to it before comparing.
constexpr double kCap = 1e300;
// The model's infinity, equal to the LINCONST_INFINITY entry set below. It is far smaller than
// kCap, and the tangent kernel returns plus and minus this value, not kCap, for a box with a pole.
constexpr double kInf = 1e30;

// Value initialisation zeroes each entry that is not set here. The functions under test take the
// result by pointer, so callers keep it in a local variable.
LinearizationConstants constants() {
  LinearizationConstants k{};
  k.value[LINCONST_BIGM] = 1e5;
  k.value[LINCONST_DELTA] = 1e-6;
  k.value[LINCONST_INFINITY] = 1e30;
  k.value[LINCONST_SLOPE] = 1e15;
  k.value[LINCONST_ZERO_TOL] = 5e-15;
  return k;
}

// Prints 17 significant digits, enough to tell any two doubles apart, so a failure by one unit in
// the last place is visible.
std::string show(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// ---------------------------------------------------------------- scalars

TEST(OpmScalar, NormalDistributionAtItsEdges) {
  double c = 0.0;
  double d = 0.0;
  double l = 0.0;
  EXPECT_EQ(opm_normal_cdf(0.0, &c, &d, &l), 0);
  EXPECT_NEAR(c, 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(d, 0.3989422803);
  // At 0 the loss equals the density, hence the same expected number for both.
  EXPECT_NEAR(l, 0.3989422803, 1e-9);

  double d8 = 0.0;
  // The reference density comes from the function itself, so the checks for 9 and NaN can demand
  // exact equality. Null pointers mark the outputs not wanted.
  ASSERT_EQ(opm_normal_cdf(8.0, nullptr, &d8, nullptr), 0);
  EXPECT_EQ(opm_normal_cdf(9.0, &c, &d, &l), 0);
  EXPECT_NEAR(c, 1.0, 1e-15);
  EXPECT_EQ(d, d8);  // the density stays at its value for 8
  // The loss at 9 is pinned to 2^-52, not to the true value, which is far smaller.
  EXPECT_EQ(l, 2.220446049250313e-16);

  // Symmetry and a known value of the cdf; the loss decreases.
  double cp = 0.0;
  double cm = 0.0;
  opm_normal_cdf(1.0, &cp, nullptr, nullptr);
  opm_normal_cdf(-1.0, &cm, nullptr, nullptr);
  EXPECT_NEAR(cp, 0.8413447460685429, 1e-7);
  // Each cdf value is only held to 1e-7, but the sum is held to 1e-15: the approximation errors at
  // 1 and -1 must cancel.
  EXPECT_NEAR(cp + cm, 1.0, 1e-15);
  double l1 = 0.0;
  double l2 = 0.0;
  opm_normal_cdf(0.5, nullptr, nullptr, &l1);
  opm_normal_cdf(1.5, nullptr, nullptr, &l2);
  EXPECT_GT(l1, l2);
  // A NaN is capped like a large magnitude and writes only what is asked.
  EXPECT_EQ(opm_normal_cdf(NAN, nullptr, &d, nullptr), 0);
  EXPECT_EQ(d, d8);
}

TEST(OpmScalar, LogGammaValuesDerivativesAndDomain) {
  const LinearizationConstants k = constants();
  struct Case {
    double x;
    double value;
  };
  for (const Case c : {Case{1.0, 0.0}, Case{2.0, 0.0}, Case{0.5, std::lgamma(0.5)},
                       Case{3.7, std::lgamma(3.7)}, Case{25.0, std::lgamma(25.0)},
                       Case{1e6, std::lgamma(1e6)}}) {
    double v = -1.0;
    double g = -1.0;
    ASSERT_EQ(opm_lgm(2, c.x, 1.0, &v, &g, &k), 0) << c.x;
    // The tolerance is relative for values above 1 in magnitude and absolute below, because
    // log-gamma is zero at 1 and 2, where a relative one would allow no error.
    EXPECT_NEAR(v, c.value, 1e-10 * std::fmax(1.0, std::fabs(c.value))) << c.x;
    // The derivative is the digamma function: -gamma at 1 and 1 - gamma at
    // 2 (where the shift to 7 switches, so that a difference quotient
    // straddles two series), elsewhere against central differences.
    constexpr double kEulerGamma = 0.5772156649015329;
    if (c.x == 1.0 || c.x == 2.0) {
      // One formula serves both points: 1 - 1 - 0.5772 = -0.5772 and 2 - 1 - 0.5772 = 0.4228.
      EXPECT_NEAR(g, c.x - 1.0 - kEulerGamma, 1e-10);
      continue;
    }
    // The step grows with x so that the difference of two large values is not lost in rounding: it
    // is 1 at x = 1e6 and 1e-6 at x = 0.5.
    const double h = 1e-6 * std::fmax(1.0, c.x);
    double vp = 0.0;
    double vm = 0.0;
    opm_lgm(1, c.x + h, 0.0, &vp, nullptr, &k);
    opm_lgm(1, c.x - h, 0.0, &vm, nullptr, &k);
    EXPECT_NEAR(g, (vp - vm) / (2 * h), 1e-6 * std::fmax(1.0, std::fabs(g))) << c.x;
  }
  // Direction 2 doubles the derivative; kind 1 writes none.
  double g1 = 0.0;
  double g2 = 0.0;
  opm_lgm(2, 3.0, 1.0, nullptr, &g1, &k);
  opm_lgm(2, 3.0, 2.0, nullptr, &g2, &k);
  EXPECT_DOUBLE_EQ(g2, 2 * g1);
  double untouched = 7.0;
  opm_lgm(1, 3.0, 1.0, nullptr, &untouched, &k);
  EXPECT_EQ(untouched, 7.0);

  // The last argument is positive but still refused, so the domain starts above 8e-8. Refused
  // arguments share one fixed value and derivative; direction 5 would give -62500000 if it were
  // applied.
  for (double x : {0.0, -3.0, 8e-8}) {
    double v = 0.0;
    double g = 0.0;
    EXPECT_EQ(opm_lgm(2, x, 5.0, &v, &g, &k), 11) << x;
    EXPECT_EQ(v, 16.63555);
    EXPECT_EQ(g, -12500000.0);  // not scaled by the direction
  }
  double big = 0.0;
  // Arguments this large are capped before evaluation, so 1e40 and 1e31 must give exactly the same
  // value.
  EXPECT_EQ(opm_lgm(1, 1e40, 0.0, &big, nullptr, &k), 0);
  double capped = 0.0;
  opm_lgm(1, 1e31, 0.0, &capped, nullptr, &k);
  EXPECT_EQ(big, capped);
}

TEST(OpmScalar, InverseHyperbolicFunctions) {
  // The large magnitudes defeat the textbook log(x + sqrt(x * x + 1)): at 1e200 the square
  // overflows, and at -1e10 the sum cancels to zero.
  for (double x : {-1e200, -1e10, -3.0, -0.5, 0.0, 1e-8, 0.5, 3.0, 1e10, 1e200}) {
    EXPECT_NEAR(opm_asinh(x), std::asinh(x), 1e-14 * std::fmax(1.0, std::fabs(std::asinh(x))))
        << x;
  }
  for (double x : {1.0, 1.5, 10.0, 1e10, 1e200})
    EXPECT_NEAR(opm_acosh(x), std::acosh(x), 1e-14 * std::fmax(1.0, std::acosh(x))) << x;
  for (double x : {-0.9, -0.5, 0.0, 0.25, 0.99})
    EXPECT_NEAR(opm_atanh(x), std::atanh(x), 1e-14) << x;
  // The scalar function returns a true infinity at the edge of its domain; capping to 1e300 is
  // left to the interval kernel.
  EXPECT_EQ(opm_atanh(1.0), HUGE_VAL);
  EXPECT_TRUE(std::isnan(opm_acosh(0.5)));
}

TEST(OpmScalar, PowerOfALargeBaseToAVeryNegativeExponentUnderflows) {
  const LinearizationConstants k = constants();
  for (int kind : {0, 1, 2}) {
    // The outputs start at -1 so that a zero written by the call differs from an output left
    // alone.
    double z = -1.0;
    double dz = -1.0;
    double px = -1.0;
    double py = -1.0;
    // 10^-400 lies below the smallest positive double, about 4.9e-324, so the result is zero with
    // code 0, not an error.
    EXPECT_EQ(opm_power(kind, 10.0, -400.0, 1.0, 1.0, &k, &z, &dz, &px, &py), 0) << kind;
    EXPECT_EQ(z, 0.0);
    if (kind == 2) {
      EXPECT_EQ(dz, 0.0);
      EXPECT_EQ(px, 0.0);
      EXPECT_EQ(py, 0.0);
    }
  }
  // The overflows around it stay overflows.
  double z = 0.0;
  EXPECT_EQ(opm_power(0, 10.0, 400.0, 1.0, 0.0, &k, &z, nullptr, nullptr, nullptr), 11);
  // 0.5^-2000 is 2^2000, about 1e602 and beyond the largest double, so a negative exponent can
  // overflow too. The reciprocal case below it underflows to zero with code 0.
  EXPECT_EQ(opm_power(2, 0.5, -2000.0, 1.0, 0.0, &k, &z, nullptr, nullptr, nullptr), 11);
  EXPECT_EQ(opm_power(0, 0.5, 2000.0, 1.0, 0.0, &k, &z, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(z, 0.0);
}

// ---------------------------------------------------------------- intervals

using Unary = void (*)(double, double, double*, double*);

// This and the wrappers below give their kernels the plain Unary signature, so that a table of
// function pointers can hold them.
void ln_kernel(double a, double b, double* l, double* u) { opm_interval_ln(a, b, l, u); }
void log_kernel(double a, double b, double* l, double* u) { opm_interval_log(a, b, l, u); }
void sqrt_kernel(double a, double b, double* l, double* u) { opm_interval_sqrt(a, b, l, u); }
void lnx_kernel(double a, double b, double* l, double* u) { opm_interval_lnx(a, b, l, u); }
void logx_kernel(double a, double b, double* l, double* u) { opm_interval_logx(a, b, l, u); }
// The log-gamma kernel also needs the constants, and a plain function pointer cannot carry them,
// so they are built anew on each call.
void lgm_kernel(double a, double b, double* l, double* u) {
  const LinearizationConstants k = constants();
  opm_interval_lgm(a, b, l, u, &k);
}

// The bounds lo and hi are compared for exact equality, so they must include the kernel's outward
// rounding.
struct BoxCase {
  const char* what;
  Unary kernel;
  double a;
  double b;
  double lo;
  double hi;
};

// Expected bounds go through the library's own rounding helpers, to match the kernels to the last
// bit.
double down(double v) { return opm_round_down(v); }
double up(double v) { return opm_round_up(v); }

TEST(OpmInterval, EdgeBoundsOfTheElementaryKernels) {
  const LinearizationConstants k = constants();
  double lgm3 = 0.0;
  // The upper bound of the lgm [1, 3] case is taken from the scalar kernel, since a library value
  // could differ in the last bits.
  opm_lgm(1, 3.0, 0.0, &lgm3, nullptr, &k);
  // Interior extrema decide several bounds: [1, 2] holds pi / 2, so the sine's upper bound is 1
  // rounded outward, and lnx over [0, 1] has its minimum -1/e at 1/e. Over [0.5, 2] lnx only
  // rises, so the endpoints suffice. A sine box longer than a period, such as [0, 7], gets exactly
  // -1 and 1. A box wholly outside the domain gives the whole line for sqrt [-4, -1], but both
  // bounds at kCap for lgm [-2, -1].
  const BoxCase cases[] = {
      {"sin [0, 7]", opm_interval_sin, 0, 7, -1, 1},
      {"sin [1, 2]", opm_interval_sin, 1, 2, 0.8414709848078962, 1.0000000000000004},
      {"cos [-0.5, 0.5]", opm_interval_cos, -0.5, 0.5, 0.8775825618903723, 1.0000000000000004},
      {"tan [1, 2]", opm_interval_tan, 1, 2, -kInf, kInf},
      {"tan [-1, 1]", opm_interval_tan, -1, 1, down(std::tan(-1.0)), up(std::tan(1.0))},
      {"tan [0, 4]", opm_interval_tan, 0, 4, -kInf, kInf},
      {"sqrt [-4, 9]", sqrt_kernel, -4, 9, -kCap, 3.0000000000000013},
      {"sqrt [0, 0]", sqrt_kernel, 0, 0, 0, 0},
      {"sqrt [-4, -1]", sqrt_kernel, -4, -1, -kCap, kCap},
      {"ln [0, 1]", ln_kernel, 0, 1, -kCap, 0},
      {"ln [-2, -1]", ln_kernel, -2, -1, -kCap, kCap},
      {"ln [-1, 0]", ln_kernel, -1, 0, -kCap, -kCap},
      {"lnx [0, 1]", lnx_kernel, 0, 1, -0.3678794411714425, 0},
      {"lnx [0.5, 2]", lnx_kernel, 0.5, 2, down(0.5 * std::log(0.5)), up(2 * std::log(2.0))},
      {"lgm [1, 3]", lgm_kernel, 1, 3, down(-0.12148629054713904), up(lgm3)},
      {"lgm [-2, -1]", lgm_kernel, -2, -1, kCap, kCap},
      {"acosh [0, 2]", opm_interval_acosh, 0, 2, 0, up(opm_acosh(2.0))},
      {"acosh [0.5, 2]", opm_interval_acosh, 0.5, 2, -kCap, up(opm_acosh(2.0))},
      {"asin [-2, 0.5]", opm_interval_asin, -2, 0.5, -kCap, up(std::asin(0.5))},
      {"negate [1, 2]", opm_interval_negate, 1, 2, -2, -1},
      {"sqr [-3, 2]", opm_interval_sqr, -3, 2, 0, 9.000000000000004},
      {"exp over the model's infinity", opm_interval_exp, -kInf, kInf, 0, kCap},
      {"sin over the model's infinity", opm_interval_sin, -kInf, kInf, -1, 1},
      {"cos over the model's infinity", opm_interval_cos, -kInf, kInf, -1, 1},
      {"tan over the model's infinity", opm_interval_tan, -kInf, kInf, -kInf, kInf},
      {"atan over the model's infinity", opm_interval_atan, -kInf, kInf, -1.5707963267948972,
       1.5707963267948972},
      {"ln over the model's infinity", ln_kernel, -kInf, kInf, -kCap, 69.0775527898214},
      // (1e30 squared in doubles is one unit above the double 1e60.)
      {"sqr over the model's infinity", opm_interval_sqr, -kInf, kInf, 0, up(kInf * kInf)},
      {"cosh over the model's infinity", opm_interval_cosh, -kInf, kInf, down(1.0), kCap},
      {"atanh [-1, 1] caps its infinities", opm_interval_atanh, -1, 1, -kCap, kCap},
      // Beyond exact multiples of pi the periodic kernels give their range.
      {"sin of a huge point", opm_interval_sin, 1e20, 1e20, -1, 1},
      {"cos of a huge point", opm_interval_cos, -3e17, -3e17, -1, 1},
      {"tan of a huge point", opm_interval_tan, 5e16, 5e16, -kInf, kInf},
  };
  for (const BoxCase& c : cases) {
    double lo = 0.0;
    double hi = 0.0;
    c.kernel(c.a, c.b, &lo, &hi);
    EXPECT_EQ(lo, c.lo) << c.what << ": " << show(lo);
    EXPECT_EQ(hi, c.hi) << c.what << ": " << show(hi);
  }
}

TEST(OpmInterval, ArcTangentOfAPointEnclosesItsAngle) {
  struct Case {
    double xl, xu, yl, yu;
  };
  // Points and boxes in every quadrant and on every axis; in particular
  // the negative abscissa, whose angle pi the quadrant correction misses.
  const Case cases[] = {{1, 1, 1, 1},     {-1, -1, 0, 0},   {-1, -1, -2, 0}, {-3, -1, 0, 2},
                        {-1, 2, 0, 0},    {-2, -1, -1, 1},  {-2, 3, -1, 0},  {0.5, 2, -1, 1},
                        {-4, -2, 1, 3},   {-4, -2, -3, -1}, {2, 4, -3, -1},  {-1, 1, 1, 2},
                        {-1e30, 1e30, -1e30, 1e30}};
  for (const Case& c : cases) {
    double lo = 0.0;
    double hi = 0.0;
    opm_interval_atan2(c.xl, c.xu, c.yl, c.yu, &lo, &hi);
    for (double s : {0.0, 0.3, 0.5, 1.0}) {
      for (double t : {0.0, 0.5, 0.7, 1.0}) {
        const double x = c.xl + s * (c.xu - c.xl);
        const double y = c.yl + t * (c.yu - c.yl);
        // The angle is undefined at the origin, which the centre of the last box hits.
        if (x == 0.0 && y == 0.0) continue;
        // Adding 0.0 turns a negative zero into a positive one; otherwise a point on the negative
        // abscissa would yield -pi instead of pi.
        const double v = std::atan2(y + 0.0, x);
        EXPECT_LE(lo, v) << "x [" << c.xl << ", " << c.xu << "] y [" << c.yl << ", " << c.yu
                         << "] at (" << x << ", " << y << ")";
        EXPECT_GE(hi, v) << "x [" << c.xl << ", " << c.xu << "] y [" << c.yl << ", " << c.yu
                         << "] at (" << x << ", " << y << ")";
      }
    }
  }
  double lo = 0.0;
  double hi = 0.0;
  opm_interval_atan2(1, 1, 1, 1, &lo, &hi);
  EXPECT_LT(lo, kPi / 4);
  EXPECT_GT(hi, kPi / 4);
  // The bounds must lie strictly on either side of the angle, yet a point may widen by no more
  // than a few rounding steps.
  EXPECT_LT(hi - lo, 1e-14);
}

// Enclosure: every kernel holds the function's value at points sampled in
// many boxes (inside the function's domain).
struct Enclosed {
  const char* what;
  // A std::function rather than a Unary pointer, matching f below, which must also hold a lambda
  // with a capture.
  std::function<void(double, double, double*, double*)> kernel;
  std::function<double(double)> f;
  // The limits apply to sampled points, not to boxes: a box may reach outside the domain, and its
  // points inside are still checked.
  double domainLow;
  double domainHigh;
};

TEST(OpmInterval, KernelsEncloseTheFunctionOverBoxes) {
  const LinearizationConstants k = constants();
  // The reference is the scalar kernel, not std::lgamma, so the interval must enclose the value
  // this library computes.
  auto lgm = [&k](double x) {
    double v = 0.0;
    opm_lgm(1, x, 0.0, &v, nullptr, &k);
    return v;
  };
  const std::vector<Enclosed> kernels = {
      {"sqr", opm_interval_sqr, [](double x) { return x * x; }, -1e300, 1e300},
      {"sqrt", sqrt_kernel, [](double x) { return std::sqrt(x); }, 0, 1e300},
      {"exp", opm_interval_exp, [](double x) { return std::exp(x); }, -1e300, 1e300},
      {"ln", ln_kernel, [](double x) { return std::log(x); }, 1e-300, 1e300},
      {"log", log_kernel, [](double x) { return std::log10(x); }, 1e-300, 1e300},
      {"lnx", lnx_kernel, [](double x) { return x * std::log(x); }, 1e-300, 1e300},
      {"logx", logx_kernel, [](double x) { return x * std::log10(x); }, 1e-300, 1e300},
      {"lgm", lgm_kernel, lgm, 1e-7, 1e300},
      {"sin", opm_interval_sin, [](double x) { return std::sin(x); }, -1e300, 1e300},
      {"cos", opm_interval_cos, [](double x) { return std::cos(x); }, -1e300, 1e300},
      {"tan", opm_interval_tan, [](double x) { return std::tan(x); }, -1e300, 1e300},
      {"asin", opm_interval_asin, [](double x) { return std::asin(x); }, -1, 1},
      {"acos", opm_interval_acos, [](double x) { return std::acos(x); }, -1, 1},
      {"atan", opm_interval_atan, [](double x) { return std::atan(x); }, -1e300, 1e300},
      {"sinh", opm_interval_sinh, [](double x) { return std::sinh(x); }, -1e300, 1e300},
      {"cosh", opm_interval_cosh, [](double x) { return std::cosh(x); }, -1e300, 1e300},
      {"tanh", opm_interval_tanh, [](double x) { return std::tanh(x); }, -1e300, 1e300},
      {"asinh", opm_interval_asinh, [](double x) { return std::asinh(x); }, -1e300, 1e300},
      {"acosh", opm_interval_acosh, [](double x) { return std::acosh(x); }, 1, 1e300},
      {"atanh", opm_interval_atanh, [](double x) { return std::atanh(x); }, -1, 1},
  };
  // The ends sit at or near critical places: 0.37 near the minimum of x ln x, 1.4616 near that of
  // log-gamma, pi / 2 and pi for the periodic functions, and 700 just below where exp overflows.
  // Pairs with a == b are kept, so point boxes are tested too.
  const double ends[] = {-1e30, -1e6, -20, -7.5, -kPi, -2, -1, -0.99, -0.3, 0,
                         0.2,   0.37, 0.5, 1,    1.2,  1.4616, 1.5707963267948966, 2,
                         3,     kPi,  4.7, 10,   700,  1e6, 6.7e7, 1e30};
  for (const Enclosed& e : kernels) {
    for (double a : ends) {
      for (double b : ends) {
        if (a > b) continue;
        double lo = 0.0;
        double hi = 0.0;
        e.kernel(a, b, &lo, &hi);
        for (int s = 0; s <= 16; ++s) {
          // Rounding in a + (b - a) * 1 can land outside the box, where the kernel promises
          // nothing, so the point is clamped to [a, b].
          const double x = std::fmin(b, std::fmax(a, a + (b - a) * (s / 16.0)));
          if (x < e.domainLow || x > e.domainHigh) continue;
          const double v = e.f(x);
          if (std::isnan(v)) continue;
          // An overflow such as exp(1e6), or atanh at 1, is infinite while the kernel's bound
          // stops at 1e300; without the clamp a correct enclosure would fail.
          const double capped = std::fmax(-kCap, std::fmin(kCap, v));
          EXPECT_LE(lo, capped) << e.what << " [" << show(a) << ", " << show(b) << "] at "
                                << show(x);
          EXPECT_GE(hi, capped) << e.what << " [" << show(a) << ", " << show(b) << "] at "
                                << show(x);
        }
      }
    }
  }
}

// The multiplier m starts odd and steps by an odd number, so it alternates in parity: odd
// multiples are extrema of the sine and poles of the tangent, even ones are extrema of the cosine.
TEST(OpmInterval, PeriodicKernelsNearExtremaAndPoles) {
  // Narrow boxes around many multiples of pi / 2 (extrema of sine and
  // cosine, poles of the tangent), on both sides of zero and far out.
  for (double m = -200001.0; m <= 200001.0; m += 1237.0) {
    // The offset moves the critical point off the centre: near zero, an offset of 1e-9 leaves it
    // outside a box of half-width 1e-12 but inside one of 1e-7.
    for (double off : {-1e-9, 0.0, 1e-9}) {
      const double c = m * (kPi / 2) + off;
      // Far out, doubles near 3e5 are about 6e-11 apart, so a half-width of 1e-12 rounds away and
      // the box becomes a single point.
      for (double w : {1e-12, 1e-7, 0.01}) {
        const double a = c - w;
        const double b = c + w;
        double lo = 0.0;
        double hi = 0.0;
        for (int s = 0; s <= 4; ++s) {
          const double x = a + (b - a) * (s / 4.0);
          opm_interval_sin(a, b, &lo, &hi);
          EXPECT_LE(lo, std::sin(x)) << show(a) << " " << show(b);
          EXPECT_GE(hi, std::sin(x)) << show(a) << " " << show(b);
          opm_interval_cos(a, b, &lo, &hi);
          EXPECT_LE(lo, std::cos(x)) << show(a) << " " << show(b);
          EXPECT_GE(hi, std::cos(x)) << show(a) << " " << show(b);
          // Across a pole the tangent jumps between large values of opposite sign, so its values
          // at a and b do not bound it there.
          opm_interval_tan(a, b, &lo, &hi);
          EXPECT_LE(lo, std::tan(x)) << show(a) << " " << show(b);
          EXPECT_GE(hi, std::tan(x)) << show(a) << " " << show(b);
        }
      }
    }
  }
}

TEST(OpmInterval, LogarithmToABase) {
  double lo = 0.0;
  double hi = 0.0;
  // The argument's box comes first, then the base's. The quotient of two rounded logarithms need
  // not be exactly 3, hence an enclosure test with a limit on the width.
  opm_interval_logb(8, 8, 2, 2, &lo, &hi);
  EXPECT_LE(lo, 3.0);
  EXPECT_GE(hi, 3.0);
  EXPECT_LT(hi - lo, 1e-13);
  opm_interval_logb(4, 8, 2, 4, &lo, &hi);
  EXPECT_LE(lo, 1.0);   // log_4 4
  EXPECT_GE(hi, 3.0);   // log_2 8
  // A base interval holding 1 gives the whole line.
  opm_interval_logb(4, 8, 0.5, 2, &lo, &hi);
  // The logarithm of the base passes through zero at 1, so the quotient grows without limit in
  // both directions: bases just below 1 give large negative values, those just above 1 large
  // positive ones.
  EXPECT_EQ(lo, -kCap);
  EXPECT_EQ(hi, kCap);
}

}  // namespace
