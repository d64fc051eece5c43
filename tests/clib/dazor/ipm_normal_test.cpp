// The normal equations of the interior-point method when Θ spans more orders
// of magnitude than double precision holds: two rows that the columns with
// a huge Θ make nearly equal leave a pivot that rounding puts below zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/dazor/ipm_normal.h"

namespace {

// Columns by rows: A = [[1, 1, 0, 1], [1, 1, 1, 0], [0, 0, 1, 1]], so that
// rows 0 and 1 share the two columns that carry Θ = 1e18 and differ only in
// columns of Θ = 1e-8.
IpmForm three_rows() {
  IpmForm f;
  f.m = 3;
  f.n = 4;
  f.colBegin = {0, 2, 4, 6, 8};
  f.rowIdx = {0, 1, 0, 1, 1, 2, 0, 2};
  f.val = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  f.b.assign(3, 0.0);
  f.c.assign(4, 0.0);
  f.u.assign(4, 0.0);
  f.type.assign(4, IPM_VAR_LOWER);
  return f;
}

// (A Θ Aᵀ) v for the fixture, in long double so that the check sees what
// the factor lost.
std::vector<long double> times_m(const IpmForm& f, const std::vector<double>& theta,
                                 const std::vector<double>& v) {
  std::vector<long double> out(f.m, 0.0L);
  for (int32_t j = 0; j < f.n; ++j) {
    long double t = 0.0L;
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e) t += f.val[e] * v[f.rowIdx[e]];
    t *= theta[j];
    for (int64_t e = f.colBegin[j]; e < f.colBegin[j + 1]; ++e) out[f.rowIdx[e]] += f.val[e] * t;
  }
  return out;
}

TEST(IpmNormal, FactorsWhenRoundingLeavesANegativePivot) {
  const IpmForm f = three_rows();
  IpmNormal normal;
  ASSERT_EQ(normal.setup(f), IPM_NORMAL_OK);
  const std::vector<double> theta = {1e18, 1e18, 1e-8, 1e-8};
  // No absolute regularisation up to 1e-2 makes this factor positive
  // definite; it must still be made, and its solves must hold.
  ASSERT_EQ(normal.factor(theta), IPM_NORMAL_OK);
  // A right-hand side in the range of M: M v* for v* = (1, -1, 2).
  const std::vector<double> want = {1.0, -1.0, 2.0};
  const std::vector<long double> mv = times_m(f, theta, want);
  std::vector<double> r(mv.begin(), mv.end());
  std::vector<double> v;
  normal.solve(r, v);
  ASSERT_EQ(v.size(), 3u);
  for (double x : v) EXPECT_TRUE(std::isfinite(x));
  // The direction that rows 0 and 1 tell apart only through the small
  // columns is beyond double precision and the regularisation takes it; the
  // others hold: row 2, and rows 0 and 1 together.
  const std::vector<long double> got = times_m(f, theta, v);
  EXPECT_NEAR(static_cast<double>(got[2]), r[2], 1e-9 * std::fabs(r[2]));
  EXPECT_NEAR(static_cast<double>(got[0] + got[1]), r[0] + r[1], 1e-9 * std::fabs(r[0] + r[1]));
  // Later factors of the same task go on working, with a milder spread too.
  ASSERT_EQ(normal.factor({1.0, 2.0, 3.0, 4.0}), IPM_NORMAL_OK);
  normal.solve({1.0, 2.0, 3.0}, v);
  const std::vector<long double> back = times_m(f, {1.0, 2.0, 3.0, 4.0}, v);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(back[i]), 1.0 + i, 1e-9);
}

}  // namespace
