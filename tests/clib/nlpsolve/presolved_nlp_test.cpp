// QVoptimize on quadratic and nonlinear models with presolve on and off: the
// nonlinear frame solves the reduced model and postsolves its point, which
// must be the optimum the model gives unreduced.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "pnplib/column_lp.h"
#include "pnplib/lp/genpre.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::Col;
using presolvetest::Term;

struct Result {
  int rc = -1;
  int status = -1;
  double objective = 0.0;
  std::vector<double> x;
  std::vector<double> y;
  int method = -1;
  int reducedCols = 0;  // columns of the reduced model solved, 0 for none
};

// A fresh model in its own environment, loaded column by column.
class Solve {
 public:
  Solve() {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    model_ = QVcreateModel(env_, &code);
  }
  ~Solve() {
    genpre_set_initial_change_flags(0);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }
  Solve(const Solve&) = delete;
  Solve& operator=(const Solve&) = delete;

  QuorvModel* model() { return model_; }
  int load(const char* types, const std::vector<double>& b, const std::vector<Col>& cols,
           const std::vector<Term>& terms = {}, int sense = 1) {
    n_ = static_cast<int>(cols.size());
    const int rc = presolvetest::load_columns(model_, sense, types, b, cols);
    if (rc != 0 || terms.empty()) return rc;
    return presolvetest::load_terms(model_, terms);
  }
  Result optimize(int method) {
    Result out;
    out.rc = QVoptimize(model_, method, &out.status);
    out.x.assign(static_cast<size_t>(n_), 0.0);
    (void)QVgetPrimalSolution(model_, out.x.data());
    out.y.assign(static_cast<size_t>(model_->numRows), 0.0);
    (void)QVgetDualSolution(model_, out.y.data());
    (void)QVgetObjective(model_, &out.objective);
    (void)QVgetInfo(model_, QV_IINFO_METHOD, &out.method);
    out.reducedCols = model_->sol != nullptr ? model_->sol->rdVars : 0;
    return out;
  }

 private:
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  int n_ = 0;
};

bool optimal(int status) {
  return status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_LOCAL_OPTIMUM ||
         status == QV_STATUS_OPTIMUM;
}

// x0 fixed at 2 (its square folds into the constant, its product with x1
// into x1's cost), the free singleton x3 substituted through x3 - x1 = 1,
// x2 <= 8 a singleton row: min -x1 + x3 + 4 x2 + 2 x0^2 + x0 x1 + x1^2 +
// x2^2 + x1 x2 subject to x0 + x1 + x2 >= 3.
void load_qp(Solve* s) {
  ASSERT_EQ(s->load("GEL", {3, 1, 8},
                    {{0, 2, 2, {{0, 1}}},
                     {-1, 0, 10, {{0, 1}, {1, -1}}},
                     {4, 0, 10, {{0, 1}, {2, 1}}},
                     {1, -kInf, kInf, {{1, 1}}}},
                    {{-1, 0, 0, 4}, {-1, 0, 1, 1}, {-1, 1, 1, 2}, {-1, 2, 2, 2}, {-1, 1, 2, 1}}),
            0);
}

// Row 0: x0 - 2 x1 + x2 = 4 with x0 an implied-free singleton entering the
// objective only through x0 x1; row 1: x1 + x2 >= 1. On the row the objective
// 3 x0 + x1 + x0 x1 + x1^2 + x2^2 is 12 + 11 x1 - 3 x2 + 3 x1^2 - x1 x2 + x2^2,
// least at x1 = 0, x2 = 1.5: 9.75 with x0 = 2.5.
void load_substituted_qp(Solve* s) {
  ASSERT_EQ(s->load("EG", {4, 1},
                    {{3, -100, 100, {{0, 1}}},
                     {1, 0, 10, {{0, -2}, {1, 1}}},
                     {0, 0, 10, {{0, 1}, {1, 1}}}},
                    {{-1, 0, 1, 1}, {-1, 1, 1, 2}, {-1, 2, 2, 2}}),
            0);
}

