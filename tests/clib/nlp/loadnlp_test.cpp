// Whole loads of instruction lists: a linear model becomes LP data that
// solves and drops its lists, every refusal leaves the model empty (with the
// failing row where a list is at fault), nonlinear models keep their lists
// with the library's function and gradient evaluators, the linearization
// report, the start point, the implied integer column and the objective
// sense of the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp.h"
#include "clib/base/nlp_params.h"
#include "loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr double kInf = 1e30;

// max 3x0 + 2x1 subject to x0 + x1 <= 4 and x0 <= 3 (numbers 3, 2, 4).
Lists small_lp() {
  Lists l;
  l.numbers = {3.0, 2.0, 4.0};
  l.objective(-1, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD});
  l.row('L', {V, 0, V, 1, ADD, N, 2, SUB});
  l.row('L', {V, 0, N, 0, SUB});
  return l;
}

// min x0·x1 + x2 subject to x0·x1 - x2 <= 4, x0 + x1 >= 1, x2 / x0 <= 5
// (numbers 4, 1, 5): nonlinear, not quadratic (the division).
Lists small_nlp() {
  Lists l;
  l.numbers = {4.0, 1.0, 5.0};
  l.objective(1, {V, 0, V, 1, MUL, V, 2, ADD});
  l.row('L', {V, 0, V, 1, MUL, V, 2, SUB, N, 0, SUB});
  l.row('G', {V, 0, V, 1, ADD, N, 1, SUB});
  l.row('L', {V, 2, V, 0, DIV, N, 2, SUB});
  return l;
}

bool model_empty(QuorvModel* m) {
  return m->numRows == 0 && m->numCols == 0 && m->loadState == QV_STATUS_UNLOADED &&
         m->instr == nullptr && m->instrLoaded == 0;
}

class LoadNlp : public LoadFixture {};

TEST_F(LoadNlp, LinearModelBecomesLpDataThatSolvesAndDropsItsLists) {
  const std::vector<double> lo(2, 0.0), up(2, kInf);
  ASSERT_EQ(small_lp().load(model_, 2, lo, up), 0);

  const LpData d = lp_data(model_);
  EXPECT_EQ(d.sense, -1);
  EXPECT_EQ(d.c, (std::vector<double>{3.0, 2.0}));
  EXPECT_EQ(d.b, (std::vector<double>{4.0, 3.0}));
  EXPECT_EQ(d.rowTypes, "LL");
  EXPECT_EQ(d.a, (std::map<std::pair<int, int>, double>{{{0, 0}, 1.0}, {{0, 1}, 1.0},
                                                          {{1, 0}, 1.0}}));
  int linearity = -1;
  ASSERT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_NLP_LINEARITY, &linearity), 0);
  EXPECT_EQ(linearity, 1);

  // QVloadInstruct is the same load.
  {
    const Lists l = small_lp();
    QuorvModel* other = fresh_model();
    const int sense[] = {l.sense};
    ASSERT_EQ(QVloadInstruct(other, 2, 1, 2, 3, sense, l.conTypes.c_str(), nullptr, l.code.data(),
                             static_cast<int>(l.code.size()), nullptr, l.numbers.data(), nullptr,
                             l.objBeg.data(), l.objLen.data(), l.conBeg.data(), l.conLen.data(),
                             lo.data(), up.data()),
              0);
    EXPECT_EQ(lp_data(other), d);
    EXPECT_EQ(QVdeleteModel(&other), 0);
  }

  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  double obj = 0.0;
  std::vector<double> x(2);
  ASSERT_EQ(QVgetObjective(model_, &obj), 0);
  ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
  EXPECT_NEAR(obj, 11.0, 1e-9);
  EXPECT_NEAR(x[0], 3.0, 1e-9);
  EXPECT_NEAR(x[1], 1.0, 1e-9);

  // The lists are gone and no linearization report is held; the model is
  // plain LP data, whose objective the library evaluates at a given point.
  EXPECT_EQ(model_->instrLoaded, 0);
  const int optimal = QV_STATUS_OPTIMUM;
  const double point[] = {1.0, 2.0};
  ASSERT_EQ(QVloadPrimalSolution(model_, &optimal, nullptr, point, nullptr, nullptr), 0);
  ASSERT_EQ(QVgetObjective(model_, &obj), 0);
  EXPECT_EQ(obj, 7.0);
  double value = 0.0;
  EXPECT_EQ(list_value(model_, 0, x, &value), 2033);
  int rowsBefore = -1;
  EXPECT_EQ(QVgetLnzInfo(model_, &rowsBefore, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            2009);
}

