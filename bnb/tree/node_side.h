// Small reads of a branching decision's side that tree reordering and branch
// hoisting share: the heap waiting nodes go to, whether a node changes a
// column on a side, and the column's integer bound on that side.
#pragma once

#include <cstdint>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/heap.h"

// The heap of the tree being searched (one per tree when there are several).
inline NodeHeap* node_search_heap(BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_heaps != nullptr && s->tree.current_tree >= 0)
    return &s->tree.tree_heaps[s->tree.current_tree];
  return &s->tree.heap;
}

// Whether node v changes column x on the side of a record of type t, as its
// own change or as one of its change entries: type 2 raises the lower bound,
// type 1 lowers the upper bound.
inline bool node_changes_side(const BnbState* s, const BnbNode* v, int32_t x, uint8_t t) {
  if ((v->type == NODE_TYPE_DOWN || v->type == NODE_TYPE_UP) && v->column == x && v->type == t)
    return true;
  for (int32_t e = v->entries; e >= 0; e = s->tree.pool.entries[e].next) {
    const int32_t code = s->tree.pool.entries[e].code;
    if (t == NODE_TYPE_UP && code == x) return true;
    if (t == NODE_TYPE_DOWN && code == ~x) return true;
  }
  return false;
}

// The integer bound of column x on the side of a record of type t.
inline int32_t node_side_bound(const BnbState* s, int32_t x, uint8_t t) {
  const int32_t p = s->ip.col_to_int[x];
  return t == NODE_TYPE_DOWN ? s->ip.int_upper[p] : s->ip.int_lower[p];
}
