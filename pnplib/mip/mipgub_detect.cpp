// "spg": 0-1 rows with big coefficients and knapsack rows strengthened,
// binaries fixed by the classes of their rows, and then, when nothing was
// fixed and the model has GUB-type rows, every candidate row, plant-location
// row and GUB row analysed against the GUB rows its binaries lie in, with
// the fixings followed up through the shared bound pass.
#include <algorithm>
#include <cassert>
#include <new>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/divbandb_gub_incidence.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"
#include "pnplib/mip/mippre_edit.h"

namespace {

// Repeats of one row's analysis after it reported a change.
constexpr int kMaxRowRepeats = 10;
// Repeats of the knapsack strengthening on one row.
constexpr int kMaxKnapsackRepeats = 50;

// Both the strengthening sweep and sweep A choose their rows by this test. Pure GUB and
// plant-location rows are not among them and have sweeps of their own.
bool candidate_class(int32_t c) {
  switch (c) {
    case RC_IKNAP: case RC_KNAP: case RC_GLB: case RC_MIXED: case RC_BOTH_SIGNS:
    case RC_INT_CONT: case RC_GLB_REV: case RC_KNAP_ONE: case RC_GKNAP: case RC_GINVAR:
      return true;
    default:
      return false;
  }
}

// One entry is taken off for a row that is not an equality: with row_nnz = 5 the length is 5 for
// an equality and 4 otherwise.
int32_t structural_length(const BbLpData* lp, int32_t r) {
  return lp->row_nnz[r] - (lp->row_sense[r] == BB_SENSE_E ? 0 : 1);
}

// The sweeps share one row context, the queue of fixed columns in ps_ and the two result flags. A
// sweep returns PASS_UNCHANGED when it ran to its end, even if it changed rows; other results stop
// the whole pass.
class Pass {
 public:
  Pass(GubPassState* ps, int32_t limit) : ps_(ps), w_(ps->work), lp_(ps->work->lp), limit_(limit) {}

  bool dropped(int32_t r) const { return (lp_->row_flags[r] & BB_ROW_DROPPED) != 0; }
  // A negative limit means no limit. The comparison uses the full row_nnz, not the structural
  // length.
  bool within_limit(int32_t r) const { return limit_ < 0 || lp_->row_nnz[r] <= limit_; }

