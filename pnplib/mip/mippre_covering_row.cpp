// The covering row step of the coefficient stage: a row read as
// sum c_k y_k >= beta (complemented, c_k > 0) drops the coefficients of
// columns that together can never cover beta, leaves when always met, is
// scaled when its coefficients are all equal and small, has its
// coefficients raised or lowered where two columns always cover beta (pair
// rule), becomes a row with coefficients 1 and 2 and right-hand side 2 when
// any two units cover (1-2 rule), and on binary rows becomes a cardinality
// row when the sorted coefficients show how many columns a cover needs.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_coefficient_rows.h"

namespace {

constexpr double kLargeBeta = 1e8;        // rule S leaves rows beyond this
constexpr double kSmallUniform = 0.01;    // equal coefficients below this are scaled
constexpr double kPairLargeBeta = 1e6;    // the pair rule raises only below this
constexpr double kPairChange = 1e-5;      // relative change the pair rule counts
constexpr double kOneTwoLargeBeta = 1e5;  // the 1-2 rule leaves rows beyond this
constexpr double kNearBeta = 0.9999;      // a coefficient this close to beta stops the 1-2 rule
constexpr double kCoverSmallBeta = 0.001;
constexpr int32_t kMaxSorted = 200;       // cover rules: fewer small columns than this
constexpr int32_t kMaxSortedLater = 10;   // ... and than this after the first dispatch

}  // namespace

