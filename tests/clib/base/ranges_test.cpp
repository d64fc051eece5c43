// Sensitivity ranges of small nondegenerate LPs, worked out by hand and
// checked against CLP's ranging; the re-solve after the solver memory was
// released; the routing of nonlinear and quadratic models; and the ranging of
// a linearization, which must give the model back as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

// A small LP given row-wise for readability.
struct Lp {
  int sense;
  std::vector<double> c;
  std::vector<double> lower;
  std::vector<double> upper;
  std::string types;
  std::vector<double> rhs;
  std::vector<std::vector<double>> rows;  // dense rows
};

// Ranges per row and per column: {increase, decrease}.
struct Ranges {
  std::vector<std::pair<double, double>> rhs;
  std::vector<std::pair<double, double>> obj;
  std::vector<std::pair<double, double>> bound;
};

// min -3x - 2y + z - w
//  R0: x + y + z + 2w <= 8      R1: x - y >= -1
//  R2: x + z = 5                R3: x + 3y + w <= 12
//  0 <= x <= 4, y >= 0, z >= 0.5, 0 <= w <= 1
// Optimum -16.4 at x = 4 (at its upper bound), y = 2.6, z = 1, w = 0.2;
// R1 is slack, the other rows are tight.
Lp mixed_rows(int sense) {
  Lp lp{1, {-3, -2, 1, -1}, {0, 0, 0.5, 0}, {4, kInf, kInf, 1}, "LGEL", {8, -1, 5, 12},
        {{1, 1, 1, 2}, {1, -1, 0, 0}, {1, 0, 1, 0}, {1, 3, 0, 1}}};
  if (sense < 0) {
    lp.sense = -1;
    for (double& v : lp.c) v = -v;
  }
  return lp;
}

// min 2a + 3b + 7c + s
//  D1: a + 2b + c >= 6    D2: a + b + 3c + s >= 4    CAP: a + b + c <= 10
//  0 <= a <= 3, 0.5 <= c <= 5, 0 <= s <= 2.5
// Optimum 11.75 at b = 2.75 with a, c and s at their lower bounds.
Lp demands() {
  return Lp{1, {2, 3, 7, 1}, {0, 0, 0.5, 0}, {3, kInf, 5, 2.5}, "GGL", {6, 4, 10},
            {{1, 2, 1, 0}, {1, 1, 3, 1}, {1, 1, 1, 0}}};
}

// The ranges worked out by hand (and equal to CLP's output).
Ranges mixed_rows_ranges(int sense) {
  Ranges r;
  r.rhs = {{4.0 / 3, 1.0 / 3}, {2.4, kInf}, {1.0 / 3, 0.5}, {1, 4}};
  r.obj = {{3.4, kInf}, {1.5, 1}, {kInf, 3.4}, {1.0 / 3, 3}};
  // x at its upper bound moves until z reaches 0.5 (up) or w reaches 0
  // (down); the basic columns by their distances to their bounds.
  r.bound = {{0.5, 1}, {kInf, 2.6}, {kInf, 0.5}, {0.8, 0.2}};
  if (sense < 0) {
    for (auto& p : r.obj) std::swap(p.first, p.second);
  }
  return r;
}

Ranges demands_ranges() {
  Ranges r;
  r.rhs = {{13.5, 0.5}, {0.25, kInf}, {kInf, 6.75}};
  r.obj = {{kInf, 0.5}, {1, 3}, {kInf, 5.5}, {kInf, 1}};
  r.bound = {{3, 0.5}, {kInf, 2.75}, {4.5, 0.1}, {2.5, 0.25}};
  return r;
}

class RangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_EQ(rc, 0);
    model_ = QVcreateModel(env_, &rc);
    ASSERT_EQ(rc, 0);
  }
  void TearDown() override { QVdeleteEnv(&env_); }

  void load(const Lp& lp, QuorvModel* m = nullptr) {
    if (m == nullptr) m = model_;
    const int n = static_cast<int>(lp.c.size());
    const int rows = static_cast<int>(lp.rhs.size());
    std::vector<int> begin{0};
    std::vector<int> idx;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < rows; ++i)
        if (lp.rows[i][j] != 0.0) {
          idx.push_back(i);
          val.push_back(lp.rows[i][j]);
        }
      begin.push_back(static_cast<int>(idx.size()));
    }
    ASSERT_EQ(QVloadLPData(m, rows, n, lp.sense, 0.0, lp.c.data(), lp.rhs.data(),
                           lp.types.c_str(), static_cast<int>(idx.size()), begin.data(), nullptr,
                           val.data(), idx.data(), lp.lower.data(), lp.upper.data()),
              0);
  }

  void solve(QuorvModel* m = nullptr) {
    if (m == nullptr) m = model_;
    int status = 0;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    ASSERT_EQ(status, 2);
  }

  Ranges ranges(QuorvModel* m = nullptr) {
    if (m == nullptr) m = model_;
    int n = 0;
    int rows = 0;
    EXPECT_EQ(QVgetInfo(m, QV_IINFO_NUM_VARS, &n), 0);
    EXPECT_EQ(QVgetInfo(m, QV_IINFO_NUM_CONS, &rows), 0);
    std::vector<double> dec(static_cast<size_t>(std::max(n, rows)));
    std::vector<double> inc(dec.size());
    Ranges r;
    EXPECT_EQ(QVgetConstraintRanges(m, dec.data(), inc.data()), 0);
    for (int i = 0; i < rows; ++i) r.rhs.push_back({inc[i], dec[i]});
    EXPECT_EQ(QVgetObjectiveRanges(m, dec.data(), inc.data()), 0);
    for (int j = 0; j < n; ++j) r.obj.push_back({inc[j], dec[j]});
    EXPECT_EQ(QVgetBoundRanges(m, dec.data(), inc.data()), 0);
    for (int j = 0; j < n; ++j) r.bound.push_back({inc[j], dec[j]});
    return r;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

void expect_pairs(const std::vector<std::pair<double, double>>& got,
                  const std::vector<std::pair<double, double>>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].first, want[k].first, 1e-7 * std::max(1.0, want[k].first))
        << what << " " << k << " increase";
    EXPECT_NEAR(got[k].second, want[k].second, 1e-7 * std::max(1.0, want[k].second))
        << what << " " << k << " decrease";
  }
}

void expect_ranges(const Ranges& got, const Ranges& want) {
  expect_pairs(got.rhs, want.rhs, "rhs");
  expect_pairs(got.obj, want.obj, "objective");
  expect_pairs(got.bound, want.bound, "bound");
}

TEST_F(RangesTest, MinimizeWithLessGreaterAndEqualRows) {
  load(mixed_rows(1));
  solve();
  expect_ranges(ranges(), mixed_rows_ranges(1));
}

TEST_F(RangesTest, MaximizeExchangesTheObjectiveRanges) {
  load(mixed_rows(-1));
  solve();
  expect_ranges(ranges(), mixed_rows_ranges(-1));
}

TEST_F(RangesTest, ColumnsNonbasicAtTheirLowerBounds) {
  load(demands());
  solve();
  expect_ranges(ranges(), demands_ranges());
}

TEST_F(RangesTest, AfterTheSolverMemoryIsReleasedTheModelIsSolvedAgain) {
  load(mixed_rows(1));
  solve();
  ASSERT_EQ(QVfreeSolverMemory(model_), 0);
  ASSERT_EQ(model_->spxWork, nullptr);
  expect_ranges(ranges(), mixed_rows_ranges(1));
  EXPECT_NE(model_->spxWork, nullptr);
  int pre = -1;
  EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, &pre), 0);
  EXPECT_EQ(pre, 126);  // put back after the re-solve without presolve
}

// Moving a right-hand side or a bound by a little less than its range keeps
// the basis; by a little more it changes. The ranges are checked against the
// simplex itself.
TEST_F(RangesTest, RangesAreWhereTheBasisChanges) {
  const Lp lp = demands();
  load(lp);
  solve();
  const Ranges r = ranges();
  int baseCols[4];
  int baseRows[3];
  ASSERT_EQ(QVgetBasis(model_, baseCols, baseRows), 0);
  auto same_basis = [&](QuorvModel* m) {
    int cols[4];
    int rows[3];
    EXPECT_EQ(QVgetBasis(m, cols, rows), 0);
    for (int j = 0; j < 4; ++j)
      if ((cols[j] >= 0) != (baseCols[j] >= 0)) return false;
    for (int i = 0; i < 3; ++i)
      if ((rows[i] >= 0) != (baseRows[i] >= 0)) return false;
    return true;
  };
  for (int i = 0; i < 3; ++i) {
    for (int dir : {1, -1}) {
      const double range = dir > 0 ? r.rhs[i].first : r.rhs[i].second;
      if (range >= kInf) continue;
      for (double f : {0.9, 1.1}) {
        int rc = -1;
        QuorvModel* m = QVcreateModel(env_, &rc);
        Lp moved = lp;
        moved.rhs[i] += dir * f * range;
        load(moved, m);
        int status = 0;
        ASSERT_EQ(QVoptimize(m, 0, &status), 0);
        if (f < 1.0) {
          EXPECT_EQ(status, 2);
          EXPECT_TRUE(same_basis(m)) << "row " << i << " dir " << dir;
        } else {
          EXPECT_TRUE(status != 2 || !same_basis(m)) << "row " << i << " dir " << dir;
        }
        QVdeleteModel(&m);
      }
    }
  }
}

