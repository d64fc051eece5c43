// Objective group cuts and the combined objective-cut call of the tree
// passes. The group cuts read the bounds every node lies in (the tree's
// recorded bounds once the tree began), so that a cut filed at a node holds
// wherever the pool brings it back. They live in five places of the pool,
// found again by their flag and shape rather than by a stored position (the
// pool's compactions renumber cuts).
#include "bnb/cuts/divbandb_objective_group_cuts.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/mip_level_bits.h"
#include "quorv.h"

namespace {

// A single-group cut must be violated by more than this at the LP point before it is filed.
constexpr double kGroupViolation = 0.0055625;
constexpr double kPairViolation = 1e-4;
// The pair cut is tried while the room is below this many units of the larger magnitude. That
// keeps the count K under about 10000, which matters because the hull walk rescans the remaining
// counts from each vertex.
constexpr double kPairReach = 10000.0;
constexpr double kInfinite = 1e20;

// The five places: the pair cut, then at least / at most for each group.
enum Place { kPair = 0, kLeastA, kMostA, kLeastB, kMostB, kPlaces };

// An open column seen as a distance from its favourable bound, so both directions share one
// formula: sign * x - shift. With u = 5 and x = 3 on the upper side, sign is -1 and shift is -5,
// giving -3 + 5 = 2.
struct Column {
  int32_t j;
  int32_t group;  // 0: magnitude a, 1: magnitude b
  double sign;    // +1: distance x - l, -1: distance u - x
  double shift;   // l for +1, -u for -1
};

// The pool position of each place's cut, -1 for none.
void find_places(QuorvModel* model, const std::vector<int32_t>& group_of, int32_t* where) {
  // Places stay at -1 on an early return, so a failed pool query makes the caller file new cuts
  // instead of rewriting.
  std::fill(where, where + kPlaces, -1);
  int32_t count = 0;
  if (cutpool_get_count(model, &count, nullptr) != 0 || count <= 0) return;
  std::vector<int32_t> all(static_cast<size_t>(count));
  std::iota(all.begin(), all.end(), 0);
  std::vector<uint8_t> flags(all.size());
  if (cutpool_get_cut_flags(model, count, all.data(), flags.data()) != 0) return;
  for (int32_t k = 0; k < count; ++k) {
    if ((flags[k] & CUT_FLAG_OBJGROUP) == 0) continue;
    int8_t active = 0;
    char sense = 0;
    uint8_t type = 0;
    int32_t nnz = 0;
    const int32_t* cols = nullptr;
    const double* coef = nullptr;
    double rhs = 0.0;
    if (cutpool_get_cut_row(model, k, &active, &sense, &type, &nnz, &cols, &coef, &rhs) != 0 ||
        nnz == 0 || cols == nullptr)
      continue;
    bool has[2] = {false, false};
    for (int32_t e = 0; e < nnz; ++e) {
      // Indices past the group table count as no group, and so do columns whose entry is -1, such
      // as those fixed under the current bounds. Neither has a say in the cut's shape.
      const int32_t g = cols[e] < static_cast<int32_t>(group_of.size()) ? group_of[cols[e]] : -1;
      if (g >= 0) has[g] = true;
    }
    int place = -1;
    if (has[0] && has[1])
      place = kPair;
    else if (has[0])
      place = sense == 'G' ? kLeastA : kMostA;
    else if (has[1])
      place = sense == 'G' ? kLeastB : kMostB;
    // The first cut of a shape in pool order takes the place; a later one of the same shape is
    // left as it is.
    if (place >= 0 && where[place] < 0) where[place] = k;
  }
}

// Files the cut sum coef_j * x_j (sense) rhs into its place: a rewrite of
// the place's cut when it holds one, else a new cut. 1 when placed.
int place_cut(BnbState* s, int32_t* where, int place, int32_t sense, double rhs,
              const std::vector<int32_t>& cols, const std::vector<double>& vals, int32_t budget,
              int32_t* used) {
  QuorvModel* model = s->model;
  const int32_t nnz = static_cast<int32_t>(cols.size());
  if (where[place] >= 0) {
    // One zeroed entry per model column, plus one, handed to the pool as work space for the
    // rewrite.
    std::vector<int32_t> scratch(static_cast<size_t>(model->numCols) + 1, 0);
    const char sc = sense > 0 ? 'L' : 'G';
    if (cutpool_replace_cut(model, where[place], sc, rhs, nnz, cols.data(), vals.data(),
                            scratch.data()) != 0)
      return 0;
    // The place's cut may have been switched off since it was last written, so a rewrite also
    // brings it back into the relaxation.
    cutpool_activate_cuts(model, 1, &where[place]);
    // Slacks are numbered after the columns and rows. The entry -1 marks this one as not integral,
    // since its right-hand side moves with the incumbent; the test against map_cap keeps the write
    // inside the map.
    const int32_t slot = s->lp.ncols + s->lp.nrows + where[place];
    if (slot < s->ip.map_cap) s->ip.col_to_int[slot] = -1;
    return 1;
  }
  int32_t local = 0;
  int32_t* count = used != nullptr ? used : &local;
  if (divbandb_add_cut(s, budget, sense, s->zero_tol, rhs, nnz, cols.data(), vals.data(), count, 0,
                       nullptr, 0, CUT_TAG_OBJCUT2) != 1)
    return 0;
  // A cut just filed is the last in the pool, so its position is the count less one. The flag set
  // on it is what find_places looks for in later calls.
  int32_t k = 0;
  cutpool_get_count(model, &k, nullptr);
  --k;
  const uint8_t bit = CUT_FLAG_OBJGROUP;
  cutpool_set_cut_flags(model, 1, &k, &bit);
  // The right-hand side follows the incumbent: the slack is never integral.
  const int32_t slot = s->lp.ncols + s->lp.nrows + k;
  if (slot < s->ip.map_cap) s->ip.col_to_int[slot] = -1;
  where[place] = k;
  return 1;
}

// Euclid's algorithm on whole numbers held as doubles; a remainder of at most 0.5 counts as zero.
// For 6 and 4 the pairs run (6,4), (4,2), (2,0) and the result is 2.
double gcd_whole(double p, double q) {
  p = std::fabs(p);
  q = std::fabs(q);
  while (q > 0.5) {
    const double r = std::fmod(p, q);
    p = q;
    q = r;
  }
  return p;
}

// The largest count of the group of magnitude `step` with `other` units of
// magnitude `ostep` taken, from the room `target`.
double largest_count(double target, double ostep, double other, double step, double tol) {
  // The tolerance goes in before truncation, so a quotient of 2.999999 caused by rounding still
  // counts as 3.
  return std::trunc((target - ostep * other) / step + tol);
}

}  // namespace

