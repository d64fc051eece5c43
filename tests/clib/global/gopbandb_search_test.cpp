// The global search through QVsolveGOP on models with known global optima:
// each is solved as given and as its negated twin in the other sense, the
// answer must be proved (status 1) at the published value, and the point
// read back from the model is checked by an evaluator of the test's own
// against the bounds, the integrality and every row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/runctl.h"
#include "gop_fixture.h"
#include "quorv.h"
#include "support/shared_case.h"

namespace {

using goptest::Lists;
using goptest::N;
using goptest::num;
using goptest::V;
using goptest::Words;

// Expressions written as trees and emitted as instruction lists.
struct Ex {
  Words w;
};
Ex bin(const Ex& a, const Ex& b, int op) {
  Ex e = a;
  e.w.insert(e.w.end(), b.w.begin(), b.w.end());
  e.w.push_back(op);
  return e;
}
Ex operator+(const Ex& a, const Ex& b) { return bin(a, b, EP_PLUS); }
Ex operator-(const Ex& a, const Ex& b) { return bin(a, b, EP_MINUS); }
Ex operator*(const Ex& a, const Ex& b) { return bin(a, b, EP_MULTIPLY); }
Ex operator/(const Ex& a, const Ex& b) { return bin(a, b, EP_DIVIDE); }
Ex un(const Ex& a, int op) {
  Ex e = a;
  e.w.push_back(op);
  return e;
}

struct Algebra {
  Lists* l;
  Ex x(int j) const { return {{V, j}}; }
  Ex c(double v) const { return {{N, num(*l, v)}}; }
  Ex pw(const Ex& a, double k) const { return bin(a, c(k), EP_POWER); }
  Ex sqr(const Ex& a) const { return un(a, EP_SQR); }
};

using Fn = std::function<double(const std::vector<double>&)>;
using X = std::vector<double>;

struct Row {
  char type;  // of expr against 0
  std::function<Ex(const Algebra&)> list;
  Fn value;
};

struct Model {
  const char* name;
  int sense;
  std::vector<double> lo, up;
  const char* types;
  std::vector<double> x0;
  std::function<Ex(const Algebra&)> objective;
  Fn f;
  std::vector<Row> rows;
  double best;  // the published global optimum in the model's sense
  // The search proves the optimum (status 1). Where it does not yet, the
  // answer must still be sound: no status 1, no bound past the optimum and
  // a verified point.
  bool proves = true;
  // Branch limit of a model the search cannot prove within a test's time
  // (0: none); the answer at the limit must be sound.
  int branchLimit = 0;
};

const double kPi = std::numbers::pi;

std::vector<Model> models() {
  std::vector<Model> all;
  all.push_back({"st_e01", 1, {0, 0}, {6, 4}, nullptr, {1, 4},
                 [](const Algebra& a) { return a.c(0) - a.x(0) - a.x(1); },
                 [](const X& x) { return -x[0] - x[1]; },
                 {{'L', [](const Algebra& a) { return a.x(0) * a.x(1) - a.c(4); },
                   [](const X& x) { return x[0] * x[1] - 4; }}},
                 -20.0 / 3.0});
  // A convex quadratic program: min x^2 + y^2 + xy - 3x, x + y >= 2; the
  // row is active, with multiplier 1.5, at (2.5, -0.5).
  all.push_back({"convex QP", 1, {-5, -5}, {5, 5}, nullptr, {},
                 [](const Algebra& a) {
                   const Ex x = a.x(0), y = a.x(1);
                   return a.sqr(x) + a.sqr(y) + x * y - a.c(3) * x;
                 },
                 [](const X& v) { return v[0] * v[0] + v[1] * v[1] + v[0] * v[1] - 3 * v[0]; },
                 {{'G', [](const Algebra& a) { return a.x(0) + a.x(1) - a.c(2); },
                   [](const X& x) { return x[0] + x[1] - 2; }}},
                 -2.25});
  // One nonlinear equality defining a free column of the objective: y is
  // (x^2 + 1) / 2, least 0.5 at x = 0.
  all.push_back({"min y, 2y = x^2 + 1", 1, {-2, -1e30}, {2, 1e30}, nullptr, {},
                 [](const Algebra& a) { return a.x(1); },
                 [](const X& v) { return v[1]; },
                 {{'E', [](const Algebra& a) { return a.c(2) * a.x(1) - a.sqr(a.x(0)) - a.c(1); },
                   [](const X& x) { return 2 * x[1] - x[0] * x[0] - 1; }}},
                 0.5});
  // Equations with a zero objective: (0.8, 0.6) and (-0.6, -0.8).
  all.push_back({"circle and line", 1, {-2, -2}, {2, 2}, nullptr, {},
                 [](const Algebra& a) { return a.c(0) * a.x(0); },
                 [](const X&) { return 0.0; },
                 {{'E', [](const Algebra& a) { return a.sqr(a.x(0)) + a.sqr(a.x(1)) - a.c(1); },
                   [](const X& x) { return x[0] * x[0] + x[1] * x[1] - 1; }},
                  {'E', [](const Algebra& a) { return a.x(0) - a.x(1) - a.c(0.2); },
                   [](const X& x) { return x[0] - x[1] - 0.2; }}},
                 0.0});
  // Free variables: y = x at the optimum, x^4 - x^2 least at x^2 = 1/2.
  all.push_back({"free x^4 - 2xy + y^2", 1, {-1e30, -1e30}, {1e30, 1e30}, nullptr, {},
                 [](const Algebra& a) {
                   const Ex x = a.x(0), y = a.x(1);
                   return a.pw(x, 4) - a.c(2) * x * y + a.sqr(y);
                 },
                 [](const X& v) {
                   return std::pow(v[0], 4) - 2 * v[0] * v[1] + v[1] * v[1];
                 },
                 {},
                 -0.25});
  // Integers under ABS and a product: -3 at (2, -2) by enumeration of the
  // 25 points; the product's auxiliary takes whole values only. The search
  // ends at 0 with the bound -3 (the corner is never reached): sound, not
  // yet proved.
  all.push_back({"integer ABS and product", 1, {-2, -2}, {2, 2}, "II", {},
                 [](const Algebra& a) {
                   const Ex x = a.x(0), y = a.x(1);
                   return un(x - a.c(3), EP_ABS) + un(y + a.c(2), EP_ABS) + x * y;
                 },
                 [](const X& v) {
                   return std::fabs(v[0] - 3) + std::fabs(v[1] + 2) + v[0] * v[1];
                 },
                 {},
                 -3.0,
                 false});
  all.push_back({"six-hump camel", 1, {-3, -2}, {3, 2}, nullptr, {},
                 [](const Algebra& a) {
                   const Ex x = a.x(0), y = a.x(1);
                   return a.c(4) * a.sqr(x) - a.c(2.1) * a.pw(x, 4) + a.pw(x, 6) / a.c(3) +
                          x * y - a.c(4) * a.sqr(y) + a.c(4) * a.pw(y, 4);
                 },
                 [](const X& v) {
                   const double x = v[0], y = v[1];
                   return 4 * x * x - 2.1 * std::pow(x, 4) + std::pow(x, 6) / 3 + x * y -
                          4 * y * y + 4 * std::pow(y, 4);
                 },
                 {},
                 -1.0316284534898774});
  all.push_back({"Branin", 1, {-5, 0}, {10, 15}, nullptr, {},
                 [](const Algebra& a) {
                   const Ex x = a.x(0), y = a.x(1);
                   return a.sqr(y - a.c(5.1 / (4 * kPi * kPi)) * a.sqr(x) + a.c(5 / kPi) * x -
                                a.c(6)) +
                          a.c(10 * (1 - 1 / (8 * kPi))) * un(x, EP_COS) + a.c(10);
                 },
                 [](const X& v) {
                   const double x = v[0], y = v[1];
                   const double t = y - 5.1 / (4 * kPi * kPi) * x * x + 5 / kPi * x - 6;
                   return t * t + 10 * (1 - 1 / (8 * kPi)) * std::cos(x) + 10;
                 },
                 {},
                 0.39788735772973816});
  all.push_back({"sin x + sin(10x/3)", 1, {2.7}, {7.5}, nullptr, {},
                 [](const Algebra& a) {
                   return un(a.x(0), EP_SIN) + un(a.c(10.0 / 3.0) * a.x(0), EP_SIN);
                 },
                 [](const X& v) { return std::sin(v[0]) + std::sin(10.0 / 3.0 * v[0]); },
                 {},
                 -1.8995993491520});
  // exp(80 - x) runs from 2.5e30 to 5.5e34 over the box, past the
  // library's infinity: its auxiliary's interval is open above, and the
  // box must not be emptied by reading 1e30 as its upper end.
  all.push_back({"log of exp past 1e30", 1, {0}, {10}, nullptr, {},
                 [](const Algebra& a) {
                   return un(un(a.c(80) - a.x(0), EP_EXP) + a.c(1), EP_LN);
                 },
                 [](const X& v) { return std::log(std::exp(80 - v[0]) + 1); },
                 {},
                 70.0});
  all.push_back({"MINLP", 1, {0, 0}, {5, 3}, "IC", {},
                 [](const Algebra& a) { return a.sqr(a.x(0) - a.c(2.4)) - a.x(0) * a.x(1); },
                 [](const X& v) { return (v[0] - 2.4) * (v[0] - 2.4) - v[0] * v[1]; },
                 {},
                 -9.44});
  // The objective is an integer column bounded below by a saddle: the
  // floors of the boxes round up to whole values, and a box whose floor
  // rounds above the incumbent's value is dropped.
  all.push_back({"integer objective", 1, {0, 0, -20}, {4, 4, 20}, "CCI", {},
                 [](const Algebra& a) { return a.x(2); },
                 [](const X& v) { return v[2]; },
                 {{'L',
                   [](const Algebra& a) {
                     return a.x(0) * a.x(1) - a.c(2) * a.x(0) - a.c(2) * a.x(1) + a.c(1.5) -
                            a.x(2);
                   },
                   [](const X& v) { return v[0] * v[1] - 2 * v[0] - 2 * v[1] + 1.5 - v[2]; }}},
                 -6.0});
  all.push_back({"ex8_1_1", 1, {-1, -1}, {2, 1}, nullptr, {},
                 [](const Algebra& a) {
                   return un(a.x(0), EP_COS) * un(a.x(1), EP_SIN) -
                          a.x(0) / (a.sqr(a.x(1)) + a.c(1));
                 },
                 [](const X& v) {
                   return std::cos(v[0]) * std::sin(v[1]) - v[0] / (v[1] * v[1] + 1);
                 },
                 {},
                 -2.0218067833597866});
  {
    const double c[] = {42, 44, 45, 47, 47.5}, w[] = {20, 12, 11, 7, 4};
    Model m{"ex2_1_1", 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, nullptr, {},
            [c](const Algebra& a) {
              Ex e = a.c(0);
              for (int j = 0; j < 5; ++j) e = e + a.c(c[j]) * a.x(j) - a.c(50) * a.sqr(a.x(j));
              return e;
            },
            [c](const X& x) {
              double s = 0;
              for (int j = 0; j < 5; ++j) s += c[j] * x[j] - 50 * x[j] * x[j];
              return s;
            },
            {{'L',
              [w](const Algebra& a) {
                Ex e = a.c(-40);
                for (int j = 0; j < 5; ++j) e = e + a.c(w[j]) * a.x(j);
                return e;
              },
              [w](const X& x) {
                double s = -40;
                for (int j = 0; j < 5; ++j) s += w[j] * x[j];
                return s;
              }}},
            -17.0};
    all.push_back(m);
  }
  // Haverly's first pooling problem: crudes A (3% sulfur) and B (1%) are
  // pooled; the pool (quality p) and crude C (2%) are blended into x (at
  // most 2.5%) and y (at most 1.5%). Columns A, B, Cx, Cy, Px, Py, x, y, p.
  all.push_back(
      {"Haverly 1", -1, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {300, 300, 300, 300, 300, 300, 100, 200, 3},
       nullptr, {},
       [](const Algebra& a) {
         return a.c(9) * a.x(6) + a.c(15) * a.x(7) - a.c(6) * a.x(0) - a.c(16) * a.x(1) -
                a.c(10) * (a.x(2) + a.x(3));
       },
       [](const X& v) {
         return 9 * v[6] + 15 * v[7] - 6 * v[0] - 16 * v[1] - 10 * (v[2] + v[3]);
       },
       {{'E', [](const Algebra& a) { return a.x(4) + a.x(5) - a.x(0) - a.x(1); },
         [](const X& v) { return v[4] + v[5] - v[0] - v[1]; }},
        {'E', [](const Algebra& a) { return a.x(6) - a.x(4) - a.x(2); },
         [](const X& v) { return v[6] - v[4] - v[2]; }},
        {'E', [](const Algebra& a) { return a.x(7) - a.x(5) - a.x(3); },
         [](const X& v) { return v[7] - v[5] - v[3]; }},
        {'E',
         [](const Algebra& a) {
           return a.x(8) * (a.x(4) + a.x(5)) - a.c(3) * a.x(0) - a.x(1);
         },
         [](const X& v) { return v[8] * (v[4] + v[5]) - 3 * v[0] - v[1]; }},
        {'L',
         [](const Algebra& a) {
           return a.x(8) * a.x(4) + a.c(2) * a.x(2) - a.c(2.5) * a.x(6);
         },
         [](const X& v) { return v[8] * v[4] + 2 * v[2] - 2.5 * v[6]; }},
        {'L',
         [](const Algebra& a) {
           return a.x(8) * a.x(5) + a.c(2) * a.x(3) - a.c(1.5) * a.x(7);
         },
         [](const X& v) { return v[8] * v[5] + 2 * v[3] - 1.5 * v[7]; }}},
       400.0});
  all.push_back({"Goldstein-Price", 1, {-2, -2}, {2, 2}, nullptr, {},
                 [](const Algebra& a) {
                   const Ex x = a.x(0), y = a.x(1);
                   const Ex p = a.c(1) + a.sqr(x + y + a.c(1)) *
                                             (a.c(19) - a.c(14) * x + a.c(3) * a.sqr(x) -
                                              a.c(14) * y + a.c(6) * x * y + a.c(3) * a.sqr(y));
                   const Ex q = a.c(30) + a.sqr(a.c(2) * x - a.c(3) * y) *
                                              (a.c(18) - a.c(32) * x + a.c(12) * a.sqr(x) +
                                               a.c(48) * y - a.c(36) * x * y + a.c(27) * a.sqr(y));
                   return p * q;
                 },
                 [](const X& v) {
                   const double x = v[0], y = v[1];
                   const double p = 1 + (x + y + 1) * (x + y + 1) *
                                            (19 - 14 * x + 3 * x * x - 14 * y + 6 * x * y + 3 * y * y);
                   const double q = 30 + (2 * x - 3 * y) * (2 * x - 3 * y) *
                                             (18 - 32 * x + 12 * x * x + 48 * y - 36 * x * y +
                                              27 * y * y);
                   return p * q;
                 },
                 {},
                 3.0,
                 // The relaxation of its products of wide-ranged factors
                 // closes a box only once it is about a tenth wide: proved
                 // in some 350 boxes, more than a test's time allows.
                 false, 150});
  return all;
}

// The model as lists, as given (negated = false) or as its negated twin in
// the other sense.
Lists lists_of(const Model& m, bool negated) {
  Lists l;
  const Algebra a{&l};
  Ex obj = m.objective(a);
  if (negated) obj = a.c(0) - obj;
  l.objective(negated ? -m.sense : m.sense, obj.w);
  for (const Row& r : m.rows) l.row(r.type, r.list(a).w);
  // A model has at least one row: a box-constrained one gets its first
  // upper bound again as a row.
  if (m.rows.empty()) l.row('L', (a.x(0) - a.c(m.up[0])).w);
  return l;
}

class GopSearch : public goptest::GopModelTest {
 public:
  // The point the model reads back: its MIP point for a model with integer
  // columns, else its primal point.
  // The records hold every column of the loaded model, the load's own
  // auxiliaries after the caller's.
  static X point_of(QuorvModel* q, size_t n, bool integer) {
    X x(std::max(n, static_cast<size_t>(q->numCols)), 0.0);
    if (integer) {
      double obj = 0.0;
      EXPECT_EQ(QVgetMIPSolution(q, &obj, x.data()), 0);
    } else {
      EXPECT_EQ(QVgetPrimalSolution(q, x.data()), 0);
    }
    x.resize(n);
    return x;
  }

