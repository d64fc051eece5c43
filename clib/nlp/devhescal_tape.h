// The reverse-mode derivative tape of the instruction interpreter: records of
// the local partial derivatives of every operation, appended while a row is
// evaluated, and the backward sweep that turns them into the row's gradient.
//
// The tape's partials live in the interpreter's fourth double list
// (InstructionData::scratchReals[3]) and its references in tapeLinks; the
// tape reference of a stack entry (a column, -2 for a constant, -1 for a
// computed result) is in the fourth int list (scratchInts[3]).
#pragma once

#include <cstdint>

#include "instr_data.h"

struct QuorvModel;

// Appends the record of an operation with a (1 or 2) operands whose first
// operand (and result) is stack entry `index`: per operand its partial and
// its tape reference, then the closing pair (0, a). Sets the result entry's
// reference to -1. 0, 2001 when a tape list cannot grow, 2015 when a is not
// 1 or 2 or the operands lie outside the reference stack.
int devhescal_tape_push_op(QuorvModel* model, int32_t a, int32_t index, int32_t* counter,
                          double partial1, double partial2);

// Stores a partial (a reference) at position k, doubling the list first when
// fewer than k + 2 slots exist (as often as needed). 0, 2001 (the list keeps
// its items), 2015 for a negative k.
int devhescal_tape_put_double(DoubleList* partials, int32_t k, double value);
int devhescal_tape_put_int(IntList* refs, int32_t k, int32_t ref);

// Zeroes the gradient (one entry per column) and, as the tape reference of
// the result entry 0 says, sets the unit vector of a single column, leaves a
// constant at zero, or sweeps the tape backwards from position `counter`,
// adding the products of the partials along every path into the columns at
// the leaves. The sweep ends when every path of the result is settled. Uses
// the value list and the reference list as work stacks (the caller saves and
// restores the top value). 0, 2001, 11 when a product leaves the finite
// doubles (the sweep completes), 2015 for a malformed tape, 2010 for a null
// model or gradient.
int devhescal_tape_gradient(QuorvModel* model, int32_t counter, double* gradient);
