// The fix-and-propagate search: a depth-first enumeration over the integer
// columns whose integer range is exactly one, with row propagation through
// the activity sums of the LP copy, an optimistic objective bound, and the
// completion of the remaining columns from the rows at every complete
// assignment. The search driver, the tree and the enumeration heuristic
// use it as a heuristic (points go to the incumbent handler with source 9);
// the component split uses it without cutoff as an exact solver.
#pragma once

#include <cstdint>

struct BnbState;

// Source code of the points this search hands to the incumbent handler.
constexpr int32_t TKLS_SOURCE_SEARCH = 9;

// The search. x: an LP point or null; rc: reduced costs or null (read only
// with x). iwork must hold columns + rows ints, and after the column
// listing also 2 nint + the listed columns + twice the candidates; dwork
// columns + max(rows, 2 nint) doubles (it holds the point in its first n).
// stop_at_first ends the search at the first accepted point. no_cutoff:
// the state's cutoff and incumbent are left alone and the best point goes to
// best_point / best_value (found 1 when written). rhs: right-hand sides over
// the rows of the LP copy, or null (the model's).
// *status: 1 when a complete, checked point was reached and the search then
// ran to its end; 0 otherwise (nothing reached, not applicable, stopped).
// Returns 0, 2017 or 2023 (bounds given back first), 2001, or the incumbent
// handler's error.
int tklsknap_fix_and_propagate_search(BnbState* state, const double* x, const double* rc,
                                      int32_t* status, int32_t* iwork, int32_t iwork_len,
                                      double* dwork, int32_t dwork_len, int32_t stop_at_first,
                                      int32_t no_cutoff, int32_t* found, const double* rhs,
                                      double* best_value, double* best_point);

// Lists the unfixed columns that are not search candidates (integer range
// other than one, or continuous) in the order the completion assigns them:
// columns that an equality row determines first (peeled one at a time), then
// the columns that stand in one row only. row_count holds one int per row.
// 1 with the list, or 0 (count 0) when the completion cannot treat them.
int tklsknap_collect_unfixed_columns(BnbState* state, int32_t* row_count, int32_t* list,
                                     int32_t* count);

// Row checks on the activity sums of the LP copy, against right-hand sides
// rhs with the search state's integer bounds. Return -1 - r when row r is
// infeasible, else 0; the column variant returns 1 + (its row count) when
// every row of the column is settled. *tightest and *excess name the
// tightest row (-1 none); weights (per row, may be null) add to tightness.
int tklsknap_check_column_rows(BnbState* state, int32_t column, const double* rhs,
                               int32_t* tightest, double* excess, const double* weights);
int tklsknap_check_all_rows(BnbState* state, const double* rhs, int32_t* tightest);

// Gives the listed columns values inside their rows' limits at the values
// already in `point` (columns not listed are taken as assigned). 1 done,
// 0 when a column has no admissible value.
int tklsknap_complete_point(BnbState* state, double* point, const int32_t* list, int32_t count,
                            const double* rhs);
