// Continuous columns that every feasible point gives a whole value: an
// equality row whose only continuous term is one column, with a right-hand
// side (net of fixed columns) and integer coefficients that are whole
// multiples of that column's coefficient, forces the column to be integral
// once the integer columns are; a column shown so may leave another row with
// a single continuous term, so the rows are passed over until nothing more
// is shown.
#pragma once

#include <cstdint>

struct BnbState;

// Marks (n + m entries, the caller's): for column j, 1 integer or shown
// integral, 0 continuous and not shown, -1 fixed; for the slack of row i at
// n + i, 1 shown integral, 0 not, -1 an equality row (no slack). cnt (m, the
// caller's) is scratch; rhs (m doubles, the caller's) receives the
// right-hand sides net of the fixed columns. tol is the tolerance within
// which a ratio counts as whole. Rows of class CONT or MIXED whose single
// continuous column is shown integral become GKNAP. Returns the number of
// continuous columns shown integral (slacks not counted); 0 when the state
// holds no model.
int32_t divbandb_reduce_rows_by_fixed_columns(BnbState* state, int32_t* mark, int32_t* cnt,
                                              double* rhs, double tol);
