// Branching candidates: the class of candidates tried now, their scores from
// the pseudo-costs (against the incumbent gap or a given normaliser), and the
// last-resort choice by the branching rule.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

// A fractional part this close to an integer does not raise the priority
// maximum of the class.
constexpr double kClassFracTol = 1e-4;

// The three arrays run in parallel, so a candidate has to move in all of them at once. Functions
// below reorder the caller's arrays this way, and an index returned by a scorer refers to the new
// order.
void swap_candidates(int32_t* cols, double* fracs, int32_t* floors, int32_t a, int32_t b) {
  std::swap(cols[a], cols[b]);
  std::swap(fracs[a], fracs[b]);
  std::swap(floors[a], floors[b]);
}

// Distances and degradations of one candidate.
struct Degradation {
  // Integer index of the column, or -1 when it has none; D, U and the values made from them then
  // stay 0 and known stays false.
  int32_t k;
  double dn, up, fr;
  // D and U are the expected losses of the down and up child: distance times pseudo-cost.
  double D, U, mn, mx, avg;
  bool known;
};

Degradation degradation(const BnbState* state, int32_t column, double f) {
  Degradation d{};
  const double a = std::fabs(f);
  if (f > 0.0) {
    d.dn = a;
    d.up = 1.0 - a;
  } else {
    d.dn = 1.0 - a;
    d.up = a;
  }
  if (state->lp.col_flags != nullptr && (state->lp.col_flags[column] & BB_COL_BIGM) != 0) {
    // Both distances grow by the same half unit, which raises D and U. The value fr is taken from
    // a instead, so it still never exceeds 0.5.
    d.dn += 0.5;
    d.up += 0.5;
  }
  d.fr = std::min(a, 1.0 - a);
  d.k = state->ip.col_to_int != nullptr ? state->ip.col_to_int[column] : -1;
  if (d.k >= 0 && state->ip.pc_up != nullptr) {
    d.D = d.dn * static_cast<double>(state->ip.pc_down[d.k]);
    d.U = d.up * static_cast<double>(state->ip.pc_up[d.k]);
    // One seen direction is not enough: both flags must be set, or the scorers set the candidate
    // aside.
    d.known = (state->ip.int_flags[d.k] & (IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN)) ==
              (IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN);
  }
  d.mn = std::min(d.D, d.U);
  d.mx = std::max(d.D, d.U);
  d.avg = (d.D + d.U) / 2.0;
  return d;
}

int16_t column_class(const BnbState* state, int32_t column) {
  return state->lp.col_class != nullptr ? state->lp.col_class[column] : 0;
}

bool preferred_class(const BnbState* state, int32_t column) {
  const int16_t c = column_class(state, column);
  return c == CC_DOWN_FREE || c == CC_UP_FREE;
}

// Range of the integer bounds of index k, in 64 bits (the infinities are
// the extreme 32-bit values).
int64_t int_range(const BnbState* state, int32_t k) {
  return int64_t{state->ip.int_upper[k]} - int64_t{state->ip.int_lower[k]};
}

bool class_fractional(double f) { return std::min(f, 1.0 - f) > kClassFracTol; }

double objective_coef(const BnbState* state, int32_t column) {
  const QuorvModel* model = state->model;
  if (model == nullptr || model->objCoef == nullptr) return 0.0;
  return model->objCoef[column];
}

// Both scorers divide by this value, so at least one of the two weights has to be positive.
double weight_w(const BnbState* state) {
  return std::max(state->tree.pc_weight_a, state->tree.pc_weight_b);
}

}  // namespace

