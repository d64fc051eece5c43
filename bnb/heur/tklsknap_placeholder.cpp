// Stand-ins for the knapsack heuristics until they exist: the structure
// detection finds no binary bound structure, so the fixing subsolve is
// never asked for; it settles nothing.
#include "bnb/search/mip_neighbours.h"

int32_t tklsknap_detect_binary_bound_structure(BnbState*, int32_t* flag) {
  *flag = 0;
  return 0;
}
int tklsknap_subsolve_with_fixings(BnbState*, int32_t, int32_t* settled) {
  *settled = 0;
  return 0;
}
