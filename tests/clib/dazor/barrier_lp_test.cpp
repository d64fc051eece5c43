// The barrier on small LPs: every row type and bound kind in both senses,
// compared with the dual simplex on the same model; infeasible and
// unbounded LPs; the interior solution alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quorv.h"
#include "tiny_lp.h"

namespace {

constexpr double kInf = 1e30;

// What a solve leaves in the model.
struct Result {
  int rc = -1;
  int status = 0;
  int basic = 0;
  int ipmStatus = 0;
  double pobj = 0.0;
  double ipmPobj = 0.0;
  double pinfeas = 0.0;
  double dinfeas = 0.0;
  int barIter = 0;
  int simIter = 0;
  std::vector<double> x, y, slack, d;        // basic solution
  std::vector<double> ix, iy, islack, id;    // interior solution
};

class BarrierLp : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    if (env_ != nullptr) QVdeleteEnv(&env_);
  }

  Result solve(const TinyLp& lp, int method, int ipmSol = 0) {
    Result r;
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    EXPECT_EQ(tiny_lp_load(m, lp), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, ipmSol), 0);
    r.rc = QVoptimize(m, method, &r.status);
    QVgetInfo(m, QV_IINFO_BASIC_STATUS, &r.basic);
    QVgetInfo(m, QV_IINFO_IPM_STATUS, &r.ipmStatus);
    QVgetInfo(m, QV_DINFO_POBJ, &r.pobj);
    QVgetInfo(m, QV_DINFO_IPM_POBJ, &r.ipmPobj);
    QVgetInfo(m, QV_DINFO_PINFEAS, &r.pinfeas);
    QVgetInfo(m, QV_DINFO_DINFEAS, &r.dinfeas);
    QVgetInfo(m, QV_IINFO_BAR_ITER, &r.barIter);
    QVgetInfo(m, QV_IINFO_SIM_ITER, &r.simIter);
    r.x.resize(lp.n());
    r.d.resize(lp.n());
    r.y.resize(lp.m());
    r.slack.resize(lp.m());
    r.ix = r.x;
    r.id = r.d;
    r.iy = r.y;
    r.islack = r.slack;
    QVgetSolution(m, 11, r.x.data());
    QVgetSolution(m, 12, r.y.data());
    QVgetSolution(m, 13, r.slack.data());
    QVgetSolution(m, 14, r.d.data());
    if (method == 3) {
      QVgetSolution(m, 15, r.ix.data());
      QVgetSolution(m, 16, r.iy.data());
      QVgetSolution(m, 17, r.islack.data());
      QVgetSolution(m, 18, r.id.data());
    }
    QVdeleteModel(&m);
    return r;
  }

  QuorvEnv* env_ = nullptr;
};

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol,
                     const char* what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_NEAR(got[k], want[k], tol * std::max(1.0, std::fabs(want[k]))) << what << " " << k;
}

// x1 in [0, ∞), x2 in (−∞, 6], x3 in [1, 5], x4 free, x5 fixed at 2, with a
// ≥, a ≤ and an = row, a free row, and an objective constant. Each LP has
// one primal and one dual optimum in either sense, so both methods must
// agree on all of them.
TinyLp every_kind(int sense) {
  TinyLp lp;
  lp.objSense = sense;
  lp.objConst = 7.5;
  lp.row('G', 2).row('L', 9).row('E', 3).row('N', 0).row('G', -4);
  lp.col(1.0 * sense, 0, kInf, {{0, 1}, {2, 1}, {3, 1}})
      .col(0.5 * sense, -kInf, 6, {{0, 1}, {1, 1}, {3, 2}, {4, 1}})
      .col(3.0 * sense, 1, 5, {{1, 1}, {2, 1}, {3, 1}})
      .col(-0.25 * sense, -kInf, kInf, {{1, 1}, {4, -1}})
      .col(-1.0 * sense, 2, 2, {{0, 1}, {1, 1}});
  return lp;
}

