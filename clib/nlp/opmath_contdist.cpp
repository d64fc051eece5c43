// Continuous distribution kernels: Student's t (opm_ptd), chi-square
// (opm_pcx) and F (opm_pfd), each from the finite series for integer
// degrees of freedom, interpolated linearly between neighbouring integers,
// with normal approximations for many degrees of freedom.
#include <cmath>
#include <cstdint>

#include "clib/global/linearz_int.h"
#include "opmath.h"
#include "opmath_dist.h"

namespace {

// Computes three cumulative distribution functions and, in the derivative kind, their derivative
// along the directions given for the operands. Each entry routine first settles the limiting and
// out-of-range cases, then blends core values at neighbouring integer degrees of freedom, because
// the finite series exist only there. Student's t and chi-square share one interpolation routine;
// F blends over two counts at once and passes very unequal counts on to the chi-square entry. The
// routines share no mutable state.
constexpr double kTwoOverPi = 0.6366197723675814;
// Degrees of freedom from which the kernels use the normal approximation.
constexpr double kPtdNormal = 214748000.0;
// The t core has its own, lower switch to the normal. From here up to kPtdNormal the entry still
// interpolates, but between two equal normal values, and the series loop stays below about 50000
// terms.
constexpr double kPtdCoreNormal = 100000.0;
constexpr double kPcxNormal = 200.0;
constexpr double kPfdNormal = 500.0;
constexpr double kPfdHuge = 9999999.0;
// One count this many times the other: the F distribution is a chi-square.
constexpr double kPfdRatio = 750.0;
// Interpolation weights this close to 0 skip their grid value.
constexpr double kWeightSkip = 1e-8;
// Standard deviations around the chi-square mean summed exactly.
constexpr double kPcxSpread = 5.0;
// Beyond this point the chi-square terms are summed in logarithms.
constexpr double kPcxBigX = 40.0;
// Gamma(1/2) is sqrt(pi), so the half-integer gamma factors of the odd chi-square series start
// from this logarithm, or from the plain reciprocal below when x is small.
constexpr double kLnSqrtPi = 0.572364942925;
constexpr double kInvSqrtPi = 0.564189583548;

using Core = int (*)(int32_t kind, double df, double point, double dpoint, double dv,
                     double* value, double* deriv);

// The chi-square core takes no direction for the degrees of freedom, so that argument is dropped
// to fit Core. Their share of the derivative comes from the (F1 - F0) * dv term in interpolate_df.
int pcx_core_adapter(int32_t kind, double df, double x, double dx, double, double* value,
                     double* deriv) {
  return opm_pcx_core(kind, df, x, dx, value, deriv);
}

// The interpolation in the degrees of freedom shared by opm_ptd and opm_pcx:
// the cores at int(v) and int(v) + 1, each skipped when its weight is
// negligible outside the derivative kind.
int interpolate_df(Core core, int32_t kind, double point, double v, double dpoint, double dv,
                   double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND;
  // For v = 4.3, n is 4, f is 0.3 and g is 0.7, giving 0.7 * F(4) + 0.3 * F(5). For v = 4 outside
  // the derivative kind, only F(4) is computed.
  const double n = static_cast<double>(linearz_to_int_tol(v));
  double f = v - n;
  double g = 1.0 - f;
  double F0 = 0.0, dF0 = 0.0, F1 = 0.0, dF1 = 0.0;
  // The derivative kind needs both cores even at a whole v, since the slope in v is their
  // difference.
  if (f > kWeightSkip || d2) {
    const int rc = core(kind, n + 1.0, point, dpoint, dv, &F1, &dF1);
    if (rc != 0) return rc;
  } else {
    // The upper value was not computed and is still 0, so the lower one must take the full weight.
    // Since g is then 1, the second test cannot skip its core as well.
    g = 1.0;
  }
  if (g > kWeightSkip || d2) {
    const int rc = core(kind, n, point, dpoint, dv, &F0, &dF0);
    if (rc != 0) return rc;
  } else {
    f = 1.0;
  }
  *value = g * F0 + f * F1;
  if (d2 && deriv != nullptr) *deriv = (F1 - F0) * dv + f * dF1 + g * dF0;
  return 0;
}

}  // namespace

