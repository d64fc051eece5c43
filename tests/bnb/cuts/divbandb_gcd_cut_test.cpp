// GCD cuts: exact cuts of small rows, and validity on random rows over
// small-range integers and one bounded continuous column, checked at every
// integer point (the continuous column at the ends of its feasible range).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_coef_reduction_cut.h"
#include "bnb/cuts/divbandb_gcd_cut.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "clib/base/model.h"

namespace {

using bnbtest::Col;

// Columns 0..3 integer, column 4 continuous; ranges given per call.
struct GcdState {
  bnbtest::ModelHolder h;
  BnbState s{};
  GcdState() {
    bnbtest::Lp lp;
    for (int j = 0; j < 4; ++j) lp.cols.push_back(Col{0, 1e9, 0, 'I'});
    lp.cols.push_back(Col{0, 1e9, 0, 'C'});
    lp.rows = {{'L', 1e6, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}}};
    EXPECT_EQ(bnbtest::load(h.get(), lp), 0);
    EXPECT_EQ(bandb_state_init(&s, h.get(), nullptr, h.get()->MIPPam, Timestamp{0, 0}, 0, 0,
                               Timestamp{0, 0}, nullptr),
              0);
  }
  ~GcdState() { bandb_state_free(&s); }
  int32_t cofr(std::vector<int32_t> idx, std::vector<double> a, double b, int32_t delta,
               std::vector<double> ranges, std::vector<double> x, std::vector<double>* cut,
               double* rhs) {
    const int32_t n = static_cast<int32_t>(a.size());
    cut->assign(n, 0.0);
    std::vector<double> lower(5, 0.0);
    int32_t dir = 0;
    divbandb_coefficient_reduction_cut(&s, n, a.data(), x.data(), nullptr, lower.data(), b, delta,
                                       ranges.data(), cut->data(), rhs, idx.data(), &dir, nullptr,
                                       0.01);
    return dir;
  }
  int32_t gcd(std::vector<int32_t> idx, std::vector<double> a, double b, int32_t delta,
              std::vector<double> ranges, std::vector<double> x, std::vector<double>* cut,
              double* rhs) {
    const int32_t n = static_cast<int32_t>(a.size());
    cut->assign(n, 0.0);
    std::vector<double> lower(5, 0.0);
    int32_t dir = 0;
    divbandb_gcd_cut(&s, n, a.data(), b, delta, ranges.data(), cut->data(), rhs, idx.data(), &dir,
                     x.data(), nullptr, lower.data(), 5);
    return dir;
  }
};

TEST(GcdCut, ExactCuts) {
  GcdState t;
  std::vector<double> cut;
  double rhs = 0;
  const std::vector<double> x(5, 0.5);
  EXPECT_EQ(t.gcd({0, 1}, {4, 6}, 5, -1, {10, 10}, x, &cut, &rhs), -1);
  EXPECT_EQ(cut, (std::vector<double>{4, 6}));
  EXPECT_EQ(rhs, 6);
  EXPECT_EQ(t.gcd({0, 1, 4}, {4, 6, 1}, 5, -1, {10, 10, 10}, x, &cut, &rhs), -1);
  EXPECT_EQ(cut, (std::vector<double>{4, 6, 2}));
  EXPECT_EQ(t.gcd({0, 1}, {4, 6}, 6, -1, {10, 10}, x, &cut, &rhs), 0);
  EXPECT_EQ(t.gcd({0, 1, 2}, {2, 3, 1}, 5, -1, {1e9, 1e9, 1e9}, x, &cut, &rhs), -1);
  EXPECT_EQ(cut, (std::vector<double>{2, 4, 2}));
  EXPECT_EQ(rhs, 6);
  EXPECT_EQ(t.gcd({0, 1}, {2.5, 2}, 3, -1, {10, 10}, x, &cut, &rhs), 0);
  EXPECT_EQ(t.gcd({0, 1}, {1e8, 2}, 3, -1, {10, 10}, x, &cut, &rhs), 0);
  // An integral coefficient a division left a rounding below 3 (0.6 / 0.2)
  // counts as 3: truncated to 2 it passed for even and stayed in the cut,
  // which then cut off (0, 1, 3) with the continuous column at 0, a point
  // of the row (-12 + 9 = -3).
  EXPECT_EQ(t.gcd({0, 1, 2, 4}, {-5, -12, 2.9999999999999996, 1}, -2.9999999999999996, -1,
                  {1, 1, 3, 14}, {0, 1, 3, 0, 0}, &cut, &rhs),
            -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cut[i], std::round(cut[i])) << i;
  EXPECT_GE(cut[1] * 1 + cut[2] * 3, rhs);
  // A <= row: -4 x1 - 6 x2 <= -5 gives the same cut negated.
  EXPECT_EQ(t.gcd({0, 1}, {-4, -6}, -5, 1, {10, 10}, x, &cut, &rhs), 1);
  EXPECT_EQ(cut, (std::vector<double>{-4, -6}));
  EXPECT_EQ(rhs, -6);
}

