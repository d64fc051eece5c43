// The re-solve after a cut pass: the pass loop's counters, the barrier retry
// at the root, the new LP snapshot, and what an integral or cut-off
// relaxation means for the node.
#include "bnb/cuts/divbandb_resolve_after_cuts.h"

#include <algorithm>

#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

// Nonzeros of the `newest` last cuts of the pool.
int64_t newest_cut_nonzeros(QuorvModel* model, int32_t newest) {
  int32_t count = 0;
  if (newest <= 0 || cutpool_get_count(model, &count, nullptr) != 0) return 0;
  int64_t total = 0;
  for (int32_t k = std::max(0, count - newest); k < count; ++k) {
    int8_t active = 0;
    char sense = 0;
    uint8_t type = 0;
    int32_t nnz = 0;
    const int32_t* cols = nullptr;
    const double* coef = nullptr;
    double rhs = 0.0;
    if (cutpool_get_cut_row(model, k, &active, &sense, &type, &nnz, &cols, &coef, &rhs) == 0)
      total += nnz;
  }
  return total;
}

}  // namespace

int divbandb_resolve_after_cuts(BnbState* s, int* relax_status, int* lp_status,
                                int32_t* node_done, int32_t filed, int32_t filed_disagg,
                                int32_t* cuts_added, int32_t* disagg_cuts, int32_t* room,
                                int32_t* disagg_reserve, int64_t* added_nnz, int32_t aux_mode,
                                int32_t* trouble, int32_t* frac_count, int32_t log_on) {
  QuorvModel* model = s->model;
  const int32_t time_limit = s->has_time_limit ? s->time_limit : -1;
  const bool root = s->tree.current_node == s->tree.root_node;
  const double sm = s->lp.sense_mult;
  *trouble = 0;
  *frac_count = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(s, relax_status, time_limit, 4, s->work_f64, aux_mode, &doubtful,
                         log_on);
  if (doubtful != 0) *trouble = 1;
  int st = *relax_status;
  if (root && (st == BNB_RELAX_INFEASIBLE || st == BNB_RELAX_UNBOUNDED ||
               st == BNB_RELAX_UNRELIABLE)) {
    // Once more from scratch with the barrier choice. The search has no
    // separate retry mode for infeasible answers: the cold start is the
    // retry it can make.
    s->top_opt = 3;
    s->basis_state = 0;
    bandb_solve_relaxation(s, relax_status, time_limit, 4, s->work_f64, 0, &doubtful, log_on);
    if (doubtful != 0) *trouble = 1;
    st = *relax_status;
  }

  const auto count_pass = [&] {
    *cuts_added += filed;
    *room -= filed;
    *disagg_reserve = std::max(0, *disagg_reserve - filed_disagg);
    *disagg_cuts += filed_disagg;
  };
  // A solve that ran out of memory proves nothing about the node: it ends
  // the pass like the limits do, instead of reading as an empty relaxation.
  if (st == QVERR_INTERRUPT || st == QVERR_ITER_LIMIT || st == QVERR_TIME_LIMIT ||
      st == QVERR_NO_MEMORY) {
    count_pass();
    *lp_status = st;
    return st;
  }
  if (st != 1 && st != 2 && st != BNB_RELAX_DOUBTFUL) return 0;
  count_pass();
  *added_nnz += newest_cut_nonzeros(model, filed);
  *lp_status = st;
  (void)lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
  if (st == BNB_RELAX_DOUBTFUL) return 0;

  const double objective = s->snapshot.objective;
  if (objective * sm > s->cutoff) {
    if (root && s->status == BNB_HAS_INCUMBENT && log_on != 0)
      bandb_update_best_bound(s, s->incumbent_obj * sm, nullptr, -1, 0, 0);
    *relax_status = BNB_RELAX_INFEASIBLE;
    *node_done = 1;
    return 0;
  }
  if (root && log_on != 0) bandb_update_best_bound(s, objective * sm, nullptr, -1, 0, 0);
  if (bbipdata_check_point_count(&s->ip, s->snapshot.x, s->int_tol, s->rel_int_tol,
                                 frac_count) != 0) {
    int err = 0;
    // In the tree the node code closes the node by the LP status; the
    // incumbent handler must not fathom it under the pass.
    const int32_t closing = s->in_tree != 0 ? -1 : s->tree.current_node;
    bandb_new_incumbent(s, s->snapshot.x, objective, closing, 1, 0, 0, time_limit, &err, 6);
    *node_done = 1;
    return err;
  }
  // A node's relaxation is no bound on the whole search, and the reduced
  // costs fix columns for good: both only at the root.
  if (root && aux_mode == 0 && log_on != 0) {
    bandb_update_best_bound(s, objective * sm, nullptr, -1, 0, 0);
    bandb_reduced_cost_fixing(s, 1);
  }
  return 0;
}
