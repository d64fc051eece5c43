// Divisor search and cut rounding: picks a divisor from the integer
// coefficients of a complemented greater-or-equal row, moves it so that the
// divided right-hand side has a usable fractional part, rounds the divided
// row into a cut, tries the neighbouring divisors and keeps the best cut by
// its normalised violation; the flip improvement and the coefficient
// tightening work on a found cut or on the row.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_rounding_entry.h"
#include "bnb/cuts/divbandb_rounding_kernel.h"
#include "bnb/cuts/divbandb_workspace.h"

namespace {

// Stands for "no limit": a room of this size switches capping off, and the sums of negative terms
// are pinned to it instead of growing further.
constexpr double kBig = 1e30;
constexpr double kHugeCoef = 1e8;
constexpr double kBetaFloor = 0.0001;

double min_tol(double magnitude, double divisor, double kernel_tol) {
  return std::min(std::max(1.0, magnitude / divisor) * kernel_tol, 0.0009);
}

// Rounds v up, treating a value within t above an integer as that integer;
// magnitudes of 1e8 or more stay unrounded.
double ceil_tol(double v, double t) {
  if (std::fabs(v) >= kHugeCoef) return v;
  // For negative v rounding up is truncation toward zero, so t is added to the absolute value
  // first: -2.3 gives -2, and with t = 1e-9 the value -1.9999999999 gives -2 rather than -1.
  if (v < 0.0) return -std::trunc(-v + t);
  double c = std::trunc(v);
  if (c < v - t) c += 1.0;
  return c;
}

// A semicontinuous column: lower bound 0 and the same binary bounding it
// from above and below, so that it is 0 or at least *b (the lower bound
// coefficient) up to its upper bound *u.
bool usable_bound(const RoundingRow& r, int32_t i, double* b, double* u) {
  // An entry measured from its upper end is refused: its distance is not 0 when the column is 0,
  // so the argument "0 or at least b" does not carry over.
  if (r.ws == nullptr || r.index[i] < 0) return false;
  const int32_t j = r.index[i];
  if (j >= r.ncol || r.ws->lower == nullptr || r.ws->lower[j] != 0.0) return false;
  if (r.ws->vub_link == nullptr || r.ws->var_bound_link == nullptr ||
      r.ws->var_bound_coef == nullptr)
    return false;
  // Link values below 1 mean no linked variable. Both links must agree, as two different binaries
  // would not force the column to be 0 or at least b.
  if (r.ws->vub_link[j] < 1 || r.ws->vub_link[j] != r.ws->var_bound_link[j]) return false;
  *b = r.ws->var_bound_coef[j];
  *u = r.ws->upper[j];
  return *u > 0.0 && *u < 1e28 && *b > 0.0;
}

// Rounds one row at a given divisor and reports where the next useful divisors lie. The cut array
// is input as well as output: a partial rounding reads the coefficients of the previous pass, or
// the caller's weights at first, to decide which entries take part.
struct Rounding {
  const RoundingRow& row;
  const double* coef;
  double* cut;
  double room;      // for capping integer coefficients
  bool shifted;     // the mixed builder's shifted treatment
  // The smallest of the three tolerances, used when coefficients are rounded up, so that a
  // coefficient is pulled down to the integer below only when it is really close to it.
  double t9;
  // Outputs of one rounding.
  double larger, smaller;
  double max_ratio, min_ratio;

  Rounding(const RoundingRow& r, const double* a, double* c)
      : row(r), coef(a), cut(c), room(kBig), shifted(false),
        t9(std::min({r.zero_tol, r.feas_tol, r.kernel_tol})), larger(0), smaller(0),
        max_ratio(0), min_ratio(0) {}

  // Coefficient as the divisor comparisons see it. It applies only the plain cap; the sharper caps
  // and coefficients for semicontinuous columns exist in round() alone, so gain() estimates the
  // change rather than repeating the rounding.
  double capped(int32_t i) const {
    const double a = coef[i];
    return room < kBig && room < a ? room : a;
  }

