// Cut rows that are also added to a model as linear constraints, the planes
// over four corner values, and the tangents of an expression that a cut
// routine evaluates itself at a point: a tangent in one variable, the
// secants through the whole numbers next to an integer variable's value,
// and a tangent plane in several variables. Rows go to the target model M's
// constraint list (and, for the model rows, to M's constraints, whose
// right-hand side is kept as the list row's value); the expression is the
// word range [first, end) of list `selector` of model S.
#pragma once

#include <cstdint>

struct QuorvModel;
struct CodeBuffer;
struct NumberTable;

// Two rows over the box [X[0], X[2]] x [Y[0], Y[1]] from the corner values
// F of (xl, yl), (xl, yu), (xu, yl), (xu, yu): the bilinear interpolant
// with x y replaced by its two McCormick planes from above ('L', upper 0)
// or from below ('G'). The caller keeps xl < xu and yl < yu. 0, 2001 or
// 2065.
int linearz_emit_plane_row(CodeBuffer* buffer, NumberTable* numbers, const double* X,
                           const double* Y, const double* F, int32_t z, int32_t x, int32_t y,
                           int32_t upper);

// The model row z - s y (sense) f - s p, its right-hand side recorded as
// the value of the last row of M's constraint list. Nothing when |f| > 1e29
// or |s| > 1e22. 0, 2001 or the status of QVaddConstraints.
int linearz_add_tangent_constraint(QuorvModel* m, double unused, int32_t z, int32_t y, double p,
                                   double f, double s, char sense);

// The tangent of S's expression in variable j at point[j] ('G' for mode 1,
// else 'L'), as a list row of M and, when the row was built, as a model row
// of M. Nothing when point[j] lies outside [lower, upper] or the expression
// has no value or slope there.
int linearz_emit_row_tangent(QuorvModel* m, QuorvModel* s, int32_t selector, int32_t first,
                             int32_t end, double* point, int32_t z, int32_t j, double lower,
                             double upper, int32_t mode);

// For an integer variable j: the two secants through (n, f(n)) and its
// whole neighbours n - 1 and n + 1, n the whole number of point[j], each as
// a list row and a model row of M; only when n - 1 and n + 1 lie strictly
// inside the whole numbers of [lower, upper]. point[j] is put back. 0 or
// the first error (11 counts as 0).
int linearz_emit_rounded_row_tangent(QuorvModel* m, QuorvModel* s, int32_t selector,
                                     int32_t first, int32_t end, double* point, int32_t z,
                                     int32_t j, double lower, double upper, int32_t mode);

// The tangent plane of S's expression in the n variables vars at point, as
// a list row and a model row of M (lower and upper indexed like vars).
int linearz_add_row_tangent_cuts(QuorvModel* m, QuorvModel* s, int32_t selector, int32_t first,
                                 int32_t end, double* point, int32_t z, int32_t n,
                                 const int32_t* vars, const double* lower, const double* upper,
                                 int32_t mode);
