// The model record: creation with its private parameter copies, the initial
// values, release of everything it holds, the reset after a failed load, and
// deletion from its environment.
#include "model.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/iisius_params.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "clib/base/model_numbers.h"
#include "env.h"
#include "mem.h"
#include "qverr.h"
#include "query_release.h"
#include "solver_hooks.h"

namespace {

constexpr int32_t DEFAULT_STRING_LENLMT = 20;
// The least feasibility or optimality tolerance a model accepts.
constexpr double kLeastModelTolerance = 1e-16;

// A private copy of one of the environment's parameter blocks, word for word.
template <typename Block>
int copy_param_block(Block** to, const Block* from) {
  if (mem_malloc(to, 1) != QVERR_OK) return QVERR_NO_MEMORY;
  std::memcpy(*to, from, sizeof(Block));
  return QVERR_OK;
}

}  // namespace

void model_release_lp_arrays(QuorvModel* m) {
  m->nnz = 0;
  mem_release(&m->aValues);
  mem_release(&m->colStart);
  mem_release(&m->colLen);
  mem_release(&m->rowIndex);
  // The row queries' block holds the row counts behind the column cursors.
  mem_release(&m->rowCursor);
  m->rowNnz = nullptr;
  mem_release(&m->rhs);
  mem_release(&m->rowRanges);
  mem_release(&m->objCoef);
  m->objConst = 0.0;
  mem_release(&m->lower);
  mem_release(&m->upper);
  mem_release(&m->rowTypes);
  mem_release(&m->colTypes);
  mem_release(&m->colScratch);
  m->colScratchCap = 0;
}

void model_release_qc_store(QuorvModel* m) {
  m->numQcNonzeros = 0;
  m->numQcRows = 0;
  m->qcCursor = 0;
  m->qcStoreDirty = 0;
  m->qcConeRows = 0;
  mem_release(&m->qcConeKinds);
  mem_release(&m->qcRowLen);  // heads the block of qcRowIndex and qcRowStart
  m->qcRowIndex = nullptr;
  m->qcRowStart = nullptr;
  mem_release(&m->qcRow);
  mem_release(&m->qcCol1);
  mem_release(&m->qcCol2);
  mem_release(&m->qcCoef);
  mem_release(&m->qcWork);
}

void model_release_cones(QuorvModel* m) {
  mem_release(&m->coneTypes);
  mem_release(&m->coneStart);
  mem_release(&m->coneCols);
  mem_release(&m->coneLen);
  mem_release(&m->coneMark);
  m->numCones = 0;
  m->numConeNonzeros = 0;
  m->coneNnzCap = 0;
}

void model_release_nlp_structure(QuorvModel* m) {
  mem_release(&m->nlpObjCols);
  mem_release(&m->nlpColStart);
  mem_release(&m->nlpColLen);
  mem_release(&m->nlpPos);
  mem_release(&m->nlpRowCount);
  mem_release(&m->gradRowFlags);
  m->gradRowFlagCount = 0;
  mem_release(&m->evalValWork);
  mem_release(&m->evalIdxWork);
  m->evalWorkCap = 0;
  mem_release(&m->hessDirIdxWork);
  mem_release(&m->hessDirValWork);
  m->hessDirWorkCap = 0;
  mem_release(&m->hessLagrWork);
  m->hessLagrWorkCap = 0;
  mem_release(&m->rowEvalMark);
  m->rowEvalMarkCap = 0;
  m->numNlpNonzeros = 0;
  m->numNlpObjNonzeros = 0;
}

