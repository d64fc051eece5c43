// Assignment of variables to equality rows and the triangular order of the
// assigned pairs, on small hand-made graphs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/analyze/trnrec.h"

namespace telvar {
namespace {

// Equality rows given as lists of variable numbers, laid out as the
// analyzer lays them out (1-based, one list after the other).
struct Equalities {
  int32_t N;
  std::vector<std::vector<int32_t>> rows;
  std::vector<int32_t> list{0}, start{0}, count{0};
  std::vector<int32_t> rowOfVar, pred, look, visit, scan;
  int32_t assigned = -7, refusal = 7, interrupted = 7;

  Equalities(int32_t n, std::vector<std::vector<int32_t>> r) : N(n), rows(std::move(r)) {
    for (const auto &row : rows) {
      start.push_back(int32_t(list.size()));
      count.push_back(int32_t(row.size()));
      list.insert(list.end(), row.begin(), row.end());
    }
    const size_t E = rows.size();
    rowOfVar.assign(N + 1, -1);
    visit.assign(N + 1, -1);
    pred.assign(E + 1, -1);
    look.assign(E + 1, -1);
    scan.assign(E + 1, -1);
  }

  void run(const TrnrecHooks &hooks = {}) {
    TRNREC(N, int32_t(rows.size()), list.data(), start.data(), count.data(), rowOfVar.data(),
           assigned, pred.data(), look.data(), visit.data(), scan.data(), refusal, interrupted,
           hooks);
  }
  std::vector<int32_t> assignment() const { return {rowOfVar.begin() + 1, rowOfVar.end()}; }
};

TEST(Trnrec, AssignsAMaximumMatchingInScanOrder) {
  struct Case {
    const char *what;
    int32_t N;
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> rowOfVar;  // per variable
    int32_t assigned;
  };
  const Case cases[] = {
      {"singletons first get their only variable", 3, {{1}, {2}, {1, 2, 3}}, {1, 2, 3}, 3},
      {"a later singleton loses to an earlier one", 2, {{1}, {1}, {1, 2}}, {1, 3}, 2},
      {"two rows in the same two variables", 2, {{1, 2}, {1, 2}}, {1, 2}, 2},
      {"an augmenting path moves the first row to its other variable", 2, {{1, 2}, {1}}, {2, 1}, 2},
      {"a longer path through two assigned rows", 3, {{1, 2}, {2, 3}, {1}}, {3, 1, 2}, 3},
      {"a row whose variables are all taken stays unassigned", 2, {{1}, {2}, {1, 2}}, {1, 2}, 2},
      {"variables nobody uses stay unassigned", 4, {{2}, {2, 3}}, {0, 1, 2, 0}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Equalities e(c.N, c.rows);
    e.run();
    EXPECT_EQ(e.assignment(), c.rowOfVar);
    EXPECT_EQ(e.assigned, c.assigned);
    EXPECT_EQ(e.refusal, 0);
    EXPECT_EQ(e.interrupted, 0);
  }
}

TEST(Trnrec, StopsOnceEveryVariableIsAssigned) {
  Equalities e(1, {{1}, {1}, {1}});
  int32_t checks = 0;
  TrnrecHooks hooks;
  hooks.interrupted = [&] { ++checks; return 0; };
  e.run(hooks);
  EXPECT_EQ(e.assignment(), std::vector<int32_t>{1});
  EXPECT_EQ(e.assigned, 1);
  EXPECT_EQ(checks, 1);
}

TEST(Trnrec, LinearModeRefusesNonlinearCandidates) {
  // Row 1 holds variable 1 nonlinearly (class 2), row 2 holds variable 2 in
  // a way that cannot be solved at all (class 3); the other pairs are linear.
  Equalities e(3, {{1}, {2}, {2, 3}});
  TrnrecHooks hooks;
  hooks.linearMode = true;
  hooks.linearClass = [](int32_t k, int32_t v) {
    if (k == 1 && v == 1) return 2;
    if (k == 2 && v == 2) return 3;
    return v == 3 ? 1 : 0;
  };
  e.run(hooks);
  EXPECT_EQ(e.assignment(), (std::vector<int32_t>{0, 3, 0}));
  EXPECT_EQ(e.assigned, 1);
  EXPECT_EQ(e.refusal, -1);

  // Only class 2 raises the flag.
  Equalities f(1, {{1}});
  hooks.linearClass = [](int32_t, int32_t) { return 4; };
  f.run(hooks);
  EXPECT_EQ(f.assigned, 0);
  EXPECT_EQ(f.refusal, 0);

  // Outside linear mode the check is not asked at all.
  Equalities g(1, {{1}});
  hooks.linearMode = false;
  hooks.linearClass = [](int32_t, int32_t) -> int32_t { ADD_FAILURE(); return 2; };
  g.run(hooks);
  EXPECT_EQ(g.assigned, 1);
}

TEST(Trnrec, InterruptionLeavesAnEmptyAssignment) {
  Equalities e(3, {{1}, {2}, {3}});
  int32_t checks = 0;
  TrnrecHooks hooks;
  hooks.interrupted = [&] { return ++checks == 2 ? 1 : 0; };
  e.run(hooks);
  EXPECT_EQ(e.interrupted, -1);
  EXPECT_EQ(e.assigned, 0);
  EXPECT_EQ(checks, 2);
}

// A dependency graph: node i's successors (the nodes whose variables its
// row uses), laid out in one successor list.
struct Graph {
  int32_t n;
  std::vector<int32_t> succ{0}, first{0}, last{0};
  std::vector<int32_t> order, position, blockStart, low, parent, mark, newOrder, newStart;
  int32_t blocks = 0;

  explicit Graph(const std::vector<std::vector<int32_t>> &adj) : n(int32_t(adj.size())) {
    for (const auto &a : adj) {
      first.push_back(int32_t(succ.size()));
      succ.insert(succ.end(), a.begin(), a.end());
      last.push_back(int32_t(succ.size()) - 1);
    }
    for (auto *v : {&order, &position, &blockStart, &low, &parent, &mark, &newOrder, &newStart})
      v->assign(n + 1, -9);
  }
  int32_t length() const { return int32_t(succ.size()) - 1; }
  void bumps() {
    BUMPS(n, length(), first.data(), last.data(), succ.data(), order.data(), position.data(),
          blockStart.data(), low.data(), parent.data(), blocks);
  }
  void minbmp() {
    MINBMP(n, succ.data(), first.data(), length(), last.data(), blocks, order.data(),
           blockStart.data(), mark.data(), newOrder.data(), newStart.data());
  }
  std::vector<int32_t> orderList() const { return {order.begin() + 1, order.end()}; }
  std::vector<int32_t> starts() const {
    return {blockStart.begin() + 1, blockStart.begin() + 1 + blocks};
  }
};

TEST(Bumps, OrdersComponentsAfterWhatTheyUse) {
  struct Case {
    const char *what;
    std::vector<std::vector<int32_t>> adj;
    std::vector<int32_t> order, starts;
  };
  const Case cases[] = {
      {"independent singletons keep their order", {{}, {}, {}}, {1, 2, 3}, {1, 2, 3}},
      {"a chain puts what is used first", {{}, {1}, {2}}, {1, 2, 3}, {1, 2, 3}},
      {"a chain listed backwards", {{2}, {3}, {}}, {3, 2, 1}, {1, 2, 3}},
      {"a two-node cycle is one block", {{2}, {1}}, {2, 1}, {1}},
      {"a cycle with a node that uses it", {{2}, {1}, {1}}, {2, 1, 3}, {1, 3}},
      {"a node used by a cycle comes before it", {{}, {3, 1}, {2}}, {1, 3, 2}, {1, 2}},
      {"a self-loop is a single block", {{1}, {1}}, {1, 2}, {1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Graph g(c.adj);
    g.bumps();
    EXPECT_EQ(g.orderList(), c.order);
    EXPECT_EQ(g.starts(), c.starts);
    for (int32_t i = 1; i <= g.n; ++i) EXPECT_EQ(g.order[g.position[i]], i);
  }
}

TEST(Bumps, EverySuccessorComesBeforeOrInTheSameBlock) {
  // A deeper graph: two cycles joined by a chain, and a long path that a
  // recursive search would follow to its end.
  std::vector<std::vector<int32_t>> adj(40);
  for (int32_t i = 2; i <= 30; ++i) adj[i - 1] = {i - 1};
  adj[0] = {5};           // 1 -> 5 -> 4 -> ... -> 1: a cycle of five
  adj[30] = {32};         // 31 -> 32
  adj[31] = {31};         // 32 -> 31: a two-cycle
  adj[32] = {30, 32};     // 33 uses the chain's end and the two-cycle
  Graph g(adj);
  g.bumps();
  std::vector<int32_t> blockOf(g.n + 1);
  for (int32_t b = 1; b <= g.blocks; ++b) {
    const int32_t e = b < g.blocks ? g.blockStart[b + 1] - 1 : g.n;
    for (int32_t p = g.blockStart[b]; p <= e; ++p) blockOf[g.order[p]] = b;
  }
  for (int32_t i = 1; i <= g.n; ++i)
    for (int32_t q = g.first[i]; q <= g.last[i]; ++q) {
      const int32_t w = g.succ[q];
      EXPECT_TRUE(blockOf[w] < blockOf[i] || blockOf[w] == blockOf[i]) << i << " uses " << w;
    }
  EXPECT_EQ(blockOf[1], blockOf[5]);
  EXPECT_EQ(blockOf[31], blockOf[32]);
  EXPECT_NE(blockOf[6], blockOf[5]);
  EXPECT_EQ(g.blocks, 40 - 4 - 1);
}

TEST(Minbmp, MovesSingleNodesAroundTheBlocks) {
  struct Case {
    const char *what;
    std::vector<std::vector<int32_t>> adj;
    std::vector<int32_t> order;  // after BUMPS
    std::vector<int32_t> after;  // after MINBMP
  };
  const Case cases[] = {
      // Blocks {2,3,1}, {4}, {5}: 4 uses nothing and moves in front; 5 uses
      // the block and nothing needs it, so it goes to the end.
      {"front and back", {{3}, {1}, {2}, {}, {1}}, {2, 3, 1, 4, 5}, {4, 2, 3, 1, 5}},
      // Blocks {1,2}, {3}, {4,5}, {6}, {7}: 3 uses the first block but the
      // second needs it, so it stays between them; 6 moves in front; 7 uses
      // the second block and goes to the end.
      {"a single node a later block needs stays",
       {{2}, {1}, {1}, {5, 3}, {4}, {}, {5}},
       {2, 1, 3, 5, 4, 6, 7},
       {6, 2, 1, 3, 5, 4, 7}},
      // Blocks {2,1}, {3}: at least n - 1 blocks changes nothing.
      {"three nodes, one block and a single", {{2}, {1}, {}}, {2, 1, 3}, {2, 1, 3}},
      // The only multi-node block is the last: nothing moves.
      {"the block comes last", {{}, {}, {4}, {5}, {3}}, {1, 2, 5, 4, 3}, {1, 2, 5, 4, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Graph g(c.adj);
    g.bumps();
    ASSERT_EQ(g.orderList(), c.order);
    const int32_t before = g.blocks;
    g.minbmp();
    EXPECT_EQ(g.orderList(), c.after);
    EXPECT_EQ(g.blocks, before);
  }
}

TEST(Minbmp, BlockStartsFollowTheNewOrder) {
  Graph g({{2}, {1}, {1}, {5, 3}, {4}, {}, {5}});
  g.bumps();
  g.minbmp();
  EXPECT_EQ(g.starts(), (std::vector<int32_t>{1, 2, 4, 5, 7}));
}

}  // namespace
}  // namespace telvar
