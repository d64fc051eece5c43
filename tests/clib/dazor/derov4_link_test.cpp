// The barrier link against the kit: the map of the kit's responses (forced
// on a kit call), stops through the progress function, a missing kit, the
// exit function, the callback locations and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "clib/dazor/derov4.h"
#include "clib/base/spx_params.h"
#include "clib/dazor/msk_task.h"
#include "quorv.h"
#include "tiny_lp.h"

namespace {

constexpr double kInf = 1e30;

// min x1 + 2 x2 with x1 + x2 ≥ 2 and x1 − x2 ≤ 1.
TinyLp small_lp() {
  TinyLp lp;
  lp.row('G', 2).row('L', 1);
  lp.col(1, 0, kInf, {{0, 1}, {1, 1}}).col(2, 0, kInf, {{0, 1}, {1, -1}});
  return lp;
}

class Derov4Link : public ::testing::Test {
 protected:
  void SetUp() override { make(); }
  void TearDown() override {
    msk_task_force_response(nullptr, 0);
    msk_env_set_refusal(MSK_RES_OK);
    if (model_ != nullptr) QVdeleteModel(&model_);
    if (env_ != nullptr) QVdeleteEnv(&env_);
  }
  void make() {
    int rc = -1;
    env_ = QVcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &rc);
    ASSERT_EQ(tiny_lp_load(model_, small_lp()), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  }
  int info(int id) {
    int v = -1;
    EXPECT_EQ(QVgetInfo(model_, id, &v), 0);
    return v;
  }
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

TEST_F(Derov4Link, KitResponsesMapToLibraryCodes) {
  struct Case {
    const char* call;
    int response;
    int code;
    int modelStatus;
  };
  const Case cases[] = {
      {"MSK_optimize", 1051, 2001, 12},
      {"MSK_optimize", 1259, 2018, 12},
      {"MSK_optimize", 1291, 2018, 12},
      {"MSK_optimize", 1500, 2018, 12},
      {"MSK_optimize", 3000, 2015, 12},
      // The iteration limit and the stall go through the map, not through
      // the warnings.
      {"MSK_optimize", 4000, 2016, 12},
      {"MSK_optimize", 4006, 2019, 12},
      {"MSK_optimize", 4005, 2023, 12},
      {"MSK_optimize", 4007, 2023, 12},
      // The kit's own time limit ends the solve as the model's limit does.
      {"MSK_optimize", 4001, 2017, 12},
      // A response the map does not know is a failed solve, not a success.
      {"MSK_optimize", 1234, 2015, 11},
      {"MSK_maketask", 1051, 2001, 12},
      {"MSK_inputdata", 3000, 2015, 12},
      {"MSK_getsolution", 1051, 2001, 12},
      // A warning lets the solve go on.
      {"MSK_putnaintparam", 4002, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.response));
    msk_task_force_response(c.call, c.response);
    int status = -1;
    EXPECT_EQ(QVoptimize(model_, 3, &status), c.code);
    EXPECT_EQ(info(QV_IINFO_MODEL_STATUS), c.modelStatus);
    EXPECT_EQ(model_->lastError, c.code);
    EXPECT_EQ(model_->kitTask, nullptr);
    EXPECT_EQ(model_->inKitTask, 0);
  }
}

int stop_at_barrier(QuorvModel*, int location, void* data) {
  auto* seen = static_cast<std::set<int>*>(data);
  seen->insert(location);
  return location == 2 ? 1 : 0;
}

TEST_F(Derov4Link, CallbackStopEndsWithInterrupt) {
  std::set<int> seen;
  ASSERT_EQ(QVsetCallback(model_, stop_at_barrier, &seen), 0);
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
  int status = -1;
  EXPECT_EQ(QVoptimize(model_, 3, &status), 2023);
  EXPECT_EQ(seen.count(2), 1u);
  EXPECT_EQ(seen.count(3), 0u);
  EXPECT_EQ(info(QV_IINFO_MODEL_STATUS), 12);
  EXPECT_EQ(model_->inKitTask, 0);
}

TEST_F(Derov4Link, TimeLimitEndsWith2017) {
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, 0), 0);
  int status = -1;
  EXPECT_EQ(QVoptimize(model_, 3, &status), 2017);
  EXPECT_EQ(model_->lastError, 2017);
  EXPECT_EQ(info(QV_IINFO_MODEL_STATUS), 12);
}

