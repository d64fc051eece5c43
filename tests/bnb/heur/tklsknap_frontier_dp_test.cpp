// The row-frontier programme against exhaustive enumeration on seeded
// small integer models (real coefficients, ranges up to 7, L, G and E rows,
// slack columns, a fixed column, both senses), and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/heur/tklsknap_frontier_dp.h"
#include "bnb_state_fixture.h"
#include "knapsack_point.h"
#include "support/test_lcg.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

using Outcome = bnbtest::KnapsackOutcome;
using bnbtest::net_rhs;
using bnbtest::row_holds;

Outcome run(const Lp& lp, int32_t f = 1) {
  StateFixture fx(lp, false);
  bnbtest::ColumnData cd(lp);
  const std::vector<double> b = net_rhs(lp);
  Outcome o;
  o.x.assign(lp.cols.size(), -99.0);
  o.rc = tklsknap_row_frontier_dp(&fx.s, cd.lower.data(), cd.upper.data(), b.data(),
                                  cd.cost.data(), o.x.data(), &o.obj, f, &o.status, -2);
  return o;
}

// The best objective over every integer choice (in the model's sense);
// slack columns take what their row leaves. False when nothing is feasible.
bool enumerate(const Lp& lp, double* best) {
  const size_t n = lp.cols.size();
  std::vector<int> ints;
  std::vector<double> x(n, 0.0);
  for (size_t j = 0; j < n; ++j) {
    if (lp.cols[j].type == 'I' && lp.cols[j].lower != lp.cols[j].upper) ints.push_back(j);
    else if (lp.cols[j].lower == lp.cols[j].upper) x[j] = lp.cols[j].lower;
  }
  bool found = false;
  for (;;) {
    std::vector<double> y = x;
    bool ok = true;
    for (const Row& r : lp.rows) {
      int slack = -1;
      double act = 0.0, as = 0.0;
      for (const auto& [j, a] : r.entries) {
        if (lp.cols[j].type == 'C' && lp.cols[j].lower != lp.cols[j].upper) slack = j, as = a;
        else act += a * y[j];
      }
      if (slack < 0) continue;
      const Col& s = lp.cols[slack];
      // The slacks sit in equality rows: their value is what the row leaves.
      y[slack] = std::max(s.lower, std::min(s.upper, (r.rhs - act) / as));
    }
    for (const Row& r : lp.rows) ok = ok && row_holds(r, y);
    if (ok) {
      double obj = 0.0;
      for (size_t j = 0; j < n; ++j) obj += lp.cols[j].cost * y[j];
      if (!found || lp.sense * obj < lp.sense * *best) *best = obj;
      found = true;
    }
    size_t k = 0;
    for (; k < ints.size(); ++k) {
      if (x[ints[k]] < lp.cols[ints[k]].upper) {
        x[ints[k]] += 1.0;
        break;
      }
      x[ints[k]] = 0.0;
    }
    if (k == ints.size()) return found;
  }
}

double coef(testlcg::Lcg& g) {
  const double v = g.in(1, 900) / 100.0;
  return g.chance(25) ? -v : v;
}

