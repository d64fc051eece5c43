// The primal simplex driver: its progress monitor with the log, the bound
// perturbation, the degeneracy rule, the automatic pricing scheme choice and
// the refactorization step, on small work objects set up by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/rng.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "tiny_lp.h"

namespace {

constexpr double INF = 1e30;

using Lp = TinyLp;

// Two rows (an inequality and an equality), x1 free of an upper bound, x2
// boxed in [0, 5].
Lp lp_small() {
  Lp lp;
  lp.row('L', 4).row('E', 6);
  lp.col(-1, 0, INF, {{0, 1}, {1, 3}}).col(-1, 0, 5, {{0, 2}, {1, 1}});
  return lp;
}

std::string capture_begin() {
  testing::internal::CaptureStdout();
  return {};
}
std::string capture_end() { return testing::internal::GetCapturedStdout(); }

class PrimalStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_NE(model_->LPPam, nullptr);
    model_->LPPam->scaleMode = 0;
  }
  void TearDown() override {
    for (SimplexWork* w : works_) spx_free_work(w);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  // The work object of the LP on its slack basis: x1 at lower with reduced
  // cost -2, x2 at its upper bound 5 with reduced cost 1, the logicals basic
  // at -0.5 and 7 (both out of bounds: the sum of violations is 7.5).
  SimplexWork* make(const Lp& lp = lp_small()) {
    SimplexWork* w = fresh(lp);
    if (w == nullptr) return nullptr;
    const int32_t m = w->numRows;
    const int32_t n = w->numCols;
    EXPECT_EQ(mem_calloc(&w->rowShift, m + 1), 0);
    EXPECT_EQ(mem_calloc(&w->duals, m + 1), 0);
    for (int32_t j = 0; j < n; ++j) w->basisStatus[j] = SPX_AT_LOWER;
    for (int32_t i = 0; i < m; ++i) {
      w->basisStatus[n + i] = i;
      w->basisHead[i] = n + i;
      w->basicMark[i] = 'N';
      w->rangeOfBasic[i] = w->upper[n + i] < INF ? w->upper[n + i] - w->lower[n + i] : INF;
    }
    if (n == 2) {
      w->basisStatus[1] = SPX_AT_UPPER;
      w->dValues[0] = -2.0;
      w->dValues[1] = 1.0;
      w->basicValues[0] = -0.5;
      w->basicValues[1] = 7.0;
      w->npinf = 2;
      w->ndual = 2;
    }
    w->refactorCount = 1;
    w->itersSinceFactor = 0;
    return w;
  }

  // A new work object as the LP driver makes it: nothing factorized yet.
  SimplexWork* fresh(const Lp& lp) {
    SimplexWork* w = tiny_lp_work(model_, lp);
    EXPECT_NE(w, nullptr);
    if (w != nullptr) works_.push_back(w);
    return w;
  }

  // Runs the primal (or its two phases) with the output captured.
  int run(SimplexWork* w, bool twoPhase = false, std::string* out = nullptr) {
    w->dualMode = 0;
    capture_begin();
    const int r = twoPhase ? spx_primal_two_phase(w) : spx_primal(w);
    const std::string text = capture_end();
    if (out != nullptr) *out = text;
    return r;
  }

  int monitor(SimplexWork* w, std::string* out = nullptr) {
    capture_begin();
    const int r = spx_primal_monitor(w);
    const std::string text = capture_end();
    if (out != nullptr) *out = text;
    return r;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::vector<SimplexWork*> works_;
};

// ---------------------------------------------------------------------------
// Whole runs

// min -x1 - x2, x1 + 2 x2 <= 4, 3 x1 + x2 <= 6: -2.8 at (1.6, 1.2).
Lp lp_two_rows(int objSense = 1) {
  Lp lp;
  lp.objSense = objSense;
  const double c = objSense == 1 ? -1.0 : 1.0;
  lp.row('L', 4).row('L', 6);
  lp.col(c, 0, INF, {{0, 1}, {1, 3}}).col(c, 0, INF, {{0, 2}, {1, 1}});
  return lp;
}
Lp lp_min() { return lp_two_rows(1); }
Lp lp_max() { return lp_two_rows(-1); }

// min x1 + 2 x2 + 5, x1 + x2 >= 2, x1 + 3 x2 >= 3: the slack basis is
// infeasible; 7.5 at (1.5, 0.5).
Lp lp_phase_one() {
  Lp lp;
  lp.objConst = 5.0;
  lp.row('G', 2).row('G', 3);
  lp.col(1, 0, INF, {{0, 1}, {1, 1}}).col(2, 0, INF, {{0, 1}, {1, 3}});
  return lp;
}

// min -x1 - 2 x2, x1 + x2 <= 3, x1 in [0, 2], x2 in [0, 1]: -4 at the
// bounds.
Lp lp_boxed() {
  Lp lp;
  lp.row('L', 3).col(-1, 0, 2, {{0, 1}}).col(-2, 0, 1, {{0, 1}});
  return lp;
}

// min x1 + x2 + 8, x1 + x2 <= 4: the slack basis is optimal.
Lp lp_optimal_at_start() {
  Lp lp;
  lp.objConst = 8.0;
  lp.row('L', 4).col(1, 0, INF, {{0, 1}}).col(1, 0, INF, {{0, 1}});
  return lp;
}

// min x1 + x2, x1 + x2 >= 5 with both columns at most 1.
Lp lp_infeasible() {
  Lp lp;
  lp.row('G', 5).col(1, 0, 1, {{0, 1}}).col(1, 0, 1, {{0, 1}});
  return lp;
}

// min -x1, x1 - x2 <= 1: x1 and x2 grow together without end.
Lp lp_unbounded() {
  Lp lp;
  lp.row('L', 1).col(-1, 0, INF, {{0, 1}}).col(0, 0, INF, {{0, -1}});
  return lp;
}

// A degenerate 6 x 8 LP (many rows tight at the optimum, ties in the
// ratio tests) for the repeatability check.
Lp lp_degenerate() {
  Lp lp;
  for (int i = 0; i < 6; ++i) lp.row('L', i < 3 ? 0.0 : 1.0);
  for (int j = 0; j < 8; ++j) {
    std::vector<std::pair<int, double>> e;
    for (int i = 0; i < 6; ++i) {
      const int v = (3 * i + 5 * j) % 7 - 3;
      if (v != 0) e.push_back({i, static_cast<double>(v)});
    }
    lp.col(-1.0 - (j % 3), 0, 10, e);
  }
  return lp;
}

// min 1e9 x1 + 1e9 x2, 5e-7 x1 + x2 >= 1, x2 <= 0.5: 1e15 + 5e8 at
// (1e6, 0.5). bigM (1e15, at its limit) is half the weight x1 would need:
// once x2 is at its bound no column improves the weighted infeasibility,
// yet the slack basis proves nothing (x1 has no upper bound).
Lp lp_costs_outweigh_big_m() {
  Lp lp;
  lp.row('G', 1).col(1e9, 0, INF, {{0, 5e-7}}).col(1e9, 0, 0.5, {{0, 1}});
  return lp;
}

struct RunCase {
  const char* name;
  Lp (*build)();
  int32_t status;
  double objective;  // for status 2
};

TEST_F(PrimalStepTest, SolvesSmallLpsToTheirStatus) {
  const RunCase cases[] = {
      {"two rows", lp_min, SPX_STATUS_OPTIMAL, -2.8},
      {"maximisation", lp_max, SPX_STATUS_OPTIMAL, 2.8},
      {"infeasible start", lp_phase_one, SPX_STATUS_OPTIMAL, 7.5},
      {"boxed columns", lp_boxed, SPX_STATUS_OPTIMAL, -4.0},
      {"optimal at start", lp_optimal_at_start, SPX_STATUS_OPTIMAL, 8.0},
      {"infeasible", lp_infeasible, SPX_STATUS_PRIMAL_INFEASIBLE, 0.0},
      {"unbounded", lp_unbounded, SPX_STATUS_UNBOUNDED, 0.0},
      {"costs outweigh bigM", lp_costs_outweigh_big_m, SPX_STATUS_OPTIMAL, 1e15 + 5e8},
  };
  for (bool twoPhase : {false, true}) {
    for (const RunCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (twoPhase ? ", two phases" : ""));
      SimplexWork* w = fresh(c.build());
      ASSERT_NE(w, nullptr);
      const double optTol = w->optTol;
      const double feasTol = w->feasTol;
      const double pivTol = w->pivZeroTol;
      const double stepTol = w->stepTol;
      EXPECT_EQ(run(w, twoPhase), SPX_RUN_DONE);
      EXPECT_EQ(w->workStatus, c.status);
      if (c.status == SPX_STATUS_OPTIMAL) {
        EXPECT_NEAR(w->objValue, c.objective, 1e-9);
        EXPECT_EQ(w->trueObj, w->objValue);
      }
      // The run's arrays are gone and the tolerances it may tighten are back.
      EXPECT_EQ(w->ratioPos, nullptr);
      EXPECT_EQ(w->ratioVal, nullptr);
      EXPECT_EQ(w->priceKey, nullptr);
      EXPECT_EQ(w->costDelta.index, nullptr);
      EXPECT_EQ(w->nFixedBasic, 0);
      EXPECT_EQ(w->optTol, optTol);
      EXPECT_EQ(w->feasTol, feasTol);
      EXPECT_EQ(w->pivZeroTol, pivTol);
      EXPECT_EQ(w->stepTol, stepTol);
    }
  }
}

