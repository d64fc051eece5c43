// Keeping the tree small: single-child chains are merged into as few
// records as possible, repeated changes of one column along a path become
// one, fixings that both sides of a branching share move up to it, and the
// changes of a chain hanging directly below the root become global. Every
// node's cumulative bounds (global bounds plus the changes on its path) stay
// what they were; only the place of a change moves.
#include <algorithm>
#include <cmath>

#include "bnb/search/bandb_chain.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

// A non-integer column's branching bound may pass its global bound by this
// much before the path counts as infeasible.
constexpr double kContSlack = 0.1;

bool one_live_child(const BnbNode* n) {
  const bool a = (n->flags & NODE_CHILD1) != 0, b = (n->flags & NODE_CHILD2) != 0;
  return a != b;
}
bool branches(const BnbNode* n) {
  return (n->flags & NODE_CHILD1) && (n->flags & NODE_CHILD2);
}
int32_t live_child(const BnbNode* n) { return (n->flags & NODE_CHILD1) ? n->child1 : n->child2; }

bool void_change(const BnbNode* n) {
  return n->type == 0 ||
         ((n->type == NODE_TYPE_DOWN || n->type == NODE_TYPE_UP) && n->old_bound == n->new_bound);
}

// Column of a column entry code (below n), -1 for a row entry.
int32_t entry_column(const BnbState* s, int32_t code) {
  if (code < 0) return ~code;
  return code < s->lp.ncols ? code : -1;
}

// The mark of an entry's integer column in the up (raised lower bound) or
// down (lowered upper bound) array, null for a row or continuous entry.
int32_t* entry_mark(const BnbState* s, int32_t code, int32_t* up, int32_t* down) {
  const int32_t c = entry_column(s, code);
  const int32_t p = c >= 0 ? s->ip.col_to_int[c] : -1;
  if (p < 0) return nullptr;
  return code < 0 ? &down[p] : &up[p];
}

// Unlinks the entry `e` (whose predecessor is `prev`, -1 at the head) from
// the node's chain.
void unlink_entry(BnbState* s, BnbNode* n, int32_t prev, int32_t e) {
  const int32_t next = s->tree.pool.entries[e].next;
  if (prev < 0)
    n->entries = next;
  else
    s->tree.pool.entries[prev].next = next;
  s->tree.pool.entries[e].next = -1;
}

void push_entry(BnbState* s, int32_t node, int32_t e) {
  BnbNode* n = node_at(&s->tree.pool, node);
  s->tree.pool.entries[e].next = n->entries;
  n->entries = e;
}

// Removes and releases the first entry with this code from a node's chain.
void drop_entry_code(BnbState* s, int32_t node, int32_t code) {
  BnbNode* n = node_at(&s->tree.pool, node);
  int32_t prev = -1;
  for (int32_t e = n->entries; e >= 0; prev = e, e = s->tree.pool.entries[e].next) {
    if (s->tree.pool.entries[e].code != code) continue;
    unlink_entry(s, n, prev, e);
    node_entry_release(&s->tree.pool, e);
    return;
  }
}

// A node the working LP holds or processes keeps its record.
bool in_use(const BnbState* s, int32_t node) {
  return node == s->tree.current_node || node == s->tree.previous_node;
}

// P (one live child K, parent PP) leaves the chain: K takes its slot, its
// entries go to K.
void cut_out(BnbState* s, int32_t P, int32_t K) {
  NodePool* pool = &s->tree.pool;
  const int32_t PP = node_at(pool, P)->parent;
  BnbNode* pp = node_at(pool, PP);
  if ((pp->flags & NODE_CHILD1) && pp->child1 == P)
    pp->child1 = K;
  else
    pp->child2 = K;
  node_append_entries(P, K, s);
  node_at(pool, K)->parent = PP;
  BnbNode* p = node_at(pool, P);
  p->child1 = p->child2 = -1;
  p->flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  node_deactivate(P, s);
}

