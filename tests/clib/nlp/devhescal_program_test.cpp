// The compiled lists against the interpreter: values to the bit, gradients
// and the sparse Lagrangian's entries to rounding, at seeded random points,
// and the interpreter's own answer wherever the replay gives a point up.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/devhescal.h"
#include "clib/nlp/devhescal_program.h"
#include "clib/nlp/devhescal_sparse.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/loadnlp.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr int VMUL = EP_VMULT;
constexpr int VVAR = EP_VPUSH_VAR;

// 100 (x1 - x0^2)^2 + (1 - x0)^2 + 100 (x2 - x1^2)^2 + (1 - x1)^2 with the
// squares as powers, as the modeling layer writes them; one slack row.
Lists rosenbrock() {
  Lists l;
  l.numbers = {100.0, 1.0, 2.0, 30.0};
  l.objective(1, {V, 1, V, 0, N, 2, POW, SUB, N, 2, POW, N, 0, MUL, N, 1, V, 0, SUB, N, 2, POW,
                  ADD, V, 2, V, 1, N, 2, POW, SUB, N, 2, POW, N, 0, MUL, ADD, N, 1, V, 1, SUB,
                  N, 2, POW, ADD});
  l.row('L', {V, 0, V, 1, ADD, V, 2, ADD, N, 3, SUB});
  return l;
}

// Every compiled word: quotients, a cube, a varying exponent and base,
// negation, a vector product and push, pi, and the reserved numbers:
// min x0 / x2 - x1^3 + 2^x1 + x0^x3 s.t. -(x2 x3) + x0 x1 x2 + pi >= -50 and
// x0 - (x1 + 1) / (x3 - 4) <= 9.
Lists arithmetic() {
  Lists l;
  l.numbers = {3.0, 2.0, 50.0, 9.0};
  l.objective(1, {V, 0, V, 2, DIV, V, 1, N, 0, POW, SUB, N, 1, V, 1, POW, ADD, V, 0, V, 3, POW,
                  ADD});
  l.row('G', {V, 2, V, 3, MUL, NEG, VVAR, 3, 0, 1, 2, VMUL, 3, ADD, EP_PI, ADD, N, 2, ADD});
  l.row('L', {V, 0, V, 1, N, INSTR_NUM_ONE, ADD, V, 3, N, 1, N, 1, ADD, SUB, DIV, SUB, N, 3,
              SUB});
  return l;
}

// The one-operand functions over a box inside all their domains:
// min exp(x0 x1) + sqrt(x2) + ln(x0 + 3) + sin(x1) cos(x2) + sqr(x3) + atan(x0)
//     + tanh(x1) - log(x2) s.t. x0 lnx(x2) + abs(x3 - 1) + sinh(x1) / cosh(x0)
//     + asin(x2 / 4) <= 20 (numbers 3, 20, 4, 1).
Lists functions() {
  Lists l;
  l.numbers = {3.0, 20.0, 4.0, 1.0};
  l.objective(1, {V, 0, V, 1, MUL, EP_EXP, V, 2, EP_SQRT, ADD, V, 0, N, 0, ADD, EP_LN, ADD, V, 1,
                  EP_SIN, V, 2, EP_COS, MUL, ADD, V, 3, EP_SQR, ADD, V, 0, EP_ATAN, ADD, V, 1,
                  EP_TANH, ADD, V, 2, EP_LOG, SUB});
  l.row('L', {V, 0, V, 2, EP_LNX, MUL, V, 3, N, 3, SUB, EP_ABS, ADD, V, 1, EP_SINH, V, 0,
              EP_COSH, DIV, ADD, V, 2, N, 2, DIV, EP_ASIN, ADD, N, 1, SUB});
  return l;
}

// Rows over more columns than one block of Hessian tangents carries, so that
// the second block reads the first block's adjoints:
// min x0 x1 x2 + x3^3 x4 + exp(x5 x0) + x4 / x5 - sqrt(x1 x6) s.t.
// x0 x6 + x2 x5 - x1 / x3 + x4^2 x6 <= 40 (numbers 3, 40, 2).
Lists wide() {
  Lists l;
  l.numbers = {3.0, 40.0, 2.0};
  l.objective(1, {V, 0, V, 1, MUL, V, 2, MUL, V, 3, N, 0, POW, V, 4, MUL, ADD, V, 5, V, 0, MUL,
                  EP_EXP, ADD, V, 4, V, 5, DIV, ADD, V, 1, V, 6, MUL, EP_SQRT, SUB});
  l.row('L', {V, 0, V, 6, MUL, V, 2, V, 5, MUL, ADD, V, 1, V, 3, DIV, SUB, V, 4, N, 2, POW, V,
              6, MUL, ADD, N, 1, SUB});
  return l;
}

