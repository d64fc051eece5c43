// convexr_relax_list: the walk of one list with its operand stack and the
// dispatch of every operator to its relaxer.
#include <algorithm>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// When a relaxer is called, by the variable counts of the operands.
enum class When { None, One, Either, Both, Divisor, Any, Condition };

// One operator as Walk::step sees it: how many stack entries it takes, which of them must contain
// variables before a relaxation is worth making, and the function that makes it.
struct Dispatch {
  int32_t opcode;
  int32_t operands;  // -1: the count word after the opcode
  When when;
  ConvexrRelaxer relaxer;
};

// Opcodes with a relaxer.
constexpr Dispatch kTable[] = {
    {EP_MULTIPLY, 2, When::Both, convexr_relax_multiply},
    {EP_DIVIDE, 2, When::Divisor, convexr_relax_divide},
    {EP_POWER, 2, When::Either, convexr_relax_power},
    {EP_MOD, 2, When::Either, convexr_relax_mod},
    {EP_WRAP, 2, When::Either, convexr_relax_wrap},
    {EP_EQUAL, 2, When::Either, convexr_relax_equality},
    {EP_NOT_EQUAL, 2, When::Either, convexr_relax_equality},
    {EP_LTOREQ, 2, When::Either, convexr_relax_inequality},
    {EP_GTOREQ, 2, When::Either, convexr_relax_inequality},
    {EP_LTHAN, 2, When::Either, convexr_relax_inequality},
    {EP_GTHAN, 2, When::Either, convexr_relax_inequality},
    {EP_LOG, 1, When::One, convexr_relax_logarithm},
    {EP_LN, 1, When::One, convexr_relax_logarithm},
    {EP_FPA, 2, When::Either, convexr_relax_fpa},
    {EP_FPL, 2, When::Either, convexr_relax_fpl},
    {EP_PEL, 2, When::Either, convexr_relax_pel},
    {EP_PEB, 2, When::Either, convexr_relax_peb},
    {EP_PPS, 2, When::Either, convexr_relax_pps},
    {EP_AND, 2, When::Any, convexr_relax_logic},
    {EP_OR, 2, When::Any, convexr_relax_logic},
    {EP_VAND, -1, When::Any, convexr_relax_logic},
    {EP_VOR, -1, When::Any, convexr_relax_logic},
    {EP_MIN, -1, When::Any, convexr_relax_minmax},
    {EP_MAX, -1, When::Any, convexr_relax_minmax},
    {EP_IF, 3, When::Condition, convexr_relax_if},
    {EP_NOT, 1, When::One, convexr_relax_not},
    {EP_SIGN, 1, When::One, convexr_relax_sign},
    {EP_FLOOR, 1, When::One, convexr_relax_floor},
    {EP_INT, 1, When::One, convexr_relax_int},
    {EP_PSN, 1, When::One, convexr_relax_psn},
    {EP_PSL, 1, When::One, convexr_relax_psl},
    {EP_NORMDENS, 1, When::One, convexr_relax_normdens},
    {EP_NORMSINV, 1, When::One, convexr_relax_normsinv},
    {EP_SIN, 1, When::One, convexr_relax_sin},
    {EP_COS, 1, When::One, convexr_relax_cos},
    {EP_TAN, 1, When::One, convexr_relax_tan},
    {EP_ATAN2, 2, When::Either, convexr_relax_atan2},
    {EP_LOGB, 2, When::Either, convexr_relax_logb},
    {EP_TRUNC, 2, When::Either, convexr_relax_trunc},
    {EP_ATAN, 1, When::One, convexr_relax_atan},
    {EP_ASIN, 1, When::One, convexr_relax_asin},
    {EP_ACOS, 1, When::One, convexr_relax_acos},
    {EP_SINH, 1, When::One, convexr_relax_sinh},
    {EP_COSH, 1, When::One, convexr_relax_cosh},
    {EP_TANH, 1, When::One, convexr_relax_tanh},
    {EP_ASINH, 1, When::One, convexr_relax_asinh},
    {EP_ATANH, 1, When::One, convexr_relax_atanh},
    {EP_ACOSH, 1, When::One, convexr_relax_acosh},
    {EP_EXP, 1, When::One, convexr_relax_exp},
    {EP_SQR, 1, When::One, convexr_relax_sqr},
    {EP_ABS, 1, When::One, convexr_relax_abs},
    {EP_SQRT, 1, When::One, convexr_relax_sqrt},
    {EP_LGM, 1, When::One, convexr_relax_log_convex},
    {EP_LOGX, 1, When::One, convexr_relax_log_convex},
    {EP_LNX, 1, When::One, convexr_relax_log_convex},
};

