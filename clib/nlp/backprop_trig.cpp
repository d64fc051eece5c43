// Backward steps of the trigonometric and hyperbolic functions and their
// inverses, and of the normal, queueing and present-value functions.
#include <algorithm>
#include <cmath>

#include "backprop.h"
#include "backprop_util.h"
#include "interval.h"
#include "opmath.h"
#include "opmath_dist.h"
#include "clib/base/model_numbers.h"

using backprop::Iv;
using backprop::narrow;
using backprop::narrow_allowing_infinity;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
constexpr double kSixPi = 18.84955592153876;
// Beyond this magnitude an angle's place within its period is lost.
constexpr double kExactPeriods = 1e15;
// How far outside x a preimage angle may lie and still be placed.
constexpr double kPlaceTol = 1e-10;
// Margin of the normal quantile's bounds.
constexpr double kQuantileMargin = 1e-5;
// First step of a probability bound moved outward (the cdf polynomial and
// the quantile's rational function differ by about 1e-7).
constexpr double kProbabilityStep = 1e-10;
// The scalar normal takes its density at |x| capped to this.
constexpr double kNormalCap = 8.0;
constexpr double kDensityPeak = 0.3989422803;

double int_part(double v) {
  double whole = 0.0;
  std::modf(v, &whole);
  return whole;
}

bool is_unit(double v) { return v == -1.0 || v == 1.0; }

// One preimage angle: its value and whether it was placed into x.
struct Angle {
  double v;
  bool placed;
};

// The preimage angles of a sine or cosine interval z placed into x (stages
// shared by both steps). Leaves the groups A (smaller p) and B and the count
// of placed angles; returns false when the step changes nothing.
struct Placement {
  Angle pA, qA, pB, qB;
  double vA, vB;
  int count;
};

Placement place(double zl, double zu, double xl, double xu, bool sine) {
  const double k = int_part(xl * 0.5 / kPi) - (xl < 0.0 ? 1.0 : 0.0);
  const double base = kTwoPi * k - kTwoPi;
  auto pair = [&](double v, Angle* p, Angle* q) {
    if (sine) {
      const double s = std::asin(v);
      p->v = s >= 0.0 ? s : -kPi - s;
      q->v = s >= 0.0 ? kPi - s : s;
    } else {
      p->v = std::acos(v);
      q->v = -p->v;
    }
  };
  auto put = [&](Angle* a) {
    a->placed = false;
    for (double shift : {0.0, kTwoPi, kFourPi, kSixPi}) {
      const double t = base + a->v + shift;
      if (t >= xl - kPlaceTol && t <= xu + kPlaceTol) {
        a->v = t;
        a->placed = true;
        return;
      }
    }
  };
  Angle pa{}, qa{}, pb{}, qb{};
  pair(zl, &pa, &qa);
  pair(zu, &pb, &qb);
  for (Angle* a : {&pa, &qa, &pb, &qb}) put(a);
  int c = pa.placed + qa.placed + pb.placed + qb.placed;
  if (c == 2 && ((pa.placed && qa.placed) || (pb.placed && qb.placed))) c = 0;
  auto fill = [](Angle* p, Angle* q) {
    if (!p->placed) p->v = q->v;
    if (!q->placed) q->v = p->v;
  };
  fill(&pa, &qa);
  fill(&pb, &qb);
  if (pa.v <= pb.v) return Placement{pa, qa, pb, qb, zl, zu, c};
  return Placement{pb, qb, pa, qa, zu, zl, c};
}

// The hull of the points of x whose sine (cosine) lies in z: x's own end
// when its value lies in z, else the first (last) angle inside x where the
// function takes a bound of z. False when no point of x reaches z.
bool preimage_hull(Iv z, double xl, double xu, bool sine, Iv* hull) {
  // Where the multiples of 2 pi are no longer exact, every point may hold.
  if (std::fmax(std::fabs(xl), std::fabs(xu)) > kExactPeriods) {
    *hull = Iv{xl, xu};
    return true;
  }
  auto f = [sine](double t) { return sine ? std::sin(t) : std::cos(t); };
  auto holds = [&](double t) {
    return opm_interval_intersect(z.l, z.u, f(t), f(t), nullptr, nullptr) == 0;
  };
  double lo = holds(xl) ? xl : INTERVAL_BOUND_CAP;
  double hi = holds(xu) ? xu : -INTERVAL_BOUND_CAP;
  for (double v : {z.l, z.u}) {
    const double s = sine ? std::asin(v) : std::acos(v);
    for (double base : {s, sine ? kPi - s : -s}) {
      const double k0 = std::floor((xl - base) / kTwoPi) - 1.0;
      for (double k = k0; base + k * kTwoPi <= xu + kTwoPi; k += 1.0) {
        const double t = base + k * kTwoPi;
        // The angle is computed to a few units of rounding.
        const double slack = 1e-12 * std::max(1.0, std::fabs(t));
        if (t < xl - slack || t > xu + slack) continue;
        lo = std::min(lo, std::max(xl, t));
        hi = std::max(hi, std::min(xu, t));
      }
    }
  }
  if (lo > hi) return false;
  *hull = Iv{lo, hi};
  return true;
}

