// QVoptimize on small nonlinear models whose load linearizes a product's
// sign with binaries: the continuous problem is the one given only while
// those binaries are integer, so the answer must keep every row the user
// loaded, checked here by an evaluator of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr double kFree = 1e30;

// A model as lists beside its own evaluation: rows are v(x) >= 0 ('G'),
// v(x) = 0 ('E') or v(x) <= 0 ('L').
struct Case {
  std::string name;
  int n = 0;
  Lists lists;
  std::vector<double> lo, up, x0;
  std::string types;  // empty: all continuous
  std::function<double(const std::vector<double>&)> f;
  std::vector<std::function<double(const std::vector<double>&)>> rows;
  double best = 0;        // the model's optimum
  bool globalOnly = true;  // false: a local optimum above `best` is an answer too
};

// Pushes (x_j - c)^2, or x_j^2 without c.
void square(Words& w, int j, int two, int c = -1) {
  w.insert(w.end(), {V, j});
  if (c >= 0) w.insert(w.end(), {N, c, SUB});
  w.insert(w.end(), {N, two, POW});
}

// min (x1 + 1)^2 + (x2 - 1)^2 subject to x1 x2 >= 0 over [-10, 10]^2 from
// (-0.5, 0.5): the optimum 1 lies at (0, 1) and at (-1, 0).
Case prodsign() {
  Case c;
  c.name = "prodsign";
  c.n = 2;
  c.lists.numbers = {1, 2};
  Words obj = {V, 0, N, 0, ADD, N, 1, POW};
  square(obj, 1, 1, 0);
  obj.push_back(ADD);
  c.lists.objective(1, obj);
  c.lists.row('G', {V, 0, V, 1, MUL});
  c.lo = {-10, -10};
  c.up = {10, 10};
  c.x0 = {-0.5, 0.5};
  c.f = [](const std::vector<double>& x) {
    return (x[0] + 1) * (x[0] + 1) + (x[1] - 1) * (x[1] - 1);
  };
  c.rows = {[](const std::vector<double>& x) { return x[0] * x[1]; }};
  c.best = 1;
  return c;
}

// The same with an integer column y in [0, 3] and (y - 1.4)^2 in the
// objective: the continuous problem relaxes y, so y = 1.4 and the optimum
// stays 1.
Case prodsign_with_own_integer() {
  Case c = prodsign();
  c.name = "prodsign with an integer column";
  c.n = 3;
  c.lists = Lists();
  c.lists.numbers = {1, 2, 1.4};
  Words obj = {V, 0, N, 0, ADD, N, 1, POW};
  square(obj, 1, 1, 0);
  obj.push_back(ADD);
  square(obj, 2, 1, 2);
  obj.push_back(ADD);
  c.lists.objective(1, obj);
  c.lists.row('G', {V, 0, V, 1, MUL});
  c.lo = {-10, -10, 0};
  c.up = {10, 10, 3};
  c.x0 = {-0.5, 0.5, 0};
  c.types = "CCI";
  c.f = [](const std::vector<double>& x) {
    return (x[0] + 1) * (x[0] + 1) + (x[1] - 1) * (x[1] - 1) + (x[2] - 1.4) * (x[2] - 1.4);
  };
  return c;
}

