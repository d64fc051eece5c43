// The schedule table of the library: the passes, the upkeep of the copy and
// the phase report.
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdrp.h"
#include "pnplib/mip/mipdub.h"
#include "pnplib/mip/mipeli.h"
#include "pnplib/mip/mipgub.h"
#include "pnplib/mip/mippre_passes.h"
#include "pnplib/mip/mippre_schedule.h"
#include "pnplib/mip/mippro.h"

namespace {


// The integer scratch is split in two: the first nrows + 1 entries serve as one array and the
// rest, from entry nrows + 1 on, as another. With 3 rows the second starts at entry 4. The row
// count is read at each call because the copy may have changed size since the last one.
PassResult integralize(MippreCall* c, const MipprePassArgs& a) {
  const int32_t m = c->work->lp->nrows;
  return as_pass_result(mippresl_integralize_rows(c->work, c->record, c->mip, c->work->col_mark,
                                                  c->int_scratch, c->int_scratch + m + 1,
                                                  a.scaling));
}
PassResult implied_integers(MippreCall* c, const MipprePassArgs&) {
  return mippre_convert_implied_integers(c->work, c->mip, c->stats, c->record, c->work->col_mark,
                                         c->int_scratch);
}
// A negative answer leaves here untranslated, in row codes (-1 - i), and has to be read with
// mippre_row_outcome. With 3 columns, row 5 gives -6; mippre_negative_outcome would find that
// below -3 and call the model unbounded.
PassResult row_pass(MippreCall* c, const MipprePassArgs& a) {
  return mippre_row_reduction_pass(c->work, c->record, c->mip, c->stats, c->dbl_scratch,
                                   c->int_scratch, 0, a.allow_doubletons, nullptr, nullptr);
}
// The hint is handed over by address, so it lives in the sweep state from one call to the next.
// Negative answers are in column codes for mippre_negative_outcome: with start_cols 4, column 1
// gives -2 when its bounds cross and -1 - (4 + 1) = -6, below -4, when it is unbounded.
PassResult column_pass(MippreCall* c, const MipprePassArgs&) {
  return mippre_column_singleton_pass(c->work, c->record, c->mip, c->state.extra_sweep,
                                      &c->state.column_pass_hint, c->stats);
}
// Serves both the bound phase and the coefficient mode, told apart by a.coefficients. Besides the
// answer, it reports through state.relaxed and state.coe_ran, which must be read from the state
// after the call. A report under this pass's id carries the label "spb" in either mode.
PassResult propagate(MippreCall* c, const MipprePassArgs& a) {
  return mippre_propagate_bounds(c->work, 0, c->mip, c->dbl_scratch, c->record, 0, c->stats,
                                 c->int_scratch, a.coefficients, &c->state.relaxed,
                                 &c->state.coe_ran, a.replace_huge);
}
PassResult implied_bounds(MippreCall* c, const MipprePassArgs&) {
  int32_t report = 0;
  return mippre_implied_bound_step(c->work, c->mip, c->record, c->stats, c->dbl_scratch,
                                   c->int_scratch, &report);
}
PassResult knapsack(MippreCall* c, const MipprePassArgs&) {
  // The item buffer lives for this one call, and a failed allocation is turned into
  // PASS_OUT_OF_MEMORY, so that the pass loop gets an ordinary result to act on instead of an
  // exception.
  try {
    // One item per column of the copy as it stands now, plus one, so that the buffer is not empty
    // even when no columns are left.
    std::vector<MippreKnapsackItem> items(static_cast<size_t>(c->work->lp->ncols) + 1);
    return mippre_single_knapsack_fixing(c->work, c->mip, c->record, c->stats, items.data());
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
}
// One call reads the rows in one direction; a caller that wants both signs makes two calls, with
// a.direction 1 and -1. Allocation failure is answered as in knapsack.
PassResult equalities(MippreCall* c, const MipprePassArgs& a) {
  try {
    std::vector<MippreEqualityTerm> terms(static_cast<size_t>(c->work->lp->ncols) + 1);
    return mippre_tighten_integer_equalities(c->work, c->mip, a.direction, terms.data());
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
}
// Both settings are plain integers side by side, so exchanging them would compile without
// complaint: integral_only comes first, then divide.
PassResult normalize_rows(MippreCall* c, const MipprePassArgs& a) {
  return mippre_normalize_rows(c->work, c->int_scratch, c->mip, a.integral_only, a.divide);
}
PassResult sp4(MippreCall* c, const MipprePassArgs&) {
  return mippre_sp4_pass(c->work, c->mip, c->stats, c->record, c->int_scratch, c->dbl_scratch);
}
PassResult scale(MippreCall* c, const MipprePassArgs&) {
  return mippre_scale_pass(c->work, c->record, c->stats, c->mip);
}
PassResult shift_unit_range(MippreCall* c, const MipprePassArgs&) {
  return mippre_shift_unit_range_integers(c->work, c->mip, c->record, c->stats);
}
// Integer columns left with bounds 0 and 1 count as binaries.
void count_new_binaries(MippreCall* c) {
  MipPresolveWork* w = c->work;
  const BbIpData* ip = w->intdata;
  for (int32_t j = 0; j < w->lp->ncols; ++j) {
    // Bounds of integer columns are kept by integer index, not by column; a negative q means that
    // column j is not an integer column and has no entry there.
    const int32_t q = ip->col_to_int[j];
    // Skipping columns whose flag is already set makes the function repeatable: however many
    // passes call it, a column is added to bin_cols once.
    if (q < 0 || w->col_nrows[j] < 0 || w->col_flag[j] != 0) continue;
    // The bounds must be exactly 0 and 1. A column fixed at 0..0 does not qualify, nor does one
    // with range 1..2, which has to be shifted to 0 first.
    if (ip->int_lower[q] == 0 && ip->int_upper[q] == 1) {
      w->col_flag[j] = 1;
      ++c->stats->bin_cols;
    }
  }
}
// "spd".
PassResult dual_reductions(MippreCall* c, const MipprePassArgs& a) {
  MipPresolveWork* w = c->work;
  // Sized by the larger dimension, so the same buffers can be indexed by row or by column. With 5
  // columns and 8 rows nm is 9, giving 18 integers and 9 reals, all starting at zero.
  const size_t nm = static_cast<size_t>(std::max(w->lp->ncols, w->lp->nrows)) + 1;
  PassResult r = PASS_UNCHANGED;
  try {
    std::vector<int32_t> ints(2 * nm, 0);
    std::vector<double> reals(nm, 0.0);
    r = mipdub_dual_reductions(w, c->record, c->mip, c->stats, ints.data(), reals.data(),
                               a.keep_inequalities);
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
  // The count comes before the negative codes are translated and does not touch r, so the
  // translation below still sees the pass's own answer.
  if (r == PASS_CHANGED) count_new_binaries(c);
  // A column singleton's proof arrives in the column passes' codes.
  if (r < 0 && r != PASS_UNBOUNDED) return mippre_negative_outcome(c, r);
  return r;
}
// "drp"; integer columns left with bounds 0 and 1 count as binaries after it.
PassResult duplicate_rows(MippreCall* c, const MipprePassArgs&) {
  MipPresolveWork* w = c->work;
  const int32_t m = w->lp->nrows;
  PassResult r = PASS_UNCHANGED;
  try {
    // Two entries per row plus one; the size is computed in size_t so that doubling the row count
    // cannot overflow 32 bits. The second buffer's size is left to the pass's own helper, since it
    // depends on both dimensions.
    std::vector<int32_t> links(2 * static_cast<size_t>(m) + 1);
    std::vector<int32_t> mixed(
        static_cast<size_t>(mipdub_duplicate_rows_scratch(w->lp->ncols, m)));
    r = mipdub_find_duplicate_rows(w, c->mip, c->stats, links.data(), mixed.data(), c->record);
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
  // What gets past this test is a change of either kind, so PASS_AGAIN leads to a recount just as
  // PASS_CHANGED does. Negative results go up as they are.
  if (r == PASS_UNCHANGED || r == PASS_OUT_OF_MEMORY || r < 0) return r;
  count_new_binaries(c);
  return r;
}
PassResult eliminate(MippreCall* c, const MipprePassArgs& a) {
  MipPresolveWork* w = c->work;
  // The integer scratch is shared by two arguments: the part from entry nrows on, and the start of
  // the same array. With 4 rows the former begins at entry 4, so the first 4 entries are what the
  // latter can use without overlap. The fill limit is fill_used, the one set for this call, not
  // the fill the caller gave. a.error is null unless the caller supplies an address.
  return mipeli_eliminate_columns(w, w->lp, w->intdata, w->col_lower, w->col_upper, w->cost,
                                  w->row_rhs, w->col_nrows, c->int_scratch + w->lp->nrows,
                                  c->dbl_scratch, c->mip, c->record, c->stats, c->int_scratch,
                                  w->col_mark, a.allow_vub_rows, a.singletons_only, 1,
                                  c->fill_used, a.error);
}
// "dcp": the pass's first call of a run (no fruitless call before) is its
// round 0, the one that also tries the pairwise dominance.
PassResult duplicate_columns(MippreCall* c, const MipprePassArgs& a) {
  // The count of fruitless calls is read, not advanced, here; keeping it, and resetting it when
  // round 0 is wanted again, is up to the caller.
  return mipdub_find_duplicate_columns(c->work, c->record, c->mip, c->stats, a.idle);
}
// "spg": the GUB pass; integer columns left with bounds 0 and 1 count as
// binaries after a change.
PassResult detect_gub_rows(MippreCall* c, const MipprePassArgs& a) {
  MipPresolveWork* w = c->work;
  // Starts at 1, so the hint reads 1 if the pass returns without setting it.
  int32_t swept_out = 1;
  // The level bit and the duplicate stage are reduced to 0 or 1 before they are passed; the raw
  // masked bit could be any power of two.
  const PassResult r = mipgub_detect_gub_rows(w, c->record, c->mip, c->stats, a.classify,
                                       (c->level & MIPPRE_LEVEL_COEFFICIENTS) != 0 ? 1 : 0,
                                       c->state.dup_stage != 0 ? 1 : 0, a.limit, &swept_out);
  // Stored before the result is looked at, so every call replaces the previous hint, including one
  // that changed nothing or failed.
  c->state.gub_hint = swept_out;
  if (r == PASS_CHANGED || r == PASS_AGAIN) count_new_binaries(c);
  return r;
}
// "sgc": the conflict-graph pass.
PassResult gub_conflict(MippreCall* c, const MipprePassArgs& a) {
  return mipgub_reduce_by_conflict_graph(c->work, c->record, c->mip, c->stats, a.classify);
}
// "sg2": the GUB membership pass; the cluster rule runs while the GUB
// rows are stale.
PassResult gub_membership(MippreCall* c, const MipprePassArgs& a) {
  // Takes the whole level mask, unlike the GUB pass, which is given the coefficient bit alone.
  return mipgub_reduce_by_gub_membership(c->work, c->record, c->mip, c->stats, 0, 0, c->level,
                                         a.stale);
}
// "sg3": the set-row pass over covering rows.
PassResult gub_set_rows(MippreCall* c, const MipprePassArgs&) {
  return mipgub_reduce_by_set_rows(c->work, c->record, c->mip, c->stats, 0, 0);
}
PassResult probing(MippreCall* c, const MipprePassArgs& a) {
  // The step receives the call itself rather than selected arrays, so it can reach the probe state
  // and the sweep state directly.
  return mippre_probing_step(c, a.lift_mode);
}
PassResult variable_bound_rows(MippreCall* c, const MipprePassArgs&) {
  // Shares its label and phase code with the coefficient tightening, so the log does not tell the
  // two apart.
  return mippre_tighten_variable_bound_rows(c->work, c->mip, c->stats, 0, c->int_scratch);
}
PassResult variable_bounds(MippreCall* c, const MipprePassArgs&) {
  // Leaves the last argument at its default; the closing variant sets it to 1. Both log as "sp3"
  // but carry different phase codes.
  return mippre_variable_bound_pass(c->work, c->record, c->mip, c->stats);
}
// The closing "sp3": the general integers (no flow-row fold, which would
// cut off feasible points).
PassResult variable_bounds_closing(MippreCall* c, const MipprePassArgs&) {
  return mippre_variable_bound_pass(c->work, c->record, c->mip, c->stats, 1);
}
PassResult coefficients(MippreCall* c, const MipprePassArgs&) {
  return mippre_coefficient_tightening(c->work, c->mip, c->stats, c->record, c->int_scratch,
                                       c->dbl_scratch);
}
PassResult compact_columns(MippreCall* c, const MipprePassArgs&) {
  // Works from the same col_nrows array as the row compaction. The answer is PASS_UNCHANGED
  // although storage moves, because compaction is no reduction and must not ask for another sweep.
  mippresl_compact_columns(c->work->lp, c->work->col_nrows, 1);
  return PASS_UNCHANGED;
}
PassResult compact_rows(MippreCall* c, const MipprePassArgs&) {
  mippresl_compact_rows(c->work->lp, c->work->col_nrows, 1);
  return PASS_UNCHANGED;
}
PassResult transpose_rows(MippreCall* c, const MipprePassArgs&) {
  // The row-wise copy is the source and the column-wise one is overwritten, so an edit made in the
  // column-wise copy alone is lost here.
  lmatrix_transpose(c->work->lp->row_matrix, c->work->lp->col_matrix);
  return PASS_UNCHANGED;
}
PassResult classify_rows(MippreCall* c, const MipprePassArgs&) {
  int32_t status = 0;
  mippresl_classify_rows(c->work, c->work->params, c->int_scratch, c->dbl_scratch, &status);
  // A positive status is dropped and counts as success. A negative one is a row code for
  // mippre_row_outcome: row 4 failing gives -5.
  return status < 0 ? as_pass_result(status) : PASS_UNCHANGED;
}
PassResult classify_columns(MippreCall* c, const MipprePassArgs&) {
  MipPresolveWork* w = c->work;
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  // Has to come first: the lock count at the end reads the col_class values written here.
  bblpdata_classify_columns(c->model, lp, lp->col_class, lp->row_type, ip->col_to_int, nullptr,
                            w->col_lower, w->col_upper, 0, w->row_rhs, nullptr);
  // The list is built afresh: its per-column index was sized for the copy's
  // columns at the last build, and the copy may have gained columns since.
  if (w->semicont != nullptr) {
    // Releases the contents of the list, not the list object, which is filled again right away
    // through the same pointer.
    bblpdata_free_semicontinuous(w->semicont);
    bblpdata_find_semicontinuous(c->model, lp, ip, w->col_lower, w->col_upper, w->row_rhs,
                                 w->semicont, c->int_scratch);
  }
  // Without a lock array the work ends here, with the classes and the semicontinuous list already
  // refreshed.
  if (c->locks == nullptr) return PASS_UNCHANGED;
  int32_t marked = 0;
  bblpdata_count_column_locks(lp, lp->row_type, lp->col_class, c->mip->feasTol, c->mip->zeroTol,
                              ip->col_to_int, ip->int_lower, ip->int_upper, ip->nint, &marked,
                              nullptr, w->cost, w->col_lower, w->col_upper, w->row_rhs, c->locks);
  return PASS_UNCHANGED;
}
PassResult recompute_stale_rows(MippreCall* c, const MipprePassArgs&) {
  MipPresolveWork* w = c->work;
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  // A dropped row is passed over even when it is marked stale, so no time goes into activities of
  // rows that no longer count.
  for (int32_t i = 0; i < lp->nrows; ++i)
    if ((lp->row_flags[i] & BB_ROW_STALE) != 0 && (lp->row_flags[i] & BB_ROW_DROPPED) == 0)
      bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, i, w->col_nrows);
  return PASS_UNCHANGED;
}
// The probe-done marks of the integer columns (of the binaries alone unless
// all_integers), so that probing visits them again once the GUB stage has
// changed what a probe can find.
PassResult clear_gub_marks(MippreCall* c, const MipprePassArgs& a) {
  // Without probe state there are no marks to clear, and the call has no effect.
  if (c->col_info == nullptr) return PASS_UNCHANGED;
  const BbIpData* ip = c->work->intdata;
  for (int32_t k = 0; k < ip->nint; ++k) {
    const int32_t j = ip->int_list[k];
    // Binaries are recognised by col_flag, which count_new_binaries also sets, so a column that
    // became binary during presolve is visited again too. Just the done bit in the column's first
    // byte is cleared; its other bits and bytes keep what earlier probes stored.
    if (a.all_integers != 0 || c->work->col_flag[j] != 0)
      c->col_info[PROBE_STATE_BYTES * j] &= static_cast<uint8_t>(~PROBE_DONE);
  }
  return PASS_UNCHANGED;
}
PassResult report(MippreCall* c, const MipprePassArgs& a) {
  // Looks the pass up by position, which relies on row k having id k, and in the call's own
  // schedule, so a scripted table logs its own names. A caller that leaves a.reported at its
  // default logs under "sca".
  const MipprePass& p = c->schedule[a.reported];
  return mippre_log_phase(c->work, c->stats, c->model, p.name, p.code, c->time_limit, c->start,
                          c->print_level >= 1 ? 1 : 0);
}
PassResult progress(MippreCall* c, const MipprePassArgs&) {
  const bool reporting = c->model->presolveRunning == 1;
  const int a = runctl_check_progress(c->model, c->start, c->time_limit, reporting ? 12 : 5, 0);
  // The sign alone decides: negative is an interrupt, positive the time limit, zero lets the loop
  // go on.
  if (a < 0) return PASS_STOP_INTERRUPT;
  if (a > 0) return PASS_STOP_TIME;
  return PASS_UNCHANGED;
}

// The passes and the upkeep, row k the one with id k.
constexpr MipprePass kPasses[] = {
    {MIPPRE_PASS_SCALE, "sca", MIPPRE_PHASE_CODE_ROWS, scale},
    {MIPPRE_PASS_INTEGRAL_ROWS, "sp0", MIPPRE_PHASE_CODE_ROWS, integralize},
    {MIPPRE_PASS_IMPLIED_INTEGERS, "spi", MIPPRE_PHASE_CODE_ROWS, implied_integers},
    {MIPPRE_PASS_ROWS, "sp1", MIPPRE_PHASE_CODE_ROWS, row_pass},
    {MIPPRE_PASS_COLUMNS, "sp1", MIPPRE_PHASE_CODE_ROWS, column_pass},
    {MIPPRE_PASS_NORMALIZE, "normalize", MIPPRE_PHASE_CODE_ROWS, normalize_rows},
    {MIPPRE_PASS_BOUNDS, "spb", MIPPRE_PHASE_CODE_ROWS, propagate},
    {MIPPRE_PASS_IMPLIED_BOUNDS, "spb", MIPPRE_PHASE_CODE_ROWS, implied_bounds},
    {MIPPRE_PASS_KNAPSACK, "spk", MIPPRE_PHASE_CODE_ROWS, knapsack},
    {MIPPRE_PASS_GUB_ROWS, "spg", MIPPRE_PHASE_CODE_GUB, detect_gub_rows},
    {MIPPRE_PASS_EQUALITIES, "spe", MIPPRE_PHASE_CODE_ROWS, equalities},
    {MIPPRE_PASS_DUAL, "spd", MIPPRE_PHASE_CODE_DUPLICATES, dual_reductions},
    {MIPPRE_PASS_DUPLICATE_COLUMNS, "dcp", MIPPRE_PHASE_CODE_DUPLICATES, duplicate_columns},
    {MIPPRE_PASS_DUPLICATE_ROWS, "drp", MIPPRE_PHASE_CODE_DUPLICATES, duplicate_rows},
    {MIPPRE_PASS_AGGREGATION, "sp4", MIPPRE_PHASE_CODE_ROWS, sp4},
    {MIPPRE_PASS_ELIMINATION, "eli", MIPPRE_PHASE_CODE_ELIMINATION, eliminate},
    {MIPPRE_PASS_PROBING, "pro", MIPPRE_PHASE_CODE_PROBING, probing},
    {MIPPRE_PASS_VARIABLE_BOUND_ROWS, "coe", MIPPRE_PHASE_CODE_COEFFICIENTS, variable_bound_rows},
    {MIPPRE_PASS_COEFFICIENTS, "coe", MIPPRE_PHASE_CODE_COEFFICIENTS, coefficients},
    {MIPPRE_PASS_GUB_CONFLICT, "sgc", MIPPRE_PHASE_CODE_GUB, gub_conflict},
    {MIPPRE_PASS_GUB_MEMBERSHIP, "sg2", MIPPRE_PHASE_CODE_GUB, gub_membership},
    {MIPPRE_PASS_GUB_SET_ROWS, "sg3", MIPPRE_PHASE_CODE_GUB, gub_set_rows},
    {MIPPRE_PASS_VARIABLE_BOUNDS, "sp3", MIPPRE_PHASE_CODE_VARIABLE_BOUNDS, variable_bounds},
    {MIPPRE_PASS_VARIABLE_BOUNDS_END, "sp3", MIPPRE_PHASE_CODE_ROWS, variable_bounds_closing},
    {MIPPRE_PASS_UNIT_RANGES, "unit ranges", MIPPRE_PHASE_CODE_ROWS, shift_unit_range},
    {MIPPRE_UPKEEP_COMPACT_COLUMNS, "compact columns", 0, compact_columns},
    {MIPPRE_UPKEEP_COMPACT_ROWS, "compact rows", 0, compact_rows},
    {MIPPRE_UPKEEP_TRANSPOSE_ROWS, "transpose rows", 0, transpose_rows},
    {MIPPRE_UPKEEP_CLASSIFY_ROWS, "classify rows", 0, classify_rows},
    {MIPPRE_UPKEEP_CLASSIFY_COLUMNS, "classify columns", 0, classify_columns},
    {MIPPRE_UPKEEP_RECOMPUTE_STALE_ROWS, "recompute stale rows", 0, recompute_stale_rows},
    {MIPPRE_UPKEEP_CLEAR_GUB_MARKS, "clear GUB marks", 0, clear_gub_marks},
    {MIPPRE_UPKEEP_REPORT, "report", 0, report},
    {MIPPRE_UPKEEP_PROGRESS, "progress", 0, progress},
};
// Passes are found by index, so a row out of place would silently run a different pass. Adding an
// id without its row, swapping two rows or leaving a function null stops the build here instead.
static_assert(mippre_pass_table_in_order(kPasses, sizeof kPasses / sizeof kPasses[0]));

}  // namespace

// The table is constant and lives as long as the program: callers share it, keep the pointer
// freely and never release it.
const MipprePass* mippre_default_schedule() { return kPasses; }