// Narrows x to the placement's interval, widened to hold every point of x
// whose value lies in z: the placement rules alone may cut off a part of the
// preimage (a z around 0 over a box that holds both a rising and a falling
// stretch).
int narrow_periodic(Iv z, double* xl, double* xu, Iv placed, bool sine) {
  Iv hull;
  if (preimage_hull(z, *xl, *xu, sine, &hull))
    opm_interval_hull(placed.l, placed.u, hull.l, hull.u, &placed.l, &placed.u);
  Iv x{*xl, *xu};
  const int rc = narrow(x, placed);
  *xl = x.l;
  *xu = x.u;
  return rc;
}

int narrow_ptr(double* xl, double* xu, Iv t) {
  Iv x{*xl, *xu};
  const int rc = narrow(x, t);
  *xl = x.l;
  *xu = x.u;
  return rc;
}

int narrow_ptr_allowing(double* xl, double* xu, Iv t) {
  Iv x{*xl, *xu};
  const int rc = narrow_allowing_infinity(x, t);
  *xl = x.l;
  *xu = x.u;
  return rc;
}

// z narrowed to a range first, then x to f(z).
int range_then(double zl, double zu, Iv range, double* xl, double* xu,
               void (*f)(double, double, double*, double*), bool allowing) {
  Iv z{zl, zu};
  if (narrow(z, range) != 0) return EMPTY_INTERVAL;
  Iv t;
  f(z.l, z.u, &t.l, &t.u);
  return allowing ? narrow_ptr_allowing(xl, xu, t) : narrow_ptr(xl, xu, t);
}

double quantile(double p) {
  const double m = 0.0, sd = 1.0;
  double v = 0.0;
  opm_norminv(1, &p, &m, &sd, nullptr, nullptr, nullptr, &v, nullptr);
  return v;
}

double cdf_at(double x) {
  double c = 0.0;
  opm_normal_cdf(x, &c, nullptr, nullptr);
  return c;
}

// The normal cdf and its inverse are separate approximations: a bound taken
// from one is moved outward (direction -1 or 1) until the other, the scalar
// of the row, lies outside z there, so that no point whose value lies in z
// is cut off. Steps start at `first` (relative) and double.
template <typename Outside>
double outward_until(double bound, double direction, double first, Outside outside) {
  constexpr int kMaxSteps = 64;
  double step = first * std::max(1.0, std::fabs(bound));
  for (int i = 0; i < kMaxSteps && !outside(bound); ++i) {
    bound += direction * step;
    step *= 2.0;
  }
  return bound;
}

// The queueing and present-value steps: x and the second operand clipped
// to [0, 1e30] after z is checked against the function's range; the delay
// also orders the load below the servers while z excludes 1. Nothing is
// written on failure.
int queue_step(double zl, double zu, Iv range, bool delay, double* xl, double* xu, double* yl,
               double* yu) {
  if (opm_interval_intersect(zl, zu, range.l, range.u, nullptr, nullptr) != 0)
    return EMPTY_INTERVAL;
  Iv x{*xl, *xu};
  Iv D{*yl, *yu};
  const Iv nonNegative{0.0, MODEL_NUMBER_INFINITY};
  if (narrow(x, nonNegative) != 0 || narrow(D, nonNegative) != 0) return EMPTY_INTERVAL;
  // At a load of at least the servers every server is busy (the value 1):
  // only a z without 1 rules such loads out.
  if (delay && opm_interval_intersect(zl, zu, 1.0, 1.0, nullptr, nullptr) != 0) {
    if (x.l > D.u) return EMPTY_INTERVAL;
    x.u = std::min(x.u, D.u);
    D.l = std::max(D.l, x.l);
    if (x.l > x.u || D.l > D.u) return EMPTY_INTERVAL;
  }
  *xl = x.l;
  *xu = x.u;
  *yl = D.l;
  *yu = D.u;
  return 0;
}

}  // namespace

