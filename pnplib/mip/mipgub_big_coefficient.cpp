// A 0-1 row whose coefficients are all +-1 but one: read with positive
// coefficients in greater-or-equal form, a big coefficient above the
// right-hand side is cut down to it without changing the row's 0-1 points.
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mipgub.h"

PassResult mipgub_reduce_big_coefficient(int32_t row, MipPresolveWork* work,
                                         const MipParamBlock* mip, PresolveCounts* counts) {
  BbLpData* lp = work->lp;
  const int32_t s = lp->row_sense[row];
  if (s == BB_SENSE_E) return PASS_UNCHANGED;
  // The class is a pre-filter: every live entry must be a binary.
  GubRowMeaning meaning;
  mipgub_read_row(work, row, s == BB_SENSE_G ? 1 : -1, &meaning);
  if (meaning.nother > 0 || meaning.big_col < 0) return PASS_UNCHANGED;
  const double f = s == BB_SENSE_G ? 1.0 : -1.0;
  const double b = work->row_rhs[row];
  double h = f * b;
  const LMatrix* rm = lp->row_matrix;
  int32_t big = -1, units = 0;
  for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    const double v = rm->value[k];
    if (!bb_nonzero(v) || work->col_nrows[j] < 0) continue;
    if (std::fabs(v) != 1.0) {
      if (big >= 0) return PASS_UNCHANGED;
      big = k;
      continue;
    }
    ++units;
    if (f * v < 0) h += 1.0;
  }
  if (big < 0) return PASS_UNCHANGED;
  const double v = rm->value[big];
  const double w = f * v;
  if (w < 0) h += std::fabs(v);
  if (!(std::fabs(v) > h + mip->feasTol) || h < 0) return PASS_UNCHANGED;
  if (std::fabs(h - units) < mip->zeroTol) {
    if (units != 1) lp->row_type[row] = RC_PLANTLOC;
    else lp->row_type[row] = s == BB_SENSE_L ? RC_GUB : RC_GUB_REV;
  }
  double vn = v > 0 ? h : -h;
  if (std::fabs(vn) < mip->zeroTol) vn = 0.0;
  if (w < 0) work->row_rhs[row] = b - v + vn;
  mipgub_set_coefficient(work, counts, row, big, vn);
  mipgub_refresh_row(work, row);
  return PASS_CHANGED;
}