  // Rounds every entry (round_all) or the entries the pass kept, for divisor
  // delta with fractional part f.
  void round(double delta, double f, bool round_all, bool ratios) {
    const double rm = room < row.zero_tol ? 0.0 : room;
    // Both start at delta, so a caller that finds them unchanged knows that no neighbouring
    // divisor is worth trying.
    larger = smaller = delta;
    if (ratios) {
      max_ratio = 0.0;
      min_ratio = 10.0 * delta;
    }
    int32_t neg_vb = 0, capped_count = 0;
    for (int32_t i = 0; i < row.n; ++i) {
      double a = coef[i];
      const double r = row.range[i];
      // An entry without range cannot leave its bound and contributes nothing. Writing 0 also
      // removes it from later partial passes if its coefficient is positive.
      if (std::fabs(a) <= row.zero_tol || r <= 0.0) {
        cut[i] = 0.0;
        continue;
      }
      // In a partial pass a positive entry with weight 0 stays out, while negative entries are
      // rounded again even from 0, since a smaller divisor can turn a 0 into -1.
      if (!round_all && cut[i] == 0.0 && a >= 0.0) continue;
      double b = 0.0, u = 0.0;
      const bool vb = usable_bound(row, i, &b, &u);
      if (!divbandb_rounding_is_integer(row, i)) {
        if (a > 0.0 || shifted) {
          if (!shifted && vb && a > 0.0) {
            // A semicontinuous column at b or above meets the row alone when
            // a b exceeds the room, and its term is linear between 0 and u.
            if (a * b > rm) {
              a = (rm + row.feas_tol) / b;
              ++capped_count;
            }
            // The usual coefficient of a continuous term is a / (delta f), so a small f makes it
            // large. For a semicontinuous column the alternative spreads a correction over u: with
            // a / delta = 1, b = 2.5, f = 0.5 and u = 10, c is 2, cb is 3 and alt is 2 + (3 - 5) /
            // 10 = 1.8. The lower value gives the stronger cut.
            double c = a / (delta * f);
            const double cb = ceil_tol(a / delta * b, t9);
            const double alt = c + (cb - (a / delta) * b / f) / u;
            if (alt < c) c = alt;
            cut[i] = c;
          } else {
            cut[i] = a / (delta * f);
          }
        } else if (vb && a < 0.0) {
          // A negative continuous term would otherwise be dropped to 0. The linked binary permits
          // a small negative slope: a = -3, b = 2, delta = 4 and u = 5 give -trunc(1.5) / 5 =
          // -0.2.
          const double c = -std::trunc(std::fabs(a * b / delta) + t9) / u;
          cut[i] = c;
          if (std::fabs(c) > row.zero_tol) ++neg_vb;
        } else {
          cut[i] = 0.0;
        }
        continue;
      }
      // Integer entry: a coefficient beyond the room is capped at it.
      if (rm < kBig && rm < a) {
        a = rm;
        ++capped_count;
      }
      // A nonzero value of this column is at least b, so a b has to cover the room, not a alone: b
      // = 3, room 6 and a = 4 lower a to 2.
      if (vb && b > 1.0 && a > 0.0 && rm < kBig && a * b > rm) {
        a = rm / b;
        ++capped_count;
      }
      const double q = a / delta;
      double c = ceil_tol(q, t9);
      if (vb && b > 1.5 && q > 0.0) {
        const double cb = ceil_tol(b * q, t9);
        if (std::fabs(cb) < kHugeCoef) {
          // Same idea for an integer column: the rounded value at b is spread over the range. With
          // q = 0.5, b = 3 and u = 10, c is 1 and cb is 2, so the coefficient falls to 1 + (2 - 3)
          // / 10 = 0.9. The result need not be an integer.
          const double c2 = c + (cb - b * c) / u;
          if (c2 < c) c = c2 <= 0.0 ? 0.0 : c2;
        }
      }
      // Compares with the previous cut, so it must run before cut[i] is overwritten. A full
      // rounding collects no ratios and leaves max_ratio at 0 and min_ratio at 10 delta.
      if (ratios && !round_all && c != 0.0 && std::fabs(c) < kHugeCoef &&
          divbandb_rounding_distance(row, i) > row.kernel_tol) {
        const double old = cut[i];
        double ratio = kBig;
        if (c > 0.0 && old != 0.0) ratio = c / old;
        if (c < 0.0) ratio = old / c;
        max_ratio = std::max(max_ratio, ratio);
        min_ratio = std::min(min_ratio, ratio);
      }
      cut[i] = c;
      // The quotient lies just past an integer, so a slight move of the divisor lowers this
      // coefficient by one. The margin e carries the new quotient over that integer despite
      // rounding error.
      if (std::fabs(c) < kHugeCoef && c - q >= 0.9991) {
        const double e = std::min((std::fabs(c) + 1.0) * std::max(row.kernel_tol, 1e-5), 0.0009);
        if (coef[i] <= 0.0) {
          // A slightly smaller divisor makes a negative coefficient more negative: a = -1.9995 at
          // delta 1 rounds to -1, and 1.9995 / 2.00002 = 0.99974 makes it -2. Taking the minimum
          // moves far enough for all such entries.
          smaller = std::min(smaller, std::fabs(coef[i]) / ((1.0 - c) + e));
        } else if (c > 1.0) {
          larger = std::max(larger, a / ((c - 1.0) - e));
        }
      }
    }
    // The room counts negative integer entries only, so a cap relies on the negative continuous
    // terms being dropped from the row. A cut with capped coefficients therefore may not keep
    // negative continuous coefficients, and they go back to 0. This needs a second loop because a
    // cap can come after such an entry.
    if (neg_vb > 0 && capped_count > 0)
      for (int32_t i = 0; i < row.n; ++i)
        if (!divbandb_rounding_is_integer(row, i) && cut[i] < 0.0 && !shifted) cut[i] = 0.0;
  }

  // Gain of moving to divisor d2 (ceiling k2 as right-hand side) over the
  // current cut with right-hand side rhs; lowered/raised report the
  // direction of the coefficient changes.
  double gain(double d2, double rhs2, double rhs, bool* lowered, bool* raised) const {
    // Change of the plain violation, right-hand side minus activity, at the LP point: the move of
    // the right-hand side plus the activity saved by lower coefficients. Continuous entries are
    // not counted; build_mixed accounts for them separately.
    double g = rhs2 - rhs;
    *lowered = *raised = false;
    for (int32_t i = 0; i < row.n; ++i) {
      if (std::fabs(coef[i]) <= row.zero_tol || row.range[i] <= 0.0) continue;
      if (!divbandb_rounding_is_integer(row, i)) continue;
      const double c2 = ceil_tol(capped(i) / d2, t9);
      const double d = cut[i] - c2;
      if (d > 0.0) *lowered = true;
      if (d < 0.0) *raised = true;
      g += d * divbandb_rounding_distance(row, i);
    }
    return g;
  }
};

// Turns a starting divisor into a cut. With work it keeps the best cut found there while the cut
// array serves as scratch; without work the cut array itself holds the latest cut. One builder
// serves one separation, since it carries state between candidates.
struct Builder {
  const RoundingRow& row;
  Rounding rd;
  double beta;
  double magnitude;
  double tol;  // max(kernel_tol, 0.0001)
  int32_t noninteger_row;
  double* work;  // the kept cut, or null
  // Cleared by the first next_candidate call that sees a negative beta with ceiling 0, so the
  // number and order of those calls affect the divisors that follow.
  bool first_zero_ceiling = true;

  Builder(const RoundingRow& r, const double* a, double* c, double b, double mag, int32_t nonint,
          double* w)
      : row(r), rd(r, a, c), beta(b), magnitude(mag),
        tol(std::max(r.kernel_tol, kBetaFloor)), noninteger_row(nonint), work(w) {}