// Numbers everywhere the compiler folds them: powers with number exponents
// and bases, products with number factors (ones among them), sums with zero
// terms of both signs, quotients by numbers, and functions of numbers:
// min (x0 * 1) + (1 * x1)^2 + x2 / 1 + (x0 - 0) (2 * 3) + exp(0.5) x1
//     + (x2 + -0) - 2^3 + 3^x0 + (x1 + 0) / 4
// s.t. (3^2) x0 + sqrt(4) x1^3 - (2 - 2) x2 + (x0 + 0)^2 <= 30,
//      -(5) x1 + x2^(1 + 1) + ln(2) / x0 + 0.5^x2 - sin(-(0.5)) >= -40,
//      x0 * (2 * 3 - 6 + 1) + x1 x2 ^ 1 <= 20
// (numbers 1, 0, 2, 3, 0.5, -0, 4, 5, 30, 40, 20, 6).
Lists folds() {
  Lists l;
  l.numbers = {1.0, 0.0, 2.0, 3.0, 0.5, -0.0, 4.0, 5.0, 30.0, 40.0, 20.0, 6.0};
  l.objective(1, {V, 0, N, 0, MUL, N, 0, V, 1, MUL, N, 2, POW, ADD, V, 2, N, 0, DIV, ADD, V, 0,
                  N, 1, SUB, N, 2, N, 3, MUL, MUL, ADD, N, 4, EP_EXP, V, 1, MUL, ADD, V, 2, N, 5,
                  ADD, ADD, N, 2, N, 3, POW, SUB, N, 3, V, 0, POW, ADD, V, 1, N, 1, ADD, N, 6,
                  DIV, ADD});
  l.row('L', {N, 3, N, 2, POW, V, 0, MUL, N, 6, EP_SQRT, V, 1, N, 3, POW, MUL, ADD, N, 2, N, 2,
              SUB, V, 2, MUL, SUB, V, 0, N, 1, ADD, N, 2, POW, ADD, N, 8, SUB});
  l.row('G', {N, 7, NEG, V, 1, MUL, V, 2, N, 0, N, 0, ADD, POW, ADD, N, 2, EP_LN, V, 0, DIV, ADD,
              N, 4, V, 2, POW, ADD, N, 4, NEG, EP_SIN, SUB, N, 9, ADD});
  l.row('L', {V, 0, N, 2, N, 3, MUL, N, 11, SUB, N, 0, ADD, MUL, V, 1, V, 2, N, 0, POW, MUL, ADD,
              N, 10, SUB});
  return l;
}

// The same terms in a row the program compiles and in one it does not (the
// objective, for its ATAN2): the compiled row's terms read its values, the
// other's form their own. The terms share subexpressions (x0 x1 thrice,
// x0^2 twice), hold numbers the compiler keeps (x1 + 0) and folds (x2 + -0,
// 1 * x0), and one spans six columns, more than one forward sweep takes:
//   (x0 x1 - x2)^2 + exp(x0 x1) x2 + (x1 + 0) / (x0 - 3)
//   + (x2 + -0) (1 * x0)^3 + sqrt(x0^2 + x1^2 + 1) + x0 x1 x2 x3
//   + exp(x0 x5) x1 x2 x3 x4 - x0^2 x3
// then + atan2(x0, x1) in the objective, - 40 in the row (numbers 2, 0, 3,
// -0, 1, 40).
Words shared_terms() {
  return {V, 0, V, 1, MUL, V, 2, SUB, N, 0, POW,
          V, 0, V, 1, MUL, EP_EXP, V, 2, MUL, ADD,
          V, 1, N, 1, ADD, V, 0, N, 2, SUB, DIV, ADD,
          V, 2, N, 3, ADD, N, 4, V, 0, MUL, N, 2, POW, MUL, ADD,
          V, 0, N, 0, POW, V, 1, N, 0, POW, ADD, N, 4, ADD, EP_SQRT, ADD,
          V, 0, V, 1, MUL, V, 2, MUL, V, 3, MUL, ADD,
          V, 0, V, 5, MUL, EP_EXP, V, 1, MUL, V, 2, MUL, V, 3, MUL, V, 4, MUL, ADD,
          V, 0, N, 0, POW, V, 3, MUL, SUB};
}

Lists shared() {
  Lists l;
  l.numbers = {2.0, 0.0, 3.0, -0.0, 1.0, 40.0};
  Words objective = shared_terms();
  objective.insert(objective.end(), {V, 0, V, 1, EP_ATAN2, ADD});
  Words row = shared_terms();
  row.insert(row.end(), {N, 5, SUB});
  l.objective(1, objective);
  l.row('L', row);
  return l;
}

