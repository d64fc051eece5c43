// The outcome of a node after its relaxation and node rounds: branch it,
// put it back to be tried again, fathom it, or end the search with the
// solve's error; and the bound and cutoff that the loop and rounds read.
#include <algorithm>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"

// Both results are in the objective's own sense. The incumbent and cutoff_obj are multiplied by
// sense_mult so that the smaller value is the tighter one, then the result is multiplied back.
// With sense_mult -1, incumbent 10 and cutoff_obj 12, v is min(-10, -12) = -12 and the cutoff is
// 12.
void bandb_bound_and_cutoff(const BnbState* state, double* bound, double* cutoff) {
  *bound = state->best_bound;
  // The outer bound can only raise the result; a lower one leaves best_bound in force.
  if (state->outer_bound_mode != 0) *bound = std::max(state->best_bound, state->outer_bound);
  const double s = state->lp.sense_mult;
  if (state->status == BNB_HAS_INCUMBENT) {
    double v = state->incumbent_obj * s;
    if (state->use_cutoff_obj != 0) v = std::min(v, state->cutoff_obj * s);
    *cutoff = s * v;
  } else {
    *cutoff = state->use_cutoff_obj != 0 ? state->cutoff_obj : state->incumbent_obj;
  }
}

namespace {

// Leaves basis_slot at -1 in either mode; the reference is given back only when the tree stores
// bases.
void drop_basis(BnbState* s, int32_t node) {
  BnbNode* n = node_at(&s->tree.pool, node);
  if (s->tree.no_basis == 0) {
    node_basis_unref(&s->tree.basis_store, n->basis_slot);
    bandb_release_node_basis(s, node);
  }
  node_at(&s->tree.pool, node)->basis_slot = -1;
}

}  // namespace

int bandb_node_outcome(BnbState* state, int* status, int32_t* stop, NodeLoopArgs* args,
                       int32_t dead_ancestor, int32_t reorder_ok) {
  BnbState* s = state;
  const int32_t cur = s->tree.current_node;
  // This runs before the switch because it may rewrite the status: a tree already at its cutoff
  // turns an optimal relaxation into an infeasible one, which takes the default case and is
  // fathomed.
  if (bnb_relax_optimal(*status) && s->tree.ntrees != 0) {
    int err = 0;
    const int r = bandb_offer_solution(s, s->snapshot.x, 1, &err, args->time_limit, 1);
    if (err != 0) return err;
    if (r == BNB_OFFER_TREE_AT_CUTOFF) *status = BNB_RELAX_INFEASIBLE;
  }
  switch (*status) {
    // The stopping cases return ahead of the fathom code, so the node keeps its basis and
    // active_nodes still counts it.
    case QVERR_INTERRUPT:
      s->stop_reason = BNB_STOP_INTERRUPT;
      *stop = 1;
      return QVERR_INTERRUPT;
    case QVERR_TIME_LIMIT:
      s->stop_reason = BNB_STOP_TIME;
      *stop = 1;
      return QVERR_TIME_LIMIT;
    case QVERR_ITER_LIMIT:
      s->stop_reason = BNB_STOP_ITERATIONS;
      *stop = 1;
      return QVERR_ITER_LIMIT;
    case QVERR_NO_MEMORY: *stop = 1; return QVERR_NO_MEMORY;
    case QVERR_NOT_SUPPORTED: *stop = 1; return QVERR_NOT_SUPPORTED;
    case BNB_RELAX_INTERNAL_FAILURE: *stop = 1; return QVERR_INTERNAL;
    case BNB_RELAX_UNBOUNDED:
    case BNB_RELAX_UNRELIABLE: {
      // With several trees the node must go back to the heap of its own tree, not the shared one.
      NodeHeap* heap = (s->tree.ntrees > 0 && s->tree.tree_heaps != nullptr)
                           ? &s->tree.tree_heaps[s->tree.current_tree]
                           : &s->tree.heap;
      const int rc = node_mark_and_queue(heap, cur, &s->tree.pool);
      if (rc != 0) return rc;
      s->node_scale_mode = 2;
      if (s->tree.no_basis == 0) drop_basis(s, cur);
      s->basis_state = 0;
      // Repeats the reset for the mode without stored bases, where drop_basis is not called.
      node_at(&s->tree.pool, cur)->basis_slot = -1;
      *status = BNB_RELAX_UNRELIABLE;
      return 0;
    }
    case QV_STATUS_GLOBAL_OPTIMUM:
    case QV_STATUS_OPTIMUM:
    case BNB_RELAX_DOUBTFUL: return bandb_branch_node(s, args, stop, status);
    default: break;
  }
  // Fathom.
  s->tree.node_bound = 1e30;
  s->basis_state = 0;
  // Set before the reordering, since the test after it reads this flag to decide whether the node
  // is still to be fathomed.
  node_at(&s->tree.pool, cur)->flags |= NODE_INSERTED;
  --s->active_nodes;
  node_update_pseudocost(cur, s, -1);
  if (s->prune_pending != 0) {
    s->prune_pending = 0;
    bandb_prune_active_nodes(s);
  }
  node_update_pseudocost(cur, s, -1);
  int rc = 0;
  // -1 means no dead ancestor, so only this node is closed; otherwise removal starts at the
  // ancestor, and bound propagation and reordering are skipped.
  if (dead_ancestor == -1) {
    node_propagate_bound_up(s, cur, nullptr);
    if (reorder_ok != 0 && s->tree.tree_reorder_level > 0) {
      int32_t out = cur;
      int err = 0;
      bandb_tree_reorder(s, cur, &out, s->tree.no_basis == 0 ? 1 : 0, &err, s->work_i32,
                         s->work_f64, s->work_i32_len, s->work_f64_len);
      if (err != 0) {
        *stop = 1;
        return err;
      }
    }
    // A node the reordering queued again higher up is not fathomed.
    if (node_at(&s->tree.pool, cur)->flags & NODE_INSERTED) {
      drop_basis(s, cur);
      rc = node_fathom(cur, s);
    }
  } else {
    drop_basis(s, cur);
    rc = node_remove(dead_ancestor, s);
  }
  if (rc != 0) {
    *stop = 1;
    return rc;
  }
  // current_node is read afresh because the calls above may have changed it; -1 leaves nothing to
  // merge.
  if (s->tree.current_node != -1) bandb_merge_single_child(s, s->tree.current_node);
  return 0;
}
