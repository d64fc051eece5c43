// The linearization of a model's logical and nonsmooth operators: the row
// walk and its linearizers, each of which replaces one operator occurrence
// by an auxiliary variable and linear big-M rows appended to the constraint
// buffer.
#pragma once

#include <cstdint>

#include "clib/nlp/instr_data.h"
#include "linearz_build.h"

struct QuorvModel;

// What a linearizer works on: the buffer of the row being walked, the
// constraint buffer that receives the rows, the operator's position, the
// tables and the operand stack (values: first word of each operand; the
// companion: its variable flag) with the walker's top index.
struct LinearzOp {
  CodeBuffer* row;
  CodeBuffer* cons;
  int32_t at;
  VariableTable* vars;
  NumberTable* numbers;
  WorkStack* stack;
  const LinearizationConstants* reserved;
  int32_t* top;
};

int linearz_linearize_abs(const LinearzOp& op);
int linearz_linearize_sign(const LinearzOp& op);
int linearz_linearize_floor(const LinearzOp& op);
int linearz_linearize_minmax(const LinearzOp& op);
int linearz_linearize_not(const LinearzOp& op);
int linearz_linearize_compare(const LinearzOp& op);
int linearz_linearize_equality(const LinearzOp& op);
// conjunction 1 for AND (VAND), 0 for OR (VOR).
int linearz_linearize_logic(const LinearzOp& op, int32_t conjunction);
int linearz_linearize_if(const LinearzOp& op);
// Products and powers (always 0 for the two that cannot fail).
int linearz_linearize_power(const LinearzOp& op);
int linearz_linearize_product_sign(QuorvModel* model, int32_t rowIndex, const LinearzOp& op);
int linearz_order_product_factors(const LinearzOp& op);
int linearz_linearize_multiply(const LinearzOp& op);

// Walks row `row` of the objective (buffer 0) or constraint (1) rows and
// linearizes its operators (mode 2 all of them, other modes ABS, MIN, MAX,
// products and powers). 0, 2065 for a malformed row, or an error.
int linearz_linearize_row(QuorvModel* model, int32_t buffer, int32_t row, WorkStack* stack,
                          int32_t mode);