// A row outside the compiled words next to one inside.
Lists mixed() {
  Lists l;
  l.numbers = {1.0};
  l.objective(1, {V, 0, V, 1, MUL, V, 1, EP_ATAN2});
  l.row('L', {V, 0, V, 1, MUL, N, 0, SUB});
  return l;
}

struct Case {
  const char* name;
  std::function<Lists()> lists;
  int columns;
  double low, high;  // the box of the random points
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A seeded generator of the test's own, so the points are the same in
// every run.
class Points {
 public:
  double next(double lo, double hi) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }

 private:
  uint64_t state_ = 77;
};

// A term of a sparse Lagrangian plan (devhescal_sparse.h).
struct PlanTerm {
  int32_t multiplier, list, from, to;
  std::vector<int32_t> cols;
};

std::vector<PlanTerm> plan_terms(const std::vector<int32_t>& plan) {
  std::vector<PlanTerm> terms;
  const int32_t* at = plan.data() + 2 + 2 * static_cast<int64_t>(plan[0]);
  for (int32_t t = 0; t < plan[1]; ++t) {
    const int32_t k = at[5];
    terms.push_back({at[0], at[1], at[2], at[3], std::vector<int32_t>(at + 6, at + 6 + k)});
    const int32_t* numbering = at + 6 + k + static_cast<int64_t>(k) * (k + 1) / 2;
    at = numbering + 1 + numbering[0];
  }
  return terms;
}

std::vector<uint64_t> bits(const std::vector<double>& v) {
  std::vector<uint64_t> b;
  for (double d : v) b.push_back(std::bit_cast<uint64_t>(d));
  return b;
}

class CompiledLists : public LoadFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(CompiledLists, ReplaysMatchTheInterpreterAtRandomPoints) {
  const Case& c = GetParam();
  const std::vector<double> lo(static_cast<size_t>(c.columns), c.low);
  const std::vector<double> up(static_cast<size_t>(c.columns), c.high);
  ASSERT_EQ(c.lists().load(model_, c.columns, lo, up), 0);
  std::vector<int32_t> plan;
  ASSERT_EQ(devhescal_sparse_plan(model_, &plan), 0);
  const size_t entries = static_cast<size_t>(devhescal_sparse_entries(plan.data()));
  DevhescalProgram* program = devhescal_program_build(model_);
  ASSERT_NE(program, nullptr);
  // The lists may hold more columns and rows than the model was given (a
  // load that linearizes adds its own).
  const int columns = executenlp_column_count(model_->instr);
  const int rows = model_->instr->constraints.rowCount;
  ASSERT_GE(columns, c.columns);
  Points points;
  int compiledRows = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<double> x(static_cast<size_t>(columns));
    for (double& v : x) v = points.next(c.low, c.high);
    for (int row = -1; row < rows; ++row) {
      double want = 0.0, got = 0.0;
      ASSERT_EQ(list_value(model_, row, x, &want), 0);
      if (!devhescal_program_value(program, row, x.data(), &got)) continue;
      if (round == 0) ++compiledRows;
      EXPECT_EQ(got, want) << "row " << row;
      std::vector<double> wantGrad(static_cast<size_t>(columns)), gotGrad(wantGrad.size(), 7.0);
      double wantValue = 0.0, gotValue = 0.0;
      ASSERT_EQ(QVexecuteInstruct(model_, -2, row < 0 ? 0 : 1, row < 0 ? 0 : row, 0, 0, 0,
                                  x.data(), nullptr, nullptr, &wantValue, wantGrad.data(),
                                  nullptr, nullptr),
                0);
      ASSERT_TRUE(devhescal_program_gradient(program, row, x.data(), &gotValue, gotGrad.data()));
      EXPECT_EQ(gotValue, wantValue);
      for (size_t j = 0; j < wantGrad.size(); ++j)
        EXPECT_NEAR(gotGrad[j], wantGrad[j], 1e-13 * std::max(1.0, std::fabs(wantGrad[j])))
            << "row " << row << " column " << j;
      // The whole row's Hessian against the interpreter's second-order
      // evaluation of the row.
      const int list = row < 0 ? 0 : 1;
      const CodeBuffer* b = list == 0 ? &model_->instr->objective : &model_->instr->constraints;
      const int r = row < 0 ? 0 : row;
      ASSERT_EQ(QVexecuteInstruct(model_, 4, list, r, 2, 0, 0, x.data(), nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr),
                0);
      const InstructionData* d = model_->instr;
      const int32_t local = d->rowVars.count;
      const std::vector<int32_t> numbered(d->rowVars.items, d->rowVars.items + local);
      const double* taylor = d->tensorResult.items;
      // Every column of the model, the ones the row reads among them.
      const int32_t k = columns;
      std::vector<int32_t> all(static_cast<size_t>(k));
      for (int32_t j = 0; j < k; ++j) all[static_cast<size_t>(j)] = j;
      std::vector<double> lower(static_cast<size_t>(k * (k + 1) / 2));
      ASSERT_TRUE(devhescal_program_hessian(program, row + 1, list, b->start[r], b->end[r], all.data(),
                                            k, x.data(), lower.data()))
          << "row " << row;
      const auto place = [&](int32_t j) {
        return static_cast<int32_t>(std::find(numbered.begin(), numbered.end(), j) -
                                    numbered.begin());
      };
      for (int32_t p = 0; p < k; ++p)
        for (int32_t q = 0; q <= p; ++q) {
          const int32_t i = place(p), l = place(q);
          const double want2 = i < local && l < local ? taylor[dstore_hess_place(local, i, l)] : 0.0;
          EXPECT_NEAR(lower[static_cast<size_t>(p * (p + 1) / 2 + q)], want2,
                      1e-12 * std::max(1.0, std::fabs(want2)))
              << "row " << row << " pair " << p << ", " << q;
        }
    }
    // The Lagrangian's entries by the interpreter, then with the program
    // lent to the lists.
    std::vector<double> u(static_cast<size_t>(std::max(model_->numRows, rows)) + 1);
    for (size_t k = 0; k < u.size(); ++k) u[k] = points.next(-2.0, 2.0);
    std::vector<double> want(entries, 0.0), got(entries, 0.0), again(entries, 0.0);
    ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), x.data(), u.data(), want.data()), 0);
    {
      // The first walk compiles the terms; the second finds them compiled
      // and reads the rows' kept values: the same sums to the bit.
      DevhescalProgramScope scope(model_);
      ASSERT_NE(model_->instr->program, nullptr);
      ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), x.data(), u.data(), got.data()), 0);
      ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), x.data(), u.data(), again.data()), 0);
    }
    EXPECT_EQ(model_->instr->program, nullptr);
    for (size_t e = 0; e < entries; ++e)
      EXPECT_NEAR(got[e], want[e], 1e-12 * std::max(1.0, std::fabs(want[e]))) << "entry " << e;
    EXPECT_EQ(bits(again), bits(got));
  }
  EXPECT_GT(compiledRows, 0);
  devhescal_program_free(program);
}

