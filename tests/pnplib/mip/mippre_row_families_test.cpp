// Seeded small MIPs made of the row families the coefficient stage of the
// presolve rewrites (knapsack, covering, packing and equality rows on
// binaries and small general integers, now and then beside a continuous
// column), solved with the presolve on and off and judged against
// exhaustive enumeration: the optimum, infeasibility and every reported
// point in the model's own units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/mip_random.h"
#include "mippre_solve.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

Lp family_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int n = g.in(3, 6);
  for (int j = 0; j < n; ++j) {
    Col c;
    c.cost = g.in(-6, 6);
    if (j == n - 1 && g.chance(25)) {
      c.type = 'C';
      c.lower = 0;
      c.upper = g.in(1, 3);
    } else if (g.chance(65)) {
      c.type = 'B';
      c.lower = 0;
      c.upper = 1;
    } else {
      c.type = 'I';
      c.lower = g.in(-2, 1);
      c.upper = c.lower + g.in(1, 3);
    }
    lp.cols.push_back(c);
  }
  if (lp.cols.back().type == 'C' && n >= 4 && g.chance(60)) {
    // A row with a fractional coefficient on an integer column and an
    // equality sharing the continuous column with it.
    const int y = n - 1;
    Row r{'L', 0, {{0, 1.0}, {1, 0.5 * g.in(1, 5)}, {y, 1.0}}};
    Row e{'E', 0, {{y, static_cast<double>(g.in(1, 3))}, {0, 1.0}}};
    e.entries.push_back({2, static_cast<double>(g.chance(50) ? g.in(1, 2) : -g.in(1, 2))});
    r.rhs = g.in(1, 6) + (g.chance(50) ? 0.5 : 0);
    e.rhs = g.in(1, 5);
    if (g.chance(30)) std::swap(r.type, e.type);
    lp.rows.push_back(r);
    lp.rows.push_back(e);
  }
  const int m = g.in(1, 3);
  for (int i = 0; i < m; ++i) {
    Row r;
    const int family = g.in(0, 4);
    double sum = 0;
    const double unit = g.in(1, 4) * (g.chance(30) ? 0.5 : 1.0);
    for (int j = 0; j < n; ++j) {
      if (g.chance(25)) continue;
      double a = 0;
      switch (family) {
        case 0: a = g.in(1, 12); break;                            // knapsack
        case 1: a = g.in(1, 9) * (g.chance(20) ? 0.25 : 1.0); break;  // covering
        case 2: a = unit * 2 + (g.chance(30) ? 0.5 : 0.0); break;    // near halves
        case 3: a = unit * g.in(1, 3) + (g.chance(15) ? 0.5 : 0.0); break;  // unit pattern
        default: a = g.in(1, 7); break;
      }
      if (g.chance(15)) a = -a;
      r.entries.push_back({j, a});
      sum += std::fabs(a);
    }
    if (r.entries.empty()) r.entries.push_back({0, 1.0});
    switch (family) {
      case 0: r.type = 'L'; r.rhs = std::floor(sum * g.in(30, 80) / 100.0) + (g.chance(30) ? 0.5 : 0); break;
      case 1: r.type = 'G'; r.rhs = g.in(1, 10) + (g.chance(30) ? 0.5 : 0); break;
      case 2: r.type = 'L'; r.rhs = unit * 3 + (g.chance(50) ? 0.5 : 0); break;
      case 3: r.type = 'E'; r.rhs = unit * g.in(1, 4); break;
      default: r.type = "LGE"[g.in(0, 2)]; r.rhs = g.in(0, static_cast<int>(sum)); break;
    }
    if (g.chance(15)) {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
      r.type = r.type == 'L' ? 'G' : r.type == 'G' ? 'L' : 'E';
    }
    lp.rows.push_back(r);
  }
  return lp;
}

using mippretest::Outcome;
using mippretest::solve;

// Solves lp at each presolve level against the enumerated answer ref: the
// same kind of answer, the optimum and a point that holds in the model.
// The number of levels among `shown_at` whose log holds the phase row `row`.
int judge(const Lp& lp, const miprand::Answer& ref, const std::vector<int>& levels,
          const std::vector<int>& shown_at, const std::string& row) {
  int shown = 0;
  for (int prelevel : levels) {
    SCOPED_TRACE("prelevel " + std::to_string(prelevel));
    const Outcome o = solve(lp, prelevel);
    if (o.a.kind != ref.kind) {
      ADD_FAILURE() << "answer kind " << o.a.kind << ", enumeration " << ref.kind << o.log;
      continue;
    }
    for (int l : shown_at)
      if (l == prelevel && o.log.find("\n " + row + " ") != std::string::npos) ++shown;
    if (ref.kind != miprand::Answer::kOptimal) continue;
    EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
    EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
  }
  return shown;
}

