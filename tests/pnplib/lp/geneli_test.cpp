// The elimination step on small presolve copies: the doubleton equality
// whose bounds pass to the surviving column, singleton equalities that fix
// or prove infeasible, the columns it never substitutes, a matrix without
// room for fill-in, and a failed undo reservation. Then the log: level 2
// writes no line of the later steps. Last, the refresh of the two matrix
// copies that the elimination's position map relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "clib/base/lmatrix.h"
#include "presolve_work.h"

namespace {

constexpr double kInf = 1e30;

using presolvetest::PresolveWork;
using presolvetest::WorkLp;

// Row 0: x + y = 10 (x in [0, xu], cost 3; y free, cost 1); row 1:
// y + 2z + w = 20 keeps y in a second row.
WorkLp doubleton_lp(double xu = 4) {
  return {1,
          "EE",
          {10, 20},
          {{3, 0, xu, {{0, 1}}},
           {1, -kInf, kInf, {{0, 1}, {1, 1}}},
           {0, 0, 10, {{1, 2}}},
           {0, 0, 10, {{1, 1}}}}};
}

// Row 0: 2x = 6 with x in [0, u]; row 1: x + y + z = 5.
WorkLp singleton_row_lp(double u) {
  return {1,
          "EE",
          {6, 5},
          {{1, 0, u, {{0, 2}, {1, 1}}}, {1, 0, 10, {{1, 1}}}, {1, 0, 10, {{1, 1}}}}};
}

struct EliCase {
  std::string name;
  WorkLp lp;
  int extraNnz;
  int expected;
  int32_t error;
  std::function<void(PresolveWork&)> prepare;
  std::function<void(PresolveWork&)> check;
};

TEST(Elimination, EdgeCases) {
  const std::vector<EliCase> cases = {
      {"x leaves through x + y = 10; y takes [6, 10], x's cost and share of the constant",
       doubleton_lp(), 16, 1, 0, nullptr,
       [](PresolveWork& pw) {
         EXPECT_EQ(pw.w.col_nrows[0], -1);
         EXPECT_TRUE(pw.row_removed(0));
         EXPECT_EQ(pw.w.col_lower[1], 6.0);
         EXPECT_EQ(pw.w.col_upper[1], 10.0);
         EXPECT_EQ(pw.w.cost[1], -2.0);
         EXPECT_EQ(pw.lp_.obj_const, 30.0);
         bool substitution = false;
         for (const auto& r : pw.records()) substitution |= r.type() == POSTSOLVE_SUBSTITUTE;
         EXPECT_TRUE(substitution);
       }},
      {"an integer x stays; the free y leaves through the same row", doubleton_lp(), 16, 1, 0,
       [](PresolveWork& pw) { pw.set_int_marks({1, 0, 0, 0}); },
       [](PresolveWork& pw) {
         EXPECT_GE(pw.w.col_nrows[0], 0);
         EXPECT_EQ(pw.w.col_nrows[1], -1);
         EXPECT_TRUE(pw.row_removed(0));
       }},
      {"a column nonbasic in the start basis is never substituted", doubleton_lp(), 16, 0, 0,
       [](PresolveWork& pw) { pw.set_start_basis({-1, -1, -1, -1, 0, 0}); },
       [](PresolveWork& pw) { EXPECT_EQ(pw.record_.int_count, 0); }},
      {"no free slot in the matrix: nothing is eliminated", doubleton_lp(), 0, 0, 0, nullptr,
       [](PresolveWork& pw) {
         EXPECT_EQ(pw.record_.int_count, 0);
         EXPECT_GE(pw.w.col_nrows[0], 0);
       }},
      {"2x = 6 with x <= 2: infeasible", singleton_row_lp(2), 16, 0, 1, nullptr, nullptr},
      {"2x = 6 with x <= 2.99999995: x is fixed at its upper bound", singleton_row_lp(2.99999995),
       16, 1, 0, nullptr,
       [](PresolveWork& pw) {
         EXPECT_EQ(pw.w.col_nrows[0], -1);
         EXPECT_EQ(pw.w.col_lower[0], 2.99999995);
         EXPECT_TRUE(pw.row_removed(0));
       }},
      {"inequality rows only: nothing to substitute through",
       {1, "LL", {10, 20}, {{1, 0, 4, {{0, 1}}}, {1, -kInf, kInf, {{0, 1}, {1, 1}}}}}, 16, 0, 0,
       nullptr, [](PresolveWork& pw) { EXPECT_EQ(pw.record_.int_count, 0); }},
  };
  for (const EliCase& c : cases) {
    SCOPED_TRACE(c.name);
    PresolveWork pw(c.lp, c.extraNnz);
    if (c.prepare) c.prepare(pw);
    int32_t error = -1;
    EXPECT_EQ(eliminateColumns(&pw.w, &pw.record_, &pw.env, 0, 1000, &error), c.expected);
    EXPECT_EQ(error, c.error);
    if (c.check) c.check(pw);
    if (c.error == 0) pw.expect_sums_fresh();
    int32_t records = 0;
    if (pw.record_.int_count > 0) {
      EXPECT_EQ(mippresl_walk_stack(&pw.record_, 1, &records), 1);
    }
  }
}

// A substitution whose undo record cannot be reserved ends the step with
// "out of memory" instead of going on with a record the replay cannot use.
TEST(Elimination, FailedReservationIsOutOfMemory) {
  PresolveWork pw(doubleton_lp(), 16, 1);
  mippresl_fail_growth_after(1);
  int32_t error = -1;
  const int r = eliminateColumns(&pw.w, &pw.record_, &pw.env, 0, 1000, &error);
  mippresl_fail_growth_after(0);
  EXPECT_EQ(r, PASS_OUT_OF_MEMORY);
}

int collect_log(QuorvModel*, char* text, void* data) {
  static_cast<std::string*>(data)->append(text);
  return 0;
}

// Free columns in equality rows of four entries, costs in the rows' span so
// that every point is optimal: only the elimination reduces it. Level 126
// writes its line, level 2 no line of the later steps.
TEST(Elimination, LaterStepsWriteNoLineAtLevelTwo) {
  const std::vector<presolvetest::Col> cols = {
      {3, -kInf, kInf, {{0, 1}, {2, 2}}},
      {2, -kInf, kInf, {{0, 1}, {1, 1}}},
      {1, -kInf, kInf, {{0, 1}, {1, -1}, {2, 1}}},
      {2, -kInf, kInf, {{1, 1}, {2, 1}}},
      {6, -kInf, kInf, {{0, 1}, {1, 2}, {2, 3}}},
  };
  const std::vector<double> b = {3, 3, 3};
  for (int level : {2, 126}) {
    SCOPED_TRACE(level);
    int code = -1;
    QuorvEnv* env = QVcreateEnv(&code, nullptr);
    QuorvModel* m = QVcreateModel(env, &code);
    ASSERT_EQ(presolvetest::load_columns(m, 1, "EEE", b, cols), 0);
    std::string log;
    ASSERT_EQ(QVsetModelLogfunc(m, collect_log, &log), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, level), 0);
    int status = -1;
    ASSERT_EQ(QVoptimize(m, 0, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    if (level == 2) {
      for (const char* label : {"\n sdb", "\n drp", "\n dcp", "\n eli"})
        EXPECT_EQ(log.find(label), std::string::npos) << label << log;
    } else {
      EXPECT_NE(log.find("\n eli"), std::string::npos) << log;
    }
    QVdeleteModel(&m);
    QVdeleteEnv(&env);
  }
}

// The (vector, index, value) triples of a matrix copy, vector by vector in
// stored order.
std::vector<std::tuple<int32_t, int32_t, double>> entries(const LMatrix* mat) {
  std::vector<std::tuple<int32_t, int32_t, double>> out;
  for (int32_t v = 0; v < mat->nvec; ++v)
    for (int32_t e = mat->start[v]; e < mat->start[v + 1]; ++e)
      out.emplace_back(v, mat->index[e], mat->value[e]);
  return out;
}

// Rows 0 to 2 over x0 to x2; x1 has an entry in every row.
WorkLp refresh_lp() {
  return {1,
          "EEE",
          {1, 2, 3},
          {{1, 0, 5, {{0, 1}, {2, 4}}},
           {1, 0, 5, {{0, 2}, {1, 5}, {2, 7}}},
           {1, 0, 5, {{1, 3}, {2, 6}}}}};
}

TEST(RefreshMatrices, CopiesComeBackInStepWithEveryColumnInRowOrder) {
  using Entries = std::vector<std::tuple<int32_t, int32_t, double>>;
  struct Case {
    const char* name;
    std::function<void(PresolveWork&)> prepare;
    Entries columns;  // the column-wise copy afterwards
  };
  const Entries all = {{0, 0, 1}, {0, 2, 4}, {1, 0, 2}, {1, 1, 5},
                       {1, 2, 7}, {2, 1, 3}, {2, 2, 6}};
  const std::vector<Case> cases = {
      {"columns already in row order stay as they are", nullptr, all},
      {"a column out of row order is put back in order",
       [](PresolveWork& pw) {
         LMatrix* cm = pw.w.lp->col_matrix;
         const int32_t e = cm->start[1];
         std::swap(cm->index[e], cm->index[e + 2]);
         std::swap(cm->value[e], cm->value[e + 2]);
       },
       all},
      {"a removed row, a removed column and a zero entry leave both copies",
       [](PresolveWork& pw) {
         pw.w.lp->row_flags[1] |= BB_ROW_DROPPED;
         pw.w.col_nrows[2] = -1;
         pw.w.lp->col_matrix->value[pw.w.lp->col_matrix->start[0]] = 0.0;
       },
       {{0, 2, 4}, {1, 0, 2}, {1, 2, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresolveWork pw(refresh_lp());
    if (c.prepare) c.prepare(pw);
    genpre_refresh_matrices(&pw.w);
    const LMatrix* cm = pw.w.lp->col_matrix;
    const LMatrix* rm = pw.w.lp->row_matrix;
    EXPECT_EQ(entries(cm), c.columns);
    // The row-wise copy holds the same entries.
    Entries fromRows;
    for (const auto& [i, j, a] : entries(rm)) fromRows.emplace_back(j, i, a);
    std::sort(fromRows.begin(), fromRows.end());
    EXPECT_EQ(fromRows, c.columns);
    EXPECT_EQ(cm->start[cm->nvec], static_cast<int32_t>(c.columns.size()));
  }
}

}  // namespace
