// What the rest of the library reaches of the simplex work object kept on a
// model: the live settings, the figures the queries report, the basis view of
// the basis solves, the two solves with the factor of the last solve, and the
// proofs of its verdicts.
#include "spx_work_link.h"

#include <vector>

#include "spx_work.h"

namespace {

// The stand-in basis view (see spx_work_link_set_stand_in). Its address is
// never read as a work object.
SimplexWork* g_standInWork = nullptr;
SpxBasisView g_standInView{};

bool is_stand_in(const SimplexWork* work) {
  return g_standInWork != nullptr && work == g_standInWork;
}

}  // namespace

bool spx_work_settings(SimplexWork* work, SpxWorkSettings* out) {
  if (work == nullptr || out == nullptr || is_stand_in(work)) return false;
  out->iterLimit = &work->iterLimit;
  out->iusol = &work->iuSol;
  out->timeLimit = &work->timeLimit;
  out->useCutoff = &work->useCutoff;
  out->cutoffValue = &work->cutoff;
  out->reps = &work->feasTol;
  out->ceps = &work->optTol;
  return true;
}

bool spx_work_progress(const SimplexWork* work, SpxWorkProgress* out) {
  if (work == nullptr || out == nullptr || is_stand_in(work)) return false;
  out->workStatus = work->workStatus;
  out->pivots = work->pivots;
  out->pivotsBefore = work->iterBase;
  out->trueObj = work->trueObj;
  out->objUser = work->objUser;
  out->lastInf = work->lastInf;
  out->lastDinf = work->lastDinf;
  return true;
}

bool spx_work_basis_view(SimplexWork* work, SpxBasisView* out) {
  if (work == nullptr || out == nullptr) return false;
  if (is_stand_in(work)) {
    *out = g_standInView;
    return true;
  }
  out->numRows = work->numRows;
  out->numCols = work->numCols;
  out->rowScale = work->rowScale;
  out->colScale = work->colScale;
  out->basisHead = work->basisHead;
  out->flippedList = work->flipList;
  out->flippedCount = work->flipCount;
  // The solves exchange the arrays of their two records, so both must own m
  // entries: the m-entry scratch vectors of the object.
  out->input = &work->vecB;
  out->output = &work->vecC;
  return true;
}

double spx_work_objective_scale(const SimplexWork* work) {
  if (work == nullptr || is_stand_in(work)) return 1.0;
  return work->objScale;
}

int spx_ftran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out) {
  if (work == nullptr || is_stand_in(work) || !spx_status_has_factor(work->workStatus)) return 1;
  return spx_ftran(work, in, out, 1) == 0 ? 0 : 1;
}

int spx_btran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out) {
  if (work == nullptr || is_stand_in(work) || !spx_status_has_factor(work->workStatus)) return 1;
  return spx_btran(work, in, out) == 0 ? 0 : 1;
}

void spx_work_link_set_stand_in(SimplexWork* work, const SpxBasisView* view) {
  if (view == nullptr) {
    g_standInWork = nullptr;
    g_standInView = SpxBasisView{};
    return;
  }
  g_standInWork = work;
  g_standInView = *view;
}

const double* spx_work_infeasibility_proof(const SimplexWork* work) {
  if (work == nullptr || work->proofHeld == 0 || work->workStatus != SPX_STATUS_PRIMAL_INFEASIBLE) {
    return nullptr;
  }
  return work->proofWeights;
}

int32_t spx_work_rows(const SimplexWork* work) { return work->numRows; }

bool spx_work_holds_ray(const SimplexWork* work) {
  return work != nullptr && work->enterVar >= 0;
}

int32_t spx_work_ray_columns(const SimplexWork* spx, int32_t n, int32_t* cols) {
  int32_t count = 0;
  std::vector<char> listed(static_cast<size_t>(n), 0);
  auto add = [&](int j) {
    if (j >= 0 && j < n && listed[j] == 0) {
      listed[j] = 1;
      cols[count++] = j;
    }
  };
  add(spx->enterVar);
  const SpxVector& d = spx->vecA;
  if (d.count == SPX_VECTOR_DENSE) {
    for (int p = 0; p < spx->numRows; ++p)
      if (d.value[p] != 0.0) add(spx->basisHead[p]);
  } else {
    for (int t = 0; t < d.count; ++t) add(spx->basisHead[d.index[t]]);
  }
  return count;
}
