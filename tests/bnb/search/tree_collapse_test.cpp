// Chains and global fixings: a single-child chain collapses into one record
// per column, fixings both halves of the root share become global, a chain
// below the root is promoted only through records made as bound children,
// and the global reduced-cost fixing fixes, narrows and compacts.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A search state with its tree set up, standing at the root.
struct Tree : bnbtest::StateFixture {
  explicit Tree(const Lp& lp) : StateFixture(lp, true) {}
  // A child of `parent`, made as a bound child unless told otherwise.
  int32_t child(int32_t parent, uint8_t type, int32_t j, int32_t old_bound, int32_t new_bound,
                bool bound_child = true) {
    return add_child(parent, type, j, old_bound, new_bound, bound_child ? NODE_INSERTED : 0);
  }
  void add_entry(int32_t node, int32_t code) {
    int32_t e = -1;
    EXPECT_EQ(node_entry_alloc(&s.tree.pool, &e), 0);
    s.tree.pool.entries[e].code = code;
    s.tree.pool.entries[e].next = at(node)->entries;
    at(node)->entries = e;
  }
};

// Two binaries x0, x1 and a general integer x2 in [0, 10].
Lp small_mixed() {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 10, 1, 'I'}};
  lp.rows = {Row{'L', 100, {{0, 1}, {1, 1}, {2, 1}}}, Row{'G', 0, {{0, 1}, {2, 1}}}};
  return lp;
}

TEST(CollapseChain, RepeatedChangesOfAColumnBecomeOne) {
  Tree t(small_mixed());
  const int32_t R = t.s.tree.root_node;
  const int32_t P = t.child(R, NODE_TYPE_DOWN, 2, 10, 7);
  const int32_t N = t.child(P, NODE_TYPE_DOWN, 2, 7, 5);
  std::vector<int32_t> marks(2 * t.s.ip.nint, 9);
  EXPECT_EQ(bandb_collapse_chain(&t.s, N, marks.data(), marks.data() + t.s.ip.nint, nullptr, 0,
                                 1, 0),
            0);
  EXPECT_EQ(t.at(N)->parent, R);
  EXPECT_EQ(t.at(R)->child1, N);
  EXPECT_EQ(t.at(N)->old_bound, 10);
  EXPECT_EQ(t.at(N)->new_bound, 5);
  EXPECT_EQ(marks[t.s.ip.nint + t.k(2)], N + 1);  // down mark names N
  EXPECT_EQ(marks[t.k(2)], 0);
  EXPECT_EQ(t.at(N)->depth, 1);  // renumbered below the root
}

TEST(CollapseChain, BinaryBranchBecomesAnEntryOfItsChild) {
  Tree t(small_mixed());
  const int32_t R = t.s.tree.root_node;
  const int32_t P = t.child(R, NODE_TYPE_DOWN, 0, 1, 0);
  const int32_t N = t.child(P, NODE_TYPE_UP, 2, 0, 3);
  std::vector<int32_t> marks(2 * t.s.ip.nint);
  EXPECT_EQ(bandb_collapse_chain(&t.s, N, marks.data(), marks.data() + t.s.ip.nint, nullptr, 0,
                                 0, 0),
            0);
  EXPECT_EQ(t.at(N)->parent, R);
  ASSERT_GE(t.at(N)->entries, 0);
  EXPECT_EQ(t.s.tree.pool.entries[t.at(N)->entries].code, ~0);
}

// The records whose old bound is not the bound their parent's path gives
// (the nearest record of the same column and side above, else the global
// bound): leaving such a record's subtree would restore a wrong bound.
std::vector<int32_t> stale_records(Tree& t) {
  std::vector<int32_t> stale, todo{t.s.tree.root_node};
  while (!todo.empty()) {
    const int32_t n = todo.back();
    todo.pop_back();
    const BnbNode* r = t.at(n);
    if (r->flags & NODE_CHILD1) todo.push_back(r->child1);
    if (r->flags & NODE_CHILD2) todo.push_back(r->child2);
    if (r->type != NODE_TYPE_DOWN && r->type != NODE_TYPE_UP) continue;
    const bool down = r->type == NODE_TYPE_DOWN;
    double b = down ? t.s.col_upper[r->column] : t.s.col_lower[r->column];
    for (int32_t a = r->parent; a >= 0; a = t.at(a)->parent) {
      if (t.at(a)->type == r->type && t.at(a)->column == r->column) {
        b = t.at(a)->new_bound;
        break;
      }
    }
    if (r->old_bound != b) stale.push_back(n);
  }
  return stale;
}

