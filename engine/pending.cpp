// Routines whose real bodies come with later parts of the engine: the MPS
// reader, the solve driver and its reports, and the display names of
// variables and rows. Until then each answers with the message the engine
// gives for that case: RMPS and FRMPS say " Command disregarded." (61); the
// solve side says " There is no current model." (5) without model text and
// " Error generating model." (76) with it, since nothing can be generated
// yet; the reports say " There is no current model." (5).
#include <string>

#include "engine.h"
#include "telvfd10.h"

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

void SOLVER(TlvContext &t, int32_t, const char *) {
  // The outermost solve starts and ends the once-per-solve messages.
  if (t.solverDepth == 0) t.onceCount = 0;
  cannotGenerate(t);
  if (t.solverDepth == 0) t.onceCount = 0;
}

void DODEBUG(TlvContext &t) { cannotGenerate(t); }

void DORANGE(TlvContext &t) { cannotGenerate(t); }

void OUTSOL(TlvContext &t, int32_t) {
  ERRMSH(t, 5);
  t.lineLength = 0;
}

std::string VDX2NH(TlvContext &, int32_t index, int32_t room) {
  std::string s = std::to_string(index);
  if (room >= 0 && static_cast<int32_t>(s.size()) > room) s.resize(static_cast<std::size_t>(room));
  return s;
}

std::string RDX2NH(TlvContext &t, int32_t index, int32_t room) {
  if (index < 1) return {};
  return VDX2NH(t, index, room);
}

}  // namespace telvar
