// The model's own evaluation routines at a caller's point: objective and row
// values through the function-value routine, a row's partial derivatives
// through the gradient routine. Only the arguments are checked; no model
// data, solution or counter is touched. The routines receive the user data
// they were registered with.
#include "clib/base/api_guard.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

constexpr int kObjectiveRow = -1;
// The point counts as new: no single column is known to have changed.
constexpr int kUnknownChange = -1;

int function_value(QuorvModel* m, int row, double* x, double* value) {
  double v = 0.0;
  int rc = m->funcalcFunc(m, m->funcalcData, row, x, kUnknownChange, 0.0, &v, nullptr);
  if (rc == 0) *value = v;
  return rc;
}

}  // namespace

extern "C" {

QV_API int QVcalcObjFunc(QuorvModel* pModel, double* padX, double* pdObjval) {
  if (pModel == nullptr || padX == nullptr || pdObjval == nullptr) return QVERR_NULL_POINTER;
  *pdObjval = 0.0;
  if (pModel->funcalcFunc == nullptr) return QVERR_NOT_AVAILABLE;
  return api_guarded([&] { return function_value(pModel, kObjectiveRow, padX, pdObjval); });
}

QV_API int QVcalcConFunc(QuorvModel* pModel, int nRow, double* padX, double* pdValue) {
  if (pModel == nullptr || pdValue == nullptr) return QVERR_NULL_POINTER;
  *pdValue = 0.0;
  if (nRow < 0 || nRow >= pModel->numRows) return QVERR_ROW_INDEX;
  if (padX == nullptr) return QVERR_NULL_POINTER;
  if (pModel->funcalcFunc == nullptr) return QVERR_NOT_AVAILABLE;
  return api_guarded([&] { return function_value(pModel, nRow, padX, pdValue); });
}

QV_API int QVcalcObjGrad(QuorvModel* /*pModel*/, double* /*padX*/, int /*nParList*/,
                         int* /*paiParList*/, double* /*padParGrad*/) {
  return QVERR_ROW_INDEX;
}

QV_API int QVcalcConGrad(QuorvModel* pModel, int nRow, double* padX, int nParList,
                         int* paiParList, double* padParGrad) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  if (nParList < 1 || nRow < 0 || nRow >= pModel->numRows) return QVERR_ROW_INDEX;
  if (padX == nullptr || paiParList == nullptr || padParGrad == nullptr) return QVERR_NULL_POINTER;
  if (pModel->gradFunc == nullptr) return QVERR_NOT_AVAILABLE;
  for (int k = 0; k < nParList; ++k)
    if (paiParList[k] < 0 || paiParList[k] >= pModel->numCols) return QVERR_COLUMN_INDEX;
  return api_guarded([&] {
    return pModel->gradFunc(pModel, pModel->gradData, nRow, padX, pModel->lower, pModel->upper, 1,
                            nParList, paiParList, padParGrad);
  });
}

}  // extern "C"