// A stop keeps the values the record held but marks them as loaded (primal
// status 14), not as the stopped solve's result.
TEST_F(Derov4Link, StopMarksAnEarlierPrimalSolutionAsLoaded) {
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 2, &status), 0);
  ASSERT_EQ(model_->sol->primalStatus, 2);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, 0), 0);
  model_->sol->startTime = timer_now();
  EXPECT_EQ(derov4_optimize(model_, 0, 0), 2017);
  EXPECT_EQ(model_->sol->primalStatus, 14);
}

TEST_F(Derov4Link, WithoutKitEnvironmentTheBarrierAnswers2002) {
  QVdeleteModel(&model_);
  QVdeleteEnv(&env_);
  msk_env_set_refusal(MSK_RES_ERR_NO_MEMORY);
  make();
  int status = -1;
  EXPECT_EQ(QVoptimize(model_, 3, &status), 2002);
  EXPECT_EQ(model_->lastError, 2002);
}

// The small LP with a quadratic objective term x1², or with the cone
// x1 ≥ |x2| (which its optimum (1.5, 0.5) meets).
void add_quadratic(QuorvModel* m) {
  const int rows[] = {-1}, c1[] = {0}, c2[] = {0};
  const double q[] = {2.0};
  ASSERT_EQ(QVloadQCData(m, 1, rows, c1, c2, q), 0);
}
void add_cone(QuorvModel* m) {
  const int begin[] = {0, 2}, cols[] = {0, 1};
  ASSERT_EQ(QVloadConeData(m, 1, "Q", begin, cols), 0);
}

TEST_F(Derov4Link, QuadraticAndConeModelsEndWithoutABasis) {
  struct Case {
    const char* name;
    void (*add)(QuorvModel*);
    double obj;
  };
  // min x1² + x1 + 2 x2 lies on x1 + x2 = 2 where 2 x1 + 1 = 2: (1/2, 3/2).
  const Case cases[] = {{"quadratic objective", add_quadratic, 0.25 + 0.5 + 3.0},
                        {"cone", add_cone, 2.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
    make();
    c.add(model_);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    ASSERT_EQ(derov4_optimize(model_, 0, 0), 0);
    EXPECT_EQ(model_->sol->model_status, 1);
    EXPECT_EQ(model_->sol->basicStatus, 13);
    EXPECT_GT(model_->sol->barIter, 0);
    EXPECT_NEAR(model_->sol->pobj, c.obj, 1e-6);
    EXPECT_EQ(model_->kitTask, nullptr);
  }
}

TEST_F(Derov4Link, ConvexityResponsesAndAFailedRowLoadEndTheSolve) {
  struct Case {
    const char* call;
    int response;
    int result;
  };
  const Case cases[] = {{"MSK_optimize", 1259, 2018},
                        {"MSK_optimize", 1291, 2018},
                        {"MSK_optimize", 1500, 2018},
                        {"MSK_putqcon", MSK_RES_ERR_SPACE, 2001},
                        {"MSK_putqcon", MSK_RES_ERR_INDEX, 2015}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.response));
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
    make();
    add_quadratic(model_);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    msk_task_force_response(c.call, c.response);
    EXPECT_EQ(derov4_optimize(model_, 0, 0), c.result);
    msk_task_force_response(nullptr, 0);
    EXPECT_NE(model_->sol->model_status, 1);
    EXPECT_EQ(model_->lastError, c.result);
  }
}

struct Seen {
  std::set<int> locations;
  int lastBarIter = -1;
  bool barIterGrew = true;
  int biPivots = -1;
};

int watch(QuorvModel* m, int location, void* data) {
  auto* s = static_cast<Seen*>(data);
  s->locations.insert(location);
  if (location == 2 && m->inKitTask == 1) {
    int it = -1;
    EXPECT_EQ(QVgetCallbackInfo(m, location, QV_IINFO_BAR_ITER, &it), 0);
    if (it < s->lastBarIter) s->barIterGrew = false;
    s->lastBarIter = it;
  }
  if (location == 3) {
    int it = -1;
    EXPECT_EQ(QVgetCallbackInfo(m, location, QV_IINFO_SIM_ITER, &it), 0);
    s->biPivots = it;
  }
  return 0;
}

TEST_F(Derov4Link, ProgressCallbackSeesIterationsAndBasisIdentification) {
  Seen seen;
  ASSERT_EQ(QVsetCallback(model_, watch, &seen), 0);
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 3, &status), 0);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(seen.locations.count(2), 1u);
  EXPECT_EQ(seen.locations.count(3), 1u);
  EXPECT_TRUE(seen.barIterGrew);
  EXPECT_GT(seen.lastBarIter, 0);
  EXPECT_GE(seen.biPivots, 0);
}

