// Intervals of the operator mathematics: the Interval type, outward rounding
// of computed bounds, interval arithmetic and power, and the forward interval
// kernels of the truth, n-ary and kinked operators.
//
// Conventions shared by every interval kernel:
// - Operands come by value as (lower, upper) pairs; results go through
//   pointers, lower bound first. A result pointer may address the storage the
//   operand came from (the interpreter replaces its first operand in place).
// - Computed bounds are widened by opm_round_down / opm_round_up and so never
//   leave [-INTERVAL_BOUND_CAP, INTERVAL_BOUND_CAP]; MODEL_NUMBER_INFINITY
//   (1e30) is an ordinary number to the kernels.
// - Kernels never report a domain error: a bound they cannot limit becomes
//   -1e300 / 1e300 (or -1e30 / 1e30 where a kernel says so). Only
//   intersections and differences report EMPTY_INTERVAL.
// - Truth intervals: [0, 0] false, [1, 1] true, [0, 1] undecided; an operand
//   is true when it excludes zero, false when both bounds are exactly 0.
#pragma once

#include <cstdint>

#include "clib/base/model_numbers.h"

struct LinearizationConstants;

// A closed interval lower <= x <= upper; kernels do not check the order.
struct Interval {
  double lower;
  double upper;
};

// No bound that passes through the outward rounding leaves +-1e300.
inline constexpr double INTERVAL_BOUND_CAP = 1e300;
// Relative gap (absolute up to magnitude 1) under which two intervals that
// miss each other still count as touching in an intersection.
inline constexpr double INTERVAL_SNAP_TOL = 1e-10;
// Result code of an intersection, difference or backward step that is empty.
inline constexpr int EMPTY_INTERVAL = 3;
// 2^-52: the kernels' tolerance for a value near zero.
inline constexpr double INTERVAL_EPS = 2.220446049250313e-16;

// ---- Outward rounding (interval.cpp) ----

// A computed lower bound moved outward by a relative 2^-51 plus the smallest
// normal double, never across zero; capped at +-1e300; NaN gives 0.
double opm_round_down(double x);
// The mirror of opm_round_down for a computed upper bound.
double opm_round_up(double x);

// ---- Arithmetic, hull and intersection (interval.cpp) ----

