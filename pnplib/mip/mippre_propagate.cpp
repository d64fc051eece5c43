// The bound pass of the MIP presolve. Propagation over the rows' activity
// ranges serves reasoning (fixings, integer bounds, redundant rows); the
// reduced model should not carry the implied bounds of continuous columns,
// which only make its LPs more degenerate. So integer bounds are kept, and a
// continuous column keeps a tightened bound only where a rule needs it; the
// others are given back at the end of the pass. A row removed because it
// held within tightened bounds pins those bounds (the dual tightening writes
// them into the kept arrays).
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

constexpr int32_t kMaxInnerRounds = 11;
constexpr double kTolGrowthLimit = 1e-5;  // the propagation tolerance grows while below
constexpr double kKeepLimit = 1e5;        // rules K1, K2 and B2
constexpr double kSwitchKeepLimit = 1e8;  // rule B1; the huge entry bounds of rule K5
constexpr double kSmallIntegerUpper = 1e4;
constexpr int16_t kColProbed = 0x1000;

struct Keeper {
  MipPresolveWork* w;
  BbLpData* lp;
  double* kept_lower;
  double* kept_upper;
  int changed = 0;

  bool continuous(int32_t j) const {
    const BbIpData* ip = w->intdata;
    return ip == nullptr || ip->col_to_int == nullptr || ip->col_to_int[j] < 0;
  }
  bool fixed(int32_t j) const { return w->col_lower[j] == w->col_upper[j]; }
  bool differs(int32_t j) const {
    return w->col_lower[j] != kept_lower[j] || w->col_upper[j] != kept_upper[j];
  }
  // Keeps column j's bounds that lie inside +-limit; changed and the rows
  // marked when anything was kept.
  void keep(int32_t j, double limit) {
    bool stored = false;
    if (w->col_lower[j] > -limit && w->col_lower[j] != kept_lower[j]) {
      kept_lower[j] = w->col_lower[j];
      stored = true;
    }
    if (w->col_upper[j] < limit && w->col_upper[j] != kept_upper[j]) {
      kept_upper[j] = w->col_upper[j];
      stored = true;
    }
    if (stored) {
      changed = 1;
      mippresl_mark_column_rows(w, j);
    }
  }

  void row_rules(int32_t r) {
    const LMatrix* rm = lp->row_matrix;
    const uint8_t cls = lp->row_type[r];
    if (cls == RC_SWITCH || cls == RC_INT_CONT) {
      for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
        const int32_t j = rm->index[e];
        if (w->col_nrows[j] < 0 || !continuous(j) || fixed(j)) continue;
        keep(j, kSwitchKeepLimit);
        break;
      }
      return;
    }
    if (cls != RC_DISAGG && cls != RC_MIXED_BIN && cls != RC_DISAGG_EXACT &&
        cls != RC_BIN_MIN_TIGHT && cls != RC_BIN_MAX_TIGHT && cls != RC_DISAGG_LOOSE)
      return;
    int32_t integers = 0;
    bool small = false;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t j = rm->index[e];
      if (w->col_nrows[j] < 0 || continuous(j) || fixed(j) || rm->value[e] == 0.0) continue;
      ++integers;
      const double l = w->col_lower[j], u = w->col_upper[j];
      small = (l == 0.0 && u == 1.0) || (l >= 0 && u <= kSmallIntegerUpper);
    }
    if (integers != 1 || !small) return;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t j = rm->index[e];
      if (w->col_nrows[j] >= 0 && continuous(j) && !fixed(j)) keep(j, kKeepLimit);
    }
  }

  // Rule K3: a continuous column alone in its one row keeps its bounds.
  bool alone_in_row(int32_t j) const {
    const LMatrix* cm = lp->col_matrix;
    const LMatrix* rm = lp->row_matrix;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t r = cm->index[e];
      if (cm->value[e] == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
      for (int32_t t = rm->start[r]; t < rm->start[r + 1]; ++t) {
        const int32_t k = rm->index[t];
        if (k != j && rm->value[t] != 0.0 && w->col_nrows[k] > 0 && continuous(k)) return false;
      }
      return true;
    }
    return false;
  }
};

}  // namespace

