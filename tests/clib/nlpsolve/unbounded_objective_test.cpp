// Nonlinear models whose objective falls without bound, solved through
// QVoptimize with the default derivative settings (no second derivatives, so
// the local solver approximates the Hessian): the local solve and the
// multistart end on the status of an unbounded model well inside the
// iteration limit, also from a start far out where the iterates of the
// approximated Hessian only creep; a model with an optimum keeps it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr double kInf = 1e30;
// Far above what any of these solves needs, far below what a solve that
// creeps for ever would use: such a solve ends on this limit instead.
constexpr int kIterationLimit = 400;
constexpr double kRunOff = 1e20;  // an objective past this is unbounded

struct Model {
  const char* name;
  Lists lists;
  int n;
  std::vector<double> lower, upper;
};

// The engine's form of MIN = -X*X; X >= 1 (a row, X >= 0 as its bound).
Model negated_square() {
  Model m{"min -x*x, x >= 1", {}, 1, {0.0}, {kInf}};
  m.lists.numbers = {1.0};
  m.lists.objective(1, {V, 0, NEG, V, 0, MUL});
  m.lists.row('G', {V, 0, N, 0, SUB});
  return m;
}

// MAX = X*X; X >= 2.
Model maximised_square() {
  Model m{"max x*x, x >= 2", {}, 1, {0.0}, {kInf}};
  m.lists.numbers = {2.0};
  m.lists.objective(-1, {V, 0, V, 0, MUL});
  m.lists.row('G', {V, 0, N, 0, SUB});
  return m;
}

// MIN = -(X^4) + Y with X free and only Y bounded (-3 <= Y <= 3, its row
// Y + 3 >= 0).
Model quartic() {
  Model m{"min -(x^4) + y, x free", {}, 2, {-kInf, -3.0}, {kInf, 3.0}};
  m.lists.numbers = {4.0, 3.0};
  m.lists.objective(1, {V, 0, N, 0, POW, NEG, V, 1, ADD});
  m.lists.row('G', {V, 1, N, 1, ADD});
  return m;
}

// MIN = -X*X - Y; X >= 1 with Y in [0, 2]: Y soon reaches its bound while
// X runs off.
Model square_and_bounded() {
  Model m{"min -x*x - y, x >= 1, y <= 2", {}, 2, {0.0, 0.0}, {kInf, 2.0}};
  m.lists.numbers = {1.0};
  m.lists.objective(1, {V, 0, NEG, V, 0, MUL, V, 1, SUB});
  m.lists.row('G', {V, 0, N, 0, SUB});
  return m;
}

// MIN = (X - 2)^2 + 1; X >= 1: the optimum 1 at X = 2.
Model shifted_square() {
  Model m{"min (x-2)^2 + 1, x >= 1", {}, 1, {0.0}, {kInf}};
  m.lists.numbers = {2.0, 1.0};
  m.lists.objective(1, {V, 0, N, 0, SUB, V, 0, N, 0, SUB, MUL, N, 1, ADD});
  m.lists.row('G', {V, 0, N, 1, SUB});
  return m;
}

// MIN = -X*X; X <= 1e6 as a row and X free: the objective falls steeply
// until the row stops it, at -1e12.
Model square_under_row() {
  Model m{"min -x*x, x <= 1e6 as a row", {}, 1, {-kInf}, {kInf}};
  m.lists.numbers = {1e6, 1.0};
  m.lists.objective(1, {V, 0, NEG, V, 0, MUL});
  m.lists.row('L', {V, 0, N, 0, SUB});
  m.lists.row('G', {V, 0, N, 1, SUB});
  return m;
}

class UnboundedObjective : public LoadFixture {
 protected:
  // Loads the model with a start point and solves it with the local solver
  // (maxLocal 0) or the multistart with that many local solves.
  int solve(const Model& m, double start, int maxLocal, int* status) {
    model_ = fresh_model();
    std::vector<double> x0(m.n, start);
    EXPECT_EQ(m.lists.load(model_, m.n, m.lower, m.upper, nullptr, x0.data()), 0);
    EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_ITRLMT, kIterationLimit), 0);
    EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVER, maxLocal > 0 ? 9 : 7), 0);
    if (maxLocal > 0) {
      EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_MAXLOCALSEARCH, maxLocal), 0);
    }
    return QVoptimize(model_, 0, status);
  }
  int iterations() {
    int v = -1;
    EXPECT_EQ(QVgetInfo(model_, QV_IINFO_NLP_ITER, &v), 0);
    return v;
  }
};

