// The LP presolve's reduction primitives: each records its reduction on the
// undo stacks before the copy changes for good. Every record length written
// equals the count word it stores, since the replay walks the stacks by them.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/postsolve_records.h"
#include "quorv.h"

namespace {

// Dropped rows stay in both matrices; this flag alone takes them out of the column walks.
bool row_removed(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; }

// A copy without a flag array has only linear columns.
bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

// The count word of a type 3 record: complemented for a column removed
// together with its singleton row.
int32_t fix_count_word(const LpPresolveWork* w, int32_t n, int32_t a, int32_t b, int complement) {
  // The complement marks the record and still keeps the count: 3 becomes -4, and ~(-4) is 3 again.
  // Plain negation would not do, since a count of 0 would carry no mark, while ~0 is -1.
  if (a == b && a >= 0 && (w->lp->row_nnz[a] == 1 || complement)) return ~n;
  return n;
}

// The live entries of row i in row_matrix order (other than `skip`), or of
// column j in col_matrix order (other than row `skip`).
template <typename F>
void for_live_row(const LpPresolveWork* w, int32_t i, int32_t skip, F&& f) {
  // Removal never edits the matrix, so an entry is live only if its value is nonzero and its
  // column is not marked -1. A skip of -1 leaves out nothing. The row's own dropped flag is not
  // tested, which lets a caller flag the row first and walk it afterwards.
  const LMatrix* rm = w->lp->row_matrix;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t c = rm->index[k];
    if (rm->value[k] == 0.0 || w->col_nrows[c] < 0 || c == skip) continue;
    f(c, rm->value[k]);
  }
}
template <typename F>
void for_live_col(const LpPresolveWork* w, int32_t j, int32_t skip, F&& f) {
  // The counterpart for columns tests the row's dropped flag but not whether column j itself was
  // removed, so a column can still be walked after its col_nrows became -1.
  const LMatrix* cm = w->lp->col_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t r = cm->index[k];
    if (cm->value[k] == 0.0 || row_removed(w->lp, r) || r == skip) continue;
    f(r, cm->value[k]);
  }
}

// Pushes the type 3 record of column col, fixed at its lower bound, with
// the entries `walk` yields: 1, or 0 when the record cannot grow.
template <typename Walk>
int push_fixed(const LpPresolveWork* w, PresolveRecord* record, int32_t col, const Walk& walk,
               int32_t a, int32_t b, double lo, double up, int complement, int32_t extra) {
  // Must run before the fold, because the count word depends on row_nnz, which the fold lowers. lo
  // and up are the bounds to put on record, while col_lower[col] already holds the fixed value.
  const EntryList entries = postsolve_entry_list(walk);
  return postsolve_push_fix_value_lp(record, entries, col, a, b,
                                     fix_count_word(w, entries.count, a, b, complement), extra,
                                     lo, up, w->cost[col], w->col_lower[col]);
}

// Folds column j fixed at v out of the copy over the entries `each` walks.
template <typename Walk>
void fold_fixed(LpPresolveWork* w, PresolveRecord* record, int32_t j, double v,
                PresolveCounts* counts, Walk&& each) {
  BbLpData* lp = w->lp;
  const bool nl = col_nonlinear(lp, j);
  const int32_t nl_count = mippresl_fold_objective(lp, record, j, w->cost[j], v);
  // Marks the column as removed, so later row walks pass over it.
  w->col_nrows[j] = -1;
  int32_t pos = 0;
  each([&](int32_t r, double a) {
    bool keep_rhs = false;
    // A nonlinear row in which the column occurs nonlinearly keeps its right-hand side, unless the
    // model has quadratic rows. The scan only moves forward, so both the entries and nl_row_list
    // must ascend by row. With the list 2, 7 and entries in rows 1, 2, 5, 7, the right-hand sides
    // of rows 1 and 5 are shifted and those of 2 and 7 kept.
    if ((lp->row_flags[r] & BB_ROW_NONLINEAR) && nl && lp->qc_nnz == 0) {
      while (pos < nl_count && record->nl_row_list[pos] < r) ++pos;
      keep_rhs = pos < nl_count && record->nl_row_list[pos] == r;
    }
    // A column fixed at 3 with coefficient 2 turns a right-hand side of 10 into 4.
    if (!keep_rhs) w->row_rhs[r] -= a * v;
    --lp->row_nnz[r];
    // A fixed column adds a finite term to both the least and the greatest row activity, so both
    // counts drop by one. The sums rhs_minus_min and rhs_minus_max need no change when the
    // right-hand side moves, as it and the activity lose the same a * v.
    --lp->min_finite[r];
    --lp->max_finite[r];
    if (counts != nullptr) --counts->nonzeros;
  });
}

}  // namespace