// Each refusal, with the model empty afterwards.
TEST_F(LoadNlp, EveryRefusalLeavesTheModelEmpty) {
  struct Case {
    const char* what;
    int code;
    std::function<int(QuorvModel*)> load;
    int errorRow;  // -2: no error row reported
  };
  const std::vector<double> lo(2, 0.0), up(2, kInf);
  const Lists lp = small_lp();
  const int sense[] = {-1};
  auto raw = [&](QuorvModel* m, int rows, int objs, int n, int codeLength, const int* senses,
                 const char* types, const double* numbers, const int* code) {
    return QVloadNLPCode(m, rows, objs, n, 3, senses, types, nullptr, code, codeLength, nullptr,
                         numbers, nullptr, lp.objBeg.data(), lp.objLen.data(), lp.conBeg.data(),
                         lp.conLen.data(), lo.data(), up.data());
  };
  const int full = static_cast<int>(lp.code.size());
  auto with_row = [&](const Words& bad, int which) {
    // Row `which` (-1 the objective) replaced by a malformed list.
    Lists l;
    l.numbers = lp.numbers;
    l.objective(-1, which == -1 ? bad : Words{N, 0, V, 0, MUL});
    for (int r = 0; r < 4; ++r) l.row('L', r == which ? bad : Words{V, 0, N, 2, SUB});
    return l;
  };
  const std::vector<Case> cases = {
      {"sense 2", 2007,
       [&](QuorvModel* m) {
         const int two[] = {2};
         return raw(m, 2, 1, 2, full, two, "LL", lp.numbers.data(), lp.code.data());
       },
       -2},
      {"null row types", 2010,
       [&](QuorvModel* m) {
         return raw(m, 2, 1, 2, full, sense, nullptr, lp.numbers.data(), lp.code.data());
       },
       -2},
      {"null numbers", 2010,
       [&](QuorvModel* m) {
         return raw(m, 2, 1, 2, full, sense, "LL", nullptr, lp.code.data());
       },
       -2},
      {"two objectives", 2062,
       [&](QuorvModel* m) {
         return raw(m, 2, 2, 2, full, sense, "LL", lp.numbers.data(), lp.code.data());
       },
       -2},
      {"no rows", 2062,
       [&](QuorvModel* m) {
         return raw(m, 0, 1, 2, full, sense, "LL", lp.numbers.data(), lp.code.data());
       },
       -2},
      {"code one word short", 2063,
       [&](QuorvModel* m) {
         return raw(m, 2, 1, 2, full - 1, sense, "LL", lp.numbers.data(), lp.code.data());
       },
       -2},
      {"lower above upper", 2064,
       [&](QuorvModel* m) {
         const std::vector<double> l2 = {0.0, 5.0}, u2 = {kInf, 4.0};
         return lp.load(m, 2, l2, u2);
       },
       -2},
      {"lower above upper in a nonlinear model", 2064,
       [&](QuorvModel* m) {
         return small_nlp().load(m, 3, {1.0, 5.0, 0.0}, {9.0, 4.0, 9.0});
       },
       -2},
      {"list error in constraint 3", 2065,
       [&](QuorvModel* m) { return with_row({V, 0, V, 0}, 3).load(m, 2, lo, up); }, 3},
      {"list error in the objective", 2065,
       [&](QuorvModel* m) { return with_row({V, 0, ADD}, -1).load(m, 2, lo, up); }, -1},
      {"column out of range in constraint 1", 2065,
       [&](QuorvModel* m) { return with_row({V, 7}, 1).load(m, 2, lo, up); }, 1},
      {"domain error in constraint 2", 2019,
       [&](QuorvModel* m) {
         Lists l = with_row({V, 0, N, 3, N, 4, DIV, ADD}, 2);
         l.numbers = {3.0, 2.0, 4.0, 1.0, 0.0};
         return l.load(m, 2, lo, up);
       },
       2},
  };
  for (const Case& c : cases) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(c.load(m), c.code) << c.what;
    EXPECT_TRUE(model_empty(m)) << c.what;
    int row = -5;
    const int rc = QVgetErrorRowIndex(m, &row);
    if (c.errorRow == -2) {
      EXPECT_NE(rc, 0) << c.what;
    } else {
      EXPECT_EQ(rc, 0) << c.what;
      EXPECT_EQ(row, c.errorRow) << c.what;
    }
    // The model takes a good load afterwards.
    EXPECT_EQ(lp.load(m, 2, lo, up), 0) << c.what;
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }

  // A model that holds data refuses a second load and keeps its data.
  ASSERT_EQ(lp.load(model_, 2, lo, up), 0);
  EXPECT_EQ(lp.load(model_, 2, lo, up), 2030);
  EXPECT_EQ(model_->numRows, 2);
}

