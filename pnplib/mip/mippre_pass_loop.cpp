// One call of the MIP presolve pass loop: on the driver's first call the
// working copy is prepared (integer bounds, fixed columns, columns of
// infinite cost, redundant rows, scaling), then the opening phases, the
// sweeps and the closing stage run.
#include <climits>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_schedule.h"

namespace {

// Removes a fixed column: PASS_UNCHANGED, or PASS_OUT_OF_MEMORY when the
// undo push failed.
PassResult remove_fixed(MippreCall* c, int32_t j) {
  MipPresolveWork* w = c->work;
  const bool integer = w->intdata->col_to_int[j] >= 0;
  const int ok = integer ? mippresl_remove_column(w, c->record, j, c->stats, 1)
                         : mippresl_push_column_removed(w, c->record, j, c->stats);
  // Both reductions answer 0 on failure, while 0 as a PassResult means nothing changed, so their
  // answer has to be translated here and not passed on.
  return ok == 0 ? PASS_OUT_OF_MEMORY : PASS_UNCHANGED;
}

// The preparation of the first main call: PASS_UNCHANGED or a result to
// return.
PassResult prepare(MippreCall* c) {
  MipPresolveWork* w = c->work;
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  MippreSweepState& s = c->state;
  // Has to come before the column loop, which reads col_lower and col_upper. An infinite integer
  // bound is not copied, so the working copy keeps the bound it already had.
  for (int32_t k = 0; k < ip->nint; ++k) {
    const int32_t j = ip->int_list[k];
    if (ip->int_lower[k] > BB_INT_LO_INFINITE) w->col_lower[j] = ip->int_lower[k];
    if (ip->int_upper[k] < BB_INT_UP_INFINITE) w->col_upper[j] = ip->int_upper[k];
  }
  const double feas_tol = c->mip->feasTol, zero_tol = c->mip->zeroTol;
  for (int32_t j = 0; j < lp->ncols; ++j) {
    const LMatrix* cm = lp->col_matrix;
    w->col_nrows[j] = cm->start[j + 1] - cm->start[j];
    const double lo = w->col_lower[j], up = w->col_upper[j];
    if (lo > up + feas_tol) return PASS_INFEASIBLE;
    const int32_t q = ip->col_to_int[j];
    if (std::fabs(up - lo) < zero_tol) {
      if (remove_fixed(c, j) != PASS_UNCHANGED) return PASS_OUT_OF_MEMORY;
      s.result = PASS_CHANGED;
      continue;
    }
    // An integer column with huge bounds stays integer: turned continuous it
    // would leave the presolve without a record and come back fractional.
    if (std::fabs(w->cost[j]) * 1e-8 < BB_INF) continue;
    // An infinite cost puts the column at the bound it favours.
    const double sgn = lp->sense_mult * w->cost[j];
    // sense_mult folds the objective sense into the sign: a positive product means the column is
    // best at its lower bound, otherwise at its upper one.
    const bool at_lower = sgn > 0;
    const bool infinite = at_lower ? (lo <= BB_INT_LO_INFINITE) : (up >= BB_INT_UP_INFINITE);
    if (infinite) return PASS_UNBOUNDED;
    // Only a favoured bound of exactly 0 leads to a fix. A column with range [2, 5] that wants to
    // be low stays in the model unchanged.
    if ((at_lower ? lo : up) != 0.0) continue;
    if (at_lower) {
      if (q >= 0) {
        // The old bound is passed as an argument, so this call must precede the assignment that
        // overwrites int_upper[q].
        bblpdata_change_int_upper(lp, j, ip->int_upper[q], 0);
        ip->int_upper[q] = 0;
        ip->int_lower[q] = 0;
      } else {
        bblpdata_change_upper(lp, j, up, 0.0);
      }
      // Closes the range to [0, 0] in the working copy as well, for integer and continuous columns
      // alike, before the column goes to remove_fixed.
      w->col_upper[j] = 0.0;
    } else {
      if (q >= 0) {
        bblpdata_change_int_lower(lp, j, ip->int_lower[q], 0);
        ip->int_lower[q] = 0;
        ip->int_upper[q] = 0;
      } else {
        bblpdata_change_lower(lp, j, lo, 0.0);
      }
      w->col_lower[j] = 0.0;
    }
    if (remove_fixed(c, j) != PASS_UNCHANGED) return PASS_OUT_OF_MEMORY;
    s.result = PASS_CHANGED;
  }
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_type[i] != RC_REDUNDANT || (lp->row_flags[i] & BB_ROW_DROPPED) != 0) continue;
    int32_t out = 0;
    const int r = mippresl_remove_row(i, w, c->stats, 0, 0, nullptr, &out, nullptr, 0);
    if (r != PASS_UNCHANGED) return as_pass_result(r);
    s.result = PASS_CHANGED;
  }
  // The scale pass expects a compact column-wise matrix, so the entries of the columns removed
  // above have to go first.
  mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
  const PassResult r = mippre_run_pass(c, MIPPRE_PASS_SCALE);
  // PASS_OUT_OF_MEMORY is itself greater than PASS_UNCHANGED; tested after the next condition, it
  // would be taken for a change.
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r > PASS_UNCHANGED) {
    const PassResult a = mippre_report_pass(c, MIPPRE_PASS_SCALE);
    if (a != PASS_UNCHANGED) return a;
    // Scaling alters coefficients and bounds, so stale rows are recomputed before the classifier
    // looks at them.
    mippre_run_upkeep(c, MIPPRE_UPKEEP_RECOMPUTE_STALE_ROWS);
    *c->changed = 1;
    const PassResult k = mippre_run_upkeep(c, MIPPRE_UPKEEP_CLASSIFY_ROWS);
    if (k < 0) return mippre_row_outcome(k);
  }
  return PASS_UNCHANGED;
}

