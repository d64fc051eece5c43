// QVoptimize on nonlinear models given as instruction lists and as
// quadratic data: the local optimum with its values, duals, reduced costs and
// status words, against known optima.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <iterator>
#include <vector>

#include "clib/base/model.h"
#include "solve/solve_frames.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/conopt3_solve.h"
#include "clib/nlpsolve/pooling_model.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int SQR = EP_SQR;
constexpr double kInf = 1e30;

struct ListCase {
  const char* name;
  std::function<Lists()> lists;
  int columns;
  std::vector<double> lower, upper, start;
  double objective;
  std::vector<double> x;
  double tol;
  std::vector<double> duals;  // empty: not checked
  std::vector<double> redcosts;
};

// min 100 (x1 - x0^2)^2 + (1 - x0)^2 with the row x0 + x1 <= 20, which the
// box keeps slack (numbers 100, 1, 20).
Lists rosenbrock() {
  Lists l;
  l.numbers = {100.0, 1.0, 20.0};
  l.objective(1, {N, 0, V, 1, V, 0, SQR, SUB, SQR, MUL, N, 1, V, 0, SUB, SQR, ADD});
  l.row('L', {V, 0, V, 1, ADD, N, 2, SUB});
  return l;
}

// min (x0 - 1)^2 + 2 x1 subject to x0 + x1 >= 3 (numbers 1, 2, 3).
Lists shifted_square() {
  Lists l;
  l.numbers = {1.0, 2.0, 3.0};
  l.objective(1, {V, 0, N, 0, SUB, SQR, N, 1, V, 1, MUL, ADD});
  l.row('G', {V, 0, V, 1, ADD, N, 2, SUB});
  return l;
}

// The four-column model with three quadratic rows whose optimum is -44 at
// (0, 1, 2, -1) (numbers 2, 5, 21, 7, 8, 10).
Lists four_column_rows() {
  Lists l;
  l.numbers = {2.0, 5.0, 21.0, 7.0, 8.0, 10.0};
  l.objective(1, {V, 0, SQR, V, 1, SQR, ADD, N, 0, V, 2, SQR, MUL, ADD, V, 3, SQR, ADD,
                  N, 1, V, 0, MUL, SUB, N, 1, V, 1, MUL, SUB, N, 2, V, 2, MUL, SUB,
                  N, 3, V, 3, MUL, ADD});
  // 8 - x0^2 - x1^2 - x2^2 - x3^2 - x0 + x1 - x2 + x3 >= 0
  l.row('G', {N, 4, V, 0, SQR, SUB, V, 1, SQR, SUB, V, 2, SQR, SUB, V, 3, SQR, SUB,
              V, 0, SUB, V, 1, ADD, V, 2, SUB, V, 3, ADD});
  // 10 - x0^2 - 2 x1^2 - x2^2 - 2 x3^2 + x0 + x3 >= 0
  l.row('G', {N, 5, V, 0, SQR, SUB, N, 0, V, 1, SQR, MUL, SUB, V, 2, SQR, SUB,
              N, 0, V, 3, SQR, MUL, SUB, V, 0, ADD, V, 3, ADD});
  // 5 - 2 x0^2 - x1^2 - x2^2 - 2 x0 + x1 + x3 >= 0
  l.row('G', {N, 1, N, 0, V, 0, SQR, MUL, SUB, V, 1, SQR, SUB, V, 2, SQR, SUB,
              N, 0, V, 0, MUL, SUB, V, 1, ADD, V, 3, ADD});
  return l;
}

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class NlpOptimize : public LoadFixture, public ::testing::WithParamInterface<ListCase> {
 protected:
  void solve_case(int linkVersion);
};

TEST_P(NlpOptimize, ListsReachTheKnownLocalOptimum) { solve_case(3); }

// The older local solver's link reaches the same optimum with the same
// values, duals and status words.
TEST_P(NlpOptimize, OlderLinkReachesTheSameOptimum) {
  solve_case(2);
  EXPECT_EQ(model_->conoptWork, nullptr);
  EXPECT_EQ(model_->conoptWorkSize, 0);
}

