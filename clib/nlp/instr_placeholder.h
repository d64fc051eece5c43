// What the library core needs of the instruction lists and of the nonlinear
// local solve before those parts exist: the release of the nonlinear
// solver's restart work (the release of the instruction data is in
// instr_data.h), the finite-difference
// derivatives behind the evaluation trampoline, and the evaluation of row
// slacks and of the objective at a point.
#pragma once

#include <cstdint>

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

// Each row's slack at the point x (one value per column): the right-hand
// side minus the row's activity, into `slacks` (one per row). *errors (when
// given) is cleared first and counts the rows whose activity could not be
// evaluated. markRows and linearOnly are accepted for the callers' sake.
// Returns 0, or 2009 when the model has no data.
int QVcalSlacks(QuorvModel* model, const double* x, double* slacks, int32_t* errors, int markRows,
                int linearOnly);

// The objective at the point x: the constant plus the linear part. *errors
// (when given) receives 1 when a part of the objective could not be
// evaluated, else 0.
double QVcalObjective(QuorvModel* model, const double* x, int32_t* errors);
