// The tree search of the branch-and-bound: set-up of the tree, the order in
// which nodes are taken, pruning and chain merging, the node presolve, the
// node rounds, the outcome of a node and the branching that follows it, the
// candidate check of LP points, and the loop that drives them.
#pragma once

#include <cstdint>

#include "bnb/tree/heap.h"
#include "bnb/tree/node_tree.h"

struct BnbState;
struct BbLpData;

// ---------------------------------------------------------------------------
// Tree set-up (bandb_tree_init.cpp).
int bandb_tree_init(BnbState* state, int32_t flag);
// The comparator of a node-selection rule or mode.
NodeBetter bandb_rule_comparator(int32_t rule);

// ---------------------------------------------------------------------------
// Tree switch of a search split into independent trees (bandb_switch_tree.cpp).
// Decides which tree the next node comes from; on a change parks the bounds
// of the tree left (parked_lower/upper, one entry per column), puts every
// other tree's columns back at the root bounds, applies the entered tree's
// parked bounds and switches the pool cuts made since the split to the
// entered tree's. *last_switch: the branch count at the last change. 1 go
// on, 0 nothing is left to search.
int bandb_switch_tree(BnbState* state, double* parked_lower, double* parked_upper,
                      const double* root_lower, const double* root_upper, int32_t* last_switch);

// ---------------------------------------------------------------------------
// Node selection (bandb_select.cpp).
struct NodeSelectionTrack {
  int32_t mode;
  int32_t least_active;
  int32_t passes_since_change;
  int32_t lps_at_bound_rise;
  int32_t lps_at_change;
  int32_t changes;
  int32_t use_best_bound_cmp;
  double gap_at_change;
};
// Installs a comparator on the heap (or every tree heap).
void bandb_install_comparator(BnbState* state, NodeBetter comparator);
// 1 when the adaptive rule changed the mode, else 0.
int bandb_select_node_rule(BnbState* state, NodeSelectionTrack* track);

// ---------------------------------------------------------------------------
// Pruning and chain merging (bandb_prune.cpp, bandb_merge.cpp).
void bandb_prune_active_nodes(BnbState* state);
void bandb_prune_active_nodes_multi(BnbState* state, int32_t tree);
void bandb_merge_single_child(BnbState* state, int32_t node_index);

// ---------------------------------------------------------------------------
// Next-node choice (bandb_next_node.cpp).
int bandb_choose_next_node(BnbState* state, int32_t dive_over, int32_t* load_basis);

// ---------------------------------------------------------------------------
// Node outcome and branching after a relaxation (bandb_outcome.cpp,
// bandb_branch_node.cpp).
struct NodeLoopArgs {
  int32_t weak_count;
  int32_t integral_count;
  int32_t sel_mode;
  int32_t allow_restart;
  int32_t time_limit;
  int32_t resolve;            // out
  int32_t last_strong_count;  // in/out
  int32_t iter_count;         // out (reset on a new incumbent)
  int32_t submip_restart;     // out
  int32_t dive_over;          // out
  int32_t pass_count;
};
int bandb_node_outcome(BnbState* state, int* status, int32_t* stop, NodeLoopArgs* args,
                       int32_t dead_ancestor, int32_t reorder_ok);
int bandb_branch_node(BnbState* state, NodeLoopArgs* args, int32_t* stop, int* status);
// Bound (internal form) and cutoff (model's sense) of the search.
void bandb_bound_and_cutoff(const BnbState* state, double* bound, double* cutoff);

// ---------------------------------------------------------------------------
// Node presolve and the row check (bandb_node_presolve.cpp, bandb_check_rows.cpp).
int bandb_node_presolve_driver(BnbState* state, int32_t work_limit, int32_t force,
                               int* stop_out);
int bandb_gub_fixings(BnbState* state, int32_t column, int32_t node_index, int32_t* count_out);
int bandb_check_rows(BnbState* state, BbLpData* lp, int32_t* marks, double eps, double eps0,
                     const double* lower, const double* upper);

// ---------------------------------------------------------------------------
// Node rounds (bandb_node_rounds.cpp).
struct NodeRoundCounts {
  int32_t free_unit_ints;
  int32_t free_wide_ints;
  int32_t free_conts;
  int32_t fixed_unit_ints;
  int32_t binary_like;
  int32_t integral_count;
  int32_t weak_count;
  int32_t leave;
};
int bandb_node_rounds(BnbState* state, int32_t time_limit, int32_t resolving, double grid,
                      int32_t node_solves, int* status, int32_t* stop, NodeRoundCounts* out);

