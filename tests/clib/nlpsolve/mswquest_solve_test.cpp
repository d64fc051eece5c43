// The multistart search through QVoptimize: its local solves, the best
// local solution it installs, its information items, the short path of a
// repeated solve, its iteration budget and the status it reports when no
// local solve finds a solution.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/nlpsolve/mswquest.h"
#include "clib/nlpsolve/pooling_model.h"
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

// What one local solve of a search left in the model: where it started, the
// point it ended at, its iterations and status.
struct LocalSolve {
  std::vector<double> start, x;
  int32_t iterations = 0, status = 0;
  double objective = 0.0;
};

// Records every local solve of a search from the forced progress check that
// follows it (location 13, once per new pass count).
struct LocalSolveLog {
  int32_t n = 0;
  std::vector<LocalSolve> solves;
};

int record_local_solve(QuorvModel* m, int location, void* data) {
  auto* log = static_cast<LocalSolveLog*>(data);
  const LpSolution* sol = m->sol;
  if (location != 13 || sol == nullptr || m->inMultistart == 0 || m->startPoint == nullptr ||
      sol->mswPass <= static_cast<int32_t>(log->solves.size()))
    return 0;
  LocalSolve s;
  s.start.assign(m->startPoint, m->startPoint + log->n);
  s.x.assign(sol->x, sol->x + log->n);
  s.iterations = sol->nlpIter;
  s.status = sol->model_status;
  s.objective = sol->pobj;
  log->solves.push_back(std::move(s));
  return 0;
}

// Goldstein-Price's function on [-2, 2]^2 (global minimum 3 at (0, -1)):
// from (1, 1), with differences and approximated second derivatives and a
// stall limit of two iterations, the first local solve ends on a stall.
Lists goldstein_price() {
  Lists l;
  l.numbers = {1, 19, 14, 3, 6, 30, 2, 18, 32, 12, 48, 36, 27, 10};
  const int n1 = 0, n19 = 1, n14 = 2, n3 = 3, n6 = 4, n30 = 5, n2 = 6, n18 = 7, n32 = 8, n12 = 9,
            n48 = 10, n36 = 11, n27 = 12;
  l.objective(1, {N, n1, V, 0, V, 1, ADD, N, n1, ADD, SQR,
                  N, n19, N, n14, V, 0, MUL, SUB, N, n3, V, 0, SQR, MUL, ADD, N, n14, V, 1, MUL,
                  SUB, N, n6, V, 0, V, 1, MUL, MUL, ADD, N, n3, V, 1, SQR, MUL, ADD, MUL, ADD,
                  N, n30, N, n2, V, 0, MUL, N, n3, V, 1, MUL, SUB, SQR,
                  N, n18, N, n32, V, 0, MUL, SUB, N, n12, V, 0, SQR, MUL, ADD, N, n48, V, 1, MUL,
                  ADD, N, n36, V, 0, V, 1, MUL, MUL, SUB, N, n27, V, 1, SQR, MUL, ADD, MUL, ADD,
                  MUL});
  l.row('L', {V, 0, V, 1, ADD, N, 13, SUB});
  return l;
}

// The six-hump camel plus sqrt(-1 - x), which cannot be evaluated right of
// x = -1: from the start (0, 0.8), and from the zeros that the last attempt
// of its series starts from, the first local solve fails, and later solves
// may step into that region.
Lists camel_with_root() {
  const Lists plain = camel();
  Lists l;
  l.numbers = plain.numbers;
  l.numbers.push_back(-1.0);  // number 5
  std::vector<int> objective(plain.code.begin(), plain.code.begin() + plain.objLen[0]);
  objective.insert(objective.end(), {N, 5, V, 0, SUB, EP_SQRT, ADD});
  l.objective(1, objective);
  l.row('L', {V, 0, V, 1, ADD, N, 4, SUB});
  return l;
}

