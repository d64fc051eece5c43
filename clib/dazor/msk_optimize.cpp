// MSK_optimize: the kit's LP optimizer. The interior-point method solves the
// task's LP; with basis identification on, an optimal (or stalled) interior
// point is then carried to an optimal basis.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "clib/base/timer.h"
#include "clib/dazor/ipm_crossover.h"
#include "clib/dazor/ipm_form.h"
#include "clib/dazor/ipm_solve.h"
#include "clib/dazor/msk_task.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Dividing by 1000.0 keeps the fraction: 2 s and 250 ms give 2.25.
double timer_seconds(Timestamp d) { return d.seconds + d.milliseconds / 1000.0; }

void set_status(KitSolution* s, int32_t prosta, int32_t solsta) {
  s->prosta = prosta;
  s->solsta = solsta;
}

// The LP has bounds no point satisfies (a lower bound above its upper one):
// both solutions say primal infeasible, with zero certificates.
void crossed_bounds(KitTask* t) {
  for (KitSolution& s : t->sol) {
    s.resize(t->lp.numRows, t->lp.numCols);
    s.defined = true;
    set_status(&s, KIT_PROSTA_PRIM_INFEAS, KIT_SOLSTA_PRIM_INFEAS_CER);
  }
}

// The exit function may return, so this only reports; callers must pass the code on themselves to
// end the run.
int fatal(KitTask* t, int line, const char* message) {
  if (t->exitFunc != nullptr) t->exitFunc(t->exitHandle, __FILE__, line, message);
  return MSK_RES_ERR_INTERNAL;
}

