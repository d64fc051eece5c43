// Model data queries: what a loaded model holds, read back into caller
// buffers, and the lookup aids (name tables, the row cursor block, the
// nonlinear row pattern) that the queries build on first use and keep in the
// model until its data change.
#pragma once

#include <cstdint>
#include <new>

#include "api_guard.h"
#include "model.h"
#include "qverr.h"

// The check that opens most queries: 2010 for a null model, 2009 for a model
// without data or with its queries blocked (negative queryState), else 0.
int query_check_model(const QuorvModel* model);
// True when the model's queries are blocked (inside a working model's callback).
bool query_blocked(const QuorvModel* model);

// Entries in use of column j (its spare room not counted).
inline int32_t query_col_len(const QuorvModel* model, int32_t j) {
  if (model->colLen != nullptr) return model->colLen[j];
  return model->colStart[j + 1] - model->colStart[j];
}

// Bytes of a name pool as the queries report and copy it: the offset of the
// last name plus its length plus its terminator; 0 without names.
int32_t query_name_pool_length(char* const* names, const char* text, int32_t count);

// Makes the row cursor block when the model has none: the column cursors
// start at 0 and the row counts are counted over every column. 0 or 2001.
int query_ensure_row_cursor(QuorvModel* model);
// Finds row `row` in column `col` starting from the column's cursor, which is
// left where the search stopped (the model's columns must be sorted). Returns
// the position of the entry relative to the column start, or -1 when the
// column has no entry in that row.
int32_t query_find_row_in_column(QuorvModel* model, int32_t col, int32_t row);

// Bounds and objective coefficient of column j: 2010, 2009, 2012 or 0.
int query_get_var_lower_bound(QuorvModel* model, int32_t j, double* value);
int query_get_var_upper_bound(QuorvModel* model, int32_t j, double* value);
int query_get_obj_coef(QuorvModel* model, int32_t j, double* value);
// Counts the columns typed C, B and I; without column types every column is
// continuous. Null counts are skipped. 2010, 2009 or 0.
int query_count_var_types(QuorvModel* model, int32_t* numCont, int32_t* numBin,
                          int32_t* numInt);
// The linear data of the model into the caller's buffers, as QVgetLPData
// hands them out (null buffers are skipped; the columns come packed, without
// their spare room): 2010, 2009 or 0.
int query_get_lp_data(QuorvModel* model, int* objSense, double* objConst, double* obj,
                      double* rhs, char* rowTypes, int* colStart, int* colLen, double* values,
                      int* rowIndex, double* lower, double* upper);
// The index of the cone named `name`, building the cone-name table on first
// use. -1 and 2009 without cone names; -1 and 2012 when the name is absent.
int query_get_cone_index(QuorvModel* model, const char* name, int32_t* index);
