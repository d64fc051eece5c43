// Release of the branch-and-bound state and the growth of its two work
// arrays when the cut pool gains rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/cuts/divbandb_tree_bounds.h"
#include "bnb/search/bandb_state.h"
#include "mipbase/bnbgraph.h"

namespace {
// Enlarges the search state's two scratch arrays to fit the LP rows plus the cuts, and later tears
// the whole state down. Growth updates each array together with its recorded length. Teardown
// writes the column bounds back while the LP copy still holds them, then frees that copy and
// zeroes the struct. The helper here nulls the caller's pointer after freeing it and accepts null.
template <typename T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}
}  // namespace

// Growth may move either block, so pointers into the arrays taken before the call must be fetched
// again afterwards.
int bandb_grow_work_arrays(BnbState* state) {
  const int64_t k = bandb_cut_count(state);
  if (k == 0) return 0;
  const int64_t n = state->lp.ncols;
  const int64_t R = state->lp.nrows + k;
  const int64_t ni = state->ip.nint;
  const int64_t nx = state->ip.nint_extra;
  // With 10 columns, 5 rows, 3 cuts, 4 integers and no extras, R is 8 and A is 10 + 2 * 22 + 8 =
  // 62.
  const int64_t A = std::max(R, n) + 2 * (R + ni + nx + n) + 8;
  if (A > state->work_i32_len) {
    void* p = std::realloc(state->work_i32, static_cast<size_t>(A + 1) * sizeof(int32_t));
    // A failed realloc leaves the old block intact, so the state keeps a matching pointer and
    // length.
    if (p == nullptr) return QVERR_NO_MEMORY;
    state->work_i32 = static_cast<int32_t*>(p);
    state->work_i32_len = static_cast<int32_t>(A);
  }
  const int64_t B = R + 2 * std::max(R, n) + ni + nx + 10;
  if (B > state->work_f64_len) {
    void* p = std::realloc(state->work_f64, static_cast<size_t>(B + 1) * sizeof(double));
    if (p == nullptr) return QVERR_NO_MEMORY;
    state->work_f64 = static_cast<double*>(p);
    state->work_f64_len = static_cast<int32_t>(B);
  }
  return 0;
}

void bandb_state_free(BnbState* state) {
  if (state == nullptr) return;
  if (state->tree.ntrees > 0 && state->tree.tree_heaps != nullptr) {
    // Each heap is freed while the array holding it still exists; that array goes further down.
    for (int32_t i = 0; i < state->tree.ntrees; ++i) heap_free(&state->tree.tree_heaps[i]);
  }
  heap_free(&state->tree.heap);
  // The state owns the conflict graph from its set-up on and frees it once.
  bnbgraph_free(&state->conflict_graph);
  cutpool_free_row_class_lists(&state->cuts.row_lists);
  divbandb_free_tree_cut_bounds(state);
  node_pool_free(&state->tree.pool);
  node_basis_store_free(&state->tree.basis_store);
  bbipdata_free(&state->ip);
  release(state->tree.pending_upper_cols);
  release(state->heur.link_list);
  state->heur.link_count = 0;

  // Put the working model's bounds back from the LP copy, where it holds
  // its own (a search on a presolved copy has none).
  const int32_t n = state->lp.ncols;
  if (state->lp.lower != nullptr && state->lp.upper != nullptr && state->model != nullptr &&
      n > 0) {
    int32_t* index = static_cast<int32_t*>(std::malloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (index != nullptr) {
      // The identity list addresses all columns in one call; if its allocation failed, the bounds
      // stay as they are.
      for (int32_t j = 0; j < n; ++j) index[j] = j;
      bnb_modify_lower_bounds(state, n, index, state->lp.lower);
      bnb_modify_upper_bounds(state, n, index, state->lp.upper);
      std::free(index);
    }
  }
  lp_snapshot_free(&state->snapshot);
  release(state->work_i32);
  release(state->work_f64);
  release(state->root_rc_value);
  bblpdata_free(&state->lp);
  release(state->col_lower);
  release(state->gen_int_block);
  release(state->tree.set_map);
  release(state->tree.branch_side);
  release(state->tree.set_pc_up);
  release(state->tree.tree_cols);
  release(state->tree.tree_col_end);
  release(state->tree.col_tree);
  release(state->tree.fixed_value);
  release(state->tree.tree_incumbent);
  release(state->tree.tree_cutoff);
  release(state->tree.tree_obj_bound);
  release(state->tree.tree_root_obj);
  release(state->tree.tree_gap);
  release(state->tree.tree_rc);
  release(state->tree.tree_kind);
  release(state->tree.tree_root);
  release(state->tree.tree_heaps);
  bblpdata_free_semicontinuous(&state->semicont);
  // A priority array the state does not own is only forgotten by the zeroing below.
  if (state->tree.col_priority_owned != 0) release(state->tree.col_priority);
  // The struct itself is not freed here.
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
}
