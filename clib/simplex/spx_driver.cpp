// The LP driver: solves a model's LP from scratch with the simplex method,
// alternating the dual and the primal while a run hands over on numerical
// trouble, and copies status, basis and solution of the work object back into
// the model's LpSolution.
//
// The work object stays on the model after every path that created it, so
// the warm start, the pivot, FTRAN and BTRAN exports and the basis writer can
// use its factorized basis afterwards.
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_log.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "clib/simplex/spx_work_link.h"

namespace {

// Recovery passes that alternate the methods before the driver gives up.
constexpr int kMaxRecoveryPasses = 10;
// Objective reported for an unbounded LP.
constexpr double kUnboundedObjective = -MODEL_NUMBER_INFINITY;
// Bits of LpSolution's violation words.
constexpr int32_t kColumnViolationBit = 1 << 2;
constexpr int32_t kRowViolationBit = 1 << 4;
// A column status that the copy-back reports as free at zero, like -3.
constexpr int32_t kFreeSetAside = -5;
// Violations beyond this many feasibility tolerances count as real.
constexpr double kViolationFactor = 10.0;
// Clean-up runs after an optimum of the scaled LP that is not one of the
// model as given, before the driver reports what it has.
constexpr int kMaxCleanupPasses = 3;
// A clean-up run works to its tolerance over the unscaled miss, and this
// much further, so that the unscaled result lands inside the tolerance.
constexpr double kCleanupMargin = 10.0;
// Scaled tolerances are not tightened below this: values that close to a
// bound are rounding, not a choice of the simplex.
constexpr double kCleanupTolFloor = 1e-15;

// The primal simplex on the work object (the caller has set dualMode 0).
int run_primal(SimplexWork* work) { return spx_primal(work); }

}  // namespace

int32_t spx_print_flag(const QuorvModel* model) {
  return model->LPPam != nullptr ? model->LPPam->printFlag : 0;
}

int spx_run_dual(SimplexWork* work, bool flipUnlessSwitch) {
  const int rc = spx_dual_simplex(work);
  if (!flipUnlessSwitch || work->workStatus != SPX_STATUS_SWITCH_METHOD) {
    spx_flip_row_duals(work);
  }
  return rc;
}

int spx_settle_dual_infeasible(SimplexWork* work) {
  if (work->workStatus != SPX_STATUS_DUAL_INFEASIBLE || work->dualMode == 0) return SPX_RUN_DONE;
  work->workStatus = SPX_STATUS_RUNNING;
  work->dualMode = 0;
  const int rc = spx_primal(work);
  if (rc != SPX_RUN_DONE) return rc;
  const int32_t ws = work->workStatus;
  if (ws != SPX_STATUS_UNBOUNDED && ws != SPX_STATUS_PRIMAL_INFEASIBLE &&
      ws != SPX_STATUS_OPTIMAL) {
    work->workStatus = SPX_STATUS_DUAL_INFEASIBLE;
  }
  return rc;
}

int spx_run_error(int rc) {
  switch (rc) {
    case SPX_RUN_NO_MEMORY:
      return QVERR_NO_MEMORY;
    case SPX_RUN_FAILED:
      return QVERR_NUMERIC;
    case SPX_RUN_INTERRUPTED:
      return QVERR_INTERRUPT;
    default:
      return QVERR_OK;
  }
}

void spx_set_model_status(QuorvModel* model, int32_t status) {
  if (model->sol != nullptr) model->sol->model_status = status;
}

