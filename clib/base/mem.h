// Typed array allocation of the library.
//
// Every helper takes the address of the caller's array pointer and an entry
// count, stores the new array (or null) through that address and returns 0,
// or 2001 when the heap refuses. A count of 0 stores null. The source-file
// text and line name the requester for debugging and are not recorded.
// Arrays are plain heap blocks that the owner releases with mem_free (or
// with a resize to 0 entries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Bytes for n entries of the given size, or 0 when the size does not fit.
size_t mem_bytes_for(int64_t n, size_t entry);

// Releases an array made by the helpers; null is ignored.
inline void mem_free(void* p) { std::free(p); }

// Releases the array behind *pp and nulls the pointer.
template <typename T>
inline void mem_release(T** pp) {
  if (pp != nullptr && *pp != nullptr) {
    std::free(*pp);
    *pp = nullptr;
  }
}

int mem_calloc_raw(void** pp, int64_t n, size_t entry);
int mem_malloc_raw(void** pp, int64_t n, size_t entry);
// Resize keeps the old array, unchanged, when the heap refuses: the caller's
// data stays valid and the result is 2001.
int mem_realloc_raw(void** pp, int64_t n, size_t entry);

// Typed forms for any element type that is copied bytewise.
template <typename T>
inline int mem_calloc(T** pp, int64_t n) {
  return mem_calloc_raw(reinterpret_cast<void**>(pp), n, sizeof(T));
}
template <typename T>
inline int mem_malloc(T** pp, int64_t n) {
  return mem_malloc_raw(reinterpret_cast<void**>(pp), n, sizeof(T));
}
template <typename T>
inline int mem_realloc(T** pp, int64_t n) {
  return mem_realloc_raw(reinterpret_cast<void**>(pp), n, sizeof(T));
}

int mem_calloc_bytes(char** pp, int64_t n, const char* file, int line);
int mem_realloc_bytes(char** pp, int64_t n, const char* file, int line);
int mem_malloc_bytes(char** pp, int64_t n, const char* file, int line);
int mem_calloc_ptrs(void*** pp, int64_t n, const char* file, int line);
int mem_realloc_ptrs(void*** pp, int64_t n, const char* file, int line);
int mem_malloc_ptrs(void*** pp, int64_t n, const char* file, int line);
int mem_calloc_doubles(double** pp, int64_t n, const char* file, int line);
int mem_realloc_doubles(double** pp, int64_t n, const char* file, int line);
int mem_malloc_doubles(double** pp, int64_t n, const char* file, int line);
int mem_calloc_ints(int32_t** pp, int64_t n, const char* file, int line);
int mem_realloc_ints(int32_t** pp, int64_t n, const char* file, int line);
int mem_malloc_ints(int32_t** pp, int64_t n, const char* file, int line);

// Rebuilds a table of text pointers after the pool they point into moved to
// newPool: entry 0 becomes newPool and entry i (below both counts) keeps its
// offset from entry 0. Entries from min(oldCount, newCount) on are left for
// the caller. On failure the old table is kept and 2001 returned.
int mem_rebase_name_ptrs(char*** table, char* newPool, int64_t oldCount, int64_t newCount,
                         const char* file, int line);
