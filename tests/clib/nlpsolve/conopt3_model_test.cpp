// The control vector of one local solve and the model routines behind it:
// sizes and settings, the matrix as the solver reads it (bounds, start
// values, right-hand sides, nonlinear flags), the row evaluation, and the
// second derivatives of quadratic and user-served rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "solve/solve_frames.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "clib/nlpsolve/coi_control.h"
#include "clib/nlpsolve/conopt3_model.h"
#include "quorv.h"
#include "two_column_model.h"

namespace {

using namespace loadtest;

constexpr double kInf = 1e30;
constexpr double kUnset = -7.0;  // what the solver's arrays hold before the read

CoiControl control_of(QuorvModel* m) {
  int* vector = nullptr;
  EXPECT_EQ(conopt3_build_control_vector(m, &vector), 0);
  CoiControl c;
  if (vector != nullptr) c = coi_load(vector);
  mem_free(vector);
  return c;
}

// The solver's view of the matrix after one read.
struct Read {
  int rc = 0;
  std::vector<double> lower, curr, upper, rhs, value;
  std::vector<int> type, colsta, rowno, nlflag;
};

Read read_matrix(QuorvModel* m) {
  const CoiControl c = control_of(m);
  Read r;
  const int n = c.numvar, rows = c.numcon, nz = c.numnz;
  r.lower.assign(n, kUnset);
  r.upper.assign(n, -kUnset);
  r.curr.assign(n, kUnset);
  r.rhs.assign(rows, kUnset);
  r.type.assign(rows, -1);
  r.colsta.assign(n + 1, -1);
  r.rowno.assign(nz, -1);
  r.value.assign(nz, kUnset);
  r.nlflag.assign(nz, -1);
  std::vector<int> vsta(n), esta(rows);
  r.rc = conopt3_readmatrix(r.lower.data(), r.curr.data(), r.upper.data(), vsta.data(),
                            r.type.data(), r.rhs.data(), esta.data(), r.colsta.data(),
                            r.rowno.data(), r.value.data(), r.nlflag.data(), n, rows, nz, m);
  return r;
}

class ControlVector : public LoadFixture {};

TEST_F(ControlVector, DirectionAndSuperbasicLimitFollowTheModel) {
  struct Case {
    int sense, cols, rows;
    int optdir, maxsup;
  } cases[] = {{1, 100, 10, -1, 500}, {-1, 100, 10, 1, 500}, {1, 60010, 10, -1, 6000}};
  for (const Case& c : cases) {
    QuorvModel* m = fresh_model();
    std::vector<double> obj(c.cols, 1.0), b(c.rows, 1.0), lo(c.cols, 0.0), up(c.cols, 1.0);
    // One matrix entry: column 0 in row 0.
    std::vector<int> starts(c.cols + 1, 1);
    starts[0] = 0;
    std::string types(c.rows, 'L');
    const double a[] = {1.0};
    const int rowOf[] = {0};
    ASSERT_EQ(QVloadLPData(m, c.rows, c.cols, c.sense, 0.0, obj.data(), b.data(), types.c_str(),
                           1, starts.data(), nullptr, a, rowOf, lo.data(), up.data()),
              0);
    const CoiControl v = control_of(m);
    EXPECT_EQ(v.optdir, c.optdir) << c.cols;
    EXPECT_EQ(v.maxsup, c.maxsup) << c.cols;
    EXPECT_EQ(v.numvar, c.cols);
    EXPECT_EQ(v.numcon, c.rows + 1);
    EXPECT_EQ(v.errlim, (c.rows + 1) * 5);
    EXPECT_EQ(v.fvinclin, 1);
    EXPECT_EQ(v.objcon, 0);
    // Objective entries count beside the matrix's one.
    EXPECT_EQ(v.numnz, c.cols + 1);
    EXPECT_EQ(v.numnlnz, 0);
    EXPECT_EQ(v.dir2d, nullptr);
    EXPECT_EQ(v.lagr2d, nullptr);
    ASSERT_EQ(QVdeleteModel(&m), 0);
  }
}

TEST_F(ControlVector, BoundsAndStartValuesAsTheSolverReadsThem) {
  // Columns: free; [0, 5] and [0, 20] starting below 0; [2, 4] starting at 1.
  const double c[] = {1, 1, 1, 1}, b[] = {10}, a[] = {1, 1, 1, 1};
  const double lo[] = {-kInf, 0, 0, 2}, up[] = {kInf, 5, 20, 4};
  const int starts[] = {0, 1, 2, 3, 4}, rows[] = {0, 0, 0, 0};
  ASSERT_EQ(QVloadLPData(model_, 1, 4, 1, 2.5, c, b, "G", 4, starts, nullptr, a, rows, lo, up), 0);
  ASSERT_EQ(model_ensure_solution(model_), 0);
  const double x[] = {3.0, -1.0, -1.0, 1.0};
  for (int j = 0; j < 4; ++j) model_->sol->x[j] = x[j];
  const Read r = read_matrix(model_);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.lower[0], kUnset);  // neither bound of the free column is passed
  EXPECT_EQ(r.upper[0], -kUnset);
  EXPECT_EQ(r.curr, (std::vector<double>{3.0, 5.0, 1.0, 2.0}));
  EXPECT_EQ(r.type, (std::vector<int>{3, 1}));
  EXPECT_EQ(r.rhs, (std::vector<double>{-2.5, 10.0}));
  EXPECT_EQ(r.colsta, (std::vector<int>{0, 2, 4, 6, 8}));
  EXPECT_EQ(r.rowno, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
}

TEST_F(ControlVector, NonlinearObjectiveColumnWithZeroCostKeepsItsFlaggedEntry) {
  // min x0 * x1 + 3 x1 subject to x0 + x1 >= 1 (numbers 3, 1).
  Lists l;
  l.numbers = {3.0, 1.0};
  l.objective(1, {V, 0, V, 1, MUL, N, 0, V, 1, MUL, ADD});
  l.row('G', {V, 0, V, 1, ADD, N, 1, SUB});
  ASSERT_EQ(l.load(model_, 2, {0, 0}, {10, 10}), 0);
  model_->objCoef[0] = 0.0;
  const CoiControl v = control_of(model_);
  EXPECT_EQ(v.numnz, 4);
  EXPECT_EQ(v.numnlnz, 2);
  const Read r = read_matrix(model_);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.rowno[0], 0);
  EXPECT_EQ(r.value[0], 0.0);
  EXPECT_EQ(r.nlflag[0], 1);
  EXPECT_EQ(r.nlflag, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ControlVector, AnInvalidRowTypeIsASetupFaultWithItsLinesInTheLog) {
  nlpsolvetest::load_two_column_model(model_, {1, 1}, {1, 1}, "GG", {1, 1, 1, 1});
  std::string log;
  ASSERT_EQ(QVsetModelLogfunc(model_, [](QuorvModel*, char* t, void* u) {
    *static_cast<std::string*>(u) += t;
    return 0;
  }, &log), 0);
  model_->rowTypes[1] = 'X';
  EXPECT_NE(read_matrix(model_).rc, 0);
  EXPECT_EQ(log, "\n fault in model in call from CONOPT\n not a valid row type"
                 "\n Contact your QUORV system");
}

// min x0^2 + x0 x1 + y, x0^2 + 2 x0 x1 + 3 x0 <= 4 and the objective's pair
// (0, 1) repeated in the row: quadratic data (one half x'Qx).
class QuadraticRoutines : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    const double c[] = {0, 0, 1}, b[] = {4}, a[] = {3}, lo[] = {-kInf, -kInf, 0};
    const double up[] = {kInf, kInf, kInf};
    const int starts[] = {0, 1, 1, 1}, rows[] = {0};
    ASSERT_EQ(QVloadLPData(model_, 1, 3, 1, 0.0, c, b, "L", 1, starts, nullptr, a, rows, lo, up),
              0);
    const int qr[] = {-1, -1, 0, 0}, q1[] = {0, 0, 0, 0}, q2[] = {0, 1, 0, 1};
    const double qv[] = {2, 1, 2, 2};
    ASSERT_EQ(QVloadQCData(model_, 4, qr, q1, q2, qv), 0);
    ASSERT_EQ(optimize_qc_pattern(model_), 0);
  }
};

