// What the library core needs of the instruction lists and of the nonlinear
// local solve before those parts exist: the release of the nonlinear
// solver's restart work (the release of the instruction data is in
// instr_data.h), the finite-difference
// derivatives behind the evaluation trampoline. The slacks and the objective
// at a point are evaluated in clib/nlpsolve/nlp_point_eval.h.
#pragma once

#include <cstdint>

#include "clib/nlpsolve/nlp_point_eval.h"
#include "instr_data.h"

struct QuorvModel;
struct InstructionData;

// Frees the restart work array that the model keeps for the nonlinear solver
// and clears its size and restart flag. Safe on any model.
void conopt_release_work(QuorvModel* model);

// Partial derivatives of one row by finite differences, for the listed
// variables (indices in the index base), written into `derivatives` by
// column; `row` is the row in the index base plus 1. Failed evaluations are
// added to *errorCount. Returns 0, or 2029 while the library has no
// finite-difference scheme (nothing is written then).
int nlp_fd_jacobian(QuorvModel* model, int newPoint, int indexBase, double* x, double* lower,
                    double* upper, double* derivatives, int varCount, int* varIndices, int row,
                    int* errorCount);
