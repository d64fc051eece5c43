// Implied bounds during a probe side: the rows read, the coefficient and
// improvement thresholds, the cheapest-bound move of a column whose rows all
// stopped restricting it, and the confirmation from recomputed sums.
#include <gtest/gtest.h>

#include <vector>

#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippro.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;

struct Implied {
  int lf = 0, uf = 0;
  double lo = 0, up = 0, alo = 0, aup = 0;
  int32_t rlo = 0, rup = 0;
};

Implied implied_of(MipWork& m, int32_t c, const std::vector<int32_t>& status, double feas) {
  Implied r;
  probe_column_implied_bounds(c, &m.w, m.w.col_lower, m.w.col_upper, m.w.row_rhs, status.data(),
                              1, 1, m.w.col_lower[c], m.w.col_upper[c], &r.lf, &r.uf, &r.lo,
                              &r.up, feas, &r.alo, &r.aup, &r.rlo, &r.rup);
  return r;
}

TEST(ProbeColumnImpliedBounds, Table) {
  const struct {
    const char* name;
    WorkLp lp;
    std::vector<int32_t> ints;
    bool touched;   // row 0's status 1 (else 0)
    bool nonlinear; // column 0 carries nonlinear terms
    double feas;
    int lf, uf;
    double lo, up;
    int32_t rup;
  } cases[] = {
      {"x0 + x1 <= 9 touched: upper 9 from row 0",
       {1, "L", {9}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, true, false, 1e-7,
       0, 1, 0, 9, 0},
      {"the same row untouched is not read",
       {1, "L", {9}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, false, false, 1e-7,
       0, 0, 0, 10, -2},
      {"an implied upper within 1e-6 of the bound is not reported",
       {1, "L", {10 - 5e-7}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, true,
       false, 1e-7, 0, 0, 0, 10, -2},
      {"2e-6 below the bound it is",
       {1, "L", {10 - 2e-6}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, true,
       false, 1e-7, 0, 1, 0, 10 - 2e-6, 0},
      {"x0 - x1 >= 3 touched: lower 3",
       {1, "G", {3}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, -1}}}}}, {}, true, false, 1e-7,
       1, 0, 3, 10, -2},
      {"a coefficient of 1e-7 is below the threshold",
       {1, "L", {1e-7}, {Col{0, 0, 10, {{0, 1e-7}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, true, false,
       1e-7, 0, 0, 0, 10, -2},
      {"5e-7 above the threshold of feas_tol 1e-8, but its term at the bound is below 1e-6",
       {1, "L", {5e-7}, {Col{0, 0, 10, {{0, 5e-7}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, true, false,
       1e-8, 0, 0, 0, 10, -2},
      {"the same coefficient giving the bound 0 is read",
       {1, "L", {0}, {Col{0, 0, 10, {{0, 5e-7}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, true, false,
       1e-8, 0, 1, 0, 0, 0},
      {"every row redundant, cost 1: the upper bound moves to the lower",
       {1, "L", {100}, {Col{1, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {0}, false, false,
       1e-7, 0, 1, 0, 0, -2},
      {"every row redundant, cost -1: the lower bound moves to the upper",
       {1, "L", {100}, {Col{-1, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {0}, false, false,
       1e-7, 1, 0, 10, 10, -2},
      {"every row redundant, cost 0, continuous: moved",
       {1, "L", {100}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {}, false, false,
       1e-7, 0, 1, 0, 0, -2},
      {"every row redundant, cost 0, integer: not moved",
       {1, "L", {100}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {0}, false, false,
       1e-7, 0, 0, 0, 10, -2},
      {"every row redundant, cost 1, nonlinear terms: not moved",
       {1, "L", {100}, {Col{1, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}}, {0}, false, true,
       1e-7, 0, 0, 0, 10, -2},
  };
  for (const auto& c : cases) {
    MipWork m(c.lp, c.ints);
    std::vector<int32_t> status(m.pw.lp_.nrows, c.touched ? 1 : 0);
    std::vector<int16_t> colflags(m.pw.lp_.ncols, 0);
    int16_t* const own_flags = m.pw.lp_.col_flags;  // given back before the copy is freed
    if (c.nonlinear) {
      colflags[0] = BB_COL_NONLINEAR;
      m.pw.lp_.col_flags = colflags.data();
    }
    const Implied r = implied_of(m, 0, status, c.feas);
    EXPECT_EQ(r.lf, c.lf) << c.name;
    EXPECT_EQ(r.uf, c.uf) << c.name;
    EXPECT_NEAR(r.lo, c.lo, 1e-12) << c.name;
    EXPECT_NEAR(r.up, c.up, 1e-12) << c.name;
    EXPECT_EQ(r.rup, c.rup) << c.name;
    m.pw.lp_.col_flags = own_flags;
  }
}

// x0 + x1 <= 9 with x0 in [0, 10], x1 in [0, 1]: the fresh sums give 9.
TEST(ProbeRefineImpliedBounds, FreshSumsDecide) {
  const WorkLp lp{1, "L", {9}, {Col{0, 0, 10, {{0, 1}}}, Col{0, 0, 1, {{0, 1}}}}};
  const struct {
    const char* name;
    double stored;   // the implied upper handed in
    bool stale, doubt_cleared;
    int uf;
    double up;
  } cases[] = {
      {"drifted by 1e-8: taken from the fresh sums and marked", 9 - 1e-8, true, false, 1, 9},
      {"a bound the drift made up is replaced by the true one", 5, true, false, 1, 9},
      {"equal to the last bit: its doubt is cleared", 9 - 1.7763568394002505e-15, false, true, 1,
       9},
  };
  for (const auto& c : cases) {
    MipWork m(lp, {});
    m.pw.lp_.row_flags[0] |= BB_ROW_DOUBTFUL;
    int lf = 0, uf = 1;
    double lo = 0, up = c.stored;
    probe_refine_implied_bounds(&m.w, m.w.col_lower, m.w.col_upper, 0.0, &lf, &uf, &lo, &up, 0,
                                -2, 0, 1, 1, 10.0);
    EXPECT_EQ(uf, c.uf) << c.name;
    EXPECT_DOUBLE_EQ(up, c.up) << c.name;
    EXPECT_EQ((m.pw.lp_.row_flags[0] & BB_ROW_STALE) != 0, c.stale) << c.name;
    EXPECT_EQ((m.pw.lp_.row_flags[0] & BB_ROW_DOUBTFUL) == 0, c.doubt_cleared) << c.name;
  }
  // A bound the fresh sums do not give at all is dropped: the row no longer
  // bounds x0 once x1 is free below.
  MipWork m({1, "L", {9}, {Col{0, 0, 10, {{0, 1}}}, Col{0, -1e30, 1, {{0, 1}}}}}, {});
  int lf = 0, uf = 1;
  double lo = 0, up = 9;
  probe_refine_implied_bounds(&m.w, m.w.col_lower, m.w.col_upper, 0.0, &lf, &uf, &lo, &up, 0, -2,
                              0, 1, 1, 10.0);
  EXPECT_EQ(uf, 0);
  EXPECT_EQ(up, 10.0);
}

}  // namespace
