// Sub-solves that lend the root's global record, and the progress update.
#include "gopbbman_solve.h"

#include <algorithm>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/spx_params.h"
#include "gopbbman_box_store.h"
#include "gopbbman_poll.h"
#include "quorv.h"

namespace {

// The model whose global record a working model borrows: its root, or the
// model itself outside a global solve.
QuorvModel* root_of(QuorvModel* m) { return m->gopRoot != nullptr ? m->gopRoot : m; }

// The same set of codes is applied to a model status and to a primal status, so the two can be
// held against each other after a solve.
bool feasible_status(int32_t s) { return s == 1 || s == 2 || s == 5 || s == 7 || s == 8; }

// Frees a global record that the working model owns, unless it is the one
// it is about to borrow.
void drop_own_record(QuorvModel* w, const GopSolution* lent) {
  // A working model may already link to the very record it is about to borrow. Freeing that would
  // destroy the owner's record, so the link is just cleared.
  if (w->gopsol != nullptr && w->gopsol != lent) QVfreeGOPSolutionMemory(w);
  w->gopsol = nullptr;
}

}  // namespace

int gopbbman_solve_lp(QuorvModel* model, int32_t method, int32_t* status) {
  return QVoptimize(model, method, status);
}

int gopbbman_solve_gop(QuorvModel* model, int32_t* status) { return QVsolveGOP(model, status); }

int gopbbman_solve_mip(QuorvModel* model, int32_t* status) { return QVsolveMIP(model, status); }

// The record is lent by pointer: w drops its own, takes the root's, solves, and gives back the
// pointer it then holds. The lender is found from owner, not from w. When w is itself that root,
// the drop and the return are skipped, as they would clear the root's own link.
int gopbbman_optimize_submodel(QuorvModel* w, int32_t method, int32_t* status, QuorvModel* owner) {
  QuorvModel* root = root_of(owner);
  GopSolution* lent = root->gopsol;
  if (w != root) drop_own_record(w, lent);
  w->gopsol = lent;
  const int rc = gopbbman_solve_lp(w, method, status);
  if (w != root) {
    // The solve may have resized the record; the root keeps whatever the
    // working model holds now.
    root->gopsol = w->gopsol;
    w->gopsol = nullptr;
  }
  LpSolution* sol = w->sol;
  // A model status of 1 beside a primal status of 3 becomes 3, in the record and in *status. The
  // return code stays as the solve gave it.
  if (sol != nullptr && feasible_status(sol->model_status) && !feasible_status(sol->primalStatus)) {
    sol->model_status = sol->primalStatus;
    if (status != nullptr) *status = sol->model_status;
  }
  return rc;
}

int gopbbman_solve_mip_submodel(QuorvModel* w, int32_t* status, QuorvModel* owner) {
  QuorvModel* root = root_of(owner);
  GopSolution* lent = root->gopsol;
  if (w != root) drop_own_record(w, lent);
  w->gopsol = lent;
  // Counts left from an earlier solve of w would be added to the caller's totals a second time if
  // they stayed.
  if (w->mipsol != nullptr) {
    // The caller adds these to its own totals after the solve.
    w->mipsol->sim_iter = 0;
    w->mipsol->bar_iter = 0;
    w->mipsol->nlp_iter = 0;
  }
  int rc = gopbbman_solve_mip(w, status);
  // The root gets its record back before the interrupt test below, which is run on the root.
  if (w != root) {
    root->gopsol = w->gopsol;
    w->gopsol = nullptr;
  }
  if (rc == QVERR_INTERRUPT && w->numNlpRows + w->numNlpCols >= 1) {
    // A nonlinear sub-solve may stop on its own stop rule; only a real
    // interrupt of the root stops the search.
    const Timestamp start = w->mipsol != nullptr ? w->mipsol->startTime : w->createTime;
    // The code is cleared when no interrupt is held and the check answers zero or more. A model
    // without nonlinear rows and columns does not get here, so its interrupt stands.
    if (!gopbbman_interrupt_held(root) && runctl_check_progress(root, start, -1, CB_LOC_GOP, 0) >= 0)
      rc = QVERR_OK;
  }
  return rc;
}

// Here owner itself lends, not its root.
int gopbbman_solve_gop_submodel(QuorvModel* w, int32_t* status, QuorvModel* owner) {
  if (owner == nullptr) {
    drop_own_record(w, nullptr);
    return gopbbman_solve_gop(w, status);
  }
  // Solving the owner in place needs no loan, and the hand-back below would clear the owner's own
  // link.
  if (w == owner) return gopbbman_solve_gop(w, status);
  GopSolution* lent = owner->gopsol;
  drop_own_record(w, lent);
  w->gopsol = lent;
  const int rc = gopbbman_solve_gop(w, status);
  owner->gopsol = w->gopsol;
  w->gopsol = nullptr;
  return rc;
}

