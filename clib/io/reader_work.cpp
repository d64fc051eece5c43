// The readers' work vectors: the sparse vector (linear-algebra family
// `linalg_spvec_`) and the quadratic term list of the MPS reader.
#include "reader_work.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

int linalg_spvec_init(SparseVector* vector) {
  vector->capacity = 0;
  vector->count = 0;
  vector->indices = nullptr;
  vector->values = nullptr;
  return QVERR_OK;
}

int linalg_spvec_resize(SparseVector* vector, int32_t n) {
  if (n == vector->capacity) return QVERR_OK;
  int rc = mem_realloc_doubles(&vector->values, n, "linalg", __LINE__);
  if (rc == QVERR_OK) rc = mem_realloc_ints(&vector->indices, n, "linalg", __LINE__);
  if (rc != QVERR_OK) {
    // Half a vector is of no use to the caller: it gets an empty one.
    linalg_spvec_free(vector);
    return rc;
  }
  vector->capacity = n;
  return QVERR_OK;
}

int linalg_spvec_free(SparseVector* vector) {
  mem_release(&vector->indices);
  mem_release(&vector->values);
  return linalg_spvec_init(vector);
}

int quadterms_clear(QuadTermList* list) {
  list->row = nullptr;
  list->col1 = nullptr;
  list->col2 = nullptr;
  list->value = nullptr;
  list->count = 0;
  list->capacity = 0;
  return QVERR_OK;
}

int quadterms_free(QuadTermList* list) {
  mem_release(&list->row);
  mem_release(&list->col1);
  mem_release(&list->col2);
  mem_release(&list->value);
  return quadterms_clear(list);
}

namespace {

// Resizes the four arrays to n entries. Each resize keeps its old array when
// it fails, so a refusal midway leaves some arrays larger than the capacity,
// which is harmless: the capacity only changes when all four succeeded.
int quadterms_resize(QuadTermList* list, int64_t n) {
  if (mem_realloc_ints(&list->row, n, "mpsread", __LINE__) != QVERR_OK ||
      mem_realloc_ints(&list->col1, n, "mpsread", __LINE__) != QVERR_OK ||
      mem_realloc_ints(&list->col2, n, "mpsread", __LINE__) != QVERR_OK ||
      mem_realloc_doubles(&list->value, n, "mpsread", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  list->capacity = static_cast<int32_t>(n);
  return QVERR_OK;
}

}  // namespace

int quadterms_append(QuadTermList* list, int32_t first, int32_t second, double value,
                     int32_t firstCapacity) {
  if (list->count >= list->capacity) {
    int64_t want = list->capacity == 0 ? firstCapacity : 2 * int64_t{list->capacity};
    if (want <= list->count) want = int64_t{list->count} + 1;
    if (want > INT32_MAX) return QVERR_NO_MEMORY;
    if (quadterms_resize(list, want) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  const int32_t t = list->count++;
  list->row[t] = list->currentRow;
  list->col1[t] = first;
  list->col2[t] = second;
  list->value[t] = value;
  return QVERR_OK;
}

int quadterms_trim(QuadTermList* list) {
  if (list->count == list->capacity || list->count == 0) return QVERR_OK;
  return quadterms_resize(list, list->count);
}
