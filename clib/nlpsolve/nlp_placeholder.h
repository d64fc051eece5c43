// Parts of the local nonlinear solve that are not in the library yet: the
// link to the older local solver and the multistart search. Each answers
// 2029 (not available) and touches nothing.
#pragma once

struct QuorvModel;

// False: the older link's attempts run as with QV_IPARAM_NLP_USE_QUORV_CRASH
// 0 until that link calls the heuristic itself.
bool ctrylle_heuristic_available();
// The start-point heuristic of one attempt (outcome word, solved flag,
// failing row, attempt index), in ctrylle_start.cpp.
int ctrylle_get_start_point(QuorvModel* model, int* status, int* solved, int* row, int attempt);
// The older local solver's link (same arguments as conopt3_solve).
int conopt_solve(QuorvModel* model, int reserved1, int reserved2, int* heurStatus, int* attempt,
                 int* heurRow);
// The multistart search over local solves (same arguments as conopt3_solve).
int mswquest_solve(QuorvModel* model, int reserved1, int reserved2, int* heurStatus, int* attempt,
                   int* heurRow);