// Hock-Schittkowski 108: the largest hexagon of diameter 1, nine columns,
// thirteen rows, from all ones. Its row x3 x9 >= 0 is a whole-row product.
Case hs108() {
  Case c;
  c.name = "hs108";
  c.n = 9;
  Lists& l = c.lists;
  l.numbers = {1, 2, -0.5};
  const int one = 0, two = 1, half = 2;
  // -0.5 (x1 x4 - x2 x3 + x3 x9 - x5 x9 + x5 x8 - x6 x7), 0-based columns.
  l.objective(1, {N, half, V, 0, V, 3, MUL, V, 1, V, 2, MUL, SUB, V, 2, V, 8, MUL, ADD, V, 4, V,
                  8, MUL, SUB, V, 4, V, 7, MUL, ADD, V, 5, V, 6, MUL, SUB, MUL});
  // 1 - (a - b)^2 - (c - d)^2 style rows; -1 marks "no second column".
  struct Disk {
    int a, b, c, d;
  };
  const Disk disks[] = {{2, -1, 3, -1}, {8, -1, -1, -1}, {4, -1, 5, -1}, {0, -1, 1, 8},
                        {0, 4, 1, 5},   {0, 6, 1, 7},    {2, 4, 3, 5},   {2, 6, 3, 7},
                        {6, -1, 7, 8}};
  for (const Disk& k : disks) {
    Words w = {N, one};
    for (auto [p, q] : {std::pair{k.a, k.b}, std::pair{k.c, k.d}}) {
      if (p < 0) continue;
      w.insert(w.end(), {V, p});
      if (q >= 0) w.insert(w.end(), {V, q, SUB});
      w.insert(w.end(), {N, two, POW, SUB});
    }
    l.row('G', w);
    c.rows.push_back([k](const std::vector<double>& x) {
      double v = 1;
      for (auto [p, q] : {std::pair{k.a, k.b}, std::pair{k.c, k.d}}) {
        if (p < 0) continue;
        const double t = x[p] - (q >= 0 ? x[q] : 0.0);
        v -= t * t;
      }
      return v;
    });
  }
  l.row('G', {V, 0, V, 3, MUL, V, 1, V, 2, MUL, SUB});
  l.row('G', {V, 2, V, 8, MUL});
  l.row('G', {V, 4, V, 8, MUL, NEG});
  l.row('G', {V, 4, V, 7, MUL, V, 5, V, 6, MUL, SUB});
  c.rows.push_back([](const std::vector<double>& x) { return x[0] * x[3] - x[1] * x[2]; });
  c.rows.push_back([](const std::vector<double>& x) { return x[2] * x[8]; });
  c.rows.push_back([](const std::vector<double>& x) { return -x[4] * x[8]; });
  c.rows.push_back([](const std::vector<double>& x) { return x[4] * x[7] - x[5] * x[6]; });
  c.lo.assign(9, -kFree);
  c.up.assign(9, kFree);
  c.lo[8] = 0;
  c.x0.assign(9, 1.0);
  c.f = [](const std::vector<double>& x) {
    return -0.5 * (x[0] * x[3] - x[1] * x[2] + x[2] * x[8] - x[4] * x[8] + x[4] * x[7] -
                   x[5] * x[6]);
  };
  c.best = -0.8660254;
  c.globalOnly = false;
  return c;
}

// Library defaults, and the settings of the nonlinear layer's benchmark
// (exact derivatives, an iteration limit) with the start-point heuristic
// off and on.
struct Settings {
  const char* name;
  bool exact;
  int crash;
};
constexpr Settings kSettings[] = {{"defaults", false, 1}, {"bench, heuristic off", true, 0},
                                  {"bench, heuristic on", true, 1}};

TEST(LinearizedOptimize, EveryLoadedRowHoldsAtTheAnswer) {
  const Case cases[] = {prodsign(), prodsign_with_own_integer(), hs108()};
  for (const Case& c : cases) {
    for (const Settings& s : kSettings) {
      const std::string what = c.name + ", " + s.name;
      int code = 0;
      QuorvEnv* env = QVcreateEnv(&code, nullptr);
      QuorvModel* m = QVcreateModel(env, &code);
      if (s.exact) {
        ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
        ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTOHESS, 1), 0);
        ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_ITRLMT, 3000), 0);
      }
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, s.crash), 0);
      const Lists& l = c.lists;
      const int senses[] = {l.sense};
      ASSERT_EQ(QVloadInstruct(m, l.rows(), 1, c.n, static_cast<int>(l.numbers.size()), senses,
                               l.conTypes.c_str(), c.types.empty() ? nullptr : c.types.c_str(),
                               l.code.data(), static_cast<int>(l.code.size()), nullptr,
                               l.numbers.data(), c.x0.data(), l.objBeg.data(), l.objLen.data(),
                               l.conBeg.data(), l.conLen.data(), c.lo.data(), c.up.data()),
                0)
          << what;
      // The load added the sign's binaries: the reported point is sized by
      // the model's dimensions, the user's columns first.
      int n = 0;
      ASSERT_EQ(QVgetDimensions(m, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
                0);
      ASSERT_GT(n, c.n) << what;
      int status = -1;
      ASSERT_EQ(QVoptimize(m, 0, &status), 0) << what;
      EXPECT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM ||
                  status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_FEASIBLE)
          << what << " status " << status;
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(QVgetPrimalSolution(m, x.data()), 0) << what;
      double objective = 0;
      ASSERT_EQ(QVgetObjective(m, &objective), 0) << what;
      const std::vector<double> own(x.begin(), x.begin() + c.n);
      for (size_t i = 0; i < c.rows.size(); ++i)
        EXPECT_GE(c.rows[i](own), -1e-6) << what << " row " << i;
      for (int j = 0; j < c.n; ++j) {
        EXPECT_GE(own[j], c.lo[j] - 1e-9) << what << " column " << j;
        EXPECT_LE(own[j], c.up[j] + 1e-9) << what << " column " << j;
      }
      EXPECT_NEAR(objective, c.f(own), 1e-7) << what;
      if (c.globalOnly)
        EXPECT_NEAR(objective, c.best, 1e-6) << what;
      else
        EXPECT_GE(objective, c.best - 1e-6) << what;
      QVdeleteModel(&m);
      QVdeleteEnv(&env);
    }
  }
}

}  // namespace
