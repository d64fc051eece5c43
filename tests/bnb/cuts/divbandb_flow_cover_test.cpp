// Lifted flow cover cuts: the cut of a known flow set, the cases that give
// no cut, a binary met both as an item and as a bound, the sense of a
// two-column variable bound, and seeded fixed-charge models solved whole
// with every filed cut checked at every vertex of every feasible integer
// assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_flow_cover.h"
#include "bnb/cuts/divbandb_knapsack_flow_cover.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

struct Slot {
  std::vector<int32_t> index = std::vector<int32_t>(64);
  std::vector<double> value = std::vector<double>(64);
  BestCutSlot slot{};
  Slot() {
    slot.index = index.data();
    slot.value = value.data();
    slot.capacity = 64;
  }
};

struct FlowRun {
  int found = 0;
  double rhs = 0.0;
  std::vector<double> dense;  // the cut over the columns
  double violation = 0.0;
  std::string tag;
};

enum Builder { kLifted, kKnapsack };

// One builder on a row into an empty holder (scratch for rows up to 200
// entries).
int run_into(CutTestState& t, Builder which, int32_t D, const std::vector<int32_t>& cols,
             const std::vector<double>& coefs, double rhs, const std::vector<double>& x,
             const double* slacks, double min_violation, BestCutSlot* slot) {
  constexpr int32_t kLen = 4000;
  std::vector<double> ds(kLen);
  std::vector<int32_t> is(kLen), pos(t.s.lp.ncols + 1, 0);
  const int32_t nnz = static_cast<int32_t>(cols.size());
  if (which == kLifted)
    return divbandb_build_flow_cover(&t.s, &t.ws, D, nnz, cols.data(), coefs.data(), rhs,
                                     x.data(), slacks, ds.data(), kLen, is.data(), kLen,
                                     pos.data(), min_violation, slot, 1);
  return divbandb_separate_knapsack_flow_cover(&t.s, &t.ws, x.data(), slacks, nnz, D,
                                               cols.data(), coefs.data(), rhs, ds.data(), kLen,
                                               is.data(), kLen, min_violation, slot);
}

FlowRun run_builder(CutTestState& t, int32_t D, const std::vector<int32_t>& cols,
                    const std::vector<double>& coefs, double rhs, const std::vector<double>& x,
                    const std::vector<double>& slacks, Builder which = kLifted) {
  FlowRun r;
  Slot h;
  r.found = run_into(t, which, D, cols, coefs, rhs, x, slacks.empty() ? nullptr : slacks.data(),
                     0.01, &h.slot);
  r.dense.assign(static_cast<size_t>(t.s.lp.ncols), 0.0);
  if (h.slot.sense != 0) {
    for (int32_t e = 0; e < h.slot.nnz; ++e) r.dense[h.slot.index[e]] += h.slot.value[e];
    r.rhs = h.slot.rhs;
    r.violation = h.slot.violation;
    r.tag = h.slot.tag;
  }
  return r;
}

// Row x1 + x2 <= 10 over x1, x2 in [0, 8], each switched by its binary
// (columns 0, 1 flows, 2, 3 binaries).
Lp two_switched_flows() {
  Lp lp;
  lp.cols = {Col{0, 8, 0, 'C'}, Col{0, 8, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}};
  lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}}}, Row{'L', 0, {{0, 1}, {2, -8}}},
             Row{'L', 0, {{1, 1}, {3, -8}}}};
  return lp;
}