TEST_F(LoadNlp, NonlinearModelKeepsItsListsAndEvaluators) {
  const std::vector<double> lo = {1.0, 0.0, 0.0}, up = {10.0, 10.0, 10.0};
  const double x0[] = {2.0, 3.0, 4.0};
  ASSERT_EQ(small_nlp().load(model_, 3, lo, up, nullptr, x0), 0);
  EXPECT_EQ(model_->loadState, QV_STATUS_LOADED);
  EXPECT_EQ(model_->instrLoaded, 1);
  EXPECT_EQ(model_->instrKept, 1);
  int linearity = -1;
  ASSERT_EQ(QVgetModelIntParameter(model_, QV_IPARAM_NLP_LINEARITY, &linearity), 0);
  EXPECT_EQ(linearity, 0);

  // The nonlinear structure: x0 and x1 in the objective, x0, x1 in row 0,
  // x0 and x2 in row 2.
  EXPECT_EQ(model_->numNlpObjNonzeros, 2);
  EXPECT_EQ(model_->numNlpNonzeros, 4);
  // The linear row keeps its coefficients in the LP data.
  const LpData d = lp_data(model_);
  EXPECT_EQ(d.a.at({1, 0}), 1.0);
  EXPECT_EQ(d.a.at({1, 1}), 1.0);
  EXPECT_EQ(d.b[1], 1.0);

  // The start point reaches the model.
  std::vector<double> start(3);
  ASSERT_EQ(QVgetVarStartPoint(model_, start.data()), 0);
  EXPECT_EQ(start, (std::vector<double>{2.0, 3.0, 4.0}));

  // The function evaluator: each row's list at a point; rows outside -1 ..
  // m - 1 are refused.
  ASSERT_EQ(model_->funcalcFunc, loadnlp_function_eval);
  double x[] = {2.0, 5.0, 3.0};
  struct RowValue {
    int row;
    double value;
  };
  for (const RowValue& rv : {RowValue{-1, 13.0}, RowValue{0, 3.0}, RowValue{1, 6.0},
                             RowValue{2, -3.5}}) {
    double value = 0.0;
    EXPECT_EQ(model_->funcalcFunc(model_, nullptr, rv.row, x, -1, 0.0, &value, nullptr), 0);
    EXPECT_DOUBLE_EQ(value, rv.value) << rv.row;
  }
  const int before = model_->instr->funcEvalCount;
  double value = 0.0;
  for (int row : {-2, 3, 1000})
    EXPECT_EQ(model_->funcalcFunc(model_, nullptr, row, x, -1, 0.0, &value, nullptr), 2025);
  EXPECT_EQ(model_->instr->funcEvalCount, before);

  // Without QV_IPARAM_NLP_AUTODERIV no gradient evaluator is installed;
  // setting it installs one.
  EXPECT_EQ(model_->gradFunc, nullptr);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTODERIV, 2), 0);
  EXPECT_EQ(model_->gradFunc, loadnlp_gradient_eval);

  // The objective's sense letter follows the model's sense.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_OBJSENSE, -1), 0);
  EXPECT_EQ(model_->instr->objective.kind[0], 'G');
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_OBJSENSE, 1), 0);
  EXPECT_EQ(model_->instr->objective.kind[0], 'L');
}

