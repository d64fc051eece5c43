// Tree maintenance: the path switch of the working LP, removal of fathomed
// nodes and subtrees, the waiting lists, relinking of records and change
// entries.
#include "bnb/tree/node_tree.h"

#include <algorithm>
#include <cstdlib>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/model.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata_terms.h"

namespace {

// Makes work_i32 hold at least `need` entries, growing by `grow`; false when
// the allocation fails (the array stays as it was).
bool grow_work_i32(BnbState* s, int64_t grow) {
  // The block is allocated one entry longer than the length recorded, and the limit below keeps
  // that extra entry within int32_t range. On failure both pointer and length are unchanged, so
  // callers may go on with the old array.
  const int64_t cap = int64_t{s->work_i32_len} + grow;
  if (cap > INT32_MAX - 1) return false;
  void* p = std::realloc(s->work_i32, static_cast<size_t>(cap + 1) * sizeof(int32_t));
  if (p == nullptr) return false;
  s->work_i32 = static_cast<int32_t*>(p);
  s->work_i32_len = static_cast<int32_t>(cap);
  return true;
}

NodeHeap* active_heap(BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_heaps != nullptr && s->tree.current_tree >= 0)
    return &s->tree.tree_heaps[s->tree.current_tree];
  return &s->tree.heap;
}

int32_t tree_root_of(const BnbState* s) {
  if (s->tree.ntrees > 0 && s->tree.tree_root != nullptr && s->tree.current_tree >= 0)
    return s->tree.tree_root[s->tree.current_tree];
  return s->tree.root_node;
}

// Counts parent links instead of reading depth. Any negative parent ends the climb, which covers
// both -1 and the -2 that node_add_bound_child gives a free-standing record. A negative n counts
// as 0 steps.
int32_t steps_to_root(NodePool* pool, int32_t n) {
  int32_t k = 0;
  while (n >= 0 && node_at(pool, n)->parent >= 0) {
    n = node_at(pool, n)->parent;
    ++k;
  }
  return k;
}

// The last item fills the gap, so the order of the list is not kept. The false result lets
// node_deactivate go on to its second list.
bool drop_from_list(int32_t* list, int32_t* count, int32_t node) {
  for (int32_t i = 0; i < *count; ++i) {
    if (list[i] != node) continue;
    list[i] = list[*count - 1];
    --*count;
    return true;
  }
  return false;
}

// Fallback for node_remove when its explicit stack has no room. Children go before the node, since
// releasing the node first would lose the links to them. An error does not stop the removal; the
// first one is returned at the end.
int remove_recursive(int32_t node, BnbState* s) {
  int rc = 0;
  BnbNode* n = node_at(&s->tree.pool, node);
  if (n->flags & NODE_CHILD1) {
    const int r = remove_recursive(n->child1, s);
    if (rc == 0) rc = r;
  }
  n = node_at(&s->tree.pool, node);
  if (n->flags & NODE_CHILD2) {
    const int r = remove_recursive(n->child2, s);
    if (rc == 0) rc = r;
  }
  n = node_at(&s->tree.pool, node);
  // The parent link is cut while the record can still be read, because node_deactivate releases
  // it.
  const int r1 = node_removeChild(n->parent, &s->tree.pool, node);
  const int r2 = node_deactivate(node, s);
  if (rc == 0) rc = r1 != 0 ? r1 : r2;
  return rc;
}

}  // namespace

