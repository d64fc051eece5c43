// The dual simplex driver: the outer loop of the dual method on a simplex work
// object. It factorizes and updates the basis through bupdate, recomputes
// duals and pricing data after every fresh factorization, runs one dual
// iteration (getrow) per pass, tests for termination, watches for stalling
// and degeneracy (starting the cost perturbation when needed), prints the
// iteration log, and leaves an outcome in workStatus. It never runs the
// primal itself: when it gives up it leaves status 7 and the LP driver hands
// the object to the primal simplex.
//
// Messages go to standard output, which is flushed after log lines and at
// the end of every run; nothing is printed at print level 0.
#include <cmath>

#include "clib/base/callback.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/simplex/spx_log.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

int32_t spx_dual_run_count = 0;
int32_t spx_dual_pivot_count = 0;

namespace {

// Thresholds of the termination tests and the stall monitors.
constexpr double kProgressEps = 1e-7;       // smallest change that counts as progress
constexpr double kDegenerateShare = 0.95;   // share of degenerate iterations that means degeneracy
constexpr int32_t kStallGiveUp = 5;         // stalling events after which the run hands over
constexpr int32_t kWorsePhase2 = 10;        // inferior checks that mean stalling in phase 2
constexpr int32_t kWorseComposite = 20;     // the same in composite mode
constexpr int32_t kNoImproveForce = 100;    // checks without improvement that always mean stalling
constexpr double kCompositeCepsCap = 1e-6;  // composite mode raises ceps on stalls up to it
constexpr double kBigMCap = 1e20;
constexpr int32_t kSwitchFatal = 4;         // above it failed updates and getrow failures are fatal
constexpr int32_t kSwitchFatalFixed = 6;    // from it on infeasible fixed basic columns are fatal
constexpr int32_t kSwitchFatalInfeas = 50;  // above it an infeasible end under perturbation is fatal
constexpr int32_t kProfileGetrow = 8;       // profile slot of the dual iteration
constexpr int32_t kProfileStartOffset = 100;

// Refactorization reasons of the dual.
constexpr int32_t kRefacRecompute = 4;     // duals must be recomputed (perturbation ended, ...)
constexpr int32_t kRefacDecision = 5;      // a decision needs a fresh factor
constexpr int32_t kRefacDualInfeas = 7;    // dual infeasibilities remained when a perturbation ended
constexpr int32_t kRefacPhase1Done = 8;    // dual phase 1 finished with updates held

// State of a run that the composite cutoff test shares with the driver: the
// objective scale it may undo, which the driver puts back at the end.
struct DualRun {
  SimplexWork* work;
  int objScaleUndone;
  double savedObjScale;
};

thread_local DualRun tRun{nullptr, 0, 1.0};

DualRun& run_of(SimplexWork* w) {
  if (tRun.work != w) tRun = DualRun{w, 0, 1.0};
  return tRun;
}

// What the driver keeps between its steps.
struct DualContext {
  double entryCeps;
  double savedCeps;
  double savedCeps0;
  double savedPivTol;
  int32_t entryWfact;
  int32_t entryUpdates;
  int composite;         // the bound copy below is in force
  double* lowerCopy;
  double* upperCopy;
  int32_t* fixedList;    // fixed structural columns basic at entry (count in nFixedBasic)
  int artificialFound;   // the end scan moved nonbasics off artificial bounds
  int result;
};

LpParamBlock* lp_block(SimplexWork* w) { return w->model != nullptr ? w->model->LPPam : nullptr; }

int mip_active(SimplexWork* w) {
  const LpParamBlock* lp = lp_block(w);
  return lp != nullptr && lp->mipActive != 0;
}

int model_dratio(SimplexWork* w) {
  const LpParamBlock* lp = lp_block(w);
  return lp != nullptr ? lp->dRatio : 0;
}

// Value of a variable at its current status.
double current_value(const SimplexWork* w, int32_t j) {
  const int32_t st = w->basisStatus[j];
  if (st >= 0) return w->basicValues[st];
  if (st == SPX_AT_LOWER || st == SPX_FIXED) return w->lower[j];
  if (st == SPX_AT_UPPER) return w->upper[j];
  return 0.0;
}

// The pivot threshold exponent after a stall: 3 becomes 2, above 3 becomes 3.
void lower_pivot_level(SimplexWork* w) {
  if (w->luPivotLevel == 3) {
    w->luPivotLevel = 2;
  } else if (w->luPivotLevel > 3) {
    w->luPivotLevel = 3;
  }
}

// Takes the log snapshots of the termination tests and the phase-2 monitors.
void take_snapshots(SimplexWork* w) {
  w->lastObj = w->objCheckValue;
  w->lastInf = w->pinfSum;
  w->lastDinf = w->infeasSum;
  w->npinfShown = w->npinf;
  w->ndualAtCheck = w->ndual;
}

// Builds the row-wise copy of the column store, logical columns included,
// with the cross positions of both copies. The builder first sizes its pool
// and asks to be called again. Returns 0 or 2001.
int build_row_copy(SimplexWork* w) {
  constexpr int kRowCopyTries = 3;
  const int32_t numVec = w->numCols + w->numRows;
  int rc = 1;
  for (int attempt = 0; attempt < kRowCopyTries && rc == 1; ++attempt) {
    rc = spx_build_row_matrix(numVec, w->numRows, w->columns, nullptr, &w->rowsOfMatrix);
  }
  if (rc == 0) return QVERR_OK;
  spx_matrix_free(&w->rowsOfMatrix);
  return QVERR_NO_MEMORY;
}

// Dual feasibility of the nonbasic variables with distinct bounds at the
// tolerance tol, in the ordinary sign convention (at upper: d <= tol).
bool dual_feasible_ordinary(const SimplexWork* w, double tol) {
  const int32_t numVar = w->numCols + w->numRows;
  for (int32_t j = 0; j < numVar; ++j) {
    if (w->lower[j] == w->upper[j]) continue;
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    if ((st == SPX_AT_LOWER && d < -tol) || (st == SPX_AT_UPPER && d > tol) ||
        (st == SPX_FREE_AT_ZERO && std::fabs(d) > tol)) {
      return false;
    }
  }
  return true;
}

// The same in the composite sign convention (at upper the reduced cost is
// stored negated, so both sides are feasible when d >= -tol).
bool dual_feasible_composite(const SimplexWork* w, double tol) {
  const int32_t numVar = w->numCols + w->numRows;
  for (int32_t j = 0; j < numVar; ++j) {
    if (w->lower[j] == w->upper[j]) continue;
    const int32_t st = w->basisStatus[j];
    const double d = w->dValues[j];
    if (((st == SPX_AT_LOWER || st == SPX_AT_UPPER) && d < -tol) ||
        (st == SPX_FREE_AT_ZERO && std::fabs(d) > tol)) {
      return false;
    }
  }
  return true;
}

// Composite mode's removal (sign -1) or restoration (sign +1) of the cost
// shifts in the reduced costs of the variables at a bound.
void composite_shift_redcosts(SimplexWork* w, double sign) {
  if (w->perturbShift == nullptr) return;
  const int32_t numVar = w->numCols + w->numRows;
  for (int32_t j = 0; j < numVar; ++j) {
    if (w->basisStatus[j] == SPX_AT_LOWER) {
      w->dValues[j] += sign * w->perturbShift[j];
    } else if (w->basisStatus[j] == SPX_AT_UPPER) {
      w->dValues[j] -= sign * w->perturbShift[j];
    }
  }
}

// Starts or restarts the cost perturbation after a monitor found stalling or
// degeneracy, with its message.
void start_perturbation(SimplexWork* w, bool stalling, int32_t degDiff, int32_t iterDiff) {
  if (w->printLevel > 1) {
    const char* verb = w->perturbActive != 0 ? "Restarting" : "Starting";
    if (stalling) {
      spx_log("%s dual perturbation due to stalling... (nnoimp=%d,nworse=%d,badnum=%d)\n", verb,
              w->nnoimp, w->nworse, w->badnum);
    } else {
      spx_log("%s dual perturbation due to degeneracy... (toldeg-olddeg=%d, iter-olditer=%d)\n",
              verb, degDiff, iterDiff);
    }
  }
  w->perturbActive = 1;
  spx_perturb_costs(w);
}

// A stall event: counters, pivot level, and the hand-over once enough
// stalls have piled up.
void register_stall(SimplexWork* w) {
  w->badnum += 1;
  lower_pivot_level(w);
  if (w->badnum >= kStallGiveUp) w->workStatus = SPX_STATUS_SWITCH_METHOD;
}

// The no-improvement rules shared by the monitors. Sets *stalling or
// *degenerate; `withFiveRule` adds the rule on fully degenerate stretches.
void judge_no_improvement(SimplexWork* w, bool withFiveRule, bool* stalling, bool* degenerate) {
  const int32_t k = ++w->nnoimp;
  const int32_t degDiff = w->degenerateTotal - w->degenerateAtCheck;
  const int32_t iterDiff = w->pivots - w->pivotsAtCheck;
  if (k % 10 == 1 && k > 10) {
    if (degDiff < kDegenerateShare * iterDiff || k > kNoImproveForce) {
      *stalling = true;
      w->nnoimp = 0;
    } else {
      *degenerate = true;
    }
  } else if (withFiveRule && k % 5 == 1 && k > 5 && degDiff == iterDiff) {
    *degenerate = true;
  }
}

void report_monitor_status(SimplexWork* w) {
  if (w->printLevel != 0 && w->workStatus != SPX_STATUS_RUNNING) {
    spx_log("check progress have set stat=%u.\n", static_cast<unsigned>(w->workStatus));
  }
}

// Progress of the primal infeasibility for the phase-2 and composite
// monitors: it fell, or its count fell, while a new best was reached.
bool primal_progress(const SimplexWork* w) {
  const bool noNewBest =
      w->bestInf >= 0 && w->npinf >= w->minNpinf && w->pinfSum + kProgressEps > w->bestInf;
  const bool fell = w->lastInf - w->pinfSum >= kProgressEps || w->npinf < w->npinfShown;
  return fell && !noNewBest;
}

void phase2_snapshots(SimplexWork* w) {
  take_snapshots(w);
  if (w->pinfSum < w->bestInf) w->bestInf = w->pinfSum;
  if (w->npinf < w->minNpinf) w->minNpinf = w->npinf;
}

// ---------------------------------------------------------------------------
// Driver steps

// Preparation of a run: bound copy, ratio type, set-up, warm refresh, fixed
// basic columns, cross references, entry message. Returns -1 to go on, else
// the run's result.
int dual_prepare(SimplexWork* w, DualContext& c) {
  const int32_t numVar = w->numCols + w->numRows;
  LpParamBlock* lp = lp_block(w);

  if (mem_malloc(&c.lowerCopy, numVar) != 0 || mem_malloc(&c.upperCopy, numVar) != 0) {
    return SPX_RUN_NO_MEMORY;
  }
  if (mip_active(w)) {
    w->phaseMode = 3;
    lp->dRatio = 0;
  }
  if (w->phaseMode == 3) {
    for (int32_t j = 0; j < numVar; ++j) {
      c.lowerCopy[j] = w->lower[j];
      c.upperCopy[j] = w->upper[j];
    }
    c.composite = 1;
  } else {
    w->phaseMode = 0;
    lp->dRatio = 1;
  }

  // The set-up partitions the rows through the cross positions of a kept
  // row copy: a broken one ends the run before anything is written.
  if (w->rowsOfMatrix != nullptr && spx_check_cross_refs(w) != 0) return SPX_RUN_FAILED;
  const int32_t* given = w->slackBasis == 0 ? w->basisStatus : nullptr;
  if (spx_dual_setup(w, given) != 0) return SPX_RUN_NO_MEMORY;
  w->leaveRow = 0;
  w->enterVar = -1;
  spx_dual_run_count += 1;

  // A basis kept factorized from the last run is refreshed instead of
  // refactorized.
  if (c.entryWfact == 0 && c.entryUpdates == 0 && w->recomputeDuals == 0 && w->refactorAtEnd == 1 &&
      spx_lu_refresh(w) == 0) {
    w->wfact = 0;
    spx_end_perturbation(w);
    spx_after_pivot(w);
    spx_price_select_row(w);
    spx_price_update(w);
    w->leaveRow = -1;
  }
  w->refactorAtEnd = 0;

  int32_t count = 0;
  for (int32_t j = 0; j < w->numCols; ++j) {
    if (w->lower[j] == w->upper[j] && w->basisStatus[j] >= 0) ++count;
  }
  if (mem_malloc(&c.fixedList, count) != 0) return SPX_RUN_NO_MEMORY;
  count = 0;
  for (int32_t j = 0; j < w->numCols; ++j) {
    if (w->lower[j] == w->upper[j] && w->basisStatus[j] >= 0) c.fixedList[count++] = j;
  }
  w->nFixedBasic = count;

  // Every pivot row and partition update writes through the cross
  // positions: a broken copy ends the run before the first iteration.
  if (spx_check_cross_refs(w) != 0) return SPX_RUN_FAILED;

  if (w->printLevel > 0) {
    spx_log("\nEntering dual simplex.  (LP=%d, stat = %d),\n", spx_dual_run_count, w->workStatus);
    spx_log("Feasibility tolerances. (Reps=%e, Ceps=%e, dphase=%d, dsim_ratio_type=%d),\n",
            w->feasTol, w->optTol, w->phaseMode, model_dratio(w));
  }

  w->degenerateTotal = 0;
  w->pivotsAtCheck = w->pivots;
  // The monitors take their snapshots at odd factorization counts.
  if (w->refactorCount % 2 != 0) w->refactorCount += 1;
  return -1;
}

// The main loop. Returns true when the run goes on to the end processing,
// false for an early return with c.result set.
bool dual_iterate(SimplexWork* w, DualContext& c) {
  for (;;) {
    if (w->workStatus != SPX_STATUS_RUNNING && spx_update_count(w) == 0) return true;

    if (w->wfact != 0 || w->leaveRow >= 0) {
      int rc;
      do {
        rc = bupdate(w);
      } while (rc == SPX_BUPDATE_REFACTOR || rc == SPX_BUPDATE_AGAIN);
      if (rc == SPX_BUPDATE_FAILED) {
        if (w->dpSwitch > kSwitchFatal) {
          if (w->printLevel > 1) {
            spx_log("bupdate() returned %d. Out of memory or numeric problem in bupdate().\n", rc);
          }
          c.result = SPX_RUN_FAILED;
          return false;
        }
        if (w->printLevel > 1) spx_log("bupdate() returned %d. Switching to primal.\n", rc);
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        w->dpSwitch += 1;
        return true;
      }
      if (rc == SPX_BUPDATE_NO_MEMORY) {
        if (w->printLevel > 1) {
          spx_log("bupdate() returned %d. Out of memory or numeric problem in bupdate().\n", rc);
        }
        c.result = SPX_RUN_NO_MEMORY;
        return false;
      }
    }

    if (spx_update_count(w) == 0) {
      spx_end_perturbation(w);
      spx_after_pivot(w);
      if (w->workStatus == SPX_STATUS_SWITCH_METHOD) return true;
      spx_phase_switch(w);
      spx_price_select_row(w);
      spx_price_update(w);
    }

    const int t = w->phaseMode == 3 ? spx_check_terminate_composite(w, c.entryCeps)
                                    : check_terminate(w, c.entryCeps);
    if (t < 0) {
      c.result = SPX_RUN_INTERRUPTED;
      return false;
    }
    if (w->workStatus == SPX_STATUS_ITER_LIMIT || w->workStatus == SPX_STATUS_TIME_LIMIT ||
        w->workStatus == SPX_STATUS_CUTOFF) {
      return true;
    }

    if (spx_update_count(w) == 0 && w->wfact == 0) {
      if (w->phaseMode == 3) {
        spx_dual_stall_check3(w, c.entryCeps);
      } else if (w->phaseMode == 2) {
        spx_dual_stall_check2(w);
      } else {
        spx_dual_stall_check1(w);
      }
      if (w->refactorCount % 2 != 0) {
        w->degenerateAtCheck = w->degenerateTotal;
        w->pivotsAtCheck = w->pivots;
      }
      spx_dual_log_line(w);
    }

    if (w->workStatus == SPX_STATUS_SWITCH_METHOD) return true;

    if (w->wfact == 0 && w->workStatus == SPX_STATUS_RUNNING) {
      SpxProfile* prof = w->logBuffer;
      if (prof != nullptr) prof->seconds[kProfileGetrow + kProfileStartOffset] = timer_cpu_seconds();
      const int g = getrow(w, c.fixedList);
      if (prof != nullptr) {
        prof->seconds[kProfileGetrow] +=
            timer_cpu_seconds() - prof->seconds[kProfileGetrow + kProfileStartOffset];
      }
      if (w->leaveRow >= 0 && w->enterVar >= 0) spx_dual_pivot_count += 1;
      if (g == 1) {
        if (w->printLevel > 1) spx_log("getrow() returned %d. Switching to primal.\n", g);
        if (w->dpSwitch > kSwitchFatal || mip_active(w)) {
          c.result = SPX_RUN_FAILED;
          return false;
        }
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        w->dpSwitch += 1;
        return true;
      }
    }

    if (w->wfact == 0) w->wfact = spx_refactor_due(w);
  }
}

// End processing of a run: artificial bounds, perturbation, objective,
// profile.
void dual_end_processing(SimplexWork* w, DualContext& c) {
  const int32_t n = w->numCols;
  const int32_t numVar = n + w->numRows;
  const int32_t statusIn = w->workStatus;
  const double bndInf = w->bndInf;

  double sum = 0.0;
  if (statusIn == SPX_STATUS_OPTIMAL || statusIn == SPX_STATUS_PRIMAL_INFEASIBLE ||
      statusIn == SPX_STATUS_SWITCH_METHOD) {
    for (int32_t j = 0; j < numVar; ++j) {
      const int32_t st = w->basisStatus[j];
      if (statusIn == SPX_STATUS_OPTIMAL && j < n) sum += w->cost[j] * current_value(w, j);
      if ((st == SPX_AT_LOWER || st == SPX_FIXED) && w->lower[j] <= -bndInf) {
        w->basisStatus[j] = SPX_FREE_AT_ZERO;
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        c.artificialFound = 1;
      } else if (st == SPX_AT_UPPER && w->upper[j] >= bndInf) {
        w->basisStatus[j] = w->lower[j] > -bndInf ? SPX_AT_LOWER : SPX_FREE_AT_ZERO;
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        c.artificialFound = 1;
      }
    }
  }

  const int32_t ws = w->workStatus;
  if ((ws == SPX_STATUS_OPTIMAL || ws == SPX_STATUS_PRIMAL_INFEASIBLE) && w->perturbActive != 0) {
    if (ws == SPX_STATUS_PRIMAL_INFEASIBLE && w->dpSwitch > kSwitchFatalInfeas) {
      c.result = SPX_RUN_FAILED;
    } else {
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
      if (w->printLevel != 0) {
        spx_log("Ending perturbation. wfact=%d, stat=%d, npinf=%d\n", w->wfact,
                SPX_STATUS_SWITCH_METHOD, w->npinf);
      }
      w->perturbActive = 0;
      w->dpSwitch += 1;
    }
  } else if (ws == SPX_STATUS_SWITCH_METHOD) {
    if (w->perturbActive != 0 && w->printLevel != 0) {
      spx_log("Ending perturbation. wfact=%d, stat=%d, npinf=%d\n", w->wfact, w->workStatus,
              w->npinf);
    }
    w->perturbActive = 0;
    if (c.artificialFound != 0 && w->printLevel != 0) {
      spx_log("\nSome nonbasics are at artifical bounds. (stat = %d)\n", w->workStatus);
    }
    w->dpSwitch += 1;
  }

  if (w->workStatus == SPX_STATUS_OPTIMAL) {
    w->objValue = (sum / w->objScale + w->objConst) * w->objSense;
    if (w->printLevel != 0) {
      spx_log("#pivot = %d, optimal value = %f\n", w->pivots, w->objValue);
    }
    w->objUser = w->objValue;
  }

  if (w->workStatus == SPX_STATUS_SWITCH_METHOD) {
    for (int32_t j = 0; j < numVar; ++j) {
      if (w->lower[j] <= -bndInf) w->lower[j] = -w->infinity;
      if (w->upper[j] >= bndInf) w->upper[j] = w->infinity;
    }
  }

  if (w->printLevel != 0 && w->logBuffer != nullptr) {
    const SpxProfile* prof = w->logBuffer;
    for (int k = 0; k < 99; ++k) {
      if (prof->seconds[k] != 0.0) {
        spx_log("Profiled total time for function %d = %g secs\n", k, prof->seconds[k]);
      }
    }
    spx_log("#btran = %d\n", prof->btranCount);
    spx_log("#ftran = %d\n", prof->ftranCount);
  }

  if (w->workStatus == SPX_STATUS_CUTOFF) w->objValue = w->curObj;
}

// Clean-up of a run, reached by every path out of it.
void dual_cleanup(SimplexWork* w, DualContext& c) {
  const int32_t n = w->numCols;
  const int32_t numVar = n + w->numRows;

  DualRun& run = run_of(w);
  if (run.objScaleUndone != 0) {
    const double s = run.savedObjScale;
    for (int32_t j = 0; j < n; ++j) w->cost[j] *= s;
    for (int32_t j = 0; j < numVar; ++j) w->dValues[j] *= s;
    w->objScale = s;
    run.objScaleUndone = 0;
  }

  w->refactorAtEnd = (w->workStatus == SPX_STATUS_OPTIMAL && w->wfact != 0) ? 1 : 0;
  spx_lu_reset(w);

  if (c.result != SPX_RUN_INTERRUPTED &&
      runctl_check_progress(w->model, w->startTime, -1, CB_LOC_DUAL, 1) < 0) {
    c.result = SPX_RUN_INTERRUPTED;
  }

  if (c.composite != 0) {
    for (int32_t j = 0; j < numVar; ++j) {
      w->lower[j] = c.lowerCopy[j];
      w->upper[j] = c.upperCopy[j];
    }
  }

  // Fixed columns still basic off their value make the end doubtful, except
  // for an infeasible verdict whose row weights prove it: the proof reads
  // the bounds and the matrix, no basic value, and a fixed column off its
  // value is then one of the infeasibilities, which the primal refuses the
  // same way, so that handing it over would only alternate the methods
  // until the switch count turns the verdict into a numeric failure.
  const int32_t ws = w->workStatus;
  const bool proved = ws == SPX_STATUS_PRIMAL_INFEASIBLE && w->proofHeld != 0;
  if (ws != SPX_STATUS_SWITCH_METHOD && ws != SPX_STATUS_TIME_LIMIT && ws != SPX_STATUS_CUTOFF &&
      !proved && c.result != SPX_RUN_FAILED && c.result != SPX_RUN_INTERRUPTED &&
      c.fixedList != nullptr) {
    for (int32_t k = 0; k < w->nFixedBasic; ++k) {
      const int32_t j = c.fixedList[k];
      const int32_t pos = w->basisStatus[j];
      if (pos < 0) continue;
      const bool valueOff =
          w->lower[j] > -w->infinity && w->basicValues[pos] - w->lower[j] > w->feasTol;
      const bool costOff =
          std::fabs(w->dValues[j]) > w->optTol && ws != SPX_STATUS_PRIMAL_INFEASIBLE;
      if (valueOff || costOff) {
        if (w->printLevel > 1) {
          spx_log("\n fixed and infeas in the basic stat=%u \n", static_cast<unsigned>(ws));
        }
        if (w->dpSwitch < kSwitchFatalFixed) {
          w->workStatus = SPX_STATUS_SWITCH_METHOD;
        } else {
          c.result = SPX_RUN_FAILED;
        }
        w->dpSwitch += 1;
        break;
      }
    }
  }

  mem_release(&w->perturbShift);
  mem_release(&w->rowWeights);
  mem_release(&w->candRows);
  mem_release(&c.fixedList);
  mem_release(&c.lowerCopy);
  mem_release(&c.upperCopy);
  w->nFixedBasic = 0;
  if (LpParamBlock* lp = lp_block(w)) lp->useCutoff = 0;
  w->optTol = c.savedCeps;
  w->optTolBase = c.savedCeps0;
  w->pivZeroTol = c.savedPivTol;
  spx_log_flush();
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and driver

int spx_dual_setup(SimplexWork* w, const int32_t* status) {
  const int32_t m = w->numRows;
  const int32_t n = w->numCols;
  const int32_t numVar = n + m;
  LpParamBlock* lp = lp_block(w);

  if (tRun.work == w) tRun = DualRun{w, 0, 1.0};
  w->wfact = SPX_REFAC_START;
  w->candRebuildsLeft = 20;
  w->dpickrow = 0;
  w->avgPivotColNnz = 0.0;
  w->lastInf = MODEL_NUMBER_INFINITY;
  w->lastDinf = MODEL_NUMBER_INFINITY;
  w->bestInf = MODEL_NUMBER_INFINITY;
  w->bestDinf = MODEL_NUMBER_INFINITY;
  w->lastObj = -1e50;
  w->bestObj = -1e50;
  w->npinfShown = numVar;
  w->ndualAtCheck = numVar;
  w->minNpinf = numVar;
  w->nworse = 0;
  w->nnoimp = 0;
  w->badnum = 0;
  w->perturbActive = 0;
  if (lp != nullptr) {
    w->useCutoff = lp->useCutoff;
    w->cutoff = lp->cutoff;
  }

  int32_t rule;
  switch (w->dualPricing) {
    case 0:
      rule = 0;
      break;
    case 3:
      rule = 3;
      break;
    case 4:
      rule = 4;
      break;
    default:  // -1 (automatic), 1 and anything unknown
      rule = 1;
      break;
  }
  if (lp != nullptr && lp->mipActive != 0) rule = 3;
  w->weightMode = rule;

  if (rule != 0 && w->rowWeightsSaved == nullptr && mem_calloc(&w->rowWeightsSaved, m) != 0) {
    return 1;
  }
  if (w->rowWeights == nullptr) {
    if (mem_calloc(&w->rowWeights, m) != 0) return 1;
  } else {
    for (int32_t i = 0; i < m; ++i) w->rowWeights[i] = 0.0;
  }
  if (w->candRows == nullptr && mem_calloc(&w->candRows, m) != 0) return 1;
  if (w->perturbShift == nullptr) {
    if (mem_calloc(&w->perturbShift, numVar) != 0) return 1;
  } else {
    for (int32_t j = 0; j < numVar; ++j) w->perturbShift[j] = 0.0;
  }

  // Composite mode works with finite artificial bounds.
  if (w->phaseMode == 3) {
    for (int32_t j = 0; j < numVar; ++j) {
      if (w->lower[j] < -w->bndInf) w->lower[j] = -w->bndInf;
      if (w->upper[j] > w->bndInf) w->upper[j] = w->bndInf;
    }
  }

  if (w->rowsOfMatrix == nullptr && build_row_copy(w) != 0) return 1;
  if (w->rowActiveLen == nullptr && mem_calloc(&w->rowActiveLen, m) != 0) return 1;
  spx_initial_basis(m, n, w->phaseMode, w->bndInf, status, w->basisStatus, w->basisHead,
                    &w->slackBasis, w->cost, w->lower, w->upper, w->columns, w->dValues,
                    w->rowsOfMatrix);
  spx_partition_rows(w);
  return 0;
}

int spx_dual_simplex(SimplexWork* w) {
  w->proofHeld = 0;
  if (w == nullptr || lp_block(w) == nullptr) return SPX_RUN_FAILED;

  const DualRun outer = tRun;
  tRun = DualRun{w, 0, 1.0};

  DualContext c{};
  c.savedCeps = w->optTol;
  c.savedCeps0 = w->optTolBase;
  c.savedPivTol = w->pivZeroTol;
  c.entryCeps = w->optTol;
  c.entryWfact = w->wfact;
  c.entryUpdates = spx_update_count(w);
  c.result = SPX_RUN_DONE;
  w->nFixedBasic = 0;

  const int prepared = dual_prepare(w, c);
  if (prepared >= 0) {
    c.result = prepared;
  } else if (dual_iterate(w, c)) {
    dual_end_processing(w, c);
  }
  dual_cleanup(w, c);

  tRun = outer;
  return c.result;
}

// ---------------------------------------------------------------------------
// Termination tests

int check_terminate(SimplexWork* w, double entryCeps) {
  if (w->wfact != 0 || w->workStatus != SPX_STATUS_RUNNING) return 0;
  const int32_t u = spx_update_count(w);
  if (u > 0 && w->phaseMode == 1 && w->ndual == 0) {
    w->wfact = kRefacPhase1Done;
    return 0;
  }

  int t = 0;
  if (w->iterLimit >= 0 && w->pivots + w->iterBase > w->iterLimit) {
    w->workStatus = SPX_STATUS_ITER_LIMIT;
    if (w->printLevel > 1) {
      spx_log("Warning: iteration limit (stat = %d).\n", SPX_STATUS_ITER_LIMIT);
    }
  } else {
    t = runctl_check_progress(w->model, w->startTime, w->timeLimit, CB_LOC_DUAL, 0);
    if (t > 0) {
      w->workStatus = SPX_STATUS_TIME_LIMIT;
      if (w->printLevel > 1) spx_log("Warning: time limit (stat = %d).\n", SPX_STATUS_TIME_LIMIT);
    } else if (t < 0) {
      if (w->printLevel > 1) spx_log("Warning: user break (stat = %d).\n", w->workStatus);
      return t;
    }
  }

  if (t == 0 && w->rowCandCount == 0) {
    if (u > 0) {
      w->wfact = kRefacDecision;
    } else if (w->perturbActive == 0) {
      if (w->ndual != 0 && spx_phase1_free_listed(w)) {
        // The iteration decides: a free column enters, or the dual is
        // infeasible.
      } else if (w->ndual != 0) {
        w->workStatus = SPX_STATUS_DUAL_INFEASIBLE;
      } else if (w->npinf != 0) {
        w->workStatus = spx_dual_infeasible_verdict(w);
      } else {
        w->workStatus = SPX_STATUS_OPTIMAL;
      }
    } else {
      if (w->ndual != 0) {
        w->wfact = kRefacDualInfeas;
      } else if (w->npinf != 0) {
        w->wfact = kRefacDecision;
      } else {
        w->wfact = kRefacRecompute;
      }
      w->perturbActive = 0;
      w->phaseMode = 0;
    }
    take_snapshots(w);
  }

  if (w->useCutoff != 0 && w->ndual == 0 && w->objSense * w->cutoff < w->curObj &&
      (w->perturbActive == 0 || w->ndualAtFlip == 0) && w->wfact == 0 &&
      w->workStatus == SPX_STATUS_RUNNING) {
    if (u > 0) {
      w->wfact = kRefacDecision;
    } else {
      const int32_t numVar = w->numCols + w->numRows;
      const bool shifted = w->perturbActive != 0 && w->perturbShift != nullptr;
      if (shifted) {
        for (int32_t j = 0; j < numVar; ++j) w->dValues[j] -= w->perturbShift[j];
      }
      if (w->printLevel > 1) spx_log("Warning: Stopping due to cutoff=%e ", w->curObj);
      if (dual_feasible_ordinary(w, entryCeps)) {
        w->workStatus = SPX_STATUS_CUTOFF;
      } else if (shifted) {
        for (int32_t j = 0; j < numVar; ++j) w->dValues[j] += w->perturbShift[j];
      }
    }
  }

  if (w->printLevel > 1 && (w->workStatus != SPX_STATUS_RUNNING || w->wfact != 0)) {
    spx_log("@check_terminate: psize_=%d, wfact=%d, stat=%d, npinf=%d\n", u, w->wfact,
            w->workStatus, w->npinf);
  }
  return t;
}

int spx_check_terminate_composite(SimplexWork* w, double entryCeps) {
  if (w->wfact != 0 || w->workStatus != SPX_STATUS_RUNNING) return 0;
  const int32_t u = spx_update_count(w);
  if (u > 0 && w->phaseMode == 1 && w->ndual == 0) {
    w->wfact = kRefacPhase1Done;
    return 0;
  }

  if (w->iterLimit >= 0 && w->pivots + w->iterBase > w->iterLimit) {
    w->workStatus = SPX_STATUS_ITER_LIMIT;
    if (w->printLevel > 1) spx_log("stat==6 iter limit");
    return 0;
  }
  const int t = runctl_check_progress(w->model, w->startTime, w->timeLimit, CB_LOC_DUAL, 0);
  if (t < 0) return t;
  if (t > 0) w->workStatus = SPX_STATUS_TIME_LIMIT;

  const int32_t n = w->numCols;

  if (t == 0 && w->rowCandCount == 0 && w->dpickrow == 0) {
    if (u > 0) {
      w->wfact = kRefacRecompute;
    } else if (w->perturbActive == 0) {
      if (w->ndual != 0) {
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
      } else if (w->npinf != 0) {
        w->workStatus = spx_dual_infeasible_verdict(w);
      } else {
        w->workStatus = SPX_STATUS_OPTIMAL;
      }
    } else if (w->ndual != 0) {
      // Columns held dual feasible only by their shift go to their other
      // bound, carrying the shift as their reduced cost.
      bool moved = false;
      for (int32_t j = 0; j < n; ++j) {
        const double s = w->perturbShift != nullptr ? w->perturbShift[j] : 0.0;
        if (w->dValues[j] != 0.0) continue;
        if (w->basisStatus[j] == SPX_AT_LOWER && s > w->optTol && w->upper[j] < w->bndInf) {
          w->basisStatus[j] = SPX_AT_UPPER;
          w->dValues[j] = s;
          w->perturbShift[j] = 0.0;
          moved = true;
        } else if (w->basisStatus[j] == SPX_AT_UPPER && s < -w->optTol &&
                   w->lower[j] > -w->bndInf) {
          w->basisStatus[j] = SPX_AT_LOWER;
          w->dValues[j] = -s;
          w->perturbShift[j] = 0.0;
          moved = true;
        }
      }
      if (moved) {
        w->wfact = kRefacRecompute;
      } else {
        if (w->bigM < kBigMCap) w->bigM *= 10.0;
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
      }
    } else {
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
    }
    take_snapshots(w);
  }

  if (w->useCutoff != 0 && w->ndual == 0 && w->objSense * w->cutoff < w->curObj &&
      (w->perturbActive == 0 || w->ndualAtFlip == 0) && w->wfact == 0 &&
      w->workStatus == SPX_STATUS_RUNNING) {
    if (u > 0) {
      w->wfact = kRefacDecision;
    } else {
      const bool shifted = w->perturbActive != 0;
      if (shifted) composite_shift_redcosts(w, -1.0);
      DualRun& run = run_of(w);
      bool refused = false;
      if (run.objScaleUndone == 0) {
        if (w->objScale < 1.0) {
          // The scaled costs may hide dual infeasibilities that the
          // unscaled ones show: count them before taking the cutoff.
          int32_t count = 0;
          for (int32_t j = 0; j < n; ++j) {
            const int32_t st = w->basisStatus[j];
            const double d = w->dValues[j] / w->objScale;
            if (((st == SPX_AT_LOWER || st == SPX_AT_UPPER) && d < -entryCeps) ||
                (st == SPX_FREE_AT_ZERO && std::fabs(d) > entryCeps)) {
              ++count;
            }
          }
          if (count > 0) {
            w->optTol = entryCeps;
            w->ndual = count;
            w->wfact = kRefacRecompute;
            w->workStatus = SPX_STATUS_RUNNING;
            run.objScaleUndone = 1;
            run.savedObjScale = w->objScale;
            for (int32_t j = 0; j < n; ++j) w->cost[j] /= w->objScale;
            w->objScale = 1.0;
          }
        }
      } else if (w->optTol > entryCeps && !dual_feasible_composite(w, entryCeps)) {
        if (shifted) composite_shift_redcosts(w, 1.0);
        refused = true;
      }
      if (!refused) {
        if (w->printLevel > 1) spx_log("\n stop on a cutoff=%e ", w->curObj);
        if (w->wfact != kRefacRecompute) w->workStatus = SPX_STATUS_CUTOFF;
      }
    }
  }

  if (w->printLevel > 1 && (w->workStatus != SPX_STATUS_RUNNING || w->wfact != 0)) {
    spx_log("@check_terminate: psize_=%d, wfact=%d, stat=%d, npinf=%d\n", u, w->wfact,
            w->workStatus, w->npinf);
  }
  return t;
}

// ---------------------------------------------------------------------------
// Stall monitors

void spx_dual_stall_check1(SimplexWork* w) {
  if (w->workStatus == SPX_STATUS_RUNNING) {
    bool stalling = false;
    bool degenerate = false;
    const double d = w->lastDinf - w->infeasSum;
    if (d >= kProgressEps) {
      if (w->infeasSum < w->bestDinf - w->optTol) {
        w->bestDinf = w->infeasSum;
        w->nworse = 0;
        w->badnum = 0;
        w->nnoimp = 0;
      }
    } else {
      judge_no_improvement(w, true, &stalling, &degenerate);
      if (stalling) register_stall(w);
    }
    if (stalling || degenerate) {
      start_perturbation(w, stalling, w->degenerateTotal - w->degenerateAtCheck,
                         w->pivots - w->pivotsAtCheck);
    }
    report_monitor_status(w);
  }

  w->lastInf = w->pinfSum;
  w->npinfShown = w->npinf;
  w->bestDinf = w->bestDinf < 0 ? w->infeasSum : std::fmin(w->bestDinf, w->infeasSum);
  w->lastDinf = w->infeasSum;
  w->ndualAtCheck = w->ndual;
}

void spx_dual_stall_check2(SimplexWork* w) {
  if (w->workStatus == SPX_STATUS_RUNNING) {
    const double obj = w->objCheckValue;
    const double prev = w->lastObj;
    const double rel = kProgressEps * std::fabs(obj);
    const double diff = std::fabs(obj - prev);
    const bool progress = ((diff >= rel || diff >= 0.001) && diff >= kProgressEps) ||
                          primal_progress(w) || w->lastDinf - w->infeasSum >= kProgressEps;
    bool stalling = false;
    bool degenerate = false;
    if (progress) {
      if (prev - obj > rel || prev - obj > 10.0 * w->optTol) {
        w->nworse += 1;
        if (w->nworse > kWorsePhase2) {
          stalling = true;
          register_stall(w);
          if (w->pivZeroTol > w->pivZeroTolFloor) w->pivZeroTol /= 10.0;
          w->nworse = 0;
        }
      } else if (w->curObj - w->bestObj > w->optTol) {
        w->bestObj = w->curObj;
        w->nworse = 0;
        w->badnum = 0;
        w->nnoimp = 0;
        const LpParamBlock* lp = lp_block(w);
        if (lp != nullptr && w->pivZeroTol < lp->pivZeroTol) w->pivZeroTol *= 2.0;
      }
    } else {
      judge_no_improvement(w, true, &stalling, &degenerate);
      if (stalling) {
        register_stall(w);
        if (w->optTol < w->optTolMax) w->optTol *= 10.0;
        if (w->pivZeroTol > w->pivZeroTolFloor) w->pivZeroTol /= 2.0;
      }
    }
    if (stalling || degenerate) {
      start_perturbation(w, stalling, w->degenerateTotal - w->degenerateAtCheck,
                         w->pivots - w->pivotsAtCheck);
    }
    report_monitor_status(w);
  }
  phase2_snapshots(w);
}

void spx_dual_stall_check3(SimplexWork* w, double entryCeps) {
  if (w->workStatus == SPX_STATUS_RUNNING) {
    const double obj = w->objCheckValue;
    const double prev = w->lastObj;
    const double rel = kProgressEps * std::fabs(obj);
    const double diff = std::fabs(obj - prev);
    const bool progress = (diff >= rel && diff >= kProgressEps) || primal_progress(w) ||
                          w->lastDinf - w->infeasSum >= kProgressEps;
    bool stalling = false;
    bool degenerate = false;
    if (progress) {
      if (prev - obj > rel) {
        w->nworse += 1;
        if (w->nworse > kWorseComposite) {
          stalling = true;
          register_stall(w);
        }
      } else {
        bool better = false;
        if (w->pinfSum < w->bestInf - w->feasTol) {
          w->bestInf = w->pinfSum;
          better = true;
        }
        if (w->curObj > w->bestObj + w->optTol) {
          w->bestObj = w->curObj;
          better = true;
        }
        if (better) {
          w->nworse = 0;
          w->badnum = 0;
          w->nnoimp = 0;
        }
      }
    } else {
      judge_no_improvement(w, false, &stalling, &degenerate);
      if (stalling) {
        register_stall(w);
        if (w->optTol < kCompositeCepsCap) w->optTol *= 10.0;
      }
    }
    if (stalling || degenerate) {
      start_perturbation(w, stalling, w->degenerateTotal - w->degenerateAtCheck,
                         w->pivots - w->pivotsAtCheck);
    }
    report_monitor_status(w);
  }

  phase2_snapshots(w);
  if (w->npinf == 0) {
    if (w->ndual == 0) {
      if (w->rowCandCount == 0) {
        const bool fails = entryCeps < w->optTol && !dual_feasible_composite(w, entryCeps);
        w->workStatus = fails ? SPX_STATUS_SWITCH_METHOD : SPX_STATUS_OPTIMAL;
      } else {
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
      }
    } else {
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
    }
    if (w->printLevel != 0) {
      spx_log("check progress have set stat=%u.\n", static_cast<unsigned>(w->workStatus));
    }
  }
}

// ---------------------------------------------------------------------------
// Iteration log

void spx_dual_log_line(SimplexWork* w) {
  const int32_t level = w->printLevel;
  if (level <= 0) return;
  const int32_t fct = w->refactorCount;
  const bool header = w->pivots == 0 || (level == 4 ? fct % 30 == 1 : fct % 30 == 0);
  const double obj = w->objSense * w->curObj;
  const bool sameObj = std::fabs(std::fabs(w->lastObj) - std::fabs(obj)) <= 1e-10;
  static const char kNoValue[] = "  --  ";
  switch (level) {
    case 1:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %14s %14s %14s\n", "#Fct", "#Iter", "Swaps", "#Pinf", "#Dinf",
                "TRUE-OBJ", "||Ax-b||", "||yA-c||");
      }
      spx_log("D%6d %6d %6d %6d %6d %14.6e %14.6e %14.6e\n", fct, w->pivots, w->flipTotal,
              w->npinfShown, w->ndual, obj, w->lastInf, w->lastDinf);
      break;
    case 2: {
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %6s %6s %6s %14s %14s %14s [%3s,%3s]\n", "#Fct", "#Iter",
                "#Degit", "#Lnnz", "#Unnz", "#Pnnz", "#Pinf", "#Dinf", "PERT-OBJ", "TRUE-OBJ",
                "||Ax-b|||", "#ni", "LUD");
      }
      const int32_t lnnz = spx_lu_lnnz(w);
      const int32_t unnz = spx_lu_unnz(w);
      const int32_t pnnz = spx_lu_pnnz(w);
      if (sameObj) {
        spx_log("D%6d %6d %6d %6d %6d %6d %6d %6d %14s %14.6e %14.6e [%3d,%3d]\n", fct, w->pivots,
                w->degenerateTotal, lnnz, unnz, pnnz, w->npinfShown, w->ndual, kNoValue, obj,
                w->lastInf, w->nnoimp, 0);
      } else {
        spx_log("D%6d %6d %6d %6d %6d %6d %6d %6d %14.6e %14.6e %14.6e [%3d,%3d]\n", fct, w->pivots,
                w->degenerateTotal, lnnz, unnz, pnnz, w->npinfShown, w->ndual, w->lastObj, obj,
                w->lastInf, w->nnoimp, 0);
      }
      break;
    }
    case 3:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %6s %16s %16s [%3s,%3s] %12s %12s\n", "#Fct", "#Iter",
                "#Degit", "Ginf2", "#Pinf", "#Dinf", "TRUE-OBJ", "||Ax-b||", "#ni", "#nw", "ceps",
                "glp->pvteps");
      }
      spx_log("D%6d %6d %6d %6d %6d %6d %16.8e %16.8e [%3d,%3d], %12e, %12e\n", fct, w->pivots,
              w->degenerateTotal, w->ndualAtFlip, w->npinfShown, w->ndual, obj, w->lastInf,
              w->nnoimp, w->nworse, w->optTol, w->pivZeroTol);
      break;
    case 4:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %16s %16s %12s %12s [%3s,%3s]\n", "#Fct", "#Iter", "#Pinf",
                "#Dinf", "#Ginf2", "PERT-OBJ", "TRUE-OBJ", "||Ax-b||", "||yA-c||", "#ni", "#nw");
      }
      if (sameObj) {
        spx_log("D%6d %6d %6d %6d %6d %16s %16.8e %12.4e %12.4e [%3d,%3d]\n", fct, w->pivots,
                w->npinfShown, w->ndual, w->ndualAtFlip, kNoValue, obj, w->lastInf, w->lastDinf,
                w->nnoimp, w->nworse);
      } else {
        spx_log("D%6d %6d %6d %6d %6d %16.8e %16.8e %12.4e %12.4e [%3d,%3d]\n", fct, w->pivots,
                w->npinfShown, w->ndual, w->ndualAtFlip, w->lastObj, obj, w->lastInf, w->lastDinf,
                w->nnoimp, w->nworse);
      }
      break;
    case 5:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %6s %16s %16s %16s [%3s,%3s]\n", "#Fct", "#Iter", "#Degit",
                "SWING", "#Pinf", "#Dinf", "OBJ", "DSTEP(MRAT)", "PIVCOE(SMAX)", "#ni", "#nw");
      }
      spx_log("D%6d %6d %6d %6d %6d %6d %16.8e %16.8e %16.8e [%3d,%3d]\n", fct, w->pivots,
              w->degenerateTotal, w->flipCandidatesUsed, w->npinfShown, w->ndual, obj, w->dualStep,
              w->dualPivot, w->nnoimp, w->nworse);
      break;
    default:
      break;
  }
  spx_log_flush();
}

