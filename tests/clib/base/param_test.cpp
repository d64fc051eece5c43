// Setting and reading parameters on models and environments through the
// exported functions.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/param_table.h"
#include "clib/base/runctl.h"
#include "clib/base/spx_params.h"
#include "solve/solve_frame.h"
#include "quorv.h"

namespace {

// NaN has two uses here. In the range table it is a value the setters must refuse, and in the
// reading helpers it is the starting value. Since NaN compares unequal to everything, itself
// included, a read that never wrote its result cannot pass a later EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An id without a table entry counts as an int. The MIP cutoff switch relies on this:
// QV_IPARAM_MIP_USECUTOFFOBJ is read and written as an int although the table does not list it.
bool is_double_id(int32_t id) {
  const ParamTableEntry* e = param_table_find(id);
  return e != nullptr && e->type == PARAM_TYPE_DOUBLE;
}

// Untyped access with the width of the id's kind; values travel as doubles
// (every i32 is exact in one).
int set_model(QuorvModel* m, int32_t id, double v) {
  // The untyped functions get only an address, so the width of the object behind it has to match
  // the kind of the id. Sending the address of a double for an int id would hand over the wrong
  // bytes.
  if (is_double_id(id)) return QVsetModelParameter(m, id, &v);
  // The cast cuts toward zero, so rows for int ids must carry whole numbers within the int range.
  // A NaN may only be paired with a double id, because converting it to int is undefined.
  int i = static_cast<int>(v);
  return QVsetModelParameter(m, id, &i);
}
// The environment twin of set_model. Both hand back the library's code unchanged, so tests can
// compare refusals as well as successes.
int set_env(QuorvEnv* e, int32_t id, double v) {
  if (is_double_id(id)) return QVsetEnvParameter(e, id, &v);
  int i = static_cast<int>(v);
  return QVsetEnvParameter(e, id, &i);
}
// For a double id the caller's own variable goes to the library. For an int id the value passes
// through a local int and is widened afterwards.
int get_model(QuorvModel* m, int32_t id, double* out) {
  if (is_double_id(id)) return QVgetModelParameter(m, id, out);
  int i = 0;
  int rc = QVgetModelParameter(m, id, &i);
  // Copying only on success leaves *out as it was after a refused read.
  // EveryTableIdStartsAtItsDefault counts on that when it expects its marker -12345.0 to survive a
  // 2009.
  if (rc == 0) *out = i;
  return rc;
}
int get_env(QuorvEnv* e, int32_t id, double* out) {
  if (is_double_id(id)) return QVgetEnvParameter(e, id, out);
  int i = 0;
  int rc = QVgetEnvParameter(e, id, &i);
  if (rc == 0) *out = i;
  return rc;
}

// A failed read is recorded and NaN is returned, so the comparison at the call site fails too.
// EXPECT is used because gtest's ASSERT macros can only stand in functions that return void.
double model_value(QuorvModel* m, int32_t id) {
  double v = kNaN;
  EXPECT_EQ(get_model(m, id, &v), 0) << "id " << id;
  return v;
}
// Works as model_value does, NaN on failure included, but reads the environment's own copy of the
// parameter.
double env_value(QuorvEnv* e, int32_t id) {
  double v = kNaN;
  EXPECT_EQ(get_env(e, id, &v), 0) << "id " << id;
  return v;
}

// A new environment with one model.
class ParamTest : public ::testing::Test {
 protected:
  // The code starts at -1, so the 0 asserted below must have been written by the call. A fatal
  // failure here makes gtest skip the test body, but TearDown still runs.
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_EQ(code, 0);
    ASSERT_NE(env_, nullptr);
    model_ = new_model();
    ASSERT_NE(model_, nullptr);
  }
  // The null check covers a SetUp that stopped before there was an environment. Tests that need a
  // model gone earlier delete it themselves first, as ParamChainTest does before it calls this.
  void TearDown() override {
    if (env_ != nullptr) {
      EXPECT_EQ(QVdeleteEnv(&env_), 0);
    }
  }
  // Every model of these tests is made here, under env_. The result may be null after a recorded
  // failure, because EXPECT does not stop the test, so callers assert on the pointer themselves.
  QuorvModel* new_model() {
    int code = -1;
    QuorvModel* m = QVcreateModel(env_, &code);
    EXPECT_EQ(code, 0);
    return m;
  }

