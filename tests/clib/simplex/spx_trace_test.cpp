// The developer traces and dumps of a simplex work object: recomputed values
// against the kept ones on an LP solved by the dual simplex, the exact text
// of the trace lines and tables, the file routines with unopenable paths and
// caller text, the typed reductions, the sparse axpy and the counters.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_trace.h"
#include "clib/simplex/spx_work.h"
#include "quorv.h"

namespace {

std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

// A directory of its own for the files a test writes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "spx_trace_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }
  // A path whose directory does not exist: no file opens there.
  std::string missing() const { return path_ + "/no/such/dir/file.txt"; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// min -3 x0 - 2 x1 + 0.5 subject to x0 + x1 <= 4, x0 + 3 x1 <= 9, x0 <= 3,
// x >= 0: x0 = 3, x1 = 1, objective -10.5. Variables 2, 3 and 4 are the
// logicals of rows 0, 1 and 2: basic x0, x1 and variable 3 (slack 3);
// variables 2 and 4 sit at their lower bound 0.
class SolvedLp : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SPLEX_SCALE, 0), 0);
    // The checks read the simplex's own work object: solved as given.
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
    const double c[] = {-3, -2};
    const double b[] = {4, 9, 3};
    const int starts[] = {0, 3, 5};
    const int rows[] = {0, 1, 2, 0, 1};
    const double a[] = {1, 1, 1, 1, 3};
    ASSERT_EQ(QVloadLPData(model_, 3, 2, 1, 0.5, c, b, "LLL", 5, starts, nullptr, a, rows,
                           nullptr, nullptr),
              0);
    int status = -1;
    ASSERT_EQ(QVoptimize(model_, 2, &status), 0);
    ASSERT_EQ(status, QV_STATUS_OPTIMUM);
    w_ = model_->spxWork;
    ASSERT_NE(w_, nullptr);
    // The run leaves its factor emptied; a check needs it back.
    ASSERT_EQ(spx_factor_basis(w_), 0);
    ASSERT_EQ(w_->objScale, 1.0);
    ASSERT_EQ(w_->basisStatus[2], SPX_AT_LOWER);
    ASSERT_EQ(w_->basisStatus[4], SPX_AT_LOWER);
    ASSERT_GE(w_->basisStatus[3], 0);
    // The copy-back leaves the row duals (-2, 0, -1) in the logicals'
    // entries; during a run they hold reduced costs, which the checks read.
    ASSERT_EQ(w_->dValues[2], -2.0);
    ASSERT_EQ(w_->dValues[4], -1.0);
    w_->dValues[2] = 2.0;
    w_->dValues[4] = 1.0;
    // The run released its cost shifts; tests that shift costs need them.
    if (w_->perturbShift == nullptr) {
      ASSERT_EQ(mem_calloc(&w_->perturbShift, 5), 0);
    }
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Basic value of variable j.
  double value_of(int32_t j) const { return w_->basicValues[w_->basisStatus[j]]; }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  SimplexWork* w_ = nullptr;
  TempDir dir_;
};

// ---------------------------------------------------------------- residuals

TEST_F(SolvedLp, ResidualCheckFirstMakesItsArrayThenPrintsTheObjective) {
  ASSERT_EQ(value_of(0), 3.0);
  ASSERT_EQ(value_of(1), 1.0);
  int rc = -1;
  EXPECT_EQ(captured([&] { rc = spx_dbg_check_residuals(w_); }), "");
  EXPECT_EQ(rc, 0);
  ASSERT_NE(w_->dbgValues, nullptr);

  const std::string objLine = "obj=-10.500000, glp->iter=" + std::to_string(w_->pivots) + "\n";
  EXPECT_EQ(captured([&] { rc = spx_dbg_check_residuals(w_); }), objLine);
  EXPECT_EQ(rc, 0);

  // A kept basic value that no longer satisfies its rows: rows 0 and 1 carry
  // x1, so both are reported before the objective line (which follows x1).
  w_->basicValues[w_->basisStatus[1]] += 1.0;
  const std::string out = captured([&] { rc = spx_dbg_check_residuals(w_); });
  EXPECT_EQ(rc, 1);
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("row 0"), std::string::npos);
  EXPECT_NE(lines[1].find("row 1"), std::string::npos);
  EXPECT_EQ(lines[2] + "\n", "obj=-12.500000, glp->iter=" + std::to_string(w_->pivots) + "\n");
}

