/*
 * Turns a row-wise matrix into column lists in two passes over its entries. The first counts the
 * distinct rows of each column, a running sum makes offsets of the counts, and the second fills in
 * rows and values in ascending row order, which the binary search of the coefficient look-up
 * relies on. A ready copy is handed back when its sizes fit; otherwise one is built into the
 * caller's storage.
 */
#include "bnb/cuts/divbandb_column_coefs.h"

#include <algorithm>

#include "clib/base/lmatrix.h"

void divbandb_build_column_coefs(const LMatrix* rows, int32_t m, int32_t n, LpColumnCoefs* out) {
  out->nrows = 0;
  out->ncols = std::max(n, 0);
  out->start.assign(static_cast<size_t>(out->ncols) + 1, 0);
  out->row.clear();
  out->value.clear();
  if (rows == nullptr || rows->value == nullptr || m <= 0 || n <= 0) return;
  m = std::min(m, rows->nvec);
  out->nrows = m;
  // The last row each column was met in: a row met again adds to its entry.
  std::vector<int32_t> last(static_cast<size_t>(n), -1);
  for (int32_t r = 0; r < m; ++r)
    for (int32_t e = rows->start[r]; e < rows->start[r + 1]; ++e) {
      const int32_t j = rows->index[e];
      if (j < 0 || j >= n || last[j] == r) continue;
      last[j] = r;
      ++out->start[j + 1];
    }
  // Counts 2, 0, 1 become the offsets 0, 2, 2, 3.
  for (int32_t j = 0; j < n; ++j) out->start[j + 1] += out->start[j];
  const int32_t nnz = out->start[n];
  out->row.assign(static_cast<size_t>(nnz), 0);
  out->value.assign(static_cast<size_t>(nnz), 0.0);
  std::vector<int32_t> next(out->start.begin(), out->start.end() - 1);
  std::fill(last.begin(), last.end(), -1);
  for (int32_t r = 0; r < m; ++r)
    for (int32_t e = rows->start[r]; e < rows->start[r + 1]; ++e) {
      const int32_t j = rows->index[e];
      if (j < 0 || j >= n) continue;
      // Rows come in order, so this row's entry is the last one written for j, at next[j] - 1.
      if (last[j] == r) {
        out->value[next[j] - 1] += rows->value[e];
        continue;
      }
      last[j] = r;
      // 0.0 + v: the sum a scan of the row starts from (a -0.0 reads +0.0).
      out->row[next[j]] = r;
      out->value[next[j]] = 0.0 + rows->value[e];
      ++next[j];
    }
}

const LpColumnCoefs* divbandb_column_coefs_for(const LpColumnCoefs* given, const LMatrix* rows,
                                               int32_t m, int32_t n, LpColumnCoefs* own) {
  const int32_t covered = rows != nullptr && rows->value != nullptr && m > 0 && n > 0
                              ? std::min(m, rows->nvec)
                              : 0;
  // Only sizes are compared, so the caller must not pass a copy older than the last change to the
  // rows.
  if (given != nullptr && given->nrows == covered && given->ncols == std::max(n, 0)) return given;
  divbandb_build_column_coefs(rows, m, n, own);
  return own;
}
