// Bounds a column takes from the objective bounded by a cutoff, on a copy
// the presolve has already changed: columns that left sit in the objective's
// constant, and substitutions change the working costs. The cutoff row must
// be read from the working costs over the live columns only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

using presolvetest::MipWork;
using presolvetest::WorkLp;

// min 5 x0 - 3 x1 - x2 with x0 fixed at 1, x1 in [0, 10], x2 in [0, 2] and
// x1 + x2 <= 10. Under the cutoff -10, 5 - 3 x1 - x2 <= -10 gives
// x1 >= (15 - 2) / 3.
WorkLp fixed_column_model() {
  return {1, "L", {10}, {{5, 1, 1, {}}, {-3, 0, 10, {{0, 1}}}, {-1, 0, 2, {{0, 1}}}}};
}

TEST(MipImpliedFromCutoff, ReadsTheWorkingObjective) {
  struct Case {
    std::string name;
    std::function<void(MipWork&)> change;  // what the presolve did before
    double lower;                          // x1's bound from the cutoff
  } cases[] = {
      {"no column left yet", [](MipWork&) {}, (15.0 - 2.0) / 3.0},
      {"the fixed column left: its cost is in the constant only",
       [](MipWork& m) { ASSERT_EQ(mippresl_push_column_removed(&m.w, m.w.record, 0, &m.counts), 1); },
       (15.0 - 2.0) / 3.0},
      {"a substitution doubled x2's cost",
       [](MipWork& m) {
         ASSERT_EQ(mippresl_push_column_removed(&m.w, m.w.record, 0, &m.counts), 1);
         m.w.cost[2] = -2;
         m.pw.lp_.obj_dense = m.w.cost;
         m.pw.lp_.obj_flags |= BB_ROW_STALE;
       },
       (15.0 - 4.0) / 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(fixed_column_model(), {});
    c.change(m);
    ColumnBounds b{};
    mippresl_column_bounds_from_rows(&m.w, 1, 1, -10.0, &b);
    ASSERT_EQ(b.has_lower, 1);
    EXPECT_EQ(b.lower_source, BOUND_SOURCE_OBJECTIVE);
    EXPECT_NEAR(b.lower, c.lower, 1e-9);
  }
}

// The sums of the cutoff row follow a dense objective whole, with or
// without a mask of live columns.
TEST(MipImpliedFromCutoff, ObjectiveSumsFollowTheDenseCosts) {
  MipWork m(fixed_column_model(), {});
  m.w.cost[1] = -6;
  m.pw.lp_.obj_dense = m.w.cost;
  const std::vector<int32_t> live = {-1, 1, 1};
  for (const int32_t* mask : {static_cast<const int32_t*>(nullptr), live.data()}) {
    SCOPED_TRACE(mask == nullptr ? "no mask" : "mask");
    bblpdata_compute_objective_activity(&m.pw.lp_, m.w.col_lower, m.w.col_upper, nullptr,
                                        nullptr, nullptr, mask);
    const double fixed = mask == nullptr ? 5.0 : 0.0;
    // Minimum -6 * 10 - 2 (+ 5 for the fixed column), maximum 0 (+ 5).
    EXPECT_NEAR(m.pw.lp_.obj_rhs_minus_min, -(fixed - 62.0), 1e-12);
    EXPECT_NEAR(m.pw.lp_.obj_rhs_minus_max, -fixed, 1e-12);
  }
}

// A stale row is summed afresh over the live columns only: a column that
// left at 4 has its term in the right-hand side already. In x0 + x1 <= 10
// with x0 gone at 4 and x1 in [0, 1] nothing tightens, and the row's sums
// must read 10 - 4 - x1 once fresh (not 10 - 4 - 4 - x1).
TEST(MipImpliedFromCutoff, StaleRowIsSummedOverLiveColumns) {
  const WorkLp lp{1, "L", {10}, {{0, 4, 4, {{0, 1}}}, {0, 0, 1, {{0, 1}}}}};
  MipWork m(lp, {});
  ASSERT_EQ(mippresl_push_column_removed(&m.w, m.w.record, 0, &m.counts), 1);
  m.pw.lp_.row_flags[0] |= BB_ROW_STALE;
  ++m.pw.lp_.stale_rows;
  bblpdata_tighten_column_bounds(&m.pw.lp_, m.w.col_lower, m.w.col_upper, m.w.row_rhs, 0, 0.0,
                                 nullptr, nullptr, nullptr, 0, 0, 1e-7, 1e-10, m.w.col_nrows);
  EXPECT_EQ(m.w.col_upper[1], 1.0);
  ASSERT_EQ(m.pw.lp_.row_flags[0] & BB_ROW_STALE, 0);
  m.pw.expect_sums_fresh();
  EXPECT_NEAR(m.pw.lp_.rhs_minus_max[0], 5.0, 1e-12);
}

}  // namespace
