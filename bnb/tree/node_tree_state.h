// The tree's part of the search state (BnbState::tree): the node store and
// its waiting list, the node bases, the nodes the search stands at, the
// bound-change queues that move the working LP between nodes, the node
// selection and branching settings and what they keep, the set branching
// records, and the independent trees of a split search. The search driver
// sets it up and reads its nodes; the rest of it is the tree code's own.
//
// Some of these fields are known under a second name in the search's
// routines: cur_node -> current_node, prev_node -> previous_node,
// dive_children -> pending_children, dive_count -> pending_count,
// reserve_nodes -> pending_more, reserve_count -> pending_more_count,
// row_set_slot -> set_map + n, cur_tree -> current_tree,
// tree_bound -> tree_obj_bound, tree_status -> tree_kind,
// trees_const -> fixed_obj_sum.
#pragma once

#include <cstdint>

#include "bnb/tree/heap.h"
#include "bnb/tree/node_basis.h"
#include "bnb/tree/node_pool.h"

struct TreeState {
  // The nodes.
  NodePool pool;
  NodeHeap heap;                // the waiting nodes
  NodeBetter heap_comparator;   // comparator last installed on the heap(s)
  BasisStore basis_store;
  int32_t no_basis;
  int32_t basis_row_limit;
  int32_t current_node;
  int32_t previous_node;
  int32_t root_node;
  int32_t pending_children[4];
  int32_t pending_count;
  int32_t pending_more[4];      // nodes set aside during a dive, last in first out
  int32_t pending_more_count;
  // The bound-change queues of the node changes.
  int32_t* pending_upper_cols;  // heads the block of the four queues
  int32_t* pending_lower_cols;
  int32_t* pending_lower_flag;
  int32_t* pending_upper_flag;
  int32_t pending_lower_count;
  int32_t pending_upper_count;

  // Node selection.
  int32_t node_sel_rule;
  int32_t anodes_switch_df;
  int32_t tree_reorder_level;
  int32_t node_pool_capacity;
  int32_t saved_sel_mode;       // mode interrupted by the depth-first switch, -1 none
  int32_t dive_length;          // nodes taken from the dive children in a row
  double dive_limit;
  double node_bound;            // bound of the node in process, 1e30 none
  double switch_cutoff;         // cutoff in force at the last full node switch
  int32_t user_cutoff_prunes;   // nodes pruned by the cutoff objective alone

  // Branching.
  int32_t branch_dir;
  int32_t branch_rule;
  int32_t branch_prio;
  double branch_ref_bound;      // best bound (or the subtree's) when branching began
  int32_t strong_branch_level;
  int32_t strong_branch_donum;
  int32_t sb_effort;            // iterations per strong-branching trial last measured; -1 none
  int32_t pseudocost_rule;
  double pc_weight_a;
  double pc_weight_b;
  double pc_blend_weight;
  // Branching priority per column: derived from the row groups (owned) or
  // the model's own (borrowed); null none.
  int32_t* col_priority;
  int32_t col_priority_owned;
  int32_t* col_key_row;         // per column 1 + an associated row, 0 none; null none

  // Set branching.
  // Per column 1 + the set row chosen for it (0 none), then per row its
  // 1-based set slot (0 none): n + m entries, present when there are binaries.
  int32_t* set_map;
  int32_t set_count;            // set rows carrying set pseudo-costs (the GUB rows)
  // Per entry position of the set row chosen for a re-branch: +1 first
  // child, -1 second child, 0 untouched (n entries, with set_map).
  int32_t* branch_side;
  float* set_pc_up;             // heads the block of the three set arrays
  float* set_pc_down;
  uint8_t* set_pc_flags;

  // A search split into independent trees (bandb_trees.h): each tree's
  // columns, root, waiting heap and records, and the tree in process.
  int32_t ntrees;
  int32_t* tree_cols;
  int32_t* tree_col_end;
  int32_t* col_tree;
  double* fixed_value;
  double* tree_incumbent;
  double* tree_cutoff;
  double* tree_obj_bound;
  double* tree_root_obj;
  double* tree_gap;
  double* tree_rc;
  int32_t* tree_kind;
  int32_t tree_incumbents;
  int32_t trees_required;  // trees whose point the combined incumbent needs
  double tree_point_obj;   // objective of the last complete combined point
  int32_t* tree_root;
  NodeHeap* tree_heaps;
  double fixed_obj_sum;
  int32_t current_tree;
};