// Reorders the candidates in place so that the chosen class fills the last class_count positions.
// With pass > 0, its fixed columns are then moved to the very end and counted in fixed_count;
// class_count still includes them. Without priorities, or with n = 0, it returns before the search
// for fixed columns.
void node_partition_candidates(int32_t n, int32_t* cols, double* fracs, int32_t* floors,
                               const int32_t* priority, BnbState* state, int32_t pass,
                               int32_t* class_count, int32_t* fixed_count) {
  *class_count = 0;
  *fixed_count = 0;
  const bool keep16 = state->tree.branch_prio == 0 || state->tree.branch_prio == 1 ||
                      state->tree.branch_prio == 3;

  // Switched columns below their threshold are kept apart at the front.
  int32_t h = 0;
  const SemicontList& sc = state->semicont;
  if (sc.count > 0 && sc.pair_of != nullptr && state->lp.col_flags != nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t j = cols[i];
      // pair_of is one-based: 0 means the column has no pair, hence the -1 in the lookup that
      // follows.
      if ((state->lp.col_flags[j] & BB_COL_SWITCHED) == 0 || sc.pair_of[j] <= 0) continue;
      const double threshold = sc.pairs[sc.pair_of[j] - 1].ratio;
      // The 1e-5 absorbs rounding in a threshold just under an integer: 2.999995 truncates to 3,
      // so a candidate with floor 2 is still kept apart.
      if (floors[i] < std::trunc(1e-5 + threshold)) {
        swap_candidates(cols, fracs, floors, i, h);
        ++h;
      }
    }
    // If the whole list is below its thresholds, nothing is kept apart; otherwise the class would
    // be empty.
    if (h == n) h = 0;
  }

  if (priority == nullptr || n == 0) {
    *class_count = (h > 0 && h < n) ? n - h : n;
    return;
  }

  const int32_t p0 = priority[cols[0]];
  int32_t same = 0, counted = 0;
  bool have_max = false;
  int32_t pmax = 0;
  for (int32_t i = h; i < n; ++i) {
    const int32_t p = priority[cols[i]];
    if (p == p0) ++same;
    // The variable counted is no class size: it goes up when the maximum rises or a packing column
    // is met. Only whether it is zero matters later.
    if (class_fractional(fracs[i]) && (!have_max || p > pmax)) {
      pmax = p;
      have_max = true;
      ++counted;
    } else if (keep16 && column_class(state, cols[i]) == CC_PACKING_BOTH) {
      ++counted;
    }
  }

  int32_t start;
  // Nothing to separate: no candidate qualifies, or the priorities after the front part are all
  // equal to p0, so everything behind that part is the class.
  if (counted == 0 || same == n - h) {
    *class_count = n - h;
    start = h;
  } else {
    int32_t end = n, moved = 0;
    // With priorities 1, 3, 1, 3, 2, clearly fractional values and h = 0, pmax is 3. The two
    // columns of priority 3 end up in positions 3 and 4, class_count is 2 and start is 3.
    for (int32_t i = h; i < end;) {
      const bool in_class =
          (have_max && priority[cols[i]] == pmax && class_fractional(fracs[i])) ||
          (keep16 && column_class(state, cols[i]) == CC_PACKING_BOTH);
      if (in_class) {
        // The index i stays where it is, because the candidate swapped in from the end has not
        // been examined yet.
        swap_candidates(cols, fracs, floors, i, end - 1);
        --end;
        ++moved;
      } else {
        ++i;
      }
    }
    *class_count = moved;
    start = n - moved;
  }

  if (pass <= 0) return;
  int32_t end = n, fixed = 0;
  for (int32_t i = start; i < end;) {
    const int32_t k = state->ip.col_to_int[cols[i]];
    // A column without an integer index is treated like a fixed one, as there is no integer range
    // to branch on.
    if (k < 0 || state->ip.int_lower[k] == state->ip.int_upper[k]) {
      swap_candidates(cols, fracs, floors, i, end - 1);
      --end;
      ++fixed;
    } else {
      ++i;
    }
  }
  *fixed_count = fixed;
}

