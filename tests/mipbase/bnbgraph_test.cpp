// The conflict graph: slot reuse, clearing, compaction and mapped copies,
// checked against a plain multiset of edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "mipbase/bnbgraph.h"

namespace {

// Owns the graph for one test and gives its pointer to bnbgraph_free on scope exit, so the graph
// is released even when an ASSERT returns early. Pass h.g on, not the handle: a copy would hold
// the same pointer and free it again.
struct GraphHandle {
  ConflictGraph* g;
  GraphHandle(int32_t n, int32_t cap) : g(bnbgraph_create(n, cap)) {}
  ~GraphHandle() { bnbgraph_free(&g); }
};

// Asks twice: the call with a null list yields the count, which sizes the vector for the call that
// fills it. The stored order is kept, since some tests compare it.
std::vector<int32_t> neighbours(const ConflictGraph* g, int32_t u) {
  int32_t count = 0;
  bnbgraph_list_neighbours(g, u, &count, nullptr);
  std::vector<int32_t> list(count);
  bnbgraph_list_neighbours(g, u, &count, list.data());
  return list;
}

// Every literal's neighbour multiset, sorted; and the slot bookkeeping holds.
using EdgeCount = std::map<std::pair<int32_t, int32_t>, int>;
// Walks the lists of all 2n literals and returns each edge's multiplicity, keyed with the lower
// end first. Its EXPECTs run on the way, so tests that drop the result still use it as a
// consistency check.
EdgeCount edges_of(const ConflictGraph* g) {
  EdgeCount e;
  int32_t slots = 0;
  for (int32_t u = 0; u < 2 * g->n; ++u)
    for (int32_t v : neighbours(g, u)) {
      ++slots;
      if (u < v) ++e[{u, v}];  // each edge once, from its lower end
    }
  // An edge takes one slot at each end. Freed slots stay counted in n_used, so the live ones are
  // the difference: 8 used with 4 free must show 4 list entries, or two edges.
  EXPECT_EQ(slots, g->n_used - g->n_free);
  // Every edge is listed at both ends equally often.
  for (int32_t u = 0; u < 2 * g->n; ++u) {
    const auto nu = neighbours(g, u);
    for (int32_t v : nu) {
      const auto nv = neighbours(g, v);
      EXPECT_EQ(std::count(nv.begin(), nv.end(), u), std::count(nu.begin(), nu.end(), v));
    }
  }
  return e;
}

TEST(ConflictGraph, AddChecksDuplicatesRangeAndSlotLimit) {
  GraphHandle h(5, 0);
  ConflictGraph* g = h.g;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(bnbgraph_add_edge(g, 3, 7, 1, 0), 1);
  EXPECT_EQ(g->edge_cap, 1000);  // capacity 0 grows to 1000 edges on the first edge
  // With the fourth argument set, an edge already present gives 2 and stores nothing, whichever
  // end is named first. 1 means stored and 0 refused.
  EXPECT_EQ(bnbgraph_add_edge(g, 3, 7, 1, 0), 2);
  EXPECT_EQ(bnbgraph_add_edge(g, 7, 3, 1, 0), 2);
  EXPECT_EQ(bnbgraph_add_edge(g, 3, 7, 0, 0), 1);  // unchecked: a duplicate is stored
  EXPECT_EQ(neighbours(g, 3), (std::vector<int32_t>{7, 7}));
  const int32_t used = g->n_used;
  EXPECT_EQ(bnbgraph_add_edge(g, 10, 1, 0, 0), 0);  // literal 2n
  EXPECT_EQ(bnbgraph_add_edge(g, 1, -1, 0, 0), 0);
  EXPECT_EQ(g->n_used, used);
  // 4 live slots; two more edges make 8; a limit of 10 refuses the next.
  EXPECT_EQ(bnbgraph_add_edge(g, 0, 1, 0, 10), 1);
  EXPECT_EQ(bnbgraph_add_edge(g, 0, 2, 0, 10), 1);
  // The slot count must stay below the limit: 8 + 2 = 10 is refused at 10 and accepted at 11.
  EXPECT_EQ(bnbgraph_add_edge(g, 0, 4, 0, 10), 0);
  EXPECT_EQ(bnbgraph_add_edge(g, 0, 4, 0, 11), 1);
  EXPECT_EQ(neighbours(g, 0), (std::vector<int32_t>{4, 2, 1}));  // newest first
}

TEST(ConflictGraph, FreedSlotsAreReused) {
  GraphHandle h(4, 10);
  ConflictGraph* g = h.g;
  for (auto [u, v] : {std::pair{0, 1}, {2, 3}, {4, 5}, {6, 7}}) bnbgraph_add_edge(g, u, v, 0, 0);
  ASSERT_EQ(g->n_used, 8);
  EXPECT_EQ(bnbgraph_remove_edge(g, 0, 1), 1);
  EXPECT_EQ(bnbgraph_remove_edge(g, 3, 2), 1);
  EXPECT_EQ(bnbgraph_remove_edge(g, 3, 2), 0);
  EXPECT_EQ(g->n_free, 4);
  EXPECT_EQ(bnbgraph_add_edge(g, 0, 5, 0, 0), 1);  // four free: both slots reused
  EXPECT_EQ(g->n_used, 8);
  EXPECT_EQ(g->n_free, 2);
  EXPECT_EQ(bnbgraph_add_edge(g, 1, 6, 0, 0), 1);  // two free: one reused, one new
  EXPECT_EQ(g->n_used, 9);
  EXPECT_EQ(g->n_free, 1);
  // The last free slot is left alone: 4 free fell to 2, then 2 to 1, and here 1 stays 1 while
  // n_used goes from 9 to 11.
  EXPECT_EQ(bnbgraph_add_edge(g, 2, 6, 0, 0), 1);  // one free: both new
  EXPECT_EQ(g->n_used, 11);
  EXPECT_EQ(g->n_free, 1);
  edges_of(g);
}

TEST(ConflictGraph, ClearNodeWithComplement) {
  GraphHandle h(3, 4);
  ConflictGraph* g = h.g;
  bnbgraph_add_edge(g, 0, 1, 0, 0);
  bnbgraph_add_edge(g, 0, 5, 0, 0);
  bnbgraph_add_edge(g, 3, 2, 0, 0);  // literal 3 is column 0 at zero
  bnbgraph_add_edge(g, 1, 2, 0, 0);
  bnbgraph_clear_node(g, 0, 1);
  EXPECT_TRUE(neighbours(g, 0).empty());
  EXPECT_TRUE(neighbours(g, 3).empty());
  EXPECT_EQ(neighbours(g, 1), (std::vector<int32_t>{2}));
  EXPECT_EQ(neighbours(g, 2), (std::vector<int32_t>{1}));
  EXPECT_TRUE(neighbours(g, 5).empty());
  // Three of the four edges touch literal 0 or 3, and each gives back both its slots, including
  // the one in the other end's list: 3 * 2 = 6.
  EXPECT_EQ(g->n_free, 6);
  edges_of(g);
}

TEST(ConflictGraph, CompactKeepsNeighbourSets) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> removed;
    int32_t used_after;
  };
  const Case cases[] = {
      {"free slots at the end", {{6, 7}}, 6},
      {"free slots in the middle", {{0, 1}, {4, 5}}, 4},
      {"all removed", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphHandle h(4, 2);
    ConflictGraph* g = h.g;
    for (auto [u, v] : {std::pair{0, 1}, {2, 3}, {4, 5}, {6, 7}}) bnbgraph_add_edge(g, u, v, 0, 0);
    for (auto [u, v] : c.removed) ASSERT_EQ(bnbgraph_remove_edge(g, u, v), 1);
    const EdgeCount before = edges_of(g);
    std::vector<std::vector<int32_t>> lists;
    for (int32_t u = 0; u < 8; ++u) lists.push_back(neighbours(g, u));
    EXPECT_EQ(bnbgraph_compact(g), 1);
    EXPECT_EQ(g->n_used, c.used_after);
    EXPECT_EQ(g->n_free, 0);
    // One edge of room is left over: 6 used slots give 7 / 2 + 1 = 4, and an empty graph gives 1.
    EXPECT_EQ(g->edge_cap, (g->n_used + 1) / 2 + 1);
    EXPECT_EQ(edges_of(g), before);
    for (int32_t u = 0; u < 8; ++u) EXPECT_EQ(neighbours(g, u), lists[u]);  // order kept
  }
}

