// The dominance cuts ("WH"), a structure-wide family of separation stage A.
#pragma once

#include <cstdint>

struct BnbState;
struct CutPassContext;

// The dominance family (its row in the cut table, divbandb_cut_families.cpp).
// *found gets the cuts filed; filed only at the root (elsewhere 0 and
// nothing filed).
int divbandb_separate_wh(BnbState* state, CutPassContext* ctx, int32_t* found);
