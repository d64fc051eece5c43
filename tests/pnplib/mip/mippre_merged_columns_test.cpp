// Seeded small MIPs with an equality over integer columns and two
// continuous columns whose coefficients and costs cancel (after turning
// each to its one finite bound), which the aggregation pass may merge into
// one free column. The continuous columns sit in further rows that hold,
// or not, at their bound. Solved with the presolve on and off: the same
// answer, and the presolved point checked in the model's own units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/bnb_lp.h"
#include "bnb/mip_random.h"
#include "mippre_solve.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;
using testlcg::Lcg;

using mippretest::Outcome;
using mippretest::solve;

// Columns: integers x_0 .. x_{k-1}, then y1 and y2. Row 0 is the equality
// sum a_x*x + a*s1*y1 - a*s2*y2 = rhs; costs c*s1 and -c*s2.
Lp merge_model(uint32_t seed) {
  Lcg g{seed};
  Lp lp;
  lp.sense = g.chance(50) ? 1 : -1;
  const int k = g.in(1, 3);
  for (int j = 0; j < k; ++j) {
    const double l = g.in(-1, 1);
    lp.cols.push_back(Col{l, l + g.in(1, 3), static_cast<double>(g.in(-3, 3)), 'I'});
  }
  const int y1 = k, y2 = k + 1;
  const double a = g.chance(70) ? 1 : 2, c = g.in(-2, 2);
  int s[2];
  for (int t = 0; t < 2; ++t) {
    s[t] = g.chance(60) ? 1 : -1;
    const double b = g.in(-2, 2);
    lp.cols.push_back(s[t] > 0 ? Col{b, 1e30, 0, 'C'} : Col{-1e30, b, 0, 'C'});
  }
  lp.cols[y1].cost = c * s[0];
  lp.cols[y2].cost = g.chance(85) ? -c * s[1] : -c * s[1] + 1;
  Row eq{'E', 0, {}};
  double sum = 0;
  for (int j = 0; j < k; ++j) {
    const double v = g.in(1, 3) * (g.chance(50) ? 1 : -1);
    eq.entries.push_back({j, v});
    sum += v * lp.cols[j].lower;
  }
  eq.entries.push_back({y1, a * s[0]});
  eq.entries.push_back({y2, -a * s[1]});
  eq.rhs = std::round(sum) + g.in(-2, 4);
  lp.rows.push_back(eq);
  // Further rows of y1 and y2 with one integer column each; most hold at
  // the column's bound.
  for (int t = 0; t < 2; ++t) {
    const int y = t == 0 ? y1 : y2;
    const int rows = g.in(0, 2);
    for (int r = 0; r < rows; ++r) {
      const int x = g.in(0, k - 1);
      const char type = g.chance(50) ? 'L' : 'G';
      const double sense = type == 'L' ? 1 : -1;
      double ay = g.in(1, 3) * sense * s[t];
      if (g.chance(15)) ay = -ay;
      const double ax = g.in(-2, 2) == 0 ? 1 : g.in(-2, 2);
      const Col& cx = lp.cols[x];
      const double bnd = s[t] > 0 ? lp.cols[y].lower : lp.cols[y].upper;
      // The x term's extreme on the row's binding side, and a margin.
      const double ext = type == 'L' ? std::fmax(ax * cx.lower, ax * cx.upper)
                                     : std::fmin(ax * cx.lower, ax * cx.upper);
      const double margin = g.in(-1, 3);
      Row row{type, ext + ay * bnd + sense * margin, {{x, ax}, {y, ay}}};
      lp.rows.push_back(row);
    }
  }
  return lp;
}

TEST(MipPresolveMergedColumns, PresolveOnAgreesWithPresolveOff) {
  int judged = 0, optimal = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    const Lp lp = merge_model(seed);
    const Outcome off = solve(lp, 0);
    if (off.a.kind != miprand::Answer::kOptimal && off.a.kind != miprand::Answer::kInfeasible)
      continue;
    ++judged;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Outcome on = solve(lp, 1022);
    ASSERT_EQ(on.a.kind, off.a.kind) << on.log;
    if (off.a.kind != miprand::Answer::kOptimal) continue;
    ++optimal;
    EXPECT_NEAR(on.a.obj, off.a.obj, 1e-6 * (1 + std::fabs(off.a.obj))) << on.log;
    EXPECT_EQ(miprand::point_faults(lp, on.a.x), "") << on.log;
    EXPECT_EQ(miprand::point_faults(lp, off.a.x), "") << off.log;
  }
  EXPECT_GT(judged, 1000);
  EXPECT_GT(optimal, 500);
}

}  // namespace
