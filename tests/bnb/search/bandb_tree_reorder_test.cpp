// Tree reordering after a fathomed node, on a hand-built tree: root R, A
// (y1 <= 0) with sibling A2 (y1 >= 1), below A the node P (y2 >= 1) with
// sibling P2 (y2 <= 0), and below P the fathomed node D (x <= 0) with
// sibling D2 (x >= 1). D's decision is tested under P, A and R; where it is
// still infeasible decides where its opposite goes.
//   min x + y1 + y2,  x, y1, y2 binary, z in [0, 10]
//   r0: z - x - (coupling term) <= rhs      r1: z >= 0.5
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/tree/branching.h"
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

// Below P the fathomed node D (x <= 0), with its sibling D2 (x >= 1) when
// asked for.
struct Tree : bnbtest::TwoLevelTree {
  int32_t D, D2;
  Tree(const std::vector<std::pair<int32_t, double>>& r0, double rhs, bool d_sibling)
      : TwoLevelTree(bnbtest::two_level_model(r0, rhs)) {
    D = add_child(P, NODE_TYPE_DOWN, kX, 1, 0);
    D2 = d_sibling ? add_child(P, NODE_TYPE_UP, kX, 0, 1) : -1;
    node_apply_node_changes(A, &s, 0, 0, 1);
    node_apply_node_changes(P, &s, 0, 0, 1);
    // P's relaxation (x at 0.5) gives P its bound and D its basis.
    at(P)->bound = relaxation_objective();
    std::vector<int32_t> stat(s.lp.ncols + s.lp.nrows + 8);
    bandb_save_node_basis(&s, D, stat.data());
    node_apply_node_changes(D, &s, 0, 0, 1);
    s.tree.current_node = D;
  }
};

TEST(TreeReorder, WhereTheDecisionStaysInfeasibleItsOppositeGoes) {
  enum Where { kBelowA, kGlobal, kNowhere, kChainRemoved };
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, double>> r0;
    double rhs;
    Where where;
    bool d_sibling = true;
  };
  const Case cases[] = {
      // z <= x + y1: x <= 0 is infeasible wherever y1 = 0 (A's subtree).
      {"infeasible_below_a", {{kZ, 1}, {kX, -1}, {kY1, -1}}, 0, kBelowA},
      // z <= x: infeasible in the whole tree.
      {"infeasible_everywhere", {{kZ, 1}, {kX, -1}}, 0, kGlobal},
      // z <= x + 1 - y2: infeasible only under P's own decision.
      {"infeasible_under_p_only", {{kZ, 1}, {kX, -1}, {kY2, 1}}, 1, kNowhere},
      // D's sibling is done: P leaves the tree and D hangs below A,
      // where its decision is feasible.
      {"single_child_ancestor_leaves", {{kZ, 1}, {kX, -1}, {kY2, 1}}, 1, kChainRemoved, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t(c.r0, c.rhs, c.d_sibling);
    BnbState& s = t.s;
    const int32_t live = s.tree.pool.next_unused - s.tree.pool.free_count;
    int32_t out = -1;
    int err = -1;
    const int32_t r = bandb_tree_reorder(&s, t.D, &out, 1, &err, s.work_i32, s.work_f64,
                                         s.work_i32_len, s.work_f64_len);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(out, t.D);
    // The search still stands at D with D's bounds.
    EXPECT_EQ(s.tree.current_node, t.D);
    EXPECT_EQ(t.upper(kY1), 0);
    EXPECT_EQ(t.lower(kY2), c.where == kChainRemoved ? 0 : 1);
    // D's own x <= 0 holds again, except against an x fixed for good.
    if (c.where != kGlobal) {
      EXPECT_EQ(t.upper(kX), 0);
    }
    switch (c.where) {
      case kBelowA: {
        EXPECT_EQ(r, 1);
        const int32_t F = t.at(t.A)->child1;
        ASSERT_NE(F, t.P);
        EXPECT_EQ(t.at(F)->parent, t.A);
        EXPECT_EQ(t.at(F)->type, NODE_TYPE_UP);
        EXPECT_EQ(t.at(F)->column, kX);
        EXPECT_EQ(t.at(F)->new_bound, 1);
        EXPECT_EQ(t.at(F)->old_bound, 0);
        EXPECT_EQ(t.at(t.P)->parent, F);
        EXPECT_EQ(t.at(t.P2)->parent, F);
        EXPECT_EQ(t.lower(kX), 1);  // the flip is in force below A
        EXPECT_EQ(s.col_lower[kX], 0.0);
        EXPECT_EQ(s.tree.pool.next_unused - s.tree.pool.free_count, live + 1);
        break;
      }
      case kGlobal:
        EXPECT_EQ(r, 0);
        EXPECT_EQ(s.col_lower[kX], 1.0);
        EXPECT_EQ(t.lower(kX), 1);
        EXPECT_EQ(t.at(t.A)->child1, t.P);
        break;
      case kNowhere:
        EXPECT_EQ(r, 0);
        EXPECT_EQ(t.at(t.A)->child1, t.P);
        EXPECT_EQ(t.at(t.P)->parent, t.A);
        EXPECT_EQ(t.lower(kX), 0);
        EXPECT_EQ(s.col_lower[kX], 0.0);
        EXPECT_EQ(s.tree.pool.next_unused - s.tree.pool.free_count, live);
        break;
      case kChainRemoved:
        EXPECT_EQ(r, 0);
        EXPECT_EQ(t.at(t.D)->parent, t.A);
        EXPECT_EQ(t.at(t.A)->child1, t.D);
        EXPECT_EQ(t.at(t.D)->depth, 2);
        EXPECT_EQ(t.lower(kX), 0);
        EXPECT_EQ(s.tree.pool.next_unused - s.tree.pool.free_count, live - 1);
        break;
    }
  }
}

}  // namespace
