// Basis solves with the factor kept from the last simplex solve, release of
// the solver work areas and of the data derived from a model, compaction of
// the column store, and the infeasibility of a MIP point.
#include "advanced.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/hashtabl.h"
#include "clib/nlp/conopt_work.h"
#include "clib/simplex/lu_factor.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "clib/simplex/spx_work_link.h"
#include "mem.h"
#include "model.h"
#include "pnplib/lp/genpre.h"
#include "qverr.h"
#include "clib/base/api_guard.h"

namespace {

// Translates between the caller's units and the work object's, which holds
// the LP scaled and with some columns negated and G rows turned around.
class BasisUnits {
 public:
  BasisUnits(const QuorvModel* m, const SpxBasisView& v) : model_(m), view_(v) {
    if (v.flippedCount > 0 && v.flippedList != nullptr) {
      flipped_.assign(static_cast<size_t>(v.numCols), 0);
      for (int32_t k = 0; k < v.flippedCount; ++k) {
        const int32_t j = v.flippedList[k];
        if (j >= 0 && j < v.numCols) flipped_[static_cast<size_t>(j)] = 1;
      }
    }
  }

  // A value of row r on the caller's side of a basis solve: scaled like the
  // row and turned around for a G row.
  double row_value(int32_t r, double v) const {
    if (view_.rowScale != nullptr) v *= view_.rowScale[r];
    if (r < model_->numRows && model_->rowTypes != nullptr && model_->rowTypes[r] == 'G') v = -v;
    return v;
  }

  // A value at basis position p, corrected for the variable basic there: a
  // structural column by its scale and sign, a slack by its row's scale.
  double position_value(int32_t p, double v) const {
    const int32_t var = view_.basisHead != nullptr ? view_.basisHead[p] : -1;
    if (var >= 0 && var < view_.numCols) {
      if (view_.colScale != nullptr) v *= view_.colScale[var];
      if (!flipped_.empty() && flipped_[static_cast<size_t>(var)] != 0) v = -v;
    } else if (var >= view_.numCols && var - view_.numCols < view_.numRows) {
      if (view_.rowScale != nullptr) v /= view_.rowScale[var - view_.numCols];
    }
    return v;
  }

 private:
  const QuorvModel* model_;
  const SpxBasisView& view_;
  std::vector<char> flipped_;
};

enum class Solve { kFtran, kBtran };

// The simplex empties its factor at the end of every run and leaves the
// basis to be factorized again before the next solve with it; the basis
// solves are such solves. Returns false when the kept basis cannot be
// factorized. The tests' stand-in view (spx_work_link.h) is no work object
// and holds no settings: it is left alone.
bool refactor_kept_basis(SimplexWork* work) {
  SpxWorkSettings settings{};
  if (!spx_work_settings(work, &settings)) return true;
  if (!spx_status_has_factor(work->workStatus) || work->lu == nullptr ||
      lu_status(work->lu) == LU_STATUS_FACTORED)
    return true;
  return spx_factor_basis(work) == 0;
}

// The shared body of the two basis solves. FTRAN takes row indices and gives
// basis positions, BTRAN the reverse; both take and give m-entry vectors.
int basis_solve(Solve kind, QuorvModel* model, int inLen, const int* inIdx, const double* inVal,
                int* outLen, int* outIdx, double* outVal) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  SpxBasisView view{};
  if (model->spxWork == nullptr || !spx_work_basis_view(model->spxWork, &view) ||
      view.input == nullptr || view.output == nullptr)
    return QVERR_NOT_AVAILABLE;
  const int32_t m = view.numRows;
  if (inLen < 0 || inLen > m) return QVERR_INDEX_RANGE;
  if ((inLen > 0 && (inIdx == nullptr || inVal == nullptr)) || outLen == nullptr ||
      outIdx == nullptr || outVal == nullptr)
    return QVERR_NULL_POINTER;
  // Every entry addresses the work object's m-entry vectors: one outside
  // them is refused before anything is written or solved.
  for (int i = 0; i < inLen; ++i)
    if (inIdx[i] < 0 || inIdx[i] >= m) return QVERR_INDEX_RANGE;

  if (!refactor_kept_basis(model->spxWork)) return QVERR_NOT_AVAILABLE;

  const BasisUnits units(model, view);
  SpxVector* in = view.input;
  SpxVector* out = view.output;
  in->count = inLen;
  for (int i = 0; i < inLen; ++i) {
    const int32_t k = inIdx[i];
    in->index[i] = k;
    in->value[i] = kind == Solve::kFtran ? units.row_value(k, inVal[i])
                                          : units.position_value(k, inVal[i]);
  }
  const int rc = kind == Solve::kFtran ? spx_ftran_if_factored(model->spxWork, in, out)
                                       : spx_btran_if_factored(model->spxWork, in, out);
  if (rc != 0) return QVERR_NOT_AVAILABLE;