  // Both handles start as null so that TearDown can tell whether SetUp got as far as creating the
  // environment.
  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// ---------------------------------------------------------------------------
// Defaults of every table id.

enum Where { kBoth, kModelOnly, kNowhere, kCutoffOff };

// One expected row per table entry. The value is compared with the table's default column for
// every row, but with the getters only where the id can be read. The 0 of a kNowhere or kCutoffOff
// row is therefore checked against the table alone.
struct Default {
  int32_t id;
  double value;
  Where where;  // kModelOnly: the environment refuses it; kNowhere: no home;
                // kCutoffOff: unreadable while the MIP cutoff is off
};

// Row i must describe param_table[i], so a new parameter needs its row at the same position as in
// the table. For example, row 22 is QV_IPARAM_SOLVER_PRE_ELIM_FILL with 1000. Values are compared
// exactly, without a tolerance, so each literal must denote the same double that the library
// stores.
const Default kDefaults[] = {
    {QV_IPARAM_OBJSENSE, 1, kModelOnly},
    {QV_DPARAM_CALLBACKFREQ, 0.5, kBoth},
    {QV_DPARAM_OBJPRINTMUL, 1.0, kModelOnly},
    {QV_IPARAM_CHECK_FOR_ERRORS, 0, kBoth},
    {QV_IPARAM_ALLOW_CNTRLBREAK, 1, kBoth},
    {QV_IPARAM_DECOMPOSITION_TYPE, 1, kModelOnly},
    {QV_IPARAM_SPLEX_PREP, 126, kBoth},
    {QV_IPARAM_SPLEX_SCALE, 1, kBoth},
    {QV_IPARAM_SPLEX_ITRLMT, -1, kBoth},
    {QV_IPARAM_SPLEX_PPRICING, -1, kBoth},
    {QV_IPARAM_SPLEX_REFACFRQ, 100, kBoth},
    {QV_IPARAM_BARRIER_SOLVER, 4, kBoth},
    {QV_IPARAM_PROB_TO_SOLVE, 0, kBoth},
    {QV_IPARAM_LP_PRINTLEVEL, 0, kBoth},
    {QV_IPARAM_MPS_OBJ_WRITESTYLE, 2, kBoth},
    {QV_IPARAM_SPLEX_DPRICING, -1, kBoth},
    {QV_IPARAM_SOL_REPORT_STYLE, 0, kModelOnly},
    {QV_IPARAM_INSTRUCT_LOADTYPE, 0, kModelOnly},
    {QV_IPARAM_SPLEX_DUAL_PHASE, 0, kBoth},
    {QV_IPARAM_LP_PRELEVEL, 126, kBoth},
    {QV_IPARAM_STRING_LENLMT, 20, kModelOnly},
    {QV_IPARAM_USE_NAMEDATA, 1, kModelOnly},
    {QV_IPARAM_SOLVER_PRE_ELIM_FILL, 1000, kBoth},
    {QV_IPARAM_MIP_PRE_ELIM_FILL, 100, kBoth},
    {QV_IPARAM_SOLVER_IUSOL, 0, kBoth},
    {QV_IPARAM_SOLVER_TIMLMT, -1, kBoth},
    {QV_DPARAM_SOLVER_CUTOFFVAL, -1e30, kModelOnly},
    {QV_DPARAM_SOLVER_FEASTOL, 1e-7, kBoth},
    {QV_IPARAM_SOLVER_RESTART, 0, kBoth},
    {QV_IPARAM_SOLVER_IPMSOL, 0, kBoth},
    {QV_DPARAM_SOLVER_OPTTOL, 1e-7, kBoth},
    {QV_IPARAM_SOLVER_USECUTOFFVAL, 0, kBoth},
    {QV_IPARAM_NLP_SOLVE_AS_LP, 0, kBoth},
    {QV_IPARAM_NLP_SOLVER, 7, kBoth},
    {QV_IPARAM_NLP_SUBSOLVER, 0, kBoth},
    {QV_IPARAM_NLP_PRINTLEVEL, 1, kBoth},
    {QV_DPARAM_NLP_PSTEP_FINITEDIFF, 5e-7, kBoth},
    {QV_IPARAM_NLP_DERIV_DIFFTYPE, 0, kBoth},
    {QV_DPARAM_NLP_FEASTOL, 1e-6, kBoth},
    {QV_DPARAM_NLP_REDGTOL, 1e-7, kBoth},
    {QV_IPARAM_NLP_USE_CRASH, 0, kBoth},
    {QV_IPARAM_NLP_USE_STEEPEDGE, 0, kBoth},
    {QV_IPARAM_NLP_USE_SLP, 0, kBoth},
    {QV_IPARAM_NLP_USE_SELCONEVAL, 0, kBoth},
    {QV_IPARAM_NLP_PRELEVEL, 0, kBoth},
    {QV_IPARAM_NLP_ITRLMT, 20000, kBoth},
    {QV_IPARAM_NLP_STALL_ITRLMT, 100, kBoth},
    {QV_IPARAM_NLP_LINEARZ, 0, kBoth},
    {QV_IPARAM_NLP_LINEARITY, 0, kBoth},
    {QV_IPARAM_NLP_STARTPOINT, 1, kBoth},
    {QV_IPARAM_NLP_CONVEXRELAX, 0, kBoth},
    {QV_IPARAM_NLP_CR_ALG_REFORM, 0, kBoth},
    {QV_IPARAM_NLP_QUADCHK, 0, kBoth},
    {QV_IPARAM_NLP_AUTODERIV, 0, kBoth},
    {QV_IPARAM_NLP_AUTOHESS, 0, kBoth},
    {QV_IPARAM_NLP_MAXLOCALSEARCH, 5, kBoth},
    {QV_IPARAM_NLP_CONVEX, 1, kModelOnly},
    {QV_IPARAM_NLP_CONOPT_VER, 3, kBoth},
    {QV_IPARAM_NLP_USE_QUORV_CRASH, 1, kBoth},
    {QV_IPARAM_MIP_TIMLIM, -1, kBoth},
    {QV_IPARAM_MIP_AOPTTIMLIM, 100, kBoth},
    {QV_IPARAM_MIP_LSOLTIMLIM, -1, kBoth},
    {QV_IPARAM_MIP_PRELEVEL, 1022, kBoth},
    {QV_IPARAM_MIP_NODESELRULE, 4, kBoth},
    {QV_DPARAM_MIP_BIGM_FOR_INTTOL, 1e8, kBoth},
    {QV_DPARAM_MIP_INTTOL, 1e-6, kBoth},
    {QV_DPARAM_MIP_RELINTTOL, 8e-6, kBoth},
    {QV_DPARAM_MIP_RELOPTTOL, 1e-6, kBoth},
    {QV_DPARAM_MIP_PEROPTTOL, 1e-5, kBoth},
    {QV_IPARAM_MIP_MAXCUTPASS_TOP, 100, kBoth},
    {QV_IPARAM_MIP_MAXCUTPASS_TREE, 2, kBoth},
    {QV_DPARAM_MIP_ADDCUTPER, 0.75, kBoth},
    {QV_DPARAM_MIP_ADDCUTPER_TREE, 0.75, kBoth},
    {QV_IPARAM_MIP_MAXNONIMP_CUTPASS, 3, kBoth},
    {QV_IPARAM_MIP_CUTLEVEL_TOP, 22526, kBoth},
    {QV_IPARAM_MIP_CUTLEVEL_TREE, 20478, kBoth},
    {QV_IPARAM_MIP_CUTTIMLIM, -1, kBoth},
    {QV_IPARAM_MIP_CUTDEPTH, 5, kBoth},
    {QV_IPARAM_MIP_CUTFREQ, 10, kBoth},
    {QV_IPARAM_MIP_HEULEVEL, 3, kBoth},
    {QV_IPARAM_MIP_PRINTLEVEL, 2, kBoth},
    {QV_IPARAM_MIP_PREPRINTLEVEL, 0, kBoth},
    {QV_DPARAM_MIP_CUTOFFOBJ, 0, kCutoffOff},
    {QV_IPARAM_MIP_STRONGBRANCHLEVEL, 10, kBoth},
    {QV_IPARAM_MIP_STRONGBRANCHDONUM, 3, kBoth},
    {QV_IPARAM_MIP_MAKECUT_INACTIVE_COUNT, 10, kBoth},
    {QV_IPARAM_MIP_TREEREORDERLEVEL, 10, kBoth},
    {QV_IPARAM_MIP_BRANCHDIR, 0, kBoth},
    {QV_IPARAM_MIP_TOPOPT, 0, kBoth},
    {QV_IPARAM_MIP_REOPT, 0, kBoth},
    {QV_IPARAM_MIP_SOLVERTYPE, 0, kBoth},
    {QV_IPARAM_MIP_KEEPINMEM, 1, kBoth},
    {QV_IPARAM_MIP_BRANCHRULE, 0, kBoth},
    {QV_DPARAM_MIP_REDCOSTFIX_CUTOFF, 0.99, kBoth},
    {QV_DPARAM_MIP_ADDCUTOBJTOL, 1.5625e-5, kBoth},
    {QV_IPARAM_MIP_HEUMINTIMLIM, 0, kBoth},
    {QV_IPARAM_MIP_BRANCH_PRIO, 0, kBoth},
    {QV_IPARAM_MIP_SCALING_BOUND, 10000, kBoth},
    {QV_DPARAM_MIP_PSEUDOCOST_WEIGT, 6.25, kBoth},
    {QV_DPARAM_MIP_LBIGM, 1e5, kBoth},
    {QV_DPARAM_MIP_DELTA, 1e-6, kBoth},
    {QV_IPARAM_MIP_DUAL_SOLUTION, 0, kBoth},
    {QV_IPARAM_MIP_BRANCH_LIMIT, -1, kBoth},
    {QV_IPARAM_MIP_ITRLIM, -1, kBoth},
    {QV_IPARAM_MIP_AGGCUTLIM_TOP, -1, kBoth},
    {QV_IPARAM_MIP_AGGCUTLIM_TREE, 3, kBoth},
    {QV_IPARAM_MIP_SWITCHFAC_SIM_IPM, -1, kBoth},
    {QV_IPARAM_MIP_ANODES_SWITCH_DF, 50000, kBoth},
    {QV_IPARAM_MIP_USE_INT_ZERO_TOL, 0, kBoth},
    {QV_DPARAM_MIP_ABSOPTTOL, 0, kBoth},
    {QV_DPARAM_MIP_MINABSOBJSTEP, 0, kBoth},
    {QV_IPARAM_MIP_PSEUDOCOST_RULE, 0, kBoth},
    {QV_IPARAM_MIP_USE_ENUM_HEU, 4, kBoth},
    {QV_IPARAM_MIP_PRELEVEL_TREE, 686, kBoth},
    {QV_IPARAM_MIP_USE_CUTS_HEU, -1, kBoth},
    {QV_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, 0.9, kBoth},
    {QV_DPARAM_GOP_OPTTOL, 1e-6, kBoth},
    {QV_DPARAM_GOP_FLTTOL, 1e-10, kBoth},
    {QV_DPARAM_GOP_BOXTOL, 1e-6, kBoth},
    {QV_DPARAM_GOP_WIDTOL, 1e-4, kBoth},
    {QV_DPARAM_GOP_DELTATOL, 1e-7, kBoth},
    {QV_DPARAM_GOP_BNDLIM, 1e10, kBoth},
    {QV_IPARAM_GOP_TIMLIM, -1, kBoth},
    {QV_IPARAM_GOP_OPTCHKMD, 2, kBoth},
    {QV_IPARAM_GOP_BRANCHMD, 5, kBoth},
    {QV_IPARAM_GOP_MAXWIDMD, 0, kBoth},
    {QV_IPARAM_GOP_PRELEVEL, 1022, kBoth},
    {QV_IPARAM_GOP_POSTLEVEL, 6, kBoth},
    {QV_IPARAM_GOP_BBSRCHMD, 1, kBoth},
    {QV_IPARAM_GOP_DECOMPPTMD, 1, kBoth},
    {QV_IPARAM_GOP_ALGREFORMMD, 18, kBoth},
    {QV_IPARAM_GOP_RELBRNDMD, 0, kBoth},
    {QV_IPARAM_GOP_PRINTLEVEL, 1, kBoth},
    {QV_IPARAM_GOP_USEBNDLIM, 2, kBoth},
    {QV_IPARAM_GOP_BRANCH_LIMIT, -1, kBoth},
    {QV_IPARAM_GOP_CORELEVEL, 30, kBoth},
    {QV_IPARAM_GOP_OPT_MODE, 1, kBoth},
    {QV_IPARAM_GOP_HEU_MODE, 0, kBoth},
    {QV_IPARAM_GOP_SUBOUT_MODE, 1, kBoth},
    {QV_IPARAM_GOP_USE_NLPSOLVE, 1, kBoth},
    {QV_IPARAM_GOP_LSOLBRANLIM, -1, kBoth},
    {QV_IPARAM_GOP_LPSOPT, 2, kBoth},
    {QV_IPARAM_IIS_ANALYZE_LEVEL, 1, kModelOnly},
    {QV_IPARAM_IUS_ANALYZE_LEVEL, 2, kModelOnly},
    {QV_IPARAM_IIS_TOPOPT, 0, kBoth},
    {QV_IPARAM_IIS_REOPT, 0, kBoth},
    {QV_IPARAM_IIS_USE_SFILTER, 1, kBoth},
    {QV_IPARAM_IIS_USE_EFILTER, 0, kBoth},
    {QV_IPARAM_IIS_USE_GOP, 0, kBoth},
    {QV_IPARAM_IIS_PRINT_LEVEL, 2, kBoth},
    {QV_IPARAM_IIS_INFEAS_NORM, 0, kBoth},
    {QV_IPARAM_IIS_ITER_LIMIT, -1, kBoth},
    {QV_IPARAM_IIS_TIME_LIMIT, -1, kBoth},
    {QV_IPARAM_IIS_METHOD, 0, kBoth},
    {QV_DPARAM_LP_MIN_FEASTOL, 5e-9, kModelOnly},
    {QV_DPARAM_LP_MAX_FEASTOL, 5e-5, kModelOnly},
    {QV_DPARAM_LP_MIN_OPTTOL, 5e-9, kModelOnly},
    {QV_DPARAM_LP_MAX_OPTTOL, 5e-5, kModelOnly},
    {QV_DPARAM_LP_MIN_PIVTOL, 0, kNowhere},
    {QV_DPARAM_LP_MAX_PIVTOL, 0, kNowhere},
    {QV_DPARAM_LP_AIJ_ZEROTOL, 1e-13, kModelOnly},
    {QV_DPARAM_LP_PIV_ZEROTOL, 1e-8, kModelOnly},
    {QV_DPARAM_LP_PIV_BIGTOL, 1e-5, kModelOnly},
    {QV_DPARAM_LP_BIGM, 1e6, kModelOnly},
    {QV_DPARAM_LP_BNDINF, 1e15, kModelOnly},
    {QV_DPARAM_LP_INFINITY, 1e30, kModelOnly},
    {QV_IPARAM_LP_PPARTIAL, 0, kModelOnly},
    {QV_IPARAM_LP_DPARTIAL, 0, kNowhere},
    {QV_IPARAM_LP_DRATIO, 1, kModelOnly},
    {QV_IPARAM_LP_PRATIO, 0, kNowhere},
    {QV_IPARAM_LP_RATRANGE, 7, kModelOnly},
    {QV_IPARAM_LP_DPSWITCH, 1, kModelOnly},
    {QV_IPARAM_LP_PALLOC, 5, kModelOnly},
    {QV_IPARAM_LP_PRTFG, 0, kModelOnly},
    {QV_IPARAM_LP_OPRFREE, 1, kModelOnly},
};

// For each id this checks four views of one default: the table column, the model, the environment
// and the typed getters. Nothing is set beforehand, so what is read is the state of a newly
// created environment and model.
TEST_F(ParamTest, EveryTableIdStartsAtItsDefault) {
  // This must be fatal, because the loop uses one index for both arrays and a shorter table would
  // be read past its entries.
  ASSERT_EQ(sizeof kDefaults / sizeof kDefaults[0], static_cast<size_t>(param_table_count()));
  for (size_t i = 0; i < sizeof kDefaults / sizeof kDefaults[0]; ++i) {
    const Default& d = kDefaults[i];
    SCOPED_TRACE(param_table[i].name);
    ASSERT_EQ(param_table[i].id, d.id);  // the table keeps its order
    // The table's default column is what the blocks are filled from; the
    // ids kept on the model record must agree with it as well.
    EXPECT_EQ(param_table[i].defaultValue, d.value);

    // The model.
    double got = -12345.0;
    // The marker -12345.0 is no default of any row, so an untouched result can be told from a
    // written one.
    int rc = get_model(model_, d.id, &got);
    // Reading refuses with 2009, whereas setting an id that has no home gives 2011. The MIP cutoff
    // belongs here only because its switch is still off; once a cutoff is set, the same id reads
    // normally.
    if (d.where == kNowhere || d.where == kCutoffOff) {
      EXPECT_EQ(rc, 2009);
      EXPECT_EQ(got, -12345.0);  // result untouched
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(got, d.value);
    }

    // The environment.
    got = -12345.0;
    rc = get_env(env_, d.id, &got);
    // Only kBoth rows are readable on the environment. The MIP cutoff is refused here as well,
    // since the environment has its own switch and that is off too.
    if (d.where == kBoth) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(got, d.value);
    } else {
      EXPECT_EQ(rc, 2009);
      EXPECT_EQ(got, -12345.0);
    }

    // The typed getters agree with the untyped one where the id has a kind
    // they accept, and refuse the other kind.
    if (d.where == kBoth || d.where == kModelOnly) {
      // Neither -7 nor -7.0 is a default of any row, so a typed getter that answered 0 without
      // writing would be caught by the comparison that follows.
      int iv = -7;
      double dv = -7.0;
      if (param_is_int_id(d.id)) {
        EXPECT_EQ(QVgetModelIntParameter(model_, d.id, &iv), 0);
        // The int is widened to double for this comparison, which is exact for every int.
        EXPECT_EQ(iv, d.value);
        EXPECT_EQ(QVgetModelDouParameter(model_, d.id, &dv), 2024);
      } else if (param_is_double_id(d.id)) {
        EXPECT_EQ(QVgetModelDouParameter(model_, d.id, &dv), 0);
        EXPECT_EQ(dv, d.value);
        EXPECT_EQ(QVgetModelIntParameter(model_, d.id, &iv), 2024);
      } else {  // the LP ids: untyped functions only
        // QV_IPARAM_LP_RATRANGE, for instance, reads 7 through the untyped getter above, yet both
        // typed getters answer 2024 for it, the int one included.
        EXPECT_EQ(QVgetModelIntParameter(model_, d.id, &iv), 2024);
        EXPECT_EQ(QVgetModelDouParameter(model_, d.id, &dv), 2024);
      }
    }
  }
}

