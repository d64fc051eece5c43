// Forward interval kernels of the distribution and financial operators: the
// standard normal cdf, loss, density and inverse, the Erlang probabilities,
// the Poisson cdf and the two present-value factors. Each takes its bounds
// from the scalar kernel at the ends or corners of the box, by the direction
// in which the function grows in each operand.
#include <cmath>
#include <cstdio>

#include "interval.h"
#include "opmath.h"
#include "opmath_dist.h"
#include "clib/base/model_numbers.h"

namespace {

constexpr int32_t kValueKind = 1;
constexpr double kNormalCap = 8.0;
// Absolute widening of the normal quantile's bounds.
constexpr double kQuantileMargin = 1e-5;
constexpr double kShrink = 1.0 - 0x1p-51;
constexpr double kGrow = 1.0 + 0x1p-51;

void write_rounded(double lo, double hi, double* outL, double* outU) {
  *outL = opm_round_down(lo);
  *outU = opm_round_up(hi);
}

double cdf_at(double x) {
  double c = 0.0;
  opm_normal_cdf(x, &c, nullptr, nullptr);
  return c;
}

double quantile_at(double p) {
  const double m = 0.0;
  const double sd = 1.0;
  double v = 0.0;
  opm_norminv(kValueKind, &p, &m, &sd, nullptr, nullptr, nullptr, &v, nullptr);
  return v;
}

// The outcome of the domain step of the two-operand kernels.
enum class Domain { kFirstNonPositive, kSecondNonPositive, kEmpty, kClipped };

// Moves a bound range that holds 0 onto 0, takes the early results, then
// clips both operands to [0, 1e30]. `strict` takes the early results only
// for a strictly negative upper bound (the kernel is defined at 0 itself).
Domain domain_step(double* a, double* b, double* g, double* h, bool strict) {
  if (*a <= 0.0 && 0.0 <= *b) *a = 0.0;
  if (*g <= 0.0 && 0.0 <= *h) *g = 0.0;
  if (strict ? *b < 0.0 : *b <= 0.0) return Domain::kFirstNonPositive;
  if (strict ? *h < 0.0 : *h <= 0.0) return Domain::kSecondNonPositive;
  if (opm_interval_intersect(*a, *b, 0.0, MODEL_NUMBER_INFINITY, a, b) != 0 ||
      opm_interval_intersect(*g, *h, 0.0, MODEL_NUMBER_INFINITY, g, h) != 0)
    return Domain::kEmpty;
  return Domain::kClipped;
}

void debug_inverted(const char* name, double a, double b, double g, double h, double lo,
                    double hi) {
  if (lo > hi)
    std::printf("%s: x1lb=%20.18f x1ub=%20.18f x2lb=%20.18f x2ub=%20.18f dlb=%20.18f dub=%20.18f\n",
                name, a, b, g, h, lo, hi);
}

using ErlangKernel = int (*)(int32_t, const double*, const double*, const double*,
                             const double*, double*, double*);

// Erlang probability over the box: growing with the load, falling with the
// servers.
void erlang_interval(ErlangKernel f, bool delay, double a, double b, double g, double h,
                     double* outL, double* outU) {
  double lo = 0.0;
  double hi = 1.0;
  const Domain dm = domain_step(&a, &b, &g, &h, false);
  if (dm == Domain::kFirstNonPositive) {
    hi = 0.0;
  } else if (dm == Domain::kSecondNonPositive) {
    // No servers lose or delay every customer, but no load is never lost.
    lo = a > 0.0 ? 1.0 : 0.0;
  } else if (delay && a > h) {
    lo = 1.0;
  } else if (dm == Domain::kClipped) {
    double v = 0.0;
    if (f(kValueKind, &a, &h, nullptr, nullptr, &v, nullptr) == 0) lo = v;
    if (f(kValueKind, &b, &g, nullptr, nullptr, &v, nullptr) == 0) hi = v;
  }
  write_rounded(lo, hi, outL, outU);
}

}  // namespace

double opm_round_down_by(double x, double term) {
  if (x <= -INTERVAL_BOUND_CAP) return -INTERVAL_BOUND_CAP;
  if (x >= INTERVAL_BOUND_CAP) return INTERVAL_BOUND_CAP;
  if (x > 0.0) {
    const double t = x * kShrink - term;
    return t > 0.0 ? t : 0.0;
  }
  if (x < 0.0) return x * kGrow - term;
  return 0.0;
}

double opm_round_up_by(double x, double term) {
  if (x <= -INTERVAL_BOUND_CAP) return -INTERVAL_BOUND_CAP;
  if (x >= INTERVAL_BOUND_CAP) return INTERVAL_BOUND_CAP;
  if (x > 0.0) return x * kGrow + term;
  if (x < 0.0) {
    const double t = x * kShrink + term;
    return t < 0.0 ? t : 0.0;
  }
  return 0.0;
}

