// "DISAGG" cuts: x_c <= u_c * y for the columns a disaggregation row switches
// with its binary y, and, in other rows, the capacity left to a group of
// columns that share one bounding binary, times that binary. Cuts go
// through divbandb_add_cut as <= rows.
#pragma once

#include <cstdint>

struct BnbState;
struct CutFamilyCounts;
struct CutPassContext;
struct CutWorkspace;

// Row r's unfixed columns with their coefficients times `sign` into cols
// and coefs. Returns the count, or 0 for a row with a complemented entry.
int32_t divbandb_signed_row(const BnbState* state, int32_t r, const double* lower,
                            const double* upper, int32_t sign, int32_t* cols, double* coefs);
// Row r's unfixed columns with coefficients in <= orientation (>= and
// equality rows negated) and its oriented right-hand side from row_rhs
// (net of the fixed columns). Returns the count; cols and coefs hold the
// row's length.
int32_t divbandb_oriented_row(const BnbState* state, int32_t r, const double* lower,
                              const double* upper, const double* row_rhs, int32_t* cols,
                              double* coefs, double* beta);
// The entry of the row's one binary column (bounds 0 and 1); -1 with none
// or more than one.
int32_t divbandb_row_binary(const BnbState* state, int32_t k, const int32_t* cols,
                            const double* lower, const double* upper);
// True when the oriented row sum coefs x <= beta forces entry c to 0 while
// binary entry y is off (0 for a coefficient <= 0, else 1): c has a positive
// coefficient and a finite upper bound, and the other columns at their
// least contributions leave it no room.
bool divbandb_row_switches_column(const BnbState* state, int32_t k, const int32_t* cols,
                                  const double* coefs, double beta, int32_t y, int32_t c,
                                  const double* lower, const double* upper);

// For every column a disaggregation row switches: its binary y (per_col
// y + 1 without per_row; with per_row the row r + 1, and per_row[r] = y + 1
// when y's oriented coefficient is <= 0, -(y + 1) otherwise); among several
// rows the one with the least u_c * x_y (per_col_value).
int divbandb_collect_binary_bounds(BnbState* state, const double* lower, const double* upper,
                                   const double* x, const double* row_rhs, int32_t* per_col,
                                   double* per_col_value, int32_t* per_row);

// The cuts of one disaggregation row (oriented, k entries). bounding, when
// given, is the per-column output of the collection (a filed column's entry
// is negated). Returns the answer of the last divbandb_add_cut, 0 when no
// cut was tried.
int divbandb_disaggregation_cut_for_row(BnbState* state, int32_t* count, int32_t limit,
                                        double min_violation, int32_t k, const int32_t* cols,
                                        const double* coefs, double beta, const double* x,
                                        const double* lower, const double* upper,
                                        double* violation_sum, double* row_rhs,
                                        int32_t* bounding);

// Walks the workspace's row order from *position over the disaggregation
// rows; returns the rows that gave cuts and writes back where it stopped.
int32_t divbandb_disaggregation_rows(BnbState* state, int32_t* position, int32_t* count,
                                     int32_t limit, double min_violation, CutFamilyCounts* stats,
                                     int32_t* caller_count, const double* x, CutWorkspace* ws,
                                     int32_t* bounding, double* bounding_value);

// The group cuts over positions [from, to) of the row order; returns the
// cuts filed.
int32_t divbandb_disaggregation_over_binaries(BnbState* state, int32_t from, int32_t to,
                                              int32_t* count, int32_t limit,
                                              double min_violation, const double* x,
                                              CutWorkspace* ws, CutFamilyCounts* stats,
                                              int rhs_holds_fixed);

// Entries of separation stage A: *found gets the cuts filed; 0, or 2001.
int divbandb_separate_disaggregation_rows(BnbState* state, CutPassContext* ctx,
                                          int32_t* row_position, int32_t* found);
int divbandb_separate_disaggregation(BnbState* state, CutPassContext* ctx, int32_t* found);
