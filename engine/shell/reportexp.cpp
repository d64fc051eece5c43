// The engine's exports of its reports and tools: the range report, the
// debugger, the MPS import and the packed names of the generated model's
// rows and columns, for hosts that call them inside a run.
#include <cstring>
#include <new>
#include <string>

#include "shell/engine.h"
#include "shell/telvfd10.h"
#include "solve/picture.h"

namespace {

// Runs f on the record's context with the host's work array; nothing
// escapes to the caller. False, and nothing done, when there is no context
// or no work array (outside a run).
template <class F>
bool inRun(int32_t *work, TLVTYPE *record, F f) {
  telvar::TlvContext *t = telvar::contextOf(record);
  if (t == nullptr || (work == nullptr && t->work == nullptr)) return false;
  int32_t *saved = t->work;
  if (work != nullptr) t->work = work;
  try {
    f(*t);
  } catch (...) {
  }
  t->work = saved;
  return true;
}

}  // namespace

extern "C" TLV_EXPORT void DORANGE(int32_t *work, TLVTYPE *record) {
  inRun(work, record, [](telvar::TlvContext &t) { telvar::DORANGE(t); });
}

extern "C" TLV_EXPORT void DODEBUG(int32_t *work, TLVTYPE *record) {
  inRun(work, record, [](telvar::TlvContext &t) { telvar::DODEBUG(t); });
}

extern "C" TLV_EXPORT void LOADMPS(int32_t *work, TLVTYPE *record, const char *fileName,
                                   int32_t *fileNameLength, int32_t *format, int32_t *status) {
  if (status != nullptr) *status = 5;
  if (fileName == nullptr || format == nullptr) return;
  inRun(work, record, [&](telvar::TlvContext &t) {
    // The name ends at its first NUL, within the length given.
    const std::size_t most = fileNameLength != nullptr && *fileNameLength > 0 ? std::size_t(*fileNameLength)
                                                                              : std::strlen(fileName);
    const std::string name(fileName, strnlen(fileName, most));
    const int32_t result = telvar::LOADMPS(t, name.c_str(), *format);
    if (status != nullptr) *status = result;
  });
}

extern "C" TLV_EXPORT void GETNOPT(int32_t *work, TLVTYPE *record, int32_t *which, int32_t *chars,
                                   int32_t *ends, int32_t *count, int32_t *longest, int32_t *failed) {
  if (failed != nullptr) *failed = 1;
  if (which == nullptr || chars == nullptr || ends == nullptr || count == nullptr || longest == nullptr)
    return;
  inRun(work, record, [&](telvar::TlvContext &t) {
    int32_t fail = 1;
    telvar::GETNOPT(t, *which, *chars, *ends, *count, *longest, fail);
    if (failed != nullptr) *failed = fail;
  });
}
