// Stand-ins for the cut pool's MIP services until the cut passes exist: the
// pool holds no cuts, so there is nothing to toggle, activate, renew or age.
#include "bnb/cuts/cutpool_mip.h"

#include "bnb/search/bandb_tree.h"

int32_t cutpool_toggle_active_by_basis(QuorvModel*, const int32_t*, int32_t) { return 0; }
int cutpool_activate_cuts(QuorvModel*, int32_t, const int32_t*) { return 0; }
int cutpool_deactivate_cuts(QuorvModel*, int32_t, const int32_t*) { return 0; }
int divbandb_add_objective_cut(BnbState*, int32_t, int32_t) { return 0; }
void divbandb_free_cutpool(BnbState*) {}
void cutpool_update_inactivity_counters(BnbState*) {}