// Walks the upper hull of the points (k, m_of(k)) from k = 0 to K and makes the cut from the last
// edge found. With a = 2, b = 3, target 7 and no incumbent the points are (0,3), (1,2), (2,0); the
// last edge joins (1,2) and (2,0) and gives 2 * count_b + count_a <= 4.
int divbandb_objective_pair_cut(double a, double b, double target, double tol, double inc_a,
                                double inc_b, double s_a, double s_b, double* coef_a,
                                double* coef_b, double* rhs, double* violation) {
  *violation = 0.0;
  *coef_a = *coef_b = *rhs = 0.0;
  // Written for a <= b: k counts the heavier group, m the lighter one.
  const bool swapped = a > b;
  const double lo = swapped ? b : a, hi = swapped ? a : b;
  const double inc_lo = swapped ? inc_b : inc_a, inc_hi = swapped ? inc_a : inc_b;
  const double s_lo = swapped ? s_b : s_a, s_hi = swapped ? s_a : s_b;
  if (!(lo > 0.0) || target < 0.0) return 0;
  const double K = std::trunc(target / hi + tol);
  // Bounds the scan, whose cost grows with K.
  if (K < 0.0 || K > 1e6) return 0;
  // The most lighter units that fit beside k heavier ones. The incumbent's own pair loses one
  // unit, so the hull can pass beneath it: in the example above an incumbent at (1,2) lowers that
  // point to (1,1), and the edge from (0,3) to (2,0) gives 3k + 2m <= 6, which (1,2) breaks with
  // 7.
  auto m_of = [&](double k) {
    double m = largest_count(target, hi, k, lo, tol);
    if (k == inc_hi && m == inc_lo) m -= 1.0;
    return m;
  };
  double k = 0.0, m = m_of(0.0);
  if (m < 0.0) return 0;
  bool edge = false;
  double ek = 0, em = 0, ek2 = 0, em2 = 0;
  for (;;) {
    double best_k = -1.0, best_m = 0.0, best_slope = 0.0;
    for (double k2 = k + 1.0; k2 <= K; k2 += 1.0) {
      const double m2 = m_of(k2);
      if (m2 < 0.0) continue;
      // Lighter units given up per heavier unit gained. The least loss is the next hull edge, as
      // the other points then lie on or below it.
      const double slope = (m - m2) / (k2 - k);
      // Equality moves on to the farther point, so points in line merge into one long edge.
      if (best_k < 0.0 || slope <= best_slope) {
        best_k = k2;
        best_m = m2;
        best_slope = slope;
      }
    }
    // No later point is left, so k was the last vertex. Each pass moves k to the right, which ends
    // the loop.
    if (best_k < 0.0) break;
    edge = true;
    ek = k;
    em = m;
    ek2 = best_k;
    em2 = best_m;
    k = best_k;
    m = best_m;
  }
  // A single point, for example when K is 0, has no edge to cut along.
  if (!edge) return 0;
  // (em - em2) * count_hi + (ek2 - ek) * count_lo <= (em - em2) * ek + (ek2 - ek) * em
  double c_hi = em - em2, c_lo = ek2 - ek;
  double r = c_hi * ek + c_lo * em;
  const double g = gcd_whole(c_hi, c_lo);
  if (g > 1.0) {
    c_hi /= g;
    c_lo /= g;
    // Both coefficients are multiples of g and the counts are whole, so r is a multiple too; the
    // small allowance keeps a rounding error from lifting it to the next whole number.
    r = std::ceil(r / g - 1e-9);
  }
  *coef_a = swapped ? c_hi : c_lo;
  *coef_b = swapped ? c_lo : c_hi;
  *rhs = r;
  *violation = c_hi * s_hi + c_lo * s_lo - r;
  // Success means that an edge exists. The violation may be zero or negative, and the caller has
  // to test it.
  return 1;
}