INSTANTIATE_TEST_SUITE_P(Models, CompiledLists,
                         ::testing::Values(Case{"rosenbrock", rosenbrock, 3, -2.0, 2.0},
                                           Case{"arithmetic", arithmetic, 4, 0.2, 3.0},
                                           Case{"functions", functions, 4, 0.2, 3.0},
                                           Case{"mixed", mixed, 2, -1.0, 1.0},
                                           Case{"wide", wide, 7, 0.2, 2.0},
                                           Case{"folds", folds, 3, 0.2, 2.0},
                                           Case{"shared", shared, 6, 0.2, 2.0}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Points where the interpreter counts a domain error or steers round a
// singular point: the replay gives them up, so the evaluation callback
// answers with the interpreter's code and value.
TEST_F(LoadFixture, CompiledListsGiveSingularPointsToTheInterpreter) {
  Lists l;
  l.numbers = {2.0, 0.5, 1e300};
  l.objective(1, {V, 0, V, 1, DIV});                   // a divisor at zero
  l.row('L', {V, 0, N, 1, POW});                      // a root of a negative base
  l.row('L', {V, 1, N, 0, POW});                      // a square at a zero base
  l.row('L', {V, 0, N, 2, MUL, V, 0, N, 2, MUL, MUL});  // a product beyond the doubles
  l.row('L', {V, 1, EP_SQRT});                        // a root at its singular point
  l.row('L', {V, 0, EP_LN});                          // a logarithm of a negative number
  const std::vector<double> lo(2, -5.0), up(2, 5.0);
  ASSERT_EQ(l.load(model_, 2, lo, up), 0);
  DevhescalProgramScope scope(model_);
  DevhescalProgram* program = model_->instr->program;
  ASSERT_NE(program, nullptr);
  struct Point {
    int row;
    std::vector<double> x;
  };
  const Point cases[] = {
      {-1, {1.0, 0.0}}, {0, {-4.0, 1.0}}, {2, {1.0, 1.0}}, {3, {1.0, 0.0}}, {4, {-2.0, 1.0}}};
  for (const Point& p : cases) {
    SCOPED_TRACE(p.row);
    double v = 0.0;
    std::vector<double> grad(2);
    EXPECT_FALSE(devhescal_program_value(program, p.row, p.x.data(), &v) &&
                 devhescal_program_gradient(program, p.row, p.x.data(), &v, grad.data()));
    double want = 0.0, got = 0.0;
    std::vector<double> x = p.x;
    const int wantCode = list_value(model_, p.row, x, &want);
    const int gotCode = loadnlp_function_eval(model_, nullptr, p.row, x.data(), 0, 0.0, &got,
                                              nullptr);
    EXPECT_EQ(gotCode, wantCode);
    EXPECT_EQ(got, want);
  }
  // A square at a zero base has a value and a gradient, but its Hessian is
  // the interpreter's.
  const int32_t cols[] = {1};
  double h = 0.0;
  const std::vector<double> x = {1.0, 0.0};
  EXPECT_FALSE(devhescal_program_hessian(program, 0, 1, model_->instr->constraints.start[1],
                                         model_->instr->constraints.end[1], cols, 1, x.data(),
                                         &h));
}

// A Lagrangian term the compiled lists give up at a point (a square at a
// zero base) goes to the interpreter between compiled ones, and the sums
// come out as the interpreter's alone.
TEST_F(LoadFixture, CompiledLagrangianHandsGivenUpTermsToTheInterpreter) {
  Lists l;
  l.numbers = {2.0, 3.0};
  l.objective(1, {V, 0, N, 0, POW, V, 1, N, 0, POW, ADD, V, 0, V, 1, MUL, V, 0, MUL, ADD});
  l.row('L', {V, 1, N, 0, POW, V, 0, V, 1, MUL, ADD, V, 0, N, 0, POW, ADD, N, 1, SUB});
  const std::vector<double> lo(2, -5.0), up(2, 5.0);
  ASSERT_EQ(l.load(model_, 2, lo, up), 0);
  std::vector<int32_t> plan;
  ASSERT_EQ(devhescal_sparse_plan(model_, &plan), 0);
  const size_t entries = static_cast<size_t>(devhescal_sparse_entries(plan.data()));
  const std::vector<double> u = {1.3, -0.4};
  for (const std::vector<double>& x : {std::vector<double>{0.7, 0.0}, {0.0, 0.0}, {0.7, -1.1}}) {
    std::vector<double> want(entries, 0.0), got(entries, 0.0);
    ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), x.data(), u.data(), want.data()), 0);
    {
      DevhescalProgramScope scope(model_);
      ASSERT_NE(model_->instr->program, nullptr);
      ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), x.data(), u.data(), got.data()), 0);
    }
    for (size_t e = 0; e < entries; ++e)
      EXPECT_NEAR(got[e], want[e], 1e-13 * std::max(1.0, std::fabs(want[e])))
          << "entry " << e << " at " << x[0] << ", " << x[1];
  }
}

