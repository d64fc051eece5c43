// The row steps of the coefficient stage and their row loop: the rewrites
// each rule makes on small rows, and on seeded small models that the rows
// admit exactly the same integer points afterwards (every point of the
// integer box enumerated before and after).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mip_work.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mippre_coefficient_rows.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

using presolvetest::Col;
using presolvetest::MipWork;
using presolvetest::WorkLp;
using presolvetest::live_row;

// Scratch for one row step: ints and doubles enough for any row here.
struct Scratch {
  // covering() hands out this one buffer as two integer work areas, the second starting at entry
  // 32, so a row tested there must not need more than 32 entries in the first.
  std::vector<int32_t> ints = std::vector<int32_t>(64, 0);
  std::vector<double> dbls = std::vector<double>(256, 0.0);
};

// The column-wise copy agrees with the row-wise one on every live entry.
void expect_copies_agree(const MipWork& m) {
  // A removed column (negative row count) and a dropped row may keep old entries in the
  // column-wise copy, so both are skipped. The comparison is exact on purpose: a step has to store
  // the same double in both copies, not two values computed separately.
  const BbLpData& lp = m.pw.lp_;
  const LMatrix* cm = lp.col_matrix;
  for (int32_t j = 0; j < lp.ncols; ++j) {
    if (m.w.col_nrows[j] < 0) continue;
    for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
      const int32_t i = cm->index[p];
      if (lp.row_flags[i] & BB_ROW_DROPPED) continue;
      EXPECT_EQ(cm->value[p], live_row(m, i)[j]) << "row " << i << " column " << j;
    }
  }
}

// The class decides which steps look at a row, so tests set it by hand before calling them. A GUB
// row, for example, is passed over where a knapsack row is rewritten.
void set_classes(MipWork& m, uint8_t rc) {
  for (int32_t i = 0; i < m.pw.lp_.nrows; ++i) m.pw.lp_.row_type[i] = rc;
}

// One row, always row 0, with the answer wanted from a step. With s = 1 the row is read as it
// stands, with s = -1 negated, so a <= row can be treated as covering. An answer of 0 means
// nothing changed; in these tables 2 goes with a rewritten row that lost an entry and 1 with the
// other changes.
struct RowCase {
  std::string name;
  WorkLp lp;
  std::vector<int32_t> ints;
  double s;
  int expected;
  std::vector<double> row;  // the live row afterwards (when the step changed it)
  double rhs;
  std::vector<int32_t> removed;  // columns removed by the step
};

void check_row_case(const RowCase& c, MipWork& m, int got) {
  EXPECT_EQ(got, c.expected);
  // For an untouched row only the stale flag is tested; the case's row and rhs are not read, which
  // is why those cases carry an empty row and 0.
  if (c.expected <= 0) {
    EXPECT_EQ(m.pw.lp_.row_flags[0] & BB_ROW_STALE, 0);
    return;
  }
  // An empty row in a case that expects a change means the step acts on bounds or columns only, so
  // coefficients, right-hand side and flags are not compared. A rewritten row must be marked stale
  // and fall back to RC_MIXED, because its old class need not fit the new coefficients.
  if (!c.row.empty()) {
    const std::vector<double> a = live_row(m, 0);
    for (size_t j = 0; j < c.row.size(); ++j) EXPECT_NEAR(a[j], c.row[j], 1e-12) << "column " << j;
    EXPECT_NEAR(m.w.row_rhs[0], c.rhs, 1e-12);
    EXPECT_NE(m.pw.lp_.row_flags[0] & BB_ROW_STALE, 0);
    EXPECT_EQ(m.pw.lp_.row_type[0], RC_MIXED);
  }
  for (int32_t j : c.removed) EXPECT_LT(m.w.col_nrows[j], 0) << "column " << j;
  expect_copies_agree(m);
}

// A binary column with zero cost; the row steps are judged by the rows alone.
Col bin(std::vector<std::pair<int, double>> e) { return Col{0, 0, 1, std::move(e)}; }

