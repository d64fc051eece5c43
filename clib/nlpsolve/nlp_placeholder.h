// Parts of the local nonlinear solve that are not in the library yet: the
// link to the older local solver and the multistart search. Each answers 2029 (not available) and touches nothing.
#pragma once

struct QuorvModel;

// The older local solver's link (same arguments as conopt3_solve).
int conopt_solve(QuorvModel* model, int reserved1, int reserved2, int* heurStatus, int* attempt,
                 int* heurRow);
// The multistart search over local solves (same arguments as conopt3_solve).
int mswquest_solve(QuorvModel* model, int reserved1, int reserved2, int* heurStatus, int* attempt,
                   int* heurRow);