  // The singleton follow-up of row r: PASS_UNCHANGED, PASS_CHANGED, else a
  // result to return.
  PassResult singletons(int32_t r) {
    const LMatrix* rm = lp_->row_matrix;
    PassResult change = PASS_UNCHANGED;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      if (!bb_nonzero(rm->value[k]) || w_->col_nrows[j] != 1) continue;
      const int q = mippresl_process_column_singleton(w_, ps_->record, ps_->mip, ps_->counts, 0, j,
                                                      0, 0, nullptr, nullptr, nullptr);
      if (pass_ends(q)) return as_pass_result(q);
      if (q != PASS_UNCHANGED) change = PASS_CHANGED;
      // A column removed by the singleton step is queued so that the bound pass visits its rows.
      if (w_->col_nrows[j] < 0) ps_->fixed_cols[ps_->n_fixed++] = j;
    }
    // A row down to one structural entry is a bound on that column. The column is queued although
    // it is not fixed, because the queue is also how rows get visited again.
    if (ps_->n_fixed == 0 && !dropped(r) && structural_length(lp_, r) == 1)
      for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
        const int32_t j = bb_entry_column(rm->index[k]);
        if (bb_nonzero(rm->value[k]) && w_->col_nrows[j] >= 0) {
          ps_->fixed_cols[ps_->n_fixed++] = j;
          break;
        }
      }
    return change;
  }

  // The follow-up of a result r of the row analysis of row `row`:
  // PASS_UNCHANGED, PASS_CHANGED, else a result to return.
  PassResult follow_up(int32_t row, int res) {
    bool change = false;
    const bool alive = !dropped(row);
    // A plain change that fixed nothing and left more than one entry in the row gives the bound
    // pass nothing to start from.
    if (res == PASS_CHANGED && ps_->n_fixed == 0 && !(alive && structural_length(lp_, row) == 1))
      return PASS_UNCHANGED;
    // After a plain change with queued columns the singleton step is skipped and the queue is
    // worked off directly; stronger results go through both.
    if (res != PASS_CHANGED || ps_->n_fixed == 0) {
      const PassResult q = singletons(row);
      if (pass_ends(q)) return q;
      change = q != PASS_UNCHANGED;
    }
    const PassResult q = mipgub_propagate_fixed(ps_, 0);
    if (pass_ends(q)) return q;
    return pass_changed_if(change || q != PASS_UNCHANGED);
  }

  // One analysis of row `row` with the result rules of the sweeps; again
  // tells whether the row is to be analysed once more. PASS_UNCHANGED or a
  // result to return (negative, PASS_OUT_OF_MEMORY).
  PassResult analyse(int32_t row, int candidate, bool sweep_c, int32_t entry, bool* again) {
    *again = false;
    const int res = mipgub_reduce_row_by_gubs(ps_, &cx_, row, 0, candidate);
    if (res < 0) return PASS_INFEASIBLE;
    if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
    if (res == PASS_UNCHANGED) return PASS_UNCHANGED;
    changed = 1;
    // This flag later turns the overall result into PASS_AGAIN. A substitution sets it only in
    // sweep C.
    if (res == PASS_AGAIN || (res >= GUB_ROW_SUBSTITUTED && sweep_c)) level2 = 1;
    // The entry is retired with a code outside both live ranges: GUB rows are >= 0 and
    // plant-location rows are -(r + 1). With 100 rows, row 7 becomes -109, which decodes to 108
    // and so to no row.
    if (sweep_c && entry >= 0 && ps_->gub_row_list[entry] >= 0)
      ps_->gub_row_list[entry] = -(row + lp_->nrows + 2);
    // Substitution results are passed on as PASS_AGAIN so that follow_up does not skip the
    // singleton step.
    const PassResult f = follow_up(row, res >= GUB_ROW_SUBSTITUTED ? PASS_AGAIN : res);
    if (f < 0) return PASS_INFEASIBLE;
    if (f > PASS_AGAIN) return f;
    *again = !dropped(row) && (res == PASS_AGAIN || res >= GUB_ROW_SUBSTITUTED ||
                               f != PASS_UNCHANGED);
    return PASS_UNCHANGED;
  }

  // The class and the length are tested again before each repeat, since an analysis can change
  // both or drop the row.
  PassResult sweep_a() {
    for (int32_t r = 0; r < lp_->nrows; ++r) {
      for (int rep = 0; rep < kMaxRowRepeats; ++rep) {
        if (dropped(r) || (lp_->row_flags[r] & BB_ROW_NONLINEAR) != 0) break;
        if (!candidate_class(lp_->row_type[r]) || !within_limit(r)) break;
        bool again = false;
        const PassResult q = analyse(r, 1, false, -1, &again);
        if (q != PASS_UNCHANGED) return q;
        if (!again) break;
      }
    }
    return PASS_UNCHANGED;
  }

  // The general analysis goes first, and the plant-location reduction is tried only on a row it
  // left unchanged, with an empty queue.
  PassResult sweep_b() {
    const int32_t m = lp_->nrows;
    for (int32_t r = 0; r < m; ++r) {
      if (dropped(r) || lp_->row_type[r] != RC_PLANTLOC || !within_limit(r)) continue;
      if ((lp_->row_flags[r] & BB_ROW_NONLINEAR) != 0) continue;
      int res = mipgub_reduce_row_by_gubs(ps_, &cx_, r, 0, 0);
      if (res == PASS_UNCHANGED) {
        ps_->n_fixed = 0;
        res = mipgub_reduce_plant_location_row(ps_, r);
      }
      if (res < 0) return PASS_INFEASIBLE;
      if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (res == PASS_UNCHANGED) continue;
      changed = 1;
      if (res == PASS_AGAIN) level2 = 1;
      // A plant-location row can own several list entries, one per two-literal GUB it stands for,
      // so the whole list is searched. With m = 50, row 7 changes from -8 to -59.
      for (size_t t = 0; t < ps_->gub_row_list.size(); ++t)
        if (ps_->gub_row_list[t] == -(r + 1)) ps_->gub_row_list[t] = -(r + m + 2);
      if (!dropped(r) && structural_length(lp_, r) == 1) {
        const LMatrix* rm = lp_->row_matrix;
        const LMatrix* cm = lp_->col_matrix;
        for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
          const int32_t j = bb_entry_column(rm->index[k]);
          if (!bb_nonzero(rm->value[k]) || w_->col_nrows[j] < 0) continue;
          // The only live column left now has a bound from this row, so the rows of that column
          // are passed on directly; columns fixed on the way join the queue that is propagated
          // next.
          const int q = mippresl_tighten_bounds_pass(
              w_, ps_->record, ps_->mip, ps_->counts, cm->start[j + 1] - cm->start[j],
              cm->index + cm->start[j], nullptr, nullptr, &ps_->n_fixed, ps_->fixed_cols.data(),
              ps_->merge_list.data(), lp_->ncols, 0);
          if (q < 0) return PASS_INFEASIBLE;
          if (q > PASS_AGAIN) return as_pass_result(q);
          break;
        }
      }
      const PassResult q = mipgub_propagate_fixed(ps_, 0);
      if (q < 0) return PASS_INFEASIBLE;
      if (q > PASS_AGAIN) return q;
    }
    return PASS_UNCHANGED;
  }

  // Negative entries are plant-location or retired rows and are passed over. The entry is read
  // again on each repeat because an analysis may retire it.
  PassResult sweep_c() {
    for (size_t t = 0; t < ps_->gub_row_list.size(); ++t) {
      for (int rep = 0; rep < kMaxRowRepeats; ++rep) {
        const int32_t r = ps_->gub_row_list[t];
        if (r < 0 || dropped(r) || !within_limit(r)) break;
        bool again = false;
        const PassResult q = analyse(r, 0, true, static_cast<int32_t>(t), &again);
        if (q != PASS_UNCHANGED) return q;
        if (!again) break;
      }
    }
    return PASS_UNCHANGED;
  }

  // Sweep D: the GUB rows again in late mode, where equality GUB rows are
  // substituted into their covers with more literals.
  PassResult sweep_d() {
    for (size_t t = 0; t < ps_->gub_row_list.size(); ++t) {
      for (int rep = 0; rep < kMaxRowRepeats; ++rep) {
        const int32_t r = ps_->gub_row_list[t];
        if (r < 0 || dropped(r) || !within_limit(r)) break;
        const int res = mipgub_reduce_row_by_gubs(ps_, &cx_, r, 1, 0);
        if (res < 0) return PASS_INFEASIBLE;
        if (res == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (res == PASS_UNCHANGED) break;
        changed = 1;
        // An ordinary change retires the entry and ends the work on this row. Other results leave
        // the entry to be read again, up to the repeat limit.
        if (pass_changed(res)) {
          if (res == PASS_AGAIN) level2 = 1;
          if (ps_->gub_row_list[t] >= 0) ps_->gub_row_list[t] = -(r + lp_->nrows + 2);
          break;
        }
        level2 = 1;
      }
    }
    return PASS_UNCHANGED;
  }

  // These are read by the caller after the last sweep, since the return value of a sweep does not
  // tell whether something changed.
  int changed = 0, level2 = 0;

 private:
  GubPassState* ps_;
  MipPresolveWork* w_;
  BbLpData* lp_;
  int32_t limit_;
  GubRowContext cx_;
};

