// The Java environment record behind a handle, the table of handles, and the
// registered Java arrays of doubles with their attachment to a script run.
#ifndef TELVJ10_TLVJENV_H
#define TELVJ10_TLVJENV_H

#include <jni.h>

#include <cstdint>
#include <vector>

#include "telvd10.h"

namespace telvj {

// A static Java method that telvd10's callback of one kind reaches, with the
// user-data object it is called with. Empty: all cleared.
struct JavaCallbackRef {
  jclass methodClass = nullptr;  // global reference to the user-data object's class
  jmethodID methodId = nullptr;
  jobject userData = nullptr;    // global reference
};

struct TlvJavaEnv {
  TlvEnv *tlvEnv = nullptr;
  jint handle = 0;
  int32_t pointerCount = 0;               // equals telvd10's pointer count
  std::vector<jdoubleArray> globalRefs;   // pointer number n at entry n - 1
  std::vector<jsize> lengths;             // each array's length
  std::vector<jdouble *> pinned;          // elements obtained for the run in progress
  bool running = false;                   // a script of this environment is running
  JavaCallbackRef solverRef, errorRef;
  jthrowable pendingThrow = nullptr;      // first exception a callback threw in this run
};

// The virtual machine the library was loaded into.
JavaVM *javaVm();
void setJavaVm(JavaVM *vm);

// Handles are 2 and up, given out in order and never again after their
// environment is deleted; 0 and 1 are never valid.
jint addEnv(TlvJavaEnv *je);  // 0 when no handle is left
TlvJavaEnv *findEnv(jint handle);  // NULL for an invalid or deleted handle
void removeEnv(jint handle);

// Registers one more array with telvd10 and the record; telvd10's result,
// with the new pointer count in `count`. When telvd10 empties its table the
// record lets go of every array as well.
int addArray(JNIEnv *env, TlvJavaEnv &je, jdoubleArray values, jint &count);
// Lets go of every registered array and empties telvd10's table.
int clearArrays(JNIEnv *env, TlvJavaEnv &je);

// For a script run: obtains the elements of every registered array and hands
// their addresses and lengths to telvd10 (false, with nothing kept obtained,
// when that fails); afterwards releases them with copy-back, so the values
// the model wrote reach the Java arrays, and leaves telvd10 entries that
// address nothing until the next run.
bool attachArrays(JNIEnv *env, TlvJavaEnv &je);
void detachArrays(JNIEnv *env, TlvJavaEnv &je);

// Releases the references of a callback record and clears it.
void emptyCallback(JNIEnv *env, JavaCallbackRef &ref);

// Registers the static method `name` of the user-data object's class as
// telvd10's solver or error callback: telvd10's result, 1000 when the class
// has no such method, 1 when the name's characters or a reference cannot be
// obtained. On failure telvd10's callback of that kind is off.
enum class CallbackKind { Solver, Error };
jint setCallback(JNIEnv *env, TlvJavaEnv &je, CallbackKind kind, jstring name, jobject data);

// Throws again the first exception a Java callback threw during the run.
void throwPending(JNIEnv *env, TlvJavaEnv &je);

// True (with the exception cleared) when a Java call left one pending.
bool exceptionRaised(JNIEnv *env);

}  // namespace telvj

#endif