PassResult mippre_tighten_covering_row(MipPresolveWork* work, int32_t i, BbLpData* lp, double s,
                                       BbIpData* /*intdata*/, double* /*rhs*/,
                                       const double* /*cost*/, double* lower, double* upper,
                                       int32_t* col_nrows, const MipParamBlock* params,
                                       PresolveCounts* stats, PresolveRecord* /*record*/,
                                       int32_t* idx, double* val, int32_t* /*iscratch*/) {
  const double tol = params->feasTol;
  const double tolB = std::max(tol, 1e-6);
  const double tiny = std::min(tol, 1e-9);
  const int32_t* colToInt = work->intdata->col_to_int;
  MippreCoeRow row{};
  if (!mippre_coe_read_row(work, i, s, false, idx, val, &row)) return PASS_UNCHANGED;
  const double beta = row.beta;
  const int32_t n = row.n;
  if (n == 0 || beta <= 0) return PASS_UNCHANGED;
  const double* c = row.c;
  double* cn = row.cn;
  auto column = [&](int32_t k) { return idx[k] < 0 ? -1 - idx[k] : idx[k]; };
  auto range = [&](int32_t k) {
    const int32_t j = column(k);
    return std::fabs(upper[j] - lower[j]);
  };

  int32_t nint = 0, nbin = 0, nsmall = 0, nbig = 0;
  double minc = c[0], maxc = c[0], maxsmall = 0.0, sumsmall = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t j = column(k);
    const bool integer = colToInt[j] >= 0;
    if (integer) {
      ++nint;
      if (upper[j] - lower[j] == 1.0) ++nbin;
    }
    minc = std::min(minc, c[k]);
    maxc = std::max(maxc, c[k]);
    if (c[k] < beta) {
      if (idx[k] >= 0 ? upper[j] > BB_INF_SUMS : lower[j] < -BB_INF_SUMS) return PASS_UNCHANGED;
      ++nsmall;
      maxsmall = std::max(maxsmall, c[k]);
      sumsmall += c[k] * range(k);
    } else {
      if (!integer) return PASS_UNCHANGED;
      ++nbig;
    }
  }
  const double coverGap = beta - tolB * (std::fabs(beta) + 1);

  // Rule S: the columns below beta cannot cover it together, so a cover
  // takes one column at or above beta and the others do not count.
  if (nsmall > 0 && sumsmall <= coverGap) {
    if (std::fabs(beta) >= kLargeBeta || nbig == 0) return PASS_UNCHANGED;
    for (int32_t k = 0; k < n; ++k) cn[k] = c[k] < beta ? 0.0 : c[k];
    mippre_coe_write_row(work, stats, i, s, 1.0, beta, row);
    return PASS_AGAIN;
  }
  if (nint < n) return PASS_UNCHANGED;

  int32_t cntmin = 0, cntmax = 0;
  double min2 = -1, max2 = -1, cand = -1;
  for (int32_t k = 0; k < n; ++k) {
    if (std::fabs(c[k] - minc) <= tiny) ++cntmin;
    else if (min2 < 0 || c[k] < min2) min2 = c[k];
    if (std::fabs(c[k] - maxc) <= tiny) ++cntmax;
    else if (max2 < 0 || c[k] > max2) max2 = c[k];
    if (c[k] + minc > beta + tolB && c[k] < beta - 1 - tolB) cand = c[k];
  }
  if (min2 < 0 || cntmin > 1) min2 = minc;
  if (max2 < 0 || cntmax > 1) max2 = maxc;
  if (cand < 0) cand = maxc;

  if (beta < std::min(minc, 1.0) * tolB) {
    const int r = mippresl_remove_row(i, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
    return pass_ends(r) ? as_pass_result(r) : PASS_CHANGED;
  }
  if (cntmin == n && minc < kSmallUniform) {
    for (int32_t k = 0; k < n; ++k) cn[k] = c[k];
    mippre_coe_write_row(work, stats, i, s, minc, beta, row);
    return PASS_CHANGED;
  }

  enum class Next { Pair, OneTwo, Cover };
  Next next = Next::OneTwo;
  if (minc + cand > beta + tolB + 1 && cand < beta) {
    next = Next::Pair;
  } else if (min2 != minc && max2 != maxc && max2 + min2 > beta && min2 < beta - 1 - minc) {
    next = nbin == n ? Next::Pair : Next::OneTwo;
  } else if (nbin == n && maxc == minc && std::fabs(maxc - beta) < tiny && maxc != 1) {
    for (int32_t k = 0; k < n; ++k) cn[k] = 1;
    mippre_coe_write_row(work, stats, i, s, 1.0, 1.0, row);
    return PASS_CHANGED;
  }

  if (next == Next::Pair) {
    // Two columns that always cover beta together: the larger coefficients
    // need no more than beta, the smaller ones can be raised to the point
    // where the smallest column is still missing one unit.
    bool changed = false;
    for (int32_t k = 0; k < n; ++k) {
      const double ck = c[k];
      if (minc + ck > (1 + tolB) * beta + 1) {
        cn[k] = ck > beta ? beta : ck;
      } else if (min2 + ck <= beta + tolB) {
        cn[k] = ck;
      } else {
        const double t = beta - 1 - minc;
        cn[k] = ck < t && nbin == n && beta < kPairLargeBeta ? t : ck;
      }
      if (std::fabs(cn[k] - ck) > kPairChange * (std::fabs(ck) + 1)) changed = true;
    }
    if (changed) {
      mippre_coe_write_row(work, stats, i, s, 1.0, beta, row);
      return PASS_CHANGED;
    }
    next = Next::Cover;
  }

  if (next == Next::OneTwo) {
    // Any two units cover beta and no single unit below beta does: the row
    // counts units, 2 for a column that covers alone.
    bool go = beta <= kOneTwoLargeBeta &&
              ((beta <= minc + min2 && min2 < beta - tolB) || (cntmin >= 2 && beta <= 2 * minc)) &&
              !(minc == 1 && beta == 2) && minc < beta - tolB;
    if (go) {
      int32_t count = 0;
      bool stopped = false;
      for (int32_t k = 0; k < n && !stopped; ++k) {
        if (c[k] < beta - tolB) {
          if (c[k] >= kNearBeta * beta) stopped = true;
          else ++count;
        }
      }
      if (stopped || n != row.len || count < 2 || (nbin != row.len && beta > 2 * minc)) go = false;
    }
    if (go) {
      bool differs = false;
      for (int32_t k = 0; k < n; ++k) {
        cn[k] = c[k] < beta - tolB ? 1.0 : 2.0;
        if (cn[k] != c[k]) differs = true;
      }
      if (differs) {
        mippre_coe_write_row(work, stats, i, s, 1.0, 2.0, row);
        return PASS_CHANGED;
      }
    }
  }

  // Cover rules on binary rows.
  if (row.ncont > 0 || nbin != n || sumsmall <= beta + tolB || beta <= kCoverSmallBeta)
    return PASS_UNCHANGED;
  if (sumsmall - maxsmall >= coverGap && work->coe_runs != 0) return PASS_UNCHANGED;
  if (lp->row_sense[i] == 0) return PASS_UNCHANGED;
  CoeSortRecord sorted[kMaxSorted];
  int32_t ns = 0;
  for (int32_t k = 0; k < n && ns < kMaxSorted; ++k)
    if (c[k] < beta) sorted[ns++] = CoeSortRecord{k, col_nrows[column(k)], c[k]};
  if (ns <= 1 || ns >= kMaxSorted || (ns >= kMaxSortedLater && work->coe_runs != 0))
    return PASS_UNCHANGED;
  if (nsmall >= kMaxSorted) return PASS_UNCHANGED;
  mippre_sort_weight_records(sorted, ns);
  auto e = [&](int32_t p) { return sorted[p].value; };
  const double cmax = e(ns - 1);
  // Records at or above beta cover alone: they get the new right-hand side.
  auto write = [&](double betaNew, PassResult result) {
    mippre_coe_write_row(work, stats, i, s, 1.0, betaNew, row);
    return result;
  };
  auto set_big = [&](double betaNew) {
    for (int32_t k = 0; k < n; ++k) cn[k] = c[k] < beta ? 0.0 : betaNew;
  };

  // Top cover: the K largest columns are each needed in every cover.
  {
    double acc = 0.0;
    int32_t t = ns - 1;
    for (; t >= 0; --t) {
      acc += e(t);
      if (acc >= beta) break;
    }
    if (t > 0 && sumsmall - e(t) < coverGap) {
      const double K = ns - t;
      set_big(K);
      for (int32_t p = 0; p < ns; ++p) cn[sorted[p].pos] = p >= t ? 1.0 : 0.0;
      return write(K, PASS_AGAIN);
    }
  }
  bool neighbour = false;
  if (ns > 2) {
    // Largest pair: the largest column with any of the columns from q on
    // covers, and every one of those is needed in a cover without it.
    int32_t q = 0;
    while (q < ns - 1 && e(q) + cmax < beta) ++q;
    if (q < ns - 1 && !(q == 0 && e(0) == 1)) {
      if (sumsmall - e(q) < coverGap && sumsmall - cmax < coverGap) {
        const double K = ns - q;
        set_big(K);
        for (int32_t p = 0; p < ns; ++p)
          cn[sorted[p].pos] = p == ns - 1 ? K - 1 : (p >= q ? 1.0 : 0.0);
        return write(K, PASS_AGAIN);
      }
    } else {
      neighbour = true;
    }
  }
  if (neighbour) {
    // Neighbour pair: any two of the columns from w on cover, and the
    // columns below w with the largest one do not.
    int32_t w = 0;
    double A = 0.0;
    while (w < ns - 1 && e(w) + e(w + 1) < beta) A += e(w++);
    if (w < ns - 1 && w != 0 && A + cmax < beta - 1 - tolB * std::fabs(beta)) {
      set_big(2.0);
      for (int32_t p = 0; p < ns; ++p) cn[sorted[p].pos] = p >= w ? 1.0 : 0.0;
      return write(2.0, PASS_AGAIN);
    }
  }
  // All small columns needed: a cover without a large column takes them all.
  if (e(0) == 1 || sumsmall - e(0) >= coverGap) return PASS_UNCHANGED;
  set_big(ns);
  for (int32_t p = 0; p < ns; ++p) cn[sorted[p].pos] = 1.0;
  return write(ns, PASS_CHANGED);
}
