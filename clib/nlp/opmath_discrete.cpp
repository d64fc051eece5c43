// Discrete distribution kernels: Poisson (opm_pps_ppl), binomial (opm_pbn)
// and hypergeometric (opm_phg), each summed from relative terms started at
// the mode and interpolated linearly in the point.
#include <cmath>
#include <cstdint>

#include "clib/global/linearz_int.h"
#include "opmath.h"
#include "opmath_dist.h"

namespace {

// Beyond 2^20 the Poisson and binomial kernels use the normal approximation.
constexpr double kDiscreteNormal = 1048576.0;
constexpr double kPoissonStop = 1e-11;
constexpr double kBinomialStop = 1e-8;
constexpr double kHyperStop = 1e-12;
// Standard deviations of the Poisson's range summed exactly.
constexpr double kPoissonSpread = 6.0;
// A negative Poisson mean is answered with 1000 * mean - 0.5 (no error).
constexpr double kNegativeMeanSlope = 1000.0;
constexpr double kNegativeMeanShift = 0.5;
// A bound this much below an integer rounds up to it in a step count.
constexpr double kCountRoundUp = 0.9999;

double int_count(double v) { return static_cast<double>(linearz_to_int_tol(v)); }

// The partial sums of a distribution function at x with integer part j: the
// terms at indices up to j, and the term at j + 1 that the interpolation in
// x needs.
struct CdfSums {
  double j;
  // Starts at 1 for the start term itself, so the sweeps must feed every other index at most once
  // and must not feed k0.
  double S = 1.0, dS = 0.0;
  double Fp = 0.0, dFp = 0.0;
  // Stays 0 when neither sweep reaches j + 1; the interpolation then adds nothing to the partial
  // sum.
  double Tn = 0.0, dTn = 0.0;  // the term at j + 1
  // The start index k0 holds the term 1 (derivative 0).
  CdfSums(double jj, double k0) : j(jj) {
    if (k0 <= j) Fp = 1.0;
    if (k0 == j + 1.0) Tn = 1.0;
  }
  void feed(double index, double T, double dT) {
    S += T;
    dS += dT;
    if (index == j + 1.0) {
      Tn = T;
      dTn = dT;
    } else if (index <= j) {
      Fp += T;
      dFp += dT;
    }
  }
  // ((x - j) T(j + 1) + Fp) / S and its derivative, the point's direction dx.
  double value(double x) const { return ((x - j) * Tn + Fp) / S; }
  // Quotient rule with j held fixed. When x equals j, the slope in x is therefore Tn / S, that of
  // the segment to the right.
  double deriv(double x, double dx) const {
    const double num = (x - j) * Tn + Fp;
    return ((x - j) * dTn + Tn * dx + dFp) / S - num * dS / (S * S);
  }
};

}  // namespace