// Works on A, the probability that |T| exceeds |t|: it starts from a closed form for the parity of
// df, subtracts the series terms, and halves the rest for the tail on the side of t. With df = 1
// and t = 1, atan(1) is pi/4, so A is 0.5 and the result 0.75. Callers pass whole degrees of
// freedom.
int opm_ptd_core(int32_t kind, double df, double t, double dt, double dv, double* value,
                 double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  if (df <= 0.0) return DOMAIN_ERROR;
  if (df >= kPtdCoreNormal) {
    const OpmNormal n = opm_normal_at(t);
    *value = n.cdf;
    if (d2) *deriv = n.dens * dt;
    return 0;
  }
  const double rdf = std::sqrt(df);
  const double gq = std::fabs(t) / rdf;
  const double w = 1.0 / (1.0 + gq * gq);
  // Both one-sided slopes agree at t = 0: the sign there is taken as +1.
  const double sign = t < 0.0 ? -1.0 : 1.0;
  const double dgq = sign * dt / rdf - std::fabs(t) * dv / (2.0 * df * rdf);
  const double dw = -2.0 * gq * dgq / ((1.0 + gq * gq) * (1.0 + gq * gq));
  const int32_t idf = linearz_to_int_tol(df);
  const bool even = (idf / 2) * 2 == idf;
  double A = 0.0, dA = 0.0, I = 0.0, dI = 0.0;
  if (even) {
    const double sw = std::sqrt(w);
    I = gq * sw;
    dI = dgq * sw + dw * gq / (2.0 * sw);
    A = 1.0 - I;
    dA = -dI;
  } else {
    A = 1.0 - kTwoOverPi * std::atan(gq);
    dA = -kTwoOverPi * dgq / (1.0 + gq * gq);
    if (idf > 1) {
      I = kTwoOverPi * gq * w;
      dI = kTwoOverPi * (dgq * w + gq * dw);
      A -= I;
      dA -= dI;
    }
  }
  const int32_t terms = (idf - 2) / 2;
  for (int32_t i = 1; i <= terms; ++i) {
    const double K = even ? 2.0 * i - 1.0 : 2.0 * i;
    const double q = K / (K + 1.0);
    dI = q * (w * dI + dw * I);
    I = I * w * q;
    A -= I;
    dA -= dI;
  }
  // Rounding in the subtractions can push a tiny tail below 0. Clamping it keeps the result within
  // 0 and 1, and the derivative follows the clamped constant.
  if (A < 0.0) {
    A = 0.0;
    dA = 0.0;
  }
  *value = t >= 0.0 ? 1.0 - A / 2.0 : A / 2.0;
  if (d2) *deriv = t >= 0.0 ? -dA / 2.0 : dA / 2.0;
  return 0;
}

int opm_ptd(int32_t kind, const double* pt, const double* pv, const double* pdt,
            const double* pdv, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double t = *pt;
  const double v = *pv;
  // The direction pointers are read only when a derivative is wanted, so they may be null
  // otherwise.
  const double dt = d2 ? *pdt : 0.0;
  const double dv = d2 ? *pdv : 0.0;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  if (v >= kPtdNormal) {
    const OpmNormal n = opm_normal_at(t);
    *value = n.cdf;
    if (d2) *deriv = n.dens * dt;
    return 0;
  }
  // Fewer than one degree of freedom is not reported as an error: v = 0.4 gives -0.6 with return
  // code 0, a value no distribution function takes.
  if (v < 1.0) {
    *value = v - 1.0;
    return 0;
  }
  return interpolate_df(opm_ptd_core, kind, t, v, dt, dv, value, d2 ? deriv : nullptr);
}

