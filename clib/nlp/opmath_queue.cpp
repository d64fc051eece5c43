// Queueing kernels: the Erlang loss and delay probabilities (opm_pel,
// opm_peb) and the mean of a finite-source queue (opm_pfs, opm_pfs_grid).
#include <algorithm>
#include <cmath>

#include "clib/global/linearz_int.h"
#include "opmath.h"
#include "opmath_dist.h"

namespace {

// Load or servers from which the Erlang kernels use the normal
// approximation.
constexpr double kErlangNormal = 2147483646.0;
// Standard deviations of headroom beyond which the loss is 0.
constexpr double kErlangHeadroom = 6.0;
// Servers above which that headroom test is made.
constexpr double kErlangFewServers = 6.0;
// Stop threshold of the Erlang term sweeps.
constexpr double kErlangStop = 1e-14;
// The finite-source queue returns its estimate beyond this many servers or
// customers.
constexpr double kPfsGridLimit = 32700.0;
constexpr double kPfsLastCustomer = 32766.0;
constexpr double kPfsStop = 1e-11;
// Interpolation weights this close to 0 skip their grid value.
constexpr double kWeightSkip = 1e-8;

// Poisson terms relative to the term at the start index, carrying their
// derivative along the load (da) and the servers (ds, the index in a ratio
// moving with the servers).
struct ErlangTerms {
  double T = 1.0;   // the term at the index reached
  double dT = 0.0;
  double S = 1.0;   // sum of the terms met
  double dS = 0.0;
  bool stopped = false;  // the upward sweep met a negligible term
};

// Upward sweep k0 + 1 .. m: leaves T(m) (or the last term computed when it
// stopped) with S summing the terms from k0.
ErlangTerms erlang_up(double a, double da, double ds, int32_t k0, int32_t m) {
  ErlangTerms e;
  for (int64_t k = static_cast<int64_t>(k0) + 1; k <= m; ++k) {
    if (e.T <= kErlangStop) {
      e.stopped = true;
      break;
    }
    const double kk = static_cast<double>(k);
    const double t = e.T * a / kk;
    e.dT = (e.T / (kk * kk)) * (da * kk - ds * a) + e.dT * a / kk;
    e.T = t;
    e.S += t;
    e.dS += e.dT;
  }
  return e;
}

// Downward sweep from index start (term 1, derivative 0) to 0, adding into
// S and dS.
void erlang_down(double a, double da, double ds, int32_t start, double* S, double* dS) {
  double T = 1.0;
  double dT = 0.0;
  for (int64_t k = start; k >= 1; --k) {
    const double kk = static_cast<double>(k);
    const double t = T * kk / a;
    dT = (T / (a * a)) * (ds * a - da * kk) + dT * kk / a;
    T = t;
    *S += T;
    *dS += dT;
    if (T <= kErlangStop) break;
  }
}

// Shared opening of both Erlang kernels: 1 when the value is settled (with
// *result the kernel's code), 0 to go on. Leaves sd and z set when the
// headroom test applied.
int erlang_opening(double a, double s, double* value, int* result, double* sd, double* z) {
  *result = 0;
  if (s < 0.0 || a < 0.0) {
    *result = DOMAIN_ERROR;
    return 1;
  }
  if (a == 0.0) return 1;
  if (s == 0.0) {
    *value = 1.0;
    return 1;
  }
  *sd = std::sqrt(a);
  *z = (s - a) / *sd;
  if ((s > kErlangFewServers || a >= kErlangNormal) && *z >= kErlangHeadroom) return 1;
  return 0;
}

double dz_of(double a, double s, double sd, double da, double ds, double* dsd) {
  *dsd = da / (2.0 * sd);
  return ((ds - da) * sd - (s - a) * *dsd) / (sd * sd);
}

}  // namespace

