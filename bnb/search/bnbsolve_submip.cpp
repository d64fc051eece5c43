// The sub-MIP search is not built yet: the call answers "not available" and
// leaves the model, its parameters and its records as they are.
#include "bnb/search/bnbsolve_submip.h"

#include "clib/base/qverr.h"

int bnbsolve_solve_sub_mip(QuorvModel* model, int32_t, int32_t, int32_t, int32_t, double, double,
                           int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, double*, int32_t,
                           int32_t, int32_t, QV_MIP_CALLBACK_FUNC, int32_t, int32_t, int32_t,
                           int32_t* tol_met, int32_t* solved_in_presolve, int32_t*, Timestamp*,
                           int32_t, int32_t, double, ConflictGraph*, int32_t, int32_t, double,
                           void*) {
  if (tol_met != nullptr) *tol_met = 0;
  if (solved_in_presolve != nullptr) *solved_in_presolve = 0;
  if (model == nullptr) return QVERR_NULL_POINTER;
  return QVERR_NOT_AVAILABLE;
}