namespace {

// Releases everything the model holds, in the order the release has always
// followed; records that another part of the library owns are handed to it.
// Pointers that the caller nulled beforehand are left alone.
void model_release_contents(QuorvModel* m) {
  model_free_solution(m);
  model_free_mip_solution(m);
  model_free_gop_solution(m);

  model_free_block_structure(&m->blocks);

  model_free_iis_record(&m->iisResult);
  model_free_ius_record(&m->iusResult);
  model_free_small_record(&m->javaHandles);

  mem_release(&m->GOPPam);
  mem_release(&m->LPPam);
  mem_release(&m->NLPPam);
  mem_release(&m->IISPam);
  mem_release(&m->priorities);
  mem_release(&m->MIPPam);

  QVfreeSolverMemory(m);
  QVfreeHashMemory(m);
  cutpool_release(m);

  mem_release(&m->title);
  mem_release(&m->objName);
  mem_release(&m->rhsName);
  mem_release(&m->rangeName);
  mem_release(&m->boundName);
  mem_release(&m->rowNames);
  mem_release(&m->rowNameText);
  mem_release(&m->colNames);
  mem_release(&m->colNameText);
  mem_release(&m->coneNames);
  mem_release(&m->coneNameText);

  model_release_lp_arrays(m);
  mem_release(&m->fileErrText);
  model_release_qc_store(m);
  mem_release(&m->setTypes);
  mem_release(&m->setCard);
  mem_release(&m->setStart);
  mem_release(&m->setCols);
  mem_release(&m->setLen);
  model_release_cones(m);
  mem_release(&m->scCols);
  mem_release(&m->scMark);
  mem_release(&m->scLower);
  m->numSets = 0;
  m->numSetNonzeros = 0;
  m->numSemiCont = 0;

  solver_hooks().instructions.release(m);

  model_release_nlp_structure(m);
  mem_release(&m->conoptWork);
  solver_hooks().nonlinear.releaseLocalSolver(m);
  m->numNlpCols = 0;
  m->numNlpRows = 0;

  mem_release(&m->startPoint);
  // A working model borrows its owner's counters; only their maker frees them.
  if (m->owner == nullptr)
    mem_release(&m->iterCounters);
  else
    m->iterCounters = nullptr;

  if (m->rowMatrix != nullptr) lmatrix_free(&m->rowMatrix);
  if (m->qcRowVars != nullptr) lmatrix_free(&m->qcRowVars);
  if (m->qcVarRows != nullptr) lmatrix_free(&m->qcVarRows);
}

}  // namespace

void model_init(QuorvModel* model) {
  std::memset(model, 0, sizeof *model);
  model->loadState = QV_STATUS_UNLOADED;
  model->objSense = 1;
  model->stringLenLmt = DEFAULT_STRING_LENLMT;
  model->useNameData = 1;
  model->solverTimLmt = -1;
  model->objPrintMul = 1.0;
  model->decompositionType = 1;
  model->minCoefValue = MODEL_NUMBER_INFINITY;
  model->maxCoefValue = 0.0;
  model->minCoefVar = -2;
  model->minCoefRow = -2;
  model->maxCoefVar = -2;
  model->maxCoefRow = -2;
  model->createTime = timer_now();
  model->lastCallbackCpu = timer_cpu_now();
  model->cutPool = cutpool_create();
  model->cutPoolInSync = 1;
  model->openSet = -1;
  model->objMoveRow = -1;
  model->objMoveVar = -1;
  model->instrState = -1;
}

int model_free_all(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  model->loadState = QV_STATUS_UNLOADED;
  QuorvEnv* env = model->env;
  model->env = nullptr;
  model->callback = nullptr;
  model->callbackData = nullptr;
  // The MIP presolve's evaluation state of a reduced model lives exactly as
  // long as the model.
  if (model->mipPresolveEvalFree != nullptr) model->mipPresolveEvalFree(model);

  model_release_contents(model);

  std::memset(model, 0, sizeof *model);
  model->loadState = QV_STATUS_UNLOADED;
  model->objSense = 1;
  model->objPrintMul = 1.0;
  model->decompositionType = 1;
  model->minCoefValue = MODEL_NUMBER_INFINITY;
  model->maxCoefValue = -MODEL_NUMBER_INFINITY;
  model->minCoefVar = -1;
  model->minCoefRow = -1;
  model->maxCoefVar = -1;
  model->maxCoefRow = -1;
  model->objMoveRow = -1;
  model->objMoveVar = -1;
  model->env = env;
  return QVERR_OK;
}

// After a failed load the model must stay usable: the parameter setters, the
// callbacks and the next load read its parameter copies, callbacks and
// settings. So the reset keeps them, with the environment link, the working
// model's owner, query state and shared counters, the Java handles and the
// creation times, and releases the rest; everything released starts again
// from the values a new model has.
int model_reset(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  QuorvModel kept;
  std::memcpy(&kept, model, sizeof kept);
  // Detach the kept records so that the release leaves them alone.
  model->LPPam = nullptr;
  model->MIPPam = nullptr;
  model->NLPPam = nullptr;
  model->GOPPam = nullptr;
  model->IISPam = nullptr;
  model->iterCounters = nullptr;
  model->javaHandles = nullptr;

  model_release_contents(model);
  model_init(model);

  model->env = kept.env;
  model->callback = kept.callback;
  model->progressHook = kept.progressHook;
  model->callbackData = kept.callbackData;
  model->fdeFunc = kept.fdeFunc;
  model->fdeData = kept.fdeData;
  model->gradFunc = kept.gradFunc;
  model->gradFullPartialFunc = kept.gradFullPartialFunc;
  model->gradData = kept.gradData;
  model->funcalcFunc = kept.funcalcFunc;
  model->funcalcData = kept.funcalcData;
  model->hessFunc = kept.hessFunc;
  model->hessData = kept.hessData;
  model->usercalcFunc = kept.usercalcFunc;
  model->usercalcData = kept.usercalcData;
  model->logDispatch = kept.logDispatch;
  model->logFunc = kept.logFunc;
  model->logData = kept.logData;
  model->mipCallback = kept.mipCallback;
  model->mipCallbackData = kept.mipCallbackData;

  model->LPPam = kept.LPPam;
  model->MIPPam = kept.MIPPam;
  model->NLPPam = kept.NLPPam;
  model->GOPPam = kept.GOPPam;
  model->IISPam = kept.IISPam;

  model->stringLenLmt = kept.stringLenLmt;
  model->useNameData = kept.useNameData;
  model->solverTimLmt = kept.solverTimLmt;
  model->objPrintMul = kept.objPrintMul;
  model->decompositionType = kept.decompositionType;
  model->solReportStyle = kept.solReportStyle;
  model->instructLoadType = kept.instructLoadType;

  model->createTime = kept.createTime;
  model->lastCallbackCpu = kept.lastCallbackCpu;
  model->javaHandles = kept.javaHandles;
  model->cbQueryState = kept.cbQueryState;
  model->iterCounters = kept.iterCounters;
  model->owner = kept.owner;
  return QVERR_OK;
}

