// The node presolve and the fixings around it: integer rounding of implied
// bounds with its status, the places a change below the root is written to
// and their undo when the search leaves the subtree, dual and dominance
// fixing, fixing by saved and by node reduced costs, and tight rows.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_dominance.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb/tree/node_tree.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// A state with its tree, a child N of the root (no own change) where the
// search stands, and the pass's work arrays.
struct AtNode : bnbtest::StateFixture {
  int32_t R, N;
  std::vector<int32_t> colwork, lo_marks, up_marks;
  explicit AtNode(const Lp& lp) : StateFixture(lp, true) {
    R = s.tree.root_node;
    N = add_child(R, 0, -1, 0, 0);
    s.tree.current_node = s.tree.previous_node = N;
    colwork.assign(s.lp.ncols + s.lp.nrows, 0);
    lo_marks.assign(s.ip.nint, 0);
    up_marks.assign(s.ip.nint, 0);
  }
  int pass(int32_t node, int32_t pool_large = 0) {
    return bandb_node_presolve(&s, node, pool_large, nullptr, nullptr, colwork.data(),
                               s.col_lower, s.col_upper, 0, lo_marks.data(), up_marks.data());
  }
};

// x integer in [0, 10] bounded by one row x >= v (G) or x <= v (L); a
// binary outside every row keeps the pass from having only one column.
Lp one_bound(char type, double v) {
  Lp lp;
  lp.cols = {Col{0, 10, 0, 'I'}, Col{0, 1, 0, 'B'}};
  lp.rows = {Row{type, v, {{0, 1}}}};
  return lp;
}

TEST(NodePresolvePass, RoundingOfImpliedBoundsAndTheStatus) {
  struct Case {
    char type;
    double v;
    int32_t bound;  // the new bound of x
    int status;     // at a node
  };
  const Case cases[] = {
      {'G', 2.4, 3, 2},     {'G', 3.0, 3, 1},     {'G', 3.00003, 3, 1},
      {'G', 3.001, 4, 2},   {'L', 4.99997, 5, 1}, {'L', 4.999, 4, 2},
  };
  for (const Case& c : cases) {
    AtNode t(one_bound(c.type, c.v));
    t.s.prelevel_tree = 0x2;
    const int32_t k = t.k(0);
    EXPECT_EQ(t.pass(t.N), c.status) << c.type << c.v;
    const int32_t got = c.type == 'G' ? t.s.ip.int_lower[k] : t.s.ip.int_upper[k];
    EXPECT_EQ(got, c.bound) << c.type << c.v;
    // Recorded above the node, not in the global bounds or the model.
    EXPECT_EQ(t.s.col_lower[0], 0.0);
    EXPECT_EQ(t.s.col_upper[0], 10.0);
    const int32_t rec = t.at(t.N)->parent;
    EXPECT_NE(rec, t.R);
    EXPECT_TRUE(t.at(rec)->flags & NODE_INSERTED);
    EXPECT_EQ(t.at(rec)->basis_slot, -1);
    // Leaving the subtree undoes it.
    node_path_to_root(t.N, t.R, &t.s, nullptr);
    EXPECT_EQ(t.s.ip.int_lower[k], 0) << c.type << c.v;
    EXPECT_EQ(t.s.ip.int_upper[k], 10) << c.type << c.v;
  }
}

TEST(NodePresolvePass, AtTheRootChangesAreGlobal) {
  AtNode t(one_bound('G', 2.4));
  t.s.prelevel_tree = 0x2;
  t.s.tree.current_node = t.s.tree.previous_node = t.R;
  EXPECT_EQ(t.pass(-1), 1);
  EXPECT_EQ(t.s.ip.int_lower[t.k(0)], 3);
  EXPECT_EQ(t.s.col_lower[0], 3.0);
}

