// The reduced model of a presolved nonlinear model: its rows, bounds and
// nonlinear structure, its evaluation callbacks that answer as the input
// model's callbacks do at the point the undo stack gives back, the forward
// map of the start point, and the point replay on hand-built undo stacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clib/base/model.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/genpre_eval.h"
#include "pnplib/lp/mippresl_record.h"
#include "column_lp.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "tests/clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

constexpr double kInf = 1e30;

// What the input model's callbacks saw last, and how often they were asked.
struct Seen {
  std::vector<double> x;
  int calls = 0;
  int newPoint = -1;
  std::vector<int> vars;
  std::vector<double> direction;
};

// Row 0: x2 = 3. Row 1: x0 x1 + x1^2 + x2 <= 10. Objective: x3^2 + x1.
double row1(const double* x) { return x[0] * x[1] + x[1] * x[1] + x[2]; }
double objective(const double* x) { return x[3] * x[3] + x[1]; }

int model_fde(QuorvModel*, void* user, int base, int row, int mode, double* x, int newPoint,
              int* vars, int nVars, double* value, double* partials, int*) {
  auto* seen = static_cast<Seen*>(user);
  seen->x.assign(x, x + 4);
  ++seen->calls;
  seen->newPoint = newPoint;
  seen->vars.assign(vars, vars + nVars);
  const int r = row - base;
  if (mode != 2) *value = r < 0 ? objective(x) : r == 1 ? row1(x) : x[2];
  if (mode > 1) {
    for (int k = 0; k < nVars; ++k) {
      const int j = vars[k] - base;
      double d = 0;
      if (r < 0) d = j == 3 ? 2 * x[3] : j == 1 ? 1 : 0;
      else if (r == 1) d = j == 0 ? x[1] : j == 1 ? x[0] + 2 * x[1] : j == 2 ? 1 : 0;
      partials[j] = d;
    }
  }
  return 0;
}

// Second derivatives of row 1 times a direction: column 0 gets d1, column 1
// gets d0 + 2 d1.
int model_hess(QuorvModel*, void* user, int row, double* x, double* direction, double*, double*,
               int newPoint, int nVars, int* vars, double* values) {
  auto* seen = static_cast<Seen*>(user);
  seen->x.assign(x, x + 4);
  seen->direction.assign(direction, direction + 4);
  seen->newPoint = newPoint;
  ++seen->calls;
  for (int k = 0; k < nVars; ++k)
    values[k] = row != 1 ? 0 : vars[k] == 0 ? direction[1] : vars[k] == 1 ? direction[0] + 2 * direction[1] : 0;
  return 0;
}

class NonlinearPresolve : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    // x0 fixed at 2, x1 in [0, 10], x2 fixed by row 0, x3 in [-5, 5].
    ASSERT_EQ(presolvetest::load_columns(model_, 1, "EL", {3, 10},
                                         {{0, 2, 2, {{1, 0}}},
                                          {1, 0, 10, {{1, 0}}},
                                          {0, -kInf, kInf, {{0, 1}, {1, 1}}},
                                          {0, -5, 5, {}}}),
              0);
    const int starts[] = {0, 1, 2, 2, 2}, counts[] = {1, 1, 0, 0}, rows[] = {1, 1};
    const int objCols[] = {3};
    ASSERT_EQ(QVloadNLPData(model_, starts, counts, nullptr, rows, 1, objCols, nullptr), 0);
    ASSERT_EQ(QVsetFDECallback(model_, model_fde, &fde_), 0);
    ASSERT_EQ(QVsetHessdccalc(model_, model_hess, &hess_), 0);
    const double start[] = {2, 1.5, 3, 0.7};
    ASSERT_EQ(QVloadVarStartPoint(model_, start), 0);
    ASSERT_EQ(model_ensure_solution(model_), 0);
  }
  void TearDown() override {
    if (child_ != nullptr) QVdeleteModel(&child_);
    mippresl_free_record(&record_);
    QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }
  void presolve() {
    GenpreArgs args{model_, &child_, &record_, 126, 1000, 0, -1, &status_, 1, 0, 0};
    ASSERT_EQ(genpre_presolve_lp(args), 0);
    ASSERT_EQ(status_, PRESOLVE_CHILD_BUILT);
    ASSERT_NE(child_, nullptr);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
  QuorvModel* child_ = nullptr;
  PresolveRecord record_{};
  int32_t status_ = -9;
  Seen fde_, hess_;
};