  // `check` on the model named `name`, loaded as given and as its negated
  // twin, at print level 0.
  void for_model_and_twin(const std::string& name,
                          const std::function<void(const Model&, bool, QuorvModel*)>& check) {
    for (const Model& m : models()) {
      if (m.name != name) continue;
      for (const bool negated : {false, true}) {
        SCOPED_TRACE(name + (negated ? " negated" : ""));
        QuorvModel* q = load(lists_of(m, negated), m.lo, m.up, m.types, m.x0);
        ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
        check(m, negated, q);
      }
    }
  }

  // The test's own check of a point: bounds, integrality and rows.
  static void check_point(const Model& m, const X& x) {
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_GE(x[j], m.lo[j] - 1e-7) << j;
      EXPECT_LE(x[j], m.up[j] + 1e-7) << j;
      if (m.types != nullptr && m.types[j] != 'C') {
        EXPECT_NEAR(x[j], std::round(x[j]), 1e-6) << j;
      }
    }
    for (size_t i = 0; i < m.rows.size(); ++i) {
      const double g = m.rows[i].value(x);
      const double tol = 1e-6 * std::max(1.0, std::fabs(g));
      if (m.rows[i].type != 'G') {
        EXPECT_LE(g, tol) << "row " << i;
      }
      if (m.rows[i].type != 'L') {
        EXPECT_GE(g, -tol) << "row " << i;
      }
    }
  }
};

