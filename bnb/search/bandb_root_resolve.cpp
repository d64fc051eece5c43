// The root re-solve round: with everything the tree has learnt since (the
// cutoff, fixings, cuts), the root relaxation is solved again from the
// root's stored basis and the root steps are repeated while they keep
// changing the model. Nothing happens in a split search or for a nonlinear
// relaxation.
#include <algorithm>
#include <new>
#include <vector>

#include "bnb/search/bandb_root_resolve.h"

#include "bnb/cuts/divbandb_reactivate_cuts.h"
#include "bnb/cuts/divbandb_tree_cut_pass.h"
#include "bnb/search/bandb_probe.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

// Tight-row and switch changes beyond this many ask for another round.
constexpr int32_t kManyChanges = 100;
// Relaxation solves of the search at the root.
constexpr int32_t kWhereRoot = 4;

bool stop_code(int status) {
  return status == QVERR_INTERRUPT || status == QVERR_ITER_LIMIT ||
         status == QVERR_TIME_LIMIT || status == QVERR_NO_MEMORY;
}

}  // namespace

int bandb_root_resolve(BnbState* state, int32_t* done) {
  BnbState* s = state;
  *done = 0;
  if (s->tree.ntrees != 0 || s->lp.has_nonlinear != 0 || s->nonlinear != 0) return 0;
  bandb_root_chain(s);
  const int32_t root = s->tree.root_node;
  if (root < 0) return 0;
  const int32_t from = s->tree.current_node;
  if (from >= 0 && from != root) {
    node_path_to_root(from, root, s, nullptr);
    s->tree.previous_node = from;
    s->tree.current_node = root;
  }
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols;
  int result = 0;
  std::vector<int32_t> entry_basis;
  bool have_copy = true;
  try {
    entry_basis.assign(static_cast<size_t>(bandb_cut_count(s)) + n + 100 + model->numRows, 0);
  } catch (const std::bad_alloc&) {
    have_copy = false;
  }
  if (have_copy) {
    QVgetBasis(model, entry_basis.data(), entry_basis.data() + n);
    int32_t cuts_changed = 0;
    bandb_load_node_basis(s, root, s->work_i32, s->work_f64, 1, &cuts_changed);
    const int32_t time_limit = s->has_time_limit ? s->time_limit : -1;
    for (int32_t rounds = 0;; ++rounds) {
      int status = 0;
      int32_t doubtful = 0;
      bandb_solve_relaxation(s, &status, time_limit, kWhereRoot, s->work_f64, 0, &doubtful, 0);
      if (stop_code(status)) {
        result = status;
        break;
      }
      if (status == BNB_RELAX_INTERNAL_FAILURE) break;
      if (status == BNB_RELAX_INFEASIBLE || status == BNB_RELAX_CUTOFF) {
        *done = 1;
        break;
      }
      if (status < 1 || status > 2) break;
      BnbNode* r = node_at(&s->tree.pool, root);
      if (r->basis_slot >= 0) {
        node_basis_unref(&s->tree.basis_store, r->basis_slot);
        if (node_basis_refcount(&s->tree.basis_store, r->basis_slot) == 0)
          node_basis_free_slot(&s->tree.basis_store, r->basis_slot);
        r->basis_slot = -1;
      }
      if (s->tree.no_basis == 0) {
        const int32_t slot = bandb_save_node_basis(s, root, s->work_i32);
        if (slot >= 0) node_basis_ref(&s->tree.basis_store, slot);
      }
      const int taken = lp_snapshot_take(&s->snapshot, model, 1, s->work_i32);
      if (taken != 0) {
        result = taken;
        break;
      }
      s->basis_state = 1;
      const double sm = s->lp.sense_mult;
      const int ub = bandb_update_best_bound(
          s, std::max(s->best_bound, s->snapshot.objective * sm), nullptr, time_limit, 0, 0);
      if (ub != 0) {
        result = ub;
        break;
      }
      int32_t weak = 0, other = 0;
      const int32_t k = bbipdata_collect_fractional(&s->ip, s->snapshot.x, s->ip.frac_list,
                                                    &weak, &other, s->int_tol, s->rel_int_tol);
      s->ip.frac_count = k;
      if (k == 0) {
        int err = 0;
        bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, -1, 1, 1, 1, -1, &err, 5);
        if (err != 0) result = err;
        // The relaxation of the whole search has an integral optimum.
        *done = 1;
        break;
      }
      if (s->heur.level > 0) {
        int found = 0;
        const int rc = bandb_check_candidate(s, s->snapshot.x, s->snapshot.slacks,
                                             s->snapshot.objective, k, weak, s->ip.frac_list,
                                             &found, s->work_i32, s->work_f64);
        if (rc != 0) {
          result = rc;
          break;
        }
      }
      if (s->root_lp_obj * s->lp.obj_sense <= s->snapshot.objective * s->lp.obj_sense)
        bandb_reduced_cost_fixing(s, 1);
      int32_t dead = 0;
      const int32_t a = bandb_switch_node(s, 1, &dead) + bandb_fix_tight_rows(s, s->snapshot.slacks);
      int32_t probe_changed = 0;
      const int c = bandb_probe_round(s, 1, rounds, &probe_changed);
      if (c < 0) {
        // Probing proved that the root's bounds admit no point.
        *done = 1;
        break;
      }
      bool cuts_new = false;
      if (rounds == 0 && c == 0) {
        int rc = 0;
        if (s->cuts.level_top == 0) {
          int32_t pool = 0;
          cutpool_get_count(s->model, &pool, nullptr);
          std::vector<int32_t> listed(static_cast<size_t>(pool) + 1);
          cuts_new =
              divbandb_reactivate_violated_cuts(s, s->snapshot.x, &rc, listed.data(), pool) != 0;
        } else {
          int32_t rows = 0, disagg = 0;
          int st = 1;
          const int32_t room =
              std::min(std::max(s->cuts.root_capacity - s->cuts.rows_used, 20), 100);
          cuts_new = divbandb_tree_cut_pass(s, &rows, &disagg, room,
                                            s->cuts.extra_capacity - s->cuts.extra_used,
                                            std::min(2, s->cuts.max_pass_top), s->cuts.level_top,
                                            &rc, &st, 1) != 0;
        }
        if (rc != 0) {
          result = rc;
          break;
        }
      }
      if (!(a > kManyChanges || c != 0 || probe_changed != 0 || cuts_new)) break;
    }
  }
  // Back to the node that was current, so that the LP and the current node
  // agree for the tree loop's next move.
  if (from >= 0 && from != root) {
    int32_t bad = -1;
    node_path_to_root(root, from, s, &bad);
    s->tree.current_node = from;
    if (bad >= 0 && result == 0) {
      // A node on the way proved infeasible with what the root learnt: its
      // subtree goes, and the LP stays at the root.
      node_path_to_root(from, root, s, nullptr);
      node_remove(bad, s);
      node_push_bounds_to_lp(s, s->work_f64);
      s->tree.current_node = s->tree.previous_node = root;
    }
  }
  return result;
}
