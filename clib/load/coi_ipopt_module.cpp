// The module's side of the Ipopt driver (see coi_ipopt_host.h): the
// problem's routines that the driver calls, each through the library's
// table, and the module's export.
#include <atomic>

#include "clib/load/coi_ipopt_host.h"

namespace {

std::atomic<const CoiIpoptHost*> coi_host{nullptr};

const CoiIpoptHost& host() { return *coi_host.load(std::memory_order_acquire); }

}  // namespace

bool CoiProblem::evaluate(const double* x, bool jacobian) {
  return (this->*host().evaluate)(x, jacobian);
}

bool CoiProblem::runs_off(const double* x, const double* d, std::vector<double>& found) {
  return (this->*host().runs_off)(x, d, found);
}

void CoiProblem::prepare_hessian() { (this->*host().prepare_hessian)(); }

bool CoiProblem::hessian(const double* x, const std::vector<double>& u, double* values) {
  return (this->*host().hessian)(x, u, values);
}

void CoiProblem::say(const std::string& line) const { (this->*host().say)(line); }

extern "C" __attribute__((visibility("default"))) bool coi_ipopt_module_run(
    CoiProblem& pb, CoiRun& run, const CoiIpoptHost& table) {
  coi_host.store(&table, std::memory_order_release);
  return coi_ipopt_run(pb, run);
}

extern "C" __attribute__((visibility("default"))) void coi_ipopt_module_release(CoiSolver** slot) {
  coi_solver_release(slot);
}
