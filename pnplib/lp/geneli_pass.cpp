// The elimination step's driver: set-up of the fill store, the sweeps over
// short equality rows and over ranked columns under an adaptive limit on
// fill-in, and the merge of the fill-in into the matrix at the end.
#include <algorithm>
#include <cmath>
#include <new>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/geneli.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

// Counts only the column sweeps made after the count threshold T has passed its cap of min(m / 4,
// 32), so the driver's loop can take more than ten rounds.
constexpr int kMaxSweeps = 10;
// A sweep that eliminates more columns than this keeps its limits for
// another sweep.
constexpr int32_t kBusySweep = 50;

bool removed(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; }
// A null col_flags array means that no column is nonlinear; col_integer reads a null int_marks the
// same way.
bool col_nonlinear(const BbLpData* lp, int32_t k) {
  return lp->col_flags != nullptr && (lp->col_flags[k] & BB_COL_NONLINEAR);
}
bool col_integer(const LpPresolveWork* w, int32_t k) {
  return w->int_marks != nullptr && w->int_marks[k] != 0;
}

void recompute(LpPresolveWork* w, int32_t i) {
  bblpdata_recompute_row(w->lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                         nullptr, i, w->col_nrows);
}

// The result points into idx and val and owns nothing, so it holds only until that pair of buffers
// is filled again. Views needed at the same time must use different pairs.
SparseVec as_vec(const std::vector<EliEntry>& list, std::vector<int32_t>* idx,
                 std::vector<double>* val) {
  idx->clear();
  val->clear();
  for (const EliEntry& e : list) {
    idx->push_back(e.index);
    val->push_back(e.value);
  }
  return SparseVec{static_cast<int32_t>(idx->size()), idx->data(), val->data()};
}

// Scratch lists of one substitution, kept across substitutions.
struct Lists {
  std::vector<EliEntry> col, row, col2, fixed;
  std::vector<int32_t> i1, i2, i3;
  std::vector<double> v1, v2, v3;
};

// Takes the largest magnitude from the live entries just gathered, because earlier substitutions
// may have changed the row since rowmax was last set. An empty row gets 0.
void refresh_rowmax(EliPass* pass, int32_t i, const std::vector<EliEntry>& row) {
  double m = 0.0;
  for (const EliEntry& e : row) m = std::max(m, std::fabs(e.value));
  pass->rowmax[i] = m;
}

// Records and carries out the substitution of j through row i (its lists
// gathered and noted), removes the row and a column whose bounds met. 1, or
// 3 when an undo reservation failed.
int substitute(EliPass* pass, Lists* L, int32_t i, int32_t j, double p, bool impliedFree) {
  LpPresolveWork* w = pass->w;
  int32_t col2 = -1;
  // With two entries in the row, x_j is a function of one other column, and that column's list
  // goes into the undo record as well.
  if (L->row.size() == 2) {
    col2 = L->row[0].index == j ? L->row[1].index : L->row[0].index;
    // col2's own list without disturbing the notes of j's list.
    L->col2.clear();
    std::vector<EliEntry> saved;
    saved.swap(L->col);
    // j and col2 share at least row i, so gathering col2 overwrites some of j's notes and clearing
    // it zeroes them. The notes are copied first and put back afterwards, because the substitution
    // below still depends on them.
    std::vector<int32_t> notes;
    for (const EliEntry& e : saved) notes.push_back(pass->row_note[e.index]);
    geneli_gather_column(pass, col2, &L->col2);
    geneli_clear_column_notes(pass, L->col2);
    for (size_t t = 0; t < saved.size(); ++t) pass->row_note[saved[t].index] = notes[t];
    saved.swap(L->col);
  }
  const SparseVec rv = as_vec(L->row, &L->i1, &L->v1);
  const SparseVec cv = as_vec(L->col, &L->i2, &L->v2);
  const SparseVec c2v = as_vec(L->col2, &L->i3, &L->v3);
  // The record is made while the row and both columns still have their coefficients from before
  // the substitution.
  if (genpre_record_substitution(w, pass->record, &rv, &cv, col2 >= 0 ? &c2v : nullptr, i, j,
                                 col2) == 0)
    return PASS_OUT_OF_MEMORY;
  const int32_t fixed = geneli_substitute_column(pass, i, L->row, j, L->col, p, impliedFree);
  if (genpre_remove_row(i, w, pass->record, pass->counts, 0) == 0) return PASS_OUT_OF_MEMORY;
  ++pass->eliminated;
  pass->changed = true;
  // The row's removal is given the counts to update, while the substituted column is taken off
  // here.
  if (pass->counts != nullptr) --pass->counts->cols;
  if (fixed >= 0) {
    // The column's list is gathered without notes of its own.
    std::vector<int32_t> notes;
    for (const EliEntry& e : L->col) notes.push_back(pass->row_note[e.index]);
    geneli_clear_column_notes(pass, L->col);
    // This gather comes after the substitution and the removal of row i, so the list describes the
    // column as it now stands. The i3 and v3 buffers can be reused because col2's view is no
    // longer needed.
    geneli_gather_column(pass, fixed, &L->fixed);
    geneli_clear_column_notes(pass, L->fixed);
    for (size_t t = 0; t < L->col.size(); ++t) pass->row_note[L->col[t].index] = notes[t];
    const SparseVec fv = as_vec(L->fixed, &L->i3, &L->v3);
    if (genpre_remove_fixed_column(w, pass->record, fixed, &fv, pass->counts, -1, -1,
                                   w->col_lower[fixed], w->col_upper[fixed], 0, -1) == 0)
      return PASS_OUT_OF_MEMORY;
  }
  return 1;
}

