// Implied-bound nodes after a switching branch: the node inserted above a
// child, its change and bound, and the rows and sizes that make none.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// The binary y (column 0, cost 1) switches the continuous x (column 1, at
// least 2, open above) through row 0: 3.5 y - x, flagged by presolve as
// binding downward, so fixing y at 1 bounds x by 3.5 above its lower bound.
// Row 1 is an extra row through y.
struct Case {
  const char* what;
  double l;        // x's coefficient in row 0
  char row1_type;  // 'N' when y lies only in row 0
  int16_t row1_flags;
  double row1_y;
  int expect;      // result
  int32_t new_bound;
};

TEST(ImpliedBoundNode, MadeAboveTheUpChildOrNotAtAll) {
  const Case cases[] = {
      {"one flagged row: 5.5 rounds up to 6", -1.0, 'N', 0, 0.0, 1, 6},
      {"a bound of 1e8 or more", -1e-8, 'N', 0, 0.0, 0, 0},
      {"y in an equality row without presolve flags", -1.0, 'E', 0, 1.0, 0, 0},
      {"two negative rows", -1.0, 'L', BB_ROW_PRESOLVE_DOWN, 1.0, 0, 0},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{2, 1e30, 0, 'C'}, Col{0, 10, 0, 'C'}};
    lp.rows = {Row{'G', 0, {{0, 3.5}, {1, c.l}}}};
    if (c.row1_type != 'N') lp.rows.push_back(Row{c.row1_type, 1, {{0, c.row1_y}, {2, 1}}});
    StateFixture f(lp, true);
    f.s.lp.col_flags[0] |= BB_COL_PRESOLVE_LOCK;
    f.s.lp.col_flags[1] |= BB_COL_PRESOLVE;
    f.s.lp.row_flags[0] |= BB_ROW_PRESOLVE_DOWN;
    if (c.row1_type != 'N') f.s.lp.row_flags[1] |= c.row1_flags;
    f.s.int_tol = 1e-6;
    const int32_t root = f.s.tree.root_node;
    const int32_t a = f.add_child(root, NODE_TYPE_UP, 0, 0, 1);
    const int32_t b = f.add_child(root, NODE_TYPE_DOWN, 0, 1, 0);
    f.at(a)->bound = 4.0;
    EXPECT_EQ(node_add_implied_bound_node(&f.s, 0, a, b), c.expect) << c.what;
    EXPECT_EQ(f.at(b)->parent, root) << c.what;
    if (c.expect == 0) {
      EXPECT_EQ(f.at(a)->parent, root) << c.what;
      continue;
    }
    const int32_t x = f.at(a)->parent;
    ASSERT_NE(x, root) << c.what;
    const BnbNode* n = f.at(x);
    EXPECT_EQ(n->parent, root);
    EXPECT_EQ(f.at(root)->child1, x);
    EXPECT_EQ(n->child1, a);
    EXPECT_EQ(n->type, 8);
    EXPECT_EQ(n->column, 1);
    EXPECT_EQ(n->old_bound, 2147483647);
    EXPECT_EQ(n->new_bound, c.new_bound);
    EXPECT_EQ(n->flags & NODE_INSERTED, NODE_INSERTED);
    EXPECT_EQ(n->depth, f.at(a)->depth);
    EXPECT_EQ(n->bound, 4.0);
  }
}

}  // namespace
