// The solver link's first layer: options passed as library parameters (to a
// stand-in that records the setters), the library environment of a context,
// the progress callbacks and solver status over real library solves, the
// call layer's counting helpers and the scalar instruction lists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/solve/apicall.h"
#include "engine/solve/passparm.h"
#include "engine/generate/scalarlist.h"
#include "engine/solve/tlvprogress.h"
#include "engine_fixture.h"

namespace {

using enginetest::EngineTest;
using telvar::TlvContext;

// ---- a stand-in for the library's setters ----
struct SetterCall {
  char where;  // 'E' environment, 'M' model
  int32_t number;
  double value;
};
std::vector<SetterCall> gCalls;
int32_t gRefusal = 0;  // code every setter answers

// The recorders ignore the environment and model pointers, so a pass can be examined without a
// loaded model.
int32_t recEnvInt(QuorvEnv *, int32_t n, int32_t v) {
  gCalls.push_back({'E', n, double(v)});
  return gRefusal;
}
int32_t recEnvDou(QuorvEnv *, int32_t n, double v) {
  gCalls.push_back({'E', n, v});
  return gRefusal;
}
int32_t recModelInt(QuorvModel *, int32_t n, int32_t v) {
  gCalls.push_back({'M', n, double(v)});
  return gRefusal;
}
int32_t recModelDou(QuorvModel *, int32_t n, double v) {
  gCalls.push_back({'M', n, v});
  return gRefusal;
}
// The functions are matched by position: environment before model, and integer before double
// within each.
const telvar::ParamSetters kRecorder{recEnvInt, recEnvDou, recModelInt, recModelDou};

// The last value a parameter received at one place; NaN-free sentinel when never set.
constexpr double kNotSet = -123456.0;
// The last value wins, as it would in the library, because one pass may set the same parameter
// more than once.
double lastSet(char where, int32_t number) {
  double v = kNotSet;
  for (const SetterCall &c : gCalls)
    if (c.where == where && c.number == number) v = c.value;
  return v;
}
// Needed beside lastSet to show that a parameter was left alone or set twice.
int countSet(char where, int32_t number) {
  int n = 0;
  for (const SetterCall &c : gCalls) n += c.where == where && c.number == number;
  return n;
}

// ---- host services that count the progress reports ----
struct ProgressSeen {
  int solveCalls = 0, genCalls = 0, windozCalls = 0;
  // Copies, because the engine goes on changing the one block it hands to the host.
  std::vector<TlvProgressBlock> blocks;
  std::vector<std::vector<double>> values;
  int32_t stopAfter = -1;  // ask to stop at this solve report
  std::vector<int32_t> errors;
};
ProgressSeen gSeen;

int32_t seenNwatsupc(void **, TlvProgressBlock *block, double *values) {
  ++gSeen.solveCalls;
  gSeen.blocks.push_back(*block);
  // Keeps the first four values, so the array passed in must hold at least that many.
  gSeen.values.emplace_back(values, values + 4);
  // The counter has already been raised, so stopAfter = 0 asks for a stop at the first report and
  // 2 at the third. The default of -1 lets the solve run on.
  if (gSeen.stopAfter >= 0 && gSeen.solveCalls > gSeen.stopAfter) block->stopRequest = 1;
  return 0;
}
int32_t seenWatsupgen(void **, TlvProgressBlock *, double *) {
  ++gSeen.genCalls;
  return 0;
}
int32_t seenWindoz() {
  ++gSeen.windozCalls;
  return 0;
}
void seenError(void **, int32_t *number, const char *, int32_t *) {
  gSeen.errors.push_back(*number);
}

class SolveLinkTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    TlvHostServices s{};
    s.NWATSUPC = seenNwatsupc;
    s.WATSUPGEN = seenWatsupgen;
    s.WINDOZ = seenWindoz;
    s.SIGERROR = seenError;
    // Installed after the base set-up, so that these services are the ones in force; errors in
    // these tests are therefore read from gSeen.
    TLVSETHOSTSERVICES(&s);
    // These records are globals and outlive a test, so each test has to clear them before it
    // starts.
    gSeen = ProgressSeen{};
    gCalls.clear();
    gRefusal = 0;
    int err = 0;
    env_ = QVcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    TlvContext &t = ctx();
    // Every model of these tests comes from the test's own environment.
    if (t.libModel != nullptr) QVdeleteModel(&t.libModel);
    // The context only borrowed env_. Its pointer is cleared so that nothing in the base tear-down
    // reaches the environment deleted on the next line, and the model goes before the environment
    // it was made in.
    if (t.libEnv == env_) t.libEnv = nullptr;
    QVdeleteEnv(&env_);
    EngineTest::TearDown();
  }
  // A small LP in the context's model: max 2x + 3y; x + y <= 4; x + 3y <= 6.
  void loadLp() {
    TlvContext &t = ctx();
    t.libEnv = env_;
    int err = 0;
    t.libModel = QVcreateModel(env_, &err);
    ASSERT_EQ(err, 0);
    // The matrix is stored by columns. begin says that x owns entries 0 and 1 and y entries 2 and
    // 3, so y has 1 in the first row and 3 in the second. The optimum is x = 3, y = 1 with a value
    // of 9.
    const double c[] = {2, 3}, b[] = {4, 6}, a[] = {1, 1, 1, 3};
    const int begin[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
    const double lo[] = {0, 0}, up[] = {1e30, 1e30};
    // The assertion leaves only this helper; a test that calls it carries on after a failed load.
    ASSERT_EQ(QVloadLPData(t.libModel, 2, 2, -1, 0.0, c, b, "LL", 4, begin, nullptr, a,
                           rows, lo, up),
              0);
  }
  QuorvEnv *env_ = nullptr;
};