// The enumerated optimum of a crafted model.
miprand::Answer enumerated_optimum(const Lp& lp) {
  bool applicable = false;
  const miprand::Answer ref = miprand::enumerate(lp, &applicable);
  EXPECT_TRUE(applicable);
  EXPECT_EQ(ref.kind, miprand::Answer::kOptimal);
  return ref;
}

// A seeded sweep judged against enumeration at several presolve levels:
// how many models were judged and found infeasible, and in how many the log
// at show_level holds the phase row `row`.
struct Sweep {
  int judged = 0, infeasible = 0, shown = 0;
};
template <class Make>
void sweep(Make make, uint32_t last, const std::vector<int>& levels, int show_level,
           const std::string& row, Sweep* out) {
  for (uint32_t seed = 1; seed <= last; ++seed) {
    const Lp lp = make(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++out->judged;
    out->infeasible += ref.kind == miprand::Answer::kInfeasible;
    SCOPED_TRACE("seed " + std::to_string(seed));
    out->shown += judge(lp, ref, levels, {show_level}, row);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(MipPresolveRowFamilies, AgreeWithEnumerationWithPresolveOnAndOff) {
  int judged = 0, coeRows = 0, sp4Rows = 0, optimal = 0, infeasible = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    const Lp lp = family_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    optimal += ref.kind == miprand::Answer::kOptimal;
    infeasible += ref.kind == miprand::Answer::kInfeasible;
    // The rows are counted without probing (level bit 0x4), which may
    // settle a model before the coefficient stage sees it.
    for (int prelevel : {1022, 1018, 0}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << o.log;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
      if (prelevel == 1018 && o.log.find("\n coe ") != std::string::npos) ++coeRows;
      if (prelevel == 1018 && o.log.find("\n sp4 ") != std::string::npos) ++sp4Rows;
    }
  }
  EXPECT_GT(judged, 1000);
  EXPECT_GT(optimal, 300);
  EXPECT_GT(infeasible, 30);
  // The coefficient stage changes many of these models (its log row).
  EXPECT_GT(coeRows, 100);
  RecordProperty("coe_models", coeRows);
  // ... and the aggregation pass a few (explicit slacks make most rows it
  // would take grow).
  EXPECT_GT(sp4Rows, 0);
  RecordProperty("sp4_models", sp4Rows);
}

// x0 + pi/10 x1 + 1.2345 y <= 3.5 and the equality with the same terms plus
// x2 = 4 share the continuous doubleton y (no integral scaling fits these
// coefficients): the first row, an equality with its slack, is taken from
// the second, which keeps x2 and the slack only.
TEST(MipPresolveRowFamilies, AggregationShowsInTheLog) {
  Lp lp;
  lp.cols = {Col{0, 3, -1, 'I'}, Col{0, 3, -2, 'I'}, Col{-1, 2, 1, 'I'}, Col{0, 4, 1, 'C'}};
  lp.rows = {Row{'L', 3.5, {{0, 1}, {1, 0.3141592653589793}, {3, 1.2345}}},
             Row{'E', 4, {{3, 1.2345}, {0, 1}, {1, 0.3141592653589793}, {2, 1}}},
             Row{'L', 5, {{0, 1}, {1, 1}, {2, 1}}}};
  bool applicable = false;
  const miprand::Answer ref = miprand::enumerate(lp, &applicable);
  ASSERT_TRUE(applicable);
  ASSERT_EQ(ref.kind, miprand::Answer::kOptimal);
  const Outcome o = solve(lp, 1022);
  EXPECT_NE(o.log.find("\n sp4 "), std::string::npos) << o.log;
  ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
  EXPECT_NEAR(o.a.obj, ref.obj, 1e-9);
  EXPECT_EQ(miprand::point_faults(lp, o.a.x), "");
}

// Models the scale pass changes (its log row) and integer columns on two
// values, solved with the presolve on and off against enumeration: a
// continuous column with a large lower bound shifted to start at 0 or
// scaled by that bound, and a row of tiny coefficients scaled up.
TEST(MipPresolveRowFamilies, ScalePassKeepsTheOptimum) {
  struct Case {
    std::string name;
    Lp lp;
    bool sca;  // the scale pass shows in the log
  };
  std::vector<Case> cases;
  {
    Lp lp;  // y on [2000, 2010] enters with small coefficients: shifted
    lp.cols = {Col{3, 4, -1, 'I'}, Col{0, 3, -2, 'I'}, Col{2000, 2010, 0.5, 'C'}};
    lp.rows = {Row{'L', 6.005, {{0, 1}, {1, 1}, {2, 0.001}}},
               Row{'G', 8, {{0, 2}, {1, -1}, {2, 0.002}}}};
    cases.push_back({"shift", lp, true});
  }
  {
    Lp lp;  // 1000 y reaches 2.5e6: y is scaled by its lower bound
    lp.cols = {Col{-2, -1, 1, 'I'}, Col{0, 3, 3, 'I'}, Col{2000, 2500, -1, 'C'}};
    lp.rows = {Row{'L', 2.2e6, {{2, 1000}, {1, -1e5}}},
               Row{'L', 2, {{0, 1}, {1, 1}}}};
    cases.push_back({"scale", lp, true});
  }
  {
    Lp lp;  // a row of coefficients near 1e-9 next to integers on [-3, -2]
    lp.cols = {Col{0, 1, -3, 'B'}, Col{0, 1, -2, 'B'}, Col{-3, -2, -1, 'I'}, Col{0, 1, -1, 'C'}};
    lp.rows = {Row{'L', 5e-9, {{0, 2e-9}, {1, 2e-9}, {3, 4e-9}}},
               Row{'G', -4, {{0, 1}, {1, 1}, {2, 1}}}};
    cases.push_back({"tiny row", lp, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(c.lp, &applicable);
    ASSERT_TRUE(applicable);
    ASSERT_EQ(ref.kind, miprand::Answer::kOptimal);
    for (int prelevel : {1022, 0}) {
      SCOPED_TRACE("prelevel " + std::to_string(prelevel));
      const Outcome o = solve(c.lp, prelevel);
      ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(c.lp, o.a.x), "") << o.log;
      if (prelevel != 0 && c.sca) {
        EXPECT_NE(o.log.find("\n sca "), std::string::npos) << o.log;
      }
    }
  }
}

// Two-column equalities a*y + b*x = rhs of a binary y and a general
// integer x beside a few other rows: x can take only two values, which the
// presolve reads off the equality (bounds closed, x fixed, x rewritten on a
// 0-1 column, or the model infeasible). Crafted cases show each outcome in
// the log; seeded models are judged against enumeration.
Lp two_value_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int n = g.in(3, 5);
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-5, 5)), 'B'});
  const double xl = g.in(-3, 1);
  lp.cols.push_back(Col{xl, xl + g.in(2, 7), static_cast<double>(g.in(-5, 5)), 'I'});
  for (int j = 2; j < n; ++j) {
    Col c{0, 1, static_cast<double>(g.in(-5, 5)), 'B'};
    if (g.chance(40)) c = Col{static_cast<double>(g.in(-2, 0)), static_cast<double>(g.in(1, 4)),
                             c.cost, g.chance(50) ? 'I' : 'C'};
    lp.cols.push_back(c);
  }
  // a*y + b*x = rhs with x's two values near or inside its range.
  const double a = g.in(1, 4) * (g.chance(50) ? 1 : -1) * (g.chance(15) ? 0.5 : 1.0);
  const double b = (g.chance(60) ? 1 : g.in(2, 3)) * (g.chance(30) ? -1 : 1);
  const double x0 = xl + g.in(-1, 6);
  double rhs = b * x0 + (g.chance(15) ? 0.5 : 0.0);
  lp.rows.push_back(Row{'E', rhs, g.chance(50) ? std::vector<std::pair<int, double>>{{0, a}, {1, b}}
                                              : std::vector<std::pair<int, double>>{{1, b}, {0, a}}});
  const int m = g.in(1, 3);
  for (int i = 0; i < m; ++i) {
    Row r;
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      if (g.chance(35)) continue;
      const double c = g.in(-4, 4);
      if (c == 0) continue;
      r.entries.push_back({j, c});
      sum += std::fabs(c);
    }
    // y and x each lie in more rows than the equality.
    if (i == 0) r.entries = {{0, 1.0 * g.in(1, 3)}, {n - 1, 1.0}, {1, 1.0 * g.in(-2, 2) + 0.5}};
    if (r.entries.size() < 2) r.entries = {{0, 1.0}, {n - 1, 1.0}};
    r.type = "LGE"[g.in(0, 2)];
    r.rhs = g.in(-3, static_cast<int>(sum));
    lp.rows.push_back(r);
  }
  return lp;
}