// The column's pivot row with the row's list gathered; false when there is
// none or the test failed (marks set).
bool pick(EliPass* pass, Lists* L, int32_t j, int32_t R, int32_t T, int32_t B, int32_t* row,
          bool* impliedFree, double* p, int32_t* estimate, int32_t* fresh) {
  int32_t count = 0;
  if (!geneli_choose_pivot_row(pass, j, L->col, R, T, B, row, impliedFree, &count, p))
    return false;
  geneli_gather_row(pass, *row, &L->row);
  refresh_rowmax(pass, *row, L->row);
  if (!geneli_check_substitution(pass, *row, L->row, j, L->col, *p, *impliedFree, estimate,
                                 fresh)) {
    // The mark keeps a tested column with four or more entries out of later rankings; shorter
    // columns are tried again regardless.
    pass->store.col_marks[j] |= ELI_REJECTED;
    // On failure the row's notes are cleared here, while on success they stay set for the
    // substitution and try_column clears them. The column's notes are the caller's in both cases.
    geneli_clear_row_notes(pass, L->row);
    return false;
  }
  return true;
}

enum class Try { kNotDone, kDone, kNoRoom, kFailed };

// Column j through its best pivot row of at most R live entries: the test,
// the fill bound (a larger estimate postpones the column), the room check
// and the substitution.
Try try_column(EliPass* pass, Lists* L, int32_t j, int32_t R, int32_t T, int32_t B) {
  geneli_gather_column(pass, j, &L->col);
  int32_t p = -1, estimate = 0, fresh = 0;
  bool impliedFree = false;
  double pivot = 0.0;
  if (!pick(pass, L, j, R, T, B, &p, &impliedFree, &pivot, &estimate, &fresh)) {
    geneli_clear_column_notes(pass, L->col);
    return Try::kNotDone;
  }
  Try result = Try::kDone;
  // The estimate is kept so that rank_columns can bring the column back once B has grown. An
  // estimate of 30 is postponed under B = 10 and becomes eligible when B reaches 40.
  if (estimate > B) {
    pass->store.col_marks[j] |= ELI_POSTPONED;
    pass->store.fill_estimate[j] = estimate;
    result = Try::kNotDone;
  } else if (pass->store.capacity - pass->store.used <= fresh) {
    result = Try::kNoRoom;
  } else if (substitute(pass, L, p, j, pivot, impliedFree) != 1) {
    result = Try::kFailed;
  }
  // Every path past the pick ends here, so the next gather starts from zeroed notes.
  geneli_clear_row_notes(pass, L->row);
  geneli_clear_column_notes(pass, L->col);
  return result;
}

