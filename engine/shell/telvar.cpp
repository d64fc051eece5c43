// TELVAR: one engine run. The banner, the configuration file, the work array
// of this run, the start-up command file and the command loop; at the end
// every file and resource of the run is released, while options, the log,
// the host handle and the library environment stay with the instance.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "shell/engine.h"
#include "solve/passparm.h"
#include "shell/telvfd10.h"
#include "memory/workarray.h"

namespace telvar {

int32_t STRAPP(char *destination, int32_t destinationLength, const char *source, int32_t sourceLength) {
  int32_t a = 0;
  while (a < destinationLength && destination[a] != 0) ++a;
  int32_t n = 0;
  while (n < sourceLength && source[n] != 0) ++n;
  int32_t k = 0;
  for (; k < n && a + k < destinationLength - 1; ++k) destination[a + k] = source[k];
  destination[a + k] = 0;
  return a + k;
}

int32_t workArraySize(int32_t megabytes, const std::function<bool(int64_t)> &fits) {
  constexpr int64_t kProbe = 64000;
  if (!fits(kProbe)) return 0;
  const int64_t target = std::min<int64_t>(int64_t(std::max(megabytes, 1)) * 262144, kLargestInt);
  int64_t size = target;
  if (!fits(target)) {
    int64_t low = kProbe, high = target;
    while (high - low > 10000) {
      const int64_t mid = (low + high) / 2;
      if (fits(mid)) low = mid;
      else high = mid;
    }
    size = static_cast<int64_t>(static_cast<double>(low) * static_cast<double>(0.9f));
  }
  return static_cast<int32_t>(size / 8 * 8);
}

namespace {

void printBanner(TlvContext &t) {
  char line[200];
  std::snprintf(line, sizeof line, "%s %d.%d.%d.%d (%s)", "  TELVAR ", 10, 0, 0, 19, "18 JAN 07");
  LPRINT(t, t.currentOutput, line, static_cast<int32_t>(std::strlen(line)));
  BLANKL(t, t.currentOutput, 1);
  char version[256] = {};
  char date[256] = {};
  QVgetVersionInfo(version, date);
  char api[200] = {};
  STRAPP(api, 200, "  Quorv API ", 200);
  STRAPP(api, 200, version, 256);
  STRAPP(api, 200, " (", 200);
  STRAPP(api, 200, date, 256);
  STRAPP(api, 200, ")", 200);
  LPRINT(t, t.currentOutput, api, static_cast<int32_t>(std::strlen(api)));
  BLANKL(t, t.currentOutput, 1);
}

bool heapFits(int64_t words) {
  void *p = std::malloc(static_cast<std::size_t>(words) * 4);
  if (p == nullptr) return false;
  std::free(p);
  return true;
}

int32_t run(TlvContext &t, void **hostHandleAddress) {
  // The host's handle is needed before the command loop: messages of the
  // configuration file reach the host's error callback too.
  t.HostHandle = hostHandleAddress != nullptr ? *hostHandleAddress : nullptr;
  printBanner(t);
  if (t.libEnv == nullptr) CREATEQUORV(t);
  t.libModel = nullptr;
  int32_t result = 0;
  int32_t *work = nullptr;
  try {
    char folder1[200], folder2[200];
    fillBlanks(folder1, 200);
    fillBlanks(folder2, 200);
    folder1[0] = folder2[0] = 0;
    int32_t maxLength = 199, found = 0, error = 0;
    GETCONFIG(t, folder1, folder2, maxLength, found, error);
    if (error > 0) ERRMSH(t, 132);
    t.currentInput = t.baseInput;
    // The previous run released the user library: load it again.
    if (t.userLibrary == nullptr) CLOADUSER(t.userLibrary, t.userFunction);
    const int32_t words = workArraySize(t.opt.MXMEMB, heapFits);
    if (words > 0) work = static_cast<int32_t *>(std::malloc(static_cast<std::size_t>(words) * 4));
    if (work != nullptr) {
      t.work = work;
      t.blocks.totalWords = words;
      INTMEM(t);
      AUTOTV(t);
      commandLoop(t, hostHandleAddress);
      result = 1;
    }
  } catch (...) {
    result = work != nullptr ? 1 : 0;
  }
  if (work != nullptr) {
    try {
      while (t.divertDepth > 0) DORVRT(t);
      CLOSETAKEFILES(t);
      RECOVR(t);
    } catch (...) {
    }
    FREELIBRARY(t);
  }
  if (t.libModel != nullptr) QVdeleteModel(&t.libModel);
  std::free(work);
  t.work = nullptr;
  return result;
}

}  // namespace

}  // namespace telvar

using namespace telvar;

extern "C" {

TLV_EXPORT int32_t TELVAR(TLVTYPE *record, void **hostHandleAddress) {
  TlvContext *t = contextOf(record);
  if (t == nullptr) return 0;
  try {
    return run(*t, hostHandleAddress);
  } catch (...) {
    return 0;
  }
}

TLV_EXPORT void LOADW(void) {}
TLV_EXPORT void QVBUPDT(int32_t *) {}
TLV_EXPORT void QVBREMV(void) {}
TLV_EXPORT void GEBOSS(int32_t *) {}

}  // extern "C"