// A GUB row whose literal became true allows no literal any more: its
// literals are fixed to 0 and the row leaves. PASS_UNCHANGED, PASS_CHANGED,
// PASS_OUT_OF_MEMORY, PASS_INFEASIBLE, or a removal result.
PassResult settle_forcing_rows(GubPassState* ps) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  PassResult changed = PASS_UNCHANGED;
  for (int32_t r = 0; r < lp->nrows; ++r) {
    if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
    if (lp->row_type[r] != RC_GUB && lp->row_type[r] != RC_GUB_REV) continue;
    // d is the sign that turns the row into a sum of literals: d * a > 0 stands for the column
    // itself and d * a < 0 for its complement.
    const int32_t d = mipgub_gub_orient(w, r);
    GubRowMeaning mr;
    mipgub_read_row(w, r, d, &mr);
    if (mr.verdict == GUB_VERDICT_INFEASIBLE) return PASS_INFEASIBLE;
    if (mr.verdict != GUB_VERDICT_FORCING) continue;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a) || w->col_nrows[j] < 0) continue;
      // The literal is set to 0, not the column. In x1 - x2 <= -1, which reads x1 + (1 - x2) <= 0,
      // x1 becomes 0 and x2 becomes 1.
      if (mipgub_fix_literal(w, ps->record, ps->counts, j, d * a < 0, 0) == 0)
        return PASS_OUT_OF_MEMORY;
      ps->fixed_cols[ps->n_fixed++] = j;
    }
    const int q = mippresl_remove_row(r, w, ps->counts, 0, 0, nullptr, nullptr, nullptr, 0);
    if (pass_ends(q)) return as_pass_result(q);
    changed = PASS_CHANGED;
    // The queue is worked off and emptied row by row, so rows further down are read with these
    // fixings already applied.
    const PassResult p = mipgub_propagate_fixed(ps, 0);
    ps->n_fixed = 0;
    if (pass_ends(p)) return p;
  }
  return changed;
}

}  // namespace

