// gopbbman_reoptimize: a local re-solve of a box in the re-solve model near
// the current point. The mode chooses the box (a ladder of widths around
// the reference point, the root bounds, integers fixed), the solver (LP,
// NLP, MIP or a small branch-limited global solve), the cutoff and the
// retries; a point counts only with a feasible status and an objective
// value enclosed by interval arithmetic.
#include "gopbbman_reoptimize.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/nlp_params.h"
#include "clib/global/linearz_predicates.h"
#include "gopbbman_box_store.h"
#include "gopbbman_reopt_box.h"
#include "gopbbman_solution.h"
#include "gopbbman_solve.h"
#include "quorv.h"

namespace {

// Runs one re-solve request from the entry function, which checks the pointers, through a
// short-lived object that holds all state of the call. Preparation folds the request's mode into a
// few base modes plus flags and saves the tolerances that attempts may change. Each attempt then
// builds a box, loads it into the working model, picks a solver and judges its code and status. An
// accepted point is finally measured by an objective interval, which can still reject it. Failed
// attempts repeat with another presolve setting, with automatic derivatives or with the next box,
// and old statuses are reset before each repeat.
constexpr int32_t kPrintDebug = 0x4000;
constexpr int32_t kPrintQuiet = 0x10000;
// The effort of a branch-limited global re-solve: one branch per this many
// NLP iterations times nonlinear variables, between 1 and 100.
constexpr int64_t kEffortPerBranch = 250000;
constexpr int32_t kMaxReoptBranches = 100;
constexpr int32_t kGlobalReoptSeconds = 300;
constexpr int32_t kIntegerReoptSeconds = 60;

// Quadratic terms count as nonlinear here, so such a model does not go to the LP method.
bool nonlinear(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0 || m->numQcNonzeros > 0;
}

// Serves a single call: run rewrites the mode, the width step and the one-time retry flags, so an
// object cannot be used for a second request.
class Reopt {
 public:
  // Reads the current model's parameter block straight away, so the entry function must have
  // checked it before construction. The clock for the remaining time starts here as well.
  explicit Reopt(const GopReoptRequest& q)
      : M_(q.current), O_(q.operation), R_(q.working), box_(q.box), c_(q.counters),
        objval_(q.objval), intFlag_(q.intFlag), k_(q.k), intCount_(q.intCount),
        nlpMethod_(q.nlpMethod), lpMethod_(q.lpMethod), sense_(q.objSign),
        autoDeriv_(q.autoDeriv), mode_(q.mode), log_(q.log), timeLeft_(q.timeLeft),
        caller_(q.callerBounds), start_(timer_now()) {
    const GopParamBlock* g = M_->GOPPam;
    OPTTOL_ = g->optTol;
    FLTTOL_ = g->fltTol;
    WIDTOL_ = g->widTol;
    const int32_t pl = g->printLevel;
    debug_ = log_ != nullptr && (pl & kPrintDebug) != 0 && (pl & kPrintQuiet) == 0;
  }
  int run(int32_t* found);

 private:
  void say(const char* format, ...) {
    if (!debug_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log_, format, args);
    va_end(args);
  }
  int prepare();
  // A solve's time limit (negative: none) cut to what the caller's time
  // leaves now, so that a retry never takes the whole of it again.
  int32_t within_time_left(int32_t own) const {
    if (timeLeft_ < 0) return own;
    const int32_t spent = static_cast<int32_t>(timer_diff(timer_now(), start_).seconds);
    // With 100 seconds left at the start and 30 spent, the limit is held within 70. The floor at 0
    // matters because a negative value would mean no limit.
    return gopbbman_limit_within(own, std::max(0, timeLeft_ - spent));
  }
  int place_box();
  int solve(bool* retryMode1, bool* failedContinuous, bool* mipSolve, bool* globalInt);
  int mip_solve();
  int continuous_solve(int32_t method, bool linear);
  int global_solve(bool integer);
  void reset_statuses();
  int judge(int code, bool mip, bool* success);
  void keep_caller_optimality();

