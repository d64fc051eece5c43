// QVoptimize and its frames: the bookkeeping of a solve, the routes that are
// refused, the closed-form frame, the presolve outcomes, and the copy of a
// simplex work object's results into the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/rng.h"
#include "solve/solve_frame.h"
#include "solve/solve_frames.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "pnplib/lp/genpre.h"

namespace {

constexpr double kInf = 1e30;

// Progress callbacks seen, by location.
struct Calls {
  std::vector<int> locations;
  int stopAt = -1;  // the call (0-based) that asks to stop; -1 none
};

int recording_cb(QuorvModel* /*m*/, int location, void* data) {
  Calls* c = static_cast<Calls*>(data);
  const int index = static_cast<int>(c->locations.size());
  c->locations.push_back(location);
  return index == c->stopAt ? 1 : 0;
}

class OptimizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  // Data is loaded once per model: each load starts on a fresh model.
  void renew() {
    if (model_->loadState == QV_STATUS_UNLOADED) return;
    ASSERT_EQ(QVdeleteModel(&model_), 0);
    int code = -1;
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  // Columns without rows: costs and bounds per column.
  void load_columns(int sense, const std::vector<double>& c, const std::vector<double>& lo,
                    const std::vector<double>& up) {
    renew();
    const std::vector<int> starts(c.size() + 1, 0);
    ASSERT_EQ(QVloadLPData(model_, 0, static_cast<int>(c.size()), sense, 0.5, c.data(), nullptr,
                           nullptr, 0, starts.data(), nullptr, nullptr, nullptr, lo.data(),
                           up.data()),
              0);
  }
  // Rows without columns.
  void load_rows(const std::string& types, const std::vector<double>& rhs) {
    renew();
    const int starts[] = {0};
    ASSERT_EQ(QVloadLPData(model_, static_cast<int>(rhs.size()), 0, 1, 0.0, nullptr, rhs.data(),
                           types.c_str(), 0, starts, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
  }
  // One row x0 + x1 <= 4.
  void load_small_lp() {
    const double c[] = {1, 1};
    const double b[] = {4};
    const int starts[] = {0, 1, 2};
    const int rows[] = {0, 0};
    const double a[] = {1, 1};
    ASSERT_EQ(QVloadLPData(model_, 1, 2, 1, 0.0, c, b, "L", 2, starts, nullptr, a, rows, nullptr,
                           nullptr),
              0);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// ---------------------------------------------------------------- refused calls

TEST_F(OptimizeTest, NullAndUnloadedModels) {
  int status = -7;
  EXPECT_EQ(QVoptimize(nullptr, 0, &status), 2010);
  EXPECT_EQ(status, -7);
  EXPECT_EQ(QVoptimize(model_, 0, &status), 2031);
  EXPECT_EQ(model_->lastError, 2031);
  EXPECT_EQ(model_->sol, nullptr);
}

// Routes that the model's class or the method rule out, and routes whose
// solvers the library does not hold yet, end with a code and the status word
// 12; the code stays in the model's last error.
TEST_F(OptimizeTest, RefusedRoutesGiveTheirCodes) {
  struct Case {
    const char* what;
    int method;
    int qc, cone, nlp, solver, asLp, probToSolve, decomposition;
    int code;
  };
  const Case cases[] = {
      {"LP, method 5", 5, 0, 0, 0, 0, 0, 0, 1, 2006},
      {"LP, method -1", -1, 0, 0, 0, 0, 0, 0, 1, 2006},
      {"quadratic through its dual", 2, 3, 0, 0, 0, 0, 2, 1, 2006},
      {"cones, primal", 1, 0, 3, 0, 0, 0, 0, 1, 2006},
      {"cones, nonlinear solver", 4, 0, 3, 0, 0, 0, 0, 1, 2006},
      {"nonlinear, dual simplex", 2, 0, 0, 5, 4, 0, 0, 1, 2006},
      {"nonlinear, unknown solver", 0, 0, 0, 5, 3, 0, 0, 1, 2006},
  };
  load_small_lp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_->numQcNonzeros = c.qc;
    model_->numConeNonzeros = c.cone;
    model_->numNlpNonzeros = c.nlp;
    model_->NLPPam->NLP_SOLVER = c.solver;
    model_->NLPPam->NLP_SOLVE_AS_LP = c.asLp;
    model_->LPPam->probToSolve = c.probToSolve;
    model_->decompositionType = c.decomposition;
    int status = -7;
    EXPECT_EQ(QVoptimize(model_, c.method, &status), c.code);
    EXPECT_EQ(status, QV_STATUS_UNKNOWN);
    EXPECT_EQ(model_->lastError, c.code);
    EXPECT_EQ(model_->spxWork, nullptr);
  }
  model_->numQcNonzeros = model_->numConeNonzeros = model_->numNlpNonzeros = 0;
}

// ---------------------------------------------------------------- trivial frame

struct ColumnCase {
  const char* what;
  int sense;
  double c, lo, up;
  double x;
  int basis;
  int status;
  double pobj;  // objective constant 0.5 included
};

TEST_F(OptimizeTest, ColumnsWithoutRowsAreSolvedInClosedForm) {
  const ColumnCase cases[] = {
      {"min, cost 0, |3| <= |-5|", 1, 0, -5, 3, 3, -2, 2, 0.5},
      {"min, cost 0, |-2| < |3|", 1, 0, -2, 3, -2, -1, 2, 0.5},
      {"min, cost 0, free", 1, 0, -kInf, kInf, 0, -3, 2, 0.5},
      {"min, positive cost", 1, 2, 1, 4, 1, -1, 2, 2.5},
      {"min, negative cost", 1, -2, 1, 4, 4, -2, 2, -7.5},
      {"max, positive cost", -1, 2, 1, 4, 4, -2, 2, 8.5},
      {"max, negative cost", -1, -2, 1, 4, 1, -1, 2, -1.5},
      {"min, unbounded below", 1, 2, -kInf, 4, -kInf, -1, 4, -kInf},
      {"max, unbounded above", -1, 2, 1, kInf, kInf, -2, 4, kInf},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.what);
    load_columns(c.sense, {c.c}, {c.lo}, {c.up});
    int status = -7;
    ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
    const LpSolution* sol = model_->sol;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(sol->model_status, c.status);
    EXPECT_EQ(sol->primalStatus, c.status);
    EXPECT_EQ(sol->dualStatus, c.status == 2 ? 1 : 3);
    EXPECT_EQ(sol->x[0], c.x);
    EXPECT_EQ(sol->colBasis[0], c.basis);
    EXPECT_EQ(sol->redcosts[0], c.c);
    EXPECT_DOUBLE_EQ(sol->pobj, c.pobj);
    EXPECT_EQ(model_->spxWork, nullptr);
  }
}

// A minimisation reports its dual objective and infeasibilities just as a
// maximisation does, instead of leaving what an earlier solve put there.
TEST_F(OptimizeTest, TrivialMinimisationSetsDualObjectiveAndInfeasibilities) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    load_columns(sense, {1.0, -1.0}, {2.0, 0.0}, {5.0, 3.0});
    ASSERT_EQ(model_ensure_solution(model_), 0);
    model_->sol->dobj = model_->sol->pinfeas = model_->sol->dinfeas = 777.0;
    ASSERT_EQ(QVoptimize(model_, 0, nullptr), 0);
    const LpSolution* sol = model_->sol;
    EXPECT_EQ(sol->model_status, 2);
    EXPECT_EQ(sol->dobj, sol->pobj);
    EXPECT_EQ(sol->pinfeas, 0.0);
    EXPECT_EQ(sol->dinfeas, 0.0);
  }
}

// A column whose lower bound exceeds its upper bound has no feasible value:
// the model is infeasible, whatever the objective would do.
TEST_F(OptimizeTest, TrivialFrameReportsCrossingBoundsInfeasible) {
  for (double cost : {0.0, 1.0, -1.0}) {
    SCOPED_TRACE(cost);
    load_columns(1, {0.0, cost}, {0.0, 3.0}, {1.0, 1.5});
    int status = -7;
    ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
    const LpSolution* sol = model_->sol;
    EXPECT_EQ(status, QV_STATUS_INFEASIBLE);
    EXPECT_EQ(sol->primalStatus, QV_STATUS_INFEASIBLE);
    EXPECT_EQ(sol->basicStatus, QV_STATUS_INFEASIBLE);
    EXPECT_EQ(sol->pinfeas, 1.5);
  }
  // Infeasibility wins over an unbounded column.
  load_columns(1, {1.0, 0.0}, {-kInf, 3.0}, {0.0, 1.0});
  int status = -7;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(status, QV_STATUS_INFEASIBLE);
}

TEST_F(OptimizeTest, RowsWithoutColumnsAreCheckedAgainstTheirRightHandSides) {
  struct Case {
    const char* types;
    std::vector<double> rhs;
    int status;
    double pinfeas;
  } const cases[] = {
      {"E", {1e-8}, 2, 0.0},           {"E", {0.5}, 3, 0.5},
      {"G", {0.5}, 3, 0.5},            {"G", {-0.5}, 2, 0.0},
      {"L", {0.5}, 2, 0.0},            {"L", {-0.5}, 3, 0.5},
      {"NEL", {7.0, 0.25, -2.0}, 3, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    load_rows(c.types, c.rhs);
    int status = -7;
    ASSERT_EQ(QVoptimize(model_, 2, &status), 0);
    const LpSolution* sol = model_->sol;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(sol->primalStatus, c.status);
    EXPECT_EQ(sol->basicStatus, c.status);
    EXPECT_EQ(sol->dualStatus, c.status == 2 ? 1 : 4);
    EXPECT_EQ(sol->pinfeas, c.pinfeas);
    EXPECT_EQ(sol->dobj, sol->pobj);
    for (size_t i = 0; i < c.rhs.size(); ++i) {
      EXPECT_EQ(sol->rowBasis[i], static_cast<int>(i));
      EXPECT_EQ(sol->slacks[i], c.rhs[i]);
      EXPECT_EQ(sol->duals[i], 0.0);
    }
  }
}

TEST_F(OptimizeTest, TrivialFrameRefusesAnUnknownObjectiveSense) {
  load_columns(1, {1.0}, {0.0}, {1.0});
  model_->objSense = 0;
  EXPECT_EQ(QVoptimize(model_, 0, nullptr), 2007);
  EXPECT_EQ(model_->lastError, 2007);
}

// The trivial frame calls the progress check twice at location 0, the end of
// the call once at location 11; a stop request in the frame ends it with 2023
// after one call.
TEST_F(OptimizeTest, CallbacksOfTheTrivialFrameAndTheEndOfTheCall) {
  load_columns(1, {1.0}, {0.0}, {1.0});
  Calls calls;
  ASSERT_EQ(QVsetCallback(model_, recording_cb, &calls), 0);
  int status = -7;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  EXPECT_EQ(calls.locations, (std::vector<int>{0, 0, 11}));
  EXPECT_EQ(model_->sol->inCallback, 0);

  calls = Calls{};
  calls.stopAt = 0;
  EXPECT_EQ(QVoptimize(model_, 0, &status), 2023);
  EXPECT_EQ(model_->lastError, 2023);
  EXPECT_EQ(calls.locations, (std::vector<int>{0, 11}));
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);

  // Inner solves of the MIP search fire no end callback.
  calls = Calls{};
  model_->LPPam->mipActive = 1;
  ASSERT_EQ(QVoptimize(model_, 0, nullptr), 0);
  EXPECT_EQ(calls.locations, (std::vector<int>{0, 0}));
  model_->LPPam->mipActive = 0;
}

// Every optimize restarts the random sequence, except while the MIP search
// solves the model's LPs.
TEST_F(OptimizeTest, RandomGeneratorIsReseededOutsideTheMipSearch) {
  qv_srand(1);
  const int first = qv_rand();
  load_columns(1, {1.0}, {0.0}, {1.0});
  for (int mip : {0, 1}) {
    SCOPED_TRACE(mip);
    model_->LPPam->mipActive = mip;
    qv_srand(12345);
    ASSERT_EQ(QVoptimize(model_, 0, nullptr), 0);
    qv_srand(12345);
    const int continued = qv_rand();
    qv_srand(12345);
    ASSERT_EQ(QVoptimize(model_, 0, nullptr), 0);
    EXPECT_EQ(qv_rand(), mip ? continued : first);
  }
  model_->LPPam->mipActive = 0;
}

// ---------------------------------------------------------------- LP driver

// min -x0 - 2 x1  s.t.  r0: x0 + x1 <= 4,  r1: x0 - x1 >= -2 (or as given),
// 0 <= x <= 3 (or as given). Optimum -7 at x = (1, 3).
class LpDriverTest : public OptimizeTest {
 protected:
  // The simplex's outcomes and kept work are the subject: solved as given.
  void load_lp(const char* types = "LG", double b1 = -2, double up = 3, int sense = 1) {
    renew();
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
    const double c[] = {-1, -2};
    const double b[] = {4, b1};
    const int starts[] = {0, 2, 4};
    const int rows[] = {0, 1, 0, 1};
    const double a[] = {1, 1, 1, -1};
    const double lo[] = {0, 0};
    const double hi[] = {up, up};
    ASSERT_EQ(QVloadLPData(model_, 2, 2, sense, 0.0, c, b, types, 4, starts, nullptr, a, rows, lo,
                           hi),
              0);
  }
};

TEST_F(LpDriverTest, SolvesWithTheDualAndKeepsTheFactorizedBasis) {
  load_lp();
  int status = -7;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  const LpSolution* sol = model_->sol;
  EXPECT_EQ(status, QV_STATUS_OPTIMUM);
  EXPECT_EQ(sol->primalStatus, 2);
  EXPECT_EQ(sol->dualStatus, 1);
  EXPECT_EQ(sol->basicStatus, 2);
  EXPECT_EQ(sol->method, 3);  // dual simplex
  EXPECT_GT(sol->simIter, 0);
  EXPECT_NEAR(sol->pobj, -7.0, 1e-9);
  EXPECT_NEAR(sol->x[0], 1.0, 1e-9);
  EXPECT_NEAR(sol->x[1], 3.0, 1e-9);
  EXPECT_NEAR(sol->duals[0], -1.0, 1e-9);  // an L row of a minimisation
  EXPECT_NEAR(sol->duals[1], 0.0, 1e-9);
  EXPECT_NEAR(sol->slacks[0], 0.0, 1e-9);
  EXPECT_NEAR(sol->slacks[1], 0.0, 1e-9);
  EXPECT_NEAR(sol->redcosts[0], 0.0, 1e-9);
  EXPECT_NEAR(sol->redcosts[1], -1.0, 1e-9);
  EXPECT_EQ(sol->colBasis[1], -2);
  EXPECT_EQ(model_->lastError, 0);

  // The work object stays with its factor: FTRAN of column 0 gives the unit
  // vector at its basis position.
  ASSERT_NE(model_->spxWork, nullptr);
  EXPECT_EQ(model_->spxWork->workStatus, SPX_STATUS_OPTIMAL);
  const int pos = sol->colBasis[0];
  ASSERT_GE(pos, 0);
  const int rows[] = {0, 1};
  const double vals[] = {1.0, 1.0};
  int outLen = -1;
  int outIdx[2];
  double outVal[2];
  ASSERT_EQ(QVdoFTRAN(model_, 2, rows, vals, &outLen, outIdx, outVal), 0);
  double at[2] = {0, 0};
  for (int k = 0; k < outLen; ++k) at[outIdx[k]] = outVal[k];
  EXPECT_NEAR(at[pos], 1.0, 1e-12);
  EXPECT_NEAR(at[1 - pos], 0.0, 1e-12);
}

// The same model solved twice from scratch repeats the run exactly; solved
// again with its work object kept, it warm-starts without an iteration.
TEST_F(LpDriverTest, SolvingTwiceRepeatsTheRun) {
  load_lp();
  ASSERT_EQ(QVoptimize(model_, 2, nullptr), 0);
  const int iterations = model_->sol->simIter;
  const double objective = model_->sol->pobj;
  ASSERT_GT(iterations, 0);
  ASSERT_EQ(QVfreeSolverMemory(model_), 0);
  ASSERT_EQ(QVoptimize(model_, 2, nullptr), 0);
  EXPECT_EQ(model_->sol->simIter, iterations);
  EXPECT_EQ(model_->sol->pobj, objective);
  ASSERT_EQ(QVoptimize(model_, 2, nullptr), 0);
  EXPECT_EQ(model_->sol->simIter, 0);
  EXPECT_EQ(model_->sol->pobj, objective);
}

TEST_F(LpDriverTest, OutcomesMapToStatusesAndCodes) {
  struct Case {
    const char* what;
    const char* types;
    double b1, up;
    int iterLimit, method;
    int code, status, primalStatus;
  };
  const Case cases[] = {
      {"infeasible", "LG", 5, 3, -1, 2, 0, 3, 3},
      {"unbounded", "GG", -2, kInf, -1, 2, 0, 4, 4},
      {"iteration limit", "LG", -2, 3, 0, 2, 2016, 14, 12},
      {"primal simplex", "LG", -2, 3, -1, 1, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_lp(c.types, c.b1, c.up);
    model_->LPPam->iterLimit = c.iterLimit;
    int status = -7;
    EXPECT_EQ(QVoptimize(model_, c.method, &status), c.code);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(model_->sol->primalStatus, c.primalStatus);
    EXPECT_EQ(model_->lastError, c.code);
    EXPECT_NE(model_->spxWork, nullptr);  // kept on every path after its creation
  }
}

TEST_F(LpDriverTest, DriverLinesFollowThePrintFlag) {
  for (int flag : {0, 1, 2}) {
    SCOPED_TRACE(flag);
    load_lp();
    model_->LPPam->printFlag = flag;
    testing::internal::CaptureStdout();
    ASSERT_EQ(QVoptimize(model_, 2, nullptr), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    if (flag == 0) {
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_NE(out.find("Full (scaled) MODEL\n"), std::string::npos);
    const std::string exitLine =
        "Exit status=2, (#pivots=" + std::to_string(model_->sol->simIter) + ")\n\n";
    EXPECT_EQ(out.find(exitLine) != std::string::npos, flag == 2);
  }
}

// A pivot into the solved basis gives a new factorized basis and copies it
// back; one that would make the basis singular is undone. Column 2 repeats
// column 0 (fixed at 0), so the two can never be basic together.
TEST_F(LpDriverTest, PivotsOnTheKeptBasis) {
  renew();
  const double c[] = {-1, -2, 0};
  const double b[] = {4, -2};
  const int starts[] = {0, 2, 4, 6};
  const int rows[] = {0, 1, 0, 1, 0, 1};
  const double a[] = {1, 1, 1, -1, 1, 1};
  const double lo[] = {0, 0, 0};
  const double hi[] = {3, 3, 0};
  ASSERT_EQ(QVloadLPData(model_, 2, 3, 1, 0.0, c, b, "LG", 6, starts, nullptr, a, rows, lo, hi),
            0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(QVoptimize(model_, 2, nullptr), 0);
  const LpSolution* sol = model_->sol;
  ASSERT_LT(sol->colBasis[1], 0);
  int slackRow = -1;
  for (int i = 0; i < 2; ++i)
    if (sol->rowBasis[i] >= 0) slackRow = i;
  ASSERT_GE(slackRow, 0);
  const int slackPos = sol->rowBasis[slackRow];

  // Column 1 enters where the slack is basic.
  ASSERT_EQ(QVdoPivotij(model_, 1, slackPos, -1), 0);
  EXPECT_EQ(sol->colBasis[1], slackPos);
  EXPECT_EQ(sol->rowBasis[slackRow], -1);
  EXPECT_TRUE(spx_status_has_factor(model_->spxWork->workStatus));

  // The twin of the basic one of columns 0 and 2 cannot replace column 1.
  const int twin = sol->colBasis[0] >= 0 ? 2 : 0;
  const std::vector<int> colsBefore(sol->colBasis, sol->colBasis + 3);
  const int32_t workStatus = model_->spxWork->workStatus;
  const int32_t twinStatus = model_->spxWork->basisStatus[twin];
  EXPECT_EQ(QVdoPivotij(model_, twin, slackPos, -1), 2019);
  EXPECT_EQ(std::vector<int>(sol->colBasis, sol->colBasis + 3), colsBefore);
  EXPECT_EQ(model_->spxWork->basisHead[slackPos], 1);
  EXPECT_EQ(model_->spxWork->basisStatus[twin], twinStatus);
  EXPECT_EQ(model_->spxWork->basisStatus[1], slackPos);
  EXPECT_EQ(model_->spxWork->workStatus, workStatus);
  // The restored factor still serves the basis solves.
  const int r[] = {0};
  const double v[] = {1.0};
  int outLen = -1;
  int outIdx[2];
  double outVal[2];
  EXPECT_EQ(QVdoFTRAN(model_, 1, r, v, &outLen, outIdx, outVal), 0);
}

// ---------------------------------------------------------------- presolve outcomes

// A presolve that settles the model ends the LP frame with the method word
// -1 and keeps no record: an infeasible row gives 3; an empty column whose
// cost improves without limit proves only the dual infeasible, and the
// frame's feasibility solve of the model as given decides between 4 and 3.
TEST_F(OptimizeTest, PresolveOutcomesMapToModelStatuses) {
  // Columns x, y, z; x has no rows and cost c_x (minimised).
  const struct {
    const char* name;
    double cx;
    double b0, b1;
    int status;
  } cases[] = {
      {"infeasible row", 0.0, -1.0, 2.0, QV_STATUS_INFEASIBLE},
      {"unbounded column, feasible rows", -1.0, 1.0, 1.0, QV_STATUS_UNBOUNDED},
      {"unbounded column, infeasible rows", -1.0, 1.0, 2.0, QV_STATUS_INFEASIBLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    renew();
    // r0: y + z <= b0 (infeasible below 0), r1: y + z = b1 (with r2: y + z =
    // 1 contradicting it when b1 is 2); y, z in [0, 10].
    const double cost[] = {c.cx, 1, 1};
    const double b[] = {c.b0, c.b1, 1};
    const int starts[] = {0, 0, 3, 6};
    const int rows[] = {0, 1, 2, 0, 1, 2};
    const double a[] = {1, 1, 1, 1, 1, 1};
    const double lo[] = {0, 0, 0};
    const double up[] = {1e30, 10, 10};
    ASSERT_EQ(QVloadLPData(model_, 3, 3, 1, 0.0, cost, b, "LEE", 6, starts, nullptr, a, rows, lo,
                           up),
              0);
    ASSERT_GT(model_->LPPam->preLevel, 0);
    int status = -7;
    ASSERT_EQ(QVoptimize(model_, 2, &status), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(model_->sol->method, -1);
    EXPECT_EQ(solve_frame_presolve_record(model_), nullptr);
    EXPECT_EQ(model_->spxWork, nullptr);
  }
}

// ---------------------------------------------------------------- copy-back

// A hand-made optimal basis of
//   min  x0 - x1 + 0.5 x2   (or max -x0 + x1 - 0.5 x2)
//   r0:  x0 + x1 <= 5
//   r1:  x0      >= 1
//   0 <= x0 <= 10,  x1 <= 3 (no lower bound),  x2 = 2
// as the simplex holds it: x1 stored negated, row 1 turned around and scaled
// by 4, the costs scaled by 2. Optimum x = (1, 3, 2) with x0 and the slack of
// r0 basic, x1 at its bound and x2 fixed; row duals y = (0, -0.5) scaled.
class CopyBackTest : public OptimizeTest {
 protected:
  void SetUp() override {
    OptimizeTest::SetUp();
    load(1);
  }
  void TearDown() override {
    release();
    OptimizeTest::TearDown();
  }

  void load(int sense) {
    release();
    renew();
    const std::vector<double> c =
        sense == 1 ? std::vector<double>{1, -1, 0.5} : std::vector<double>{-1, 1, -0.5};
    const double b[] = {5, 1};
    const int starts[] = {0, 2, 3, 3};
    const int rows[] = {0, 1, 0};
    const double a[] = {1, 1, 1};
    const double lo[] = {0, -kInf, 2};
    const double up[] = {10, 3, 2};
    ASSERT_EQ(QVloadLPData(model_, 2, 3, sense, 0.0, c.data(), b, "LG", 3, starts, nullptr, a,
                           rows, lo, up),
              0);
    const int32_t wStarts[] = {0, 2, 3, 3};
    const int32_t wRows[] = {0, 1, 0};
    const double wA[] = {1, -4, -1};
    ASSERT_EQ(spx_cols_build(&cols_, 2, 3, wStarts, wRows, wA), 0);

    work_ = SimplexWork{};
    SimplexWork& w = work_;
    w.numCols = 3;
    w.numRows = 2;
    w.objSense = sense;
    w.columns = cols_;
    cost_ = {2, 2, 1, 0, 0};
    lower_ = {0, -3, 2, 0, 0};
    upper_ = {10, kInf, 2, kInf, kInf};
    status_ = {0, SPX_AT_LOWER, SPX_FIXED, 1, SPX_AT_LOWER};
    head_ = {0, 3};
    basic_ = {1, 1, 0};
    x_.assign(5, -99.0);
    d_ = {0, 1, 0.5, 0, -0.5};
    flipFlag_ = {0, 1, 0};
    flipList_ = {1};
    rowScale_ = {1, 4};
    w.cost = cost_.data();
    w.lower = lower_.data();
    w.upper = upper_.data();
    w.basisStatus = status_.data();
    w.basisHead = head_.data();
    w.basicValues = basic_.data();
    w.xValues = x_.data();
    w.dValues = d_.data();
    w.flipFlag = flipFlag_.data();
    w.flipList = flipList_.data();
    w.flipCount = 1;
    w.rowScale = rowScale_.data();
    w.objScale = 2.0;
    w.scaleMode = 1;
    w.infinity = kInf;
    w.feasTol = 1e-7;
    w.optTol = 1e-7;
    w.totalNonzeros = 5;
    w.workStatus = SPX_STATUS_OPTIMAL;
    w.objValue = sense == 1 ? -1.0 : 1.0;
    model_->spxWork = &work_;
  }
  void release() {
    if (model_ != nullptr) model_->spxWork = nullptr;
    spx_matrix_free(&cols_);
  }

  SimplexWork work_{};
  SpxMatrix* cols_ = nullptr;
  std::vector<double> cost_, lower_, upper_, basic_, x_, d_, rowScale_;
  std::vector<int32_t> status_, head_, flipFlag_, flipList_;
};

TEST_F(CopyBackTest, PrimalValuesAreUnscaledAndUnflipped) {
  spx_compute_primal(&work_);
  EXPECT_EQ(x_, (std::vector<double>{1, 3, 2, 1, 0}));
}

// Values, duals, slacks, reduced costs and the basis come out in the model's
// own terms, with the signs of its rows and of its objective sense.
TEST_F(CopyBackTest, ResultsInTheModelsTerms) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    load(sense);
    spx_compute_primal(&work_);
    ASSERT_EQ(spx_copy_results(model_), 0);
    const LpSolution* sol = model_->sol;
    const double L = sense;
    EXPECT_EQ(sol->x[0], 1.0);
    EXPECT_EQ(sol->x[1], 3.0);
    EXPECT_EQ(sol->x[2], 2.0);
    EXPECT_EQ(sol->slacks[0], 1.0);  // rhs minus activity
    EXPECT_EQ(sol->slacks[1], 0.0);
    EXPECT_EQ(sol->duals[0], 0.0);
    EXPECT_EQ(sol->duals[1], 1.0 * L);  // the tight G row
    EXPECT_EQ(sol->redcosts[0], 0.0);
    EXPECT_EQ(sol->redcosts[1], -1.0 * L);
    EXPECT_EQ(sol->redcosts[2], 0.5 * L);
    EXPECT_EQ(sol->colBasis[0], 0);
    EXPECT_EQ(sol->colBasis[1], -2);  // stored negated at its lower bound: at its upper
    EXPECT_EQ(sol->colBasis[2], -1);  // fixed with a nonnegative reduced cost
    EXPECT_EQ(sol->rowBasis[0], 1);
    EXPECT_EQ(sol->rowBasis[1], -1);
    EXPECT_EQ(sol->pobj, work_.objValue);
    EXPECT_EQ(sol->primalStatus, 2);
    EXPECT_EQ(sol->dualStatus, 1);
    EXPECT_EQ(sol->basicStatus, 2);
    EXPECT_EQ(sol->violationFlags, 0);
    EXPECT_EQ(work_.primalInfeas, 0.0);
    EXPECT_EQ(work_.dualInfeas, 0.0);
    EXPECT_EQ(work_.objKept, work_.objValue);
  }
}

TEST_F(CopyBackTest, StatusWordsByInnerStatus) {
  const struct {
    int32_t workStatus;
    double pobj;
    int primal, dual, basic;
  } cases[] = {
      {SPX_STATUS_OPTIMAL, -1.0, 2, 1, 2},
      {SPX_STATUS_PRIMAL_INFEASIBLE, 7.0, 3, 6, 14},
      {SPX_STATUS_DUAL_INFEASIBLE, 8.0, 6, 3, 14},
      {SPX_STATUS_UNBOUNDED, -1e30, 4, 3, 14},
      {SPX_STATUS_CUTOFF, -1.0, 10, 10, 14},
      {SPX_STATUS_ITER_LIMIT, -1.0, 12, 12, 14},
      {SPX_STATUS_TIME_LIMIT, -1.0, 12, 12, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workStatus);
    load(1);
    work_.workStatus = c.workStatus;
    work_.primalInfeas = 7.0;
    work_.dualInfeas = 8.0;
    spx_compute_primal(&work_);
    ASSERT_EQ(spx_copy_results(model_), 0);
    EXPECT_EQ(model_->sol->pobj, c.pobj);
    EXPECT_EQ(model_->sol->primalStatus, c.primal);
    EXPECT_EQ(model_->sol->dualStatus, c.dual);
    EXPECT_EQ(model_->sol->basicStatus, c.basic);
    if (c.workStatus == SPX_STATUS_CUTOFF) {
      EXPECT_EQ(model_->sol->dobj, -1.0);
    }
  }
}

// A basis the model cannot take is reported, not copied as if it were one.
TEST_F(CopyBackTest, InconsistentBasesGive2015) {
  const struct {
    const char* what;
    int var;
    int32_t status;
  } cases[] = {
      {"too few basic variables", 3, SPX_AT_LOWER},
      {"slack at its upper bound", 4, SPX_AT_UPPER},
      {"unknown column status", 1, -9},
      {"unknown row status", 4, -9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load(1);
    status_[c.var] = c.status;
    spx_compute_primal(&work_);
    EXPECT_EQ(spx_copy_results(model_), 2015);
  }
  load(1);
  work_.numRows = 3;  // no longer the model's LP
  EXPECT_EQ(spx_copy_results(model_), 2015);
}

// An "optimal" basis far outside the model's bounds, from bounds that cross
// inside the work object, is an infeasible LP when presolve is off.
TEST_F(CopyBackTest, CrossingBoundsTurnAnOptimumIntoInfeasible) {
  for (int preLevel : {0, 126}) {
    SCOPED_TRACE(preLevel);
    load(1);
    model_->LPPam->preLevel = preLevel;
    basic_[0] = 20.0;   // x0 = 20 > 10
    basic_[1] = -16.0;  // r0: slack -16
    lower_[2] = 2.0;
    upper_[2] = 1.0;
    spx_compute_primal(&work_);
    (void)spx_copy_results(model_);
    EXPECT_EQ(work_.primalInfeas, 16.0);
    EXPECT_NE(model_->sol->violationFlags & (1 << 2), 0);
    EXPECT_NE(model_->sol->violationFlags & (1 << 4), 0);
    const int expected = preLevel == 0 ? QV_STATUS_INFEASIBLE : QV_STATUS_OPTIMUM;
    EXPECT_EQ(model_->sol->primalStatus, expected);
    EXPECT_EQ(work_.workStatus, preLevel == 0 ? SPX_STATUS_PRIMAL_INFEASIBLE : SPX_STATUS_OPTIMAL);
  }
}

TEST_F(CopyBackTest, BannerCountsAndLayout) {
  work_.printLevel = 1;
  testing::internal::CaptureStdout();
  spx_print_banner(&work_, kInf, "Full (scaled)");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Full (scaled) MODEL\n"
            "total variables....:      3      total rows.........:      2      "
            "total nonzeros.....:           3\n"
            "single bounded.....:      1      inequalities...... :      2      "
            "lu space...........:           0\n"
            "double bounded.....:      1      equalities.........:      0      "
            "density............:      0.5000\n"
            "fixed .............:      1      ranges.............:      0      "
            "max(|c|)/min(|c|)..:   2.000e+00\n"
            "free...............:      0      neutral............:      0      "
            "max(|A|)/min(|A|)..:   4.000e+00\n"
            "\n\n\n");
  EXPECT_EQ(work_.numFixed, 1);
  EXPECT_EQ(work_.numInequalities, 2);

  // Silent at print level 0, counts all the same.
  work_.printLevel = 0;
  work_.numFixed = 0;
  testing::internal::CaptureStdout();
  spx_print_banner(&work_, kInf, "Full");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(work_.numFixed, 1);
}

// ---------------------------------------------------------------- recovery passes

// The action after a simplex solve, first match: a singular start, numerical
// trouble (scaled or not), and an optimal or infeasible answer that the
// unscaled check contradicts.
TEST_F(CopyBackTest, RecoveryPlanFollowsTheSolveAndTheUnscaledCheck) {
  struct Case {
    const char* what;
    int result, scale, pivots, primalStatus;
    double ppfeas, ddfeas, scaleRatio;
    int action;
    const char* text;
  };
  const Case cases[] = {
      {"singular start", 2019, 1, 0, 2, 0, 0, 1, 6,
       "\nWarning: initial basis singular,\nWarning: crashing a new basis..."},
      {"instability, unscaled", 2019, 0, 5, 2, 0, 0, 1, 2,
       "\nWarning: numerical instability,\nWarning: optimizing model using another method..."},
      {"instability, scaled", 2019, 1, 5, 2, 0, 0, 1, 1,
       "\nWarning: numerical instability,\nWarning: optimizing unscaled model..."},
      {"optimal, primal infeasible unscaled", 0, 1, 5, 2, 1e-3, 0, 1, 3,
       "\nWarning: descaled solution is not primal feasible (ppfeas=1.000000e-03),\n"
       "Warning: optimizing unscaled model...\n"},
      {"optimal, dual infeasible unscaled", 0, 1, 5, 2, 0, 2e-3, 1, 4,
       "\nWarning: descaled solution is not dual feasible (ddfeas=2.000000e-03),\n"
       "Warning: optimizing unscaled model..."},
      {"infeasible, feasible unscaled", 0, 1, 5, 3, 5e-8, 0, 1, 5,
       "\nWarning: descaled solution is primal feasible (ppfeas=5.000000e-08, "
       "ddfeas=0.000000e+00),\nWarning: optimizing unscaled model...\n"},
      {"infeasible, near feasible", 0, 1, 5, 3, 5e-7, 0, 100, 5,
       "\nWarning: scaled solution is near (primal) feasible (ppfeas=5.000000e-07, "
       "ddfeas=0.000000e+00),\nWarning: optimizing unscaled model...\n"},
      {"infeasible, far from feasible", 0, 1, 5, 3, 5e-5, 0, 100, 0, ""},
      {"optimal and clean", 0, 1, 5, 2, 1e-7, 1e-7, 1, 0, ""},
      {"unscaled, optimal but unclean", 0, 0, 5, 2, 1, 1, 1, 0, ""},
      {"iteration limit", 2016, 1, 5, 12, 0, 0, 1, 0, ""},
  };
  ASSERT_EQ(model_ensure_solution(model_), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_->LPPam->scaleMode = c.scale;
    model_->sol->primalStatus = c.primalStatus;
    work_.pivots = c.pivots;
    work_.primalInfeas = c.ppfeas;
    work_.dualInfeas = c.ddfeas;
    work_.scaleRatio = c.scaleRatio;
    char text[OPTIMIZE_RECOVERY_TEXT_CAP] = "junk";
    EXPECT_EQ(optimize_recovery_plan(model_, c.result, text), c.action);
    EXPECT_STREQ(text, c.text);
  }
  model_->spxWork = nullptr;
  char text[OPTIMIZE_RECOVERY_TEXT_CAP] = "junk";
  EXPECT_EQ(optimize_recovery_plan(model_, 2019, text), 0);
  EXPECT_STREQ(text, "");
}

// The passes alternate the methods and the scaling; a singular start or an
// unscaled instability go straight to the dual from a crash.
TEST_F(OptimizeTest, RecoveryApplySetsScalingRestartAndMethod) {
  struct Case {
    int action, pass;
    int scale, restart, chosen, passAfter;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, 0}, {3, 1, 1, 0, 2, 1}, {4, 2, 1, 1, 1, 2}, {5, 3, 0, 1, 2, 3},
      {2, 1, 7, 1, 2, 4}, {6, 2, 7, 1, 2, 2},
  };
  load_small_lp();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action << " pass " << c.pass);
    model_->LPPam->scaleMode = 7;
    model_->LPPam->restart = 0;
    int pass = c.pass;
    int chosen = 0;
    EXPECT_EQ(optimize_recovery_apply(model_, c.action, &pass, &chosen), 0);
    EXPECT_EQ(model_->LPPam->scaleMode, c.scale);
    EXPECT_EQ(model_->LPPam->restart, c.restart);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(pass, c.passAfter);
  }
}

// ---------------------------------------------------------------- pivot export

TEST_F(CopyBackTest, PivotArgumentsAreCheckedBeforeTheBasisChanges) {
  const struct {
    const char* what;
    int j, i, b;
    int code;
  } cases[] = {
      {"entering variable below 0", -1, 0, -1, 2049},
      {"entering variable beyond the logicals", 5, 0, -1, 2049},
      {"leaving row beyond the rows", 1, 2, -1, 2052},
      {"bound type -5", 1, 0, -5, 2025},
      {"bound type 0", 1, 0, 0, 2025},
      {"entering variable already basic", 3, 0, -1, 2043},
  };
  const std::vector<int32_t> keptStatus = status_;
  const std::vector<int32_t> keptHead = head_;
  EXPECT_EQ(QVdoPivotij(nullptr, 1, 0, -1), 2010);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QVdoPivotij(model_, c.j, c.i, c.b), c.code);
    EXPECT_EQ(status_, keptStatus);
    EXPECT_EQ(head_, keptHead);
    EXPECT_EQ(work_.workStatus, SPX_STATUS_OPTIMAL);
  }
  model_->spxWork = nullptr;
  EXPECT_EQ(QVdoPivotij(model_, 1, 0, -1), 2044);
}

}  // namespace
