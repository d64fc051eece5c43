// Time stamps: whole seconds and milliseconds, for wall-clock time (counted
// from 1998-12-25 00:00 UTC) and processor time (counted from the start of the
// process). Differences borrow and sums carry at 1000 milliseconds.
#pragma once

#include <cstdint>

struct Timestamp {
  int32_t seconds;
  int32_t milliseconds;
};

Timestamp timer_wall_clock();
Timestamp timer_now();
// Processor time (timer_cpu_now, timer_cpu_seconds): in a process with one
// thread a reading may be the clock of a moment shortly before the call, at
// most one millisecond behind it, never ahead; it never runs backwards.
Timestamp timer_cpu_now();
// A count of milliseconds (not negative) as seconds and milliseconds.
Timestamp timer_from_milliseconds(int64_t ms);
Timestamp timer_diff(Timestamp a, Timestamp b);
Timestamp timer_add(Timestamp a, Timestamp b);
int32_t timer_copy(Timestamp a);
int32_t timer_hundredths(Timestamp a);
double timer_cpu_seconds();
// Processor seconds from `start` (a timer_cpu_now reading) to now; 0 for a
// start that lies ahead.
double timer_cpu_seconds_since(Timestamp start);
Timestamp timer_later(Timestamp a, Timestamp b);
