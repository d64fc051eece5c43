// Jacobian entries of a row, or of the objective, by finite differences of
// the user's function-value routine, for rows that no gradient routine
// serves. The point is perturbed in place and restored bit for bit.
#pragma once

#include <cstdint>

struct QuorvModel;

// Row code: 1 the objective, i + 2 model row i.
// Derivatives of the listed columns (numbers in `indexBase`) written into
// `derivatives` by column; `row` is the evaluation routine's row argument
// plus one. Failed evaluations are added to *errorCount. Returns 0, 2009
// when the model has no function-value routine, or 2052 for a row the model
// does not have (nothing evaluated or written then).
int nlp_fd_jacobian(QuorvModel* model, int newPoint, int indexBase, double* x, double* lower,
                    double* upper, double* derivatives, int varCount, int* varIndices, int row,
                    int* errorCount);

// One forward (backward near the upper bound) or central (one-sided at a
// bound) difference quotient for column j of the row with code r; `out` is
// left unwritten and 1 returned when an evaluation reports an error.
int nlp_fd_forward(QuorvModel* model, double* x, double* out, double f0, int j, int r,
                   double lower, double upper, int* errorCount);
int nlp_fd_central(QuorvModel* model, double* x, double* out, double f0, int j, int r,
                   double lower, double upper, int* errorCount);

// A column with a weight, ordered by decreasing weight.
struct NlpWeightedIndex {
  int32_t index;
  double value;
};
int nlp_compare_desc_by_value(const void* a, const void* b);