// The opening phases after the preparation: PASS_UNCHANGED or a result to
// return.
PassResult open_phases(MippreCall* c) {
  MippreSweepState& s = c->state;
  const bool int_rows = (c->level & MIPPRE_LEVEL_INT_ROWS) != 0;
  const PassResult r0 =
      mippre_run_pass(c, MIPPRE_PASS_INTEGRAL_ROWS, {.scaling = int_rows ? 1 : 0});
  if (int_rows) {
    if (pass_ends(r0)) return r0;
    if (r0 == PASS_AGAIN) *c->changed = 1;
  }
  // A removal made in prepare is still held in s.result, so it is enough to cause the report here
  // even if the pass above changed nothing.
  if (s.result == PASS_CHANGED) {
    const PassResult a = mippre_report_pass(c, MIPPRE_PASS_INTEGRAL_ROWS);
    if (a != PASS_UNCHANGED) return a;
  }
  if (int_rows && c->prepare == 1) {
    // In this mode implied bounds replace huge ones instead of tightening. The ordinary bound pass
    // follows only if continuous columns are left, that is, if cols exceeds int_cols.
    PassResult r = mippre_run_pass(c, MIPPRE_PASS_BOUNDS, {.replace_huge = 1});
    if (pass_changed(r)) {
      mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
      if (mippre_run_upkeep(c, MIPPRE_UPKEEP_CLASSIFY_ROWS) < 0) return PASS_INFEASIBLE;
    }
    if (!pass_ends(r) && c->stats->cols > c->stats->int_cols) {
      const PassResult r2 = mippre_run_pass(c, MIPPRE_PASS_BOUNDS);
      // A second answer of 0 must not hide a change made by the first call: 1 then 0 stays 1,
      // while 1 then -1 becomes -1.
      if (r2 != PASS_UNCHANGED) r = r2;
    }
    s.bound_calls = 1;
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    // A negative answer has two meanings: -1 is infeasible, -1 - (n + j) is column j driven
    // without limit by its cost (-14 for n = 10, j = 3). Hence the translation instead of a plain
    // PASS_INFEASIBLE.
    if (r < 0) return mippre_negative_outcome(c, r);
    if (r > PASS_UNCHANGED) {
      s.dirty = 1;
      s.result = PASS_CHANGED;
      const PassResult a = mippre_report_pass(c, MIPPRE_PASS_BOUNDS);
      if (a != PASS_UNCHANGED) return a;
      s.last_phase = 2;
      mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
    }
    const PassResult g = mippre_run_pass(c, MIPPRE_PASS_GUB_CONFLICT, {.classify = 1});
    if (g == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (g < 0) return PASS_INFEASIBLE;
    if (g > PASS_UNCHANGED) {
      const PassResult a = mippre_report_pass(c, MIPPRE_PASS_GUB_CONFLICT);
      if (a != PASS_UNCHANGED) return a;
      mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
      if (mippre_run_upkeep(c, MIPPRE_UPKEEP_CLASSIFY_ROWS) < 0) return PASS_INFEASIBLE;
    }
  }
  // Without divide only right-hand sides move: 4x + 6y <= 9 over integers has gcd 2 and becomes <=
  // 8. A negative answer names an equality without an integer point.
  const PassResult nr = mippre_run_pass(c, MIPPRE_PASS_NORMALIZE, {.integral_only = 1});
  if (nr < 0) return PASS_INFEASIBLE;
  // The classifier reads the entries of removed columns as fixed terms and
  // takes them off right-hand sides that already hold them: those entries
  // go first.
  if (nr > PASS_UNCHANGED) {
    mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
    if (mippre_run_upkeep(c, MIPPRE_UPKEEP_CLASSIFY_ROWS) < 0) return PASS_INFEASIBLE;
  }
  return PASS_UNCHANGED;
}

}  // namespace