// Each id is written with its own default, so a refusal can only be about the id and not about the
// range of the value.
TEST_F(ParamTest, EnvironmentRefusesWhatOnlyModelsKeep) {
  for (const Default& d : kDefaults) {
    // The kBoth ids are settable on the environment, and so is the MIP cutoff although it starts
    // unreadable. MipCutoffIsReadableOnlyWhileInForce covers the latter.
    if (d.where != kModelOnly && d.where != kNowhere) continue;
    SCOPED_TRACE(param_table_find(d.id)->name);
    EXPECT_EQ(set_env(env_, d.id, d.value), 2011);
    if (d.where == kNowhere) {
      // Ids without a home are refused by the model as well, with the same 2011 that the
      // environment gives for ids only models keep.
      EXPECT_EQ(set_model(model_, d.id, 0.0), 2011);
    }
  }
  int one = 1;
  EXPECT_EQ(QVsetEnvParameter(env_, 12345, &one), 2011);
}

// These ids have no table entry but belong to the int kind, so the int getters answer them on both
// sides. The expected numbers are those the library reports and have to change here whenever it
// reports others.
TEST_F(ParamTest, ReadOnlyIdsAnswerEverywhereAndRefuseWrites) {
  struct Case {
    int32_t id;
    int value;
  };
  const Case cases[] = {{QV_IPARAM_VER_MAJOR, 4},
                        {QV_IPARAM_VER_MINOR, 1},
                        {QV_IPARAM_VER_BUILD, 1},
                        {QV_IPARAM_VER_REVISION, 135},
                        {999, 400}};
  for (const Case& c : cases) {
    int v = -1;
    EXPECT_EQ(QVgetModelIntParameter(model_, c.id, &v), 0);
    EXPECT_EQ(v, c.value);
    // Reset between the two reads, so that the environment's answer cannot be the model's left
    // over in the variable.
    v = -1;
    EXPECT_EQ(QVgetEnvParameter(env_, c.id, &v), 0);
    EXPECT_EQ(v, c.value);
    // The value written is the one just read, so the 2011 shows that the id itself is closed to
    // writing, whatever the value.
    EXPECT_EQ(QVsetModelIntParameter(model_, c.id, c.value), 2011);
    EXPECT_EQ(QVsetEnvIntParameter(env_, c.id, c.value), 2011);
    double d = 0;
    // The kind is judged before anything else, so the double getter gives 2024 even though the id
    // is readable as an int.
    EXPECT_EQ(QVgetEnvDouParameter(env_, c.id, &d), 2024);
  }
}

// Setters answer 2011 and getters 2009 for an id they do not know, on models and environments
// alike. The single check of v at the end covers both reads, as neither may write to the caller's
// variable.
TEST_F(ParamTest, UnknownIdsAreRefused) {
  for (int32_t id : {0, -1, 44, 60, 1000, 20081}) {
    int v = 5;
    EXPECT_EQ(QVsetModelParameter(model_, id, &v), 2011) << id;
    EXPECT_EQ(QVgetModelParameter(model_, id, &v), 2009) << id;
    EXPECT_EQ(QVsetEnvParameter(env_, id, &v), 2011) << id;
    EXPECT_EQ(QVgetEnvParameter(env_, id, &v), 2009) << id;
    EXPECT_EQ(v, 5) << id;
  }
}

