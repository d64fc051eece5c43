// The scalar instruction lists: the generated model in the library's own
// instruction code, one postfix list per row, with the numbers the lists
// push. Operations return their error in `error`: 0, or 2 when memory runs
// out (the lists then keep their earlier contents and capacity).
#ifndef TELVAR_SCALARLIST_H
#define TELVAR_SCALARLIST_H

#include <cstdint>
#include <string>

#include "shell/tlvcontext.h"

namespace telvar {

// Instruction codes that carry one operand word.
inline constexpr int32_t kInsPushNumber = 1062;  // EP_PUSH_NUM: number index
inline constexpr int32_t kInsPushVariable = 1063;  // EP_PUSH_VAR: library variable
inline constexpr int32_t kInsMin = 1057, kInsMax = 1058, kInsUser = 1054;  // argument count
inline constexpr int32_t kInsUserCode = 1070;  // 0 opening, 1 closing, 2 separating token
// Above this many words the lists grow by a tenth instead of doubling.
inline constexpr int32_t kWordDoublingLimit = 240000000;

void FREESCALARLISTS(TlvContext &t);
// Appends one word; room was made with CHECKFREEINS.
void ADDSCALARINS(int32_t *work, TlvContext &t, int32_t word);
void CHECKFREEINS(int32_t *work, TlvContext &t, int32_t n, int32_t &error);
// Stores a number (never shared with an equal one) and appends its operand
// word; the push code is already in the list.
void ADDCONSTTOLIST(int32_t *work, TlvContext &t, double value, int32_t &error);

// 1-based readers of the lists.
int32_t scalarWord(const TlvContext &t, int32_t position);
double scalarNumber(const TlvContext &t, int32_t position);

// The variable types ('C', 'B', 'I') and bounds of the library variables
// in position order, and one more entry for the placeholder variable ('C',
// 0, +infinity). A variable with bounds 0 and -infinity is free. Counts the
// integer variables in integerVariableCount.
void BUILDVTYPEARRAY(int32_t *work, TlvContext &t, int32_t &error);

// The 16-character display name of a library code from 1000 to 1076.
std::string scalarCodeName(int32_t code);

// Trace display: the words of the objective and of every constraint, and
// the instructions of the words start + 1 .. start + length.
void DUMPSCALARLISTS(int32_t *work, TlvContext &t);
void TRANSLATESCALARLIST(int32_t *work, TlvContext &t, int32_t start, int32_t length);
// The whole generated model at trace level: the words, the variables with
// their types and bounds, the numbers, and each row's instructions, on lines
// of up to 100 characters.
void DISPSCALARINSLISTS(int32_t *work, TlvContext &t);

}  // namespace telvar

#endif
