// Integer models with quadratic and nonlinear rows through QVsolveMIP,
// checked against enumeration of the integers with one local solve of the
// continuous rest for each assignment. The continuous rest of every case is
// convex once the integers are fixed, or its local solve from the middle of
// the box reaches its optimum, so the enumeration's value is the optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int SQR = EP_SQR;
constexpr int EXP = EP_EXP;
constexpr int LN = EP_LN;

struct Case {
  const char* name;
  Lists lists;
  int n;
  std::vector<double> lo, up;
  std::string types;  // 'I' or 'C' per column
  std::vector<double> start = {};  // the search's start point; empty: the lower bounds
};

// min (x-2.7)^2 + (y-1.6)^2 over x^2 + y^2 <= 9, x + y >= 2; x integer.
Case circle() {
  Lists l;
  l.numbers = {2.7, 1.6, 9.0, 2.0};
  l.objective(1, {V, 0, N, 0, SUB, SQR, V, 1, N, 1, SUB, SQR, ADD});
  l.row('L', {V, 0, SQR, V, 1, SQR, ADD, N, 2, SUB});
  l.row('G', {V, 0, V, 1, ADD, N, 3, SUB});
  return {"quadratic rows", l, 2, {0, 0}, {5, 5}, "IC"};
}

// The circle's model with a column w, costed and held at 1 by a row of its
// own: the presolve fixes w and the search runs on the reduced model, whose
// nonlinear rows are evaluated through the user's columns.
Case circle_with_fixed_column() {
  Lists l;
  l.numbers = {2.7, 1.6, 9.0, 2.0, 1.0};
  l.objective(1, {V, 0, N, 0, SUB, SQR, V, 1, N, 1, SUB, SQR, ADD, V, 2, ADD});
  l.row('L', {V, 0, SQR, V, 1, SQR, ADD, N, 2, SUB});
  l.row('G', {V, 0, V, 1, ADD, N, 3, SUB});
  l.row('E', {V, 2, N, 4, SUB});
  return {"a column the presolve fixes", l, 3, {0, 0, 0}, {5, 5, 5}, "ICC"};
}

// min x + 2.2y over x*y >= 3 (not convex as a whole); x integer: the
// relaxation's optimum (x = sqrt(3/2.2)) is not integral and the best
// integer is x = 3, value 5.2.
Case hyperbola() {
  Lists l;
  l.numbers = {2.2, 3.0};
  l.objective(1, {V, 0, N, 0, V, 1, MUL, ADD});
  l.row('G', {V, 0, V, 1, MUL, N, 1, SUB});
  return {"product row", l, 2, {1, 0}, {6, 10}, "IC"};
}

// max 3y - exp(x/2) - (z-1.4)^2 over y <= ln(1+x); x and z integer: best at
// x = 2, z = 1.
Case logarithm() {
  Lists l;
  l.numbers = {3.0, 0.5, 1.4, 1.0};
  l.objective(-1, {N, 0, V, 1, MUL, N, 1, V, 0, MUL, EXP, SUB, V, 2, N, 2, SUB, SQR, SUB});
  l.row('L', {V, 1, N, 3, V, 0, ADD, LN, SUB});
  return {"general nonlinear row", l, 3, {0, 0, 0}, {8, 10, 4}, "ICI"};
}

// min -x1 x2 + 3 y1 + 2 y2 over x1 <= 4 y1, x2 <= 3 y2, x1 + x2 <= 5,
// x1^2 + x2 <= 10; y binary, from x = (0.5, 0.5), y = (1, 1): the
// relaxation's point has y fractional, and rounding y while keeping its x
// gives -1.248264 at (2.4583, 2.5417); with y held at (1, 1) the continuous
// rest reaches -1.25 at (2.5, 2.5).
Case switched_product() {
  Lists l;
  l.numbers = {-1, 3, 2, 4, 5, 10};
  l.objective(1, {N, 0, V, 0, MUL, V, 1, MUL, N, 1, V, 2, MUL, ADD, N, 2, V, 3, MUL, ADD});
  l.row('L', {V, 0, N, 3, V, 2, MUL, SUB});
  l.row('L', {V, 1, N, 1, V, 3, MUL, SUB});
  l.row('L', {V, 0, V, 1, ADD, N, 4, SUB});
  l.row('L', {V, 0, N, 2, POW, V, 1, ADD, N, 5, SUB});
  return {"product switched by binaries", l, 4, {0, 0, 0, 0}, {5, 5, 1, 1}, "CCII",
          {0.5, 0.5, 1, 1}};
}

