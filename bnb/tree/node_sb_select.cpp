// The strong-branching selection of a node's branching column: both
// children's LPs tried for a bounded number of candidates, what the trials
// prove kept (closed sides fix their column, interpolation toward the target
// tightens bounds, bounds both sides imply are recorded, integral children
// become incumbents), pseudo-costs taught, and the best candidate chosen by
// its two child bounds.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// Trial outcomes beside the codes of node_sb_trial.
constexpr int kShortcut = 10;   // no LP: the side counted at the node's value
// Each Side starts at this value, and neither scored() nor real() accepts it, so a candidate whose
// first side ended the loop gets no score.
constexpr int kNotTried = 11;

// Integer bounds beyond which an interpolated bound is not trusted.
constexpr double kIntRange = 2.0e9;

// What one child's trial left behind. The codes are 0 for a solved fractional child, 1 for an
// integral one, 2 for a fractional one whose LP status is doubtful, -1 for a closed side, -2 for
// no verdict, -3 when memory or the search's time ran out and -4 when the trial's own time
// allowance did.
struct Side {
  int result = kNotTried;
  double obj = 0.0;      // model's sense
  int32_t nfrac = 0;
  int32_t integral = 0;
  double distance = 0.0;
  // The side's value counts in the score (a solved child, the shortcut, or
  // a trial out of time).
  bool scored() const {
    return result == 0 || result == 1 || result == 2 || result == kShortcut || result == -4;
  }
  // A solved child whose bound may be handed on.
  bool real() const { return result == 0 || result == 1; }
};

// A scored candidate, kept three times over: best score, highest weaker child, and nearest to
// integral. pos indexes the caller's arrays until the final compaction renumbers it.
struct Record {
  int32_t pos = -1;  // candidate position, -1 none
  double score = 0.0;
  double weak = 0.0;  // min of the two child bounds, minimisation form
  int32_t nf = 0;
  // The larger child's fractional count divided by 100 in integers, plus the smaller count:
  // children with 250 and 30 fractions give 2 + 30 = 32, so the smaller count dominates.
  int32_t key = 0;
  double dsum = 0.0;
  ChosenChildBounds cb{};
};

// Upper limit for a pseudo-cost: 1000 times the distance from the best bound to the cutoff, and at
// most BNB_PC_CAP. With neither an incumbent nor a given cutoff there is no gap to measure, so the
// constant stands alone. The given cutoff is in the model's sense, hence the sign multiplier.
double pc_cap(const BnbState* s) {
  double ref;
  if (s->status == BNB_HAS_INCUMBENT)
    ref = s->cutoff;
  else if (s->use_cutoff_obj != 0)
    ref = s->cutoff_obj * s->lp.sense_mult;
  else
    return BNB_PC_CAP;
  return std::min(1000.0 * std::fabs(s->best_bound - ref), BNB_PC_CAP);
}

// Marks a candidate closed in place, so that column 7 becomes -8 and column 0 becomes -1. The slot
// stays because order, cand_marks, floors and fracs all refer to positions. The sign test is
// needed, since applying the formula twice would reopen the candidate.
void close_candidate(int32_t* cols, int32_t i) {
  if (cols[i] >= 0) cols[i] = -1 - cols[i];
}

}  // namespace

// Blends the objective change per unit of distance into the stored pseudo-cost. From node value
// 100 to child value 103 over distance 0.25 the unit change is 12; with weight 0.5 and an old
// value of 8 the result is 10, subject to the cap.
void node_sb_update_pseudocost(BnbState* state, int32_t k, double node_value, double child_obj,
                               double distance, int32_t up, double weight) {
  if (k < 0) return;
  BbIpData& ip = state->ip;
  if (ip.pc_up == nullptr || ip.pc_down == nullptr) return;
  const double cap = pc_cap(state);
  const uint8_t bit = up != 0 ? IP_FLAG_PC_UP_SEEN : IP_FLAG_PC_DOWN_SEEN;
  double w = weight;
  // The first observation of a direction replaces the stored value whatever weight was passed.
  // Without a flag array this cannot be detected and the caller's weight holds.
  if (ip.int_flags != nullptr && (ip.int_flags[k] & bit) == 0) {
    ip.int_flags[k] |= bit;
    w = 1.0;
  }
  const double v = std::fabs(child_obj - node_value) / std::max(distance, 1e-5);
  // A child that hardly moved the objective overrides the old estimate even at weight 0: a stored
  // 8 with a unit change of 0 drops to 0.008.
  if (v / (std::fabs(node_value) + 1.0) < 1e-9 && w < 0.999) w = 0.999;
  float* pc = up != 0 ? ip.pc_up : ip.pc_down;
  pc[k] = static_cast<float>(std::min(cap, w * v + (1.0 - w) * pc[k]));
}

