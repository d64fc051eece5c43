// Children of a branching column: the up and the down child with their
// bounds, estimates and branching records, queued on the short pending list
// (a dive) or in the active-node heap; the disjunction attempt and the
// rule-2 set-row re-branch around them; and branching a node by
// pseudo-costs without solving it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"

namespace {

constexpr int32_t kPendingCap = 4;
constexpr int32_t kMaxNfrac = 32767;
// Depth down to which a disjunction is tried.
constexpr int32_t kDisjunctionDepth = 10;
// Shallow nodes try a disjunction before the column split.
constexpr bool kBranchOnDisjunctions = true;

NodeHeap* current_heap(BnbState* state) {
  if (state->tree.ntrees > 0 && state->tree.tree_heaps != nullptr && state->tree.current_tree >= 0)
    return &state->tree.tree_heaps[state->tree.current_tree];
  return &state->tree.heap;
}

bool is_tree_root(const BnbState* state, int32_t node) {
  if (node == state->tree.root_node) return true;
  return state->tree.ntrees > 0 && state->tree.tree_root != nullptr &&
         state->tree.current_tree >= 0 && node == state->tree.tree_root[state->tree.current_tree];
}

int16_t clamp_nfrac(int32_t nfrac) {
  return static_cast<int16_t>(std::min(std::max(nfrac, 0), kMaxNfrac));
}

// Queues the new children: on the pending list while it has room for all of
// them, else in the heap. 0 or 2001.
int queue_children(BnbState* state, const int32_t* nodes, int32_t count, bool dive) {
  if (dive && state->tree.pending_count + count <= kPendingCap) {
    for (int32_t i = 0; i < count; ++i) {
      state->tree.pending_children[state->tree.pending_count++] = nodes[i];
      node_at(&state->tree.pool, nodes[i])->flags |= NODE_ON_LIST;
    }
    return QVERR_OK;
  }
  NodeHeap* heap = current_heap(state);
  for (int32_t i = 0; i < count; ++i)
    if (heap_insert(heap, nodes[i], &state->tree.pool) != QVERR_OK) return QVERR_NO_MEMORY;
  return QVERR_OK;
}

void ref_inherited_basis(BnbState* state, int32_t node) {
  if (state->nonlinear != 0) return;
  const int32_t slot = node_at(&state->tree.pool, node)->basis_slot;
  if (slot >= 0) node_basis_ref(&state->tree.basis_store, slot);
}

// Takes a child off the pending list or out of the heap.
int unqueue_child(BnbState* state, int32_t child) {
  BnbNode* rec = node_at(&state->tree.pool, child);
  if (rec->flags & NODE_ON_LIST) {
    rec->flags &= static_cast<uint8_t>(~NODE_ON_LIST);
    for (int32_t i = 0; i < state->tree.pending_count; ++i) {
      if (state->tree.pending_children[i] != child) continue;
      for (int32_t t = i + 1; t < state->tree.pending_count; ++t)
        state->tree.pending_children[t - 1] = state->tree.pending_children[t];
      break;
    }
    --state->tree.pending_count;
    return QVERR_OK;
  }
  return heap_find_and_remove(current_heap(state), child, &state->tree.pool);
}

// Rule 2: one of the fresh children may at once be branched again on a set
// row through j. 0 or 2001.
int rebranch_on_set_row(BnbState* state, int32_t p, int32_t count, int32_t* cols, int32_t* floors,
                        double* fracs, int32_t nfrac, int32_t j, int32_t* scratch) {
  std::vector<ScorePair> pairs(static_cast<size_t>(std::max(count, 1)));
  std::vector<double> values(static_cast<size_t>(std::max(count, 1)));
  for (int32_t i = 0; i < count; ++i) values[i] = floors[i] + fracs[i];
  int32_t row_side = 0, j_side = 0;
  const int32_t r = node_set_branch_row(state, j, scratch, pairs.data(), count, cols,
                                        values.data(), &row_side, &j_side);
  if (r < 0) return QVERR_OK;
  // The grandchildren are made under the child that keeps j at its zero
  // side in the row (the down child, or the up child when j is read
  // complemented): there the row's other binaries are still free.
  const BnbNode* branched = node_at(&state->tree.pool, p);
  const int32_t child = j_side != 0 ? branched->child2 : branched->child1;
  int rc = unqueue_child(state, child);
  if (rc != QVERR_OK) return rc;
  BnbNode* rec = node_at(&state->tree.pool, child);
  rec->flags |= NODE_INSERTED;
  --state->branch_count;
  --state->active_nodes;
  const int32_t k = state->ip.col_to_int[j];
  const int32_t saved_upper = state->ip.int_upper[k];
  state->ip.int_upper[k] = 0;
  rc = node_set_branch_children(state, child, nfrac, j, r, rec->estimate, rec->estimate,
                                row_side);
  state->ip.int_upper[k] = saved_upper;
  if (rc != QVERR_OK) return rc;
  rec = node_at(&state->tree.pool, child);
  if (state->nonlinear == 0 && rec->basis_slot >= 0)
    node_basis_unref(&state->tree.basis_store, rec->basis_slot);
  rec->basis_slot = -1;
  return QVERR_OK;
}

}  // namespace

