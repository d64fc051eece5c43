// Explicit slack columns. Before the passes every live linear inequality row
// becomes an equality with a slack column of its own, so that the passes
// treat the slack like any other column; afterwards every slack that is
// still a plain slack of its equality row folds back into the row.
#include <cassert>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/postsolve_records.h"

namespace {

// Gives inequality row i a slack column at the end of the copy, without
// touching the row-wise matrix: 1 done, 0 no room in the column-wise matrix,
// 3 out of memory.
int append_slack_column(LpPresolveWork* w, PresolveRecord* record, PresolveCounts* counts,
                        int32_t i) {
  BbLpData* lp = w->lp;
  LMatrix* cm = lp->col_matrix;
  const int32_t sense = lp->row_sense[i];
  const int32_t j = lp->ncols;
  if (cm->start[j] + 1 > cm->nnz_cap || lmatrix_extend_vectors(cm, j + 1) == 0) return 0;
  w->cost[j] = 0.0;
  w->col_nrows[j] = 1;
  // The record takes the row's original sense, so the push comes before the sense is overwritten
  // below. On failure ncols is not yet raised, and the new column is not part of the copy.
  if (postsolve_push_slack_column(record, sense, i, j) == 0) return PASS_OUT_OF_MEMORY;
  if (w->start_basis != nullptr) {
    int32_t* rs = genpre_row_status(w, i);
    // A status of 0 or more means basic. The new column inherits a basic row's place and the row
    // goes to its bound, so the number of basic entries stays the same.
    if (*rs >= 0) {
      w->start_basis[j] = *rs;
      *rs = BASTYPE_ATLO;
    } else {
      w->start_basis[j] = BASTYPE_ATLO;
    }
  }
  w->row_slack_col[i] = j + 1;
  w->slack_col_row[j] = i + 1;
  w->col_lower[j] = 0.0;
  w->col_upper[j] = BB_INF;
  const int32_t s = cm->start[j];
  cm->index[s] = i;
  // With x + y <= 4 and x + y = 3 the slack is 1 and enters with +1; with x + y >= 4 and x + y = 6
  // it is 2 and enters with -1. Either way it is nonnegative.
  cm->value[s] = sense == BB_SENSE_L ? 1.0 : -1.0;
  cm->start[j + 1] = s + 1;
  lp->ncols = j + 1;
  lp->row_sense[i] = BB_SENSE_E;
  ++w->slacks_added;
  ++counts->cols;
  ++counts->nonzeros;
  return 1;
}

}  // namespace

