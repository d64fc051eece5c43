// The global search with the propagation in it, through QVsolveGOP: a
// proved optimum only at the true one, with the point checked by the test's
// own evaluator; Haverly's pooling problem with propagation and
// post-processing on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "consprop_fixture.h"
#include "support/shared_case.h"

namespace {

using namespace proptest;

struct SolveCase {
  const char* name;
  std::vector<double> lo, up;
  const char* types;
  Build build;
  std::function<double(const std::vector<double>&)> f;  // the objective
  double best;                                          // in the model's sense
  int sense;
};

class ConspropSolve : public PropTest {
 protected:
  struct Result {
    int rc = -1;
    int status = -1;
    double obj = 0.0, bound = 0.0;
    int iterations = 0;
    std::vector<double> x;
  };
  Result solve(const SolveCase& c, int prelevelOff, bool postOff, int branchLimit = 0) {
    Lists l;
    c.build(l, Alg{&l});
    QuorvModel* q = load(l, c.lo, c.up, c.types);
    EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRINTLEVEL, 0), 0);
    if (branchLimit > 0) {
      EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_BRANCH_LIMIT, branchLimit), 0);
    }
    if (prelevelOff != 0) {
      int pre = 0;
      EXPECT_EQ(QVgetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, &pre), 0);
      EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_PRELEVEL, pre & ~prelevelOff), 0);
    }
    if (postOff) {
      EXPECT_EQ(QVsetModelIntParameter(q, QV_IPARAM_GOP_POSTLEVEL, 0), 0);
    }
    Result r;
    r.rc = QVsolveGOP(q, &r.status);
    EXPECT_NE(q->gopsol, nullptr);
    if (q->gopsol == nullptr) return r;
    r.obj = q->gopsol->bestobj;
    r.bound = q->gopsol->bestbound;
    r.iterations = q->gopsol->gop_iter;
    // A model whose load added integer columns (the linearized conditions)
    // keeps its answer in the MIP record, as one with integer columns of
    // its own does.
    std::vector<double> all(static_cast<size_t>(q->numCols), 0.0);
    if (c.types != nullptr || q->sol == nullptr) {
      double v = 0.0;
      QVgetMIPSolution(q, &v, all.data());
    } else {
      QVgetPrimalSolution(q, all.data());
    }
    r.x.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.lo.size()));
    return r;
  }
  // A proved optimum is the true one at a point of the box; the bound is
  // never past the optimum.
  static void check(const SolveCase& c, const Result& r) {
    const double tol = 2e-6 * std::max(1.0, std::fabs(c.best));
    if (r.status == QV_STATUS_GLOBAL_OPTIMUM) {
      EXPECT_NEAR(r.obj, c.best, tol);
      EXPECT_NEAR(c.f(r.x), c.best, tol);
      for (size_t j = 0; j < r.x.size(); ++j) {
        EXPECT_GE(r.x[j], c.lo[j] - 1e-7);
        EXPECT_LE(r.x[j], c.up[j] + 1e-7);
      }
    }
    if (r.rc == 0 && (r.status == QV_STATUS_GLOBAL_OPTIMUM || r.status == QV_STATUS_LOCAL_OPTIMUM)) {
      if (c.sense > 0) {
        EXPECT_LE(r.bound, c.best + tol);
      } else {
        EXPECT_GE(r.bound, c.best - tol);
      }
    }
  }
};

std::vector<SolveCase> cases() {
  const auto pad = [](Lists& l, const Alg& a, int j, double up) {
    l.row('L', (a.x(j) - a.c(up)).w);
  };
  return {
      {"square root in a branch", {-5}, {5}, nullptr,
       [=](Lists& l, const Alg& a) {
         l.objective(1, (a.x(0) + iff(f2(EP_GTHAN, a.x(0), a.c(0)), f1(EP_SQRT, a.x(0)),
                                      a.c(0)))
                            .w);
         pad(l, a, 0, 5);
       },
       [](const std::vector<double>& x) { return x[0] + (x[0] > 0 ? std::sqrt(x[0]) : 0.0); },
       -5.0, 1},
      {"linear loss below -8", {-20}, {3}, nullptr,
       [=](Lists& l, const Alg& a) {
         l.objective(-1, f1(EP_PSL, a.x(0)).w);
         pad(l, a, 0, 3);
       },
       [](const std::vector<double>& x) {
         const double z = x[0];
         return std::exp(-z * z / 2) / std::sqrt(2 * M_PI) - z * 0.5 * std::erfc(z / std::sqrt(2.0));
       },
       20.0, -1},
      {"remainder of negative integers", {-50}, {50}, "I",
       [=](Lists& l, const Alg& a) {
         l.objective(1, f2(EP_MOD, a.x(0), a.c(7)).w);
         pad(l, a, 0, 50);
       },
       [](const std::vector<double>& x) { return std::fmod(x[0], 7.0); },
       -6.0, 1},
      {"sine over the integers", {-100}, {100}, "I",
       [=](Lists& l, const Alg& a) {
         l.objective(-1, f1(EP_SIN, a.x(0)).w);
         pad(l, a, 0, 100);
       },
       [](const std::vector<double>& x) { return std::sin(x[0]); },
       std::sin(-11.0), -1},
      {"continuous condition", {0}, {1}, nullptr,
       [=](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SQR, a.x(0) - a.c(0.3)) + iff(a.x(0), a.c(0), a.c(1))).w);
         pad(l, a, 0, 1);
       },
       [](const std::vector<double>& x) {
         return (x[0] - 0.3) * (x[0] - 0.3) + (x[0] != 0 ? 0.0 : 1.0);
       },
       0.0, 1},
  };
}

