// Nonlinear structure queries: which rows each column enters nonlinearly,
// the nonlinear columns of a row (through the row-ordered nonlinear pattern
// kept in the model), the nonlinear objective columns, and all of it at once.
//
// A column's nonlinear entries are kept as positions within the column's
// matrix entries (`nlpPos`, from `nlpColStart` on, `nlpColLen` of them), so
// their rows and coefficients are those of the matrix at those positions.
#include <algorithm>

#include "clib/base/lmatrix.h"
#include "load.h"
#include "query_model.h"

namespace {

// All three arrays must be present before any nlpPos entry is read. Callers take a model that
// lacks one of them as having no nonlinear entries by column and answer with zeros, not with an
// error.
bool has_column_structure(const QuorvModel& m) {
  return m.nlpColStart != nullptr && m.nlpColLen != nullptr && m.nlpPos != nullptr;
}

// The matrix slot of the t-th nonlinear entry of column j, or -1 when the
// recorded position lies outside the column's entries.
int64_t nonlinear_slot(const QuorvModel& m, int32_t j, int32_t t) {
  // The position counts from the start of the column's own entries and is not a row number. With
  // nlpColStart[j] = 4, t = 1, nlpPos[5] = 2 and colStart[j] = 10, the slot is 12, provided the
  // column has at least three entries.
  int32_t pos = m.nlpPos[m.nlpColStart[j] + t];
  if (pos < 0 || pos >= query_col_len(&m, j)) return -1;
  return static_cast<int64_t>(m.colStart[j]) + pos;
}

// A missing count array and a negative count both come out as 0, so callers can use the result
// directly as a bound.
int32_t nonlinear_row_count(const QuorvModel& m, int32_t i) {
  if (m.nlpRowCount == nullptr || m.nlpRowCount[i] < 1) return 0;
  return m.nlpRowCount[i];
}

}  // namespace

extern "C" {

QV_API int QVgetNLPVariableDataj(QuorvModel* pModel, int iVar, int* pnNnz, int* panCons,
                                 double* padAcoef) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    if (pnNnz == nullptr) return QVERR_NULL_POINTER;
    if (iVar < 0 || iVar >= pModel->numCols) return QVERR_INDEX_RANGE;
    const QuorvModel& m = *pModel;
    if (!has_column_structure(m)) {
      *pnNnz = 0;
      return QVERR_OK;
    }
    // The count is stored only after every position has been checked. On QVERR_INTERNAL the arrays
    // may be partly filled, but *pnNnz keeps its old value.
    int32_t n = m.nlpColLen[iVar];
    for (int32_t t = 0; t < n; ++t) {
      int64_t slot = nonlinear_slot(m, iVar, t);
      if (slot < 0) return QVERR_INTERNAL;
      if (panCons != nullptr) panCons[t] = m.rowIndex[slot];
      if (padAcoef != nullptr) padAcoef[t] = m.aValues[slot];
    }
    *pnNnz = n;
    return QVERR_OK;
  });
}

QV_API int QVgetNLPConstraintDatai(QuorvModel* pModel, int iCon, int* pnNnz, int* paiVar,
                                   double* padAcoef) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    if (iCon < 0 || iCon >= pModel->numRows) return QVERR_INDEX_RANGE;
    QuorvModel& m = *pModel;
    int32_t count = nonlinear_row_count(m, iCon);
    // Asking for the count also prepares the row cursor, so the call can fail with that step's
    // error although the number itself comes from nlpRowCount.
    if (pnNnz != nullptr) {
      rc = query_ensure_row_cursor(&m);
      if (rc != QVERR_OK) return rc;
      *pnNnz = count;
    }
    if ((paiVar == nullptr && padAcoef == nullptr) || count == 0)
      return QVERR_OK;

    // From here on the query may change the model: it can sort the columns and store a row
    // pattern, which is why the reference is not const.
    if (!m.colsSorted) {
      rc = load_sort_matrix_columns(&m);
      if (rc != QVERR_OK) return rc;
    }
    rc = query_ensure_row_cursor(&m);
    if (rc != QVERR_OK) return rc;
    // The pattern is built on first use and kept for later calls; query_free_qc_data drops it, and
    // the next call here builds it again.
    if (m.rowMatrix == nullptr) {
      m.rowMatrix = lmatrix_from_model_nlp(&m, 0);
      if (m.rowMatrix == nullptr) return QVERR_NO_MEMORY;
    }
    const LMatrix& pattern = *m.rowMatrix;
    if (iCon >= pattern.nvec) return QVERR_INTERNAL;
    // With start[iCon] = 7, start[iCon + 1] = 12 and a count of 3, the pattern offers 5 entries
    // and the first 3 are returned.
    int32_t first = pattern.start[iCon];
    // The caller sized its buffers from the row's count: never write more.
    int32_t n = std::min(pattern.start[iCon + 1] - first, count);
    for (int32_t k = 0; k < n; ++k) {
      int32_t j = pattern.index[first + k];
      if (paiVar != nullptr) paiVar[k] = j;
      if (padAcoef == nullptr) continue;
      if (j < 0 || j >= m.numCols) return QVERR_INTERNAL;
      // The pattern supplies only column indices here; the coefficient is looked up in the column,
      // so it is the matrix's present value.
      int32_t pos = query_find_row_in_column(&m, j, iCon);
      if (pos >= 0) padAcoef[k] = m.aValues[m.colStart[j] + pos];
    }
    return QVERR_OK;
  });
}

