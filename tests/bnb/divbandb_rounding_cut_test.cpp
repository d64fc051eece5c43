// The Gomory mixed-integer rounding cut of an equality row: coefficients on
// small rows, the integral right-hand side that gives nothing, the integer
// scaling of the finishing, the refusal of rows that are not equalities,
// and seeded equality rows whose every cut holds at every feasible point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_integer_row.h"
#include "bnb/cuts/divbandb_rounding_cut.h"
#include "bnb/search/bandb_state.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::Row;

Lp one_row(const std::vector<Col>& cols, char type = 'L') {
  Lp lp;
  lp.cols = cols;
  Row r{type, 1e6, {}};
  for (size_t j = 0; j < cols.size(); ++j) r.entries.push_back({static_cast<int>(j), 1.0});
  lp.rows = {r};
  return lp;
}

struct Out {
  std::vector<double> cut;
  double rhs = 0;
  int32_t dir = 0;
};

Out rounding(CutTestState& t, const std::vector<Col>& cols, const std::vector<double>& coef,
             double b, const std::vector<double>& x) {
  const int32_t n = static_cast<int32_t>(coef.size());
  std::vector<int32_t> index(n);
  std::vector<double> lower(n), ranges(n), scratch(4 * n + 8);
  for (int32_t i = 0; i < n; ++i) {
    index[i] = i;
    lower[i] = cols[i].lower;
    ranges[i] = cols[i].upper >= 1e28 ? 1e30 : cols[i].upper - cols[i].lower;
  }
  Out o;
  o.cut.assign(n, 0.0);
  (void)divbandb_rounding_cut(n, index.data(), coef.data(), b, o.cut.data(), x.data(), nullptr,
                              lower.data(), ranges.data(), &o.rhs, &o.dir, scratch.data(),
                              static_cast<int32_t>(scratch.size()), n, 1e-10, 1e-7, &t.s, nullptr);
  return o;
}

