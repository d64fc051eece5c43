// Linearization of the nonlinear rows and objective at a point, and the
// largest row violation of a slack vector.
#include "clib/nlpsolve/ctrylle_linearize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"
#include "two_column_model.h"

namespace {

// Row 0: x0^2 + 3 x1 (nonlinear in x0 only); row 1: x0 x1 (nonlinear in
// both); objective: 5 x1^2 (nonlinear in x1). The evaluation callback
// counts its calls and may fail on row 1.
struct Eval {
  int calls = 0;
  bool failRow1 = false;
};

int fde(QuorvModel*, void* user, int, int row, int, double* x, int, int* cols, int count,
        double* value, double* d, int* errors) {
  Eval& e = *static_cast<Eval*>(user);
  ++e.calls;
  if (row == 1 && e.failRow1) {
    ++*errors;
    return 0;
  }
  for (int k = 0; k < count; ++k) {
    int c = cols[k];
    if (row == -1) d[c] = c == 1 ? 10 * x[1] : 0.0;
    if (row == 0) d[c] = c == 0 ? 2 * x[0] : 3.0;
    if (row == 1) d[c] = c == 0 ? x[1] : x[0];
  }
  *value = 0.0;
  return 0;
}

class LinearizeTest : public loadtest::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    nlpsolvetest::load_two_column_model(model_, {0, 0}, {4, 1}, "LE", {1, 1, 3, 1});
    const int nlStarts[] = {0, 2, 3};
    const int nlCounts[] = {2, 1};
    const double nlCoef[] = {1, 1, 1};
    const int nlRows[] = {0, 1, 1};
    const int objCols[] = {1};
    const double objCoef[] = {1};
    ASSERT_EQ(QVloadNLPData(model_, nlStarts, nlCounts, nlCoef, nlRows, 1, objCols, objCoef), 0);
  }

  // The coefficient stored for (row, column).
  double coef(int row, int col) {
    for (int k = model_->colStart[col]; k < model_->colStart[col] + model_->colLen[col]; ++k)
      if (model_->rowIndex[k] == row) return model_->aValues[k];
    return -999;
  }

  Eval eval_;
};

TEST_F(LinearizeTest, WritesDerivativesIntoNonlinearSlotsAndObjective) {
  ASSERT_EQ(QVsetFDECallback(model_, fde, &eval_), 0);
  const double x[] = {2.0, 0.5};
  std::vector<double> values(2);
  std::vector<int> columns(2);
  int errors = -1, count = -1;
  double largest = -1;
  ASSERT_EQ(ctrylle_linearize_at_point(model_, x, nullptr, &errors, values.data(), columns.data(),
                                       &largest, &count),
            0);
  EXPECT_EQ(errors, 0);
  EXPECT_DOUBLE_EQ(coef(0, 0), 4.0);  // d(x0^2)/dx0
  EXPECT_DOUBLE_EQ(coef(1, 0), 0.5);  // d(x0 x1)/dx0
  EXPECT_DOUBLE_EQ(coef(1, 1), 2.0);  // d(x0 x1)/dx1
  EXPECT_DOUBLE_EQ(coef(0, 1), 3.0) << "a linear entry keeps its value";
  EXPECT_DOUBLE_EQ(model_->objCoef[1], 5.0);
  EXPECT_DOUBLE_EQ(largest, 5.0);
  EXPECT_EQ(count, 4);
}

TEST_F(LinearizeTest, FailedRowKeepsItsSlotsAndItsErrorIsNotCounted) {
  eval_.failRow1 = true;
  ASSERT_EQ(QVsetFDECallback(model_, fde, &eval_), 0);
  const double x[] = {2.0, 0.5};
  std::vector<double> values(2);
  std::vector<int> columns(2);
  int errors = -1;
  ASSERT_EQ(ctrylle_linearize_at_point(model_, x, nullptr, &errors, values.data(), columns.data(),
                                       nullptr, nullptr),
            0);
  EXPECT_EQ(errors, 0);
  EXPECT_DOUBLE_EQ(coef(0, 0), 4.0);
  EXPECT_DOUBLE_EQ(coef(1, 0), 1.0);
  EXPECT_DOUBLE_EQ(coef(1, 1), 1.0);
}

