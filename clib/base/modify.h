// Changing a loaded model in place: coefficients, right-hand sides, row and
// column types, bounds, objective, one cone, one set, the semicontinuous
// columns, and the storage of the column-wise matrix (exports in quorv.h).
//
// Every change marks the solution records stale in the way fixed for its
// call. Right-hand-side, row-type, bound and objective changes are written
// into the simplex work object kept on the model (scaled, with its negated
// 'G' rows and its negated columns), so that the next solve starts warm from
// the kept basis; changes of the matrix release the work object.
#pragma once

#include <cstdint>

struct QuorvModel;

// Coefficients of one column in the listed rows (the body of QVmodifyAij and
// QVmodifyAj). A value of exactly 0 removes an entry; null values remove all
// listed entries. Every row is checked before anything changes. Returns 0,
// 2010, 2012 or 2001.
int modify_set_column_coefs(QuorvModel* model, int32_t numRows, int32_t column,
                            const int32_t* rows, const double* values);

// Bounds of the listed columns (the bodies of QVmodifyUpperBounds and
// QVmodifyLowerBounds, also called by the loaders and the column-type change).
// Every entry is checked before anything changes. Returns 0, 2010, 2012 or
// 2047 (a semicontinuous column while `scLoading` is clear).
int modify_set_upper_bounds(QuorvModel* model, const int32_t* columns, int32_t count,
                            const double* values);
int modify_set_lower_bounds(QuorvModel* model, const int32_t* columns, int32_t count,
                            const double* values);

// Storage sizes of the column arrays, the row arrays and the matrix slots
// (the body of QVsetProbAllocSizes); -1 leaves a size alone. Storage grows
// to a larger request and shrinks towards a smaller positive one, never
// below what is in use. Returns 0, 2010 or 2001 (what was resized before
// the failure stays resized).
int modify_set_alloc_sizes(QuorvModel* model, int32_t columns, int32_t rows, int32_t nonzeros);

// Opens room in the columns so that column j can take extra[j] further
// entries without a shift (the body of QVaddEmptySpacesAcolumns). Returns 0,
// 2010 or 2001.
int modify_add_column_spaces(QuorvModel* model, const int32_t* extra);
