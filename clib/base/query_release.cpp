// Memory that a model holds for results, lookups and solver work, given back
// without deleting the model; the packing of the quadratic store; the log
// functions of models and environments; the handles of the Java binding.
#include "query_release.h"

#include <cstring>
#include <new>

#include "advanced.h"
#include "clib/base/lmatrix.h"
#include "clib/base/hashtabl.h"
#include "clib/base/solver_hooks.h"
#include "env.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "clib/base/api_guard.h"

namespace {

constexpr int JAVA_HANDLE_WORDS = 8;

// Releases one of the model's name tables when it was built: its name array
// and text pool belong to the table's owner, its buckets and entries to the
// table. The record and its flag are cleared in every case.
void free_name_table(NameHashTable* table, int32_t* built) {
  if (*built) {
    mem_release(&table->names);
    mem_release(&table->pool);
    hashtabl_free(table);
  }
  std::memset(table, 0, sizeof *table);
  *built = 0;
}

// Handles are kept with the caller's model, so that the binding finds them
// again from any working model a solver built for it.
QuorvModel* handle_holder(QuorvModel* model) {
  return model->owner != nullptr ? model->owner : model;
}

}  // namespace

void query_free_qc_data(QuorvModel* m) {
  if (m == nullptr) return;
  mem_release(&m->qcRowLen);  // heads the block of qcRowIndex and qcRowStart
  m->qcRowIndex = nullptr;
  m->qcRowStart = nullptr;
  mem_release(&m->qcRow);
  mem_release(&m->qcCol1);
  mem_release(&m->qcCol2);
  mem_release(&m->qcCoef);
  mem_release(&m->qcWork);
  // The caches are built from the quadratic rows; each one present goes.
  lmatrix_free(&m->rowMatrix);
  lmatrix_free(&m->qcRowVars);
  lmatrix_free(&m->qcVarRows);
}

int32_t model_compact_qc_store(QuorvModel* m) {
  if (m == nullptr) return 0;
  m->qcStoreDirty = 0;
  // The classification is kept per quadratic row; dropping rows voids it.
  m->qcConeRows = 0;
  int32_t rowsKept = 0;
  int32_t termsKept = 0;
  // Rows lie in the term arrays in their order and only ever lose terms, so
  // the write position never passes the read position.
  for (int32_t k = 0; k < m->numQcRows; ++k) {
    const int32_t len = m->qcRowLen[k];
    if (len <= 0) continue;
    const int32_t from = m->qcRowStart[k];
    for (int32_t t = 0; t < len; ++t) {
      m->qcRow[termsKept + t] = m->qcRow[from + t];
      m->qcCol1[termsKept + t] = m->qcCol1[from + t];
      m->qcCol2[termsKept + t] = m->qcCol2[from + t];
      m->qcCoef[termsKept + t] = m->qcCoef[from + t];
    }
    m->qcRowIndex[rowsKept] = m->qcRowIndex[k];
    m->qcRowStart[rowsKept] = termsKept;
    m->qcRowLen[rowsKept] = len;
    termsKept += len;
    ++rowsKept;
  }
  m->numQcRows = rowsKept;
  m->numQcNonzeros = termsKept;
  return rowsKept;
}

void query_free_solver_work(QuorvModel* m) {
  if (m == nullptr) return;
  solver_hooks().simplex.freeWork(m->spxWork);
  m->spxWork = nullptr;
  m->kitTask = nullptr;
  advanced_drop_presolved_model(m);
}

void query_free_col_name_hash(QuorvModel* m) {
  if (m == nullptr) return;
  free_name_table(&m->colHash, &m->colHashBuilt);
}

void query_free_cone_name_hash(QuorvModel* m) {
  if (m == nullptr) return;
  free_name_table(&m->coneHash, &m->coneHashBuilt);
}

int query_log_forward(QuorvModel* m, char* text, void* userData) {
  if (m == nullptr) return 0;
  int result = 0;
  if (m->logFunc != nullptr) {
    m->queryState = m->cbQueryState;
    result = m->logFunc(m, text, userData);
  }
  m->queryState = 0;
  return result;
}

void query_free_name_hashes(QuorvModel* model) {
  if (model == nullptr) return;
  query_free_col_name_hash(model);
  advanced_drop_row_names_hash(model);
  query_free_cone_name_hash(model);
}

extern "C" {

QV_API int QVfreeSolutionMemory(QuorvModel* pModel) {
  if (pModel != nullptr) model_free_solution(pModel);
  return QVERR_OK;
}

QV_API int QVfreeMIPSolutionMemory(QuorvModel* pModel) {
  if (pModel != nullptr) model_free_mip_solution(pModel);
  return QVERR_OK;
}

QV_API int QVfreeGOPSolutionMemory(QuorvModel* pModel) {
  if (pModel != nullptr) model_free_gop_solution(pModel);
  return QVERR_OK;
}

QV_API int QVfreeHashMemory(QuorvModel* pModel) {
  if (pModel == nullptr) return QVERR_OK;
  return api_guarded([&] {
    query_free_name_hashes(pModel);
    return static_cast<int>(QVERR_OK);
  });
}

QV_API int QVsetModelLogfunc(QuorvModel* pModel, QvLogFunc pLogfunc, void* pUserData) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  pModel->logFunc = pLogfunc;
  pModel->logData = pUserData;
  pModel->logDispatch = pLogfunc != nullptr ? query_log_forward : nullptr;
  return QVERR_OK;
}

QV_API int QVsetEnvLogfunc(QuorvEnv* pEnv, QvEnvLogFunc pLogfunc, void* pUserData) {
  if (pEnv == nullptr) return QVERR_NULL_POINTER;
  pEnv->logFunc = pLogfunc;
  pEnv->logData = pUserData;
  return QVERR_OK;
}

QV_API int QVsetModelJavaHandles(QuorvModel* pModel, int* pnHandle1, int* pnHandle2,
                                 int* pnHandle3, int* pnHandle4, int* pnHandle5,
                                 int* pnHandle6, int* pnHandle7, int* pnHandle8) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    QuorvModel* holder = handle_holder(pModel);
    if (holder->javaHandles == nullptr) {
      int rc = model_new_handle_record(holder);
      if (rc != QVERR_OK) return rc;
    }
    const int* given[JAVA_HANDLE_WORDS] = {pnHandle1, pnHandle2, pnHandle3, pnHandle4,
                                           pnHandle5, pnHandle6, pnHandle7, pnHandle8};
    for (int k = 0; k < JAVA_HANDLE_WORDS; ++k)
      if (given[k] != nullptr) holder->javaHandles->words[k] = *given[k];
    return static_cast<int>(QVERR_OK);
  });
}

QV_API int QVgetModelJavaHandles(QuorvModel* pModel, int* pnHandle1, int* pnHandle2,
                                 int* pnHandle3, int* pnHandle4, int* pnHandle5,
                                 int* pnHandle6, int* pnHandle7, int* pnHandle8) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  const QuorvModel* holder = handle_holder(pModel);
  if (holder->javaHandles == nullptr) return QVERR_NOT_AVAILABLE;
  int* wanted[JAVA_HANDLE_WORDS] = {pnHandle1, pnHandle2, pnHandle3, pnHandle4,
                                    pnHandle5, pnHandle6, pnHandle7, pnHandle8};
  for (int k = 0; k < JAVA_HANDLE_WORDS; ++k)
    if (wanted[k] != nullptr) *wanted[k] = holder->javaHandles->words[k];
  return QVERR_OK;
}

}  // extern "C"
