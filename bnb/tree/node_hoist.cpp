// Branch hoisting: before the current node is split on a column, the side
// that strong branching closed is tested again higher up the tree, with the
// bound changes of the node's ancestors taken away a step at a time. When
// the side stays infeasible (or lands near the cutoff) under an ancestor P,
// the other side's change holds for P's whole subtree and is inserted right
// below P, above everything P had below it; in the cutoff case the tested
// side is queued as P's second child with the bound it showed there.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/search_lp.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/heap.h"
#include "bnb/tree/node_side.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// LP trials one call may make.
constexpr int32_t kMaxTrials = 10;
// Depth up to which a level's LP is solved on the first step.
constexpr int32_t kShallowDepth = 5;
// Fixing rounds that may go twice as deep as the reorder level.
constexpr int32_t kDeepFixingRounds = 4;

bool both_children(const BnbNode* v) {
  return (v->flags & NODE_CHILD1) != 0 && (v->flags & NODE_CHILD2) != 0;
}

int32_t decode(int32_t v) { return v < 0 ? -1 - v : v; }

}  // namespace

int32_t node_hoist_branch_change(BnbState* state, int32_t C, int32_t T, int32_t N, int* error,
                                 int32_t* path_area, int32_t* bound_area, int32_t path_len,
                                 int32_t bound_len, int32_t* moved_out) {
  BnbState* s = state;
  NodePool* pool = &s->pool;
  *moved_out = 0;
  *error = 0;
  const int32_t n = s->lp.ncols, nint = s->ip.nint;
  const int32_t nrows_all = std::max(s->lp.nrows + bandb_cut_count(s), s->model->numRows);
  if (bound_area == nullptr || bound_len < 2 * nint || path_area == nullptr) return 0;

  // 1. The areas: statuses in front of the path when they fit.
  int32_t* path = path_area;
  int32_t plen = path_len;
  bool statuses = false;
  // Column statuses followed by the row statuses, as the basis store reads
  // them.
  std::vector<int32_t> stat;
  if (s->lp.has_nonlinear == 0 && s->no_basis == 0 && int64_t{path_len} > int64_t{n} + nrows_all) {
    path = path_area + n + nrows_all;
    plen = path_len - n - nrows_all;
    stat.resize(static_cast<size_t>(n + nrows_all) + 1);
    statuses = SearchLp(s->model).get_basis(stat.data(), stat.data() + n) == QVERR_OK;
  }
  int32_t* copy_lo = bound_area;
  int32_t* copy_up = bound_area + nint;

  // 2. Quick rejections.
  const BnbNode* tr = node_at(pool, T);
  const uint8_t ttype = tr->type;
  const int32_t x = tr->column;
  if (ttype != NODE_TYPE_DOWN && ttype != NODE_TYPE_UP) return 0;
  if (statuses && ((ttype == NODE_TYPE_DOWN && stat[x] == -1) ||
                   (ttype == NODE_TYPE_UP && stat[x] == -2)))
    return 0;
  if (plen < 2) return 0;
  bool fixing = true;
  if (s->lp.col_class != nullptr) {
    const int16_t cls = s->lp.col_class[x];
    if ((cls == CC_UP_FREE && ttype == NODE_TYPE_UP) ||
        (cls == CC_DOWN_FREE && ttype == NODE_TYPE_DOWN))
      fixing = false;
  }

  // 3. The walk.
  std::copy(s->ip.int_lower, s->ip.int_lower + nint, copy_lo);
  std::copy(s->ip.int_upper, s->ip.int_upper + nint, copy_up);
  int32_t len = 0;
  path[len++] = T;
  node_apply_node_changes(T, s, 0, 0, 1);
  const double sm = s->lp.sense_mult;
  const BnbNode* cr = node_at(pool, C);
  double ref = cr->bound;
  if (s->ntrees > 0)
    ref += (s->lp.obj_const + s->fixed_obj_sum) * sm + bnb_multitree_bound_sum(s, s->current_tree);
  const double gap = s->cutoff >= BB_INF ? BB_INF : s->cutoff - ref;
  const int32_t level_param = s->tree_reorder_level;
  std::vector<double> value_work(static_cast<size_t>(n + nrows_all + nint) + 1);
  std::vector<int32_t> list_work(static_cast<size_t>(n + nint) + 1);
  std::vector<int32_t> cs;

  int32_t level = 0;          // path length of the highest recorded level
  bool cutoff_case = false;
  double t_bound = 0.0;       // T's bound in the cutoff case
  int32_t trials = 0, steps = 0, rounds = 0;
  bool aborted = false;
  int32_t V = C;
  while (V != -1 && len < plen - 1) {
    // 3.1 The step: V and the single-child ancestors above it.
    int32_t X = V;
    int32_t top = -1;
    bool marked_any = false;
    for (;;) {
      if (len >= plen) {
        aborted = true;
        break;
      }
      const BnbNode* xr = node_at(pool, X);
      const bool marked = node_changes_side(s, xr, x, ttype);
      path[len++] = marked ? -1 - X : X;
      // 3.2 Undo the node (its own change, then its entries).
      node_undo_node_changes(X, s, 0, 0, 1);
      marked_any = marked_any || marked;
      const int32_t up = node_at(pool, X)->parent;
      if (up == -1) {
        top = X;
        break;
      }
      if (X == V && both_children(node_at(pool, X))) {
        top = up;
        break;
      }
      if (both_children(node_at(pool, up))) {
        top = up;
        break;
      }
      X = up;
    }
    if (aborted) break;
    if (marked_any) node_apply_node_changes(T, s, 0, 0, 1);
    std::copy(s->ip.int_lower, s->ip.int_lower + nint, copy_lo);
    std::copy(s->ip.int_upper, s->ip.int_upper + nint, copy_up);
    const BnbNode* topr = node_at(pool, top);

    // 3.3 and 3.4 Propagation and fixing.
    int r = bandb_propagate_rows(s, &s->lp, s->feas_tol, s->zero_tol, 0, s->col_lower,
                                 s->col_upper);
    const int32_t d = rounds <= kDeepFixingRounds ? 2 * level_param : level_param;
    if (r >= 0 && fixing && !(topr->depth > d && topr->nfrac >= 3)) {
      int32_t count = 0;
      r = bandb_fix_and_propagate(s, &count, nullptr, 0, -1, copy_lo, copy_up, s->col_lower,
                                  s->col_upper);
      if (r == 0) fixing = false;
      ++rounds;
    }

    // 3.5 The LP trial from the basis read at entry.
    int32_t result = 0;
    bool solved = false;
    double obj = 0.0, part = 0.0;
    const bool deep = topr->depth > level_param && topr->nfrac >= 3;
    if (r >= 0 && statuses && trials < kMaxTrials && !deep) {
      if (topr->depth <= kShallowDepth || steps > 0) {
        tklsknap_restore_integer_bounds(s, copy_lo, copy_up, s->ip.int_lower, s->ip.int_upper);
        cs = stat;
        int err = 0;
        bandb_solve_from_basis(s, cs.data(), cs.data() + n, value_work.data(), list_work.data(),
                               &result, &err, 0, static_cast<int32_t>(value_work.size()), 0, ref,
                               &obj, &part);
        if (err != 0) {
          *error = err;
          result = 0;
        }
        solved = true;
      }
      ++trials;
    }

    // 3.6 The level's own tightenings are taken back.
    ++steps;
    bandb_restore_int_bounds(s, copy_lo, copy_up, 1);
    if (*error != 0) break;

    // 3.7 The cutoff case.
    if (result == 1 && topr->parent != -1 && gap < BB_INF) {
      const double v = obj * sm;
      bool near = std::fabs(v - s->cutoff) < 0.5 * gap && s->lp_pinfeas <= s->feas_tol &&
                  s->lp_dinfeas <= s->feas_tol;
      double b = v;
      if (s->ntrees == 0) {
        near = near && std::fabs(v - ref) > (std::fabs(ref) + 1.0) * 1e-3 &&
               v > s->best_bound + (std::fabs(s->best_bound) + 1.0) * 1e-3;
      } else {
        const double w = part * sm;
        const double B = s->tree_obj_bound != nullptr ? s->tree_obj_bound[s->current_tree] : 0.0;
        near = near && std::fabs(w - cr->bound) > (std::fabs(cr->bound) + 1.0) * 1e-3 &&
               w > B + (std::fabs(B) + 1.0) * 1e-3;
        b = w;
      }
      if (near) {
        level = len;
        cutoff_case = true;
        t_bound = b;
        break;
      }
    }
    // 3.8
    if (result < 0) {
      level = len;
    } else if (solved) {
      break;
    }
    // The next step starts at the top record; a step that took the root
    // ends the walk.
    V = top == X ? -1 : top;
  }

  if (aborted) {
    // The path area ran out: everything goes back as it was.
    for (int32_t i = len - 1; i >= 1; --i)
      node_apply_node_changes(decode(path[i]), s, 0, 0, 1);
    node_undo_node_changes(T, s, 0, 0, 1);
    return 0;
  }
  // 4. Nothing undone.
  if (len == 1) {
    node_undo_node_changes(T, s, 0, 0, 1);
    return 0;
  }
  // 5. T withdrawn; the marked nodes undone once more so that their old
  // bounds, not T's, stand; then the path above the recorded level.
  node_undo_node_changes(T, s, 0, 0, 1);
  for (int32_t i = 1; i < len; ++i)
    if (path[i] < 0) {
      path[i] = decode(path[i]);
      node_undo_node_changes(path[i], s, 0, 0, 1);
    }
  int32_t result = 0;
  if (level > 0) {
    for (int32_t i = len - 1; i >= level; --i) node_apply_node_changes(path[i], s, 0, 1, 1);
    len = level;
  }
  // 6. The hoisting, with the bounds now those under P.
  if (level > 0 && *error == 0) {
    const int32_t P = node_at(pool, path[level - 1])->parent;
    BnbNode* nr = node_at(pool, N);
    if (P == -1) {
      node_make_change_global(nr, s);
      node_release(pool, nr);
    } else {
      BnbNode* pr = node_at(pool, P);
      nr->old_bound = node_side_bound(s, nr->column, nr->type);
      nr->depth = pr->depth;
      nr->bound = pr->bound;
      node_move_children(pr, nr, s);
      nr->parent = P;
      pr->child1 = N;
      pr->flags |= NODE_CHILD1;
      if (cutoff_case) {
        *moved_out = 1;
        BnbNode* tn = node_at(pool, T);
        pr->child2 = T;
        ++s->active_nodes;
        pr->flags |= NODE_CHILD1 | NODE_CHILD2;
        tn->parent = P;
        tn->flags &= static_cast<uint8_t>(~NODE_INSERTED);
        tn->bound = t_bound;
        tn->old_bound = node_side_bound(s, x, ttype);
        tn->depth = pr->depth + 1;
        if (statuses && SearchLp(s->model).get_basis(stat.data(), stat.data() + n) == QVERR_OK) {
          tn->basis_slot = -1;
          bandb_save_node_basis(s, T, stat.data());
        }
        if (heap_insert(node_search_heap(s), T, pool) != QVERR_OK) *error = QVERR_NO_MEMORY;
      }
      node_apply_node_changes(N, s, 0, 1, 1);
    }
    result = 1;
  }
  // 7. Back down to C.
  for (int32_t i = len - 1; i >= 1; --i) node_apply_node_changes(decode(path[i]), s, 0, 1, 1);
  return result;
}

