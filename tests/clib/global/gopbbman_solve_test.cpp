// Sub-solves that lend the root's global record, and the progress update
// with its limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/runctl.h"
#include "clib/base/timer.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_poll.h"
#include "clib/global/gopbbman_solve.h"
#include "gop_fixture.h"

namespace {

using namespace goptest;

class GopSolve : public GopModelTest {
 protected:
  // min (x0 - 1)^2 + x1 subject to x0 + x1 >= 2, x in [0, 3]^2.
  QuorvModel* model() {
    Lists l;
    const int one = num(l, 1), two = num(l, 2);
    l.objective(1, {V, 0, N, one, SUB, V, 0, N, one, SUB, MUL, V, 1, ADD});
    l.row('G', {V, 0, V, 1, ADD, N, two, SUB});
    return load(l, {0, 0}, {3, 3});
  }
  GopProgress progress() {
    GopProgress p{};
    p.solveStart = timer_now();
    p.checkStart = p.solveStart;
    p.objSign = -1;
    p.bestobj = 5;
    p.bestbound = 2;
    p.status = 8;
    p.timeLimit = -1;
    p.timeLimit2 = -1;
    p.branchLimit = -1;
    p.lastSolIter = -1;
    p.lastSolBranchLimit = -1;
    return p;
  }
};

TEST_F(GopSolve, WorkingModelBorrowsTheRootsRecordForTheSolve) {
  QuorvModel* root = model();
  ASSERT_EQ(model_ensure_gop_solution(root), 0);
  GopSolution* record = root->gopsol;
  QuorvModel* w = model();
  w->gopRoot = root;
  ASSERT_EQ(model_ensure_gop_solution(w), 0);  // a record of its own is freed first
  int status = 0;
  EXPECT_EQ(gopbbman_optimize_submodel(w, 0, &status, w), 0);
  EXPECT_EQ(root->gopsol, record);
  EXPECT_EQ(w->gopsol, nullptr);
  EXPECT_TRUE(status == QV_STATUS_LOCAL_OPTIMUM || status == QV_STATUS_OPTIMUM) << status;
  EXPECT_EQ(gopbbman_solve_mip_submodel(w, nullptr, w), 0);
  EXPECT_EQ(root->gopsol, record);
  EXPECT_EQ(w->gopsol, nullptr);
  // Deleting the working model leaves the root's record alone.
  models_.erase(std::find(models_.begin(), models_.end(), w));
  QVdeleteModel(&w);
  EXPECT_EQ(root->gopsol, record);
  record->GOPstatus = 5;
  EXPECT_EQ(root->gopsol->GOPstatus, 5);
}

TEST_F(GopSolve, ProgressIsWrittenInTheModelsSense) {
  QuorvModel* m = model();
  ASSERT_EQ(model_ensure_gop_solution(m), 0);
  GopBoxStore* store = nullptr;
  ASSERT_EQ(gopbbman_box_store_new(&store, 4, 2), 0);
  store->tagCount = 7;
  store->last = 2;
  store->max_depth = 5;
  GopProgress p = progress();
  p.gopIter = 12;
  p.simIter = 30;
  m->gopsol->sim_iter = 40;  // the root's counts never go down
  m->gopsol->nlp_iter = 1;
  p.nlpIter = 9;
  int32_t seconds = -1;
  EXPECT_EQ(gopbbman_update_progress(m, store, &p, &seconds, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(seconds, 0);
  const GopSolution& g = *m->gopsol;
  EXPECT_EQ(g.bestobj, -5);
  EXPECT_EQ(g.bestbound, -2);
  EXPECT_EQ(g.GOPstatus, 8);
  EXPECT_EQ(g.gop_iter, 12);
  EXPECT_EQ(g.gop_box, 7);
  EXPECT_EQ(g.active_boxes, 3);
  EXPECT_EQ(g.max_depth, 5);
  EXPECT_EQ(g.sim_iter, 40);
  EXPECT_EQ(g.nlp_iter, 9);
  gopbbman_box_store_free(store);
}

TEST_F(GopSolve, LimitsStopWithTheirCodesAndFlags) {
  QuorvModel* m = model();
  ASSERT_EQ(model_ensure_gop_solution(m), 0);
  struct Case {
    int32_t timeLimit, branchLimit, gopIter, lastSolIter, lastSolLimit;
    int code, iterFlag, timeFlag, branchFlag;
  };
  const Case cases[] = {
      {0, -1, 0, -1, -1, 0, 0, 0, 0},  // a limit of 0 stops only after a whole second
      {-1, 10, 10, -1, -1, 0, 0, 0, 0},
      {-1, 10, 11, -1, -1, QVERR_GOP_BRANCH_LIMIT, 0, 0, 1},
      {-1, -1, 25, 20, 5, 0, 0, 0, 0},
      {-1, -1, 26, 20, 5, QVERR_GOP_BRANCH_LIMIT, 0, 0, 1},
  };
  for (const Case& c : cases) {
    GopProgress p = progress();
    p.timeLimit = c.timeLimit;
    p.branchLimit = c.branchLimit;
    p.gopIter = c.gopIter;
    p.lastSolIter = c.lastSolIter;
    p.lastSolBranchLimit = c.lastSolLimit;
    int32_t it = 0, tm = 0, br = 0;
    EXPECT_EQ(gopbbman_update_progress(m, nullptr, &p, nullptr, &it, &tm, &br), c.code)
        << c.gopIter;
    EXPECT_EQ(it, c.iterFlag);
    EXPECT_EQ(tm, c.timeFlag);
    EXPECT_EQ(br, c.branchFlag) << c.gopIter;
  }
  // A solve that started two seconds ago is past a limit of 1.
  GopProgress p = progress();
  p.solveStart.seconds -= 2;
  p.timeLimit2 = 1;
  int32_t tm = 0;
  EXPECT_EQ(gopbbman_update_progress(m, nullptr, &p, nullptr, nullptr, &tm, nullptr),
            QVERR_TIME_LIMIT);
  EXPECT_EQ(tm, 1);
}

// A callback that asks to stop, counting its calls.
int stop_asked(QuorvModel*, int, void* calls) {
  ++*static_cast<int*>(calls);
  return 1;
}

// The poll asks the root: the working model's own callback (a solve of its
// own) decides nothing, the root's stops the search.
TEST_F(GopSolve, PollAsksTheRootNotTheWorkingModel) {
  QuorvModel* root = model();
  QuorvModel* w = model();
  root->gopRoot = root;
  w->gopRoot = root;
  for (QuorvModel* m : {root, w})
    ASSERT_EQ(QVsetModelDouParameter(m, QV_DPARAM_CALLBACKFREQ, 0.0), 0);
  int ownCalls = 0, rootCalls = 0;
  ASSERT_EQ(QVsetCallback(w, stop_asked, &ownCalls), 0);
  EXPECT_EQ(gopbbman_poll_interrupt(w), 0);
  EXPECT_EQ(ownCalls, 0);
  ASSERT_EQ(QVsetCallback(root, stop_asked, &rootCalls), 0);
  EXPECT_EQ(gopbbman_poll_interrupt(w), QVERR_INTERRUPT);
  EXPECT_EQ(rootCalls, 1);
  EXPECT_EQ(ownCalls, 0);
}

// An interrupt that a check inside a working model's solve reported (and so
// cleared) is held on the root: the poll, the progress update and the
// re-check of a nonlinear MIP sub-solve's stop all still see it.
TEST_F(GopSolve, AReportedInterruptIsHeldOnTheRoot) {
  QuorvModel* root = model();
  QuorvModel* w = model();
  root->gopRoot = root;
  w->gopRoot = root;
  ASSERT_EQ(model_ensure_gop_solution(root), 0);
  ASSERT_EQ(QVsetModelIntParameter(w, QV_IPARAM_ALLOW_CNTRLBREAK, 1), 0);
  EXPECT_EQ(gopbbman_poll_interrupt(w), 0);
  // The report installs the library's handlers: the test's are put back.
  struct sigaction savedInt {}, savedQuit {};
  sigaction(SIGINT, nullptr, &savedInt);
  sigaction(SIGQUIT, nullptr, &savedQuit);
  runctl_on_interrupt(SIGINT);
  EXPECT_LT(runctl_check_progress(w, timer_now(), -1, CB_LOC_GOP, 0), 0);
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
  EXPECT_EQ(runctl_interrupt_flag(), 0);  // taken by that check
  EXPECT_EQ(gopbbman_poll_interrupt(w), QVERR_INTERRUPT);
  GopProgress p = progress();
  EXPECT_EQ(gopbbman_update_progress(root, nullptr, &p, nullptr, nullptr, nullptr, nullptr),
            QVERR_INTERRUPT);
  root->gopInterruptHeld = 0;
  EXPECT_EQ(gopbbman_poll_interrupt(w), 0);
}

}  // namespace
