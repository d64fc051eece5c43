// The primal simplex driver: the outer loop of the primal method on a simplex
// work object. One loop turn factorizes or updates the basis (bupdate),
// brings the basic values up to date, runs the progress monitor and the full
// pricing pass right after a factorization, and takes one iteration. Around
// that loop the driver watches for stalling (a stuck leaving position,
// repeated empty steps, a basis that loses feasibility, too many restarts),
// perturbs the bounds of the basic variables when the run degenerates, raises
// the weight of the infeasibility term when an infeasible run cannot make
// progress, and accepts an outcome only on a fresh factor.
//
// The objective minimised is the sum of the costs plus bigM times the bound
// violations of the basic variables, so one method serves feasible and
// infeasible bases alike; spx_primal_two_phase runs a pure feasibility phase
// first.
//
// Messages go to standard output; nothing is printed at print level 0.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/rng.h"
#include "clib/simplex/spx_log.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

// Refactorization reasons of the primal.
constexpr int32_t kRefacRecompute = 5;      // recompute after a phase or basis change
constexpr int32_t kRefacPerturbEnd = 9;     // the bound perturbation ended
constexpr int32_t kReasonDecideLow = 3;     // reasons 3..8 come from decisions, not from the factor
constexpr int32_t kReasonDecideHigh = 8;

// Recovery counter levels.
constexpr int32_t kSwitchRetryBelow = 3;    // failed factor steps retried as status 7 below it
constexpr int32_t kSwitchRestartBelow = 7;  // too many restarts hand over below it

// Stall rules.
constexpr int32_t kStuckPositionTurns = 1000;  // same leaving position this often: stuck
constexpr int32_t kMaxRestarts = 10;           // restarts of an infeasible run
constexpr int32_t kLossEventsBeforeRaise = 10; // losses of feasibility before bigM is raised anyway
constexpr int32_t kItersPerFactorFactor = 10;  // updates beyond 10 x refacFreq: hand over
constexpr int32_t kWarmGiveUpInfeas = 100;     // infeasibilities that end a MIP warm start early
constexpr int32_t kBupdateMaxCalls = 50;       // bupdate asks to be called again at most this often

// Monitor thresholds.
constexpr double kMonitorEps = 1e-7;
constexpr double kMonitorRel = 1e-6;
constexpr double kMonitorFloor = 1e-4;
constexpr int32_t kNoImproveLimit = 10;
constexpr int32_t kNoImproveForce = 100;
constexpr int32_t kInferiorLimit = 20;
constexpr int32_t kBadSwitchToPartial = 10;
constexpr int32_t kBadGiveUp = 25;
constexpr double kDegenerateShare = 0.9;
constexpr double kPerturbStopSize = 1e-10;   // the monitor perturbs while ptval is above it
constexpr double kDegPerturbStopSize = 1e-12;  // the degeneracy rule perturbs while above it
constexpr double kPerturbHalveFloor = 1e-16;

// bigM steps.
constexpr double kBigMStep1Below = 1e15;  // times 100 below it
constexpr double kBigMStep2Below = 1e20;  // times 10 below it
constexpr double kBigMNextRunCap = 1e10;
constexpr double kBigMNextRunHigh = 1e9;

// Loss of feasibility.
constexpr double kPivTolDoubleBelow = 1e-7;
constexpr double kReps1Floor = 1e-10;
constexpr int32_t kRefacFreqLowerAbove = 50;
constexpr int32_t kRefacFreqStep = 5;
constexpr int32_t kSafePivotLevel = 3;

// Empty-step decision.
constexpr double kEmptyStepFactor = 100.0;

// Monitor log layouts: header every this many factorizations.
constexpr int32_t kHeaderPeriod = 30;

LpParamBlock* lp_block(const SimplexWork* w) {
  return w->model != nullptr ? w->model->LPPam : nullptr;
}

bool mip_active(const SimplexWork* w) {
  const LpParamBlock* lp = lp_block(w);
  return lp != nullptr && lp->mipActive != 0;
}

bool finite_lower(const SimplexWork* w, int32_t j) { return w->lower[j] > -w->infinity; }

// Value of variable j at its current status, in scaled terms.
double variable_value(const SimplexWork* w, int32_t j) {
  const int32_t st = w->basisStatus[j];
  if (st >= 0) return w->basicValues[st] + (finite_lower(w, j) ? w->lower[j] : 0.0);
  if (st == SPX_AT_LOWER || st == SPX_FIXED) return finite_lower(w, j) ? w->lower[j] : 0.0;
  if (st == SPX_AT_UPPER) return w->upper[j] < w->infinity ? w->upper[j] : 0.0;
  return 0.0;
}

// Sum of c x over the structural columns (scaled, internal sense); with
// `withStartList` the held start values count as well.
double objective_sum(const SimplexWork* w, bool withStartList) {
  double e = 0.0;
  for (int32_t j = 0; j < w->numCols; ++j) {
    if (w->cost[j] != 0.0) e += w->cost[j] * variable_value(w, j);
  }
  if (withStartList && w->startIdx != nullptr && w->startVal != nullptr) {
    for (int32_t k = 0; k < w->startCount; ++k) e += w->cost[w->startIdx[k]] * w->startVal[k];
  }
  return e;
}

// The objective in the model's terms.
double user_objective(const SimplexWork* w, double e) {
  const double scale = w->objScale != 0.0 ? w->objScale : 1.0;
  return w->objSense * (e / scale + w->objConst);
}

// Sum of the bound violations of the basic variables beyond reps.
double primal_infeasibility_sum(const SimplexWork* w) {
  double c = 0.0;
  const double reps = w->feasTol;
  for (int32_t p = 0; p < w->numRows; ++p) {
    if (w->basicMark[p] == 'F') continue;
    const double x = w->basicValues[p];
    const double r = w->rangeOfBasic[p];
    if (x < -reps) {
      c -= x;
    } else if (x > r + reps) {
      c += x - r;
    }
  }
  return c;
}

