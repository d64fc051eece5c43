// Routines whose real bodies come with later parts of the engine: the MPS
// reader and the debugger. Until then each answers with the message the
// engine gives for that case: RMPS and FRMPS say " Command disregarded."
// (61); DEBUG says " There is no current model." (5)
// without model text and " Error generating model." (76) with it, since
// nothing can be generated yet.
#include <string>

#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {
namespace {

// The answer of a command that would generate the model.
void cannotGenerate(TlvContext &t) {
  if (MODELISEMPTY(t, true) == 0) ERRMSH(t, 76);
  t.lineLength = 0;
}

}  // namespace

void DORMPS(TlvContext &t, int32_t) {
  ERRMSH(t, 61);
  t.lineLength = 0;
}

void DODEBUG(TlvContext &t) { cannotGenerate(t); }

}  // namespace telvar