int spx_model_outcome(QuorvModel* model, int32_t workStatus) {
  switch (workStatus) {
    case SPX_STATUS_RUNNING:
      spx_set_model_status(model, QV_STATUS_LOADED);
      return QVERR_OK;
    case SPX_STATUS_OPTIMAL:
      spx_set_model_status(model, QV_STATUS_OPTIMUM);
      return QVERR_OK;
    case SPX_STATUS_PRIMAL_INFEASIBLE:
      spx_set_model_status(model, QV_STATUS_INFEASIBLE);
      return QVERR_OK;
    case SPX_STATUS_DUAL_INFEASIBLE:
      spx_set_model_status(model, QV_STATUS_INFEASIBLE_OR_UNBOUNDED);
      return QVERR_OK;
    case SPX_STATUS_UNBOUNDED:
      spx_set_model_status(model, QV_STATUS_UNBOUNDED);
      return QVERR_OK;
    case SPX_STATUS_ITER_LIMIT:
      spx_set_model_status(model, QV_STATUS_LOADED);
      return QVERR_ITER_LIMIT;
    case SPX_STATUS_TIME_LIMIT:
      spx_set_model_status(model, QV_STATUS_LOADED);
      return QVERR_TIME_LIMIT;
    case SPX_STATUS_INTERRUPTED:
      spx_set_model_status(model, QV_STATUS_LOADED);
      return QVERR_INTERRUPT;
    case SPX_STATUS_CUTOFF:
      spx_set_model_status(model, QV_STATUS_CUTOFF);
      return QVERR_OK;
    default:
      return -1;
  }
}

namespace {

// The driver's last step: a failure lands in the model's last-error word
// unless an earlier one is there.
int finish(QuorvModel* model, int result) {
  if (result != QVERR_OK && model->lastError == QVERR_OK) model->lastError = result;
  return result;
}

bool is_infinite_lower(double v, double infinity) { return v <= -infinity; }
bool is_infinite_upper(double v, double infinity) { return v >= infinity; }

// The column statuses that the copy-back reports, and the dual infeasibility
// of one column with the model's bounds.
struct ColumnReport {
  int32_t status;
  double dualInfeas;
  bool movedToUpper;
};

}  // namespace

int spx_solve_lp(QuorvModel* model, int method) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->LPPam == nullptr) return QVERR_INTERNAL;
  model->lastError = QVERR_OK;
  // The time limit counts from the start of the whole solve, which the
  // dispatcher records in the solution record.
  const Timestamp start = model->sol != nullptr ? model->sol->startTime : timer_now();
  const bool dualStart = method == 2;

  // A kept work object would be lost here: the frames release it before a
  // solve from scratch, and so does the driver should one still be held.
  if (model->spxWork != nullptr) {
    spx_free_work(model->spxWork);
    model->spxWork = nullptr;
  }
  SimplexWork* work =
      spx_new_work(model, model->objSense, model->numRows, model->numCols, model->objCoef,
                   model->objConst, model->colStart, model->colLen, model->rowIndex,
                   model->aValues, model->rhs, model->lower, model->upper, model->rowTypes);
  if (work == nullptr) {
    spx_set_model_status(model, QV_STATUS_LOADED);
    return finish(model, QVERR_NO_MEMORY);
  }
  model->spxWork = work;
  work->startTime = start;

  spx_print_banner(work, model->LPPam->infinity, work->scaleMode != 0 ? "Full (scaled)" : "Full");

  int rc;
  if (dualStart) {
    work->dualMode = 1;
    rc = spx_run_dual(work, true);
  } else {
    work->dualMode = 0;
    rc = run_primal(work);
  }
  int err = spx_run_error(rc);
  if (err != QVERR_OK) {
    spx_set_model_status(model, QV_STATUS_LOADED);
    return finish(model, err);
  }

  // Numerical trouble: the other method takes over the same work object,
  // with the basis the last run left.
  bool lastWasDual = dualStart;
  int pass = 0;
  while (work->workStatus == SPX_STATUS_SWITCH_METHOD) {
    ++pass;
    if (pass > kMaxRecoveryPasses) {
      spx_set_model_status(model, QV_STATUS_LOADED);
      return finish(model, QVERR_NUMERIC);
    }
    if (spx_print_flag(model) >= 2) {
      spx_log_flushed("Recovering from stat=%d, pass=%d\n", SPX_STATUS_SWITCH_METHOD, pass);
    }
    work->workStatus = SPX_STATUS_RUNNING;
    if (lastWasDual) {
      work->dualMode = 0;
      rc = run_primal(work);
    } else {
      work->dualMode = 1;
      work->dualPricing = 3;
      rc = spx_run_dual(work, true);
    }
    lastWasDual = !lastWasDual;
    err = spx_run_error(rc);
    if (err != QVERR_OK) {
      spx_set_model_status(model, QV_STATUS_LOADED);
      return finish(model, err);
    }
  }

  err = spx_run_error(spx_settle_dual_infeasible(work));
  if (err != QVERR_OK) {
    spx_set_model_status(model, QV_STATUS_LOADED);
    return finish(model, err);
  }

  err = spx_unscaled_cleanup(model);
  if (err != QVERR_OK) {
    spx_set_model_status(model, QV_STATUS_LOADED);
    return finish(model, err);
  }

  if (spx_print_flag(model) >= 2) {
    spx_log_flushed("Exit status=%d, (#pivots=%d)\n\n", work->workStatus, work->pivots);
  }

  int result = spx_model_outcome(model, work->workStatus);
  if (result < 0) return finish(model, QVERR_INTERNAL);

  if (work->xValues != nullptr) spx_compute_primal(work);

  switch (work->workStatus) {
    case SPX_STATUS_OPTIMAL:
    case SPX_STATUS_PRIMAL_INFEASIBLE:
    case SPX_STATUS_DUAL_INFEASIBLE:
    case SPX_STATUS_UNBOUNDED:
    case SPX_STATUS_ITER_LIMIT:
    case SPX_STATUS_TIME_LIMIT:
    case SPX_STATUS_CUTOFF:
      (void)spx_copy_results(model);
      if (model->lastError == QVERR_NUMERIC) result = QVERR_NUMERIC;
      break;
    default:
      // Nothing to copy: the solution record keeps what it held.
      model->LPPam->flagBasisUnusable = 1;
      break;
  }
  return finish(model, result);
}