TEST_F(RangesTest, BoundRangeStartValues) {
  // A basic column in [0, 10] at 4, a basic column without an upper bound,
  // and a column at its lower bound 1 below 3 that nothing else limits.
  //   min -x0 + y + x2   s.t.  x0 <= 4 (L),  y - x0 >= -100 (G)
  load(Lp{1, {-1, 1, 1}, {0, -kInf, 1}, {10, kInf, 3}, "LG", {4, -100},
          {{1, 0, 0}, {-1, 1, 0}}});
  // Every x0 in [0, 4] is optimal: solved as given, the simplex's own vertex
  // with x0 basic at 4 is the one whose ranges are checked.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  solve();
  double dec[3];
  double inc[3];
  ASSERT_EQ(QVgetBoundRanges(model_, dec, inc), 0);
  int cols[3];
  int rows[2];
  ASSERT_EQ(QVgetBasis(model_, cols, rows), 0);
  ASSERT_GE(cols[0], 0);
  EXPECT_DOUBLE_EQ(dec[0], 4);
  EXPECT_DOUBLE_EQ(inc[0], 6);
  ASSERT_GE(cols[1], 0);
  EXPECT_DOUBLE_EQ(inc[1], kInf);
  ASSERT_EQ(cols[2], -1);
  EXPECT_DOUBLE_EQ(inc[2], 2);
  EXPECT_DOUBLE_EQ(dec[2], kInf);
}

TEST_F(RangesTest, NonbasicObjectiveRangesAndTinyValues) {
  // min x + 5y + 5e-7 z with x + y + z >= 1, all at least 0: x basic, y at
  // its lower bound with reduced cost 4, z with 5e-7 - 1.
  load(Lp{1, {1, 5, 1 + 5e-7}, {0, 0, 0}, {kInf, kInf, kInf}, "G", {1}, {{1, 1, 1}}});
  solve();
  double dec[3];
  double inc[3];
  ASSERT_EQ(QVgetObjectiveRanges(model_, dec, inc), 0);
  EXPECT_NEAR(dec[1], 4, 1e-12);
  EXPECT_EQ(inc[1], kInf);
  // z's reduced cost 5e-7 is returned as 0.
  EXPECT_EQ(dec[2], 0.0);
  // The same in a maximization: at the lower bound with reduced cost -4.
  int rc = -1;
  QuorvModel* m = QVcreateModel(env_, &rc);
  load(Lp{-1, {-1, -5, -3}, {0, 0, 0}, {kInf, kInf, kInf}, "G", {1}, {{1, 1, 1}}}, m);
  solve(m);
  ASSERT_EQ(QVgetObjectiveRanges(m, dec, inc), 0);
  EXPECT_EQ(dec[1], kInf);
  EXPECT_NEAR(inc[1], 4, 1e-12);
  QVdeleteModel(&m);
}

TEST_F(RangesTest, PreconditionsAndRouting) {
  double dec[4];
  double inc[4];
  EXPECT_EQ(QVgetConstraintRanges(nullptr, dec, inc), 2010);
  EXPECT_EQ(QVgetObjectiveRanges(model_, nullptr, inc), 2010);
  EXPECT_EQ(QVgetBoundRanges(model_, dec, nullptr), 2010);
  EXPECT_EQ(QVgetNLPRanges(nullptr, nullptr, dec, inc, nullptr, nullptr, nullptr, nullptr), 2010);
  // No data, then data without a solve.
  EXPECT_EQ(QVgetConstraintRanges(model_, dec, inc), 2009);
  load(mixed_rows(1));
  EXPECT_EQ(QVgetObjectiveRanges(model_, dec, inc), 2009);
  // An infeasible model has no optimal basis to range.
  int rc = -1;
  QuorvModel* m = QVcreateModel(env_, &rc);
  load(Lp{1, {1}, {0}, {1}, "G", {2}, {{1}}}, m);
  int status = 0;
  ASSERT_EQ(QVoptimize(m, 0, &status), 0);
  ASSERT_EQ(status, 3);
  EXPECT_EQ(QVgetBoundRanges(m, dec, inc), 2009);
  QVdeleteModel(&m);
  // A quadratic-constraint model without nonlinear terms.
  solve();
  const int qrow[] = {0};
  const int qc1[] = {0};
  const int qc2[] = {0};
  const double qv[] = {1.0};
  ASSERT_EQ(QVloadQCData(model_, 1, qrow, qc1, qc2, qv), 0);
  EXPECT_EQ(QVgetConstraintRanges(model_, dec, inc), 2009);
  EXPECT_EQ(QVgetObjectiveRanges(model_, dec, inc), 2009);
}