void model_make_working(QuorvModel* work, QuorvModel* from) {
  if (work == nullptr || from == nullptr) return;
  work->owner = from->owner != nullptr ? from->owner : from;
  work->cbQueryState = -1;
  if (work->iterCounters != from->iterCounters) mem_release(&work->iterCounters);
  work->iterCounters = from->iterCounters;
}

namespace {

QuorvModel* model_create(QuorvEnv* env, int* code) {
  *code = QVERR_OK;
  QuorvModel* model = nullptr;
  if (mem_calloc(&model, 1) != QVERR_OK) {
    *code = QVERR_NO_MEMORY;
    return nullptr;
  }
  model_init(model);

  ModelListNode* node = nullptr;
  int rc = mem_calloc(&node, 1);
  if (rc == QVERR_OK) {
    node->model = model;
    node->next = env->models;
    env->models = node;
    model->env = env;
    rc = copy_param_block(&model->LPPam, env->LPPam);
    // An environment takes tolerances of 0 (and -0); a model accepts none
    // below 1e-16 and starts from that instead.
    if (rc == QVERR_OK && model->LPPam != nullptr) {
      for (double* tol : {&model->LPPam->feasTol, &model->LPPam->optTol})
        if (!(*tol >= kLeastModelTolerance)) *tol = kLeastModelTolerance;
    }
  }
  if (rc == QVERR_OK) rc = copy_param_block(&model->MIPPam, env->MIPPam);
  if (rc == QVERR_OK) rc = copy_param_block(&model->NLPPam, env->NLPPam);
  if (rc == QVERR_OK) rc = copy_param_block(&model->GOPPam, env->GOPPam);
  if (rc == QVERR_OK) rc = copy_param_block(&model->IISPam, env->IISPam);
  if (rc == QVERR_OK) rc = mem_calloc_ints(&model->iterCounters, ITER_COUNTER_WORDS, "model", __LINE__);
  if (rc == QVERR_OK) return model;

  if (node != nullptr && env->models == node) env->models = node->next;
  model_free_all(model);
  mem_free(model);
  mem_free(node);
  *code = QVERR_NO_MEMORY;
  return nullptr;
}

}  // namespace

extern "C" QV_API QuorvModel* QVcreateModel(QuorvEnv* env, int* code) {
  int local = QVERR_OK;
  int* out = code != nullptr ? code : &local;
  if (env == nullptr) {
    *out = QVERR_NULL_POINTER;
    return nullptr;
  }
  try {
    return model_create(env, out);
  } catch (const std::bad_alloc&) {
    *out = QVERR_NO_MEMORY;
  } catch (...) {
    *out = QVERR_INTERNAL;
  }
  return nullptr;
}

extern "C" QV_API int QVdeleteModel(QuorvModel** handle) {
  if (handle == nullptr || *handle == nullptr) return QVERR_OK;
  try {
    QuorvModel* model = *handle;
    QuorvEnv* env = model->env;
    if (env == nullptr) return QVERR_INTERNAL;
    ModelListNode** link = &env->models;
    while (*link != nullptr && (*link)->model != model) link = &(*link)->next;
    if (*link == nullptr) return QVERR_INTERNAL;

    ModelListNode* node = *link;
    *link = node->next;
    model_free_all(model);
    mem_free(model);
    // The handle may be the node's own word: null it before the node goes.
    *handle = nullptr;
    mem_free(node);
    return QVERR_OK;
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
