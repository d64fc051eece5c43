// The integer rounding cut kernel: its numeric helpers and divisor
// adjustments, the orientation and restore of the caller's row, the
// finishing division, and seeded mixed rows whose every cut is checked
// against the feasible points of the row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bnb/cuts/divbandb_rounding_kernel.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "cut_test_state.h"

namespace {

using bnbtest::Col;
using bnbtest::CutLcg;
using bnbtest::CutTestState;
using bnbtest::Lp;
using bnbtest::Row;

// One row over the given columns (the row itself only makes the model
// loadable; the kernel gets its row by argument).
Lp one_row(const std::vector<Col>& cols) {
  Lp lp;
  lp.cols = cols;
  Row r{'L', 1e6, {}};
  for (size_t j = 0; j < cols.size(); ++j) r.entries.push_back({static_cast<int>(j), 1.0});
  lp.rows = {r};
  return lp;
}

struct KernelOut {
  std::vector<double> cut;
  double rhs = 0;
  int32_t sense = 0;
  std::vector<double> coef;   // the row after the call
  std::vector<int32_t> index;  // the indices after the call
};

// Runs the kernel on sum coef x (>= when negate < 1, <= when negate >= 1)
// beta over columns 0..n-1 with lower bounds 0 and ranges from the columns.
KernelOut run_kernel(CutTestState& t, const std::vector<Col>& cols, std::vector<double> coef,
                     double beta, const std::vector<double>& x, int32_t negate,
                     int32_t single_pass, double min_violation = 0.001,
                     const CutWorkspace* ws = nullptr) {
  const int32_t n = static_cast<int32_t>(coef.size());
  std::vector<double> range(n), cut(n, 0.0), work(20 * n + 40);
  std::vector<int32_t> index(n);
  for (int32_t i = 0; i < n; ++i) {
    index[i] = i;
    range[i] = cols[i].upper >= 1e28 ? 1e30 : cols[i].upper - cols[i].lower;
  }
  KernelOut out;
  divbandb_strengthening_kernel_cut(&t.s, ws, n, beta, coef.data(), x.data(), nullptr, nullptr,
                                    negate, range.data(), cut.data(), &out.rhs, index.data(),
                                    &out.sense, t.s.cuts.tol, min_violation, work.data(),
                                    static_cast<int32_t>(work.size()), single_pass, 0);
  out.cut = cut;
  out.coef = coef;
  out.index = index;
  return out;
}

TEST(RoundingKernel, NumericHelpers) {
  double k = 0;
  // 7/2 = 3.5: ceiling 4, gap 0.5.
  EXPECT_DOUBLE_EQ(divbandb_scaled_ceiling(&k, 7, 2, 7, 1e-6), 0.5);
  EXPECT_EQ(k, 4);
  // Within the tolerance above an integer the ceiling is that integer.
  EXPECT_NEAR(divbandb_scaled_ceiling(&k, 3.0000001, 1, 3, 1e-6), -1e-7, 1e-12);
  EXPECT_EQ(k, 3);
  EXPECT_DOUBLE_EQ(divbandb_scaled_ceiling(&k, -2.5, 1, 3, 1e-6), 0.5);
  EXPECT_EQ(k, -2);
  // A divided value of 1e8 or more is stored as it is, gap 0.
  EXPECT_EQ(divbandb_scaled_ceiling(&k, 3e8, 1, 3e8, 1e-6), 0.0);
  EXPECT_EQ(k, 3e8);
  // The fraction tolerance: a hundredth of the base for flag 0, capped.
  EXPECT_DOUBLE_EQ(divbandb_fraction_tolerance(0, 1e-4, 5, 1), 5e-6);
  EXPECT_DOUBLE_EQ(divbandb_fraction_tolerance(1, 1e-4, 5, 1), 5e-4);
  EXPECT_DOUBLE_EQ(divbandb_fraction_tolerance(1, 1e-4, 50, 1), 0.0009);
  double g = 0;
  EXPECT_EQ(divbandb_is_fractional(0, &k, &g, 7, 2, 7, 1e-6, 1e-4), 1);
  EXPECT_EQ(divbandb_is_fractional(0, &k, &g, 6, 2, 6, 1e-6, 1e-4), 0);
}

// The divisor adjustments: the candidate itself when the fractional part of
// the divided right-hand side lies between the fraction tolerance h and 10 h,
// else a divisor that makes it max(10 h, 0.001) (positive right-hand side)
// or moves the ceiling by the side and nearness rules (right-hand side 0 or
// below).
TEST(RoundingKernel, DivisorAdjustment) {
  struct Case {
    const char* name;
    bool positive;
    int32_t side;
    double beta, candidate, want;
  };
  const double e = 0.001;
  const Case cases[] = {
      {"positive, fractional part in the window", true, 1, 6.00004, 2, 2},
      {"positive, side 1 takes the larger divisor", true, 1, 7, 2, 7 / (4 - 1 + e)},
      {"positive, side 0 keeps a smaller one", true, 0, 7, 2, 7 / (4 + e)},
      {"positive, candidate below the smallest divisor", true, 1, 0.7, 1e-9,
       0.7 / (7e5 - 1 + 0.009)},
      {"negative, fractional part in the window", false, 0, -5.99996, 2, 2},
      {"negative, side 1, far", false, 1, -6, 2, 6 / (3 - e)},
      {"negative, side 0, far", false, 0, -1, 1, 1 / (1 - e)},
      {"negative, side 0, near", false, 0, -0.5, 1, 0.5 / (1 - e)},
      {"negative, side 1, near", false, 1, -0.5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double got =
        c.positive
            ? divbandb_adjust_divisor_positive_rhs(c.side, 0, c.beta, c.candidate,
                                                   std::fabs(c.beta), 1e-6)
            : divbandb_adjust_divisor_negative_rhs(c.side, 0, c.beta, c.candidate,
                                                   std::fabs(c.beta), 1e-6);
    EXPECT_NEAR(got, c.want, 1e-9 * std::fabs(c.want));
  }
}

// The flip improvement after the divisor search on pure-integer rows over
// integers in [0, 3]: flipping an entry and separating again at the cut's
// scale gives a cut violated more, with its own divisor; the cut stays valid
// for the row.
TEST(RoundingKernel, FlipImprovement) {
  struct Case {
    const char* name;
    std::vector<double> coef, x;
    double beta;
    double want_divisor_before, want_rhs_before;
    std::vector<double> want_cut_before;
    double want_divisor, want_rhs, want_beta;
    std::vector<double> want_cut;
    std::vector<int32_t> want_index;
  };
  const Case cases[] = {
      {"first entry flipped", {6, 2}, {1.5, 0.75}, 20.5, 2.0498, 11, {3, 1}, 2.4975, 2, 2.5,
       {-2, 1}, {-1, 1}},
      {"second entry flipped", {1, 3}, {0.75, 1.5}, 16, 1.0666, 16, {1, 3}, 1.16647, 7, 7,
       {1, -2}, {0, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.coef.size());
    Lp lp;
    lp.cols.assign(n, Col{0, 3, 0, 'I'});
    lp.rows = {Row{'L', 1e6, {{0, 1.0}, {1, 1.0}}}};
    CutTestState t(lp);
    ASSERT_TRUE(t.ok);
    std::vector<double> a = c.coef, range(n, 3.0), cut = c.coef, work(10 * n);
    std::vector<int32_t> index = {0, 1};
    const RoundingRow row{&t.s, nullptr, n, c.x.data(), nullptr, nullptr, range.data(),
                          index.data(), n, 1e-6, 1e-10, 1e-7};
    RoundingResult res{};
    const double max_abs = std::max(c.coef[0], c.coef[1]);
    divbandb_rounding_separate(row, a.data(), cut.data(), c.beta, max_abs, 0, 0, 0, 1.0, 1, 1,
                               work.data(), static_cast<int32_t>(work.size()), &res);
    ASSERT_EQ(res.sense, -1);
    ASSERT_EQ(res.pure_integer, 1);
    EXPECT_NEAR(res.divisor, c.want_divisor_before, 1e-4);
    EXPECT_EQ(res.rhs, c.want_rhs_before);
    EXPECT_EQ(cut, c.want_cut_before);
    double beta = c.beta, rhs = res.rhs, divisor = res.divisor;
    ASSERT_EQ(divbandb_rounding_improve_by_flips(row, a.data(), cut.data(), &beta, &rhs, &divisor,
                                                 res.scale, max_abs, 0, work.data(),
                                                 static_cast<int32_t>(work.size())),
              1);
    EXPECT_NEAR(divisor, c.want_divisor, 1e-4);
    EXPECT_EQ(rhs, c.want_rhs);
    EXPECT_EQ(beta, c.want_beta);
    EXPECT_EQ(cut, c.want_cut);
    EXPECT_EQ(index, c.want_index);
    // Valid for every integer point of the row (flipped entries read 3 - z).
    for (int z0 = 0; z0 <= 3; ++z0)
      for (int z1 = 0; z1 <= 3; ++z1) {
        const int z[2] = {z0, z1};
        if (c.coef[0] * z0 + c.coef[1] * z1 < c.beta) continue;
        double lhs = 0;
        for (int32_t i = 0; i < n; ++i) lhs += cut[i] * (index[i] < 0 ? 3 - z[i] : z[i]);
        EXPECT_GE(lhs, rhs - 1e-9) << z0 << "," << z1;
      }
  }
}

TEST(RoundingKernel, OrientationAndRestore) {
  const Col I3{0, 3, 0, 'I'};
  const std::vector<Col> cols = {I3, I3};
  CutTestState t(one_row(cols));
  ASSERT_TRUE(t.ok);
  // 2 x1 + 2 x2 >= 3 at (0.75, 0.75): x1 + x2 >= 2.
  const std::vector<double> coef = {2, 2}, x = {0.75, 0.75};
  struct Case {
    const char* name;
    int32_t negate;
    std::vector<double> row_coef;
    double beta;
    std::vector<double> want_cut, want_coef_after;
    double want_rhs;
    int32_t want_sense;
  };
  const Case cases[] = {
      {"greater-or-equal, kept as it is", -1, {2, 2}, 3, {1, 1}, {2, 2}, 2, -1},
      {"greater-or-equal in, less-or-equal out", 0, {2, 2}, 3, {-1, -1}, {-2, -2}, -2, 1},
      {"less-or-equal in and out", 1, {-2, -2}, -3, {-1, -1}, {-2, -2}, -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelOut o = run_kernel(t, cols, c.row_coef, c.beta, x, c.negate, 0);
    ASSERT_EQ(o.sense, c.want_sense);
    EXPECT_EQ(o.cut, c.want_cut);
    EXPECT_DOUBLE_EQ(o.rhs, c.want_rhs);
    EXPECT_EQ(o.coef, c.want_coef_after);
    EXPECT_EQ(o.index, (std::vector<int32_t>{0, 1}));
  }
  // n = 0 touches nothing.
  double cut = 7, rhs = 7, a = 5;
  int32_t idx = 3, sense = 9;
  divbandb_strengthening_kernel_cut(&t.s, nullptr, 0, 1, &a, x.data(), nullptr, nullptr, 1, &a,
                                    &cut, &rhs, &idx, &sense, 1e-6, 0.001, nullptr, 0, 0, 0);
  EXPECT_EQ(sense, 0);
  EXPECT_EQ(cut, 7);
  EXPECT_EQ(rhs, 7);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(idx, 3);
}

// Which cuts come back: 3 x >= 2 over the integer x in [0, 2] gives x >= 1.
// At the middle of the range it is not violated: returned by a single pass
// only. A one-entry cut is taken with any positive violation.
TEST(RoundingKernel, AcceptanceRules) {
  const Col I2{0, 2, 0, 'I'};
  const std::vector<Col> cols = {I2};
  CutTestState t(one_row(cols));
  ASSERT_TRUE(t.ok);
  struct Case {
    const char* name;
    double x;
    int32_t single_pass;
    double min_violation;
    int32_t want_sense;
  };
  const Case cases[] = {
      {"not violated, single pass", 1.0, 1, 0.001, -1},
      {"not violated, every pass", 1.0, 0, 0.001, 0},
      {"one entry, violation 0.1 below the minimum", 0.9, 0, 0.5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelOut o = run_kernel(t, cols, {3}, 2, {c.x}, -1, c.single_pass, c.min_violation);
    ASSERT_EQ(o.sense, c.want_sense);
    if (o.sense == 0) continue;
    EXPECT_EQ(o.cut[0], 1);
    EXPECT_EQ(o.rhs, 1);
  }
}

// The finishing division over integer columns z1, z2 and a continuous x:
// only integral integer coefficients are divided by their common divisor
// (4 z1 + 2.5 z2 >= 2.5 divided by 2 would be 2 z1 + 1.25 z2 >= 2, which
// cuts off (0, 1)), huge coefficients leave the cut undivided, continuous
// terms are dropped first when the divided cut is violated more, and a
// right-hand side just above 0 becomes 0.
TEST(RoundingKernel, FinishingDivision) {
  const std::vector<Col> cols = {{0, 5, 0, 'I'}, {0, 5, 0, 'I'}, {0, 1, 0, 'C'}};
  CutTestState t(one_row(cols));
  ASSERT_TRUE(t.ok);
  struct Case {
    const char* name;
    std::vector<double> cut;
    double rhs;
    std::vector<double> x;
    std::vector<double> want_cut;
    double want_rhs;
  };
  const Case cases[] = {
      {"fractional integer coefficient", {4, 2.5, 0}, 2.5, {0, 0.5, 0}, {4, 2.5, 0}, 2.5},
      {"common divisor 2", {4, 6, 0}, 5, {0, 0.5, 0}, {2, 3, 0}, 3},
      {"huge coefficient", {2e8, 2, 0}, 3, {0, 0.5, 0}, {2e8, 2, 0}, 3},
      {"continuous term dropped", {4, 6, 2}, 3, {0.1, 0, 1}, {2, 3, 0}, 1},
      {"continuous term kept", {4, 6, 1}, 5, {0, 0.5, 0}, {4, 6, 1}, 5},
      {"right-hand side within the tolerance", {3, 5, 0}, 5e-7, {0, 0, 0}, {3, 5, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> coef(3, 1.0), cut = c.cut, range = {5, 5, 1};
    std::vector<int32_t> index = {0, 1, 2};
    const RoundingRow row{&t.s, nullptr, 3, c.x.data(), nullptr, nullptr, range.data(),
                          index.data(), t.s.lp.ncols, 1e-6, 1e-10, 1e-7};
    double rhs = c.rhs;
    int32_t sense = -1;
    divbandb_rounding_finish(row, coef.data(), cut.data(), &rhs, &sense);
    EXPECT_EQ(cut, c.want_cut);
    EXPECT_EQ(rhs, c.want_rhs);
    EXPECT_EQ(sense, -1);
  }
}

// Semicontinuous columns (0, or between c and u, by the binary that bounds
// them from both sides), continuous and integer, beside plain integers:
// every cut holds at every feasible point of the row. The rounding may use
// the gap between 0 and c for these columns, never for the plain ones.
TEST(RoundingKernel, SeededSemicontinuousRowsValid) {
  int cuts = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    CutLcg rs{seed};
    const int32_t n = 2 + rs.next(3);
    std::vector<Col> cols;
    std::vector<double> low(n, 0.0);  // the semicontinuous threshold, 0 for none
    for (int32_t j = 0; j < n; ++j) {
      const int kind = rs.next(4);
      if (kind == 0) {
        cols.push_back({0, static_cast<double>(1 + rs.next(3)), 0, 'I'});
      } else if (kind == 1) {
        cols.push_back({0, static_cast<double>(1 + rs.next(3)), 0, 'C'});
      } else if (kind == 2) {
        cols.push_back({0, static_cast<double>(3 + rs.next(3)), 0, 'C'});
        low[j] = 0.5 * (1 + rs.next(4));
      } else {
        cols.push_back({0, static_cast<double>(4 + rs.next(2)), 0, 'I'});
        low[j] = 2 + rs.next(2);
      }
    }
    std::vector<Col> all = cols;
    for (int32_t j = 0; j < n; ++j) all.push_back({0, 1, 0, 'B'});  // the linking binaries
    CutTestState t(one_row(all));
    ASSERT_TRUE(t.ok);
    for (int32_t j = 0; j < n; ++j)
      if (low[j] > 0.0) {
        t.ws.vub_link[j] = t.ws.var_bound_link[j] = n + j + 1;
        t.ws.var_bound_coef[j] = low[j];
      }
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<double> coef(n);
      for (double& a : coef) a = (rs.next(25) - 12) / (rs.next(3) == 0 ? 2.0 : 1.0);
      const double beta = (rs.next(41) - 20) / 2.0 + 0.25 * rs.next(2);
      const int32_t negate = rs.next(2) == 0 ? -1 : 1;
      const double sign = negate >= 1 ? -1.0 : 1.0;
      std::vector<double> x(2 * n, 0.0);
      for (int32_t j = 0; j < n; ++j) x[j] = cols[j].upper * rs.next(100) / 99.0;
      std::vector<double> row = coef;
      for (double& a : row) a *= sign;
      const KernelOut o = run_kernel(t, cols, row, sign * beta, x, negate, trial % 2, 0.001, &t.ws);
      ASSERT_EQ(o.coef, row);
      if (o.sense == 0) continue;
      ++cuts;
      // Candidate values per column: integers over their domain; continuous
      // columns at 0, c and u, and one of them where the row is tight.
      std::vector<std::vector<double>> values(n);
      for (int32_t j = 0; j < n; ++j) {
        if (cols[j].type == 'I') {
          values[j].push_back(0);
          for (double v = low[j] > 0 ? low[j] : 1; v <= cols[j].upper; v += 1) values[j].push_back(v);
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
      std::vector<double> p(n);
      while (true) {
        for (int32_t j = 0; j < n; ++j) p[j] = values[j][pos[j]];
        for (int32_t free = -1; free < n; ++free) {
          std::vector<double> q = p;
          if (free >= 0) {
            if (cols[free].type == 'I' || coef[free] == 0.0) continue;
            double rest = 0;
            for (int32_t k = 0; k < n; ++k)
              if (k != free) rest += coef[k] * q[k];
            q[free] = (beta - rest) / coef[free];
            if (!allowed(free, q[free])) continue;
          }
          double act = 0, lhs = 0;
          for (int32_t j = 0; j < n; ++j) {
            act += coef[j] * q[j];
            lhs += o.cut[j] * q[j];
          }
          if (act < beta - 1e-9) continue;
          if (o.sense < 0)
            ASSERT_GE(lhs, o.rhs - 1e-7) << "seed " << seed << " trial " << trial;
          else
            ASSERT_LE(lhs, o.rhs + 1e-7) << "seed " << seed << " trial " << trial;
        }
        int32_t c = 0;
        while (c < n && pos[c] + 1 == values[c].size()) pos[c] = 0, ++c;
        if (c == n) break;
        ++pos[c];
      }
    }
  }
  EXPECT_GT(cuts, 50);
}

// Seeded rows over small-range integers and bounded continuous columns, at
// random points, in both orientations: every cut holds at every feasible
// point (integer points enumerated; for each, the vertices of the
// continuous part of the row), and the row comes back unchanged.
TEST(RoundingKernel, SeededMixedRowsValid) {
  int cuts = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    CutLcg rs{seed};
    const int32_t n = 2 + rs.next(3);
    std::vector<Col> cols;
    for (int32_t j = 0; j < n; ++j) {
      const int kind = rs.next(4);
      if (kind == 0) cols.push_back({0, 1, 0, 'B'});
      else if (kind == 1) cols.push_back({0, static_cast<double>(2 + rs.next(3)), 0, 'I'});
      else if (kind == 2) cols.push_back({0, static_cast<double>(1 + rs.next(4)), 0, 'C'});
      else cols.push_back({0, 1e30, 0, 'C'});
    }
    CutTestState t(one_row(cols));
    ASSERT_TRUE(t.ok);
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<double> coef(n);
      for (double& a : coef) a = (rs.next(25) - 12) / (rs.next(3) == 0 ? 2.0 : 1.0);
      const double beta = (rs.next(41) - 20) / 2.0 + 0.25 * rs.next(2);
      const int32_t negate = rs.next(2) == 0 ? -1 : 1;
      const double sign = negate >= 1 ? -1.0 : 1.0;  // the row as >= in the kernel
      std::vector<double> x(n);
      for (int32_t j = 0; j < n; ++j) {
        const double top = cols[j].upper >= 1e28 ? 6.0 : cols[j].upper;
        x[j] = top * rs.next(100) / 99.0;
      }
      std::vector<double> row = coef;
      for (double& a : row) a *= sign;
      const KernelOut o = run_kernel(t, cols, row, sign * beta, x, negate, trial % 2);
      ASSERT_EQ(o.coef, row) << "seed " << seed;
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(o.index[i], i);
      if (o.sense == 0) continue;
      ++cuts;
      // Integer part enumerated; the continuous part (at most three, upper
      // bound 6 standing in for none) at the vertices of box and row.
      std::vector<int32_t> ints, conts;
      for (int32_t j = 0; j < n; ++j) (cols[j].type == 'C' ? conts : ints).push_back(j);
      auto upper = [&](int32_t j) { return cols[j].upper >= 1e28 ? 40.0 : cols[j].upper; };
      std::vector<double> p(n, 0.0);
      auto check = [&]() {
        double act = 0, lhs = 0;
        for (int32_t j = 0; j < n; ++j) {
          act += coef[j] * p[j];
          lhs += o.cut[j] * p[j];
        }
        if (act < beta - 1e-9) return;
        if (o.sense < 0)
          ASSERT_GE(lhs, o.rhs - 1e-7) << "seed " << seed << " trial " << trial;
        else
          ASSERT_LE(lhs, o.rhs + 1e-7) << "seed " << seed << " trial " << trial;
      };
      auto walk_continuous = [&]() {
        const int32_t k = static_cast<int32_t>(conts.size());
        // Corners, and for each free position the point where the row is tight.
        for (int32_t free = -1; free < k; ++free)
          for (int32_t mask = 0; mask < (1 << k); ++mask) {
            for (int32_t c = 0; c < k; ++c)
              p[conts[c]] = (mask >> c & 1) != 0 ? upper(conts[c]) : 0.0;
            if (free >= 0) {
              const int32_t j = conts[free];
              if (coef[j] == 0.0) continue;
              double rest = 0;
              for (int32_t q = 0; q < n; ++q)
                if (q != j) rest += coef[q] * p[q];
              const double v = (beta - rest) / coef[j];
              if (v < 0.0 || v > upper(j)) continue;
              p[j] = v;
            }
            check();
            if (testing::Test::HasFatalFailure()) return;
          }
      };
      std::vector<double> lo(ints.size(), 0.0);
      while (true) {
        walk_continuous();
        if (testing::Test::HasFatalFailure()) return;
        size_t c = 0;
        while (c < ints.size() && p[ints[c]] >= upper(ints[c])) p[ints[c]] = 0, ++c;
        if (c == ints.size()) break;
        p[ints[c]] += 1;
      }
    }
  }
  EXPECT_GT(cuts, 50);
}

}  // namespace
