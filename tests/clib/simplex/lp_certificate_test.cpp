// Verdicts of the simplex methods on small LPs whose answer is known in
// closed form: a row x0 - a*x1 = rhs with a tiny a, where only a huge x1
// makes the model feasible, and an LP unbounded along a simple ray. The
// answer must hold in the model's own units: no "infeasible" for a model
// with a point, no point below its bounds, no "infeasible or unbounded"
// when the ray is at hand.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "quorv.h"

namespace {

constexpr double INF = QV_INFINITY;

struct Lp {
  int m = 0, n = 0;
  std::vector<double> c, b, lower, upper;
  std::string types;
  std::vector<int> begin, index;
  std::vector<double> value;
};

struct Outcome {
  int rc = 0, status = 0;
  std::vector<double> x;
};

// Settings beyond the method and the scaling; the default solves the LP
// as loaded, without presolve.
struct Settings {
  int preLevel = 0;
  int iuSol = 0;
};

Outcome solve(const Lp& lp, int method, bool scale, const Settings& settings = {}) {
  Outcome out;
  int code = 0;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  out.rc = QVloadLPData(model, lp.m, lp.n, 1, 0.0, lp.c.data(), lp.b.data(), lp.types.data(),
                        static_cast<int>(lp.value.size()), lp.begin.data(), nullptr,
                        lp.value.data(), lp.index.data(), lp.lower.data(), lp.upper.data());
  if (settings.preLevel >= 0) QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, settings.preLevel);
  QVsetModelIntParameter(model, QV_IPARAM_SOLVER_IUSOL, settings.iuSol);
  QVsetModelIntParameter(model, QV_IPARAM_SPLEX_SCALE, scale ? 1 : 0);
  if (out.rc == 0) out.rc = QVoptimize(model, method, &out.status);
  out.x.assign(static_cast<size_t>(lp.n), 0.0);
  if (out.rc == 0 && out.status == QV_STATUS_OPTIMUM) QVgetPrimalSolution(model, out.x.data());
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
  return out;
}

// min x0 subject to x0 - a*x1 = rhs, x >= 0.
Lp tiny_coefficient_row(double a, double rhs) {
  Lp lp;
  lp.m = 1, lp.n = 2;
  lp.c = {1.0, 0.0};
  lp.b = {rhs};
  lp.types = "E";
  lp.lower = {0.0, 0.0};
  lp.upper = {INF, INF};
  lp.begin = {0, 1, 2};
  lp.index = {0, 0};
  lp.value = {1.0, -a};
  return lp;
}

struct Method {
  const char* name;
  int id;
};
const Method kMethods[] = {{"free", 0}, {"primal", 1}, {"dual", 2}, {"barrier", 3}};

// Solves lp with every method, scaled and unscaled, and checks each outcome.
template <class Check>
void for_every_solve(const Lp& lp, Check check, const Settings& settings = {}) {
  for (const Method& m : kMethods) {
    for (bool scale : {false, true}) {
      SCOPED_TRACE(std::string(m.name) + (scale ? " scaled" : " unscaled"));
      check(solve(lp, m.id, scale, settings));
    }
  }
}

struct RowCase {
  double a, rhs;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << "a=" << c.a << " rhs=" << c.rhs; }

class TinyCoefficientRow : public ::testing::TestWithParam<RowCase> {};

// With rhs < 0 the only optimal points are x0 = 0, x1 = -rhs/a; with rhs >= 0
// x1 = 0 is optimal at x0 = rhs. Either way the model is feasible.
TEST_P(TinyCoefficientRow, EveryMethodFindsThePointInTheModelsUnits) {
  const RowCase& c = GetParam();
  const Lp lp = tiny_coefficient_row(c.a, c.rhs);
  const double x0 = c.rhs < 0 ? 0.0 : c.rhs;
  const double x1 = c.rhs < 0 ? -c.rhs / c.a : 0.0;
  for_every_solve(lp, [&](const Outcome& out) {
    EXPECT_EQ(out.rc, 0);
    EXPECT_EQ(out.status, QV_STATUS_OPTIMUM);
    if (out.rc != 0 || out.status != QV_STATUS_OPTIMUM) return;
    EXPECT_GE(out.x[0], -1e-9);
    EXPECT_GE(out.x[1], -1e-9 * (1.0 + x1));
    EXPECT_NEAR(out.x[0], x0, 1e-7 * (1.0 + std::fabs(x0)));
    EXPECT_NEAR(out.x[1], x1, 1e-6 * (1.0 + x1));
    EXPECT_NEAR(out.x[0] - c.a * out.x[1], c.rhs, 1e-7 * (1.0 + std::fabs(c.rhs)));
  });
}

INSTANTIATE_TEST_SUITE_P(Coefficients, TinyCoefficientRow,
                         ::testing::Values(RowCase{1e-8, -1e-6}, RowCase{1e-8, -1e-2},
                                           RowCase{1e-8, -1.0}, RowCase{1e-7, -1e-6},
                                           RowCase{1e-6, -1e-3}, RowCase{1e-9, -1e-6},
                                           RowCase{1e-5, -1.0}, RowCase{1e-3, -5.0},
                                           RowCase{1.0, -2.0}, RowCase{1e-8, 1e-6},
                                           RowCase{1e-8, 0.0}, RowCase{2e-8, -1e-6},
                                           RowCase{5e-9, -1e-6}, RowCase{1e-10, -1e-6},
                                           RowCase{1e-12, -1e-3}, RowCase{1e-8, -1e2},
                                           RowCase{3e-8, -7e-5}));

