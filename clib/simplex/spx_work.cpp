// Creation and release of the simplex work object.
//
// spx_new_work runs four steps: the settings copied from the model's LP
// parameter block, the arrays, the LU factor, and the data (the model's
// columns in minimisation form, one logical column per row, bounds clamped
// to the LP infinity, upper-bounded-only columns flipped), followed by the
// scaling. Any failure releases the partial object.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

constexpr double kStartStepTol = 0.0002;  // primal perturbation size at creation
constexpr int32_t kRefacFreqMin = 50;  // no basis restore at or below this frequency

// Update capacity of the factor: max(20, m^0.7) or, when larger, the
// refactorization frequency up to a quarter of the rows.
int32_t refactor_size(int32_t m, int32_t refacFreq) {
  const auto power = static_cast<int32_t>(std::pow(static_cast<double>(m), 0.7));
  const int32_t k = std::max<int32_t>(20, power);
  const int32_t r = std::min(refacFreq, m / 4);
  return std::max(r, k);
}

// Column length of the model's store: from the lengths when it keeps them,
// else from the next start.
int64_t column_length(const int32_t* colStart, const int32_t* colLen, int32_t j) {
  if (colLen != nullptr) return colLen[j];
  return static_cast<int64_t>(colStart[j + 1]) - colStart[j];
}

int alloc_vector(SpxVector* v, int64_t length) {
  if (length + 1 > INT32_MAX) return QVERR_NO_MEMORY;
  return spx_vector_init(v, static_cast<int32_t>(length + 1)) == 0 ? QVERR_OK : QVERR_NO_MEMORY;
}

// The column store with room for n + m vectors and totalNonzeros entries; the
// vectors are pointed into the pools when the data are loaded.
int alloc_columns(SimplexWork* work) {
  const int32_t numVec = work->numRows + work->numCols;
  SpxMatrix* a = nullptr;
  if (mem_calloc(&a, 1) != 0) return QVERR_NO_MEMORY;
  work->columns = a;
  a->numRows = work->numRows;
  a->numCols = work->numCols;
  a->numVec = numVec;
  a->nnz = work->totalNonzeros;
  // The pools are written entry by entry when the data are loaded, so they
  // are not cleared here.
  if (mem_calloc(&a->vec, numVec) != 0 || mem_malloc(&a->indexPool, work->totalNonzeros) != 0 ||
      mem_malloc(&a->posPool, work->totalNonzeros) != 0 ||
      mem_malloc(&a->valuePool, work->totalNonzeros) != 0)
    return QVERR_NO_MEMORY;
  return QVERR_OK;
}

// The ring of recent pivots. It is bookkeeping only: when its arrays cannot
// be had the object keeps no ring (capacity 0) rather than failing.
void alloc_pivot_history(SimplexWork* work) {
  SpxPivotHistory& h = work->pivotHistory;
  h.cursor = -1;
  h.capacity = 0;
  if (work->keepPivotHistory == 0) return;
  const int64_t capacity = std::min<int64_t>(2 * static_cast<int64_t>(work->refacFreq), INT32_MAX);
  for (int32_t*& list : h.lists) {
    if (mem_calloc(&list, capacity) != 0) {
      for (int32_t*& l : h.lists) mem_release(&l);
      return;
    }
  }
  h.capacity = static_cast<int32_t>(capacity);
}

}  // namespace

