// QVgetRoundMIPsolution: rounding a point on the integer columns waits for
// the MIP presolve's rounding and measuring routine; until then the call
// answers "not available" and changes nothing.
#include "clib/base/qverr.h"
#include "quorv.h"

extern "C" QV_API int QVgetRoundMIPsolution(QuorvModel* pModel, double*, double*, double*,
                                            double*, int* pnStatus, int) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  if (pnStatus != nullptr) *pnStatus = QV_STATUS_FEASIBLE;
  return QVERR_NOT_AVAILABLE;
}
