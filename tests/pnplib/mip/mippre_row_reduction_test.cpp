// The MIP presolve's row pass on small hand-built copies: redundant, free
// and infeasible rows, singleton rows turned into (rounded) bounds, and the
// probing mode's bound copies. After every pass that succeeds, the row sums
// kept incrementally must equal a fresh computation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mip_work.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::MipWork;
using presolvetest::WorkLp;

// A case builds a fresh copy from lp, lets setup alter it, runs the pass once and compares the
// return value exactly. In these cases 0 means nothing changed, 1 that rows left or bounds moved,
// 2 that a column left too, and a negative value is -1 minus the number of the infeasible row.
struct RowCase {
  std::string name;
  WorkLp lp;
  std::vector<int32_t> ints;
  // Rounding does not simply follow this value: with 1e-3, x <= 2.9999 is only 1e-4 short of 3 and
  // must still give upper bound 2.
  double intTol;
  std::function<void(MipWork&)> setup;  // may be null
  int expected;
  std::function<void(MipWork&)> check;  // may be null
};

// One row over one column x with bounds [l, u].
WorkLp one_column(const char* type, double b, double a, double l, double u) {
  // The leading 1 is the objective sense; the column also has cost 1, and its single entry a lies
  // in row 0.
  return {1, type, {b}, {{1, l, u, {{0, a}}}}};
}

// Column 0 leaves the copy at value 0 and the row's sums go stale, leaving
// row 0 with no live term and right-hand side b.
std::function<void(MipWork&)> empty_row(double b) {
  // b is captured by value because the returned function runs long after empty_row has ended.
  return [b](MipWork& m) {
    // A negative row count marks a column as gone, while 0 means a live column that no row uses.
    m.w.col_nrows[0] = -1;
    m.w.row_rhs[0] = b;
    // The sums were built with column 0 still in the row, so without the flag the pass would judge
    // the row by that old range.
    m.pw.lp_.row_flags[0] |= BB_ROW_STALE;
  };
}

// The comparison is exact on purpose: a rounded bound must be the integer itself, not a value
// close to it.
void expect_bounds(MipWork& m, int32_t j, double lo, double up) {
  EXPECT_EQ(m.w.col_lower[j], lo);
  EXPECT_EQ(m.w.col_upper[j], up);
}