// 3 to 6 rows over 4 to 8 integer columns of range 1 to 3 (one up to 7),
// each column in 1 to 3 rows; right-hand sides around a random point so
// that most models are feasible; an E row with a slack and a fixed column
// now and then.
Lp random_model(uint32_t seed) {
  testlcg::Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int m = g.in(3, 6);
  const int nint = g.in(4, 8);
  for (int j = 0; j < nint; ++j) {
    const int range = j == 0 ? g.in(1, 7) : g.in(1, 3);
    lp.cols.push_back(Col{0, static_cast<double>(range), coef(g), 'I'});
  }
  std::vector<double> point;
  for (int j = 0; j < nint; ++j) point.push_back(g.in(0, static_cast<int>(lp.cols[j].upper)));
  lp.rows.resize(m);
  for (int j = 0; j < nint; ++j) {
    const int k = g.in(1, 3);
    for (int t = 0; t < k; ++t) {
      Row& r = lp.rows[g.in(0, m - 1)];
      bool dup = false;
      for (const auto& e : r.entries) dup = dup || e.first == j;
      if (!dup) r.entries.push_back({j, coef(g)});
    }
  }
  for (int i = 0; i < m; ++i)
    if (lp.rows[i].entries.empty()) lp.rows[i].entries.push_back({g.in(0, nint - 1), coef(g)});
  if (g.chance(40)) {  // a fixed column in the first row
    lp.cols.push_back(Col{2, 2, coef(g), 'I'});
    lp.rows[0].entries.push_back({static_cast<int>(lp.cols.size()) - 1, coef(g)});
    point.push_back(2);
  }
  const char types[3] = {'L', 'G', 'E'};
  for (int i = 0; i < m; ++i) {
    Row& r = lp.rows[i];
    double act = 0.0;
    for (const auto& [j, a] : r.entries) act += a * point[j];
    r.type = types[g.in(0, 2)];
    // Now and then a row the point misses, so that some models have no point.
    const double margin = g.in(-40, 300) / 100.0;
    r.rhs = r.type == 'L' ? act + margin : r.type == 'G' ? act - margin : act;
  }
  if (g.chance(40)) {  // an E row turned inequality by a slack
    Row& r = lp.rows[m - 1];
    const bool from_lower = g.chance(50);
    lp.cols.push_back(from_lower ? Col{0.5, 1e30, 0.0, 'C'} : Col{-1e30, 1.5, 0.0, 'C'});
    const double a = coef(g);
    r.entries.push_back({static_cast<int>(lp.cols.size()) - 1, a});
    r.type = 'E';
    double act = 0.0;
    for (const auto& [j, c] : r.entries)
      if (j < static_cast<int>(point.size())) act += c * point[j];
    r.rhs = act + a * (from_lower ? 0.5 + g.in(0, 200) / 100.0 : 1.5 - g.in(0, 200) / 100.0);
  }
  return lp;
}

TEST(RowFrontierDp, AgreesWithEnumerationOnSeededModels) {
  int solved = 0, infeasible = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const Lp lp = random_model(seed);
    double best = 0.0;
    const bool feasible = enumerate(lp, &best);
    const Outcome o = run(lp);
    ASSERT_EQ(o.rc, 0);
    // The larger stores (f = 10) reach the same answer.
    const Outcome big = run(lp, 10);
    EXPECT_EQ(big.status, o.status);
    if (big.status == FRONTIER_SOLVED && o.status == FRONTIER_SOLVED) {
      EXPECT_NEAR(big.obj, o.obj, 1e-9 * (1.0 + std::fabs(o.obj)));
    }
    if (!feasible) {
      EXPECT_EQ(o.status, FRONTIER_INFEASIBLE);
      ++infeasible;
      continue;
    }
    ASSERT_EQ(o.status, FRONTIER_SOLVED);
    ++solved;
    EXPECT_NEAR(o.obj, best, 1e-9 * (1.0 + std::fabs(best)));
    double obj = 0.0;
    for (size_t j = 0; j < lp.cols.size(); ++j) {
      const Col& c = lp.cols[j];
      EXPECT_GE(o.x[j], c.lower);
      EXPECT_LE(o.x[j], c.upper);
      if (c.type == 'I') {
        EXPECT_EQ(o.x[j], std::round(o.x[j]));
      }
      obj += c.cost * o.x[j];
    }
    EXPECT_NEAR(obj, o.obj, 1e-9 * (1.0 + std::fabs(obj)));
    for (const Row& r : lp.rows) EXPECT_TRUE(row_holds(r, o.x));
  }
  // Both outcomes are exercised.
  EXPECT_GT(solved, 150);
  EXPECT_GT(infeasible, 5);
}

// Ten binaries in three overlapping rows.
Lp overlapping_rows() {
  Lp lp;
  for (int j = 0; j < 10; ++j) lp.cols.push_back(Col{0, 1, -(1.0 + 0.37 * j), 'I'});
  lp.rows = {Row{'L', 4.5, {{0, 1.5}, {1, 2}, {2, 1}, {3, 2.5}, {4, 1}}},
             Row{'L', 5, {{3, 1}, {4, 2}, {5, 1.5}, {6, 2}, {7, 1}}},
             Row{'G', 1, {{6, 1}, {7, 1}, {8, 1}, {9, 1}}}};
  lp.rows[2].entries.push_back({0, -0.5});
  return lp;
}