// Sums the upper tail s and returns 1 - s. For even df the tail is exp(-a) times a finite sum of
// a^z / z!; for odd df it is a normal tail plus the same kind of terms at half-integer z. With df
// = 4 and x = 2, a is 1, s is 2 * exp(-1) = 0.7358 and the result 0.2642.
int opm_pcx_core(int32_t kind, double df, double x, double dx, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  if (df <= 0.0) return DOMAIN_ERROR;
  // For df = 8 the spread is 20, so x from 28 on gives exactly 1. The lower cut matters only above
  // df = 50; below that, df - spread is negative and x <= 0 decides. The derivative is 0 in both
  // flat parts.
  const double spread = kPcxSpread * std::sqrt(2.0 * df);
  if (x <= 0.0 || x <= df - spread) return 0;
  if (x >= df + spread) {
    *value = 1.0;
    return 0;
  }
  const double a = x / 2.0;
  const double da = dx / 2.0;
  const int32_t idf = linearz_to_int_tol(df);
  const bool even = (idf / 2) * 2 == idf;
  const bool bigX = x > kPcxBigX;
  double y = 0.0, dy = 0.0;
  // Above x = 40 this leading term is below 2.1e-9 and stays 0; the logarithmic loop then puts the
  // exponential into each term itself.
  if (idf > 1 && !bigX) {
    y = std::exp(-a);
    dy = -y * da;
  }
  double s = 0.0, ds = 0.0;
  if (even) {
    s = y;
    ds = dy;
  } else {
    const double r = std::sqrt(x);
    // One degree of freedom is the square of a standard normal, so its upper tail is twice the
    // normal tail beyond sqrt(x). The early return for x <= 0 keeps r positive for the division.
    const OpmNormal n = opm_normal_at(-r);
    s = 2.0 * n.cdf;
    ds = -n.dens * dx / r;
  }
  if (idf > 2) {
    // z runs over 1, 2, ... for even df and 0.5, 1.5, ... for odd df. For df = 5, last is 2, so z
    // takes 0.5 and 1.5. z never equals last, so the loop bound does not hang on rounding.
    const double last = (df - 1.0) / 2.0;
    double z = even ? 1.0 : 0.5;
    if (bigX) {
      double e = even ? 0.0 : kLnSqrtPi;
      const double la = std::log(a);
      for (; z <= last; z += 1.0) {
        e += std::log(z);
        // This is a^z * exp(-a) / Gamma(z + 1), formed in logarithms so that a large power and a
        // tiny exponential do not have to be represented separately.
        const double term = std::exp(z * la - a - e);
        s += term;
        ds += term * (z / a - 1.0) * da;
      }
    } else {
      double e = even ? 1.0 : kInvSqrtPi / std::sqrt(a);
      double de = even ? 0.0 : -0.5 * e * da / a;
      double c1 = 0.0, dc1 = 0.0;
      for (; z <= last; z += 1.0) {
        // de must come first, as it uses e from before the step.
        de = de * a / z + e * da / z;
        e = e * a / z;
        c1 += e;
        dc1 += de;
      }
      s += c1 * y;
      ds += dc1 * y + c1 * dy;
    }
  }
  *value = 1.0 - s;
  if (d2) *deriv = -ds;
  return 0;
}

int opm_pcx(int32_t kind, const double* px, const double* pv, const double* pdx,
            const double* pdv, double* value, double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double x = *px;
  const double v = *pv;
  const double dx = d2 ? *pdx : 0.0;
  const double dv = d2 ? *pdv : 0.0;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  if (v >= kPcxNormal) {
    // Standardises with the chi-square mean v and variance 2v.
    const double r = std::sqrt(2.0 * v);
    const double z = (x - v) / r;
    const OpmNormal n = opm_normal_at(z);
    *value = n.cdf;
    // The scale sqrt(2 v) moves with the degrees of freedom too.
    if (d2) *deriv = n.dens * ((dx - dv) / r - z * dv / (2.0 * v));
    return 0;
  }
  if (v < 1.0) {
    *value = v - 1.0;
    return 0;
  }
  return interpolate_df(pcx_core_adapter, kind, x, v, dx, dv, value, d2 ? deriv : nullptr);
}

