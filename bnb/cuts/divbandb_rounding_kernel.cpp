// The integer rounding cut kernel: up to three complementation strategies in
// turn, each followed by the right-hand-side repair, the divisor search of
// divbandb_rounding_separate.cpp, the flip improvement and, in the first
// pass, the coefficient tightening; the first cut violated enough is
// finished (uncomplemented, divided by the common divisor of its integer
// coefficients) and returned.
#include "bnb/cuts/divbandb_rounding_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_rounding_entry.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bblpdata.h"

namespace {

// kBig also acts as a sentinel: min_int_coef still at this value means no integer entry away from
// its bound was met, and negative_room saturates here instead of overflowing.
constexpr double kBig = 1e30;
constexpr double kHugeCoef = 1e8;
constexpr double kBetaFloor = 0.0001;
constexpr double kTinyCoef = 1e-12;
constexpr double kCutCoefFloor = 1e-10;
constexpr double kNormFloor = 1e-6;

// Complemented entries are stored as -1 - j, so column 0 can carry the mark too: -1 gives 0 and -4
// gives 3.
int32_t column_of(int32_t idx) { return idx < 0 ? -1 - idx : idx; }

// A continuous column bounded by a binary from both sides with lower bound 0;
// *b gets the bound coefficient.
bool usable_bound(const RoundingRow& r, int32_t i, double* b) {
  const int32_t j = column_of(r.index[i]);
  const CutWorkspace* ws = r.ws;
  if (ws == nullptr || j >= r.ncol || ws->lower == nullptr || ws->lower[j] != 0.0) return false;
  if (ws->vub_link == nullptr || ws->var_bound_link == nullptr || ws->var_bound_coef == nullptr)
    return false;
  // Both links must name the same positive index; a link below 1 disqualifies the column, and *b
  // stays unset.
  if (ws->vub_link[j] < 1 || ws->vub_link[j] != ws->var_bound_link[j]) return false;
  *b = ws->var_bound_coef[j];
  return true;
}

// Scalars the complementation step hands to the rest of a pass.
struct PassState {
  double max_abs_coef = 0.0;
  // Smallest |coef| over integer entries with a positive distance; the repair and the divisor
  // search are skipped when no such entry exists.
  double min_int_coef = kBig;
  // Sum of |coef| * range over the integer entries left with a negative coefficient, so the
  // integer part can fall to minus this value.
  double negative_room = 0.0;
  // Set in pass 1 alone and read by later passes, so the same PassState has to survive the whole
  // pass loop.
  int32_t has_continuous = 0;
  int32_t noninteger_row = 0;
};

bool noninteger_coef(double a) {
  const double m = std::fabs(a);
  return m < 0.999999999999 || std::fabs(m - std::trunc(m + 0.5)) > (1.0 + m) * 1e-12;
}

// Complementation for pass k; flags[1..3] are the pass flags.
void rounding_complement(const RoundingRow& row, double* coef, double* weight, double* beta,
                         int32_t pass, PassState* ps, int32_t* flags) {
  ps->max_abs_coef = 0.0;
  ps->min_int_coef = kBig;
  ps->negative_room = 0.0;
  if (pass == 1) {
    ps->noninteger_row = 0;
    ps->has_continuous = 0;
  }
  int32_t far_pos = 0, low_pos = 0, active_pos = 0;
  for (int32_t i = 0; i < row.n; ++i) {
    const double r = row.range[i];
    // Negligible coefficients and fixed entries get weight 0 and stay out of max_abs_coef and the
    // later counts.
    if (std::fabs(coef[i]) <= kTinyCoef || r <= 0.0) {
      weight[i] = 0.0;
      continue;
    }
    ps->max_abs_coef = std::max(ps->max_abs_coef, std::fabs(coef[i]));
    double z = divbandb_rounding_distance(row, i);
    if (divbandb_rounding_is_integer(row, i)) {
      const double ar = std::fabs(coef[i]) * r;
      // An integer entry is measured from its nearer bound. With r = 10 and z = 7 it is flipped
      // and z becomes 3. The products |coef| * r outside (1e-6, 1e8) are left alone, because the
      // flip would move beta by a negligible or a numerically harmful amount. This rule does not
      // depend on the pass.
      if (100.0 * ar > kBetaFloor && ar < kHugeCoef && r < 2.0 * z) {
        divbandb_rounding_flip(row, coef, i, beta);
        z = r - z;
      }
      if (coef[i] < 0.0)
        ps->negative_room = (r >= kHugeCoef || ps->negative_room >= kBig)
                                ? kBig
                                : ps->negative_room - coef[i] * r;
      if (pass == 1 && noninteger_coef(coef[i])) ps->noninteger_row = 1;
      weight[i] = coef[i];
      // Must follow the flip, since z now is the distance from the chosen bound.
      if (z > 0.0) ps->min_int_coef = std::min(ps->min_int_coef, std::fabs(coef[i]));
      continue;
    }
    // Continuous entry.
    if (pass == 1) ps->has_continuous = 1;
    // Counted before any complementation, as these counts decide whether passes 2 and 3 have
    // something new to try.
    if (coef[i] > 0.0) {
      if (r >= kHugeCoef && z > 0.0) ++far_pos;
      if (r < kHugeCoef && 2.0 * z < r) ++low_pos;
    }
    double vb = 0.0;
    const bool has_vb = usable_bound(row, i, &vb);
    // The row reads sum coef * z >= beta with z >= 0, so a continuous term of negative coefficient
    // can be dropped without losing a feasible point. A positive one has to stay, and its weight
    // makes the row count as noninteger.
    auto keep_or_drop = [&]() {
      if (coef[i] > 0.0) {
        weight[i] = coef[i];
        ps->noninteger_row = 1;
        if (coef[i] * divbandb_rounding_distance(row, i) > row.feas_tol) ++active_pos;
      } else {
        weight[i] = 0.0;
      }
    };
    auto complement = [&]() {
      divbandb_rounding_flip(row, coef, i, beta);
      z = r - z;
    };
    auto midpoint = [&]() {
      if (2.0 * z > r) complement();
      keep_or_drop();
    };
    auto default_rule = [&]() {
      if (has_vb)
        midpoint();
      else
        keep_or_drop();
    };
    const double ar = std::fabs(coef[i]) * r;
    // A range or product this large would swamp beta after a flip, so the entry keeps its present
    // bound in every pass.
    if (r >= kBig || ar >= kHugeCoef) {
      keep_or_drop();
    } else if (100.0 * ar <= kBetaFloor) {
      // The flip would barely change beta here; the nearer bound is chosen just for columns with a
      // usable binary bound.
      default_rule();
    } else if (has_vb && z < vb) {
      midpoint();
    } else if (pass == 1) {
      if (2.0 * z > r) {
        complement();
        keep_or_drop();
      } else {
        default_rule();
      }
    } else if (pass == 2) {
      // Pass 2 turns a negative entry past its midpoint into a positive one, and a positive entry
      // below its midpoint into a negative one that is then dropped.
      if ((2.0 * z > r && coef[i] < 0.0) || (2.0 * z < r && coef[i] > 0.0)) {
        complement();
        keep_or_drop();
      } else {
        default_rule();
      }
    } else if (coef[i] <= 0.0) {
      if (has_vb)
        midpoint();
      else
        weight[i] = 0.0;
    } else if (z > 0.0) {
      // Pass 3 removes positive continuous entries that are off their bound: the flip makes the
      // coefficient negative, so the weight becomes 0, and beta pays for it. With coefficient 2,
      // range 5 and beta 3, beta becomes 3 - 10 = -7.
      complement();
      keep_or_drop();
    } else if (has_vb) {
      midpoint();
    } else {
      keep_or_drop();
    }
  }
  // Pass 3 needs a positive continuous term that contributes at the current point, and no such
  // entry whose range is too large to flip. Pass 2 can still clear this flag.
  if (!(active_pos > 0 && far_pos == 0)) flags[3] = 0;
  if (pass == 1 && low_pos == 0) flags[2] = 0;
  // When the integer part alone can always meet the row, the continuous
  // entries of negative coefficient change sides and only positive weights
  // stay.
  if (pass == 1 && ps->negative_room + *beta < row.feas_tol) {
    // Flipping raises beta above what the integer part alone guarantees: with beta -3 and an entry
    // of coefficient -4 and range 1, the coefficient becomes 4 and beta becomes 1. Integer entries
    // of negative coefficient lose their weight as well, which again only relaxes the row.
    for (int32_t i = 0; i < row.n; ++i) {
      const double r = row.range[i];
      if (r <= 0.0 || std::fabs(coef[i]) <= kTinyCoef) continue;
      const double ar = std::fabs(coef[i]) * r;
      if (!divbandb_rounding_is_integer(row, i) && r < kBig && 100.0 * ar > kBetaFloor &&
          ar < kHugeCoef && coef[i] < 0.0)
        divbandb_rounding_flip(row, coef, i, beta);
      if (coef[i] > 0.0) {
        weight[i] = coef[i];
        ps->noninteger_row = 1;
      } else {
        weight[i] = 0.0;
      }
    }
  }
}

// Moves the right-hand side away from 0 by flipping single entries.
void rounding_repair_rhs(const RoundingRow& row, double* coef, double* weight, double* beta,
                         int32_t pass, const PassState& ps, double* work, int32_t work_size) {
  const int32_t n = row.n;
  // Works only when beta is almost 0, where rounding has nothing to gain from. The work array
  // needs two slots per entry for the candidate pairs.
  if (!(ps.min_int_coef < kBig && work_size > 2 * n && std::fabs(*beta) < 0.001 &&
        !(pass > 2 && ps.has_continuous != 0)))
    return;
  // 1. Counts and candidates (entry code, score) in pairs of work.
  int32_t nz = 0, nint = 0, npos = 0, nnonpos = 0, last_pos = -1, last_nonpos = -1;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (weight[i] == 0.0) continue;
    ++nz;
    const bool integer = divbandb_rounding_is_integer(row, i);
    if (integer) {
      ++nint;
      if (weight[i] > 0.0) {
        ++npos;
        last_pos = i;
      } else {
        ++nnonpos;
        last_nonpos = i;
      }
    }
    const int32_t j = column_of(row.index[i]);
    const double r = row.range[i];
    // Slacks and entries of practically infinite range are no candidates; integer columns must
    // also lie strictly between their bounds.
    if (j >= row.ncol || !(r < 1e28)) continue;
    if (integer) {
      const double lo = row.lower != nullptr ? row.lower[j] : 0.0;
      const double xv = row.x[j];
      if (xv - lo >= r || xv <= lo) continue;
    }
    const double z = divbandb_rounding_distance(row, i);
    // Here the sign of the code marks a continuous entry, not a complemented one as in row.index.
    work[2 * count] = integer ? i : -1 - i;
    // The score is the coefficient times the distance from the midpoint, so entries near the
    // middle, where either bound is about equally good, come first. Coefficient 2, range 4 and z =
    // 1 give 2 * |2 - 1| = 2.
    work[2 * count + 1] = std::fabs(coef[i]) * std::fabs(r / 2.0 - z);
    ++count;
  }
  bool flipped = false;
  auto flip = [&](int32_t i, double nb) {
    divbandb_rounding_flip(row, coef, i, beta);
    // A nonzero weight equals the coefficient, so both have to change sign together; nb is already
    // the beta that results from the flip.
    weight[i] = -weight[i];
    *beta = nb;
    flipped = true;
  };
  // 2. A single entry of its sign among integer entries.
  if (nint == nz && nz > 2 && (npos == 1 || nnonpos == 1)) {
    const bool single_pos = npos == 1;
    const int32_t e = single_pos ? last_pos : last_nonpos;
    const double z = divbandb_rounding_distance(row, e);
    const double r = row.range[e];
    if ((z <= 0.0 && std::fabs(weight[e]) == ps.min_int_coef && r < kHugeCoef) || 2.0 * r <= z) {
      // Flipping a positive entry lowers beta and flipping a negative one raises it. With beta 0,
      // weight 3 and range 1 the new beta is -3, far enough from 0 to be kept.
      const double nb = *beta - weight[e] * r;
      if (single_pos ? nb < -kBetaFloor : nb >= kBetaFloor) flip(e, nb);
    }
  }
  if (!flipped && count > 0) {
    // 3. Continuous candidates first, then by increasing score.
    if (count >= 2 && count <= 99 &&
        (count < 11 || (std::fabs(*beta) < kBetaFloor && (pass == 2 || ps.has_continuous == 0)))) {
      // Insertion sort in place on the pairs. Equal scores fall back to the code, so the order is
      // fully determined. Longer lists that fail the test above are walked in row order.
      for (int32_t a = 1; a < count; ++a) {
        const double code = work[2 * a], score = work[2 * a + 1];
        int32_t b = a - 1;
        auto before = [&](double c1, double s1, double c2, double s2) {
          const bool f1 = c1 < 0.0, f2 = c2 < 0.0;
          if (f1 != f2) return f1;
          if (s1 != s2) return s1 < s2;
          return c1 < c2;
        };
        while (b >= 0 && before(code, score, work[2 * b], work[2 * b + 1])) {
          work[2 * (b + 1)] = work[2 * b];
          work[2 * (b + 1) + 1] = work[2 * b + 1];
          --b;
        }
        work[2 * (b + 1)] = code;
        work[2 * (b + 1) + 1] = score;
      }
    }
    // 4. Walk them, keeping every flip that moves beta farther from 0.
    double best = std::fabs(*beta);
    // With a smallest coefficient of 2 the walk stops once |beta| exceeds 0.0002; the cap of 0.1
    // matters for coefficients above 1000.
    const double enough = std::min(ps.min_int_coef * kBetaFloor, 0.1);
    for (int32_t c = 0; c < count; ++c) {
      const int32_t code = static_cast<int32_t>(work[2 * c]);
      const int32_t i = code < 0 ? -1 - code : code;
      // Uses the current beta, so earlier flips accumulate.
      const double nb = *beta - weight[i] * row.range[i];
      // Stops the walk rather than making a beta that is 1e8 times the smallest integer
      // coefficient or more.
      if (std::fabs(nb) > kBetaFloor && std::fabs(nb) / ps.min_int_coef >= kHugeCoef) break;
      if (std::fabs(nb) > best) {
        flip(i, nb);
        best = std::fabs(nb);
      }
      if (std::fabs(*beta) > enough) break;
    }
  }
  // 5. Continuous entries of negative coefficient leave the pass.
  if (flipped)
    for (int32_t i = 0; i < n; ++i)
      if (!divbandb_rounding_is_integer(row, i) && coef[i] < 0.0) weight[i] = 0.0;
}

