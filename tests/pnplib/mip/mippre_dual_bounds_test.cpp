// Dual bound tightening on small copies: the cut bound and its rounding for
// integer columns (with the integer tolerance moved), the magnitude limit,
// huge finite own bounds taken out of the row sums exactly, rows removed
// with the bounds they rest on kept, stale rows stopping a
// column, and infeasible rows (recomputed first when their sums are in
// doubt). After every step that succeeds the row sums kept incrementally
// must equal a fresh computation.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::MipWork;
using presolvetest::WorkLp;

struct DualCase {
  std::string name;
  WorkLp lp;
  std::vector<int32_t> ints;
  double intTol;
  std::function<void(MipWork&)> setup;  // may be null
  int expected;
  std::function<void(MipWork&, const std::vector<double>&, const std::vector<double>&)> check;
};

// min x + y over x + y >= b with x in [lx, 10] and y in [0, 10].
WorkLp cover(double b, double lx) {
  return {1, "G", {b}, {{1, lx, 10, {{0, 1}}}, {1, 0, 10, {{0, 1}}}}};
}

// min -x + y + z over x + y + z <= b and y + z >= 1, x, y, z in [0, 10]:
// only x has its rows on one side; x's upper bound is ux.
WorkLp packing(double b, double ux = 10) {
  return {1,
          "LG",
          {b, 1},
          {{-1, 0, ux, {{0, 1}}}, {1, 0, 10, {{0, 1}, {1, 1}}}, {1, 0, 10, {{0, 1}, {1, 1}}}}};
}

// min x + y + z over x + y >= 2e5 and x + z >= -3 with x in [0, 1e7],
// y in [0, 1e6], z in [0, 5].
WorkLp large() {
  return {1,
          "GG",
          {2e5, -3},
          {{1, 0, 1e7, {{0, 1}, {1, 1}}}, {1, 0, 1e6, {{0, 1}}}, {1, 0, 5, {{1, 1}}}}};
}

// min 3y over x - 5y <= -15.4 with x in [-2, -1] and y in [-1e20, 1e20].
WorkLp huge_free() {
  return {1, "L", {-15.4}, {{0, -2, -1, {{0, 1}}}, {3, -1e20, 1e20, {{0, -5}}}}};
}

// x + y >= 3 and x + y <= 50 (always holds) with x, y in [0, 10], no costs.
WorkLp two_sided() {
  return {1, "GL", {3, 50}, {{0, 0, 10, {{0, 1}, {1, 1}}}, {0, 0, 10, {{0, 1}, {1, 1}}}}};
}

void classify(MipWork& m) {
  BbLpData& lp = m.pw.lp_;
  ASSERT_EQ(bblpdata_classify_columns(m.pw.model(), &lp, lp.col_class, nullptr,
                                      m.w.intdata->col_to_int, nullptr, m.w.col_lower,
                                      m.w.col_upper, 0, m.w.row_rhs, nullptr),
            0);
}

