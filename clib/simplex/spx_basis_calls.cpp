// The basis calls of the API on the simplex work object a solve left on the
// model: FTRAN and BTRAN with its factor, in the caller's units, and one basis
// change by a pivot.
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_work.h"
#include "clib/simplex/spx_work_link.h"
#include "quorv.h"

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

}  // namespace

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
