// Command files: TAKE levels (nested up to 10), the start-up command file
// AUTOTV.DAT, and output diversion (DIVERT, nested up to 10, undone by RVRT).
#include <cstdio>
#include <string>

#include "shell/engine.h"
#include "shell/telvfd10.h"

namespace telvar {

void DOTAKE(TlvContext &t) {
  if (t.takeCount >= t.maxTakeDepth) {
    ERRMSH(t, 6);
    return;
  }
  int32_t stream = 0;
  LUNGET2(t, stream, 1);
  if (stream == 0) return;
  t.currentInput = stream;
  t.takeCount += 1;
  t.takeFiles[t.takeCount] = stream;
  t.lineLength = 0;
  t.readPos = 1;
}

void CLOSETAKEFILES(TlvContext &t) {
  for (int32_t k = t.takeCount; k >= 1; --k) streamClose(t, t.takeFiles[k]);
  t.takeCount = 0;
  t.currentInput = t.baseInput;
}

void AUTOTV(TlvContext &t) {
  std::FILE *f = std::fopen("AUTOTV.DAT", "r");
  if (f == nullptr) return;
  const int32_t stream = streamAdd(t, f);
  t.takeFiles[1] = stream;
  t.takeCount = 1;
  t.currentInput = stream;
  t.lineLength = 0;
}

void DODIVE(TlvContext &t, int32_t nameLength, const char *name, const char *mode, int32_t &status) {
  if (t.divertDepth >= t.maxDivertDepth) {
    ERRMSH(t, 138);
    return;
  }
  int32_t stream = 0;
  if (nameLength > 0) {
    const std::string fileName(name, static_cast<std::size_t>(nameLength));
    const std::string m = mode != nullptr && mode[0] == 'a' ? "a" : "w";
    std::FILE *f = std::fopen(fileName.c_str(), m.c_str());
    if (f != nullptr) stream = streamAdd(t, f);
  } else {
    LUNGET2(t, stream, 0);
  }
  if (stream != 0) {
    t.divertDepth += 1;
    t.divertSaved[t.divertDepth] = t.currentOutput;
    t.currentOutput = stream;
    status = 0;
    return;
  }
  ERRMSH(t, 139);
  status = 1;
}

void DORVRT(TlvContext &t) {
  if (t.divertDepth <= 0) return;
  if (t.currentOutput != t.screenOutput) {
    int32_t s = t.currentOutput;
    streamClose(t, s);
  }
  t.currentOutput = t.divertSaved[t.divertDepth];
  t.divertSaved[t.divertDepth] = 0;
  t.divertDepth -= 1;
}

}  // namespace telvar

extern "C" {

TLV_EXPORT void DODIVE(TLVTYPE *record, int32_t *nameLength, const char *name, const char *mode,
                       int32_t *status) {
  telvar::TlvContext *t = telvar::contextOf(record);
  if (t == nullptr || nameLength == nullptr || status == nullptr) return;
  try {
    telvar::DODIVE(*t, *nameLength, name, mode, *status);
  } catch (...) {
    *status = 1;
  }
}

TLV_EXPORT void DORVRT(TLVTYPE *record) {
  telvar::TlvContext *t = telvar::contextOf(record);
  if (t == nullptr) return;
  try {
    telvar::DORVRT(*t);
  } catch (...) {
  }
}

}  // extern "C"