  double t_at(double d) const { return min_tol(magnitude, d, row.kernel_tol); }
  double h_at(double d) const {
    return divbandb_fraction_tolerance(noninteger_row, tol, magnitude, d);
  }

  // Next divisor of the scale sequence, which about doubles the ceiling k. For positive beta the
  // quotient becomes 2k - 1 + e, whose ceiling is 2k: beta = 5 and d = 3 give k = 2, and with e =
  // 0.001 the next divisor is 5 / 3.001, with ceiling 4. Aiming just above an integer gives the
  // largest divisor for that ceiling, hence the smallest positive coefficients.
  double next_candidate(double k, double d) {
    const double e = std::max(10.0 * h_at(d), 0.001);
    if (beta > 0.0) return beta / (2.0 * k - 1.0 + e);
    // Doubling a ceiling of 0 would stay at 0, so the first time the quotient is aimed at -2 + e,
    // which has ceiling -1.
    if (k == 0.0 && first_zero_ceiling) {
      first_zero_ceiling = false;
      return -beta / (2.0 - e);
    }
    const double ak = std::fabs(k);
    // For k below -2 the quotient becomes 2k + e with ceiling 2k + 1, so k = -3 leads to -5;
    // otherwise it becomes 2k - 1 + e with ceiling 2k, so k = -2 leads to -4.
    return -k > 2.0 ? -beta / (2.0 * ak - e) : -beta / (2.0 * ak + 1.0 - e);
  }

  // Divisor enlargement on the first cut of the pure-integer builder.
  bool enlarge(double* delta, double* rhs) {
    double min1 = kBig, min2 = kBig;
    bool has1 = false, has2 = false;
    for (int32_t i = 0; i < row.n; ++i) {
      const double a = rd.coef[i];
      if (a == 0.0 || !divbandb_rounding_is_integer(row, i) || row.range[i] <= 0.0) continue;
      if (divbandb_rounding_distance(row, i) <= 0.0) continue;
      const double c = rd.cut[i];
      if (std::fabs(c) >= kHugeCoef) return false;
      const double aa = rd.capped(i);
      if (c > 1.0) {
        // Divisor at which this coefficient drops by one; min1 is the nearest of them, and a
        // smaller step would save nothing.
        min1 = std::min(min1, aa / (c - 1.001));
        has1 = true;
      } else if (c <= -1.0) {
        // Largest divisor, less a margin, that leaves this negative coefficient as strong as it
        // is. Both operands are negative, so the quotient is positive. min2 is the limit over
        // these entries.
        min2 = std::min(min2, aa / (c - 0.001));
        has2 = true;
      }
    }
    if (!has1 || (has2 && !(min1 < min2))) return false;
    double k = 0.0;
    (void)divbandb_scaled_ceiling(&k, beta, min1, magnitude, row.kernel_tol);
    k = std::max(k, 1.0);
    // Having reached min1, goes on to the largest divisor with the same ceiling there: beta = 7
    // and min1 = 3 give k = 3, and with a margin of 0.001 the divisor 7 / 2.001 = 3.498. Passing
    // min2 would weaken a negative coefficient, so it stops there.
    double nd = beta / (k - 1.0 + std::max(10.0 * h_at(min1), 0.001));
    if (has2 && min2 <= nd) nd = min2;
    if (!(nd > 0.0)) return false;
    double g = 0.0;
    for (int32_t i = 0; i < row.n; ++i) {
      const double a = rd.coef[i];
      if (a == 0.0 || !divbandb_rounding_is_integer(row, i) || row.range[i] <= 0.0) continue;
      const double z = divbandb_rounding_distance(row, i);
      const double c = rd.cut[i];
      if (z <= 0.0 || !(c > 1.0 && c < kHugeCoef)) continue;
      g += z * (c - ceil_tol(rd.capped(i) / nd, row.kernel_tol));
    }
    double k2 = 0.0, gap2 = 0.0;
    if (divbandb_is_fractional(noninteger_row, &k2, &gap2, beta, nd, magnitude, row.kernel_tol,
                               tol) == 0)
      return false;
    // g is the activity saved at the LP point and *rhs - k2 the right-hand side given up, so the
    // violation has to grow by more than kernel_tol.
    if (!(g > row.kernel_tol + *rhs - k2)) return false;
    *delta = nd;
    *rhs = k2;
    rd.round(nd, 1.0 - gap2, true, true);
    return true;
  }

