// Relaxers of MOD and WRAP: rewritten into chains of simpler operators,
// each held by an auxiliary with its own defining row and relaxed at once:
// MOD(x, y) = x - y FLOOR(x / y), WRAP(x, y) = MOD(x - 1, y) + 1.
#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "quorv.h"

namespace {

// Replaces one MOD or WRAP by extra variables and equality rows appended to the constraint list.
// Both entry points hand two hooks to convexr_run_frame: mod_decide settles the case of equal
// operands, and mod_rows or wrap_rows writes the rows. The row writers drive a Chain, which turns
// each piece of the expression into a variable that the next piece uses. Order matters, since a
// piece must be closed before its variable can be pushed.
int32_t opcode_of(const ConvexrFrame* f) {
  const CodeBuffer* b = f->which == 0 ? &f->model->instr->objective : &f->model->instr->constraints;
  return b->words[f->pos];
}

// MOD(x, x) is 0; WRAP(x, x) is x.
int mod_decide(ConvexrFrame* f, int32_t* decided, int32_t* operand) {
  const ConvexrOperand& a = f->operand[0];
  const ConvexrOperand& b = f->operand[1];
  // Only two pushes of the same variable are settled here; otherwise *decided is left untouched.
  if (a.isConst != 0 || b.isConst != 0 || a.var < 0 || a.var != b.var) return QVERR_OK;
  if (opcode_of(f) == EP_MOD) {
    *decided = 1;
    *operand = INSTR_NUM_ZERO;
  } else {
    *decided = 2;
    *operand = a.var;
  }
  return QVERR_OK;
}

// Builds postfix words at the end of the constraint list. The first error sticks in rc_: later
// appends do nothing and close() gives -1, so callers test only the closes and the final status.
class Chain {
 public:
  explicit Chain(ConvexrFrame* f) : f_(f), m_(f->model) {}
  ~Chain() { linearz_stack_free(&stack_); }

  // A push of operand i.
  Chain& operand(int i) {
    const ConvexrOperand& o = f_->operand[static_cast<size_t>(i)];
    if (o.var >= 0) return var(o.var);
    int32_t code = 0;
    if (rc_ == QVERR_OK) rc_ = linearz_number_operand(&m_->instr->numbers, o.value, &code);
    return append(EP_PUSH_NUM, code);
  }
  Chain& var(int32_t k) { return append(EP_PUSH_VAR, k); }
  Chain& one() { return append(EP_PUSH_NUM, INSTR_NUM_ONE); }
  Chain& op(int32_t opcode) { return append(opcode, 0); }
  // Call this after the previous close(), which appends words of its own, and more when it
  // relaxes.
  void mark() { first_ = cons()->wordCount; }
  // The words since mark() become a new auxiliary with its defining row,
  // relaxed at once when `relax`.
  int32_t close(bool relax) {
    if (rc_ != QVERR_OK) return -1;
    double v = 0.0, lo = -MODEL_NUMBER_INFINITY, hi = MODEL_NUMBER_INFINITY;
    const int32_t loaded = m_->instrLoaded;
    m_->instrLoaded = 1;
    VariableTable* t = &m_->instr->variables;
    // Evaluates the marked words for a start value and a range. This has to run before the new
    // variable is pushed, while the words still hold just the expression.
    rc_ = QVexecuteInstruct(m_, 3, 1, -1, 0, first_, cons()->wordCount, t->start, t->lower,
                            t->upper, &v, nullptr, &lo, &hi);
    // Restored ahead of the error test, so a failed evaluation leaves the flag as it was.
    m_->instrLoaded = loaded;
    if (rc_ != QVERR_OK) return -1;
    lo = std::clamp(lo, -MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY);
    hi = std::clamp(hi, -MODEL_NUMBER_INFINITY, MODEL_NUMBER_INFINITY);
    int32_t k = -1;
    rc_ = linearz_add_aux_var(&m_->instr->variables, lo, hi, 'C', &k);
    if (rc_ != QVERR_OK) return -1;
    // A start value that is not finite or lies outside the range is not stored.
    if (std::isfinite(v) && lo <= v && v <= hi) m_->instr->variables.start[k] = v;
    // Completes the row "expression - k = 0".
    var(k).op(EP_MINUS);
    if (rc_ == QVERR_OK) rc_ = linearz_end_row(cons(), 'E');
    if (rc_ != QVERR_OK) return -1;
    if (relax) {
      cons()->nonlinear[cons()->rowCount - 1] = 1;
      if (stack_.values == nullptr) rc_ = linearz_stack_create(&stack_, LINEARZ_STACK_INITIAL);
      if (rc_ == QVERR_OK)
        rc_ = convexr_relax_list(m_, 1, cons()->rowCount - 1, 0, 0, &stack_, -1, f_->mode);
    }
    return rc_ == QVERR_OK ? k : -1;
  }
  // The result row: the words since mark() minus w, 'E'.
  int result(int32_t w) {
    var(w).op(EP_MINUS);
    if (rc_ == QVERR_OK) rc_ = linearz_end_row(cons(), 'E');
    return rc_;
  }
  int status() const { return rc_; }

