// Candidate tightening at a node: bounds the rows imply for the fractional
// candidates, recorded for the subtree (or globally at the root), and the
// candidates that became fixed or left their interval dropped.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_pool.h"
#include "bnb_state_fixture.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// x0, x1, x3 general integers in [0, 10], b2 binary; x0 + x1 <= 4 and
// 2 b2 + x3 <= 1 imply x0 <= 4 and b2 = 0.
Lp model() {
  Lp lp;
  lp.cols = {Col{0, 10, -1, 'I'}, Col{0, 10, -1, 'I'}, Col{0, 1, -1, 'I'}, Col{0, 10, -1, 'I'}};
  lp.rows = {Row{'L', 4, {{0, 1}, {1, 1}}}, Row{'L', 1, {{2, 2}, {3, 1}}}};
  return lp;
}

struct Fixture {
  StateFixture f{model(), true};
  int32_t node = -1;
  explicit Fixture(bool below_root) {
    f.s.prelevel_tree = (f.s.prelevel_tree | 0x2) & ~0x80;
    if (below_root) {
      node = f.add_child(f.s.tree.root_node, 0, -1, 0, 0);
      f.s.tree.current_node = node;
    }
  }
  int32_t iup(int32_t j) { return f.s.ip.int_upper[f.k(j)]; }
  int32_t ilo(int32_t j) { return f.s.ip.int_lower[f.k(j)]; }
  int32_t tighten(std::vector<int32_t>* cols, std::vector<double>* fracs,
                  std::vector<int32_t>* floors, int* error) {
    int32_t count = static_cast<int32_t>(cols->size()), out = -9;
    const int32_t removed = node_tighten_candidates(&f.s, node, &out, &count, cols->data(),
                                                    fracs->data(), floors->data(), nullptr,
                                                    nullptr, nullptr, error);
    EXPECT_EQ(out, node);
    cols->resize(count);
    return removed;
  }
};

TEST(TightenCandidates, RootTighteningsBecomeGlobalAndLeaveNothingBehind) {
  Fixture t(false);
  const int32_t live_entries = t.f.s.tree.pool.entries_used - t.f.s.tree.pool.entry_free_count;
  const int32_t free_before = t.f.s.tree.pool.free_count;
  std::vector<int32_t> cols = {0, 2}, floors = {2, 0};
  std::vector<double> fracs = {0.5, 0.3};
  int error = -1;
  EXPECT_EQ(t.tighten(&cols, &fracs, &floors, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(cols, (std::vector<int32_t>{0}));
  EXPECT_EQ(t.iup(0), 4);
  EXPECT_DOUBLE_EQ(t.f.s.col_upper[0], 4.0);
  EXPECT_DOUBLE_EQ(t.f.s.col_upper[2], 0.0);
  EXPECT_EQ(t.iup(2), 0);
  EXPECT_DOUBLE_EQ(t.f.h.get()->upper[2], 0.0);
  // No change entry kept, the temporary record released.
  EXPECT_EQ(t.f.s.tree.pool.entries_used - t.f.s.tree.pool.entry_free_count, live_entries);
  EXPECT_EQ(t.f.s.tree.pool.free_count, free_before + 1);
}

TEST(TightenCandidates, BelowTheRootTheSubtreeHoldsTheChangesAndTheirUndo) {
  Fixture t(true);
  std::vector<int32_t> cols = {0, 2}, floors = {2, 0};
  std::vector<double> fracs = {0.5, 0.3};
  int error = -1;
  EXPECT_EQ(t.tighten(&cols, &fracs, &floors, &error), 1);
  EXPECT_EQ(t.iup(0), 4);
  EXPECT_EQ(t.iup(2), 0);
  // The global bounds stay.
  EXPECT_DOUBLE_EQ(t.f.s.col_upper[0], 10.0);
  EXPECT_DOUBLE_EQ(t.f.s.col_upper[2], 1.0);
  // The binary's fixing is an entry of the node; the general integer's a
  // record inserted above it.
  const BnbNode* n = t.f.at(t.node);
  ASSERT_GE(n->entries, 0);
  EXPECT_EQ(t.f.s.tree.pool.entries[n->entries].code, ~2);
  const int32_t rec = n->parent;
  ASSERT_NE(rec, t.f.s.tree.root_node);
  EXPECT_EQ(t.f.at(rec)->column, 0);
  EXPECT_EQ(t.f.at(rec)->type, NODE_TYPE_DOWN);
  EXPECT_EQ(t.f.at(rec)->new_bound, 4);
  EXPECT_EQ(t.f.at(rec)->parent, t.f.s.tree.root_node);
  // Leaving the subtree restores both.
  node_undo_node_changes(t.node, &t.f.s, 0, 0, 1);
  node_undo_node_changes(rec, &t.f.s, 0, 0, 1);
  EXPECT_EQ(t.iup(0), 10);
  EXPECT_EQ(t.iup(2), 1);
}

TEST(TightenCandidates, FloorsOutsideTheNewInterval) {
  struct Case {
    const char* name;
    std::vector<int32_t> cols;
    std::vector<int32_t> floors;
    int32_t removed;
    int32_t floor0_after;  // of the candidate in position 0 when kept
  };
  const Case cases[] = {
      // x0 at 5.5 beyond its implied upper 4: dropped while another
      // candidate is left.
      {"dropped_with_others", {0, 3}, {5, 0}, 1, 0},
      // Alone, it stays with its floor moved to U - 1.
      {"moved_when_alone", {0}, {5}, 0, 3},
      {"inside_kept", {0}, {2}, 0, 2},
  };
  for (const Case& c : cases) {
    Fixture t(true);
    std::vector<int32_t> cols = c.cols, floors = c.floors;
    std::vector<double> fracs(cols.size(), 0.5);
    int error = -1;
    EXPECT_EQ(t.tighten(&cols, &fracs, &floors, &error), c.removed) << c.name;
    EXPECT_EQ(floors[0], c.floor0_after) << c.name;
    EXPECT_EQ(t.iup(0), 4) << c.name;
  }
}

TEST(TightenCandidates, FixedCandidateIsDroppedAndNothingElseMoves) {
  Fixture t(true);
  t.f.s.ip.int_lower[t.f.k(3)] = t.f.s.ip.int_upper[t.f.k(3)] = 0;
  std::vector<int32_t> cols = {3, 1}, floors = {0, 1};
  std::vector<double> fracs = {0.5, 0.5};
  int error = -1;
  EXPECT_EQ(t.tighten(&cols, &fracs, &floors, &error), 1);
  EXPECT_EQ(cols, (std::vector<int32_t>{1}));
  EXPECT_EQ(t.iup(1), 4);
}

TEST(TightenIntBounds, RecordsOnlyRealTighteningsPerSide) {
  Fixture t(true);
  // Index pairs (new lower, new upper): x1 to [2, 12] raises the lower only;
  // x3 to [-3, 10] changes nothing.
  const int32_t ints[2] = {t.f.k(1), t.f.k(3)};
  const int32_t bounds[4] = {2, 12, -3, 10};
  int error = -1;
  EXPECT_EQ(node_tighten_int_bounds(&t.f.s, 2, ints, bounds, t.node, nullptr, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(t.ilo(1), 2);
  EXPECT_EQ(t.iup(1), 10);
  EXPECT_EQ(t.ilo(3), 0);
  EXPECT_EQ(t.iup(3), 10);
  EXPECT_EQ(node_tighten_int_bounds(&t.f.s, 1, ints + 1, bounds + 2, t.node, nullptr, &error),
            0);
}

}  // namespace