TEST(CollapseChain, ARecordInUseTakesTheChangesAboveIt) {
  // x2 <= 7, then x2 <= 5 at the node the search came from, then x2 <= 3.
  Tree t(small_mixed());
  const int32_t R = t.s.tree.root_node;
  const int32_t G = t.child(R, NODE_TYPE_DOWN, 2, 10, 7);
  const int32_t P = t.child(G, NODE_TYPE_DOWN, 2, 7, 5);
  const int32_t N = t.child(P, NODE_TYPE_DOWN, 2, 5, 3);
  t.s.tree.current_node = N;
  t.s.tree.previous_node = P;
  std::vector<int32_t> marks(2 * t.s.ip.nint);
  EXPECT_EQ(bandb_collapse_chain(&t.s, N, marks.data(), marks.data() + t.s.ip.nint, nullptr, 0,
                                 0, 0),
            0);
  EXPECT_EQ(stale_records(t), std::vector<int32_t>{});
  EXPECT_EQ(t.at(P)->parent, R);
  EXPECT_EQ(t.at(P)->old_bound, 10);
  EXPECT_EQ(t.at(P)->new_bound, 5);
  EXPECT_EQ(t.at(N)->new_bound, 3);
}

TEST(CollapseChain, AChangeBothSidesShareStaysWhileItCannotMoveUp) {
  // B branches into N (x2 >= 1, the current node) and S (x2 >= 1, then
  // x2 >= 2 below it). N cannot leave its place, so S keeps its record.
  Tree t(small_mixed());
  const int32_t R = t.s.tree.root_node;
  const int32_t B = t.child(R, NODE_TYPE_DOWN, 2, 10, 9);
  const int32_t N = t.child(B, NODE_TYPE_UP, 2, 0, 1);
  const int32_t S = t.child(B, NODE_TYPE_UP, 2, 0, 1);
  const int32_t T = t.child(S, NODE_TYPE_UP, 2, 1, 2);
  t.s.tree.current_node = t.s.tree.previous_node = N;
  std::vector<int32_t> marks(2 * t.s.ip.nint);
  EXPECT_EQ(bandb_collapse_chain(&t.s, N, marks.data(), marks.data() + t.s.ip.nint, nullptr, 0,
                                 0, 0),
            0);
  EXPECT_EQ(stale_records(t), std::vector<int32_t>{});
  EXPECT_EQ(t.at(T)->parent, S);
  EXPECT_EQ(t.at(S)->new_bound, 1);
}

TEST(CollapseChain, ContinuousBranchOutsideItsGlobalBoundsIsInfeasible) {
  Lp lp = small_mixed();
  lp.cols.push_back(Col{2, 8, 0, 'C'});
  lp.rows[0].entries.push_back({3, 1});
  Tree t(lp);
  const int32_t R = t.s.tree.root_node;
  const int32_t P = t.child(R, NODE_TYPE_DOWN, 3, 8, 1);  // x3 <= 1 against x3 >= 2
  const int32_t N = t.child(P, NODE_TYPE_UP, 2, 0, 3);
  std::vector<int32_t> marks(2 * t.s.ip.nint);
  EXPECT_EQ(bandb_collapse_chain(&t.s, N, marks.data(), marks.data() + t.s.ip.nint, nullptr, 0,
                                 0, 0),
            -1);
}

TEST(RootChain, CommonFixingOfBothHalvesBecomesGlobalWithoutCounting) {
  Tree t(small_mixed());
  const int32_t R = t.s.tree.root_node;
  const int32_t A = t.child(R, 0, -1, 0, 0);
  const int32_t B = t.child(R, 0, -1, 0, 0);
  t.add_entry(A, ~1);
  t.add_entry(B, ~1);
  const int32_t fixes = t.s.global_fix_count;
  bandb_root_chain(&t.s);
  EXPECT_EQ(t.s.col_upper[1], 0.0);
  EXPECT_EQ(t.s.ip.int_upper[t.k(1)], 0);
  EXPECT_EQ(t.h.get()->upper[1], 0.0);
  EXPECT_EQ(t.at(A)->entries, -1);
  EXPECT_EQ(t.at(B)->entries, -1);
  EXPECT_EQ(t.s.global_fix_count, fixes);
}

