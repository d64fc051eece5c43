// The handle table and the registered Java arrays.
#include "tlvjenv.h"

#include <limits>
#include <mutex>
#include <new>

namespace telvj {

namespace {

JavaVM *gVm = nullptr;

// Environments by handle: handle h at entry h - kFirstHandle, NULL once
// deleted. Java may create and delete environments on several threads.
constexpr jint kFirstHandle = 2;
std::mutex gTableLock;
std::vector<TlvJavaEnv *> gTable;

// Lets go of every registered array, releasing with copy-back the elements
// of those obtained for a run.
void dropArrays(JNIEnv *env, TlvJavaEnv &je) {
  for (std::size_t i = 0; i < je.globalRefs.size(); ++i) {
    if (je.pinned[i] != nullptr) env->ReleaseDoubleArrayElements(je.globalRefs[i], je.pinned[i], 0);
    env->DeleteGlobalRef(je.globalRefs[i]);
  }
  je.globalRefs.clear();
  je.lengths.clear();
  je.pinned.clear();
  je.pointerCount = 0;
}

// telvd10's entry of an array outside a run: no address and no doubles, so
// nothing can reach the Java heap through it.
int parkArray(TlvJavaEnv &je, int &count) {
  return QVsetPointerLenTlv(je.tlvEnv, nullptr, 0, &count);
}

}  // namespace

JavaVM *javaVm() { return gVm; }

void setJavaVm(JavaVM *vm) { gVm = vm; }

jint addEnv(TlvJavaEnv *je) {
  std::lock_guard<std::mutex> lock(gTableLock);
  if (gTable.size() >= std::size_t(std::numeric_limits<jint>::max() - kFirstHandle)) return 0;
  try {
    gTable.push_back(je);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return jint(gTable.size() - 1) + kFirstHandle;
}

TlvJavaEnv *findEnv(jint handle) {
  if (handle < kFirstHandle) return nullptr;
  std::lock_guard<std::mutex> lock(gTableLock);
  const std::size_t k = std::size_t(handle - kFirstHandle);
  return k < gTable.size() ? gTable[k] : nullptr;
}

void removeEnv(jint handle) {
  if (handle < kFirstHandle) return;
  std::lock_guard<std::mutex> lock(gTableLock);
  const std::size_t k = std::size_t(handle - kFirstHandle);
  if (k < gTable.size()) gTable[k] = nullptr;
}

int addArray(JNIEnv *env, TlvJavaEnv &je, jdoubleArray values, jint &count) {
  count = je.pointerCount;
  const jsize length = env->GetArrayLength(values);
  auto ref = static_cast<jdoubleArray>(env->NewGlobalRef(values));
  if (ref == nullptr) return 1;
  try {
    je.globalRefs.reserve(je.globalRefs.size() + 1);
    je.lengths.reserve(je.lengths.size() + 1);
    je.pinned.reserve(je.pinned.size() + 1);
  } catch (const std::bad_alloc &) {
    env->DeleteGlobalRef(ref);
    return 1;
  }
  int n = 0;
  const int result = parkArray(je, n);
  if (result != 0) {
    // telvd10 has emptied its table: every earlier registration is gone.
    env->DeleteGlobalRef(ref);
    dropArrays(env, je);
    count = 0;
    return result;
  }
  je.globalRefs.push_back(ref);
  je.lengths.push_back(length);
  je.pinned.push_back(nullptr);
  je.pointerCount = n;
  count = n;
  return 0;
}

int clearArrays(JNIEnv *env, TlvJavaEnv &je) {
  dropArrays(env, je);
  return QVclearPointersTlv(je.tlvEnv);
}

bool attachArrays(JNIEnv *env, TlvJavaEnv &je) {
  const std::size_t n = je.globalRefs.size();
  for (std::size_t i = 0; i < n; ++i) {
    je.pinned[i] = env->GetDoubleArrayElements(je.globalRefs[i], nullptr);
    if (je.pinned[i] == nullptr) {
      exceptionRaised(env);
      for (std::size_t k = 0; k < i; ++k) {
        env->ReleaseDoubleArrayElements(je.globalRefs[k], je.pinned[k], JNI_ABORT);
        je.pinned[k] = nullptr;
      }
      return false;
    }
  }
  QVclearPointersTlv(je.tlvEnv);
  int count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (QVsetPointerLenTlv(je.tlvEnv, je.pinned[i], je.lengths[i], &count) != 0) {
      dropArrays(env, je);
      return false;
    }
  }
  return true;
}

void detachArrays(JNIEnv *env, TlvJavaEnv &je) {
  for (std::size_t i = 0; i < je.globalRefs.size(); ++i) {
    env->ReleaseDoubleArrayElements(je.globalRefs[i], je.pinned[i], 0);
    je.pinned[i] = nullptr;
  }
  QVclearPointersTlv(je.tlvEnv);
  int count = 0;
  for (std::size_t i = 0; i < je.globalRefs.size(); ++i) {
    if (parkArray(je, count) != 0) {
      dropArrays(env, je);
      return;
    }
  }
}

void emptyCallback(JNIEnv *env, JavaCallbackRef &ref) {
  if (ref.userData != nullptr) env->DeleteGlobalRef(ref.userData);
  if (ref.methodClass != nullptr) env->DeleteGlobalRef(ref.methodClass);
  ref = JavaCallbackRef{};
}

bool exceptionRaised(JNIEnv *env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace telvj
