// Removal of old tableau cuts that no longer bind, before a tableau pass at
// the root adds more of them.
#include <algorithm>
#include <vector>

#include "bnb/cuts/divbandb_pool_propagate.h"
#include "bnb/cuts/divbandb_tableau_cuts.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"

int32_t divbandb_delete_flagged_slack_cuts(BnbState* s, int32_t* deleted, int* relax_status) {
  if (s->cuts.node_depth != 0 || s->in_tree != 0) return 0;
  QuorvModel* model = s->model;
  const int32_t n = s->lp.ncols;
  const int32_t m = s->lp.nrows;
  int32_t pool = 0;
  if (cutpool_get_count(model, &pool, nullptr) != 0 || pool == 0) return 0;
  std::vector<int32_t> listed(static_cast<size_t>(std::max(1, std::min(pool, std::max(n, m)))));
  int32_t count = 0;
  (void)cutpool_list_inactive_flagged_cuts(model, listed.data(), &count,
                                           static_cast<int32_t>(listed.size()), 10);
  if (count == 0) return 0;
  // The removal deletes the cuts among these that are slack at the point;
  // the flagged-cut totals lose exactly those.
  const double* x = s->snapshot.x;
  std::vector<int32_t> going;
  for (int32_t i = 0; i < count; ++i)
    if (cutpool_is_cut_slack(model, x, s->col_lower, s->col_upper, listed[i], 1, s->cuts.tol,
                             0.0) != 0)
      going.push_back(listed[i]);
  if (going.empty()) return 0;
  for (const int32_t k : going) {
    uint8_t flags = 0;
    (void)cutpool_get_cut_flags(model, 1, &k, &flags);
    if ((flags & CUT_FLAG_TABLEAU) == 0) continue;
    int8_t active = 0;
    int32_t len = 0;
    (void)cutpool_get_cut_row(model, k, &active, nullptr, nullptr, &len, nullptr, nullptr,
                              nullptr);
    s->cuts.basis_length = std::max(0, s->cuts.basis_length - len);
    s->cuts.basis_count = std::max(0, s->cuts.basis_count - 1);
  }
  int32_t added = 0, room = 0;
  const int32_t removed = divbandb_remove_slack_cuts(
      s, s->cuts.tol, &added, &room, x, going.data(), static_cast<int32_t>(going.size()),
      relax_status);
  *deleted += removed;
  return removed;
}