TEST_F(PrimalStepTest, RunLogAndFinalLine) {
  SimplexWork* w = fresh(lp_optimal_at_start());
  ASSERT_NE(w, nullptr);
  w->printLevel = 1;
  std::string out;
  ASSERT_EQ(run(w, false, &out), SPX_RUN_DONE);
  ASSERT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
  EXPECT_EQ(w->pivots, 0);
  // The objective, constant included, is printed with the pivot count.
  EXPECT_EQ(out,
            "\nEntering primal simplex. (Stat = 1, Reps=1.000000e-07, Ceps=1.000000e-07 ),\n"
            "   #Fct  #Iter  #Pinf  #Dinf       TRUE-OBJ       ||Ax-b||       ||yA-c||\n"
            "P     1      0      0      0   8.000000e+00   0.000000e+00   0.000000e+00\n"
            "#pivot = 0, optimal value = 8.000000\n");

  // Nothing at all at print level 0, whatever the run goes through.
  for (Lp (*build)() : {lp_phase_one, lp_infeasible, lp_unbounded, lp_degenerate}) {
    SimplexWork* v = fresh(build());
    ASSERT_NE(v, nullptr);
    v->printLevel = 0;
    EXPECT_EQ(run(v, false, &out), SPX_RUN_DONE);
    EXPECT_EQ(out, "");
  }
}

