// Seeded random small LPs with the structure the parallel and duplicate steps
// look for (duplicate and scaled columns, parallel rows, several singleton
// columns in one row, free and fixed columns, every row type): presolve at
// level 126 must give the status class and the objective of level 0, and its
// postsolved solution must satisfy the model with consistent duals, reduced
// costs and basis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "column_lp.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::Col;

// The library's generator: state * 214013 + 2531011, bits 16 to 30.
struct Lcg {
  uint32_t s;
  int next(int n) {
    s = s * 214013u + 2531011u;
    return static_cast<int>((s >> 16) & 0x7fff) % n;
  }
};

struct RandomLp {
  int sense = 1;
  std::string types;
  std::vector<double> b;
  std::vector<Col> cols;
};

RandomLp make_lp(uint32_t seed) {
  Lcg g{seed};
  RandomLp lp;
  lp.sense = g.next(2) == 0 ? 1 : -1;
  const int m = 3 + g.next(5);
  const int n = 4 + g.next(6);
  std::vector<double> point;
  for (int j = 0; j < n; ++j) {
    Col c;
    c.c = g.next(11) - 5;
    const int kind = g.next(6);
    const double v = g.next(7) - 2;
    c.l = kind == 0 ? -kInf : kind == 1 ? v : kind == 2 ? -kInf : v - g.next(3);
    c.u = kind == 0 ? kInf : kind == 1 ? v : kind == 2 ? v + g.next(3) : kind == 3 ? kInf : v + 1 + g.next(4);
    point.push_back(v);
    for (int i = 0; i < m; ++i)
      if (g.next(3) == 0) c.e.push_back({i, static_cast<double>(g.next(7) - 3 == 0 ? 1 : g.next(7) - 3)});
    lp.cols.push_back(c);
  }
  // A duplicate of a column, scaled, with its cost in or out of proportion;
  // the point gives it the value 0 where 0 lies within its bounds.
  {
    const Col& src = lp.cols[g.next(n)];
    const double f = g.next(2) == 0 ? 1.0 : (g.next(2) == 0 ? 2.0 : -1.0);
    Col c{g.next(2) == 0 ? f * src.c : f * src.c + g.next(5) - 2, -1.0 * g.next(3), 1.0 + g.next(3), {}};
    if (g.next(4) == 0) c.l = -kInf;
    for (auto [r, a] : src.e) c.e.push_back({r, f * a});
    lp.cols.push_back(c);
    point.push_back(0.0);
  }
  // Two or three singleton columns in one row.
  {
    const int row = g.next(m), k = 2 + g.next(2);
    for (int t = 0; t < k; ++t) {
      Col c{static_cast<double>(g.next(7) - 3), g.next(3) == 0 ? -kInf : 0.0,
            g.next(3) == 0 ? kInf : 2.0 + g.next(3), {{row, g.next(2) == 0 ? 1.0 : 2.0}}};
      lp.cols.push_back(c);
      point.push_back(c.l > -kInf ? c.l : 0.0);
    }
  }
  std::vector<double> act(m, 0.0);
  for (size_t j = 0; j < lp.cols.size(); ++j)
    for (auto [r, a] : lp.cols[j].e) act[r] += a * point[j];
  for (int i = 0; i < m; ++i) {
    const int t = g.next(4);
    lp.types += t == 0 ? 'L' : t == 1 ? 'G' : 'E';
    lp.b.push_back(act[i] + (t == 0 ? g.next(3) : t == 1 ? -g.next(3) : 0));
  }
  // A parallel row: a scaled copy of row 0, with or without its own
  // right-hand side.
  {
    const double f = g.next(2) == 0 ? 1.0 : -2.0;
    const int newRow = m;
    for (Col& c : lp.cols) {
      for (size_t k = 0; k < c.e.size(); ++k)
        if (c.e[k].first == 0) {
          c.e.push_back({newRow, f * c.e[k].second});
          break;
        }
    }
    const char t0 = lp.types[0];
    const char t = t0 == 'E' ? 'E' : (f > 0 ? t0 : (t0 == 'L' ? 'G' : 'L'));
    lp.types += t;
    lp.b.push_back(f * lp.b[0] + (t == 'E' ? 0.0 : (t == 'L' ? g.next(2) : -g.next(2))));
  }
  return lp;
}