// Settles the simple cases first, then sums terms outward from k0 and divides by their total S.
// For a = 2 and x = 1.5, k0 is 2 and j is 1; the terms at 0, 1 and 2 are 0.5, 1 and 1, and S is
// about 3.69, so the cdf is (0.5 * 1 + 1.5) / 3.69 = 0.54. The directions pda and pdx are read in
// the derivative kind only.
int opm_pps_ppl(int32_t kind, const double* pa, const double* px, const double* pda,
                const double* pdx, double* cdf, double* loss, double* dcdf, double* dloss) {
  const bool d2 = kind == OPM_DERIV_KIND;
  const double a = *pa;
  const double x = *px;
  const double da = d2 ? *pda : 0.0;
  const double dx = d2 ? *pdx : 0.0;
  double F = 0.0;
  double L = a - x;
  double dF = 0.0;
  // Below the distribution's support the loss is a - x exactly.
  double dL = da - dx;
  // Captures by reference, so each return writes what F, L, dF and dL hold at that moment. A null
  // output is skipped.
  auto out = [&]() {
    if (cdf != nullptr) *cdf = F;
    if (loss != nullptr) *loss = L;
    if (d2) {
      if (dcdf != nullptr) *dcdf = dF;
      if (dloss != nullptr) *dloss = dL;
    }
    return 0;
  };
  if (a < 0.0) {
    F = L = kNegativeMeanSlope * a - kNegativeMeanShift;
    dF = dL = kNegativeMeanSlope * da;
    return out();
  }
  // All the mass sits at 0. This must be settled before the code below divides by sd and a.
  if (a == 0.0) {
    if (x >= 0.0) {
      F = 1.0;
      L = 0.0;
      dL = 0.0;
    }
    return out();
  }
  if (x < 0.0) return out();
  const double sd = std::sqrt(a);
  const double z = (x - a) / sd;
  // For the means summed below, the sum would give a cdf of 1 as well: x is at least a + 6 sd, so
  // m reaches K and every term lands in Fp.
  if (z >= 6.0 && a > 6.0) {
    F = 1.0;
    L = 0.0;
    dL = 0.0;
    return out();
  }
  // With x >= 0, z is at least -sqrt(a), so this needs a mean of 25 or more. F and L keep their
  // starting values 0 and a - x.
  if (z <= -5.0) return out();

  if (a + kPoissonSpread * sd <= kDiscreteNormal) {
    const double K = int_count(a + kPoissonSpread * sd);
    const double k0 = int_count(a);
    const double m = int_count(x);
    CdfSums c(m, k0);
    double Lp = 0.0;
    double dLp = 0.0;
    // The start term does not pass through feed, so its share of Lp, the sum of T(j) * (x - j) up
    // to m, is entered here.
    if (k0 <= m) {
      Lp = x - k0;
      dLp = dx;
    }
    auto feed = [&](double j, double T, double dT) {
      c.feed(j, T, dT);
      if (j <= m) {
        Lp += T * (x - j);
        dLp += dT * (x - j) + dx * T;
      }
    };
    double T = 1.0;
    double dT = 0.0;
    for (double k = k0; k >= 1.0; k -= 1.0) {
      // Has to precede the update of T, because the product rule on T * k / a uses the old term.
      dT = -da * T * k / (a * a) + dT * k / a;
      T = T * k / a;
      feed(k - 1.0, T, dT);
      if (T <= kPoissonStop) break;
    }
    T = 1.0;
    dT = 0.0;
    for (double k = k0 + 1.0; k <= K; k += 1.0) {
      dT = T * da / k + dT * a / k;
      T = T * a / k;
      feed(k, T, dT);
      if (T <= kPoissonStop) break;
    }
    F = c.value(x);
    // Uses E[max(0, X - x)] = (a - x) + E[max(0, x - X)], which needs no terms above x. For a = 2
    // and x = 1.5, Lp is 0.5 + 0.75 = 1.25 and the loss is 0.5 + 1.25 / 3.69 = 0.84.
    L = (a - x) + Lp / c.S;
    if (d2) {
      dF = c.deriv(x, dx);
      dL = (da - dx) + (dLp * c.S - Lp * c.dS) / (c.S * c.S);
    }
    // Far above the mean the two parts nearly cancel, and rounding or the cut tail can leave a
    // small negative loss.
    if (L < 0.0) {
      L = 0.0;
      dL = 0.0;
    }
    return out();
  }

  // Here z lies between -5 and 6, inside the cap of 8 on the density.
  const OpmNormal n = opm_normal_at(z);
  F = n.cdf;
  L = sd * (n.dens - z * (1.0 - F));
  if (d2) {
    const double dsd = da / (2.0 * sd);
    const double dz = ((dx - da) * sd - (x - a) * dsd) / (sd * sd);
    dF = n.dens * dz;
    // The derivative of dens - z * (1 - F) along z is F - 1, since the density terms cancel.
    dL = dsd * (n.dens - z * (1.0 - F)) + sd * (F - 1.0) * dz;
  }
  return out();
}