// The candidate rows with one or two live entries. 1 eliminated something,
// 0 nothing, 2 or 3 the fill room ran out (2 after an elimination), and 3
// or -3 a failed reservation.
int eliminate_short_rows(EliPass* pass, Lists* L, int32_t T, int32_t B) {
  LpPresolveWork* w = pass->w;
  BbLpData* lp = pass->lp;
  int result = 0;
  size_t pos = 0;
  // Removes a candidate by moving the last one into its place, so the order is not kept and the
  // caller must look at the same position again. The flag is cleared first, while the position
  // still names the departing row.
  auto leave = [&](size_t at) {
    pass->in_candidates[pass->candidates[at]] = 0;
    pass->candidates[at] = pass->candidates.back();
    pass->candidates.pop_back();
  };
  while (pos < pass->candidates.size()) {
    const int32_t r = pass->candidates[pos];
    if (removed(lp, r)) {
      leave(pos);
      continue;
    }
    // A local list is needed because try_column refills the shared row list while the loop below
    // may still have to try the second column.
    std::vector<EliEntry> rowList;
    geneli_gather_row(pass, r, &rowList);
    geneli_clear_row_notes(pass, rowList);
    refresh_rowmax(pass, r, rowList);
    if (rowList.size() == 1) {
      const int32_t k = rowList[0].index;
      const double a = rowList[0].value;
      // A single live entry fixes its column at b / a. For 2x = 6 this gives 3; with an upper
      // bound of 2.9999995 and a tolerance of 1e-6 the row is still feasible, and x is clamped to
      // 2.9999995. A value further outside makes the model infeasible.
      const double x = w->row_rhs[r] / a;
      const double l = w->col_lower[k], u = w->col_upper[k];
      if (x < l - pass->feas_tol || x > u + pass->feas_tol) {
        pass->infeasible = true;
        return result;
      }
      const double v = std::min(std::max(x, l), u);
      // The rows' terms move from the old bounds to the fixed value before the bounds are
      // overwritten. The old pair l, u is also what the removal below receives for its record.
      geneli_move_bounds(pass, k, l, u, v, v);
      w->col_lower[k] = w->col_upper[k] = v;
      geneli_gather_column(pass, k, &L->fixed);
      geneli_clear_column_notes(pass, L->fixed);
      const SparseVec fv = as_vec(L->fixed, &L->i3, &L->v3);
      if (genpre_remove_fixed_column(w, pass->record, k, &fv, pass->counts, r, r, l, u, 0, -1) ==
              0 ||
          genpre_remove_row(r, w, pass->record, pass->counts, 0) == 0)
        return PASS_OUT_OF_MEMORY;
      result = 1;
      pass->changed = true;
      leave(pos);
      continue;
    }
    // Earlier eliminations can empty a row or fill it beyond two entries, and it then no longer
    // belongs in this list.
    if (rowList.size() != 2) {
      leave(pos);
      continue;
    }
    bool done = false;
    for (int t = 0; t < 2 && !done; ++t) {
      const int32_t j = rowList[t].index;
      if (w->col_nrows[j] < 0 || col_nonlinear(lp, j) || col_integer(w, j)) continue;
      // The limit of 2 restricts the pivot to rows of at most two entries, but the row chosen for
      // j need not be r.
      const Try t2 = try_column(pass, L, j, 2, T, B);
      if (t2 == Try::kNotDone) continue;
      if (t2 == Try::kNoRoom) return result != 0 ? 2 : 3;
      if (t2 == Try::kFailed) return result != 0 ? -2 : -3;
      result = 1;
      done = true;
    }
    if (done) {
      // The walk re-examines this position, now holding another row.
      if (pos < pass->candidates.size() && pass->candidates[pos] == r) leave(pos);
      continue;
    }
    // Neither column could be eliminated, so the row stays listed and a later call may try it
    // under wider limits.
    ++pos;
  }
  return result;
}