// Returns the position of the best score, or -1 when no candidate has pseudo-costs seen in both
// directions. Those without them are moved behind the first n - *removed positions for the caller
// to deal with.
int32_t node_score_candidates_gap(int32_t n, int32_t* cols, int32_t* removed, double v,
                                  double* fracs, int32_t* floors, BnbState* state) {
  const double sm = state->lp.sense_mult;
  // Without a cutoff there is no gap to measure against, so the normaliser 1.0 is passed, which
  // the other scorer also takes as "no gap".
  if (state->cutoff >= BB_INF)
    return node_score_candidates(n, cols, removed, 1.0, fracs, floors, state);
  if (state->tree.pseudocost_rule != 0 && state->tree.pseudocost_rule != 3)
    return node_score_candidates(n, cols, removed,
                                 std::max(std::fabs(v - state->cutoff * sm), 1e-4), fracs, floors,
                                 state);
  // G is a divisor below; the floor of 1e-4 keeps it away from zero when v meets the cutoff.
  const double G = std::max(std::fabs(v - state->cutoff * sm), 1e-4);
  const double A = state->tree.pc_weight_a, B = state->tree.pc_weight_b, W = weight_w(state);

  *removed = 0;
  int32_t best = -1;
  double best_score = 0.0;
  int32_t end = n;
  for (int32_t i = 0; i < end;) {
    const Degradation d = degradation(state, cols[i], fracs[i]);
    if (!d.known) {
      // Swaps touch only positions from i onwards, so the position already held in best stays
      // valid.
      swap_candidates(cols, fracs, floors, i, end - 1);
      --end;
      ++*removed;
      continue;
    }
    // The last term grows with the square of the larger loss. For A = 1, G = 10 and mx = 4, the
    // first term gives 4 and the last 0.75 * 16 / 10 = 1.2.
    double s = d.mx * A + std::min(d.dn, d.up) * 0.48 * W + d.mn * B + 0.75 * A * d.mx * d.mx / G;
    if (int_range(state, d.k) > 20) s *= 0.99;
    // Rewards balanced losses: D = 2 and U = 8 have avg 5, and both exceed 1, so the bonus
    // applies. D = 1 and U = 9 miss it, since 1 is not above 1.
    if (0.2 * d.avg < d.D && 0.2 * d.avg < d.U) s += 18.75 * d.avg / W;
    if (d.mx >= G) s += d.mx * W;
    if (d.mn >= G) s += d.mn * W;
    // The tolerance is relative to the value's size. At floor 0 a fraction above 5e-6 passes, but
    // at floor 99999 it would have to exceed 0.5, which fr cannot.
    if (std::fabs(floors[i] + 1.0) * 5e-6 < d.fr) s *= 18.75;
    if (preferred_class(state, cols[i])) s *= 1.0005;
    if (best == -1 || s > best_score) {
      best = i;
      best_score = s;
    }
    ++i;
  }
  return best;
}

// Scores against the normaliser P, which must not be zero. Candidates without seen pseudo-costs
// are set aside at the end as in the gap version, and a second pass may follow over the rest.
int32_t node_score_candidates(int32_t n, int32_t* cols, int32_t* removed, double P,
                              double* fracs, int32_t* floors, BnbState* state) {
  const double sm = state->lp.sense_mult;
  const double A = state->tree.pc_weight_a, B = state->tree.pc_weight_b, W = weight_w(state);
  const bool rule12 = state->tree.pseudocost_rule == 1 || state->tree.pseudocost_rule == 2;

  *removed = 0;
  int32_t best = -1;
  double best_score = 0.0, factor = 1.0, rtol = 5e-6, minmax = 0.0;
  bool scored = false;
  int32_t end = n;
  for (int retry = 0; retry < 2; ++retry) {
    for (int32_t i = 0; i < end;) {
      const Degradation d = degradation(state, cols[i], fracs[i]);
      if (!d.known) {
        swap_candidates(cols, fracs, floors, i, end - 1);
        --end;
        ++*removed;
        continue;
      }
      // This is the smallest of the larger losses, so a single candidate below 1e-6 is enough to
      // start the second pass.
      minmax = scored ? std::min(minmax, d.mx) : d.mx;
      scored = true;
      const double c = objective_coef(state, cols[i]) * sm;
      // A nonnegative coefficient is paired with the distance down, a negative one with the
      // distance up, so t starts nonnegative: c = 4 and dn = 0.3 give 0.6.
      double t = c >= 0.0 ? d.dn * 0.5 * c : -c * d.up * 0.5;
      if (state->lp.col_flags != nullptr &&
          (state->lp.col_flags[cols[i]] & BB_COL_NONLINEAR) != 0) {
        t += 10.0 * d.mn;
        factor = 10.0;
      }
      double s;
      if (rule12) {
        s = d.mx * A / P + std::min(d.dn, d.up) * 0.48 * W / 100.0 + d.mn * B / P;
      } else {
        s = std::min(d.dn, d.up) * 0.48 * W + d.mn * B / P + d.mx * A / P + 0.1 * t * W / P;
        if (int_range(state, d.k) > 20) s *= 0.99;
        // P equal to 1.0 is excluded because it stands for a missing gap, and a loss larger than
        // it would mean nothing.
        if (P < d.mn && P != 1.0) s += 2.0 * d.mx * A / P;
        if (0.2 * d.avg < d.D && 0.2 * d.avg < d.U) s += 18.75 * d.avg / P / W;
        if (std::fabs(floors[i] + 1.0) * rtol < d.fr) s *= retry == 0 ? 1.1 : W;
        if (preferred_class(state, cols[i])) s *= 0.9995;
      }
      if (best == -1 || s * factor > best_score) {
        best = i;
        best_score = s * factor;
      }
      ++i;
    }
    // With no degradation worth the name, integrality decides: look again
    // with a looser relative tolerance.
    if (retry == 0 && scored && minmax < 1e-6 && end >= 2) {
      // The tolerance becomes 5e-4, so at floor 99 the fraction must exceed 0.05 rather than
      // 0.0005. The first pass's best score stays as the one to beat, and its position holds
      // because the unknown candidates are already behind end.
      rtol *= 100.0;
      continue;
    }
    break;
  }
  return best;
}

