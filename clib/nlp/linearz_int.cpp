// linearz_to_int_tol: the integer count of a non-negative operand.
#include "linearz_int.h"

#include <cmath>

namespace {
// A fractional part this close to 1 counts as the next integer.
constexpr double kUpSnap = 1.0 - 1e-10;
}  // namespace

int32_t linearz_to_int_tol(double x) {
  double whole = 0.0;
  const double frac = std::modf(x, &whole);
  // NaN and the magnitudes past the 32-bit range saturate.
  if (!(std::fabs(whole) < static_cast<double>(LINEARZ_INT_SATURATION)))
    return LINEARZ_INT_SATURATION;
  if (frac >= kUpSnap) whole += 1.0;
  return static_cast<int32_t>(whole);
}
