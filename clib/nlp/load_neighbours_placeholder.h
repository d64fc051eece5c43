// Stand-ins for the neighbours of the loaders that the library does not have
// yet: the linearization of a model's lists and its convex relaxation. Each
// does only what it can do
// honestly: it changes nothing where nothing would have been changed, copies
// where an equivalent list is right, and answers 2029 where the real work
// would have been needed.
#pragma once

#include <cstdint>

struct QuorvModel;

// Linearization of the model's lists with the load's mode (1 and up). 0 and
// nothing changed when no row uses an operator that linearization rewrites
// (EP_ABS, EP_MIN, EP_MAX, EP_SIGN, EP_FLOOR, EP_NOT, the comparisons,
// EP_AND, EP_OR, EP_VAND, EP_VOR, EP_IF) and the model has no 'B' or 'I'
// column; otherwise 2029.
int QVlinearizeModel(QuorvModel* model, int32_t mode);

// Convex relaxation of the model's nonlinear rows: for a model without
// nonlinear rows there is nothing to relax and the constraint row count is
// recorded in relaxBaseRows (when not recorded yet); otherwise 2029.
int QVconvexrelaxModel(QuorvModel* model, int32_t mode);
