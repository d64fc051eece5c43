// A local solve under a finite cutoff, as the global search runs its
// working model once it has an incumbent: the objective column capped just
// below the incumbent, so that usually no point lies past the cap. The
// cutoff changes how soon such a solve gives up, never its verdict: a
// model with no point past the cap still ends without a feasible point,
// one with a point still ends at it.
#include <gtest/gtest.h>

#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int SQR = EP_SQR;
// The six-hump camel's least value, at (0.0898, -0.7126) and its mirror.
constexpr double kCamelLeast = -1.0316284534898774;

struct Ending {
  int32_t status = 0, iterations = 0;
  double z = 0.0;
};

class CutoffSolveTest : public LoadFixture {
 protected:
  // min z subject to camel(x0, x1) - z = 0, x0 in [-2, 2], x1 in [-1, 1],
  // z in [-10, cap], from a start in the basin of the optimum.
  void load(QuorvModel* m, double cap) {
    Lists l;
    l.numbers = {4.0, 2.1, 3.0};
    l.objective(1, {V, 2});
    l.row('E', {N, 0, V, 0, SQR, MUL, N, 1, V, 0, SQR, SQR, MUL, SUB, V, 0, SQR, V, 0, SQR, SQR,
                MUL, N, 2, DIV, ADD, V, 0, V, 1, MUL, ADD, N, 0, V, 1, SQR, MUL, SUB, N, 0, V, 1,
                SQR, SQR, MUL, ADD, V, 2, SUB});
    const double start[] = {0.3, -0.4, 0.0};
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, 0), 0);
    ASSERT_EQ(l.load(m, 3, {-2, -1, -10}, {2, 1, cap}, nullptr, start), 0);
  }
  Ending solve(double cap, bool cutoff) {
    QuorvModel* m = fresh_model();
    load(m, cap);
    if (cutoff) {
      EXPECT_EQ(QVsetModelDouParameter(m, QV_DPARAM_SOLVER_CUTOFFVAL, cap), 0);
    }
    int status = -1;
    EXPECT_EQ(QVoptimize(m, 0, &status), 0);
    Ending e;
    if (m->sol != nullptr) {
      e.status = m->sol->model_status;
      e.iterations = m->sol->nlpIter;
      e.z = m->sol->x[2];
    }
    QVdeleteModel(&m);
    return e;
  }
};

bool feasible(int32_t status) {
  return status == QV_STATUS_OPTIMUM || status == QV_STATUS_LOCAL_OPTIMUM ||
         status == QV_STATUS_FEASIBLE || status == QV_STATUS_GLOBAL_OPTIMUM;
}

TEST_F(CutoffSolveTest, VerdictStaysAndAHopelessSolveEndsSooner) {
  struct Case {
    const char* what;
    double cap;
    bool hasPoint;
  };
  const Case cases[] = {
      // The search's cap once the incumbent is the optimum: 0.99 of the
      // optimality tolerance below it, infeasible by about 1e-6.
      {"cap just below the least value", kCamelLeast - 0.99e-6, false},
      {"cap well below it", kCamelLeast - 0.5, false},
      {"cap above it", kCamelLeast + 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ending plain = solve(c.cap, false);
    const Ending cut = solve(c.cap, true);
    EXPECT_EQ(feasible(plain.status), c.hasPoint);
    EXPECT_EQ(feasible(cut.status), c.hasPoint);
    if (c.hasPoint) {
      EXPECT_NEAR(cut.z, plain.z, 1e-6);
      EXPECT_NEAR(cut.z, kCamelLeast, 1e-6);
    } else {
      EXPECT_LE(cut.iterations, plain.iterations);
    }
  }
}

}  // namespace
