// Information inside callbacks, with the solver state set by hand: the
// adjustments by location, the iteration totals of outer solvers, the MIP
// callback's items and the "current" items of QVgetQuickbackInfo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/query_solution.h"
#include "clib/base/gop_params.h"
#include "clib/base/spx_params.h"

namespace {

// Each test writes chosen figures into a model's solution, MIP, global and analysis records, flips
// the flags that say which solver is running, and then checks what the query functions answer for
// a location and an item. The fixture fills the continuous solution for every test, and the add_
// helpers attach further records on request, since the mere presence of a record changes some
// answers. Iteration counts sit in separate decimal places, so a total shows which records went
// into it: 11110 is global 10000, MIP 1000, multistart 100 and the running LP 10. Flags set in one
// step stay set for the next, which is why many tests put them back before going on.
constexpr int ISENT = -7777;
// The two sentinels match no figure stored by the fixture. An output that still holds one was left
// alone by the query, which is a different outcome from a refused query that writes zero.
constexpr double DSENT = -7777.5;

class CallbackInfoTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so the tests can use model_ and its
  // solution record without checking them again.
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    const double c[] = {1, 1, 1};
    const double b[] = {1, 2};
    const int starts[] = {0, 1, 2, 3};
    const int rows[] = {0, 1, 0};
    const double a[] = {1, 1, 1};
    ASSERT_EQ(QVloadLPData(model_, 2, 3, 1, 0.0, c, b, "LL", 3, starts, nullptr, a, rows,
                           nullptr, nullptr),
              0);
    ASSERT_EQ(model_ensure_solution(model_), 0);
    LpSolution& s = *model_->sol;
    // Every objective and infeasibility differs from the others, so a query that reads the
    // neighbouring field fails by value. The pair 1.5 and 2.5 later tells the primal objective
    // from the dual one at location 1.
    s.pobj = 1.5;
    s.dobj = 2.5;
    s.pinfeas = 3.5;
    s.dinfeas = 4.5;
    s.model_status = QV_STATUS_OPTIMUM;
    s.primalStatus = QV_STATUS_OPTIMUM;
    // Three sets of counts live in this one record: the running solve in tens, the carried stages
    // in units and the multistart in hundreds. A simplex total of 11 therefore means 10 plus 1,
    // and 110 means 100 plus 10. New figures should keep to this spacing or the totals become
    // ambiguous.
    s.simIter = 10;
    s.barIter = 20;
    s.nlpIter = 30;
    s.carrySimIter = 1;
    s.carryBarIter = 2;
    s.carryNlpIter = 3;
    s.localSimIter = 100;
    s.localBarIter = 200;
    s.localNlpIter = 300;
    // 9 differs from the optimum status stored above, so a test can see whether the model status
    // came from the local search or from the main solve.
    s.localStatus = 9;
    s.mswPass = 4;
    s.mswPobj = 8.25;
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // Needs the model from SetUp. ASSERT_EQ leaves by a plain return, so this helper and its
  // siblings must return void.
  void add_mip() {
    ASSERT_EQ(model_ensure_mip_solution(model_), 0);
    MipSolution& m = *model_->mipsol;
    m.sim_iter = 1000;
    m.bar_iter = 2000;
    m.nlp_iter = 3000;
    m.MIPstatus = QV_STATUS_FEASIBLE;
    m.MIPobjval = 12.5;
    m.bestbound = 11.5;
    m.PFEAS = 0.5;
    m.LP_count = 7;
    m.Branch_count = 8;
    m.activeNodes = 3;
    // Two counters far apart in the array, 4 and 5, make the expected cut total 9. A sum that
    // stopped before index 14 would give 4.
    m.cutCounts[0] = 4;
    m.cutCounts[14] = 5;
  }
  // Once this record exists it outranks the MIP record in the quick queries made with no inner
  // solve running, so tests add it after the checks that expect MIP figures.
  void add_gop() {
    ASSERT_EQ(model_ensure_gop_solution(model_), 0);
    GopSolution& g = *model_->gopsol;
    g.sim_iter = 10000;
    g.ipm_iter = 20000;
    g.nlp_iter = 30000;
    g.GOPstatus = QV_STATUS_FEASIBLE;
    g.bestobj = 40.5;
    g.value1667 = 0.125;
  }
  void add_iis() {
    ASSERT_EQ(model_new_iis_record(model_), 0);
    IisResult& r = *model_->iisResult;
    r.simIter = 50000;
    r.barIter = 60000;
    r.nlpIter = 70000;
    // Two rows and one bound give the 3 that the quick queries report as the objective. Together
    // with activeNode 6 they give the 9 reported as the best bound.
    r.numIisRows = 2;
    r.numIisBounds = 1;
    r.activeNode = 6;
    r.lpCount = 11;
    r.nlpCount = 12;
    r.mipCount = 13;
  }
  void add_ius() {
    ASSERT_EQ(model_new_ius_record(model_), 0);
    IusResult& r = *model_->iusResult;
    r.numIusCols = 3;
    // The three counts 21, 22 and 23 add up to 66 while the search runs. With the search not
    // running the same item gives 21, the LP count alone.
    r.lpCount = 21;
    r.nlpCount = 22;
    r.mipCount = 23;
  }