TEST(CoefficientReductionCut, ExactCuts) {
  GcdState t;
  std::vector<double> cut;
  double rhs = 0;
  const std::vector<double> x(5, 1.5);
  EXPECT_EQ(t.cofr({0, 1}, {5, 3}, 4, -1, {3, 3}, x, &cut, &rhs), -1);
  EXPECT_EQ(cut, (std::vector<double>{4, 3}));
  EXPECT_EQ(rhs, 4);
  EXPECT_EQ(t.cofr({0, 1, 2}, {5, 5, 1}, 4, -1, {3, 3, 2}, {1.5, 1.5, 0.5}, &cut, &rhs), -1);
  EXPECT_EQ(cut, (std::vector<double>{4, 4, 0}));  // covering: 1 * 2 < 4
  EXPECT_EQ(rhs, 4);
  EXPECT_EQ(t.cofr({0, 1}, {3, 3}, 4, -1, {3, 3}, x, &cut, &rhs), 0);  // all below b
  // The point at x0's upper bound: its term leaves first.
  EXPECT_EQ(t.cofr({0, 1, 2}, {5, 9, 2}, 12, -1, {1, 3, 3}, {1, 0.5, 0.5}, &cut, &rhs), -1);
  EXPECT_EQ(cut[0], 0.0);
  EXPECT_EQ(cut[1], 7.0);
  EXPECT_EQ(rhs, 7.0);
}