// Scores the candidate columns and orders them by ascending score (equal
// scores by column) with a counting sort; the ranked list goes to `order`.
void rank_columns(EliPass* pass, int32_t T, int32_t B, std::vector<int32_t>* order) {
  LpPresolveWork* w = pass->w;
  BbLpData* lp = pass->lp;
  FillStore& s = pass->store;
  const int32_t n = lp->ncols, m = lp->nrows;
  order->clear();
  std::vector<int32_t> bucket(static_cast<size_t>(m) + 2, 0);
  for (int32_t j = 0; j < n; ++j) {
    int32_t& score = s.score[j];
    score = -1;
    const int32_t cnt = w->col_nrows[j];
    if (cnt < 1 || cnt > T || w->col_lower[j] == w->col_upper[j] || col_nonlinear(lp, j)) continue;
    const uint8_t mk = s.col_marks[j];
    // A column that was tested and found not implied free is not ranked again during this call.
    if ((mk & ELI_TESTED) && !(mk & ELI_IMPLIED_FREE)) continue;
    const bool postponedOk = (mk & ELI_POSTPONED) && s.fill_estimate[j] <= B;
    // Retrying a longer column that was rejected or postponed is skipped unless its stored
    // estimate now fits B. Columns with fewer than four entries pass this check and are tried in
    // each ranking.
    if ((mk & ELI_TESTED) && cnt >= 4 && (mk & (ELI_REJECTED | ELI_POSTPONED)) && !postponedOk)
      continue;
    if (postponedOk) {
      score = std::min(std::max(s.fill_estimate[j] + 1, cnt), m);
    } else if (cnt < 4) {
      score = cnt;
    } else {
      // For longer columns the score bounds the fill by (entries - 1) * (shortest row - 1): 5
      // entries and a shortest row of 6 give 20. The live entries are spread over the matrix range
      // up to col_end and the linked fill entries, so both are walked.
      int32_t shortest = n;
      const LMatrix* cm = lp->col_matrix;
      auto look = [&](int32_t r) {
        if (!(lp->row_flags[r] & BB_ROW_NONLINEAR)) shortest = std::min(shortest, lp->row_nnz[r]);
      };
      for (int32_t e = cm->start[j]; e < s.col_end[j]; ++e) {
        const int32_t r = cm->index[e];
        if (r < 0) break;
        if (cm->value[e] != 0.0 && !removed(lp, r)) look(r);
      }
      for (int32_t t = s.col_head[j]; t >= 0; t = s.next_in_col[t])
        if (s.entry_row[t] >= 0 && s.entry_value[t] != 0.0 && !removed(lp, s.entry_row[t]))
          look(s.entry_row[t]);
      score = shortest < 4 ? std::min(shortest, m)
                           : static_cast<int32_t>(std::min<int64_t>(
                                 int64_t{cnt - 1} * (shortest - 1), m));
    }
    score = std::max(score, 1);
    // Scores stay within 1 to max(m, 1), which the m + 2 buckets cover even when the model has no
    // rows.
    score = std::min(score, std::max(m, 1));
    ++bucket[score];
  }
  // Counting sort: bucket starts, then a stable placement by column.
  int32_t total = 0;
  // Turns the counts into start positions. If columns 0, 1 and 2 score 2, 1 and 2, score 1 starts
  // at 0 and score 2 at 1, and the placement below yields the order 1, 0, 2.
  for (size_t b = 0; b < bucket.size(); ++b) {
    const int32_t c = bucket[b];
    bucket[b] = total;
    total += c;
  }
  order->assign(static_cast<size_t>(total), -1);
  for (int32_t j = 0; j < n; ++j)
    if (s.score[j] > 0) (*order)[static_cast<size_t>(bucket[s.score[j]]++)] = j;
}

// Tries each ranked column through its best pivot row: 1 eliminated
// something, 0 nothing, 2 or 3 the fill room ran out, -2 or -3 a failed
// reservation.
int eliminate_ranked(EliPass* pass, Lists* L, int32_t T, int32_t B,
                     const std::vector<int32_t>& order) {
  LpPresolveWork* w = pass->w;
  BbLpData* lp = pass->lp;
  int result = 0;
  for (const int32_t j : order) {
    // The count is read again because earlier substitutions in this sweep may have changed it
    // since the ranking.
    const int32_t cnt = w->col_nrows[j];
    if (cnt < 1) continue;
    if (cnt > T) break;
    if (col_nonlinear(lp, j) || col_integer(w, j)) continue;
    // No row has more than ncols entries, so ncols + 1 lifts the row-length limit.
    const Try t = try_column(pass, L, j, lp->ncols + 1, T, B);
    if (t == Try::kNotDone) continue;
    if (t == Try::kNoRoom) return result != 0 ? 2 : 3;
    if (t == Try::kFailed) return result != 0 ? -2 : -3;
    result = 1;
  }
  return result;
}