  // Plants the sentinel before the query, so the caller can check both the return code and whether
  // the output was touched. The id must be one that yields an int; ask_double is the counterpart
  // for double items.
  int ask_int(int location, int id, int* out) {
    *out = ISENT;
    return QVgetCallbackInfo(model_, location, id, out);
  }
  int ask_double(int location, int id, double* out) {
    *out = DSENT;
    return QVgetCallbackInfo(model_, location, id, out);
  }
  // For queries that must succeed. The check is not fatal, so a failing query is logged with its
  // location and id, and the loop goes on with whatever the output then holds.
  int value(int location, int id) {
    int v = 0;
    EXPECT_EQ(ask_int(location, id, &v), 0) << "location " << location << ", id " << id;
    return v;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// The 2010 for a null output is checked with a valid model, and the 2010 for a null model with a
// valid output, so neither check can hide the other.
TEST_F(CallbackInfoTest, NullArgumentsGive2010) {
  int v = 0;
  EXPECT_EQ(QVgetCallbackInfo(nullptr, 0, QV_IINFO_SIM_ITER, &v), 2010);
  EXPECT_EQ(QVgetCallbackInfo(model_, 0, QV_IINFO_SIM_ITER, nullptr), 2010);
  EXPECT_EQ(QVgetMIPCallbackInfo(nullptr, QV_IINFO_MIP_STATUS, &v), 2010);
  EXPECT_EQ(QVgetQuickbackInfo(nullptr, 0, QV_IINFO_CUR_ITER, &v), 2010);
}

// Location 12 answers the presolve's progress only while it runs.
TEST_F(CallbackInfoTest, PresolveProgressAtLocation12) {
  model_->presolvePasses = 5;
  model_->presolveCount5 = 6;
  // The four counters become 10, 11, 12 and 13 and are read through ids 1902 to 1905, so id 1905
  // gives 10 + 3 = 13. Id 1906 is one past the last counter and gets 2009.
  for (int k = 0; k < 4; ++k) model_->presolveCounts[k] = 10 + k;
  // Running state 2 is refused just as state 0 is: the answer needs exactly 1, not any nonzero
  // value. Refused cases expect the sentinel, so the query must return 2009 without writing.
  const struct {
    int running, id, code, value;
  } cases[] = {{0, 1900, 2009, ISENT}, {2, 1900, 2009, ISENT}, {1, 1900, 0, 5},
               {1, 1901, 0, 6},       {1, 1902, 0, 10},       {1, 1905, 0, 13},
               {1, 1906, 2009, ISENT}, {1, QV_IINFO_SIM_ITER, 2009, ISENT}};
  for (const auto& c : cases) {
    model_->presolveRunning = c.running;
    int v = 0;
    EXPECT_EQ(ask_int(12, c.id, &v), c.code) << c.running << "/" << c.id;
    EXPECT_EQ(v, c.value) << c.running << "/" << c.id;
  }
}

TEST_F(CallbackInfoTest, GenerationProgressAtLocations7To9) {
  model_->genPercent = 42.5;
  model_->genNonzTotal = 70;
  model_->genNonzNl = 30;
  // The nonlinear row and column counts are read from the model itself, not from a generation
  // counter, hence fields of another kind here.
  model_->numNlpRows = 4;
  model_->numNlpCols = 5;
  for (int loc : {7, 8, 9}) {
    double d = 0;
    EXPECT_EQ(ask_double(loc, QV_DINFO_GEN_PERCENT, &d), 0);
    EXPECT_EQ(d, 42.5);
    EXPECT_EQ(value(loc, QV_IINFO_GEN_NONZ_TTL), 70);
    EXPECT_EQ(value(loc, QV_IINFO_GEN_NONZ_NL), 30);
    EXPECT_EQ(value(loc, QV_IINFO_GEN_ROW_NL), 4);
    EXPECT_EQ(value(loc, QV_IINFO_GEN_VAR_NL), 5);
    // The solution does hold an objective of 1.5, yet these locations answer generation items and
    // refuse the solution's.
    EXPECT_EQ(ask_double(loc, QV_DINFO_POBJ, &d), 2009);
  }
  // Elsewhere the generation items are not answered.
  double d = 0;
  EXPECT_EQ(ask_double(10, QV_DINFO_GEN_PERCENT, &d), 2009);
}

TEST_F(CallbackInfoTest, PlainLocations) {
  // Both flags are raised to show that these locations ignore them: the status stays the optimum,
  // not the multistart's 9. The negative locations in the list are treated the same way.
  model_->LPPam->mipActive = 1;
  model_->inMultistart = 1;
  for (int loc : {10, 11, 15, 16, -1, -999}) {
    double d = 0;
    EXPECT_EQ(ask_double(loc, QV_DINFO_POBJ, &d), 0);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(value(loc, QV_IINFO_MODEL_STATUS), QV_STATUS_OPTIMUM);
  }
}

// In the simplex the running solve answers unless an optimize-level callback
// runs; with no work object held the running values are not available.
TEST_F(CallbackInfoTest, SimplexLocations) {
  for (int loc : {0, 1}) {
    // With the flag set, the location answers from the solution record, as in an optimize-level
    // callback. Clearing it below sends the same query to the running simplex, which has no work
    // object here.
    model_->sol->inCallback = 1;
    double d = 0;
    EXPECT_EQ(ask_double(loc, QV_DINFO_DOBJ, &d), 0);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(value(loc, QV_IINFO_SIM_ITER), 10);
    model_->sol->inCallback = 0;
    EXPECT_EQ(ask_double(loc, QV_DINFO_POBJ, &d), 2009);
    // This refusal does write: the sentinel is replaced by zero. The query without a solution
    // record at the end of the test returns the same 2009 but leaves the sentinel in place.
    EXPECT_EQ(d, 0.0);
    int v = 0;
    EXPECT_EQ(ask_int(loc, QV_IINFO_SIM_ITER, &v), 2009);
    EXPECT_EQ(v, 0);
    // Items the simplex does not run keep the plain answer.
    EXPECT_EQ(value(loc, QV_IINFO_BAR_ITER), 20);
  }
  // Without a solution record the first query fails and nothing is written.
  ASSERT_EQ(model_free_solution(model_), 0);
  double d = 0;
  EXPECT_EQ(ask_double(0, QV_DINFO_POBJ, &d), 2009);
  EXPECT_EQ(d, DSENT);
}

// Location 2 by the kit's state: running task (whose failing reads leave the
// plain answer), finished task reported from the solution, or no task.
TEST_F(CallbackInfoTest, BarrierIterationsAtLocation2) {
  model_->sol->pobj = 1.5;
  // State 2 reports 22 barrier iterations, the solution's 20 plus the carried 2. States 0 and 1
  // report the plain 20, state 1 because reading the task fails and the answer already prepared
  // stands.
  const struct {
    int inKit;
    double pobj;
    int barIter;
  } cases[] = {{0, 1.5, 20}, {1, 1.5, 20}, {2, 1.5, 22}};
  for (const auto& c : cases) {
    model_->inKitTask = c.inKit;
    double d = 0;
    EXPECT_EQ(ask_double(2, QV_DINFO_POBJ, &d), 0) << c.inKit;
    EXPECT_EQ(d, c.pobj) << c.inKit;
    EXPECT_EQ(ask_double(2, QV_DINFO_DINFEAS, &d), 0) << c.inKit;
    EXPECT_EQ(d, 4.5) << c.inKit;
    EXPECT_EQ(value(2, QV_IINFO_BAR_ITER), c.barIter) << c.inKit;
    // The carried simplex count is not added in any of the three states: the answer stays 10, not
    // 11.
    EXPECT_EQ(value(2, QV_IINFO_SIM_ITER), 10) << c.inKit;
  }
  model_->inKitTask = 1;
  EXPECT_EQ(value(3, QV_IINFO_SIM_ITER), 10);  // the kit's count cannot be read
  model_->inKitTask = 2;
  double d = 0;
  EXPECT_EQ(ask_double(3, QV_DINFO_PINFEAS, &d), 0);
  EXPECT_EQ(d, 3.5);
  model_->inKitTask = 0;
}

// With the inner flag raised, each count gains its carried part: 10 + 1, 20 + 2 and 30 + 3. The
// flag is tested for being nonzero, so -1 adds the carry just as 1 does.
TEST_F(CallbackInfoTest, NonlinearSolveAddsEarlierStages) {
  for (int loc : {4, 14}) {
    model_->LPPam->flagInnerNlp = 0;
    EXPECT_EQ(value(loc, QV_IINFO_SIM_ITER), 10);
    model_->LPPam->flagInnerNlp = 1;
    EXPECT_EQ(value(loc, QV_IINFO_SIM_ITER), 11);
    EXPECT_EQ(value(loc, QV_IINFO_BAR_ITER), 22);
    EXPECT_EQ(value(loc, QV_IINFO_NLP_ITER), 33);
    model_->LPPam->flagInnerNlp = -1;  // the post-solve pass
    EXPECT_EQ(value(loc, QV_IINFO_NLP_ITER), 33);
  }
  // The same flag has no effect at location 2, where the count stays 10.
  model_->LPPam->flagInnerNlp = 1;
  EXPECT_EQ(value(2, QV_IINFO_SIM_ITER), 10);
  model_->LPPam->flagInnerNlp = 0;
}

// At the continuous locations the totals of the outer solvers include the
// running inner solve: MIP over multistart or LP, global over MIP,
// multistart or LP, the IIS likewise.
TEST_F(CallbackInfoTest, OuterTotalsAtContinuousLocations) {
  add_mip();
  add_gop();
  add_iis();
  // The first four members are the flags to raise, and want is the total expected from the item
  // id. The numbers are written as sums, one term for each record that takes part.
  struct Case {
    int mip, msw, gopWorking, iisRunning;
    int id;
    int want;
  };
  // The nested case is 10000 + 1000 + 100 + 10: every running level adds its own count once. An
  // outer total grows only if its own solver is marked as running, so an active MIP search leaves
  // the global total at 10000 while workingModel is 0.
  const Case cases[] = {
      {0, 0, 0, 0, QV_IINFO_MIP_SIM_ITER, 1000},
      {1, 0, 0, 0, QV_IINFO_MIP_SIM_ITER, 1000 + 10},
      {1, 1, 0, 0, QV_IINFO_MIP_SIM_ITER, 1000 + 100 + 10},
      {1, 0, 0, 0, QV_IINFO_MIP_NLP_ITER, 3000 + 30},
      {0, 1, 0, 0, INFO_MSW_BAR_ITER, 200 + 20},
      {0, 0, 0, 0, INFO_MSW_BAR_ITER, 200},
      {0, 0, 0, 0, QV_IINFO_GOP_SIM_ITER, 10000},
      {0, 0, 1, 0, QV_IINFO_GOP_SIM_ITER, 10000 + 10},
      {0, 1, 1, 0, QV_IINFO_GOP_BAR_ITER, 20000 + 200 + 20},
      {1, 1, 1, 0, QV_IINFO_GOP_SIM_ITER, 10000 + 1000 + 100 + 10},
      {1, 0, 0, 0, QV_IINFO_GOP_SIM_ITER, 10000},
      {0, 0, 0, 0, QV_IINFO_IIS_SIM_ITER, 50000},
      {0, 0, 0, 1, QV_IINFO_IIS_SIM_ITER, 50000 + 10},
      {1, 0, 0, 1, QV_IINFO_IIS_BAR_ITER, 60000 + 2000 + 20},
      {0, 1, 0, 1, QV_IINFO_IIS_NLP_ITER, 70000 + 300 + 30},
  };
  for (int loc : {0, 1, 2, 3, 4, 14}) {
    model_->sol->inCallback = 1;  // the simplex locations answer from the solution
    for (const Case& c : cases) {
      // All four flags are written for every case, so no case depends on the one before it.
      model_->LPPam->mipActive = c.mip;
      model_->inMultistart = c.msw;
      model_->GOPPam->workingModel = c.gopWorking;
      model_->iisResult->searchRunning = c.iisRunning;
      EXPECT_EQ(value(loc, c.id), c.want)
          << "location " << loc << ", id " << c.id << ", mip " << c.mip << ", msw " << c.msw;
    }
    // While the multistart runs, the model status at these locations is localStatus, 9. Clearing
    // the flag brings back the status of the main solve.
    model_->inMultistart = 1;
    EXPECT_EQ(value(loc, QV_IINFO_MODEL_STATUS), 9);
    model_->inMultistart = 0;
    EXPECT_EQ(value(loc, QV_IINFO_MODEL_STATUS), QV_STATUS_OPTIMUM);
  }
  model_->LPPam->mipActive = 0;
  model_->GOPPam->workingModel = 0;
}

// The analysis runs on the owner: its working model sees it running.
TEST_F(CallbackInfoTest, AnalysisRunningOnTheOwner) {
  add_iis();
  int code = -1;
  QuorvModel* work = QVcreateModel(env_, &code);
  ASSERT_NE(work, nullptr);
  // The working model gets its own solution record but no analysis record of its own in this test.
  // The query therefore has to reach the owner to find the IIS counts and the running flag.
  model_make_working(work, model_);
  ASSERT_EQ(model_ensure_solution(work), 0);
  work->sol->simIter = 5;
  // Location 0 refuses the simplex count unless this is set, and the flag is read from the model
  // being queried, not from its owner.
  work->sol->inCallback = 1;
  model_->iisResult->searchRunning = 1;
  int v = 0;
  EXPECT_EQ(QVgetCallbackInfo(work, 0, QV_IINFO_IIS_SIM_ITER, &v), 0);
  // 50000 comes from the owner's record and 5 from the working model's solution. A total of 50010
  // would mean that the owner's solution had been read instead.
  EXPECT_EQ(v, 50000 + 5);
  EXPECT_EQ(QVgetQuickbackInfo(work, 0, QV_IINFO_CUR_STATUS, &v), 0);
  EXPECT_EQ(v, QV_STATUS_INFEASIBLE);
  EXPECT_EQ(QVdeleteModel(&work), 0);
}

TEST_F(CallbackInfoTest, MipLocation) {
  add_mip();
  add_gop();
  add_iis();
  // The step from 10000 to 11000 is the MIP count alone. The running LP's 10 is left out here,
  // unlike at the continuous locations, and neither workingModel nor searchRunning is raised by
  // this test.
  model_->LPPam->mipActive = 0;
  EXPECT_EQ(value(5, QV_IINFO_GOP_SIM_ITER), 10000);
  model_->LPPam->mipActive = 1;
  EXPECT_EQ(value(5, QV_IINFO_GOP_SIM_ITER), 11000);
  EXPECT_EQ(value(5, QV_IINFO_GOP_NLP_ITER), 33000);
  EXPECT_EQ(value(5, QV_IINFO_IIS_BAR_ITER), 62000);
  EXPECT_EQ(value(5, QV_IINFO_IIS_NLP_ITER), 73000);
  // The MIP items themselves and the LP items are plain at location 5.
  EXPECT_EQ(value(5, QV_IINFO_MIP_SIM_ITER), 1000);
  EXPECT_EQ(value(5, QV_IINFO_SIM_ITER), 10);
  model_->LPPam->mipActive = 0;
}

TEST_F(CallbackInfoTest, MultistartLocations) {
  add_mip();
  add_gop();
  model_->GOPPam->workingModel = 1;
  // The totals stop at the multistart level, giving 1100 and not 1110 for the MIP item. A
  // multistart with no MIP search running leaves the MIP total at 1000. The model status stays the
  // main solve's, not the 9 that the continuous locations report.
  const struct {
    int mip, msw, id, want;
  } cases[] = {
      {1, 1, QV_IINFO_MIP_SIM_ITER, 1100}, {1, 0, QV_IINFO_MIP_SIM_ITER, 1000},
      {0, 1, QV_IINFO_MIP_SIM_ITER, 1000}, {1, 0, QV_IINFO_GOP_SIM_ITER, 11000},
      {1, 1, QV_IINFO_GOP_BAR_ITER, 20000 + 2000 + 200}, {0, 1, QV_IINFO_GOP_SIM_ITER, 10100},
      {0, 0, QV_IINFO_GOP_SIM_ITER, 10000},  {1, 1, INFO_MSW_SIM_ITER, 100},
      {1, 1, QV_IINFO_MODEL_STATUS, QV_STATUS_OPTIMUM},
  };
  for (int loc : {6, 13}) {
    for (const auto& c : cases) {
      model_->LPPam->mipActive = c.mip;
      model_->inMultistart = c.msw;
      EXPECT_EQ(value(loc, c.id), c.want) << "location " << loc << ", id " << c.id;
    }
  }
  model_->LPPam->mipActive = 0;
  model_->inMultistart = 0;
  model_->GOPPam->workingModel = 0;
}

TEST_F(CallbackInfoTest, MipCallbackItems) {
  add_mip();
  // add_mip does not fill the last-branch fields, so they are set here.
  model_->mipsol->lastBranchStatus = 2;
  model_->mipsol->lastBranchObj = 6.75;
  double d = 0;
  int v = 0;
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_DINFO_POBJ, &d), 2009);
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_DINFO_MIP_OBJ, &d), 0);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_DINFO_PINFEAS, &d), 0);
  // The infeasibility is the continuous solution's 3.5, not the 0.5 held in the MIP record,
  // although the general objective item is refused by this function.
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_IINFO_MIP_NUM_TOTAL_CUTS, &v), 0);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_DINFO_MIP_SOLOBJVAL_LAST_BRANCH, &d), 0);
  EXPECT_EQ(d, 6.75);
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_IINFO_MIP_SOLSTATUS_LAST_BRANCH, &v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_IINFO_MIP_GUB_COVER_CUTS, &v), 2009);
  EXPECT_EQ(QVgetMIPCallbackInfo(model_, QV_IINFO_MIP_BAR_ITER, &v), 0);
  EXPECT_EQ(v, 2000);
}

