// Tree-bound walks (inner nodes keep the least bound of their live children,
// and a raised root bound raises the search's best bound) and the thin
// wrappers by which the search writes bounds and row types into its working
// model.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "quorv.h"

namespace {

// The bound test and update shared by both walks; v is lowered to the least
// live child bound of each ancestor. Returns 1 when the walk passed the root
// with v above the best bound it reports to (the update is made here).
int walk_up(BnbState* s, int32_t from, double v, bool clamp, int32_t* out_node) {
  NodePool* pool = &s->pool;
  const double r = s->rel_opt_tol;
  int32_t a = from;
  while (a != -1) {
    BnbNode* A = node_at(pool, a);
    if (A->flags & NODE_CHILD1) v = std::min(v, node_at(pool, A->child1)->bound);
    if (A->flags & NODE_CHILD2) v = std::min(v, node_at(pool, A->child2)->bound);
    if (v <= A->bound) return 0;
    const double cut = s->ntrees == 0 ? s->cutoff : s->tree_cutoff[s->current_tree];
    if ((1.0 - r) * cut <= v && out_node != nullptr) *out_node = a;
    A->bound = clamp ? std::clamp(v, -BB_INF, BB_INF) : v;
    a = A->parent;
  }
  if (s->ntrees == 0) {
    if (v > s->best_bound) {
      bandb_update_best_bound(s, v, nullptr, -1, 0, 0);
      return 1;
    }
    return 0;
  }
  const int32_t t = s->current_tree;
  if (v > s->tree_obj_bound[t]) {
    s->tree_obj_bound[t] = v;
    if (s->tree_kind[t] == 3 || s->tree_kind[t] == 4)
      s->tree_obj_bound[t] =
          std::min(s->tree_obj_bound[t], s->tree_incumbent[t] * s->lp.sense_mult);
    return 1;
  }
  return 0;
}

}  // namespace

int node_update_ancestor_bounds(BnbState* state, int32_t node, double value,
                                int32_t* out_prune_node) {
  if (out_prune_node != nullptr) *out_prune_node = -1;
  const BnbNode* n = node_at(&state->pool, node);
  if (n == nullptr) return 0;
  return walk_up(state, n->parent, value, true, out_prune_node);
}

int node_propagate_bound_up(BnbState* state, int32_t node, int32_t* out_top_node) {
  if (out_top_node != nullptr) *out_top_node = -1;
  NodePool* pool = &state->pool;
  int32_t t = node;
  for (;;) {
    const BnbNode* T = node_at(pool, t);
    if (T == nullptr || T->parent == -1) break;
    const BnbNode* P = node_at(pool, T->parent);
    const bool other1 = (P->flags & NODE_CHILD1) && P->child1 != t;
    const bool other2 = (P->flags & NODE_CHILD2) && P->child2 != t;
    if (other1 || other2) break;
    t = T->parent;
  }
  if (t != node && out_top_node != nullptr) *out_top_node = t;
  const BnbNode* T = node_at(pool, t);
  if (T == nullptr || T->parent == -1) return 0;
  BnbNode* P = node_at(pool, T->parent);
  const int32_t o = P->child1 == t ? P->child2 : P->child1;
  const double v = node_at(pool, o)->bound;
  P->bound = v;
  return walk_up(state, P->parent, v, false, out_top_node);
}

int bnb_modify_lower_bounds(BnbState* state, int32_t count, const int32_t* columns,
                            const double* values) {
  return SearchLp(state->model).set_lower(count, columns, values);
}

int bnb_modify_upper_bounds(BnbState* state, int32_t count, const int32_t* columns,
                            const double* values) {
  return SearchLp(state->model).set_upper(count, columns, values);
}

int32_t bnb_make_flagged_rows_equal(BnbState* state) {
  const char type = 'E';
  for (int32_t i = 0; i < state->lp.nrows; ++i)
    if (state->lp.row_flags[i] & BB_ROW_MAKE_EQUAL)
      SearchLp(state->model).set_row_types(1, &i, &type);
  return state->lp.nrows;
}

int bnb_restore_flagged_rows(BnbState* state) {
  int any = 0;
  for (int32_t i = 0; i < state->lp.nrows; ++i) {
    if (!(state->lp.row_flags[i] & BB_ROW_MAKE_EQUAL)) continue;
    const char type = state->lp.row_sense[i] < 1 ? 'G' : 'L';
    SearchLp(state->model).set_row_types(1, &i, &type);
    any = 1;
  }
  return any;
}

int grow_int_array(LMatrix* matrix, int32_t need) {
  if (matrix == nullptr || need < matrix->nvec) return 0;
  if (mem_realloc_ints(&matrix->start, int64_t{need} + 1, __FILE__, __LINE__) != 0) return 0;
  matrix->vec_cap = need;
  return 1;
}
