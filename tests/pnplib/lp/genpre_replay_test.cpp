// The LP undo replay and the MIP point replay on hand-built stacks: each
// record type gives back primal values, duals, reduced costs and, when the
// record tracks a basis, statuses by its rules; an invalid type stops the
// replay and postsolve reports 2015.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre.h"
#include "column_lp.h"
#include "quorv.h"

namespace {

constexpr double kInfinity = 1e30;

using presolvetest::push;

// A model of one row or more, its record, and the arrays of one replay.
class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    mippresl_free_record(&rec_);
    QVdeleteEnv(&env_);
  }
  // A fresh model and record for the next case of a table.
  void reset() {
    mippresl_free_record(&rec_);
    QVdeleteModel(&model_);
    int code = -1;
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
  }
  // The model of the columns and a record for it, with tracked statuses
  // and `added` columns beyond the model's when asked.
  void load(const char* types, std::vector<double> b, std::vector<presolvetest::Col> cols,
            int sense = 1, bool track = false, int added = 0) {
    const int m = static_cast<int>(b.size()), n = static_cast<int>(cols.size());
    ASSERT_EQ(presolvetest::load_columns(model_, sense, types, b, cols), 0);
    ASSERT_EQ(mippresl_init_record(&rec_, 0), 1);
    rec_.orig_cols = n;
    rec_.orig_rows = m;
    rec_.obj_sense = sense;
    rec_.track_basis = track ? 1 : 0;
    rec_.no_dims = 1;
    if (added > 0) {
      ASSERT_EQ(mem_calloc(&rec_.added_slack_values, 2 * added), 0);
      ASSERT_EQ(mem_calloc(&rec_.added_slack_basis, added), 0);
      rec_.n_added_slacks = added;
    }
    x_.assign(n, -99);
    d_.assign(n, -99);
    y_.assign(m, -99);
    s_.assign(m, -99);
    cs_.assign(n, 99);
    rs_.assign(m, 99);
  }
  int replay(std::vector<double> rx, std::vector<double> rd, std::vector<double> ry,
             std::vector<double> rs, std::vector<int32_t> rcs = {},
             std::vector<int32_t> rrs = {}) {
    rx_ = rx, rd_ = rd, ry_ = ry, rsl_ = rs, rcs_ = rcs, rrs_ = rrs;
    LpReplayArrays a{};
    a.x = x_.data();
    a.slacks = s_.data();
    a.y = y_.data();
    a.d = d_.data();
    if (rec_.track_basis) {
      a.col_status = cs_.data();
      a.row_status = rs_.data();
    }
    a.rx = rx_.data();
    a.rd = rd_.data();
    a.ry = ry_.data();
    a.rslacks = rsl_.data();
    a.rcol_status = rcs_.empty() ? nullptr : rcs_.data();
    a.rrow_status = rrs_.empty() ? nullptr : rrs_.data();
    return genpre_replay_lp_stack(&rec_, model_, a);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  PresolveRecord rec_{};
  std::vector<double> x_, d_, y_, s_, rx_, rd_, ry_, rsl_;
  std::vector<int32_t> cs_, rs_, rcs_, rrs_;
};

TEST_F(Replay, MergedColumnsSplitIntoTheKeptColumnsRange) {
  // c1 in [0, 4] merged into c2 fixed at 2 with f = 1; the merged value 5
  // gives x_c2 = 2 (rule d) and x_c1 = 3.
  load("E", {5}, {{0, 0, 4, {{0, 1}}}, {0, 2, 2, {{0, 1}}}});
  push(&rec_, {0, 1, 8}, {0, 0, 4, 2, 2, 1});
  push(&rec_, {1, 1, 6});
  push(&rec_, {0, 1, 11});
  ASSERT_EQ(replay({5}, {0}, {0}, {0}), 1);
  EXPECT_DOUBLE_EQ(x_[0], 3);
  EXPECT_DOUBLE_EQ(x_[1], 2);
  EXPECT_DOUBLE_EQ(s_[0], 0);
}

TEST_F(Replay, FoldedSlackColumnTakesItsValueFromTheRowSlack) {
  // x_j = (g f + slack) / f with f = 2, g = 1 and a row slack of 4.
  load("L", {10}, {{0, 0, 10, {{0, 1}}}}, 1, false, 1);
  push(&rec_, {1, 0, 1, 15}, {2, 1});
  push(&rec_, {0, 1, 6});
  push(&rec_, {0, 1, 11});
  ASSERT_EQ(replay({6}, {0}, {0}, {4}), 1);
  EXPECT_DOUBLE_EQ(rec_.added_slack_values[0], 3);
  EXPECT_DOUBLE_EQ(x_[0], 6);
}

