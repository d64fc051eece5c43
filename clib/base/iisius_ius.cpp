// The unboundedness analysis: the columns of the ray that the primal simplex
// found when it stopped on an unbounded LP, the sufficient ones (those whose
// fixing at zero ends the unboundedness) first.
#include <algorithm>

#include "api_guard.h"
#include "callback.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"
#include "solver_hooks.h"

// Takes a ray that the simplex still holds, or solves the model to get one, and writes its columns
// to colList. If asked, it then tests each column and gathers the sufficient ones at the front.
int ius_search(QuorvModel* model, int* nSuf, int* nIus, int* colList) {
  *nSuf = 0;
  *nIus = 0;
  const int n = model->numCols;
  int level = 0;
  QVgetModelIntParameter(model, QV_IPARAM_IUS_ANALYZE_LEVEL, &level);
  const SimplexHooks& hooks = solver_hooks().simplex;
  const SimplexWork* spx = model->spxWork;
  if (!hooks.holdsRay(spx)) {
    int status = 0;
    const int rc = QVoptimize(model, 1, &status);
    if (rc != 0) return rc;
    // Only an unbounded solve leaves a ray to read.
    if (status != QV_STATUS_UNBOUNDED) return QVERR_NOT_AVAILABLE;
    // The solve may have created or replaced the simplex work, so the pointer is read again.
    spx = model->spxWork;
  }
  if (spx == nullptr) return QVERR_NOT_AVAILABLE;
  *nIus = hooks.rayColumns(spx, n, colList);

  // Without bit 8 no column is tested: the list stays in ray order and the sufficient count stays
  // zero.
  if ((level & 8) == 0) return QVERR_OK;
  // Before each pass, entries 0 to nSuf - 1 are sufficient, those from there to p - 1 were tested
  // and are not, and those from p on are untested.
  for (int p = 0; p < *nIus; ++p) {
    int j = colList[p];
    // The column's own bounds are kept here so that it can be released again before the next one
    // is tested.
    double lo = model->lower[j], up = model->upper[j], zero = 0.0;
    if (QVmodifyLowerBounds(model, 1, &j, &zero) != 0 ||
        QVmodifyUpperBounds(model, 1, &j, &zero) != 0)
      return QVERR_INTERNAL;
    int status = 0;
    const int rc = QVoptimize(model, 1, &status);
    if (rc == 0) QVgetInfo(model, QV_IINFO_MODEL_STATUS, &status);
    // Status 2 makes the column sufficient, while 3, 4 and 9 leave it merely in the ray. An error
    // or any other status ends the testing.
    const bool stop = rc != 0 || !(status == 2 || status == 3 || status == 4 || status == 9);
    if (!stop && status == 2) {
      // Shifts the tested but insufficient columns up by one and puts j behind the sufficient
      // ones, keeping the order of both groups. With list 5, 8, 2, one sufficient column and p =
      // 2, the result is 5, 2, 8.
      for (int t = p; t > *nSuf; --t) colList[t] = colList[t - 1];
      colList[*nSuf] = j;
      ++*nSuf;
    }
    // The bounds go back before stop is looked at, so leaving the loop early doesn't leave a
    // column fixed.
    if (QVmodifyLowerBounds(model, 1, &j, &lo) != 0 ||
        QVmodifyUpperBounds(model, 1, &j, &up) != 0)
      return QVERR_INTERNAL;
    if (stop) break;
  }
  return QVERR_OK;
}

int ius_find(QuorvModel* model, int level) {
  if (model->sol == nullptr) return QVERR_NOT_AVAILABLE;
  const int ps = model->sol->primalStatus;
  // These primal statuses are turned away before a result record is created or a parameter
  // changed.
  if (ps == 1 || ps == 2 || ps == 3) return QVERR_NOT_AVAILABLE;
  if (model_new_ius_record(model) != 0) return QVERR_NO_MEMORY;
  IusResult* r = model->iusResult;
  QVsetModelIntParameter(model, QV_IPARAM_SOLVER_IUSOL, 1);
  int code = QVsetModelIntParameter(model, QV_IPARAM_IUS_ANALYZE_LEVEL, level);
  if (code != 0) return code;
  r->searchRunning = 1;
  const Timestamp start = timer_now();
  int method = 0;
  QVgetModelIntParameter(model, QV_IPARAM_IIS_METHOD, &method);
  // Only methods 0 and 5 lead to the ray search. Any other is reported as not supported, but still
  // passes through the closing steps below.
  if (method == 0 || method == 5) code = ius_search(model, &r->numSufCols, &r->numIusCols, r->iusCols);
  else code = QVERR_NOT_SUPPORTED;
  if (code == 0) QVgetModelIntParameter(model, QV_IPARAM_IUS_ANALYZE_LEVEL, &r->analyzeLevel);
  runctl_check_progress(model, model->sol != nullptr ? model->sol->startTime : start, -1,
                        CB_LOC_SOLVE_END, 1);
  int printLevel = 0;
  QVgetModelIntParameter(model, QV_IPARAM_IIS_PRINT_LEVEL, &printLevel);
  // The summary is printed for failed searches too, and its title then calls the results partial.
  if (printLevel >= 1)
    iis_logf(model,
             "\n*** %s ***\n\nNumber of necessary  columns = %8d \nNumber of sufficient columns = "
             "%8d \nSimplex iters                = %8d (%d)\nBarrier iters                = "
             "%8d\nNonlinear iters              = %8d\nNumber of nodes              = %8d\nTime "
             "(sec.)                  = %8d\n\n",
             code == 0 ? " IUS final results   " : "IUS (partial) results", r->numIusCols,
             r->numSufCols, r->simIter, 0, r->barIter, r->nlpIter,
             std::max({r->lpCount, r->nlpCount, r->mipCount}), timer_copy(r->totTime));
  r->searchRunning = 0;
  return code;
}

namespace {

// Checks that the last solve left a status worth analysing. Models with integer columns are judged
// by the MIP status, others by the model status.
int find_ius(QuorvModel* model, int level) {
  int n = 0, nBin = 0, nInt = 0;
  if (QVgetInfo(model, QV_IINFO_NUM_VARS, &n) != 0 || QVgetInfo(model, QV_IINFO_NUM_BIN, &nBin) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_INT, &nInt) != 0)
    return QVERR_INTERNAL;
  int status = 0;
  if (nBin + nInt > 0) {
    if (model->mipsol == nullptr) return QVERR_NOT_AVAILABLE;
    QVgetInfo(model, QV_IINFO_MIP_STATUS, &status);
  } else {
    if (model->sol == nullptr) return QVERR_NOT_AVAILABLE;
    QVgetInfo(model, QV_IINFO_MODEL_STATUS, &status);
  }
  if (status == 1 || status == 2 || status == 3 || status == 5 || status == 6 || status == 8)
    return QVERR_NOT_AVAILABLE;
  const int code = ius_find(model, level);
  // Only a search that was really started records its code on the model. The refusals above return
  // without touching lastError.
  model->lastError = code;
  if (model->iusResult != nullptr) model->iusResult->resultCode = code;
  return code;
}

}  // namespace

extern "C" int QVfindIUS(QuorvModel* model, int level) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  // The null test stays outside the guard, and the work runs inside it.
  return api_guarded([&] { return find_ius(model, level); });
}

extern "C" int QVfindIUS_ref(QuorvModel** model, int* level) {
  if (model == nullptr || level == nullptr) return QVERR_NULL_POINTER;
  // Only the two outer pointers are checked here. A null model behind the first is caught by
  // QVfindIUS.
  return QVfindIUS(*model, *level);
}
