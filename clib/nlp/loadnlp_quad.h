// The quadratic path of a whole load: once every row is classified with the
// quadratic terms collected, the rows that have a quadratic form are rebuilt
// from it (the form holds the whole row: its constant, linear and product
// terms), the objective may take over the quadratic part of a defining
// equality (objective substitution), duplicate terms are merged and the
// terms are put into the library's quadratic convention, in which a term
// (i, j, c) stands for c·xi·xj when i differs from j and for c·xi²/2 when
// they are equal.
#pragma once

#include <cstdint>

struct QuorvModel;

// Works on the grouped objective (objDense, objConstant) and matrix
// (conColStart, conRow, conValue, conNonlinear, conEntryCount), rhs and the
// quadratic term lists of the model's instruction data; afterwards the
// matrix holds no zero entries and its column starts are all >= 0, and the
// term lists hold the merged terms ready for the quadratic load.
// `substitute` runs the objective substitution. 0, 2001 or 2015.
int loadnlp_quadratic_path(QuorvModel* model, bool substitute);

// Appends the quadratic form of the classified row's result entry to the
// term lists (row -1 for the objective; the constant factor as the column
// `constantColumn`). 0 or 2001.
int loadnlp_collect_quadratic(QuorvModel* model, int32_t list, int32_t row);