TEST_F(QuadraticRoutines, LagrangianPatternCountsARepeatedPairOnceAndSumsItsBlocks) {
  int count = -1, nodrv = 0;
  ASSERT_EQ(conopt3_2dlagr(nullptr, nullptr, nullptr, nullptr, nullptr, &nodrv, 3, 2, &count, 1,
                           model_), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(control_of(model_).num2d, 2);
  std::vector<int> rows(2), cols(2);
  ASSERT_EQ(conopt3_2dlagr(nullptr, nullptr, rows.data(), cols.data(), nullptr, &nodrv, 3, 2,
                           &count, 2, model_), 0);
  EXPECT_EQ(cols, (std::vector<int>{0, 0}));
  EXPECT_EQ(rows, (std::vector<int>{0, 1}));
  const double u[] = {1.0, 0.5};
  std::vector<double> values = {10.0, 20.0};  // added to, not cleared
  ASSERT_EQ(conopt3_2dlagr(nullptr, u, rows.data(), cols.data(), values.data(), &nodrv, 3, 2,
                           &count, 3, model_), 0);
  EXPECT_EQ(values, (std::vector<double>{10.0 + 2.0 + 0.5 * 2.0, 20.0 + 1.0 + 0.5 * 2.0}));
  EXPECT_EQ(nodrv, 0);
}

TEST_F(QuadraticRoutines, DirectionalSecondDerivativeIsTheQuadraticFormAlone) {
  // The row's Q is [[2, 2], [2, 0]]: along d = (1, 2) it is (6, 2); the
  // row's linear coefficient 3 has no part in it.
  const double x[] = {5, 5, 5}, d[] = {1, 2, 0};
  double d2[] = {-1, -1, -1};
  const int cols[] = {0, 1};
  int nodrv = 1;
  ASSERT_EQ(conopt3_2ddir(x, d, d2, 1, cols, 1, &nodrv, 3, 2, model_), 0);
  EXPECT_EQ(nodrv, 0);
  EXPECT_EQ(d2[0], 6.0);
  EXPECT_EQ(d2[1], 2.0);
}

TEST_F(QuadraticRoutines, QuadraticRowsReadWithTheirEntriesFlaggedAndRightHandSideZero) {
  const Read r = read_matrix(model_);
  ASSERT_EQ(r.rc, 0);
  // Column 0: objective (flagged) and its row entry merged with the
  // quadratic row; column 1: objective and the quadratic row alone (1.0);
  // column 2: its linear cost.
  EXPECT_EQ(r.colsta, (std::vector<int>{0, 2, 4, 5}));
  EXPECT_EQ(r.rowno, (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_EQ(r.value, (std::vector<double>{0.0, 3.0, 0.0, 1.0, 1.0}));
  EXPECT_EQ(r.nlflag, (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_EQ(r.rhs[1], 0.0);
}

// What the user's second-derivative routine was called with.
struct HessSeen {
  void* user = nullptr;
  int row = -9, count = 0;
};
HessSeen* g_hess = nullptr;

int user_hessian(QuorvModel*, void* user, int row, double*, double* dir, double*, double*, int,
                 int count, int* cols, double* values) {
  g_hess->user = user;
  g_hess->row = row;
  g_hess->count = count;
  for (int k = 0; k < count; ++k) values[k] = 10.0 * cols[k] + dir[cols[k]];
  return 0;
}

// A user's second-derivative routine sees its registered data and the
// listed columns' values, which come back to their columns.
TEST_F(ControlVector, UserSecondDerivativesGoThroughTheRegisteredRoutine) {
  nlpsolvetest::load_two_column_model(model_, {1, 1}, {1, 1}, "GG", {1, 1, 1, 1});
  int token = 0;
  HessSeen s;
  g_hess = &s;
  ASSERT_EQ(QVsetHessdccalc(model_, user_hessian, &token), 0);
  const double x[] = {1, 1}, d[] = {0.5, 0.25};
  double d2[] = {-1, -1};
  const int cols[] = {1};
  int nodrv = 1;
  ASSERT_EQ(conopt3_2ddir(x, d, d2, 2, cols, 1, &nodrv, 2, 1, model_), 0);
  EXPECT_EQ(nodrv, 0);
  EXPECT_EQ(s.user, &token);
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(d2[0], -1.0);
  EXPECT_EQ(d2[1], 10.25);
  ASSERT_EQ(QVsetHessdccalc(model_, nullptr, nullptr), 0);
  ASSERT_EQ(conopt3_2ddir(x, d, d2, 2, cols, 1, &nodrv, 2, 1, model_), 0);
  EXPECT_EQ(nodrv, 1);
}

}  // namespace
