// When the root cut loop runs the tree heuristic: once on the root LP
// before its first cut-pass call, and between its calls while it pays.
// The rules are plain functions of what the loop reads, so that tables can
// check them.
#pragma once

#include <cstdint>

// What the gate before the first cut-pass call reads.
struct RootTreeGateShape {
  int32_t n = 0, m = 0, nint = 0;
  int32_t heu_level = 0;
  int32_t is_sub_mip = 0;
  int32_t has_incumbent = 0;
  int32_t rounding_found = 0;    // the rounding heuristic found a point on the root LP
  int32_t plant_late = 0;        // the plant-location pass runs after the heuristics
  int32_t oneway_int = 0;        // integer columns of column class 3 or 4
  int32_t bar_iter = 0;          // barrier iterations the search has spent
  int32_t secs_left = -1;        // seconds left of the MIP time limit; -1 none
  int32_t switch_rows = 0;       // rows of class 12 the classification counted
  int32_t disagg_allowance = 0;
  double lp_seconds = 0.0;       // longest relaxation solve so far
  double presolve_seconds = 0.0; // the MIP presolve
};

// The gate's first part: is the tree heuristic considered at all?
bool divbandb_root_tree_considered(const RootTreeGateShape& g);

// The gap test shared by both gates: with an incumbent or a cutoff, the
// cutoff (times the sense) must lie more than `rel` × (|bound| + 1) above
// the bound.
bool divbandb_root_tree_gap_open(double cutoff_internal, double bound, double rel);

// What the gate between cut-pass calls reads.
struct RootTreeBetweenState {
  int32_t calls = 0;             // completed cut-pass calls before this one
  int32_t is_sub_mip = 0;
  int32_t runs = 0;              // tree heuristic runs in this cut loop
  int32_t found = 0;             // a run found a point
  int32_t cuts_since = 0;        // cuts added since the last run
  int32_t has_incumbent = 0;
  int32_t has_cutoff = 0;
  int32_t last_on_budget = 0;    // the last cut-pass call stopped on its time budget
  double heu_seconds = 0.0;      // the tree heuristic's time in this loop
  double lp_seconds = 0.0;
  double cutoff_internal = 0.0;  // cutoff times the sense factor
  double bound = 0.0;
};

bool divbandb_root_tree_between(const RootTreeBetweenState& g);