TEST(RoundingCut, SmallRows) {
  const Col B{0, 1, 0, 'B'};
  const Col I5{0, 5, 0, 'I'};
  struct Case {
    const char* name;
    std::vector<Col> cols;
    std::vector<double> coef;
    double b;
    std::vector<double> x;
    int32_t want_dir;
    std::vector<double> want_cut;
    double want_rhs;
  };
  const Case cases[] = {
      {"tableau-like row over binaries", {B, B, B}, {1, 0.5, -0.25}, 0.5, {0.5, 0, 0}, -1,
       {0, 1, 0.5}, 1},
      {"integral right-hand side, no complement moves it", {I5, I5}, {1, 1}, 3, {1.5, 1.5}, 0,
       {}, 0},
      // Smallest coefficient 0.004: scaled by 250 and rounded up.
      {"integer scaling", {B, B, B}, {1, 0.002, 0.5}, 0.5, {0.5, 0, 0}, -1, {0, 1, 250}, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutTestState t(one_row(c.cols));
    ASSERT_TRUE(t.ok);
    const Out o = rounding(t, c.cols, c.coef, c.b, c.x);
    ASSERT_EQ(o.dir, c.want_dir);
    if (o.dir == 0) continue;
    for (size_t i = 0; i < o.cut.size(); ++i) EXPECT_NEAR(o.cut[i], c.want_cut[i], 1e-12);
    EXPECT_NEAR(o.rhs, c.want_rhs, 1e-12);
  }
}

// The family runs only on a row that holds with equality at every feasible
// point: x1 + 0.5 x2 <= 1.5 (x1 integer in [0, 5], x2 binary) at (1.5, 0)
// would give x2 >= 1, which cuts off (1, 1) as well as (0, 0).
TEST(RoundingCut, OnlyOnRowsHoldingWithEquality) {
  const std::vector<Col> cols = {{0, 5, 0, 'I'}, {0, 1, 0, 'B'}};
  struct Case {
    const char* name;
    char row_type;
    int32_t source_row;
    bool want_cut;
  };
  const Case cases[] = {
      {"inequality without a source row", 'L', -1, false},
      {"inequality row of the LP", 'L', -2, false},
      {"equality row of the LP", 'E', -2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutTestState t(one_row(cols, c.row_type));
    ASSERT_TRUE(t.ok);
    std::vector<double> coef = {1, 0.5}, x = {1.5, 0}, cut(2), scratch(64);
    const std::vector<int32_t> index = {0, 1};
    const std::vector<double> ranges = {5, 1};
    double violation = -1;
    (void)divbandb_run_integer_row_family(1, 2, coef.data(), index.data(), 1.5, x.data(), nullptr,
                                          cut.data(), ranges.data(), scratch.data(), 64, 0.001,
                                          1e-6, 2, &t.s, nullptr, INTROW_MIGC, &violation,
                                          c.source_row, &t.ws);
    EXPECT_EQ(violation > 0.0, c.want_cut) << violation;
  }
}

// Seeded equality rows over binaries, small-range integers and bounded
// continuous columns: every cut holds at every feasible point (integer
// points enumerated, the continuous part at the vertices of box and row).
TEST(RoundingCut, SeededEqualityRowsValid) {
  int cuts = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    CutLcg rs{seed};
    const int32_t n = 2 + rs.next(3);
    std::vector<Col> cols;
    for (int32_t j = 0; j < n; ++j) {
      const int kind = rs.next(3);
      if (kind == 0) cols.push_back({0, 1, 0, 'B'});
      else if (kind == 1) cols.push_back({0, static_cast<double>(2 + rs.next(3)), 0, 'I'});
      else cols.push_back({0, static_cast<double>(1 + rs.next(3)), 0, 'C'});
    }
    CutTestState t(one_row(cols));
    ASSERT_TRUE(t.ok);
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<double> coef(n);
      for (double& a : coef) a = (rs.next(17) - 8) / (rs.next(2) == 0 ? 4.0 : 1.0);
      const double b = (rs.next(33) - 16) / 4.0;
      std::vector<double> x(n);
      for (int32_t j = 0; j < n; ++j) x[j] = cols[j].upper * rs.next(100) / 99.0;
      const Out o = rounding(t, cols, coef, b, x);
      if (o.dir == 0) continue;
      ++cuts;
      std::vector<int32_t> ints, conts;
      for (int32_t j = 0; j < n; ++j) (cols[j].type == 'C' ? conts : ints).push_back(j);
      std::vector<double> p(n, 0.0);
      auto check = [&]() {
        double act = 0, lhs = 0;
        for (int32_t j = 0; j < n; ++j) {
          act += coef[j] * p[j];
          lhs += o.cut[j] * p[j];
        }
        if (std::fabs(act - b) > 1e-9) return;
        ASSERT_GE(lhs, o.rhs - 1e-7) << "seed " << seed << " trial " << trial;
      };
      auto walk_continuous = [&]() {
        const int32_t k = static_cast<int32_t>(conts.size());
        if (k == 0) {
          check();
          return;
        }
        // On the row every vertex has k - 1 continuous columns at a bound.
        for (int32_t free = 0; free < k; ++free)
          for (int32_t mask = 0; mask < (1 << k); ++mask) {
            for (int32_t c = 0; c < k; ++c)
              p[conts[c]] = (mask >> c & 1) != 0 ? cols[conts[c]].upper : 0.0;
            const int32_t j = conts[free];
            if (coef[j] == 0.0) {
              check();
              if (testing::Test::HasFatalFailure()) return;
              continue;
            }
            double rest = 0;
            for (int32_t q = 0; q < n; ++q)
              if (q != j) rest += coef[q] * p[q];
            const double v = (b - rest) / coef[j];
            if (v < -1e-12 || v > cols[j].upper + 1e-12) continue;
            p[j] = v;
            check();
            if (testing::Test::HasFatalFailure()) return;
          }
      };
      while (true) {
        walk_continuous();
        if (testing::Test::HasFatalFailure()) return;
        size_t c = 0;
        while (c < ints.size() && p[ints[c]] >= cols[ints[c]].upper) p[ints[c]] = 0, ++c;
        if (c == ints.size()) break;
        p[ints[c]] += 1;
      }
    }
  }
  EXPECT_GT(cuts, 100);
}

}  // namespace
