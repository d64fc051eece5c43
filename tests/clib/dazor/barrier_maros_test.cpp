// The barrier on every shared Maros-Meszaros QP: status 1 with the optimum
// of optima.csv and the point holding the model's rows and bounds, checked
// in the model's own data; a file listed as not yet solved must end with
// 2019 rather than with a wrong optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "mps_test_reader.h"
#include "shared_case.h"
#include "qp_point_check.h"
#include "quorv.h"

namespace {

using MarosFile = mpstest::SharedCase;

// Files that take more than a second here, and minutes under the sanitizers.
// No time limit: the outcome must not depend on the machine's speed.
const std::set<std::string> kLarge = {"CVXQP2_L", "CONT-101", "Q25FV47", "QSHIP12L", "AUG2DCQP"};
// Files the barrier does not solve yet: they must end with 2019.
const std::set<std::string> kNotYetSolved = {};
// Files whose presolve substitutes columns with multipliers from 1e2 to
// 1e5, so that the child's misses, magnified, break the model's rows or
// bounds: the child is solved again as much tighter, and its restored point
// holds the model without a solve of the model as it stands.
const std::set<std::string> kLargeMultipliers = {"QFFFFF80", "QGFRDXPN", "QSIERRA"};
// The published optima of these two are rounded.
const std::set<std::string> kRoundedOptimum = {"HUES-MOD", "HUESTIS"};
constexpr double kFeasibility = 1e-6;

class BarrierMaros : public mpstest::SharedFileTest {
 protected:
  void SetUp() override {
    if (mpstest::kSanitized && kLarge.count(GetParam().name) != 0) GTEST_SKIP() << "large model";
    open_case("maros-meszaros", ".qps", 0);
  }
};

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

TEST_P(BarrierMaros, ReachesTheOptimumOrSaysItDidNot) {
  const MarosFile& f = GetParam();
  std::string log;
  const bool multipliers = kLargeMultipliers.count(f.name) != 0;
  if (multipliers) {
    ASSERT_EQ(QVsetModelLogfunc(model_, collect_log, &log), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRINTLEVEL, 1), 0);
  }
  int status = 0;
  const int rc = QVoptimize(model_, 3, &status);
  if (multipliers) {
    EXPECT_EQ(log.find("solved without presolve"), std::string::npos);
  }
  if (kNotYetSolved.count(f.name) != 0) {
    EXPECT_EQ(rc, 2019);
    EXPECT_NE(status, QV_STATUS_GLOBAL_OPTIMUM);
    return;
  }
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  double obj = 0.0;
  ASSERT_EQ(QVgetInfo(model_, QV_DINFO_POBJ, &obj), 0);
  const double tol = kRoundedOptimum.count(f.name) != 0 ? 1e-5 : 1e-6;
  EXPECT_NEAR(obj, f.optimum, tol * std::max(1.0, std::fabs(f.optimum)));
  int cols = 0;
  ASSERT_EQ(QVgetInfo(model_, QV_IINFO_NUM_VARS, &cols), 0);
  std::vector<double> x(cols);
  ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
  const mpstest::PointCheck check = mpstest::check_qp_point(model_, x);
  ASSERT_TRUE(check.read);
  EXPECT_LE(check.violation, kFeasibility);
  EXPECT_NEAR(check.objective, obj, 1e-9 * std::max(1.0, std::fabs(obj)));
}

INSTANTIATE_TEST_SUITE_P(Shared, BarrierMaros, ::testing::ValuesIn(mpstest::shared_cases("maros-meszaros")),
                         mpstest::shared_case_name<::testing::TestParamInfo<MarosFile>>);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BarrierMaros);

}  // namespace