int spx_copy_results(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  SimplexWork* w = model->spxWork;
  if (w == nullptr) return QVERR_NOT_AVAILABLE;
  const int32_t n = w->numCols;
  const int32_t m = w->numRows;
  // The work object describes the model's LP; one that does not (any more)
  // would have the copy read and write past the model's arrays.
  if (n != model->numCols || m != model->numRows || w->basisStatus == nullptr) {
    return QVERR_INTERNAL;
  }
  if (model->sol == nullptr) {
    const int rc = model_ensure_solution(model);
    if (rc != QVERR_OK) return rc;
  }
  LpSolution* sol = model->sol;
  if (sol->colCap < n || sol->rowCap < m) {
    const int rc = model_resize_solution(model);
    if (rc != QVERR_OK) return rc;
  }
  const double L = w->objSense == -1 ? -1.0 : 1.0;
  const double feasTol = w->feasTol;
  const double infinity = w->infinity;

  // Status words.
  sol->basicStatus = QV_STATUS_LOADED;
  sol->violationFlags = 0;
  sol->contViolationFlags = 0;
  switch (w->workStatus) {
    case SPX_STATUS_OPTIMAL:
      sol->pobj = w->objValue;
      sol->primalStatus = QV_STATUS_OPTIMUM;
      sol->dualStatus = QV_STATUS_GLOBAL_OPTIMUM;
      sol->basicStatus = QV_STATUS_OPTIMUM;
      w->objKept = w->objValue;
      w->objKept2 = w->objValue;
      break;
    case SPX_STATUS_PRIMAL_INFEASIBLE:
      sol->pobj = w->primalInfeas;
      sol->primalStatus = QV_STATUS_INFEASIBLE;
      sol->dualStatus = QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
      break;
    case SPX_STATUS_DUAL_INFEASIBLE:
      sol->pobj = w->dualInfeas;
      sol->primalStatus = QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
      sol->dualStatus = QV_STATUS_INFEASIBLE;
      break;
    case SPX_STATUS_UNBOUNDED:
      sol->pobj = kUnboundedObjective;
      sol->primalStatus = QV_STATUS_UNBOUNDED;
      sol->dualStatus = QV_STATUS_INFEASIBLE;
      break;
    case SPX_STATUS_CUTOFF:
      sol->pobj = w->objValue;
      sol->dobj = w->objValue;
      sol->primalStatus = QV_STATUS_CUTOFF;
      sol->dualStatus = QV_STATUS_CUTOFF;
      break;
    default:
      sol->pobj = w->objValue;
      sol->primalStatus = QV_STATUS_UNKNOWN;
      sol->dualStatus = QV_STATUS_UNKNOWN;
      w->objKept = w->objValue;
      w->objKept2 = w->objValue;
      break;
  }

  // Primal values.
  if (w->xValues == nullptr) spx_compute_primal(w);
  if (w->xValues == nullptr || w->dValues == nullptr) return QVERR_INTERNAL;

  // Columns' values and bound violations.
  double maxViolation = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const double x = w->xValues[j];
    sol->x[j] = x;
    const double lb = model->lower != nullptr ? model->lower[j] : 0.0;
    const double ub = model->upper != nullptr ? model->upper[j] : MODEL_NUMBER_INFINITY;
    double v = 0.0;
    if (x > ub)
      v = x - ub;
    else if (x < lb)
      v = lb - x;
    if (sol->primalStatus == QV_STATUS_OPTIMUM && v > feasTol)
      sol->violationFlags |= kColumnViolationBit;
    if (model->colTypes != nullptr && model->colTypes[j] == 'C' &&
        v > kViolationFactor * feasTol)
      sol->contViolationFlags |= kColumnViolationBit;
    if (v > maxViolation) maxViolation = v;
  }

  // Row duals, slacks and row violations.
  for (int32_t i = 0; i < m; ++i) {
    double y = w->dValues[n + i];
    if (w->rowScale != nullptr) y *= w->rowScale[i];
    y /= w->objScale;
    sol->duals[i] = L < 0 ? -y : y;
  }
  for (int32_t i = 0; i < m; ++i) {
    const char sense = model->rowTypes != nullptr ? model->rowTypes[i] : 'L';
    double s = w->xValues[n + i];
    if (sense == 'G') s = -s;
    sol->slacks[i] = s;
    double v = 0.0;
    if (sense == 'G' && s > feasTol)
      v = s;
    else if (sense == 'L' && s < -feasTol)
      v = -s;
    else if (sense == 'E' && (s < -feasTol || s > feasTol))
      v = std::fabs(s);
    if (v > 0.0) {
      sol->violationFlags |= kRowViolationBit;
      if (v > maxViolation) maxViolation = v;
    }
  }
  for (int32_t i = 0; i < m; ++i)
    if (model->rowTypes != nullptr && model->rowTypes[i] == 'G') sol->duals[i] = -sol->duals[i];
  w->primalInfeas = maxViolation;

  // Reduced costs, column statuses and dual infeasibility.
  int32_t basicCount = 0;
  double maxDualInfeas = 0.0;
  bool movedToUpper = false;
  for (int32_t j = 0; j < n; ++j) {
    double d = w->cost[j];
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) d -= col.value[k] * w->dValues[n + col.index[k]];
    double scale = w->objScale;
    if (w->colScale != nullptr) scale *= w->colScale[j];
    d /= scale;
    const bool flipped = w->flipFlag != nullptr && w->flipFlag[j] != 0;
    if (flipped) d = -d;

    const int32_t s = w->basisStatus[j];
    int32_t reported;
    if (s >= 0) {
      reported = s;
      ++basicCount;
    } else if (s == SPX_AT_LOWER) {
      reported = flipped ? SPX_AT_UPPER : SPX_AT_LOWER;
    } else if (s == SPX_AT_UPPER) {
      reported = flipped ? SPX_AT_LOWER : SPX_AT_UPPER;
    } else if (s == SPX_FREE_AT_ZERO || s == kFreeSetAside) {
      reported = SPX_FREE_AT_ZERO;
    } else if (s == SPX_FIXED) {
      reported = d >= 0.0 ? SPX_AT_LOWER : SPX_AT_UPPER;
    } else {
      return QVERR_INTERNAL;
    }

    const double lb = model->lower != nullptr ? model->lower[j] : 0.0;
    const double ub = model->upper != nullptr ? model->upper[j] : MODEL_NUMBER_INFINITY;
    const bool lowerFinite = !is_infinite_lower(lb, infinity);
    const bool upperFinite = !is_infinite_upper(ub, infinity);
    double infeas = 0.0;
    if (!lowerFinite && !upperFinite) {
      infeas = std::fabs(d);
    } else if (lowerFinite && !upperFinite) {
      if (d < 0.0) infeas = -d;
    } else if (!lowerFinite && upperFinite) {
      if (d > 0.0) infeas = d;
    } else if (w->workStatus == SPX_STATUS_CUTOFF && reported == SPX_AT_LOWER &&
               d < -w->optTol) {
      // Cut off: the column is taken to its upper bound, which moves the
      // objective by its range times its reduced cost.
      reported = SPX_AT_UPPER;
      const double shift = (ub - lb) * d * L;
      sol->pobj += shift;
      sol->dobj += shift;
      movedToUpper = true;
    } else if ((reported >= 0 && d != 0.0) || (reported == SPX_AT_LOWER && d < 0.0) ||
               (reported == SPX_AT_UPPER && d > 0.0)) {
      infeas = std::fabs(d);
    }
    if (infeas > maxDualInfeas) maxDualInfeas = infeas;
    sol->colBasis[j] = reported;
    sol->redcosts[j] = L < 0 ? -d : d;
  }

  // Row statuses, and the rows' dual infeasibility.
  int result = QVERR_OK;
  for (int32_t i = 0; i < m && result == QVERR_OK; ++i) {
    const char sense = model->rowTypes != nullptr ? model->rowTypes[i] : 'L';
    const double y = sol->duals[i];
    // The dual with the sign that a row at its bound must not exceed 0.
    const double signedDual = (sense == 'G' ? -y : y) * L;
    const int32_t s = w->basisStatus[n + i];
    if (s >= 0) {
      if (y != 0.0 && std::fabs(y) > maxDualInfeas) maxDualInfeas = std::fabs(y);
      sol->rowBasis[i] = s;
      ++basicCount;
    } else if (s == SPX_AT_LOWER) {
      sol->rowBasis[i] = SPX_AT_LOWER;
      if (sense != 'E' && signedDual > maxDualInfeas) maxDualInfeas = signedDual;
    } else if (s == SPX_AT_UPPER) {
      if (sense != 'E' && -signedDual > maxDualInfeas) maxDualInfeas = -signedDual;
      sol->rowBasis[i] = SPX_AT_LOWER;
      if (w->workStatus <= SPX_STATUS_UNBOUNDED) result = QVERR_INTERNAL;
    } else if (s == SPX_FREE_AT_ZERO) {
      if (sense != 'N' && w->workStatus > SPX_STATUS_UNBOUNDED)
        result = QVERR_INTERNAL;
      else
        sol->rowBasis[i] = SPX_AT_LOWER;
    } else if (s == SPX_FIXED) {
      sol->rowBasis[i] = SPX_AT_LOWER;
    } else {
      result = QVERR_INTERNAL;
    }
  }
  w->dualInfeas = maxDualInfeas;
  if (result != QVERR_OK) return result;

  // Crossed bounds: an optimal basis whose values break the model's bounds by far,
  // with presolve off, comes from crossing bounds: the LP is infeasible.
  const int32_t preLevel = model->LPPam != nullptr ? model->LPPam->preLevel : 0;
  if (w->workStatus == SPX_STATUS_OPTIMAL && maxViolation > kViolationFactor * feasTol &&
      preLevel == 0) {
    for (int32_t j = 0; j < n; ++j) {
      if (w->upper[j] + kViolationFactor * feasTol < w->lower[j]) {
        w->workStatus = SPX_STATUS_PRIMAL_INFEASIBLE;
        sol->pobj = w->primalInfeas;
        sol->primalStatus = QV_STATUS_INFEASIBLE;
        sol->dualStatus = QV_STATUS_INFEASIBLE;
        sol->model_status = QV_STATUS_INFEASIBLE;
        break;
      }
    }
  }

  // The cutoff check: columns moved to their upper bounds make the cut-off objective
  // uncertain when it no longer passes the cutoff.
  if (movedToUpper && L * w->cutoff > L * sol->pobj) {
    sol->primalStatus = QV_STATUS_UNKNOWN;
    sol->dualStatus = QV_STATUS_UNKNOWN;
    model->lastError = QVERR_NUMERIC;
  }

  return basicCount == m ? QVERR_OK : QVERR_INTERNAL;
}

