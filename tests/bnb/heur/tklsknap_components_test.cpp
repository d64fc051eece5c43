// The component split: labels on small fixtures, the small-component rule as
// a table, and whole splits against enumeration (two disjoint knapsacks, an
// infeasible component, a component of continuous columns only, a model
// that does not split), with the fixings and the state it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/heur/tklsknap_components.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb_state_fixture.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// Labels of the state's current bounds.
struct Labels {
  int32_t comps = -1;
  std::vector<int32_t> label;
};

Labels label_of(StateFixture& fx, const int32_t* mask = nullptr) {
  const int32_t n = fx.s.lp.ncols, m = fx.s.lp.nrows;
  Labels out;
  out.label.assign(static_cast<size_t>(2 * n + m), -9);
  std::vector<int32_t> queue(static_cast<size_t>(2 * m) + 1, 0);
  std::vector<double> lo(fx.h.get()->lower, fx.h.get()->lower + n);
  std::vector<double> up(fx.h.get()->upper, fx.h.get()->upper + n);
  out.comps = tklsknap_label_components(&fx.s, out.label.data(), queue.data(),
                                        static_cast<int32_t>(queue.size()), lo.data(),
                                        up.data(), mask);
  return out;
}

TEST(ComponentLabels, ColumnsRowsAndCountsOnSmallFixtures) {
  // x0, x1 share row 0; x2, x3 share row 1; x4 is fixed; row 2 is free and
  // would join x1 and x2; row 3 joins x3 and the fixed x4 only.
  Lp lp;
  for (int j = 0; j < 4; ++j) lp.cols.push_back(Col{0, 1, 1, 'B'});
  lp.cols.push_back(Col{1, 1, 1, 'I'});
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}, Row{'L', 1, {{2, 1}, {3, 1}}},
             Row{'N', 0, {{1, 1}, {2, 1}}}, Row{'G', 1, {{3, 1}, {4, 1}}}};
  StateFixture fx(lp, false);
  const Labels l = label_of(fx);
  ASSERT_EQ(l.comps, 2);
  EXPECT_EQ(std::vector<int32_t>(l.label.begin(), l.label.begin() + 5),
            (std::vector<int32_t>{1, 1, 2, 2, -1}));
  EXPECT_EQ(std::vector<int32_t>(l.label.begin() + 5, l.label.begin() + 9),
            (std::vector<int32_t>{1, 2, 0, 2}));
  // Per component its rows: one, and two (row 3 belongs with x3).
  EXPECT_EQ(l.label[9], 1);
  EXPECT_EQ(l.label[10], 2);
  // Masking row 1 parts x2 from x3.
  const int32_t mask[4] = {0, 1, 0, 0};
  EXPECT_EQ(label_of(fx, mask).comps, 3);
  // Too little work room: no labels.
  std::vector<int32_t> label(14), queue(7);
  std::vector<double> lo(5, 0.0), up(5, 1.0);
  EXPECT_EQ(tklsknap_label_components(&fx.s, label.data(), queue.data(), 7, lo.data(), up.data(),
                                      nullptr),
            0);
}

TEST(ComponentLabels, EveryColumnFixedGivesNoComponent) {
  Lp lp;
  lp.cols = {Col{1, 1, 1, 'I'}, Col{0, 0, 1, 'I'}};
  lp.rows = {Row{'L', 1, {{0, 1}, {1, 1}}}};
  StateFixture fx(lp, false);
  EXPECT_EQ(label_of(fx).comps, 0);
}

