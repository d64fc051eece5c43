// Allocation of the simplex's vector records.
#include "spx_vector.h"

#include "clib/base/mem.h"
#include "clib/base/qverr.h"

// Old pointers are overwritten, not freed, so a live record must go through spx_vector_release
// first.
int spx_vector_init(SpxVector* v, int32_t m) {
  v->count = 0;
  v->index = nullptr;
  v->value = nullptr;
  if (m < 0) return QVERR_INTERNAL;
  int32_t* index = nullptr;
  double* value = nullptr;
  if (mem_calloc(&index, m) != 0) return QVERR_NO_MEMORY;
  if (mem_calloc(&value, m) != 0) {
    mem_free(index);
    return QVERR_NO_MEMORY;
  }
  // Both arrays exist by now, so no failure leaves the record half filled.
  v->index = index;
  v->value = value;
  return QVERR_OK;
}

void spx_vector_release(SpxVector* v) {
  if (v == nullptr) return;
  mem_release(&v->index);
  mem_release(&v->value);
  v->count = 0;
}
