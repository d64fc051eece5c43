// How a global search ends: the limits and their codes, an infeasible
// model, a relaxation that stays nonlinear, the log at each print level,
// the caller's settings after the call, and the bound that the progress
// callback sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/gop_params.h"
#include "clib/base/qverr.h"
#include "gop_fixture.h"
#include "tests/support/stepping_clock.h"
#include "quorv.h"

namespace {

using goptest::Lists;
using goptest::N;
using goptest::num;
using goptest::V;

int collect(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

class GopExit : public goptest::GopModelTest {
 protected:
  // min -x0 - x1 s.t. x0 x1 <= 4 over [0, 6] x [0, 4]: -20/3 at (6, 2/3); a
  // local solve from (1, 4) stops at -5.
  QuorvModel* st_e01() {
    Lists l;
    const int four = num(l, 4);
    l.objective(1, {V, 0, EP_NEGATE, V, 1, EP_MINUS});
    l.row('L', {V, 0, V, 1, EP_MULTIPLY, N, four, EP_MINUS});
    return load(l, {0, 0}, {6, 4}, nullptr, {1, 4});
  }
};

TEST_F(GopExit, BranchLimitZeroStopsInTheFirstPass) {
  QuorvModel* m = st_e01();
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(m, collect, &log), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_BRANCH_LIMIT, 0), 0);
  int status = -1;
  EXPECT_EQ(QVsolveGOP(m, &status), 2039);
  EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM);
  ASSERT_NE(m->gopsol, nullptr);
  EXPECT_EQ(m->gopsol->gop_iter, 1);
  EXPECT_NE(log.find("\n\n*** Max. Allowable Execution Branches Expired *** \n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("REACHING EXECUTION BRANCH LIMIT\n\n"), std::string::npos);
  EXPECT_EQ(m->GOPPam->in_gop, 0);
}

// A model without a feasible point, whose relaxations are linear: the
// search empties its store and says so.
TEST_F(GopExit, InfeasibleModel) {
  Lists l;
  const int five = num(l, 5);
  l.objective(1, {V, 0});
  l.row('G', {V, 0, V, 0, EP_MULTIPLY, N, five, EP_MINUS});  // x^2 >= 5 with x <= 2
  QuorvModel* m = load(l, {0}, {2});
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(m, collect, &log), 0);
  int status = -1;
  EXPECT_EQ(QVsolveGOP(m, &status), 0);
  EXPECT_EQ(status, QV_STATUS_INFEASIBLE);
  EXPECT_NE(log.find("NO FEASIBLE SOLUTION IN ORIGINAL MODEL\n\n"), std::string::npos) << log;
}

// A relaxation that keeps a nonlinear row bounds nothing rigorously: the
// call says so with 2038 and never claims a global optimum. (The optimum
// lies at the lower bound, where the objective's own bound proves it once a
// point is known: the presolving step is left out, so that the box loop
// meets the relaxation without a point.)
TEST_F(GopExit, NonlinearRelaxationIsNoProof) {
  Lists l;
  l.numbers = {10.0, 2.0, 1.0};
  l.objective(1, {V, 0});
  l.row('L', {N, 2, V, 0, EP_PTD, EP_EXP, N, 0, EP_MINUS});
  QuorvModel* m = load(l, {0.2}, {0.8});
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_PRELEVEL, 1022 & ~2), 0);
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(m, collect, &log), 0);
  int status = -1;
  EXPECT_EQ(QVsolveGOP(m, &status), 2038);
  EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_EQ(log.find("GLOBAL OPTIMUM is found"), std::string::npos) << log;
}

