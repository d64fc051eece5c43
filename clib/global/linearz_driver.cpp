// QVlinearizeModel and the row walk of the linearization.
#include <algorithm>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "linearz_compact.h"
#include "linearz_expand.h"
#include "linearz_linearize.h"
#include "quorv.h"

namespace {

// Mode in which every operator the walk knows is linearized.
constexpr int32_t kModeAll = 2;

// Pre-pass of one buffer: rows whose products meet sums of binaries are
// expanded into sums of products, the others copied back as they are.
int prepass(QuorvModel* model, CodeBuffer* b, WorkStack* classifier, LinearzExprWork* work) {
  InstructionData* d = model->instr;
  // Rows are read from this copy while the buffer is refilled from word 0. An expanded row can
  // need more words than it had, so writing in place could overwrite rows not yet read.
  LinearzWords copy(b->words, b->words + b->wordCount);
  b->wordCount = 0;
  const LinearzTables tables{&d->numbers, &d->linConstants, &d->strings};
  for (int32_t i = 0; i < b->rowCount; ++i) {
    int32_t answer = 0;
    // Rows not flagged nonlinear skip the classification, keep answer 0 and are copied back
    // unchanged.
    if (b->nonlinear[i] != 0) {
      const int rc = linearz_classify_row_products(i, 1, copy, b, &d->variables, classifier, &answer);
      if (rc != QVERR_OK) return rc;
    }
    if (answer != 0) {
      const int rc = linearz_expand_row(i, answer, &copy, b, tables, work);
      if (rc != QVERR_OK) return rc;
      continue;
    }
    // The old bounds are taken before start[i] is overwritten, and they index the copy, not the
    // buffer. A row at [10, 16) with 7 words written so far becomes [7, 13).
    const int32_t from = b->start[i];
    const int32_t length = b->end[i] - from;
    b->start[i] = b->wordCount;
    const int rc = linearz_push_word_range(copy.data(), b, from, from + length);
    if (rc != QVERR_OK) return rc;
    b->end[i] = b->wordCount;
    b->length[i] = length;
  }
  // The entry after the last row holds the end of the words in use.
  b->start[b->rowCount] = b->wordCount;
  return QVERR_OK;
}

// Walks the nonlinear rows of one buffer and notes in the matching map list each row whose
// linearization added constraint rows. The row count is read once, so rows appended to the
// constraints during the walk are not walked themselves.
int walk_buffer(QuorvModel* model, int32_t which, WorkStack* stack, int32_t mode) {
  InstructionData* d = model->instr;
  CodeBuffer* b = which == 0 ? &d->objective : &d->constraints;
  int32_t* list = which == 0 ? model->lnzMapObjective : model->lnzMapConstraints;
  int32_t* count = which == 0 ? &model->lnzMapObjectiveLength : &model->lnzMapConstraintsLength;
  const int32_t rows = b->rowCount;
  for (int32_t i = 0; i < rows; ++i) {
    if (b->nonlinear[i] == 0) continue;
    // Growth is measured on the constraints even when the objective is walked, because the new
    // rows are appended there.
    const int32_t before = d->constraints.rowCount;
    const int rc = linearz_linearize_row(model, which, i, stack, mode);
    if (rc != QVERR_OK) return rc;
    if (d->constraints.rowCount > before && list != nullptr) list[(*count)++] = i;
  }
  return QVERR_OK;
}

// Both pre-passes finish before the first walk, so the walk sees products already expanded, and
// words are squeezed out only after both walks, when no stack entry refers to a word position any
// more. The first error skips the remaining steps but still reaches the two frees, which is why
// both stacks start zeroed.
int linearize_model(QuorvModel* model, int32_t mode) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  InstructionData* d = model->instr;
  if (d == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;
  WorkStack stack{};
  WorkStack classifier{};
  int rc = linearz_stack_create(&stack, LINEARZ_STACK_INITIAL);
  if (rc == QVERR_OK) rc = linearz_stack_create(&classifier, LINEARZ_STACK_INITIAL);
  LinearzExprWork work;
  if (rc == QVERR_OK) rc = prepass(model, &d->objective, &classifier, &work);
  if (rc == QVERR_OK) rc = prepass(model, &d->constraints, &classifier, &work);
  if (rc == QVERR_OK) rc = walk_buffer(model, 0, &stack, mode);
  if (rc == QVERR_OK) rc = walk_buffer(model, 1, &stack, mode);
  // The blanked words go; EP_USRCOD markers stay.
  if (rc == QVERR_OK && model->lnzMapObjectiveLength > 0)
    rc = linearz_compact_code_buffer(&d->objective, 0, false, true, 'L');
  // Mode 0 keeps every row, so the row numbers gathered in the map lists still fit after the
  // compaction.
  if (rc == QVERR_OK && model->lnzMapConstraintsLength > 0)
    rc = linearz_compact_code_buffer(&d->constraints, 0, false, true, 'E');
  linearz_stack_free(&stack);
  linearz_stack_free(&classifier);
  return rc;
}

// Stack moves of the walk.
class Walk {
 public:
  Walk(QuorvModel* model, int32_t which, int32_t row, WorkStack* stack, int32_t mode)
      : model_(model), d_(model->instr), which_(which), row_(row), stack_(stack), mode_(mode),
        b_(which == 0 ? &model->instr->objective : &model->instr->constraints) {}
  int run();

