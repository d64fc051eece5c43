// Binaries fixed by the classes of their rows alone: a binary whose every
// row only gets harder when it goes up (and whose cost does not reward going
// up) goes to 0; one whose every row only gets easier (and whose cost does
// not penalise it) goes to 1.
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

// Removes the live two-entry class-14 rows of column j that the fixing has
// left redundant; the bound pass of the propagation handles the others.
PassResult drop_redundant_pairs(GubPassState* ps, int32_t j) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t r = cm->index[k];
    if (!bb_nonzero(cm->value[k]) || (lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
    if (lp->row_type[r] != RC_BOTH_SIGNS || lp->row_sense[r] == BB_SENSE_E) continue;
    if ((lp->row_flags[r] & BB_ROW_STALE) != 0) mipgub_refresh_row(w, r);
    if (lp->row_nnz[r] != 2) continue;  // one structural entry left and the slack
    if (mippresl_check_row_activity(lp, r, ps->mip->feasTol, ps->mip->feasTol) != 1) continue;
    const int q = mippresl_remove_row(r, w, ps->counts, 0, 0, nullptr, nullptr, nullptr, 0);
    if (pass_ends(q)) return as_pass_result(q);
  }
  return PASS_UNCHANGED;
}

}  // namespace

PassResult mipgub_fix_binaries_by_row_classes(GubPassState* ps) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  const LMatrix* cm = lp->col_matrix;
  const double z = ps->mip->zeroTol;
  PassResult fixed = PASS_UNCHANGED;
  for (int round = 0; round < 1000; ++round) {
    bool again = false;
    for (int32_t k = 0; k < ip->nint; ++k) {
      const int32_t j = ip->int_list[k];
      if (w->col_nrows[j] <= 0 || w->col_lower[j] != 0.0 || w->col_upper[j] != 1.0) continue;
      if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR) != 0) continue;
      int32_t G = 0, S = 0, Kp = 0, Km = 0, P = 0, bad = 0;
      for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
        const int32_t r = cm->index[e];
        const double a = cm->value[e];
        if (!bb_nonzero(a) || (lp->row_flags[r] & BB_ROW_DROPPED) != 0) continue;
        const int32_t s = lp->row_sense[r];
        // An equality holds the column both ways: it counts nowhere, which
        // blocks the fixing.
        if (s == BB_SENSE_E) continue;
        // The class picks the rows this step reads; whether a row gets
        // harder as the column goes up is read off its sense and sign.
        const bool harder = a * s > 0;
        switch (lp->row_type[r]) {
          case RC_GUB:
          case RC_GUB_REV:
            ++G;
            if (!harder) ++bad;
            break;
          case RC_GLB:
          case RC_GLB_REV:
            ++S;
            if (harder) ++bad;
            break;
          case RC_BOTH_SIGNS:
            if (harder) ++Kp;
            else ++Km;
            break;
          case RC_PLANTLOC:
            ++P;
            if (!harder) ++bad;
            break;
          default:
            break;
        }
      }
      const int32_t N = w->col_nrows[j];
      const double c = lp->obj_sense * w->cost[j];
      int to = -1;  // 0 or 1 to fix
      if (S + Km == N && bad == 0) {
        if (c <= z) to = 1;
      } else if (G + Kp + P == N) {
        if (bad == 0 && c >= -z) to = 0;
        else if (bad == N && c <= z) to = 1;
      }
      if (to < 0) continue;
      if (mipgub_fix_column(w, ps->record, ps->counts, j, to) == 0) return PASS_OUT_OF_MEMORY;
      fixed = PASS_CHANGED;
      const PassResult d = drop_redundant_pairs(ps, j);
      if (pass_ends(d)) return d;
      const int32_t from = ps->n_fixed;
      ps->fixed_cols[ps->n_fixed++] = j;
      const PassResult r = mipgub_propagate_fixed(ps, from);
      if (pass_ends(r)) return r;
      if (r != PASS_UNCHANGED) again = true;
      ps->n_fixed = from;
    }
    if (!again) break;
  }
  return fixed;
}