// The ray check of an unbounded verdict, on directions given by hand over
// min -x1 + x3, x1 - x2 + x3 <= 1 (x3 in [0, 5]); the logical's component
// is the one that keeps the row, so a direction fails the row test only
// where the case sets it off.
TEST_F(PrimalStepTest, RayCheckOfUnboundedVerdicts) {
  struct Case {
    const char* name;
    double x2Upper;
    double d1, d2, d3;
    double rowMiss;  // added to the logical's component
    bool ray;
  };
  const Case cases[] = {
      {"x1 and x2 grow together", INF, 1, 1, 0, 0, true},
      {"a bound of 1e20 is open", 1e20, 1, 1, 0, 0, true},
      {"a finite bound blocks", 10, 1, 1, 0, 0, false},
      {"toward a lower bound", INF, -1, -1, 0, 0, false},
      {"x2 alone leaves the cost as it is", INF, 0, 1, 0, 0, false},
      {"rounding toward a bound is no move", INF, 1, 1, 1e-14, 0, true},
      {"a real move toward a bound", INF, 1, 1, 1e-6, 0, false},
      {"the row is not kept", INF, 1, 1, 0, 0.5, false},
      {"the row is not kept", INF, 1, 1, 0, -0.5, false},
      {"the row is kept up to rounding", INF, 1, 1, 0, 1e-13, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.row('L', 1).col(-1, 0, INF, {{0, 1}}).col(0, 0, c.x2Upper, {{0, -1}}).col(1, 0, 5, {{0, 1}});
    SimplexWork* w = fresh(lp);
    ASSERT_NE(w, nullptr);
    std::vector<double> d = {c.d1, c.d2, c.d3, 0.0};
    const SpxMatVec& logical = w->columns->vec[3];
    ASSERT_EQ(logical.count, 1);
    double activity = 0.0;
    for (int32_t j = 0; j < 3; ++j) {
      const SpxMatVec& col = w->columns->vec[j];
      for (int32_t k = 0; k < col.count; ++k) activity += col.value[k] * d[j];
    }
    d[3] = -activity / logical.value[0] + c.rowMiss;
    EXPECT_EQ(spx_ray_proves_unbounded(w, d.data()), c.ray);
  }
}

TEST_F(PrimalStepTest, IterationLimitCountsEarlierIterations) {
  struct Case {
    int32_t limit;
    int32_t before;
  };
  for (const Case c : {Case{0, 0}, Case{5, 5}}) {
    SCOPED_TRACE(c.limit);
    SimplexWork* w = fresh(lp_min());
    ASSERT_NE(w, nullptr);
    w->iterLimit = c.limit;
    w->iterBase = c.before;
    EXPECT_EQ(run(w), SPX_RUN_DONE);
    EXPECT_EQ(w->workStatus, SPX_STATUS_ITER_LIMIT);
    EXPECT_EQ(w->pivots, 0);
  }
  SimplexWork* w = fresh(lp_min());
  ASSERT_NE(w, nullptr);
  w->iterLimit = 1;
  EXPECT_EQ(run(w), SPX_RUN_DONE);
  EXPECT_EQ(w->workStatus, SPX_STATUS_ITER_LIMIT);
  EXPECT_EQ(w->pivots, 1);
}

TEST_F(PrimalStepTest, SameModelRepeatsExactly) {
  SimplexWork* a = fresh(lp_degenerate());
  SimplexWork* b = fresh(lp_degenerate());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  qv_srand(5);
  ASSERT_EQ(run(a), SPX_RUN_DONE);
  qv_srand(5);
  ASSERT_EQ(run(b), SPX_RUN_DONE);
  EXPECT_EQ(a->workStatus, SPX_STATUS_OPTIMAL);
  EXPECT_EQ(a->workStatus, b->workStatus);
  EXPECT_GT(a->pivots, 0);
  EXPECT_EQ(a->pivots, b->pivots);
  EXPECT_EQ(a->refactorCount, b->refactorCount);
  EXPECT_EQ(std::memcmp(&a->objValue, &b->objValue, sizeof(double)), 0);
}

int stop_at_once(QuorvModel*, int, void*) { return 1; }

TEST_F(PrimalStepTest, CallbackStopInterruptsTheRun) {
  ASSERT_EQ(QVsetCallback(model_, stop_at_once, nullptr), 0);
  model_->LPPam->callbackFreq = 0.0;
  SimplexWork* w = fresh(lp_min());
  ASSERT_NE(w, nullptr);
  const double optTol = w->optTol;
  EXPECT_EQ(run(w), SPX_RUN_INTERRUPTED);
  EXPECT_EQ(w->ratioPos, nullptr);
  EXPECT_EQ(w->optTol, optTol);
}

// ---------------------------------------------------------------------------
// Progress monitor and log

TEST_F(PrimalStepTest, MonitorSumsAndLogLine) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->printLevel = 1;
  w->minInf = -1.0;
  std::string out;
  EXPECT_EQ(monitor(w, &out), 0);
  EXPECT_EQ(out,
            "   #Fct  #Iter  #Pinf  #Dinf       TRUE-OBJ       ||Ax-b||       ||yA-c||\n"
            "P     1      0      2      2  -5.000000e+00   7.500000e+00   3.000000e+00\n");
  EXPECT_DOUBLE_EQ(w->trueObj, -5.0);
  EXPECT_DOUBLE_EQ(w->lastInf, 7.5);
  EXPECT_DOUBLE_EQ(w->lastDinf, 3.0);
  EXPECT_DOUBLE_EQ(w->lastObj, -5.0);
  // The first check of a run sets the smallest infeasibility and count.
  EXPECT_DOUBLE_EQ(w->minInf, 7.5);
  EXPECT_EQ(w->minNpinf, 2);

  // Maximisation: the log shows the objective in the model's sense.
  w->objSense = -1;
  w->lastInf = 0.0;
  EXPECT_EQ(monitor(w), 0);
  EXPECT_DOUBLE_EQ(w->trueObj, 5.0);

  // Between factorizations the monitor does nothing.
  w->itersSinceFactor = 3;
  w->lastInf = 1.0;
  EXPECT_EQ(monitor(w, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_DOUBLE_EQ(w->lastInf, 1.0);
}

TEST_F(PrimalStepTest, LogLayoutsByPrintLevel) {
  struct Case {
    int32_t level;
    int32_t factorCount;
    int32_t pivots;
    int lines;  // header and line
    const char* header;
  };
  const Case cases[] = {
      {0, 1, 0, 0, nullptr},
      {1, 2, 5, 1, nullptr},
      {1, 31, 5, 2, "   #Fct  #Iter  #Pinf  #Dinf"},
      {2, 1, 5, 2, " #Degit  #Lnnz  #Unnz  #Pnnz"},
      {3, 1, 5, 2, "   Pivi   Pivj  Ginfs"},
      {4, 1, 5, 2, "  Ginf2       PERT-OBJ"},
      {5, 1, 5, 2, "  SWING  #Pinf  #Dinf              OBJ      DSTEP(MRAT)     PIVCOE(SMAX)"},
      {6, 1, 5, 0, nullptr},
      {7, 1, 5, 2, "     CEPS     REPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SimplexWork* w = make();
    ASSERT_NE(w, nullptr);
    w->printLevel = c.level;
    w->refactorCount = c.factorCount;
    w->pivots = c.pivots;
    std::string out;
    EXPECT_EQ(monitor(w, &out), 0);
    int lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, c.lines);
    if (c.header != nullptr) {
      EXPECT_NE(out.find(c.header), std::string::npos) << out;
    }
    if (c.lines > 0) {
      const size_t lineStart = c.lines == 2 ? out.find('\n') + 1 : 0;
      EXPECT_EQ(out[lineStart], 'P');
    }
  }
}

TEST_F(PrimalStepTest, LogLevelFiveAndThreeLines) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->refactorCount = 2;
  w->pivots = 4;
  w->degenerateTotal = 1;
  w->flipCandidatesUsed = 3;
  w->dualStep = 0.5;
  w->dualPivot = 2.0;
  w->printLevel = 5;
  std::string out;
  monitor(w, &out);
  EXPECT_EQ(out,
            "P     2      4      1      3      2      2  -5.00000000e+00   5.00000000e-01   "
            "2.00000000e+00[  0,  0]\n");
  w->printLevel = 3;
  w->leaveVar = 3;
  w->enterVar = 1;
  w->perturbActive = 1;
  w->lastInf = 7.5;
  monitor(w, &out);
  EXPECT_EQ(out,
            "P     2      4      1      3      1      0      2      2    1  -5.00000000e+00   "
            "7.50000000e+00 [  1,  0]\n");
}

TEST_F(PrimalStepTest, StallingStartsThePerturbation) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->printLevel = 1;
  ASSERT_DOUBLE_EQ(w->stepTol, 0.0002);
  std::string all;
  for (int k = 0; k < 12; ++k) {
    std::string out;
    EXPECT_EQ(monitor(w, &out), 0);
    all += out;
  }
  // Eleven checks without improvement after the first.
  EXPECT_NE(all.find("Stalling (no improvements)...ptval=2.000000e-04\n"
                     "Starting primal perturbation\n"),
            std::string::npos);
  EXPECT_EQ(w->perturbActive, 1);
  EXPECT_EQ(w->nnoimp, 0);
  EXPECT_EQ(w->perturbCount, 1);
}