TEST_F(GopExit, LogAtEachPrintLevel) {
  const struct {
    int level;
    bool logs;
  } cases[] = {{0, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    QuorvModel* m = st_e01();
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(m, collect, &log), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_PRINTLEVEL, c.level), 0);
    int status = -1;
    ASSERT_EQ(QVsolveGOP(m, &status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    if (!c.logs) {
      EXPECT_TRUE(log.empty()) << log;
      continue;
    }
    for (const char* line :
         {"\nStarting Quorv GOP for Global Optimization ...\n",
          "\n\n  #ITERs    TIME(s)    LOWER BOUND     UPPER BOUND    BOXES\n\n",
          "\n\n*** Global Optimization Sucessfully Terminated *** \n",
          "\n\nGLOBAL OPTIMUM is found\n", "Number of global B&B iter    : "})
      EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// The caller's settings after the call are those before it, except the
// sub-solvers' print levels, which stay at 0.
TEST_F(GopExit, SettingsPutBack) {
  QuorvModel* m = st_e01();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, 1000), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 3), 0);
  ASSERT_EQ(QVsetModelDouParameter(m, QV_DPARAM_MIP_RELINTTOL, 0.25), 0);
  int autoderiv = 0, crash = 0, reform = 0;
  double delta = 0.0;
  QVgetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, &autoderiv);
  QVgetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, &crash);
  QVgetModelIntParameter(m, QV_IPARAM_GOP_ALGREFORMMD, &reform);
  QVgetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, &delta);
  int status = -1;
  ASSERT_EQ(QVsolveGOP(m, &status), 0);
  int v = 0;
  double d = 0.0;
  QVgetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, &v);
  EXPECT_EQ(v, 1000);
  QVgetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, &v);
  EXPECT_EQ(v, 3);
  QVgetModelDouParameter(m, QV_DPARAM_MIP_RELINTTOL, &d);
  EXPECT_EQ(d, 0.25);
  QVgetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, &v);
  EXPECT_EQ(v, autoderiv);
  QVgetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, &v);
  EXPECT_EQ(v, crash);
  QVgetModelIntParameter(m, QV_IPARAM_GOP_ALGREFORMMD, &v);
  EXPECT_EQ(v, reform);
  QVgetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, &d);
  EXPECT_EQ(d, delta);
  for (const int id : {QV_IPARAM_LP_PRINTLEVEL, QV_IPARAM_NLP_PRINTLEVEL,
                       QV_IPARAM_MIP_PRINTLEVEL}) {
    QVgetModelIntParameter(m, id, &v);
    EXPECT_EQ(v, 0) << id;
  }
  EXPECT_EQ(m->GOPPam->in_gop, 0);
  // The call and its reduced-bound run on the same model.
  EXPECT_EQ(m->GOPPam->gop_runs, 2);
}

// The progress callback sees the bound of a minimization rise and never
// pass the optimum.
struct Seen {
  std::vector<double> bounds;
};
int watch(QuorvModel* m, int, void* data) {
  if (m->gopsol != nullptr) static_cast<Seen*>(data)->bounds.push_back(m->gopsol->bestbound);
  return 0;
}

TEST_F(GopExit, CallbackSeesTheBoundBelowTheOptimum) {
  QuorvModel* m = st_e01();
  Seen seen;
  ASSERT_EQ(QVsetCallback(m, watch, &seen), 0);
  int status = -1;
  ASSERT_EQ(QVsolveGOP(m, &status), 0);
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  ASSERT_FALSE(seen.bounds.empty());
  for (const double b : seen.bounds) EXPECT_LE(b, -20.0 / 3.0 + 1e-5);
  EXPECT_NEAR(seen.bounds.back(), -20.0 / 3.0, 1e-5);
}

}  // namespace

namespace {

// An equation-solving model over free columns has its nonlinear columns'
// bounds limited to BNDLIM at the root box when its largest linear
// coefficient is within BNDLIM; a larger coefficient may need a root beyond
// the limit and leaves them open. x0 x1 = 2, c x0 - x1 = 1 (root (2, 1) for
// c = 1), stopped in its first pass: the bounds left behind are the root
// box's.
TEST_F(GopExit, EquationSolvingRootBoxLimitedByTheLargestCoefficient) {
  for (const double c : {1.0, 500.0}) {
    SCOPED_TRACE(c);
    Lists l;
    const int two = num(l, 2), one = num(l, 1), coef = num(l, c);
    l.objective(1, {N, num(l, 0)});
    l.row('E', {V, 0, V, 1, EP_MULTIPLY, N, two, EP_MINUS});
    l.row('E', {N, coef, V, 0, EP_MULTIPLY, V, 1, EP_MINUS, N, one, EP_MINUS});
    QuorvModel* m = load(l, {-1e30, -1e30}, {1e30, 1e30});
    ASSERT_EQ(QVsetModelDouParameter(m, QV_DPARAM_GOP_BNDLIM, 100), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_BRANCH_LIMIT, 0), 0);
    // Without the presolving step's local solves, which would solve it
    // before the root box.
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_PRELEVEL, 1020), 0);
    int status = -1;
    const int rc = QVsolveGOP(m, &status);
    const VariableTable& v = m->instr->variables;
    ASSERT_NE(v.lowerCopy, nullptr);
    EXPECT_EQ(rc, QVERR_GOP_BRANCH_LIMIT);
    const double reach = c <= 100 ? 100 : 1e30;
    for (int j = 0; j < 2; ++j) {
      EXPECT_GE(v.lowerCopy[j], -reach) << j;
      EXPECT_LE(v.upperCopy[j], reach) << j;
      EXPECT_TRUE(v.lowerCopy[j] < -reach / 2 || v.upperCopy[j] > reach / 2) << j;
    }
  }
}

}  // namespace

