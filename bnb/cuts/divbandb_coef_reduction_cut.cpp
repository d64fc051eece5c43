// Coefficient-reduction cuts.
#include "bnb/cuts/divbandb_coef_reduction_cut.h"

#include <algorithm>
#include <cmath>

#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"
#include "mipbase/cut_arith.h"

namespace {

// A product c * r of 1e8 or more counts as unbounded: a positive term is then never moved to the
// right-hand side, a negative one is dropped, and a right-hand side of that size ends the work
// without a cut.
constexpr double kUnbounded = 1e8;

}  // namespace

// Works in >= form over y = x - lower with 0 <= y <= range. After step 2, b is the right-hand side
// with each negative term read as |c| * (range - y), while cut[] keeps the sign that belongs to y.
// Every negative coefficient left in the cut must therefore bring cut[i] * range into beta, in
// each step that rewrites coefficients.
void divbandb_coefficient_reduction_cut(const BnbState* s, int32_t n, const double* a,
                                        const double* x, const double* slack_values,
                                        const double* lower, double b, int32_t delta,
                                        const double* ranges, double* cut, double* cut_rhs,
                                        const int32_t* index, int32_t* cut_dir,
                                        const CutWorkspace* ws, double bound_tol) {
  *cut_dir = 0;
  const int32_t ncols = s->lp.ncols;
  const double sign = delta >= 0 ? -1.0 : 1.0;  // to the >= form
  b *= sign;
  auto is_integer = [&](int32_t j) {
    if (s->ip.col_to_int != nullptr && j < s->ip.map_cap && s->ip.col_to_int[j] >= 0) return true;
    return j < ncols && s->lp.col_flags != nullptr &&
           (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
  };
  auto implied_integral = [&](int32_t j) {
    return j < ncols && s->lp.col_flags != nullptr &&
           (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0;
  };
  auto point = [&](int32_t j) {
    if (j < ncols) return x[j] - lower[j];
    return slack_values != nullptr ? std::fabs(slack_values[j - ncols]) : 0.0;
  };
  // The lower coefficient of a semicontinuous-linked column, 0 for none.
  auto link_coef = [&](int32_t j) {
    if (ws == nullptr || j >= ncols || ws->lower[j] != 0.0) return 0.0;
    if (ws->vub_link[j] <= 0 || ws->vub_link[j] != ws->var_bound_link[j]) return 0.0;
    return ws->var_bound_coef[j];
  };

  // 2. Terms the point holds at a bound leave the row.
  double M = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double c = sign * a[i];
    const double r = ranges[i];
    const double v = point(index[i]);
    cut[i] = c;
    if (c >= 0.0) {
      // y <= r bounds this term by c * r, so the others must supply at least b - c * r: 3*y1 +
      // 4*y2 >= 5 with y1 at its range 1 leaves 4*y2 >= 2.
      if (c * r < kUnbounded && v >= r - bound_tol) {
        b -= c * r;
        cut[i] = 0.0;
      }
    } else if (v < bound_tol || r >= kUnbounded || std::fabs(c * r) >= kUnbounded) {
      // A negative term adds at most 0, so leaving it out only relaxes the row and b stays as it
      // is.
      cut[i] = 0.0;
    } else {
      b -= c * r;
    }
    if (cut[i] != 0.0 && is_integer(index[i])) {
      const double lc = link_coef(index[i]);
      // M is the largest integer term. Unless it exceeds b there is no coefficient to cut down,
      // and the return below leaves *cut_dir at 0 although cut[] has been written.
      M = std::max(M, c > 0.0 && lc > 0.0 ? c * lc : std::fabs(c));
    }
  }
  // 3.
  if (b <= std::max(M, 1e4) * 1e-8 || M <= b + 1e-5 || b >= kUnbounded) return;
  int32_t N = 0;
  int32_t N8 = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (cut[i] == 0.0) continue;
    ++N;
    if (implied_integral(index[i])) ++N8;
  }
  // A term below b (by its own magnitude, or through its link) is small.
  auto is_small = [&](int32_t i) {
    // Reads a[] and not cut[]: step 4 overwrites the big terms with b, and the later steps still
    // have to tell them from the small ones.
    const double c = sign * a[i];
    const double lc = link_coef(index[i]);
    if (lc > 0.0 && c > 0.0) return c * lc < b - 1e-10;
    if (is_integer(index[i])) return std::fabs(c) < b - 1e-10;
    return true;
  };
  // 4. Reduce.
  const double tau = s->cuts.tol;
  double beta = b;
  double S = 0.0;
  bool infinite_small = false;
  double m_group = 0.0;
  double R_group = 0.0;
  int32_t group = 0;
  bool all_big_or_group = true;
  for (int32_t i = 0; i < n; ++i) {
    const double c = cut[i];
    if (c == 0.0) continue;
    const int32_t j = index[i];
    const double r = ranges[i];
    const double lc = link_coef(j);
    auto small = [&](double mag) {
      // With an infinite range the small terms cannot be shown to fall short of b, which rules out
      // the covering cut.
      if (r >= BB_INF) infinite_small = true;
      else S += mag * r;
    };
    if (lc > 0.0 && sign * a[i] > 0.0) {
      // A linked column that is on is at least lc, so the coefficient (b + tau) / lc already
      // reaches b there: lc = 2 and b = 6 give 3 + tau / 2.
      if (c * lc < b - 1e-10) small(c);
      else cut[i] = (b + tau) / lc;
      all_big_or_group = false;
    } else if (is_integer(j)) {
      if (std::fabs(c) < b - 1e-10) {
        small(std::fabs(c));
        if (group == 0 || std::fabs(std::fabs(c) - m_group) <= 1e-10) {
          if (group == 0) m_group = std::fabs(c);
          R_group += r;
          ++group;
        } else {
          all_big_or_group = false;
        }
      } else {
        // One unit of a big term covers b alone, so any excess is cut off. In -5*y1 + 3*y2 >= -1
        // with y1 of range 1, b is 4, -5 becomes -4 and beta 4 - 4 = 0: -4*y1 + 3*y2 >= 0.
        cut[i] = c < 0.0 ? -b : b;
      }
    } else {
      small(std::fabs(c));
      all_big_or_group = false;
    }
    if (cut[i] < 0.0) beta += cut[i] * r;
  }
  bool rounded = false;
  // 5*y1 + 3*y2 >= 4 with y2 of range 1 has S = 3, so y1 must help and the cut is 4*y1 >= 4. S = 0
  // would leave nothing to drop.
  if (!infinite_small && S > 0.0 && S < b - (std::fabs(b) + 1.0) * 1e-5) {
    // 5. Covering cut: the small terms together never reach b.
    for (int32_t i = 0; i < n; ++i) {
      const double c = cut[i];
      if (c == 0.0 || !is_small(i)) continue;
      // Takes back the share step 4 put into beta for this term.
      if (c < 0.0) beta -= c * ranges[i];
      cut[i] = 0.0;
    }
  } else if (N8 == N && all_big_or_group && N > 2 && group >= 2) {
    // 6. Rounded cut: the small terms share one magnitude.
    double k = std::trunc(b / m_group);
    // k is b / m_group rounded up, the units of small terms needed: b = 7 and magnitude 3 give 2,
    // then 3 since 6 < 7. Small terms get 1, big ones 3, and the right-hand side is 3.
    if (m_group * k < b - (b + 1.0) * 1e-5) k += 1.0;
    const double z = R_group * m_group < b - (std::fabs(b) + 1.0) * 1e-5 ? 0.0 : 1.0;
    // At k = b, as with magnitude 1 and b = 7, the result of step 4 stands.
    if (std::fabs(k - b) > 1e-10) {
      double nb = k;
      for (int32_t i = 0; i < n; ++i) {
        const double c = cut[i];
        if (c == 0.0) continue;
        const double mag = is_small(i) ? z : k;
        cut[i] = c < 0.0 ? -mag : mag;
        if (cut[i] < 0.0) nb += cut[i] * ranges[i];
      }
      beta = nb;
      rounded = true;
    }
  } else if (N == 2 && N8 == 2 && b > 1e-5) {
    // 7. Two integral terms without a common divisor: a facet of their
    // integer hull, found by walking its vertices (k(t), t).
    int32_t e[2] = {-1, -1};
    for (int32_t i = 0, k = 0; i < n && k < 2; ++i)
      if (cut[i] != 0.0) e[k++] = i;
    double A = std::fabs(a[e[0]]);
    double B = std::fabs(a[e[1]]);
    // A divisor of 1 is none: integral magnitudes are then coprime.
    const bool coprime =
        std::min(A, B) == 0.0 || cut_real_gcd(A, B, 1e-7 * std::min(A, B)) <= 1.0;
    if (A > B) {
      std::swap(A, B);
      std::swap(e[0], e[1]);
    }
    if (coprime && A > 0.0) {
      // A vertex below 0 is the point 0 of the first term's range.
      auto kt = [&](double t) { return std::max(0.0, std::trunc((b - t * B) / A + 0.99999)); };
      // From t = T on the second term reaches b alone. For 3*k + 8*t >= 7, T = 1, kt(0) = 3 and
      // kt(1) = 0, so Q = 1, P = 3, R = 3 and the facet is k + 3*t >= 3.
      const double T = std::trunc(b / B + 0.99999);
      double t = 0.0, Q = 0.0, P = 0.0, R = 0.0;
      while (t < T) {
        double best = t + 1.0;
        double best_slope = kt(t) - kt(t + 1.0);
        for (double tp = t + 2.0; tp <= T; tp += 1.0) {
          const double slope = (kt(t) - kt(tp)) / (tp - t);
          // The steepest drop keeps the other points on or above the edge; >= takes the farthest
          // point of a tie, so collinear points make one edge.
          if (slope >= best_slope) {
            best_slope = slope;
            best = tp;
          }
        }
        Q = best - t;
        P = kt(t) - kt(best);
        R = kt(t) * Q + t * P;
        const double g = static_cast<double>(
            cut_int_gcd(static_cast<int32_t>(P), static_cast<int32_t>(Q)));
        if (g > 1.0) {
          Q /= g;
          P /= g;
          R /= g;
        }
        t = best;
      }
      auto toward = [&](int32_t i) {
        const double v = point(index[i]);
        return sign * a[i] >= 0.0 ? v : ranges[i] - v;
      };
      // The facet replaces the reduced row only if the point violates it, with negative terms
      // measured down from their range.
      if (T >= 1.0 && Q > 0.0 && R - (Q * toward(e[0]) + P * toward(e[1])) > 0.0) {
        const double c1 = sign * a[e[0]] < 0.0 ? -Q : Q;
        const double c2 = sign * a[e[1]] < 0.0 ? -P : P;
        cut[e[0]] = c1;
        cut[e[1]] = c2;
        beta = R;
        if (c1 < 0.0) beta += c1 * ranges[e[0]];
        if (c2 < 0.0) beta += c2 * ranges[e[1]];
        rounded = true;
      }
    }
  }
  // 8. Output.
  *cut_rhs = beta;
  *cut_dir = -1;
  if (sign < 0.0) {
    for (int32_t i = 0; i < n; ++i) cut[i] = -cut[i];
    *cut_rhs = -*cut_rhs;
    *cut_dir = 1;
  }
  if (!rounded && b < 0.1) {
    double cmax = 0.0;
    for (int32_t i = 0; i < n; ++i) cmax = std::max(cmax, std::fabs(cut[i]));
    // Exact equality works because step 4 stored b itself in the big terms. Dividing makes the
    // largest coefficient 1: 0.05 and 0.02 with b = 0.05 become 1 and 0.4. Step 3 let only b above
    // 1e-4 through.
    if (cmax == b) {
      for (int32_t i = 0; i < n; ++i) cut[i] /= b;
      *cut_rhs /= b;
    }
  }
}