bool genpre_first_col_entry(const LpPresolveWork* w, int32_t col, int32_t* row, double* a) {
  bool found = false;
  // The walk cannot be broken off, so found keeps the first entry and ignores the rest. With no
  // live entry the outputs are left untouched and the result is false.
  for_live_col(w, col, -1, [&](int32_t r, double v) {
    if (found) return;
    found = true;
    *row = r;
    *a = v;
  });
  return found;
}

bool genpre_first_row_entry(const LpPresolveWork* w, int32_t row, int32_t* col, double* a) {
  bool found = false;
  // Same latch as for columns: the first live entry in matrix order wins, and the outputs are set
  // only when the result is true.
  for_live_row(w, row, -1, [&](int32_t c, double v) {
    if (found) return;
    found = true;
    *col = c;
    *a = v;
  });
  return found;
}

// Takes one column's share out of the row's activity sums without touching the copy. For 2x + 3y =
// 10 with x in [1, 4] and y in [0, 2], the sums are 10 - 2 = 8 and 10 - 14 = -4. Without x they
// become 8 + 2 = 10 and -4 + 8 = 4, which is what y alone gives.
RowRest genpre_row_rest(const BbLpData* lp, int32_t i, double a, double l, double u) {
  RowRest r{lp->min_finite[i], lp->max_finite[i], lp->rhs_minus_min[i], lp->rhs_minus_max[i]};
  // An infinite bound was never part of the sums or the finite counts, so there is nothing to take
  // out. With a negative coefficient the lower bound feeds the greatest activity instead of the
  // least.
  if (l > -BB_INF_SUMS) {
    if (a > 0) {
      r.rmin += a * l;
      --r.cmin;
    } else {
      r.rmax += a * l;
      --r.cmax;
    }
  }
  if (u < BB_INF_SUMS) {
    if (a > 0) {
      r.rmax += a * u;
      --r.cmax;
    } else {
      r.rmin += a * u;
      --r.cmin;
    }
  }
  return r;
}

// Hands the nonbasic status of column p to column q, but only if p and the row have negative
// statuses and q has a non-negative one. In any other case the start basis stays as it is.
void genpre_carry_start_basis(LpPresolveWork* w, int32_t p, int32_t q, int32_t row, double a,
                              double b) {
  if (w->start_basis == nullptr) return;
  int32_t* sb = w->start_basis;
  const int32_t sp = sb[p];
  if (sp >= 0 || sb[q] < 0 || *genpre_row_status(w, row) >= 0) return;
  // Stays in force when p is at neither bound.
  sb[q] = BASTYPE_SBAS;
  // With a and b as the coefficients of p and q in an equality, equal signs make p fall as q
  // rises. In 2p + 3q = 12, p at its lower bound therefore puts q at its upper bound; opposite
  // signs keep the same side.
  if (sp == BASTYPE_ATLO) sb[q] = a * b <= 0 ? BASTYPE_ATLO : BASTYPE_ATUP;
  else if (sp == BASTYPE_ATUP) sb[q] = a * b >= 0 ? BASTYPE_ATLO : BASTYPE_ATUP;
}

// Solves row i for column j and puts the result into the objective. The bounds of j are not
// examined and its other rows not touched, so the caller must know that j is free in effect and
// occurs in no other live row. Returns 1, or 3 when the record cannot grow.
int genpre_substitute_free_singleton(LpPresolveWork* w, PresolveRecord* record,
                                     PresolveCounts* counts, int32_t i, int32_t j, double a) {
  // The slack columns made every linear row an equality.
  assert(w->lp->row_sense[i] == BB_SENSE_E);
  // Example: cost 4j + h with 2j + 3h = 10 gives y = -2. The cost of h becomes 1 - 6 = -5 and the
  // constant grows by 20, matching 4j = 20 - 6h. Column j is skipped in the loop, so the record
  // still gets its own cost.
  const double y = -w->cost[j] / a;
  for_live_row(w, i, j, [&](int32_t h, double b) { w->cost[h] += b * y; });
  w->lp->obj_const += -w->row_rhs[i] * y;
  // The record is written while the row and j are still live, since its walk leaves out removed
  // columns.
  if (genpre_record_substitution_from_matrix(w, record, i, j, -1) == 0 ||
      genpre_remove_row(i, w, record, counts, 1) == 0)
    return 3;
  if (counts != nullptr) --counts->cols;
  // Comes after the row's removal, which counts the entry of j among the dropped nonzeros only
  // while j is not marked.
  w->col_nrows[j] = -1;
  return 1;
}

