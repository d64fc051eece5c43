// Explicit slack columns of the MIP presolve: between the two pass-loop
// calls of a run, the inequality rows whose class lets a slack help (rows
// with continuous columns, mixed and switch rows) become equalities with a
// continuous slack column of their own in [0, inf), so that the follow-up
// call treats the slack like any other column. The slacks take the spare
// columns the driver reserved; the builder carries those that survive into
// the reduced model and the postsolve gives them values of their own.
#include <cstdint>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_passes.h"

namespace {


// Classes whose rows take a slack whatever their columns.
bool slack_class(int32_t c) {
  switch (c) {
    case RC_CONT: case RC_CONT_EQUAL: case RC_MIXED: case RC_SWITCH: case RC_MIXED_BIN:
    case RC_BIN_MIN_TIGHT: case RC_BIN_MAX_TIGHT: case RC_DISAGG_LOOSE:
      return true;
    default:
      return false;
  }
}

}  // namespace

PassResult mippre_add_slack_columns(MipPresolveWork* work, BbLpData* lp, BbIpData* ip,
                                    double* lower, double* upper, double* rhs, double* cost,
                                    int32_t* col_nrows, PresolveCounts* stats,
                                    int32_t allow_class_12, int32_t column_capacity) {
  (void)rhs;
  mippresl_compact_columns(lp, col_nrows, 1);
  lmatrix_transpose(lp->row_matrix, lp->col_matrix);
  LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const int32_t n0 = lp->ncols;
  // Beyond the columns, the integer map marks rows whose slack is integral
  // (at ncols + row). The slacks take those places: the marks go, and the
  // row classification that follows writes them anew past the new columns.
  if (ip != nullptr && ip->col_to_int != nullptr)
    for (int32_t e = n0; e <= ip->map_cap; ++e) ip->col_to_int[e] = -1;
  int added = 0;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR)) continue;
    const int32_t sense = lp->row_sense[i];
    if (sense != BB_SENSE_L && sense != BB_SENSE_G) continue;
    int32_t active = 0, integers = 0;
    for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
      const int32_t j = rm->index[k];
      if (rm->value[k] == 0.0 || col_nrows[j] < 0) continue;
      ++active;
      if (ip != nullptr && ip->col_to_int != nullptr && ip->col_to_int[j] >= 0) ++integers;
    }
    const int32_t cls = lp->row_type[i];
    const bool qualifies = slack_class(cls) ||
                           (integers < active && cls != RC_DISAGG && cls != RC_DISAGG_EXACT);
    if (!qualifies || lp->row_nnz[i] <= 1 || (cls == RC_SWITCH && allow_class_12 == 0)) continue;
    const int32_t j = lp->ncols;
    if (j >= column_capacity) break;
    if (cm->start[j] + 1 > cm->nnz_cap || rm->start[lp->nrows] + added + 1 > rm->nnz_cap) continue;
    if (lmatrix_extend_vectors(cm, j + 1) == 0) break;
    const int32_t s = cm->start[j];
    cm->index[s] = i;
    cm->value[s] = sense == BB_SENSE_L ? 1.0 : -1.0;
    cm->start[j + 1] = s + 1;
    col_nrows[j] = 1;
    cost[j] = 0.0;
    lower[j] = 0.0;
    upper[j] = BB_INF;
    if (work->col_mark != nullptr) work->col_mark[j] = 0;
    if (work->col_flag != nullptr) work->col_flag[j] = 0;
    if (lp->col_class != nullptr) lp->col_class[j] = CC_UNCLASSIFIED;
    if (lp->col_flags != nullptr) lp->col_flags[j] = 0;
    lp->ncols = j + 1;
    lp->row_sense[i] = BB_SENSE_E;
    if (!(lp->row_flags[i] & BB_ROW_STALE)) ++lp->stale_rows;
    lp->row_flags[i] |= BB_ROW_STALE;
    ++stats->cols;
    ++stats->nonzeros;
    ++added;
  }
  lmatrix_transpose(lp->col_matrix, lp->row_matrix);
  return added > 0 ? PASS_CHANGED : PASS_UNCHANGED;
}
