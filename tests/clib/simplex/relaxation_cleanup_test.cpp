// LP relaxations of MIPLIB 3 models whose scaled optimum leaves basic values
// just outside their bounds in the model's own units (qiu): the clean-up
// after the scaled optimum must restore feasibility within the tolerance and
// do it in a handful of pivots. Read with the tests' own MPS reader (integer
// markers read as continuous) and checked against the model as read. The
// effort bound is in pivots, not seconds: a clean-up that wanders (tens of
// thousands of degenerate primal pivots at the tightened tolerance) fails
// here on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mps_test_reader.h"
#include "quorv.h"

namespace {

struct RelaxationCase {
  const char* name;
  int method;        // 2 dual simplex, 3 barrier with its basis identification
  double optimum;    // the LP relaxation's optimum
  int pivotsPerRow;  // the simplex pivots allowed, per row of the model
};

void PrintTo(const RelaxationCase& c, std::ostream* os) {
  *os << c.name << " method " << c.method;
}

// Both methods end with the same simplex clean-up: the dual simplex needs
// about 900 pivots on qiu (1192 rows), the barrier's basis identification
// about 400; the clean-up that wandered took 19507 and 6156.
const RelaxationCase kCases[] = {
    {"qiu", 2, -931.6388452, 3},
    {"qiu", 3, -931.6388452, 3},
};

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

class RelaxationCleanup : public ::testing::TestWithParam<RelaxationCase> {};

TEST_P(RelaxationCleanup, EndsFeasibleInTheModelsUnitsWithinItsPivotBound) {
  const RelaxationCase& c = GetParam();
  const std::string path = mpstest::test_data_dir() + "/miplib3/" + c.name + ".mps.gz";
  mpstest::MpsModel lp;
  std::string error;
  if (!mpstest::read_mps_file(path, &lp, &error)) {
    if (!in_ci()) GTEST_SKIP() << "no MIPLIB 3 data: " << error;
    FAIL() << error;
  }
  mpstest::ranges_to_slack_columns(&lp);
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr) << code;
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr) << code;
  ASSERT_EQ(mpstest::load_into(model, lp), 0);
  ASSERT_EQ(QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0), 0);

  int status = -1;
  EXPECT_EQ(QVoptimize(model, c.method, &status), 0);
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);
  double obj = NAN;
  int pivots = -1;
  EXPECT_EQ(QVgetObjective(model, &obj), 0);
  EXPECT_EQ(QVgetInfo(model, QV_IINFO_SIM_ITER, &pivots), 0);
  EXPECT_NEAR(obj, c.optimum, 1e-6 * (1.0 + std::fabs(c.optimum)));
  EXPECT_LE(pivots, c.pivotsPerRow * lp.numRows());

  // The point against the model as read: bounds and rows within 1e-7 of
  // their size (the solver's own feasibility tolerance).
  const int n = lp.numCols();
  std::vector<double> x(static_cast<size_t>(n));
  ASSERT_EQ(QVgetPrimalSolution(model, x.data()), 0);
  auto tol = [](double b) { return 1e-7 * std::max(1.0, std::fabs(b)); };
  std::vector<double> act(static_cast<size_t>(lp.numRows()), 0.0);
  for (int j = 0; j < n; ++j) {
    EXPECT_GE(x[j], lp.lower[j] - tol(lp.lower[j])) << "column " << j;
    EXPECT_LE(x[j], lp.upper[j] + tol(lp.upper[j])) << "column " << j;
    for (int p = lp.colStart[j]; p < lp.colStart[j + 1]; ++p)
      act[lp.rowIndex[p]] += lp.value[p] * x[j];
  }
  for (int i = 0; i < lp.numRows(); ++i) {
    const double b = lp.rhs[i];
    if (lp.rowType[i] != 'G') {
      EXPECT_LE(act[i], b + tol(b)) << "row " << i;
    }
    if (lp.rowType[i] != 'L') {
      EXPECT_GE(act[i], b - tol(b)) << "row " << i;
    }
  }
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
}

INSTANTIATE_TEST_SUITE_P(Miplib, RelaxationCleanup, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RelaxationCase>& info) {
                           return std::string(info.param.name) + "_method" +
                                  std::to_string(info.param.method);
                         });

}  // namespace
