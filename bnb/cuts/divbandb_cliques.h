// Clique cuts ("CLIQUE") over binary literals that pairwise cannot both be
// one, from the search's conflict graph and its packing and plant-location
// rows, and the implication cuts ("CLIQUE2") between a binary literal and a
// general integer column the graph joins to it.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutPassContext;

// Separates at the point x with the given column bounds; depth is the node
// depth (from 2 on only pairs). A neighbour fixed at one makes its start
// column a pending bound in the holder (when given). Cuts are counted in
// *count against limit. 1 when a cut was filed, the refusing answer of an
// implication cut when nothing was filed, else 0.
// Whether divbandb_clique_cuts at this depth has anything to look at: false
// when it would return at once, finding nothing and changing nothing.
bool divbandb_clique_cuts_can_start(const BnbState* state, int32_t depth);

int divbandb_clique_cuts(BnbState* state, int32_t* count, double min_violation, int32_t limit,
                         const double* lower, const double* upper, const double* x,
                         BestCutSlot* holder, int32_t depth);

// The entry of separation stage A (cut level bit 2): *found gets the cuts
// filed; 0, or 2001.
int divbandb_separate_cliques(BnbState* state, CutPassContext* ctx, int32_t* found);
