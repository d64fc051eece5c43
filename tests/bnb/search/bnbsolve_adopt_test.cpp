// QVsolveMIP before the search: the model's current MIP solution and its
// start point adopted as first incumbents (or not), and every outcome of the
// MIP presolve, driven through a stand-in of the presolve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bnb/search/bnbsolve_entry.h"
#include "clib/base/bnbsolve_params.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre.h"
#include "clib/base/gop_params.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;
using bnbtest::collect;
using bnbtest::transport;

// A feasible shipment plan of cost 250.
const double kPlan250[6] = {10, 10, 0, 0, 15, 15};

// The log callback is given the address of this object's log, so a Model must stay where it was
// built: a copy or move would leave the callback writing to the old string. The default print
// level of 1 is what the expected log texts below are written for.
struct Model {
  ModelHolder h;
  std::string log;
  explicit Model(int print_level = 1) {
    EXPECT_EQ(bnbtest::load(h.get(), transport()), 0);
    QVsetModelLogfunc(h.get(), collect, &log);
    QVsetModelIntParameter(h.get(), QV_IPARAM_MIP_PRINTLEVEL, print_level);
  }
  // Clears the log first, so every logged() check sees the last solve alone. The model keeps its
  // MIP solution between calls, and that is how a test gives the next solve a known point: it
  // solves twice.
  int solve(int* status) {
    log.clear();
    return QVsolveMIP(h.get(), status);
  }
  double objective() {
    double v = 0;
    QVgetInfo(h.get(), QV_DINFO_MIP_OBJ, &v);
    return v;
  }
  bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
  // The log with the elapsed time of the probing line shown as "T".
  std::string untimed() const {
    const std::string key = "Time Consumed in probing: ";
    std::string out = log;
    const size_t at = out.find(key);
    if (at == std::string::npos) return out;
    const size_t from = at + key.size();
    const size_t to = out.find(" (sec.)", from);
    if (to != std::string::npos) out.replace(from, to - from, "T");
    return out;
  }
  bool logged_untimed(const std::string& text) const {
    return untimed().find(text) != std::string::npos;
  }
};

// The block logged when the transport optimum of 240 is adopted. Both infeasibilities are matched
// as text, so they must print as exact zeros.
const char* kCurrent =
    "\nObjvalue                         : 2.400000e+02  (current solution)"
    "\nInfeasibility of solution        : 0.0e+00"
    "\nInteger infeasibility of solution: 0.0e+00\n\n";

TEST(AdoptCurrentSolution, OptimumOfEarlierSolveIsFirstIncumbent) {
  Model md;
  int status = 0;
  ASSERT_EQ(md.solve(&status), 0);
  ASSERT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  // Read after the first solve and compared with == below: the second solve must put back the very
  // value it found, not one close to it.
  double cutoff_before = -1;
  QVgetModelDouParameter(md.h.get(), QV_DPARAM_MIP_CUTOFFOBJ, &cutoff_before);
  ASSERT_EQ(md.solve(&status), 0) << md.log;
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_TRUE(md.logged(kCurrent)) << md.log;
  EXPECT_TRUE(md.logged("\nSolved the MIP to optimality.\nOptimum value= 240.000000")) << md.log;
  EXPECT_DOUBLE_EQ(md.objective(), 240.0);
  // The cutoff the adoption set is gone again.
  double cutoff = -1;
  QVgetModelDouParameter(md.h.get(), QV_DPARAM_MIP_CUTOFFOBJ, &cutoff);
  EXPECT_EQ(md.h.get()->MIPPam->useCutoffObj, 0);
  EXPECT_EQ(cutoff, cutoff_before);
}

// The known point costs 240, above the cutoff of 200, so it must not be adopted. As 240 is also
// the minimum, no point lies under the cutoff and the search has to end infeasible.
TEST(AdoptCurrentSolution, CutoffBelowThePointKeepsItOut) {
  Model md;
  int status = 0;
  ASSERT_EQ(md.solve(&status), 0);
  QVsetModelDouParameter(md.h.get(), QV_DPARAM_MIP_CUTOFFOBJ, 200.0);
  md.solve(&status);
  EXPECT_FALSE(md.logged("(current solution)")) << md.log;
  // Nothing better than 200 exists.
  EXPECT_EQ(status, QV_STATUS_INFEASIBLE) << md.log;
}

