// The dual model (QVgetDualModel, quorv.h), the solve of a model through its
// dual, and the transpose of a column-wise matrix.
#pragma once

#include <cstdint>

#include "quorv.h"

// The bound class (1 to 9) of a column with bounds l and u: which row type
// its dual row has and which bound-dual columns it needs. 0 for none (bounds
// that are not a class, such as l = u = 0 is class 4 but l > u is none).
int dual_bound_class(double l, double u);

// Solves the model through its dual and then the model from the basis the
// dual gives (QV_IPARAM_PROB_TO_SOLVE 2). Same contract as QVoptimize.
int optimize_solve_via_dual(QuorvModel* model, int method, int* status);

// Counting-sort transpose of an m-row, n-column column-wise matrix into
// row-wise form: rowStart (m + 1), colIndex and rowValues (one per entry;
// rowValues may be null for the pattern alone). Column j holds the entries
// colStart[j] .. colStart[j] + colLen[j] - 1, or up to colStart[j + 1] when
// colLen is null. Column indices come out ascending within each row.
// Returns 0, or 2001 when the count array cannot be had.
int optimize_transpose_matrix(int32_t m, int32_t n, const int32_t* colStart,
                              const int32_t* colLen, const int32_t* rowIndex,
                              const double* values, int32_t* rowStart, int32_t* colIndex,
                              double* rowValues);