TEST_F(PrimalStepTest, StallingWithoutPerturbationSizeHandsOver) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->printLevel = 1;
  w->stepTol = 1e-11;
  w->perturbActive = 1;
  w->dpSwitch = 1;
  int r = 0;
  std::string all;
  for (int k = 0; k < 12 && r == 0; ++k) {
    std::string out;
    r = monitor(w, &out);
    all += out;
  }
  EXPECT_EQ(r, 2);
  EXPECT_EQ(w->workStatus, SPX_STATUS_SWITCH_METHOD);
  EXPECT_NE(all.find("Ending primal perturbation.\n"), std::string::npos);
  EXPECT_EQ(w->perturbActive, 0);
  EXPECT_EQ(w->wfact, 9);

  // Without a recovery count the run goes on after ending the perturbation.
  SimplexWork* v = make();
  ASSERT_NE(v, nullptr);
  v->stepTol = 1e-11;
  v->perturbActive = 1;
  v->dpSwitch = 0;
  for (int k = 0; k < 12; ++k) EXPECT_EQ(monitor(v), 0);
  EXPECT_EQ(v->workStatus, SPX_STATUS_RUNNING);
  EXPECT_EQ(v->wfact, 9);
}

TEST_F(PrimalStepTest, StallingEventsSwitchToPartialThenGiveUp) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->printLevel = 1;
  w->stepTol = 1e-11;  // no perturbation left to try
  w->weightMode = 2;
  w->primalPricing = -1;
  w->badnum = 8;
  std::string all;
  int r = 0;
  int calls = 0;
  while (r == 0 && calls < 40) {
    w->pivots += 10;  // none of them degenerate
    std::string out;
    r = monitor(w, &out);
    all += out;
    ++calls;
  }
  EXPECT_EQ(r, 1);
  EXPECT_EQ(w->badnum, 25);
  // Eleven quiet checks, then one event per check: the 10th under devex
  // switches to partial pricing for good.
  EXPECT_EQ(calls, 12 + 16);
  EXPECT_NE(all.find("Switch to partial\n"), std::string::npos);
  EXPECT_EQ(w->weightMode, 0);
  EXPECT_EQ(w->primalPricing, 0);
  EXPECT_EQ(w->primalPartial, 2);
}

