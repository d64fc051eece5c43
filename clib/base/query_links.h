// The re-solve at the MIP incumbent that the cached MIP queries call, and the
// stand-in a test may put in its place. What the queries read from the
// records the solvers own (the simplex work object, the instruction-list
// data, the running kit task) goes through the ground's table of routines
// from above (solver_hooks.h).
#pragma once

#include "quorv.h"

// Fixes the integer columns at the incumbent's values, solves the continuous
// model again and fills the given arrays (primal values and reduced costs per
// column, duals per row, basis statuses per column and per row; each may be
// null). Returns 0 or an error code.
extern "C" int QVgetDualMIPsolution(QuorvModel* model, double* primal, double* duals,
                                    double* redcosts, int* colStatus, int* rowStatus);

// A test of the cached MIP queries may install a routine that stands in for
// the re-solve at the incumbent (null restores the real one).
using MipDualSolver = int (*)(QuorvModel* model, double* primal, double* duals, double* redcosts,
                              int* colStatus, int* rowStatus);
void query_links_set_mip_dual_solver(MipDualSolver solver);
MipDualSolver query_links_mip_dual_solver();
