// The tree switch of a search split into independent trees: when the
// search stays and when it moves on or ends, and the bounds that move with
// a switch (the tree left parked and reset, the tree entered restored).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb_state_fixture.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// Smaller bound comes first. On a tie the record's index in the pool decides, so two distinct
// nodes never compare as equal; both pointers must lie in pool->records for the subtraction to
// mean anything.
int by_bound(const BnbNode* a, const BnbNode* b, const NodePool* pool) {
  if (a->bound != b->bound) return a->bound < b->bound;
  return (a - pool->records) < (b - pool->records);
}

// Tree t holds columns 2t (integer in [0, 10 - 2t]) and 2t + 1 (continuous
// in [0, 5 - t]); one row per tree.
Lp blocks(int32_t ntrees) {
  Lp lp;
  for (int32_t t = 0; t < ntrees; ++t) {
    // Bounds shrink with t, so a restore from the wrong tree shows up: tree 0 gets upper bounds 10
    // and 5, tree 1 gets 8 and 4.
    lp.cols.push_back(Col{0, 10.0 - 2 * t, -1, 'I'});
    lp.cols.push_back(Col{0, 5.0 - t, -1, 'C'});
    // The row touches just this tree's two columns, which is what makes the trees independent.
    lp.rows.push_back(Row{'L', 12, {{2 * t, 1}, {2 * t + 1, 1}}});
  }
  return lp;
}

template <typename T>
T* zeroed(size_t n) {
  return static_cast<T*>(std::calloc(n, sizeof(T)));
}

// A search state already split into trees, plus the bound arrays that the switch parks into and
// restores from. Each tree starts with a root node, an empty heap and status 0, which the tests
// treat as unfinished.
struct Trees {
  bnbtest::StateFixture f;
  int32_t n;
  std::vector<double> parked_lower, parked_upper, root_lower, root_upper;
  int32_t last_switch = 0;
  explicit Trees(int32_t ntrees) : f(blocks(ntrees), true), n(2 * ntrees) {
    BnbState& s = f.s;
    s.tree.ntrees = ntrees;
    s.tree.tree_heaps = zeroed<NodeHeap>(ntrees);
    s.tree.tree_root = zeroed<int32_t>(ntrees);
    s.tree.tree_kind = zeroed<int32_t>(ntrees);
    s.tree.tree_obj_bound = zeroed<double>(ntrees);
    s.tree.tree_cols = zeroed<int32_t>(n);
    s.tree.tree_col_end = zeroed<int32_t>(ntrees);
    s.tree.col_tree = zeroed<int32_t>(n);
    for (int32_t t = 0; t < ntrees; ++t) {
      EXPECT_EQ(heap_init(&s.tree.tree_heaps[t], by_bound), 0);
      EXPECT_EQ(node_pool_alloc(&s.tree.pool, &s.tree.tree_root[t]), 0);
      node_init(f.at(s.tree.tree_root[t]), nullptr, 0, &s.tree.pool);
      // Distinct values, -10 for tree 0 and -20 for tree 1, let a test tell from the pool's
      // reference bound which tree was entered.
      s.tree.tree_obj_bound[t] = -10.0 * (t + 1);
      s.tree.tree_cols[2 * t] = 2 * t;
      s.tree.tree_cols[2 * t + 1] = 2 * t + 1;
      // The end is exclusive: tree 1 owns tree_cols[2] and tree_cols[3], and its end is 4.
      s.tree.tree_col_end[t] = 2 * t + 2;
      // The column's tree is stored one-based here, while current_tree and the tree arrays count
      // from 0.
      s.tree.col_tree[2 * t] = s.tree.col_tree[2 * t + 1] = t + 1;
    }
    s.tree.current_tree = 0;
    s.tree.current_node = s.tree.previous_node = s.tree.tree_root[0];
    for (int32_t j = 0; j < n; ++j) {
      root_lower.push_back(s.col_lower[j]);
      root_upper.push_back(s.col_upper[j]);
    }
    // Parked bounds start as the root bounds, so entering a tree that was never worked on leaves
    // it at its root bounds.
    parked_lower = root_lower;
    parked_upper = root_upper;
  }
  // A node waiting in tree t's heap.
  void queue(int32_t t) {
    int32_t r = -1;
    ASSERT_EQ(node_pool_alloc(&f.s.tree.pool, &r), 0);
    node_init(f.at(r), f.at(f.s.tree.tree_root[t]), 1, &f.s.tree.pool);
    ASSERT_EQ(heap_insert(&f.s.tree.tree_heaps[t], r, &f.s.tree.pool), 0);
  }
  // last_switch lives in the fixture, so a second call measures its branches from the switch
  // before it.
  int switch_tree() {
    return bandb_switch_tree(&f.s, parked_lower.data(), parked_upper.data(), root_lower.data(),
                             root_upper.data(), &last_switch);
  }
};