// Moves the working bounds from one node to another: the changes of `from` and its ancestors below
// the common ancestor are undone, then those on the way down to `to` are applied. The ancestor's
// own changes stay in place. Both nodes must hang in the same tree, or the climb finds no meeting
// point.
int node_path_to_root(int32_t from, int32_t to, BnbState* state, int32_t* out_bad) {
  if (out_bad != nullptr) *out_bad = -1;
  if (from == -1 || to == -1 || from == to) {
    node_push_bounds_to_lp(state, state->work_f64);
    return 0;
  }
  NodePool* pool = &state->tree.pool;
  // The lowest common ancestor by counted steps: an inserted record carries
  // its child's depth, so the depth fields alone do not order a path.
  int32_t a = from, b = to;
  int32_t da = steps_to_root(pool, a), db = steps_to_root(pool, b);
  const int32_t climb_from = da, climb_to = db;
  // The deeper end climbs alone until both are equally far from the root. With 5 and 3 steps, `a`
  // rises twice, and from there both rise together until they meet.
  while (da > db) {
    a = node_at(pool, a)->parent;
    --da;
  }
  while (db > da) {
    b = node_at(pool, b)->parent;
    --db;
  }
  while (a != b) {
    a = node_at(pool, a)->parent;
    b = node_at(pool, b)->parent;
  }
  const int32_t lca = a;
  const int32_t longer = std::max(climb_from, climb_to);
  // The array is grown before any change is undone, so running out of memory leaves the bounds as
  // they were at `from`. With an empty array and a path of 10 steps the shortfall is 11 and the
  // growth is 1000 entries.
  if (state->work_i32_len < longer + 1) {
    const int64_t shortfall = int64_t{longer} + 1 - state->work_i32_len;
    if (!grow_work_i32(state, std::max<int64_t>(2 * shortfall, 1000))) return QVERR_NO_MEMORY;
  }
  int32_t count = 0;
  // Parent links only lead upward, so the path is stored deepest first and replayed backwards
  // below. The undo loop needs no such store, as it runs from the deep end anyway.
  for (int32_t n = to; n != lca; n = node_at(pool, n)->parent) state->work_i32[count++] = n;
  for (int32_t n = from; n != lca; n = node_at(pool, n)->parent)
    node_undo_node_changes(n, state, 1, 1, 1);
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t n = state->work_i32[i];
    const int32_t reports = node_apply_node_changes(n, state, 1, 1, 1);
    // Keeps only the first bad node met on the way down. The loop still applies the rest of the
    // path, so the bounds belong to `to` even when a node on it is infeasible.
    if (out_bad != nullptr && *out_bad == -1) {
      const BnbNode* rec = node_at(pool, n);
      bool bad = reports > 0;
      // Set-side records hold a complemented row in `column`, which is negative, so the test keeps
      // them from being used as a column index.
      if (!bad && (rec->type == 1 || rec->type == 2) && rec->column >= 0) {
        const int32_t p = state->ip.col_to_int[rec->column];
        bad = p >= 0 && state->ip.int_lower[p] > state->ip.int_upper[p];
      }
      if (bad) *out_bad = n;
    }
  }
  node_push_bounds_to_lp(state, state->work_f64);
  return 0;
}

// Clears only the parent's side of the link; the child's own parent field is left alone, and
// node_deactivate still reads it afterwards. A negative parent means there is no link to cut,
// which counts as success.
int node_removeChild(int32_t parent, NodePool* pool, int32_t child) {
  if (parent < 0) return 0;
  BnbNode* p = node_at(pool, parent);
  if ((p->flags & NODE_CHILD1) && p->child1 == child) {
    p->child1 = -1;
    p->flags &= static_cast<uint8_t>(~NODE_CHILD1);
    return 0;
  }
  if ((p->flags & NODE_CHILD2) && p->child2 == child) {
    p->child2 = -1;
    p->flags &= static_cast<uint8_t>(~NODE_CHILD2);
    return 0;
  }
  // The tree is inconsistent: report it and let the search end with an
  // internal error instead of ending the process.
  const BnbNode* c = node_at(pool, child);
  bb_log_text(pool->model, "\n fatal error node_removeChild child not child parent");
  bb_log_format(pool->model, "\n np=%u cnp=%u ", static_cast<unsigned>(parent),
                static_cast<unsigned>(c->parent));
  bb_log_format(pool->model, "\n ch1=%d ch2=%d ch=%d", p->child1, p->child2, child);
  return QVERR_INTERNAL;
}

// Takes one node out of the queue it waits in and releases its record. It does not touch the
// parent's child slot, so callers cut that link themselves. A heap error is returned, but the
// release still takes place.
int node_deactivate(int32_t node, BnbState* state) {
  NodePool* pool = &state->tree.pool;
  BnbNode* n = node_at(pool, node);
  int rc = 0;
  bool waiting = false;
  if (n->flags & NODE_IN_HEAP) {
    rc = heap_find_and_remove(active_heap(state), node, pool);
    --state->active_nodes;
    waiting = true;
  } else if (n->flags & NODE_ON_LIST) {
    if (!drop_from_list(state->tree.pending_children, &state->tree.pending_count, node))
      drop_from_list(state->tree.pending_more, &state->tree.pending_more_count, node);
    --state->active_nodes;
    waiting = true;
  }
  n = node_at(pool, node);
  n->flags &= static_cast<uint8_t>(~(NODE_IN_HEAP | NODE_ON_LIST));
  // The basis reference is given back here only for a node that was still waiting in the heap or
  // on a list.
  if (waiting && n->basis_slot != -1) {
    node_basis_unref(&state->tree.basis_store, n->basis_slot);
    bandb_release_node_basis(state, node);
  }
  // The current node's changes are still in the working bounds, so they are undone while the
  // record exists. The search position then moves to the parent, which must be read before the
  // release.
  if (node == state->tree.current_node) {
    node_undo_node_changes(node, state, 1, 1, 1);
    state->basis_state = 3;
    state->tree.current_node = node_at(pool, node)->parent;
  }
  n = node_at(pool, node);
  n->flags = 0;
  node_release(pool, n);
  return rc;
}