TEST(MipPresolveTwoValueColumns, AgreeWithEnumerationWithPresolveOnAndOff) {
  // 1002: without the elimination pass and probing, which take many of these
  // two-column equalities before "sp3" sees them.
  Sweep t;
  sweep(two_value_model, 800, {1022, 1002, 0}, 1002, "sp3", &t);
  EXPECT_GT(t.judged, 500);
  EXPECT_GT(t.infeasible, 10);
  // Bound propagation settles most of them first; a few reach the pass.
  EXPECT_GT(t.shown, 0);
  RecordProperty("sp3_models", t.shown);
}

TEST(MipPresolveTwoValueColumns, CraftedEqualities) {
  struct Case {
    std::string name;
    double rhs;
    double xupper;
    miprand::Answer::Kind kind;
    bool sp3;  // only this pass can take it (bound propagation fixes the others first)
  };
  // 2y + x = rhs, y binary, x integer in [0, xupper], z and w binary,
  // y + z + w <= 2 and x + 2z - w <= 4; maximise y + x + z + w.
  const std::vector<Case> cases = {
      {"values 3 and 1: bounds [1, 3], x on a 0-1 column", 3, 5, miprand::Answer::kOptimal, true},
      {"values 4 and 2, 4 above the bound: x fixed at 2", 4, 3, miprand::Answer::kOptimal, false},
      {"values 2.5 and 0.5: infeasible", 2.5, 5, miprand::Answer::kInfeasible, false},
      {"values 7 and 5, 7 above the bound: x fixed at 5", 7, 6, miprand::Answer::kOptimal, false},
      {"values 0 and -2, -2 below the bound: x fixed at 0", 0, 5, miprand::Answer::kOptimal, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.sense = -1;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, c.xupper, 1, 'I'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
    lp.rows = {Row{'E', c.rhs, {{0, 2}, {1, 1}}}, Row{'L', 2, {{0, 1}, {2, 1}, {3, 1}}},
               Row{'L', 4, {{1, 1}, {2, 2}, {3, -1}}}};
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    ASSERT_TRUE(applicable);
    ASSERT_EQ(ref.kind, c.kind);
    ASSERT_EQ(solve(lp, 1022).a.kind, c.kind);
    // Without the elimination pass, which would take the equality first.
    const Outcome o = solve(lp, 1002);
    ASSERT_EQ(o.a.kind, c.kind) << o.log;
    if (c.kind == miprand::Answer::kOptimal) {
      if (c.sp3) {
        EXPECT_NE(o.log.find("\n sp3 "), std::string::npos) << o.log;
      }
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-9) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
}

// A binary y switching a column x on through x - u*y <= 0 (sometimes
// written as a >= row), beside rows holding y and x with the same sign:
// with y = 1 such a row bounds x, with y = 0 x is 0.
Lp switch_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const double u = g.in(3, 12);
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-6, 6)), 'B'});
  lp.cols.push_back(Col{0, u, static_cast<double>(g.in(-3, 3)), g.chance(50) ? 'C' : 'I'});
  const int n = g.in(3, 5);
  for (int j = 2; j < n; ++j)
    lp.cols.push_back(g.chance(60) ? Col{0, 1, static_cast<double>(g.in(-4, 4)), 'B'}
                                   : Col{static_cast<double>(g.in(-1, 0)),
                                         static_cast<double>(g.in(1, 5)),
                                         static_cast<double>(g.in(-4, 4)), 'I'});
  if (g.chance(50))
    lp.rows.push_back(Row{'L', 0, {{1, 1}, {0, -u}}});
  else
    lp.rows.push_back(Row{'G', 0, {{0, u}, {1, -1}}});
  const int m = g.in(1, 3);
  for (int i = 0; i < m; ++i) {
    Row r{'L', 0, {{0, 1.0 * g.in(1, 6)}, {1, 1.0 * g.in(1, 3)}}};
    double sum = r.entries[0].second + r.entries[1].second * u;
    for (int j = 2; j < n; ++j) {
      if (g.chance(40)) continue;
      const double c = g.in(-3, 3);
      if (c == 0) continue;
      r.entries.push_back({j, c});
      sum += std::fabs(c) * 5;
    }
    r.rhs = g.in(-2, static_cast<int>(sum * 0.6));
    if (g.chance(40)) {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
      r.type = 'G';
    }
    lp.rows.push_back(r);
  }
  return lp;
}