// The id is a valid int id throughout, so the null pointer is the only possible reason for the
// 2010. The handle and the value pointer are each tried as null while the other is good.
TEST_F(ParamTest, NullPointersAreRefused) {
  int i = 0;
  double d = 0;
  const int32_t id = QV_IPARAM_MIP_HEULEVEL;
  EXPECT_EQ(QVsetModelParameter(nullptr, id, &i), 2010);
  EXPECT_EQ(QVsetModelParameter(model_, id, nullptr), 2010);
  EXPECT_EQ(QVgetModelParameter(nullptr, id, &i), 2010);
  EXPECT_EQ(QVgetModelParameter(model_, id, nullptr), 2010);
  EXPECT_EQ(QVsetEnvParameter(nullptr, id, &i), 2010);
  EXPECT_EQ(QVsetEnvParameter(env_, id, nullptr), 2010);
  EXPECT_EQ(QVgetEnvParameter(nullptr, id, &i), 2010);
  EXPECT_EQ(QVgetEnvParameter(env_, id, nullptr), 2010);
  EXPECT_EQ(QVsetModelIntParameter(nullptr, id, 1), 2010);
  EXPECT_EQ(QVgetModelIntParameter(model_, id, nullptr), 2010);
  // The double functions need a double id here. With the int id used above they would stop at the
  // kind check and never reach the null check.
  EXPECT_EQ(QVsetEnvDouParameter(nullptr, QV_DPARAM_MIP_INTTOL, 1e-7), 2010);
  EXPECT_EQ(QVgetEnvDouParameter(env_, QV_DPARAM_MIP_INTTOL, nullptr), 2010);
  // The kind check of the typed functions comes first.
  EXPECT_EQ(QVsetModelDouParameter(nullptr, id, 1.0), 2024);
  // The getter keeps the same order as the setter: an int id combined with a null model gives
  // 2024, not 2010.
  EXPECT_EQ(QVgetModelDouParameter(nullptr, id, &d), 2024);
}

// ---------------------------------------------------------------------------
// Typed functions.

TEST_F(ParamTest, TypedFunctionsAcceptOnlyTheirKind) {
  // The value 1 would also be a poor tolerance, but the id's kind alone decides: the int setter
  // refuses every double id with 2024, on models and environments.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_DPARAM_SOLVER_FEASTOL, 1), 2024);
  EXPECT_EQ(QVsetEnvIntParameter(env_, QV_DPARAM_SOLVER_FEASTOL, 1), 2024);
  EXPECT_EQ(QVsetModelDouParameter(model_, QV_IPARAM_MIP_HEULEVEL, 5.0), 2024);
  EXPECT_EQ(QVsetEnvDouParameter(env_, QV_IPARAM_MIP_HEULEVEL, 5.0), 2024);
  // The LP ids belong to neither typed set.
  EXPECT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_LP_BIGM, 2.0), 2024);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_LP_RATRANGE, 3), 2024);
  // Read back after all the refusals, the four values must still be the defaults. A setter that
  // stored first and checked the kind afterwards would show up here.
  EXPECT_EQ(model_value(model_, QV_DPARAM_SOLVER_FEASTOL), 1e-7);
  EXPECT_EQ(model_value(model_, QV_IPARAM_MIP_HEULEVEL), 3);
  EXPECT_EQ(model_value(model_, QV_DPARAM_LP_BIGM), 1e6);
  EXPECT_EQ(env_value(env_, QV_IPARAM_MIP_HEULEVEL), 3);

  // The typed and untyped functions work on the same stored value. One tolerance is set untyped
  // and the other typed, and both are read back through the untyped getter with no rounding.
  double tol = 2e-6;
  EXPECT_EQ(QVsetModelParameter(model_, QV_DPARAM_SOLVER_FEASTOL, &tol), 0);
  EXPECT_EQ(model_value(model_, QV_DPARAM_SOLVER_FEASTOL), 2e-6);
  EXPECT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_SOLVER_OPTTOL, 3e-6), 0);
  EXPECT_EQ(model_value(model_, QV_DPARAM_SOLVER_OPTTOL), 3e-6);
  EXPECT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_MIP_HEULEVEL, 6), 0);
  EXPECT_EQ(env_value(env_, QV_IPARAM_MIP_HEULEVEL), 6);
}

// ---------------------------------------------------------------------------
// Ranges.

enum Target { kModel, kEnv };

// A row is one set on a new environment and model, so rows do not influence each other and may
// stand in any order.
struct RangeCase {
  // Becomes the test's name once the other characters are replaced, so it must be unique in the
  // table even after that.
  const char* what;
  int32_t id;
  Target target;
  // Goes through set_model or set_env, which turn it into an int for int ids.
  double value;
  int code;
  double stored;  // what the getter answers after a successful set
};

