// Variable-bound substitution: rows declined, rewritten through plain and
// complemented links, simple bounds, a column that comes up twice, a fixed
// link binary, the rescaling, and a column below 0 that the lower form must
// not replace; and whole solves of switched knapsack models with every cut
// of the rewritten rows checked against every feasible point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_separation_stages.h"
#include "bnb/cuts/divbandb_substitute_bounds.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

struct Case {
  const char* name;
  std::vector<Col> cols;
  std::vector<int32_t> links;  // per column: 0, or 1 + binary, or 1 + n + complemented binary
  int32_t sigma;
  std::vector<int32_t> index;
  std::vector<double> coef;
  double rhs;
  std::vector<double> x;
  int want;
  std::vector<int32_t> want_index;
  std::vector<double> want_coef;
  double want_rhs;
};

TEST(SubstituteVariableBounds, Rows) {
  const Col B{0, 1, 0, 'B'};
  const Col B1{1, 1, 0, 'I'};
  const Col C10{0, 10, 0, 'C'};
  const Col Cneg{-5, 10, 0, 'C'};
  const Col Cfree{0, 1e30, 0, 'C'};
  const Col C4{0, 4, 0, 'C'};
  const std::vector<Case> cases = {
      {"binaries only", {B, B}, {0, 0}, 1, {0, 1}, {1, 1}, 1, {0.5, 0.5}, 2, {}, {}, 0},
      {"binaries only, direction -1", {B, B}, {0, 0}, -1, {0, 1}, {1, 1}, 1, {0.5, 0.5}, 3, {}, {},
       0},
      {"continuous without an upper bound", {B, C10, Cfree}, {0, 1, 0}, 1, {0, 1, 2},
       {1, -1, -1}, 0, {0.5, 3, 3}, 2, {}, {}, 0},
      {"rescaled by the smallest coefficient", {B, B, C4}, {0, 0, 0}, 1, {0, 1, 2},
       {0.25, 0.5, 1}, 1, {0.5, 0.5, 1}, 0, {0, 1}, {1, 2}, 4},
      // z <= x <= 10 y.
      {"upper form, plain link", {C10, B, B}, {2, 0, 0}, 1, {0, 2}, {-1, 1}, 0, {3, 0.3, 0.5}, 0,
       {1, 2}, {-10, 1}, 0},
      // z <= x <= 10 (1 - y').
      {"upper form, complemented link", {C10, B, B}, {2 + 3, 0, 0}, 1, {0, 2}, {-1, 1}, 0,
       {3, 0.7, 0.5}, 0, {1, 2}, {10, 1}, 10},
      // -x + 2 y + z <= 0: y comes up twice and adds into one entry.
      {"column that comes up twice", {C10, B, B}, {2, 0, 0}, 1, {1, 0, 2}, {2, -1, 1}, 0,
       {3, 0.3, 0.5}, 0, {1, 2}, {-8, 1}, 0},
      {"fixed link binary", {C10, B1, B}, {2, 0, 0}, 1, {0, 2}, {-1, 1}, 0, {3, 1, 0.5}, 0, {2},
       {1}, 10},
      // x + z <= 3 with x >= u (y - 1) for x >= 0: 10 y + z <= 13.
      {"lower form", {C10, B, B}, {2, 0, 0}, 1, {0, 2}, {1, 1}, 3, {9, 0.95, 0.5}, 0, {1, 2},
       {10, 1}, 13},
      // x in [-5, 10]: the lower form does not hold; x goes to -5.
      {"lower form needs a column at least 0", {Cneg, B, B}, {2, 0, 0}, 1, {0, 2}, {1, 1}, 3,
       {9, 0.95, 0.5}, 0, {2}, {1}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = c.cols;
    Row r{'L', 1e6, {}};
    for (size_t j = 0; j < c.cols.size(); ++j) r.entries.push_back({static_cast<int>(j), 1.0});
    lp.rows = {r};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    BnbState& s = t.s;
    CutWorkspace& ws = t.ws;
    const int32_t n = static_cast<int32_t>(c.cols.size());
    for (int32_t j = 0; j < n; ++j) ws.vub_link[j] = c.links[j];
    std::vector<int32_t> index = c.index, pos(n, 0);
    std::vector<double> coef = c.coef;
    coef.resize(index.size());
    int32_t nnz = static_cast<int32_t>(index.size());
    double rhs = c.rhs;
    EXPECT_EQ(divbandb_substitute_variable_bounds(&s, &nnz, c.sigma, index.data(), coef.data(),
                                                  &rhs, &ws, c.x.data(), 0, pos.data()),
              c.want);
    EXPECT_EQ(pos, std::vector<int32_t>(n, 0));
    if (c.want == 0) {
      EXPECT_EQ(std::vector<int32_t>(index.begin(), index.begin() + nnz), c.want_index);
      EXPECT_EQ(std::vector<double>(coef.begin(), coef.begin() + nnz), c.want_coef);
      EXPECT_DOUBLE_EQ(rhs, c.want_rhs);
    } else {
      EXPECT_EQ(index, c.index);
      EXPECT_EQ(rhs, c.rhs);
    }
  }
}

}  // namespace

