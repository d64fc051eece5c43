// The Netlib LP models of the shared test data, read with the library's MPS
// reader and solved by the dual simplex with presolve off: each reaches the optimum of optima.csv within 1e-6
// relative, reports a primal solution that satisfies the model and duals
// that agree with the reduced costs; a few solve twice with the same
// iteration count and the same objective to the last bit. Sanitizer builds
// leave out the largest models (QUORV_NETLIB=all or small overrides). The
// solutions are checked against the model as the tests' own MPS reader reads
// it, independently of the library. Also the tests' MPS reader on a model that uses every section it reads.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "mps_test_reader.h"
#include "quorv.h"
#include "tests/support/sanitized.h"

namespace {

constexpr double REL_TOL = 1e-6;
constexpr double FEAS_TOL = 1e-6;

// The largest relative excess seen and where.
struct Worst {
  double value = 0.0;
  int at = -1;
  void see(double excess, double scale, int where) {
    if (excess / scale > value) {
      value = excess / scale;
      at = where;
    }
  }
};

// Models that take seconds to minutes under the sanitizers: solved in the
// normal build only.
const std::set<std::string> LARGE = {"pilot87", "d2q06c", "greenbea", "fit2p", "maros-r7"};
// Models solved twice for the repeatability check.
const std::set<std::string> TWICE = {"afiro", "adlittle", "brandy", "degen2", "25fv47"};

bool full_set() {
  const char* v = std::getenv("QUORV_NETLIB");
  if (v != nullptr && std::strcmp(v, "all") == 0) return true;
  if (v != nullptr && std::strcmp(v, "small") == 0) return false;
  return QUORV_ASAN == 0;
}

std::string netlib_dir() { return mpstest::test_data_dir() + "/netlib"; }

struct NetlibCase {
  std::string name;
  double optimum;
};

void PrintTo(const NetlibCase& c, std::ostream* os) { *os << c.name; }

// The models of optima.csv, or those of them named in `only`.
std::vector<NetlibCase> netlib_cases(const std::set<std::string>& only = {}) {
  std::vector<std::pair<std::string, double>> rows;
  std::string error;
  std::vector<NetlibCase> out;
  if (!mpstest::read_optima(netlib_dir() + "/optima.csv", &rows, &error)) return out;
  for (const auto& [name, value] : rows)
    if (only.empty() || only.count(name) != 0) out.push_back({name, value});
  return out;
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The data folder is not ours; outside CI a missing folder skips the tests.
TEST(NetlibData, IsPresent) {
  const std::vector<NetlibCase> cases = netlib_cases();
  if (cases.empty() && !in_ci()) GTEST_SKIP() << "no Netlib data in " << netlib_dir();
  ASSERT_FALSE(cases.empty()) << "no optima.csv in " << netlib_dir();
}

struct Solved {
  int code = -1;
  int status = -1;
  int iters = -1;
  double obj = NAN;
  int pobjCode = -1;
  double pobj = NAN;  // the information item, whatever the outcome
  double seconds = 0.0;
  std::vector<double> x, y, slack, d;
};

class NetlibSolve : public ::testing::TestWithParam<NetlibCase> {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr) << code;
    std::string error;
    ASSERT_TRUE(mpstest::read_mps_file(netlib_dir() + "/" + GetParam().name + ".mps.gz", &lp_,
                                       &error))
        << error;
    mpstest::ranges_to_slack_columns(&lp_);
    char dir[] = "/tmp/quorv_netlib_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/" + GetParam().name + ".mps";
    ASSERT_TRUE(mpstest::unpack_to(netlib_dir() + "/" + GetParam().name + ".mps.gz", path_,
                                   &error))
        << error;
  }
  void TearDown() override {
    if (env_ != nullptr) {
      EXPECT_EQ(QVdeleteEnv(&env_), 0);
    }
    if (!path_.empty()) std::remove(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }

  // Loads the model into a fresh library model and solves it with the dual
  // simplex, presolve off.
  Solved solve(bool withVectors, int method = 0) {
    Solved s;
    int code = -1;
    QuorvModel* model = QVcreateModel(env_, &code);
    EXPECT_NE(model, nullptr) << code;
    if (model == nullptr) return s;
    EXPECT_EQ(QVreadMPSFile(model, path_.c_str(), 1), 0);
    int rows = -1, cols = -1;
    QVgetInfo(model, QV_IINFO_NUM_CONS, &rows);
    QVgetInfo(model, QV_IINFO_NUM_VARS, &cols);
    EXPECT_EQ(rows, lp_.numRows());
    EXPECT_EQ(cols, lp_.numCols());
    if (rows != lp_.numRows() || cols != lp_.numCols()) {
      EXPECT_EQ(QVdeleteModel(&model), 0);
      return s;
    }
    EXPECT_EQ(QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0), 0);
    const auto t0 = std::chrono::steady_clock::now();
    s.code = QVoptimize(model, method, &s.status);
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    QVgetInfo(model, QV_IINFO_SIM_ITER, &s.iters);
    s.pobjCode = QVgetInfo(model, QV_DINFO_POBJ, &s.pobj);
    if (s.code == 0 && s.status == QV_STATUS_OPTIMUM) {
      EXPECT_EQ(QVgetObjective(model, &s.obj), 0);
      if (withVectors) {
        s.x.resize(lp_.numCols());
        s.d.resize(lp_.numCols());
        s.y.resize(lp_.numRows());
        s.slack.resize(lp_.numRows());
        EXPECT_EQ(QVgetPrimalSolution(model, s.x.data()), 0);
        EXPECT_EQ(QVgetReducedCosts(model, s.d.data()), 0);
        EXPECT_EQ(QVgetDualSolution(model, s.y.data()), 0);
        EXPECT_EQ(QVgetSlacks(model, s.slack.data()), 0);
      }
    }
    EXPECT_EQ(QVdeleteModel(&model), 0);
    return s;
  }

