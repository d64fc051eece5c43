// The integer power and the general power x^y with its first derivatives.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "clib/base/model_numbers.h"
#include "instr_data.h"
#include "opmath.h"

namespace {

// Evaluation kind in which opm_power writes derivatives.
constexpr int32_t kDerivativeKind = 2;
// Kind of the structural analysis: opm_power gives up early on an overflow.
constexpr int32_t kAnalysisKind = 0;

// Up to this many factors the integer power multiplies them one after the
// other. A larger exponent (up to 2^31) would take billions of steps that
// way; from here on the power is formed by repeated squaring, which is still
// exact whenever the result is a representable product of x.
constexpr int64_t kRepeatedFactors = 4096;

// Derivative cap of the zero-base secant.
constexpr double kSlopeCap = MODEL_NUMBER_INFINITY;

double product_of_copies(double x, int64_t k) {
  if (k > kRepeatedFactors) {
    double result = 1.0;
    double square = x;
    while (k > 0) {
      if ((k & 1) != 0) result *= square;
      k >>= 1;
      if (k > 0) square *= square;
    }
    return result;
  }
  double p = 1.0;
  // Five factors at a time while at least six remain.
  while (k >= 6) {
    p *= x * x * x * x * x;
    k -= 5;
  }
  while (k > 0) {
    p *= x;
    --k;
  }
  return p;
}

}  // namespace

double opm_int_power(double x, int32_t n) {
  // |n| of INT32_MIN does not fit a 32-bit integer.
  const int64_t k = n < 0 ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
  if (k == 0) return 1.0;
  const double p = product_of_copies(x, k);
  return n < 0 ? 1.0 / p : p;
}

int opm_power(int32_t kind, double x, double y, double dx, double dy,
              const LinearizationConstants* constants, double* z, double* dz, double* dzdx,
              double* dzdy) {
  const double tol =
      constants != nullptr ? constants->value[LINCONST_ZERO_TOL] : LINCONST_ZERO_TOL_VALUE;
  const bool derivatives = kind == kDerivativeKind;

  // Base at zero: 0^y for a positive y; the derivative along x is the slope
  // of the secant from 0 to tol, so that a solver sees a finite, steep slope.
  if (std::fabs(x) <= tol) {
    if (y <= tol) return DOMAIN_ERROR;
    *z = 0.0;
    if (derivatives) {
      if (y > 1.0) {
        if (dzdx != nullptr) *dzdx = 0.0;
        if (dzdy != nullptr) *dzdy = 0.0;
        if (dz != nullptr) *dz = 0.0;
      } else {
        const double secant = std::pow(tol, y) / tol;
        if (dzdx != nullptr) *dzdx = std::fmin(secant, kSlopeCap);
        if (dzdy != nullptr) *dzdy = 0.0;
        if (dz != nullptr) *dz = std::fmin(secant * dx, kSlopeCap);
      }
    }
    return 0;
  }

  // A negative base has a real power only for an integer exponent.
  if (x < -tol) {
    double whole = 0.0;
    if (std::modf(y, &whole) != 0.0) return DOMAIN_ERROR;
  }

  // Range guard: ln t never exceeds 1 + t/4, so the cheap test settles most
  // exponents without a logarithm.
  if (std::fabs(y) > 1.0) {
    const double t = x >= 1.0 ? x : 1.0 / x;
    if (std::fabs(y) * (1.0 + t / 4.0) / OPM_LN_DBL_MAX > 1.0 &&
        std::fabs(y) * std::log(t) / OPM_LN_DBL_MAX > 1.0) {
      // A base below 1 to a large positive power, and a base above 1 to a
      // large negative one, both tend to 0: an underflow, never an overflow.
      if ((x <= 1.0 && y > 0.0) || (x > 1.0 && y < 0.0)) {
        // Underflow: the power is zero to double precision.
        *z = 0.0;
        if (derivatives) {
          if (dzdx != nullptr) *dzdx = 0.0;
          if (dzdy != nullptr) *dzdy = 0.0;
          if (dz != nullptr) *dz = 0.0;
        }
        return 0;
      }
      *z = 0.0;
      if (kind == kAnalysisKind) return DOMAIN_ERROR;
      // Other kinds go on: pow() below overflows and reports it.
    }
  }

  // The square, the commonest power of the models, is one product: exact
  // to rounding, where pow() may be half a unit off and costs far more.
  const double value = y == 2.0 ? x * x : std::pow(x, y);
  *z = value;
  if (value >= DBL_MAX || value <= -DBL_MAX) return DOMAIN_ERROR;

  if (derivatives) {
    const double logBase = x >= 0.0 ? std::log(x) : 0.0;
    if (dzdx != nullptr) *dzdx = value * y / x;
    if (dzdy != nullptr) *dzdy = logBase * value;
    if (dz != nullptr) *dz = (dx * y / x + logBase * dy) * value;
  }
  return 0;
}
