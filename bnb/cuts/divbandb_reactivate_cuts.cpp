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
  *err = cutpool_activate_cuts(s->model, count, list);
  return 1;
}