// The folds of a number operand keep the interpreter's bits at both zeros:
// x + 0 gives +0 at x = -0 and stays an operation, x + -0, x - 0, x * 1,
// 1 * x and x / 1 give x itself; 0 - x and x - -0 stay operations.
TEST_F(LoadFixture, FoldedNumbersKeepTheInterpretersBitsAtSignedZeros) {
  Lists l;
  l.numbers = {0.0, -0.0, 1.0};
  l.objective(1, {V, 0, V, 1, MUL});
  l.row('L', {V, 0, N, 0, ADD});
  l.row('L', {V, 0, N, 1, ADD});
  l.row('L', {V, 0, N, 0, SUB});
  l.row('L', {V, 0, N, 2, MUL});
  l.row('L', {N, 2, V, 0, MUL});
  l.row('L', {V, 0, N, 2, DIV});
  l.row('L', {N, 0, V, 0, SUB});
  l.row('L', {V, 0, N, 1, SUB});
  const std::vector<double> lo(2, -5.0), up(2, 5.0);
  ASSERT_EQ(l.load(model_, 2, lo, up), 0);
  DevhescalProgram* program = devhescal_program_build(model_);
  ASSERT_NE(program, nullptr);
  const int rows = model_->instr->constraints.rowCount;
  int compared = 0;
  for (const double x0 : {-0.0, 0.0, 1.5}) {
    for (int row = -1; row < rows; ++row) {
      SCOPED_TRACE(testing::Message() << "row " << row << " at " << x0);
      std::vector<double> x = {x0, 2.0};
      double want = 0.0, got = 0.0;
      ASSERT_EQ(list_value(model_, row, x, &want), 0);
      if (!devhescal_program_value(program, row, x.data(), &got)) continue;
      ++compared;
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want));
    }
  }
  EXPECT_GT(compared, 3 * rows);
  devhescal_program_free(program);
}

