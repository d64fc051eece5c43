// Time stamps: borrow and carry at 1000 milliseconds, hundredths, the later
// of two stamps, the epochs of the two clocks, and the processor clock kept
// within a millisecond of the system's with several threads and after fork.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

#include "clib/base/timer.h"

namespace {

struct StampCase {
  Timestamp a;
  Timestamp b;
  Timestamp expect;
};

void expect_stamp(Timestamp got, Timestamp want) {
  EXPECT_EQ(got.seconds, want.seconds);
  EXPECT_EQ(got.milliseconds, want.milliseconds);
}

TEST(Timer, DiffBorrowsOneSecond) {
  const StampCase cases[] = {
      {{10, 200}, {8, 900}, {1, 300}},
      {{10, 900}, {8, 200}, {2, 700}},
      {{5, 500}, {5, 500}, {0, 0}},
      {{5, 0}, {4, 999}, {0, 1}},
      {{4, 999}, {5, 0}, {-1, 999}},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.seconds << "." << c.a.milliseconds << " - "
                                      << c.b.seconds << "." << c.b.milliseconds);
    expect_stamp(timer_diff(c.a, c.b), c.expect);
  }
}

TEST(Timer, AddCarriesOneSecond) {
  const StampCase cases[] = {
      {{1, 700}, {2, 600}, {4, 300}},
      {{1, 300}, {2, 699}, {3, 999}},
      {{0, 500}, {0, 500}, {1, 0}},
      {{0, 999}, {0, 999}, {1, 998}},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.seconds << "." << c.a.milliseconds << " + "
                                      << c.b.seconds << "." << c.b.milliseconds);
    expect_stamp(timer_add(c.a, c.b), c.expect);
  }
}

TEST(Timer, LaterPrefersMoreSecondsThenMilliseconds) {
  const StampCase cases[] = {
      {{5, 10}, {5, 11}, {5, 11}},
      {{5, 11}, {5, 10}, {5, 11}},
      {{6, 0}, {5, 999}, {6, 0}},
      {{4, 999}, {5, 0}, {5, 0}},
      {{5, 10}, {5, 10}, {5, 10}},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.seconds << "." << c.a.milliseconds << " vs "
                                      << c.b.seconds << "." << c.b.milliseconds);
    expect_stamp(timer_later(c.a, c.b), c.expect);
  }
}

TEST(Timer, HundredthsTruncate) {
  const struct {
    Timestamp t;
    int32_t hundredths;
  } cases[] = {
      {{3, 459}, 345}, {{0, 9}, 0}, {{0, 999}, 99}, {{12, 0}, 1200}, {{-1, 500}, -50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.t.seconds << "." << c.t.milliseconds);
    EXPECT_EQ(timer_hundredths(c.t), c.hundredths);
    EXPECT_EQ(timer_copy(c.t), c.t.seconds);
  }
}

TEST(Timer, WallClockCountsFromTheLibraryEpoch) {
  const std::time_t before = std::time(nullptr);
  const Timestamp now = timer_now();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now.seconds, static_cast<int32_t>(before - 914544000));
  // time() may read a coarser copy of the same clock, a tick behind.
  EXPECT_LE(now.seconds, static_cast<int32_t>(after - 914544000 + 1));
  EXPECT_GE(now.milliseconds, 0);
  EXPECT_LE(now.milliseconds, 999);
}

TEST(Timer, MillisecondCountsSplitExactly) {
  // Every count up to a minute, past the first second where a split in
  // floating point loses a millisecond on about half of them.
  for (int64_t ms = 0; ms <= 60000; ++ms) {
    const Timestamp t = timer_from_milliseconds(ms);
    ASSERT_EQ(static_cast<int64_t>(t.seconds) * 1000 + t.milliseconds, ms) << ms;
    ASSERT_LT(t.milliseconds, 1000) << ms;
  }
}

int64_t work_ms() {
  const Timestamp t = timer_work_now();
  return int64_t{t.seconds} * 1000 + t.milliseconds;
}

