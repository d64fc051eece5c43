// The cut pool: filing, deletion, activity states, the point queries and
// the cut rows that stand in the model's LP while the pool is attached.
#include <gtest/gtest.h>

#include <vector>

#include "bnb/bnb_test_model.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"

namespace {

using bnbtest::ModelHolder;

// max x0 + x1 subject to x0 + 2 x1 <= 4, x0, x1 in [0, 3].
bnbtest::Lp small_lp() {
  bnbtest::Lp lp;
  lp.sense = -1;
  lp.cols = {{0, 3, 1, 'C'}, {0, 3, 1, 'C'}};
  lp.rows = {{'L', 4, {{0, 1}, {1, 2}}}};
  return lp;
}

struct Cut {
  char sense;
  double rhs;
  std::vector<std::pair<int32_t, double>> entries;
  int8_t active = -1;
};

int add(QuorvModel* m, const std::vector<Cut>& cuts, int32_t keep_all = 0) {
  std::vector<int32_t> starts{0}, cols;
  std::vector<double> coef, rhs;
  std::vector<char> sense;
  std::vector<int8_t> act;
  for (const Cut& c : cuts) {
    for (auto [j, a] : c.entries) {
      cols.push_back(j);
      coef.push_back(a);
    }
    starts.push_back(static_cast<int32_t>(cols.size()));
    rhs.push_back(c.rhs);
    sense.push_back(c.sense);
    act.push_back(c.active);
  }
  return cutpool_add_cuts(m, static_cast<int32_t>(cuts.size()), act.data(), sense.data(),
                          starts.data(), coef.data(), cols.data(), rhs.data(), keep_all);
}

int32_t entries(QuorvModel* m, int32_t k) {
  int32_t nnz = -1;
  cutpool_get_cut(m, k, nullptr, nullptr, nullptr, nullptr, &nnz, nullptr, nullptr, nullptr);
  return nnz;
}

class CutPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(bnbtest::load(h.get(), small_lp()), 0); }
  QuorvModel* m() { return h.get(); }
  CutPool* pool() { return h.get()->cutPool; }
  ModelHolder h;
};

TEST_F(CutPoolTest, FilingSizesAndTinyCoefficients) {
  EXPECT_EQ(QVfreeCutpool(m()), 0);
  ASSERT_EQ(pool(), nullptr);
  EXPECT_EQ(add(m(), {}), 0);  // an empty batch does not even make a pool
  EXPECT_EQ(pool(), nullptr);
  ASSERT_EQ(add(m(), {{'L', 1, {{0, 1e-11}, {1, -1e-10}}}, {'G', 2, {{0, 1}, {1, 3}}}}), 0);
  ASSERT_NE(pool(), nullptr);
  EXPECT_EQ(pool()->capacity, 12);  // n + 10 slots
  EXPECT_EQ(pool()->rows->nnz_cap, 1000 + 4 + 1);
  EXPECT_EQ(entries(m(), 0), 0);
  EXPECT_EQ(pool()->max_coef[0], 0.0);
  EXPECT_EQ(entries(m(), 1), 2);
  EXPECT_EQ(pool()->max_coef[1], 3.0);
  EXPECT_EQ(pool()->slack_bound[1], CUT_NO_SLACK_BOUND);
  ASSERT_EQ(add(m(), {{'L', 1, {{0, 1e-11}, {1, -1e-10}}}}, 1), 0);
  EXPECT_EQ(entries(m(), 2), 2);  // keep-all keeps them
  EXPECT_EQ(m()->cutPoolInSync, 0);
  EXPECT_EQ(entries(m(), 3), 0);  // out of range
  EXPECT_EQ(cutpool_get_cut_bound(m(), 7), CUT_NO_SLACK_BOUND);
  EXPECT_EQ(cutpool_get_cut_max_coef(m(), -1), 1.0);
}

TEST_F(CutPoolTest, DeletionCompactsAndMapsPositions) {
  ASSERT_EQ(add(m(), {{'L', 1, {{0, 1}}}, {'L', 2, {{1, 1}}}, {'G', 3, {{0, 1}, {1, 1}}}}), 0);
  pool()->inactive_count[1] = 4;
  pool()->inactive_count[2] = 7;
  const int32_t none[] = {-1, 3};
  m()->cutPoolInSync = 1;
  EXPECT_EQ(cutpool_delete_cuts(m(), 2, none), 0);
  EXPECT_EQ(pool()->count, 3);
  EXPECT_EQ(m()->cutPoolInSync, 1);
  cutpool_mark_objective_cut(m(), 0);
  cutpool_mark_objective_cut(m(), 0);
  EXPECT_EQ(pool()->objective_cut_count, 1);
  const int32_t first[] = {0};
  int32_t map[3];
  EXPECT_EQ(cutpool_delete_cuts(m(), 1, first, map), 0);
  EXPECT_EQ(pool()->count, 2);
  EXPECT_EQ(map[0], -1);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[2], 1);
  EXPECT_EQ(pool()->inactive_count[0], 4);
  EXPECT_EQ(pool()->inactive_count[1], 7);
  EXPECT_EQ(pool()->rhs[1], 3.0);
  EXPECT_EQ(pool()->objective_cut_count, 0);
  EXPECT_EQ(pool()->rows->start[2], 3);  // packed
  EXPECT_EQ(m()->cutPoolInSync, 0);
}