void spx_compute_primal(SimplexWork* w) {
  if (w == nullptr || w->xValues == nullptr || w->basisStatus == nullptr) return;
  const int32_t n = w->numCols;
  const int32_t total = n + w->numRows;
  for (int32_t i = 0; i < total; ++i) {
    const int32_t s = w->basisStatus[i];
    double x;
    if (s == SPX_AT_UPPER || s == SPX_FIXED) {
      x = w->upper[i];
    } else if (s == SPX_AT_LOWER) {
      x = w->lower[i];
    } else if (s < 0) {
      x = 0.0;
    } else {
      x = w->basicValues[s];
      if (w->basicShifted != 0 && w->lower[i] > -w->infinity) x += w->lower[i];
    }
    w->xValues[i] = x;
  }
  if (w->scaleMode != 0) {
    if (w->colScale != nullptr)
      for (int32_t j = 0; j < n; ++j) w->xValues[j] *= w->colScale[j];
    if (w->rowScale != nullptr)
      for (int32_t i = 0; i < w->numRows; ++i) w->xValues[n + i] /= w->rowScale[i];
  }
  if (w->flipList != nullptr)
    for (int32_t k = 0; k < w->flipCount; ++k) {
      const int32_t j = w->flipList[k];
      w->xValues[j] = -w->xValues[j];
    }
}

