// Builders of instruction lists shared by the linearization, the
// reformulation, the relaxation and the loaders: append an opcode with its
// operand, close a row, add a number or an auxiliary variable, copy a range
// of words, append raw words, blank words, push on a work stack; and the
// value of a number operand, reserved codes included. Every builder grows
// its arrays on demand and answers 0, 2001 (an array could not grow) or
// 2065 (an opcode the builders cannot write).
#pragma once

#include <cstdint>

#include "clib/nlp/instr_data.h"

struct QuorvModel;

// A growable stack of 32-bit values with a companion value per entry. The
// top index belongs to the caller (-1 for an empty stack).
struct WorkStack {
  int32_t capacity;
  int32_t* values;
  int32_t* companion;
};

// Capacity of a new work stack.
constexpr int32_t LINEARZ_STACK_INITIAL = 100;

// Makes an empty stack with `capacity` zeroed entries in both arrays. 0 or 2001.
int linearz_stack_create(WorkStack* stack, int32_t capacity);
// Releases both arrays.
void linearz_stack_free(WorkStack* stack);
// Pushes `value` (a null stack is left alone and answers 0). Both arrays
// double when top + 2 reaches the capacity. 0 or 2001.
int linearz_stack_push(WorkStack* stack, int32_t* top, int32_t value);

// Appends `opcode`, and `operand` behind it when the opcode takes one
// operand word; 2065 for EP_SUMPROD and EP_VLOOKUP.
int linearz_list_append(CodeBuffer* buffer, int32_t opcode, int32_t operand);
// Closes the open row (every word appended since the last close) with the
// kind letter; the row's class and flag bits start at 0.
int linearz_end_row(CodeBuffer* buffer, char kind);
// Appends source words [from, to) to the target, an opcode always with its
// operand word (a pair is never split). 2065 at EP_SUMPROD or EP_VLOOKUP,
// the words before it already copied. Source and target may be one buffer.
int linearz_list_copy_range(const CodeBuffer* source, CodeBuffer* target, int32_t from,
                            int32_t to);
// Appends `value` as a new number (also 0, 1 and -1) and pushes it.
int linearz_push_number(CodeBuffer* buffer, NumberTable* numbers, double value);
// The operand under which `value` is pushed: with `out` given, 1, -1 and
// 0 take the reserved codes -6, -7, -8; otherwise the value is appended to
// the table and its index is the operand. On 2001 *out is -1.
int linearz_number_operand(NumberTable* numbers, double value, int32_t* out);
// The value of a number operand: -8, -7, -6 are 0, -1, 1; -1 .. -5 the
// reserved slots; anything else an index into the table.
double linearz_operand_value(const NumberTable* numbers, const LinearizationConstants* reserved,
                             int32_t operand);
// The same with the model's own tables.
double linearz_model_operand_value(const QuorvModel* model, int32_t operand);
// Appends an auxiliary variable (map entry minus its serial number, start at
// the midpoint of the bounds) and writes its index. 0 or 2001.
int linearz_add_aux_var(VariableTable* variables, double lower, double upper, char type,
                        int32_t* index);
// Appends one raw word. Below 100000 words the capacity doubles, from there
// on it grows by a tenth.
int linearz_push_word(CodeBuffer* buffer, int32_t word);
// Appends words[from .. to - 1] as linearz_push_word does.
int linearz_push_word_range(const int32_t* words, CodeBuffer* buffer, int32_t from, int32_t to);
// Blanks words [from, to) to EP_NO_OP, counting each in the no-op count.
void linearz_list_fill_zeros(CodeBuffer* buffer, int32_t from, int32_t to);
// Clamps a value outside [-1e30, 1e30] to the nearer end; NaN and null are
// left alone.
void linearz_clamp_infinite(double* value);
