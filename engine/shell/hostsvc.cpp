// The host services as the engine reaches them: the table a host registered
// with TLVSETHOSTSERVICES, or the built-in console host, which reads script
// lines from standard input and answers every other service with "nothing".
#include <cstdio>

#include "shell/engine.h"
#include "shell/telvfd10.h"
#include "shell/tlvhost.h"

namespace telvar {
namespace {

// Next line of standard input, as a host's script reader hands it over:
// line ends ahead of it are skipped, at most *count characters are taken.
int32_t consoleGetCallInput(void **, char *buf, int32_t *, int32_t *count) {
  int c = std::getchar();
  while (c == '\r' || c == '\n') c = std::getchar();
  int32_t n = 0;
  const int32_t cap = *count;
  while (c != EOF && c != '\r' && c != '\n' && c != 0 && n < cap) {
    buf[n++] = static_cast<char>(c);
    if (n < cap) c = std::getchar();
  }
  *count = n;
  return (c == EOF || n == cap) ? 0 : c;
}
int32_t consoleWindoz() { return 0; }
int32_t consolePtrVals(void **, int32_t *, int32_t *, double *) { return 1; }
void consoleSigError(void **, int32_t *, const char *, int32_t *) {}
int32_t consoleSigBoxF(const char *, int32_t *) { return 0; }
int32_t consoleStatUpd(void **, int32_t *, int32_t *) { return 0; }
int32_t consoleProgress(void **, TlvProgressBlock *, double *) { return 0; }
void consoleUserInterrupt(void **, int32_t *flag) {
  if (flag != nullptr) *flag = 0;
}

const TlvHostServices kConsoleHost = {consoleGetCallInput, consoleWindoz,   consolePtrVals,
                                      consolePtrVals,      consoleSigError, consoleSigBoxF,
                                      consoleStatUpd,      consoleProgress, consoleProgress,
                                      consoleUserInterrupt};

TlvHostServices gServices = kConsoleHost;

}  // namespace

const TlvHostServices &hostServices() { return gServices; }

}  // namespace telvar

extern "C" TLV_EXPORT void TLVSETHOSTSERVICES(
    const TlvHostServices *services) {
  using namespace telvar;
  if (services == nullptr) {
    gServices = kConsoleHost;
    return;
  }
  gServices = *services;
  // A service the host leaves out answers as the console host does.
  if (gServices.GETCALLINPUT == nullptr) gServices.GETCALLINPUT = kConsoleHost.GETCALLINPUT;
  if (gServices.WINDOZ == nullptr) gServices.WINDOZ = kConsoleHost.WINDOZ;
  if (gServices.GETPTRVALS == nullptr) gServices.GETPTRVALS = kConsoleHost.GETPTRVALS;
  if (gServices.PUTPTRVALS == nullptr) gServices.PUTPTRVALS = kConsoleHost.PUTPTRVALS;
  if (gServices.SIGERROR == nullptr) gServices.SIGERROR = kConsoleHost.SIGERROR;
  if (gServices.SIGBOXF == nullptr) gServices.SIGBOXF = kConsoleHost.SIGBOXF;
  if (gServices.STATUPD == nullptr) gServices.STATUPD = kConsoleHost.STATUPD;
  if (gServices.WATSUPGEN == nullptr) gServices.WATSUPGEN = kConsoleHost.WATSUPGEN;
  if (gServices.NWATSUPC == nullptr) gServices.NWATSUPC = kConsoleHost.NWATSUPC;
  if (gServices.USERINTERRUPT == nullptr) gServices.USERINTERRUPT = kConsoleHost.USERINTERRUPT;
}