// Works in two steps, first counting the list entries and the memberships per column, then filling
// the incidence. It must run after rows were settled and retyped, since the lists reflect the row
// types at this moment.
void mipgub_build_memberships(GubPassState* ps) {
  MipPresolveWork* w = ps->work;
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  const int32_t n = lp->ncols, m = lp->nrows;
  std::vector<int32_t>& list = ps->gub_row_list;
  // This is an upper bound, as a plant-location row can yield one entry for each of its units; the
  // list is cut to its real length after the count.
  list.assign(static_cast<size_t>(m) + rm->start[m] + 1, 0);
  ps->col_gub_start.assign(n + 1, 0);
  int32_t total = 0;
  const int32_t entries = divbandb_count_gub_memberships(lp, w->intdata, &total, list.data(),
                                                         ps->col_gub_start.data(), lp->row_type,
                                                         w->col_lower, w->col_upper, 1);
  list.resize(entries);
  ps->col_gub_index.assign(static_cast<size_t>(total) + 1, 0);
  divbandb_build_gub_incidence(lp, w->intdata, entries, ps->col_gub_index.data(), list.data(),
                               ps->col_gub_start.data(), w->col_lower, w->col_upper);
  // The unit column of each two-literal GUB, in the order the builder
  // walks them.
  ps->pair_unit.assign(entries, -1);
  // A value >= 0 is a single entry for a GUB row. A negative value repeats over a run of entries
  // for row -1 - v, so -4 belongs to row 3.
  for (int32_t t = 0; t < entries;) {
    const int32_t v = list[t];
    if (v >= 0) {
      ++t;
      continue;
    }
    const int32_t i = -1 - v;
    const int32_t t0 = t;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1] && t < entries && list[t] == v; ++k) {
      const int32_t j = rm->index[k];
      const double a = rm->value[k];
      // Entries are matched to columns by position only, so this test has to accept the same
      // columns as the builder; one column more or less would shift the units after it.
      if ((a != 1.0 && a != -1.0) || w->intdata->col_to_int[j] < 0 || w->col_lower[j] != 0.0 ||
          w->col_upper[j] != 1.0)
        continue;
      ps->pair_unit[t++] = j;
    }
    if (t == t0) ++t;
    while (t < entries && list[t] == v) ++t;
  }
  // The marks start at zero, and each row step must leave them at zero, because the next one
  // relies on it.
  ps->score.assign(entries, 0);
  ps->counter.assign(entries, 0);
  ps->col_pos.assign(n + 1, 0);
}

// Sets the links to the model and the two buffers that the bound pass writes to. The marks and
// membership lists are not set here, so a caller that uses them must build them as well.
void mipgub_begin_pass(GubPassState* ps, MipPresolveWork* work, PresolveRecord* record,
                       const MipParamBlock* mip, PresolveCounts* counts) {
  ps->work = work;
  ps->record = record;
  ps->mip = mip;
  ps->counts = counts;
  const size_t n = static_cast<size_t>(work->lp->ncols);
  ps->fixed_cols.assign(3 * n + 8, 0);
  ps->merge_list.assign(n + 8, 0);
}