// x1 + x2 - 2 y1 - 2 y2 <= 6 (violation 1.5) from both builders, each under
// its own tag.
TEST(FlowCover, CoverOfTwoSwitchedFlows) {
  for (Builder which : {kLifted, kKnapsack}) {
  SCOPED_TRACE(which == kLifted ? "lifted" : "knapsack");
  CutTestState t(two_switched_flows());
  ASSERT_TRUE(t.ok);
  const int32_t n = t.s.lp.ncols;
  t.ws.vub_link[0] = 2 + 1;
  t.ws.vub_link[1] = 3 + 1;
  const FlowRun r = run_builder(t, 1, {0, 1}, {1, 1}, 10, {8, 2, 1, 0.25}, {}, which);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.tag, which == kLifted ? "FLOW" : "FLOS");
  const std::vector<double> want = {1, 1, -2, -2};
  for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(r.dense[j], want[j], 1e-12) << j;
  EXPECT_NEAR(r.rhs, 6, 1e-12);
  EXPECT_NEAR(r.violation, 1.5, 1e-12);
  // The links come back; the binaries carry no position mark.
  EXPECT_EQ(t.ws.vub_link[0], 3);
  EXPECT_EQ(t.ws.vub_link[1], 4);
  EXPECT_EQ(t.ws.vub_link[2], 0);
  EXPECT_EQ(t.ws.vub_link[3], 0);
  // Read the other way round (-x1 - x2 >= -10) the cut is the same.
  const FlowRun g = run_builder(t, -1, {0, 1}, {-1, -1}, -10, {8, 2, 1, 0.25}, {}, which);
  ASSERT_EQ(g.found, 1);
  for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(g.dense[j], want[j], 1e-12) << j;
  EXPECT_NEAR(g.rhs, 6, 1e-12);
  }
}

// x1 without an upper bound of its own: its switch row x1 <= 8 y1 bounds
// it, and the cover is the one of the bounded flows. Without that bound the
// inflow would leave the flow set.
TEST(FlowCover, ImpliedUpperBoundOfAnInflow) {
  Lp lp = two_switched_flows();
  lp.cols[0].upper = 1e30;
  CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  ASSERT_EQ(bandb_classify_root_rows(&t.s), 0);
  double lo = 0.0, up = 0.0;
  EXPECT_EQ(divbandb_implied_column_bounds(&t.s, t.ws.lower, t.ws.upper, 0, &lo, &up) & 4, 4);
  EXPECT_NEAR(up, 8.0, 1e-12);
  t.ws.vub_link[0] = 2 + 1;
  t.ws.vub_link[1] = 3 + 1;
  for (Builder which : {kLifted, kKnapsack}) {
    SCOPED_TRACE(which == kLifted ? "lifted" : "knapsack");
    const FlowRun r = run_builder(t, 1, {0, 1}, {1, 1}, 10, {8, 2, 1, 0.25}, {}, which);
    ASSERT_EQ(r.found, 1);
    const std::vector<double> want = {1, 1, -2, -2};
    for (int32_t j = 0; j < 4; ++j) EXPECT_NEAR(r.dense[j], want[j], 1e-12) << j;
    EXPECT_NEAR(r.rhs, 6, 1e-12);
  }
}

