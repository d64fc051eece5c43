// The disaggregation and held-row steps of the variable-bound pass on
// hand-made copies: the binary y (column 0) switches x1 in [0, 5] and x2
// in [0, 3] (columns 1 and 2, continuous) through an exact row and other
// rows. Each case gives the rows afterwards and checks on a grid of points
// that the rows admit what they admitted before.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mip_work.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::live_row;
using presolvetest::MipWork;
using presolvetest::WorkLp;

struct SwitchRow {
  char type;
  double rhs;
  std::vector<double> a;  // y, x1, x2
};

bool holds(const SwitchRow& r, const double* x) {
  double act = 0.0;
  for (size_t j = 0; j < r.a.size(); ++j) act += r.a[j] * x[j];
  return r.type == 'L' ? act <= r.rhs + 1e-9 : act >= r.rhs - 1e-9;
}

std::string changed_points(const std::vector<SwitchRow>& before,
                           const std::vector<SwitchRow>& after) {
  std::string out;
  const double share[] = {0, 0.25, 0.5, 0.8, 1};
  for (int y = 0; y <= 1; ++y)
    for (double s1 : share)
      for (double s2 : share) {
        const double x[3] = {static_cast<double>(y), 5 * s1, 3 * s2};
        bool b = true, a = true;
        for (const SwitchRow& r : before) b = b && holds(r, x);
        for (const SwitchRow& r : after) a = a && holds(r, x);
        if (a != b)
          out += std::string(b ? " lost" : " gained") + " (" + std::to_string(y) + ", " +
                 std::to_string(x[1]) + ", " + std::to_string(x[2]) + ")";
      }
  return out;
}

class SwitchCopy {
 public:
  explicit SwitchCopy(const std::vector<SwitchRow>& rows) {
    std::vector<double> rhs;
    for (const SwitchRow& r : rows) {
      types_ += r.type;
      rhs.push_back(r.rhs);
    }
    std::vector<Col> cols = {{0, 0, 1, {}}, {0, 0, 5, {}}, {0, 0, 3, {}}};
    for (size_t i = 0; i < rows.size(); ++i)
      for (int j = 0; j < 3; ++j)
        if (rows[i].a[j] != 0.0) cols[j].e.push_back({static_cast<int>(i), rows[i].a[j]});
    m = std::make_unique<MipWork>(WorkLp{1, types_.c_str(), rhs, cols}, std::vector<int32_t>{0});
  }
  std::unique_ptr<MipWork> m;

 private:
  std::string types_;
};

