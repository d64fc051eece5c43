// The frame's table of model classes: which class a model's counts put it
// in, that the methods each class says it takes are the ones QVoptimize
// takes for a model of that class, and the infeasibility analysis's
// sub-solves going to the entry of the class its work record gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/iisius.h"
#include "clib/base/model.h"
#include "clib/base/nlp_params.h"
#include "solve/solve_class.h"
#include "solve/solve_iis.h"

namespace {

struct CountCase {
  const char* what;
  ModelCounts counts;  // rows, cols, qc, cone, nlp, asLp
  ModelClass cls;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

class ClassOfCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ClassOfCounts, FirstRowWhoseTestHolds) {
  const CountCase& c = GetParam();
  EXPECT_EQ(solve_class_continuous(c.counts), c.cls) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClassOfCounts,
    ::testing::Values(
        CountCase{"linear", {3, 2, 0, 0, 0, 0}, ModelClass::kLp},
        CountCase{"no columns, whatever the terms", {3, 0, 4, 2, 5, 0}, ModelClass::kEmpty},
        CountCase{"no rows, linear", {0, 2, 0, 0, 0, 0}, ModelClass::kEmpty},
        CountCase{"no rows, nonlinear", {0, 2, 0, 0, 5, 0}, ModelClass::kNlp},
        CountCase{"no rows, nonlinear solved as linear", {0, 2, 0, 0, 5, 1}, ModelClass::kEmpty},
        CountCase{"no rows, quadratic solved as linear", {0, 2, 4, 0, 0, 1}, ModelClass::kLp},
        CountCase{"no rows, quadratic", {0, 2, 4, 0, 0, 0}, ModelClass::kQp},
        CountCase{"quadratic solved as linear", {3, 2, 4, 0, 0, 1}, ModelClass::kLp},
        CountCase{"quadratic with cones and nonlinear terms", {3, 2, 4, 2, 5, 0},
                  ModelClass::kQp},
        CountCase{"cones only", {3, 2, 0, 2, 0, 0}, ModelClass::kCone},
        CountCase{"cones and nonlinear terms", {3, 2, 0, 2, 5, 0}, ModelClass::kNlp},
        CountCase{"nonlinear", {3, 2, 0, 0, 5, 0}, ModelClass::kNlp}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::to_string(info.index); });

// min x0 + x1 with x0 + x1 >= 1 in [0, 4]², made quadratic, conic or
// nonlinear by its class's data.
class ClassMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = -1;
    env_ = QVcreateEnv(&code, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override {
    if (model_ != nullptr) QVdeleteModel(&model_);
    QVdeleteEnv(&env_);
  }

  void load(ModelClass cls) {
    if (model_ != nullptr) QVdeleteModel(&model_);
    int code = -1;
    model_ = QVcreateModel(env_, &code);
    ASSERT_NE(model_, nullptr);
    const double c[] = {1, 1}, b[] = {1}, a[] = {1, 1}, lo[] = {0, 0}, up[] = {4, 4};
    const int starts[] = {0, 1, 2}, rows[] = {0, 0};
    if (cls == ModelClass::kEmpty) {
      const int none[] = {0, 0, 0};
      ASSERT_EQ(QVloadLPData(model_, 0, 2, 1, 0.0, c, nullptr, nullptr, 0, none, nullptr,
                             nullptr, nullptr, lo, up),
                0);
      return;
    }
    ASSERT_EQ(QVloadLPData(model_, 1, 2, 1, 0.0, c, b, "G", 2, starts, nullptr, a, rows, lo, up),
              0);
    if (cls == ModelClass::kQp) {
      const int qrow[] = {-1}, q1[] = {0}, q2[] = {0};
      const double q[] = {2.0};
      ASSERT_EQ(QVloadQCData(model_, 1, qrow, q1, q2, q), 0);
    } else if (cls == ModelClass::kCone) {
      const int begin[] = {0, 2}, cols[] = {0, 1};
      ASSERT_EQ(QVloadConeData(model_, 1, "Q", begin, cols), 0);
    } else if (cls == ModelClass::kNlp) {
      // x0 enters the objective nonlinearly: x0² + x1.
      const int colStart[] = {0, 0, 0}, colCount[] = {0, 0}, objCols[] = {0};
      const int noRows[] = {0};
      const double objCoef[] = {1};
      ASSERT_EQ(QVloadNLPData(model_, colStart, colCount, nullptr, noRows, 1, objCols, objCoef),
                0);
      ASSERT_EQ(QVsetFuncalc(model_, square_objective, nullptr), 0);
    }
  }

  static int square_objective(QuorvModel*, void*, int row, double* x, int, double, double* value,
                              void*) {
    *value = row == -1 ? x[0] * x[0] + x[1] : x[0] + x[1];
    return 0;
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* model_ = nullptr;
};

// Each continuous class's model takes exactly the methods its row lists:
// any other ends with 2006, whether the dispatch or the class's frame
// refuses it.
TEST_F(ClassMethods, QVoptimizeRefusesExactlyTheMethodsOutsideTheRow) {
  for (ModelClass cls : {ModelClass::kEmpty, ModelClass::kLp, ModelClass::kQp,
                         ModelClass::kCone, ModelClass::kNlp}) {
    const SolveClassRow& row = solve_class_row(cls);
    for (int method = -1; method <= 10; ++method) {
      SCOPED_TRACE(std::string(row.name) + ", method " + std::to_string(method));
      load(cls);
      ASSERT_EQ(solve_class_continuous(solve_class_counts(model_)), cls);
      int status = -1;
      const int rc = QVoptimize(model_, method, &status);
      if (!solve_class_takes(row, method)) {
        EXPECT_EQ(rc, 2006);
      } else {
        EXPECT_NE(rc, 2006);
      }
    }
  }
}

// The work record's class picks the entry; each solve is counted where the
// analysis reads its class's counts.
TEST_F(ClassMethods, AnalysisSubSolvesGoToTheEntryOfTheirClass) {
  struct Case {
    const char* what;
    int32_t hasInt, hasNlp, useGop;
    int lp, nlp, mip;
  };
  const Case cases[] = {{"linear: QVoptimize", 0, 0, 0, 1, 0, 0},
                        {"integers: the MIP search", 1, 0, 0, 0, 0, 1},
                        {"nonlinear, global asked for: the global search", 0, 1, 1, 0, 1, 0},
                        {"nonlinear: QVoptimize", 0, 1, 0, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record's flags alone choose: the linear model goes wherever they
    // send it (the global search solves it by its short cut).
    load(ModelClass::kLp);
    IisWorkRecord w;
    w.hasInt = c.hasInt;
    w.hasNlp = c.hasNlp;
    w.useGop = c.useGop;
    IisResult r{};
    int status = -1;
    EXPECT_EQ(solve_iis_subsolve(model_, &w, &r, 0, &status), 0);
    EXPECT_EQ(r.lpCount, c.lp);
    EXPECT_EQ(r.nlpCount, c.nlp);
    EXPECT_EQ(r.mipCount, c.mip);
    // The record of the entry that ran holds the solve.
    if (c.mip != 0) {
      ASSERT_NE(model_->mipsol, nullptr);
      EXPECT_EQ(model_->mipsol->MIPstatus, status);
    } else if (c.useGop != 0) {
      ASSERT_NE(model_->gopsol, nullptr);
      EXPECT_EQ(model_->gopsol->GOPstatus, status);
    } else {
      ASSERT_NE(model_->sol, nullptr);
      EXPECT_EQ(model_->sol->model_status, status);
      EXPECT_EQ(r.simIter + r.barIter + r.nlpIter,
                model_->sol->simIter + model_->sol->barIter + model_->sol->nlpIter);
    }
  }
}

}  // namespace