// Rows the knapsack flow cover does not try or gives up on.
TEST(FlowCover, KnapsackCoverRowsWithoutCut) {
  struct Case {
    const char* name;
    int items;         // switched flows x_i in [0, 8] with binaries y_i
    double y;          // value of every binary
    double outflow_u;  // upper bound of an extra outflow column, 0 for none
  };
  const Case cases[] = {
      {"binaries at 1", 2, 1.0, 0},
      {"binaries at 0", 2, 0.0, 0},
      {"101 items", 101, 0.3, 0},
      {"unbounded outflow", 2, 0.5, 1e30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    for (int i = 0; i < c.items; ++i) lp.cols.push_back(Col{0, 8, 0, 'C'});
    for (int i = 0; i < c.items; ++i) lp.cols.push_back(Col{0, 1, 0, 'B'});
    if (c.outflow_u > 0) lp.cols.push_back(Col{0, c.outflow_u, 0, 'I'});
    lp.rows = {Row{'L', 4.0 * c.items, {{0, 1}}}};
    CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    std::vector<int32_t> cols;
    std::vector<double> coefs, x(lp.cols.size(), 0.0);
    for (int i = 0; i < c.items; ++i) {
      t.ws.vub_link[i] = c.items + i + 1;
      cols.push_back(i);
      coefs.push_back(1.0);
      x[i] = 8.0 * c.y;
      x[c.items + i] = c.y;
    }
    if (c.outflow_u > 0) {
      cols.push_back(2 * c.items);
      coefs.push_back(-1.0);
    }
    const FlowRun r = run_builder(t, 1, cols, coefs, 4.0 * c.items, x, {}, kKnapsack);
    EXPECT_EQ(r.found, 0);
    for (int i = 0; i < c.items; ++i) EXPECT_EQ(t.ws.vub_link[c.items + i], 0);
  }
  // The same row of 100 items is tried and cut.
  Lp lp;
  for (int i = 0; i < 100; ++i) lp.cols.push_back(Col{0, 8, 0, 'C'});
  for (int i = 0; i < 100; ++i) lp.cols.push_back(Col{0, 1, 0, 'B'});
  lp.rows = {Row{'L', 400, {{0, 1}}}};
  CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  std::vector<int32_t> cols;
  std::vector<double> coefs, x(200, 0.0);
  for (int i = 0; i < 100; ++i) {
    t.ws.vub_link[i] = 100 + i + 1;
    cols.push_back(i);
    coefs.push_back(1.0);
    x[i] = i < 50 ? 8.0 : 0.0;
    x[100 + i] = i < 50 ? 1.0 : 0.3;
  }
  x[50] = 2.4;  // 0.3 * 8
  EXPECT_EQ(run_builder(t, 1, cols, coefs, 400, x, {}, kKnapsack).found, 1);
}

// One row handed to a builder in direction 1: the columns of its model, the
// row, the node point, the columns' vub_link words (missing ones 0) and,
// where the case judges cuts, feasible points.
struct RowCase {
  const char* name;
  std::vector<Col> cols;
  std::vector<int32_t> index;
  std::vector<double> coef;
  double rhs;
  std::vector<double> x;
  std::vector<int32_t> links;
  std::vector<std::vector<double>> points;
  Lp model() const {
    Lp lp;
    lp.cols = cols;
    lp.rows = {Row{'L', rhs, {{index[0], coef[0]}}}};
    return lp;
  }
  void link(CutTestState& t) const {
    for (size_t j = 0; j < links.size(); ++j) t.ws.vub_link[j] = links[j];
  }
};

// Rows that give no flow cut.
TEST(FlowCover, RowsWithoutCut) {
  const RowCase cases[] = {
      {"binaries only", {Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}}, {0, 1, 2},
       {3, 4, 5}, 6, {1, 0.75, 0}, {}, {}},
      // Column 1 has no lower bound; its coefficient counts as 0 but still
      // ends the flow set.
      {"unbounded below", {Col{0, 8, 0, 'C'}, Col{-1e30, 5, 0, 'C'}, Col{0, 1, 0, 'B'}},
       {0, 1}, {1, 1e-12}, 5, {8, 0, 0.5}, {3}, {}},
      // No binary in the flow set and every y* is 0 or 1.
      {"no fractional binary", {Col{0, 8, 0, 'C'}, Col{0, 8, 0, 'C'}, Col{0, 1, 0, 'B'}},
       {0, 1}, {1, 1}, 10, {8, 2, 1}, {3}, {}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    CutTestState t(c.model());
    ASSERT_TRUE(t.ok);
    c.link(t);
    const FlowRun r = run_builder(t, 1, c.index, c.coef, c.rhs, c.x, {});
    EXPECT_EQ(r.found, 0);
    for (int32_t j = 1; j < t.s.lp.ncols; ++j) EXPECT_EQ(t.ws.vub_link[j], 0) << j;
  }
}

// Columns with huge but finite bounds (-1e20 and the like): shifting the row
// by such a bound would leave its own constants to rounding, so whatever
// cut comes must still hold at every feasible point. The first row is the
// one of a root where a lifted cover on it gave 2 x4 <= 0 and cut off the
// optimum (x4 = 2.125); on the second the knapsack cover lost the outflow's
// bound 5 to rounding and gave a cut with right-hand side 0 that removed
// feasible points.
TEST(FlowCover, HugeBoundsKeepEveryFeasiblePoint) {
  const RowCase cases[] = {
      {"inflow down to -1e20 beside an unbounded one",
       {Col{-1, 0, 0, 'I'}, Col{-2, 2, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{-3, 9, 0, 'I'},
        Col{-1e20, 6.125, 0, 'C'}, Col{-2, 1e30, 0, 'I'}},
       {1, 2, 4, 5},
       {-0.75, 3, 2, 5},
       0.75,
       {0, -2, 0.8, -3, 2.925, -1.8},
       {},
       {{0, -2, 0, -3, 2.125, -1}, {0, -1, 1, -3, 3.5, -2}, {0, 2, 0, -3, -1e6, 1}}},
      {"switched flows beside an outflow down to -1e20",
       {Col{0, 8, 0, 'C'}, Col{0, 8, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'},
        Col{-1e20, 5, 0, 'C'}},
       {0, 1, 4},
       {1, 1, -1},
       10,
       {8, 2, 1, 0.25, 0},
       {3, 4, 0, 0, 0},
       {{8, 7, 1, 1, 5}, {8, 2, 1, 1, 0}, {0, 8, 0, 1, 0}, {0, 0, 0, 0, -10}}},
  };
  for (const RowCase& c : cases) {
    for (Builder which : {kLifted, kKnapsack}) {
      SCOPED_TRACE(std::string(c.name) + (which == kLifted ? " lifted" : " knapsack"));
      CutTestState t(c.model());
      ASSERT_TRUE(t.ok);
      c.link(t);
      Slot h;
      if (run_into(t, which, 1, c.index, c.coef, c.rhs, c.x, nullptr, 1e-4, &h.slot) == 0)
        continue;
      for (const auto& p : c.points) {
        double act = 0.0;
        for (int32_t q = 0; q < h.slot.nnz; ++q) act += h.slot.value[q] * p[h.slot.index[q]];
        EXPECT_LE(act, h.slot.rhs + 1e-6 * (1.0 + std::fabs(h.slot.rhs)))
            << "cut cuts off a feasible point";
      }
    }
  }
}

// The whole model of that root, without presolve, at the default cut level
// and at the flow paths' and the aggregation's bits alone: the optimum
// -31.25 (x1 = -2, x3 = -3, x4 = 2.125, x5 = -1) stays, and no filed cut
// removes it or the next best point (-31).
TEST(FlowCover, HugeBoundsModelKeepsItsOptimum) {
  Lp lp;
  lp.cols = {Col{-1, 0, -2, 'I'},    Col{-2, 2, 6, 'C'},         Col{0, 1, 0, 'B'},
             Col{-3, 1e20, 4, 'I'}, Col{-1e20, 1e30, -2, 'C'}, Col{-1e20, 1e20, 3, 'I'}};
  lp.rows = {Row{'G', -43.75, {{0, 5}, {2, 5}, {3, -5}}},
             Row{'G', -0.75, {{1, 0.75}, {2, -3}, {4, -2}, {5, -5}}},
             Row{'G', -12, {{0, 5}, {1, 1}, {2, 1}, {5, 6}}}};
  for (const int level : {22526, 0x4, 0x100, 0x104}) {
    SCOPED_TRACE("cut level " + std::to_string(level));
    bnbtest::PointAudit audit;
    audit.points = {{0, -2, 0, -3, 2.125, -1}, {0, -1, 1, -3, 3.5, -2}};
    audit.objective = {-31.25, -31};
    double obj = 0.0;
    ASSERT_EQ(bnbtest::audited_solve(lp, &audit, level, true, &obj), QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, -31.25, 1e-6);
    EXPECT_EQ(audit.fault, "");
  }
}

// The binary y bounds x (x <= 6 y) and stands in the row itself:
// x + 2 y <= 7 at (6, 0.75). Its two contributions (-5 as the bound of x,
// 2 - 1 as an item) end in one entry: x - 4 y <= 1, tight at (5, 1).
TEST(FlowCover, BinaryMetTwiceIsOneEntry) {
  Lp lp;
  lp.cols = {Col{0, 6, 0, 'C'}, Col{0, 1, 0, 'B'}};
  lp.rows = {Row{'L', 7, {{0, 1}, {1, 2}}}, Row{'L', 0, {{0, 1}, {1, -6}}}};
  CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  t.ws.vub_link[0] = 1 + 1;
  Slot h;
  std::vector<double> ds(1000);
  std::vector<int32_t> is(1000), pos(3, 0);
  const std::vector<int32_t> cols = {0, 1};
  const std::vector<double> coefs = {1, 2};
  const std::vector<double> x = {6, 0.75};
  ASSERT_EQ(divbandb_build_flow_cover(&t.s, &t.ws, 1, 2, cols.data(), coefs.data(), 7, x.data(),
                                      nullptr, ds.data(), 1000, is.data(), 1000, pos.data(), 0.01,
                                      &h.slot, 1),
            1);
  int entries_of_y = 0;
  double x_coef = 0.0, y_coef = 0.0;
  for (int32_t e = 0; e < h.slot.nnz; ++e) {
    entries_of_y += h.slot.index[e] == 1 ? 1 : 0;
    (h.slot.index[e] == 0 ? x_coef : y_coef) += h.slot.value[e];
  }
  EXPECT_EQ(entries_of_y, 1);
  EXPECT_NEAR(x_coef, 1, 1e-12);
  EXPECT_NEAR(y_coef, -4, 1e-12);
  EXPECT_NEAR(h.slot.rhs, 1, 1e-12);
  EXPECT_EQ(t.ws.vub_link[0], 2);
  EXPECT_EQ(t.ws.vub_link[1], 0);
}

// A variable bound from a two-column row follows the row's sense: x - 8 y
// <= 0 bounds x by 8 y, while x - 8 y >= 0 only bounds it from below, and
// must not make y the binary of x.
TEST(FlowCover, TwoColumnBoundFollowsTheRowSense) {
  struct Case {
    const char* name;
    char sense;
    double ycoef;
    bool y_in_cut;
  };
  const Case cases[] = {
      {"x - 8y <= 0", 'L', -8, true},
      {"x - 8y >= 0", 'G', -8, false},
      {"8y - x >= 0", 'G', 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {Col{0, 8, 0, 'C'}, Col{0, 8, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}};
    const double xs = c.ycoef > 0 ? -1.0 : 1.0;
    lp.rows = {Row{'L', 10, {{0, 1}, {1, 1}}}, Row{c.sense, 0, {{0, xs}, {2, xs * -8}}},
               Row{'L', 0, {{1, 1}, {3, -8}}}};
    CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
    t.ws.row_rhs[1] = 0.0;
    t.ws.vub_link[0] = -1 - 1;  // row 1
    t.ws.vub_link[1] = 3 + 1;
    const FlowRun r = run_builder(t, 1, {0, 1}, {1, 1}, 10, {8, 2, 1, 0.25}, {});
    EXPECT_EQ(r.found != 0 && r.dense[2] != 0.0, c.y_in_cut);
    if (c.y_in_cut) {
      EXPECT_NEAR(r.dense[2], -2, 1e-12);
      EXPECT_NEAR(r.rhs, 6, 1e-12);
    }
    EXPECT_EQ(t.ws.vub_link[2], 0);
    EXPECT_EQ(t.ws.vub_link[3], 0);
  }
}

// ---------------------------------------------------------------------------
// Seeded fixed-charge models solved whole: flows x_i in [0, u_i] (in- or
// outflows of one balance row), most switched by a binary y_i through a
// variable-bound row, an integer z in [0, 3] in the balance row, and a
// cardinality row over the binaries. Every integer assignment is
// enumerated; its continuous part is a box cut by the balance row, whose
// vertices are the box corners on the right side of the row and the points
// of the row with all coordinates but one at a bound. Some switched flows
// have no upper bound but the one their switch row implies.

struct FlowModel {
  Lp lp;
  int k = 0;  // flows 0..k-1, binaries k..2k-1, z at 2k
  std::vector<bool> switched;
  std::vector<double> cap;  // the flows' capacities (a switched flow may have no bound of its own)
};

FlowModel seeded_flow_model(uint32_t seed) {
  CutLcg g{seed};
  FlowModel fm;
  const int k = 2 + g.next(3);
  fm.k = k;
  Lp& lp = fm.lp;
  std::vector<double> u(k);
  for (int i = 0; i < k; ++i) {
    u[i] = 2 + g.next(8);
    lp.cols.push_back(Col{0, u[i], 1.0 + g.next(4), 'C'});
  }
  for (int i = 0; i < k; ++i) lp.cols.push_back(Col{0, 1, 2.0 + g.next(12), 'B'});
  lp.cols.push_back(Col{0, 3, 1.0 + g.next(3), 'I'});
  Row balance{'G', 0, {}};
  double in_cap = 0.0;
  for (int i = 0; i < k; ++i) {
    const double a = (g.next(4) == 0 ? -1.0 : 1.0) * (1.0 + g.next(3));
    balance.entries.push_back({i, a});
    if (a > 0) in_cap += a * u[i];
  }
  const double zc = (g.next(2) == 0 ? 1.0 : -1.0) * (1 + g.next(2));
  balance.entries.push_back({2 * k, zc});
  const int kind = g.next(3);
  balance.type = kind == 0 ? 'L' : (kind == 1 ? 'G' : 'E');
  balance.rhs = std::floor(in_cap * (0.2 + 0.15 * g.next(4))) + 0.5 * g.next(2);
  lp.rows.push_back(balance);
  fm.switched.assign(k, false);
  for (int i = 0; i < k; ++i) {
    if (g.next(5) == 0) continue;
    fm.switched[i] = true;
    // x_i <= u_i y_i, written either way round.
    if (g.next(2) == 0)
      lp.rows.push_back(Row{'L', 0, {{i, 1}, {k + i, -u[i]}}});
    else
      lp.rows.push_back(Row{'G', 0, {{k + i, u[i]}, {i, -1}}});
    // Only the switch row bounds it.
    if (g.next(3) == 0) lp.cols[i].upper = 1e30;
  }
  fm.cap = u;
  Row card{'L', double(k - 1 - g.next(2)), {}};
  for (int i = 0; i < k; ++i) card.entries.push_back({k + i, 1});
  lp.rows.push_back(card);
  return fm;
}

struct Points {
  std::vector<std::vector<double>> points;
  double best = 0.0;
  bool any = false;
};

Points enumerate_flow_model(const FlowModel& fm) {
  Points out;
  const int k = fm.k;
  const Lp& lp = fm.lp;
  const Row& bal = lp.rows[0];
  const Row& card = lp.rows.back();
  std::vector<double> p(lp.cols.size());
  for (int mask = 0; mask < (1 << k); ++mask) {
    for (int z = 0; z <= 3; ++z) {
      double ones = 0.0;
      for (int i = 0; i < k; ++i) ones += (mask >> i) & 1;
      if (ones > card.rhs + 1e-9) continue;
      std::vector<double> lo(k, 0.0), hi(k), c(k);
      for (int i = 0; i < k; ++i) {
        const double y = (mask >> i) & 1;
        hi[i] = fm.switched[i] ? fm.cap[i] * y : fm.cap[i];
        c[i] = bal.entries[i].second;
      }
      const double rest = bal.rhs - bal.entries[k].second * z;
      auto keep = [&](const std::vector<double>& xs) {
        double act = 0.0;
        for (int i = 0; i < k; ++i) act += c[i] * xs[i];
        const double tol = 1e-9 * (1.0 + std::fabs(rest));
        const bool ok = bal.type == 'L' ? act <= rest + tol
                                        : (bal.type == 'G' ? act >= rest - tol
                                                           : std::fabs(act - rest) <= tol);
        if (!ok) return;
        for (int i = 0; i < k; ++i) p[i] = xs[i];
        for (int i = 0; i < k; ++i) p[k + i] = (mask >> i) & 1;
        p[2 * k] = z;
        double obj = 0.0;
        for (size_t j = 0; j < p.size(); ++j) obj += lp.cols[j].cost * p[j];
        if (!out.any || obj < out.best) out.best = obj;
        out.any = true;
        out.points.push_back(p);
      };
      std::vector<double> xs(k);
      for (int corner = 0; corner < (1 << k); ++corner) {
        for (int i = 0; i < k; ++i) xs[i] = (corner >> i) & 1 ? hi[i] : lo[i];
        keep(xs);
        for (int f = 0; f < k; ++f) {
          if (((corner >> f) & 1) != 0) continue;  // each choice of the others once
          double s = rest;
          for (int i = 0; i < k; ++i)
            if (i != f) s -= c[i] * xs[i];
          const double v = s / c[f];
          if (v < lo[f] - 1e-12 || v > hi[f] + 1e-12) continue;
          std::vector<double> on = xs;
          on[f] = std::min(std::max(v, lo[f]), hi[f]);
          keep(on);
        }
      }
    }
  }
  return out;
}

struct Audit {
  const std::vector<std::vector<double>>* points = nullptr;
  // The points' objective value (all optimal): a row filed by a search
  // whose cutoff is not above it may remove the point (an optimality row,
  // the incumbent already being as good).
  double best = 0.0;
  int optimality = 0;
  int cuts = 0;
  int flow_cuts = 0;
  std::string fault;
};

void audit_cut(void* user, const char* tag, int32_t sense, double rhs, int32_t nnz,
               const int32_t* index, const double* value) {
  auto* a = static_cast<Audit*>(user);
  ++a->cuts;
  const std::string name = tag != nullptr ? tag : "?";
  if (name == "FLOW") ++a->flow_cuts;
  // A disjunction's row holds only inside its second child's subtree; the
  // whole solves' answers judge it.
  if (name == "BRANCH") return;
  const double cutoff = divbandb_audit_cutoff();
  const bool no_better = a->best >= cutoff - 1e-6 * (1.0 + std::fabs(cutoff));
  for (const auto& p : *a->points) {
    double act = 0.0;
    for (int32_t e = 0; e < nnz; ++e) {
      if (index[e] >= static_cast<int32_t>(p.size())) return;  // a row slack
      act += value[e] * p[index[e]];
    }
    const double tol = 1e-6 * (1.0 + std::fabs(rhs));
    const bool ok = sense > 0 ? act <= rhs + tol
                              : (sense < 0 ? act >= rhs - tol : std::fabs(act - rhs) <= tol);
    if (!ok && no_better) {
      ++a->optimality;
      continue;
    }
    if (!ok && a->fault.empty()) {
      a->fault = name + " cut cuts off a feasible point";
      if (std::getenv("CUT_AUDIT_TRACE") != nullptr) {
        for (int32_t e = 0; e < nnz; ++e) std::fprintf(stderr, "%+g x%d ", value[e], index[e]);
        std::fprintf(stderr, " sense %d rhs %g cutoff %g; point", sense, rhs, cutoff);
        for (double v : p) std::fprintf(stderr, " %g", v);
        std::fprintf(stderr, "\n");
      }
    }
  }
}

void audit_bound(void* user, int32_t column, int32_t is_upper, double bound) {
  auto* a = static_cast<Audit*>(user);
  for (const auto& p : *a->points) {
    const double v = p[column];
    if ((is_upper != 0 ? v > bound + 1e-6 : v < bound - 1e-6) && a->fault.empty())
      a->fault = "a derived bound cuts off a feasible point";
  }
}

// Both builders on the balance row of each model at seeded node points
// (flows inside their bounds, binaries fractional), in each direction the
// row holds in, with the links of the switched flows given as binary links
// or as their two-column rows: every cut holds at every feasible point.
TEST(FlowCover, SeededRowsKeepEveryFeasiblePoint) {
  int models = 0, cuts[2] = {0, 0};
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    const FlowModel fm = seeded_flow_model(seed);
    const Points e = enumerate_flow_model(fm);
    if (!e.any) continue;
    ++models;
    CutTestState t(fm.lp);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(bandb_classify_root_rows(&t.s), 0);  // the activity sums the implied bounds read
    ASSERT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
    const int k = fm.k;
    const int32_t n = t.s.lp.ncols;
    int vub_row = 1;
    for (int i = 0; i < k; ++i) {
      t.ws.vub_link[i] = 0;
      if (!fm.switched[i]) continue;
      t.ws.row_rhs[vub_row] = 0.0;
      t.ws.vub_link[i] = (seed + i) % 2 == 0 ? k + i + 1 : -1 - vub_row;
      ++vub_row;
    }
    const Row& bal = fm.lp.rows[0];
    std::vector<int32_t> cols;
    std::vector<double> coefs;
    for (const auto& en : bal.entries) {
      cols.push_back(en.first);
      coefs.push_back(en.second);
    }
    for (Builder which : {kLifted, kKnapsack}) {
    CutLcg g{seed * 7919u};
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> x(static_cast<size_t>(n));
      for (int32_t j = 0; j < n; ++j) {
        const double u = j < k ? fm.cap[j] : fm.lp.cols[j].upper;
        x[j] = u * g.next(1001) / 1000.0;
      }
      for (int i = 0; i < k; ++i)
        if (fm.switched[i]) x[i] = std::min(x[i], fm.cap[i] * x[k + i]);
      for (int32_t D : {1, -1}) {
        if ((bal.type == 'L' && D < 0) || (bal.type == 'G' && D > 0)) continue;
        SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial) +
                     " D " + std::to_string(D));
        Slot h;
        if (run_into(t, which, D, cols, coefs, bal.rhs, x, nullptr, 1e-4, &h.slot) == 0)
          continue;
        ++cuts[which];
        for (int32_t j = k; j < 2 * k; ++j) EXPECT_EQ(t.ws.vub_link[j], 0);
        for (const auto& p : e.points) {
          double act = 0.0;
          for (int32_t q = 0; q < h.slot.nnz; ++q) act += h.slot.value[q] * p[h.slot.index[q]];
          ASSERT_LE(act, h.slot.rhs + 1e-6 * (1.0 + std::fabs(h.slot.rhs)))
              << "cut cuts off a feasible point";
        }
      }
    }
    }
  }
  EXPECT_GT(models, 40);
  EXPECT_GT(cuts[kLifted], 100);
  EXPECT_GT(cuts[kKnapsack], 20);
}

