// Alignment of the auxiliary variables of IF and comparison rows with
// their defining rows in a point: an IF row's condition and result are set
// to the branch whose value the result matches, and a variable compared
// with a number is moved, onto the number or a relative 1e-6 past it, so
// that the comparison takes the truth its result says.
#pragma once

struct QuorvModel;

// Repairs, in place, the values of the auxiliary variables that the rows of
// working model w beyond source model s's rows define; IF rows first, so
// that the comparisons see what they set. A row of another shape, or a
// result that matches neither branch or truth value, leaves the point as it
// is. Returns 0.
int gopbbman_align_logical_point(QuorvModel* s, QuorvModel* w, double* x);
