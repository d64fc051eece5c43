// QVoptimize on quadratic and cone models through the interior-point kit
// (methods 0 and 3): hand-worked optima with duals and reduced costs in the
// simplex's signs, infeasible and unbounded models, and forms that are not
// convex.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "quorv.h"
#include "test_lcg.h"
#include "tiny_lp.h"

namespace {

constexpr double kInf = 1e30;

struct Quad {
  int row, c1, c2;
  double v;
};

struct Model {
  const char* name;
  TinyLp lp;
  std::vector<Quad> quad;
  std::string coneTypes;
  std::vector<int> coneBegin, coneCols;
};

struct Solved {
  int rc = -1, status = -1, basic = -1, method = -1, barIter = 0, convex = -1;
  double pobj = 0.0, dobj = 0.0;
  std::vector<double> x, y, d, dc, slack;
};

class BarrierQp : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    if (env_ != nullptr) QVdeleteEnv(&env_);
  }
  Solved solve(const Model& md, int method, QV_CALLBACK_FUNC callback = nullptr) {
    Solved s;
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    if (callback != nullptr) {
      EXPECT_EQ(QVsetCallback(m, callback, nullptr), 0);
    }
    EXPECT_EQ(tiny_lp_load(m, md.lp), 0);
    if (!md.quad.empty()) {
      std::vector<int> r, a, b;
      std::vector<double> v;
      for (const Quad& q : md.quad) {
        r.push_back(q.row);
        a.push_back(q.c1);
        b.push_back(q.c2);
        v.push_back(q.v);
      }
      EXPECT_EQ(QVloadQCData(m, static_cast<int>(v.size()), r.data(), a.data(), b.data(),
                             v.data()),
                0);
    }
    if (!md.coneTypes.empty()) {
      EXPECT_EQ(QVloadConeData(m, static_cast<int>(md.coneTypes.size()), md.coneTypes.c_str(),
                               md.coneBegin.data(), md.coneCols.data()),
                0);
    }
    s.rc = QVoptimize(m, method, &s.status);
    QVgetInfo(m, QV_IINFO_BASIC_STATUS, &s.basic);
    QVgetInfo(m, QV_IINFO_METHOD, &s.method);
    QVgetInfo(m, QV_IINFO_BAR_ITER, &s.barIter);
    QVgetInfo(m, QV_DINFO_POBJ, &s.pobj);
    QVgetInfo(m, QV_DINFO_DOBJ, &s.dobj);
    QVgetModelIntParameter(m, QV_IPARAM_NLP_CONVEX, &s.convex);
    if (s.rc == 0 && s.status == QV_STATUS_GLOBAL_OPTIMUM) {
      s.x.resize(md.lp.n());
      s.d.resize(md.lp.n());
      s.dc.resize(md.lp.n());
      s.y.resize(md.lp.m());
      s.slack.resize(md.lp.m());
      EXPECT_EQ(QVgetPrimalSolution(m, s.x.data()), 0);
      EXPECT_EQ(QVgetDualSolution(m, s.y.data()), 0);
      EXPECT_EQ(QVgetReducedCosts(m, s.d.data()), 0);
      EXPECT_EQ(QVgetReducedCostsCone(m, s.dc.data()), 0);
      EXPECT_EQ(QVgetSlacks(m, s.slack.data()), 0);
    }
    QVdeleteModel(&m);
    return s;
  }
  QuorvEnv* env_ = nullptr;
};

// c + Qx − Aᵀy with each quadratic row's gradient in its column of A.
std::vector<double> gradient_residual(const Model& md, const Solved& s) {
  const TinyLp& lp = md.lp;
  std::vector<double> g(lp.cost);
  for (int j = 0; j < lp.n(); ++j)
    for (int e = lp.colStart[j]; e < lp.colStart[j + 1]; ++e)
      g[j] -= lp.value[e] * s.y[lp.rowIndex[e]];
  for (const Quad& q : md.quad) {
    const double w = q.row < 0 ? 1.0 : -s.y[q.row];
    if (q.c1 == q.c2) {
      g[q.c1] += w * q.v * s.x[q.c1];
    } else {
      g[q.c1] += w * q.v * s.x[q.c2];
      g[q.c2] += w * q.v * s.x[q.c1];
    }
  }
  return g;
}

