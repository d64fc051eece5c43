// The instruction lists' copies of the model's data, kept in step with the
// changes the ground makes to the model (clib/base reaches these through its
// table of routines from above, clib/base/solver_hooks.h). Each is called on
// a model whose lists follow its changes (loaded, and not the reformulated
// copy of another model).
#pragma once

#include <cstdint>
#include <vector>

struct QuorvModel;

// The variables' bounds of the listed columns, from the values as given
// (NaN and infinities as the linear loader stores them).
void loadnlp_follow_bounds(QuorvModel* model, bool upper, const int32_t* cols,
                           const double* values, int32_t count);
// The rows' type letters of the listed rows.
void loadnlp_follow_row_types(QuorvModel* model, const int32_t* rows, const char* types,
                              int32_t count);
// The variables' start values, as many as the lists hold of the n given.
void loadnlp_follow_start_point(QuorvModel* model, const double* values, int32_t n);
// `n` columns from column `first`, already stored in the model, enter the
// lists: their variables, and one term group per coefficient in the
// objective's and the rows' lists. Returns 0 or an error code.
int loadnlp_follow_added_columns(QuorvModel* model, int32_t first, int32_t n, const char* types,
                                 const double* obj);
// The deletion of columns: the variables are packed through `map` (old
// column to new, -1 deleted; variables behind the model's columns, the
// linearization's, move down by `deleted`), every list's column pushes are
// renumbered and the lists compacted. Returns 0 or an error code.
int loadnlp_follow_deleted_columns(QuorvModel* model, const std::vector<int32_t>& map,
                                   int32_t deleted);
// The deletion of rows: the constraint lists of deleted rows go with them,
// so that row i's list stays the list of model row i. Returns 0 or an error
// code.
int loadnlp_follow_deleted_rows(QuorvModel* model, const std::vector<int32_t>& map,
                                int32_t newRows);
// The lists' own copy of the row types when it covers `rows` rows; null
// otherwise.
char* loadnlp_row_kinds(QuorvModel* model, int32_t rows);
// Releases the model's instruction data and the lists derived from it.
void loadnlp_release(QuorvModel* model);