int opm_pel(int32_t kind, const double* pa, const double* ps, const double* pda,
            const double* pds, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double a = *pa;
  const double s = *ps;
  const double da = d2 ? *pda : 0.0;
  const double ds = d2 ? *pds : 0.0;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  double sd = 0.0;
  double z = 0.0;
  int result = 0;
  if (erlang_opening(a, s, value, &result, &sd, &z) != 0) return result;

  if (s >= kErlangNormal || a >= kErlangNormal) {
    const OpmNormal n = opm_normal_at(z);
    if (n.cdf > kErlangStop) {
      *value = n.dens / (sd * n.cdf);
      if (d2) {
        double dsd = 0.0;
        const double dz = dz_of(a, s, sd, da, ds, &dsd);
        *deriv = -z * n.dens * dz / (sd * n.cdf) - n.dens * dsd / (sd * sd * n.cdf) -
                 *value * n.dens * dz / n.cdf;
      }
    } else {
      *value = 1.0;
    }
    return 0;
  }

  const int32_t k0 = linearz_to_int_tol(a);
  const int32_t m = linearz_to_int_tol(s);
  ErlangTerms e;
  if (k0 < m) e = erlang_up(a, da, ds, k0, m);
  if (!e.stopped) erlang_down(a, da, ds, k0 < m ? k0 : m, &e.S, &e.dS);
  const double m1 = static_cast<double>(m) + 1.0;
  const double md = static_cast<double>(m);
  const double T1 = e.T * a / m1;
  const double dT1 = e.T * (da * m1 - ds * a) / (m1 * m1) + e.dT * a / m1;
  const double S1 = e.S + T1;
  *value = (m1 - s) * e.T / e.S + (s - md) * T1 / S1;
  if (d2)
    *deriv = (m1 - s) * (e.dT * e.S - e.T * e.dS) / (e.S * e.S) +
             (s - md) * (dT1 * S1 - T1 * (e.dS + dT1)) / (S1 * S1);
  return 0;
}

int opm_peb(int32_t kind, const double* pa, const double* ps, const double* pda,
            const double* pds, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double a = *pa;
  const double s = *ps;
  const double da = d2 ? *pda : 0.0;
  const double ds = d2 ? *pds : 0.0;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  double sd = 0.0;
  double z = 0.0;
  int result = 0;
  if (erlang_opening(a, s, value, &result, &sd, &z) != 0) return result;
  // A load at or above the servers keeps every server busy: the waiting
  // term's denominator s - a would be zero or negative.
  if (a >= s) {
    *value = 1.0;
    return 0;
  }

  if (s >= kErlangNormal || a >= kErlangNormal) {
    const double r = 1.0 / (1.0 - a / s);
    const OpmNormal n = opm_normal_at(z);
    if (n.cdf > kErlangStop) {
      const double W = n.cdf * sd / n.dens;
      *value = r / (r + W);
      if (d2) {
        double dsd = 0.0;
        const double dz = dz_of(a, s, sd, da, ds, &dsd);
        const double dr = (da * s - a * ds) / ((s - a) * (s - a));
        const double dW = sd * dz + n.cdf * dsd / n.dens + W * z * dz;
        *deriv = (dr * W - r * dW) / ((r + W) * (r + W));
      }
    } else {
      *value = 1.0;
    }
    return 0;
  }

  const int32_t k0 = linearz_to_int_tol(a);
  const int32_t m = linearz_to_int_tol(s);
  const double w = static_cast<double>(m) + 1.0 - s;
  ErlangTerms e;
  if (k0 < m) e = erlang_up(a, da, ds, k0, m);
  if (e.stopped) {
    *value = e.T * w / e.S;
    if (d2) *deriv = w * (e.dT * e.S - e.T * e.dS) / (e.S * e.S);
    return 0;
  }
  const double E = e.T * a / (s - a);
  const double dE = (e.dT * (s - a) * a + (da * s - ds * a) * e.T) / ((s - a) * (s - a));
  e.S += E;
  e.dS += dE;
  erlang_down(a, da, ds, k0 < m ? k0 : m, &e.S, &e.dS);
  *value = (E + e.T * w) / e.S;
  if (d2)
    *deriv = (dE * e.S - E * e.dS) / (e.S * e.S) + w * (e.dT * e.S - e.T * e.dS) / (e.S * e.S);
  return 0;
}