// An integer column with an infinite side that no row bounds: nothing is
// found, so nothing is recorded and the pass reports no progress (it used
// to report a change from the infinite bound to itself on every call,
// which kept the root rounds repeating without end). A row that does bound
// the infinite side still gives its bound.
TEST(NodePresolvePass, InfiniteSideWithoutAnImpliedBoundIsNoChange) {
  struct Case {
    const char* what;
    double lo, up;
    char type;  // the row on x: x >= -3 (G) or x <= 4 (L)
    int status;
    int32_t lower, upper;  // x's integer bounds afterwards
  };
  const Case cases[] = {
      {"free below, row bounds above only", -1e30, 10, 'L', 1, BB_INT_MINUS_INF, 4},
      {"free above, row bounds below only", -10, 1e30, 'G', 1, -3, BB_INT_PLUS_INF},
      {"free below, row bounds below", -1e30, 0, 'G', 1, -3, 0},
      {"free below, loose row above", -1e30, 0, 'L', 0, BB_INT_MINUS_INF, 0},
      {"free above, loose row below", 0, 1e30, 'G', 0, 0, BB_INT_PLUS_INF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lp lp;
    lp.cols = {Col{c.lo, c.up, 0, 'I'}, Col{0, 1, 0, 'B'}};
    lp.rows = {Row{c.type, c.type == 'G' ? -3.0 : 4.0, {{0, 1}}}};
    AtNode t(lp);
    t.s.prelevel_tree = 0x2;
    t.s.tree.current_node = t.s.tree.previous_node = t.R;
    const int32_t k = t.k(0);
    EXPECT_EQ(t.pass(-1), c.status);
    EXPECT_EQ(t.s.ip.int_lower[k], c.lower);
    EXPECT_EQ(t.s.ip.int_upper[k], c.upper);
    // A second pass finds nothing new.
    EXPECT_EQ(t.pass(-1), 0);
  }
}

TEST(NodePresolvePass, LargePoolRecordsOnlySharpenedChanges) {
  for (double v : {3.0, 2.4}) {
    AtNode t(one_bound('G', v));
    t.s.prelevel_tree = 0x2;
    const int r = t.pass(t.N, 1);
    EXPECT_EQ(t.s.ip.int_lower[t.k(0)], v == 3.0 ? 0 : 3) << v;
    EXPECT_EQ(r, v == 3.0 ? 0 : 2) << v;
  }
}

TEST(NodePresolvePass, BinaryBecomesAnEntryWithoutRaisingTheResult) {
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'B'}, Col{0, 10, 0, 'I'}};
  lp.rows = {Row{'L', 0.5, {{0, 1}}}};
  AtNode t(lp);
  t.s.prelevel_tree = 0x2;
  EXPECT_EQ(t.pass(t.N), 0);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 0);
  ASSERT_GE(t.at(t.N)->entries, 0);
  EXPECT_EQ(t.s.tree.pool.entries[t.at(t.N)->entries].code, ~0);
  EXPECT_EQ(t.at(t.N)->parent, t.R);
  node_path_to_root(t.N, t.R, &t.s, nullptr);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 1);
}

TEST(NodePresolvePass, AncestorRecordNamedByTheMarksTakesTheChange) {
  AtNode t(one_bound('L', 4.5));
  t.s.prelevel_tree = 0x2;
  const int32_t k = t.k(0);
  // P lowers x's upper bound 10 -> 8 above the node M where the search is.
  const int32_t P = t.add_child(t.N, NODE_TYPE_DOWN, 0, 10, 8);
  const int32_t M = t.add_child(P, 0, -1, 0, 0);
  node_path_to_root(t.N, M, &t.s, nullptr);
  t.s.tree.current_node = t.s.tree.previous_node = M;
  EXPECT_EQ(t.s.ip.int_upper[k], 8);
  t.up_marks[k] = P + 1;
  EXPECT_EQ(t.pass(M), 2);
  EXPECT_EQ(t.s.ip.int_upper[k], 4);
  EXPECT_EQ(t.at(P)->old_bound, 10);
  EXPECT_EQ(t.at(P)->new_bound, 4);
  EXPECT_EQ(t.at(M)->parent, P);  // no record inserted
  node_path_to_root(M, t.R, &t.s, nullptr);
  EXPECT_EQ(t.s.ip.int_upper[k], 10);
}