// Lowers the global upper bound of integer column c to `bound` (type 1) or
// raises its lower bound (type 2), with the integer bound, the activity sums
// and the working model when the integer bound is looser.
void tighten_global(BnbState* s, int32_t c, int32_t type, double bound) {
  const int32_t p = s->ip.col_to_int[c];
  if (type == NODE_TYPE_DOWN) {
    s->col_upper[c] = std::min(s->col_upper[c], bound);
    if (p >= 0 && s->ip.int_upper[p] > s->col_upper[c]) {
      const int32_t v = static_cast<int32_t>(std::trunc(s->col_upper[c]));
      bblpdata_change_int_upper(&s->lp, c, s->ip.int_upper[p], v);
      s->ip.int_upper[p] = v;
      const double d = v;
      bnb_modify_upper_bounds(s, 1, &c, &d);
    }
  } else {
    s->col_lower[c] = std::max(s->col_lower[c], bound);
    if (p >= 0 && s->ip.int_lower[p] < s->col_lower[c]) {
      const int32_t v = static_cast<int32_t>(std::trunc(s->col_lower[c]));
      bblpdata_change_int_lower(&s->lp, c, s->ip.int_lower[p], v);
      s->ip.int_lower[p] = v;
      const double d = v;
      bnb_modify_lower_bounds(s, 1, &c, &d);
    }
  }
}

// A row entry made permanent: a model row becomes an equality for good; a
// pool cut stays active, as applying the entry makes it.
void make_row_permanent(BnbState* s, int32_t r) {
  if (r >= s->lp.nrows) {
    ChangeRecord rec{0, 0, r};
    node_apply_row_change(&rec, s, 0, 0);
    return;
  }
  if (s->lp.row_sense[r] == 0 || (s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL)) return;
  s->lp.row_flags[r] |= BB_ROW_MAKE_EQUAL;
  const char type = 'E';
  QVmodifyConstraintType(s->model, 1, &r, &type);
}

// A node whose change became void and that has no entries left leaves the
// tree when it may be detached.
void drop_if_empty(BnbState* s, int32_t node) {
  if (node_at(&s->tree.pool, node)->entries >= 0 || in_use(s, node)) return;
  if (node_unlink_from_parent(node, s)) node_deactivate(node, s);
}

}  // namespace

void bandb_global_fix_binary(BnbState* state, int32_t c, int32_t v) {
  BnbState* s = state;
  const int32_t p = s->ip.col_to_int[c];
  const double d = v;
  if (v == 1) {
    s->col_lower[c] = 1.0;
    if (p >= 0 && s->ip.int_lower[p] != 1) {
      bblpdata_change_int_lower(&s->lp, c, s->ip.int_lower[p], 1);
      s->ip.int_lower[p] = 1;
      bnb_modify_lower_bounds(s, 1, &c, &d);
    }
  } else {
    s->col_upper[c] = 0.0;
    if (p >= 0 && s->ip.int_upper[p] != 0) {
      bblpdata_change_int_upper(&s->lp, c, s->ip.int_upper[p], 0);
      s->ip.int_upper[p] = 0;
      bnb_modify_upper_bounds(s, 1, &c, &d);
    }
  }
}

void bandb_merge_entries_into_chain(BnbNode* node, BnbState* state) {
  if (node->entries < 0) return;
  NodePool* pool = &state->tree.pool;
  const int32_t index = static_cast<int32_t>(node - pool->records);
  BnbNode* parent = node_at(pool, node->parent);
  if (parent != nullptr && one_live_child(parent)) {
    node_append_entries(index, node->parent, state);
  } else if (one_live_child(node)) {
    node_append_entries(index, live_child(node), state);
  }
}

void bandb_hoist_common_fixings(BnbState* state, int32_t node, int32_t target, int32_t* up_hoist,
                                int32_t* down_hoist) {
  BnbState* s = state;
  NodePool* pool = &s->tree.pool;
  const bool global = node_at(pool, target)->parent == -1;
  int32_t prev = -1;
  int32_t e = node_at(pool, node)->entries;
  while (e >= 0) {
    const int32_t next = pool->entries[e].next;
    const int32_t code = pool->entries[e].code;
    const int32_t c = entry_column(s, code);
    int32_t* mark = entry_mark(s, code, up_hoist, down_hoist);
    if (mark == nullptr || *mark <= 0) {
      prev = e;
      e = next;
      continue;
    }
    unlink_entry(s, node_at(pool, node), prev, e);
    if (global) {
      node_entry_release(pool, e);
      bandb_global_fix_binary(s, c, code < 0 ? 0 : 1);
    } else {
      push_entry(s, target, e);
    }
    drop_entry_code(s, *mark - 1, code);
    *mark = 0;
    e = next;
  }
}