// Returns nullptr for an opcode outside the table, which step reports as a syntax error. Opcodes
// that step handles in its own switch, such as EP_PLUS, are not looked up here.
const Dispatch* find(int32_t opcode) {
  for (const Dispatch& d : kTable)
    if (d.opcode == opcode) return &d;
  return nullptr;
}

// Keeps relaxedOps free of duplicates, so an operator met many times takes one entry.
int add_relaxed_op(QuorvModel* model, int32_t opcode) {
  for (int32_t i = 0; i < model->relaxedOpCount; ++i)
    if (model->relaxedOps[i] == opcode) return QVERR_OK;
  // Without an array to fill, nothing is collected and the walk goes on.
  if (model->relaxedOps == nullptr) return QVERR_OK;
  // The driver gives the set room for 100 entries; more opcodes than that
  // do not exist.
  if (model->relaxedOpCount >= 100) return QVERR_INTERNAL;
  model->relaxedOps[model->relaxedOpCount++] = opcode;
  return QVERR_OK;
}

// Simulates the evaluation of a postfix list. For each pending operand, the stack's values hold
// the position of its first code word and companion holds its variable count, where 0 means
// constant. top_ is the index of the last entry.
class Walk {
 public:
  // entry_ remembers where the caller's entries end; this walk consumes only what it pushed above
  // that point.
  Walk(QuorvModel* model, int32_t which, int32_t index, WorkStack* stack, int32_t top,
       int32_t mode)
      : model_(model), which_(which), index_(index), stack_(stack), top_(top), entry_(top),
        mode_(mode),
        b_(which == 0 ? &model->instr->objective : &model->instr->constraints) {}

  int run(int32_t from, int32_t to);

 private:
  int push(int32_t at, int32_t count) {
    const int rc = linearz_stack_push(stack_, &top_, at);
    if (rc == QVERR_OK) stack_->companion[top_] = count;
    return rc;
  }
  int32_t available() const { return top_ - entry_; }
  // n operands become one entry whose count is the sum of theirs; n = 0
  // pushes an entry without operands.
  int merge(int32_t n, int32_t at) {
    if (n == 0) return push(at, 0);
    // Too few operands is an error here, so a malformed list can't eat into the caller's entries.
    if (n < 0 || available() < n) return QVERR_INSTRUCT_SYNTAX;
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += stack_->companion[top_ - i];
    // The result takes the slot of the first operand and leaves its values word alone, so the
    // entry still points at the start of the whole subexpression; if_constant relies on this.
    // Three operands with counts 1, 0, 2 and top_ = 7 become one entry at 5 with count 3.
    top_ -= n - 1;
    stack_->companion[top_] = sum;
    return QVERR_OK;
  }
  int if_constant(int32_t p);
  int step(int32_t p, int32_t* advance);

  QuorvModel* model_;
  int32_t which_;
  int32_t index_;
  WorkStack* stack_;
  int32_t top_;
  int32_t entry_;
  int32_t mode_;
  CodeBuffer* b_;
};

// IF with a constant condition (or outside the relaxing modes): the
// condition at the start point picks the branch whose count the result
// takes.
int Walk::if_constant(int32_t /*p*/) {
  if (available() < 3) return QVERR_INSTRUCT_SYNTAX;
  // The condition's code runs from its own first word up to the first word of the then-branch,
  // which are the positions held by the third and second entries from the top.
  const int32_t from = stack_->values[top_ - 2];
  const int32_t to = stack_->values[top_ - 1];
  double v = 0.0;
  const int32_t loaded = model_->instrLoaded;
  model_->instrLoaded = 1;
  const int rc = QVexecuteInstruct(model_, 1, which_, -1, 0, from, to,
                                   model_->instr->variables.start, nullptr, nullptr, &v, nullptr,
                                   nullptr, nullptr);
  // Restored before the result is checked, so a failed evaluation leaves the flag as it was too.
  model_->instrLoaded = loaded;
  if (rc != QVERR_OK) return rc;
  // NaN is not 0.0 and takes the then-branch.
  const int32_t count = v != 0.0 ? stack_->companion[top_ - 1] : stack_->companion[top_];
  // The condition's slot becomes the result, which keeps the start of the whole IF.
  top_ -= 2;
  stack_->companion[top_] = count;
  return QVERR_OK;
}