void NlpOptimize::solve_case(int linkVersion) {
  const ListCase& c = GetParam();
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_CONOPT_VER, linkVersion), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
  ASSERT_EQ(c.lists().load(model_, c.columns, c.lower, c.upper, nullptr, c.start.data()), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
  std::vector<double> x(c.columns);
  ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
  for (int j = 0; j < c.columns; ++j) EXPECT_NEAR(x[j], c.x[j], c.tol) << "column " << j;
  double objective = 0.0;
  ASSERT_EQ(QVgetObjective(model_, &objective), 0);
  EXPECT_NEAR(objective, c.objective, 1e-6);
  if (!c.duals.empty()) {
    std::vector<double> y(c.duals.size());
    ASSERT_EQ(QVgetDualSolution(model_, y.data()), 0);
    for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.duals[i], 1e-5) << "row " << i;
  }
  if (!c.redcosts.empty()) {
    std::vector<double> d(c.columns);
    ASSERT_EQ(QVgetReducedCosts(model_, d.data()), 0);
    for (int j = 0; j < c.columns; ++j) EXPECT_NEAR(d[j], c.redcosts[j], 1e-5) << "column " << j;
  }
  int method = -1, modelStatus = -1, iterations = -1;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_METHOD, &method), 0);
  EXPECT_EQ(method, 7);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_MODEL_STATUS, &modelStatus), 0);
  EXPECT_EQ(modelStatus, QV_STATUS_LOCAL_OPTIMUM);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NLP_ITER, &iterations), 0);
  EXPECT_GT(iterations, 0);
}

