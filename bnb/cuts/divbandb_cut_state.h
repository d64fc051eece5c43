// The cuts' part of the search state (BnbState::cuts): the cut settings the
// search was given, the room the cut rows may take, and what the root cut
// loop, the node cut passes and their families keep between calls. The
// search driver sets it up and reads its counters; everything else in it
// is the cut code's own.
//
// Some of these fields are known under a second name in the search's
// routines: tree_flags -> objcut_flags, obj_cut_level -> objcut_bound.
#pragma once

#include <cstdint>

#include "bnb/cuts/cutpool_row_lists.h"
#include "clib/base/timer.h"

struct BestCutSlot;
struct TreeCutBounds;

struct CutState {
  // Settings.
  double tol;                 // least violation of a cut
  int32_t max_pass_top;       // cut passes at the root
  int32_t max_pass_tree;      // cut passes at a tree node
  int32_t max_nonimp_pass;    // passes in a row without a better bound before the loop ends
  int32_t makecut_inactive_count;
  int32_t level_top;          // cut level word at the root
  int32_t level_tree;         // cut level word in the tree
  int32_t depth;              // nodes shallower than this get cut passes
  int32_t freq;               // and nodes at a multiple of this depth (0 none)
  int32_t agg_lim_top;
  int32_t agg_lim_tree;
  double add_per_tree;        // cut rows per model row in the tree
  double add_per;             // cut rows per model row at the root
  double add_obj_tol;
  int32_t time_limit;         // seconds of the root cut generation, -1 none

  // Room.
  int32_t root_capacity;      // cut rows the root may file
  int32_t extra_capacity;     // of them, the disaggregation allowance
  int32_t nnz_capacity;

  // Counters and what the passes keep.
  int32_t root_count;         // pool cuts when the root cut loop ended
  int32_t tree_count;         // pool cuts when the tree went on from the root
  int32_t tree_base;          // pool cuts when the tree search began
  Timestamp resolve_time;     // relaxation re-solves the tableau cuts asked for
  // The LP's factorization no longer matches its rows (cuts were taken out
  // of it); the tableau cuts re-solve before they read a tableau row.
  int32_t lp_refactor;
  int32_t fix_count;          // columns the cut code fixed
  int32_t node_depth;         // depth of the node the pass runs at, 0 the root
  int32_t rows_used;          // cut rows filed against root_capacity
  int32_t extra_used;         // of them, against extra_capacity
  int32_t basis_count;        // tableau-derived rows handed to the cut filing
  int32_t basis_length;       // their counted entries
  // Moves with every cut or bound filed and every move of the variable-bound
  // links: what a separator learnt at one point holds only within one epoch.
  uint64_t separation_epoch;
  RowClassLists row_lists;    // rows worth disaggregating, by class
  BestCutSlot* bounds;        // the pass's bound-change list, null outside a cut pass
  int32_t agg_limit;          // rows aggregated only below this many continuous columns
  // A pass deactivated slack cuts; until the disaggregation separators run
  // again, a pass whose first stage finds nothing does not turn to the
  // tableau family.
  int32_t slack_deleted;
  int32_t hundredths;         // time spent in the root cut generation
  int32_t disagg_total;       // cuts filed against the disaggregation allowance
  // Objective bound that the objective cut and the heuristics record (bit 2
  // of objcut_flags set), minimisation form.
  int32_t objcut_flags;
  double objcut_bound;
  // The objective group cuts' last target and bound (minimisation form,
  // without the constant); a repeated call with both unchanged does nothing.
  int32_t objgroup_cached;
  double objgroup_target;
  double objgroup_bound;
  // The column bounds every cut below the root is derived from: the state's
  // bounds when the tree search began (owned; null before the tree).
  TreeCutBounds* tree_bounds;
};
