// Forward interval kernels of the elementary functions: powers and roots,
// exponential and logarithms, trigonometric and hyperbolic functions and
// their inverses, and the two-operand arc tangent.
#include <algorithm>
#include <cmath>

#include "instr_data.h"
#include "interval.h"
#include "opmath.h"
#include "clib/base/model_numbers.h"

namespace {

constexpr double kCap = INTERVAL_BOUND_CAP;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
// Two branch indices of the tangent that differ by this much differ.
constexpr double kBranchTol = 1e-6;
// Up to this magnitude (2^26) a multiple of pi near an operand bound is
// placed within 1e-8 of the true extremum, close enough that the outward
// rounding covers the function's value there; beyond it the periodic
// kernels answer their whole range.
constexpr double kPeriodicLimit = 67108864.0;
// exp(-1), where x ln x and x log10 x have their minimum, and the minima.
constexpr double kInvE = 0.36787944117144233;
// Minimum of the log-gamma function on the positive axis, and its value.
constexpr double kLgmMinArg = 1.4616321449653713;
constexpr double kLgmMinValue = -0.12148629054713904;
// Kind of a value-only call of a scalar kernel.
constexpr int32_t kValueKind = 1;

void write_rounded(double lo, double hi, double* outL, double* outU) {
  *outL = opm_round_down(lo);
  *outU = opm_round_up(hi);
}

void write_exact(double lo, double hi, double* outL, double* outU) {
  *outL = lo;
  *outU = hi;
}

double int_part(double v) {
  double ip = 0.0;
  std::modf(v, &ip);
  return ip;
}

// Branch index of the sine and cosine: the integer part of (t/2)/pi, kept
// in a double so that no bound overflows an integer type.
double period_index(double t) { return int_part((0.5 * t) / kPi); }

// (2k + c) pi, formed as ((k + c) + k) pi.
double multiple_of_pi(double k, double c) { return ((k + c) + k) * kPi; }

bool beyond_exact_periods(double a, double b) {
  return !(std::fabs(a) <= kPeriodicLimit && std::fabs(b) <= kPeriodicLimit);
}

// The rule shared by x ln x and x log10 x (g), minimum value gmin at 1/e.
void x_log_x(double a, double b, double (*g)(double), double gmin, double* outL,
             double* outU) {
  double lo;
  double hi;
  if (a >= kInvE) {
    lo = g(a);
    hi = g(b);
  } else if (b == 0.0) {
    lo = 0.0;
    hi = 0.0;
  } else if (b < 0.0) {
    lo = -kCap;
    hi = -kCap;
  } else if (b > kInvE) {
    lo = gmin;
    hi = std::max(g(b), a > 0.0 ? g(a) : 0.0);
  } else {
    lo = g(b);
    hi = a > 0.0 ? g(a) : 0.0;
  }
  write_rounded(lo, hi, outL, outU);
}

double xlnx(double v) { return v * std::log(v); }
double xlog10x(double v) { return v * std::log10(v); }

// One logarithm bound rule for ln and log10.
void log_rule(double a, double b, double (*f)(double), double* outL, double* outU) {
  double hi;
  if (b >= kCap)
    hi = kCap;
  else if (b > 0.0)
    hi = f(b);
  else if (b == 0.0)
    hi = -kCap;
  else
    hi = kCap;
  double lo;
  if (a >= kCap)
    lo = kCap;
  else if (a > 0.0)
    lo = f(a);
  else
    lo = -kCap;
  write_rounded(lo, hi, outL, outU);
}

double ln(double v) { return std::log(v); }
double lg(double v) { return std::log10(v); }

// A bound of a function defined on [-1, 1]: below the domain -1e300, above
// it 1e300.
double unit_domain(double v, double (*f)(double)) {
  if (v < -1.0) return -kCap;
  if (v > 1.0) return kCap;
  return f(v);
}

double asin_of(double v) { return std::asin(v); }
double atanh_of(double v) { return opm_atanh(v); }

// Tangent branch index of t: the k with t in [k pi - pi/2, k pi + pi/2).
double tan_branch(double t) {
  double k = int_part(t / kPi);
  if (t >= 0.0 && t >= k * kPi + kHalfPi) k += 1.0;
  if (t < 0.0 && t < k * kPi - kHalfPi) k -= 1.0;
  return k;
}

}  // namespace

void opm_interval_negate(double xl, double xu, double* outL, double* outU) {
  write_exact(-xu, -xl, outL, outU);
}

