// Gap and bound tests of the search: the relative gap with the stop tests
// that depend on it, the least bound over the active nodes, whether the best
// bound already proves the incumbent or cutoff optimal, and the publication
// of a bound in the model's MIP record.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "quorv.h"

namespace {

// Takes the minimum bound over the pending lists (if asked) and the heap. With no node there, or a
// null heap and no lists, it returns BB_INF, which callers must treat as "no bound" rather than as
// a value. The const_cast serves only the lookup through node_at; nodes are read, not changed.
double least_bound(const BnbState* s, const NodeHeap* heap, bool with_lists) {
  double b = BB_INF;
  NodePool* pool = const_cast<NodePool*>(&s->tree.pool);
  if (with_lists) {
    for (int32_t i = 0; i < s->tree.pending_count; ++i)
      b = std::min(b, node_at(pool, s->tree.pending_children[i])->bound);
    for (int32_t i = 0; i < s->tree.pending_more_count; ++i)
      b = std::min(b, node_at(pool, s->tree.pending_more[i])->bound);
  }
  if (heap != nullptr)
    for (int32_t i = 0; i < heap->count; ++i) b = std::min(b, node_at(pool, heap->items[i])->bound);
  return b;
}

}  // namespace

// Bounds are held in minimisation sense and objectives in the model's own, so s converts between
// them. Both outputs are optional, and the gap is written before any stop test can return.
BnbGapAnswer bandb_gap_check(BnbState* state, double* gap_out, int32_t* secs_left_out) {
  const double s = state->lp.sense_mult;
  // Stays -1 unless the time-limited tolerance test below is active and its gap is already met.
  if (secs_left_out != nullptr) *secs_left_out = -1;
  double gap = BB_INF;
  const bool known = state->status == BNB_HAS_INCUMBENT || state->status == BNB_OPTIMAL ||
                     state->status == BNB_STOPPED || state->use_cutoff_obj == 2;
  if (!known || state->inner_search == 1) {
    if (gap_out != nullptr) *gap_out = gap;
    return BNB_GAP_OPEN;
  }
  double B = state->best_bound;
  if (state->outer_bound_mode == 1)
    B = state->outer_bound;
  else if (state->outer_bound_mode >= 2)
    B = std::max(state->best_bound, state->outer_bound);
  double I = state->incumbent_obj;
  if (state->inner_search > 1) {
    I = state->outer_incumbent;
  } else if (state->use_cutoff_obj != 0) {
    // The minimum is taken in minimisation sense, so the tighter of incumbent and cutoff wins for
    // either sense.
    I = s * std::min(s * state->incumbent_obj, s * state->cutoff_obj);
  }
  // For a maximisation with incumbent 90 and B = -100, s * I = -90 is not below B and the gap is
  // |90 - 100| / 100 = 0.1. An objective already past the bound counts as gap 0.
  if (s * I >= B)
    gap = std::fabs(I - s * B) / std::max({1.0, std::fabs(B), std::fabs(I)});
  else
    gap = 0.0;
  if (gap_out != nullptr) *gap_out = gap;

  if (state->aopt_time_limit < 0 && state->sub_gap_time < 0) return BNB_GAP_OPEN;
  if (state->aopt_time_limit >= 0 && gap < state->per_opt_tol) {
    const int32_t left = std::max(0, state->aopt_time_limit - bandb_elapsed_seconds(state));
    if (secs_left_out != nullptr) *secs_left_out = left;
    if (left <= 0) return BNB_GAP_TOLERANCE_AFTER_TIME;
  }
  double R = 0.0;
  QVgetModelDouParameter(state->model, QV_DPARAM_MIP_RELOPTTOL, &R);
  // A tree of over 500 active nodes is required, or over 50 when sub_gap_tol is below three times
  // the relative tolerance.
  if (state->sub_gap_time >= 0 && gap < state->sub_gap_tol &&
      (state->active_nodes > 500 || (state->sub_gap_tol < 3.0 * R && state->active_nodes > 50))) {
    if (bandb_elapsed_seconds(state) >= state->sub_gap_time) return BNB_GAP_TOLERANCE;
  }
  if (state->lsol_time_limit >= 0 && state->lsol_state > 0) {
    const int32_t hundredths =
        timer_hundredths(timer_diff(timer_now(), state->last_incumbent_time));
    // Integer division drops part seconds: 1299 hundredths count as 12.
    if (hundredths / 100 >= state->lsol_time_limit) return BNB_GAP_NO_NEW_INCUMBENT;
  }
  if (!(state->inner_depth != 0 && state->outer_bound_mode == 1)) return BNB_GAP_OPEN;
  const double t = state->outer_bound;
  double A = 0.0;
  QVgetModelDouParameter(state->model, QV_DPARAM_MIP_ABSOPTTOL, &A);
  // With t = 99 and R = 0.01, L = 100, so a minimisation incumbent of 99.5 passes the test but one
  // of exactly 100 does not.
  const double L = t + (std::fabs(t) + 1.0) * R;
  if (state->use_cutoff_obj > 1 && s * state->cutoff_obj < L) return BNB_GAP_TOLERANCE;
  if (L > s * state->incumbent_obj) return BNB_GAP_TOLERANCE;
  if (A > 0 && state->incumbent_obj < BB_INF && std::fabs(t - s * state->incumbent_obj) < A)
    return BNB_GAP_TOLERANCE;
  return BNB_GAP_OPEN;
}