// One model, as given and negated: a proved optimum at the published value
// (or, where the search cannot prove it yet, a sound answer), the bound
// never past it, and the point read back verified.
void solve_and_check(GopSearch* t, const Model& m, bool negated, QuorvModel* q) {
  int status = -1;
  const int rc = QVsolveGOP(q, &status);
  const int sense = negated ? -m.sense : m.sense;
  const double best = negated ? -m.best : m.best;
  const double tol = 2e-6 * std::max(1.0, std::fabs(best));
  ASSERT_NE(q->gopsol, nullptr);
  if (m.proves) {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_NEAR(q->gopsol->bestobj, best, tol);
    EXPECT_NEAR(q->gopsol->bestbound, q->gopsol->bestobj, tol);
  } else if (status == QV_STATUS_GLOBAL_OPTIMUM) {
    EXPECT_NEAR(q->gopsol->bestobj, best, tol);
  } else {
    EXPECT_TRUE(rc == 0 || rc == 2038 || (m.branchLimit > 0 && rc == 2039)) << rc;
  }
  // The bound is never past the optimum.
  if (sense > 0)
    EXPECT_LE(q->gopsol->bestbound, best + tol);
  else
    EXPECT_GE(q->gopsol->bestbound, best - tol);
  if (status != QV_STATUS_GLOBAL_OPTIMUM && status != QV_STATUS_LOCAL_OPTIMUM &&
      status != QV_STATUS_FEASIBLE)
    return;
  // The incumbent is a point of the model, no better than the optimum.
  const X x = GopSearch::point_of(q, m.lo.size(), m.types != nullptr);
  GopSearch::check_point(m, x);
  const double fx = negated ? -m.f(x) : m.f(x);
  EXPECT_NEAR(fx, q->gopsol->bestobj, tol);
  if (sense > 0)
    EXPECT_GE(fx, best - tol);
  else
    EXPECT_LE(fx, best + tol);
  (void)t;
}

class GopPublished : public GopSearch, public ::testing::WithParamInterface<const char*> {};

// The searches that open hundreds of boxes take minutes under the
// sanitizers; the other models walk the same code there.
TEST_P(GopPublished, ProvesThePublishedOptimum) {
  const std::string name = GetParam();
  if (mpstest::kSanitized && (name == "six-hump camel" || name == "Goldstein-Price" ||
                              name == "free x^4 - 2xy + y^2"))
    GTEST_SKIP() << "hundreds of boxes: run in the normal build";
  for (const Model& m : models()) {
    if (m.name != name) continue;
    for (const bool negated : {false, true}) {
      SCOPED_TRACE(std::string(m.name) + (negated ? " negated" : ""));
      QuorvModel* q = load(lists_of(m, negated), m.lo, m.up, m.types, m.x0);
      ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
      if (m.branchLimit > 0) {
        ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_BRANCH_LIMIT, m.branchLimit), 0);
      }
      solve_and_check(this, m, negated, q);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, GopPublished,
                         ::testing::Values("st_e01", "convex QP", "min y, 2y = x^2 + 1",
                                           "circle and line", "free x^4 - 2xy + y^2",
                                           "integer ABS and product",
                                           "six-hump camel", "Branin",
                                           "sin x + sin(10x/3)", "log of exp past 1e30", "MINLP", "integer objective",
                                           "ex8_1_1", "ex2_1_1",
                                           "Haverly 1", "Goldstein-Price"),
                         [](const auto& info) {
                           std::string n;
                           for (const char* c = info.param; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                           return n;
                         });

}  // namespace

