// The progress check: callback period, forced calls, stop requests, the time
// limit, the library's progress hook and the interrupt flag.
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <csignal>
#include <limits>

#include <signal.h>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/runctl.h"
#include "clib/base/spx_params.h"

namespace {

// What a progress callback saw.
struct Calls {
  int count = 0;
  int location = -1;
  QuorvModel* model = nullptr;
  int queryState = 99;
  int result = 0;
};

int counting_cb(QuorvModel* m, int location, void* data) {
  Calls* c = static_cast<Calls*>(data);
  ++c->count;
  c->location = location;
  c->model = m;
  c->queryState = m->queryState;
  return c->result;
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(QVsetCallback(model_, counting_cb, &calls_), 0);
    // The interrupt handler is process-wide: put back whatever was there.
    sigaction(SIGINT, nullptr, &savedInt_);
    sigaction(SIGQUIT, nullptr, &savedQuit_);
  }
  void TearDown() override {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  void set_frequency(double seconds) {
    ASSERT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_CALLBACKFREQ, seconds), 0);
  }
  int check(int location = CB_LOC_PRIMAL, int force = 0, int timeLimit = -1) {
    return runctl_check_progress(model_, timer_now(), timeLimit, location, force);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  Calls calls_;
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
};

TEST_F(ProgressTest, EveryCheckCallsWhenThePeriodIsZero) {
  set_frequency(0.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(check(CB_LOC_MIP), 0);
  EXPECT_EQ(calls_.count, 5);
  EXPECT_EQ(calls_.location, CB_LOC_MIP);
  EXPECT_EQ(calls_.model, model_);
}

// Whether a check calls, by callback period and force flag. The model was
// just created, so its last callback lies (almost) no processor time back.
TEST_F(ProgressTest, CallbackPeriodAndForceFlag) {
  const struct {
    double frequency;
    int force;
    int calls;
  } cases[] = {
      {0.0, 0, 1},
      {1e9, 0, 0},
      {1e9, 1, 1},
      {-1.0, 0, 0},
      {-1.0, 1, 1},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frequency " << c.frequency << " force " << c.force);
    calls_.count = 0;
    model_->LPPam->callbackFreq = c.frequency;
    model_->lastCallbackCpu = timer_cpu_now();
    EXPECT_EQ(check(CB_LOC_DUAL, c.force), 0);
    EXPECT_EQ(calls_.count, c.calls);
  }
}

TEST_F(ProgressTest, PeriodCountsFromTheLastCall) {
  set_frequency(1000.0);
  // The last call lies far back in processor time: the next check is due,
  // and it starts a new period.
  Timestamp longAgo = timer_cpu_now();
  longAgo.seconds -= 100000;
  model_->lastCallbackCpu = longAgo;
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(calls_.count, 1);
  EXPECT_GT(model_->lastCallbackCpu.seconds, longAgo.seconds);
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(calls_.count, 1);
}

TEST_F(ProgressTest, CallbackAnswerBecomesANegativeStopValue) {
  set_frequency(0.0);
  const struct {
    int answer;
    int result;
  } cases[] = {{0, 0}, {5, -5}, {-5, -5}, {1, -1}, {INT_MAX, -INT_MAX}, {INT_MIN, INT_MIN}};
  for (const auto& c : cases) {
    calls_.result = c.answer;
    EXPECT_EQ(check(), c.result) << "answer " << c.answer;
  }
}

TEST_F(ProgressTest, EndOfSolveIsNotReportedWhileTheBranchAndBoundRuns) {
  const struct {
    int mipActive;
    int location;
    int calls;
  } cases[] = {
      {1, CB_LOC_SOLVE_END, 0},
      {0, CB_LOC_SOLVE_END, 1},
      {1, CB_LOC_MIP, 1},
  };
  for (const auto& c : cases) {
    calls_.count = 0;
    model_->LPPam->mipActive = c.mipActive;
    EXPECT_EQ(check(c.location, 1), 0);
    EXPECT_EQ(calls_.count, c.calls) << "mipActive " << c.mipActive << " at " << c.location;
  }
  model_->LPPam->mipActive = 0;
}

// The time limit counts whole seconds of wall-clock time from the solver's
// start stamp; the stamps here lie in the past, so no test waits.
TEST_F(ProgressTest, TimeLimit) {
  set_frequency(-1.0);  // no callback unless a case forces one
  const struct {
    int secondsAgo;
    int limit;
    int answer;  // of the callback, when forced
    int force;
    int result;
  } cases[] = {
      {0, 0, 0, 0, 1},       // a limit of 0 is reached at once
      {10, 0, 0, 0, 1},
      {10, 5, 0, 0, 1},      // wall-clock seconds, not processor time
      {10, 10, 0, 0, 1},
      {10, 100000, 0, 0, 0},
      {10, -1, 0, 0, 0},     // no limit
      {10, 5, 3, 1, -3},     // a callback asking to stop comes first
      {10, 5, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.secondsAgo << " s ago, limit " << c.limit);
    calls_.result = c.answer;
    Timestamp start = timer_now();
    start.seconds -= c.secondsAgo;
    EXPECT_EQ(runctl_check_progress(model_, start, c.limit, CB_LOC_PRIMAL, c.force), c.result);
  }
}

TEST_F(ProgressTest, QueriesFromTheCallbackAnswerAsTheModelAllows) {
  set_frequency(0.0);
  const int states[] = {0, -1};
  for (int state : states) {
    model_->cbQueryState = state;
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(calls_.queryState, state);
    EXPECT_EQ(model_->queryState, 0);
  }
}

struct HookCalls {
  int count = 0;
  QuorvModel* model = nullptr;
  void* data = nullptr;
};
HookCalls g_hook;
int hook(QuorvModel* m, int, void* data) {
  ++g_hook.count;
  g_hook.model = m;
  g_hook.data = data;
  return 7;  // ignored
}

TEST_F(ProgressTest, ProgressHookRunsForTheModelOrItsOwner) {
  set_frequency(0.0);
  int ownerData = 0;
  ASSERT_EQ(QVsetCallback(model_, nullptr, &ownerData), 0);
  model_->progressHook = hook;

  // Without a callback the hook still runs, and its answer decides nothing.
  g_hook = {};
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(g_hook.count, 1);
  EXPECT_EQ(g_hook.model, model_);
  EXPECT_EQ(g_hook.data, &ownerData);

  // A working model reaches its owner's hook with the owner's data, and its
  // own callback keeps deciding the result.
  int code = -1;
  QuorvModel* worker = QVcreateModel(env_, &code);
  ASSERT_NE(worker, nullptr);
  model_make_working(worker, model_);
  worker->LPPam->callbackFreq = 0.0;
  Calls workerCalls;
  workerCalls.result = 2;
  ASSERT_EQ(QVsetCallback(worker, counting_cb, &workerCalls), 0);
  g_hook = {};
  EXPECT_EQ(runctl_check_progress(worker, timer_now(), -1, CB_LOC_IIS, 1), -2);
  EXPECT_EQ(g_hook.count, 1);
  EXPECT_EQ(g_hook.model, model_);
  EXPECT_EQ(g_hook.data, &ownerData);
  EXPECT_EQ(workerCalls.count, 1);
  EXPECT_EQ(workerCalls.queryState, -1);  // a working model's queries answer 2009
  EXPECT_EQ(QVdeleteModel(&worker), 0);
}

TEST_F(ProgressTest, ClearsFloatingPointExceptionFlags) {
  set_frequency(-1.0);
  std::feraiseexcept(FE_DIVBYZERO | FE_INEXACT);
  ASSERT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST_F(ProgressTest, InterruptIsReportedOnceWhileAllowed) {
  set_frequency(-1.0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_ALLOW_CNTRLBREAK, 1), 0);  // installs
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(runctl_interrupt_flag(), 1);
  EXPECT_EQ(check(), -1);
  EXPECT_EQ(runctl_interrupt_flag(), 0);
  EXPECT_EQ(check(), 0);
  // The handler was installed afresh: the next Ctrl-C is caught again.
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(check(), -1);
}

TEST_F(ProgressTest, InterruptIsIgnoredWhileNotAllowedAndClearedWhenAllowedAgain) {
  set_frequency(-1.0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_ALLOW_CNTRLBREAK, 1), 0);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_ALLOW_CNTRLBREAK, 0), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);  // the handler stays installed
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(runctl_interrupt_flag(), 1);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_ALLOW_CNTRLBREAK, 1), 0);
  EXPECT_EQ(runctl_interrupt_flag(), 0);
  EXPECT_EQ(check(), 0);
}

// Creating an environment and a model and checking progress, although the
// parameter's default allows Ctrl-C, installs no handler: until a setter
// asks for it, Ctrl-C keeps the platform's effect.
TEST(ProgressDeathTest, NoHandlerUntilASetterAsksForIt) {
  EXPECT_EXIT(
      {
        runctl_install_interrupt();  // clear a flag left by earlier tests
        std::signal(SIGINT, SIG_DFL);
        int code = -1;
        QuorvEnv* env = QVcreateEnv(&code, nullptr);
        QuorvModel* model = QVcreateModel(env, &code);
        model->LPPam->callbackFreq = 0.0;
        for (int i = 0; i < 3; ++i) runctl_check_progress(model, timer_now(), -1, 0, 1);
        std::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(ProgressNullModel, OnlyTheTimeLimitCounts) {
  Timestamp start = timer_now();
  start.seconds -= 5;
  EXPECT_EQ(runctl_check_progress(nullptr, start, 1, 0, 1), 1);
  EXPECT_EQ(runctl_check_progress(nullptr, start, -1, 0, 1), 0);
}

}  // namespace