  // M_ supplies parameters and collects counters, O_ supplies the candidate point and the bounds
  // it must respect, and R_ is the model that is changed and solved.
  QuorvModel *M_, *O_, *R_;
  GopBoxStore* box_;
  // Holds pointers to the caller's totals, so counts written through it reach the caller even when
  // the call ends in an error.
  GopReoptCounters c_;
  double* objval_;
  int32_t intFlag_, k_, intCount_, nlpMethod_, lpMethod_;
  double sense_;
  int32_t autoDeriv_, mode_;
  FILE* log_;
  int32_t timeLeft_;
  const GopBoxStore* caller_;
  Timestamp start_;
  bool debug_ = false;

  double OPTTOL_ = 0.0, FLTTOL_ = 0.0, WIDTOL_ = 0.0;
  double feasFloor_ = 0.005, envFeas_ = 0.0;
  int32_t brnlim_ = kMaxReoptBranches, mipTimlim_ = -1, lpTimlim_ = -1;
  // R's own limits as its caller prepared it (mode 0 keeps them).
  int32_t ownMipTimlim_ = -1, ownLpTimlim_ = -1;
  // s_ is the step on the ladder of boxes. g_ is 1 or -1 for the two variants of the global solve
  // that came in as modes 4 and -4, else 0.
  int32_t s_ = 0, g_ = 0;
  // thin_ keeps the box copied from the current model and rules out widening; reduced_ marks the
  // cut-down global solve; continuous_ sends a model with integers to the continuous solvers once
  // its integers are fixed.
  bool thin_ = false, reduced_ = false, continuous_ = false;
  // Each of these retries happens at most once per call, not once per attempt, which keeps the
  // loops in run finite.
  bool lpPresolveRetry_ = false, nlpPresolveRetry_ = false, autoDerivRetry_ = false;
  int lpPrelevel_ = 0;
  double v_ = 0.0;
  double savedNlpFeas_ = 0.0, savedSolverFeas_ = 0.0, savedSolverOpt_ = 0.0;
};

int Reopt::prepare() {
  // After this block the original mode survives only in g_, s_ and reduced_. Mode -3 is mode 3
  // started at step 3, and mode 5 is mode 2 with the reduced settings.
  if (mode_ == 4 || mode_ == -4) {
    g_ = mode_ == 4 ? 1 : -1;
    mode_ = 2;
  } else if (mode_ == 3 || mode_ == -3) {
    if (mode_ == -3) s_ = 3;
    mode_ = 3;
  } else if (mode_ == 5) {
    mode_ = 2;
    reduced_ = true;
  }
  double feas = 0.0;
  // The infeasibility at which a continuous result is refused is never below 0.005, even for a
  // tighter model tolerance.
  if (QVgetModelDouParameter(M_, QV_DPARAM_NLP_FEASTOL, &feas) == QVERR_OK && !std::isnan(feas))
    feasFloor_ = std::max(feas, 0.005);
  if (M_->env == nullptr || QVgetEnvDouParameter(M_->env, QV_DPARAM_NLP_FEASTOL, &envFeas_) != 0)
    envFeas_ = 0.0;
  QVgetModelIntParameter(M_, QV_IPARAM_MIP_TIMLIM, &mipTimlim_);
  QVgetModelIntParameter(M_, QV_IPARAM_SOLVER_TIMLMT, &lpTimlim_);
  QVgetModelIntParameter(R_, QV_IPARAM_MIP_TIMLIM, &ownMipTimlim_);
  QVgetModelIntParameter(R_, QV_IPARAM_SOLVER_TIMLMT, &ownLpTimlim_);
  if (mode_ == 2) {
    // At least 1, so the average below cannot divide by zero.
    const int64_t count = std::max<int64_t>(1, *c_.nlpCount);
    int nlpVars = 0;
    QVgetInfo(M_, QV_IINFO_NUM_NLP_VARS, &nlpVars);
    // Average iterations per NLP solve times nonlinear variables. With 6000 iterations in 20
    // solves and 5000 variables this is 300 * 5000 = 1500000, which allows 6 branches. Both
    // divisions drop the remainder, and the clamp raises a result of 0 to 1.
    const int64_t mult = (*c_.nlpIter / count) * nlpVars;
    const int64_t div = mult / kEffortPerBranch;
    brnlim_ = static_cast<int32_t>(std::clamp<int64_t>(div, 1, kMaxReoptBranches));
    say("GOP run branch limit: brnlim=%d nlp_vars=%d *nlp_iter=%d *NLP_count=%d mult=%d div=%d\n",
        brnlim_, nlpVars, *c_.nlpIter, *c_.nlpCount, static_cast<int>(mult),
        static_cast<int>(div));
    say("GOP run time limit: gop_timlim_nlp=%d\n", kGlobalReoptSeconds);
  }
  // The incoming objective value is copied because *objval_ is overwritten on success, while later
  // attempts still derive their cutoff from the original.
  v_ = objval_ != nullptr ? *objval_ : 0.0;
  if (mode_ == -1) {
    thin_ = true;
    if (box_ != nullptr) {
      // The box starts from the bounds and start point of the current model.
      const VariableTable& mv = M_->instr->variables;
      const int32_t n = std::min(box_->n, mv.count);
      for (int32_t j = 0; j < n; ++j) {
        box_->lower[j] = mv.lower[j];
        box_->upper[j] = mv.upper[j];
        box_->point[j] = mv.start[j];
      }
      box_->mptype[0] = 0;
    }
    mode_ = 1;
  } else if (mode_ == 1) {
    // The LP presolve level is remembered so that a refused solve can switch it. NLP presolve
    // starts off in this mode and is switched on by the retry in run.
    QVgetModelIntParameter(R_, QV_IPARAM_LP_PRELEVEL, &lpPrelevel_);
    QVsetModelIntParameter(R_, QV_IPARAM_NLP_PRELEVEL, 0);
  } else if (mode_ == -2 && k_ >= 0 && R_->instr != nullptr && k_ < R_->instr->variables.count) {
    // One step of the objective variable past the incumbent.
    VariableTable& rv = R_->instr->variables;
    int sense = 1;
    QVgetModelIntParameter(R_, QV_IPARAM_OBJSENSE, &sense);
    if (sense == 1) {
      const double b = rv.upper[k_];
      // The step is relative for large bounds: with WIDTOL_ = 1e-4 a bound of 100 moves to 99.99,
      // and one of 0.5 to 0.4999. A step that would cross the opposite bound is skipped. The
      // change lasts because run loads no box in this mode.
      const double up = b - std::max(WIDTOL_, WIDTOL_ * std::fabs(b));
      if (up >= rv.lower[k_]) {
        rv.upper[k_] = up;
        if (k_ < R_->numCols) QVmodifyUpperBounds(R_, 1, &k_, &up);
      }
    } else {
      const double b = rv.lower[k_];
      const double lo = b + std::max(WIDTOL_, WIDTOL_ * std::fabs(b));
      if (lo <= rv.upper[k_]) {
        rv.lower[k_] = lo;
        if (k_ < R_->numCols) QVmodifyLowerBounds(R_, 1, &k_, &lo);
      }
    }
  }
  // Saved before any attempt changes them; the retry with automatic derivatives starts again from
  // these values.
  QVgetModelDouParameter(R_, QV_DPARAM_NLP_FEASTOL, &savedNlpFeas_);
  QVgetModelDouParameter(R_, QV_DPARAM_SOLVER_FEASTOL, &savedSolverFeas_);
  QVgetModelDouParameter(R_, QV_DPARAM_SOLVER_OPTTOL, &savedSolverOpt_);
  return QVERR_OK;
}

// An attempt's box for this width step and the
// objective variable's range in it.
int Reopt::place_box() {
  if (box_ == nullptr) return QVERR_OK;
  // The first rung of the ladder is far narrower than the second: a FLTTOL_ of 1e-6 gives a width
  // factor of 1e-12.
  const double fl2 = FLTTOL_ * FLTTOL_;
  if (mode_ == 1 && thin_) {
    gopbbman_reopt_box(O_, box_, intFlag_, OPTTOL_, s_ == 0 ? GOP_REOPT_KEEP : GOP_REOPT_ROOT);
  } else if (mode_ == 1) {
    // Mode 1 centres its boxes on the operation model's solution and widens them up to that
    // model's full bounds, then fixes the integers within the root's bounds.
    switch (s_) {
      case 0: gopbbman_reopt_box(O_, box_, intFlag_, fl2, GOP_REOPT_AROUND); break;
      case 1: gopbbman_reopt_box(O_, box_, intFlag_, FLTTOL_, GOP_REOPT_AROUND); break;
      case 2: gopbbman_reopt_box(O_, box_, intFlag_, OPTTOL_, GOP_REOPT_AROUND); break;
      case 3: gopbbman_reopt_box(O_, box_, intFlag_, OPTTOL_, GOP_REOPT_ROOT); break;
      case 4: gopbbman_reopt_box(O_, box_, intFlag_, OPTTOL_, GOP_REOPT_FIX_INT_ROOT); break;
      default: break;
    }
  } else if (mode_ == 3) {
    // Mode 3 climbs the same widths around the working model's own start point. From step 4 on the
    // integers are fixed and the continuous solver takes over.
    switch (s_) {
      case 0: gopbbman_reopt_box(R_, box_, intFlag_, fl2, GOP_REOPT_AROUND_START); break;
      case 1: gopbbman_reopt_box(R_, box_, intFlag_, FLTTOL_, GOP_REOPT_AROUND_START); break;
      case 2: gopbbman_reopt_box(R_, box_, intFlag_, OPTTOL_, GOP_REOPT_AROUND_START); break;
      case 3: gopbbman_reopt_box(R_, box_, intFlag_, OPTTOL_, GOP_REOPT_FIX_INT_ROOT); break;
      case 4:
        gopbbman_reopt_box(R_, box_, intFlag_, OPTTOL_, GOP_REOPT_FIX_INT);
        continuous_ = true;
        break;
      default: break;
    }
  } else if (mode_ == 6 && s_ == 0) {
    gopbbman_reopt_box(R_, box_, intFlag_, OPTTOL_, GOP_REOPT_FIX_INT);
    continuous_ = true;
  }
  // Column k_ gets at least the range it has in the operation model. A narrow box on it would hold
  // its value near the old one and hide any improvement.
  if (k_ >= 0 && k_ < box_->n && k_ < R_->numCols && std::abs(mode_) != 2 &&
      (R_->colTypes == nullptr || R_->colTypes[k_] == 'C') && O_->instr != nullptr &&
      k_ < O_->instr->variables.count) {
    box_->lower[k_] = std::min(box_->lower[k_], O_->instr->variables.lower[k_]);
    box_->upper[k_] = std::max(box_->upper[k_], O_->instr->variables.upper[k_]);
  }
  return QVERR_OK;
}

// Status 12 is not one that judge accepts, so a solve that stops before writing its status cannot
// pass off the previous result as its own.
void Reopt::reset_statuses() {
  QVfreeSolverMemory(R_);
  if (R_->sol != nullptr) R_->sol->model_status = R_->sol->primalStatus = 12;
  if (R_->mipsol != nullptr) R_->mipsol->MIPstatus = 12;
}

int Reopt::mip_solve() {
  *c_.mipCount += 1;
  if (R_->mipsol != nullptr) {
    // The counts below are this solve's alone.
    R_->mipsol->sim_iter = R_->mipsol->bar_iter = R_->mipsol->nlp_iter = 0;
    R_->mipsol->Branch_count = 0;
  }
  // The counters below are added whatever code this returns, so the effort of failed solves is
  // included.
  const int rc = gopbbman_solve_mip_submodel(R_, nullptr, M_);
  if (const MipSolution* r = R_->mipsol) {
    *c_.simIter += r->sim_iter;
    *c_.barIter += r->bar_iter;
    *c_.nlpIter += r->nlp_iter;
    *c_.mipBranch += r->Branch_count;
    if (M_->mipsol != nullptr) {
      gopbbman_add_mip_counters(r, M_->mipsol);
      // The start time is copied only while the current model has none, so the first solve's time
      // stays.
      if (M_->mipsol->startTime.seconds == 0 && M_->mipsol->startTime.milliseconds == 0)
        M_->mipsol->startTime = r->startTime;
    }
  }
  return rc;
}

// The linear flag only selects which solve counter grows; the method decides how the model is
// solved.
int Reopt::continuous_solve(int32_t method, bool linear) {
  (linear ? *c_.lpCount : *c_.nlpCount) += 1;
  // Cleared so that the additions below count this solve alone, not the earlier attempts again.
  if (R_->sol != nullptr) R_->sol->simIter = R_->sol->barIter = R_->sol->nlpIter = 0;
  int32_t status = 0;
  const int rc = gopbbman_optimize_submodel(R_, method, &status, M_);
  if (const LpSolution* r = R_->sol) {
    *c_.simIter += r->simIter;
    *c_.barIter += r->barIter;
    *c_.nlpIter += r->nlpIter;
    if (M_->sol != nullptr) gopbbman_add_lp_counters(r, M_->sol);
  }
  return rc;
}

int Reopt::global_solve(bool integer) {
  if (integer) {
    // An integer model gets at most 60 seconds and a continuous one 300, each cut to what remains
    // of the caller's time.
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_TIMLIM, within_time_left(kIntegerReoptSeconds));
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_SUBOUT_MODE, 0);
  } else {
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_TIMLIM, within_time_left(kGlobalReoptSeconds));
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_BRANCH_LIMIT, brnlim_);
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_SUBOUT_MODE, 0);
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_HEU_MODE, 3);
  }
  if (g_ != 0) {
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_OPT_MODE, 1);
    // These settings come after the general ones on purpose: here the fixed limit of 100 branches
    // replaces the limit worked out from the effort.
    if (integer || g_ == -1) {
      QVsetModelIntParameter(R_, QV_IPARAM_GOP_SUBOUT_MODE, 1);
      QVsetModelIntParameter(R_, QV_IPARAM_GOP_BRANCH_LIMIT, kMaxReoptBranches);
    }
  } else if (reduced_) {
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_SUBOUT_MODE, 0);
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_PRELEVEL, 924);
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_CORELEVEL, 22);
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_POSTLEVEL, 0);
    // One branch replaces the computed limit. For an integer model the 60 seconds set above give
    // way to whatever the caller has left.
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_BRANCH_LIMIT, 1);
    QVsetModelIntParameter(R_, QV_IPARAM_NLP_USE_QUORV_CRASH, 0);
    if (integer) QVsetModelIntParameter(R_, QV_IPARAM_GOP_TIMLIM, within_time_left(-1));
  } else {
    QVsetModelIntParameter(R_, QV_IPARAM_GOP_OPT_MODE, 0);
  }
  // The run count is raised to the larger of the two models' values before the solve and carried
  // back after it, so it does not fall on either side.
  R_->GOPPam->gop_runs = std::max(R_->GOPPam->gop_runs, M_->GOPPam->gop_runs);
  (integer ? *c_.mipCount : *c_.nlpCount) += 1;
  const int rc = gopbbman_solve_gop_submodel(R_, nullptr, M_);
  // The global record holds running totals, so the caller's iteration counters are assigned from
  // it instead of added to as in the other two solves.
  QuorvModel* root = R_->gopRoot != nullptr ? R_->gopRoot : M_;
  if (root->gopsol != nullptr) {
    *c_.simIter = root->gopsol->sim_iter;
    *c_.barIter = root->gopsol->ipm_iter;
    *c_.nlpIter = root->gopsol->nlp_iter;
  }
  R_->GOPPam->in_gop = 1;
  M_->GOPPam->gop_runs = std::max(M_->GOPPam->gop_runs, R_->GOPPam->gop_runs);
  return rc;
}

