// The MPS reader, whose real body comes with a later part of the engine:
// until then RMPS and FRMPS say " Command disregarded." (61).
#include "shell/engine.h"

namespace telvar {

void DORMPS(TlvContext &t, int32_t) {
  ERRMSH(t, 61);
  t.lineLength = 0;
}

}  // namespace telvar