TEST_F(ConspropSolve, ProvedOptimaAreTheTrueOnes) {
  for (const SolveCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // A search that cannot prove its optimum stops at the limit; its answer
    // must still be sound.
    const Result r = solve(c, 0, false, 60);
    std::printf("[ consprop ] %s: rc %d status %d objective %.7g bound %.7g iterations %d\n",
                c.name, r.rc, r.status, r.obj, r.bound, r.iterations);
    std::fflush(stdout);
    check(c, r);
  }
}

// The condition's binary is fixed at 0 by the box around x > 0: the
// relaxation of that box is still built (the binary goes in as an integer
// column fixed at 0), so the search proves the optimum 0 at x = 0.3
// instead of ending with 2047 and no answer.
TEST_F(ConspropSolve, ABoxFixingABinaryIsStillRelaxed) {
  for (const SolveCase& c : cases()) {
    if (std::string(c.name) != "continuous condition") continue;
    const Result r = solve(c, 0, false);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, QV_STATUS_GLOBAL_OPTIMUM);
    ASSERT_EQ(r.x.size(), 1u);
    EXPECT_NEAR(r.x[0], 0.3, 1e-3);
    check(c, r);
  }
}

// Haverly's first pooling problem (crudes A, B pooled at quality p, crude C
// and the pool blended into x and y; columns A, B, Cx, Cy, Px, Py, x, y,
// p): the optimum 400 with the propagation on, and with it and the
// post-processing off; the box loop needs no more iterations with it.
TEST_F(ConspropSolve, HaverlyWithAndWithoutPropagation) {
  const SolveCase haverly{
      "Haverly 1", {0, 0, 0, 0, 0, 0, 0, 0, 1}, {300, 300, 300, 300, 300, 300, 100, 200, 3},
      nullptr,
      [](Lists& l, const Alg& a) {
        const auto x = [&](int j) { return a.x(j); };
        l.objective(-1, (a.c(9) * x(6) + a.c(15) * x(7) - a.c(6) * x(0) - a.c(16) * x(1) -
                         a.c(10) * (x(2) + x(3)))
                            .w);
        l.row('E', (x(4) + x(5) - x(0) - x(1)).w);
        l.row('E', (x(6) - x(4) - x(2)).w);
        l.row('E', (x(7) - x(5) - x(3)).w);
        l.row('E', (x(8) * (x(4) + x(5)) - a.c(3) * x(0) - x(1)).w);
        l.row('L', (x(8) * x(4) + a.c(2) * x(2) - a.c(2.5) * x(6)).w);
        l.row('L', (x(8) * x(5) + a.c(2) * x(3) - a.c(1.5) * x(7)).w);
      },
      [](const std::vector<double>& v) {
        return 9 * v[6] + 15 * v[7] - 6 * v[0] - 16 * v[1] - 10 * (v[2] + v[3]);
      },
      400.0, -1};
  const Result on = solve(haverly, 0, false);
  const Result off = solve(haverly, 4 | 8 | 16, true);
  std::printf("[ consprop ] Haverly 1: propagation on %d iterations (status %d, %.6g), off %d "
              "iterations (status %d, %.6g)\n",
              on.iterations, on.status, on.obj, off.iterations, off.status, off.obj);
  for (const Result* r : {&on, &off}) {
    EXPECT_EQ(r->rc, 0);
    EXPECT_EQ(r->status, QV_STATUS_GLOBAL_OPTIMUM);
    check(haverly, *r);
  }
  EXPECT_LE(on.iterations, off.iterations);
}

}  // namespace