// The solve's code and status judged; *success for a
// status of 1, 2, 5 or 8. A code that ends the call is returned.
int Reopt::judge(int code, bool mip, bool* success) {
  int32_t status = 0;
  if (mip) {
    // Reaching a time or branch limit is no failure in itself: the code is cleared and the
    // recorded status decides, so a point found before the limit can still count.
    if (code == QVERR_TIME_LIMIT) {
      int t = 0;
      QVgetModelIntParameter(R_, QV_IPARAM_MIP_TIMLIM, &t);
      if (R_->mipsol != nullptr)
        say("MIP solver Rmodel reaches time limit %d MIPstatus=%d\n", t, R_->mipsol->MIPstatus);
      else
        say("MIP solver Rmodel reaches time limit %d\n", t);
      code = QVERR_OK;
    } else if (code == QVERR_BRANCH_LIMIT) {
      int b = 0;
      QVgetModelIntParameter(O_, QV_IPARAM_MIP_BRANCH_LIMIT, &b);
      say("MIP solver Rmodel reaches branch limit %d\n", b);
      code = QVERR_OK;
    }
    if (code == 11 || code == QVERR_NUMERIC || code == QVERR_INTERNAL) {
      status = 11;
    } else if (code != QVERR_OK) {
      // An acceptable error means no point from this MIP but lets the call go on; any other code
      // ends it.
      if (!linearz_is_acceptable_error(code)) return code;
      status = 0;
    } else {
      status = R_->mipsol != nullptr ? R_->mipsol->MIPstatus : 0;
      if (R_->mipsol != nullptr && R_->mipsol->x != nullptr) {
        // A point outside the operation model's bounds is no point of it.
        const int32_t n = std::min(R_->numCols, O_->numCols);
        // The comparison has no tolerance: a value of 1.0000001 against an upper bound of 1
        // discards the point.
        for (int32_t j = 0; j < n; ++j)
          if (R_->mipsol->x[j] < O_->lower[j] || R_->mipsol->x[j] > O_->upper[j]) status = 12;
      }
    }
  } else {
    if (code == 11 || code == QVERR_NUMERIC) {
      status = 11;
    } else if (code == QVERR_OK || code == QVERR_INTERNAL || linearz_is_acceptable_error(code)) {
      // Unlike the MIP branch, an internal or acceptable error still reads the recorded status, so
      // a point the solver left with a good status is used.
      status = R_->sol != nullptr ? R_->sol->model_status : 0;
    } else {
      return code;
    }
  }
  *success = status == 1 || status == 2 || status == 5 || status == 8;
  return QVERR_OK;
}

