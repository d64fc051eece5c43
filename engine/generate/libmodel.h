// The engine's one library model: replaced by an empty model before every
// generation (CLEARMODEL), given the model's names before it is written to
// a file (LOADNAMES), and asked for its sensitivity ranges after a solve
// (LOADRANGES, kept in the blocks that matrix.h names).
#ifndef TELVAR_LIBMODEL_H
#define TELVAR_LIBMODEL_H

#include <cstdint>

#include "shell/tlvcontext.h"

namespace telvar {

// Deletes the model (a failure is returned at once) and creates an empty
// one in the environment; the library's code, 0 on success.
int32_t CLEARMODEL(TlvContext &t);

// Title, variable, objective and constraint names. rcmpsn 1 gives generated
// names (C and R with the number, ROBJ). result 0, 1 (memory) or 2 (library
// error: errNum1 the code, messageText "QVgetDimensions" when the sizes
// could not be read).
void LOADNAMES(int32_t *work, TlvContext &t, int32_t rcmpsn, int32_t &result);

// The objective and right-hand-side ranges of the last solve. result
// kRangesLoaded, kRangesNoMemory or kRangesLibraryError (errNum1 the code,
// messageText the routine); on failure the range blocks are released. A
// quadratic model gets no ranges (its blocks stay unfilled, kRangesLoaded).
inline constexpr int32_t kRangesLoaded = 0;
inline constexpr int32_t kRangesNoMemory = 1;
inline constexpr int32_t kRangesLibraryError = 3;
void LOADRANGES(int32_t *work, TlvContext &t, int32_t &result);

}  // namespace telvar

#endif
