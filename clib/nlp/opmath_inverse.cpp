// Inverse distribution kernels: exponential, uniform, triangular and normal
// quantiles (opm_expoinv, opm_unifinv, opm_triainv, opm_norminv).
#include <cmath>
#include <cstdint>

#include "opmath.h"
#include "opmath_dist.h"

namespace {

// The exponential quantile at p = 1 is taken at this upper tail.
constexpr double kExpoTail = 1e-11;
// Tails at or below this give the quantile of 8 standard deviations.
constexpr double kNormTail = 1e-18;
constexpr double kNormCap = 8.0;

// Odeh and Evans' rational approximation of the normal quantile: numerator
// P, denominator R and their derivatives.
double poly_p(double y) {
  return -0.322232431088 +
         y * (-1.0 + y * (-0.342242088547 + y * (-0.0204231210245 + y * -0.0000453642210148)));
}
double poly_r(double y) {
  return 0.099348462606 +
         y * (0.588581570495 + y * (0.531103462366 + y * (0.10353775285 + y * 0.0038560700634)));
}
double poly_dp(double y) {
  return -1.0 + y * (-0.684484177094 + y * (-0.0612693630735 + y * -0.0001814568840592));
}
double poly_dr(double y) {
  return 0.588581570495 + y * (1.062206924732 + y * (0.31061325855 + y * 0.0154242802536));
}

// The sum of a probability's violations of [0, 1] added to *value; whether
// there was one.
bool probability_violation(double p, double* value) {
  bool bad = false;
  if (p < 0.0) {
    *value += p;
    bad = true;
  }
  if (p > 1.0) {
    *value += 1.0 - p;
    bad = true;
  }
  return bad;
}

}  // namespace

int opm_expoinv(int32_t kind, const double* pp, const double* pm, const double* pdp,
                const double* pdm, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double p = *pp;
  const double m = *pm;
  *value = 0.0;
  if (deriv != nullptr) *deriv = 0.0;
  bool bad = false;
  if (m < 0.0) {
    *value = m;
    bad = true;
  }
  if (probability_violation(p, value)) bad = true;
  if (bad) return DOMAIN_ERROR;
  double q = 1.0 - p;
  if (q == 0.0) q = kExpoTail;
  *value = -m * std::log(q);
  if (d2) *deriv = *pdp * m / q - *pdm * std::log(q);
  return 0;
}

int opm_unifinv(int32_t kind, const double* pp, const double* pa, const double* pb,
                const double* pdp, const double* pda, const double* pdb, double* value,
                double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double p = *pp;
  const double a = *pa;
  const double b = *pb;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  bool bad = false;
  if (b < a) {
    *value = b - a;
    bad = true;
  }
  if (probability_violation(p, value)) bad = true;
  if (bad) return DOMAIN_ERROR;
  *value = a + p * (b - a);
  if (d2) *deriv = (*pdb - *pda) * p + (b - a) * *pdp + *pda;
  return 0;
}

int opm_triainv(int32_t kind, const double* pp, const double* pa, const double* ph,
                const double* pb, const double* pdp, const double* pda, const double* pdh,
                const double* pdb, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double p = *pp;
  const double a = *pa;
  const double h = *ph;
  const double b = *pb;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  bool bad = false;
  if (h < a) {
    *value = a - h;
    bad = true;
  }
  if (b < h) {
    *value += b - h;
    bad = true;
  }
  if (probability_violation(p, value)) bad = true;
  if (bad) {
    if (b == a) *value = b;
    return DOMAIN_ERROR;
  }
  if (b == a) {
    // A point distribution: every quantile is that point. The slope is that
    // of the bounds moving together.
    *value = b;
    if (d2) *deriv = *pda;
    return 0;
  }
  const double dp = d2 ? *pdp : 0.0;
  const double da = d2 ? *pda : 0.0;
  const double dh = d2 ? *pdh : 0.0;
  const double db = d2 ? *pdb : 0.0;
  if ((h - a) / (b - a) < p) {
    const double r = std::sqrt((1.0 - p) * (b - a) * (b - h));
    *value = b - r;
    // At p = 1 (or a peak at the upper bound) the root's slope is infinite;
    // the upper bound's own slope stands.
    if (d2)
      *deriv = r > 0.0 ? db - ((db - da) * (b - h) * (1.0 - p) + (1.0 - p) * (db - dh) * (b - a) -
                               (b - h) * (b - a) * dp) /
                                  (2.0 * r)
                       : db;
  } else {
    const double r = std::sqrt((b - a) * (h - a) * p);
    *value = a + r;
    if (d2)
      *deriv = r > 0.0 ? da + (p * (db - da) * (h - a) + (h - a) * (b - a) * dp +
                               (dh - da) * (b - a) * p) /
                                  (2.0 * r)
                       : da;
  }
  return 0;
}

int opm_norminv(int32_t kind, const double* pp, const double* pm, const double* psd,
                const double* pdp, const double* pdm, const double* pdsd, double* value,
                double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double p = *pp;
  double q = p > 0.5 ? 1.0 - p : p;
  double t = kNormCap;
  double du = 0.0;
  if (q > kNormTail) {
    const double y = std::sqrt(-std::log(q * q));
    const double P = poly_p(y);
    const double R = poly_r(y);
    t = y + P / R;
    if (d2) du = (1.0 + (poly_dp(y) * R - P * poly_dr(y)) / (R * R)) * *pdp / (q * y);
  }
  const double u = p < 0.5 ? -t : t;
  *value = *pm + *psd * u;
  if (d2) *deriv = *psd * du + u * *pdsd + *pdm;
  return 0;
}