// ---------------------------------------------------------------------------
// Dual and dominance fixing on the driver's working copies.

struct Dominance : bnbtest::StateFixture {
  std::vector<int32_t> marks, work;
  std::vector<double> lower, upper, rhs;
  explicit Dominance(const Lp& lp) : StateFixture(lp, false) {
    marks.assign(s.lp.nrows, 0);
    work.assign(s.lp.nrows + s.lp.ncols, 0);
    lower.assign(s.col_lower, s.col_lower + s.lp.ncols);
    upper.assign(s.col_upper, s.col_upper + s.lp.ncols);
    rhs.assign(h.get()->rhs, h.get()->rhs + s.lp.nrows);
    s.prelevel_tree = 0x20;
  }
  int32_t run() {
    return bandb_dominance_fixing(&s, marks.data(), work.data(), lower.data(), upper.data(),
                                  rhs.data());
  }
};

TEST(DominanceFixing, DualFixingNeedsEveryActiveRowToAgree) {
  struct Case {
    char second;  // type of the second row
    double cost;
    double a2;    // coefficient in the second row
    bool fixed;
    int32_t value;
  };
  const Case cases[] = {
      {'L', 1, 1, true, 0},     // positive cost, L rows with positive coefficients
      {'E', 1, 1, false, 0},    // an equality among them
      {'G', 0, -1, true, 0},    // zero cost: G row with -1 agrees with the L row
      {'G', 1, 1, false, 0},    // a G row with +1 holds it up
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 1, c.cost, 'B'}, Col{0, 5, 1, 'C'}, Col{0, 5, 1, 'C'}};
    lp.rows = {Row{'L', 4, {{0, 1}, {1, 1}}}, Row{c.second, 1, {{0, c.a2}, {2, 1}}}};
    Dominance t(lp);
    t.run();
    const bool fixed = t.s.ip.int_lower[t.k(0)] == t.s.ip.int_upper[t.k(0)];
    EXPECT_EQ(fixed, c.fixed) << c.second << c.cost << c.a2;
    if (fixed) {
      EXPECT_EQ(t.s.ip.int_upper[t.k(0)], c.value);
    }
    if (fixed) {
      EXPECT_EQ(t.upper[0], c.value);
    }
  }
}

TEST(DominanceFixing, CheaperMemberOfASetKeepsItsFreedom) {
  // min -5 x1 - 3 x2, x1 + x2 <= 1 the only active row of both; each also
  // sits in a redundant row.
  Lp lp;
  lp.cols = {Col{0, 1, -5, 'B'}, Col{0, 1, -3, 'B'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}, Row{'L', 10, {{0, 1}, {1, 1}}}};
  Dominance t(lp);
  ASSERT_EQ(t.s.lp.row_type[0], RC_GUB);
  t.marks[1] = 1;
  EXPECT_EQ(t.run(), 1);
  EXPECT_EQ(t.s.ip.int_upper[t.k(1)], 0);
  EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 1);
  EXPECT_EQ(t.s.ip.int_lower[t.k(0)], 0);
}