int node_create_column_children(BnbState* state, int32_t p, int32_t nfrac, int32_t j,
                                int32_t floor, double f, const ChosenChildBounds* cb) {
  NodePool* pool = &state->tree.pool;
  BbIpData& ip = state->ip;
  const int32_t k = ip.col_to_int[j];
  if (k < 0) return QVERR_INTERNAL;

  int32_t a = -1;
  if (node_pool_alloc(pool, &a) != QVERR_OK) return QVERR_NO_MEMORY;

  if (ip.int_lower[k] == ip.int_upper[k]) {
    // A fixed column: one child that states the fixing.
    BnbNode* parent = node_at(pool, p);
    BnbNode* child = node_at(pool, a);
    node_init(child, parent, parent->depth + 1, pool);
    parent->flags |= NODE_CHILD1;
    parent->child1 = a;
    ++state->branch_count;
    // The new child is open until it is evaluated.
    ++state->active_nodes;
    ref_inherited_basis(state, a);
    child->nfrac = clamp_nfrac(nfrac);
    child->estimate = static_cast<float>(ip.pc_up[k] * std::fabs(1.0 - f));
    child->column = j;
    child->type = NODE_TYPE_UP;
    ip.int_flags[k] |= IP_FLAG_BRANCHED;
    child->old_bound = ip.int_lower[k];
    child->new_bound = ip.int_upper[k];
    return queue_children(state, &a, 1, true);
  }

  int32_t b = -1;
  if (node_pool_alloc(pool, &b) != QVERR_OK) return QVERR_NO_MEMORY;
  BnbNode* parent = node_at(pool, p);
  BnbNode* up = node_at(pool, a);
  BnbNode* down = node_at(pool, b);
  node_init(up, parent, parent->depth + 1, pool);
  node_init(down, parent, parent->depth + 1, pool);
  state->branch_count += 2;
  // Both children are open until they are evaluated; the evaluation of each
  // takes one off again.
  state->active_nodes += 2;
  parent->flags |= NODE_CHILD1 | NODE_CHILD2;
  parent->child1 = a;
  parent->child2 = b;

  const double sm = state->lp.sense_mult;
  double limit = state->tree.dive_limit;
  if (state->use_cutoff_obj != 0 && state->cutoff_obj * sm > limit) limit = state->cutoff_obj * sm;
  double mt = 0.0;
  if (state->tree.ntrees > 0)
    mt = bnb_multitree_bound_sum(state, state->tree.current_tree);

  // Strong-branching results raise a child's bound only when the rise is
  // worth half the distance to the cutoff. Their objectives are in the
  // model's sense, the node bounds in minimisation form.
  if (cb != nullptr && state->cutoff < BB_INF && state->tree.ntrees == 0) {
    const double up_obj = cb->up_obj * sm, down_obj = cb->down_obj * sm;
    if (cb->up_done && (std::fabs(up->bound - state->cutoff) + 1.0) * 0.5 < up_obj - up->bound)
      up->bound = std::max(up_obj, up->bound);
    if (cb->down_done &&
        (std::fabs(down->bound - state->cutoff) + 1.0) * 0.5 < down_obj - down->bound)
      down->bound = std::max(down_obj, down->bound);
  }

  ref_inherited_basis(state, a);
  ref_inherited_basis(state, b);

  up->nfrac = clamp_nfrac(cb != nullptr && cb->up_done ? cb->up_nfrac : nfrac);
  down->nfrac = clamp_nfrac(cb != nullptr && cb->down_done ? cb->down_nfrac : nfrac);

  up->estimate = static_cast<float>(ip.pc_up[k] * std::fabs(1.0 - f));
  down->estimate = static_cast<float>(ip.pc_down[k] * std::fabs(f));
  up->type = NODE_TYPE_UP;
  down->type = NODE_TYPE_DOWN;
  up->column = j;
  down->column = j;
  ip.int_flags[k] |= IP_FLAG_BRANCHED;
  up->old_bound = ip.int_lower[k];
  down->old_bound = ip.int_upper[k];

  if (f >= 0.0 || floor <= ip.int_lower[k]) {
    up->frac = static_cast<float>(f);
    up->new_bound = floor + 1;
    down->frac = static_cast<float>(1.0 - f);
    down->new_bound = floor;
  } else {
    // A negative value above its lower bound: trunc is the up side.
    up->new_bound = floor;
    up->frac = static_cast<float>(1.0 - std::fabs(f));
    down->frac = static_cast<float>(std::fabs(f));
    down->new_bound = floor - 1;
  }

  const bool dive = mt + parent->bound <= limit || limit <= state->best_bound ||
                    state->status == BNB_HAS_INCUMBENT;
  const int32_t both[2] = {a, b};
  int rc = queue_children(state, both, 2, dive);
  if (rc != QVERR_OK) return rc;

  if (state->col_lower != nullptr && state->col_upper != nullptr &&
      state->lp.col_flags != nullptr) {
    const double lo = state->col_lower[j], hi = state->col_upper[j];
    const int16_t flags = state->lp.col_flags[j];
    const double c = state->model != nullptr && state->model->objCoef != nullptr
                         ? state->model->objCoef[j]
                         : 0.0;
    if (lo > BB_INT_LO_INFINITE && hi < BB_INT_UP_INFINITE && (flags & BB_COL_PRESOLVE_LOCK) != 0 &&
        (flags & BB_COL_NONLINEAR) == 0 && std::fabs(c) > 1e-5) {
      if (node_add_implied_bound_node(state, j, a, b) < 0) return QVERR_NO_MEMORY;
    }
  }
  return QVERR_OK;
}

