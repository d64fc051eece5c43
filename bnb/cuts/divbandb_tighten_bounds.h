// The column bounds the separators of a pass proposed, applied to the
// search's bounds and, where a column becomes fixed or is integral by
// implication, to the working LP.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;

// Applies the slot's bound-change list. row_rhs (the LP rows' right-hand
// sides net of fixed columns, may be null) loses a column's contribution
// once, when this call fixed it, and is rebuilt from the model when bounds
// reached the LP. Returns -1 when the conflict graph proves the node
// infeasible, else the list's entries plus the bounds written into the LP.
int32_t divbandb_tighten_column_bounds(BnbState* state, const BestCutSlot* list,
                                       double* row_rhs);