// Removes a whole subtree with work_i32 as an explicit stack, so a deep tree does not use up the
// call stack. A node stays on the stack until its children are gone: for n with children 4 and 5
// the stack becomes n, 4, 5 and is emptied from the right.
int node_remove(int32_t node, BnbState* state) {
  NodePool* pool = &state->tree.pool;
  int rc = 0;
  auto keep = [&rc](int r) {
    if (rc == 0) rc = r;
  };
  keep(node_removeChild(node_at(pool, node)->parent, pool, node));
  if (state->work_i32_len < 1 && !grow_work_i32(state, 1000)) return remove_recursive(node, state);
  int32_t size = 0;
  state->work_i32[size++] = node;
  while (size > 0) {
    const int32_t t = state->work_i32[size - 1];
    BnbNode* T = node_at(pool, t);
    if (T->flags & (NODE_CHILD1 | NODE_CHILD2)) {
      // Room for both children is sought at once. A failed growth is no error, since each push
      // below checks the length again.
      if (state->work_i32_len < size + 2) {
        const int64_t more = std::max<int64_t>(2 * (int64_t{size} - state->work_i32_len) + 2000, 1000);
        grow_work_i32(state, more);  // on failure the array stays as it was
        T = node_at(pool, t);
      }
      if (T->flags & NODE_CHILD1) {
        const int32_t c = T->child1;
        if (size < state->work_i32_len) {
          // Cutting the link at the push means that T shows no children when it comes to the top
          // again, and is then deactivated instead of expanded twice.
          T->child1 = -1;
          T->flags &= static_cast<uint8_t>(~NODE_CHILD1);
          state->work_i32[size++] = c;
        } else {
          // No room on the stack: this subtree goes by recursion, which
          // also clears T's slot.
          keep(remove_recursive(c, state));
        }
      }
      T = node_at(pool, t);
      if (T->flags & NODE_CHILD2) {
        const int32_t c = T->child2;
        if (size < state->work_i32_len) {
          T->child2 = -1;
          T->flags &= static_cast<uint8_t>(~NODE_CHILD2);
          state->work_i32[size++] = c;
        } else {
          keep(remove_recursive(c, state));
        }
      }
      continue;
    }
    // Children come before parents here. If the current node lies deep in the subtree, its removal
    // makes its parent current, and that parent's changes are undone in turn when it is reached.
    keep(node_deactivate(t, state));
    --size;
  }
  return rc;
}

// Removes a dead node and then each ancestor left without children, stopping below the root of the
// tree, which is kept even when childless.
int node_fathom(int32_t node, BnbState* state) {
  NodePool* pool = &state->tree.pool;
  const int32_t root = tree_root_of(state);
  int32_t n = node;
  for (;;) {
    // Read first, because node_remove releases the record.
    const int32_t p = node_at(pool, n)->parent;
    const int rc = node_remove(n, state);
    if (rc != 0) return rc;
    if (p < 0 || p == root) return 0;
    const BnbNode* P = node_at(pool, p);
    if (P->flags & (NODE_CHILD1 | NODE_CHILD2)) return 0;
    // node_add_bound_child sets this flag on the records it makes, so a bound record whose subtree
    // has died is removed as well.
    if (!(P->flags & NODE_INSERTED)) {
      // An inner node without the evaluated mark has lost its last child:
      // the tree is out of step with the search.
      bb_log_text(pool->model, "\n fauult fault node_fathom_dead \n");
      return QVERR_INTERNAL;
    }
    n = p;
  }
}