// Without a start point every attempt runs the start-point heuristic:
// its linear programs (barrier, primal and dual simplex, the loosened
// barrier retry) lead to the same optimum as a solve without it.
TEST_P(NlpOptimize, SameOptimumWithTheStartPointHeuristicOnAndOff) {
  const ListCase& c = GetParam();
  const struct {
    int crash, subsolver;
  } settings[] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 2}, {1, 3}};
  for (const auto& s : settings) {
    SCOPED_TRACE(::testing::Message() << "crash " << s.crash << " subsolver " << s.subsolver);
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, s.crash), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_SUBSOLVER, s.subsolver), 0);
    ASSERT_EQ(c.lists().load(m, c.columns, c.lower, c.upper), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
    std::vector<double> x(c.columns);
    ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0);
    for (int j = 0; j < c.columns; ++j) EXPECT_NEAR(x[j], c.x[j], c.tol) << "column " << j;
    double objective = 0.0;
    ASSERT_EQ(QVgetObjective(m, &objective), 0);
    EXPECT_NEAR(objective, c.objective, 1e-6);
    int columns = 0, flag = -1;
    ASSERT_EQ(QVgetDimensions(m, &columns, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(columns, c.columns);
    ASSERT_EQ(QVgetModelIntParameter(m, QV_IPARAM_NLP_SOLVE_AS_LP, &flag), 0);
    EXPECT_EQ(flag, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NlpOptimize,
    ::testing::Values(
        ListCase{"Rosenbrock", rosenbrock, 2, {-10, -10}, {10, 10}, {-1.2, 1.0}, 0.0, {1, 1}, 1e-5,
                 {}, {}},
        ListCase{"ShiftedSquare", shifted_square, 2, {0, 0}, {10, 10}, {0, 0}, 3.0, {2, 1}, 1e-6,
                 {2.0}, {0.0, 0.0}},
        ListCase{"FourColumnRows", four_column_rows, 4, {-kInf, -kInf, -kInf, -kInf},
                 {kInf, kInf, kInf, kInf}, {0, 0, 0, 0}, -44.0, {0, 1, 2, -1}, 1e-5, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Haverly's pooling problem (columns a, b, cx, cy, px, py, q; cost minus
// revenue), whose optimum -400 puts the row py + cy <= 200 at its bound.
// Ipopt relaxes such a bound by its bound_relax_factor times the bound and
// may end that far outside it: at 200, twice the feasibility tolerance. From
// these starts the solve reaches the optimum, which must stand as a local
// optimum with every row within the tolerance, not be called locally
// infeasible.
TEST_F(LoadFixture, PoolingOptimumAtLargeBoundsStandsAsLocalOptimum) {
  const Lists l = nlpsolvetest::haverly_pooling();
  // The rows by an evaluator of the test's own: equalities as |g|, the
  // others as their excess over 0.
  const auto worst_row = [](const std::vector<double>& x) {
    const double a = x[0], b = x[1], cx = x[2], cy = x[3], px = x[4], py = x[5], q = x[6];
    const double rows[] = {std::fabs(a + b - px - py), std::fabs(q * (px + py) - 3 * a - b),
                           q * px - 2.5 * px - 0.5 * cx, q * py - 1.5 * py + 0.5 * cy,
                           px + cx - 100, py + cy - 200};
    double worst = 0.0;
    for (double r : rows) worst = std::max(worst, r);
    return worst;
  };
  const std::vector<std::vector<double>> starts = {
      {169.811, 26.8919, 3.97698, 183.978, 83.1923, 185.4, 1.39209},
      {226.533, 40.0772, 11.9459, 188.644, 94.3735, 199.089, 1.55409},
      {25.1887, 4.83947, 27.5931, 75.3086, 4.82606, 66.6254, 1.02773}};
  for (const std::vector<double>& start : starts) {
    SCOPED_TRACE(start[0]);
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, 0), 0);
    ASSERT_EQ(l.load(m, 7, {0, 0, 0, 0, 0, 0, 1}, {300, 300, 100, 200, 100, 200, 3}, nullptr,
                     start.data()),
              0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    double objective = 0.0;
    ASSERT_EQ(QVgetObjective(m, &objective), 0);
    std::vector<double> x(7);
    ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0);
    EXPECT_NEAR(objective, -400.0, 1e-5);
    EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
    EXPECT_LE(worst_row(x), 1e-6);
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

// HS071 from (1, 5, 5, 1) with exact second derivatives: min x0 x3 (x0 + x1
// + x2) + x2 subject to x0 x1 x2 x3 >= 25, the squares summing to 40, the
// box [1, 5]. The first attempt ends at the optimum; a further attempt that
// starts there (after the heuristic, which cannot better a start whose rows
// are all nonlinear) starts from the optimum's multipliers too, so the
// whole solve costs what one solve from the start costs (8 iterations).
// The method word stays the local solver's (7), also after the start-point
// heuristic's columns came and went.
TEST(NlpAttempts, AnAttemptFromTheLastOptimumAddsNoIterations) {
  Lists l;
  l.numbers = {25.0, 40.0};
  l.objective(1, {V, 0, V, 3, MUL, V, 0, V, 1, ADD, V, 2, ADD, MUL, V, 2, ADD});
  l.row('G', {V, 0, V, 1, MUL, V, 2, MUL, V, 3, MUL, N, 0, SUB});
  l.row('E', {V, 0, SQR, V, 1, SQR, ADD, V, 2, SQR, ADD, V, 3, SQR, ADD, N, 1, SUB});
  for (int crash : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "crash " << crash);
    int code = 0;
    QuorvEnv* env = QVcreateEnv(&code, nullptr);
    QuorvModel* m = QVcreateModel(env, &code);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTOHESS, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, crash), 0);
    const std::vector<double> start = {1, 5, 5, 1};
    ASSERT_EQ(l.load(m, 4, {1, 1, 1, 1}, {5, 5, 5, 5}, nullptr, start.data()), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
    double objective = 0;
    ASSERT_EQ(QVgetObjective(m, &objective), 0);
    EXPECT_NEAR(objective, 17.014017, 1e-6);
    std::vector<double> x(4);
    ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0);
    EXPECT_GE(x[0] * x[1] * x[2] * x[3], 25 - 1e-6);
    EXPECT_NEAR(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3], 40, 1e-6);
    int iterations = -1;
    ASSERT_EQ(QVgetInfo(m, QV_IINFO_NLP_ITER, &iterations), 0);
    EXPECT_GT(iterations, 0);
    EXPECT_LE(iterations, 8);
    int method = -2;
    ASSERT_EQ(QVgetInfo(m, QV_IINFO_METHOD, &method), 0);
    EXPECT_EQ(method, 7);
    QVdeleteModel(&m);
    QVdeleteEnv(&env);
  }
}

// min 9 - 8x0 - 6x1 - 4x2 + 2x0^2 + 2x1^2 + x2^2 + 2x0x1 + 2x0x2 subject to
// x0 + x1 + 2x2 <= 3, x >= 0, as quadratic data (one half x'Qx).
TEST_F(LoadFixture, QuadraticDataWithMethodFourReachTheKnownOptimum) {
  const double c[] = {-8, -6, -4}, b[] = {3}, a[] = {1, 1, 2}, lo[] = {0, 0, 0};
  const double up[] = {kInf, kInf, kInf};
  const int starts[] = {0, 1, 2, 3}, rows[] = {0, 0, 0};
  ASSERT_EQ(QVloadLPData(model_, 1, 3, 1, 9.0, c, b, "L", 3, starts, nullptr, a, rows, lo, up), 0);
  const int qr[] = {-1, -1, -1, -1, -1}, q1[] = {0, 1, 2, 0, 0}, q2[] = {0, 1, 2, 1, 2};
  const double qv[] = {4, 4, 2, 2, 2};
  ASSERT_EQ(QVloadQCData(model_, 5, qr, q1, q2, qv), 0);
  const double start[] = {0.5, 0.5, 0.5};
  ASSERT_EQ(QVloadVarStartPoint(model_, start), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 4, &status), 0);
  EXPECT_TRUE(status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) << status;
  double x[3], y[1], objective = 0.0;
  ASSERT_EQ(QVgetPrimalSolution(model_, x), 0);
  EXPECT_NEAR(x[0], 4.0 / 3.0, 1e-5);
  EXPECT_NEAR(x[1], 7.0 / 9.0, 1e-5);
  EXPECT_NEAR(x[2], 4.0 / 9.0, 1e-5);
  ASSERT_EQ(QVgetObjective(model_, &objective), 0);
  EXPECT_NEAR(objective, 1.0 / 9.0, 1e-6);
  ASSERT_EQ(QVgetDualSolution(model_, y), 0);
  EXPECT_NEAR(y[0], -2.0 / 9.0, 1e-5);
  // The solve leaves no evaluation routines of its own behind.
  EXPECT_EQ(model_->funcalcFunc, nullptr);
  EXPECT_EQ(model_->fdeFunc, nullptr);
}

}  // namespace

