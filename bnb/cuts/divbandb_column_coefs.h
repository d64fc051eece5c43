// The search's LP rows read by column: for each column the rows it enters,
// ascending, each once, with the row's coefficient of the column (repeated
// entries of a row summed in the row's order, as a scan of the row sums
// them). The row families that walk from a column to its rows look up the
// pivot's coefficient in each of them here instead of scanning every row.
// A copy describes the rows as they were when it was built: it is made once
// per separation stage, while the rows stay as they are.
#pragma once

#include <cstdint>
#include <vector>

struct LMatrix;

struct LpColumnCoefs {
  int32_t nrows = 0;
  int32_t ncols = 0;
  std::vector<int32_t> start;  // ncols + 1
  std::vector<int32_t> row;
  std::vector<double> value;
};

// Builds the copy of rows 0 .. m-1 of the row-wise matrix over n columns
// (entries outside the columns are left out).
void divbandb_build_column_coefs(const LMatrix* rows, int32_t m, int32_t n, LpColumnCoefs* out);

// The given copy when it was made for rows 0 .. m-1 (as many as the matrix
// has) of n columns; otherwise *own, built now from the rows.
const LpColumnCoefs* divbandb_column_coefs_for(const LpColumnCoefs* given, const LMatrix* rows,
                                               int32_t m, int32_t n, LpColumnCoefs* own);

// The coefficient of column j in row r; 0 when the row does not hold it.
inline double divbandb_column_coef(const LpColumnCoefs& c, int32_t r, int32_t j) {
  if (j < 0 || j >= c.ncols) return 0.0;
  int32_t lo = c.start[j], hi = c.start[j + 1];
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (c.row[mid] < r) lo = mid + 1;
    else hi = mid;
  }
  return lo < c.start[j + 1] && c.row[lo] == r ? c.value[lo] : 0.0;
}
