// The root worked again in the middle of the tree search (bandb_root_resolve.cpp).
#pragma once

#include <cstdint>

struct BnbState;

// Takes the working LP to the root, re-solves its relaxation from the
// root's stored basis and repeats the root steps (candidate check,
// reduced-cost fixing, node switch, tight rows, probing and, in the first
// round, a cut step) while they change the model; the LP goes back to the
// node that was current. 0 or an error code; *done = 1 when the root
// relaxation is infeasible or cut off, or its point is integral.
int bandb_root_resolve(BnbState* state, int32_t* done);
