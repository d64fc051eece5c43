// Model data queries of the linear core: sizes, the matrix as a whole and by
// column or row, column types, the block structure, the links between
// environments and models, the version texts and the small internal getters.
#include "query_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "env.h"
#include "load.h"
#include "mem.h"

namespace {

constexpr int VERSION_MAJOR = 4;
constexpr int VERSION_MINOR = 1;
constexpr int VERSION_BUILD = 135;

template <typename T>
void copy_out(T* to, const T* from, int64_t n) {
  if (to != nullptr && from != nullptr && n > 0) std::copy_n(from, n, to);
}

char column_type(const QuorvModel* m, int32_t j) {
  return m->colTypes != nullptr ? m->colTypes[j] : 'C';
}

// The shared part of the single-column getters: guard, then the range of j.
int check_column(QuorvModel* m, int32_t j) {
  int rc = query_check_model(m);
  if (rc != QVERR_OK) return rc;
  if (j < 0 || j >= m->numCols) return QVERR_INDEX_RANGE;
  return QVERR_OK;
}

int check_row(QuorvModel* m, int32_t i) {
  int rc = query_check_model(m);
  if (rc != QVERR_OK) return rc;
  if (i < 0 || i >= m->numRows) return QVERR_INDEX_RANGE;
  return QVERR_OK;
}

}  // namespace

bool query_blocked(const QuorvModel* model) { return model->queryState < 0; }

int query_check_model(const QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->loadState != QV_STATUS_LOADED || query_blocked(model))
    return QVERR_NOT_AVAILABLE;
  return QVERR_OK;
}

int query_ensure_row_cursor(QuorvModel* m) {
  if (m->rowCursor != nullptr) return QVERR_OK;
  // A model with neither rows nor columns still gets a block, so that the
  // block's presence keeps meaning "counted".
  int64_t words = std::max<int64_t>(static_cast<int64_t>(m->numCols) + m->numRows, 1);
  int32_t* block = nullptr;
  if (mem_calloc(&block, words) != QVERR_OK) return QVERR_NO_MEMORY;
  int32_t* counts = block + m->numCols;
  for (int32_t j = 0; j < m->numCols; ++j) {
    const int32_t* rows = m->rowIndex + m->colStart[j];
    int32_t len = query_col_len(m, j);
    for (int32_t k = 0; k < len; ++k)
      if (rows[k] >= 0 && rows[k] < m->numRows) counts[rows[k]]++;
  }
  m->rowCursor = block;
  m->rowNnz = counts;
  return QVERR_OK;
}

int32_t query_find_row_in_column(QuorvModel* m, int32_t col, int32_t row) {
  const int32_t* rows = m->rowIndex + m->colStart[col];
  int32_t len = query_col_len(m, col);
  int32_t pos = m->rowCursor[col];
  if (pos < 0 || pos >= len || rows[pos] > row) pos = 0;
  while (pos < len && rows[pos] < row) ++pos;
  if (pos >= len || rows[pos] > row) {
    // Leave the cursor on the last entry above which the next, larger row
    // can only lie, so that an ascending walk never rereads the column.
    m->rowCursor[col] = pos > 0 ? pos - 1 : 0;
    return -1;
  }
  m->rowCursor[col] = pos;
  return pos;
}

int query_get_var_lower_bound(QuorvModel* model, int32_t j, double* value) {
  int rc = check_column(model, j);
  if (rc != QVERR_OK) return rc;
  if (value != nullptr) *value = model->lower[j];
  return QVERR_OK;
}

int query_get_var_upper_bound(QuorvModel* model, int32_t j, double* value) {
  int rc = check_column(model, j);
  if (rc != QVERR_OK) return rc;
  if (value != nullptr) *value = model->upper[j];
  return QVERR_OK;
}

int query_get_obj_coef(QuorvModel* model, int32_t j, double* value) {
  int rc = check_column(model, j);
  if (rc != QVERR_OK) return rc;
  if (value != nullptr) *value = model->objCoef[j];
  return QVERR_OK;
}

int query_count_var_types(QuorvModel* model, int32_t* numCont, int32_t* numBin,
                          int32_t* numInt) {
  int rc = query_check_model(model);
  if (rc != QVERR_OK) return rc;
  int32_t c = 0, b = 0, n = 0;
  if (model->colTypes == nullptr) {
    c = model->numCols;
  } else {
    for (int32_t j = 0; j < model->numCols; ++j) {
      switch (model->colTypes[j]) {
        case 'C': ++c; break;
        case 'B': ++b; break;
        case 'I': ++n; break;
        default: break;
      }
    }
  }
  if (numCont != nullptr) *numCont = c;
  if (numBin != nullptr) *numBin = b;
  if (numInt != nullptr) *numInt = n;
  return QVERR_OK;
}