// The records are written before a limit is tested, so they are current whichever code comes back.
// The first test that hits decides the code and sets its flag. Flags are not cleared here, so the
// caller starts them at zero.
int gopbbman_update_progress(QuorvModel* m, const GopBoxStore* store, const GopProgress* p,
                             int32_t* elapsedSeconds, int32_t* iterLimitFlag,
                             int32_t* timeLimitFlag, int32_t* branchLimitFlag) {
  const Timestamp now = timer_now();
  const Timestamp elapsed = timer_diff(now, p->solveStart);
  const int32_t seconds = timer_copy(elapsed);
  if (elapsedSeconds != nullptr) *elapsedSeconds = seconds;
  QuorvModel* root = root_of(m);
  GopSolution* g = m->gopsol;
  int32_t sim = p->simIter;
  int32_t bar = p->barIter;
  int32_t nlp = p->nlpIter;
  if (root->gopsol != nullptr) {
    // The higher count wins: 40 here against 55 in the root's record gives 55 in both records and
    // in the iteration test below.
    sim = std::max(sim, root->gopsol->sim_iter);
    bar = std::max(bar, root->gopsol->ipm_iter);
    nlp = std::max(nlp, root->gopsol->nlp_iter);
    root->gopsol->sim_iter = sim;
    root->gopsol->ipm_iter = bar;
    root->gopsol->nlp_iter = nlp;
  }
  if (g != nullptr) {
    // objSign undoes the minimization form: with -1, a kept value of -12 is written as 12.
    g->bestobj = p->objSign * p->bestobj;
    g->GOPstatus = p->status;
    g->opt_gap = p->optGap;
    g->best_iter = p->bestIter;
    g->gop_iter = p->gopIter;
    g->bestbound = p->objSign * p->bestbound;
    g->LP_count = p->lpCount;
    g->NLP_count = p->nlpCount;
    g->MIP_count = p->mipCount;
    g->mip_branch = p->mipBranch;
    g->new_gop_sol_flag = p->newSolFlag;
    g->GOPtotaltime = seconds;
    if (store != nullptr) {
      g->gop_box = store->tagCount;
      g->active_boxes = store->last + 1;
      g->max_depth = store->max_depth;
    }
    g->sim_iter = sim;
    g->ipm_iter = bar;
    g->nlp_iter = nlp;
    if (m->mipsol != nullptr) m->mipsol->bestbound = g->bestbound;
  }
  if (m->sol != nullptr) m->sol->elapsed = elapsed;
  if (m->mipsol != nullptr) m->mipsol->tottime = elapsed;

  const auto stop = [](int32_t* flag, int code) {
    if (flag != nullptr) *flag = 1;
    return code;
  };
  // Strict comparison on whole seconds: a limit of 60 still lets the search run at 60 and stops it
  // at 61.
  if (p->timeLimit >= 0 && p->timeLimit < seconds) return stop(timeLimitFlag, QVERR_TIME_LIMIT);
  if (p->timeLimit2 >= 0 && p->timeLimit2 < seconds) return stop(timeLimitFlag, QVERR_TIME_LIMIT);
  const int32_t iterLimit = m->LPPam != nullptr ? m->LPPam->iterLimit : -1;
  // The sum is taken in 64 bits because three 32-bit counts together may exceed the 32-bit range.
  if (iterLimit >= 0 && static_cast<int64_t>(sim) + bar + nlp > iterLimit)
    return stop(iterLimitFlag, QVERR_ITER_LIMIT);
  if (p->branchLimit >= 0 && p->gopIter > p->branchLimit)
    return stop(branchLimitFlag, QVERR_GOP_BRANCH_LIMIT);
  // With the last solution at iteration 40 and a limit of 50, the search stops at 91. A negative
  // lastSolIter turns the test off.
  if (p->lastSolBranchLimit >= 0 && p->lastSolIter >= 0 &&
      p->lastSolBranchLimit < p->gopIter - p->lastSolIter)
    return stop(branchLimitFlag, QVERR_GOP_BRANCH_LIMIT);
  if (gopbbman_interrupt_held(root)) return QVERR_INTERRUPT;
  return runctl_check_progress(root, p->checkStart, -1, CB_LOC_GOP, 0) < 0 ? QVERR_INTERRUPT
                                                                           : QVERR_OK;
}
