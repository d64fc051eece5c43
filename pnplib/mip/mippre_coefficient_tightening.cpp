// The row loop of the coefficient stage: every eligible row is offered to
// the integer row step (in both orientations), then the covering and the
// packing row steps of an inequality, or the packing step of an equality,
// until one of them changes it.
#include <algorithm>

#include "clib/base/bnbsolve_params.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_coefficient_rows.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

// Row classes the row steps never see: rows whose structure other stages
// rely on (GUB and GLB rows and their reversed forms, plant-location rows,
// rows of both signs, continuous rows and invariant rows).
bool skipped_class(int32_t rc) {
  switch (rc) {
    case RC_IKNAP:
    case RC_GUB:
    case RC_GLB:
    case RC_PLANTLOC:
    case RC_BOTH_SIGNS:
    case RC_GUB_REV:
    case RC_CONT:
    case RC_GLB_REV:
    case RC_CONT_EQUAL:
    case RC_GINVAR:
      return true;
    default:
      return false;
  }
}

}  // namespace

PassResult mippre_coefficient_tightening(MipPresolveWork* work, const MipParamBlock* params,
                                         PresolveCounts* stats, PresolveRecord* record,
                                         int32_t* iscratch, double* dscratch) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  const int32_t n = lp->ncols;
  std::fill(iscratch, iscratch + n, 0);
  int32_t* idx = iscratch + n;
  PassResult best = PASS_UNCHANGED;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if ((lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    if (skipped_class(lp->row_type[i])) continue;
    const double s = work->row_rhs[i] < 0 ? -1.0 : 1.0;
    const int32_t sense = lp->row_sense[i];
    PassResult r = PASS_UNCHANGED;
    if (sense != 0) {
      r = mippre_tighten_integer_row(work, i, params, s, stats, record, idx, dscratch);
      if (r == PASS_UNCHANGED)
        r = mippre_tighten_integer_row(work, i, params, -s, stats, record, idx, dscratch);
      if (r == PASS_UNCHANGED)
        r = mippre_tighten_covering_row(work, i, lp, -static_cast<double>(sense), ip,
                                        work->row_rhs, work->cost, work->col_lower,
                                        work->col_upper, work->col_nrows, params, stats, record,
                                        idx, dscratch, iscratch);
      if (r == PASS_UNCHANGED)
        r = mippre_tighten_packing_row(work, i, lp, static_cast<double>(sense), ip,
                                       work->row_rhs, work->cost, work->col_lower,
                                       work->col_upper, work->col_nrows, params, stats, record,
                                       idx, dscratch);
    } else {
      r = mippre_tighten_packing_row(work, i, lp, s, ip, work->row_rhs, work->cost,
                                     work->col_lower, work->col_upper, work->col_nrows, params,
                                     stats, record, idx, dscratch);
    }
    if (r == PASS_OUT_OF_MEMORY || r < 0) return r;
    best = std::max(best, r);
  }
  ++work->coe_runs;
  return best;
}
