// The numbers a model takes in: every coefficient, cost, right-hand side and
// constant is a finite number, and bounds are finite or the library's
// infinity. The loading and modifying calls refuse any other number before
// they change the model, so that no solver meets a NaN or an infinity where
// it expects data.
#pragma once

#include <cmath>
#include <cstdint>

// The library's infinity: bounds at or beyond it mean no bound.
constexpr double MODEL_NUMBER_INFINITY = 1e30;
// A bound counts as infinite from this magnitude on in activity sums (a
// bound just below the library's infinity must not enter a sum).
constexpr double MODEL_NUMBER_INFINITE_IN_SUMS = 1e28;

// True when every one of the n values is finite (n at most 0: true).
inline bool model_all_finite(const double* values, int64_t n) {
  for (int64_t k = 0; k < n; ++k)
    if (!std::isfinite(values[k])) return false;
  return true;
}

// A lower bound as the linear loader stores it: NaN, or at most minus the
// infinity, is no bound (-1e30); plus infinity is the library's 1e30.
inline double model_stored_lower(double v) {
  if (std::isnan(v) || v <= -MODEL_NUMBER_INFINITY) return -MODEL_NUMBER_INFINITY;
  return std::isinf(v) ? MODEL_NUMBER_INFINITY : v;
}

// An upper bound as the linear loader stores it: NaN, or at least the
// infinity, is no bound (1e30); minus infinity is the library's -1e30.
inline double model_stored_upper(double v) {
  if (std::isnan(v) || v >= MODEL_NUMBER_INFINITY) return MODEL_NUMBER_INFINITY;
  return std::isinf(v) ? -MODEL_NUMBER_INFINITY : v;
}

// A bound kept as given, except that NaN is no bound on its side and an
// infinity becomes the library's infinity of the same sign.
inline double model_given_bound(double v, bool upper) {
  if (std::isnan(v)) return upper ? MODEL_NUMBER_INFINITY : -MODEL_NUMBER_INFINITY;
  if (std::isinf(v)) return v > 0 ? MODEL_NUMBER_INFINITY : -MODEL_NUMBER_INFINITY;
  return v;
}
