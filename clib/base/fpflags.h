// Clearing the floating-point exception flags after a solve.
//
// The library clears every flag when a solve hands control back (a solver's
// floating-point trouble must not leak into the caller's callback or into
// the next stretch of the solve). std::feclearexcept does that on x86-64 by
// storing and reloading the whole x87 environment besides the SSE control
// word, a few hundred cycles; and almost every solve raises "inexact", so
// testing first rarely spares it. Arithmetic here runs on SSE: the x87
// status word is read cheaply and reloaded only when it holds a flag, so the
// flags end exactly as std::feclearexcept(FE_ALL_EXCEPT) leaves them.
#pragma once

#include <cfenv>

inline void fp_clear_flags() {
#if defined(__x86_64__) && defined(__GNUC__)
  constexpr unsigned kFlagBits = 0x3f;  // IE DE ZE OE UE PE, in both status words
  unsigned short x87 = 0;
  __asm__ volatile("fnstsw %0" : "=am"(x87));
  if ((x87 & kFlagBits) != 0) {
    std::feclearexcept(FE_ALL_EXCEPT);
    return;
  }
  unsigned mxcsr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  if ((mxcsr & kFlagBits) != 0) {
    mxcsr &= ~kFlagBits;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
  }
#else
  if (std::fetestexcept(FE_ALL_EXCEPT) != 0) std::feclearexcept(FE_ALL_EXCEPT);
#endif
}
