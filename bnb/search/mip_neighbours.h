// Entries of the component split, heuristics, probing, root cut loop and
// tree search that the MIP driver calls.
#pragma once

#include <cstdint>

#include "bnb/heur/tklsknap_fix_and_propagate.h"

struct BnbState;

int tklsknap_solve_components(BnbState* state, int32_t* more, int32_t time_limit);
int32_t tklsknap_detect_binary_bound_structure(BnbState* state, int32_t* flag);
// A search over the binaries with the bound structure fixed, until the
// deadline (seconds since the start); *settled = 1 when it settled the model.
int tklsknap_subsolve_with_fixings(BnbState* state, int32_t deadline, int32_t* settled);
int bnbheu_reduced_cost_fixing(BnbState* state, int32_t room, int32_t mode, int32_t round,
                               int32_t zero, int32_t* did, int32_t* stop);
int bandb_probe_round(BnbState* state, int32_t mode, int32_t round, int32_t* changes);
// Global reduced-cost fixing and column propagation (bandb_global_fix.cpp):
// the columns fixed, or -1 when probing proved the problem infeasible; full
// allows probing, removal of an emptied node and compaction of the integer
// list; *node_removed (when given) becomes 1 when the node the LP stood at
// was removed.
int bandb_global_redcost_fixing(BnbState* state, int32_t full, int32_t* node_removed);
// Integer columns fixed for good leave the integer list (the last one stays).
void bandb_compact_integer_list(BnbState* state);
int bandb_reduced_cost_fixing(BnbState* state, int32_t mode);
// The stop words of the root cut loop (*stop) and of the root heuristics
// (the phase context's result) that end the search at the root: the root
// admits no better point (its relaxation cut off or without a point), or
// the best bound reaches the cutoff.
constexpr int32_t BNB_ROOT_CLOSED = 1;
constexpr int32_t BNB_ROOT_AT_CUTOFF = 2;
int divbandb_root_cut_loop(BnbState* state, int32_t room, int32_t extra_room, int32_t passes,
                           int32_t level, int32_t heu_level, int32_t flag1, int32_t flag2,
                           int32_t* stop);
int bnbheu_submip_heuristic(BnbState* state);