// Restores the coefficients and indices but not beta, which the pass loop resets from its saved
// copy. The weights need no undoing because the next pass rewrites them.
void undo_complement(const RoundingRow& row, double* coef) {
  for (int32_t i = 0; i < row.n; ++i)
    if (row.index[i] < 0) {
      row.index[i] = -1 - row.index[i];
      coef[i] = -coef[i];
    }
}

// Ceiling of rhs / g for both signs, forgiving an excess of up to about 0.001 for positive values:
// 7 / 2 gives trunc(4.499) = 4, and -7 / 2 gives -trunc(3.5) = -3.
double round_rhs_up(double rhs, double g) {
  return rhs >= 0.0 ? std::trunc(rhs / g + 0.999) : -std::trunc(-rhs / g);
}

}  // namespace

// The tolerance grows with the scaled value and is capped at 0.0009. Flag 0 makes it a hundred
// times tighter unless the quotient reaches 1e6: base 1e-4, value 50 and divisor 5 give 10 * 1e-6
// = 1e-5.
double divbandb_fraction_tolerance(int32_t flag, double base, double value, double divisor) {
  const double m = std::max(1.0, std::fabs(value) / divisor);
  const double b = (flag == 0 && value / divisor < 1e6) ? base / 100.0 : base;
  return std::min(m * b, 0.0009);
}