TEST(ComponentRule, SmallComponentsGoToTheSubModel) {
  struct Case {
    const char* name;
    ComponentCounts c;
    int32_t presolved;
    bool small;
  };
  auto counts = [](int32_t n, int32_t nc, int32_t nb, int32_t r, int64_t range, int32_t within) {
    ComponentCounts c;
    c.n = n, c.nc = nc, c.nb = nb, c.r = r, c.range = range, c.small_ranges = within;
    return c;
  };
  const Case cases[] = {
      {"fifteen binaries", counts(15, 0, 15, 40, 0, 1), 0, true},
      {"sixteen binaries, many rows", counts(16, 0, 16, 40, 0, 1), 0, false},
      {"one general integer among binaries", counts(11, 0, 10, 40, 30, 0), 0, true},
      {"five integers, five rows", counts(5, 0, 0, 5, 500, 0), 0, true},
      {"six integers, five rows, wide ranges", counts(6, 0, 0, 5, 500, 0), 0, false},
      {"six integers, small total range", counts(6, 0, 2, 9, 13, 1), 0, true},
      {"small total range, a bound beyond 100", counts(6, 0, 2, 9, 13, 0), 0, false},
      {"a continuous column on the user's model", counts(5, 1, 4, 3, 0, 1), 0, false},
      {"a continuous column on a presolved copy", counts(5, 1, 4, 3, 0, 1), 1, true},
      {"1000 continuous columns", counts(1004, 1000, 4, 3, 0, 1), 1, true},
      {"1001 continuous columns", counts(1005, 1001, 4, 3, 0, 1), 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tklsknap_component_is_small(c.c, c.presolved), c.small) << c.name;
}

// Best objective of a pure-binary model by enumeration; false when nothing
// is feasible.
bool enumerate_binaries(const Lp& lp, double* best) {
  const size_t n = lp.cols.size();
  bool found = false;
  for (uint32_t mask = 0; mask < (1u << n); ++mask) {
    std::vector<double> v(n);
    bool in_box = true;
    for (size_t j = 0; j < n; ++j) {
      v[j] = (mask >> j) & 1;
      in_box = in_box && v[j] >= lp.cols[j].lower && v[j] <= lp.cols[j].upper;
    }
    if (!in_box) continue;
    bool ok = true;
    for (const Row& r : lp.rows) {
      double act = 0.0;
      for (const auto& e : r.entries) act += e.second * v[e.first];
      if (r.type == 'L') ok = ok && act <= r.rhs + 1e-9;
      if (r.type == 'G') ok = ok && act >= r.rhs - 1e-9;
      if (r.type == 'E') ok = ok && std::fabs(act - r.rhs) <= 1e-9;
    }
    if (!ok) continue;
    double obj = lp.obj_const;
    for (size_t j = 0; j < n; ++j) obj += lp.cols[j].cost * v[j];
    if (!found || lp.sense * obj < lp.sense * *best) *best = obj;
    found = true;
  }
  return found;
}

// Two knapsack rows of ten binaries each (seeded weights and values, to be
// maximised), optionally with an extra row on the second block.
Lp two_knapsacks(uint32_t seed, int extra) {
  uint32_t g = seed * 2654435761u + 12345u;
  auto next = [&g](int lo, int hi) {
    g = g * 214013u + 2531011u;
    return lo + static_cast<int>((g >> 16) & 0x7fff) % (hi - lo + 1);
  };
  Lp lp;
  lp.sense = -1;
  lp.obj_const = 3;
  for (int b = 0; b < 2; ++b) {
    Row row{'L', 0, {}};
    double total = 0;
    for (int q = 0; q < 10; ++q) {
      const int w = next(3, 20);
      row.entries.push_back({static_cast<int>(lp.cols.size()), static_cast<double>(w)});
      lp.cols.push_back(Col{0, 1, static_cast<double>(w + next(-3, 6)), 'B'});
      total += w;
    }
    row.rhs = std::floor(total * next(30, 60) / 100.0);
    lp.rows.push_back(row);
  }
  if (extra == 1) lp.rows.push_back(Row{'G', 4, {{10, 1}, {11, 1}, {12, 1}}});  // infeasible
  return lp;
}

struct SplitRun {
  StateFixture fx;
  QuorvModel* m;
  int rc = -1;
  int32_t more = -1;
  explicit SplitRun(const Lp& lp) : fx(lp, false), m(fx.h.get()) {
    EXPECT_EQ(model_ensure_mip_solution(m), 0);
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
    m->LPPam->mipActive = 1;
    rc = tklsknap_solve_components(&fx.s, &more, -1);
  }
};

TEST(ComponentSplit, DisjointKnapsacksAreSolvedAndGiveOneIncumbent) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const Lp lp = two_knapsacks(seed, 0);
    double best = 0;
    ASSERT_TRUE(enumerate_binaries(lp, &best));
    SplitRun r(lp);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.more, 0);
    EXPECT_EQ(r.fx.s.status, BNB_HAS_INCUMBENT);
    EXPECT_EQ(r.fx.s.incumbent_count, 1);
    EXPECT_NEAR(r.fx.s.incumbent_obj, best, 1e-9);
    EXPECT_EQ(r.fx.s.heur.solved_components, 2);
    // Every column fixed at its incumbent value, in the state and the model.
    for (int32_t j = 0; j < 20; ++j) {
      EXPECT_EQ(r.m->lower[j], r.m->upper[j]) << j;
      EXPECT_EQ(r.m->lower[j], r.m->mipsol->x[j]) << j;
      const int32_t k = r.fx.s.ip.col_to_int[j];
      EXPECT_EQ(r.fx.s.ip.int_lower[k], r.fx.s.ip.int_upper[k]) << j;
    }
    // The exact solvers' column-wise copy is not left behind.
    EXPECT_EQ(r.fx.s.lp.col_matrix, nullptr);
  }
}

TEST(ComponentSplit, AnInfeasibleComponentSettlesTheModelWithoutAPoint) {
  SplitRun r(two_knapsacks(7, 1));
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.more, 0);
  EXPECT_EQ(r.fx.s.incumbent_count, 0);
  EXPECT_NE(r.fx.s.status, BNB_HAS_INCUMBENT);
}

TEST(ComponentSplit, ContinuousOnlyComponentsAreLeftToTheSearch) {
  // The knapsack block is solved and fixed; the continuous block stays
  // open, so the search goes on.
  Lp lp = two_knapsacks(3, 0);
  lp.rows.resize(1);
  lp.cols.resize(10);
  lp.cols.push_back(Col{0, 5, 1, 'C'});
  lp.cols.push_back(Col{0, 5, 2, 'C'});
  lp.rows.push_back(Row{'L', 7, {{10, 1}, {11, 1}}});
  SplitRun r(lp);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.more, 1);
  EXPECT_EQ(r.fx.s.incumbent_count, 0);
  EXPECT_EQ(r.fx.s.heur.solved_components, 1);
  for (int32_t j = 0; j < 10; ++j) EXPECT_EQ(r.m->lower[j], r.m->upper[j]) << j;
  EXPECT_EQ(r.m->lower[10], 0.0);
  EXPECT_EQ(r.m->upper[10], 5.0);
  EXPECT_EQ(r.m->upper[11], 5.0);
}

TEST(ComponentSplit, AModelThatDoesNotSplitGoesWholeToTheExactSolvers) {
  // One knapsack of ten binaries: a single component.
  Lp lp = two_knapsacks(11, 0);
  lp.rows.resize(1);
  lp.cols.resize(10);
  double best = 0;
  ASSERT_TRUE(enumerate_binaries(lp, &best));
  SplitRun r(lp);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.more, 0);
  EXPECT_EQ(r.fx.s.incumbent_count, 1);
  EXPECT_NEAR(r.fx.s.incumbent_obj, best, 1e-9);
  EXPECT_EQ(r.fx.s.lp.col_matrix, nullptr);
}

}  // namespace
