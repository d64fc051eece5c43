// The native methods of com.quorv.Telvd10 over telvd10.
#include <new>
#include <string>

#include "com_quorv_Telvd10.h"
#include "tlvjenv.h"
#include "tlvjtext.h"

using telvj::CallbackKind;
using telvj::TlvJavaEnv;

namespace {

// Passes Java calls on to the engine. A Java integer handle is looked up as a TlvJavaEnv record,
// which pairs the engine's environment with the arrays and callbacks Java has registered on it.
// QVcreateEnvTlv must come first, since the other entry points answer kInvalid for a handle
// without a live record, and QVdeleteEnvTlv ends the record. Arrays added between runs are
// attached around QVexecuteScriptTlv, and the record's running flag makes calls that would change
// or free them fail while a script executes.
constexpr jint kFailed = 1;
constexpr jint kInvalid = 4;  // invalid handle, null argument, empty script, unknown code

// No C++ exception reaches the virtual machine.
template <class Body>
jint guarded(Body body) {
  // An exception leaving a native method would unwind into the virtual machine's own frames, which
  // is undefined, so even std::bad_alloc from a string or vector ends here as kFailed.
  try {
    return body();
  } catch (...) {
    return kFailed;
  }
}

// The record of a live handle, or NULL.
TlvJavaEnv *recordOf(jint handle) {
  // A record whose tlvEnv is already null counts as dead, so callers can pass je->tlvEnv to the
  // engine without a test of their own.
  TlvJavaEnv *je = telvj::findEnv(handle);
  return je != nullptr && je->tlvEnv != nullptr ? je : nullptr;
}

// A Java string as the engine takes it, standard UTF-8; false when its
// characters cannot be obtained or it holds U+0000.
bool utf8Of(JNIEnv *env, jstring s, std::string &out) {
  // The length is in UTF-16 units, not characters. The region call copies them into our own
  // buffer, so there is nothing to release on the early return below.
  const jsize n = env->GetStringLength(s);
  std::u16string units(std::size_t(n), u'\0');
  env->GetStringRegion(s, 0, n, reinterpret_cast<jchar *>(units.data()));
  if (telvj::exceptionRaised(env)) return false;
  return telvj::utf8FromUtf16(units.data(), units.size(), out);
}

// SetIntArrayRegion and SetDoubleArrayRegion raise a Java exception for an array that is too
// short. Testing for one element beforehand turns that case into kInvalid.
bool hasElement(JNIEnv *env, jarray a) { return a != nullptr && env->GetArrayLength(a) >= 1; }

jint setCallback(JNIEnv *env, jint handle, CallbackKind kind, jstring name, jobject data) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    if (je == nullptr || name == nullptr || data == nullptr) return kInvalid;
    return telvj::setCallback(env, *je, kind, name, data);
  });
}

}  // namespace

