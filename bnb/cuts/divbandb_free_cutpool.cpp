// The release of the search's cuts at the end of a MIP solve.
#include "bnb/cuts/cutpool_mip.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/search_lp.h"
#include "quorv.h"

void divbandb_free_cutpool(BnbState* state) {
  state->cut_rows_used = 0;
  (void)SearchLp(state->model).release_cuts();
}