// Handles the instruction at p and sets *advance to its length including inline words. The switch
// deals with pushes and with operators that have no relaxer, which are merged even over variables;
// the rest goes through kTable.
int Walk::step(int32_t p, int32_t* advance) {
  const int32_t* w = b_->words;
  const int32_t code = w[p];
  *advance = 1;
  switch (code) {
    case EP_NO_OP:
      return QVERR_OK;
    case EP_PUSH_VAR:
      *advance = 2;
      return push(p, 1);
    case EP_PUSH_NUM: case EP_PUSH_STR:
      *advance = 2;
      return push(p, 0);
    case EP_PI: case EP_FALSE: case EP_TRUE:
      return push(p, 0);
    case EP_USRCOD:
      *advance = 2;
      return QVERR_OK;
    case EP_VPUSH_NUM: case EP_VPUSH_STR: case EP_VPUSH_VAR: {
      const int32_t n = w[p + 1];
      if (n < 0) return QVERR_INSTRUCT_SYNTAX;
      *advance = 2 + n;
      // Each inline word gets an entry at its own position, so a later operator can count them as
      // separate operands.
      for (int32_t i = 0; i < n; ++i) {
        const int rc = push(p + 2 + i, 0);
        if (rc != QVERR_OK) return rc;
      }
      return QVERR_OK;
    }
    case EP_PERCENT: case EP_POSATE: case EP_NEGATE: case EP_RAND:
      // One operand is replaced by one result, so the entry and its count stay as they are.
      return available() < 1 ? QVERR_INSTRUCT_SYNTAX : QVERR_OK;
    case EP_PPL: case EP_PTD: case EP_PCX: case EP_EXPOINV:
      return merge(2, p);
    case EP_PBN: case EP_PFS: case EP_PFD: case EP_NORMINV: case EP_UNIFINV:
      return merge(3, p);
    case EP_PHG: case EP_TRIAINV:
      return merge(4, p);
    case EP_USER: case EP_SUM: case EP_AVG: case EP_NPV: case EP_MULTINV: case EP_VMULT:
      *advance = 2;
      return merge(w[p + 1], p);
    case EP_SUMIF:
      *advance = 2;
      // The count word gives pairs plus one single operand: 3 means 7 entries.
      return merge(2 * w[p + 1] + 1, p);
    case EP_VLOOKUP:
      *advance = 3;
      return merge(2 * w[p + 1] + 1, p);
    case EP_SUMPROD: {
      *advance = 3;
      // Multiplied in 64 bits, since 50000 by 50000 would overflow an int32_t; a product out of
      // range is rejected before the cast.
      const int64_t n = static_cast<int64_t>(w[p + 1]) * w[p + 2];
      if (n < 0 || n > INT32_MAX) return QVERR_INSTRUCT_SYNTAX;
      return merge(static_cast<int32_t>(n), p);
    }
    case EP_PLUS: case EP_MINUS:
      if (available() < 2) return QVERR_INSTRUCT_SYNTAX;
      if (mode_ == -1 && stack_->companion[top_] != 0 && stack_->companion[top_ - 1] != 0)
        return convexr_reuse_sum(model_, which_, index_, p, stack_, &top_, mode_);
      return merge(2, p);
    default:
      break;
  }
  const Dispatch* d = find(code);
  if (d == nullptr) return QVERR_INSTRUCT_SYNTAX;
  int32_t n = d->operands;
  if (n < 0) {
    *advance = 2;
    n = w[p + 1];
  }
  if (n < 0 || available() < n) return QVERR_INSTRUCT_SYNTAX;
  if (n == 0) return push(p, 0);
  bool call = false;
  const int32_t* c = stack_->companion;
  // The last operand is at top_. Multiplying by a constant is linear, so 2 * x (counts 0 and 1)
  // fails Both and is merely merged, as is x / 3 under Divisor; 3 / x and x ^ 2 reach their
  // relaxers.
  switch (d->when) {
    case When::One: call = c[top_] != 0; break;
    case When::Either: call = c[top_] != 0 || c[top_ - 1] != 0; break;
    case When::Both: call = c[top_] != 0 && c[top_ - 1] != 0; break;
    case When::Divisor: call = c[top_] != 0; break;
    case When::Any:
      for (int32_t i = 0; i < n; ++i) call = call || c[top_ - i] != 0;
      break;
    case When::Condition: call = c[top_ - 2] != 0; break;
    case When::None: break;
  }
  // Outside the relaxing modes every table operator is only counted.
  if (mode_ <= 0) call = false;
  if (!call) {
    // A plain merge would add up the counts of both branches, although only one is taken.
    if (code == EP_IF) return if_constant(p);
    return merge(n, p);
  }
  // The relaxer works on the stack itself through &top_, so step doesn't merge afterwards.
  const int rc = d->relaxer(model_, which_, index_, p, stack_, &top_, mode_);
  if (rc != QVERR_OK) return rc;
  // Recorded only after the relaxer succeeded, and products are left out.
  if (mode_ >= 2 && code != EP_MULTIPLY) return add_relaxed_op(model_, code);
  return QVERR_OK;
}

