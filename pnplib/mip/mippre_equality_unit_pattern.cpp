// The unit-pattern rule for equality rows on integer columns. The row,
// complemented to sum c_k y_k = beta with c_k > 0 and y_k >= 0, is read as
// sum w_k y_k = K in units of beta / K: every coefficient must be a whole
// multiple w_k of the unit, and stay so when the unit is pushed down to U
// and up to V. Then every point has sum w_k y_k = K exactly, and columns
// that cannot take part in such a cover are fixed at y_k = 0 and removed.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kExactRange = 1e8;   // beyond this the tolerant ceiling gives x/d itself
constexpr double kSmallestCoef = 1e-5;
constexpr double kMaxUnits = 1e8;

}  // namespace

double mippre_ceil_tolerant(double* out, double x, double d, double s, double t) {
  const double r = x / d;
  const double eps = std::min(std::max(s / d, 1.0) * t, 0.001);
  double v = r;
  if (std::fabs(r) < kExactRange) v = r >= 0 ? std::trunc(r + 1 - eps) : -std::trunc(eps - r);
  *out = v;
  return v - r;
}

PassResult mippre_equality_unit_pattern(MipPresolveWork* work, const MipParamBlock* params,
                                        PresolveCounts* stats, double beta, PresolveRecord* record,
                                        int32_t n, const int32_t* idx, double* val,
                                        double* scratch) {
  if (n <= 0) return PASS_UNCHANGED;
  BbIpData* ip = work->intdata;
  if (ip == nullptr || ip->col_to_int == nullptr) return PASS_UNCHANGED;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = idx[k] < 0 ? -1 - idx[k] : idx[k];
    if (ip->col_to_int[j] < 0) return PASS_UNCHANGED;  // integer columns only
  }
  const double zeroTol = params->zeroTol;
  const double tol = params->feasTol;
  const double tolE = std::max(tol, 1e-5);
  const double epsR = std::min(zeroTol, tol);

  double cmin = val[0], cmax = val[0];
  bool fractional = false;
  for (int32_t k = 0; k < n; ++k) {
    const double c = val[k];
    cmin = std::min(cmin, c);
    cmax = std::max(cmax, c);
    if (c < 1 - zeroTol || std::fabs(c - std::trunc(c + 0.5)) >= (c + 1) * zeroTol)
      fractional = true;
  }
  const double scale = std::max(beta, cmax);
  if (cmin < kSmallestCoef || beta / cmin > kMaxUnits) return PASS_UNCHANGED;
  double K = 0.0;
  mippre_ceil_tolerant(&K, beta, cmin, cmax, tolE);
  double tolZ = 0.0;
  if (fractional) {
    tolZ = std::min(std::max(std::fabs(scale) / cmin, 1.0) * tolE, 0.001);
  } else {
    const double g = scale / cmin;
    tolZ = g <= 1e6 ? std::min(std::max(g, 1.0) * tolE / 100, 0.001)
                    : std::min(std::max(g, 1.0) * tolE / 10, 0.01);
  }
  if (cmin == 1.0) return PASS_UNCHANGED;

  // The unit pushed down (U) and up (V) must give the same count K.
  const double tolD = std::max(0.002, 2 * tolZ);
  const double U = beta / (K + 1 - tolD);
  const double V = beta / (K - 1 + tolD);
  if (!(U > 0) || !(V > 0) || U > cmin) return PASS_UNCHANGED;
  double K3 = 0.0, K4 = 0.0;
  const double f3 = mippre_ceil_tolerant(&K3, beta, V, cmax, tolE);
  const double f4 = mippre_ceil_tolerant(&K4, -beta, U, cmax, tolE);
  if (K3 != -K4 || !(f3 > tolZ && f3 < 1 - tolZ) || !(f4 > tolZ && f4 < 1 - tolZ))
    return PASS_UNCHANGED;

  double* w = scratch;
  double* v = scratch + n;
  for (int32_t k = 0; k < n; ++k) {
    const double a = val[k] / V, t = std::trunc(a);
    w[k] = a > t + epsR ? t + 1 : t;
    v[k] = std::trunc(val[k] / U + epsR);
    // A coefficient without a whole unit in it breaks the pattern.
    if (!(std::fabs(v[k] - w[k]) < zeroTol) || w[k] < 1) return PASS_UNCHANGED;
  }

  double r = val[0] / w[0];
  for (int32_t k = 1; k < n; ++k) r = std::min(r, val[k] / w[k]);
  BbLpData* lp = work->lp;
  int32_t fixedCount = 0;
  // Fixes record k at y_k = 0 and removes its column; false when the undo
  // stack could not grow.
  auto fix = [&](int32_t k) {
    const bool complemented = idx[k] < 0;
    const int32_t j = complemented ? -1 - idx[k] : idx[k];
    const int32_t q = ip->col_to_int[j];
    if (complemented) {
      bblpdata_change_int_lower(lp, j, ip->int_lower[q], ip->int_upper[q]);
      work->col_lower[j] = ip->int_upper[q];
      ip->int_lower[q] = ip->int_upper[q];
    } else {
      bblpdata_change_int_upper(lp, j, ip->int_upper[q], ip->int_lower[q]);
      work->col_upper[j] = ip->int_lower[q];
      ip->int_upper[q] = ip->int_lower[q];
    }
    ++fixedCount;
    return mippresl_remove_column(work, record, j, stats, 1) != 0;
  };

  const double unit = beta / K;
  if (r >= unit) {
    // Every coefficient is at least w_k units: a column holding more than
    // that would overshoot beta, so it stays at 0.
    for (int32_t k = 0; k < n; ++k)
      if (val[k] - w[k] * unit > tolE && !fix(k)) return PASS_OUT_OF_MEMORY;
    if (fixedCount == n) return PASS_INFEASIBLE;
    return fixedCount > 0 ? PASS_CHANGED : PASS_UNCHANGED;
  }
  // A column of K units or more fills the row alone: unless its coefficient
  // is beta, it stays at 0. When the columns below K units cannot make up
  // K together, they all stay at 0.
  double G = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = idx[k] < 0 ? -1 - idx[k] : idx[k];
    if (w[k] < K - tol) {
      G += (work->col_upper[j] - work->col_lower[j]) * w[k];
    } else if (val[k] < beta - (beta + 1) * tolE) {
      if (!fix(k)) return PASS_OUT_OF_MEMORY;
      val[k] = w[k] = 0.0;
    }
  }
  if (G < K - (K + 1) * tolE) {
    for (int32_t k = 0; k < n; ++k) {
      if (w[k] != 0.0 && w[k] < K - (K + 1) * tolE) {
        if (!fix(k)) return PASS_OUT_OF_MEMORY;
        val[k] = w[k] = 0.0;
      }
    }
  }
  return fixedCount > 0 ? PASS_CHANGED : PASS_UNCHANGED;
}