TEST(MipDualBounds, EdgeCases) {
  using Kept = std::vector<double>;
  const std::vector<DualCase> cases = {
      {"continuous x in x + y >= 3 gets upper bound 3", cover(3, 0), {}, 1e-6, nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.w.col_upper[0], 3); }},
      {"integer x: bound 2.3 becomes 3", cover(2.3, 0), {0}, 1e-6, nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) {
         EXPECT_EQ(m.w.col_upper[0], 3);
         EXPECT_EQ(m.int_upper(0), 3);
       }},
      {"integer x: bound 3 stays 3", cover(3, 0), {0}, 1e-6, nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.int_upper(0), 3); }},
      {"integer x: bound -2.3 becomes -1", cover(-2.3, -10), {0}, 1e-6, nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.int_upper(0), -1); }},
      {"integer x: bound -2.7 becomes -2", cover(-2.7, -10), {0}, 1e-6, nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.int_upper(0), -2); }},
      {"integer x: lower bound 2.9999999 becomes 2", packing(22.9999999), {0}, 1e-6, nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.int_lower(0), 2); }},
      {"integer x: lower bound 3 stays 3", packing(23), {0}, 1e-6, nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.int_lower(0), 3); }},
      {"integer x: lower bound 0.0005 is within a moved integer tolerance", packing(20.0005),
       {0}, 1e-3, nullptr, 0,
       [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.int_lower(0), 0); }},
      {"a cost the rows do not oppose leaves the column to the singleton step", packing(25),
       {}, 1e-6, [](MipWork& m) { m.w.cost[0] = 1; }, 2,
       [](MipWork& m, const Kept&, const Kept&) {
         EXPECT_LT(m.w.col_nrows[0], 0);
         EXPECT_EQ(m.w.col_lower[0], 0);
         EXPECT_EQ(m.w.col_upper[0], 0);
       }},
      {"a bound of 1e5 or more is not cut; the redundant row leaves, its bounds kept", large(),
       {}, 1e-6, nullptr, 2,
       [](MipWork& m, const Kept& lo, const Kept&) {
         EXPECT_EQ(m.w.col_upper[0], 1e7);
         EXPECT_TRUE(m.pw.row_removed(1));
         EXPECT_FALSE(m.pw.row_removed(0));
         EXPECT_EQ(lo[0], 0);
         EXPECT_EQ(lo[2], 0);
       }},
      {"a stale row stops the column; rows found redundant before it still leave", large(), {},
       1e-6,
       [](MipWork& m) {
         m.w.row_rhs[0] = 1;  // the cut would now be 1, but row 0 is out of date
         m.pw.lp_.row_flags[0] |= BB_ROW_STALE;
       },
       2,
       [](MipWork& m, const Kept&, const Kept&) {
         EXPECT_EQ(m.w.col_upper[0], 1e7);
         EXPECT_TRUE(m.pw.row_removed(1));
       }},
      // A huge finite own bound sits in the stored sums; taking it back out
      // of them would lose the other terms (the cut landed at 0).
      {"upper bound cut to 3 over a lower bound of -1e20", cover(3, -1e20), {}, 1e-6, nullptr,
       1, [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.w.col_upper[0], 3); }},
      {"lower bound cut to 5 under an upper bound of 1e20", packing(25, 1e20), {}, 1e-6,
       nullptr, 1, [](MipWork& m, const Kept&, const Kept&) { EXPECT_EQ(m.w.col_lower[0], 5); }},
      {"x settles at -2; y, bounded both ways at 1e20, gets upper bound 2.68", huge_free(), {}, 1e-6,
       nullptr, 1,
       [](MipWork& m, const Kept&, const Kept&) {
         EXPECT_EQ(m.w.col_lower[0], -2);
         EXPECT_EQ(m.w.col_upper[0], -2);
         EXPECT_NEAR(m.w.col_upper[1], 2.68, 1e-12);
         EXPECT_EQ(m.w.col_lower[1], -1e20);
       }},
      {"a row that can never hold", cover(30, 0), {}, 1e-6,
       [](MipWork& m) { m.w.cost[0] = m.w.cost[1] = -1; }, -1, nullptr},
      {"a row whose sums are in doubt is recomputed before it is called infeasible",
       two_sided(), {}, 1e-6,
       [](MipWork& m) {
         m.pw.lp_.rhs_minus_max[0] = 5;  // looks like max activity 3 - 5 < 3
         m.pw.lp_.row_flags[0] |= BB_ROW_DOUBTFUL;
       },
       2,
       [](MipWork& m, const Kept&, const Kept&) {
         EXPECT_FALSE(m.pw.row_removed(0));
         EXPECT_TRUE(m.pw.row_removed(1));
       }},
      {"sums gone wrong without doubt are believed", two_sided(), {}, 1e-6,
       [](MipWork& m) { m.pw.lp_.rhs_minus_max[0] = 5; }, -1, nullptr},
  };
  for (const DualCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    m.params_.intTol = c.intTol;
    classify(m);
    if (c.setup) c.setup(m);
    const size_t n = c.lp.cols.size();
    std::vector<double> keptLower(n, -1.0), keptUpper(n, -1.0);
    std::vector<int32_t> scratch(64);
    const int r = mippre_dual_bound_tightening(&m.w, &m.params_, &m.pw.record_, &m.counts,
                                               scratch.data(), keptLower.data(),
                                               keptUpper.data());
    EXPECT_EQ(r, c.expected);
    if (r >= 0 && !(m.pw.lp_.row_flags[0] & BB_ROW_STALE)) m.pw.expect_sums_fresh();
    if (c.check) c.check(m, keptLower, keptUpper);
  }
}

