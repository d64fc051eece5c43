// The exact knapsack solver against exhaustive enumeration, and its edge
// cases: work-space limits, complemented items, zero weights, progress checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/timer.h"
#include "mipbase/tklsknap_knapsack.h"

namespace {

// One problem: minimise p*x over whole x from 0 to u, with w*x <= b, or w*x >= b when sense is
// negative.
struct Knap {
  int32_t sense = 1;
  std::vector<double> w;
  double b = 0;
  std::vector<double> p;
  std::vector<int32_t> u;  // empty: all bounds 1
};

struct Result {
  int rc;
  int32_t status;
  double obj;
  std::vector<double> x;
};

// k is a copy, so whatever happens to its weights during the solve stays out of the caller's
// problem. Status, objective and x start at -7, which lets a test tell an untouched output from a
// written one.
Result solve(Knap k, int32_t dlen = 4000, int32_t ilen = 4000, int32_t time_limit = -2) {
  const int32_t n = static_cast<int32_t>(k.w.size());
  std::vector<double> dw(dlen);
  std::vector<int32_t> iw(ilen);
  Result r{0, -7, -7.0, std::vector<double>(n, -7.0)};
  const std::vector<double> w0 = k.w;
  r.rc = tklsknap_solve_knapsack(nullptr, k.sense, n, k.w.data(), k.b, k.p.data(),
                                 k.u.empty() ? nullptr : k.u.data(), r.x.data(), dw.data(),
                                 iw.data(), dlen, ilen, &r.obj, &r.status, time_limit, 1e-10,
                                 1e-7, 1e-6, timer_now(), 0, 0.0);
  EXPECT_EQ(k.w, w0);  // the weights are given back as they came
  return r;
}

// Best objective by enumeration; false when no point fits.
bool enumerate(const Knap& k, double* best) {
  const size_t n = k.w.size();
  std::vector<int32_t> x(n, 0);
  bool found = false;
  for (;;) {
    double lhs = 0, obj = 0;
    for (size_t j = 0; j < n; ++j) {
      lhs += k.w[j] * x[j];
      obj += k.p[j] * x[j];
    }
    // The slack of 1e-9 keeps points whose sum misses b by rounding alone, as can happen with
    // weights that are multiples of 0.01.
    const bool ok = k.sense < 0 ? lhs >= k.b - 1e-9 : lhs <= k.b + 1e-9;
    if (ok && (!found || obj < *best)) {
      *best = obj;
      found = true;
    }
    // Counts like an odometer: the first x below its bound goes up and those before it return to
    // 0. Bounds {1, 2} give 00, 10, 01, 11, 02, 12; when every x has been reset, j reaches n and
    // all points were seen.
    size_t j = 0;
    for (; j < n; ++j) {
      const int32_t ub = k.u.empty() ? 1 : k.u[j];
      if (x[j] < ub) {
        ++x[j];
        break;
      }
      x[j] = 0;
    }
    if (j == n) return found;
  }
}

TEST(Knapsack, MatchesEnumerationOnRandomRows) {
  uint32_t seed = 2024;
  auto draw = [&](int32_t m) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7fff) % m;
  };
  int solved = 0;
  for (int trial = 0; trial < 10000; ++trial) {
    Knap k;
    const int32_t n = 1 + draw(10);
    const bool bounded = draw(2) == 1;
    const bool mixed = draw(3) == 0;
    k.sense = draw(2) == 0 ? -1 : 1;
    // The largest activity the row could reach if all weights were positive. b is drawn up to one
    // above it, so a >= row may turn out infeasible.
    double total = 0;
    for (int32_t j = 0; j < n; ++j) {
      double wj = 1 + draw(20);
      if (mixed && draw(3) == 0) wj = -wj;
      if (draw(10) == 0) wj = 0;
      k.w.push_back(wj);
      // Costs are whole numbers or quarters, which doubles hold exactly, so the tight 1e-9
      // comparison below is fair.
      k.p.push_back((draw(41) - 20) / (draw(2) == 0 ? 1.0 : 4.0));
      if (bounded) k.u.push_back(draw(4));
      total += std::fabs(wj) * (bounded ? k.u.back() : 1);
    }
    k.b = draw(static_cast<int32_t>(total) + 2) * (k.sense < 0 ? 1 : 1) - (mixed ? draw(5) : 0);
    double want = 0;
    const bool feasible = enumerate(k, &want);
    const Result r = solve(k);
    ASSERT_EQ(r.rc, 0);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    if (!feasible) {
      EXPECT_NE(r.status, KNAP_SOLVED);
      continue;
    }
    ASSERT_EQ(r.status, KNAP_SOLVED);
    ++solved;
    EXPECT_NEAR(r.obj, want, 1e-9);
    if (std::fabs(r.obj - want) > 1e-9) {
      std::string d = "sense " + std::to_string(k.sense) + " b " + std::to_string(k.b) + "\n";
      for (size_t j = 0; j < k.w.size(); ++j)
        d += std::to_string(k.w[j]) + " " + std::to_string(k.p[j]) + " " +
             std::to_string(k.u.empty() ? 1 : k.u[j]) + " x=" + std::to_string(r.x[j]) + "\n";
      ADD_FAILURE() << d;
    }
    // Recomputes row and objective from x itself, so a right objective value with a wrong point
    // still fails.
    double lhs = 0, obj = 0;
    for (size_t j = 0; j < k.w.size(); ++j) {
      const int32_t ub = k.u.empty() ? 1 : k.u[j];
      EXPECT_EQ(r.x[j], std::round(r.x[j]));
      EXPECT_GE(r.x[j], 0);
      EXPECT_LE(r.x[j], ub);
      lhs += k.w[j] * r.x[j];
      obj += k.p[j] * r.x[j];
    }
    EXPECT_NEAR(obj, r.obj, 1e-9);
    EXPECT_TRUE(k.sense < 0 ? lhs >= k.b - 1e-6 : lhs <= k.b + 1e-6);
  }
  // Guards the test's own strength: without it, a run where nearly all rows were infeasible would
  // pass with little checked.
  EXPECT_GT(solved, 6000);
}

