// The knapsack-structure solve against exhaustive enumeration on seeded
// models (one knapsack row, L or G, or an equality with a slack, plus
// equalities defining free cost columns; real weights, bounds 1 to 3,
// nonzero lower bounds, both senses), and its shape refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/heur/tklsknap_knapsack_structure.h"
#include "bnb_state_fixture.h"
#include "knapsack_point.h"
#include "support/test_lcg.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

constexpr double kFree = 1e30;

using Outcome = bnbtest::KnapsackOutcome;
using bnbtest::row_holds;

Outcome run(const Lp& lp, int32_t ilen = 20000, int32_t dlen = 20000) {
  StateFixture fx(lp, false);
  bnbtest::ColumnData cd(lp);
  const std::vector<double> b = bnbtest::net_rhs(lp);
  std::vector<double> dw(dlen);
  std::vector<int32_t> iw(ilen);
  Outcome o;
  o.x.assign(lp.cols.size(), -99.0);
  o.rc = tklsknap_solve_knapsack_structure(&fx.s, b.data(), cd.cost.data(), cd.lower.data(),
                                           cd.upper.data(), o.x.data(), &o.obj, dw.data(), dlen,
                                           iw.data(), ilen, &o.status, -2);
  return o;
}

bool within_bounds(const Lp& lp, const std::vector<double>& x) {
  for (size_t j = 0; j < lp.cols.size(); ++j)
    if (x[j] < lp.cols[j].lower - 1e-9 || x[j] > lp.cols[j].upper + 1e-9) return false;
  return true;
}

// Best objective over every integer choice; each continuous column has one
// entry in an equality row and takes the value that row leaves.
bool enumerate(const Lp& lp, double* best) {
  const size_t n = lp.cols.size();
  std::vector<int> ints;
  std::vector<double> x(n, 0.0);
  for (size_t j = 0; j < n; ++j)
    if (lp.cols[j].type == 'I') ints.push_back(j), x[j] = lp.cols[j].lower;
  bool found = false;
  for (;;) {
    for (const Row& r : lp.rows) {
      if (r.type != 'E') continue;
      double act = 0.0, coef = 0.0;
      int cont = -1;
      for (const auto& [j, a] : r.entries) {
        if (lp.cols[j].type == 'C') cont = j, coef = a;
        else act += a * x[j];
      }
      if (cont >= 0) x[cont] = (r.rhs - act) / coef;
    }
    bool ok = within_bounds(lp, x);
    for (const Row& r : lp.rows) ok = ok && row_holds(r, x);
    if (ok) {
      double obj = 0.0;
      for (size_t j = 0; j < n; ++j) obj += lp.cols[j].cost * x[j];
      if (!found || lp.sense * obj < lp.sense * *best) *best = obj;
      found = true;
    }
    size_t k = 0;
    for (; k < ints.size(); ++k) {
      if (x[ints[k]] < lp.cols[ints[k]].upper) {
        x[ints[k]] += 1.0;
        break;
      }
      x[ints[k]] = lp.cols[ints[k]].lower;
    }
    if (k == ints.size()) return found;
  }
}

double real(testlcg::Lcg& g, int lo, int hi) { return g.in(lo * 100, hi * 100) / 100.0; }

// A knapsack row over 3 to 7 integer items (range 1 to 3, lower bound 0,
// 1 or -1) with 0 to 2 defined cost columns; the row is L, G, or an
// equality with a slack of lower bound above 0 (and then and again an
// upper bound with right-hand side 0).
Lp random_model(uint32_t seed, int shape) {
  testlcg::Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int n = g.in(3, 7);
  double wsum_mid = 0.0;
  std::vector<double> w;
  for (int j = 0; j < n; ++j) {
    const double lo = g.chance(30) ? g.in(-1, 1) : 0.0;
    const double range = g.in(1, 3);
    lp.cols.push_back(Col{lo, lo + range, real(g, -5, 5), 'I'});
    w.push_back(g.chance(15) ? -real(g, 1, 6) : real(g, 1, 6));
    wsum_mid += w[j] * (lo + range / 2.0);
  }
  const int ndef = g.in(0, 2);
  for (int d = 0; d < ndef; ++d) {
    Row r{'E', real(g, -3, 3), {}};
    for (int j = 0; j < n; ++j)
      if (g.chance(60)) r.entries.push_back({j, real(g, -4, 4)});
    lp.cols.push_back(Col{-kFree, kFree, (g.chance(50) ? 1 : -1) * real(g, 1, 2), 'C'});
    r.entries.push_back({static_cast<int>(lp.cols.size()) - 1, g.chance(50) ? 1.0 : -2.0});
    lp.rows.push_back(r);
  }
  Row k{'L', 0.0, {}};
  for (int j = 0; j < n; ++j) k.entries.push_back({j, w[j]});
  const double room = real(g, 0, 4);
  if (shape == 0) {
    k.type = 'L';
    k.rhs = wsum_mid + room - 2.0;
  } else if (shape == 1) {  // the same row as >= with negated weights
    k.type = 'G';
    for (auto& e : k.entries) e.second = -e.second;
    k.rhs = -(wsum_mid + room - 2.0);
  } else {  // activity + slack = rhs, slack in [0.5, inf): activity <= rhs - 0.5
    k.type = 'E';
    lp.cols.push_back(Col{0.5, kFree, 0.0, 'C'});
    k.entries.push_back({static_cast<int>(lp.cols.size()) - 1, 1.0});
    k.rhs = wsum_mid + room - 1.5;
  }
  lp.rows.push_back(k);
  return lp;
}

