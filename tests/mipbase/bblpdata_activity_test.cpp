// The LP copy of the branch-and-bound and its activity sums: construction,
// the update rules under bound changes (big changes, cancellation, doubtful
// sums, the objective's staleness limits), and random bound changes on the
// Netlib models checked against recomputation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/bnb_test_model.h"
#include "clib/base/lmatrix.h"
#include "clib/base/rng.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mps_test_reader.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// The copy of a model, built with activities and computed from the model's
// own bounds, released at the end.
struct Copy {
  // Value-initialised, so the pointers start out null and the destructor has a cleared record to
  // release even when the build fails early.
  BbLpData lp{};
  // Holds the model's right-hand sides once the constructor is done, with one slot more than there
  // are rows. Tests hand it to the row routines as b.
  std::vector<double> rhs;
  int rc = -1;
  Copy(QuorvModel* model, double zero_tol = 1e-10, int levels = 0, int own_bounds = 1) {
    // With own_bounds 0 the record gets no bound arrays, so the activity computation below, which
    // reads lp.lower and lp.upper, has to be skipped along with them.
    rc = bblpdata_build(model, own_bounds, 1, &lp, 0, 0, 0, zero_tol, 0, levels);
    if (rc == 0 && own_bounds) {
      rhs.assign(lp.nrows + 1, 0.0);
      bblpdata_compute_activities(&lp, model, rhs.data(), 0, lp.lower, lp.upper, nullptr,
                                  nullptr, nullptr);
      // The computation leaves each row's largest |a| behind; read the
      // right-hand sides again.
      QVgetLPData(model, nullptr, nullptr, nullptr, rhs.data(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr);
    }
  }
  ~Copy() { bblpdata_free(&lp); }
};

// ---------------------------------------------------------------------------
// Construction.

TEST(BbLpDataBuild, CopiesTheModel) {
  ModelHolder h;
  Lp lp;
  lp.sense = -1;
  lp.cols = {{0, 10, 3.0}, {-5, 5, 0.0}, {0, 1e30, -2.0}};
  lp.rows = {{'L', 4, {{0, 1}, {2, 2}}}, {'G', 1, {{1, 1}, {0, -1}}}, {'N', 0, {{2, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Copy c(h.get());
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.lp.ncols, 3);
  EXPECT_EQ(c.lp.nrows, 3);
  EXPECT_EQ(c.lp.obj_sense, -1);
  EXPECT_EQ(c.lp.sense_mult, -1.0);
  // Column 1 has cost 0 and takes no place in the sparse objective, so the index list is 0, 2. The
  // last stored entry is then -2, which gives obj_last_abs 2 beside obj_max_abs 3.
  EXPECT_EQ(c.lp.obj_nnz, 2);
  EXPECT_EQ(c.lp.obj_index[0], 0);
  EXPECT_EQ(c.lp.obj_index[1], 2);
  EXPECT_EQ(c.lp.obj_max_abs, 3.0);
  EXPECT_EQ(c.lp.obj_last_abs, 2.0);
  EXPECT_EQ(c.lp.row_sense[0], 1);
  EXPECT_EQ(c.lp.row_sense[1], -1);
  EXPECT_EQ(c.lp.row_sense[2], -2);
  // The free row's coefficient is stored and counted here (2 + 2 + 1), although that row
  // contributes no activity terms.
  EXPECT_EQ(c.lp.nnz, 5);
  // Every column's rows ascend; the row copy is the transpose.
  const LMatrix* cm = c.lp.col_matrix;
  EXPECT_EQ(cm->index[cm->start[0]], 0);
  EXPECT_EQ(cm->index[cm->start[0] + 1], 1);
  const LMatrix* rm = c.lp.row_matrix;
  EXPECT_EQ(rm->start[1] - rm->start[0], 2);
  // Row 0: x0 + 2 x2 <= 4 with x2 unbounded above: the minimum is 0, the
  // maximum infinite in x2 and the slack.
  EXPECT_EQ(c.lp.row_nnz[0], 3);
  // The counts say how many terms are finite on each side, the slack included. On the minimum side
  // x0, x2 and the slack are all 0, giving 3. On the maximum side only x0 = 10 is finite, giving
  // 1, and the stored sum covers just that finite part: 4 - 10 = -6.
  EXPECT_EQ(c.lp.min_finite[0], 3);
  EXPECT_EQ(c.lp.max_finite[0], 1);
  EXPECT_EQ(c.lp.rhs_minus_min[0], 4.0);
  EXPECT_EQ(c.lp.rhs_minus_max[0], -6.0);
  // The free row takes no terms.
  EXPECT_EQ(c.lp.row_nnz[2], 0);
}

TEST(BbLpDataBuild, NoObjectiveNoBoundsAndOneLevel) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 1}, {0, 2}};
  lp.rows = {{'L', 1, {{0, 1}, {1, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  BbLpData d{};
  ASSERT_EQ(bblpdata_build(h.get(), 0, 1, &d, 0, 0, 0, 1e-10, 0, 1), 0);
  EXPECT_EQ(d.obj_nnz, 0);
  EXPECT_EQ(d.obj_value, nullptr);
  EXPECT_EQ(d.obj_max_abs, 0.0);
  EXPECT_EQ(d.obj_last_abs, 0.0);
  EXPECT_EQ(d.lower, nullptr);
  EXPECT_EQ(d.upper, nullptr);
  // Both costs are zero, so the columns share the single level 0.
  EXPECT_EQ(d.obj_levels, 1);
  EXPECT_EQ(d.obj_level[0], 0);
  EXPECT_EQ(d.obj_level[1], 0);
  bblpdata_free(&d);
  bblpdata_free(&d);  // a cleared record is left alone
}

TEST(BbLpDataBuild, ObjectiveLevels) {
  struct Case {
    std::vector<double> costs;
    double zero_tol;
    std::vector<int> levels;
  };
  // Levels rank the distinct cost magnitudes from 0 upwards, and magnitudes within zero_tol share
  // a level. In the third case the magnitudes 0, 7, 2, 7, 0 give levels 0, 2, 1, 2, 0, so the sign
  // of -2 plays no part. In the second case a gap of 1e-7 is above the tolerance of 1e-10 and
  // splits the costs.
  const Case cases[] = {
      {{3.0, 3.0000000001, 2.9999999}, 1e-6, {0, 0, 0}},
      {{0.5, 0.5000001}, 1e-10, {0, 1}},
      {{0.0, 7.0, -2.0, 7.0, 0.0}, 1e-10, {0, 2, 1, 2, 0}},
  };
  for (const Case& cs : cases) {
    ModelHolder h;
    Lp lp;
    for (double c : cs.costs) lp.cols.push_back({0, 1, c});
    lp.rows = {{'L', 1, {{0, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    BbLpData d{};
    ASSERT_EQ(bblpdata_build(h.get(), 1, 1, &d, 0, 0, 0, cs.zero_tol, 0, 1), 0);
    for (size_t j = 0; j < cs.levels.size(); ++j)
      EXPECT_EQ(d.obj_level[j], cs.levels[j]) << "cost " << cs.costs[j];
    // The order lists the columns by level, ties by column number.
    for (size_t p = 1; p < cs.levels.size(); ++p) {
      // For the third case the order is 0, 4, 2, 1, 3: columns 0 and 4 at level 0, column 2 at
      // level 1, columns 1 and 3 at level 2.
      const int a = d.level_order[p - 1], b = d.level_order[p];
      EXPECT_TRUE(d.obj_level[a] < d.obj_level[b] || (d.obj_level[a] == d.obj_level[b] && a < b));
    }
    bblpdata_free(&d);
  }
}

TEST(BbLpDataBuild, ConeMembersAreMarked) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 1e30}, {0, 1e30}, {0, 1e30}, {0, 1e30}, {0, 1e30}, {0, 1e30}};
  lp.rows = {{'L', 1, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  // One more entry than cones: cone k owns cols[begin[k]] up to, but not including, cols[begin[k +
  // 1]]. The R cone takes columns 0 to 2 and the Q cone columns 3 to 5.
  const int begin[] = {0, 3, 6};
  const int cols[] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(QVloadConeData(h.get(), 2, "RQ", begin, cols), 0);
  Copy c(h.get());
  ASSERT_EQ(c.rc, 0);
  // Each member carries 0x10. The leading members add 0x200 and the others 0x400; a rotated cone
  // (R) has two leading members and a Q cone has one, hence the different flags on columns 1 and
  // 4.
  EXPECT_EQ(c.lp.col_flags[0], 0x10 | 0x200);
  EXPECT_EQ(c.lp.col_flags[1], 0x10 | 0x200);
  EXPECT_EQ(c.lp.col_flags[2], 0x10 | 0x400);
  EXPECT_EQ(c.lp.col_flags[3], 0x10 | 0x200);
  EXPECT_EQ(c.lp.col_flags[4], 0x10 | 0x400);
  EXPECT_EQ(c.lp.col_flags[5], 0x10 | 0x400);
  EXPECT_EQ(c.lp.cone_members, 6);
  EXPECT_EQ(c.lp.has_nonlinear, 1);
}

TEST(BbLpDataBuild, SmallCoefficientsAreDroppedAndCounted) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 1}, {0, 1}};
  lp.rows = {{'L', 1, {{0, 1e-9}, {1, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  // The coefficient 1e-9 lies below the 1e-8 given here but above Copy's default of 1e-10, so the
  // tolerance has to be passed explicitly. Both matrix copies must leave the entry out, which is
  // why the row start is checked as well as the count.
  Copy c(h.get(), 1e-8);
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(c.lp.dropped_small, 1);
  EXPECT_EQ(c.lp.nnz, 1);
  EXPECT_EQ(c.lp.row_matrix->start[1], 1);
}

// ---------------------------------------------------------------------------
// Updates.

// One L row 2 x + y <= 10, x in [0, 10], y in [0, 4]; objective 1 x.
struct UpdateFixture : ::testing::Test {
  ModelHolder h;
  // Built in SetUp because the model must be loaded first. Being declared after h, it is destroyed
  // before the model holder.
  std::unique_ptr<Copy> c;
  void SetUp() override {
    Lp lp;
    lp.cols = {{0, 10, 1.0}, {0, 4}};
    // The second row also contains x, so a change to x has two rows to reach, while a change to y
    // touches row 0 alone.
    lp.rows = {{'L', 10, {{0, 2}, {1, 1}}}, {'G', -100, {{0, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    c = std::make_unique<Copy>(h.get());
    ASSERT_EQ(c->rc, 0);
  }
  BbLpData& lp() { return c->lp; }
};

TEST_F(UpdateFixture, LowerBoundChangesMoveTheMinimumSide) {
  const double before = lp().rhs_minus_min[0];
  const int finite = lp().min_finite[0];
  // The update takes the old and the new value and moves the sum by a times their difference. The
  // side starts at 10 and the coefficient is 2: 0 to 5 gives 0, 5 to 3 gives 4, and dropping the
  // finite term 2 * 3 for an infinite bound gives 10 again with one finite term less.
  bblpdata_change_lower(&lp(), 0, 0.0, 5.0);
  EXPECT_EQ(lp().rhs_minus_min[0], before - 10.0);
  EXPECT_EQ(lp().min_finite[0], finite);
  bblpdata_change_lower(&lp(), 0, 5.0, 3.0);
  bblpdata_change_lower(&lp(), 0, 3.0, -1e30);
  EXPECT_EQ(lp().rhs_minus_min[0], before - 6.0 + 6.0);
  EXPECT_EQ(lp().min_finite[0], finite - 1);
  EXPECT_EQ(lp().stale_rows, 0);
}

TEST_F(UpdateFixture, BigChangeMarksRowsStaleWithoutCounting) {
  bblpdata_change_lower(&lp(), 0, 0.0, 1e-3);
  const double kept = lp().rhs_minus_min[0];
  // The jump to 1e12 is not applied to the sum at all: the row is flagged 0x02 and keeps its last
  // value, 10 - 2 * 0.001. Code that reads the sums has to look at the flag first, since
  // stale_rows does not report this kind of staleness.
  bblpdata_change_lower(&lp(), 0, 1e-3, 1e12);
  EXPECT_TRUE(lp().row_flags[0] & 0x02);
  EXPECT_TRUE(lp().row_flags[1] & 0x02);
  EXPECT_EQ(lp().rhs_minus_min[0], kept);
  EXPECT_EQ(lp().stale_rows, 0);
  // A stale row takes no updates until it is recomputed.
  bblpdata_change_upper(&lp(), 1, 4.0, 2.0);
  // The maximum side is still 10 - (2 * 10 + 4) = -14. Had the change of y from 4 to 2 been
  // applied, it would be -12.
  EXPECT_EQ(lp().rhs_minus_max[0], -14.0);
  // The recomputation reads the bound arrays, so the new bound must be stored before the call.
  lp().lower[0] = 1e12;
  bblpdata_recompute_row(&lp(), c->rhs.data(), lp().lower, lp().upper, nullptr, nullptr, nullptr,
                         0, nullptr);
  EXPECT_FALSE(lp().row_flags[0] & 0x02);
}

TEST(BbLpDataUpdates, CancellationAndDriftMarkRowsStaleAndCount) {
  struct Case {
    const char* what;
    std::vector<Col> cols;
    Row row;
    int col;
    bool lower;
    // The new value may pass the column's opposite bound, as 1.5e11 does against an upper bound of
    // 10. The update deals with one bound at a time and does not need lower <= upper.
    double old_value, new_value;
    bool stale;
  };
  const Case cases[] = {
      // t = 1e4 * 1e5 = 1e9 with a step of 1e5 against a side below 100 |t|.
      {"cancellation", {{0, 10}}, {'L', 0, {{0, 1e4}}}, 0, false, 10, 10 + 1e5, true},
      // The same step one above 1e5 is left to the drift test, which passes.
      {"step above 1e5", {{0, 10}}, {'L', 0, {{0, 1e4}}}, 0, false, 10, 10 + 1e5 + 1, false},
      // t = 1.5e11 brings the maximum side to 0: drift.
      {"drift", {{0, 1.5e11}, {0, 10}}, {'L', 0, {{0, 1}, {1, -1}}}, 1, true, 0, 1.5e11, true},
      {"no drift", {{0, 1.5e11}, {0, 10}}, {'L', 0, {{0, 1}, {1, -1}}}, 1, true, 0, 5e10, false},
  };
  for (const Case& cs : cases) {
    ModelHolder h;
    Lp lp;
    lp.cols = cs.cols;
    lp.rows = {cs.row};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    Copy c(h.get());
    ASSERT_EQ(c.rc, 0);
    // In the drift cases y has coefficient -1, so its lower bound acts on the maximum side. That
    // side starts at -1.5e11; a new bound of 1.5e11 cancels it to 0, while 5e10 leaves -1e11,
    // large enough to keep.
    if (cs.lower)
      bblpdata_change_lower(&c.lp, cs.col, cs.old_value, cs.new_value);
    else
      bblpdata_change_upper(&c.lp, cs.col, cs.old_value, cs.new_value);
    EXPECT_EQ((c.lp.row_flags[0] & 0x02) != 0, cs.stale) << cs.what;
    // Unlike a big change, staleness found by these two tests is also added to stale_rows.
    EXPECT_EQ(c.lp.stale_rows, cs.stale ? 1 : 0) << cs.what;
  }
}

TEST_F(UpdateFixture, DoubtfulAfterLargeFractionalSteps) {
  // The way up leaves the 0x40 flag clear; the way back, with the same step of 1996.5, sets it.
  // The test fixes both outcomes.
  bblpdata_change_upper(&lp(), 1, 4.0, 2000.5);
  EXPECT_FALSE(lp().row_flags[0] & 0x40);
  bblpdata_change_upper(&lp(), 1, 2000.5, 4.0);  // step 1996.5, fractional
  EXPECT_TRUE(lp().row_flags[0] & 0x40);
  // Recomputing clears the flag, so the integral round trip below starts from an unflagged row.
  // Its steps of 2000 are larger than the fractional ones, yet they leave the flag clear.
  bblpdata_recompute_row(&lp(), c->rhs.data(), lp().lower, lp().upper, nullptr, nullptr, nullptr,
                         0, nullptr);
  EXPECT_FALSE(lp().row_flags[0] & 0x40);
  bblpdata_change_upper(&lp(), 1, 4.0, 2004.0);
  bblpdata_change_upper(&lp(), 1, 2004.0, 4.0);  // integral step
  EXPECT_FALSE(lp().row_flags[0] & 0x40);
}

TEST(BbLpDataObjective, StalenessLimits) {
  // Objective of 8 nonzeros; column 0 changes repeatedly.
  ModelHolder h;
  Lp lp;
  for (int j = 0; j < 8; ++j) lp.cols.push_back({0, 10, 1.0, 'I'});
  lp.rows = {{'L', 100, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Copy c(h.get());
  ASSERT_EQ(c.rc, 0);
  ASSERT_EQ(c.lp.obj_nnz, 8);
  // Double bounds: min(8/4, 10000) = 2, stale at the third update.
  for (int k = 1; k <= 3; ++k) {
    // The bound climbs 0, 1, 2, 3, each call continuing from the value the previous one ended on.
    // Updates one and two stay within the limit of 2 and the third exceeds it.
    bblpdata_change_lower(&c.lp, 0, k - 1, k);
    EXPECT_EQ((c.lp.obj_flags & 0x02) != 0, k == 3) << "update " << k;
  }
  // Integer lower bounds: stale only after more than max(2, 10000) updates.
  bblpdata_compute_objective_activity(&c.lp, c.lp.lower, c.lp.upper, nullptr, nullptr, nullptr,
                                      nullptr);
  int k = 0;
  // The bound alternates between 0 and 1, so consecutive old and new values chain and the sum
  // stays small. What is being tested is the number of updates, not their size.
  for (; k < 10000; ++k) bblpdata_change_int_lower(&c.lp, 0, k % 2, (k + 1) % 2);
  EXPECT_FALSE(c.lp.obj_flags & 0x02);
  // k is 10000 here, so this is update 10001, the first one over the limit.
  bblpdata_change_int_lower(&c.lp, 0, k % 2, (k + 1) % 2);
  EXPECT_TRUE(c.lp.obj_flags & 0x02);
  // Integer upper bounds with 8 nonzeros: never by count.
  bblpdata_compute_objective_activity(&c.lp, c.lp.lower, c.lp.upper, nullptr, nullptr, nullptr,
                                      nullptr);
  for (k = 0; k < 20001; ++k) bblpdata_change_int_upper(&c.lp, 0, 10 + k % 2, 10 + (k + 1) % 2);
  EXPECT_FALSE(c.lp.obj_flags & 0x02);
  // The exact count shows two things: the recomputation above reset the counter, and updates are
  // still counted where the count does not make the objective stale.
  EXPECT_EQ(c.lp.obj_updates, 20001);
}

TEST(BbLpDataInteger, InfiniteThresholds) {
  // x integer with coefficient 1 in an L row; its integer upper bound moves.
  struct Case {
    int32_t old_up, new_up;
    int dmax_finite;  // change of the row's max_finite count
    double dmax;      // change of rhs_minus_max
  };
  const Case cases[] = {
      {5, 2147483645, -1, 5.0},           // 2147483645 is infinite
      {5, 2147483644, 0, 5.0 - 2147483644.0},
      {2147483645, 7, 1, -7.0},
      {2147483645, 2147483647, 0, 0.0},
  };
  for (const Case& cs : cases) {
    ModelHolder h;
    Lp lp;
    lp.cols = {{0, 5, 0.0, 'I'}};
    lp.rows = {{'G', 0, {{0, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    Copy c(h.get());
    ASSERT_EQ(c.rc, 0);
    // The map has one slot per column followed by one per row slack. Column 0 is integer number 0;
    // -1 marks the slack as not integer.
    int32_t map[2] = {0, -1};
    // For a mapped column the sums use these integer bounds, found through the map, instead of the
    // bounds in the LP copy. That lets each case start from its own old_up although the model's
    // bound is 5.
    int32_t ilo[1] = {0}, iup[1] = {cs.old_up};
    bblpdata_compute_activities(&c.lp, h.get(), c.rhs.data(), 0, c.lp.lower, c.lp.upper, map,
                                ilo, iup);
    const int mf = c.lp.max_finite[0];
    const double mx = c.lp.rhs_minus_max[0];
    // With old_up 5 the sum starts at 0 - 5. Moving to an infinite bound takes the term out (+5,
    // one finite term less); moving to 2147483644 replaces it. Between two infinite values nothing
    // was counted, so nothing changes.
    bblpdata_change_int_upper(&c.lp, 0, cs.old_up, cs.new_up);
    EXPECT_EQ(c.lp.max_finite[0] - mf, cs.dmax_finite) << cs.old_up << "->" << cs.new_up;
    EXPECT_EQ(c.lp.rhs_minus_max[0] - mx, cs.dmax) << cs.old_up << "->" << cs.new_up;
  }
  // Integer lower bounds: -2147483645 is finite, -2147483646 is not; an
  // update from one to the other takes the term out of the finite count.
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 5, 0.0, 'I'}};
  lp.rows = {{'L', 0, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Copy c(h.get());
  int32_t map[2] = {0, -1};
  int32_t iup[1] = {5};
  std::vector<double> scratch(2);
  for (int32_t lower : {-2147483645, -2147483646}) {
    int32_t ilo[1] = {lower};
    bblpdata_compute_activities(&c.lp, h.get(), scratch.data(), 0, c.lp.lower, c.lp.upper, map,
                                ilo, iup);
    // The slack of the L row is finite on the minimum side, so the count is 2 with a finite lower
    // bound on x and 1 without.
    EXPECT_EQ(c.lp.min_finite[0], lower == -2147483645 ? 2 : 1) << lower;
  }
  int32_t ilo[1] = {-2147483645};
  bblpdata_compute_activities(&c.lp, h.get(), scratch.data(), 0, c.lp.lower, c.lp.upper, map, ilo,
                              iup);
  // The sum stands at 0 + 2147483645 before this call. Removing the term must bring it back to
  // exactly 0.
  bblpdata_change_int_lower(&c.lp, 0, -2147483645, -2147483646);
  EXPECT_EQ(c.lp.min_finite[0], 1);
  EXPECT_EQ(c.lp.rhs_minus_min[0], 0.0);
}

TEST(BbLpDataRowSums, ExcludedColumnAndOutputs) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 10}, {1, 4}, {0, 1}};
  lp.rows = {{'L', 10, {{0, 2}, {1, -1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Copy c(h.get());
  int32_t terms, maxf, minf;
  double mx, mn, coef = -1;
  // The argument 2 before the outputs is the column to leave out. It is not in this row, so the
  // sums are complete: the minimum activity is 0 - 4 and the maximum 20 - 1, each subtracted from
  // 10, and terms counts the two entries and the slack.
  const int32_t len = bblpdata_row_activity_sums(&c.lp, c.rhs.data(), c.lp.lower, c.lp.upper,
                                                 nullptr, nullptr, nullptr, 0, nullptr, 2, &terms,
                                                 &maxf, &minf, &mx, &mn, &coef);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(coef, 0.0);  // column 2 is not in the row
  EXPECT_EQ(terms, 3);
  EXPECT_EQ(minf, 3);
  EXPECT_EQ(maxf, 2);
  EXPECT_EQ(mn, 10.0 + 4.0);
  EXPECT_EQ(mx, 10.0 - 20.0 + 1.0);
  bblpdata_row_activity_sums(&c.lp, c.rhs.data(), c.lp.lower, c.lp.upper, nullptr, nullptr,
                             nullptr, 0, nullptr, 1, &terms, &maxf, &minf, &mx, &mn, &coef);
  // Leaving out column 1 returns its coefficient and takes it out of the term count, so x0 and the
  // slack remain.
  EXPECT_EQ(coef, -1.0);
  EXPECT_EQ(terms, 2);
}

TEST(BbLpDataRowSums, EveryFormAgrees) {
  // The objective 3 x0 - 2 x1 + x2 over x0 in [1, 4], x1 in [-2, 5], x2 in
  // [0, inf): its stored sums, the sparse and dense forms and the list form
  // give the same quantities; leaving x2 out makes the maximum finite.
  ModelHolder h;
  Lp lp;
  lp.cols = {{1, 4, 3.0}, {-2, 5, -2.0}, {0, 1e30, 1.0}};
  lp.rows = {{'G', 1, {{0, 3}, {1, -2}, {2, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  BbLpData d{};
  ASSERT_EQ(bblpdata_build(h.get(), 1, 1, &d, 0, 0, 0, 1e-10, 0, 0), 0);
  // The working array has two slots per column and then one per row. The row's largest |a| is
  // delivered in that last part, at index 2 * 3 + 0.
  std::vector<double> scratch(2 * 3 + 1);
  ASSERT_EQ(bblpdata_init_activities(&d, h.get(), scratch.data(), 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(scratch[6], 3.0);  // the row's largest |a|
  EXPECT_EQ(d.obj_terms, 3);
  EXPECT_EQ(d.obj_min_finite, 3);
  EXPECT_EQ(d.obj_max_finite, 2);
  // The objective is treated as a row with right-hand side 0 and no slack. Its minimum is 3 - 10 =
  // -7, stored as 7. Its maximum takes 12 + 4 from x0 and x1 and leaves out the unbounded x2,
  // stored as -16.
  EXPECT_EQ(d.obj_rhs_minus_min, -(3.0 * 1 - 2.0 * 5 + 0.0));
  EXPECT_EQ(d.obj_rhs_minus_max, -(3.0 * 4 - 2.0 * -2));
  const double dense[3] = {3.0, -2.0, 1.0};
  const int32_t idx[3] = {0, 1, 2};
  int32_t t[3], xf[3], nf[3];
  double mx[3], mn[3];
  bblpdata_sparse_row_activity(&d, d.lower, d.upper, nullptr, nullptr, nullptr, nullptr, 2, &t[0],
                               &xf[0], &nf[0], &mx[0], &mn[0]);
  bblpdata_dense_row_activity(&d, d.lower, d.upper, dense, nullptr, nullptr, nullptr, nullptr, 2,
                              &t[1], &xf[1], &nf[1], &mx[1], &mn[1]);
  // This form leaves x2 out by list length, 2, rather than by an excluded column, and the sense
  // code -2 means that no slack is counted. It returns the minimum count before the maximum count,
  // the reverse of the two calls above.
  bblpdata_list_row_activity(-2, 2, idx, dense, 0.0, &t[2], &nf[2], &xf[2], &mx[2], &mn[2],
                             d.lower, d.upper, nullptr, nullptr, nullptr);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t[k], 2) << k;
    EXPECT_EQ(nf[k], 2) << k;
    EXPECT_EQ(xf[k], 2) << k;
    EXPECT_EQ(mn[k], 7.0) << k;
    EXPECT_EQ(mx[k], -16.0) << k;
  }
  // The G row: its surplus counts on the maximum side.
  EXPECT_EQ(d.row_nnz[0], 4);
  // Both counts are 3 for different reasons: the maximum side has x0, x1 and the surplus, since x2
  // is unbounded, and the minimum side has x0, x1 and x2 but no surplus.
  EXPECT_EQ(d.max_finite[0], 3);
  EXPECT_EQ(d.min_finite[0], 3);
  bblpdata_free(&d);
}

TEST(BbLpDataMatrices, DroppedCopiesCanBeRebuilt) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 1}, {0, 1}};
  lp.rows = {{'L', 1, {{0, 1}, {1, 2}}}, {'L', 1, {{1, 3}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Copy c(h.get());
  bblpdata_free_row_matrix(&c.lp);
  EXPECT_EQ(c.lp.row_matrix, nullptr);
  // The row copy is restored before the column copy is dropped, so at each step one copy is
  // present to rebuild the other from.
  EXPECT_EQ(bblpdata_ensure_row_matrix(&c.lp), 1);
  EXPECT_EQ(c.lp.row_matrix->start[2], 3);
  bblpdata_drop_matrix(&c.lp.col_matrix);
  EXPECT_EQ(c.lp.col_matrix, nullptr);
  EXPECT_EQ(bblpdata_ensure_col_matrix(&c.lp), 1);
  EXPECT_EQ(c.lp.col_matrix->start[1], 1);
  // Column 1 occupies positions 1 and 2 with rows 0 and 1, so the rebuilt copy again has ascending
  // rows within the column.
  EXPECT_EQ(c.lp.col_matrix->index[1], 0);
  EXPECT_EQ(c.lp.col_matrix->index[2], 1);
  EXPECT_EQ(c.lp.col_matrix->value[2], 3.0);
  bblpdata_free_matrices(&c.lp);
  EXPECT_EQ(c.lp.row_matrix, nullptr);
}

TEST(BbLpDataCheckRows, InfeasibleAndRedundantRows) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 1}, {0, 1}};
  lp.rows = {{'L', 5, {{0, 1}, {1, 1}}},    // redundant: max 2 < 5
             {'G', 3, {{0, 1}, {1, 1}}},    // infeasible: max 2 < 3
             {'N', 0, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Copy c(h.get());
  int32_t marks[3] = {-1, -1, -1};
  // An infeasible row i is reported as ~i, which is negative even for row 0. Here ~1 is -2,
  // meaning row 1.
  EXPECT_EQ(bblpdata_check_rows(&c.lp, 1e-9, marks), ~1);
  EXPECT_EQ(marks[0], 1);
}

// ---------------------------------------------------------------------------
// Random bound changes on the Netlib models.

bool in_ci() {
  const char* ci = std::getenv("CI");
  // The comparison is exact: an unset variable, "1" or "True" all count as not being in CI.
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The test's own recomputation of one row, with the magnitude of its terms
// for the comparison's tolerance.
struct Reference {
  // scale adds up absolute values, so it stays large where the terms themselves cancel and the
  // tolerance fits the rounding error that can really occur.
  double minus_min, minus_max, scale;
  int32_t min_finite, max_finite, terms;
};

Reference reference_row(const BbLpData& lp, double b, const double* lo, const double* up,
                        const int32_t* map, const int32_t* ilo, const int32_t* iup, int32_t i) {
  Reference r{b, b, std::fabs(b), 0, 0, 0};
  // The slack of an L row lies in [0, inf): it adds 0 to the minimum side, where it counts as
  // finite, and is infinite on the maximum side. For a G row the sides are swapped.
  if (lp.row_sense[i] == 1) {
    r.terms = 1;
    r.min_finite = 1;
  } else if (lp.row_sense[i] == -1) {
    r.terms = 1;
    r.max_finite = 1;
  }
  const LMatrix* rm = lp.row_matrix;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t j = rm->index[k];
    const double a = rm->value[k];
    if (a == 0.0) continue;
    double l = lo[j], u = up[j];
    bool lf = l > -1e28, uf = u < 1e28;
    if (map[j] >= 0) {
      l = ilo[map[j]];
      u = iup[map[j]];
      // The integer limits are not symmetric: -2147483645 is still a finite lower bound, while
      // 2147483645 is already an infinite upper one. Changing either comparison would disagree
      // with the routines under test.
      lf = ilo[map[j]] >= -2147483645;
      uf = iup[map[j]] < 2147483645;
    }
    // A negative coefficient reaches its minimum at the upper bound, so the bound and its
    // finiteness flag have to be swapped together.
    const double mn = a > 0 ? l : u, mx = a > 0 ? u : l;
    const bool mnf = a > 0 ? lf : uf, mxf = a > 0 ? uf : lf;
    if (mnf) {
      r.minus_min -= a * mn;
      ++r.min_finite;
      r.scale += std::fabs(a * mn);
    }
    if (mxf) {
      r.minus_max -= a * mx;
      ++r.max_finite;
      r.scale += std::fabs(a * mx);
    }
    // Counted whether or not either side is finite, so terms minus a finite count is the number of
    // infinite terms on that side.
    ++r.terms;
  }
  return r;
}

class NetlibRandomChanges : public ::testing::TestWithParam<std::string> {};

TEST_P(NetlibRandomChanges, SumsMatchRecomputation) {
  const std::string name = GetParam();
  const std::string to = ::testing::TempDir() + "bnb_activity_" + name + ".mps";
  std::string error;
  if (!mpstest::unpack_to(mpstest::test_data_dir() + "/netlib/" + name + ".mps.gz", to, &error)) {
    // Missing data may skip the test on a developer's machine, but in CI it must fail or the check
    // would silently vanish.
    if (in_ci()) FAIL() << error;
    GTEST_SKIP() << "no Netlib data: " << error;
  }
  ModelHolder h;
  ASSERT_EQ(QVreadMPSFile(h.get(), to.c_str(), 1), 0);
  std::remove(to.c_str());
  Copy c(h.get());
  ASSERT_EQ(c.rc, 0);
  BbLpData& lp = c.lp;
  const int32_t n = lp.ncols, m = lp.nrows;
  // The loop below draws columns with a remainder by n, which must not be zero.
  ASSERT_GT(n, 0);
  std::vector<double> rhs(m + 1);
  ASSERT_EQ(QVgetLPData(h.get(), nullptr, nullptr, nullptr, rhs.data(), nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            0);
  // Every third column is handled as an integer column with rounded bounds.
  std::vector<int32_t> map(n + m + 1, -1), ilo, iup;
  for (int32_t j = 0; j < n; j += 3) {
    map[j] = static_cast<int32_t>(ilo.size());
    // Beyond 1e9 in magnitude an open bound becomes INT32_MIN or INT32_MAX, both past the
    // thresholds for infinite. This also keeps infinite doubles such as -1e30 out of the cast,
    // whose result would be undefined.
    ilo.push_back(lp.lower[j] > -1e9 ? static_cast<int32_t>(std::ceil(lp.lower[j])) : INT32_MIN);
    iup.push_back(lp.upper[j] < 1e9 ? static_cast<int32_t>(std::floor(lp.upper[j])) : INT32_MAX);
  }
  // Separate from rhs, because the computation overwrites its array with the rows' largest |a|
  // while check_row still needs the right-hand sides.
  std::vector<double> scratch(m + 1);
  ASSERT_EQ(bblpdata_compute_activities(&lp, h.get(), scratch.data(), 0, lp.lower, lp.upper,
                                        map.data(), ilo.data(), iup.data()),
            1);
  const std::vector<double> lo0(lp.lower, lp.lower + n), up0(lp.upper, lp.upper + n);

  auto check_row = [&](int32_t i) {
    // A stale row's sums are out of date by design and a free row has none, so neither can be
    // compared.
    if ((lp.row_flags[i] & 0x02) || lp.row_sense[i] == -2) return;
    const Reference r = reference_row(lp, rhs[i], lp.lower, lp.upper, map.data(), ilo.data(),
                                      iup.data(), i);
    ASSERT_EQ(lp.row_nnz[i], r.terms) << "row " << i;
    ASSERT_EQ(lp.min_finite[i], r.min_finite) << "row " << i;
    ASSERT_EQ(lp.max_finite[i], r.max_finite) << "row " << i;
    // Relative to the size of the terms: with a scale of 1e6 a difference of about 0.001 is
    // accepted.
    const double tol = 1e-9 * (1.0 + r.scale);
    ASSERT_NEAR(lp.rhs_minus_min[i], r.minus_min, tol) << "row " << i;
    ASSERT_NEAR(lp.rhs_minus_max[i], r.minus_max, tol) << "row " << i;
  };

  // A fixed seed makes a failing sequence of changes repeatable.
  qv_srand(7);
  auto uniform = [] { return qv_rand() / static_cast<double>(QV_RAND_MAX); };
  const LMatrix* cm = lp.col_matrix;
  for (int step = 0; step < 10000; ++step) {
    const int32_t j = qv_rand() % n;
    const bool lower_side = qv_rand() % 2 == 0;
    // One draw in ten makes the bound infinite and one in ten returns it to its starting value, so
    // terms keep leaving and rejoining the finite counts. The rest are random finite values, and
    // lower may pass upper.
    const int pick = qv_rand() % 10;
    if (map[j] >= 0) {
      const int32_t k = map[j];
      int32_t& b = lower_side ? ilo[k] : iup[k];
      const int32_t orig = lower_side ? ilo[k] : iup[k];
      int32_t nv;
      if (pick == 0)
        nv = lower_side ? INT32_MIN : INT32_MAX;
      else if (pick == 1)
        nv = lower_side ? static_cast<int32_t>(std::fmax(std::ceil(lo0[j]), -1e6))
                        : static_cast<int32_t>(std::fmin(std::floor(up0[j]), 1e6));
      else
        nv = static_cast<int32_t>(uniform() * 200.0) - 100;
      if (lower_side)
        bblpdata_change_int_lower(&lp, j, orig, nv);
      else
        bblpdata_change_int_upper(&lp, j, orig, nv);
      // Stored after the update, which needs the old value, and before check_row, which recomputes
      // from the arrays.
      b = nv;
    } else {
      double& b = lower_side ? lp.lower[j] : lp.upper[j];
      double nv;
      if (pick == 0)
        nv = lower_side ? -1e30 : 1e30;
      else if (pick == 1)
        nv = lower_side ? lo0[j] : up0[j];
      else
        nv = (uniform() - 0.5) * 1000.0;
      if (lower_side)
        bblpdata_change_lower(&lp, j, b, nv);
      else
        bblpdata_change_upper(&lp, j, b, nv);
      b = nv;
    }
    // A bound of column j can alter just the rows that contain j, so checking these after each
    // step is enough to catch an error where it first appears.
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
      check_row(cm->index[p]);
      // A failed ASSERT inside the lambda returns from the lambda alone, so the test has to stop
      // itself here.
      if (HasFatalFailure()) return;
    }
  }
  int32_t checked = 0;
  for (int32_t i = 0; i < m; ++i) {
    check_row(i);
    if (HasFatalFailure()) return;
    if (!(lp.row_flags[i] & 0x02)) ++checked;
  }
  // Stale rows are skipped above, so without this bound the test could pass with nearly nothing
  // compared.
  EXPECT_GT(checked, m / 2);
}

std::vector<std::string> netlib_models() {
  std::vector<std::string> names;
  std::vector<std::pair<std::string, double>> optima;
  std::string error;
  if (mpstest::read_optima(mpstest::test_data_dir() + "/netlib/optima.csv", &optima, &error)) {
    for (const auto& o : optima) names.push_back(o.first);
  }
  // Keeps one case in the suite when the list cannot be read, so missing data shows up as a skip,
  // or as a failure in CI, instead of as no test.
  if (names.empty()) names.push_back("afiro");
  return names;
}

INSTANTIATE_TEST_SUITE_P(Netlib, NetlibRandomChanges, ::testing::ValuesIn(netlib_models()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string s = info.param;
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so a name like a.b becomes a_b.
                           for (char& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

}  // namespace