int divbandb_objective_group_cuts(BnbState* s, int32_t solve, int32_t budget, int32_t* used,
                                  int* lp_status, int* found, int32_t cut_level) {
  if (s == nullptr || s->model == nullptr) return QVERR_NULL_POINTER;
  QuorvModel* model = s->model;
  if (s->tree.ntrees != 0 || (cut_level & MIPCUT_OBJECTIVE) == 0) return 0;
  if (s->ip.obj_integral == 0 && s->ip.cont_obj_zero == 0) return 0;
  if (s->lp.qc_rows > 0 || budget == 0) return 0;
  const bool incumbent =
      s->status == BNB_HAS_INCUMBENT && model->mipsol != nullptr && model->mipsol->x != nullptr;
  if (!incumbent && s->use_cutoff_obj <= 0) return 0;
  const double sm = s->lp.sense_mult;
  const double k0 = s->lp.obj_const;
  const double g = s->obj_step_divisor;
  const double ez = s->zero_tol;
  const double L = s->best_bound - sm * k0;
  // The largest objective, in minimisation form and without the constant, that a point still
  // wanted may have. An incumbent must be beaten by one grid step: value 20, constant 2 and g = 1
  // leave U = 17. A cutoff is used as it stands.
  const double U = incumbent ? (s->incumbent_obj - k0) * sm - g : (s->cutoff_obj - k0) * sm;
  // Everything below depends on the room between L and U, so a call that finds both unchanged
  // within tolerance stops here. The LP point is not part of the comparison.
  if (s->cuts.objgroup_cached != 0 && std::fabs(U - s->cuts.objgroup_target) <= ez &&
      std::fabs(L - s->cuts.objgroup_bound) <= (std::fabs(L) + 1.0) * 1e-6)
    return 0;
  // Stored before the remaining tests, so a call that gives up below is not repeated until U or L
  // moves.
  s->cuts.objgroup_cached = 1;
  s->cuts.objgroup_target = U;
  s->cuts.objgroup_bound = L;
  if (s->ip.obj_integral == 0) return 0;
  const double a = s->ip.obj_step[0], b = s->ip.obj_step[1];
  if (!(a > ez) || !(b > ez)) return 0;
  const int32_t n = s->lp.ncols;
  const double* lower = divbandb_cut_lower(s);
  const double* upper = divbandb_cut_upper(s);
  const double* c = model->objCoef;
  const double* x = s->snapshot.x;
  if (c == nullptr || x == nullptr) return 0;

  std::vector<Column> columns;
  std::vector<int32_t> group_of;
  try {
    group_of.assign(static_cast<size_t>(n), -1);
    // The box minimum (minimisation form) over the same bounds.
    double F = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      const double w = c[j];
      // A fixed column adds a constant to the box minimum and stays out of the counts.
      if (lower[j] == upper[j]) {
        F += sm * w * lower[j];
        continue;
      }
      // A column without cost changes neither the minimum nor the room, whatever its bounds.
      if (!(std::fabs(w) > ez)) continue;
      const double v = std::fabs(w);
      int32_t grp = -1;
      if (std::fabs(v - a) <= ez)
        grp = 0;
      else if (std::fabs(v - b) <= ez)
        grp = 1;
      // A third magnitude, or a favourable bound at infinity: no counts.
      if (grp < 0) return 0;
      // With a negative cost in minimisation form the objective falls as x rises, so the upper
      // bound is the favourable one.
      const bool up_side = sm * w < 0.0;
      const double fav = up_side ? upper[j] : lower[j];
      if (std::fabs(fav) >= kInfinite) return 0;
      F += sm * w * fav;
      group_of[j] = grp;
      columns.push_back({j, grp, up_side ? -1.0 : 1.0, up_side ? -upper[j] : lower[j]});
    }
    if (columns.empty()) return 0;
    // Up is the room for cost above the box minimum and Lp the least rise the best bound asks for.
    // With F = -10, U = -3 and L = -4 the counts must satisfy 6 <= a*k + b*m <= 7.
    const double Up = U - F, Lp = L - F;
    if (Up < 0.0) return 0;
    const double f = s->feas_tol;
    const double tol = std::max(f, 1e-5);
    // Distances of the LP point and the incumbent's counts.
    double sum[2] = {0.0, 0.0}, cnt[2] = {-1.0, -1.0};
    // Without an incumbent the counts stay at -1, which equals no real count, so no pair is
    // excluded later.
    if (incumbent) cnt[0] = cnt[1] = 0.0;
    for (const Column& col : columns) {
      const double y = col.sign * x[col.j] - col.shift;
      sum[col.group] += y;
      if (incumbent) {
        const double yi = col.sign * model->mipsol->x[col.j] - col.shift;
        // A column counts by its distance in units, not once: one that is 3 away from its bound
        // adds 3. The tolerance keeps 2.9999999 from being cut to 2.
        cnt[col.group] += std::trunc(yi + s->int_tol);
      }
    }
    int32_t where[kPlaces];
    // The positions are looked up anew in each call and serve this call alone.
    find_places(model, group_of, where);
    int32_t placed = 0;
    std::vector<int32_t> cols;
    std::vector<double> vals;
    // Turns a cut over counts into one over x by moving the shifts to the right-hand side. A
    // column with u = 5 on the upper side, coefficient 2 and count side 4 gives -2x <= 4 - 10 =
    // -6, so x >= 3, the same as 5 - x <= 2.
    const auto build = [&](double coef0, double coef1, double count_rhs, double* rhs) {
      cols.clear();
      vals.clear();
      double r = count_rhs;
      for (const Column& col : columns) {
        const double cf = col.group == 0 ? coef0 : coef1;
        if (cf == 0.0) continue;
        cols.push_back(col.j);
        vals.push_back(cf * col.sign);
        r += cf * col.shift;
      }
      *rhs = r;
    };
    bool pair_done = false;
    if (s->obj_step == 0.0 && Up < kPairReach * std::max(a, b)) {
      double ca = 0, cb = 0, pr = 0, viol = 0;
      if (divbandb_objective_pair_cut(a, b, Up, tol, cnt[0], cnt[1], sum[0], sum[1], &ca, &cb, &pr,
                                      &viol) == 1 &&
          viol > kPairViolation) {
        double rhs = 0.0;
        build(ca, cb, pr, &rhs);
        if (!cols.empty() && place_cut(s, where, kPair, 1, rhs, cols, vals, budget, used) == 1) {
          ++placed;
          pair_done = true;
        }
      }
    }
    if (!pair_done) {
      // The single-group cuts stand in when no pair cut was placed, and the second group is tried
      // if the first placed nothing.
      for (int grp = 0; grp < 2 && placed == 0; ++grp) {
        const double st = grp == 0 ? a : b, ot = grp == 0 ? b : a;
        const double s_g = sum[grp];
        const double inc_g = cnt[grp], inc_o = cnt[1 - grp];
        const double K = std::trunc(Up / st + f);
        if (K < 0.0 || K > 1e7) continue;
        // Count k is possible if, with as many units of the other group as still fit, the cost
        // gets up to the bound. For steps 5 and 4, Up = 12 and Lp = 11, k = 2 reaches 10 and k = 1
        // reaches 9, both too low, while k = 0 reaches 12.
        auto reachable = [&](double k) {
          double mo = largest_count(Up, st, k, ot, tol);
          if (k == inc_g && mo == inc_o) mo -= 1.0;
          return mo >= 0.0 && st * k + ot * mo > Lp - tol * (std::fabs(Lp) + 1.0);
        };
        // The LP point's sum lies nearer to K than to 0, so the upper end is tightened: k walks
        // down to the largest possible count. In the example above it ends at 0, and a sum of 1.5
        // is cut off.
        if (K - s_g < s_g) {
          double k = K;
          while (k >= 0.0 && !reachable(k)) k -= 1.0;
          if (k < 0.0) continue;
          if (s_g - k > kGroupViolation) {
            double rhs = 0.0;
            build(grp == 0 ? 1.0 : 0.0, grp == 0 ? 0.0 : 1.0, k, &rhs);
            if (place_cut(s, where, grp == 0 ? kMostA : kMostB, 1, rhs, cols, vals, budget, used) ==
                1)
              ++placed;
          }
        } else {
          // Nearer to 0, the lower end is tightened instead. A smallest possible count of 0 gives
          // no cut, as distances are nonnegative anyway.
          double k = 0.0;
          while (k <= K && !reachable(k)) k += 1.0;
          if (k > K) continue;
          if (k > 0.0 && k - s_g > kGroupViolation) {
            double rhs = 0.0;
            build(grp == 0 ? 1.0 : 0.0, grp == 0 ? 0.0 : 1.0, k, &rhs);
            if (place_cut(s, where, grp == 0 ? kLeastA : kLeastB, -1, rhs, cols, vals, budget,
                          used) == 1)
              ++placed;
          }
        }
      }
    }
    if (placed == 0) return 0;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  // The pool may have grown, so the work arrays must be enlarged before the relaxation is solved
  // again.
  if (bandb_grow_work_arrays(s) != 0) return QVERR_NO_MEMORY;
  s->basis_state = 1;
  if (solve == 0) return 0;
  // Fixing, node and keep_bound are passed as 0, so this re-solve neither fixes columns by reduced
  // cost nor takes its own objective as the best bound.
  return divbandb_objective_cut_resolve(s, 0, used != nullptr ? *used : 0, 0, 0, lp_status, found);
}

