/*
 * Keeps the first reason a request stopped: both checks write interruptFlag only while it is
 * kInterruptNone, so a later limit cannot replace an earlier stop, and interruptMessage turns the
 * state into a message number.
 */
#include "shell/interrupt.h"

#include "compile/compiler.h"
#include "shell/engine.h"
#include "shell/tlvcontext.h"
#include "shell/tlvhost.h"

namespace telvar {

int32_t INTERRUPTCHECK_SOLVER(TlvContext &t, int32_t code) {
  if (t.interruptFlag == kInterruptNone) {
    if (code == kLibIterationLimit) t.interruptFlag = kInterruptIterations;
    else if (code == kLibTimeLimit) t.interruptFlag = kInterruptTime;
    else if (code == kLibUserInterrupt) t.interruptFlag = kInterruptUser;
  }
  return t.interruptFlag;
}

int32_t INTERRUPTCHECK_UI(TlvContext &t) {
  if (t.interruptFlag == kInterruptNone) {
    int32_t stop = 0;
    const TlvHostServices &host = hostServices();
    if (host.USERINTERRUPT != nullptr) host.USERINTERRUPT(&t.HostHandle, &stop);
    // A user stop is tested first, so it wins when the time limit has passed too.
    if (stop != 0) t.interruptFlag = kInterruptUser;
    else if (TIMEOUT(t)) t.interruptFlag = kInterruptTime;
  }
  return t.interruptFlag;
}

int32_t interruptMessage(int32_t state) {
  switch (state) {
    case kInterruptUser: return 73;
    case kInterruptTime: return 90;
    case kInterruptIterations: return 109;
    default: return 0;
  }
}

}  // namespace telvar
