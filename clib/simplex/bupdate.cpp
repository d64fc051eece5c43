// Basis factorization and update: after every pivot the simplex methods bring
// the LU factor of the basis up to date here, either by one update record for
// the pending pivot or by a fresh factorization when one was requested. A
// fresh factorization that finds the basis singular goes back to the last
// basis that factorized well, refactorizes more often from then on and
// factorizes that basis again with the safer pivot threshold.
#include <cstdio>

#include "clib/base/model_numbers.h"
#include "clib/simplex/lu_factor.h"
#include "clib/simplex/spx_log.h"
#include "clib/simplex/spx_work.h"

namespace {

constexpr const char* kSourceFile = __FILE_NAME__;

// Results of spx_factor_basis.
constexpr int kFactorOk = 0;
constexpr int kFactorSingular = 1;
constexpr int kFactorNoMemory = 2;

// Results of spx_lu_append_update.
constexpr int kUpdateOk = 0;
constexpr int kUpdateNumeric = 1;
constexpr int kUpdateNoMemory = 2;
constexpr int kUpdateNoRoom = 4;

// Pivot threshold level of a factorization after numerical trouble.
constexpr int32_t kSafePivotLevel = 3;
// A restore lowers the refactorization frequency by this much.
constexpr int32_t kRefacFreqStep = 5;
// The frequency never drops below one update per factorization.
constexpr int32_t kRefacFreqFloor = 1;
// A saved basis may be taken back this often before a good factorization of
// a changed basis refreshes it.
constexpr int32_t kMaxSavedUses = 2;

// Pricing weights of a basis that has nothing to go back to: the dual's
// weights all 1, the primal's devex reference 1 for the structural columns.
void reset_weights(SimplexWork* work) {
  const int32_t m = work->numRows;
  const int32_t n = work->numCols;
  if (work->weightMode == 1 && work->rowWeights != nullptr) {
    for (int32_t i = 0; i < m; ++i) work->rowWeights[i] = 1.0;
  } else if (work->weightMode == 2 && work->varWeights != nullptr) {
    for (int32_t j = 0; j < n; ++j) work->varWeights[j] = 1.0;
    for (int32_t i = 0; i < m; ++i) work->varWeights[n + i] = 0.0;
  }
}

// Pricing weights that go with the restored basis: the dual's saved copy,
// or a fresh devex reference framework.
void restore_weights(SimplexWork* work) {
  const int32_t m = work->numRows;
  const int32_t total = m + work->numCols;
  if (work->weightMode == 1 && work->rowWeights != nullptr && work->rowWeightsSaved != nullptr) {
    for (int32_t i = 0; i < m; ++i) work->rowWeights[i] = work->rowWeightsSaved[i];
  } else if (work->weightMode == 2 && work->varWeights != nullptr) {
    for (int32_t j = 0; j < total; ++j) work->varWeights[j] = work->basisStatus[j] >= 0 ? 0.0 : 1.0;
  }
}

// Remembers the basis that just factorized well. A saved basis that has been
// taken back may be taken back again only after the basis has changed.
void save_good_basis(SimplexWork* work) {
  const int32_t total = work->numRows + work->numCols;
  bool differs = false;
  for (int32_t j = 0; j < total; ++j) {
    if (work->savedStatus[j] != work->basisStatus[j]) {
      differs = true;
      work->savedStatus[j] = work->basisStatus[j];
    }
  }
  if (work->savedStatusUses != 0 && differs) work->savedStatusUses = 0;
  if (work->weightMode == 1 && work->rowWeights != nullptr && work->rowWeightsSaved != nullptr) {
    for (int32_t i = 0; i < work->numRows; ++i) work->rowWeightsSaved[i] = work->rowWeights[i];
  }
}

// True when the saved statuses can be put back: exactly m basic variables,
// each at a position 0..m-1. A position outside would be written through.
bool saved_basis_consistent(const SimplexWork* work) {
  const int32_t m = work->numRows;
  const int32_t total = m + work->numCols;
  int32_t basic = 0;
  for (int32_t j = 0; j < total; ++j) {
    if (work->savedStatus[j] >= m) return false;
    if (work->savedStatus[j] >= 0) ++basic;
  }
  return basic == m;
}

// Takes back the last basis that factorized without singularity and brings
// the basis data of the running method in line with it.
void restore_saved_basis(SimplexWork* work) {
  const int32_t m = work->numRows;
  const int32_t total = m + work->numCols;
  const double inf = work->infinity;
  const bool dual = work->dualMode != 0;
  for (int32_t j = 0; j < total; ++j) {
    int32_t s = work->savedStatus[j];
    // Composite mode keeps nonbasic variables at artificial bounds; put back
    // at their true bounds they are free, or sit at their finite lower bound.
    if (s < 0 && work->phaseMode == 3) {
      if (work->lower[j] <= -inf || (dual && work->lower[j] <= -work->bndInf)) {
        s = SPX_FREE_AT_ZERO;
      } else if (work->upper[j] >= inf || (dual && work->upper[j] >= work->bndInf)) {
        s = SPX_AT_LOWER;
      }
    }
    work->basisStatus[j] = s;
    if (s >= 0) work->basisHead[s] = j;
  }
  if (!dual) {
    for (int32_t p = 0; p < m; ++p) {
      const int32_t j = work->basisHead[p];
      work->rangeOfBasic[p] = work->upper[j] < inf ? work->upper[j] - work->lower[j] : inf;
      work->basicMark[p] = work->lower[j] <= -inf ? 'F' : 'N';
    }
  } else if (work->rowsOfMatrix != nullptr && work->rowActiveLen != nullptr) {
    spx_partition_rows(work);
  }
  work->recomputeDuals = 1;
}

// The factor's scan length for the primal pricing, except while the dual
// runs with exact steepest-edge weights.
int finish(SimplexWork* work, int result) {
  if (!(work->dualMode != 0 && work->weightMode == 1) && work->lu != nullptr) {
    work->luStatus = lu_eta_half_avg(work->lu);
  }
  return result;
}

}  // namespace

