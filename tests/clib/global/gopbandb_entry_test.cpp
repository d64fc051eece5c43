// The entry of the global optimizer: its argument checks, the one-solve
// short cuts for linear and integer-linear models with the global record
// filled from the solve, the caller's limits put back, and the log it
// writes at each print level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbandb_state.h"
#include "gop_fixture.h"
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

class GopEntry : public goptest::GopModelTest {
 protected:
  // max 3x0 + 2x1 s.t. x0 + x1 <= 4, x0 + 3x1 <= 6, x in [0, 3] x [0, 10]:
  // 11 at (3, 1); with x1 integer and x0 <= 2.5 the integer optimum is 9.5.
  QuorvModel* lp(const char* types = nullptr, double x0up = 3.0) {
    Lists l;
    const int three = num(l, 3), two = num(l, 2), four = num(l, 4), six = num(l, 6);
    l.objective(-1, {V, 0, N, three, EP_MULTIPLY, V, 1, N, two, EP_MULTIPLY, EP_PLUS});
    l.row('L', {V, 0, V, 1, EP_PLUS, N, four, EP_MINUS});
    l.row('L', {V, 0, V, 1, N, three, EP_MULTIPLY, EP_PLUS, N, six, EP_MINUS});
    return load(l, {0, 0}, {x0up, 10}, types);
  }
};

TEST_F(GopEntry, ArgumentChecks) {
  int status = -7;
  EXPECT_EQ(QVsolveGOP(nullptr, &status), 2010);
  EXPECT_EQ(QVsolveGOP_ref(nullptr, &status), 2010);
  QuorvModel* none = nullptr;
  EXPECT_EQ(QVsolveGOP_ref(&none, &status), 2010);
  EXPECT_EQ(QVsolveGOP(empty_model(), &status), 2031);
  EXPECT_EQ(status, -7);

  // Quadratic data without instruction lists: no search can run.
  QuorvModel* m = empty_model();
  const double c[] = {1, 1}, b[] = {1}, a[] = {1, 1}, lo[] = {0, 0}, up[] = {1, 1};
  const int starts[] = {0, 1, 2}, rows[] = {0, 0};
  ASSERT_EQ(QVloadLPData(m, 1, 2, 1, 0.0, c, b, "L", 2, starts, nullptr, a, rows, lo, up), 0);
  const int qr[] = {-1}, q1[] = {0}, q2[] = {1};
  const double qc[] = {-1.0};
  ASSERT_EQ(QVloadQCData(m, 1, qr, q1, q2, qc), 0);
  EXPECT_EQ(QVsolveGOP(m, &status), 2033);
  EXPECT_EQ(m->GOPPam->in_gop, 0);
}

// One solve settles a model without nonlinear terms; the global record
// reports it as the search's answer and the caller's limits are put back.
TEST_F(GopEntry, ShortCuts) {
  const struct {
    const char* name;
    const char* types;
    double x0up;
    const char* line;
    double best;
  } cases[] = {
      {"LP", nullptr, 3.0, "\nThe problem is LP\n", 11.0},
      {"ILP", "CI", 2.5, "\nThe problem is an ILP\n", 9.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuorvModel* m = lp(c.types, c.x0up);
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(m, collect, &log), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, 77), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_MIP_TIMLIM, 55), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_MIP_BRANCH_LIMIT, 33), 0);
    int status = -1;
    ASSERT_EQ(QVsolveGOP(m, &status), 0);
    // The line comes first; the solve's own log may follow it.
    EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
    EXPECT_EQ(log.find("Starting Quorv GOP"), std::string::npos);
    ASSERT_NE(m->gopsol, nullptr);
    EXPECT_EQ(m->gopsol->GOPstatus, status);
    EXPECT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM) << status;
    EXPECT_NEAR(m->gopsol->bestobj, c.best, 1e-9);
    EXPECT_NEAR(m->gopsol->bestbound, c.best, 1e-9);
    EXPECT_EQ(m->gopsol->opt_gap, 0.0);
    int v = 0;
    QVgetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, &v);
    EXPECT_EQ(v, 77);
    QVgetModelIntParameter(m, QV_IPARAM_MIP_TIMLIM, &v);
    EXPECT_EQ(v, 55);
    QVgetModelIntParameter(m, QV_IPARAM_MIP_BRANCH_LIMIT, &v);
    EXPECT_EQ(v, 33);
    // The short cut starts no global run.
    EXPECT_EQ(m->GOPPam->in_gop, 0);
    EXPECT_EQ(m->GOPPam->gop_runs, 0);
  }
}