void spx_mark_start_time(QuorvModel* model) {
  if (model == nullptr) return;
  const Timestamp now = timer_now();
  if (model->sol != nullptr) model->sol->startTime = now;
  if (model->spxWork != nullptr) model->spxWork->startTime = now;
}

void spx_print_banner(SimplexWork* w, double infinity, const char* name) {
  if (w == nullptr) return;
  const int32_t n = w->numCols;
  const int32_t m = w->numRows;

  w->numFree = w->numFixed = w->numDoubleBounded = w->numSingleBounded = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double lo = w->lower[j];
    const double up = w->upper[j];
    const bool loInf = lo <= -infinity;
    const bool upInf = up >= infinity;
    if (loInf && upInf)
      ++w->numFree;
    else if (lo == up)
      ++w->numFixed;
    else if (!loInf && !upInf)
      ++w->numDoubleBounded;
    else
      ++w->numSingleBounded;
  }
  w->numNeutral = w->numEqualities = w->numRanges = w->numInequalities = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double lo = w->lower[n + i];
    const double up = w->upper[n + i];
    const bool loInf = lo <= -infinity;
    const bool upInf = up >= infinity;
    if (loInf && upInf)
      ++w->numNeutral;
    else if (lo == up)
      ++w->numEqualities;
    else if (!loInf && !upInf)
      ++w->numRanges;
    else
      ++w->numInequalities;
  }

  // The coefficient ranges only feed the printed table: a silent solve
  // skips the pass over the matrix.
  if (w->printLevel < 1) return;
  double maxA = 0.0;
  double minA = 1e50;
  double maxC = 0.0;
  double minC = 1e50;
  for (int32_t j = 0; j < n; ++j) {
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) {
      const double a = std::fabs(col.value[k]);
      if (a == 0.0) continue;
      if (a > maxA) maxA = a;
      if (a < minA) minA = a;
    }
    const double c = std::fabs(w->cost[j]);
    if (c != 0.0) {
      if (c > maxC) maxC = c;
      if (c < minC) minC = c;
    }
  }
  const int32_t nonzeros = w->totalNonzeros - m;
  const int32_t luSpace = w->lu != nullptr ? lu_file_capacity(w->lu) : 0;
  const double density =
      n > 0 && m > 0 ? static_cast<double>(nonzeros) / (static_cast<double>(n) * m) : 0.0;
  spx_log("%s MODEL\n", name);
  spx_log("total variables....: %6d%6stotal rows.........: %6d%6stotal nonzeros.....: %11d\n", n,
          "", m, "", nonzeros);
  spx_log("single bounded.....: %6d%6sinequalities...... : %6d%6slu space...........: %11d\n",
          w->numSingleBounded, "", w->numInequalities, "", luSpace);
  spx_log("double bounded.....: %6d%6sequalities.........: %6d%6sdensity............: %11.4f\n",
          w->numDoubleBounded, "", w->numEqualities, "", density);
  spx_log("fixed .............: %6d%6sranges.............: %6d%6smax(|c|)/min(|c|)..: %11.3e\n",
          w->numFixed, "", w->numRanges, "", maxC / minC);
  spx_log("free...............: %6d%6sneutral............: %6d%6smax(|A|)/min(|A|)..: %11.3e\n",
          w->numFree, "", w->numNeutral, "", maxA / minA);
  spx_log_flushed("\n\n\n");
}