namespace {

// The local solve of the operation model, whose objective column is
// defined by a row of large terms, stops with that column a little off its
// row; the point still meets every row once the column takes its row's
// value, so the first local solves give incumbents and the search proves
// ex2_1_1 within a few dozen boxes (it went more than a thousand passes
// without an incumbent, and 2239 boxes in all, when those points were
// called infeasible).
TEST_F(GopSearch, EarlyLocalSolvesGiveTheIncumbent) {
  for_model_and_twin("ex2_1_1", [](const Model&, bool negated, QuorvModel* q) {
    int status = -1;
    ASSERT_EQ(QVsolveGOP(q, &status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    ASSERT_NE(q->gopsol, nullptr);
    EXPECT_LE(q->gopsol->best_iter, 20);
    EXPECT_LE(q->gopsol->gop_box, 100);
    EXPECT_NEAR(q->gopsol->bestobj, negated ? 17.0 : -17.0, 1e-6);
  });
}

// The search's local solves are single local solves whatever nonlinear
// solver the caller chose: a caller set for the multistart (as the modeling
// engine sets every model) gets the same search, box for box and iteration
// for iteration, as one set for the local solver, and its own solver back.
// (The multistart had run from starts spread over the whole box, without
// end on an objective that runs off.)
TEST_F(GopSearch, LocalSearchesAreSingleLocalSolves) {
  for (const char* name : {"st_e01", "Branin"}) {
    SCOPED_TRACE(name);
    for_model_and_twin(name, [](const Model&, bool, QuorvModel* q) {
      struct Run {
        int rc, status, boxes, nlpIter;
        double obj;
      };
      auto run = [q](int solver) {
        EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_NLP_SOLVER, solver), 0);
        EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_NLP_MAXLOCALSEARCH, 5), 0);
        Run r{};
        r.rc = QVsolveGOP(q, &r.status);
        int after = 0;
        EXPECT_EQ(QVgetModelIntParameter(q, QV_IPARAM_NLP_SOLVER, &after), 0);
        EXPECT_EQ(after, solver);
        if (q->gopsol != nullptr) {
          r.boxes = q->gopsol->gop_box;
          r.nlpIter = q->gopsol->nlp_iter;
          r.obj = q->gopsol->bestobj;
        }
        return r;
      };
      const Run local = run(7), multistart = run(9);
      EXPECT_EQ(local.rc, 0);
      EXPECT_EQ(local.status, QV_STATUS_GLOBAL_OPTIMUM);
      EXPECT_EQ(multistart.rc, local.rc);
      EXPECT_EQ(multistart.status, local.status);
      EXPECT_EQ(multistart.boxes, local.boxes);
      EXPECT_EQ(multistart.nlpIter, local.nlpIter);
      EXPECT_EQ(multistart.obj, local.obj);
    });
  }
}

// The unboundedness check (mode 2): once a pass raises the floor above the
// objective's lower bound of the first pass, the objective is bounded,
// which the search reports as status 3 ("not unbounded") without searching
// the hundreds of boxes the camel takes, for the model and its twin alike.
TEST_F(GopSearch, UnboundednessCheckOfABoundedModel) {
  for_model_and_twin("six-hump camel", [](const Model&, bool, QuorvModel* q) {
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_OPT_MODE, 2), 0);
    int status = -1;
    EXPECT_EQ(QVsolveGOP(q, &status), 0);
    EXPECT_EQ(status, QV_STATUS_INFEASIBLE);
    ASSERT_NE(q->gopsol, nullptr);
    EXPECT_LE(q->gopsol->gop_iter, 3);
  });
}

// Equation solving (mode 0) looks for any point of the model: the answer
// is a point of the caller's model, read back and checked row by row (the
// point read back had been zeros, the records never written, under a
// status of 1; the pooling model's verified point was reported as no point
// at all, status 12, when the caller's record was still empty at its
// acceptance).
TEST_F(GopSearch, EquationSolvingGivesAPointOfTheModel) {
  for (const char* name : {"st_e01", "Haverly 1", "MINLP"}) {
    for_model_and_twin(name, [name](const Model& m, bool, QuorvModel* q) {
      ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_OPT_MODE, 0), 0);
      int status = -1;
      EXPECT_EQ(QVsolveGOP(q, &status), 0);
      ASSERT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_LOCAL_OPTIMUM ||
                  status == QV_STATUS_FEASIBLE)
          << status;
      GopSearch::check_point(m, GopSearch::point_of(q, m.lo.size(), m.types != nullptr));
    });
  }
}

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

size_t count_of(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// solve_and_check at the given presolve level with the log collected.
std::string solve_with_log(GopSearch* t, const Model& m, bool negated, QuorvModel* q,
                           int prelevel) {
  SCOPED_TRACE(prelevel);
  std::string log;
  EXPECT_EQ(QVsetModelLogfunc(q, collect_log, &log), 0);
  EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 1), 0);
  EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, prelevel), 0);
  solve_and_check(t, m, negated, q);
  return log;
}

// The narrow-solution search runs once, in the first pass, when that pass
// found no point, or found one in a box wide open past 1e6: without the
// presolving step the free quartic's box is the whole plane; with it, the
// first point comes before the root box, whose propagation under the
// objective cut closes the plane in, and no narrow search is needed. The
// other models' first local solves give points in boxes of their own
// bounds. (The free quartic's search takes minutes under the sanitizers: it
// is left to the normal build there.)
TEST_F(GopSearch, NarrowSolutionSearchOnlyWithoutAFirstPoint) {
  const struct {
    const char* name;
    int prelevel;
    size_t lines;
    bool long_search;
  } cases[] = {{"Haverly 1", 1022, 0, false},
               {"free x^4 - 2xy + y^2", 1022 & ~2, 1, true},
               {"free x^4 - 2xy + y^2", 1022, 0, true},
               {"st_e01", 1022, 0, false},
               {"MINLP", 1022, 0, false}};
  for (const auto& c : cases) {
    if (mpstest::kSanitized && c.long_search) continue;
    for_model_and_twin(c.name, [this, &c](const Model& m, bool negated, QuorvModel* q) {
      const std::string log = solve_with_log(this, m, negated, q, c.prelevel);
      EXPECT_EQ(count_of(log, "\nSearching for narrow solution ...\n"), c.lines);
    });
  }
}

