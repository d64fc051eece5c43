// Time stamps: borrow and carry at 1000 milliseconds, hundredths, the later
// of two stamps, and the epochs of the two clocks.
#include <gtest/gtest.h>

#include <ctime>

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

TEST(Timer, ProcessorTimeAgreesWithSeconds) {
  const Timestamp t = timer_cpu_now();
  const double s = timer_cpu_seconds();
  EXPECT_GE(t.seconds, 0);
  EXPECT_GE(t.milliseconds, 0);
  EXPECT_LE(t.milliseconds, 999);
  // Processor time never runs backwards; the stamp was taken first.
  EXPECT_LE(t.seconds + t.milliseconds / 1000.0, s + 1e-9);
}

}  // namespace