TEST_F(CallbackInfoTest, QuickbackStatusInsideTheAnalyses) {
  add_iis();
  add_ius();
  // Only the IUS is marked as running at first, so the answers come from it even though an IIS
  // record exists as well.
  model_->iusResult->searchRunning = 1;
  int v = 0;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_IINFO_CUR_STATUS, &v), 0);
  EXPECT_EQ(v, QV_STATUS_UNBOUNDED);
  double d = 0;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_DINFO_CUR_BEST_BOUND, &d), 0);
  // Three IUS columns are reported as a bound of 3.0. The branch count below is the sum of the LP,
  // NLP and MIP counts, 21 + 22 + 23 = 66.
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_IINFO_CUR_BRANCH_COUNT, &v), 0);
  EXPECT_EQ(v, 21 + 22 + 23);
  model_->iisResult->searchRunning = 1;  // the IIS comes first
  model_->iisResult->activeNode = 6;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_IINFO_CUR_STATUS, &v), 0);
  EXPECT_EQ(v, QV_STATUS_INFEASIBLE);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_DINFO_CUR_OBJ, &d), 0);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_DINFO_CUR_BEST_BOUND, &d), 0);
  EXPECT_EQ(d, 9.0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_IINFO_CUR_ITER, &v), 0);
  // 110000 is 50000 + 60000, the simplex and barrier counts. The record's nlpIter of 70000 is not
  // part of it.
  EXPECT_EQ(v, 110000);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 15, QV_IINFO_CUR_CUT_COUNT, &v), 2009);
}