// CLP's ranging output of the same models, read from its solution files.
std::vector<std::pair<double, double>> clp_ranging(const std::string& clp, const std::string& mps,
                                                   const std::string& option, bool maximize) {
  const std::string out = mps + "." + option + ".txt";
  const std::string cmd = clp + " " + mps + (maximize ? " -max" : "") +
                          " -solve -printingOptions " + option + " -solution " + out +
                          " > /dev/null 2>&1";
  std::vector<std::pair<double, double>> r;
  if (std::system(cmd.c_str()) != 0) return r;
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);  // objective value
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string t; std::getline(ss, t, ',');) f.push_back(t);
    if (f.size() < 5) break;
    auto value = [](const std::string& t) {
      const double v = std::strtod(t.c_str(), nullptr);
      return v >= 1e99 ? kInf : v;
    };
    r.push_back({value(f[2]), value(f[4])});
  }
  return r;
}

std::string find_clp() {
  for (const char* p : {"/usr/bin/clp", "/usr/local/bin/clp"})
    if (std::filesystem::exists(p)) return p;
  return "";
}

TEST_F(RangesTest, AgreesWithClpRanging) {
  const std::string clp = find_clp();
  if (clp.empty()) GTEST_SKIP() << "clp is not installed";
  std::string dir = (std::filesystem::temp_directory_path() / "ranges_XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const struct {
    Lp lp;
    bool maximize;
  } cases[] = {{mixed_rows(1), false}, {mixed_rows(-1), true}, {demands(), false}};
  int k = 0;
  for (const auto& c : cases) {
    int rc = -1;
    QuorvModel* m = QVcreateModel(env_, &rc);
    load(c.lp, m);
    // CLP reads the minimization of the objective; a maximization is written
    // as it is and solved with -max.
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_MPS_OBJ_WRITESTYLE, 0), 0);
    const std::string mps = dir + "/case" + std::to_string(k++) + ".mps";
    ASSERT_EQ(QVwriteMPSFile(m, mps.c_str(), 0), 0);
    solve(m);
    const Ranges ours = ranges(m);
    const auto rhs = clp_ranging(clp, mps, "rhs", c.maximize);
    const auto obj = clp_ranging(clp, mps, "objective", c.maximize);
    expect_pairs(ours.rhs, rhs, "rhs vs clp");
    // CLP's objective ranges of basic columns carry a relative 1e-7 of
    // its own tolerance.
    ASSERT_EQ(ours.obj.size(), obj.size());
    for (size_t j = 0; j < obj.size(); ++j) {
      EXPECT_NEAR(ours.obj[j].first, obj[j].first, 1e-6 * std::max(1.0, obj[j].first)) << j;
      EXPECT_NEAR(ours.obj[j].second, obj[j].second, 1e-6 * std::max(1.0, obj[j].second)) << j;
    }
    QVdeleteModel(&m);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A model with nonlinear structure, solved as an LP, whose solution is then
// taken as a local optimum: the ranges of its linearization, and the model
// given back unchanged.
class NlpRangesTest : public RangesTest {
 protected:
  void SetUp() override {
    RangesTest::SetUp();
    load(demands());
    // Column b enters row D1 nonlinearly.
    const int nlpBegin[] = {0, 0, 1, 1, 1};
    const int nlpLen[] = {0, 1, 0, 0};
    const int nlpRows[] = {0};
    const int objCols[] = {0};
    ASSERT_EQ(QVloadNLPData(model_, nlpBegin, nlpLen, nullptr, nlpRows, 0, objCols, nullptr), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVE_AS_LP, 1), 0);
    solve();
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVE_AS_LP, 0), 0);
    const int local = QV_STATUS_LOCAL_OPTIMUM;
    ASSERT_EQ(QVloadSolutionInfo(model_, nullptr, nullptr, nullptr, nullptr, nullptr, &local,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    kept_ = model_->sol;
  }

  void expect_model_unchanged() {
    double lower[4];
    double upper[4];
    double rhs[3];
    char types[4] = {};
    ASSERT_EQ(QVgetLPData(model_, nullptr, nullptr, nullptr, rhs, types, nullptr, nullptr,
                          nullptr, nullptr, lower, upper),
              0);
    const Lp lp = demands();
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(lower[j], lp.lower[j]) << j;
      EXPECT_EQ(upper[j], lp.upper[j]) << j;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rhs[i], lp.rhs[i]) << i;
    EXPECT_EQ(std::string(types, 3), lp.types);
    int asLp = -1;
    EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_NLP_SOLVE_AS_LP, &asLp), 0);
    EXPECT_EQ(asLp, asLpBefore_);
    EXPECT_EQ(model_->sol, kept_);
    int primal = 0;
    EXPECT_EQ(QVgetInfo(model_, QV_IINFO_PRIMAL_STATUS, &primal), 0);
    EXPECT_EQ(primal, QV_STATUS_LOCAL_OPTIMUM);
  }

  LpSolution* kept_ = nullptr;
  int asLpBefore_ = 0;
};

