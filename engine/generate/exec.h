// EXEC, the row translator: turns the model code of one generated row into
// the row's scalar instruction list in the library's code. Set loops written
// in the row are unrolled, conditions and index arithmetic are decided here
// (numeric mode, between the condition markers), and every value already
// known becomes a pushed number; only free variables reach the library as
// variable pushes.
#ifndef TELVAR_EXEC_H
#define TELVAR_EXEC_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// Result codes of EXEC; the words appended before a failure stay in the
// lists, and the caller discards the whole generation.
inline constexpr int32_t kExecDone = 0;
inline constexpr int32_t kExecStackFull = 2;    // 512 numeric values already held
inline constexpr int32_t kExecLoopsDeep = 3;    // more than 20 nested set loops
inline constexpr int32_t kExecIndexFull = 4;    // more than 60 index values
inline constexpr int32_t kExecArithmetic = 5;   // errNum3: the failing instruction
inline constexpr int32_t kExecNoMemory = 6;     // the scalar lists could not grow

// Pending @MAX/@MIN arguments are combined in groups of this many.
inline constexpr int32_t kExtremumGroup = 128;

// Translates the row whose code starts after position `start` of the model
// code, with the row's index values, until the row's end marker. The
// library index of a free variable v is varToPosition[v] - fixedVarCount - 1.
// An unsupported instruction raises the internal error ("UNSUPPORTED
// FUNCTION", "MULTIPLE 0 PUSH"), which abandons the command.
void EXEC(int32_t *work, TlvContext &t, int32_t start, const int32_t *indexValues,
          int32_t indexCount, int32_t &result);

}  // namespace telvar

#endif