void bandb_best_active_bound(BnbState* state) {
  const double s = state->lp.sense_mult;
  double B;
  if (state->tree.ntrees == 0) {
    B = least_bound(state, &state->tree.heap, true);
  } else {
    // For a split model the bound is a sum: the constant parts first, then one bound per tree.
    B = (state->lp.obj_const + state->tree.fixed_obj_sum) * s;
    for (int32_t i = 0; i < state->tree.ntrees; ++i) {
      const NodeHeap* h = state->tree.tree_heaps != nullptr ? &state->tree.tree_heaps[i] : nullptr;
      // The pending lists count only towards the current tree.
      const double b = least_bound(state, h, i == state->tree.current_tree);
      // A tree without listed nodes yields BB_INF and keeps its stored bound, so the sum stays
      // finite.
      if (state->tree.tree_obj_bound[i] < b && b < BB_INF) {
        state->tree.tree_obj_bound[i] = b;
        if (state->tree.tree_kind[i] == 3 || state->tree.tree_kind[i] == 4)
          state->tree.tree_obj_bound[i] = std::min(b, s * state->tree.tree_incumbent[i]);
      }
      B += state->tree.tree_obj_bound[i];
    }
  }
  if (B == BB_INF) return;
  // The maximum keeps the passed bound from falling below the present one.
  bandb_update_best_bound(state, std::max(state->best_bound, B), nullptr, -1, 0, 0);
}

int bandb_bound_reaches_cutoff(const BnbState* state) {
  const double s = state->lp.sense_mult;
  if (state->status != BNB_HAS_INCUMBENT && state->use_cutoff_obj == 0) return 0;
  double c = state->best_bound;
  // Mode 1 leaves the outer bound out here, unlike in bandb_gap_check.
  if (state->outer_bound_mode >= 2) c = std::max(state->best_bound, state->outer_bound);
  // Adding 1 keeps the relative margin from vanishing when c is 0.
  const double d = std::fabs(c) + 1.0;
  const double rel = state->rel_opt_tol;
  if (state->use_cutoff_obj > 0 && c + d * rel > s * state->cutoff_obj) return 1;
  if (state->status == BNB_HAS_INCUMBENT && c + d * rel > s * state->incumbent_obj) return 1;
  if (state->abs_opt_tol > 0 && state->status == BNB_HAS_INCUMBENT &&
      state->incumbent_obj < BB_INF && std::fabs(c - s * state->incumbent_obj) < state->abs_opt_tol)
    return 1;
  return 0;
}

void bandb_publish_bound(const BnbState* state, QuorvModel* model, double bound) {
  if (model == nullptr || model->mipsol == nullptr) return;
  const double s = state->lp.sense_mult;
  // The limit applies in minimisation sense: for a maximisation, bound 100 with bound_limit -105
  // publishes 105. Mode 1 leaves the record untouched.
  if (state->outer_bound_mode == 0)
    model->mipsol->bestbound = s * std::min(state->bound_limit, s * bound);
  else if (state->outer_bound_mode >= 2)
    model->mipsol->bestbound = bound;
}