int bupdate(SimplexWork* work) {
  if (work->wfact != 0) return spx_refactor(work);
  if (work->leaveRow >= 0) return spx_lu_update(work);
  if (work->printLevel > 1) {
    spx_log("The statement should not have been reached @FILE=%s, @LINE=%d\n", kSourceFile,
            __LINE__);
  }
  return SPX_BUPDATE_FAILED;
}

int spx_lu_update(SimplexWork* work) {
  if (work->enterVar < 0 && work->printLevel > 0) {
    spx_log("Error: QVI_spx_pupdate() pivj=%d", work->enterVar);
  }
  const int rc = spx_lu_append_update(work);
  if (rc == kUpdateOk) ++work->updatesSinceRefactor;
  if (spx_update_count(work) >= work->refacFreq || rc == kUpdateNoRoom) {
    work->wfact = SPX_REFAC_UPDATE_LIMIT;
    return SPX_BUPDATE_REFACTOR;
  }
  if (rc == kUpdateNumeric) {
    work->wfact = SPX_REFAC_UPDATE_FAILED;
    return SPX_BUPDATE_AGAIN;
  }
  if (rc == kUpdateOk) return SPX_BUPDATE_DONE;
  if (rc == kUpdateNoMemory) return SPX_BUPDATE_NO_MEMORY;
  // The factor refused the update's data (a position outside the basis).
  return SPX_BUPDATE_FAILED;
}