// Values measured from the lower bound (the primal keeps them so) are
// rebased before they enter the rows.
TEST_F(SolvedLp, ResidualCheckRebasesShiftedBasicValues) {
  spx_dbg_check_residuals(w_);
  w_->lower[0] = 1.0;
  w_->basicValues[w_->basisStatus[0]] = 2.0;  // 1 + 2 = 3
  w_->basicShifted = 1;
  int rc = -1;
  EXPECT_EQ(lines_of(captured([&] { rc = spx_dbg_check_residuals(w_); })).size(), 1u);
  EXPECT_EQ(rc, 0);
}

// ---------------------------------------------------------------- value checks

constexpr const char* kBasicHeader =
    "\n\n  ITER,    ROW,   CBAS,   RHSF,            RNORM,            LOWER,            UPPER,"
    "     COMPUTED_RHS,      UPDATED_RHS,           DIFFER, 0\n";
constexpr const char* kPhase1Header =
    "\n\n  ITER,    ROW,   CBAS,   RHSF,            RNORM,            LOWER,            UPPER,"
    "   COMPUTED_RLIST,    UPDATED_RLIST,           DIFFER, 0\n";

// Fields of one line of a value check.
struct CheckLine {
  int row, var, ok;
  double computed, updated, differ, cumulative;
};

std::vector<CheckLine> parse_check(const std::string& text) {
  std::vector<CheckLine> out;
  for (const std::string& line : lines_of(text)) {
    CheckLine c{};
    int iter = 0;
    char mark = 0;
    double weight = 0, lo = 0, up = 0;
    if (std::sscanf(line.c_str(), "%d, %d, %d, %c, %lf, %lf, %lf, %lf, %lf, %lf, %d CUMERR=%lf",
                    &iter, &c.row, &c.var, &mark, &weight, &lo, &up, &c.computed, &c.updated,
                    &c.differ, &c.ok, &c.cumulative) == 12)
      out.push_back(c);
  }
  return out;
}

TEST_F(SolvedLp, BasicValueCheckAgreesAtTheOptimumAndShowsADrift) {
  std::string out = captured([&] { spx_dbg_check_basic_values(w_, nullptr, "stdout"); });
  ASSERT_EQ(out.rfind(kBasicHeader, 0), 0u) << out;
  std::vector<CheckLine> lines = parse_check(out);
  ASSERT_EQ(lines.size(), 3u);
  for (const CheckLine& c : lines) {
    EXPECT_EQ(c.var, w_->basisHead[c.row]);
    EXPECT_NEAR(c.computed, c.updated, 1e-12);
    EXPECT_EQ(c.ok, 1);
  }

  // The kept value of x0 drifts by 0.5.
  const int32_t p = w_->basisStatus[0];
  w_->basicValues[p] += 0.5;
  lines = parse_check(captured([&] { spx_dbg_check_basic_values(w_, nullptr, nullptr); }));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NEAR(lines[static_cast<size_t>(p)].differ, -0.5, 1e-12);
  EXPECT_NEAR(lines.back().cumulative, 0.25, 1e-12);

  // The recomputed value violating a bound marks the line with 0: x0 = 3
  // against an upper bound of 2.
  w_->basicValues[p] -= 0.5;
  w_->upper[0] = 2.0;
  lines = parse_check(captured([&] { spx_dbg_check_basic_values(w_, nullptr, "r"); }));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[static_cast<size_t>(p)].ok, 0);
}

TEST_F(SolvedLp, ValueChecksWriteTheirFileOrNothing) {
  ASSERT_TRUE(dir_.ok());
  const std::string path = dir_.file("check.txt");
  EXPECT_EQ(captured([&] { spx_dbg_check_basic_values(w_, path.c_str(), "w"); }), "");
  const std::string once = read_file(path);
  EXPECT_EQ(parse_check(once).size(), 3u);
  spx_dbg_check_basic_values(w_, path.c_str(), "a");
  EXPECT_EQ(read_file(path), once + once);

  const std::string missing = dir_.missing();
  EXPECT_EQ(captured([&] {
              spx_dbg_check_basic_values(w_, missing.c_str(), "w");
              spx_dbg_check_phase1_values(w_, missing.c_str(), "a");
              spx_dbg_check_basic_values(w_, nullptr, "w");
            }),
            "");
}

