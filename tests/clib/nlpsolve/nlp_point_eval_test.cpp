// Slacks, objective and dual objective at a point, for linear, quadratic and
// nonlinear models.
#include "clib/nlpsolve/nlp_point_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::LoadFixture;
using loadtest::Lists;

// min 1 + x0 + 2 x1 with rows x0 + x1 <= 4 and x0 - x1 >= -1.
void load_linear(QuorvModel* m) {
  const double c[] = {1, 2};
  const double b[] = {4, -1};
  const int starts[] = {0, 2, 4};
  const int rows[] = {0, 1, 0, 1};
  const double a[] = {1, 1, 1, -1};
  ASSERT_EQ(QVloadLPData(m, 2, 2, 1, 1.0, c, b, "LG", 4, starts, nullptr, a, rows, nullptr,
                         nullptr),
            0);
}

// The linear model with the objective block x0² and the row-0 block 4 x0 x1.
void load_small_qp(QuorvModel* m) {
  load_linear(m);
  const int qr[] = {-1, 0};
  const int q1[] = {0, 0};
  const int q2[] = {0, 1};
  const double qv[] = {2, 4};
  ASSERT_EQ(QVloadQCData(m, 2, qr, q1, q2, qv), 0);
}

class PointEvalTest : public LoadFixture {};

TEST_F(PointEvalTest, LinearModelGivesRhsMinusActivityAndLinearObjective) {
  load_linear(model_);
  const double x[] = {3, 0.5};
  double s[2] = {};
  int32_t errors = -1;
  ASSERT_EQ(QVcalSlacks(model_, x, s, &errors, 0, 0), 0);
  EXPECT_EQ(errors, 0);
  EXPECT_DOUBLE_EQ(s[0], 4 - 3.5);
  EXPECT_DOUBLE_EQ(s[1], -1 - 2.5);
  EXPECT_DOUBLE_EQ(QVcalObjective(model_, x, &errors), 1 + 3 + 1);
  EXPECT_EQ(errors, 0);
}

TEST_F(PointEvalTest, QuadraticTermsCountOneHalfOfTheForm) {
  load_linear(model_);
  // Objective block: (0,0,2) -> x0^2; row 0: (0,1,4) -> 4 x0 x1 / 2 * 2 = 4 x0 x1
  // counted once each way, half of it: 4 x0 x1; row 1: (1,1,6) -> 3 x1^2.
  const int qr[] = {-1, 0, 1};
  const int q1[] = {0, 0, 1};
  const int q2[] = {0, 1, 1};
  const double qv[] = {2, 4, 6};
  ASSERT_EQ(QVloadQCData(model_, 3, qr, q1, q2, qv), 0);
  const double x[] = {3, 0.5};
  double s[2] = {};
  int32_t errors = -1;
  ASSERT_EQ(QVcalSlacks(model_, x, s, &errors, 0, 0), 0);
  EXPECT_EQ(errors, 0);
  EXPECT_DOUBLE_EQ(s[0], 4 - 3.5 - 4 * 3 * 0.5);
  EXPECT_DOUBLE_EQ(s[1], -1 - 2.5 - 3 * 0.25);
  // The single objective entry (0, 0, 2) at x0 = 3 adds 9.
  EXPECT_DOUBLE_EQ(QVcalObjective(model_, x, &errors), 5 + 9);
  EXPECT_EQ(errors, 0);
}

// min x0^3 + x1 + 5 subject to x0 / x1 <= 3 and x0 + x1 >= 1: the rows of
// instruction lists are read through the model's evaluation callback. The
// lists keep their constants, which the model's right-hand sides and
// objective constant repeat: neither may count twice.
int load_nonlinear(QuorvModel* m) {
  using namespace loadtest;
  Lists l;
  l.numbers = {3.0, 1.0, 5.0};
  l.objective(1, {V, 0, N, 0, POW, V, 1, ADD, N, 2, ADD});
  l.row('L', {V, 0, V, 1, DIV, N, 0, SUB});
  l.row('G', {V, 0, V, 1, ADD, N, 1, SUB});
  return l.load(m, 2, {0.0, 0.5}, {10.0, 10.0});
}

TEST_F(PointEvalTest, NonlinearRowsAndObjectiveComeFromTheirLists) {
  ASSERT_EQ(load_nonlinear(model_), 0);
  ASSERT_GT(model_->numNlpNonzeros, 0);
  std::vector<double> x = {2.0, 0.5};
  std::vector<double> s(2, 0.0);
  int32_t errors = -1;
  ASSERT_EQ(QVcalSlacks(model_, x.data(), s.data(), &errors, 1, 0), 0);
  EXPECT_EQ(errors, 0);
  EXPECT_DOUBLE_EQ(s[0], 3 - 4.0);  // x0 / x1 = 4
  EXPECT_DOUBLE_EQ(s[1], 1 - 2.5);
  EXPECT_EQ(model_->rowEvalMark[0], 1);
  EXPECT_DOUBLE_EQ(QVcalObjective(model_, x.data(), &errors), 13.5);
  EXPECT_EQ(errors, 0);

  // With the skip flag a nonlinear row keeps its linear slack: its right-hand
  // side less the linear entries it has in the matrix.
  std::vector<double> linear(2, 0.0);
  ASSERT_EQ(QVcalSlacks(model_, x.data(), linear.data(), &errors, 0, 1), 0);
  EXPECT_DOUBLE_EQ(linear[1], s[1]);
  EXPECT_NE(linear[0], s[0]);
}