// Fractional weights and capacities with bounds 1 to 3 under both senses:
// the state list compares real sums, where rounding of partial sums must
// neither drop a fitting point nor keep one that breaks the row.
TEST(Knapsack, RealWeightsWithBoundsMatchEnumeration) {
  uint32_t seed = 48;
  auto draw = [&](int32_t m) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7fff) % m;
  };
  int solved = 0, infeasible = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    Knap k;
    const int32_t n = 1 + draw(7);
    k.sense = draw(2) == 0 ? -1 : 1;
    double total = 0;
    for (int32_t j = 0; j < n; ++j) {
      k.w.push_back(0.01 * (1 + draw(2000)));
      k.p.push_back(0.1 * (draw(201) - 100));
      k.u.push_back(1 + draw(3));
      total += k.w.back() * k.u.back();
    }
    // draw gives at most 32767, so b ends at 327.67 even when total is larger. Otherwise it can
    // pass total by up to 0.49, which makes a >= row infeasible; a <= row is met by x = 0, as b is
    // not negative.
    k.b = 0.01 * draw(static_cast<int32_t>(100 * total) + 50);
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    double want = 0;
    const bool feasible = enumerate(k, &want);
    const Result r = solve(k);
    ASSERT_EQ(r.rc, 0);
    if (!feasible) {
      ++infeasible;
      EXPECT_NE(r.status, KNAP_SOLVED);
      continue;
    }
    if (r.status != KNAP_SOLVED) {
      ADD_FAILURE() << "feasible knapsack not solved, status " << r.status;
      continue;
    }
    ++solved;
    EXPECT_NEAR(r.obj, want, 1e-7);
    double lhs = 0;
    for (size_t j = 0; j < k.w.size(); ++j) {
      EXPECT_EQ(r.x[j], std::round(r.x[j]));
      EXPECT_GE(r.x[j], 0);
      EXPECT_LE(r.x[j], k.u[j]);
      lhs += k.w[j] * r.x[j];
    }
    EXPECT_TRUE(k.sense < 0 ? lhs >= k.b - 1e-6 : lhs <= k.b + 1e-6);
  }
  EXPECT_GT(solved, 3000);
  EXPECT_GT(infeasible, 30);
}

