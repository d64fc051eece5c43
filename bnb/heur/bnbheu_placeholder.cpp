// Stand-ins for the heuristics of the MIP search until they exist: each
// answers "found nothing, changed nothing" and claims no point.
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"
#include "quorv.h"

// Sub-MIP restart: not available, so the caller searches the tree itself
// (answering 0 would end the search as if the restart had settled it).
int bnbheu_submip_heuristic(BnbState*) { return QVERR_NOT_AVAILABLE; }
