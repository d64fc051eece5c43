// Term writing of the row rewriters: the top entries of an expression stack
// written back as postfix words (plainly, with univariate polynomials
// rewritten as sums of shifted powers, with an integer power unfolded over a
// named base, or with subexpressions replaced by their names), the inlining
// of an auxiliary variable's definition, and appending to a word list.
#pragma once

#include <cstdint>
#include <vector>

#include "linearz_expr.h"

// Modes of linearz_flatten_operands.
enum LinearzFlattenMode : int32_t {
  LINEARZ_FLATTEN_PLAIN = 0,       // runs of one variable gathered into powers
  LINEARZ_FLATTEN_SEPARATE = 1,    // every factor written as it is
  LINEARZ_FLATTEN_POLYNOMIAL = 2,  // univariate polynomials rewritten
  LINEARZ_FLATTEN_UNFOLD = 3,      // the base named, an integer power unfolded
  LINEARZ_FLATTEN_NAMES = 4,       // subexpressions replaced by their names
};

// Writes the top k entries of the stack, deepest first, as words appended to
// the snapshot and gives the positions of the instructions written (in
// order) in *positions; the stack itself is left to the caller. `named` is
// the buffer of named subexpressions (modes 3 and 4; may be null otherwise).
// *out (may be null) is set to 1 when mode 2 rewrote a polynomial or mode 3
// unfolded a power. 0, 2001 or 2065.
int linearz_flatten_operands(LinearzExprWork* work, LinearzWords* words,
                             const LinearzTables& tables, int32_t k, int32_t mode,
                             CodeBuffer* named, std::vector<int32_t>* positions, int32_t* out);

// Rewrites the polynomial in one variable that terms [first, last) begin
// with (at least two terms, degree 2 or more) as a sum of shifted powers, or
// by completing squares where that is unsafe, and writes it to the sink.
// *done is 1 when it wrote, *resume the first term it did not consume (the
// first term when it wrote nothing). 0, 2001 or 2065.
int linearz_reform_univariate_poly(LinearzExprWork* work, int32_t first, int32_t last,
                                   const LinearzWords& words, const LinearzTables& tables,
                                   LinearzSink* sink, int32_t* done, int32_t* resume);

// Writes the defining expression of variable k (a row ending EP_PUSH_VAR k
// EP_MINUS) into the target, auxiliary variables inside it replaced by their
// own definitions. kind 1: the row k - base of a buffer of named
// subexpressions (base its no-op count); kind 0: the row of the source
// buffer's auxiliary map. 0, 2001, 2065, or 2015 when no row defines k.
int linearz_inline_aux_definition(const CodeBuffer* source, CodeBuffer* target,
                                  NumberTable* numbers, int32_t k, int32_t kind);

// Appends an opcode and, for the builder operand set, its operand to a word
// list (the capacity doubles when fewer than 4 places are left). 0, 2001,
// or 2065 for a table operation.
int linearz_word_list_append(IntList* list, int32_t opcode, int32_t operand);
