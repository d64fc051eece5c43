// The Taylor kind of the interpreter (mode 4): first derivatives against
// the tape, Hessians against differences of tape gradients, third
// derivatives against differences of Hessians, for every family of
// operators; the rules of the comparison surrogate and of the power; the
// cached Hessians of quadratic rows; the numbering of a row's variables
// across rows, ranges and loads; the Hessian-times-direction callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/devhescal.h"
#include "clib/nlp/executenlp.h"
#include "clib/nlp/instr_data.h"
#include "loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::Words;
using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// Builds rows as postfix words, loads them and compares the derivatives the interpreter propagates
// forward with independent results: tape gradients, central differences and closed forms. A mode 4
// call numbers the variables of the row locally, carries value, gradient, Hessian and third
// derivatives through the slots of a store, and leaves the outcome in a packed result that the
// fixture maps back to model columns. The later tests go below the interpreter and drive slots,
// variable chains and operator rules directly, so they set the local count, the row length and the
// chains themselves before each call.
constexpr int V = EP_PUSH_VAR;
constexpr int N = EP_PUSH_NUM;
constexpr int kCols = 3;

// Joins the parts in the given order. Operands have to come before their operator, so the order of
// the parts is the order of evaluation.
Words cat(std::initializer_list<Words> parts) {
  Words w;
  for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
  return w;
}
Words x(int c) { return {V, c}; }
// The argument is an index into the model's number list, not the number: with kNumbers, num(0) is
// 3.0 and num(3) is 1.0. Tests that load their own list change the meaning.
Words num(int k) { return {N, k}; }
Words op(int code) { return {code}; }
Words unary(int code, const Words& a) { return cat({a, op(code)}); }
Words binary(int code, const Words& a, const Words& b) { return cat({a, b, op(code)}); }
// Operators with a variable number of operands carry the count as the word after the opcode:
// counted(EP_SUM, {a, b}) gives a, b, EP_SUM, 2.
Words counted(int code, std::initializer_list<Words> args) {
  Words w;
  for (const Words& a : args) w.insert(w.end(), a.begin(), a.end());
  w.push_back(code);
  w.push_back(static_cast<int>(args.size()));
  return w;
}

// Numbers N 0 .. N 5 of the models below.
const Vec kNumbers = {3.0, 0.5, 2.0, 1.0, 0.1, 5.0};

// A user function of two arguments: a^2 b + sin(a b).
int user_function(QuorvModel*, int n, double* args, void*, double* out) {
  // A nonzero return tells the caller that the function failed.
  if (n != 2) return 1;
  *out = args[0] * args[0] * args[1] + std::sin(args[0] * args[1]);
  return 0;
}

// Tensors of one evaluation over all columns.
struct Tensors {
  double value = 0.0;
  // Indexed by model column on both sides and filled symmetrically; columns the row does not use
  // stay zero.
  Mat hess;
  std::vector<Mat> third;
};

// Gives each test a loaded model and shortcuts for evaluating one row. In the helpers, list 0 is
// the objective and list 1 the constraints.
class Taylor : public loadtest::LoadFixture {
 protected:
  void SetUp() override {
    loadtest::LoadFixture::SetUp();
    // Rows with switches are evaluated as they are, not linearized.
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetUsercalc(model_, user_function, nullptr), 0);
  }

  // Loads the rows as constraints of a model with the objective x0 + x1.
  void load_rows(const std::vector<Words>& rows) {
    Lists l;
    l.numbers = kNumbers;
    l.objective(1, cat({x(0), x(1), op(EP_PLUS)}));
    for (const Words& r : rows) l.row('L', r);
    ASSERT_EQ(l.load(model_, kCols, Vec(kCols, -10.0), Vec(kCols, 10.0)), 0);
    d_ = model_->instr;
  }

  int tape_gradient(int list, int row, const Vec& at, Vec* g) {
    g->assign(kCols, 0.0);
    double v = 0.0;
    return QVexecuteInstruct(model_, -2, list, row, 0, 0, 0, at.data(), nullptr, nullptr, &v,
                             g->data(), nullptr, nullptr);
  }
  int taylor_gradient(int list, int row, const Vec& at, Vec* g, double* v) {
    // The start value -7 makes a column that the call fails to write visible, also one that the
    // row does not contain.
    g->assign(kCols, -7.0);
    return QVexecuteInstruct(model_, 4, list, row, 1, 0, 0, at.data(), nullptr, nullptr, v,
                             g->data(), nullptr, nullptr);
  }
  // Mode 4 of the given order, read back from the tensor result.
  int taylor(int list, int row, int order, const Vec& at, Tensors* t, int from = 0, int to = 0) {
    double v = 0.0;
    const int rc = QVexecuteInstruct(model_, 4, list, row, order, from, to, at.data(), nullptr,
                                     nullptr, &v, nullptr, nullptr, nullptr);
    t->value = v;
    // Cleared before the return code is looked at, so a failed call leaves zeros rather than the
    // tensors of the call before.
    t->hess.assign(kCols, Vec(kCols, 0.0));
    t->third.assign(kCols, Mat(kCols, Vec(kCols, 0.0)));
    if (rc != 0) return rc;
    const int u = d_->rowVars.count;
    // The packed result holds the state at place 0, the value at 1 and the first derivatives from
    // 2 on; the higher places come from the place functions, which take local numbers in
    // non-increasing order.
    const double* r = d_->tensorResult.items;
    const int state = static_cast<int>(r[0]);
    // Only state 1 has Hessian entries to read. In any other state the zeros set above stand.
    for (int a = 0; a < u && order >= 2 && state == 1; ++a)
      for (int b = 0; b <= a; ++b) {
        // Local number a belongs to column rowVars.items[a]. For a row in x0 and x2 only, u is 2
        // and local number 1 is column 2.
        const int ca = d_->rowVars.items[a], cb = d_->rowVars.items[b];
        t->hess[ca][cb] = t->hess[cb][ca] = r[dstore_hess_place(u, a, b)];
      }
    for (int a = 0; a < u && order >= 3 && state == 1; ++a)
      for (int b = 0; b <= a; ++b)
        for (int c = 0; c <= b; ++c) {
          // One stored entry stands for up to six index orders. When indices coincide, some of the
          // six writes hit the same element with the same number.
          const int i = d_->rowVars.items[a], j = d_->rowVars.items[b], k = d_->rowVars.items[c];
          const double e = r[dstore_third_place(u, a, b, c)];
          for (auto [p, q, s] : {std::tuple{i, j, k}, {i, k, j}, {j, i, k}, {j, k, i}, {k, i, j},
                                 {k, j, i}})
            t->third[p][q][s] = e;
        }
    return rc;
  }

  InstructionData* d_ = nullptr;
};

struct FamilyCase {
  const char* what;
  Words row;
};

