// Progress callbacks and the solver status. While the library takes in or
// solves the generated model it calls back here; the engine gathers the
// library's figures into its progress record, hands the record to the host's
// progress services and passes the host's stop request back to the library.
#include "solve/tlvprogress.h"

#include "solve/apicall.h"
#include "solve/solvedrv.h"
#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {

namespace {

// Generation callback locations of the library.
constexpr int32_t kGenStart = 7, kGenProcessing = 8, kGenEnd = 9;

void letHostRun() { hostServices().WINDOZ(); }

int32_t stopAnswer(const TlvContext &t) { return -t.progress.stopRequest; }

// Kinds of solver whose searches report branches and bounds.
bool isSearchKind(int32_t kind) { return kind >= 1 && kind <= 3; }
}  // namespace

int TELVCALLBACKSIMPLE(QuorvModel * /*model*/, int /*location*/, void * /*context*/) {
  letHostRun();
  return 0;
}

int TELVCALLBACKGEN(QuorvModel *model, int location, void *context) {
  TlvContext &t = *static_cast<TlvContext *>(context);
  if (model != t.libModel) {
    letHostRun();
    return 0;
  }
  TlvProgressBlock &p = t.progress;
  int32_t value = 0;
  if (APIGETCALLBACKINFO(model, location, QV_IINFO_GEN_NONZ_TTL, &value) == 0)
    p.nonzeros = value - t.extraVarCount > 0 ? value - t.extraVarCount : 0;
  if (APIGETCALLBACKINFO(model, location, QV_IINFO_GEN_NONZ_NL, &value) == 0) p.nlNonzeros = value;
  if (APIGETCALLBACKINFO(model, location, QV_IINFO_GEN_ROW_NL, &value) == 0) p.nlRows = value;
  if (APIGETCALLBACKINFO(model, location, QV_IINFO_GEN_VAR_NL, &value) == 0) p.nlVars = value;
  double percent = 0.0;
  if (APIGETCALLBACKINFO(model, location, QV_DINFO_GEN_PERCENT, &percent) == 0)
    t.progressValues[4] = percent;
  int32_t shown = static_cast<int32_t>(t.progressValues[4]);
  QVBUPDT(&shown);
  p.genPhase = location == kGenProcessing ? 2
               : location == kGenStart    ? 1
               : location == kGenEnd      ? 3
                                          : 0;
  hostServices().WATSUPGEN(&t.HostHandle, &p, t.progressValues);
  p.genPhase = 0;
  return stopAnswer(t);
}

int TELVCALLBACKSOLVE(QuorvModel *model, int location, void *context) {
  TlvContext &t = *static_cast<TlvContext *>(context);
  TlvProgressBlock &p = t.progress;
  double *d = t.progressValues;
  p.solverKind = t.solverKind;
  p.modelClass = t.genModelClass;
  int32_t value = 0;
  double real = 0.0;
  if (APIGETQUICKBACKINFO(model, location, QV_IINFO_CUR_STATUS, &value) == 0) {
    t.solverStatus = value;
    p.status = value;
  }
  if (APIGETQUICKBACKINFO(model, location, QV_IINFO_CUR_ITER, &value) == 0) p.iterations = value;
  if (APIGETQUICKBACKINFO(model, location, QV_DINFO_SUB_PINF, &real) == 0) d[0] = real;
  if (t.genHasObjective != 0 && APIGETQUICKBACKINFO(model, location, QV_DINFO_SUB_OBJ, &real) == 0)
    d[1] = real;
  if (t.solverKind == 5) {
    if (APIGETINFO(model, QV_IINFO_IIS_ACT_NODE, &value) == 0) p.branches = value;
    if (APIGETINFO(t.libModel, QV_IINFO_IIS_TOT_TIME, &value) == 0) p.activeNodes = value;
    if (APIGETCALLBACKINFO(model, location, QV_DINFO_CUR_BEST_BOUND, &real) == 0) d[2] = real;
    if (APIGETCALLBACKINFO(model, location, QV_DINFO_CUR_OBJ, &real) == 0) d[3] = real;
  } else if (isSearchKind(t.solverKind)) {
    // The search's step count is a current-search item: only the quick
    // query answers it (the plain callback query gives "not available"), and
    // it is the branch count of a MIP or global search and the count of
    // local solves of the multistart.
    if (APIGETQUICKBACKINFO(model, location, QV_IINFO_CUR_BRANCH_COUNT, &value) == 0)
      p.branches = value;
    if (APIGETCALLBACKINFO(model, location, QV_DINFO_CUR_OBJ, &real) == 0) d[3] = real;
    if (APIGETCALLBACKINFO(model, location, QV_DINFO_CUR_BEST_BOUND, &real) == 0) d[2] = real;
    if (t.solverKind != 2 &&
        APIGETCALLBACKINFO(model, location, QV_IINFO_CUR_ACTIVE_COUNT, &value) == 0)
      p.activeNodes = value;
  } else {
    p.branches = -1;
    d[2] = 0.0;
    p.activeNodes = -1;
    d[3] = 0.0;
  }
  if (t.genModelClass > 0 && p.flag == 1) d[1] = d[3];
  if (p.status < 1 || p.status > 14) p.status = kStatusUnknown;
  hostServices().NWATSUPC(&t.HostHandle, &p, d);
  return stopAnswer(t);
}

void SETMODELSTATUS(TlvContext &t) {
  int32_t status = 0;
  const int32_t id = t.genIntegerCount > 0 ? QV_IINFO_MIP_STATUS : QV_IINFO_MODEL_STATUS;
  if (APIGETINFO(t.libModel, id, &status) != 0) return;
  if (status == 13 || status == 14) status = kStatusUnknown;
  if (status == 7 || status == 2) status = kStatusOptimal;
  if (t.genHasObjective == 0 && (status == 8 || status == kStatusOptimal))
    status = kStatusFeasible;
  if (status == kStatusInfeasibleOrUnbounded && t.settledMipStatus != 0) status = t.settledMipStatus;
  t.solverStatus = status;
  t.progress.status = status;
}

void UPDATEFINALSOLUTIONSTATUS(TlvContext &t) {
  t.progress.flag = 1;
  t.progress.retrieving = 0;
  SETMODELSTATUS(t);
  if (isSearchKind(t.solverKind)) t.progressValues[1] = t.progressValues[3];
  hostServices().NWATSUPC(&t.HostHandle, &t.progress, t.progressValues);
  t.progress.flag = 0;
}

void RESETSOLVERSTATUS(TlvContext &t) {
  t.objectiveValue = 0.0;
  t.bestBound = 0.0;
  t.settledMipStatus = 0;
  TlvProgressBlock &p = t.progress;
  p.status = p.flag = p.solverKind = p.iterations = p.stopRequest = 0;
  p.genPhase = p.retrieving = p.reserved13 = p.modelClass = p.debugWord = 0;
  p.branches = -1;
  p.activeNodes = -1;
  double *d = t.progressValues;
  d[0] = d[1] = d[2] = d[3] = d[5] = t.infinity;
  d[4] = 0.0;
}

}  // namespace telvar
