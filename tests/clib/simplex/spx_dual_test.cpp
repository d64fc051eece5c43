// The dual simplex driver: whole runs on small LPs, the termination tests,
// the stall monitors, the iteration log, and the small routines the LP driver
// and the primal share (row duals, cross references, comparator).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "tiny_lp.h"

namespace {

// Upper bound given to columns that have none. lp_unbounded relies on the solver treating it as
// infinite, since a finite bound there would give that LP an optimum.
constexpr double INF = 1e30;

using Lp = TinyLp;

// min x1 + x2, x1 + x2 <= 4: the slack basis is optimal.
Lp lp_optimal_at_start() {
  Lp lp;
  // The builder takes a row as sense and right-hand side, and a column as cost, lower bound, upper
  // bound and {row, coefficient} pairs. Both costs are positive and both columns start at 0, so
  // the row activity 0 already meets the limit 4 and the objective is 0.
  lp.row('L', 4).col(1, 0, INF, {{0, 1}}).col(1, 0, INF, {{0, 1}});
  return lp;
}

// min x1 + x2 + x3 with x_i >= 1 as rows: dual feasible, three pivots.
Lp lp_three_rows() {
  Lp lp;
  // At the slack basis every row has activity 0 against a required 1, so all three are primal
  // infeasible. No two rows share a column, so a pivot repairs exactly one of them and adds 1 to
  // the objective, ending at 3.
  lp.row('G', 1).row('G', 1).row('G', 1);
  lp.col(1, 0, INF, {{0, 1}}).col(1, 0, INF, {{1, 1}}).col(1, 0, INF, {{2, 1}});
  return lp;
}

// min -x1 - x2, x1 + 2 x2 <= 4, 3 x1 + x2 <= 6: dual phase 1 first; -2.8.
Lp lp_two_phases(int objSense = 1) {
  Lp lp;
  lp.objSense = objSense;
  // Sense and cost change sign together, so both forms have the same optimal point. The rows meet
  // at x1 = 1.6, x2 = 1.2 (1.6 + 2.4 = 4 and 4.8 + 1.2 = 6), which gives -2.8 when minimising and
  // 2.8 when maximising.
  const double c = objSense == 1 ? -1.0 : 1.0;
  lp.row('L', 4).row('L', 6);
  lp.col(c, 0, INF, {{0, 1}, {1, 3}}).col(c, 0, INF, {{0, 2}, {1, 1}});
  return lp;
}

// min -x1 - 2 x2, x1 + x2 <= 3, x1 in [0, 2], x2 in [0, 1]: -4 at bounds.
Lp lp_boxed() {
  Lp lp;
  // Both columns end at their upper bounds, x1 = 2 and x2 = 1, and the row is then exactly tight
  // at 3. The objective is -2 - 2 = -4.
  lp.row('L', 3).col(-1, 0, 2, {{0, 1}}).col(-2, 0, 1, {{0, 1}});
  return lp;
}

// min x1 + x2, x1 + x2 >= 5 with both columns at most 1: infeasible.
Lp lp_infeasible() {
  Lp lp;
  // With both columns at their upper bound the row reaches only 2 of the 5 it needs.
  lp.row('G', 5).col(1, 0, 1, {{0, 1}}).col(1, 0, 1, {{0, 1}});
  return lp;
}

// min -x1, x1 - x2 <= 1: unbounded, so the dual is infeasible.
Lp lp_unbounded() {
  Lp lp;
  // Raising x1 and x2 together, with x1 = 1 + x2, keeps the row at its limit while the objective
  // falls without end. The origin is primal feasible, so the failure lies on the dual side alone.
  lp.row('L', 1).col(-1, 0, INF, {{0, 1}}).col(0, 0, INF, {{0, -1}});
  return lp;
}

// Gives each test its own environment and model and owns every work object made during the test.
// Tests either drive a whole solve through run(), or take an object from make_set_up(), write the
// fields a single routine reads, and call that routine directly. Work objects made in one test
// share the model's parameter block, so a loop that changes parameters must set them again for
// each case.
class DualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    ASSERT_NE(model_->LPPam, nullptr);
  }
  void TearDown() override {
    // Work objects are built on the model, so they are released before the environment is deleted.
    for (SimplexWork* w : works_) spx_free_work(w);
    EXPECT_EQ(QVdeleteEnv(&env_), 0);
  }

  // Returns a reference, so a write changes the model itself and stays in force for work objects
  // made later in the same test. SetUp has checked that the pointer is not null.
  LpParamBlock& params() { return *model_->LPPam; }

  // The fixture keeps ownership through works_, so tests must not free the result. ASSERT macros
  // need a function returning void, which is why a failure is only recorded here and the null is
  // handed back for the caller to assert on.
  SimplexWork* make(const Lp& lp) {
    SimplexWork* w = tiny_lp_work(model_, lp);
    EXPECT_NE(w, nullptr);
    if (w != nullptr) works_.push_back(w);
    return w;
  }

  // A work object after the dual set-up: cold basis, row copy and partition.
  SimplexWork* make_set_up(const Lp& lp) {
    SimplexWork* w = make(lp);
    if (w != nullptr) {
      // A failed set-up is recorded as a test failure, but the object is still returned, so a
      // non-null result alone does not prove that the set-up worked.
      EXPECT_EQ(spx_dual_setup(w, nullptr), 0);
    }
    return w;
  }

  // Runs the dual with its standard output captured.
  int run(SimplexWork* w, std::string* out = nullptr) {
    w->dualMode = 1;
    // googletest allows one stdout capture at a time, so the capture is opened and closed around
    // the solver call alone. Tests that capture by themselves must not call this in between.
    testing::internal::CaptureStdout();
    const int r = spx_dual_simplex(w);
    const std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = text;
    return r;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  std::vector<SimplexWork*> works_;
};

