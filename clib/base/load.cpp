// Loading the linear core of a model: QVloadLPData with the cleaning of the
// column-wise matrix, the counting sort of the columns, the column types, the
// block structure, and the completion step that the other loaders share.
#include "load.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "clib/base/spx_params.h"
#include "model_numbers.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "clib/base/api_guard.h"

namespace {

// Runs a loader so that no exception reaches the caller.
// Work arrays of a routine, released on every way out.
template <typename T>
struct WorkArray {
  T* data = nullptr;
  WorkArray() = default;
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  ~WorkArray() { mem_free(data); }
};

bool is_row_type(char type) { return type == 'E' || type == 'L' || type == 'G' || type == 'N'; }
bool is_col_type(char type) { return type == 'C' || type == 'I' || type == 'B'; }

// A fresh zero-filled model array of n entries. A model whose rows and
// columns were all deleted may still hold the arrays of its earlier data;
// they are released rather than lost.
template <typename T>
int fresh_array(T** slot, int64_t n) {
  mem_release(slot);
  return mem_calloc(slot, n);
}

// Removes repeated rows from column j of the freshly copied matrix: the
// coefficient of a repeat is added to the row's first entry, the surviving
// entries are packed to the front in the order of their first appearance,
// and colLen[j] becomes their number. marker[r] holds 1 + the slot of row r's
// entry while column j is cleaned and 0 otherwise; it is reset entry by entry
// so that a column costs time in proportion to its own length.
int clean_column(QuorvModel* m, int32_t j, int32_t* marker) {
  const int32_t begin = m->colStart[j];
  const int32_t end = begin + m->colLen[j];
  int32_t* rowIndex = m->rowIndex;
  double* values = m->aValues;
  int32_t write = begin;
  int rc = QVERR_OK;
  for (int32_t k = begin; k < end; ++k) {
    const int32_t row = rowIndex[k];
    if (row < 0 || row >= m->numRows) {
      rc = QVERR_INDEX_RANGE;
      break;
    }
    if (marker[row] != 0) {
      values[marker[row] - 1] += values[k];
      continue;
    }
    rowIndex[write] = row;
    values[write] = values[k];
    marker[row] = write + 1;
    ++write;
  }
  for (int32_t k = begin; k < write; ++k) marker[rowIndex[k]] = 0;
  m->colLen[j] = write - begin;
  return rc;
}

// QVloadLPData after the model was found empty. Every failure leaves the
// caller to reset the model.
int load_lp_data(QuorvModel* m, int32_t rows, int32_t cols, int32_t sense, double objConst,
                 const double* objCoef, const double* rhs, const char* rowTypes, int32_t nonzeros,
                 const int32_t* starts, const int32_t* lengths, const double* values,
                 const int32_t* rowIndex, const double* lower, const double* upper) {
  // Counts and starts are checked before any array is read through them:
  // a negative count or a start that runs backwards would send the copies
  // below outside the caller's arrays.
  if (rows < 0 || cols < 0 || nonzeros < 0) return QVERR_INPUT;
  if (objCoef == nullptr && cols > 0) return QVERR_NULL_POINTER;
  if ((rhs == nullptr || rowTypes == nullptr) && rows > 0) return QVERR_NULL_POINTER;
  if ((rowIndex == nullptr || values == nullptr) && rows > 0 && cols > 0)
    return QVERR_NULL_POINTER;
  if (starts == nullptr) return QVERR_NULL_POINTER;
  if (starts[0] < 0) return QVERR_COLUMN_STARTS;
  for (int32_t j = 0; j < cols; ++j)
    if (starts[j + 1] < starts[j]) return QVERR_COLUMN_STARTS;
  // Costs, right-hand sides, the constant and the coefficients in use must
  // be finite numbers; the check comes before anything is stored.
  if (!std::isfinite(objConst) || !model_all_finite(objCoef, cols) ||
      !model_all_finite(rhs, rows))
    return QVERR_INPUT_RANGE;
  if (rows > 0 && cols > 0) {
    for (int32_t j = 0; j < cols; ++j) {
      const int32_t span = starts[j + 1] - starts[j];
      const int32_t used = lengths != nullptr ? std::clamp(lengths[j], 0, span) : span;
      if (!model_all_finite(values + starts[j], used)) return QVERR_INPUT_RANGE;
    }
  }

  const int32_t slots = starts[cols];
  const int32_t colCap = std::max(cols, 1);
  m->numRows = rows;
  m->numCols = cols;
  m->nnz = nonzeros;
  m->rowCap = rows;
  m->colCap = colCap;
  m->nnzCap = slots;
  m->colsSorted = 0;

  if (nonzeros > slots) return QVERR_TOTAL_NNZ;
  if (sense != 1 && sense != -1) return QVERR_OBJSENSE;
  m->objSense = sense;
  m->objConst = objConst;

  const int64_t rowsPlus = static_cast<int64_t>(rows) + 1;
  const int64_t slotsPlus = static_cast<int64_t>(slots) + 1;
  WorkArray<int32_t> marker;
  if (mem_calloc_ints(&marker.data, rowsPlus, "load", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;

  if (fresh_array(&m->objCoef, colCap) != QVERR_OK) return QVERR_NO_MEMORY;
  if (cols > 0) std::memcpy(m->objCoef, objCoef, sizeof(double) * cols);
  if (fresh_array(&m->rhs, rowsPlus) != QVERR_OK) return QVERR_NO_MEMORY;
  if (fresh_array(&m->rowTypes, rowsPlus) != QVERR_OK) return QVERR_NO_MEMORY;
  if (rows > 0) {
    std::memcpy(m->rhs, rhs, sizeof(double) * rows);
    std::memcpy(m->rowTypes, rowTypes, rows);
    for (int32_t i = 0; i < rows; ++i)
      if (!is_row_type(m->rowTypes[i])) return QVERR_CONSTRAINT_TYPE;
  }

  // The starts cover every column slot the model has room for; a model
  // without columns still has one empty slot.
  if (fresh_array(&m->colStart, static_cast<int64_t>(colCap) + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  std::memcpy(m->colStart, starts, sizeof(int32_t) * (static_cast<size_t>(cols) + 1));
  for (int32_t j = cols + 1; j <= colCap; ++j) m->colStart[j] = slots;
  if (fresh_array(&m->rowIndex, slotsPlus) != QVERR_OK) return QVERR_NO_MEMORY;
  if (fresh_array(&m->aValues, slotsPlus) != QVERR_OK) return QVERR_NO_MEMORY;
  // Without rows (or columns) the caller may pass no matrix; its slots are
  // then zero, and any entry in use fails the row check below.
  if (slots > 0 && rowIndex != nullptr)
    std::memcpy(m->rowIndex, rowIndex, sizeof(int32_t) * slots);
  if (slots > 0 && values != nullptr) std::memcpy(m->aValues, values, sizeof(double) * slots);

  if (fresh_array(&m->colLen, colCap) != QVERR_OK) return QVERR_NO_MEMORY;
  int64_t spans = 0;
  for (int32_t j = 0; j < cols; ++j) {
    const int32_t span = starts[j + 1] - starts[j];
    if (lengths != nullptr) {
      if (lengths[j] < 0 || lengths[j] > span) return QVERR_COLUMN_NNZ;
      m->colLen[j] = lengths[j];
    } else {
      m->colLen[j] = span;
    }
    spans += span;
  }
  if (spans != nonzeros) return QVERR_TOTAL_NNZ;

  // The nonzero argument counts spare room and repeated rows; the model's
  // count is what the columns hold once the repeats are merged.
  int64_t inUse = 0;
  for (int32_t j = 0; j < cols; ++j) {
    int rc = clean_column(m, j, marker.data);
    if (rc != QVERR_OK) return rc;
    // Repeated rows are summed, and a sum may leave the finite numbers.
    if (!model_all_finite(m->aValues + m->colStart[j], m->colLen[j])) return QVERR_INPUT_RANGE;
    inUse += m->colLen[j];
  }
  m->nnz = static_cast<int32_t>(inUse);

  if (fresh_array(&m->lower, colCap) != QVERR_OK) return QVERR_NO_MEMORY;
  if (fresh_array(&m->upper, colCap) != QVERR_OK) return QVERR_NO_MEMORY;
  for (int32_t j = 0; j < colCap; ++j) m->upper[j] = MODEL_NUMBER_INFINITY;
  if (lower != nullptr)
    for (int32_t j = 0; j < cols; ++j) m->lower[j] = model_stored_lower(lower[j]);
  if (upper != nullptr)
    for (int32_t j = 0; j < cols; ++j) m->upper[j] = model_stored_upper(upper[j]);

  m->loadState = QV_STATUS_LOADED;
  return QVERR_OK;
}

// The first failing column of QVloadVarType's check, in column order: a letter
// other than C, I and B (2041), or a binary column whose bounds exclude 0 or 1
// (2047). Nothing is changed while the types are checked, so that a rejected
// call leaves the bounds as they were.
int check_col_types(const QuorvModel* m, const char* types) {
  const bool bounds = m->lower != nullptr && m->upper != nullptr;
  for (int32_t j = 0; j < m->numCols; ++j) {
    if (!is_col_type(types[j])) return QVERR_VARIABLE_TYPE;
    if (types[j] == 'B' && bounds) {
      const double lo = m->lower[j];
      const double up = m->upper[j];
      if (!(up >= 1.0 || std::isnan(up)) || !(lo <= 0.0 || std::isnan(lo)))
        return QVERR_INPUT_RANGE;
    }
  }
  return QVERR_OK;
}

int load_var_type(QuorvModel* m, const char* types) {
  int rc = check_col_types(m, types);
  if (rc == QVERR_OK) {
    const int64_t size = std::max(m->numCols, m->colCap);
    if (mem_realloc_bytes(&m->colTypes, size, "load", __LINE__) != QVERR_OK) {
      rc = QVERR_NO_MEMORY;
    } else if (size > 0) {
      std::memset(m->colTypes, 'C', static_cast<size_t>(size));
      if (m->numCols > 0) std::memcpy(m->colTypes, types, static_cast<size_t>(m->numCols));
    }
  }
  if (rc == QVERR_OK && m->lower != nullptr && m->upper != nullptr) {
    for (int32_t j = 0; j < m->numCols; ++j) {
      if (types[j] != 'B') continue;
      m->upper[j] = 1.0;
      if (m->lower[j] < 0.0) m->lower[j] = 0.0;
    }
  }
  if (rc != QVERR_OK) mem_release(&m->colTypes);
  // The incumbent was found for the old types.
  model_free_mip_solution(m);
  return rc;
}

int load_block_structure(QuorvModel* m, int32_t blocks, const int32_t* rowBlock,
                         const int32_t* colBlock, int32_t decompType) {
  if ((rowBlock == nullptr && m->numRows > 0) || (colBlock == nullptr && m->numCols > 0))
    return QVERR_NULL_POINTER;
  model_free_block_structure(&m->blocks);
  if (blocks < 0) return QVERR_INPUT;
  if (model_new_block_structure(m) != QVERR_OK) return QVERR_NO_MEMORY;
  BlockStructure* b = m->blocks;
  b->numBlocks = blocks;
  b->decompType = decompType;
  // Block 0 is the linking block, so numbers run from 0 to the block count.
  int rc = QVERR_OK;
  for (int32_t j = 0; j < m->numCols; ++j) {
    if (colBlock[j] < 0 || colBlock[j] > blocks)
      rc = QVERR_INDEX_RANGE;
    else
      b->colBlock[j] = colBlock[j];
  }
  for (int32_t i = 0; i < m->numRows; ++i) {
    if (rowBlock[i] < 0 || rowBlock[i] > blocks)
      rc = QVERR_INDEX_RANGE;
    else
      b->rowBlock[i] = rowBlock[i];
  }
  return rc;
}

}  // namespace

int load_sort_matrix_columns(QuorvModel* m) {
  if (m == nullptr) return QVERR_NULL_POINTER;
  const int32_t rows = m->numRows;
  const int32_t cols = m->numCols;
  if (rows <= 0 || cols <= 0) return QVERR_OK;

  // rowPos[0..rows] are the row-wise starts, rowPos[rows+1..2 rows] the
  // scatter cursors.
  WorkArray<int32_t> rowPos;
  WorkArray<int32_t> entryCol;
  WorkArray<double> entryVal;
  const int64_t slotsPlus = static_cast<int64_t>(m->nnzCap) + 1;
  if (mem_calloc_ints(&rowPos.data, 2 * static_cast<int64_t>(rows) + 1, "load", __LINE__) !=
          QVERR_OK ||
      mem_malloc_ints(&entryCol.data, slotsPlus, "load", __LINE__) != QVERR_OK ||
      mem_malloc_doubles(&entryVal.data, slotsPlus, "load", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  int32_t* start = rowPos.data;
  int32_t* cursor = rowPos.data + rows + 1;

  int64_t total = 0;
  for (int32_t j = 0; j < cols; ++j) {
    const int32_t begin = m->colStart[j];
    const int32_t end = begin + m->colLen[j];
    for (int32_t k = begin; k < end; ++k) {
      const int32_t row = m->rowIndex[k];
      if (row < 0 || row >= rows) return QVERR_INTERNAL;
      start[row + 1]++;
    }
    total += m->colLen[j];
  }
  if (total > m->nnzCap) return QVERR_INTERNAL;
  for (int32_t i = 0; i < rows; ++i) {
    start[i + 1] += start[i];
    cursor[i] = start[i];
  }

  for (int32_t j = 0; j < cols; ++j) {
    const int32_t begin = m->colStart[j];
    const int32_t end = begin + m->colLen[j];
    for (int32_t k = begin; k < end; ++k) {
      const int32_t at = cursor[m->rowIndex[k]]++;
      entryCol.data[at] = j;
      entryVal.data[at] = m->aValues[k];
    }
    m->colLen[j] = 0;
  }
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t p = start[i]; p < start[i + 1]; ++p) {
      const int32_t j = entryCol.data[p];
      const int32_t at = m->colStart[j] + m->colLen[j]++;
      m->rowIndex[at] = i;
      m->aValues[at] = entryVal.data[p];
    }
  }

  if (m->cutPool != nullptr) m->cutPoolInSync = 0;
  m->colsSorted = 1;
  return QVERR_OK;
}

int load_complete_change(QuorvModel* m) {
  int rc = QVERR_OK;
  if (m->sol != nullptr) {
    LpSolution* sol = m->sol;
    sol->model_status = QV_STATUS_LOADED;
    if (sol->primalStatus != QV_STATUS_UNLOADED) sol->primalStatus = QV_STATUS_UNKNOWN;
    sol->method = 0;
    rc = model_resize_solution(m);
  }
  if (m->LPPam == nullptr || !m->LPPam->mipActive) model_free_mip_solution(m);
  QVfreeSolverMemory(m);
  return rc;
}

extern "C" {

QV_API int QVloadLPData(QuorvModel* pModel, int nCons, int nVars, int nObjSense,
                        double dObjConst, const double* padC, const double* padB,
                        const char* pachConTypes, int nAnnz, const int* paiAcols,
                        const int* pacAcols, const double* padAcoef, const int* paiArows,
                        const double* padL, const double* padU) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  if (pModel->numRows > 0 || pModel->numCols > 0) return QVERR_ALREADY_LOADED;
  int rc = api_guarded([&] {
    return load_lp_data(pModel, nCons, nVars, nObjSense, dObjConst, padC, padB, pachConTypes,
                        nAnnz, paiAcols, pacAcols, padAcoef, paiArows, padL, padU);
  });
  // A load either completes or leaves an empty model.
  if (rc != QVERR_OK) model_reset(pModel);
  return rc;
}

QV_API int QVloadVarType(QuorvModel* pModel, const char* pachVartypes) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  if (pachVartypes == nullptr) return QVERR_OK;
  return api_guarded([&] { return load_var_type(pModel, pachVartypes); });
}

QV_API int QVloadBlockStructure(QuorvModel* pModel, int nBlock, const int* panRblock,
                                const int* panCblock, int nType) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded(
      [&] { return load_block_structure(pModel, nBlock, panRblock, panCblock, nType); });
}

}  // extern "C"
