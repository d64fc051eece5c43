// Backward steps of the kinked and integer operators: absolute value,
// sign, maximum, minimum, floor, integer part, truncation, remainder and
// wrap.
#include <algorithm>
#include <cmath>

#include "backprop.h"
#include "backprop_util.h"
#include "interval.h"

using backprop::Iv;
using backprop::narrow;

namespace {

double int_part(double v) {
  double whole = 0.0;
  std::modf(v, &whole);
  return whole;
}

int narrow_ptr(double* xl, double* xu, Iv t) {
  Iv x{*xl, *xu};
  if (narrow(x, t) != 0) return EMPTY_INTERVAL;
  *xl = x.l;
  *xu = x.u;
  return 0;
}

// The hull of the values whose integer part toward zero lies in [lo, hi]
// (the floor step's rule, used on quotients too).
Iv truncation_preimage(double lo, double hi) {
  const double i = int_part(lo);
  const double j = int_part(hi);
  double L = i;
  if (lo == 0.0) {
    L = -1.0;
  } else if (lo > 0.0 && lo > i) {
    L = i + 1.0;
  } else if (lo < 0.0) {
    L = i - 1.0;
  }
  double U = j;
  if (hi == 0.0) {
    U = 1.0;
  } else if (hi > 0.0) {
    U = j + 1.0;
  } else if (hi < 0.0 && hi < j) {
    U = j - 1.0;
  }
  return Iv{L, U};
}

// The values a remainder x - d * int(x / d) can take: of magnitude below
// the divisor's largest, with the sign of x.
Iv remainder_range(Iv X, Iv D) {
  const double m = std::max(std::fabs(D.l), std::fabs(D.u));
  Iv r{-m, m};
  if (X.l >= 0.0) r.l = 0.0;
  if (X.u <= 0.0) r.u = 0.0;
  return r;
}

// The remainder's chain on the copies X and D for the result z (already
// narrowed by the caller as it likes).
int remainder_passes(Iv z, Iv& X, Iv& D) {
  if (narrow(z, remainder_range(X, D)) != 0) return EMPTY_INTERVAL;
  Iv Q, F, P, M;
  opm_interval_divide(X.l, X.u, D.l, D.u, &Q.l, &Q.u);
  opm_interval_floor(Q.l, Q.u, &F.l, &F.u);
  opm_interval_multiply(D.l, D.u, F.l, F.u, &P.l, &P.u);
  opm_interval_minus(X.l, X.u, P.l, P.u, &M.l, &M.u);
  Iv zm = z;
  if (narrow(zm, M) != 0) return EMPTY_INTERVAL;
  M = zm;
  constexpr int kPasses = 3;
  for (int pass = 0; pass < kPasses; ++pass) {
    Iv t;
    opm_interval_plus(M.l, M.u, P.l, P.u, &t.l, &t.u);
    if (narrow(X, t) != 0) return EMPTY_INTERVAL;
    opm_interval_minus(X.l, X.u, M.l, M.u, &t.l, &t.u);
    if (narrow(P, t) != 0) return EMPTY_INTERVAL;
    opm_interval_divide(P.l, P.u, F.l, F.u, &t.l, &t.u);
    if (narrow(D, t) != 0) return EMPTY_INTERVAL;
    opm_interval_divide(P.l, P.u, D.l, D.u, &t.l, &t.u);
    if (narrow(F, t) != 0) return EMPTY_INTERVAL;
    if (narrow(Q, truncation_preimage(F.l, F.u)) != 0) return EMPTY_INTERVAL;
    if (D.l > 0.0 || D.u < 0.0) {
      opm_interval_multiply(Q.l, Q.u, D.l, D.u, &t.l, &t.u);
      if (narrow(X, t) != 0) return EMPTY_INTERVAL;
      opm_interval_divide(X.l, X.u, Q.l, Q.u, &t.l, &t.u);
      if (narrow(D, t) != 0) return EMPTY_INTERVAL;
    }
  }
  return 0;
}

}  // namespace

int opm_backprop_abs(double zl, double zu, double* xl, double* xu) {
  if (zl < 0.0) {
    if (zu < 0.0) return EMPTY_INTERVAL;
    return narrow_ptr(xl, xu, Iv{-zu, zu});
  }
  if (*xl >= 0.0) return narrow_ptr(xl, xu, Iv{zl, zu});
  if (*xu <= 0.0) return narrow_ptr(xl, xu, Iv{-zu, -zl});
  if (*xu == zl && *xl > -zl) return narrow_ptr(xl, xu, Iv{zl, zl});
  if (*xl == -zl && *xu < zl) return narrow_ptr(xl, xu, Iv{-zl, -zl});
  if (*xl > -zl && *xu < zl) return EMPTY_INTERVAL;
  return narrow_ptr(xl, xu, Iv{-zu, zu});
}