TEST(MipDisaggregationStep, ColumnsHeldByAnotherRowLeaveTheExactRow) {
  struct Case {
    std::string name;
    std::vector<SwitchRow> rows, after;
  };
  const SwitchRow b1{'L', 0, {-5, 1, 0}}, b2{'L', 0, {-3, 0, 1}};
  const std::vector<Case> cases = {
      {"x1 leaves x1 + x2 <= 8y", {{'L', 0, {-8, 1, 1}}, b1}, {{'L', 0, {-3, 0, 1}}, b1}},
      {"both leave: the row empties", {{'L', 0, {-8, 1, 1}}, b1, b2},
       {{'L', 0, {0, 0, 0}}, b1, b2}},
      {"rows that switch off at y = 1", {{'L', 8, {8, 1, 1}}, {'L', 5, {5, 1, 0}}},
       {{'L', 3, {3, 0, 1}}, {'L', 5, {5, 1, 0}}}},
      {"as >= rows", {{'G', 0, {8, -1, -1}}, {'G', 0, {5, -1, 0}}},
       {{'G', 0, {3, 0, -1}}, {'G', 0, {5, -1, 0}}}},
      {"coefficients other than one", {{'L', 0, {-13, 2, 1}}, {'L', 0, {-10, 2, 0}}},
       {{'L', 0, {-3, 0, 1}}, {'L', 0, {-10, 2, 0}}}},
      {"a bound row over the other literal: nothing", {{'L', 0, {-8, 1, 1}}, {'L', 5, {5, 1, 0}}},
       {{'L', 0, {-8, 1, 1}}, {'L', 5, {5, 1, 0}}}},
      // x1 + x2 <= 6y with x1 <= 5y: taking x1 out would leave x2 <= y and
      // lose x1 = 0, x2 = 3, y = 1.
      {"a row below the sum of its columns' bounds: nothing", {{'L', 0, {-6, 1, 1}}, b1},
       {{'L', 0, {-6, 1, 1}}, b1}},
      {"a loose row holds both columns for the exact row", {{'L', 0, {-8, 1, 1}}, {'L', 0, {-6, 1, 1}}},
       {{'L', 0, {0, 0, 0}}, {'L', 0, {-6, 1, 1}}}},
      {"the exact row after a loose one", {{'L', 0, {-6, 1, 1}}, {'L', 0, {-8, 1, 1}}},
       {{'L', 0, {-6, 1, 1}}, {'L', 0, {0, 0, 0}}}},
      {"the same exact row twice: one keeps the columns", {{'L', 0, {-8, 1, 1}}, {'G', 0, {8, -1, -1}}},
       {{'L', 0, {0, 0, 0}}, {'G', 0, {8, -1, -1}}}},
      {"a right-hand side above the sum", {{'L', 0, {-9, 1, 1}}, b1}, {{'L', 0, {-4, 0, 1}}, b1}},
      {"a bound row below the column's bound holds x1 too", {{'L', 0, {-8, 1, 1}}, {'L', 0, {-4, 1, 0}}},
       {{'L', 0, {-3, 0, 1}}, {'L', 0, {-4, 1, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchCopy copy(c.rows);
    MipWork& m = *copy.m;
    bool changes = false;
    for (size_t i = 0; i < c.rows.size(); ++i) changes = changes || c.after[i].a != c.rows[i].a;
    EXPECT_EQ(mippre_substitute_disaggregation_rows(&m.w, &m.params_, &m.counts, 0, nullptr),
              changes ? 2 : 0);
    std::vector<SwitchRow> got;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      got.push_back({c.rows[i].type, m.w.row_rhs[i], live_row(m, static_cast<int32_t>(i))});
      EXPECT_EQ(got[i].a, c.after[i].a) << "row " << i;
      EXPECT_DOUBLE_EQ(got[i].rhs, c.after[i].rhs) << "row " << i;
    }
    EXPECT_EQ(changed_points(c.rows, got), "");
  }
}

// Through the pass: without the level bit that folds bound rows the step
// runs and the compaction leaves x1 out of the exact row; with it the bound
// rows are folded instead.
TEST(MipDisaggregationStep, ThePassRunsItWithoutTheFold) {
  for (int32_t level : {0, MIPPRE_LEVEL_TWO_RUNS}) {
    SCOPED_TRACE("level " + std::to_string(level));
    SwitchCopy copy({{'L', 0, {-8, 1, 1}}, {'L', 0, {-5, 1, 0}}, {'L', 0, {-3, 0, 1}}});
    MipWork& m = *copy.m;
    m.w.level = level;
    m.pw.lp_.row_type[0] = RC_DISAGG_EXACT;
    m.pw.lp_.row_type[1] = RC_SWITCH;
    m.pw.lp_.row_type[2] = RC_SWITCH;
    const int64_t nnz = m.counts.nonzeros;
    EXPECT_EQ(mippre_variable_bound_pass(&m.w, &m.pw.record_, &m.params_, &m.counts), 1);
    if (level == 0) {
      EXPECT_EQ(live_row(m, 0), (std::vector<double>{0, 0, 0}));
      EXPECT_EQ(m.counts.nonzeros, nnz - 3);
      const LMatrix* cm = m.pw.lp_.col_matrix;
      EXPECT_EQ(cm->start[1] - cm->start[0], 2);  // y keeps its two bound rows
      EXPECT_EQ(m.w.col_nrows[1], 1);
    } else {
      // x1 + x2 - 8y <= 0 in the first bound row, the second removed.
      EXPECT_EQ(live_row(m, 1), (std::vector<double>{-8, 1, 1}));
    }
  }
}

// The held-row step: each case gives y's rows with the classes the
// classification would give them (a stale one where named), and the rows
// afterwards; the grid check sees that the rows admit what they admitted
// before.
TEST(MipDisaggregationStep, HeldColumnsLeaveTheirBoundRows) {
  struct Case {
    std::string name;
    std::vector<SwitchRow> rows;
    std::vector<uint8_t> classes;
    std::vector<SwitchRow> after;
  };
  const SwitchRow b1{'L', 0, {-5, 1, 0}}, gone{'L', 0, {0, 0, 0}};
  const SwitchRow exact{'L', 0, {-8, 1, 1}}, off{'L', 8, {8, 1, 1}};
  const uint8_t E = RC_DISAGG_EXACT, S = RC_SWITCH, K = RC_DISAGG_LOOSE;
  const std::vector<Case> cases = {
      {"an exact row holds x1: its bound row empties", {exact, b1}, {E, S}, {exact, gone}},
      {"the exact row after the bound row", {b1, exact}, {S, E}, {gone, exact}},
      {"as >= rows", {{'G', 0, {8, -1, -1}}, {'G', 0, {5, -1, 0}}}, {E, S},
       {{'G', 0, {8, -1, -1}}, {'G', 0, {0, 0, 0}}}},
      {"a loose row of zero right-hand side holds x1", {{'L', 0, {-6, 1, 1}}, b1}, {K, S},
       {{'L', 0, {-6, 1, 1}}, gone}},
      // x1 leaves the first exact row for the second, then x2 does too.
      {"two exact rows: the last one keeps the columns", {exact, {'L', 0, {-13, 2, 1}}}, {E, E},
       {gone, {'L', 0, {-13, 2, 1}}}},
      {"an exact row over the other literal: nothing", {off, b1}, {E, S}, {off, b1}},
      // Both literals hold x1 at 0 here, through the bound row x1 <= 5y
      // and, over 1 - y, x1 <= 5(1 - y) and the exact row; the exact row
      // holds x1 only at y = 1, so the bound row must stay.
      {"rows over both literals: the bound row over y stays",
       {b1, {'L', 5, {5, 1, 0}}, off}, {S, S, E}, {b1, {'L', 5, {5, 1, 0}}, off}},
      // The loose row holds x1 at y = 0 only: the bound row over y empties,
      // the exact row over 1 - y keeps x1.
      {"a loose row over y beside an exact row over 1 - y",
       {{'L', 0, {-6, 1, 1}}, b1, off}, {K, S, E}, {{'L', 0, {-6, 1, 1}}, gone, off}},
      // x1 + x2 <= 6y is not exact: without x1 it would read x2 <= y.
      {"a row classed exact that is not: nothing",
       {{'L', 0, {-6, 1, 1}}, {'L', 0, {-13, 2, 1}}}, {E, E},
       {{'L', 0, {-6, 1, 1}}, {'L', 0, {-13, 2, 1}}}},
      // Two bound rows make x1 and x2 y's switched columns: theirs is the
      // fold, or the disaggregation step.
      {"two bound rows: nothing", {exact, b1, {'L', 0, {-3, 0, 1}}}, {E, S, S},
       {exact, b1, {'L', 0, {-3, 0, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchCopy copy(c.rows);
    MipWork& m = *copy.m;
    for (size_t i = 0; i < c.rows.size(); ++i) m.pw.lp_.row_type[i] = c.classes[i];
    bool changes = false;
    for (size_t i = 0; i < c.rows.size(); ++i) changes = changes || c.after[i].a != c.rows[i].a;
    const int64_t nnz = m.counts.nonzeros;
    const std::vector<int32_t> row_nnz(m.pw.lp_.row_nnz, m.pw.lp_.row_nnz + c.rows.size());
    EXPECT_EQ(mippre_empty_held_bound_rows(&m.w, &m.params_, &m.counts, 0, nullptr),
              changes ? 2 : 0);
    std::vector<SwitchRow> got;
    int64_t dropped = 0;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      got.push_back({c.rows[i].type, m.w.row_rhs[i], live_row(m, static_cast<int32_t>(i))});
      EXPECT_EQ(got[i].a, c.after[i].a) << "row " << i;
      EXPECT_DOUBLE_EQ(got[i].rhs, c.after[i].rhs) << "row " << i;
      int32_t left = 0;
      for (size_t j = 0; j < 3; ++j) left += (c.rows[i].a[j] != 0.0) - (got[i].a[j] != 0.0);
      EXPECT_EQ(row_nnz[i] - m.pw.lp_.row_nnz[i], left) << "row " << i;
      dropped += left;
    }
    EXPECT_EQ(nnz - m.counts.nonzeros, dropped);
    EXPECT_EQ(changed_points(c.rows, got), "");
  }
}

// Through the pass, an exact row x1 + x2 <= 8y and x1's one bound row
// x1 <= 5y: without the fold's level bit the disaggregation step takes x1
// out of the exact row; with it the bound row empties instead. Either way
// the compaction leaves x1 in one row.
TEST(MipDisaggregationStep, ThePassEmptiesAHeldBoundRowUnderTheFold) {
  struct Case {
    int32_t level;
    std::vector<double> row0, row1;
  };
  const std::vector<Case> cases = {{0, {-3, 0, 1}, {-5, 1, 0}},
                                   {MIPPRE_LEVEL_TWO_RUNS, {-8, 1, 1}, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    SwitchCopy copy({{'L', 0, {-8, 1, 1}}, {'L', 0, {-5, 1, 0}}});
    MipWork& m = *copy.m;
    m.w.level = c.level;
    m.pw.lp_.row_type[0] = RC_DISAGG_EXACT;
    m.pw.lp_.row_type[1] = RC_SWITCH;
    EXPECT_EQ(mippre_variable_bound_pass(&m.w, &m.pw.record_, &m.params_, &m.counts), 1);
    EXPECT_EQ(live_row(m, 0), c.row0);
    EXPECT_EQ(live_row(m, 1), c.row1);
    EXPECT_EQ(m.w.col_nrows[1], 1);
    EXPECT_EQ(m.pw.record_.int_count, 0);  // nothing for postsolve to undo
    const LMatrix* cm = m.pw.lp_.col_matrix;
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
        EXPECT_EQ(cm->value[k], live_row(m, cm->index[k])[j]) << "column " << j;
  }
}

}  // namespace
