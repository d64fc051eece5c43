// The analyzer's road from equality rows to fixed variables on plain data:
// assignment, dependency graph, triangular order and the reduction walk.
#include <gtest/gtest.h>

#include <vector>

#include "engine/analyze/struck.h"
#include "engine/analyze/trnrec.h"

namespace telvar {
namespace {

struct Reduction {
  std::vector<int32_t> fixedVars;  // in solving order
  std::vector<int32_t> rowOrder;   // equality numbers, front then back
};

// Equalities as variable lists over N variables (1-based numbers).
Reduction reduce(int32_t N, const std::vector<std::vector<int32_t>> &rows) {
  const int32_t E = int32_t(rows.size());
  std::vector<int32_t> list{0}, start{0}, count{0};
  for (const auto &r : rows) {
    start.push_back(int32_t(list.size()));
    count.push_back(int32_t(r.size()));
    list.insert(list.end(), r.begin(), r.end());
  }
  std::vector<int32_t> rowOfVar(N + 1), pred(E + 1), look(E + 1), visit(N + 1), scan(E + 1);
  int32_t assigned = 0, refusal = 0, interrupted = 0;
  TRNREC(N, E, list.data(), start.data(), count.data(), rowOfVar.data(), assigned, pred.data(),
         look.data(), visit.data(), scan.data(), refusal, interrupted, {});

  // Pairs numbered in variable order, each with its row's variable list.
  const int32_t n = assigned;
  std::vector<int32_t> pairVar{0}, pairRow{0}, varToPosition(N + 1), pStart{0}, pCount{0};
  for (int32_t v = 1; v <= N; ++v) {
    if (rowOfVar[v] == 0) continue;
    pairVar.push_back(v);
    pairRow.push_back(rowOfVar[v]);
    varToPosition[v] = int32_t(pairVar.size()) - 1;
    pStart.push_back(start[rowOfVar[v]]);
    pCount.push_back(count[rowOfVar[v]]);
  }
  std::vector<int32_t> first(n + 1), last(n + 1), succ;
  struckDependencies(n, list.data(), pStart.data(), pCount.data(), varToPosition.data(),
                     first.data(), last.data(), succ);
  std::vector<int32_t> order(n + 1), position(n + 1), blockStart(n + 1), low(n + 1),
      parent(n + 1), mark(n + 1), newOrder(n + 1), newStart(n + 1);
  int32_t blocks = 0;
  const int32_t length = int32_t(succ.size()) - 1;
  BUMPS(n, length, first.data(), last.data(), succ.data(), order.data(), position.data(),
        blockStart.data(), low.data(), parent.data(), blocks);
  MINBMP(n, succ.data(), first.data(), length, last.data(), blocks, order.data(),
         blockStart.data(), mark.data(), newOrder.data(), newStart.data());
  std::vector<int32_t> solved(N + 1), fixedVar(n + 1), rowOrder(n + 1);
  int32_t fixed = 0;
  struckReduce(n, N, order.data(), pairVar.data(), pairRow.data(), list.data(), pStart.data(),
               pCount.data(), solved.data(), fixed, fixedVar.data(), rowOrder.data());
  return {{fixedVar.begin() + 1, fixedVar.begin() + 1 + fixed}, {rowOrder.begin() + 1, rowOrder.end()}};
}

TEST(Reduction, KeepsOnlyPairsSolvableOneAfterTheOther) {
  struct Case {
    const char *what;
    int32_t N;
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> fixedVars, rowOrder;
  };
  const Case cases[] = {
      // Z = 5 (variable 3) is fixed; X and Y appear in no equality.
      {"a singleton row fixes its variable", 3, {{3}}, {3}, {1}},
      // x + y = 3, x - y = 1: both pairs depend on each other and go to the
      // library unsolved; the first row walked takes the last position.
      {"a two-row cycle fixes nothing", 2, {{1, 2}, {1, 2}}, {}, {1, 2}},
      // S(1) = D(1), S(i) = S(i-1) + D(i): one chain solved in order.
      {"a chain is solved link by link", 5, {{1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}},
       {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      // The chain listed from its end: the order puts what is used first.
      {"a chain listed backwards", 3, {{3, 2}, {2, 1}, {1}}, {1, 2, 3}, {3, 2, 1}},
      // x = 1 fixes x; x + y + w = 2 and y - w = 0 form a cycle in y and w.
      {"a cycle after a fixed variable", 3, {{1}, {1, 2, 3}, {2, 3}}, {1}, {1, 2, 3}},
      // Each row fixes the variable the one before it solved for.
      {"rows solved in the order they use each other", 3, {{1, 2}, {1, 3}, {2}},
       {2, 1, 3}, {3, 1, 2}},
      // x + y = 1 alone: y is never assigned, so x cannot be solved from it.
      {"an unassigned variable keeps its row unsolved", 2, {{1, 2}}, {}, {1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Reduction r = reduce(c.N, c.rows);
    EXPECT_EQ(r.fixedVars, c.fixedVars);
    EXPECT_EQ(r.rowOrder, c.rowOrder);
  }
}

TEST(Reduction, DependencyListsFollowTheRowsVariables) {
  // Pair 1 (variable 1) uses variables 2 and 1; variable 3 is unassigned.
  const std::vector<int32_t> list{0, 2, 3, 1, 2};
  const std::vector<int32_t> start{0, 1, 4}, count{0, 3, 1};
  const std::vector<int32_t> varToPosition{0, 1, 2, 0};
  std::vector<int32_t> first(3), last(3), succ;
  struckDependencies(2, list.data(), start.data(), count.data(), varToPosition.data(),
                     first.data(), last.data(), succ);
  EXPECT_EQ(succ, (std::vector<int32_t>{0, 2, 1, 2}));
  EXPECT_EQ(first[1], 1);
  EXPECT_EQ(last[1], 2);
  EXPECT_EQ(first[2], 3);
  EXPECT_EQ(last[2], 3);
}

}  // namespace
}  // namespace telvar