// A running MIP search: the "current" items come from its record; the
// subproblem's objective is the dual one at location 1.
TEST_F(CallbackInfoTest, QuickbackDuringTheMipSearch) {
  add_mip();
  model_->LPPam->mipActive = 1;
  // Needed for the query at location 1, where the simplex would otherwise refuse the objective.
  // Location 5 does not depend on it.
  model_->sol->inCallback = 1;
  double d = 0;
  int v = 0;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 1, QV_DINFO_SUB_OBJ, &d), 0);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_DINFO_SUB_OBJ, &d), 0);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_DINFO_CUR_OBJ, &d), 0);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_DINFO_CUR_BEST_BOUND, &d), 0);
  EXPECT_EQ(d, 11.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_IINFO_CUR_ITER, &v), 0);
  // 1000 + 2000 + 3000 from the MIP record; the 60 iterations of the continuous solution are not
  // included.
  EXPECT_EQ(v, 6000);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_IINFO_CUR_STATUS, &v), 0);
  EXPECT_EQ(v, QV_STATUS_FEASIBLE);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_IINFO_CUR_CUT_COUNT, &v), 0);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_IINFO_CUR_NLP_COUNT, &v), 0);
  EXPECT_EQ(v, 7);  // reported as the LP count
  EXPECT_EQ(QVgetQuickbackInfo(model_, 5, QV_IINFO_CUR_MIP_COUNT, &v), 2009);
  model_->LPPam->mipActive = 0;
}