int bandb_collapse_chain(BnbState* state, int32_t node, int32_t* up_marks, int32_t* down_marks,
                         int32_t* hoist_marks, int32_t hoist_cap, int32_t renumber,
                         int32_t hoist) {
  BnbState* s = state;
  NodePool* pool = &s->tree.pool;
  const int32_t nint = s->ip.nint;
  std::fill(up_marks, up_marks + nint, 0);
  std::fill(down_marks, down_marks + nint, 0);
  const int32_t N = node;
  {
    const BnbNode* n = node_at(pool, N);
    const int32_t p = (n->type == NODE_TYPE_DOWN || n->type == NODE_TYPE_UP) && n->column >= 0
                          ? s->ip.col_to_int[n->column]
                          : -1;
    if (p >= 0) (n->type == NODE_TYPE_DOWN ? down_marks : up_marks)[p] = N + 1;
    if (n->parent < 0) return 0;
  }
  // Chain walk upward.
  int32_t K = N;
  int32_t P = node_at(pool, N)->parent;
  for (;;) {
    BnbNode* pn = node_at(pool, P);
    const int32_t PP = pn->parent;
    if (branches(pn)) {
      BnbNode* pp = PP >= 0 ? node_at(pool, PP) : nullptr;
      if (void_change(pn) && pp != nullptr && !branches(pp) && !in_use(s, P)) {
        node_move_children(pn, pp, s);
        node_append_entries(P, PP, s);
        node_deactivate(P, s);
        P = PP;
        continue;
      }
      break;
    }
    if (PP < 0) break;
    const uint8_t type = pn->type;
    const bool bound_change = type == NODE_TYPE_DOWN || type == NODE_TYPE_UP;
    const int32_t c = pn->column;
    const int32_t p = bound_change && c >= 0 ? s->ip.col_to_int[c] : -1;
    if (bound_change && c >= 0 && p < 0) {
      if ((type == NODE_TYPE_DOWN && pn->new_bound < s->col_lower[c] - kContSlack) ||
          (type == NODE_TYPE_UP && s->col_upper[c] + kContSlack < pn->new_bound))
        return -1;
    }
    if (in_use(s, P)) {
      // The record stays where it is, and it is the nearest one of its
      // column and side for the records above: they merge into it. Merged
      // past it into a lower record, a change would vanish from above it
      // while its old bound still named that change's bound, and leaving
      // its subtree would restore a bound its parent never had.
      if (bound_change && p >= 0 && !void_change(pn))
        (type == NODE_TYPE_DOWN ? down_marks : up_marks)[p] = P + 1;
      K = P;
      P = PP;
      continue;
    }
    if (void_change(pn) || (bound_change && p < 0)) {
      cut_out(s, P, K);
      P = PP;
      continue;
    }
    const bool binary_fix =
        bound_change && s->col_lower[c] == 0.0 && s->col_upper[c] == 1.0 &&
        ((type == NODE_TYPE_DOWN && pn->new_bound == 0) || (type == NODE_TYPE_UP && pn->new_bound == 1));
    if (binary_fix) {
      int32_t e = -1;
      if (node_entry_alloc(pool, &e) == 0) {
        pool->entries[e].code = type == NODE_TYPE_DOWN ? ~c : c;
        push_entry(s, P, e);
        cut_out(s, P, K);
        P = PP;
        continue;
      }
      pn = node_at(pool, P);
    }
    if (bound_change) {
      int32_t* mark = type == NODE_TYPE_DOWN ? &down_marks[p] : &up_marks[p];
      if (*mark == 0) {
        *mark = P + 1;
      } else if (*mark - 1 != P) {
        BnbNode* q = node_at(pool, *mark - 1);
        const int32_t old_bound = pn->old_bound;
        const int32_t nb = pn->new_bound;
        cut_out(s, P, K);
        q = node_at(pool, *mark - 1);
        q->old_bound = old_bound;
        q->new_bound = type == NODE_TYPE_DOWN ? std::min(q->new_bound, nb) : std::max(q->new_bound, nb);
        P = PP;
        continue;
      }
    }
    K = P;
    P = PP;
  }
  const int32_t A = P;
  // Renumbering of the chain below A.
  if (renumber != 0 && node_at(pool, A)->depth < node_at(pool, N)->depth - 1) {
    const int32_t d = node_at(pool, A)->depth + 1;
    for (int32_t x = N; x != A && x >= 0; x = node_at(pool, x)->parent) {
      if (x != N && branches(node_at(pool, x))) break;
      node_at(pool, x)->depth = d;
    }
  }
  // B: the first branching ancestor above N; S: its other child.
  int32_t from = N;
  int32_t B = node_at(pool, N)->parent;
  while (B >= 0 && !branches(node_at(pool, B))) {
    from = B;
    B = node_at(pool, B)->parent;
  }
  if (B < 0) return 0;
  const bool B_root = node_at(pool, B)->parent == -1;
  int32_t S = node_at(pool, B)->child1 == from ? node_at(pool, B)->child2 : node_at(pool, B)->child1;
  int32_t* up_hoist = nullptr;
  int32_t* down_hoist = nullptr;
  {
    const BnbNode* sn = node_at(pool, S);
    if (hoist != 0 && hoist_marks != nullptr && int64_t{2} * nint <= hoist_cap &&
        (sn->entries >= 0 || (sn->flags & (NODE_CHILD1 | NODE_CHILD2)))) {
      up_hoist = hoist_marks;
      down_hoist = hoist_marks + nint;
      std::fill(hoist_marks, hoist_marks + 2 * nint, 0);
      for (int32_t x = N; x != B && x >= 0; x = node_at(pool, x)->parent) {
        BnbNode* xn = node_at(pool, x);
        int32_t prev = -1;
        int32_t e = xn->entries;
        while (e >= 0) {
          const int32_t next = pool->entries[e].next;
          int32_t* mark = entry_mark(s, pool->entries[e].code, up_hoist, down_hoist);
          if (mark != nullptr) {
            if (*mark != 0) {
              unlink_entry(s, xn, prev, e);
              node_entry_release(pool, e);
              e = next;
              continue;
            }
            *mark = x + 1;
          }
          prev = e;
          e = next;
        }
      }
    }
  }
  // Down the single-child chain below S.
  for (int32_t P2 = S; P2 >= 0;) {
    if (up_hoist != nullptr) bandb_hoist_common_fixings(s, P2, B, up_hoist, down_hoist);
    BnbNode* pn = node_at(pool, P2);
    if ((pn->flags & (NODE_CHILD1 | NODE_CHILD2)) == 0) return 0;
    if (hoist != 0) {
      int32_t prev = -1;
      int32_t e = pn->entries;
      while (e >= 0) {
        const int32_t next = pool->entries[e].next;
        const int32_t code = pool->entries[e].code;
        const int32_t c = entry_column(s, code);
        int32_t* mark = entry_mark(s, code, up_marks, down_marks);
        if (mark == nullptr || *mark == 0) {
          prev = e;
          e = next;
          continue;
        }
        const int32_t Q = *mark - 1;
        unlink_entry(s, node_at(pool, P2), prev, e);
        if (B_root) {
          node_entry_release(pool, e);
          if (s->col_lower[c] == 0.0 && s->col_upper[c] == 1.0) ++s->global_fix_count;
          bandb_global_fix_binary(s, c, code < 0 ? 0 : 1);
        } else {
          push_entry(s, B, e);
        }
        BnbNode* q = node_at(pool, Q);
        if (q->column == c) {
          q->old_bound = q->new_bound;
          if (Q != N) {
            bandb_merge_entries_into_chain(q, s);
            drop_if_empty(s, Q);
          }
        } else {
          drop_entry_code(s, Q, code);
        }
        *mark = 0;
        e = next;
      }
    }
    pn = node_at(pool, P2);
    const uint8_t type = pn->type;
    const int32_t c = pn->column;
    const int32_t p = (type == NODE_TYPE_DOWN || type == NODE_TYPE_UP) && c >= 0
                          ? s->ip.col_to_int[c]
                          : -1;
    int32_t* mark = p < 0 ? nullptr : (type == NODE_TYPE_DOWN ? &down_marks[p] : &up_marks[p]);
    int32_t next_node = branches(pn) ? -1 : live_child(pn);
    if (mark != nullptr && *mark != 0 && !void_change(pn)) {
      const int32_t Q = *mark - 1;
      BnbNode* q = node_at(pool, Q);
      if (B_root) {
        const int32_t H = type == NODE_TYPE_DOWN ? std::max(q->new_bound, pn->new_bound)
                                                 : std::min(q->new_bound, pn->new_bound);
        tighten_global(s, c, type, H);
        pn = node_at(pool, P2);
        q = node_at(pool, Q);
        pn->old_bound = q->old_bound = H;
        if (void_change(pn)) {
          bandb_merge_entries_into_chain(pn, s);
          if (node_at(pool, P2)->entries < 0 && !in_use(s, P2) && node_unlink_from_parent(P2, s))
            node_deactivate(P2, s);
        }
        q = node_at(pool, Q);
        if (Q != N && void_change(q)) {
          bandb_merge_entries_into_chain(q, s);
          drop_if_empty(s, Q);
          *mark = 0;
        }
      } else if (q->old_bound == pn->old_bound && q->new_bound == pn->new_bound) {
        bandb_merge_entries_into_chain(pn, s);
        bandb_merge_entries_into_chain(node_at(pool, Q), s);
        // The change holds on both sides of B only once Q has moved above
        // B; while Q stays on N's side (N itself, a node in use, a record
        // that keeps entries), S's side keeps its own record, or the
        // change would vanish there and the records below it would
        // restore its bound on leaving their subtrees.
        if (Q != N && node_at(pool, Q)->entries < 0 && !in_use(s, Q) &&
            node_unlink_from_parent(Q, s)) {
          BnbNode* b = node_at(pool, B);
          q = node_at(pool, Q);
          q->depth = b->depth;
          if (b->type == q->type && b->column == c) {
            b->new_bound = q->new_bound;
            node_deactivate(Q, s);
          } else {
            node_insert_parent(pool, B, Q);
          }
          *mark = 0;
          pn = node_at(pool, P2);
          pn->old_bound = pn->new_bound;
          if (pn->entries < 0 && !in_use(s, P2) && node_unlink_from_parent(P2, s))
            node_deactivate(P2, s);
        }
      }
    }
    P2 = next_node;
  }
  return 0;
}

