// The library's side of the Ipopt driver's module (see coi_ipopt_host.h):
// coi_ipopt_run loads the module on its first call and runs the module's.
#include "clib/load/coi_ipopt_host.h"
#include "clib/load/lazylib.h"

bool coi_ipopt_run(CoiProblem& pb, CoiRun& run) {
  static const CoiIpoptModuleRun module_run = reinterpret_cast<CoiIpoptModuleRun>(lazylib_symbol(
      lazylib_open(lazylib_beside(reinterpret_cast<const void*>(&coi_ipopt_run), QUORV_IPOPT_MODULE)),
      COI_IPOPT_MODULE_RUN));
  static const CoiIpoptHost host{&CoiProblem::evaluate, &CoiProblem::runs_off,
                                 &CoiProblem::prepare_hessian, &CoiProblem::hessian,
                                 &CoiProblem::say};
  return module_run(pb, run, host);
}