// During a quadratic solve the callback at location 2 reads the running
// task's iteration count and objectives; no basis identification follows.
TEST_F(Derov4Link, ProgressCallbackDuringAQuadraticSolve) {
  add_quadratic(model_);
  Seen seen;
  ASSERT_EQ(QVsetCallback(model_, watch, &seen), 0);
  ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
  int status = -1;
  ASSERT_EQ(QVoptimize(model_, 3, &status), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(seen.locations.count(2), 1u);
  EXPECT_EQ(seen.locations.count(3), 0u);
  EXPECT_TRUE(seen.barIterGrew);
  EXPECT_GT(seen.lastBarIter, 0);
}

// Stops the first interior-point iteration it sees and counts the later ones.
int stop_first(QuorvModel* m, int location, void* data) {
  if (location != 2 || m->inKitTask != 1) return 0;
  return ++*static_cast<int*>(data) == 1 ? 1 : 0;
}

// With barrier solver 6 a quadratic model runs the kit's optimizer 3; while
// the MIP search is active an interior solve that ends with an unknown
// status (here: stopped at once) runs again with the free choice.
TEST_F(Derov4Link, StoppedQuadraticSolveRunsAgainWhileTheSearchIsActive) {
  int alone = 0;
  for (int mip : {0, 1}) {
    SCOPED_TRACE(mip);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
    make();
    add_quadratic(model_);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_BARRIER_SOLVER, 6), 0);
    ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    int calls = 0;
    ASSERT_EQ(QVsetCallback(model_, stop_first, &calls), 0);
    model_->LPPam->mipActive = mip;
    EXPECT_EQ(derov4_optimize(model_, 0, 0), 2023);
    model_->LPPam->mipActive = 0;
    // Without the search: the stopped iteration and the check after the
    // solve; the second run adds at least its first iteration.
    if (mip != 0) {
      EXPECT_GE(calls, alone + 1);
    } else {
      alone = calls;
      EXPECT_EQ(calls, 2);
    }
  }
}

int collect(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

TEST_F(Derov4Link, LogReachesTheModelOnlyAtPrintLevelsAboveZero) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(model_, collect, &log), 0);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRINTLEVEL, level), 0);
    ::testing::internal::CaptureStdout();
    int status = -1;
    ASSERT_EQ(QVoptimize(model_, 3, &status), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    if (level == 0) {
      EXPECT_EQ(log.find("Interior-point"), std::string::npos);
    } else {
      EXPECT_NE(log.find("Interior-point optimizer"), std::string::npos);
      EXPECT_NE(log.find("ITE"), std::string::npos);
      EXPECT_NE(log.find("Basis identification"), std::string::npos);
    }
  }
}

TEST_F(Derov4Link, ExitHandlerWritesTheModelAndReturns) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "derov4_exit";
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  ::testing::internal::CaptureStdout();
  derov4_exit_handler(model_, __FILE__, __LINE__, "test");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const bool written = fs::exists("ejunk1.mps");
  fs::current_path(before);
  fs::remove_all(dir);
  EXPECT_TRUE(written);
  EXPECT_EQ(out, "\nFatal error in BARRIER method \nContact Quorv Systems ");
}

}  // namespace