  // The pure-integer builder. Returns 1 when a cut exists (kept in work, or
  // left in the cut array without work).
  int build_integer(double delta, int32_t keep_scale, double scale_in, RoundingResult* out) {
    const int32_t n = row.n;
    double m = 1.0;
    // The replay of a scale is used for a nonnegative right-hand side only; a negative one starts
    // the search afresh at scale 1.
    if (beta < 0.0) keep_scale = 0;
    bool kept = false, found = false;
    double kept_v = 0.0, kept_div = 0.0, kept_rhs = 0.0;
    double cand = 0.0;
    for (int32_t step = 0;; ++step) {
      // 1. Ceiling at delta (or at the divisor the sequence reaches at the
      // requested scale).
      double k = 0.0;
      double g = divbandb_scaled_ceiling(&k, beta, delta, magnitude, row.kernel_tol);
      if (keep_scale != 0) {
        // Replays the sequence up to scale_in without building the cuts between. Since m is
        // doubled before the test, scale 1 makes no move and scale 4 makes two.
        m *= 2.0;
        while (m <= scale_in) {
          const double nd = next_candidate(k, delta);
          if (!(nd > 0.0)) break;
          delta = nd;
          g = divbandb_scaled_ceiling(&k, beta, delta, magnitude, row.kernel_tol);
          m *= 2.0;
        }
      }
      if (work == nullptr && keep_scale == 0) out->scale = m;
      // 2. A divided right-hand side too near an integer moves delta once.
      double h = h_at(delta);
      // Aims the quotient at k - 1 + 10 h, clear of both integers, for either sign of beta. A
      // single retry is made; if the new divisor fails as well, the search ends and a cut already
      // kept in work remains usable.
      if (g <= t_at(delta) || std::fabs(1.0 - g) < h) {
        delta = beta > 0.0 ? beta / (std::max(k, 1.0) - 1.0 + 10.0 * h)
                           : -beta / ((1.0 - k) - 10.0 * h);
        if (!(delta > 0.0)) break;
        g = divbandb_scaled_ceiling(&k, beta, delta, magnitude, row.kernel_tol);
        h = h_at(delta);
        if (g <= t_at(delta) || std::fabs(1.0 - g) < h || std::fabs(k) >= kHugeCoef) {
          if (work == nullptr) out->sense = 0;
          break;
        }
      }
      double rhs = k;
      // 3. The cut at delta.
      found = true;
      if (work == nullptr) out->sense = -1;
      // Taken from the divisor before any switch; try_divisor replaces it when it moves delta.
      cand = next_candidate(k, delta);
      const bool first = step == 0;
      // The first step rounds all entries, which makes the weights passed in by the caller
      // irrelevant here. Later steps leave out the positive entries whose coefficient was 0.
      rd.round(delta, 1.0 - g, first, true);
      // 4. The neighbouring divisors where a coefficient changes.
      bool switched_larger = false, switched_smaller = false;
      auto try_divisor = [&](double d2) {
        double k2 = 0.0, g2 = 0.0;
        if (divbandb_is_fractional(noninteger_row, &k2, &g2, beta, d2, magnitude,
                                   row.kernel_tol, tol) == 0)
          return false;
        bool lowered = false, raised = false;
        const double gn = rd.gain(d2, k2, rhs, &lowered, &raised);
        // On equal gain the move is accepted only if coefficients went down and none went up.
        if (!(gn > 0.0 || (gn == 0.0 && lowered && !raised))) return false;
        delta = d2;
        rhs = k2;
        cand = next_candidate(k2, delta);
        rd.round(delta, 1.0 - g2, true, true);
        return true;
      };
      // Copied first, because an accepted try_divisor rounds again and overwrites rd.larger and
      // rd.smaller.
      const double big = rd.larger, small = rd.smaller;
      if (big > delta + row.kernel_tol) switched_larger = try_divisor(big);
      if (!switched_larger && small > 0.0 && small < delta - row.kernel_tol)
        switched_smaller = try_divisor(small);
      // 5. Keep the better cut.
      bool kept_now = false;
      if (work != nullptr) {
        const double v = divbandb_rounding_violation(row, rd.cut, rhs, -1);
        // A cut from a larger divisor must be strictly better. One from a smaller divisor may tie,
        // but no coefficient may have doubled, unless it is the first violated cut.
        if (!kept || (kept_v <= 0.0 && v > 0.0) || (kept_div < delta && v > kept_v) ||
            (kept_div > delta && rd.max_ratio < 2.0 && v >= kept_v)) {
          std::memcpy(work, rd.cut, sizeof(double) * n);
          kept = kept_now = true;
          kept_rhs = rhs;
          kept_div = delta;
          kept_v = v;
          if (keep_scale == 0) out->scale = m;
        }
      } else {
        // The cut array now holds this step's cut, so divisor and right-hand side are updated
        // every time to stay in step with it.
        out->divisor = delta;
        out->rhs = rhs;
      }
      // 6. A larger divisor for the first cut.
      if (first && work != nullptr && rhs > 2.0 && beta >= 0.0 && keep_scale == 0 && m == 1.0) {
        double ed = delta, er = rhs;
        if (enlarge(&ed, &er)) {
          std::memcpy(work, rd.cut, sizeof(double) * n);
          kept_v = divbandb_rounding_violation(row, rd.cut, er, -1);
          kept_div = ed;
          kept_rhs = er;
          if (er <= 1.0) break;
        }
      }
      // 7. Stops by the coefficient ratios.
      if (work == nullptr) {
        if (rd.max_ratio > 2.0 || rd.min_ratio >= 2.0) break;
      } else if (!first && !kept_now) {
        if (switched_larger) break;
        if (switched_smaller && (rd.min_ratio >= 2.0 || rd.max_ratio > 2.0)) break;
      }
      // 8. The next scale.
      if (!(cand > 0.0) || keep_scale != 0 || (beta < 0.0 && work == nullptr)) break;
      delta = cand;
      m *= 2.0;
      // Scales 1, 2, 4 and 8 are tried, so the loop builds cuts in at most four steps.
      if (m > 8.0) break;
    }
    if (work != nullptr) {
      if (!kept) return 0;
      out->rhs = kept_rhs;
      out->divisor = kept_div;
      return 1;
    }
    return found && out->sense == -1 ? 1 : 0;
  }

