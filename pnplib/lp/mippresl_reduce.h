// The reductions that the MIP presolve passes share on the MIP presolve copy
// (MipPresolveWork): column singletons and row removal, doubleton rows, the
// bound-tightening pass over a list of rows. Results follow the presolve
// convention: 0 nothing done, 1 or 2 done, 3 an undo push ran out of memory,
// a negative value a proof that the model has no finite optimum (or, where
// stated, no point).
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

// One column left with a single live row: dual fixing, the row made an
// equality, removal of a fixed column, elimination of an implied-free column
// with its row, or (allow_slack_substitution) replacement by the slack of
// its equality row; with try_merge and a list of at least n entries, the
// parallel singletons of the row go to the duplicate merge. 0, 1 (the row
// stays), 2 (the column left), 3, -(1 + n + j) column j improves without
// limit, -(2 + n + i) row i's multiplier has the wrong sign. The support
// arrays, when given, demand a margin of the implied bounds and receive the
// bounds of the row's other columns when j is eliminated.
int mippresl_process_column_singleton(MipPresolveWork* work, PresolveRecord* record,
                                      const MipParamBlock* params, PresolveCounts* counts,
                                      int allow_slack_substitution, int32_t col, int try_merge,
                                      int32_t list_capacity, int32_t* list, double* support_lower,
                                      double* support_upper);

// What the singleton step saw besides its result: the column could serve
// as the slack of its equality row (slack_candidate), or the row is a
// two-column equality left for the doubleton routine (doubleton_row, else -1).
struct SingletonFindings {
  int32_t slack_candidate;
  int32_t doubleton_row;
};
// The same step for the column pass, without the merge, reporting findings.
int mippresl_column_singleton_step(MipPresolveWork* work, PresolveRecord* record,
                                   const MipParamBlock* params, PresolveCounts* counts,
                                   int allow_slack_substitution, int32_t col,
                                   SingletonFindings* findings);

// Removes row i; with follow, every column left with one row goes through
// the column-singleton routine, and those it removed join the out-list
// (each at most once when mark is set). 0, or a singleton result outside
// 0..2.
int mippresl_remove_row(int32_t row, MipPresolveWork* work, PresolveCounts* counts, int follow,
                        int32_t list_capacity, int32_t* list, int32_t* out_count,
                        int32_t* out_list, int mark);

// Appends column c to an out-list (at most once when mark is set).
void mippresl_append_out(int32_t* out_count, int32_t* out_list, int32_t c, int mark);

// An equality row with two live columns: one column is expressed through
// the other and leaves with the row. 0, 2, 3, or -1 when the kept column's
// bounds cross.
int mippresl_process_doubleton_row(MipPresolveWork* work, PresolveRecord* record,
                                   const MipParamBlock* params, PresolveCounts* counts,
                                   int32_t row, double* support_lower, double* support_upper);

// Draws every conclusion one row allows about its columns' bounds, for each
// row of the list: 0 nothing changed, 1 changed, -1 infeasible, 3, or a
// result of the singleton or doubleton routine outside 0..2. With out
// arrays (probing) rows are not tested, no singleton is followed up, and a
// singleton row that leaves reports its column's bounds there.
int mippresl_tighten_bounds_pass(MipPresolveWork* work, PresolveRecord* record,
                                 const MipParamBlock* params, PresolveCounts* counts,
                                 int32_t row_count, const int32_t* rows, double* out_lower,
                                 double* out_upper, int32_t* out_count, int32_t* out_list,
                                 int32_t* merge_list, int32_t list_capacity, int mark);

// The parallel column singletons of one row, merged or fixed by the MIP
// presolve's duplicate-column code (pnplib/mip/mipdub.h): 0, 1, 3, or -2
// for a ray of two columns.
int mipdub_merge_singleton_columns(MipPresolveWork* work, PresolveRecord* record,
                                   const MipParamBlock* params, PresolveCounts* counts,
                                   int32_t count, int32_t* list);
