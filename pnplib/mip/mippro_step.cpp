// The runs of the probing pass that one "pro" step makes: a first run, a
// second one that applies what the first only marked (or, with general
// integers, probes those alone), and a third on general integers when
// columns with a range of one remain to be turned into binaries.
#include <cstdint>

#include "mipbase/bbipdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippro.h"

namespace {

// Live integer columns, and those among them with a range of exactly one.
void count_unit_ranges(const MipPresolveWork* work, int32_t* live, int32_t* unit) {
  const BbIpData* ip = work->intdata;
  *live = *unit = 0;
  for (int32_t k = 0; k < ip->nint; ++k) {
    if (work->col_nrows[ip->int_list[k]] < 0) continue;
    ++*live;
    if (probe_int_range(ip->int_lower[k], ip->int_upper[k]) == 1) ++*unit;
  }
}

}  // namespace

PassResult probe_step_runs(ProbePassRun pass, void* ctx, const MipPresolveWork* work,
                           const int32_t* nint, const int32_t* nbin, int apply, int lift_mode,
                           int32_t* round, int32_t* status, int32_t* stop) {
  const int32_t r = *round;
  int32_t last = r, pass_status = 0;
  *stop = 0;
  PassResult res = pass(ctx, r, 0, r > 0 ? apply : 0, &pass_status, stop);
  bool second = false, third = false;
  if (res == PASS_UNCHANGED && *stop == 0) {
    if (*nint == *nbin) {
      second = apply != 0 && r == 0;
    } else if (r == 0) {
      second = true;
    } else {
      third = r == 1 || lift_mode == 1;
    }
  }
  if (second) {
    last = r + 1;
    *round = last;
    res = pass(ctx, last, *nint != *nbin ? 1 : 0, apply + 10, &pass_status, stop);
    third = *nint != *nbin;
  }
  if (third && res == PASS_UNCHANGED && *stop == 0) {
    int32_t live = 0, unit = 0;
    count_unit_ranges(work, &live, &unit);
    if (live != unit) {
      last = last + 1 < 3 ? last + 1 : (last > 3 ? last : 3);
      *round = last;
      res = pass(ctx, last, 1, apply, &pass_status, stop);
    }
  }
  if (pass_status != 0) *status = pass_status > 0 ? 1 : -1;
  *round = last + 1;
  // Failure codes of any size stay failures: a code of 4 or 5 must not read
  // as a stop request.
  if (res >= PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
  if (res < 0) return PASS_INFEASIBLE;
  // A stop request is handed up whether or not the pass reduced the model.
  if (*stop != 0) return as_pass_result(*stop);
  return pass_changed_if(res != PASS_UNCHANGED);
}
