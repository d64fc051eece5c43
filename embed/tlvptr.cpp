// Host memory pointers, the error callback and the message box.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tlvenv.h"

namespace telvd {

void clearPointers(TlvEnv *env) {
  std::free(env->pointers);
  std::free(env->pointerLengths);
  env->pointers = nullptr;
  env->pointerLengths = nullptr;
  env->pointerCount = 0;
}

}  // namespace telvd

namespace {

// The answer to the engine when an array whose length the host gave is too
// short for the transfer; the length then comes back in the count.
constexpr int32_t kShortArray = 2;

// The host array of pointer number n for a transfer of `count` doubles, or
// NULL when n names none (*answer 1) or the transfer would pass the end of
// an array whose length the host gave (*answer kShortArray, nothing moved).
double *hostArray(TlvEnv *env, const int32_t *n, int32_t *count, int32_t *answer) {
  *answer = 1;
  if (n == nullptr || *n < 1 || *n > env->pointerCount) return nullptr;
  const int32_t length = env->pointerLengths[*n - 1];
  if (length != telvd::kLengthUnknown && count != nullptr && *count > length) {
    *answer = kShortArray;
    *count = length;
    return nullptr;
  }
  return env->pointers[*n - 1];
}

// Appends one entry to the pointer table. When either array cannot grow the
// whole table is emptied, as the host must then register everything again.
int addPointer(TlvEnv *env, double *first, int32_t length, int *pointerCount) {
  const size_t n = size_t(env->pointerCount) + 1;
  auto *grown = static_cast<double **>(std::realloc(env->pointers, sizeof(double *) * n));
  if (grown != nullptr) env->pointers = grown;
  auto *lengths = grown == nullptr ? nullptr
                                   : static_cast<int32_t *>(std::realloc(
                                         env->pointerLengths, sizeof(int32_t) * n));
  if (lengths == nullptr) {
    telvd::clearPointers(env);
    if (pointerCount != nullptr) *pointerCount = 0;
    telvd::clearFpStatus();
    return 1;
  }
  env->pointerLengths = lengths;
  env->pointers[env->pointerCount] = first;
  env->pointerLengths[env->pointerCount] = length;
  env->pointerCount += 1;
  if (pointerCount != nullptr) *pointerCount = env->pointerCount;
  telvd::clearFpStatus();
  return 0;
}

}  // namespace

extern "C" int QVsetPointerTlv(TlvEnv *env, double *first, int *pointerCount) {
  if (env == nullptr) return 3;
  return addPointer(env, first, telvd::kLengthUnknown, pointerCount);
}

extern "C" int QVsetPointerLenTlv(TlvEnv *env, double *first, int length, int *pointerCount) {
  if (env == nullptr) return 3;
  if (length < 0) return 4;
  return addPointer(env, first, length, pointerCount);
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
  int32_t answer = 1;
  const double *from = hostArray(env, n, count, &answer);
  if (from == nullptr) return answer;
  if (count != nullptr && *count > 0) std::memcpy(values, from, sizeof(double) * size_t(*count));
  telvd::clearFpStatus();
  return 0;
}

TLVD_EXPORT int32_t PUTPTRVALS(void **handle, int32_t *n, int32_t *count, double *values) {
  TlvEnv *env = telvd::envOf(handle);
  if (env == nullptr) return 1;
  if (env->pointers == nullptr) return 0;  // nothing registered: nothing to write to
  int32_t answer = 1;
  double *to = hostArray(env, n, count, &answer);
  if (to == nullptr) return answer;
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