// ---- options to library parameters ----

TEST_F(SolveLinkTest, OptionPassFollowsTheTableAndItsDerivedValues) {
  TlvContext &t = ctx();
  t.opt.ITRLIM = 0;
  t.opt.CUTAPP = 2;
  t.opt.PRBLVL = 3;
  t.opt.HURDLESET = 0;
  t.opt.GLOBAL = 1;
  t.opt.LNRISE = 3;
  t.opt.TIMLIM = 0;
  telvar::passParamsToApi(t, kRecorder, 0);
  // The checks below index the first records and call back(), so a short list has to stop the test
  // here.
  ASSERT_GE(gCalls.size(), 6u);
  // The first rows, environment before model.
  EXPECT_EQ(gCalls[0].where, 'E');
  EXPECT_EQ(gCalls[0].number, QV_IPARAM_NLP_PRELEVEL);
  EXPECT_EQ(gCalls[0].value, 126);
  EXPECT_EQ(gCalls[1].where, 'M');
  // The first two records carry the same parameter number, once for the environment and once for
  // the model.
  EXPECT_EQ(gCalls[1].number, QV_IPARAM_NLP_PRELEVEL);
  EXPECT_EQ(gCalls[2].number, QV_IPARAM_NLP_SOLVER);
  EXPECT_EQ(gCalls[2].value, 9);
  // The last row is the big-M integrality tolerance on the model.
  EXPECT_EQ(gCalls.back().where, 'M');
  EXPECT_EQ(gCalls.back().number, QV_DPARAM_MIP_BIGM_FOR_INTTOL);
  // An ITRLIM of 0 means no limit and is passed as 2147483640. The three iteration limits go to
  // the model alone.
  for (int32_t p : {QV_IPARAM_SPLEX_ITRLMT, QV_IPARAM_MIP_ITRLIM, QV_IPARAM_NLP_ITRLMT}) {
    EXPECT_EQ(lastSet('M', p), 2147483640) << p;
    EXPECT_EQ(countSet('E', p), 0) << p;
  }
  // A TIMLIM of 0 likewise means no limit, but is passed as -1.
  EXPECT_EQ(lastSet('M', QV_IPARAM_MIP_TIMLIM), -1);
  EXPECT_EQ(lastSet('E', QV_IPARAM_MIP_TIMLIM), -1);
  EXPECT_EQ(lastSet('M', QV_IPARAM_SOLVER_TIMLMT), -1);
  EXPECT_EQ(countSet('E', QV_IPARAM_SOLVER_TIMLMT), 0);
  EXPECT_EQ(lastSet('M', QV_IPARAM_MIP_CUTDEPTH), 8);
  EXPECT_EQ(lastSet('M', QV_IPARAM_MIP_CUTFREQ), 10);
  EXPECT_EQ(lastSet('E', QV_IPARAM_MIP_PRELEVEL), 71);
  // Without a hurdle the cutoff is switched off and its value is not sent at all.
  EXPECT_EQ(lastSet('M', QV_IPARAM_MIP_USECUTOFFOBJ), 0);
  EXPECT_EQ(countSet('M', QV_DPARAM_MIP_CUTOFFOBJ), 0);
  // GLOBAL = 1 forces 1 here although LNRISE is 3; the table in the next test shows LNRISE used
  // when GLOBAL is 0.
  EXPECT_EQ(lastSet('M', QV_IPARAM_NLP_LINEARZ), 1);
  EXPECT_EQ(countSet('E', QV_IPARAM_NLP_LINEARZ), 0);
  EXPECT_EQ(lastSet('M', QV_IPARAM_MIP_NODESELRULE), 4);
  // The solution-type row is set twice: 1 first, then BCROSS.
  EXPECT_EQ(countSet('M', QV_IPARAM_SOLVER_IUSOL), 2);
  EXPECT_EQ(lastSet('M', QV_IPARAM_SOLVER_IUSOL), t.opt.BCROSS);
  // The two solution parameters are complements: whatever BCROSS holds, this one receives 1 -
  // BCROSS.
  EXPECT_EQ(lastSet('M', QV_IPARAM_SOLVER_IPMSOL), 1 - t.opt.BCROSS);
  EXPECT_TRUE(gSeen.errors.empty());
}

