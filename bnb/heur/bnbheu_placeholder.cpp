// Stand-ins for the heuristics of the MIP search until they exist: each
// answers "found nothing, changed nothing" and claims no point.
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"
#include "quorv.h"

// Sub-MIP restart: not available, so the caller searches the tree itself
// (answering 0 would end the search as if the restart had settled it).
int bnbheu_submip_heuristic(BnbState*) { return QVERR_NOT_AVAILABLE; }
// Objective heuristic: nothing proved.
int bnbheu_objective_heuristic(BnbState*, int32_t, int32_t* proved) {
  *proved = 0;
  return 0;
}
// Tree heuristic: found nothing (0); its hundredths are 0.
int bnbheu_tree_heuristic(BnbState*, int32_t, double, int32_t* hundredths, int32_t* result) {
  *hundredths = 0;
  *result = 0;
  return 0;
}