double divbandb_scaled_ceiling(double* out, double value, double divisor, double magnitude,
                               double base) {
  const double q = value / divisor;
  const double t = std::min(std::max(1.0, magnitude / divisor) * base, 0.0009);
  // Quotients this large are passed through unrounded with gap 0, so the caller sees no fraction.
  if (std::fabs(q) >= kHugeCoef) {
    *out = q;
    return 0.0;
  }
  const double k = q >= 0.0 ? std::trunc(q + 1.0 - t) : -std::trunc(std::fabs(q - t));
  *out = k;
  return k - q;
}

// The gap must be clear of both ends: near 0 the value is already integral, near 1 it lies barely
// above an integer and rounding up would rest on noise. 2.5 with divisor 1 gives ceiling 3, gap
// 0.5 and result 1.
int divbandb_is_fractional(int32_t flag, double* ceiling, double* gap, double value,
                           double divisor, double magnitude, double base, double base2) {
  const double g = divbandb_scaled_ceiling(ceiling, value, divisor, magnitude, base);
  *gap = g;
  const double t = std::min(std::max(1.0, magnitude / divisor) * base, 0.0009);
  const double h = divbandb_fraction_tolerance(flag, base2, magnitude, divisor);
  return g > t && std::fabs(1.0 - g) >= h && *ceiling < kHugeCoef ? 1 : 0;
}

