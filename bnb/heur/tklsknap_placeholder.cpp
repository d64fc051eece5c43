// Stand-in for the fixing subsolve over binary bound structures until the
// component and knapsack heuristics exist: the structure detection finds
// none, so the subsolve is never asked for; it settles nothing.
#include "bnb/search/mip_neighbours.h"

int tklsknap_subsolve_with_fixings(BnbState*, int32_t, int32_t* settled) {
  *settled = 0;
  return 0;
}