TEST(RootChain, OnlyBoundChildrenArePromoted) {
  for (bool bound_child : {false, true}) {
    Tree t(small_mixed());
    const int32_t R = t.s.tree.root_node;
    const int32_t C = t.child(R, NODE_TYPE_DOWN, 2, 10, 6, bound_child);
    t.add_entry(C, ~0);
    const int32_t leaf = t.child(C, 0, -1, 0, 0, false);
    const int32_t fixes = t.s.global_fix_count;
    bandb_root_chain(&t.s);
    if (!bound_child) {
      EXPECT_EQ(t.at(R)->child1, C);
      EXPECT_EQ(t.s.col_upper[0], 1.0);
      EXPECT_EQ(t.s.col_upper[2], 10.0);
      continue;
    }
    EXPECT_EQ(t.at(R)->child1, leaf);
    EXPECT_EQ(t.at(leaf)->parent, R);
    EXPECT_EQ(t.s.col_upper[0], 0.0);  // the entry became a global fixing
    EXPECT_EQ(t.s.col_upper[2], 6.0);  // the own change a global bound
    EXPECT_EQ(t.s.ip.int_upper[t.k(2)], 6);
    EXPECT_EQ(t.h.get()->upper[2], 6.0);
    EXPECT_EQ(t.s.global_fix_count, fixes + 1);
  }
}

TEST(RootChain, RowEntriesBecomePermanentAndPoolCutsAreNotModelRows) {
  Tree t(small_mixed());
  const int32_t R = t.s.tree.root_node;
  const int32_t n = t.s.lp.ncols, m = t.s.lp.nrows;
  const int32_t C = t.child(R, 0, -1, 0, 0);
  t.add_entry(C, n + 1);  // model row 1
  t.add_entry(C, n + m);  // the first pool cut
  char before[2];
  ASSERT_EQ(QVgetLPData(t.h.get(), nullptr, nullptr, nullptr, nullptr, before, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            0);
  bandb_root_chain(&t.s);
  char after[2];
  ASSERT_EQ(QVgetLPData(t.h.get(), nullptr, nullptr, nullptr, nullptr, after, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], 'E');
  EXPECT_TRUE(t.s.lp.row_flags[1] & BB_ROW_MAKE_EQUAL);
  EXPECT_EQ(t.at(R)->flags & (NODE_CHILD1 | NODE_CHILD2), 0);
}

// ---------------------------------------------------------------------------
// Global reduced-cost fixing: gap 0.5, fraction 0.99, propagation off.

struct GlobalFix : Tree {
  explicit GlobalFix(const Lp& lp) : Tree(lp) {
    s.root_rc_saved = 1;
    s.root_lp_obj = 0.0;
    s.status = BNB_HAS_INCUMBENT;
    s.cutoff = 0.5;
    s.redcostfix_cutoff = 0.99;
    s.obj_norm = 0.0;
    s.prelevel_tree &= ~0x2;
    s.tree.current_node = s.tree.previous_node = -1;
    for (int32_t j = 0; j < s.lp.ncols; ++j) s.root_rc_up[j] = s.root_rc_down[j] = 0.0f;
  }
};

TEST(GlobalRedcostFixing, FixesAndNarrowsByReducedCost) {
  Lp lp = small_mixed();
  lp.cols.push_back(Col{0, 10, 1, 'I'});
  lp.rows[0].entries.push_back({3, 1});
  GlobalFix t(lp);
  t.s.root_rc_up[0] = 2.0f;    // [0, 1], d 2: fixed at 0
  t.s.root_rc_up[2] = 0.4f;    // [0, 10], d 0.4: upper 1
  t.s.root_rc_down[3] = -0.4f; // [0, 10], d -0.4: lower 9
  const int32_t fixes = t.s.global_fix_count;
  EXPECT_EQ(bandb_global_redcost_fixing(&t.s, 0, nullptr), 1);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 0);
  EXPECT_EQ(t.s.col_upper[0], 0.0);
  EXPECT_EQ(t.h.get()->upper[0], 0.0);
  EXPECT_EQ(t.s.ip.int_upper[t.k(2)], 1);
  EXPECT_EQ(t.s.ip.int_lower[t.k(2)], 0);
  EXPECT_EQ(t.h.get()->upper[2], 1.0);
  EXPECT_EQ(t.s.ip.int_lower[t.k(3)], 9);
  EXPECT_EQ(t.s.col_lower[3], 9.0);
  EXPECT_EQ(t.s.ip.int_flags[t.k(0)] & IP_FLAG_FIXED_FOR_GOOD, IP_FLAG_FIXED_FOR_GOOD);
  EXPECT_EQ(t.s.global_fix_count, fixes + 1);
  EXPECT_EQ(t.s.redcost_cutoff, 0.5);
  // A column whose saved reduced costs are both 0 is untouched.
  EXPECT_EQ(t.s.ip.int_upper[t.k(1)], 1);
  EXPECT_EQ(t.s.ip.int_lower[t.k(1)], 0);
}

