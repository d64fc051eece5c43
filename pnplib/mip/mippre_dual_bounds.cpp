// Dual bound tightening of the MIP presolve. A column that only helps its
// rows when raised (every row an inequality it pushes away from the limit)
// and that the objective prefers low never needs to lie above the value at
// which all its rows hold whatever the other columns do: its upper bound is
// cut there (and the mirror case for the lower bound). Rows that hold for
// every point within the bounds leave; rows that can never hold end the
// step as infeasible. Rows removed as redundant rest on the bounds of their
// columns: those bounds are written into the kept arrays, when given, so
// that a caller giving bounds back leaves them alone.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

// New bounds of this magnitude or more are not worth having.
constexpr double kBoundLimit = 1e5;

struct DualStep {
  MipPresolveWork* w;
  BbLpData* lp;
  BbIpData* ip;
  PresolveCounts* stats;
  double* kept_lower;
  double* kept_upper;
  int changed = 0;
  int removed = 0;

  int32_t int_index(int32_t j) const {
    return ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
  }
  bool lower_finite(int32_t j) const {
    const int32_t q = int_index(j);
    return w->col_lower[j] > -BB_INF_SUMS && (q < 0 || ip->int_lower[q] > BB_INT_LO_INFINITE);
  }
  bool upper_finite(int32_t j) const {
    const int32_t q = int_index(j);
    return w->col_upper[j] < BB_INF_SUMS && (q < 0 || ip->int_upper[q] < BB_INT_UP_INFINITE);
  }

  // Removes row r (upper: it is a <= row, else a >= row) when every live
  // column's bound that holds it is finite, copying those bounds into the
  // kept arrays. With all_or_nothing the copies are made only once the
  // whole row is known to qualify; otherwise as the scan goes.
  void remove_if_bounded(int32_t r, bool upper, bool all_or_nothing) {
    const LMatrix* rm = lp->row_matrix;
    for (int pass = all_or_nothing ? 0 : 1; pass < 2; ++pass) {
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        const int32_t k = rm->index[e];
        const double a = rm->value[e];
        if (w->col_nrows[k] < 0 || a == 0.0) continue;
        const bool needsUpper = (a > 0) == upper;
        if (needsUpper ? !(w->col_upper[k] < BB_INF_SUMS) : !(w->col_lower[k] > -BB_INF_SUMS))
          return;
        if (pass == 0) continue;
        if (needsUpper && kept_upper != nullptr) kept_upper[k] = w->col_upper[k];
        if (!needsUpper && kept_lower != nullptr) kept_lower[k] = w->col_lower[k];
      }
    }
    mippresl_remove_row(r, w, stats, 0, 0, nullptr, nullptr, nullptr, 0);
    changed = removed = 1;
  }

  void set_upper(int32_t j, double v) {
    const int32_t q = int_index(j);
    if (q < 0) {
      bblpdata_change_upper(lp, j, w->col_upper[j], v);
    } else {
      const int32_t iv = static_cast<int32_t>(v);
      bblpdata_change_int_upper(lp, j, ip->int_upper[q], iv);
      ip->int_upper[q] = iv;
    }
    w->col_upper[j] = v;
    changed = 1;
  }
  void set_lower(int32_t j, double v) {
    const int32_t q = int_index(j);
    if (q < 0) {
      bblpdata_change_lower(lp, j, w->col_lower[j], v);
    } else {
      const int32_t iv = static_cast<int32_t>(v);
      bblpdata_change_int_lower(lp, j, ip->int_lower[q], iv);
      ip->int_lower[q] = iv;
    }
    w->col_lower[j] = v;
    changed = 1;
  }

  // Scans column j's rows for the value beyond which each of them holds
  // whatever the other columns do; raise: the column helps its rows when
  // raised (the value is a floor, the best is the largest), else when
  // lowered. Rows already holding at the column's own bound go to rows
  // (-1 - r for a <= row, r for a >= row). False when the scan aborted.
  bool scan(int32_t j, bool raise, double* best, int32_t* rows, int32_t* count) const {
    const LMatrix* cm = lp->col_matrix;
    const double own = raise ? w->col_lower[j] : w->col_upper[j];
    const int ownFinite = raise ? lower_finite(j) : upper_finite(j);
    *best = raise ? -BB_INF : BB_INF;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      const double a = cm->value[e];
      if (a == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
      const int32_t s = lp->row_sense[r];
      if (s == BB_SENSE_FREE) continue;
      if ((lp->row_flags[r] & (BB_ROW_NONLINEAR | BB_ROW_STALE)) || s == BB_SENSE_E) return false;
      if (raise ? a * s > 0 : a * s < 0) return false;
      // A <= row needs the other columns' maxima, a >= row their minima.
      const bool le = s == BB_SENSE_L;
      const int32_t others = lp->row_nnz[r] - 1 - 1;
      const int32_t finite = (le ? lp->max_finite[r] : lp->min_finite[r]) - ownFinite;
      if (others != finite) return false;
      // Only j's term on the side read here leaves the sums.
      const BbBound ownSide = raise ? BbBound{own, 0.0, ownFinite != 0, false}
                                    : BbBound{0.0, own, false, ownFinite != 0};
      const BbTerms rest = mippresl_row_rest(w, r, j, a, ownSide);
      if ((le ? rest.max_finite : rest.min_finite) != rest.terms - 1) return false;
      const double bound = (le ? rest.minus_max : rest.minus_min) / a;
      if (raise ? bound <= own : bound >= own) rows[(*count)++] = le ? -1 - r : r;
      *best = raise ? std::max(*best, bound) : std::min(*best, bound);
    }
    return true;
  }
};

}  // namespace