// Starts from a closed form for counts reduced to 1 or 2 by parity, then raises df2 and after it
// df1 in steps of two. p is the distribution value and d the density-like factor that carries the
// recurrences. The derivative covers x only. x must be positive, because some starting forms
// divide by w or its root; opm_pfd returns earlier for other x.
int opm_pfd_core(int32_t kind, int32_t df1, int32_t df2, double x, double dx, double* value,
                 double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double n1 = df1;
  const double n2 = df2;
  const double w = n1 * x / n2;
  const double dw = n1 * dx / n2;
  const double z = 1.0 / (1.0 + w);
  const double dz = -z * z * dw;
  const int32_t a = (df1 % 2 == 1) ? 1 : 2;
  const int32_t b = (df2 % 2 == 1) ? 1 : 2;
  double p = 0.0, dp = 0.0, d = 0.0, dd = 0.0;
  if (a == 1 && b == 1) {
    const double sw = std::sqrt(w);
    const double dsw = dw / (2.0 * sw);
    p = 0.6366197724 * std::atan(sw);
    dp = 0.6366197724 * dsw / (1.0 + w);
    d = 0.3183098862 * z / sw;
    dd = 0.3183098862 * (dz / sw - z * dsw / w);
  } else if (a == 1) {
    p = std::sqrt(w * z);
    dp = (dw * z + w * dz) / (2.0 * p);
    d = p * z / (2.0 * w);
    dd = (dp * z + p * dz) / (2.0 * w) - p * z * dw / (2.0 * w * w);
  } else if (b == 1) {
    const double sz = std::sqrt(z);
    p = 1.0 - sz;
    dp = -dz / (2.0 * sz);
    d = z * sz / 2.0;
    dd = 0.75 * sz * dz;
  } else {
    p = w * z;
    dp = dw * z + w * dz;
    d = z * z;
    dd = 2.0 * z * dz;
  }
  const double y = 2.0 * w / z;
  const double dy = 2.0 * dw / z - 2.0 * w * dz / (z * z);
  // For df1 = 2, df2 = 4 and x = 1, w is 0.5, z is 2/3 and p starts at 1/3; the single pass gives
  // (1/3 + 1/2) * 2/3 = 5/9. Derivatives are updated before the values they are built from.
  for (int32_t j = b + 2; j <= df2; j += 2) {
    const double f = 1.0 + a / (j - 2.0);
    dd = f * (dd * z + d * dz);
    d = f * d * z;
    if (a == 1) {
      p += d * y / (j - 1.0);
      dp += (dd * y + d * dy) / (j - 1.0);
    } else {
      dp = (dp + dw) * z + (p + w) * dz;
      p = (p + w) * z;
    }
  }
  const double y2 = w * z;
  const double dy2 = dw * z + w * dz;
  // Raising df1 lowers p. For df1 = 4, df2 = 2 and x = 1, p starts at 2/3, d becomes 4/27 and the
  // pass subtracts 2/9, leaving 4/9. The p update relies on the new d, so this order matters.
  for (int32_t i = a + 2; i <= df1; i += 2) {
    const double j = static_cast<double>(i) + n2 - 2.0;
    dd = (dy2 * d + y2 * dd) * j / (i - 2.0);
    d = y2 * d * j / (i - 2.0);
    dp -= 2.0 * (dd / (z * j) - d * dz / (z * z * j));
    p -= 2.0 * d / (z * j);
  }
  *value = p;
  if (d2) *deriv = dp;
  return 0;
}