TEST_F(SolveLinkTest, DerivedOptionValues) {
  struct Case {
    const char *what;
    // Lambdas without captures convert to a plain function pointer, so the cases can stand in a
    // constant table.
    void (*set)(TlvContext &);
    char where;
    int32_t number;
    double want;
  };
  // The number of local searches depends on the model. Without nonlinear variables it is 1, even
  // with MULTIS at 7. With MULTIS at 0, 4 rows and 8 variables add up to 12 and give 5 searches,
  // but 5 and 8 add up to 13 and give 1. A MULTIS of 3 on a nonlinear model is passed unchanged.
  const Case cases[] = {
      {"PRBLVL 0", [](TlvContext &t) { t.opt.PRBLVL = 0; }, 'M', QV_IPARAM_MIP_PRELEVEL, 510},
      {"PRBLVL 1", [](TlvContext &t) { t.opt.PRBLVL = 1; }, 'M', QV_IPARAM_MIP_PRELEVEL, 0},
      {"PRBLVL 7", [](TlvContext &t) { t.opt.PRBLVL = 7; }, 'M', QV_IPARAM_MIP_PRELEVEL, 638},
      {"CUTAPP 0", [](TlvContext &t) { t.opt.CUTAPP = 0; }, 'E', QV_IPARAM_MIP_CUTFREQ, 0},
      {"CUTAPP 1", [](TlvContext &t) { t.opt.CUTAPP = 1; }, 'E', QV_IPARAM_MIP_CUTFREQ, 1},
      {"CUTAPP 1 depth", [](TlvContext &t) { t.opt.CUTAPP = 1; }, 'E', QV_IPARAM_MIP_CUTDEPTH, 0},
      {"HURDLE 100",
       [](TlvContext &t) {
         t.opt.HURDLESET = 1;
         t.opt.HURDLE = 100;
       },
       'M', QV_DPARAM_MIP_CUTOFFOBJ, 100},
      {"GLOBAL 0 takes LNRISE",
       [](TlvContext &t) {
         t.opt.GLOBAL = 0;
         t.opt.LNRISE = 3;
       },
       'M', QV_IPARAM_NLP_LINEARZ, 3},
      {"DERCMP 3 autoderiv", [](TlvContext &t) { t.opt.DERCMP = 3; }, 'E', QV_IPARAM_NLP_AUTODERIV, 0},
      {"DERCMP 3 difftype", [](TlvContext &t) { t.opt.DERCMP = 3; }, 'E', QV_IPARAM_NLP_DERIV_DIFFTYPE, 3},
      {"DERCMP 2", [](TlvContext &t) { t.opt.DERCMP = 2; }, 'M', QV_IPARAM_NLP_AUTODERIV, 1},
      {"GLBREF 3", [](TlvContext &t) { t.opt.GLBREF = 3; }, 'M', QV_IPARAM_GOP_ALGREFORMMD, 18},
      {"NLPVER 1", [](TlvContext &t) { t.opt.NLPVER = 1; }, 'M', QV_IPARAM_NLP_CONOPT_VER, 2},
      {"NLPVER 2", [](TlvContext &t) { t.opt.NLPVER = 2; }, 'M', QV_IPARAM_NLP_CONOPT_VER, 3},
      {"DBGCLD 4", [](TlvContext &t) { t.opt.DBGCLD = 4; }, 'M', QV_IPARAM_IIS_TOPOPT, 0},
      {"DBGWRM 2", [](TlvContext &t) { t.opt.DBGWRM = 2; }, 'M', QV_IPARAM_IIS_REOPT, 2},
      {"REDUCE 1", [](TlvContext &t) { t.opt.REDUCE = 1; }, 'M', QV_IPARAM_SPLEX_PREP, 2},
      {"BRANPR 1", [](TlvContext &t) { t.opt.BRANPR = 1; }, 'M', QV_IPARAM_MIP_BRANCH_PRIO, 4},
      {"ITRLIM 500", [](TlvContext &t) { t.opt.ITRLIM = 500; }, 'M', QV_IPARAM_NLP_ITRLMT, 500},
      {"linear model: one local search",
       [](TlvContext &t) {
         t.genNonlinearVars = 0;
         t.opt.MULTIS = 7;
       },
       'M', QV_IPARAM_NLP_MAXLOCALSEARCH, 1},
      {"MULTIS 0, 4 rows and 8 variables",
       [](TlvContext &t) {
         t.genNonlinearVars = 2;
         t.opt.MULTIS = 0;
         t.genRowCount = 4;
         t.genVarCount = 8;
       },
       'M', QV_IPARAM_NLP_MAXLOCALSEARCH, 5},
      {"MULTIS 0, 13 rows and variables",
       [](TlvContext &t) {
         t.genNonlinearVars = 2;
         t.opt.MULTIS = 0;
         t.genRowCount = 5;
         t.genVarCount = 8;
       },
       'E', QV_IPARAM_NLP_MAXLOCALSEARCH, 1},
      {"MULTIS 3 on a nonlinear model",
       [](TlvContext &t) {
         t.genNonlinearVars = 1;
         t.opt.MULTIS = 3;
       },
       'M', QV_IPARAM_NLP_MAXLOCALSEARCH, 3},
  };
  for (const Case &c : cases) {
    TlvContext &t = ctx();
    // Each case must start from the same options, or the change made by one would show in the
    // next. The model counts are not part of opt and are cleared separately at the end.
    const telvar::OptionFields saved = t.opt;
    gCalls.clear();
    c.set(t);
    telvar::passParamsToApi(t, kRecorder, 0);
    EXPECT_EQ(lastSet(c.where, c.number), c.want) << c.what;
    t.opt = saved;
    t.genNonlinearVars = t.genRowCount = t.genVarCount = 0;
  }
}