namespace {

// Largest primal and dual infeasibility of the current basis in the model's
// own units (the scaled values and reduced costs multiplied back by their
// scale factors), and the scaled tolerances under which every variable that
// misses its unscaled tolerance would count as infeasible in the scaled LP.
// Basic variables count with their bound violations, nonbasic ones with
// reduced costs of the wrong sign.
struct UnscaledMiss {
  double primal = 0.0;
  double dual = 0.0;
  double feasTolNeeded = MODEL_NUMBER_INFINITY;
  double optTolNeeded = MODEL_NUMBER_INFINITY;
};

UnscaledMiss unscaled_miss(const SimplexWork* w, double feasTol, double optTol) {
  UnscaledMiss miss;
  const int32_t n = w->numCols;
  const int32_t numVar = n + w->numRows;
  for (int32_t j = 0; j < numVar; ++j) {
    // A scaled value of variable j times unit gives it in the model's units;
    // a scaled reduced cost is divided by it (and the objective's factor).
    double unit = 1.0;
    if (j < n) {
      if (w->colScale != nullptr) unit = w->colScale[j];
    } else if (w->rowScale != nullptr) {
      unit = 1.0 / w->rowScale[j - n];
    }
    const int32_t s = w->basisStatus[j];
    if (s >= 0) {
      double x = w->basicValues[s];
      if (w->basicShifted != 0 && w->lower[j] > -w->infinity) x += w->lower[j];
      double v = 0.0;
      if (w->lower[j] > -w->infinity && x < w->lower[j]) v = w->lower[j] - x;
      if (w->upper[j] < w->infinity && x > w->upper[j]) v = x - w->upper[j];
      miss.primal = std::max(miss.primal, v * unit);
      if (v * unit > feasTol) miss.feasTolNeeded = std::min(miss.feasTolNeeded, feasTol / unit);
      continue;
    }
    if (s == SPX_FIXED) continue;
    double d = w->cost[j];
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) d -= col.value[k] * w->dValues[n + col.index[k]];
    double infeas = 0.0;
    if (s == SPX_AT_LOWER && d < 0.0) infeas = -d;
    if (s == SPX_AT_UPPER && d > 0.0) infeas = d;
    if (s == SPX_FREE_AT_ZERO) infeas = std::fabs(d);
    const double toModel = 1.0 / (unit * w->objScale);
    miss.dual = std::max(miss.dual, infeas * toModel);
    if (infeas * toModel > optTol) miss.optTolNeeded = std::min(miss.optTolNeeded, optTol / toModel);
  }
  return miss;
}

}  // namespace