  QuorvEnv* env_ = nullptr;
  mpstest::MpsModel lp_;
  std::string dir_, path_;  // the unpacked file the library reads
};

TEST_P(NetlibSolve, ReachesTheOptimum) {
  const NetlibCase& nc = GetParam();
  if (!full_set() && LARGE.count(nc.name) != 0)
    GTEST_SKIP() << "large model: solved in the normal build (QUORV_NETLIB=all forces it)";
  const Solved s = solve(true);
  std::printf("[netlib] %-9s code %d status %d iterations %d objective %.12g (%.3f s)\n",
              nc.name.c_str(), s.code, s.status, s.iters, s.obj, s.seconds);
  ASSERT_EQ(s.code, 0);
  ASSERT_EQ(s.status, QV_STATUS_OPTIMUM);
  EXPECT_NEAR(s.obj, nc.optimum, REL_TOL * std::max(1.0, std::fabs(nc.optimum)));

  // The reported point satisfies the model, its objective is the one
  // reported, the slacks are rhs minus activity and the reduced costs are
  // c - A'y with the reported duals. Each check reports its worst entry,
  // measured against the size of the terms involved.
  const int m = lp_.numRows();
  const int n = lp_.numCols();
  Worst bound, reduced, slack, row;
  double obj = lp_.objConst;
  std::vector<double> activity(m, 0.0), size(m, 0.0);
  for (int j = 0; j < n; ++j) {
    bound.see(lp_.lower[j] - s.x[j], 1.0 + std::fabs(lp_.lower[j]), j);
    bound.see(s.x[j] - lp_.upper[j], 1.0 + std::fabs(lp_.upper[j]), j);
    obj += lp_.cost[j] * s.x[j];
    double d = lp_.cost[j];
    double dsize = 1.0 + std::fabs(lp_.cost[j]);
    for (int k = lp_.colStart[j]; k < lp_.colStart[j + 1]; ++k) {
      const int i = lp_.rowIndex[k];
      activity[i] += lp_.value[k] * s.x[j];
      size[i] += std::fabs(lp_.value[k] * s.x[j]);
      d -= lp_.value[k] * s.y[i];
      dsize += std::fabs(lp_.value[k] * s.y[i]);
    }
    reduced.see(std::fabs(s.d[j] - d), dsize, j);
  }
  for (int i = 0; i < m; ++i) {
    const double r = lp_.rhs[i] - activity[i];
    const double scale = 1.0 + std::fabs(lp_.rhs[i]) + size[i];
    slack.see(std::fabs(s.slack[i] - r), scale, i);
    if (lp_.rowType[i] == 'L') row.see(-r, scale, i);
    if (lp_.rowType[i] == 'G') row.see(r, scale, i);
    if (lp_.rowType[i] == 'E') row.see(std::fabs(r), scale, i);
  }
  EXPECT_NEAR(obj, s.obj, REL_TOL * std::max(1.0, std::fabs(s.obj)));
  EXPECT_LE(bound.value, FEAS_TOL) << "column " << bound.at << " outside its bounds";
  EXPECT_LE(row.value, FEAS_TOL) << "row " << row.at << " violated";
  EXPECT_LE(slack.value, FEAS_TOL) << "slack of row " << slack.at;
  EXPECT_LE(reduced.value, FEAS_TOL) << "reduced cost of column " << reduced.at;
}