// The coefficient statistics name the smallest and the largest magnitude
// among the linear coefficients the load keeps, with their column and row (-1
// for the objective); coefficients inside nonlinear terms do not count, and
// a model without a linear coefficient names none.
TEST_F(LoadNlp, CoefficientStatisticsNameTheLinearExtremes) {
  struct Case {
    const char* name;
    Lists lists;
    double minValue, maxValue;
    int minVar, minRow, maxVar, maxRow;
  };
  Lists mixed;
  mixed.numbers = {0.5, 0.25, 40.0, 4.0, 500.0, 7.0, 2.0};
  // min 0.5 x0 + x1^2 + 500 x1 x2  s.t.  0.25 x0 - 40 x1 + x0 x2 <= 4,
  // 2 x2 - 7 x1 >= 0: x0's 0.25 goes with its product in row 0.
  mixed.objective(1, {N, 0, V, 0, MUL, V, 1, V, 1, MUL, ADD, N, 4, V, 1, MUL, V, 2, MUL, ADD})
      .row('L', {N, 1, V, 0, MUL, N, 2, V, 1, MUL, SUB, V, 0, V, 2, MUL, ADD, N, 3, SUB})
      .row('G', {N, 6, V, 2, MUL, N, 5, V, 1, MUL, SUB});
  Lists products;
  products.numbers = {2.0};
  products.objective(1, {V, 0, V, 1, MUL}).row('L', {V, 0, V, 0, MUL, N, 0, SUB});
  const std::vector<Case> cases = {
      {"mixed", mixed, 0.5, 40.0, 0, -1, 1, 0},
      {"products only", products, 1e30, -1e30, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuorvModel* m = fresh_model();
    ASSERT_EQ(c.lists.load(m, 3, {0, 0, 0}, {10, 10, 10}), 0);
    double value = 0;
    int index = 0;
    ASSERT_EQ(QVgetInfo(m, QV_DINFO_INST_VAL_MIN_COEF, &value), 0);
    EXPECT_EQ(value, c.minValue);
    ASSERT_EQ(QVgetInfo(m, QV_DINFO_INST_VAL_MAX_COEF, &value), 0);
    EXPECT_EQ(value, c.maxValue);
    const std::pair<int, int> want[] = {{QV_IINFO_INST_VARNDX_MIN_COEF, c.minVar},
                                        {QV_IINFO_INST_CONNDX_MIN_COEF, c.minRow},
                                        {QV_IINFO_INST_VARNDX_MAX_COEF, c.maxVar},
                                        {QV_IINFO_INST_CONNDX_MAX_COEF, c.maxRow}};
    for (const auto& [id, expected] : want) {
      ASSERT_EQ(QVgetInfo(m, id, &index), 0) << id;
      EXPECT_EQ(index, expected) << id;
    }
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

// The gradient evaluator in its three modes against central differences of
// the function evaluator; a fixed column keeps 0, and huge partials are
// clamped.
TEST_F(LoadNlp, GradientEvaluatorModesAgreeWithCentralDifferences) {
  const std::vector<double> lo = {1.0, 0.0, 0.0}, up = {10.0, 10.0, 10.0};
  for (int mode : {1, 2, 3}) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, mode), 0);
    ASSERT_EQ(small_nlp().load(m, 3, lo, up), 0);
    ASSERT_EQ(m->gradFunc, loadnlp_gradient_eval) << mode;
    double x[] = {2.0, 5.0, 3.0};
    int cols[] = {2, 0, 1};
    for (int row = -1; row < 3; ++row) {
      double partials[3] = {-7, -7, -7};
      ASSERT_EQ(m->gradFunc(m, nullptr, row, x, nullptr, nullptr, 1, 3, cols, partials), 0);
      for (int i = 0; i < 3; ++i) {
        const double h = 1e-5;
        double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]};
        xp[cols[i]] += h;
        xm[cols[i]] -= h;
        double fp = 0.0, fm = 0.0;
        ASSERT_EQ(loadnlp_function_eval(m, nullptr, row, xp, -1, 0.0, &fp, nullptr), 0);
        ASSERT_EQ(loadnlp_function_eval(m, nullptr, row, xm, -1, 0.0, &fm, nullptr), 0);
        EXPECT_NEAR(partials[i], (fp - fm) / (2 * h), 1e-6) << mode << " row " << row << " i " << i;
      }
      // Column 0 fixed by its bounds keeps 0.
      double lower[] = {2.0, 0.0, 0.0}, upper[] = {2.0, 10.0, 10.0};
      ASSERT_EQ(m->gradFunc(m, nullptr, row, x, lower, upper, 1, 3, cols, partials), 0);
      EXPECT_EQ(partials[1], 0.0) << mode << " row " << row;
    }
    EXPECT_EQ(m->gradFunc(m, nullptr, 3, x, nullptr, nullptr, 1, 3, cols, nullptr), 2010);
    double partials[3];
    EXPECT_EQ(m->gradFunc(m, nullptr, 3, x, nullptr, nullptr, 1, 3, cols, partials), 2025);
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }

  // 1e31·x0·x1: partials beyond the solvers' range are clamped.
  QuorvModel* m = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 2), 0);
  Lists l;
  l.numbers = {1e31};
  l.objective(1, {N, 0, V, 0, MUL, V, 1, MUL});
  l.row('L', {V, 0, V, 1, MUL});
  ASSERT_EQ(l.load(m, 2, {-5.0, -5.0}, {5.0, 5.0}), 0);
  double x[] = {1.0, -1.0};
  int cols[] = {0, 1};
  double partials[2];
  ASSERT_EQ(m->gradFunc(m, nullptr, -1, x, nullptr, nullptr, 1, 2, cols, partials), 0);
  EXPECT_EQ(partials[0], -9.99999000001e29);
  EXPECT_EQ(partials[1], 9.99999000001e29);
  EXPECT_EQ(QVdeleteModel(&m), 0);
}

