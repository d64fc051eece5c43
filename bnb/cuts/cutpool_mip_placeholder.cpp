// Stand-ins for the search's cut services until the cut passes exist: no
// objective cut is kept and nothing ages the pool's cuts.
#include "bnb/cuts/cutpool_mip.h"

#include "bnb/search/bandb_tree.h"

int divbandb_add_objective_cut(BnbState*, int32_t, int32_t) { return 0; }
void cutpool_update_inactivity_counters(BnbState*) {}