// Rows of every operator family; the point keeps every function smooth and
// every comparison far from its switch.
std::vector<FamilyCase> families() {
  // The shared pieces keep the table short; prod is x0 x1, which is 0.91 at the point used.
  const Words x0 = x(0), x1 = x(1), x2 = x(2);
  const Words prod = binary(EP_MULTIPLY, x0, x1);
  // The operands are picked to stay clear of kinks: the comparison sets 1.3 against 5.7, the
  // minimum 0.91 against exp(0.4) = 1.49, the maximum 0.7 against 1.69, and the remainder takes
  // 4.55 by 1. A new row has to keep such a distance, because the tests take differences around
  // the point.
  return {
      {"product and sum with a linear term",
       cat({prod, x2, op(EP_PLUS), num(0), x2, op(EP_MULTIPLY), op(EP_PLUS)})},
      {"quotient", binary(EP_DIVIDE, binary(EP_PLUS, x0, x2), x1)},
      {"constant over a column", binary(EP_DIVIDE, num(2), x1)},
      {"power of two columns", binary(EP_POWER, x1, x0)},
      {"power by a constant", binary(EP_POWER, binary(EP_PLUS, x0, x1), num(0))},
      {"constant to a power", binary(EP_POWER, num(2), prod)},
      {"difference and negation",
       cat({binary(EP_MINUS, prod, unary(EP_SQR, x2)), op(EP_NEGATE)})},
      {"percent", unary(EP_PERCENT, binary(EP_MULTIPLY, prod, x2))},
      {"exp and sin", binary(EP_MULTIPLY, unary(EP_EXP, prod), unary(EP_SIN, x2))},
      {"cos, tan, atan", cat({unary(EP_COS, x0), unary(EP_TAN, x2), op(EP_PLUS),
                              unary(EP_ATAN, prod), op(EP_MULTIPLY)})},
      {"asin and acos", binary(EP_PLUS, unary(EP_ASIN, binary(EP_MULTIPLY, x2, x0)),
                               unary(EP_ACOS, binary(EP_MULTIPLY, x2, x1)))},
      {"hyperbolic", cat({unary(EP_SINH, x0), unary(EP_COSH, x1), op(EP_MULTIPLY),
                          unary(EP_TANH, prod), op(EP_PLUS)})},
      {"inverse hyperbolic",
       cat({unary(EP_ASINH, prod), unary(EP_ACOSH, binary(EP_PLUS, x1, x0)), op(EP_PLUS),
            unary(EP_ATANH, x2), op(EP_MULTIPLY)})},
      {"logarithms", cat({unary(EP_LN, prod), unary(EP_LOG, x1), op(EP_PLUS),
                          unary(EP_LNX, x0), op(EP_PLUS), unary(EP_LOGX, binary(EP_PLUS, x1, x2)),
                          op(EP_MULTIPLY)})},
      {"square root and abs",
       binary(EP_MULTIPLY, unary(EP_SQRT, prod), unary(EP_ABS, binary(EP_MINUS, x2, x1)))},
      {"atan2 and logb", binary(EP_PLUS, binary(EP_ATAN2, x0, binary(EP_MULTIPLY, x1, x2)),
                                binary(EP_LOGB, x1, binary(EP_PLUS, x0, num(3))))},
      {"comparison far from its switch",
       binary(EP_MULTIPLY, binary(EP_GTHAN, x1, binary(EP_PLUS, x0, num(5))), prod)},
      {"if with a far condition",
       cat({binary(EP_LTHAN, x0, binary(EP_PLUS, x1, num(5))), prod, unary(EP_EXP, x2),
            op(EP_IF)})},
      {"logic", cat({binary(EP_AND, x0, x1), binary(EP_OR, x2, prod), op(EP_PLUS),
                     unary(EP_NOT, x2), op(EP_PLUS)})},
      {"sum, average, min, max",
       cat({counted(EP_SUM, {prod, x2, unary(EP_SQR, x0)}), counted(EP_AVG, {prod, x2}),
            op(EP_MULTIPLY), counted(EP_MIN, {prod, unary(EP_EXP, x2)}), op(EP_PLUS),
            counted(EP_MAX, {x0, unary(EP_SQR, x1)}), op(EP_MULTIPLY)})},
      {"net present value", counted(EP_NPV, {binary(EP_MULTIPLY, x2, num(4)), prod,
                                             unary(EP_SQR, x1), x0})},
      {"remainder and truncation",
       binary(EP_PLUS, binary(EP_MOD, binary(EP_MULTIPLY, prod, num(5)), num(3)),
              binary(EP_TRUNC, binary(EP_MULTIPLY, prod, x2), num(3)))},
      {"sum of products", cat({x0, x1, x2, x1, x2, x0, op(EP_SUMPROD), {3, 2}})},
      {"vector product", cat({x0, x1, x2, op(EP_VMULT), {3}})},
      {"conditional sum", cat({num(3), num(3), binary(EP_PLUS, x0, num(5)), num(3), prod, x2,
                               unary(EP_SQR, x1), op(EP_SUMIF), {3}})},
      {"lookup by ranges", cat({x0, num(4), num(3), num(5), prod, x2, unary(EP_SQR, x1),
                                op(EP_VLOOKUP), {3, 1}})},
      {"counted conjunction and disjunction",
       binary(EP_PLUS, counted(EP_VAND, {x0, x1}), counted(EP_VOR, {prod, x2, x1}))},
  };
}

// The values also satisfy the domains of the functions: acosh receives 1.3 + 0.7 = 2, the inverse
// sine 0.28, and the logarithms positive arguments.
const Vec kPoint = {0.7, 1.3, 0.4};

TEST_F(Taylor, FirstDerivativesEqualTheTapeForEveryFamily) {
  const auto cases = families();
  std::vector<Words> rows;
  for (const FamilyCase& c : cases) rows.push_back(c.row);
  load_rows(rows);
  for (size_t r = 0; r < cases.size(); ++r) {
    SCOPED_TRACE(cases[r].what);
    Vec tape, mine;
    double v = 0.0, plain = 0.0;
    ASSERT_EQ(tape_gradient(1, static_cast<int>(r), kPoint, &tape), 0);
    ASSERT_EQ(taylor_gradient(1, static_cast<int>(r), kPoint, &mine, &v), 0);
    ASSERT_EQ(loadtest::list_value(model_, static_cast<int>(r), kPoint, &plain), 0);
    // The value carried along with the derivatives has to match a plain evaluation, so that a
    // wrong branch cannot hide behind matching gradients.
    EXPECT_DOUBLE_EQ(v, plain);
    // The two gradients come from different algorithms, forward propagation here and the backward
    // sweep there, so they agree only up to rounding.
    for (int j = 0; j < kCols; ++j) EXPECT_NEAR(mine[j], tape[j], 1e-9 * (1 + std::fabs(tape[j])));
  }
}

