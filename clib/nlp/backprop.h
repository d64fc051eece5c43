// Backward steps of bound propagation. For a reformulated row z = op(x) or
// z = op(x, y) each step narrows the operands' bounds to the values that are
// consistent with the current interval of z, as far as its rule can tell.
//
// Contract shared by every step:
// - z = [zl, zu] arrives by value; a step may narrow its own copy (to the
//   operator's range, say) and use it later, but never writes it back.
// - Operand bounds arrive by pointer, first operand first, and are narrowed
//   in place by intersection with the snapping rule of the interval kernels.
// - A step returns 0, or EMPTY_INTERVAL (3) when no operand value fits z.
//   Narrowings made before the empty one stay unless the step says
//   otherwise (the caller discards the box anyway).
// - Bounds of +-1e30 are ordinary numbers; the forward kernels a step calls
//   cap their results at +-1e300.
// No step allocates, keeps state or writes a report.
#pragma once

#include <cstdint>

// ---- Arithmetic, powers, exponential and logarithms (backprop_arith.cpp)

int opm_backprop_plus(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_minus(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_multiply(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
// A divisor that holds 0 narrows nothing.
int opm_backprop_divide(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
// z = x^c and z = c^x with c a number of the list.
int opm_backprop_power_const_exp(double zl, double zu, double* xl, double* xu, double c);
int opm_backprop_power_const_base(double zl, double zu, double c, double* xl, double* xu);
int opm_backprop_sqr(double zl, double zu, double* xl, double* xu);
int opm_backprop_sqrt(double zl, double zu, double* xl, double* xu);
int opm_backprop_exp(double zl, double zu, double* xl, double* xu);
int opm_backprop_ln(double zl, double zu, double* xl, double* xu);
// Base-10 logarithm.
int opm_backprop_log(double zl, double zu, double* xl, double* xu);
// z = log(x) / log(b), x first.
int opm_backprop_logb(double zl, double zu, double* xl, double* xu, double* bl, double* bu);
// z = x ln x and z = x log10 x.
int opm_backprop_lnx(double zl, double zu, double* xl, double* xu);
int opm_backprop_logx(double zl, double zu, double* xl, double* xu);
// Log-gamma narrows nothing.
int opm_backprop_lgm(double zl, double zu, double* xl, double* xu);

// 5 when a and b meet under the snapping rule, else 1.
int opm_interval_overlap_code(double al, double au, double bl, double bu);
// How a lies to b: 2 above, 3 below, 6 / 7 touching in a's lower / upper
// bound only, 8 equal, 9 a inside b, 10 b inside a, 4 partly overlapping.
int opm_interval_relation_code(double al, double au, double bl, double bu);

// ---- Trigonometric, hyperbolic and distribution functions (backprop_trig.cpp)

// The sine and cosine place the preimage angles of z's bounds into x
// (within 1e-10) and narrow only when the placement is unambiguous.
int opm_backprop_sin(double zl, double zu, double* xl, double* xu);
int opm_backprop_cos(double zl, double zu, double* xl, double* xu);
// Narrows only inside one branch of the tangent.
int opm_backprop_tan(double zl, double zu, double* xl, double* xu);
int opm_backprop_asin(double zl, double zu, double* xl, double* xu);
int opm_backprop_acos(double zl, double zu, double* xl, double* xu);
int opm_backprop_atan(double zl, double zu, double* xl, double* xu);
// The angle of the point (x, y), x first; only for x wholly positive.
int opm_backprop_atan2(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_sinh(double zl, double zu, double* xl, double* xu);
int opm_backprop_cosh(double zl, double zu, double* xl, double* xu);
int opm_backprop_tanh(double zl, double zu, double* xl, double* xu);
int opm_backprop_asinh(double zl, double zu, double* xl, double* xu);
int opm_backprop_acosh(double zl, double zu, double* xl, double* xu);
int opm_backprop_atanh(double zl, double zu, double* xl, double* xu);
// Standard normal cdf, linear loss, density and inverse.
int opm_backprop_psn(double zl, double zu, double* xl, double* xu);
int opm_backprop_psl(double zl, double zu, double* xl, double* xu);
int opm_backprop_normdens(double zl, double zu, double* xl, double* xu);
int opm_backprop_normsinv(double zl, double zu, double* xl, double* xu);
// Queueing and financial functions of two operands: both clipped to
// [0, 1e30] (the delay also orders the load below the servers); nothing is
// written when they return 3.
int opm_backprop_peb(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_pel(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_pps(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_fpa(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_fpl(double zl, double zu, double* xl, double* xu, double* yl, double* yu);

// ---- Comparisons, logic and the conditional (backprop_logic.cpp)
// z is true when it excludes 0, false when it is exactly [0, 0], undecided
// otherwise.

int opm_backprop_gtoreq(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_gthan(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_ltoreq(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_lthan(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_equal(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_not_equal(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_or(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_and(double zl, double zu, double* xl, double* xu, double* yl, double* yu);
int opm_backprop_vor(double zl, double zu, int32_t n, double* lowers, double* uppers);
int opm_backprop_vand(double zl, double zu, int32_t n, double* lowers, double* uppers);
int opm_backprop_not(double zl, double zu, double* xl, double* xu);
// z = a when the condition c holds, b when not. `type` is the condition
// column's type ('B' binary); *tolerance the condition tolerance (null: 0;
// never below 2^-52).
int opm_backprop_if(const double* tolerance, double zl, double zu, char type, double* cl,
                    double* cu, double* al, double* au, double* bl, double* bu);

// ---- Kinked and integer operators (backprop_kinked.cpp)

int opm_backprop_abs(double zl, double zu, double* xl, double* xu);
int opm_backprop_sign(double zl, double zu, double* xl, double* xu);
// The n operands' bounds as arrays, changed in place.
int opm_backprop_max(double zl, double zu, int32_t n, double* lowers, double* uppers);
int opm_backprop_min(double zl, double zu, int32_t n, double* lowers, double* uppers);
int opm_backprop_floor(double zl, double zu, double* xl, double* xu);
int opm_backprop_int(double zl, double zu, double* xl, double* xu);
// Truncation narrows nothing.
int opm_backprop_trunc(double zl, double zu, double* xl, double* xu, double* dl, double* du);
// Remainder x - d * int(x / d) and wrap(x, d) = remainder(x - 1, d) + 1: small
// propagation loops over the arithmetic that defines them; nothing is
// written when they return 3.
int opm_backprop_mod(double zl, double zu, double* xl, double* xu, double* dl, double* du);
int opm_backprop_wrap(double zl, double zu, double* xl, double* xu, double* dl, double* du);
