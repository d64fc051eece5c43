// The pseudo-cost selection of a branching column when the node is not
// strong-branched: the most fractional candidate under branching rule 2, or
// the dual-bound penalty pick when the pseudo-costs promise a real bound
// change. Candidates whose pseudo-costs are still unknown are left to the
// strong-branching initialisation, which the search does not run yet: the
// selection then answers no choice with the count unchanged and the caller
// falls back to its last-resort pick.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"

int32_t node_select_branch_candidate(BnbState* state, int32_t* count, int32_t* cols,
                                     double* fracs, int32_t* floors, int32_t* int_work,
                                     double* f64_work, int32_t* node, int* error,
                                     int32_t* permission, int32_t int_work_len,
                                     int32_t f64_work_len, int32_t* stop) {
  (void)error;
  (void)permission;
  (void)stop;
  const int32_t n = *count;
  const double sm = state->lp.sense_mult;
  const double L = state->snapshot.objective;
  const double V = std::fabs(sm * L - state->cutoff);
  const double T1 = std::min(0.99 * V, 0.01 * (std::fabs(L) + 1.0));
  const double T2 = std::min(V, std::fabs(L) + 1.0);

  // The value of the node the gap is measured from.
  double z = state->best_bound;
  const BnbNode* rec = node != nullptr ? node_at(&state->pool, *node) : nullptr;
  if (rec != nullptr) {
    z = rec->bound;
    if (state->ntrees > 0)
      z += bnb_multitree_bound_sum(state, state->current_tree);
  }

  // 1. Candidates without both pseudo-costs go to the end of the class.
  int32_t unknown = 0;
  node_score_candidates_gap(n, cols, &unknown, z, fracs, floors, state);

  // 2. Everything known under rule 2: the most fractional candidate.
  if (unknown == 0 && state->branch_rule == 2) {
    int32_t a, b;
    return node_pick_candidate_by_rule(n, cols, fracs, floors, L, state, &a, &b,
                                       rec != nullptr ? rec->depth : 0);
  }

  // 3. The penalty pick, kept when the pseudo-costs promise a change.
  if (state->nonlinear == 0 && state->branch_rule <= 2 && state->ip.pc_up != nullptr) {
    const int32_t c =
        node_select_by_penalties(state, n, cols, T1, floors, fracs, state->ip.pc_down,
                                 state->ip.pc_up, int_work, f64_work, int_work_len, f64_work_len);
    if (c >= 0) {
      const int32_t k = state->ip.col_to_int[cols[c]];
      const float a = std::fabs(static_cast<float>(fracs[c]));
      const double D = static_cast<double>(state->ip.pc_down[k] * a);
      const double U = static_cast<double>(state->ip.pc_up[k] * (1.0f - a));
      const bool target = state->status == BNB_HAS_INCUMBENT || state->use_cutoff_obj > 0;
      if (T1 < std::min(D, U) || (target && T2 < std::max(D, U))) return c;
    }
  }

  // 4. Nothing to learn, or no node to learn at.
  if (node == nullptr || unknown == 0 || n < 2) return -1;

  // 5. Learning the unknown pseudo-costs by strong branching comes with the
  // strong-branching trials; until then no choice, the count unchanged.
  return -1;
}