TEST(ConflictGraph, RandomOperationsMatchAnEdgeList) {
  GraphHandle h(6, 3);
  ConflictGraph* g = h.g;
  std::vector<std::pair<int32_t, int32_t>> ref;
  uint32_t seed = 12345;
  auto draw = [&](int32_t m) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7fff) % m;
  };
  for (int step = 0; step < 3000; ++step) {
    const int32_t op = draw(10);
    const int32_t u = draw(12);
    int32_t v = draw(12);
    if (v == u) v = (u + 1) % 12;
    if (op < 5) {
      // The duplicate check is on, so ref holds each edge at most once and erasing a single match
      // on removal is enough. A return of 2 leaves ref alone.
      if (bnbgraph_add_edge(g, u, v, 1, 0) == 1) ref.emplace_back(std::min(u, v), std::max(u, v));
    } else if (op < 8) {
      const int r = bnbgraph_remove_edge(g, u, v);
      auto it = std::find(ref.begin(), ref.end(), std::pair{std::min(u, v), std::max(u, v)});
      EXPECT_EQ(r, it != ref.end() ? 1 : 0);
      if (it != ref.end()) ref.erase(it);
    } else if (op == 8) {
      const int32_t flag = draw(2);
      bnbgraph_clear_node(g, u, flag);
      // With 6 columns, literals u and u + 6 are the two values of one column; a nonzero flag
      // clears both.
      const int32_t c = u < 6 ? u + 6 : u - 6;
      std::erase_if(ref, [&](auto e) {
        return e.first == u || e.second == u || (flag != 0 && (e.first == c || e.second == c));
      });
      EXPECT_TRUE(neighbours(g, u).empty());
    } else {
      EXPECT_EQ(bnbgraph_compact(g), 1);
    }
    EdgeCount want;
    for (auto e : ref) ++want[e];
    const EdgeCount got = edges_of(g);
    ASSERT_EQ(got, want) << "step " << step;
  }
}