// Sum of the reduced costs of the wrong sign over the nonbasic variables.
double dual_infeasibility_sum(const SimplexWork* w) {
  double d = 0.0;
  const int32_t total = w->numCols + w->numRows;
  for (int32_t j = 0; j < total; ++j) {
    const int32_t st = w->basisStatus[j];
    const double dj = w->dValues[j];
    if ((st == SPX_AT_LOWER && dj < 0.0) || (st == SPX_AT_UPPER && dj > 0.0) || st == SPX_FIXED) {
      d += std::fabs(dj);
    }
  }
  return d;
}

// Raises the weight of the infeasibility term by one step.
void raise_big_m(SimplexWork* w) {
  if (w->bigM < kBigMStep1Below) {
    w->bigM *= 100.0;
  } else if (w->bigM < kBigMStep2Below) {
    w->bigM *= 10.0;
  }
}

// bigM for the next attempt after an infeasible run handed over: large
// enough against the costs, at most 1e10.
double next_run_big_m(double bigM, double costMax, double ceps, bool* changed) {
  *changed = true;
  if (bigM < kBigMNextRunCap && bigM * ceps / 100.0 < costMax) {
    return std::min(100.0 * costMax / ceps, kBigMNextRunCap);
  }
  if (bigM > kBigMNextRunHigh) return kBigMNextRunCap;
  *changed = false;
  return bigM;
}

void switch_to_partial(SimplexWork* w) {
  if (w->printLevel > 0) spx_log("Switch to partial\n");
  w->primalPartial = 2;
  w->weightMode = 0;
  w->primalPricing = 0;
}

// One stalling event of the monitor; true when the run gives up.
bool count_bad_event(SimplexWork* w, bool severe) {
  w->badnum += 1;
  if (w->badnum == kBadSwitchToPartial && w->weightMode == 2) {
    if (severe && w->printLevel > 0) spx_log("Severe degrading of solutions...");
    switch_to_partial(w);
  }
  return w->badnum >= kBadGiveUp;
}

void print_log_line(SimplexWork* w, double c, double d) {
  const int32_t level = w->printLevel;
  if (level < 1 || level > 7 || level == 6) return;
  const int32_t fct = w->refactorCount;
  const bool header = fct % kHeaderPeriod == 1 || w->pivots == 0;
  const double obj = w->trueObj;
  switch (level) {
    case 1:
      if (header) {
        spx_log(" %6s %6s %6s %6s %14s %14s %14s\n", "#Fct", "#Iter", "#Pinf", "#Dinf", "TRUE-OBJ",
                "||Ax-b||", "||yA-c||");
      }
      spx_log("P%6d %6d %6d %6d %14.6e %14.6e %14.6e\n", fct, w->pivots, w->npinf, w->ndual, obj, c,
              d);
      break;
    case 2:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %6s %6s %6s %14s %14s %14s [%3s,%3s]\n", "#Fct", "#Iter",
                "#Degit", "#Lnnz", "#Unnz", "#Pnnz", "#Pinf", "#Dinf", "PERT-OBJ", "TRUE-OBJ",
                "||Ax-b||", "#ni", "#nw");
      }
      spx_log("P%6d %6d %6d %6d %6d %6d %6d %6d %14.6e %14.6e %14.6e [%3d,%3d]\n", fct, w->pivots,
              w->degenerateTotal, spx_lu_lnnz(w), spx_lu_unnz(w), spx_lu_pnnz(w), w->npinf,
              w->ndual, obj, obj, c, w->nnoimp, w->nworse);
      break;
    case 3:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %6s %6s %6s %4s %16s %16s [%3s,%3s]\n", "#Fct", "#Iter",
                "#Degit", "Pivi", "Pivj", "Ginfs", "#Pinf", "#Dinf", "PER", "OBJ", "||Ax-b||",
                "#ni", "#nw");
      }
      spx_log("P%6d %6d %6d %6d %6d %6d %6d %6d %4d %16.8e %16.8e [%3u,%3u]\n", fct, w->pivots,
              w->degenerateTotal, w->leaveVar, w->enterVar, 0, w->npinf, w->ndual, w->perturbActive,
              obj, c, static_cast<unsigned>(w->nnoimp), static_cast<unsigned>(w->nworse));
      break;
    case 4:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %14s %14s %14s %14s [%3s,%3s]\n", "#Fct", "#Iter", "#Pinf",
                "#Dinf", "Ginf2", "PERT-OBJ", "TRUE-OBJ", "||Ax-b||", "||yA-c||", "#ni", "#nw");
      }
      spx_log("P%6d %6d %6d %6d %6d %14.6e %14.6e %14.6e %14.6e [%3d,%3d]\n", fct, w->pivots,
              w->npinf, w->ndual, w->ndualAtFlip, obj, obj, c, d, w->nnoimp, w->nworse);
      break;
    case 5:
      if (header) {
        spx_log(" %6s %6s %6s %6s %6s %6s %16s %16s %16s [%3s,%3s]\n", "#Fct", "#Iter", "#Degit",
                "SWING", "#Pinf", "#Dinf", "OBJ", "DSTEP(MRAT)", "PIVCOE(SMAX)", "#ni", "#nw");
      }
      spx_log("P%6d %6d %6d %6d %6d %6d %16.8e %16.8e %16.8e[%3d,%3d]\n", fct, w->pivots,
              w->degenerateTotal, w->flipCandidatesUsed, w->npinf, w->ndual, obj, w->dualStep,
              w->dualPivot, w->nnoimp, w->nworse);
      break;
    case 7:
      if (header) {
        spx_log(" %6s %6s %6s %8s %8s %6s %6s %14s %14s %14s [%3s,%3s]\n", "#Fct", "#Iter",
                "#Degit", "CEPS", "REPS", "#Pinf", "#Dinf", "PERT-OBJ", "TRUE-OBJ", "||Ax-b||",
                "#ni", "#nw");
      }
      spx_log("P%6d %6d %6d %8.1e %8.1e %6d %6d %14.6e %14.6e %14.6e [%3d,%3d]\n", fct, w->pivots,
              w->degenerateTotal, w->optTol, w->feasTol, w->npinf, w->ndual, obj, obj, c, w->nnoimp,
              w->nworse);
      break;
    default:
      break;
  }
}