// The outermost solve's stretch of the work clock starts at zero wherever
// earlier work left the count (its budgets would round otherwise), a nested
// one reads the count on, and the work done inside is added back.
TEST(Timer, OutermostSolveStartsTheWorkClockAtZero) {
  timer_work_add_ns(2'999'700'000);  // an earlier solve on this thread
  const int64_t before = work_ms();
  ASSERT_GE(before, 2999);
  {
    const TimerWorkScope outer;
    EXPECT_EQ(work_ms(), 0);
    timer_work_add_ns(1'000'000);
    {
      const TimerWorkScope nested;  // a sub-MIP inside the solve
      EXPECT_EQ(work_ms(), 1);
      timer_work_add_ns(1'000'000);
    }
    EXPECT_EQ(work_ms(), 2);
  }
  EXPECT_EQ(work_ms(), before + 2);
}

TEST(Timer, ProcessorTimeAgreesWithSeconds) {
  const Timestamp t = timer_cpu_now();
  const double s = timer_cpu_seconds();
  EXPECT_GE(t.seconds, 0);
  EXPECT_GE(t.milliseconds, 0);
  EXPECT_LE(t.milliseconds, 999);
  // Processor time never runs backwards; the stamp was taken first.
  EXPECT_LE(t.seconds + t.milliseconds / 1000.0, s + 1e-9);
}

// Processor seconds since a reading: the whole process time from the
// clock's start, nothing from a reading taken later, and never a negative
// span from a reading ahead of the clock.
TEST(Timer, ProcessorSecondsSinceAReading) {
  const double before = timer_cpu_seconds();
  EXPECT_GE(timer_cpu_seconds_since(Timestamp{0, 0}), before);
  const Timestamp now = timer_cpu_now();
  const double span = timer_cpu_seconds_since(now);
  EXPECT_GE(span, 0.0);
  EXPECT_LE(span, timer_cpu_seconds() - (now.seconds + now.milliseconds / 1000.0) + 1e-9);
  Timestamp ahead = timer_cpu_now();
  ahead.seconds += 3600;
  EXPECT_EQ(timer_cpu_seconds_since(ahead), 0.0);
  ahead = timer_cpu_now();
  ahead.milliseconds = 999;
  ahead.seconds += 1;
  EXPECT_EQ(timer_cpu_seconds_since(ahead), 0.0);
}

// The system's processor clock in whole milliseconds.
int64_t clock_ms() { return static_cast<int64_t>(std::clock()) / (CLOCKS_PER_SEC / 1000); }

// Reads the library's processor clock `rounds` times between two readings of
// the system's and counts the readings that are ahead of the later one, more
// than a millisecond behind the earlier one, or behind the previous reading.
int count_clock_misses(int rounds) {
  int misses = 0;
  int64_t previous = 0;
  for (int k = 0; k < rounds; ++k) {
    const int64_t before = clock_ms();
    const int64_t seconds = std::llround(timer_cpu_seconds() * 1000.0);
    const Timestamp t = timer_cpu_now();
    const int64_t after = clock_ms();
    const int64_t stamp = static_cast<int64_t>(t.seconds) * 1000 + t.milliseconds;
    for (const int64_t ms : {seconds, stamp}) {
      if (ms < before - 1 || ms > after || ms < previous) ++misses;
      previous = ms;
    }
  }
  return misses;
}

TEST(Timer, ProcessorClockStaysWithinAMillisecondOfTheSystems) {
  EXPECT_EQ(count_clock_misses(20000), 0);
}

TEST(Timer, ProcessorClockCountsEveryThreadOfTheProcess) {
  // Busy threads make the process's processor time run faster than the wall
  // clock, and the system adds their time in steps; each of them and the
  // main thread read the clock.
  std::atomic<int> misses{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 3; ++k) {
    threads.emplace_back([&misses] { misses += count_clock_misses(5000); });
  }
  misses += count_clock_misses(5000);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(misses.load(), 0);
}

TEST(Timer, ForkedChildReadsItsOwnProcessorClock) {
  // The parent has just read a clock of at least 20 ms; the child's clock
  // starts at 0 and must not be answered with the parent's reading.
  volatile double sink = 0.0;
  while (clock_ms() < 20) sink = sink + 1.0;
  ASSERT_GE(timer_cpu_seconds(), 0.019);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int64_t ms = std::llround(timer_cpu_seconds() * 1000.0);
    _exit(ms <= clock_ms() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