// Writes the fill-in into the column-wise matrix and rebuilds both copies,
// every column sorted by row.
void merge_fill(EliPass* pass) {
  BbLpData* lp = pass->lp;
  LMatrix* cm = lp->col_matrix;
  const FillStore& s = pass->store;
  const int32_t n = lp->ncols;
  const int32_t used = cm->start[n];
  // The columns are rewritten in place, and fill can push one column's output over entries of the
  // next that are still unread. The old indices, values and starts are therefore copied first. The
  // result fits, because the fill store was sized to the matrix's free tail.
  std::vector<int32_t> idx(cm->index, cm->index + used);
  std::vector<double> val(cm->value, cm->value + used);
  std::vector<int32_t> oldStart(cm->start, cm->start + n + 1);
  int32_t at = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t begin = at;
    // A column with a negative count contributes nothing and becomes an empty range.
    if (pass->w->col_nrows[j] >= 0) {
      for (int32_t e = oldStart[j]; e < s.col_end[j]; ++e) {
        const int32_t r = idx[e];
        if (r < 0) break;
        if (val[e] == 0.0 || removed(lp, r)) continue;
        cm->index[at] = r;
        cm->value[at] = val[e];
        ++at;
      }
      for (int32_t t = s.col_head[j]; t >= 0; t = s.next_in_col[t]) {
        const int32_t r = s.entry_row[t];
        if (r < 0 || s.entry_value[t] == 0.0 || removed(lp, r)) continue;
        cm->index[at] = r;
        cm->value[at] = s.entry_value[t];
        ++at;
      }
    }
    cm->start[j] = begin;
  }
  cm->start[n] = at;
  // Fill entries were appended newest first, so the columns are not sorted at this point.
  // Transposing to the row-wise copy and back puts each column into row order.
  lmatrix_transpose(cm, lp->row_matrix);
  lmatrix_transpose(lp->row_matrix, cm);
}

}  // namespace

