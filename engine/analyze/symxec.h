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

// Runs expression `expression` through the row executor (row mode, or calc
// mode for a CALC statement) in analysis pass `pass`. unfinished: -1 when
// the expression must run again in a later pass (or failed); definedRows:
// the generated-row count; objectiveRow, warning, rowName: as the executor
// left them; seenBlock and listBlock: the per-variable mark arrays. code:
// the analyzer code (0 success; see symxecAnalyzerCode).
void SYMXEC(int32_t *work, TlvContext &t, int32_t expression, int32_t pass, int32_t &unfinished,
            int32_t &definedRows, bool calc, int32_t &objectiveRow, int32_t &warning,
            int32_t &rowName, int32_t seenBlock, int32_t listBlock, int32_t &code);

// The value of generated row r at the current variable values, through the
// interpreter: status 0, 8 (more than 60 index values, nothing run) or the
// interpreter's status; aux the interpreter's auxiliary sum.
void GCOMP2(int32_t *work, TlvContext &t, int32_t row, double &value, int32_t &status,
            double &aux);

// Solves variable v from generated row r (the analyzer's assignment): 0
// solved, -1 solved but not unique, 1 not solved. The value stays in the
// variable's value entry and the row's value in rowValueBlock.
void SECSLV(int32_t *work, TlvContext &t, int32_t row, int32_t variable, int32_t &evalErrors,
            int32_t &result);

}  // namespace telvar

#endif
