// Environments, script runs, the engine's log file and the host service that
// hands the script to the engine line by line.
#include "tlvenv.h"

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace telvd {

void clearFpStatus() {
  if (std::fetestexcept(FE_ALL_EXCEPT) != 0) std::feclearexcept(FE_ALL_EXCEPT);
}

void registerHostServices() {
  static const TlvHostServices kServices = {
      GETCALLINPUT, WINDOZ,  GETPTRVALS, PUTPTRVALS, SIGERROR,
      SIGBOXF,      STATUPD, WATSUPGEN,  NWATSUPC,   USERINTERRUPT,
  };
  TLVSETHOSTSERVICES(&kServices);
}

}  // namespace telvd

namespace {

// Value of a double status slot that is not available yet.
constexpr double kNotYet = 1e40;

// The flag drops after RVRTOUT returns, so if that call throws, logOpen is still 1;
// QVcloseLogFileTlv resets it in its own handler. With no log open this does nothing, so callers
// need not test first.
void closeLog(TlvEnv *env) {
  if (env->logOpen == 1) {
    RVRTOUT(env->engineState);
    env->logOpen = 0;
  }
}

}  // namespace

extern "C" TlvEnv *QVcreateEnvTlv(void) {
  TlvEnv *env = nullptr;
  try {
    env = static_cast<TlvEnv *>(std::calloc(1, sizeof(TlvEnv)));
    if (env == nullptr) return nullptr;
    const int32_t size = SIZEOFTLVTYPE();
    env->engineState = size > 0 ? static_cast<TLVTYPE *>(std::calloc(1, size_t(size))) : nullptr;
    if (env->engineState == nullptr) {
      std::free(env);
      return nullptr;
    }
    // Both start above the 1e30 limit of QVgetCallbackInfoTlv, which therefore answers 5 for them
    // until NWATSUPC stores real values. The other slots start at zero from calloc.
    env->bestBound = kNotYet;
    env->bestObjective = kNotYet;
    env->pointers = nullptr;
    env->pointerCount = 0;
    telvd::registerHostServices();
    INIT(env->engineState);
  } catch (...) {
    // INIT could not make the engine instance: nothing stays allocated.
    if (env != nullptr) {
      std::free(env->engineState);
      std::free(env);
    }
    return nullptr;
  }
  telvd::clearFpStatus();
  return env;
}

extern "C" int QVdeleteEnvTlv(TlvEnv *env) {
  if (env == nullptr) return 3;
  try {
    closeLog(env);
    if (env->engineState != nullptr) DELETEQUORV(env->engineState);
  } catch (...) {
  }
  // Reached even when closing the log or DELETEQUORV threw, so the record's memory is released on
  // that path too.
  std::free(env->engineState);
  env->engineState = nullptr;
  telvd::clearPointers(env);
  std::free(env->scriptCopy);
  std::free(env);
  telvd::clearFpStatus();
  return 0;
}

// TELVAR gets the script through GETCALLINPUT, which finds this environment by hostHandle and
// moves readCursor through the private copy. Returns 0 after a run, 1 when the copy cannot be
// allocated or the run fails or throws, 3 for a null argument.
extern "C" int QVexecuteScriptTlv(TlvEnv *env, const char *script) {
  if (env == nullptr || script == nullptr) return 3;
  int result = 1;
  const size_t n = std::strlen(script) + 1;
  env->scriptCopy = static_cast<char *>(std::malloc(n));
  if (env->scriptCopy != nullptr) {
    std::memcpy(env->scriptCopy, script, n);
    env->readCursor = env->scriptCopy;
    void *hostHandle = env;
    try {
      result = TELVAR(env->engineState, &hostHandle) != 0 ? 0 : 1;
    } catch (...) {
      result = 1;
    }
  }
  std::free(env->scriptCopy);
  env->scriptCopy = nullptr;
  env->readCursor = nullptr;
  telvd::clearFpStatus();
  return result;
}

extern "C" int QVopenLogFileTlv(TlvEnv *env, const char *fileName) {
  if (env == nullptr) return 3;
  int result = 0;
  try {
    // The log already open is closed before the name is looked at, so a null name still ends the
    // current log and then returns 3.
    closeLog(env);
    if (fileName == nullptr) {
      result = 3;
    } else {
      // Preset to failure: only a 0 stored by DVRTOUT counts as an open log.
      int32_t status = 1;
      DVRTOUT(env->engineState, fileName, &status);
      if (status != 0) {
        result = 2;
      } else {
        env->logOpen = 1;
      }
    }
  } catch (...) {
    result = 2;
  }
  telvd::clearFpStatus();
  return result;
}

extern "C" int QVcloseLogFileTlv(TlvEnv *env) {
  if (env == nullptr) return 3;
  try {
    closeLog(env);
  } catch (...) {
    env->logOpen = 0;
  }
  telvd::clearFpStatus();
  return 0;
}

// Hands over one piece of script per call: *count brings the room in buf and takes back the
// characters stored, with no NUL added. The return value is the character the copy stopped at, 0
// at the end of the script. With room 3, "ABCDE" gives "ABC" and returns 68 ('D'); the next call
// gives "DE".
TLVD_EXPORT int32_t GETCALLINPUT(void **handle, char *buf, int32_t * /*ignoredLength*/,
                                 int32_t *count) {
  if (count == nullptr) return 0;
  const int32_t max = *count;
  *count = 0;
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr || env->readCursor == nullptr) return 0;
  // A reference, so the skipping and copying below move the environment's own cursor and the next
  // call goes on from there. Runs of line ends are skipped first, so blank lines do not reach the
  // engine.
  char *&p = env->readCursor;
  while (*p == '\r' || *p == '\n') ++p;
  if (*p == '\0') return 0;
  while (*p != '\r' && *p != '\n' && *p != '\0' && *count < max) {
    buf[*count] = *p;
    ++*count;
    ++p;
  }
  return static_cast<unsigned char>(*p);
}

TLVD_EXPORT int32_t WINDOZ(void) {
  telvd::clearFpStatus();
  telvd::peekMessages();
  return 0;
}