// A search's local solves run one after another on the Ipopt algorithm built
// for the first of them. Each must end as a local solve of a fresh model
// from the same start does after a model of another shape has made Ipopt
// build afresh: the same point to the bit, the same iterations and status,
// whatever the solves before it did (stopped on a stall, failed on an
// evaluation error, ran on the start-point heuristic's linear programs).
struct MswReuseCase {
  const char* name;
  Lists (*lists)();
  int n;
  std::vector<double> lo, up, start;
  bool exact;  // the lists' own derivatives, else differences and Ipopt's approximation
  int crash;   // QV_IPARAM_NLP_USE_QUORV_CRASH
  int maxLocal;
  int32_t among;  // a status one of the local solves ends with (0: any)
  int stall = 0;  // QV_IPARAM_NLP_STALL_ITRLMT (0: the default)
};

void PrintTo(const MswReuseCase& c, std::ostream* os) { *os << c.name; }

class MswReuseTest : public LoadFixture, public ::testing::WithParamInterface<MswReuseCase> {
 protected:
  void load(QuorvModel* m, const MswReuseCase& c, const double* start) {
    if (c.exact) {
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTOHESS, 1), 0);
    }
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, c.crash), 0);
    if (c.stall > 0) {
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_STALL_ITRLMT, c.stall), 0);
    }
    ASSERT_EQ(c.lists().load(m, c.n, c.lo, c.up, nullptr, start), 0);
  }
  // min (x - 1)^2 over [-5, 5] with one row: a shape of its own.
  void solve_other_shape() {
    QuorvModel* m = fresh_model();
    Lists l;
    l.numbers = {1.0, 10.0};
    l.objective(1, {V, 0, N, 0, SUB, SQR});
    l.row('L', {V, 0, N, 1, SUB});
    const double start[] = {3.0};
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(l.load(m, 1, {-5}, {5}, nullptr, start), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    ASSERT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
  }
};

TEST_P(MswReuseTest, EveryLocalSolveEndsAsAFreshSolveFromItsStart) {
  const MswReuseCase& c = GetParam();
  LocalSolveLog log;
  log.n = c.n;
  load(model_, c, c.start.data());
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVER, 9), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_MAXLOCALSEARCH, c.maxLocal), 0);
  ASSERT_EQ(QVsetCallback(model_, record_local_solve, &log), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  int passes = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_MSW_PASS, &passes), 0);
  ASSERT_EQ(static_cast<int>(log.solves.size()), passes);
  ASSERT_GE(passes, 2);
  if (c.among != 0) {
    ASSERT_TRUE(std::any_of(log.solves.begin(), log.solves.end(),
                            [&](const LocalSolve& s) { return s.status == c.among; }))
        << "no local solve ends with status " << c.among;
  }

  for (size_t k = 0; k < log.solves.size(); ++k) {
    const LocalSolve& nested = log.solves[k];
    SCOPED_TRACE(testing::Message() << "local solve " << k + 1);
    solve_other_shape();
    QuorvModel* m = fresh_model();
    load(m, c, nested.start.data());
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, 7), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, 0), 0);
    int freshStatus = -1;
    ASSERT_EQ(QVoptimize(m, 0, &freshStatus), 0);
    const LpSolution* sol = m->sol;
    EXPECT_EQ(std::vector<double>(sol->x, sol->x + c.n), nested.x);
    EXPECT_EQ(sol->nlpIter, nested.iterations);
    EXPECT_EQ(sol->model_status, nested.status);
    EXPECT_EQ(sol->pobj, nested.objective);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, MswReuseTest,
    ::testing::Values(
        MswReuseCase{"camel_approximated", camel, 2, {-3, -2}, {3, 2}, {-1.7, 0.8}, false, 0, 10,
                     0},
        MswReuseCase{"camel_exact", camel, 2, {-3, -2}, {3, 2}, {-1.7, 0.8}, true, 0, 10, 0},
        MswReuseCase{"goldstein_price_stalls", goldstein_price, 2, {-2, -2}, {2, 2}, {1, 1}, false,
                     0, 6, QV_STATUS_FEASIBLE, 2},
        MswReuseCase{"haverly_with_the_heuristic", nlpsolvetest::haverly_pooling, 7,
                     {0, 0, 0, 0, 0, 0, 1}, {300, 300, 100, 200, 100, 200, 3},
                     {50, 50, 20, 20, 50, 50, 2}, false, 1, 10, 0},
        MswReuseCase{"camel_root_after_a_failed_solve", camel_with_root, 2, {-3, -2}, {3, 2},
                     {0, 0.8}, false, 0, 6, QV_STATUS_SOLVER_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