  // The output record's arrays may be the input's after the solve: read the
  // record afresh.
  auto result = [&](int32_t k, double v) {
    return kind == Solve::kFtran ? units.position_value(k, v) : units.row_value(k, v);
  };
  if (out->count < 0) {
    *outLen = m;
    for (int32_t k = 0; k < m; ++k) {
      outIdx[k] = k;
      outVal[k] = result(k, out->value[k]);
    }
  } else {
    *outLen = out->count;
    for (int32_t i = 0; i < out->count; ++i) {
      const int32_t k = out->index[i];
      outIdx[i] = k;
      outVal[i] = result(k, out->value[i]);
    }
  }
  return QVERR_OK;
}

// One basis change on the model's work object: variable j enters at basis
// position i and the variable basic there leaves with status b.
int do_pivot(QuorvModel* model, int j, int i, int b) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  const int32_t n = model->numCols;
  const int32_t m = model->numRows;
  if (j < 0 || j >= n + m) return QVERR_COLUMN_INDEX;
  if (i < 0 || i >= m) return QVERR_ROW_INDEX;
  SimplexWork* w = model->spxWork;
  if (w == nullptr) return QVERR_BASIS_INVALID;
  if (b != SPX_AT_LOWER && b != SPX_AT_UPPER && b != SPX_FREE_AT_ZERO && b != SPX_FIXED)
    return QVERR_INPUT;
  // A work object that no longer describes the model cannot be pivoted.
  if (w->numCols != n || w->numRows != m || w->basisStatus == nullptr || w->basisHead == nullptr)
    return QVERR_INTERNAL;
  if (w->basisStatus[j] >= 0) return QVERR_BASIS_COLUMN;

  const int32_t k = w->basisHead[i];
  const int32_t keptStatusJ = w->basisStatus[j];
  const int32_t keptStatusK = w->basisStatus[k];
  const int32_t keptWorkStatus = w->workStatus;
  w->basisHead[i] = j;
  w->basisStatus[k] = b;
  w->basisStatus[j] = i;
  w->workStatus = SPX_STATUS_RUNNING;
  const int rc = spx_factor_basis(w);
  if (rc == 2) return QVERR_NO_MEMORY;
  if (rc != 0) {
    // Singular: the old basis comes back, with the state it was held in.
    w->basisStatus[j] = keptStatusJ;
    w->basisStatus[k] = keptStatusK;
    w->basisHead[i] = k;
    if (spx_factor_basis(w) != 0) return QVERR_INTERNAL;
    w->workStatus = keptWorkStatus;
    return QVERR_NUMERIC;
  }

  w->wfact = SPX_REFAC_START;
  spx_end_perturbation(w);
  spx_after_pivot(w);
  spx_price_select_row(w);
  spx_price_update(w);
  w->workStatus = w->npinf != 0 || w->ndual != 0 ? SPX_STATUS_DUAL_INFEASIBLE : SPX_STATUS_OPTIMAL;
  spx_compute_primal(w);
  (void)spx_copy_results(model);
  return QVERR_OK;
}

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
constexpr double kUnevaluable = 1e30;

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
  if (model == nullptr) return;
  if (model->presolvedChild != nullptr) {
    QuorvModel* child = model->presolvedChild;
    model->presolvedChild = nullptr;
    // Presolve builds its child through QVcreateModel, so the child sits in
    // its environment's list and leaves it with QVdeleteModel. One that is in
    // no list is released directly rather than lost.
    if (QVdeleteModel(&child) != QVERR_OK && child != nullptr) {
      model_free_all(child);
      mem_free(child);
    }
  }
  if (model->presolveRecord != nullptr) {
    mippresl_free_record(model->presolveRecord);
    mem_free(model->presolveRecord);
    model->presolveRecord = nullptr;
  }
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
  conopt_release_work(model);
}

int advanced_mip_start_hook(QuorvModel* /*model*/) { return 0; }

int advanced_mip_end_hook(QuorvModel* /*model*/) { return 0; }

extern "C" QV_API int QVdoFTRAN(QuorvModel* model, int nInLen, const int* inIdx,
                                const double* inVal, int* outLen, int* outIdx, double* outVal) {
  return api_guarded([&] {
    return basis_solve(Solve::kFtran, model, nInLen, inIdx, inVal, outLen, outIdx, outVal);
  });
}

extern "C" QV_API int QVdoBTRAN(QuorvModel* model, int nInLen, const int* inIdx,
                                const double* inVal, int* outLen, int* outIdx, double* outVal) {
  return api_guarded([&] {
    return basis_solve(Solve::kBtran, model, nInLen, inIdx, inVal, outLen, outIdx, outVal);
  });
}

extern "C" QV_API int QVdoPivotij(QuorvModel* model, int j, int i, int b) {
  return api_guarded([&] { return do_pivot(model, j, i, b); });
}

extern "C" QV_API int QVfreeSolverMemory(QuorvModel* model) {
  if (model == nullptr) return QVERR_OK;
  try {
    spx_free_work(model->spxWork);
    model->spxWork = nullptr;
    // Outside a MIP search nothing of the solver stays behind.
    if (model->LPPam == nullptr || model->LPPam->mipActive == 0) spx_drop_kept_factors(model);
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
