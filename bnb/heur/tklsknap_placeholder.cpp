// Stand-in for the enumeration over the linking binaries until it exists:
// it settles nothing, so the root goes on as if it had not run.
#include "bnb/search/mip_neighbours.h"

int tklsknap_subsolve_with_fixings(BnbState*, int32_t, int32_t* settled) {
  *settled = 0;
  return 0;
}
