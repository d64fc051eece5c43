// Product rows of a working model of the relaxation: for a variable x_j
// that meets other variables in quadratic terms of the source model, and a
// linear row of the source model with a nonzero right-hand side in which
// at least two of those partners appear, the row times x_j is appended to
// the working model as a nonlinear row (the row's list, EP_PUSH_VAR j,
// EP_MULTIPLY). The relaxation then treats it like any other nonlinear row.
#pragma once

#include <cstdint>

struct QuorvModel;

// Flag bit of a product row: it takes the expansion into sums of products
// instead of the algebraic rewriter.
constexpr int32_t LINEARZ_ROW_PRODUCT = 0x40;

// Appends the product rows to `model` from its source model. Nothing is
// done (answer 0) without a source model or when the source has no
// instruction lists. 0, 2001, 2010 (null model), 2033 (the working model
// has no instruction lists), or the error of a builder or of the row
// variable lists.
int linearz_add_product_rows(QuorvModel* model);
// The stricter variant: a pair (row r, x_j) is taken only when, scanning
// the partners of x_j in one quadratic row, every partner so far occurs in
// r and at least two do. Same contract.
int linearz_add_product_rows_by_row(QuorvModel* model);