// Reduces the classifier's status to two results: a negative status is infeasible, and the rest
// count as unchanged.
PassResult mipgub_classify_rows(MipPresolveWork* work, const MipParamBlock* mip) {
  // The classifier reads a removed column's entries as a fixed term and
  // takes it off the right-hand side, which already holds it: the entries
  // of removed columns go first.
  mippresl_compact_columns(work->lp, work->col_nrows, 1);
  const size_t n = static_cast<size_t>(work->lp->ncols), m = static_cast<size_t>(work->lp->nrows);
  std::vector<int32_t> ints(n + m + 8, 0);
  std::vector<double> reals(2 * n + m + 8, 0.0);
  int32_t status = 0;
  mippresl_classify_rows(work, const_cast<MipParamBlock*>(mip), ints.data(), reals.data(), &status);
  return status < 0 ? PASS_INFEASIBLE : PASS_UNCHANGED;
}

// Works as a queue: the bound pass appends newly fixed columns and raises n_fixed, so the loop
// reaches them too. Starting with two columns, if the first call fixes a third, the loop goes on
// to t = 2.
PassResult mipgub_propagate_fixed(GubPassState* ps, int32_t from) {
  MipPresolveWork* w = ps->work;
  const LMatrix* cm = w->lp->col_matrix;
  PassResult change = PASS_UNCHANGED;
  for (int32_t t = from; t < ps->n_fixed; ++t) {
    const int32_t c = ps->fixed_cols[t];
    // The rows are found through the column's own entries, so a removed column must be propagated
    // before compaction takes its entries away.
    const int32_t s = cm->start[c];
    const int q = mippresl_tighten_bounds_pass(w, ps->record, ps->mip, ps->counts,
                                               cm->start[c + 1] - s, cm->index + s, nullptr,
                                               nullptr, &ps->n_fixed, ps->fixed_cols.data(),
                                               ps->merge_list.data(), w->lp->ncols, 0);
    if (pass_ends(q)) return as_pass_result(q);
    if (q != PASS_UNCHANGED) change = PASS_CHANGED;
  }
  return change;
}

