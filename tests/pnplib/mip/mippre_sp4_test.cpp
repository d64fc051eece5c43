// The aggregation pass: which rows get an equality added and what they look
// like afterwards (both matrix copies), the limits that stop it, and the
// bounds an equality with two continuous columns gives them.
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

// Column j's live entries by row, from the column-wise copy; rows ascend.
std::vector<double> live_column(const MipWork& m, int32_t j) {
  const BbLpData& lp = m.pw.lp_;
  std::vector<double> a(lp.nrows, 0.0);
  const LMatrix* cm = lp.col_matrix;
  int32_t last = -1;
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
    if (cm->value[p] == 0.0) continue;
    EXPECT_GT(cm->index[p], last) << "column " << j;
    last = cm->index[p];
    a[cm->index[p]] = cm->value[p];
  }
  return a;
}

int sp4(MipWork& m) {
  std::vector<int32_t> iscr(64, 5);
  std::vector<double> dscr(64, 0.0);
  return mippre_sp4_pass(&m.w, &m.params_, &m.counts, &m.pw.record_, iscr.data(), dscr.data());
}

TEST(MipAggregationPass, RowsThatGetAnEqualityAdded) {
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<int32_t> ints;
    int expected;
    std::vector<std::vector<double>> rows;  // live rows afterwards
    std::vector<double> rhs;
  };
  // Columns: x1 (integer), x2 (integer), y (continuous), x3 (integer), z.
  const std::vector<Case> cases = {
      {"the equality is added to the row and y vanishes from it",
       {1, "LE", {3, 2},
        {Col{0, 0, 3, {{0, 1}, {1, 1}}}, Col{0, 0, 3, {{0, 0.5}}}, Col{0, 0, 5, {{0, 1}, {1, 1}}}}},
       {0, 1}, 1, {{0, 0.5, 0}, {1, 0, 1}}, {1, 2}},
      {"an equality row is added to the other row",
       {1, "EL", {3, 2},
        {Col{0, 0, 3, {{0, 1}, {1, 1}}}, Col{0, 0, 3, {{0, 0.5}}}, Col{0, 0, 5, {{0, 1}, {1, 1}}},
         Col{0, 0, 3, {{1, 1}}}}},
       {0, 1, 3}, 1, {{1, 0.5, 1, 0}, {0, -0.5, 0, 1}}, {3, -1}},
      {"no aggregation when the row would gain an entry",
       {1, "LE", {3, 2},
        {Col{0, 0, 3, {{0, 1}}}, Col{0, 0, 3, {{0, 0.5}}}, Col{0, 0, 5, {{0, 1}, {1, 1}}},
         Col{0, 0, 5, {{1, 1}}}}},
       {0, 1}, 0, {{1, 0.5, 1, 0}, {0, 0, 1, 1}}, {3, 2}},
      {"a combined coefficient of 5e-7 stops it",
       {1, "LE", {3, 2},
        {Col{0, 0, 3, {{0, 1}, {1, 0.9999995}}}, Col{0, 0, 3, {{0, 0.5}}},
         Col{0, 0, 5, {{0, 1}, {1, 1}}}}},
       {0, 1}, 0, {{1, 0.5, 1}, {0.9999995, 0, 1}}, {3, 2}},
      {"a combined coefficient of 5e-11 leaves the row",
       {1, "LE", {3, 2},
        {Col{0, 0, 3, {{0, 1}, {1, 0.99999999995}}}, Col{0, 0, 3, {{0, 0.5}}},
         Col{0, 0, 5, {{0, 1}, {1, 1}}}}},
       {0, 1}, 1, {{0, 0.5, 0}, {0.99999999995, 0, 1}}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    const int32_t nnz = m.counts.nonzeros;
    EXPECT_EQ(sp4(m), c.expected);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const std::vector<double> a = live_row(m, static_cast<int32_t>(i));
      for (size_t j = 0; j < c.rows[i].size(); ++j) {
        EXPECT_NEAR(a[j], c.rows[i][j], 1e-12) << "row " << i << " column " << j;
        EXPECT_NEAR(live_column(m, static_cast<int32_t>(j))[i], c.rows[i][j], 1e-12)
            << "column copy, row " << i << " column " << j;
      }
      EXPECT_NEAR(m.w.row_rhs[i], c.rhs[i], 1e-12) << "row " << i;
    }
    // Live counts follow the entries.
    int32_t live = 0;
    for (int32_t j = 0; j < m.pw.lp_.ncols; ++j) {
      int32_t rows = 0;
      for (double v : live_column(m, j)) rows += v != 0.0;
      EXPECT_EQ(m.w.col_nrows[j], rows) << "column " << j;
      live += rows;
    }
    EXPECT_EQ(m.counts.nonzeros, live);
    if (c.expected == 0) {
      EXPECT_EQ(m.counts.nonzeros, nnz);
    }
  }
}