// The primal simplex (method 1) reaches the same optima.
class NetlibPrimal : public NetlibSolve {};

TEST_P(NetlibPrimal, ReachesTheOptimum) {
  const NetlibCase& nc = GetParam();
  if (!full_set() && LARGE.count(nc.name) != 0)
    GTEST_SKIP() << "large model: solved in the normal build (QUORV_NETLIB=all forces it)";
  const Solved s = solve(false, 1);
  std::printf("[netlib primal] %-9s code %d status %d iterations %d objective %.12g (%.3f s)\n",
              nc.name.c_str(), s.code, s.status, s.iters, s.obj, s.seconds);
  ASSERT_EQ(s.code, 0);
  ASSERT_EQ(s.status, QV_STATUS_OPTIMUM);
  EXPECT_NEAR(s.obj, nc.optimum, REL_TOL * std::max(1.0, std::fabs(nc.optimum)));
}

// Results repeat exactly: the same model solved twice takes the same path.
class NetlibRepeat : public NetlibSolve {};

TEST_P(NetlibRepeat, RepeatsExactly) {
  const NetlibCase& nc = GetParam();
  if (!full_set() && LARGE.count(nc.name) != 0) GTEST_SKIP() << "large model";
  const Solved first = solve(false);
  const Solved second = solve(false);
  EXPECT_EQ(first.code, second.code);
  EXPECT_EQ(first.status, second.status);
  EXPECT_EQ(first.iters, second.iters);
  EXPECT_EQ(first.pobjCode, second.pobjCode);
  EXPECT_EQ(std::memcmp(&first.pobj, &second.pobj, sizeof(double)), 0)
      << first.pobj << " vs " << second.pobj;
}

std::string case_name(const ::testing::TestParamInfo<NetlibCase>& info) {
  std::string s = info.param.name;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Netlib, NetlibSolve, ::testing::ValuesIn(netlib_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Netlib, NetlibPrimal, ::testing::ValuesIn(netlib_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Netlib, NetlibRepeat, ::testing::ValuesIn(netlib_cases(TWICE)),
                         case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NetlibSolve);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NetlibRepeat);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NetlibPrimal);

// ---------------------------------------------------------------------------
// The reader on a model with every section and bound type it reads.

// One fixed-column line: field 1 in columns 2-3, field 2 in 5-12, field 3 in
// 15-22, field 4 in 25-36, field 5 in 40-47, field 6 in 50-61.
std::string line(const std::string& f1, const std::string& f2, const std::string& f3 = "",
                 const std::string& f4 = "", const std::string& f5 = "",
                 const std::string& f6 = "") {
  std::string s(61, ' ');
  auto put = [&](size_t at, const std::string& v) { s.replace(at, v.size(), v); };
  put(1, f1);
  put(4, f2);
  put(14, f3);
  put(24, f4);
  put(39, f5);
  put(49, f6);
  s.erase(s.find_last_not_of(' ') + 1);
  return s + "\n";
}

// Rows: R1 an L row with range 4 (x1 in [2, 6]), R2 a G row with range 3
// (x2 in [-3, 0]), R3 an E row with range 2 (x5 + x6 in [1, 3]), R4 an E row
// with range -2 (x3 + x4 in [1, 3]); FREE is a second N row and is dropped.
// Bounds: x1 free, x2 at most 5 without a lower bound, x3 binary (read as
// [0, 1]; the marker lines are read as continuous), x4 fixed at 2, x5 in
// [-1, 3], x6 without an upper bound. The RHS of the objective row, 10, gives
// the constant -10. Optimum: x = (2, 0, 1, 2, -1, 4), objective -13.
std::string sample_mps() {
  std::string t = "* every section of the reader\nNAME          SAMPLE\nROWS\n";
  t += line("N", "COST") + line("N", "FREE") + line("L", "R1") + line("G", "R2") +
       line("E", "R3") + line("E", "R4");
  t += "COLUMNS\n";
  t += line("", "X1", "COST", "1", "R1", "1") + line("", "X1", "FREE", "7");
  t += line("", "X2", "COST", "-1", "R2", "1");
  t += line("", "MARKER", "'MARKER'", "", "'INTORG'");
  t += line("", "X3", "COST", "-1", "R4", "1");
  t += line("", "MARKER", "'MARKER'", "", "'INTEND'");
  t += line("", "X4", "COST", "1", "R4", "1");
  t += line("", "X5", "COST", "2", "R3", "0.5") + line("", "X5", "R3", "0.5");
  t += line("", "X6", "COST", "-1", "R3", "1");
  t += "RHS\n";
  t += line("", "RHS", "COST", "10", "R1", "6") + line("", "RHS", "R2", "-3", "R3", "1");
  t += line("", "RHS", "R4", "3", "FREE", "99") + line("", "OTHER", "R1", "1000");
  t += "RANGES\n";
  t += line("", "RNG", "R1", "4", "R2", "-3") + line("", "RNG", "R3", "2", "R4", "-2");
  t += "BOUNDS\n";
  t += line("FR", "BND", "X1") + line("MI", "BND", "X2") + line("UP", "BND", "X2", "5");
  t += line("BV", "BND", "X3") + line("FX", "BND", "X4", "2") + line("LO", "BND", "X5", "-1");
  t += line("UP", "BND", "X5", "3") + line("PL", "BND", "X6");
  t += "ENDATA\n";
  return t;
}