TEST(RowFrontierDp, EdgeCases) {
  struct Case {
    const char* name;
    Lp lp;
    int32_t status;
    int32_t f = 1;
  };
  std::vector<Case> cases;
  cases.push_back({"ten binaries, three rows", overlapping_rows(), FRONTIER_SOLVED});
  {
    Lp lp = overlapping_rows();
    lp.cols[2].upper = 8;  // range 8
    cases.push_back({"range 8", lp, FRONTIER_UNSUITED});
  }
  {
    Lp lp = overlapping_rows();
    lp.cols[1] = Col{1, 3, -1, 'I'};  // integer lower bound not 0
    cases.push_back({"lower bound 1", lp, FRONTIER_UNSUITED});
  }
  {
    Lp lp = overlapping_rows();
    lp.cols.push_back(Col{0, 4, 0.0, 'C'});  // bounded continuous column
    lp.rows[0].entries.push_back({10, 1.0});
    cases.push_back({"bounded continuous", lp, FRONTIER_UNSUITED});
  }
  {
    Lp lp = overlapping_rows();
    lp.cols.push_back(Col{0, 1e30, -1.0, 'C'});  // no rows, cost toward infinity
    cases.push_back({"unbounded lone column", lp, FRONTIER_UNSUITED});
  }
  {
    Lp lp;  // 17 L rows over two columns: 17 rows open at the first column
    lp.cols = {Col{0, 1, -1, 'I'}, Col{0, 1, -1, 'I'}};
    for (int i = 0; i < 17; ++i) lp.rows.push_back(Row{'L', 1.5, {{0, 1}, {1, 1}}});
    cases.push_back({"17 rows open", lp, FRONTIER_NO_SLOT});
    cases.push_back({"17 rows open, 80 slots", lp, FRONTIER_SOLVED, 10});
  }
  {
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 2, 1, 'I'}};
    lp.rows = {Row{'G', 5, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 3, {{0, 1}, {2, 1}}}};
    cases.push_back({"no row can be met", lp, FRONTIER_INFEASIBLE});
  }
  {
    Lp lp;  // an equality that a slack from its lower bound turns into <=
    lp.cols = {Col{0, 3, -2, 'I'}, Col{0, 3, -3, 'I'}, Col{1, 1e30, 0, 'C'}};
    lp.rows = {Row{'E', 9.5, {{0, 2}, {1, 3}, {2, 1}}}};
    cases.push_back({"slack row", lp, FRONTIER_SOLVED});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run(c.lp, c.f);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.status, c.status);
    if (c.status != FRONTIER_SOLVED) continue;
    double best = 0.0;
    ASSERT_TRUE(enumerate(c.lp, &best));
    EXPECT_NEAR(o.obj, best, 1e-9);
    for (const Row& r : c.lp.rows) EXPECT_TRUE(row_holds(r, o.x));
  }
}

// Columns on GUB rows come first; dense columns stay at the end in list
// order; the rest by ascending key, ties by column.
TEST(RowFrontierDp, BandOrder) {
  Lp lp;
  for (int j = 0; j < 8; ++j) lp.cols.push_back(Col{0, 1, -1, 'I'});
  lp.rows = {Row{'L', 1, {{4, 1}, {5, 1}, {6, 1}}},                      // a GUB row
             Row{'L', 3.5, {{0, 1.5}, {1, 2}, {2, 1.5}, {3, 2}, {7, 1}}},
             Row{'L', 2.5, {{0, 1.5}, {7, 1}}},
             Row{'L', 2.5, {{1, 1.5}, {7, 1}}},
             Row{'L', 2.5, {{2, 1.5}, {7, 1}}},
             Row{'L', 2.5, {{3, 1.5}, {7, 1}}},
             Row{'L', 2.5, {{5, 1.5}, {7, 1}}}};
  StateFixture fx(lp, false);
  ASSERT_EQ(bblpdata_ensure_col_matrix(&fx.s.lp), 1);
  ASSERT_EQ(fx.s.lp.row_type[0], RC_GUB);
  std::vector<int32_t> counts(7, 0), cols = {7, 6, 5, 4, 3, 2, 1, 0};
  for (size_t i = 0; i < lp.rows.size(); ++i) counts[i] = lp.rows[i].entries.size();
  std::vector<FrontierKey> keys(cols.size());
  tklsknap_order_frontier_columns(&fx.s, counts.data(), cols.data(), 8, keys.data());
  // GUB columns: 4 and 6 have key 0 + 7*3 + 1 - 1 = 21; 5's key row is row 6
  // (count 2): 6 + 14 + 1 - 1 = 20. Others: 0 -> row 2: 2 + 14 + 1 = 17,
  // 1 -> 18, 2 -> 19, 3 -> 20. Column 7 has six entries.
  EXPECT_EQ(cols, (std::vector<int32_t>{5, 4, 6, 0, 1, 2, 3, 7}));
}

}  // namespace
