// Continuous columns that take integral values in every solution (marked by
// the integral-row step) and span less than 1.5 become integer columns:
// binary or fixed ones, shifted to start at 0.
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

// Entries of column j in equality rows whose other terms are all integer.
int32_t integer_equality_entries(const BbLpData* lp, int32_t j, const int32_t* row_count) {
  const LMatrix* cm = lp->col_matrix;
  int32_t count = 0;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    const int32_t r = cm->index[e];
    if ((lp->row_flags[r] & BB_ROW_DROPPED) || cm->value[e] == 0.0) continue;
    if (lp->row_sense[r] == BB_SENSE_E && row_count[r] + 1 == lp->row_nnz[r]) ++count;
  }
  return count;
}

}  // namespace

PassResult mippre_convert_implied_integers(MipPresolveWork* work, const MipParamBlock* mip,
                                           PresolveCounts* stats, PresolveRecord* record,
                                           const uint8_t* col_mark, int32_t* row_count) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const LMatrix* cm = lp->col_matrix;
  const int32_t n = lp->ncols, m = lp->nrows;
  const double T = mip->intTol;
  for (int32_t i = 0; i < m; ++i) row_count[i] = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (work->col_nrows[j] < 1 || ip->col_to_int[j] < 0) continue;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
      if (!(lp->row_flags[cm->index[e]] & BB_ROW_DROPPED) && cm->value[e] != 0.0)
        ++row_count[cm->index[e]];
  }
  PassResult result = PASS_UNCHANGED;
  for (int32_t j = 0; j < n; ++j) {
    const double lo = work->col_lower[j], up = work->col_upper[j];
    if (work->col_nrows[j] < 0 || ip->col_to_int[j] >= 0 || col_mark[j] == 0 || !(lo >= 0) ||
        !(up - lo < 1.5))
      continue;
    const bool last_continuous = (lp->col_class != nullptr && (lp->col_class[j] == CC_DOWN_FREE ||
                                                               lp->col_class[j] == CC_UP_FREE)) &&
                                 stats->int_cols + 1 == stats->cols;
    if (integer_equality_entries(lp, j, row_count) < 1 && !last_continuous) continue;
    if (ip->int_spare <= 0) continue;
    // The integral range: a fractional lower bound rounds up, an upper one
    // down; an empty range leaves the column alone.
    const double il = std::ceil(lo - T), iu = std::floor(up + T);
    if (il > iu || iu >= BB_INT_UP_INFINITE) continue;
    const int32_t k = ip->nint;
    ip->int_list[k] = j;
    ip->col_to_int[j] = k;
    ip->int_lower[k] = static_cast<int32_t>(il);
    ip->int_upper[k] = static_cast<int32_t>(iu);
    bblpdata_change_lower(lp, j, lo, 0.0);
    bblpdata_change_upper(lp, j, up, 0.0);
    work->col_lower[j] = il;
    work->col_upper[j] = iu;
    --ip->int_spare;
    ++ip->nint;
    if (il == 0 && iu == 1) {
      if (work->col_flag != nullptr) work->col_flag[j] = 1;
      ++stats->bin_cols;
    }
    ++stats->int_cols;
    result = PASS_CHANGED;
    if (ip->int_lower[k] != 0) bblpdata_change_int_lower(lp, j, 0, ip->int_lower[k]);
    bblpdata_change_int_upper(lp, j, 0, ip->int_upper[k]);
    if (il != 0 &&
        mippresl_scale_shift_column(work, j, il, 1.0, lp, ip, work->row_rhs, work->cost,
                                    work->col_lower, work->col_upper, work->col_nrows, mip,
                                    record) != 0)
      return PASS_OUT_OF_MEMORY;
  }
  return result;
}
