// The Gomory mixed-integer rounding cut of one equality row in range form,
// and the finishing of the implication and rounding family's cuts.
#include "bnb/cuts/divbandb_rounding_cut.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"

namespace {

constexpr double kUsableFrac = 1e-4;
constexpr double kImprove = 1.01;
constexpr double kHuge = 1e8;
constexpr int32_t kMaxCandidates = 100;

double dist_to_int(double q) {
  const double f = divbandb_rounding_frac(q);
  return std::min(f, 1.0 - f);
}

// The greatest common divisor of two positive reals: the first scale 1, 10,
// ..., 1e5 at which both are integral within 1e-7 of the smaller; 0 when
// there is none or a scaled value passes 1e8.
double real_gcd(double p, double q) {
  const double tol = 1e-7 * std::min(p, q);
  for (double s = 1.0; s <= 1e5; s *= 10.0) {
    const double a = p * s, b = q * s;
    if (a > kHuge || b > kHuge) return 0.0;
    const double ra = std::round(a), rb = std::round(b);
    if (std::fabs(a - ra) > tol * s || std::fabs(b - rb) > tol * s) continue;
    int64_t x = static_cast<int64_t>(ra), y = static_cast<int64_t>(rb);
    while (y != 0) {
      const int64_t m = x % y;
      x = y;
      y = m;
    }
    return static_cast<double>(x) / s;
  }
  return 0.0;
}

}  // namespace

double divbandb_rounding_frac(double q) {
  double t = std::trunc(std::fabs(q) + 1e-6);
  if (q < 0.0) t = -t;
  if (q + 1e-6 < t) t -= 1.0;
  const double f = q - t;
  return f > 0.0 ? f : 0.0;
}

void divbandb_finish_rounding_cut(int32_t n, double* cut, double* rhs, const double* ranges,
                                  double cut_tol) {
  const double tau2 = std::max(cut_tol, 1e-5);
  // 1. Values near 1 become 1; the others are marked.
  double cmin = 0.0, cmax = 0.0;
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    if (cut[i] <= 0.0) continue;
    if (cut[i] >= 1.0 - tau2) {
      cut[i] = 1.0;
      continue;
    }
    cmin = any ? std::min(cmin, cut[i]) : cut[i];
    cmax = any ? std::max(cmax, cut[i]) : cut[i];
    any = true;
  }
  if (!any) return;
  // 2. Tiny terms go when the rest of the marked ones can carry the cut:
  // sum c z >= 1 with the tiny ones at most S gives the rest >= 1 - S.
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i)
    if (cut[i] > 0.0 && cut[i] < 1.0 && cmax + cut[i] < 1.0 - cut_tol && cut[i] <= 1e-5)
      s += cut[i] * ranges[i];
  if (s > 0.0 && cmax + s < 1.0 - std::max(1e-6, cut_tol)) {
    for (int32_t i = 0; i < n; ++i) {
      if (!(cut[i] > 0.0 && cut[i] < 1.0)) continue;
      if (cmax + cut[i] < 1.0 - cut_tol && cut[i] <= 1e-5) {
        cut[i] = 0.0;
      } else {
        cut[i] /= 1.0 - s;
        if (cut[i] >= 1.0 - cut_tol) cut[i] = 1.0;
      }
    }
  }
  // 3. Integer scaling of a cut with a small smallest coefficient.
  double smallest = 0.0;
  for (int32_t i = 0; i < n; ++i)
    if (cut[i] > 0.0 && (smallest == 0.0 || cut[i] < smallest)) smallest = cut[i];
  if (!(smallest >= std::max(1e-5, cut_tol) && smallest <= 0.01)) return;
  const double k = std::max(1.0, std::trunc(1.0 / smallest + 0.999));
  *rhs *= k;
  for (int32_t i = 0; i < n; ++i) {
    const double c = cut[i];
    if (c == 0.0) continue;
    if (c == 1.0) {
      cut[i] = *rhs;
    } else if (cmax + c < 1.0 - cut_tol) {
      double r = std::trunc(c * k + 1e-6);
      if (r < c * k - cut_tol) r += 1.0;
      cut[i] = r;
    } else {
      cut[i] = *rhs - 1.0;
    }
  }
}