// Positive when the current point violates the cut, for either sense: sense > 0 reads cut * z <=
// rhs, sense < 0 reads >=. The amount is divided by the largest |coefficient| among entries that
// can still move towards satisfying the cut. For 2 z >= 3 at z = 1 with range 2 the result is (3 -
// 2) / 2 = 0.5.
double divbandb_rounding_violation(const RoundingRow& row, const double* cut, double rhs,
                                   int32_t sense) {
  double s = -rhs, m = kNormFloor;
  for (int32_t i = 0; i < row.n; ++i) {
    const double c = cut[i];
    if (std::fabs(c) <= kCutCoefFloor) continue;
    const double z = divbandb_rounding_distance(row, i);
    s += c * z;
    const bool moves = sense > 0 ? z > 0.0 : z < row.range[i];
    if (moves) m = std::max(m, std::fabs(c));
  }
  if (m > kNormFloor) s /= m;
  return sense > 0 ? s : -s;
}

// Substitutes z = range - z' in the row. 3 z >= 2 with range 1 becomes -3 z' >= -1. Applying it
// twice restores the entry and, up to rounding, beta. The range has to be finite.
void divbandb_rounding_flip(const RoundingRow& row, double* coef, int32_t i, double* beta) {
  coef[i] = -coef[i];
  *beta += coef[i] * row.range[i];
  row.index[i] = -1 - row.index[i];
}