int spx_init_work_params(SimplexWork* work, QuorvModel* model, int32_t objSense, int32_t m,
                         int32_t n, int32_t nnz) {
  if (work == nullptr || model == nullptr) return QVERR_NULL_POINTER;
  if (model->LPPam == nullptr) return QVERR_INTERNAL;
  if (m < 0 || n < 0 || nnz < 0 || static_cast<int64_t>(m) + n > INT32_MAX ||
      static_cast<int64_t>(nnz) + m > INT32_MAX)
    return QVERR_INTERNAL;
  const LpParamBlock& p = *model->LPPam;

  work->model = model;
  work->numRows = m;
  work->numCols = n;
  work->nnz = nnz;
  work->totalNonzeros = nnz + m;
  work->objSense = objSense == -1 ? -1 : 1;

  work->iterLimit = p.iterLimit;
  work->printLevel = p.printFlag;
  work->oprFree = p.oprFree;
  work->pAlloc = p.pAlloc;
  work->scaleMode = p.scaleMode;
  work->primalPricing = p.primalPricing;
  work->dualPricing = p.dualPricing;
  work->primalPartial = p.primalPartial;
  work->dpSwitch = p.dpSwitch;
  work->infinity = p.infinity;
  work->bndInf = p.bndInf;
  work->feasTol = p.feasTol;
  work->optTol = p.optTol;
  work->optTolBase = p.optTol;
  work->optTolMin = p.optTolMin;
  work->optTolMax = p.optTolMax;
  work->feasTolMin = p.feasTolMin;
  work->feasTolMax = p.feasTolMax;
  work->pivZeroTol = p.pivZeroTol;
  work->pivZeroTolFloor = p.pivZeroTolFloor;
  work->pivBigTol = p.pivBigTol;
  work->aijZeroTol = p.aijZeroTol;
  work->luPivotLevel = p.ratRange;
  work->bigM = p.bigM;
  work->iuSol = p.iuSol;
  work->timeLimit = p.timeLimit;
  work->useCutoff = p.useCutoff;
  work->cutoff = p.cutoff;
  work->phaseMode = p.dualPhase;
  work->startMode = p.spxStartMode;
  work->keepPivotHistory = p.keepPivotHistory;

  // A frequency of 0 would ask for a refactorization before any update could
  // be counted and leave the pivot ring without room: one update is the
  // least a factor can take.
  work->refacFreq = std::max<int32_t>(p.refacFreq, 1);
  work->refacFreqMin = kRefacFreqMin;
  const int32_t size = refactor_size(m, p.refacFreq);
  work->luSize = size;
  work->luSizeInit = size;
  work->etaLimitMax = size;

  work->workStatus = SPX_STATUS_RUNNING;
  work->wfact = SPX_REFAC_START;
  work->slackBasis = 1;
  work->npinf = -1;
  work->stepTol = kStartStepTol;
  // Nothing measured yet.
  work->objRef = MODEL_NUMBER_INFINITY;
  work->primalInfeas = MODEL_NUMBER_INFINITY;
  work->objScale = 1.0;
  work->leaveRow = -1;
  work->enterVar = -1;
  work->iterBase = model->sol != nullptr ? model->sol->carrySimIter : 0;
  return QVERR_OK;
}

int spx_alloc_work(SimplexWork* work) {
  const int32_t m = work->numRows;
  const int32_t n = work->numCols;
  const int64_t total = static_cast<int64_t>(m) + n;

  if (alloc_columns(work) != 0) return QVERR_NO_MEMORY;
  bool ok = mem_calloc(&work->cost, total) == 0 && mem_calloc(&work->lower, total) == 0 &&
            mem_calloc(&work->upper, total) == 0 && mem_calloc(&work->rhs, m) == 0 &&
            mem_calloc(&work->basisStatus, total) == 0 &&
            mem_calloc(&work->xValues, total) == 0 && mem_calloc(&work->dValues, total) == 0 &&
            mem_calloc(&work->basisHead, m) == 0 && mem_calloc(&work->savedStatus, total) == 0 &&
            mem_calloc(&work->basicValues, static_cast<int64_t>(m) + 1) == 0 &&
            mem_calloc(&work->basicMark, m) == 0 && mem_calloc(&work->flipList, n) == 0 &&
            mem_calloc(&work->flipFlag, total) == 0 &&
            mem_calloc(&work->perturbShift, total) == 0 &&
            mem_calloc(&work->rowWeights, m) == 0 && mem_calloc(&work->rowWeightsSaved, m) == 0 &&
            mem_calloc(&work->varWeights, total) == 0 &&
            mem_calloc(&work->rangeOfBasic, m) == 0 &&
            mem_calloc(&work->flipRecords, static_cast<int64_t>(n) + 1) == 0 &&
            mem_calloc(&work->logBuffer, 1) == 0 &&
            mem_calloc(&work->priceZero, m) == 0 && mem_calloc(&work->priceMark, m) == 0;
  if (!ok) return QVERR_NO_MEMORY;

  // Vector records: one entry more than their length. The lists of nonbasic
  // variables never exceed n; the rejected rows can number m.
  ok = alloc_vector(&work->alphaVec, total) == 0 && alloc_vector(&work->vecA, m) == 0 &&
       alloc_vector(&work->vecB, m) == 0 && alloc_vector(&work->btranIn, total) == 0 &&
       alloc_vector(&work->btranOut, m) == 0 && alloc_vector(&work->vecC, m) == 0 &&
       alloc_vector(&work->dualInfAtLower, n) == 0 &&
       alloc_vector(&work->dualInfAtUpper, n) == 0 &&
       alloc_vector(&work->vecD, std::max(m, n)) == 0;
  if (!ok) return QVERR_NO_MEMORY;

  alloc_pivot_history(work);
  return QVERR_OK;
}

