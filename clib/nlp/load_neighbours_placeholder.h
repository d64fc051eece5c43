// Stand-in for a neighbour of the loaders that the library does not have
// yet: the convex relaxation of a model's lists. It does only what it can do
// honestly: it changes nothing where nothing would have been changed and
// answers 2029 where the real work would have been needed.
#pragma once

#include <cstdint>

struct QuorvModel;

// Convex relaxation of the model's nonlinear rows: for a model without
// nonlinear rows there is nothing to relax and the constraint row count is
// recorded in relaxBaseRows (when not recorded yet); otherwise 2029.
int QVconvexrelaxModel(QuorvModel* model, int32_t mode);