// Rows come in groups that stand on both sides of a bound: lenlmt 0 and 257 are refused, 1 and 256
// accepted. Some ids have different bounds on the two targets, so the target is part of the case:
// dpricing 5 is accepted by a model and refused by the environment. Out of range is 2024, except
// for the objective sense with 2007, and 2011 means the target does not take the id at all.
const RangeCase kRangeCases[] = {
    {"objsense 0", QV_IPARAM_OBJSENSE, kModel, 0, 2007, 0},
    {"objsense 2", QV_IPARAM_OBJSENSE, kModel, 2, 2007, 0},
    {"objsense max", QV_IPARAM_OBJSENSE, kModel, -1, 0, -1},
    {"objsense env", QV_IPARAM_OBJSENSE, kEnv, -1, 2011, 0},
    {"cntrlbreak 2", QV_IPARAM_ALLOW_CNTRLBREAK, kModel, 2, 2024, 0},
    {"cntrlbreak -1 env", QV_IPARAM_ALLOW_CNTRLBREAK, kEnv, -1, 2024, 0},
    {"cntrlbreak 0", QV_IPARAM_ALLOW_CNTRLBREAK, kEnv, 0, 0, 0},
    {"decomposition 5", QV_IPARAM_DECOMPOSITION_TYPE, kModel, 5, 0, 5},
    {"decomposition 6", QV_IPARAM_DECOMPOSITION_TYPE, kModel, 6, 2024, 0},
    {"decomposition -1", QV_IPARAM_DECOMPOSITION_TYPE, kModel, -1, 2024, 0},
    {"scale 3", QV_IPARAM_SPLEX_SCALE, kModel, 3, 0, 3},
    {"scale 4", QV_IPARAM_SPLEX_SCALE, kEnv, 4, 2024, 0},
    {"itrlmt -1", QV_IPARAM_SPLEX_ITRLMT, kModel, -1, 0, -1},
    {"itrlmt -2", QV_IPARAM_SPLEX_ITRLMT, kModel, -2, 2024, 0},
    {"ppricing -2", QV_IPARAM_SPLEX_PPRICING, kModel, -2, 2024, 0},
    {"ppricing 2", QV_IPARAM_SPLEX_PPRICING, kModel, 2, 0, 2},
    {"ppricing 3", QV_IPARAM_SPLEX_PPRICING, kEnv, 3, 2024, 0},
    {"barrier 3", QV_IPARAM_BARRIER_SOLVER, kModel, 3, 2024, 0},
    {"barrier 7", QV_IPARAM_BARRIER_SOLVER, kModel, 7, 0, 7},
    {"barrier 8", QV_IPARAM_BARRIER_SOLVER, kModel, 8, 2024, 0},
    {"dpricing 5 model", QV_IPARAM_SPLEX_DPRICING, kModel, 5, 0, 5},
    {"dpricing 6 model", QV_IPARAM_SPLEX_DPRICING, kModel, 6, 2024, 0},
    {"dpricing 5 env", QV_IPARAM_SPLEX_DPRICING, kEnv, 5, 2024, 0},
    {"dpricing 4 env", QV_IPARAM_SPLEX_DPRICING, kEnv, 4, 0, 4},
    {"lenlmt 0", QV_IPARAM_STRING_LENLMT, kModel, 0, 2024, 0},
    {"lenlmt 1", QV_IPARAM_STRING_LENLMT, kModel, 1, 0, 1},
    {"lenlmt 256", QV_IPARAM_STRING_LENLMT, kModel, 256, 0, 256},
    {"lenlmt 257", QV_IPARAM_STRING_LENLMT, kModel, 257, 2024, 0},
    {"restart 2 model", QV_IPARAM_SOLVER_RESTART, kModel, 2, 0, 2},
    {"restart 2 env", QV_IPARAM_SOLVER_RESTART, kEnv, 2, 2024, 0},
    {"restart 1 env", QV_IPARAM_SOLVER_RESTART, kEnv, 1, 0, 1},
    {"feastol 1e-16", QV_DPARAM_SOLVER_FEASTOL, kModel, 1e-16, 0, 1e-16},
    {"feastol 9e-17", QV_DPARAM_SOLVER_FEASTOL, kModel, 9e-17, 2024, 0},
    {"feastol 0 model", QV_DPARAM_SOLVER_FEASTOL, kModel, 0, 2024, 0},
    {"feastol 0 env", QV_DPARAM_SOLVER_FEASTOL, kEnv, 0, 0, 0},
    {"feastol negative env", QV_DPARAM_SOLVER_FEASTOL, kEnv, -1e-300, 2024, 0},
    {"feastol nan model", QV_DPARAM_SOLVER_FEASTOL, kModel, kNaN, 2024, 0},
    {"feastol nan env", QV_DPARAM_SOLVER_FEASTOL, kEnv, kNaN, 2024, 0},
    {"opttol 1e-13 model", QV_DPARAM_SOLVER_OPTTOL, kModel, 1e-13, 0, 1e-13},
    {"opttol 1e-17 model", QV_DPARAM_SOLVER_OPTTOL, kModel, 1e-17, 2024, 0},
    {"timlmt -2 model", QV_IPARAM_SOLVER_TIMLMT, kModel, -2, 2024, 0},
    {"timlmt -5 env", QV_IPARAM_SOLVER_TIMLMT, kEnv, -5, 0, -1},
    {"cutoffval env", QV_DPARAM_SOLVER_CUTOFFVAL, kEnv, 1.0, 2011, 0},
    {"nlp solver 3", QV_IPARAM_NLP_SOLVER, kModel, 3, 2024, 0},
    {"nlp solver 10", QV_IPARAM_NLP_SOLVER, kModel, 10, 0, 10},
    {"nlp solver 11", QV_IPARAM_NLP_SOLVER, kEnv, 11, 2024, 0},
    {"pstep 0", QV_DPARAM_NLP_PSTEP_FINITEDIFF, kModel, 0, 2024, 0},
    {"pstep tiny", QV_DPARAM_NLP_PSTEP_FINITEDIFF, kModel, 1e-300, 0, 1e-300},
    {"nlp feastol 0", QV_DPARAM_NLP_FEASTOL, kModel, 0, 2024, 0},
    {"nlp feastol 1", QV_DPARAM_NLP_FEASTOL, kModel, 1, 2024, 0},
    {"nlp feastol 0.5", QV_DPARAM_NLP_FEASTOL, kEnv, 0.5, 0, 0.5},
    {"nlp feastol nan", QV_DPARAM_NLP_FEASTOL, kModel, kNaN, 2024, 0},
    {"stall 1", QV_IPARAM_NLP_STALL_ITRLMT, kModel, 1, 2024, 0},
    {"stall 2", QV_IPARAM_NLP_STALL_ITRLMT, kModel, 2, 0, 2},
    {"conopt 1", QV_IPARAM_NLP_CONOPT_VER, kModel, 1, 2024, 0},
    {"conopt 4", QV_IPARAM_NLP_CONOPT_VER, kModel, 4, 2024, 0},
    {"conopt 2", QV_IPARAM_NLP_CONOPT_VER, kModel, 2, 0, 2},
    {"convexrelax any", QV_IPARAM_NLP_CONVEXRELAX, kModel, -9, 0, -9},
    {"nlp convex 0", QV_IPARAM_NLP_CONVEX, kModel, 0, 0, 0},
    {"nlp convex -1", QV_IPARAM_NLP_CONVEX, kModel, -1, 2024, 0},
    {"nlp convex env", QV_IPARAM_NLP_CONVEX, kEnv, 0, 2011, 0},
    {"lsoltimlim -7 model", QV_IPARAM_MIP_LSOLTIMLIM, kModel, -7, 0, -7},
    {"lsoltimlim -2 env", QV_IPARAM_MIP_LSOLTIMLIM, kEnv, -2, 2024, 0},
    {"lsoltimlim -1 env", QV_IPARAM_MIP_LSOLTIMLIM, kEnv, -1, 0, -1},
    {"nodesel 7", QV_IPARAM_MIP_NODESELRULE, kModel, 7, 2024, 0},
    {"inttol 0", QV_DPARAM_MIP_INTTOL, kModel, 0, 2024, 0},
    {"inttol 0.5", QV_DPARAM_MIP_INTTOL, kModel, 0.5, 2024, 0},
    {"inttol 0.4999", QV_DPARAM_MIP_INTTOL, kModel, 0.4999, 0, 0.4999},
    {"inttol nan", QV_DPARAM_MIP_INTTOL, kEnv, kNaN, 2024, 0},
    {"reloptol 0", QV_DPARAM_MIP_RELOPTTOL, kModel, 0, 0, 0},
    {"reloptol 1", QV_DPARAM_MIP_RELOPTTOL, kModel, 1, 0, 1},
    {"reloptol above 1", QV_DPARAM_MIP_RELOPTTOL, kModel, 1.0000001, 2024, 0},
    {"reloptol below 0", QV_DPARAM_MIP_RELOPTTOL, kModel, -1e-300, 2024, 0},
    {"addcutper 10000 model", QV_DPARAM_MIP_ADDCUTPER, kModel, 10000, 0, 10000},
    {"addcutper 10000.5 model", QV_DPARAM_MIP_ADDCUTPER, kModel, 10000.5, 2024, 0},
    {"addcutper 100 env", QV_DPARAM_MIP_ADDCUTPER, kEnv, 100, 0, 100},
    {"addcutper 100.5 env", QV_DPARAM_MIP_ADDCUTPER, kEnv, 100.5, 2024, 0},
    {"redcostfix 0.99", QV_DPARAM_MIP_REDCOSTFIX_CUTOFF, kModel, 0.99, 0, 0.99},
    {"redcostfix 0.991", QV_DPARAM_MIP_REDCOSTFIX_CUTOFF, kModel, 0.991, 2024, 0},
    {"pseudocost 0", QV_DPARAM_MIP_PSEUDOCOST_WEIGT, kModel, 0, 2024, 0},
    {"lbigm 0 model", QV_DPARAM_MIP_LBIGM, kModel, 0, 0, 0},
    {"lbigm 1e30 model", QV_DPARAM_MIP_LBIGM, kModel, 1e30, 0, 1e30},
    {"lbigm 1.1e30 model", QV_DPARAM_MIP_LBIGM, kModel, 1.1e30, 2024, 0},
    {"lbigm 0 env", QV_DPARAM_MIP_LBIGM, kEnv, 0, 2024, 0},
    {"lbigm 1e30 env", QV_DPARAM_MIP_LBIGM, kEnv, 1e30, 2024, 0},
    {"lbigm nan env", QV_DPARAM_MIP_LBIGM, kEnv, kNaN, 2024, 0},
    {"delta 0 env", QV_DPARAM_MIP_DELTA, kEnv, 0, 2024, 0},
    {"delta tiny env", QV_DPARAM_MIP_DELTA, kEnv, 1e-12, 0, 1e-12},
    {"gop bndlim 1e30", QV_DPARAM_GOP_BNDLIM, kModel, 1e30, 0, 1e30},
    {"gop bndlim above", QV_DPARAM_GOP_BNDLIM, kModel, 1.0000001e30, 2024, 0},
    {"gop bndlim nan", QV_DPARAM_GOP_BNDLIM, kModel, kNaN, 2024, 0},
    {"gop opttol 1", QV_DPARAM_GOP_OPTTOL, kModel, 1, 0, 1},
    {"gop opttol 1.5", QV_DPARAM_GOP_OPTTOL, kModel, 1.5, 2024, 0},
    {"gop opttol -0.1", QV_DPARAM_GOP_OPTTOL, kEnv, -0.1, 2024, 0},
    {"gop optchkmd 2", QV_IPARAM_GOP_OPTCHKMD, kModel, 2, 2024, 0},
    {"gop optchkmd 1", QV_IPARAM_GOP_OPTCHKMD, kModel, 1, 0, 1},
    {"gop lpsopt -1", QV_IPARAM_GOP_LPSOPT, kModel, -1, 0, -1},
    {"gop lpsopt -2", QV_IPARAM_GOP_LPSOPT, kModel, -2, 2024, 0},
    {"gop branchmd -1", QV_IPARAM_GOP_BRANCHMD, kModel, -1, 2024, 0},
    {"iis level 0", QV_IPARAM_IIS_ANALYZE_LEVEL, kModel, 0, 2024, 0},
    {"iis level 15", QV_IPARAM_IIS_ANALYZE_LEVEL, kModel, 15, 0, 15},
    {"iis level 16", QV_IPARAM_IIS_ANALYZE_LEVEL, kModel, 16, 2024, 0},
    {"ius level env", QV_IPARAM_IUS_ANALYZE_LEVEL, kEnv, 3, 2011, 0},
    {"iis iter -1", QV_IPARAM_IIS_ITER_LIMIT, kModel, -1, 2024, 0},
    {"iis iter 0", QV_IPARAM_IIS_ITER_LIMIT, kEnv, 0, 0, 0},
    {"iis method 7", QV_IPARAM_IIS_METHOD, kModel, 7, 2024, 0},
    {"lp bigm 0.5", QV_DPARAM_LP_BIGM, kModel, 0.5, 2024, 0},
    {"lp bigm 1", QV_DPARAM_LP_BIGM, kModel, 1, 0, 1},
    {"lp bigm 2", QV_DPARAM_LP_BIGM, kModel, 2, 0, 2},
    {"lp bigm nan", QV_DPARAM_LP_BIGM, kModel, kNaN, 2024, 0},
    {"lp bigm env", QV_DPARAM_LP_BIGM, kEnv, 2, 2011, 0},
    {"lp bndinf 9e9", QV_DPARAM_LP_BNDINF, kModel, 9e9, 2024, 0},
    {"lp bndinf 1e10", QV_DPARAM_LP_BNDINF, kModel, 1e10, 0, 1e10},
    {"lp ratrange 0", QV_IPARAM_LP_RATRANGE, kModel, 0, 2024, 0},
    {"lp palloc 0", QV_IPARAM_LP_PALLOC, kModel, 0, 2024, 0},
    {"lp oprfree 2", QV_IPARAM_LP_OPRFREE, kModel, 2, 2024, 0},
    {"lp oprfree 0", QV_IPARAM_LP_OPRFREE, kModel, 0, 0, 0},
    {"lp pratio", QV_IPARAM_LP_PRATIO, kModel, 1, 2011, 0},
};