// Returns 1 when column and row are gone, 0 for a row without live entries, -1 when the value
// violates the bounds, and 3 when the record cannot grow. *col is set in every case but 0.
int genpre_fix_singleton_row(LpPresolveWork* w, PresolveRecord* record, PresolveCounts* counts,
                             int32_t r, int32_t* col) {
  int32_t c = -1;
  double a = 0.0;
  if (!genpre_first_row_entry(w, r, &c, &a)) return 0;
  *col = c;
  const double v = w->row_rhs[r] / a;
  const double l = w->col_lower[c], u = w->col_upper[c];
  if (v < l - w->feas_tol || v > u + w->feas_tol) return -1;
  // Within the tolerance the value is moved onto the bound: with an upper bound of 4, a result of
  // 4.0000001 is fixed at 4.
  const double vc = std::min(std::max(v, l), u);
  // Updates the activity sums for the new bounds first, so that the fold finds the column's terms
  // finite on both sides.
  if (l != vc) bblpdata_change_lower(w->lp, c, l, vc);
  if (u != vc) bblpdata_change_upper(w->lp, c, u, vc);
  w->col_lower[c] = w->col_upper[c] = vc;
  // Passes the old bounds l and u for the record, and r twice so that the count word is
  // complemented while r has one entry. The column goes before the row; it is then marked removed,
  // and the row's removal does not count the same nonzero again.
  if (genpre_remove_fixed_column_from_matrix(w, record, c, counts, r, r, l, u, 0, -1) == 0 ||
      genpre_remove_row(r, w, record, counts, 1) == 0)
    return 3;
  return 1;
}

// Removes a row without an undo record; genpre_remove_row is the variant that writes one.
void genpre_drop_row(LpPresolveWork* w, int32_t row, PresolveCounts* counts) {
  BbLpData* lp = w->lp;
  lp->row_type[row] = RC_REDUNDANT;
  lp->row_flags[row] |= BB_ROW_DROPPED;
  for_live_row(w, row, -1, [&](int32_t c, double) {
    --w->col_nrows[c];
    if (counts != nullptr) --counts->nonzeros;
  });
  if (counts != nullptr) --counts->rows;
}

// The record is pushed first, so a return of 0 leaves the copy unchanged. With drop_entries at 0
// the column counts and the nonzero total are not adjusted. Calling it twice for one row would
// lower the counts twice.
int genpre_remove_row(int32_t row, LpPresolveWork* w, PresolveRecord* record,
                      PresolveCounts* counts, int drop_entries) {
  if (postsolve_push_row_removed(record, row) == 0) return 0;
  BbLpData* lp = w->lp;
  lp->row_type[row] = RC_REDUNDANT;
  if (drop_entries) {
    for_live_row(w, row, -1, [&](int32_t c, double) {
      --w->col_nrows[c];
      if (counts != nullptr) --counts->nonzeros;
    });
  }
  lp->row_flags[row] |= BB_ROW_DROPPED;
  if (counts != nullptr) --counts->rows;
  return 1;
}

void genpre_fold_fixed_column_entries(LpPresolveWork* w, PresolveRecord* record, int32_t col,
                                      const SparseVec* entries, double v,
                                      PresolveCounts* counts) {
  // Walks the caller's vector instead of the matrix, with the same tests for zeros and dropped
  // rows as the matrix walk.
  fold_fixed(w, record, col, v, counts, [&](auto&& f) {
    for (int32_t k = 0; k < entries->count; ++k) {
      const int32_t r = entries->index[k];
      if (entries->value[k] == 0.0 || row_removed(w->lp, r)) continue;
      f(r, entries->value[k]);
    }
  });
}

