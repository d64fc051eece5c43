// Implied-bound propagation: continuous passes (candidate limits, crossing,
// fixing at the midpoint, relaxing huge bounds), integer rounding with its
// tolerance, the cut-off row, and the sums staying exact after every pass.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "bnb/bnb_test_model.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "quorv.h"

namespace {

using bnbtest::Col;
using bnbtest::Lp;
using bnbtest::ModelHolder;
using bnbtest::Row;

// The LP copy and integer data of a loaded model with its sums computed.
struct Prop {
  ModelHolder h;
  BbLpData lp{};
  BbIpData ip{};
  std::vector<double> rhs;
  explicit Prop(const Lp& model) {
    EXPECT_EQ(bnbtest::load(h.get(), model), 0);
    EXPECT_EQ(bblpdata_build(h.get(), 1, 1, &lp, 0, 0, 0, 1e-10, 0, 0), 0);
    EXPECT_EQ(bbipdata_build(h.get(), &lp, 0, 0, 0, 1e-10, 1e-6, &ip, 1, nullptr), 0);
    rhs.assign(lp.nrows + 1, 0.0);
    bblpdata_compute_activities(&lp, h.get(), rhs.data(), 0, lp.lower, lp.upper, ip.col_to_int,
                                ip.int_lower, ip.int_upper);
    QVgetLPData(h.get(), nullptr, nullptr, nullptr, rhs.data(), nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr);
  }
  ~Prop() {
    bbipdata_free(&ip);
    bblpdata_free(&lp);
  }
  int continuous_pass(int relax = 0, int use_cutoff = 0, double cutoff = 0) {
    return bblpdata_tighten_column_bounds(&lp, lp.lower, lp.upper, rhs.data(), use_cutoff, cutoff,
                                          ip.col_to_int, ip.int_lower, ip.int_upper, 0, relax,
                                          1e-6, 1e-6, nullptr);
  }
  // Every row's sums against a recomputation from the current bounds.
  void expect_sums_exact() {
    for (int32_t i = 0; i < lp.nrows; ++i) {
      if (lp.row_flags[i] & 0x02) continue;
      int32_t t, xf, nf;
      double mx, mn, coef;
      bblpdata_row_activity_sums(&lp, rhs.data(), lp.lower, lp.upper, ip.col_to_int, ip.int_lower,
                                 ip.int_upper, i, nullptr, -1, &t, &xf, &nf, &mx, &mn, &coef);
      EXPECT_EQ(lp.min_finite[i], nf) << "row " << i;
      EXPECT_EQ(lp.max_finite[i], xf) << "row " << i;
      EXPECT_NEAR(lp.rhs_minus_min[i], mn, 1e-9) << "row " << i;
      EXPECT_NEAR(lp.rhs_minus_max[i], mx, 1e-9) << "row " << i;
    }
  }
};

TEST(ImpliedBounds, ContinuousCandidates) {
  struct Case {
    const char* what;
    double y_lower;
    double rhs;
    double x_upper;  // expected
  };
  const Case cases[] = {
      {"x + y <= 10, y >= 2", 2.0, 10.0, 8.0},
      {"y without a lower bound", -1e30, 10.0, 100.0},
      {"candidate 2e8 beyond the range", 0.0, 2e8, 100.0},
  };
  for (const Case& cs : cases) {
    Lp lp;
    lp.cols = {{0, 100}, {cs.y_lower, 50}};
    lp.rows = {{'L', cs.rhs, {{0, 1}, {1, 1}}}};
    if (cs.rhs == 2e8) lp.cols[0].upper = 1e30;
    Prop p(lp);
    p.continuous_pass();
    EXPECT_EQ(p.lp.upper[0], cs.rhs == 2e8 ? 1e30 : cs.x_upper) << cs.what;
    p.expect_sums_exact();
  }
}

TEST(ImpliedBounds, NearlyCrossingBoundsFixAtTheMidpoint) {
  Lp lp;
  lp.cols = {{0, 10}};
  lp.rows = {{'G', 3.0000001, {{0, 1}}}, {'L', 2.9999999, {{0, 1}}}};
  Prop p(lp);
  EXPECT_EQ(p.continuous_pass(), 1);
  EXPECT_NEAR(p.lp.lower[0], 3.0, 1e-15);
  EXPECT_EQ(p.lp.lower[0], p.lp.upper[0]);
  p.expect_sums_exact();
}

TEST(ImpliedBounds, FixingWithOneCandidateKeepsTheSumsExact) {
  // Only the lower side has a candidate; the upper bound moves to it too
  // and the sums follow it.
  Lp lp;
  lp.cols = {{0, 3.0000002}, {0, 1}};
  lp.rows = {{'G', 3.0000001, {{0, 1}}}, {'L', 9, {{0, 1}, {1, 2}}}};
  Prop p(lp);
  EXPECT_EQ(p.continuous_pass(), 1);
  EXPECT_EQ(p.lp.lower[0], p.lp.upper[0]);
  EXPECT_LT(p.lp.upper[0], 3.0000002);
  p.expect_sums_exact();
}

// With a candidate on one side only, the column is fixed at the value its
// row implies, not at the midpoint with its own bound on the other side:
// at 1.875e10 that midpoint lies 4e-6 beyond the row, far outside the
// rows' feasibility tolerance, and the model reads infeasible.
TEST(ImpliedBounds, OneSidedFixTakesTheImpliedValue) {
  struct Case {
    const char* what;
    Col col;
    Row row;
    double fixed;
  };
  const Case cases[] = {
      {"32 x >= 6e11, x <= 1.875e10 + 8e-6", {3e9, 18750000000.000008}, {'G', 6e11, {{0, 32}}},
       1.875e10},
      {"x <= 2.9999999, x >= 2.9999998", {2.9999998, 10}, {'L', 2.9999999, {{0, 1}}}, 2.9999999},
      {"x >= 3.0000001, x <= 3.0000002", {0, 3.0000002}, {'G', 3.0000001, {{0, 1}}}, 3.0000001},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {c.col};
    lp.rows = {c.row};
    Prop p(lp);
    EXPECT_EQ(p.continuous_pass(), 1) << c.what;
    EXPECT_EQ(p.lp.lower[0], c.fixed) << c.what;
    EXPECT_EQ(p.lp.upper[0], c.fixed) << c.what;
    p.expect_sums_exact();
  }
}

TEST(ImpliedBounds, CrossingBoundsAreInfeasible) {
  Lp lp;
  lp.cols = {{0, 10}};
  lp.rows = {{'G', 3.1, {{0, 1}}}, {'L', 2.9, {{0, 1}}}};
  Prop p(lp);
  EXPECT_EQ(p.continuous_pass(), -1);
}

TEST(ImpliedBounds, HighLowerBoundIsNeverTightened) {
  // x - y >= 0 with y in [2e8, 3e8] implies x >= 2e8; a lower bound already
  // at 1e8 stays.
  for (double x_lower : {1e8, 9e7}) {
    Lp lp;
    lp.cols = {{x_lower, 1e9}, {2e8, 3e8}};
    lp.rows = {{'G', 0, {{0, 1}, {1, -1}}}};
    Prop p(lp);
    p.continuous_pass();
    EXPECT_EQ(p.lp.lower[0], x_lower == 1e8 ? 1e8 : 2e8) << x_lower;
  }
}

TEST(ImpliedBounds, RelaxHugeBounds) {
  Lp lp;
  lp.cols = {{0, 1e20}, {0, 1}};
  lp.rows = {{'L', 5, {{0, 1}, {1, 1}}}};
  Prop p(lp);
  EXPECT_EQ(p.continuous_pass(1), 1);
  EXPECT_EQ(p.lp.upper[0], 1e30);
  p.expect_sums_exact();
}

TEST(ImpliedBounds, IntegerRounding) {
  struct Case {
    double rhs;
    int32_t upper;
  };
  const Case cases[] = {{4.99995, 5}, {4.9, 4}, {4.0, 4}};
  for (const Case& cs : cases) {
    Lp lp;
    lp.cols = {{0, 100, 0, 'I'}, {0, 1}};
    lp.rows = {{'L', cs.rhs, {{0, 1}, {1, 1}}}};
    Prop p(lp);
    const int r = bblpdata_tighten_column(0, &p.lp, nullptr, 0, 1e-6, 0, 0, p.ip.col_to_int,
                                          p.ip.int_lower, p.ip.int_upper, p.rhs.data(), p.lp.lower,
                                          p.lp.upper, nullptr, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(p.ip.int_upper[0], cs.upper) << cs.rhs;
    EXPECT_EQ(p.lp.upper[0], cs.upper) << cs.rhs;
    p.expect_sums_exact();
  }
}

TEST(ImpliedBounds, IntegerPassFixesAndCrosses) {
  // 2x >= 3 and x <= 2: x in [2, 2] after rounding, one fixing side.
  Lp lp;
  lp.cols = {{0, 10, 0, 'I'}, {0, 10, 0, 'I'}};
  lp.rows = {{'G', 3, {{0, 2}}}, {'L', 2, {{0, 1}}}, {'G', 1.2, {{1, 1}}}, {'L', 1.8, {{1, 1}}}};
  Prop p(lp);
  int32_t fixed = -1;
  std::vector<double> scratch(p.lp.nrows + 2 * p.lp.ncols);
  const int r = bblpdata_tighten_and_store_bounds(
      &p.lp, nullptr, 0, p.ip.nint, 1e-6, 0, 0, p.ip.int_list, p.ip.col_to_int, p.ip.int_lower,
      p.ip.int_upper, p.rhs.data(), p.lp.lower, p.lp.upper, scratch.data(), nullptr, &fixed, 1, 0);
  // Column 1 rounds to [2, 1]: crossing.
  EXPECT_EQ(r, -1);
  EXPECT_EQ(p.ip.int_lower[0], 2);
  EXPECT_EQ(p.ip.int_upper[0], 2);
  EXPECT_EQ(fixed, 1);
}

TEST(ImpliedBounds, IntegerPassReadsAndWritesTheModel) {
  // Without bound arrays the pass reads the model's; with write_model the
  // tightened bound reaches the model.
  Lp lp;
  lp.cols = {{0, 10, 0, 'I'}, {0, 1}};
  lp.rows = {{'L', 3.5, {{0, 1}, {1, 1}}}};
  Prop p(lp);
  std::vector<double> scratch(p.lp.nrows + 2 * p.lp.ncols);
  int32_t fixed = -1;
  EXPECT_EQ(bblpdata_tighten_and_store_bounds(&p.lp, p.h.get(), 0, p.ip.nint, 1e-6, 0, 0,
                                              p.ip.int_list, p.ip.col_to_int, p.ip.int_lower,
                                              p.ip.int_upper, nullptr, nullptr, nullptr,
                                              scratch.data(), nullptr, &fixed, 0, 1),
            1);
  EXPECT_EQ(p.ip.int_upper[0], 3);
  EXPECT_EQ(fixed, 0);
  double u[2];
  QVgetLPData(p.h.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, u);
  EXPECT_EQ(u[0], 3.0);
  EXPECT_EQ(p.lp.upper[0], 10.0);  // write_doubles off
  p.expect_sums_exact();
}

TEST(ImpliedBounds, RoundedBoundsBeyond32BitsTightenNothing) {
  // x integer without an upper bound; x >= 3e9 cannot be stored.
  Lp lp;
  lp.cols = {{0, 1e30, 0, 'I'}, {0, 1}};
  lp.rows = {{'G', 3e9, {{0, 1}, {1, 1}}}};
  Prop p(lp);
  ASSERT_EQ(p.ip.int_upper[0], INT_MAX);
  const int r = bblpdata_tighten_column(0, &p.lp, nullptr, 0, 1e-6, 0, 0, p.ip.col_to_int,
                                        p.ip.int_lower, p.ip.int_upper, p.rhs.data(), p.lp.lower,
                                        p.lp.upper, nullptr, 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(p.ip.int_lower[0], 0);
}

TEST(ImpliedBounds, CutoffRow) {
  // Minimise 2x + y with x, y in [0, 10] and a cutoff of 6: x <= 3.
  Lp lp;
  lp.cols = {{0, 10, 2.0}, {0, 10, 1.0}};
  lp.rows = {{'L', 100, {{0, 1}, {1, 1}}}};
  Prop p(lp);
  EXPECT_EQ(p.continuous_pass(0, 1, 6.0), 1);
  EXPECT_EQ(p.lp.upper[0], 3.0);
  EXPECT_EQ(p.lp.upper[1], 6.0);
  // Maximisation: 2x + y >= 26 forces x >= 8 with y <= 10.
  Lp mx = lp;
  mx.sense = -1;
  Prop q(mx);
  EXPECT_EQ(q.continuous_pass(0, 1, 26.0), 1);
  EXPECT_EQ(q.lp.lower[0], 8.0);
  EXPECT_EQ(q.lp.lower[1], 6.0);
}

}  // namespace

namespace {

// A bound of -1e20 is finite in the sums, so the sides hold the column's own
// huge term; the candidate left after taking it out again is rounding noise
// unless it is checked against fresh sums, even from a source whose check
// would otherwise be skipped (the cut-off row, a long row).
TEST(ImpliedBounds, CandidateAfterAHugeOwnTermIsCheckedFresh) {
  struct Case {
    const char* what;
    bool long_row;
    double want_upper;
  };
  const Case cases[] = {
      {"cut-off row 3x - y <= -10, y in [0, 50]", false, 40.0 / 3.0},
      {"60-entry row x + sum y <= 100, y in [0, 1]", true, 100.0},
  };
  for (const Case& c : cases) {
    Lp lp;
    lp.cols = {{-1e20, 1e20, 3.0}};
    if (c.long_row) {
      Row r{'L', 100, {{0, 1}}};
      for (int k = 1; k < 60; ++k) {
        lp.cols.push_back({0, 1});
        r.entries.push_back({k, 1});
      }
      lp.rows = {r};
    } else {
      lp.cols.push_back({0, 50, -1.0});
      lp.rows = {{'L', 1000, {{0, 1}, {1, 1}}}};
    }
    Prop p(lp);
    p.continuous_pass(0, c.long_row ? 0 : 1, -10.0);
    EXPECT_NEAR(p.lp.upper[0], c.want_upper, 1e-9) << c.what;
    p.expect_sums_exact();
  }
}

}  // namespace
