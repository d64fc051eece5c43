// The evaluation exports: argument checks in their order, and the user's
// routines called with the user data they were registered with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"
#include "two_column_model.h"

namespace {

struct Seen {
  int funcalls = 0, gradcalls = 0;
  void* user = nullptr;
  // Row -99 is neither the objective's -1 nor a row index, so a routine that never ran cannot look
  // like one that did.
  int row = -99, changed = 0, newPoint = 0;
  int code = 0;  // what the routines answer
};

// The routines write here rather than through their user argument, so a wrong user pointer shows
// as a failed comparison and not as a stray write.
Seen* g_seen = nullptr;

// Writes the value even when it answers with an error code, so a zero seen by the caller then
// comes from the export and not from here. Row -1 at (1.5, 2.5) gives -10 + 4 = -6.
int funcalc(QuorvModel*, void* user, int row, double* x, int changed, double, double* value, void*) {
  ++g_seen->funcalls;
  g_seen->user = user;
  g_seen->row = row;
  g_seen->changed = changed;
  *value = 10.0 * row + x[0] + x[1];
  return g_seen->code;
}

int gradcalc(QuorvModel*, void* user, int row, double*, double*, double*, int newPoint, int count,
             int* cols, double* partials) {
  ++g_seen->gradcalls;
  g_seen->user = user;
  g_seen->row = row;
  g_seen->newPoint = newPoint;
  // Partials go by position in cols, not by column number: row 1 with cols {1, 0} gives 101, then
  // 100.
  for (int k = 0; k < count; ++k) partials[k] = 100.0 * row + cols[k];
  return g_seen->code;
}

class CalcExportTest : public loadtest::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    g_seen = &seen_;
    nlpsolvetest::load_two_column_model(model_, {1, 2}, {4, -1}, "LG", {1, 1, 1, -1});
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void install() {
    ASSERT_EQ(QVsetFuncalc(model_, funcalc, &seen_), 0);
    ASSERT_EQ(QVsetGradcalc(model_, gradcalc, &seen_, -1, nullptr), 0);
  }
  Seen seen_;
};

TEST_F(CalcExportTest, ValuesAndGradientsReachTheRegisteredRoutinesWithTheirUserData) {
  install();
  double x[] = {1.5, 2.5}, v = -1.0;
  ASSERT_EQ(QVcalcObjFunc(model_, x, &v), 0);
  EXPECT_DOUBLE_EQ(v, -10.0 + 4.0);
  EXPECT_EQ(seen_.user, &seen_);
  EXPECT_EQ(seen_.row, -1);
  EXPECT_EQ(seen_.changed, -1);
  // Cleared before the next call, so that the check below cannot pass on the pointer left by the
  // previous one.
  seen_.user = nullptr;
  ASSERT_EQ(QVcalcConFunc(model_, 1, x, &v), 0);
  EXPECT_DOUBLE_EQ(v, 10.0 + 4.0);
  EXPECT_EQ(seen_.user, &seen_);
  // Columns in descending order show that the partials come back in the caller's order.
  int cols[] = {1, 0};
  double g[2] = {};
  seen_.user = nullptr;
  ASSERT_EQ(QVcalcConGrad(model_, 1, x, 2, cols, g), 0);
  EXPECT_EQ(seen_.user, &seen_);
  EXPECT_EQ(seen_.newPoint, 1);
  EXPECT_DOUBLE_EQ(g[0], 101.0);
  EXPECT_DOUBLE_EQ(g[1], 100.0);
}

TEST_F(CalcExportTest, RoutineCodeIsPassedBackAndLeavesTheValueAtZero) {
  install();
  // The routines read the code when they are called, so it can be set after install.
  seen_.code = 7;
  double x[] = {1, 1}, v = -1.0;
  EXPECT_EQ(QVcalcObjFunc(model_, x, &v), 7);
  EXPECT_EQ(v, 0.0);
  // Set back to -1, so the zero below must come from the second call.
  v = -1.0;
  EXPECT_EQ(QVcalcConFunc(model_, 0, x, &v), 7);
  EXPECT_EQ(v, 0.0);
  int cols[] = {0};
  double g[1];
  EXPECT_EQ(QVcalcConGrad(model_, 0, x, 1, cols, g), 7);
}

