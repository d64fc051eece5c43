// Lifted cover cuts: the exact cut of small rows, and validity on random
// rows over binaries against every 0-1 point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_lift_cover.h"

namespace {

// Runs the lifted cover separator on small binary rows without a state and checks its cuts in two
// ways. Hand-worked rows pin exact coefficients, while random rows test validity by enumerating
// 0-1 points. Both go through one helper, whose result has direction 0 when there is no cut.
struct Lifted {
  int32_t dir;
  std::vector<double> cut;
  double rhs;
  double violation;
};

// A <= row (delta 1) over binaries at the point x, no state.
Lifted lift(const std::vector<double>& a, double b, const std::vector<double>& x) {
  const int32_t n = static_cast<int32_t>(a.size());
  std::vector<int32_t> idx(n);
  for (int32_t i = 0; i < n; ++i) idx[i] = i;
  // Lower bounds of 0 and ranges of 1 describe the 0-1 box to the separator.
  std::vector<double> ranges(n, 1.0), lower(n, 0.0), scratch(400);
  Lifted r{0, std::vector<double>(n), 0.0, 0.0};
  divbandb_lifted_cover_cut(nullptr, n, idx.data(), b, a.data(), r.cut.data(), &r.rhs, &r.dir,
                            x.data(), nullptr, lower.data(), ranges.data(), &r.violation,
                            scratch.data(), static_cast<int32_t>(scratch.size()), 1, n);
  return r;
}

TEST(LiftedCover, ExactCuts) {
  const Lifted a = lift({3, 3, 3}, 5, {0.9, 0.9, 0});
  ASSERT_EQ(a.dir, 1);
  EXPECT_EQ(a.cut, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(a.rhs, 1.0);
  // Activity 0.9 + 0.9 = 1.8 against a right-hand side of 1.
  EXPECT_NEAR(a.violation, 0.8, 1e-12);
  EXPECT_EQ(lift({3, 3, 3}, 5, {0.5, 0.5, 0}).dir, 0);  // violation 0 < 0.05
  EXPECT_EQ(lift({1, 2, 2}, 5, {1, 1, 1}).dir, 0);      // weights fit: no cover
  // A binary at 1 is down-lifted and raises the right-hand side.
  const Lifted c = lift({4, 4, 4, 4}, 9, {1, 0.9, 0.9, 0});
  ASSERT_EQ(c.dir, 1);
  EXPECT_GT(c.cut[0], 0.0);
  // With x0 at 1, 5 of the 9 remain; two more 4s overflow that, giving x1 + x2 <= 1 before x0's
  // coefficient joins both sides.
  EXPECT_EQ(c.rhs, c.cut[0] + 1.0);
}

TEST(LiftedCover, ValidOnEveryBinaryPoint) {
  uint32_t seed = 4242;
  auto draw = [&](int32_t m) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7fff) % m;
  };
  int cuts = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const int32_t n = 2 + draw(6);
    std::vector<double> a(n), x(n);
    double total = 0;
    for (int32_t i = 0; i < n; ++i) {
      a[i] = draw(12) + 1 - (draw(5) == 0 ? 8 : 0);
      total += std::max(a[i], 0.0);
      x[i] = draw(3) == 0 ? 1.0 : draw(11) / 10.0;
    }
    // Only positive weights count in total, so b is never negative and the all-zero point stays
    // feasible.
    const double b = draw(static_cast<int32_t>(total) + 1);
    const Lifted r = lift(a, b, x);
    if (r.dir == 0) continue;
    ++cuts;
    for (int32_t mask = 0; mask < (1 << n); ++mask) {
      double lhs = 0, clhs = 0;
      for (int32_t i = 0; i < n; ++i)
        if (mask & (1 << i)) {
          lhs += a[i];
          clhs += r.cut[i];
        }
      if (lhs <= b + 1e-9) {
        ASSERT_LE(clhs, r.rhs + 1e-9) << "trial " << trial << " point " << mask;
      }
    }
  }
  // Trials without a cut check nothing, so this count keeps the test from passing vacuously.
  EXPECT_GT(cuts, 300);
}

}  // namespace