int query_get_lp_data(QuorvModel* pModel, int* pnObjSense, double* pdObjConst, double* padC,
                      double* padB, char* pachConTypes, int* paiAcols, int* pacAcols,
                      double* padAcoef, int* paiArows, double* padL, double* padU) {
  int rc = query_check_model(pModel);
  if (rc != QVERR_OK) return rc;
  const QuorvModel& m = *pModel;
  if (pnObjSense != nullptr) *pnObjSense = m.objSense;
  if (pdObjConst != nullptr) *pdObjConst = m.objConst;
  copy_out(padC, m.objCoef, m.numCols);
  copy_out(padB, m.rhs, m.numRows);
  copy_out(pachConTypes, m.rowTypes, m.numRows);
  // The model's columns may hold spare room; the caller gets them packed.
  int32_t written = 0;
  for (int32_t j = 0; j < m.numCols; ++j) {
    int32_t len = query_col_len(&m, j);
    int32_t from = m.colStart[j];
    if (paiAcols != nullptr) paiAcols[j] = written;
    if (pacAcols != nullptr) pacAcols[j] = len;
    copy_out(padAcoef + (padAcoef != nullptr ? written : 0), m.aValues + from, len);
    copy_out(paiArows + (paiArows != nullptr ? written : 0), m.rowIndex + from, len);
    written += len;
  }
  if (paiAcols != nullptr) paiAcols[m.numCols] = written;
  copy_out(padL, m.lower, m.numCols);
  copy_out(padU, m.upper, m.numCols);
  return QVERR_OK;
}

extern "C" {

QV_API int QVgetDimensions(QuorvModel* pModel, int* pnVars, int* pnCons, int* pnCones,
                           int* pnAnnz, int* pnQCnnz, int* pnConennz, int* pnNLPnnz,
                           int* pnNLPobjnnz, int* pnVarNamelen, int* pnConNamelen,
                           int* pnConeNamelen) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    const QuorvModel& m = *pModel;
    if (pnVars != nullptr) *pnVars = m.numCols;
    if (pnCons != nullptr) *pnCons = m.numRows;
    if (pnCones != nullptr) *pnCones = m.numCones;
    if (pnAnnz != nullptr) *pnAnnz = m.nnz;
    if (pnQCnnz != nullptr) *pnQCnnz = m.numQcNonzeros;
    if (pnConennz != nullptr) *pnConennz = m.numConeNonzeros;
    if (pnNLPnnz != nullptr) *pnNLPnnz = m.numNlpNonzeros;
    if (pnNLPobjnnz != nullptr) *pnNLPobjnnz = m.numNlpObjNonzeros;
    if (pnVarNamelen != nullptr)
      *pnVarNamelen = query_name_pool_length(m.colNames, m.colNameText, m.numCols);
    if (pnConNamelen != nullptr)
      *pnConNamelen = query_name_pool_length(m.rowNames, m.rowNameText, m.numRows);
    if (pnConeNamelen != nullptr)
      *pnConeNamelen = query_name_pool_length(m.coneNames, m.coneNameText, m.numCones);
    return QVERR_OK;
  });
}

QV_API int QVgetLPData(QuorvModel* pModel, int* pnObjSense, double* pdObjConst, double* padC,
                       double* padB, char* pachConTypes, int* paiAcols, int* pacAcols,
                       double* padAcoef, int* paiArows, double* padL, double* padU) {
  return api_guarded([&] {
    return query_get_lp_data(pModel, pnObjSense, pdObjConst, padC, padB, pachConTypes, paiAcols,
                             pacAcols, padAcoef, paiArows, padL, padU);
  });
}

QV_API int QVgetLPVariableDataj(QuorvModel* pModel, int iVar, char* pchVartype, double* pdC,
                                double* pdL, double* pdU, int* pnAnnz, int* paiArows,
                                double* padAcoef) {
  return api_guarded([&]() -> int {
    int rc = check_column(pModel, iVar);
    if (rc != QVERR_OK) return rc;
    const QuorvModel& m = *pModel;
    if (pchVartype != nullptr) *pchVartype = column_type(&m, iVar);
    if (pdC != nullptr) *pdC = m.objCoef[iVar];
    if (pdL != nullptr) *pdL = m.lower[iVar];
    if (pdU != nullptr) *pdU = m.upper[iVar];
    int32_t len = query_col_len(&m, iVar);
    if (pnAnnz != nullptr) *pnAnnz = len;
    copy_out(paiArows, m.rowIndex + m.colStart[iVar], len);
    copy_out(padAcoef, m.aValues + m.colStart[iVar], len);
    return QVERR_OK;
  });
}

