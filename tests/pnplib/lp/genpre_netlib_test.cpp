// The shared Netlib models solved through QVoptimize with the LP presolve on:
// every model reaches the optimum of optima.csv, and the postsolved solution
// is checked independently against the model as the tests' own MPS reader
// reads it: bounds, rows, returned slacks, reduced costs against c - A'y, the
// signs of the duals and reduced costs, and exactly one basic entry per row.
// After each presolve the record's two stacks step down to exactly zero, and
// every live row's activity sums agree with a fresh computation after every
// pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "clib/base/model.h"
#include "mipbase/bblpdata.h"
#include "mps_test_reader.h"
#include "pnplib/lp/genpre.h"
#include "quorv.h"
#include "solve/solve_frame.h"
#include "tests/support/sanitized.h"

namespace {

// Relative to the published optimum but never tighter than an optimum of size 1: an optimum of
// 2000 allows 2e-3, one of 0.01 still allows 1e-6.
constexpr double REL_TOL = 1e-6;
constexpr double FEAS_TOL = 1e-6;

const std::set<std::string> LARGE = {"pilot87", "d2q06c", "greenbea", "fit2p", "maros-r7"};

// Only the exact text "true" counts, so CI=1 is taken as a local run.
bool in_ci() {
  const char* v = std::getenv("CI");
  return v != nullptr && std::strcmp(v, "true") == 0;
}

std::string netlib_dir() { return mpstest::test_data_dir() + "/netlib"; }

struct NetlibCase {
  std::string name;
  double optimum;
  int level;  // presolve level
};
// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const NetlibCase& c, std::ostream* os) { *os << c.name << " level " << c.level; }

// Every model at the singleton passes alone, with doubleton rows, and at the
// default level.
std::vector<NetlibCase> netlib_cases() {
  std::vector<std::pair<std::string, double>> rows;
  std::string error;
  std::vector<NetlibCase> out;
  // An unreadable table gives an empty list, since no test is running yet that could fail;
  // PresolvedNetlibData reports it later.
  if (!mpstest::read_optima(netlib_dir() + "/optima.csv", &rows, &error)) return out;
  for (const int level : {126, 2, 18})
    for (const auto& r : rows) out.push_back({r.first, r.second, level});
  return out;
}

// Counts the live rows whose stored activity sums differ from a fresh
// computation over the live columns.
int g_badRows = 0;
// The pass hook receives just the work and a label, so results leave through these globals. Only
// the first mismatch is kept as text; later ones are merely counted.
std::string g_firstBad;
void check_sums(const LpPresolveWork* w, const char* label) {
  const BbLpData* lp = w->lp;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_STALE | BB_ROW_NONLINEAR)) continue;
    if (lp->row_sense[i] == BB_SENSE_FREE) continue;
    int32_t terms = 0, maxf = 0, minf = 0;
    double rmax = 0, rmin = 0, coef = 0;
    bblpdata_row_activity_sums(lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                               nullptr, i, w->col_nrows, -1, &terms, &maxf, &minf, &rmax, &rmin,
                               &coef);
    // The counts must match exactly, the sums only relative to their size: with rhs 100, rmin 50
    // and rmax -20 the scale is 171 and the allowed difference 1.71e-4.
    const double scale = 1.0 + std::fabs(w->row_rhs[i]) + std::fabs(rmin) + std::fabs(rmax);
    const bool same = terms == lp->row_nnz[i] && maxf == lp->max_finite[i] &&
                      minf == lp->min_finite[i] &&
                      std::fabs(rmin - lp->rhs_minus_min[i]) <= 1e-6 * scale &&
                      std::fabs(rmax - lp->rhs_minus_max[i]) <= 1e-6 * scale;
    if (!same) {
      if (g_badRows++ == 0) {
        char text[256];
        // In each pair the stored value comes first, the fresh one second.
        std::snprintf(text, sizeof text,
                      "after %s row %d: nnz %d/%d min %d/%d max %d/%d rmin %g/%g rmax %g/%g",
                      label, i, lp->row_nnz[i], terms, lp->min_finite[i], minf,
                      lp->max_finite[i], maxf, lp->rhs_minus_min[i], rmin, lp->rhs_minus_max[i],
                      rmax);
        g_firstBad = text;
      }
    }
  }
}