TEST_F(Replay, TypeNotValidOnTheLpStackFailsThePostsolve) {
  load("L", {10}, {{1, 0, 10, {{0, 1}}}});
  push(&rec_, {0, 9}, {1});
  ASSERT_EQ(replay({}, {}, {}, {}), 0);
  ASSERT_EQ(model_ensure_solution(model_), 0);
  EXPECT_EQ(genpre_postsolve_lp(nullptr, model_, &rec_, 0), 2015);
}

TEST_F(Replay, FixedColumnWithoutDualRowsKeepsItsReducedCost) {
  // min 3x, x >= 1 as row 0; x fixed at 2 with r1 = r2 = -1: d = 3 - y.
  load("G", {1}, {{3, 0, 5, {{0, 1}}}});
  push(&rec_, {0, -1, -1, 1, -1, 0, 3}, {1, 0, 5, 3, 2});
  push(&rec_, {0, 6});
  push(&rec_, {0, 1, 11});
  ASSERT_EQ(replay({}, {}, {0.5}, {-1}), 1);
  EXPECT_DOUBLE_EQ(x_[0], 2);
  EXPECT_DOUBLE_EQ(y_[0], 0.5);
  EXPECT_DOUBLE_EQ(d_[0], 2.5);
  EXPECT_DOUBLE_EQ(s_[0], -1);
}

TEST_F(Replay, ColumnRemovedWithItsSingletonRowBecomesBasic) {
  // min 3x, x = 2 (row 0) fixes x; the complemented count says the row went
  // with it: the row's dual takes the cost, x basic, the row nonbasic.
  load("E", {2}, {{3, 0, 5, {{0, 1}}}}, 1, true);
  push(&rec_, {0, 0, 0, ~1, -1, 0, 3}, {1, 0, 5, 3, 2});
  push(&rec_, {0, 2});
  push(&rec_, {0, 6});
  push(&rec_, {0, 11});
  ASSERT_EQ(replay({}, {}, {}, {}), 1);
  EXPECT_DOUBLE_EQ(x_[0], 2);
  EXPECT_DOUBLE_EQ(y_[0], 3);
  EXPECT_DOUBLE_EQ(d_[0], 0);
  EXPECT_GE(cs_[0], 0);
  EXPECT_EQ(rs_[0], -1);
}

// min x0 + 2 x1, x0 + x1 = 4, x0 in [0, 10], x1 in [1, 3]: x0 substituted
// out through row 0, with and without x1 as the row's doubleton partner.
class Substitution : public Replay {
 protected:
  void SetUp() override {
    Replay::SetUp();
    load("E", {4}, {{1, 0, 10, {{0, 1}}}, {2, 1, 3, {{0, 1}}}}, 1, true);
  }
};

TEST_F(Substitution, WithoutPartnerTheColumnIsBasicAndTheRowPricedByIt) {
  push(&rec_, {0, 1, 2, 1, 0, -1, 0, 5}, {1, 1, 1, 4, 10, 0});
  push(&rec_, {0, 2});
  push(&rec_, {1, 1, 6});
  push(&rec_, {0, 11});
  ASSERT_EQ(replay({1}, {1}, {}, {}, {-1}, {}), 1);
  EXPECT_DOUBLE_EQ(x_[0], 3);
  EXPECT_DOUBLE_EQ(x_[1], 1);
  EXPECT_DOUBLE_EQ(y_[0], 1);  // yJ = c_j / a_rj
  EXPECT_DOUBLE_EQ(d_[0], 0);
  EXPECT_DOUBLE_EQ(d_[1], 1);
  EXPECT_GE(cs_[0], 0);
  EXPECT_EQ(cs_[1], -1);
  EXPECT_EQ(rs_[0], -1);
}

