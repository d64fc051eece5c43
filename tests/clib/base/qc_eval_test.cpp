// The evaluation callbacks of quadratic models: values and gradients of the
// objective, of quadratic rows and of a linear row, in ascending and
// descending row order, with and without the row-ordered copy that the
// solve frame makes, and their diagnostics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qc_eval.h"

namespace {

// min x0 - x1 + 2 x2 + x0^2 + 3 x0 x1
//   row 0 (L 1):  x0 + 2 x1 + 2 x1^2 + x0 x2
//   row 1 (G 2):  3 x2                     (linear)
//   row 2 (L 3):  4 x0 + 5 x2 + 3 x2^2
// At x = (1, 2, 3) the values (linear part minus right-hand side plus the
// quadratic form) and gradients are known by hand.
class QcEvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    const double c[] = {1, -1, 2};
    const double b[] = {1, 2, 3};
    const int starts[] = {0, 2, 3, 5};
    const int rows[] = {0, 2, 0, 1, 2};
    const double values[] = {1, 4, 2, 3, 5};
    const double lower[] = {0, 0, 0};
    const double upper[] = {10, 10, 10};
    ASSERT_EQ(QVloadLPData(model_, 3, 3, 1, 0.0, c, b, "LGL", 5, starts, nullptr, values, rows,
                           lower, upper),
              0);
    const int qr[] = {-1, -1, 0, 0, 2};
    const int q1[] = {0, 0, 1, 2, 2};
    const int q2[] = {0, 1, 1, 0, 2};
    const double qv[] = {2, 3, 4, 1, 6};
    ASSERT_EQ(QVloadQCData(model_, 5, qr, q1, q2, qv), 0);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  // The row-ordered copy as the solve frame makes it: the whole matrix with
  // values, cut down to the rows with quadratic terms.
  void make_row_copy() {
    LMatrix* rm = lmatrix_from_model(model_, 0, 0, 1, 0.0, 0);
    ASSERT_NE(rm, nullptr);
    int32_t write = 0;
    for (int32_t i = 0; i < rm->nvec; ++i) {
      const int32_t begin = rm->start[i];
      const int32_t end = rm->start[i + 1];
      rm->start[i] = write;
      if (i == 1) continue;  // the linear row
      for (int32_t p = begin; p < end; ++p, ++write) {
        rm->index[write] = rm->index[p];
        rm->value[write] = rm->value[p];
      }
    }
    rm->start[rm->nvec] = write;
    model_->rowMatrix = rm;
  }

  double value(int row) {
    double x[] = {1, 2, 3};
    double v = -99;
    EXPECT_EQ(optimize_qc_funcalc(model_, nullptr, row, x, -1, 0.0, &v, nullptr), 0);
    return v;
  }

  std::vector<double> gradient(int row, std::vector<int> vars, std::vector<double> a,
                               std::vector<double> b) {
    double x[] = {1, 2, 3};
    std::vector<double> d(3, 99.0);
    EXPECT_EQ(optimize_qc_gradcalc(model_, nullptr, row, x, a.data(), b.data(), 1,
                                   static_cast<int>(vars.size()), vars.data(), d.data()),
              0);
    return d;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

struct Expected {
  int row;
  double value;
  std::vector<double> gradient;
};

const std::vector<Expected> kExpected = {
    {-1, 5 + 7, {1 + 8, -1 + 3, 2}},
    {0, (1 + 4 - 1) + (8 + 3), {1 + 3, 2 + 8, 0 + 1}},
    {1, 9 - 2, {0, 0, 3}},
    {2, (4 + 15 - 3) + 27, {4, 0, 5 + 18}},
};

TEST_F(QcEvalTest, ValuesAndGradientsInAnyRowOrder) {
  for (bool withCopy : {false, true}) {
    SCOPED_TRACE(withCopy ? "with the row copy" : "from the columns");
    if (withCopy) make_row_copy();
    std::vector<Expected> order = kExpected;
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "ascending" : "descending");
      for (const Expected& e : order) {
        SCOPED_TRACE("row " + std::to_string(e.row));
        ::testing::internal::CaptureStdout();
        EXPECT_DOUBLE_EQ(value(e.row), e.value);
        EXPECT_EQ(gradient(e.row, {0, 1, 2}, {0, 0, 0}, {10, 10, 10}), e.gradient);
        ::testing::internal::GetCapturedStdout();
      }
      std::reverse(order.begin(), order.end());
    }
  }
}

TEST_F(QcEvalTest, FixedAndUnlistedVariablesGetNoDerivative) {
  for (bool withCopy : {false, true}) {
    SCOPED_TRACE(withCopy ? "with the row copy" : "from the columns");
    if (withCopy) make_row_copy();
    // Variable 1 is fixed (equal entries in a and b); variable 2 is not
    // listed and keeps what the caller had there. The list need not be
    // ascending.
    EXPECT_EQ(gradient(0, {1, 0}, {0, 2, 0}, {10, 2, 10}), (std::vector<double>{4, 0, 99}));
    EXPECT_EQ(gradient(2, {2, 0}, {0, 2, 0}, {10, 2, 10}), (std::vector<double>{4, 99, 23}));
    EXPECT_EQ(gradient(-1, {0, 1}, {0, 2, 0}, {10, 2, 10}), (std::vector<double>{9, 0, 99}));
  }
}

TEST_F(QcEvalTest, ARowWithoutTermsReportsAndStillEvaluates) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(value(1), 7.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n fault in QP funccalc 222 ");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(gradient(1, {0, 1, 2}, {0, 0, 0}, {10, 10, 10}), (std::vector<double>{0, 0, 3}));
  // The first quadratic row is the objective, -1 printed unsigned.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n fault in QP gradcalc 333 inrow=1\n QClist[0]=4294967295 ");

  // The cursor moved on: the next ascending row is found again.
  ::testing::internal::CaptureStdout();
  EXPECT_DOUBLE_EQ(value(2), 43.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(QcEvalTest, WithoutWorkArrayAQuadraticRowYieldsItsLinearPart) {
  double* work = model_->qcWork;
  model_->qcWork = nullptr;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(value(0), 4.0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n fault in QP funccalc 111 ");
  model_->qcWork = work;
  EXPECT_DOUBLE_EQ(value(0), 15.0);
}

}  // namespace
