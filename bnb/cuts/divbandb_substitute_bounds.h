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