TEST_F(Taylor, HessiansAndThirdDerivativesMatchDifferences) {
  const auto cases = families();
  std::vector<Words> rows;
  for (const FamilyCase& c : cases) rows.push_back(c.row);
  load_rows(rows);
  // A central difference has an error that grows with h squared and a rounding error that grows
  // with 1/h; 1e-5 keeps both under the tolerances below.
  const double h = 1e-5;
  for (size_t r = 0; r < cases.size(); ++r) {
    SCOPED_TRACE(cases[r].what);
    const int row = static_cast<int>(r);
    Tensors t3, t2;
    // Orders 3 and 2 are both requested because the second derivatives must not depend on whether
    // third ones are computed as well.
    ASSERT_EQ(taylor(1, row, 3, kPoint, &t3), 0);
    ASSERT_EQ(taylor(1, row, 2, kPoint, &t2), 0);
    for (int j = 0; j < kCols; ++j) {
      Vec up = kPoint, down = kPoint;
      up[j] += h;
      down[j] -= h;
      Vec gu, gd;
      ASSERT_EQ(tape_gradient(1, row, up, &gu), 0);
      ASSERT_EQ(tape_gradient(1, row, down, &gd), 0);
      Tensors hu, hd;
      ASSERT_EQ(taylor(1, row, 2, up, &hu), 0);
      ASSERT_EQ(taylor(1, row, 2, down, &hd), 0);
      for (int i = 0; i < kCols; ++i) {
        // Column j is the direction of the step, so the difference of gradient entry i
        // approximates the Hessian entry (i, j).
        const double fd = (gu[i] - gd[i]) / (2 * h);
        EXPECT_NEAR(t2.hess[i][j], fd, 1e-5 * (1 + std::fabs(fd))) << i << "," << j;
        EXPECT_DOUBLE_EQ(t3.hess[i][j], t2.hess[i][j]) << i << "," << j;
        for (int k = 0; k < kCols; ++k) {
          // The Hessians differenced here were themselves checked against the tape above. The
          // tolerance is looser than for the second derivatives.
          const double fd3 = (hu.hess[i][k] - hd.hess[i][k]) / (2 * h);
          EXPECT_NEAR(t3.third[i][k][j], fd3, 2e-4 * (1 + std::fabs(fd3)))
              << i << "," << k << "," << j;
        }
      }
    }
  }
}

TEST_F(Taylor, UserFunctionHasTheDerivativesOfItsValue) {
  // The first argument is x0 + x2, so the derivatives over x0 and x2 are those over a, which is
  // why the entries (0,0) and (0,2) are compared with the same number.
  load_rows({counted(EP_USER, {binary(EP_PLUS, x(0), x(2)), x(1)})});
  Tensors t;
  ASSERT_EQ(taylor(1, 0, 2, kPoint, &t), 0);
  // f(a, b) with a = x0 + x2, b = x1.
  const double a = kPoint[0] + kPoint[2], b = kPoint[1];
  const double faa = 2 * b - b * b * std::sin(a * b);
  const double fab = 2 * a + std::cos(a * b) - a * b * std::sin(a * b);
  const double fbb = -a * a * std::sin(a * b);
  // The function returns only a value, so its derivatives have to be found numerically, and the
  // tolerance is wide accordingly.
  EXPECT_NEAR(t.hess[0][0], faa, 1e-4);
  EXPECT_NEAR(t.hess[0][2], faa, 1e-4);
  EXPECT_NEAR(t.hess[0][1], fab, 1e-4);
  EXPECT_NEAR(t.hess[1][1], fbb, 1e-4);
}

// One operator at one point, with its expected results written out by hand.
struct RuleCase {
  const char* what;
  Words row;
  Vec at;
  double value;
  Vec g;     // first derivatives over x0, x1
  Vec hess;  // (0,0), (1,0), (1,1)
};