int divbandb_rounding_cut(int32_t n, const int32_t* index, const double* coef, double b,
                          double* cut, const double* x, const double* slack_values,
                          const double* lower, const double* ranges, double* rhs_out,
                          int32_t* dir, double* scratch, int32_t scratch_len, int32_t ncols,
                          double zero_tol, double cut_tol, BnbState* state,
                          const CutWorkspace* ws) {
  *dir = 0;
  // 1. Room and a usable right-hand side.
  if (n < 1 || scratch_len < n || std::fabs(b) > kHuge) return 0;
  double* flipped = scratch;  // 1 for an entry measured from its upper end
  auto integral = [&](int32_t i) { return divbandb_column_is_integral(state, index[i], ncols); };
  auto value = [&](int32_t i) {
    const int32_t j = index[i];
    double v;
    if (j < ncols)
      v = x[j] - lower[j];
    else
      v = slack_values != nullptr ? std::fabs(slack_values[j - ncols]) : 0.0;
    return flipped[i] != 0.0 ? ranges[i] - v : v;
  };
  auto flip = [&](int32_t i) {
    b -= cut[i] * ranges[i];
    cut[i] = -cut[i];
    flipped[i] = flipped[i] != 0.0 ? 0.0 : 1.0;
  };
  // A semicontinuous column: 0, or from its lower link coefficient up.
  auto semicontinuous = [&](int32_t i, double* c) {
    const int32_t j = index[i];
    if (ws == nullptr || j >= ncols || ws->lower == nullptr || ws->lower[j] != 0.0) return false;
    if (ws->vub_link == nullptr || ws->var_bound_link == nullptr || ws->var_bound_coef == nullptr)
      return false;
    if (ws->vub_link[j] < 1 || ws->vub_link[j] != ws->var_bound_link[j]) return false;
    *c = ws->var_bound_coef[j];
    return *c > 0.0;
  };
  // cut[] holds the working coefficients until step 7.
  double h = dist_to_int(b);
  int32_t n_int = 0, n_frac = 0, first_frac = -1;
  // 2. Entries in the upper half of their range are complemented when that
  // moves the fractional part away from an integer.
  for (int32_t i = 0; i < n; ++i) {
    flipped[i] = 0.0;
    const double a = coef[i], r = ranges[i];
    cut[i] = std::fabs(a) > zero_tol && r > 0.0 ? a : 0.0;
    if (cut[i] == 0.0) continue;
    const int32_t j = index[i];
    if (state->ip.col_to_int != nullptr && j < state->ip.map_cap && state->ip.col_to_int[j] >= 0)
      ++n_int;
    const double v0 = value(i);
    const double slackness = (std::fabs(v0) + 1.0) * cut_tol;
    if (slackness < v0 && v0 < r - slackness) {
      if (first_frac < 0) first_frac = i;
      ++n_frac;
    }
    double sc = 0.0;
    if (value(i) >= r / 2.0 && r < 1e30 && (!semicontinuous(i, &sc) || value(i) >= sc)) {
      const double h2 = dist_to_int(b - a * r);
      if (h2 >= kImprove * h) {
        flip(i);
        h = h2;
      }
    }
  }
  double f0 = divbandb_rounding_frac(b);
  // 3. The disjunctive cut of a row whose only fractional entry is a
  // semicontinuous column k strictly inside its gap: x_k = 0 leaves the
  // other entries at b, x_k >= c (with a_k > 0) at most b - a_k c = -d, so
  // the positive terms over b and the negative ones over d sum to 1 or more.
  double sc_k = 0.0;
  if (n_frac == 1 && flipped[first_frac] == 0.0 && semicontinuous(first_frac, &sc_k)) {
    const int32_t k = first_frac;
    const double ak = cut[k];
    const double xk = value(k);
    const bool shape = ak == 1.0 ? (n_int == 0 || 10.0 * f0 <= kUsableFrac ||
                                    10.0 * (1.0 - f0) < kUsableFrac)
                                 : n_int == 0;
    if (ak > 0.0 && shape && kUsableFrac < xk && xk < sc_k - (sc_k + 1.0) * kUsableFrac) {
      for (int32_t i = 0; i < n; ++i) {
        const double r = ranges[i];
        if (i == k || !(r > 0.0) || r >= 1e30 ||
            !(std::fabs(cut[i]) > std::min((r + 1.0) * zero_tol, 1e-6)))
          continue;
        if (value(i) >= r / 2.0) flip(i);
      }
      const double d = ak * sc_k - b;
      if (b > kUsableFrac && d > kUsableFrac) {
        double bb = b, dd = d, sigma = 1.0;
        const double g = real_gcd(b, d);
        if (g > 1.0) {
          bb /= g;
          dd /= g;
          sigma = g;
        }
        for (int32_t i = 0; i < n; ++i) {
          const double a = cut[i], r = ranges[i];
          if (i == k || !(r > 0.0) || std::fabs(a) <= std::min((r + 1.0) * zero_tol, 1e-6)) {
            cut[i] = 0.0;
            continue;
          }
          double c = a <= 0.0 ? -a / dd : a / bb;
          double sc = 0.0;
          if (flipped[i] == 0.0 && semicontinuous(i, &sc) && c * sc > sigma)
            c = (sigma + cut_tol) / sc;
          else if (integral(i) && c > sigma)
            c = sigma;
          cut[i] = c;
        }
        double rhs = 1.0;
        for (int32_t i = 0; i < n; ++i)
          if (flipped[i] != 0.0) {
            cut[i] = -cut[i];
            rhs += ranges[i] * cut[i];
          }
        *rhs_out = rhs;
        *dir = -1;
        return 0;
      }
      f0 = divbandb_rounding_frac(b);
      h = dist_to_int(b);
    }
  }
  // 4. A fractional part just below 1: complements that keep it as far.
  if (f0 > kUsableFrac && 1.0 - f0 < kUsableFrac) {
    for (int32_t i = 0; i < n; ++i) {
      const double r = ranges[i];
      if (cut[i] == 0.0 || flipped[i] != 0.0 || r >= kHuge || value(i) < r / 2.0) continue;
      const double h2 = dist_to_int(b - cut[i] * r);
      if (h2 >= h) {
        flip(i);
        h = h2;
      }
    }
    f0 = divbandb_rounding_frac(b);
  }
  // 5. Huge integral coefficients give nothing.
  for (int32_t i = 0; i < n; ++i)
    if (cut[i] != 0.0 && integral(i) && std::fabs(cut[i]) > kHuge) return 0;
  // 6. An integral right-hand side: complement candidates, best first.
  if ((f0 < kUsableFrac || 1.0 - f0 < kUsableFrac) && scratch_len >= 2 * n) {
    int32_t count = 0;
    double* cand = scratch + n;  // pairs (entry, distance to an integer)
    const int32_t cap = std::min(kMaxCandidates, (scratch_len - n) / 2);
    for (int32_t i = 0; i < n && count < cap; ++i) {
      const double a = cut[i], r = ranges[i];
      if (flipped[i] != 0.0 || !(a > std::min((r + 1.0) * zero_tol, 1e-6)) || !(r > 0.0) ||
          r >= kHuge)
        continue;
      const double h2 = dist_to_int(b - a * r);
      if (h2 > kImprove * h) {
        cand[2 * count] = i;
        cand[2 * count + 1] = h2;
        ++count;
      }
    }
    // Largest distance first, ties by entry.
    for (int32_t p = 1; p < count; ++p) {
      const double e = cand[2 * p], s = cand[2 * p + 1];
      int32_t q = p - 1;
      while (q >= 0 && (cand[2 * q + 1] < s || (cand[2 * q + 1] == s && cand[2 * q] > e))) {
        cand[2 * (q + 1)] = cand[2 * q];
        cand[2 * (q + 1) + 1] = cand[2 * q + 1];
        --q;
      }
      cand[2 * (q + 1)] = e;
      cand[2 * (q + 1) + 1] = s;
    }
    for (int32_t p = 0; p < count && h <= 0.1; ++p) {
      const int32_t i = static_cast<int32_t>(cand[2 * p]);
      const double h2 = dist_to_int(b - cut[i] * ranges[i]);
      if (h2 > kImprove * h) {
        flip(i);
        h = h2;
      }
    }
    f0 = divbandb_rounding_frac(b);
  }
  if (f0 < kUsableFrac || 1.0 - f0 < kUsableFrac) {
    for (int32_t i = 0; i < n; ++i) cut[i] = 0.0;
    return 0;
  }
  // 7. The Gomory mixed-integer coefficients.
  const double g0 = 1.0 - f0;
  bool all_integral = true;
  for (int32_t i = 0; i < n; ++i) {
    const double a = cut[i];
    if (a == 0.0) continue;
    double c;
    if (!integral(i)) {
      all_integral = false;
      c = a > 0.0 ? a / f0 : -a / g0;
    } else {
      const double phi = std::fabs(a) > kHuge ? 0.0 : divbandb_rounding_frac(a);
      c = phi < f0 ? phi / f0 : (1.0 - phi) / g0;
    }
    cut[i] = c <= zero_tol ? 0.0 : c;
    // A semicontinuous column is 0 or at least sc: from sc on its term alone
    // meets the cut, so its coefficient need not exceed (1 + tau) / sc.
    double sc = 0.0;
    if (flipped[i] == 0.0 && semicontinuous(i, &sc) && cut[i] * sc > 1.0)
      cut[i] = (1.0 + cut_tol) / sc;
  }
  double rhs = 1.0;
  // 8. Finish, and back to the row's own orientation.
  if (all_integral) divbandb_finish_rounding_cut(n, cut, &rhs, ranges, cut_tol);
  bool kept = false;
  for (int32_t i = 0; i < n; ++i) {
    if (flipped[i] != 0.0) {
      cut[i] = -cut[i];
      rhs += ranges[i] * cut[i];
    }
    double sc = 0.0;
    if (cut[i] != 0.0 && (integral(i) || semicontinuous(i, &sc))) kept = true;
  }
  *rhs_out = rhs;
  *dir = kept ? -1 : 0;
  return 0;
}

bool divbandb_column_is_integral(const BnbState* state, int32_t j, int32_t ncols) {
  if (state->ip.col_to_int != nullptr && j < state->ip.map_cap && state->ip.col_to_int[j] >= 0)
    return true;
  return j < ncols && state->lp.col_flags != nullptr &&
         (state->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
}
