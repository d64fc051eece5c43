// Whether a point is good enough to keep as a solution of the global
// search: integral where the model asks for integers, inside its bounds,
// and satisfying every row. The interval tests ask the interpreter for the
// range of every row over a small box around the point (or a given box); the
// value test evaluates the rows at the point against a tolerance.
#pragma once

#include <cstdint>

struct QuorvModel;

// Which stored point a test reads.
constexpr int32_t GOP_POINT_LP = 0;
constexpr int32_t GOP_POINT_MIP = 1;
constexpr int32_t GOP_POINT_GOP = 2;

// Interval test of the selected point (2 the global record's, 1 the MIP
// record's, else the LP primal values): integrality, then every row over
// the box x -+ boxtol * max(1, |x|). 1 feasible, 0 not, 2001 when the work
// vectors cannot be allocated (callers test for 1).
int gopbbman_is_point_feasible(QuorvModel* model, int32_t selector);

// Value test of the selected point: bounds within the box tolerance,
// integrality, and every row within a tolerance scaled by the row's
// magnitude. *index and *amount (optional) report the first failure, or on
// success the row of the largest violation within tolerance (-1 and 0 when
// none). 1 feasible, 0 not.
int gopbbman_point_violation(QuorvModel* model, int32_t selector, int32_t* index, double* amount);

// The same value test of a given point over the model's columns.
int gopbbman_point_violation_at(QuorvModel* model, const double* x, int32_t* index,
                                double* amount);

// Interval test over the box x -+ flttol with thresholds of 0.1 flttol. 1
// feasible, 0 not, 2001 when the work vectors cannot be allocated.
int gopbbman_point_box_feasible(QuorvModel* model, const double* x);

// 1 when no row is provably violated over [lower, upper], else 0.
int gopbbman_box_rows_feasible(QuorvModel* model, const double* lower, const double* upper);

// *flag = 0 when a variable with nonlinear entries (other than `skip`) has a
// bound beyond 1e6 in magnitude, else 1. Returns 0.
int gopbbman_bounds_moderate(const QuorvModel* model, int32_t skip, const double* lower,
                             const double* upper, int32_t* flag);

// Largest (from 0) and smallest (from 1e30) magnitude of n values. Outputs
// optional. Returns 0.
int gopbbman_magnitude_range(int32_t n, const double* values, double* largest, double* smallest);

// Root mean square of the relative differences of a and b (n at least 1).
double gopbbman_rms_rel_diff(int32_t n, const double* a, const double* b);