// Splices a node out of the tree and hands its children to its parent. Returns 1 when it did so
// and 0 when the tree is unchanged. The record is not released and keeps its change entries.
// Depths of the moved children are not renumbered.
int node_unlink_from_parent(int32_t node, BnbState* state) {
  NodePool* pool = &state->tree.pool;
  BnbNode* n = node_at(pool, node);
  if (n->parent < 0) return 0;
  const int32_t pi = n->parent;
  BnbNode* p = node_at(pool, pi);
  const bool n_two = (n->flags & NODE_CHILD1) && (n->flags & NODE_CHILD2);
  const bool p_two = (p->flags & NODE_CHILD1) && (p->flags & NODE_CHILD2);
  // The parent would need three slots: its other child plus the two taken over.
  if (n_two && p_two) return 0;
  int slot = 0;
  if ((p->flags & NODE_CHILD1) && p->child1 == node)
    slot = 1;
  else if ((p->flags & NODE_CHILD2) && p->child2 == node)
    slot = 2;
  if (slot == 0) return 0;
  int32_t kids[2];
  int32_t nk = 0;
  if (n->flags & NODE_CHILD1) kids[nk++] = n->child1;
  if (n->flags & NODE_CHILD2) kids[nk++] = n->child2;
  // A single child takes over exactly the slot of the node, so a sibling in the other slot is not
  // disturbed.
  if (nk == 1) {
    if (slot == 1)
      p->child1 = kids[0];
    else
      p->child2 = kids[0];
    node_at(pool, kids[0])->parent = pi;
  } else if (nk == 2) {
    // Having passed the test above, the parent has no other child, so both slots may be
    // overwritten.
    p->child1 = kids[0];
    p->child2 = kids[1];
    p->flags |= NODE_CHILD1 | NODE_CHILD2;
    node_at(pool, kids[0])->parent = pi;
    node_at(pool, kids[1])->parent = pi;
  } else {
    if (slot == 1) {
      p->child1 = -1;
      p->flags &= static_cast<uint8_t>(~NODE_CHILD1);
    } else {
      p->child2 = -1;
      p->flags &= static_cast<uint8_t>(~NODE_CHILD2);
    }
  }
  n->child1 = n->child2 = -1;
  n->flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  n->parent = -1;
  return 1;
}

// Moves the whole change chain of `node` behind that of `other`, whose entries keep their place in
// front. The two must be different nodes, as a chain appended to itself would form a ring.
void node_append_entries(int32_t node, int32_t other, BnbState* state) {
  NodePool* pool = &state->tree.pool;
  BnbNode* n = node_at(pool, node);
  if (n->entries < 0) return;
  BnbNode* o = node_at(pool, other);
  if (o->entries < 0) {
    o->entries = n->entries;
  } else {
    int32_t e = o->entries;
    while (pool->entries[e].next >= 0) e = pool->entries[e].next;
    pool->entries[e].next = n->entries;
  }
  // Each entry now belongs to `other` alone.
  n->entries = -1;
}

int node_add_bound_child(int32_t node, int32_t side, int32_t column, int32_t value,
                         BnbState* state, int32_t* out, int32_t keep_flags2, int32_t depth_step,
                         int32_t apply, int32_t insert_above) {
  *out = node;
  NodePool* pool = &state->tree.pool;
  const int32_t p = state->ip.col_to_int[column];
  const bool down = side != 0;
  const uint8_t type = down ? NODE_TYPE_DOWN : NODE_TYPE_UP;
  // The bound in force now, which may already be tighter than the one the node started from.
  const int32_t B = down ? state->ip.int_upper[p] : state->ip.int_lower[p];
  if (insert_above && node >= 0) {
    BnbNode* N = node_at(pool, node);
    if (N->column == column && N->type == type) {
      // Suppose the node lowered an upper bound from 10 to 7 and the new value is 5. old_bound is
      // 7 during the apply call, so that the step is 7 to 5, and then 10 again, so that a later
      // undo goes back past both changes.
      const int32_t kept_old = N->old_bound;
      N->old_bound = B;
      N->new_bound = value;
      N->type = type;
      node_apply_node_changes(node, state, 0, 0, 0);
      node_at(pool, node)->old_bound = kept_old;
      return 0;
    }
  }
  // An inserted record shares the depth of the node below it, so the subtree needs no renumbering.
  if (insert_above) depth_step = 0;
  int32_t r = -1;
  if (node_pool_alloc(pool, &r) != 0) return QVERR_NO_MEMORY;
  BnbNode* R = node_at(pool, r);
  if (node < 0) {
    node_init(R, nullptr, 0, pool);
    R->parent = -2;
  } else {
    BnbNode* N = node_at(pool, node);
    node_init(R, N, N->depth + depth_step, pool);
    if (!insert_above) {
      N->flags |= NODE_CHILD1;
      N->child1 = r;
      R->flags2 = keep_flags2 ? N->flags2 : static_cast<uint8_t>(N->flags2 & ~0x02);
    } else {
      // The node below keeps its own basis; the inserted record must not claim a slot, as -1
      // stands for none.
      R->basis_slot = -1;
      node_insert_parent(pool, node, r);
      state->tree.previous_node = r;
    }
  }
  R = node_at(pool, r);
  R->frac = 0.5f;
  R->flags |= NODE_INSERTED;
  state->ip.int_flags[p] |= IP_FLAG_BRANCHED;
  R->type = type;
  R->column = column;
  // Taken before the change is applied at the end, so that an undo can restore it.
  R->old_bound = down ? state->ip.int_upper[p] : state->ip.int_lower[p];
  R->new_bound = value;
  if (node < 0 || !insert_above) {
    *out = r;
    if (node >= 0) {
      node_at(pool, node)->basis_slot = -1;
      state->tree.current_node = r;
      state->tree.previous_node = node;
    }
  }
  if (apply) node_apply_node_changes(r, state, 0, 0, 1);
  return 0;
}