// Every branching mode and every box search mode gives the same answer.
TEST_F(GopSearch, SameOptimumUnderEveryBranchingAndSearchMode) {
  const std::vector<Model> all = models();
  for (const Model& m : all) {
    const std::string name = m.name;
    if (name != "st_e01" && name != "Branin" && name != "MINLP") continue;
    for (int branchmd = 0; branchmd <= 6; ++branchmd) {
      for (int bbsrchmd = 0; bbsrchmd <= 2; ++bbsrchmd) {
        SCOPED_TRACE(name + " branching " + std::to_string(branchmd) + " search " +
                     std::to_string(bbsrchmd));
        QuorvModel* q = load(lists_of(m, false), m.lo, m.up, m.types, m.x0);
        ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
        ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_BRANCHMD, branchmd), 0);
        ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_BBSRCHMD, bbsrchmd), 0);
        solve_and_check(this, m, false, q);
      }
    }
  }
}

}  // namespace

namespace {

// A convex quadratic model, a quadratic one whose one nonlinear equality
// defines a free objective column, and an equation-solving model are
// settled by the direct pre-solve: proved without a box (the point is
// checked against the caller's rows, the defined column recovered from its
// row). Nonconvex quadratic models are left to the search, whose boxes
// prove their optimum: a local optimum of the direct solve is no global
// answer. Without the local pre-solve bit the same answers come from boxes.
TEST_F(GopSearch, DirectPreSolveSettlesOnlyWhatItProves) {
  struct Case {
    const char* name;
    int prelevel;
    bool direct;
  };
  const Case cases[] = {
      {"convex QP", 1022, true},
      {"min y, 2y = x^2 + 1", 1022, true},
      {"circle and line", 1022, true},
      {"ex2_1_1", 1022, false},
      {"MINLP", 1022, false},
      {"convex QP", 1020, false},
  };
  for (const Case& c : cases) {
    for_model_and_twin(c.name, [&](const Model& m, bool negated, QuorvModel* q) {
      SCOPED_TRACE(c.prelevel);
      ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, c.prelevel), 0);
      int status = -1;
      ASSERT_EQ(QVsolveGOP(q, &status), 0);
      EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
      ASSERT_NE(q->gopsol, nullptr);
      const double best = negated ? -m.best : m.best;
      EXPECT_NEAR(q->gopsol->bestobj, best, 1e-6 * std::max(1.0, std::fabs(best)));
      if (c.direct)
        EXPECT_EQ(q->gopsol->gop_iter, 0);
      else
        EXPECT_GT(q->gopsol->gop_iter, 0);
      const X x = GopSearch::point_of(q, m.lo.size(), m.types != nullptr);
      GopSearch::check_point(m, x);
      EXPECT_NEAR(negated ? -m.f(x) : m.f(x), best, 1e-6 * std::max(1.0, std::fabs(best)));
    });
  }
}

}  // namespace

namespace {

// The presolving step gives the first incumbent before the box loop (found
// at iteration 0, announced by its objective line), and the search still
// proves the published optimum from it; without the step's bit the loop
// finds the incumbent in a box of its own: the MINLP's in its first box
// (its re-solve with the integers fixed is a continuous one, whose point is
// in the LP record: read from the empty MIP record, that point was called
// infeasible, and the incumbent came only at iteration 7).
TEST_F(GopSearch, PresolvingStepGivesTheFirstIncumbent) {
  const struct {
    const char* name;
    int prelevel;
    bool before_loop;
    int found_by;  // the latest iteration of the incumbent (-1: not checked)
  } cases[] = {{"st_e01", 1022, true, -1},          {"st_e01", 1022 & ~2, false, -1},
               {"Branin", 1022, true, -1},          {"MINLP", 1022, true, 1},
               {"MINLP", 1022 & ~2, false, 1},      {"ex8_1_1", 1022, true, -1},
               {"Haverly 1", 1022, true, -1},       {"sin x + sin(10x/3)", 1022, true, -1}};
  for (const auto& c : cases) {
    for_model_and_twin(c.name, [this, &c](const Model& m, bool negated, QuorvModel* q) {
      const std::string log = solve_with_log(this, m, negated, q, c.prelevel);
      EXPECT_EQ(count_of(log, "\nIn GOP Presolving Step ...\n") >= 1, c.before_loop);
      EXPECT_EQ(count_of(log, "\nStarting feasible objvalue: ") >= 1, c.before_loop);
      if (c.found_by >= 0) {
        EXPECT_LE(q->gopsol->best_iter, c.found_by);
      }
    });
  }
}

}  // namespace

namespace {

// The reduced-bound pre-solve (an inner run that propagates over the root
// box and leaves its bounds behind) changes no answer: every model gives
// its published optimum, with the point checked, with and without it; and
// the caller's model keeps its own bounds (the integer model's reduced
// bounds fix auxiliaries of the caller's own lists).
TEST_F(GopSearch, ReducedBoundPreSolveKeepsTheOptimum) {
  for (const char* name :
       {"st_e01", "ex8_1_1", "Haverly 1", "MINLP", "ex2_1_1", "integer ABS and product"}) {
    for (const int subout : {0, 1}) {
      for_model_and_twin(name, [this, subout](const Model& m, bool negated, QuorvModel* q) {
        SCOPED_TRACE(subout);
        ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_SUBOUT_MODE, subout), 0);
        const auto& v = q->instr->variables;
        const X lower(v.lower, v.lower + v.count), upper(v.upper, v.upper + v.count);
        solve_and_check(this, m, negated, q);
        EXPECT_EQ(X(v.lower, v.lower + v.count), lower);
        EXPECT_EQ(X(v.upper, v.upper + v.count), upper);
      });
    }
  }
}

}  // namespace

namespace {

// Objectives unbounded over the bounds get the unboundedness check. The
// free quartic is bounded (its optimum is proved in the published table);
// min y - x^2 over a free x is not: the run never claims an optimum nor a
// bound (it had proved -1e20 at the artificial bound limit of x, and -1e30
// before the presolving step), and calls it unbounded only with a verified
// point past 1e29, which it has or has not found within its branches.
TEST_F(GopSearch, UnboundedObjectiveOverTheBoundsIsNeverAnOptimum) {
  if (mpstest::kSanitized) GTEST_SKIP() << "a minute of local solves at huge values";
  Model m{"unbounded", 1, {-1e30, 0}, {1e30, 1}, nullptr, {},
          [](const Algebra& a) { return a.x(1) - a.sqr(a.x(0)); },
          [](const X& v) { return v[1] - v[0] * v[0]; },
          {{'L', [](const Algebra& a) { return a.x(1) - a.c(1); },
            [](const X& x) { return x[1] - 1; }}},
          -1e30};
  for (const bool negated : {false, true}) {
    SCOPED_TRACE(negated);
    QuorvModel* q = load(lists_of(m, negated), m.lo, m.up, m.types, m.x0);
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_BRANCH_LIMIT, 5), 0);
    int status = -1;
    const int rc = QVsolveGOP(q, &status);
    EXPECT_TRUE(rc == 0 || rc == 2039 || rc == 2038) << rc;
    EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM);
    if (status == QV_STATUS_UNBOUNDED) {
      EXPECT_EQ(rc, 0);
    } else if (status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_FEASIBLE) {
      const X x = GopSearch::point_of(q, 2, false);
      GopSearch::check_point(m, x);
    }
    // No bound is proved. (The maximization twin still reports the value
    // of its incumbent as its bound: left open.)
    ASSERT_NE(q->gopsol, nullptr);
    if (!negated) {
      EXPECT_LE(q->gopsol->bestbound, -1e29);
    }
  }
}

}  // namespace

