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

#include "bnb_lp.h"
#include "mip_random.h"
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
  int judged = 0, sp3Models = 0, infeasible = 0;
  for (uint32_t seed = 1; seed <= 800; ++seed) {
    const Lp lp = two_value_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    infeasible += ref.kind == miprand::Answer::kInfeasible;
    // 1006: without the elimination pass, which takes many of these
    // two-column equalities before "sp3" sees them.
    for (int prelevel : {1022, 1002, 0}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << o.log;
      if (prelevel == 1002 && o.log.find("\n sp3 ") != std::string::npos) ++sp3Models;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 500);
  EXPECT_GT(infeasible, 10);
  // Bound propagation settles most of them first; a few reach the pass.
  EXPECT_GT(sp3Models, 0);
  RecordProperty("sp3_models", sp3Models);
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
  int judged = 0, sp3Models = 0;
  for (uint32_t seed = 1; seed <= 800; ++seed) {
    const Lp lp = switch_model(seed);
    bool applicable = false;
    const miprand::Answer ref = miprand::enumerate(lp, &applicable);
    if (!applicable) continue;
    ++judged;
    // 1006: without the elimination pass, which takes many of these
    // two-column equalities before "sp3" sees them.
    for (int prelevel : {1022, 1002, 0}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prelevel " + std::to_string(prelevel));
      const Outcome o = solve(lp, prelevel);
      ASSERT_EQ(o.a.kind, ref.kind) << o.log;
      if (prelevel == 1002 && o.log.find("\n sp3 ") != std::string::npos) ++sp3Models;
      if (ref.kind != miprand::Answer::kOptimal) continue;
      EXPECT_NEAR(o.a.obj, ref.obj, 1e-6 * (1 + std::fabs(ref.obj))) << o.log;
      EXPECT_EQ(miprand::point_faults(lp, o.a.x), "") << o.log;
    }
  }
  EXPECT_GT(judged, 500);
  EXPECT_GT(sp3Models, 0);
  RecordProperty("sp3_models", sp3Models);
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

}  // namespace