// Counterpart of run() for single void routines, used on the stall monitor and the log line. The
// same rule of one open capture at a time applies.
std::string captured(void (*f)(SimplexWork*), SimplexWork* w) {
  testing::internal::CaptureStdout();
  f(w);
  return testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------------
// Whole runs

struct SolveCase {
  const char* name;
  // A plain function without arguments, so one table can hold every builder. A default argument is
  // not part of a function's type, so lp_two_phases cannot be stored here directly and goes
  // through lp_min and lp_max.
  Lp (*build)();
  int32_t status;
  double objective;  // checked for status 2
};

Lp lp_max() { return lp_two_phases(-1); }
Lp lp_min() { return lp_two_phases(1); }

TEST_F(DualTest, SolvesSmallLpsToTheirStatus) {
  const SolveCase cases[] = {
      {"optimal at start", lp_optimal_at_start, SPX_STATUS_OPTIMAL, 0.0},
      {"dual feasible start", lp_three_rows, SPX_STATUS_OPTIMAL, 3.0},
      {"phase 1 then phase 2", lp_min, SPX_STATUS_OPTIMAL, -2.8},
      {"maximisation", lp_max, SPX_STATUS_OPTIMAL, 2.8},
      {"boxed columns", lp_boxed, SPX_STATUS_OPTIMAL, -4.0},
      {"infeasible", lp_infeasible, SPX_STATUS_PRIMAL_INFEASIBLE, 0.0},
      {"unbounded", lp_unbounded, SPX_STATUS_DUAL_INFEASIBLE, 0.0},
  };
  for (const SolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimplexWork* w = make(c.build());
    ASSERT_NE(w, nullptr);
    // The return code tells that the run came to an end, not what it found. Infeasible and
    // unbounded LPs also return SPX_RUN_DONE, and the finding is in workStatus.
    EXPECT_EQ(run(w), SPX_RUN_DONE);
    EXPECT_EQ(w->workStatus, c.status);
    if (c.status == SPX_STATUS_OPTIMAL) {
      EXPECT_NEAR(w->objValue, c.objective, 1e-9);
      EXPECT_EQ(w->objUser, w->objValue);
    }
    // Per-run arrays are released; the tolerances are the ones given.
    EXPECT_EQ(w->perturbShift, nullptr);
    // The weights and the candidate list belong to one run. A pointer left non-null would be taken
    // for live storage by whoever uses the object next.
    EXPECT_EQ(w->rowWeights, nullptr);
    EXPECT_EQ(w->candRows, nullptr);
    // The phase 2 stall monitor may raise optTol and lower pivZeroTol during a run, so equality
    // with the parameters shows that such changes do not outlive the run.
    EXPECT_EQ(w->optTol, params().optTol);
    EXPECT_EQ(w->pivZeroTol, params().pivZeroTol);
  }
}

// min -x1 - x2 - x3, 2 x1 = 1, x3 <= 2, -2 x2 >= 0, x1 in [0, 3]: -2.5. Dual
// phase 1 ends on a fresh factor that was due anyway; the basic value of
// the equality row is then infeasible while its row still carries the mark
// phase 1 gave it.
Lp lp_phase_end_on_refactor() {
  Lp lp;
  lp.row('E', 1).row('L', 2).row('G', 0);
  // The optimum can be read off the rows: 2 x1 = 1 fixes x1 at 0.5, x3 stops at 2, and -2 x2 >= 0
  // with x2 >= 0 leaves x2 at 0. The objective is -0.5 - 2 - 0 = -2.5.
  lp.col(-1, 0, 3, {{0, 2}}).col(-1, 0, INF, {{2, -2}}).col(-1, 0, INF, {{1, 1}});
  return lp;
}

// Whatever the update limit, the rows are scored anew for phase 2: a limit
// that makes phase 1 end on a due refactorization reads no stale row marks.
TEST_F(DualTest, PhaseTwoAfterARefactorizationScoresEveryRow) {
  for (int32_t limit : {1, 2, 3, 50}) {
    SCOPED_TRACE(limit);
    SimplexWork* w = make(lp_phase_end_on_refactor());
    ASSERT_NE(w, nullptr);
    // Both the current limit and its initial value are set, so the run keeps the small limit
    // whichever of the two it goes by.
    w->luSize = w->luSizeInit = limit;
    ASSERT_EQ(run(w), SPX_RUN_DONE);
    EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
    EXPECT_NEAR(w->objValue, -2.5, 1e-9);
  }
}

TEST_F(DualTest, CountsRunsAndPivots) {
  SimplexWork* w = make(lp_three_rows());
  ASSERT_NE(w, nullptr);
  // The two counters are global and also grow through other tests in the same process, so the test
  // compares differences, never absolute values.
  const int32_t runs = spx_dual_run_count;
  const int32_t pivots = spx_dual_pivot_count;
  ASSERT_EQ(run(w), SPX_RUN_DONE);
  EXPECT_EQ(spx_dual_run_count, runs + 1);
  EXPECT_EQ(w->pivots, 3);
  EXPECT_EQ(spx_dual_pivot_count, pivots + w->pivots);
}

// Both objects are made before either runs, and they run one after the other on the same model.
// State left behind by the first run in the model or in globals would show up as a different pivot
// or refactorization count in the second.
TEST_F(DualTest, SameModelRepeatsExactly) {
  SimplexWork* a = make(lp_two_phases());
  SimplexWork* b = make(lp_two_phases());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(run(a), SPX_RUN_DONE);
  ASSERT_EQ(run(b), SPX_RUN_DONE);
  EXPECT_EQ(a->workStatus, b->workStatus);
  EXPECT_EQ(a->pivots, b->pivots);
  EXPECT_EQ(a->refactorCount, b->refactorCount);
  // A comparison of the bytes is stricter than ==, which would accept 0.0 against -0.0. The two
  // runs must agree to the last bit, not just within a tolerance.
  EXPECT_EQ(std::memcmp(&a->objValue, &b->objValue, sizeof(double)), 0);
}

TEST_F(DualTest, OptimalStartEndsWithoutIterationAndSaysSo) {
  params().printFlag = 1;
  SimplexWork* w = make(lp_optimal_at_start());
  ASSERT_NE(w, nullptr);
  std::string out;
  ASSERT_EQ(run(w, &out), SPX_RUN_DONE);
  EXPECT_EQ(w->workStatus, SPX_STATUS_OPTIMAL);
  EXPECT_EQ(w->pivots, 0);
  // The run number is read after the run, because the run itself increments the counter and prints
  // the new value.
  const std::string entry = "\nEntering dual simplex.  (LP=" + std::to_string(spx_dual_run_count) +
                            ", stat = 1),\n"
                            "Feasibility tolerances. (Reps=1.000000e-07, Ceps=1.000000e-07, "
                            "dphase=0, dsim_ratio_type=1),\n";
  // rfind with position 0 can match only at the very start, so this requires the entry text to be
  // the first output rather than to appear somewhere in it.
  EXPECT_EQ(out.rfind(entry, 0), 0u) << out;
  EXPECT_NE(out.find("#pivot = 0, optimal value = 0.000000\n"), std::string::npos) << out;
  // In the level 1 log these columns are factorizations, iterations, swaps, primal and dual
  // infeasibilities: one factorization and nothing else.
  EXPECT_NE(out.find("\nD     1      0      0      0      0"), std::string::npos) << out;
  EXPECT_NE(out.find("#btran = "), std::string::npos) << out;
}

TEST_F(DualTest, PrintsNothingAtLevelZero) {
  params().printFlag = 0;
  // One LP for each way of ending, optimal, infeasible and unbounded, since each may pass through
  // messages of its own.
  for (Lp (*build)() : {lp_min, lp_infeasible, lp_unbounded}) {
    SimplexWork* w = make(build());
    ASSERT_NE(w, nullptr);
    std::string out;
    EXPECT_EQ(run(w, &out), SPX_RUN_DONE);
    EXPECT_EQ(out, "");
  }
}

TEST_F(DualTest, IterationLimitZeroStopsAfterTheFirstIteration) {
  params().iterLimit = 0;
  SimplexWork* w = make(lp_three_rows());
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(run(w), SPX_RUN_DONE);
  EXPECT_EQ(w->workStatus, SPX_STATUS_ITER_LIMIT);
  // The LP needs three pivots, so stopping at one is the effect of the limit. A limit of zero does
  // not prevent the first pivot.
  EXPECT_EQ(w->pivots, 1);
}

TEST_F(DualTest, CutoffStopsOnceTheObjectivePassesIt) {
  struct Case {
    double cutoff;
    // The objective climbs through 1 and 2 to 3. A cutoff of 0.5 is passed before the optimum is
    // reached, while 3.5 lies above the optimum and never takes effect.
    int32_t status;
  } cases[] = {{0.5, SPX_STATUS_CUTOFF}, {3.5, SPX_STATUS_OPTIMAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutoff);
    // Has to be set again for each case, because the run clears the switch in the shared parameter
    // block.
    params().useCutoff = 1;
    params().cutoff = c.cutoff;
    SimplexWork* w = make(lp_three_rows());
    ASSERT_NE(w, nullptr);
    w->refacFreq = 1;  // the objective is measured after every pivot
    ASSERT_EQ(run(w), SPX_RUN_DONE);
    EXPECT_EQ(w->workStatus, c.status);
    if (c.status == SPX_STATUS_CUTOFF) {
      EXPECT_GT(w->curObj, c.cutoff);
      EXPECT_LT(w->pivots, 3);
      // After a cutoff the reported objective is the value at which the run stopped, not an
      // optimum.
      EXPECT_EQ(w->objValue, w->curObj);
    }
    // The switch is the model's, cleared after every dual run.
    EXPECT_EQ(params().useCutoff, 0);
  }
}

// The run stores the ratio type in the model's parameters, where it outlives the work object.
// Ordinary phases turn 3 into 1, composite mode chosen by dualPhase leaves 2 alone, and composite
// mode forced by the MIP flag turns 2 into 0. The entry message must show the value after this
// change.
TEST_F(DualTest, WritesTheRatioTypeOfItsMode) {
  struct Case {
    const char* name;
    int32_t dualPhase;
    int32_t mipActive;
    int32_t dRatioBefore;
    int32_t dRatioAfter;
    int32_t phaseAtEntry;
  } cases[] = {
      {"ordinary phases", 0, 0, 3, 1, 0},
      {"composite by parameter keeps the model's type", 3, 0, 2, 2, 3},
      {"composite by the MIP flag", 0, 1, 2, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params().dualPhase = c.dualPhase;
    params().mipActive = c.mipActive;
    params().dRatio = c.dRatioBefore;
    params().printFlag = 1;
    SimplexWork* w = make(lp_three_rows());
    ASSERT_NE(w, nullptr);
    std::string out;
    EXPECT_EQ(run(w, &out), SPX_RUN_DONE);
    EXPECT_EQ(params().dRatio, c.dRatioAfter);
    const std::string tol = "dphase=" + std::to_string(c.phaseAtEntry) +
                            ", dsim_ratio_type=" + std::to_string(c.dRatioAfter) + "),\n";
    EXPECT_NE(out.find(tol), std::string::npos) << out;
  }
  params().mipActive = 0;
}

TEST_F(DualTest, CompositeModeGivesBackTheCallersBounds) {
  params().dualPhase = 3;
  params().dRatio = 1;
  for (Lp (*build)() : {lp_min, lp_three_rows, lp_boxed}) {
    SimplexWork* w = make(build());
    ASSERT_NE(w, nullptr);
    const int32_t total = w->numCols + w->numRows;
    // Composite mode works on finite artificial bounds, so the originals are copied before the run
    // and compared exactly afterwards. The arrays hold the structural columns first and then one
    // logical per row, hence the length numCols + numRows.
    const std::vector<double> lower(w->lower, w->lower + total);
    const std::vector<double> upper(w->upper, w->upper + total);
    ASSERT_EQ(run(w), SPX_RUN_DONE);
    // Composite mode may also end by handing the problem to the primal. The bounds must be
    // restored on that way out as well.
    EXPECT_TRUE(w->workStatus == SPX_STATUS_OPTIMAL || w->workStatus == SPX_STATUS_SWITCH_METHOD)
        << w->workStatus;
    EXPECT_EQ(std::vector<double>(w->lower, w->lower + total), lower);
    EXPECT_EQ(std::vector<double>(w->upper, w->upper + total), upper);
  }
}

struct Calls {
  int count = 0;
  int result = 0;
};

// Counts its calls and returns the prepared result. Any nonzero result asks the solver to stop.
int stop_cb(QuorvModel*, int, void* data) {
  Calls* c = static_cast<Calls*>(data);
  ++c->count;
  return c->result;
}

TEST_F(DualTest, CallbackStopEndsTheRunInterrupted) {
  // A due callback stops the run at its first test; a callback called only
  // when forced stops it at the clean-up. Either way it is asked once.
  for (double freq : {0.0, -1.0}) {
    SCOPED_TRACE(freq);
    Calls calls;
    calls.result = 1;
    // The callback data is a local of this loop round, so it is registered anew for each
    // frequency.
    ASSERT_EQ(QVsetCallback(model_, stop_cb, &calls), 0);
    params().callbackFreq = freq;
    SimplexWork* w = make(lp_three_rows());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(run(w), SPX_RUN_INTERRUPTED);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(params().useCutoff, 0);
  }
  // The last registered data pointer refers to a local of the loop that no longer exists, so the
  // callback is removed before the model is used or deleted.
  ASSERT_EQ(QVsetCallback(model_, nullptr, nullptr), 0);
}

// ---------------------------------------------------------------------------
// Cross references

// Breaks one cross position of a set-up object.
using Breaker = void (*)(SimplexWork*);

// Each matrix entry is held twice, once in its column and once in its row, and pos gives the place
// of the partner entry in the other copy. The breakers damage one such link each.
void break_col_pos_range(SimplexWork* w) { w->columns->vec[0].pos[0] = 1000; }
void break_col_pos_target(SimplexWork* w) {
  SpxMatVec& c = w->columns->vec[0];
  const SpxMatVec& r = w->rowsOfMatrix->vec[c.index[0]];
  // Moves to the next entry of the same row, wrapping at the end, so the position stays in range
  // but names another column's entry. The row must hold at least two entries, as both rows of
  // lp_two_phases do; with one entry nothing would change.
  c.pos[0] = (c.pos[0] + 1) % r.count;
}
void break_col_row_index(SimplexWork* w) { w->columns->vec[1].index[0] = -3; }
void break_row_column(SimplexWork* w) { w->rowsOfMatrix->vec[0].index[0] = 12345; }
// No column of the LP used here has more than two entries, so position 7 lies past the end of
// whichever column the row entry names.
void break_row_pos(SimplexWork* w) { w->rowsOfMatrix->vec[1].pos[0] = 7; }
// Every remaining column entry still matches; only the row copy's partner of
// the lost entry points past the column's end.
void break_col_lost_entry(SimplexWork* w) { w->columns->vec[0].count -= 1; }

TEST_F(DualTest, CrossReferenceMismatchIsAnError) {
  const struct {
    const char* name;
    Breaker breaker;
  } cases[] = {
      {"column position out of range", break_col_pos_range},
      {"column position at another entry", break_col_pos_target},
      {"column row index out of range", break_col_row_index},
      {"row entry naming an unknown column", break_row_column},
      {"row position out of range", break_row_pos},
      {"column that lost its last entry", break_col_lost_entry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t level : {0, 1}) {
      // The damage is permanent, so each print level gets a fresh object.
      SimplexWork* w = make_set_up(lp_two_phases());
      ASSERT_NE(w, nullptr);
      w->printLevel = level;
      // The check has to pass before the breaker runs, otherwise the error below could have
      // another cause than the damage under test.
      ASSERT_EQ(spx_check_cross_refs(w), 0);
      c.breaker(w);
      testing::internal::CaptureStdout();
      EXPECT_EQ(spx_check_cross_refs(w), QVERR_INTERNAL);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out, level > 0 ? "Internal Error. Contact Quorv Systems.\n" : "");
    }
  }
}

TEST_F(DualTest, RunOnBrokenCrossReferencesFailsBeforeWritingThroughThem) {
  params().printFlag = 1;
  // These three put a position or a column index out of range, so following the link would touch
  // memory outside the arrays. The run has to fail before the entry message and before any pivot.
  for (Breaker breaker : {break_col_pos_range, break_row_pos, break_row_column}) {
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    breaker(w);
    std::string out;
    EXPECT_EQ(run(w, &out), SPX_RUN_FAILED);
    EXPECT_NE(out.find("Internal Error. Contact Quorv Systems.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Entering dual simplex"), std::string::npos) << out;
    EXPECT_EQ(w->pivots, 0);
  }
}

// ---------------------------------------------------------------------------
// Set-up

TEST_F(DualTest, SetUpPicksTheWeightRule) {
  const struct {
    int32_t dpricing;
    int32_t mipActive;
    // The entries are dpricing, mipActive and the resulting rule. Settings 0, 1, 3 and 4 are taken
    // as they are, the others tried (-1, 2, 9) fall back to 1, and the MIP flag overrides the
    // setting with 3.
    int32_t rule;
  } cases[] = {{-1, 0, 1}, {0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 3},
               {4, 0, 4},  {9, 0, 1}, {0, 1, 3}, {4, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpricing << " mip " << c.mipActive);
    params().mipActive = c.mipActive;
    SimplexWork* w = make(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->dualPricing = c.dpricing;
    ASSERT_EQ(spx_dual_setup(w, nullptr), 0);
    EXPECT_EQ(w->weightMode, c.rule);
  }
  params().mipActive = 0;
}

TEST_F(DualTest, SetUpResetsTheMonitorsAndCopiesTheCutoff) {
  params().useCutoff = 1;
  params().cutoff = 42.5;
  SimplexWork* w = make(lp_two_phases());
  ASSERT_NE(w, nullptr);
  // Values such as an earlier run could leave behind. Without them the checks below would pass on
  // a set-up that resets nothing.
  w->nworse = 3;
  w->nnoimp = 4;
  w->badnum = 2;
  w->perturbActive = 1;
  w->dpickrow = 2;
  w->wfact = 0;
  ASSERT_EQ(spx_dual_setup(w, nullptr), 0);
  const int32_t total = w->numCols + w->numRows;
  EXPECT_EQ(w->wfact, SPX_REFAC_START);
  EXPECT_EQ(w->candRebuildsLeft, 20);
  EXPECT_EQ(w->dpickrow, 0);
  EXPECT_EQ(w->nworse + w->nnoimp + w->badnum + w->perturbActive, 0);
  // The starting marks are extreme values, so the first measured infeasibility or objective counts
  // as an improvement. The infeasibility marks start high because lower is better, the objective
  // marks start low because the dual objective should rise.
  EXPECT_EQ(w->lastInf, 1e30);
  EXPECT_EQ(w->bestDinf, 1e30);
  EXPECT_EQ(w->lastObj, -1e50);
  EXPECT_EQ(w->bestObj, -1e50);
  // Counts start at the number of all variables, the largest number that can be infeasible at
  // once.
  EXPECT_EQ(w->npinfShown, total);
  EXPECT_EQ(w->ndualAtCheck, total);
  EXPECT_EQ(w->minNpinf, total);
  EXPECT_EQ(w->useCutoff, 1);
  EXPECT_EQ(w->cutoff, 42.5);
  ASSERT_NE(w->rowsOfMatrix, nullptr);
  EXPECT_EQ(spx_check_cross_refs(w), 0);
  // Cold start: the logicals are basic in their own rows.
  for (int32_t i = 0; i < w->numRows; ++i) EXPECT_EQ(w->basisHead[i], w->numCols + i);
}

TEST_F(DualTest, CompositeSetUpUsesFiniteArtificialBounds) {
  SimplexWork* w = make(lp_two_phases());
  ASSERT_NE(w, nullptr);
  w->phaseMode = 3;
  ASSERT_EQ(spx_dual_setup(w, nullptr), 0);
  const int32_t total = w->numCols + w->numRows;
  for (int32_t j = 0; j < total; ++j) {
    EXPECT_GE(w->lower[j], -w->bndInf) << j;
    EXPECT_LE(w->upper[j], w->bndInf) << j;
  }
  // Column 0 had an infinite upper bound, so equality here shows that the bound was really
  // replaced and not merely found to be small enough.
  EXPECT_EQ(w->upper[0], w->bndInf);
}

// ---------------------------------------------------------------------------
// Termination tests

TEST_F(DualTest, TerminationDecidesOnAnEmptyCandidateList) {
  const struct {
    int32_t perturbed;
    int32_t ndual;
    int32_t npinf;
    int32_t status;
    int32_t wfact;
  } cases[] = {
      {0, 0, 0, SPX_STATUS_OPTIMAL, 0},
      // Infeasibilities counted that the basis does not prove: the primal
      // takes over.
      {0, 0, 3, SPX_STATUS_SWITCH_METHOD, 0},
      {0, 2, 0, SPX_STATUS_DUAL_INFEASIBLE, 0},
      {0, 2, 3, SPX_STATUS_DUAL_INFEASIBLE, 0},
      {1, 0, 0, SPX_STATUS_RUNNING, 4},
      {1, 0, 3, SPX_STATUS_RUNNING, 5},
      {1, 2, 0, SPX_STATUS_RUNNING, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.perturbed << c.ndual << c.npinf);
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    // Set-up leaves a refactorization pending, and the test takes no decision while wfact is
    // nonzero. Every test that calls a termination routine directly has to clear it first.
    w->wfact = 0;
    w->workStatus = SPX_STATUS_RUNNING;
    w->rowCandCount = 0;
    w->perturbActive = c.perturbed;
    w->phaseMode = 2;
    w->ndual = c.ndual;
    w->npinf = c.npinf;
    w->pinfSum = 1.5;
    w->infeasSum = 0.25;
    w->objCheckValue = -7.0;
    EXPECT_EQ(check_terminate(w, w->optTol), 0);
    EXPECT_EQ(w->workStatus, c.status);
    EXPECT_EQ(w->wfact, c.wfact);
    EXPECT_EQ(w->perturbActive, 0);
    EXPECT_EQ(w->phaseMode, c.perturbed ? 0 : 2);
    // Whatever the outcome, the current measures are stored as the reference for the next check:
    // objCheckValue in lastObj, pinfSum in lastInf and infeasSum in lastDinf.
    EXPECT_EQ(w->lastObj, -7.0);
    EXPECT_EQ(w->lastInf, 1.5);
    EXPECT_EQ(w->lastDinf, 0.25);
    EXPECT_EQ(w->npinfShown, c.npinf);
    EXPECT_EQ(w->ndualAtCheck, c.ndual);
  }
}

TEST_F(DualTest, TerminationLeavesPendingWorkAlone) {
  SimplexWork* w = make_set_up(lp_two_phases());
  ASSERT_NE(w, nullptr);
  // Everything else describes an optimal basis, so only the pending refactorization keeps both
  // routines from declaring it.
  w->wfact = 3;
  w->rowCandCount = 0;
  w->ndual = 0;
  w->npinf = 0;
  EXPECT_EQ(check_terminate(w, w->optTol), 0);
  EXPECT_EQ(spx_check_terminate_composite(w, w->optTol), 0);
  EXPECT_EQ(w->workStatus, SPX_STATUS_RUNNING);
  EXPECT_EQ(w->wfact, 3);
}

TEST_F(DualTest, IterationLimitMessages) {
  for (int composite : {0, 1}) {
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->wfact = 0;
    w->iterLimit = 5;
    // The base count and the pivots of this run are added: 4 + 2 = 6 exceeds the limit of 5. One
    // candidate row is left so that the empty-list decision does not come first.
    w->iterBase = 4;
    w->pivots = 2;
    w->rowCandCount = 1;
    w->printLevel = 2;
    testing::internal::CaptureStdout();
    if (composite != 0) {
      spx_check_terminate_composite(w, w->optTol);
    } else {
      check_terminate(w, w->optTol);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w->workStatus, SPX_STATUS_ITER_LIMIT);
    EXPECT_EQ(out, composite != 0 ? "stat==6 iter limit"
                                  : "Warning: iteration limit (stat = 6).\n"
                                    "@check_terminate: psize_=0, wfact=0, stat=6, npinf=-1\n");
  }
}

TEST_F(DualTest, CutoffIsRefusedWhileTheTrueReducedCostsAreInfeasible) {
  // One structural column at each bound; the cutoff is taken when their
  // unshifted reduced costs are dual feasible at the entry tolerance.
  const double eps = 1e-7;
  // What counts is d minus the shift, with the sign the status asks for. At the lower bound 0.5 -
  // 0.1 = 0.4 is feasible, but 0.5 - 0.6 = -0.1 is not. At the upper bound the cost must not be
  // positive, and a free column needs a cost within eps of zero.
  const struct {
    const char* name;
    int32_t status;
    double d;
    double shift;
    int32_t expected;
  } cases[] = {
      {"at lower, feasible", SPX_AT_LOWER, 0.5, 0.1, SPX_STATUS_CUTOFF},
      {"at lower, shift hides infeasibility", SPX_AT_LOWER, 0.5, 0.6, SPX_STATUS_RUNNING},
      {"at upper, negative cost is feasible", SPX_AT_UPPER, -0.5, 0.0, SPX_STATUS_CUTOFF},
      {"at upper, positive cost refuses", SPX_AT_UPPER, 0.5, 0.0, SPX_STATUS_RUNNING},
      {"free, small cost", SPX_FREE_AT_ZERO, 0.5 * eps, 0.0, SPX_STATUS_CUTOFF},
      {"free, large cost", SPX_FREE_AT_ZERO, -0.5, 0.0, SPX_STATUS_RUNNING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.row('L', 4).col(1, 0, 10, {{0, 1}}).col(1, 0, 10, {{0, 1}});
    SimplexWork* w = make_set_up(lp);
    ASSERT_NE(w, nullptr);
    w->wfact = 0;
    w->rowCandCount = 1;
    w->ndual = 0;
    w->useCutoff = 1;
    w->cutoff = 1.0;
    // The objective 2 is already past the cutoff 1, so the outcome depends on the reduced costs
    // alone.
    w->curObj = 2.0;
    w->perturbActive = 1;
    w->ndualAtFlip = 0;
    // All other reduced costs and shifts are set to zero, so column 0 alone decides.
    for (int32_t j = 0; j < w->numCols + w->numRows; ++j) {
      w->dValues[j] = 0.0;
      w->perturbShift[j] = 0.0;
    }
    w->basisStatus[0] = c.status;
    w->basisStatus[1] = SPX_AT_LOWER;
    w->dValues[0] = c.d;
    w->perturbShift[0] = c.shift;
    check_terminate(w, eps);
    EXPECT_EQ(w->workStatus, c.expected);
    // A refused cutoff puts the shifts back exactly.
    if (c.expected == SPX_STATUS_RUNNING) {
      EXPECT_EQ(w->dValues[0], c.d);
    }
  }
}

// A factor that has absorbed basis updates may carry rounding error, so final decisions are put
// off. Each case would otherwise be decided or change phase at once; here the status stays running
// and wfact asks for a refactorization, with a code that depends on the decision.
TEST_F(DualTest, DecisionsWithUpdatesHeldWaitForAFreshFactor) {
  const struct {
    const char* name;
    int composite;
    int32_t phase;
    int32_t candidates;
    int32_t useCutoff;
    int32_t wfact;
  } cases[] = {
      {"empty list", 0, 2, 0, 0, 5},
      {"phase 1 without dual infeasibilities", 0, 1, 3, 0, 8},
      {"cutoff", 0, 2, 3, 1, 5},
      {"composite empty list", 1, 3, 0, 0, 4},
      {"composite cutoff", 1, 3, 3, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->wfact = 0;
    w->phaseMode = c.phase;
    w->rowCandCount = c.candidates;
    w->ndual = 0;
    w->npinf = 1;
    w->useCutoff = c.useCutoff;
    w->cutoff = 0.0;
    w->curObj = 1.0;
    w->lu->etaCount = 1;  // one basis update held by the factor
    if (c.composite != 0) {
      spx_check_terminate_composite(w, w->optTol);
    } else {
      check_terminate(w, w->optTol);
    }
    // The count was set by hand and no update exists, so it goes back to zero before anything else
    // uses the factor.
    w->lu->etaCount = 0;
    EXPECT_EQ(w->wfact, c.wfact);
    EXPECT_EQ(w->workStatus, SPX_STATUS_RUNNING);
  }
}

TEST_F(DualTest, CompositeCutoffUndoesTheObjectiveScaleFirst) {
  SimplexWork* w = make_set_up(lp_two_phases());
  ASSERT_NE(w, nullptr);
  const double eps = 1e-7;
  w->phaseMode = 3;
  w->wfact = 0;
  w->rowCandCount = 1;
  w->ndual = 0;
  w->useCutoff = 1;
  w->cutoff = 1.0;
  w->curObj = 2.0;
  w->perturbActive = 0;
  w->objScale = 0.25;
  const double c0 = w->cost[0];
  for (int32_t j = 0; j < w->numCols + w->numRows; ++j) w->dValues[j] = 0.0;
  // Feasible when scaled, infeasible by 2 eps once divided by the scale.
  w->basisStatus[0] = SPX_AT_LOWER;
  // Dividing by the scale 0.25 turns -0.5 eps into -2 eps, which is below -eps. The cutoff is
  // therefore refused, one dual infeasibility is counted, and the costs are divided by the same
  // factor to match.
  w->dValues[0] = -0.5 * eps;
  w->optTol = 1e-9;
  spx_check_terminate_composite(w, eps);
  EXPECT_EQ(w->workStatus, SPX_STATUS_RUNNING);
  EXPECT_EQ(w->wfact, 4);
  EXPECT_EQ(w->ndual, 1);
  EXPECT_EQ(w->optTol, eps);
  EXPECT_EQ(w->objScale, 1.0);
  EXPECT_EQ(w->cost[0], c0 / 0.25);

  // Later tests look at the reduced costs themselves once ceps has grown.
  w->wfact = 0;
  w->ndual = 0;
  // optTol now differs from the tolerance passed in, which is what makes the routine inspect the
  // reduced costs again instead of trusting ndual = 0.
  w->optTol = 10 * eps;
  w->perturbActive = 1;
  w->ndualAtFlip = 0;
  w->basisStatus[1] = SPX_AT_UPPER;
  w->dValues[1] = -0.5;  // composite sign: infeasible at its upper bound
  w->perturbShift[1] = 0.125;
  // Less its shift of 0.25 this leaves 0.25, feasible at the lower bound, so column 1 alone causes
  // the refusal.
  w->dValues[0] = 0.5;
  w->perturbShift[0] = 0.25;
  spx_check_terminate_composite(w, eps);
  EXPECT_EQ(w->workStatus, SPX_STATUS_RUNNING);
  EXPECT_EQ(w->dValues[0], 0.5);
  EXPECT_EQ(w->dValues[1], -0.5);

  // In the composite routines a feasible reduced cost is stored as nonnegative at either bound, so
  // this flip of the sign makes column 1 feasible and the cutoff is accepted.
  w->dValues[1] = 0.5;
  spx_check_terminate_composite(w, eps);
  EXPECT_EQ(w->workStatus, SPX_STATUS_CUTOFF);
}

TEST_F(DualTest, CompositeDecisionMovesShiftHeldColumns) {
  Lp lp;
  lp.row('L', 4).col(1, 0, 10, {{0, 1}}).col(1, 0, 10, {{0, 1}});
  SimplexWork* w = make_set_up(lp);
  ASSERT_NE(w, nullptr);
  w->phaseMode = 3;
  w->wfact = 0;
  w->rowCandCount = 0;
  w->dpickrow = 0;
  w->perturbActive = 1;
  w->ndual = 1;
  w->npinf = 0;
  for (int32_t j = 0; j < w->numCols + w->numRows; ++j) {
    w->dValues[j] = 1.0;
    w->perturbShift[j] = 0.0;
  }
  w->basisStatus[0] = SPX_AT_LOWER;
  // Column 0 looks feasible only through its shift: 0 - 0.5 = -0.5 is infeasible at the lower
  // bound. Moving it to the upper bound makes that cost feasible, stored there as 0.5. Column 1 is
  // the mirror case, where 0 + 0.25 is wrong at the upper bound and right at the lower. Both
  // columns need finite bounds to move to.
  w->dValues[0] = 0.0;
  w->perturbShift[0] = 0.5;
  w->basisStatus[1] = SPX_AT_UPPER;
  w->dValues[1] = 0.0;
  w->perturbShift[1] = -0.25;
  spx_check_terminate_composite(w, w->optTol);
  // Moving nonbasic columns changes the values of the basic ones, so the routine asks for a new
  // factor instead of deciding.
  EXPECT_EQ(w->wfact, 4);
  EXPECT_EQ(w->basisStatus[0], SPX_AT_UPPER);
  EXPECT_EQ(w->dValues[0], 0.5);
  EXPECT_EQ(w->basisStatus[1], SPX_AT_LOWER);
  EXPECT_EQ(w->dValues[1], 0.25);
  EXPECT_EQ(w->perturbShift[0], 0.0);
  EXPECT_EQ(w->perturbShift[1], 0.0);

  // Nothing to move: the big-M weight grows and the primal takes over.
  w->wfact = 0;
  w->bigM = 1e3;
  spx_check_terminate_composite(w, w->optTol);
  EXPECT_EQ(w->workStatus, SPX_STATUS_SWITCH_METHOD);
  EXPECT_EQ(w->bigM, 1e4);
}

// ---------------------------------------------------------------------------
// Stall monitors

TEST_F(DualTest, PhaseOneMonitorTellsStallingFromDegeneracy) {
  // The monitor first adds one to nnoimp and then looks at the share of degenerate pivots. With 10
  // of 100 degenerate, count 11 is a stall: nnoimp restarts and badnum grows. With 100 of 100 the
  // same count is degeneracy and leaves badnum alone, but at count 101 even that is a stall. A
  // fifth stall gives the problem to the primal.
  const struct {
    const char* name;
    int32_t nnoimp;  // before the check
    int32_t degenerate;
    int32_t iterations;
    int32_t badnum;
    int32_t perturbed;
    const char* message;  // at print level 2
    int32_t nnoimpAfter;
    int32_t badnumAfter;
    int32_t status;
  } cases[] = {
      {"stalling", 10, 10, 100, 0, 0,
       "Starting dual perturbation due to stalling... (nnoimp=0,nworse=0,badnum=1)\n", 0, 1,
       SPX_STATUS_RUNNING},
      {"degeneracy", 10, 100, 100, 0, 0,
       "Starting dual perturbation due to degeneracy... (toldeg-olddeg=100, iter-olditer=100)\n",
       11, 0, SPX_STATUS_RUNNING},
      {"too long without improvement", 100, 100, 100, 0, 1,
       "Restarting dual perturbation due to stalling... (nnoimp=0,nworse=0,badnum=1)\n", 0, 1,
       SPX_STATUS_RUNNING},
      {"fully degenerate stretch", 5, 7, 7, 0, 1,
       "Restarting dual perturbation due to degeneracy... (toldeg-olddeg=7, iter-olditer=7)\n", 6,
       0, SPX_STATUS_RUNNING},
      {"partly degenerate stretch", 5, 6, 7, 0, 0, "", 6, 0, SPX_STATUS_RUNNING},
      {"between the checks", 11, 0, 100, 0, 0, "", 12, 0, SPX_STATUS_RUNNING},
      {"fifth stall hands over", 20, 0, 100, 4, 1,
       "Restarting dual perturbation due to stalling... (nnoimp=0,nworse=0,badnum=5)\n"
       "check progress have set stat=7.\n",
       0, 5, SPX_STATUS_SWITCH_METHOD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->printLevel = 2;
    w->workStatus = SPX_STATUS_RUNNING;
    // Equal to lastDinf, so no case shows progress.
    w->infeasSum = 2.0;
    w->lastDinf = 2.0;
    w->nnoimp = c.nnoimp;
    w->badnum = c.badnum;
    w->perturbActive = c.perturbed;
    w->luPivotLevel = 7;
    w->degenerateAtCheck = 3;
    // The old totals are not zero, so the monitor passes only if it works with the differences
    // since the last check. Using the totals would print 103 instead of 100 in the degeneracy
    // message.
    w->degenerateTotal = 3 + c.degenerate;
    w->pivotsAtCheck = 5;
    w->pivots = 5 + c.iterations;
    w->ndual = 4;
    const std::string out = captured(spx_dual_stall_check1, w);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(w->nnoimp, c.nnoimpAfter);
    EXPECT_EQ(w->badnum, c.badnumAfter);
    EXPECT_EQ(w->workStatus, c.status);
    EXPECT_EQ(w->perturbActive, c.message[0] != '\0' ? 1 : c.perturbed);
    // Only a stall lowers the pivot level, from 7 to 3. Degeneracy starts a perturbation but
    // leaves the level as it was.
    EXPECT_EQ(w->luPivotLevel, c.badnumAfter > c.badnum ? 3 : 7);
    EXPECT_EQ(w->lastDinf, 2.0);
    EXPECT_EQ(w->ndualAtCheck, 4);
  }
}

TEST_F(DualTest, PhaseOneMonitorResetsOnANewBest) {
  SimplexWork* w = make_set_up(lp_two_phases());
  ASSERT_NE(w, nullptr);
  w->workStatus = SPX_STATUS_RUNNING;
  w->lastDinf = 5.0;
  // 2.0 beats both the last value 5.0 and the best value 3.0, so all three counters are cleared
  // and the best value moves down.
  w->infeasSum = 2.0;
  w->bestDinf = 3.0;
  w->nnoimp = 7;
  w->nworse = 2;
  w->badnum = 3;
  spx_dual_stall_check1(w);
  EXPECT_EQ(w->nnoimp + w->nworse + w->badnum, 0);
  EXPECT_EQ(w->bestDinf, 2.0);
  EXPECT_EQ(w->lastDinf, 2.0);
}

TEST_F(DualTest, PhaseTwoMonitorAdjustsTolerances) {
  // Inferior objective eleven times in a row: stalling lowers the pivot
  // tolerance; no progress at a stall raises ceps and halves it.
  {
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->workStatus = SPX_STATUS_RUNNING;
    w->lastObj = 10.0;
    // The dual objective should rise, so a drop from 10 to 5 counts as worse. It is the eleventh
    // in a row (10 + 1), which cuts the pivot tolerance to a tenth and switches the perturbation
    // on.
    w->objCheckValue = 5.0;
    w->nworse = 10;
    w->pivZeroTol = 1e-8;
    spx_dual_stall_check2(w);
    EXPECT_EQ(w->nworse, 0);
    EXPECT_EQ(w->badnum, 1);
    EXPECT_EQ(w->pivZeroTol, 1e-9);
    EXPECT_EQ(w->perturbActive, 1);
    EXPECT_EQ(w->lastObj, 5.0);
  }
  {
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->workStatus = SPX_STATUS_RUNNING;
    w->lastObj = 5.0;
    w->objCheckValue = 5.0;
    w->lastInf = 1.0;
    w->pinfSum = 1.0;
    w->bestInf = 1.0;
    w->npinf = 2;
    w->npinfShown = 2;
    w->minNpinf = 2;
    w->lastDinf = 0.0;
    w->infeasSum = 0.0;
    w->nnoimp = 10;
    // None of the 50 pivots since the last check was degenerate, so the lack of progress is taken
    // for a stall and not for degeneracy.
    w->degenerateTotal = w->degenerateAtCheck;
    w->pivots = w->pivotsAtCheck + 50;
    w->optTol = 1e-7;
    w->pivZeroTol = 1e-8;
    spx_dual_stall_check2(w);
    EXPECT_EQ(w->badnum, 1);
    EXPECT_EQ(w->optTol, 1e-6);
    EXPECT_EQ(w->pivZeroTol, 5e-9);
  }
  {
    // A better objective resets the counters and doubles a lowered pivot
    // tolerance back toward the model's.
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->workStatus = SPX_STATUS_RUNNING;
    w->lastObj = 1.0;
    w->objCheckValue = 5.0;
    w->curObj = 5.0;
    w->bestObj = 1.0;
    w->nworse = 3;
    w->badnum = 2;
    w->nnoimp = 1;
    // A quarter of the model's value is doubled to a half. Recovery takes one step for each
    // improvement and does not jump back to the full value.
    w->pivZeroTol = params().pivZeroTol / 4;
    spx_dual_stall_check2(w);
    EXPECT_EQ(w->nworse + w->badnum + w->nnoimp, 0);
    EXPECT_EQ(w->bestObj, 5.0);
    EXPECT_EQ(w->pivZeroTol, params().pivZeroTol / 2);
  }
}

TEST_F(DualTest, CompositeMonitorDecidesWhenNothingIsInfeasible) {
  const double eps = 1e-7;
  // The reduced costs are looked at again only if ceps has grown beyond the entry tolerance: -1.0
  // still ends as optimal at ceps = eps. At ceps = 10 eps a cost of -5 eps passes the grown
  // tolerance but fails the entry one, so the primal has to finish the work.
  const struct {
    const char* name;
    int32_t npinf;
    int32_t ndual;
    int32_t candidates;
    double ceps;
    double d;  // reduced cost of column 0 at its lower bound
    int32_t status;
  } cases[] = {
      {"optimal", 0, 0, 0, eps, -1.0, SPX_STATUS_OPTIMAL},
      {"optimal at a grown ceps", 0, 0, 0, 10 * eps, 0.0, SPX_STATUS_OPTIMAL},
      {"infeasible at the entry ceps", 0, 0, 0, 10 * eps, -5 * eps, SPX_STATUS_SWITCH_METHOD},
      {"candidates left", 0, 0, 2, eps, 0.0, SPX_STATUS_SWITCH_METHOD},
      {"dual infeasibilities left", 0, 3, 0, eps, 0.0, SPX_STATUS_SWITCH_METHOD},
      {"primal infeasibilities left", 2, 0, 0, eps, 0.0, SPX_STATUS_RUNNING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimplexWork* w = make_set_up(lp_two_phases());
    ASSERT_NE(w, nullptr);
    w->phaseMode = 3;
    w->workStatus = SPX_STATUS_RUNNING;
    w->lastObj = 1.0;
    // The objective rises from 1 to 2, so the stall rules stay quiet and the status comes from the
    // infeasibility counts and the tolerance.
    w->objCheckValue = 2.0;
    w->curObj = 2.0;
    w->npinf = c.npinf;
    w->ndual = c.ndual;
    w->rowCandCount = c.candidates;
    w->optTol = c.ceps;
    for (int32_t j = 0; j < w->numCols + w->numRows; ++j) w->dValues[j] = 0.0;
    w->dValues[0] = c.d;
    spx_dual_stall_check3(w, eps);
    EXPECT_EQ(w->workStatus, c.status);
  }
}

// ---------------------------------------------------------------------------
// Iteration log

struct LogCase {
  const char* name;
  int32_t level;
  int32_t fct;
  int32_t pivots;
  double lastObj;
  const char* text;
};

TEST_F(DualTest, LogLinesAtEveryLevel) {
  // The header depends on the level: levels 1, 3 and 5 print it at factorization 30, level 4 at 31
  // and not at 30, level 2 on the line without pivots. The perturbed objective is replaced by two
  // dashes for lastObj = -2.5 at level 2 and for 2.5 at level 4. Levels 0 and 6 print nothing.
  const LogCase cases[] = {
      {"level 1 with header", 1, 30, 12, 0.0,
       "   #Fct  #Iter  Swaps  #Pinf  #Dinf       TRUE-OBJ       ||Ax-b||       ||yA-c||\n"
       "D    30     12      3      2      1  -2.500000e+00   1.250000e-01   5.000000e-01\n"},
      {"level 1 between headers", 1, 31, 12, 0.0,
       "D    31     12      3      2      1  -2.500000e+00   1.250000e-01   5.000000e-01\n"},
      {"level 2 first line, same objective", 2, 7, 0, -2.5,
       "   #Fct  #Iter #Degit  #Lnnz  #Unnz  #Pnnz  #Pinf  #Dinf       PERT-OBJ       TRUE-OBJ"
       "      ||Ax-b||| [#ni,LUD]\n"
       "D     7      0      4      0      0      0      2      1           --    -2.500000e+00"
       "   1.250000e-01 [  3,  0]\n"},
      {"level 2", 2, 7, 5, 1.0,
       "D     7      5      4      0      0      0      2      1   1.000000e+00  -2.500000e+00"
       "   1.250000e-01 [  3,  0]\n"},
      {"level 3", 3, 8, 9, 0.0,
       "D     8      9      4      6      2      1  -2.50000000e+00   1.25000000e-01 [  3,  1],"
       " 1.000000e-07, 1.000000e-08\n"},
      {"level 3 header", 3, 30, 9, 0.0,
       "   #Fct  #Iter #Degit  Ginf2  #Pinf  #Dinf         TRUE-OBJ         ||Ax-b|| [#ni,#nw]"
       "         ceps  glp->pvteps\n"
       "D    30      9      4      6      2      1  -2.50000000e+00   1.25000000e-01 [  3,  1],"
       " 1.000000e-07, 1.000000e-08\n"},
      {"level 4 header at 31", 4, 31, 9, 1.0,
       "   #Fct  #Iter  #Pinf  #Dinf #Ginf2         PERT-OBJ         TRUE-OBJ     ||Ax-b||"
       "     ||yA-c|| [#ni,#nw]\n"
       "D    31      9      2      1      6   1.00000000e+00  -2.50000000e+00   1.2500e-01"
       "   5.0000e-01 [  3,  1]\n"},
      {"level 4 no header at 30, same objective", 4, 30, 9, 2.5,
       "D    30      9      2      1      6             --    -2.50000000e+00   1.2500e-01"
       "   5.0000e-01 [  3,  1]\n"},
      {"level 5", 5, 30, 9, 0.0,
       "   #Fct  #Iter #Degit  SWING  #Pinf  #Dinf              OBJ      DSTEP(MRAT)"
       "     PIVCOE(SMAX) [#ni,#nw]\n"
       "D    30      9      4      2      2      1  -2.50000000e+00  -7.50000000e-01"
       "   1.50000000e+00 [  3,  1]\n"},
      {"level 0", 0, 30, 0, 0.0, ""},
      {"level 6", 6, 30, 0, 0.0, ""},
  };
  SimplexWork* w = make(lp_two_phases());
  ASSERT_NE(w, nullptr);
  // No factor has been computed for this object, so the three fill columns of level 2 must read 0.
  // The checks make sure the expected texts rest on that.
  ASSERT_EQ(spx_lu_lnnz(w), 0);
  ASSERT_EQ(spx_lu_unnz(w), 0);
  ASSERT_EQ(spx_lu_pnnz(w), 0);
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One object serves all cases, so every field the log reads is written again in each round.
    w->printLevel = c.level;
    w->refactorCount = c.fct;
    w->pivots = c.pivots;
    w->lastObj = c.lastObj;
    // The sense multiplies the objective for display, so the stored 2.5 appears as -2.5.
    w->objSense = -1;
    w->curObj = 2.5;
    w->flipTotal = 3;
    w->npinfShown = 2;
    w->ndual = 1;
    // lastInf is printed under ||Ax-b|| and, two lines on, lastDinf appears under ||yA-c||. The
    // log shows the values stored at the last check and does not compute residuals.
    w->lastInf = 0.125;
    w->lastDinf = 0.5;
    w->degenerateTotal = 4;
    w->ndualAtFlip = 6;
    w->nnoimp = 3;
    w->nworse = 1;
    w->optTol = 1e-7;
    w->pivZeroTol = 1e-8;
    w->flipCandidatesUsed = 2;
    w->dualStep = -0.75;
    w->dualPivot = 1.5;
    EXPECT_EQ(captured(spx_dual_log_line, w), c.text);
  }
}

// ---------------------------------------------------------------------------
// Small routines

TEST_F(DualTest, FlipRowDualsTurnsOnlyLogicalsAtLowerOrFixed) {
  Lp lp;
  // Five rows give five logicals, one for each status below. The statuses are written by hand and
  // need not fit the sense of their rows.
  lp.row('L', 1).row('L', 1).row('E', 1).row('L', 1).row('N', 0);
  lp.col(1, 0, INF, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
  SimplexWork* w = make(lp);
  ASSERT_NE(w, nullptr);
  const int32_t n = w->numCols;
  const int32_t statuses[] = {SPX_AT_LOWER, SPX_AT_UPPER, SPX_FIXED, 0, SPX_FREE_AT_ZERO};
  // Duals 1 and 3, at the lower bound and fixed, change sign; 2, 4 and 5 stay. The structural
  // column is at its lower bound too and keeps its 9, so the status alone is not enough for a
  // flip.
  const double expected[] = {-1.0, 2.0, -3.0, 4.0, 5.0};
  w->basisStatus[0] = SPX_AT_LOWER;
  w->dValues[0] = 9.0;
  for (int32_t i = 0; i < 5; ++i) {
    w->basisStatus[n + i] = statuses[i];
    w->dValues[n + i] = i + 1.0;
  }
  EXPECT_EQ(spx_flip_row_duals(w), 0);
  EXPECT_EQ(w->dValues[0], 9.0);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(w->dValues[n + i], expected[i]) << i;
}

TEST(DualCompare, SortsPointersByTheirValuesAscending) {
  double v[] = {3.0, -1.0, 2.0, -1.0, 0.0};
  // The array holds pointers, so qsort passes the comparator pointers to pointers and two
  // dereferences lead to the value. The numbers in v stay where they are.
  double* p[] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
  std::qsort(p, 5, sizeof(double*), spx_compare_doubles);
  // qsort is not stable and -1.0 occurs twice, so the order is checked by value, not by which
  // pointer comes first.
  for (int k = 0; k + 1 < 5; ++k) EXPECT_LE(*p[k], *p[k + 1]);
  double a = 1.5, b = 1.5, c = 2.0;
  double* pa = &a;
  double* pb = &b;
  double* pc = &c;
  EXPECT_EQ(spx_compare_doubles(&pa, &pb), 0);
  // qsort needs only the sign, but the exact results -1, 0 and 1 are fixed here for callers that
  // use the comparator directly.
  EXPECT_EQ(spx_compare_doubles(&pa, &pc), -1);
  EXPECT_EQ(spx_compare_doubles(&pc, &pa), 1);
}

}  // namespace
