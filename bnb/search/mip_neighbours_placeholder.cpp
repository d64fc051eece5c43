// Stand-ins for the parts of the MIP search that are not built yet: the
// component split and the heuristics, probing and the root cut loop. Each
// answers as "found nothing, changed nothing".
#include "bnb/search/mip_neighbours.h"

#include "bnb/search/bandb_state.h"

int tklsknap_solve_components(BnbState*, int32_t* more, int32_t) {
  *more = 1;
  return 0;
}
int32_t tklsknap_detect_binary_bound_structure(BnbState*, int32_t* flag) {
  *flag = 0;
  return 0;
}
int tklsknap_fix_and_propagate_search(BnbState*, const double*, const double*, int32_t,
                                      int32_t* found) {
  *found = -1;  // not a complete search
  return 0;
}
int bnbheu_reduced_cost_fixing(BnbState*, int32_t, int32_t, int32_t, int32_t, int32_t* did,
                               int32_t* stop) {
  *did = 0;
  *stop = 0;
  return 0;
}
int bandb_probe_round(BnbState*, int32_t, int32_t, int32_t* changes) {
  if (changes != nullptr) *changes = 0;
  return 0;
}
int bandb_probe_binaries(BnbState*) { return 0; }
int bandb_global_redcost_fixing(BnbState*, int32_t, int32_t) { return 0; }
int divbandb_root_cut_loop(BnbState*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                           int32_t, int32_t* stop) {
  *stop = 0;
  return 0;
}
int bnbheu_submip_heuristic(BnbState*) { return 0; }