TEST(KnapsackStructure, AgreesWithEnumerationOnSeededModels) {
  for (int shape = 0; shape < 3; ++shape) {
    int solved = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << " seed " << seed);
      const Lp lp = random_model(seed * 7 + shape, shape);
      double best = 0.0;
      const bool feasible = enumerate(lp, &best);
      const Outcome o = run(lp);
      ASSERT_EQ(o.rc, 0);
      if (o.status != KSTRUCT_SOLVED) {
        // Only a shape refusal may stand for a model with points: the
        // capacity left no room (the search then cannot tell).
        EXPECT_TRUE(!feasible || o.status == KSTRUCT_NO_SHAPE) << o.status;
        continue;
      }
      ASSERT_TRUE(feasible);
      ++solved;
      EXPECT_NEAR(o.obj, best, 1e-7 * (1.0 + std::fabs(best)));
      EXPECT_TRUE(within_bounds(lp, o.x));
      for (const Row& r : lp.rows) EXPECT_TRUE(row_holds(r, o.x));
      double obj = 0.0;
      for (size_t j = 0; j < lp.cols.size(); ++j) {
        obj += lp.cols[j].cost * o.x[j];
        if (lp.cols[j].type == 'I') {
          EXPECT_EQ(o.x[j], std::round(o.x[j]));
        }
      }
      EXPECT_NEAR(obj, o.obj, 1e-9 * (1.0 + std::fabs(obj)));
    }
    EXPECT_GT(solved, 100) << "shape " << shape;
  }
}

// Items with lower bounds above 0: the capacity is net of their weight at
// the lower bound. x0 in [2, 3] weight 3, x1 in [0, 2] weight 2, row <= 10,
// maximise 5 x0 + 3 x1: x0 = 2, x1 = 2 (weight 10, value 16); taking the
// amounts as offsets against the full capacity would give x0 = 3, x1 = 2,
// weight 13.
TEST(KnapsackStructure, NonzeroLowerBoundsShiftTheCapacity) {
  Lp lp;
  lp.sense = -1;
  lp.cols = {Col{2, 3, 5, 'I'}, Col{0, 2, 3, 'I'}};
  lp.rows = {Row{'L', 10, {{0, 3}, {1, 2}}}};
  const Outcome o = run(lp);
  ASSERT_EQ(o.rc, 0);
  ASSERT_EQ(o.status, KSTRUCT_SOLVED);
  EXPECT_EQ(o.x, (std::vector<double>{2, 2}));
  EXPECT_DOUBLE_EQ(o.obj, 16.0);
}