PassResult mippre_propagate_bounds(MipPresolveWork* work, int32_t, const MipParamBlock* params,
                                   double* dscratch, PresolveRecord* record, int32_t,
                                   PresolveCounts* stats, int32_t* iscratch, int coe,
                                   int32_t* relaxed_out, int32_t* coe_ran_out, int mode) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const int32_t n = lp->ncols;
  double* kept_upper = dscratch;
  double* kept_lower = dscratch + n;
  std::copy(work->col_upper, work->col_upper + n, kept_upper);
  std::copy(work->col_lower, work->col_lower + n, kept_lower);
  lp->obj_flags |= BB_ROW_STALE;
  *relaxed_out = 0;
  const int32_t* colToInt = ip != nullptr ? ip->col_to_int : nullptr;
  int32_t* intLower = ip != nullptr ? ip->int_lower : nullptr;
  int32_t* intUpper = ip != nullptr ? ip->int_upper : nullptr;
  const int32_t nint = ip != nullptr ? ip->nint : 0;
  double tol = params->feasTol;
  int rows_removed = 0;
  for (int32_t i = 0;; ++i) {
    int32_t j = 0;
    int rc = 0;
    do {
      rc = 0;
      if (stats->int_cols < stats->cols) {
        rc = bblpdata_tighten_column_bounds(lp, work->col_lower, work->col_upper, work->row_rhs,
                                            work->cutoff_flag, work->cutoff, colToInt, intLower,
                                            intUpper, 0, mode, tol, params->zeroTol,
                                            work->col_nrows);
        if (rc != 0 && j >= 3 && tol < kTolGrowthLimit) tol *= 10;
        if (rc == -1) return PASS_INFEASIBLE;
      }
      if (nint > 0) {
        const int r = bblpdata_tighten_and_store_bounds(
            lp, nullptr, 0, nint, params->intTol, work->cutoff_flag, work->cutoff, ip->int_list,
            colToInt, intLower, intUpper, work->row_rhs, work->col_lower, work->col_upper,
            nullptr, work->col_nrows, nullptr, 1, 0);
        if (r < 0) return PASS_INFEASIBLE;
        if (r > 0) rc = 1;
      }
      ++j;
    } while (rc != 0 && j < kMaxInnerRounds);
    if (rc != 0) break;  // the round limit ends propagation without a dual step
    PassResult d = PASS_UNCHANGED;
    if (coe == 0 && (i == 0 || j >= 2)) {
      d = mippre_dual_bound_tightening(work, params, record, stats, iscratch, kept_lower,
                                       kept_upper);
      // A column the cost drives without limit (-1 - (n + j)) is passed
      // up as such: it says nothing about the rows' feasibility.
      if (d < 0) return d < -n ? d : PASS_INFEASIBLE;
      if (d >= PASS_OUT_OF_MEMORY) return d;
      if (d == PASS_AGAIN) rows_removed = 1;
    }
    if (d == PASS_UNCHANGED) break;
  }

  PassResult coe_result = PASS_UNCHANGED;
  if (coe) {
    *coe_ran_out = 0;
    const PassResult v = mippre_tighten_variable_bound_rows(work, params, stats, 0, iscratch);
    if (pass_ends(v)) return v;
    if (v != PASS_UNCHANGED) mippresl_compact_columns(lp, work->col_nrows, 1);
    coe_result = v;
    bool anyFixed = false;
    for (int32_t c = 0; c < n && !anyFixed; ++c)
      anyFixed = work->col_nrows[c] >= 0 &&
                 std::fabs(work->col_upper[c] - work->col_lower[c]) < params->zeroTol;
    if (!anyFixed) {
      const PassResult t = mippre_coefficient_tightening(work, params, stats, record, iscratch,
                                                         dscratch + 2 * n);
      if (pass_ends(t)) return t;
      *coe_ran_out = 1;
      if (t != PASS_UNCHANGED) mippresl_compact_rows(lp, work->col_nrows, 1);
      coe_result = t;
    }
  }

  Keeper k{work, lp, kept_lower, kept_upper};
  for (int32_t r = 0; r < lp->nrows; ++r) {
    if (lp->row_flags[r] & BB_ROW_DROPPED) continue;
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper, colToInt,
                             intLower, intUpper, r, work->col_nrows);
    k.row_rules(r);
  }
  for (int32_t j = 0; j < n; ++j) {
    const int32_t rows = work->col_nrows[j];
    const bool cont = k.continuous(j);
    if (rows >= 1 && !k.fixed(j) && k.differs(j) && cont && work->col_mark != nullptr &&
        work->col_mark[j] != 0)
      k.keep(j, kKeepLimit);
    if (rows >= 0 && k.differs(j) && cont && lp->col_flags != nullptr &&
        (lp->col_flags[j] & kColProbed))
      k.keep(j, kKeepLimit);
    if (rows == 1 && !k.fixed(j) && k.differs(j) && cont && k.alone_in_row(j)) {
      kept_lower[j] = work->col_lower[j];
      kept_upper[j] = work->col_upper[j];
      k.changed = 1;
      mippresl_mark_column_rows(work, j);
    }
    if (rows < 0) continue;
    double& lo = work->col_lower[j];
    double& up = work->col_upper[j];
    if (!cont) {
      if (k.differs(j)) k.changed = 1;
      if (std::fabs(up - lo) <= params->zeroTol) {
        mippresl_mark_column_rows(work, j);
        if (mippresl_remove_column(work, record, j, stats, 1) == 0) return PASS_OUT_OF_MEMORY;
      }
      continue;
    }
    // Rule K5: a huge entry bound the rows brought into range is kept.
    if (kept_upper[j] != up && kept_upper[j] > kSwitchKeepLimit && kept_upper[j] < BB_INF &&
        up < kSwitchKeepLimit) {
      kept_upper[j] = up;
      k.changed = 1;
    }
    if (kept_lower[j] != lo && kept_lower[j] < -kSwitchKeepLimit && kept_lower[j] > -BB_INF &&
        lo > -kSwitchKeepLimit) {
      kept_lower[j] = lo;
      k.changed = 1;
    }
    if (std::fabs(up - lo) <= params->zeroTol) {
      if (mippresl_push_column_removed(work, record, j, stats) == 0) return PASS_OUT_OF_MEMORY;
      mippresl_mark_column_rows(work, j);
      k.changed = 1;
      continue;
    }
    if (!k.differs(j)) continue;
    *relaxed_out = 1;
    const bool nonlinear = lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
    if (kept_upper[j] >= BB_INF && kept_lower[j] <= -BB_INF && !nonlinear) {
      // A free column whose rows give it a sign keeps the sign.
      if (lo >= 0) {
        if (lo != 0.0) bblpdata_change_lower(lp, j, lo, 0.0);
        lo = kept_lower[j] = 0.0;
        mippresl_mark_column_rows(work, j);
        k.changed = 1;
      } else if (up <= 0) {
        if (up != 0.0) bblpdata_change_upper(lp, j, up, 0.0);
        up = kept_upper[j] = 0.0;
        mippresl_mark_column_rows(work, j);
        k.changed = 1;
      }
    }
    if (up != kept_upper[j] && up < BB_INF) {
      if (up < BB_INF_SUMS) bblpdata_change_upper(lp, j, up, kept_upper[j]);
      up = kept_upper[j];
    }
    if (lo != kept_lower[j] && lo != 0.0 && lo > -BB_INF) {
      if (lo > -BB_INF_SUMS) bblpdata_change_lower(lp, j, lo, kept_lower[j]);
      lo = kept_lower[j];
    }
  }
  const int base = k.changed || rows_removed ? 1 : 0;
  const int changes = coe_result + base;
  return changes >= 2 ? PASS_AGAIN : pass_changed_if(changes > 0);
}
