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
// Greatest common divisor of |a| and |b| (the second when the first is 0).
int32_t cut_int_gcd(int32_t a, int32_t b);
// Greatest common divisor of |a| and |b| on a decimal grid: both values
// scaled by 10^k (k up to 4, kept below 1e8) until both are integral within
// tol times the smaller; 0 when no such grid is found.
double cut_real_gcd(double a, double b, double tol);