TEST_F(CallbackInfoTest, QuickbackDuringTheMultistart) {
  model_->inMultistart = 1;
  // The active count is this limit less the passes done, 10 - 4 = 6, so the parameter must be set
  // before the query.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_MAXLOCALSEARCH, 10), 0);
  int v = 0;
  double d = 0;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 13, QV_IINFO_CUR_ACTIVE_COUNT, &v), 0);
  EXPECT_EQ(v, 10 - 4);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 13, QV_IINFO_CUR_ITER, &v), 0);
  // 100 + 200 + 300, the multistart's own counts. The objective below is likewise mswPobj, 8.25,
  // and not the solution's 1.5.
  EXPECT_EQ(v, 600);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 13, QV_IINFO_CUR_STATUS, &v), 0);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 13, QV_DINFO_CUR_OBJ, &d), 0);
  EXPECT_EQ(d, 8.25);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 13, QV_DINFO_CUR_BEST_BOUND, &d), 2009);
  model_->inMultistart = 0;
}

// With no inner solve running, the records the model holds decide.
TEST_F(CallbackInfoTest, QuickInfoFromTheRecordsHeld) {
  int v = 0;
  double d = 0;
  // The continuous solution alone.
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_OBJ, &d), 0);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_PINF, &d), 0);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_ITER, &v), 0);
  // 10 + 20 + 30 from the solution record; carried and multistart counts stay out. The branch
  // count of 4 below equals mswPass.
  EXPECT_EQ(v, 60);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_ACTIVE_COUNT, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_BRANCH_COUNT, &v), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_CUR_BEST_BOUND, &d), 2009);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_MIP_COUNT, &v), 2009);

  // A MIP record: its figures, and 1.0 for an infeasibility it cannot give.
  add_mip();
  // The same item gave 1.5 before the record was added. No MIP search is marked as running, so the
  // record's presence alone changes the source.
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_OBJ, &d), 0);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_PINF, &d), 0);
  EXPECT_EQ(d, 0.5);
  model_->mipsol->MIPstatus = QV_STATUS_INFEASIBLE;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_PINF, &d), 0);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_CUT_COUNT, &v), 0);
  EXPECT_EQ(v, 9);

  // A global record comes first.
  add_gop();
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_CUR_OBJ, &d), 0);
  EXPECT_EQ(d, 40.5);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_PINF, &d), 0);
  EXPECT_EQ(d, 0.125);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_ITER, &v), 0);
  // 10000 + 20000 + 30000 from the global record, with nothing added from the MIP record that is
  // still attached.
  EXPECT_EQ(v, 60000);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_CUT_COUNT, &v), 2009);  // passed on
}

