// The dominance cuts ("WH"), a structure-wide family of separation stage A.
#pragma once

#include <cstdint>

struct BnbState;
struct CutPassContext;

// The dominance family (its row in the cut table, divbandb_cut_families.cpp).
// *found gets the cuts filed. Below the root the cuts are derived from the
// bounds recorded when the tree search began (none without that record),
// since the pool brings them back at every node.
int divbandb_separate_wh(BnbState* state, CutPassContext* ctx, int32_t* found);