TEST_F(LinearizeTest, QuadraticModelOrNoCallbackIsLeftAlone) {
  const double x[] = {2.0, 0.5};
  std::vector<double> values(2);
  std::vector<int> columns(2);
  int errors = 77;
  // No evaluation callback: nothing is written.
  ASSERT_EQ(ctrylle_linearize_at_point(model_, x, nullptr, &errors, values.data(), columns.data(),
                                       nullptr, nullptr),
            0);
  EXPECT_DOUBLE_EQ(coef(0, 0), 1.0);
  EXPECT_EQ(eval_.calls, 0);
  ASSERT_EQ(QVsetFDECallback(model_, fde, &eval_), 0);
  model_->numQcNonzeros = 1;  // as a quadratic model would have
  errors = 77;
  ASSERT_EQ(ctrylle_linearize_at_point(model_, x, nullptr, &errors, values.data(), columns.data(),
                                       nullptr, nullptr),
            0);
  model_->numQcNonzeros = 0;
  EXPECT_EQ(errors, 77) << "left as the caller set it";
  EXPECT_EQ(eval_.calls, 0);
}

TEST_F(LinearizeTest, ResetSetsEveryNonlinearSlotToOne) {
  ASSERT_EQ(QVsetFDECallback(model_, fde, &eval_), 0);
  const double x[] = {2.0, 0.5};
  std::vector<double> values(2);
  std::vector<int> columns(2);
  int errors = 0;
  ASSERT_EQ(ctrylle_linearize_at_point(model_, x, nullptr, &errors, values.data(), columns.data(),
                                       nullptr, nullptr),
            0);
  ASSERT_EQ(ctrylle_reset_nlp_coefficients(model_), 0);
  EXPECT_DOUBLE_EQ(coef(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(coef(1, 0), 1.0);
  EXPECT_DOUBLE_EQ(coef(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(coef(0, 1), 3.0);
}

TEST_F(LinearizeTest, CountsDerivativeTermsAndObjectiveErrors) {
  ASSERT_EQ(QVsetFDECallback(model_, fde, &eval_), 0);
  const double x[] = {2.0, 0.0};
  int errors = -1;
  // Objective 10 x1 = 0 and d(x0 x1)/dx0 = x1 = 0 do not count.
  EXPECT_EQ(nlp_count_derivative_terms(model_, x, &errors), 2);
  EXPECT_EQ(errors, 0);
}

struct ViolationCase {
  const char* name;
  char type;
  double slack;
  double want;
  int wantCount;
};

class RowViolationTest : public loadtest::LoadFixture,
                         public ::testing::WithParamInterface<ViolationCase> {};

TEST_P(RowViolationTest, MeasuresByRowType) {
  const ViolationCase& c = GetParam();
  const double obj[] = {0};
  const double b[] = {0, 0};
  const int starts[] = {0, 2};
  const int rows[] = {0, 1};
  const double a[] = {1, 1};
  const char types[] = {c.type, 'E', '\0'};
  ASSERT_EQ(QVloadLPData(model_, 2, 1, 1, 0.0, obj, b, types, 2, starts, nullptr, a, rows, nullptr,
                         nullptr),
            0);
  const double tol = model_->NLPPam->NLP_FEASTOL;
  const double slacks[] = {c.slack * tol, 0.0};
  int count = -1;
  EXPECT_DOUBLE_EQ(nlp_max_row_violation(model_, slacks, &count), c.want * tol);
  EXPECT_EQ(count, c.wantCount);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RowViolationTest,
    ::testing::Values(ViolationCase{"all_satisfied", 'L', 5.0, 0.0, 0},
                      ViolationCase{"less_violated", 'L', -3.0, 3.0, 1},
                      ViolationCase{"less_exactly_at_tolerance", 'L', -1.0, 1.0, 0},
                      ViolationCase{"greater_violated", 'G', 2.0, 2.0, 1},
                      ViolationCase{"equal_either_side", 'E', -4.0, 4.0, 1},
                      ViolationCase{"free_row_never", 'N', -100.0, 0.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