TEST(MipPresolveSwitchRows, AgreeWithEnumerationWithPresolveOnAndOff) {
  // 1002: without the elimination pass and probing, which take many of these
  // two-column rows before "sp3" sees them.
  Sweep t;
  sweep(switch_model, 800, {1022, 1002, 0}, 1002, "sp3", &t);
  EXPECT_GT(t.judged, 500);
  EXPECT_GT(t.shown, 0);
  RecordProperty("sp3_models", t.shown);
}

// x - 10y <= 0 with x in [0, 10], and a second row on y, x and w in [0, 5]:
// 4y + 2x + w <= 12 leaves x at most 4 when y = 1; with 30 it bounds
// nothing new. As a >= row that forbids y = 1 (-4y - 2x - w >= -3) it
// leaves x = 0 with y = 0, which stays feasible.
TEST(MipPresolveSwitchRows, CraftedBoundRows) {
  struct Case {
    std::string name;
    Row row;
    bool sp3;  // the pass shows in the log (bound propagation settles the others)
  };
  const std::vector<Case> cases = {
      {"x bounded by 4", Row{'L', 12, {{0, 4}, {1, 2}, {2, 1}}}, true},
      {"no new bound", Row{'L', 30, {{0, 4}, {1, 2}, {2, 1}}}, false},
      {">= row forbidding y = 1", Row{'G', -3, {{0, -4}, {1, -2}, {2, -1}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int sense : {1, -1}) {
      Lp lp;
      lp.sense = sense;
      lp.cols = {Col{0, 1, -1, 'B'}, Col{0, 10, 3, 'C'}, Col{0, 5, -1, 'I'}, Col{0, 1, 1, 'B'}};
      lp.rows = {Row{'L', 0, {{0, -10}, {1, 1}}}, c.row,
                 Row{'L', 6, {{0, 1}, {2, 1}, {3, 2}}}};
      bool applicable = false;
      const miprand::Answer ref = miprand::enumerate(lp, &applicable);
      ASSERT_TRUE(applicable);
      for (int prelevel : {1022, 986, 0}) {
        const Outcome o = solve(lp, prelevel);
        ASSERT_EQ(o.a.kind, ref.kind) << o.log;
        // Shown without the duplicate and dual passes (level bit 0x20),
        // which may settle the rows first.
        if (prelevel == 986 && c.sp3) {
          EXPECT_NE(o.log.find("\n sp3 "), std::string::npos) << o.log;
        }
        if (ref.kind != miprand::Answer::kOptimal) continue;
        EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
        EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
      }
    }
  }
}

// Rows on which two reductions of switched columns would cut off the
// optimum, solved at every presolve level: taking y1 and y2 out of
// x + y1 + y2 - 10z <= 0 at their upper bounds because x = y1 + y2 leaves
// x - 2z <= 0 (x = 5 lost), and taking x1 out of x1 + x2 - 6y <= 0 through
// its bound row x1 <= 5y leaves x2 - y <= 0 (x2 = 5 lost).
TEST(MipPresolveSwitchRows, RowsWhoseSubstitutionWouldCutOffTheOptimum) {
  struct Case {
    std::string name;
    Lp lp;
    double obj;
  };
  std::vector<Case> cases;
  {
    Lp lp;
    lp.sense = -1;
    lp.cols = {Col{0, 8, 1, 'C'}, Col{0, 5, 0, 'C'}, Col{0, 3, 0, 'C'}, Col{0, 1, -1, 'B'}};
    lp.rows = {Row{'E', 0, {{0, 1}, {1, -1}, {2, -1}}},
               Row{'L', 0, {{0, 1}, {1, 1}, {2, 1}, {3, -10}}}};
    cases.push_back({"flow row x = y1 + y2", lp, 4});
  }
  for (char type : {'C', 'I'}) {
    Lp lp;
    lp.sense = -1;
    lp.cols = {Col{0, 5, 0, type}, Col{0, 5, 1, type}, Col{0, 1, -1, 'B'}};
    lp.rows = {Row{'L', 0, {{0, 1}, {1, 1}, {2, -6}}}, Row{'L', 0, {{0, 1}, {2, -5}}},
               Row{'L', 0, {{1, 1}, {2, -5}}}};
    cases.push_back({std::string("bound rows of x1 and x2 beside their sum's row, ") + type, lp, 4});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int prelevel : {1022, 990, 1006, 0}) {
      SCOPED_TRACE("prelevel " + std::to_string(prelevel));
      const Outcome o = solve(c.lp, prelevel);
      ASSERT_EQ(o.a.kind, miprand::Answer::kOptimal) << o.log;
      EXPECT_NEAR(o.a.obj, c.obj, 1e-7) << o.log;
      EXPECT_EQ(miprand::point_faults(c.lp, o.a.x), "") << o.log;
    }
  }
}

// A general integer j >= 0 switched by a binary y (j <= u*y), tied to an
// integer x by j <= x (sometimes an equality or written as >=) and by a
// three-entry row x - j <= d*(1 - y), beside a few other rows: the closing
// variable-bound call reads j off as integral, or ties j to x.
Lp integer_link_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const double u = g.in(2, 5);
  lp.cols.push_back(Col{0, u, static_cast<double>(g.in(-5, 5)), 'I'});
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-5, 5)), 'B'});
  const double xl = g.in(-1, 1);
  lp.cols.push_back(Col{xl, xl + g.in(2, 5), static_cast<double>(g.in(-5, 5)), 'I'});
  const int n = g.in(3, 5);
  for (int j = 3; j < n; ++j)
    lp.cols.push_back(g.chance(50) ? Col{0, 1, static_cast<double>(g.in(-4, 4)), 'B'}
                                   : Col{0, static_cast<double>(g.in(1, 4)),
                                         static_cast<double>(g.in(-4, 4)), 'I'});
  auto flip = [&](Row r) {
    if (r.type != 'E' && g.chance(30)) {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
      r.type = r.type == 'L' ? 'G' : 'L';
    }
    return r;
  };
  lp.rows.push_back(flip(Row{'L', 0, {{0, 1}, {1, -u}}}));
  lp.rows.push_back(flip(Row{g.chance(20) ? 'E' : 'L', 0, {{0, 1}, {2, -1}}}));
  const double d = g.in(1, 2);
  lp.rows.push_back(flip(Row{g.chance(15) ? 'E' : 'L', d, {{0, -1}, {2, 1}, {1, d}}}));
  const int m = g.in(0, 2);
  for (int i = 0; i < m; ++i) {
    Row r;
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      if (g.chance(40)) continue;
      const double c = g.in(-3, 3);
      if (c == 0) continue;
      r.entries.push_back({j, c});
      sum += std::fabs(c) * 3;
    }
    if (r.entries.size() < 2) r.entries = {{2, 1.0}, {n - 1, 1.0}};
    r.type = "LG"[g.in(0, 1)];
    r.rhs = g.in(-2, static_cast<int>(sum * 0.5));
    lp.rows.push_back(r);
  }
  return lp;
}