int spx_unscaled_cleanup(QuorvModel* model) {
  SimplexWork* w = model->spxWork;
  if (w == nullptr || model->LPPam == nullptr) return QVERR_OK;
  const bool scaled = w->rowScale != nullptr || w->colScale != nullptr || w->objScale != 1.0;
  if (!scaled || w->workStatus != SPX_STATUS_OPTIMAL) return QVERR_OK;
  const double feasTol = model->LPPam->feasTol;
  const double optTol = model->LPPam->optTol;

  const double keptFeas[3] = {w->feasTol, w->feasTolMin, w->feasTolMax};
  const double keptOpt[4] = {w->optTol, w->optTolBase, w->optTolMin, w->optTolMax};
  int result = QVERR_OK;
  for (int pass = 0; pass < kMaxCleanupPasses; ++pass) {
    const UnscaledMiss miss = unscaled_miss(w, feasTol, optTol);
    if (miss.primal <= feasTol && miss.dual <= optTol) break;
    if (spx_print_flag(model) >= 2) {
      spx_log_flushed("Unscaled optimum missed (pinf=%e, dinf=%e), cleaning up\n", miss.primal,
                      miss.dual);
    }
    // The scaled tolerances come down to what the missing variables need
    // (with a margin); a simplex run then continues from the basis at hand.
    if (miss.primal > feasTol) {
      const double t = std::max(kCleanupTolFloor, std::min(w->feasTol, miss.feasTolNeeded) / kCleanupMargin);
      w->feasTol = t;
      w->feasTolMin = std::min(w->feasTolMin, t);
      w->feasTolMax = std::min(w->feasTolMax, t);
    }
    if (miss.dual > optTol) {
      const double t = std::max(kCleanupTolFloor, std::min(w->optTol, miss.optTolNeeded) / kCleanupMargin);
      w->optTol = t;
      w->optTolBase = t;
      w->optTolMin = std::min(w->optTolMin, t);
      w->optTolMax = t;
    }
    w->workStatus = SPX_STATUS_RUNNING;
    // Only basic values out of their bounds: the basis is still dual
    // feasible, and the dual simplex pivots them out in a few steps. The
    // primal would start from an infeasible point, and on a degenerate LP
    // it can wander for many thousands of pivots at the tightened tolerance.
    // A dual run that hands over leaves the rest to the primal.
    result = QVERR_OK;
    if (miss.dual <= optTol) {
      w->dualMode = 1;
      result = spx_run_error(spx_run_dual(w, true));
    }
    if (result == QVERR_OK &&
        (miss.dual > optTol || w->workStatus == SPX_STATUS_SWITCH_METHOD)) {
      w->workStatus = SPX_STATUS_RUNNING;
      w->dualMode = 0;
      result = spx_run_error(run_primal(w));
    }
    // A run that hands over leaves no status the drivers could report: the
    // trouble is numerical.
    if (result == QVERR_OK && w->workStatus == SPX_STATUS_SWITCH_METHOD) result = QVERR_NUMERIC;
    if (result != QVERR_OK || w->workStatus != SPX_STATUS_OPTIMAL) break;
  }
  w->feasTol = keptFeas[0];
  w->feasTolMin = keptFeas[1];
  w->feasTolMax = keptFeas[2];
  w->optTol = keptOpt[0];
  w->optTolBase = keptOpt[1];
  w->optTolMin = keptOpt[2];
  w->optTolMax = keptOpt[3];
  return result;
}
