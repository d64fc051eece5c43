// Growing and packing the plain arrays of the model record and of the records
// that hang on it, which every change of a model's size goes through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "clib/base/mem.h"

// Resizes *array to `want` entries (at least one), keeping its first `valid`
// and setting the others to `fill`. Returns 0 or 2001 (the array stays as it
// was then).
template <typename T>
int mem_grow_array(T** array, int64_t valid, int64_t want, T fill) {
  want = std::max<int64_t>(want, 1);
  const int rc = mem_realloc(array, want);
  if (rc != 0) return rc;
  for (int64_t k = std::max<int64_t>(valid, 0); k < want; ++k) (*array)[k] = fill;
  return 0;
}

// Moves the surviving entries of an array down to their new positions: `map`
// gives each old index its new one, -1 for an entry that goes; at most
// `limit` entries are looked at. Null is ignored.
template <typename T>
void mem_pack_by_map(T* array, const std::vector<int32_t>& map, int64_t limit) {
  if (array == nullptr) return;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(map.size()), limit);
  for (int64_t i = 0; i < n; ++i)
    if (map[i] >= 0 && map[i] != i) array[map[i]] = array[i];
}