// Holds the model twice: lp_ as the tests' own reader sees it, and an unpacked file at path_ for
// the solver to read. The checks compare the solver's answers with lp_ alone.
class PresolvedNetlib : public ::testing::TestWithParam<NetlibCase> {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    std::string error;
    const std::string file = netlib_dir() + "/" + GetParam().name + ".mps.gz";
    ASSERT_TRUE(mpstest::read_mps_file(file, &lp_, &error)) << error;
    // Must come before any comparison: the test expects lp_ to have the same number of rows and
    // columns as the solver's model.
    mpstest::ranges_to_slack_columns(&lp_);
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/quorv_presolve_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/" + GetParam().name + ".mps";
    ASSERT_TRUE(mpstest::unpack_to(file, path_, &error)) << error;
  }
  // Runs even when an assertion ended SetUp early, so each resource is released only if it was
  // obtained. The file goes before its directory because rmdir removes only an empty one.
  void TearDown() override {
    genpre_set_pass_hook(nullptr);
    if (env_ != nullptr) {
      EXPECT_EQ(QVdeleteEnv(&env_), 0);
    }
    if (!path_.empty()) std::remove(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }

  QuorvEnv* env_ = nullptr;
  mpstest::MpsModel lp_;
  std::string dir_, path_;
};

TEST_P(PresolvedNetlib, ReachesTheOptimumWithAConsistentSolution) {
  const NetlibCase& nc = GetParam();
  if (QUORV_ASAN && LARGE.count(nc.name) != 0) GTEST_SKIP() << "large model";
  int code = -1;
  QuorvModel* model = QVcreateModel(env_, &code);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(QVreadMPSFile(model, path_.c_str(), 1), 0);
  const int m = lp_.numRows(), n = lp_.numCols();
  // The solution vectors are sized from lp_ and filled by the solver, so the dimensions must agree
  // before anything is fetched.
  ASSERT_EQ(model->numRows, m);
  ASSERT_EQ(model->numCols, n);
  ASSERT_EQ(QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, nc.level), 0);
  g_badRows = 0;
  g_firstBad.clear();
  genpre_set_pass_hook(check_sums);
  int status = -1;
  code = QVoptimize(model, 0, &status);
  genpre_set_pass_hook(nullptr);
  EXPECT_EQ(g_badRows, 0) << g_firstBad;
  // If no objective is written, NAN stays and the comparison with the optimum fails.
  double objective = NAN;
  QVgetObjective(model, &objective);
  int rdCons = -1, rdVars = -1;
  QVgetInfo(model, QV_IINFO_NUM_RDCONS, &rdCons);
  QVgetInfo(model, QV_IINFO_NUM_RDVARS, &rdVars);
  std::printf("[presolve] %-9s level %3d code %d status %d rows %d->%d cols %d->%d objective %.12g\n",
              nc.name.c_str(), nc.level, code, status, m, rdCons, n, rdVars, objective);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(status, QV_STATUS_OPTIMUM);
  EXPECT_NEAR(objective, nc.optimum, REL_TOL * std::max(1.0, std::fabs(nc.optimum)));
  if (const PresolveRecord* kept = solve_frame_presolve_record(model)) {
    int32_t records = 0;
    EXPECT_EQ(mippresl_walk_stack(kept, 1, &records), 1);
    EXPECT_GT(records, 0);
  }

  std::vector<double> x(n), d(n), y(m), slack(m);
  std::vector<int> cs(n), rs(m);
  ASSERT_EQ(QVgetPrimalSolution(model, x.data()), 0);
  ASSERT_EQ(QVgetReducedCosts(model, d.data()), 0);
  ASSERT_EQ(QVgetDualSolution(model, y.data()), 0);
  ASSERT_EQ(QVgetSlacks(model, slack.data()), 0);
  ASSERT_EQ(QVgetBasis(model, cs.data(), rs.data()), 0);
  // Turns a maximisation's duals and reduced costs round, so that the sign tests below are written
  // for minimising only.
  const double sigma = lp_.objSense == -1 ? -1.0 : 1.0;
  double worstBound = 0, worstRow = 0, worstSlack = 0, worstD = 0, worstSign = 0;
  int basics = 0;
  std::vector<double> act(m, 0.0), size(m, 0.0);
  for (int j = 0; j < n; ++j) {
    const double l = lp_.lower[j], u = lp_.upper[j];
    // A satisfied bound gives a ratio of at most zero and changes nothing. With u = 4, x = 4.00001
    // gives 1e-5 / 5 = 2e-6, which exceeds FEAS_TOL.
    worstBound = std::max({worstBound, (l - x[j]) / (1 + std::fabs(l)), (x[j] - u) / (1 + std::fabs(u))});
    // dsize adds up the magnitudes of the terms in dj, so cancellation between large terms isn't
    // taken for an error. Cost 3 with one entry 2 and dual 1 gives dj = 1 and dsize = 6.
    double dj = lp_.cost[j], dsize = 1 + std::fabs(dj);
    for (int k = lp_.colStart[j]; k < lp_.colStart[j + 1]; ++k) {
      const int i = lp_.rowIndex[k];
      // Row activities build up column by column, so the row loop can start only after the last
      // column.
      act[i] += lp_.value[k] * x[j];
      size[i] += std::fabs(lp_.value[k] * x[j]);
      dj -= lp_.value[k] * y[i];
      dsize += std::fabs(lp_.value[k] * y[i]);
    }
    worstD = std::max(worstD, std::fabs(d[j] - dj) / dsize);
    // A column above its lower bound may not gain by falling, one below its
    // upper bound not by rising.
    const double sd = sigma * d[j] / dsize;
    // A column strictly between its bounds meets both conditions, so its reduced cost must be near
    // zero; a fixed column meets neither and may have either sign.
    if (x[j] > l + 1e-6 * (1 + std::fabs(l))) worstSign = std::max(worstSign, sd);
    if (x[j] < u - 1e-6 * (1 + std::fabs(u))) worstSign = std::max(worstSign, -sd);
    if (cs[j] >= 0) ++basics;
  }
  for (int i = 0; i < m; ++i) {
    // Every row type uses rhs minus activity, so a satisfied G row has a slack of at most zero. An
    // L row with rhs 10 and activity 12 gives r = -2, a violation of 2 before scaling.
    const double r = lp_.rhs[i] - act[i];
    const double scale = 1 + std::fabs(lp_.rhs[i]) + size[i];
    worstSlack = std::max(worstSlack, std::fabs(slack[i] - r) / scale);
    if (lp_.rowType[i] == 'L') worstRow = std::max(worstRow, -r / scale);
    if (lp_.rowType[i] == 'G') worstRow = std::max(worstRow, r / scale);
    if (lp_.rowType[i] == 'E') worstRow = std::max(worstRow, std::fabs(r) / scale);
    // An L row's dual (minimising) is at most zero, a G row's at least zero.
    const double sy = sigma * y[i];
    // Equality rows are left out because their duals may have either sign.
    if (lp_.rowType[i] == 'L') worstSign = std::max(worstSign, sy);
    if (lp_.rowType[i] == 'G') worstSign = std::max(worstSign, -sy);
    if (rs[i] >= 0) ++basics;
  }
  EXPECT_LE(worstBound, FEAS_TOL);
  EXPECT_LE(worstRow, FEAS_TOL);
  EXPECT_LE(worstSlack, FEAS_TOL);
  EXPECT_LE(worstD, FEAS_TOL);
  EXPECT_LE(worstSign, 1e-5);
  // Columns and row slacks are counted together, as a basis of m rows has m basic entries in
  // total.
  EXPECT_EQ(basics, m);
  EXPECT_EQ(QVdeleteModel(&model), 0);
}

// Test names may hold only letters, digits and underscores, and must be unique, hence the level
// suffix: maros-r7 at level 2 becomes maros_r7_level2.
std::string case_name(const ::testing::TestParamInfo<NetlibCase>& info) {
  std::string s;
  for (char c : info.param.name) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return info.param.level == 126 ? s : s + "_level" + std::to_string(info.param.level);
}

INSTANTIATE_TEST_SUITE_P(Netlib, PresolvedNetlib, ::testing::ValuesIn(netlib_cases()), case_name);

// With an empty case list the suite above has nothing to run and nothing to fail. This test makes
// that visible: a skip locally, a failure in CI.
TEST(PresolvedNetlibData, IsPresent) {
  if (netlib_cases().empty() && !in_ci()) GTEST_SKIP() << "no Netlib data in " << netlib_dir();
  ASSERT_FALSE(netlib_cases().empty());
}

}  // namespace