void genpre_fold_fixed_column_except_row(LpPresolveWork* w, PresolveRecord* record, int32_t col,
                                         int32_t skip_row, double v, PresolveCounts* counts) {
  fold_fixed(w, record, col, v, counts,
             [&](auto&& f) { for_live_col(w, col, skip_row, f); });
}

// The column must already have its lower bound at the fixed value, since that is the value
// recorded and folded; lo and up carry the bounds for the record. entries supplies the column in
// place of the matrix.
int genpre_remove_fixed_column(LpPresolveWork* w, PresolveRecord* record, int32_t col,
                               const SparseVec* entries, PresolveCounts* counts, int32_t row_a,
                               int32_t row_b, double lo, double up, int complement,
                               int32_t extra) {
  if (counts != nullptr) --counts->cols;
  const auto live = [&](auto&& f) {
    for (int32_t k = 0; k < entries->count; ++k)
      if (entries->value[k] != 0.0 && !row_removed(w->lp, entries->index[k]))
        f(entries->index[k], entries->value[k]);
  };
  if (push_fixed(w, record, col, live, row_a, row_b, lo, up, complement, extra) == 0) return 0;
  genpre_fold_fixed_column_entries(w, record, col, entries, w->col_lower[col], counts);
  return 1;
}

// Removes the column from the live rows other than kept_row, whose right-hand side and entry
// counts are left alone. The record still contains that entry, with the coefficient given by the
// caller.
int genpre_remove_fixed_column_keep_row(LpPresolveWork* w, PresolveRecord* record, int32_t col,
                                        PresolveCounts* counts, int32_t row_a, int32_t row_b,
                                        double lo, double up, int complement, int32_t extra,
                                        int32_t kept_row, double kept_coef) {
  if (counts != nullptr) --counts->cols;
  // The kept row's entry last.
  const auto entries = [&](auto&& f) {
    for_live_col(w, col, kept_row, f);
    f(kept_row, kept_coef);
  };
  if (push_fixed(w, record, col, entries, row_a, row_b, lo, up, complement, extra) == 0) return 0;
  genpre_fold_fixed_column_except_row(w, record, col, kept_row, w->col_lower[col], counts);
  // The fold skipped the kept row, so its nonzero is counted out here.
  if (counts != nullptr) --counts->nonzeros;
  // The row's entry counts still include the removed column, so the row is marked stale.
  w->lp->row_flags[kept_row] |= BB_ROW_STALE;
  return 1;
}

int genpre_remove_fixed_column_from_matrix(LpPresolveWork* w, PresolveRecord* record,
                                           int32_t col, PresolveCounts* counts, int32_t row_a,
                                           int32_t row_b, double lo, double up, int complement,
                                           int32_t extra) {
  if (counts != nullptr) --counts->cols;
  const auto entries = [&](auto&& f) { for_live_col(w, col, -1, f); };
  if (push_fixed(w, record, col, entries, row_a, row_b, lo, up, complement, extra) == 0) return 0;
  // The skip row of -1 matches no row, so the fold covers the same entries as the record.
  genpre_fold_fixed_column_except_row(w, record, col, -1, w->col_lower[col], counts);
  return 1;
}

namespace {

// Pushes a type 5 record for column j through row i; the entries are
// walked by `row_walk(f)`, `col_walk(f)` and, with j2 >= 0, `col2_walk(f)`.
template <typename RW, typename CW, typename C2W>
int write_substitution(LpPresolveWork* w, PresolveRecord* record, int32_t i, int32_t j,
                       int32_t j2, const RW& row_walk, const CW& col_walk, const C2W& col2_walk) {
  // Takes cost, right-hand side and bounds as they stand at the call, so callers must record
  // before they change any of these. Partner fields stay 0 when j2 is negative.
  SubstituteLpTail t{0, 0, j, j2, 0, i, 0.0, 0.0, 0.0,
                     w->cost[j], w->row_rhs[i], w->col_upper[j], w->col_lower[j]};
  if (j2 >= 0) {
    t.partner_cost = w->cost[j2];
    t.partner_upper = w->col_upper[j2];
    t.partner_lower = w->col_lower[j2];
  }
  return postsolve_push_substitute_lp(record, postsolve_entry_list(row_walk),
                                      postsolve_entry_list(col_walk),
                                      j2 >= 0 ? postsolve_entry_list(col2_walk) : EntryList{}, t);
}

}  // namespace

