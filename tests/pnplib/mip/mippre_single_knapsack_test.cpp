// Single-knapsack fixing: when it applies, and that no fixing loses the
// optimum (every small knapsack enumerated before and after the step).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mip_work.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

// Runs the step on the working copy, so new bounds land in m.w.col_lower and m.w.col_upper, where
// both tests read them. The item buffer belongs to the caller; 8 entries cover the largest model
// here, which has 5 columns.
int fixing(MipWork& m) {
  std::vector<MippreKnapsackItem> items(8);
  return mippre_single_knapsack_fixing(&m.w, &m.params_, &m.pw.record_, &m.counts, items.data());
}

TEST(MipSingleKnapsack, WhenItApplies) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<int32_t> ints;
    int expected;
  };
  // max 10a + 6b + c over a + b + c <= 1.5 (binaries): a is kept at 1,
  // c (after the critical b) at 0.
  const std::vector<Col> cols = {{-10, 0, 1, {{0, 1}}}, {-6, 0, 1, {{0, 1}}}, {-1, 0, 1, {{0, 1}}}};
  const std::vector<Case> cases = {
      {"a single <= row over binaries fixes", {1, "L", {1.5}, cols}, {0, 1, 2}, 1},
      {"the same row as >= is read negated", {1, "G", {-1.5}, {{-10, 0, 1, {{0, -1}}},
                                                              {-6, 0, 1, {{0, -1}}},
                                                              {-1, 0, 1, {{0, -1}}}}},
       {0, 1, 2}, 1},
      {"an equality row is left alone", {1, "E", {1}, cols}, {0, 1, 2}, 0},
      {"a continuous column stops the step", {1, "L", {1.5}, cols}, {0, 1}, 0},
      {"everything fits: nothing to fix", {1, "L", {5}, cols}, {0, 1, 2}, 0},
      {"two live rows", {1, "LL", {1.5, 9}, {{-10, 0, 1, {{0, 1}, {1, 1}}},
                                             {-6, 0, 1, {{0, 1}}}, {-1, 0, 1, {{0, 1}}}}},
       {0, 1, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, because the step changes bounds in place.
    MipWork m(c.lp, c.ints);
    EXPECT_EQ(fixing(m), c.expected);
    if (c.expected == 1) {
      // Costs are minimised, so -10 is a gain of 10. Taking a alone gives 10. With a = 0 even the
      // relaxation reaches only 6 + 0.5 = 6.5, and with c = 1 only 1 + 5 = 6, so both can be
      // fixed.
      EXPECT_EQ(m.w.col_lower[0], 1);
      EXPECT_EQ(m.w.col_upper[2], 0);
      // b has to stay free: with b = 0 the relaxation still reaches 10 + 0.5 = 10.5, above the 10
      // in hand.
      EXPECT_EQ(m.w.col_upper[1], 1);
      EXPECT_EQ(m.w.col_lower[1], 0);
    }
  }
}

// Best objective over the integer points of the box with a*x <= b.
double best(const std::vector<double>& c, const std::vector<double>& a, double b,
            const std::vector<double>& lo, const std::vector<double>& up) {
  // Stays infinite when no point of the box meets the row.
  double v = std::numeric_limits<double>::infinity();
  std::vector<int> x(c.size());
  for (size_t i = 0; i < c.size(); ++i) x[i] = static_cast<int>(lo[i]);
  while (true) {
    double act = 0, obj = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      act += a[i] * x[i];
      obj += c[i] * x[i];
    }
    if (act <= b + 1e-9) v = std::min(v, obj);
    // Counts up like an odometer: columns at their upper bound go back to the lower one, and the
    // next column moves up by one. Running past the last column ends the enumeration.
    size_t i = 0;
    while (i < c.size() && x[i] == static_cast<int>(up[i])) x[i] = static_cast<int>(lo[i]), ++i;
    if (i == c.size()) break;
    ++x[i];
  }
  return v;
}

TEST(MipSingleKnapsack, NeverLosesTheOptimum) {
  uint32_t seed = 12345;
  auto next = [&seed](int k) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same trials on every run.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(k));
  };
  int fixedSome = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + next(4);
    std::vector<double> c(n), a(n), lo(n), up(n);
    std::vector<Col> cols;
    for (int j = 0; j < n; ++j) {
      c[j] = next(21) - 14;
      // Weights run from -3 to 9, so zero and negative ones occur too.
      a[j] = next(13) - 3;
      lo[j] = next(2);
      // The range may be empty (up equals lo), which gives columns that are fixed from the start.
      up[j] = lo[j] + next(3);
      cols.push_back({c[j], lo[j], up[j], {{0, a[j]}}});
    }
    const double b = next(25);
    std::vector<int32_t> ints(n);
    for (int j = 0; j < n; ++j) ints[j] = j;
    MipWork m(WorkLp{1, "L", {b}, cols}, ints);
    const double before = best(c, a, b, lo, up);
    const int r = fixing(m);
    ASSERT_GE(r, 0);
    if (r == 1) ++fixedSome;
    const std::vector<double> lo2(m.w.col_lower, m.w.col_lower + n);
    const std::vector<double> up2(m.w.col_upper, m.w.col_upper + n);
    // Costs, weights and b are the original ones; only the bounds come from the step. The data are
    // small integers, so exact comparison works, and a model without a feasible point must stay at
    // infinity.
    EXPECT_EQ(best(c, a, b, lo2, up2), before) << "trial " << trial;
  }
  // Without this the loop would also pass if the step never fixed anything.
  EXPECT_GT(fixedSome, 0);
}

}  // namespace