// Checks cut(...) on random rows at every integer point of the box (a
// continuous column at the ends of its feasible range).
template <typename Make>
int check_random_rows(uint32_t seed, Make make) {
  uint32_t state = seed;
  auto draw = [&](int32_t m) {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7fff) % m;
  };
  int cuts = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    const int32_t ni = 1 + draw(3);
    const bool cont = draw(2) == 0;
    std::vector<int32_t> idx;
    std::vector<double> a, ranges, x(5, 0.0);
    for (int32_t i = 0; i < ni; ++i) {
      idx.push_back(i);
      a.push_back((draw(13) - 6) * (draw(6) == 0 ? 0.5 : 1.0));
      ranges.push_back(1 + draw(4));
      x[i] = draw(ranges.back() * 10 + 1) / 10.0;
    }
    if (cont) {
      idx.push_back(4);
      a.push_back(draw(9) - 4 + 0.5 * draw(2));
      ranges.push_back(1 + draw(5));
      x[4] = draw(11) / 10.0 * ranges.back();
    }
    const int32_t delta = draw(2) == 0 ? 1 : -1;
    const double b = draw(25) - 12 + 0.5 * draw(2);
    std::vector<double> cut;
    double rhs = 0;
    const int32_t dir = make(idx, a, b, delta, ranges, x, &cut, &rhs);
    if (dir == 0) continue;
    ++cuts;
    const int32_t n = static_cast<int32_t>(idx.size());
    std::vector<int32_t> v(ni, 0);
    for (;;) {
      double lhs = 0, clhs = 0;
      for (int32_t i = 0; i < ni; ++i) {
        lhs += a[i] * v[i];
        clhs += cut[i] * v[i];
      }
      std::vector<double> ys;
      if (!cont) {
        ys.push_back(0.0);
      } else {
        const double c = a[n - 1], R = ranges[n - 1];
        double lo = 0, hi = R;
        if (c != 0) {
          const double y = (b - lhs) / c;
          if ((delta >= 0) == (c > 0)) hi = std::min(hi, y);
          else lo = std::max(lo, y);
        }
        if (lo <= hi + 1e-12) ys = {lo, hi};
      }
      for (double y : ys) {
        const double l = lhs + (cont ? a[n - 1] * y : 0.0);
        if (!(delta >= 0 ? l <= b + 1e-9 : l >= b - 1e-9)) continue;
        const double cl = clhs + (cont ? cut[n - 1] * y : 0.0);
        EXPECT_TRUE(dir > 0 ? cl <= rhs + 1e-7 : cl >= rhs - 1e-7) << "trial " << trial;
        if (::testing::Test::HasFailure()) return cuts;
      }
      int32_t i = 0;
      for (; i < ni; ++i) {
        if (v[i] < ranges[i]) {
          ++v[i];
          break;
        }
        v[i] = 0;
      }
      if (i == ni) break;
    }
  }
  return cuts;
}

TEST(CoefficientReductionCut, ValidOnEveryIntegerPoint) {
  GcdState t;
  auto make = [&](auto... args) { return t.cofr(args...); };
  EXPECT_GT(check_random_rows(777, make), 300);
}

TEST(GcdCut, ValidOnEveryIntegerPoint) {
  GcdState t;
  auto make = [&](auto... args) { return t.gcd(args...); };
  EXPECT_GT(check_random_rows(31337, make), 500);
}

}  // namespace

// Two terms on columns known to take integral values, without a common
// divisor: the facet of their integer hull replaces the reduced row when the
// point violates it.
TEST(CoefficientReductionCut, TwoTermFacet) {
  GcdState t;
  for (int32_t j = 0; j < 4; ++j) t.s.lp.col_flags[j] |= 0x08;
  struct Case {
    const char* name;
    std::vector<double> a;
    double b;
    std::vector<double> x;
    int32_t want_dir;
    std::vector<double> want_cut;
    double want_rhs;
  };
  const std::vector<Case> cases = {
      // Hull vertices (3, 0) and (0, 1): x1 + 3 x2 >= 3.
      {"facet", {3, 8}, 7, {0.5, 0.3}, -1, {1, 3}, 3},
      // The same through x1' = 10 - x1.
      {"complemented term", {-3, 8}, -23, {9.5, 0.3}, -1, {-1, 3}, -7},
      // A point on the facet keeps the reduced row.
      {"facet not violated", {3, 8}, 7, {1.5, 0.5}, -1, {3, 7}, 7},
      // 4 and 6 share 2: the reduced row.
      {"common divisor", {4, 6}, 5, {0.5, 0.3}, -1, {4, 5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> cut, x(5, 0.0);
    x[0] = c.x[0];
    x[1] = c.x[1];
    double rhs = 0;
    EXPECT_EQ(t.cofr({0, 1}, c.a, c.b, -1, {10, 10}, x, &cut, &rhs), c.want_dir);
    EXPECT_EQ(cut, c.want_cut);
    EXPECT_EQ(rhs, c.want_rhs);
  }
}

TEST(CoefficientReductionCut, ValidOnEveryIntegerPointWithIntegralColumns) {
  GcdState t;
  for (int32_t j = 0; j < 4; ++j) t.s.lp.col_flags[j] |= 0x08;
  auto make = [&](auto... args) { return t.cofr(args...); };
  EXPECT_GT(check_random_rows(778, make), 300);
}
