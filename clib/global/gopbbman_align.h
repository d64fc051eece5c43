// Alignment of the auxiliary variables of IF and comparison rows with
// their defining rows in a point.
#pragma once

struct QuorvModel;

// Repairs, in place, the values of the auxiliary variables that the rows of
// working model w beyond source model s's rows define. Returns 0. For now
// the point is left as it is.
int gopbbman_align_logical_point(QuorvModel* s, QuorvModel* w, double* x);