// With QV_IPARAM_NLP_LINEARZ at 0 a nonlinear model of at most 12 columns
// goes through linearization; the report says what it had before.
TEST_F(LoadNlp, SmallNonlinearModelsAreLinearizedAtLoad) {
  for (int n : {12, 13}) {
    QuorvModel* m = fresh_model();
    Lists l;
    l.objective(1, {V, 0, V, 1, MUL});
    l.row('L', {V, 0, V, n - 1, ADD});
    const std::vector<double> lo(n, 0.0), up(n, 1.0);
    ASSERT_EQ(l.load(m, n, lo, up), 0) << n;
    int rows = -1, cols = -1, ints = -1, rowsAdded = -1, colsAdded = -1, intsAdded = -1;
    int objLen = -1, conLen = -1;
    int objMap[2] = {-1, -1}, conMap[2] = {-1, -1};
    const int rc = QVgetLnzInfo(m, &rows, &cols, &ints, &rowsAdded, &colsAdded, &intsAdded,
                                &objLen, &conLen, objMap, conMap);
    if (n == 12) {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(rows, 1);
      EXPECT_EQ(cols, 12);
      EXPECT_EQ(ints, 0);
      EXPECT_EQ(rowsAdded, 0);
      EXPECT_EQ(colsAdded, 0);
      EXPECT_EQ(intsAdded, 0);
      EXPECT_EQ(objLen, 0);  // no row changed
      EXPECT_EQ(conLen, 0);
    } else {
      EXPECT_EQ(rc, 2009);
    }
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
  EXPECT_EQ(QVgetLnzInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            2010);

  // A small model with integer columns loads linearized; its products of
  // continuous columns stay as they are.
  Lists l = small_nlp();
  const std::vector<double> lo = {1.0, 0.0, 0.0}, up = {10.0, 10.0, 10.0};
  EXPECT_EQ(l.load(model_, 3, lo, up, "ICC"), 0);
  EXPECT_FALSE(model_empty(model_));
}

TEST_F(LoadNlp, StartPointFollowsItsParameter) {
  const std::vector<double> lo = {1.0, 0.0, 0.0}, up = {10.0, 10.0, 10.0};
  const double x0[] = {2.0, 3.0, 4.0};
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_STARTPOINT, 0), 0);
  ASSERT_EQ(small_nlp().load(model_, 3, lo, up, nullptr, x0), 0);
  std::vector<double> start(3);
  EXPECT_EQ(QVgetVarStartPoint(model_, start.data()), 2009);
  // The classification still ran at the caller's start.
  EXPECT_EQ(model_->instr->variables.start[2], 4.0);
}