TEST(DominanceFixing, GreedyRuleSwitchesOffOnlyAColumnOthersCanReplace) {
  // Five binaries whose only active row is one knapsack row (each also in a
  // redundant row): y0 of weight `w0` and value `v0`, y1..y4 of weight 6
  // and value 5, capacity 18. The others alone overfill the row, so the
  // rule looks at switching y0 off; that is safe only when the lighter
  // columns are worth at least as much (a swap keeps the value).
  struct Case {
    const char* what;
    int sense;
    double w0, v0;
    bool y0_off;
  };
  const Case cases[] = {
      {"heaviest and most valuable: kept (the optimum takes it alone, 16 against 15)", -1, 17,
       16, false},
      {"heaviest and worth no more than the others: switched off", -1, 17, 4, true},
      {"the same costs minimised: the heaviest is the most valuable, kept", 1, 17, -16, false},
      {"the same costs minimised: worth less, switched off", 1, 17, -4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lp lp;
    lp.sense = c.sense;
    Row knap{'L', 18, {}}, loose{'L', 5, {}};
    for (int j = 0; j < 5; ++j) {
      // Value 5 for the light columns: +5 maximised, -5 minimised.
      lp.cols.push_back(Col{0, 1, j == 0 ? c.v0 : -5.0 * c.sense, 'B'});
      knap.entries.push_back({j, j == 0 ? c.w0 : 6.0});
      loose.entries.push_back({j, 1.0});
    }
    lp.rows = {knap, loose};
    AtNode t(lp);
    t.s.prelevel_tree = 0x22;
    std::vector<int32_t> marks = {0, 1};
    bandb_node_presolve(&t.s, t.N, 0, nullptr, marks.data(), t.colwork.data(), t.s.col_lower,
                        t.s.col_upper, 1, t.lo_marks.data(), t.up_marks.data());
    EXPECT_EQ(t.s.ip.int_upper[t.k(0)] == 0, c.y0_off);
    // The lighter columns stay free either way.
    for (int j = 1; j < 5; ++j) EXPECT_EQ(t.s.ip.int_upper[t.k(j)], 1) << j;
  }
}

TEST(DominanceFixing, SetRulesNeedTheRowToBeASetUnderTheCurrentBounds) {
  // min -5 x0 - 3 x1 - 4 x2 with x0 + x1 + x2 <= b the only active row of
  // each (all three also sit in a redundant row), and x2 fixed at `x2`.
  // The row carries the set class it was given at the root; the pair rule
  // switches the cheaper x1 off only while the row still has room for one
  // open column.
  struct Case {
    const char* what;
    double b;
    int32_t x2;
    bool x1_off;
  };
  const Case cases[] = {
      {"room for one: a set", 1, 0, true},
      {"room for one after x2 took a unit of two", 2, 1, true},
      {"room for two: x0 and x1 may both be 1", 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lp lp;
    lp.cols = {Col{0, 1, -5, 'B'}, Col{0, 1, -3, 'B'}, Col{0, 1, -4, 'B'}};
    lp.rows = {Row{'L', c.b, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 10, {{0, 1}, {1, 1}, {2, 1}}}};
    Dominance t(lp);
    t.s.lp.row_type[0] = RC_GUB;
    const int32_t k2 = t.k(2);
    bblpdata_change_int_lower(&t.s.lp, 2, t.s.ip.int_lower[k2], c.x2);
    bblpdata_change_int_upper(&t.s.lp, 2, t.s.ip.int_upper[k2], c.x2);
    t.s.ip.int_lower[k2] = t.s.ip.int_upper[k2] = c.x2;
    t.lower[2] = t.upper[2] = c.x2;
    t.marks[1] = 1;
    t.run();
    EXPECT_EQ(t.s.ip.int_upper[t.k(1)] == 0, c.x1_off);
    EXPECT_EQ(t.s.ip.int_upper[t.k(0)], 1);
  }
}

// The greedy rule of a knapsack row made an equality: the heaviest column
// is switched off only when no lighter one is worse, and the lighter ones
// alone can fill the row. min c6 x6 over 2 (x0 + ... + x5) + 9 x6 <= 10,
// x6 examined last (when every count is known), the others binaries
// without cost; every column also sits in a redundant row.
TEST(DominanceFixing, GreedyRuleSwitchesOffOnlyADominatedHeavyColumn) {
  struct Case {
    double c6;
    bool fixed;  // x6 fixed at 0
  };
  const Case cases[] = {
      {-30, false},  // the best column of the row: switching it off loses -30
      {2, true},     // any light column does better in its place
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols.assign(7, Col{0, 1, 0, 'B'});
    lp.cols[6].cost = c.c6;
    Row knap{'L', 10, {}}, loose{'L', 100, {}};
    for (int j = 0; j < 7; ++j) {
      knap.entries.push_back({j, j < 6 ? 2.0 : 9.0});
      loose.entries.push_back({j, 1});
    }
    lp.rows = {knap, loose};
    Dominance t(lp);
    t.s.lp.row_flags[0] |= BB_ROW_MAKE_EQUAL;
    t.marks[1] = 1;
    t.run();
    EXPECT_EQ(t.s.ip.int_upper[t.k(6)] == 0, c.fixed) << c.c6;
    for (int j = 0; j < 6; ++j) EXPECT_EQ(t.s.ip.int_upper[t.k(j)], 1) << c.c6 << " x" << j;
  }
}

TEST(DominanceFixing, ContinuousColumnKeepsAnInfiniteFavouredBound) {
  for (double low : {-1e30, -3.0}) {
    Lp lp;
    lp.cols = {Col{low, 5, 1, 'C'}, Col{0, 1, 0, 'B'}};
    lp.rows = {Row{'L', 4, {{0, 1}, {1, 1}}}};
    Dominance t(lp);
    t.run();
    EXPECT_EQ(t.upper[0], low < -1e29 ? 5.0 : -3.0) << low;
  }
}

// ---------------------------------------------------------------------------
// Fixing by saved and by node reduced costs.

TEST(SavedRedcostFixing, FractionNearTheCutoff) {
  Lp lp;
  lp.cols = {Col{0, 1, 0, 'B'}, Col{0, 10, 1, 'C'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 0, {{1, 1}, {0, -10}}}, Row{'L', 5, {{2, 1}, {1, 1}}}};
  struct Case {
    double d_bin;   // saved reduced cost of the binary x2
    double step;    // obj_step
    bool fixed;
  };
  // Gap 5 with rel below 1e-4 and R 0.9: alpha 0.85, so a column needs
  // 0.85 |v| > 5.00005 or 0.9 |v| > 5.00005 + obj_step.
  const Case cases[] = {{6.0, 1.0, true}, {5.8, 0.0, true}, {5.8, 1.0, false}, {5.5, 0.0, false}};
  for (const Case& c : cases) {
    bnbtest::StateFixture t(lp, false);
    t.s.status = BNB_HAS_INCUMBENT;
    t.s.cutoff = 1e6;
    t.s.redcostfix_cutoff_tree = 0.9;
    t.s.obj_norm = 0;
    t.s.obj_step = c.step;
    for (int32_t j = 0; j < 3; ++j) t.s.root_rc_value[j] = 0.0;
    t.s.root_rc_value[2] = c.d_bin;
    t.s.root_rc_offset = 1e6 - 5.0;
    const int r = bandb_saved_redcost_fixing(&t.s, -1, nullptr, nullptr);
    EXPECT_EQ(r, c.fixed ? 1 : 0) << c.d_bin;
    EXPECT_EQ(t.s.ip.int_upper[t.k(2)], c.fixed ? 0 : 1) << c.d_bin;
  }
}

TEST(NodeRedcostFixing, FractionTableNearTheIncumbent) {
  // One general integer x in [0, 10] at its lower bound with reduced cost 1;
  // the gap sets the fraction: below 1e-6 relative it is 0.01, so x keeps
  // almost its whole range; at 1e-3 it is 0.95.
  struct Case {
    double incumbent;
    double node_obj;
    double rc;
    int32_t upper;
  };
  const Case cases[] = {
      {1e6, 1e6 - 0.5, 1, 10},  // rel 5e-7: fraction 0.01, the whole range is within reach
      {1e6, 1e6 - 5.0, 20, 5},  // rel 5e-6: fraction 0.05, t = 5.0005 -> 5 steps
      {100, 98, 1, 2},          // rel ~0.02: fraction 0.99, t = 2.02 -> 2 steps
      {100, 100 - 1.97982, 1, 3},  // t = 2.00001, just above 2: one step more
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {Col{0, 10, 1, 'I'}, Col{0, 1, 0, 'B'}};
    lp.rows = {Row{'L', 100, {{0, 1}, {1, 1}}}};
    bnbtest::StateFixture t(lp, true);
    t.s.status = BNB_HAS_INCUMBENT;
    t.s.incumbent_obj = c.incumbent;
    t.s.redcostfix_cutoff_tree = 0.99;
    t.s.obj_norm = 0;
    t.s.prelevel_tree = 0;
    t.s.snapshot.objective = c.node_obj;
    t.s.snapshot.x[0] = 0;
    t.s.snapshot.x[1] = 0;
    t.s.snapshot.reduced_costs[0] = c.rc;
    t.s.snapshot.reduced_costs[1] = 0.0;
    EXPECT_EQ(bandb_node_redcost_fixing(&t.s, t.s.tree.root_node, t.s.work_i32), 0);
    EXPECT_EQ(t.s.ip.int_upper[t.k(0)], c.upper) << c.incumbent << " " << c.node_obj;
  }
}

// ---------------------------------------------------------------------------
// Tight rows.

TEST(TightRows, DualAgainstTheGapAndTheSlackTest) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 2, {{0, 2}, {1, 3}, {2, 1}}}, Row{'G', 1, {{0, 1}, {1, 1}}}};
  struct Case {
    float dual0;
    const double* slacks;
    int32_t changed;
  };
  const double tight_slacks[] = {0.0, 5.0};
  const double loose_slacks[] = {1.0, 5.0};
  const Case cases[] = {
      {10.0f, nullptr, 1}, {10.0f, loose_slacks, 1}, {10.0f, tight_slacks, 0}, {0.5f, nullptr, 0},
      {0.0f, nullptr, 0},
  };
  for (const Case& c : cases) {
    bnbtest::StateFixture t(lp, false);
    ASSERT_NE(t.s.root_row_dual, nullptr);
    t.s.root_rc_saved = 1;
    t.s.status = BNB_HAS_INCUMBENT;
    t.s.cutoff = 3.0;
    t.s.root_lp_obj = 2.0;  // gap 1
    t.s.redcostfix_cutoff = 0.99;
    t.s.obj_norm = 0;
    t.s.root_row_dual[0] = c.dual0;
    t.s.root_row_dual[1] = 0.0f;
    EXPECT_EQ(bandb_fix_tight_rows(&t.s, c.slacks), c.changed) << c.dual0;
    EXPECT_EQ(t.h.get()->rowTypes[0], c.changed ? 'E' : 'L');
    EXPECT_EQ(t.s.lp.row_sense[0], BB_SENSE_L);
    // A second call finds the row changed already.
    EXPECT_EQ(bandb_fix_tight_rows(&t.s, c.slacks), 0);
  }
  bnbtest::StateFixture t(lp, false);
  t.s.root_rc_saved = 1;
  t.s.root_row_dual[0] = 100.0f;
  EXPECT_EQ(bandb_fix_tight_rows(&t.s, nullptr), 0);  // no incumbent, no cutoff objective
}

