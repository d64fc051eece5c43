// The row writer of the linearizers: adds auxiliary variables, appends rows
// word by word to the constraint buffer, keeps the first error, and on
// failure puts the variable table and the constraint buffer back as they
// were; on success replaces the operator by a push of its result.
#pragma once

#include <cstdint>

#include "clib/base/qverr.h"
#include "linearz_build.h"
#include "linearz_compact.h"
#include "linearz_linearize.h"

class LinearzEmit {
 public:
  explicit LinearzEmit(const LinearzOp& o)
      : o_(o), count_(o.vars->count), serial_(o.vars->serial), ints_(o.vars->integerCount),
        rows_(o.cons->rowCount), added_(o.cons->rowsAdded), words_(o.cons->wordCount) {}

  LinearzEmit& variable(double lower, double upper, char type, int32_t* k) {
    if (rc_ == QVERR_OK) rc_ = linearz_add_aux_var(o_.vars, lower, upper, type, k);
    return *this;
  }
  LinearzEmit& binary(int32_t* k) { return variable(0.0, 1.0, 'B', k); }
  LinearzEmit& var(int32_t k) { return append(EP_PUSH_VAR, k); }
  LinearzEmit& num(int32_t code) { return append(EP_PUSH_NUM, code); }
  LinearzEmit& bigm() { return num(INSTR_NUM_BIGM); }
  LinearzEmit& delta() { return num(INSTR_NUM_DELTA); }
  LinearzEmit& one() { return num(INSTR_NUM_ONE); }
  LinearzEmit& op(int32_t opcode) { return append(opcode, 0); }
  // A number under the operand linearz_number_operand gives it.
  LinearzEmit& number(double value) {
    int32_t code = 0;
    if (rc_ == QVERR_OK) rc_ = linearz_number_operand(o_.numbers, value, &code);
    return num(code);
  }
  // A copy of stack operand i's code.
  LinearzEmit& operand(int32_t i) {
    int32_t from = 0;
    int32_t to = 0;
    span(i, &from, &to);
    if (rc_ == QVERR_OK) rc_ = linearz_list_copy_range(o_.row, o_.cons, from, to);
    return *this;
  }
  // Closes the row; its class follows its words (copied operands may hold
  // nonlinear code).
  LinearzEmit& close(char kind);

  bool is_infinity(int32_t i) const {
    int32_t from = 0;
    int32_t to = 0;
    span(i, &from, &to);
    return to - from == 2 && o_.row->words[from] == EP_PUSH_NUM &&
           o_.row->words[from + 1] == INSTR_NUM_INFINITY;
  }
  // The operand is 0 or 1: it ends with a comparison, AND or OR, or it is
  // the push of a binary variable.
  bool is_truth_value(int32_t i) const;

  // On success: the operands and the operator (and `extra` words behind it)
  // become a push of `result` and EP_NO_OP words; k operands become one.
  int finish(int32_t result, int32_t k, int32_t extra = 0);
  // The same with the sum t + w as the replacement (IF).
  int finish_sum(int32_t t, int32_t w, int32_t k);
  int status() const { return rc_; }

 private:
  LinearzEmit& append(int32_t opcode, int32_t operand) {
    if (rc_ == QVERR_OK) rc_ = linearz_list_append(o_.cons, opcode, operand);
    return *this;
  }
  void span(int32_t i, int32_t* from, int32_t* to) const {
    *from = o_.stack->values[i];
    *to = i < *o_.top ? o_.stack->values[i + 1] : o_.at;
  }
  int fail();

  const LinearzOp& o_;
  int rc_ = QVERR_OK;
  int32_t count_;
  int32_t serial_;
  int32_t ints_;
  int32_t rows_;
  int32_t added_;
  int32_t words_;
};