TEST_F(PrimalStepTest, InferiorChecksTightenTheFeasibilityTolerance) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->feasTol = 1e-7;
  w->feasTolMin = 5e-9;
  w->luPivotLevel = 7;
  const double expected[] = {1e-7, 1e-8, 5e-9, 5e-9};
  const int32_t levels[] = {3, 2, 2, 2};
  for (int k = 0; k < 4; ++k) {
    w->lastInf = 0.0;  // measure the objective
    w->lastObj = -100.0;
    EXPECT_EQ(monitor(w), 0);
    EXPECT_EQ(w->nworse, k + 1);
    EXPECT_DOUBLE_EQ(w->feasTol, expected[k]);
    EXPECT_EQ(w->luPivotLevel, levels[k]);
  }
  // Past 20 inferior checks the perturbation starts and the count restarts.
  w->nworse = 20;
  w->printLevel = 1;
  w->lastInf = 0.0;
  w->lastObj = -100.0;
  std::string out;
  EXPECT_EQ(monitor(w, &out), 0);
  EXPECT_NE(out.find("Stalling (inferior solutions)...\nStarting primal perturbation\n"),
            std::string::npos);
  EXPECT_EQ(w->nworse, 0);
  EXPECT_EQ(w->badnum, 1);
}

TEST_F(PrimalStepTest, BetterFeasibleBasisIsSaved) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->basicValues[0] = 0.5;
  w->basicValues[1] = 0.0;
  w->npinf = 0;
  w->lastInf = 0.0;
  w->lastObj = 10.0;
  w->bestObj = 0.0;
  w->bestInf = 0.0;
  w->nworse = 3;
  w->savedStatusUses = 1;
  for (int32_t j = 0; j < 4; ++j) w->savedStatus[j] = -9;
  EXPECT_EQ(monitor(w), 0);
  EXPECT_DOUBLE_EQ(w->bestObj, -5.0);
  EXPECT_DOUBLE_EQ(w->bestInf, 0.0);
  for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(w->savedStatus[j], w->basisStatus[j]);
  EXPECT_EQ(w->savedStatusUses, 0);
  EXPECT_EQ(w->nworse, 0);

  // An infeasible basis never replaces a feasible best.
  SimplexWork* v = make();
  ASSERT_NE(v, nullptr);
  v->lastInf = 0.0;
  v->lastObj = 10.0;
  v->bestObj = 0.0;
  v->bestInf = 0.0;
  EXPECT_EQ(monitor(v), 0);
  EXPECT_DOUBLE_EQ(v->bestObj, 0.0);
}

