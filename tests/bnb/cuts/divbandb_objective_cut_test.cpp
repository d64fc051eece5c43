// The objective cut: its right-hand side on the objective grid, the cut
// filed once and then rewritten, and the cases that file nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_objective_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb_state_fixture.h"
#include "clib/base/spx_params.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "cut_test_state.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::Row;

TEST(ObjectiveCutRhs, RoundsUpToTheGridAndStepsBackNearAStep) {
  struct Case {
    double d, grid, step;
    int32_t force;
    double want;
    int32_t worth, usable;
  };
  const Case cases[] = {
      {3.2, 0.5, 0.499, 0, 3.5, 1, 1},
      // 4.0 lies 0.499 above 3.501, more than 0.995 of a step: one step back.
      {3.501, 0.5, 0.499, 0, 3.5, 1, 1},
      // Already on the grid: nothing worth changing.
      {3.5, 0.5, 0.499, 0, 3.5, 0, 1},
      {-3.2, 0.5, 0.499, 0, -3.0, 1, 1},
      {-3.0000001, 1, 0.999, 0, -3.0, 1, 1},
      // Without a least step the grid is not used, unless forced.
      {3.2, 0.5, 0.0, 0, 3.2, 0, 0},
      {3.2, 0.5, 0.0, 1, 3.5, 1, 1},
      {3.2, 0.0, 0.0, 1, 3.2, 1, 1},
      // A grid that is no whole number of thousandths is not used.
      {3.2, 0.00025, 0.0002, 0, 3.2, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t worth = -1, usable = -1;
    const double r = divbandb_objective_cut_rhs(c.d, c.grid, c.step, c.force, 1e-6, 1e-9, &worth,
                                                &usable);
    EXPECT_NEAR(r, c.want, 1e-12) << c.d << " on " << c.grid;
    EXPECT_EQ(worth, c.worth) << c.d << " on " << c.grid;
    EXPECT_EQ(usable, c.usable) << c.d << " on " << c.grid;
  }
}

// min 2 x0 + 3 x1 + 0.5 x2 over integers, grid 0.5.
Lp three_columns(double c1) {
  Lp lp;
  lp.cols = {Col{0, 5, 2, 'I'}, Col{0, 5, c1, 'I'}, Col{0, 5, 0.5, 'I'}};
  lp.rows = {Row{'G', 3, {{0, 1}, {1, 1}, {2, 1}}}};
  return lp;
}

struct ObjCutState : CutTestState {
  explicit ObjCutState(const Lp& lp) : CutTestState(lp) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(cutpool_grow(h.get(), 20, 0), 0);
    s.obj_step_divisor = 0.5;
    s.obj_step = 0.499;
    s.best_bound = 3.2;
  }
  int32_t pool() {
    int32_t c = 0;
    cutpool_get_count(h.get(), &c, nullptr);
    return c;
  }
  double rhs_of(int32_t k) {
    double r = 0;
    EXPECT_EQ(cutpool_get_cut_rhs(h.get(), 1, &k, &r), 0);
    return r;
  }
  int call(int32_t force, int32_t* budget, int32_t* used) {
    int result = -1;
    EXPECT_EQ(divbandb_add_objective_cut(&s, force, 0, 0, budget, used, nullptr, nullptr, 0,
                                         0x800, 0, &result),
              0);
    return result;
  }
};

TEST(ObjectiveCut, FiledOnceThenRewrittenAsTheBoundRises) {
  ObjCutState t(three_columns(3));
  int32_t budget = 1, used = 0;
  EXPECT_EQ(t.call(2, &budget, &used), OBJCUT_FILED);
  ASSERT_EQ(t.pool(), 1);
  EXPECT_EQ(used, 1);
  EXPECT_DOUBLE_EQ(t.rhs_of(0), 3.5);
  EXPECT_NE(t.s.cuts.objcut_flags & 0x2, 0);
  int8_t active = 0;
  char sense = 0;
  uint8_t type = 0;
  int32_t nnz = 0;
  const int32_t* cols = nullptr;
  const double* coef = nullptr;
  double rhs = 0;
  ASSERT_EQ(cutpool_get_cut_row(t.h.get(), 0, &active, &sense, &type, &nnz, &cols, &coef, &rhs),
            0);
  EXPECT_EQ(sense, 'G');
  EXPECT_EQ(nnz, 3);

  // The same bound again: nothing changes.
  EXPECT_EQ(t.call(0, nullptr, nullptr), OBJCUT_NO_CHANGE);
  EXPECT_EQ(t.pool(), 1);
  EXPECT_DOUBLE_EQ(t.rhs_of(0), 3.5);

  // A higher bound moves the side, and never files a second cut.
  t.s.best_bound = 4.2;
  EXPECT_EQ(t.call(0, nullptr, nullptr), OBJCUT_CHANGED);
  EXPECT_EQ(t.pool(), 1);
  EXPECT_DOUBLE_EQ(t.rhs_of(0), 4.5);
  EXPECT_DOUBLE_EQ(t.s.best_bound, 4.5);  // raised to the grid
}

