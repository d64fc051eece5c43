// Where a bound change found below the root is written so that it holds for
// the node's subtree only: into the ancestor record that last set the same
// bound, into the node's own branching record, as a change entry of a [0, 1]
// column, or as a record inserted between the node and its parent. Each is
// applied to the working bounds at once through the change records, so the
// undo on leaving the subtree restores the integer bounds and the sums.
#include <algorithm>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"

namespace {

void set_change(BnbNode* r, const NodeBoundChange& c) {
  r->type = c.type;
  r->column = c.column;
  r->old_bound = c.old_bound;
  r->new_bound = c.new_bound;
}

}  // namespace

void bandb_record_in_ancestor(BnbState* state, int32_t record, const NodeBoundChange& c) {
  BnbNode* r = node_at(&state->tree.pool, record);
  const int32_t kept_old = r->old_bound;
  set_change(r, c);
  node_apply_node_changes(record, state, 1, 1, 0);
  node_at(&state->tree.pool, record)->old_bound = kept_old;
}

int bandb_record_entry(BnbState* state, int32_t node, int32_t column, int32_t at_one) {
  int32_t e = -1;
  if (node_entry_alloc(&state->tree.pool, &e) != 0) return QVERR_NO_MEMORY;
  BnbNode* n = node_at(&state->tree.pool, node);
  state->tree.pool.entries[e].code = at_one ? column : ~column;
  state->tree.pool.entries[e].next = n->entries;
  n->entries = e;
  node_apply_change_entry(e, state, 1, 1, nullptr);
  return 0;
}

bool bandb_record_in_own(BnbState* state, int32_t node, const NodeBoundChange& c,
                         bool widen) {
  BnbNode* n = node_at(&state->tree.pool, node);
  if (n->column != c.column || n->type != c.type) return false;
  if (widen) {
    // The record keeps the wider old bound and takes the tighter new one.
    if (c.type == NODE_TYPE_UP) {
      n->old_bound = std::min(n->old_bound, c.old_bound);
      n->new_bound = std::max(n->new_bound, c.new_bound);
    } else {
      n->old_bound = std::max(n->old_bound, c.old_bound);
      n->new_bound = std::min(n->new_bound, c.new_bound);
    }
    // Applying merges the working bound into the record's old bound; the
    // undo must still restore the bound from before the node.
    const int32_t kept_old = n->old_bound;
    node_apply_node_changes(node, state, 1, 1, 0);
    node_at(&state->tree.pool, node)->old_bound = kept_old;
    return true;
  }
  bandb_record_in_ancestor(state, node, c);
  return true;
}

int bandb_record_inserted(BnbState* state, int32_t node, const NodeBoundChange& c,
                          int32_t* out_record, bool apply) {
  NodePool* pool = &state->tree.pool;
  int32_t r = -1;
  if (node_pool_alloc(pool, &r) != 0) return QVERR_NO_MEMORY;
  BnbNode* N = node_at(pool, node);
  BnbNode* R = node_at(pool, r);
  node_init(R, N, N->depth, pool);
  R->frac = N->frac;
  R->flags |= NODE_INSERTED;
  R->basis_slot = -1;
  set_change(R, c);
  node_insert_parent(pool, node, r);
  if (out_record != nullptr) *out_record = r;
  if (apply) {
    state->tree.previous_node = r;
    node_apply_node_changes(r, state, 1, 1, 1);
  }
  return 0;
}
