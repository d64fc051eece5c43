// Integer parts of linearization: the whole number near a value within a
// tolerance, the integer type letters, and the integer count of an operand.
#pragma once

#include <cstdint>

// The largest magnitude linearz_to_int_tol gives; a magnitude that reaches
// it saturates there, with the value's sign.
inline constexpr int32_t LINEARZ_INT_SATURATION = 2147483647;

// The integer part of x toward zero; when the fractional part's magnitude
// is at least 1 - tol, the next whole number away from zero.
double linearz_int_part_tol(double x, double tol);

// 1 for the integer type letters 'B' and 'I' (case matters), else 0.
int linearz_is_integer_type(char letter);

// linearz_int_part_tol(x, 1e-10) as a 32-bit integer; magnitudes of at
// least 2147483647 (and NaN) give 2147483647 with the value's sign. No
// failure.
int32_t linearz_to_int_tol(double x);