TEST(MipPresolveIntegerLinks, AgreeWithEnumerationWithPresolveOnAndOff) {
  // 990: without the duplicate and dual passes, 1006 without the
  // elimination pass: both take many of these rows first.
  Sweep t;
  sweep(integer_link_model, 600, {1022, 990, 1006, 0}, 1006, "sp3", &t);
  EXPECT_GT(t.judged, 500);
  EXPECT_GT(t.shown, 0);
  RecordProperty("sp3_models", t.shown);
}

// j <= 5y, j <= x and x - j <= 1 - y over integers j, x in [0, 5] and the
// binary y: the closing "sp3" makes j continuous (x's cost asks for a larger
// x) or turns j <= x into j = x (x's cost asks for a smaller one), and the
// optimum stays.
TEST(MipPresolveIntegerLinks, CraftedRowsShowTheClosingCall) {
  for (double xcost : {1.0, -1.0}) {
    SCOPED_TRACE("x's cost " + std::to_string(xcost));
    Lp lp;
    lp.sense = -1;
    lp.cols = {Col{0, 5, 1, 'I'}, Col{0, 1, -1.5, 'B'}, Col{0, 5, xcost, 'I'}};
    lp.rows = {Row{'L', 0, {{0, 1}, {1, -5}}}, Row{'L', 0, {{0, 1}, {2, -1}}},
               Row{'L', 1, {{0, -1}, {2, 1}, {1, 1}}}, Row{'L', 7.5, {{0, 1}, {2, 1}}}};
    EXPECT_EQ(judge(lp, enumerated_optimum(lp), {1022, 1006, 0}, {1022, 1006}, "sp3"), 2);
  }
}