TEST_F(Substitution, WithABasicPartnerBothStayBasicAndThePartnerPricesTheRow) {
  push(&rec_, {0, 1, 1, 2, 1, 0, 1, 0, 5}, {1, 1, 2, 3, 1, 1, 4, 10, 0});
  push(&rec_, {0, 2});
  push(&rec_, {1, 1, 6});
  push(&rec_, {0, 11});
  ASSERT_EQ(replay({2}, {0}, {}, {}, {0}, {}), 1);
  EXPECT_DOUBLE_EQ(x_[0], 2);
  EXPECT_DOUBLE_EQ(y_[0], 2);  // yK = c_k / a_rk
  EXPECT_GE(cs_[0], 0);
  EXPECT_GE(cs_[1], 0);
  EXPECT_EQ(rs_[0], -1);
  EXPECT_DOUBLE_EQ(d_[0], -1);  // recomputed from the duals: 1 - 2
  EXPECT_DOUBLE_EQ(d_[1], 0);
}

TEST_F(Substitution, APartnerAtItsBoundLetsTheBoundColumnLeave) {
  // x1 superbasic in the reduced solution at its lower bound 1 while x0
  // comes out strictly inside: Outcome J, x0 basic, x1 at lower.
  push(&rec_, {0, 1, 1, 2, 1, 0, 1, 0, 5}, {1, 1, 2, 3, 1, 1, 4, 10, 0});
  push(&rec_, {0, 2});
  push(&rec_, {1, 1, 6});
  push(&rec_, {0, 11});
  ASSERT_EQ(replay({1}, {0}, {}, {}, {-4}, {}), 1);
  EXPECT_DOUBLE_EQ(x_[0], 3);
  EXPECT_DOUBLE_EQ(y_[0], 1);
  EXPECT_GE(cs_[0], 0);
  EXPECT_EQ(cs_[1], -1);
}

TEST_F(Replay, ColumnWithinTheToleranceOfItsOnlyBoundTakesThatBound) {
  // x0 in [0, inf) substituted through x0 + x1 = 4 with x1 in [1, 10]
  // superbasic at 4 - 5e-8: x0 comes out 5e-8 above its lower bound, within
  // the feasibility tolerance though far above 1e-10. It is nonbasic at its
  // lower bound, never at an upper bound it does not have, and the finish
  // places it there; x1 becomes basic.
  load("E", {4}, {{1, 0, kInfinity, {{0, 1}}}, {2, 1, 10, {{0, 1}}}}, 1, true);
  push(&rec_, {0, 1, 1, 2, 1, 0, 1, 0, 5}, {1, 1, 2, 10, 1, 1, 4, kInfinity, 0});
  push(&rec_, {0, 2});
  push(&rec_, {1, 1, 6});
  push(&rec_, {0, 11});
  ASSERT_EQ(replay({4 - 5e-8}, {0}, {}, {}, {-4}, {}), 1);
  EXPECT_EQ(cs_[0], -1);
  EXPECT_EQ(x_[0], 0.0);
  EXPECT_GE(cs_[1], 0);
  EXPECT_DOUBLE_EQ(y_[0], 2);  // Outcome Y: priced by x1
}

