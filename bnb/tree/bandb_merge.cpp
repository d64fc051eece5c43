// Folding single-child links after a fathom: an ancestor left with one live
// child no longer branches, so the child's decision holds for the
// ancestor's whole subtree and moves up into it.
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"

void bandb_merge_single_child(BnbState* state, int32_t node_index) {
  if (node_index == -1 || node_index != state->tree.current_node) return;
  const int32_t root =
      (state->tree.ntrees > 0 && state->tree.tree_root != nullptr && state->tree.current_tree >= 0)
          ? state->tree.tree_root[state->tree.current_tree]
          : state->tree.root_node;
  if (node_index == root) return;
  NodePool* pool = &state->tree.pool;
  node_push_bounds_to_lp(state, state->work_f64);
  const int32_t p = node_index;
  for (;;) {
    BnbNode* P = node_at(pool, p);
    const bool l1 = (P->flags & NODE_CHILD1) != 0, l2 = (P->flags & NODE_CHILD2) != 0;
    if (l1 == l2) return;
    const int32_t c = l1 ? P->child1 : P->child2;
    BnbNode* C = node_at(pool, c);
    const uint8_t type = C->type;
    if (type != 0 && type != 1 && type != 2 && type != 6) return;
    if (type == 1 || type == 2) {
      const int32_t j = C->column;
      const double lo = state->col_lower[j], up = state->col_upper[j];
      if (!((lo == 0.0 && up == 1.0) || lo == up)) return;
      const int32_t k = state->ip.col_to_int[j];
      const bool fixed = lo == up;
      int32_t code = 0;
      bool add = false;
      // An entry fixes the binary at one (code j) or at zero; a change that
      // does not fix it (made while the column's range was wider, say
      // x >= 0 from [-2, 1]) moves no bound in [0, 1] and becomes no entry.
      if (type == 2) {
        if (up < C->new_bound - 0.1) return;
        add = !fixed && state->ip.int_lower[k] == 0 && C->new_bound >= 1;
        code = j;
      } else {
        if (C->new_bound + 0.1 < lo) return;
        add = !fixed && state->ip.int_upper[k] == 1 && C->new_bound <= 0;
        code = -1 - j;
      }
      if (add) {
        int32_t e = -1;
        if (node_entry_alloc(pool, &e) != 0) return;
        P = node_at(pool, p);
        pool->entries[e].code = code;
        pool->entries[e].next = P->entries;
        P->entries = e;
      }
    }
    node_apply_node_changes(c, state, 0, 1, 1);
    node_append_entries(c, p, state);
    P = node_at(pool, p);
    C = node_at(pool, c);
    if (!(C->flags & NODE_INSERTED)) {
      // The active leaf takes its parent's place.
      BnbNode keep = *C;
      *C = *P;
      C->bound = keep.bound;
      C->heap_pos = keep.heap_pos;
      C->flags = keep.flags;
      C->flags2 = keep.flags2;
      C->basis_slot = keep.basis_slot;
      C->child1 = C->child2 = -1;
      BnbNode* G = node_at(pool, C->parent);
      if (G != nullptr) {
        if ((G->flags & NODE_CHILD1) && G->child1 == p)
          G->child1 = c;
        else if ((G->flags & NODE_CHILD2) && G->child2 == p)
          G->child2 = c;
      }
      P->entries = -1;
      if (state->tree.current_node == p) state->tree.current_node = state->tree.previous_node = c;
      if (state->tree.root_node == p) state->tree.root_node = c;
      node_release(pool, P);
      return;
    }
    node_move_children(C, P, state);
    if (state->tree.current_node == c) state->tree.current_node = state->tree.previous_node = p;
    C->entries = -1;
    C->flags = 0;
    node_release(pool, C);
  }
}