int node_branch_on_column(BnbState* state, int32_t count, int32_t* cols, double S,
                          int32_t* floors, double* fracs, int32_t p, int32_t nfrac, int32_t j,
                          int32_t floor, double f, int32_t* list_area, int32_t* scratch_area,
                          double L, const ChosenChildBounds* cb, const BranchRcPairs* pairs) {
  (void)S;
  const BnbNode* node = node_at(&state->tree.pool, p);
  if (node == nullptr) return QVERR_INTERNAL;
  int32_t target = p;
  bool disjunction = false;

  const bool shallow = kBranchOnDisjunctions && node->depth <= kDisjunctionDepth && state->lp.has_nonlinear == 0 &&
                       state->tree.ntrees == 0 &&
                       (state->is_sub_mip == 0 || state->outer_bound_mode > 1 ||
                        state->cutoff < BB_INF) &&
                       (node->parent == -1 || pairs != nullptr);
  if (shallow) {
    int32_t listed = 0;
    double obj = 0.0;
    node_collect_disjunction_columns(state, &listed, list_area, j, floor, L, cb, pairs,
                                     scratch_area, node->parent == -1 ? 1 : 0, &obj);
    if (listed > 0) {
      int32_t made = 0, j_not_listed = 0, a = -1, b = -1;
      const int rc = node_branch_on_disjunction(state, p, count, f, j, listed, list_area, &made,
                                                &j_not_listed, &a, &b, obj);
      if (rc != QVERR_OK) return rc;
      if (made) {
        disjunction = true;
        if (!is_tree_root(state, p)) node_at(&state->tree.pool, p)->basis_slot = -1;
        if (!j_not_listed) return QVERR_OK;
        target = a;
        bandb_grow_work_arrays(state);
      }
    }
  }

  if (node_create_column_children(state, target, nfrac, j, floor, f, cb) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (!is_tree_root(state, target)) node_at(&state->tree.pool, target)->basis_slot = -1;

  const BnbNode* branched = node_at(&state->tree.pool, target);
  if ((branched->flags & NODE_CHILD2) != 0 && !disjunction && state->tree.branch_rule == 2)
    return rebranch_on_set_row(state, target, count, cols, floors, fracs, nfrac, j, scratch_area);
  return QVERR_OK;
}

int node_pick_by_pseudocost(int32_t node, BnbState* state) {
  const BbIpData& ip = state->ip;
  int32_t best = -1;
  float best_value = 0.0f;
  for (int32_t k = 0; k < ip.nint; ++k) {
    if (ip.int_lower[k] == ip.int_upper[k]) continue;
    if (state->tree.ntrees > 0 && state->tree.col_tree != nullptr &&
        state->tree.col_tree[ip.int_list[k]] != state->tree.current_tree + 1)
      continue;
    const float v = std::min(ip.pc_up[k], ip.pc_down[k]);
    if (best == -1 || v > best_value) {
      best = k;
      best_value = v;
    }
  }
  if (best < 0) return QVERR_OK;

  node_at(&state->tree.pool, node)->flags |= NODE_INSERTED;
  const int32_t lo = ip.int_lower[best], hi = ip.int_upper[best];
  // The middle of the range; with an infinite side the finite side moved
  // one step inwards, so the children never meet the infinity.
  int32_t value;
  const bool lo_inf = lo <= BB_INT_LO_INFINITE, hi_inf = hi >= BB_INT_UP_INFINITE;
  if (lo_inf && hi_inf) {
    value = 0;
  } else if (lo_inf) {
    value = hi - 1;
  } else if (hi_inf) {
    value = lo + 1;
  } else {
    const int64_t mid = int64_t{lo} + (int64_t{hi} - int64_t{lo}) / 2;
    value = static_cast<int32_t>(std::min<int64_t>(mid, int64_t{hi} - 1));
  }
  if (node_create_column_children(state, node, ip.nint, ip.int_list[best], value, 0.5,
                                  nullptr) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (!is_tree_root(state, node)) node_at(&state->tree.pool, node)->basis_slot = -1;
  return QVERR_OK;
}
