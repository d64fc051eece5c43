// Strong-branching support: the candidate order, the linked-column bound of
// a trial and the rows open through one term.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "bnb_state_fixture.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using bnbtest::StateFixture;

// Five integer columns in [0, 10], one continuous; costs 1 to 5.
Lp five_integers() {
  Lp lp;
  for (int j = 0; j < 5; ++j) lp.cols.push_back(Col{0, 10, 1.0 + j, 'I'});
  lp.cols.push_back(Col{0, 1e30, 0.5});
  lp.rows = {Row{'L', 30, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
             Row{'G', 1, {{0, 1}, {5, 1}}}};
  return lp;
}

struct Ranker {
  StateFixture f{five_integers(), false};
  Ranker() {
    f.s.tree.pc_weight_a = 1.0;
    f.s.tree.pc_weight_b = 1.0;
    for (int32_t q = 0; q < f.s.ip.nint; ++q) f.s.ip.pc_up[q] = f.s.ip.pc_down[q] = 1.0f;
  }
  void pc(int32_t j, float down, float up) {
    f.s.ip.pc_down[f.k(j)] = down;
    f.s.ip.pc_up[f.k(j)] = up;
  }
  // The positions in ranked order.
  std::vector<int32_t> rank(const std::vector<int32_t>& cols, const std::vector<double>& fracs,
                            double scale = 1.0, int32_t start = 0) {
    const int32_t k = static_cast<int32_t>(cols.size());
    std::vector<int32_t> floors(cols.size(), 2);
    std::vector<ScorePair> order(cols.size());
    for (int32_t i = 0; i < start; ++i) order[i] = ScorePair{i, 0.0f};
    EXPECT_EQ(node_rank_candidates(k, fracs.data(), cols.data(), scale, floors.data(), &f.s,
                                   order.data(), start),
              0);
    const int32_t* words = reinterpret_cast<const int32_t*>(order.data());
    return std::vector<int32_t>(words, words + k);
  }
  std::vector<int32_t> rank_gap(const std::vector<int32_t>& cols, const std::vector<double>& fracs,
                                double lp_obj) {
    const int32_t k = static_cast<int32_t>(cols.size());
    std::vector<int32_t> floors(cols.size(), 2);
    std::vector<ScorePair> order(cols.size());
    node_rank_candidates_gap(k, fracs.data(), cols.data(), lp_obj, floors.data(), &f.s,
                             order.data(), 0, 0);
    const int32_t* words = reinterpret_cast<const int32_t*>(order.data());
    return std::vector<int32_t>(words, words + k);
  }
};

TEST(RankCandidates, GapRankingIsThePlainOneWithoutAnIncumbent) {
  Ranker r;
  r.pc(0, 3.0f, 0.1f);
  r.pc(2, 0.5f, 2.0f);
  r.pc(4, 7.0f, 7.0f);
  const std::vector<int32_t> cols = {0, 1, 2, 3, 4};
  const std::vector<double> fracs = {0.2, 0.5, 0.7, 0.45, 0.1};
  for (int rule : {0, 1, 3}) {
    r.f.s.tree.pseudocost_rule = rule;
    r.f.s.status = 1;
    EXPECT_EQ(r.rank_gap(cols, fracs, 12.5), r.rank(cols, fracs, 1.0)) << rule;
  }
}

TEST(RankCandidates, TiesKeepTheSmallerPositionAndTheHeldPrefixStays) {
  Ranker r;
  r.f.s.tree.pseudocost_rule = 1;
  // Equal scores throughout: the order is the positions'.
  EXPECT_EQ(r.rank({0, 1, 2, 3}, {0.5, 0.5, 0.5, 0.5}), (std::vector<int32_t>{0, 1, 2, 3}));
  // Position 3 scores best but the first two are held.
  r.pc(3, 9.0f, 9.0f);
  EXPECT_EQ(r.rank({0, 1, 2, 3}, {0.5, 0.5, 0.5, 0.5}, 1.0, 2),
            (std::vector<int32_t>{0, 1, 3, 2}));
}

TEST(RankCandidates, BigMAndNonlinearColumns) {
  struct Case {
    const char* name;
    int16_t flag0;   // col_flags of column 0 (position 1 below)
    std::vector<int32_t> expected;
  };
  // Rule 1: score = mn + mx + 0.0048 md with unit pseudo-costs and weights.
  // Column 0 at f 0.3: 1.00144 plain, 2.00384 as a big-M column
  // (0.8 and 1.2); column 1 at f 0.5: 1.0024; column 2 (pseudo-costs 0.5)
  // 0.5024, ten times that after a nonlinear column.
  const Case cases[] = {
      {"plain", 0, {0, 1, 2}},
      {"big_m", BB_COL_BIGM, {1, 0, 2}},
      {"nonlinear_scales_later_scores", BB_COL_NONLINEAR, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    Ranker r;
    r.f.s.tree.pseudocost_rule = 1;
    r.pc(2, 0.5f, 0.5f);
    r.f.s.lp.col_flags[0] = c.flag0;
    EXPECT_EQ(r.rank({1, 0, 2}, {0.5, 0.3, 0.5}), c.expected) << c.name;
  }
}

TEST(RankCandidates, GapScoresPreferTheLargerDegradation) {
  Ranker r;
  r.f.s.status = BNB_HAS_INCUMBENT;
  r.f.s.incumbent_obj = 20.0;
  r.f.s.best_bound = 0.0;
  r.pc(1, 4.0f, 4.0f);
  EXPECT_EQ(r.rank_gap({0, 1}, {0.5, 0.5}, 10.0), (std::vector<int32_t>{1, 0}));
}

// Row 0 (<= 100): x0 + x1 + y, open above through y alone (finite part 2);
// row 1 the same through y and z; row 2 (>= -50): x0 - y, open below
// through -y; row 3 (<= 0.5) has no room left in its finite part.
TEST(CollectRows, OneUnboundedTermListsTheRowTwoDoNot) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'I'}, Col{0, 1, 1, 'I'}, Col{0, 1e30, 0}, Col{0, 1e30, 0}};
  lp.rows = {Row{'L', 100, {{0, 1}, {1, 1}, {2, 1}}}, Row{'L', 100, {{0, 1}, {2, 1}, {3, 1}}},
             Row{'G', -50, {{0, 1}, {2, -1}}}, Row{'L', 0.5, {{0, 1}, {1, 1}, {2, 1}}}};
  StateFixture f(lp, false);
  std::vector<SingleInfiniteRow> rec(4);
  int32_t count = -1;
  ASSERT_EQ(node_collect_single_infinite_rows(&f.s, &count, rec.data(), 7, 1), 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rec[0].tag, 7);
  EXPECT_EQ(rec[0].row, 0);
  EXPECT_DOUBLE_EQ(rec[0].value, 98.0);
  EXPECT_DOUBLE_EQ(rec[0].second, 0.0);
  EXPECT_EQ(rec[1].row, 2);
  EXPECT_DOUBLE_EQ(rec[1].value, -50.0);
  ASSERT_EQ(node_collect_single_infinite_rows(&f.s, &count, rec.data(), 7, 0), 2);
  EXPECT_DOUBLE_EQ(rec[0].value, -98.0);
  EXPECT_DOUBLE_EQ(rec[0].second, -98.0);
  EXPECT_DOUBLE_EQ(rec[1].value, 50.0);
}

