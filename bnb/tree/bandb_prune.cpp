// Pruning the active nodes after the cutoff improved: nodes whose bound
// reaches the cutoff (or exceeds the cutoff objective) go at once, and the
// least bound of those that stay becomes the search's global bound.
#include <algorithm>
#include <vector>

#include "bnb/search/bandb_state.h"

namespace {

struct PruneTest {
  double cutoff;
  double user_limit;  // internal form
  bool use_user;
  double offset;      // what other trees add to a node's bound
};

// 0 the node stays, 1 its bound reaches the cutoff, 2 the cutoff objective
// alone removes it.
int verdict(const PruneTest& t, double b) {
  if (b >= t.cutoff) return 1;
  if (t.use_user && t.offset + b > t.user_limit) return 2;
  return 0;
}

// Removes the listed nodes; the list is copied first since the removal
// uses the integer work array as its stack.
void kill(BnbState* s, int32_t count) {
  std::vector<int32_t> list(s->work_i32, s->work_i32 + count);
  for (int32_t node : list) node_fathom(node, s);
}

double prune_lists_and_heap(BnbState* s, NodeHeap* heap, const PruneTest& t) {
  NodePool* pool = &s->tree.pool;
  double least = 1e30;
  int32_t cap = s->work_i32_len;
  int32_t count = 0;
  // Appends the node to the kill list when it goes; false when the list is full.
  auto test = [&](int32_t node) {
    const double b = node_at(pool, node)->bound;
    const int v = verdict(t, b);
    if (v == 0) {
      least = std::min(least, b);
      return true;
    }
    if (count >= cap) return false;
    if (v == 2) ++s->tree.user_cutoff_prunes;
    s->work_i32[count++] = node;
    return true;
  };
  for (int32_t i = 0; i < s->tree.pending_count; ++i) test(s->tree.pending_children[i]);
  for (int32_t i = 0; i < s->tree.pending_more_count; ++i) test(s->tree.pending_more[i]);
  for (;;) {
    bool incomplete = false;
    for (int32_t k = 0; k < heap->count; ++k) {
      if (!test(heap->items[k])) {
        incomplete = true;
        break;
      }
    }
    kill(s, count);
    count = 0;
    cap = s->work_i32_len;
    if (!incomplete || cap <= 0) break;
  }
  return least;
}

}  // namespace

void bandb_prune_active_nodes(BnbState* state) {
  if (state->tree.ntrees > 0) {
    bandb_prune_active_nodes_multi(state, state->tree.current_tree);
    return;
  }
  if (state->work_i32 == nullptr) return;
  const double sm = state->lp.sense_mult;
  const PruneTest t{state->cutoff, state->cutoff_obj * sm, state->use_cutoff_obj != 0, 0.0};
  double least = prune_lists_and_heap(state, &state->tree.heap, t);
  least = std::min(least, state->tree.node_bound);
  if (least == 1e30) return;
  double bound;
  if (state->nonlinear != 0) {
    state->best_bound = least;
    bound = least;
  } else {
    bound = std::max(state->best_bound, least);
  }
  bandb_update_best_bound(state, bound, nullptr, -1, 0, 0);
}

void bandb_prune_active_nodes_multi(BnbState* state, int32_t tree) {
  if (state->work_i32 == nullptr || state->tree.tree_heaps == nullptr || tree < 0) return;
  const double sm = state->lp.sense_mult;
  double a = (state->lp.obj_const + state->tree.fixed_obj_sum) * sm;
  for (int32_t k = 0; k < state->tree.ntrees; ++k)
    if (k != tree) a += state->tree.tree_obj_bound[k];
  const PruneTest t{state->tree.tree_cutoff[tree], state->cutoff_obj * sm,
                    state->use_cutoff_obj != 0, a};
  double least = prune_lists_and_heap(state, &state->tree.tree_heaps[tree], t);
  least = std::min(least, state->tree.node_bound);
  if (least == 1e30) return;
  state->tree.tree_obj_bound[tree] = std::max(state->tree.tree_obj_bound[tree], least);
  if (state->tree.tree_kind[tree] == 3 || state->tree.tree_kind[tree] == 4)
    state->tree.tree_obj_bound[tree] =
        std::min(state->tree.tree_obj_bound[tree], state->tree.tree_incumbent[tree] * sm);
  bandb_best_active_bound(state);
}
