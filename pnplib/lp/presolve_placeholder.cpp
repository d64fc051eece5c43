// Stand-in for the LP presolve and postsolve until they exist: the presolve
// reduces nothing and makes no child, so the frames solve every model as
// given; the record owns no arrays yet, so releasing it only zeroes it.
#include "presolve_placeholder.h"

#include <cstring>

#include "clib/base/qverr.h"

namespace {

// The outcome reported instead of PRESOLVE_NOTHING_REDUCED (see
// genpre_set_stand_in_outcome); 0 while none is set.
int32_t g_standInOutcome = PRESOLVE_NOTHING_REDUCED;

}  // namespace

int genpre_presolve_lp(const GenpreArgs& args) {
  if (args.model == nullptr || args.child == nullptr || args.record == nullptr ||
      args.status == nullptr)
    return QVERR_NULL_POINTER;
  args.record->level = args.level;
  args.record->nonlinear = args.noBasis;
  *args.status = g_standInOutcome;
  return QVERR_OK;
}

int genpre_postsolve_lp(QuorvModel* /*child*/, QuorvModel* /*model*/, PresolveRecord* /*record*/,
                        int /*solveResult*/) {
  return QVERR_INTERNAL;
}

void mippresl_free_record(PresolveRecord* record) {
  if (record == nullptr) return;
  std::memset(record, 0, sizeof *record);
}

void genpre_set_stand_in_outcome(int32_t outcome) {
  const bool settles = outcome == PRESOLVE_INFEASIBLE || outcome == PRESOLVE_UNBOUNDED ||
                       outcome == PRESOLVE_INFEASIBLE_OR_UNBOUNDED;
  g_standInOutcome = settles ? outcome : PRESOLVE_NOTHING_REDUCED;
}