int opm_pfd(int32_t kind, const double* pdf1, const double* pdf2, const double* px,
            const double* pddf1, const double* pddf2, const double* pdx, double* value,
            double* deriv) {
  const bool d2 = kind == OPM_DERIV_KIND && deriv != nullptr;
  const double df1 = *pdf1;
  const double df2 = *pdf2;
  const double x = *px;
  const double ddf1 = d2 ? *pddf1 : 0.0;
  const double ddf2 = d2 ? *pddf2 : 0.0;
  const double dx = d2 ? *pdx : 0.0;
  *value = 0.0;
  if (d2) *deriv = 0.0;
  if (x <= 0.0) return 0;
  if (df1 > kPfdHuge || df2 > kPfdHuge) {
    *value = x > 1.0 ? 1.0 : 0.0;
    return 0;
  }
  if (df1 >= kPfdNormal && df2 >= kPfdNormal) {
    // With both counts large, F is taken as normal with mean 1 and this variance; 500 and 500 give
    // 0.008. The counts enter the derivative through the variance.
    const double v = 2.0 / df1 + 2.0 / df2;
    const double rv = std::sqrt(v);
    const OpmNormal n = opm_normal_at((x - 1.0) / rv);
    *value = n.cdf;
    if (d2)
      *deriv = n.dens * (dx / rv + (ddf1 / (df1 * df1) + ddf2 / (df2 * df2)) * (x - 1.0) /
                                       (v * rv));
    return 0;
  }
  if (df2 >= kPfdRatio * df1) {
    // df2 / x * F is nearly chi-square with df1 degrees of freedom.
    const double point = df1 * x;
    // df1 moves both the point and the chi-square's own count, so ddf1 is passed on twice.
    const double dpoint = ddf1 * x + df1 * dx;
    return opm_pcx(kind, &point, pdf1, &dpoint, &ddf1, value, deriv);
  }
  if (df1 >= kPfdRatio * df2) {
    // df2 / F is nearly chi-square with df2 degrees of freedom: the cdf is
    // the upper tail of that chi-square at df2 / x.
    const double point = df2 / x;
    const double dpoint = ddf2 / x - df2 * dx / (x * x);
    double c = 0.0;
    double dc = 0.0;
    const int rc = opm_pcx(kind, &point, pdf2, &dpoint, &ddf2, &c, d2 ? &dc : nullptr);
    *value = 1.0 - c;
    if (d2) *deriv = -dc;
    return rc;
  }

  const int32_t k1 = linearz_to_int_tol(df1);
  const int32_t k2 = linearz_to_int_tol(df2);
  const double f1 = df1 - k1;
  const double f2 = df2 - k2;
  // The fractions place the point in a unit square of integer counts, split along the diagonal s =
  // 1. Each half uses only its own three corners.
  const double s = f1 + f2;
  auto core = [&](int32_t a, int32_t b, double* F, double* dF) {
    opm_pfd_core(kind, a, b, x, dx, F, dF);
  };
  double F00 = 0, dF00 = 0, F10 = 0, dF10 = 0, F01 = 0, dF01 = 0, F11 = 0, dF11 = 0;
  if (s > 1.00000001) {
    core(k1 + 1, k2, &F10, &dF10);
    core(k1, k2 + 1, &F01, &dF01);
    core(k1 + 1, k2 + 1, &F11, &dF11);
    // The weights are f1 * (2 - s) / s, f2 * (2 - s) / s and s - 1, which add up to 1. For f1 =
    // 0.5 and f2 = 0.75 they are 0.3, 0.45 and 0.25.
    const double U = f1 * F10 + f2 * F01;
    *value = U * (2.0 - s) / s + (s - 1.0) * F11;
    if (d2) {
      const double common = F11 - U / s - U * (2.0 - s) / (s * s);
      *deriv = ((2.0 - s) * F10 / s + common) * ddf1 + ((2.0 - s) * F01 / s + common) * ddf2 +
               (f1 * dF10 + f2 * dF01) * (2.0 - s) / s + (s - 1.0) * dF11;
    }
    return 0;
  }
  // On the diagonal itself the third corner of either half has no weight, so two cores are enough.
  if (s > 0.99999999) {
    core(k1 + 1, k2, &F10, &dF10);
    core(k1, k2 + 1, &F01, &dF01);
    const double U = f1 * F10 + f2 * F01;
    *value = U / s;
    if (d2)
      *deriv = (f1 * dF10 + f2 * dF01 + ddf1 * F10 + ddf2 * F01) / s - (ddf1 + ddf2) * U / (s * s);
    return 0;
  }
  core(k1, k2, &F00, &dF00);
  const bool use1 = f1 > kWeightSkip;
  const bool use2 = f2 > kWeightSkip;
  // A negligible weight still needs its neighbour when that count has a direction, since the slope
  // uses F10 - F00.
  if (use1 || (d2 && ddf1 != 0.0)) core(k1 + 1, k2, &F10, &dF10);
  if (use2 || (d2 && ddf2 != 0.0)) core(k1, k2 + 1, &F01, &dF01);
  // A skipped neighbour still holds 0, so its weight is cleared too and F00 takes it over. With f1
  // = 0.2 and f2 = 0.3 the weights are 0.5, 0.2 and 0.3.
  const double w1 = use1 ? f1 : 0.0;
  const double w2 = use2 ? f2 : 0.0;
  *value = (1.0 - w1 - w2) * F00 + w1 * F10 + w2 * F01;
  if (d2)
    *deriv = (1.0 - w1 - w2) * dF00 + w1 * dF10 + w2 * dF01 + (F10 - F00) * ddf1 +
             (F01 - F00) * ddf2;
  return 0;
}
