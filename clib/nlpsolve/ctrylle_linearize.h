// The model's stored linear data as the first-order linearization of its
// nonlinear rows and objective at a point, and the largest row violation of
// a slack vector.
#pragma once

#include <cstdint>

struct QuorvModel;
struct LpSolution;

// Writes the derivatives of the nonlinear objective and of every nonlinear
// row at x into the objective coefficients and the coefficient slots of the
// nonlinear nonzeros. Work arrays: `values` (n doubles) and `columns` (n
// ints), or scratch of its own when `solution` is given. *errors receives the
// objective's evaluation errors (a row whose evaluation fails keeps its old
// slots); *largest the largest derivative written and *count how many exceed
// 1e-4 (both optional). A quadratic model is left alone. Returns 0 or 2001.
int ctrylle_linearize_at_point(QuorvModel* model, const double* x, LpSolution* solution,
                               int* errors, double* values, int* columns, double* largest,
                               int* count);

// Sets the coefficient slot of every nonlinear nonzero to 1.0 (not for
// quadratic models). Returns 0, or 2010 for a null model.
int ctrylle_reset_nlp_coefficients(QuorvModel* model);

// The largest violation of the rows at `slacks` (rhs minus activity) by row
// type, 0.0 when none; *count receives the rows beyond the nonlinear
// feasibility tolerance (strict comparisons).
double nlp_max_row_violation(QuorvModel* model, const double* slacks, int* count);

// The number of derivative values above 1e-4 in magnitude at x, by a
// linearization at x with work arrays of its own; *errors receives the
// evaluation errors it reports. 0 (with no errors) when the work arrays
// cannot be had.
int nlp_count_derivative_terms(QuorvModel* model, const double* x, int* errors);
