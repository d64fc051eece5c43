// The MIP solve of a model whose matrix falls into independent blocks: one
// sub-model per block, solved in turn, and the model's MIP solution composed
// from theirs.
#pragma once

struct QuorvModel;

// Solves the model block by block (decomposition type 2) and writes the
// composed result into its MIP solution, then reports the outcome through
// the model's log function. *handled is 1 once the model was split and its
// blocks solved (the MIP status then says how it ended), 0 when the model
// cannot be split (one block; quadratic, cone or nonlinear data), in which
// case its MIP solution is left alone and the ordinary solve goes on.
// Returns 0, 2010 for a null model, 2040 for another type, 2009 for linking
// rows with entries, or the code of a failing creation, build or block solve
// (2001, 2015, and 2017 or 2023 before the last block).
int bnbdec_solve_by_blocks(QuorvModel* model, int type, int* handled);
