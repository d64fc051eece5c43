// Small work routines of the model-execution layer that no engine routine
// calls yet: MPS-style name compaction and coefficient lines (LCMPTX,
// LOTMPS), a generated row's library row number (MOD2LP) and a chain of
// coefficient slots with its free list (LFINIT, LFGTSP, LFRTSP, LFDUMP). Arrays are 1-based (element k at index k - 1).
#ifndef TELVAR_LFSLOT_H
#define TELVAR_LFSLOT_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// Compacts text[1..n] to a name of at most 8 characters: blanks removed, a
// final ")" dropped, then while longer than 8 "(" and "," dropped from the
// left; cut to 8 and blank-filled to n. truncated 1 when it was longer.
void LCMPTX(char *text, int32_t n, int32_t &truncated);
// One coefficient line: code, two 8-character names and the value (or "?"
// when the low bit of `unknown` is set), built in `line` (at least 60
// characters) and printed on `stream`.
void LOTMPS(TlvContext &t, char *line, int32_t stream, const char *code, const char *name1,
            const char *name2, double value, int32_t unknown);
// The library row number of generated row `row`: its place in the analyzer's
// order after the fixing rows, counting from 1 when the model has no
// objective row (which the library keeps apart); -1 for a row out of range
// or one that fixes a variable.
int32_t MOD2LP(int32_t *work, TlvContext &t, int32_t row);
// Links slots 1..n into the free chain and clears the three arrays.
void LFINIT(TlvContext &t, int32_t n, double *coefficients, int32_t *variables, int32_t *next,
            int32_t *extra);
// The first free slot (0 when none), taken off the chain.
void LFGTSP(TlvContext &t, int32_t &slot, int32_t *next);
// Gives a slot back to the front of the free chain.
void LFRTSP(TlvContext &t, int32_t slot, int32_t *next);
// Prints every slot and the first free one on the current output.
void LFDUMP(TlvContext &t, const double *coefficients, const int32_t *variables,
            const int32_t *next);

}  // namespace telvar

#endif
