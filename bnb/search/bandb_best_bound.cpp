// The one way the search raises its global best bound, and the test whether
// the search restarts as a sub-MIP on the reduced problem.
#include <algorithm>
#include <cstdint>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "mipbase/bbipdata.h"

namespace {

// Reads best_bound from the state, so the caller must store the new bound first. The factor
// sense_mult turns it into the model's own sense.
void publish_counters(BnbState* s, QuorvModel* model, int32_t secs_left) {
  MipSolution* mip = model->mipsol;
  if (mip == nullptr) return;
  mip->timeToStop = secs_left;
  mip->LP_count = s->lp_count;
  mip->sim_iter = s->sim_iter;
  mip->bar_iter = s->bar_iter;
  mip->nlp_iter = s->nlp_iter;
  bandb_publish_bound(s, model, s->best_bound * s->lp.sense_mult);
  mip->activeNodes = s->active_nodes + s->active_nodes_extra;
}

}  // namespace

int bandb_update_best_bound(BnbState* state, double bound, const double* point,
                            int32_t time_limit, int32_t update_objcut, int32_t forced) {
  const double sm = state->lp.sense_mult;
  if (point != nullptr && state->tree.ntrees > 0) {
    // With current_tree at -1 every tree is updated, otherwise only the current one. A tree's
    // columns are a slice of tree_cols: with ends 4 and 9, tree 1 owns positions 4 to 8.
    for (int32_t t = 0; t < state->tree.ntrees; ++t) {
      if (state->tree.current_tree != -1 && state->tree.current_tree != t) continue;
      double v = 0.0;
      const int32_t begin = t == 0 ? 0 : state->tree.tree_col_end[t - 1];
      for (int32_t k = begin; k < state->tree.tree_col_end[t]; ++k) {
        const int32_t j = state->tree.tree_cols[k];
        v += bblpdata_objective_coef(&state->lp, j) * point[j];
      }
      v *= sm;
      // The point's value can lift a tree's bound but not lower it. Kind 3 is then capped at the
      // tree's incumbent, and kind 4 takes the incumbent whatever the point gives.
      const double b = std::max(state->tree.tree_obj_bound[t], v);
      if (state->tree.tree_kind[t] == 4)
        state->tree.tree_obj_bound[t] = state->tree.tree_incumbent[t] * sm;
      else if (state->tree.tree_kind[t] == 3)
        state->tree.tree_obj_bound[t] = std::min(b, state->tree.tree_incumbent[t] * sm);
      else
        state->tree.tree_obj_bound[t] = b;
    }
  }
  // The per-tree bounds above are already updated at this exit; forced carries an unchanged bound
  // on to the publishing and the progress check.
  if (bound == state->best_bound && forced == 0) return 0;
  if (state->outer_bound_mode != 0) {
    const double f = state->outer_bound_mode > 1 ? std::max(state->outer_bound, bound)
                                                 : state->outer_bound;
    // An incumbent better than the outer bound sets the bound itself. In mode 2 with outer bound
    // 100, bound 90 and incumbent 95, f is 100 and the bound becomes 95.
    if (state->status == BNB_HAS_INCUMBENT && state->incumbent_obj * sm < f)
      bound = state->incumbent_obj * sm;
  }
  state->best_bound = std::min(bound, state->bound_limit);
  double gap = 0.0;
  int32_t secs_left = -1;
  bandb_gap_check(state, &gap, &secs_left);
  publish_counters(state, state->model, secs_left);
  QuorvModel* served = state->user_model != nullptr ? state->user_model : state->model;
  if (served != state->model) publish_counters(state, served, secs_left);
  int rc = 0;
  if (served->mipsol != nullptr) {
    // The marker is nonzero only while the progress check runs, so it has to be reset whatever the
    // answer is.
    served->mipsol->newIpSol = forced ? 11 : 9;
    const int answer = bandb_check_progress(state, served, time_limit, 5, 1);
    served->mipsol->newIpSol = 0;
    // The stop code is kept rather than returned at once, so the objective cut below is still
    // brought up to date.
    if (answer < 0)
      rc = QVERR_INTERRUPT;
    else if (answer > 0)
      rc = QVERR_TIME_LIMIT;
  }
  if (update_objcut) {
    int changed = 0;
    (void)divbandb_add_objective_cut(state, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                     state->cuts.level_tree, 0, &changed);
  }
  return rc;
}

int bandb_restart_test(const BnbState* state, int32_t z) {
  // 64-bit counts keep the products below from overflowing.
  const int64_t N = static_cast<int64_t>(state->ip.nint) + state->ip.nint_extra;
  const int64_t F = state->fixed_int_count;
  const int64_t c = bandb_cut_count(state);
  const int64_t m = state->lp.nrows;
  const int64_t n = state->lp.ncols;
  const bool top = state->is_sub_mip == 0;
  if (state->heur.level < 2) return 0;
  if (!top && state->outer_bound_mode < 2) return 0;
  if (N - F <= 5) return 0;
  // Stands before the cut test on purpose: more than half the integers fixed restarts however many
  // cuts there are.
  if (2 * F > N) return 1;
  // Cuts amounting to a tenth of the rows rule out the weaker grounds below. With fewer cuts, N =
  // 1200 and F = 300 restart by the next test, as 5 * 300 = 1500 exceeds 1200.
  if (10 * c >= m) return 0;
  if (5 * F > N && N > 1000) return 1;
  if (z > 5 && top && F > 100) return 1;
  if (7 * F > N && m < 100 && n < 5000 && top) return 1;
  return 0;
}
