// Flow path cuts: from an LP row whose slack carries a variable-bound link,
// a path of rows is followed through the continuous columns of the running
// aggregate, linked columns are replaced by their binary bounds, and the
// integer-row and flow cuts are tried on the aggregates of the path.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutFamilyCounts;
struct CutPassContext;
struct CutWorkspace;
struct LpColumnCoefs;

constexpr int32_t FLOWPATH_MAX_ROWS = 1000;  // rows of one path, start row first
constexpr int FLOWPATH_FILED = 2;            // the path routine filed a cut

// Work arrays of the path routine for a model of n columns; made once per
// pass, never per row.
struct FlowPathScratch {
  int32_t n = 0;
  int32_t K = 0;  // aggregate capacity: every column once and one slack
  int32_t* ints = nullptr;
  double* doubles = nullptr;
  int64_t ints_len = 0;
  int64_t doubles_len = 0;
  // The LP rows by column (divbandb_column_coefs.h), built from the rows as
  // they are now; null, or made for other rows: each path builds its own.
  const LpColumnCoefs* column_coefs = nullptr;
};
// Scratch lengths the path routine needs for n columns.
void divbandb_flow_path_scratch_sizes(int32_t n, int64_t* ints, int64_t* doubles);

// One path from a row. The row (nnz entries over the cut-row index space,
// structural columns first, at most one slack) is read as
// dir * sum coef x <= dir * b; it must hold at every feasible point in that
// reading (an inequality read against its sense carries its slack).
struct FlowPathCall {
  CutWorkspace* ws;
  int32_t dir;
  int32_t start_row;  // LP row the row came from, -1 for none
  int32_t nnz;
  const int32_t* index;
  const double* coef;
  double b;
  const double* x;
  const double* slacks;  // LP slack values (right-hand side less activity); may be null
  double min_violation;
  int32_t cut_level;
  int32_t agg_limit;  // 0: no path; negative: the default of 6 (12 steps)
  BestCutSlot* holder;
  int32_t substitute;  // replace linked columns in every iteration
  int32_t tight;       // only bounds active at the node stand in for columns
  int32_t limit;       // cuts the pool may take, compared with *count
  int32_t* count;
  CutFamilyCounts* counts;
  int32_t* path;        // out: the rows used, FLOWPATH_MAX_ROWS entries; may be null
  int32_t* path_count;  // out; may be null
};

// Returns FLOWPATH_FILED when a cut was added, the one-row entry's result
// when the final aggregate went there, else 0. The workspace's done marks of
// the path rows come back as they were.
int divbandb_flow_path_from_row(BnbState* state, const FlowPathCall& call,
                                FlowPathScratch* scratch);

// The pass over positions [from, to) of the workspace's row order.
struct FlowPathPass {
  CutWorkspace* ws;
  int32_t from;
  int32_t to;
  CutFamilyCounts* counts;
  int32_t agg_limit;
  int32_t cut_level;
  BestCutSlot* holder;
  int* error;              // out: 2017 time limit, 2023 interrupt, else 0
  double min_violation;    // v
  double base_violation;   // v_b: an inequality row is read backwards only while v <= 10 v_b
  const double* x;
  const double* slacks;
  int32_t limit;  // cuts the pool may take, compared with *count
  int32_t* count;
  int32_t substitute;
};

// Returns 1 when at least one path cut was added, else 0 (also on a time
// limit or interrupt, with *error set). The rows of a path whose cut was
// added get their done mark.
int divbandb_flow_paths_pass(BnbState* state, const FlowPathPass& pass);

// Stage B's entry: the pass over positions [from, to) with the stage's
// thresholds and room. *found gets the cuts filed; the result is 0 or the
// pass's error code.
int divbandb_separate_flow_paths(BnbState* state, CutPassContext* ctx, int32_t from, int32_t to,
                                 int32_t agg_limit, int32_t* found);