// A row keeps its values for the bits of the point at its columns: a
// gradient after the value at the same point is the gradient of a fresh
// program to the bit, a point one unit in the last place away in one of the
// row's columns is evaluated again, and a change in a column the row does
// not read leaves its value alone. The requested partials follow the dense
// gradient, 0 for a column the row does not read.
TEST_F(LoadFixture, CompiledRowsKeepTheirValuesForTheSamePointOnly) {
  Lists l;
  l.numbers = {2.0, 3.0};
  l.objective(1, {V, 0, V, 1, MUL, V, 2, N, 0, POW, ADD});  // x0 x1 + x2^2
  l.row('L', {V, 2, N, 0, POW, V, 1, DIV, N, 1, SUB});     // x2^2 / x1 - 3
  const std::vector<double> lo(3, -5.0), up(3, 5.0);
  ASSERT_EQ(l.load(model_, 3, lo, up), 0);
  DevhescalProgram* kept = devhescal_program_build(model_);
  ASSERT_NE(kept, nullptr);
  std::vector<double> x = {0.3, -0.7, 1.1};
  for (int row = -1; row <= 0; ++row) {
    SCOPED_TRACE(row);
    double value = 0.0, gradValue = 0.0, freshValue = 0.0;
    ASSERT_TRUE(devhescal_program_value(kept, row, x.data(), &value));
    std::vector<double> grad(3, 7.0), freshGrad(3, 8.0);
    ASSERT_TRUE(devhescal_program_gradient(kept, row, x.data(), &gradValue, grad.data()));
    DevhescalProgram* fresh = devhescal_program_build(model_);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(devhescal_program_gradient(fresh, row, x.data(), &freshValue, freshGrad.data()));
    devhescal_program_free(fresh);
    EXPECT_EQ(std::bit_cast<uint64_t>(gradValue), std::bit_cast<uint64_t>(freshValue));
    EXPECT_EQ(gradValue, value);
    for (size_t j = 0; j < grad.size(); ++j)
      EXPECT_EQ(std::bit_cast<uint64_t>(grad[j]), std::bit_cast<uint64_t>(freshGrad[j])) << j;
    // The partials of the requested columns, in the caller's order.
    const int32_t cols[] = {2, 0, 1};
    double partials[3] = {9.0, 9.0, 9.0};
    ASSERT_TRUE(devhescal_program_partials(kept, row, x.data(), &gradValue, 3, cols, partials));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(partials[i], grad[static_cast<size_t>(cols[i])]) << i;
    const int32_t outside[] = {3};
    EXPECT_FALSE(devhescal_program_partials(kept, row, x.data(), &gradValue, 1, outside, partials));
  }
  // The row does not read column 0.
  const int32_t first[] = {0};
  double partial = 5.0, rowValue = 0.0;
  ASSERT_TRUE(devhescal_program_partials(kept, 0, x.data(), &rowValue, 1, first, &partial));
  EXPECT_EQ(partial, 0.0);
  // The caller's buffer changed in place, one unit in the last place.
  for (int row = -1; row <= 0; ++row) {
    double before = 0.0;
    ASSERT_TRUE(devhescal_program_value(kept, row, x.data(), &before));
  }
  x[2] = std::nextafter(x[2], 5.0);
  for (int row = -1; row <= 0; ++row) {
    double got = 0.0, want = 0.0;
    ASSERT_TRUE(devhescal_program_value(kept, row, x.data(), &got));
    ASSERT_EQ(list_value(model_, row, x, &want), 0);
    EXPECT_EQ(got, want) << "row " << row;
  }
  // Column 0 is not the row's: its value stays, the objective's follows.
  double rowBefore = 0.0, rowAfter = 0.0, objAfter = 0.0, objWant = 0.0;
  ASSERT_TRUE(devhescal_program_value(kept, 0, x.data(), &rowBefore));
  x[0] = -2.5;
  ASSERT_TRUE(devhescal_program_value(kept, 0, x.data(), &rowAfter));
  EXPECT_EQ(rowAfter, rowBefore);
  ASSERT_TRUE(devhescal_program_value(kept, -1, x.data(), &objAfter));
  ASSERT_EQ(list_value(model_, -1, x, &objWant), 0);
  EXPECT_EQ(objAfter, objWant);
  devhescal_program_free(kept);
}