struct Outcome {
  int code = -1;
  int status = -1;
  double objective = NAN;
};

int status_class(int status) {
  if (status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) return 0;
  if (status == QV_STATUS_INFEASIBLE) return 1;
  if (status == QV_STATUS_UNBOUNDED || status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED) return 2;
  return 3;
}

// Solves at the given level and checks an optimal solution against the
// model as written.
Outcome solve_and_check(QuorvEnv* env, const RandomLp& lp, int level) {
  Outcome out;
  int code = -1;
  QuorvModel* m = QVcreateModel(env, &code);
  EXPECT_EQ(presolvetest::load_columns(m, lp.sense, lp.types.c_str(), lp.b, lp.cols), 0);
  EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, level), 0);
  out.code = QVoptimize(m, 0, &out.status);
  if (out.code == 0 && status_class(out.status) == 0) {
    QVgetObjective(m, &out.objective);
    const int n = static_cast<int>(lp.cols.size()), rows = static_cast<int>(lp.b.size());
    std::vector<double> x(n), d(n), y(rows), s(rows);
    std::vector<int> cs(n), rs(rows);
    EXPECT_EQ(QVgetPrimalSolution(m, x.data()), 0);
    EXPECT_EQ(QVgetReducedCosts(m, d.data()), 0);
    EXPECT_EQ(QVgetDualSolution(m, y.data()), 0);
    EXPECT_EQ(QVgetSlacks(m, s.data()), 0);
    EXPECT_EQ(QVgetBasis(m, cs.data(), rs.data()), 0);
    const double sigma = lp.sense;
    const double tol = 1e-6;
    std::vector<double> act(rows, 0.0);
    int basics = 0;
    double obj = 0;
    for (int j = 0; j < n; ++j) {
      const Col& c = lp.cols[j];
      EXPECT_GE(x[j], c.l - tol) << "column " << j;
      EXPECT_LE(x[j], c.u + tol) << "column " << j;
      double dj = c.c;
      for (auto [r, v] : c.e) {
        act[r] += v * x[j];
        dj -= v * y[r];
      }
      obj += c.c * x[j];
      EXPECT_NEAR(d[j], dj, tol) << "column " << j;
      if (x[j] > c.l + tol) {
        EXPECT_LE(sigma * d[j], tol) << "column " << j;
      }
      if (x[j] < c.u - tol) {
        EXPECT_GE(sigma * d[j], -tol) << "column " << j;
      }
      if (cs[j] >= 0) ++basics;
    }
    EXPECT_NEAR(obj, out.objective, tol * (1 + std::fabs(obj)));
    for (int i = 0; i < rows; ++i) {
      const double r = lp.b[i] - act[i];
      EXPECT_NEAR(s[i], r, tol) << "row " << i;
      if (lp.types[i] != 'G') {
        EXPECT_GE(r, -tol) << "row " << i;
      }
      if (lp.types[i] != 'L') {
        EXPECT_LE(r, tol) << "row " << i;
      }
      if (lp.types[i] == 'L') {
        EXPECT_LE(sigma * y[i], tol) << "row " << i;
      }
      if (lp.types[i] == 'G') {
        EXPECT_GE(sigma * y[i], -tol) << "row " << i;
      }
      if (rs[i] >= 0) ++basics;
    }
    EXPECT_EQ(basics, rows);
  }
  QVdeleteModel(&m);
  return out;
}

TEST(PresolveRandom, Level126AgreesWithLevel0) {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  int optimal = 0;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    SCOPED_TRACE(seed);
    const RandomLp lp = make_lp(seed);
    const Outcome plain = solve_and_check(env, lp, 0);
    const Outcome pre = solve_and_check(env, lp, 126);
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(pre.code, 0);
    EXPECT_EQ(status_class(pre.status), status_class(plain.status))
        << plain.status << " " << pre.status;
    if (status_class(plain.status) == 0 && status_class(pre.status) == 0) {
      ++optimal;
      EXPECT_NEAR(pre.objective, plain.objective, 1e-6 * (1 + std::fabs(plain.objective)));
    }
  }
  // The generator gives a fair share of models with an optimum.
  EXPECT_GT(optimal, 150);
  QVdeleteEnv(&env);
}

}  // namespace