  // The builder for rows with continuous entries of positive coefficient.
  int build_mixed(double delta, int32_t side, double room, double pos_activity,
                  int32_t strict_room, int32_t bound_analysis, RoundingResult* out) {
    const int32_t n = row.n;
    // 1. Activities and bounds of the integer part.
    double s = 0.0, r_int = beta, low = beta;
    int32_t neg_cont = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double a = rd.coef[i];
      const double r = row.range[i];
      if (std::fabs(a) <= row.zero_tol || r <= 0.0) continue;
      if (!divbandb_rounding_is_integer(row, i)) {
        if (a < 0.0) {
          s += a * divbandb_rounding_distance(row, i);
          ++neg_cont;
        }
      } else if (a <= 0.0) {
        if (r_int < kBig) r_int = r >= kBig ? kBig : r_int - a * r;
      } else if (low > -kBig) {
        low = r >= kBig ? -kBig : low - a * r;
      }
    }
    double b = beta, c = 0.0;
    double p = pos_activity;
    if (bound_analysis != 0) {
      // 2. and 3. The right-hand side to round and the continuous shift.
      if (strict_room != 0 && r_int < p && std::fabs(beta - r_int) > kBetaFloor) return 0;
      if (low >= 0.0) {
        if (s < 0.0 || (beta > 0.0 && beta - low > kBetaFloor)) return 0;
      } else if (neg_cont > 0 && low > -kBig && std::fabs(beta - low) > kBetaFloor &&
                 beta < 0.0) {
        // The continuous part can never be below low, so its excess over low acts as one
        // nonnegative continuous term y and the row reads integer part + y >= beta - low. For beta
        // = -1 and one integer entry with coefficient 2 and range 3, low is -7 and the right-hand
        // side to round becomes 6. Negative continuous terms belong to y, hence p += s and the
        // shifted rounding.
        b = beta - low;
        c = low;
        p += s;
        rd.shifted = true;
      }
    }
    // The same shift applied to the room, because the caps must refer to b and not to beta.
    rd.room = room < kBig ? room - c : room;
    // 4. A fractional part near 0 or 1 moves delta.
    double k = 0.0;
    double g = divbandb_scaled_ceiling(&k, b, delta, magnitude, row.kernel_tol);
    double h = std::max(h_at(delta), kBetaFloor);
    double nd = 0.0;
    // A fraction near 0 would make the continuous coefficients huge, so the quotient is aimed at a
    // fraction of 0.99.
    if (g > t_at(delta) && std::fabs(1.0 - g) < h) {
      nd = b <= 0.0 ? -b / (1.01 - k) : b / (std::max(k, 1.0) + 0.99);
    } else if (g <= t_at(delta)) {
      if (b <= 0.0)
        nd = -b / (0.01 - k);
      else
        nd = side == 0 ? b / (std::max(k, 1.0) + 0.99) : b / (std::max(k, 1.0) - 0.01);
    }
    if (nd != 0.0) {
      if (!(nd > 0.0)) return 0;
      delta = nd;
      g = divbandb_scaled_ceiling(&k, b, delta, magnitude, row.kernel_tol);
      h = std::max(h_at(delta), kBetaFloor);
    }
    // 5. The cut at delta.
    if (g <= t_at(delta) || std::fabs(1.0 - g) < h || k >= kHugeCoef) return 0;
    // c undoes the shift: y / (delta f) contains -c / (delta f), which moves to the right-hand
    // side. Without a shift c is 0 and the right-hand side is the ceiling.
    double rhs = k + c / (delta * (1.0 - g));
    if (work == nullptr) out->sense = -1;
    rd.round(delta, 1.0 - g, false, false);
    // 6. The neighbouring divisors.
    auto try_divisor = [&](double d2) {
      double k2 = 0.0, g2 = 0.0;
      if (divbandb_is_fractional(noninteger_row, &k2, &g2, b, d2, magnitude, row.kernel_tol,
                                 tol) == 0)
        return false;
      const double rhs2 = k2 + c / (d2 * (1.0 - g2));
      bool lowered = false, raised = false;
      const double gn = rd.gain(d2, rhs2, rhs, &lowered, &raised);
      if (!(gn > 0.0 || (gn == 0.0 && lowered && !raised))) return false;
      // gain() leaves out continuous entries, so the integer gain must also exceed the growth of
      // their activity p / (delta f).
      if (!(gn > p / (d2 * (1.0 - g2)) - p / (delta * (1.0 - g)))) return false;
      delta = d2;
      k = k2;
      g = g2;
      rhs = rhs2;
      rd.round(delta, 1.0 - g, false, false);
      return true;
    };
    const double big = rd.larger, small = rd.smaller;
    bool took = false;
    if (big > delta + row.kernel_tol) took = try_divisor(big);
    if (!took && small > 0.0 && small < delta - row.kernel_tol) (void)try_divisor(small);
    // 7. Keep the cut.
    out->divisor = delta;
    out->rhs = rhs;
    if (work == nullptr) return 1;
    double best = divbandb_rounding_violation(row, rd.cut, rhs, -1);
    // The trials below round into the cut array, so the best cut has to be saved first.
    std::memcpy(work, rd.cut, sizeof(double) * n);
    // 8. Up to four further divisors.
    for (int32_t trial = 0; trial < 4; ++trial) {
      // Each trial moves the quotient toward an integer. For b <= 0 the gap to the ceiling is
      // halved. For positive b with k = 3 and f = 0.6, side 0 aims at 2.7 and side 1 at 3.3, whose
      // ceiling is 4. The first trial that does not improve ends the search.
      const double f = 1.0 - g;
      double d2;
      if (b <= 0.0)
        d2 = -b / ((1.0 - f) * 0.5 - k);
      else
        d2 = side == 0 ? b / (std::max(k, 1.0) - f * 0.5) : b / (k + f * 0.5);
      if (!(d2 > 0.0) || !std::isfinite(d2)) break;
      double k2 = 0.0;
      const double g2 = divbandb_scaled_ceiling(&k2, b, d2, magnitude, row.kernel_tol);
      if (g2 <= t_at(d2) || std::fabs(1.0 - g2) <= h_at(d2) || k2 >= kHugeCoef) break;
      const double rhs2 = k2 + c / (d2 * (1.0 - g2));
      rd.round(d2, 1.0 - g2, false, false);
      const double v = divbandb_rounding_violation(row, rd.cut, rhs2, -1);
      if (!(v > best)) break;
      best = v;
      std::memcpy(work, rd.cut, sizeof(double) * n);
      delta = d2;
      k = k2;
      g = g2;
      rhs = rhs2;
      out->divisor = delta;
      out->rhs = rhs;
    }
    return 1;
  }
};

}  // namespace