// The virtual machine calls this when it loads the library, before any native method here can run.
// The returned number is the JNI version the library asks for.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  telvj::setJavaVm(vm);
  return JNI_VERSION_1_6;
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVcreateEnvTlv(JNIEnv *, jclass) {
  return guarded([&]() -> jint {
    TlvEnv *tlv = QVcreateEnvTlv();
    if (tlv == nullptr) return kFailed;
    // The nothrow form keeps a failed allocation on the path below, where the engine's environment
    // is still deleted; a thrown bad_alloc would jump past that cleanup.
    auto *je = new (std::nothrow) TlvJavaEnv;
    if (je != nullptr) {
      // tlvEnv is set before addEnv because recordOf treats a record without it as dead.
      je->tlvEnv = tlv;
      je->handle = telvj::addEnv(je);
      if (je->handle != 0) return je->handle;
    }
    // Reached when the record could not be allocated or addEnv gave 0. In the first case je is
    // null, which delete accepts.
    QVdeleteEnvTlv(tlv);
    delete je;
    return kFailed;
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVdeleteEnvTlv(JNIEnv *env, jclass, jint handle) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    if (je == nullptr) return kInvalid;
    // A Java callback invoked by a running script may call back into this method; deleting now
    // would free the environment under the engine's feet.
    if (je->running) return kFailed;
    int result = telvj::clearArrays(env, *je);
    // Returning here, or after a failed engine delete, leaves the record registered and its
    // callbacks in place, so Java can call again with the same handle.
    if (result != 0) return result;
    result = QVdeleteEnvTlv(je->tlvEnv);
    if (result != 0) return result;
    je->tlvEnv = nullptr;
    telvj::emptyCallback(env, je->solverRef);
    telvj::emptyCallback(env, je->errorRef);
    // The handle is taken out of the table before the record is freed, so a later findEnv cannot
    // return a dangling pointer.
    telvj::removeEnv(handle);
    delete je;
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVclearPointersTlv(JNIEnv *env, jclass, jint handle) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    if (je == nullptr) return kInvalid;
    if (je->running) return kFailed;
    return telvj::clearArrays(env, *je);
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVopenLogFileTlv(JNIEnv *env, jclass, jint handle,
                                                               jstring fileName) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    if (je == nullptr || fileName == nullptr) return kInvalid;
    std::string name;
    if (!utf8Of(env, fileName, name)) return kFailed;
    return QVopenLogFileTlv(je->tlvEnv, name.c_str());
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVcloseLogFileTlv(JNIEnv *, jclass, jint handle) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    return je == nullptr ? kInvalid : QVcloseLogFileTlv(je->tlvEnv);
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVexecuteScriptTlv(JNIEnv *env, jclass, jint handle,
                                                                 jstring script) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    // The length is tested on the Java string, so an empty script is kInvalid and never reaches
    // the conversion or the engine.
    if (je == nullptr || script == nullptr || env->GetStringLength(script) == 0) return kInvalid;
    if (je->running) return kFailed;
    std::string text;
    if (!utf8Of(env, script, text)) return kFailed;
    if (!telvj::attachArrays(env, *je)) return kFailed;
    // Set only around the engine call, so it is true while callbacks run and the methods that test
    // it refuse to touch the attached arrays.
    je->running = true;
    const jint result = QVexecuteScriptTlv(je->tlvEnv, text.c_str());
    je->running = false;
    telvj::detachArrays(env, *je);
    // This stays last: JNI permits few calls while an exception is pending, and detaching arrays
    // is finished by then. If an exception is raised, Java sees it instead of the returned result.
    telvj::throwPending(env, *je);
    return result;
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVsetPointerTlv(JNIEnv *env, jclass, jint handle,
                                                              jdoubleArray values, jintArray count) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    if (je == nullptr || values == nullptr || !hasElement(env, count)) return kInvalid;
    if (je->running) return kFailed;
    jint n = 0;
    const jint result = telvj::addArray(env, *je, values, n);
    // The number is written whether or not addArray succeeded; it starts as 0, so count[0] holds a
    // defined value on failure too.
    env->SetIntArrayRegion(count, 0, 1, &n);
    return result;
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVsetCallbackSolverTlv(JNIEnv *env, jclass,
                                                                     jint handle, jstring method,
                                                                     jobject data) {
  return setCallback(env, handle, CallbackKind::Solver, method, data);
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVsetCallbackErrorTlv(JNIEnv *env, jclass,
                                                                    jint handle, jstring method,
                                                                    jobject data) {
  return setCallback(env, handle, CallbackKind::Error, method, data);
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVgetCallbackInfoIntTlv(JNIEnv *env, jclass,
                                                                      jint handle, jint code,
                                                                      jintArray value) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    // The range check ties the code to the type of v. A code of the double group would have the
    // engine answer with a double, which does not fit the int passed below.
    if (je == nullptr || code < TLV_INFO_VARS || code > TLV_INFO_BRANCHES || !hasElement(env, value))
      return kInvalid;
    int v = 0;
    const jint result = QVgetCallbackInfoTlv(je->tlvEnv, code, &v);
    // jint is not the same type as int on every platform, so the value is copied before its
    // address goes to JNI.
    const jint out = v;
    if (result == 0) env->SetIntArrayRegion(value, 0, 1, &out);
    return result;
  });
}

JNIEXPORT jint JNICALL Java_com_quorv_Telvd10_QVgetCallbackInfoDoubleTlv(JNIEnv *env, jclass,
                                                                         jint handle, jint code,
                                                                         jdoubleArray value) {
  return guarded([&]() -> jint {
    TlvJavaEnv *je = recordOf(handle);
    // The counterpart of the int method: here v is a double, and codes outside this group are
    // turned away before the engine sees them.
    if (je == nullptr || code < TLV_INFO_INFEASIBILITY || code > TLV_INFO_BEST_OBJECTIVE ||
        !hasElement(env, value))
      return kInvalid;
    double v = 0.0;
    const jint result = QVgetCallbackInfoTlv(je->tlvEnv, code, &v);
    // On failure value[0] keeps what Java had in it, since v then holds just the initial 0.0.
    if (result == 0) env->SetDoubleArrayRegion(value, 0, 1, &v);
    return result;
  });
}
