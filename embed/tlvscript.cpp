// The one-call script runners and the two exports kept for hosts written
// against the earlier interface: the process-wide solver callback and the
// progress query by the earlier codes.
#define TELVD10_EARLIER_INTERFACE
#include <iterator>

#include "tlvenv.h"

namespace {

// Status values of the runners.
constexpr int kRan = 0;
constexpr int kBadArguments = 1;
constexpr int kRunFailed = 2;
constexpr int kLogNotOpened = 3;

// Set by QVsetCallback; TVCSCRIPT installs it in every environment it
// creates. A host sets it before it runs scripts.
TlvSolverCallback gSolverFn = nullptr;
void *gSolverData = nullptr;

// Steps every runner takes first: an environment with an empty pointer table
// and, when a log name is given, the log open. `failed` is 0 when they went
// through, else the runner's status for the step that failed. The
// environment is deleted on every path once it exists.
struct RunEnv {
  TlvEnv *env = nullptr;
  int failed = 0;
  RunEnv(const char *logFile, int logFailure) : env(QVcreateEnvTlv()) {
    if (env == nullptr) {
      failed = kRunFailed;
      return;
    }
    QVclearPointersTlv(env);
    if (logFile != nullptr && QVopenLogFileTlv(env, logFile) != 0) failed = logFailure;
  }
  RunEnv(const RunEnv &) = delete;
  RunEnv &operator=(const RunEnv &) = delete;
  ~RunEnv() {
    if (env != nullptr) QVdeleteEnvTlv(env);
  }
};

// Runs the script; a log given is closed after a run that succeeded (a
// failed one leaves it to the environment's deletion).
int runScript(TlvEnv *env, const char *script, bool logOpened) {
  if (QVexecuteScriptTlv(env, script) != 0) return kRunFailed;
  if (logOpened) QVcloseLogFileTlv(env);
  return kRan;
}

// TVVBSCRIPT's host pointers: the first position 0 means none; otherwise
// every one of the `count` positions counts from 1 and must lie at or after
// the array's first element.
bool positionsValid(const int *count, const double *values, const int *positions) {
  if (positions == nullptr) return false;
  if (positions[0] == 0) return true;
  if (values == nullptr || count == nullptr) return false;
  for (int i = 0; i < *count; ++i)
    if (positions[i] < 1) return false;
  return true;
}

int tvcscript(const TlvScriptRequest &request, int mode) {
  const char *logFile = mode >= 2 ? request.logFile : nullptr;
  RunEnv run(logFile, kLogNotOpened);
  if (run.failed != 0) return run.failed;
  if (mode == 4 && request.pointers != nullptr) {
    int registered = 0;
    for (double **p = request.pointers; *p != nullptr; ++p)
      if (QVsetPointerTlv(run.env, *p, &registered) != 0) return kRunFailed;
  }
  if (gSolverFn != nullptr) QVsetCallbackSolverTlv(run.env, gSolverFn, gSolverData);
  return runScript(run.env, request.script, logFile != nullptr);
}

int tvvbscript(const char *script, const char *logFile, const int *count, double *values,
               const int *positions) {
  RunEnv run(logFile, kRunFailed);
  if (run.failed != 0) return run.failed;
  // Every position is checked before the first is registered: one below 1
  // would address doubles ahead of the host's array.
  if (!positionsValid(count, values, positions)) return kBadArguments;
  if (positions[0] != 0) {
    int registered = 0;
    for (int i = 0; i < *count; ++i)
      if (QVsetPointerTlv(run.env, values + (positions[i] - 1), &registered) != 0)
        return kRunFailed;
  }
  return runScript(run.env, script, logFile != nullptr);
}

// Stores a runner's outcome; nothing is done when there is nowhere to store
// it.
template <class Runner>
void runReported(int *status, Runner runner) {
  if (status == nullptr) return;
  try {
    *status = runner();
  } catch (...) {
    *status = kRunFailed;
  }
  telvd::clearFpStatus();
}

}  // namespace

extern "C" void TVCSCRIPT(TlvScriptRequest *request, int *mode, int *status) {
  runReported(status, [&] {
    if (request == nullptr || request->script == nullptr || mode == nullptr || *mode < 1 ||
        *mode > 4)
      return kBadArguments;
    return tvcscript(*request, *mode);
  });
}

extern "C" void TVVBSCRIPT(const char *script, const char *logFile, int *count, double *values,
                           int *positions, int *status) {
  runReported(status, [&] {
    return script == nullptr ? kBadArguments : tvvbscript(script, logFile, count, values, positions);
  });
}

extern "C" void QVsetCallback(void * /*ignored*/, TlvSolverCallback fn, void *userData) {
  gSolverFn = fn;
  gSolverData = userData;
}

extern "C" int QVgetCallbackInfo(TlvEnv *env, int code, void *out) {
  // Earlier code -> TlvInfoCode; codes beyond the table keep their number.
  static constexpr int kEarlier[] = {
      TLV_INFO_ITERATIONS,    TLV_INFO_OBJECTIVE,      TLV_INFO_NL_VARS,   TLV_INFO_INFEASIBILITY,
      TLV_INFO_NL_CONS,       TLV_INFO_BEST_OBJECTIVE, TLV_INFO_BEST_BOUND,
  };
  const int mapped = code >= 0 && code < int(std::size(kEarlier)) ? kEarlier[code] : code;
  return QVgetCallbackInfoTlv(env, mapped, out);
}