TEST_F(SolveLinkTest, CutLevelsSumTheCutOptions) {
  TlvContext &t = ctx();
  // Twelve options are switched on. The top level, 8190, equals 2 + 4 + ... + 4096, a sum of
  // twelve powers of two; the tree level is lower by the last of them, 4096.
  t.opt.GUBCTS = t.opt.FLWCTS = t.opt.LFTCTS = t.opt.PLOCTS = t.opt.DISCTS = t.opt.KNPCTS =
      t.opt.LATCTS = t.opt.GOMCTS = t.opt.COFCTS = t.opt.GCDCTS = t.opt.OBJCTS = t.opt.BASCTS = 1;
  telvar::passParamsToApi(t, kRecorder, 0);
  EXPECT_EQ(lastSet('E', QV_IPARAM_MIP_CUTLEVEL_TOP), 8190);
  EXPECT_EQ(lastSet('M', QV_IPARAM_MIP_CUTLEVEL_TREE), 4094);
}

TEST_F(SolveLinkTest, TimeLimitPassesWhatIsLeftOfTheRequest) {
  struct Case {
    const char *what;
    // Clock values count hundredths of a second since midnight, while limit and want are in
    // seconds. From 100000 to 105950 is 59.5 seconds.
    int32_t limit, start, now, want;
  };
  // A used-up limit is passed as 1, not as 0 or a negative number, because -1 means no limit.
  const Case cases[] = {
      {"59.5 seconds used", 60, 100000, 105950, 1},
      {"0.4 seconds used", 60, 100000, 100040, 60},
      {"more than the limit used", 60, 100000, 200000, 1},
      {"20 seconds used", 60, 100000, 102000, 40},
      // Started at 23:59:50, now 00:00:30: 40 seconds used.
      {"across midnight", 300, 8639000, 3000, 260},
      {"no limit", 0, 100000, 200000, -1},
  };
  for (const Case &c : cases) {
    TlvContext &t = ctx();
    gCalls.clear();
    t.opt.TIMLIM = c.limit;
    t.solveStartTime = c.start;
    // The last clock reading and the wrap count are kept between calls to notice midnight, so both
    // are set back for each case; a wrap seen in one would add a day to the next.
    t.lastClock = c.start;
    t.clockWrap = 0;
    telvar::passParamsToApi(t, kRecorder, c.now);
    EXPECT_EQ(lastSet('E', QV_IPARAM_MIP_TIMLIM), c.want) << c.what;
    EXPECT_EQ(lastSet('M', QV_IPARAM_MIP_TIMLIM), c.want) << c.what;
    EXPECT_EQ(lastSet('M', QV_IPARAM_SOLVER_TIMLMT), c.want) << c.what;
  }
  // A second pass later in the same request, after midnight was seen once,
  // keeps counting from the request's start.
  TlvContext &t = ctx();
  t.opt.TIMLIM = 300;
  t.solveStartTime = 8639000;
  t.lastClock = 8639000;
  t.clockWrap = 0;
  // Ten seconds before midnight plus ten after it make 20 used, leaving 280. The second reading is
  // later than the first, so no further day is added and 30 used leave 270. Counting midnight
  // twice would use up the whole limit.
  EXPECT_EQ(telvar::remainingSeconds(t, 1000), 280);
  EXPECT_EQ(telvar::remainingSeconds(t, 2000), 270);
}