// A binary y switching columns x_i in [0, u_i] through an exact row
// c_1*x_1 + ... <= (c_1*u_1 + ...)*l (l = y, or 1 - y; now and then with a
// smaller right-hand side), beside bound rows
// x_i <= u*l of some of them (now and then over the other literal, or
// below the column's bound), now and then a second such row, and a row
// over everything: without the fold of bound rows (level bit 0x100) "sp3"
// takes columns that another row holds out of the exact row.
Lp disaggregation_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-6, 6)), 'B'});
  const int k = g.in(2, 4);
  for (int j = 1; j <= k; ++j)
    lp.cols.push_back(Col{0, static_cast<double>(g.in(1, 3)), static_cast<double>(g.in(-4, 4)),
                          j == k && g.chance(40) ? 'C' : 'I'});
  // The row switching columns with l: sum <= B*l is sum - B*y <= 0 or
  // sum + B*y <= B.
  auto switch_row = [&](const std::vector<std::pair<int, double>>& terms, double B, bool on) {
    Row r{'L', on ? 0.0 : B, terms};
    r.entries.push_back({0, on ? -B : B});
    if (g.chance(30)) {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
      r.type = 'G';
    }
    return r;
  };
  const bool on = g.chance(60);
  std::vector<std::pair<int, double>> terms;
  double B = 0;
  for (int j = 1; j <= k; ++j) {
    if (j > 2 && g.chance(30)) continue;
    const double c = g.chance(70) ? 1 : g.in(2, 3);
    terms.push_back({j, c});
    B += c * lp.cols[j].upper;
  }
  // Now and then the row is loose: B below the sum of its columns' bounds.
  lp.rows.push_back(switch_row(terms, B - (g.chance(20) ? 1 : 0), on));
  if (g.chance(40)) {
    // A second row over some of the same columns, exact or loose, over
    // either literal.
    std::vector<std::pair<int, double>> more;
    double B2 = 0;
    for (int j = 1; j <= k; ++j) {
      if (g.chance(40)) continue;
      more.push_back({j, 1.0});
      B2 += lp.cols[j].upper;
    }
    if (!more.empty())
      lp.rows.push_back(switch_row(more, B2 + g.in(-1, 1), g.chance(80) ? on : !on));
  }
  for (const auto& t : terms) {
    if (g.chance(35)) continue;
    const double u = lp.cols[t.first].upper - (g.chance(15) ? 1 : 0);
    const double c = g.chance(70) ? 1 : 2;
    lp.rows.push_back(switch_row({{t.first, c}}, c * u, g.chance(80) ? on : !on));
  }
  Row r{"LG"[g.in(0, 1)], 0, {}};
  double sum = 0;
  for (int j = 0; j <= k; ++j) {
    const double c = g.in(-3, 3);
    if (c == 0) continue;
    r.entries.push_back({j, c});
    sum += std::fabs(c) * lp.cols[j].upper;
  }
  if (!r.entries.empty()) {
    r.rhs = g.in(-2, static_cast<int>(sum * 0.6));
    lp.rows.push_back(r);
  }
  return lp;
}