QV_API int QVgetNLPObjectiveData(QuorvModel* pModel, int* pnNnzObj, int* paiNLPObj,
                                 double* padNLPObj) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    if (pnNnzObj == nullptr) return QVERR_NULL_POINTER;
    const QuorvModel& m = *pModel;
    // A missing list or a negative count gives n = 0, and the query then succeeds with a count of
    // zero.
    int32_t n = m.nlpObjCols != nullptr ? std::max(m.numNlpObjNonzeros, 0) : 0;
    for (int32_t k = 0; k < n; ++k) {
      int32_t j = m.nlpObjCols[k];
      if (j < 0 || j >= m.numCols) return QVERR_INTERNAL;
      if (paiNLPObj != nullptr) paiNLPObj[k] = j;
      if (padNLPObj != nullptr) padNLPObj[k] = m.objCoef[j];
    }
    *pnNnzObj = n;
    return QVERR_OK;
  });
}

QV_API int QVgetNLPData(QuorvModel* pModel, int* paiCols, int* pacCols, double* padCoef,
                        int* paiRows, int* pnObj, int* paiObj, double* padObjCoef,
                        char* pachConNlp) {
  return api_guarded([&]() -> int {
    int rc = query_check_model(pModel);
    if (rc != QVERR_OK) return rc;
    const QuorvModel& m = *pModel;
    if (m.numNlpNonzeros > 0 || paiCols != nullptr) {
      if (has_column_structure(m)) {
        // The running total is also the start of the next column: column counts 2, 0, 3 give
        // paiCols = 0, 2, 2, 5. The last value is the closing entry, so paiCols needs numCols + 1
        // elements.
        int32_t written = 0;
        for (int32_t j = 0; j < m.numCols; ++j) {
          if (paiCols != nullptr) paiCols[j] = written;
          int32_t n = m.nlpColLen[j];
          for (int32_t t = 0; t < n; ++t) {
            int64_t slot = nonlinear_slot(m, j, t);
            if (slot < 0) return QVERR_INTERNAL;
            if (paiRows != nullptr) paiRows[written] = m.rowIndex[slot];
            if (padCoef != nullptr) padCoef[written] = m.aValues[slot];
            ++written;
          }
          if (pacCols != nullptr) pacCols[j] = n;
        }
        if (paiCols != nullptr) paiCols[m.numCols] = written;
      } else {
        // The starts are all zero, closing entry included, which describes empty columns; paiRows
        // and padCoef are not touched.
        if (paiCols != nullptr) std::fill_n(paiCols, m.numCols + 1, 0);
        if (pacCols != nullptr) std::fill_n(pacCols, m.numCols, 0);
      }
      // The flags come from the row counts, not from the column walk above, and hold the byte
      // values 1 and 0, not digit characters.
      if (pachConNlp != nullptr)
        for (int32_t i = 0; i < m.numRows; ++i)
          pachConNlp[i] = nonlinear_row_count(m, i) > 0 ? 1 : 0;
    } else {
      // This branch is reached only with paiCols null, so there are no starts to clear.
      if (pacCols != nullptr) std::fill_n(pacCols, m.numCols, 0);
      if (pachConNlp != nullptr) std::fill_n(pachConNlp, m.numRows, 0);
    }

    // The objective part does not depend on numNlpNonzeros: a model that is nonlinear only in its
    // objective still gets its list.
    int32_t nObj = (m.numNlpObjNonzeros > 0 && m.nlpObjCols != nullptr) ? m.numNlpObjNonzeros : 0;
    for (int32_t k = 0; k < nObj; ++k) {
      int32_t j = m.nlpObjCols[k];
      if (j < 0 || j >= m.numCols) return QVERR_INTERNAL;
      if (paiObj != nullptr) paiObj[k] = j;
      if (padObjCoef != nullptr) padObjCoef[k] = m.objCoef[j];
    }
    if (pnObj != nullptr) *pnObj = nObj;
    return QVERR_OK;
  });
}

}  // extern "C"
