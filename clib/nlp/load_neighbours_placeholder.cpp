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

int linearz_rewrite_row_list(QuorvModel* model, int32_t row, int32_t family,
                             const int32_t* code, int32_t start, int32_t end) {
  if (model == nullptr || model->instr == nullptr || code == nullptr) return QVERR_NULL_POINTER;
  CodeBuffer* b = family == 0 ? &model->instr->objective : &model->instr->constraints;
  if (row < 0 || row >= b->rowCapacity) return QVERR_INTERNAL;
  if (start < 0 || end < start) return QVERR_INSTRUCT_SYNTAX;
  const int64_t len = static_cast<int64_t>(end) - start;
  const int64_t needed = static_cast<int64_t>(b->wordCount) + len;
  if (needed > INT32_MAX) return QVERR_NO_MEMORY;
  if (needed > b->wordCapacity || b->words == nullptr) {
    const int64_t grown = std::max<int64_t>({needed, 2 * static_cast<int64_t>(b->wordCapacity), 1});
    const int64_t cap = std::min<int64_t>(grown, INT32_MAX);
    int32_t* words = b->words;
    if (mem_realloc(&words, cap) != QVERR_OK) return QVERR_NO_MEMORY;
    b->words = words;
    b->wordCapacity = static_cast<int32_t>(cap);
  }
  if (len > 0)
    std::memcpy(b->words + b->wordCount, code + start, sizeof(int32_t) * static_cast<size_t>(len));
  b->start[row] = b->wordCount;
  b->wordCount = static_cast<int32_t>(needed);
  b->end[row] = b->wordCount;
  b->length[row] = static_cast<int32_t>(len);
  return QVERR_OK;
}

