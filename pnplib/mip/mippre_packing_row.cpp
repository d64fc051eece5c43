// The packing and equality row step of the coefficient stage: a row read as
// sum c_k y_k <= beta, or = beta for an equality (complemented, c_k > 0).
// Equalities first get the unit-pattern rule and the gap bound rule (a
// column whose full range leaves a remainder no other column can fill
// cannot take its full range); then coefficients just above beta / 2 snap
// to beta / 2 (half rule), coefficients that share the row with no column
// or with the smallest only are raised (pair rule), and the largest
// coefficients of an inequality are lifted to the room the columns that can
// join them leave (lifting rule).
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_coefficient_rows.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kIntRange = 4294967296.0;  // no 32-bit bound moves this far
constexpr double kHalfSmallBeta = 1e-5;   // the half rule leaves rows below this
constexpr double kPairLargeBeta = 1e6;    // the pair rule raises only below this
constexpr int32_t kMaxSorted = 200;       // lifting: fewer small columns than this
constexpr int32_t kMaxSortedLater = 10;   // ... and than this after the first dispatch

}  // namespace

PassResult mippre_tighten_packing_row(MipPresolveWork* work, int32_t i, BbLpData* lp, double s,
                                      BbIpData* intdata, double* /*rhs*/, const double* /*cost*/,
                                      double* lower, double* upper, int32_t* col_nrows,
                                      const MipParamBlock* params, PresolveCounts* stats,
                                      PresolveRecord* record, int32_t* idx, double* val) {
  const double tol = params->feasTol;
  const double tolB = std::max(tol, 1e-6);
  const double zt = params->zeroTol;
  const double inttol = params->intTol;
  const int32_t* colToInt = intdata->col_to_int;
  MippreCoeRow row{};
  if (!mippre_coe_read_row(work, i, s, false, idx, val, &row)) return PASS_UNCHANGED;
  const double beta = row.beta;
  const int32_t n = row.n;
  if (n == 0 || beta <= 0) return PASS_UNCHANGED;
  double* c = row.c;
  double* cn = row.cn;
  const bool equality = lp->row_sense[i] == 0;
  const double lim = beta + tolB * (std::fabs(beta) + 10);
  auto column = [&](int32_t k) { return idx[k] < 0 ? -1 - idx[k] : idx[k]; };

  int32_t nint = 0, nbin = 0, nfree = 0;
  double minc = c[0], maxc = c[0], rangesum = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = column(k);
    const bool integer = colToInt[j] >= 0;
    if (integer) {
      ++nint;
      if (std::fabs(upper[j] - lower[j]) == 1.0) ++nbin;
    }
    minc = std::min(minc, c[k]);
    maxc = std::max(maxc, c[k]);
    if (c[k] < beta) {
      if (idx[k] >= 0 ? upper[j] > BB_INF_SUMS : lower[j] < -BB_INF_SUMS) return PASS_UNCHANGED;
      rangesum += c[k] * std::fabs(upper[j] - lower[j]);
      if (lower[j] != upper[j]) ++nfree;
    } else if (!integer || c[k] > beta + tolB) {
      return PASS_UNCHANGED;
    }
  }
  if (nfree > 0 && rangesum <= beta - tolB * (std::fabs(beta) + 1)) return PASS_UNCHANGED;
  if (nint < n) return PASS_UNCHANGED;

  int32_t cntmin = 0, cntmax = 0;
  double min2 = -1, max2 = -1, cand = -1, gapmin = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = column(k);
    if (std::fabs(c[k] - minc) <= zt) ++cntmin;
    else if (min2 < 0 || c[k] < min2) min2 = c[k];
    if (std::fabs(c[k] - maxc) <= zt) ++cntmax;
    else if (max2 < 0 || c[k] > max2) max2 = c[k];
    if (minc + c[k] > beta + tolB && c[k] < beta - tolB) cand = c[k];
    const double gap = std::max(beta - (upper[j] - lower[j]) * c[k], 0.0);
    if (gap > 0 && (gapmin == 0.0 || gap < gapmin)) gapmin = gap;
  }
  if (min2 < 0) min2 = minc;
  if (max2 < 0) max2 = maxc;
  if (cand < 0) cand = maxc;

  if (equality && beta > tolB && maxc > minc + tolB) {
    const PassResult r = mippre_equality_unit_pattern(work, params, stats, beta, record, n, idx, c,
                                                      cn + row.len);
    if (r != PASS_UNCHANGED) return r;
  }
  if (min2 == minc || cntmin > 1) min2 = minc;
  if (max2 == maxc || cntmax > 1) max2 = maxc;

  if (equality && gapmin > 0 && gapmin + (std::fabs(minc) + 1) * tolB < minc) {
    // Gap bound rule: at its full range column k leaves R of beta to the
    // others; when no other coefficient fits into R, y_k stays below its
    // range, and with another column at 1 or more y_k <= (beta - m1) / c.
    bool changed = false;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = column(k);
      if (col_nrows[j] < 0) continue;
      const double ck = c[k];
      const double R = std::max(beta - (upper[j] - lower[j]) * ck, 0.0);
      if (!(R > (std::fabs(beta) + 1) * tolB && (R < minc || (ck == minc && cntmin == 1))))
        continue;
      double m1 = -1;
      for (int32_t o = 0; o < n; ++o)
        if (o != k && (m1 < 0 || c[o] < m1)) m1 = c[o];
      if (m1 < 0) m1 = maxc;
      if (!(R + (std::fabs(m1) + 1) * tolB < m1)) continue;
      const double b = std::max((beta - m1) / ck, 0.0);
      double m = std::trunc(b);
      if (b > m + 1 - inttol * (std::fabs(b) + 1)) m += 1;
      if (m >= kIntRange) continue;
      const int32_t q = colToInt[j];
      // Integer bounds are 32-bit: a bound past their range is not taken.
      if (idx[k] >= 0) {
        const int64_t nu = static_cast<int64_t>(intdata->int_lower[q]) + static_cast<int64_t>(m);
        if (nu >= intdata->int_upper[q]) continue;
        bblpdata_change_int_upper(lp, j, intdata->int_upper[q], static_cast<int32_t>(nu));
        intdata->int_upper[q] = static_cast<int32_t>(nu);
        upper[j] = static_cast<double>(nu);
        changed = true;
        if (intdata->int_upper[q] == intdata->int_lower[q] &&
            mippresl_remove_column(work, record, j, stats, 1) == 0)
          return PASS_OUT_OF_MEMORY;
      } else {
        const int64_t nl = static_cast<int64_t>(intdata->int_upper[q]) - static_cast<int64_t>(m);
        if (nl <= intdata->int_lower[q]) continue;
        bblpdata_change_int_lower(lp, j, intdata->int_lower[q], static_cast<int32_t>(nl));
        intdata->int_lower[q] = static_cast<int32_t>(nl);
        lower[j] = static_cast<double>(nl);
        changed = true;
        if (intdata->int_upper[q] == intdata->int_lower[q] &&
            mippresl_remove_column(work, record, j, stats, 1) == 0)
          return PASS_OUT_OF_MEMORY;
      }
    }
    return changed ? PASS_CHANGED : PASS_UNCHANGED;
  }

  // Half rule: equal coefficients just above beta / 2 let one unit in and
  // two only within the feasibility tolerance; they snap to beta / 2 only
  // when two units break the row by no more than that tolerance.
  if (cntmin == n && cntmax == n && n > 1 && beta <= 2 * minc && 2 * minc <= beta + 10 * tolB &&
      2 * minc - beta > tolB / 10 && beta >= kHalfSmallBeta &&
      2 * minc - beta <= tol * std::max(1.0, beta)) {
    for (int32_t k = 0; k < n; ++k) cn[k] = beta / 2;
    mippre_coe_write_row(work, stats, i, s, beta / 2, beta, row);
    return PASS_CHANGED;
  }

  bool changed = false;
  if ((minc + cand > beta + tolB && cand < beta) ||
      (min2 != minc && max2 != maxc && min2 + max2 > beta + tolB && min2 < beta - minc &&
       nbin == n)) {
    // Pair rule: a column that fits with no other is raised to beta (not in
    // an equality); one that fits only with the single smallest column is
    // raised to beta - minc.
    for (int32_t k = 0; k < n; ++k) {
      const double ck = c[k];
      if (minc + ck <= lim) {
        if (min2 + ck <= lim) {
          cn[k] = ck;
        } else {
          const double t = beta - minc;
          cn[k] = ck < t && nbin == n && beta < kPairLargeBeta && !equality ? t : ck;
        }
      } else {
        cn[k] = equality ? ck : beta;
      }
      if (std::fabs(cn[k] - ck) > tolB) changed = true;
    }
    if (changed) {
      mippre_coe_write_row(work, stats, i, s, 1.0, beta, row);
      return PASS_CHANGED;
    }
  }

  // Lifting rule: with y_p at 1 the other columns fill at most A, so its
  // coefficient can be raised to beta - A.
  if (max2 <= beta - maxc || equality) return PASS_UNCHANGED;
  CoeSortRecord sorted[kMaxSorted];
  int32_t ns = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!(c[k] < beta)) continue;
    if (ns >= kMaxSorted) return PASS_UNCHANGED;
    sorted[ns++] = CoeSortRecord{k, col_nrows[column(k)], c[k]};
  }
  if (ns <= 1 || ns >= kMaxSorted || (ns >= kMaxSortedLater && work->coe_runs != 0))
    return PASS_UNCHANGED;
  mippre_sort_weight_records(sorted, ns);
  auto e = [&](int32_t p) { return sorted[p].value; };
  for (int32_t k = 0; k < n; ++k) cn[k] = c[k];
  bool stop = false;
  for (int32_t p = ns - 1; p >= 1 && !stop && lim <= minc + e(p - 1) + e(p); --p) {
    double A = 0.0;
    int32_t q = 0;
    if (e(0) + minc + e(p) < lim) {
      for (; q < p && e(q) + minc + e(p) < lim; ++q) {
        const int32_t j = column(sorted[q].pos);
        if (upper[j] >= BB_INF || lower[j] <= -BB_INF) {
          stop = true;
          break;
        }
        A += (upper[j] - lower[j]) * e(q);
      }
      if (stop) break;
    }
    if (q < p && e(p) + e(q) <= lim) A = std::max(A, beta - e(q));
    if (A < beta - tolB - e(p)) {
      cn[sorted[p].pos] = beta - A;
      changed = true;
    }
  }
  if (!changed) return PASS_UNCHANGED;
  mippre_coe_write_row(work, stats, i, s, 1.0, beta, row);
  return PASS_CHANGED;
}