// What one run keeps besides the work object.
struct PrimalRun {
  double savedPtval;
  double savedBigM;
  double savedCeps;
  double savedPivTol;
  double savedReps;
  int32_t startRefacFreq;
  bool warm;
  int32_t* fixedList;
  int32_t restarts;
  int32_t lossEvents;
  int32_t samePosition;
  int32_t sameCount;
  double sameInf;
  int32_t prevLeaveRow;
  int32_t prevEnterVar;
  int rc;
  bool abandoned;  // ended without the end processing (factor failure, memory)
};

// The run's own arrays, made after each initialization.
int alloc_run_arrays(SimplexWork* w) {
  const int64_t byRow = static_cast<int64_t>(w->numRows) + 1;
  const int64_t total = static_cast<int64_t>(w->numRows) + w->numCols;
  if (w->ratioPos == nullptr && mem_calloc(&w->ratioPos, byRow) != 0) return 1;
  if (w->ratioVal == nullptr && mem_calloc(&w->ratioVal, byRow) != 0) return 1;
  if (w->priceKey == nullptr && mem_calloc(&w->priceKey, total) != 0) return 1;
  if (w->costDelta.index == nullptr &&
      spx_vector_init(&w->costDelta, static_cast<int32_t>(byRow)) != 0) {
    return 1;
  }
  w->costDelta.count = 0;
  return 0;
}

void release_run_arrays(SimplexWork* w) {
  mem_release(&w->ratioPos);
  mem_release(&w->ratioVal);
  mem_release(&w->priceKey);
  spx_vector_release(&w->costDelta);
}

// Memory of the monitor, fresh for every initialization: nothing recorded,
// so the first check counts as progress.
void reset_monitor_memory(SimplexWork* w) {
  w->lastObj = MODEL_NUMBER_INFINITY;
  w->bestObj = MODEL_NUMBER_INFINITY;
  w->lastInf = MODEL_NUMBER_INFINITY;
  w->bestInf = MODEL_NUMBER_INFINITY;
  w->lastDinf = MODEL_NUMBER_INFINITY;
}

// Initialization from scratch or from the current statuses, then the run's
// arrays. Nonzero when memory ran out.
int init_run(SimplexWork* w, bool fromStatus) {
  if (spx_primal_init(w, fromStatus ? w->basisStatus : nullptr) != 0) return 1;
  reset_monitor_memory(w);
  return alloc_run_arrays(w);
}

void restore_saved(SimplexWork* w, const PrimalRun& run, bool withBigM) {
  w->stepTol = run.savedPtval;
  w->optTol = run.savedCeps;
  w->pivZeroTol = run.savedPivTol;
  w->feasTol = run.savedReps;
  if (withBigM) w->bigM = run.savedBigM;
}

// Objective of an optimal run into objValue and trueObj, with its line.
void report_optimum(SimplexWork* w) {
  w->objValue = user_objective(w, objective_sum(w, false));
  w->trueObj = w->objValue;
  if (w->printLevel > 0) {
    spx_log("#pivot = %d, optimal value = %f\n", w->pivots, w->objValue);
  }
}

// A turn's empty-step check: the same empty step twice in a row.
void repeated_empty_step(SimplexWork* w) {
  const int32_t updates = spx_update_count(w);
  const bool pending = w->wfact != 0;
  if (pending) {
    if (updates > 0) w->wfact = kRefacRecompute;
    return;
  }
  if (updates > 0) {
    if (w->leaveRow == -2) w->wfact = kRefacRecompute;
    return;
  }
  w->recomputeDuals = 1;
  const int32_t q = w->enterVar;
  if (w->npinf == 0) {
    if (w->dpSwitch >= kSwitchRetryBelow) {
      w->workStatus = SPX_STATUS_UNBOUNDED;
    } else if (q < 0 || std::fabs(w->dValues[q]) < kEmptyStepFactor * w->optTol) {
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
      w->dpSwitch += 1;
    } else {
      w->workStatus = SPX_STATUS_UNBOUNDED;
    }
  } else {
    if (w->dpSwitch >= kSwitchRetryBelow) {
      w->workStatus = SPX_STATUS_PRIMAL_INFEASIBLE;
    } else if (q < 0 || kEmptyStepFactor * w->feasTol > primal_infeasibility_sum(w)) {
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
      w->dpSwitch += 1;
    } else {
      w->workStatus = SPX_STATUS_PRIMAL_INFEASIBLE;
    }
  }
}

// A turn's feasibility-loss check: the iteration made a feasible basis
// infeasible.
void lost_feasibility(SimplexWork* w, PrimalRun& run) {
  if (w->npinf > 1 && w->pivZeroTol < kPivTolDoubleBelow) w->pivZeroTol *= 2.0;
  w->recomputeDuals = 1;
  if (w->reps1 > kReps1Floor) w->reps1 *= 0.5;
  if (w->refacFreq > kRefacFreqLowerAbove) w->refacFreq -= kRefacFreqStep;
  run.lossEvents += 1;
  w->luPivotLevel = kSafePivotLevel;
  const bool raise =
      run.lossEvents > kLossEventsBeforeRaise ||
      (100.0 * w->feasTol > primal_infeasibility_sum(w) && w->bigM < kBigMStep2Below &&
       w->optTol * w->bigM / 10.0 < w->maxAbsCost);
  if (raise) {
    raise_big_m(w);
    w->workStatus = SPX_STATUS_UNBOUNDED;
    run.lossEvents = 0;
  }
}

