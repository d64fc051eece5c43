// The developer checks of a stored LP solution and of two models' data, on
// small LPs solved through QVoptimize with the dual simplex.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/simplex/verify.h"
#include "clib/simplex/spx_matrix.h"
#include "clib/simplex/spx_work.h"
#include "quorv.h"
#include "tiny_lp.h"

namespace {

constexpr double kInf = 1e30;

using Lp = TinyLp;

// min -3 x0 - 2 x1 over three L rows: x0 = 3, x1 = 1, row 1 slack 3.
Lp lp_rows_l() {
  Lp lp;
  lp.row('L', 4).row('L', 9).row('L', 3);
  lp.col(-3, 0, kInf, {{0, 1}, {1, 1}, {2, 1}}).col(-2, 0, kInf, {{0, 1}, {1, 3}});
  return lp;
}

// G and E rows, a column at a finite upper bound (x0 = 1), one at a nonzero
// lower bound (x3 = 2, in no row) and one with a negative lower bound.
Lp lp_bounds() {
  Lp lp;
  lp.row('G', 2).row('E', 0.5);
  lp.col(1, 0, 1, {{0, 1}, {1, 1}})
      .col(2, 0.25, kInf, {{0, 1}, {1, -1}})
      .col(3, -1, 5, {{0, 1}})
      .col(1, 2, 10, {});
  return lp;
}

// min x0 with x0 >= 1 as a G row, x0 in [0, 10]: x0 = 1, y0 = 1.
Lp lp_one_row() {
  Lp lp;
  lp.row('G', 1);
  lp.col(1, 0, 10, {{0, 1}});
  return lp;
}

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    // The simplex's own work object and basis are the subject: models are
    // solved as given.
    ASSERT_EQ(QVsetEnvIntParameter(env_, QV_IPARAM_LP_PRELEVEL, 0), 0);
  }
  void TearDown() override { EXPECT_EQ(QVdeleteEnv(&env_), 0); }

  QuorvModel* load(const Lp& lp) {
    int code = -1;
    QuorvModel* model = QVcreateModel(env_, &code);
    EXPECT_NE(model, nullptr);
    if (model == nullptr) return nullptr;
    EXPECT_EQ(tiny_lp_load(model, lp), 0);
    return model;
  }
  QuorvModel* solve(const Lp& lp) {
    QuorvModel* model = load(lp);
    int status = -1;
    EXPECT_EQ(QVoptimize(model, 2, &status), 0);
    EXPECT_EQ(status, QV_STATUS_OPTIMUM);
    return model;
  }

  QuorvEnv* env_ = nullptr;
};

std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------- solutions