TEST_F(UnboundedObjective, LocalSolveEndsUnboundedAtAFeasiblePointPastTheLargestValue) {
  struct Case {
    Model model;
    double start;
  };
  // 1.2345678806 is the engine's mark of a column without a value; 7.57e9
  // lies where the multistart starts local solves inside its bound cap, and
  // from there the iterates creep.
  const Case cases[] = {
      {negated_square(), 1.2345678806304932},
      {negated_square(), 7.56994e9},
      {maximised_square(), 1.2345678806304932},
      {maximised_square(), 7.56994e9},
      {quartic(), 1.2345678806304932},
      {quartic(), -5e4},
      {square_and_bounded(), 7.56994e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model.name) + " from " + std::to_string(c.start));
    int status = -1;
    ASSERT_EQ(solve(c.model, c.start, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_UNBOUNDED);
    EXPECT_LT(iterations(), kIterationLimit);
    double f = 0.0;
    ASSERT_EQ(QVgetObjective(model_, &f), 0);
    EXPECT_LT(c.model.lists.sense * f, -kRunOff);
    // The point reported keeps the rows and bounds.
    std::vector<double> x(c.model.n), slack(c.model.lists.rows());
    ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
    ASSERT_EQ(QVgetSlacks(model_, slack.data()), 0);
    for (int j = 0; j < c.model.n; ++j) {
      EXPECT_GE(x[j], c.model.lower[j]);
      EXPECT_LE(x[j], c.model.upper[j]);
    }
    for (int i = 0; i < c.model.lists.rows(); ++i) {
      const char type = c.model.lists.conTypes[i];
      if (type == 'G') {
        EXPECT_LE(slack[i], 1e-7) << i;
      }
      if (type == 'L') {
        EXPECT_GE(slack[i], -1e-7) << i;
      }
    }
  }
}

TEST_F(UnboundedObjective, ModelsWithAnOptimumKeepIt) {
  struct Case {
    Model model;
    double objective, x;
  };
  const Case cases[] = {
      {shifted_square(), 1.0, 2.0},
      {square_under_row(), -1e12, 1e6},
  };
  for (const Case& c : cases) {
    for (int maxLocal : {0, 5}) {
      SCOPED_TRACE(std::string(c.model.name) + ", local solves " + std::to_string(maxLocal));
      int status = -1;
      ASSERT_EQ(solve(c.model, 1.2345678806304932, maxLocal, &status), 0);
      EXPECT_EQ(status, QV_STATUS_LOCAL_OPTIMUM);
      double f = 0.0, x = 0.0;
      ASSERT_EQ(QVgetObjective(model_, &f), 0);
      ASSERT_EQ(QVgetPrimalSolution(model_, &x), 0);
      EXPECT_NEAR(f, c.objective, 1e-6 * std::max(1.0, std::fabs(c.objective)));
      EXPECT_NEAR(x, c.x, 1e-6 * c.x);
    }
  }
}

// The multistart's local solves start inside its bound cap (1e10), where
// the objective is already near -1e20, and each of them ends unbounded. The
// search stores the feasible best trial points of its rounds, though, and
// installs the best of them as a feasible point: at the cap for a bounded
// column, and on the free column's centre for the quartic.
TEST_F(UnboundedObjective, MultistartEndsWithinItsIterationLimit) {
  struct Case {
    Model model;
    bool atCap;
  };
  const Case cases[] = {
      {negated_square(), true},
      {maximised_square(), true},
      {quartic(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.name);
    int status = -1;
    ASSERT_EQ(solve(c.model, 1.2345678806304932, 5, &status), 0);
    EXPECT_EQ(status, QV_STATUS_FEASIBLE);
    EXPECT_LT(iterations(), kIterationLimit);
    int passes = -1;
    ASSERT_EQ(QVgetInfo(model_, QV_IINFO_MSW_PASS, &passes), 0);
    EXPECT_LE(passes, 5);
    if (!c.atCap) continue;
    // The stored trial point lies at the cap, where x*x is 1e20 to rounding.
    double f = 0.0;
    ASSERT_EQ(QVgetObjective(model_, &f), 0);
    EXPECT_LT(c.model.lists.sense * f, -(1.0 - 1e-9) * kRunOff);
  }
}

}  // namespace