// A user evaluation callback whose row 0 fails: the slack takes what the
// callback left, the error is counted and the row marked.
int failing_fde(QuorvModel*, void*, int base, int row, int, double* x, int, int*, int,
                double* value, double*, int* errors) {
  if (row - base == 0 && x[0] > 1.5) {
    ++*errors;
    return 0;
  }
  *value = row - base == -1 ? 100.0 + x[0] : 7.0;
  return 0;
}

TEST_F(PointEvalTest, EvaluationErrorsAreCountedAndMarked) {
  ASSERT_EQ(load_nonlinear(model_), 0);
  ASSERT_EQ(QVsetFDECallback(model_, failing_fde, nullptr), 0);
  const double x[] = {2.0, 0.5};
  double s[2] = {};
  int32_t errors = -1;
  ASSERT_EQ(QVcalSlacks(model_, x, s, &errors, 1, 0), 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(model_->rowEvalMark[0], -1);
  EXPECT_DOUBLE_EQ(s[0], 3.0 - 0.0);
  // A linear row is not handed to the callback.
  EXPECT_DOUBLE_EQ(s[1], 1.0 - 2.5);
  EXPECT_DOUBLE_EQ(QVcalObjective(model_, x, &errors), 102.0 + 5.0);
  EXPECT_EQ(errors, 0);
  // Where it succeeds, a user's value is the row's function alone.
  const double y[] = {1.0, 0.5};
  ASSERT_EQ(QVcalSlacks(model_, y, s, &errors, 1, 0), 0);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(model_->rowEvalMark[0], 1);
  EXPECT_DOUBLE_EQ(s[0], 3.0 - 7.0);
}

TEST_F(PointEvalTest, DualObjectivePressesReducedCostsAgainstTheirBounds) {
  struct Case {
    int sense;
    double redCost;
    double want;
  };
  // One column in [-3, 4], no rows: a minimisation with reduced cost -2 takes
  // the upper bound (-8); the same cost in a maximisation the lower one (6).
  for (const Case& c : {Case{1, -2.0, -8.0}, Case{-1, -2.0, 6.0}, Case{1, 2.0, -6.0}}) {
    QuorvModel* m = fresh_model();
    const double obj[] = {1};
    const int starts[] = {0, 0};
    const double lo[] = {-3}, up[] = {4};
    ASSERT_EQ(QVloadLPData(m, 0, 1, c.sense, 0.0, obj, nullptr, nullptr, 0, starts, nullptr,
                           nullptr, nullptr, lo, up),
              0);
    const double x[] = {0.0};
    const double d[] = {c.redCost};
    int32_t errors = -1;
    EXPECT_DOUBLE_EQ(nlp_dual_objective(m, x, nullptr, d, &errors), c.want) << c.sense;
    EXPECT_EQ(errors, 0);
    QVdeleteModel(&m);
  }
}

TEST_F(PointEvalTest, DualObjectiveOfAQuadraticProgram) {
  load_small_qp(model_);
  const double x[] = {3, 0.5};
  const double y[] = {-1, 2};
  const double d[] = {0, 0};
  int32_t errors = -1;
  // 1 + b'y - x'Qx_obj / 2 + y0 x'Qx_0 / 2 = 1 + (-4 - 2) - 9 + (-1)(6)
  EXPECT_DOUBLE_EQ(nlp_dual_objective(model_, x, y, d, &errors), 1 - 6 - 9 - 6);
  EXPECT_EQ(errors, 0);
}

// A memory release may take the quadratic work buffer while the terms stay:
// slacks, objective and dual objective still count every quadratic part.
TEST_F(PointEvalTest, QuadraticPartsCountAfterTheWorkBufferWasReleased) {
  load_small_qp(model_);
  const double x[] = {3, 0.5};
  const double y[] = {-1, 2};
  const double d[] = {0, 0};
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    mem_release(&model_->qcWork);
    double s[2] = {};
    int32_t errors = -1;
    switch (call) {
      case 0:
        ASSERT_EQ(QVcalSlacks(model_, x, s, &errors, 0, 0), 0);
        EXPECT_DOUBLE_EQ(s[0], 4 - 3.5 - 4 * 3 * 0.5);
        break;
      case 1:
        EXPECT_DOUBLE_EQ(QVcalObjective(model_, x, &errors), 5 + 9);
        break;
      default:
        EXPECT_DOUBLE_EQ(nlp_dual_objective(model_, x, y, d, &errors), 1 - 6 - 9 - 6);
        break;
    }
    EXPECT_EQ(errors, 0);
  }
}

}  // namespace