QV_API int QVgetLPConstraintDatai(QuorvModel* pModel, int iCon, char* pchConType, double* pdB,
                                  int* pnNnz, int* paiVar, double* padAcoef) {
  return api_guarded([&]() -> int {
    int rc = check_row(pModel, iCon);
    if (rc != QVERR_OK) return rc;
    QuorvModel& m = *pModel;
    if (pchConType != nullptr) *pchConType = m.rowTypes[iCon];
    if (pdB != nullptr) *pdB = m.rhs[iCon];
    if (pnNnz != nullptr) {
      rc = query_ensure_row_cursor(&m);
      if (rc != QVERR_OK) return rc;
      *pnNnz = m.rowNnz[iCon];
    }
    if (paiVar == nullptr && padAcoef == nullptr) return QVERR_OK;
    // The cursor walk relies on ascending rows inside every column.
    if (!m.colsSorted) {
      rc = load_sort_matrix_columns(&m);
      if (rc != QVERR_OK) return rc;
    }
    rc = query_ensure_row_cursor(&m);
    if (rc != QVERR_OK) return rc;
    // The caller sized its buffers from the row's count: never write more.
    int32_t want = m.rowNnz[iCon];
    int32_t written = 0;
    for (int32_t j = 0; j < m.numCols && written < want; ++j) {
      int32_t pos = query_find_row_in_column(&m, j, iCon);
      if (pos < 0) continue;
      if (paiVar != nullptr) paiVar[written] = j;
      if (padAcoef != nullptr) padAcoef[written] = m.aValues[m.colStart[j] + pos];
      ++written;
    }
    return QVERR_OK;
  });
}

QV_API int QVgetConstraintDatai(QuorvModel* pModel, int iCon, char* pchConType, char* pchIsNlp,
                                double* pdB) {
  return api_guarded([&]() -> int {
    int rc = check_row(pModel, iCon);
    if (rc != QVERR_OK) return rc;
    const QuorvModel& m = *pModel;
    if (pchConType != nullptr) *pchConType = m.rowTypes[iCon];
    if (pchIsNlp != nullptr)
      *pchIsNlp = (m.nlpRowCount != nullptr && m.nlpRowCount[iCon] > 0) ? 1 : 0;
    if (pdB != nullptr) *pdB = m.rhs[iCon];
    return QVERR_OK;
  });
}

QV_API int QVgetVarType(QuorvModel* pModel, char* pachVarTypes) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    if (pachVarTypes == nullptr) return QVERR_OK;
    if (pModel->colTypes != nullptr)
      copy_out(pachVarTypes, pModel->colTypes, pModel->numCols);
    else if (pModel->numCols > 0)
      std::memset(pachVarTypes, 'C', static_cast<size_t>(pModel->numCols));
    return QVERR_OK;
  });
}

QV_API int QVgetBlockStructure(QuorvModel* pModel, int* pnBlock, int* panRblock, int* panCblock,
                               int* pnType) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    const BlockStructure* b = pModel->blocks;
    if (b == nullptr) return QVERR_NOT_AVAILABLE;
    if (pnBlock != nullptr) *pnBlock = b->numBlocks;
    copy_out(panRblock, b->rowBlock, pModel->numRows);
    copy_out(panCblock, b->colBlock, pModel->numCols);
    if (pnType != nullptr) *pnType = b->decompType;
    return QVERR_OK;
  });
}

QV_API int QVgetModelEnv(QuorvModel* pModel, QuorvEnv** ppEnv) {
  return api_guarded([&]() -> int {
    if (pModel == nullptr) return QVERR_NOT_AVAILABLE;
    if (ppEnv != nullptr) *ppEnv = pModel->env;
    return QVERR_OK;
  });
}

QV_API int QVgetEnvModelList(QuorvEnv* pEnv, QuorvModel** paModels) {
  return api_guarded([&]() -> int {
    if (pEnv == nullptr) return QVERR_NOT_AVAILABLE;
    if (paModels == nullptr) return QVERR_NULL_POINTER;
    // The environment keeps its list newest first.
    int32_t k = 0;
    for (const ModelListNode* n = pEnv->models; n != nullptr; n = n->next) paModels[k++] = n->model;
    return QVERR_OK;
  });
}

QV_API int QVgetEnvModelCount(QuorvEnv* pEnv, int* pnModels) {
  return api_guarded([&]() -> int {
    if (pEnv == nullptr) return QVERR_NOT_AVAILABLE;
    if (pnModels == nullptr) return QVERR_NULL_POINTER;
    int32_t count = 0;
    for (const ModelListNode* n = pEnv->models; n != nullptr; n = n->next) ++count;
    *pnModels = count;
    return QVERR_OK;
  });
}

QV_API void QVgetVersionInfo(char* pachVernum, char* pachBuildDate) {
  // Both texts are short and fixed in form; the caller's buffers hold them.
  char text[64];
  if (pachVernum != nullptr) {
    std::snprintf(text, sizeof text, "%d.%02d.%d", VERSION_MAJOR, VERSION_MINOR, VERSION_BUILD);
    std::strcpy(pachVernum, text);
  }
  if (pachBuildDate != nullptr) {
    std::snprintf(text, sizeof text, "%s %s", __DATE__, __TIME__);
    std::strcpy(pachBuildDate, text);
  }
}

}  // extern "C"
