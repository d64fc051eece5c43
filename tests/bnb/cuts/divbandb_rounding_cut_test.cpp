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
#include "mipbase/bblpdata.h"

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
             double b, const std::vector<double>& x, const CutWorkspace* ws = nullptr) {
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
                              static_cast<int32_t>(scratch.size()), t.s.lp.ncols, 1e-10, 1e-7, &t.s, ws);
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

// The disjunctive cut of a row whose only fractional entry is a
// semicontinuous column x in {0} or [3, 10]: with 0.5 x - y = 1 at (2, 0)
// the branch x >= 3 leaves y >= 0.5 x - 1 >= 0.5 (d = 0.5 * 3 - 1), so the
// cut is 2 y >= 1; taking d = 3 - 1 would give y >= 2 and cut off (3, 0.5).
// A row where x enters with a negative coefficient gets no disjunctive cut.
TEST(RoundingCut, DisjunctiveSemicontinuous) {
  const std::vector<Col> cols = {{0, 10, 0, 'C'}, {0, 10, 0, 'C'}, {0, 1, 0, 'B'}};
  struct Case {
    const char* name;
    std::vector<double> coef;
    double b;
    std::vector<double> x;
    int32_t want_dir;
    std::vector<double> want_cut;
    double want_rhs;
  };
  const Case cases[] = {
      {"coefficient 0.5", {0.5, -1, 0}, 1, {2, 0, 0.2}, -1, {0, 2, 0}, 1},
      {"coefficient 1", {1, -1, 0}, 1, {1, 0, 0.2}, -1, {0, 0.5, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutTestState t(one_row(cols));
    ASSERT_TRUE(t.ok);
    t.ws.vub_link[0] = t.ws.var_bound_link[0] = 3;
    t.ws.var_bound_coef[0] = 3.0;
    const Out o = rounding(t, cols, c.coef, c.b, c.x, &t.ws);
    ASSERT_EQ(o.dir, c.want_dir);
    for (size_t i = 0; i < o.cut.size(); ++i) EXPECT_NEAR(o.cut[i], c.want_cut[i], 1e-12);
    EXPECT_NEAR(o.rhs, c.want_rhs, 1e-12);
    // The feasible points with x at its threshold and at its upper bound.
    for (const double xv : {3.0, 10.0}) {
      const double y = (c.coef[0] * xv - c.b);
      if (y < 0 || y > 10) continue;
      EXPECT_GE(o.cut[0] * xv + o.cut[1] * y, o.rhs - 1e-9) << xv;
    }
  }
}

// The implication builder on x_k + 0.5 x1 - 0.25 x2 = 0.5 over binaries at
// (0.5, 0, 0): the plain cut x1 + 0.5 x2 >= 1; with a GUB row over x_k and x2
// (x_k = 1 forces x2 to 0) every entry of negative alpha is implied and the
// cut fixes x_k at 0. x_k + 0.5 x1 - x2 = 0.5 has (1, 1, 1) feasible: its
// integral alpha is never implied and x_k is not fixed.
TEST(RoundingCut, ImplicationBuilder) {
  const Col B{0, 1, 0, 'B'};
  struct Case {
    const char* name;
    std::vector<double> coef;
    bool gub;
    std::vector<double> want_cut;
    double want_rhs;
  };
  const Case cases[] = {
      {"no implications", {1, 0.5, -0.25}, false, {0, 1, 0.5}, 1},
      {"x2 implied by a GUB row", {1, 0.5, -0.25}, true, {-1, 0, 0}, 0},
      {"integral alpha, no GUB row", {1, 0.5, -1}, false, {0, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lp lp;
    lp.cols = {B, B, B};
    lp.rows = {Row{'E', 0.5, {{0, c.coef[0]}, {1, c.coef[1]}, {2, c.coef[2]}}},
               Row{'L', 1, {{0, 1}, {2, 1}}}};
    CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
    ASSERT_EQ(bblpdata_ensure_col_matrix(&t.s.lp), 1);
    ASSERT_NE(t.s.lp.row_type, nullptr);
    t.s.lp.row_type[1] = c.gub ? RC_GUB : RC_UNCLASSIFIED;
    const std::vector<int32_t> index = {0, 1, 2};
    const std::vector<double> x = {0.5, 0, 0}, lower = {0, 0, 0}, ranges = {1, 1, 1};
    std::vector<double> cut(3), scratch(64);
    double rhs = 0;
    int32_t dir = 0;
    (void)divbandb_implication_cut(&t.s, 3, index.data(), c.coef.data(), cut.data(), x.data(),
                                   nullptr, lower.data(), ranges.data(), 0.5, &rhs, &dir,
                                   scratch.data(), 64, 3, 1e-10, 1e-7, -2);
    ASSERT_EQ(dir, -1);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(cut[i], c.want_cut[i], 1e-12);
    EXPECT_NEAR(rhs, c.want_rhs, 1e-12);
  }
}

// Seeded tableau-like equality rows over binaries, x_0 fractional and the
// others at 0 or 1, beside a GUB row over x_0 and some others: every cut of
// the implication builder holds at every binary point of both rows.
TEST(RoundingCut, SeededImplicationCutsValid) {
  const double alphas[] = {-1.5, -1, -0.75, -0.5, -0.25, 0.25, 0.5, 0.75, 1, 1.5};
  int cuts = 0, fixings = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    CutLcg rs{seed};
    const int32_t n = 3 + rs.next(3);
    std::vector<double> coef(n), x(n);
    coef[0] = 1;
    x[0] = 0.25 * (1 + rs.next(3));
    double b = x[0];
    for (int32_t j = 1; j < n; ++j) {
      coef[j] = alphas[rs.next(10)];
      x[j] = rs.next(2);
      b += coef[j] * x[j];
    }
    std::vector<int> in_gub(n, 0);
    in_gub[0] = 1;
    Row gub{'L', 1, {{0, 1}}};
    for (int32_t j = 1; j < n; ++j)
      if (rs.next(2) == 0) {
        in_gub[j] = 1;
        gub.entries.push_back({j, 1});
      }
    Lp lp;
    lp.cols.assign(n, Col{0, 1, 0, 'B'});
    Row eq{'E', b, {}};
    for (int32_t j = 0; j < n; ++j) eq.entries.push_back({j, coef[j]});
    lp.rows = {eq, gub};
    CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(bblpdata_ensure_row_matrix(&t.s.lp), 1);
    ASSERT_EQ(bblpdata_ensure_col_matrix(&t.s.lp), 1);
    t.s.lp.row_type[0] = RC_UNCLASSIFIED;
    t.s.lp.row_type[1] = RC_GUB;
    std::vector<int32_t> index(n);
    std::vector<double> lower(n, 0.0), ranges(n, 1.0), cut(n), scratch(64);
    for (int32_t j = 0; j < n; ++j) index[j] = j;
    double rhs = 0;
    int32_t dir = 0;
    (void)divbandb_implication_cut(&t.s, n, index.data(), coef.data(), cut.data(), x.data(),
                                   nullptr, lower.data(), ranges.data(), b, &rhs, &dir,
                                   scratch.data(), 64, n, 1e-10, 1e-7, -2);
    if (dir == 0) continue;
    ++cuts;
    if (rhs == 0.0 && cut[0] == -1.0) ++fixings;
    for (int32_t mask = 0; mask < (1 << n); ++mask) {
      double act = 0, lhs = 0;
      int32_t in = 0;
      for (int32_t j = 0; j < n; ++j) {
        const double v = (mask >> j) & 1;
        act += coef[j] * v;
        lhs += cut[j] * v;
        in += in_gub[j] * static_cast<int32_t>(v);
      }
      if (std::fabs(act - b) > 1e-9 || in > 1) continue;
      ASSERT_GE(lhs, rhs - 1e-9) << "seed " << seed << " point " << mask;
    }
  }
  EXPECT_GT(cuts, 50);
  EXPECT_GT(fixings, 0);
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

// Seeded equality rows over binaries, small-range integers, bounded
// continuous columns and semicontinuous ones (0, or from c up): every cut
// holds at every feasible point (integer values enumerated; each continuous
// column at 0, c or its upper bound, one of them where the row is tight).
TEST(RoundingCut, SeededEqualityRowsValid) {
  int cuts = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    CutLcg rs{seed};
    const int32_t n = 2 + rs.next(3);
    std::vector<Col> cols;
    std::vector<double> low(n, 0.0);
    for (int32_t j = 0; j < n; ++j) {
      const int kind = rs.next(4);
      if (kind == 0) cols.push_back({0, 1, 0, 'B'});
      else if (kind == 1) cols.push_back({0, static_cast<double>(2 + rs.next(3)), 0, 'I'});
      else if (kind == 2) cols.push_back({0, static_cast<double>(1 + rs.next(3)), 0, 'C'});
      else {
        cols.push_back({0, static_cast<double>(4 + rs.next(3)), 0, 'C'});
        low[j] = 0.5 * (1 + rs.next(5));
      }
    }
    std::vector<Col> all = cols;
    for (int32_t j = 0; j < n; ++j) all.push_back({0, 1, 0, 'B'});
    CutTestState t(one_row(all));
    ASSERT_TRUE(t.ok);
    for (int32_t j = 0; j < n; ++j)
      if (low[j] > 0.0) {
        t.ws.vub_link[j] = t.ws.var_bound_link[j] = n + j + 1;
        t.ws.var_bound_coef[j] = low[j];
      }
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<double> coef(n);
      for (double& a : coef) a = (rs.next(17) - 8) / (rs.next(2) == 0 ? 4.0 : 1.0);
      const double b = (rs.next(33) - 16) / 4.0;
      std::vector<double> x(2 * n, 0.0);
      for (int32_t j = 0; j < n; ++j) x[j] = cols[j].upper * rs.next(100) / 99.0;
      const Out o = rounding(t, cols, coef, b, x, &t.ws);
      if (o.dir == 0) continue;
      ++cuts;
      std::vector<std::vector<double>> values(n);
      for (int32_t j = 0; j < n; ++j) {
        if (cols[j].type != 'C') {
          for (double v = 0; v <= cols[j].upper; v += 1) values[j].push_back(v);
        } else {
          values[j] = {0.0, cols[j].upper};
          if (low[j] > 0.0) values[j].push_back(low[j]);
        }
      }
      auto allowed = [&](int32_t j, double v) {
        if (v < -1e-12 || v > cols[j].upper + 1e-12) return false;
        return low[j] == 0.0 || v < 1e-12 || v >= low[j] - 1e-12;
      };
      std::vector<size_t> pos(n, 0);
      while (true) {
        std::vector<double> p(n);
        for (int32_t j = 0; j < n; ++j) p[j] = values[j][pos[j]];
        for (int32_t free = -1; free < n; ++free) {
          std::vector<double> q = p;
          if (free >= 0) {
            if (cols[free].type != 'C' || coef[free] == 0.0) continue;
            double rest = 0;
            for (int32_t k = 0; k < n; ++k)
              if (k != free) rest += coef[k] * q[k];
            q[free] = (b - rest) / coef[free];
            if (!allowed(free, q[free])) continue;
          }
          double act = 0, lhs = 0;
          for (int32_t j = 0; j < n; ++j) {
            act += coef[j] * q[j];
            lhs += o.cut[j] * q[j];
          }
          if (std::fabs(act - b) > 1e-9) continue;
          ASSERT_GE(lhs, o.rhs - 1e-7) << "seed " << seed << " trial " << trial;
        }
        int32_t c = 0;
        while (c < n && pos[c] + 1 == values[c].size()) pos[c] = 0, ++c;
        if (c == n) break;
        ++pos[c];
      }
    }
  }
  EXPECT_GT(cuts, 100);
}

}  // namespace
