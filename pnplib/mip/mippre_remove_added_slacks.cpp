// "sp2": explicit slack columns that the presolve appended and that are
// still alone in their equality at zero cost go back into the row, which
// becomes an inequality again. A slack whose row bounds it on one side
// anyway (or whose bound on that side is infinite) adds nothing the row
// cannot say with its other bound.
//
// Only continuous slacks named in no undo record leave: an integer slack
// carries an integrality the inequality would lose, and a slack that a
// record names gets its postsolved value from nowhere once it is gone.
#include <cstdint>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_late_steps.h"

namespace {


void compact_and_transpose(BbLpData* lp, const int32_t* col_nrows) {
  mippresl_compact_columns(lp, col_nrows, 1);
  lmatrix_transpose(lp->row_matrix, lp->col_matrix);
}

void mark_stale(BbLpData* lp, int32_t row) {
  if (!(lp->row_flags[row] & BB_ROW_STALE)) ++lp->stale_rows;
  lp->row_flags[row] |= BB_ROW_STALE;
}

}  // namespace

int mippre_remove_added_slacks(MipPresolveWork* work, PresolveCounts* stats) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  const int32_t orig = work->record != nullptr ? work->record->orig_cols : lp->ncols;
  if (lp->ncols <= orig) return 0;
  int32_t* col_nrows = work->col_nrows;
  compact_and_transpose(lp, col_nrows);
  const LMatrix* cm = lp->col_matrix;
  const int32_t* to_int = ip != nullptr ? ip->col_to_int : nullptr;
  const int32_t* ilo = ip != nullptr ? ip->int_lower : nullptr;
  const int32_t* iup = ip != nullptr ? ip->int_upper : nullptr;
  int removed = 0;
  for (int32_t j = orig; j < lp->ncols; ++j) {
    if (col_nrows[j] != 1 || work->cost[j] != 0.0) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[j] & PRESOLVE_COL_RECORDED)) continue;
    if (to_int != nullptr && j <= ip->map_cap && to_int[j] >= 0) continue;
    if (cm->start[j + 1] - cm->start[j] < 1) continue;
    const int32_t k = cm->index[cm->start[j]];
    const double a = cm->value[cm->start[j]];
    if (a == 0.0 || lp->row_sense[k] != BB_SENSE_E) continue;
    if (lp->row_flags[k] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    const double L = work->col_lower[j], U = work->col_upper[j];
    bool lowFree = L <= -BB_INF_SUMS, upFree = U >= BB_INF_SUMS;
    if (lowFree && upFree) continue;  // the row would become free: keep it as it is
    // The row's activity without the slack, summed afresh over live columns.
    int32_t terms = 0, maxf = 0, minf = 0;
    double rmax = 0, rmin = 0, own = 0;
    bblpdata_row_activity_sums(lp, work->row_rhs, work->col_lower, work->col_upper, to_int, ilo,
                               iup, k, col_nrows, j, &terms, &maxf, &minf, &rmax, &rmin, &own);
    // a*s = rhs - rest: rest's finite maximum bounds s from one side, its
    // finite minimum from the other.
    if (!lowFree && ((maxf == terms && a > 0 && L <= rmax / a) ||
                     (minf == terms && a < 0 && L <= rmin / a)))
      lowFree = true;
    if (!upFree && ((maxf == terms && a < 0 && rmax / a <= U) ||
                    (minf == terms && a > 0 && rmin / a <= U)))
      upFree = true;
    if (!lowFree && !upFree) continue;
    mippresl_clear_graph_node(work, j);
    mark_stale(lp, k);
    if ((L <= -BB_INF_SUMS || !upFree) && U < BB_INF_SUMS) {
      // rest = rhs - a*s with s <= U: rest >= rhs - a*U for a >= 0.
      work->row_rhs[k] -= a * U;
      lp->row_sense[k] = a >= 0 ? BB_SENSE_G : BB_SENSE_L;
    } else {
      work->row_rhs[k] -= a * L;
      lp->row_sense[k] = a >= 0 ? BB_SENSE_L : BB_SENSE_G;
    }
    col_nrows[j] = -1;
    --stats->cols;
    --stats->nonzeros;
    ++removed;
  }
  if (removed > 0) compact_and_transpose(lp, col_nrows);
  return removed;
}
