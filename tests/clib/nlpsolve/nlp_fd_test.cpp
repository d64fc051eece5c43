// Finite-difference Jacobian entries through the user's function-value
// routine: step sizes, bounds, fixed columns, failed evaluations and the
// point put back exactly.
#include "clib/nlpsolve/nlp_fd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"
#include "two_column_model.h"

namespace {

// Runs nlp_fd_jacobian on a two-column model whose nonlinear functions have known derivatives. The
// registered routine logs each evaluation in the fixture's Recorder, which it receives as user
// data, so a test can check both the derivatives and the points they were taken from. Entries
// start at -99, which tells one left unwritten from one set to zero. SetUp loads the linear model
// first, then the nonlinear pattern and the routine, and the jacobian helper converts the choice
// of row or objective into the shifted row argument.
struct Call {
  int row, changed;
  double x0, x1;
};

struct Recorder {
  std::vector<Call> calls;
  // Makes only the evaluations that perturb column 1 fail; the base value and column 0 still
  // succeed.
  bool fail_perturbed = false;
};

// Row 0: x0^2 x1; objective: x0^3.
int record_funcalc(QuorvModel*, void* user, int row, double* x, int changed, double, double* value,
                   void*) {
  Recorder& rec = *static_cast<Recorder*>(user);
  rec.calls.push_back({row, changed, x[0], x[1]});
  // The call is logged before it fails, and value is left unwritten.
  if (rec.fail_perturbed && changed == 1) return 1;
  *value = row == -1 ? x[0] * x[0] * x[0] : x[0] * x[0] * x[1];
  return 0;
}

class FiniteDifferenceTest : public loadtest::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    nlpsolvetest::load_two_column_model(model_, {0, 0}, {4, -1}, "LG", {1, 1, 1, -1});
    // Row 0 is nonlinear in both columns, the objective in column 0.
    const int nlStarts[] = {0, 1, 2};
    // One nonlinear entry per column, both in row 0.
    const int nlCounts[] = {1, 1};
    const double nlCoef[] = {1, 1};
    const int nlRows[] = {0, 0};
    // Column 1 is left out of the objective's list, which ObjectiveWritesOnlyItsNonlinearColumns
    // relies on.
    const int objCols[] = {0};
    const double objCoef[] = {1};
    ASSERT_EQ(QVloadNLPData(model_, nlStarts, nlCounts, nlCoef, nlRows, 1, objCols, objCoef), 0);
    ASSERT_EQ(QVsetFuncalc(model_, record_funcalc, &rec_), 0);
  }

  // Derivatives of model row 0 (or the objective) for both columns.
  std::vector<double> jacobian(double* x, double* lo, double* up, bool objective, int* errors) {
    std::vector<double> d(2, -99.0);
    int cols[] = {0, 1};
    // The evaluation routine passes its row argument plus one: -1 + 1 for
    // the objective, 0 + 1 for row 0 (base 0).
    EXPECT_EQ(nlp_fd_jacobian(model_, 1, 0, x, lo, up, d.data(), 2, cols, objective ? 0 : 1,
                              errors),
              0);
    return d;
  }

  Recorder rec_;
};

struct StepCase {
  const char* name;
  int diffType;
  double x0, upper0;
  // One-sided steps are 5e-7 times |x0|, so 5e-6 at 10 and 5e-4 at 1000, but 5e-8 at zero, where a
  // purely relative step would vanish. Central steps are 1e-7 times |x0|, 1e-4 at 1000, and list
  // the upper point first.
  std::vector<double> wantShifts;  // exact perturbed values of x0
};