TEST(Knapsack, EdgeCases) {
  struct Case {
    const char* name;
    Knap k;
    int32_t status;
    double obj;
    std::vector<double> x;
  };
  // The optimum with binary parts fills the row: 2*5 + 3*1 = 13 at -15 - 4 = -19, ahead of 2*2 +
  // 3*3 = 13 at -18. In the exchange case 20 + 13 + 14 + 3 = 50 gives -28 - 17 - 14 - 7 = -66.
  const Case cases[] = {
      {"cover row", {-1, {5, 4, 3}, 6, {0.2, 0.5, 0.9}, {}}, 0, 0.7, {1, 1, 0}},
      {"all fit", {1, {1, 2, 3}, 10, {-1, -1, -1}, {2, 1, 1}}, 0, -4, {2, 1, 1}},
      {"tiny cost on a plain item", {1, {2, 3}, 10, {1e-12, -1}, {}}, 0, -1, {0, 1}},
      {"tiny cost on a complemented item", {1, {-2, 3}, 10, {1e-12, -1}, {}}, 0, -1 + 1e-12,
       {1, 1}},
      {"zero weight, negative cost", {1, {0, 3}, 1, {-2, -1}, {1, 1}}, 0, -2, {1, 0}},
      {"zero weight without limit", {1, {0, 3}, 1, {-2, -1}, {2147483645, 1}}, 8, 0, {}},
      {"no point fits", {1, {1, 1}, -1, {1, 1}, {}}, 8, 2, {}},
      {"bounded item in binary parts", {1, {2, 3}, 13, {-3, -4}, {6, 3}}, 0, -19, {5, 1}},
      // The exchange takes the last item's unit for the critical one; the
      // bound then keeps the last item at its greedy amount 1, not 0.
      {"item of the exchange fixed at its greedy amount",
       {1, {10, 9, 13, 17, 14, 3}, 50, {-14, -10, -17, -19, -14, -7}, {2, 2, 1, 1, 3, 1}}, 0, -66,
       {2, 0, 1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = solve(c.k);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_NEAR(r.obj, c.obj, 1e-12);
      // The tiny costs change obj by just 1e-12, so the exact comparison of x is what shows that
      // the plain item rests at 0 and the complemented one at 1.
      EXPECT_EQ(r.x, c.x);
    }
  }
}

TEST(Knapsack, WorkSpaceLimits) {
  struct Case {
    // The sizes fit a need of 2n + 100 entries: 450 items take 1000, 451 take 1002, and 10 take
    // 120, one more than the 119 given.
    int32_t n, dlen, ilen, status;
  };
  // 1000 of each run 450 items (spare 100), not 451; a short int array
  // borrows the front of a long double array.
  const Case cases[] = {{450, 1000, 1000, 0}, {451, 1000, 1000, 2}, {450, 6000, 10, 0},
                        {10, 119, 1000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " items, " << c.dlen << "/" << c.ilen);
    Knap k;
    k.b = c.n / 3.0;
    for (int32_t j = 0; j < c.n; ++j) {
      k.w.push_back(1 + j % 7);
      k.p.push_back(-(1 + (j * 13) % 11));
    }
    const Result r = solve(k, c.dlen, c.ilen);
    EXPECT_EQ(r.rc, 0);
    if (c.status == 2) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.obj, -7.0);  // nothing written
    } else {
      // Status 2 reports too little space. Other outcomes are left open because the case is about
      // space alone.
      EXPECT_NE(r.status, 2);
    }
  }
}

}  // namespace
