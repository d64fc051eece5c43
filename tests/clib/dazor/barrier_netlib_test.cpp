// The barrier on every shared Netlib model, presolve off: the optimum of
// optima.csv, reached by the interior method itself, an optimal basis loaded
// that the simplex takes as it is, and interior iterations counted beside
// the clean-up pivots; with crossover off, the interior method's own status
// and objective. With the presolve at its default as well: the presolved
// models have longer columns (pilot4's 26 and pilot87's 200 dense ones),
// and the interior method must reach their optimum too.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "mps_test_reader.h"
#include "shared_case.h"
#include "quorv.h"

namespace {

using NetlibModel = mpstest::SharedCase;

// Models that take minutes under the sanitizers.
const std::set<std::string> kLarge = {"pilot87", "d2q06c", "greenbea", "fit2p", "maros-r7",
                                      "80bau3b", "pilot",  "dfl001",   "d6cube"};

class BarrierNetlib : public mpstest::SharedFileTest {
 protected:
  void SetUp() override {
    if (mpstest::kSanitized && kLarge.count(GetParam().name) != 0) GTEST_SKIP() << "large model";
    open_case("netlib", ".mps", 1);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  }
};

TEST_P(BarrierNetlib, ReachesTheOptimumWithAnOptimalBasis) {
  const double want = GetParam().optimum;
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 3, &status), 0);
  EXPECT_EQ(status, 2);
  double obj = 0.0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, want, 1e-6 * std::max(1.0, std::fabs(want)));
  int basic = 0, method = 0, barIter = 0, ipmStatus = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_BASIC_STATUS, &basic), 0);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_METHOD, &method), 0);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_BAR_ITER, &barIter), 0);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_IPM_STATUS, &ipmStatus), 0);
  EXPECT_EQ(basic, 2);
  EXPECT_EQ(method, 3);
  // The interior method reaches the optimum itself, before crossover.
  EXPECT_EQ(ipmStatus, 1);
  double ipmObj = 0.0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_IPM_POBJ, &ipmObj), 0);
  EXPECT_NEAR(ipmObj, want, 1e-6 * std::max(1.0, std::fabs(want)));
  EXPECT_GT(barIter, 0);
  EXPECT_LT(barIter, 1000);

  // The basis handed back is optimal for the library's own simplex.
  int rows = 0, cols = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NUM_CONS, &rows), 0);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NUM_VARS, &cols), 0);
  std::vector<int> cstat(cols), rstat(rows);
  ASSERT_EQ(QVgetBasis(model_, cstat.data(), rstat.data()), 0);
  ASSERT_EQ(QVloadBasis(model_, cstat.data(), rstat.data()), 0);
  ASSERT_EQ(QVoptimize(model_, 1, &status), 0);
  EXPECT_EQ(status, 2);
  int pivots = -1;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_SIM_ITER, &pivots), 0);
  EXPECT_EQ(pivots, 0);
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, want, 1e-6 * std::max(1.0, std::fabs(want)));
}

// With crossover off the answer is the interior method's own: an optimum
// of its own on every model, no basis and no simplex pivot behind it.
TEST_P(BarrierNetlib, InteriorMethodAloneReachesTheOptimum) {
  const double want = GetParam().optimum;
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_IPMSOL, 1), 0);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 3, &status), 0);
  // The interior solution's optimum is reported as status 1.
  EXPECT_EQ(status, 1);
  int ipmStatus = 0, pivots = -1, barIter = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_IPM_STATUS, &ipmStatus), 0);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_SIM_ITER, &pivots), 0);
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_BAR_ITER, &barIter), 0);
  EXPECT_EQ(ipmStatus, 1);
  EXPECT_EQ(pivots, 0);
  EXPECT_GT(barIter, 0);
  double obj = 0.0, ipmObj = 0.0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &obj), 0);
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_IPM_POBJ, &ipmObj), 0);
  EXPECT_NEAR(obj, want, 1e-6 * std::max(1.0, std::fabs(want)));
  EXPECT_EQ(ipmObj, obj);
  // The point is the interior one: no basic solution is kept.
  int cols = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NUM_VARS, &cols), 0);
  std::vector<double> x(cols);
  EXPECT_EQ(QVgetSolution(model_, 11, x.data()), 2009);
}

// The presolve at the environment's default: the interior method's own
// optimum on the presolved model before crossover, and with crossover off
// the answer the presolve's way back gives (on the large models that way
// back is a long simplex run from the interior point, left out here).
TEST_P(BarrierNetlib, InteriorMethodReachesTheOptimumAfterThePresolve) {
  const double want = GetParam().optimum;
  int level = 0;
  ASSERT_EQ(QVgetEnvIntParameter(env_, QV_IPARAM_LP_PRELEVEL, &level), 0);
  ASSERT_NE(level, 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, level), 0);
  for (const int ipmSol : {0, 1}) {
    if (ipmSol != 0 && kLarge.count(GetParam().name) != 0) continue;
    SCOPED_TRACE(ipmSol != 0 ? "crossover off" : "crossover on");
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_IPMSOL, ipmSol), 0);
    int status = 0;
    ASSERT_EQ(QVoptimize(model_, 3, &status), 0);
    EXPECT_TRUE(status == 1 || status == 2) << status;
    double obj = 0.0;
    ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-6 * std::max(1.0, std::fabs(want)));
    if (ipmSol == 0) {
      int ipmStatus = 0;
      ASSERT_EQ(QVgetInfo(model_, QV_IINFO_IPM_STATUS, &ipmStatus), 0);
      EXPECT_EQ(ipmStatus, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, BarrierNetlib, ::testing::ValuesIn(mpstest::shared_cases("netlib")),
                         mpstest::shared_case_name<::testing::TestParamInfo<NetlibModel>>);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BarrierNetlib);

}  // namespace