// Hands over both child slots, each in its own position. Links that `to` already had are
// overwritten, so it should have no children to lose. `to` must be a record of the pool, since its
// index comes from its address.
void node_move_children(BnbNode* from, BnbNode* to, BnbState* state) {
  NodePool* pool = &state->tree.pool;
  const int32_t to_index = static_cast<int32_t>(to - pool->records);
  // Both slots are copied without a test; the flags set below decide which of them count.
  to->child1 = from->child1;
  to->child2 = from->child2;
  if (from->flags & NODE_CHILD1) {
    node_at(pool, from->child1)->parent = to_index;
    from->child1 = -1;
    from->flags &= static_cast<uint8_t>(~NODE_CHILD1);
    to->flags |= NODE_CHILD1;
  } else {
    to->flags &= static_cast<uint8_t>(~NODE_CHILD1);
  }
  if (from->flags & NODE_CHILD2) {
    node_at(pool, from->child2)->parent = to_index;
    from->child2 = -1;
    from->flags &= static_cast<uint8_t>(~NODE_CHILD2);
    to->flags |= NODE_CHILD2;
  } else {
    to->flags &= static_cast<uint8_t>(~NODE_CHILD2);
  }
}

// Turns the bound of a branching record into a global one, carrying it into the LP terms, the
// integer bounds, the model and the global column bounds. Other record types are left alone, as
// their `column` need not be a column.
void node_make_change_global(BnbNode* node, BnbState* state) {
  if (node->type != NODE_TYPE_DOWN && node->type != NODE_TYPE_UP) return;
  const int32_t c = node->column;
  const int32_t p = state->ip.col_to_int[c];
  const int32_t v = node->new_bound;
  const double dv = static_cast<double>(v);
  if (node->type == NODE_TYPE_DOWN) {
    // The call is given the old bound as well as the new one, so it has to come before int_upper
    // is overwritten.
    bblpdata_change_int_upper(&state->lp, c, state->ip.int_upper[p], v);
    state->ip.int_upper[p] = v;
    if (state->model->upper == nullptr || dv < state->model->upper[c])
      bnb_modify_upper_bounds(state, 1, &c, &dv);
    state->col_upper[c] = dv;
  } else {
    bblpdata_change_int_lower(&state->lp, c, state->ip.int_lower[p], v);
    state->ip.int_lower[p] = v;
    if (state->model->lower == nullptr || dv > state->model->lower[c])
      bnb_modify_lower_bounds(state, 1, &c, &dv);
    state->col_lower[c] = dv;
  }
  // With several trees a column is not marked as fixed for good, even when its bounds meet. With
  // one tree, a [0, 1] column lowered to 0 gets that mark.
  if (state->col_lower[c] == state->col_upper[c] && state->tree.ntrees == 0)
    state->ip.int_flags[p] |= IP_FLAG_FIXED_FOR_GOOD;
  else
    state->ip.int_flags[p] |= IP_FLAG_NARROWED_AT_NODE;
}