// Returns 1 when the model changed, 0 when it did not, and PASS_OUT_OF_MEMORY when a reservation
// failed; *error becomes 1 if a row proves infeasible, whatever the return value. A nonzero mode
// ranks only columns with a single entry. fillLimit is the final value of the fill bound B, which
// otherwise starts at 10 and grows. On a change, the fill is merged before returning, even after a
// failure.
int eliminateColumns(LpPresolveWork* w, PresolveRecord* record, PassEnv* env, int32_t mode,
                     int32_t fillLimit, int32_t* error) {
  *error = 0;
  BbLpData* lp = w->lp;
  const int32_t n = lp->ncols, m = lp->nrows;
  // Both copies in step, every column sorted by row: the position map
  // relies on it.
  genpre_refresh_matrices(w);
  for (int32_t i = 0; i < m; ++i)
    if ((lp->row_flags[i] & BB_ROW_STALE) && !removed(lp, i)) recompute(w, i);
  LMatrix* cm = lp->col_matrix;
  const int32_t usedNnz = cm->start[n];
  // Fill can only go into the free tail, so without one the step does nothing.
  if (usedNnz >= cm->nnz_cap) return 0;

  EliPass pass{};
  pass.w = w;
  pass.record = record;
  pass.counts = env->counts;
  pass.lp = lp;
  pass.feas_tol = w->feas_tol;
  pass.tol = w->zero_tol;
  pass.quick = mode != 0;
  pass.nonlinear_data = lp->qc_nnz > 0 || lp->cone_members > 0 || lp->has_nonlinear != 0;
  FillStore& s = pass.store;
  try {
    s.capacity = cm->nnz_cap - usedNnz;
    const size_t cap = static_cast<size_t>(s.capacity);
    s.row_head.assign(m, -1);
    s.col_head.assign(n, -1);
    s.entry_row.assign(cap, -1);
    s.entry_col.assign(cap, -1);
    s.next_in_row.assign(cap, -1);
    s.next_in_col.assign(cap, -1);
    s.entry_value.assign(cap, 0.0);
    s.position_map.assign(static_cast<size_t>(usedNnz), -1);
    s.back_map.assign(static_cast<size_t>(usedNnz), -1);
    s.col_end.assign(cm->start + 1, cm->start + n + 1);
    s.col_marks.assign(n, 0);
    s.fill_estimate.assign(n, 0);
    s.score.assign(n, -1);
    pass.rowmax.assign(m, 0.0);
    pass.row_note.assign(m, 0);
    pass.col_note.assign(n, 0);
    pass.row_met.assign(m, 0);
    pass.in_candidates.assign(m, 0);
  } catch (const std::bad_alloc&) {
    // No elimination has started yet, so a lack of working memory just skips the step.
    return 0;
  }
  // The position map: rows in order, each column's entries numbered as met.
  const LMatrix* rm = lp->row_matrix;
  {
    // next[k] runs through column k's positions. Rows are visited in ascending order and columns
    // are sorted by row, so the entries are met in stored order: a column starting at 5 with rows
    // 1 and 4 maps row 1's entry to 5 and row 4's to 6.
    std::vector<int32_t> next(cm->start, cm->start + n);
    for (int32_t i = 0; i < m; ++i) {
      for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
        const int32_t k = rm->index[e];
        const int32_t at = next[k]++;
        s.position_map[e] = at;
        s.back_map[at] = e;
      }
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    if (removed(lp, i) || (lp->row_flags[i] & BB_ROW_NONLINEAR)) continue;
    int32_t live = 0;
    double big = 0.0;
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t k = rm->index[e];
      if (w->col_nrows[k] < 0 || rm->value[e] == 0.0) continue;
      ++live;
      big = std::max(big, std::fabs(rm->value[e]));
    }
    pass.rowmax[i] = big;
    if ((live == 1 || live == 2) && lp->row_sense[i] == BB_SENSE_E) {
      pass.candidates.push_back(i);
      pass.in_candidates[i] = 1;
    }
  }

  Lists lists;
  std::vector<int32_t> order;
  int32_t T = 2, B = 10;
  const int32_t C = fillLimit;
  int32_t sweeps = 0;
  bool stop = false, failed = false;
  // The impossible count makes the first round a short-row sweep whenever there are candidates.
  // Afterwards such a sweep repeats only if the list's length has changed; otherwise the round
  // goes to the ranked columns.
  size_t lastShortCount = pass.candidates.empty() ? 0 : static_cast<size_t>(-1);
  do {
    if (stop) break;
    int res = 0;
    bool columnSweep = false;
    int32_t before = pass.eliminated;
    if (pass.candidates.size() != lastShortCount) {
      res = eliminate_short_rows(&pass, &lists, T, B);
      lastShortCount = pass.candidates.size();
      if (pass.infeasible) break;
    } else {
      if (pass.quick) T = 1;
      rank_columns(&pass, T, B, &order);
      columnSweep = true;
      if (order.empty()) {
        if (sweeps > 0) break;
        res = 0;
      } else {
        before = pass.eliminated;
        res = eliminate_ranked(&pass, &lists, T, B, order);
      }
    }
    if (res < 0) {
      failed = true;
      break;
    }
    if (res == 2 || res == 3) break;
    if (columnSweep && !pass.quick) {
      // A fruitless sweep with the fill bound at its limit and T above 16 ends the search.
      if (T > 16 && B == C && res == 0) stop = true;
      const int32_t q = m / 4;
      const int32_t cap = std::min(q, 32);
      // The limits widen step by step. With m = 1000, C = 200 and no busy sweeps, T goes 2, 8, 32,
      // then B goes 10, 40, 100, then T becomes 128, B 200 and finally T 250, unless a stop comes
      // first.
      if (T > cap) {
        if (B == C) T = std::max(T, q);
        else B = C;
        // Once B is above 100, the search also stops when the eliminations exceed a nineteenth of
        // the rows: with 1000 rows, 53 are enough.
        if (19 * int64_t{pass.eliminated} > pass.counts->rows && B > 100) stop = true;
        ++sweeps;
      } else if (res == 1 && T == 1) {
        T *= 4;
      } else if (res == 1 && pass.eliminated - before > kBusySweep) {
        // Keep the limits for another sweep.
      } else if (B < std::min(C, 100) && T > 8) {
        B = std::min({4 * B, 100, C});
      } else {
        T *= 4;
      }
    }
    // Quick mode never widens its limits, so a sweep without an elimination would only repeat
    // itself.
    if (columnSweep && pass.quick && res == 0) break;
  } while (sweeps < kMaxSweeps);

  for (const int32_t r : pass.candidates) pass.in_candidates[r] = 0;
  if (pass.changed) {
    merge_fill(&pass);
    pass.counts->nonzeros = cm->start[n];
    const int32_t cols = pass.counts->cols;
    // After many eliminations all remaining linear rows are recomputed, otherwise only those whose
    // values exceed 1e8, where step-by-step updates lose the most absolute precision. With 500
    // columns left, 52 eliminations count as many; from 1000 columns on, 102 do.
    const bool many = !pass.quick && pass.eliminated > std::min(cols / 10, 100) + 1;
    for (int32_t i = 0; i < m; ++i) {
      if (removed(lp, i) || (lp->row_flags[i] & BB_ROW_NONLINEAR)) continue;
      if (many || std::fabs(lp->rhs_minus_max[i]) > 1e8 || std::fabs(lp->rhs_minus_min[i]) > 1e8)
        recompute(w, i);
    }
  }
  if (pass.infeasible) *error = 1;
  if (failed) return PASS_OUT_OF_MEMORY;
  return pass.changed ? 1 : 0;
}
