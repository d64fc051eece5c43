// The edges of a conflict graph as pairs {u, v}, u < v, over all its
// literals (complements stand graph->n above their columns).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "mipbase/bnbgraph.h"

namespace presolvetest {

// The number of neighbours of literal u.
inline int32_t degree(const ConflictGraph* g, int32_t u) {
  int32_t count = 0;
  bnbgraph_list_neighbours(g, u, &count, nullptr);
  return count;
}

inline std::vector<std::pair<int32_t, int32_t>> edges_of(const ConflictGraph* g) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t u = 0; u < 2 * g->n; ++u) {
    int32_t count = 0;
    bnbgraph_list_neighbours(g, u, &count, nullptr);
    std::vector<int32_t> list(count);
    bnbgraph_list_neighbours(g, u, &count, list.data());
    for (int32_t v : list)
      if (u < v) out.push_back({u, v});
  }
  return out;
}

}  // namespace presolvetest
