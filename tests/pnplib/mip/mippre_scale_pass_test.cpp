// The scale pass and the unit-range shift: which columns are shifted or
// scaled (bounds, coefficients, right-hand sides, records), which rows are
// scaled up by a power of two, which tiny entries leave and which must stay
// because their column's range makes them count, and the integer columns
// that become binaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;
using presolvetest::live_row;

// Column j's entries by row, from the column-wise copy.
std::vector<double> live_column(const MipWork& m, int32_t j) {
  const BbLpData& lp = m.pw.lp_;
  // A missing entry reads as 0, so this vector alone cannot tell a dropped entry from a stored
  // zero; the tests on tiny entries also check the nonzero counters.
  std::vector<double> a(lp.nrows, 0.0);
  const LMatrix* cm = lp.col_matrix;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) a[cm->index[p]] = cm->value[p];
  return a;
}

// The old value is x = shift + factor * x'. A pure shift has factor 1 and changes the right-hand
// side; a pure scaling has shift 0 and leaves it alone, because the coefficient grows by the
// factor that the bounds shrink by.
TEST(MipScalePass, ColumnsWithALargeLowerBound) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<int32_t> ints;
    int expected;
    double lower, upper;  // column 0 afterwards
    std::vector<double> column;
    std::vector<double> rhs;
    // The two values tell the cases apart: 2000 and 1 is a shift, 0 and 1024 a scaling.
    double shift, factor;  // of the record; factor 0: no record
  };
  // For the shift of [2000, 2500] with coefficient 1e-3, the bounds become [0, 500] and the
  // right-hand side 300 - 1e-3 * 2000 = 298. For the scaling of the same bounds with coefficient
  // 1000, 1024 is the power of two at or below 2000, so the coefficient becomes 1024000 and the
  // right-hand side stays 5e6.
  const std::vector<Case> cases = {
      {"entries times L above L but moderate: left alone",
       {1, "LL", {9000, 9000}, {Col{1, 2000, 2500, {{0, 1}, {1, 2}}}}},
       {}, 0, 2000, 2500, {1, 2}, {9000, 9000}, 0, 0},
      {"small entries: shifted to start at 0",
       {1, "L", {300}, {Col{1, 2000, 2500, {{0, 1e-3}}}}},
       {}, 1, 0, 500, {1e-3}, {298}, 2000, 1},
      // Scaling divides by the power of two at or below L (2^22, 2^10,
      // 2^36), so that coefficients, bounds and the point stay exact.
      {"L above 1e6: scaled by a power of two",
       {1, "L", {2e7}, {Col{1, 5e6, 1e7, {{0, 1}}}}},
       {}, 1, 5e6 / 4194304, 1e7 / 4194304, {4194304}, {2e7}, 0, 4194304},
      {"a large entry: scaled by a power of two",
       {1, "L", {5e6}, {Col{1, 2000, 2500, {{0, 1000}}}}},
       {}, 1, 2000.0 / 1024, 2500.0 / 1024, {1024000}, {5e6}, 0, 1024},
      {"a bound that is no power of two stays exact",
       {1, "E", {-2.5e11}, {Col{1, 3124999999.9999986, 18750000000.000008, {{0, -32}}}}},
       {}, 1, 3124999999.9999986 / 2147483648.0, 18750000000.000008 / 2147483648.0,
       {-32 * 2147483648.0}, {-2.5e11}, 0, 2147483648.0},
      {"a shift that would round a large right-hand side: left alone",
       {1, "L", {1e11}, {Col{1, 2000.1, 2500, {{0, 0.3}}}}},
       {}, 0, 2000.1, 2500, {0.3}, {1e11}, 0, 0},
      {"a shift whose rounding stays far below the tolerance",
       {1, "L", {1e5}, {Col{1, 2000.1, 2500, {{0, 0.3}}}}},
       {}, 1, 0, 2500 - 2000.1, {0.3}, {1e5 - 0.3 * 2000.1}, 2000.1, 1},
      {"an integer column is left to the integer passes",
       {1, "L", {300}, {Col{1, 2000, 2500, {{0, 1e-3}}}}},
       {0}, 0, 2000, 2500, {1e-3}, {300}, 0, 0},
      {"a lower bound of 1e3 is not above it",
       {1, "L", {300}, {Col{1, 1000, 2500, {{0, 1e-3}}}}},
       {}, 0, 1000, 2500, {1e-3}, {300}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    EXPECT_EQ(mippre_scale_pass(&m.w, &m.pw.record_, &m.counts, &m.params_), c.expected);
    EXPECT_DOUBLE_EQ(m.w.col_lower[0], c.lower);
    EXPECT_DOUBLE_EQ(m.w.col_upper[0], c.upper);
    const std::vector<double> col = live_column(m, 0);
    // The length of the expected column is also the number of rows that are checked.
    for (size_t i = 0; i < c.column.size(); ++i) {
      EXPECT_DOUBLE_EQ(col[i], c.column[i]) << "row " << i;
      // The matrix is held both by columns and by rows, and a change written to just one of them
      // would make later passes disagree.
      EXPECT_DOUBLE_EQ(live_row(m, static_cast<int32_t>(i))[0], c.column[i]) << "row " << i;
      EXPECT_DOUBLE_EQ(m.w.row_rhs[i], c.rhs[i]) << "row " << i;
    }
    const PresolveRecord& rec = m.pw.record_;
    if (c.factor == 0) {
      EXPECT_EQ(rec.int_count, 0);
      continue;
    }
    // The sizes are asserted first because the lines below index both stacks; a failure here ends
    // the whole test, not just this case.
    ASSERT_EQ(rec.int_count, 2);
    ASSERT_EQ(rec.real_count, 2);
    EXPECT_EQ(rec.int_stack[0], 0);
    // The kind lies above the column number, so whoever undoes the stack from its top learns first
    // how to read the rest.
    EXPECT_EQ(rec.int_stack[1], POSTSOLVE_SCALE_SHIFT);
    EXPECT_EQ(rec.real_stack[0], c.shift);
    EXPECT_EQ(rec.real_stack[1], c.factor);
  }
}