// A turn's restart: an infeasible run starts again. False when the run must
// stop at once (memory, with run.rc set).
bool restart_run(SimplexWork* w, PrimalRun& run) {
  run.restarts += 1;
  if (w->workStatus != SPX_STATUS_UNBOUNDED && w->optTol * w->bigM / 10.0 < w->maxAbsCost) {
    raise_big_m(w);
  }
  if (run.restarts > kMaxRestarts) {
    if (w->dpSwitch < kSwitchRestartBelow && !mip_active(w) && w->startCount == 0) {
      w->workStatus = SPX_STATUS_SWITCH_METHOD;
      w->dpSwitch += 1;
    } else {
      w->workStatus = SPX_STATUS_PRIMAL_INFEASIBLE;
      run.rc = SPX_RUN_FAILED;
    }
    return true;
  }
  release_run_arrays(w);
  if (w->printLevel != 0) spx_log("Initializing plpini() \n");
  if (init_run(w, true) != 0) {
    run.rc = SPX_RUN_NO_MEMORY;
    run.abandoned = true;
    return false;
  }
  w->wfact = kRefacRecompute;
  w->recomputeDuals = 1;
  w->leaveRow = -1;
  w->enterVar = -1;
  w->workStatus = SPX_STATUS_RUNNING;
  return true;
}

// A turn's confirmation: outcomes that a fresh factor has not confirmed.
void confirm_outcome(SimplexWork* w) {
  const int32_t ws = w->workStatus;
  if ((ws == SPX_STATUS_PRIMAL_INFEASIBLE || ws == SPX_STATUS_UNBOUNDED) && w->perturbActive != 0) {
    w->luPivotLevel = kSafePivotLevel;
    w->workStatus = SPX_STATUS_RUNNING;
    w->perturbActive = 0;
    w->recomputeDuals = 1;
    w->wfact = kRefacPerturbEnd;
    return;
  }
  const bool outcome = ws == SPX_STATUS_OPTIMAL || ws == SPX_STATUS_PRIMAL_INFEASIBLE ||
                       ws == SPX_STATUS_UNBOUNDED;
  if (outcome && (w->wfact != 0 || spx_update_count(w) > 0)) {
    w->wfact = kRefacRecompute;
    if (ws != SPX_STATUS_OPTIMAL) w->luPivotLevel = kSafePivotLevel;
    w->workStatus = SPX_STATUS_RUNNING;
    w->recomputeDuals = 1;
  }
}

bool iteration_limit_reached(const SimplexWork* w) {
  return w->iterLimit >= 0 && w->pivots + w->iterBase >= w->iterLimit;
}

// Start of a run: the optimality tolerance, the list of fixed basic
// columns, the entry message. 0 or the run's return code.
int start_run(SimplexWork* w, PrimalRun& run) {
  if (w->optTol > w->optTolBase) w->optTol /= 10.0;

  int32_t count = 0;
  for (int32_t j = 0; j < w->numCols; ++j) {
    if (w->lower[j] == w->upper[j] && w->basisStatus[j] >= 0) ++count;
  }
  if (count > 0 && mem_malloc(&run.fixedList, count) != 0) return SPX_RUN_NO_MEMORY;
  count = 0;
  for (int32_t j = 0; j < w->numCols; ++j) {
    if (w->lower[j] == w->upper[j] && w->basisStatus[j] >= 0) run.fixedList[count++] = j;
  }
  w->nFixedBasic = count;

  w->leaveRow = 0;
  w->enterVar = -1;
  if (w->printLevel > 0) {
    spx_log("\nEntering primal simplex. (Stat = %d, Reps=%e, Ceps=%e ),\n", w->workStatus,
            w->feasTol, w->optTol);
  }
  w->pivotsAtCheck = w->pivots;
  if (w->refactorCount % 2 != 0) w->refactorCount += 1;
  return 0;
}

