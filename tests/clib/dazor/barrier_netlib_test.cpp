// The barrier on every shared Netlib model, presolve off: the optimum of
// optima.csv, an optimal basis loaded that the simplex takes as it is, and
// interior iterations counted beside the clean-up pivots.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mps_test_reader.h"
#include "quorv.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string netlib_dir() { return mpstest::test_data_dir() + "/netlib"; }

struct NetlibModel {
  std::string name;
  double optimum;
};
void PrintTo(const NetlibModel& c, std::ostream* os) { *os << c.name; }

std::vector<NetlibModel> netlib_models() {
  std::vector<std::pair<std::string, double>> rows;
  std::string error;
  std::vector<NetlibModel> out;
  if (!mpstest::read_optima(netlib_dir() + "/optima.csv", &rows, &error)) return out;
  for (const auto& [name, value] : rows) out.push_back({name, value});
  return out;
}

// Models that take minutes under the sanitizers.
const std::set<std::string> kLarge = {"pilot87", "d2q06c", "greenbea", "fit2p", "maros-r7",
                                      "80bau3b", "pilot",  "dfl001",   "d6cube"};

class BarrierNetlib : public ::testing::TestWithParam<NetlibModel> {
 protected:
  void SetUp() override {
    if (kSanitized && kLarge.count(GetParam().name) != 0) GTEST_SKIP() << "large model";
    path_ = ::testing::TempDir() + "barrier_netlib_" + GetParam().name + ".mps";
    std::string error;
    if (!mpstest::unpack_to(netlib_dir() + "/" + GetParam().name + ".mps.gz", path_, &error)) {
      if (!in_ci()) GTEST_SKIP() << "no Netlib data: " << error;
      FAIL() << error;
    }
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVreadMPSFile(model_, path_.c_str(), 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  }
  void TearDown() override {
    if (model_ != nullptr) QVdeleteModel(&model_);
    if (env_ != nullptr) QVdeleteEnv(&env_);
    if (!path_.empty()) std::remove(path_.c_str());
  }
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::string path_;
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

std::string model_name(const ::testing::TestParamInfo<NetlibModel>& info) {
  std::string s = info.param.name;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Shared, BarrierNetlib, ::testing::ValuesIn(netlib_models()), model_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BarrierNetlib);

}  // namespace