// The phase-1 right-hand side: the columns of nonbasic variables at their
// lower bound whose reduced cost is below -ceps.
TEST_F(SolvedLp, PhaseOneCheckSolvesTheListedColumns) {
  std::string out = captured([&] { spx_dbg_check_phase1_values(w_, nullptr, ""); });
  ASSERT_EQ(out.rfind(kPhase1Header, 0), 0u) << out;
  for (const CheckLine& c : parse_check(out)) {
    EXPECT_EQ(c.computed, 0.0);
    EXPECT_EQ(c.ok, 1);
  }

  // The logical of row 2 (variable 4, column e_2) listed: B^-1 e_2 is
  // x0 +1, x1 -1 and the slack of row 1 +2.
  w_->dValues[4] = -1.0;
  const std::vector<CheckLine> lines =
      parse_check(captured([&] { spx_dbg_check_phase1_values(w_, nullptr, ""); }));
  ASSERT_EQ(lines.size(), 3u);
  const double expected[] = {1.0, -1.0, 2.0};  // by variable 0, 1, 3
  const int32_t vars[] = {0, 1, 3};
  for (int k = 0; k < 3; ++k) {
    const CheckLine& c = lines[static_cast<size_t>(w_->basisStatus[vars[k]])];
    EXPECT_NEAR(c.computed, expected[k], 1e-12);
    EXPECT_EQ(c.ok, 0);
  }
}

// ---------------------------------------------------------------- norms and reduced costs

TEST_F(SolvedLp, NormsNeedAFactorizedBasis) {
  for (int32_t status : {1, 4, 6, 7}) {
    SCOPED_TRACE(status);
    w_->workStatus = status;
    EXPECT_EQ(captured([&] {
                EXPECT_EQ(spx_dbg_primal_norm(w_), 1);
                EXPECT_EQ(spx_dbg_dual_norm(w_), 1);
              }),
              "");
  }
}

TEST_F(SolvedLp, NormsPrintTheSumOfSquares) {
  // Basic values 3, 1 and 3; multipliers -2, 0, -1.
  const struct {
    int32_t status;
    int (*norm)(SimplexWork*);
    double expected;
  } cases[] = {{2, spx_dbg_primal_norm, 19.0}, {3, spx_dbg_primal_norm, 19.0},
               {5, spx_dbg_dual_norm, 5.0}, {2, spx_dbg_dual_norm, 5.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    w_->workStatus = c.status;
    int rc = -1;
    const std::string out = captured([&] { rc = c.norm(w_); });
    EXPECT_EQ(rc, 0);
    int stat = -1;
    double sum = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "\ndbg: stat=%d ||xB|| = %lf", &stat, &sum), 2) << out;
    EXPECT_EQ(out.substr(0, 15), "\ndbg: stat=" + std::to_string(c.status) + "   ");
    EXPECT_EQ(stat, c.status);
    EXPECT_NEAR(sum, c.expected, 1e-5);
  }
}

TEST_F(SolvedLp, RecomputedReducedCostsAndTheirInfeasibility) {
  const int32_t nv = 5;
  std::vector<double> d(nv, -7.0);
  double sum = -1;
  ASSERT_EQ(spx_dbg_recompute_redcosts(w_, d.data(), &sum), 0);
  // Duals -2 (row 0) and -1 (row 2): the logicals of those rows get 2 and 1.
  const double expected[] = {0, 0, 2, 0, 1};
  for (int32_t j = 0; j < nv; ++j) EXPECT_NEAR(d[static_cast<size_t>(j)], expected[j], 1e-12);
  EXPECT_EQ(sum, 0.0);

  // Placed at its upper bound, the logical of row 0 (d = 2) is dual
  // infeasible by 2; free, the one of row 2 by 1.
  w_->basisStatus[2] = SPX_AT_UPPER;
  w_->basisStatus[4] = SPX_FREE_AT_ZERO;
  ASSERT_EQ(spx_dbg_recompute_redcosts(w_, d.data(), &sum), 0);
  EXPECT_NEAR(sum, 3.0, 1e-12);

  // A cost shift in force moves a nonbasic reduced cost by the shift only.
  w_->perturbActive = 1;
  w_->perturbShift[2] = 0.25;
  ASSERT_EQ(spx_dbg_recompute_redcosts(w_, d.data(), &sum), 0);
  EXPECT_NEAR(d[2], 2.25, 1e-12);
  w_->perturbActive = 0;
  ASSERT_EQ(spx_dbg_recompute_redcosts(w_, d.data(), &sum), 0);
  EXPECT_NEAR(d[2], 2.0, 1e-12);
}