TEST(MipRowReduction, EdgeCases) {
  const std::vector<RowCase> cases = {
      {"an empty equality row within F leaves", one_column("E", 0, 1, 0, 5), {}, 1e-6,
       empty_row(5e-8), 1, [](MipWork& m) { EXPECT_TRUE(m.pw.row_removed(0)); }},
      {"an empty equality row beyond F is infeasible", one_column("E", 0, 1, 0, 5), {}, 1e-6,
       empty_row(1e-3), -1, nullptr},
      {"x <= 5 with upper bound 3 changes no bound but leaves", one_column("L", 5, 1, 0, 3), {},
       1e-6, nullptr, 1,
       [](MipWork& m) {
         // The row goes although it tightens nothing, since 5 is weaker than the bound 3; column 0
         // stays live with a row count of 0.
         EXPECT_TRUE(m.pw.row_removed(0));
         expect_bounds(m, 0, 0, 3);
         EXPECT_EQ(m.w.col_nrows[0], 0);
         EXPECT_EQ(m.counts.rows, 0);
       }},
      {"2x = 6 fixes an integer x at 3; row and column leave", one_column("E", 6, 2, 0, 10), {0},
       1e-6, nullptr, 2,
       [](MipWork& m) {
         expect_bounds(m, 0, 3, 3);
         // Integer columns carry a second pair of bounds, which has to move together with
         // col_lower and col_upper.
         EXPECT_EQ(m.int_lower(0), 3);
         EXPECT_EQ(m.int_upper(0), 3);
         EXPECT_LT(m.w.col_nrows[0], 0);
         EXPECT_EQ(m.counts.cols, 0);
         // The next line reads the top of the stack, so an empty record must end the test here.
         ASSERT_GT(m.pw.record_.int_count, 0);
         EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_FIX_INT);
       }},
      {"2x = 5 has no integer point", one_column("E", 5, 2, 0, 10), {0}, 1e-6, nullptr, -1,
       nullptr},
      {"2x = 5 fixes a continuous x at 2.5", one_column("E", 5, 2, 0, 10), {}, 1e-6, nullptr, 2,
       [](MipWork& m) {
         // 5 / 2 = 2.5 is kept for a continuous column, and the record kind differs from that of
         // an integer fixing.
         expect_bounds(m, 0, 2.5, 2.5);
         EXPECT_EQ(m.pw.record_.int_stack[m.pw.record_.int_count - 1], POSTSOLVE_FIX_VALUE);
       }},
      {"x >= 2.9999995 gives lower bound 3", one_column("G", 2.9999995, 1, 0, 10), {0}, 1e-6,
       nullptr, 1, [](MipWork& m) { expect_bounds(m, 0, 3, 10); }},
      {"x >= 2.4 gives lower bound 3", one_column("G", 2.4, 1, 0, 10), {0}, 1e-6, nullptr, 1,
       [](MipWork& m) {
         // 2 misses the row by 0.4, so the bound goes up to 3; at 2.0000005 the miss is only 5e-7
         // and 2 is accepted.
         expect_bounds(m, 0, 3, 10);
         EXPECT_EQ(m.int_lower(0), 3);
       }},
      {"x >= 2.0000005 holds at 2", one_column("G", 2.0000005, 1, 0, 10), {0}, 1e-6, nullptr, 1,
       [](MipWork& m) { expect_bounds(m, 0, 2, 10); }},
      {"-x <= -2.4 is a lower bound 3 too", one_column("L", -2.4, -1, 0, 10), {0}, 1e-6, nullptr,
       1, [](MipWork& m) { expect_bounds(m, 0, 3, 10); }},
      {"x <= 2.9999995 holds at 3", one_column("L", 2.9999995, 1, 0, 10), {0}, 1e-6, nullptr, 1,
       [](MipWork& m) {
         expect_bounds(m, 0, 0, 3);
         EXPECT_EQ(m.int_upper(0), 3);
       }},
      {"x <= 2.9999 with a wide INTTOL does not hold at 3", one_column("L", 2.9999, 1, 0, 10),
       {0}, 1e-3, nullptr, 1, [](MipWork& m) { expect_bounds(m, 0, 0, 2); }},
      {"an upper bound just below the lower bound fixes x", one_column("L", 0.99999995, 1, 1, 5),
       {}, 1e-6, nullptr, 2,
       [](MipWork& m) {
         // The new upper bound lies 5e-8 below the lower bound 1, and x is fixed at the old bound
         // 1 rather than at 0.99999995.
         expect_bounds(m, 0, 1, 1);
         EXPECT_LT(m.w.col_nrows[0], 0);
       }},
      {"an upper bound well below the lower bound is infeasible", one_column("L", 0.9, 1, 1, 5),
       {}, 1e-6, nullptr, -1, nullptr},
      {"a lower bound just above the upper bound fixes x", one_column("G", 5.00000005, 1, 0, 5),
       {}, 1e-6, nullptr, 2, [](MipWork& m) { expect_bounds(m, 0, 5, 5); }},
      {"2x + 3y <= 20 over [0, 2] is redundant",
       {1, "L", {20}, {{1, 0, 2, {{0, 2}}}, {1, 0, 2, {{0, 3}}}}}, {}, 1e-6, nullptr, 1,
       [](MipWork& m) {
         // The largest possible left side is 2*2 + 3*2 = 10, which never reaches 20.
         EXPECT_TRUE(m.pw.row_removed(0));
         EXPECT_EQ(m.w.col_nrows[0], 0);
         EXPECT_EQ(m.counts.nonzeros, 0);
       }},
      {"x + y >= 5 over [0, 2] is infeasible in its own row",
       {1, "LG", {100, 5}, {{1, 0, 2, {{0, 1}, {1, 1}}}, {1, 0, 2, {{0, 1}, {1, 1}}}}}, {}, 1e-6,
       nullptr, -2, nullptr},
      {"a free row leaves first (the two columns left in row 1 then merge)",
       {1, "NL", {0, 3}, {{1, 0, 5, {{0, 1}, {1, 1}}}, {1, 0, 5, {{0, 1}, {1, 1}}}}}, {}, 1e-6,
       nullptr, 2,
       [](MipWork& m) {
         EXPECT_TRUE(m.pw.row_removed(0));
         EXPECT_FALSE(m.pw.row_removed(1));
         // Both columns have cost 1 and coefficient 1 in row 1, so one absorbs the other; column 0
         // is the one that stays.
         EXPECT_EQ(m.w.col_nrows[0], 1);
       }},
      {"a two-column equality goes to the doubleton step",
       {1, "E", {4}, {{1, 0, 5, {{0, 1}}}, {2, 0, 5, {{0, 1}}}}}, {}, 1e-6, nullptr, 2,
       [](MipWork& m) {
         EXPECT_TRUE(m.pw.row_removed(0));
         EXPECT_EQ(m.counts.cols, 1);
       }},
      {"without the elimination bit the equality stays",
       {1, "E", {4}, {{1, 0, 4, {{0, 1}}}, {1, 0, 2, {{0, 2}}}}}, {0, 1}, 1e-6,
       [](MipWork& m) { m.w.level &= ~MIPPRE_LEVEL_ELIMINATION; }, 0,
       [](MipWork& m) { EXPECT_FALSE(m.pw.row_removed(0)); }},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    m.params_.intTol = c.intTol;
    m.w.level = MIPPRE_LEVEL_DEFAULT;
    if (c.setup) c.setup(m);
    std::vector<int32_t> list(8, 0);
    // The 0 after the list and the two null pointers at the end select the ordinary mode; the
    // probing test below passes 1 and two bound arrays instead.
    const int r = mippre_row_reduction_pass(&m.w, &m.pw.record_, &m.params_, &m.counts, nullptr,
                                            list.data(), 0, 1, nullptr, nullptr);
    EXPECT_EQ(r, c.expected);
    if (r >= 0) m.pw.expect_sums_fresh();
    if (c.check) c.check(m);
  }
}

