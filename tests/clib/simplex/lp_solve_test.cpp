// Small linear programs with known answers solved through QVoptimize: every
// row type, free, boxed, fixed and flipped columns, a badly scaled row whose
// dual must come back unscaled, maximisation, an infeasible and an unbounded
// model, a cycling example, the iteration limit and a callback's stop, and an
// optimum of the scaled LP that must also hold in the model's own units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dense_columns.h"
#include "quorv.h"

namespace {

constexpr double INF = QV_INFINITY;

struct LpCase {
  const char* name;
  int sense;
  double objConst;
  std::vector<double> c;
  std::string types;
  std::vector<double> b;
  std::vector<std::vector<double>> a;  // one vector per row
  std::vector<double> lower, upper;
  int status;
  double obj;
  std::vector<double> x, y;
  // Expected basis: per column B basic, L at lower, U at upper, F free at
  // zero; per row B basic, N nonbasic.
  std::string colBasis, rowBasis;
};

void PrintTo(const LpCase& c, std::ostream* os) { *os << c.name; }

const LpCase CASES[] = {
    {"every_row_type",
     1, 10.0, {1, 2, 3}, "LGEN", {10, 5, 3, 0},
     {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, -1}},
     {0, 0, 0}, {INF, INF, INF},
     QV_STATUS_OPTIMUM, 18.0, {2, 3, 0}, {0, 1, 1, 0}, "BBL", "BNNB"},
    {"maximise_at_upper_bound",
     -1, 0.0, {3, 2}, "LL", {4, 9},
     {{1, 1}, {1, 3}},
     {0, 0}, {3, INF},
     QV_STATUS_OPTIMUM, 11.0, {3, 1}, {2, 0}, "UB", "NB"},
    {"maximise_with_g_and_e_rows",
     -1, 0.0, {-2, -4, 1}, "GEL", {2, 1, 4},
     {{1, 1, 0}, {0, -1, 1}, {0, 0, 1}},
     {0, 0, 0}, {INF, INF, INF},
     QV_STATUS_OPTIMUM, -3.0, {2, 0, 1}, {-2, 1, 0}, "BLB", "NNB"},
    // x0 has no lower bound (solved negated), x1 is free, x2 has no lower
    // bound and ends basic.
    {"free_and_flipped_columns",
     1, 0.0, {-2, 1, 1}, "GLG", {-1, 10, -5},
     {{-1, 1, 0}, {1, 1, 0}, {0, 0, 1}},
     {-INF, -INF, -INF}, {4, INF, 10},
     QV_STATUS_OPTIMUM, -10.0, {4, 3, -5}, {1, 0, 1}, "UBB", "NBN"},
    // Bounds of +-1e20 are finite to the model but beyond the simplex's
    // bound infinity: x1 is solved negated, as one with no lower bound, x2
    // as a free column; neither rests at a bound it cannot hold.
    {"huge_finite_bounds",
     1, 0.0, {-5, 6, 2}, "EGE", {8, -5.5, -12},
     {{1, 0, 0}, {0, 1, 0}, {0, 0, -2}},
     {-INF, -1e20, -1e20}, {INF, -4, 1e20},
     QV_STATUS_OPTIMUM, -61.0, {8, -5.5, 6}, {-5, 6, -1}, "BBB", "NNN"},
    {"boxed_shifted_and_fixed_columns",
     1, 0.0, {1, -1, 3}, "E", {2},
     {{1, 1, 1}},
     {-3, -1, 0.5}, {5, 1, 0.5},
     QV_STATUS_OPTIMUM, 1.0, {0.5, 1, 0.5}, {1}, "BUL", "N"},
    // Coefficients from 1e-3 to 1e5: the scaled solve must report the duals
    // and reduced costs of the model as given.
    {"badly_scaled_rows",
     1, 0.0, {1, 1, 1000}, "GL", {4000, 0.01},
     {{1000, 2000, 1e5}, {0.001, 0.001, 0}},
     {0, 0, 0}, {INF, INF, INF},
     QV_STATUS_OPTIMUM, 2.0, {0, 2, 0}, {0.0005, 0}, "LBL", "NB"},
    // Beale's example, on which the textbook simplex cycles.
    {"beale_cycling",
     -1, 0.0, {0.75, -20, 0.5, -6}, "LLL", {0, 0, 1},
     {{0.25, -8, -1, 9}, {0.5, -12, -0.5, 3}, {0, 0, 1, 0}},
     {0, 0, 0, 0}, {INF, INF, INF, INF},
     QV_STATUS_OPTIMUM, 1.25, {1, 0, 1, 0}, {0, 1.5, 1.25}, "BLBL", "BNN"},
    {"infeasible",
     1, 0.0, {1, 1}, "LG", {1, 3},
     {{1, 1}, {1, 1}},
     {0, 0}, {INF, INF},
     QV_STATUS_INFEASIBLE, 0, {}, {}, "", ""},
    // The dual simplex proves the dual infeasible, which leaves open whether
    // the primal is unbounded or infeasible; the primal's ray settles it.
    {"unbounded",
     1, 0.0, {-1, -1}, "L", {1},
     {{1, -1}},
     {0, 0}, {INF, INF},
     QV_STATUS_UNBOUNDED, 0, {}, {}, "", ""},
};

class LpSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr) << code;
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr) << code;
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // A fresh, empty model in place of the current one.
  void renew() {
    ASSERT_EQ(QVdeleteModel(&model_), 0);
    int code = -1;
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr) << code;
  }

  void load(const LpCase& lp) {
    const int m = static_cast<int>(lp.b.size());
    const int n = static_cast<int>(lp.c.size());
    const DenseColumns a(lp.a, m, n);
    ASSERT_EQ(QVloadLPData(model_, m, n, lp.sense, lp.objConst, lp.c.data(), lp.b.data(),
                           lp.types.c_str(), a.count(), a.start.data(), nullptr,
                           a.values.data(), a.rows.data(), lp.lower.data(), lp.upper.data()),
              0);
    // These are tests of the simplex: nothing may be solved before it.
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  }

  int info(int id) {
    int v = -999;
    EXPECT_EQ(QVgetInfo(model_, id, &v), 0) << id;
    return v;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want,
                     const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_NEAR(got[k], want[k], 1e-7 * (1.0 + std::fabs(want[k]))) << what << " " << k;
}

class LpTable : public LpSolve, public ::testing::WithParamInterface<LpCase> {
 protected:
  void check_known_answer(const LpCase& lp, int method);
};

// The free choice (the dual) and the primal reach the same answers; an
// unbounded model is told apart from an infeasible one by the ray, which the
// primal finds after the dual's "dual infeasible".
TEST_P(LpTable, SolvesToTheKnownAnswer) {
  for (int method : {0, 1}) {
    SCOPED_TRACE(method == 0 ? "free choice" : "primal");
    renew();
    check_known_answer(GetParam(), method);
  }
}