TEST_F(CutPoolTest, ActivityStatesAndBasisRule) {
  ASSERT_EQ(add(m(), {{'L', 1, {{0, 1}}}, {'L', 2, {{1, 1}}}, {'L', 3, {{0, 1}}, 0},
                      {'L', 3, {{1, 1}}, 0}}),
            0);
  const int32_t k0 = 0, k1 = 1;
  cutpool_hold_cuts(m(), 1, &k0);
  cutpool_deactivate_cuts(m(), 1, &k0);
  EXPECT_EQ(pool()->active[0], CUT_HELD);  // a held cut stays active
  cutpool_activate_cuts(m(), 1, &k0);
  EXPECT_EQ(pool()->active[0], CUT_ACTIVE);
  uint8_t kept = CUT_FLAG_KEPT;
  const int32_t k3 = 3;
  cutpool_set_cut_flags(m(), 1, &k3, &kept);
  // Rows 1..4 of the LP are the cuts; row 0 is the model's.
  pool()->inactive_count[0] = 9;
  pool()->inactive_count[1] = 10;
  const int32_t status[] = {0, 1, 2, -1, -1};  // cuts 0 and 1 basic, 2 and 3 nonbasic
  EXPECT_EQ(cutpool_toggle_active_by_basis(m(), status, 10), 1);
  EXPECT_EQ(pool()->active[0], CUT_ACTIVE);    // counter below the limit
  EXPECT_EQ(pool()->active[1], CUT_INACTIVE);  // reached the limit
  EXPECT_EQ(pool()->active[2], CUT_ACTIVE);    // nonbasic inactive cut comes back
  EXPECT_EQ(pool()->active[3], CUT_INACTIVE);  // kept: the rule leaves it alone
  (void)k1;
  const double slacks[] = {0, 5e-7, 0, 0, 0};
  cutpool_update_inactivity_counters(m(), status, slacks, 1e-7);
  EXPECT_EQ(pool()->inactive_count[0], 9);  // basic but barely slack
  cutpool_update_inactivity_counters(m(), status, nullptr, 1e-7);
  EXPECT_EQ(pool()->inactive_count[0], 10);
  EXPECT_EQ(pool()->inactive_count[2], 0);
}

TEST_F(CutPoolTest, PointQueriesKeepFixedColumnsInTheCut) {
  ASSERT_EQ(add(m(), {{'L', 2, {{0, 1}, {1, 1}}, 0},  // violated at (2, 1) unless x1 folds
                      {'E', 1, {{0, 1}}, 0},
                      {'L', 10, {{0, 1}, {1, 1}}}}),
            0);
  cutpool_mark_objective_cut(m(), 2);
  const double x[] = {2, 1};
  const double lower[] = {0, 1};
  const double upper[] = {3, 1};  // x1 fixed at a node
  int32_t out[4], count = 0;
  EXPECT_EQ(cutpool_list_violated_inactive_cuts(m(), x, lower, upper, out, &count, 4, 1e-6), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0], 0);  // the equality cut: 1 - 2 < 0 is not a violation one-sided
  EXPECT_EQ(pool()->rhs[0], 2.0);  // nothing was folded into the stored cut
  EXPECT_EQ(entries(m(), 0), 2);
  EXPECT_NE(pool()->rows->value[1], 0.0);
  // The wide cut is slack; the equality cut never is.
  EXPECT_EQ(cutpool_is_cut_slack(m(), x, lower, upper, 2, 0, 1e-6, 1e-6), 1);
  EXPECT_EQ(cutpool_is_cut_slack(m(), x, lower, upper, 1, 1, 1e-6, 1e-6), 0);
  CutSlackRecord rec[4];
  EXPECT_EQ(cutpool_list_slack_active_cuts(m(), x, lower, upper, rec, &count, 4, 1e-6, 0), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rec[0].position, 2);
  EXPECT_DOUBLE_EQ(rec[0].slack, 7.0 / 10.0);
  EXPECT_EQ(pool()->rhs[2], 10.0);
}

TEST_F(CutPoolTest, RewritesAndSlackBounds) {
  ASSERT_EQ(add(m(), {{'L', 4, {{0, 2}, {1, -1}}}, {'G', 1, {{0, 1}, {1, 1}}}}), 0);
  EXPECT_EQ(cutpool_set_cut_coefficient(m(), 0, 1, -0.5), 0);
  EXPECT_EQ(pool()->max_coef[0], 2.0);  // a smaller value never lowers it
  EXPECT_EQ(cutpool_set_cut_coefficient(m(), 1, 5, 1.0), 2024);
  int32_t scratch[2];
  const int32_t c1[] = {1};
  const double v1[] = {3};
  EXPECT_EQ(cutpool_replace_cut(m(), 0, 'L', 5, 1, c1, v1, scratch), 0);
  EXPECT_EQ(pool()->rows->value[0], 0.0);
  EXPECT_EQ(pool()->rows->value[1], 3.0);
  EXPECT_EQ(pool()->max_coef[0], 3.0);
  const double lower[] = {0, 0}, upper[] = {3, 3};
  cutpool_update_cut_slack_bounds(m(), 0, lower, upper);
  EXPECT_EQ(pool()->slack_bound[0], 5.0);   // 5 - 3*0
  EXPECT_EQ(pool()->slack_bound[1], 5.0);   // -1 + 3 + 3
  const double inf_upper[] = {1e30, 3};
  cutpool_set_cut_rhs(m(), 1, &c1[0], v1);  // cut 1: rhs 3, slack bound reset
  cutpool_update_cut_slack_bounds(m(), 0, lower, inf_upper);
  EXPECT_EQ(pool()->slack_bound[1], CUT_NO_SLACK_BOUND);  // unbounded: left alone
}

