// Developer routines for inspecting a running simplex: a one-line iteration
// trace, recomputations of basic values, multipliers, reduced costs and row
// residuals from scratch for comparison with the values the simplex keeps up
// to date, table dumps of variables, rows and the whole tableau, small typed
// array reductions, a sparse axpy and an iteration counter.
//
// Nothing in the library calls them; a developer drops a call into a driver
// while chasing a numerical fault. They read the work object and leave the
// solve alone: only the tableau dump sets workStatus for its duration, and
// the axpy and the counter write their targets.
//
// Output goes to standard output or to a file named by the caller, opened
// with the caller's fopen mode. A file that does not open gets nothing
// written; caller text is always written as data, never used as a format.
#pragma once

#include <cstdint>

#include "clib/simplex/spx_vector.h"

struct SimplexWork;

// Recomputes the row residuals A x - b from the statuses and bounds. The
// first call on a work object only makes the value array and returns 0;
// later calls print a marker line per row whose residual exceeds the
// feasibility tolerance, then the objective line. 1 when a row violated.
int spx_dbg_check_residuals(SimplexWork* work);

// One trace line after a dual pivot (nothing after a bound flip, at print
// level 0, or outside a run).
void spx_dbg_trace_iteration(SimplexWork* work);

// Sum of squares of the vector's entries (m positions when dense). With a
// path it also writes the iteration, the factor's update count and the norm
// to that file, opened with `mode` ("w" when null).
double spx_dbg_vector_norm(SimplexWork* work, const SpxVector* vec, int32_t m, const char* path,
                           const char* mode);

// The vector densely over positions 0..m-1, one line each; then a blank line.
void spx_dbg_write_vector(const SpxVector* vec, int32_t m, const char* path, const char* mode);
// Two vectors side by side, the same way.
void spx_dbg_write_vector_pair(const SpxVector* a, const SpxVector* b, int32_t m,
                               const char* path, const char* mode);

// Kinds of spx_dbg_write_array.
constexpr int SPX_DBG_DOUBLES = 0;
constexpr int SPX_DBG_INTS = 1;
constexpr int SPX_DBG_CHARS = 2;
// A typed array, one entry per line; then a blank line. Nothing for a null
// array or a file that does not open.
void spx_dbg_write_array(const void* array, int32_t count, const char* path, const char* mode,
                         int type);

// The row labels, the basic values and weights, then one line per variable
// with its FTRAN'd column (through QVdoFTRAN of the work object's model) and
// its pivot-row entry.
void spx_dbg_write_tableau(SimplexWork* work, const char* path, const char* mode);

// Basic values (or, in dual phase 1, the auxiliary values) recomputed with
// one FTRAN against the updated ones. Mode "w" or "a" writes to the file at
// path, any other mode to standard output.
void spx_dbg_check_basic_values(SimplexWork* work, const char* path, const char* mode);
// The same for the dual phase-1 auxiliary values.
void spx_dbg_check_phase1_values(SimplexWork* work, const char* path, const char* mode);

// One line per variable with its classification, then the totals.
void spx_dbg_write_variables(SimplexWork* work, const char* path, const char* mode);
// The totals of spx_dbg_write_variables at the given tolerances, one line.
void spx_dbg_print_status(SimplexWork* work, double dualTol, double primalTol);
// The sum of the dual infeasibilities of the nonbasic variables alone.
double spx_dbg_sum_dual_infeas(SimplexWork* work, double tol);

// Reductions over "int" (int32_t) or "double" arrays; an empty or null array
// or another type name answers the start value (-1e50 for the maxima, 1e50
// for the minima).
double spx_dbg_array_max(const char* type, const void* array, int32_t count);
double spx_dbg_array_min(const char* type, const void* array, int32_t count);
double spx_dbg_array_max_abs(const char* type, const void* array, int32_t count);
double spx_dbg_array_min_abs(const char* type, const void* array, int32_t count);

// Reduced costs of all n + m variables from scratch into out, and the sum of
// their dual infeasibilities into *sum. Returns 0; 2010 for a null argument,
// 2001 when memory runs out and 1 when the factor cannot solve (out and *sum
// untouched then).
int spx_dbg_recompute_redcosts(SimplexWork* work, double* out, double* sum);

// Prints the nonnegative entries after label1 and, decoded as -v - 1, the
// negative ones after label2.
void spx_dbg_print_split_list(const char* label1, const char* label2, const int32_t* list,
                              int32_t count);

// target += x * source over sparse or dense records of the work object's
// positions; the target's arrays must have room for the union of both.
void spx_sparse_axpy(SimplexWork* work, SpxVector* target, const SpxVector* source, double x);

// Writes the text as it is to the file.
void spx_dbg_write_text(const char* text, const char* path, const char* mode);

// Counts one iteration of the given kind (1, 0 or 2) in the iteration
// counters of the topmost owner of the work object's model.
void spx_count_iteration(SimplexWork* work, int kind);

// Recomputed basic values (primal) or multipliers (dual) and the sum of their
// squares, printed. 1 without a factorized basis (workStatus other than 2, 3
// or 5), or when the factor cannot solve; else 0.
int spx_dbg_primal_norm(SimplexWork* work);
int spx_dbg_dual_norm(SimplexWork* work);