// The same, maximising the negated objective.
void load_substituted_qp_max(Solve* s) {
  ASSERT_EQ(s->load("EG", {4, 1},
                    {{-3, -100, 100, {{0, 1}}},
                     {-1, 0, 10, {{0, -2}, {1, 1}}},
                     {0, 0, 10, {{0, 1}, {1, 1}}}},
                    {{-1, 0, 1, -1}, {-1, 1, 1, -2}, {-1, 2, 2, -2}}, -1),
            0);
}

TEST(PresolvedQuadratic, PresolveOnAndOffReachTheSameOptimum) {
  struct Case {
    const char* name;
    void (*load)(Solve*);
    int method;
    bool substitute;
  };
  const Case cases[] = {
      {"barrier", load_qp, 0, false},
      {"local solver", load_qp, 4, false},
      {"local solver, singleton substituted out of the objective", load_substituted_qp, 4, true},
      {"local solver, singleton substituted out of a maximised objective", load_substituted_qp_max,
       4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve off, on;
    c.load(&off);
    c.load(&on);
    ASSERT_EQ(QVsetModelIntParameter(off.model(), QV_IPARAM_LP_PRELEVEL, 0), 0);
    ASSERT_EQ(QVsetModelIntParameter(on.model(), QV_IPARAM_LP_PRELEVEL, 126), 0);
    genpre_set_initial_change_flags(c.substitute ? GENPRE_CHANGE_SPQ : 0);
    const Result a = off.optimize(c.method);
    const Result b = on.optimize(c.method);
    genpre_set_initial_change_flags(0);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    EXPECT_TRUE(optimal(a.status)) << a.status;
    EXPECT_EQ(b.status, a.status);
    EXPECT_NEAR(b.objective, a.objective, 1e-6);
    for (size_t j = 0; j < a.x.size(); ++j) EXPECT_NEAR(b.x[j], a.x[j], 1e-5) << "column " << j;
    for (size_t i = 0; i < a.y.size(); ++i) EXPECT_NEAR(b.y[i], a.y[i], 1e-5) << "row " << i;
    EXPECT_EQ(a.reducedCols, 0);
    EXPECT_GT(b.reducedCols, 0);
    EXPECT_LT(b.reducedCols, static_cast<int>(a.x.size()));
    if (c.substitute) {
      EXPECT_NEAR(std::fabs(b.objective), 9.75, 1e-6);
      EXPECT_NEAR(b.x[0], 2.5, 1e-5);
      EXPECT_EQ(b.reducedCols, 2);
    }
  }
}

// x0 fixed at 2 and x1 <= 10 cannot meet x0 + x1 >= 30: presolve finds the
// model infeasible. With IUSOL set the whole model is solved instead, which
// finds no optimum either.
TEST(PresolvedQuadratic, InfeasibleVerdictStandsOrTheWholeModelIsSolved) {
  for (const int iusol : {0, 1}) {
    SCOPED_TRACE(iusol);
    Solve s;
    ASSERT_EQ(s.load("GG", {30, 0},
                     {{0, 2, 2, {{0, 1}}}, {0, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 10, {{1, 1}}}},
                     {{-1, 1, 1, 2}, {-1, 2, 2, 2}}),
              0);
    ASSERT_EQ(QVsetModelIntParameter(s.model(), QV_IPARAM_LP_PRELEVEL, 126), 0);
    ASSERT_EQ(QVsetModelIntParameter(s.model(), QV_IPARAM_SOLVER_IUSOL, iusol), 0);
    const Result r = s.optimize(4);
    EXPECT_FALSE(optimal(r.status)) << r.status;
    if (iusol == 0) {
      EXPECT_EQ(r.status, QV_STATUS_INFEASIBLE);
    }
    EXPECT_EQ(r.reducedCols, 0);
  }
}

// A nonlinear model through its evaluation callbacks: row 0 x2 = 3, row 1
// x0 x1 + x1^2 + x2 <= 10 with x0 fixed at 2, objective (x3 - 0.5)^2 - x1.
// The optimum has x1 = -1 + sqrt(8), x3 = 0.5.
struct Calls {
  bool failAtZero = false;  // the objective cannot be evaluated where x1 is 0
  double x1Weight = 1.0;    // the objective's term -w x1
};

int nl_fde(QuorvModel*, void* user, int base, int row, int mode, double* x, int, int* vars,
           int nVars, double* value, double* partials, int* error) {
  const auto* calls = static_cast<const Calls*>(user);
  const int r = row - base;
  if (r < 0 && calls->failAtZero && x[1] == 0.0) {
    if (error != nullptr) ++*error;
    return 0;
  }
  if (mode != 2) {
    *value = r < 0 ? (x[3] - 0.5) * (x[3] - 0.5) - calls->x1Weight * x[1]
             : r == 1 ? x[0] * x[1] + x[1] * x[1] + x[2]
                      : x[2];
  }
  if (mode > 1 && partials != nullptr) {
    for (int k = 0; k < nVars; ++k) {
      const int j = vars[k] - base;
      double d = 0.0;
      if (r < 0) d = j == 3 ? 2 * (x[3] - 0.5) : j == 1 ? -calls->x1Weight : 0;
      else if (r == 1) d = j == 0 ? x[1] : j == 1 ? x[0] + 2 * x[1] : j == 2 ? 1 : 0;
      else d = j == 2 ? 1 : 0;
      partials[j] = d;
    }
  }
  return 0;
}

int nl_hess(QuorvModel*, void*, int row, double*, double* direction, double*, double*, int,
            int nVars, int* vars, double* values) {
  for (int k = 0; k < nVars; ++k) {
    const int j = vars[k];
    values[k] = row < 0 ? (j == 3 ? 2 * direction[3] : 0)
                : row == 1 ? (j == 0 ? direction[1] : j == 1 ? direction[0] + 2 * direction[1] : 0)
                           : 0;
  }
  return 0;
}

void load_nlp(Solve* s, Calls* calls) {
  ASSERT_EQ(s->load("EL", {3, 10},
                    {{0, 2, 2, {{1, 0}}},
                     {0, 0, 10, {{1, 0}}},
                     {0, -kInf, kInf, {{0, 1}, {1, 1}}},
                     {0, -5, 5, {}}}),
            0);
  QuorvModel* m = s->model();
  const int starts[] = {0, 1, 2, 2, 2}, counts[] = {1, 1, 0, 0}, rows[] = {1, 1};
  const int objCols[] = {1, 3};
  ASSERT_EQ(QVloadNLPData(m, starts, counts, nullptr, rows, 2, objCols, nullptr), 0);
  ASSERT_EQ(QVsetFDECallback(m, nl_fde, calls), 0);
  ASSERT_EQ(QVsetHessdccalc(m, nl_hess, calls), 0);
  const double start[] = {2, 1, 3, 0};
  ASSERT_EQ(QVloadVarStartPoint(m, start), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, 7), 0);
}