int opm_backprop_sign(double zl, double zu, double* xl, double* xu) {
  Iv z{zl, zu};
  if (narrow(z, Iv{-1.0, 1.0}) != 0) return EMPTY_INTERVAL;
  const double eps = INTERVAL_EPS;
  if (z.l > eps) {
    if (!(*xu > eps)) return EMPTY_INTERVAL;
    *xl = std::max(*xl, 0.0);
    return 0;
  }
  if (z.u >= -eps) {
    if (z.l == 0.0 && z.u == 0.0) return narrow_ptr(xl, xu, Iv{0.0, 0.0});
    if (z.l == 0.0 && z.u > eps) {
      if (!(*xu >= 0.0)) return EMPTY_INTERVAL;
      *xl = std::max(*xl, 0.0);
      return 0;
    }
    if (z.l < 0.0 && z.u == 0.0) {
      if (!(*xl <= 0.0)) return EMPTY_INTERVAL;
      *xu = std::min(*xu, 0.0);
      return 0;
    }
    return 0;
  }
  if (!(*xl < -eps)) return EMPTY_INTERVAL;
  *xu = std::min(*xu, 0.0);
  return 0;
}

int opm_backprop_max(double, double zu, int32_t n, double* lowers, double* uppers) {
  for (int32_t i = 0; i < n; ++i) {
    if (lowers[i] > zu) return EMPTY_INTERVAL;
    uppers[i] = std::min(uppers[i], zu);
  }
  return 0;
}

int opm_backprop_min(double zl, double, int32_t n, double* lowers, double* uppers) {
  for (int32_t i = 0; i < n; ++i) {
    if (uppers[i] < zl) return EMPTY_INTERVAL;
    lowers[i] = std::max(lowers[i], zl);
  }
  return 0;
}

int opm_backprop_floor(double zl, double zu, double* xl, double* xu) {
  return narrow_ptr(xl, xu, truncation_preimage(zl, zu));
}

int opm_backprop_int(double zl, double zu, double* xl, double* xu) {
  // EP_INT is the integer part minus 1 below zero: the integers k in z come
  // from [k, k + 1) for k >= 0 and from (k, k + 1] below, so the hull is
  // [ceil(zl), floor(zu) + 1].
  return narrow_ptr(xl, xu, Iv{std::ceil(zl), std::floor(zu) + 1.0});
}

int opm_backprop_trunc(double, double, double*, double*, double*, double*) { return 0; }

int opm_backprop_mod(double zl, double zu, double* xl, double* xu, double* dl, double* du) {
  Iv X{*xl, *xu};
  Iv D{*dl, *du};
  if (remainder_passes(Iv{zl, zu}, X, D) != 0) return EMPTY_INTERVAL;
  *xl = X.l;
  *xu = X.u;
  *dl = D.l;
  *du = D.u;
  return 0;
}

int opm_backprop_wrap(double zl, double zu, double* xl, double* xu, double* dl, double* du) {
  Iv X{*xl, *xu};
  Iv D{*dl, *du};
  // The wrapped value is 1 plus a remainder of x - 1.
  Iv z{zl, zu};
  const Iv r = remainder_range(Iv{X.l - 1.0, X.u - 1.0}, D);
  if (narrow(z, Iv{r.l + 1.0, r.u + 1.0}) != 0) return EMPTY_INTERVAL;
  auto shifted = [](double v, bool lower) {
    if (v == 1.0) return 0.0;
    return lower ? opm_round_down(v - 1.0) : opm_round_up(v - 1.0);
  };
  Iv Xs{shifted(X.l, true), shifted(X.u, false)};
  Iv m;
  opm_interval_mod(Xs.l, Xs.u, D.l, D.u, &m.l, &m.u);
  Iv W = z;
  if (narrow(W, Iv{opm_round_down(m.l + 1.0), opm_round_up(m.u + 1.0)}) != 0)
    return EMPTY_INTERVAL;
  double one1l = 1.0, one1u = 1.0;
  if (opm_backprop_plus(W.l, W.u, &m.l, &m.u, &one1l, &one1u) != 0) return EMPTY_INTERVAL;
  if (opm_backprop_mod(m.l, m.u, &Xs.l, &Xs.u, &D.l, &D.u) != 0) return EMPTY_INTERVAL;
  double one2l = 1.0, one2u = 1.0;
  if (opm_backprop_minus(Xs.l, Xs.u, &X.l, &X.u, &one2l, &one2u) != 0) return EMPTY_INTERVAL;
  *xl = X.l;
  *xu = X.u;
  *dl = D.l;
  *du = D.u;
  return 0;
}
