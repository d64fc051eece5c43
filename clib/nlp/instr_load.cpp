// The opcode table of the instruction lists and the check that the loaders
// apply to every row's list before they keep or classify it.
#include <algorithm>

#include "clib/base/mem.h"
#include "clib/base/qverr.h"
#include "instr_codes.h"
#include "instr_data.h"

namespace {

// Indexed by opcode - INSTR_FIRST_OPCODE + 1; entry 0 is EP_NO_OP.
const InstrOpcodeInfo kOpcodes[] = {
    {"EP_NO_OP", EP_NO_OP, INSTR_OPND_NONE, 0, 0, INSTR_KIND_NONE},
    {"EP_PLUS", EP_PLUS, INSTR_OPND_NONE, 2, 1, INSTR_KIND_LARGEST},
    {"EP_MINUS", EP_MINUS, INSTR_OPND_NONE, 2, 1, INSTR_KIND_LARGEST},
    {"EP_MULTIPLY", EP_MULTIPLY, INSTR_OPND_NONE, 2, 1, INSTR_KIND_MULTIPLY},
    {"EP_DIVIDE", EP_DIVIDE, INSTR_OPND_NONE, 2, 1, INSTR_KIND_DIVIDE},
    {"EP_POWER", EP_POWER, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_EQUAL", EP_EQUAL, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_NOT_EQUAL", EP_NOT_EQUAL, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_LTOREQ", EP_LTOREQ, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_GTOREQ", EP_GTOREQ, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_LTHAN", EP_LTHAN, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_GTHAN", EP_GTHAN, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_AND", EP_AND, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_OR", EP_OR, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_NOT", EP_NOT, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_PERCENT", EP_PERCENT, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_POSATE", EP_POSATE, INSTR_OPND_NONE, 1, 1, INSTR_KIND_SAME},
    {"EP_NEGATE", EP_NEGATE, INSTR_OPND_NONE, 1, 1, INSTR_KIND_SAME},
    {"EP_ABS", EP_ABS, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_SQRT", EP_SQRT, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_LOG", EP_LOG, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_LN", EP_LN, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_PI", EP_PI, INSTR_OPND_NONE, 0, 1, INSTR_KIND_PUSH_CONST},
    {"EP_SIN", EP_SIN, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_COS", EP_COS, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_TAN", EP_TAN, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_ATAN2", EP_ATAN2, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_ATAN", EP_ATAN, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_ASIN", EP_ASIN, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_ACOS", EP_ACOS, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_EXP", EP_EXP, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_MOD", EP_MOD, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_FALSE", EP_FALSE, INSTR_OPND_NONE, 0, 1, INSTR_KIND_PUSH_CONST},
    {"EP_TRUE", EP_TRUE, INSTR_OPND_NONE, 0, 1, INSTR_KIND_PUSH_CONST},
    {"EP_IF", EP_IF, INSTR_OPND_NONE, 3, 1, INSTR_KIND_IF},
    {"EP_PSN", EP_PSN, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_PSL", EP_PSL, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_LGM", EP_LGM, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_SIGN", EP_SIGN, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_FLOOR", EP_FLOOR, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_FPA", EP_FPA, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_FPL", EP_FPL, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_PEL", EP_PEL, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_PEB", EP_PEB, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_PPS", EP_PPS, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_PPL", EP_PPL, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_PTD", EP_PTD, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_PCX", EP_PCX, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_WRAP", EP_WRAP, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_PBN", EP_PBN, INSTR_OPND_NONE, 3, 1, INSTR_KIND_GENERAL},
    {"EP_PFS", EP_PFS, INSTR_OPND_NONE, 3, 1, INSTR_KIND_GENERAL},
    {"EP_PFD", EP_PFD, INSTR_OPND_NONE, 3, 1, INSTR_KIND_GENERAL},
    {"EP_PHG", EP_PHG, INSTR_OPND_NONE, 4, 1, INSTR_KIND_GENERAL},
    {"EP_RAND", EP_RAND, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_USER", EP_USER, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_GENERAL},
    {"EP_SUM", EP_SUM, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_LARGEST},
    {"EP_AVG", EP_AVG, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_LARGEST},
    {"EP_MIN", EP_MIN, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_GENERAL},
    {"EP_MAX", EP_MAX, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_GENERAL},
    {"EP_NPV", EP_NPV, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_GENERAL},
    {"EP_VAND", EP_VAND, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_GENERAL},
    {"EP_VOR", EP_VOR, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_GENERAL},
    {"EP_PUSH_NUM", EP_PUSH_NUM, INSTR_OPND_NUMBER, 0, 1, INSTR_KIND_PUSH_CONST},
    {"EP_PUSH_VAR", EP_PUSH_VAR, INSTR_OPND_COLUMN, 0, 1, INSTR_KIND_PUSH_LINEAR},
    {"EP_NORMDENS", EP_NORMDENS, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_NORMINV", EP_NORMINV, INSTR_OPND_NONE, 3, 1, INSTR_KIND_GENERAL},
    {"EP_TRIAINV", EP_TRIAINV, INSTR_OPND_NONE, 4, 1, INSTR_KIND_GENERAL},
    {"EP_EXPOINV", EP_EXPOINV, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_UNIFINV", EP_UNIFINV, INSTR_OPND_NONE, 3, 1, INSTR_KIND_GENERAL},
    {"EP_MULTINV", EP_MULTINV, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_GENERAL},
    {"EP_USRCOD", EP_USRCOD, INSTR_OPND_MARKER, 0, 0, INSTR_KIND_NONE},
    {"EP_SUMPROD", EP_SUMPROD, INSTR_OPND_SUMPROD, INSTR_STACK_SUMPROD, 1, INSTR_KIND_SUMPROD},
    {"EP_SUMIF", EP_SUMIF, INSTR_OPND_SUMIF, INSTR_STACK_2C1, 1, INSTR_KIND_SUMIF},
    {"EP_VLOOKUP", EP_VLOOKUP, INSTR_OPND_VLOOKUP, INSTR_STACK_2C1, 1, INSTR_KIND_VLOOKUP},
    {"EP_VPUSH_NUM", EP_VPUSH_NUM, INSTR_OPND_NUMBERS, 0, INSTR_STACK_COUNT, INSTR_KIND_PUSH_CONST},
    {"EP_VPUSH_VAR", EP_VPUSH_VAR, INSTR_OPND_COLUMNS, 0, INSTR_STACK_COUNT, INSTR_KIND_PUSH_LINEAR},
    {"EP_VMULT", EP_VMULT, INSTR_OPND_COUNT, INSTR_STACK_COUNT, 1, INSTR_KIND_VMULT},
    {"EP_SQR", EP_SQR, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_SINH", EP_SINH, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_COSH", EP_COSH, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_TANH", EP_TANH, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_ASINH", EP_ASINH, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_ACOSH", EP_ACOSH, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_ATANH", EP_ATANH, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_LOGB", EP_LOGB, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_LOGX", EP_LOGX, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_LNX", EP_LNX, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_TRUNC", EP_TRUNC, INSTR_OPND_NONE, 2, 1, INSTR_KIND_GENERAL},
    {"EP_NORMSINV", EP_NORMSINV, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_INT", EP_INT, INSTR_OPND_NONE, 1, 1, INSTR_KIND_GENERAL},
    {"EP_PUSH_STR", EP_PUSH_STR, INSTR_OPND_STRING, 0, 1, INSTR_KIND_PUSH_CONST},
    {"EP_VPUSH_STR", EP_VPUSH_STR, INSTR_OPND_STRINGS, 0, INSTR_STACK_COUNT, INSTR_KIND_PUSH_CONST},
};
static_assert(sizeof kOpcodes / sizeof kOpcodes[0] ==
              static_cast<size_t>(INSTR_LAST_OPCODE - INSTR_FIRST_OPCODE + 2));

// Value kinds of the check.
constexpr int8_t KIND_CONST = 0;
constexpr int8_t KIND_LINEAR = 1;
constexpr int8_t KIND_NONLINEAR = 2;

// The kind stack starts with room for 100 values and doubles while fewer
// than five places would stay free.
constexpr int64_t KIND_STACK_INITIAL = 100;
constexpr int64_t KIND_STACK_SPARE = 5;

struct KindStack {
  int8_t* items = nullptr;
  int64_t capacity = 0;
  int64_t top = 0;  // values held
  ~KindStack() { mem_free(items); }

  // Room for `more` further values with the spare places left over.
  int reserve(int64_t more) {
    int64_t cap = capacity > 0 ? capacity : KIND_STACK_INITIAL;
    while (cap - (top + more) < KIND_STACK_SPARE) cap *= 2;
    if (cap == capacity) return QVERR_OK;
    int8_t* grown = items;
    if (mem_realloc(&grown, cap) != QVERR_OK) return QVERR_NO_MEMORY;
    items = grown;
    capacity = cap;
    return QVERR_OK;
  }
};

int8_t kind_multiply(int8_t a, int8_t b) {
  if (a == KIND_NONLINEAR || b == KIND_NONLINEAR || (a == KIND_LINEAR && b == KIND_LINEAR))
    return KIND_NONLINEAR;
  return std::max(a, b);
}

// Kind of the result of an operator over the operands ops[0 .. k - 1] (the
// first pushed first); `count` is the operator's count word where it has one.
int8_t result_kind(const InstrOpcodeInfo& info, const int8_t* ops, int64_t k, int64_t count,
                   int64_t vectors) {
  switch (info.kindRule) {
    case INSTR_KIND_SAME:
      return ops[0];
    case INSTR_KIND_LARGEST:
      return k > 0 ? *std::max_element(ops, ops + k) : KIND_CONST;
    case INSTR_KIND_MULTIPLY:
      return kind_multiply(ops[0], ops[1]);
    case INSTR_KIND_DIVIDE:
      if (ops[0] == KIND_NONLINEAR || ops[1] != KIND_CONST) return KIND_NONLINEAR;
      return std::max(ops[0], ops[1]);
    case INSTR_KIND_IF:
      return ops[0] == KIND_CONST ? std::max(ops[1], ops[2]) : KIND_NONLINEAR;
    case INSTR_KIND_VMULT: {
      int8_t r = ops[0];
      for (int64_t i = 1; i < k; ++i) r = kind_multiply(r, ops[i]);
      return r;
    }
    case INSTR_KIND_SUMPROD: {
      // V vectors of length L, one after the other.
      int8_t best = KIND_CONST;
      for (int64_t pos = 0; pos < count; ++pos) {
        int8_t r = ops[pos];
        for (int64_t v = 1; v < vectors; ++v) r = kind_multiply(r, ops[v * count + pos]);
        best = std::max(best, r);
      }
      return best;
    }
    case INSTR_KIND_SUMIF: {
      // criterion, c tested values, c summed values
      int8_t best = KIND_CONST;
      for (int64_t pos = 0; pos < count; ++pos) {
        const int8_t tested = ops[1 + pos];
        const int8_t t =
            (ops[0] == KIND_CONST && tested == KIND_CONST) ? KIND_CONST : KIND_NONLINEAR;
        best = std::max(best, kind_multiply(t, ops[1 + count + pos]));
      }
      return best;
    }
    case INSTR_KIND_VLOOKUP: {
      // key, c table keys, c results
      int8_t best = KIND_CONST;
      for (int64_t i = 0; i < k; ++i) {
        const bool isKey = i <= count;
        const int8_t kind = (isKey && ops[i] != KIND_CONST) ? KIND_NONLINEAR : ops[i];
        best = std::max(best, kind);
      }
      return best;
    }
    case INSTR_KIND_GENERAL:
    default:
      for (int64_t i = 0; i < k; ++i)
        if (ops[i] != KIND_CONST) return KIND_NONLINEAR;
      return KIND_CONST;
  }
}

// Adds the number base to a number operand that indexes the table; the
// reserved negative codes keep their meaning.
int renumber(int32_t* word, int32_t numberBase) {
  if (*word < 0 || numberBase == 0) return QVERR_OK;
  const int64_t moved = static_cast<int64_t>(*word) + numberBase;
  if (moved > INT32_MAX || moved < 0) return QVERR_INSTRUCT_SYNTAX;
  *word = static_cast<int32_t>(moved);
  return QVERR_OK;
}

}  // namespace

const InstrOpcodeInfo* instr_opcode_info(int32_t code) {
  if (code == EP_NO_OP) return &kOpcodes[0];
  if (code < INSTR_FIRST_OPCODE || code > INSTR_LAST_OPCODE) return nullptr;
  return &kOpcodes[code - INSTR_FIRST_OPCODE + 1];
}

int loadnlp_check_list(int32_t* words, int32_t length, int32_t numCols, int32_t numberBase,
                       int32_t* nonlinear) {
  if (nonlinear != nullptr) *nonlinear = 0;
  if (length <= 0) return QVERR_INSTRUCT_SYNTAX;
  if (words == nullptr) return QVERR_NULL_POINTER;
  KindStack stack;
  if (stack.reserve(0) != QVERR_OK) return QVERR_NO_MEMORY;
  bool renumbering = false;
  const int64_t n = length;

  for (int64_t ip = 0; ip < n; ++ip) {
    const int32_t op = words[ip];
    if (op == EP_NO_OP) continue;
    const InstrOpcodeInfo* info = instr_opcode_info(op);
    if (info == nullptr) return QVERR_INSTRUCT_SYNTAX;

    // Operand words.
    int64_t count = 0;    // c, L, or the count word
    int64_t vectors = 0;  // V of EP_SUMPROD
    switch (info->operand) {
      case INSTR_OPND_NONE:
        break;
      case INSTR_OPND_NUMBER:
      case INSTR_OPND_COLUMN:
      case INSTR_OPND_STRING:
      case INSTR_OPND_MARKER: {
        if (ip + 1 >= n) return QVERR_INSTRUCT_SYNTAX;
        int32_t* w = &words[++ip];
        if (info->operand == INSTR_OPND_COLUMN && (*w < 0 || *w >= numCols))
          return QVERR_INSTRUCT_SYNTAX;
        if (info->operand == INSTR_OPND_NUMBER && renumbering &&
            renumber(w, numberBase) != QVERR_OK)
          return QVERR_INSTRUCT_SYNTAX;
        if (info->operand == INSTR_OPND_MARKER && *w == INSTR_RENUMBER_MARKER) {
          words[ip - 1] = EP_NO_OP;
          *w = EP_NO_OP;
          renumbering = true;
        }
        break;
      }
      case INSTR_OPND_NUMBERS:
      case INSTR_OPND_COLUMNS:
      case INSTR_OPND_STRINGS: {
        if (ip + 1 >= n) return QVERR_INSTRUCT_SYNTAX;
        count = words[++ip];
        if (count < 1 || ip + count >= n) return QVERR_INSTRUCT_SYNTAX;
        for (int64_t i = 1; i <= count; ++i) {
          int32_t* w = &words[ip + i];
          if (info->operand == INSTR_OPND_COLUMNS && (*w < 0 || *w >= numCols))
            return QVERR_INSTRUCT_SYNTAX;
          if (info->operand == INSTR_OPND_NUMBERS && renumbering &&
              renumber(w, numberBase) != QVERR_OK)
            return QVERR_INSTRUCT_SYNTAX;
        }
        ip += count;
        break;
      }
      case INSTR_OPND_COUNT:
      case INSTR_OPND_SUMIF:
        if (ip + 1 >= n) return QVERR_INSTRUCT_SYNTAX;
        count = words[++ip];
        if (count < 1) return QVERR_INSTRUCT_SYNTAX;
        break;
      case INSTR_OPND_SUMPROD:
      case INSTR_OPND_VLOOKUP:
        if (ip + 2 >= n) return QVERR_INSTRUCT_SYNTAX;
        count = words[ip + 1];
        vectors = words[ip + 2];
        ip += 2;
        if (count < 1) return QVERR_INSTRUCT_SYNTAX;
        if (info->operand == INSTR_OPND_SUMPROD && vectors < 1) return QVERR_INSTRUCT_SYNTAX;
        if (info->operand == INSTR_OPND_VLOOKUP && vectors != 0 && vectors != 1)
          return QVERR_INSTRUCT_SYNTAX;
        break;
    }

    // Stack effect.
    int64_t pops = info->pops;
    if (pops == INSTR_STACK_COUNT) pops = count;
    else if (pops == INSTR_STACK_SUMPROD) pops = count * vectors;
    else if (pops == INSTR_STACK_2C1) pops = 2 * count + 1;
    const int64_t pushes = info->pushes == INSTR_STACK_COUNT ? count : info->pushes;
    if (pops > stack.top) return QVERR_INSTRUCT_SYNTAX;

    if (info->kindRule == INSTR_KIND_NONE) continue;
    if (info->kindRule == INSTR_KIND_PUSH_CONST || info->kindRule == INSTR_KIND_PUSH_LINEAR) {
      if (stack.reserve(pushes) != QVERR_OK) return QVERR_NO_MEMORY;
      const int8_t kind =
          info->kindRule == INSTR_KIND_PUSH_CONST ? KIND_CONST : KIND_LINEAR;
      std::fill(stack.items + stack.top, stack.items + stack.top + pushes, kind);
      stack.top += pushes;
      continue;
    }
    const int64_t base = stack.top - pops;
    const int8_t kind =
        pops > 0 || info->kindRule != INSTR_KIND_GENERAL
            ? result_kind(*info, stack.items + base, pops, count, vectors)
            : KIND_CONST;
    stack.top = base;
    if (stack.reserve(1) != QVERR_OK) return QVERR_NO_MEMORY;
    stack.items[stack.top++] = kind;
  }

  if (stack.top != 1) return QVERR_INSTRUCT_SYNTAX;
  if (nonlinear != nullptr) *nonlinear = stack.items[0] == KIND_NONLINEAR ? 1 : 0;
  return QVERR_OK;
}

int loadnlp_check_rows(int32_t* code, int64_t codeLength, int32_t rows, const int32_t* start,
                       const int32_t* length, int32_t numCols, int32_t numberBase,
                       int32_t* nonlinearOut, int32_t* anyNonlinear, int32_t* failedRow) {
  if (anyNonlinear != nullptr) *anyNonlinear = 0;
  if (rows <= 0) return QVERR_OK;
  if (code == nullptr || start == nullptr || length == nullptr) return QVERR_NULL_POINTER;
  for (int32_t r = 0; r < rows; ++r) {
    if (failedRow != nullptr) *failedRow = r;
    const int64_t s = start[r];
    const int64_t len = length[r];
    // The row's words must lie inside the array before any is read.
    if (s < 0 || len < 0 || s + len > codeLength) return QVERR_INSTRUCT_SYNTAX;
    int32_t flag = 0;
    const int rc = loadnlp_check_list(code + s, static_cast<int32_t>(len), numCols, numberBase,
                                      &flag);
    if (rc != QVERR_OK) return rc;
    if (nonlinearOut != nullptr) nonlinearOut[r] = flag;
    if (flag != 0 && anyNonlinear != nullptr) *anyNonlinear = 1;
  }
  if (failedRow != nullptr) *failedRow = -1;
  return QVERR_OK;
}

namespace {

// One buffer's rows against its own words; each row's end must agree with
// its start and length.
int check_buffer(CodeBuffer* b, int32_t numCols, int32_t numberBase, int32_t* any,
                 int32_t* failedRow) {
  *any = 0;
  *failedRow = -1;
  if (b->rowCount <= 0) return QVERR_OK;
  if (b->start == nullptr || b->length == nullptr || b->nonlinear == nullptr ||
      b->rowCount > b->rowCapacity)
    return QVERR_NULL_POINTER;
  if (b->end != nullptr) {
    for (int32_t r = 0; r < b->rowCount; ++r) {
      if (static_cast<int64_t>(b->start[r]) + b->length[r] != b->end[r]) {
        *failedRow = r;
        return QVERR_INSTRUCT_SYNTAX;
      }
    }
  }
  const int64_t words = std::min<int64_t>(b->wordCount, b->wordCapacity);
  return loadnlp_check_rows(b->words, words, b->rowCount, b->start, b->length, numCols,
                            numberBase, b->nonlinear, any, failedRow);
}

}  // namespace

int loadnlp_check_buffers(InstructionData* d, int32_t numberBase, int32_t* anyNonlinear) {
  if (anyNonlinear != nullptr) *anyNonlinear = 0;
  if (d == nullptr) return QVERR_NULL_POINTER;
  const int32_t numCols = d->variables.count;
  int32_t any = 0;
  int32_t failed = -1;
  int rc = check_buffer(&d->objective, numCols, numberBase, &any, &failed);
  if (rc != QVERR_OK) {
    if (rc == QVERR_INSTRUCT_SYNTAX) d->errorRow = -1;
    return rc;
  }
  int32_t anyCon = 0;
  rc = check_buffer(&d->constraints, numCols, numberBase, &anyCon, &failed);
  if (rc != QVERR_OK) {
    if (rc == QVERR_INSTRUCT_SYNTAX) d->errorRow = failed;
    return rc;
  }
  if (anyNonlinear != nullptr) *anyNonlinear = (any != 0 || anyCon != 0) ? 1 : 0;
  return QVERR_OK;
}
