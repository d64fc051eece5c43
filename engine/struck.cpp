/*
 * Builds a successor graph over pair positions, and separately peels off the pairs solvable one at
 * a time. Arrays are 1-based, with the variables of k in count[k] entries of list from start[k].
 */
#include "struck.h"

namespace telvar {

void struckDependencies(int32_t n, const int32_t *list, const int32_t *start, const int32_t *count,
                        const int32_t *varToPosition, int32_t *first, int32_t *last,
                        std::vector<int32_t> &succ) {
  // Slot 0 is filler, so successors start at 1. A k without any gets last = first - 1, an empty
  // range.
  succ.assign(1, 0);
  for (int32_t k = 1; k <= n; ++k) {
    first[k] = int32_t(succ.size());
    for (int32_t p = start[k]; p < start[k] + count[k]; ++p) {
      const int32_t pos = varToPosition[list[p]];
      if (pos > 0) succ.push_back(pos);
    }
    last[k] = int32_t(succ.size()) - 1;
  }
}

void struckReduce(int32_t n, int32_t N, const int32_t *order, const int32_t *pairVar,
                  const int32_t *pairRow, const int32_t *list, const int32_t *start,
                  const int32_t *count, int32_t *solved, int32_t &fixed, int32_t *fixedVar,
                  int32_t *rowOrder) {
  for (int32_t v = 1; v <= N; ++v) solved[v] = 0;
  fixed = 0;
  int32_t back = n + 1;
  // One pass without retries: a pair blocked here stays blocked even if its variable is solved
  // later, so order decides the result.
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t k = order[i];
    const int32_t v = pairVar[k];
    bool solvable = true;
    for (int32_t p = start[k]; p < start[k] + count[k] && solvable; ++p)
      solvable = list[p] == v || solved[list[p]] != 0;
    if (solvable) {
      ++fixed;
      fixedVar[fixed] = v;
      rowOrder[fixed] = pairRow[k];
      solved[v] = 1;
    } else {
      // Blocked rows fill from the back, reversed: if only the second of three is solvable,
      // rowOrder holds rows 2, 3, 1.
      rowOrder[--back] = pairRow[k];
    }
  }
}

}  // namespace telvar
