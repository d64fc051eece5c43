// Simplification of path aggregates: the drops and tightenings of a table of
// rows, the calls that must change nothing, and seeded rows whose simplified
// form is checked at every vertex of the row's feasible set for every
// integer assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_simplify_aggregate.h"
#include "bnb/search/bandb_state.h"
#include "bnb_test_model.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::Row;

// x0 in [0, 5], x1 in [1, 4], x4 in [-2, 3] and x5 >= 0 continuous, x2
// binary, x3 integer in [0, 3], x6 integer in [-1, 2]. Row 0 gives the
// slack entry n + 0 (range 4), row 1 a slack without a finite range.
Lp table_model() {
  Lp lp;
  lp.cols = {Col{0, 5, 0, 'C'}, Col{1, 4, 0, 'C'}, Col{0, 1, 0, 'B'}, Col{0, 3, 0, 'I'},
             Col{-2, 3, 0, 'C'}, Col{0, 1e30, 0, 'C'}, Col{-1, 2, 0, 'I'}};
  lp.rows = {Row{'L', 10, {{0, 1}, {3, 1}}}, Row{'L', 10, {{1, 1}, {5, 1}}}};
  return lp;
}
constexpr int32_t kN = 7;

struct Simplified {
  int32_t result = 0, dropped = 0;
  std::vector<double> coef;
  double rhs = 0.0;
  std::vector<int32_t> pos;
};

Simplified simplify(bnbtest::CutTestState& t, int32_t dir, const std::vector<int32_t>& index,
                    std::vector<double> coef, double rhs, const std::vector<double>& x,
                    const std::vector<double>& slacks, int32_t mode, double tol) {
  Simplified out;
  out.pos.assign(kN, 0);
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i] < kN) out.pos[index[i]] = static_cast<int32_t>(i) + 1;
  out.result = divbandb_simplify_aggregate(&t.s, t.s.col_lower, t.s.col_upper, x.data(),
                                           slacks.data(), dir, static_cast<int32_t>(index.size()),
                                           index.data(), coef.data(), &rhs, out.pos.data(),
                                           &out.dropped, mode, tol);
  out.coef = coef;
  out.rhs = rhs;
  return out;
}