void opm_interval_psn(double a, double b, double* outL, double* outU) {
  double lo = a < -kNormalCap ? 0.0 : (a > kNormalCap ? cdf_at(kNormalCap) : cdf_at(a));
  double hi = b > kNormalCap ? 1.0 : (b < -kNormalCap ? cdf_at(-kNormalCap) : cdf_at(b));
  // 0 and 1 are the cdf's own limits: they stay exact.
  if (lo > 0.0 && lo < 1.0) lo = opm_round_down(lo);
  if (hi > 0.0 && hi < 1.0) hi = opm_round_up(hi);
  *outL = lo;
  *outU = hi;
}

void opm_interval_psl(double a, double b, double* outL, double* outU) {
  double la = 0.0;
  double lb = 0.0;
  opm_normal_cdf(a, nullptr, nullptr, &la);
  opm_normal_cdf(b, nullptr, nullptr, &lb);
  write_rounded(std::fmin(la, lb), std::fmax(la, lb), outL, outU);
}

void opm_interval_normdens(double a, double b, double* outL, double* outU) {
  auto dens = [](double x) {
    double d = 0.0;
    opm_normal_cdf(x, nullptr, &d, nullptr);
    return d;
  };
  double lo = 0.0;
  double hi = 1.0;
  if (a > 0.0) {
    lo = dens(b);
    hi = dens(a);
  } else if (b < 0.0) {
    lo = dens(a);
    hi = dens(b);
  } else {
    hi = dens(0.0);
    lo = std::fmin(dens(a), dens(b));
    if (lo < 0.0) lo = 0.0;
  }
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_normsinv(double a, double b, double* outL, double* outU) {
  double lo = -MODEL_NUMBER_INFINITY;
  double hi = MODEL_NUMBER_INFINITY;
  if (a >= 1.0) {
    lo = MODEL_NUMBER_INFINITY;
  } else if (b <= 0.0) {
    hi = -MODEL_NUMBER_INFINITY;
  } else {
    if (a > 0.0) lo = quantile_at(a);
    if (b < 1.0) hi = quantile_at(b);
  }
  *outL = opm_round_down_by(lo, kQuantileMargin);
  *outU = opm_round_up_by(hi, kQuantileMargin);
}

void opm_interval_pel(double a, double b, double g, double h, double* outL, double* outU) {
  erlang_interval(opm_pel, false, a, b, g, h, outL, outU);
}

void opm_interval_peb(double a, double b, double g, double h, double* outL, double* outU) {
  erlang_interval(opm_peb, true, a, b, g, h, outL, outU);
}

void opm_interval_pps(double a, double b, double g, double h, double* outL, double* outU) {
  double lo = 0.0;
  double hi = 1.0;
  const Domain dm = domain_step(&a, &b, &g, &h, true);
  if (dm == Domain::kFirstNonPositive) {
    hi = 0.0;
  } else if (dm == Domain::kSecondNonPositive) {
    lo = 1.0;
  } else if (dm == Domain::kClipped) {
    double c = 0.0;
    if (opm_pps_ppl(kValueKind, &b, &g, nullptr, nullptr, &c, nullptr, nullptr, nullptr) == 0)
      lo = c;
    if (opm_pps_ppl(kValueKind, &a, &h, nullptr, nullptr, &c, nullptr, nullptr, nullptr) == 0)
      hi = c;
    debug_inverted("Pps", a, b, g, h, lo, hi);
  }
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_fpa(double a, double b, double g, double h, double* outL, double* outU) {
  double lo = 0.0;
  double hi = INTERVAL_BOUND_CAP;
  const Domain dm = domain_step(&a, &b, &g, &h, true);
  if (dm == Domain::kFirstNonPositive) {
    lo = INTERVAL_BOUND_CAP;
  } else if (dm == Domain::kSecondNonPositive) {
    lo = -INTERVAL_BOUND_CAP;
    hi = -INTERVAL_BOUND_CAP;
  } else if (dm == Domain::kClipped) {
    // The annuity factor falls with the rate and grows with the periods; at
    // rate 0 it is the number of periods.
    lo = b == 0.0 ? g : (1.0 - std::pow(b + 1.0, -g)) / b;
    hi = a == 0.0 ? h : (1.0 - std::pow(a + 1.0, -h)) / a;
    debug_inverted("Fpa", a, b, g, h, lo, hi);
  }
  write_rounded(lo, hi, outL, outU);
}

void opm_interval_fpl(double a, double b, double g, double h, double* outL, double* outU) {
  double lo = 1.0;
  double hi = 1.0;
  const Domain dm = domain_step(&a, &b, &g, &h, false);
  if (dm == Domain::kEmpty) {
    lo = 0.0;
    hi = 0.0;
  } else if (dm == Domain::kClipped) {
    lo = (b == 0.0 || h == 0.0) ? 1.0 : std::pow(b + 1.0, -h);
    hi = (a == 0.0 || g == 0.0) ? 1.0 : std::pow(a + 1.0, -g);
    debug_inverted("Fpl", a, b, g, h, lo, hi);
  }
  write_rounded(lo, hi, outL, outU);
}
