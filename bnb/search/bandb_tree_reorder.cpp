// Tree reordering after a fathomed node: the node's own branching decision
// is taken away from its ancestors a level at a time and tested there (row
// check, propagation, a re-solve from the node's basis). When the decision
// is still infeasible, or lifts the bound near the cutoff, under an ancestor
// A, A gets a new child with the opposite decision that takes over A's
// subtree; in the second case the node itself, with its decision, is hung
// below A and queued again with the bound found there.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/heap.h"
#include "bnb/tree/node_side.h"
#include "bnb/tree/node_tree.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

// Relaxations one call may solve.
constexpr int32_t kMaxSolves = 10;
// Propagation tests that may go twice as deep as the reorder level.
constexpr int32_t kDeepTests = 5;
// Depth beyond which the first level's solve is skipped.
constexpr int32_t kShallowDepth = 5;

bool single_child(const BnbNode* v) {
  return ((v->flags & NODE_CHILD1) != 0) != ((v->flags & NODE_CHILD2) != 0);
}

}  // namespace

int32_t bandb_tree_reorder(BnbState* state, int32_t node, int32_t* out_node, int32_t basis_ok,
                           int* err, int32_t* int_work, double* real_work, int32_t int_work_cap,
                           int32_t real_work_cap) {
  (void)int_work;
  (void)real_work;
  BnbState* s = state;
  NodePool* pool = &s->tree.pool;
  *err = 0;
  const int32_t n = s->lp.ncols, nint = s->ip.nint;
  const int32_t rows = std::max(s->lp.nrows + bandb_cut_count(s), s->model->numRows);
  // 1. The work space: statuses in front of the path when they fit, and the
  // two saved integer bound arrays.
  if (real_work_cap - nint < nint) return 0;
  bool basis = basis_ok != 0 && s->tree.no_basis == 0 && int64_t{int_work_cap} >= int64_t{n} + rows;
  const int32_t path_cap = basis ? int_work_cap - n - rows : int_work_cap;
  std::vector<int32_t> stat, path, saved_lo, saved_up, cs;
  std::vector<double> push_work;
  try {
    stat.resize(static_cast<size_t>(n + rows) + 1);
    saved_lo.resize(static_cast<size_t>(nint));
    saved_up.resize(static_cast<size_t>(nint));
    push_work.resize(static_cast<size_t>(n + rows + nint) + 1);
    path.reserve(static_cast<size_t>(std::min(path_cap, 4096)));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  node_push_bounds_to_lp(s, push_work.data());

  // 2. The node's basis; a branching bound that its basis does not hold
  // at the bound is not worth testing.
  BnbNode* rec = node_at(pool, node);
  if (basis) {
    if (rec->basis_slot == -1) {
      basis = false;
      bandb_load_node_basis(s, node, stat.data(), nullptr, 0, nullptr);
    } else {
      bandb_load_node_basis(s, node, stat.data(), nullptr, 0, nullptr);
      if (s->basis_state != 2) basis = false;
    }
  }
  // The LP now holds a basis no node was solved with.
  if (basis_ok != 0) s->basis_state = 3;
  if (basis) {
    if (QVgetBasis(s->model, stat.data(), stat.data() + n) != QVERR_OK) {
      basis = false;
    } else if (rec->column >= 0 && rec->column < n &&
               ((rec->type == NODE_TYPE_DOWN && stat[rec->column] == -1) ||
                (rec->type == NODE_TYPE_UP && stat[rec->column] == -2))) {
      return 0;
    }
  }

  // 3. Entry checks.
  *out_node = node;
  if (rec->type != NODE_TYPE_DOWN && rec->type != NODE_TYPE_UP) return 0;
  if (rec->parent < 0) return 0;
  if (rec->new_bound == rec->old_bound) return 0;
  const int32_t x = rec->column;
  const uint8_t dtype = rec->type;
  if (x < 0 || x >= n || s->col_lower[x] == s->col_upper[x]) return 0;

  // 4. Ancestors whose only live child leads here are done but for this
  // node: they leave the tree, their changes with them, and the node hangs
  // below the first ancestor that still has other work.
  node_undo_node_changes(node, s, 0, 0, 1);
  for (;;) {
    const int32_t X = rec->parent;
    BnbNode* xr = node_at(pool, X);
    if (xr->parent < 0 || !single_child(xr)) break;
    const int32_t Y = xr->parent;
    BnbNode* yr = node_at(pool, Y);
    if ((yr->flags & NODE_CHILD1) && yr->child1 == X)
      yr->child1 = node;
    else if ((yr->flags & NODE_CHILD2) && yr->child2 == X)
      yr->child2 = node;
    else
      break;
    node_undo_node_changes(X, s, 0, 0, 1);
    bandb_release_node_basis(s, X);
    xr = node_at(pool, X);
    xr->flags &= static_cast<uint8_t>(~(NODE_CHILD1 | NODE_CHILD2));
    if (s->tree.previous_node == X) s->tree.previous_node = node;
    node_deactivate(X, s);
    rec = node_at(pool, node);
    rec->parent = Y;
  }
  rec->depth = node_at(pool, rec->parent)->depth + 1;
  rec->old_bound = node_side_bound(s, x, dtype);
  node_apply_node_changes(node, s, 0, 0, 1);

  // 5. Depth and column.
  const int32_t L = s->tree.tree_reorder_level;
  if (s->ip.col_to_int[x] < 0) return 0;
  if (rec->depth > 5 * L && (rec->nfrac > 10 || rec->depth > 50 || rec->depth > 10 * L)) return 0;

  // 6. Columns whose rows never block the decision skip the propagation.
  int32_t mode = 0;
  if (s->lp.col_class != nullptr) {
    const int16_t cls = s->lp.col_class[x];
    if (cls == CC_DOWN_FREE || cls == CC_UP_FREE) mode = 1;
    if ((cls == CC_UP_FREE && dtype == NODE_TYPE_UP) ||
        (cls == CC_DOWN_FREE && dtype == NODE_TYPE_DOWN))
      mode = 2;
  }

  // 7. Room below the cutoff.
  const BnbNode* par = node_at(pool, rec->parent);
  double b = par->bound;
  if (s->tree.ntrees > 0) b += bnb_multitree_bound_sum(s, s->tree.current_tree);
  const double room = s->cutoff >= BB_INF ? BB_INF : s->cutoff - b;
  if (room <= (std::fabs(b) + 1.0) * 1e-5) return 0;

  // 8. The node's own entries go; the bounds are saved.
  node_undo_changes(node, s, 0, 0);
  for (int32_t e = rec->entries; e >= 0;) {
    const int32_t next = pool->entries[e].next;
    node_entry_release(pool, e);
    e = next;
  }
  rec->entries = -1;
  std::copy(s->ip.int_lower, s->ip.int_lower + nint, saved_lo.begin());
  std::copy(s->ip.int_upper, s->ip.int_upper + nint, saved_up.begin());

  // 9. The climb.
  path.push_back(node);
  std::vector<uint8_t> marked(1, 0);
  bool repeated = false;   // a level so far repeated the decision
  bool propagate = true;
  bool aborted = false;
  int32_t tests = 0, solves = 0, levels = 0;
  int32_t best_level = 0;     // path length of the highest successful level
  bool best_solved = false;
  double best_bound = 0.0;    // B* of the highest solved success
  bool have_bstar = false;
  double bstar = 0.0;
  const double sense = s->lp.obj_sense;
  for (;;) {
    const int32_t X = node_at(pool, path.back())->parent;
    if (X < 0) break;
    if (static_cast<int32_t>(path.size()) >= path_cap - 1) break;
    // The step: X and the single-child ancestors directly above it.
    bool marked_now = false;
    int32_t v = X;
    for (;;) {
      if (static_cast<int32_t>(path.size()) >= path_cap) {
        aborted = true;
        break;
      }
      const BnbNode* vr = node_at(pool, v);
      const bool m = node_changes_side(s, vr, x, dtype);
      path.push_back(v);
      marked.push_back(m ? 1 : 0);
      node_undo_node_changes(v, s, 0, 0, 1);
      marked_now = marked_now || m;
      const int32_t up = node_at(pool, v)->parent;
      if (up < 0 || !single_child(node_at(pool, up))) break;
      v = up;
    }
    if (aborted) break;
    const bool repeated_before = repeated;
    if (marked_now) {
      node_apply_node_changes(node, s, 0, 0, 0);
      repeated = true;
    }
    std::copy(s->ip.int_lower, s->ip.int_lower + nint, saved_lo.begin());
    std::copy(s->ip.int_upper, s->ip.int_upper + nint, saved_up.begin());
    const BnbNode* xr = node_at(pool, X);
    const int32_t A = node_at(pool, path.back())->parent;
    ++levels;

    // 9.1 and 9.2 Row check and propagation.
    int r = bandb_check_rows(s, &s->lp, nullptr, s->feas_tol, s->zero_tol, s->col_lower,
                             s->col_upper);
    if (r >= 0 && propagate && mode != 2) {
      const bool shallow = tests < kDeepTests ? (xr->depth <= 2 * L || xr->nfrac < 3)
                                              : (xr->depth <= L || xr->nfrac < 3);
      if (shallow) {
        int32_t count = 0;
        r = bandb_fix_and_propagate(s, &count, nullptr, 0, -1, saved_lo.data(), saved_up.data(),
                                    s->col_lower, s->col_upper);
        if (r == 0) propagate = false;
        ++tests;
      }
    }
    // 9.3 The relaxation from the node's basis.
    int32_t answer = 0;
    bool skipped = false;
    double o = 0.0, part = 0.0;
    if (r >= 0 && basis && solves < kMaxSolves && (xr->depth <= L || xr->nfrac < 3)) {
      if (xr->depth > kShallowDepth && levels == 1) {
        skipped = true;
      } else {
        tklsknap_restore_integer_bounds(s, saved_lo.data(), saved_up.data(), s->ip.int_lower,
                                        s->ip.int_upper);
        cs = stat;
        int e = 0;
        bandb_solve_from_basis(s, cs.data(), cs.data() + n, push_work.data(), nullptr, &answer,
                               &e, 0, static_cast<int32_t>(push_work.size()), 0, b, &o, &part);
        ++solves;
        if (e != 0) answer = 0;
      }
    }
    if (r < 0) answer = -1;
    // 9.4 The level's own tightenings are taken back.
    bandb_restore_int_bounds(s, saved_lo.data(), saved_up.data(), 1);

    // 9.5 Success.
    bool solved_success = false;
    double vb = 0.0;
    if (answer == 1 && A >= 0 && s->cutoff < BB_INF && s->lp_pinfeas <= s->feas_tol &&
        s->lp_dinfeas <= s->feas_tol) {
      const double vv = o * sense;
      bool ok;
      double val;
      if (s->tree.ntrees == 0) {
        ok = std::fabs(vv - s->cutoff) < room / 2 &&
             std::fabs(vv - b) > (std::fabs(b) + 1.0) * 0.001 &&
             vv > s->best_bound + (std::fabs(s->best_bound) + 1.0) * 0.001;
        val = vv;
      } else {
        const double w = part * sense;
        const double B =
            s->tree.tree_obj_bound != nullptr ? s->tree.tree_obj_bound[s->tree.current_tree] : 0.0;
        ok = std::fabs(vv - s->cutoff) < room / 2 && std::fabs(w - b) > (std::fabs(b) + 1.0) * 0.001 &&
             w > B + (std::fabs(B) + 1.0) * 0.001;
        val = w;
      }
      const double rounded = bnb_round_bound_to_grid(s, vv);
      // After a level that repeated the decision only the same rounded
      // bound counts.
      if (ok && repeated_before &&
          !(s->tree.ntrees == 0 && vv > b && have_bstar && rounded == bstar))
        ok = false;
      if (ok) {
        solved_success = true;
        vb = s->tree.ntrees == 0 ? rounded : vv;
        have_bstar = true;
        bstar = rounded;
      }
      (void)val;
    }
    if (answer == -1 || solved_success) {
      best_level = static_cast<int32_t>(path.size());
      best_solved = solved_success;
      if (solved_success) best_bound = vb;
    }
    // 9.6 Stop rules.
    if (answer != -1 && !solved_success && !skipped) break;
    if (solved_success &&
        (s->tree.ntrees > 0 ||
         (bnb_round_bound_to_grid(s, o * sense) == o * sense && !repeated_before)))
      break;
  }

  // 10. Back to the node's bounds unless a level succeeded.
  const int32_t len = static_cast<int32_t>(path.size());
  node_undo_node_changes(node, s, 0, 0, 0);
  for (int32_t i = 1; i < len; ++i)
    if (marked[i]) node_undo_node_changes(path[i], s, 0, 0, 1);
  auto back_to_node = [&](int32_t from) {
    for (int32_t i = from; i >= 1; --i) node_apply_node_changes(path[i], s, 0, 1, 1);
    node_apply_node_changes(node, s, 0, 1, 0);
  };
  s->basis_state = 3;
  if (aborted || best_level == 0) {
    back_to_node(len - 1);
    return 0;
  }

  // 11. The reorder, with the bounds those under A.
  for (int32_t i = len - 1; i >= best_level; --i) node_apply_node_changes(path[i], s, 0, 1, 1);
  const int32_t A = node_at(pool, path[best_level - 1])->parent;
  if (A < 0) {
    // The decision is impossible in the whole tree: its opposite holds for
    // good.
    bandb_apply_sibling_bound(node_at(pool, node), s);
    back_to_node(best_level - 1);
    return 0;
  }
  int32_t F = -1;
  BnbNode* ar = node_at(pool, A);
  const int32_t old_side = node_side_bound(s, x, dtype);
  if (node_create_flip_child(node, s, &F, ar->depth) != QVERR_OK) {
    back_to_node(best_level - 1);
    return 0;
  }
  ar = node_at(pool, A);
  BnbNode* fr = node_at(pool, F);
  rec = node_at(pool, node);
  fr->bound = ar->bound;
  fr->basis_slot = -1;
  node_move_children(ar, fr, s);
  fr->parent = A;
  ar->child1 = F;
  ar->flags |= NODE_CHILD1;
  if (!best_solved) {
    // Only the opposite decision hangs below A; the node stays where it
    // was and is fathomed by the caller.
    node_apply_node_changes(F, s, 0, 1, 0);
    back_to_node(best_level - 1);
    return 1;
  }
  // The node moves below A and is queued again. The working bounds stay
  // those under A, where the search now stands.
  const int32_t old_parent = rec->parent;
  node_removeChild(old_parent, pool, node);
  ++s->active_nodes;
  ar->child2 = node;
  ar->flags |= NODE_CHILD1 | NODE_CHILD2;
  rec->parent = A;
  rec->flags &= static_cast<uint8_t>(~NODE_INSERTED);
  rec->old_bound = old_side;
  rec->bound = best_bound;
  rec->depth = ar->depth + 1;
  if (basis) {
    bandb_release_node_basis(s, node);
    bandb_save_node_basis(s, node, stat.data());
  }
  s->tree.current_node = s->tree.previous_node = A;
  if (heap_insert(node_search_heap(s), node, pool) != QVERR_OK) *err = QVERR_NO_MEMORY;
  return 1;
}