TEST_F(BarrierLp, AgreesWithTheDualSimplexOnEveryRowTypeAndBoundKind) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense == 1 ? "minimize" : "maximize");
    const TinyLp lp = every_kind(sense);
    const Result spx = solve(lp, 2);
    ASSERT_EQ(spx.rc, 0);
    ASSERT_EQ(spx.status, 2);
    const Result bar = solve(lp, 3);
    ASSERT_EQ(bar.rc, 0);
    EXPECT_EQ(bar.status, 2);
    EXPECT_EQ(bar.basic, 2);
    EXPECT_EQ(bar.ipmStatus, 1);
    EXPECT_NEAR(bar.pobj, spx.pobj, 1e-9 * std::fabs(spx.pobj));
    EXPECT_NEAR(bar.ipmPobj, spx.pobj, 1e-6 * std::fabs(spx.pobj));
    expect_near_all(bar.x, spx.x, 1e-9, "x");
    expect_near_all(bar.y, spx.y, 1e-9, "dual");
    expect_near_all(bar.slack, spx.slack, 1e-9, "slack");
    expect_near_all(bar.d, spx.d, 1e-9, "reduced cost");
    // The interior point stays beside the basic solution.
    expect_near_all(bar.ix, spx.x, 1e-6, "interior x");
    expect_near_all(bar.iy, spx.y, 1e-6, "interior dual");
    expect_near_all(bar.islack, spx.slack, 1e-6, "interior slack");
    expect_near_all(bar.id, spx.d, 1e-6, "interior reduced cost");
  }
}

TEST_F(BarrierLp, InfeasibleAndUnboundedLpsEndWithTheirStatus) {
  struct Case {
    const char* what;
    TinyLp lp;
    int status;
  };
  TinyLp crossed;  // x1 + x2 ≤ 1 and x1 + x2 ≥ 2
  crossed.row('L', 1).row('G', 2);
  crossed.col(1, 0, kInf, {{0, 1}, {1, 1}}).col(1, 0, kInf, {{0, 1}, {1, 1}});
  TinyLp boxedOut = crossed;  // the same rows as an equation out of reach of boxed columns
  boxedOut.rowTypes = "EN";
  boxedOut.rhs = {5, 0};
  boxedOut.upper = {2, 2};
  TinyLp rayDown;  // minimise −x1 − x2 with x1 − x2 ≤ 1: x1 = x2 → ∞
  rayDown.row('L', 1).row('G', -3);
  rayDown.col(-1, 0, kInf, {{0, 1}, {1, 1}}).col(-1, 0, kInf, {{0, -1}, {1, 1}});
  TinyLp rayMax = rayDown;  // maximise x1 + x2 over the same rows
  rayMax.objSense = -1;
  rayMax.cost = {1, 1};
  TinyLp freeRay;  // a free column with a cost and no row to stop it
  freeRay.row('E', 1).row('L', 4);
  freeRay.col(1, 0, kInf, {{0, 1}}).col(2, -kInf, kInf, {{1, 1}});
  const Case cases[] = {
      {"rows that contradict", crossed, 3},
      {"an equation beyond the boxes", boxedOut, 3},
      {"a ray downhill", rayDown, 4},
      {"a ray uphill, maximised", rayMax, 4},
      {"a free column downhill", freeRay, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int ipmSol : {0, 1}) {
      SCOPED_TRACE(ipmSol == 1 ? "interior solution alone" : "with basis identification");
      const Result bar = solve(c.lp, 3, ipmSol);
      EXPECT_EQ(bar.rc, 0);
      EXPECT_EQ(bar.status, c.status);
      EXPECT_EQ(bar.ipmStatus, c.status);
      EXPECT_EQ(bar.basic, 13);
      // The side without a solution never reports an infeasibility within
      // the tolerance (a tiny one is reported as 1).
      if (c.status == 3) {
        EXPECT_GT(bar.pinfeas, 1e-7);
      } else {
        EXPECT_GT(bar.dinfeas, 1e-7);
      }
    }
  }
}

// No clock, thread count or memory address steers the numbers: two solves
// agree to the last bit.
TEST_F(BarrierLp, RepeatsExactly) {
  const TinyLp lp = every_kind(-1);
  const Result a = solve(lp, 3);
  const Result b = solve(lp, 3);
  EXPECT_EQ(a.barIter, b.barIter);
  EXPECT_EQ(a.simIter, b.simIter);
  EXPECT_EQ(a.ipmPobj, b.ipmPobj);
  EXPECT_EQ(a.ix, b.ix);
  EXPECT_EQ(a.iy, b.iy);
  EXPECT_EQ(a.x, b.x);
}

TEST_F(BarrierLp, InteriorSolutionAloneHasNoBasis) {
  const TinyLp lp = every_kind(1);
  const Result spx = solve(lp, 2);
  const Result bar = solve(lp, 3, 1);
  ASSERT_EQ(bar.rc, 0);
  EXPECT_EQ(bar.status, 1);
  EXPECT_EQ(bar.basic, 13);
  EXPECT_NEAR(bar.pobj, spx.pobj, 1e-6 * std::fabs(spx.pobj));
  expect_near_all(bar.ix, spx.x, 1e-6, "x");
  expect_near_all(bar.iy, spx.y, 1e-6, "dual");
  expect_near_all(bar.id, spx.d, 1e-6, "reduced cost");
}

}  // namespace
