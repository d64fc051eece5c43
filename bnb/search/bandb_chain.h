// Chain promotion and collapse (bandb_chain.cpp); bandb_collapse_chain and
// bandb_root_chain themselves are declared with the branching
// (bnb/tree/branching.h).
#pragma once

#include <cstdint>

struct BnbState;
struct BnbNode;

// Makes binary column c globally fixed at v: the global bound, and the
// integer bound with the activity sums and the working model when it is
// not yet v.
void bandb_global_fix_binary(BnbState* state, int32_t c, int32_t v);
// Hands a node's change entries to the neighbour that takes its place: its
// parent when the parent has one live child, else its single child.
void bandb_merge_entries_into_chain(BnbNode* node, BnbState* state);
// Moves the entries of `node` that the hoist marks also record for a chain
// node up to `target` (global when `target` is a root).
void bandb_hoist_common_fixings(BnbState* state, int32_t node, int32_t target, int32_t* up_hoist,
                                int32_t* down_hoist);