// The number of trials is constant here, hence no dn; opm_pbn gets that slope from two calls. p
// must not be 1, or r divides by zero.
int opm_pbn_core(int32_t kind, double p, double n, double x, double dp, double dx,
                 double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  if (x < 0.0) return 0;
  if (n < x) {
    *value = 1.0;
    return 0;
  }
  const double k0 = int_count(p * n);
  const double j = int_count(x);
  const double r = p / (1.0 - p);
  const double dr = dp / ((1.0 - p) * (1.0 - p));
  CdfSums c(j, k0);
  double T = 1.0;
  double dT = 0.0;
  for (double k = k0; k >= 1.0; k -= 1.0) {
    // The ratio P(k - 1) / P(k). For n = 4 and p = 0.5, k0 is 2, r is 1 and q is 2/3, which is
    // C(4,1) / C(4,2) = 4/6. At p = 0 the start index is 0, so this division by r is not reached.
    const double q = k / ((n - k + 1.0) * r);
    dT = -dr * T * k / (r * r * (n - k + 1.0)) + dT * q;
    T = T * q;
    c.feed(k - 1.0, T, dT);
    if (T <= kBinomialStop) break;
  }
  T = 1.0;
  dT = 0.0;
  for (double k = k0 + 1.0; k <= n; k += 1.0) {
    dT = (dT * r + T * dr) * (n - k + 1.0) / k;
    T = T * (n - k + 1.0) * r / k;
    // Fed before the stop test because a zero term can still carry a derivative: at p = 0 the term
    // at 1 is 0 while dT is n * dp.
    c.feed(k, T, dT);
    if (T <= kBinomialStop) break;
  }
  *value = c.value(x);
  if (d2) *deriv = c.deriv(x, dx);
  return 0;
}

int opm_pbn(int32_t kind, const double* pp, const double* pn, const double* px,
            const double* pdp, const double* pdn, const double* pdx, double* value,
            double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double p = *pp;
  const double n = *pn;
  const double x = *px;
  const double dp = d2 ? *pdp : 0.0;
  const double dn = d2 ? *pdn : 0.0;
  const double dx = d2 ? *pdx : 0.0;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  const double mu = n * p;
  const double var = (1.0 - p) * mu;
  if (p >= 1.0) {
    *value = 1.0;
    return 0;
  }
  const double dmu = dn * p + n * dp;
  const double dvar = (1.0 - p) * dmu - dp * mu;
  if (var > 0.0) {
    const double sd = std::sqrt(var);
    // The choice depends on the mean plus 5 deviations, not on n: 5,000,000 trials at p = 0.00001
    // have mean 50 and are still summed.
    if (5.0 * sd + mu > kDiscreteNormal) {
      const double z = (x - mu) / sd;
      const OpmNormal nz = opm_normal_at(z);
      *value = nz.cdf;
      if (d2) {
        const double dsd = dvar / (2.0 * sd);
        const double dz = ((dx - dmu) * sd - (x - mu) * dsd) / (sd * sd);
        *deriv = nz.dens * dz;
      }
      return 0;
    }
  }
  const double m = n < kDiscreteNormal ? int_count(n) : n;
  double F0 = 0.0, dF0 = 0.0;
  opm_pbn_core(kind, p, m, x, dp, dx, &F0, &dF0);
  // For n = 10.25 the weights are 0.75 on 10 trials and 0.25 on 11. A whole n with a nonzero dn
  // also needs the second call, since the slope along n is F1 - F0.
  if (m < n || (d2 && dn != 0.0)) {
    double F1 = 0.0, dF1 = 0.0;
    opm_pbn_core(kind, p, m + 1.0, x, dp, dx, &F1, &dF1);
    *value = (m + 1.0 - n) * F0 + (n - m) * F1;
    if (d2) *deriv = (F1 - F0) * dn + (m + 1.0 - n) * dF0 + (n - m) * dF1;
  } else {
    *value = F0;
    if (d2) *deriv = dF0;
  }
  return 0;
}