TEST(SimplifyAggregate, DropsAndTighteningsOfATable) {
  struct Case {
    const char* what;
    int32_t dir;
    std::vector<int32_t> index;
    std::vector<double> coef;
    double rhs;
    int32_t mode;
    double x0;  // node value of x0 (the others at their lower bounds)
    int32_t result, dropped;
    std::vector<double> want;
    double want_rhs;
  };
  const Case cases[] = {
      // x0 - 10 y - 2 q <= -3: x0 gives way, the room -3 pulls y to -3.
      {"a demand row loses its flow and gets min(10, 3) y", 1, {0, 2, 3}, {1, -10, -2}, -3,
       SIMPLIFY_ALL, 2.0, 2, 1, {0, -3, -2}, -3},
      // The same read as a >= row.
      {"the same in direction -1", -1, {0, 2, 3}, {-1, 10, 2}, 3, SIMPLIFY_ALL, 2.0, 2, 1,
       {0, 3, 2}, 3},
      // Kept at 2 (not near its lower bound): its width 5 leaves room -8.
      {"a flow away from its bound stays, y gets min(10, 8)", 1, {0, 2, 3}, {1, -10, -2}, -3,
       SIMPLIFY_AT_LOWER, 2.0, 1, 0, {1, -8, -2}, -3},
      {"a flow at its bound gives way in the lower-bound mode", 1, {0, 2, 3}, {1, -10, -2}, -3,
       SIMPLIFY_AT_LOWER, 0.005, 2, 1, {0, -3, -2}, -3},
      // x1 in [1, 4] gives way with its lower bound: -10 y <= -4.
      {"a lower bound moves to the right-hand side", 1, {1, 2}, {2, -10}, -2, SIMPLIFY_ALL, 2.0,
       2, 1, {0, -4}, -4},
      // 4 q - x4 <= 11: room 11 - 12 - 2 = -3; measured from q's upper
      // bound 3 the coefficient becomes 3 and the right-hand side 8 (q = 3
      // still needs x4 >= 1, q = 2 nothing).
      {"upper-side tightening of an integer", 1, {3, 4}, {4, -1}, 11, SIMPLIFY_ALL, 2.0, 1, 0,
       {3, -1}, 8},
      // 5 y + x0 <= 4.5: x0 goes, room -0.5, and y is held at 0.
      {"upper-side tightening of a binary", 1, {2, 0}, {5, 1}, 4.5, SIMPLIFY_ALL, 2.0, 2, 1,
       {0.5, 0}, 0},
      // 3 y - x4 <= 1 has room -4, beyond what -3 can reach: nothing.
      {"an upper side the room does not reach stays", 1, {2, 4}, {3, -1}, 1, SIMPLIFY_ALL, 2.0,
       0, 0, {3, -1}, 1},
      // -5 q6 + x4 <= 2 with q6 from -1 and x4 (lower bound -2, so it
      // stays) up to 3: room 2 - 5 - 3 = -6 does not reach -5.
      {"a coefficient the room does not reach stays", 1, {6, 4}, {-5, 1}, 2, SIMPLIFY_ALL, 2.0,
       0, 0, {-5, 1}, 2},
      // x5 may not be dropped away from its lower bound and has no width.
      {"an unbounded flow that may not go measures no room", 1, {5, 2}, {1, -10}, -3,
       SIMPLIFY_AT_LOWER, 2.0, 0, 0, {1, -10}, -3},
      // Unbounded but droppable: it goes, and the room is -3.
      {"an unbounded flow at its bound goes", 1, {5, 2}, {1, -10}, -3, SIMPLIFY_ALL, 2.0, 2, 1,
       {0, -3}, -3},
      // The slack of row 0 (range 4) stays and takes 4 off the room.
      {"a slack with a range stays and uses the room", 1, {kN + 0, 2}, {1, -10}, -3,
       SIMPLIFY_ALL, 2.0, 1, 0, {1, -7}, -3},
      // Row 1's slack has no range: dropped.
      {"a slack without a range goes", 1, {kN + 1, 2}, {1, -10}, -3, SIMPLIFY_ALL, 2.0, 2, 1,
       {0, -3}, -3},
      {"a slack without a range away from 0 stops the lower-bound mode", 1, {kN + 1, 2},
       {1, -10}, -3, SIMPLIFY_AT_LOWER, 2.0, 0, 0, {1, -10}, -3},
      {"a pool-cut slack stops it", 1, {kN + 2, 2}, {1, -10}, -3, SIMPLIFY_ALL, 2.0, 0, 0,
       {1, -10}, -3},
      // -x4 at its lower bound -2 takes 2 off the room: -3 - 2 = -5.
      {"a negative continuous term counts at its lower bound", 1, {4, 0, 2}, {-1, 1, -10}, -3,
       SIMPLIFY_ALL, 2.0, 2, 1, {-1, 0, -5}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bnbtest::CutTestState t(table_model());
    ASSERT_TRUE(t.ok);
    t.s.row_slack_range[0] = 4.0;
    t.s.row_slack_range[1] = 1e30;
    std::vector<double> x = {c.x0, 1, 0, 0, -2, 2.0, -1};
    const std::vector<double> slacks = {2.0, 2.0};
    const Simplified got =
        simplify(t, c.dir, c.index, c.coef, c.rhs, x, slacks, c.mode, 0.01);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.dropped, c.dropped);
    ASSERT_EQ(got.coef.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(got.coef[i], c.want[i], 1e-12) << i;
    EXPECT_NEAR(got.rhs, c.want_rhs, 1e-12);
    for (size_t i = 0; i < c.index.size(); ++i) {
      if (c.index[i] < kN) {
        EXPECT_EQ(got.pos[c.index[i]], got.coef[i] == 0.0 && c.coef[i] != 0.0
                                           ? -1
                                           : static_cast<int32_t>(i) + 1);
      }
    }
  }
}

// A continuous column unbounded below with a negative coefficient leaves
// no room to measure: drops happen, no coefficient is tightened.
TEST(SimplifyAggregate, NoTighteningWithoutAFiniteRoom) {
  Lp lp = table_model();
  lp.cols[4].lower = -1e30;
  bnbtest::CutTestState t(lp);
  ASSERT_TRUE(t.ok);
  const std::vector<double> x = {2, 1, 0, 0, 0, 0, 0}, slacks = {0, 0};
  const Simplified got = simplify(t, 1, {4, 0, 2}, {-1, 1, -10}, -3, x, slacks, SIMPLIFY_ALL, 0.01);
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.dropped, 1);
  EXPECT_EQ(got.coef[2], -10);
}

// The largest value of h z - delta over {z in box, g z <= gamma}: a linear
// function over one row and a box reaches its maximum at a box corner or
// where the row cuts an edge of the box. -1e300 when the set is empty.
double largest_excess(const std::vector<double>& lo, const std::vector<double>& up,
                      const std::vector<double>& g, double gamma, const std::vector<double>& h,
                      double delta) {
  const int k = static_cast<int>(lo.size());
  double best = -1e300;
  auto check = [&](const std::vector<double>& z) {
    double gz = 0.0, hz = 0.0;
    for (int i = 0; i < k; ++i) {
      gz += g[i] * z[i];
      hz += h[i] * z[i];
    }
    if (gz <= gamma + 1e-9) best = std::max(best, hz - delta);
  };
  std::vector<double> z(k);
  for (int mask = 0; mask < (1 << k); ++mask) {
    for (int i = 0; i < k; ++i) z[i] = (mask >> i & 1) != 0 ? up[i] : lo[i];
    check(z);
    for (int f = 0; f < k; ++f) {
      if (g[f] == 0.0) continue;
      double rest = 0.0;
      for (int i = 0; i < k; ++i)
        if (i != f) rest += g[i] * z[i];
      const double v = (gamma - rest) / g[f];
      if (v < lo[f] || v > up[f]) continue;
      std::vector<double> w = z;
      w[f] = v;
      check(w);
    }
  }
  if (k == 0 && 0.0 <= gamma + 1e-9) best = -delta;
  return best;
}

