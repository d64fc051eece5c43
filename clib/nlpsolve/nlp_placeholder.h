// The part of the local nonlinear solve that is not in the library yet: the
// start-point heuristic. It answers 2029 (not available) and touches nothing.
#pragma once

struct QuorvModel;

// False while the start-point heuristic is not built: the solve attempts
// then run as with QV_IPARAM_NLP_USE_QUORV_CRASH 0.
bool ctrylle_heuristic_available();
// The start-point heuristic of one attempt (outcome word, solved flag,
// failing row, attempt index).
int ctrylle_get_start_point(QuorvModel* model, int* status, int* solved, int* row, int attempt);