namespace {

// The settings of the running task, as the kit has them when it writes its
// first log line.
int capture_params(QuorvModel* m, char* /*text*/, void* data) {
  if (m->inKitTask == 1 && m->kitTask != nullptr)
    *static_cast<KitParams*>(data) = m->kitTask->params;
  return 0;
}

int no_stop(QuorvModel*, int, void*) { return 0; }

TEST_F(Derov4Link, LibraryParametersReachTheKit) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> ints;
    std::vector<std::pair<int, double>> dous;
    int optimizer, basis, form, presolve, eliminator;
    double relGap, tolX, freq;
    // The kit's own time limit: none (-1), or the model's limit less the
    // moments spent before the task was set up.
    double maxTime = -1.0;
  };
  const Case cases[] = {
      {"defaults", {}, {}, 0, 1, 0, 0, 1, 1e-8, 1e-7, 1.0},
      {"barrier solver 5, dual form",
       {{QV_IPARAM_BARRIER_SOLVER, 5}, {QV_IPARAM_PROB_TO_SOLVE, 2}}, {}, 1, 1, 2, 0, 1, 1e-8,
       1e-7, 1.0},
      {"barrier solver 6, interior solution",
       {{QV_IPARAM_BARRIER_SOLVER, 6}, {QV_IPARAM_SOLVER_IPMSOL, 1}, {QV_IPARAM_PROB_TO_SOLVE, 1}},
       {}, 3, 0, 1, 0, 1, 1e-8, 1e-7, 1.0},
      {"barrier solver 7 without interior solution", {{QV_IPARAM_BARRIER_SOLVER, 7}}, {}, 0, 1,
       0, 0, 1, 1e-8, 1e-7, 1.0},
      {"tolerances",
       {},
       {{QV_DPARAM_SOLVER_OPTTOL, 1e-6}, {QV_DPARAM_SOLVER_FEASTOL, 1e-5}},
       0, 1, 0, 0, 1, 1e-7, 1e-5, 1.0},
      {"long time limit, slow callback", {{QV_IPARAM_SOLVER_TIMLMT, 5000}},
       {{QV_DPARAM_CALLBACKFREQ, 100.0}}, 0, 1, 0, 0, 1, 1e-8, 1e-7, 60.0, 5000.0},
      {"long time limit, quick callback", {{QV_IPARAM_SOLVER_TIMLMT, 5000}},
       {{QV_DPARAM_CALLBACKFREQ, 2.0}}, 0, 1, 0, 0, 1, 1e-8, 1e-7, 2.0, 5000.0},
      {"presolve on", {{QV_IPARAM_LP_PRELEVEL, 2}}, {}, 0, 1, 0, 1, 0, 1e-8, 1e-7, 1.0},
      {"presolve with the eliminator bit", {{QV_IPARAM_LP_PRELEVEL, 0x402}}, {}, 0, 1, 0, 1, 1,
       1e-8, 1e-7, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
    make();
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_PRINTLEVEL, 1), 0);
    ASSERT_EQ(QVsetCallback(model_, no_stop, nullptr), 0);
    for (auto [id, v] : c.ints) ASSERT_EQ(QVsetModelIntParameter(model_, id, v), 0);
    for (auto [id, v] : c.dous) ASSERT_EQ(QVsetModelDouParameter(model_, id, v), 0);
    KitParams seen;
    seen.optimizer = -1;
    ASSERT_EQ(QVsetModelLogfunc(model_, capture_params, &seen), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(model_, 3, &status), 0);
    EXPECT_EQ(seen.optimizer, c.optimizer);
    EXPECT_EQ(seen.intpntBasis, c.basis);
    EXPECT_EQ(seen.solveForm, c.form);
    EXPECT_EQ(seen.presolveUse, c.presolve);
    EXPECT_EQ(seen.presolveEliminatorUse, c.eliminator);
    EXPECT_EQ(seen.maxIterations, 1000);
    EXPECT_DOUBLE_EQ(seen.tolRelGap, c.relGap);
    EXPECT_DOUBLE_EQ(seen.basisTolX, c.tolX);
    EXPECT_DOUBLE_EQ(seen.callbackFreq, c.freq);
    if (c.maxTime < 0) {
      EXPECT_LT(seen.optimizerMaxTime, 0.0);
    } else {
      EXPECT_LE(seen.optimizerMaxTime, c.maxTime);
      EXPECT_GT(seen.optimizerMaxTime, c.maxTime - 1.0);
    }
  }
}

