// The local solve through the older solver link: the same series of
// attempts as the current link, with the best point kept and put back, but
// the model handed to the layer's second face through a table of routines
// and a work array of doubles.
#pragma once

struct QuorvModel;

// Solves the model. A work size other than 0 makes the solve use the
// caller's work array (never freed here); otherwise the link allocates one,
// keeps it in the model's slot during the solve and frees it after. The
// three ints are as for conopt3_solve. Returns 0 or an error code; the
// status lands in the LpSolution.
int conopt_solve(QuorvModel* model, int workSize, double* work, int* heurStatus, int* attempt,
                 int* heurRow);

// One attempt, as conopt3_solve_attempt with the work arguments added.
int conopt_solve_attempt(QuorvModel* model, int workSize, double* work, int* heurStatus,
                         int* attempt, int* heurRow, double* best, double* bestViolation,
                         double* bestObjective, int restored, int* plainSolve);
