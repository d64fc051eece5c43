// Stand-in for the objective cut until the objective cut family exists: no
// objective cut is kept.
#include "bnb/cuts/cutpool_mip.h"

#include "bnb/search/bandb_tree.h"

int divbandb_add_objective_cut(BnbState*, int32_t, int32_t) { return 0; }
