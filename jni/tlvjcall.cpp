// Java callbacks: their registration and the trampolines that telvd10 calls.
//
// A trampoline runs inside the engine's call chain, on the thread that runs
// the script. It takes that thread's interface pointer from the virtual
// machine at each call (a thread the machine does not know gets no call),
// and it never leaves a Java exception pending while the engine goes on: the
// exception is cleared at once, kept, and thrown again when the native method
// that ran the script returns.
#include <new>
#include <string>

#include "tlvjenv.h"
#include "tlvjtext.h"

namespace telvj {

namespace {

constexpr char kSolverSignature[] = "(IILjava/lang/Object;)I";
constexpr char kErrorSignature[] = "(ILjava/lang/Object;ILjava/lang/String;)I";
constexpr jint kNoSuchMethod = 1000;

// Local references a callback makes: the error text.
constexpr jint kCallbackFrame = 4;

JNIEnv *currentEnv() {
  JavaVM *vm = javaVm();
  JNIEnv *env = nullptr;
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK)
    return nullptr;
  return env;
}

// Clears a pending exception and keeps the run's first one; true when there
// was one.
bool keepException(JNIEnv *env, TlvJavaEnv &je) {
  if (!env->ExceptionCheck()) return false;
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  if (je.pendingThrow == nullptr) je.pendingThrow = static_cast<jthrowable>(env->NewGlobalRef(thrown));
  env->DeleteLocalRef(thrown);
  return true;
}

// An exception thrown by the Java method counts as a request to stop.
int solverTrampoline(TlvEnv *, int, void *data) {
  auto &je = *static_cast<TlvJavaEnv *>(data);
  const JavaCallbackRef &ref = je.solverRef;
  JNIEnv *env = currentEnv();
  if (env == nullptr || ref.methodId == nullptr) return 0;
  if (env->PushLocalFrame(kCallbackFrame) != 0) return keepException(env, je) ? 1 : 0;
  jint answer = env->CallStaticIntMethod(ref.methodClass, ref.methodId, je.handle, jint(0),
                                         ref.userData);
  if (keepException(env, je)) answer = 1;
  env->PopLocalFrame(nullptr);
  return answer;
}

int errorTrampoline(TlvEnv *, void *data, int number, const char *text) {
  auto &je = *static_cast<TlvJavaEnv *>(data);
  const JavaCallbackRef &ref = je.errorRef;
  JNIEnv *env = currentEnv();
  if (env == nullptr || ref.methodId == nullptr) return 0;
  std::u16string chars;
  try {
    chars = utf16FromEngine(text);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (env->PushLocalFrame(kCallbackFrame) != 0) {
    keepException(env, je);
    return 0;
  }
  jstring message = env->NewString(reinterpret_cast<const jchar *>(chars.data()), jsize(chars.size()));
  if (!keepException(env, je)) {
    env->CallStaticIntMethod(ref.methodClass, ref.methodId, je.handle, ref.userData, jint(number),
                             message);
    keepException(env, je);
  }
  env->PopLocalFrame(nullptr);
  return 0;
}

int registerTrampoline(TlvJavaEnv &je, CallbackKind kind, bool on) {
  if (kind == CallbackKind::Solver)
    return QVsetCallbackSolverTlv(je.tlvEnv, on ? solverTrampoline : nullptr, on ? &je : nullptr);
  return QVsetCallbackErrorTlv(je.tlvEnv, on ? errorTrampoline : nullptr, on ? &je : nullptr);
}

}  // namespace

jint setCallback(JNIEnv *env, TlvJavaEnv &je, CallbackKind kind, jstring name, jobject data) {
  JavaCallbackRef &ref = kind == CallbackKind::Solver ? je.solverRef : je.errorRef;
  emptyCallback(env, ref);
  const char *chars = env->GetStringUTFChars(name, nullptr);
  if (chars == nullptr) {
    exceptionRaised(env);
    registerTrampoline(je, kind, false);
    return 1;
  }
  jclass cls = env->GetObjectClass(data);
  const jmethodID method = env->GetStaticMethodID(
      cls, chars, kind == CallbackKind::Solver ? kSolverSignature : kErrorSignature);
  exceptionRaised(env);  // NoSuchMethodError when there is none
  env->ReleaseStringUTFChars(name, chars);
  if (method == nullptr) {
    env->DeleteLocalRef(cls);
    registerTrampoline(je, kind, false);
    return kNoSuchMethod;
  }
  ref.methodClass = static_cast<jclass>(env->NewGlobalRef(cls));
  ref.userData = env->NewGlobalRef(data);
  env->DeleteLocalRef(cls);
  if (ref.methodClass == nullptr || ref.userData == nullptr) {
    emptyCallback(env, ref);
    registerTrampoline(je, kind, false);
    return 1;
  }
  ref.methodId = method;
  return registerTrampoline(je, kind, true);
}

void throwPending(JNIEnv *env, TlvJavaEnv &je) {
  if (je.pendingThrow == nullptr) return;
  env->Throw(je.pendingThrow);
  env->DeleteGlobalRef(je.pendingThrow);
  je.pendingThrow = nullptr;
}

}  // namespace telvj