TEST_F(NlpRangesTest, LinearizationRangesAndRestoredModel) {
  double conDec[3], conInc[3], objDec[4], objInc[4], bndDec[4], bndInc[4];
  int status = -1;
  ASSERT_EQ(QVgetNLPRanges(model_, &status, conDec, conInc, objDec, objInc, bndDec, bndInc), 0);
  EXPECT_EQ(status, 2);
  // The only basic column, b, is nonlinear: the ratio tests that meet it
  // give 0; D2's slack is basic and ranges alone.
  EXPECT_EQ(conDec[0], 0.0);
  EXPECT_EQ(conInc[0], 0.0);
  EXPECT_DOUBLE_EQ(conInc[1], 0.25);
  EXPECT_EQ(conDec[1], kInf);
  // Nonbasic columns keep their reduced costs as objective ranges.
  EXPECT_NEAR(objDec[0], 0.5, 1e-9);
  EXPECT_NEAR(objDec[2], 5.5, 1e-9);
  expect_model_unchanged();
  // The linear calls take the nonlinear route for such a model.
  double dec[4], inc[4];
  ASSERT_EQ(QVgetObjectiveRanges(model_, dec, inc), 0);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(dec[j], objDec[j]) << j;
    EXPECT_EQ(inc[j], objInc[j]) << j;
  }
  expect_model_unchanged();
}

TEST_F(NlpRangesTest, SolveAsLpIsRestoredToItsOwnValue) {
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVE_AS_LP, 0), 0);
  // A model that is solved as an LP by choice keeps that choice.
  asLpBefore_ = 0;
  double d[3], i[3];
  ASSERT_EQ(QVgetNLPRanges(model_, nullptr, d, i, nullptr, nullptr, nullptr, nullptr), 0);
  expect_model_unchanged();
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_SOLVE_AS_LP, 1), 0);
  asLpBefore_ = 1;
  ASSERT_EQ(QVgetNLPRanges(model_, nullptr, d, i, nullptr, nullptr, nullptr, nullptr), 0);
  expect_model_unchanged();
}

TEST_F(NlpRangesTest, EachPairMayBeLeftOut) {
  double d[4], i[4];
  int status = -1;
  ASSERT_EQ(QVgetNLPRanges(model_, &status, nullptr, nullptr, nullptr, nullptr, d, i), 0);
  EXPECT_EQ(status, 2);
  // Moving a nonbasic column moves b, which is nonlinear: no range. The
  // basic b ranges by its distance to its bounds in the linearization.
  EXPECT_EQ(d[0], 0.0);
  EXPECT_EQ(i[0], 0.0);
  EXPECT_DOUBLE_EQ(d[1], 2.75);
  EXPECT_EQ(i[1], kInf);
  expect_model_unchanged();
  // The bound ranges through the linear call take the same route.
  double d2[4], i2[4];
  ASSERT_EQ(QVgetBoundRanges(model_, d2, i2), 0);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(d2[j], d[j]) << j;
    EXPECT_EQ(i2[j], i[j]) << j;
  }
  expect_model_unchanged();
}

TEST_F(NlpRangesTest, SolutionKindsThatCannotBeRanged) {
  const int infeasible = QV_STATUS_INFEASIBLE;
  ASSERT_EQ(QVloadSolutionInfo(model_, nullptr, nullptr, nullptr, nullptr, nullptr, &infeasible,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  double d[3], i[3];
  int status = -1;
  EXPECT_EQ(QVgetNLPRanges(model_, &status, d, i, nullptr, nullptr, nullptr, nullptr), 2009);
  EXPECT_EQ(status, 0);
}

}  // namespace