struct Expected {
  Model model;
  std::vector<double> x, y;
  double obj;
};

std::vector<Expected> optima() {
  std::vector<Expected> e;
  {
    // min x0² + x1², x0 + x1 ≥ 1.
    Model md{"least squares", {}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}}, "", {}, {}};
    md.lp.row('G', 1).col(0, -kInf, kInf, {{0, 1}}).col(0, -kInf, kInf, {{0, 1}});
    e.push_back({md, {0.5, 0.5}, {1.0}, 0.5});
    md.name = "maximised twin";
    md.lp.objSense = -1;
    md.quad = {{-1, 0, 0, -2}, {-1, 1, 1, -2}};
    e.push_back({md, {0.5, 0.5}, {-1.0}, -0.5});
  }
  {
    // min t, (t, x0, x1) in a cone, x0 + x1 = 2.
    Model md{"cone", {}, {}, "Q", {0, 3}, {0, 1, 2}};
    md.lp.row('E', 2)
        .col(1, 0, kInf, {})
        .col(0, -kInf, kInf, {{0, 1}})
        .col(0, -kInf, kInf, {{0, 1}});
    e.push_back({md, {std::sqrt(2.0), 1, 1}, {std::sqrt(0.5)}, std::sqrt(2.0)});
  }
  {
    // max x0 + x1 with x0² + x1² ≤ 2 and x0 ≤ 5.
    Model md{"active quadratic row", {}, {{0, 0, 0, 2}, {0, 1, 1, 2}}, "", {}, {}};
    md.lp.objSense = -1;
    md.lp.row('L', 2).row('L', 5).col(1, -kInf, kInf, {{1, 1}}).col(1, -kInf, kInf, {});
    e.push_back({md, {1, 1}, {0.5, 0.0}, 2.0});
  }
  return e;
}

TEST_F(BarrierQp, HandWorkedOptimaWithMethodsZeroAndThree) {
  for (const Expected& c : optima()) {
    for (int method : {0, 3}) {
      SCOPED_TRACE(std::string(c.model.name) + " method " + std::to_string(method));
      const Solved s = solve(c.model, method);
      ASSERT_EQ(s.rc, 0);
      ASSERT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
      EXPECT_EQ(s.basic, QV_STATUS_UNLOADED);
      EXPECT_EQ(s.method, 3);
      EXPECT_GT(s.barIter, 0);
      EXPECT_NEAR(s.pobj, c.obj, 1e-6);
      EXPECT_NEAR(s.dobj, c.obj, 1e-6);
      for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(s.x[j], c.x[j], 1e-5) << j;
      // Duals of a curved row converge like the square root of the gap.
      for (size_t i = 0; i < c.y.size(); ++i) EXPECT_NEAR(s.y[i], c.y[i], 1e-4) << i;
      const std::vector<double> g = gradient_residual(c.model, s);
      for (size_t j = 0; j < g.size(); ++j) EXPECT_NEAR(s.d[j] + s.dc[j], g[j], 1e-4) << j;
      // Slacks are the right-hand side less the row's activity, its
      // quadratic part included.
      for (size_t i = 0; i < c.y.size(); ++i) {
        double act = 0.0;
        for (int j = 0; j < c.model.lp.n(); ++j)
          for (int e = c.model.lp.colStart[j]; e < c.model.lp.colStart[j + 1]; ++e)
            if (c.model.lp.rowIndex[e] == static_cast<int>(i)) act += c.model.lp.value[e] * s.x[j];
        for (const Quad& q : c.model.quad)
          if (q.row == static_cast<int>(i))
            act += (q.c1 == q.c2 ? 0.5 : 1.0) * q.v * s.x[q.c1] * s.x[q.c2];
        EXPECT_NEAR(s.slack[i], c.model.lp.rhs[i] - act, 1e-6) << i;
      }
    }
  }
}

