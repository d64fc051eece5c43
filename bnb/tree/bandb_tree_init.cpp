// Set-up of the search tree after the root work: node pool, stored-basis
// area, the root node and the active-node heap with the comparator of the
// node-selection rule.
#include <algorithm>
#include <cstdint>

#include "bnb/heur/tklsknap_fix_and_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "bnb/tree/node_cmp.h"

// Also maps the modes restored by bandb_select_node_rule: 3 falls to the default, best bound, and
// 5 gives best estimate.
NodeBetter bandb_rule_comparator(int32_t rule) {
  switch (rule) {
    case 2: return node_cmp_depth_first;
    case 5:
    case 6: return node_cmp_best_estimate;
    case 7: return node_cmp_worst_estimate;
    default: return node_cmp_best_bound;
  }
}

int bandb_tree_init(BnbState* state, int32_t) {
  NodePool* pool = &state->tree.pool;
  const int32_t n = state->lp.ncols;
  const int32_t m = state->lp.nrows;
  const int32_t k = bandb_cut_count(state);
  const int64_t R = int64_t{m} + k;
  const int32_t capacity =
      state->tree.node_pool_capacity > 0 ? state->tree.node_pool_capacity : 32000;
  if (node_pool_init(pool, capacity, state->print_level, state->tree.branch_dir, -1, state->ip.nbin,
                     state->model) != 0)
    return QVERR_NO_MEMORY;
  // The pool borrows these arrays from the state, so they must not be moved without setting the
  // pointers again.
  pool->int_aux = state->ip.int_aux;
  pool->col_to_int = state->ip.col_to_int;
  pool->col_class = state->lp.col_class;
  pool->nbin = state->ip.nbin;
  pool->aux_limit = n + std::max(state->lp.row_cap, m);
  if (bandb_grow_work_arrays(state) != 0) return QVERR_NO_MEMORY;
  pool->ref_bound = state->best_bound;
  pool->owner = state;
  // Skips the stored-basis area below.
  if (state->nonlinear != 0) state->tree.no_basis = 1;

  if (state->tree.no_basis == 0) {
    const int64_t z = state->lp.row_matrix != nullptr ? state->lp.row_matrix->nnz_cap : 0;
    const int64_t div = (int64_t{n} / 4 + m / 8 + 4) / 4;
    // Basis store size estimate, at least 100. For n = 1000, m = 800 and z = 10000, div is 88 and
    // E = 95000 / 88 = 1079.
    const int64_t E = std::max<int64_t>(100, 5 * (5 * (int64_t{n} + m) + z) / std::max<int64_t>(div, 1));
    const int64_t X0 = std::max<int64_t>({R / 1000, k, 400});
    const int64_t e = state->cuts.extra_capacity;
    // Room for cut rows beyond R: with k = 50, R = 850 and e = 5000, X0 is 400 and X is 900. A
    // root_capacity of 100000 then raises X to 90000 in the next step.
    int64_t X = e > 1000 ? X0 + std::min<int64_t>(e / 10, 1000) : std::max<int64_t>(X0, k + e / 10);
    if (100 * X < state->cuts.root_capacity && X < 10000) X *= 100;
    if (node_basis_store_init(&state->tree.basis_store,
                              static_cast<int32_t>(std::min<int64_t>(E, INT32_MAX / 4)), n,
                              static_cast<int32_t>(R), static_cast<int32_t>(X)) != 0)
      return QVERR_NO_MEMORY;
    if (state->tree.basis_store.compact) state->tree.basis_row_limit = static_cast<int32_t>(R + X);
  }

  const NodeBetter c = bandb_rule_comparator(state->tree.node_sel_rule);
  state->tree.saved_sel_mode = -1;
  // 1e30 is neutral in the minimum that pruning takes over the node bounds.
  state->tree.node_bound = 1e30;
  if (state->tree.ntrees > 0) {
    // One root per tree, all from the shared pool. A bound of -1e30 means nothing is known yet, so
    // it cannot become the reason to prune a root under an ordinary cutoff.
    for (int32_t i = 0; i < state->tree.ntrees; ++i) {
      int32_t r = -1;
      if (node_pool_alloc(pool, &r) != 0) return QVERR_NO_MEMORY;
      state->tree.tree_root[i] = r;
      BnbNode* rec = node_at(pool, r);
      node_init(rec, nullptr, 0, pool);
      rec->bound = -1e30;
      rec->column = -1;
      rec->type = 0;
      if (heap_init(&state->tree.tree_heaps[i], c) != 0) return QVERR_NO_MEMORY;
      state->tree.heap_comparator = c;
      // The first tree's root goes to the pending list instead of its heap; in both places it
      // would be visited twice by pruning, which walks the two.
      if (i == 0) {
        node_at(pool, r)->flags |= NODE_ON_LIST;
      } else if (heap_insert(&state->tree.tree_heaps[i], r, pool) != 0) {
        return QVERR_NO_MEMORY;
      }
    }
    // The reference is the entered tree's own bound, as bandb_switch_tree sets it on each change.
    pool->ref_bound = state->tree.tree_obj_bound[0];
    state->tree.pending_children[0] = state->tree.tree_root[0];
    state->active_nodes = state->tree.ntrees;
  } else {
    int32_t r = -1;
    if (node_pool_alloc(pool, &r) != 0) return QVERR_NO_MEMORY;
    state->tree.root_node = r;
    BnbNode* rec = node_at(pool, r);
    node_init(rec, nullptr, 0, pool);
    rec->column = -1;
    rec->type = 0;
    if (heap_init(&state->tree.heap, c) != 0) return QVERR_NO_MEMORY;
    state->tree.heap_comparator = c;
    rec = node_at(pool, r);
    rec->bound = -1e30;
    // As with the first tree above, the root waits on the pending list and the heap starts empty.
    rec->flags |= NODE_ON_LIST;
    state->tree.pending_children[0] = r;
    state->active_nodes = 1;
  }
  // Covers the one entry either branch stored in pending_children[0].
  state->tree.pending_count = 1;
  state->tree.pending_more_count = 0;
  state->tree.current_node = state->tree.previous_node = -1;
  // Whether the fixing searches can complete the columns they do not fix:
  // row counters and the list go to the int work array.
  state->heur.unfixed_list_ok = 0;
  // The row counters take the first nrows entries and the column list up to ncols after them. With
  // a shorter array the flag stays 0 and the set-up still succeeds.
  const int64_t need = static_cast<int64_t>(state->lp.ncols) + state->lp.nrows;
  if (state->work_i32 != nullptr && state->work_i32_len >= need) {
    int32_t count = 0;
    state->heur.unfixed_list_ok = tklsknap_collect_unfixed_columns(
        state, state->work_i32, state->work_i32 + state->lp.nrows, &count);
  }
  return 0;
}