int opm_backprop_sin(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{-1.0, 1.0}) != 0) return EMPTY_INTERVAL;
  if (*xu - *xl >= kTwoPi || (z.l == -1.0 && z.u == 1.0)) return 0;
  const Placement p = place(z.l, z.u, *xl, *xu, true);
  double lo = *xl;
  double hi = *xu;
  if (p.count == 2) {
    lo = p.pA.v;
    hi = p.pB.v;
  } else if (p.count == 4) {
    if (is_unit(p.vA) && is_unit(p.vB)) {
      // nothing
    } else if (is_unit(p.vA)) {
      hi = p.qB.v;
    } else {
      lo = p.pA.v;
      hi = is_unit(p.vB) ? *xu : std::max(p.qA.v, p.qB.v);
    }
  } else if (p.count == 3 && p.pA.placed && p.qA.placed && p.pB.placed && !p.qB.placed) {
    lo = is_unit(p.vA) ? *xl : p.pA.v;
    hi = p.pB.v;
  } else if (p.count == 3 && p.qA.placed && p.pB.placed && p.qB.placed && !p.pA.placed) {
    lo = p.qA.v;
    hi = is_unit(p.vB) ? *xu : p.qB.v;
  }
  return narrow_periodic(z, xl, xu, Iv{lo, hi}, true);
}

int opm_backprop_cos(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{-1.0, 1.0}) != 0) return EMPTY_INTERVAL;
  if (*xu - *xl >= kTwoPi || (z.l == -1.0 && z.u == 1.0)) return 0;
  const Placement p = place(z.l, z.u, *xl, *xu, false);
  if (p.count != 2) return 0;
  return narrow_periodic(z, xl, xu, Iv{p.pA.v, p.pB.v}, false);
}

int opm_backprop_tan(double zl, double zu, double* xl, double* xu) {
  if (*xu - *xl >= kPi) return 0;
  // The first pole at or above x.lower.
  const double j = std::ceil((*xl - kHalfPi) / kPi);
  if (kHalfPi + j * kPi <= *xu) return 0;
  const double m = j;  // x lies in (m pi - pi/2, m pi + pi/2)
  return narrow_ptr(xl, xu, Iv{std::atan(zl) + m * kPi, std::atan(zu) + m * kPi});
}

int opm_backprop_asin(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{-kHalfPi, kHalfPi}) != 0) return EMPTY_INTERVAL;
  if (narrow_ptr(xl, xu, Iv{-1.0, 1.0}) != 0) return EMPTY_INTERVAL;
  return narrow_ptr(xl, xu, Iv{std::sin(z.l), std::sin(z.u)});
}

int opm_backprop_acos(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{0.0, kPi}) != 0) return EMPTY_INTERVAL;
  if (narrow_ptr(xl, xu, Iv{-1.0, 1.0}) != 0) return EMPTY_INTERVAL;
  return narrow_ptr(xl, xu, Iv{std::cos(z.u), std::cos(z.l)});
}

int opm_backprop_atan(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{-kHalfPi, kHalfPi}) != 0) return EMPTY_INTERVAL;
  return narrow_ptr(xl, xu, Iv{std::tan(z.l), std::tan(z.u)});
}

int opm_backprop_atan2(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  if (*xl <= 0.0) return 0;
  Iv z{zl, zu};
  if (narrow(z, Iv{-kHalfPi, kHalfPi}) != 0) return EMPTY_INTERVAL;
  Iv t{-INTERVAL_BOUND_CAP, INTERVAL_BOUND_CAP};
  if (narrow(t, Iv{std::tan(z.l), std::tan(z.u)}) != 0) return EMPTY_INTERVAL;
  Iv x{*xl, *xu};
  Iv y{*yl, *yu};
  int rc = backprop::multiply_iv(y, x, t);
  if (rc == 0) rc = backprop::divide_iv(x, y, t);
  *xl = x.l;
  *xu = x.u;
  *yl = y.l;
  *yu = y.u;
  return rc;
}

int opm_backprop_sinh(double zl, double zu, double* xl, double* xu) {
  Iv t;
  opm_interval_asinh(zl, zu, &t.l, &t.u);
  return narrow_ptr_allowing(xl, xu, t);
}

int opm_backprop_asinh(double zl, double zu, double* xl, double* xu) {
  Iv t;
  opm_interval_sinh(zl, zu, &t.l, &t.u);
  return narrow_ptr_allowing(xl, xu, t);
}

int opm_backprop_cosh(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{1.0, INTERVAL_BOUND_CAP}) != 0) return EMPTY_INTERVAL;
  Iv r;
  opm_interval_acosh(z.l, z.u, &r.l, &r.u);
  Iv x{*xl, *xu};
  const int rc = backprop::two_branch(x, r);
  *xl = x.l;
  *xu = x.u;
  return rc;
}

