// GCD cuts: a divisor of the integer coefficients, then the rounding of the
// divided row.
#include "bnb/cuts/divbandb_gcd_cut.h"

#include <cmath>

#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"
#include "mipbase/cut_arith.h"

namespace {

// Magnitudes from here on are not rounded: ceil_tol hands them back as they are and the scan gives
// up on such a coefficient, which also keeps the casts to int32_t in range.
constexpr double kUnbounded = 1e8;
constexpr double kIntegral = 1e-10;
constexpr double kFracLow = 0.001;
constexpr double kFracHigh = 0.9999;
constexpr int32_t kPartialDivisorMax = 100000;

// The least integer not below q, where q within a relative tolerance of an
// integer counts as that integer.
double ceil_tol(double q) {
  if (std::fabs(q) >= kUnbounded) return q;
  double t = std::trunc(q);
  const double tol = (std::fabs(q) + 1.0) * 1e-6;
  // trunc moves towards zero, so a negative q may first need a step down. With q = -2.5, t goes
  // -2, -3, -2; with q = -2.9999999 it goes -2, -3 and stays, as -3 is within the tolerance.
  if (t > q + tol) t -= 1.0;
  if (t < q - tol) t += 1.0;
  return t;
}

bool integral(double v) { return std::fabs(v - std::round(v)) < kIntegral; }

}  // namespace

void divbandb_gcd_cut(const BnbState* s, int32_t n, const double* a, double b, int32_t delta,
                      const double* ranges, double* cut, double* cut_rhs, const int32_t* index,
                      int32_t* cut_dir, const double* x, const double* slack_values,
                      const double* lower, int32_t ncols) {
  *cut_dir = 0;
  const double sign = delta >= 0 ? -1.0 : 1.0;  // to the >= form
  b *= sign;
  auto is_integer = [&](int32_t j) {
    if (s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0) return true;
    return j < ncols && s->lp.col_flags != nullptr &&
           (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
  };
  // Value measured from the lower bound, so the terms of the row are nonnegative quantities; the
  // dropping and rounding steps below rely on that.
  auto point = [&](int32_t j) {
    if (j < ncols) return x[j] - lower[j];
    return slack_values != nullptr ? std::fabs(slack_values[j - ncols]) : 0.0;
  };

  // 2. Scan.
  int32_t g = 0;
  // Set when a non-integral coefficient has to stay, which rules out a common divisor. The other
  // non-integral ones are negative, and dropping a negative term from a >= row only raises its
  // left side, so the row stays valid.
  bool fractional = false;
  for (int32_t i = 0; i < n; ++i) {
    const double c = sign * a[i];
    cut[i] = c;
    if (c == 0.0 || !is_integer(index[i])) continue;
    const double A = std::fabs(c);
    if (A >= kUnbounded) return;
    if (integral(A)) {
      // Taken whole from here on: the divisor and the rounding to even
      // read it as the integer it stands for (a coefficient of
      // 2.9999999999999996, truncated to 2, passed for even).
      cut[i] = std::round(c);
      g = cut_int_gcd(g, static_cast<int32_t>(std::round(A)));
    }
    else if (c >= 0.0 || (point(index[i]) >= 0.01 && A >= 1.0))
      fractional = true;
    else
      cut[i] = 0.0;
  }
  int32_t N = 0;
  for (int32_t i = 0; i < n; ++i)
    if (cut[i] != 0.0) ++N;

  // Mixed-integer rounding, scaled back by d. For 2x + s >= 3 with d = 2: q = 1.5, r = 2, f = 0.5,
  // and the cut is 2x + 2s >= 4. Continuous terms with a negative coefficient are dropped.
  auto build = [&](double d, double f, double r) {
    for (int32_t i = 0; i < n; ++i)
      if (!is_integer(index[i])) cut[i] = cut[i] <= 0.0 ? 0.0 : cut[i] / (1.0 - f);
    *cut_rhs = d * r;
    *cut_dir = -1;
  };
  auto build_with = [&](double d) {
    const double q = b / d;
    const double r = ceil_tol(q);
    const double f = r - q;
    // A small f gains next to nothing from the rounding; an f near 1 would blow up the continuous
    // coefficients through 1 / (1 - f).
    if (f <= kFracLow || f >= kFracHigh) return false;
    build(d, f, r);
    return true;
  };

  // 3. The divisor.
  bool made = false;
  if (g == 0 || (g == 1 && fractional)) return;
  if (g >= 2) {
    if (fractional || (N < 2 && g > 999)) return;
    made = build_with(g);
  } else if (N < 2) {
    made = build_with(1.0);
  } else {
    // Partial divisor of the magnitudes other than 1.
    int32_t dp = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (cut[i] == 0.0 || !is_integer(index[i])) continue;
      const double A = std::fabs(cut[i]);
      if (std::fabs(A - 1.0) <= kIntegral || !integral(A) || A >= kUnbounded) continue;
      dp = cut_int_gcd(dp, static_cast<int32_t>(std::round(A)));
    }
    bool done = false;
    if (dp > 1 && dp < kPartialDivisorMax) {
      const double q = b / dp;
      const double r = ceil_tol(q);
      const double f = r - q;
      if (f > kFracLow && f < kFracHigh) {
        for (int32_t i = 0; i < n; ++i) {
          const double c = cut[i];
          if (c == 0.0) continue;
          if (!is_integer(index[i])) {
            cut[i] = c <= 0.0 ? 0.0 : c / (1.0 - f);
          } else if (!integral(c / dp)) {
            // Only the coefficients dp does not divide change. With dp = 3 and b = 5, f = 1/3, so
            // a coefficient 1 becomes min(1.5, 3) = 1.5 and -1 becomes 0: 3x + y >= 5 gives 3x +
            // 1.5y >= 6.
            const double up = ceil_tol(c / dp) * dp;
            cut[i] = c <= 0.0 ? up : std::fmin(c / (1.0 - f), up);
          }
        }
        *cut_rhs = dp * r;
        *cut_dir = -1;
        made = done = true;
      }
    }
    if (!done) {
      const double r = ceil_tol(b);
      if (r - b > kFracLow) {
        made = build_with(1.0);
      } else {
        // Integral right-hand side: round the integer coefficients to even.
        for (int32_t i = 0; i < n; ++i) {
          const double c = cut[i];
          if (c == 0.0 || !is_integer(index[i])) continue;
          const double t = std::trunc(std::fabs(c));
          double even = c;
          // Both signs round upwards, 3 to 4 and -3 to -2, because raising a coefficient keeps a
          // >= row valid.
          if (std::fmod(t, 2.0) != 0.0) even = c > 0.0 ? t + 1.0 : -(t - 1.0);
          const double v = point(index[i]);
          const bool use = std::fabs(even - c) < 0.001 * std::fabs(c) || v < 0.001 ||
                           (c > 0.0 && (ranges[i] >= kUnbounded || ranges[i] < v + 0.001));
          if (use) {
            cut[i] = even;
          } else {
            cut[i] = 0.0;
            // The dropped term is at most c times its range, so that much leaves the right-hand
            // side.
            if (c > 0.0) b -= c * ranges[i];
          }
        }
        // An odd b gives the cut: b = 3 has q = 1.5 and rounds to 4. An even b leaves f = 0 and
        // build_with refuses.
        made = build_with(2.0);
      }
    }
  }
  if (!made) {
    *cut_dir = 0;
    return;
  }
  // 5. Back to the row's orientation.
  if (sign < 0.0) {
    for (int32_t i = 0; i < n; ++i) cut[i] = -cut[i];
    *cut_rhs = -*cut_rhs;
    *cut_dir = 1;
  }
}
