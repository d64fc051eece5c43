// Integer bounds put back from a caller's copies after tentative work, and
// the enumeration heuristic run at a node from the root's bounds.
#include <algorithm>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"

void bandb_restore_int_bounds(BnbState* state, const int32_t* lo, const int32_t* up,
                              int32_t push) {
  BnbState* s = state;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    int32_t j = s->ip.int_list[k];
    if (lo[k] != s->ip.int_lower[k]) {
      if (push != 0) {
        const double d = bb_int_lower_value(lo[k]);
        bnb_modify_lower_bounds(s, 1, &j, &d);
      }
      bblpdata_change_int_lower(&s->lp, j, s->ip.int_lower[k], lo[k]);
      s->ip.int_lower[k] = lo[k];
    }
    if (up[k] != s->ip.int_upper[k]) {
      if (push != 0) {
        const double d = bb_int_upper_value(up[k]);
        bnb_modify_upper_bounds(s, 1, &j, &d);
      }
      bblpdata_change_int_upper(&s->lp, j, s->ip.int_upper[k], up[k]);
      s->ip.int_upper[k] = up[k];
    }
  }
}

int32_t bandb_enumerate_at_node(BnbState* state, int32_t* err_out, int32_t* result_out,
                                int32_t depth, int32_t limit) {
  BnbState* s = state;
  *err_out = 0;
  *result_out = 0;
  const int32_t here = s->tree.current_node;
  const bool multi =
      s->tree.ntrees != 0 && s->tree.tree_root != nullptr && s->tree.current_tree >= 0;
  const int32_t target = multi ? s->tree.tree_root[s->tree.current_tree] : s->tree.root_node;
  const bool move = depth > 0 && here != -1 && target != -1 && here != target;
  if (move) node_path_to_root(here, target, s, nullptr);
  // The exclusion rows rest on the bounds the enumeration starts from. From
  // the root's bounds of a single search they hold in the whole tree, as
  // rows filed at the root do; the heuristic files rows inside the tree
  // only on such bounds, so the tree is hidden from it for the call. A
  // tree's root in a split search fixes the other trees' columns: no rows
  // from there.
  const bool from_root = !multi && here != -1 && (move || here == s->tree.root_node);
  const int32_t in_tree = s->in_tree;
  if (from_root) s->in_tree = 0;
  int32_t added = 0;
  int rc = 0;
  const int r =
      bnbheu_enumeration_heuristic(s, nullptr, 0, std::max(limit, 0), &added, &rc, result_out, 0);
  s->in_tree = in_tree;
  if (rc != 0) *err_out = rc;
  if (move) node_path_to_root(target, here, s, nullptr);
  if (r != 0) {
    int status = 0;
    int32_t doubtful = 0;
    bandb_solve_relaxation(s, &status, s->has_time_limit ? s->time_limit : -1, 4, s->work_f64,
                           1, &doubtful, 1);
    if (status == 4 || status == BNB_RELAX_UNRELIABLE || status == BNB_RELAX_DOUBTFUL)
      *result_out = -1;
    else if (status == BNB_RELAX_INFEASIBLE || status == BNB_RELAX_CUTOFF)
      *result_out = 1;
    else if (status == QVERR_NO_MEMORY || status == QVERR_ITER_LIMIT ||
             status == QVERR_TIME_LIMIT || status == QVERR_INTERRUPT)
      *err_out = status;
  }
  return r;
}