// gtest's TEST_P needs both a test fixture and the parameter interface. Deriving from ParamTest
// gives each row its own environment and model.
class ParamRangeTest : public ParamTest, public ::testing::WithParamInterface<RangeCase> {};

// Reads the value, sets it and reads it again. The second read is compared with the expected
// stored value after a success, and with the first read after a refusal.
TEST_P(ParamRangeTest, SetterKeepsToItsRange) {
  const RangeCase& c = GetParam();
  double before = kNaN;
  // A read that fails is no error here. For "objsense env" the getter refuses both before and
  // after, and the set must not change that.
  int readable =
      c.target == kModel ? get_model(model_, c.id, &before) : get_env(env_, c.id, &before);

  int rc = c.target == kModel ? set_model(model_, c.id, c.value) : set_env(env_, c.id, c.value);
  // Fatal, because the branches below are chosen by the expected code and would compare the wrong
  // things after a different result.
  ASSERT_EQ(rc, c.code);

  double after = kNaN;
  int readableAfter =
      c.target == kModel ? get_model(model_, c.id, &after) : get_env(env_, c.id, &after);
  EXPECT_EQ(readableAfter, readable);
  // Without a readable value nothing is left to compare, and both variables are still NaN, which
  // would fail any comparison.
  if (readable != 0) return;
  if (c.code == 0) {
    // The expected value is the stored one and not the one passed in. "timlmt -5 env" sets -5 with
    // code 0 and then reads -1.
    EXPECT_EQ(after, c.stored);
  } else {
    EXPECT_EQ(after, before);  // a refused value changes nothing
  }
  // The other side never sees it.
  if (c.target == kEnv) {
    // The model is compared with what the environment held before the set. This works because a
    // new model starts with the environment's values. The opposite direction is covered by
    // EnvironmentChangeReachesOnlyLaterModels.
    double onModel = kNaN;
    if (get_model(model_, c.id, &onModel) == 0) {
      EXPECT_EQ(onModel, before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParamRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                           // gtest wants unique names without spaces or punctuation. Replacing one
                           // character for one keeps signs visible: "ppricing 2" becomes
                           // ppricing_2 and "ppricing -2" becomes ppricing__2, so the two do not
                           // clash.
                           std::string name = info.param.what;
                           for (char& ch : name) {
                             // The cast is needed because std::isalnum is undefined for negative
                             // values, which a plain char may hold.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// ---------------------------------------------------------------------------
// Special cases of the setters.

TEST_F(ParamTest, SplexPrepSharesThePresolveLevel) {
  // The steps build on one another: a refused step must show the level that the step before it
  // left.
  struct Step {
    int32_t id;
    int value;
    int code;
    int level;  // both ids read it afterwards
  };
  // The prep id acts as a switch over the level: 0 stores 0 and a positive value stores 126,
  // whatever its size. The first step cannot show this alone, since 126 is also the default. The
  // fourth can, because it brings the level from 0 back to 126. The presolve level id stores its
  // value as given.
  const Step steps[] = {
      {QV_IPARAM_SPLEX_PREP, 5, 0, 126},     {QV_IPARAM_LP_PRELEVEL, 7, 0, 7},
      {QV_IPARAM_SPLEX_PREP, 0, 0, 0},       {QV_IPARAM_SPLEX_PREP, 1, 0, 126},
      {QV_IPARAM_SPLEX_PREP, -1, 2024, 126}, {QV_IPARAM_LP_PRELEVEL, -1, 2024, 126},
  };
  // The environment pass starts from 126 just as the model pass did, because the model's steps do
  // not reach the environment.
  for (Target t : {kModel, kEnv}) {
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "target " << t << " id " << s.id << " value " << s.value);
      int rc = t == kModel ? QVsetModelIntParameter(model_, s.id, s.value)
                           : QVsetEnvIntParameter(env_, s.id, s.value);
      EXPECT_EQ(rc, s.code);
      // Both ids are read after each step, so a set through one must be visible through the other.
      for (int32_t id : {QV_IPARAM_SPLEX_PREP, QV_IPARAM_LP_PRELEVEL}) {
        EXPECT_EQ(t == kModel ? model_value(model_, id) : env_value(env_, id), s.level);
      }
    }
  }
}

// No value is refused here; whatever lies below 1 is stored as 0, with code 0.
TEST_F(ParamTest, PresolveFillBelowOneIsStoredAsZero) {
  struct Case {
    int value;
    int stored;
  };
  // The order matters, since the values are set one after another. The -5 comes while the default
  // is still in place and INT32_MIN comes after 77, so in both cases the 0 has to be written and
  // cannot be left over.
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {77, 77}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_PRE_ELIM_FILL, c.value), 0);
    EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_PRE_ELIM_FILL), c.stored) << c.value;
    EXPECT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_SOLVER_PRE_ELIM_FILL, c.value), 0);
    EXPECT_EQ(env_value(env_, QV_IPARAM_SOLVER_PRE_ELIM_FILL), c.stored) << c.value;
  }
}

// The limit is kept in the model's LP block and again on the model record, and both must follow a
// set. Models and the environment treat values below -1 differently: the model refuses -5 with
// 2024, the environment accepts it and stores -1.
TEST_F(ParamTest, TimeLimitKeepsEveryCopyInStep) {
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, -5), 2024);
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_TIMLMT), -1);
  // The refusal must leave the copy on the record alone too, not only the one that the getter
  // reads.
  EXPECT_EQ(model_->solverTimLmt, -1);

  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, 30), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_TIMLMT), 30);
  // The getter, the block and the record are checked one by one, because a setter that forgot one
  // copy would still satisfy the others.
  EXPECT_EQ(model_->LPPam->timeLimit, 30);
  EXPECT_EQ(model_->solverTimLmt, 30);

  EXPECT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_SOLVER_TIMLMT, -5), 0);
  EXPECT_EQ(env_value(env_, QV_IPARAM_SOLVER_TIMLMT), -1);
  EXPECT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_SOLVER_TIMLMT, 12), 0);
  EXPECT_EQ(env_value(env_, QV_IPARAM_SOLVER_TIMLMT), 12);
  // The model keeps its 30 while the environment goes to -1 and then to 12.
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_TIMLMT), 30);
}

// The switch follows the value: setting a cutoff turns it on, and writing 0 to the switch turns it
// off. The cutoff itself stays stored and readable at 123.5 afterwards, unlike the MIP cutoff,
// which cannot be read while its switch is off.
TEST_F(ParamTest, LpCutoffTurnsItsSwitchOnAndOnlyZeroTurnsItOff) {
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_USECUTOFFVAL), 0);
  EXPECT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_SOLVER_CUTOFFVAL, 123.5), 0);
  EXPECT_EQ(model_value(model_, QV_DPARAM_SOLVER_CUTOFFVAL), 123.5);
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_USECUTOFFVAL), 1);

  // Writing 7 while the switch is on is accepted but not stored as 7; the switch goes on reading
  // 1.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_USECUTOFFVAL, 7), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_USECUTOFFVAL), 1);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_USECUTOFFVAL, 0), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_USECUTOFFVAL), 0);
  EXPECT_EQ(model_value(model_, QV_DPARAM_SOLVER_CUTOFFVAL), 123.5);

  // Writing 1 cannot turn it on again.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_USECUTOFFVAL, 1), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_SOLVER_USECUTOFFVAL), 0);
}