// The box of a re-solve is narrower than the caller's bounds: a point that
// rests on one of its faces is an optimum of the box only. A candidate
// re-solved from its own point (mode 1, whose first boxes are a hair wide)
// is what the solve that found it made it, as long as the point stayed
// there.
void Reopt::keep_caller_optimality() {
  if (caller_ == nullptr ||
      !gopbbman_keep_caller_optimality(R_, caller_->lower, caller_->upper, caller_->n) ||
      mode_ != 1)
    return;
  // The candidate is looked up where the reference point came from: the MIP record for integer
  // requests, otherwise the LP record.
  const bool fromMip = intFlag_ != 0 && O_->mipsol != nullptr;
  const double* cx = fromMip ? O_->mipsol->x : O_->sol != nullptr ? O_->sol->x : nullptr;
  const int32_t cst = fromMip ? O_->mipsol->MIPstatus
                      : O_->sol != nullptr ? O_->sol->model_status
                                           : QV_STATUS_UNKNOWN;
  if (cx == nullptr || !linearz_is_status_optimal_or_local(cst)) return;
  const int32_t n = std::min({R_->numCols, O_->numCols, caller_->n});
  // Every column must have stayed within a relative tolerance: with FLTTOL_ = 1e-6 a value of 500
  // may move by 5e-4. One larger move leaves the status as it is.
  for (int32_t j = 0; j < n; ++j)
    if (std::fabs(R_->sol->x[j] - cx[j]) > FLTTOL_ * std::max(1.0, std::fabs(cx[j]))) return;
  // Restored as a local optimum even if the candidate's status claimed more.
  R_->sol->model_status = R_->sol->primalStatus = QV_STATUS_LOCAL_OPTIMUM;
}