// A term of a compiled row reads the row's values, and only those of the
// point it is asked at: the row's values are kept from a value call at
// another point (the caller's buffer then changed in place, in one of the
// term's columns or in one the term does not read), at the same point, or
// not at all. Each time its Hessian is, to the bit, that of the same words
// in the objective, which the program does not compile and whose terms
// form their own values; at signed zeros too, and where a square's base is
// zero both give the point up alike.
TEST_F(LoadFixture, CompiledTermsReadTheirRowsValuesAtTheirPointOnly) {
  const int n = 6;
  const std::vector<double> lo(n, -5.0), up(n, 5.0);
  ASSERT_EQ(shared().load(model_, n, lo, up), 0);
  std::vector<int32_t> plan;
  ASSERT_EQ(devhescal_sparse_plan(model_, &plan), 0);
  std::vector<PlanTerm> objective, row;
  for (const PlanTerm& t : plan_terms(plan)) (t.list == 0 ? objective : row).push_back(t);
  // The objective's terms are the row's and ATAN2's.
  ASSERT_EQ(objective.size(), row.size() + 1);
  const int32_t* ow = model_->instr->objective.words;
  const int32_t* rw = model_->instr->constraints.words;
  for (size_t i = 0; i < row.size(); ++i) {
    ASSERT_EQ(objective[i].cols, row[i].cols) << i;
    ASSERT_TRUE(std::equal(ow + objective[i].from, ow + objective[i].to, rw + row[i].from,
                           rw + row[i].to))
        << i;
  }
  DevhescalProgram* program = devhescal_program_build(model_);
  ASSERT_NE(program, nullptr);
  double probe = 0.0;
  ASSERT_FALSE(devhescal_program_value(program, -1, std::vector<double>(n, 1.0).data(), &probe));
  // Before each Hessian: no value call, one at the point, one at another.
  enum class Before { kNothing, kSamePoint, kOtherPoint };
  struct Step {
    Before before;
    int column;  // changed in place after the value call, -1 for none
    double to;
  };
  const Step steps[] = {{Before::kNothing, -1, 0.0},   {Before::kSamePoint, -1, 0.0},
                        {Before::kOtherPoint, -1, 0.0}, {Before::kSamePoint, 2, 0.37},
                        {Before::kSamePoint, 5, -1.3},  {Before::kSamePoint, 0, -0.0},
                        {Before::kSamePoint, 1, 0.0}};
  std::vector<std::vector<double>> points = {{-0.0, 0.5, 1.5, 0.7, 1.1, 0.9},
                                             {0.0, -0.0, -0.0, 0.7, -1.1, 0.0},
                                             {0.0, 1.5, 2.0, -0.4, 0.3, 1.2}};
  Points random;
  for (int p = 0; p < 6; ++p) {
    std::vector<double> x(n);
    for (double& v : x) v = random.next(-2.0, 2.0);
    points.push_back(x);
  }
  int compared = 0, givenUp = 0;
  for (size_t pi = 0; pi < points.size(); ++pi) {
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "point " << pi << " column " << step.column);
      std::vector<double> x = points[pi];
      if (step.before != Before::kNothing) {
        std::vector<double> other = points[(pi + 1) % points.size()];
        std::vector<double>& at = step.before == Before::kSamePoint ? x : other;
        double v = 0.0;
        devhescal_program_value(program, 0, at.data(), &v);
      }
      if (step.column >= 0) x[static_cast<size_t>(step.column)] = step.to;
      for (size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        const int32_t k = static_cast<int32_t>(row[i].cols.size());
        std::vector<double> mine(static_cast<size_t>(k * (k + 1) / 2), 7.0);
        std::vector<double> theirs(mine.size(), 8.0);
        const bool got = devhescal_program_hessian(program, static_cast<int32_t>(2 * i), 1,
                                                   row[i].from, row[i].to, row[i].cols.data(), k,
                                                   x.data(), mine.data());
        const bool want = devhescal_program_hessian(
            program, static_cast<int32_t>(2 * i + 1), 0, objective[i].from, objective[i].to,
            objective[i].cols.data(), k, x.data(), theirs.data());
        ASSERT_EQ(got, want);
        if (!got) {
          ++givenUp;
          continue;
        }
        ++compared;
        EXPECT_EQ(bits(mine), bits(theirs));
      }
    }
  }
  EXPECT_GT(compared, 300);
  EXPECT_GT(givenUp, 0);
  // One slot asked for one term after another, over other columns and over
  // as many, is compiled again each time: the Hessian of the term asked.
  const std::vector<double>& x = points.back();
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < row.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "pass " << pass << " term " << i);
      const int32_t k = static_cast<int32_t>(row[i].cols.size());
      std::vector<double> reused(static_cast<size_t>(k * (k + 1) / 2), 7.0);
      std::vector<double> own(reused.size(), 8.0);
      const bool got = devhescal_program_hessian(program, 1000, 1, row[i].from, row[i].to,
                                                 row[i].cols.data(), k, x.data(), reused.data());
      const bool want = devhescal_program_hessian(program, static_cast<int32_t>(2 * i), 1,
                                                  row[i].from, row[i].to, row[i].cols.data(), k,
                                                  x.data(), own.data());
      ASSERT_EQ(got, want);
      if (got) {
        EXPECT_EQ(bits(reused), bits(own));
      }
    }
  }
  devhescal_program_free(program);
}