// With QV_IPARAM_NLP_CONVEXRELAX at -1 an equality of integer data with one
// continuous column of coefficient +-1 makes that column integer.
TEST_F(LoadNlp, ImpliedIntegerColumn) {
  struct Case {
    const char* what;
    Words row;
    char yType;
  };
  // x integer (column 0), y and w continuous. Numbers: 0: 3, 1: 2, 2: 2.5.
  const std::vector<Case> cases = {
      {"x + y = 3", {V, 0, V, 1, ADD, N, 0, SUB}, 'I'},
      {"x - y = 3", {V, 0, V, 1, SUB, N, 0, SUB}, 'I'},
      {"x + 2y = 3 (y = 1.5 is feasible)", {V, 0, N, 1, V, 1, MUL, ADD, N, 0, SUB}, 'C'},
      {"x + y = 2.5", {V, 0, V, 1, ADD, N, 2, SUB}, 'C'},
      {"2x + y = 3", {N, 1, V, 0, MUL, V, 1, ADD, N, 0, SUB}, 'C'},
      {"x + y + w = 3", {V, 0, V, 1, ADD, V, 2, ADD, N, 0, SUB}, 'C'},
  };
  for (const Case& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, -1), 0);
    Lists l;
    l.numbers = {3.0, 2.0, 2.5};
    l.objective(1, {V, 0});
    l.row('E', c.row);
    ASSERT_EQ(l.load(m, 3, {0, 0, 0}, {9, 9, 9}, "ICC"), 0) << c.what;
    char types[4] = {};
    ASSERT_EQ(QVgetVarType(m, types), 0);
    EXPECT_EQ(types[1], c.yType) << c.what;
    EXPECT_EQ(types[2], 'C') << c.what;
    // A negative setting only transforms the objective: the model is not
    // atomized.
    EXPECT_EQ(m->relaxRowEnd, 0) << c.what;
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

// The load reports its progress at the start (7), after each row (8) and
// after grouping (9); a callback that asks to stop ends it with 2023 and an
// empty model.
struct ProgressLog {
  std::vector<int> locations;
  int stopAt = -1;
};
int log_progress(QuorvModel*, int location, void* data) {
  auto* log = static_cast<ProgressLog*>(data);
  log->locations.push_back(location);
  return location == log->stopAt ? 1 : 0;
}

TEST_F(LoadNlp, ProgressChecksAndInterrupts) {
  const std::vector<double> lo(2, 0.0), up(2, kInf);
  ProgressLog log;
  ASSERT_EQ(QVsetCallback(model_, log_progress, &log), 0);
  ASSERT_EQ(small_lp().load(model_, 2, lo, up), 0);
  ASSERT_FALSE(log.locations.empty());
  EXPECT_EQ(log.locations.front(), 7);
  EXPECT_EQ(log.locations.back(), 9);
  EXPECT_EQ(std::count(log.locations.begin(), log.locations.end(), 8), 5);  // 3 rows, 2 passes
  EXPECT_EQ(model_->genPercent, 100.0);

  for (int stopAt : {7, 8, 9}) {
    QuorvModel* m = fresh_model();
    ProgressLog stop;
    stop.stopAt = stopAt;
    ASSERT_EQ(QVsetCallback(m, log_progress, &stop), 0);
    EXPECT_EQ(small_nlp().load(m, 3, {1, 0, 0}, {9, 9, 9}), 2023) << stopAt;
    EXPECT_TRUE(model_empty(m)) << stopAt;
    EXPECT_EQ(m->funcalcFunc, nullptr) << stopAt;
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

// The copy of the lists is the lists as the check leaves them: the
// renumbering marker of a whole load reads as two EP_NO_OP words, and the
// caller's array is not written.
TEST_F(LoadNlp, KeptListsAreTheCheckedCopy) {
  Lists l;
  l.objective(1, {V, 0, V, 1, MUL});
  l.row('L', {EP_USRCOD, 49152, V, 0, V, 1, ADD});
  const Words original = l.code;
  // Rows are copied as given (the load-time rewriting, which drops the
  // marker, looks at no row under this setting).
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(l.load(model_, 2, {0, 0}, {1, 1}), 0);
  EXPECT_EQ(l.code, original);
  const CodeBuffer& b = model_->instr->constraints;
  const Words kept(b.words + b.start[0], b.words + b.end[0]);
  EXPECT_EQ(kept, (Words{EP_NO_OP, EP_NO_OP, V, 0, V, 1, ADD}));
  EXPECT_EQ(b.start[1], b.wordCount);
}

}  // namespace