void opm_interval_sqr(double xl, double xu, double* outL, double* outU) {
  if (xl >= 0.0)
    write_rounded(xl * xl, xu * xu, outL, outU);
  else if (xu <= 0.0)
    write_rounded(xu * xu, xl * xl, outL, outU);
  else
    write_rounded(0.0, std::max(xl * xl, xu * xu), outL, outU);
}

int opm_interval_sqrt(double xl, double xu, double* outL, double* outU) {
  const double lo = xl > 0.0 ? std::sqrt(xl) : (xl == 0.0 ? 0.0 : -kCap);
  const double hi = xu > 0.0 ? std::sqrt(xu) : (xu == 0.0 ? 0.0 : kCap);
  write_rounded(lo, hi, outL, outU);
  return 0;
}

void opm_interval_exp(double xl, double xu, double* outL, double* outU) {
  write_rounded(std::exp(xl), std::exp(xu), outL, outU);
}

int opm_interval_ln(double xl, double xu, double* outL, double* outU) {
  log_rule(xl, xu, ln, outL, outU);
  return 0;
}

int opm_interval_log(double xl, double xu, double* outL, double* outU) {
  log_rule(xl, xu, lg, outL, outU);
  return 0;
}

void opm_interval_logb(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  double l1 = 0.0;
  double u1 = 0.0;
  double l2 = 0.0;
  double u2 = 0.0;
  opm_interval_ln(xl, xu, &l1, &u1);
  opm_interval_ln(yl, yu, &l2, &u2);
  double lo = 0.0;
  double hi = 0.0;
  opm_interval_divide(l1, u1, l2, u2, &lo, &hi);
  write_rounded(lo, hi, outL, outU);
}

int opm_interval_lnx(double xl, double xu, double* outL, double* outU) {
  x_log_x(xl, xu, xlnx, kInvE * std::log(kInvE), outL, outU);
  return 0;
}

int opm_interval_logx(double xl, double xu, double* outL, double* outU) {
  x_log_x(xl, xu, xlog10x, kInvE * std::log10(kInvE), outL, outU);
  return 0;
}

int opm_interval_lgm(double xl, double xu, double* outL, double* outU,
                     const LinearizationConstants* constants) {
  // A failed evaluation counts as the minimum for a lower bound and as
  // 1e300 for an upper bound.
  auto lgm = [constants](double v, bool upper) {
    double r = 0.0;
    if (opm_lgm(kValueKind, v, 0.0, &r, nullptr, constants) != 0) return upper ? kCap : kLgmMinValue;
    return r;
  };
  double lo;
  double hi;
  if (xl >= kLgmMinArg) {
    lo = lgm(xl, false);
    hi = lgm(xu, true);
  } else if (xu == 0.0) {
    lo = kLgmMinValue;
    hi = kCap;
  } else if (xu < 0.0) {
    lo = kCap;
    hi = kCap;
  } else if (xu > kLgmMinArg) {
    lo = kLgmMinValue;
    hi = std::max(lgm(xu, true), lgm(xl, true));
  } else {
    lo = lgm(xu, false);
    hi = lgm(xl, true);
  }
  write_rounded(lo, hi, outL, outU);
  return 0;
}

