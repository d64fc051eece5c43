// The sub-model of one block of a model with a block structure, shared by
// the decomposition solves of the LP dispatcher and the MIP search.
#pragma once

#include <cstdint>

#include "quorv.h"

// Loads block `block` (0 to the number of blocks) of `source` into the empty
// model `target`: the block's rows (numbered by their first use in a walk over
// the columns), its columns and the linking columns (deleted again when
// keepLinking is 0), with names, costs, bounds, types, priorities and start
// values. The target's own BlockStructure then maps its rows and columns to
// the source's (the bitwise complement for linking ones) and the target
// records its block number. Returns 0, 2010 for a null model, 2009 when the
// source has no block structure, no row or column names, or quadratic or
// nonlinear data, 2025 for a block or flag out of range, 2015 when the built
// counts disagree with the block structure, or the code of a load call.
int bnbdec_build_block_model(QuorvModel* source, QuorvModel* target, int32_t block,
                             int32_t keepLinking);

// The same with the L linking columns first (in the source's order), then
// the block's own columns, each with its entries in rows of the block; rows
// are numbered by their first use over both walks and their count is not
// compared. Also 2009 when the block structure has linking rows.
int bnbdec_build_linked_block_model(QuorvModel* source, QuorvModel* target, int32_t block,
                                    int32_t keepLinking);