// ---------------------------------------------------------------- variable table

TEST_F(SolvedLp, VariableTableClassifiesAndTotals) {
  ASSERT_TRUE(dir_.ok());
  const std::string path = dir_.file("vars.txt");
  w_->dualMode = 0;  // the second cost column repeats the costs
  spx_dbg_write_variables(w_, path.c_str(), "w");
  std::vector<std::string> lines = lines_of(read_file(path));
  ASSERT_EQ(lines.size(), 1u + 5u + 4u);
  char header[256];
  std::snprintf(header, sizeof header, "%s<glp->ceps=%e>",
                "  iter,      j,      i,     glp->objv[j],         vpert[j],           rdc[j],"
                " rhsf[i],           clb[j],          rhs1[i],           cub[j], ",
                w_->optTol);
  EXPECT_EQ(lines[0], header);
  EXPECT_EQ(lines[6], "phase=" + std::to_string(w_->phaseMode) +
                          ", numerr=0, numpinf=0, numdinf=0");
  EXPECT_EQ(lines[7], "sumdinf=  0.00000000e+00");
  EXPECT_EQ(lines[8], "truobj= -1.10000000e+01");
  EXPECT_EQ(lines[9], "curobj= -2.20000000e+01");
  // Variable 2, the logical of row 0, nonbasic at its lower bound.
  char line2[256];
  std::snprintf(line2, sizeof line2,
                "%6d,      2,     -1,   0.00000000e+00,   0.00000000e+00, %16.8e,      0,"
                "   0.00000000e+00,   0.00000000e+00,   1.00000000e+30, nonbasic",
                w_->pivots, w_->dValues[2]);
  EXPECT_EQ(lines[3], line2);
  EXPECT_NE(lines[1].find(",      F,"), std::string::npos);
  EXPECT_NE(lines[1].find(", basic"), std::string::npos);

  // Dual mode shows the shifts (zero) instead; a dual infeasible nonbasic, a
  // basic variable beyond its bound and one with a reduced cost appear.
  w_->dualMode = 1;
  w_->dValues[4] = -0.5;  // logical of row 2 at lower: '1'
  w_->upper[1] = 0.5;     // x1 = 1 above: 'A'
  w_->dValues[3] = 0.25;  // basic logical of row 1: ERROR
  spx_dbg_write_variables(w_, path.c_str(), "w");
  lines = lines_of(read_file(path));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_NE(lines[2].find(",      A,"), std::string::npos);
  EXPECT_NE(lines[4].find(", ERROR"), std::string::npos);
  EXPECT_NE(lines[5].find(",      1,"), std::string::npos);
  EXPECT_EQ(lines[6], "phase=" + std::to_string(w_->phaseMode) +
                          ", numerr=1, numpinf=1, numdinf=1");
  EXPECT_EQ(lines[7], "sumdinf=  5.00000000e-01");
  EXPECT_EQ(lines[8], "truobj= -1.10000000e+01");
  EXPECT_EQ(lines[9], "curobj= -1.10000000e+01");

  const std::string status = captured([&] { spx_dbg_print_status(w_, 1e-7, 1e-7); });
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "@it=%d,    numerr=1, numpinf=1, numdinf=1,sumdinf=%20.11e,truobj=%e,curobj=%e,\n",
                w_->pivots, 0.5, -11.0, -11.0);
  EXPECT_EQ(status, expected);
  // A wider tolerance hides the dual infeasibility.
  EXPECT_EQ(spx_dbg_sum_dual_infeas(w_, 1e-7), 0.5);
  EXPECT_EQ(spx_dbg_sum_dual_infeas(w_, 1.0), 0.0);

  // An unopenable file: nothing, and no harm.
  const std::string missing = dir_.missing();
  spx_dbg_write_variables(w_, missing.c_str(), "w");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// ---------------------------------------------------------------- tableau

