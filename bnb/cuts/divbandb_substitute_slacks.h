// Turning a cut that holds row slacks back into one over the structural
// columns.
#pragma once

#include <cstdint>

struct BnbState;
struct CutWorkspace;

// Rewrites the cut (sense > 0: <=, < 0: >=) without slack entries: a slack
// (always nonnegative: b - a x of a <= row, a x - b of a >= row, 0 of an
// equality) whose term can only loosen the cut is dropped, any other is
// replaced by its row (LP rows net of fixed columns through the workspace's
// row_rhs, pool cuts with their fixed columns folded in, an inactive cut as
// an empty row). Columns end ascending, tiny entries dropped, and the row
// goes through the finisher. index and coef hold capacity entries; pos_map
// n entries, 0 on entry and on return. Returns 1, or 0 when the rewritten
// cut would not fit (the arrays then hold no usable cut).
int divbandb_substitute_slacks(BnbState* state, const CutWorkspace* ws, int32_t* nnz,
                               int32_t* index, double* coef, double* rhs, int32_t sense,
                               int32_t capacity, int32_t* pos_map);
