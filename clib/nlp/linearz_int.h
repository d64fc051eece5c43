// Integer parts of linearization: the count an operand stands for, as the
// expansion of integer operators and the distribution kernels take it.
#pragma once

#include <cstdint>

// The largest count linearz_to_int_tol gives; a magnitude that reaches it
// saturates there.
inline constexpr int32_t LINEARZ_INT_SATURATION = 2147483647;

// The integer part of x toward zero, raised by one when the fractional part
// is at least 1 - 1e-10 (a count that rounding left just below an integer),
// as a 32-bit integer; 2147483647 once the integer part's magnitude reaches
// 2147483647. Callers pass values of at least 0. No failure.
int32_t linearz_to_int_tol(double x);