int Walk::run(int32_t from, int32_t to) {
  bool any = false;
  for (int32_t p = from; p < to;) {
    // The opcode is read through b_ on each pass instead of a saved pointer, because relaxers may
    // append to the list being walked.
    if (b_->words[p] != EP_NO_OP) any = true;
    int32_t advance = 1;
    const int rc = step(p, &advance);
    if (rc != QVERR_OK) return rc;
    p += advance;
  }
  // A complete expression leaves exactly one entry; two pushes without an operator leave two and
  // fail. A list that is empty or holds only EP_NO_OP leaves none and is accepted.
  if (any && top_ != entry_ + 1) return QVERR_INSTRUCT_SYNTAX;
  return QVERR_OK;
}

}  // namespace

// With index -1 the caller's from and to delimit the code; otherwise the row's own limits replace
// them. top is passed by value, so the caller's copy doesn't move.
int convexr_relax_list(QuorvModel* model, int32_t which, int32_t index, int32_t from, int32_t to,
                       WorkStack* stack, int32_t top, int32_t mode) {
  if (mode == 0) return QVERR_OK;
  if (model == nullptr || model->instr == nullptr) return QVERR_NO_INSTRUCTIONS;
  CodeBuffer* b = which == 0 ? &model->instr->objective : &model->instr->constraints;
  if (index != -1) {
    if (index < 0 || index >= b->rowCount) return QVERR_INPUT;
    from = b->start[index];
    to = b->end[index];
  }
  if (from < 0 || to > b->wordCount || from > to) return QVERR_INPUT;
  CodeBuffer* cons = &model->instr->constraints;
  // Rows appended by relaxers begin at this number, whichever list is walked.
  const int32_t rowsBefore = cons->rowCount;
  Walk walk(model, which, index, stack, top, mode);
  // The row's end is read again: relaxers appending to the walked list do
  // not move its words.
  convexr_search_walk_begin(model, which, index);
  const int rc = walk.run(from, to);
  // Called before the result is checked, so each begin has its end even when the walk fails.
  convexr_search_walk_end(model, which, index);
  if (rc != QVERR_OK) return rc;
  if (index != -1 && cons->rowCount > rowsBefore && b->aux[CODEBUF_ROW_FLAGS] != nullptr &&
      cons->aux[CODEBUF_ROW_FLAGS] != nullptr) {
    // New rows take on the flags of the row they came from: with 10 rows before and 14 after, rows
    // 10 to 13 get them added. A walk with index -1 has no source row and skips this.
    const int32_t flags = b->aux[CODEBUF_ROW_FLAGS][index];
    for (int32_t r = rowsBefore; r < cons->rowCount; ++r) cons->aux[CODEBUF_ROW_FLAGS][r] += flags;
  }
  return QVERR_OK;
}