// Whole solves: the flow covers alone and among every family of the root
// keep the optimum, and no filed cut cuts off an optimal point. (Points no
// better than the incumbent may go: the root fixes columns by their reduced
// costs, and the cuts read those bounds.)
TEST(FlowCover, SeededFixedChargeModelsKeepTheirOptima) {
  const int levels[] = {4, 22526};
  int models = 0, flow_cuts = 0, reported_flow_cuts = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const FlowModel fm = seeded_flow_model(seed);
    Points e = enumerate_flow_model(fm);
    if (!e.any) continue;
    ++models;
    std::vector<std::vector<double>> optimal;
    for (const auto& p : e.points) {
      double obj = 0.0;
      for (size_t j = 0; j < p.size(); ++j) obj += fm.lp.cols[j].cost * p[j];
      if (obj <= e.best + 1e-9 * (1.0 + std::fabs(e.best))) optimal.push_back(p);
    }
    if (std::getenv("CUT_AUDIT_TRACE") != nullptr) {
      for (const Col& c : fm.lp.cols) std::fprintf(stderr, "col [%g,%g] %c cost %g\n", c.lower, c.upper, c.type, c.cost);
      for (const Row& r : fm.lp.rows) {
        for (const auto& t : r.entries) std::fprintf(stderr, "%+g x%d ", t.second, t.first);
        std::fprintf(stderr, "%c %g\n", r.type, r.rhs);
      }
    }
    for (int level : levels) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
      ModelHolder h;
      ASSERT_EQ(bnbtest::load(h.get(), fm.lp), 0);
      Audit audit;
      audit.points = &optimal;
      audit.best = e.best;
      const CutAuditHook hook{audit_cut, audit_bound, &audit};
      divbandb_set_audit_hook(&hook);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRELEVEL, 0);
      QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_CUTLEVEL_TOP, level);
      int status = -1;
      const int rc = QVsolveMIP(h.get(), &status);
      divbandb_set_audit_hook(nullptr);
      ASSERT_EQ(rc, 0);
      ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
      double obj = 0.0;
      std::vector<double> x(fm.lp.cols.size());
      QVgetMIPSolution(h.get(), &obj, x.data());
      EXPECT_NEAR(obj, e.best, 1e-6 * (1.0 + std::fabs(e.best)));
      EXPECT_EQ(audit.fault, "");
      flow_cuts += audit.flow_cuts;
      int reported = 0;
      QVgetInfo(h.get(), QV_IINFO_MIP_FLOW_COVER_CUTS, &reported);
      reported_flow_cuts += reported;
    }
  }
  EXPECT_GT(models, 30);
  EXPECT_GT(flow_cuts, 0);
  // The solves report the flow covers they kept.
  EXPECT_GT(reported_flow_cuts, 0);
}

}  // namespace