class TinyCoefficientRowWithoutPoint : public ::testing::TestWithParam<RowCase> {};

// With a < 0 the row reads x0 + |a| x1 = rhs < 0, which no x >= 0 meets,
// however small |a|: the certificate must not lose a real proof among the
// tiny coefficients either.
TEST_P(TinyCoefficientRowWithoutPoint, EveryMethodReportsInfeasible) {
  const RowCase& c = GetParam();
  for_every_solve(tiny_coefficient_row(c.a, c.rhs), [](const Outcome& out) {
    EXPECT_EQ(out.rc, 0);
    EXPECT_EQ(out.status, QV_STATUS_INFEASIBLE);
  });
}

INSTANTIATE_TEST_SUITE_P(Coefficients, TinyCoefficientRowWithoutPoint,
                         ::testing::Values(RowCase{-1e-8, -1e-6}, RowCase{-1e-8, -1.0},
                                           RowCase{-1e-6, -1e-3}, RowCase{-1e-10, -1e-6},
                                           RowCase{-1.0, -2.0}));

// min -x - y; x - y <= 1; x, y >= 0: y grows without bound along (1, 1).
Lp unbounded_lp() {
  Lp lp;
  lp.m = 1, lp.n = 2;
  lp.c = {-1.0, -1.0};
  lp.b = {1.0};
  lp.types = "L";
  lp.lower = {0.0, 0.0};
  lp.upper = {INF, INF};
  lp.begin = {0, 1, 2};
  lp.index = {0, 0};
  lp.value = {1.0, -1.0};
  return lp;
}

TEST(UnboundedRay, EveryMethodReportsUnbounded) {
  for_every_solve(unbounded_lp(), [](const Outcome& out) {
    EXPECT_EQ(out.rc, 0);
    EXPECT_EQ(out.status, QV_STATUS_UNBOUNDED);
  });
}

// The same with the open sides written as 1e20, as a modeling layer
// passes them: the bound lies beyond what the simplex holds as finite
// (the LP presolve, off here, takes the optimum at the bound instead).
// min 4 x0 + 2 x1 - 4 x2; x1 + x2 >= 0; x0 >= -1, x1, x2 >= 1.
Lp huge_bounds_lp() {
  Lp lp;
  lp.m = 1, lp.n = 3;
  lp.c = {4.0, 2.0, -4.0};
  lp.b = {0.0};
  lp.types = "G";
  lp.lower = {-1.0, 1.0, 1.0};
  lp.upper = {1e20, 1e20, 1e20};
  lp.begin = {0, 0, 1, 2};
  lp.index = {0, 0};
  lp.value = {1.0, 1.0};
  return lp;
}

TEST(UnboundedRay, HugeFiniteBoundsCountAsOpen) {
  for_every_solve(huge_bounds_lp(), [](const Outcome& out) {
    EXPECT_EQ(out.rc, 0);
    EXPECT_EQ(out.status, QV_STATUS_UNBOUNDED);
  });
}

// With a basic solution asked for, the presolve's point (x2 at its bound of
// 1e20) is handed to the primal as a basis on the full model, where that
// bound is open: x2 must not stay nonbasic at a bound it does not have
// (its value was the infinity itself, and the solve failed as numerical).
TEST(UnboundedRay, PostsolvedBasisAtAnOpenBoundIsRepaired) {
  Settings settings;
  settings.preLevel = -1;  // the library's default presolve
  settings.iuSol = 1;
  for_every_solve(
      huge_bounds_lp(),
      [](const Outcome& out) {
        EXPECT_EQ(out.rc, 0);
        EXPECT_EQ(out.status, QV_STATUS_UNBOUNDED);
      },
      settings);
}

// The warm start from the kept basis reaches the same verdict as the solve
// from scratch, also after a change that keeps the kept work object.
TEST(UnboundedRay, WarmStartReportsUnbounded) {
  const Lp lp = unbounded_lp();
  for (int method : {1, 2}) {
    SCOPED_TRACE(method == 1 ? "primal" : "dual");
    int code = 0;
    QuorvEnv* env = QVcreateEnv(&code, nullptr);
    QuorvModel* model = QVcreateModel(env, &code);
    ASSERT_EQ(QVloadLPData(model, lp.m, lp.n, 1, 0.0, lp.c.data(), lp.b.data(), lp.types.data(),
                           static_cast<int>(lp.value.size()), lp.begin.data(), nullptr,
                           lp.value.data(), lp.index.data(), lp.lower.data(), lp.upper.data()),
              0);
    int status = 0;
    EXPECT_EQ(QVoptimize(model, method, &status), 0);
    EXPECT_EQ(status, QV_STATUS_UNBOUNDED);
    EXPECT_EQ(QVoptimize(model, method, &status), 0);
    EXPECT_EQ(status, QV_STATUS_UNBOUNDED);
    const int row = 0;
    const double b = 2.0;
    EXPECT_EQ(QVmodifyRHS(model, 1, &row, &b), 0);
    EXPECT_EQ(QVoptimize(model, method, &status), 0);
    EXPECT_EQ(status, QV_STATUS_UNBOUNDED);
    QVdeleteModel(&model);
    QVdeleteEnv(&env);
  }
}

}  // namespace
