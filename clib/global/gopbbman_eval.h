// Row evaluations of the global search's manager over the interpreter: the
// value of a row at a point and its range over a box. List 0 is the
// objective, list 1 the constraints; a row's list computes its left side
// minus its right side.
#pragma once

#include <cmath>
#include <cstdint>

#include "quorv.h"

constexpr int GOP_LIST_OBJECTIVE = 0;
constexpr int GOP_LIST_CONSTRAINTS = 1;

// The value of row `row` of `list` at x; false when it cannot be evaluated
// or is not a number.
inline bool gopbbman_row_value(QuorvModel* model, int list, int32_t row, const double* x,
                               double* value) {
  double v = 0.0;
  const int rc = QVexecuteInstruct(model, 1, list, row, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                                   nullptr, nullptr);
  if (rc != 0 || std::isnan(v)) return false;
  *value = v;
  return true;
}

// The range of the row over [lower, upper]; false when it cannot be
// evaluated or an end is not a number.
inline bool gopbbman_row_range(QuorvModel* model, int list, int32_t row, const double* lower,
                               const double* upper, double* lo, double* hi) {
  double a = 0.0;
  double b = 0.0;
  const int rc = QVexecuteInstruct(model, 3, list, row, 0, 0, 0, nullptr, lower, upper, nullptr,
                                   nullptr, &a, &b);
  if (rc != 0 || std::isnan(a) || std::isnan(b)) return false;
  *lo = a;
  *hi = b;
  return true;
}

// Whether a row of kind 'E', 'L' or 'G' is provably violated by a range
// [lo, hi]: an 'E' or 'L' row whose range lies above `above`, an 'E' or
// 'G' row whose range lies below `below`.
inline bool gopbbman_range_violates(char kind, double lo, double hi, double above, double below) {
  if ((kind == 'E' || kind == 'L') && lo > above) return true;
  if ((kind == 'E' || kind == 'G') && hi < below) return true;
  return false;
}