TEST_F(CallbackInfoTest, QuickInfoFromAnAnalysisRecord) {
  add_ius();
  double d = 0;
  int v = 0;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_PINF, &d), 0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_OBJ, &d), 0);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_STATUS, &v), 0);
  EXPECT_EQ(v, QV_STATUS_UNBOUNDED);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_BRANCH_COUNT, &v), 0);
  // No search is running, so this is lpCount alone; while one runs the same item gives 66. The IIS
  // record below follows the same rule and gives 11.
  EXPECT_EQ(v, 21);
  add_iis();  // the IIS record comes before the IUS record
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_DINFO_SUB_PINF, &d), 0);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_STATUS, &v), 0);
  EXPECT_EQ(v, QV_STATUS_INFEASIBLE);
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_BRANCH_COUNT, &v), 0);
  EXPECT_EQ(v, 11);
}

// The model class is asked first: a model whose sizes cannot be read gives
// the class's error.
TEST_F(CallbackInfoTest, QuickInfoNeedsTheModelClass) {
  // Put back to 0 after the check, so that TearDown works on a model in its usual state.
  model_->queryState = -1;
  int v = 0;
  EXPECT_EQ(QVgetQuickbackInfo(model_, 11, QV_IINFO_CUR_ITER, &v), 2015);
  model_->queryState = 0;
}

}  // namespace