int genpre_record_substitution_from_matrix(LpPresolveWork* w, PresolveRecord* record,
                                           int32_t i, int32_t j, int32_t j2) {
  // The row walk includes j itself and the column walks leave out row i, so the pivot entry is
  // stored once. The walk over j2 is only run when j2 is not negative; otherwise it would index
  // the matrix with -1.
  return write_substitution(
      w, record, i, j, j2, [&](auto&& f) { for_live_row(w, i, -1, f); },
      [&](auto&& f) { for_live_col(w, j, i, f); },
      [&](auto&& f) { for_live_col(w, j2, i, f); });
}

int genpre_record_substitution(LpPresolveWork* w, PresolveRecord* record,
                               const SparseVec* row_vec, const SparseVec* col_vec,
                               const SparseVec* col2_vec, int32_t i, int32_t j, int32_t j2) {
  // The vectors may still hold entries of removed columns or dropped rows, so these are filtered
  // here as in the matrix walks.
  auto walk_row = [&](auto&& f) {
    for (int32_t k = 0; k < row_vec->count; ++k) {
      const int32_t c = row_vec->index[k];
      if (row_vec->value[k] == 0.0 || w->col_nrows[c] < 0) continue;
      f(c, row_vec->value[k]);
    }
  };
  auto walk_col = [&](const SparseVec* v, auto&& f) {
    // A missing column vector counts as empty.
    if (v == nullptr) return;
    for (int32_t k = 0; k < v->count; ++k) {
      const int32_t r = v->index[k];
      if (v->value[k] == 0.0 || r == i || row_removed(w->lp, r)) continue;
      f(r, v->value[k]);
    }
  };
  return write_substitution(
      w, record, i, j, j2, walk_row, [&](auto&& f) { walk_col(col_vec, f); },
      [&](auto&& f) { walk_col(col2_vec, f); });
}

int genpre_record_spq_substitution(LpPresolveWork* w, PresolveRecord* record, int32_t i,
                                   int32_t j, int32_t second, double q) {
  const auto row = [&](auto&& f) { for_live_row(w, i, -1, f); };
  const auto col = [&](auto&& f) { for_live_col(w, j, i, f); };
  // On failure nothing is logged, so the log names only substitutions that are on the stack.
  if (postsolve_push_spq(record, postsolve_entry_list(row), postsolve_entry_list(col),
                         SpqTail{0, 0, j, second, i, q, w->cost[j], w->row_rhs[i],
                                 w->col_upper[j], w->col_lower[j]}) == 0)
    return 0;
  // Each substitution is named in the model's log; the library never
  // writes to standard output.
  QuorvModel* model = w->model;
  if (model != nullptr && model->logDispatch != nullptr) {
    // The longest text, with two ten-digit numbers, has 29 characters and fits.
    char line[64];
    std::snprintf(line, sizeof line, "\n j=%u j2=%u ", static_cast<unsigned>(j),
                  static_cast<unsigned>(second));
    model->logDispatch(model, line, model->logData);
  }
  return 1;
}

int genpre_record_sparse_rows(LpPresolveWork* w, PresolveRecord* record, int32_t row,
                              int32_t row2) {
  const auto first = [&](auto&& f) { for_live_row(w, row, -1, f); };
  const auto second = [&](auto&& f) { for_live_row(w, row2, -1, f); };
  // A negative row2 gives an empty second list, and its walk is never run.
  return postsolve_push_sparse_rows(record, row, postsolve_entry_list(first), row2,
                                    row2 >= 0 ? postsolve_entry_list(second) : EntryList{});
}

int genpre_record_row_entries(LpPresolveWork* w, PresolveRecord* record, int32_t row,
                              int32_t count, const int32_t* cols, const double* vals) {
  // The count word must match the entries written for the replay to step
  // over the record, so entries of removed columns are counted out.
  const auto live = [&](auto&& f) {
    // Reads at most the first two entries, even if count is larger.
    for (int32_t k = 0; k < count && k < 2; ++k)
      if (vals[k] != 0.0 && w->col_nrows[cols[k]] >= 0) f(cols[k], vals[k]);
  };
  return postsolve_push_sparse_rows(record, row, postsolve_entry_list(live), -1, EntryList{});
}