// Return codes tell how the run ended, not what was found: an infeasible LP still gives
// MSK_RES_OK, with the finding in the solution's status.
int optimize_task(KitTask* t) {
  // Cleared before any exit, so a run that ends early can't leave the previous run's figures or
  // solutions behind.
  t->info = KitInfo();
  t->sol[0] = KitSolution();
  t->sol[1] = KitSolution();
  KitLp& lp = t->lp;
  lp.sense = t->params.objectiveSense == 1 ? 1 : 0;
  if (t->quad.any()) return msk_optimize_conic(t);
  const bool logIpm = t->params.logIntpnt > 0;
  const bool logBi = t->params.logBi > 0;
  char line[200];

  IpmForm form;
  if (!ipm_form_build(lp, &form)) {
    crossed_bounds(t);
    return MSK_RES_OK;
  }
  if (logIpm) {
    std::snprintf(line, sizeof line,
                  "Interior-point optimizer: %d rows, %d columns, %lld nonzeros\n",
                  static_cast<int>(lp.numRows), static_cast<int>(lp.numCols),
                  static_cast<long long>(lp.rowIdx.size()));
    msk_task_write(t, 1, line);
  }

  const Clock::time_point t0 = Clock::now();
  Clock::time_point lastCall = t0;
  bool called = false;
  // The limit runs on the library's wall clock, as the model's own does.
  const double maxTime = t->params.optimizerMaxTime;
  // A negative limit means none; limitStart is then a placeholder, and each use of limitSpent is
  // guarded by the same test.
  const Timestamp limitStart = maxTime >= 0.0 ? timer_now() : Timestamp{};
  auto limitSpent = [&] { return timer_seconds(timer_diff(timer_now(), limitStart)); };
  bool timeUp = false;
  IpmControl ctl;
  ctl.tolRelGap = t->params.tolRelGap;
  ctl.tolPfeas = t->params.tolPfeas;
  ctl.tolDfeas = t->params.tolDfeas;
  ctl.maxIter = t->params.maxIterations;
  // Returning true asks the solver to stop. The lambda holds references to locals of this
  // function, so ctl must not outlive the call. The info fields are filled first, so that the
  // callback can read the current iteration's figures.
  ctl.progress = [&](const IpmProgress& p) {
    KitInfo& i = t->info;
    i.intpntIter = p.iter;
    i.intpntPrimalObj = p.pobj;
    i.intpntDualObj = p.dobj;
    i.intpntPrimalFeas = p.pfeas;
    i.intpntDualFeas = p.dfeas;
    // Tested ahead of the callback and its period, so the limit also holds with no callback set or
    // between two calls. timeUp later tells this stop from one the user asked for.
    if (maxTime >= 0.0 && limitSpent() >= maxTime) {
      timeUp = true;
      return true;
    }
    if (t->callback == nullptr) return false;
    // The first iteration always calls; later ones once the period has run.
    if (called && t->params.callbackFreq > 0.0 &&
        std::chrono::duration<double>(Clock::now() - lastCall).count() < t->params.callbackFreq)
      return false;
    // The time is taken before the call, so the callback's own running time counts towards the
    // next period. With a period of 0.5 s and a call at 1.0 s, a report at 1.3 s is skipped and
    // one at 1.6 s calls again.
    called = true;
    lastCall = Clock::now();
    return t->callback(t, t->callbackHandle, MSK_CALLBACK_INTPNT) != 0;
  };
  if (logIpm) ctl.log = [t](const char* text) { msk_task_write(t, 1, text); };

  const IpmOutcome out = ipm_solve(form, ctl);
  KitInfo& info = t->info;
  info.intpntIter = out.last.iter;
  info.factorNonzeros = static_cast<double>(out.factorNonzeros);
  info.denseColumns = out.denseColumns;
  info.intpntTime = seconds_since(t0);
  // Both failures leave before a point is recovered, so the two solutions stay in their reset
  // state.
  if (out.status == IpmStatus::NoMemory) return MSK_RES_ERR_SPACE;
  if (out.status == IpmStatus::Failed) return fatal(t, __LINE__, "interior-point method failed");

  KitSolution& itr = t->sol[KIT_SOL_ITR];
  const bool ray = out.status == IpmStatus::PrimalInfeasible ||
                   out.status == IpmStatus::DualInfeasible;
  // The point has to be carried back to the LP's own rows and columns before it is measured
  // against them; the objectives and infeasibilities copied into info below come from the result.
  ipm_form_recover(lp, form, out.point, ray, &itr);
  ipm_solution_measure(lp, &itr);
  switch (out.status) {
    case IpmStatus::Optimal:
      set_status(&itr, KIT_PROSTA_PRIM_AND_DUAL_FEAS, KIT_SOLSTA_OPTIMAL);
      break;
    case IpmStatus::NearOptimal:
      set_status(&itr, KIT_PROSTA_PRIM_AND_DUAL_FEAS, KIT_SOLSTA_NEAR_OPTIMAL);
      break;
    case IpmStatus::PrimalInfeasible:
      set_status(&itr, KIT_PROSTA_PRIM_INFEAS, KIT_SOLSTA_PRIM_INFEAS_CER);
      break;
    case IpmStatus::DualInfeasible:
      set_status(&itr, KIT_PROSTA_DUAL_INFEAS, KIT_SOLSTA_DUAL_INFEAS_CER);
      break;
    // Iteration limit, stop and stall land here: the last point is kept, but nothing is claimed
    // about it.
    default:
      set_status(&itr, KIT_PROSTA_UNKNOWN, KIT_SOLSTA_UNKNOWN);
      break;
  }
  // For a certificate, info keeps the figures of the last progress report.
  if (!ray) {
    info.intpntPrimalObj = itr.pobj;
    info.intpntDualObj = itr.dobj;
    info.intpntPrimalFeas = itr.pfeas;
    info.intpntDualFeas = itr.dfeas;
  }
  if (logIpm) {
    // Indexed by the numeric value of IpmStatus, so the texts must follow the order of that enum.
    static const char* const kEnd[] = {"optimal",           "near optimal",
                                       "primal infeasible",
                                       "dual infeasible",   "iteration limit",
                                       "stopped",           "stalled",
                                       "out of memory",     "failed"};
    std::snprintf(line, sizeof line,
                  "Interior-point optimizer: %s after %d iterations, factor nonzeros %.0f, "
                  "dense columns %d\n",
                  kEnd[static_cast<int>(out.status)], static_cast<int>(info.intpntIter),
                  info.factorNonzeros, static_cast<int>(info.denseColumns));
    msk_task_write(t, 1, line);
  }
  // These ends skip basis identification: the interior solution is filled, the basic one stays
  // reset.
  if (out.status == IpmStatus::Stopped) return timeUp ? MSK_RES_TRM_MAX_TIME : MSK_RES_TRM_USER_CALLBACK;
  if (out.status == IpmStatus::IterationLimit) return MSK_RES_TRM_MAX_ITERATIONS;

  // A stall isn't final yet, since the crossover may still reach an optimal basis from this point.
  const bool stalled = out.status == IpmStatus::Stalled;
  if (t->params.intpntBasis != 1) return stalled ? MSK_RES_TRM_STALL : MSK_RES_OK;

  KitSolution& bas = t->sol[KIT_SOL_BAS];
  if (ray) {
    // A certificate has no basis: the basic solution repeats it without keys.
    bas = itr;
    return MSK_RES_OK;
  }
  // This call isn't subject to the callback period.
  if (t->callback != nullptr && t->callback(t, t->callbackHandle, MSK_CALLBACK_BEGIN_BI) != 0)
    return MSK_RES_TRM_USER_CALLBACK;
  const Clock::time_point t1 = Clock::now();
  int32_t pivots = 0;
  // The crossover gets what is left of the limit: 10 s with 7.5 s spent leaves 2.5. An overspent
  // limit is held at 0, because a negative value such as -0.2 would read as no limit.
  const int rc = ipm_crossover(t, itr, &bas, &pivots,
                               maxTime >= 0.0 ? std::max(0.0, maxTime - limitSpent()) : -1.0);
  // Recorded and logged before rc is looked at, so a crossover that ends early still shows its
  // pivots.
  info.biIter = pivots;
  info.biTime = seconds_since(t1);
  info.simFeas = bas.pfeas;
  if (logBi) {
    std::snprintf(line, sizeof line,
                  "Basis identification: %d pivots, primal infeasibility %.2e, dual "
                  "infeasibility %.2e, objective %.10e\n",
                  static_cast<int>(pivots), bas.pfeas, bas.dfeas, bas.pobj);
    msk_task_write(t, 1, line);
  }
  if (rc != MSK_RES_OK) return rc;
  // An optimal basis makes up for the stall, and the run then counts as normal.
  if (stalled && bas.solsta != KIT_SOLSTA_OPTIMAL) return MSK_RES_TRM_STALL;
  return MSK_RES_OK;
}

}  // namespace

// A forced response returns before the task is touched. Exceptions thrown by the solve become
// response codes here.
int MSK_optimize(KitTask* task) {
  if (task == nullptr) return MSK_RES_ERR_NULL_ARGUMENT;
  int r;
  if (msk_task_forced("MSK_optimize", &r)) return r;
  try {
    task->optimizing = 1;
    r = optimize_task(task);
  } catch (const std::bad_alloc&) {
    r = MSK_RES_ERR_SPACE;
  } catch (...) {
    r = fatal(task, __LINE__, "unexpected failure");
  }
  // Placed after the handlers, so a caught exception doesn't leave the task marked as optimizing.
  task->optimizing = 0;
  return r;
}
