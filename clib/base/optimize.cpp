// QVoptimize: the one entry through which a model's continuous problem is
// solved. It settles what every solve shares (the solution record, the start
// time, the random generator, the cut rows of the MIP search, the final
// status and callback) and leaves the solving to one frame.
#include "optimize.h"

#include <cfenv>
#include <new>

#include "bnb/bnbsolve_params.h"
#include "callback.h"
#include "dual_model.h"
#include "clib/nlp/gop_params.h"
#include "clib/nlp/nlp_params.h"
#include "clib/simplex/spx_params.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "query_release.h"
#include "rng.h"
#include "solve_frames.h"
#include "timer.h"

namespace {

// QV_IPARAM_PROB_TO_SOLVE value that asks for a solve through the dual model.
constexpr int32_t kSolveDualModel = 2;
// QV_IPARAM_DECOMPOSITION_TYPE value of the decomposition into independent
// blocks.
constexpr int kDecomposeTotal = 2;
// QV_IPARAM_NLP_SOLVER values of the nonlinear solvers.
constexpr int32_t kNlpSolverConopt = 4;
constexpr int32_t kNlpSolverConopt3 = 7;
constexpr int32_t kNlpSolverMultistart = 9;

// The model's class counts.
struct ModelClass {
  int32_t rows;
  int32_t cols;
  int32_t qc;      // quadratic terms
  int32_t cone;    // cone members
  int32_t nlp;     // nonlinear nonzeros, objective included
  int32_t asLp;    // QV_IPARAM_NLP_SOLVE_AS_LP
};

ModelClass classify(const QuorvModel* m) {
  ModelClass c{};
  c.rows = m->numRows;
  c.cols = m->numCols;
  c.qc = m->numQcNonzeros;
  c.cone = m->numConeNonzeros;
  c.nlp = m->numNlpNonzeros + m->numNlpObjNonzeros;
  c.asLp = m->NLPPam != nullptr ? m->NLPPam->NLP_SOLVE_AS_LP : 0;
  return c;
}

// The frame that the model's class and the method call for.
int dispatch(QuorvModel* m, int method) {
  const ModelClass c = classify(m);
  if ((c.rows == 0 && c.qc + c.cone == 0 && (c.nlp == 0 || c.asLp != 0)) || c.cols == 0)
    return optimize_trivial(m);
  if ((c.qc + c.cone == 0 && c.nlp == 0) || c.asLp != 0) return optimize_presolved_lp(m, method);
  if (c.qc != 0) return optimize_presolved_nlp(m, method);
  if (c.nlp != 0) {
    if (method != 0 && method != 4) return QVERR_SOLVER_TYPE;
    const int32_t solver = m->NLPPam != nullptr ? m->NLPPam->NLP_SOLVER : 0;
    if (solver == kNlpSolverConopt || solver == kNlpSolverConopt3 ||
        solver == kNlpSolverMultistart)
      return optimize_presolved_nlp(m, solver);
    return QVERR_SOLVER_TYPE;
  }
  // Cones only.
  if (m->qcStoreDirty != 0) (void)model_compact_qc_store(m);
  if (method != 0 && method != 3) return QVERR_SOLVER_TYPE;
  // The barrier of the interior-point kit is not part of the library yet.
  return QVERR_NOT_SUPPORTED;
}

int optimize(QuorvModel* model, int method, int* status) {
  const Timestamp entry = timer_now();
  if (model == nullptr) return QVERR_NULL_POINTER;
  CutPool* const entryPool = model->cutPool;
  const int32_t entryAttached = model->cutRowsAttached;

  mem_release(&model->colScratch);
  model->colScratchCap = 0;

  if (model->loadState == QV_STATUS_UNLOADED) {
    model->lastError = QVERR_NOT_LOADED;
    return QVERR_NOT_LOADED;
  }
  model->lastError = QVERR_OK;
  LpParamBlock* p = model->LPPam;
  if (p == nullptr) {
    model->lastError = QVERR_INTERNAL;
    return QVERR_INTERNAL;
  }

  int result = QVERR_OK;
  const bool mipActive = p->mipActive != 0;
  if (entryAttached == 0 && mipActive) {
    // The MIP search's cut rows join the model's LP here. The cut pool holds
    // no rows yet (bnb/cutpool_placeholder.cpp), so there is nothing to
    // attach; the pool stays hidden for the rest of the call all the same.
    model->cutPool = nullptr;
  }

  if (status != nullptr) *status = QV_STATUS_UNKNOWN;
  // A basis loaded since the last solve (basic status 14) is the one the
  // simplex starts from; the record's fresh statuses must not hide it.
  const bool loadedBasis = model->sol != nullptr && model->sol->basicStatus == QV_STATUS_LOADED;
  result = model_ensure_solution(model);
  if (result == QVERR_OK) {
    LpSolution* sol = model->sol;
    if (loadedBasis) sol->basicStatus = QV_STATUS_LOADED;
    sol->model_status = QV_STATUS_UNKNOWN;
    sol->startTime = timer_now();
    if (p->flagInnerNlp >= 0) {
      sol->method = 0;
      sol->barIter = 0;
      sol->simIter = 0;
      if (p->flagInnerNlp == 0 && p->flagDualModel == 0) {
        sol->nlpIter = 0;
        sol->carryNlpIter = 0;
        sol->carryBarIter = 0;
        sol->carrySimIter = 0;
      }
    }
    sol->ipmStatus = QV_STATUS_UNLOADED;
    if (sol->primalStatus != QV_STATUS_UNLOADED) {
      sol->primalStatus = QV_STATUS_LOADED;
      sol->dualStatus = QV_STATUS_LOADED;
    }
    // The MIP search keeps drawing from its own sequence across its LPs.
    if (!mipActive) qv_srand(1);

    const ModelClass c = classify(model);
    if (p->probToSolve == kSolveDualModel && method != 3) {
      model->cutPool = entryPool;
      if ((c.qc != 0 || c.nlp != 0) && c.asLp == 0) {
        model->lastError = QVERR_SOLVER_TYPE;
        return QVERR_SOLVER_TYPE;
      }
      return optimize_solve_via_dual(model, method, status);
    }

    bool done = false;
    if (p->flagInnerNlp == 0 && !mipActive && model->blockNumber == 0) {
      int solved = 0;
      result = optimize_try_decomposition(model, method, &solved);
      done = result != QVERR_OK || solved != 0;
    }
    if (!done) result = dispatch(model, method);
  }

  // End steps.
  model->cutPool = entryPool;
  // A solver that stopped on an interrupt or a callback's request left 2023.
  if (model->lastError == QVERR_INTERRUPT) {
    model->lastError = QVERR_INTERRUPT;
    result = QVERR_INTERRUPT;
  } else if (result != QVERR_OK) {
    model->lastError = result;
  }
  if (model->sol != nullptr) {
    model->sol->elapsed = timer_diff(timer_now(), entry);
    if (status != nullptr) *status = model->sol->model_status;
  }
  std::feclearexcept(FE_ALL_EXCEPT);

  const bool workingModel = model->GOPPam != nullptr && model->GOPPam->workingModel != 0;
  if (model->callback != nullptr && model->sol != nullptr && model->iisResult == nullptr &&
      model->iusResult == nullptr && model->inMultistart == 0 && !workingModel &&
      p->flagDualModel == 0 && p->mipActive == 0 && p->flagInnerNlp == 0) {
    model->sol->inCallback = 1;
    (void)runctl_check_progress(model, model->sol->startTime, -1, CB_LOC_SOLVE_END, 1);
    model->sol->inCallback = 0;
  }
  return result;
}

}  // namespace