// Here 1 means the row was scaled, 2 that an entry left, and 0 that nothing changed.
TEST(MipScalePass, SmallRowsAndTinyEntries) {
  struct Case {
    std::string name;
    WorkLp lp;
    int expected;
    std::vector<double> row;  // row 0 afterwards, by column
    double rhs;
    int32_t nonzeros_dropped;
    // It replaces a coefficient of 1 in place, so the entry still counts as a nonzero when the
    // pass starts.
    double tiny = 0;  // written as column 0's entry after the build, which would drop it
  };
  // This is 2^36. In the scaled cases below the factor is the smallest power of two that lifts
  // both the largest coefficient and the right-hand side to at least 100: 2e-9 * 2^36 is about
  // 137, 0.5 * 256 = 128 and 2 * 64 = 128. A power of two changes no digits of the values.
  const double s36 = 68719476736.0;
  // What matters for a tiny entry is its size times the range of its column. 1e-11 over [0, 10]
  // moves the row by at most 1e-10 and leaves; over [0, 1e6] it moves it by 1e-5, far above the
  // feasibility tolerance 1e-7, and stays. Likewise 1e-15 over [0, 1e9] still amounts to 1e-6.
  const std::vector<Case> cases = {
      {"a row of tiny coefficients is scaled by a power of two",
       {1, "L", {5e-9}, {Col{1, 0, 1, {{0, 1e-9}}}, Col{1, 0, 1, {{0, 2e-9}}}}},
       1, {1e-9 * s36, 2e-9 * s36}, 5e-9 * s36, 0},
      {"the right-hand side raises the factor",
       {1, "L", {0.5}, {Col{1, 0, 1, {{0, 1e-9}}}, Col{1, 0, 1, {{0, 2}}}}},
       1, {1e-9 * 256, 2 * 256}, 0.5 * 256, 0},
      {"coefficients of 1e-8 and more are left",
       {1, "L", {5}, {Col{1, 0, 1, {{0, 1e-8}}}, Col{1, 0, 1, {{0, 2}}}}},
       0, {1e-8, 2}, 5, 0},
      {"a right-hand side of 100 keeps the row",
       {1, "L", {100}, {Col{1, 0, 1, {{0, 1e-9}}}, Col{1, 0, 1, {{0, 2}}}}},
       0, {1e-9, 2}, 100, 0},
      {"an entry below 1e-14 of a short column leaves",
       {1, "L", {5}, {Col{1, 0, 10, {{0, 1}}}, Col{1, 0, 1, {{0, 2}}}}},
       2, {0, 2}, 5, 1, 1e-15},
      {"an entry below 1e-14 of a column reaching 1e9 stays and the row is scaled",
       {1, "L", {5}, {Col{1, 0, 1e9, {{0, 1}}}, Col{1, 0, 1, {{0, 2}}}}},
       1, {1e-15 * 64, 2 * 64}, 5 * 64, 0, 1e-15},
      {"an entry up to the zero tolerance leaves when its column is short",
       {1, "L", {500}, {Col{1, 0, 10, {{0, 1e-11}}}, Col{1, 0, 1, {{0, 2}}}}},
       2, {0, 2}, 500, 1},
      {"the same entry stays when its column reaches 1e6",
       {1, "L", {500}, {Col{1, 0, 1e6, {{0, 1e-11}}}, Col{1, 0, 1, {{0, 2}}}}},
       0, {1e-11, 2}, 500, 0},
      {"a fixed column's tiny entry neither leaves nor counts",
       {1, "L", {5}, {Col{1, 3, 3, {{0, 1e-11}}}, Col{1, 0, 1, {{0, 2}}}}},
       0, {1e-11, 2}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, {});
    // The expected results depend on these two tolerances, so they are set here instead of relying
    // on the defaults.
    m.params_.zeroTol = 1e-10;
    m.params_.feasTol = 1e-7;
    if (c.tiny != 0) {
      BbLpData& lp = m.pw.lp_;
      // Both writes must hit the same matrix entry, row 0 and column 0, which is the first one in
      // either copy.
      lp.row_matrix->value[lp.row_matrix->start[0]] = c.tiny;
      lp.col_matrix->value[lp.col_matrix->start[0]] = c.tiny;
    }
    const int32_t nnz = m.counts.nonzeros;
    const int32_t nrows0 = m.w.col_nrows[0];
    EXPECT_EQ(mippre_scale_pass(&m.w, &m.pw.record_, &m.counts, &m.params_), c.expected);
    const std::vector<double> row = live_row(m, 0);
    for (int32_t j = 0; j < 2; ++j) {
      EXPECT_DOUBLE_EQ(row[j], c.row[j]) << "column " << j;
      EXPECT_DOUBLE_EQ(live_column(m, j)[0], c.row[j]) << "column " << j;
    }
    EXPECT_DOUBLE_EQ(m.w.row_rhs[0], c.rhs);
    EXPECT_EQ(m.counts.nonzeros, nnz - c.nonzeros_dropped);
    EXPECT_EQ(m.w.col_nrows[0], nrows0 - c.nonzeros_dropped);
    // Scaling and dropping both alter coefficients behind the kept row sums, so the row has to be
    // flagged for recomputation.
    if (c.expected != 0) {
      EXPECT_NE(m.pw.lp_.row_flags[0] & BB_ROW_STALE, 0);
    }
  }
}

