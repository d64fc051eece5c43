// The convex cut generator of the global search: cut rows added to the
// relaxation model at the relaxation's latest point, for the defining rows
// the point violates. A cut holds over the whole box, not only near the
// point: a tangent is taken only on a piece of the variable's range where
// the function is convex or concave.
#pragma once

#include <cstdint>

struct QuorvModel;

// Adds cuts of the defining rows of `atomic` to `relaxed` at point x (last
// cut point xCut, mode flag). *added receives the number of rows added.
// Returns 0.
int convexc_add_cuts(QuorvModel* relaxed, QuorvModel* atomic, const double* x,
                     const double* xCut, int32_t mode, int32_t* added);