// Best objective over the integer points of the copy's box satisfying its
// live rows, over its live columns with the copy's costs and constant.
double best_point(const MipWork& m, size_t n) {
  const BbLpData& lp = m.pw.lp_;
  const std::vector<double> c(m.w.cost, m.w.cost + n);
  std::vector<double> lo(m.w.col_lower, m.w.col_lower + n), up(m.w.col_upper, m.w.col_upper + n);
  for (size_t j = 0; j < n; ++j)
    if (m.w.col_nrows[j] < 0) lo[j] = up[j] = 0;
  double v = std::numeric_limits<double>::infinity();
  std::vector<double> x(lo);
  while (true) {
    bool ok = true;
    for (int32_t i = 0; i < lp.nrows && ok; ++i) {
      if (lp.row_flags[i] & BB_ROW_DROPPED) continue;
      double act = 0;
      for (int32_t e = lp.row_matrix->start[i]; e < lp.row_matrix->start[i + 1]; ++e)
        if (m.w.col_nrows[lp.row_matrix->index[e]] >= 0)
          act += lp.row_matrix->value[e] * x[lp.row_matrix->index[e]];
      const double b = m.w.row_rhs[i];
      ok = lp.row_sense[i] == BB_SENSE_L ? act <= b + 1e-9 : act >= b - 1e-9;
    }
    if (ok) {
      double obj = lp.obj_const;
      for (size_t j = 0; j < n; ++j)
        if (m.w.col_nrows[j] >= 0) obj += c[j] * x[j];
      v = std::min(v, obj);
    }
    size_t j = 0;
    while (j < n && x[j] >= up[j]) x[j] = lo[j], ++j;
    if (j == n) break;
    x[j] += 1;
  }
  return v;
}

// Seeded small integer models with one-sided rows: the tightened bounds and
// the rows left keep the optimum.
TEST(MipDualBounds, NeverLosesTheOptimum) {
  uint32_t seed = 4242;
  auto next = [&seed](int k) {
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(k));
  };
  int tightened = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + next(3), rows = 1 + next(3);
    std::vector<double> b(rows);
    std::string types;
    for (int i = 0; i < rows; ++i) {
      types += next(2) ? 'L' : 'G';
      b[i] = next(15) - 4;
    }
    std::vector<presolvetest::Col> cols;
    for (int j = 0; j < n; ++j) {
      const double lo = next(3) - 1;
      presolvetest::Col col{static_cast<double>(next(7) - 3), lo, lo + next(4), {}};
      for (int i = 0; i < rows; ++i) {
        const int a = next(7) - 3;
        if (next(3) != 0 && a != 0) col.e.push_back({i, static_cast<double>(a)});
      }
      cols.push_back(col);
    }
    size_t entries = 0;
    for (const presolvetest::Col& col : cols) entries += col.e.size();
    if (entries == 0) continue;  // a model without coefficients is refused by the load
    std::vector<int32_t> ints(n);
    for (int j = 0; j < n; ++j) ints[j] = j;
    MipWork m(WorkLp{1, types.c_str(), b, cols}, ints);
    classify(m);
    const double before = best_point(m, n);
    std::vector<int32_t> scratch(64);
    const int r = mippre_dual_bound_tightening(&m.w, &m.params_, &m.pw.record_, &m.counts,
                                               scratch.data(), nullptr, nullptr);
    if (r < 0) {
      EXPECT_EQ(before, std::numeric_limits<double>::infinity()) << "trial " << trial;
      continue;
    }
    if (r > 0) ++tightened;
    EXPECT_EQ(best_point(m, n), before) << "trial " << trial;
  }
  EXPECT_GT(tightened, 30);
}

}  // namespace
