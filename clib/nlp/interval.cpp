// Outward rounding of interval bounds and the interval arithmetic kernels:
// plus, minus, multiply, divide, hull and intersect.
#include "interval.h"

#include <algorithm>
#include <cmath>

#include "clib/global/gop_tol.h"

namespace {

// 1 - 2^-51 and 1 + 2^-51 are exact doubles; 2^-1022 is the smallest normal.
constexpr double kShrink = 1.0 - 0x1p-51;
constexpr double kGrow = 1.0 + 0x1p-51;
constexpr double kTinyNormal = 0x1p-1022;

// Mode of the tolerance test used by the snapping rule.
constexpr int32_t kScaledDiffMode = 2;

double sd(double u, double v) {
  return gopbbman_scaled_diff(kScaledDiffMode, u, v, INTERVAL_SNAP_TOL);
}

}  // namespace

double opm_round_down(double x) {
  if (x <= -INTERVAL_BOUND_CAP) return -INTERVAL_BOUND_CAP;
  if (x >= INTERVAL_BOUND_CAP) return INTERVAL_BOUND_CAP;
  if (x == 0.0) return 0.0;
  if (x > 0.0) {
    const double t = x * kShrink - kTinyNormal;
    return t > 0.0 ? t : 0.0;
  }
  if (x < 0.0) return x * kGrow - kTinyNormal;
  return 0.0;  // not a number
}

double opm_round_up(double x) {
  if (x <= -INTERVAL_BOUND_CAP) return -INTERVAL_BOUND_CAP;
  if (x >= INTERVAL_BOUND_CAP) return INTERVAL_BOUND_CAP;
  if (x == 0.0) return 0.0;
  if (x > 0.0) return x * kGrow + kTinyNormal;
  if (x < 0.0) {
    const double t = x * kShrink + kTinyNormal;
    return t < 0.0 ? t : 0.0;
  }
  return 0.0;  // not a number
}

void opm_interval_plus(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  const double lo = opm_round_down(xl + yl);
  const double hi = opm_round_up(xu + yu);
  *outL = lo;
  *outU = hi;
}

void opm_interval_minus(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  const double lo = opm_round_down(xl - yu);
  const double hi = opm_round_up(xu - yl);
  *outL = lo;
  *outU = hi;
}

void opm_interval_multiply(double xl, double xu, double yl, double yu, double* outL,
                           double* outU) {
  const double p[4] = {xl * yl, xl * yu, xu * yl, xu * yu};
  double lo = opm_round_down(p[0]);
  double hi = opm_round_up(p[0]);
  for (int k = 1; k < 4; ++k) {
    lo = std::min(lo, opm_round_down(p[k]));
    hi = std::max(hi, opm_round_up(p[k]));
  }
  *outL = lo;
  *outU = hi;
}

void opm_interval_divide(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  constexpr double cap = INTERVAL_BOUND_CAP;
  double lo;
  double hi;
  // A quotient that bounds a half-line from below (above) and sits within
  // 2^-52 of zero, or comes from a divisor whose other bound is on the wrong
  // side of zero, is replaced by 0.
  auto lowerQuotient = [](double q, bool inverted) {
    return (inverted || (q >= 0.0 && q <= INTERVAL_EPS)) ? 0.0 : q;
  };
  auto upperQuotient = [](double q, bool inverted) {
    return (inverted || (q >= -INTERVAL_EPS && q <= 0.0)) ? 0.0 : q;
  };

  if (yl < 0.0 && yu > 0.0) {
    lo = -cap;
    hi = cap;
  } else if (yl == 0.0 && yu == 0.0) {
    if (xl > 0.0) {
      lo = 0.0;
      hi = cap;
    } else if (xu < 0.0) {
      lo = -cap;
      hi = 0.0;
    } else {
      lo = -cap;
      hi = cap;
    }
  } else if (yl == 0.0) {
    if (xl > 0.0) {
      lo = lowerQuotient(xl / yu, yu < 0.0);
      hi = cap;
    } else if (xu < 0.0) {
      lo = -cap;
      hi = upperQuotient(xu / yu, yu < 0.0);
    } else {
      lo = -cap;
      hi = cap;
    }
  } else if (yu == 0.0) {
    if (xl > 0.0) {
      lo = -cap;
      hi = upperQuotient(xl / yl, yl > 0.0);
    } else if (xu < 0.0) {
      lo = lowerQuotient(xu / yl, yl > 0.0);
      hi = cap;
    } else {
      lo = -cap;
      hi = cap;
    }
  } else {
    // The divisor lies strictly on one side of zero.
    const double q[4] = {xl / yu, xl / yl, xu / yu, xu / yl};
    lo = opm_round_down(q[0]);
    hi = opm_round_up(q[0]);
    for (int k = 1; k < 4; ++k) {
      lo = std::min(lo, opm_round_down(q[k]));
      hi = std::max(hi, opm_round_up(q[k]));
    }
    *outL = lo;
    *outU = hi;
    return;
  }
  *outL = opm_round_down(lo);
  *outU = opm_round_up(hi);
}

void opm_interval_hull(double xl, double xu, double yl, double yu, double* outL, double* outU) {
  const double lo = std::min(xl, yl);
  const double hi = std::max(xu, yu);
  *outL = lo;
  *outU = hi;
}

int opm_interval_intersect(double al, double au, double bl, double bu, double* outL,
                           double* outU) {
  // Snap a gap within tolerance: the other interval is moved onto a's bound.
  if (bu < al && sd(bu, al) >= -INTERVAL_SNAP_TOL) bu = al;
  if (bl > au && sd(au, bl) >= -INTERVAL_SNAP_TOL) bl = au;
  if (al > bu || au < bl) return EMPTY_INTERVAL;
  const double lo = std::max(al, bl);
  const double hi = std::min(au, bu);
  if (outL != nullptr) *outL = lo;
  if (outU != nullptr) *outU = hi;
  return 0;
}