TEST(ObjectiveCut, FollowsItsCutWhenThePoolIsRenumbered) {
  ObjCutState t(three_columns(3));
  // One other cut before it, deleted afterwards: the objective cut moves
  // from position 1 to 0.
  const int32_t idx[2] = {0, 1};
  const double val[2] = {1, 1};
  int32_t count = 0;
  ASSERT_EQ(divbandb_add_cut(&t.s, 5, 1, 1e-10, 4, 2, idx, val, &count, 0, nullptr, 0, "LIFT"),
            1);
  int32_t budget = 1, used = 0;
  EXPECT_EQ(t.call(2, &budget, &used), OBJCUT_FILED);
  ASSERT_EQ(t.pool(), 2);
  const int32_t first = 0;
  ASSERT_EQ(cutpool_delete_cuts(t.h.get(), 1, &first), 0);
  ASSERT_EQ(t.pool(), 1);
  t.s.best_bound = 5.1;
  EXPECT_EQ(t.call(0, nullptr, nullptr), OBJCUT_CHANGED);
  EXPECT_DOUBLE_EQ(t.rhs_of(0), 5.5);
}

TEST(ObjectiveCut, CasesThatFileNothing) {
  struct Case {
    const char* name;
    Lp lp;
    int32_t budget;
    int32_t level;
  };
  Lp single;
  single.cols = {Col{0, 5, 2, 'I'}, Col{0, 5, 0, 'I'}};
  single.rows = {Row{'G', 3, {{0, 1}, {1, 1}}}};
  const Case cases[] = {
      {"single_coefficient", single, 1, 0x800},
      {"no_budget", three_columns(3), 0, 0x800},
      {"level_without_objective_cuts", three_columns(3), 1, 0x7ff},
  };
  for (const Case& c : cases) {
    ObjCutState t(c.lp);
    int32_t budget = c.budget, used = 0;
    int result = -1;
    EXPECT_EQ(divbandb_add_objective_cut(&t.s, 2, 0, 0, &budget, &used, nullptr, nullptr, 0,
                                         c.level, 0, &result),
              0)
        << c.name;
    EXPECT_EQ(result, OBJCUT_NO_CHANGE) << c.name;
    EXPECT_EQ(t.pool(), 0) << c.name;
    EXPECT_EQ(t.s.cuts.objcut_flags & 0x2, 0) << c.name;
  }
}

// With the solve flag the cut is filed at the root, the saved basis comes
// back with the new row basic, and the re-solved point (integral here) goes
// to the incumbent. min x0 + x1 + x2 with 2.5 (x0 + x1 + x2) >= 3.75 over
// binaries: the root bound 1.5 rises to the grid value 2. (The row's
// coefficients are not whole, so the structure analysis's knapsack-row
// heuristic leaves the point to the cut.)
TEST(ObjectiveCut, SolveFlagResolvesAndOffersThePoint) {
  Lp lp;
  lp.cols = {Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}, Col{0, 1, 1, 'B'}};
  lp.rows = {Row{'G', 3.75, {{0, 2.5}, {1, 2.5}, {2, 2.5}}}};
  bnbtest::StateFixture f(lp, true);
  EXPECT_EQ(model_ensure_solution(f.h.get()), 0);
  ASSERT_EQ(bandb_classify_constraints(&f.s), 0);
  ASSERT_DOUBLE_EQ(f.s.obj_step_divisor, 1.0);
  EXPECT_EQ(cutpool_grow(f.h.get(), 10, 0), 0);
  f.h.get()->LPPam->mipActive = 1;
  int st = 0;
  int32_t doubtful = 0;
  bandb_solve_relaxation(&f.s, &st, -1, 4, f.s.work_f64, 0, &doubtful, 0);
  ASSERT_TRUE(st == 1 || st == 2);
  ASSERT_EQ(lp_snapshot_take(&f.s.snapshot, f.h.get(), 1, f.s.work_i32), 0);
  ASSERT_NEAR(f.s.snapshot.objective, 1.5, 1e-9);
  f.s.best_bound = 1.5;

  int32_t budget = 2, used = 0;
  int lp_status = -1, found = 0, result = -1;
  ASSERT_EQ(divbandb_add_objective_cut(&f.s, 0, 0, 1, &budget, &used, &lp_status, &found, 0,
                                       0x800, 0, &result),
            0);
  EXPECT_EQ(result, OBJCUT_FILED);
  EXPECT_EQ(used, 1);
  EXPECT_TRUE(lp_status == 1 || lp_status == 2);
  EXPECT_NEAR(f.s.snapshot.objective, 2.0, 1e-9);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(f.s.status, BNB_HAS_INCUMBENT);
  EXPECT_NEAR(f.s.incumbent_obj, 2.0, 1e-9);
  // The root relaxation alone bounds the search: the bound stays.
  EXPECT_DOUBLE_EQ(f.s.best_bound, 1.5);
  f.h.get()->LPPam->mipActive = 0;
}

}  // namespace