namespace {

// Styblinski and Tang's function, sum (x^4 - 16 x^2 + 5 x) / 2, in five
// variables over [-5, 5]^5 from 0: hundreds of boxes to prove its optimum.
goptest::Lists styblinski_tang(int n) {
  Lists l;
  const int four = num(l, 4), sixteen = num(l, 16), five = num(l, 5), half = num(l, 0.5);
  goptest::Words obj = {N, num(l, 0)};
  for (int j = 0; j < n; ++j)
    for (int w : {V, j, N, four, EP_POWER, N, sixteen, V, j, EP_SQR, EP_MULTIPLY, EP_MINUS, N,
                  five, V, j, EP_MULTIPLY, EP_PLUS, EP_PLUS})
      obj.push_back(w);
  for (int w : {N, half, EP_MULTIPLY}) obj.push_back(w);
  l.objective(1, obj);
  l.row('L', {V, 0, N, five, EP_MINUS});
  return l;
}

// A time limit of two seconds ends the search with 2017, its incumbent (no
// worse than the start) and the report of the limit, as soon as a whole third
// second has begun, on a clock the test steps at every reading (and at every
// progress callback, so that each local solve's iterations take time too);
// continuous, with some integers and all integer. A local solve that kept no
// limit of its own (the presolved copy of a working model once did) ran on
// past the deadline: 6 and 22 s on these clocks; the MIP solves of the
// integer models, each with its own limit of up to 120 s, ran for minutes.
TEST_F(GopExit, TimeLimitEndsTheSearchOnTime) {
  struct Case {
    int64_t step;  // microseconds per clock reading
    const char* types;
  };
  const Case cases[] = {{200, nullptr}, {1000, nullptr}, {1000, "CCICI"}, {1000, "IIIII"}};
  for (const auto& [step, types] : cases) {
    SCOPED_TRACE(step);
    SCOPED_TRACE(types != nullptr ? types : "continuous");
    QuorvModel* m = load(styblinski_tang(5), std::vector<double>(5, -5), std::vector<double>(5, 5),
                         types, std::vector<double>(5, 0.0));
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_TIMLIM, 2), 0);
    ASSERT_EQ(QVsetCallback(m, [](QuorvModel*, int, void*) {
                (void)timer_now();
                return 0;
              }, nullptr), 0);
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(m, collect, &log), 0);
    int status = -1, rc = -1;
    double took = 0;
    {
      const testclock::SteppingClock clock(step);
      rc = QVsolveGOP(m, &status);
      took = testclock::stepped_seconds();
    }
    EXPECT_EQ(rc, QVERR_TIME_LIMIT);
    EXPECT_GE(took, 3.0);
    EXPECT_LT(took, 3.1);
    EXPECT_TRUE(status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_FEASIBLE) << status;
    EXPECT_NE(log.find("\n\n*** Max. Allowable Execution Time Expired *** \n"), std::string::npos);
    EXPECT_NE(log.find("REACHING EXECUTION TIME LIMIT\n\n"), std::string::npos);
    std::vector<double> x(5);
    double mipObj = 0;
    ASSERT_EQ(types != nullptr ? QVgetMIPSolution(m, &mipObj, x.data())
                               : QVgetPrimalSolution(m, x.data()),
              0);
    double f = 0;
    for (double v : x) f += (v * v * v * v - 16 * v * v + 5 * v) / 2;
    EXPECT_NEAR(f, m->gopsol->bestobj, 1e-6 * std::max(1.0, std::fabs(f)));
    EXPECT_LE(f, 0.0);
  }
}

}  // namespace