TEST(MipUnitRangeShift, IntegerColumnsOnTwoValues) {
  struct Case {
    std::string name;
    double l, u;
    int expected;
    double shift;  // 0: untouched
  };
  const std::vector<Case> cases = {
      {"[3, 4] becomes a binary", 3, 4, 1, 3},
      {"[-1, 0] becomes a binary", -1, 0, 1, -1},
      {"[0, 1] is one already", 0, 1, 0, 0},
      {"[3, 5] has three values", 3, 5, 0, 0},
      {"[3, 3] is fixed", 3, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 2x + 3y <= 20 and x - y >= -4, cost 5x + y.
    MipWork m({1, "LG", {20, -4}, {Col{5, c.l, c.u, {{0, 2}, {1, 1}}}, Col{1, 0, 4, {{0, 3}, {1, -1}}}}},
              {0, 1});
    // Both values are taken before the pass, since the checks below measure the change it makes.
    const int32_t bins = m.counts.bin_cols;
    const double obj = m.pw.lp_.obj_const;
    EXPECT_EQ(mippre_shift_unit_range_integers(&m.w, &m.params_, &m.pw.record_, &m.counts),
              c.expected);
    // With x = x' + g, the case [3, 4] gives right-hand sides 20 - 6 = 14 and -4 - 3 = -7 and adds
    // 15 to the objective constant. For untouched columns g is 0, and the same lines check that
    // nothing moved.
    const double g = c.shift;
    EXPECT_EQ(m.w.row_rhs[0], 20 - 2 * g);
    EXPECT_EQ(m.w.row_rhs[1], -4 - g);
    EXPECT_EQ(m.pw.lp_.obj_const, obj + 5 * g);
    EXPECT_EQ(m.w.col_lower[0], c.l - g);
    EXPECT_EQ(m.w.col_upper[0], c.u - g);
    EXPECT_EQ(m.int_lower(0), c.l - g);
    EXPECT_EQ(m.int_upper(0), c.u - g);
    EXPECT_EQ(m.w.col_flag[1], 0);  // y on [0, 4] is untouched
    const PresolveRecord& rec = m.pw.record_;
    if (c.expected == 0) {
      EXPECT_EQ(rec.int_count, 0);
      EXPECT_EQ(m.counts.bin_cols, bins);
      continue;
    }
    EXPECT_EQ(m.w.col_flag[0], 1);
    EXPECT_EQ(m.counts.bin_cols, bins + 1);
    ASSERT_EQ(rec.int_count, 2);
    // Unlike the scale pass's record, this one holds a single real value, as there is no factor.
    ASSERT_EQ(rec.real_count, 1);
    EXPECT_EQ(rec.int_stack[0], 0);
    EXPECT_EQ(rec.int_stack[1], POSTSOLVE_SHIFT);
    EXPECT_EQ(rec.real_stack[0], g);
    m.pw.expect_sums_fresh();
  }
}

TEST(MipUnitRangeShift, AFullUndoStackStopsThePass) {
  MipWork m({1, "L", {20}, {Col{5, 3, 4, {{0, 2}}}}}, {0});
  mippresl_fail_growth_after(1);
  // With the count at the capacity, the next push has to grow the stack, and that growth is made
  // to fail.
  m.pw.record_.int_count = m.pw.record_.int_cap;
  const int r = mippre_shift_unit_range_integers(&m.w, &m.params_, &m.pw.record_, &m.counts);
  // The failure switch outlives this test's objects, so it is turned off before the checks.
  mippresl_fail_growth_after(0);
  EXPECT_EQ(r, 3);
  // The bound is still 3: when the undo step cannot be stored, the column must not have been
  // shifted, or the solution could not be mapped back.
  EXPECT_EQ(m.w.col_lower[0], 3);
}

}  // namespace
