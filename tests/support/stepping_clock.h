// A clock that moves a fixed step at every reading, for the tests of time
// limits: a solve's time is then a count of its clock readings, the same on
// every machine and under every load.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"

namespace testclock {

inline int64_t& readings() {
  static int64_t count = 0;
  return count;
}
inline int64_t& microseconds_per_reading() {
  static int64_t step = 0;
  return step;
}
inline Timestamp stepping_clock() {
  ++readings();
  return timer_from_milliseconds(readings() * microseconds_per_reading() / 1000);
}

// The library's clock for the scope's lifetime, started at 0.
class SteppingClock {
 public:
  explicit SteppingClock(int64_t microsecondsPerReading) {
    readings() = 0;
    microseconds_per_reading() = microsecondsPerReading;
    timer_set_clock_hook(stepping_clock);
  }
  ~SteppingClock() { timer_set_clock_hook(nullptr); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;
};

// The seconds the clock has moved since its last scope began.
inline double stepped_seconds() { return readings() * microseconds_per_reading() / 1e6; }

}  // namespace testclock