TEST(PresolvedNonlinear, PresolveOnAndOffReachTheSameOptimum) {
  Calls calls;
  Solve off, on;
  load_nlp(&off, &calls);
  load_nlp(&on, &calls);
  ASSERT_EQ(QVsetModelIntParameter(off.model(), QV_IPARAM_NLP_PRELEVEL, 0), 0);
  ASSERT_EQ(QVsetModelIntParameter(on.model(), QV_IPARAM_NLP_PRELEVEL, 126), 0);
  const Result a = off.optimize(0);
  const Result b = on.optimize(0);
  ASSERT_EQ(a.rc, 0);
  ASSERT_EQ(b.rc, 0);
  EXPECT_TRUE(optimal(a.status)) << a.status;
  EXPECT_EQ(b.status, a.status);
  const double x1 = -1 + std::sqrt(8.0);
  EXPECT_NEAR(a.objective, -x1, 1e-6);
  EXPECT_NEAR(b.objective, a.objective, 1e-6);
  EXPECT_EQ(a.reducedCols, 0);
  EXPECT_EQ(b.reducedCols, 2);
  const std::vector<double> expect = {2, x1, 3, 0.5};
  for (size_t j = 0; j < expect.size(); ++j) EXPECT_NEAR(b.x[j], expect[j], 1e-5) << "column " << j;
}