TEST(AdoptCurrentSolution, DirectCallLeavesOtherStatusesAlone) {
  Model md;
  int status = 0;
  ASSERT_EQ(md.solve(&status), 0);
  MipSolution* r = md.h.get()->mipsol;
  struct Case {
    int status;
    int adopted;
  } cases[] = {{QV_STATUS_GLOBAL_OPTIMUM, 1}, {QV_STATUS_FEASIBLE, 1}, {QV_STATUS_INFEASIBLE, 0},
               {QV_STATUS_UNKNOWN, 0}};
  for (const Case& c : cases) {
    // Status and cutoff flag are set anew in each round because an adoption changes both: it
    // leaves the status at FEASIBLE, useCutoffObj at 2 and cutoffObj at 240, which would carry
    // over into the next case.
    r->MIPstatus = c.status;
    md.h.get()->MIPPam->useCutoffObj = 0;
    int32_t adopted = -1;
    EXPECT_EQ(bnbsolve_adopt_current_solution(md.h.get(), 1.0, &adopted, 0), 0);
    EXPECT_EQ(adopted, c.adopted) << c.status;
    // An adopted optimum is lowered to FEASIBLE, as the new search has yet to prove it. A status
    // that is not adopted must stay as it was.
    EXPECT_EQ(r->MIPstatus, c.adopted ? QV_STATUS_FEASIBLE : c.status) << c.status;
    if (c.adopted) {
      EXPECT_EQ(md.h.get()->MIPPam->useCutoffObj, 2);
      EXPECT_DOUBLE_EQ(md.h.get()->MIPPam->cutoffObj, 240.0);
    }
  }
  // A point moved off integrality is not adopted.
  r->MIPstatus = QV_STATUS_FEASIBLE;
  md.h.get()->MIPPam->useCutoffObj = 0;
  r->x[0] += 0.5;
  // Starts at -1 so that a 0 afterwards shows the call wrote its answer.
  int32_t adopted = -1;
  bnbsolve_adopt_current_solution(md.h.get(), 1.0, &adopted, 0);
  EXPECT_EQ(adopted, 0);
}

TEST(AdoptStartPoint, FeasibleStartPointWithoutEarlierPoint) {
  Model md;
  // The start point is loaded before any solve, so there is no current solution to compete with
  // and the plan of 250 becomes the first incumbent.
  ASSERT_EQ(QVloadVarStartPoint(md.h.get(), kPlan250), 0);
  int status = 0;
  ASSERT_EQ(md.solve(&status), 0) << md.log;
  EXPECT_TRUE(md.logged("\nObjvalue                         : 2.500000e+02  (startpoint)"
                        "\nInfeasibility of solution        : 0.0e+00"
                        "\nInteger infeasibility of solution: 0.0e+00\n\n"))
      << md.log;
  // The search beats it.
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_DOUBLE_EQ(md.objective(), 240.0);
}

TEST(AdoptStartPoint, WorseStartPointLeavesCurrentPoint) {
  Model md;
  int status = 0;
  ASSERT_EQ(md.solve(&status), 0);
  // A copy, because the next solve may write to the solution record's own array.
  std::vector<double> optimum(md.h.get()->mipsol->x, md.h.get()->mipsol->x + 6);
  ASSERT_EQ(QVloadVarStartPoint(md.h.get(), kPlan250), 0);
  ASSERT_EQ(md.solve(&status), 0);
  EXPECT_FALSE(md.logged("(startpoint)")) << md.log;
  EXPECT_TRUE(md.logged("(current solution)")) << md.log;
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_DOUBLE_EQ(md.objective(), 240.0);
  for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(md.h.get()->mipsol->x[j], optimum[j]);
  // Directly: the earlier point and objective come back.
  md.h.get()->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
  // With the cutoff flag cleared, the start point's 250 is measured against the earlier point's
  // 240 and loses. The call may overwrite the record while testing the point, hence the checks
  // that objective and all six values are back.
  md.h.get()->MIPPam->useCutoffObj = 0;
  int32_t adopted = -1;
  EXPECT_EQ(bnbsolve_adopt_start_point(md.h.get(), 1.0, &adopted, 0), 0);
  EXPECT_EQ(adopted, 0);
  EXPECT_DOUBLE_EQ(md.h.get()->mipsol->MIPobjval, 240.0);
  for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(md.h.get()->mipsol->x[j], optimum[j]);
}

