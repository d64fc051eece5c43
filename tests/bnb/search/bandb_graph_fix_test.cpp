// Conflict-graph steps of the search: the edges that packing and
// plant-location rows imply, the fixings a fixed binary forces (recorded
// below the root so that leaving the subtree undoes them, for good at the
// root), contradictions, and the walk over the working bounds alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_conflicts.h"
#include "mipbase/bnbgraph.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// The graph's edges as literal pairs (smaller first).
std::set<std::pair<int32_t, int32_t>> edges(const ConflictGraph* g) {
  std::set<std::pair<int32_t, int32_t>> out;
  for (int32_t u = 0; u < 2 * g->n; ++u) {
    int32_t count = 0;
    bnbgraph_list_neighbours(g, u, &count, nullptr);
    std::vector<int32_t> list(count);
    bnbgraph_list_neighbours(g, u, &count, list.data());
    for (int32_t v : list) out.insert({std::min(u, v), std::max(u, v)});
  }
  return out;
}

TEST(ConflictEdges, PackingAndPlantLocationRows) {
  struct Case {
    const char* what;
    Row row;
    uint8_t cls;
    int32_t column;
    bool plantloc;
    std::set<std::pair<int32_t, int32_t>> want;  // n = 4: literal j + 4 is j at 0
  };
  const Case cases[] = {
      {"x0 + x1 + x2 <= 1", Row{'L', 1, {{0, 1}, {1, 1}, {2, 1}}}, RC_GUB, 0, false,
       {{0, 1}, {0, 2}}},
      {"-x0 - x1 - x2 >= -1", Row{'G', -1, {{0, -1}, {1, -1}, {2, -1}}}, RC_GUB_REV, 0, false,
       {{0, 1}, {0, 2}}},
      {"x0 + x1 + x2 <= 3 x3: x3 closed serves nobody", Row{'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -3}}},
       RC_PLANTLOC, 3, true, {{0, 7}, {1, 7}, {2, 7}}},
      {"a client's own row adds nothing (|a| = 1)", Row{'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -3}}},
       RC_PLANTLOC, 0, true, {}},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
    lp.rows = {c.row};
    bnbtest::StateFixture t(lp, false);
    t.s.lp.row_type[0] = c.cls;
    ConflictGraph* g = bnbgraph_create(4, 8);
    const int r = c.plantloc ? bblpdata_add_plantloc_conflicts(&t.s.lp, t.h.get(), t.s.col_lower,
                                                               t.s.col_upper, nullptr, g, c.column)
                             : bblpdata_add_gub_conflicts(&t.s.lp, t.h.get(), t.s.col_lower,
                                                          t.s.col_upper, nullptr, g, c.column);
    EXPECT_EQ(r, 1) << c.what;
    EXPECT_EQ(edges(g), c.want) << c.what;
    // A second plant-location pass finds every edge there already.
    if (c.plantloc) {
      bblpdata_add_plantloc_conflicts(&t.s.lp, t.h.get(), t.s.col_lower, t.s.col_upper, nullptr,
                                      g, c.column);
      EXPECT_EQ(edges(g), c.want) << c.what;
      EXPECT_EQ(g->n_used, 2 * static_cast<int32_t>(c.want.size())) << c.what;
    }
    bnbgraph_free(&g);
  }
}

// Five binaries and a general integer g in [0, 5] (column 5), no rows that
// matter; the graph says: x0 = 1 excludes x1 = 1 and x2 = 0, x1 = 0
// excludes x3 = 1, x0 = 1 excludes g = 1 (literal 5).
struct GraphState : bnbtest::StateFixture {
  int32_t R, N;
  static Lp model() {
    Lp lp;
    for (int j = 0; j < 5; ++j) lp.cols.push_back(Col{0, 1, 1, 'B'});
    lp.cols.push_back(Col{0, 5, 1, 'I'});
    return lp;
  }
  GraphState() : StateFixture(model(), true) {
    const int32_t n = s.lp.ncols;
    s.conflict_graph = bnbgraph_create(n, 16);
    bnbgraph_add_edge(s.conflict_graph, 0, 1, 0, 0);
    bnbgraph_add_edge(s.conflict_graph, 0, 2 + n, 0, 0);
    bnbgraph_add_edge(s.conflict_graph, 1 + n, 3, 0, 0);
    bnbgraph_add_edge(s.conflict_graph, 0, 5, 0, 0);
    R = s.tree.root_node;
    N = add_child(R, 0, -1, 0, 0);
    s.tree.current_node = s.tree.previous_node = N;
  }
  void fix(int32_t j, int32_t v) {
    const int32_t p = k(j);
    bblpdata_change_int_lower(&s.lp, j, s.ip.int_lower[p], v);
    bblpdata_change_int_upper(&s.lp, j, s.ip.int_upper[p], v);
    s.ip.int_lower[p] = s.ip.int_upper[p] = v;
  }
  std::pair<int32_t, int32_t> bounds(int32_t j) const {
    return {s.ip.int_lower[k(j)], s.ip.int_upper[k(j)]};
  }
};

TEST(GraphFixing, RootFixingsHoldForGood) {
  GraphState t;
  t.fix(0, 1);
  int32_t count = -1;
  EXPECT_EQ(bandb_propagate_graph_fixing(&t.s, 0, -1, &count), 0);
  // x1 -> 0, x2 -> 1, g -> 0, then x1 = 0 forces x3 -> 0.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(t.bounds(1), std::make_pair(0, 0));
  EXPECT_EQ(t.bounds(2), std::make_pair(1, 1));
  EXPECT_EQ(t.bounds(3), std::make_pair(0, 0));
  EXPECT_EQ(t.bounds(5), std::make_pair(0, 0));
  EXPECT_EQ(t.bounds(4), std::make_pair(0, 1));
  EXPECT_EQ(t.s.col_upper[1], 0.0);
  EXPECT_EQ(t.s.col_lower[2], 1.0);
  EXPECT_EQ(t.h.get()->upper[3], 0.0);
  EXPECT_EQ(t.h.get()->upper[5], 0.0);
}

TEST(GraphFixing, NodeFixingsAreUndoneWhenTheSubtreeIsLeft) {
  GraphState t;
  // The node's own branching change fixes x0 at 1.
  t.at(t.N)->type = NODE_TYPE_UP;
  t.at(t.N)->column = 0;
  t.at(t.N)->old_bound = 0;
  t.at(t.N)->new_bound = 1;
  t.fix(0, 1);
  int32_t count = -1;
  EXPECT_EQ(bandb_propagate_graph_fixing(&t.s, 0, t.N, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(t.bounds(1), std::make_pair(0, 0));
  EXPECT_EQ(t.bounds(2), std::make_pair(1, 1));
  EXPECT_EQ(t.bounds(5), std::make_pair(0, 0));
  // The binaries are entries of the node; g, not a [0, 1] column, is a
  // record inserted above it. Nothing reaches the global bounds or model.
  EXPECT_NE(t.at(t.N)->entries, -1);
  const int32_t rec = t.at(t.N)->parent;
  ASSERT_NE(rec, t.R);
  EXPECT_TRUE(t.at(rec)->flags & NODE_INSERTED);
  EXPECT_EQ(t.at(rec)->column, 5);
  EXPECT_EQ(t.at(rec)->frac, 0.5);
  for (int32_t j : {1, 2, 3, 5}) {
    EXPECT_EQ(t.s.col_lower[j], 0.0) << j;
    EXPECT_EQ(t.s.col_upper[j], j == 5 ? 5.0 : 1.0) << j;
  }
  node_path_to_root(t.N, t.R, &t.s, nullptr);
  for (int32_t j : {1, 2, 3})
    EXPECT_EQ(t.bounds(j), std::make_pair(0, 1)) << j;
  EXPECT_EQ(t.bounds(5), std::make_pair(0, 5));
}

TEST(GraphFixing, ContradictionsAndWhatIsNotChecked) {
  struct Case {
    const char* what;
    int32_t x1_fixed;       // -1 free; else x1's working value
    bool x1_fixed_for_good;  // x1's global bounds fixed too
    int32_t status;
  };
  const Case cases[] = {
      {"x1 free: x1, x2, g and through x1 x3", -1, false, 4},
      {"x1 fixed at 1 at the node must be 0", 1, false, -1},
      {"x1 fixed at 0 agrees", 0, false, 2},
      {"x1 fixed for good at 1 is not checked", 1, true, 2},
  };
  for (const Case& c : cases) {
    GraphState t;
    if (c.x1_fixed >= 0) t.fix(1, c.x1_fixed);
    if (c.x1_fixed_for_good) t.s.col_lower[1] = t.s.col_upper[1] = c.x1_fixed;
    t.fix(0, 1);
    int32_t st = -9;
    std::vector<int32_t> queue(1);
    EXPECT_EQ(bandb_apply_implications(&t.s, 0, queue.data(), 1, &st), 0) << c.what;
    EXPECT_EQ(st, c.status) << c.what;
    EXPECT_EQ(queue[0], 0) << c.what;
  }
}

TEST(GraphFixing, NothingWithoutAGraphOrAFixedBinary) {
  GraphState t;
  int32_t st = -9;
  // Not fixed: nothing.
  EXPECT_EQ(bandb_propagate_graph_fixing(&t.s, 0, -1, &st), 0);
  EXPECT_EQ(st, 0);
  // g fixed at 3 is not expanded.
  t.fix(5, 3);
  EXPECT_EQ(bandb_propagate_graph_fixing(&t.s, 5, -1, &st), 0);
  EXPECT_EQ(st, 0);
  bnbgraph_free(&t.s.conflict_graph);
  t.fix(0, 1);
  EXPECT_EQ(bandb_propagate_graph_fixing(&t.s, 0, -1, &st), 0);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(t.bounds(1), std::make_pair(0, 1));
}

}  // namespace
