// The MIP presolve's column pass on small copies: crossing bounds, columns
// in no row, dominated singletons, rows made equalities, implied free
// columns, implied slacks and the doubleton hand-off. After every pass that
// succeeds the row sums kept incrementally must equal a fresh computation.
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

struct ColumnCase {
  std::string name;
  WorkLp lp;
  std::vector<int32_t> ints;
  int allowSlack;
  int expected;  // the pass's result; n stands for the column count below
  int32_t candidate;
  std::function<void(MipWork&)> check;  // may be null
};

void expect_fixed(MipWork& m, int32_t j, double v) {
  EXPECT_LT(m.w.col_nrows[j], 0);
  EXPECT_EQ(m.w.col_lower[j], v);
  EXPECT_EQ(m.w.col_upper[j], v);
}

// One column in no row (cost c, bounds [l, u]) beside a column in two rows.
WorkLp empty_column(int sense, double c, double l, double u) {
  return {sense, "LL", {4, 4}, {{c, l, u, {}}, {0, 0, 4, {{0, 1}, {1, 1}}}}};
}

TEST(MipColumnSingletons, EdgeCases) {
  const std::vector<ColumnCase> cases = {
      {"bounds 5 and 4.9 cross", {1, "L", {4}, {{0, 5, 4.9, {{0, 1}}}}}, {}, 0, -1, 0, nullptr},
      {"empty column of cost 3 goes to its lower bound", empty_column(1, 3, -2, 5), {}, 0, 1, 0,
       [](MipWork& m) { expect_fixed(m, 0, -2); }},
      {"empty column of cost -3 goes to its upper bound", empty_column(1, -3, -2, 5), {}, 0, 1,
       0, [](MipWork& m) { expect_fixed(m, 0, 5); }},
      {"empty column of cost 0 goes to 0", empty_column(1, 0, -2, 5), {}, 0, 1, 0,
       [](MipWork& m) { expect_fixed(m, 0, 0); }},
      // The model is unbounded exactly when the rest of it has a point: the
      // column leaves at a value of its range and the work remembers it.
      {"empty column of cost 3 without a lower bound leaves, unbounded if feasible",
       empty_column(1, 3, -kInf, 5), {}, 0, 1, 0,
       [](MipWork& m) {
         expect_fixed(m, 0, 0);
         EXPECT_EQ(m.w.unbounded_if_feasible, 1);
       }},
      {"empty integer column of cost -3 without an upper bound leaves, unbounded if feasible",
       empty_column(1, -3, 2, kInf), {0}, 0, 1, 0,
       [](MipWork& m) {
         expect_fixed(m, 0, 2);
         EXPECT_EQ(m.int_upper(0), 2);
         EXPECT_EQ(m.w.unbounded_if_feasible, 1);
       }},
      {"empty column of cost 3 with the lower bound -1e20 is not fixed there",
       empty_column(1, 3, -1e20, 5), {}, 0, -1 - (2 + 0), 0,
       [](MipWork& m) { EXPECT_EQ(m.w.unbounded_if_feasible, 0); }},
      {"empty column of cost -3 with the upper bound 1e20 is not fixed there",
       empty_column(1, -3, -2, 1e20), {}, 0, -1 - (2 + 0), 0, nullptr},
      {"empty column of cost 1e-12 without a lower bound goes to 0",
       empty_column(1, 1e-12, -kInf, 5), {}, 0, 1, 0,
       [](MipWork& m) { expect_fixed(m, 0, 0); }},
      {"empty integer column of cost 0 over [2, 7] goes to 2", empty_column(1, 0, 2, 7), {0}, 0,
       1, 0, [](MipWork& m) {
         expect_fixed(m, 0, 2);
         EXPECT_EQ(m.int_lower(0), 2);
         EXPECT_EQ(m.int_upper(0), 2);
       }},
      {"maximised: empty column of cost 3 goes to its upper bound", empty_column(-1, 3, -2, 5),
       {}, 0, 1, 0, [](MipWork& m) { expect_fixed(m, 0, 5); }},
      {"cost 1 in x + y <= 4 alone: fixed at 0",
       {1, "LL", {4, 6}, {{1, 0, 10, {{0, 1}}}, {0, 0, 10, {{0, 1}, {1, 1}}}}}, {}, 0, 2, 0,
       [](MipWork& m) { expect_fixed(m, 0, 0); }},
      {"cost -1 without upper bound in 2x + y <= 10 alone: the row becomes an equality",
       {1, "LL", {10, 40}, {{-1, 0, kInf, {{0, 2}}}, {0, 0, 30, {{0, 1}, {1, 1}}}}}, {}, 0, 1, 1,
       [](MipWork& m) {
         EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_E);
         EXPECT_EQ(m.w.col_nrows[0], 1);
       }},
      {"free column in an equality leaves with its row",
       {1, "EL", {5, 8}, {{1, -kInf, kInf, {{0, 1}}}, {0, 0, 10, {{0, 1}, {1, 1}}}}}, {}, 0, 2, 0,
       [](MipWork& m) {
         EXPECT_LT(m.w.col_nrows[0], 0);
         EXPECT_TRUE(m.pw.row_removed(0));
         EXPECT_EQ(m.counts.cols, 1);
         EXPECT_EQ(m.counts.rows, 1);
       }},
      {"implied slack s in x + s = 5 without substitution",
       {1, "EL", {5, 8}, {{0, 0, 10, {{0, 1}, {1, 1}}}, {0, 0, 10, {{0, 1}}}}}, {}, 0, 0, 1,
       [](MipWork& m) {
         EXPECT_EQ(m.w.col_nrows[1], 1);
         EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_E);
       }},
      {"implied slack s in x + s = 5 substituted: x <= 5",
       {1, "EL", {5, 8}, {{0, 0, 10, {{0, 1}, {1, 1}}}, {0, 0, 10, {{0, 1}}}}}, {}, 1, 1, 1,
       [](MipWork& m) {
         EXPECT_LT(m.w.col_nrows[1], 0);
         EXPECT_EQ(m.pw.lp_.row_sense[0], BB_SENSE_L);
         EXPECT_EQ(m.w.row_rhs[0], 5);
       }},
      {"x in [0, 3] in x + y = 5 implies no bound: the doubleton step takes the row",
       {1, "EL", {5, 8}, {{0, 0, 10, {{0, 1}, {1, 1}}}, {0, 0, 3, {{0, 1}}}}}, {}, 0, 2, 0,
       [](MipWork& m) { EXPECT_TRUE(m.pw.row_removed(0)); }},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    int32_t candidate = -7;
    const int r = mippre_column_singleton_pass(&m.w, &m.pw.record_, &m.params_, c.allowSlack,
                                               &candidate, &m.counts);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(candidate, c.candidate);
    if (r >= 0) m.pw.expect_sums_fresh();
    if (c.check) c.check(m);
  }
}

}  // namespace
