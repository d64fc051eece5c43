// Compaction of a model's instruction lists and the opcode tests with which
// a walk over a list steps over operand words.
#include "linearz_compact.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/nlp/instr_codes.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"

// The three tests below and the instruction size rest on this one classification. An operand kind
// missing from the switch counts as having no operand, and a walk would then read its operand word
// as the next opcode.
LinearzOperandWords linearz_operand_words(int32_t opcode) {
  const InstrOpcodeInfo* info = instr_opcode_info(opcode);
  if (info == nullptr) return LinearzOperandWords::kNone;
  switch (info->operand) {
    case INSTR_OPND_NUMBER:
    case INSTR_OPND_COLUMN:
    case INSTR_OPND_STRING:
    case INSTR_OPND_COUNT:
    case INSTR_OPND_SUMIF:
    case INSTR_OPND_MARKER:
      return LinearzOperandWords::kOne;
    case INSTR_OPND_SUMPROD:
    case INSTR_OPND_VLOOKUP:
      return LinearzOperandWords::kTwo;
    case INSTR_OPND_NUMBERS:
    case INSTR_OPND_COLUMNS:
    case INSTR_OPND_STRINGS:
      return LinearzOperandWords::kCounted;
    default:
      return LinearzOperandWords::kNone;
  }
}

bool linearz_op_has_operand(int32_t opcode) {
  return linearz_operand_words(opcode) == LinearzOperandWords::kOne;
}

bool linearz_is_table_op(int32_t opcode) {
  return linearz_operand_words(opcode) == LinearzOperandWords::kTwo;
}

bool linearz_is_vector_push(int32_t opcode) {
  return linearz_operand_words(opcode) == LinearzOperandWords::kCounted;
}

// The size counts the opcode itself: 1, 2 or 3 words, and for a counted push the count word and
// its items, so a count of 3 gives 5. The answer is 0 when the instruction is not whole within
// [ip, end).
int32_t linearz_instruction_words(const int32_t* words, int32_t ip, int32_t end) {
  if (ip < 0 || ip >= end) return 0;
  const int32_t op = words[ip];
  if (!instr_is_opcode(op)) return 0;
  int64_t size = 1;
  if (linearz_is_vector_push(op)) {
    if (ip + 1 >= end) return 0;
    const int32_t count = words[ip + 1];
    if (count < 0) return 0;
    // The sum is taken in 64 bits, so a huge count fails the end test below instead of wrapping
    // round to a small size.
    size = 2 + static_cast<int64_t>(count);
  } else if (linearz_is_table_op(op)) {
    size = 3;
  } else if (linearz_op_has_operand(op)) {
    size = 2;
  }
  if (ip + size > end) return 0;
  return static_cast<int32_t>(size);
}