TEST_F(BarrierQp, InfeasibleAndUnboundedModelsOfEachKind) {
  std::vector<std::pair<Model, int>> cases;
  {
    Model md{"quadratic row infeasible", {}, {{0, 0, 0, 2}}, "", {}, {}};
    md.lp.row('L', 1).row('G', 3).col(0, -kInf, kInf, {{1, 1}});
    cases.push_back({md, QV_STATUS_INFEASIBLE});
    Model ub{"quadratic objective unbounded", {}, {{-1, 0, 0, 2}}, "", {}, {}};
    ub.lp.row('G', -1).col(0, -kInf, kInf, {{0, 1}}).col(-1, 0, kInf, {});
    cases.push_back({ub, QV_STATUS_UNBOUNDED});
  }
  {
    Model md{"cone infeasible", {}, {}, "Q", {0, 2}, {0, 1}};
    md.lp.row('G', 2).col(0, -kInf, 1, {}).col(0, -kInf, kInf, {{0, 1}});
    cases.push_back({md, QV_STATUS_INFEASIBLE});
    Model ub{"cone unbounded", {}, {}, "Q", {0, 2}, {0, 1}};
    ub.lp.row('G', -1).col(0, -kInf, kInf, {{0, 1}}).col(-1, -kInf, kInf, {});
    cases.push_back({ub, QV_STATUS_UNBOUNDED});
  }
  for (const auto& [md, status] : cases) {
    for (int method : {0, 3}) {
      SCOPED_TRACE(std::string(md.name) + " method " + std::to_string(method));
      const Solved s = solve(md, method);
      EXPECT_EQ(s.rc, 0);
      EXPECT_EQ(s.status, status);
    }
  }
}

TEST_F(BarrierQp, FormsThatAreNotConvexEndWith2018) {
  std::vector<Model> cases;
  Model md{"concave objective", {}, {{-1, 0, 0, -2}}, "", {}, {}};
  md.lp.row('L', 1).col(0, 0, 1, {{0, 1}});
  cases.push_back(md);
  md.name = "indefinite product";
  md.quad = {{-1, 0, 1, 1}};
  md.lp.col(0, 0, 1, {{0, 1}});
  cases.push_back(md);
  md.name = "convex row bounded below";
  md.quad = {{0, 0, 0, 2}};
  md.lp.rowTypes = "G";
  cases.push_back(md);
  md.name = "terms in an equation";
  md.lp.rowTypes = "E";
  cases.push_back(md);
  for (const Model& c : cases) {
    SCOPED_TRACE(c.name);
    const Solved s = solve(c, 0);
    EXPECT_EQ(s.rc, 2018);
    EXPECT_EQ(s.status, QV_STATUS_SOLVER_ERROR);
    EXPECT_EQ(s.convex, 0);
  }
  // A singular semidefinite objective (x0 − x1)² solves.
  Model ok{"singular objective", {}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 0, 1, -2}}, "", {}, {}};
  ok.lp.row('E', 2).col(0, -kInf, 3, {{0, 1}}).col(0, -kInf, kInf, {{0, 1}});
  const Solved s = solve(ok, 0);
  EXPECT_EQ(s.rc, 0);
  EXPECT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(s.pobj, 0.0, 1e-7);
}