void LpTable::check_known_answer(const LpCase& lp, int method) {
  load(lp);
  const int m = static_cast<int>(lp.b.size());
  const int n = static_cast<int>(lp.c.size());
  const int want = lp.status;
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, method, &status), 0);
  EXPECT_EQ(status, want);
  EXPECT_EQ(info(QV_IINFO_MODEL_STATUS), want);
  if (lp.status == QV_STATUS_INFEASIBLE) {
    EXPECT_EQ(info(QV_IINFO_PRIMAL_STATUS), QV_STATUS_INFEASIBLE);
    return;
  }
  if (want == QV_STATUS_UNBOUNDED) {
    EXPECT_EQ(info(QV_IINFO_PRIMAL_STATUS), QV_STATUS_UNBOUNDED);
    return;
  }
  if (want != QV_STATUS_OPTIMUM) {
    // No solution to report.
    double obj;
    EXPECT_EQ(QVgetObjective(model_, &obj), 2009);
    return;
  }
  EXPECT_EQ(info(QV_IINFO_PRIMAL_STATUS), QV_STATUS_OPTIMUM);
  EXPECT_EQ(info(QV_IINFO_DUAL_STATUS), QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_EQ(info(QV_IINFO_BASIC_STATUS), QV_STATUS_OPTIMUM);
  EXPECT_EQ(info(QV_IINFO_METHOD), method == 1 ? 1 : 2);  // primal or dual simplex

  double obj = 0.0;
  ASSERT_EQ(QVgetObjective(model_, &obj), 0);
  EXPECT_NEAR(obj, lp.obj, 1e-7 * (1.0 + std::fabs(lp.obj)));

  std::vector<double> x(n), y(m), slack(m), d(n);
  ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
  ASSERT_EQ(QVgetDualSolution(model_, y.data()), 0);
  ASSERT_EQ(QVgetSlacks(model_, slack.data()), 0);
  ASSERT_EQ(QVgetReducedCosts(model_, d.data()), 0);
  expect_near_all(x, lp.x, "x");
  expect_near_all(y, lp.y, "dual");

  // Slacks are rhs minus activity for every row type; reduced costs are
  // c - A'y with the duals as given, in the model's own sense.
  std::vector<double> wantSlack(m), wantD(n);
  for (int i = 0; i < m; ++i) {
    wantSlack[i] = lp.b[i];
    for (int j = 0; j < n; ++j) wantSlack[i] -= lp.a[i][j] * lp.x[j];
  }
  for (int j = 0; j < n; ++j) {
    wantD[j] = lp.c[j];
    for (int i = 0; i < m; ++i) wantD[j] -= lp.a[i][j] * lp.y[i];
  }
  expect_near_all(slack, wantSlack, "slack");
  expect_near_all(d, wantD, "reduced cost");

  std::vector<int> cstat(n), rstat(m);
  ASSERT_EQ(QVgetBasis(model_, cstat.data(), rstat.data()), 0);
  std::vector<int> seen(m, 0);
  for (int j = 0; j < n; ++j) {
    const char want = lp.colBasis[j];
    if (want == 'B') {
      ASSERT_GE(cstat[j], 0) << "column " << j;
      ASSERT_LT(cstat[j], m) << "column " << j;
      ++seen[cstat[j]];
    } else {
      EXPECT_EQ(cstat[j], want == 'L' ? -1 : want == 'U' ? -2 : -3) << "column " << j;
    }
  }
  for (int i = 0; i < m; ++i) {
    if (lp.rowBasis[i] == 'B') {
      ASSERT_GE(rstat[i], 0) << "row " << i;
      ASSERT_LT(rstat[i], m) << "row " << i;
      ++seen[rstat[i]];
    } else {
      EXPECT_EQ(rstat[i], -1) << "row " << i;
    }
  }
  for (int p = 0; p < m; ++p) EXPECT_EQ(seen[p], 1) << "basis position " << p;
}

INSTANTIATE_TEST_SUITE_P(SmallModels, LpTable, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<LpCase>& info) {
                           return std::string(info.param.name);
                         });

// An iteration limit of 0 lets the first iteration finish and then stops
// with the limit's code; the values reached are still reported.
TEST_F(LpSolve, IterationLimitZeroStopsAfterTheFirstIteration) {
  const LpCase& lp = CASES[0];
  load(lp);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_ITRLMT, 0), 0);
  int status = -1;
  EXPECT_EQ(QVoptimize(model_, 0, &status), 2016);
  EXPECT_EQ(status, QV_STATUS_LOADED);
  EXPECT_EQ(info(QV_IINFO_SIM_ITER), 1);
  std::vector<double> x(lp.c.size());
  EXPECT_EQ(QVgetPrimalSolution(model_, x.data()), 0);

  // Without the limit the same model solves.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_ITRLMT, -1), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_RESTART, 1), 0);
  EXPECT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);
}