// The objective's only nonlinear column x3 fixed: presolve evaluates the
// objective's constant part at a point with x1 at 0, where the callback
// refuses. That is no verdict on the model, which is solved without presolve.
TEST(PresolvedNonlinear, ObjectiveThatCannotBeEvaluatedWhenFixedIsSolvedUnreduced) {
  Calls calls;
  calls.failAtZero = true;
  calls.x1Weight = 0.0;
  Solve s;
  ASSERT_EQ(s.load("EL", {3, 10},
                   {{0, 2, 2, {{1, 0}}},
                    {0, 0.5, 10, {{1, 0}}},
                    {0, -kInf, kInf, {{0, 1}, {1, 1}}},
                    {0, 0.5, 0.5, {}}}),
            0);
  QuorvModel* m = s.model();
  const int starts[] = {0, 1, 2, 2, 2}, counts[] = {1, 1, 0, 0}, rows[] = {1, 1};
  const int objCols[] = {3};
  ASSERT_EQ(QVloadNLPData(m, starts, counts, nullptr, rows, 1, objCols, nullptr), 0);
  ASSERT_EQ(QVsetFDECallback(m, nl_fde, &calls), 0);
  ASSERT_EQ(QVsetHessdccalc(m, nl_hess, &calls), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, 7), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, 126), 0);
  const double start[] = {2, 1, 3, 0.5};
  ASSERT_EQ(QVloadVarStartPoint(m, start), 0);
  const Result r = s.optimize(0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_NE(r.status, QV_STATUS_UNBOUNDED);
  EXPECT_NE(r.status, QV_STATUS_INFEASIBLE_OR_UNBOUNDED);
  EXPECT_TRUE(optimal(r.status)) << r.status;
  EXPECT_NEAR(r.objective, 0.0, 1e-6);
  EXPECT_EQ(r.reducedCols, 0);
}

// The presolved copy is solved in the model's place and must keep the
// model's limits, also those set after it was built: no time at all stops the
// solve with the time-limit code, with presolve on as with it off; and an
// iteration limit lowered between two solves binds the second one.
TEST(PresolvedNonlinear, CopyKeepsTheLimitsTheModelHasAtEachSolve) {
  Calls calls;
  for (const int level : {0, 126}) {
    SCOPED_TRACE(level);
    Solve s;
    load_nlp(&s, &calls);
    QuorvModel* m = s.model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, level), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, 0), 0);
    EXPECT_EQ(s.optimize(0).rc, QVERR_TIME_LIMIT);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, -1), 0);
    const Result free = s.optimize(0);
    ASSERT_EQ(free.rc, 0);
    EXPECT_TRUE(optimal(free.status)) << free.status;
    int iterations = 0;
    ASSERT_EQ(QVgetInfo(m, QV_IINFO_NLP_ITER, &iterations), 0);
    ASSERT_GT(iterations, 2);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_ITRLMT, 1), 0);
    const double start[] = {2, 1, 3, 0};
    ASSERT_EQ(QVloadVarStartPoint(m, start), 0);
    (void)s.optimize(0);
    ASSERT_EQ(QVgetInfo(m, QV_IINFO_NLP_ITER, &iterations), 0);
    EXPECT_LE(std::abs(iterations), 2);
  }
}

}  // namespace