TEST(ConflictGraph, CopyUnderAMap) {
  GraphHandle src(3, 4);
  bnbgraph_add_edge(src.g, 0, 4, 0, 0);  // {x0 = 1, x1 = 0}
  bnbgraph_add_edge(src.g, 1, 2, 0, 0);
  bnbgraph_add_edge(src.g, 2, 3, 0, 0);
  // Column 0 goes to 1, column 1 is dropped and column 2 goes to 0. An edge with an end in the
  // dropped column vanishes, so of the three just {2, 3} survives.
  const int32_t drop1[] = {1, -1, 0};
  struct Case {
    const char* name;
    const int32_t* map;
    int32_t renumber;
    int32_t n_dst;
    EdgeCount want;
  };
  const Case cases[] = {
      {"no map", nullptr, 0, 3, {{{0, 4}, 1}, {{1, 2}, 1}, {{2, 3}, 1}}},
      // Column 2 lies beyond the destination; {0, 4} becomes {0, 1 + 2}.
      {"no map, smaller destination", nullptr, 0, 2, {{{0, 3}, 1}}},
      {"map drops column 1, renumbered", drop1, 1, 2, {{{0, 3}, 1}}},  // {2, 0+3} -> {0, 1+2}
      {"map drops column 1, kept numbers", drop1, 0, 3, {{{2, 3}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphHandle dst(c.n_dst, 0);
    const int r = bnbgraph_copy_mapped(dst.g, src.g, c.map, c.renumber);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(edges_of(dst.g), c.want);
  }
}

}  // namespace
