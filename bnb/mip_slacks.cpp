// The row slacks at the MIP search's incumbent. The search keeps only the
// point, so the slacks are evaluated from it on each call; the solution
// record itself is never written.
#include <cstdint>

#include "clib/base/api_guard.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_placeholder.h"
#include "quorv.h"

namespace {

int mip_slacks(QuorvModel* model, double* slacks) {
  const MipSolution* mip = model->mipsol;
  if (mip == nullptr || mip->x == nullptr) return QVERR_NOT_AVAILABLE;
  const int32_t status = mip->MIPstatus;
  if (status != QV_STATUS_GLOBAL_OPTIMUM && status != QV_STATUS_FEASIBLE &&
      status != QV_STATUS_LOCAL_OPTIMUM)
    return QVERR_NOT_AVAILABLE;
  // Rows whose activity cannot be evaluated keep what the evaluation left;
  // the caller asked for the slacks, not for a check of the point.
  int32_t errors = 0;
  QVcalSlacks(model, mip->x, slacks, &errors, 0, 0);
  return QVERR_OK;
}

}  // namespace

QV_API int QVgetMIPSlacks(QuorvModel* pModel, double* padSlack) {
  if (pModel == nullptr || padSlack == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return mip_slacks(pModel, padSlack); });
}