// Takes the sample n before the good items g, the reverse of opm_phg's operand order. The sample
// is constant here, so there is no dn.
int opm_phg_core(int32_t kind, double N, double n, double g, double x, double dN, double dg,
                 double dx, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  if (x < 0.0) return 0;
  if (n <= x || g <= x) {
    *value = 1.0;
    return 0;
  }
  const double k0 = int_count(n * g / N);
  const double j = int_count(x);
  CdfSums c(j, k0);
  double T = 1.0;
  double dT = 0.0;
  double lowest = k0;
  if (k0 > 0.0) {
    const double R0 = N - n - g + k0;
    double steps = k0;
    // Stops at the lower end of the support, n + g - N, and keeps R positive. For N = 10, n = 7
    // and g = 6, k0 is 4 and R0 is 1, so one step is made, to index 3.
    if (std::trunc(R0) < k0) steps = std::trunc(R0 + kCountRoundUp);
    double k = k0;
    for (double step = 0.0; step < steps && k >= 1.0; step += 1.0, k -= 1.0) {
      const double G1 = g - k + 1.0;
      const double R = N - n - g + k;
      const double i = n - k + 1.0;
      dT = (T * (dN - dg) / G1 + dT * R / G1 - T * R * dg / (G1 * G1)) * k / i;
      T = T * k * R / (i * G1);
      c.feed(k - 1.0, T, dT);
      // A point between lowest - 1 and lowest still interpolates towards the term at lowest, so
      // only points below lowest - 1 return 0.
      lowest = k - 1.0;
      if (T < kHyperStop) break;
    }
    // The cdf at a point below the terms summed is negligible.
    if (x < lowest - 1.0) return 0;
  }
  double top = n;
  // No more than g good items can be drawn. A fractional g = 3.5 gives top 4, where G is still
  // 0.5; a whole g = 3 gives 3.
  if (std::trunc(g) < n) top = std::trunc(g + kCountRoundUp);
  T = 1.0;
  dT = 0.0;
  for (double k = k0 + 1.0; k <= top; k += 1.0) {
    const double R1 = N - n - g + k;
    const double G = g - k + 1.0;
    dT = (dT * G / R1 + T * dg / R1 - T * G * (dN - dg) / (R1 * R1)) * (n - k + 1.0) / k;
    T = T * G * (n - k + 1.0) / (k * R1);
    c.feed(k, T, dT);
    if (T < kHyperStop) break;
  }
  *value = c.value(x);
  if (d2) *deriv = c.deriv(x, dx);
  return 0;
}

int opm_phg(int32_t kind, const double* pN, const double* pg, const double* pn,
            const double* px, const double* pdN, const double* pdg, const double* pdn,
            const double* pdx, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double N = *pN;
  const double g = *pg;
  const double n = *pn;
  const double x = *px;
  const double dN = d2 ? *pdN : 0.0;
  const double dg = d2 ? *pdg : 0.0;
  const double dn = d2 ? *pdn : 0.0;
  const double dx = d2 ? *pdx : 0.0;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  const double k = int_count(n);
  double F0 = 0.0, dF0 = 0.0;
  opm_phg_core(kind, N, k, g, x, dN, dg, dx, &F0, &dF0);
  if (k != n || (d2 && dn != 0.0)) {
    double F1 = 0.0, dF1 = 0.0;
    opm_phg_core(kind, N, k + 1.0, g, x, dN, dg, dx, &F1, &dF1);
    *value = (k + 1.0 - n) * F0 + (n - k) * F1;
    if (d2) *deriv = (k + 1.0 - n) * dF0 + (F1 - F0) * dn + (n - k) * dF1;
  } else {
    *value = F0;
    if (d2) *deriv = dF0;
  }
  return 0;
}