namespace {

// Rosenbrock's model from (-1.2, 1), lists with the library's gradients.
class LocalSolveStops : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    const std::vector<double> start = {-1.2, 1.0};
    ASSERT_EQ(rosenbrock().load(model_, 2, {-10, -10}, {10, 10}, nullptr, start.data()), 0);
  }
};

int stop_at_once(QuorvModel*, int, void* calls) {
  ++*static_cast<int*>(calls);
  return 1;
}

// Each stop ends with its code and never with an optimum; the time limit's
// with the best feasible point it met.
TEST_F(LocalSolveStops, LimitsAndStopRequestsEndWithTheirCodes) {
  struct Case {
    const char* what;
    int iterationLimit, timeLimit;
    bool stopCallback;
    int code;
  } cases[] = {
      {"iteration limit", 3, -1, false, 2016},
      {"time limit", 20000, 0, false, 2017},
      {"progress callback asks to stop", 20000, -1, true, 2023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, c.iterationLimit), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, c.timeLimit), 0);
    int calls = 0;
    ASSERT_EQ(QVsetCallback(model_, c.stopCallback ? stop_at_once : nullptr, &calls), 0);
    int status = -1;
    EXPECT_EQ(QVoptimize(model_, 0, &status), c.code);
    EXPECT_EQ(model_->lastError, c.code);
    EXPECT_NE(status, QV_STATUS_LOCAL_OPTIMUM);
    if (c.stopCallback) {
      EXPECT_GT(calls, 0);
    }
    if (c.code == 2017) {
      // The time limit's stop hands back the best feasible iterate met (here
      // the first, the start pushed inside its bounds) as a point of the
      // model, with its own value: it had been reported as no point at all.
      EXPECT_EQ(status, QV_STATUS_FEASIBLE);
      double x[2] = {0, 0}, objective = 0;
      ASSERT_EQ(QVgetPrimalSolution(model_, x), 0);
      ASSERT_EQ(QVgetObjective(model_, &objective), 0);
      EXPECT_LE(x[0] + x[1], 2 + 1e-7);
      const double f = 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1 - x[0]) * (1 - x[0]);
      EXPECT_NEAR(objective, f, 1e-9 * std::max(1.0, f));
    }
    // The start point given stays what it was.
    double start[2] = {0, 0};
    ASSERT_EQ(QVgetVarStartPoint(model_, start), 0);
    EXPECT_EQ(start[0], -1.2);
    EXPECT_EQ(start[1], 1.0);
  }
}

