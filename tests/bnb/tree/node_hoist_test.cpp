// Branch hoisting on a hand-built tree: root R, A (y1 <= 0) with sibling
// A2 (y1 >= 1), and below A the current node C (y2 >= 1) with sibling C2
// (y2 <= 0). At C the LP puts x at 0.5 (z >= 0.5 and z <= x + ...), and the
// down side x <= 0 is closed. Where that side stays closed decides where
// the up side x >= 1 goes: below A, for good, or nowhere.
//   min x + y1 + y2,  x, y1, y2 binary, z in [0, 10]
//   r0: z - x - (coupling term) <= rhs      r1: z >= 0.5
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/heap.h"
#include "bnb/tree/node_tree.h"
#include "bnb_state_fixture.h"
#include "two_level_tree.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

constexpr int32_t kX = bnbtest::kTreeX, kY1 = bnbtest::kTreeY1, kY2 = bnbtest::kTreeY2,
                  kZ = bnbtest::kTreeZ;

// The current node C is the tree's P, its sibling C2 the tree's P2.
struct Tree : bnbtest::TwoLevelTree {
  int32_t C = P, C2 = P2;
  explicit Tree(const Lp& lp) : TwoLevelTree(lp) {
    node_apply_node_changes(A, &s, 0, 0, 1);
    node_apply_node_changes(C, &s, 0, 0, 1);
    s.tree.current_node = C;
    at(C)->bound = relaxation_objective();
  }
};

TEST(BranchHoisting, TheClosedSideDecidesWhereTheOtherSideGoes) {
  enum Where { kBelowA, kGlobal, kNowhere };
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, double>> r0;
    double rhs;
    Where where;
  };
  const Case cases[] = {
      // z <= x + y1: closed wherever y1 = 0, i.e. in A's whole subtree.
      {"closed_below_a", {{kZ, 1}, {kX, -1}, {kY1, -1}}, 0, kBelowA},
      // z <= x: closed in the whole tree.
      {"closed_everywhere", {{kZ, 1}, {kX, -1}}, 0, kGlobal},
      // z <= x + 1 - y2: closed only by C's own change y2 = 1.
      {"closed_at_c_only", {{kZ, 1}, {kX, -1}, {kY2, 1}}, 1, kNowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t(bnbtest::two_level_model(c.r0, c.rhs));
    BnbState& s = t.s;
    const int32_t nint = s.ip.nint, n = s.lp.ncols;
    const std::vector<int32_t> lo0(s.ip.int_lower, s.ip.int_lower + nint);
    const std::vector<int32_t> up0(s.ip.int_upper, s.ip.int_upper + nint);
    int32_t N = -1;
    ASSERT_EQ(node_add_bound_child(-1, 0, kX, 1, &s, &N, 1, 0, 0, 0), 0);
    std::vector<int32_t> bounds(2 * nint), path(n + 64 + 4 * nint + 256);
    int err = -1;
    const int32_t r = node_try_hoist_branch(&s, N, t.C, kX, 0, 1, nullptr, &err, bounds.data(),
                                            path.data(), 2 * nint, 2 * nint,
                                            static_cast<int32_t>(path.size()));
    EXPECT_EQ(err, 0);
    // C's own bounds hold again after the walk.
    EXPECT_EQ(t.upper(kY1), 0);
    EXPECT_EQ(t.lower(kY2), 1);
    EXPECT_EQ(t.upper(kX), 1);
    switch (c.where) {
      case kBelowA:
        EXPECT_EQ(r, 1);
        EXPECT_EQ(t.at(t.A)->child1, N);
        EXPECT_EQ(t.at(N)->parent, t.A);
        EXPECT_EQ(t.at(t.C)->parent, N);
        EXPECT_EQ(t.at(t.C2)->parent, N);
        EXPECT_EQ(t.at(N)->old_bound, 0);
        EXPECT_EQ(t.at(N)->depth, t.at(t.A)->depth);
        EXPECT_EQ(t.lower(kX), 1);
        EXPECT_EQ(s.col_lower[kX], 0.0);  // not for good
        break;
      case kGlobal:
        EXPECT_EQ(r, 1);
        EXPECT_EQ(s.col_lower[kX], 1.0);
        EXPECT_EQ(t.lower(kX), 1);
        EXPECT_EQ(t.at(t.C)->parent, t.A);
        break;
      case kNowhere:
        EXPECT_EQ(r, 0);
        EXPECT_EQ(t.at(t.C)->parent, t.A);
        EXPECT_EQ(t.at(t.A)->child1, t.C);
        EXPECT_EQ(std::vector<int32_t>(s.ip.int_lower, s.ip.int_lower + nint), lo0);
        EXPECT_EQ(std::vector<int32_t>(s.ip.int_upper, s.ip.int_upper + nint), up0);
        node_release(&s.tree.pool, t.at(N));
        break;
    }
    // Live records: the five of the tree, and N when the tree took it; the
    // tested side's record is never left behind.
    EXPECT_EQ(s.tree.pool.next_unused - s.tree.pool.free_count, c.where == kBelowA ? 6 : 5);
  }
}

