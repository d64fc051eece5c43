// The multistart search through QVoptimize: its local solves, the best
// local solution it installs, its information items, the short path of a
// repeated solve, its iteration budget and the status it reports when no
// local solve finds a solution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/nlpsolve/mswquest.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int SQR = EP_SQR;
constexpr double kInf = 1e30;
constexpr double kCamelGlobal = -1.0316284535;

// Six-hump camel: 4x^2 - 2.1x^4 + x^6/3 + xy - 4y^2 + 4y^4 (numbers 4, 2.1,
// 6, 3), six local minima, two of them global; the row x + y <= 10 (number
// 10) never binds in the box.
Lists camel() {
  Lists l;
  l.numbers = {4.0, 2.1, 6.0, 3.0, 10.0};
  l.objective(1, {N, 0, V, 0, SQR, MUL, N, 1, V, 0, SQR, SQR, MUL, SUB, V, 0, N, 2, POW, N, 3,
                  DIV, ADD, V, 0, V, 1, MUL, ADD, N, 0, V, 1, SQR, MUL, SUB, N, 0, V, 1, SQR,
                  SQR, MUL, ADD});
  l.row('L', {V, 0, V, 1, ADD, N, 4, SUB});
  return l;
}

class MswSolveTest : public LoadFixture {
 protected:
  void load_camel(const std::vector<double>& lo = {-3, -2},
                  const std::vector<double>& up = {3, 2}) {
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_USE_QUORV_CRASH, 0), 0);
    const double start[] = {-1.7, 0.8};
    ASSERT_EQ(camel().load(model_, 2, lo, up, nullptr, start), 0);
  }
  void multistart(int maxLocal) {
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVER, 9), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_MAXLOCALSEARCH, maxLocal), 0);
  }
  int info(int id) {
    int v = -1;
    EXPECT_EQ(QVgetInfo(model_, id, &v), 0) << id;
    return v;
  }
  double objective() {
    double f = 0.0;
    EXPECT_EQ(QVgetObjective(model_, &f), 0);
    return f;
  }
};

TEST_F(MswSolveTest, OneLocalSolveStopsInTheNearestValley) {
  load_camel();
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
  EXPECT_NEAR(objective(), -0.2154638, 1e-6);
}

TEST_F(MswSolveTest, SearchFindsTheGlobalValleyAndARepeatTakesTheShortPath) {
  load_camel();
  multistart(10);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
  EXPECT_NEAR(objective(), kCamelGlobal, 1e-8);
  std::vector<double> x(2), start(2);
  ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
  EXPECT_NEAR(std::fabs(x[0]), 0.0898420131, 1e-5);
  EXPECT_NEAR(std::fabs(x[1]), 0.7126564030, 1e-5);
  // The installed solution is also the model's start point.
  ASSERT_EQ(QVgetVarStartPoint(model_, start.data()), 0);
  EXPECT_EQ(start, x);
  EXPECT_EQ(info(QV_IINFO_METHOD), 9);
  const int passes = info(QV_IINFO_MSW_PASS);
  EXPECT_GE(passes, 3);
  EXPECT_LE(passes, 10);
  EXPECT_GE(info(QV_IINFO_MSW_NSOL), 2);
  double pobj = 0.0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_MSW_POBJ, &pobj), 0);
  EXPECT_DOUBLE_EQ(pobj, objective());
  EXPECT_EQ(model_->inMultistart, 0);
  EXPECT_EQ(model_->sol->localNlpIter, 0);
  // The lists compiled for the search's pricing are gone with the search.
  EXPECT_EQ(model_->instr->program, nullptr);

  // A second solve of the same model is one local solve from the installed
  // point: it draws no random numbers and reports the full pass count.
  const uint32_t state = mswquest_random_state();
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(mswquest_random_state(), state);
  EXPECT_EQ(info(QV_IINFO_MSW_PASS), 10);
  EXPECT_NEAR(objective(), kCamelGlobal, 1e-8);
  EXPECT_EQ(info(QV_IINFO_METHOD), 9);
}

// The iteration counts after a search are the totals of its local solves,
// and the search's iteration limit holds over all of them together.
TEST_F(MswSolveTest, IterationLimitHoldsOverAllLocalSolves) {
  load_camel();
  multistart(10);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  const int unlimited = info(QV_IINFO_NLP_ITER);
  ASSERT_GT(unlimited, 0);

  model_ = fresh_model();
  load_camel();
  multistart(10);
  const int limit = unlimited / 3;
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, limit), 0);
  const int rc = QVoptimize(model_, 0, &status);
  EXPECT_TRUE(rc == 0 || rc == 2016) << rc;
  EXPECT_LE(info(QV_IINFO_NLP_ITER), limit);
  EXPECT_LT(info(QV_IINFO_MSW_PASS), 10);
  // The solution of the solves that fit in the budget is installed.
  EXPECT_GE(info(QV_IINFO_MSW_NSOL), 1);
  EXPECT_LT(objective(), 0.0);
  int parameter = -1;
  ASSERT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, &parameter), 0);
  EXPECT_EQ(parameter, limit);
}