TEST(MipPresolveDisaggregationRows, AgreeWithEnumerationWithPresolveOnAndOff) {
  // 686: the tree's level, which does not fold bound rows; 670 is it
  // without the elimination pass, which takes many of these rows first.
  Sweep t;
  sweep(disaggregation_model, 600, {1022, 686, 670, 0}, 670, "sp3", &t);
  EXPECT_GT(t.judged, 500);
  EXPECT_GT(t.shown, 0);
  RecordProperty("sp3_models", t.shown);
}

// x1 + x2 - 8y <= 0 with x1 in [0, 5], x2 in [0, 3] and the bound row
// x1 - 5y <= 0: at the tree's level "sp3" takes x1 out of the first row,
// which becomes x2 - 3y <= 0, and the optimum stays.
TEST(MipPresolveDisaggregationRows, CraftedRowsShowTheVariableBoundPass) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE("sense " + std::to_string(sense));
    Lp lp;
    lp.sense = sense;
    lp.cols = {Col{0, 1, -2.5 * sense, 'B'}, Col{0, 5, 1, 'I'}, Col{0, 3, 1.5, 'I'}};
    lp.rows = {Row{'L', 0, {{1, 1}, {2, 1}, {0, -8}}}, Row{'L', 0, {{1, 1}, {0, -5}}},
               Row{'L', 11, {{1, 2}, {2, 3}, {0, 1}}}};
    EXPECT_EQ(judge(lp, enumerated_optimum(lp), {686, 670, 0}, {670}, "sp3"), 1);
  }
}

