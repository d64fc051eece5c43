// Integer-lattice helpers of the objective grid (bnb_objgrid.cpp): when the
// objective takes only combinations of one or two steps, these give the
// steps' gcd and the nearest reachable objective values.
#pragma once

#include <cstdint>

// Greatest common divisor of two nonnegative integers (0 with 0 gives 0).
int64_t cut_gcd(int64_t a, int64_t b);
// Least value of i*a + j*b (i, j nonnegative integers) not below v, for
// positive steps a and b; v itself when no combination is found in range.
double cut_best_combination_min(double a, double b, double v);
// Largest value of i*a + j*b (i, j nonnegative integers) not above v; 0 when
// v is below both steps.
double cut_best_combination_max(double a, double b, double v);