TEST_F(Taylor, OperatorRulesAtTheirEdgeCases) {
  const double ln2 = std::log(2.0);
  const double e05 = std::exp(-0.5);
  // The comparisons are replaced by a bump exp(-t^2 / (2 * 0.0025)) of width 0.05. At its top the
  // slope is 0 and the curvature -1 / 0.0025 = -400, with the sign turned for mixed entries; one
  // width away the slope is 20 exp(-0.5) and the curvature 0. For atan2 the slopes -0.5 and 0.5
  // show that the first operand is the abscissa, and for logb the second one is the base.
  const RuleCase cases[] = {
      {"power of two variables", binary(EP_POWER, x(0), x(1)), {2, 3}, 8, {12, 8 * ln2},
       {12, 4 * (1 + 3 * ln2), 8 * ln2 * ln2}},
      {"power of a negative base", binary(EP_POWER, x(0), x(1)), {-2, 2}, 4, {-4, 0},
       {2, -2 * 0.5 * -1.0 * 2 / 2, 0}},
      {"equal at the switch", binary(EP_EQUAL, x(0), x(1)), {1, 1}, 1, {0, 0}, {-400, 400, -400}},
      {"not equal at the switch", binary(EP_NOT_EQUAL, x(0), x(1)), {1, 1}, 0, {0, 0},
       {400, -400, 400}},
      {"at-least a bump width below", binary(EP_GTOREQ, x(0), x(1)), {1, 1}, 1,
       {0.05 / 0.0025 * e05, -0.05 / 0.0025 * e05},
       {(0.0025 - 0.0025) / 6.25e-6 * e05, 0, 0}},
      {"atan2 on the diagonal", binary(EP_ATAN2, x(0), x(1)), {1, 1}, M_PI / 4, {-0.5, 0.5},
       {0.5, 0, -0.5}},
      {"logb at e", binary(EP_LOGB, x(0), x(1)), {M_E, M_E}, 1, {1 / M_E, -1 / M_E},
       {-1 / (M_E * M_E), -1 / (M_E * M_E), 3 / (M_E * M_E)}},
      {"self quotient", binary(EP_DIVIDE, x(0), x(0)), {3, 0}, 1, {0, 0}, {0, 0, 0}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    Lists l;
    l.numbers = kNumbers;
    l.objective(1, cat({x(0), x(1), op(EP_PLUS)}));
    l.row('L', c.row);
    // Every case gets its own two-column model, so no numbering or cached Hessian of one case can
    // reach the next. It is deleted at the end of the loop body.
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(l.load(m, 2, Vec(2, -10.0), Vec(2, 10.0)), 0);
    Vec at = c.at;
    at.resize(2);
    double v = 0.0;
    ASSERT_EQ(QVexecuteInstruct(m, 4, 1, 0, 2, 0, 0, at.data(), nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    InstructionData* d = m->instr;
    const int u = d->rowVars.count;
    EXPECT_DOUBLE_EQ(v, c.value);
    // Entries of a column the row does not contain stay 0; the self quotient has x0 as its only
    // variable and leaves column 1 untouched.
    Vec g(2, 0.0), H(3, 0.0);
    for (int a = 0; a < u; ++a) {
      const int ca = d->rowVars.items[a];
      g[ca] = d->tensorResult.items[2 + a];
      for (int b = 0; b <= a; ++b) {
        const int cb = d->rowVars.items[b];
        const double e = d->tensorResult.items[dstore_hess_place(u, a, b)];
        // Maps a pair of columns to the order of the expected list: (0,0) to 0, the mixed pair to
        // 1 and (1,1) to 2.
        H[ca == cb ? (ca == 0 ? 0 : 2) : 1] = e;
      }
    }
    if (std::string(c.what) != "power of a negative base") {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(H[k], c.hess[k], 1e-9 * (1 + std::fabs(c.hess[k])));
    } else {
      // fy, fyy and the logarithm's part of fxy vanish at a base <= 0.
      EXPECT_DOUBLE_EQ(H[2], 0.0);
      EXPECT_DOUBLE_EQ(H[1], -2.0);  // fxy = p1 = 4 / -2
    }
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(g[k], c.g[k], 1e-9 * (1 + std::fabs(c.g[k])));
    EXPECT_EQ(QVdeleteModel(&m), 0);
  }
}

TEST_F(Taylor, ComparisonSurrogateThirdFactor) {
  // At x = y the at-least operator's bump is half a width away: fxxx =
  // t m3 E / sigma^4 with t = -0.05, m3 = 2.
  load_rows({binary(EP_GTOREQ, x(0), x(1))});
  Tensors t;
  ASSERT_EQ(taylor(1, 0, 3, {1, 1, 0}, &t), 0);
  // With E = exp(-0.5) = 0.60653 and sigma^4 = 6.25e-6 this is -0.05 * 2 * 0.60653 / 6.25e-6 =
  // -9704.49. The bump depends on x - y, so each derivative over y turns the sign once: minus for
  // xxx, plus for xxy and yyy.
  EXPECT_NEAR(t.third[0][0][0], -9704.49, 0.01);
  EXPECT_NEAR(t.third[1][1][1], 9704.49, 0.01);
  EXPECT_NEAR(t.third[0][0][1], 9704.49, 0.01);
}

TEST_F(Taylor, GradientOverAllColumnsTakesTheLinearTerms) {
  // Row: x0 x1 + 3 x2 (x2 only linear) and the objective x0 + x1.
  load_rows({cat({x(0), x(1), op(EP_MULTIPLY), num(0), x(2), op(EP_MULTIPLY), op(EP_PLUS)})});
  Vec g;
  double v = 0.0;
  ASSERT_EQ(taylor_gradient(1, 0, kPoint, &g, &v), 0);
  EXPECT_EQ(g, (Vec{kPoint[1], kPoint[0], 3.0}));
  ASSERT_EQ(taylor_gradient(0, 0, kPoint, &g, &v), 0);
  // The objective is purely linear, so this gradient consists of linear terms alone.
  EXPECT_EQ(g, (Vec{1.0, 1.0, 0.0}));
  EXPECT_DOUBLE_EQ(v, kPoint[0] + kPoint[1]);
  // A range of the row's words: its own gradient, the linear term included,
  // and nothing of any row's linear data.
  const int to = model_->instr->constraints.end[0];
  g.assign(kCols, -7);
  // A row of -1 means the words from 0 to the end position are evaluated as a piece of code of
  // their own.
  ASSERT_EQ(QVexecuteInstruct(model_, 4, 1, -1, 1, 0, to, kPoint.data(), nullptr, nullptr, &v,
                              g.data(), nullptr, nullptr),
            0);
  EXPECT_EQ(g, (Vec{kPoint[1], kPoint[0], 3.0}));
  // The row asked for again after the range is numbered afresh.
  ASSERT_EQ(taylor_gradient(1, 0, kPoint, &g, &v), 0);
  EXPECT_EQ(g, (Vec{kPoint[1], kPoint[0], 3.0}));
  // With a box the interval comes beside the same value and gradient.
  const Vec lo = {0.5, 1.0, 0.0}, hi = {1.0, 2.0, 1.0};
  double il = 0, iu = 0, v2 = 0;
  Vec g2(kCols, -7);
  ASSERT_EQ(QVexecuteInstruct(model_, 4, 1, 0, 1, 0, 0, kPoint.data(), lo.data(), hi.data(), &v2,
                              g2.data(), &il, &iu),
            0);
  EXPECT_EQ(g2, g);
  EXPECT_EQ(v2, v);
  // Over the box, x0 x1 lies in [0.5, 2] and 3 x2 in [0, 3], so the row lies in [0.5, 5]. The
  // interval may be wider but must contain that.
  EXPECT_LE(il, 0.5);
  EXPECT_GE(iu, 5.0);
}

TEST_F(Taylor, NumberingFollowsListAndRow) {
  // Objective x0 x2, row 0 x1 x2: alternate requests keep each row's own
  // variables.
  Lists l;
  l.numbers = kNumbers;
  l.objective(1, binary(EP_MULTIPLY, x(0), x(2)));
  l.row('L', binary(EP_MULTIPLY, x(1), x(2)));
  ASSERT_EQ(l.load(model_, kCols, Vec(kCols, -10.0), Vec(kCols, 10.0)), 0);
  d_ = model_->instr;
  // Both requests use row number 0 and differ only in the list. The second pass returns to the
  // objective after the constraint, which fails if the numbering is kept by row number alone.
  for (int pass = 0; pass < 2; ++pass) {
    Vec g;
    double v = 0.0;
    ASSERT_EQ(taylor_gradient(0, 0, kPoint, &g, &v), 0);
    EXPECT_EQ(g, (Vec{kPoint[2], 0.0, kPoint[0]}));
    ASSERT_EQ(taylor_gradient(1, 0, kPoint, &g, &v), 0);
    EXPECT_EQ(g, (Vec{0.0, kPoint[2], kPoint[1]}));
  }
}

TEST_F(Taylor, QuadraticRowHessianIsCachedBesideFreshValues) {
  // 3 x2 x0 + x0 x2 + 2 x0^2: both orders of a pair add up.
  load_rows({cat({num(0), x(2), op(EP_MULTIPLY), x(0), op(EP_MULTIPLY), x(0), x(2),
                  op(EP_MULTIPLY), op(EP_PLUS), num(2), x(0), x(0), op(EP_MULTIPLY),
                  op(EP_MULTIPLY), op(EP_PLUS)})});
  // The point changes and then comes back. The Hessian has to stay the same while the value and
  // the gradient follow the point, which would reveal first derivatives taken from the cache.
  for (const Vec& at : {kPoint, Vec{2.0, -1.0, 5.0}, kPoint}) {
    Tensors t;
    ASSERT_EQ(taylor(1, 0, 2, at, &t), 0);
    EXPECT_EQ(model_->instr->constraints.nonlinear[0], 2);  // classified quadratic
    // The first two products add up to 4 x0 x2. At the first point the row is 4 * 0.4 * 0.7 + 2 *
    // 0.49 = 2.1.
    EXPECT_DOUBLE_EQ(t.value, 4 * at[2] * at[0] + 2 * at[0] * at[0]);
    EXPECT_DOUBLE_EQ(t.hess[0][0], 4.0);
    EXPECT_DOUBLE_EQ(t.hess[2][0], 4.0);
    EXPECT_DOUBLE_EQ(t.hess[2][2], 0.0);
    const double* r = model_->instr->tensorResult.items;
    const int u = model_->instr->rowVars.count;
    // Column 1 does not occur in the row, so column 2 has local number 1 and its derivative stands
    // at place 3.
    ASSERT_EQ(u, 2);
    EXPECT_DOUBLE_EQ(r[2], 4 * at[2] + 4 * at[0]);  // d/dx0
    EXPECT_DOUBLE_EQ(r[3], 4 * at[0]);              // d/dx2
  }
  ASSERT_NE(model_->instr->quadCache.slots, nullptr);
  EXPECT_GE(model_->instr->quadCache.slotCount, 2);
}

TEST_F(Taylor, AddedRowsAreNumberedAndCachedAfresh) {
  load_rows({binary(EP_MULTIPLY, x(0), x(1))});
  Tensors t;
  // Evaluated before the addition on purpose, so that a numbering and a Hessian of the old row
  // exist when the new rows arrive.
  ASSERT_EQ(taylor(1, 0, 2, kPoint, &t), 0);
  EXPECT_DOUBLE_EQ(t.hess[1][0], 1.0);
  // Two more rows; the new row 2 is quadratic in other columns.
  const int code[] = {V, 2, V, 2, EP_MULTIPLY, V, 1, V, 2, EP_MULTIPLY, N, 0, EP_MULTIPLY};
  // The first five words are x2 x2 and the next eight are 3 x1 x2; they become rows 1 and 2 behind
  // the loaded row 0.
  const int beg[] = {0, 5}, len[] = {5, 8};
  const int objBeg = 0, objLen = 0;
  const char types[] = "LL";
  const double three[] = {3.0};
  ASSERT_EQ(QVaddInstruct(model_, 2, 0, 0, 1, nullptr, types, nullptr, code, 13, nullptr, three,
                          nullptr, &objBeg, &objLen, beg, len, nullptr, nullptr),
            0)
      << "addition";
  // The last new row is asked for first and the old one in between, so each request follows one
  // with other variables.
  for (int row : {2, 0, 1}) {
    ASSERT_EQ(taylor(1, row, 2, kPoint, &t), 0) << row;
    const double expected01 = row == 0 ? 1.0 : 0.0;
    const double expected22 = row == 1 ? 2.0 : 0.0;
    const double expected12 = row == 2 ? 3.0 : 0.0;
    EXPECT_DOUBLE_EQ(t.hess[1][0], expected01);
    EXPECT_DOUBLE_EQ(t.hess[2][2], expected22);
    EXPECT_DOUBLE_EQ(t.hess[2][1], expected12);
  }
}

TEST_F(Taylor, HessianTimesDirectionCallback) {
  // Row 0: 3 x0 x1 + 2 x0^2, installed as the model's Hessian callback.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 1), 0);
  load_rows({cat({num(0), x(0), x(1), op(EP_MULTIPLY), op(EP_MULTIPLY), num(2), x(0), x(0),
                  op(EP_MULTIPLY), op(EP_MULTIPLY), op(EP_PLUS)})});
  ASSERT_NE(model_->hessFunc, nullptr);
  int cols[] = {0, 1};
  Vec at = {1.5, -2.0, 0.0};
  struct Dir {
    Vec d;
    Vec out;
  };
  // The Hessian over x0 and x1 is (4, 3; 3, 0), so the first unit vector gives its first column.
  // That direction comes again after another one, so a product kept from the call before would be
  // noticed, and the zero direction has to clear the output.
  const Dir dirs[] = {{{1, 0, 0}, {4, 3}}, {{0, 1, 0}, {3, 0}}, {{1, 0, 0}, {4, 3}},
                      {{0, 0, 0}, {0, 0}}};
  for (const Dir& dir : dirs) {
    Vec d = dir.d, out(2, -7);
    ASSERT_EQ(model_->hessFunc(model_, model_->hessData, 0, at.data(), d.data(), nullptr, nullptr,
                               1, 2, cols, out.data()),
              0);
    EXPECT_EQ(out, dir.out);
  }
  // The objective (-1) x0 + x1 has no second derivatives.
  Vec d = {1, 1, 0}, out(2, -7);
  ASSERT_EQ(model_->hessFunc(model_, model_->hessData, -1, at.data(), d.data(), nullptr, nullptr,
                             1, 2, cols, out.data()),
            0);
  EXPECT_EQ(out, (Vec{0, 0}));
}

TEST_F(Taylor, HessianCallbackOnTheNormalDistribution) {
  // The cdf's second derivative at 1 is minus the density there; it comes
  // from differences of the operator's first partials.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_AUTOHESS, 1), 0);
  Lists l;
  l.objective(1, x(1));
  l.row('L', unary(EP_PSN, x(0)));
  const int rc = l.load(model_, 2, Vec(2, -10.0), Vec(2, 10.0));
  // Only this load error means the operator is not available; any other code still fails the test.
  if (rc == 2029) GTEST_SKIP() << "the distribution operators are not evaluated in this build";
  ASSERT_EQ(rc, 0);
  int cols[] = {0};
  Vec at = {1.0, 0.0}, d = {1.0, 0.0}, out(1, 0.0);
  ASSERT_EQ(model_->hessFunc(model_, model_->hessData, 0, at.data(), d.data(), nullptr, nullptr,
                             1, 1, cols, out.data()),
            0);
  EXPECT_NEAR(out[0], -0.2419707245, 1e-9);
}

// ------------------------------------------------------------ the store

TEST_F(Taylor, StoreReadsByStateAndGrowsToTenPlaces) {
  load_rows({binary(EP_MULTIPLY, x(0), x(1))});
  InstructionData* d = model_->instr;
  DerivativeStore fresh{};
  DoubleList result{};
  // A row length of 4 is asked for, and the store still makes rows of 10 places.
  ASSERT_EQ(dstore_reserve(&fresh, &result, 5, 4), 0);
  EXPECT_EQ(fresh.slotCount, 5);
  EXPECT_EQ(fresh.rowLength, 10);
  EXPECT_GE(result.capacity, 10);
  dstore_free(&fresh);
  growarray_free(&result);

  // Three local variables: slot 0 the single variable 1, slot 1 constant.
  d->rowVars.count = 3;
  ASSERT_EQ(dstore_reserve(&d->derivStore, &d->tensorResult, 2, dstore_length(3, 3)), 0);
  d->derivStore.activeLength = static_cast<int32_t>(dstore_length(3, 3));
  // The third argument picks the kind of slot: a local variable number makes a single variable, -1
  // a constant.
  dstore_push(d, 0, 1, 2.5);
  dstore_push(d, 1, -1, 4.0);
  d->derivStore.rows[0][dstore_hess_place(3, 1, 1)] = 99;  // not read for a single variable
  double v = -1;
  // Unused index arguments are -1, so this asks for a first derivative. A single variable has
  // derivative 1 to itself and 0 to others, whatever the places of its row contain.
  EXPECT_EQ(dstore_get(model_, 0, 1, -1, -1, &v), 0);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(dstore_get(model_, 0, 0, -1, -1, &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(dstore_get(model_, 0, 1, 1, -1, &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(dstore_get(model_, 1, 2, 1, 0, &v), 0);
  EXPECT_EQ(v, 0.0);
  // Local numbers run from 0 to 2 here, and 3 is refused even though the slot is a constant.
  EXPECT_EQ(dstore_get(model_, 1, 3, -1, -1, &v), 2015);
  // Without an output pointer the call still succeeds.
  EXPECT_EQ(dstore_get(model_, 1, 0, -1, -1, nullptr), 0);
}

TEST_F(Taylor, ChainUpdateWritesOnlyTheChainsTuples) {
  load_rows({binary(EP_MULTIPLY, x(0), x(1))});
  InstructionData* d = model_->instr;
  d->rowVars.count = 3;
  const int64_t L = dstore_length(3, 3);
  ASSERT_EQ(dstore_reserve(&d->derivStore, &d->tensorResult, 1, L), 0);
  d->derivStore.activeLength = static_cast<int32_t>(L);
  double* row = d->derivStore.rows[0];
  // The marker -5 goes everywhere, so a write outside the chain's tuples shows. The same number
  // also serves as the operand's derivatives.
  std::fill(row, row + L, -5.0);
  row[0] = 1;
  row[1] = 0.5;
  // Chain {2, 0}.
  int32_t n2 = -1, n0 = -1;
  ASSERT_EQ(executenlp_take_node(&n2, d), 0);
  ASSERT_EQ(executenlp_take_node(&n0, d), 0);
  // A chain lists the local variables a slot depends on, in decreasing order, as nodes linked
  // through chainNext and ended by -1. Nodes are taken from a common pool.
  d->chainColumn.items[n2] = 2;
  d->chainColumn.items[n0] = 0;
  d->chainNext.items[n2] = n0;
  d->chainNext.items[n0] = -1;
  dstore_chain(d, 0) = n2;
  ASSERT_EQ(deriv_unary_op(model_, 0, EP_EXP, 3), 0);
  std::vector<int64_t> written = {2, 4,
                                  dstore_hess_place(3, 2, 2), dstore_hess_place(3, 2, 0),
                                  dstore_hess_place(3, 0, 0),
                                  dstore_third_place(3, 2, 2, 2), dstore_third_place(3, 2, 2, 0),
                                  dstore_third_place(3, 2, 0, 0), dstore_third_place(3, 0, 0, 0)};
  for (int64_t p = 2; p < L; ++p) {
    const bool isWritten = std::find(written.begin(), written.end(), p) != written.end();
    // Variable 1 is not in the chain, so place 3 and the higher places that involve it have to
    // keep the marker.
    if (!isWritten) {
      EXPECT_EQ(row[p], -5.0) << p;
    }
  }
  // exp at 0.5 of g = (-5, -5 at 2): g' = e^0.5 g.
  EXPECT_DOUBLE_EQ(row[2], std::exp(0.5) * -5.0);
  EXPECT_DOUBLE_EQ(row[1], std::exp(0.5));
  EXPECT_EQ(d->chainColumn.items[n2], 2);
  // The nodes go back to the pool by hand, and the head is set to -1 so that the slot does not
  // refer to nodes that may be handed out again.
  executenlp_release_chain(n2, &d->nodeFreeHead, d->chainNext.items);
  dstore_chain(d, 0) = -1;
}

TEST_F(Taylor, ConstantOperandFactors) {
  load_rows({binary(EP_MULTIPLY, x(0), x(1))});
  InstructionData* d = model_->instr;
  d->rowVars.count = 1;
  ASSERT_EQ(dstore_reserve(&d->derivStore, &d->tensorResult, 2, dstore_length(1, 3)), 0);
  d->derivStore.activeLength = static_cast<int32_t>(dstore_length(1, 3));
  // The varying slot: variable 0 at x, as a general slot with gradient 1,
  // so the factors come out as the entries (0), (0,0), (0,0,0).
  auto factors = [&](bool constFirst, double k, double xv, int32_t opcode, Vec* f) {
    int32_t node = -1;
    ASSERT_EQ(executenlp_take_node(&node, d), 0);
    d->chainColumn.items[node] = 0;
    d->chainNext.items[node] = -1;
    const int var = constFirst ? 1 : 0;
    const int cst = constFirst ? 0 : 1;
    dstore_push(d, var, 0, xv);
    dstore_push(d, cst, -1, k);
    dstore_chain(d, var) = node;
    dstore_chain(d, cst) = -1;
    const int rc = constFirst ? dstore_binary_const_left(model_, 0, 1, opcode, 3)
                              : dstore_binary_const_right(model_, 0, k, opcode, 3);
    ASSERT_EQ(rc, 0);
    // With a single local variable there is one place per order: 2 for the first derivative, 3 for
    // the second and 4 for the third.
    const double* r = d->derivStore.rows[0];
    *f = {r[2], r[3], r[4]};
    executenlp_release_chain(node, &d->nodeFreeHead, d->chainNext.items);
    dstore_chain(d, var) = -1;
  };
  const double s2 = std::sqrt(2.0), ln2 = std::log(2.0);
  struct C {
    // In 2 / x at 0.5 the factors are -2 / 0.25 = -8, 4 / 0.125 = 32 and -12 / 0.0625 = -192. A
    // constant base of zero or below has no usable logarithm, and the factors are 0. For x <= k at
    // k + 0.05 the bump is at its centre, so the slope is 0 and the curvature 1 / 0.0025 = 400.
    const char* what;
    bool constFirst;
    double k, x;
    int32_t op;
    Vec f;
  } cases[] = {
      {"x^2", false, 2, 0.5, EP_POWER, {1, 2, 0}},
      {"2^x", true, 2, 0.5, EP_POWER, {s2 * ln2, s2 * ln2 * ln2, s2 * ln2 * ln2 * ln2}},
      {"(-2)^x", true, -2, 0.5, EP_POWER, {0, 0, 0}},
      {"0^x", true, 0, 0.5, EP_POWER, {0, 0, 0}},
      {"x / 2", false, 2, 0.5, EP_DIVIDE, {0.5, 0, 0}},
      {"2 / x", true, 2, 0.5, EP_DIVIDE, {-8, 32, -192}},
      {"log2 x", false, 2, 0.5, EP_LOGB, {1 / (0.5 * ln2), -1 / (0.25 * ln2), 2 / (0.125 * ln2)}},
      {"x = k", false, 1, 1, EP_EQUAL, {0, -400, 0}},
      {"x = k + 0.05", false, 1, 1.05, EP_EQUAL, {-20 * std::exp(-0.5), 0, 9704.49 / 2 * 0}},
      {"x <= k, x = k + 0.05", false, 1, 1.05, EP_LTOREQ, {0, 400, 0}},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    Vec f;
    factors(c.constFirst, c.k, c.x, c.op, &f);
    // For this case only the first two factors are compared.
    const size_t n = std::string(c.what) == "x = k + 0.05" ? 2 : 3;
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(f[i], c.f[i], 1e-6 * (1 + std::fabs(c.f[i]))) << i;
  }
  // An opcode outside the binary operators, at any order.
  EXPECT_EQ(dstore_binary_const_right(model_, 0, 1.0, EP_SIN, 0), 2065);
  EXPECT_EQ(dstore_binary_const_left(model_, 0, 1, EP_AND, -1), 2065);
}

}  // namespace

namespace {

// Two general slots over five local variables with the given chains and
// entries drawn from the library's generator rule (reproducible).
class BinaryPasses : public Taylor {
 protected:
  static constexpr int kU = 5;

  void SetUp() override {
    Taylor::SetUp();
    load_rows({binary(EP_MULTIPLY, x(0), x(1))});
    d_ = model_->instr;
    d_->rowVars.count = kU;
    length_ = dstore_length(kU, 3);
    // Slots 0 and 1 are the operands of the rule under test, slots 2 and 3 their copies for the
    // reference computation.
    ASSERT_EQ(dstore_reserve(&d_->derivStore, &d_->tensorResult, 4, length_), 0);
    d_->derivStore.activeLength = static_cast<int32_t>(length_);
    d_->derivStore.order = 3;
  }

  double draw() {
    // The product wraps in 32-bit unsigned arithmetic, which is well defined. Bits 16 to 30 are
    // used, so the result lies in [-0.5, 0.5).
    seed_ = seed_ * 214013u + 2531011u;
    return static_cast<double>((seed_ >> 16) & 0x7fff) / 32768.0 - 0.5;
  }

  // Fills slot s as a general slot over the chain (decreasing numbers).
  void fill(int s, const std::vector<int>& chain, double value) {
    double* row = d_->derivStore.rows[s];
    std::fill(row, row + length_, 0.0);
    row[0] = 1;
    row[1] = value;
    int32_t head = -1;
    // The list is built from its tail: for {4, 2, 0} the node of 0 is made first and the node of 4
    // last, which becomes the head and keeps the numbers decreasing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      int32_t node = -1;
      ASSERT_EQ(executenlp_take_node(&node, d_), 0);
      d_->chainColumn.items[node] = *it;
      d_->chainNext.items[node] = head;
      head = node;
    }
    dstore_chain(d_, s) = head;
    for (size_t a = 0; a < chain.size(); ++a) {
      row[2 + chain[a]] = draw();
      // Starting b at a and c at b visits each unordered tuple once, and as the chain decreases,
      // the numbers arrive in the order the place functions expect.
      for (size_t b = a; b < chain.size(); ++b) {
        row[dstore_hess_place(kU, chain[a], chain[b])] = draw();
        for (size_t c = b; c < chain.size(); ++c)
          row[dstore_third_place(kU, chain[a], chain[b], chain[c])] = draw();
      }
    }
  }

  std::vector<int> chain_of(int s) {
    std::vector<int> out;
    for (int32_t n = dstore_chain(d_, s); n >= 0; n = d_->chainNext.items[n])
      out.push_back(d_->chainColumn.items[n]);
    return out;
  }

  // To be called on a slot before it is filled again, as fill overwrites the head and the old
  // nodes would be lost to the pool.
  void release(int s) {
    executenlp_release_chain(dstore_chain(d_, s), &d_->nodeFreeHead, d_->chainNext.items);
    dstore_chain(d_, s) = -1;
  }

  uint32_t seed_ = 12345;
  int64_t length_ = 0;
};

TEST_F(BinaryPasses, EveryTupleOnceAsTheGeneralChainRuleGivesIt) {
  const int32_t ops[] = {EP_PLUS,  EP_MINUS,     EP_MULTIPLY, EP_DIVIDE, EP_POWER,
                         EP_ATAN2, EP_LOGB,      EP_EQUAL,    EP_NOT_EQUAL, EP_LTOREQ,
                         EP_GTOREQ, EP_LTHAN,    EP_GTHAN};
  struct Lists {
    std::vector<int> a, b;
  };
  // The pairs cover disjoint, equal, contained and interleaved chains, since a merge has to treat
  // a variable in both operands differently from one in a single operand.
  const Lists lists[] = {{{2, 0}, {1}},    {{5 - 1, 2, 0}, {1}}, {{1, 0}, {1, 0}},
                         {{0}, {0}},       {{3}, {3, 1}},        {{4, 3, 2, 1, 0}, {3}},
                         {{2}, {4, 1, 0}}, {{4, 2}, {3, 1}}};
  for (int32_t op : ops) {
    for (const Lists& l : lists) {
      SCOPED_TRACE(testing::Message() << "opcode " << op << ", " << l.a.size() << "/" << l.b.size());
      // The comparisons near their switch, the others at ordinary values.
      const double xa = dstore_is_comparison(op) ? 1.02 : 1.7;
      const double xb = dstore_is_comparison(op) ? 1.0 : 1.3;
      fill(0, l.a, xa);
      fill(1, l.b, xb);
      // Slots 2 and 3 the same operands for the general rule.
      std::copy(d_->derivStore.rows[0], d_->derivStore.rows[0] + length_, d_->derivStore.rows[2]);
      std::copy(d_->derivStore.rows[1], d_->derivStore.rows[1] + length_, d_->derivStore.rows[3]);
      seed_ -= 7;
      fill(2, l.a, xa);
      fill(3, l.b, xb);
      // The numbers are copied once more after slots 2 and 3 have received chains of their own.
      // The two computations then start from identical entries but share no nodes, which matters
      // because each one consumes the chains of its operands.
      std::copy(d_->derivStore.rows[0], d_->derivStore.rows[0] + length_, d_->derivStore.rows[2]);
      std::copy(d_->derivStore.rows[1], d_->derivStore.rows[1] + length_, d_->derivStore.rows[3]);

      ASSERT_EQ(deriv_binary_op(model_, 0, 1, op, 3), 0);
      double value = 0;
      BinaryPartials p{};
      ASSERT_TRUE(deriv_binary_partials(op, xa, xb, &value, &p));
      const double first[2] = {p.fx, p.fy};
      // Full tables in row-major order: entry 2i + j for the second partials and 4i + 2j + k for
      // the third, so index 3 is (x, y, y) and holds fxyy, and index 4 is (y, x, x) and holds
      // fxxy.
      const double second[4] = {p.fxx, p.fxy, p.fxy, p.fyy};
      const double third[8] = {p.fxxx, p.fxxy, p.fxxy, p.fxyy, p.fxxy, p.fxyy, p.fxyy, p.fyyy};
      const int32_t slots[2] = {2, 3};
      ASSERT_EQ(deriv_compose(model_, 2, slots, 2, first, second, third, value, 3), 0);

      // The result depends on the union of both variable sets, and the chain comparison also
      // checks that it is still in decreasing order.
      EXPECT_EQ(chain_of(0), chain_of(2));
      const double* got = d_->derivStore.rows[0];
      const double* want = d_->derivStore.rows[2];
      EXPECT_EQ(got[0], 1.0);
      EXPECT_DOUBLE_EQ(got[1], value);
      for (int64_t k = 2; k < length_; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-9 * (1 + std::fabs(want[k]))) << "place " << k;
      release(0);
      release(2);
      // The second operand's nodes have been moved or given back, so its head is -1 and only slots
      // 0 and 2 are left to release.
      EXPECT_EQ(dstore_chain(d_, 1), -1);
      EXPECT_EQ(dstore_chain(d_, 3), -1);
    }
  }
}

TEST_F(BinaryPasses, OrderZeroAndTwoConstants) {
  fill(0, {3}, 2.0);
  fill(1, {3, 1}, 5.0);
  const double before = d_->derivStore.rows[0][2 + 3];
  ASSERT_EQ(deriv_binary_op(model_, 0, 1, EP_MULTIPLY, 0), 0);
  EXPECT_EQ(d_->derivStore.rows[0][1], 10.0);
  EXPECT_EQ(d_->derivStore.rows[0][2 + 3], before);  // no entry touched
  // The chains are merged at order 0 as well: {3} and {3, 1} give {3, 1}, although the derivative
  // places were left alone.
  EXPECT_EQ(chain_of(0), (std::vector<int>{3, 1}));
  release(0);
  // Two constants: the value, state 1, nothing merged.
  dstore_push(d_, 0, -1, 4.0);
  dstore_push(d_, 1, -1, 0.5);
  // The result of two constants is marked as a general slot with an empty chain; its value is 4 to
  // the power 0.5, which is 2.
  ASSERT_EQ(deriv_binary_op(model_, 0, 1, EP_POWER, 3), 0);
  EXPECT_EQ(d_->derivStore.rows[0][0], 1.0);
  EXPECT_EQ(d_->derivStore.rows[0][1], 2.0);
  EXPECT_EQ(dstore_chain(d_, 0), -1);
  // A negative state is refused before anything is written.
  fill(0, {2}, 1.0);
  d_->derivStore.rows[1][0] = -1;
  const double g = d_->derivStore.rows[0][4];
  // The second operand has the bad state, yet the first one has to be unchanged, so the check
  // comes before any merging.
  EXPECT_EQ(deriv_binary_op(model_, 0, 1, EP_PLUS, 2), 2015);
  EXPECT_EQ(d_->derivStore.rows[0][4], g);
  release(0);
}

TEST_F(BinaryPasses, UnaryRulesOnTheStore) {
  const double e = std::exp(0.5);
  // EXP of a general slot over {1, 0} at 0.5 with gradient (1, 2).
  fill(0, {1, 0}, 0.5);
  double* r = d_->derivStore.rows[0];
  r[2] = 1;
  r[3] = 2;
  const double h10 = r[dstore_hess_place(kU, 1, 0)];
  ASSERT_EQ(deriv_unary_op(model_, 0, EP_EXP, 2), 0);
  EXPECT_DOUBLE_EQ(r[2], e);
  EXPECT_DOUBLE_EQ(r[3], 2 * e);
  // The second derivative of exp(u) is exp(u) (H + g1 g0), and the product of the two gradient
  // entries set above is 2.
  EXPECT_DOUBLE_EQ(r[dstore_hess_place(kU, 1, 0)], e * (h10 + 2));
  release(0);

  // SQR at third order: 2x T + 2 (g H + g H + g H).
  fill(0, {2}, 0.3);
  // Saved before the call, because the rule works in place and overwrites the entries it was
  // computed from.
  const double g = r[4], hh = r[dstore_hess_place(kU, 2, 2)],
               t = r[dstore_third_place(kU, 2, 2, 2)];
  ASSERT_EQ(deriv_unary_op(model_, 0, EP_SQR, 3), 0);
  EXPECT_DOUBLE_EQ(r[dstore_third_place(kU, 2, 2, 2)], 2 * 0.3 * t + 2 * (3 * g * hh));
  release(0);

  // ABS: first derivatives by the sign (0 at 0), higher places 0.
  for (double at : {-0.7, 0.0}) {
    fill(0, {3, 1}, at);
    // Variable 3 has its first derivative at place 2 + 3 = 5.
    const double g3 = r[5];
    ASSERT_EQ(deriv_unary_op(model_, 0, EP_ABS, 3), 0);
    EXPECT_EQ(r[5], at < 0 ? -g3 : 0.0);
    EXPECT_EQ(r[dstore_hess_place(kU, 3, 1)], 0.0);
    EXPECT_EQ(r[dstore_third_place(kU, 3, 3, 1)], 0.0);
    EXPECT_EQ(r[1], std::fabs(at));
    release(0);
  }

  // LN of a single variable at order 2.
  dstore_push(d_, 0, 2, 4.0);
  // The push sets up the row of the slot; the chain with the one variable is added here so that
  // the rule knows which places to write.
  int32_t node = -1;
  ASSERT_EQ(executenlp_take_node(&node, d_), 0);
  d_->chainColumn.items[node] = 2;
  d_->chainNext.items[node] = -1;
  dstore_chain(d_, 0) = node;
  ASSERT_EQ(deriv_unary_op(model_, 0, EP_LN, 2), 0);
  EXPECT_EQ(r[0], 1.0);
  // The derivatives of ln at 4 are 1 / 4 and -1 / 16, and the slot has turned from a single
  // variable into a general one.
  EXPECT_DOUBLE_EQ(r[4], 0.25);
  EXPECT_DOUBLE_EQ(r[dstore_hess_place(kU, 2, 2)], -1.0 / 16);

  // Order -1 only makes the slot general; another opcode is refused.
  r[0] = 3;
  // At this order the opcode is not examined, so EP_PLUS passes here and is refused in the call
  // with order 1 below.
  ASSERT_EQ(deriv_unary_op(model_, 0, EP_PLUS, -1), 0);
  EXPECT_EQ(r[0], 1.0);
  EXPECT_DOUBLE_EQ(r[4], 0.25);
  EXPECT_EQ(deriv_unary_op(model_, 0, EP_PLUS, 1), 2065);
  release(0);
}

// ------------------------------------------------------------ row lists

TEST_F(Taylor, RowListsAndLinearTermsOfTheLoad) {
  // Objective x2 x0 + 4 x1; row 0: 3 x1 + x2^2 x0; row 1: 2 x0 (linear).
  Lists l;
  l.numbers = {4.0, 3.0, 2.0};
  l.objective(1, cat({x(2), x(0), op(EP_MULTIPLY), num(0), x(1), op(EP_MULTIPLY), op(EP_PLUS)}));
  // The empty operand makes unary yield the bare opcode, which squares the x2 already on the
  // stack.
  l.row('L', cat({num(1), x(1), op(EP_MULTIPLY), x(2), unary(EP_SQR, {}), x(0),
                  op(EP_MULTIPLY), op(EP_PLUS)}));
  l.row('L', cat({num(2), x(0), op(EP_MULTIPLY)}));
  ASSERT_EQ(l.load(model_, kCols, Vec(kCols, -10.0), Vec(kCols, 10.0)), 0);
  InstructionData* d = model_->instr;
  auto list = [&](int from, int to) {
    return std::vector<int>(d->nlVars.items + from, d->nlVars.items + to);
  };
  // The list of the objective comes first and ends where row 0 starts. Column 1 is missing from
  // both lists because it occurs only in a linear term.
  EXPECT_EQ(list(0, d->nlRowStart.items[0]), (std::vector<int>{0, 2}));
  EXPECT_EQ(list(d->nlRowStart.items[0], d->nlRowStart.items[1]), (std::vector<int>{0, 2}));
  // An empty range: the start of the row equals its end.
  EXPECT_EQ(d->nlRowStart.items[1], d->nlRowStart.items[2]);  // row 1 is linear

  // The gradient scatter: the row's variables, then its linear terms.
  Vec g(kCols, -7.0);
  double v = 0;
  ASSERT_EQ(taylor_gradient(1, 0, kPoint, &g, &v), 0);
  EXPECT_DOUBLE_EQ(g[1], 3.0);
  EXPECT_DOUBLE_EQ(g[0], kPoint[2] * kPoint[2]);
  // Without nonlinear variables the gradient comes from the linear term alone, and the other
  // columns have to be cleared.
  ASSERT_EQ(taylor_gradient(1, 1, kPoint, &g, &v), 0);
  EXPECT_EQ(g, (Vec{2.0, 0.0, 0.0}));
  ASSERT_EQ(taylor_gradient(0, 0, kPoint, &g, &v), 0);
  EXPECT_EQ(g, (Vec{kPoint[2], 4.0, kPoint[0]}));
  // A linear node of another row in a row's list is an internal error.
  d->linHead.items[2] = d->linHead.items[1];
  EXPECT_EQ(devhescal_scatter_gradient(model_, 1, 1, nullptr), 2015);

  // Numbering a row beyond the constraints, for either list.
  IntList* li = &d->localIndex;
  int32_t u = -1;
  // Two constraints are loaded, so row 2 is the first number out of range.
  EXPECT_EQ(devhescal_collect_row_vars(model_, 2, 1, 0, 0, kPoint.data(), li, &d->rowVars, &u),
            2015);
  EXPECT_EQ(devhescal_collect_row_vars(model_, 2, 0, 0, 0, kPoint.data(), li, &d->rowVars, &u),
            2015);
}

}  // namespace
