// Typed array allocation: one pattern across the library, call, test the
// code, pass 2001 up.
#include "mem.h"

#include <limits>

#include "qverr.h"

// Sizes, allocates and resizes plain heap arrays, reporting failure by return code. The raw
// functions settle a count of 0 first, so a byte size of 0 after that means a negative count, an
// empty entry type or an oversized request, and becomes 2001 without calling the heap. The typed
// forms end in these raw functions.
size_t mem_bytes_for(int64_t n, size_t entry) {
  // No object may exceed PTRDIFF_MAX bytes (pointer differences inside it
  // must fit), so larger requests are refused here rather than by the heap.
  constexpr size_t kMaxBytes = static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max());
  if (n <= 0 || entry == 0) return 0;
  // Dividing the limit avoids overflow in the product: with 8-byte entries and a 64-bit ptrdiff_t,
  // n = 2^60 - 1 passes and 2^60 gives 0.
  if (static_cast<uint64_t>(n) > kMaxBytes / entry) return 0;
  return static_cast<size_t>(n) * entry;
}

int mem_calloc_raw(void** pp, int64_t n, size_t entry) {
  if (n == 0) {
    *pp = nullptr;
    return QVERR_OK;
  }
  size_t bytes = mem_bytes_for(n, entry);
  void* p = bytes == 0 ? nullptr : std::calloc(static_cast<size_t>(n), entry);
  *pp = p;
  return p == nullptr ? QVERR_NO_MEMORY : QVERR_OK;
}

// Overwrites *pp without freeing it, even on failure, so it must not hold the only pointer to a
// live array.
int mem_malloc_raw(void** pp, int64_t n, size_t entry) {
  if (n == 0) {
    *pp = nullptr;
    return QVERR_OK;
  }
  size_t bytes = mem_bytes_for(n, entry);
  void* p = bytes == 0 ? nullptr : std::malloc(bytes);
  *pp = p;
  return p == nullptr ? QVERR_NO_MEMORY : QVERR_OK;
}

int mem_realloc_raw(void** pp, int64_t n, size_t entry) {
  if (n == 0) {
    std::free(*pp);
    *pp = nullptr;
    return QVERR_OK;
  }
  // Entries gained by growing are uninitialized on either path.
  if (*pp == nullptr) return mem_malloc_raw(pp, n, entry);
  size_t bytes = mem_bytes_for(n, entry);
  if (bytes == 0) return QVERR_NO_MEMORY;  // the old array stays valid
  void* p = std::realloc(*pp, bytes);
  if (p == nullptr) return QVERR_NO_MEMORY;  // the old array stays valid
  *pp = p;
  return QVERR_OK;
}

#define MEM_FAMILY(suffix, T)                                           \
  int mem_calloc_##suffix(T** pp, int64_t n, const char*, int) {        \
    return mem_calloc(pp, n);                                           \
  }                                                                     \
  int mem_realloc_##suffix(T** pp, int64_t n, const char*, int) {       \
    return mem_realloc(pp, n);                                          \
  }                                                                     \
  int mem_malloc_##suffix(T** pp, int64_t n, const char*, int) {        \
    return mem_malloc(pp, n);                                           \
  }

MEM_FAMILY(bytes, char)
MEM_FAMILY(ptrs, void*)
MEM_FAMILY(doubles, double)
MEM_FAMILY(ints, int32_t)

#undef MEM_FAMILY

int mem_rebase_name_ptrs(char*** table, char* newPool, int64_t oldCount, int64_t newCount,
                         const char*, int) {
  if (newCount == 0) {
    mem_release(table);
    return QVERR_OK;
  }
  // With no old table there are no offsets to carry over, so even entry 0 is left unset.
  if (*table == nullptr) return mem_malloc(table, newCount);
  char** fresh = nullptr;
  if (mem_malloc(&fresh, newCount) != QVERR_OK) return QVERR_NO_MEMORY;
  char** old = *table;
  int64_t keep = oldCount < newCount ? oldCount : newCount;
  fresh[0] = newPool;
  // Offsets 0, 5 and 9 in the old pool become newPool, newPool + 5 and newPool + 9.
  for (int64_t i = 1; i < keep; ++i) fresh[i] = newPool + (old[i] - old[0]);
  std::free(old);
  *table = fresh;
  return QVERR_OK;
}