// Seeded rows over every column kind (the unbounded x5 left out), in both
// directions and both modes: the simplified row holds at every point of the
// box, integers integral, that satisfies the row, and the calls change a
// good share of them. (Measuring the upper side's room with the column at
// its lower bound, D + c (u - l), fails here: 3 y - x4 <= 1 would become
// y - x4 <= -1, which cuts off y = 0, x4 = 0.)
TEST(SimplifyAggregate, SeededRowsKeepEveryFeasiblePoint) {
  bnbtest::CutTestState t(table_model());
  ASSERT_TRUE(t.ok);
  t.s.row_slack_range[0] = 4.0;
  const std::vector<int32_t> kinds = {0, 1, 4, kN + 0, 2, 3, 6};  // continuous first
  const std::vector<double> lo = {0, 1, -2, 0, 0, 0, -1}, up = {5, 4, 3, 4, 1, 3, 2};
  bnbtest::CutLcg g{17};
  int changed = 0, tightened = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<int32_t> index;
    std::vector<double> coef;
    std::vector<int> at;  // position in kinds
    for (size_t q = 0; q < kinds.size(); ++q) {
      if (g.next(3) == 0) continue;
      index.push_back(kinds[q]);
      coef.push_back(g.next(21) - 10 + 0.5 * g.next(2));
      at.push_back(static_cast<int>(q));
    }
    if (index.empty()) continue;
    const int32_t dir = g.next(2) == 0 ? 1 : -1;
    const double rhs = dir * (g.next(25) - 12);
    const int32_t mode = g.next(2) == 0 ? SIMPLIFY_ALL : SIMPLIFY_AT_LOWER;
    std::vector<double> x(kN, 0.0);
    x[0] = g.next(2) * 2.5;
    x[1] = 1 + g.next(2) * 1.5;
    x[4] = -2.0 + g.next(2);
    const std::vector<double> slacks = {g.next(2) * 1.0, 0.0};
    const Simplified s = simplify(t, dir, index, coef, rhs, x, slacks, mode, 0.01);
    if (s.result > 0) ++changed;
    if (s.result > s.dropped) ++tightened;
    // Continuous part: the entries of kinds 0..3; integers enumerated.
    std::vector<double> clo, cup, gc, hc;
    std::vector<int> ints;
    for (size_t i = 0; i < index.size(); ++i) {
      if (at[i] < 4) {
        clo.push_back(lo[at[i]]);
        cup.push_back(up[at[i]]);
        gc.push_back(dir * coef[i]);
        hc.push_back(dir * s.coef[i]);
      } else {
        ints.push_back(static_cast<int>(i));
      }
    }
    std::vector<int> val(ints.size());
    for (size_t q = 0; q < ints.size(); ++q) val[q] = static_cast<int>(lo[at[ints[q]]]);
    for (;;) {
      double gamma = dir * rhs, delta = dir * s.rhs;
      for (size_t q = 0; q < ints.size(); ++q) {
        gamma -= dir * coef[ints[q]] * val[q];
        delta -= dir * s.coef[ints[q]] * val[q];
      }
      ASSERT_LE(largest_excess(clo, cup, gc, gamma, hc, delta), 1e-9) << [&] {
        std::string t = "dir " + std::to_string(dir) + " mode " + std::to_string(mode) + ":";
        for (size_t i = 0; i < index.size(); ++i)
          t += " " + std::to_string(coef[i]) + "->" + std::to_string(s.coef[i]) + " x" +
               std::to_string(index[i]);
        t += " rhs " + std::to_string(rhs) + "->" + std::to_string(s.rhs);
        for (size_t q = 0; q < ints.size(); ++q) t += " int " + std::to_string(val[q]);
        return t;
      }();
      size_t q = 0;
      while (q < ints.size() && val[q] == static_cast<int>(up[at[ints[q]]])) {
        val[q] = static_cast<int>(lo[at[ints[q]]]);
        ++q;
      }
      if (q == ints.size()) break;
      ++val[q];
    }
  }
  EXPECT_GT(changed, 1000);
  EXPECT_GT(tightened, 100);
}

}  // namespace
