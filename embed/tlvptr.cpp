// Host memory pointers, the error callback and the message box.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tlvenv.h"

namespace telvd {

void clearPointers(TlvEnv *env) {
  std::free(env->pointers);
  env->pointers = nullptr;
  env->pointerCount = 0;
}

}  // namespace telvd

namespace {

// The host array of pointer number n, or NULL when n names none.
double *hostArray(TlvEnv *env, const int32_t *n) {
  if (n == nullptr || *n < 1 || *n > env->pointerCount) return nullptr;
  return env->pointers[*n - 1];
}

}  // namespace

extern "C" int QVsetPointerTlv(TlvEnv *env, double *first, int *pointerCount) {
  if (env == nullptr) return 3;
  auto *grown = static_cast<double **>(
      std::realloc(env->pointers, sizeof(double *) * (size_t(env->pointerCount) + 1)));
  if (grown == nullptr) {
    telvd::clearPointers(env);
    if (pointerCount != nullptr) *pointerCount = 0;
    telvd::clearFpStatus();
    return 1;
  }
  env->pointers = grown;
  env->pointers[env->pointerCount] = first;
  env->pointerCount += 1;
  if (pointerCount != nullptr) *pointerCount = env->pointerCount;
  telvd::clearFpStatus();
  return 0;
}

extern "C" int QVclearPointersTlv(TlvEnv *env) {
  if (env == nullptr) return 3;
  telvd::clearPointers(env);
  telvd::clearFpStatus();
  return 0;
}

extern "C" int QVsetCallbackErrorTlv(TlvEnv *env, TlvErrorCallback fn, void *userData) {
  if (env == nullptr) return 3;
  env->errorFn = fn;
  env->errorData = userData;
  telvd::clearFpStatus();
  return 0;
}

// With no pointer registered the engine asks for data that does not exist:
// answering 1 makes it report the pointer error instead of storing whatever
// its destination held.
TLVD_EXPORT int32_t GETPTRVALS(void **handle, int32_t *n, int32_t *count, double *values) {
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr || env->pointers == nullptr) return 1;
  const double *from = hostArray(env, n);
  if (from == nullptr) return 1;
  if (count != nullptr && *count > 0) std::memcpy(values, from, sizeof(double) * size_t(*count));
  telvd::clearFpStatus();
  return 0;
}

TLVD_EXPORT int32_t PUTPTRVALS(void **handle, int32_t *n, int32_t *count, double *values) {
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr) return 1;
  if (env->pointers == nullptr) return 0;  // nothing registered: nothing to write to
  double *to = hostArray(env, n);
  if (to == nullptr) return 1;
  if (count != nullptr && *count > 0) std::memcpy(to, values, sizeof(double) * size_t(*count));
  telvd::clearFpStatus();
  return 0;
}

TLVD_EXPORT void SIGERROR(void **handle, int32_t *errorNumber, const char *text,
                          int32_t * /*ignoredLength*/) {
  telvd::peekMessages();
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr || env->errorFn == nullptr) return;
  env->errorFn(env, env->errorData, errorNumber != nullptr ? *errorNumber : 0,
               text != nullptr ? text : "");
  telvd::clearFpStatus();
}

// No message box on a console platform: the text goes to standard error,
// answered as the box's OK button.
TLVD_EXPORT int32_t SIGBOXF(const char *text, int32_t * /*ignoredLength*/) {
  std::fprintf(stderr, "SIGBOXF: %s\n", text != nullptr ? text : "");
  return 1;
}