TEST_F(VerifyTest, OptimalSolutionsPrintNothing) {
  const struct {
    const char* what;
    Lp lp;
  } cases[] = {{"L rows", lp_rows_l()}, {"G and E rows with bounds", lp_bounds()},
               {"one G row", lp_one_row()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvModel* model = solve(c.lp);
    ASSERT_NE(model, nullptr);
    int rc = -1;
    EXPECT_EQ(captured([&] {
                rc = verify_lp_solution(model, nullptr, nullptr, nullptr, nullptr);
              }),
              "");
    EXPECT_EQ(rc, 0);
  }
}

// Arrays handed in by the caller are measured instead of the stored ones.
// The model: min x0, x0 >= 1 (G row), x0 in [0, 10]; optimum x0 = 1, y = 1.
TEST_F(VerifyTest, PrintsTheMeasuresOfTheArraysGiven) {
  QuorvModel* model = solve(lp_one_row());
  ASSERT_NE(model, nullptr);
  const struct {
    const char* what;
    double x, y, slack, d;
    const char* expected;
  } cases[] = {
      {"the stored optimum", 1, 1, 0, 0, ""},
      {"x off its row: residual 1, gap 1/3", 2, 1, 0, 0,
       "Perror=1.000000e+00  Derror=0.000000e+00  OPTerror=3.333333e-01\n"
       "WARNING: Dobj=1.000000e+00  Pobj=2.000000e+00\n"},
      {"a slack that closes the row but meets a dual", 2, 1, -1, 0,
       "Perror=0.000000e+00  Derror=0.000000e+00  OPTerror=3.333333e-01\n"
       "WARNING: Dobj=1.000000e+00  Pobj=2.000000e+00\n"
       "DC=1.000000e+00  PC=0.000000e+00\n"},
      {"a reduced cost on a column between its bounds", 1, 0.5, 0, 0.5,
       "Perror=0.000000e+00  Derror=0.000000e+00  OPTerror=2.500000e-01\n"
       "WARNING: Dobj=5.000000e-01  Pobj=1.000000e+00\n"
       "DC=0.000000e+00  PC=5.000000e-01\n"},
      {"a G row with a negative dual", 1, -1, 0, 2,
       "Perror=0.000000e+00  Derror=1.000000e+00  OPTerror=1.000000e+00\n"
       "WARNING: Dobj=-1.000000e+00  Pobj=1.000000e+00\n"
       "DC=0.000000e+00  PC=2.000000e+00\n"},
      {"x beyond its upper bound", 11, 1, -10, 0,
       "Perror=1.000000e+00  Derror=0.000000e+00  OPTerror=8.333333e-01\n"
       "WARNING: Dobj=1.000000e+00  Pobj=1.100000e+01\n"
       "DC=1.000000e+01  PC=0.000000e+00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int rc = -1;
    EXPECT_EQ(captured([&] { rc = verify_lp_solution(model, &c.x, &c.y, &c.slack, &c.d); }),
              c.expected);
    EXPECT_EQ(rc, 0);
  }
}

// The bound terms of the dual objective: x0 sits at its upper bound 1 with a
// negative reduced cost and x3 at its lower bound 2 with a positive one; a
// wrong reduced cost on either shows as a gap.
TEST_F(VerifyTest, BoundTermsEnterTheDualObjective) {
  QuorvModel* model = solve(lp_bounds());
  ASSERT_NE(model, nullptr);
  std::vector<double> x(4), d(4);
  ASSERT_EQ(QVgetPrimalSolution(model, x.data()), 0);
  ASSERT_EQ(QVgetReducedCosts(model, d.data()), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[3], 2.0, 1e-12);
  EXPECT_NEAR(d[0], -3.0, 1e-12);
  EXPECT_NEAR(d[3], 1.0, 1e-12);
  EXPECT_EQ(captured([&] { verify_lp_solution(model, x.data(), nullptr, nullptr, d.data()); }),
            "");
  // Without the reduced cost of x3 its column misses 1 (dual error 1), and
  // its bound term 2 x 1 leaves the dual objective: 3.5 against 5.5.
  d[3] = 0.0;
  const std::string out =
      captured([&] { verify_lp_solution(model, x.data(), nullptr, nullptr, d.data()); });
  EXPECT_EQ(out,
            "Perror=0.000000e+00  Derror=1.000000e+00  OPTerror=3.076923e-01\n"
            "WARNING: Dobj=3.500000e+00  Pobj=5.500000e+00\n");
}

TEST_F(VerifyTest, RefusesMissingAndUnfinishedSolutions) {
  EXPECT_EQ(verify_lp_solution(nullptr, nullptr, nullptr, nullptr, nullptr), 2010);
  QuorvModel* loaded = load(lp_one_row());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(verify_lp_solution(loaded, nullptr, nullptr, nullptr, nullptr), 2010);

  QuorvModel* model = solve(lp_one_row());
  ASSERT_NE(model, nullptr);
  model->sol->primalStatus = QV_STATUS_FEASIBLE;
  int rc = -1;
  EXPECT_EQ(captured([&] { rc = verify_lp_solution(model, nullptr, nullptr, nullptr, nullptr); }),
            "solution status=5\n");
  EXPECT_EQ(rc, 2009);

  model->sol->primalStatus = QV_STATUS_OPTIMUM;
  model->sol->model_status = QV_STATUS_INFEASIBLE;
  EXPECT_EQ(captured([&] { rc = verify_lp_solution(model, nullptr, nullptr, nullptr, nullptr); }),
            "");
  EXPECT_EQ(rc, 2009);
}

// ---------------------------------------------------------------- comparison

TEST_F(VerifyTest, ModelsFromTheSameDataCompareEqual) {
  QuorvModel* a = load(lp_bounds());
  QuorvModel* b = load(lp_bounds());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(captured([&] { EXPECT_EQ(verify_compare_models(a, b), 0); }), "");

  // Solved, both hold a work object built from the same data.
  int status = -1;
  ASSERT_EQ(QVoptimize(a, 2, &status), 0);
  ASSERT_EQ(QVoptimize(b, 2, &status), 0);
  ASSERT_NE(a->spxWork, nullptr);
  ASSERT_NE(b->spxWork, nullptr);
  EXPECT_EQ(captured([&] { EXPECT_EQ(verify_compare_models(a, b), 0); }), "");
  EXPECT_EQ(captured([&] { EXPECT_EQ(verify_compare_models(a, nullptr), 0); }), "");
}

// One change to the second model's data: only the first difference is
// printed, with its index.
TEST_F(VerifyTest, PrintsTheFirstDifferenceOfTheModelData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(QuorvModel*, QuorvModel*)> change;
    const char* expected;
  } cases[] = {
      {"row count", [](QuorvModel*, QuorvModel* b) { b->numRows = 1; },
       "Error: Number of constraints do not match\n"},
      {"column count", [](QuorvModel*, QuorvModel* b) { b->numCols = 3; },
       "Error: Number of variables do not match\n"},
      {"entries of column 2", [](QuorvModel*, QuorvModel* b) { b->colLen[2] = 0; },
       "Error: Number of nonzeros in column 2 do not match\n"},
      {"row index in column 1", [](QuorvModel*, QuorvModel* b) { b->rowIndex[3] = 0; },
       "Error: Row indices in column 1 do not match\n"},
      {"coefficient in column 0", [](QuorvModel*, QuorvModel* b) { b->aValues[1] = 2.0; },
       "Error: Coefficients in column 0 do not match\n"},
      {"NaN in both", [nan](QuorvModel* a, QuorvModel* b) { a->aValues[4] = b->aValues[4] = nan; },
       "Error: Coefficients in column 2 do not match\n"},
      {"rhs and type of row 1 (rhs first)",
       [](QuorvModel*, QuorvModel* b) {
         b->rhs[1] = 0.75;
         b->rowTypes[1] = 'L';
       },
       "Error: RHS coefficients do not match for constraint 1\n"},
      {"type of row 0", [](QuorvModel*, QuorvModel* b) { b->rowTypes[0] = 'L'; },
       "Error: Constaint types do not match for constraint 0\n"},
      {"cost of column 3 and bounds of column 0 (column order)",
       [](QuorvModel*, QuorvModel* b) {
         b->objCoef[3] = 7.0;
         b->upper[0] = 2.0;
       },
       "Error: Upper bounds differ for column 0\n"},
      {"cost of column 3", [](QuorvModel*, QuorvModel* b) { b->objCoef[3] = 7.0; },
       "Error: Objective coefficients differ for column 3\n"},
      {"lower bound of column 2", [](QuorvModel*, QuorvModel* b) { b->lower[2] = -2.0; },
       "Error: Lower bounds differ for column 2\n"},
      {"upper bound of column 3", [](QuorvModel*, QuorvModel* b) { b->upper[3] = 11.0; },
       "Error: Upper bounds differ for column 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvModel* a = load(lp_bounds());
    QuorvModel* b = load(lp_bounds());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int32_t rows = b->numRows;
    const int32_t cols = b->numCols;
    c.change(a, b);
    EXPECT_EQ(captured([&] { EXPECT_EQ(verify_compare_models(a, b), 0); }), c.expected);
    b->numRows = rows;
    b->numCols = cols;
  }
}

// The same comparisons over the two models' simplex work objects.
TEST_F(VerifyTest, PrintsTheFirstDifferenceOfTheWorkObjects) {
  const struct {
    const char* what;
    std::function<void(SimplexWork*)> change;
    const char* expected;
  } cases[] = {
      {"row count", [](SimplexWork* w) { w->numRows += 1; },
       "GError: Number of constraints do not match\n"},
      {"column count", [](SimplexWork* w) { w->numCols -= 1; },
       "GError: Number of variables do not match\n"},
      {"entries of variable 1", [](SimplexWork* w) { w->columns->vec[1].count -= 1; },
       "GError: Number of nonzeros in column 1 do not match\n"},
      {"row index of variable 0", [](SimplexWork* w) { w->columns->vec[0].index[1] = 0; },
       "GError: Row indices in column 0 do not match\n"},
      {"coefficient of the logical of row 1",
       [](SimplexWork* w) { w->columns->vec[w->numCols + 1].value[0] = 3.0; },
       "GError: Coefficients in column 5 do not match\n"},
      {"rhs of row 0", [](SimplexWork* w) { w->rhs[0] += 1.0; },
       "GError: RHS coefficients do not match for constraint 0\n"},
      {"cost of variable 2", [](SimplexWork* w) { w->cost[2] += 1.0; },
       "GError: Objective coefficients differ for column 2\n"},
      {"lower bound of the logical of row 0", [](SimplexWork* w) { w->lower[4] -= 1.0; },
       "GError: Lower bounds differ for column 4\n"},
      {"upper bound of variable 3", [](SimplexWork* w) { w->upper[3] += 1.0; },
       "GError: Upper bounds differ for column 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QuorvModel* a = solve(lp_bounds());
    QuorvModel* b = solve(lp_bounds());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->spxWork, nullptr);
    SimplexWork saved = *b->spxWork;
    c.change(b->spxWork);
    EXPECT_EQ(captured([&] { EXPECT_EQ(verify_compare_models(a, b), 0); }), c.expected);
    b->spxWork->numRows = saved.numRows;
    b->spxWork->numCols = saved.numCols;
  }
}

}  // namespace
