// Time stamps of the library: wall clock for time limits and reports,
// processor time for the callback period.
#include "timer.h"

#include <ctime>

namespace {

// Seconds from 1970-01-01 00:00 UTC to 1998-12-25 00:00 UTC, the library's
// epoch for wall-clock stamps.
constexpr int64_t kEpochOffset = 914544000;

// Processor time of the process in whole milliseconds.
int64_t cpu_milliseconds() {
  const std::clock_t c = std::clock();
  if (c == static_cast<std::clock_t>(-1)) return 0;
  return static_cast<int64_t>(c) / (static_cast<int64_t>(CLOCKS_PER_SEC) / 1000);
}

}  // namespace

Timestamp timer_wall_clock() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  Timestamp t;
  t.seconds = static_cast<int32_t>(static_cast<int64_t>(ts.tv_sec) - kEpochOffset);
  t.milliseconds = static_cast<int32_t>(ts.tv_nsec / 1000000);
  return t;
}

Timestamp timer_now() { return timer_wall_clock(); }

Timestamp timer_cpu_now() {
  const int64_t c = cpu_milliseconds();
  Timestamp t;
  t.seconds = static_cast<int32_t>(c / 1000);
  t.milliseconds = static_cast<int32_t>((static_cast<double>(c) / 1000.0 - t.seconds) * 1000.0);
  return t;
}

Timestamp timer_diff(Timestamp a, Timestamp b) {
  Timestamp d;
  d.seconds = a.seconds - b.seconds;
  d.milliseconds = a.milliseconds - b.milliseconds;
  if (a.milliseconds < b.milliseconds) {
    d.seconds -= 1;
    d.milliseconds += 1000;
  }
  return d;
}

Timestamp timer_add(Timestamp a, Timestamp b) {
  Timestamp s;
  s.seconds = a.seconds + b.seconds;
  s.milliseconds = a.milliseconds + b.milliseconds;
  if (s.milliseconds >= 1000) {
    s.seconds += 1;
    s.milliseconds -= 1000;
  }
  return s;
}

int32_t timer_copy(Timestamp a) { return a.seconds; }

int32_t timer_hundredths(Timestamp a) {
  // Wide arithmetic: a wall-clock stamp (not a difference) exceeds the i32
  // range in hundredths and wraps instead of overflowing.
  return static_cast<int32_t>(static_cast<int64_t>(a.seconds) * 100 + a.milliseconds / 10);
}

double timer_cpu_seconds() { return static_cast<double>(cpu_milliseconds()) / 1000.0; }

Timestamp timer_later(Timestamp a, Timestamp b) {
  if (a.seconds > b.seconds) return a;
  if (a.seconds < b.seconds) return b;
  return a.milliseconds < b.milliseconds ? b : a;
}
