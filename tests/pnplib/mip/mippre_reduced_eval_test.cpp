// The evaluation callbacks of a model reduced by the MIP presolve, over a
// hand-made reduction: the user's model has x0, x1, x2 with the nonlinear
// row 0 (x0^2 + x2 <= 10, evaluated by the user's callback) and the linear
// row 1 (x0 + x1 + x2 <= 20); the presolve fixed x1 at 5 and keeps x0, x2.
// What the user's callbacks receive (point, row, columns, new-point flag),
// what comes back, and what happens at a point whose mapping fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "column_lp.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippre_reduced_eval.h"
#include "quorv.h"

namespace {

using presolvetest::Col;

// What the user's callbacks saw.
struct Seen {
  int calls = 0, hessCalls = 0;
  int row = -99, mode = 0, newPoint = -1, nVars = 0;
  std::vector<double> x, direction;
  std::vector<int> vars;
  std::vector<double> lower;
};

int user_fde(QuorvModel* m, void* data, int base, int row, int mode, double* x, int newPoint,
             int* vars, int nVars, double* value, double* partials, int* /*errors*/) {
  Seen* s = static_cast<Seen*>(data);
  ++s->calls;
  s->row = row;
  s->mode = mode;
  s->newPoint = newPoint;
  s->x.assign(x, x + 3);
  s->nVars = nVars;
  s->vars.assign(vars, vars + nVars);
  s->lower.assign(m->lower, m->lower + 3);
  EXPECT_EQ(base, 0);
  // Row 0: x0^2 + x2; the objective: x0 * x1.
  if (mode != 2) *value = row == 0 ? x[0] * x[0] + x[2] : x[0] * x[1];
  if (mode > 1)
    for (int i = 0; i < nVars; ++i) {
      const int c = vars[i];
      partials[c] = row == 0 ? (c == 0 ? 2 * x[0] : c == 2 ? 1.0 : 0.0)
                             : (c == 0 ? x[1] : c == 1 ? x[0] : 0.0);
    }
  return 0;
}

int user_hess(QuorvModel*, void* data, int row, double* x, double* direction, double*, double*,
              int newPoint, int count, int* cols, double* values) {
  Seen* s = static_cast<Seen*>(data);
  ++s->hessCalls;
  s->row = row;
  s->newPoint = newPoint;
  s->x.assign(x, x + 3);
  s->direction.assign(direction, direction + 3);
  s->vars.assign(cols, cols + count);
  for (int i = 0; i < count; ++i) values[i] = cols[i] == 0 ? 2 * direction[0] : 0.0;
  return 0;
}

class Reduction : public ::testing::Test {
 protected:
  void SetUp() override {
    int code = 0;
    env_ = QVcreateEnv(&code, nullptr);
    user_ = QVcreateModel(env_, &code);
    ASSERT_EQ(presolvetest::load_columns(user_, 1, "LL", {10, 20},
                                         {{0, -4, 4, {{0, 0}, {1, 1}}},
                                          {0, 0, 9, {{1, 1}}},
                                          {1, 0, 9, {{0, 1}, {1, 1}}}}),
              0);
    {
      // x0 enters row 0 nonlinearly; x0 and x1 the objective.
      const int st[] = {0, 1, 1, 1}, ct[] = {1, 0, 0}, nlRows[] = {0}, objCols[] = {0, 1};
      ASSERT_EQ(QVloadNLPData(user_, st, ct, nullptr, nlRows, 2, objCols, nullptr), 0);
    }
    ASSERT_EQ(QVsetFDECallback(user_, user_fde, &seen_), 0);
    ASSERT_EQ(QVsetHessdccalc(user_, user_hess, &seen_), 0);
    // The reduced model: x0, x2; row 0 (nonlinear in x0) and row 1.
    reduced_ = QVcreateModel(env_, &code);
    ASSERT_EQ(presolvetest::load_columns(reduced_, 1, "LL", {10, 15},
                                         {{0, -4, 4, {{0, 0}, {1, 1}}}, {1, 0, 9, {{0, 1}, {1, 1}}}}),
              0);
    {
      const int st[] = {0, 1, 1}, ct[] = {1, 0}, nlRows[] = {0}, objCols[] = {0};
      ASSERT_EQ(QVloadNLPData(reduced_, st, ct, nullptr, nlRows, 1, objCols, nullptr), 0);
    }
    ASSERT_EQ(model_ensure_solution(reduced_), 0);
    // The record: x1 fixed at 5, then the column map {0, 2}.
    ASSERT_EQ(mippresl_init_record(&record_, 32), 1);
    record_.orig_cols = 3;
    record_.reduced_cols = 2;
    presolvetest::push(&record_, {1, POSTSOLVE_FIX_VALUE}, {5.0});
    presolvetest::push(&record_, {0, 2, 2, POSTSOLVE_COLUMN_MAP});
    const double lower[] = {-4, 5, 0}, upper[] = {4, 5, 9};
    ASSERT_EQ(mippre_attach_eval_context(reduced_, user_, &record_, {0, 2}, {}, lower, upper), 0);
  }
  void TearDown() override {
    mippre_detach_eval_context(reduced_);
    mippresl_free_record(&record_);
    QVdeleteModel(&reduced_);
    QVdeleteModel(&user_);
    QVdeleteEnv(&env_);
  }
  int fde(int base, int row, int mode, std::vector<double> x, int newPoint,
          std::vector<int> jac, double* value, std::vector<double>* jacVals, int* errors) {
    jacVals->assign(3, -7.0);
    return mippre_reduced_fde_callback(reduced_, nullptr, base, row, mode, x.data(), newPoint,
                                       jac.empty() ? nullptr : jac.data(),
                                       static_cast<int>(jac.size()), value, jacVals->data(),
                                       errors);
  }