// Plant-location rows l_1 + ... + l_k + B*l_y <= B over binaries (a literal
// is a column or its complement), pure (B = k) and not, sharing members and
// big columns, beside a knapsack row: the variable-bound pass compares such
// rows of one binary and rewrites some of them.
Lp plant_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int n = g.in(5, 8);
  for (int j = 0; j < n; ++j) lp.cols.push_back(Col{0, 1, static_cast<double>(g.in(-6, 6)), 'B'});
  const int bigs = g.in(1, 2);  // columns 0 .. bigs-1 are the usual big columns
  const int m = g.in(2, 4);
  for (int i = 0; i < m; ++i) {
    // The big column: a usual one, or now and then a member of another row.
    const int y = g.chance(70) ? g.in(0, bigs - 1) : g.in(0, n - 1);
    std::vector<int> members;
    for (int j = 0; j < n; ++j)
      if (j != y && g.chance(j < bigs + 3 ? 75 : 40)) members.push_back(j);
    if (members.size() < 2) members = {y == 0 ? 1 : 0, y == n - 1 ? n - 2 : n - 1};
    const int k = static_cast<int>(members.size());
    const int B = g.chance(65) ? k : g.in(2, k);
    Row r{'L', static_cast<double>(B), {}};
    // Complements: the same columns complemented in every row now and
    // then, so that literals match; a column complemented in one row only
    // now and then, so that they clash.
    auto literal = [&](int j, double a) {
      const bool complemented = (j % 3 == 2 && seed % 2 == 0) || g.chance(8);
      if (complemented) r.rhs -= a;
      r.entries.push_back({j, complemented ? -a : a});
    };
    literal(y, B);
    for (int j : members) literal(j, 1.0);
    if (g.chance(20)) {
      for (auto& e : r.entries) e.second = -e.second;
      r.rhs = -r.rhs;
      r.type = 'G';
    }
    lp.rows.push_back(r);
  }
  if (g.chance(60)) {
    Row r{'L', 0, {}};
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      if (g.chance(40)) continue;
      const double a = g.in(1, 9);
      r.entries.push_back({j, a});
      sum += a;
    }
    if (r.entries.empty()) r.entries.push_back({n - 1, 1.0});
    r.rhs = std::floor(sum * g.in(30, 80) / 100.0);
    lp.rows.push_back(r);
  }
  return lp;
}

TEST(MipPresolvePlantRows, AgreeWithEnumerationWithPresolveOnAndOff) {
  // 986: without the duplicate and dual passes (level bit 0x20) and
  // probing (0x4), which settle many of these rows before "sp3" sees them;
  // the GUB passes that run before it at this level ("sg2" holds unit rows
  // inside other GUB rows) take some more.
  Sweep t;
  sweep(plant_model, 600, {1022, 990, 986, 0}, 986, "sp3", &t);
  EXPECT_GT(t.judged, 500);
  EXPECT_GT(t.shown, 50);
  RecordProperty("sp3_models", t.shown);
}

// x1 + x2 + x3 + x4 + 4z <= 4 beside x1 + x4 + x5 + 3x2 <= 3: x2 excludes
// x1 and x4, but x1 and x4 may be 1 together, so the first row keeps room
// for three members (z = 0, x2 = 0, x1 = x3 = x4 = 1 is the optimum here).
// The rewrite is seen at 986, without probing (which takes the rows first).
TEST(MipPresolvePlantRows, SharedMembersThatAreNotExclusiveKeepTheirRoom) {
  Lp lp;
  lp.sense = -1;
  lp.cols = {Col{0, 1, 2, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 2, 'B'},
             Col{0, 1, 2, 'B'}, Col{0, 1, -1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'L', 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {5, 4}}},
             Row{'L', 3, {{0, 1}, {3, 1}, {4, 1}, {1, 3}}}};
  const miprand::Answer ref = enumerated_optimum(lp);
  ASSERT_NEAR(ref.obj, 6, 1e-9);
  EXPECT_EQ(judge(lp, ref, {1022, 990, 986, 0}, {986}, "sp3"), 1);
}

}  // namespace