int32_t node_try_hoist_branch(BnbState* state, int32_t N, int32_t C, int32_t column,
                              int32_t value, int32_t side, double* dbl_area, int* error,
                              int32_t* bound_area, int32_t* int_area, int32_t dbl_len,
                              int32_t bound_len, int32_t int_len) {
  BnbState* s = state;
  const int32_t nint = s->ip.nint;
  const int32_t p = s->ip.col_to_int[column];
  if (p < 0 || dbl_len < 2 * nint) return 0;
  // 2. The tested side as a temporary record; a side already at its bound
  // is not tested.
  const bool up = side == 0;
  if (up ? value == s->ip.int_lower[p] : value == s->ip.int_upper[p]) return 0;
  int32_t T = -1;
  if (node_add_bound_child(-1, up ? 0 : 1, column, value, s, &T, 1, 0, 0, 0) != 0) {
    *error = QVERR_NO_MEMORY;
    return -3;
  }
  // 3. The path area: the int area when it is the larger, else the double
  // area taken as ints.
  int32_t* path = nullptr;
  int32_t path_len = 0;
  if (int_area != nullptr && int_len > 2 * dbl_len) {
    path = int_area;
    path_len = int_len;
  } else {
    path = reinterpret_cast<int32_t*>(dbl_area);
    path_len = 2 * dbl_len;
  }
  int32_t moved = 0;
  const int32_t r =
      node_hoist_branch_change(s, C, T, N, error, path, bound_area, path_len, bound_len, &moved);
  // 4. T goes back unless the tree took it.
  if (moved == 0) node_release(&s->pool, node_at(&s->pool, T));
  return r;
}