TEST(KnapsackStructure, Shapes) {
  struct Case {
    const char* name;
    Lp lp;
    int32_t status;
  };
  std::vector<Case> cases;
  {
    // One L row over 5 binaries and one equality defining a free cost
    // column from the same binaries.
    Lp lp;
    for (int j = 0; j < 5; ++j) lp.cols.push_back(Col{0, 1, -(2.0 + j), 'I'});
    lp.cols.push_back(Col{-kFree, kFree, 1.5, 'C'});
    lp.rows = {Row{'L', 6.5, {{0, 2}, {1, 3}, {2, 1.5}, {3, 2.5}, {4, 4}}},
               Row{'E', 0, {{0, 1}, {1, 2}, {2, 1}, {3, 3}, {4, 1}, {5, -1}}}};
    cases.push_back({"defined cost column", lp, KSTRUCT_SOLVED});
  }
  {
    Lp lp;
    lp.cols = {Col{0, 2, -1, 'I'}, Col{0, 3, -2, 'I'}, Col{0, 1, -1.5, 'I'}};
    lp.rows = {Row{'L', 4.5, {{0, 1.5}, {1, 2}, {2, 1}}}};
    cases.push_back({"plain knapsack", lp, KSTRUCT_SOLVED});
  }
  {
    Lp lp;
    lp.cols = {Col{0, 1, -1, 'I'}, Col{0, 1, -2, 'I'}};
    lp.rows = {Row{'L', 1.5, {{0, 1}, {1, 1}}}, Row{'G', 0.5, {{0, 1}, {1, 1}}}};
    cases.push_back({"two inequality rows", lp, KSTRUCT_COLLISION});
  }
  {
    Lp lp;
    lp.cols = {Col{0, 1, -1, 'I'}, Col{0, 1, -2, 'I'}, Col{0, kFree, 0, 'C'}};
    lp.rows = {Row{'L', 1.5, {{0, 1}, {2, 1}}}, Row{'E', 1, {{1, 1}, {2, 1}}},
               Row{'E', 1, {{0, 1}, {1, 1}, {2, 1}}}};
    cases.push_back({"costless column in three rows", lp, KSTRUCT_NO_SHAPE});
  }
  {
    Lp lp;
    lp.cols = {Col{0, 1, -1, 'I'}, Col{0, 1, -2, 'I'}};
    lp.rows = {Row{'E', 1, {{0, 1}, {1, 1}}}};
    cases.push_back({"single equality without slack", lp, KSTRUCT_NO_SHAPE});
  }
  {
    Lp lp;
    lp.cols = {Col{0, 1, -1, 'I'}, Col{0, 1, -2, 'I'}, Col{0, kFree, 0, 'C'}};
    lp.rows = {Row{'E', 1.5, {{0, 1}, {1, 1}, {2, 1}}}};
    cases.push_back({"slack from 0", lp, KSTRUCT_SLACK_LOWER});
  }
  {
    // A cost column bounded below: the knapsack ignores the bound, so a
    // point breaking it is refused, not reported.
    Lp lp;
    lp.cols = {Col{0, 1, -3, 'I'}, Col{0, 1, -2, 'I'}, Col{0, kFree, 1, 'C'}};
    lp.rows = {Row{'L', 1.5, {{0, 1}, {1, 1}}}, Row{'E', 0.5, {{0, 1}, {1, 1}, {2, 1}}}};
    cases.push_back({"cost column bound broken", lp, KSTRUCT_NO_SHAPE});
  }
  {
    // A linking column: 3 x0 + 4 x1 + 2 x2 - y = 0 and 2 y = 10, so the
    // activity must come to 5 exactly; the best choice (x0, x2) does.
    Lp lp;
    lp.cols = {Col{0, 1, -3, 'I'}, Col{0, 1, -3.5, 'I'}, Col{0, 1, -2, 'I'},
               Col{0, kFree, 0, 'C'}};
    lp.rows = {Row{'E', 0, {{0, 3}, {1, 4}, {2, 2}, {3, -1}}}, Row{'E', 10, {{3, 2}}}};
    cases.push_back({"linking column", lp, KSTRUCT_SOLVED});
    // With x1 worth 10 the knapsack prefers x1 alone (activity 4): the
    // equality is missed, and the point is refused rather than reported.
    lp.cols[1].cost = -10;
    cases.push_back({"linking column, equality missed", lp, KSTRUCT_UNUSABLE});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run(c.lp);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.status, c.status);
    if (c.status != KSTRUCT_SOLVED) continue;
    double best = 0.0;
    ASSERT_TRUE(enumerate(c.lp, &best));
    EXPECT_NEAR(o.obj, best, 1e-9);
    for (const Row& r : c.lp.rows) EXPECT_TRUE(row_holds(r, o.x));
  }
}

TEST(KnapsackStructure, WorkSpaceBelowOneHundredSpare) {
  Lp lp;
  lp.cols = {Col{0, 2, -1, 'I'}, Col{0, 3, -2, 'I'}};
  lp.rows = {Row{'L', 4.5, {{0, 1.5}, {1, 2}}}};
  // 1 row and 2 columns: spare = min(ilen - 2 - 4, dlen - 4).
  EXPECT_EQ(run(lp, 105, 200).status, KSTRUCT_NO_ROOM);
  EXPECT_EQ(run(lp, 200, 103).status, KSTRUCT_NO_ROOM);
  EXPECT_EQ(run(lp, 206, 204).status, KSTRUCT_SOLVED);
}

}  // namespace
