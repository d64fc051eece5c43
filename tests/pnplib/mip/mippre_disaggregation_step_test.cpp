// The disaggregation step of the variable-bound pass on hand-made copies:
// the binary y (column 0) switches x1 in [0, 5] and x2 in [0, 3]
// (columns 1 and 2, continuous) through an exact row and other rows. Each
// case gives the rows afterwards and checks on a grid of points that the
// rows admit what they admitted before.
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

}  // namespace