// Models read from MPS files with a quadratic objective section and with a
// cone section solve like the loaded ones.
TEST_F(BarrierQp, ModelsFromMpsFilesWithQuadraticAndConeSections) {
  struct Case {
    const char* name;
    const char* text;
    double obj;
  };
  const Case cases[] = {
      {"quadratic objective",
       "NAME\nROWS\n N obj\n G c1\nCOLUMNS\n x0 c1 1\n x1 c1 1\nRHS\n rhs c1 1\n"
       "QUADOBJ\n x0 x0 2\n x1 x1 2\nBOUNDS\n FR bnd x0\n FR bnd x1\nENDATA\n",
       0.5},
      {"cone",
       "NAME\nROWS\n N obj\n E c1\nCOLUMNS\n t obj 1\n x0 c1 1\n x1 c1 1\nRHS\n rhs c1 2\n"
       "BOUNDS\n FR bnd x0\n FR bnd x1\nCSECTION k1 0.0 QUAD\n t\n x0\n x1\nENDATA\n",
       std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + "barrier_qp_" + std::to_string(&c - cases) + ".mps";
    {
      std::ofstream out(path);
      out << c.text;
    }
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    ASSERT_EQ(QVreadMPSFile(m, path.c_str(), 0), 0);
    int status = -1;
    EXPECT_EQ(QVoptimize(m, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    double obj = 0.0;
    QVgetInfo(m, QV_DINFO_POBJ, &obj);
    EXPECT_NEAR(obj, c.obj, 1e-6);
    QVdeleteModel(&m);
    std::remove(path.c_str());
  }
}

// A form whose most negative eigenvalue is rounding against its norm is
// convex and solves with its own objective: on the row x0 + x1 = 1 the
// model is ½xᵀQx + cᵀx along one line, whose optimum is exact. A negative
// eigenvalue beyond rounding is refused before any iteration.
TEST_F(BarrierQp, ConvexityWithinRoundingOfTheFormsNorm) {
  struct Case {
    const char* name;
    double big, small;
    bool convex;
  };
  const Case cases[] = {
      {"rounding of published data", 10.8, -1.27e-5, true},
      {"exactly singular", 10.8, 0.0, true},
      {"negative curvature", 10.0, -0.01, false},
  };
  const double angle = 0.3, c0 = 1.0, c1 = -2.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Q = V diag(big, small) Vᵀ with V the rotation by the angle.
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double q00 = c.big * cs * cs + c.small * sn * sn;
    const double q11 = c.big * sn * sn + c.small * cs * cs;
    const double q01 = (c.big - c.small) * cs * sn;
    Model md{c.name, {}, {{-1, 0, 0, q00}, {-1, 1, 1, q11}, {-1, 0, 1, q01}}, "", {}, {}};
    md.lp.row('E', 1).col(c0, -kInf, kInf, {{0, 1}}).col(c1, -kInf, kInf, {{0, 1}});
    const Solved s = solve(md, 3);
    if (!c.convex) {
      EXPECT_EQ(s.rc, 2018);
      EXPECT_EQ(s.status, QV_STATUS_SOLVER_ERROR);
      EXPECT_EQ(s.convex, 0);
      continue;
    }
    // x = (t, 1 − t): f(t) = ½(q00 t² + 2 q01 t (1 − t) + q11 (1 − t)²) + c0 t + c1 (1 − t).
    const double curv = q00 - 2.0 * q01 + q11;
    const double slope0 = q01 - q11 + c0 - c1;
    const double t = -slope0 / curv;
    const double f = 0.5 * (q00 * t * t + 2.0 * q01 * t * (1 - t) + q11 * (1 - t) * (1 - t)) +
                     c0 * t + c1 * (1 - t);
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(s.x[0], t, 1e-8);
    EXPECT_NEAR(s.x[1], 1.0 - t, 1e-8);
    EXPECT_NEAR(s.pobj, f, 1e-8 * std::max(1.0, std::fabs(f)));
  }
}

// The gap is measured against the model's objective with its constant: an
// objective near 0 beside a constant of 1.4e4 is right to 1e-8, not to
// 1e-8 of the constant. min Σ (x_j − t_j)² written as ½xᵀ(2I)x − 2tᵀx + Σt²
// with Σ x ≤ Σ t − 0.03: optimum 0.03²/n at x_j = t_j − 0.03/n.
TEST_F(BarrierQp, ObjectiveNearZeroBesideALargeConstant) {
  constexpr int kCols = 12;
  Model md{"large constant", {}, {}, "", {}, {}};
  double sumT = 0.0, sumT2 = 0.0;
  std::vector<std::pair<int, double>> entry{{0, 1.0}};
  for (int j = 0; j < kCols; ++j) {
    const double t = 20.0 + 3.0 * j;
    sumT += t;
    sumT2 += t * t;
    md.lp.col(-2.0 * t, -kInf, kInf, entry);
    md.quad.push_back({-1, j, j, 2.0});
  }
  md.lp.row('L', sumT - 0.03);
  md.lp.objConst = sumT2;
  ASSERT_GT(sumT2, 1e4);
  const Solved s = solve(md, 3);
  ASSERT_EQ(s.rc, 0);
  ASSERT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_NEAR(s.pobj, 0.03 * 0.03 / kCols, 1e-8);
  for (int j = 0; j < kCols; ++j) EXPECT_NEAR(s.x[j], 20.0 + 3.0 * j - 0.03 / kCols, 1e-6) << j;
}

// Duals of quadratic rows a user can use: the gradient of the Lagrangian
// vanishes to 1e-6 in the model's terms, on the two-variable model worked
// by hand and on seeded random convex models.
TEST_F(BarrierQp, QuadraticRowDualsMeetStationarity) {
  {
    // min x0 + 2x1 with x0² + x1² ≤ 5: −5 at (−1, −2), row dual −0.5 (a
    // second row x0 ≤ 10 stays slack).
    Model md{"circle", {}, {{0, 0, 0, 2}, {0, 1, 1, 2}}, "", {}, {}};
    md.lp.row('L', 5).row('L', 10).col(1, -kInf, kInf, {{1, 1}}).col(2, -kInf, kInf, {});
    const Solved s = solve(md, 3);
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(s.pobj, -5.0, 1e-6);
    EXPECT_NEAR(s.x[0], -1.0, 1e-6);
    EXPECT_NEAR(s.x[1], -2.0, 1e-6);
    EXPECT_NEAR(s.y[0], -0.5, 1e-6);
    EXPECT_NEAR(s.d[0], 0.0, 1e-6);
    EXPECT_NEAR(s.d[1], 0.0, 1e-6);
  }
  constexpr int kRows = 17, kCols = 24;
  for (uint32_t seed : {3u, 18u, 29u}) {
    SCOPED_TRACE(seed);
    testlcg::Lcg r{seed};
    auto unit = [&r] { return r.next() / 32768.0 - 0.5; };
    Model md{"random", {}, {}, "", {}, {}};
    md.lp.objSense = seed % 2 == 0 ? -1 : 1;
    std::vector<std::vector<std::pair<int, double>>> cols(kCols);
    for (int i = 0; i < kRows; ++i) {
      md.lp.row('L', 1.0 + r.next() % 5);
      // ½xᵀ(BBᵀ + 0.1 I)x over three columns, with B random.
      const int first = r.next() % (kCols - 2);
      const int picked[3] = {first, first + 1 + r.next() % (kCols - 2 - first),
                             kCols - 1};
      double b[3][3];
      for (auto& row : b)
        for (double& v : row) v = unit();
      for (int a = 0; a < 3; ++a)
        for (int e = a; e < 3; ++e) {
          double v = a == e ? 0.1 : 0.0;
          for (int k = 0; k < 3; ++k) v += b[a][k] * b[e][k];
          md.quad.push_back({i, picked[a], picked[e], v});
        }
      for (int e = 0; e < 4; ++e) cols[r.next() % kCols].push_back({i, unit()});
    }
    for (int j = 0; j < kCols; ++j) {
      std::stable_sort(cols[j].begin(), cols[j].end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      cols[j].erase(std::unique(cols[j].begin(), cols[j].end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    cols[j].end());
      md.lp.col(unit(), -10.0, 10.0, cols[j]);
    }
    const Solved s = solve(md, 3);
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.status, QV_STATUS_GLOBAL_OPTIMUM);
    const std::vector<double> g = gradient_residual(md, s);
    for (int j = 0; j < kCols; ++j) EXPECT_NEAR(s.d[j] + s.dc[j], g[j], 1e-6) << j;
  }
}

int answer_stop(QuorvModel*, int, void*) { return 1; }

// A cone-only model whose finished barrier's callback asks to stop ends
// with 2023, whichever of the two barrier methods was asked for.
TEST_F(BarrierQp, FinishedBarrierCallbackStopsAConeModel) {
  Model cone{"cone", {}, {}, "Q", {0, 3}, {0, 1, 2}};
  cone.lp.row('E', 2).col(1, 0, kInf, {}).col(0, -kInf, kInf, {{0, 1}}).col(0, -kInf, kInf, {{0, 1}});
  for (int method : {0, 3}) EXPECT_EQ(solve(cone, method, answer_stop).rc, 2023) << method;
}

}  // namespace
