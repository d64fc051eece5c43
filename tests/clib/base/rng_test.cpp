// The library's random generator: the fixed sequence from seed 1, reseeding,
// and a state of its own on every thread.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "clib/base/rng.h"

namespace {

constexpr std::array<int, 5> kFromSeedOne = {41, 18467, 6334, 26500, 19169};

TEST(Rng, SeedOneSequence) {
  qv_srand(1);
  for (int want : kFromSeedOne) EXPECT_EQ(qv_rand(), want);
}

TEST(Rng, ReseedRepeatsAndStaysInRange) {
  qv_srand(123456789u);
  std::array<int, 1000> first{};
  for (int& v : first) {
    v = qv_rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, QV_RAND_MAX);
  }
  qv_srand(123456789u);
  for (int want : first) ASSERT_EQ(qv_rand(), want);
}

TEST(Rng, EveryThreadHasItsOwnState) {
  qv_srand(1);
  EXPECT_EQ(qv_rand(), kFromSeedOne[0]);
  EXPECT_EQ(qv_rand(), kFromSeedOne[1]);

  std::array<int, 5> other{};
  std::thread t([&other] {
    for (int& v : other) v = qv_rand();  // never seeded: starts at seed 1
  });
  t.join();
  EXPECT_EQ(other, kFromSeedOne);

  // The other thread's draws left this thread's sequence where it was.
  EXPECT_EQ(qv_rand(), kFromSeedOne[2]);
  EXPECT_EQ(qv_rand(), kFromSeedOne[3]);
  EXPECT_EQ(qv_rand(), kFromSeedOne[4]);
}

}  // namespace
