// The routines of the layers above the ground that the ground calls. Nothing
// in clib/base includes a solver's header: the solve frame installs these
// when the library is loaded (solve/solve_hooks.cpp). Until then each is an
// inert stand-in that reports an internal error or does nothing.
#pragma once

struct QuorvModel;
struct IisWorkRecord;
struct IisResult;

struct SolverHooks {
  // One sub-solve of an infeasibility search: the model solved by the entry
  // of the class the work record gives it (the MIP search, the global search
  // or QVoptimize with method `optimizer`), its iterations and the solve
  // counted in *r. Returns the entry's result.
  int (*iisSubSolve)(QuorvModel* model, const IisWorkRecord* w, IisResult* r, int optimizer,
                     int* status);
};

// The routines in force.
const SolverHooks& solver_hooks();
// Installs the members of `hooks` that are set; the others keep what they had.
void solver_hooks_install(const SolverHooks& hooks);
