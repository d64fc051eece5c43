// The row cut entries: the integer-row cuts and the flow covers on one LP
// row of the separation rounds (in both directions for an equality, again
// with the slack appended for a tight inequality) or on one row handed over
// by the aggregation, and the best candidate filed. Each turn over the row
// runs the cut table's row-entry families in the table's order.
#pragma once

#include <cstdint>

#include "bnb/cuts/divbandb_cut_families.h"

struct BnbState;
struct BestCutSlot;
struct CutWorkspace;
struct CutFamilyCounts;

// Scratch an entry lends one family: doubles and ints.
struct RowEntryScratch {
  double* d;
  int32_t dlen;
  int32_t* i;
  int32_t ilen;
};

// A row entry's part of a family's call: one turn over row
// dir * sum coefs x <= dir * rhs of k entries, the scratch the entry lends
// each family, and the turn rules (CUT_RULE_TURNS bits) it offers.
struct RowEntryCall {
  int32_t lp_row;      // the LP row (-1 for a handed-over row)
  int32_t dir;
  int32_t k;
  int32_t* cols;
  double* coefs;
  double rhs;
  double* x;
  const double* slacks;
  CutWorkspace* ws;
  BestCutSlot* holder;
  double min_violation;
  int32_t cut_level;
  uint32_t turns;
  // The integer-row dispatcher: its cut, scratch, mode, source row and origin.
  double* cut;
  RowEntryScratch integer;
  int32_t mode;
  int32_t source_row;
  int32_t origin;
  int32_t slack_row;   // the LP row whose slack the entry appended (-1 none):
                       // the dispatcher's cut gets it out again
  // The flow cover and the knapsack flow cover.
  RowEntryScratch flow;
  int32_t* pos_map;
  int32_t substitute_slacks;
  RowEntryScratch knapsack_flow;
  // The row rewritten with bounds, and its dispatcher's origin.
  RowEntryScratch rewrite;
  int32_t rewrite_origin;
};

// The row-entry families, as the cut table runs them.
CutRunResult divbandb_run_entry_integer_row(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_entry_flow_cover(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_entry_knapsack_flow_cover(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_run_entry_rewritten_row(BnbState* state, CutFamilyCall* call);

// Row v (nnz entries in cols/coefs, which have room for one more) read in
// direction D (+1 or -1) at most rhs. With own_holder the holder is emptied
// first and its cut, finished, is filed at the end under its tag and
// counted in counts (may be null). The scratch, lent by the pass, holds the
// cut and the dispatcher's work space. Returns 1 when a cut was filed.
int divbandb_separate_flow_cover(BnbState* state, int32_t v, int32_t limit, int32_t* count,
                                 int32_t D, int32_t nnz, int32_t* cols, double* coefs, double rhs,
                                 double* x, CutWorkspace* ws, double min_violation,
                                 int32_t cut_level, int32_t slack_pass, BestCutSlot* holder,
                                 int32_t own_holder, CutFamilyCounts* counts, double* dscratch,
                                 int32_t dscratch_len, int32_t* iscratch, int32_t iscratch_len);

// The flow and integer-row cuts on one row handed over by the aggregation,
// the flow paths or the second separation round: row D * sum coefs x <= D * b
// of k entries, then in direction -D too with both_dirs, each time also on
// the row rewritten with bounds. Scratch: dscratch1 more than 2k entries
// (3k for the rewritten row), dscratch2 k entries for the flow covers and the
// cut's slack substitution, iscratch3 at least 2n, its first n entries 0 on
// entry and on return. With add the holder's cut scoring above
// min_violation is filed in structural columns (2); without it 1 tells that
// the holder holds one. -1 otherwise.
int divbandb_separate_row_flow_and_integer(BnbState* state, CutWorkspace* ws, int32_t D, double b,
                                           int32_t k, int32_t* cols, double* coefs, double* x,
                                           const double* slacks, double* dscratch1,
                                           int32_t dscratch1_len, double* dscratch2,
                                           int32_t dscratch2_len, int32_t* iscratch3,
                                           int32_t iscratch3_len, int32_t both_dirs,
                                           double min_violation, int32_t cut_level,
                                           int32_t limit, int32_t* count, CutFamilyCounts* counts,
                                           BestCutSlot* holder, int32_t add, int32_t skip_integer);

// Files the holder's cut in structural columns (slack entries rewritten
// through their rows) under its tag; 2 when the pool took it, else -1.
// iscratch holds at least 2n entries, its first n 0 on entry and on return;
// dscratch the rewritten cut's coefficients.
int divbandb_file_holder_cut(BnbState* state, CutWorkspace* ws, const BestCutSlot* holder,
                             int32_t limit, int32_t* count, CutFamilyCounts* counts,
                             double* dscratch, int32_t dscratch_len, int32_t* iscratch,
                             int32_t iscratch_len);

// Replaces the slack of LP row v in the holder's cut by its definition
// e s = rhs - a x over the row's entries (e = -1 for a >= row), drops the
// entries that cancel and recounts the holder.
void divbandb_remove_row_slack(BnbState* state, BestCutSlot* holder, int32_t v, int32_t nnz,
                               const int32_t* cols, const double* coefs, double rhs,
                               const double* x, const CutWorkspace* ws);

// Violation of LP row r at the node from its slack value (right-hand side
// less activity): the negative part for a <= row, the positive part for a
// >= row, the magnitude for an equality, 0 for a free row.
double divbandb_row_violation(const BnbState* state, const double* slacks, int32_t r);