// ---------------------------------------------------------------------------
// Small routines of the LP driver, the warm start and the primal

int spx_flip_row_duals(SimplexWork* w) {
  const int32_t n = w->numCols;
  for (int32_t i = 0; i < w->numRows; ++i) {
    const int32_t st = w->basisStatus[n + i];
    if (st == SPX_AT_LOWER || st == SPX_FIXED) w->dValues[n + i] = -w->dValues[n + i];
  }
  return 0;
}

int spx_check_cross_refs(SimplexWork* w) {
  const SpxMatrix* cols = w->columns;
  const SpxMatrix* rows = w->rowsOfMatrix;
  if (rows == nullptr) return QVERR_OK;
  const int32_t m = w->numRows;
  const int32_t numVar = w->numCols + m;
  bool broken = cols == nullptr || cols->numVec < numVar || rows->numVec < m;
  // Column entries point into their rows and back.
  for (int32_t j = 0; j < numVar && !broken; ++j) {
    const SpxMatVec& c = cols->vec[j];
    for (int32_t k = 0; k < c.count; ++k) {
      const int32_t r = c.index[k];
      const int32_t p = c.pos[k];
      if (r < 0 || r >= m || p < 0 || p >= rows->vec[r].count || rows->vec[r].index[p] != j ||
          rows->vec[r].pos[p] != k) {
        broken = true;
        break;
      }
    }
  }
  // Row entries point into their columns and back. Two column entries that
  // passed cannot share a row entry (it names one column and one position),
  // so when the row copy holds exactly as many entries as the columns, every
  // row entry is the partner of a column entry that passed and the walk over
  // the rows has nothing left to find; it runs only when the totals differ.
  int64_t colEntries = 0;
  int64_t rowEntries = 0;
  if (!broken) {
    for (int32_t j = 0; j < numVar; ++j) colEntries += cols->vec[j].count;
    for (int32_t i = 0; i < m; ++i) rowEntries += rows->vec[i].count;
  }
  for (int32_t i = 0; i < m && !broken && rowEntries != colEntries; ++i) {
    const SpxMatVec& r = rows->vec[i];
    for (int32_t p = 0; p < r.count; ++p) {
      const int32_t j = r.index[p];
      const int32_t k = r.pos[p];
      if (j < 0 || j >= numVar || k < 0 || k >= cols->vec[j].count ||
          cols->vec[j].index[k] != i || cols->vec[j].pos[k] != p) {
        broken = true;
        break;
      }
    }
  }
  if (!broken) return QVERR_OK;
  if (w->printLevel > 0) spx_log("Internal Error. Contact Quorv Systems.\n");
  return QVERR_INTERNAL;
}

int spx_compare_doubles(const void* a, const void* b) {
  const double x = **static_cast<double* const*>(a);
  const double y = **static_cast<double* const*>(b);
  if (x == y) return 0;
  return x > y ? 1 : -1;
}
