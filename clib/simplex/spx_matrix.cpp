// The simplex's column store, built from a column-wise LP matrix with the
// logical columns appended.
#include "spx_matrix.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

namespace {

void release_parts(SpxMatrix* a) {
  mem_release(&a->vec);
  mem_release(&a->indexPool);
  mem_release(&a->posPool);
  mem_release(&a->valuePool);
}

}  // namespace

int spx_cols_build(SpxMatrix** out, int32_t m, int32_t n, const int32_t* colStart,
                   const int32_t* rowIndex, const double* value) {
  if (out == nullptr || m < 0 || n < 0) return QVERR_INTERNAL;
  if (n > 0 && colStart == nullptr) return QVERR_INTERNAL;
  if (static_cast<int64_t>(m) + n > INT32_MAX) return QVERR_INTERNAL;
  int64_t structural = n > 0 ? static_cast<int64_t>(colStart[n]) - colStart[0] : 0;
  for (int32_t j = 0; j < n; ++j) {
    if (colStart[j + 1] < colStart[j]) return QVERR_INDEX_RANGE;
  }
  if (structural > 0 && (rowIndex == nullptr || value == nullptr)) return QVERR_INTERNAL;
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t k = colStart[j]; k < colStart[j + 1]; ++k) {
      if (rowIndex[k] < 0 || rowIndex[k] >= m) return QVERR_INDEX_RANGE;
    }
  }

  SpxMatrix* a = nullptr;
  if (mem_calloc(&a, 1) != 0) return QVERR_NO_MEMORY;
  const int64_t total = structural + m;
  const int32_t numVec = n + m;
  if (mem_calloc(&a->vec, numVec) != 0 || mem_malloc(&a->indexPool, total) != 0 ||
      mem_malloc(&a->posPool, total) != 0 || mem_malloc(&a->valuePool, total) != 0) {
    release_parts(a);
    mem_free(a);
    return QVERR_NO_MEMORY;
  }
  a->numRows = m;
  a->numCols = n;
  a->numVec = numVec;
  a->nnz = total;

  int64_t at = 0;
  for (int32_t j = 0; j < n; ++j) {
    SpxMatVec& v = a->vec[j];
    v.count = colStart[j + 1] - colStart[j];
    v.index = a->indexPool + at;
    v.pos = a->posPool + at;
    v.value = a->valuePool + at;
    for (int32_t k = 0; k < v.count; ++k) {
      v.index[k] = rowIndex[colStart[j] + k];
      v.pos[k] = -1;
      v.value[k] = value[colStart[j] + k];
    }
    at += v.count;
  }
  for (int32_t i = 0; i < m; ++i) {
    SpxMatVec& v = a->vec[n + i];
    v.count = 1;
    v.index = a->indexPool + at;
    v.pos = a->posPool + at;
    v.value = a->valuePool + at;
    v.index[0] = i;
    v.pos[0] = -1;
    v.value[0] = 1.0;
    ++at;
  }
  *out = a;
  return QVERR_OK;
}

void spx_matrix_free(SpxMatrix** pm) {
  if (pm == nullptr || *pm == nullptr) return;
  release_parts(*pm);
  mem_free(*pm);
  *pm = nullptr;
}