PassResult runMIPPresolvePasses(MippreCall* c) {
  const BbLpData* lp = c->work->lp;
  c->fill_used = c->fill;
  // With quadratic constraints or cones, only a tenth of the fill above 100 counts: 300 gives 200
  // / 10 + 100 = 120. c->fill itself is kept, so repeated calls do not shrink it further.
  if (lp != nullptr && (lp->qc_nnz > 0 || lp->ncones > 0) && c->fill > 100)
    c->fill_used = (c->fill - 100) / 10 + 100;
  *c->changed = 0;
  c->state = MippreSweepState{};
  MippreSweepState& s = c->state;
  s.aggressive = (c->level & MIPPRE_LEVEL_NO_LIMITS) != 0;
  s.integer_rows = (c->level & MIPPRE_LEVEL_INT_ROWS) != 0;
  s.coe_on = (c->level & MIPPRE_LEVEL_COEFFICIENTS) != 0;
  // Runs opposite to the three flags above: 1 when the level bit is clear, 0 when it is set.
  s.dup_stage = (c->level & MIPPRE_LEVEL_DUPLICATES) == 0 ? 1 : 0;
  // Taken before prepare, so that its removals count against the starting sizes.
  c->start_cols = lp != nullptr ? lp->ncols : c->stats->cols;
  c->start_rows = lp != nullptr ? lp->nrows : c->stats->rows;
  if (c->prepare == 1) {
    const PassResult r = prepare(c);
    if (r != PASS_UNCHANGED) return r;
  }
  PassResult r = open_phases(c);
  if (r != PASS_UNCHANGED) return r;
  r = mippre_run_sweeps(c);
  // MIPPRE_SWEEPS_ENDED is the one answer that lets the closing stage run; every other is already
  // the result of the call.
  if (r != MIPPRE_SWEEPS_ENDED) return r;
  // The sweeps can end normally and still leave an interrupt or time stop in the state, which
  // skips the closing stage.
  if (s.stop_code == PASS_STOP_INTERRUPT || s.stop_code == PASS_STOP_TIME) return s.stop_code;
  if (c->first_run == 1 && s.integer_rows) {
    r = mippre_run_pass(c, MIPPRE_PASS_INTEGRAL_ROWS, {.scaling = 1});
    if (pass_ends(r)) return r;
    if (r == PASS_AGAIN) *c->changed = 1;
    r = mippre_run_pass(c, MIPPRE_PASS_IMPLIED_INTEGERS);
    if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (r != PASS_UNCHANGED) {
      const PassResult a = mippre_report_pass(c, MIPPRE_PASS_IMPLIED_INTEGERS);
      if (a != PASS_UNCHANGED) return a;
    }
  }
  if (!s.integer_rows) return s.result;
  // Unlike the variable-bound pass over binaries, this closing call visits the general integer
  // columns.
  r = mippre_run_pass(c, MIPPRE_PASS_VARIABLE_BOUNDS_END);
  if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r < 0) return PASS_INFEASIBLE;
  if (r > PASS_UNCHANGED) {
    mippre_run_upkeep(c, MIPPRE_UPKEEP_COMPACT_COLUMNS);
    const PassResult a = mippre_report_pass(c, MIPPRE_PASS_VARIABLE_BOUNDS_END);
    if (a != PASS_UNCHANGED) return a;
  }
  // With divide the rows themselves shrink: 4x + 6y <= 9 becomes 2x + 3y <= 4. A change made here
  // does not enter s.result.
  if (mippre_run_pass(c, MIPPRE_PASS_NORMALIZE, {.divide = 1}) < 0) return PASS_INFEASIBLE;
  return s.result;
}