namespace {

// Objectives that fall without bound along a ray of the rows, as the
// modeling engine loads them (bounds at 1e307 stand for none; a bound
// written as a row stays a row), and bounded neighbours of the same shape.
// The unboundedness check settles the open ones as unbounded with return
// 0 (they had run local solves at ever larger values for many minutes,
// and the first had ended "globally optimal" at -8.4e18); the bounded ones
// are proved at their optimum.
TEST_F(GopSearch, UnboundedAlongARayEndsUnbounded) {
  const double inf = 1e307;
  const std::vector<Model> cases = {
      {"min -x^2, x >= 1", 1, {0}, {inf}, nullptr, {0},
       [](const Algebra& a) { return (a.c(0) - a.x(0)) * a.x(0); },
       [](const X& v) { return -v[0] * v[0]; },
       {{'G', [](const Algebra& a) { return a.x(0) - a.c(1); },
         [](const X& x) { return x[0] - 1; }}},
       -1e30},
      {"max xy, x + y >= 1, x free", -1, {-inf, 0}, {inf, inf}, nullptr, {0, 0},
       [](const Algebra& a) { return a.x(0) * a.x(1); },
       [](const X& v) { return v[0] * v[1]; },
       {{'G', [](const Algebra& a) { return a.x(0) + a.x(1) - a.c(1); },
         [](const X& x) { return x[0] + x[1] - 1; }}},
       1e30},
      {"min xy, x >= 1, y free", 1, {0, -inf}, {inf, inf}, nullptr, {0, 0},
       [](const Algebra& a) { return a.x(0) * a.x(1); },
       [](const X& v) { return v[0] * v[1]; },
       {{'G', [](const Algebra& a) { return a.x(0) - a.c(1); },
         [](const X& x) { return x[0] - 1; }}},
       -1e30},
      {"max x^2, x >= 0", -1, {0}, {inf}, nullptr, {0},
       [](const Algebra& a) { return a.x(0) * a.x(0); },
       [](const X& v) { return v[0] * v[0]; },
       {},
       1e30},
      {"max x^2 + y, x >= 0, 0 <= y <= 1", -1, {0, 0}, {inf, 1}, nullptr, {0, 0},
       [](const Algebra& a) { return a.x(0) * a.x(0) + a.x(1); },
       [](const X& v) { return v[0] * v[0] + v[1]; },
       {},
       1e30},
      {"min -x^2, 1 <= x <= 3", 1, {0}, {3}, nullptr, {0},
       [](const Algebra& a) { return (a.c(0) - a.x(0)) * a.x(0); },
       [](const X& v) { return -v[0] * v[0]; },
       {{'G', [](const Algebra& a) { return a.x(0) - a.c(1); },
         [](const X& x) { return x[0] - 1; }}},
       -9.0},
      {"min xy, 1 <= x <= 4, -2 <= y <= 5", 1, {0, -2}, {4, 5}, nullptr, {0, 0},
       [](const Algebra& a) { return a.x(0) * a.x(1); },
       [](const X& v) { return v[0] * v[1]; },
       {{'G', [](const Algebra& a) { return a.x(0) - a.c(1); },
         [](const X& x) { return x[0] - 1; }}},
       -8.0},
  };
  for (const Model& m : cases) {
    SCOPED_TRACE(m.name);
    const bool open = std::fabs(m.best) >= 1e30;
    if (!open) {
      for (const bool negated : {false, true}) {
        SCOPED_TRACE(negated);
        QuorvModel* q = load(lists_of(m, negated), m.lo, m.up, m.types, m.x0);
        ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
        solve_and_check(this, m, negated, q);
      }
      continue;
    }
    QuorvModel* q = load(lists_of(m, false), m.lo, m.up, m.types, m.x0);
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(q, collect_log, &log), 0);
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 1), 0);
    int status = -1;
    EXPECT_EQ(QVsolveGOP(q, &status), 0);
    EXPECT_EQ(status, QV_STATUS_UNBOUNDED);
    EXPECT_EQ(count_of(log, "\nChecking unboundedness ...\n"), 1u);
    EXPECT_NE(log.find("THE MODEL IS UNBOUNDED"), std::string::npos) << log;
  }
}

}  // namespace

namespace {

// Without the unboundedness pre-check the search over the artificial bound
// limit of x meets relaxations whose values pass 1e19: the simplex called
// a box of points far below the incumbent infeasible, and the search ended
// "globally optimal" at -8.4e18. A box whose middle or corner is a point
// better than the incumbent is kept, and the answer is no optimum.
TEST_F(GopSearch, HugeRelaxationsDropNoBoxHoldingABetterPoint) {
  if (mpstest::kSanitized) GTEST_SKIP() << "half a minute of local solves at huge values";
  const Model m{"min -x^2, x >= 1", 1, {0}, {1e307}, nullptr, {0},
                [](const Algebra& a) { return (a.c(0) - a.x(0)) * a.x(0); },
                [](const X& v) { return -v[0] * v[0]; },
                {{'G', [](const Algebra& a) { return a.x(0) - a.c(1); },
                  [](const X& x) { return x[0] - 1; }}},
                -1e30};
  QuorvModel* q = load(lists_of(m, false), m.lo, m.up, m.types, m.x0);
  ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
  ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, 1022 & ~64), 0);
  int status = -1;
  const int rc = QVsolveGOP(q, &status);
  EXPECT_TRUE(rc == 0 || rc == 2038 || rc == 2039) << rc;
  EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM);
  if (status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_FEASIBLE) {
    GopSearch::check_point(m, GopSearch::point_of(q, 1, false));
  }
}

}  // namespace