// x0 integer in [0, 5] switches y through row 0 (marked by presolve): the
// up trial of x0 gets y a finite upper bound; a second row blocking the
// lowering of x0 spoils it.
TEST(LinkedColumn, OneLinkingRowBoundsTheTrialAndTwoDoNot) {
  for (bool second_row : {false, true}) {
    Lp lp;
    lp.cols = {Col{0, 5, 2, 'I'}, Col{0, 1e30, 1}, Col{0, 3, 0, 'I'}};
    lp.rows = {Row{'G', 0, {{0, 4}, {1, -1}}}};
    if (second_row) lp.rows.push_back(Row{'G', 1, {{0, 1}, {2, 1}}});
    StateFixture f(lp, false);
    f.s.lp.col_flags[0] |= BB_COL_PRESOLVE_LOCK;
    f.s.lp.col_flags[1] |= BB_COL_PRESOLVE;
    f.s.lp.row_flags[0] |= BB_ROW_PRESOLVE_DOWN;
    int32_t col = 9, upper = 9;
    const int32_t got = node_bound_linked_column(&f.s, 0, 1, &col, &upper);
    if (second_row) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(col, -1);
      continue;
    }
    ASSERT_EQ(got, 1);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(upper, 1);
    // |a / e| = 4 above y's lower bound 0.
    EXPECT_DOUBLE_EQ(f.h.get()->upper[1], 4.0);
    node_unbound_column(&f.s, 1, 1);
    EXPECT_DOUBLE_EQ(f.h.get()->upper[1], 1e30);
    // The down trial needs a negative cost.
    EXPECT_EQ(node_bound_linked_column(&f.s, 0, 0, &col, &upper), 0);
  }
}

}  // namespace