int opm_backprop_tanh(double zl, double zu, double* xl, double* xu) {
  return range_then(zl, zu, Iv{-1.0, 1.0}, xl, xu, opm_interval_atanh, true);
}

int opm_backprop_acosh(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{0.0, INTERVAL_BOUND_CAP}) != 0) return EMPTY_INTERVAL;
  if (narrow_ptr(xl, xu, Iv{1.0, INTERVAL_BOUND_CAP}) != 0) return EMPTY_INTERVAL;
  Iv t;
  opm_interval_cosh(z.l, z.u, &t.l, &t.u);
  return narrow_ptr_allowing(xl, xu, t);
}

int opm_backprop_atanh(double zl, double zu, double* xl, double* xu) {
  if (narrow_ptr(xl, xu, Iv{-1.0, 1.0}) != 0) return EMPTY_INTERVAL;
  Iv t;
  opm_interval_tanh(zl, zu, &t.l, &t.u);
  return narrow_ptr_allowing(xl, xu, t);
}

int opm_backprop_psn(double zl, double zu, double* xl, double* xu) {
  if (opm_interval_intersect(zl, zu, 0.0, 1.0, nullptr, nullptr) != 0) return EMPTY_INTERVAL;
  // The scalar cdf is constant beyond +-8: a bound of z at or beyond the
  // values there holds every x on that side.
  const double lowest = cdf_at(-kNormalCap);
  const double highest = cdf_at(kNormalCap);
  double L = -MODEL_NUMBER_INFINITY;
  double U = MODEL_NUMBER_INFINITY;
  if (zl > lowest)
    L = outward_until(opm_round_down_by(quantile(zl), kQuantileMargin), -1.0, kQuantileMargin,
                      [zl](double x) { return cdf_at(x) < zl; });
  if (zu < highest)
    U = outward_until(opm_round_up_by(quantile(zu), kQuantileMargin), 1.0, kQuantileMargin,
                      [zu](double x) { return cdf_at(x) > zu; });
  L = std::max(-MODEL_NUMBER_INFINITY, L);
  U = std::min(MODEL_NUMBER_INFINITY, U);
  return narrow_ptr(xl, xu, Iv{std::min(L, U), std::max(L, U)});
}

int opm_backprop_psl(double, double zu, double*, double*) {
  return zu < 0.0 ? EMPTY_INTERVAL : 0;
}

int opm_backprop_normdens(double zl, double zu, double* xl, double* xu) {
  double d0 = 0.0;
  opm_normal_cdf(0.0, nullptr, &d0, nullptr);
  Iv z{zl, zu};
  if (narrow(z, Iv{0.0, d0}) != 0) return EMPTY_INTERVAL;
  const double r = std::sqrt(-2.0 * std::log(z.l / kDensityPeak));
  // From |x| = 8 on the scalar density stays at its value there: the outer
  // bound holds only inside that.
  if (r < kNormalCap && narrow_ptr(xl, xu, Iv{-r, r}) != 0) return EMPTY_INTERVAL;
  const double r2 = std::sqrt(-2.0 * std::log(z.u / kDensityPeak));
  if (*xl > 0.0) return narrow_ptr(xl, xu, Iv{r2, *xu});
  if (*xu < 0.0) return narrow_ptr(xl, xu, Iv{*xl, -r2});
  return 0;
}

int opm_backprop_normsinv(double zl, double zu, double* xl, double* xu) {
  double lo = std::max(cdf_at(zl), 0.0);
  double hi = std::min(cdf_at(zu), 1.0);
  if (lo > 0.0)
    lo = std::max(0.0, outward_until(lo, -1.0, kProbabilityStep,
                                     [zl](double p) { return quantile(p) < zl; }));
  if (hi < 1.0)
    hi = std::min(1.0, outward_until(hi, 1.0, kProbabilityStep,
                                     [zu](double p) { return quantile(p) > zu; }));
  return narrow_ptr(xl, xu, Iv{lo, hi});
}

int opm_backprop_pel(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return queue_step(zl, zu, Iv{0.0, 1.0}, false, xl, xu, yl, yu);
}

int opm_backprop_pps(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return queue_step(zl, zu, Iv{0.0, 1.0}, false, xl, xu, yl, yu);
}

int opm_backprop_fpl(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return queue_step(zl, zu, Iv{0.0, 1.0}, false, xl, xu, yl, yu);
}

int opm_backprop_fpa(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return queue_step(zl, zu, Iv{0.0, MODEL_NUMBER_INFINITY}, false, xl, xu, yl, yu);
}

int opm_backprop_peb(double zl, double zu, double* xl, double* xu, double* yl, double* yu) {
  return queue_step(zl, zu, Iv{0.0, 1.0}, true, xl, xu, yl, yu);
}
