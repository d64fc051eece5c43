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
  struct SpxLengthPack* lengthPack = nullptr;  // see spx_matrix_length_pack
};

// The first `count` vectors of a store regrouped by entry count, for a pass
// that forms a_j'y for every column against a dense y: the vectors of one
// length lie one after the other with their entries packed, so the inner
// loop runs a fixed number of times within a group and the entries stream
// in order. Vectors longer than kSpxPackLongest are only listed.
constexpr int32_t kSpxPackLongest = 32;

struct SpxLengthPack {
  int32_t count;                           // vectors 0..count-1 covered
  int32_t groupStart[kSpxPackLongest + 2];  // by length: first place in vecs
  int32_t* vecs;                           // packed vectors by length, index order within one
  int32_t* index;                          // their entries, in that order
  double* value;
  int32_t longCount;                       // vectors longer than kSpxPackLongest
  int32_t* longVecs;
};

// The pack of the store's first count vectors, built on first use and kept
// with the store until spx_matrix_drop_length_pack. The pack holds copies
// of the values: whoever changes the store's entries drops it (the dual
// simplex drops it at each set-up). Null when count is outside 1..numVec or
// memory runs out.
const SpxLengthPack* spx_matrix_length_pack(SpxMatrix* a, int32_t count);
void spx_matrix_drop_length_pack(SpxMatrix* a);

// out[j] = a_j'y for every vector j of the pack against a dense y, each sum
// from 0.0 in the vector's own entry order (so the same to the last bit as
// a walk of the vector itself); `columns` are the store's vectors, for the
// long ones.
void spx_length_pack_products(const SpxLengthPack& pack, const SpxMatVec* columns,
                              const double* y, double* out);

// Builds the column store of an LP with m rows and n structural columns from a
// column-wise matrix (column j holds rowIndex/value[colStart[j]..colStart[j+1]))
// and appends the logical column of every row. Returns 0; 2012 when a start is
// decreasing or a row index lies outside 0..m-1; 2015 for negative sizes;
// 2001 when memory runs out. *out is set only on success.
int spx_cols_build(SpxMatrix** out, int32_t m, int32_t n, const int32_t* colStart,
                   const int32_t* rowIndex, const double* value);

// Releases a store made by spx_cols_build and nulls the pointer; null is ignored.
void spx_matrix_free(SpxMatrix** pm);