TEST_F(SolvedLp, TableauShowsUnitColumnsOfTheBasisAndKeepsTheStatus) {
  ASSERT_TRUE(dir_.ok());
  const std::string path = dir_.file("tableau.txt");
  w_->workStatus = SPX_STATUS_RUNNING;
  spx_dbg_write_tableau(w_, path.c_str(), "w");
  EXPECT_EQ(w_->workStatus, SPX_STATUS_RUNNING);

  const std::vector<std::string> lines = lines_of(read_file(path));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "");
  char header[256];
  std::snprintf(header, sizeof header,
                " after iter=%d, out=%d(%d), in=%d, mrat=%f, phase=%d, pivnorm=%g", w_->pivots,
                w_->leaveVar, w_->leaveRow, w_->enterVar, w_->dualStep, w_->phaseMode,
                w_->leavingWeight);
  EXPECT_EQ(lines[1], header);
  size_t at = 2;
  EXPECT_EQ(lines[at++], "  , , ,        row_i:,       0,       1,       2");
  EXPECT_EQ(lines[at++].substr(0, 21), "  , , ,         rhsf:");
  EXPECT_EQ(lines[at++].substr(0, 21), "  , , ,       xbar_i:");
  char rbas[128];
  std::snprintf(rbas, sizeof rbas, "  , , ,       rbas_i:,%8d,%8d,%8d", w_->basisHead[0],
                w_->basisHead[1], w_->basisHead[2]);
  EXPECT_EQ(lines[at++], rbas);
  if (w_->rowWeights != nullptr) {
    EXPECT_EQ(lines[at++].substr(0, 21), "  , , ,      rnorm_i:");
  }
  EXPECT_EQ(lines[at++], "  , , ,              , -------, -------, -------");
  ASSERT_EQ(lines.size(), at + 5);

  // A basic variable's column solves to the unit vector of its position.
  for (int32_t j : {0, 1, 3}) {
    SCOPED_TRACE(j);
    const std::string& line = lines[at + static_cast<size_t>(j)];
    char start[64];
    std::snprintf(start, sizeof start, "%3d, %8.3f, %3d,  ", j, w_->dValues[j],
                  w_->basisStatus[j]);
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    std::string unit;
    for (int32_t p = 0; p < 3; ++p) unit += p == w_->basisStatus[j] ? ",   1.000" : ",   0.000";
    EXPECT_NE(line.find(unit), std::string::npos) << line;
  }

  // Unopenable path: nothing written, status untouched.
  const std::string missing = dir_.missing();
  spx_dbg_write_tableau(w_, missing.c_str(), "w");
  EXPECT_EQ(w_->workStatus, SPX_STATUS_RUNNING);
}

// ---------------------------------------------------------------- trace line

// A work object set up by hand with the fields the trace line reads.
class TraceLine : public ::testing::Test {
 protected:
  void SetUp() override {
    w_.numRows = 2;
    w_.numCols = 1;
    w_.basicValues = xb_;
    w_.auxValues.count = SPX_VECTOR_DENSE;
    w_.auxValues.value = aux_;
    w_.leaveRow = 1;
    w_.enterVar = 0;
    w_.leaveVar = 2;
    w_.printLevel = 1;
    w_.workStatus = SPX_STATUS_RUNNING;
    w_.pivots = 12;
    w_.degenerateTotal = 3;
    w_.dualStep = 0.5;
    w_.optTol = 1e-7;
    w_.infeasSum = 2.5;
    w_.ndual = 4;
    w_.pinfSum = 1.25;
    w_.npinf = 6;
    w_.objCheckValue = -7.0;
    w_.leaveToUpper = 1;
    w_.flipCandidatesUsed = 2;
    w_.dualInfAtLower.count = 3;
    w_.dualInfAtUpper.count = 1;
    w_.avgPivotColNnz = 1.5;
  }

  double xb_[2] = {9.0, 8.5};
  double aux_[2] = {0.0, -0.75};
  SimplexWork w_{};
};

