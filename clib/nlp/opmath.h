// Scalar operator kernels of the instruction interpreter: the integer and the
// general power. The kernels keep no state, allocate nothing and may be
// called from anywhere (interpreter, interval kernels, linearization).
#pragma once

#include <cstdint>

struct LinearizationConstants;

// Result of a kernel whose operand lies outside its operator's domain, or
// whose value leaves the range of doubles.
inline constexpr int DOMAIN_ERROR = 11;

// ln(DBL_MAX): the exponent range guard of opm_power compares against it.
inline constexpr double OPM_LN_DBL_MAX = 709.782712893384;

// x to the n by repeated multiplication (never through logarithms, so a
// negative base and exact small powers stay exact); n = 0 gives 1, also for
// x = 0; a negative n gives 1 over the product. No failure.
double opm_int_power(double x, int32_t n);

// The power x^y of EP_POWER in the interpreter's evaluation kind (0
// analysis, 1 value, 2 first derivatives, 3 Taylor; kinds 1 and 3 alike).
// dx and dy are the directions of the two operands; the zero tolerance is the
// fifth reserved number of `constants` (5e-15 when constants is null).
// Writes the value z (required) and, in kind 2 only, the directional
// derivative dz and the partials dz/dx and dz/dy through the non-null
// pointers. Returns 0, or DOMAIN_ERROR for a zero base with an exponent that
// is not positive, a negative base with a fractional exponent (nothing is
// written in either case), or a power that leaves the range of doubles (z
// written: 0 in kind 0, the platform's overflow value otherwise).
int opm_power(int32_t kind, double x, double y, double dx, double dy,
              const LinearizationConstants* constants, double* z, double* dz, double* dzdx,
              double* dzdy);

// ---- Inverse hyperbolic functions, standard normal, log-gamma
// (opmath_hypnorm.cpp). The inverse hyperbolic kernels make no domain test:
// outside the domain they give what the logarithm and square root give.

// ln(x + sqrt(x*x + 1)), taken on the positive side for a negative x.
double opm_asinh(double x);
// ln(x + sqrt(x*x - 1)).
double opm_acosh(double x);
// 0.5 * ln((x + 1) / (1 - x)).
double opm_atanh(double x);

// The standard normal at x: the distribution function, the density (taken at
// |x| capped to 8) and the linear loss E[max(Z - x, 0)] (a negative loss
// becomes 2^-52), each written only through a non-null pointer. Always 0.
int opm_normal_cdf(double x, double* cdf, double* density, double* loss);

// The logarithm of the gamma function at x (capped at 1e31) by the
// asymptotic series after shifting x to at least 7, and in kind 2 its
// derivative along dx. x at most 8e-8 writes the stand-ins 16.63555 and
// -12500000 and returns DOMAIN_ERROR; so does a negative shift product.
int opm_lgm(int32_t kind, double x, double dx, double* value, double* derivative,
            const LinearizationConstants* constants);
