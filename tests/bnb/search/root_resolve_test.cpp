// The root worked again in the middle of the tree search: what it leaves
// in a split search, after an infeasible or integral root relaxation, and
// where the LP stands afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_root_resolve.h"
#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

Lp infeasible_root() {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}};
  lp.rows = {Row{'G', 3, {{0, 1}, {1, 1}}}};
  return lp;
}

// A fractional root: max x0 + x1 with 2 x0 + 2 x1 <= 3.
Lp fractional_root() {
  Lp lp;
  lp.cols = {Col{0, 1, -1, 'I'}, Col{0, 1, -1, 'I'}};
  lp.rows = {Row{'L', 3, {{0, 2}, {1, 2}}}};
  return lp;
}

TEST(RootResolve, OutcomesOfTheRootRelaxation) {
  struct Case {
    const char* name;
    Lp lp;
    bool split;
    int32_t done;
    int32_t status;  // search status afterwards
    double incumbent;
    int32_t cut_level = -1;  // the root's cut level; -1 the default
  };
  const Case cases[] = {
      {"split search: nothing", bnbtest::transport(), true, 0, BNB_NOTHING_KNOWN, 0},
      {"infeasible root", infeasible_root(), false, 1, BNB_NOTHING_KNOWN, 0},
      {"integral root becomes the incumbent", bnbtest::transport(), false, 1, BNB_HAS_INCUMBENT,
       240},
      {"fractional root goes on", fractional_root(), false, 0, BNB_NOTHING_KNOWN, 0, 0},
      // The cut step's x0 + x1 <= 1 makes the re-solved point integral.
      {"fractional root closed by its cuts", fractional_root(), false, 0, BNB_HAS_INCUMBENT, -1},
  };
  for (const Case& c : cases) {
    bnbtest::StateFixture t(c.lp, true);
    t.s.heur.level = 0;
    if (c.cut_level >= 0) t.s.cuts.level_top = c.cut_level;
    const int32_t lps = t.s.lp_count;
    if (c.split) t.s.tree.ntrees = 2;
    int32_t done = -1;
    EXPECT_EQ(bandb_root_resolve(&t.s, &done), 0) << c.name;
    if (c.split) {
      t.s.tree.ntrees = 0;
      EXPECT_EQ(t.s.lp_count, lps) << c.name;
    }
    EXPECT_EQ(done, c.done) << c.name;
    EXPECT_EQ(t.s.status, c.status) << c.name;
    if (c.status == BNB_HAS_INCUMBENT) {
      EXPECT_NEAR(t.s.incumbent_obj, c.incumbent, 1e-9) << c.name;
    }
  }
}

TEST(RootResolve, TheLpGoesBackToTheNodeThatWasCurrent) {
  // Below the root, x0 <= 0: after the round the LP stands there again.
  bnbtest::StateFixture t(fractional_root(), true);
  t.s.heur.level = 0;
  const int32_t child = t.add_child(t.s.tree.root_node, 1, 0, 1, 0);
  node_apply_node_changes(child, &t.s, 0, 0, 1);
  t.s.tree.current_node = t.s.tree.previous_node = child;
  ASSERT_EQ(t.s.model->upper[0], 0.0);
  int32_t done = -1;
  EXPECT_EQ(bandb_root_resolve(&t.s, &done), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(t.s.tree.current_node, child);
  EXPECT_EQ(t.s.model->upper[0], 0.0);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 0);
  // The root's new basis is stored.
  EXPECT_GE(t.at(t.s.tree.root_node)->basis_slot, 0);
}

}  // namespace