// ---------------------------------------------------------------------------
// Candidate points (bandb_candidate.cpp).
int bandb_check_candidate(BnbState* state, const double* x, const double* slacks,
                          double objective, int32_t count, int32_t weak_count,
                          const int32_t* list, int* found, void* pairs, double* work);

// ---------------------------------------------------------------------------
// The tree loop and the node switch (bandb_tree_search.cpp, bandb_switch_node.cpp).
int bandb_tree_search(BnbState* state, int32_t time_limit, int32_t allow_restart);
int bandb_switch_node(BnbState* state, int32_t rebuild, int32_t* dead);

// ---------------------------------------------------------------------------
// Node presolve pass (bandb_presolve_pass.cpp): -1 infeasible, else its
// status (0 nothing recorded, 1 plain changes, k + 1 after k changes
// sharpened by rounding) plus the conflict-graph fixings. node -1: the
// changes go into the working bounds; rhs null: the model's right-hand
// sides; marks null: no row counts and no dominance rules.
int bandb_node_presolve(BnbState* state, int32_t node, int32_t pool_large, const double* rhs,
                        int32_t* marks, int32_t* colwork, double* col_lower, double* col_upper,
                        int32_t use_pairs, int32_t* lo_marks, int32_t* up_marks);
// Fixing by the saved root reduced costs (bandb_saved_rc.cpp): -1 when a
// root fixing crossed the bounds, 2001, else the fixings.
int bandb_saved_redcost_fixing(BnbState* state, int32_t node, int32_t* lo_marks,
                               int32_t* up_marks);
// Reduced-cost fixing at a tree node (bandb_node_rcfix.cpp): 0 or 2001.
int bandb_node_redcost_fixing(BnbState* state, int32_t node, int32_t* work);
// Tight rows made equalities by the saved row duals (bandb_tight_rows.cpp):
// the rows changed.
int32_t bandb_fix_tight_rows(BnbState* state, const double* slacks);

// ---------------------------------------------------------------------------
// Conflict-graph fixings (bandb_graph_fix.cpp): follows the implications of
// a fixed binary, recording each fixing on `node` (-1 or the root: for
// good); *count_out the fixings, or -1 on a contradiction. 0 or 2001.
int bandb_propagate_graph_fixing(BnbState* state, int32_t column, int32_t node,
                                 int32_t* count_out);

// ---------------------------------------------------------------------------
// Tree reordering after a fathomed node (bandb_tree_reorder.cpp): the
// node's decision tested under its ancestors; 1 when the tree was reordered
// (the caller looks its node record up again), else 0. *err 2001 when the
// requeued node could not enter the heap. The work capacities bound the
// climb's path and the saved integer bounds.
int32_t bandb_tree_reorder(BnbState* state, int32_t node, int32_t* out_node, int32_t basis_ok,
                           int* err, int32_t* int_work, double* real_work, int32_t int_work_cap,
                           int32_t real_work_cap);
void divbandb_deactivate_slack_cuts(BnbState* state);
void cutpool_update_inactivity_counters(BnbState* state);
// Enumeration heuristic (bnb/heur/bnbheu_enumeration.cpp): bound_buffer
// (2 nint ints, or null) keeps the saved bounds; rows tagged "ENUM" are
// filed up to cut_limit through *cut_count; *status 0 or an error code;
// *lp_outcome after a re-solve: 1 infeasible or cut off, -1 unusable.
// 1 when at least one round filed its row (and re-solved when asked).
int bnbheu_enumeration_heuristic(BnbState* state, int32_t* bound_buffer, int32_t buffer_len,
                                 int32_t cut_limit, int32_t* cut_count, int* status,
                                 int32_t* lp_outcome, int32_t resolve);
// Rounding heuristic on the LP point with a feasibility tolerance: 1 when it
// found a point. The tree heuristic is declared in bnb/heur/bnbheu_tree_pass.h.
int bnbheu_rounding_heuristic(BnbState* state, double feas_tol);
int bnbheu_node_subsearch(BnbState* state, int32_t* done, int32_t flag);
// Objective levels (bnb/heur/bnbheu_objective_levels.h): `time` seconds for
// each level's sub-solve (negative: none).
int bnbheu_objective_heuristic(BnbState* state, int32_t time, int32_t mode, int32_t* proved);