// Unlike the scorers, this accepts candidates with unseen pseudo-costs and leaves the arrays in
// their order, so it returns -1 only for an empty list.
int32_t node_pick_candidate_by_rule(int32_t n, int32_t* cols, double* fracs, int32_t* floors,
                                    double v, BnbState* state, int32_t* a, int32_t* b,
                                    int32_t depth) {
  *a = -1;
  *b = -1;
  const double sm = state->lp.sense_mult;
  const double G = state->cutoff >= BB_INF
                       ? BB_INF
                       : std::fabs(sm * v - state->cutoff) + state->obj_step;
  const double A = state->tree.pc_weight_a, B = state->tree.pc_weight_b, W = weight_w(state);
  int32_t best = -1;
  double best_score = 0.0, best_fr = 0.0;

  if (state->tree.branch_rule == 2) {
    for (int32_t i = 0; i < n; ++i) {
      const Degradation d = degradation(state, cols[i], fracs[i]);
      double s = d.mn;
      if (preferred_class(state, cols[i])) s *= 0.9995;
      // A fraction over 5% larger wins outright; within about 5% the smaller loss decides. Against
      // best_fr 0.40, 0.43 wins, 0.39 needs the better score and 0.38 loses.
      if (best == -1 || best_fr * 1.05 < d.fr || (best_fr < d.fr * 1.05 && best_score < s)) {
        best = i;
        best_score = s;
        best_fr = d.fr;
      }
    }
    return best;
  }

  const int rule = state->tree.pseudocost_rule;
  for (int32_t i = 0; i < n; ++i) {
    const Degradation d = degradation(state, cols[i], fracs[i]);
    double R = 1.0;
    bool binary = false;
    if (d.k >= 0) {
      const int64_t lo = state->ip.int_lower[d.k], hi = state->ip.int_upper[d.k];
      int64_t r = hi - lo;
      // A floor near the middle halves the range: bounds 0 to 10 with floor 5 give 5, whereas
      // floor 2 keeps 10.
      if (r > 1 && std::min(hi - floors[i], floors[i] - lo) >= r / 2) r /= 2;
      // A fixed column has no range to halve; it must not win by a
      // division by zero.
      R = static_cast<double>(std::max<int64_t>(r, 1));
      binary = d.k < state->ip.nbin;
    }
    double s;
    if (rule == 1 || rule == 2) {
      s = d.mn * B + d.fr * W / (std::sqrt(R) * 100.0) + d.mx * A;
    } else {
      const double eps = (std::fabs(state->best_bound) + 1.0) * 1e-5;
      s = d.fr * 0.48 * W / std::sqrt(R) + B * d.mn + d.mx * A;
      if (eps < d.mn) s *= 1.0005;
      if (rule == 0 || rule == 3) {
        // Up to G, the linear term A * mx is taken out and replaced by a quadratic one, so losses
        // that are small against the gap count for less. Without a cutoff the linear term stays.
        if (G < BB_INF && G / 10.0 < d.mx) {
          const double m2 = std::min(G, d.mx);
          s = s - A * m2 + 0.75 * B * m2 * m2 / G;
        }
        // Applies near the top of the tree, where the node's value still equals the best bound
        // within eps; the smaller loss then gets extra weight.
        if (std::fabs(sm * v - state->best_bound) < eps && depth <= 10) {
          const double m3 = std::min(G, d.mn);
          s += 0.1 * B * m3 * m3 / G;
        }
      }
      if (0.2 * d.avg < d.D && 0.2 * d.avg < d.U) s += d.avg * B;
      if (preferred_class(state, cols[i])) s *= 0.9995;
      if (std::fabs(floors[i] + 1.0) * 5e-6 < d.fr) s *= 50.0;
    }
    // An exact tie goes to the later candidate only if it is binary.
    if (best == -1 || s > best_score || (s == best_score && binary)) {
      best = i;
      best_score = s;
    }
  }
  return best;
}
