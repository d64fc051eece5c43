// Which comparator orders the active-node heap: the rule's comparator, the
// depth-first switch when too many nodes are active, and the adaptive
// alternation of rules 4 and 6 between a best-bound mode (3) and a
// depth-first or estimate mode (5).
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/node_cmp.h"

// Makes the comparator the current one and reorders what is already queued, since a heap built
// under the old order is not a valid heap under the new one. With several trees each tree's heap
// is reordered, so a later tree switch needs no reordering.
void bandb_install_comparator(BnbState* state, NodeBetter comparator) {
  state->tree.heap_comparator = comparator;
  if (state->tree.ntrees == 0) {
    heap_reorder(&state->tree.heap, comparator, &state->tree.pool);
  } else if (state->tree.tree_heaps != nullptr) {
    for (int32_t i = 0; i < state->tree.ntrees; ++i)
      heap_reorder(&state->tree.tree_heaps[i], comparator, &state->tree.pool);
  }
}


// Returns 1 only for a change between modes 3 and 5. Entering or leaving the depth-first switch
// returns 0 although the comparator changed. Of T only the mode is written; its counters are left
// as they are.
int bandb_select_node_rule(BnbState* state, NodeSelectionTrack* T) {
  const int64_t A = state->active_nodes;
  const int64_t L = state->lp_count;
  const int64_t P = state->tree.pool.next_unused;
  const int64_t C = state->tree.pool.capacity;
  const double s = state->lp.sense_mult;
  const double B = state->best_bound;

  // Refreshed on every call, also when the rule then returns early, and before a reorder is handed
  // the pool.
  state->tree.pool.ref_bound = B;
  int64_t N = state->tree.heap.count;
  if (state->tree.ntrees > 0 && state->tree.tree_heaps != nullptr)
    for (int32_t i = 0; i < state->tree.ntrees; ++i) N += state->tree.tree_heaps[i].count;

  // Relative gap to the incumbent, else to the cutoff objective, in the model's sense (s * B). The
  // + 1.0 keeps the divisor above zero: objective 99 and bound 98 give 1/100 = 0.01. Without a
  // reference it stays 0.
  double G = 0.0;
  if (state->status == BNB_HAS_INCUMBENT)
    G = std::fabs(state->incumbent_obj - s * B) / (std::fabs(state->incumbent_obj) + 1.0);
  else if (state->use_cutoff_obj > 1)
    G = std::fabs(state->cutoff_obj - s * B) / (std::fabs(state->cutoff_obj) + 1.0);

  const int64_t D0 = state->tree.anodes_switch_df;
  // saved_sel_mode -1 means no depth-first switch is in force; a negative D0 turns the switch off.
  if (state->tree.saved_sel_mode == -1 && state->tree.heap_comparator != node_cmp_depth_first &&
      D0 >= 0 && D0 < A) {
    bandb_install_comparator(state, node_cmp_depth_first);
    state->tree.saved_sel_mode = T->mode;
    T->mode = 1;
    return 0;
  }
  if (state->tree.saved_sel_mode != -1 && T->mode == 1 && D0 >= 0) {
    // Leaves depth first only some way below the entry threshold, so the order does not flip back
    // and forth: with D0 = 1000 it starts at 1001 active nodes and ends at 899.
    if (10 * A < std::max(9 * D0, std::min<int64_t>(D0 / 2, 1000))) {
      T->mode = state->tree.saved_sel_mode;
      state->tree.saved_sel_mode = -1;
      bandb_install_comparator(state, bandb_rule_comparator(T->mode));
    }
    return 0;
  }
  if (state->tree.node_sel_rule != 4 && state->tree.node_sel_rule != 6) return 0;
  if (T->mode != 3 && T->mode != 5) return 0;

  const bool has_ref = state->status == BNB_HAS_INCUMBENT || state->use_cutoff_obj > 1;
  if (T->mode == 5) {
    const int64_t H = state->anodes_mark;
    const int64_t Li = state->lps_at_last_incumbent;
    const int64_t Q = state->ip.nint;
    const int64_t K = T->least_active;
    // D counts LPs since the last incumbent or mode change, E since the last bound rise or mode
    // change, whichever is later.
    const int64_t D = L - std::max<int64_t>(Li, T->lps_at_change);
    const int64_t E = L - std::max<int64_t>(T->lps_at_bound_rise, T->lps_at_change);
    enum { kGrowth, kSlow, kG, kF, kE } step = kSlow;
    const int64_t Qm = std::max<int64_t>(Q, 1000);
    if (!has_ref) {
      step = kSlow;
    } else if (N >= 2 * H) {
      step = kGrowth;
    } else if (D >= 4 * Qm && G < T->gap_at_change) {
      step = kGrowth;
    } else if (A < 100) {
      step = (D >= Qm && K < A) ? kGrowth : kF;
    } else {
      step = kE;
    }
    // The three tests must stay in this order, as each may hand over to the next; afterwards step
    // is kGrowth or kSlow. With A = 500 and K = 20, kE becomes kG, which then needs over 100
    // passes and 10000 LPs.
    if (step == kE) step = A <= std::max<int64_t>(10 * K, 1000) ? kG : kF;
    if (step == kF) step = D >= std::max<int64_t>(Q, 10000) ? kGrowth : kG;
    if (step == kG) step = (T->passes_since_change > 100 && D >= 10000) ? kGrowth : kSlow;
    bool sw = false;
    if (step == kGrowth) {
      // Growth counts only after an earlier mode change and when the active count is clearly above
      // its least: K = 200 needs A of at least 211.
      if (T->changes > 0 && ((K < A - 10 && A < 10000) || (K < A - 50 && A > 10000))) sw = true;
    }
    // Also reached by a growth step that did not switch.
    if (!sw) {
      if (E > 10000 && D > 10000 && 50 * (N - H) < E)
        sw = true;
      else if (T->changes == 0 && D >= std::max<int64_t>(Q, 10000))
        sw = true;
    }
    if (!sw) return 0;
    bandb_install_comparator(state, T->use_best_bound_cmp == 1 ? node_cmp_best_bound
                                                                : node_cmp_best_bound_breadth);
    T->mode = 3;
    return 1;
  }

  // Mode 3 to mode 5.
  if (!((G == 0.0 || G > 0.005 || P > 200000 || A > 20000) && has_ref)) return 0;
  // A very large pool with many active nodes skips the waiting times below.
  bool sw = P > 500000 && A > 7500;
  if (!sw) {
    if (!((G > 0.0001 && (A > 5000 || P > 100000)) || (G <= 0.0001 && A > 20000))) return 0;
    // At least 1000 LPs between mode changes; widened first so the sum cannot wrap.
    if (L < int64_t{T->lps_at_change} + 1000) return 0;
    const int64_t M = std::max<int64_t>(T->lps_at_bound_rise, T->lps_at_change);
    sw = L >= M + 10000 || (P > 300000 && A > 10000) || L >= M + 4000;
    if (!sw) return 0;
  }
  bandb_install_comparator(state, (A > 5000 || C > 100000) ? node_cmp_depth_first
                                                            : node_cmp_best_estimate);
  T->mode = 5;
  return 1;
}
