// The knapsack-row heuristic of the structure analysis: the point it builds
// from the rows' own knapsack solutions is checked against the model and
// handed on as an incumbent; the models it must leave alone; and the cutoff
// an equality knapsack row gives, against the model's true optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb_state_fixture.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

struct Analysis : bnbtest::StateFixture {
  explicit Analysis(const Lp& lp) : StateFixture(lp, false) { as_inside_the_search(); }
  int run() { return bandb_classify_constraints(&s); }
};

// The best objective over every 0/1 point that keeps the rows (minimisation
// form), or 1e30 when none does.
double best_binary_point(const Lp& lp) {
  const size_t n = lp.cols.size();
  double best = 1e30;
  for (uint32_t mask = 0; mask < (1u << n); ++mask) {
    bool ok = true;
    double obj = 0;
    for (size_t j = 0; j < n; ++j) {
      const double v = (mask >> j) & 1u;
      if (v < lp.cols[j].lower || v > lp.cols[j].upper) ok = false;
      obj += lp.cols[j].cost * v;
    }
    for (const Row& r : lp.rows) {
      double a = 0;
      for (const auto& e : r.entries) a += e.second * ((mask >> e.first) & 1u);
      if ((r.type == 'L' && a > r.rhs + 1e-9) || (r.type == 'G' && a < r.rhs - 1e-9) ||
          (r.type == 'E' && std::fabs(a - r.rhs) > 1e-9))
        ok = false;
    }
    if (ok) best = std::min(best, obj * lp.sense);
  }
  return best;
}

// Two knapsack rows over six binaries, maximised.
Lp two_knapsacks() {
  Lp lp;
  lp.sense = -1;
  const double cost[6] = {10, 9, 8, 7, 6, 5};
  for (double c : cost) lp.cols.push_back(Col{0, 1, c, 'B'});
  lp.rows = {Row{'L', 9, {{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 2}, {5, 1}}},
             Row{'L', 8, {{0, 1}, {1, 3}, {2, 4}, {3, 2}, {4, 5}, {5, 2}}}};
  return lp;
}

TEST(KnapsackRowHeuristic, PointOfTheRowsIsCheckedAndBecomesTheIncumbent) {
  const Lp lp = two_knapsacks();
  Analysis t(lp);
  ASSERT_EQ(t.s.incumbent_count, 0);
  ASSERT_EQ(t.run(), 0);
  EXPECT_EQ(t.s.incumbent_count, 1);
  EXPECT_EQ(t.s.refused_points, 0);
  ASSERT_EQ(t.s.status, BNB_HAS_INCUMBENT);
  const MipSolution* mip = t.h.get()->mipsol;
  EXPECT_EQ(mip->lastLpType, 4);
  // The point keeps every row, is binary, and its objective is the record's.
  double obj = 0;
  for (size_t j = 0; j < lp.cols.size(); ++j) {
    const double v = mip->x[j];
    EXPECT_TRUE(v == 0.0 || v == 1.0) << j;
    obj += lp.cols[j].cost * v;
  }
  for (const Row& r : lp.rows) {
    double a = 0;
    for (const auto& e : r.entries) a += e.second * mip->x[e.first];
    EXPECT_LE(a, r.rhs);
  }
  EXPECT_DOUBLE_EQ(mip->MIPobjval, obj);
  EXPECT_GE(-obj, best_binary_point(lp));
  // The cutoff follows the incumbent.
  EXPECT_LT(t.s.cutoff, 1e30);
}

// What keeps the heuristic from running: a general integer, a column beyond
// the thousand, a cutoff in force, a row whose coefficients are not whole
// (the row list leaves it out, so not every row is solved), a row of
// another class.
TEST(KnapsackRowHeuristic, ModelsItLeavesAlone) {
  struct Case {
    const char* name;
    Lp lp;
    double cutoff;
  };
  std::vector<Case> cases;
  {
    Case c{"general integer", two_knapsacks(), 1e30};
    c.lp.cols[5].upper = 3;
    c.lp.cols[5].type = 'I';
    cases.push_back(c);
  }
  {
    Case c{"more than a thousand columns", two_knapsacks(), 1e30};
    for (int j = 0; j < 1000; ++j) c.lp.cols.push_back(Col{0, 1, 1, 'B'});
    cases.push_back(c);
  }
  cases.push_back(Case{"cutoff in force", two_knapsacks(), -20});
  {
    Case c{"fractional coefficient", two_knapsacks(), 1e30};
    c.lp.rows[1].entries[0].second = 1.5;
    cases.push_back(c);
  }
  {
    Case c{"a row of another class", two_knapsacks(), 1e30};
    c.lp.rows.push_back(Row{'L', 1, {{0, 1}, {1, -1}}});
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analysis t(c.lp);
    t.s.cutoff = c.cutoff;
    ASSERT_EQ(t.run(), 0);
    EXPECT_EQ(t.s.incumbent_count, 0);
    EXPECT_EQ(t.s.use_cutoff_obj, 0);
  }
}

// An equality knapsack row bounds the objective: no feasible point is worse
// than its columns' worst choice under the row plus the other columns'
// worst in their boxes. The bound must never prune the optimum, also when
// other rows force costly columns outside the row.
TEST(KnapsackRowHeuristic, EqualityRowCutoffKeepsTheOptimum) {
  struct Case {
    const char* name;
    Lp lp;
    double cutoff;  // the cutoff objective expected (model's sense)
  };
  const double half_step = 0.5 * (1.0 - 0.001 + 0.0001);
  std::vector<Case> cases;
  {
    // min x0 + 2 x1 + 3 x2, 2 x0 + 3 x1 + 4 x2 = 5: at worst 3 (the row
    // relaxed to <= 5 allows x0, x1 or x2 alone).
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 2, 'B'}, Col{0, 1, 3, 'B'}};
    lp.rows = {Row{'E', 5, {{0, 2}, {1, 3}, {2, 4}}}};
    cases.push_back(Case{"every cost in the row", lp, 3 + half_step});
  }
  {
    // min x0 + x1 + 10 x2, 2 x0 + 3 x1 = 3, x2 >= 1: the optimum 11 lies
    // past the row's own worst (1).
    Lp lp;
    lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 10, 'B'}};
    lp.rows = {Row{'E', 3, {{0, 2}, {1, 3}}}, Row{'G', 1, {{2, 1}}}};
    cases.push_back(Case{"a costly column outside the row", lp, 11 + half_step});
  }
  {
    // max 2 x0 + 3 x1 + 4 x2, 2 x0 + 3 x1 = 3, x2 <= 0 by its row: at
    // worst 0 (x2 counts at 0 in its box), the optimum 3.
    Lp lp;
    lp.sense = -1;
    lp.cols = {Col{0, 1, 2, 'B'}, Col{0, 1, 3, 'B'}, Col{0, 1, 4, 'B'}};
    lp.rows = {Row{'E', 3, {{0, 2}, {1, 3}}}, Row{'L', 0, {{2, 1}}}};
    cases.push_back(Case{"maximised", lp, 0 - half_step});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analysis t(c.lp);
    ASSERT_EQ(t.run(), 0);
    ASSERT_EQ(t.s.use_cutoff_obj, 1);
    EXPECT_NEAR(t.s.cutoff_obj, c.cutoff, 1e-9);
    // The optimum survives the cutoff.
    const double best = best_binary_point(c.lp);
    EXPECT_LT(best, t.s.cutoff_obj * c.lp.sense);
    EXPECT_LE(best, t.s.cutoff);
    EXPECT_EQ(t.s.incumbent_count, 0);
  }
}

}  // namespace
