// The pool services the node code calls with the search state: the
// inactivity counters of the pool's cuts after a node solve, and the
// deactivation of cuts that the node's point leaves slack.
#include <algorithm>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/cuts/divbandb_cut_pass_loop.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"

namespace {
constexpr double kSlackFactor = 1000.0;
constexpr double kSlackAtLeast = 0.01;
constexpr int32_t kNodeMinNonzeros = 10;
}  // namespace

void cutpool_update_inactivity_counters(BnbState* state) {
  QuorvModel* model = state->model;
  const LpSolution* sol = model->sol;
  int32_t count = 0;
  if (sol == nullptr || sol->rowBasis == nullptr ||
      cutpool_get_count(model, &count, nullptr) != 0 || count == 0 ||
      sol->rowCap < model->numRows + count)
    return;
  (void)cutpool_update_inactivity_counters(model, sol->rowBasis, sol->slacks, state->feas_tol);
}

void divbandb_deactivate_slack_cuts(BnbState* state) {
  // Every listed cut of at least ten entries that the node's point leaves
  // clearly slack.
  (void)divbandb_deactivate_slack_cuts_listed(
      state, state->snapshot.x, std::max(kSlackFactor * state->feas_tol, kSlackAtLeast), -1,
      nullptr, nullptr, kNodeMinNonzeros);
}
