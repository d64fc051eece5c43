// The implied-bound step of the MIP presolve: the lighter round of bound
// work that the pass loop runs where it does not run the full bound pass.
// Integer bounds are propagated and fixed integers leave (their rows'
// bounds followed up); continuous columns take the bounds their rows and
// the objective cutoff imply where they are linked to integer structure, or
// only report them; a closing dual bound tightening follows any change.
// Nothing is given back: what the step tightens stays tightened.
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

constexpr double kNewUpperLimit = 1e5;   // an implied bound replacing no bound
constexpr double kNewLowerLimit = -1e8;
// A bound of this magnitude or more stands for none here: stepping it
// inwards by the row sums it feeds (-1e20, -1.1e19, -1.2e18 ... from one
// call to the next) leaves bounds the LP cannot work beside.
constexpr double kHugeBound = 1e15;
constexpr int32_t kMaxRounds = 10;
// Set on a column by probing: it counts as linked to integer structure.
constexpr int16_t kColProbed = 0x1000;

// Runs the row bound-tightening pass over the rows of every listed column
// that has left, from list[start] while the pass appends the columns it
// fixes. PASS_UNCHANGED, or a result that ends the pass.
PassResult follow_removed(MipPresolveWork* w, PresolveRecord* record, const MipParamBlock* params,
                          PresolveCounts* stats, int32_t* list, int32_t* count, int32_t n) {
  const LMatrix* cm = w->lp->col_matrix;
  for (int32_t t = 0; t < *count; ++t) {
    const int32_t c = list[t];
    if (w->col_nrows[c] >= 0) continue;
    const int32_t s = cm->start[c];
    const int r = mippresl_tighten_bounds_pass(w, record, params, stats, cm->start[c + 1] - s,
                                               cm->index + s, nullptr, nullptr, count, list,
                                               list + n, n, 0);
    if (pass_ends(r)) return as_pass_result(r);
  }
  return PASS_UNCHANGED;
}

}  // namespace

PassResult mippre_implied_bound_step(MipPresolveWork* work, const MipParamBlock* params,
                                     PresolveRecord* record, PresolveCounts* stats,
                                     double* dscratch, int32_t* iscratch, int32_t* report_out) {
  (void)dscratch;
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const int32_t n = lp->ncols;
  const double p = params->feasTol, z = params->zeroTol, t5 = std::max(1e-5, p);
  lp->obj_flags |= BB_ROW_STALE;
  int int_changed = 0, changed = 0, rounds = 0, rc = 0;
  do {
    *report_out = 0;
    rc = 0;
    if (ip != nullptr && ip->nint > 0) {
      const int r = bblpdata_tighten_and_store_bounds(
          lp, nullptr, 0, ip->nint, params->intTol, work->cutoff_flag, work->cutoff,
          ip->int_list, ip->col_to_int, ip->int_lower, ip->int_upper, work->row_rhs,
          work->col_lower, work->col_upper, nullptr, work->col_nrows, nullptr, 1, 0);
      if (r < 0) return PASS_INFEASIBLE;
      if (r > 0) {
        int_changed = 1;
        int32_t count = 0;
        for (int32_t k = 0; k < ip->nint; ++k) {
          const int32_t c = ip->int_list[k];
          if (c < 0 || work->col_nrows[c] < 0 || ip->int_lower[k] != ip->int_upper[k]) continue;
          mippresl_mark_column_rows(work, c);
          if (mippresl_remove_column(work, record, c, stats, 1) == 0) return PASS_OUT_OF_MEMORY;
          iscratch[count++] = c;
        }
        const PassResult f = follow_removed(work, record, params, stats, iscratch, &count, n);
        if (f != PASS_UNCHANGED) return f;
      }
    }
    if (stats->int_cols < stats->cols) {
      for (int32_t j = 0; j < n; ++j) {
        if (work->col_nrows[j] < 0 || (ip != nullptr && ip->col_to_int[j] >= 0)) continue;
        const double l = work->col_lower[j], u = work->col_upper[j];
        if (std::fabs(l - u) < z) {
          if (l < u) bblpdata_change_upper(lp, j, u, l);
          work->col_upper[j] = l;
          mippresl_mark_column_rows(work, j);
          if (mippresl_push_column_removed(work, record, j, stats) == 0) return PASS_OUT_OF_MEMORY;
          changed = 1;
        } else {
          ColumnBounds b{};
          mippresl_column_bounds_from_rows(work, j, work->cutoff_flag, work->cutoff, &b);
          const bool linked =
              b.special || (lp->col_flags != nullptr && (lp->col_flags[j] & kColProbed));
          const bool lfin = l > -BB_INF_SUMS && l > -kHugeBound;
          const bool ufin = u < BB_INF_SUMS && u < kHugeBound;
          if (b.has_upper && u < b.upper) {
            b.has_upper = 0;
            b.upper = u;
          }
          if (b.has_lower && l > b.lower) {
            b.has_lower = 0;
            b.lower = l;
          }
          const double LO = b.lower, UP = b.upper;
          bool fixed = false;
          if ((b.has_upper || ufin) && (b.has_lower || lfin)) {
            if (LO > UP + p * (std::fabs(UP) + 1)) return PASS_INFEASIBLE;
            if (std::fabs(UP - LO) < z * (std::fabs(UP) + 1)) {
              const double mid = (UP + LO) / 2;
              if (mid < u) bblpdata_change_upper(lp, j, u, mid);
              if (mid > l) bblpdata_change_lower(lp, j, l, mid);
              work->col_lower[j] = work->col_upper[j] = mid;
              rc = changed = 1;
              if (mippresl_push_column_removed(work, record, j, stats) == 0)
                return PASS_OUT_OF_MEMORY;
              fixed = true;
            }
          }
          if (!fixed && !(UP < LO - z * (std::fabs(UP) + 1))) {
            if (linked) {
              bool took = false;
              if (b.has_upper &&
                  (ufin ? UP < u - t5 * (std::fabs(u) + 1) : UP < kNewUpperLimit)) {
                bblpdata_change_upper(lp, j, u, UP);
                work->col_upper[j] = UP;
                changed = took = true;
                if (work->col_lower[j] >= 0) rc = 1;
              }
              if (b.has_lower &&
                  (lfin ? l < LO - t5 * (std::fabs(l) + 1) : LO > kNewLowerLimit)) {
                bblpdata_change_lower(lp, j, l, LO);
                work->col_lower[j] = LO;
                changed = took = true;
              }
              if (took) mippresl_mark_column_rows(work, j);
            } else if (!b.only_continuous) {
              if ((b.has_upper && UP < u - p * std::max(std::fabs(u), 1.0)) ||
                  (b.has_lower && LO > l + p * std::max(std::fabs(l), 1.0)))
                *report_out = 1;
            }
          }
        }
        if (work->col_nrows[j] == -1) {
          int32_t count = 1;
          iscratch[0] = j;
          const PassResult f = follow_removed(work, record, params, stats, iscratch, &count, n);
          if (f != PASS_UNCHANGED) return f;
        }
      }
    }
    ++rounds;
  } while (rc != 0 && rounds <= kMaxRounds);
  PassResult dual = PASS_UNCHANGED;
  if (int_changed || rc != 0) {
    dual = mippre_dual_bound_tightening(work, params, record, stats, iscratch, nullptr, nullptr);
    if (dual < 0) return PASS_INFEASIBLE;
    if (dual >= PASS_OUT_OF_MEMORY) return dual;
  }
  return pass_changed_if(changed || int_changed || dual > PASS_UNCHANGED);
}