  QuorvEnv* env_ = nullptr;
  QuorvModel* user_ = nullptr;
  QuorvModel* reduced_ = nullptr;
  PresolveRecord record_{};
  Seen seen_;
};

// The first point is 0 and the caller says it is not new: it must still be
// mapped (a zero-filled cache holds no mapping of it), so the user's
// callback sees x1 = 5 and a new point.
TEST_F(Reduction, FirstPointIsMappedEvenWhenCalledNotNew) {
  double value = 0;
  std::vector<double> jv;
  int errors = 0;
  EXPECT_EQ(fde(0, 0, 1, {0, 0}, 0, {}, &value, &jv, &errors), 0);
  EXPECT_EQ(seen_.calls, 1);
  EXPECT_EQ(seen_.x, (std::vector<double>{0, 5, 0}));
  EXPECT_EQ(seen_.newPoint, 1);
  EXPECT_EQ(errors, 0);
  // The presolved bounds travel in the user's bound arrays during the call.
  EXPECT_EQ(seen_.lower, (std::vector<double>{-4, 5, 0}));
  EXPECT_EQ(user_->lower[1], 0.0);
}

TEST_F(Reduction, CallsOfOnePointAndTheNext) {
  struct Step {
    const char* name;
    int base, row, mode;
    std::vector<double> x;
    int newPoint;
    std::vector<int> jac;
    int calls;                  // user calls so far
    int seenRow, seenNew;       // what the user's callback got
    std::vector<double> seenX;
    double value;
    std::vector<double> jacVals;  // afterwards (-7: untouched)
  } steps[] = {
      {"row 0 at (2, 1)", 0, 0, 3, {2, 1}, 0, {0, 1}, 1, 0, 1, {2, 5, 1}, 5, {4, 1, -7}},
      {"the same point again", 0, 0, 1, {2, 1}, 0, {}, 2, 0, 0, {2, 5, 1}, 5, {-7, -7, -7}},
      {"one entry differs", 0, 0, 1, {2, 3}, 0, {}, 3, 0, 1, {2, 5, 3}, 7, {-7, -7, -7}},
      {"base 1: row 1 is row 0, column 2 is x2", 1, 1, 2, {2, 3}, 0, {2}, 4, 0, 0, {2, 5, 3}, -1,
       {-7, 1, -7}},
      {"the objective", 0, -1, 1, {3, 3}, 0, {}, 5, -1, 1, {3, 5, 3}, 15, {-7, -7, -7}},
      // Activity 3 against the right-hand side 15, from the slacks.
      {"a linear row, value from the slacks", 0, 1, 1, {1, 2}, 0, {}, 5, -1, 1, {3, 5, 3}, -12,
       {-7, -7, -7}},
      {"a linear row asked for derivatives", 0, 1, 2, {1, 2}, 0, {0}, 5, -1, 1, {3, 5, 3}, -1,
       {-7, -7, -7}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    double value = -1;
    std::vector<double> jv;
    int errors = 0;
    EXPECT_EQ(fde(s.base, s.row, s.mode, s.x, s.newPoint, s.jac, &value, &jv, &errors), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(seen_.calls, s.calls);
    EXPECT_EQ(seen_.row, s.seenRow);
    EXPECT_EQ(seen_.newPoint, s.seenNew);
    EXPECT_EQ(seen_.x, s.seenX);
    EXPECT_DOUBLE_EQ(value, s.value);
    EXPECT_EQ(jv, s.jacVals);
  }
}

// A point whose mapping fails (the stack holds a record the replay does not
// know) is an evaluation error; nothing is evaluated, and the next call at
// that point tries again instead of taking the cache.
TEST_F(Reduction, FailedMappingIsAnEvaluationError) {
  double value = 0;
  std::vector<double> jv;
  int errors = 0;
  EXPECT_EQ(fde(0, 0, 1, {1, 1}, 1, {}, &value, &jv, &errors), 0);
  EXPECT_EQ(seen_.calls, 1);
  presolvetest::push(&record_, {0, 99});
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    errors = 0;
    EXPECT_NE(fde(0, 0, 1, {2, 2}, attempt == 0 ? 1 : 0, {}, &value, &jv, &errors), 0);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(seen_.calls, 1);
  }
  double direction[] = {1, 1};
  double values[1] = {0};
  int cols[] = {0};
  EXPECT_NE(mippre_reduced_hessian_callback(reduced_, nullptr, 0, direction, direction, nullptr,
                                            nullptr, 0, 1, cols, values),
            0);
  EXPECT_EQ(seen_.hessCalls, 0);
}

// The second-derivative callback: a new direction at the same point maps
// again and rebuilds the direction, 0 on the fixed column.
TEST_F(Reduction, SecondDerivativesFollowTheDirection) {
  double x[] = {2, 1};
  double d1[] = {1, 3}, d2[] = {0.5, 0};
  double values[2] = {0, 0};
  int cols[] = {0, 1};
  ASSERT_EQ(mippre_reduced_hessian_callback(reduced_, nullptr, 0, x, d1, nullptr, nullptr, 0, 2,
                                            cols, values),
            0);
  EXPECT_EQ(seen_.newPoint, 1);
  EXPECT_EQ(seen_.x, (std::vector<double>{2, 5, 1}));
  EXPECT_EQ(seen_.direction, (std::vector<double>{1, 0, 3}));
  EXPECT_EQ(seen_.vars, (std::vector<int>{0, 2}));
  EXPECT_DOUBLE_EQ(values[0], 2);
  ASSERT_EQ(mippre_reduced_hessian_callback(reduced_, nullptr, 0, x, d1, nullptr, nullptr, 0, 2,
                                            cols, values),
            0);
  EXPECT_EQ(seen_.newPoint, 0);
  ASSERT_EQ(mippre_reduced_hessian_callback(reduced_, nullptr, 0, x, d2, nullptr, nullptr, 0, 2,
                                            cols, values),
            0);
  EXPECT_EQ(seen_.newPoint, 1);
  EXPECT_EQ(seen_.direction, (std::vector<double>{0.5, 0, 0}));
  EXPECT_EQ(seen_.hessCalls, 3);
}

}  // namespace

// The context belongs to the reduced model: deleting the model frees it,
// whether or not it was detached first, and attaching again replaces it.
// Rows the search adds to the reduced model (cuts) are linear and no rows
// of the user's model: they are answered from their slacks, with or
// without a solution record, and the user's callback is not asked.
TEST_F(Reduction, RowsAddedLaterAreAnsweredFromTheirSlacks) {
  // Reduced row 2: x0 + x2 <= 7.
  const int starts[] = {0, 2}, cols[] = {0, 1};
  const double values[] = {1, 1}, rhs[] = {7};
  ASSERT_EQ(QVaddConstraints(reduced_, 1, "L", nullptr, starts, values, cols, rhs), 0);
  ASSERT_EQ(reduced_->numRows, 3);
  for (const bool withRecord : {true, false}) {
    SCOPED_TRACE(withRecord ? "with the solution record" : "without it");
    if (!withRecord) {
      // Rows 0 and 1 are the user's rows 0 and 1; row 2 is no user row.
      const double lower[] = {-4, 5, 0}, upper[] = {4, 5, 9};
      ASSERT_EQ(
          mippre_attach_eval_context(reduced_, user_, &record_, {0, 2}, {0, 1}, lower, upper), 0);
    }
    LpSolution* sol = reduced_->sol;
    if (!withRecord) reduced_->sol = nullptr;
    const int callsBefore = seen_.calls;
    double value = 0;
    std::vector<double> jv;
    int errors = 0;
    // Activity 1 + 2 against 7.
    EXPECT_EQ(fde(0, 2, 1, {1, 2}, 1, {}, &value, &jv, &errors), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_DOUBLE_EQ(value, -4);
    EXPECT_EQ(seen_.calls, callsBefore);
    reduced_->sol = sol;
  }
}

TEST_F(Reduction, ContextGoesWithTheReducedModel) {
  struct Case {
    const char* name;
    int attaches;
    bool detachFirst;
  };
  const Case cases[] = {{"deleted while attached", 1, false},
                        {"attached twice, deleted", 2, false},
                        {"detached, then deleted", 1, true}};
  const double lower[] = {-4, 5, 0}, upper[] = {4, 5, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t before = mippre_eval_contexts_alive();
    int code = 0;
    QuorvModel* other = QVcreateModel(env_, &code);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(presolvetest::load_columns(other, 1, "LL", {10, 15},
                                         {{0, -4, 4, {{0, 0}, {1, 1}}},
                                          {1, 0, 9, {{0, 1}, {1, 1}}}}),
              0);
    for (int k = 0; k < c.attaches; ++k)
      ASSERT_EQ(mippre_attach_eval_context(other, user_, &record_, {0, 2}, {}, lower, upper), 0);
    EXPECT_EQ(mippre_eval_contexts_alive(), before + 1);
    if (c.detachFirst) mippre_detach_eval_context(other);
    EXPECT_EQ(QVdeleteModel(&other), 0);
    EXPECT_EQ(mippre_eval_contexts_alive(), before);
  }
}
