// The frame's installation of the routines the ground calls upward.
#include "solve/solve_hooks.h"

#include "clib/base/solver_hooks.h"
#include "solve/solve_iis.h"

extern "C" void quorv_install_solver_hooks() {
  SolverHooks hooks{};
  hooks.iisSubSolve = solve_iis_subsolve;
  solver_hooks_install(hooks);
}

namespace {

// At load, before any call into the library.
[[maybe_unused]] const bool kInstalled = (quorv_install_solver_hooks(), true);

}  // namespace
