// Integer data of the branch-and-bound: the build's index order and bound
// rounding, the integrality tests, the fractional lists, branching values,
// row slack bounds and the map growth.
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

// Checks the integer data of the branch-and-bound in two ways. Tests that need a real model load
// one into a ModelHolder and go through this type, which builds the LP record first because the
// integer record is built from it, and frees the two in the opposite order. The result code is
// stored, not asserted, so that each test can judge it. Tests of the point and list routines skip
// the model and use a hand-filled record whose arrays belong to the test.
struct Built {
  BbLpData lp{};
  BbIpData ip{};
  int32_t not_integral = -1;
  int rc = -1;
  Built(QuorvModel* model, int keep = 0, int32_t spare = 0) {
    EXPECT_EQ(bblpdata_build(model, 1, 1, &lp, 0, 0, 0, 1e-10, 0, 0), 0);
    rc = bbipdata_build(model, &lp, 1, 0, spare, 1e-10, 1e-6, &ip, keep, &not_integral);
  }
  ~Built() {
    bbipdata_free(&ip);
    bblpdata_free(&lp);
  }
};

TEST(BbIpDataBuild, BinariesFirstInColumnOrder) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 5, 1, 'I'}, {0, 1, 0, 'C'}, {0, 1, 2, 'I'}, {0, 1, 0, 'B'}, {-3, 3, 0, 'I'}};
  lp.rows = {{'L', 1, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Built b(h.get());
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(b.ip.nint, 4);
  EXPECT_EQ(b.ip.nbin, 2);
  // Column 2 ('I' on [0, 1]) and column 3 ('B') are the binaries.
  EXPECT_EQ(b.ip.int_list[0], 2);
  EXPECT_EQ(b.ip.int_list[1], 3);
  // The other integer columns follow the binaries, again in column order, so column 0 comes after
  // columns 2 and 3.
  EXPECT_EQ(b.ip.int_list[2], 0);
  EXPECT_EQ(b.ip.int_list[3], 4);
  // The map is the inverse of the list: -1 marks a column that is not integer, and column 4 gives
  // 3 because list entry 3 is column 4.
  EXPECT_EQ(b.ip.col_to_int[1], -1);
  EXPECT_EQ(b.ip.col_to_int[4], 3);
  EXPECT_EQ(b.ip.col_to_int[5], -1);  // the row's slack
  // Five columns plus one row, as no spare entries were asked for.
  EXPECT_EQ(b.ip.map_cap, 6);
  // Columns 0 and 2 are the integer columns with a nonzero objective. The only continuous column
  // costs 0, which sets the next flag.
  EXPECT_EQ(b.ip.nint_obj, 2);
  EXPECT_EQ(b.ip.cont_obj_zero, 1);
  // Pseudocosts go by integer index, not by column, and start here at the objective coefficient:
  // index 0 is column 2 with cost 2, index 2 is column 0 with cost 1.
  EXPECT_EQ(b.ip.pc_up[0], 2.0f);
  EXPECT_EQ(b.ip.pc_down[2], 1.0f);
  EXPECT_EQ(b.not_integral, 0);
}

TEST(BbIpDataBuild, NoIntegers) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 5}, {0, 1}};
  lp.rows = {{'L', 1, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  {
    // Without integers and without the keep argument, the build succeeds but leaves the arrays
    // null, so a reader must look at nint first.
    Built b(h.get());
    EXPECT_EQ(b.rc, 0);
    EXPECT_EQ(b.ip.nint, 0);
    EXPECT_EQ(b.ip.int_list, nullptr);
    EXPECT_EQ(b.ip.col_to_int, nullptr);
  }
  // With keep set the arrays exist even for zero integers, and the map gets room for the two spare
  // entries.
  Built b(h.get(), 1, 2);
  EXPECT_EQ(b.rc, 0);
  ASSERT_NE(b.ip.int_list, nullptr);
  EXPECT_EQ(b.ip.map_cap, 2 + 1 + 2);
  // The loop includes map_cap itself: the map holds one entry more than its capacity, and that one
  // is set to -1 too.
  for (int e = 0; e <= b.ip.map_cap; ++e) EXPECT_EQ(b.ip.col_to_int[e], -1);
}

TEST(BbIpDataBuild, BoundRounding) {
  struct Case {
    double lower, upper;
    int32_t ilo, iup;
    // Counts columns, not bounds: 2.5 to 2.5 moves both ends yet gives 1.
    int32_t moved;
  };
  // Lower bounds round up and upper bounds down, so 2.5 to 2.5 becomes the empty range 3 to 2. A
  // bound within 1e-6 of an integer goes to that integer instead: 0.0000001 becomes 0, not 1, and
  // still counts as moved. From -2147483647 down and 2147483646 up, a bound becomes INT_MIN or
  // INT_MAX, meaning none, and does not count as moved.
  const Case cases[] = {
      {2.5, 2.5, 3, 2, 1},
      {1.9999999, 5, 2, 5, 1},
      {-2147483647.0, 2147483646.0, INT_MIN, INT_MAX, 0},
      {-2147483646.0, 2147483645.0, -2147483646, 2147483645, 0},
      {-1e30, 1e30, INT_MIN, INT_MAX, 0},
      {-2.5, -0.5, -2, -1, 1},
      {0.0000001, 3.0000001, 0, 3, 1},
  };
  for (const Case& cs : cases) {
    ModelHolder h;
    Lp lp;
    lp.cols = {{cs.lower, cs.upper, 0, 'I'}};
    lp.rows = {{'L', 1e9, {{0, 1}}}};
    ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
    Built b(h.get());
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(b.ip.int_lower[0], cs.ilo) << cs.lower;
    EXPECT_EQ(b.ip.int_upper[0], cs.iup) << cs.upper;
    EXPECT_EQ(b.not_integral, cs.moved) << cs.lower << " " << cs.upper;
  }
}

// A record over given integer columns without a model.
struct Manual {
  // The record points into these vectors, so they must not be resized while it is in use, and a
  // copy of this struct would still point at the source's arrays. Nothing here goes through
  // bbipdata_free.
  std::vector<int32_t> list, map, lo, up;
  std::vector<int16_t> flags;
  BbIpData ip{};
  Manual(int32_t ncols, std::vector<int32_t> cols, std::vector<int32_t> lower,
         std::vector<int32_t> upper)
      : list(std::move(cols)), map(ncols + 1, -1), lo(std::move(lower)), up(std::move(upper)),
        flags(ncols + 1, 0) {
    for (size_t k = 0; k < list.size(); ++k) map[list[k]] = static_cast<int32_t>(k);
    ip.nint = static_cast<int32_t>(list.size());
    ip.int_list = list.data();
    ip.col_to_int = map.data();
    ip.int_lower = lo.data();
    ip.int_upper = up.data();
    ip.col_flags = flags.data();
  }
};

TEST(BbIpDataTests, Distance) {
  EXPECT_NEAR(bbipdata_int_distance(2.3), 0.3, 1e-12);
  EXPECT_NEAR(bbipdata_int_distance(-1.75), 0.25, 1e-15);
  // The last value still tested for a fraction; larger magnitudes count as integral whatever their
  // fraction, as the next two checks show.
  EXPECT_EQ(bbipdata_int_distance(2147483645.5), 0.5);
  EXPECT_EQ(bbipdata_int_distance(2147483646.25), 0.0);  // beyond 2147483646
  EXPECT_EQ(bbipdata_int_distance(-3e9 - 0.5), 0.0);
}

TEST(BbIpDataTests, BigMColumnsUseATighterTolerance) {
  Manual m(2, {0, 1}, {0, 0}, {100, 100});
  const double x[2] = {7.00000001, 3.0};
  EXPECT_EQ(bbipdata_check_point(&m.ip, x, 1e-6, 1e-6, nullptr), 1);
  EXPECT_EQ(bbipdata_count_fractional(&m.ip, x, 1e-6, 1e-6), 0);
  // The flag is set on column 0 alone. Its distance of 1e-8 passed under 1e-6 above and now counts
  // as fractional, though the tolerances passed in are the same.
  m.flags[0] = 0x800;
  EXPECT_EQ(bbipdata_check_point(&m.ip, x, 1e-6, 1e-6, nullptr), 0);
  EXPECT_EQ(bbipdata_count_fractional(&m.ip, x, 1e-6, 1e-6), 1);
}

TEST(BbIpDataTests, PointChecksAndBoundThresholds) {
  // Column 1's lower bound and column 2's upper bound lie one step beyond the range that is
  // checked. Moving each by one further down makes the same point fail.
  Manual m(3, {0, 1, 2}, {0, -2147483647, 0}, {10, 10, 2147483646});
  double sum = -1;
  int32_t count = -1;
  {
    // A bound violation adds 0.5, not the distance.
    const double x[3] = {-1e-3, 2.0, 4.0};
    EXPECT_EQ(bbipdata_check_point(&m.ip, x, 1e-6, 1e-6, nullptr), 0);
    EXPECT_EQ(bbipdata_check_point(&m.ip, x, 1e-6, 1e-6, &sum), 0);
    EXPECT_EQ(sum, 0.5);
    EXPECT_EQ(bbipdata_check_point_count(&m.ip, x, 1e-6, 1e-6, &count), 0);
    EXPECT_EQ(count, 1);
  }
  {
    // A lower bound below -2147483646 and an upper bound at 2147483646 are
    // not checked.
    const double x[3] = {1.0, -3e9, 3e9};
    EXPECT_EQ(bbipdata_check_point(&m.ip, x, 1e-6, 1e-6, &sum), 1);
    EXPECT_EQ(sum, 0.0);
  }
  {
    // Both values are too large to have a distance from an integer, so the two violations counted
    // here come from the bounds alone.
    m.lo[1] = -2147483646;
    m.up[2] = 2147483645;
    const double x[3] = {1.0, -3e9, 3e9};
    EXPECT_EQ(bbipdata_check_point_count(&m.ip, x, 1e-6, 1e-6, &count), 0);
    EXPECT_EQ(count, 2);
  }
  {
    const double x[3] = {1.5, 2.25, 3.0};
    EXPECT_EQ(bbipdata_check_point(&m.ip, x, 1e-6, 1e-6, &sum), 0);
    // 0.5 from column 0 and 0.25 from column 1; no bound is violated, so the distances themselves
    // are summed.
    EXPECT_DOUBLE_EQ(sum, 0.75);
  }
}

TEST(BbIpDataTests, CollectFractionalOrder) {
  // Integer indices 0..4 on columns 10..14; column 13 is fixed at 2.
  Manual m(15, {10, 11, 12, 13, 14}, {0, 0, 0, 2, 0}, {5, 5, 5, 2, 5});
  // The point is indexed by column, while bounds go by integer index; the list gives back columns.
  std::vector<double> x(15, 0.0);
  x[10] = 0.5;
  x[11] = 1e-5;
  x[12] = 0.3;
  x[13] = 2.5;
  x[14] = 5e-5;
  std::vector<int32_t> list(5, -9);
  int32_t barely = -1, fixed = -1;
  const int32_t count =
      bbipdata_collect_fractional(&m.ip, x.data(), list.data(), &barely, &fixed, 1e-6, 8e-6);
  ASSERT_EQ(count, 4);
  // The values 1e-5 and 5e-5. They are part of the count of 4, whereas the fixed column 13 is only
  // counted in fixed and stays off the list.
  EXPECT_EQ(barely, 2);
  EXPECT_EQ(fixed, 1);
  // Clearly fractional in index order, then barely fractional reversed.
  EXPECT_EQ(list[0], 10);
  EXPECT_EQ(list[1], 12);
  EXPECT_EQ(list[2], 14);
  EXPECT_EQ(list[3], 11);
}

TEST(BbIpDataTests, ListViolationsAppendsIntegralColumns) {
  Manual m(6, {0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 1, 0}, {5, 5, 5, 5, 1, 5});
  const double x[6] = {0.5, 2.0, 1e-5, 3.0, 1.0, 4.5};
  const int32_t status[6] = {0, 1, 2, 3, 4, -1};  // column 5 nonbasic
  std::vector<int32_t> list(6, -9);
  int32_t barely, integral, fixed;
  const int32_t count = bbipdata_list_violations(&m.ip, status, x, list.data(), &barely, &integral,
                                                 &fixed, 1e-6, 8e-6);
  // The count covers columns 0 and 2 only. The integral ones sit behind them, so a caller reads
  // count + integral entries, here 4.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(barely, 1);
  EXPECT_EQ(integral, 2);
  // Column 4 is fixed but its value 1.0 is integral, so it is counted neither as fixed nor among
  // the integral columns.
  EXPECT_EQ(fixed, 0);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], 2);
  // Integral columns in reverse index order.
  EXPECT_EQ(list[2], 3);
  EXPECT_EQ(list[3], 1);
}