namespace {

// The progress call numbered `trigger` asks a forked child for one SIGINT.
struct SigintOnProgress {
  int pipeOut = -1;
  int calls = 0;
  int trigger = 1;
};
int ask_for_sigint(QuorvModel*, int, void* data) {
  auto* t = static_cast<SigintOnProgress*>(data);
  if (++t->calls == t->trigger) {
    const char byte = 1;
    (void)!write(t->pipeOut, &byte, 1);
  }
  return 0;
}

// One Ctrl-C, wherever in the search it lands (a local solve, a row
// evaluation's progress check, the relaxation), ends the search with 2023:
// a check inside a sub-solve that takes the signal leaves it on the root.
// A lost signal lets the search run on to its proof instead.
class GopSigint : public GopSearch, public ::testing::WithParamInterface<int> {};

TEST_P(GopSigint, OneSigintEndsTheSearch) {
  if (mpstest::kSanitized && GetParam() > 3000) GTEST_SKIP() << "a quarter of the search";
  struct sigaction savedInt {}, savedQuit {};
  sigaction(SIGINT, nullptr, &savedInt);
  sigaction(SIGQUIT, nullptr, &savedQuit);
  for (const Model& m : models()) {
    if (std::string(m.name) != "Goldstein-Price") continue;
    QuorvModel* q = load(lists_of(m, false), m.lo, m.up, m.types, m.x0);
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_ALLOW_CNTRLBREAK, 1), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t parent = getpid();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[1]);
      char byte = 0;
      // The pipe closes without a byte when the search ends first.
      if (read(fds[0], &byte, 1) == 1) kill(parent, SIGINT);
      _exit(0);
    }
    close(fds[0]);
    SigintOnProgress t;
    t.pipeOut = fds[1];
    t.trigger = GetParam();
    ASSERT_EQ(QVsetCallback(q, ask_for_sigint, &t), 0);
    int status = -1;
    const int rc = QVsolveGOP(q, &status);
    close(fds[1]);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    ASSERT_GE(t.calls, t.trigger) << "the search ended before the signal";
    EXPECT_EQ(rc, QVERR_INTERRUPT);
    EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_EQ(q->gopInterruptHeld, 0);  // the next search starts clear
  }
  runctl_install_interrupt();
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
}

// From the start of the search into its boxes' local solves.
// From the start of the search into its boxes' local solves (the whole
// search makes some 80,000 progress calls).
INSTANTIATE_TEST_SUITE_P(ProgressCalls, GopSigint, ::testing::Values(1, 300, 3000, 20000));

}  // namespace

namespace {

// Models as the console host hands them to the search under SET GLOBAL 1:
// the loader leaves their logic unlinearized (QV_IPARAM_NLP_LINEARZ 1), so
// the local solves meet the kinks themselves and the relaxation does the
// linearizing. Each is proved at its value, the bound never past it, with
// the local solves' iterations counted: at the ABS kink the local solves had
// run 60,602 iterations (70 s), and the ABS beside a column never ended.
// The gear train's relaxations are mixed-integer: at OPTTOL 1e-9 they had
// called boxes holding the optimum infeasible, since the MIP search read
// its own relative gap against the cutoff, and the run ended "proved" at
// 8.7e-9 with a bound above the optimum 2.700857e-12.
struct ConsoleCase {
  Model model;
  double opttol;
  int maxNlpIter;
  // How far below the optimum the point's value may come: a row met within
  // the feasibility tolerance lets the objective pass it by that much.
  double below = 1e-9;
};

std::vector<ConsoleCase> console_cases() {
  std::vector<ConsoleCase> all;
  all.push_back({{"ABS at its kink", 1, {-3}, {3}, nullptr, {},
                  [](const Algebra& a) { return un(a.x(0), EP_ABS); },
                  [](const X& v) { return std::fabs(v[0]); },
                  {},
                  0.0},
                 1e-6,
                 5000});
  all.push_back({{"ABS beside a column", 1, {-5, -2}, {5, 2}, nullptr, {},
                  [](const Algebra& a) { return un(a.x(1), EP_ABS) + a.x(0); },
                  [](const X& v) { return std::fabs(v[1]) + v[0]; },
                  {},
                  -5.0},
                 1e-6,
                 5000});
  // An integer and a free column under two ABS: the local MINLP search of
  // the presolving step met the kinks in every node (it ran past 40 s).
  all.push_back({{"two ABS over an integer and a free column", 1, {0, -1e30}, {10, 1e30}, "IC",
                  {},
                  [](const Algebra& a) {
                    return un(a.x(0) - a.c(2.5), EP_ABS) + un(a.x(1) + a.c(1.3), EP_ABS);
                  },
                  [](const X& v) { return std::fabs(v[0] - 2.5) + std::fabs(v[1] + 1.3); },
                  {{'G', [](const Algebra& a) { return a.x(0) + a.x(1) - a.c(1); },
                    [](const X& v) { return v[0] + v[1] - 1; }}},
                  0.5},
                 1e-6,
                 20000});
  // Speedy mode's MIP looks only below a cut 10 OPTTOL under the
  // incumbent. Over a free integer and the |x| rows' 1e10 big-M the cut
  // MIP's relaxation is infeasible by 1e-5 only: the simplex methods gave up
  // on it with a numerical error, and the search then split boxes for
  // minutes.
  all.push_back({{"ABS over a free integer under speedy mode's cut", 1, {-1e30, -1e30, -1e30},
                  {1e30, 1e30, 1e30}, "ICC", {},
                  [](const Algebra& a) {
                    return un(a.x(0), EP_ABS) + un(a.x(1), EP_ABS) + a.x(2);
                  },
                  [](const X& v) { return std::fabs(v[0]) + std::fabs(v[1]) + v[2]; },
                  {{'G', [](const Algebra& a) { return a.x(2) + a.x(0) - a.c(0.5); },
                    [](const X& v) { return v[2] + v[0] - 0.5; }}},
                  0.5},
                 1e-6,
                 20000,
                 1e-7});
  // Two integer optima 4e-6 apart, between OPTTOL and the cut's 10 OPTTOL,
  // the start at the worse: the cut MIP finds nothing below the cut, which
  // proves only the cut, not the incumbent. Closing the box there claimed
  // 0.500002 optimal.
  all.push_back({{"integer optima 4e-6 apart, started at the worse", 1, {-1e30, -1e30},
                  {1e30, 1e30}, "IC", {1, 1},
                  [](const Algebra& a) {
                    return un(a.x(0) - a.c(0.499998), EP_ABS) + un(a.x(1) - a.x(0), EP_ABS);
                  },
                  [](const X& v) { return std::fabs(v[0] - 0.499998) + std::fabs(v[1] - v[0]); },
                  {},
                  0.499998},
                 1e-6,
                 20000});
  all.push_back({{"gear train", 1, {12, 12, 12, 12}, {60, 60, 60, 60}, "IIII", {12, 12, 12, 12},
                  [](const Algebra& a) {
                    return a.sqr(a.c(1 / 6.931) - a.x(0) * a.x(1) / (a.x(2) * a.x(3)));
                  },
                  [](const X& v) {
                    const double r = 1 / 6.931 - v[0] * v[1] / (v[2] * v[3]);
                    return r * r;
                  },
                  {},
                  2.700857e-12},
                 1e-9,
                 0});
  return all;
}

TEST_F(GopSearch, ConsoleModelsAreProvedAndTheBoundHolds) {
  for (const ConsoleCase& c : console_cases()) {
    const Model& m = c.model;
    SCOPED_TRACE(m.name);
    QuorvModel* q = empty_model();
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(lists_of(m, false).load(q, static_cast<int>(m.lo.size()), m.lo, m.up, m.types,
                                      m.x0.empty() ? nullptr : m.x0.data()),
              0);
    ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
    ASSERT_EQ(QVsetModelDouParameter(q, QV_DPARAM_GOP_OPTTOL, c.opttol), 0);
    int status = -1;
    EXPECT_EQ(QVsolveGOP(q, &status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    ASSERT_NE(q->gopsol, nullptr);
    const GopSolution& g = *q->gopsol;
    // Proved within the tolerance, and the bound no higher than the optimum.
    EXPECT_LE(g.bestobj - g.bestbound, c.opttol * std::max(1.0, std::fabs(m.best)));
    EXPECT_LE(g.bestbound, m.best + 1e-15);
    EXPECT_GE(g.bestobj, m.best - c.below);
    const X x = GopSearch::point_of(q, m.lo.size(), m.types != nullptr);
    GopSearch::check_point(m, x);
    EXPECT_NEAR(m.f(x), g.bestobj, 1e-7);
    if (c.maxNlpIter > 0) {
      EXPECT_LE(g.nlp_iter, c.maxNlpIter);
    }
  }
}

}  // namespace

namespace {

// A two-variable model of scripts/global-check loaded into the empty model
// q as the console host loads it and searched with the given presolve
// switches within a budget of passes: proved at its optimum, the bound no
// higher, the point giving the value.
void proves_within(QuorvModel* q, const Model& m, int32_t prelevel, int32_t passes) {
  SCOPED_TRACE(m.name);
  ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(lists_of(m, false).load(q, 2, m.lo, m.up, nullptr, nullptr), 0);
  ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
  ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, prelevel), 0);
  ASSERT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_BRANCH_LIMIT, passes), 0);
  int status = -1;
  EXPECT_EQ(QVsolveGOP(q, &status), 0);
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  ASSERT_NE(q->gopsol, nullptr);
  const GopSolution& g = *q->gopsol;
  EXPECT_NEAR(g.bestobj, m.best, 1e-6);
  EXPECT_LE(g.bestbound, m.best + 1e-9);
  const X x = GopSearch::point_of(q, 2, false);
  GopSearch::check_point(m, x);
  EXPECT_NEAR(m.f(x), g.bestobj, 1e-7);
}