TEST_F(TraceLine, PrintsThePhaseLayoutAndItsMarks) {
  const std::string phase2 =
      "@it=12 (dg=3, t=0.500000, p=2, q=0), obj=  -7.00000000000e+00 (4), "
      "||Ax-b||=   1.25000000000e+00 (6), l=4, rvs=1, brk=2, slp=8.500000, dff=4, "
      "pcolal=1.500000e+00(R)\n";
  w_.phaseMode = 2;
  EXPECT_EQ(captured([&] { spx_dbg_trace_iteration(&w_); }), phase2);

  w_.phaseMode = 1;
  EXPECT_EQ(captured([&] { spx_dbg_trace_iteration(&w_); }),
            "@it=12 (dg=3, t=0.500000, p=2, q=0), ||yA-c||=   2.50000000000e+00 (4), "
            "||Ax-b||=   1.25000000000e+00 (6), l=-1, rvs=1, brk=2, slp=-0.750000, dff=4, "
            "pcolal=1.500000e+00(R)\n");

  w_.phaseMode = 3;
  w_.dualStep = 0.0;
  EXPECT_EQ(captured([&] { spx_dbg_trace_iteration(&w_); }),
            "@it=12 (dg=3, t=0.000000, p=2, q=0), obj=  -7.00000000000e+00 (4), "
            "||Ax-b||=   1.25000000000e+00 (6), l=4, rvs=1, brk=2, slp=8.500000, dff=4, "
            "pcolal=1.500000e+00(*)(R)\n");
}

