// Scalar kernels of the inverse hyperbolic functions, the standard normal
// distribution and the logarithm of the gamma function.
#include <cmath>
#include <cstdint>

#include "instr_data.h"
#include "opmath.h"

namespace {

constexpr int32_t kDerivativeKind = 2;

// Above this magnitude x*x overflows; there ln(x + sqrt(x*x +- 1)) is
// ln(2x) to double precision.
constexpr double kHugeArg = 1e150;
constexpr double kLn2 = 0.6931471805599453;

// 1 / sqrt(2 pi) as the normal kernels carry it.
constexpr double kInvSqrt2Pi = 0.3989422803;
// Beyond this magnitude the normal density and cdf stay at their values here.
constexpr double kNormalCap = 8.0;
// The polynomial of the normal cdf (Abramowitz and Stegun 26.2.17).
constexpr double kNormalP = 0.2316419;
constexpr double kNormalB1 = 0.31938153;
constexpr double kNormalB2 = -0.356563782;
constexpr double kNormalB3 = 1.781477937;
constexpr double kNormalB4 = -1.821255978;
constexpr double kNormalB5 = 1.330274429;
// A loss that the cancellation drives below zero is replaced by 2^-52.
constexpr double kLossFloor = 2.220446049250313e-16;

// Log-gamma: the argument cap, the stand-ins below the smallest argument,
// the shift target and the series coefficients as stored.
constexpr double kLgmArgCap = 1e31;
constexpr double kLgmSmallArg = 8e-8;
constexpr double kLgmSmallValue = 16.63555;
constexpr double kLgmSmallSlope = -12500000.0;
constexpr double kLgmShift = 7.0;
constexpr double kLnSqrt2Pi = 0.918938533204673;
constexpr double kLgmC1 = 0.083333333333333;
constexpr double kLgmC2 = -0.002777777777778;
constexpr double kLgmC3 = 0.000793650793651;
constexpr double kLgmC4 = -0.000595238095238;
constexpr double kPsiC1 = 0.083333333333333;
constexpr double kPsiC2 = 0.008333333333333;
constexpr double kPsiC3 = 0.003968253968255;
constexpr double kPsiC4 = 0.004166666666666;

}  // namespace

double opm_asinh(double x) {
  // For a negative x the sum x + sqrt(x*x + 1) cancels (to 0 from about
  // -1e8 on); the function is odd, so the positive side is used.
  if (x < 0.0) return -opm_asinh(-x);
  if (x > kHugeArg) return std::log(x) + kLn2;
  return std::log(x + std::sqrt(x * x + 1.0));
}

double opm_acosh(double x) {
  if (x > kHugeArg) return std::log(x) + kLn2;
  return std::log(x + std::sqrt(x * x - 1.0));
}

double opm_atanh(double x) { return 0.5 * std::log((x + 1.0) / (1.0 - x)); }

int opm_normal_cdf(double x, double* cdf, double* density, double* loss) {
  double a = std::fabs(x);
  if (!(a <= kNormalCap)) a = kNormalCap;  // also a NaN
  const double d = kInvSqrt2Pi * std::exp(-a * a / 2.0);
  const double t = 1.0 / (1.0 + kNormalP * a);
  const double p =
      t * (kNormalB1 + t * (kNormalB2 + t * (kNormalB3 + t * (kNormalB4 + t * kNormalB5))));
  double q = 1.0 - d * p;
  if (!(q >= 0.5)) q = 0.5;
  const double c = x >= 0.0 ? q : 1.0 - q;
  if (cdf != nullptr) *cdf = c;
  if (density != nullptr) *density = d;
  if (loss != nullptr) {
    double l = kInvSqrt2Pi * std::exp(-x * x / 2.0) - x * (1.0 - c);
    if (l < 0.0) l = kLossFloor;
    *loss = l;
  }
  return 0;
}

int opm_lgm(int32_t kind, double x, double dx, double* value, double* derivative,
            const LinearizationConstants* /*constants*/) {
  if (!(x <= kLgmArgCap)) x = kLgmArgCap;
  if (x <= kLgmSmallArg) {
    if (value != nullptr) *value = kLgmSmallValue;
    if (derivative != nullptr) *derivative = kLgmSmallSlope;
    return DOMAIN_ERROR;
  }
  double z = x;
  double f = 0.0;
  double g = 0.0;
  if (x < kLgmShift) {
    // Gamma(x) = Gamma(z) / (x (x+1) ... (z-1)) with z the first of x, x+1,
    // ... that reaches 7.
    double p = 1.0;
    while (z < kLgmShift) {
      p *= z;
      if (kind == kDerivativeKind) g -= 1.0 / z;
      z += 1.0;
    }
    if (p < 0.0) return DOMAIN_ERROR;
    f = -std::log(p);
  }
  if (value != nullptr) {
    const double r = 1.0 / (z * z);
    *value = (z - 0.5) * std::log(z) - z + kLnSqrt2Pi + f +
             (kLgmC1 + kLgmC2 * r + kLgmC3 * r * r + kLgmC4 * r * r * r) / z;
  }
  if (kind == kDerivativeKind && derivative != nullptr) {
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double z6 = z4 * z2;
    const double z8 = z4 * z4;
    *derivative = (std::log(z) - 0.5 / z - kPsiC1 / z2 + kPsiC2 / z4 - kPsiC3 / z6 +
                   kPsiC4 / z8 + g) *
                  dx;
  }
  return 0;
}
