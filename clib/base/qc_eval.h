// The library's own evaluation callbacks for models with quadratic terms:
// the value and the partial derivatives of one row or of the objective,
// computed from the model's linear data and its quadratic terms. The solve
// frame installs them with QVsetFuncalc and QVsetGradcalcFullPartial.
#pragma once

#include <cstdint>

#include "quorv.h"

// Value of row `row` (-1: the objective) at x: for the objective the linear
// objective plus its quadratic form, for a row its coefficients times x,
// minus its right-hand side, plus its quadratic form. Returns 0.
int optimize_qc_funcalc(QuorvModel* model, void* userData, int row, double* x, int changedVar,
                        double reserved, double* value, void* reservedPtr);

// Partial derivatives of row `row` (-1: the objective) at x for the `count`
// listed variables, written to partials[] indexed by variable; a variable
// whose entries in `a` and `b` (its bounds) are equal gets 0. The list is
// expected in ascending order. Returns 0.
int optimize_qc_gradcalc(QuorvModel* model, void* userData, int row, double* x, double* a,
                         double* b, int newPoint, int count, int* vars, double* partials);

// x'Qx of quadratic block k (a position in the model's quadratic store) for
// the symmetric Q whose upper triangle the block's terms store, formed in the
// model's quadratic work buffer, which must exist.
double qc_block_form(QuorvModel* model, int32_t k, const double* x);