TEST(MpsTestReader, ReadsEverySectionAndSolves) {
  mpstest::MpsModel lp;
  std::string error;
  ASSERT_TRUE(mpstest::read_mps_text(sample_mps(), &lp, &error)) << error;
  EXPECT_EQ(lp.name, "SAMPLE");
  ASSERT_EQ(lp.numRows(), 4);
  ASSERT_EQ(lp.numCols(), 6);
  EXPECT_EQ(std::string(lp.rowType.begin(), lp.rowType.end()), "LGEE");
  EXPECT_EQ(lp.objConst, -10.0);
  EXPECT_EQ(lp.rhs, (std::vector<double>{6, -3, 1, 3}));
  EXPECT_EQ(lp.range, (std::vector<double>{4, -3, 2, -2}));
  EXPECT_EQ(lp.cost, (std::vector<double>{1, -1, -1, 1, 2, -1}));
  const double inf = mpstest::MPS_INFINITY;
  EXPECT_EQ(lp.lower, (std::vector<double>{-inf, -inf, 0, 2, -1, 0}));
  EXPECT_EQ(lp.upper, (std::vector<double>{inf, 5, 1, 2, 3, inf}));
  // The free row's entry is dropped and the two entries of X5 in R3 summed.
  EXPECT_EQ(lp.colStart, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(lp.value, (std::vector<double>{1, 1, 1, 1, 1, 1}));

  mpstest::MpsModel slack = lp;
  mpstest::ranges_to_slack_columns(&slack);
  ASSERT_EQ(slack.numCols(), 10);
  EXPECT_EQ(std::string(slack.rowType.begin(), slack.rowType.end()), "EEEE");
  // L: +1 in [0, 4]; G: -1 in [0, 3]; E with 2: -1 in [0, 2]; E with -2: +1 in [0, 2].
  EXPECT_EQ(std::vector<double>(slack.value.begin() + 6, slack.value.end()),
            (std::vector<double>{1, -1, -1, 1}));
  EXPECT_EQ(std::vector<double>(slack.upper.begin() + 6, slack.upper.end()),
            (std::vector<double>{4, 3, 2, 2}));

  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(mpstest::load_into(model, lp), 0);
  ASSERT_EQ(QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);
  double obj = 0.0;
  ASSERT_EQ(QVgetObjective(model, &obj), 0);
  EXPECT_NEAR(obj, -13.0, 1e-9);
  std::vector<double> x(10);
  ASSERT_EQ(QVgetPrimalSolution(model, x.data()), 0);
  const double want[] = {2, 0, 1, 2, -1, 4};
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(x[j], want[j], 1e-9) << j;
  EXPECT_EQ(QVdeleteEnv(&env), 0);
}

TEST(MpsTestReader, RejectsWhatItCannotRead) {
  const std::string head = "NAME          BAD\nROWS\n" + line("N", "COST") + line("L", "R1");
  const std::string cases[] = {
      head + "COLUMNS\n" + line("", "X1", "NOPE", "1") + "RHS\nENDATA\n",
      head + "COLUMNS\n" + line("", "X1", "R1", "1x") + "RHS\nENDATA\n",
      head + "COLUMNS\n" + line("", "X1", "R1", "1") + "RHS\nBOUNDS\n" +
          line("XX", "BND", "X1", "1") + "ENDATA\n",
      head + "COLUMNS\n" + line("", "X1", "R1", "1") + "RHS\nRANGES\n" +
          line("", "RNG", "COST", "1") + "ENDATA\n",
      head + "COLUMNS\n" + line("", "X1", "R1", "1"),
  };
  for (const std::string& text : cases) {
    mpstest::MpsModel lp;
    std::string error;
    EXPECT_FALSE(mpstest::read_mps_text(text, &lp, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