// Uncomplements the cut and divides it by the common divisor of its integer
// coefficients when that is sound.
void divbandb_rounding_finish(const RoundingRow& row, double* coef, double* cut, double* rhs,
                     int32_t* sense) {
  const int32_t n = row.n;
  // 1. Back to distances from the lower bounds.
  for (int32_t i = 0; i < n; ++i)
    if (row.index[i] < 0) {
      // The index must be restored before the distance reads further down, which use its sign to
      // pick the bound. 2 z' >= 1 with range 3 becomes -2 z >= -5. The coefficients return to the
      // caller's bounds too, so a rejected cut needs no separate undo.
      row.index[i] = -1 - row.index[i];
      coef[i] = -coef[i];
      cut[i] = -cut[i];
      *rhs += cut[i] * row.range[i];
    }
  // 2. The common divisor of the integer coefficients. It is used only when
  // every one of them is integral: dividing 4 z1 + 2.5 z2 >= 2.5 by 2 and
  // rounding up would cut off z = (0, 1).
  int64_t g = 0;
  bool force_one = false;
  int32_t ncont = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double c = cut[i];
    if (c == 0.0) continue;
    // Beyond this size, or with a fractional coefficient on an integer entry, the divisor is
    // forced to 1 and the cut stays undivided.
    if (std::fabs(c) >= kHugeCoef) {
      force_one = true;
      continue;
    }
    if (!divbandb_rounding_is_integer(row, i)) {
      ++ncont;
      continue;
    }
    const double t = std::trunc(std::fabs(c));
    if (std::fabs(std::fabs(c) - t) > 1e-9) {
      force_one = true;
      continue;
    }
    // Euclid's algorithm against the divisor so far; starting from g = 0 the first coefficient
    // becomes the divisor, then 6 followed by 4 gives 2.
    int64_t a = static_cast<int64_t>(t), b = g;
    while (b != 0) {
      const int64_t m = a % b;
      a = b;
      b = m;
    }
    g = a;
  }
  if (force_one) g = 1;
  if (g >= 2 && *sense != 0) {
    const double gd = static_cast<double>(g);
    bool divide = ncont == 0;
    if (!divide) {
      // 4. Drop the continuous terms first when that gains.
      double viol = *rhs, reduced = *rhs;
      bool usable = true;
      for (int32_t i = 0; i < n; ++i) {
        const double c = cut[i];
        if (c == 0.0) continue;
        viol -= c * divbandb_rounding_distance(row, i);
        // A negative continuous term is at most 0, so dropping it leaves the right-hand side as it
        // is.
        if (divbandb_rounding_is_integer(row, i) || c <= 0.0) continue;
        if (row.index[i] >= row.ncol || row.range[i] >= kHugeCoef) {
          usable = false;
          break;
        }
        // A positive continuous term is at most c * range, so that much is taken off the
        // right-hand side. 4 z1 + 6 z2 + s >= 6 with s in [0, 1] becomes 4 z1 + 6 z2 >= 5, and
        // dividing by 2 gives 2 z1 + 3 z2 >= 3.
        reduced -= c * row.range[i];
      }
      if (usable) {
        const double k = round_rhs_up(reduced, gd);
        double v = k;
        for (int32_t i = 0; i < n; ++i)
          if (cut[i] != 0.0 && divbandb_rounding_is_integer(row, i))
            v -= cut[i] / gd * divbandb_rounding_distance(row, i);
        // The terms are dropped only if the divided cut is violated, and by more than the
        // undivided one; until then cut and *rhs are unchanged.
        if (v > 0.0 && v > viol) {
          *sense = -1;
          for (int32_t i = 0; i < n; ++i) {
            if (cut[i] == 0.0 || divbandb_rounding_is_integer(row, i)) continue;
            if (cut[i] > 0.0) *rhs -= cut[i] * row.range[i];
            cut[i] = 0.0;
          }
          divide = true;
        }
      }
    }
    if (divide) {
      // 3. Division with the right-hand side rounded up.
      for (int32_t i = 0; i < n; ++i) cut[i] /= gd;
      *rhs = round_rhs_up(*rhs, gd);
    }
  }
  // 5. A right-hand side within the tolerance above 0 is 0.
  if (*rhs >= 0.0 && *rhs <= row.kernel_tol) *rhs = 0.0;
}

