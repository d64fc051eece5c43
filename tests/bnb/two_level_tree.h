// A hand-built tree for the tests that walk a decision up past its
// ancestors: root R, A (y1 <= 0) with sibling A2 (y1 >= 1), and below A the
// node P (y2 >= 1) with sibling P2 (y2 <= 0), over the model
//   min x + y1 + y2,  x, y1, y2 binary, z in [0, 10]
//   r0: z - x - (coupling term) <= rhs      r1: z >= 0.5
// Only the nodes are made; applying their changes is left to the test.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace bnbtest {

constexpr int32_t kTreeX = 0, kTreeY1 = 1, kTreeY2 = 2, kTreeZ = 3;

// The search settings of a tree walk: nothing known yet, no objective
// cutoff from the model, no time limit, reordering up to ten levels.
inline void set_tree_walk(BnbState& s, double cutoff) {
  s.status = BNB_NOTHING_KNOWN;
  s.use_cutoff_obj = 0;
  s.cutoff = cutoff;
  s.root_rc_saved = 0;
  s.time_limit = -1;
  s.start_time = timer_now();
  s.tree.tree_reorder_level = 10;
}

inline Lp two_level_model(const std::vector<std::pair<int32_t, double>>& r0, double rhs) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 10, 0, 'C'}};
  lp.rows = {Row{'L', rhs, r0}, Row{'G', 0.5, {{kTreeZ, 1}}}};
  return lp;
}

struct TwoLevelTree : StateFixture {
  int32_t R, A, A2, P, P2;
  explicit TwoLevelTree(const Lp& lp) : StateFixture(lp, true) {
    set_tree_walk(s, 1e30);
    R = s.tree.root_node;
    A = add_child(R, NODE_TYPE_DOWN, kTreeY1, 1, 0);
    A2 = add_child(R, NODE_TYPE_UP, kTreeY1, 0, 1);
    P = add_child(A, NODE_TYPE_UP, kTreeY2, 0, 1);
    P2 = add_child(A, NODE_TYPE_DOWN, kTreeY2, 1, 0);
  }
  // The objective of the working LP's relaxation.
  double relaxation_objective() {
    int status = 0;
    EXPECT_EQ(QVoptimize(h.get(), 0, &status), 0);
    double obj = 0;
    EXPECT_EQ(QVgetObjective(h.get(), &obj), 0);
    return obj;
  }
  int32_t lower(int32_t j) const { return s.ip.int_lower[k(j)]; }
  int32_t upper(int32_t j) const { return s.ip.int_upper[k(j)]; }
};

}  // namespace bnbtest