int spx_refactor(SimplexWork* work) {
  work->luSize = work->luSizeInit;
  work->itersSinceFactor = 0;
  work->updatesSinceRefactor = 0;
  if (work->wfact >= 3 && work->wfact <= 7) work->luPivotLevel = kSafePivotLevel;

  int rc = spx_factor_basis(work);
  ++work->refactorCount;
  work->updatesSinceRefactor = 0;

  if (rc == kFactorOk) {
    work->slackBasis = 0;
    if (work->dpickrow != 0) {
      if (work->dpickrow > 1 && work->printLevel > 1) {
        spx_log("Warning: reset dpickrow = 1 \n");
      }
      work->dpickrow = 1;
    }
    save_good_basis(work);
    return finish(work, rc);
  }
  if (rc == kFactorNoMemory) return SPX_BUPDATE_NO_MEMORY;
  if (rc != kFactorSingular) {
    if (work->printLevel > 1) {
      spx_log("rtnval=%d (the statement should not have been reached @FILE=%s, @LINE=%d)\n", rc,
              kSourceFile, __LINE__);
    }
    return SPX_BUPDATE_FAILED;
  }

  // Singular. Scan rows densely, with randomized scores once trouble repeats.
  work->dpickrow = work->dpickrow == 0 ? 2 : work->dpickrow + 1;
  if (work->printLevel > 1) spx_log("Warning: increased dpickrow = %d \n", work->dpickrow);

  if (work->slackBasis != 0) {
    // Nothing earlier to go back to.
    reset_weights(work);
    return finish(work, rc);
  }

  if (work->pivots > 0) {
    if (work->savedStatusUses >= kMaxSavedUses) {
      if (work->printLevel > 1) spx_log("\n basis have allready been used \n");
      return SPX_BUPDATE_FAILED;
    }
    if (!saved_basis_consistent(work)) return SPX_BUPDATE_FAILED;
    ++work->savedStatusUses;
    restore_saved_basis(work);
  }

  if (work->pivots <= 0 || (work->luPivotLevel > 2 && work->refacFreq <= work->refacFreqMin)) {
    return SPX_BUPDATE_FAILED;
  }
  work->refacFreq -= kRefacFreqStep;
  if (work->refacFreq < kRefacFreqFloor) work->refacFreq = kRefacFreqFloor;
  restore_weights(work);
  work->luPivotLevel = kSafePivotLevel;
  rc = spx_factor_basis(work);
  ++work->refactorCount;

  if (rc == kFactorSingular) {
    if (work->printLevel > 1) {
      spx_log("Numerical problems in the restored basis, quiting...\n");
    }
    return SPX_BUPDATE_FAILED;
  }
  if (rc == kFactorNoMemory) {
    if (work->printLevel > 1) {
      spx_log("Ran out of memory in lufac() when factorizing the previous basis, quiting...\n");
    }
    return SPX_BUPDATE_NO_MEMORY;
  }
  if (rc != kFactorOk) {
    if (work->printLevel > 1) {
      spx_log("rtnval=%d (the statement should not have been reached @FILE=%s, @LINE=%d)\n", rc,
              kSourceFile, __LINE__);
    }
    return SPX_BUPDATE_FAILED;
  }

  if (work->printLevel > 1) {
    spx_log("Restored the last non-singular basis known..(refacfrq=%d) \n", work->refacFreq);
  }
  work->enterVar = -1;
  work->leaveRow = 0;
  if (work->printLevel != 0 && work->perturbActive != 0) {
    spx_log("Ending perturbation. wfact=%d, stat=%d, npinf=%d\n", work->wfact, work->workStatus,
            work->npinf);
  }
  work->stallRefObj = MODEL_NUMBER_INFINITY;
  work->objRef = MODEL_NUMBER_INFINITY;
  work->pertObj = MODEL_NUMBER_INFINITY;
  work->primalInfeas = MODEL_NUMBER_INFINITY;
  work->perturbActive = 0;
  work->recomputeDuals = 1;
  // A restored basis cannot be refreshed from the factor of the run's end.
  work->refactorAtEnd = 0;
  return finish(work, rc);
}
