// The words of an instruction list: opcodes (the EP_* codes of quorv.h), the
// operand words that follow pushes and counted operators, the reserved
// number codes and the renumbering marker, and a table that says for every
// opcode what it reads from the list and what it takes from and leaves on the
// evaluation stack.
#pragma once

#include <cstdint>

#include "quorv.h"

// Opcodes are EP_NO_OP and the closed range EP_PLUS .. EP_VPUSH_STR.
constexpr int32_t INSTR_FIRST_OPCODE = EP_PLUS;
constexpr int32_t INSTR_LAST_OPCODE = EP_VPUSH_STR;

// Reserved operands of EP_PUSH_NUM / EP_VPUSH_NUM. -1 .. -5 are the five
// linearization constants of the instruction data, in their order.
constexpr int32_t INSTR_NUM_BIGM = -1;
constexpr int32_t INSTR_NUM_DELTA = -2;
constexpr int32_t INSTR_NUM_INFINITY = -3;  // 1e30
constexpr int32_t INSTR_NUM_BIG = -4;       // 1e15
constexpr int32_t INSTR_NUM_TINY = -5;      // 5e-15
constexpr int32_t INSTR_NUM_ONE = -6;
constexpr int32_t INSTR_NUM_MINUS_ONE = -7;
constexpr int32_t INSTR_NUM_ZERO = -8;
constexpr int32_t INSTR_NUM_LOWEST_RESERVED = INSTR_NUM_ZERO;

// Operand of EP_USRCOD that marks where words added to an existing row begin:
// from there on the row's number operands are renumbered by the number base.
constexpr int32_t INSTR_RENUMBER_MARKER = 49152;  // 0xC000

// What the operand words after an opcode are.
enum InstrOperandKind : int8_t {
  INSTR_OPND_NONE = 0,    // no operand word
  INSTR_OPND_NUMBER,      // one number-table index (or reserved code)
  INSTR_OPND_COLUMN,      // one column index
  INSTR_OPND_STRING,      // one string-list index
  INSTR_OPND_NUMBERS,     // count c >= 1, then c number operands
  INSTR_OPND_COLUMNS,     // count c >= 1, then c column operands
  INSTR_OPND_STRINGS,     // count c >= 1, then c string operands
  INSTR_OPND_COUNT,       // one word: the number of stack operands
  INSTR_OPND_SUMIF,       // one word c: the length of the two ranges
  INSTR_OPND_SUMPROD,     // two words: vector length L, number of vectors V
  INSTR_OPND_VLOOKUP,     // two words: table length c, lookup mode 0 or 1
  INSTR_OPND_MARKER,      // one word (EP_USRCOD)
};

// Stack effect of an opcode. Fixed counts are given directly; the counted
// forms read their size from the operand words.
constexpr int8_t INSTR_STACK_COUNT = -1;    // c (the count word)
constexpr int8_t INSTR_STACK_SUMPROD = -2;  // L times V
constexpr int8_t INSTR_STACK_2C1 = -3;      // 2c + 1 (EP_SUMIF, EP_VLOOKUP)

// Evaluation rule of the value kind (constant / linear / nonlinear) that the
// list check applies to the opcode's result.
enum InstrKindRule : int8_t {
  INSTR_KIND_PUSH_CONST = 0,  // pushes constants
  INSTR_KIND_PUSH_LINEAR,     // pushes variables
  INSTR_KIND_SAME,            // the operand's kind (unary plus and minus)
  INSTR_KIND_LARGEST,         // the largest operand kind (sums)
  INSTR_KIND_MULTIPLY,        // product rule
  INSTR_KIND_DIVIDE,          // quotient rule
  INSTR_KIND_IF,              // conditional
  INSTR_KIND_VMULT,           // product of n operands, pairwise
  INSTR_KIND_SUMPROD,         // per position product, largest over positions
  INSTR_KIND_SUMIF,           // criterion, tested values, summed values
  INSTR_KIND_VLOOKUP,         // key and table keys count 2 unless constant
  INSTR_KIND_GENERAL,         // 2 when any operand is not constant, else 0
  INSTR_KIND_NONE,            // no stack effect (EP_NO_OP, EP_USRCOD)
};

struct InstrOpcodeInfo {
  const char* name;         // "EP_PLUS" ...
  int32_t code;             // the opcode
  InstrOperandKind operand;  // operand words after it
  int8_t pops;              // values taken, or one of INSTR_STACK_*
  int8_t pushes;            // values left; INSTR_STACK_COUNT for vector pushes
  InstrKindRule kindRule;   // value kind of the result
};

// The table entry of an opcode, or null for a word that is no opcode.
const InstrOpcodeInfo* instr_opcode_info(int32_t code);

// True for EP_NO_OP and EP_PLUS .. EP_VPUSH_STR.
inline bool instr_is_opcode(int32_t code) {
  return code == EP_NO_OP || (code >= INSTR_FIRST_OPCODE && code <= INSTR_LAST_OPCODE);
}

// mult_arg_ok (quorv.h): 1 for the opcodes that an operand word follows in
// a list (the counted operators EP_USER .. EP_VOR, the single pushes,
// EP_MULTINV .. EP_VLOOKUP, EP_VMULT and EP_PUSH_STR), else 0.

// True for the six comparisons EP_EQUAL .. EP_GTHAN (the only operators that
// accept two string operands).
inline bool instr_is_comparison(int32_t code) { return code >= EP_EQUAL && code <= EP_GTHAN; }
