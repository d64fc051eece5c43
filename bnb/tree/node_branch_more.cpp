// The branching on disjunctions and its cut, which the search does not run
// yet. Each answers "nothing done": none fathoms a node, fixes a column or
// claims a point.
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/qverr.h"

void node_collect_disjunction_columns(BnbState*, int32_t* out_count, int32_t*, int32_t, int32_t,
                                      double, const ChosenChildBounds*, const BranchRcPairs*,
                                      int32_t*, int32_t, double* out_obj) {
  *out_count = 0;
  if (out_obj != nullptr) *out_obj = 0.0;
}

int node_branch_on_disjunction(BnbState*, int32_t, int32_t, double, int32_t, int32_t,
                               const int32_t*, int32_t* made, int32_t* j_not_listed,
                               int32_t* out_a, int32_t* out_b, double) {
  *made = 0;
  *j_not_listed = 0;
  *out_a = -1;
  *out_b = -1;
  return QVERR_OK;
}

int node_add_branch_cut(BnbState*, int32_t, const int32_t*, int32_t*, double*, int32_t* cut) {
  *cut = -1;
  return 0;
}