void opm_interval_sin(double xl, double xu, double* outL, double* outU) {
  if (xu - xl >= kTwoPi || beyond_exact_periods(xl, xu)) {
    write_exact(-1.0, 1.0, outL, outU);
    return;
  }
  const double sa = std::sin(xl);
  const double sb = std::sin(xu);
  double k = period_index(xl);
  double m = xl >= 0.0 ? multiple_of_pi(k, 1.5) : multiple_of_pi(k, -0.5);
  if (m < xl) m += kTwoPi;
  const double lo = (xl <= m && m <= xu) ? -1.0 : std::min(sa, sb);
  k = period_index(xu);
  double M = xu >= 0.0 ? multiple_of_pi(k, 0.5) : multiple_of_pi(k, -1.5);
  if (M > xu) M -= kTwoPi;
  const double hi = (xl <= M && M <= xu) ? 1.0 : std::max(sa, sb);
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_cos(double xl, double xu, double* outL, double* outU) {
  if (xu - xl >= kTwoPi || beyond_exact_periods(xl, xu)) {
    write_exact(-1.0, 1.0, outL, outU);
    return;
  }
  const double ca = std::cos(xl);
  const double cb = std::cos(xu);
  double k = period_index(xl);
  double m = xl >= 0.0 ? multiple_of_pi(k, 1.0) : multiple_of_pi(k, -1.0);
  if (m < xl) m += kTwoPi;
  const double lo = (xl <= m && m <= xu) ? -1.0 : std::min(ca, cb);
  k = period_index(xu);
  double M = multiple_of_pi(k, 0.0);
  if (M > xu) M -= kTwoPi;
  const double hi = (xl <= M && M <= xu) ? 1.0 : std::max(ca, cb);
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_tan(double xl, double xu, double* outL, double* outU) {
  if (xu - xl >= kPi || beyond_exact_periods(xl, xu)) {
    write_exact(-MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY, outL, outU);
    return;
  }
  const double ka = tan_branch(xl);
  const double kb = tan_branch(xu);
  const double ta = std::tan(xl);
  const double tb = std::tan(xu);
  // The tangent rises on every branch: falling values betray a pole that the
  // branch indices missed by a rounding.
  if (std::fabs(kb - ka) >= kBranchTol || ta > tb) {
    write_exact(-MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY, outL, outU);
    return;
  }
  write_rounded(ta, tb, outL, outU);
}

void opm_interval_asin(double xl, double xu, double* outL, double* outU) {
  write_rounded(unit_domain(xl, asin_of), unit_domain(xu, asin_of), outL, outU);
}

void opm_interval_acos(double xl, double xu, double* outL, double* outU) {
  // Decreasing: the upper operand bound gives the lower result bound.
  const double lo = xu < -1.0 ? kCap : (xu > 1.0 ? -kCap : std::acos(xu));
  const double hi = xl < -1.0 ? kCap : (xl > 1.0 ? -kCap : std::acos(xl));
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_atan(double xl, double xu, double* outL, double* outU) {
  write_rounded(std::atan(xl), std::atan(xu), outL, outU);
}

void opm_interval_atan2(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  double ql = 0.0;
  double qu = 0.0;
  opm_interval_divide(yl, yu, xl, xu, &ql, &qu);
  const double rl = std::atan(ql);
  const double ru = std::atan(qu);
  double sl = 0.0;
  double su = 0.0;
  opm_interval_sign(xl, xu, &sl, &su);
  double tl = 0.0;
  double tu = 0.0;
  opm_interval_minus(1.0, 1.0, sl, su, &tl, &tu);
  double ul = 0.0;
  double uu = 0.0;
  opm_interval_divide(tl, tu, 2.0, 2.0, &ul, &uu);
  double vl = 0.0;
  double vu = 0.0;
  opm_interval_sign(yl, yu, &vl, &vu);
  double wl = 0.0;
  double wu = 0.0;
  opm_interval_multiply(ul, uu, vl, vu, &wl, &wu);
  double zl = 0.0;
  double zu = 0.0;
  opm_interval_multiply(wl, wu, kPi, kPi, &zl, &zu);
  double lo = 0.0;
  double hi = 0.0;
  opm_interval_plus(rl, ru, zl, zu, &lo, &hi);
  // On the negative abscissa (y = 0, x < 0) the angle is pi, which the
  // quadrant correction above misses whenever y only touches 0.
  if (yl <= 0.0 && yu >= 0.0 && xl < 0.0) hi = std::max(hi, kPi);
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_sinh(double xl, double xu, double* outL, double* outU) {
  write_rounded(std::sinh(xl), std::sinh(xu), outL, outU);
}

void opm_interval_cosh(double xl, double xu, double* outL, double* outU) {
  const double ca = std::cosh(xl);
  const double cb = std::cosh(xu);
  if (xl < 0.0 && xu > 0.0)
    write_rounded(1.0, std::max(ca, cb), outL, outU);
  else if (xu <= 0.0)
    write_rounded(cb, ca, outL, outU);
  else
    write_rounded(ca, cb, outL, outU);
}

void opm_interval_tanh(double xl, double xu, double* outL, double* outU) {
  write_rounded(std::tanh(xl), std::tanh(xu), outL, outU);
}

void opm_interval_asinh(double xl, double xu, double* outL, double* outU) {
  write_rounded(opm_asinh(xl), opm_asinh(xu), outL, outU);
}

void opm_interval_acosh(double xl, double xu, double* outL, double* outU) {
  const double hi = xu > 1.0 ? opm_acosh(xu) : (xu == 1.0 ? 0.0 : kCap);
  const double lo = xl > 1.0 ? opm_acosh(xl) : (xl == 0.0 ? 0.0 : -kCap);
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_atanh(double xl, double xu, double* outL, double* outU) {
  write_rounded(unit_domain(xl, atanh_of), unit_domain(xu, atanh_of), outL, outU);
}