TEST(BbIpDataTests, BranchValues) {
  Manual m(5, {0, 1, 2, 3, 4}, {0, 0, 2, 0, 0}, {5, 5, 5, 3, 5});
  const double x[5] = {2.25, 5.0, 1.5, 3.75, 0.0};
  std::vector<int32_t> cols = {0, 1, 2, 3, 4};
  std::vector<int32_t> values(5);
  std::vector<double> fracs(5);
  int32_t count = 5;
  // The count goes in and comes out. With a last argument of 0 the integral columns 1 and 4 are
  // dropped and the three arrays are packed to the front.
  bbipdata_branch_values(&m.ip, x, &count, cols.data(), values.data(), fracs.data(), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(cols[0], 0);
  EXPECT_EQ(values[0], 2);
  EXPECT_DOUBLE_EQ(fracs[0], 0.25);
  EXPECT_EQ(cols[1], 2);  // below its lower bound 2
  EXPECT_EQ(values[1], 2);
  EXPECT_DOUBLE_EQ(fracs[1], 0.5);
  EXPECT_EQ(cols[2], 3);  // above its upper bound 3
  // The floor 3 is lowered to upper - 1, so that both 2 and 2 + 1 stay within the bounds; the
  // fraction is still taken from 3.75.
  EXPECT_EQ(values[2], 2);
  EXPECT_DOUBLE_EQ(fracs[2], 0.75);
  cols = {1, 4};
  count = 2;
  // A last argument of 1 keeps integral columns and gives them a small artificial fraction: 5.0 at
  // its upper bound 5 yields 4 with 0.001, and 0.0 yields 0 with 0.999.
  bbipdata_branch_values(&m.ip, x, &count, cols.data(), values.data(), fracs.data(), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(values[0], 4);
  EXPECT_DOUBLE_EQ(fracs[0], 0.001);
  EXPECT_EQ(values[1], 0);
  EXPECT_DOUBLE_EQ(fracs[1], 0.999);
  // A negative count is treated as an empty list and comes back as 0.
  count = -3;
  bbipdata_branch_values(&m.ip, x, &count, cols.data(), values.data(), fracs.data(), 1);
  EXPECT_EQ(count, 0);
}

TEST(BbIpDataTests, GrowMap) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 5, 0, 'I'}};
  lp.rows = {{'L', 1, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Built b(h.get());
  int32_t* before = b.ip.col_to_int;
  // One column and one row already give a capacity of 2, so nothing is reallocated.
  EXPECT_EQ(bbipdata_grow_map(&b.ip, 1), 1);
  EXPECT_EQ(b.ip.col_to_int, before);
  EXPECT_EQ(b.ip.map_cap, 2);
  EXPECT_EQ(bbipdata_grow_map(&b.ip, 10), 1);
  // Growth adds 1000 entries beyond the 10 requested. Old entries are kept and new ones start at
  // -1; the old pointer must not be used after this.
  EXPECT_EQ(b.ip.map_cap, 1010);
  EXPECT_EQ(b.ip.col_to_int[0], 0);
  EXPECT_EQ(b.ip.col_to_int[1009], -1);
}

TEST(BbIpDataTests, CountIntegers) {
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 5, 0, 'I'}, {0, 5}, {0, 1, 0, 'B'}};
  lp.rows = {{'L', 1, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  EXPECT_EQ(bbipdata_count_integers(h.get()), 2);
  EXPECT_EQ(bbipdata_count_integers(nullptr), -1);
}

TEST(BbIpDataTests, SubtreeObjective) {
  const double obj[5] = {1, 2, 3, 4, 5};
  const double x[5] = {1, 1, 2, 1, 3};
  const int32_t cols[5] = {4, 0, 2, 1, 3};
  // End positions into cols: tree 0 owns entries 0 and 1 (columns 4 and 0), tree 1 entries 2 to 4.
  // Index 2 is past the last tree and sums to 0.
  const int32_t ends[2] = {2, 5};
  EXPECT_EQ(bbipdata_tree_objective(obj, cols, ends, 2, 0, x), 5 * 3 + 1 * 1);
  EXPECT_EQ(bbipdata_tree_objective(obj, cols, ends, 2, 1, x), 3 * 2 + 2 * 1 + 4 * 1);
  EXPECT_EQ(bbipdata_tree_objective(obj, cols, ends, 2, 2, x), 0.0);
}

TEST(BbIpDataSlackBounds, RowsGiveTheirSlackRange) {
  // x, y integer in [0, 3]: x + y <= 10 has slack at most 10 (integral),
  // 0.5 x + z >= -1e12 (z continuous) has surplus at most 3e12 + ..., beyond
  // 32 bits and kept unrounded.
  ModelHolder h;
  Lp lp;
  lp.cols = {{0, 3, 0, 'I'}, {0, 3, 0, 'I'}, {0, 2.5}};
  lp.rows = {{'L', 10.5, {{0, 1}, {1, 1}}},
             {'G', -1e12, {{0, 1}, {2, 1}}},
             {'L', 7.25, {{0, 1}, {2, 1}}},
             {'E', 1, {{0, 1}}}};
  ASSERT_EQ(bnbtest::load(h.get(), lp), 0);
  Built b(h.get());
  std::vector<double> rhs(5);
  bblpdata_compute_activities(&b.lp, h.get(), rhs.data(), 0, b.lp.lower, b.lp.upper,
                              b.ip.col_to_int, b.ip.int_lower, b.ip.int_upper);
  // Rows 0 and 1 have integral slacks.
  b.ip.col_to_int[3 + 0] = 0;
  // The slack of row r sits at map entry 3 + r, after the three columns. Rows 2 and 3 keep -1, so
  // their slacks count as continuous.
  b.ip.col_to_int[3 + 1] = 1;
  // The array is input as well as output: a computed bound replaces an entry only when it is
  // smaller.
  std::vector<double> range(4, 1e30);
  range[2] = 5.0;
  bbipdata_row_slack_bounds(&b.lp, &b.ip, h.get(), b.lp.lower, b.lp.upper, 1e-6, range.data(), 0);
  // The least activity is 0, which leaves 10.5, rounded down because the slack is integral.
  EXPECT_EQ(range[0], 10.0);
  EXPECT_EQ(range[1], 3.0 + 2.5 + 1e12);  // outside 32 bits: unrounded
  EXPECT_EQ(range[2], 5.0);               // the smaller of 7.25 and 5
  EXPECT_EQ(range[3], 1e30);              // equalities are left alone
}

}  // namespace