// ---------------------------------------------------------------------------
// Presolve outcomes through a stand-in.

struct FakePresolve {
  // Handed back through args.status. The tests below use negative codes for outcomes that end the
  // solve, 0 for going on with the user's model, 1 together with reduce, and 3 for solved.
  int32_t status = 0;
  int error = 0;
  bool reduce = false;
  int calls = 0;
  int32_t time_limit = -99;
};
// Global because the hook is a plain function that receives only the presolve's arguments. The
// fixture resets it before each test.
FakePresolve g_fake;

int fake_presolve(const MippreArgs& args) {
  ++g_fake.calls;
  g_fake.time_limit = args.timeLimit;
  QuorvModel* model = args.model;
  QuorvModel** reduced = args.child;
  *reduced = nullptr;
  *args.graphOut = nullptr;
  *args.status = g_fake.status;
  if (g_fake.reduce) {
    // The "reduced" model is a copy: a record that reduced nothing maps it
    // back onto itself.
    args.record->orig_cols = args.record->reduced_cols = model->numCols;
    int code = 0;
    // The copy is not freed here: its pointer goes to the caller through args.child, even when
    // loading it failed.
    QuorvModel* copy = QVcreateModel(model->env, &code);
    if (code == 0) code = bnbtest::load(copy, transport());
    *reduced = copy;
    return code;
  }
  return g_fake.error;
}

struct PresolveStandIn : ::testing::Test {
  void SetUp() override {
    g_fake = FakePresolve{};
    bnbsolve_set_presolve_hook(fake_presolve);
  }
  void TearDown() override { bnbsolve_set_presolve_hook(nullptr); }
};

TEST_F(PresolveStandIn, EndingOutcomes) {
  const std::string ori = "\nOri. size (m, n, nz,  nip):      5,      6,       12,       6\n";
  struct Case {
    int32_t pstatus;
    // True when an earlier solve has left a point. The same -1 then reads differently: with 240
    // adopted as the cutoff, an infeasible presolve means nothing better exists, so the known
    // point is the answer.
    bool known;
    const char* text;
    int want_status;
  } cases[] = {
      {-1, false, "Problem found infeasible in MIP presolving.\n", QV_STATUS_INFEASIBLE},
      {-1, true, "Model solved to optimality in MIP presolve.\n", QV_STATUS_FEASIBLE},
      {-2, false, "Problem found unbounded in MIP presolving.\n", QV_STATUS_UNBOUNDED},
      {-3, false, "Problem found to have numerical errors.\n", QV_STATUS_SOLVER_ERROR},
  };
  for (const Case& c : cases) {
    Model md;
    int status = 0;
    if (c.known) {
      g_fake.status = 0;
      ASSERT_EQ(md.solve(&status), 0);
    }
    g_fake.status = c.pstatus;
    ASSERT_EQ(md.solve(&status), 0) << c.text;
    EXPECT_EQ(status, c.want_status) << c.text;
    std::string want = ori;
    // The adoption block comes before the size line because the current solution is adopted before
    // the presolve runs.
    if (c.known) want = std::string(kCurrent) + ori;
    want += std::string("\n") + c.text;
    // Whole-log equality: these outcomes must print no probing time and no search summary.
    EXPECT_EQ(md.log, want) << c.text;
  }
}

TEST_F(PresolveStandIn, PresolveErrorEndsWithIt) {
  Model md;
  g_fake.error = 2001;
  int status = 0;
  EXPECT_EQ(md.solve(&status), 2001);
  EXPECT_EQ(status, QV_STATUS_UNKNOWN);
  EXPECT_FALSE(md.logged("Time Consumed in probing")) << md.log;
  EXPECT_TRUE(md.logged("\nError 2001: ")) << md.log;
}