TEST_F(NonlinearPresolve, ChildKeepsTheNonlinearRowWithItsOwnRightHandSide) {
  presolve();
  int n = 0, m = 0, nnz = 0, nl = 0, nlobj = 0;
  ASSERT_EQ(QVgetDimensions(child_, &n, &m, nullptr, &nnz, nullptr, nullptr, &nl, &nlobj,
                            nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(n, 2);  // x1 and x3
  ASSERT_EQ(m, 1);  // row 1
  EXPECT_EQ(nl, 1);
  EXPECT_EQ(nlobj, 1);
  std::vector<double> c(2), b(1), a(nnz + 1), l(2), u(2);
  std::vector<int> starts(3), idx(nnz + 1);
  char types[2] = {};
  ASSERT_EQ(QVgetLPData(child_, nullptr, nullptr, c.data(), b.data(), types, starts.data(),
                        nullptr, a.data(), idx.data(), l.data(), u.data()),
            0);
  // The callback's value holds every term of the row, the removed columns'
  // too: the row keeps the input model's right-hand side.
  EXPECT_EQ(types[0], 'L');
  EXPECT_DOUBLE_EQ(b[0], 10);
  // x1 keeps its entry in the nonlinear row; x3 has none.
  ASSERT_EQ(starts[1] - starts[0], 1);
  EXPECT_EQ(idx[starts[0]], 0);
  EXPECT_EQ(starts[2] - starts[1], 0);
  EXPECT_DOUBLE_EQ(l[0], 0);
  EXPECT_DOUBLE_EQ(u[0], 10);
  EXPECT_DOUBLE_EQ(l[1], -5);
  EXPECT_DOUBLE_EQ(u[1], 5);
  int objCount = 0, objCol = -1;
  ASSERT_EQ(QVgetNLPObjectiveData(child_, &objCount, &objCol, nullptr), 0);
  ASSERT_EQ(objCount, 1);
  EXPECT_EQ(objCol, 1);
  // The input start point, carried to x1 and x3.
  ASSERT_NE(child_->startPoint, nullptr);
  EXPECT_DOUBLE_EQ(child_->startPoint[0], 1.5);
  EXPECT_DOUBLE_EQ(child_->startPoint[1], 0.7);
}

TEST_F(NonlinearPresolve, ChildCallbackAnswersAsTheInputAtTheMappedPoint) {
  presolve();
  ASSERT_NE(child_->fdeFunc, nullptr);
  double x[] = {1.5, 0.7};
  const double full[] = {2, 1.5, 3, 0.7};
  struct Case {
    int base;
    int row;  // as the solver numbers it
    int inputRow;
  };
  for (const Case& cs : {Case{0, 0, 1}, Case{1, 1, 1}, Case{0, -1, -1}, Case{1, 0, -1}}) {
    SCOPED_TRACE(cs.base * 10 + cs.row);
    int vars[] = {cs.base, 1 + cs.base};
    // Partials come indexed by column less the base.
    double value = 0, partials[3] = {-7, -7, -7};
    int errors = 0;
    fde_ = Seen{};
    ASSERT_EQ(child_->fdeFunc(child_, child_->fdeData, cs.base, cs.row, 3, x, 1, vars, 2, &value,
                              partials, &errors),
              0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(fde_.x, std::vector<double>(full, full + 4));
    EXPECT_EQ(fde_.vars, (std::vector<int>{1, 3}));
    if (cs.inputRow < 0) {
      // The child adds its own constant; together they give the input's.
      EXPECT_DOUBLE_EQ(value + child_->objConst, objective(full) + model_->objConst);
      EXPECT_DOUBLE_EQ(partials[0], 1);
      EXPECT_DOUBLE_EQ(partials[1], 2 * 0.7);
    } else {
      EXPECT_DOUBLE_EQ(value, row1(full));
      EXPECT_DOUBLE_EQ(partials[0], 2 + 3);
      EXPECT_DOUBLE_EQ(partials[1], 0);
    }
  }
}

TEST_F(NonlinearPresolve, SamePointIsMappedOnceAChangedOneForwardsANewPoint) {
  presolve();
  double x[] = {1.5, 0.7};
  double value = 0;
  int errors = 0;
  child_->fdeFunc(child_, child_->fdeData, 0, 0, 1, x, 1, nullptr, 0, &value, nullptr, &errors);
  EXPECT_EQ(fde_.newPoint, 1);
  child_->fdeFunc(child_, child_->fdeData, 0, 0, 1, x, 0, nullptr, 0, &value, nullptr, &errors);
  EXPECT_EQ(fde_.newPoint, 0);
  x[0] = 4;
  child_->fdeFunc(child_, child_->fdeData, 0, 0, 1, x, 0, nullptr, 0, &value, nullptr, &errors);
  EXPECT_EQ(fde_.newPoint, 1);
  EXPECT_DOUBLE_EQ(fde_.x[1], 4);
  EXPECT_DOUBLE_EQ(value, 2 * 4 + 16 + 3);
}

TEST_F(NonlinearPresolve, SecondDerivativesUseTheirOwnDirectionAfterAGradient) {
  presolve();
  ASSERT_NE(child_->hessFunc, nullptr);
  double x[] = {1.5, 0.7}, dir[] = {1, 0};
  int vars[] = {0, 1};
  double values[2] = {};
  ASSERT_EQ(child_->hessFunc(child_, child_->hessData, 0, x, dir, nullptr, nullptr, 1, 2, vars,
                             values),
            0);
  EXPECT_EQ(hess_.direction, (std::vector<double>{0, 1, 0, 0}));
  EXPECT_DOUBLE_EQ(values[0], 2);
  EXPECT_DOUBLE_EQ(values[1], 0);
  // A gradient at the same point between two second-derivative requests
  // must leave the mapped direction alone.
  double value = 0, partials[2] = {};
  int errors = 0;
  child_->fdeFunc(child_, child_->fdeData, 0, 0, 3, x, 0, vars, 2, &value, partials, &errors);
  values[0] = values[1] = -1;
  ASSERT_EQ(child_->hessFunc(child_, child_->hessData, 0, x, dir, nullptr, nullptr, 0, 2, vars,
                             values),
            0);
  EXPECT_EQ(hess_.newPoint, 0);
  EXPECT_EQ(hess_.direction, (std::vector<double>{0, 1, 0, 0}));
  EXPECT_DOUBLE_EQ(values[0], 2);
}

// Hand-built undo stacks replayed for a reduced point.
using presolvetest::push;

struct MapCase {
  const char* name;
  std::vector<std::vector<int32_t>> ints;  // bottom record first
  std::vector<std::vector<double>> reals;
  std::vector<double> x;                   // reduced point
  std::vector<double> expect;              // evaluation point
};

TEST(ReducedPointMap, RecordsGiveBackTheInputColumns) {
  const MapCase cases[] = {
      {"maps only: mapped columns take x, the others 0",
       {{2, 0, 2, 6}, {1, 1, 11}},
       {{}, {}},
       {5, 6},
       {6, 0, 5, 0}},
      // Column 1 eliminated through row 0: 2 x1 + x3 = 4 in [0, 10].
      {"eliminated singleton solved from its row",
       {{1, 3, 2, 1, 1, 3, 0, 16}, {3, 1, 6}, {0, 1, 11}},
       {{2, 1, 1, 0, 4, 10, 0}, {}, {}},
       {2},
       {0, 1, 0, 2}},
      // Column 1 merged into the kept column 0 with factor 1, both in
      // [0, 5], merged value 7: column 0's range is [2, 7], above its upper
      // bound, so it keeps 2 and column 1 takes 5.
      {"merged columns split within their bounds",
       {{1, 0, 8}, {0, 1, 6}, {0, 1, 11}},
       {{0, 0, 5, 0, 5, 1}, {}, {}},
       {7},
       {2, 5, 0, 0}},
      {"fixed column takes its value",
       {{0, -1, -1, 1, 0, 2, 3}, {1, 1, 6}, {0, 1, 11}},
       {{1, 0, 10, 0, 4}, {}, {}},
       {3},
       {0, 3, 4, 0}},
  };
  for (const MapCase& cs : cases) {
    SCOPED_TRACE(cs.name);
    PresolveRecord record{};
    ASSERT_EQ(mippresl_init_record(&record, 8), 1);
    record.orig_cols = 4;
    for (size_t k = 0; k < cs.ints.size(); ++k) push(&record, cs.ints[k], cs.reals[k]);
    GenpreEvalContext ctx;
    ctx.record = &record;
    ctx.n = 4;
    ctx.m = 2;
    ctx.point.assign(4, -9);
    ctx.rowValues.assign(2, 0);
    EXPECT_EQ(genpre_map_reduced_point(&ctx, cs.x.data()), 1);
    EXPECT_EQ(ctx.point, cs.expect);
    mippresl_free_record(&record);
  }
}

TEST(StartPointMap, SlackColumnsTakeTheirRowsSlackTheBottomRecordIncluded) {
  PresolveRecord record{};
  ASSERT_EQ(mippresl_init_record(&record, 8), 1);
  record.orig_cols = 2;
  record.n_added_slacks = 2;
  // Slack columns 2 (row 0, the oldest record) and 3 (row 1, negated), then
  // the column map keeps columns 1, 2 and 3.
  push(&record, {1, 0, 2, 14});
  push(&record, {-1, 1, 3, 14});
  push(&record, {1, 2, 3, 3, 6});
  push(&record, {0, 1, 2, 11});
  record.reduced_cols = 3;
  const double x[] = {4, 5}, slacks[] = {1.5, 2.5};
  double out[3] = {};
  ASSERT_EQ(genpre_map_start_point(&record, out, x, slacks), 1);
  EXPECT_DOUBLE_EQ(out[0], 5);
  EXPECT_DOUBLE_EQ(out[1], 1.5);
  EXPECT_DOUBLE_EQ(out[2], -2.5);
  mippresl_free_record(&record);
}

}  // namespace

namespace {

using namespace loadtest;

// An instruction-list model, whose rows hold their right-hand sides and
// whose objective holds its constant: min x0·x1 + x2 + 3 subject to
// x0·x1 - x2 <= 4, x0 + x1 >= 1, x2 / x0 <= 5, with x0 fixed at 2.
TEST(InstructionListPresolve, ChildRowsAndObjectiveEvaluateAsTheInputModels) {
  int code = -1;
  QuorvEnv* env = QVcreateEnv(&code, nullptr);
  ASSERT_NE(env, nullptr);
  QuorvModel* model = QVcreateModel(env, &code);
  Lists l;
  l.numbers = {4.0, 1.0, 5.0, 3.0};
  l.objective(1, {V, 0, V, 1, MUL, V, 2, ADD, N, 3, ADD});
  l.row('L', {V, 0, V, 1, MUL, V, 2, SUB, N, 0, SUB});
  l.row('G', {V, 0, V, 1, ADD, N, 1, SUB});
  l.row('L', {V, 2, V, 0, DIV, N, 2, SUB});
  ASSERT_EQ(l.load(model, 3, {2, 0, 0}, {2, 10, 10}), 0);
  ASSERT_EQ(model_ensure_solution(model), 0);
  PresolveRecord record{};
  QuorvModel* child = nullptr;
  int32_t status = -9;
  GenpreArgs args{model, &child, &record, 126, 1000, 0, -1, &status, 1, 0, 0};
  ASSERT_EQ(genpre_presolve_lp(args), 0);
  ASSERT_EQ(status, PRESOLVE_CHILD_BUILT);
  ASSERT_NE(child, nullptr);
  // The maps: the row map on top, the column map beneath it.
  const int32_t* top = record.int_stack + record.int_count;
  const int32_t mr = top[-2];
  const int32_t* rowMap = top - 2 - mr;
  const int32_t nr = rowMap[-2];
  const int32_t* colMap = rowMap - 2 - nr;
  ASSERT_EQ(nr, 2);
  for (const std::vector<double>& xr : {std::vector<double>{1.5, 0.5}, {3, 7}}) {
    std::vector<double> x(3, 0.0);
    x[0] = 2;
    for (int32_t i = 0; i < nr; ++i) x[colMap[i]] = xr[i];
    std::vector<double> slacks(3), childSlacks(static_cast<size_t>(mr) + 1);
    int32_t errors = 0;
    ASSERT_EQ(QVcalSlacks(model, x.data(), slacks.data(), &errors, 0, 0), 0);
    ASSERT_EQ(QVcalSlacks(child, xr.data(), childSlacks.data(), &errors, 0, 0), 0);
    EXPECT_EQ(errors, 0);
    for (int32_t r = 0; r < mr; ++r) EXPECT_NEAR(childSlacks[r], slacks[rowMap[r]], 1e-12) << r;
    EXPECT_NEAR(QVcalObjective(child, xr.data(), &errors), QVcalObjective(model, x.data(), &errors),
                1e-12);
  }
  QVdeleteModel(&child);
  mippresl_free_record(&record);
  QVdeleteModel(&model);
  QVdeleteEnv(&env);
}

}  // namespace