// The sparse Lagrangian of a running solve's program at a point is the same
// whatever the program last evaluated: rows valued at another point (the
// buffer then changed in place), at the same point, or not at all give the
// sums to the bit of a fresh program, and the interpreter's to rounding.
// Among the terms one gives the point up (a square at a zero base) between
// compiled ones of the same row, and is the interpreter's.
TEST_F(LoadFixture, CompiledLagrangianIsTheSameAfterValuesAtAnyPoint) {
  const int n = 6;
  const std::vector<double> lo(n, -5.0), up(n, 5.0);
  Lists l = shared();
  // A second row: (x3 - x4)^2 between two terms that stay compiled.
  l.row('L', {V, 0, V, 1, MUL, N, 0, POW, V, 3, V, 4, SUB, N, 0, POW, ADD, V, 5, EP_EXP, ADD,
              N, 5, SUB});
  ASSERT_EQ(l.load(model_, n, lo, up), 0);
  std::vector<int32_t> plan;
  ASSERT_EQ(devhescal_sparse_plan(model_, &plan), 0);
  const size_t entries = static_cast<size_t>(devhescal_sparse_entries(plan.data()));
  const int rows = model_->instr->constraints.rowCount;
  const std::vector<double> u = {0.7, -1.3, 2.1};
  ASSERT_GE(u.size(), static_cast<size_t>(rows) + 1);
  const std::vector<std::vector<double>> points = {{0.4, -0.6, 1.2, 0.9, 0.9, 0.3},
                                                   {-0.0, 0.5, 1.5, 0.7, 1.1, 0.9},
                                                   {1.1, 0.2, -0.8, -1.4, 0.6, -0.2}};
  // A program kept over every walk below, its terms compiled at its first
  // walk and its rows' values kept from walk to walk, and fresh ones.
  DevhescalProgram* kept = devhescal_program_build(model_);
  ASSERT_NE(kept, nullptr);
  bool useKept = false;
  auto lagrangian = [&](const std::vector<double>& x, const std::vector<double>* valuedAt,
                        int changed, std::vector<double>* out) {
    out->assign(entries, 0.0);
    DevhescalProgramScope scope(model_);
    ASSERT_NE(model_->instr->program, nullptr);
    if (useKept) model_->instr->program = kept;
    std::vector<double> y = valuedAt != nullptr ? *valuedAt : x;
    if (valuedAt != nullptr) {
      for (int r = -1; r < rows; ++r) {
        double v = 0.0;
        devhescal_program_value(model_->instr->program, r, y.data(), &v);
      }
    }
    // The caller's buffer, changed in place to x.
    if (changed >= 0) y[static_cast<size_t>(changed)] = x[static_cast<size_t>(changed)];
    else y = x;
    ASSERT_EQ(y, x);
    ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), y.data(), u.data(), out->data()), 0);
  };
  for (size_t pi = 0; pi < points.size(); ++pi) {
    SCOPED_TRACE(pi);
    const std::vector<double>& x = points[pi];
    std::vector<double> want(entries, 0.0), fresh, got;
    ASSERT_EQ(devhescal_sparse_values(model_, plan.data(), x.data(), u.data(), want.data()), 0);
    lagrangian(x, nullptr, -1, &fresh);
    for (size_t e = 0; e < entries; ++e)
      EXPECT_NEAR(fresh[e], want[e], 1e-12 * std::max(1.0, std::fabs(want[e]))) << "entry " << e;
    // Valued at the point itself, at another point, and at the point with
    // one column other, by fresh programs and by the kept one.
    std::vector<double> other = points[(pi + 1) % points.size()];
    for (const bool k : {false, true}) {
      useKept = k;
      for (int column = -1; column < n; ++column) {
        SCOPED_TRACE(testing::Message() << "column " << column << (k ? " kept" : " fresh"));
        const std::vector<double>* at = &x;
        std::vector<double> near = x;
        if (column >= 0) {
          near[static_cast<size_t>(column)] += 0.25;
          at = &near;
        }
        lagrangian(x, at, column, &got);
        EXPECT_EQ(bits(got), bits(fresh));
      }
      lagrangian(x, &other, -1, &got);
      EXPECT_EQ(bits(got), bits(fresh));
      lagrangian(x, nullptr, -1, &got);
      EXPECT_EQ(bits(got), bits(fresh));
    }
    useKept = false;
  }
  devhescal_program_free(kept);
}

}  // namespace
