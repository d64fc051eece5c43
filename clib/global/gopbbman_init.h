// Start points and column types of the global optimizer's working models.
#pragma once

#include <cstdint>

struct QuorvModel;

// Gives every variable of the model's instruction lists a start value inside
// its bounds: the start values are allocated when missing, a value within
// 1e-10 outside its bounds snaps to the bound and one farther out becomes
// the midpoint of the bounds. 0 or 2001 (2033 without instruction lists).
int gopbbman_init_point_in_bounds(QuorvModel* model);

// Nonzero when integer column `column` of a one-expression working model
// must stay integer: it has entries in the linear matrix, or no linear
// objective coefficient, or it is a nonlinear objective variable. A column
// that only the linear objective prices may relax to continuous, which
// keeps the working model a relaxation.
int gopbbman_keep_integer_column(const QuorvModel* model, int32_t column);