// The short cut at print level 0 writes nothing; without a status pointer
// the answer is in the global record alone.
TEST_F(GopEntry, ShortCutSilentAtPrintLevelZero) {
  QuorvModel* m = lp();
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(m, collect, &log), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
  ASSERT_EQ(QVsolveGOP(m, nullptr), 0);
  EXPECT_TRUE(log.empty()) << log;
  ASSERT_NE(m->gopsol, nullptr);
  EXPECT_NEAR(m->gopsol->bestobj, 11.0, 1e-9);
}

// A failed solve of the short cut is no answer: its code comes back once
// the global record holds what the solve left (an LP stopped by its
// iteration limit, an integer program stopped by the caller's callback).
int stop(QuorvModel*, int, void*) { return 1; }

TEST_F(GopEntry, ShortCutPassesTheSolversCode) {
  const struct {
    const char* name;
    const char* types;
    bool interrupt;
    int code;
  } cases[] = {
      {"LP at its iteration limit", nullptr, false, 2016},
      {"ILP interrupted", "CI", true, 2023},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuorvModel* m = lp(c.types, 2.5);
    if (c.interrupt)
      ASSERT_EQ(QVsetCallback(m, stop, nullptr), 0);
    else
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SPLEX_ITRLMT, 0), 0);
    int status = -1;
    EXPECT_EQ(QVsolveGOP(m, &status), c.code);
    ASSERT_NE(m->gopsol, nullptr);
    EXPECT_EQ(m->gopsol->GOPstatus, status);
    EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM);
  }
}

// The relaxed-bound mode's bits on Om: 8 sets its feasibility tolerance to
// the search's FLTTOL; 2 its optimality, nonlinear feasibility and
// integrality tolerances, with its presolves off; 0 leaves it as it was.
TEST_F(GopEntry, RelaxedBoundModeSetsOmsTolerances) {
  const int dou[] = {QV_DPARAM_SOLVER_FEASTOL, QV_DPARAM_SOLVER_OPTTOL, QV_DPARAM_NLP_FEASTOL,
                     QV_DPARAM_MIP_INTTOL, QV_DPARAM_MIP_RELINTTOL};
  const int pre[] = {QV_IPARAM_LP_PRELEVEL, QV_IPARAM_NLP_PRELEVEL, QV_IPARAM_MIP_PRELEVEL};
  const struct {
    int mode;
    bool dou[5];
    bool presolveOff;
  } cases[] = {{8, {true, false, false, false, false}, false},
               {2, {false, true, true, true, true}, true},
               {0, {false, false, false, false, false}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    QuorvModel* om = lp();
    double before[5];
    for (int i = 0; i < 5; ++i) ASSERT_EQ(QVgetModelDouParameter(om, dou[i], &before[i]), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(QVsetModelIntParameter(om, pre[i], 2), 0);
    gopbandb_om_tolerances(om, c.mode, 3e-11);
    gopbandb_om_presolve(om, c.mode, 3e-11);
    for (int i = 0; i < 5; ++i) {
      double v = 0;
      ASSERT_EQ(QVgetModelDouParameter(om, dou[i], &v), 0);
      EXPECT_EQ(v, c.dou[i] ? 3e-11 : before[i]) << dou[i];
    }
    for (int i = 0; i < 3; ++i) {
      int v = -1;
      ASSERT_EQ(QVgetModelIntParameter(om, pre[i], &v), 0);
      EXPECT_EQ(v, c.presolveOff ? 0 : 2) << pre[i];
    }
  }
}

}  // namespace
