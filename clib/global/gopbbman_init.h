// Start points and column types of the global optimizer's working models.
#pragma once

#include <cstdint>

struct QuorvModel;

// Gives every variable of the model's instruction lists a start value inside
// its bounds: the start values are allocated when missing, and a value more
// than 1e-10 outside its bounds becomes the midpoint of the bounds. 0 or
// 2001 (2033 without instruction lists).
int gopbbman_init_point_in_bounds(QuorvModel* model);

// Nonzero when integer column `column` of the model must stay integer in
// its working models. Until the optimizer decides otherwise every integer
// column stays integer, which keeps every working model a valid relaxation.
int gopbbman_keep_integer_column(const QuorvModel* model, int32_t column);
