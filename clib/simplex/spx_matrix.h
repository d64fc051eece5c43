// The simplex's column store: the scaled constraint matrix of a work object,
// one vector per variable. Variables 0..n-1 are the structural columns and
// n+i is the logical variable of row i, whose column is the unit vector e_i.
//
// Each vector lists its entries as row indices with values, together with
// each entry's position in the row-wise copy of the matrix; the positions are
// -1 until that copy is built.
#pragma once

#include <cstdint>

struct SpxMatVec {
  int32_t count;   // entries
  int32_t* index;  // row of each entry (column store) or column (row copy)
  int32_t* pos;    // place of each entry in the other copy, -1 while unknown
  double* value;   // value of each entry
};

struct SpxMatrix {
  int32_t numRows;     // m
  int32_t numCols;     // n structural columns
  int32_t numVec;      // vectors held: n + m in the column store
  int64_t nnz;         // entries held, logical columns included
  SpxMatVec* vec;      // numVec vectors
  int32_t* indexPool;  // storage behind the vectors' arrays
  int32_t* posPool;
  double* valuePool;
};

// Builds the column store of an LP with m rows and n structural columns from a
// column-wise matrix (column j holds rowIndex/value[colStart[j]..colStart[j+1]))
// and appends the logical column of every row. Returns 0; 2012 when a start is
// decreasing or a row index lies outside 0..m-1; 2015 for negative sizes;
// 2001 when memory runs out. *out is set only on success.
int spx_cols_build(SpxMatrix** out, int32_t m, int32_t n, const int32_t* colStart,
                   const int32_t* rowIndex, const double* value);

// Releases a store made by spx_cols_build and nulls the pointer; null is ignored.
void spx_matrix_free(SpxMatrix** pm);
