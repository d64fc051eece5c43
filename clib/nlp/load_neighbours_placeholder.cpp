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

// The operators that linearization would rewrite into integer rows.
bool rewritten_by_linearization(int32_t op) {
  switch (op) {
    case EP_ABS:
    case EP_MIN:
    case EP_MAX:
    case EP_SIGN:
    case EP_FLOOR:
    case EP_NOT:
    case EP_EQUAL:
    case EP_NOT_EQUAL:
    case EP_LTOREQ:
    case EP_GTOREQ:
    case EP_LTHAN:
    case EP_GTHAN:
    case EP_AND:
    case EP_OR:
    case EP_VAND:
    case EP_VOR:
    case EP_IF:
      return true;
    default:
      return false;
  }
}

bool buffer_uses_rewritten_operator(const CodeBuffer* b) {
  if (b->words == nullptr) return false;
  for (int32_t r = 0; r < b->rowCount; ++r) {
    const int32_t end = b->end[r];
    for (int32_t ip = b->start[r]; ip < end;) {
      const int32_t op = b->words[ip];
      if (rewritten_by_linearization(op)) return true;
      const int32_t size = linearz_instruction_words(b->words, ip, end);
      ip += size > 0 ? size : 1;
    }
  }
  return false;
}

bool has_nonlinear_row(const CodeBuffer* b) {
  if (b->nonlinear == nullptr) return false;
  for (int32_t r = 0; r < b->rowCount; ++r)
    if (b->nonlinear[r] != 0) return true;
  return false;
}

}  // namespace

int QVlinearizeModel(QuorvModel* model, int32_t /*mode*/) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  const InstructionData* d = model->instr;
  if (d == nullptr) return QVERR_NO_INSTRUCTIONS;
  if (d->variables.integerCount > 0) return QVERR_NOT_SUPPORTED;
  if (buffer_uses_rewritten_operator(&d->objective) ||
      buffer_uses_rewritten_operator(&d->constraints))
    return QVERR_NOT_SUPPORTED;
  return QVERR_OK;
}

int QVconvexrelaxModel(QuorvModel* model, int32_t /*mode*/) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  const InstructionData* d = model->instr;
  if (d == nullptr) return QVERR_NO_INSTRUCTIONS;
  if (has_nonlinear_row(&d->objective) || has_nonlinear_row(&d->constraints))
    return QVERR_NOT_SUPPORTED;
  if (model->relaxBaseRows == 0) model->relaxBaseRows = d->constraints.rowCount;
  return QVERR_OK;
}
