// The context shared by the relaxers of one operator that rewrite the walked
// list in place: the model, the walked list and row, the operator's
// position, the walk's operand stack, the table counts to restore on an
// error, and the writer of row words into the constraint list.
#pragma once

#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"
#include "quorv.h"

struct ConvexrRelaxerBase {
  ConvexrRelaxerBase(QuorvModel* m, int32_t which, int32_t row, int32_t pos, WorkStack* stack,
                     int32_t* top)
      : m_(m), which_(which), row_(row), p_(pos), stack_(stack), top_(top),
        vars_(m->instr->variables.count), serial_(m->instr->variables.serial),
        ints_(m->instr->variables.integerCount), rows_(m->instr->constraints.rowCount),
        words_(m->instr->constraints.wordCount), added_(m->instr->constraints.rowsAdded),
        F_(m->GOPPam->fltTol) {}

  CodeBuffer* src() { return which_ == 0 ? &m_->instr->objective : &m_->instr->constraints; }
  CodeBuffer* cons() { return &m_->instr->constraints; }
  NumberTable* nums() { return &m_->instr->numbers; }
  VariableTable* vt() { return &m_->instr->variables; }
  double rel(double a, double b) const { return gopbbman_scaled_diff(2, a, b, F_); }
  bool relax_open() const { return m_->relaxOpen != 0 && m_->relaxRowEnd == 0; }
  bool relax_done() const { return m_->relaxRowEnd != 0; }
  int eval(int32_t from, int32_t to, double* v, double* lo, double* hi) {
    return convexr_eval_range(m_, which_, from, to, v, lo, hi);
  }

  // Puts the variable table and the constraint list back to their counts
  // at the start.
  void restore() {
    VariableTable* v = vt();
    v->count = vars_;
    v->serial = serial_;
    v->integerCount = ints_;
    CodeBuffer* c = cons();
    c->rowCount = rows_;
    c->wordCount = words_;
    c->rowsAdded = added_;
    c->start[rows_] = words_;
  }
  // Drops the operator's entry from the stack, leaving `companion` on the
  // result.
  void pop_with(int32_t companion) {
    --*top_;
    stack_->companion[*top_] = companion;
  }
  // Words [s, p_] become one push of a number operand.
  void replace_by_number(int32_t s, int32_t operand) {
    CodeBuffer* b = src();
    b->words[s] = EP_PUSH_NUM;
    b->words[s + 1] = operand;
    linearz_list_fill_zeros(b, s + 2, p_ + 1);
  }
  // Words [s, p_] become one push of w, or with `reuse` words s on to the
  // row's end are blanked. The companion flag: 1 for the push, 0 else.
  int32_t replace_by_var(int32_t s, int32_t w, bool reuse) {
    CodeBuffer* b = src();
    if (reuse) {
      linearz_list_fill_zeros(b, s, b->end[row_]);
      return 0;
    }
    b->words[s] = EP_PUSH_VAR;
    b->words[s + 1] = w;
    linearz_list_fill_zeros(b, s + 2, p_ + 1);
    return 1;
  }

  // Operand [from, to) becomes one push of the variable of a defining row
  // with its words, found or made (start value `value`, range [*lo, *hi]).
  // Out: *var and its table range. 0 or the first error.
  int bind_by_row(int32_t from, int32_t to, double value, double* lo, double* hi, int32_t* var) {
    CodeBuffer* b = src();
    int32_t k = -1;
    if (relax_open() || relax_done()) k = convexr_find_defining_row_var(m_, b->words, from, to, -1);
    if (k < 0) {
      int rc = linearz_add_aux_var(vt(), *lo, *hi, 'C', &k);
      if (rc != QVERR_OK) return rc;
      vt()->start[k] = value;
      rc = convexr_append_defining_row(m_, src(), from, to, k);
      if (rc != QVERR_OK) return rc;
    }
    b = src();
    b->words[from] = EP_PUSH_VAR;
    b->words[from + 1] = k;
    linearz_list_fill_zeros(b, from + 2, to);
    *var = k;
    *lo = vt()->lower[k];
    *hi = vt()->upper[k];
    return QVERR_OK;
  }

  // The factor that brings a range of magnitude `mag` to at most `limit`:
  // the least power of two that does. Dividing by a power of two is exact,
  // so the scaled variable's bounds and start are the unscaled ones to the
  // last bit and its row v - s v' = 0 holds exactly at every point of the
  // box; a factor such as mag / limit would round the bounds, the upper one
  // possibly inward, and leave the row unsatisfiable at the box's ends.
  static double exact_scale(double mag, double limit) {
    if (!std::isfinite(mag) || !(limit > 0.0)) return mag / limit;
    int e = 0;
    (void)std::frexp(mag / limit, &e);
    double s = std::ldexp(1.0, e);
    while (s > 1.0 && mag / (0.5 * s) <= limit) s *= 0.5;
    while (mag / s > limit) s *= 2.0;
    return s;
  }
  // v' = v / s with the row v - s v' = 0 (s a power of two); *v becomes v'.
  int scale(int32_t* v, double s) {
    int32_t k = -1;
    const int rc = linearz_add_aux_var(vt(), vt()->lower[*v] / s, vt()->upper[*v] / s, 'C', &k);
    if (rc != QVERR_OK) return rc;
    VariableTable* t = vt();
    t->start[k] = t->start[*v] / s;
    var(*v);
    num(s);
    var(k);
    op(EP_MULTIPLY);
    op(EP_MINUS);
    end('E');
    *v = k;
    return rc_;
  }

  // The variable that already stands for the operator at p_: the one its
  // defining row names when the list is walked again, else one a defining
  // row of the expression from word `from` gives; -1 when there is none.
  int32_t result_var(bool definingRow, int32_t from) {
    if (definingRow) return src()->words[p_ + 2];
    if (relax_open()) return convexr_find_defining_row_var(m_, src()->words, from, p_ + 1, -1);
    return -1;
  }

  // Two new binaries with the row b1 + b2 = 1: which of two cases holds.
  int binary_pair(int32_t* b1, int32_t* b2) {
    int rc = linearz_add_aux_var(vt(), 0.0, 1.0, 'B', b1);
    if (rc == QVERR_OK) rc = linearz_add_aux_var(vt(), 0.0, 1.0, 'B', b2);
    if (rc != QVERR_OK) return rc;
    var(*b1);
    var(*b2);
    op(EP_PLUS);
    code(INSTR_NUM_ONE);
    op(EP_MINUS);
    end('E');
    return rc_;
  }

  // Row words into the constraint list; the first error is kept.
  void var(int32_t k) { append(EP_PUSH_VAR, k); }
  void num(double v) {
    if (rc_ == QVERR_OK) rc_ = linearz_push_number(cons(), nums(), v);
  }
  void code(int32_t operand) { append(EP_PUSH_NUM, operand); }
  void op(int32_t opcode) { append(opcode, 0); }
  void end(char kind) {
    if (rc_ == QVERR_OK) rc_ = linearz_end_row(cons(), kind);
  }
  void append(int32_t opcode, int32_t operand) {
    if (rc_ == QVERR_OK) rc_ = linearz_list_append(cons(), opcode, operand);
  }

  QuorvModel* m_;
  int32_t which_, row_, p_;
  WorkStack* stack_;
  int32_t* top_;
  int32_t vars_, serial_, ints_, rows_, words_, added_;
  double F_;
  int rc_ = QVERR_OK;
};