// The probing pass: singleton rows still set bounds, and every bound they
// set also lands in the copies; the two-column equality is left alone.
TEST(MipRowReduction, ProbingWritesBoundCopies) {
  // Row 0 is x0 >= 2.4, which rounds up to 3; row 1 is 2*x1 <= 7.5, so 3.75 rounds down to 3; row
  // 2 is x2 + x3 = 4.
  const WorkLp lp{1, "GLE", {2.4, 7.5, 4},
                  {{1, 0, 10, {{0, 1}}}, {1, 0, 10, {{1, 2}}}, {1, 0, 5, {{2, 1}}},
                   {1, 0, 5, {{2, 1}}}}};
  MipWork m(lp, {0, 1});
  m.w.level = MIPPRE_LEVEL_DEFAULT;
  // -7 lies outside the bounds of all four columns, so a slot the pass did not write stays
  // recognisable.
  std::vector<double> lo(4, -7), up(4, -7);
  const int r = mippre_row_reduction_pass(&m.w, &m.pw.record_, &m.params_, &m.counts, nullptr,
                                          nullptr, 1, 1, lo.data(), up.data());
  EXPECT_EQ(r, 1);
  // Only the side that was tightened is written: column 0 gets a lower bound, column 1 an upper
  // bound.
  EXPECT_EQ(lo, (std::vector<double>{3, -7, -7, -7}));
  EXPECT_EQ(up, (std::vector<double>{-7, 3, -7, -7}));
  EXPECT_FALSE(m.pw.row_removed(2));
  // Probing must leave no postsolve step behind, so the undo stack stays empty.
  EXPECT_EQ(m.pw.record_.int_count, 0);
  m.pw.expect_sums_fresh();
}

}  // namespace