QuorvModel* new_model(QuorvEnv* env) {
  int code = 0;
  QuorvModel* m = QVcreateModel(env, &code);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
  return m;
}

double objective_at(QuorvEnv* env, const Case& c, const std::vector<double>& lo,
                    const std::vector<double>& up, bool* solved) {
  QuorvModel* m = new_model(env);
  std::vector<double> start(c.n);
  for (int j = 0; j < c.n; ++j) start[j] = lo[j] == up[j] ? lo[j] : 0.5 * (lo[j] + up[j]);
  double f = NAN;
  int status = -1;
  *solved = c.lists.load(m, c.n, lo, up, nullptr, start.data()) == 0 &&
            QVoptimize(m, 0, &status) == 0 &&
            (status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_OPTIMUM ||
             status == QV_STATUS_GLOBAL_OPTIMUM) &&
            QVgetObjective(m, &f) == 0;
  QVdeleteModel(&m);
  return f;
}

// The best value over every integer assignment, each with a local solve.
double enumerate(QuorvEnv* env, const Case& c) {
  const int sense = c.lists.sense;
  double best = NAN;
  std::vector<double> lo = c.lo, up = c.up;
  std::vector<int> ints;
  for (int j = 0; j < c.n; ++j)
    if (c.types[j] == 'I') ints.push_back(j);
  std::vector<double> value(ints.size());
  for (size_t k = 0; k < ints.size(); ++k) value[k] = c.lo[ints[k]];
  for (;;) {
    for (size_t k = 0; k < ints.size(); ++k) lo[ints[k]] = up[ints[k]] = value[k];
    bool solved = false;
    const double f = objective_at(env, c, lo, up, &solved);
    if (solved && (std::isnan(best) || sense * f < sense * best)) best = f;
    size_t k = 0;
    for (; k < ints.size(); ++k) {
      if (++value[k] <= c.up[ints[k]]) break;
      value[k] = c.lo[ints[k]];
    }
    if (k == ints.size()) break;
  }
  return best;
}

TEST(MipNonlinear, SearchMatchesEnumerationWithALocalSolveEach) {
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  for (const Case& c : {circle(), hyperbola(), logarithm(), switched_product(),
                        circle_with_fixed_column()}) {
    SCOPED_TRACE(c.name);
    const double expected = enumerate(env, c);
    ASSERT_FALSE(std::isnan(expected));

    QuorvModel* m = new_model(env);
    std::vector<double> start = c.start.empty() ? c.lo : c.start;
    ASSERT_EQ(c.lists.load(m, c.n, c.lo, c.up, c.types.c_str(), start.data()), 0);
    int status = -1;
    ASSERT_EQ(QVsolveMIP(m, &status), 0);
    EXPECT_TRUE(status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM ||
                status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_FEASIBLE)
        << status;
    double f = NAN;
    ASSERT_EQ(QVgetInfo(m, QV_DINFO_MIP_OBJ, &f), 0);
    EXPECT_NEAR(f, expected, 1e-5 * (1 + std::fabs(expected)));
    std::vector<double> x(c.n);
    ASSERT_EQ(QVgetMIPPrimalSolution(m, x.data()), 0);
    for (int j = 0; j < c.n; ++j) {
      if (c.types[j] == 'I') {
        EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << j;
      }
      EXPECT_GE(x[j], c.lo[j] - 1e-7) << j;
      EXPECT_LE(x[j], c.up[j] + 1e-7) << j;
    }
    // The search puts the model's start point back as it was.
    std::vector<double> after(c.n, -1.0);
    ASSERT_EQ(QVgetVarStartPoint(m, after.data()), 0);
    EXPECT_EQ(after, start);
    QVdeleteModel(&m);
  }
  QVdeleteEnv(&env);
}

}  // namespace

