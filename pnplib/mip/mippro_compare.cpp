// The two sort orders of probing: literals by their column, and candidate
// pairs by key. Both are total orders on exact ints, as qsort needs.
#include <cstdint>

#include "pnplib/mip/mippro.h"

namespace {

int32_t literal_column(int32_t x) { return x < 0 ? -x - 1 : x; }

int three_way(int32_t a, int32_t b) { return (a > b) - (a < b); }

}  // namespace

int compare_literals_by_column(const void* a, const void* b) {
  return three_way(literal_column(*static_cast<const int32_t*>(a)),
                   literal_column(*static_cast<const int32_t*>(b)));
}

int compare_pairs_by_key(const void* a, const void* b) {
  const int32_t* p = static_cast<const int32_t*>(a);
  const int32_t* q = static_cast<const int32_t*>(b);
  const int by_key = three_way(p[1], q[1]);
  return by_key != 0 ? by_key : three_way(p[0], q[0]);
}
