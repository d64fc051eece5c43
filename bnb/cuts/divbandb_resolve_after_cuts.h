// The re-solve of the node relaxation after a cut pass filed its cuts.
#pragma once

#include <cstdint>

struct BnbState;

// Re-solves the node's relaxation after a pass filed `filed` cuts, of which
// `filed_disagg` count against the disaggregation reserve, and moves the
// pass loop's counters (cuts added, disaggregation cuts, room, reserve,
// added nonzeros). At the root an infeasible, unbounded or unreliable
// answer is tried once more from a cold start with the root method set to
// the barrier choice; these settings stay. `aux_mode` is handed to the
// solve as its doubt flag; `log_on` also enables the best-bound, incumbent
// and reduced-cost steps. The solve's status lands in *relax_status, a
// solved (or stopped) one in *lp_status too. A relaxation past the cutoff
// makes *relax_status 3 and sets *node_done; an integral point goes to the
// incumbent handler and sets *node_done. Returns 0, the interrupt, the
// iteration or time limit, or the incumbent handler's error.
int divbandb_resolve_after_cuts(BnbState* state, int* relax_status, int* lp_status,
                                int32_t* node_done, int32_t filed, int32_t filed_disagg,
                                int32_t* cuts_added, int32_t* disagg_cuts, int32_t* room,
                                int32_t* disagg_reserve, int64_t* added_nnz, int32_t aux_mode,
                                int32_t* trouble, int32_t* frac_count, int32_t log_on);