int optimize_try_decomposition(QuorvModel* model, int method, int* done) {
  *done = 0;
  int type = 0;
  if (QVgetModelIntParameter(model, QV_IPARAM_DECOMPOSITION_TYPE, &type) != QVERR_OK)
    return QVERR_OK;
  if (type != kDecomposeTotal) return QVERR_OK;
  const int r = optimize_decompose(model, method, kDecomposeTotal);
  if (r != QVERR_OK) return r;
  *done = model->sol != nullptr && model->sol->primalStatus != QV_STATUS_UNKNOWN ? 1 : 0;
  return QVERR_OK;
}

int optimize_decompose(QuorvModel* model, int /*method*/, int type) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (type != kDecomposeTotal) return QVERR_DECOMPOSITION_TYPE;
  // The block models are built by the MIP decomposition, which is not part
  // of the library yet.
  return QVERR_NOT_SUPPORTED;
}

extern "C" QV_API int QVoptimize(QuorvModel* pModel, int nMethod, int* pnStatus) {
  try {
    return optimize(pModel, nMethod, pnStatus);
  } catch (const std::bad_alloc&) {
    if (pModel != nullptr) pModel->lastError = QVERR_NO_MEMORY;
    return QVERR_NO_MEMORY;
  } catch (...) {
    if (pModel != nullptr) pModel->lastError = QVERR_INTERNAL;
    return QVERR_INTERNAL;
  }
}