// The loop of one run; leaves run.rc set when it ends on a failure.
void run_loop(SimplexWork* w, PrimalRun& run) {
  while (w->workStatus == SPX_STATUS_RUNNING) {
    const int32_t npinfAtStart = w->npinf;
    int flag = 0;
    bool iterated = false;
    int iterResult = 0;

    const bool skipToIterate = w->leaveRow == -2 && w->wfact == 0;
    if (!skipToIterate) {
      // A leaving position that does not move the infeasibility.
      if (run.sameCount > kStuckPositionTurns && w->npinf > 0 && w->lastInf == run.sameInf) {
        if (w->dpSwitch == 1 || w->dpSwitch == 2) {
          w->workStatus = SPX_STATUS_SWITCH_METHOD;
        } else {
          run.rc = SPX_RUN_FAILED;
        }
        return;
      }

      if (!(w->leaveRow == -1 && w->wfact == 0)) {
        const int rc = spx_primal_refactor(w);
        if (rc != 0) {
          if (w->dpSwitch < kSwitchRetryBelow && !mip_active(w)) {
            w->workStatus = SPX_STATUS_SWITCH_METHOD;
            w->dpSwitch += 1;
            return;
          }
          run.rc = rc;
          run.abandoned = true;
          return;
        }
        if (w->primalPricing == -1) spx_primal_choose_scheme(w);
      }

      if (w->weightMode == 2) {
        spx_primal_update_values_devex(w, &flag);
      } else {
        spx_primal_update_values(w, &flag);
      }
      w->basicShifted = 1;

      if (w->partialSwitch == 1 && w->npinf == 0) w->partialSwitch = 2;
      if (run.warm && w->pivots <= 1 && w->npinf > kWarmGiveUpInfeas && w->ndual == 0 &&
          mip_active(w) && w->dpSwitch <= 1) {
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        w->dpSwitch += 1;
        return;
      }

      const int mon = spx_primal_monitor(w);
      if (mon == 1) {
        w->workStatus = SPX_STATUS_PRIMAL_INFEASIBLE;
        run.rc = SPX_RUN_FAILED;
        return;
      }
      if (mon == 2) {
        w->dpSwitch += 1;
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        return;
      }
      if (w->itersSinceFactor == 0) {
        w->recomputeDuals = 0;
        if (spx_primal_price_all(w) != 0) return;
        if (flag == 3 && w->ndual == 0) {
          w->workStatus = SPX_STATUS_PRIMAL_INFEASIBLE;
          return;
        }
      }
    }

    // The iteration.
    if (w->wfact == 0) {
      if (iteration_limit_reached(w)) {
        w->workStatus = SPX_STATUS_ITER_LIMIT;
      } else {
        iterated = true;
        iterResult = spx_primal_iterate(w);
        if (iterResult != 0) {
          if (iterResult == 3) run.rc = SPX_RUN_FAILED;
          return;
        }
        if (w->nnoimp != 0 || w->nworse != 0) {
          w->randomRatio = 1;
        } else {
          w->randomRatio = 0;
          if (w->itersSinceFactor > kItersPerFactorFactor * run.startRefacFreq) {
            w->dpSwitch += 1;
            w->workStatus = SPX_STATUS_SWITCH_METHOD;
            return;
          }
        }
      }
    }

    // The same leaving position again and again.
    if (w->leaveRow >= 0 && w->enterVar >= 0) {
      if (w->leaveRow == run.samePosition) {
        run.sameCount += 1;
      } else {
        run.samePosition = w->leaveRow;
        run.sameInf = w->lastInf;
        run.sameCount = 1;
      }
    }

    // Empty steps.
    const bool emptyStep = w->leaveRow == -1 || w->leaveRow == -2;
    if (w->workStatus == SPX_STATUS_RUNNING && emptyStep && w->enterVar == run.prevEnterVar &&
        w->leaveRow == run.prevLeaveRow) {
      repeated_empty_step(w);
    } else if (w->leaveRow == -2 && spx_update_count(w) > 0) {
      w->wfact = kRefacRecompute;
    }
    run.prevEnterVar = w->enterVar;
    run.prevLeaveRow = w->leaveRow;

    // The basis lost its feasibility.
    if (npinfAtStart == 0 && w->npinf > 0 && (!iterated || iterResult == 0) &&
        w->workStatus != SPX_STATUS_UNBOUNDED) {
      lost_feasibility(w, run);
    }

    // Restart of an infeasible run.
    const bool emptyRestart = w->workStatus == SPX_STATUS_RUNNING && w->leaveRow == -2 &&
                              w->enterVar < 0 && w->wfact == 0 && spx_update_count(w) == 0 &&
                              w->npinf > 0;
    if ((w->workStatus == SPX_STATUS_UNBOUNDED && w->npinf > 0) || emptyRestart) {
      if (!restart_run(w, run)) return;
      if (run.rc != 0) return;
    }

    confirm_outcome(w);

    if (w->workStatus == SPX_STATUS_RUNNING && iteration_limit_reached(w)) {
      w->workStatus = SPX_STATUS_ITER_LIMIT;
    }

    if (w->workStatus == SPX_STATUS_RUNNING) {
      const int t = runctl_check_progress(w->model, w->startTime, w->timeLimit, CB_LOC_PRIMAL, 0);
      if (t > 0) {
        w->workStatus = SPX_STATUS_TIME_LIMIT;
      } else if (t < 0) {
        run.rc = SPX_RUN_INTERRUPTED;
        return;
      }
    }
  }
}