// Moves the divisor so that beta / d lies just above an integer, which gives the highest ceiling
// for a divisor of that size. Side 0 looks for a smaller divisor, any other side for a larger one;
// a fraction already between h and 10 h is left alone.
double divbandb_adjust_divisor_positive_rhs(int32_t side, int32_t noninteger_row, double beta,
                                            double candidate, double magnitude,
                                            double kernel_tol) {
  // Floor for the divisor relative to the size of the row: magnitude 500 gives 0.0005. It keeps
  // the quotients from getting out of hand.
  const double d0 = std::clamp(magnitude / 1e6, 1e-6, 0.01);
  double d = std::max(d0, candidate);
  double k = 0.0;
  const double g = divbandb_scaled_ceiling(&k, beta, d, magnitude, kernel_tol);
  k = std::max(k, 1.0);
  const double h = divbandb_fraction_tolerance(noninteger_row, std::max(kernel_tol, kBetaFloor),
                                               magnitude, d);
  if (g >= 1.0 - h || g < 1.0 - 10.0 * h) {
    const double e = std::max(10.0 * h, 0.001);
    // Largest divisor with ceiling k, less the margin e. For beta = 7, d = 3 and e = 0.001, k is 3
    // and d1 is 3.498. Side 1 takes it; side 0 needs a smaller divisor and goes on to the next
    // ceiling, 7 / 3.001 = 2.333.
    const double d1 = beta / (k - 1.0 + e);
    if (side == 0)
      d = d1 < d ? d1 : beta / (k + e);
    else if (d1 >= d)
      d = d1;
  }
  return d;
}

// Counterpart for beta < 0, where a larger divisor raises the quotient toward 0 and weakens the
// ceiling's pull. divbandb_rounding_separate passes side 1 here.
double divbandb_adjust_divisor_negative_rhs(int32_t side, int32_t noninteger_row, double beta,
                                            double candidate, double magnitude,
                                            double kernel_tol) {
  const double d0 = std::clamp(magnitude / 1e6, 1e-6, 0.01);
  const double d = std::max(d0, candidate);
  double k = 0.0;
  const double g = divbandb_scaled_ceiling(&k, beta, d, magnitude, kernel_tol);
  const double h = divbandb_fraction_tolerance(noninteger_row, std::max(kernel_tol, kBetaFloor),
                                               magnitude, d);
  if (1.0 - 10.0 * h <= g && g < 1.0 - h) return d;
  const double e = std::max(10.0 * h, 0.001);
  // d1 keeps the ceiling k and d2 has ceiling k + 1. For beta = -7, d = 3 and e = 0.001, k is -2,
  // d1 is 7 / 2.999 = 2.334 and d2 is 7 / 1.999 = 3.502. With k = 0, d2 is negative and the
  // maximum with d discards it.
  const double d1 = -beta / ((1.0 - k) - e);
  const double d2 = beta / (k + e);
  const bool near = (k > -1.0 || g >= std::max(h, 0.001)) && k > -2.0 && noninteger_row == 0;
  if (side == 1) {
    if (d <= d1) return d1;
    return near ? d : std::max(d, d2);
  }
  return near ? std::min(d, d1) : std::max(d, d2);
}

