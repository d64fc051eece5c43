// Row classification and the expansion of a row into a signed sum of
// products (products distributed over sums, unary minus and subtraction
// folded into term signs, repeated variables written as powers).
#pragma once

#include <cstdint>

#include "linearz_build.h"
#include "linearz_expr.h"

// Options of linearz_expand_row.
constexpr int32_t LINEARZ_EXPAND_KEEP_NEGATE = 2;   // unary minus kept (without 4)
constexpr int32_t LINEARZ_EXPAND_DISTRIBUTE = 4;    // products distributed over sums
constexpr int32_t LINEARZ_EXPAND_KEEP_OTHERS = 8;   // other operators kept verbatim
constexpr int32_t LINEARZ_EXPAND_KEEP_LARGE = 16;   // 4, large products kept whole

// Classifier results.
constexpr int32_t LINEARZ_CLASS_SUM_PRODUCT = 6;
constexpr int32_t LINEARZ_CLASS_INTEGER_POLY = 64;

// Walks row `row` of the buffer (its words read from `source`): *result 6
// when a product meets a sum and an operand holding a binary variable (mode
// 1) or any variable (mode 0); in mode 0, 64 is added when the row is built
// from integer variables by +, - and * only. A word that is no opcode gives
// 0. Returns 0 or 2001.
int linearz_classify_row_products(int32_t row, int32_t mode, const LinearzWords& source,
                                  const CodeBuffer* buffer, const VariableTable* variables,
                                  WorkStack* stack, int32_t* result);

// Rewrites row `row` of the buffer, read from `source` at the row's start
// and end, as a sum of products written at the end of the buffer's words
// (the old words stay outside every row). 0, 2001, or 2065 for a list it
// cannot parse (the row then keeps its start, end and length).
int linearz_expand_row(int32_t row, int32_t options, LinearzWords* source, CodeBuffer* buffer,
                       const LinearzTables& tables, LinearzExprWork* work);

// Appends to the factor list the factors of the product of terms left and
// right (variables merged by index, then compound factors, then constants;
// a constant 0 makes the zero the only factor). 0 or 2001.
int linearz_multiply_terms(const LinearzWords& source, LinearzExprWork* work,
                           const LinearzTables& tables, const LinearzTerm& left,
                           const LinearzTerm& right);
