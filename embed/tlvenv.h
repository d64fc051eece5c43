// The embedding environment record and the rules every export and host
// service of telvd10 shares.
#ifndef TELVD10_TLVENV_H
#define TELVD10_TLVENV_H

#include <cstdint>

#include "engine/shell/telvfd10.h"
#include "engine/shell/tlvhost.h"
#pragma GCC visibility push(default)
#include "include/telvd10.h"
#pragma GCC visibility pop

// Exported names carry default visibility; everything else stays hidden.
#define TLVD_EXPORT extern "C" __attribute__((visibility("default")))

struct TlvEnv {
  TLVTYPE *engineState;  // SIZEOFTLVTYPE() bytes, initialised by INIT
  int32_t logOpen;
  char *scriptCopy;      // the script of the run in progress
  char *readCursor;      // next unread character of scriptCopy
  TlvSolverCallback solverFn;
  void *solverData;
  TlvErrorCallback errorFn;
  void *errorData;
  double **pointers;     // host arrays, pointer number n at entry n - 1
  int32_t *pointerLengths;  // doubles each host array holds; kLengthUnknown when not given
  int32_t pointerCount;
  int32_t stopRequest;   // latched from the solver callback until a reset report
  int32_t numVars, numIntVars, numNlVars, numCons, numNlCons, numNonz, numNlNonz, iterations,
      branches;
  double infeasibility, objective, bestBound, bestObjective;
};

namespace telvd {

// Keeps the floating-point exception flags clean for the host: when any is
// set, all are cleared. Computed values are not touched.
void clearFpStatus();

// The environment behind a host service's first argument (the address of the
// engine's HostHandle field); NULL when there is none.
inline TlvEnv *envOf(void **handle) {
  return handle == nullptr ? nullptr : static_cast<TlvEnv *>(*handle);
}

// The look at the calling thread's message queue that the services begin
// with; this platform has no per-thread message queue, so there is nothing
// to deliver.
inline void peekMessages() {}

// Hands telvd10's host services to the engine (process-wide, idempotent).
void registerHostServices();

// Shared with the script runner: empties the pointer table.
void clearPointers(TlvEnv *env);

// Length of a host array registered without one (QVsetPointerTlv): the host
// answers for every transfer.
constexpr int32_t kLengthUnknown = -1;

}  // namespace telvd

// The ten host services the engine calls back, exported by name too.
TLVD_EXPORT int32_t GETCALLINPUT(void **handle, char *buf, int32_t *ignoredLength, int32_t *count);
TLVD_EXPORT int32_t WINDOZ(void);
TLVD_EXPORT int32_t GETPTRVALS(void **handle, int32_t *n, int32_t *count, double *values);
TLVD_EXPORT int32_t PUTPTRVALS(void **handle, int32_t *n, int32_t *count, double *values);
TLVD_EXPORT void SIGERROR(void **handle, int32_t *errorNumber, const char *text,
                          int32_t *ignoredLength);
TLVD_EXPORT int32_t SIGBOXF(const char *text, int32_t *ignoredLength);
TLVD_EXPORT int32_t STATUPD(void **handle, int32_t *code, int32_t *value);
TLVD_EXPORT int32_t WATSUPGEN(void **handle, TlvProgressBlock *block, double *values);
TLVD_EXPORT int32_t NWATSUPC(void **handle, TlvProgressBlock *block, double *values);
TLVD_EXPORT void USERINTERRUPT(void **handle, int32_t *flag);

#endif
