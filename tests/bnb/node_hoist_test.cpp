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
#include "bnb/tree/node_tree.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

constexpr int32_t kX = 0, kY1 = 1, kY2 = 2, kZ = 3;

Lp model(std::vector<std::pair<int32_t, double>> r0, double rhs) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 10, 0, 'C'}};
  lp.rows = {Row{'L', rhs, r0}, Row{'G', 0.5, {{kZ, 1}}}};
  return lp;
}

struct Tree : bnbtest::StateFixture {
  int32_t R, A, A2, C, C2;
  explicit Tree(const Lp& lp) : StateFixture(lp, true) {
    s.status = BNB_NOTHING_KNOWN;
    s.use_cutoff_obj = 0;
    s.cutoff = 1e30;
    s.root_rc_saved = 0;
    s.time_limit = -1;
    s.start_time = timer_now();
    s.tree_reorder_level = 10;
    R = s.root_node;
    A = add_child(R, NODE_TYPE_DOWN, kY1, 1, 0);
    A2 = add_child(R, NODE_TYPE_UP, kY1, 0, 1);
    C = add_child(A, NODE_TYPE_UP, kY2, 0, 1);
    C2 = add_child(A, NODE_TYPE_DOWN, kY2, 1, 0);
    node_apply_node_changes(A, &s, 0, 0, 1);
    node_apply_node_changes(C, &s, 0, 0, 1);
    s.current_node = C;
    int status = 0;
    EXPECT_EQ(QVoptimize(h.get(), 0, &status), 0);
    double obj = 0;
    EXPECT_EQ(QVgetObjective(h.get(), &obj), 0);
    at(C)->bound = obj;
  }
  int32_t lower(int32_t j) const { return s.ip.int_lower[k(j)]; }
  int32_t upper(int32_t j) const { return s.ip.int_upper[k(j)]; }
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
    Tree t(model(c.r0, c.rhs));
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
        node_release(&s.pool, t.at(N));
        break;
    }
    // Live records: the five of the tree, and N when the tree took it; the
    // tested side's record is never left behind.
    EXPECT_EQ(s.pool.next_unused - s.pool.free_count, c.where == kBelowA ? 6 : 5);
  }
}

}  // namespace
