// Whole solves of seeded small binary models under the cardinality bit:
// every no-good cut the pass files keeps every enumerated feasible point,
// the answer matches enumeration, and the pass runs only when asked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bnb_lp.h"
#include "cut_audit.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::Lp;
using bnbtest::Row;

// Minimum-cost covers of a random graph over binaries (x_a + x_b >= 1 per
// edge, odd cycles among them) under one knapsack row: LP points sit at
// halves, where a set held at its rounding makes the relaxation infeasible.
Lp cover_model(uint32_t seed) {
  CutLcg g{seed};
  Lp lp;
  // At least 11 binaries: with 10 buckets a shorter list has buckets of width 0.
  const int n = 12 + g.next(3);
  for (int j = 0; j < n; ++j) lp.cols.push_back(Col{0, 1, 2.0 + g.next(7), 'B'});
  for (int j = 0; j < n; ++j) {
    // A cycle through every column, and a chord now and then.
    lp.rows.push_back(Row{'G', 1, {{j, 1.0}, {(j + 1) % n, 1.0}}});
    if (g.next(3) == 0) {
      const int k = (j + 2 + g.next(n - 3)) % n;
      lp.rows.push_back(Row{'G', 1, {{j, 1.0}, {k, 1.0}}});
    }
  }
  Row cap{'L', 0, {}};
  double sum = 0.0;
  for (int j = 0; j < n; ++j) {
    const double a = 1.0 + g.next(5);
    cap.entries.push_back({j, a});
    sum += a;
  }
  cap.rhs = std::floor(sum * (0.6 + 0.1 * g.next(3)));
  lp.rows.push_back(cap);
  return lp;
}

struct LevelCase {
  const char* name;
  int cut_level;
  bool heuristics;
  bool expect_cards;  // the pass must file some cuts over the seeds
  bool forbid_cards;  // the pass must file none
};

class CardinalityPass : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CardinalityPass, SeededSolvesAgreeWithEnumeration) {
  const LevelCase& c = GetParam();
  int cards = 0, models = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const Lp lp = cover_model(seed);
    bnbtest::PointAudit audit;
    const double best = bnbtest::enumerate_feasible(lp, &audit);
    SCOPED_TRACE("seed " + std::to_string(seed));
    double obj = 0.0;
    const int st = bnbtest::audited_solve(lp, &audit, c.cut_level, c.heuristics, &obj);
    if (audit.points.empty()) {
      EXPECT_NE(st, QV_STATUS_GLOBAL_OPTIMUM);
      continue;
    }
    ++models;
    ASSERT_EQ(st, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(obj, best, 1e-6);
    EXPECT_EQ(audit.fault, "");
    cards += audit.filed["CARD"];
  }
  EXPECT_GT(models, 40);
  if (c.expect_cards) {
    EXPECT_GT(cards, 0);
  }
  if (c.forbid_cards) {
    EXPECT_EQ(cards, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CardinalityPass,
    ::testing::Values(
        // Alone, with no incumbent to narrow the relaxation, the pass files.
        LevelCase{"bit_alone", 0x2000, false, true, false},
        // Beside the row families and the heuristics' incumbents.
        LevelCase{"bit_with_rows_and_heuristics", 0x2000 | 0x10 | 0x2, true, false, false},
        // Without the bit the pass never runs, the default root level included.
        LevelCase{"without_bit", 0x10 | 0x2, true, false, true},
        LevelCase{"default_root_level", 22526, false, false, true}),
    [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

// The pass draws from the library's generator, which every solve reseeds:
// two solves of one model file the same cuts.
TEST(CardinalityPassRepeat, TwoSolvesFileTheSameCuts) {
  int cards = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const Lp lp = cover_model(seed);
    bnbtest::PointAudit first, second;
    double a = 0.0, b = 0.0;
    ASSERT_EQ(bnbtest::audited_solve(lp, &first, 0x2000, false, &a),
              bnbtest::audited_solve(lp, &second, 0x2000, false, &b));
    EXPECT_EQ(first.filed, second.filed) << "seed " << seed;
    EXPECT_EQ(a, b) << "seed " << seed;
    cards += first.filed["CARD"];
  }
  EXPECT_GT(cards, 0);
}

}  // namespace