TEST_F(ParamTest, MipCutoffIsReadableOnlyWhileInForce) {
  // Pairs the untyped setter and getter of one target, so that the same sequence runs on the model
  // and then on the environment. The value is a bare pointer, so the sequence itself must pass a
  // double for the cutoff and an int for the switch.
  struct Side {
    const char* name;
    std::function<int(int32_t, void*)> set;
    std::function<int(int32_t, void*)> get;
  };
  const Side sides[] = {
      {"model", [&](int32_t id, void* v) { return QVsetModelParameter(model_, id, v); },
       [&](int32_t id, void* v) { return QVgetModelParameter(model_, id, v); }},
      {"env", [&](int32_t id, void* v) { return QVsetEnvParameter(env_, id, v); },
       [&](int32_t id, void* v) { return QVgetEnvParameter(env_, id, v); }},
  };
  for (const Side& s : sides) {
    SCOPED_TRACE(s.name);
    double cutoff = 99.0;
    int flag = -1;
    // With the switch off the read fails and must leave the 99.0 in place, while the switch itself
    // can still be read as 0.
    EXPECT_EQ(s.get(QV_DPARAM_MIP_CUTOFFOBJ, &cutoff), 2009);
    EXPECT_EQ(cutoff, 99.0);
    EXPECT_EQ(s.get(QV_IPARAM_MIP_USECUTOFFOBJ, &flag), 0);
    EXPECT_EQ(flag, 0);

    double value = 42.5;
    // Storing a cutoff also raises the switch, so the next two reads answer 42.5 and 1 without any
    // write to the switch.
    EXPECT_EQ(s.set(QV_DPARAM_MIP_CUTOFFOBJ, &value), 0);
    EXPECT_EQ(s.get(QV_DPARAM_MIP_CUTOFFOBJ, &cutoff), 0);
    EXPECT_EQ(cutoff, 42.5);
    EXPECT_EQ(s.get(QV_IPARAM_MIP_USECUTOFFOBJ, &flag), 0);
    EXPECT_EQ(flag, 1);

    // A nonzero write while the switch is on leaves it at 1 and does not store the 5.
    int five = 5;
    EXPECT_EQ(s.set(QV_IPARAM_MIP_USECUTOFFOBJ, &five), 0);
    EXPECT_EQ(s.get(QV_IPARAM_MIP_USECUTOFFOBJ, &flag), 0);
    EXPECT_EQ(flag, 1);

    int zero = 0;
    EXPECT_EQ(s.set(QV_IPARAM_MIP_USECUTOFFOBJ, &zero), 0);
    // The variable still holds 42.5 from the successful read, so it is set back to the marker
    // before checking that a refused read writes nothing.
    cutoff = 99.0;
    EXPECT_EQ(s.get(QV_DPARAM_MIP_CUTOFFOBJ, &cutoff), 2009);
    EXPECT_EQ(cutoff, 99.0);
  }
  // The typed functions reach the switch too.
  int flag = -1;
  // The model's switch was left off by the loop. The typed double setter raises it again, and the
  // typed int getter can read it although the id has no table entry.
  EXPECT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_MIP_CUTOFFOBJ, -3.0), 0);
  EXPECT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_MIP_USECUTOFFOBJ, &flag), 0);
  EXPECT_EQ(flag, 1);
}

// The sense must be 1 or -1. Both 0 and 2 are refused with 2007 instead of the usual 2024, through
// the untyped and the typed setter.
TEST_F(ParamTest, ObjectiveSenseReleasesSolverMemoryOnlyOnAChange) {
  int v = 0;
  EXPECT_EQ(QVsetModelParameter(model_, QV_IPARAM_OBJSENSE, &v), 2007);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_OBJSENSE, 2), 2007);
  EXPECT_EQ(model_->objSense, 1);

  // A presolved model is part of what the solvers keep.
  QuorvModel* child = new_model();
  ASSERT_NE(child, nullptr);
  // The child hung into the solve frame serves as a marker: as long as it can be found there, the
  // solver memory has been kept.
  solve_frame_make(model_)->presolvedChild = child;

  // Setting the sense that is already in force must keep the frame, and with it the child.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_OBJSENSE, 1), 0);
  EXPECT_EQ(solve_frame_presolved_child(model_), child);

  // Going from 1 to -1 drops the whole frame. The test leaves child alone from here on, because
  // the frame that held it is gone.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_OBJSENSE, -1), 0);
  EXPECT_EQ(model_->solveFrame, nullptr);  // released with the old sense
  EXPECT_EQ(model_value(model_, QV_IPARAM_OBJSENSE), -1);
  EXPECT_EQ(model_->objSense, -1);
}

// The installation is seen through the interrupt flag: setting 1 clears a raised flag, while
// setting 0 leaves it raised.
TEST_F(ParamTest, CtrlBreakInstallsTheHandlerOnlyWhenSetToOne) {
  struct Case {
    Target target;
    int value;
    int flagAfter;  // the interrupt flag, raised before the set
  };
  const Case cases[] = {{kModel, 0, 1}, {kModel, 1, 0}, {kEnv, 0, 1}, {kEnv, 1, 0}};
  for (const Case& c : cases) {
    // The handler is called directly, so the flag goes up without a real signal reaching the
    // process. It is raised anew for each case because the previous one may have cleared it.
    runctl_on_interrupt(SIGINT);
    ASSERT_EQ(runctl_interrupt_flag(), 1);
    int rc = c.target == kModel
                 ? QVsetModelIntParameter(model_, QV_IPARAM_ALLOW_CNTRLBREAK, c.value)
                 : QVsetEnvIntParameter(env_, QV_IPARAM_ALLOW_CNTRLBREAK, c.value);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(runctl_interrupt_flag(), c.flagAfter) << c.target << " " << c.value;
  }
  // Leave the process as the test runner expects it.
  std::signal(SIGINT, SIG_DFL);
  // Signal handlers belong to the whole process and not to the model, so without this reset they
  // would stay in force for the tests that run afterwards.
  std::signal(SIGQUIT, SIG_DFL);
}

// Only its address matters: the tests store it in the model and check whether it is still there.
// The signature has to fit the model's gradient callback, which is why the unused parameters
// remain.
int fake_grad(QuorvModel*, void*, int, double*, double*, double*, int, int, int*, double*) {
  return 0;
}
// The Hessian counterpart, again there for its address. It takes one more double pointer than
// fake_grad, so the two cannot be exchanged.
int fake_hess(QuorvModel*, void*, int, double*, double*, double*, double*, int, int, int*,
              double*) {
  return 0;
}

TEST_F(ParamTest, AutomaticDerivativesZeroRemovesAnInstalledCallback) {
  int data = 0;
  // The flags come from the library's own allocator because the setter disposes of them with the
  // callback. The test does not free them and expects a null pointer further down.
  ASSERT_EQ(mem_calloc(&model_->gradRowFlags, 4), 0);
  model_->gradFunc = fake_grad;
  model_->gradData = &data;
  model_->hessFunc = fake_hess;
  model_->hessData = &data;

  // 0 while the stored value is already 0 leaves the callbacks alone.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 0), 0);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 0), 0);
  EXPECT_NE(model_->gradFunc, nullptr);
  EXPECT_NE(model_->hessFunc, nullptr);

  // Without instruction lists a positive value only records the wish.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 3), 0);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 1), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_NLP_AUTODERIV), 3);
  EXPECT_EQ(model_value(model_, QV_IPARAM_NLP_AUTOHESS), 1);
  EXPECT_EQ(model_->gradFunc, fake_grad);

  // Going from 3 to 0 clears the function, its data and the row flags together, so nothing of the
  // old callback is left behind.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 0), 0);
  EXPECT_EQ(model_->gradFunc, nullptr);
  EXPECT_EQ(model_->gradData, nullptr);
  EXPECT_EQ(model_->gradRowFlags, nullptr);
  EXPECT_EQ(model_->hessFunc, fake_hess);  // the Hessian has its own switch

  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 0), 0);
  EXPECT_EQ(model_->hessFunc, nullptr);
  EXPECT_EQ(model_->hessData, nullptr);
  EXPECT_EQ(model_value(model_, QV_IPARAM_NLP_AUTODERIV), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_NLP_AUTOHESS), 0);

  // These are the first values above the ranges, as 3 and 1 were accepted above. By now both
  // stored values are 0 again.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 4), 2024);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 2), 2024);
}

TEST_F(ParamTest, AutomaticDerivativesOnInstructionLists) {
  // Raising the flag by hand is enough for the setters to treat the model as having instruction
  // lists. A positive value then installs an evaluator at once instead of only being recorded.
  model_->instrLoaded = 1;
  // Second derivatives install the lists' Hessian evaluator; 0 removes it.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 1), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_NLP_AUTOHESS), 1);
  EXPECT_NE(model_->hessFunc, nullptr);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 0), 0);
  EXPECT_EQ(model_->hessFunc, nullptr);
  // First derivatives install the lists' gradient evaluator; 0 removes it.
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_NLP_AUTODERIV), 2);
  EXPECT_NE(model_->gradFunc, nullptr);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 0), 0);
  EXPECT_EQ(model_->gradFunc, nullptr);
  // The flag was raised without real lists behind it, so it is lowered again before the model is
  // torn down.
  model_->instrLoaded = 0;
}

// A model without one of its blocks (models made by QVcreateModel always
// hold all five; the rules for a missing one still hold).
enum Block { kLp, kMip, kNlp };

// One call on a model whose given block has been taken out. The result is judged by the code
// alone.
struct MissingBlockCase {
  Block block;
  int32_t id;
  bool set;      // else get
  double value;  // in range for the id
  int code;
};