TEST(MipAggregationPass, EntriesGoIntoFullColumns) {
  // The target row gains x4 while losing x1 and y; x4's column is full
  // (no free slot), so room is opened for it.
  MipWork m({1, "LE", {3, 2},
             {Col{0, 0, 3, {{0, 1}, {1, 1}}}, Col{0, 0, 3, {{0, 0.5}}},
              Col{0, 0, 5, {{0, 1}, {1, 1}}}, Col{0, 0, 3, {{1, 2}}}}},
            {0, 1, 3});
  EXPECT_EQ(sp4(m), 1);
  const std::vector<double> r0 = live_row(m, 0);
  EXPECT_EQ(r0, (std::vector<double>{0, 0.5, 0, -2}));
  EXPECT_NEAR(m.w.row_rhs[0], 1, 1e-12);
  EXPECT_EQ(live_column(m, 3), (std::vector<double>{-2, 2}));
  EXPECT_EQ(m.w.col_nrows[3], 2);
  EXPECT_EQ(live_column(m, 1), (std::vector<double>{0.5, 0}));
}

TEST(MipAggregationPass, TwoContinuousColumnsOfAnEquality) {
  struct Case {
    std::string name;
    double rhs, yUpper;
    double expectUpper;
  };
  const std::vector<Case> cases = {
      {"3x + y1 + y2 = 10.5 bounds both by 10.5", 10.5, 100, 10.5},
      {"no bound at 10000 or beyond", 10500.5, 1e5, 1e5},
      {"an integral right-hand side makes a merge candidate: left alone", 10, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m({1, "E", {c.rhs},
               {Col{0, 0, 2, {{0, 3}}}, Col{0, 0, c.yUpper, {{0, 1}}},
                Col{0, 0, c.yUpper, {{0, 1}}}}},
              {0});
    EXPECT_EQ(sp4(m), 0);
    EXPECT_EQ(m.w.col_upper[1], c.expectUpper);
    EXPECT_EQ(m.w.col_upper[2], c.expectUpper);
    EXPECT_EQ(m.w.col_lower[1], 0);
    m.pw.expect_sums_fresh();
  }
}

// x + y1 - y2 = 2 (x integer in [0, 3], y1 and y2 continuous from 0 up,
// costs 2 and -2), y2 also in y2 + w <= limit (w in [0, 3]): y1 and y2 merge
// into the free column z = y1 - y2 when y2's other row holds at y2 = 0
// whatever w is; y2's entry there goes to z as -z.
TEST(MipAggregationPass, MergesComplementaryColumnsOfAnEquality) {
  struct Case {
    std::string name;
    double y2cost, limit, a;  // y1's coefficient a, y2's -a
    bool merged;
    bool marked;  // z integral: a divides the rest of the row
  };
  const std::vector<Case> cases = {
      {"merged", -2, 4, 1, true, true},
      {"coefficient 2 does not divide x's 1: no mark", -2, 4, 2, true, false},
      {"costs that do not cancel", -1, 4, 1, false, false},
      {"y2's other row binds at y2 = 0 (w = 3 > 2)", -2, 2, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m({1, "EL", {2, c.limit},
               {Col{0, 0, 3, {{0, 1}}}, Col{2, 0, 1e30, {{0, c.a}}},
                Col{c.y2cost, 0, 1e30, {{0, -c.a}, {1, 1}}}, Col{0, 0, 3, {{1, 1}}}}},
              {0, 3});
    std::vector<uint8_t> marks(4, 0);
    m.w.col_mark = marks.data();
    const int32_t records = m.pw.record_.int_count;
    EXPECT_EQ(sp4(m), c.merged ? 2 : 0);
    if (!c.merged) {
      EXPECT_EQ(m.w.col_nrows[2], 2);
      EXPECT_EQ(m.pw.record_.int_count, records);
      continue;
    }
    EXPECT_LT(m.w.col_nrows[2], 0);
    EXPECT_LE(m.w.col_lower[1], -1e30);
    EXPECT_EQ(m.w.col_nrows[1], 2);
    EXPECT_EQ(live_column(m, 1), (std::vector<double>{c.a, -1}));
    const std::vector<double> row1 = live_row(m, 1);
    EXPECT_EQ(row1[1], -1);
    EXPECT_EQ(row1[3], 1);
    EXPECT_EQ(m.w.row_rhs[1], c.limit);
    EXPECT_EQ(marks[1] != 0, c.marked);
    // On top: y2 removed at 0, below it the merge record of y2 into y1.
    const int32_t* I = m.pw.record_.int_stack;
    const int32_t top = m.pw.record_.int_count;
    EXPECT_EQ(I[top - 1], POSTSOLVE_FIX_VALUE);
    EXPECT_EQ(I[top - 2], 2);
    EXPECT_EQ(I[top - 3], POSTSOLVE_MERGED_COLUMNS);
    EXPECT_EQ(I[top - 6], 2);
    EXPECT_EQ(I[top - 5], 1);
    int32_t walked = 0;
    EXPECT_EQ(mippresl_walk_stack(&m.pw.record_, 0, &walked), 1);
  }
}

}  // namespace
