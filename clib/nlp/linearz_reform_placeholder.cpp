// Stand-ins for the reformulation (see the header).
#include "linearz_reform_placeholder.h"

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "quorv.h"

namespace {

// Answers both reformulation entry points through one check that tells a null model from one
// without loaded lists; linearz_reform_rows clears *changed first, so a non-null changed reads 0
// on every return.
int not_available(const QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->instr == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  return QVERR_NOT_SUPPORTED;
}

}  // namespace

int linearz_reform_rows(QuorvModel* model, int32_t* changed) {
  if (changed != nullptr) *changed = 0;
  return not_available(model);
}

extern "C" QV_API int QVReformModel(QuorvModel* pModel) { return not_available(pModel); }