// ---------------------------------------------------------------------------
// Bound perturbation

// The basis of lp_small with x2 basic at its upper bound in position 0 and
// the logical of row 1 at its lower bound in position 1.
void perturbable_basis(SimplexWork* w) {
  w->basisStatus[1] = 0;
  w->basisHead[0] = 1;
  w->basisStatus[2] = SPX_AT_LOWER;
  w->basicMark[0] = 'U';
  w->basicValues[0] = 5.0;
  w->rangeOfBasic[0] = 5.0;
  w->basicMark[1] = 'L';
  w->basicValues[1] = 0.0;
  w->rangeOfBasic[1] = INF;
}

TEST_F(PrimalStepTest, PerturbationMovesBoundedBasicsInside) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  perturbable_basis(w);
  w->printLevel = 1;
  qv_srand(11);
  capture_begin();
  spx_primal_perturb(w);
  EXPECT_EQ(capture_end(), "Starting primal perturbation\n");
  EXPECT_EQ(w->perturbActive, 1);

  // The shift follows 0.5 min(0.5 range, 1) ptval (f + (f + 1) u) / m with
  // two draws per position.
  qv_srand(11);
  double shift[2];
  for (int p = 0; p < 2; ++p) {
    const double u = qv_rand() / 32768.0;
    const int f = qv_rand() % 2;
    const double range = p == 0 ? 5.0 : INF;
    shift[p] = 0.5 * std::min(0.5 * range, 1.0) * 0.0002 * (f + (f + 1) * u) / 2;
  }
  EXPECT_EQ(w->basicValues[0], 5.0 - shift[0]);  // U moves down
  EXPECT_EQ(w->basicValues[1], shift[1]);        // L moves up
  EXPECT_EQ(w->basicMark[0], 'N');
  EXPECT_EQ(w->basicMark[1], 'N');
  // Each shift times the basic column lands in the row shifts: x2 has 2 in
  // row 0 and 1 in row 1; the logical of row 1 has 1 there.
  EXPECT_DOUBLE_EQ(w->rowShift[0], -2.0 * shift[0]);
  EXPECT_DOUBLE_EQ(w->rowShift[1], -shift[0] + shift[1]);

  // A position strictly inside is left alone, its draws still made.
  SimplexWork* v = make();
  ASSERT_NE(v, nullptr);
  perturbable_basis(v);
  v->basicMark[0] = 'N';
  qv_srand(11);
  spx_primal_perturb(v);
  EXPECT_EQ(v->basicValues[0], 5.0);
  EXPECT_EQ(v->basicValues[1], shift[1]);
}

