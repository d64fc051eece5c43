// Parts of the local nonlinear solve that are not in the library yet: the
// start-point heuristic and the link to the older local solver. Each answers
// 2029 (not available) and touches nothing.
#pragma once

struct QuorvModel;

// False while the start-point heuristic is not built: the solve attempts
// then run as with QV_IPARAM_NLP_USE_QUORV_CRASH 0.
bool ctrylle_heuristic_available();
// The start-point heuristic of one attempt (outcome word, solved flag,
// failing row, attempt index).
int ctrylle_get_start_point(QuorvModel* model, int* status, int* solved, int* row, int attempt);
// The older local solver's link (same arguments as conopt3_solve).
int conopt_solve(QuorvModel* model, int reserved1, int reserved2, int* heurStatus, int* attempt,
                 int* heurRow);