// Checks and allocation come before the first change, so a failure leaves the buffer as it was.
// Rows at [5, 9) and [0, 3) become [0, 4) and [4, 7); words that belong to no row are dropped.
int linearz_compact_buffer(CodeBuffer* b) {
  if (b == nullptr || b->rowCount <= 0) return QVERR_OK;
  if (b->start == nullptr || b->end == nullptr) return QVERR_INTERNAL;
  int64_t total = 0;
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

// Rows are rewritten from the front in row order, without no-ops and, unless keepMarkers is set,
// without EP_USRCOD. Mode 1 also removes rows that end up empty; other modes keep them with length
// 0. With fuse set, a variable times its own logarithm shrinks to one push and one fused opcode.
int linearz_compact_code_buffer(CodeBuffer* b, int32_t mode, bool fuse, bool keepMarkers,
                                char emptyKind) {
  const int32_t rows = b->rowCount;
  for (int32_t r = 0; r < rows; ++r)
    if (b->start[r] < 0 || b->end[r] < b->start[r] || b->end[r] > b->wordCount)
      return QVERR_INTERNAL;
  // The rows are read from a copy: after edits they may lie in any order.
  std::vector<int32_t> old(b->words, b->words + b->wordCount);
  std::vector<int32_t> oldStart(b->start, b->start + rows);
  std::vector<int32_t> oldEnd(b->end, b->end + rows);
  int32_t* flags = b->aux[CODEBUF_ROW_FLAGS];
  int32_t* work = b->aux[CODEBUF_ROW_WORK];
  int32_t at = 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t rowStart = at;
    // Positions (in the output) of the last two instructions written.
    int32_t last = -1;
    int32_t beforeLast = -1;
    auto emit = [&](int32_t from, int32_t size) {
      beforeLast = last;
      last = at;
      for (int32_t k = 0; k < size; ++k) b->words[at++] = old[from + k];
    };
    const int32_t e = oldEnd[i];
    for (int32_t j = oldStart[i]; j < e;) {
      const int32_t op = old[j];
      int32_t size = linearz_instruction_words(old.data(), j, e);
      // A word that cannot be read as a whole instruction is copied as it is, one word at a time,
      // which also keeps the loop moving.
      if (size <= 0) size = 1;
      // The skip covers the operand too, so a dropped marker leaves no stray word behind.
      if (op == EP_NO_OP || (op == EP_USRCOD && !keepMarkers)) {
        j += size;
        continue;
      }
      if (fuse && (op == EP_LN || op == EP_LOG)) {
        const int32_t fused = op == EP_LN ? EP_LNX : EP_LOGX;
        // x x LOG MULT: the two pushes just written, then the product.
        if (beforeLast >= 0 && last == beforeLast + 2 && at == last + 2 &&
            b->words[beforeLast] == EP_PUSH_VAR && b->words[last] == EP_PUSH_VAR &&
            b->words[beforeLast + 1] == b->words[last + 1] && j + 1 < e &&
            old[j + 1] == EP_MULTIPLY) {
          // The second push is overwritten. With pushes at 10 and 12, the fused opcode lands at 12
          // and the output goes on at 13.
          at = last;
          last = beforeLast;
          beforeLast = -1;
          b->words[at++] = fused;
          j += 2;
          continue;
        }
        // x LOG x MULT: the push just written, the same push and the product next.
        if (last >= 0 && at == last + 2 && b->words[last] == EP_PUSH_VAR && j + 3 < e &&
            old[j + 1] == EP_PUSH_VAR && old[j + 2] == b->words[last + 1] &&
            old[j + 3] == EP_MULTIPLY) {
          // The push already written serves as the argument, and four old words are consumed: the
          // logarithm, the second push with its operand, and the product. last stays on the push,
          // so the distance test at == last + 2 fails until another instruction is written.
          b->words[at++] = fused;
          beforeLast = -1;
          j += 4;
          continue;
        }
      }
      emit(j, size);
      j += size;
    }
    // The row number is not advanced, so the next row that has words takes this place.
    if (mode == 1 && at == rowStart) continue;
    const int32_t r = kept++;
    b->start[r] = rowStart;
    b->end[r] = at;
    b->length[r] = at - rowStart;
    // Rows move down only, so the values of row i are read before a later row can overwrite them.
    if (r != i) {
      b->kind[r] = b->kind[i];
      if (b->nonlinear != nullptr) b->nonlinear[r] = b->nonlinear[i];
      if (flags != nullptr) flags[r] = flags[i];
      if (work != nullptr) work[r] = work[i];
      if (b->rowValue != nullptr) b->rowValue[r] = b->rowValue[i];
    }
  }
  b->rowCount = kept;
  b->wordCount = at;
  // When no row is left, one row that pushes zero is written, so that the list still evaluates to
  // something.
  if (kept == 0 && mode == 1) {
    int rc = linearz_list_append(b, EP_PUSH_NUM, INSTR_NUM_ZERO);
    if (rc == QVERR_OK) {
      // No kept row has set this start, and linearz_end_row measures the length from it.
      b->start[0] = 0;
      rc = linearz_end_row(b, emptyKind);
    }
    if (rc != QVERR_OK) return rc;
  }
  // The next row to be closed takes its start from this slot.
  b->start[b->rowCount] = b->wordCount;
  // At least one word is requested, so an empty list does not ask for a block of size zero.
  const int32_t size = std::max(b->wordCount, 1);
  if (mem_realloc_ints(&b->words, size, "clib/global/linearz_compact", __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // No slack is left, so the next append reallocates first.
  b->wordCapacity = b->wordCount;
  return QVERR_OK;
}

// The objective goes first, and its failure leaves the constraints untouched. Logarithm fusing is
// on for the constraints alone, and an emptied list gets kind L in the objective and E in the
// constraints.
int linearz_compact_lists(QuorvModel* model, int32_t mode) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  InstructionData* d = model->instr;
  if (d == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  int rc = QVERR_OK;
  if (d->objective.words != nullptr) rc = linearz_compact_code_buffer(&d->objective, mode, false, false, 'L');
  if (rc == QVERR_OK && d->constraints.words != nullptr)
    rc = linearz_compact_code_buffer(&d->constraints, mode, true, false, 'E');
  return rc;
}