TEST_F(Replay, FixedColumnSettlesTheDualsOfItsNamedRows) {
  // x (cost 5) fixed at 1 with coefficient 1 in row 0 and 2 in row 1; the
  // reduced duals y0, y1. r1 and r2 name the rows whose duals may absorb the
  // column's reduced cost.
  const struct {
    const char* name;
    int32_t r1, r2;
    double y0, y1;
    double expect0, expect1;
  } cases[] = {
      {"r1 absorbs", 0, -1, 1, 0.5, 4, 0.5},         // d' = 4, 4 - 1 >= 0: y0 = 4
      {"r1 too large keeps", 0, -1, 10, 0.5, 10, 0.5},  // 4 - 10 < 0: d = -6
      {"r2 keeps a fitting dual", -1, 1, 1, 0.5, 1, 0.5},
      {"r2 drops a wrong dual", -1, 1, 1, 3, 1, 0},  // 4 - 6 < 0, d' > 0: y1 = 0
      {"both, positive excess to r1", 0, 1, 1, 0.5, 4, 0.5},
      {"both, negative excess to r2", 0, 1, 10, 0.5, 10, -2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    load("LL", {10, 10}, {{5, 0, 5, {{0, 1}, {1, 2}}}});
    push(&rec_, {0, 1, c.r2, c.r1, 2, -1, 0, 3}, {1, 2, 0, 5, 5, 1});
    push(&rec_, {0, 6});
    push(&rec_, {0, 1, 2, 11});
    ASSERT_EQ(replay({}, {}, {c.y0, c.y1}, {0, 0}), 1);
    EXPECT_DOUBLE_EQ(x_[0], 1);
    EXPECT_DOUBLE_EQ(y_[0], c.expect0);
    EXPECT_DOUBLE_EQ(y_[1], c.expect1);
    EXPECT_DOUBLE_EQ(d_[0], 5 - y_[0] - 2 * y_[1]);
  }
}

TEST_F(Replay, UntrackedDoubletonChoosesWhichColumnPricesTheRow) {
  // x0 in [0, 10] substituted through x0 + x1 = 4 with partner x1 in
  // [1, 10]; no basis. The row's dual is yJ = c0 (x0's reduced cost 0) or
  // yK = c1 (x1's).
  const struct {
    const char* name;
    double c0, c1, x1;
    double expect;
  } cases[] = {
      {"x0 at its bound: prefer x1", 1, 2, 4, 2},
      {"x1 at its bound: prefer x0", 1, 2, 1, 1},
      {"both inside: the better dual value, x0", 1, 2, 2, 1},
      {"both inside: the better dual value, x1", 3, 2, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    load("E", {4}, {{c.c0, 0, 10, {{0, 1}}}, {c.c1, 1, 10, {{0, 1}}}});
    push(&rec_, {0, 1, 1, 2, 1, 0, 1, 0, 5}, {1, 1, c.c1, 10, 1, c.c0, 4, 10, 0});
    push(&rec_, {0, 2});
    push(&rec_, {1, 1, 6});
    push(&rec_, {0, 11});
    ASSERT_EQ(replay({c.x1}, {0}, {}, {}), 1);
    EXPECT_DOUBLE_EQ(x_[0], 4 - c.x1);
    EXPECT_DOUBLE_EQ(y_[0], c.expect);
  }
}

TEST_F(Replay, RowRecordsMoveDualsAndStatuses) {
  // Rows 0 and 1 merged (row 1 = 2 x row 0); row 0 kept for postsolve with a
  // second row (popped only); x's slack column j = 1 of row 0.
  load("EE", {2, 4}, {{1, 0, 10, {{0, 1}, {1, 2}}}}, 1, true, 1);
  push(&rec_, {0, 0, 1, 1, 0, 12}, {1});   // r2 >= 0: only popped
  push(&rec_, {0, 1, 0, 1, -1, 13}, {2});  // y0 += y1, y1 = -2 y1
  push(&rec_, {0, 1, 6});
  push(&rec_, {0, 1, 2, 11});
  ASSERT_EQ(replay({2}, {0}, {0.5, 0.25}, {0, 0}, {0}, {0, -1}), 1);
  EXPECT_DOUBLE_EQ(y_[0], 0.75);
  EXPECT_DOUBLE_EQ(y_[1], -0.5);
  EXPECT_EQ(rs_[0], -1);
  EXPECT_GE(rs_[1], 0);
}

TEST_F(Replay, RowKeptForPostsolveHandsItsBasicSlotToOneOfItsColumns) {
  // Row 0: x0 + x1 <= 4, recorded with its entries before it left.
  const struct {
    const char* name;
    std::vector<int32_t> colStatus;
    double y;
    std::vector<double> d;
    int basic;  // the column that becomes basic, -1 none
  } cases[] = {
      {"one superbasic column", {-4, -1}, 0.0, {0, 0}, 0},
      {"smallest reduced cost below the dual", {-1, -2}, 2.0, {0.5, 1.5}, 1},
      {"a basic column already", {0, -4}, 2.0, {0, 0}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    load("L", {4}, {{1, 0, 5, {{0, 1}}}, {1, 0, 5, {{0, 1}}}}, 1, true);
    push(&rec_, {0, 1, 2, -1, 0, 12}, {1, 1});
    push(&rec_, {0, 1, 2, 6});
    push(&rec_, {0, 1, 11});
    ASSERT_EQ(replay({0, 0}, c.d, {c.y}, {4}, c.colStatus, {0}), 1);
    for (int j = 0; j < 2; ++j) {
      if (j == c.basic) {
        EXPECT_GE(cs_[j], 0) << j;
      } else if (c.colStatus[j] < 0) {
        EXPECT_LT(cs_[j], 0) << j;
      }
    }
    EXPECT_EQ(rs_[0] < 0, c.basic >= 0);
  }
}

TEST_F(Replay, SlackColumnGivesItsStatusToItsRow) {
  load("E", {4}, {{1, 0, 10, {{0, 1}}}}, 1, true, 1);
  // Row 0 was x + s = 4 with s = column 1 (added); s basic in the reduced
  // solution.
  push(&rec_, {1, 0, 1, 14});
  push(&rec_, {0, 1, 2, 6});
  push(&rec_, {0, 1, 11});
  ASSERT_EQ(replay({0, 4}, {1, 0}, {0}, {0}, {-1, 0}, {-1}), 1);
  EXPECT_GE(rs_[0], 0);
  EXPECT_EQ(rec_.added_slack_basis[0], -1);
  EXPECT_EQ(cs_[0], -1);
}

TEST_F(Replay, QuadraticCouplingEntersTheRowDual) {
  // x0 substituted through row 0 (x0 + x1 = 4) with the coupling q = 3 on
  // column 1: y = (x1 * q + c0) / a.
  load("E", {4}, {{1, 0, 10, {{0, 1}}}, {2, 1, 3, {{0, 1}}}});
  push(&rec_, {0, 1, 2, 1, 0, ~1, 0, 16}, {1, 1, 3, 1, 4, 10, 0});
  push(&rec_, {0, 2});
  push(&rec_, {1, 1, 6});
  push(&rec_, {0, 11});
  ASSERT_EQ(replay({1}, {0}, {}, {}), 1);
  EXPECT_DOUBLE_EQ(x_[0], 3);
  EXPECT_DOUBLE_EQ(y_[0], 4);
}

TEST_F(Replay, ReducedCostsTakeTheQuadraticBlocksWeightedByTheirRowDuals) {
  // min x0 + 2 x1 + x0^2 + x0 x1 with 2 x1^2 in row 0 (x0 + x1 + 2 x1^2 <= 4),
  // at x = (3, 5), y = 0.5: d = c - A'y + Q_obj x - y Q_0 x. The model solved
  // as an LP keeps the linear part alone.
  struct Case {
    const char* name;
    int32_t no_dims;
    double d0, d1;
  };
  const Case cases[] = {{"quadratic model", 0, 0.5 + 6 + 5, 1.5 + 3 - 10},
                        {"solved as an LP", 1, 0.5, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    load("L", {4}, {{1, 0, kInfinity, {{0, 1}}}, {2, 0, kInfinity, {{0, 1}}}});
    const int rows[] = {-1, -1, 0}, c1[] = {0, 0, 1}, c2[] = {0, 1, 1};
    const double q[] = {2, 1, 4};
    ASSERT_EQ(QVloadQCData(model_, 3, rows, c1, c2, q), 0);
    rec_.no_dims = c.no_dims;
    push(&rec_, {0, 1, 2, 6});
    push(&rec_, {0, 1, 11});
    ASSERT_EQ(replay({3, 5}, {0, 0}, {0.5}, {0}), 1);
    EXPECT_DOUBLE_EQ(d_[0], c.d0);
    EXPECT_DOUBLE_EQ(d_[1], c.d1);
  }
}

// Row 0: x0^2 + 3 x1 (nonlinear in x0), row 1: x0 x1 (nonlinear in both),
// objective x0 + 5 x1^2 (nonlinear in x1). The callback may fail on the
// objective.
int nonlinear_fde(QuorvModel*, void* user, int, int row, int, double* x, int, int* cols,
                  int count, double* value, double* d, int* errors) {
  if (row == -1 && *static_cast<bool*>(user)) {
    ++*errors;
    return 0;
  }
  for (int k = 0; k < count; ++k) {
    const int c = cols[k];
    if (row == -1) d[c] = c == 1 ? 10 * x[1] : 0.0;
    if (row == 0) d[c] = c == 0 ? 2 * x[0] : 3.0;
    if (row == 1) d[c] = c == 0 ? x[1] : x[0];
  }
  *value = 0.0;
  return 0;
}

TEST(NonlinearReducedCosts, CostsLessLinearDualsPlusTheObjectivesDerivatives) {
  struct Case {
    const char* name;
    bool objectiveFails;
    double d1;
  };
  // d0 = c0 (x0 is nonlinear in both rows); d1 = 10 x1 - 3 y0 (its
  // objective term from the callback, row 1 nonlinear), or without the
  // derivative when the callback fails.
  const Case cases[] = {{"derivatives", false, 5 - 30}, {"callback fails", true, -30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    QuorvEnv* env = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env, nullptr);
    QuorvModel* m = QVcreateModel(env, &code);
    ASSERT_EQ(presolvetest::load_columns(m, 1, "LL", {4, 1},
                                         {{1, 0, kInfinity, {{0, 1}, {1, 1}}},
                                          {7, 0, kInfinity, {{0, 3}, {1, 1}}}}),
              0);
    const int nlStarts[] = {0, 2, 3}, nlCounts[] = {2, 1}, nlRows[] = {0, 1, 1};
    const double nlCoef[] = {1, 1, 1};
    const int objCols[] = {1};
    const double objCoef[] = {1};
    ASSERT_EQ(QVloadNLPData(m, nlStarts, nlCounts, nlCoef, nlRows, 1, objCols, objCoef), 0);
    bool fails = c.objectiveFails;
    ASSERT_EQ(QVsetFDECallback(m, nonlinear_fde, &fails), 0);
    const double x[] = {2, 0.5}, y[] = {10, 100};
    double d[] = {-99, -99};
    EXPECT_EQ(genpre_nlp_reduced_costs(m, x, d, y), 0);
    EXPECT_DOUBLE_EQ(d[0], 1);
    EXPECT_DOUBLE_EQ(d[1], c.d1);
    QVdeleteEnv(&env);
  }
}

// ---------------------------------------------------------------- MIP points

TEST(MipPointReplay, RecordsMapAPointBack) {
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> ints;
    std::vector<std::vector<double>> reals;
    int32_t reduced;
    std::vector<double> in;
    std::vector<double> expect;
  };
  const Case cases[] = {
      {"merge, c2 absorbs the rest", {{0, 1, 1, 8}, {1, 1, 6}}, {{0, 3, 0, 10, 2}, {}}, 1, {7},
       {0, 7}},
      {"merge, c2 at its range", {{0, 1, 1, 8}, {1, 1, 6}}, {{0, 3, 0, 5, 2}, {}}, 1, {7},
       {3, 1}},
      {"literal copies", {{0, -2, 13}, {0, 1, 6}}, {{}, {}}, 1, {0.25}, {0.25, 0.25}},
      {"substitution clamps", {{1, 1, 0, 0, 5}, {1, 1, 6}}, {{1, 1, 10, 0.5, 2}, {}}, 1, {3},
       {2, 3}},
      {"rounding flag -1", {{1, 1, -1, 0, 5}, {1, 1, 6}}, {{1, 1, 1.6, 0, 1}, {}}, 1, {1.2},
       {1, 1.2}},
      {"rounding flag 1", {{1, 1, 1, 0, 5}, {1, 1, 6}}, {{1, 1, 1.6, 0, 1}, {}}, 1, {1.2},
       {0, 1.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresolveRecord r{};
    ASSERT_EQ(mippresl_init_record(&r, 0), 1);
    r.orig_cols = 2;
    r.reduced_cols = c.reduced;
    for (size_t k = 0; k < c.ints.size(); ++k) push(&r, c.ints[k], c.reals[k]);
    std::vector<double> out(2, -1);
    int err = -1;
    EXPECT_EQ(mippre_postsolve_point(&r, nullptr, out.data(), c.in.data(), &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_DOUBLE_EQ(out[0], c.expect[0]);
    EXPECT_DOUBLE_EQ(out[1], c.expect[1]);
    mippresl_free_record(&r);
  }
}

TEST(MipPointReplay, EmptyRecordCopiesOnlyAnUnreducedPointAndTypeTwelveFails) {
  PresolveRecord r{};
  ASSERT_EQ(mippresl_init_record(&r, 0), 1);
  r.orig_cols = r.reduced_cols = 2;
  const double in[] = {1, 2};
  double out[] = {0, 0};
  int err = -1;
  EXPECT_EQ(mippre_postsolve_point(&r, nullptr, out, in, &err), 0);
  EXPECT_EQ(out[1], 2);
  r.reduced_cols = 1;
  double kept[] = {5, 6};
  EXPECT_EQ(mippre_postsolve_point(&r, nullptr, kept, in, &err), 0);
  EXPECT_EQ(kept[0], 5);
  push(&r, {0, -1, 0, 12}, {});
  EXPECT_EQ(mippre_postsolve_point(&r, nullptr, kept, in, &err), 2015);
  EXPECT_EQ(err, 2015);
  mippresl_free_record(&r);
}

}  // namespace
