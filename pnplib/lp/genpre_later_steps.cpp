// Steps of the presolve that are not part of the library yet. The
// dual-bound, duplicate-row, duplicate-column, elimination and
// parallel-singleton steps of the LP presolve report that they did nothing
// and change nothing.
#include "clib/base/qverr.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

int genpre_dual_bounds(LpPresolveWork*, PresolveRecord*, PassEnv*) { return 0; }

int genpre_find_duplicate_rows(LpPresolveWork*, PresolveRecord*, PassEnv*) { return 0; }

int genpre_find_duplicate_columns(LpPresolveWork*, PresolveRecord*, PassEnv*) { return 0; }

int eliminateColumns(LpPresolveWork*, PresolveRecord*, PassEnv*, int32_t, int32_t,
                     int32_t* error) {
  if (error != nullptr) *error = 0;
  return 0;
}

int genpre_merge_singleton_columns(LpPresolveWork*, PresolveRecord*, PresolveCounts*, int32_t,
                                   int32_t*) {
  return 0;
}
