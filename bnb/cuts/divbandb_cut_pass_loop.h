// The cut-pass loop: passes of separation, bound tightening and re-solve on
// the relaxation the search state holds, with room management in the pool,
// reactivation of pool cuts, tableau requests and the progress, stall and
// time rules that end it.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"

struct BnbState;
struct BestCutSlot;
struct CutFamilyCounts;
struct CutWorkspace;

// The loop's inputs and the caller's counters it reads and updates.
struct CutPassLoopArgs {
  int32_t* cuts_added;      // cuts in the pool from this generation, less those deactivated
  int32_t* cuts_removed;    // cuts deactivated for room (may be null)
  int32_t* disagg_cuts;
  int32_t* room;            // cuts the pool may still take
  int32_t* reserve;         // part of the room kept for the disaggregation pass
  int32_t* bound_changes;
  int32_t* pass_counter;    // running count; left one past the last pass
  int32_t pass_limit;
  int32_t cut_level;
  int32_t agg_limit;
  int32_t heu_level;
  int32_t gub_rows;
  int32_t knap_rows;
  CutFamilyCounts* counts;
  CutWorkspace* ws;
  int32_t* iwork;           // columns + rows + pool cuts + room entries each
  double* dwork;
  int32_t work_len;
  int32_t* node_result;     // 1 infeasible, 2 objective at the cutoff
  BestCutSlot* holder;      // the pass's best-candidate slot and bound-change list
  Timestamp start;          // the caller's cut generation began (bandb_clock): cut time limit
  Timestamp work_start;     // the same moment on the work clock (the time budget)
  int32_t* time_out;        // set when the cut time limit ran out
  int32_t tableau_allowed;
  int32_t max_nonimp;
  int* lp_status;
  double floor;             // violation floor
  int32_t* reactivated;     // may be null
  int32_t tableau_cap;      // negative: no cap
  int32_t budget;           // hundredths; negative: none
  int32_t* stop_reason;     // 1 budget spent with little progress, -1 bound stalled
  int32_t repeat_flag;
  int32_t gub_allowed;
  int32_t warn_time;
  int32_t start_room;       // negative: none
  int32_t start_pool;
  int32_t log;
  // Below the root the separators must see the bounds every node lies in,
  // not the node's: called around each stretch of separation (may be null).
  void (*view_enter)(void*);
  void (*view_leave)(void*);
  void* view;
};

// Runs the passes. Returns 0, 2001, 2023 or the code of a failed LP call.
int divbandb_cut_pass_loop(BnbState* state, CutPassLoopArgs* a);

// Deactivates up to `wanted` active cuts that are slack at x by more than
// tol (all listed ones when wanted is negative or the list reaches the
// columns), the most slack first; cuts of fewer than min_nnz entries,
// equalities and kept cuts stay. With a room, it grows by their number and
// so does *counter. Returns the number deactivated.
int32_t divbandb_deactivate_slack_cuts_listed(BnbState* state, const double* x, double tol,
                                              int32_t wanted, int32_t* room, int32_t* counter,
                                              int32_t min_nnz);