 private:
  CodeBuffer* cons() { return &m_->instr->constraints; }
  Chain& append(int32_t opcode, int32_t operand) {
    if (rc_ == QVERR_OK) rc_ = linearz_list_append(cons(), opcode, operand);
    return *this;
  }
  ConvexrFrame* f_;
  QuorvModel* m_;
  WorkStack stack_{};
  int32_t first_ = 0;
  int rc_ = QVERR_OK;
};

bool bounded(const ConvexrFrame* f) {
  // The factor lets a bound equal to bndLim pass when fltTol is positive.
  const double M = (1.0 + f->model->GOPPam->fltTol) * f->model->GOPPam->bndLim;
  for (const ConvexrOperand& o : f->operand)
    if (!(std::fabs(o.lower) < M && std::fabs(o.upper) < M)) return false;
  return true;
}

// With x = 7 and y = 3: q = 2.333, fl = 2, g = 6 and the result is 1. Unbounded operands get no
// rows.
int mod_rows(ConvexrFrame* f) {
  if (!bounded(f)) return QVERR_OK;
  Chain c(f);
  c.mark();
  c.operand(0).operand(1).op(EP_DIVIDE);
  const int32_t q = c.close(true);
  if (q < 0) return c.status();
  c.mark();
  c.var(q).op(EP_FLOOR);
  const int32_t fl = c.close(true);
  if (fl < 0) return c.status();
  c.mark();
  c.operand(1).var(fl).op(EP_MULTIPLY);
  // With a number for y the product is linear, so its defining row is enough.
  const int32_t g = c.close(f->operand[1].var >= 0);
  if (g < 0) return c.status();
  // No mark() is needed, because result() just ends the row.
  c.operand(0).var(g).op(EP_MINUS);
  return c.result(f->z);
}

// With x = 7 and y = 7: a = 6, r = 6 and the result is 7, where MOD would give 0. The row for a is
// linear and is not relaxed.
int wrap_rows(ConvexrFrame* f) {
  if (!bounded(f)) return QVERR_OK;
  Chain c(f);
  c.mark();
  c.operand(0).one().op(EP_MINUS);
  const int32_t a = c.close(false);
  if (a < 0) return c.status();
  c.mark();
  c.var(a).operand(1).op(EP_MOD);
  const int32_t r = c.close(true);
  if (r < 0) return c.status();
  c.var(r).one().op(EP_PLUS);
  return c.result(f->z);
}

}  // namespace

int convexr_relax_mod(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                      int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nullptr, mod_rows,
                           mod_decide);
}

// Shares mod_decide with MOD, which tells the two apart by the opcode.
int convexr_relax_wrap(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                       int32_t* top, int32_t mode) {
  return convexr_run_frame(m, which, row, pos, stack, top, mode, 2, 'C', nullptr, wrap_rows,
                           mod_decide);
}