namespace {

// Quadratic rows held as quadratic data (a diagonal term c adds c * x^2 / 2,
// an off-diagonal one c * xi * xj):
// - min -x - 2y - z over x^2 + y^2 <= 10, x + y + z <= 5; x, y integer in
//   [0, 5], z in [0, 0.7]: the integer points in the circle with the most
//   x + 2y are (1, 3), and z takes its bound: -7.7;
// - min x + 2.2y over x*y >= 3 (and x <= 6 as a row), x integer in [1, 6], y in [0, 10], not
//   convex: the barrier cannot take its relaxations and the general solver
//   does; the answer is x = 3, y = 1, 5.2 (as with the rows as lists).
TEST(MipNonlinear, QuadraticRowDataGoesThroughTheSearch) {
  struct QcCase {
    const char* name;
    int rows, cols;
    std::vector<double> c, b;
    const char* rowTypes;
    std::vector<int> starts, matRows;
    std::vector<double> a, lo, up;
    std::vector<int> qr, q1, q2;
    std::vector<double> qv;
    const char* colTypes;
    double objective;
    std::vector<double> x;
    bool local;
  };
  const QcCase cases[] = {
      {"convex circle", 2, 3, {-1, -2, -1}, {10, 5}, "LL", {0, 1, 2, 3}, {1, 1, 1}, {1, 1, 1},
       {0, 0, 0}, {5, 5, 0.7}, {0, 0}, {0, 1}, {0, 1}, {2, 2}, "IIC", -7.7, {1, 3, 0.7}, false},
      {"product", 2, 2, {1, 2.2}, {3, 6}, "GL", {0, 1, 1}, {1}, {1}, {1, 0}, {6, 10}, {0}, {0},
       {1}, {1}, "IC", 5.2, {3, 1}, true},
  };
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  for (const QcCase& k : cases) {
    SCOPED_TRACE(k.name);
    QuorvModel* m = QVcreateModel(env, &code);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(QVloadLPData(m, k.rows, k.cols, 1, 0.0, k.c.data(), k.b.data(), k.rowTypes,
                           static_cast<int>(k.a.size()), k.starts.data(), nullptr,
                           k.a.data(), k.matRows.data(), k.lo.data(),
                           k.up.data()),
              0);
    ASSERT_EQ(QVloadQCData(m, static_cast<int>(k.qv.size()), k.qr.data(), k.q1.data(),
                           k.q2.data(), k.qv.data()),
              0);
    ASSERT_EQ(QVloadVarType(m, k.colTypes), 0);
    int status = -1;
    ASSERT_EQ(QVsolveMIP(m, &status), 0);
    // Relaxations the barrier solves are convex; those of the general
    // solver end at local optima, and so does the search.
    EXPECT_EQ(status, k.local ? QV_STATUS_LOCAL_OPTIMUM : QV_STATUS_GLOBAL_OPTIMUM);
    double f = NAN;
    ASSERT_EQ(QVgetInfo(m, QV_DINFO_MIP_OBJ, &f), 0);
    EXPECT_NEAR(f, k.objective, 1e-6);
    std::vector<double> x(k.cols);
    ASSERT_EQ(QVgetMIPPrimalSolution(m, x.data()), 0);
    for (int j = 0; j < k.cols; ++j) EXPECT_NEAR(x[j], k.x[j], 1e-5) << j;
    QVdeleteModel(&m);
  }
  QVdeleteEnv(&env);
}

}  // namespace
