// The library's side of the Ipopt driver's module (see coi_ipopt_host.h):
// coi_ipopt_run loads the module on its first call and runs the module's;
// coi_solver_release hands an instance back to the module that made it.
#include "clib/load/coi_ipopt_host.h"
#include "clib/load/lazylib.h"

namespace {

void* coi_ipopt_module() {
  static void* const module = lazylib_open(
      lazylib_beside(reinterpret_cast<const void*>(&coi_ipopt_run), QUORV_IPOPT_MODULE));
  return module;
}

}  // namespace

bool coi_ipopt_run(CoiProblem& pb, CoiRun& run) {
  static const CoiIpoptModuleRun module_run =
      reinterpret_cast<CoiIpoptModuleRun>(lazylib_symbol(coi_ipopt_module(), COI_IPOPT_MODULE_RUN));
  static const CoiIpoptHost host{&CoiProblem::evaluate, &CoiProblem::runs_off,
                                 &CoiProblem::prepare_hessian, &CoiProblem::hessian,
                                 &CoiProblem::say};
  return module_run(pb, run, host);
}

void coi_solver_release(CoiSolver** slot) {
  // Only the module makes instances: without one there is nothing to load.
  if (slot == nullptr || *slot == nullptr) return;
  static const CoiIpoptModuleRelease module_release = reinterpret_cast<CoiIpoptModuleRelease>(
      lazylib_symbol(coi_ipopt_module(), COI_IPOPT_MODULE_RELEASE));
  module_release(slot);
}
