// Cut passes at tree nodes: the node cut pass (also the first node's extra
// passes at the root's cut level), the pass with objective cuts, the cheap
// pass (reactivation, node row families, cliques, objective cuts and a
// re-solve) and the node row families themselves. Cuts filed below the
// root are derived from the tree's bounds (divbandb_tree_bounds.h).
#pragma once

#include <cstdint>

#include "bnb/cuts/divbandb_cut_families.h"

struct BnbState;
struct CutFamilyCounts;
struct CutPassContext;

// The node row families' part of a family's call: the pass context, the
// point, the tree's bounds and net right-hand sides, the room and the
// running count of the call's cuts, and the row buffers (n + 1 entries).
struct NodeRowsCall {
  CutPassContext* ctx;
  const double* x;
  const double* lower;
  const double* upper;
  double* row_rhs;
  int32_t room;
  int32_t* added;
  CutFamilyCounts* counts;
  int32_t* cols;
  double* coefs;
  double* out;
  bool multi;  // a split search: a row reaching into another tree is left alone
};

// The node row families, as the cut table runs them: the listed
// plant-location rows, the listed disaggregation rows, the one-binary cuts
// of the mixed rows and the disaggregation over the columns.
CutRunResult divbandb_node_plant_location_rows(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_node_disaggregation_rows(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_node_mixed_rows(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_node_disaggregation_columns(BnbState* state, CutFamilyCall* call);

// A node pass's part of a family's call: its room and cut level, the cuts
// it added (reactivated ones included) and their disaggregation part,
// whether the LP changed, and the error and LP status it answers; for the
// objective cuts after a node pass's loop also the objective cuts' top flag,
// the pass's node result (1: the node is closed) and its counts.
struct NodePassCall {
  int32_t room;
  int32_t cut_level;
  int32_t* added;
  int32_t* disagg;
  bool changed;
  int* err;
  int* lp_status;
  int32_t objective_top;
  int32_t* node_result;
  CutFamilyCounts* counts;
};

// The cheap pass's families, as the cut table runs them: the node row
// families, the cliques and the objective cuts. A family that changed the
// LP answers CUT_RUN_TAKEN.
CutRunResult divbandb_cheap_row_families(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_cheap_cliques(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_cheap_objective_cuts(BnbState* state, CutFamilyCall* call);

// The objective cuts of a node cut pass whose loop filed no cut, as the
// cut table runs them; the error of the objective cuts is the pass's.
CutRunResult divbandb_node_objective_cuts(BnbState* state, CutFamilyCall* call);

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

// The cheap pass: violated inactive pool cuts come back, then the cut
// table's cheap-pass rows in their order: (room in the row limit) the node
// row families and, when they gave nothing, cliques; then objective cuts. Returns 1 when anything changed and the relaxation
// was solved again, else 0. second, room2 and flag are kept for the
// callers' argument order.
int divbandb_tree_clique_disaggregation_pass(BnbState* state, int32_t* cuts_added, int32_t* second,
                                             int32_t room, int32_t room2, int32_t flag,
                                             int32_t cut_level, int* err, int* lp_status);

// Plant-location (cut level bit 0x10), disaggregation and one-binary
// (bit 0x20) cuts over the listed rows, from the cut table's node-rows rows
// in their order. 1 when a cut was filed.
int divbandb_node_row_family_cuts(BnbState* state, int32_t* cuts_added, int32_t* disagg_cuts,
                                  int32_t room, int32_t cut_level);

// The objective gate of the node passes: no objective cut in force and an
// improvement step above 0, or two-magnitude objective data.
bool divbandb_objective_gate(const BnbState* state);
