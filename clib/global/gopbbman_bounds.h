// Bounds of the global search: inward rounding of integer bounds, clamping
// into the library's infinity, bounds of defined variables from the range
// of their expressions, and an artificial symmetric bound on variables
// whose range is too wide.
#pragma once

#include <cstdint>

struct QuorvModel;
struct GopBoxStore;

// Tolerance of integer rounding and of snapping a point to a bound.
constexpr double GOP_ROUND_TOL = 1e-10;

// Rounds [a, b] inward for an integer type (any type but 'C'): 0 with the
// rounded range, or 3 when it is empty (outputs a and b). Type 'C' gives a
// and b. Outputs optional.
int gopbbman_round_int_bounds(double a, double b, double* lower, double* upper, char type);

// Rounds the bounds of every integer variable of box 0 inward and moves its
// point into them (a point moved farther than 1e-10 lowers status 4 to 3, 2
// to 1). 3 at the first empty range (later variables untouched), else 0;
// 0 at once for len < 1.
int gopbbman_box_round_int(GopBoxStore* box, const char* types, int32_t len);

// Rounds the integer entries of x half away from zero (n, m at least 1).
int gopbbman_round_int_values(double* x, const char* types, int32_t n, int32_t m);

// x rounded to the nearest integer, halves away from zero.
double gopbbman_round_half_away(double x);

// Clamps [a, b] into [-1e30, 1e30]; both ends, whatever the other end is.
void gopbbman_clamp_interval(double a, double b, double* lower, double* upper);

// For every defining row from firstRow on whose defined variable is at least
// firstVar: the variable's bounds become the range of its expression over
// the variable bounds (mode 1 asks the power bound search) and its start
// value the expression's value; unless the optimality mode is -2 every
// bound is clamped into [-1e30, 1e30]; the model's column bounds and start
// point follow. Returns 0.
int gopbbman_bound_defined_vars(QuorvModel* model, int32_t firstRow, int32_t firstVar,
                                int32_t mode);

// Every variable defined by a row from firstRow on takes the value of its
// expression at x (kept when it cannot be evaluated). Returns 0.
int gopbbman_eval_defined_vars(QuorvModel* model, int32_t firstRow, double* x);

// Whether the selected variables' ranges reach past a limit a (the largest
// bound magnitude, and point magnitude withPoint, capped at 1e8 without the
// point and 1e6 with it): see the definition. *limit (optional) receives a.
int gopbbman_bound_limit_check(QuorvModel* model, int32_t n, int32_t withPoint,
                               const int32_t* selection, const double* x, double* limit);

// Cuts the ranges of the selected variables that reach past `limit` to
// [-limit, limit], in the instruction-list variables and the column bounds.
int gopbbman_apply_bound_limit(QuorvModel* model, int32_t n, const int32_t* selection,
                               double limit);

// The bound limit of a search for points of moderate size, from the
// largest coordinate m of an answer: 1 for m <= 0, 10 for m <= 1, else the
// next power of ten above m, at most `limit`.
double gopbbman_narrow_bound_limit(double m, double limit);

// lower[i] = min(l1[i], l2[i]), upper[i] = max(u1[i], u2[i]); returns n.
int gopbbman_interval_hull(int32_t n, const double* l1, const double* u1, const double* l2,
                           const double* u2, double* lower, double* upper);