TEST(GlobalRedcostFixing, NothingToCompareWithLeavesEverything) {
  GlobalFix t(small_mixed());
  t.s.status = BNB_NOTHING_KNOWN;
  t.s.root_rc_up[0] = 100.0f;
  EXPECT_EQ(bandb_global_redcost_fixing(&t.s, 1, nullptr), 0);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 1);
}

TEST(GlobalRedcostFixing, CompactionKeepsTheLastIntegerColumn) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 3, {{0, 1}, {1, 1}, {2, 1}}}};
  GlobalFix t(lp);
  for (int32_t j = 0; j < 3; ++j) t.s.root_rc_up[j] = 2.0f;
  const int32_t first = t.s.ip.int_list[0], second = t.s.ip.int_list[1];
  const int32_t last = t.s.ip.int_list[2];
  EXPECT_EQ(bandb_global_redcost_fixing(&t.s, 1, nullptr), 3);
  EXPECT_EQ(t.s.ip.nint, 1);
  EXPECT_EQ(t.s.ip.nbin, 1);
  EXPECT_EQ(t.s.ip.nint_extra, 2);
  EXPECT_EQ(t.s.ip.int_list[0], last);
  EXPECT_EQ(t.s.ip.col_to_int[last], 0);
  EXPECT_EQ(t.s.ip.int_list[1], first);
  EXPECT_EQ(t.s.ip.int_list[2], second);
  EXPECT_EQ(t.s.ip.col_to_int[first], -1);
  EXPECT_EQ(t.s.ip.int_upper[0], 0);
}

}  // namespace

// A bound write queued for the working model must reach it even when the
// column leaves the integer list before the queue is flushed, and must not
// be read through another column's slot: x0's queued lower bound 1 is
// written and the others keep theirs.
TEST(GlobalRedcostFixing, AQueuedWriteOfACompactedColumnReachesTheModel) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{-3, 4, 1, 'C'}};
  lp.rows = {Row{'L', 3, {{0, 1}, {1, 1}, {2, 1}}}};
  GlobalFix t(lp);
  ChangeRecord rec{0, 1, 0};
  int infeasible = 0;
  ASSERT_EQ(node_apply_lower_change(&rec, &t.s, 1, 0, &infeasible), 0);
  ASSERT_EQ(t.s.tree.pending_lower_count, 1);
  EXPECT_EQ(t.h.get()->lower[0], 0.0);  // still queued
  t.s.col_lower[0] = t.s.col_upper[0] = 1.0;
  t.s.ip.int_flags[t.k(0)] |= IP_FLAG_FIXED_FOR_GOOD;
  bandb_compact_integer_list(&t.s);
  ASSERT_EQ(t.s.ip.col_to_int[0], -1);
  std::vector<double> work(8, 0.0);
  ASSERT_EQ(node_push_bounds_to_lp(&t.s, work.data()), 0);
  EXPECT_EQ(t.h.get()->lower[0], 1.0);
  EXPECT_EQ(t.h.get()->lower[1], 0.0);
  EXPECT_EQ(t.h.get()->lower[2], -3.0);
  EXPECT_EQ(t.s.tree.pending_lower_count, 0);
}

// The whole search: root reduced-cost fixing drops x2 (fixed at 2) from the
// integer list while the node's bound writes are queued; the optimum
// z = -3, x1 = 0, x2 = 2 (value -10) must survive.
TEST(GlobalRedcostFixing, OptimumKeptWhenAFixedColumnLeavesTheListMidNode) {
  Lp lp;
  lp.cols = {Col{-5, 0.3, 0, 'C'}, Col{-1, 1, 5, 'I'}, Col{-1, 2, -5, 'I'}};
  lp.rows = {Row{'E', -1, {{0, 1}, {1, 2}, {2, 1}}},
             Row{'G', 5, {{0, -10.0 / 3}, {1, 4}, {2, 1}}}};
  for (const int level : {0, 0x100, 22526}) {
    bnbtest::ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
    if (level != 22526) QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
    int status = 0;
    ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
    double obj = 0;
    std::vector<double> x(3);
    ASSERT_EQ(QVgetMIPSolution(h.get(), &obj, x.data()), 0);
    EXPECT_NEAR(obj, -10.0, 1e-9) << "cut level " << level;
  }
}