// Runs from cheap to costly steps and leaves early when the row types give the GUB sweeps nothing
// to work on. *swept_out stays 1 on those first returns and becomes 0 once the GUB part is
// entered.
PassResult mipgub_detect_gub_rows(MipPresolveWork* work, PresolveRecord* record,
                                  const MipParamBlock* mip, PresolveCounts* counts,
                                  int classify_first, int level_flag, int late_round,
                                  int32_t row_length_limit, int32_t* swept_out) {
  *swept_out = 1;
  BbLpData* lp = work->lp;

  const int32_t n = lp->ncols, m = lp->nrows;
  try {
    GubPassState ps;
    mipgub_begin_pass(&ps, work, record, mip, counts);
    ps.level_flag = level_flag;
    ps.group_of.assign(n + 1, 0);
    if (classify_first != 0 && mipgub_classify_rows(work, mip) < 0) return PASS_INFEASIBLE;
    int32_t gub_type_rows = 0;
    for (int32_t r = 0; r < m; ++r) {
      if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
      const int32_t c = lp->row_type[r];
      if (c == RC_GUB || c == RC_GUB_REV || c == RC_BOTH_SIGNS) ++gub_type_rows;
    }
    int changed = 0;
    // Strengthening sweep.
    int32_t new_plant = 0;
    for (int32_t r = 0; r < m; ++r) {
      if ((lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
      const int32_t c = lp->row_type[r];
      if (!candidate_class(c)) continue;
      if (c == RC_KNAP_ONE) {
        if (mipgub_reduce_big_coefficient(r, work, mip, counts) == PASS_CHANGED) changed = 1;
      } else if (c == RC_KNAP) {
        for (int rep = 0; rep < kMaxKnapsackRepeats; ++rep) {
          // The queue is emptied before each repeat, so it holds only the columns of the current
          // strengthening.
          ps.n_fixed = 0;
          const PassResult q = mipgub_strengthen_knapsack_row(&ps, r);
          if (q == PASS_UNCHANGED) break;
          if (q < 0) return PASS_INFEASIBLE;
          if (q > PASS_AGAIN) return q;
          changed = 1;
          if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) break;
        }
      }
      // Rows that already were plant-location rows were skipped above, so this counts those that
      // strengthening has just turned into one.
      if (lp->row_type[r] == RC_PLANTLOC) ++new_plant;
    }
    ps.n_fixed = 0;
    const PassResult f = mipgub_fix_binaries_by_row_classes(&ps);
    if (f < 0) return PASS_INFEASIBLE;
    if (f > PASS_AGAIN) return f;
    if (f != PASS_UNCHANGED) changed = 1;
    // After a fixing the row classes may no longer fit the rows, so the pass stops here and
    // reports the change.
    if (gub_type_rows + new_plant <= 0 || f != PASS_UNCHANGED) return pass_changed_if(changed);
    *swept_out = 0;
    ps.n_fixed = 0;
    // Forcing rows have to go before the membership lists are built, otherwise the lists would
    // contain rows about to be removed.
    const PassResult s = settle_forcing_rows(&ps);
    if (s < 0) return PASS_INFEASIBLE;
    if (s > PASS_AGAIN) return s;
    if (s != PASS_UNCHANGED) changed = 1;
    int32_t gubs = 0, plant_units = 0;
    for (int32_t r = 0; r < m; ++r) {
      if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) {
        // Code that looks only at the type, as the row tests below do, then passes over the
        // dropped row.
        lp->row_type[r] = RC_REDUNDANT;
        continue;
      }
      if (lp->row_type[r] == RC_GUB || lp->row_type[r] == RC_GUB_REV) ++gubs;
      else if (lp->row_type[r] == RC_PLANTLOC) plant_units += structural_length(lp, r) - 1;
    }
    if (gubs + plant_units == 0) return pass_changed_if(changed);
    mipgub_build_memberships(&ps);
    Pass pass(&ps, row_length_limit);
    // A later sweep starts only if the ones before it ran to their end. Sweep D also needs a late
    // round and deferred_sweep, which is set when an equality GUB row qualifies for substitution.
    PassResult q = pass.sweep_a();
    if (q == PASS_UNCHANGED && plant_units > 0) q = pass.sweep_b();
    if (q == PASS_UNCHANGED) q = pass.sweep_c();
    if (q == PASS_UNCHANGED && ps.deferred_sweep != 0 && late_round != 0 &&
        !ps.gub_row_list.empty())
      q = pass.sweep_d();
    if (q < 0) return PASS_INFEASIBLE;
    if (q > PASS_AGAIN) return q;
    // Every row step clears the marks it set.
    assert(mipgub_marks_clear(&ps));
    changed |= pass.changed;
    if (changed == 0) return PASS_UNCHANGED;
    return pass.level2 != 0 ? PASS_AGAIN : PASS_CHANGED;
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
}

// Returns 1 when the four mark arrays are zero throughout, and also when they are empty.
int mipgub_marks_clear(const GubPassState* ps) {
  for (const std::vector<int32_t>* marks : {&ps->group_of, &ps->score, &ps->counter, &ps->col_pos})
    for (int32_t v : *marks)
      if (v != 0) return 0;
  return 1;
}

// Returns 0 if marks are left over or if the nonzero entries of a row are not in strictly
// increasing column order, so a repeated column fails as well: 2, 5, 5 stops at the second 5. The
// final answer comes from the check of the matrix copy.
int mipgub_check_state(const GubPassState* ps) {
  if (mipgub_marks_clear(ps) == 0) return 0;
  const LMatrix* rm = ps->work->lp->row_matrix;
  for (int32_t i = 0; i < rm->nvec; ++i) {
    int32_t last = -1;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      // Deleted entries keep their slot with value 0.0, and their index may be out of order, so
      // they are left out.
      if (rm->value[k] == 0.0) continue;
      if (bb_entry_column(rm->index[k]) <= last) return 0;
      last = bb_entry_column(rm->index[k]);
    }
  }
  return mippre_check_copy(ps->work, ps->counts, nullptr);
}