void bandb_root_chain(BnbState* state) {
  BnbState* s = state;
  if (s->tree.ntrees != 0 || s->tree.root_node == -1) return;
  NodePool* pool = &s->tree.pool;
  node_push_bounds_to_lp(s, s->work_f64);
  const int32_t R = s->tree.root_node;
  const int32_t n = s->lp.ncols;
  for (;;) {
    BnbNode* r = node_at(pool, R);
    if (!one_live_child(r)) break;
    const int32_t C = live_child(r);
    BnbNode* cn = node_at(pool, C);
    if ((cn->flags & NODE_INSERTED) == 0) break;
    for (int32_t e = cn->entries; e >= 0; e = pool->entries[e].next) {
      const int32_t code = pool->entries[e].code;
      if (code < n) {
        const int32_t c = code < 0 ? ~code : code;
        if (s->col_lower[c] != s->col_upper[c]) {
          ++s->global_fix_count;
          bandb_global_fix_binary(s, c, code < 0 ? 0 : 1);
        }
      } else {
        make_row_permanent(s, code - n);
      }
      cn = node_at(pool, C);
    }
    const uint8_t type = cn->type;
    const int32_t c = cn->column;
    if (type == 0 || type == 6 || type == 7 || c >= 0) {
      if (type == NODE_TYPE_DOWN || type == NODE_TYPE_UP) {
        const bool was_fixed = s->col_lower[c] == s->col_upper[c];
        const int32_t p = s->ip.col_to_int[c];
        if (!was_fixed && p >= 0)
          s->ip.int_flags[p] &= static_cast<uint8_t>(~(IP_FLAG_PC_UP_SEEN | IP_FLAG_PC_DOWN_SEEN));
        tighten_global(s, c, type, cn->new_bound);
        if (!was_fixed && s->col_lower[c] == s->col_upper[c]) ++s->global_fix_count;
      } else if (type == 7) {
        make_row_permanent(s, c);
      }
    }
    cn = node_at(pool, C);
    node_move_children(cn, node_at(pool, R), s);
    node_release(pool, node_at(pool, C));
    if (C == s->tree.current_node) {
      s->tree.current_node = R;
      s->tree.previous_node = R;
    } else if (C == s->tree.previous_node) {
      s->tree.previous_node = R;
    }
  }
  BnbNode* r = node_at(pool, R);
  if (!branches(r)) return;
  int32_t E = r->child1;
  while (one_live_child(node_at(pool, E))) E = live_child(node_at(pool, E));
  const int32_t cur = s->tree.current_node;
  if (cur != -1 && (node_at(pool, cur)->flags & (NODE_CHILD1 | NODE_CHILD2))) {
    // The working LP goes to the root, which the search then stands at.
    node_path_to_root(cur, R, s, nullptr);
    s->tree.previous_node = R;
    s->tree.current_node = R;
  }
  BnbNode* en = node_at(pool, E);
  const int32_t c1 = en->child1, c2 = en->child2;
  const uint8_t live = en->flags & (NODE_CHILD1 | NODE_CHILD2);
  en->child1 = en->child2 = -1;
  en->flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
  const int32_t nint = s->ip.nint;
  if (s->work_i32_len >= 2 * nint)
    bandb_collapse_chain(s, E, s->work_i32, s->work_i32 + nint,
                         reinterpret_cast<int32_t*>(s->work_f64), 2 * s->work_f64_len, 0, 1);
  en = node_at(pool, E);
  en->child1 = c1;
  en->child2 = c2;
  en->flags |= live;
}
