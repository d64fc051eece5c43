// The cardinality pass: no-good cuts over binary columns, proved by
// re-solving the relaxation with the opposite inequality added.
#pragma once

#include <cstdint>

struct BnbState;
struct CutPassContext;

// Seeks and files up to the context's limit of cuts over K buckets of the
// sorted binary list; *found gets the cuts filed. 0, or 2001, 2017, 2023.
// Runs only where a proof by infeasibility holds for the whole model: at
// the root and with no cutoff in force (otherwise 0 and nothing filed).
int cardgub2_cut_pass(BnbState* state, CutPassContext* ctx, int32_t buckets, int32_t* found);
