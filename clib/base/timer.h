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

// A stand-in for the wall clock behind timer_now (none: the real clock).
// Tests run a solve under a clock that runs fast, as on a loaded machine, to
// show which decisions follow the clock.
using TimerClockHook = Timestamp (*)();
void timer_set_clock_hook(TimerClockHook hook);

// The work clock: the solver's own work on this thread, counted in nominal
// time so that a budget measured on it is the same on every machine and under
// every load. The effort budgets of the MIP search run on it; time limits
// and reports keep the wall clock.
//
// An LP solve counts a fixed cost, a cost per entry of the matrix it was
// given and a cost per iteration and entry (rows + columns + nonzeros), the
// nominal rates of a simplex on a desktop machine.
void timer_work_add_lp(int64_t solves, int64_t iterations, int64_t size);
void timer_work_add_ns(int64_t nanoseconds);
Timestamp timer_work_now();

// A solve's stretch of the work clock. The readings are whole milliseconds
// of a count that other solves on the thread have advanced, so a budget
// taken as the difference of two readings would round differently after an
// earlier solve: the outermost solve on a thread therefore starts the count
// at zero and hands it back, with its own work added, when it ends. Solves
// nested in it (sub-MIPs of its heuristics) read the same count on.
class TimerWorkScope {
 public:
  TimerWorkScope();
  ~TimerWorkScope();
  TimerWorkScope(const TimerWorkScope&) = delete;
  TimerWorkScope& operator=(const TimerWorkScope&) = delete;
};
