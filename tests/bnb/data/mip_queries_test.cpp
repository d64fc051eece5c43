// The exported MIP queries: best bounds by propagation, duplicate columns,
// branching priorities from objective levels, and the slacks at the
// incumbent.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// ---------------------------------------------------------------------------
// Best bounds.

TEST(BestBounds, Cases) {
  struct Case {
    const char* what;
    Lp lp;
    std::vector<double> lower, upper;
  };
  Lp implied;
  implied.cols = {{0, 10}, {0, 10}};
  implied.rows = {{'L', 1, {{0, 1}, {1, 1}}}};
  Lp nothing;
  nothing.cols = {{0, 10}, {-5, 3.5}};
  nothing.rows = {{'L', 100, {{0, 1}, {1, 1}}}};
  Lp chain;  // x <= y - 2, y <= 5 with y integer: x <= 3 after the integer pass
  chain.cols = {{0, 10}, {0, 9.5, 0, 'I'}};
  chain.rows = {{'L', -2, {{0, 1}, {1, -1}}}, {'L', 5.5, {{1, 1}}}};
  const Case cases[] = {
      {"x + y <= 1", implied, {0, 0}, {1, 1}},
      {"rows imply nothing", nothing, {0, -5}, {10, 3.5}},
      {"integer rounding then a continuous pass", chain, {0, 2}, {3, 5}},
  };
  for (const Case& cs : cases) {
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), cs.lp), 0) << cs.what;
    std::vector<double> lo(cs.lower.size(), -7), up(cs.upper.size(), -7);
    ASSERT_EQ(QVgetBestBounds(h.get(), lo.data(), up.data()), 0) << cs.what;
    EXPECT_EQ(lo, cs.lower) << cs.what;
    EXPECT_EQ(up, cs.upper) << cs.what;
    // Either array alone.
    std::vector<double> only(cs.upper.size(), -7);
    ASSERT_EQ(QVgetBestBounds(h.get(), nullptr, only.data()), 0);
    EXPECT_EQ(only, cs.upper) << cs.what;
    // The model keeps its own bounds.
    std::vector<double> ml(cs.lower.size()), mu(cs.upper.size());
    QVgetLPData(h.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, ml.data(), mu.data());
    for (size_t j = 0; j < ml.size(); ++j) {
      EXPECT_EQ(ml[j], cs.lp.cols[j].lower);
      EXPECT_EQ(mu[j], cs.lp.cols[j].upper);
    }
  }
}

