// Variable-bound substitution: a row rewritten so that the integer-row cuts
// can work on it, continuous columns replaced by simple bounds or through
// the binaries that bound them, integer columns at a bound by that bound.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Rewrites the row sigma * sum coef x <= sigma * rhs in place (*nnz and
// *rhs updated); rhs has the fixed columns folded in. pos_map holds n
// entries, all 0 on entry and on return. Returns 0 when the row was
// rewritten, 2 (3 when sigma is -1) when it was left unchanged.
int divbandb_substitute_variable_bounds(const BnbState* state, int32_t* nnz, int32_t sigma,
                                        int32_t* index, double* coef, double* rhs,
                                        const CutWorkspace* ws, const double* x, int32_t row,
                                        int32_t* pos_map);

// Before a repeat of the second separation round: every continuous column
// whose upper binary link is matched by a two-column switch row gets the
// binary of a later such row when that binary's node value is no larger,
// at most once per call. scratch: n ints. Returns 1 when a link moved (the
// bound distances are then recomputed into the workspace), else 0.
int divbandb_prepare_repeat_round(const BnbState* state, CutWorkspace* ws, const double* x,
                                  int32_t* scratch);
