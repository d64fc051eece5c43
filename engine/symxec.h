// Symbolic execution of model expressions for the structural analyzer and
// for CALC sections: the result codes it hands back and their messages.
#ifndef TELVAR_SYMXEC_H
#define TELVAR_SYMXEC_H

#include <cstdint>

namespace telvar {

struct TlvContext;

// The analyzer's code for a positive result code of the row and statement
// executor (codes 0 and below pass unchanged). An undefined arithmetic
// operation names the expression in errNum1. Codes 9 and 17 cannot come
// from compiled code: they raise the internal error ("unexpected error
// code"), which abandons the command.
int32_t symxecAnalyzerCode(TlvContext &t, int32_t executorCode, int32_t expression);
// The message number of an analyzer code (172 for a code outside 1..34).
int32_t symxecMessage(int32_t code);
// Prints the message of an analyzer code.
void SYMXEC_EMESS(int32_t *work, TlvContext &t, int32_t code);

}  // namespace telvar

#endif