int divbandb_objective_cuts(BnbState* s, int32_t* used, int32_t* room, int* result, int* placed,
                            int* lp_status, int32_t cut_level, int32_t keep_bound) {
  *placed = 0;
  if (*room <= 0) return 0;
  int32_t count = 0;
  // The integral-point flag is written straight into *result, so it reads 1 after such a re-solve
  // unless the infeasible or cutoff status at the end overwrites it with -1.
  int& found = *result;
  found = 0;
  // A nested search without a cutoff of its own keeps the outer one's bound.
  const bool nested_plain = s->inner_depth != 0 && s->outer_bound_mode <= 1;
  if (!nested_plain) {
    int32_t budget = *room;
    int changed = 0;
    const int rc = divbandb_add_objective_cut(s, 0, 0, 1, &budget, &count, lp_status, &found, 0,
                                              cut_level, keep_bound, &changed);
    // An error leaves *used and *room untouched.
    if (rc != 0) return rc;
  }
  // Rewriting the objective cut does not raise the count, so the group cuts are also tried after a
  // mere change of its right-hand side.
  if (count == 0)
    (void)divbandb_objective_group_cuts(s, 1, *room, &count, lp_status, &found, cut_level);
  *used += count;
  *room -= count;
  if (count > 0) *placed = 1;
  if (lp_status != nullptr &&
      (*lp_status == BNB_RELAX_INFEASIBLE || *lp_status == BNB_RELAX_CUTOFF))
    *result = -1;
  return 0;
}