TEST(TreeSwitch, WhenTheSearchStaysMovesOrEndsTable) {
  struct Case {
    const char* what;
    std::vector<int32_t> kinds;       // tree statuses
    std::vector<bool> nodes;          // a node waits in the tree's heap
    bool dive_pending;
    // Written to branch_count; it equals the branches since the switch because last_switch starts
    // at 0.
    int32_t branches_since_switch;
    // 1 means the search goes on, in the same tree or in another, and 0 means it ends; tree_after
    // tells staying from moving.
    int answer;
    int32_t tree_after;
  };
  // Statuses 3 and 4 both act as finished. The branch limit is strict: with finished trees on both
  // sides, 400 branches stay and 401 move. The last case stays even at 900, since no other tree
  // has a node waiting.
  const Case cases[] = {
      {"an unfinished tree with nodes keeps the search", {0, 0}, {true, true}, false, 0, 1, 0},
      {"an unfinished tree without nodes ends it", {0, 0}, {false, true}, false, 0, 0, 0},
      {"a pending dive keeps the tree", {3, 0}, {false, true}, true, 0, 1, 0},
      {"a finished empty tree moves on", {3, 0}, {false, true}, false, 0, 1, 1},
      {"a finished tree moves to an unfinished one", {4, 0}, {true, true}, false, 0, 1, 1},
      {"only finished trees wait: stay within 400 branches", {3, 3}, {true, true}, false, 400, 1,
       0},
      {"only finished trees wait: move after 400 branches", {3, 3}, {true, true}, false, 401, 1,
       1},
      {"a finished empty tree with nothing elsewhere ends it", {3, 0}, {false, false}, false, 0,
       0, 0},
      {"a finished tree with nodes and nothing elsewhere stays", {3, 0}, {true, false}, false,
       900, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trees tr(2);
    for (int32_t t = 0; t < 2; ++t) {
      tr.f.s.tree.tree_kind[t] = c.kinds[t];
      if (c.nodes[t]) tr.queue(t);
    }
    if (c.dive_pending) {
      // Tree 0's heap is empty in this case, so the pending child alone has to hold the search
      // there.
      tr.f.s.tree.pending_children[0] = tr.f.s.tree.tree_root[0];
      tr.f.s.tree.pending_count = 1;
    }
    tr.f.s.branch_count = c.branches_since_switch;
    EXPECT_EQ(tr.switch_tree(), c.answer);
    EXPECT_EQ(tr.f.s.tree.current_tree, c.tree_after);
    if (c.tree_after != 0) {
      EXPECT_EQ(tr.last_switch, c.branches_since_switch);
      // The switch lands on the entered tree's root record, not on the node that queue() put in
      // its heap.
      EXPECT_EQ(tr.f.s.tree.current_node, tr.f.s.tree.tree_root[1]);
      EXPECT_EQ(tr.f.s.tree.pool.ref_bound, -20.0);
    }
  }
}

TEST(TreeSwitch, AnUnfinishedTreeAheadIsPreferred) {
  // From tree 2 (finished): trees 0 (unfinished) and 1, 3 wait; tree 0 comes
  // first. From tree 1 (finished) with tree 0 finished: the next after it.
  Trees a(4);
  // The constructor starts in tree 0, so the current tree and its node are moved together to keep
  // them consistent.
  a.f.s.tree.current_tree = 2;
  a.f.s.tree.current_node = a.f.s.tree.tree_root[2];
  a.f.s.tree.tree_kind[2] = 3;
  for (int32_t t : {0, 1, 3}) a.queue(t);
  EXPECT_EQ(a.switch_tree(), 1);
  // Trees 0, 1 and 3 all have status 0, so landing on 0 rather than 3 shows that the choice does
  // not simply run onward from tree 2.
  EXPECT_EQ(a.f.s.tree.current_tree, 0);

  Trees b(4);
  b.f.s.tree.current_tree = 1;
  b.f.s.tree.current_node = b.f.s.tree.tree_root[1];
  // Tree 0 also has a node waiting below, but as a finished tree it must lose to the unfinished
  // tree 2.
  b.f.s.tree.tree_kind[0] = b.f.s.tree.tree_kind[1] = 4;
  for (int32_t t : {0, 2, 3}) b.queue(t);
  EXPECT_EQ(b.switch_tree(), 1);
  EXPECT_EQ(b.f.s.tree.current_tree, 2);
}

TEST(TreeSwitch, BoundsOfTheTreeLeftAreParkedAndTheEnteredTreesRestored) {
  Trees tr(2);
  BnbState& s = tr.f.s;
  s.tree.tree_kind[0] = 3;
  tr.queue(1);
  // Tree 0 was worked down to x0 in [2, 3] and x1 <= 2.5; tree 1 was left
  // with x2 in [1, 5] and x3 <= 3.5.
  const int32_t k0 = s.ip.col_to_int[0], k2 = s.ip.col_to_int[2];
  // Both columns are integer, so each needs a valid index before it is used on int_lower and
  // int_upper.
  ASSERT_GE(k0, 0);
  ASSERT_GE(k2, 0);
  double v = 2.0;
  int32_t c = 0;
  // The working model and the state hold bounds separately, so the setup changes both: the modify
  // calls for the model, then int_lower and int_upper for an integer column or col_upper for a
  // continuous one.
  ASSERT_EQ(bnb_modify_lower_bounds(&s, 1, &c, &v), 0);
  v = 3.0;
  ASSERT_EQ(bnb_modify_upper_bounds(&s, 1, &c, &v), 0);
  s.ip.int_lower[k0] = 2;
  s.ip.int_upper[k0] = 3;
  c = 1;
  v = 2.5;
  ASSERT_EQ(bnb_modify_upper_bounds(&s, 1, &c, &v), 0);
  s.col_upper[1] = 2.5;
  // Tree 1's bounds are set in the parked arrays alone. The model still has its root bounds, [0,
  // 8] and [0, 4], so the values checked after the switch must come from parking.
  tr.parked_lower[2] = 1.0;
  tr.parked_upper[2] = 5.0;
  tr.parked_upper[3] = 3.5;

  ASSERT_EQ(tr.switch_tree(), 1);
  ASSERT_EQ(s.tree.current_tree, 1);
  // Parked.
  EXPECT_EQ(tr.parked_lower[0], 2.0);
  EXPECT_EQ(tr.parked_upper[0], 3.0);
  EXPECT_EQ(tr.parked_upper[1], 2.5);
  // Tree 0 back at the root bounds, in the state and in the working model.
  EXPECT_EQ(s.ip.int_lower[k0], 0);
  EXPECT_EQ(s.ip.int_upper[k0], 10);
  EXPECT_EQ(s.col_upper[1], 5.0);
  const QuorvModel* m = s.model;
  EXPECT_EQ(m->lower[0], 0.0);
  EXPECT_EQ(m->upper[0], 10.0);
  EXPECT_EQ(m->upper[1], 5.0);
  // Tree 1 at its parked bounds.
  EXPECT_EQ(s.ip.int_lower[k2], 1);
  EXPECT_EQ(s.ip.int_upper[k2], 5);
  EXPECT_EQ(s.col_upper[3], 3.5);
  EXPECT_EQ(m->lower[2], 1.0);
  EXPECT_EQ(m->upper[2], 5.0);
  EXPECT_EQ(m->upper[3], 3.5);

  // And back: tree 1 parks, tree 0 gets its parked bounds again.
  s.tree.tree_kind[1] = 3;
  tr.queue(0);
  // Tree 0 still has status 3, so this is a move between finished trees, and 1000 branches clear
  // the limit of 400.
  s.branch_count = 1000;
  ASSERT_EQ(tr.switch_tree(), 1);
  ASSERT_EQ(s.tree.current_tree, 0);
  EXPECT_EQ(s.ip.int_lower[k0], 2);
  EXPECT_EQ(s.ip.int_upper[k0], 3);
  EXPECT_EQ(m->upper[1], 2.5);
  // Tree 1 is back at its root bounds, 10 - 2 = 8 and 5 - 1 = 4, while its tightened bounds
  // survive in the parked arrays.
  EXPECT_EQ(m->lower[2], 0.0);
  EXPECT_EQ(m->upper[2], 8.0);
  EXPECT_EQ(m->upper[3], 4.0);
  EXPECT_EQ(tr.parked_lower[2], 1.0);
  EXPECT_EQ(tr.parked_upper[3], 3.5);
}

TEST(TreeSwitch, OnlyTheEnteredTreesCutsSinceTheSplitStayActive) {
  Trees tr(2);
  BnbState& s = tr.f.s;
  QuorvModel* m = s.model;
  // Cut 0 comes from before the split; cut 1 lies in tree 0, cut 2 in tree
  // 1, cut 3 has no nonzero.
  const int32_t starts[] = {0, 1, 2, 3, 3};
  const int32_t cols[] = {2, 0, 3};
  const double coef[] = {1.0, 1.0, 1.0};
  const double rhs[] = {7.0, 9.0, 3.0, 0.0};
  const char sense[] = {'L', 'L', 'L', 'L'};
  // Cut 1 starts active and cut 2 inactive, so the switch has to change both, in opposite
  // directions.
  const int8_t active[] = {CUT_ACTIVE, CUT_ACTIVE, CUT_INACTIVE, CUT_ACTIVE};
  ASSERT_EQ(cutpool_add_cuts(m, 4, active, sense, starts, coef, cols, rhs, 1), 0);
  int32_t count = 0;
  ASSERT_EQ(cutpool_get_count(m, &count, nullptr), 0);
  // The loop below reads cuts by index, so all four must have entered the pool.
  ASSERT_EQ(count, 4);
  // Cuts with an index below this count predate the split, which here means cut 0 alone.
  s.cuts.tree_count = 1;
  s.tree.tree_kind[0] = 3;
  tr.queue(1);
  ASSERT_EQ(tr.switch_tree(), 1);
  ASSERT_EQ(s.tree.current_tree, 1);
  const int8_t want[] = {CUT_ACTIVE, CUT_INACTIVE, CUT_ACTIVE, CUT_ACTIVE};
  for (int32_t k = 0; k < 4; ++k) {
    int8_t a = -1;
    ASSERT_EQ(cutpool_get_cut(m, k, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr),
              0);
    // Compares active against inactive only, so any code other than CUT_INACTIVE counts as active.
    EXPECT_EQ(a != CUT_INACTIVE, want[k] != CUT_INACTIVE) << "cut " << k;
  }
}

}  // namespace
