// "sps": an integer column whose cost pulls it one way and whom exactly one
// mixed row stops from moving that way gets an explicit continuous slack in
// that row, which becomes an equality. The row's slack is then a column of
// its own that the search can branch around and the cuts can read; an
// inequality with a nonnegative slack of its own states the same set of
// points, so nothing needs to be undone.
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_late_steps.h"

namespace {

constexpr double kCostFloor = 1e-6;

bool lock_row_class(int32_t cls) { return cls == RC_MIXED_BIN || cls == RC_MIXED || cls == RC_GKNAP; }

void refresh(MipPresolveWork* work, int32_t row) {
  BbLpData* lp = work->lp;
  if (!(lp->row_flags[row] & BB_ROW_STALE)) return;
  const BbIpData* ip = work->intdata;
  bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper, ip->col_to_int,
                         ip->int_lower, ip->int_upper, row, work->col_nrows);
}

// Whether the row's sums on the side that stops the column leave out a
// term with an infinite bound.
bool side_open(const BbLpData* lp, int32_t row) {
  const int32_t finite = lp->row_sense[row] == BB_SENSE_L ? lp->min_finite[row]
                                                          : lp->max_finite[row];
  return finite != lp->row_nnz[row];
}

}  // namespace

int mippre_append_slack_column(MipPresolveWork* work, PresolveCounts* stats, int32_t row,
                               int32_t* row_marks, int32_t column_capacity) {
  BbLpData* lp = work->lp;
  if (row_marks[row] != 0) return 0;
  if (lp->row_flags[row] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) return 0;
  const int32_t sense = lp->row_sense[row];
  if (sense != BB_SENSE_L && sense != BB_SENSE_G) return 0;
  if (lp->row_nnz[row] <= 1) return 0;
  LMatrix* cm = lp->col_matrix;
  const int32_t j = lp->ncols;
  if (j >= column_capacity || cm->start[j] + 1 > cm->nnz_cap) return 0;
  // The row-wise copy is rebuilt from the columns afterwards: it needs the room too.
  if (cm->start[j] + 1 > lp->row_matrix->nnz_cap) return 0;
  BbIpData* ip = work->intdata;
  if (ip != nullptr && ip->col_to_int != nullptr && j > ip->map_cap) return 0;
  if (lmatrix_extend_vectors(cm, j + 1) == 0) return 0;
  row_marks[row] = 1;
  const int32_t s = cm->start[j];
  cm->index[s] = row;
  cm->value[s] = sense == BB_SENSE_L ? 1.0 : -1.0;
  cm->start[j + 1] = s + 1;
  work->col_nrows[j] = 1;
  work->cost[j] = 0.0;
  work->col_lower[j] = 0.0;
  work->col_upper[j] = BB_INF;
  if (ip != nullptr && ip->col_to_int != nullptr) ip->col_to_int[j] = -1;
  if (work->col_mark != nullptr) work->col_mark[j] = 0;
  if (work->col_flag != nullptr) work->col_flag[j] = 0;
  if (lp->col_class != nullptr) lp->col_class[j] = CC_UNCLASSIFIED;
  if (lp->col_flags != nullptr) lp->col_flags[j] = 0;
  lp->ncols = j + 1;
  lp->row_sense[row] = BB_SENSE_E;
  if (!(lp->row_flags[row] & BB_ROW_STALE)) ++lp->stale_rows;
  lp->row_flags[row] |= BB_ROW_STALE;
  ++stats->cols;
  ++stats->nonzeros;
  return 1;
}

int mippre_add_lock_slacks(MipPresolveWork* work, PresolveCounts* stats,
                           const MipParamBlock* mip, int32_t* row_marks, int32_t column_capacity) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  for (int32_t i = 0; i < lp->nrows; ++i) row_marks[i] = 0;
  if (ip == nullptr || ip->nint == 0) return 0;
  mippresl_compact_columns(lp, work->col_nrows, 1);
  lmatrix_transpose(lp->row_matrix, lp->col_matrix);
  const double B = std::fmax(mip->feasTol, 1e-7);
  const double s = lp->obj_sense < 0 ? -1.0 : 1.0;
  const LMatrix* cm = lp->col_matrix;
  int added = 0;
  bool refused = false;
  for (int32_t q = 0; q < ip->nint && !refused; ++q) {
    const int32_t j = ip->int_list[q];
    if (j < 0 || j >= cm->nvec || work->col_nrows[j] < 0) continue;
    const double c = work->cost[j];
    if (!(std::fabs(c) > kCostFloor) || work->col_lower[j] == work->col_upper[j]) continue;
    if (ip->int_lower[q] < BB_INT_LO_FINITE || !(ip->int_upper[q] < BB_INT_UP_INFINITE)) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) continue;
    int32_t up = -1, down = -1, ups = 0, downs = 0;
    bool rejected = false;
    for (int32_t t = cm->start[j]; t < cm->start[j + 1] && !rejected; ++t) {
      const int32_t r = cm->index[t];
      const double a = cm->value[t];
      if (a == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
      const int32_t sense = lp->row_sense[r];
      if (sense == BB_SENSE_FREE) continue;
      if (sense == BB_SENSE_E || (lp->row_flags[r] & (BB_ROW_MAKE_EQUAL | BB_ROW_NONLINEAR))) {
        rejected = true;
        break;
      }
      if (sense * a > 0) {
        up = r;
        ++ups;
      } else {
        down = r;
        ++downs;
      }
    }
    if (rejected) continue;
    // A cost that pulls the column down meets its one down-lock row, and
    // one that pulls it up its one up-lock row.
    if (downs == 1 && row_marks[down] == 0 && s * c >= B && lock_row_class(lp->row_type[down])) {
      refresh(work, down);
      if (side_open(lp, down)) {
        if (mippre_append_slack_column(work, stats, down, row_marks, column_capacity) == 0) {
          refused = true;
          break;
        }
        ++added;
      }
    }
    if (ups == 1 && s * c <= -B && row_marks[up] == 0 &&
        (lp->row_type[up] == RC_MIXED || lp->row_type[up] == RC_GKNAP)) {
      refresh(work, up);
      if (side_open(lp, up)) {
        if (mippre_append_slack_column(work, stats, up, row_marks, column_capacity) == 0) {
          refused = true;
          break;
        }
        ++added;
      }
    }
  }
  if (added > 0) lmatrix_transpose(lp->col_matrix, lp->row_matrix);
  return added;
}
