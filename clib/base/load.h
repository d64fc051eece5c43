// Loading the linear core of a model (rows, columns, objective, bounds and the
// column-wise matrix), its column types, names and block structure, and the
// step that every loader of further model data ends with.
#pragma once

#include <cstdint>

#include "quorv.h"

// Sorts the row indices inside every column ascending (the values move with
// them) with a two-pass counting sort over the rows; the spare room of each
// column stays where it is. Sets `colsSorted` and marks the cut pool out of
// step with the matrix. Returns 0, 2001, or 2015 when the matrix breaks its
// invariants (a row index outside the rows, more entries than slots).
int load_sort_matrix_columns(QuorvModel* model);

// The completion step of the loaders of quadratic terms, cones, sets and
// semicontinuous columns: the LP solution no longer describes the model
// (status "loaded", arrays fitted to the current rows and columns), the MIP
// incumbent is dropped unless the branch-and-bound is running on the model,
// and the solver memory is released. Returns the result of fitting the
// solution arrays (0 or 2001).
int load_complete_change(QuorvModel* model);
