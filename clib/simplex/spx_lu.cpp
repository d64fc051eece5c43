// The simplex work object's access to the LU factor of its basis.
//
// The factor keeps no settings of its own between calls: every wrapper hands
// it what the work object holds at that moment (the drop tolerance and the
// pivot threshold level before a factorization, the "no factorization yet"
// mode before a solve, the update limit before an update).
#include <algorithm>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/simplex/lu_factor.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

// The factor's pivot threshold is 2^-level of a column's largest entry;
// beyond this level the threshold no longer rejects anything, so larger
// settings are handed over as this level.
constexpr int32_t kMaxPivotLevel = 64;

// Mode word of the solves: nonzero while no factorization has been made, so
// that the solves apply the update records alone.
void set_solve_mode(const SimplexWork* work) { work->lu->solveFlag = work->slackBasis; }

// Whether a refactorization for this reason may well be the factor of the
// run's final basis or of the next run's first: the start of a run and the
// fresh factor that decides a phase. Those the updates ask for (their
// limit, the fill, a failed update) come in the middle of a run, a
// factorization from outside (wfact 0) comes after it: keeping them would
// only copy.
bool opens_or_closes_run(int32_t wfact) {
  return wfact != 0 && wfact != SPX_REFAC_UPDATE_LIMIT && wfact != SPX_REFAC_FILL &&
         wfact != SPX_REFAC_UPDATE_FAILED;
}

}  // namespace

int spx_lu_new(SimplexWork* work) {
  if (work == nullptr) return QVERR_INTERNAL;
  lu_free(&work->lu);
  int code = 0;
  work->lu = lu_new(work->columns, work->numRows, work->numCols, work->nnz, work->pAlloc,
                    work->luSizeInit, &code);
  if (code != 0 || work->lu == nullptr) {
    lu_free(&work->lu);
    return code != 0 ? code : QVERR_NO_MEMORY;
  }
  // The factorizations kept by the search's last work object of this model.
  if (QuorvModel* model = work->model; model != nullptr && model->spxKeptFactors != nullptr) {
    lu_adopt_kept(work->lu, model->spxKeptFactors);
    model->spxKeptFactors = nullptr;
  }
  return QVERR_OK;
}

void spx_lu_free(SimplexWork* work) {
  if (work == nullptr) return;
  // A MIP search frees its working model's work object before many of its
  // node solves, and builds the next one from the stored basis: the node's
  // basis again before each strong-branching trial, the parent's on a dive.
  // The factorizations kept for such bases stay on the model for the next
  // work object; a restore from them is checked against what the
  // factorization would read, so it never gives another factor.
  QuorvModel* model = work->model;
  if (model != nullptr && model->LPPam != nullptr && model->LPPam->mipActive != 0 &&
      model->spxWork == work) {
    if (LuKeptSet* set = lu_release_kept(work->lu); set != nullptr) {
      spx_drop_kept_factors(model);
      model->spxKeptFactors = set;
    }
  }
  lu_free(&work->lu);
}

void spx_drop_kept_factors(QuorvModel* model) {
  if (model == nullptr) return;
  lu_free_kept_set(model->spxKeptFactors);
  model->spxKeptFactors = nullptr;
}

int spx_factor_basis(SimplexWork* work) {
  if (work->lu == nullptr) return 2;
  work->lu->dropTol = work->aijZeroTol;
  work->lu->ratRange = std::clamp(work->luPivotLevel, 1, kMaxPivotLevel);
  // A basis loaded from outside is often loaded again (the node's basis
  // before each strong-branching trial, the saved basis of a heuristic or a
  // cut pass): its first factorization is kept, and the kept one is put back
  // whenever it is exactly what a new factorization would build.
  const bool keep = work->keepNextFactor != 0;
  work->keepNextFactor = 0;
  if (lu_restore_kept(work->lu, work->columns, work->basisHead) == 0) return 0;
  const int rc = lu_factor(work->lu, work->columns, work->basisHead);
  if (rc != 0) return rc;
  if (keep) {
    (void)lu_keep_factor(work->lu, work->columns, work->basisHead);
  } else if (opens_or_closes_run(work->wfact)) {
    // The run's end empties the factor; the basis solves after it and the
    // next run on this basis get this copy back.
    (void)lu_keep_last_factor(work->lu, work->columns, work->basisHead);
  }
  return 0;
}

int spx_ftran(SimplexWork* work, SpxVector* in, SpxVector* out, int /*sparse*/) {
  // The factor picks the sparse or dense form of each stage by the vector's
  // density itself, so a wish for a sparse result needs no setting.
  if (work->lu == nullptr) return 4;
  set_solve_mode(work);
  return lu_ftran(work->lu, in, out);
}

int spx_btran(SimplexWork* work, SpxVector* in, SpxVector* out) {
  if (work->lu == nullptr) return 4;
  set_solve_mode(work);
  return lu_btran(work->lu, in, out);
}

int32_t spx_update_count(const SimplexWork* work) {
  return work->lu != nullptr ? lu_eta_count(work->lu) : 0;
}

int spx_lu_append_update(SimplexWork* work) {
  if (work->lu == nullptr) return 2;
  return lu_append_eta(work->lu, work->enterDecrease, &work->vecA, work->leaveRow,
                       work->pivotElement, work->luSize, work->luMode);
}

int spx_refactor_due(const SimplexWork* work) {
  if (work->lu == nullptr) return 0;
  return lu_refactor_advice(work->lu, work->luSize, work->refacFreqMin);
}

int spx_lu_refresh(SimplexWork* work) {
  if (work->lu == nullptr) return 4;
  return lu_reset_updates(work->lu);
}

void spx_lu_reset(SimplexWork* work) {
  if (work->lu != nullptr) lu_reset_file(work->lu);
}

int32_t spx_lu_lnnz(const SimplexWork* work) {
  return work->lu != nullptr ? lu_piv_nnz(work->lu) : 0;
}

int32_t spx_lu_unnz(const SimplexWork* work) {
  return work->lu != nullptr ? lu_mult_nnz(work->lu) : 0;
}

int32_t spx_lu_pnnz(const SimplexWork* work) {
  return work->lu != nullptr ? lu_pnnz(work->lu) : 0;
}
