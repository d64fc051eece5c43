// Cut passes at tree nodes: the node cut pass (also the first node's extra
// passes at the root's cut level), the pass with objective cuts, the cheap
// pass (reactivation, node row families, cliques, objective cuts and a
// re-solve) and the node row families themselves. Cuts filed below the
// root are derived from the tree's bounds (divbandb_tree_bounds.h).
#pragma once

#include <cstdint>

struct BnbState;

// The node cut pass: one call of the cut-pass loop on the node's LP.
// *cuts_added: the cuts this call added, reactivated ones included;
// *disagg_cuts: its disaggregation cuts. room: cuts it may add (negative
// counts as 0; 0 returns at once); allowance: the disaggregation reserve;
// *err: 0 or an error code; *lp_status: 3 on return when the node was
// closed. last: objective cuts allowed, the pass log and the statistics
// printed, and a move to the node with a re-solve after cuts once an
// incumbent exists. Returns 1 when the LP changed, else 0.
int divbandb_tree_cut_pass(BnbState* state, int32_t* cuts_added, int32_t* disagg_cuts, int32_t room,
                           int32_t allowance, int32_t pass_limit, int32_t cut_level, int* err,
                           int* lp_status, int32_t last);

// The regular node pass: the enumeration heuristic or a candidate check on
// the node's point first, then the loop without its log, then objective
// cuts when the loop found none. Returns 1 when cuts were added (or the
// enumeration closed the node), else 0.
int divbandb_tree_cut_pass_with_objective_cuts(BnbState* state, int32_t* cuts_added,
                                               int32_t* disagg_cuts, int32_t room,
                                               int32_t allowance, int32_t pass_limit,
                                               int32_t cut_level, int* err, int* lp_status);

// The cheap pass: violated inactive pool cuts come back, then (room in the
// row limit) the node row families and, when they gave nothing, cliques;
// then objective cuts. Returns 1 when anything changed and the relaxation
// was solved again, else 0. second, room2 and flag are kept for the
// callers' argument order.
int divbandb_tree_clique_disaggregation_pass(BnbState* state, int32_t* cuts_added, int32_t* second,
                                             int32_t room, int32_t room2, int32_t flag,
                                             int32_t cut_level, int* err, int* lp_status);

// Plant-location (cut level bit 0x10), disaggregation and one-binary
// (bit 0x20) cuts over the listed rows. 1 when a cut was filed.
int divbandb_node_row_family_cuts(BnbState* state, int32_t* cuts_added, int32_t* disagg_cuts,
                                  int32_t room, int32_t cut_level);

// The objective gate of the node passes: no objective cut in force and an
// improvement step above 0, or two-magnitude objective data.
bool divbandb_objective_gate(const BnbState* state);