void divbandb_rounding_separate(const RoundingRow& row, double* coef, double* cut, double beta,
                                double max_abs_coef, int32_t noninteger_row, int32_t strict_room,
                                int32_t keep_scale, double scale_in, int32_t want_tighten,
                                int32_t bound_analysis, double* work, int32_t work_size,
                                RoundingResult* out) {
  // 1. Outputs cleared; a right-hand side near 0 gives nothing.
  const double tol = std::max(row.kernel_tol, kBetaFloor);
  out->sense = 0;
  out->pure_integer = 0;
  out->tighten_possible = 0;
  out->divisor = 0.0;
  out->rhs = 0.0;
  out->scale = keep_scale != 0 ? scale_in : 1.0;
  const int32_t n = row.n;
  // A divisor cannot give a right-hand side this close to 0 a usable fraction, and the adjustments
  // scale beta.
  if (std::fabs(beta) < kBetaFloor) return;
  // 2. The room of the row.
  double neg_room = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = coef[i];
    const double r = row.range[i];
    if (a >= 0.0 || r <= 0.0 || !divbandb_rounding_is_integer(row, i)) continue;
    neg_room = (r >= kHugeCoef || neg_room >= kBig) ? kBig : neg_room - a * r;
  }
  // Most that the positive entries can be asked to supply, reached when each negative integer
  // entry is at full range. A positive coefficient beyond it can be capped; at 0 or below the
  // integer entries meet the row everywhere, so there is nothing to cut.
  const double room = beta + neg_room;
  if (room <= row.feas_tol) return;
  // 3. The smallest significant coefficients of each sign.
  double pos_cont = 0.0;
  int32_t n_cont = 0;
  bool has_pos = false, has_neg = false;
  double best_pos = 0.0, best_neg = 0.0, act_pos = 0.0, act_neg = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = coef[i];
    const double r = row.range[i];
    if (a == 0.0 || std::fabs(a) < row.zero_tol || r <= 0.0) continue;
    const double z = divbandb_rounding_distance(row, i);
    if (!divbandb_rounding_is_integer(row, i)) {
      if (a > 0.0) {
        pos_cont += a * z;
        ++n_cont;
      }
      continue;
    }
    const double aa = std::fabs(a);
    // Entries at their bound do not choose the divisor, nor do tiny ones with almost no activity.
    // A coefficient below 1e-8 of beta is refused since the quotient would leave the range that
    // ceil_tol rounds.
    const bool significant = !((aa * z <= tol / 10.0 && (z <= 0.0 || aa <= 1e-5)) ||
                               aa * 1e8 < std::fabs(beta));
    if (significant && a >= 0.0) {
      if (!has_pos || a < best_pos) {
        has_pos = true;
        best_pos = a;
        act_pos = a * z;
      } else if (a == best_pos) {
        // Entries sharing the smallest coefficient add up their activity, which later decides ties
        // between the two signs.
        act_pos += a * z;
      }
    } else if (significant) {
      if (!has_neg || aa < best_neg) {
        has_neg = true;
        best_neg = aa;
        act_neg = aa * z;
      } else if (aa == best_neg) {
        act_neg += aa * z;
      }
    }
    if (a < 0.0 && want_tighten != 0 && neg_room < kBig && room < -a && z < r && r < kHugeCoef)
      out->tighten_possible = 1;
  }
  // 4. The divisor and the side it leans to.
  double delta = 0.0;
  int32_t side = 0;
  bool unadjusted = false;
  const double magnitude = std::max(std::fabs(beta), max_abs_coef);
  if (!has_neg || best_neg >= 1e7) {
    if (!has_pos || best_pos >= 1e7) return;
  }
  if (!has_neg) {
    delta = best_pos;
    side = 1;
  } else {
    delta = best_neg;
    if (has_pos) {
      // The smaller of the two coefficients becomes the divisor. The side follows the sign it came
      // from, and near ties go to the sign with more activity at the LP point.
      if (best_pos <= delta) delta = best_pos;
      const double same = (best_neg + 1.0) * row.zero_tol;
      if (best_neg < best_pos - same || (std::fabs(best_neg - best_pos) <= same && act_pos < act_neg))
        side = 0;
      else
        side = 1;
      // On an exact tie neither direction is preferred, so a divisor with a usable fraction is
      // kept as it is. This matters only to rows without positive continuous entries.
      if (best_neg == best_pos && act_pos == act_neg) {
        double k = 0.0;
        const double g = divbandb_scaled_ceiling(&k, beta, delta, max_abs_coef, row.kernel_tol);
        const double h = divbandb_fraction_tolerance(noninteger_row, tol, magnitude, delta);
        if (g > min_tol(max_abs_coef, delta, row.kernel_tol) && std::fabs(1.0 - g) > h)
          unadjusted = true;
      }
    } else {
      side = 0;
    }
  }
  if (beta < 0.0) side = 1;
  // 5. The divided right-hand side must stay small.
  if (!(delta > 0.0) || std::fabs(beta / delta) >= kHugeCoef) return;
  // 6. Adjustment for rows without positive continuous entries.
  if (n_cont == 0) {
    out->pure_integer = 1;
    if (!unadjusted)
      delta = beta > 0.0 ? divbandb_adjust_divisor_positive_rhs(side, noninteger_row, beta, delta,
                                                                magnitude, row.kernel_tol)
                         : divbandb_adjust_divisor_negative_rhs(side, noninteger_row, beta, delta,
                                                                magnitude, row.kernel_tol);
    if (!(delta > 0.0) || !std::isfinite(delta)) return;
  }
  // 7. The builder.
  const double build_room = neg_room < kBig ? room : kBig;
  // With too little work space the builder runs without a kept copy and leaves its latest cut in
  // the caller's array.
  double* kept = work != nullptr && work_size >= n ? work : nullptr;
  Builder bd(row, coef, cut, beta, magnitude, noninteger_row, kept);
  bd.rd.room = build_room;
  int found;
  if (out->pure_integer != 0)
    found = bd.build_integer(delta, keep_scale, scale_in, out);
  else
    found = bd.build_mixed(delta, side, build_room, pos_cont, strict_room, bound_analysis, out);
  // 8. The kept cut back in the caller's array.
  if (found == 0) {
    out->sense = 0;
    return;
  }
  if (kept != nullptr) std::memcpy(cut, kept, sizeof(double) * n);
  out->sense = -1;
}