class StepTest : public FiniteDifferenceTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, PerturbsByTheRelativeStepWithinTheBounds) {
  const StepCase& c = GetParam();
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_DERIV_DIFFTYPE, c.diffType), 0);
  double x[] = {c.x0, 2.0};
  const double saved[] = {c.x0, 2.0};
  // The lower bound is far from every tested x0, so only the upper bound can turn a step round.
  double lo[] = {-3000, -10}, up[] = {c.upper0, 10};
  int errors = 0;
  std::vector<double> d = jacobian(x, lo, up, false, &errors);
  EXPECT_EQ(errors, 0);
  // Bytes are compared because adding a step and subtracting it again can leave a rounding error
  // that a tolerance would hide.
  EXPECT_EQ(std::memcmp(x, saved, sizeof x), 0) << "the point is put back bit for bit";
  std::vector<double> shifts;
  for (const Call& k : rec_.calls) {
    EXPECT_EQ(k.row, 0);
    // Keeps the perturbations of column 0; the base evaluation carries -1 and those of column 1
    // carry 1.
    if (k.changed == 0) shifts.push_back(k.x0);
  }
  ASSERT_EQ(shifts.size(), c.wantShifts.size());
  for (size_t i = 0; i < shifts.size(); ++i) EXPECT_DOUBLE_EQ(shifts[i], c.wantShifts[i]);
  // d/dx0 of x0^2 x1 = 4 x0, up to the difference's own error.
  EXPECT_NEAR(d[0], 4 * c.x0, 1e-3 * std::max(1.0, std::fabs(4 * c.x0)));
  // The tolerance grows with the derivative, 1e3 for 1e6 at x0 = 1000, and the floor of 1 keeps it
  // at 1e-3 where the derivative is zero.
  EXPECT_NEAR(d[1], c.x0 * c.x0, 1e-3 * std::max(1.0, c.x0 * c.x0));
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, StepTest,
    ::testing::Values(
        StepCase{"forward_at_zero", 0, 0.0, 10.0, {5e-8}},
        StepCase{"forward_at_1000", 1, 1000.0, 2000.0, {1000.0 + 5e-4}},
        StepCase{"type_2_is_forward", 2, 1000.0, 2000.0, {1000.0 + 5e-4}},
        StepCase{"forward_backward_at_upper_bound", 0, 10.0, 10.0, {10.0 - 5e-6}},
        StepCase{"central_at_1000", 3, 1000.0, 2000.0, {1000.0 + 1e-4, 1000.0 - 1e-4}},
        StepCase{"central_one_sided_at_upper_bound", 3, 10.0, 10.0, {10.0 - 1e-6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiniteDifferenceTest, FixedColumnGetsZeroAndFailedPerturbationLeavesEntryUnwritten) {
  double x[] = {1.5, 2.0};
  double lo[] = {-10, -10}, up[] = {10, 10};
  rec_.fail_perturbed = true;
  int errors = 0;
  std::vector<double> d = jacobian(x, lo, up, false, &errors);
  // The failure is only counted here; the helper has already checked that the call itself returned
  // 0.
  EXPECT_EQ(errors, 1);
  EXPECT_NEAR(d[0], 4 * 1.5, 1e-5);
  EXPECT_EQ(d[1], -99.0);
  rec_.fail_perturbed = false;
  // Equal bounds of 1.5 fix column 0, while column 1 stays free to move.
  double fixedLo[] = {1.5, -10}, fixedUp[] = {1.5, 10};
  errors = 0;
  d = jacobian(x, fixedLo, fixedUp, false, &errors);
  // A fixed column is written as zero, unlike the failed entry above, which kept its -99.
  EXPECT_EQ(d[0], 0.0);
  EXPECT_NEAR(d[1], 1.5 * 1.5, 1e-5);
}

TEST_F(FiniteDifferenceTest, ObjectiveWritesOnlyItsNonlinearColumns) {
  double x[] = {2.0, 3.0};
  double lo[] = {-10, -10}, up[] = {10, 10};
  int errors = 0;
  std::vector<double> d = jacobian(x, lo, up, true, &errors);
  EXPECT_EQ(errors, 0);
  // The derivative of x0^3 at 2 is 3 * 4 = 12.
  EXPECT_NEAR(d[0], 12.0, 1e-5);
  EXPECT_EQ(d[1], -99.0);
  ASSERT_FALSE(rec_.calls.empty());
  EXPECT_EQ(rec_.calls.front().row, -1);
  EXPECT_EQ(rec_.calls.front().changed, -1) << "the base value at a new point";
}

TEST_F(FiniteDifferenceTest, RowOutsideTheModelIsRefusedWithoutEvaluating) {
  double x[] = {1.0, 2.0};
  double lo[] = {-10, -10}, up[] = {10, 10};
  double d[2] = {-99.0, -99.0};
  int cols[] = {0, 1};
  int errors = 0;
  // Base 0: the routine's row argument plus one; -5 and 2 are no rows.
  for (int rowPlusOne : {-4, 3}) {
    // Less one, -4 stands for row -5 and 3 for row 2, one past the last of the two rows.
    EXPECT_EQ(nlp_fd_jacobian(model_, 1, 0, x, lo, up, d, 2, cols, rowPlusOne, &errors), 2052);
  }
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(d[0], -99.0);
  EXPECT_EQ(errors, 0);
}

TEST(FiniteDifferenceOrderTest, SortsByDecreasingWeight) {
  NlpWeightedIndex v[] = {{0, 1.0}, {1, 3.0}, {2, -2.0}, {3, 3.0}};
  // qsort need not keep equal elements in order, so the two entries of weight 3 are checked by
  // value and not by index. The sign counts: -2 sorts after 1, where an order by magnitude would
  // put it before.
  std::qsort(v, 4, sizeof v[0], nlp_compare_desc_by_value);
  EXPECT_EQ(v[0].value, 3.0);
  EXPECT_EQ(v[1].value, 3.0);
  EXPECT_EQ(v[2].index, 0);
  EXPECT_EQ(v[3].index, 2);
}

}  // namespace
