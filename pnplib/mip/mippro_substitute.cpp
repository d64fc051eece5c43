// The end of a probing pass: each column that a probed binary determines
// (x_dep = a * x_bin - b) is written as a link row and substituted out.
#include <cstdint>

#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mipeli.h"
#include "pnplib/mip/mippro.h"

PassResult probe_substitute_recorded(MipPresolveWork* work, const ProbeSubstitution* records,
                                     int32_t n, int32_t* int_scratch, double* dbl_scratch,
                                     const MipParamBlock* params, PresolveRecord* record,
                                     PresolveCounts* counts, int* changed) {
  BbLpData* lp = work->lp;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ProbeSubstitution& s = records[i];
    if (!mipeli_write_link_row(lp, work->row_rhs, kept, s.binary, s.slope, s.dependent,
                               s.constant))
      continue;
    // A row whose columns left the model is overwritten by the next record.
    if (work->col_nrows[s.binary] > 0 && work->col_nrows[s.dependent] > 0) ++kept;
  }
  if (kept == 0) return PASS_UNCHANGED;
  const int r = mipeli_substitute_columns(work, lp, work->intdata, work->col_lower,
                                          work->col_upper, work->cost, work->row_rhs,
                                          work->col_nrows, int_scratch, dbl_scratch, params,
                                          record, counts, kept);
  if (r == MIPELI_SUBSTITUTION_NO_MEMORY) return PASS_OUT_OF_MEMORY;
  if (r < 0) return PASS_INFEASIBLE;
  if (r != MIPELI_NOTHING_SUBSTITUTED) *changed = 1;
  return PASS_UNCHANGED;
}
