// Compaction of a model's instruction lists and the opcode tests with which
// a walk over a list steps over operand words.
#include "linearz_compact.h"

#include <algorithm>
#include <cstring>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "instr_codes.h"
#include "instr_data.h"

namespace {

// Measures instructions word by word and packs the row lists of a code buffer back to back.
// linearz_instruction_words finds the length of the instruction at a position through the three
// opcode tests, which look the opcode up with operand_kind. linearz_compact_lists applies
// linearz_compact_buffer to the objective and then to the constraints; that packing relies on the
// row bounds alone and reads no opcodes.
InstrOperandKind operand_kind(int32_t opcode) {
  const InstrOpcodeInfo* info = instr_opcode_info(opcode);
  return info != nullptr ? info->operand : INSTR_OPND_NONE;
}

}  // namespace

bool linearz_op_has_operand(int32_t opcode) {
  if (instr_opcode_info(opcode) == nullptr) return false;
  switch (operand_kind(opcode)) {
    case INSTR_OPND_NUMBER:
    case INSTR_OPND_COLUMN:
    case INSTR_OPND_STRING:
    case INSTR_OPND_COUNT:
    case INSTR_OPND_SUMIF:
    case INSTR_OPND_MARKER:
      return true;
    default:
      return false;
  }
}

bool linearz_is_table_op(int32_t opcode) {
  if (instr_opcode_info(opcode) == nullptr) return false;
  const InstrOperandKind kind = operand_kind(opcode);
  return kind == INSTR_OPND_SUMPROD || kind == INSTR_OPND_VLOOKUP;
}

bool linearz_is_vector_push(int32_t opcode) {
  if (instr_opcode_info(opcode) == nullptr) return false;
  const InstrOperandKind kind = operand_kind(opcode);
  return kind == INSTR_OPND_NUMBERS || kind == INSTR_OPND_COLUMNS || kind == INSTR_OPND_STRINGS;
}

// Gives 0 when no whole instruction starts at ip: ip outside [0, end), a word that is no opcode, a
// negative count, or operands running past end. A walk that adds the result to ip has to stop on
// 0, or it never advances. A vector push carries its count and then that many operands, so a count
// of 3 gives 2 + 3 = 5 words.
int32_t linearz_instruction_words(const int32_t* words, int32_t ip, int32_t end) {
  if (ip < 0 || ip >= end) return 0;
  const int32_t op = words[ip];
  if (!instr_is_opcode(op)) return 0;
  // 64 bits wide, because a count near INT32_MAX plus 2 would overflow an int32_t before the
  // comparison with end.
  int64_t size = 1;
  if (linearz_is_vector_push(op)) {
    if (ip + 1 >= end) return 0;
    const int32_t count = words[ip + 1];
    if (count < 0) return 0;
    size = 2 + static_cast<int64_t>(count);
  } else if (linearz_is_table_op(op)) {
    size = 3;
  } else if (linearz_op_has_operand(op)) {
    size = 2;
  }
  if (ip + size > end) return 0;
  return static_cast<int32_t>(size);
}

int linearz_compact_buffer(CodeBuffer* b) {
  if (b == nullptr || b->rowCount <= 0) return QVERR_OK;
  if (b->start == nullptr || b->end == nullptr) return QVERR_INTERNAL;
  int64_t total = 0;
  // Every row is checked before anything is written, so a buffer with inconsistent bounds is
  // returned unchanged.
  for (int32_t r = 0; r < b->rowCount; ++r) {
    const int32_t s = b->start[r];
    const int32_t e = b->end[r];
    if (s < 0 || e < s || e > b->wordCount) return QVERR_INTERNAL;
    total += e - s;
  }
  if (total > 0 && b->words == nullptr) return QVERR_INTERNAL;
  // A fresh array of the same capacity: the lists may lie in any order in
  // the old one, so packing in place could overwrite a list not moved yet.
  const int64_t capacity = std::max<int64_t>({total, b->wordCapacity, 1});
  if (capacity > INT32_MAX) return QVERR_NO_MEMORY;
  int32_t* packed = nullptr;
  if (mem_calloc(&packed, capacity) != QVERR_OK) return QVERR_NO_MEMORY;
  int32_t at = 0;
  for (int32_t r = 0; r < b->rowCount; ++r) {
    const int32_t len = b->end[r] - b->start[r];
    if (len > 0) std::memcpy(packed + at, b->words + b->start[r], sizeof(int32_t) * len);
    b->start[r] = at;
    b->end[r] = at + len;
    if (b->length != nullptr) b->length[r] = len;
    at += len;
  }
  // The slot behind the last row marks the end of the lists.
  if (b->rowCount <= b->rowCapacity) {
    b->start[b->rowCount] = at;
    b->end[b->rowCount] = at;
  }
  mem_free(b->words);
  b->words = packed;
  b->wordCapacity = static_cast<int32_t>(capacity);
  b->wordCount = at;
  return QVERR_OK;
}

// The objective goes first; if the constraints then fail, the objective stays packed, which is
// still a consistent buffer.
int linearz_compact_lists(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  InstructionData* d = model->instr;
  if (d == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  int rc = linearz_compact_buffer(&d->objective);
  if (rc == QVERR_OK) rc = linearz_compact_buffer(&d->constraints);
  return rc;
}
