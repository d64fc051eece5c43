// The Ipopt driver (clib/nlpsolve/coi_ipopt.cpp) as a module of its own,
// libquorv4_1_ipopt.so, which the library loads on the first nonlinear
// solve: only the module is linked against Ipopt and its linear solvers.
// The driver calls five routines of the problem it solves, which stay in the
// library; the library hands them to the module as this table, and the
// module's definitions of them call through it. A routine the driver comes
// to call besides these is a link error of the module: add it here.
#pragma once

#include <string>
#include <vector>

#include "clib/nlpsolve/coi_ipopt.h"

struct CoiIpoptHost {
  bool (CoiProblem::*evaluate)(const double* x, bool jacobian);
  bool (CoiProblem::*runs_off)(const double* x, const double* d, std::vector<double>& found);
  void (CoiProblem::*prepare_hessian)();
  bool (CoiProblem::*hessian)(const double* x, const std::vector<double>& u, double* values);
  void (CoiProblem::*say)(const std::string& line) const;
};

// The module's exports: coi_ipopt_run on the library's problem, and
// coi_solver_release of an instance the module made.
using CoiIpoptModuleRun = bool (*)(CoiProblem& pb, CoiRun& run, const CoiIpoptHost& host);
#define COI_IPOPT_MODULE_RUN "coi_ipopt_module_run"
using CoiIpoptModuleRelease = void (*)(CoiSolver** slot);
#define COI_IPOPT_MODULE_RELEASE "coi_ipopt_module_release"
