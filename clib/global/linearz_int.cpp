// Integer parts: linearz_int_part_tol, linearz_is_integer_type and
// linearz_to_int_tol.
#include "linearz_int.h"

#include <cmath>

namespace {
// Tolerance of the integer count of an operand.
constexpr double kCountTol = 1e-10;
}  // namespace

double linearz_int_part_tol(double x, double tol) {
  double whole = 0.0;
  // modf gives frac the sign of x, so its magnitude is tested and x's own sign picks the
  // direction: with tol 1e-10, -2.99999999999 gives -3.
  const double frac = std::modf(x, &whole);
  if (std::fabs(frac) >= 1.0 - tol) {
    if (x > 0.0) return whole + 1.0;
    if (x < 0.0) return whole - 1.0;
  }
  return whole;
}

int linearz_is_integer_type(char letter) { return letter == 'B' || letter == 'I' ? 1 : 0; }

int32_t linearz_to_int_tol(double x) {
  const double whole = linearz_int_part_tol(x, kCountTol);
  if (std::isnan(whole)) return LINEARZ_INT_SATURATION;
  // The range is tested before the cast, as converting an out-of-range double is undefined;
  // infinities end here too.
  if (!(std::fabs(whole) < static_cast<double>(LINEARZ_INT_SATURATION)))
    return whole < 0.0 ? -LINEARZ_INT_SATURATION : LINEARZ_INT_SATURATION;
  return static_cast<int32_t>(whole);
}