namespace {

// x continuous in [0, 10] at 3 with x <= 10 y1 and x <= 10 y2 (switch
// rows), y1 at 0.6, y2 at 0.3: a link on y1 moves to y2 only when the y2
// row comes later, and only once.
TEST(PrepareRepeatRound, LinkMovesToALaterSmallerBinary) {
  struct RepeatCase {
    const char* name;
    bool y2_row_first;
    std::vector<int> want_results;  // of successive calls
    int32_t want_link;
  };
  const std::vector<RepeatCase> cases = {
      {"later row with the smaller binary", false, {1, 0}, 3},
      {"smaller binary in an earlier row", true, {0}, 2},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {Col{0, 10, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 1, 0, 'B'}};
    const Row r1{'L', 0, {{0, 1}, {1, -10}}}, r2{'L', 0, {{0, 1}, {2, -10}}};
    lp.rows = c.y2_row_first ? std::vector<Row>{r2, r1} : std::vector<Row>{r1, r2};
    bnbtest::CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    t.s.lp.row_type[0] = RC_SWITCH;
    t.s.lp.row_type[1] = RC_SWITCH;
    t.ws.row_rhs[0] = t.ws.row_rhs[1] = 0;
    t.ws.vub_link[0] = 2;  // y1
    const std::vector<double> x = {3, 0.6, 0.3};
    std::vector<int32_t> scratch(3);
    for (int want : c.want_results)
      EXPECT_EQ(divbandb_prepare_repeat_round(&t.s, &t.ws, x.data(), scratch.data()), want);
    EXPECT_EQ(t.ws.vub_link[0], c.want_link);
    if (c.want_link == 3) {
      EXPECT_DOUBLE_EQ(t.ws.bound_distance[0], 0.3);  // the new link's fraction
    }
  }
}

// What the integer-row step of the row walk did over a solve.
thread_local int g_rewrite_runs = 0;
thread_local int g_rewrite_cuts = 0;

CutRunResult counted_rewrite(BnbState* s, CutFamilyCall* call) {
  ++g_rewrite_runs;
  const CutRunResult r = divbandb_run_row_candidates(s, call);
  g_rewrite_cuts += call->found;
  return r;
}

// The library's table with the integer-row step counted (and, with `only`,
// every other family of the row walk and the row entries' families dropped,
// so that the rewritten rows alone give the row cuts).
struct CountedTable {
  std::vector<CutFamilyRow> rows;
  CutFamilyTable before{};
  explicit CountedTable(bool only) {
    const CutFamilyTable t = divbandb_default_cut_family_table();
    for (int32_t i = 0; i < t.count; ++i) {
      CutFamilyRow r = t.rows[i];
      if (r.run == divbandb_run_row_candidates)
        r.run = counted_rewrite;
      else if (only && (r.stage == CUT_STAGE_ROW_A || r.stage == CUT_STAGE_ROW_ENTRY))
        continue;
      rows.push_back(r);
    }
    before = divbandb_use_cut_family_table({rows.data(), static_cast<int32_t>(rows.size())});
    g_rewrite_runs = g_rewrite_cuts = 0;
  }
  ~CountedTable() { (void)divbandb_use_cut_family_table(before); }
};

// k general integers x_i in [0, u_i], each opened by a binary y_i
// (x_i <= u_i y_i), a demand row sum a_i x_i >= d, a capacity row over the
// x_i and, every other seed, a budget row over the y_i; fixed and unit costs.
Lp switched_knapsack(uint32_t seed) {
  bnbtest::CutLcg g{seed * 2654435761u + 12345u};
  const int k = 4;
  Lp lp;
  std::vector<int> u(k);
  for (int i = 0; i < k; ++i) {
    u[i] = 2 + g.next(3);
    lp.cols.push_back(Col{0, static_cast<double>(u[i]), 1.0 + g.next(4), 'I'});
  }
  for (int i = 0; i < k; ++i) lp.cols.push_back(Col{0, 1, 3.0 + g.next(9), 'B'});
  for (int i = 0; i < k; ++i)
    lp.rows.push_back(Row{'L', 0, {{i, 1.0}, {k + i, -static_cast<double>(u[i])}}});
  Row demand{'G', 0, {}}, capacity{'L', 0, {}};
  double reach = 0.0, load = 0.0;
  for (int i = 0; i < k; ++i) {
    const double a = 1 + g.next(5), b = 1 + g.next(4);
    demand.entries.push_back({i, a});
    capacity.entries.push_back({i, b});
    reach += a * u[i];
    load += b * u[i];
  }
  demand.rhs = std::floor(reach * (0.3 + 0.1 * g.next(4))) + 0.5 * g.next(2);
  capacity.rhs = std::floor(load * 0.7);
  lp.rows.push_back(demand);
  lp.rows.push_back(capacity);
  if (seed % 2 == 0) {
    Row budget{'L', static_cast<double>(k - 1), {}};
    for (int i = 0; i < k; ++i) budget.entries.push_back({k + i, 1.0});
    lp.rows.push_back(budget);
  }
  return lp;
}

// Whole solves with the rewrite among the row families and with it alone:
// the optimum is the enumerated one, no filed cut or bound removes a point
// better than the search's cutoff, and the rewritten rows give cuts, alone
// as well.
TEST(SubstituteVariableBounds, RewrittenRowsKeepEveryFeasiblePoint) {
  int models = 0, runs = 0, cuts = 0, alone = 0;
  for (bool only : {false, true}) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      const Lp lp = switched_knapsack(seed);
      bnbtest::PointAudit audit;
      const double best = bnbtest::enumerate_feasible(lp, &audit);
      if (audit.points.empty()) continue;
      ++models;
      SCOPED_TRACE("seed " + std::to_string(seed) + (only ? " rewrite alone" : ""));
      CountedTable table(only);
      double obj = 0.0;
      ASSERT_EQ(bnbtest::audited_solve(lp, &audit, 22526, false, &obj), QV_STATUS_GLOBAL_OPTIMUM);
      EXPECT_NEAR(obj, best, 1e-6 * (1.0 + std::fabs(best)));
      EXPECT_EQ(audit.fault, "");
      runs += g_rewrite_runs;
      cuts += g_rewrite_cuts;
      if (only) alone += g_rewrite_cuts;
    }
  }
  EXPECT_GT(models, 50);
  EXPECT_GT(runs, 0);
  EXPECT_GT(cuts, 0);
  EXPECT_GT(alone, 0);
}

}  // namespace