// The cutoff case: under A the closed side is not infeasible but lands near
// the cutoff. The other side takes over A's subtree and the tested side is
// queued as A's second child with the bound it showed there. A sits below
// G (y3 <= 0) so that it is not the root's child.
//   min x + y1 + y2 + 4u,  z <= x + y1 + u,  z >= 0.5,  u in [0, 1]
// At C (y1 = 0, y2 = 1) x = 0.5 and the bound is 1.5; with x = 0 under A
// the relaxation pays u = 0.5: 2, against a cutoff of 2.2.
TEST(BranchHoisting, ASideNearTheCutoffIsQueuedBelowTheAncestor) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 10, 0, 'C'},
             Col{0, 1, 4, 'C'}, Col{0, 1, 0, 'B'}};
  lp.rows = {Row{'L', 0, {{kZ, 1}, {kX, -1}, {kY1, -1}, {4, -1}}}, Row{'G', 0.5, {{kZ, 1}}}};
  bnbtest::StateFixture f(lp, true);
  BnbState& s = f.s;
  bnbtest::set_tree_walk(s, 2.2);
  s.best_bound = 1.0;
  const int32_t R = s.tree.root_node;
  const int32_t G = f.add_child(R, NODE_TYPE_DOWN, 5, 1, 0);
  f.add_child(R, NODE_TYPE_UP, 5, 0, 1);
  const int32_t A = f.add_child(G, NODE_TYPE_DOWN, kY1, 1, 0);
  f.add_child(G, NODE_TYPE_UP, kY1, 0, 1);
  const int32_t C = f.add_child(A, NODE_TYPE_UP, kY2, 0, 1);
  const int32_t C2 = f.add_child(A, NODE_TYPE_DOWN, kY2, 1, 0);
  for (int32_t v : {G, A, C}) node_apply_node_changes(v, &s, 0, 0, 1);
  s.tree.current_node = C;
  int status = 0;
  ASSERT_EQ(QVoptimize(f.h.get(), 0, &status), 0);
  double obj = 0;
  ASSERT_EQ(QVgetObjective(f.h.get(), &obj), 0);
  ASSERT_NEAR(obj, 1.5, 1e-9);
  f.at(C)->bound = obj;
  const int32_t nint = s.ip.nint, n = s.lp.ncols;
  const int32_t heap_before = s.tree.heap.count, active_before = s.active_nodes;
  int32_t N = -1;
  ASSERT_EQ(node_add_bound_child(-1, 0, kX, 1, &s, &N, 1, 0, 0, 0), 0);
  std::vector<int32_t> bounds(2 * nint), path(n + 64 + 4 * nint + 256);
  int err = -1;
  EXPECT_EQ(node_try_hoist_branch(&s, N, C, kX, 0, 1, nullptr, &err, bounds.data(), path.data(),
                                  2 * nint, 2 * nint, static_cast<int32_t>(path.size())),
            1);
  EXPECT_EQ(err, 0);
  const BnbNode* a = f.at(A);
  ASSERT_EQ(a->child1, N);
  EXPECT_EQ(f.at(C)->parent, N);
  EXPECT_EQ(f.at(C2)->parent, N);
  const int32_t T = a->child2;
  ASSERT_TRUE(a->flags & NODE_CHILD2);
  const BnbNode* t = f.at(T);
  EXPECT_EQ(t->parent, A);
  EXPECT_EQ(t->type, NODE_TYPE_DOWN);
  EXPECT_EQ(t->column, kX);
  EXPECT_EQ(t->new_bound, 0);
  EXPECT_EQ(t->old_bound, 1);
  EXPECT_NEAR(t->bound, 2.0, 1e-7);
  EXPECT_EQ(t->depth, a->depth + 1);
  EXPECT_FALSE(t->flags & NODE_INSERTED);
  EXPECT_EQ(s.tree.heap.count, heap_before + 1);
  EXPECT_EQ(s.active_nodes, active_before + 1);
  // C keeps its bounds and now has x >= 1 from above.
  EXPECT_EQ(s.ip.int_lower[f.k(kX)], 1);
  EXPECT_EQ(s.ip.int_upper[f.k(kY1)], 0);
  EXPECT_EQ(s.ip.int_lower[f.k(kY2)], 1);
}

}  // namespace