 private:
  // A stack entry is the word index where a subexpression starts, with a companion flag that is
  // nonzero when a variable occurs in it. The flag is stored after the push because the push moves
  // top_.
  int push(int32_t p, int32_t flag) {
    const int rc = linearz_stack_push(stack_, &top_, p);
    if (rc == QVERR_OK) stack_->companion[top_] = flag;
    return rc;
  }
  // n entries become one whose flag is the sum of theirs.
  int merge(int32_t n) {
    if (n < 1) return top_ + 1 >= 0 ? QVERR_OK : QVERR_INSTRUCT_SYNTAX;
    if (top_ + 1 < n) return QVERR_INSTRUCT_SYNTAX;
    int32_t flag = 0;
    // Flags are added, not or-ed, so only zero against nonzero matters: operands flagged 1, 0 and
    // 1 give 2.
    for (int32_t i = 0; i < n; ++i) flag += stack_->companion[top_ - i];
    // The slot left on top is that of the first operand, so its value is now the start of the
    // whole combined expression.
    top_ -= n - 1;
    stack_->companion[top_] = flag;
    return QVERR_OK;
  }
  // n entries become one with the flag of the first.
  int keep_first(int32_t n) {
    if (top_ + 1 < n) return QVERR_INSTRUCT_SYNTAX;
    top_ -= n - 1;
    return QVERR_OK;
  }
  int32_t flag_sum(int32_t n) const {
    int32_t s = 0;
    for (int32_t i = 0; i < n && top_ - i >= 0; ++i) s += stack_->companion[top_ - i];
    return s;
  }
  // The routines receive the address of top_ and can pop operands themselves. After most of them
  // step only sets the flag of the new top, while the power and product cases still call merge(2).
  LinearzOp op(int32_t p) {
    return {b_, &d_->constraints, p, &d_->variables, &d_->numbers, stack_, &d_->linConstants, &top_};
  }
  int step(int32_t p, int32_t opcode, int32_t* advance);

