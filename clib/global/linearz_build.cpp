// Builders of instruction lists (see the header).
#include "linearz_build.h"

#include <cmath>
#include <initializer_list>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "linearz_compact.h"

namespace {

constexpr const char* kSrc = "clib/global/linearz_build";
// From this word capacity on raw-word appends grow by a tenth.
constexpr int64_t kRawDoublingLimit = 100000;

// Grows the words so that `wordCount + 3 < capacity` holds again. The
// capacity field changes only after the reallocation succeeded.
int grow_words(CodeBuffer* b, bool raw) {
  // The test keeps at least four words free, enough for an opcode and its operand after a single
  // call.
  if (static_cast<int64_t>(b->wordCount) + 3 < b->wordCapacity) return QVERR_OK;
  const int64_t cap = b->wordCapacity;
  int64_t grown = 0;
  if (raw && cap >= kRawDoublingLimit)
    grown = cap * 11 / 10;
  else
    grown = 2 * cap;
  // An empty buffer has nothing to double, so a capacity of 0 becomes 4 here. The same floor holds
  // when the count has run ahead of the capacity.
  if (grown < static_cast<int64_t>(b->wordCount) + 4) grown = static_cast<int64_t>(b->wordCount) + 4;
  if (grown > INT32_MAX) return QVERR_NO_MEMORY;
  if (mem_realloc_ints(&b->words, grown, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
  b->wordCapacity = static_cast<int32_t>(grown);
  return QVERR_OK;
}

// Resizes one per-row array to n entries, zeroing the new ones. A null
// array is created when `create` is set and left null otherwise.
template <typename T>
int grow_row_array(T** a, int64_t oldN, int64_t n, bool create) {
  if (*a == nullptr && !create) return QVERR_OK;
  // A newly created array has no old entries to keep, so it is zeroed from index 0.
  if (*a == nullptr) oldN = 0;
  if (mem_realloc(a, n) != QVERR_OK) return QVERR_NO_MEMORY;
  for (int64_t i = oldN; i < n; ++i) (*a)[i] = T{};
  return QVERR_OK;
}

// The row capacity is raised last. If one array cannot grow, those already grown are longer than
// the field says, and the old capacity still describes them all.
int grow_rows(CodeBuffer* b) {
  const int64_t cap = b->rowCapacity;
  const int64_t grown = cap > 0 ? 2 * cap : 4;
  if (grown + 1 > INT32_MAX) return QVERR_NO_MEMORY;
  // start, end, length, kind and the values keep one slot behind the last row.
  if (grow_row_array(&b->start, cap + 1, grown + 1, true) != QVERR_OK ||
      grow_row_array(&b->end, cap + 1, grown + 1, true) != QVERR_OK ||
      grow_row_array(&b->length, cap + 1, grown + 1, true) != QVERR_OK ||
      grow_row_array(&b->kind, cap + 1, grown + 1, true) != QVERR_OK ||
      grow_row_array(&b->nonlinear, cap, grown, true) != QVERR_OK ||
      grow_row_array(&b->aux[CODEBUF_ROW_FLAGS], cap, grown, true) != QVERR_OK ||
      grow_row_array(&b->aux[CODEBUF_ROW_WORK], cap, grown, true) != QVERR_OK ||
      grow_row_array(&b->rowValue, cap + 1, grown + 1, true) != QVERR_OK ||
      grow_row_array(&b->lnzMap, cap, grown, false) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // The remaining auxiliary arrays are optional: they grow with the rows where they exist and are
  // not created here.
  for (int32_t k = 0; k < CODEBUF_AUX_ARRAYS; ++k) {
    if (k == CODEBUF_ROW_FLAGS || k == CODEBUF_ROW_WORK) continue;
    if (grow_row_array(&b->aux[k], cap, grown, false) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  b->rowCapacity = static_cast<int32_t>(grown);
  return QVERR_OK;
}

// The per-row arrays every closed row needs (a buffer sized by the loaders
// may lack the work integers).
int ensure_row_arrays(CodeBuffer* b) {
  const int64_t cap = b->rowCapacity;
  // Without a row capacity there is nothing to size the arrays by; grow_rows creates them later.
  if (cap <= 0) return QVERR_OK;
  if (b->nonlinear == nullptr && grow_row_array(&b->nonlinear, 0, cap, true) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t k : {CODEBUF_ROW_FLAGS, CODEBUF_ROW_WORK})
    if (b->aux[k] == nullptr && grow_row_array(&b->aux[k], 0, cap, true) != QVERR_OK)
      return QVERR_NO_MEMORY;
  return QVERR_OK;
}

}  // namespace

// The old arrays are released first, so the fields of s must be null or own their memory on entry;
// an uninitialized stack must not be passed.
int linearz_stack_create(WorkStack* s, int32_t capacity) {
  linearz_stack_free(s);
  if (capacity < 1) capacity = 1;
  if (mem_calloc_ints(&s->values, capacity, kSrc, __LINE__) != QVERR_OK ||
      mem_calloc_ints(&s->companion, capacity, kSrc, __LINE__) != QVERR_OK) {
    linearz_stack_free(s);
    return QVERR_NO_MEMORY;
  }
  s->capacity = capacity;
  return QVERR_OK;
}

// The top index lives with the caller and is not reset here.
void linearz_stack_free(WorkStack* s) {
  if (s == nullptr) return;
  mem_release(&s->values);
  mem_release(&s->companion);
  s->capacity = 0;
}

// The new top's companion is not written and keeps what it held, so a caller that uses it sets it
// after the push. The top moves only once there is room, which leaves the stack unchanged on
// failure.
int linearz_stack_push(WorkStack* s, int32_t* top, int32_t value) {
  if (s == nullptr) return QVERR_OK;
  // One spare entry stays above the top: with capacity 4, a push from top 1 fits, and a push from
  // top 2 first doubles the arrays to 8.
  if (static_cast<int64_t>(*top) + 2 >= s->capacity) {
    const int64_t grown = s->capacity > 0 ? 2 * static_cast<int64_t>(s->capacity) : 4;
    if (grown > INT32_MAX) return QVERR_NO_MEMORY;
    if (grow_row_array(&s->values, s->capacity, grown, true) != QVERR_OK ||
        grow_row_array(&s->companion, s->capacity, grown, true) != QVERR_OK)
      return QVERR_NO_MEMORY;
    s->capacity = static_cast<int32_t>(grown);
  }
  ++*top;
  s->values[*top] = value;
  return QVERR_OK;
}

// The operand is ignored for an opcode that takes none. The syntax test comes before growth, so a
// refused opcode leaves the buffer untouched.
int linearz_list_append(CodeBuffer* b, int32_t opcode, int32_t operand) {
  if (linearz_is_table_op(opcode)) return QVERR_INSTRUCT_SYNTAX;
  if (grow_words(b, false) != QVERR_OK) return QVERR_NO_MEMORY;
  b->words[b->wordCount++] = opcode;
  if (linearz_op_has_operand(opcode)) b->words[b->wordCount++] = operand;
  return QVERR_OK;
}

// A row's start was set when the row before it closed. With closes at 7 and 12 words, the first
// row is [0, 7) and the second [7, 12) with length 5. Closing without new words makes an empty
// row.
int linearz_end_row(CodeBuffer* b, char kind) {
  const int32_t r = b->rowCount;
  // Room is needed for start[r + 1] too, so the arrays grow before the last row slot is used.
  if (static_cast<int64_t>(r) + 2 >= b->rowCapacity && grow_rows(b) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (ensure_row_arrays(b) != QVERR_OK) return QVERR_NO_MEMORY;
  b->end[r] = b->wordCount;
  b->start[r + 1] = b->wordCount;
  b->length[r] = b->end[r] - b->start[r];
  b->kind[r] = kind;
  b->nonlinear[r] = 0;
  b->aux[CODEBUF_ROW_FLAGS][r] = 0;
  ++b->rowsAdded;
  ++b->rowCount;
  return QVERR_OK;
}

// The range must begin at an opcode. Words are read through source on each pass and the end is
// fixed, so copying within one buffer survives a reallocation and does not run on into the words
// it appends.
int linearz_list_copy_range(const CodeBuffer* source, CodeBuffer* target, int32_t from,
                            int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const int32_t op = source->words[i];
    int32_t operand = 0;
    if (linearz_is_table_op(op)) return QVERR_INSTRUCT_SYNTAX;
    // The operand is taken even when it lies at to, just behind the range.
    if (linearz_op_has_operand(op)) operand = source->words[++i];
    const int rc = linearz_list_append(target, op, operand);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

// The table is not searched for equal values, so adding 2.5 twice makes two entries. With out
// given, -0.0 compares equal to zero and takes the zero code, which drops its sign.
int linearz_number_operand(NumberTable* t, double value, int32_t* out) {
  if (out != nullptr) {
    if (value == 1.0) {
      *out = INSTR_NUM_ONE;
      return QVERR_OK;
    }
    if (value == -1.0) {
      *out = INSTR_NUM_MINUS_ONE;
      return QVERR_OK;
    }
    if (value == 0.0) {
      *out = INSTR_NUM_ZERO;
      return QVERR_OK;
    }
  }
  // Growth happens while one entry is still free, and the count moves only after it succeeded.
  if (static_cast<int64_t>(t->count) + 1 >= t->capacity) {
    const int64_t grown = t->capacity > 0 ? 2 * static_cast<int64_t>(t->capacity) : 4;
    if (grown > INT32_MAX ||
        mem_realloc_doubles(&t->values, grown, kSrc, __LINE__) != QVERR_OK) {
      if (out != nullptr) *out = -1;
      return QVERR_NO_MEMORY;
    }
    t->capacity = static_cast<int32_t>(grown);
  }
  const int32_t index = t->count;
  t->values[index] = value;
  ++t->count;
  ++t->added;
  if (out != nullptr) *out = index;
  return QVERR_OK;
}

int linearz_push_number(CodeBuffer* b, NumberTable* numbers, double value) {
  int32_t operand = -1;
  // Always a new entry: the reserved codes are not used here.
  int rc = linearz_number_operand(numbers, value, nullptr);
  if (rc != QVERR_OK) return rc;
  // With no out pointer the table call reports no index, but the new entry is the last one.
  operand = numbers->count - 1;
  return linearz_list_append(b, EP_PUSH_NUM, operand);
}

double linearz_operand_value(const NumberTable* numbers, const LinearizationConstants* reserved,
                             int32_t operand) {
  switch (operand) {
    case INSTR_NUM_ZERO:
      return 0.0;
    case INSTR_NUM_MINUS_ONE:
      return -1.0;
    case INSTR_NUM_ONE:
      return 1.0;
    default:
      break;
  }
  // Operand -1 reads slot 0 and -3 reads slot 2. The three fixed codes were handled above, so what
  // remains is a table index, which must be below the table's count.
  if (operand < 0 && operand >= INSTR_NUM_TINY) return reserved->value[-operand - 1];
  return numbers->values[operand];
}

double linearz_model_operand_value(const QuorvModel* model, int32_t operand) {
  const InstructionData* d = model->instr;
  return linearz_operand_value(&d->numbers, &d->linConstants, operand);
}

// The capacity is raised after all arrays have grown, and the count after that, so a failure adds
// no variable and leaves *index unwritten.
int linearz_add_aux_var(VariableTable* v, double lower, double upper, char type,
                        int32_t* index) {
  const int32_t n = v->count;
  if (static_cast<int64_t>(n) + 2 >= v->capacity) {
    const int64_t cap = v->capacity;
    const int64_t grown = cap > 0 ? 2 * cap : 4;
    if (grown > INT32_MAX || grow_row_array(&v->map, cap, grown, true) != QVERR_OK ||
        grow_row_array(&v->lower, cap, grown, true) != QVERR_OK ||
        grow_row_array(&v->upper, cap, grown, true) != QVERR_OK ||
        grow_row_array(&v->start, cap, grown, true) != QVERR_OK ||
        grow_row_array(&v->types, cap, grown, true) != QVERR_OK)
      return QVERR_NO_MEMORY;
    // The evaluation routines' per-column work array follows the table.
    if (grow_row_array(&v->work, cap, grown, false) != QVERR_OK) return QVERR_NO_MEMORY;
    v->capacity = static_cast<int32_t>(grown);
  }
  *index = n;
  v->count = n + 1;
  // The serial number rises before it is used, so from a serial of 0 the first map entry is -1;
  // the negative sign sets these entries apart from column indices that count from 0.
  ++v->serial;
  if (type == 'B' || type == 'I') ++v->integerCount;
  v->map[n] = -v->serial;
  v->lower[n] = lower;
  v->upper[n] = upper;
  // A binary variable with bounds 0 and 1 starts at 0.5, so the start need not be integral.
  v->start[n] = (lower + upper) * 0.5;
  v->types[n] = type;
  return QVERR_OK;
}

int linearz_push_word(CodeBuffer* b, int32_t word) {
  if (grow_words(b, true) != QVERR_OK) return QVERR_NO_MEMORY;
  b->words[b->wordCount++] = word;
  return QVERR_OK;
}

// The words must not lie in the target buffer itself: growth may move its array and leave the
// pointer stale. linearz_list_copy_range is the form for that case.
int linearz_push_word_range(const int32_t* words, CodeBuffer* b, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const int rc = linearz_push_word(b, words[i]);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

// Operand words are blanked like opcodes, so the range must cover whole instructions; an operand
// left behind would be read as an opcode. A word that is already blank is counted again.
void linearz_list_fill_zeros(CodeBuffer* b, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    b->words[i] = EP_NO_OP;
    ++b->noOpCount;
  }
}

void linearz_clamp_infinite(double* value) {
  if (value == nullptr) return;
  if (*value > MODEL_NUMBER_INFINITY)
    *value = MODEL_NUMBER_INFINITY;
  else if (*value < -MODEL_NUMBER_INFINITY)
    *value = -MODEL_NUMBER_INFINITY;
}

// The ranges rest on the numeric order of the opcodes, so an opcode inserted between their ends
// changes the answer.
extern "C" QV_API int mult_arg_ok(int opcode) {
  return (opcode >= EP_USER && opcode <= EP_PUSH_VAR) ||
                 (opcode >= EP_MULTINV && opcode <= EP_VLOOKUP) || opcode == EP_VMULT ||
                 opcode == EP_PUSH_STR
             ? 1
             : 0;
}
