// Stand-ins for the loaders' neighbours (see the header).
#include "load_neighbours_placeholder.h"

#include <algorithm>
#include <cstring>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "instr_data.h"
#include "linearz_compact.h"
#include "quorv.h"

namespace {

// Scans the per-row nonlinear flags of both buffers and accepts a model only when none is set; a
// buffer without a flag array counts as linear.
bool has_nonlinear_row(const CodeBuffer* b) {
  if (b->nonlinear == nullptr) return false;
  for (int32_t r = 0; r < b->rowCount; ++r)
    if (b->nonlinear[r] != 0) return true;
  return false;
}

}  // namespace

int QVconvexrelaxModel(QuorvModel* model, int32_t /*mode*/) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  const InstructionData* d = model->instr;
  if (d == nullptr) return QVERR_NO_INSTRUCTIONS;
  if (has_nonlinear_row(&d->objective) || has_nonlinear_row(&d->constraints))
    return QVERR_NOT_SUPPORTED;
  // A later call with more rows keeps the first count, unless that count was 0.
  if (model->relaxBaseRows == 0) model->relaxBaseRows = d->constraints.rowCount;
  return QVERR_OK;
}