int opm_pfs_grid(int32_t kind, double A, double m, double Uc, double k0, double dA,
                 double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  // No load, nobody in the system (every downward ratio would divide by 0).
  if (!(A > 0.0)) return 0;
  double ks = k0;
  if (Uc < k0) ks = std::trunc(Uc);
  double T = 1.0, dT = 0.0, S = 1.0, dS = 0.0, M = ks, dM = 0.0;
  if (ks < Uc) {
    const double last = Uc >= kPfsLastCustomer + 1.0 ? kPfsLastCustomer : std::trunc(Uc - 1.0);
    for (double k = ks; k <= last; k += 1.0) {
      const double f = (1.0 - k / Uc) / std::min(k + 1.0, m);
      const double t = T * f * A;
      dT = (dT * A + T * dA) * f;
      T = t;
      S += T;
      dS += dT;
      M += (k + 1.0) * T;
      dM += (k + 1.0) * dT;
      if (T < kPfsStop) break;
    }
  }
  T = 1.0;
  dT = 0.0;
  for (double k = ks; k >= 1.0; k -= 1.0) {
    const double f = std::min(k, m) / (1.0 - (k - 1.0) / Uc);
    const double t = T * f / A;
    dT = (dT / A - T * dA / (A * A)) * f;
    T = t;
    S += T;
    dS += dT;
    M += (k - 1.0) * T;
    dM += (k - 1.0) * dT;
    if (T < kPfsStop) break;
  }
  *value = M / S;
  if (d2) *deriv = (dM * S - M * dS) / (S * S);
  return 0;
}

int opm_pfs(int32_t kind, const double* pA, const double* pX, const double* pU,
            const double* pdA, const double* pdX, const double* pdU, double* value,
            double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double A = *pA;
  const double X = *pX;
  const double U = *pU;
  const double dA = d2 ? *pdA : 0.0;
  const double dX = d2 ? *pdX : 0.0;
  const double dU = d2 ? *pdU : 0.0;
  double est = A / (A / U + 1.0);
  double dest = (A * A * dU + U * U * dA) / ((A + U) * (A + U));
  if (X < U) {
    if (A > 0.0) {
      const double alt = U * (1.0 - X / A);
      if (est < alt) {
        est = alt;
        dest = (-dX / A + dA * X / (A * A)) * U + (1.0 - X / A) * dU;
      }
    }
  }
  const bool settled = X >= U ||
                       (X < est && X + 25.0 < est && (1.0 / X - 1.0 / U) * A > 15.0) ||
                       (X >= est && est + 4.0 * std::sqrt(est) <= X) || X > kPfsGridLimit;
  if (settled) {
    *value = est;
    if (d2) *deriv = dest;
    return 0;
  }

  const double k0 = std::trunc(est) + 1.0;
  const double m = static_cast<double>(linearz_to_int_tol(X));
  const double fX = X - m;
  double Uc = U;
  double fU = 0.0;
  if (U <= kPfsGridLimit) {
    Uc = static_cast<double>(linearz_to_int_tol(U));
    fU = U - Uc;
  }
  // The interpolation over the triangle that holds (fX, fU): three corners,
  // each evaluated only when its weight can matter (always in kind 2).
  const bool byServers = fU <= fX;
  const double wCorner = byServers ? fX - fU : fU - fX;
  const double w00 = byServers ? 1.0 - fX : 1.0 - fU;
  const double w11 = byServers ? fU : fX;
  double L00 = 0, dL00 = 0, Lc = 0, dLc = 0, L11 = 0, dL11 = 0;
  const bool all = d2;
  if (all || w00 > kWeightSkip) opm_pfs_grid(kind, A, m, Uc, k0, dA, &L00, &dL00);
  if (all || wCorner > kWeightSkip) {
    if (byServers)
      opm_pfs_grid(kind, A, m + 1.0, Uc, k0, dA, &Lc, &dLc);
    else
      opm_pfs_grid(kind, A, m, Uc + 1.0, k0, dA, &Lc, &dLc);
  }
  if (all || w11 > kWeightSkip) opm_pfs_grid(kind, A, m + 1.0, Uc + 1.0, k0, dA, &L11, &dL11);
  *value = w00 * L00 + wCorner * Lc + w11 * L11;
  if (d2) {
    if (fX == 0.0 && fU == 0.0) {
      *deriv = dL00;
    } else if (byServers) {
      // Lc is the value at (m + 1, Uc).
      *deriv = (1.0 - fX) * dL00 + (fX - fU) * dLc + fU * dL11 + (Lc - L00) * dX +
               (L11 - Lc) * dU;
    } else {
      // Lc is the value at (m, Uc + 1).
      *deriv = (1.0 - fU) * dL00 + (fU - fX) * dLc + fX * dL11 + (L11 - Lc) * dX +
               (Lc - L00) * dU;
    }
  }
  return 0;
}