TEST_F(PrimalStepTest, PerturbationSizeHalvesEveryThirdStart) {
  struct Case {
    int32_t countBefore;
    double sizeAfter;
  };
  const Case cases[] = {{0, 0.0002}, {1, 0.0002}, {3, 0.0001}, {4, 0.0002}, {6, 0.0001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countBefore);
    SimplexWork* w = make();
    ASSERT_NE(w, nullptr);
    w->perturbCount = c.countBefore;
    spx_primal_perturb(w);
    EXPECT_EQ(w->stepTol, c.sizeAfter);
    EXPECT_EQ(w->perturbCount, c.countBefore + 1);
  }
  // A restart is announced only from print level 2, with the size in force.
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->perturbActive = 1;
  w->printLevel = 1;
  capture_begin();
  spx_primal_perturb(w);
  EXPECT_EQ(capture_end(), "");
  w->printLevel = 2;
  capture_begin();
  spx_primal_perturb(w);
  EXPECT_EQ(capture_end(), "Restarting primal perturbation ptval=2.000000e-04\n");
}

TEST_F(PrimalStepTest, DegeneracyRule) {
  struct Case {
    const char* name;
    int32_t factorCount;
    int32_t weightMode;
    int32_t wfact;
    int32_t degenerate;  // of 20 iterations since the check
    double stepTol;
    bool perturbs;
    bool storesCheck;
  };
  const Case cases[] = {
      {"degenerate, odd count", 3, 0, 0, 19, 0.0002, true, true},
      {"even count", 4, 0, 0, 19, 0.0002, false, false},
      {"90 percent is not more", 3, 0, 0, 18, 0.0002, false, true},
      {"lists, decision pending", 3, 0, 5, 19, 0.0002, false, false},
      {"devex ignores the reason", 3, 2, 5, 19, 0.0002, true, true},
      {"size used up", 3, 0, 0, 20, 1e-12, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimplexWork* w = make();
    ASSERT_NE(w, nullptr);
    w->printLevel = 1;
    w->refactorCount = c.factorCount;
    w->weightMode = c.weightMode;
    w->wfact = c.wfact;
    w->pivots = 30;
    w->pivotsAtCheck = 10;
    w->degenerateTotal = 5 + c.degenerate;
    w->degenerateAtCheck = 5;
    w->stepTol = c.stepTol;
    capture_begin();
    spx_primal_degeneracy_rule(w);
    const std::string out = capture_end();
    EXPECT_EQ(w->perturbActive, c.perturbs ? 1 : 0);
    if (c.perturbs) {
      EXPECT_EQ(out, "too many degenerate iterations.(" + std::to_string(c.degenerate) +
                         "/20)\nStarting primal perturbation\n");
    } else {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(w->pivotsAtCheck, c.storesCheck ? 30 : 10);
    EXPECT_EQ(w->degenerateAtCheck, c.storesCheck ? w->degenerateTotal : 5);
  }
}

// ---------------------------------------------------------------------------
// Pricing scheme choice and the refactorization step

TEST_F(PrimalStepTest, SchemeChoiceMovesBetweenListsAndDevex) {
  // Candidate lists with more iterations than variables: devex, weights
  // from the reference framework.
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(spx_refactor(w), SPX_BUPDATE_DONE);
  w->printLevel = 1;
  w->weightMode = 0;
  w->wfact = 2;
  w->pivots = 5;
  w->pivotsAtCheck = 4;
  for (int32_t j = 0; j < 4; ++j) w->varWeights[j] = 7.0;
  capture_begin();
  spx_primal_choose_scheme(w);
  EXPECT_EQ(capture_end(), "Switch to devex\n");
  EXPECT_EQ(w->weightMode, 2);
  EXPECT_EQ(w->varWeights[0], 1.0);
  EXPECT_EQ(w->varWeights[1], 1.0);
  EXPECT_EQ(w->varWeights[2], 0.0);
  EXPECT_EQ(w->varWeights[3], 0.0);

  // Devex on a feasible basis with little degeneracy: partial, once.
  w->partialSwitch = 1;
  w->npinf = 0;
  w->pivots = 3;
  w->pivotsAtCheck = 2;
  capture_begin();
  spx_primal_choose_scheme(w);
  EXPECT_EQ(capture_end(), "Switch to partial\n");
  EXPECT_EQ(w->weightMode, 0);
  EXPECT_EQ(w->partialSwitch, 2);

  // No change without a refactorization, after a decision's refactorization,
  // before the first iteration or without iterations since the check.
  struct Hold {
    int32_t wfact;
    int32_t pivots;
    int32_t pivotsAtCheck;
  };
  const Hold holds[] = {{0, 5, 4}, {5, 5, 4}, {2, 0, 0}, {2, 5, 5}};
  for (const Hold& h : holds) {
    w->weightMode = 0;
    w->wfact = h.wfact;
    w->pivots = h.pivots;
    w->pivotsAtCheck = h.pivotsAtCheck;
    spx_primal_choose_scheme(w);
    EXPECT_EQ(w->weightMode, 0);
  }
}

TEST_F(PrimalStepTest, RefactorStepTakesPendingCostChanges) {
  SimplexWork* w = make();
  ASSERT_NE(w, nullptr);
  w->wfact = 1;
  w->dualState = 1;
  EXPECT_EQ(spx_primal_refactor(w), 0);
  EXPECT_EQ(w->refactorCount, 2);
  EXPECT_EQ(w->dualState, 2);
  // The reason stays for the value update to see.
  EXPECT_EQ(w->wfact, 1);
}

TEST_F(PrimalStepTest, RefactorStepGivesUpOnABasisThatNeverFactorizes) {
  // An empty column basic on the slack basis: the factor keeps asking to
  // be called again; the step stops with a failure instead of looping.
  Lp lp;
  lp.row('L', 1).row('L', 1);
  lp.col(1, 0, INF, {{0, 1}}).col(1, 0, INF, {});
  SimplexWork* w = make(lp);
  ASSERT_NE(w, nullptr);
  w->basisStatus[1] = 1;
  w->basisStatus[3] = SPX_AT_LOWER;
  w->basisHead[1] = 1;
  w->slackBasis = 1;
  w->wfact = 1;
  w->printLevel = 2;
  capture_begin();
  const int rc = spx_primal_refactor(w);
  const std::string out = capture_end();
  EXPECT_EQ(rc, SPX_BUPDATE_FAILED);
  EXPECT_NE(out.find("Out of memory or numeric difficulty (3).\n"), std::string::npos);
}

}  // namespace