// Finds where, on the straight line from the node's value to the child's, the target is met, and
// turns that point into an integer bound. Returns 1 for a new lower bound, 0 for a new upper bound
// and -1 for none, which is the lower_side argument node_sb_record_change takes. With p = 3, f =
// 0.6 and ratio 0.5, the down side gives v = 3.3 and lower bound 4, the up side v = 3.8 and upper
// bound 3.
int32_t node_sb_interpolated_bound(const BnbState* state, bool is_down, int32_t p, double f,
                                   double ratio, int32_t q, int32_t* bound) {
  const BbIpData& ip = state->ip;
  if (is_down) {
    const double v = p + f - f * ratio;
    // Rounded up: trunc would lose a negative bound's last unit.
    const double nl = std::floor(v + 0.99);
    // The range test comes first so that the cast to int32_t cannot overflow. The 0.99 margin and
    // the strict comparison let a bound through only when it tightens the present one.
    if (std::fabs(v) < kIntRange && ip.int_lower[q] + state->int_tol < 0.99 * v &&
        ip.int_lower[q] < nl) {
      *bound = static_cast<int32_t>(nl);
      return 1;
    }
  } else {
    const double v = p + f + (1.0 - f) * ratio;
    // The small addition keeps a value just under an integer at that integer: 3.9995 gives 4, not
    // 3.
    const double nu = std::trunc(v + 0.001);
    if (std::fabs(v) < kIntRange && v < 0.99 * ip.int_upper[q] - state->int_tol &&
        nu < ip.int_upper[q]) {
      *bound = static_cast<int32_t>(nu);
      return 0;
    }
  }
  return -1;
}

// Makes one bound change permanent, at the root (node -1) for the whole search, otherwise at the
// given node. Returns 0, QVERR_NO_MEMORY, or -1 when the bounds cross or propagation finds the
// node infeasible.
int node_sb_record_change(BnbState* state, int32_t node, int32_t j, int32_t lower_side,
                          int32_t value, int32_t* graph_work, int32_t graph_fixings) {
  BnbState* s = state;
  BbIpData& ip = s->ip;
  const int32_t q = ip.col_to_int[j];
  if (node == -1) {
    int32_t r = -1;
    if (node_add_bound_child(-1, lower_side ? 0 : 1, j, value, s, &r, 0, 0, 1, 0) != 0)
      return QVERR_NO_MEMORY;
    // The record is released without node_undo_node_changes, unlike in a trial, so the bound it
    // applied stays in force.
    node_release(&s->pool, node_at(&s->pool, r));
    if (ip.int_lower[q] == ip.int_upper[q]) ++s->global_fix_count;
    // The search's working column bounds are brought in line with the integer bounds before the
    // crossing test, so they agree even when -1 is returned.
    s->col_lower[j] = bb_int_lower_value(ip.int_lower[q]);
    s->col_upper[j] = bb_int_upper_value(ip.int_upper[q]);
    if (ip.int_lower[q] > ip.int_upper[q]) return -1;
    if (graph_fixings != 0 && ip.int_lower[q] == ip.int_upper[q] &&
        (ip.int_lower[q] == 0 || ip.int_lower[q] == 1)) {
      int32_t cnt = 0;
      if (bandb_propagate_graph_fixing(s, j, -1, &cnt) != 0) return QVERR_NO_MEMORY;
      if (cnt < 0) return -1;
    }
    return 0;
  }
  // Below the root the change is recorded at the node itself, as the
  // node's other tightenings are: the node stays the one the search
  // re-solves, fathoms or branches.
  int32_t pair[2] = {lower_side ? value : ip.int_lower[q], lower_side ? ip.int_upper[q] : value};
  // Tested before anything is written, so a crossing leaves the node's bounds as they were. The
  // side that does not change carries its current value in the pair.
  if (pair[0] > pair[1]) return -1;
  int err = 0;
  const int32_t t = node_tighten_int_bounds(s, 1, &q, pair, node, graph_work, &err);
  if (err != 0) return QVERR_NO_MEMORY;
  if (t < 0) return -1;
  return 0;
}