void opm_interval_plus(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_minus(double xl, double xu, double yl, double yu, double* outL, double* outU);
// Four-products rule; 0 times any bound (1e30, 1e300) is 0.
void opm_interval_multiply(double xl, double xu, double yl, double yu, double* outL,
                           double* outU);
// A divisor that reaches zero gives a half-line or the whole line [-1e300, 1e300].
void opm_interval_divide(double xl, double xu, double yl, double yu, double* outL, double* outU);
// Smallest interval holding both; not rounded.
void opm_interval_hull(double xl, double xu, double yl, double yu, double* outL, double* outU);
// Narrows a by b with the snapping rule: gaps within INTERVAL_SNAP_TOL
// (scaled) touch. Writes each bound only through a non-null pointer; returns
// 0, or EMPTY_INTERVAL writing nothing.
int opm_interval_intersect(double al, double au, double bl, double bu, double* outL,
                           double* outU);

// ---- Power (interval_pow.cpp) ----

// One bound of b^n for an integer-valued n: the upper bound when which == 1,
// else the lower bound. Built by outward-rounded repeated multiplication for
// moderate |n|, by a rounded closed form for large |n|.
double opm_interval_ipow_bound(double b, double n, int which);
// x^y over the boxes x (base) and y (exponent), following the real power
// (negative bases only for integer or odd-root exponents). Always writes both
// bounds and returns 0. An even root of a wholly negative base gives the
// inverted pair [1e300, -1e300].
int opm_interval_power(double xl, double xu, double yl, double yu, double* outL, double* outU);

// ---- Truth, n-ary and kinked kernels (interval_kernels.cpp) ----

// Comparisons x op y, as truth intervals; never rounded.
void opm_interval_gtoreq(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_gthan(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_ltoreq(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_lthan(double xl, double xu, double yl, double yu, double* outL, double* outU);
// Never [1, 1], not even for two equal points.
void opm_interval_equal(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_not_equal(double xl, double xu, double yl, double yu, double* outL,
                            double* outU);

// Logical or / and over n operands; n = 0 gives false / true.
void opm_interval_or(const double* lowers, const double* uppers, int32_t n, double* outL,
                     double* outU);
void opm_interval_and(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU);
void opm_interval_or2(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_and2(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_not(double xl, double xu, double* outL, double* outU);

// Conditional value: the condition is surely non-zero when it stays at least
// *tolerance (null: 0; raised to 2^-52) away from zero, surely zero when it
// lies inside (-tol, tol); otherwise the hull of both branches.
void opm_interval_if(const double* tolerance, double cl, double cu, double tl, double tu,
                     double fl, double fu, double* outL, double* outU);

// Sum of n operands, rounded after every addition; n = 0 gives [0, 0].
void opm_interval_sum(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU);
// The sum divided by [n, n].
void opm_interval_avg(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU);
// Largest / smallest bounds, seeded with -1e30 / 1e30; not rounded.
void opm_interval_max(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU);
void opm_interval_min(const double* lowers, const double* uppers, int32_t n, double* outL,
                      double* outU);

void opm_interval_abs(double xl, double xu, double* outL, double* outU);
// Results among -1, 0 and 1; bounds within 2^-52 of zero count as undecided.
void opm_interval_sign(double xl, double xu, double* outL, double* outU);
// Integer parts toward zero, without tolerance; a null pointer skips its bound.
void opm_interval_floor(double xl, double xu, double* outL, double* outU);
// Integer part minus 1 for a negative bound (as the value mode of EP_INT);
// a null pointer skips its bound.
void opm_interval_int(double xl, double xu, double* outL, double* outU);
// x truncated to n decimals (y holds n).
void opm_interval_trunc(double xl, double xu, double yl, double yu, double* outL, double* outU);
// Remainder x - y * int(x / y), the quotient truncated toward zero; a null
// pointer skips its bound.
void opm_interval_mod(double xl, double xu, double yl, double yu, double* outL, double* outU);
// x wrapped into 1 .. y: mod(x - 1, y) + 1; a null pointer skips its bound.
void opm_interval_wrap(double xl, double xu, double yl, double yu, double* outL, double* outU);

// What is left of x after removing y; 0, or EMPTY_INTERVAL writing nothing.
int opm_interval_difference(double xl, double xu, double yl, double yu, double* outL,
                            double* outU);
// Narrows box 1 by box 2, pair by pair, with the snapping rule. Returns
// EMPTY_INTERVAL at the first empty pair (earlier pairs written, the rest
// untouched), else 0. Null output arrays are skipped; outputs may alias inputs.
int opm_box_intersect(int32_t n, const double* lowers1, const double* uppers1,
                      const double* lowers2, const double* uppers2, double* outLowers,
                      double* outUppers);
void opm_box_hull(int32_t n, const double* lowers1, const double* uppers1, const double* lowers2,
                  const double* uppers2, double* outLowers, double* outUppers);

// Value-mode integer part toward zero, snapped to the next integer away from
// zero within a relative 1.1 * 10^(e - 14); reads the zero tolerance of the
// model's reserved numbers. Writes the value and the slope 1 through the
// non-null pointers; returns 0.
int opm_floor_tol(const double* x, const LinearizationConstants* constants, double* outValue,
                  double* outSlope);

// ---- Elementary and trigonometric kernels (interval_elem.cpp) ----
// Bounds outside an operator's domain become -1e300 / 1e300 as each kernel
// says; the periodic kernels give their whole range ([-1, 1], or
// [-1e30, 1e30] for the tangent) once the operand is so large that the
// multiples of pi near it are no longer exact enough to place an extremum.

// [-b, -a], not rounded.
void opm_interval_negate(double xl, double xu, double* outL, double* outU);
void opm_interval_sqr(double xl, double xu, double* outL, double* outU);
// Negative bounds become -1e300 (lower) / 1e300 (upper). Returns 0.
int opm_interval_sqrt(double xl, double xu, double* outL, double* outU);
void opm_interval_exp(double xl, double xu, double* outL, double* outU);
// Natural and base-10 logarithms; bounds at or below 0 become -1e300 (an
// upper bound below 0 becomes 1e300). Return 0.
int opm_interval_ln(double xl, double xu, double* outL, double* outU);
int opm_interval_log(double xl, double xu, double* outL, double* outU);
// Logarithm of x to the base y: ln x / ln y.
void opm_interval_logb(double xl, double xu, double yl, double yu, double* outL, double* outU);
// x ln x and x log10 x, with their minimum at exp(-1). Return 0.
int opm_interval_lnx(double xl, double xu, double* outL, double* outU);
int opm_interval_logx(double xl, double xu, double* outL, double* outU);
// Log-gamma by opm_lgm, with its minimum on the positive axis at
// 1.4616321449653713. Returns 0.
int opm_interval_lgm(double xl, double xu, double* outL, double* outU,
                     const LinearizationConstants* constants);
void opm_interval_sin(double xl, double xu, double* outL, double* outU);
void opm_interval_cos(double xl, double xu, double* outL, double* outU);
// [-1e30, 1e30] when a pole lies in the operand.
void opm_interval_tan(double xl, double xu, double* outL, double* outU);
void opm_interval_asin(double xl, double xu, double* outL, double* outU);
void opm_interval_acos(double xl, double xu, double* outL, double* outU);
void opm_interval_atan(double xl, double xu, double* outL, double* outU);
// The angle of the point (x, y): atan2(y, x) over the box, x first. Where y
// reaches 0 while x reaches below 0 the result holds pi.
void opm_interval_atan2(double xl, double xu, double yl, double yu, double* outL, double* outU);
void opm_interval_sinh(double xl, double xu, double* outL, double* outU);
void opm_interval_cosh(double xl, double xu, double* outL, double* outU);
void opm_interval_tanh(double xl, double xu, double* outL, double* outU);
void opm_interval_asinh(double xl, double xu, double* outL, double* outU);
void opm_interval_acosh(double xl, double xu, double* outL, double* outU);
void opm_interval_atanh(double xl, double xu, double* outL, double* outU);

// ---- Distribution and financial kernels (interval_dist.cpp) ----
// Bounds from the scalar kernels at the ends or corners of the box. The
// two-operand kernels first clip both operands to [0, 1e30]; an operand
// wholly below 0 gives the kernel's fixed result.

// opm_round_down / opm_round_up with the absolute term 2^-1022 replaced by
// `term` (the normal quantile's bounds are widened by 1e-5).
double opm_round_down_by(double x, double term);
double opm_round_up_by(double x, double term);

// Standard normal cdf; the bounds 0 and 1 are not rounded.
void opm_interval_psn(double a, double b, double* outL, double* outU);
// Standard normal linear loss.
void opm_interval_psl(double a, double b, double* outL, double* outU);
// Standard normal density.
void opm_interval_normdens(double a, double b, double* outL, double* outU);
// Inverse standard normal cdf, widened by 1e-5; [1e30, 1e30] for
// probabilities from 1 on, [-1e30, -1e30] for those up to 0.
void opm_interval_normsinv(double a, double b, double* outL, double* outU);
// Erlang delay and loss over load [a, b] and servers [g, h].
void opm_interval_peb(double a, double b, double g, double h, double* outL, double* outU);
void opm_interval_pel(double a, double b, double g, double h, double* outL, double* outU);
// Poisson cdf over mean [a, b] and count [g, h].
void opm_interval_pps(double a, double b, double g, double h, double* outL, double* outU);
// Present value of an annuity and of a lump sum over rate [a, b] and
// periods [g, h].
void opm_interval_fpa(double a, double b, double g, double h, double* outL, double* outU);
void opm_interval_fpl(double a, double b, double g, double h, double* outL, double* outU);