int spx_load_work_data(SimplexWork* work, const double* cost, double objConst,
                       const int32_t* colStart, const int32_t* colLen, const int32_t* rowIndex,
                       const double* value, const double* rhs, const double* lower,
                       const double* upper, const char* rowSense) {
  const int32_t m = work->numRows;
  const int32_t n = work->numCols;
  const double inf = work->infinity;
  const double bndInf = std::min(work->bndInf, inf);
  SpxMatrix* a = work->columns;
  auto sense = [&](int32_t i) { return rowSense != nullptr ? rowSense[i] : 'L'; };

  // Structural columns, 'G' rows turned into 'L' rows.
  int64_t at = 0;
  for (int32_t j = 0; j < n; ++j) {
    SpxMatVec& v = a->vec[j];
    const int64_t len = column_length(colStart, colLen, j);
    if (len < 0 || at + len > work->nnz) return QVERR_INDEX_RANGE;
    v.count = static_cast<int32_t>(len);
    v.index = a->indexPool + at;
    v.pos = a->posPool + at;
    v.value = a->valuePool + at;
    const int32_t from = colStart[j];
    for (int32_t k = 0; k < v.count; ++k) {
      const int32_t row = rowIndex[from + k];
      if (row < 0 || row >= m) return QVERR_INDEX_RANGE;
      v.index[k] = row;
      v.pos[k] = -1;
      v.value[k] = sense(row) == 'G' ? -value[from + k] : value[from + k];
    }
    at += len;
    const double lb = lower != nullptr ? lower[j] : 0.0;
    const double ub = upper != nullptr ? upper[j] : inf;
    // A bound beyond the simplex's bound infinity (a finite 1e20, say) is
    // infinite to it: values kept relative to such a bound lose their low
    // digits, and a nonbasic column cannot rest there.
    work->lower[j] = lb <= -bndInf ? -inf : lb;
    work->upper[j] = ub >= bndInf ? inf : ub;
    const double c = cost != nullptr ? cost[j] : 0.0;
    work->cost[j] = work->objSense == -1 ? -c : c;
  }
  work->objConst = work->objSense == -1 ? -objConst : objConst;

  // Logical columns: the unit column of their row; a free logical for an
  // 'N' row, one fixed at zero for an 'E' row, else one at or above zero.
  for (int32_t i = 0; i < m; ++i) {
    SpxMatVec& v = a->vec[n + i];
    v.count = 1;
    v.index = a->indexPool + at;
    v.pos = a->posPool + at;
    v.value = a->valuePool + at;
    v.index[0] = i;
    v.pos[0] = -1;
    v.value[0] = 1.0;
    ++at;
    const char s = sense(i);
    const double b = rhs != nullptr ? rhs[i] : 0.0;
    work->rhs[i] = s == 'G' ? -b : b;
    work->basicMark[i] = 'N';
    work->lower[n + i] = s == 'N' ? -inf : 0.0;
    work->upper[n + i] = s == 'E' ? 0.0 : inf;
    work->cost[n + i] = 0.0;
  }
  a->nnz = at;

  // Columns bounded above only are stored negated, so that every column
  // with a finite bound has a finite lower one.
  work->flipCount = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (work->lower[j] <= -inf && work->upper[j] < inf) {
      work->flipList[work->flipCount++] = j;
      work->lower[j] = -work->upper[j];
      work->upper[j] = inf;
      SpxMatVec& v = a->vec[j];
      for (int32_t k = 0; k < v.count; ++k) v.value[k] = -v.value[k];
      work->cost[j] = -work->cost[j];
      work->flipFlag[j] = 1;
    }
  }
  return QVERR_OK;
}

