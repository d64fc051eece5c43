// Stand-in of the knapsack-row heuristic until the row list of the
// fixed-column reduction and the objective grid exist: it finds nothing.
#include "bnb/search/bandb_state.h"
#include "clib/base/qverr.h"

int bandb_knapsack_row_heuristic(BnbState* state, int32_t* flag_out) {
  if (flag_out != nullptr) *flag_out = 0;
  if (state == nullptr) return QVERR_NULL_POINTER;
  return QVERR_NOT_AVAILABLE;
}
