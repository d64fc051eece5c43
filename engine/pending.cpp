// Routines whose real bodies come with later parts of the engine: the model
// text store and its editor, the help texts, the configuration file, the
// library parameters of APISET, the MPS reader, and the reports of the
// solve side. Until then each
// answers with the message the engine gives for that case: commands that
// read or store model text and the commands of later parts say " Command
// disregarded." (61); the solve side and the reports, which need a model
// that cannot exist yet, say " There is no current model." (5).
#include <string>

#include "engine.h"
#include "telvfd10.h"

namespace telvar {

void GETMOD(TlvContext &t, int32_t, int32_t) {
  ERRMSH(t, 61);
  t.lineLength = 0;
}

void HELP(TlvContext &t, int32_t, int32_t stream) {
  // Raised once, for the screen output; ERRMSH itself writes a diverted copy.
  if (stream == t.screenOutput) ERRMSH(t, 61);
}

void FREEZECMD(TlvContext &t) { ERRMSH(t, 61); }

void GETCONFIG(TlvContext &, char *, char *, int32_t, int32_t &found, int32_t &error) {
  found = 0;
  error = 0;
}

void SETAPICOM(TlvContext &t) {
  ERRMSH(t, 61);
  t.lineLength = 0;
}

void DORMPS(TlvContext &t, int32_t) {
  ERRMSH(t, 61);
  t.lineLength = 0;
}

void DODEBUG(TlvContext &t) {
  ERRMSH(t, 5);
  t.lineLength = 0;
}

void DORANGE(TlvContext &t) {
  ERRMSH(t, 5);
  t.lineLength = 0;
}

void OUTSOL(TlvContext &t, int32_t) {
  ERRMSH(t, 5);
  t.lineLength = 0;
}

void modelTextEdit(TlvContext &t) {
  ERRMSH(t, 5);
  t.lineLength = 0;
}

void LOOK2(TlvContext &, int32_t, int32_t) {}

void PT2ERR(TlvContext &, int32_t, int32_t) {}

}  // namespace telvar

extern "C" TLV_EXPORT void GETCONFIG(TLVTYPE *record, char *folder1, char *folder2,
                                     int32_t *maxLength, int32_t *found, int32_t *error) {
  telvar::TlvContext *t = telvar::contextOf(record);
  if (t == nullptr || found == nullptr || error == nullptr) return;
  telvar::GETCONFIG(*t, folder1, folder2, maxLength != nullptr ? *maxLength : 0, *found, *error);
}
