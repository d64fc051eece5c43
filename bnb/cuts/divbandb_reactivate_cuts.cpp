// Pool cuts left inactive by earlier nodes come back at a node whose point
// violates them: cheaper than separating them again.
#include "bnb/cuts/divbandb_reactivate_cuts.h"

#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"

namespace {

// Violation beyond which an inactive cut is taken back into the LP.
constexpr double kReactivateTol = 0.00055625;

}  // namespace

int divbandb_reactivate_violated_cuts(BnbState* s, const double* x, int* err, int32_t* list,
                                      int32_t max_count) {
  *err = 0;
  if (x == nullptr || list == nullptr || max_count <= 0) return 0;
  int32_t count = 0;
  if (cutpool_list_violated_inactive_cuts(s->model, x, s->col_lower, s->col_upper, list, &count,
                                          max_count, kReactivateTol) == 0 ||
      count <= 0)
    return 0;
  count = divbandb_keep_component_cuts(s, list, count);
  if (count <= 0) return 0;
  *err = cutpool_activate_cuts(s->model, count, list);
  return 1;
}

int divbandb_cut_tree_side(BnbState* s, int32_t k, int32_t tree, int8_t* active) {
  int8_t state = CUT_INACTIVE;
  int32_t nnz = 0;
  const int32_t* cols = nullptr;
  if (cutpool_get_cut_row(s->model, k, &state, nullptr, nullptr, &nnz, &cols, nullptr, nullptr) !=
      0)
    return -1;
  if (active != nullptr) *active = state;
  // A cut lies in one tree: its columns all belong to the tree of its first.
  return nnz == 0 || cols == nullptr || s->tree.col_tree[cols[0]] == tree + 1 ? 1 : 0;
}

int32_t divbandb_keep_component_cuts(BnbState* s, int32_t* list, int32_t count) {
  // Outside a search split into trees every cut belongs to the search.
  if (s->tree.ntrees <= 0 || s->tree.col_tree == nullptr || s->tree.current_tree < 0) return count;
  int32_t kept = 0;
  for (int32_t q = 0; q < count; ++q) {
    const int32_t k = list[q];
    bool keep = k < s->cuts.tree_count;
    if (!keep) {
      const int side = divbandb_cut_tree_side(s, k, s->tree.current_tree, nullptr);
      if (side < 0) continue;
      keep = side == 1;
    }
    if (keep) list[kept++] = k;
  }
  return kept;
}