TEST_F(SolveLinkTest, RefusedSettersGiveOneMessageAndThePassGoesOn) {
  TlvContext &t = ctx();
  gRefusal = 2012;
  telvar::passParamsToApi(t, kRecorder, 0);
  gRefusal = 0;
  const std::size_t all = gCalls.size();
  // All setters refuse, yet one message is sent. It names the first setter that failed, which is
  // the integer setter of the environment, and carries the library's code.
  EXPECT_EQ(gSeen.errors, std::vector<int32_t>{191});
  EXPECT_EQ(t.errNum1, 2012);
  EXPECT_EQ(std::string(t.messageText, 20), "QVsetEnvIntParameter");
  // Every setter ran although the first one failed.
  gCalls.clear();
  telvar::passParamsToApi(t, kRecorder, 0);
  EXPECT_EQ(gCalls.size(), all);
  // Still the one message from before: a pass without refusals reports nothing.
  EXPECT_EQ(gSeen.errors.size(), 1u);
}

TEST_F(SolveLinkTest, LibraryAcceptsEveryParameterOfThePass) {
  loadLp();
  TlvContext &t = ctx();
  // Uses the library's own setters, so a parameter number or value that the library rejects shows
  // up here as an error.
  telvar::PASSPARAMSTOAPI(t);
  EXPECT_TRUE(gSeen.errors.empty());
}

TEST_F(SolveLinkTest, CreateQuorvReplacesTheEnvironment) {
  TlvContext &t = ctx();
  // CREATEQUORV deletes the environment it finds in the context. The existing one is set aside
  // first and put back at the end, so it outlives the test.
  QuorvEnv *mine = t.libEnv;  // the engine's own, or none before a run
  t.libEnv = nullptr;
  ASSERT_EQ(telvar::CREATEQUORV(t), 1);
  ASSERT_NE(t.libEnv, nullptr);
  EXPECT_EQ(t.libModel, nullptr);
  QuorvEnv *first = t.libEnv;
  int err = 0;
  t.libModel = QVcreateModel(first, &err);
  // A second creation deletes the first environment (and its model).
  ASSERT_EQ(telvar::CREATEQUORV(t), 1);
  // The model belonged to the deleted environment, so its pointer must be cleared as well, or the
  // tear-down would delete it a second time.
  EXPECT_EQ(t.libModel, nullptr);
  EXPECT_NE(t.libEnv, nullptr);
  QVdeleteEnv(&t.libEnv);
  t.libEnv = mine;
}

// ---- progress callbacks and status ----

TEST_F(SolveLinkTest, ResetPutsTheProgressRecordInItsStartState) {
  TlvContext &t = ctx();
  t.progress.nonzeros = 17;
  t.progress.stopRequest = 1;
  t.progress.status = 3;
  telvar::RESETSOLVERSTATUS(t);
  EXPECT_EQ(t.progress.status, 0);
  EXPECT_EQ(t.progress.stopRequest, 0);
  EXPECT_EQ(t.progress.branches, -1);
  EXPECT_EQ(t.progress.activeNodes, -1);
  EXPECT_EQ(t.progress.nonzeros, 17);  // generation counts survive
  // Entry 4 is left out of the loop because it restarts at 0, while the others tested start at
  // infinity.
  for (int k : {0, 1, 2, 3, 5}) EXPECT_EQ(t.progressValues[k], t.infinity) << k;
  EXPECT_EQ(t.progressValues[4], 0.0);
}

