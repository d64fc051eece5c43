// Warm start: re-optimization of a model from the simplex work object that
// its last solve left on it. The kept basis (and, unless values must be
// recomputed, its factor) is the starting point, so a model changed by a few
// bounds, costs or right-hand sides is solved again in a few iterations. The
// requested method runs first; while a run hands over on numerical trouble
// the dual and the primal alternate, and a run that fails outright is
// answered once by a fresh work object built from the model.

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/simplex/spx_log.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

// Recovery passes that alternate the methods before the warm start gives up.
constexpr int kMaxRecoveryPasses = 10;
// Refactorization reason of a warm start that must recompute its values.
constexpr int32_t kRefacWarmStart = 2;

// Ends the call with an error that the model's status reads as "loaded".
int fail(QuorvModel* model, int32_t modelStatus, int error) {
  spx_set_model_status(model, modelStatus);
  model->lastError = error;
  return error;
}

// Replaces the model's work object by a fresh one built from the model,
// carrying over what the failed run counted. Null when memory ran out (the
// model then holds no work object).
SimplexWork* rebuild_work(QuorvModel* model, Timestamp start) {
  SimplexWork* old = model->spxWork;
  const int32_t dualMode = old->dualMode;
  const int32_t pivots = old->pivots;
  const int32_t iterBase = old->iterBase;
  spx_free_work(old);
  model->spxWork = nullptr;
  const int32_t sense = model->objSense == -1 ? -1 : 1;
  SimplexWork* work =
      spx_new_work(model, sense, model->numRows, model->numCols, model->objCoef,
                   model->objConst, model->colStart, model->colLen, model->rowIndex,
                   model->aValues, model->rhs, model->lower, model->upper, model->rowTypes);
  if (work == nullptr) return nullptr;
  model->spxWork = work;
  work->startTime = start;
  work->dualMode = dualMode;
  work->pivots = pivots;
  work->iterBase = iterBase;
  return work;
}

}  // namespace

int spx_reoptimize(QuorvModel* model, int method) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  SimplexWork* work = model->spxWork;
  if (work == nullptr) return QVERR_NOT_AVAILABLE;
  model->lastError = QVERR_OK;
  const Timestamp start = model->sol != nullptr ? model->sol->startTime : timer_now();
  // The time limit counts from the start of this solve, not of the solve
  // that made the kept object.
  work->startTime = start;

  // The kept object: values recomputed where asked, no perturbation or
  // pricing variant carried over, fixed columns put back at their bound.
  if (work->recomputeDuals == 1) {
    work->wfact = kRefacWarmStart;
    work->refactorCount = 0;
  }
  work->perturbActive = 0;
  work->primalPartial = 0;
  work->badnum = 0;
  for (int32_t j = 0; j < work->numCols; ++j) {
    if (work->basisStatus[j] == SPX_FIXED) work->basisStatus[j] = SPX_AT_LOWER;
  }

  if (work->workStatus == SPX_STATUS_ITER_LIMIT) {
    // The method that ran into the iteration limit goes on.
    work->workStatus = SPX_STATUS_RUNNING;
  } else {
    work->pivots = 0;
    work->workStatus = SPX_STATUS_RUNNING;
    work->dualMode = method == 1 ? 0 : 1;
  }

  // No automatic change of pricing scheme during a warm start.
  work->dpSwitch = 0;
  if (work->primalPricing != 0) work->primalPricing = 0;
  if (work->dualPricing != 0) work->dualPricing = 0;

  int32_t switchBefore = work->dpSwitch;
  int rc = work->dualMode != 0 ? spx_run_dual(work, false) : spx_primal(work);
  if (rc == SPX_RUN_NO_MEMORY) return fail(model, QV_STATUS_LOADED, QVERR_NO_MEMORY);
  if (rc == SPX_RUN_INTERRUPTED) return fail(model, QV_STATUS_LOADED, QVERR_INTERRUPT);

  if (rc == SPX_RUN_FAILED) {
    work = rebuild_work(model, start);
    if (work == nullptr) return fail(model, QV_STATUS_LOADED, QVERR_NO_MEMORY);
    if (work->dualMode == 0) return fail(model, QV_STATUS_LOADED, QVERR_NUMERIC);
    work->dualMode = 0;
    switchBefore = work->dpSwitch;
    rc = spx_primal(work);
    const int err = spx_run_error(rc);
    if (err != QVERR_OK) return fail(model, QV_STATUS_LOADED, err);
  }

  // Numerical trouble: the other method takes over the same object.
  int pass = 0;
  bool twoPhaseUsed = false;
  bool runRaisedSwitch = work->dpSwitch > switchBefore;
  while (work->workStatus == SPX_STATUS_SWITCH_METHOD) {
    if (!runRaisedSwitch) work->dpSwitch += 1;
    ++pass;
    if (pass > kMaxRecoveryPasses) return fail(model, QV_STATUS_UNKNOWN, QVERR_NUMERIC);
    if (spx_print_flag(model) > 1) {
      spx_log_flushed("Reopt recovering from stat=%d, pass=%d\n", work->workStatus, pass);
    }
    work->workStatus = SPX_STATUS_RUNNING;
    switchBefore = work->dpSwitch;
    if (work->dualMode != 0) {
      work->dualMode = 0;
      if (!twoPhaseUsed && work->npinf > 0) {
        twoPhaseUsed = true;
        rc = spx_primal_two_phase(work);
      } else {
        rc = spx_primal(work);
      }
      if (work->printLevel > 0) {
        spx_log_flushed("\n i=%u \n", static_cast<unsigned>(rc));
      }
    } else {
      work->dualMode = 1;
      rc = spx_run_dual(work, true);
    }
    runRaisedSwitch = work->dpSwitch > switchBefore;
    const int err = spx_run_error(rc);
    if (err != QVERR_OK) return fail(model, QV_STATUS_LOADED, err);
  }

  const int settled = spx_run_error(spx_settle_dual_infeasible(work));
  if (settled != QVERR_OK) return fail(model, QV_STATUS_LOADED, settled);

  const int cleanup = spx_unscaled_cleanup(model);
  if (cleanup != QVERR_OK) return fail(model, QV_STATUS_LOADED, cleanup);

  if (spx_print_flag(model) > 1) {
    spx_log_flushed("Reopt exit status=%d, (#pivots=%d)\n\n", work->workStatus, work->pivots);
  }

  int result = spx_model_outcome(model, work->workStatus);
  // Status 7 left over, or a status no run sets: nothing is copied.
  if (result < 0) return QVERR_INTERNAL;
  if (result != QVERR_OK) model->lastError = result;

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
      if (result == QVERR_OK && model->lastError == QVERR_NUMERIC) result = QVERR_NUMERIC;
      break;
    default:
      if (model->LPPam != nullptr) model->LPPam->flagBasisUnusable = 1;
      break;
  }
  return result;
}
