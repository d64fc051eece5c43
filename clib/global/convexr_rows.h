// Row writer of the relaxers: pushes, operators and row ends appended to the
// model's constraint list, new auxiliary columns, and the first error kept
// (every later call does nothing once one failed).
#pragma once

#include <cstdint>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "linearz_build.h"

class ConvexrRows {
 public:
  explicit ConvexrRows(QuorvModel* m) : m_(m) {}
  ConvexrRows& var(int32_t k) { return append(EP_PUSH_VAR, k); }
  // A number pushed through the number table's push instruction.
  ConvexrRows& number(double v) {
    if (rc_ == QVERR_OK) rc_ = linearz_push_number(cons(), &m_->instr->numbers, v);
    return *this;
  }
  // A number pushed as a stored operand.
  ConvexrRows& bound(double v) {
    int32_t code = 0;
    if (rc_ == QVERR_OK) rc_ = linearz_number_operand(&m_->instr->numbers, v, &code);
    return append(EP_PUSH_NUM, code);
  }
  // An operand of the relaxed operator: its variable or its constant.
  ConvexrRows& operand(const ConvexrOperand& o) { return o.var >= 0 ? var(o.var) : bound(o.value); }
  ConvexrRows& one() { return append(EP_PUSH_NUM, INSTR_NUM_ONE); }
  ConvexrRows& op(int32_t opcode) { return append(opcode, 0); }
  ConvexrRows& end(char kind) {
    if (rc_ == QVERR_OK) rc_ = linearz_end_row(cons(), kind);
    return *this;
  }
  ConvexrRows& variable(double lo, double hi, char type, int32_t* k) {
    if (rc_ == QVERR_OK) rc_ = linearz_add_aux_var(&m_->instr->variables, lo, hi, type, k);
    return *this;
  }
  ConvexrRows& binary(int32_t* k) { return variable(0.0, 1.0, 'B', k); }
  int status() const { return rc_; }

 private:
  CodeBuffer* cons() { return &m_->instr->constraints; }
  ConvexrRows& append(int32_t opcode, int32_t operand) {
    if (rc_ == QVERR_OK) rc_ = linearz_list_append(cons(), opcode, operand);
    return *this;
  }
  QuorvModel* m_;
  int rc_ = QVERR_OK;
};