struct CheckCase {
  const char* name;
  bool installed;
  std::function<int(QuorvModel*, double*, double*)> call;
  int want;
};

// Each case gets its own fixture, so the call counts start at zero.
class CalcCheckTest : public CalcExportTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CalcCheckTest, RefusesBeforeCallingAnyRoutine) {
  if (GetParam().installed) install();
  double x[] = {1, 1}, out = -1.0;
  EXPECT_EQ(GetParam().call(model_, x, &out), GetParam().want);
  // Neither count can go below zero, so a zero sum means that neither routine ran.
  EXPECT_EQ(seen_.funcalls + seen_.gradcalls, 0);
}

int cols_ok[] = {0, 1};
// The model has two columns, so index 2 is the first one out of range.
int cols_bad[] = {0, 2};

INSTANTIATE_TEST_SUITE_P(
    Arguments, CalcCheckTest,
    ::testing::Values(
        CheckCase{"obj_no_routine", false,
                  [](QuorvModel* m, double* x, double* o) { return QVcalcObjFunc(m, x, o); }, 2009},
        CheckCase{"obj_null_point", true,
                  [](QuorvModel* m, double*, double* o) { return QVcalcObjFunc(m, nullptr, o); },
                  2010},
        CheckCase{"con_row_equal_to_rows_before_null_point", true,
                  [](QuorvModel* m, double*, double* o) { return QVcalcConFunc(m, 2, nullptr, o); },
                  2052},
        CheckCase{"con_negative_row", true,
                  [](QuorvModel* m, double* x, double* o) { return QVcalcConFunc(m, -1, x, o); },
                  2052},
        CheckCase{"con_null_output", true,
                  [](QuorvModel* m, double* x, double*) { return QVcalcConFunc(m, 0, x, nullptr); },
                  2010},
        CheckCase{"con_no_routine", false,
                  [](QuorvModel* m, double* x, double* o) { return QVcalcConFunc(m, 0, x, o); }, 2009},
        CheckCase{"obj_gradient_never", true,
                  [](QuorvModel* m, double* x, double* o) {
                    // Point, count and columns would all suit a constraint row and the routines
                    // are installed, yet the call is refused with 2052.
                    return QVcalcObjGrad(m, x, 2, cols_ok, o);
                  },
                  2052},
        CheckCase{"grad_no_columns", true,
                  [](QuorvModel* m, double* x, double* o) {
                    return QVcalcConGrad(m, 0, x, 0, cols_ok, o);
                  },
                  2052},
        CheckCase{"grad_column_equal_to_columns", true,
                  [](QuorvModel* m, double* x, double*) {
                    double g[2];
                    // The first column is valid and only the second is not, so the check has to go
                    // through the whole list.
                    return QVcalcConGrad(m, 0, x, 2, cols_bad, g);
                  },
                  2049},
        CheckCase{"grad_no_routine", false,
                  [](QuorvModel* m, double* x, double*) {
                    double g[2];
                    return QVcalcConGrad(m, 0, x, 2, cols_ok, g);
                  },
                  2009},
        CheckCase{"ref_twin_null_row", true,
                  [](QuorvModel* m, double* x, double* o) {
                    // A missing row pointer gives 2010, the code for a null point, and not the
                    // 2052 of a bad row.
                    return QVcalcConFunc_ref(&m, nullptr, x, o);
                  },
                  2010}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalcExportTest, ByReferenceTwinsForwardTheirValues) {
  install();
  double x[] = {1, 2}, v = 0.0;
  QuorvModel* m = model_;
  int row = 0, count = 1, cols[] = {1};
  ASSERT_EQ(QVcalcConFunc_ref(&m, &row, x, &v), 0);
  EXPECT_DOUBLE_EQ(v, 3.0);
  ASSERT_EQ(QVcalcObjFunc_ref(&m, x, &v), 0);
  EXPECT_DOUBLE_EQ(v, -7.0);
  double g[1] = {};
  ASSERT_EQ(QVcalcConGrad_ref(&m, &row, x, &count, cols, g), 0);
  // Row 0 and column 1 give 100 * 0 + 1.
  EXPECT_DOUBLE_EQ(g[0], 1.0);
  EXPECT_EQ(QVcalcObjGrad_ref(&m, x, &count, cols, g), 2052);
}

}  // namespace