TEST_F(ParamTest, MissingBlockAnswers) {
  // The code depends on the id and not just on the block. Without the MIP block, setting
  // QV_IPARAM_MIP_KEEPINMEM gives 2024 and setting QV_IPARAM_MIP_HEULEVEL 2011. Reading the latter
  // gives 2009, but reading QV_DPARAM_MIP_RELINTTOL gives 2011. QV_IPARAM_CHECK_FOR_ERRORS is even
  // accepted without the LP block. A change to one id's rule must therefore be made in its own
  // row.
  const MissingBlockCase cases[] = {
      {kNlp, QV_IPARAM_NLP_SOLVE_AS_LP, true, 1, 2024},
      {kNlp, QV_IPARAM_NLP_MAXLOCALSEARCH, true, 1, 2024},
      {kNlp, QV_IPARAM_NLP_CONOPT_VER, true, 2, 2024},
      {kNlp, QV_DPARAM_NLP_PSTEP_FINITEDIFF, true, 1e-6, 2024},
      {kNlp, QV_IPARAM_NLP_SOLVER, true, 7, 2011},
      {kNlp, QV_IPARAM_NLP_SOLVER, false, 0, 2009},
      {kMip, QV_IPARAM_MIP_KEEPINMEM, true, 1, 2024},
      {kMip, QV_IPARAM_MIP_HEULEVEL, true, 1, 2011},
      {kMip, QV_IPARAM_MIP_HEULEVEL, false, 0, 2009},
      {kMip, QV_DPARAM_MIP_RELINTTOL, false, 0, 2011},
      {kMip, QV_IPARAM_MIP_MAXCUTPASS_TOP, false, 0, 2011},
      {kMip, QV_IPARAM_MIP_MAXCUTPASS_TREE, false, 0, 2011},
      {kMip, QV_IPARAM_MIP_USECUTOFFOBJ, false, 0, 2009},
      {kLp, QV_IPARAM_CHECK_FOR_ERRORS, true, 1, 0},
      {kLp, QV_IPARAM_SPLEX_SCALE, true, 1, 2011},
      {kLp, QV_DPARAM_SOLVER_CUTOFFVAL, true, 1.0, 2011},
      {kLp, QV_IPARAM_SPLEX_SCALE, false, 0, 2009},
  };
  for (const MissingBlockCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << (c.set ? " set" : " get"));
    // The three block pointers have different types. Viewing the chosen one as a void** lets the
    // same lines take out and put back any of them.
    void** slot = c.block == kLp    ? reinterpret_cast<void**>(&model_->LPPam)
                  : c.block == kMip ? reinterpret_cast<void**>(&model_->MIPPam)
                                    : reinterpret_cast<void**>(&model_->NLPPam);
    // The block is kept here and put back straight after the call, before the check, so that the
    // model is whole again for the next case and for its deletion.
    void* kept = *slot;
    *slot = nullptr;
    double d = c.value;
    int i = static_cast<int>(c.value);
    // Both variables are prepared and the id's kind picks the one with the right width. For a get
    // it also gives the library somewhere to write, though the result is not looked at.
    void* value = is_double_id(c.id) ? static_cast<void*>(&d) : static_cast<void*>(&i);
    int rc =
        c.set ? QVsetModelParameter(model_, c.id, value) : QVgetModelParameter(model_, c.id, value);
    *slot = kept;
    EXPECT_EQ(rc, c.code);
  }
}

// ---------------------------------------------------------------------------
// Environments and models.

TEST_F(ParamTest, EnvironmentChangeReachesOnlyLaterModels) {
  // Here old is the default that a model made before the change must keep. The rows take one id
  // each from the MIP, NLP, simplex, GOP and IIS parameters.
  struct Case {
    int32_t id;
    double value;
    double old;
  };
  const Case cases[] = {
      {QV_IPARAM_MIP_HEULEVEL, 7, 3}, {QV_DPARAM_NLP_FEASTOL, 2e-5, 1e-6},
      {QV_IPARAM_SPLEX_SCALE, 0, 1},  {QV_DPARAM_GOP_BNDLIM, 1e12, 1e10},
      {QV_IPARAM_IIS_METHOD, 4, 0},
  };
  // All changes are made between the creation of model_ and that of later, and this order is what
  // the test is about. A refused set would make the comparisons meaningless, so it is fatal.
  for (const Case& c : cases) ASSERT_EQ(set_env(env_, c.id, c.value), 0) << c.id;
  // A model takes over the environment's values when it is created: this one starts with a
  // heuristic level of 7, while model_ stays at 3.
  QuorvModel* later = new_model();
  ASSERT_NE(later, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(model_value(model_, c.id), c.old) << c.id;
    EXPECT_EQ(model_value(later, c.id), c.value) << c.id;
  }
  // A model setting does not flow back into the environment.
  ASSERT_EQ(QVsetModelIntParameter(later, QV_IPARAM_MIP_HEULEVEL, 9), 0);
  // The environment must still answer the 7 set above and not the 9 just given to the model.
  EXPECT_EQ(env_value(env_, QV_IPARAM_MIP_HEULEVEL), 7);
}

// Builds a chain of three models, each the presolved child of the one before, to show how far a
// set travels.
class ParamChainTest : public ParamTest {
 protected:
  void SetUp() override {
    // The base has to go first, because new_model needs the environment and the chain starts at
    // model_.
    ParamTest::SetUp();
    child_ = new_model();
    grandchild_ = new_model();
    ASSERT_NE(child_, nullptr);
    ASSERT_NE(grandchild_, nullptr);
    // The links lie in the solve frames, which solve_frame_make supplies. The setters follow these
    // links from parent to child.
    solve_frame_make(model_)->presolvedChild = child_;
    solve_frame_make(child_)->presolvedChild = grandchild_;
  }
  void TearDown() override {
    // The models are ours, not presolve's: detach them before they go.
    for (QuorvModel* m : {model_, child_})
      if (solve_frame_of(m) != nullptr) solve_frame_of(m)->presolvedChild = nullptr;
    // The models go before the base deletes the environment they were made in. They must already
    // be detached at this point, or a frame would still point at a deleted model.
    EXPECT_EQ(QVdeleteModel(&grandchild_), 0);
    EXPECT_EQ(QVdeleteModel(&child_), 0);
    ParamTest::TearDown();
  }
  // Lists the models from the parent down. The vector is built on each call, so it holds the
  // pointers as they are at that moment.
  std::vector<QuorvModel*> chain() const { return {model_, child_, grandchild_}; }

  QuorvModel* child_ = nullptr;
  QuorvModel* grandchild_ = nullptr;
};

// One set on the parent must arrive two levels down, for int and double ids alike, and for the
// copy of the time limit on the model record.
TEST_F(ParamChainTest, SettingReachesThePresolvedModels) {
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_MIP_HEULEVEL, 9), 0);
  EXPECT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_MIP_INTTOL, 1e-5), 0);
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_SOLVER_TIMLMT, 60), 0);
  for (QuorvModel* m : chain()) {
    EXPECT_EQ(model_value(m, QV_IPARAM_MIP_HEULEVEL), 9);
    EXPECT_EQ(model_value(m, QV_DPARAM_MIP_INTTOL), 1e-5);
    EXPECT_EQ(m->solverTimLmt, 60);
  }
  // Setting the child reaches only its own descendants.
  EXPECT_EQ(QVsetModelIntParameter(child_, QV_IPARAM_MIP_HEULEVEL, 4), 0);
  // The set on the child went down to the grandchild but not up, so the parent keeps its 9.
  EXPECT_EQ(model_value(model_, QV_IPARAM_MIP_HEULEVEL), 9);
  EXPECT_EQ(model_value(grandchild_, QV_IPARAM_MIP_HEULEVEL), 4);
}

TEST_F(ParamChainTest, RefusedValueReachesNoPresolvedModel) {
  EXPECT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_MIP_HEULEVEL, -1), 2024);
  // NaN is tried besides a plain value below the range because it fails every comparison. A check
  // that only looked for values below or above the bounds would let it through.
  EXPECT_EQ(QVsetModelDouParameter(model_, QV_DPARAM_MIP_INTTOL, kNaN), 2024);
  for (QuorvModel* m : chain()) {
    EXPECT_EQ(model_value(m, QV_IPARAM_MIP_HEULEVEL), 3);
    EXPECT_EQ(model_value(m, QV_DPARAM_MIP_INTTOL), 1e-6);
  }
}

TEST_F(ParamChainTest, ParentAnswersForItselfWhenAPresolvedModelFails) {
  // The child cannot take the value; the parent's result still stands, and
  // the chain ends at the child.
  MipParamBlock* kept = child_->MIPPam;
  // Without its MIP block the child cannot take the heuristic level; set directly, it would answer
  // 2011, as MissingBlockAnswers shows.
  child_->MIPPam = nullptr;
  int rc = QVsetModelIntParameter(model_, QV_IPARAM_MIP_HEULEVEL, 5);
  // Put back before anything is read, since the getter would answer 2009 for a child without the
  // block.
  child_->MIPPam = kept;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(model_value(model_, QV_IPARAM_MIP_HEULEVEL), 5);
  EXPECT_EQ(model_value(child_, QV_IPARAM_MIP_HEULEVEL), 3);
  // The grandchild has its block and could have taken the 5. It still reads 3, because passing the
  // value down stops at the first model that fails.
  EXPECT_EQ(model_value(grandchild_, QV_IPARAM_MIP_HEULEVEL), 3);
}

}  // namespace
