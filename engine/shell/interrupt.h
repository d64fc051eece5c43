// The one interruption state of a request, which every long step of it
// checks: the host's stop request, the time limit and the limits the
// library reports. Once set it stays until the next request starts.
#ifndef TELVAR_INTERRUPT_H
#define TELVAR_INTERRUPT_H

#include <cstdint>

namespace telvar {

struct TlvContext;

// The states (the context's interruptFlag) and the messages that go with
// them: 73 user interrupt, 90 time limit, 109 iteration limit.
inline constexpr int32_t kInterruptNone = 0;
inline constexpr int32_t kInterruptUser = 1;
inline constexpr int32_t kInterruptTime = 2;
inline constexpr int32_t kInterruptIterations = 3;

// The library's result codes for the limits and a user interrupt, and for
// a quadratic model that is not convex.
inline constexpr int32_t kLibIterationLimit = 2016;
inline constexpr int32_t kLibTimeLimit = 2017;
inline constexpr int32_t kLibNotConvex = 2018;
inline constexpr int32_t kLibUserInterrupt = 2023;

// The state after a library call that returned `code`: a limit or an
// interrupt the library reports sets it when it is still clear.
int32_t INTERRUPTCHECK_SOLVER(TlvContext &t, int32_t code);
// The state after asking the host whether the user asked to stop and, when
// not, whether the request's time limit has passed.
int32_t INTERRUPTCHECK_UI(TlvContext &t);
// The message number of a state; 0 for none.
int32_t interruptMessage(int32_t state);

}  // namespace telvar

#endif