int genpre_add_slack_columns(LpPresolveWork* w, PresolveRecord* record, PresolveCounts* counts) {
  BbLpData* lp = w->lp;
  genpre_refresh_matrices(w);
  const int32_t m = lp->nrows;
  int result = 0;
  for (int32_t i = 0; i < m; ++i) {
    if (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    const int32_t sense = lp->row_sense[i];
    if (sense != BB_SENSE_L && sense != BB_SENSE_G) continue;
    if (w->slacks_added >= w->slack_room) break;
    const int r = append_slack_column(w, record, counts, i);
    if (r == PASS_OUT_OF_MEMORY) return r;
    if (r == 0) break;
    result = 1;
  }
  // The appends wrote column-wise entries alone, so the row-wise matrix is rebuilt once here, also
  // after an early break.
  lmatrix_transpose(lp->col_matrix, lp->row_matrix);
  return result;
}

int genpre_add_row_slack_column(LpPresolveWork* w, PresolveRecord* record,
                                PresolveCounts* counts, int32_t row) {
  BbLpData* lp = w->lp;
  mippresl_compact_columns(lp, w->col_nrows, 1);
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  if (cm->start[lp->ncols] >= cm->nnz_cap || rm->start[lp->nrows] >= rm->nnz_cap) return 0;
  const int32_t sense = lp->row_sense[row];
  // A dropped row, or one whose sense is neither L nor G, needs no slack and counts as done.
  if ((lp->row_flags[row] & BB_ROW_DROPPED) || (sense != BB_SENSE_L && sense != BB_SENSE_G)) {
    lmatrix_transpose(lp->col_matrix, lp->row_matrix);
    return 1;
  }
  if (w->slacks_added >= w->slack_room) return 0;
  const int r = append_slack_column(w, record, counts, row);
  if (r == 1) lmatrix_transpose(lp->col_matrix, lp->row_matrix);
  return r;
}

int genpre_fold_slack_columns(LpPresolveWork* w, PresolveRecord* record, PresolveCounts* counts) {
  BbLpData* lp = w->lp;
  genpre_refresh_matrices(w);
  int result = 0;
  // Slacks were appended at the end, so they are the last slacks_added columns: with 12 columns
  // and 3 slacks, columns 9 to 11.
  for (int32_t j = lp->ncols - w->slacks_added; j < lp->ncols; ++j) {
    if (w->col_nrows[j] != 1 || w->cost[j] != 0.0) continue;
    int32_t r = -1;
    double a = 0.0;
    if (!genpre_first_col_entry(w, j, &r, &a) || lp->row_sense[r] != BB_SENSE_E ||
        (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
      continue;
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                             nullptr, r, w->col_nrows);
    const int32_t N = lp->row_nnz[r];
    const double lo = w->col_lower[j], up = w->col_upper[j];
    const RowRest rest = genpre_row_rest(lp, r, a, lo, up);
    const int32_t cLo = rest.cmin, cHi = rest.cmax;
    const double rLo = rest.rmin, rHi = rest.rmax;
    // Bit 2 says that the lower bound is not needed, bit 4 the same for the upper, either because
    // it is infinite or because the row implies it. In x + y + s = 10 with x and y in [0, 4], rHi
    // is 2, so s >= 2 and a lower bound of 0 is redundant.
    int flags = lo <= -BB_INF_SUMS ? 2 : 0;
    if (up >= BB_INF_SUMS) flags |= 4;
    if (!(flags & 2)) {
      if (cHi == N - 1 && a > 0) {
        if (lo <= rHi / a) flags |= 2;
      } else if (cLo == N - 1 && a < 0) {
        if (lo <= rLo / a) flags |= 2;
      }
    }
    if (!(flags & 4)) {
      if (cHi == N - 1 && a < 0) {
        if (up >= rHi / a) flags |= 4;
      } else if (cLo == N - 1 && a > 0) {
        if (up >= rLo / a) flags |= 4;
      }
    }
    // Folding leaves an inequality with one side, so one bound must be redundant and the other
    // moderate enough to move into the right-hand side.
    if (!(((flags & 2) && up < 1e8) || ((flags & 4) && lo > -1e8))) continue;
    // This undoes the basis transfer made when the slack was added: a basic slack makes the row
    // basic again.
    if (w->start_basis != nullptr)
      *genpre_row_status(w, r) = w->start_basis[j] < 0 ? BASTYPE_ATLO : BASTYPE_BAS;
    lp->row_flags[r] |= BB_ROW_STALE;
    double b;
    // The kept bound goes into the right-hand side: x + y + s = 4 with s >= 1 becomes x + y <= 3.
    // A negative coefficient turns the sense round.
    if (lo > -BB_INF_SUMS && (flags & 4)) {
      b = lo;
      w->row_rhs[r] -= a * lo;
      lp->row_sense[r] = a >= 0 ? BB_SENSE_L : BB_SENSE_G;
    } else {
      b = up;
      w->row_rhs[r] -= a * up;
      lp->row_sense[r] = a >= 0 ? BB_SENSE_G : BB_SENSE_L;
    }
    w->col_nrows[j] = -1;
    --counts->cols;
    --counts->nonzeros;
    if (postsolve_push_slack_folded(record, lp->row_sense[r], r, j, a, b) == 0)
      return PASS_OUT_OF_MEMORY;
    result = 1;
  }
  if (result) genpre_refresh_matrices(w);
  assert(w->slacks_added <= w->slack_room);
  return result;
}