TEST_F(SolveLinkTest, SolveCallbackReportsAContinuousSolveToTheHost) {
  loadLp();
  TlvContext &t = ctx();
  t.solverKind = 4;
  t.genHasObjective = 1;
  // A value left from earlier work: the reports must show -1, since a continuous solve has no
  // branches.
  t.progress.branches = 99;
  // With the callback interval at 0, even a solve as short as this one reports, which the count
  // check below relies on.
  ASSERT_EQ(QVsetModelDouParameter(t.libModel, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
  ASSERT_EQ(telvar::APISETCALLBACK(t.libModel, telvar::TELVCALLBACKSOLVE, &t), 0);
  int32_t status = 0;
  ASSERT_EQ(telvar::APIOPTIMIZE(t.libModel, 0, &status), 0);
  ASSERT_GT(gSeen.solveCalls, 0);
  for (std::size_t k = 0; k < gSeen.blocks.size(); ++k) {
    EXPECT_EQ(gSeen.blocks[k].branches, -1);
    EXPECT_EQ(gSeen.blocks[k].activeNodes, -1);
    EXPECT_EQ(gSeen.blocks[k].solverKind, 4);
    EXPECT_EQ(gSeen.values[k][2], 0.0);
    EXPECT_EQ(gSeen.values[k][3], 0.0);
    EXPECT_GE(gSeen.blocks[k].status, 1);
    EXPECT_LE(gSeen.blocks[k].status, 14);
  }
  // Sends one last report with flag 1 and then puts the flag back to 0. The recorded copy still
  // shows 1 while the context shows 0.
  telvar::UPDATEFINALSOLUTIONSTATUS(t);
  EXPECT_EQ(t.solverStatus, 1);
  EXPECT_EQ(gSeen.blocks.back().flag, 1);
  EXPECT_EQ(t.progress.flag, 0);
  ASSERT_EQ(telvar::APISETCALLBACK(t.libModel, nullptr, nullptr), 0);
}

TEST_F(SolveLinkTest, HostStopRequestEndsTheSolve) {
  loadLp();
  TlvContext &t = ctx();
  t.solverKind = 4;
  gSeen.stopAfter = 0;
  ASSERT_EQ(QVsetModelDouParameter(t.libModel, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
  ASSERT_EQ(telvar::APISETCALLBACK(t.libModel, telvar::TELVCALLBACKSOLVE, &t), 0);
  int32_t status = 0;
  // The request made in the first report travels back through the shared progress block, and the
  // library ends the solve with code 2023.
  EXPECT_EQ(telvar::APIOPTIMIZE(t.libModel, 0, &status), 2023);
  EXPECT_EQ(t.progress.stopRequest, 1);
}

TEST_F(SolveLinkTest, ModelStatusWithoutObjectiveIsFeasible) {
  loadLp();
  TlvContext &t = ctx();
  int32_t status = 0;
  ASSERT_EQ(QVoptimize(t.libModel, 0, &status), 0);
  t.genHasObjective = 1;
  telvar::SETMODELSTATUS(t);
  EXPECT_EQ(t.solverStatus, 1);
  EXPECT_EQ(t.progress.status, 1);
  // The same solved model is read again. Without an objective there is nothing to be optimal for,
  // so status 1 becomes 5.
  t.genHasObjective = 0;
  telvar::SETMODELSTATUS(t);
  EXPECT_EQ(t.solverStatus, 5);
  // With integer variables the MIP status is read; no search ran, so there
  // is none to read and the status stays as it was.
  t.genHasObjective = 1;
  t.genIntegerCount = 1;
  int32_t mip = -1;
  // Checks the premise of the next step: the library must refuse to give a MIP status here.
  EXPECT_NE(QVgetInfo(t.libModel, QV_IINFO_MIP_STATUS, &mip), 0);
  // 9 is only a marker, so that an overwritten status can be told from one left alone.
  t.solverStatus = 9;
  t.progress.status = 9;
  telvar::SETMODELSTATUS(t);
  EXPECT_EQ(t.solverStatus, 9);
  EXPECT_EQ(t.progress.status, 9);
  t.genIntegerCount = 0;
}

TEST_F(SolveLinkTest, GenerationCallbackForAnotherModelOnlyLetsTheHostRun) {
  loadLp();
  TlvContext &t = ctx();
  int err = 0;
  QuorvModel *other = QVcreateModel(env_, &err);
  t.progress.nonzeros = 5;
  // For a model other than the context's own, the callback gives the host a turn through WINDOZ,
  // returns 0 and leaves the progress counts as they were.
  EXPECT_EQ(telvar::TELVCALLBACKGEN(other, 8, &t), 0);
  EXPECT_EQ(gSeen.windozCalls, 1);
  EXPECT_EQ(gSeen.genCalls, 0);
  EXPECT_EQ(t.progress.nonzeros, 5);
  t.progress.stopRequest = 1;
  // For the context's own model the host gets its report, and a pending stop request turns the
  // answer into -1.
  EXPECT_EQ(telvar::TELVCALLBACKGEN(t.libModel, 8, &t), -1);
  EXPECT_EQ(gSeen.genCalls, 1);
  EXPECT_EQ(t.progress.genPhase, 0);
  // The tear-down deletes only the model held by the context, so this one has to be released here.
  QVdeleteModel(&other);
}

// ---- counting helpers and names ----

TEST_F(SolveLinkTest, NamePackingLaysNamesEndToEnd) {
  char text[] = "X\0YY\0Z\0";
  // The names begin at offsets 0, 2 and 5 of the text. It is packed in place, with the names
  // moving left over the terminators.
  char *addresses[] = {text, text + 2, text + 5};
  int32_t ends[3] = {};
  telvar::APINAMEPACK(text, ends, addresses, 3);
  EXPECT_EQ(std::string(text, 4), "XYYZ");
  // ends holds the offset just past each name, so YY runs from 1 up to 3. The packed text is not
  // split by NULs, which makes these offsets the only way to separate the names.
  EXPECT_EQ(ends[0], 1);
  EXPECT_EQ(ends[1], 3);
  EXPECT_EQ(ends[2], 4);
}

TEST_F(SolveLinkTest, NamesOfALoadedModel) {
  TlvContext &t = ctx();
  int err = 0;
  t.libModel = QVcreateModel(env_, &err);
  const double c[] = {1, 1, 1}, b[] = {1}, a[] = {1, 1, 1};
  const int begin[] = {0, 1, 2, 3}, rows[] = {0, 0, 0};
  ASSERT_EQ(QVloadLPData(t.libModel, 1, 3, 1, 0.0, c, b, "L", 3, begin, nullptr, a, rows,
                         nullptr, nullptr),
            0);
  char r1[] = "CAP", v1[] = "X", v2[] = "YY", v3[] = "Z";
  char *rowNames[] = {r1};
  char *varNames[] = {v1, v2, v3};
  ASSERT_EQ(telvar::APILOADROWNAMES(t.libModel, rowNames), 0);
  ASSERT_EQ(telvar::APILOADVARNAMES(t.libModel, varNames), 0);
  char title[256], obj[256], rhs[256], rng[256], bnd[256], rowText[64], varText[64];
  int32_t rowEnds[1] = {}, varEnds[3] = {};
  ASSERT_EQ(telvar::APIGETNAMES(t.libModel, title, obj, rhs, rng, bnd, rowEnds, rowText, varEnds,
                                varText),
            0);
  EXPECT_EQ(std::string(varText, 4), "XYYZ");
  EXPECT_EQ(std::vector<int32_t>(varEnds, varEnds + 3), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(std::string(rowText, 3), "CAP");
  EXPECT_EQ(rowEnds[0], 3);
  int32_t count = -1;
  EXPECT_EQ(telvar::QVgetObjectiveNZCount(t.libModel, count), 0);
  // All three objective coefficients are nonzero. The model is linear, so both nonlinear counts
  // come out as 0.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(telvar::QVgetNLPConstraintCount(t.libModel, count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(telvar::QVgetNLPVarCount(t.libModel, count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(SolveLinkTest, QuadraticCounts) {
  TlvContext &t = ctx();
  int err = 0;
  t.libModel = QVcreateModel(env_, &err);
  const double c[] = {0, 0}, b[] = {4}, a[] = {1, 1};
  const int begin[] = {0, 1, 2}, rows[] = {0, 0};
  ASSERT_EQ(QVloadLPData(t.libModel, 1, 2, 1, 0.0, c, b, "L", 2, begin, nullptr, a, rows,
                         nullptr, nullptr),
            0);
  // Quadratic terms in the objective only: x*x and x*y.
  const int qrows[] = {-1, -1}, q1[] = {0, 0}, q2[] = {0, 1};
  const double qc[] = {2, 1};
  ASSERT_EQ(QVloadQCData(t.libModel, 2, qrows, q1, q2, qc), 0);
  int32_t count = -1;
  EXPECT_EQ(telvar::QVgetQCExpressionCount(t.libModel, count), 0);
  // Expressions are counted by row: the two terms share the objective and make one. Variables are
  // counted once each, so x, which is in both terms, and y make two.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(telvar::QVgetQCVarCount(t.libModel, count), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(SolveLinkTest, GlobalSolveReachesTheLibraryAndMipSlacksNeedAMipSolve) {
  loadLp();
  TlvContext &t = ctx();
  int32_t status = 77;
  // Marker values: a refused call must leave the array as it was.
  double slacks[2] = {5, 5};
  // A linear model is settled by the global solver's one LP solve.
  EXPECT_EQ(telvar::APISOLVEGOP(t.libModel, &status), 0);
  EXPECT_TRUE(status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM) << status;
  // The MIP slacks exist now; a model the MIP search never solved has none.
  EXPECT_EQ(telvar::APIGETMIPSLACKS(t.libModel, slacks), 2009);
  EXPECT_EQ(slacks[0], 5);
}

TEST_F(SolveLinkTest, ModelFileWritersReachTheLibrary) {
  loadLp();
  TlvContext &t = ctx();
  // A linear model keeps no instruction lists: nothing to write as MPI.
  const std::string mpi = ::testing::TempDir() + "solvelink_never.mpi";
  EXPECT_EQ(telvar::APIWRITEMPIFILE(t.libModel, mpi.c_str()), 2009);
  // A null result from fopen shows that the refused write left no file behind.
  EXPECT_FALSE(std::fopen(mpi.c_str(), "r"));
  const std::string text = ::testing::TempDir() + "solvelink_model.qvt";
  EXPECT_EQ(telvar::APIWRITEQUORVFILE(t.libModel, text.c_str()), 0);
  // Removing the file cleans up and also proves that it was written, since remove returns 0 only
  // for a file it could delete.
  EXPECT_EQ(std::remove(text.c_str()), 0);
}

// ---- scalar instruction lists ----

TEST_F(SolveLinkTest, WordListGrowth) {
  TlvContext &t = ctx();
  int32_t error = -1;
  telvar::CHECKFREEINS(nullptr, t, 8, error);
  EXPECT_EQ(error, 0);
  // Growth takes twice the words needed but at least 1024: 8 gives 1024, whereas 600 on an empty
  // list gives 1200 further down.
  EXPECT_EQ(t.scalar.wordCapacity, 1024);
  for (int k = 0; k < 1020; ++k) telvar::ADDSCALARINS(nullptr, t, k);
  telvar::CHECKFREEINS(nullptr, t, 4, error);  // exactly full: no growth
  EXPECT_EQ(t.scalar.wordCapacity, 1024);
  // 1020 words are in use, so 8 more would need 1028 and the list grows to (8 + 1024) * 2 = 2064.
  telvar::CHECKFREEINS(nullptr, t, 8, error);
  EXPECT_EQ(t.scalar.wordCapacity, (8 + 1024) * 2);
  // Words are numbered from 1, so word 1020 holds the last value added, 1019.
  EXPECT_EQ(telvar::scalarWord(t, 1020), 1019);  // contents kept
  telvar::FREESCALARLISTS(t);
  EXPECT_EQ(t.scalar.wordCount, 0);
  telvar::CHECKFREEINS(nullptr, t, 600, error);
  EXPECT_EQ(t.scalar.wordCapacity, 1200);
  telvar::FREESCALARLISTS(t);
  telvar::FREESCALARLISTS(t);  // a second release does nothing
  EXPECT_EQ(t.scalar.words, nullptr);
  EXPECT_EQ(t.scalar.wordCapacity, 0);
}

TEST_F(SolveLinkTest, EqualNumbersAreStoredTwice) {
  TlvContext &t = ctx();
  int32_t error = 0;
  telvar::CHECKFREEINS(nullptr, t, 8, error);
  t.scalar.numberBase = 10;
  for (int k = 0; k < 2; ++k) {
    // Each round adds two words, the code and the place of its number, so the places are in words
    // 2 and 4.
    telvar::ADDSCALARINS(nullptr, t, telvar::kInsPushNumber);
    telvar::ADDCONSTTOLIST(nullptr, t, 2.5, error);
    ASSERT_EQ(error, 0);
  }
  EXPECT_EQ(t.scalar.numberCount, 2);
  EXPECT_EQ(t.scalar.numberCapacity, 1024);
  // A place is numberBase plus the count of numbers stored before it: 10 for the first and 11 for
  // the second. Equal values are not merged.
  EXPECT_EQ(telvar::scalarWord(t, 2), 10);
  EXPECT_EQ(telvar::scalarWord(t, 4), 11);
  EXPECT_EQ(telvar::scalarNumber(t, 2), 2.5);
  telvar::FREESCALARLISTS(t);
  EXPECT_EQ(t.scalar.numberBase, 0);
}

TEST_F(SolveLinkTest, CodeDisplayNames) {
  // Names are padded with blanks to 16 characters, and the comparison includes the padding. Two
  // different codes, 1054 and 1070, share the name USER, so a name does not lead back to one code.
  EXPECT_EQ(telvar::scalarCodeName(1000), "NOOP            ");
  EXPECT_EQ(telvar::scalarCodeName(1032), "E               ");
  EXPECT_EQ(telvar::scalarCodeName(1054), "USER            ");
  EXPECT_EQ(telvar::scalarCodeName(1070), "USER            ");
  EXPECT_EQ(telvar::scalarCodeName(1062), "PUSHNUM         ");
  EXPECT_EQ(telvar::scalarCodeName(1076), "MULTMULT        ");
}

}  // namespace