SimplexWork* spx_new_work(QuorvModel* model, int32_t objSense, int32_t m, int32_t n,
                          const double* cost, double objConst, const int32_t* colStart,
                          const int32_t* colLen, const int32_t* rowIndex, const double* value,
                          const double* rhs, const double* lower, const double* upper,
                          const char* rowSense) {
  if (m < 0 || n < 0 || (n > 0 && colStart == nullptr)) return nullptr;
  int64_t nnz = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int64_t len = column_length(colStart, colLen, j);
    if (len < 0 || colStart[j] < 0) return nullptr;
    nnz += len;
    if (nnz > INT32_MAX) return nullptr;
  }
  if (nnz > 0 && (rowIndex == nullptr || value == nullptr)) return nullptr;

  SimplexWork* work = nullptr;
  if (mem_calloc(&work, 1) != 0) return nullptr;
  work->startTime = timer_now();

  int rc = spx_init_work_params(work, model, objSense, m, n, static_cast<int32_t>(nnz));
  if (rc == 0) rc = spx_alloc_work(work);
  if (rc == 0) rc = spx_lu_new(work);
  if (rc == 0) {
    rc = spx_load_work_data(work, cost, objConst, colStart, colLen, rowIndex, value, rhs, lower,
                            upper, rowSense);
  }
  if (rc == 0) rc = spx_scale_work(work);
  if (rc == SPX_SCALE_OUT_OF_RANGE) {
    // Magnitudes too far apart for any power-of-two scaling to keep every
    // number a double: the data again, unscaled.
    mem_release(&work->rowScale);
    mem_release(&work->colScale);
    work->scaleMode = 0;
    rc = spx_load_work_data(work, cost, objConst, colStart, colLen, rowIndex, value, rhs, lower,
                            upper, rowSense);
    if (rc == 0) rc = spx_scale_work(work);
  }
  if (rc != 0) {
    spx_free_work(work);
    return nullptr;
  }
  return work;
}

SpxVector* spx_column_input(SimplexWork* work, int32_t q) {
  const SpxMatVec& col = work->columns->vec[q];
  SpxVector* in = &work->vecC;
  in->count = col.count;
  if (col.count > 0) {
    std::memcpy(in->index, col.index, sizeof(int32_t) * static_cast<size_t>(col.count));
    std::memcpy(in->value, col.value, sizeof(double) * static_cast<size_t>(col.count));
  }
  return in;
}

void spx_free_work(SimplexWork* work) {
  if (work == nullptr) return;
  spx_matrix_free(&work->columns);
  spx_matrix_free(&work->rowsOfMatrix);
  mem_release(&work->cost);
  mem_release(&work->proofWeights);
  mem_release(&work->rhs);
  mem_release(&work->lower);
  mem_release(&work->upper);
  mem_release(&work->basisStatus);
  mem_release(&work->xValues);
  mem_release(&work->dValues);
  mem_release(&work->basisHead);
  mem_release(&work->savedStatus);
  mem_release(&work->rowScale);
  mem_release(&work->colScale);
  mem_release(&work->basicValues);
  mem_release(&work->basicMark);
  for (SpxVector* v : {&work->alphaVec, &work->vecA, &work->vecB, &work->btranIn, &work->btranOut,
                       &work->vecC, &work->dualInfAtLower, &work->dualInfAtUpper, &work->vecD,
                       &work->costDelta, &work->auxValues})
    spx_vector_release(v);
  mem_release(&work->flipList);
  for (int32_t*& list : work->pivotHistory.lists) mem_release(&list);
  mem_release(&work->perturbShift);
  mem_release(&work->rowWeights);
  mem_release(&work->rowWeightsSaved);
  mem_release(&work->priceZero);
  mem_release(&work->priceMark);
  mem_release(&work->varWeights);
  mem_release(&work->rangeOfBasic);
  mem_release(&work->flipFlag);
  mem_release(&work->flipRecords);
  mem_release(&work->logBuffer);
  spx_lu_free(work);
  mem_release(&work->rowActiveLen);
  mem_release(&work->ratioVal);
  mem_release(&work->ratioPos);
  mem_release(&work->priceKey);
  mem_release(&work->candRows);
  mem_release(&work->tolBuckets);
  mem_release(&work->duals);
  mem_release(&work->candidates);
  mem_release(&work->rowShift);
  mem_release(&work->startIdx);
  mem_release(&work->startVal);
  mem_release(&work->dbgValues);
  mem_free(work);
}