// A local solve after the budget is overdrawn gets no iterations at all (not
// the full limit again) and ends on the iteration limit.
TEST_F(MswSolveTest, OverdrawnBudgetLeavesTheNextLocalSolveNoIterations) {
  load_camel();
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, 10), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);  // creates the solution record
  model_->sol->localNlpIter = 12;
  const int rc = mswquest_local_solve(model_);
  EXPECT_EQ(rc, 2016);
  EXPECT_EQ(model_->sol->localNlpIter, 12);
  int parameter = -1;
  ASSERT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, &parameter), 0);
  EXPECT_EQ(parameter, 10);
}

// With every column free nothing is sampled: the search ends after the
// first local solve.
TEST_F(MswSolveTest, FreeColumnsGiveOneLocalSolve) {
  load_camel({-kInf, -kInf}, {kInf, kInf});
  multistart(10);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(info(QV_IINFO_MSW_PASS), 1);
  EXPECT_EQ(info(QV_IINFO_MSW_NSOL), 1);
  EXPECT_NEAR(objective(), -0.2154638, 1e-6);
}

// x0^2 + x1^2 <= -1 has no point: no local solve proves it, so the search
// must not report a proof.
TEST_F(MswSolveTest, LocalInfeasibilityIsNotReportedAsAProof) {
  Lists l;
  l.numbers = {1.0};
  l.objective(1, {V, 0, V, 1, ADD});
  l.row('L', {V, 0, SQR, V, 1, SQR, ADD, N, 0, ADD});
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_USE_QUORV_CRASH, 0), 0);
  ASSERT_EQ(l.load(model_, 2, {-5, -5}, {5, 5}), 0);
  multistart(4);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(info(QV_IINFO_MSW_NSOL), 0);
  EXPECT_EQ(status, QV_STATUS_LOCAL_INFEASIBLE);
}

TEST(MswSizes, ReferenceSetAndLimitsFollowTheColumnCount) {
  struct Case {
    int32_t n, h, trials, rounds;
  };
  const Case cases[] = {{1, 25, 100000, 6000},  {125, 25, 100000, 6000}, {126, 20, 10000, 600},
                        {250, 20, 10000, 600},  {251, 15, 6000, 60},     {500, 15, 6000, 60},
                        {501, 10, 2000, 20},    {100000, 10, 2000, 20}};
  for (const Case& c : cases) {
    int32_t h = 0, trials = 0, rounds = 0;
    mswquest_search_sizes(c.n, &h, &trials, &rounds);
    EXPECT_EQ(h, c.h) << c.n;
    EXPECT_EQ(trials, c.trials) << c.n;
    EXPECT_EQ(rounds, c.rounds) << c.n;
  }
}

}  // namespace
// min -x^2 over x >= 1: without an upper bound the objective falls without
// end; with x <= 3 the optimum is -9 at the bound. An iteration limit far
// above what the solves need turns a solve that never ends into a failure.
TEST_F(MswSolveTest, FallingObjectiveEndsAsUnboundedAndItsBoundedNeighbourAtTheOptimum) {
  struct Case {
    int maxLocal;
    double upper;
    int status;
    double x;  // the installed point, 0 where it is not checked
  };
  // One local solve reports the model unbounded. The search's second solve
  // starts from its best trial point, which lies at the bound cap; that
  // point is feasible and is stored, so it is what the search installs.
  const Case cases[] = {
      {1, kInf, QV_STATUS_UNBOUNDED, 0.0},
      {2, kInf, QV_STATUS_FEASIBLE, 1e10},
      {1, 3.0, QV_STATUS_LOCAL_OPTIMUM, 3.0},
      {2, 3.0, QV_STATUS_LOCAL_OPTIMUM, 3.0},
  };
  constexpr int kGenerousLimit = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "local solves " << c.maxLocal << ", upper " << c.upper);
    model_ = fresh_model();
    Lists l;
    l.numbers = {1.0};
    l.objective(1, {V, 0, SQR, NEG});
    l.row('G', {V, 0, N, 0, SUB});
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_USE_QUORV_CRASH, 0), 0);
    ASSERT_EQ(l.load(model_, 1, {0}, {c.upper}), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, kGenerousLimit), 0);
    multistart(c.maxLocal);
    int status = -1;
    ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
    EXPECT_LT(info(QV_IINFO_NLP_ITER), kGenerousLimit);
    EXPECT_EQ(status, c.status);
    if (c.x == 0.0) continue;
    double x = 0.0;
    ASSERT_EQ(QVgetPrimalSolution(model_, &x), 0);
    EXPECT_NEAR(x, c.x, 1e-6 * c.x);
    EXPECT_NEAR(objective(), -c.x * c.x, 1e-6 * c.x * c.x);
  }
}