TEST_F(TraceLine, StaysSilentWithoutAPivot) {
  const struct {
    const char* what;
    std::function<void(SimplexWork&)> change;
  } cases[] = {
      {"bound flip", [](SimplexWork& w) { w.leaveRow = -1; }},
      {"no entering variable", [](SimplexWork& w) { w.enterVar = -1; }},
      {"print level 0", [](SimplexWork& w) { w.printLevel = 0; }},
      {"run over", [](SimplexWork& w) { w.workStatus = SPX_STATUS_OPTIMAL; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimplexWork w = w_;
    c.change(w);
    EXPECT_EQ(captured([&] { spx_dbg_trace_iteration(&w); }), "");
  }
}

// ---------------------------------------------------------------- vector and array files

class TraceFiles : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TraceFiles, VectorsAreWrittenDensely) {
  ASSERT_TRUE(dir_.ok());
  int32_t idx[3] = {2, 0, 0};
  double val[3] = {1.5, -2.0, 0.0};
  const SpxVector sparse{2, idx, val};
  double dense[3] = {0.25, 0.0, 4.0};
  const SpxVector full{SPX_VECTOR_DENSE, nullptr, dense};

  const std::string path = dir_.file("vec.txt");
  spx_dbg_write_vector(&sparse, 3, path.c_str(), "w");
  EXPECT_EQ(read_file(path),
            "    0   -2.00000000000e+00\n"
            "    1    0.00000000000e+00\n"
            "    2    1.50000000000e+00\n"
            "\n");
  spx_dbg_write_vector_pair(&sparse, &full, 3, path.c_str(), "a");
  EXPECT_EQ(read_file(path),
            "    0   -2.00000000000e+00\n"
            "    1    0.00000000000e+00\n"
            "    2    1.50000000000e+00\n"
            "\n"
            "    0   -2.00000000000e+00    2.50000000000e-01\n"
            "    1    0.00000000000e+00    0.00000000000e+00\n"
            "    2    1.50000000000e+00    4.00000000000e+00\n"
            "\n");
}

TEST_F(TraceFiles, ArraysByTypeAndNothingForNullOrUnopenable) {
  ASSERT_TRUE(dir_.ok());
  const double d[] = {1.0, -0.5};
  const int32_t n[] = {7, -123456};
  const char c[] = {'x', 'Y'};
  const struct {
    const void* array;
    int type;
    const char* expected;
  } cases[] = {
      {d, SPX_DBG_DOUBLES, "    0    1.00000000000e+00\n    1   -5.00000000000e-01\n\n"},
      {n, SPX_DBG_INTS, "    0                    7\n    1              -123456\n\n"},
      {c, SPX_DBG_CHARS, "    0        x\n    1        Y\n\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    const std::string path = dir_.file("array.txt");
    spx_dbg_write_array(k.array, 2, path.c_str(), "w", k.type);
    EXPECT_EQ(read_file(path), k.expected);
  }

  const std::string never = dir_.file("never.txt");
  spx_dbg_write_array(nullptr, 2, never.c_str(), "w", SPX_DBG_DOUBLES);
  EXPECT_FALSE(std::filesystem::exists(never));
  const std::string missing = dir_.missing();
  spx_dbg_write_array(d, 2, missing.c_str(), "w", SPX_DBG_DOUBLES);
  spx_dbg_write_vector(nullptr, 2, missing.c_str(), "w");
  spx_dbg_write_text("x", missing.c_str(), "w");
  spx_dbg_write_text("x", never.c_str(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(never));
}

// Text is written as it is: printf directives in it stay text.
TEST_F(TraceFiles, TextIsNeverAFormat) {
  ASSERT_TRUE(dir_.ok());
  const std::string path = dir_.file("text.txt");
  const char* text = "%s %n %d %% %x\n";
  spx_dbg_write_text(text, path.c_str(), "w");
  spx_dbg_write_text("more\n", path.c_str(), "a");
  EXPECT_EQ(read_file(path), std::string(text) + "more\n");
}

// The norm is the one of the vector handed in, sparse or dense.
TEST_F(TraceFiles, VectorNormMeasuresItsInput) {
  ASSERT_TRUE(dir_.ok());
  SimplexWork w{};
  w.pivots = 42;
  int32_t idx[2] = {3, 1};
  double val[2] = {3.0, -4.0};
  const SpxVector sparse{2, idx, val};
  double dense[4] = {1.0, 2.0, 0.0, 2.0};
  const SpxVector full{SPX_VECTOR_DENSE, nullptr, dense};
  const SpxVector empty{0, idx, val};
  EXPECT_EQ(spx_dbg_vector_norm(&w, &sparse, 4, nullptr, nullptr), 25.0);
  EXPECT_EQ(spx_dbg_vector_norm(&w, &full, 4, nullptr, nullptr), 9.0);
  EXPECT_EQ(spx_dbg_vector_norm(&w, &empty, 4, nullptr, nullptr), 0.0);

  const std::string path = dir_.file("norm.txt");
  const std::string line = "iter=    42, psize=   0, norm=                 5.00000000000\n";
  EXPECT_EQ(spx_dbg_vector_norm(&w, &sparse, 4, path.c_str(), nullptr), 25.0);
  EXPECT_EQ(spx_dbg_vector_norm(&w, &sparse, 4, path.c_str(), nullptr), 25.0);
  EXPECT_EQ(read_file(path), line);  // mode "w" when none is given
  EXPECT_EQ(spx_dbg_vector_norm(&w, &full, 4, path.c_str(), "a"), 9.0);
  EXPECT_EQ(read_file(path),
            line + "iter=    42, psize=   0, norm=                 3.00000000000\n");
  EXPECT_EQ(spx_dbg_vector_norm(&w, &full, 4, dir_.missing().c_str(), "a"), 9.0);
}

// ---------------------------------------------------------------- small routines

TEST(TraceReductions, TypedArraysAndStartValues) {
  const int32_t ints[] = {3, -9, 4};
  const double doubles[] = {-0.5, 2.0, -7.25};
  const struct {
    const char* what;
    double (*reduce)(const char*, const void*, int32_t);
    const char* type;
    const void* array;
    int32_t count;
    double expected;
  } cases[] = {
      {"int max", spx_dbg_array_max, "int", ints, 3, 4.0},
      {"int min", spx_dbg_array_min, "int", ints, 3, -9.0},
      {"int max abs", spx_dbg_array_max_abs, "int", ints, 3, 9.0},
      {"int min abs", spx_dbg_array_min_abs, "int", ints, 3, 3.0},
      {"double max", spx_dbg_array_max, "double", doubles, 3, 2.0},
      {"double min", spx_dbg_array_min, "double", doubles, 3, -7.25},
      {"double max abs", spx_dbg_array_max_abs, "double", doubles, 3, 7.25},
      {"double min abs", spx_dbg_array_min_abs, "double", doubles, 3, 0.5},
      {"empty double min", spx_dbg_array_min, "double", doubles, 0, 1e50},
      {"empty int min abs", spx_dbg_array_min_abs, "int", ints, 0, 1e50},
      {"float max", spx_dbg_array_max, "float", doubles, 3, -1e50},
      {"float max abs", spx_dbg_array_max_abs, "float", doubles, 3, -1e50},
      {"null array min", spx_dbg_array_min, "double", nullptr, 3, 1e50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reduce(c.type, c.array, c.count), c.expected);
  }
}

TEST(TraceSplitList, DecodesNegativeEntries) {
  const int32_t list[] = {0, -3, 5, -1};
  EXPECT_EQ(captured([&] { spx_dbg_print_split_list("in", "out %s", list, 4); }),
            "\nin= 0 5 \nout %s= 2 0 \n");
  EXPECT_EQ(captured([&] { spx_dbg_print_split_list("a", "b", nullptr, 0); }), "\na= \nb= \n");
}

// target += x * source.
TEST(TraceAxpy, AddsScaledEntriesAndAppendsNewOnes) {
  SimplexWork w{};
  w.numRows = 4;
  struct Entries {
    std::vector<int32_t> idx;
    std::vector<double> val;
  };
  const struct {
    const char* what;
    Entries target, source;
    double x;
    Entries expected;
  } cases[] = {
      {"empty target", {{}, {}}, {{2, 0}, {1.0, -2.0}}, 3.0, {{2, 0}, {3.0, -6.0}}},
      {"overlap and new", {{1, 2}, {1.0, 1.0}}, {{2, 3}, {2.0, 4.0}}, 0.5,
       {{1, 2, 3}, {1.0, 2.0, 2.0}}},
      {"empty source", {{1}, {5.0}}, {{}, {}}, 2.0, {{1}, {5.0}}},
      {"cancelling entry stays", {{0}, {1.0}}, {{0}, {1.0}}, -1.0, {{0}, {0.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> ti(4, -1), si(4, -1);
    std::vector<double> tv(4, 0.0), sv(4, 0.0);
    std::copy(c.target.idx.begin(), c.target.idx.end(), ti.begin());
    std::copy(c.target.val.begin(), c.target.val.end(), tv.begin());
    std::copy(c.source.idx.begin(), c.source.idx.end(), si.begin());
    std::copy(c.source.val.begin(), c.source.val.end(), sv.begin());
    SpxVector target{static_cast<int32_t>(c.target.idx.size()), ti.data(), tv.data()};
    const SpxVector source{static_cast<int32_t>(c.source.idx.size()), si.data(), sv.data()};
    spx_sparse_axpy(&w, &target, &source, c.x);
    ASSERT_EQ(target.count, static_cast<int32_t>(c.expected.idx.size()));
    for (size_t k = 0; k < c.expected.idx.size(); ++k) {
      EXPECT_EQ(ti[k], c.expected.idx[k]);
      EXPECT_EQ(tv[k], c.expected.val[k]);
    }
  }

  // A dense record on one side gives a dense sum.
  int32_t ti[4] = {3, 0, 0, 0};
  double tv[4] = {1.0, 0, 0, 0};
  SpxVector target{1, ti, tv};
  double dv[4] = {1.0, 2.0, 3.0, 4.0};
  const SpxVector dense{SPX_VECTOR_DENSE, nullptr, dv};
  spx_sparse_axpy(&w, &target, &dense, 2.0);
  EXPECT_EQ(target.count, SPX_VECTOR_DENSE);
  EXPECT_EQ(std::vector<double>(tv, tv + 4), (std::vector<double>{2.0, 4.0, 6.0, 9.0}));
}

// Kinds 1, 0 and 2 count in words five, six and seven of the topmost
// owner's counters; the working models' own words stay as they are.
TEST(TraceCounter, CountsInTheTopmostOwner) {
  int32_t topWords[ITER_COUNTER_WORDS] = {};
  int32_t midWords[ITER_COUNTER_WORDS] = {};
  QuorvModel top{};
  QuorvModel mid{};
  QuorvModel leaf{};
  top.iterCounters = topWords;
  mid.iterCounters = midWords;
  mid.owner = &top;
  leaf.owner = &mid;
  SimplexWork w{};
  w.model = &leaf;
  for (int kind : {1, 1, 0, 2, 2, 2, 3, -1}) spx_count_iteration(&w, kind);
  EXPECT_EQ(std::vector<int32_t>(topWords, topWords + 7),
            (std::vector<int32_t>{0, 0, 0, 0, 2, 1, 3}));
  EXPECT_EQ(std::vector<int32_t>(midWords, midWords + 7), std::vector<int32_t>(7, 0));
  w.model = nullptr;
  spx_count_iteration(&w, 1);
}

}  // namespace