// A column whose cost is tiny against its entries in a badly scaled row:
//   min -eps x0 + x1 + x2,  big x0 + x1 <= big,  x1 + x2 >= 1.
// Scaling shrinks x0's reduced cost below the scaled optimality tolerance
// while in the model's units it still misses the tolerance, so an optimum of
// the scaled LP with x0 at 0 is 1 and off by eps. The solve must go on until
// the result is optimal in the model as given: x0 = 1, x2 = 1, 1 - eps.
TEST_F(LpSolve, OptimumHoldsInTheUnscaledModel) {
  struct Case {
    double big, eps;
  };
  const Case cases[] = {{1e6, 2e-7}, {1e6, 1e-6}, {1e8, 5e-7}, {1e8, 3e-6}};
  for (const Case& k : cases) {
    const LpCase lp{"tiny_cost_in_badly_scaled_row", 1, 0.0, {-k.eps, 1, 1}, "LG", {k.big, 1},
                    {{k.big, 1, 0}, {0, 1, 1}}, {0, 0, 0}, {INF, INF, INF},
                    QV_STATUS_OPTIMUM, 0.0, {}, {}, "", ""};
    for (int method : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "big " << k.big << " eps " << k.eps << " method "
                                      << method);
      renew();
      load(lp);
      int status = -1;
      ASSERT_EQ(QVoptimize(model_, method, &status), 0);
      EXPECT_EQ(status, QV_STATUS_OPTIMUM);
      double obj = 0.0;
      ASSERT_EQ(QVgetObjective(model_, &obj), 0);
      EXPECT_NEAR(obj, 1.0 - k.eps, 1e-10);
      std::vector<double> x(3), d(3);
      ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
      ASSERT_EQ(QVgetReducedCosts(model_, d.data()), 0);
      EXPECT_NEAR(x[0], 1.0, 1e-7);
      // Every reduced cost of a column at its lower bound within tolerance.
      for (int j = 0; j < 3; ++j) {
        if (x[j] < 1e-9) {
          EXPECT_GE(d[j], -1e-7) << j;
        }
      }

      // The same through a warm start: with x0's cost +eps the optimum is
      // x0 = 0 at 1; from that basis, with the cost turned to -eps, the
      // re-solve must also reach 1 - eps.
      renew();
      LpCase flipped = lp;
      flipped.c[0] = k.eps;
      load(flipped);
      ASSERT_EQ(QVoptimize(model_, method, &status), 0);
      ASSERT_EQ(QVgetObjective(model_, &obj), 0);
      EXPECT_NEAR(obj, 1.0, 1e-10);
      const int var = 0;
      const double c0 = -k.eps;
      ASSERT_EQ(QVmodifyObjective(model_, 1, &var, &c0), 0);
      ASSERT_EQ(QVoptimize(model_, method, &status), 0);
      EXPECT_EQ(status, QV_STATUS_OPTIMUM);
      ASSERT_EQ(QVgetObjective(model_, &obj), 0);
      EXPECT_NEAR(obj, 1.0 - k.eps, 1e-10) << "warm start";
    }
  }
}

// A row reachable only through a coefficient far below the pivot tolerance:
//   min x0,  x0 - a x1 = -1e-6,  x0, x1 >= 0  (unscaled).
// The dual's pivot row offers x1 only with the tiny entry, yet x1 has room
// enough (x1 = 1e-6 / a): the LP is feasible with the optimum 0 and must not
// be called infeasible by either method.
TEST_F(LpSolve, TinyEntryOnAnUnboundedColumnIsNoProofOfInfeasibility) {
  for (double a : {1e-9, 1e-10, 1e-11, 1e-12}) {
    const LpCase lp{"tiny_entry_reaches_the_row", 1, 0.0, {1, 0}, "E", {-1e-6},
                    {{1, -a}}, {0, 0}, {INF, INF},
                    QV_STATUS_OPTIMUM, 0.0, {}, {}, "", ""};
    for (int method : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "a " << a << " method " << method);
      renew();
      load(lp);
      ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_SCALE, 0), 0);
      int status = -1;
      ASSERT_EQ(QVoptimize(model_, method, &status), 0);
      EXPECT_EQ(status, QV_STATUS_OPTIMUM);
      std::vector<double> x(2);
      ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
      EXPECT_NEAR(x[0] - a * x[1], -1e-6, 1e-9);
      EXPECT_GE(x[1], 0.0);
    }
  }
}

struct Stopper {
  int calls = 0;
  int simplexCalls = 0;
};

int stop_at_once(QuorvModel*, int location, void* data) {
  auto* s = static_cast<Stopper*>(data);
  ++s->calls;
  if (location == 1) ++s->simplexCalls;
  return 1;
}

// A progress callback that asks to stop ends the dual simplex with the
// interrupt code and no solution.
TEST_F(LpSolve, CallbackStopEndsTheSolve) {
  load(CASES[6]);
  Stopper stopper;
  ASSERT_EQ(QVsetCallback(model_, stop_at_once, &stopper), 0);
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
  int status = -1;
  EXPECT_EQ(QVoptimize(model_, 0, &status), 2023);
  EXPECT_EQ(status, QV_STATUS_LOADED);
  EXPECT_GE(stopper.simplexCalls, 1);
  int err = 0;
  EXPECT_EQ(QVgetInfo(model_, QV_IINFO_ERR_OPTIM, &err), 0);
  EXPECT_EQ(err, 2023);
}

}  // namespace