// With a fractional right-hand side an integral row is never tight at an
// integer point: 2x0 + 2x1 + 2x2 + x3 <= 5.5 made an equality would cut
// off every point (a model lost its optimum -26 for -25 this way).
TEST(TightRows, FractionalRightHandSideStaysAnInequality) {
  for (double rhs : {5.5, 5.0}) {
    Lp lp;
    lp.cols = {Col{0, 3, -8, 'I'}, Col{0, 1, -9, 'B'}, Col{0, 1, -2, 'B'}, Col{0, 3, -4, 'I'}};
    lp.rows = {Row{'L', rhs, {{0, 2}, {1, 2}, {2, 2}, {3, 1}}}};
    bnbtest::StateFixture t(lp, false);
    ASSERT_NE(t.s.root_row_dual, nullptr);
    t.s.root_rc_saved = 1;
    t.s.status = BNB_HAS_INCUMBENT;
    t.s.cutoff = -25.0;
    t.s.root_lp_obj = -28.0;  // gap 3
    t.s.redcostfix_cutoff = 0.99;
    t.s.obj_norm = 0;
    t.s.root_row_dual[0] = -4.0f;
    const bool integral = rhs == 5.0;
    EXPECT_EQ(bandb_fix_tight_rows(&t.s, nullptr), integral ? 1 : 0) << rhs;
    EXPECT_EQ(t.h.get()->rowTypes[0], integral ? 'E' : 'L') << rhs;
  }
}

}  // namespace