TEST_F(CutPoolTest, DropFixedColumnsFoldsIntoTheRightHandSide) {
  ASSERT_EQ(add(m(), {{'L', 4, {{0, 2}, {1, 1}}}, {'L', 4, {{0, 2}, {1, 1}}},
                      {'L', 4, {{0, 2}, {1, 1}}, 0}}),
            0);
  const double lower[] = {0, 2}, upper[] = {3, 2};
  const int32_t basic_status[] = {-1, 0};
  EXPECT_EQ(cutpool_drop_fixed_columns(m(), 3, lower, upper, basic_status, 0), 1);
  EXPECT_EQ(entries(m(), 0), 2);  // exempt
  EXPECT_EQ(entries(m(), 1), 2);  // basic column in an active cut stays
  EXPECT_EQ(entries(m(), 2), 1);  // inactive cut: folded
  EXPECT_EQ(pool()->rhs[2], 2.0);
}

TEST_F(CutPoolTest, AttachedRowsFollowTheModelsRows) {
  m()->LPPam->mipActive = 1;
  ASSERT_EQ(add(m(), {{'L', 2, {{0, 1}, {1, 1}}}, {'L', 0.5, {{0, 1}}, 0}}), 0);
  const int32_t nnz0 = m()->nnz;
  ASSERT_EQ(cutpool_attach_to_lp(m()), 0);
  EXPECT_EQ(m()->numRows, 3);
  EXPECT_EQ(m()->nnz, nnz0 + 2);
  EXPECT_EQ(m()->rowTypes[2], 'E');  // inactive: empty equality row
  EXPECT_EQ(m()->rhs[2], 0.0);
  EXPECT_EQ(m()->rowTypes[1], 'L');
  ASSERT_EQ(cutpool_attach_to_lp(m()), 0);  // twice changes nothing
  EXPECT_EQ(m()->numRows, 3);
  cutpool_detach_from_lp(m());
  cutpool_detach_from_lp(m());
  EXPECT_EQ(m()->numRows, 1);
  EXPECT_EQ(m()->nnz, nnz0);

  // An LP solve sees the active cut and leaves the model with its own rows.
  int status = 0;
  ASSERT_EQ(QVoptimize(m(), 0, &status), 0);
  double obj = 0;
  QVgetObjective(m(), &obj);
  EXPECT_NEAR(obj, 2.0, 1e-9);  // x0 + x1 <= 2 binds; without it 3.5
  EXPECT_EQ(m()->numRows, 1);
  EXPECT_EQ(m()->cutRowsAttached, 0);
  EXPECT_EQ(m()->cutPool, pool());

  // Freeing an attached pool gives the model back its own rows first.
  ASSERT_EQ(cutpool_attach_to_lp(m()), 0);
  EXPECT_EQ(QVfreeCutpool(m()), 0);
  EXPECT_EQ(m()->numRows, 1);
  EXPECT_EQ(m()->cutRowsAttached, 0);
  EXPECT_EQ(m()->nnz, nnz0);
  m()->LPPam->mipActive = 0;
  ASSERT_EQ(QVoptimize(m(), 0, &status), 0);
  QVgetObjective(m(), &obj);
  EXPECT_NEAR(obj, 3.5, 1e-9);
}

TEST_F(CutPoolTest, NewCutRowsStartBasic) {
  m()->LPPam->mipActive = 1;
  int status = 0;
  ASSERT_EQ(QVoptimize(m(), 0, &status), 0);
  ASSERT_NE(m()->sol, nullptr);
  // A first cut grows the record; once deleted, its row slot stays.
  ASSERT_EQ(add(m(), {{'L', 9, {{0, 1}}}}), 0);
  const int32_t first = 0;
  ASSERT_EQ(cutpool_delete_cuts(m(), 1, &first), 0);
  ASSERT_NE(m()->sol, nullptr);
  const int32_t cap = m()->sol->rowCap;
  ASSERT_GE(cap, 2);
  m()->sol->rowBasis[1] = -1;
  ASSERT_EQ(add(m(), {{'L', 2, {{0, 1}, {1, 1}}}}), 0);
  EXPECT_EQ(m()->sol->rowCap, cap);
  EXPECT_EQ(m()->sol->rowBasis[1], 1);
  m()->LPPam->mipActive = 0;
}

}  // namespace