// Runs the passes on the row read as sum coef * z >= beta and leaves the cut in cut, *rhs_out and
// *cut_sense, where 0 means none. A negate of 1 changes the row's sign on entry and again on
// return, 0 only on return, and a negative value does neither. coef and index are worked on in
// place, with the complement marks removed again before returning.
void divbandb_strengthening_kernel_cut(BnbState* state, const CutWorkspace* ws, int32_t n,
                                       double beta, double* coef, const double* x,
                                       const double* slack, const double* lower, int32_t negate,
                                       const double* range, double* cut, double* rhs_out,
                                       int32_t* index, int32_t* cut_sense, double kernel_tol,
                                       double min_violation, double* work, int32_t work_size,
                                       int32_t single_pass, int32_t strict_room) {
  // 1. Nothing to do on an empty row.
  *cut_sense = 0;
  if (n < 1) return;
  if (negate >= 1) {
    beta = -beta;
    for (int32_t i = 0; i < n; ++i) coef[i] = -coef[i];
  }
  // Flips change beta, so every pass restarts from this copy.
  const double kept_beta = beta;
  const RoundingRow row{state, ws,    n,     x,          slack,          lower,
                        range, index, state->lp.ncols, kernel_tol, state->zero_tol,
                        state->feas_tol};
  // Indexed by pass number; entry 0 is a filler. rounding_complement can clear the flags of passes
  // 2 and 3 but does not set them again.
  int32_t flags[4] = {0, 1, 1, 1};
  PassState ps;
  // 2. The passes.
  for (int32_t pass = 1; pass <= 3; ++pass) {
    if (flags[pass] == 0) continue;
    // 2.1 and 2.2: complementation and right-hand-side repair.
    beta = kept_beta;
    // cut doubles as the weight array here; the divisor search receives it with the weights filled
    // in.
    rounding_complement(row, coef, cut, &beta, pass, &ps, flags);
    rounding_repair_rhs(row, coef, cut, &beta, pass, ps, work, work_size);
    // 2.3 The divisor search, and flips on a pure-integer cut.
    *cut_sense = 0;
    RoundingResult res{};
    if (ps.min_int_coef < kHugeCoef && std::fabs(beta) > kBetaFloor) {
      divbandb_rounding_separate(row, coef, cut, beta, ps.max_abs_coef, ps.noninteger_row,
                                 strict_room, 0, 1.0, 1, 1, work, work_size, &res);
      if (res.sense != 0) {
        *cut_sense = -1;
        *rhs_out = res.rhs;
        if (res.pure_integer != 0) {
          double rhs = res.rhs, div = res.divisor;
          if (divbandb_rounding_improve_by_flips(row, coef, cut, &beta, &rhs, &div, res.scale,
                                                 ps.max_abs_coef, ps.noninteger_row, work,
                                                 work_size) != 0)
            *rhs_out = rhs;
        }
      }
      // 2.4 Coefficient tightening in the first pass.
      if (pass == 1 && res.tighten_possible != 0 && work_size >= 2 * n &&
          ps.has_continuous != 0) {
        const double v =
            *cut_sense != 0 ? divbandb_rounding_violation(row, cut, *rhs_out, -1) : 0.0;
        // Tightening is tried when there is no cut yet or the one found is too weak. Its candidate
        // lies in work, so cut is overwritten only when the candidate is violated by strictly
        // more.
        if (*cut_sense == 0 || v < min_violation) {
          RoundingResult tr{};
          divbandb_rounding_tighten_coefficients(row, coef, beta, ps.max_abs_coef,
                                                 ps.noninteger_row, work, work_size, &tr);
          if (tr.sense != 0) {
            const double v2 = divbandb_rounding_violation(row, work, tr.rhs, -1);
            if (v2 >= 0.0 && v2 > v) {
              std::memcpy(cut, work, sizeof(double) * n);
              *rhs_out = tr.rhs;
              *cut_sense = -1;
            }
          }
        }
      }
    }
    // 2.5 No cut: next pass, if any.
    if (*cut_sense == 0) {
      undo_complement(row, coef);
      // Integer entries are complemented by the same rule in every pass, so without continuous
      // entries another pass would start from the same row.
      if (ps.has_continuous == 0) break;
      if (pass == 1 && single_pass != 0) break;
      continue;
    }
    // 2.6 Finish the cut and judge it.
    divbandb_rounding_finish(row, coef, cut, rhs_out, cut_sense);
    // Measured after finishing, because dropping continuous terms and dividing change the
    // violation.
    const double s = divbandb_rounding_violation(row, cut, *rhs_out, *cut_sense);
    if (s > min_violation || (n == 1 && s > 0.0)) break;
    // With single_pass a first cut that misses min_violation is still returned, as this break
    // comes before the sense is cleared.
    if (pass == 1 && single_pass != 0) break;
    *cut_sense = 0;
  }
  // 3. The caller's orientation.
  if (negate >= 0) {
    // Negating coefficients, right-hand side and sense together leaves the same inequality,
    // written for the opposite orientation.
    for (int32_t i = 0; i < n; ++i) coef[i] = -coef[i];
    if (*cut_sense != 0) {
      for (int32_t i = 0; i < n; ++i) cut[i] = -cut[i];
      *rhs_out = -*rhs_out;
      *cut_sense = -*cut_sense;
    }
  }
}