  QuorvModel* model_;
  InstructionData* d_;
  int32_t which_;
  int32_t row_;
  WorkStack* stack_;
  int32_t mode_;
  CodeBuffer* b_;
  int32_t top_ = -1;
};

int Walk::step(int32_t p, int32_t code, int32_t* advance) {
  const int32_t* w = b_->words;
  *advance = 1;
  // In other modes absolute value, minimum, maximum, power and product are still handled. The
  // logical, comparison, sign, floor and IF cases then only keep the stack in balance.
  const bool all = mode_ == kModeAll;
  switch (code) {
    case EP_NO_OP:
      return QVERR_OK;
    case EP_PI: case EP_FALSE: case EP_TRUE:
      return push(p, 0);
    case EP_PUSH_NUM: case EP_PUSH_STR:
      *advance = 2;
      return push(p, 0);
    case EP_PUSH_VAR:
      *advance = 2;
      return push(p, 1);
    case EP_USRCOD:
      *advance = 2;
      return QVERR_OK;
    case EP_ABS: {
      if (top_ < 0) return QVERR_INSTRUCT_SYNTAX;
      // An operand without variables is constant, so the operator stays in the list as it is.
      if (stack_->companion[top_] == 0) return QVERR_OK;
      const int rc = linearz_linearize_abs(op(p));
      if (rc == QVERR_OK) stack_->companion[top_] = 1;
      return rc;
    }
    case EP_NOT: case EP_SIGN: case EP_FLOOR: {
      if (top_ < 0) return QVERR_INSTRUCT_SYNTAX;
      if (!all || stack_->companion[top_] == 0) return QVERR_OK;
      const int rc = code == EP_NOT    ? linearz_linearize_not(op(p))
                     : code == EP_SIGN ? linearz_linearize_sign(op(p))
                                       : linearz_linearize_floor(op(p));
      if (rc == QVERR_OK) stack_->companion[top_] = 1;
      return rc;
    }
    case EP_MIN: case EP_MAX: {
      const int32_t n = w[p + 1];
      *advance = 2;
      if (n < 1 || top_ + 1 < n) return n < 1 ? QVERR_OK : QVERR_INSTRUCT_SYNTAX;
      if (flag_sum(n) == 0) return merge(n);
      const int rc = linearz_linearize_minmax(op(p));
      if (rc == QVERR_OK) stack_->companion[top_] = 1;
      return rc;
    }
    case EP_POWER: {
      if (top_ < 1) return QVERR_INSTRUCT_SYNTAX;
      linearz_linearize_power(op(p));
      return merge(2);
    }
    case EP_MULTIPLY: {
      if (top_ < 1) return QVERR_INSTRUCT_SYNTAX;
      int rc = QVERR_OK;
      // The row number is needed here, and only constraint rows get this step. It comes before the
      // factors are reordered and the product is linearized.
      if (which_ == 1) rc = linearz_linearize_product_sign(model_, row_, op(p));
      if (rc == QVERR_OK) linearz_order_product_factors(op(p));
      if (rc == QVERR_OK) rc = linearz_linearize_multiply(op(p));
      if (rc != QVERR_OK) return rc;
      return merge(2);
    }
    case EP_EQUAL: case EP_NOT_EQUAL: case EP_LTOREQ: case EP_GTOREQ: case EP_LTHAN:
    case EP_GTHAN: {
      if (top_ < 1) return QVERR_INSTRUCT_SYNTAX;
      if (!all) return keep_first(2);
      if (flag_sum(2) == 0) return keep_first(2);
      const int rc = code == EP_EQUAL || code == EP_NOT_EQUAL ? linearz_linearize_equality(op(p))
                                                              : linearz_linearize_compare(op(p));
      if (rc == QVERR_OK) stack_->companion[top_] = 1;
      return rc;
    }
    case EP_AND: case EP_OR: {
      if (top_ < 1) return QVERR_INSTRUCT_SYNTAX;
      if (!all) return keep_first(2);
      if (flag_sum(2) == 0) return merge(2);
      const int rc = linearz_linearize_logic(op(p), code == EP_AND ? 1 : 0);
      if (rc == QVERR_OK) stack_->companion[top_] = 1;
      return rc;
    }
    case EP_VAND: case EP_VOR: {
      const int32_t n = w[p + 1];
      *advance = 2;
      if (n < 1) return QVERR_OK;
      if (top_ + 1 < n) return QVERR_INSTRUCT_SYNTAX;
      if (!all) return keep_first(n);
      if (flag_sum(n) == 0) return merge(n);
      b_->words[p + 1] = 0;
      // Folded from the right: each call combines the next entry to the
      // left with the variable the previous call left.
      int32_t at = p;
      // n operands take n - 1 calls. For three, the first call joins the third with the second,
      // and the next joins that result with the first.
      for (int32_t k = 1; k < n; ++k) {
        const int rc = linearz_linearize_logic(op(at), code == EP_VAND ? 1 : 0);
        if (rc != QVERR_OK) return rc;
        // The slot just above the new top gives the word position for the next call, so it has to
        // be read before anything is pushed again.
        at = stack_->values[top_ + 1];
      }
      // The operator itself is spent: the last call left its result.
      linearz_list_fill_zeros(b_, p, p + 2);
      stack_->companion[top_] = 1;
      return QVERR_OK;
    }
    case EP_IF: {
      if (top_ < 2) return QVERR_INSTRUCT_SYNTAX;
      if (!all) return keep_first(3);
      // The stack holds condition, true branch and false branch, with the last on top, so the
      // condition lies two below.
      if (stack_->companion[top_ - 2] != 0) {
        const int rc = linearz_linearize_if(op(p));
        if (rc == QVERR_OK) stack_->companion[top_] = 1;
        return rc;
      }
      // A constant condition, evaluated at the start values.
      const int32_t from = stack_->values[top_ - 2];
      // The condition's words end where the true branch starts, which gives the range [from, to)
      // to evaluate.
      const int32_t to = stack_->values[top_ - 1];
      double v = 0.0;
      const int32_t loaded = model_->instrLoaded;
      // The loaded mark is set for the evaluation only and put back before the result is checked,
      // so an error leaves it unchanged too.
      model_->instrLoaded = 1;
      const int rc = QVexecuteInstruct(model_, 1, which_, -1, 0, from, to, d_->variables.start,
                                       nullptr, nullptr, &v, nullptr, nullptr, nullptr);
      model_->instrLoaded = loaded;
      if (rc != QVERR_OK) return rc;
      // The result takes the flag of the branch that the condition selects: with value 1, a
      // constant true branch and a variable in the false one, it is 0. The words of the IF stay in
      // the list.
      const int32_t flag = v == 0.0 ? stack_->companion[top_] : stack_->companion[top_ - 1];
      top_ -= 2;
      stack_->companion[top_] = flag;
      return QVERR_OK;
    }
    // Vector pushes lie inside the accepted opcode range but have no handling in this walk, so
    // such a row ends with a syntax error.
    case EP_VPUSH_NUM: case EP_VPUSH_VAR: case EP_VPUSH_STR:
      return QVERR_INSTRUCT_SYNTAX;
    default:
      break;
  }
  if (code < EP_PLUS || code > EP_VPUSH_STR) return QVERR_INSTRUCT_SYNTAX;
  // The remaining operators are not rewritten. Their operands merge into one entry, so a variable
  // below still shows to the operators above.
  const int32_t n = linearz_operand_count(w, p);
  *advance = linearz_instruction_size(w, p);
  if (n < 0) return QVERR_INSTRUCT_SYNTAX;
  if (n == 0) return QVERR_OK;
  return merge(n);
}

// Runs through the row's words in postfix order. The bounds are read once, while each opcode is
// fetched anew because a step may have blanked or replaced words further on.
int Walk::run() {
  const int32_t start = b_->start[row_];
  const int32_t end = b_->end[row_];
  int rc = QVERR_OK;
  for (int32_t p = start; p < end;) {
    const int32_t code = b_->words[p];
    if (code != EP_NO_OP && (code < EP_PLUS || code > EP_VPUSH_STR)) return QVERR_INSTRUCT_SYNTAX;
    int32_t advance = 1;
    rc = step(p, code, &advance);
    if (rc != QVERR_OK) break;
    p += advance;
  }
  // A complete expression leaves exactly one entry, at index 0. An empty row leaves none and is
  // accepted.
  if (start < end && top_ != 0) return QVERR_INSTRUCT_SYNTAX;
  return rc;
}

}  // namespace

// Each row gets a new Walk whose top_ is -1, so the shared stack counts as empty whatever the
// previous row left in it.
int linearz_linearize_row(QuorvModel* model, int32_t buffer, int32_t row, WorkStack* stack,
                          int32_t mode) {
  Walk walk(model, buffer, row, stack, mode);
  return walk.run();
}

// No exception crosses the C interface: a failed allocation, for instance in the pre-pass copy,
// becomes the no-memory status and anything else the internal error.
extern "C" QV_API int QVlinearizeModel(QuorvModel* pModel, int nMode) {
  try {
    return linearize_model(pModel, nMode);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