PassResult mippre_dual_bound_tightening(MipPresolveWork* work, const MipParamBlock* params,
                                        PresolveRecord* record, PresolveCounts* stats,
                                        int32_t* iscratch, double* kept_lower, double* kept_upper) {
  BbLpData* lp = work->lp;
  DualStep d{work, lp, work->intdata, stats, kept_lower, kept_upper};
  const double tol = std::max(params->intTol, 1e-6);
  const int32_t n = lp->ncols;
  for (int32_t j = 0; j < n; ++j) {
    if (work->col_lower[j] == work->col_upper[j] || work->col_nrows[j] <= 0) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) continue;
    const double cs = work->cost[j] * lp->sense_mult;
    const int16_t cls = lp->col_class != nullptr ? lp->col_class[j] : CC_UNCLASSIFIED;
    const bool integer = d.int_index(j) >= 0;
    const double l = work->col_lower[j], u = work->col_upper[j];
    int32_t count = 0;
    double best = 0.0;
    bool done = false;
    if (cls == CC_UP_FREE && cs >= 0) {
      const bool complete = d.scan(j, true, &best, iscratch, &count);
      if (complete && integer && std::fabs(best) < kBoundLimit && best < u - tol) {
        const double t = std::trunc(best + 0.5);
        best = t >= best ? t : t + 1;
      }
      if (complete && best < u - tol && std::fabs(best) < kBoundLimit &&
          std::max(best, l) < u) {
        d.set_upper(j, std::max(best, l));
        done = true;
      }
    } else if (cls == CC_DOWN_FREE && cs <= 0) {
      const bool complete = d.scan(j, false, &best, iscratch, &count);
      if (complete && integer && std::fabs(best) < kBoundLimit && best > l + tol) {
        const double t = std::trunc(best + params->intTol);
        best = t > best ? t - 1 : t;
      }
      if (complete && best > l + tol && std::fabs(best) < kBoundLimit &&
          std::min(best, u) > l) {
        d.set_lower(j, std::min(best, u));
        done = true;
      }
    }
    if (!done) {
      for (int32_t t = 0; t < count; ++t) {
        const int32_t e = iscratch[t];
        const int32_t r = e < 0 ? -1 - e : e;
        if (lp->row_sense[r] == BB_SENSE_E || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
        d.remove_if_bounded(r, e < 0, true);
      }
    }
    if (work->col_nrows[j] == 1 && work->col_lower[j] != work->col_upper[j]) {
      const int r = mippresl_process_column_singleton(work, record, params, stats, 0, j, 0, 0,
                                                      nullptr, kept_lower, kept_upper);
      if (pass_ends(r)) return as_pass_result(r);
      if (r > PASS_UNCHANGED) d.changed = 1;
    }
  }
  const BbIpData* ip = d.ip;
  for (int32_t r = 0; r < lp->nrows; ++r) {
    if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    const int32_t s = lp->row_sense[r];
    if (s == BB_SENSE_E) continue;
    int t = mippresl_check_row_activity(lp, r, params->feasTol, params->zeroTol);
    if (t == -1) {
      if (!(lp->row_flags[r] & BB_ROW_DOUBTFUL)) return PASS_INFEASIBLE;
      bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper,
                             ip != nullptr ? ip->col_to_int : nullptr,
                             ip != nullptr ? ip->int_lower : nullptr,
                             ip != nullptr ? ip->int_upper : nullptr, r, work->col_nrows);
      t = mippresl_check_row_activity(lp, r, params->feasTol, params->zeroTol);
      if (t == -1) return PASS_INFEASIBLE;
    }
    if (t == 1 && s != BB_SENSE_FREE) d.remove_if_bounded(r, s == BB_SENSE_L, false);
  }
  // A row that left counts on top of the change.
  if (d.removed != 0) return PASS_AGAIN;
  return pass_changed_if(d.changed);
}
