// The two separation stages of a cut pass: the structure-wide families and
// the row families over the workspace's row order (stage A), and the walk
// with flow covers and aggregation over the rows stage A did not reach
// (stage B).
#pragma once

#include <cstdint>

#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_pass_context.h"

struct BnbState;
class RefusedRows;

struct SeparationStageArgs {
  CutPassContext ctx;       // thresholds, workspace, counts, holder, scratch
  int32_t room;             // the pass loop's room and reserve
  int32_t reserve;
  int32_t gub_rows;         // GUB and knapsack rows of the workspace preparation
  int32_t knap_rows;
  int32_t repeat_flag;      // 0 on the first call of the pass loop
  int32_t gub_allowed;
  int32_t fruitless_prev;   // the previous pass found nothing
  int32_t pass_in_call;
  int32_t at_root;
  int32_t agg_limit;        // elimination steps of an aggregation (-1 default, 0 none)
  int32_t* iwork;           // row columns, at least n + 1 entries
  double* dwork;            // row coefficients, at least n + 1 entries
  // Rows the integer-row families refused in this call's stage B rounds
  // (set by stage A for them; null elsewhere).
  RefusedRows* refused;
};

// Stage A. *added gets the cuts filed, *error an error code. Returns 1, or
// 0 when the room is 0 or an error occurred.
int divbandb_separation_stage_a(BnbState* state, SeparationStageArgs* args, int32_t* added,
                                int* error);
// Stage B over positions [from, to) of the row order. *added grows by the
// cuts filed; *met_aggregate tells whether an aggregate was formed;
// *agg_mark as the aggregation limit's adaptation reads it. Returns
// nonzero when it filed cuts, 0 otherwise (also on an error, in *error).
int divbandb_separation_stage_b(BnbState* state, SeparationStageArgs* args, int32_t from,
                                int32_t to, int32_t* added, int32_t repeat_index, int32_t mode,
                                int32_t* agg_mark, int32_t* met_aggregate, int* error);
// The violation of one row as the stages read it: a row of class code cls
// ends stage A's walk (1), is passed over (2), or is visited (0).
int32_t divbandb_stage_a_row_rule(int32_t cls);

// The families of the separation stages, as the cut table runs them. Each
// leaves *call->added raised by the cuts it filed, and the count in
// call->found.
CutRunResult divbandb_run_gub_covers(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_cliques(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_wh(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_onebin_row(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_binary_row(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_plant_location(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_row_entry(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_row_candidates(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_disaggregation_rows(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_disaggregation_columns(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_flow_paths(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_aggregation(BnbState* state, CutFamilyCall* call);
