// Release of the solver work areas and of the data derived from a model,
// compaction of the column store, and the infeasibility of a MIP point. The
// basis solves with the kept factor are the simplex's
// (clib/simplex/spx_basis_calls.cpp).
#include "advanced.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model_numbers.h"
#include "clib/base/hashtabl.h"
#include "clib/base/spx_params.h"
#include "mem.h"
#include "model.h"
#include "qverr.h"
#include "clib/base/api_guard.h"
#include "clib/base/solver_hooks.h"

namespace {

// Moves the used part of every column to the front of the column store, in
// column order. In place when the columns already lie in column order;
// otherwise through a copy, so that no column overwrites one not yet moved.
int pack_columns(QuorvModel* m, int32_t total) {
  bool ordered = true;
  for (int32_t j = 1; j < m->numCols && ordered; ++j)
    ordered = m->colStart[j] >= m->colStart[j - 1] + m->colLen[j - 1];

  if (ordered) {
    int32_t pos = 0;
    for (int32_t j = 0; j < m->numCols; ++j) {
      const int32_t len = m->colLen[j];
      const int32_t from = m->colStart[j];
      if (from != pos && len > 0) {
        std::memmove(m->rowIndex + pos, m->rowIndex + from, sizeof(int32_t) * len);
        std::memmove(m->aValues + pos, m->aValues + from, sizeof(double) * len);
      }
      m->colStart[j] = pos;
      pos += len;
    }
  } else {
    int32_t* idx = nullptr;
    double* val = nullptr;
    if (mem_malloc_ints(&idx, total + 1, "advanced", __LINE__) != QVERR_OK ||
        mem_malloc_doubles(&val, total + 1, "advanced", __LINE__) != QVERR_OK) {
      mem_free(idx);
      return QVERR_NO_MEMORY;
    }
    int32_t pos = 0;
    for (int32_t j = 0; j < m->numCols; ++j) {
      const int32_t len = m->colLen[j];
      const int32_t from = m->colStart[j];
      if (len > 0) {
        std::memcpy(idx + pos, m->rowIndex + from, sizeof(int32_t) * len);
        std::memcpy(val + pos, m->aValues + from, sizeof(double) * len);
      }
      m->colStart[j] = pos;
      pos += len;
    }
    mem_free(m->rowIndex);
    mem_free(m->aValues);
    m->rowIndex = idx;
    m->aValues = val;
  }
  m->colStart[m->numCols] = total;
  return QVERR_OK;
}

int compress_model(QuorvModel* m) {
  if (m == nullptr || m->numCols <= 0 || m->colLen == nullptr || m->colStart == nullptr)
    return QVERR_OK;

  lmatrix_free(&m->rowMatrix);
  if (m->qcRowVars != nullptr) {
    lmatrix_free(&m->qcRowVars);
    lmatrix_free(&m->qcVarRows);
  }

  int64_t total = 0;
  for (int32_t j = 0; j < m->numCols; ++j) total += m->colLen[j];
  const int32_t t = static_cast<int32_t>(total);
  if (t > 0 && (m->rowIndex == nullptr || m->aValues == nullptr)) return QVERR_INTERNAL;
  const int rc = pack_columns(m, t);
  if (rc != QVERR_OK) return rc;
  // A refused shrink keeps the larger arrays, which hold the packed data all
  // the same.
  (void)mem_realloc_ints(&m->rowIndex, static_cast<int64_t>(t) + 1, "advanced", __LINE__);
  (void)mem_realloc_doubles(&m->aValues, static_cast<int64_t>(t) + 1, "advanced", __LINE__);
  m->nnzCap = t;

  if (m->numRows < m->rowCap) {
    const int64_t rows = m->numRows;
    if (m->rowTypes != nullptr &&
        mem_realloc_bytes(&m->rowTypes, rows, "advanced", __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    if (m->rhs != nullptr && mem_realloc_doubles(&m->rhs, rows, "advanced", __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    if (m->nlpRowCount != nullptr &&
        mem_realloc_ints(&m->nlpRowCount, rows, "advanced", __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    m->rowCap = m->numRows;
    if (m->rowNames != nullptr && mem_realloc(&m->rowNames, rows) != QVERR_OK)
      return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

// Distance of x to the nearest integer.
double integrality_gap(double x) {
  const double r = std::trunc(x);
  double f = x - r;
  if (f >= 0.5)
    f -= 1.0;
  else if (f < -0.5)
    f += 1.0;
  return std::fabs(f);
}

constexpr double kIntegralityRange = 1e8;  // beyond it every double is an integer
constexpr double kUnevaluable = MODEL_NUMBER_INFINITY;

int calinfeas_mip_solution(QuorvModel* m, double* intPfeas, double* consPfeas,
                           const double* point) {
  if (intPfeas != nullptr) *intPfeas = 0.0;
  if (consPfeas != nullptr) *consPfeas = 0.0;
  if (m == nullptr || m->loadState == QV_STATUS_UNLOADED || m->queryState < 0)
    return QVERR_NOT_AVAILABLE;
  if (intPfeas == nullptr || consPfeas == nullptr) return QVERR_NULL_POINTER;
  const double* x = point;
  if (x == nullptr) {
    const MipSolution* s = m->mipsol;
    if (s == nullptr || s->x == nullptr ||
        (s->MIPstatus != QV_STATUS_GLOBAL_OPTIMUM && s->MIPstatus != QV_STATUS_OPTIMUM &&
         s->MIPstatus != QV_STATUS_FEASIBLE))
      return QVERR_NOT_AVAILABLE;
    x = s->x;
  }

  double* slacks = nullptr;
  if (mem_calloc_doubles(&slacks, static_cast<int64_t>(m->numRows) + 1, "advanced", __LINE__) !=
      QVERR_OK)
    return QVERR_NO_MEMORY;

  int32_t objErrors = 0;
  (void)QVcalObjective(m, x, &objErrors);

  double boundViolation = 0.0;
  double intInfeas = 0.0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    const double xj = x[j];
    if (m->lower != nullptr && xj < m->lower[j] && m->lower[j] - xj > boundViolation)
      boundViolation = m->lower[j] - xj;
    if (m->upper != nullptr && xj > m->upper[j] && xj - m->upper[j] > boundViolation)
      boundViolation = xj - m->upper[j];
    const char type = m->colTypes != nullptr ? m->colTypes[j] : 'C';
    if ((type == 'I' || type == 'B') && std::fabs(xj) < kIntegralityRange) {
      const double gap = integrality_gap(xj);
      if (gap > intInfeas) intInfeas = gap;
    }
  }
  *intPfeas = intInfeas;

  int32_t rowErrors = 0;
  const int rc = QVcalSlacks(m, x, slacks, &rowErrors, 0, 0);
  if (rc != QVERR_OK) {
    mem_free(slacks);
    return rc;
  }
  if (objErrors + rowErrors > 0) {
    mem_free(slacks);
    *consPfeas = kUnevaluable;
    return QVERR_OK;
  }

  double rowViolation = 0.0;
  for (int32_t i = 0; i < m->numRows; ++i) {
    const char type = m->rowTypes != nullptr ? m->rowTypes[i] : 'N';
    double v = 0.0;
    if (type == 'E')
      v = std::fabs(slacks[i]);
    else if (type == 'L')
      v = -slacks[i];
    else if (type == 'G')
      v = slacks[i];
    if (v > rowViolation) rowViolation = v;
  }
  mem_free(slacks);
  *consPfeas = boundViolation > rowViolation ? boundViolation : rowViolation;
  return QVERR_OK;
}

}  // namespace

void advanced_drop_presolved_model(QuorvModel* model) {
  if (model == nullptr || model->solveFrame == nullptr) return;
  solver_hooks().frame.release(model);
}

void advanced_drop_row_names_hash(QuorvModel* model) {
  if (model == nullptr) return;
  if (model->rowHashBuilt != 0) {
    mem_release(&model->rowHash.names);
    mem_release(&model->rowHash.pool);
    hashtabl_free(&model->rowHash);
  }
  std::memset(&model->rowHash, 0, sizeof model->rowHash);
  model->rowHashBuilt = 0;
}

void advanced_drop_row_index(QuorvModel* model) {
  if (model == nullptr) return;
  advanced_drop_row_names_hash(model);
  // The block holds the row counts behind the column cursors.
  mem_release(&model->rowCursor);
  model->rowNnz = nullptr;
}

void advanced_drop_matrix_caches(QuorvModel* model) {
  if (model == nullptr) return;
  lmatrix_free(&model->rowMatrix);
  // The two quadratic patterns are built together; each is released on its
  // own so that neither can be left behind.
  lmatrix_free(&model->qcRowVars);
  lmatrix_free(&model->qcVarRows);
  solver_hooks().nonlinear.releaseWork(model);
}

int advanced_mip_start_hook(QuorvModel* /*model*/) { return 0; }

int advanced_mip_end_hook(QuorvModel* /*model*/) { return 0; }

extern "C" QV_API int QVfreeSolverMemory(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  try {
    const SimplexHooks& spx = solver_hooks().simplex;
    spx.freeWork(model->spxWork);
    model->spxWork = nullptr;
    // Outside a MIP search nothing of the solver stays behind.
    if (model->LPPam == nullptr || model->LPPam->mipActive == 0) spx.dropKeptFactors(model);
    advanced_drop_row_index(model);
    advanced_drop_matrix_caches(model);
    model->kitTask = nullptr;
    advanced_drop_presolved_model(model);
  } catch (...) {
    // Nothing here allocates; a release that throws has nothing to report
    // beyond the fixed result.
  }
  return QVERR_OK;
}

extern "C" QV_API int QVcompressModel(QuorvModel* model) {
  return api_guarded([&] { return compress_model(model); });
}

extern "C" QV_API int QVcalinfeasMIPsolution(QuorvModel* model, double* intPfeas,
                                             double* consPfeas, double* point) {
  return api_guarded([&] { return calinfeas_mip_solution(model, intPfeas, consPfeas, point); });
}