TEST_F(LocalSolveStops, NoAttemptCountBelowOneAndTheResolveKeepTheOptimumAndTheStartPoint) {
  model_->NLPPam->NLP_MAXPASS = 0;
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
  int first = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NLP_ITER, &first), 0);
  EXPECT_GT(first, 0);
  // Solved again from its own optimum: no more than a few iterations, the
  // optimum and the caller's start point stay.
  ASSERT_EQ(optimize_nlp_resolve(model_, 7), 0);
  EXPECT_EQ(model_->sol->primalStatus, QV_STATUS_LOCAL_OPTIMUM);
  EXPECT_LT(model_->sol->nlpIter, first);
  EXPECT_NEAR(model_->sol->x[0], 1.0, 1e-5);
  EXPECT_EQ(model_->LPPam->flagInnerNlp, 0);
  double start[2] = {0, 0};
  ASSERT_EQ(QVgetVarStartPoint(model_, start), 0);
  EXPECT_EQ(start[0], -1.2);
}

int count_line(QuorvModel*, char*, void* lines) {
  ++*static_cast<int*>(lines);
  return 0;
}

int collect_line(QuorvModel*, char* text, void* lines) {
  static_cast<std::vector<std::string>*>(lines)->emplace_back(text);
  return 0;
}

// Ipopt's own lines (its summary among them) reach a log at a print level
// above 1 and no log below, where the solve does not ask for them; the
// progress lines come at either level, and the path is the same.
TEST_F(LoadFixture, SolverLinesReachOnlyALogThatShowsThem) {
  const std::vector<double> start = {-1.2, 1.0};
  struct Case {
    int level;
    bool solverLines;
  } cases[] = {{1, false}, {2, true}, {0, false}};
  int iterations = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_PRINTLEVEL, c.level), 0);
    std::vector<std::string> log;
    ASSERT_EQ(QVsetModelLogfunc(m, collect_line, &log), 0);
    ASSERT_EQ(rosenbrock().load(m, 2, {-10, -10}, {10, 10}, nullptr, start.data()), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
    const bool exitLine = std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.find("EXIT: Optimal Solution Found.") != std::string::npos;
    });
    EXPECT_EQ(exitLine, c.solverLines);
    const bool progress = std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.find(" Iter phase") != std::string::npos;
    });
    EXPECT_EQ(progress, c.level > 0);
    if (iterations < 0) iterations = m->sol->nlpIter;
    EXPECT_EQ(m->sol->nlpIter, iterations);
  }
}