// End of a run: the optimum's report, the verdicts handed to the other
// method, the duals kept, the last progress check.
int end_run(SimplexWork* w, PrimalRun& run) {
  const int32_t n = w->numCols;
  if (w->workStatus == SPX_STATUS_OPTIMAL) report_optimum(w);

  if (w->workStatus == SPX_STATUS_PRIMAL_INFEASIBLE && w->minInf >= 0.0 && w->minNpinf == 0) {
    w->workStatus = SPX_STATUS_SWITCH_METHOD;
    w->dpSwitch += 1;
    if (w->printLevel > 0) {
      spx_log("\nSolver found a BFS in earlier iterations. stat=%d\n", SPX_STATUS_SWITCH_METHOD);
    }
  }

  // The bigM weight can hide a move that lowers the infeasibility: a verdict
  // the basis does not prove goes to the other method.
  if (w->workStatus == SPX_STATUS_PRIMAL_INFEASIBLE && !spx_primal_infeasibility_proved(w)) {
    w->workStatus = SPX_STATUS_SWITCH_METHOD;
    w->dpSwitch += 1;
    if (w->printLevel > 0) {
      spx_log("\nThe basis does not prove infeasibility. stat=%d\n", SPX_STATUS_SWITCH_METHOD);
    }
  }

  // Nor does an unbounded verdict stand without a ray.
  if (w->workStatus == SPX_STATUS_UNBOUNDED && !spx_primal_unboundedness_proved(w)) {
    w->workStatus = SPX_STATUS_SWITCH_METHOD;
    w->dpSwitch += 1;
    if (w->printLevel > 0) {
      spx_log("\nNo ray proves unboundedness. stat=%d\n", SPX_STATUS_SWITCH_METHOD);
    }
  }

  if (w->workStatus != SPX_STATUS_SWITCH_METHOD && w->duals != nullptr) {
    for (int32_t i = 0; i < w->numRows; ++i) w->dValues[n + i] = w->duals[i];
  }

  // Fixed columns still basic off their value make the end doubtful, except
  // for an infeasible verdict that its basis has just proved: the proof
  // reads no basic value, and such a column is one of the infeasibilities.
  const int32_t ws = w->workStatus;
  const bool proved = ws == SPX_STATUS_PRIMAL_INFEASIBLE && w->proofHeld != 0;
  if ((ws == SPX_STATUS_OPTIMAL || ws == SPX_STATUS_PRIMAL_INFEASIBLE) && !proved &&
      run.rc != SPX_RUN_FAILED && run.fixedList != nullptr) {
    for (int32_t k = 0; k < w->nFixedBasic; ++k) {
      const int32_t pos = w->basisStatus[run.fixedList[k]];
      if (pos >= 0 && std::fabs(w->basicValues[pos]) >= w->feasTol / 10.0) {
        w->workStatus = SPX_STATUS_SWITCH_METHOD;
        w->dpSwitch += 1;
        break;
      }
    }
  }

  if (run.rc != SPX_RUN_INTERRUPTED &&
      runctl_check_progress(w->model, w->startTime, -1, CB_LOC_PRIMAL, 1) < 0) {
    run.rc = SPX_RUN_INTERRUPTED;
  }

  release_run_arrays(w);
  mem_release(&run.fixedList);
  w->nFixedBasic = 0;
  w->refactorAtEnd = (w->workStatus == SPX_STATUS_OPTIMAL && w->wfact != 0) ? 1 : 0;
  spx_lu_reset(w);

  bool keepBigM = false;
  if (w->workStatus == SPX_STATUS_SWITCH_METHOD && w->npinf > 0 && w->maxAbsCost > 0.0) {
    bool changed = false;
    const double next = next_run_big_m(w->bigM, w->maxAbsCost, w->optTol, &changed);
    if (changed) w->bigM = next;
    keepBigM = true;
  }
  restore_saved(w, run, !keepBigM);
  spx_log_flush();
  return run.rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// The ray of an unbounded verdict

namespace {

// The direction of nonbasic variable q moving by +1 (sign -1: by -1): the
// basic variables follow by -sign B^-1 a_q. False when the factor cannot
// solve.
bool direction_of(SimplexWork* w, int32_t q, double sign, std::vector<double>& d) {
  const int32_t m = w->numRows;
  std::fill(d.begin(), d.end(), 0.0);
  SpxVector* out = &w->btranOut;
  if (spx_ftran(w, spx_column_input(w, q), out, 1) != 0) return false;
  auto take = [&](int32_t p, double a) { d[w->basisHead[p]] = -sign * a; };
  if (out->count < 0) {
    for (int32_t p = 0; p < m; ++p) take(p, out->value[p]);
  } else {
    for (int32_t k = 0; k < out->count; ++k) take(out->index[k], out->value[k]);
  }
  d[q] = sign;
  return true;
}

// Whether q moving in the way `sign` gives is a ray.
bool ray_along(SimplexWork* w, int32_t q, double sign, std::vector<double>& d) {
  return direction_of(w, q, sign, d) && spx_ray_proves_unbounded(w, d.data());
}

// The ways a nonbasic variable may move from where it is.
bool try_variable(SimplexWork* w, int32_t q, std::vector<double>& d) {
  const int32_t st = w->basisStatus[q];
  if (st == SPX_AT_LOWER) return ray_along(w, q, 1.0, d);
  if (st == SPX_AT_UPPER) return ray_along(w, q, -1.0, d);
  if (st == SPX_FREE_AT_ZERO) return ray_along(w, q, 1.0, d) || ray_along(w, q, -1.0, d);
  return false;
}

}  // namespace

bool spx_primal_unboundedness_proved(SimplexWork* w) {
  if (w->npinf > 0 || w->lu == nullptr) return false;
  const int32_t numVar = w->numCols + w->numRows;
  std::vector<double> d(static_cast<size_t>(numVar), 0.0);
  const int32_t q = w->enterVar;
  if (q >= 0 && q < numVar && w->basisStatus[q] < 0) {
    const double sign = w->enterDecrease != 0 ? -1.0 : 1.0;
    if (w->basisStatus[q] == SPX_FREE_AT_ZERO || w->basisStatus[q] == SPX_AT_LOWER ||
        w->basisStatus[q] == SPX_AT_UPPER) {
      if (ray_along(w, q, sign, d)) return true;
    }
  }
  // The verdict may rest on a variable other than the last choice (every
  // candidate went unblocked, a repeated empty step): those whose reduced
  // cost asks them to move are tried.
  for (int32_t j = 0; j < numVar; ++j) {
    if (j == q || w->basisStatus[j] >= 0) continue;
    const double dj = w->dValues[j];
    const int32_t st = w->basisStatus[j];
    const bool calls = (st == SPX_AT_LOWER && dj < -w->optTol) ||
                       (st == SPX_AT_UPPER && dj > w->optTol) ||
                       (st == SPX_FREE_AT_ZERO && std::fabs(dj) > w->optTol);
    if (calls && try_variable(w, j, d)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Steps of a loop turn

int spx_primal_refactor(SimplexWork* w) {
  if (w->wfact == 0) w->wfact = spx_refactor_due(w);
  int rc = SPX_BUPDATE_DONE;
  int calls = 0;
  do {
    // A factor that keeps asking to be called again is broken.
    if (++calls > kBupdateMaxCalls) {
      rc = SPX_BUPDATE_FAILED;
      break;
    }
    rc = bupdate(w);
  } while (rc == SPX_BUPDATE_AGAIN || rc == SPX_BUPDATE_REFACTOR);
  if (rc == SPX_BUPDATE_NO_MEMORY || rc == SPX_BUPDATE_FAILED) {
    if (w->printLevel > 1) spx_log("Out of memory or numeric difficulty (%d).\n", rc);
    return rc;
  }
  if (w->dualState == 1) w->dualState = 2;
  return 0;
}

void spx_primal_choose_scheme(SimplexWork* w) {
  const int32_t reason = w->wfact;
  if (reason == 0) return;
  if (w->pivots == 0 || w->startCount > 0 ||
      (reason >= kReasonDecideLow && reason <= kReasonDecideHigh) ||
      w->pivots == w->pivotsAtCheck) {
    return;
  }
  const int32_t m = w->numRows;
  const int32_t n = w->numCols;
  const double fill =
      static_cast<double>(spx_lu_lnnz(w)) + spx_lu_unnz(w) - 1.5 * static_cast<double>(m);
  const double nnz = std::max<double>(w->nnz, 1.0);
  const double g = static_cast<double>(w->degenerateTotal - w->degenerateAtCheck) /
                       static_cast<double>(w->pivots - w->pivotsAtCheck) +
                   fill * fill / nnz / std::max<double>(m, 1.0);
  if (w->weightMode == 2) {
    if (w->partialSwitch == 1 && w->npinf == 0) {
      w->partialSwitch = 2;
      if (g < 1.0 && w->pivots < m + n) {
        if (w->printLevel > 0) spx_log("Switch to partial\n");
        w->weightMode = 0;
      }
    }
  } else if (w->weightMode == 0) {
    if (g > 1.2 || w->pivots > m + n) {
      if (w->printLevel > 0) spx_log("Switch to devex\n");
      for (int32_t j = 0; j < m + n; ++j) w->varWeights[j] = w->basisStatus[j] >= 0 ? 0.0 : 1.0;
      w->weightMode = 2;
    }
  }
}

void spx_primal_perturb(SimplexWork* w) {
  const int32_t m = w->numRows;
  if (w->perturbActive != 0) {
    if (w->printLevel >= 2) spx_log("Restarting primal perturbation ptval=%e\n", w->stepTol);
  } else {
    if (w->printLevel >= 1) spx_log("Starting primal perturbation\n");
    w->perturbActive = 1;
  }
  if (w->stepTol > kPerturbHalveFloor && w->perturbCount != 0 && w->perturbCount % 3 == 0) {
    w->stepTol *= 0.5;
  }
  w->perturbCount += 1;
  if (m == 0) return;

  for (int32_t p = 0; p < m; ++p) {
    // Two draws per position whatever its state, so the sequence depends on
    // the basis size only.
    const double u = qv_rand() / 32768.0;
    const int32_t f = qv_rand() % m;
    const char state = w->basicMark[p];
    if (state != 'L' && state != 'U') continue;
    const double amount = 0.5 * std::min(0.5 * w->rangeOfBasic[p], 1.0) * w->stepTol *
                          (f + (f + 1) * u) / m;
    const double s = state == 'L' ? amount : -amount;
    w->basicValues[p] += s;
    w->basicMark[p] = 'N';
    if (s == 0.0) continue;
    const SpxMatVec& col = w->columns->vec[w->basisHead[p]];
    for (int32_t k = 0; k < col.count; ++k) w->rowShift[col.index[k]] += s * col.value[k];
  }
}

void spx_primal_degeneracy_rule(SimplexWork* w) {
  if (w->refactorCount % 2 == 0) return;
  const bool lists = w->weightMode != 2;
  if (lists && w->wfact >= kReasonDecideLow && w->wfact <= kReasonDecideHigh) return;
  const int32_t iters = w->pivots - w->pivotsAtCheck;
  const int32_t degenerate = w->degenerateTotal - w->degenerateAtCheck;
  if (kDegenerateShare * iters < degenerate && w->stepTol > kDegPerturbStopSize &&
      (!lists || w->pivots != 0)) {
    if (w->printLevel > 0) {
      spx_log("too many degenerate iterations.(%d/%d)\n", degenerate, iters);
    }
    spx_primal_perturb(w);
  }
  w->degenerateAtCheck = w->degenerateTotal;
  w->pivotsAtCheck = w->pivots;
}

int spx_primal_monitor(SimplexWork* w) {
  if (w->itersSinceFactor != 0) return 0;

  const double e = objective_sum(w, true);
  w->trueObj = user_objective(w, e);
  const double scale = w->objScale != 0.0 ? w->objScale : 1.0;
  const double objMeasure = e / scale + w->objConst;
  const double c = primal_infeasibility_sum(w);
  const double d = dual_infeasibility_sum(w);

  double current;
  double previous;
  double best;
  if (w->lastInf != 0.0 && std::fabs(c - w->lastInf) > kMonitorEps) {
    current = c;
    previous = w->lastInf;
    best = w->bestInf;
  } else {
    current = objMeasure;
    previous = w->lastObj;
    best = w->bestObj;
  }
  const double diff = current - previous;
  const double tol = kMonitorEps * std::fabs(previous);
  const int32_t iters = w->pivots - w->pivotsAtCheck;
  const int32_t degenerate = w->degenerateTotal - w->degenerateAtCheck;

  const bool noImprovement =
      std::fabs(diff) < tol ||
      (std::fabs(diff) < kMonitorEps &&
       std::fabs(diff) < kMonitorRel * std::max(std::fabs(previous), kMonitorFloor));
  if (noImprovement) {
    w->nnoimp += 1;
    if (w->nnoimp > kNoImproveLimit) {
      if (w->stepTol > kPerturbStopSize) {
        if (w->printLevel > 0) spx_log("Stalling (no improvements)...ptval=%e\n", w->stepTol);
        spx_primal_perturb(w);
        w->nnoimp = 0;
      } else if (w->perturbActive != 0 || w->nnoimp > kNoImproveForce) {
        if (w->printLevel > 0 && w->perturbActive != 0) spx_log("Ending primal perturbation.\n");
        w->perturbActive = 0;
        w->wfact = kRefacPerturbEnd;
        if ((w->dpSwitch != 0 || w->nnoimp > kNoImproveForce) && w->maxAbsCost > 0.0) {
          w->workStatus = SPX_STATUS_SWITCH_METHOD;
          return 2;
        }
      }
      if (degenerate < kDegenerateShare * iters && count_bad_event(w, false)) return 1;
    }
  } else {
    w->nnoimp = 0;
  }

  if (diff <= tol) {
    if (current < best && c <= std::max(w->bestInf - 1e-12, 0.0)) {
      w->bestObj = objMeasure;
      w->bestInf = c;
      const int32_t total = w->numCols + w->numRows;
      for (int32_t j = 0; j < total; ++j) w->savedStatus[j] = w->basisStatus[j];
      w->savedStatusUses = 0;
      w->nworse = 0;
    }
  } else {
    w->nworse += 1;
    if (w->nworse > kInferiorLimit) {
      if (w->stepTol > kPerturbStopSize) {
        if (w->printLevel > 0) spx_log("Stalling (inferior solutions)...\n");
        spx_primal_perturb(w);
      }
      if (count_bad_event(w, true)) return 1;
      w->nworse = 0;
    }
    if (w->luPivotLevel == 3) {
      w->luPivotLevel = 2;
    } else if (w->luPivotLevel > 3) {
      w->luPivotLevel = 3;
    }
    const int32_t k = w->nworse;
    if (k >= 2 && k <= 5) {
      w->feasTol = std::max(w->feasTolMin, 0.1 * w->feasTol);
    } else if (k >= 6 && k <= 10) {
      w->feasTol = std::max(w->feasTolMin, 0.01 * w->feasTol);
    } else if (k >= 11) {
      w->feasTol = std::max(w->feasTolMin, 0.001 * w->feasTol);
    }
  }

  const bool first = w->minInf < 0.0;
  w->lastDinf = d;
  w->lastInf = c;
  w->lastObj = objMeasure;
  w->degenerateAtCheck = w->degenerateTotal;
  w->pivotsAtCheck = w->pivots;
  w->minInf = first ? c : std::min(w->minInf, c);
  w->minNpinf = first ? w->npinf : std::min(w->minNpinf, w->npinf);
  print_log_line(w, c, d);
  spx_log_flush();
  return 0;
}

// ---------------------------------------------------------------------------
// Drivers

namespace {

int two_phases(SimplexWork* w);

// One run of the composite method from the current basis.
int primal_run(SimplexWork* w) {
  PrimalRun run{};
  run.savedPtval = w->stepTol;
  run.savedBigM = w->bigM;
  run.savedCeps = w->optTol;
  run.savedPivTol = w->pivZeroTol;
  run.savedReps = w->feasTol;
  run.startRefacFreq = std::max<int32_t>(w->refacFreq, 1);
  run.samePosition = -1;
  run.prevLeaveRow = -3;
  run.prevEnterVar = -2;

  w->reps1 = w->feasTol;
  w->minInf = -1.0;
  w->minNpinf = 0;
  w->degenerateTotal = 0;
  w->perturbCount = 0;

  run.warm = w->slackBasis == 0;
  if (init_run(w, run.warm) != 0) {
    release_run_arrays(w);
    restore_saved(w, run, true);
    return SPX_RUN_NO_MEMORY;
  }
  int rc = start_run(w, run);
  if (rc != 0) {
    release_run_arrays(w);
    restore_saved(w, run, true);
    return rc;
  }

  run_loop(w, run);

  // A failed factorization step beyond its retries, and memory running out
  // at a restart, end without the end processing.
  if (run.abandoned) {
    release_run_arrays(w);
    mem_release(&run.fixedList);
    w->nFixedBasic = 0;
    restore_saved(w, run, true);
    return run.rc;
  }
  return end_run(w, run);
}

}  // namespace

// A run that gave up because its costs still outweigh bigM at its limit has
// learnt nothing of feasibility: its basis proves no infeasibility and its
// unblocked direction need not be a ray of the LP. The two phases settle it
// from the basis at hand: the feasibility phase finds a point or a basis
// that proves infeasibility, and the costs then take over from the point.
int spx_primal(SimplexWork* w) {
  w->bigMExhausted = 0;
  w->proofHeld = 0;
  const int rc = primal_run(w);
  // An infeasible verdict that stands has its proof (end_run); one without
  // is handed over as 7.
  if (rc != SPX_RUN_DONE || w->bigMExhausted == 0 || w->feasibilityPhase != 0 ||
      w->workStatus != SPX_STATUS_SWITCH_METHOD) {
    return rc;
  }
  if (w->printLevel > 0) spx_log("\nbigM at its limit: feasibility phase.\n");
  w->workStatus = SPX_STATUS_RUNNING;
  return spx_primal_two_phase(w);
}

int spx_primal_two_phase(SimplexWork* w) {
  const int32_t outer = w->feasibilityPhase;
  w->feasibilityPhase = 1;
  const int rc = two_phases(w);
  w->feasibilityPhase = outer;
  return rc;
}

namespace {

// Phase 1 on the bare infeasibility (no costs, bigM 1), then phase 2 from
// its point.
int two_phases(SimplexWork* w) {
  const int32_t n = w->numCols;
  double* costs = nullptr;
  if (mem_malloc(&costs, static_cast<int64_t>(w->numRows) + n + 1) != 0) {
    return SPX_RUN_NO_MEMORY;
  }
  for (int32_t j = 0; j < n; ++j) {
    costs[j] = w->cost[j];
    w->cost[j] = 0.0;
  }
  const double savedBigM = w->bigM;
  const double savedCostMax = w->maxAbsCost;
  w->bigM = 1.0;
  w->maxAbsCost = 0.0;

  int rc = spx_primal(w);

  for (int32_t j = 0; j < n; ++j) w->cost[j] = costs[j];
  mem_free(costs);
  w->maxAbsCost = savedCostMax;

  if (rc != SPX_RUN_DONE) {
    w->bigM = savedBigM;
    if (w->npinf == 0) report_optimum(w);
    return rc;
  }
  if (w->workStatus == SPX_STATUS_OPTIMAL) {
    w->bigM = savedBigM;
    w->workStatus = SPX_STATUS_RUNNING;
    w->dualState = 1;
    return spx_primal(w);
  }
  if (w->workStatus == SPX_STATUS_PRIMAL_INFEASIBLE && w->iuSol != 0) {
    bool changed = false;
    double next = savedBigM;
    if (savedCostMax > 0.0) next = next_run_big_m(savedBigM, savedCostMax, w->optTol, &changed);
    w->bigM = next;
    w->workStatus = SPX_STATUS_RUNNING;
    return spx_primal(w);
  }
  w->bigM = savedBigM;
  return rc;
}

}  // namespace
