// The integer row step of the coefficient stage: an inequality row whose
// live columns are all integer, read in complemented form, is removed when
// it always holds, rewritten with small integer coefficients when its
// coefficients fall into a few classes (the rounding rewrite), or has its
// coefficients clamped to the values that keep the same integer points;
// columns whose single unit already overshoots a packing row are fixed.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_coefficient_rows.h"

namespace {

constexpr double kExactRatio = 1e8;      // beyond this a ratio is taken as whole
constexpr double kSpreadRatio = 1e-4;    // minc at most this share of beta: clamp only
constexpr double kTinyProduct = 1e-6;    // maxc * beta at most this: clamp only
constexpr double kNoSecondClass = BB_INF;  // q when every coefficient covers beta

}  // namespace

PassResult mippre_tighten_integer_row(MipPresolveWork* work, int32_t i, const MipParamBlock* params,
                                      double s, PresolveCounts* stats, PresolveRecord* record,
                                      int32_t* idx, double* val) {
  const double inttol = params->intTol;
  const double tol = params->feasTol;
  const double tolB = std::max(tol, 1e-6);
  const double tolC = std::max(tol, 1e-5);
  MippreCoeRow row{};
  if (!mippre_coe_read_row(work, i, s, true, idx, val, &row)) return PASS_UNCHANGED;
  const double beta = row.beta;
  if (row.n == 0 || beta <= 0) return PASS_UNCHANGED;
  const int32_t n = row.n;
  const double* c = row.c;
  double* cn = row.cn;
  double minc = c[0], maxc = c[0];
  for (int32_t k = 1; k < n; ++k) {
    minc = std::min(minc, c[k]);
    maxc = std::max(maxc, c[k]);
  }
  // Nothing to gain when every coefficient is at most beta and divides it
  // into a whole number of units.
  bool screened = false;
  for (int32_t k = 0; k < n && !screened; ++k) {
    const double r = beta / c[k];
    screened = c[k] > beta ||
               (r < kExactRatio && std::fabs(std::trunc(r + params->zeroTol) - r) > inttol);
  }
  if (!screened) return PASS_UNCHANGED;
  const int32_t sense = work->lp->row_sense[i];
  if (sense == 0) return PASS_UNCHANGED;

  int changed = 0, fixed = 0;
  auto result = [&]() {
    return changed + fixed >= 2 ? PASS_AGAIN : pass_changed_if(changed + fixed > 0);
  };
  const bool spread = minc <= kSpreadRatio * beta || maxc * beta <= kTinyProduct;

  if (sense * s < 0) {
    // Covering form: sum c_k y_k >= beta.
    if (beta < std::min(tol, 1e-7)) {
      const int r = mippresl_remove_row(i, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
      return pass_ends(r) ? as_pass_result(r) : PASS_CHANGED;
    }
    if (!spread) {
      // Rounding rewrite: m units of the smallest coefficient are needed.
      const double m0 = std::trunc(beta / minc + inttol);
      changed = (std::fabs(beta) + 1) * tolC < std::fabs(beta - m0) ? 1 : 0;
      const double m = minc * m0 < beta ? m0 + 1 : m0;
      const double q = m < 2 ? kNoSecondClass : beta / (m - 1);
      bool ok = true;
      for (int32_t k = 0; k < n && ok; ++k) {
        if (c[k] < q - tolB) cn[k] = 1;
        else if (c[k] < (m - 1) * beta / m) ok = false;
        else if (c[k] < beta - tolB) cn[k] = m - 1;
        else cn[k] = m;
        if (ok && (std::fabs(c[k]) + 1) * tolB < std::fabs(cn[k] - c[k])) changed = 1;
      }
      if (ok && changed) {
        mippre_coe_write_row(work, stats, i, s, 1.0, m, row);
        return result();
      }
      changed = 0;
    }
    // Clamp: a coefficient above beta covers alone at beta; one that needs
    // a partner covers with any partner at beta - minc. The second holds
    // only while two units of that column still cover: 2 (beta - minc) >=
    // beta, so it is skipped when 2 minc > beta.
    if (beta <= tolC) return PASS_UNCHANGED;
    const double t = beta - minc;
    const bool lowerToT = 2 * minc <= beta;
    for (int32_t k = 0; k < n; ++k) {
      if (c[k] >= beta) {
        cn[k] = beta;
        if (c[k] > beta + tolB) changed = 1;
      } else if (c[k] <= t || c[k] >= beta - tolB || !lowerToT) {
        cn[k] = c[k];
      } else {
        cn[k] = t;
        if (std::fabs(t - c[k]) > tolB) changed = 1;
      }
    }
    if (!changed) return PASS_UNCHANGED;
    mippre_coe_write_row(work, stats, i, s, 1.0, beta, row);
    return result();
  }

  // Packing form: sum c_k y_k <= beta.
  if (beta < tol) return PASS_UNCHANGED;
  if (!spread) {
    // Rounding rewrite: at most m units of the smallest coefficient fit.
    double m = std::trunc(beta / minc + inttol);
    if ((m + 1) * minc <= beta) m += 1;
    if (m > 0) {
      changed = (std::fabs(beta) + 1) * tolC < beta - m ? 1 : 0;
      const double u = beta / m, l = beta / (m + 1);
      const double h = std::max(beta - 2 * minc, beta / 2), g = beta - minc;
      bool ok = true;
      for (int32_t k = 0; k < n && ok; ++k) {
        const double ck = c[k];
        if (ck <= u) {
          if (ck > l + (std::fabs(l) + 1) * tolB) cn[k] = 1;
          else ok = false;
        } else if (ck <= (m - 1) * beta / m) {
          if (ck <= h + (std::fabs(h) + 1) * tolB) ok = false;
          else cn[k] = m - 1;
        } else if (ck <= g + (std::fabs(g) + 1) * tolB) {
          ok = false;
        } else if (ck <= beta + tolB) {
          cn[k] = m;
        } else {
          // One unit overshoots the row: the column stays at its bound.
          cn[k] = ck;
          if (!mippre_coe_fix_at_zero(work, record, stats, row.idx[k])) return PASS_OUT_OF_MEMORY;
          fixed = 1;
        }
        if (ok && std::fabs(cn[k] - ck) > tolB) changed = 1;
      }
      if (ok && changed) {
        // The removed columns' values are in the right-hand side already;
        // the written row is sum c'_k y_k <= m over the columns left.
        mippre_coe_write_row(work, stats, i, s, 1.0, m, row);
        return result();
      }
      changed = 0;
    }
  }
  // Clamp: a coefficient that shares the row with no other column is raised
  // to beta (or lowered onto beta - minc when within tolerance of it).
  if (fixed) return result();
  const double t1 = beta - minc, t2 = beta - 2 * minc;
  for (int32_t k = 0; k < n; ++k) {
    const double ck = c[k];
    if (ck > beta + tolB) {
      cn[k] = ck;
      if (!mippre_coe_fix_at_zero(work, record, stats, row.idx[k])) return PASS_OUT_OF_MEMORY;
      fixed = 1;
    } else if (ck <= t2 + tolB || ck >= beta || ck <= minc + tolB || minc + ck <= beta) {
      cn[k] = ck;
    } else {
      cn[k] = ck <= t1 + tolB ? t1 : beta;
      if (std::fabs(cn[k] - ck) > tolB) changed = 1;
    }
  }
  if (changed) mippre_coe_write_row(work, stats, i, s, 1.0, beta, row);
  return result();
}