// The kit's own time limit, on a task made through the kit's calls with no
// progress function at all: a limit already spent ends the optimizer with
// 4001 at its first iteration, whatever it would have found; none, or one
// far off, lets it solve.
TEST(KitTimeLimit, EndsTheOptimizerWithoutAProgressFunction) {
  struct Case {
    double maxTime;
    int response;
  };
  const Case cases[] = {{0.0, MSK_RES_TRM_MAX_TIME}, {-1.0, MSK_RES_OK}, {1e6, MSK_RES_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxTime);
    KitEnv* env = nullptr;
    ASSERT_EQ(MSK_makeenv(&env, nullptr, nullptr, nullptr, nullptr), MSK_RES_OK);
    KitTask* t = nullptr;
    ASSERT_EQ(MSK_maketask(env, 2, 2, &t), MSK_RES_OK);
    // small_lp() as the kit takes it.
    const double cost[] = {1, 2};
    const int ptrb[] = {0, 2}, ptre[] = {2, 4}, sub[] = {0, 1, 0, 1};
    const double val[] = {1, 1, 1, -1};
    const int rowKey[] = {KIT_BK_LO, KIT_BK_UP}, colKey[] = {KIT_BK_LO, KIT_BK_LO};
    const double rowLo[] = {2, -kInf}, rowUp[] = {kInf, 1};
    const double colLo[] = {0, 0}, colUp[] = {kInf, kInf};
    ASSERT_EQ(MSK_inputdata(t, 2, 2, 2, 2, cost, 0.0, ptrb, ptre, sub, val, rowKey, rowLo, rowUp,
                            colKey, colLo, colUp),
              MSK_RES_OK);
    ASSERT_EQ(MSK_putnadouparam(t, "MSK_DPAR_OPTIMIZER_MAX_TIME", c.maxTime), MSK_RES_OK);
    EXPECT_EQ(MSK_optimize(t), c.response);
    if (c.response == MSK_RES_OK) {
      int prosta = -1, solsta = -1;
      ASSERT_EQ(MSK_getsolution(t, KIT_SOL_BAS, &prosta, &solsta, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
                MSK_RES_OK);
      EXPECT_EQ(solsta, KIT_SOLSTA_OPTIMAL);
    }
    MSK_deletetask(&t);
    MSK_deleteenv(&env);
  }
}

// A side beyond the bound infinity (QV_DPARAM_LP_BNDINF) is open to the
// barrier as it is to the simplex: the engine writes open sides as 1e20. The
// barrier and the dual simplex agree on status and value.
TEST(Derov4Bounds, SidesBeyondTheBoundInfinityAreOpen) {
  struct Case {
    const char* name;
    TinyLp lp;
    int status;
    double obj;
  };
  // min 2x + 3y; x + y >= 4; x <= 3 (a row): 10 at (2, 2).
  auto two_sided = [](double xlo, double yup) {
    TinyLp lp;
    lp.row('G', 4).row('L', 3);
    lp.col(2, xlo, 10, {{0, 1}, {1, 1}}).col(3, 2, yup, {{0, 1}});
    return lp;
  };
  // min -x; x - y <= 1; y in [0, 5]; x in [0, up]: bounded by the row.
  auto by_row = [](double up) {
    TinyLp lp;
    lp.row('L', 1);
    lp.col(-1, 0, up, {{0, 1}}).col(0, 0, 5, {{0, -1}});
    return lp;
  };
  // min -x - y; x - y <= 1; x, y in [0, up]: open when up is.
  auto ray = [](double up) {
    TinyLp lp;
    lp.row('L', 1);
    lp.col(-1, 0, up, {{0, 1}}).col(-1, 0, up, {{0, -1}});
    return lp;
  };
  const Case cases[] = {
      {"engine's open sides", two_sided(-1e20, 1e20), QV_STATUS_OPTIMUM, 10},
      {"infinite sides", two_sided(-kInf, kInf), QV_STATUS_OPTIMUM, 10},
      {"huge side the row keeps away", by_row(1e20), QV_STATUS_OPTIMUM, -6},
      {"huge sides of a ray", ray(1e20), QV_STATUS_UNBOUNDED, 0},
      {"a finite side below it", ray(1e3), QV_STATUS_OPTIMUM, -2000},
  };
  for (const Case& c : cases) {
    int statuses[2] = {-1, -1};
    double objs[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      int rc = -1;
      QuorvEnv* env = QVcreateEnv(&rc, nullptr);
      QuorvModel* m = QVcreateModel(env, &rc);
      ASSERT_EQ(tiny_lp_load(m, c.lp), 0) << c.name;
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, 0), 0);
      EXPECT_EQ(QVoptimize(m, k == 0 ? 3 : 2, &statuses[k]), 0) << c.name;
      QVgetObjective(m, &objs[k]);
      QVdeleteModel(&m);
      QVdeleteEnv(&env);
    }
    EXPECT_EQ(statuses[0], c.status) << c.name << " (barrier)";
    EXPECT_EQ(statuses[1], c.status) << c.name << " (dual simplex)";
    if (c.status == QV_STATUS_OPTIMUM) {
      EXPECT_NEAR(objs[0], c.obj, 1e-6 * (1 + std::fabs(c.obj))) << c.name;
      EXPECT_NEAR(objs[1], c.obj, 1e-9 * (1 + std::fabs(c.obj))) << c.name;
    }
  }
}

}  // namespace