TEST_F(PresolveStandIn, SolvedByPresolve) {
  // The stand-in's record holds no point: the zero point that comes back
  // breaks the demand rows and is no answer, so the search runs on the
  // user's model and proves its optimum, with a known point or without.
  for (bool known : {false, true}) {
    SCOPED_TRACE(known ? "known point" : "no known point");
    Model md;
    int status = 0;
    if (known) {
      g_fake.status = 0;
      ASSERT_EQ(md.solve(&status), 0);
    }
    g_fake.status = 3;
    ASSERT_EQ(md.solve(&status), 0);
    EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
    EXPECT_DOUBLE_EQ(md.objective(), 240.0);
    EXPECT_TRUE(md.logged_untimed("\nModel solved to optimality in MIP presolve.\n"
                                  "\nTime Consumed in probing: T (sec.)\n\n"))
        << md.log;
    EXPECT_FALSE(md.logged("Optimal obj value found in MIP presolve")) << md.log;
    // The branch summary is printed by the search, so finding it shows that the solve did not stop
    // at the presolve's claim.
    EXPECT_TRUE(md.logged("Number of Branch's solved")) << md.log;
  }
}

TEST_F(PresolveStandIn, ReducedModelIsSearchedAndMappedBack) {
  Model md;
  g_fake.status = 1;
  g_fake.reduce = true;
  int status = 0;
  ASSERT_EQ(md.solve(&status), 0) << md.log;
  EXPECT_EQ(status, QV_STATUS_GLOBAL_OPTIMUM);
  EXPECT_DOUBLE_EQ(md.objective(), 240.0);
  EXPECT_TRUE(
      md.logged_untimed("\nOri. size (m, n, nz,  nip):      5,      6,       12,       6\n"
                        "New  size (m, n, nz,  nip):      5,      6,       12,       6\n"
                        "\nTime Consumed in probing: T (sec.)\n\n"))
      << md.log;
  // The count is read from the user's model although the search ran on the copy, so the statistics
  // must be carried back too. The relaxation is integral at the root, hence one LP.
  int lps = -1;
  QVgetInfo(md.h.get(), QV_IINFO_MIP_LPCOUNT, &lps);
  EXPECT_EQ(lps, 1);
}

TEST_F(PresolveStandIn, TimeLimitAndLevelZero) {
  struct Case {
    int timlim, prelevel;
    int calls;
    int32_t pre_limit;
  } cases[] = {{0, 1, 1, 1}, {7, 1, 1, 3}, {-1, 1, 1, -1}, {100, 0, 0, -99}};
  for (const Case& c : cases) {
    // Reset in every round, since calls adds up and an old time_limit would hide a presolve that
    // was skipped.
    g_fake = FakePresolve{};
    Model md;
    QVsetModelIntParameter(md.h.get(), QV_IPARAM_MIP_TIMLIM, c.timlim);
    QVsetModelIntParameter(md.h.get(), QV_IPARAM_MIP_PRELEVEL, c.prelevel);
    int status = 0;
    md.solve(&status);
    EXPECT_EQ(g_fake.calls, c.calls) << c.timlim;
    EXPECT_EQ(g_fake.time_limit, c.pre_limit) << c.timlim;
    EXPECT_EQ(md.logged("Time Consumed in probing"), c.prelevel != 0) << md.log;
  }
}

// ---------------------------------------------------------------------------
// The closing progress check.

int count_closing(QuorvModel*, int location, void* data) {
  // Counts only the calls made at location 11, the closing check; calls from other places in the
  // solve are ignored.
  if (location == 11) ++*static_cast<int*>(data);
  return 0;
}

TEST(ClosingProgressCheck, SkippedInsideTheGlobalSolver) {
  for (int in_gop : {0, 1}) {
    Model md(0);
    int closing = 0;
    QVsetCallback(md.h.get(), count_closing, &closing);
    // Set straight in the parameter record to make the solve look as if the global solver had
    // started it. The closing call must then be left out, and made once otherwise.
    md.h.get()->GOPPam->in_gop = in_gop;
    int status = 0;
    ASSERT_EQ(md.solve(&status), 0);
    md.h.get()->GOPPam->in_gop = 0;
    EXPECT_EQ(closing, in_gop ? 0 : 1) << in_gop;
  }
}

}  // namespace
