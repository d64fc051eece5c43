// Stand-ins for the cut loop and the cut passes until the cut families
// exist: the root cut loop adds nothing and does not stop the search; the
// tree passes change no LP and reactivate or deactivate no cut.
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/mip_neighbours.h"

int divbandb_root_cut_loop(BnbState*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                           int32_t, int32_t* stop) {
  *stop = 0;
  return 0;
}
int divbandb_reactivate_violated_cuts(BnbState*, const double*, int* rc) {
  *rc = 0;
  return 0;
}
int divbandb_tree_cut_pass(BnbState*, int32_t, int* rc) {
  *rc = 0;
  return 0;
}
int divbandb_tree_clique_disaggregation_pass(BnbState*, int* rc) {
  *rc = 0;
  return 0;
}
void divbandb_deactivate_slack_cuts(BnbState*) {}
