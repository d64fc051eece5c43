// Stand-ins for the probing of the MIP search until it exists: each answers
// as "found nothing, changed nothing".
// The stand-ins of the heuristics and the component split live in bnb/heur,
// those of the cut loop in bnb/cuts.
#include "bnb/search/mip_neighbours.h"

#include "bnb/search/bandb_state.h"

int bandb_probe_round(BnbState*, int32_t, int32_t, int32_t* changes) {
  if (changes != nullptr) *changes = 0;
  return 0;
}
