// The library's side of the Ipopt driver's module (see coi_ipopt_host.h):
// coi_ipopt_run loads the module on its first call and runs the module's;
// coi_solver_release hands an instance back to the module that made it.
#include "clib/load/coi_ipopt_host.h"
#include "clib/load/lazylib.h"
#include "clib/load/stacks.h"

namespace {

std::string module_where() {
  return lazylib_beside(reinterpret_cast<const void*>(&coi_ipopt_run), QUORV_IPOPT_MODULE);
}

LazyLib module{module_where};
std::atomic<void*> module_run{nullptr};
std::atomic<void*> module_release{nullptr};

CoiIpoptModuleRun find_run(std::string* why) {
  return reinterpret_cast<CoiIpoptModuleRun>(
      lazylib_symbol(module, COI_IPOPT_MODULE_RUN, module_run, why));
}

}  // namespace

bool coi_ipopt_ready(std::string* why) { return find_run(why) != nullptr; }

bool coi_ipopt_run(CoiProblem& pb, CoiRun& run) {
  static const CoiIpoptHost host{&CoiProblem::evaluate, &CoiProblem::runs_off,
                                 &CoiProblem::prepare_hessian, &CoiProblem::hessian,
                                 &CoiProblem::say};
  // The solver layer asks coi_ipopt_ready first.
  const CoiIpoptModuleRun run_module = find_run(nullptr);
  if (run_module == nullptr) return false;
  return run_module(pb, run, host);
}

void coi_solver_release(CoiSolver** slot) {
  // Only the module makes instances: without one there is nothing to load,
  // and an instance means the module was loaded.
  if (slot == nullptr || *slot == nullptr) return;
  const auto release = reinterpret_cast<CoiIpoptModuleRelease>(
      lazylib_symbol(module, COI_IPOPT_MODULE_RELEASE, module_release, nullptr));
  if (release != nullptr) release(slot);
}