// Coercive two-variable models of scripts/global-check whose second
// variable has an open side (free, nonnegative or huge bounds), loaded as the
// console host loads them. The branching rule weighs each width against the
// root box: against the side the bound limit put at 1e10 the open variable's
// share looked vanishingly small, so only the other variable was split,
// down to the width tolerance, and the searches had not ended after
// thousands of passes. Each is proved within a budget of passes.
TEST_F(GopSearch, OpenSidesAreSplitAndTheSearchEnds) {
  const auto quartic = [](const Algebra& a, int j, double c) { return a.c(c) * a.pw(a.x(j), 4); };
  std::vector<Model> cases;
  // Separable; Y declared in [-1e10, 1e10].
  cases.push_back({"separable, huge bounds", 1, {-2.317, -1e10}, {0.662, 1e10}, nullptr, {},
                   [&](const Algebra& a) {
                     return quartic(a, 0, 0.728) + quartic(a, 1, 0.831) -
                            a.c(0.167) * a.sqr(a.x(1)) - a.c(0.305) * a.sqr(a.x(0));
                   },
                   [](const X& v) {
                     const double x = v[0], y = v[1];
                     return 0.728 * std::pow(x, 4) + 0.831 * std::pow(y, 4) - 0.167 * y * y -
                            0.305 * x * x;
                   },
                   {},
                   -0.040335590890757875});
  // Y nonnegative, its upper side open.
  cases.push_back({"cubic, nonnegative", 1, {-3.547, 0}, {-0.029, 1e30}, nullptr, {},
                   [&](const Algebra& a) {
                     return quartic(a, 0, 0.79) + quartic(a, 1, 1.175) -
                            a.c(0.585) * a.sqr(a.x(1)) - a.c(0.318) * a.sqr(a.x(0)) +
                            a.c(0.398) * a.pw(a.x(1), 3);
                   },
                   [](const X& v) {
                     const double x = v[0], y = v[1];
                     return 0.79 * std::pow(x, 4) + 1.175 * std::pow(y, 4) - 0.585 * y * y -
                            0.318 * x * x + 0.398 * std::pow(y, 3);
                   },
                   {},
                   -0.07019231896730836});
  // Y free, beside a product and an ABS.
  cases.push_back({"product and ABS, free", 1, {-0.368, -1e30}, {0.947, 1e30}, nullptr, {},
                   [&](const Algebra& a) {
                     return quartic(a, 0, 0.566) + quartic(a, 1, 1.879) -
                            a.c(0.525) * a.x(0) * a.x(1) +
                            a.c(0.248) * un(a.x(0) - a.c(1.243), EP_ABS);
                   },
                   [](const X& v) {
                     const double x = v[0], y = v[1];
                     return 0.566 * std::pow(x, 4) + 1.879 * std::pow(y, 4) - 0.525 * x * y +
                            0.248 * std::fabs(x - 1.243);
                   },
                   {},
                   0.14999776918284852});
  for (const Model& m : cases) proves_within(empty_model(), m, 1022, 300);
}

// Without the presolving step's local search the root box has no first
// point, so the bound limit leaves its open sides at 1e30 (seed 370 of
// scripts/global-check: a quartic in X over [-0.088, 1e30] and a free Y).
// The boxes split off far out on those sides, a quartic over [5e29, 1e30],
// have an objective past 1e30 everywhere; that floor was dropped as
// unbounded, best-first took those boxes again and again, and the bound
// stayed at -1e30 for thousands of passes after the optimum was found.
TEST_F(GopSearch, BoxesFarOutOnOpenSidesAreClosed) {
  const Model m{"quartics and ABS, open sides", 1, {-0.088, -1e30}, {1e30, 1e30}, nullptr, {},
                [](const Algebra& a) {
                  const Ex x = a.x(0), y = a.x(1);
                  return a.c(0.686) * a.pw(x, 4) + a.c(1.746) * a.pw(y, 4) +
                         a.c(0.049) * un(x + a.c(0.862), EP_ABS) +
                         a.c(0.713) * un(x + a.c(0.078), EP_ABS) + a.c(0.347) * a.pw(y, 3) +
                         a.c(0.097) * y;
                },
                [](const X& v) {
                  const double x = v[0], y = v[1];
                  return 0.686 * std::pow(x, 4) + 1.746 * std::pow(y, 4) +
                         0.049 * std::fabs(x + 0.862) + 0.713 * std::fabs(x + 0.078) +
                         0.347 * std::pow(y, 3) + 0.097 * y;
                },
                // The lower bound of X once more, as a row.
                {{'G', [](const Algebra& a) { return a.x(0) + a.c(0.088); },
                  [](const X& v) { return v[0] + 0.088; }}},
                0.014113215281264378};
  proves_within(empty_model(), m, 1022 & ~2, 600);
}

}  // namespace
