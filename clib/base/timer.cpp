// Time stamps of the library: wall clock for time limits and reports,
// processor time for the callback period.
#include "timer.h"

#include <pthread.h>

#include <ctime>

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
#include <sys/single_threaded.h>
#define QV_KNOWS_SINGLE_THREADED 1
#else
#define QV_KNOWS_SINGLE_THREADED 0
#endif

namespace {

// Seconds from 1970-01-01 00:00 UTC to 1998-12-25 00:00 UTC, the library's
// epoch for wall-clock stamps.
constexpr int64_t kEpochOffset = 914544000;

// Clock ticks of the processor clock per millisecond, and their length.
constexpr int64_t kTicksPerMs = static_cast<int64_t>(CLOCKS_PER_SEC) / 1000;
constexpr int64_t kNsPerTick = 1000000000 / static_cast<int64_t>(CLOCKS_PER_SEC);

// Reading the processor clock is a system call (about 1.5 microseconds here)
// while the monotonic clock is read in user space, and the simplex reads the
// processor clock around every iteration for its profile. A process with a
// single thread therefore keeps its last real reading and returns it again
// while its processor time cannot have moved far enough to change the
// milliseconds by more than one: one thread spends processor time at most as
// fast as the monotonic clock runs, and while it is descheduled or waits only
// the monotonic clock runs on, so the real clock is read sooner. A reading is
// thus the processor clock of a moment shortly before, never ahead of it and
// at most one millisecond behind, and it never runs backwards.
//
// With several threads the system adds the time of the other threads in
// steps of its scheduler tick, so the clock may jump at any moment: every
// call reads it.
struct CpuReading {
  bool held = false;
  int64_t ms = 0;           // the processor clock in milliseconds
  int64_t readAtNs = 0;     // monotonic time just before the real reading
  int64_t holdUntilNs = 0;  // the reading is returned again until then
};

CpuReading heldReading;

bool single_threaded() {
#if QV_KNOWS_SINGLE_THREADED
  return __libc_single_threaded != 0;
#else
  return false;
#endif
}

int64_t monotonic_ns() {
  std::timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A forked child starts a processor clock of its own at 0.
void forget_reading() { heldReading.held = false; }

// The processor clock in whole milliseconds, 0 when it cannot be read.
int64_t read_cpu_milliseconds() {
  const std::clock_t c = std::clock();
  if (c == static_cast<std::clock_t>(-1)) return 0;
  return static_cast<int64_t>(c) / kTicksPerMs;
}

// Processor time of the process in whole milliseconds.
int64_t cpu_milliseconds() {
  static const bool forkWatched = pthread_atfork(nullptr, nullptr, forget_reading) == 0;
  if (!forkWatched || !single_threaded()) return read_cpu_milliseconds();
  CpuReading& r = heldReading;
  const int64_t now = monotonic_ns();
  if (r.held && now >= r.readAtNs && now < r.holdUntilNs) return r.ms;
  const std::clock_t c = std::clock();
  if (c == static_cast<std::clock_t>(-1)) {
    r.held = false;
    return 0;
  }
  const int64_t ticks = static_cast<int64_t>(c);
  r.ms = ticks / kTicksPerMs;
  // The milliseconds reach ms + 2 only after 2 kTicksPerMs - (ticks mod
  // kTicksPerMs) more ticks of processor time; an eighth of that is kept in
  // reserve for the small drift between the scheduler's clock and the
  // monotonic one.
  const int64_t headroomNs = (2 * kTicksPerMs - ticks % kTicksPerMs) * kNsPerTick;
  r.readAtNs = now;
  r.holdUntilNs = now + headroomNs - headroomNs / 8;
  r.held = true;
  return r.ms;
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

// The stand-in clock of the tests; set and read on the test's own thread.
TimerClockHook clockHook = nullptr;

void timer_set_clock_hook(TimerClockHook hook) { clockHook = hook; }

Timestamp timer_now() { return clockHook != nullptr ? clockHook() : timer_wall_clock(); }

namespace {

// Nominal nanoseconds of work done on this thread (within the outermost
// solve: from its start).
thread_local int64_t workNs = 0;
// Solves open on this thread, and the count put aside by the outermost one.
thread_local int32_t workScopes = 0;
thread_local int64_t workNsBefore = 0;

// The nominal rates: a fixed cost per LP solve, per entry of the LP at a
// solve and per entry at an iteration.
constexpr int64_t kNsPerSolve = 20000;
constexpr int64_t kNsPerSolveEntry = 50;
constexpr int64_t kNsPerIterationEntry = 12;

}  // namespace

void timer_work_add_lp(int64_t solves, int64_t iterations, int64_t size) {
  if (solves < 0 || iterations < 0 || size < 0) return;
  workNs += solves * (kNsPerSolve + kNsPerSolveEntry * size) + iterations * kNsPerIterationEntry * size;
}

void timer_work_add_ns(int64_t nanoseconds) {
  if (nanoseconds > 0) workNs += nanoseconds;
}

Timestamp timer_work_now() { return timer_from_milliseconds(workNs / 1000000); }

TimerWorkScope::TimerWorkScope() {
  if (workScopes++ == 0) {
    workNsBefore = workNs;
    workNs = 0;
  }
}

TimerWorkScope::~TimerWorkScope() {
  if (--workScopes == 0) workNs += workNsBefore;
}

Timestamp timer_cpu_now() { return timer_from_milliseconds(cpu_milliseconds()); }

// The milliseconds are the remainder in integers: taken in floating point as
// (c / 1000.0 - seconds) * 1000 and truncated they come out one short for
// about half the readings past the first second (1001 ms gave 1.000 s).
Timestamp timer_from_milliseconds(int64_t ms) {
  Timestamp t;
  t.seconds = static_cast<int32_t>(ms / 1000);
  t.milliseconds = static_cast<int32_t>(ms - static_cast<int64_t>(t.seconds) * 1000);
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

double timer_cpu_seconds_since(Timestamp start) {
  const Timestamp d = timer_diff(timer_cpu_now(), start);
  if (d.seconds < 0 || d.milliseconds < 0) return 0.0;
  return d.seconds + d.milliseconds / 1000.0;
}

Timestamp timer_later(Timestamp a, Timestamp b) {
  if (a.seconds > b.seconds) return a;
  if (a.seconds < b.seconds) return b;
  return a.milliseconds < b.milliseconds ? b : a;
}