TEST(MipIntegerRowStep, RewritesClampsAndFixings) {
  // In the first case 7 > 6 forces x0 = 0, and two 3s just fit into 6, so x1 + x2 <= 2 says the
  // same. In the fourth, 7x0 - 3x1 <= 4 with x0 = 1 + y0 and x1 = 2 - y1 turns into 7y0 + 3y1 <=
  // 3: y0 is fixed at 0 and y1 <= 1, which in the old variable is -x1 <= -1. The fixed column's
  // share has already gone into that right-hand side.
  const std::vector<RowCase> cases = {
      {"a column too heavy for the row is fixed, the others count units",
       {1, "L", {6}, {bin({{0, 7}}), bin({{0, 3}}), bin({{0, 3}})}}, {0, 1, 2}, 1, 2,
       {0, 1, 1}, 2, {0}},
      {"covering: every coefficient covers alone",
       {1, "G", {2}, {bin({{0, 3}}), bin({{0, 5}})}}, {0, 1}, 1, 1, {1, 1}, 1, {}},
      {"covering read from a <= row complements against upper bounds",
       {1, "L", {6}, {bin({{0, 3}}), bin({{0, 5}})}}, {0, 1}, -1, 1, {1, 1}, 1, {}},
      {"complemented columns keep their shifts in the right-hand side",
       {1, "L", {4}, {Col{0, 1, 3, {{0, 7}}}, Col{0, 1, 2, {{0, -3}}}}}, {0, 1}, 1, 2,
       {0, -1}, -1, {0}},
      {"a continuous column stops the step",
       {1, "L", {6}, {bin({{0, 7}}), bin({{0, 3}}), Col{0, 0, 1, {{0, 3}}}}}, {0, 1}, 1, 0,
       {}, 0, {}},
      {"coefficients that divide beta are left", {1, "L", {4}, {bin({{0, 2}}), bin({{0, 2}})}},
       {0, 1}, 1, 0, {}, 0, {}},
      {"an infinite bound on the needed side stops the step",
       {1, "L", {6}, {Col{0, -1e30, 1, {{0, 7}}}, bin({{0, 3}})}}, {0, 1}, 1, 0, {}, 0, {}},
      {"an equality is left", {1, "E", {6}, {bin({{0, 7}}), bin({{0, 3}})}}, {0, 1}, 1, 0, {}, 0,
       {}},
      {"covering clamp lowers to beta - minc while two units still cover",
       {1, "G", {1e-3}, {Col{0, 0, 3, {{0, 7e-4}}}, Col{0, 0, 3, {{0, 4e-4}}}}}, {0, 1}, 1, 1,
       {6e-4, 4e-4}, 1e-3, {}},
      // Two units of 6e-4 cover 1e-3; lowered to 4e-4 they would not.
      {"covering clamp is skipped when 2 minc > beta",
       {1, "G", {1e-3}, {Col{0, 0, 3, {{0, 7e-4}}}, Col{0, 0, 3, {{0, 6e-4}}}}}, {0, 1}, 1, 0,
       {}, 0, {}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh copy, since a step changes rows, bounds and the undo record in place.
    MipWork m(c.lp, c.ints);
    Scratch sc;
    const int got = mippre_tighten_integer_row(&m.w, 0, &m.params_, c.s, &m.counts,
                                               &m.pw.record_, sc.ints.data(), sc.dbls.data());
    check_row_case(c, m, got);
  }
}

// The all-zero point misses this row by just 5e-8, so the row is dropped instead of rewritten.
TEST(MipIntegerRowStep, CoveringRowBelowTheToleranceLeaves) {
  MipWork m({1, "G", {5e-8}, {bin({{0, 3}}), bin({{0, 5}})}}, {0, 1});
  Scratch sc;
  EXPECT_EQ(mippre_tighten_integer_row(&m.w, 0, &m.params_, 1, &m.counts, &m.pw.record_,
                                       sc.ints.data(), sc.dbls.data()),
            1);
  EXPECT_TRUE(m.pw.lp_.row_flags[0] & BB_ROW_DROPPED);
  // The step answers 1 but leaves the row count alone, so the dropped row shows in its flag and
  // not in the counts.
  EXPECT_EQ(m.counts.rows, 0);
}

int covering(MipWork& m, double s, Scratch& sc) {
  return mippre_tighten_covering_row(&m.w, 0, &m.pw.lp_, s, m.w.intdata, m.w.row_rhs, m.w.cost,
                                     m.w.col_lower, m.w.col_upper, m.w.col_nrows, &m.params_,
                                     &m.counts, &m.pw.record_, sc.ints.data(), sc.dbls.data(),
                                     sc.ints.data() + 32);
}

TEST(MipCoveringRowStep, Rules) {
  const Col z{0, 0, 1, {{0, 0.3}}};
  // 1-2 rule: against 4, the 5 covers alone while the 3s are needed in pairs, hence weights 2, 1,
  // 1 and a right-hand side of 2. Pair rule: 6 covers 10 with 5 or 9.5 but not with 2; at 7 the
  // pair with 2 reaches 9 and still falls short, so no binary point changes sides. Top cover: 3 +
  // 4 + 4 = 11 covers 10, but swapping any of them for the 1 gives at most 9, so the three are
  // needed and the 1 leaves.
  const std::vector<RowCase> cases = {
      {"1-2 rule", {1, "G", {4}, {bin({{0, 5}}), bin({{0, 3}}), bin({{0, 3}})}}, {0, 1, 2}, 1, 1,
       {2, 1, 1}, 2, {}},
      {"rule S drops a continuous column that cannot cover",
       {1, "G", {1}, {bin({{0, 1}}), z}}, {0}, 1, 2, {1, 0}, 1, {}},
      {"rule S needs a column that covers alone", {1, "G", {1}, {z}}, {}, 1, 0, {}, 0, {}},
      {"a continuous column at or above beta stops the step",
       {1, "G", {1}, {bin({{0, 0.5}}), Col{0, 0, 1, {{0, 2}}}}}, {0}, 1, 0, {}, 0, {}},
      {"equal small coefficients are scaled",
       {1, "G", {0.01}, {bin({{0, 0.005}}), bin({{0, 0.005}}), bin({{0, 0.005}})}}, {0, 1, 2},
       1, 1, {1, 1, 1}, 2, {}},
      {"a single small column: rule S without a covering column",
       {1, "G", {0.01}, {bin({{0, 0.005}})}}, {0}, 1, 0, {}, 0, {}},
      {"pair rule raises a coefficient that covers with every partner but the smallest",
       {1, "G", {10}, {bin({{0, 2}}), bin({{0, 6}}), bin({{0, 5}}), bin({{0, 9.5}})}},
       {0, 1, 2, 3}, 1, 1, {2, 7, 5, 9.5}, 10, {}},
      {"top cover: the three largest are each needed",
       {1, "G", {10}, {bin({{0, 1}}), bin({{0, 3}}), bin({{0, 4}}), bin({{0, 4}})}},
       {0, 1, 2, 3}, 1, 2, {0, 1, 1, 1}, 3, {}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    Scratch sc;
    check_row_case(c, m, covering(m, c.s, sc));
  }
}

TEST(MipCoveringRowStep, LaterDispatchesSortNoLongRows) {
  // Ten binaries of weight 1.1 and one of 5 with beta 15.5: a cover without
  // the column of 5 is impossible and with it takes all ten, so every small
  // column is needed (the all-small rule). After the first dispatch a row
  // with ten or more small columns is not sorted.
  std::vector<Col> cols;
  std::vector<int32_t> ints;
  for (int k = 0; k < 10; ++k) {
    cols.push_back(bin({{0, 1.1}}));
    ints.push_back(k);
  }
  cols.push_back(bin({{0, 5}}));
  ints.push_back(10);
  for (int32_t runs : {0, 1}) {
    SCOPED_TRACE(runs);
    MipWork m({1, "G", {15.5}, cols}, ints);
    // The step reads the number of earlier dispatches from here. The weights add up to 16, and
    // without one 1.1 only 14.9 is left, below 15.5; that is why the first run can ask for all 11
    // columns with unit weights.
    m.w.coe_runs = runs;
    Scratch sc;
    EXPECT_EQ(covering(m, 1, sc), runs == 0 ? 1 : 0);
    if (runs == 0) {
      for (double a : live_row(m, 0)) EXPECT_EQ(a, 1);
      EXPECT_NEAR(m.w.row_rhs[0], 11, 1e-12);
    }
  }
}

TEST(MipCoverSort, OrderByValueThenRowCount) {
  // The fields are position, key and weight. Weights 2.0 and 2.0 + 1e-12 must count as equal: an
  // exact comparison would put position 1 last, whereas the tie goes to the smaller key, giving
  // positions 2, 1, 3, 0.
  CoeSortRecord r[] = {{0, 3, 2.0}, {1, 1, 2.0 + 1e-12}, {2, 5, 1.0}, {3, 1, 2.0}};
  mippre_sort_weight_records(r, 4);
  EXPECT_EQ(r[0].pos, 2);
  EXPECT_EQ(r[1].key, 1);
  EXPECT_EQ(r[2].key, 1);
  EXPECT_EQ(r[3].pos, 0);
  EXPECT_LT(r[1].pos, r[2].pos);  // equal keys: the position decides
  // A negative key goes to the front whatever the weight: the record with weight 5 precedes the
  // one with weight 1.
  CoeSortRecord neg[] = {{0, 2, 1.0}, {1, -1, 5.0}};
  EXPECT_GT(mippre_compare_weight_records_negative_first(&neg[0], &neg[1]), 0);
}

int packing(MipWork& m, double s, Scratch& sc) {
  return mippre_tighten_packing_row(&m.w, 0, &m.pw.lp_, s, m.w.intdata, m.w.row_rhs, m.w.cost,
                                    m.w.col_lower, m.w.col_upper, m.w.col_nrows, &m.params_,
                                    &m.counts, &m.pw.record_, sc.ints.data(), sc.dbls.data());
}

TEST(MipPackingRowStep, Rules) {
  // Lifting: in x0 + 4x1 + 7x2 <= 10 the 7 fits with the 1 but not with the 4; at 9 it still fits
  // with the 1 (exactly 10), so the binary points stay and the relaxation shrinks. Pair rule: 8 +
  // 3 = 11 already breaks 10, so 8 can grow to 10. Gap bound: in 3x + 5y = 8, x = 2 leaves 2,
  // which 5 cannot fill, so x <= 1. In 2x1 + 2x2 = 3 either column at 1 leaves 1, so neither can
  // be 1 and both are removed.
  const std::vector<RowCase> cases = {
      {"gap bound: no binary point meets 2x1 + 2x2 = 3",
       {1, "E", {3}, {bin({{0, 2}}), bin({{0, 2}})}}, {0, 1}, 1, 1, {}, 0, {0, 1}},
      {"lifting raises 7 to 9",
       {1, "L", {10}, {bin({{0, 1}}), bin({{0, 4}}), bin({{0, 7}})}}, {0, 1, 2}, 1, 1,
       {1, 4, 9}, 10, {}},
      // Two units break 4 by 3e-7, within 1e-7 * 4.
      {"half rule snaps coefficients within the feasibility tolerance of beta / 2",
       {1, "L", {4}, {bin({{0, 2.00000015}}), bin({{0, 2.00000015}}), bin({{0, 2.00000015}})}},
       {0, 1, 2}, 1, 1, {1, 1, 1}, 2, {}},
      {"half rule leaves coefficients further above beta / 2",
       {1, "L", {1}, {bin({{0, 0.500004}}), bin({{0, 0.500004}}), bin({{0, 0.500004}})}},
       {0, 1, 2}, 1, 0, {}, 0, {}},
      {"pair rule raises a column that fits with no other to beta",
       {1, "L", {10}, {bin({{0, 3}}), bin({{0, 3}}), bin({{0, 8}})}}, {0, 1, 2}, 1, 1,
       {3, 3, 10}, 10, {}},
      {"a continuous column stops the step",
       {1, "L", {10}, {bin({{0, 1}}), bin({{0, 4}}), Col{0, 0, 1, {{0, 7}}}}}, {0, 1}, 1, 0, {},
       0, {}},
      {"gap bound: 3x + 5y = 8 keeps x <= 1",
       {1, "E", {8}, {Col{0, 0, 2, {{0, 3}}}, Col{0, 0, 1, {{0, 5}}}}}, {0, 1}, 1, 1, {}, 0,
       {}},
      {"gap bound: no remainder below the smallest coefficient, no bound",
       {1, "E", {14}, {Col{0, 0, 9, {{0, 3}}}, Col{0, 0, 1, {{0, 5}}}}}, {0, 1}, 1, 0, {}, 0,
       {}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    Scratch sc;
    check_row_case(c, m, packing(m, c.s, sc));
  }
}

TEST(MipPackingRowStep, GapBoundUsesTheSmallestOtherCoefficient) {
  // 3x + 5y + 6z = 11, x in [0, 3], y and z binary: x = 3 leaves 2, which
  // no other column fills, and with another column at 1, 3x <= 11 - 5. The
  // point x = 2, y = 1 must stay (a bound from the second smallest
  // coefficient, 6, would give x <= 1 and lose it).
  MipWork m({1, "E", {11}, {Col{0, 0, 3, {{0, 3}}}, bin({{0, 5}}), bin({{0, 6}})}}, {0, 1, 2});
  Scratch sc;
  EXPECT_EQ(packing(m, 1, sc), 1);
  EXPECT_EQ(m.w.col_upper[0], 2);
  // The bound is held twice, as a double and as an integer, and the step has to move both.
  EXPECT_EQ(m.int_upper(0), 2);
  // The binaries keep their upper bound of 1, because x = 0, y = 1, z = 1 also meets the row: 5 +
  // 6 = 11.
  EXPECT_EQ(m.w.col_upper[1], 1);
  EXPECT_EQ(m.w.col_upper[2], 1);
}

// ---------------------------------------------------------------------------
// The integer coefficient step.

TEST(MipIntegerCoefficientStep, RowsThatBindAtOneBound) {
  // Unlike RowCase, the row and right-hand side are compared even when 0 is expected, so these
  // must spell out the unchanged row. Only the columns listed in ints are integer; y stays
  // continuous.
  struct Case {
    std::string name;
    WorkLp lp;
    std::vector<int32_t> ints;
    uint8_t rc;
    int expected;
    std::vector<double> row;
    double rhs;
  };
  const Col y4{0, 0, 4, {{0, 1}}};
  // In 5x + y <= 7 with y <= 4, x = 0 leaves a slack of 3. Taking 3 off both the coefficient and
  // the right-hand side gives 2x + y <= 4: y <= 4 at x = 0 and y <= 2 at x = 1, as before. When
  // the slack sits at x = 1, as in -3x + y <= 1 with y <= 2, only the coefficient moves, by 2.
  // With a right-hand side of 9 the row never binds, so the whole coefficient goes.
  const std::vector<Case> cases = {
      {"upper bound: 5x + y <= 7 becomes 2x + y <= 4", {1, "L", {7}, {bin({{0, 5}}), y4}}, {0},
       RC_KNAP, 1, {2, 1}, 4},
      {"lower bound: -3x + y <= 1 becomes -x + y <= 1",
       {1, "L", {1}, {bin({{0, -3}}), Col{0, 0, 2, {{0, 1}}}}}, {0}, RC_KNAP, 1, {-1, 1}, 1},
      {">= row at the upper bound: -5x + y >= -1 becomes -4x + y >= 0",
       {1, "G", {-1}, {bin({{0, -5}}), Col{0, 0, 4, {{0, 1}}}}}, {0}, RC_KNAP, 1, {-4, 1}, 0},
      {"an equality is never changed", {1, "E", {7}, {bin({{0, 5}}), y4}}, {0}, RC_KNAP, 0,
       {5, 1}, 7},
      {"a coefficient that drops to 0 leaves the row",
       {1, "L", {9}, {bin({{0, 5}}), y4}}, {0}, RC_KNAP, 2, {0, 1}, 4},
      {"a change of 1e-3 is below the threshold", {1, "L", {4.001}, {bin({{0, 1}}), y4}}, {0},
       RC_KNAP, 0, {1, 1}, 4.001},
      {"... but not in a switch row", {1, "L", {4.001}, {bin({{0, 1}}), y4}}, {0}, RC_SWITCH, 1,
       {0.999, 1}, 4.0},
      {"a GUB row is left", {1, "L", {7}, {bin({{0, 5}}), y4}}, {0}, RC_GUB, 0, {5, 1}, 7},
      {"a huge coefficient comes down", {1, "L", {2e9 - 1}, {bin({{0, 2e9}}), y4}}, {0}, RC_KNAP,
       1, {5, 1}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MipWork m(c.lp, c.ints);
    set_classes(m, c.rc);
    std::vector<int32_t> iscr(16, 0);
    EXPECT_EQ(mippre_tighten_variable_bound_rows(&m.w, &m.params_, &m.counts, 0, iscr.data()),
              c.expected);
    const std::vector<double> a = live_row(m, 0);
    for (size_t j = 0; j < c.row.size(); ++j) EXPECT_NEAR(a[j], c.row[j], 1e-9) << "column " << j;
    EXPECT_NEAR(m.w.row_rhs[0], c.rhs, 1e-9);
    expect_copies_agree(m);
    m.pw.expect_sums_fresh();
  }
}

// ---------------------------------------------------------------------------
// The row loop.

int dispatch(MipWork& m, std::vector<int32_t>& iscr, std::vector<double>& dscr) {
  // No s or row number is passed: the loop itself chooses the rows, the step for each and the sign
  // it is read with.
  return mippre_coefficient_tightening(&m.w, &m.params_, &m.counts, &m.pw.record_, iscr.data(),
                                       dscr.data());
}

TEST(MipCoefficientDispatch, WhichStepsSeeWhichRows) {
  struct Case {
    std::string name;
    WorkLp lp;
    uint8_t rc;
    int expected;
    std::vector<double> row;
    double rhs;
  };
  // The third case is the first one multiplied by -1, so its result is the first result negated:
  // -x1 - x2 >= -2.
  const std::vector<Case> cases = {
      {"a <= row goes to the integer row step",
       {1, "L", {6}, {bin({{0, 7}}), bin({{0, 3}}), bin({{0, 3}})}}, RC_KNAP, 2, {0, 1, 1}, 2},
      {"a GUB row is never offered",
       {1, "L", {6}, {bin({{0, 7}}), bin({{0, 3}}), bin({{0, 3}})}}, RC_GUB, 0, {7, 3, 3}, 6},
      {"a negative right-hand side is read with s = -1 first",
       {1, "G", {-6}, {bin({{0, -7}}), bin({{0, -3}}), bin({{0, -3}})}}, RC_KNAP, 2,
       {0, -1, -1}, -2},
      {"an equality goes to the packing step only",
       {1, "E", {3}, {bin({{0, 2}}), bin({{0, 2}})}}, RC_KNAP, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> ints;
    for (int32_t j = 0; j < static_cast<int32_t>(c.lp.cols.size()); ++j) ints.push_back(j);
    MipWork m(c.lp, ints);
    set_classes(m, c.rc);
    // Filled with 7 so that the zeros checked after the call can only come from the loop, which
    // has to leave the first ncols entries cleared.
    std::vector<int32_t> iscr(64, 7);
    std::vector<double> dscr(256, 0.0);
    EXPECT_EQ(dispatch(m, iscr, dscr), c.expected);
    // One call counts as one run, even if no row was offered to a step; the covering step uses
    // this count to limit its sorting.
    EXPECT_EQ(m.w.coe_runs, 1);
    for (int32_t j = 0; j < m.pw.lp_.ncols; ++j) EXPECT_EQ(iscr[j], 0);
    if (!c.row.empty()) {
      const std::vector<double> a = live_row(m, 0);
      for (size_t j = 0; j < c.row.size(); ++j) EXPECT_NEAR(a[j], c.row[j], 1e-12);
      EXPECT_NEAR(m.w.row_rhs[0], c.rhs, 1e-12);
    }
  }
}

// ---------------------------------------------------------------------------
// Seeded models: every integer point of the box before and after.

struct Lcg {
  // Unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same model on any
  // platform. The mask keeps the value non-negative before the remainder; k must be above 0.
  uint32_t s;
  int next(int k) {
    s = s * 214013u + 2531011u;
    return static_cast<int>((s >> 16) & 0x7fff) % k;
  }
};

struct Model {
  std::string types;
  WorkLp lp;
  std::vector<int32_t> ints;
};

Model random_model(uint32_t seed) {
  Lcg g{seed};
  Model md;
  // Two to five columns and one or two rows. With ranges at most 3 wide, the box holds no more
  // than 4^5 = 1024 points, few enough to walk for each of the 3000 seeds.
  const int n = 2 + g.next(4), m = 1 + g.next(2);
  std::string types;
  std::vector<double> b;
  // About one row in five is an equality; the others are split evenly between <= and >=.
  for (int i = 0; i < m; ++i) types += "LGE"[g.next(10) < 2 ? 2 : g.next(2)];
  std::vector<Col> cols;
  for (int j = 0; j < n; ++j) {
    const double l = g.next(4) == 0 ? -1 : 0;
    const double u = l + 1 + (g.next(3) == 0 ? g.next(3) : 0);
    Col c{0, l, u, {}};
    for (int i = 0; i < m; ++i) {
      // Row 0 takes an entry from every column, so it is never empty; row 1 may miss some.
      if (i > 0 && g.next(3) == 0) continue;
      double a = 1 + g.next(12);
      // Half units bring in fractional coefficients. The magnitude starts at 1, so no stored entry
      // is zero.
      if (g.next(4) == 0) a += 0.5;
      if (g.next(4) == 0) a = -a;
      c.e.push_back({i, a});
    }
    cols.push_back(c);
    md.ints.push_back(j);
  }
  for (int i = 0; i < m; ++i) {
    double sum = 0;
    for (const Col& c : cols)
      for (auto [r, a] : c.e)
        if (r == i) sum += std::fabs(a);
    // The right-hand side is drawn on the scale of the row's absolute sum, which keeps many rows
    // neither redundant nor impossible. Adding 2 also keeps the argument positive for a row
    // without entries.
    double v = g.next(static_cast<int>(sum) + 2);
    if (g.next(3) == 0) v += 0.5;
    if (g.next(4) == 0) v = -v;
    b.push_back(v);
  }
  md.types = types;
  md.lp = WorkLp{1, nullptr, b, cols};  // the caller points types at md.types
  return md;
}

// The sense is 1 for <=, -1 for >= and 0 for =, the same coding as row_sense, so original and
// rewritten rows go through one test. The tolerance grows with the right-hand side to absorb
// rounding in the sums.
bool row_holds(int sense, double act, double rhs) {
  const double tol = 1e-9 * (1 + std::fabs(rhs));
  if (sense == 1) return act <= rhs + tol;
  if (sense == -1) return act >= rhs - tol;
  return std::fabs(act - rhs) <= tol;
}

TEST(MipCoefficientDispatch, SeededModelsKeepEveryIntegerPoint) {
  int rewritten = 0, fixedCols = 0, shrunk = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    Model md = random_model(seed);
    // A string may hold its few characters inside the object itself, so the pointer is taken only
    // now that the model has its final place; md must outlive its use.
    md.lp.types = md.types.c_str();
    const std::string& types = md.types;
    const int n = static_cast<int>(md.lp.cols.size()), m = static_cast<int>(types.size());
    SCOPED_TRACE("seed " + std::to_string(seed));
    MipWork w(md.lp, md.ints);
    // The row loop offers no GUB row to its steps, so the rows are given a class that is.
    set_classes(w, RC_KNAP);
    std::vector<int32_t> iscr(64, 0);
    std::vector<double> dscr(256, 0.0);
    // The stage's order: the integer coefficient step, then the row loop.
    const int v = mippre_tighten_variable_bound_rows(&w.w, &w.params_, &w.counts, 0, iscr.data());
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 2);
    if (v > 0) ++shrunk;
    const int r = dispatch(w, iscr, dscr);
    // Only an equality proved unreachable answers below 0.
    ASSERT_GE(r, -1);
    ASSERT_LE(r, 2);
    if (r > 0) ++rewritten;
    expect_copies_agree(w);
    // The rows are read out once after both steps, as nothing changes them during the walk.
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < m; ++i) rows.push_back(live_row(w, i));
    // Walk every integer point of the original box.
    std::vector<int> x(n);
    for (int j = 0; j < n; ++j) x[j] = static_cast<int>(md.lp.cols[j].l);
    bool anyFeasible = false;
    while (true) {
      bool before = true;
      for (int i = 0; i < m; ++i) {
        double act = 0;
        for (int j = 0; j < n; ++j)
          for (auto [rr, a] : md.lp.cols[j].e)
            if (rr == i) act += a * x[j];
        const int sense = types[i] == 'L' ? 1 : types[i] == 'G' ? -1 : 0;
        before = before && row_holds(sense, act, md.lp.b[i]);
      }
      // A negative answer claims that no point exists, so each point is then expected to fail the
      // original rows too.
      bool after = r >= 0;
      // Bounds are tested for removed columns as well: a fixed column has lower equal to upper,
      // and this is what rejects points with another value there.
      for (int j = 0; j < n && after; ++j)
        after = x[j] >= w.w.col_lower[j] - 1e-9 && x[j] <= w.w.col_upper[j] + 1e-9;
      for (int i = 0; i < m && after; ++i) {
        // A dropped row gets no test of its own, so if it still cut off a point that the other
        // rows and bounds admit, the comparison below would fail.
        if (w.pw.lp_.row_flags[i] & BB_ROW_DROPPED) continue;
        double act = 0;
        for (int j = 0; j < n; ++j)
          if (w.w.col_nrows[j] >= 0) act += rows[i][j] * x[j];
        // Removed columns were left out of the activity because their fixed value is already taken
        // off the right-hand side; adding them would count it twice.
        after = row_holds(w.pw.lp_.row_sense[i], act, w.w.row_rhs[i]);
      }
      anyFeasible = anyFeasible || before;
      // Equality catches both errors: a feasible point lost by a rewrite and an infeasible one let
      // in.
      ASSERT_EQ(before, after) << "point " << ::testing::PrintToString(x);
      // The point advances like an odometer: columns at their upper bound go back to the lower one
      // and the next column moves up by 1. When all of them wrap, the box has been walked.
      int j = 0;
      while (j < n && x[j] == static_cast<int>(md.lp.cols[j].u))
        x[j] = static_cast<int>(md.lp.cols[j].l), ++j;
      if (j == n) break;
      ++x[j];
    }
    if (r < 0) {
      EXPECT_FALSE(anyFeasible);
    }
    for (int j = 0; j < n; ++j) fixedCols += w.w.col_nrows[j] < 0;
  }
  // The seeds reach the rules: many rows are rewritten and columns fixed.
  EXPECT_GT(rewritten, 300);
  // Steps that did nothing would pass the point comparison trivially, so these minimum counts make
  // sure that the rules really fired.
  EXPECT_GT(fixedCols, 50);
  EXPECT_GT(shrunk, 100);
}

}  // namespace