int divbandb_rounding_improve_by_flips(const RoundingRow& row, double* coef, double* cut,
                                       double* beta, double* rhs, double* divisor, double scale,
                                       double max_abs_coef, int32_t noninteger_row,
                                       double* work, int32_t work_size) {
  const int32_t n = row.n;
  // 1. Only a violated cut with room for the trial cut.
  double best = divbandb_rounding_violation(row, cut, *rhs, -1);
  // The second half of work holds the trial cut; the first half is not touched here.
  if (best < row.kernel_tol / 10.0 || work == nullptr || work_size < 2 * n) return 0;
  // 2. Candidates, farthest from the middle of their range first.
  constexpr int32_t kMaxCandidates = 99;
  struct Candidate {
    int32_t entry;
    double score;
  };
  Candidate cands[kMaxCandidates];
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Decodes the mark: index -4 stands for column 3. Entries at ncol or above are not flipped.
    const int32_t j = row.index[i] < 0 ? -1 - row.index[i] : row.index[i];
    const double a = std::fabs(coef[i]);
    const double r = row.range[i];
    if (j >= row.ncol || !divbandb_rounding_is_integer(row, i)) continue;
    if (!(r > 0.0 && r < 1e28) || a <= row.zero_tol || 10.0 * a * r <= kBetaFloor ||
        a * r >= kHugeCoef)
      continue;
    const double z = divbandb_rounding_distance(row, i);
    // An entry at either end of its range is skipped, and more than 99 candidates give up the
    // whole improvement instead of trying a part of them.
    if (!(z > 0.0 && z < r)) continue;
    if (count == kMaxCandidates) return 0;
    cands[count++] = {i, -std::fabs(z - r / 2.0)};
  }
  if (count == 0) return 0;
  // The scores are negative distances from the middle, so ascending order puts the farthest first:
  // in a range of 10, z = 1 scores -4 and z = 5 scores 0. Ties go by entry to keep the result
  // reproducible.
  std::sort(cands, cands + count, [](const Candidate& p, const Candidate& q) {
    return p.score != q.score ? p.score < q.score : p.entry < q.entry;
  });
  // 3. and 4. Walk them.
  const double tol = std::max(row.kernel_tol, kBetaFloor);
  const double magnitude = std::max(std::fabs(*beta), max_abs_coef);
  const double t9 = std::min({row.zero_tol, row.feas_tol, row.kernel_tol});
  double neg_room = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (coef[i] >= 0.0 || row.range[i] <= 0.0 || !divbandb_rounding_is_integer(row, i)) continue;
    neg_room = (row.range[i] >= kHugeCoef || neg_room >= kBig) ? kBig
                                                               : neg_room - coef[i] * row.range[i];
  }
  // Computed once for all flips: a flip changes beta by -a r and the negative room by +a r, so
  // their sum stays the same.
  const double room = neg_room >= kBig ? kBig : std::max(row.zero_tol, *beta + neg_room);
  double* trial = work + n;
  bool any = false;
  for (int32_t c = 0; c < count; ++c) {
    const int32_t i = cands[c].entry;
    const double a = coef[i];
    const double r = row.range[i];
    // Right-hand side after measuring entry i from its other end: a = 3, range 4 and beta = 20
    // give 8. A flip that changes its sign or brings it near 0 is refused, as the cut's divisor
    // was chosen for this sign.
    const double b2 = *beta - a * r;
    if (!(std::fabs(b2) > kBetaFloor && (b2 > 0.0) == (*beta > 0.0) && std::fabs(b2) < kHugeCoef))
      continue;
    const double delta = *divisor;
    double k2 = 0.0;
    const double g2 = divbandb_scaled_ceiling(&k2, b2, delta, magnitude, row.kernel_tol);
    const double z = divbandb_rounding_distance(row, i);
    if (g2 > min_tol(magnitude, delta, row.kernel_tol) &&
        std::fabs(1.0 - g2) > divbandb_fraction_tolerance(noninteger_row, tol, magnitude, delta)) {
      double na = -a;
      if (room < kBig && na > room) na = room;
      const double c2 = ceil_tol(na / delta, t9);
      // At an unchanged divisor only entry i and the right-hand side differ, so comparing these
      // two terms is enough. r - z is the distance from the other end, and z was read before the
      // flip because the mark changes it.
      if (c2 < kHugeCoef && (k2 - c2 * (r - z)) - (*rhs - cut[i] * z) > row.feas_tol) {
        cut[i] = c2;
        double bb = *beta;
        // The flip moves the copy bb; beta itself is set only once the flip is accepted, and the
        // same holds for the trial below.
        divbandb_rounding_flip(row, coef, i, &bb);
        *beta = b2;
        *rhs = k2;
        best = divbandb_rounding_violation(row, cut, *rhs, -1);
        any = true;
        continue;
      }
    }
    // The row with this entry flipped, separated again at the cut's scale.
    double bb = *beta;
    divbandb_rounding_flip(row, coef, i, &bb);
    // The flipped row serves as weights, so its nonzero entries take part. The separation gets no
    // work space and rebuilds one cut at the given scale directly in trial.
    std::memcpy(trial, coef, sizeof(double) * n);
    RoundingResult res{};
    divbandb_rounding_separate(row, coef, trial, b2, max_abs_coef, noninteger_row, 0, 1, scale, 0,
                               1, nullptr, 0, &res);
    if (res.sense == -1) {
      const double v = divbandb_rounding_violation(row, trial, res.rhs, -1);
      if (v > best) {
        std::memcpy(cut, trial, sizeof(double) * n);
        *beta = b2;
        *rhs = res.rhs;
        *divisor = res.divisor;
        best = v;
        any = true;
        continue;
      }
    }
    // Not kept: a second flip restores both the mark and the coefficient. Every path that keeps a
    // flip leaves by continue before this line.
    divbandb_rounding_flip(row, coef, i, &bb);
  }
  return any ? 1 : 0;
}

void divbandb_rounding_tighten_coefficients(const RoundingRow& row, const double* coef,
                                            double beta, double max_abs_coef,
                                            int32_t noninteger_row, double* work,
                                            int32_t work_size, RoundingResult* out) {
  out->sense = 0;
  const int32_t n = row.n;
  // Two rows of length n are needed here; whatever lies beyond them is lent to the separation,
  // which also copes with none.
  if (work == nullptr || work_size < 2 * n) return;
  // 1. The room.
  double neg_room = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (coef[i] >= 0.0 || row.range[i] <= 0.0 || !divbandb_rounding_is_integer(row, i)) continue;
    if (row.range[i] >= kHugeCoef) return;
    neg_room -= coef[i] * row.range[i];
  }
  if (neg_room >= kBig) return;
  const double d = beta + neg_room;
  if (d <= row.zero_tol) return;
  // 2. Negative integer coefficients beyond the room are cut to it.
  double* tight = work + n;
  std::memcpy(tight, coef, sizeof(double) * n);
  double b2 = beta;
  for (int32_t i = 0; i < n; ++i) {
    const double a = coef[i];
    const double r = row.range[i];
    if (a >= 0.0 || r <= 0.0 || !divbandb_rounding_is_integer(row, i)) continue;
    // Lowers the coefficient to the room d and moves the right-hand side so that the row is
    // unchanged at z = r. For -10 z >= -16 with range 2, d is 4 and the row becomes -4 z >= -4:
    // the integers allowed are still 0 and 1, but the LP limit drops from 1.6 to 1. The room stays
    // 4, so one d serves all entries.
    if ((1.0 + row.kernel_tol) * d < -a && r < kHugeCoef) {
      tight[i] = -d;
      b2 -= (a + d) * r;
    }
  }
  // 3. Separate the tightened row when the LP point meets it.
  double act = b2;
  for (int32_t i = 0; i < n; ++i)
    if (tight[i] != 0.0 && row.range[i] > 0.0)
      act -= tight[i] * divbandb_rounding_distance(row, i);
  // A positive remainder means the LP point already violates the tightened row; no rounding is
  // done then and sense stays 0.
  if (act > 0.0) return;
  std::memcpy(work, tight, sizeof(double) * n);
  divbandb_rounding_separate(row, tight, work, b2, max_abs_coef, noninteger_row, 0, 0, 1.0, 0, 0,
                             work + 2 * n, work_size - 2 * n, out);
}