// Returns the position of the chosen column in cols, or -1 when there is none: no candidates, no
// memory for the work areas, an error, a needed re-solve, or nothing scored. The caller must pass
// *error_out as 0, since nonzero is read here as a failure. Once trials have run, cols, fracs and
// floors come back compacted to the open candidates with *k_inout as their count, also when -1
// asks for a re-solve.
int32_t node_sb_select(BnbState* state, int32_t* k_inout, int32_t* cols, double* fracs,
                       int32_t* floors, int32_t* int_work, double* f64_work, int32_t sb_limit,
                       int32_t* node_inout, int* error_out, int32_t* permission_inout,
                       int32_t int_len, int32_t f64_len, int* resolve_out,
                       ChosenChildBounds* chosen, StrongBranchResult* results,
                       int32_t frac_count) {
  BnbState* s = state;
  BbIpData& ip = s->ip;
  const BbLpData& lp = s->lp;
  const int32_t n = lp.ncols, m = lp.nrows, nint = ip.nint;
  const double sm = lp.sense_mult;
  const int32_t k = *k_inout;
  *resolve_out = 0;
  if (chosen != nullptr) *chosen = ChosenChildBounds{};
  if (k <= 0) return -1;

  // Set-up.
  const double tol = std::min(s->rel_opt_tol, 1e-6) * (std::fabs(s->best_bound) + 1.0);
  const bool at_root = *node_inout == -1;
  const BnbNode* start_rec = at_root ? nullptr : node_at(&s->pool, *node_inout);
  const int32_t depth = start_rec != nullptr ? start_rec->depth : 0;
  double R = s->best_bound;
  if (start_rec != nullptr) {
    R = start_rec->bound;
    // With several trees the constant part and the bound sum belonging to the current tree are
    // added, which puts R on the scale of the whole objective.
    if (s->ntrees > 0)
      R += (lp.obj_const + s->fixed_obj_sum) * sm + bnb_multitree_bound_sum(s, s->current_tree);
  }
  // Read before any trial, because an integral child overwrites the snapshot's objective and
  // point. From here on z is the node's own value in the model's sense and zmin the same in
  // minimisation form.
  const double z = s->snapshot.objective;
  const double zmin = sm * z;
  const double G = std::fabs(zmin - s->cutoff);
  // T1 is the rise wanted of both children and T2 the rise wanted of one. With zmin = 99 and
  // cutoff 119, G is 20, T1 is min(19.8, 1) = 1 and T2 is min(20, 100) = 20.
  const double T1 = std::min(0.99 * G, 0.01 * (std::fabs(z) + 1.0));
  const double T2 = std::min(G, std::fabs(z) + 1.0);
  const bool target = s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj > 0;
  const bool linear = lp.has_nonlinear == 0;
  const bool usable = linear || lp.nlp_convex != 0;

  // Pseudo-cost pre-pick.
  if (ip.pc_up != nullptr && ip.pc_down != nullptr) {
    int32_t removed = 0;
    const int32_t i = node_score_candidates_gap(k, cols, &removed, R, fracs, floors, s);
    // A promising candidate is only moved to the front here; the penalty pick and the ranking see
    // the new order. The three arrays are parallel and must be swapped together.
    if (i > 0 && i < k) {
      const int32_t q = ip.col_to_int[cols[i]];
      const float a = std::fabs(static_cast<float>(fracs[i]));
      const float D = a * ip.pc_down[q], U = (1.0f - a) * ip.pc_up[q];
      if (std::min(D, U) > T1 || (target && std::max(D, U) >= T2)) {
        std::swap(cols[0], cols[i]);
        std::swap(fracs[0], fracs[i]);
        std::swap(floors[0], floors[i]);
      }
    }
  }

  // Penalty pick.
  if (s->nonlinear == 0 && s->branch_rule < 3 && ip.pc_up != nullptr) {
    // The one way to a choice without any trial. No LP has been touched yet and *chosen stays
    // empty, so the caller gets a column without child bounds.
    const int32_t i = node_select_by_penalties(s, k, cols, T1, floors, fracs, ip.pc_down,
                                               ip.pc_up, int_work, f64_work, int_len, f64_len);
    if (i >= 0 && i < k) {
      const int32_t q = ip.col_to_int[cols[i]];
      const double a = std::fabs(fracs[i]);
      const double D = a * ip.pc_down[q], U = (1.0 - a) * ip.pc_up[q];
      // One strong side is enough only if the other is not negligible: with T1 = 1 and T2 = 20,
      // estimates 0.5 and 25 pass, 0.05 and 25 do not.
      if (std::min(D, U) > T1 || (target && std::max(D, U) >= T2 && std::min(D, U) > T1 / 10))
        return i;
    }
  }

  // Work areas and the evaluation order.
  std::vector<ScorePair> order_store;
  std::vector<int32_t> order, bounds_buffer, list_area, int_area, cand_marks, implied_index,
      implied_pairs, graph_work, colstat, rowstat;
  // All work areas are taken before the first trial, so running out of memory here leaves bounds
  // and LP unchanged.
  try {
    order_store.resize(static_cast<size_t>(k));
    bounds_buffer.resize(static_cast<size_t>(2 * nint));
    list_area.resize(static_cast<size_t>(2 * n + nint));
    int_area.resize(static_cast<size_t>(2 * nint));
    cand_marks.assign(static_cast<size_t>(nint), 0);
    implied_index.resize(static_cast<size_t>(nint));
    implied_pairs.resize(static_cast<size_t>(2 * nint));
    graph_work.resize(static_cast<size_t>(2 * n + nint));
    colstat.resize(static_cast<size_t>(n));
    rowstat.resize(static_cast<size_t>(m + bandb_cut_count(s)) + 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  node_rank_candidates_gap(k, fracs, cols, z, floors, s, order_store.data(), 0, 0);
  {
    // The ranking is read back as k consecutive 32-bit positions from the start of the pair
    // buffer.
    const int32_t* words = reinterpret_cast<const int32_t*>(order_store.data());
    order.assign(words, words + k);
  }
  if (lp.col_class != nullptr) {
    std::vector<int32_t> front, back;
    for (int32_t p = 0; p < k; ++p)
      (lp.col_class[cols[order[p]]] == 0x10 ? front : back).push_back(order[p]);
    // Columns of class 0x10 come first, in reverse rank. If b and d have that class, the order a,
    // b, c, d becomes d, b, a, c.
    std::reverse(front.begin(), front.end());
    front.insert(front.end(), back.begin(), back.end());
    order.swap(front);
  }
  // Stored as position plus one, so 0 means no candidate. The trial subtracts one to index floors
  // and fracs, which is why these arrays must not be reordered until the trials are over.
  for (int32_t i = 0; i < k; ++i) cand_marks[ip.col_to_int[cols[i]]] = 1 + i;

  // The node's basis, loaded again after each trial.
  const bool basis_ok = s->no_basis == 0 && SearchLp(s->model).get_basis(colstat.data(),
                                                       rowstat.data()) == QVERR_OK;
  auto reload_basis = [&]() {
    if (basis_ok) SearchLp(s->model).load_basis(colstat.data(), rowstat.data());
  };
  bool lp_changed = false;

  // B is the budget in ranked positions and can grow as the loop runs. D0 is the number of
  // candidates tried in any case while some remain: a donum of 3 gives 6, one of 5 stays 5.
  int32_t B = std::min(k, sb_limit);
  const int32_t donum = s->strong_branch_donum;
  const int32_t D0 = donum < 5 ? 2 * donum : donum;
  const int32_t sim_start = s->sim_iter;
  const Timestamp t_start = timer_work_now();  // effort, as root_lp_time
  const double S = s->root_lp_time.seconds + s->root_lp_time.milliseconds / 1000.0;
  const int32_t incumbents_before = s->incumbent_count;
  const int32_t Tf = std::max(frac_count + 3, 20);

  Record best, weak, integral;
  int32_t E = 0;
  int32_t P = k;
  int32_t it_prev = 0;
  int last_result = 0;
  bool good_enough = false;
  bool stop = false;
  int32_t node = *node_inout;
  int32_t permission = *permission_inout;

  auto open_left = [&]() {
    for (int32_t i = 0; i < k; ++i)
      if (cols[i] >= 0) return true;
    return false;
  };
  // Closes the open candidates whose integer bounds no longer hold a
  // branching between p and p + 1 (or fix them).
  auto close_collapsed = [&](int32_t except) {
    // A candidate with floor 3 is closed once its bounds are [4, 9] or [0, 3], since neither
    // interval holds both 3 and 4.
    for (int32_t i = 0; i < k; ++i) {
      if (i == except || cols[i] < 0) continue;
      const int32_t q = ip.col_to_int[cols[i]];
      if (ip.int_lower[q] == ip.int_upper[q] || floors[i] < ip.int_lower[q] ||
          floors[i] >= ip.int_upper[q])
        close_candidate(cols, i);
    }
  };
  // Records a bound change of column j for good at the root or at the
  // node: 0, 2001, or -1 when the node proved infeasible; then closes the
  // candidates it settled.
  auto record_change = [&](int32_t j, int32_t lower_side, int32_t value) -> int {
    const int rc =
        node_sb_record_change(s, at_root ? -1 : node, j, lower_side, value, graph_work.data(), 1);
    if (rc != 0) return rc;
    if (at_root) {
      for (int32_t i = 0; i < k; ++i)
        if (cols[i] >= 0 && s->col_lower[cols[i]] == s->col_upper[cols[i]])
          close_candidate(cols, i);
    } else {
      close_collapsed(-1);
    }
    return 0;
  };

  // Below the root a closed side is first tested higher up the tree: when
  // it stays closed there, the other side's change is hoisted above the
  // node. 1 hoisted, 0 not, 2001 out of memory, -1 the node proved
  // infeasible by the conflict graph.
  std::vector<int32_t> hoist_path, hoist_bounds;
  auto hoist_fixing = [&](int32_t j, bool down_closed, int32_t down_value,
                          int32_t up_value) -> int {
    if (at_root || s->tree_reorder_level == 0) return 0;
    // The buffers are made on first use. If that fails the answer is "not hoisted", and the caller
    // fixes the column at the node instead.
    if (hoist_path.empty()) {
      try {
        hoist_path.resize(static_cast<size_t>(n + m + bandb_cut_count(s)) + 4 * nint + 1024);
        hoist_bounds.resize(static_cast<size_t>(2 * nint));
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    // The temporary record carries the bound of the side that remains open. It is given back below
    // unless the hoist succeeded, and that happens before the error checks so that no exit leaks
    // it.
    int32_t N = -1;
    if (node_add_bound_child(-1, down_closed ? 0 : 1, j, down_closed ? up_value : down_value, s,
                             &N, 1, 0, 0, 0) != 0)
      return QVERR_NO_MEMORY;
    int err = 0;
    const int32_t r = node_try_hoist_branch(
        s, N, node, j, down_closed ? down_value : up_value, down_closed ? 1 : 0, nullptr, &err,
        hoist_bounds.data(), hoist_path.data(), 2 * nint, static_cast<int32_t>(hoist_bounds.size()),
        static_cast<int32_t>(hoist_path.size()));
    if (r != 1) node_release(&s->pool, node_at(&s->pool, N));
    if (err == QVERR_NO_MEMORY) return QVERR_NO_MEMORY;
    if (err != 0) *error_out = err;
    if (r != 1) return 0;
    const int32_t q = ip.col_to_int[j];
    if (ip.int_lower[q] > ip.int_upper[q]) return -1;
    if (ip.int_lower[q] == ip.int_upper[q] && s->col_lower[j] == 0.0 && s->col_upper[j] == 1.0) {
      int32_t cnt = 0;
      if (bandb_propagate_graph_fixing(s, j, node, &cnt) != 0) return QVERR_NO_MEMORY;
      if (cnt < 0) return -1;
    }
    close_collapsed(-1);
    return 1;
  };

  int32_t pos = 0;
  for (; pos < k && !stop; ++pos) {
    // 1. The budget.
    if (E >= D0 && pos >= B) break;
    if (lp_changed) {
      reload_basis();
      lp_changed = false;
    }
    // 2. Passed over.
    const int32_t i = order[pos];
    if (cols[i] < 0) continue;
    const int32_t j = cols[i];
    const int32_t q = ip.col_to_int[j];
    // The flags are read once, before either trial, so both sides share one weight. At the root or
    // above depth 10 a known pseudo-cost gets weight 0, while a direction not seen before still
    // takes its first value in full.
    const uint8_t fl = ip.int_flags != nullptr ? ip.int_flags[q] : 0;
    const bool both_known = (fl & IP_FLAG_PC_UP_SEEN) && (fl & IP_FLAG_PC_DOWN_SEEN);
    // Deep in the ranking, a candidate with both directions already learnt is passed over and does
    // not count in E.
    if (both_known && pos > donum) continue;
    ++E;
    // 3. Weight.
    const double w = (fl & (IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN)) == 0 ? 1.0
                     : (at_root || depth < 10)                           ? 0.0
                                                                         : s->pc_blend_weight;
    // 4. Side order.
    const double f = fracs[i];
    const int32_t p = floors[i];
    const double af = std::fabs(f);
    // For a positive f the sides are p and p + 1. Otherwise they are p - 1 and p, so p = 4 with f
    // = -0.3 (value 3.7) splits into at most 3 and at least 4. A column at its lower bound p keeps
    // p and p + 1, as p - 1 would be out of range. In both cases the side holding p is tried
    // first.
    const bool plain = f > 0 || p == ip.int_lower[q];
    const int32_t down_value = plain ? p : p - 1;
    const int32_t up_value = plain ? p + 1 : p;
    Side down, up;
    int32_t implied_count = 0;
    bool closed = false;
    bool end_after = false;
    // A closed first side whose fixing waits for the other side's trial.
    bool held = false;
    for (int32_t pass = 0; pass < 2 && !closed && !stop; ++pass) {
      const bool is_down = plain ? pass == 0 : pass == 1;
      Side& sd = is_down ? down : up;
      const int32_t value = is_down ? down_value : up_value;
      const double dist = is_down ? af : 1.0 - af;
      // 5.1 The shortcut below the root.
      bool shortcut = false;
      // For a column class that is free in this direction, when the cost of the move is within
      // tolerance, the side counts at the node's value with one fraction fewer.
      if (!at_root && lp.col_class != nullptr) {
        const int16_t cls = lp.col_class[j];
        const double c =
            s->model->objCoef != nullptr ? std::fabs(s->model->objCoef[j]) : 0.0;
        if ((cls == CC_DOWN_FREE && is_down) || (cls == CC_UP_FREE && !is_down))
          shortcut = c * dist < (std::fabs(z) + 1.0) * s->rel_opt_tol ||
                     (dist < 1e-5 && c * dist < (std::fabs(z) + 1.0) * 1e-5);
      }
      int32_t probe = 0;
      if (shortcut) {
        sd.result = kShortcut;
        sd.obj = z;
        sd.nfrac = frac_count - 1;
      } else {
        // 5.2 The trial.
        int32_t solved = 0, propagated = 0, fixed = 0;
        int err = 0;
        // The last argument marks the first side: that trial starts the list of implied bounds and
        // the second merges its own into it, so implied_count and the arrays must survive from one
        // pass to the next.
        sd.result = node_sb_trial(s, j, value, is_down ? 1 : 0, &sd.obj, bounds_buffer.data(),
                                  &sd.nfrac, &solved, &err, list_area.data(), int_area.data(),
                                  &propagated, at_root ? 1 : 0, &probe, &implied_count,
                                  implied_index.data(), implied_pairs.data(), cand_marks.data(),
                                  &fixed, &sd.integral, &sd.distance, floors, fracs, pass == 0);
        lp_changed = true;
        last_result = sd.result;
        // Must come before the result is used: on an iteration limit or an interrupt the trial
        // returns 0 and reports only through err.
        if (err != 0) {
          *error_out = err;
          stop = true;
          break;
        }
      }
      // 5.3
      if (probe != 0) {
        *resolve_out = 1;
        stop = true;
        break;
      }
      if (sd.result == -4) {
        sd.obj = z;
        sd.nfrac = frac_count - 1;
      } else if (sd.result == -3) {
        stop = true;
        break;
      } else if (sd.result == -2) {
        // No verdict: nothing is learnt, and as -2 is not a scored result the candidate cannot be
        // chosen.
        continue;
      }
      bool side_closed = sd.result == -1;
      // 5.4 An integral child.
      if (sd.result == 1) {
        // The trial has already copied the child's point into the search's snapshot, which is what
        // is offered here.
        int err = 0;
        // The point is a child's, not the node's: no node is fathomed with it.
        bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, -1, 1, 0, 0, s->time_limit,
                            &err, 3);
        if (err != 0) {
          *error_out = err;
          stop = true;
          break;
        }
        if (s->incumbent_count > incumbents_before) end_after = true;
        // Closed only when the search's cutoff now covers the child: a point
        // that was not taken leaves its side open.
        side_closed = bnb_round_bound_to_grid(s, sm * sd.obj) >= s->cutoff;
      }
      // 5.5 A fractional child against the target.
      if (sd.result == 0 && target) {
        if (bnb_round_bound_to_grid(s, sm * sd.obj) >= s->cutoff) {
          side_closed = true;
        } else if (permission != 0 && usable && f > 0 &&
                   s->rel_opt_tol * 100 * std::fabs(z) + sm * z < sm * sd.obj) {
          // Everything is in the model's sense. With L = 10, O = 20 and target X = 15 the ratio is
          // 0.5. A ratio outside [0, 1) means the target does not lie between node and child, and
          // then no bound is derived.
          const double O = sd.obj, L = z;
          const double X =
              s->status == BNB_HAS_INCUMBENT ? s->cutoff * sm : s->cutoff_obj;
          const double ratio = (X - L) / (O - L);
          if (std::isfinite(ratio) && ratio >= 0.0 && ratio < 1.0) {
            int32_t nb = 0;
            const int32_t lower_side =
                node_sb_interpolated_bound(s, is_down, p, f, ratio, q, &nb);
            if (lower_side >= 0) {
              const int rc = record_change(j, lower_side, nb);
              lp_changed = true;
              if (rc == QVERR_NO_MEMORY) {
                *error_out = rc;
                stop = true;
                break;
              }
              if (rc < 0) {
                *resolve_out = 1;
                stop = true;
                break;
              }
              // When the new bounds no longer hold both p and p + 1 there is nothing left to
              // branch on, so the candidate is closed and its other side is not tried.
              if (ip.int_lower[q] > p || ip.int_upper[q] < p + 1 ||
                  ip.int_lower[q] == ip.int_upper[q]) {
                close_candidate(cols, i);
                closed = true;
              }
            }
          }
        }
      }
      // 5.6 Stronger root reduced costs of a binary column.
      if (at_root && permission != 0 && sd.real() && sm * sd.obj > zmin &&
          s->root_rc_up != nullptr && s->root_rc_down != nullptr && s->col_lower[j] == 0.0 &&
          s->col_upper[j] == 1.0) {
        if (!is_down) {
          // The rise over the root LP in minimisation form, kept only if it beats the stored
          // magnitude. The down side is stored negative: a rise of 7 gives 7 for up and -7 for
          // down.
          const double r = sm * (sd.obj - s->root_lp_obj);
          if (r > std::fabs(s->root_rc_up[j])) s->root_rc_up[j] = static_cast<float>(r);
        } else {
          const double r = sm * (s->root_lp_obj - sd.obj);
          if (-r > std::fabs(s->root_rc_down[j])) s->root_rc_down[j] = static_cast<float>(r);
        }
      }
      // 5.7 A closed side fixes the column to the other side.
      // A column unbounded on the remaining side could be walked one unit
      // per re-solve without end: its fixing is made only when both sides
      // are closed (the node then has no improving point).
      const bool open_ray = is_down ? ip.int_upper[q] >= BB_INT_UP_INFINITE
                                    : ip.int_lower[q] < BB_INT_LO_FINITE;
      if (side_closed && !closed && open_ray && !held) {
        if (pass == 0) held = true;
        side_closed = false;
      }
      // The second side stayed open, so the held closure is dropped and the column is not fixed.
      if (held && pass == 1 && !side_closed) held = false;
      if (side_closed && !closed) {
        if (held) {
          // Both sides closed: the bounds cross and the re-solve ends the node.
          int rc = record_change(j, 1, up_value);
          if (rc == 0) rc = record_change(j, 0, down_value);
          lp_changed = true;
          close_candidate(cols, i);
          closed = true;
          if (rc == QVERR_NO_MEMORY) *error_out = rc;
          *resolve_out = 1;
          stop = true;
          break;
        }
        // A fixed column is no branching choice, so the budget is extended to make up for it. The
        // width is taken in 64 bits because the difference of two extreme bounds would overflow
        // 32.
        if (linear || B < 5 || !basis_ok || (ip.int_upper[q] - int64_t{ip.int_lower[q]} < 2 &&
                                             B < 10))
          ++B;
        // From here on no bound is interpolated and no root reduced cost raised; the caller
        // receives the cleared permission too.
        permission = 0;
        // A hoist already holds the change, so the local fixing is made only when the answer is 0.
        // A closed down side raises the lower bound to up_value, a closed up side lowers the upper
        // bound to down_value.
        int rc = hoist_fixing(j, is_down, down_value, up_value);
        if (rc == 1)
          rc = 0;
        else if (rc == 0)
          rc = is_down ? record_change(j, 1, up_value) : record_change(j, 0, down_value);
        if (*error_out != 0) stop = true;
        lp_changed = true;
        close_candidate(cols, i);
        closed = true;
        if (rc == QVERR_NO_MEMORY) {
          *error_out = rc;
          stop = true;
          break;
        }
        if (rc < 0) {
          *resolve_out = 1;
          stop = true;
          break;
        }
        if (!open_left()) stop = true;
      }
      // 5.9 Pseudo-costs and results.
      if (sd.real() || sd.result == 2) {
        // Learnt per unit of the fraction the side's child would keep, as
        // the tree learns from a settled child.
        node_sb_update_pseudocost(s, q, sm * R, sd.obj,
                                  node_child_fraction(f, p, ip.int_lower[q], is_down ? 0 : 1),
                                  is_down ? 0 : 1, w);
      }
      if (results != nullptr && results->count < BNB_SB_RESULTS_MAX) {
        StrongBranchRecord& rec = results->records[results->count];
        if (pass == 0) {
          rec = StrongBranchRecord{};
          rec.column = j;
          rec.aux = p;
          rec.frac = static_cast<float>(af);
        }
        if (sd.real()) {
          if (is_down) {
            rec.down_done = 1;
            rec.down_nfrac = sd.nfrac;
            rec.down_obj = sd.obj;
          } else {
            rec.up_done = 1;
            rec.up_nfrac = sd.nfrac;
            rec.up_obj = sd.obj;
          }
        }
      }
      // 5.10
      if (linear && lp_changed) {
        reload_basis();
        lp_changed = false;
      }
    }
    // Counted after both passes, so that the two sides write into the same record.
    if (results != nullptr && results->count < BNB_SB_RESULTS_MAX && (down.result != kNotTried ||
                                                                      up.result != kNotTried))
      ++results->count;
    if (stop && *error_out != 0) break;

    // 5.8 Bounds both sides imply.
    if (!stop && !closed && implied_count > 0 && down.result != kNotTried &&
        up.result != kNotTried && down.result != -2 && up.result != -2) {
      int err = 0;
      const int32_t r =
          node_tighten_int_bounds(s, implied_count, implied_index.data(), implied_pairs.data(),
                                  at_root ? -1 : node, graph_work.data(), &err);
      lp_changed = true;
      if (err != 0) {
        *error_out = err;
        break;
      }
      if (r < 0) {
        *resolve_out = 1;
        break;
      }
      // The candidate in hand is exempt, as its score is still to come.
      if (r > 0) close_collapsed(i);
    }

    // 6. and 7. Score and the three records.
    int32_t it = s->sim_iter - sim_start;
    if (!closed && down.scored() && up.scored()) {
      const double Od = sm * down.obj, Ou = sm * up.obj;
      const double lo = std::max(std::min(Od, Ou) - zmin, 0.0);
      const double hi = std::max(std::max(Od, Ou) - zmin, 0.0);
      double score = s->pc_weight_a * hi + s->pc_weight_b * lo;
      if ((s->pseudocost_rule == 0 || s->pseudocost_rule == 3) && G < BB_INF) {
        // Past half the gap the linear term is replaced by a quadratic one. With G = 10 and hi = 8
        // the larger child contributes 4.8 times its weight instead of 8 times.
        if (hi > 0.5 * G) score += s->pc_weight_a * 0.75 * hi * hi / G - s->pc_weight_a * hi;
        if (std::fabs(zmin - s->best_bound) < (std::fabs(s->best_bound) + 1.0) * 1e-5 &&
            depth < 6)
          score += s->pc_weight_b * 0.1 * lo * lo / G;
      }
      Record rec;
      rec.pos = i;
      rec.score = score;
      rec.weak = std::min(Od, Ou);
      rec.nf = std::min(down.nfrac, up.nfrac);
      rec.key = std::max(down.nfrac, up.nfrac) / 100 + rec.nf;
      rec.dsum = down.distance + up.distance;
      const bool real = down.real() && up.real();
      rec.cb = ChosenChildBounds{real ? 1 : 0, down.nfrac, down.obj,
                                 real ? 1 : 0, up.nfrac,   up.obj};
      const bool new_best = best.pos < 0 || score > best.score;
      if (new_best) best = rec;
      if (weak.pos < 0 || rec.weak > weak.weak) weak = rec;
      // While counts are below Tf the smaller key wins and ties go to the larger distance. If the
      // holder's own count has reached Tf, a larger distance alone replaces it.
      if (integral.pos < 0 ||
          (rec.nf < Tf && (rec.key < integral.key ||
                           (rec.key == integral.key && rec.dsum > integral.dsum))) ||
          (integral.nf >= Tf && rec.dsum > integral.dsum))
        integral = rec;
      // 8. Early stop after a new best score.
      if (new_best && ip.pc_up != nullptr) {
        const double D = af * ip.pc_down[q], U = (1.0 - af) * ip.pc_up[q];
        const bool promising = s->branch_rule == 2 || std::min(D, U) > T1 ||
                               (target && std::max(D, U) >= T2);
        if (promising && s->best_bound + tol < rec.weak && (!at_root || B < 2 * E) &&
            weak.pos >= 0 && weak.weak > R + 0.01 * std::fabs(R + 1.0)) {
          // Up to D0 candidates a good result is only noted, which loosens the iteration test
          // further down; later, or after costly trials, it ends the loop.
          if (E <= D0 || (it_prev > 1000 && E > 1))
            good_enough = true;
          else
            stop = true;
        }
      }
    }
    // A new incumbent changes the cutoff, while G, T1 and T2 still rest on the old one, so the
    // loop ends with this candidate.
    if (end_after) stop = true;
    if (stop) break;

    // 9. End-of-candidate checks.
    if (last_result == -3 || *resolve_out != 0) break;
    if (B < E && best.pos >= 0 && s->best_bound < best.weak) break;
    // Past the time limit the best candidate so far is the choice.
    if (best.pos >= 0 && bandb_time_is_up(s)) break;
    const int32_t h = timer_hundredths(timer_diff(timer_work_now(), t_start));
    bool general = false;
    // For models with far more columns than rows only the iterations per trial count. With E = 2
    // and 3600 iterations, a is 600 and the loop ends; after a single candidate it takes more than
    // 5000.
    if (n > 100 * m && E < 10) {
      const double a = it / (2.0 * E + 2.0);
      if (E >= 1 && a > 500 && (E >= 2 || a > 5000)) break;
    } else if (at_root) {
      general = h >= 200 && h / 100.0 >= std::min(S, 100.0) && E >= 1;
    } else {
      general = E >= 1;
    }
    if (general) {
      const double per = E > 0 ? it / (2.0 * E) : 0.0;
      if (per >= 101 && (h / 100.0 > S / 100.0 + 1 || S < 10) && (E >= 2 || per >= 1001)) {
        if ((!at_root && depth >= 4) || E >= 6 || good_enough ||
            (E >= 3 && (depth >= 4 || per >= 1001)))
          break;
      }
    }
    const double a = it / (2.0 * E + 2.0);
    // Cheap trials widen the budget: with sb_limit 10, B = 10 and a = 4, B becomes 11. Growth of
    // this kind stops at twice sb_limit.
    if (((a < 20 && B < 5) || (a < 10 && B < 10) || (a < 5 && B < 20)) && B < 2 * sb_limit &&
        sb_limit >= 5 && linear)
      ++B;
    if (!linear && E >= 1 && h / 100.0 > 3 * S && (s->strong_branch_level < 11 || E >= 3)) break;
    it_prev = it;
  }
  P = pos;
  if (stop || pos < k) P = std::min(pos, k);

  // 10. Finish.
  if (lp_changed) reload_basis();
  const int32_t it = s->sim_iter - sim_start;
  // Average simplex iterations per child; the added 2 keeps the divisor positive when the loop
  // ended at the first position.
  s->sb_effort = it / (2 * P + 2);
  *node_inout = node;
  *permission_inout = permission;
  // Closed candidates are squeezed out in place: {5, -8, 2} becomes {5, 2} and new_pos is {0, -1,
  // 1}. A slot is never written before it has been read, as open does not exceed i.
  std::vector<int32_t> new_pos(static_cast<size_t>(k), -1);
  int32_t open = 0;
  for (int32_t i = 0; i < k; ++i) {
    if (cols[i] < 0) continue;
    new_pos[i] = open;
    cols[open] = cols[i];
    fracs[open] = fracs[i];
    floors[open] = floors[i];
    ++open;
  }
  *k_inout = open;
  // A record whose candidate was closed after it was scored gets -1 and so drops out of the
  // choice.
  auto remap = [&](Record* r) {
    if (r->pos >= 0) r->pos = new_pos[r->pos];
  };
  remap(&best);
  remap(&weak);
  remap(&integral);
  if (*error_out != 0 || *resolve_out != 0) return -1;

  // 11. Choice.
  const Record* win = nullptr;
  const double X = 1e5 * (std::fabs(s->best_bound) + 1.0) * s->rel_opt_tol;
  // Below the root the candidate with the highest weaker child beats the best score when it leads
  // both the best bound and the best candidate's weaker child by more than X.
  if (best.pos >= 0 && !at_root && last_result != -3 && weak.pos >= 0 &&
      weak.weak > s->best_bound + X && weak.weak > best.weak + X) {
    win = &weak;
  } else if (best.pos >= 0) {
    win = &best;
    if (!at_root && integral.pos >= 0) {
      // Counts are capped at Tf, so two candidates with many fractions tie here and the distance
      // decides between them.
      const int32_t nb = std::min(best.nf, Tf), ni = std::min(integral.nf, Tf);
      const bool many = best.nf > integral.nf + 5 &&
                        best.score < integral.score + (std::fabs(best.score) + 1.0) * 1e-4;
      bool close_scores = std::fabs(best.score - integral.score) < 1e-5;
      bool better = ni < nb || (ni == nb && ni == Tf && integral.dsum > best.dsum) ||
                    (ni == nb && ni < Tf &&
                     (integral.key < best.key ||
                      (integral.key == best.key && integral.dsum > best.dsum)));
      if (many || (close_scores && better)) win = &integral;
    }
  }
  if (win == nullptr || win->pos < 0) return -1;
  if (chosen != nullptr) *chosen = win->cb;
  return win->pos;
}
