// Stand-ins for the cut passes at tree nodes until they exist: they change
// no LP and reactivate no cut.
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"

int divbandb_tree_cut_pass(BnbState*, int32_t, int* rc) {
  *rc = 0;
  return 0;
}
int divbandb_tree_clique_disaggregation_pass(BnbState*, int* rc) {
  *rc = 0;
  return 0;
}
