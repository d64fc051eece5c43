// The ground's table of routines installed from above, with its stand-ins.
#include "clib/base/solver_hooks.h"

#include "clib/base/qverr.h"

namespace {

int no_iis_sub_solve(QuorvModel*, const IisWorkRecord*, IisResult*, int, int*) {
  return QVERR_INTERNAL;
}

// Constant-initialized, so that the table is whole before any initializer of
// the library runs.
SolverHooks g_hooks = {
    no_iis_sub_solve,
};

template <typename F>
void take(F* into, F from) {
  if (from != nullptr) *into = from;
}

}  // namespace

const SolverHooks& solver_hooks() { return g_hooks; }

void solver_hooks_install(const SolverHooks& hooks) {
  take(&g_hooks.iisSubSolve, hooks.iisSubSolve);
}
