// Syntactic comparison of two stretches of instruction words, and the search
// for the row that defines an auxiliary variable by an expression.
#pragma once

#include <cstdint>

#include "clib/nlp/instr_data.h"

// 1 when words A [fromA, toA) and words B [fromB, toB) denote the same
// expression: opcodes equal word by word (EP_NO_OP passed over), numbers
// and strings equal by value, variables and counts equal by word; EP_SQR
// matches a push of 2 and EP_POWER, EP_SQRT a push of 0.5 and EP_POWER.
// Else 0. Reads only.
int convexr_same_expression(const NumberTable* numbers, const LinearizationConstants* reserved,
                            const StringList* strings, const int32_t* wordsA,
                            const int32_t* wordsB, int32_t fromB, int32_t toB, int32_t fromA,
                            int32_t toA);

// The first row of the buffer, in order, that is the expression words
// [from, to) followed by EP_PUSH_VAR k EP_MINUS: k goes to *result, -1 when
// there is none. Returns 0.
int convexr_find_defining_var(const NumberTable* numbers, const LinearizationConstants* reserved,
                              const StringList* strings, const CodeBuffer* buffer,
                              const int32_t* words, int32_t from, int32_t to, int32_t* result);
