// A solve takes the same path however fast the machine is: the effort
// budgets of the search (the root cut loop's, the heuristics', the node
// LPs' method switch) count the solver's own work, and only the caller's
// time limits read the wall clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "quorv.h"
#include "support/sanitized.h"

namespace {

// How much slower the slow machine is than the one the test runs on. The
// sanitizers already slow a solve about tenfold, so there the clock runs
// four times fast: a machine forty times slower than the normal build's.
// The one wall-clock rule left in the search's path, the whole-second
// deadline of an LP solved from a basis (elapsed whole seconds plus an
// allowance of at least one), refuses an LP whose two readings of the
// clock straddle a second's end; the faster the clock, the more such ends a
// solve meets, and at four hundred times the normal build's pace lseu's
// path differs.
constexpr int64_t kSlowFactor = QUORV_ASAN ? 4 : 40;

// The wall clock as the slow machine sees it, counted from the first
// reading.
Timestamp slow_machine_clock() {
  static const Timestamp origin = timer_wall_clock();
  const Timestamp d = timer_diff(timer_wall_clock(), origin);
  const int64_t ms = kSlowFactor * (static_cast<int64_t>(d.seconds) * 1000 + d.milliseconds);
  return timer_add(origin, timer_from_milliseconds(ms));
}

struct ClockScope {
  explicit ClockScope(TimerClockHook hook) { timer_set_clock_hook(hook); }
  ~ClockScope() { timer_set_clock_hook(nullptr); }
};

struct Path {
  int rc = -1;
  double obj = 0;
  int branches = -1;
  int lps = -1;
  int cuts = -1;
  int cut_passes = -1;
  int iterations = -1;
  std::vector<double> x;          // the point found
  std::vector<int64_t> work_ms;   // the work clock at each LP solve of the search
};

// The progress callback of the engine: it asks the search's running figures
// at every call and never asks to stop.
int engine_like_callback(QuorvModel* model, int location, void* calls) {
  ++*static_cast<int*>(calls);
  int32_t i = 0;
  double d = 0;
  QVgetQuickbackInfo(model, location, QV_IINFO_CUR_STATUS, &i);
  QVgetQuickbackInfo(model, location, QV_IINFO_CUR_ITER, &i);
  QVgetQuickbackInfo(model, location, QV_DINFO_SUB_PINF, &d);
  QVgetQuickbackInfo(model, location, QV_DINFO_SUB_OBJ, &d);
  QVgetQuickbackInfo(model, location, QV_IINFO_CUR_BRANCH_COUNT, &i);
  QVgetCallbackInfo(model, location, QV_DINFO_CUR_OBJ, &d);
  QVgetCallbackInfo(model, location, QV_DINFO_CUR_BEST_BOUND, &d);
  QVgetCallbackInfo(model, location, QV_IINFO_CUR_ACTIVE_COUNT, &i);
  return 0;
}

// How the sample is solved besides its presolve level: the engine's way
// gives a start point of zeros and installs its progress callback with the
// given period (negative: only where the search forces a call).
struct Caller {
  bool engine = false;
  double callback_period = 0.5;
  int* calls = nullptr;
  QuorvEnv* env = nullptr;        // none: a fresh environment of its own
  bool read_work_clock = false;   // Path::work_ms
};

// The search's LP solve with the work clock read first: what the effort
// budgets see at that moment.
int reading_optimize(QuorvModel* model, int method, void* readings) {
  const Timestamp t = timer_work_now();
  static_cast<std::vector<int64_t>*>(readings)->push_back(int64_t{t.seconds} * 1000 +
                                                          t.milliseconds);
  return QVoptimize(model, method, nullptr);
}

Path solve_sample(const std::string& name, int presolve_level, const Caller& caller = {}) {
  Path p;
  QuorvEnv* env = caller.env != nullptr ? caller.env : QVcreateEnv(&p.rc, nullptr);
  QuorvModel* m = QVcreateModel(env, &p.rc);
  std::string path = QUORV_SAMPLE_DIR;
  path.append("/").append(name).append(".mps");
  if (QVreadMPSFile(m, path.c_str(), 1) == 0) {
    if (presolve_level >= 0) QVsetModelIntParameter(m, QV_IPARAM_MIP_PRELEVEL, presolve_level);
    // The approximate-optimality limit is the caller's time limit and reads
    // the wall clock: under the slow clock of a sanitizer build it would end
    // the slow solve early.
    QVsetModelIntParameter(m, QV_IPARAM_MIP_AOPTTIMLIM, -1);
    if (caller.engine) {
      int32_t n = 0;
      QVgetInfo(m, QV_IINFO_NUM_VARS, &n);
      const std::vector<double> start(static_cast<size_t>(n), 0.0);
      QVloadVarStartPoint(m, start.data());
      QVsetModelDouParameter(m, QV_DPARAM_CALLBACKFREQ, caller.callback_period);
      QVsetCallback(m, engine_like_callback, caller.calls);
    }
    int status = 0;
    if (caller.read_work_clock) bandb_set_optimize_hook(reading_optimize, &p.work_ms);
    p.rc = QVsolveMIP(m, &status);
    bandb_set_optimize_hook(nullptr, nullptr);
    QVgetInfo(m, QV_DINFO_MIP_OBJ, &p.obj);
    QVgetInfo(m, QV_IINFO_MIP_BRANCHCOUNT, &p.branches);
    QVgetInfo(m, QV_IINFO_MIP_LPCOUNT, &p.lps);
    QVgetInfo(m, QV_IINFO_MIP_SIM_ITER, &p.iterations);
    QVgetInfo(m, QV_IINFO_MIP_NUM_TOTAL_CUTS, &p.cuts);
    if (m->mipsol != nullptr) p.cut_passes = m->mipsol->cutPassCount;
    int32_t n = 0;
    QVgetInfo(m, QV_IINFO_NUM_VARS, &n);
    p.x.assign(static_cast<size_t>(n), 0.0);
    if (QVgetMIPPrimalSolution(m, p.x.data()) != 0) p.x.clear();
  }
  QVdeleteModel(&m);
  if (caller.env == nullptr) QVdeleteEnv(&env);
  return p;
}

struct RepeatCase {
  const char* name;
  int presolve_level;  // 0: off; -1: the default
  double optimum;
  // What repeats between the two runs. p0201's strong branching runs up to
  // a hundred probe re-solves under one trial's deadline of whole
  // wall-clock seconds: where a second ends among them, the last re-solves
  // are refused and a few iterations are not made, in one run and not in
  // the next. On a busy machine (the suite's other tests on the same
  // cores) a trial takes long enough that this changes the branching, the
  // node cut passes and the LP count too; what must repeat there is the
  // answer. Under the sanitizers p0201 is not compared at all.
  enum Repeats { kWholePath, kAnswer };
  Repeats repeats = kWholePath;
  bool sanitized = true;
};
// The samples whose root cut loop runs under its first-call budget and
// whose heuristics run restricted solves under theirs.
constexpr RepeatCase kRepeatCases[] = {
    {"lseu", 0, 1120},
    {"lseu", -1, 1120},
    {"p0201", -1, 7615, RepeatCase::kAnswer, false},
    {"blend16", -1, 22740},
};
void PrintTo(const RepeatCase& c, std::ostream* os) {
  *os << c.name << " at presolve level " << c.presolve_level;
}

class SolveRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(SolveRepeats, OnASlowMachineToo) {
  const RepeatCase& c = GetParam();
  if (QUORV_ASAN && !c.sanitized) GTEST_SKIP() << "trial deadlines fall among its re-solves";
  const Path fast = solve_sample(c.name, c.presolve_level);
  Path slow;
  {
    ClockScope scope(slow_machine_clock);
    slow = solve_sample(c.name, c.presolve_level);
  }
  ASSERT_EQ(fast.rc, 0);
  EXPECT_NEAR(fast.obj, c.optimum, 1e-6);
  EXPECT_EQ(slow.rc, fast.rc);
  EXPECT_EQ(slow.obj, fast.obj);
  if (c.repeats == RepeatCase::kAnswer) return;
  EXPECT_EQ(slow.cuts, fast.cuts);
  EXPECT_EQ(slow.cut_passes, fast.cut_passes);
  EXPECT_EQ(slow.lps, fast.lps);
  EXPECT_EQ(slow.branches, fast.branches);
  EXPECT_EQ(slow.iterations, fast.iterations);
}

// The callback runs once per period of processor time, so a slow or busy
// machine calls it at other points of the search: what it asks must leave
// the search's path alone. Due at every check against due only where the
// search forces it, on the planner's blend as the engine solves it.
TEST(SolveRepeatsWithCallback, HoweverOftenItIsCalled) {
  int forced_calls = 0, every_calls = 0;
  const Path forced = solve_sample("blend16", -1, {true, -1.0, &forced_calls});
  const Path every = solve_sample("blend16", -1, {true, 0.0, &every_calls});
  ASSERT_EQ(forced.rc, 0);
  EXPECT_NEAR(forced.obj, 22740, 1e-6);
  EXPECT_GT(every_calls, forced_calls);
  EXPECT_EQ(every.obj, forced.obj);
  EXPECT_EQ(every.cuts, forced.cuts);
  EXPECT_EQ(every.lps, forced.lps);
  EXPECT_EQ(every.branches, forced.branches);
  EXPECT_EQ(every.iterations, forced.iterations);
}

// A solve does not depend on what the process solved before it: the work
// clock behind the effort budgets counts every solve on the thread, and
// read as whole milliseconds from where an earlier solve left it, the
// budgets' differences rounded otherwise (bell5 branched a few times more
// after gesa2). The clock each LP solve of the search sees, and with it the
// path, must be the same after another model, in the same environment or a
// fresh one, as in a process that solved nothing before.
struct AfterCase {
  const char* first;
  const char* then;
  bool one_env;  // both models in one environment
};
constexpr AfterCase kAfterCases[] = {
    {"p0548", "lseu", false},
    {"p0201", "lseu", true},
    {"blend16", "p0033", true},
    {"lseu", "lseu", true},
};
void PrintTo(const AfterCase& c, std::ostream* os) {
  *os << c.then << " after " << c.first << (c.one_env ? " in one environment" : "");
}

class SolveRepeatsAfterAnother : public ::testing::TestWithParam<AfterCase> {};

TEST_P(SolveRepeatsAfterAnother, TakesTheSamePath) {
  const AfterCase& c = GetParam();
  Caller reading;
  reading.read_work_clock = true;
  const Path alone = solve_sample(c.then, -1, reading);

  int rc = 0;
  QuorvEnv* env = QVcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  Caller first;
  if (c.one_env) first.env = env;
  const Path before = solve_sample(c.first, -1, first);
  if (c.one_env) reading.env = env;
  const Path after = solve_sample(c.then, -1, reading);
  QVdeleteEnv(&env);

  ASSERT_EQ(before.rc, 0);
  ASSERT_EQ(alone.rc, 0);
  ASSERT_FALSE(alone.work_ms.empty());
  EXPECT_EQ(after.rc, alone.rc);
  EXPECT_EQ(after.obj, alone.obj);
  EXPECT_EQ(after.x, alone.x);
  EXPECT_EQ(after.branches, alone.branches);
  EXPECT_EQ(after.lps, alone.lps);
  EXPECT_EQ(after.iterations, alone.iterations);
  EXPECT_EQ(after.cuts, alone.cuts);
  EXPECT_EQ(after.cut_passes, alone.cut_passes);
  EXPECT_EQ(after.work_ms, alone.work_ms);
}

INSTANTIATE_TEST_SUITE_P(Samples, SolveRepeatsAfterAnother, ::testing::ValuesIn(kAfterCases),
                         [](const ::testing::TestParamInfo<AfterCase>& i) {
                           return std::string(i.param.then) + "_after_" + i.param.first +
                                  (i.param.one_env ? "_one_env" : "");
                         });

INSTANTIATE_TEST_SUITE_P(Samples, SolveRepeats, ::testing::ValuesIn(kRepeatCases),
                         [](const ::testing::TestParamInfo<RepeatCase>& i) {
                           return std::string(i.param.name) +
                                  (i.param.presolve_level == 0 ? "_presolve_off" : "");
                         });

}  // namespace