TEST(BestBounds, InfeasibleRowsStopWithoutWriting) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 10}, {0, 10}};
  lp.rows = {{'G', 5, {{0, 1}}}, {'L', 4, {{0, 1}, {1, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  std::vector<double> lo(2, -7), up(2, -7);
  EXPECT_EQ(QVgetBestBounds(h.get(), lo.data(), up.data()), 2009);
  EXPECT_EQ(lo, std::vector<double>(2, -7));
  EXPECT_EQ(up, std::vector<double>(2, -7));
}

// Two integers open below that bound each other through rows no point
// meets: each pass lowers both upper bounds by a few units, without end.
// The query stops after its passes with bounds that still hold (or finds
// the rows infeasible), whatever the column type.
TEST(BestBounds, BoundsThatCreepWithoutEndStop) {
  for (const char type : {'I', 'C'}) {
    Lp lp;
    lp.cols = {{-1e30, 10, 0, type}, {-1e30, 10, 0, type}};
    lp.rows = {{'G', 1, {{0, 1}, {1, -1}}}, {'G', 1, {{1, 1}, {0, -1}}}};
    ModelHolder h;
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    std::vector<double> lo(2, 0.0), up(2, 0.0);
    const int rc = QVgetBestBounds(h.get(), lo.data(), up.data());
    EXPECT_TRUE(rc == 0 || rc == 2009) << type << " " << rc;
    if (rc == 0) {
      for (int j = 0; j < 2; ++j) EXPECT_LE(up[j], 10.0) << type;
    }
  }
}

TEST(BestBounds, ModelWithoutColumns) {
  ModelHolder h;
  Lp lp;
  lp.rows = {{'L', 1, {}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  double lo[1] = {-7}, up[1] = {-7};
  EXPECT_EQ(QVgetBestBounds(h.get(), lo, up), 0);
  EXPECT_EQ(lo[0], -7);
}

TEST(BestBounds, NullArgumentsAndModel) {
  EXPECT_EQ(QVgetBestBounds(nullptr, nullptr, nullptr), 0);
  double lo[1];
  EXPECT_EQ(QVgetBestBounds(nullptr, lo, nullptr), 2010);
}

// ---------------------------------------------------------------------------
// Duplicate columns.

struct Groups {
  int count = -1;
  std::vector<int> start, cols;
};

Groups duplicates(QuorvModel* model, int compare, int n) {
  Groups g;
  g.start.assign(n + 1, -1);
  g.cols.assign(n, -1);
  EXPECT_EQ(QVgetDuplicateColumns(model, compare, &g.count, g.start.data(), g.cols.data()), 0);
  return g;
}

TEST(DuplicateColumns, Cases) {
  // Columns 0, 2 and 4 share rows 0 and 1 with values (1, 2), (1, 2) and
  // (3, 1); column 1 differs; columns 3 and 5 are empty.
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
  lp.rows = {{'L', 5, {{0, 1}, {1, 1}, {2, 1}, {4, 3}}}, {'L', 5, {{0, 2}, {2, 2}, {4, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  const Groups pattern = duplicates(h.get(), 0, 6);
  ASSERT_EQ(pattern.count, 1);
  EXPECT_EQ(pattern.start[0], 0);
  EXPECT_EQ(pattern.start[1], 3);
  std::vector<int> members(pattern.cols.begin(), pattern.cols.begin() + 3);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<int>{0, 2, 4}));
  const Groups values = duplicates(h.get(), 1, 6);
  ASSERT_EQ(values.count, 1);
  EXPECT_EQ(values.start[1], 2);
  EXPECT_EQ(std::min(values.cols[0], values.cols[1]), 0);
  EXPECT_EQ(std::max(values.cols[0], values.cols[1]), 2);
}

TEST(DuplicateColumns, AllDifferent) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 1}, {0, 1}, {0, 1}};
  lp.rows = {{'L', 5, {{0, 1}, {1, 1}}}, {'L', 5, {{1, 2}, {2, 2}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  EXPECT_EQ(duplicates(h.get(), 0, 3).count, 0);
  int count = -1;
  EXPECT_EQ(QVgetDuplicateColumns(nullptr, 0, &count, nullptr, nullptr), 2010);
}

// ---------------------------------------------------------------------------
// Priorities from objective levels.

std::vector<int> priorities(QuorvModel* model) {
  const QuorvModel* m = model;
  if (m->priorities == nullptr) return {};
  return std::vector<int>(m->priorities, m->priorities + m->numCols);
}

TEST(PriorityLevels, Cases) {
  struct Case {
    const char* what;
    int sense;
    std::vector<Col> cols;
    int levels;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"levels 5, 5, 1",
       1,
       {{0, 4, 5, 'I'}, {0, 4, 5, 'I'}, {0, 4, 1, 'I'}},
       3,
       {2, 2, 1}},
      {"binary key 2c ranks above cost 5",
       1,
       {{0, 1, 3, 'B'}, {0, 4, 5, 'I'}, {0, 4, 1, 'I'}},
       3,
       {2, 1, 0}},
      {"maximising halves the binary's key", -1, {{0, 1, 3, 'B'}, {0, 4, -1, 'I'}}, 5, {3, 4}},
      {"more keys than levels", 1,
       {{0, 4, 1, 'I'}, {0, 4, 2, 'I'}, {0, 4, 3, 'I'}, {0, 4, 4, 'I'}, {0, 9, 0}},
       2,
       {0, 0, 0, 1, 0}},
  };
  for (const Case& cs : cases) {
    ModelHolder h;
    Lp lp;
    lp.sense = cs.sense;
    lp.cols = cs.cols;
    lp.rows = {{'L', 100, {{0, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    ASSERT_EQ(QVsetPriorityUseObjLevels(h.get(), cs.levels), 0) << cs.what;
    EXPECT_EQ(priorities(h.get()), cs.expected) << cs.what;
  }
}

TEST(PriorityLevels, RemovalAndNothingToRank) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 4, 5, 'I'}, {0, 4, 1}};
  lp.rows = {{'L', 100, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  ASSERT_EQ(QVsetPriorityUseObjLevels(h.get(), 3), 0);
  EXPECT_FALSE(priorities(h.get()).empty());
  EXPECT_EQ(QVsetPriorityUseObjLevels(h.get(), 1), 0);
  EXPECT_TRUE(priorities(h.get()).empty());
  EXPECT_EQ(QVsetPriorityUseObjLevels(nullptr, 3), 2010);
  // No integer columns: nothing is loaded.
  ModelHolder c;
  Lp cont;
  cont.cols = {{0, 4, 5}};
  cont.rows = {{'L', 100, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(c.get(), cont), 0);
  EXPECT_EQ(QVsetPriorityUseObjLevels(c.get(), 3), 0);
  EXPECT_TRUE(priorities(c.get()).empty());
}

// ---------------------------------------------------------------------------
// Slacks at the incumbent.

// max 5x + 4y + 3z with x, y general integers and z binary under three
// rows; the incumbent x = 2, y = 0, z = 1 leaves the middle row one unit of
// room and the others none.
Lp slackModel() {
  Lp lp;
  lp.sense = -1;
  lp.cols = {{0, 1e30, 5, 'I'}, {0, 1e30, 4, 'I'}, {0, 1, 3, 'B'}};
  lp.rows = {{'L', 5, {{0, 2}, {1, 3}, {2, 1}}},
             {'L', 11, {{0, 4}, {1, 1}, {2, 2}}},
             {'L', 8, {{0, 3}, {1, 4}, {2, 2}}}};
  return lp;
}

TEST(MipSlacks, AtTheIncumbent) {
  ModelHolder h;
  ASSERT_EQ(bnbtest::load(h.get(), slackModel()), 0);
  std::vector<double> slacks(3, -7);
  // Nothing is solved yet: no record to read, and the output is untouched.
  EXPECT_EQ(QVgetMIPSlacks(h.get(), slacks.data()), 2009);
  EXPECT_EQ(slacks, std::vector<double>(3, -7));
  int status = 0;
  ASSERT_EQ(QVsolveMIP(h.get(), &status), 0);
  ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  double objective = 0;
  std::vector<double> x(3);
  ASSERT_EQ(QVgetMIPSolution(h.get(), &objective, x.data()), 0);
  EXPECT_EQ(objective, 13);
  ASSERT_EQ(QVgetMIPSlacks(h.get(), slacks.data()), 0);
  EXPECT_NEAR(slacks[0], 0, 1e-9);
  EXPECT_NEAR(slacks[1], 1, 1e-9);
  EXPECT_NEAR(slacks[2], 0, 1e-9);
  EXPECT_EQ(QVgetMIPSlacks(h.get(), nullptr), 2010);
  EXPECT_EQ(QVgetMIPSlacks(nullptr, slacks.data()), 2010);
  // A record whose status holds no point is refused.
  h.get()->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
  std::vector<double> untouched(3, -7);
  EXPECT_EQ(QVgetMIPSlacks(h.get(), untouched.data()), 2009);
  EXPECT_EQ(untouched, std::vector<double>(3, -7));
}

}  // namespace