// The outer loop makes attempts with boxes of growing width; the inner loop repeats the solve
// within an attempt when a presolve setting is switched. *found reflects the last attempt judged.
int Reopt::run(int32_t* found) {
  int rc = prepare();
  if (rc != QVERR_OK) return rc;
  for (;;) {
    // An attempt.
    rc = place_box();
    if (rc != QVERR_OK) return rc;
    for (const int id : {QV_IPARAM_LP_PRINTLEVEL, QV_IPARAM_NLP_PRINTLEVEL,
                         QV_IPARAM_MIP_PRINTLEVEL, QV_IPARAM_MIP_PREPRINTLEVEL})
      QVsetModelIntParameter(R_, id, 0);
    if (mode_ == 1) {
      double rf = 0.0;
      QVgetModelDouParameter(R_, QV_DPARAM_NLP_FEASTOL, &rf);
      // Step 2 tightens the feasibility tolerance to FLTTOL_ when that is no looser than the
      // present one. The other steps raise it to the environment's value if that is larger.
      if (s_ == 2) {
        if (FLTTOL_ <= rf) QVsetModelDouParameter(R_, QV_DPARAM_NLP_FEASTOL, FLTTOL_);
      } else if (envFeas_ > rf) {
        QVsetModelDouParameter(R_, QV_DPARAM_NLP_FEASTOL, envFeas_);
      }
    }
    // Modes 2 and -2 solve the working model with the bounds it already has, which is why a null
    // box is possible there.
    if (std::abs(mode_) != 2 && box_ != nullptr) {
      rc = gopbbman_load_box(R_, box_, nullptr, intCount_, 2);
      if (rc != QVERR_OK) return rc;
    }
    // The cutoff leaves slack on the worse side, in the model's own sense. With WIDTOL_ = 1e-4, a
    // value of 100 under sense 1 gives 100.01; a stored value of -100 under sense -1 gives 99.99.
    const double cutoff = (v_ + WIDTOL_ * std::max(1.0, std::fabs(v_))) * sense_;
    bool mipDone = false, success = false, refused = false;
    // The solve choice; a refused or failed continuous solve comes back here.
    for (;;) {
      const bool integer = intFlag_ != 0 && !continuous_;
      bool mip = false;
      // In mode 1 the MIP solver is used only if the operation model's MIP status is 1 or 2.
      // Otherwise even an integer request gets a continuous solve.
      if (integer && (mode_ != 1 || (O_->mipsol != nullptr && (O_->mipsol->MIPstatus == 1 ||
                                                               O_->mipsol->MIPstatus == 2)))) {
        mip = true;
        if (mode_ == 2) {
          rc = global_solve(true);
        } else {
          if (mode_ == 1 && std::fabs(cutoff) < MODEL_NUMBER_INFINITY)
            QVsetModelDouParameter(R_, QV_DPARAM_MIP_CUTOFFOBJ, cutoff);
          QVsetModelIntParameter(R_, QV_IPARAM_MIP_TIMLIM,
                                 within_time_left(mode_ != 0 ? mipTimlim_ : ownMipTimlim_));
          rc = mip_solve();
        }
      } else {
        if (mode_ == 1) {
          QVsetModelIntParameter(R_, QV_IPARAM_LP_PRELEVEL, lpPrelevel_);
          if (std::fabs(cutoff) < MODEL_NUMBER_INFINITY)
            QVsetModelDouParameter(R_, QV_DPARAM_SOLVER_CUTOFFVAL, cutoff);
        }
        // Asked of the working model itself, and before the mode, so a linear continuous model
        // takes the LP method even when a global solve was requested.
        if (!nonlinear(R_)) {
          QVsetModelIntParameter(R_, QV_IPARAM_SOLVER_TIMLMT, within_time_left(ownLpTimlim_));
          rc = continuous_solve(lpMethod_, true);
        } else if (mode_ == 2) {
          rc = global_solve(false);
        } else {
          QVsetModelIntParameter(R_, QV_IPARAM_SOLVER_TIMLMT,
                                 within_time_left(mode_ != 0 ? lpTimlim_ : ownLpTimlim_));
          // The bounds are opened just for the local solver and must be intersected again right
          // after it, before judge and the interval read the model.
          gopbbman_open_infinite_bounds(R_);
          rc = continuous_solve(nlpMethod_, false);
          gopbbman_intersect_model_bounds(R_);
        }
      }
      const bool mipPoint = mip;
      rc = judge(rc, mip, &success);
      if (rc != QVERR_OK) return rc;
      // A good status with an infeasibility above the floor is refused once. If the repeated solve
      // shows the same, its point goes on to the interval check.
      if (success && !mip && mode_ == 1 && !lpPresolveRetry_ && R_->sol != nullptr &&
          R_->sol->pinfeas > feasFloor_) {
        // Refused once: the solve runs again with the other presolve level.
        lpPresolveRetry_ = true;
        success = false;
        refused = true;
        QVsetModelIntParameter(R_, QV_IPARAM_LP_PRELEVEL, lpPrelevel_ != 0 ? 0 : 1);
        lpPrelevel_ = lpPrelevel_ != 0 ? 0 : 1;
        reset_statuses();
        continue;
      }
      if (success) {
        if (!mip) keep_caller_optimality();
        *found = 1;
        double hi = 0.0, lo = 0.0;
        const bool mipRecord = mipPoint;
        if (gopbbman_objective_interval(R_, &hi, &lo, mipRecord ? 1 : 0, 1) == QVERR_OK) {
          // The worse end of the interval is reported, in minimization form. For a range of [99.9,
          // 100.1] that is 100.1 under sense 1 and -99.9 under sense -1.
          if (objval_ != nullptr) *objval_ = sense_ * (sense_ > 0 ? hi : lo);
        } else {
          *found = 0;
        }
        break;
      }
      // A failed MIP gets no presolve retry; only a wider box can follow.
      if (mip) {
        *found = 0;
        mipDone = true;
        break;
      }
      if (mode_ == 2) break;
      // The first failed continuous solve repeats in the same box with NLP presolve flipped. Later
      // attempts keep the flipped setting and do not repeat.
      if (!nlpPresolveRetry_) {
        nlpPresolveRetry_ = true;
        int pre = 0;
        QVgetModelIntParameter(R_, QV_IPARAM_NLP_PRELEVEL, &pre);
        QVsetModelIntParameter(R_, QV_IPARAM_NLP_PRELEVEL, pre != 0 ? 0 : 126);
        reset_statuses();
        continue;
      }
      *found = 0;
      break;
    }
    (void)mipDone;
    (void)refused;
    // End of the attempt.
    if (mode_ == 1 && autoDeriv_ != 0 && !autoDerivRetry_ && FLTTOL_ <= savedNlpFeas_) {
      // This repeat does not depend on whether the attempt found a point, and it leaves s_
      // unchanged, so the same rung is solved again with derivatives switched and the saved
      // tolerances back in place.
      autoDerivRetry_ = true;
      reset_statuses();
      QVsetModelDouParameter(R_, QV_DPARAM_NLP_FEASTOL, savedNlpFeas_);
      QVsetModelDouParameter(R_, QV_DPARAM_SOLVER_FEASTOL, savedSolverFeas_);
      QVsetModelDouParameter(R_, QV_DPARAM_SOLVER_OPTTOL, savedSolverOpt_);
      QVsetModelIntParameter(R_, QV_IPARAM_NLP_AUTODERIV, 1);
      say(" Inside Reopt, reopt with autodev \n");
      continue;
    }
    // Mode 1 stops at the first point found, or after step 4. Mode 3 stops likewise at step 3
    // without integers; with them it goes on to step 5 even after a find, so that the
    // fixed-integer solves also run.
    const bool widen = (mode_ == 1 && *found == 0 && !thin_ && s_ < 4) ||
                       (mode_ == 3 && ((*found == 0 && s_ < 3) || (intFlag_ != 0 && s_ < 5)));
    if (!widen) return QVERR_OK;
    reset_statuses();
    s_ += 1;
    say(" Inside Reopt, reopt with diff width: flg_load_sol=%d flg_soln_rsolv=%d flg_thin_sol=%d\n",
        mode_, s_, thin_ ? 1 : 0);
  }
}

}  // namespace

int gopbbman_reoptimize(const GopReoptRequest& request) {
  const QuorvModel *m = request.current, *o = request.operation, *r = request.working;
  const GopReoptCounters& c = request.counters;
  int32_t* found = request.found;
  if (m == nullptr || o == nullptr || r == nullptr || found == nullptr || c.mipCount == nullptr ||
      c.simIter == nullptr || c.barIter == nullptr || c.nlpIter == nullptr ||
      c.mipBranch == nullptr || c.nlpCount == nullptr || c.lpCount == nullptr)
    return QVERR_NULL_POINTER;
  if (m->GOPPam == nullptr || r->GOPPam == nullptr || m->instr == nullptr || o->instr == nullptr)
    return QVERR_NO_INSTRUCTIONS;
  *found = 0;
  const int32_t mode = request.mode;
  // These modes use the working model's own bounds, so they alone may come without a box.
  const int32_t plain = mode == 2 || mode == 4 || mode == -4 || mode == 5;
  if (request.box == nullptr && !plain) return QVERR_NULL_POINTER;
  // *found is already 0 at this point, so an error during preparation leaves no stale success
  // behind.
  Reopt job(request);
  return job.run(found);
}
