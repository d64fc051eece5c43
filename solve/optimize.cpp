// QVoptimize: the one entry through which a model's continuous problem is
// solved. It settles what every solve shares (the solution record, the start
// time, the random generator, the cut rows of the MIP search, the final
// status and callback) and leaves the solving to one frame.
#include "optimize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <new>

#include "clib/base/bnbdec_build.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/cutpool.h"
#include "clib/base/dual_model.h"
#include "clib/base/fpflags.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/query_release.h"
#include "clib/base/qverr.h"
#include "clib/base/rng.h"
#include "clib/base/timer.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "solve/solve_class.h"
#include "clib/base/model_numbers.h"

namespace {

// QV_IPARAM_PROB_TO_SOLVE value that asks for a solve through the dual model.
constexpr int32_t kSolveDualModel = 2;
// QV_IPARAM_DECOMPOSITION_TYPE value of the decomposition into independent
// blocks.
constexpr int kDecomposeTotal = 2;
// Solves run on this thread inside a search of a linearized model's
// integers; their own solves are the search's and go to the frames.
thread_local int linearizedSearchDepth = 0;

// A model whose load added integer columns for its nonlinear rows (the
// linearization's binaries): its continuous problem is only the one given
// when those columns are integer, so it is solved through the MIP search.
bool needs_linearized_search(const QuorvModel* m, const LpParamBlock* p) {
  if (m->instr == nullptr || m->instrLoaded == 0 || m->lnzIntsAdded <= 0) return false;
  if (linearizedSearchDepth > 0 || p->mipActive != 0 || p->flagInnerNlp != 0 ||
      p->flagDualModel != 0 || m->inMultistart != 0)
    return false;
  if (m->GOPPam != nullptr && m->GOPPam->workingModel != 0) return false;
  return m->NLPPam == nullptr || m->NLPPam->NLP_SOLVE_AS_LP == 0;
}

// Largest violation of the rows by slacks (right-hand side minus activity).
double largest_row_violation(const QuorvModel* m, const double* slacks) {
  double worst = 0.0;
  for (int32_t i = 0; i < m->numRows; ++i) {
    const char type = m->rowTypes != nullptr ? m->rowTypes[i] : 'N';
    const double s = slacks[i];
    double v = 0.0;
    if (type == 'E')
      v = std::fabs(s);
    else if (type == 'L')
      v = -s;
    else if (type == 'G')
      v = s;
    worst = std::max(worst, v);
  }
  return worst;
}

bool usable_mip_status(int s) {
  return s == QV_STATUS_GLOBAL_OPTIMUM || s == QV_STATUS_OPTIMUM || s == QV_STATUS_FEASIBLE ||
         s == QV_STATUS_LOCAL_OPTIMUM;
}

// The continuous problem of a model whose linearization added integers: the
// MIP search runs with the linearization's integer columns integer and the
// model's own integer columns continuous (the continuous problem relaxes
// them), and its point, with the duals of the re-solve at that point's
// integers, becomes the model's solution. Returns 0 or an error code.
int optimize_linearized(QuorvModel* m) {
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  // The model's own columns come first; the linearization's follow them.
  const int32_t own = std::clamp(m->lnzColsBefore, 0, n);
  std::vector<char> keptTypes;
  if (m->colTypes != nullptr) {
    keptTypes.assign(m->colTypes, m->colTypes + n);
    for (int32_t j = 0; j < own; ++j) m->colTypes[j] = 'C';
  }
  ++linearizedSearchDepth;
  int mipStatus = QV_STATUS_UNKNOWN;
  int rc = QVsolveMIP(m, &mipStatus);
  const MipSolution* mip = m->mipsol;
  std::vector<double> x, duals, redcosts;
  std::vector<int> colBasis, rowBasis;
  bool haveDuals = false;
  if (mip != nullptr && usable_mip_status(mip->MIPstatus) && mip->x != nullptr) {
    mipStatus = mip->MIPstatus;
    x.assign(mip->x, mip->x + n);
    duals.assign(static_cast<size_t>(rows) + 1, 0.0);
    redcosts.assign(static_cast<size_t>(n) + 1, 0.0);
    colBasis.assign(static_cast<size_t>(n) + 1, 0);
    rowBasis.assign(static_cast<size_t>(rows) + 1, 0);
    std::vector<double> resolved(static_cast<size_t>(n) + 1, 0.0);
    haveDuals = rc == QVERR_OK &&
                QVgetDualMIPsolution(m, resolved.data(), duals.data(), redcosts.data(),
                                     colBasis.data(), rowBasis.data()) == QVERR_OK;
  }
  --linearizedSearchDepth;
  if (!keptTypes.empty()) std::copy(keptTypes.begin(), keptTypes.end(), m->colTypes);

  const int ensured = model_ensure_solution(m);
  if (ensured != QVERR_OK) return ensured;
  LpSolution* sol = m->sol;
  if (mip != nullptr) {
    sol->simIter = mip->sim_iter;
    sol->barIter = mip->bar_iter;
    sol->nlpIter = mip->nlp_iter;
  }
  if (x.empty()) {
    // No point: the search's verdict (infeasible, unbounded, unknown).
    const bool known = mipStatus == QV_STATUS_INFEASIBLE || mipStatus == QV_STATUS_UNBOUNDED ||
                       mipStatus == QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
    const int s = known ? mipStatus : QV_STATUS_UNKNOWN;
    sol->model_status = s;
    sol->primalStatus = s;
    sol->dualStatus = QV_STATUS_UNLOADED;
    sol->basicStatus = QV_STATUS_UNLOADED;
    return rc;
  }
  std::copy(x.begin(), x.end(), sol->x);
  int errors = 0;
  std::vector<double> slacks(static_cast<size_t>(rows) + 1, 0.0);
  (void)QVcalSlacks(m, sol->x, slacks.data(), &errors, 0, 0);
  std::copy(slacks.begin(), slacks.begin() + rows, sol->slacks);
  int objErrors = 0;
  sol->pobj = QVcalObjective(m, sol->x, &objErrors);
  sol->pinfeas = largest_row_violation(m, slacks.data());
  sol->dobj = sol->pobj;
  sol->model_status = mipStatus;
  sol->primalStatus = mipStatus;
  if (haveDuals) {
    std::copy(duals.begin(), duals.begin() + rows, sol->duals);
    std::copy(redcosts.begin(), redcosts.begin() + n, sol->redcosts);
    std::copy(colBasis.begin(), colBasis.begin() + n, sol->colBasis);
    std::copy(rowBasis.begin(), rowBasis.begin() + rows, sol->rowBasis);
    sol->dualStatus = mipStatus;
    sol->basicStatus = QV_STATUS_LOADED;
  } else {
    std::fill(sol->duals, sol->duals + rows, 0.0);
    std::fill(sol->redcosts, sol->redcosts + n, 0.0);
    sol->dualStatus = QV_STATUS_UNLOADED;
    sol->basicStatus = QV_STATUS_UNLOADED;
  }
  return rc;
}

// The routes a solve may take before its class's frame.
enum class Routes {
  // A model solved on its own: the dual model, the search of a linearized
  // model's integers, the decomposition into blocks.
  kAll,
  // The MIP search's relaxation: only the dual model that the model's own
  // setting asks for. The search of a linearized model's integers and the
  // decomposition would put another search or the blocks of the working
  // model in the place of the relaxation the search asked for.
  kSearchLp,
};

int optimize(QuorvModel* model, int method, int* status, Routes routes) {
  const Timestamp entry = timer_now();
  if (model == nullptr) return QVERR_NULL_POINTER;
  CutPool* entryPool = model->cutPool;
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
  bool attachedHere = false;
  if (entryAttached == 0 && mipActive) {
    // The MIP search's cut rows join the model's LP here, after its own
    // rows; the pool stays hidden while the rows stand in the model, so that
    // the solution arrays are not sized for the cuts twice.
    const int rc = cutpool_attach_to_lp(model);
    if (rc != QVERR_OK) {
      model->lastError = rc;
      return rc;
    }
    attachedHere = model->cutRowsAttached != 0;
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

    const ModelCounts c = solve_class_counts(model);
    if (p->probToSolve == kSolveDualModel && method != 3) {
      model->cutPool = entryPool;
      if (attachedHere) cutpool_detach_from_lp(model);
      if ((c.qc != 0 || c.nlp != 0) && c.asLp == 0) {
        model->lastError = QVERR_SOLVER_TYPE;
        return QVERR_SOLVER_TYPE;
      }
      return optimize_solve_via_dual(model, method, status);
    }

    bool done = false;
    const bool onItsOwn = routes == Routes::kAll;
    if (onItsOwn && needs_linearized_search(model, p)) {
      result = optimize_linearized(model);
      // The search keeps a cut pool of its own making on the model.
      entryPool = model->cutPool;
      done = true;
    }
    if (onItsOwn && !done && p->flagInnerNlp == 0 && !mipActive && model->blockNumber == 0) {
      int solved = 0;
      result = optimize_try_decomposition(model, method, &solved);
      done = result != QVERR_OK || solved != 0;
    }
    if (!done) result = solve_class_dispatch(model, method);
  }

  // End steps.
  model->cutPool = entryPool;
  if (attachedHere) cutpool_detach_from_lp(model);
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
  fp_clear_flags();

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
  int solved = 0;
  const int r = optimize_decompose(model, method, kDecomposeTotal, &solved);
  if (r != QVERR_OK) return r;
  // A model that was not decomposed goes on to the frames.
  *done = solved != 0 && model->sol != nullptr && model->sol->primalStatus != QV_STATUS_UNKNOWN
              ? 1
              : 0;
  return QVERR_OK;
}

namespace {

void decompose_log(QuorvModel* m, const std::string& text) {
  if (m->logDispatch == nullptr) return;
  std::string copy(text);
  m->logDispatch(m, copy.data(), m->logData);
}

// Copies the solution of a block model into the model, column by column and
// row by row through their names.
void merge_block_solution(QuorvModel* model, QuorvModel* block) {
  LpSolution* to = model->sol;
  const LpSolution* from = block->sol;
  for (int32_t j = 0; j < block->numCols; ++j) {
    int32_t at = -1;
    if (block->colNames == nullptr || block->colNames[j] == nullptr) continue;
    if (QVgetVariableIndex(model, block->colNames[j], &at) != QVERR_OK || at < 0) continue;
    to->x[at] = from->x[j];
    to->redcosts[at] = from->redcosts[j];
    to->colBasis[at] = from->colBasis[j];
  }
  for (int32_t i = 0; i < block->numRows; ++i) {
    int32_t at = -1;
    if (block->rowNames == nullptr || block->rowNames[i] == nullptr) continue;
    if (QVgetConstraintIndex(model, block->rowNames[i], &at) != QVERR_OK || at < 0) continue;
    to->slacks[at] = from->slacks[i];
    to->duals[at] = from->duals[i];
    to->rowBasis[at] = from->rowBasis[i];
  }
}

}  // namespace

int optimize_decompose(QuorvModel* model, int method, int type, int* solved) {
  if (solved != nullptr) *solved = 0;
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (type != kDecomposeTotal) return QVERR_DECOMPOSITION_TYPE;
  int n = 0, m = 0, qc = 0, cone = 0, nlp = 0, nlpObj = 0, varNames = 0, conNames = 0;
  int rc = QVgetDimensions(model, &n, &m, nullptr, nullptr, &qc, &cone, &nlp, &nlpObj, &varNames,
                           &conNames, nullptr);
  if (rc != QVERR_OK) return rc;
  if (qc != 0 || cone != 0 || nlp != 0 || nlpObj != 0) return QVERR_OK;
  // The blocks' solutions find their places in the model by name; a model
  // without names is solved whole.
  if (varNames <= 0 || conNames <= 0) return QVERR_OK;

  int printLevel = 0;
  (void)QVgetModelIntParameter(model, QV_IPARAM_LP_PRINTLEVEL, &printLevel);
  std::vector<int> rowBlock(static_cast<size_t>(m) + 1);
  std::vector<int> colBlock(static_cast<size_t>(n) + 1);
  rc = QVfindBlockStructure(model, 0, kDecomposeTotal);
  if (rc != QVERR_OK) return rc;
  int blocks = 0;
  int structType = 0;
  rc = QVgetBlockStructure(model, &blocks, rowBlock.data(), colBlock.data(), &structType);
  if (rc != QVERR_OK) return rc;
  if (blocks < 2) {
    if (printLevel > 0 && model->logDispatch != nullptr)
      decompose_log(model, "\nModel is not totally decomposable.\n");
    return QVERR_OK;
  }

  LpSolution* sol = model->sol;
  if (sol == nullptr) return QVERR_INTERNAL;
  int32_t barTotal = 0, simTotal = 0, nlpTotal = 0;
  for (int b = 1; b <= blocks; ++b) {
    int created = 0;
    QuorvModel* part = QVcreateModel(model->env, &created);
    if (part == nullptr) return created != QVERR_OK ? created : QVERR_NO_MEMORY;
    part->callback = model->callback;
    part->callbackData = model->callbackData;
    part->logFunc = model->logFunc;
    part->logData = model->logData;
    part->logDispatch = model->logDispatch;
    part->mipCallback = model->mipCallback;
    part->mipCallbackData = model->mipCallbackData;
    part->objPrintMul = model->objPrintMul;
    int v = 0;
    if (QVgetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, &v) == QVERR_OK)
      (void)QVsetModelIntParameter(part, QV_IPARAM_LP_PRELEVEL, v);
    if (QVgetModelIntParameter(model, QV_IPARAM_MIP_TIMLIM, &v) == QVERR_OK)
      (void)QVsetModelIntParameter(part, QV_IPARAM_MIP_TIMLIM, v);
    if (QVgetModelIntParameter(model, QV_IPARAM_NLP_ITRLMT, &v) == QVERR_OK)
      (void)QVsetModelIntParameter(part, QV_IPARAM_NLP_ITRLMT, v);
    rc = bnbdec_build_block_model(model, part, b, 1);
    if (rc != QVERR_OK) {
      (void)QVdeleteModel(&part);
      return rc;
    }
    if (printLevel > 0 && model->logDispatch != nullptr) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "\n\nSolving subproblem %d\n", b);
      decompose_log(model, buf);
    }
    (void)QVsetModelIntParameter(part, QV_IPARAM_LP_PRINTLEVEL, printLevel);
    const int r = QVoptimize(part, method, nullptr);
    if (r == QVERR_NO_MEMORY || r == QVERR_INTERNAL ||
        ((r == QVERR_TIME_LIMIT || r == QVERR_INTERRUPT) && b != blocks)) {
      (void)QVdeleteModel(&part);
      return r;
    }
    const LpSolution* ps = part->sol;
    if (ps == nullptr) {
      (void)QVdeleteModel(&part);
      return r != QVERR_OK ? r : QVERR_INTERNAL;
    }
    sol->primalStatus = ps->primalStatus;
    sol->basicStatus = ps->basicStatus;
    sol->dualStatus = ps->dualStatus;
    sol->model_status = ps->primalStatus;
    if (ps->primalStatus != QV_STATUS_GLOBAL_OPTIMUM && ps->primalStatus != QV_STATUS_OPTIMUM &&
        ps->primalStatus != QV_STATUS_FEASIBLE && ps->primalStatus != QV_STATUS_LOCAL_OPTIMUM) {
      (void)QVdeleteModel(&part);
      // The block settled the model (infeasible or unbounded): it counts
      // as solved by the decomposition.
      if (solved != nullptr) *solved = 1;
      return r;
    }
    barTotal += ps->barIter;
    simTotal += ps->simIter;
    nlpTotal += ps->nlpIter;
    sol->pobj += ps->pobj;
    sol->dobj += ps->dobj;
    sol->pinfeas += ps->pinfeas;
    sol->dinfeas += ps->dinfeas;
    merge_block_solution(model, part);
    (void)QVdeleteModel(&part);
  }

  // The linking part: empty rows and columns of no block.
  for (int32_t j = 0; j < n; ++j) {
    if (colBlock[static_cast<size_t>(j)] != 0) continue;
    sol->redcosts[j] = model->objCoef[j];
    if (model->lower[j] > -MODEL_NUMBER_INFINITY)
      sol->colBasis[j] = -1;
    else if (model->upper[j] >= MODEL_NUMBER_INFINITY)
      sol->colBasis[j] = -3;
    else
      sol->colBasis[j] = -2;
  }
  for (int32_t i = 0; i < m; ++i) {
    if (rowBlock[static_cast<size_t>(i)] != 0) continue;
    sol->slacks[i] = 0.0;
    sol->duals[i] = 0.0;
    sol->rowBasis[i] = 0;
  }
  if (printLevel > 0 && model->logDispatch != nullptr)
    decompose_log(model, "\n\nBuilding solution for the original model.\n\n");

  int keptType = kDecomposeTotal;
  (void)QVgetModelIntParameter(model, QV_IPARAM_DECOMPOSITION_TYPE, &keptType);
  (void)QVsetModelIntParameter(model, QV_IPARAM_DECOMPOSITION_TYPE, 1);
  int status = 0;
  rc = QVoptimize(model, 0, &status);
  if (rc == QVERR_OK && model->sol != nullptr) {
    model->sol->barIter += barTotal;
    model->sol->simIter += simTotal;
    model->sol->nlpIter += nlpTotal;
  }
  (void)QVsetModelIntParameter(model, QV_IPARAM_DECOMPOSITION_TYPE, keptType);
  if (solved != nullptr) *solved = 1;
  return rc;
}

namespace {

// A solve that throws ends with 2001 or 2015, kept as the model's last error.
int optimize_guarded(QuorvModel* model, int method, int* status, Routes routes) {
  try {
    return optimize(model, method, status, routes);
  } catch (const std::bad_alloc&) {
    if (model != nullptr) model->lastError = QVERR_NO_MEMORY;
    return QVERR_NO_MEMORY;
  } catch (...) {
    if (model != nullptr) model->lastError = QVERR_INTERNAL;
    return QVERR_INTERNAL;
  }
}

}  // namespace

int optimize_search_lp(QuorvModel* model, int method) {
  return optimize_guarded(model, method, nullptr, Routes::kSearchLp);
}

extern "C" QV_API int QVoptimize(QuorvModel* pModel, int nMethod, int* pnStatus) {
  return optimize_guarded(pModel, nMethod, pnStatus, Routes::kAll);
}