// Local solves one after the other in one process: nothing of one solve
// (its limits, its log) may reach the next.
TEST_F(LoadFixture, ConsecutiveSolvesKeepNothingOfTheOneBefore) {
  const std::vector<double> start = {-1.2, 1.0};
  struct Solve {
    const char* what;
    int iterationLimit;
    bool logged;
    int code;
  } order[] = {
      {"alone", 20000, false, 0},
      {"stopped at 3 iterations, logged", 3, true, 2016},
      {"after the stopped one", 20000, false, 0},
      {"logged", 20000, true, 0},
      {"after the logged one", 20000, false, 0},
  };
  int aloneIterations = -1;
  double aloneX = 0.0;
  std::vector<int> lines(std::size(order), 0);
  // Every model lives to the end, so that a line sent to an earlier one
  // would be counted.
  std::vector<QuorvModel*> kept;
  for (size_t k = 0; k < std::size(order); ++k) {
    const Solve& c = order[k];
    SCOPED_TRACE(c.what);
    QuorvModel* m = fresh_model();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_ITRLMT, c.iterationLimit), 0);
    if (c.logged) {
      ASSERT_EQ(QVsetModelLogfunc(m, count_line, &lines[k]), 0);
    }
    ASSERT_EQ(rosenbrock().load(m, 2, {-10, -10}, {10, 10}, nullptr, start.data()), 0);
    const std::vector<int> before = lines;
    int status = -1;
    EXPECT_EQ(QVoptimize(m, 0, &status), c.code);
    // Lines reach only the model that logs, and only while it solves.
    for (size_t j = 0; j < std::size(order); ++j)
      if (j != k) {
        EXPECT_EQ(lines[j], before[j]) << j;
      }
    if (c.logged) {
      EXPECT_GT(lines[k], 0);
    }
    int iterations = -1;
    ASSERT_EQ(QVgetInfo(m, QV_IINFO_NLP_ITER, &iterations), 0);
    if (c.code == 0) {
      EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
      if (aloneIterations < 0) {
        aloneIterations = iterations;
        aloneX = m->sol->x[0];
      }
      // The same model from the same start: the same path.
      EXPECT_EQ(iterations, aloneIterations);
      EXPECT_EQ(m->sol->x[0], aloneX);
    }
    kept.push_back(m);
  }
  for (QuorvModel* m : kept) EXPECT_EQ(QVdeleteModel(&m), 0);
}

}  // namespace

namespace {

// A feasible point takes the best one's place only when it is better: a
// worse objective in the model's own sense leaves the best point alone.
TEST(BestPoint, AFeasiblePointReplacesTheBestOnlyWhenBetter) {
  struct Case {
    double bestViolation, bestObjective, violation, objective, sense;
    bool replaces;
  } cases[] = {
      {-1.0, 0.0, 1e-3, 5.0, 1.0, true},   // no best point yet
      {1e-3, 1.0, 1e-4, 2.0, 1.0, true},   // less violated
      {1e-4, 1.0, 1e-4, 0.5, 1.0, true},   // lower when minimizing
      {1e-4, 1.0, 1e-4, 2.0, 1.0, false},  // higher when minimizing
      {1e-4, 1.0, 1e-4, 2.0, -1.0, true},  // higher when maximizing
      {1e-4, 1.0, 1e-4, 0.5, -1.0, false}, // lower when maximizing
      {1e-4, 1.0, 1e-4, 1.0, 1.0, false},  // the same point again
  };
  for (const Case& c : cases)
    EXPECT_EQ(conopt3_better_point(c.bestViolation, c.bestObjective, c.violation, c.objective,
                                   c.sense),
              c.replaces)
        << c.objective << " against " << c.bestObjective << ", sense " << c.sense;
}

}  // namespace

namespace {

// The iteration limit holds for the whole series of attempts, not for each:
// over a model no point satisfies (x0^2 + x1^2 + 1 <= 0) the first attempt
// ends without a point and the next one starts from where it stopped (67
// iterations in all without a limit). A limit past the first attempt's
// iterations but short of the series' stops the series at the limit; each
// attempt given the whole limit ran all 67.
TEST_F(LoadFixture, AttemptsShareTheIterationLimit) {
  Lists l;
  l.numbers = {1.0};
  l.objective(1, {V, 0, V, 1, ADD});
  l.row('L', {V, 0, SQR, V, 1, SQR, ADD, N, 0, ADD});
  const std::vector<double> start = {0.5, 0.5};
  ASSERT_EQ(l.load(model_, 2, {-10, -10}, {10, 10}, nullptr, start.data()), 0);
  int status = -1;
  (void)QVoptimize(model_, 0, &status);
  int whole = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NLP_ITER, &whole), 0);
  const int limit = 55;
  ASSERT_GT(whole, limit);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, limit), 0);
  (void)QVoptimize(model_, 0, &status);
  int limited = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NLP_ITER, &limited), 0);
  EXPECT_LE(limited, limit);
  EXPECT_NE(status, QV_STATUS_LOCAL_OPTIMUM);
}

}  // namespace
