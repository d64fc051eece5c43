// Interpreter steps of the elementary functions, comparisons, logic and the
// conditional, the user function, the counted operators and the vector
// operators: values and codes at their edges, forward and tape derivatives
// against central differences, intervals that hold the row's value at
// points of the box, and the structural analysis.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/executenlp.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "clib/nlp/opmath.h"
#include "quorv.h"
#include "executenlp_fixture.h"

namespace {

using namespace opstest;

// Written as the result when a step meets a domain error (code 11), with the sign reversed for the
// logarithm of 0. It is assigned, not computed, so the tests compare it exactly.
constexpr double kB = 1e30;
constexpr double kPi = 3.141592653589793;

// ---------------------------------------------------------------- edges

struct EdgeCase {
  const char* what;
  // Postfix order: the operands first, then the operator, then the count or flag words that the
  // operator reads. {K(3), K(7), X(0), O(EP_MAX), W(3)} is max (3, 7, x0) with a count of 3.
  Expr row;
  // Value of column 0, the one column these rows read. A row without X(0) ignores it.
  double x0;
  double expected;  // value written (NaN: not checked)
  // Three outcomes occur in the table: 0 for success, 11 for a domain error that still writes a
  // value, and 2065 for a bad operand count, length or flag, which writes nothing.
  int code;
};

// Evaluates each row once as a plain value and compares both the return code and the number
// written, because a domain error has to deliver its substitute value along with its code.
TEST_F(Ops, ValuesAndCodesAtTheEdges) {
  const double nan = NAN;
  // The comparison rows pin a tolerance that grows with the operands: 1 + 2e-14 counts as greater
  // than 1 and 1 + 1e-14 does not, while at 1000 the excess 1.2e-11 counts and 1e-11 does not. The
  // result of equal depends on the operand order, so both orders are listed. In the vector rows
  // the length comes before the number of vectors: 3 x 2 over 1 to 6 is 1*4 + 2*5 + 3*6 = 32. A
  // lookup by ranges takes the last start not above the key, so 2.5 among 1, 2, 3 gives the second
  // value, 20.
  const EdgeCase cases[] = {
      // elementary functions
      {"sqrt 0", {K(0), O(EP_SQRT)}, 0, 0, 0},
      {"sqrt -4", {K(-4), O(EP_SQRT)}, 0, kB, 11},
      {"sqrt of a column at -4", {X(0), O(EP_SQRT)}, -4, kB, 11},
      {"ln 0", {X(0), O(EP_LN)}, 0, -kB, 0},
      {"ln -1", {X(0), O(EP_LN)}, -1, kB, 11},
      {"log 0", {X(0), O(EP_LOG)}, 0, -kB, 0},
      {"log 1000", {X(0), O(EP_LOG)}, 1000, 3, 0},
      {"logx 0", {X(0), O(EP_LOGX)}, 0, 0, 0},
      {"lnx -1", {X(0), O(EP_LNX)}, -1, kB, 11},
      {"exp 710", {X(0), O(EP_EXP)}, 710, DBL_MAX, 11},
      {"exp 709", {X(0), O(EP_EXP)}, 709, std::exp(709.0), 0},
      {"asin 1.5", {X(0), O(EP_ASIN)}, 1.5, kB, 11},
      {"acos -1", {X(0), O(EP_ACOS)}, -1, kPi, 0},
      {"acosh 0.5", {X(0), O(EP_ACOSH)}, 0.5, kB, 11},
      {"atanh 2", {X(0), O(EP_ATANH)}, 2, kB, 11},
      {"abs -3", {X(0), O(EP_ABS)}, -3, 3, 0},
      {"tanh 1000 (sinh and cosh overflow)", {X(0), O(EP_TANH)}, 1000, 1, 0},
      {"asinh -1e10", {X(0), O(EP_ASINH)}, -1e10, std::asinh(-1e10), 0},
      {"atan2 (0, 1)", {K(0), K(1), O(EP_ATAN2)}, 0, kPi / 2, 0},
      {"atan2 (-1, 0)", {K(-1), K(0), O(EP_ATAN2)}, 0, kPi, 0},
      {"atan2 (0, 0)", {X(0), K(0), O(EP_ATAN2)}, 0, kB, 11},
      {"logb (8, 2)", {X(0), K(2), O(EP_LOGB)}, 8, 3, 0},
      {"logb base 1", {X(0), K(1), O(EP_LOGB)}, 8, kB, 11},
      {"mod (-7, 3)", {X(0), K(3), O(EP_MOD)}, -7, -1, 0},
      {"mod by 0", {X(0), K(0), O(EP_MOD)}, 7, kB, 11},
      {"trunc (3.14159, 2)", {X(0), K(2), O(EP_TRUNC)}, 3.14159, 3.14, 0},
      {"trunc to 20 digits keeps 14", {X(0), K(20), O(EP_TRUNC)}, 0.123456789012345678,
       std::floor(0.123456789012345678 * 1e14) / 1e14, 0},
      {"trunc to -1 digits", {X(0), K(-1), O(EP_TRUNC)}, 1234.5, 1230, 0},
      // comparisons and logic
      {"and (2, -1)", {K(2), K(-1), O(EP_AND)}, 0, 0, 0},
      {"or (-1, -2)", {K(-1), K(-2), O(EP_OR)}, 0, 0, 0},
      {"or (0, 3)", {K(0), K(3), O(EP_OR)}, 0, 1, 0},
      {"if -1", {X(0), K(5), K(7), O(EP_IF)}, -1, 5, 0},
      {"if 0", {X(0), K(5), K(7), O(EP_IF)}, 0, 7, 0},
      {"if -0", {X(0), K(5), K(7), O(EP_IF)}, -0.0, 7, 0},
      {"if takes the error of its branch only", {X(0), K(5), K(-1), O(EP_SQRT), O(EP_IF)}, 1, 5,
       0},
      {"if passes the chosen branch's error", {X(0), K(5), K(-1), O(EP_SQRT), O(EP_IF)}, 0, kB,
       11},
      {"gthan 1 + 2e-14 > 1", {X(0), K(1), O(EP_GTHAN)}, 1 + 2e-14, 1, 0},
      {"gthan 1 + 1e-14 > 1", {X(0), K(1), O(EP_GTHAN)}, 1 + 1e-14, 0, 0},
      {"gthan 1000 + 1.2e-11 > 1000", {X(0), K(1000), O(EP_GTHAN)}, 1000 + 1.2e-11, 1, 0},
      {"gthan 1000 + 1e-11 > 1000", {X(0), K(1000), O(EP_GTHAN)}, 1000 + 1e-11, 0, 0},
      {"lthan 1 < 1 + 2e-14", {K(1), X(0), O(EP_LTHAN)}, 1 + 2e-14, 1, 0},
      {"lthan 1 < 1 + 1e-14", {K(1), X(0), O(EP_LTHAN)}, 1 + 1e-14, 0, 0},
      {"equal (1, 1 + 0.8e-14)", {K(1), X(0), O(EP_EQUAL)}, 1 + 0.8e-14, 0, 0},
      {"equal (1 + 0.8e-14, 1)", {X(0), K(1), O(EP_EQUAL)}, 1 + 0.8e-14, 1, 0},
      {"ltoreq (1 + 1e-15, 1)", {X(0), K(1), O(EP_LTOREQ)}, 1 + 1e-15, 1, 0},
      {"ltoreq (2, 1)", {X(0), K(1), O(EP_LTOREQ)}, 2, 0, 0},
      {"gtoreq (1, 1 + 6e-15)", {K(1), X(0), O(EP_GTOREQ)}, 1 + 6e-15, 0, 0},
      {"gtoreq (1, 1 + 4e-15)", {K(1), X(0), O(EP_GTOREQ)}, 1 + 4e-15, 1, 0},
      {"not_equal within 1.1e6 at 5e20", {K(5e20), X(0), O(EP_NOT_EQUAL)}, 5e20 + 1e6, 0, 0},
      {"not_equal (1, 2)", {K(1), X(0), O(EP_NOT_EQUAL)}, 2, 1, 0},
      {"not 1e-300", {X(0), O(EP_NOT)}, 1e-300, 0, 0},
      {"not 0", {X(0), O(EP_NOT)}, 0, 1, 0},
      {"true", {O(EP_TRUE)}, 0, 1, 0},
      {"false", {O(EP_FALSE)}, 0, 0, 0},
      // counted operators
      {"max (3, 7, 7)", {K(3), K(7), X(0), O(EP_MAX), W(3)}, 7, 7, 0},
      {"min of 2e99", {X(0), O(EP_MIN), W(1)}, 2e99, 1e99, 0},
      {"max of -5e99", {X(0), O(EP_MAX), W(1)}, -5e99, -1e99, 0},
      {"avg (1, 2, 6)", {K(1), K(2), X(0), O(EP_AVG), W(3)}, 6, 3, 0},
      {"sum (1, 2, 6)", {K(1), K(2), X(0), O(EP_SUM), W(3)}, 6, 9, 0},
      {"npv (0.1, 100, 100)", {X(0), K(100), K(100), O(EP_NPV), W(3)}, 0.1,
       100 / 1.1 + 100 / 1.21, 0},
      {"npv of the rate alone", {X(0), O(EP_NPV), W(1)}, 0.1, 0, 0},
      {"npv at the rate -1", {X(0), K(100), O(EP_NPV), W(2)}, -1, kB, 11},
      {"npv at a rate within the tolerance of -1", {X(0), K(100), K(5), O(EP_NPV), W(3)},
       -1 + 1e-15, kB, 11},
      {"vand (2, 3)", {K(2), X(0), O(EP_VAND), W(2)}, 3, 1, 0},
      {"vand of 2 alone", {X(0), O(EP_VAND), W(1)}, 2, 2, 0},
      {"vand (2, 3, 0)", {K(2), K(3), X(0), O(EP_VAND), W(3)}, 0, 0, 0},
      {"vor (0, 0, -1)", {K(0), K(0), X(0), O(EP_VOR), W(3)}, -1, 0, 0},
      {"vor (0, 4, 0)", {K(0), X(0), K(0), O(EP_VOR), W(3)}, 4, 1, 0},
      // vector operators
      {"sumprod 3 x 2", cat({nums({1, 2, 3, 4, 5}), {X(0), O(EP_SUMPROD), W(3), W(2)}}), 6, 32,
       0},
      {"sumprod 3 x 1", {K(1), K(2), X(0), O(EP_SUMPROD), W(3), W(1)}, 3, 6, 0},
      {"sumif c = 2", cat({{X(0)}, nums({1, 2, 2, 10, 20, 30}), {O(EP_SUMIF), W(3)}}), 2, 50, 0},
      {"sumif without a match", cat({{X(0)}, nums({1, 2, 2, 10, 20, 30}), {O(EP_SUMIF), W(3)}}),
       7, 0, 0},
      {"vlookup exact, first match",
       cat({{X(0)}, nums({1, 2, 2, 10, 20, 30}), {O(EP_VLOOKUP), W(3), W(0)}}), 2, 20, 0},
      {"vlookup exact, no match",
       cat({{X(0)}, nums({1, 2, 2, 10, 20, 30}), {O(EP_VLOOKUP), W(3), W(0)}}), 5, kB, 11},
      {"vlookup ranges 2.5", cat({{X(0)}, nums({1, 2, 3, 10, 20, 30}), {O(EP_VLOOKUP), W(3), W(1)}}),
       2.5, 20, 0},
      {"vlookup ranges 0.5", cat({{X(0)}, nums({1, 2, 3, 10, 20, 30}), {O(EP_VLOOKUP), W(3), W(1)}}),
       0.5, kB, 11},
      {"vlookup ranges 7", cat({{X(0)}, nums({1, 2, 3, 10, 20, 30}), {O(EP_VLOOKUP), W(3), W(1)}}),
       7, 30, 0},
      {"vlookup ranges 3", cat({{X(0)}, nums({1, 2, 3, 10, 20, 30}), {O(EP_VLOOKUP), W(3), W(1)}}),
       3, 30, 0},
      {"vlookup of one element", {X(0), K(4), K(9), O(EP_VLOOKUP), W(1), W(0)}, 4, 9, 0},
      {"vlookup flag 2", cat({{X(0)}, nums({1, 10}), {O(EP_VLOOKUP), W(1), W(2)}}), 1, nan,
       2065},
      // operand checks
      {"if with two entries", {X(0), K(5), O(EP_IF)}, 1, nan, 2065},
      {"atan2 with one entry", {X(0), O(EP_ATAN2)}, 1, nan, 2065},
      {"sqrt on an empty stack", {O(EP_SQRT)}, 1, nan, 2065},
      {"not on an empty stack", {O(EP_NOT)}, 1, nan, 2065},
      {"ltoreq with one entry", {X(0), O(EP_LTOREQ)}, 1, nan, 2065},
      {"sum of 0 operands", {X(0), O(EP_SUM), W(0)}, 1, nan, 2065},
      {"avg of -1 operands", {X(0), O(EP_AVG), W(-1)}, 1, nan, 2065},
      {"min of 0 operands", {X(0), O(EP_MIN), W(0)}, 1, nan, 2065},
      {"max of 0 operands", {X(0), O(EP_MAX), W(0)}, 1, nan, 2065},
      {"npv of 0 operands", {X(0), O(EP_NPV), W(0)}, 1, nan, 2065},
      {"vand of 0 operands", {X(0), O(EP_VAND), W(0)}, 1, nan, 2065},
      {"vor of -5 operands", {X(0), O(EP_VOR), W(-5)}, 1, nan, 2065},
      {"sum over more entries than the stack", {X(0), K(1), O(EP_SUM), W(3)}, 1, nan, 2065},
      {"sum without its count", {X(0), K(1), O(EP_SUM)}, 1, nan, 2065},
      {"sumprod of length 0", {X(0), O(EP_SUMPROD), W(0), W(1)}, 1, nan, 2065},
      {"sumprod of 0 vectors", {X(0), O(EP_SUMPROD), W(1), W(0)}, 1, nan, 2065},
      {"sumprod over too few entries", {X(0), K(1), O(EP_SUMPROD), W(2), W(2)}, 1, nan, 2065},
      {"sumprod without its second word", {X(0), O(EP_SUMPROD), W(1)}, 1, nan, 2065},
      {"sumif of 0", {X(0), O(EP_SUMIF), W(0)}, 1, nan, 2065},
      {"sumif over too few entries", {X(0), K(1), O(EP_SUMIF), W(1)}, 1, nan, 2065},
      {"vlookup of 0", {X(0), O(EP_VLOOKUP), W(0), W(0)}, 1, nan, 2065},
      {"vlookup without its flag", {X(0), K(1), K(2), O(EP_VLOOKUP), W(1)}, 1, nan, 2065},
      // a constant far below the smallest double
      {"10 ^ -400", {K(10), K(-400), O(EP_POWER), X(0), O(EP_PLUS)}, 1, 1, 0},
  };
  for (const EdgeCase& c : cases) {
    set(c.row);
    // Only column 0 varies between cases. The other two hold arbitrary numbers that no row of this
    // table reads.
    const double x[kCols] = {c.x0, 0.5, 0.25};
    // A sentinel that no case expects, so a step that returns without writing can be told from one
    // that wrote its result.
    double v = -7;
    EXPECT_EQ(value(x, &v), c.code) << c.what;
    // Codes 0 and 11 both promise a written value. For the remaining codes the sentinel must
    // survive.
    if (c.code == 0 || c.code == 11) {
      if (!std::isnan(c.expected)) {
        // Zero leaves no room for a relative tolerance, and at 1e30 a relative 1e-12 would let an
        // error of 1e18 pass. Both are therefore compared exactly, as are the clamps at 1e99 and
        // DBL_MAX.
        if (c.expected == 0.0 || std::fabs(c.expected) >= 1e30) {
          EXPECT_EQ(v, c.expected) << c.what;
        } else {
          // The tolerance is relative: the expected 3 of log 1000 may be off by 3e-12.
          EXPECT_NEAR(v, c.expected, 1e-12 * std::fabs(c.expected)) << c.what;
        }
      }
    } else {
      // A refused row must leave the caller's result as it was.
      EXPECT_EQ(v, -7) << c.what;
    }
  }
}

// ------------------------------------------- derivatives and intervals

// The user function of the tests: a0^2 * a1 + sin(a_last) (a1 = 1 when
// there is one argument). It counts its calls and fails where the user data
// says.
struct UserData {
  // Counts failing calls too. The tests set it back to 0 before each phase whose calls they count.
  int calls = 0;
  // Both limits default to values far outside the arguments used here, so the function succeeds
  // until a test narrows the window. The comparisons are strict: an argument equal to a limit
  // still succeeds.
  double failAbove = 1e300;  // fails when the first argument exceeds this
  double failBelow = -1e300;  // ... or falls below this
};

// The data pointer is the UserData handed to QVsetUsercalc. For the arguments (2, 5) the result is
// 4 * 5 + sin(5). With one argument the last is also the first, which gives a0^2 + sin(a0).
int user_function(QuorvModel*, int n, double* args, void* data, double* result) {
  auto* u = static_cast<UserData*>(data);
  ++u->calls;
  // A nonzero return reports the failure. The result is not written in that case, so the caller
  // has to supply its own value.
  if (args[0] > u->failAbove || args[0] < u->failBelow) return 1;
  *result = args[0] * args[0] * (n > 1 ? args[1] : 1.0) + std::sin(args[n - 1]);
  return 0;
}

// A row used for both the derivative and the interval tests. It has to be smooth around the point
// (0.7, 1.3, -0.4), since a jump between the two sides of a difference would spoil the quotient.
struct SmoothCase {
  const char* what;
  Expr row;
};

// x0 * x1 and other small inner terms, so that every operator is also
// differentiated through a computed operand.
Expr mul(int a, int b) { return {X(a), X(b), O(EP_MULTIPLY)}; }
// These fragments leave one computed entry on the stack, so cat can place them wherever a single
// operand is expected.
Expr add(int a, int b) { return {X(a), X(b), O(EP_PLUS)}; }

// The operands stay inside each domain at (0.7, 1.3, -0.4): sqrt and acosh get 0.7 + 1.3 = 2, ln
// gets 0.9, atanh 0.3 and acos -0.6. mod takes 6.5 by 0.7, remainder 0.2, away from its jump. In
// the exact matches the key and the matching element are both 2 * x1, so moving x1 moves them
// together and the match holds. The range lookups keep the key off the breakpoints: x0 + x1 = 2
// lies between the starts 1.5 and 3. Keep these margins when adding a row or moving the point.
std::vector<SmoothCase> smooth_rows() {
  return {
      {"abs", cat({mul(2, 1), {O(EP_ABS)}})},
      {"sqrt", cat({add(0, 1), {O(EP_SQRT)}})},
      {"sqr", {X(0), X(2), O(EP_MINUS), O(EP_SQR)}},
      {"log", cat({mul(1, 0), {O(EP_LOG)}})},
      {"ln", cat({add(1, 2), {O(EP_LN)}})},
      {"logx", {X(1), O(EP_LOGX)}},
      {"lnx", cat({mul(0, 1), {O(EP_LNX)}})},
      {"sin", cat({mul(0, 1), {O(EP_SIN)}})},
      {"cos", cat({add(0, 2), {O(EP_COS)}})},
      {"tan", cat({mul(0, 1), {O(EP_TAN)}})},
      {"atan", cat({mul(2, 1), {O(EP_ATAN)}})},
      {"asin", cat({mul(0, 2), {O(EP_ASIN)}})},
      {"acos", {X(0), X(1), O(EP_MINUS), O(EP_ACOS)}},
      {"sinh", cat({add(1, 2), {O(EP_SINH)}})},
      {"cosh", cat({mul(0, 2), {O(EP_COSH)}})},
      {"tanh", cat({mul(1, 0), {O(EP_TANH)}})},
      {"asinh", cat({mul(2, 1), {O(EP_ASINH)}})},
      {"acosh", cat({add(1, 0), {O(EP_ACOSH)}})},
      {"atanh", cat({add(0, 2), {O(EP_ATANH)}})},
      {"exp", cat({mul(0, 1), {O(EP_EXP)}})},
      {"atan2 of (x0, x2)", {X(0), X(2), O(EP_ATAN2)}},
      {"atan2 in the second quadrant", {X(2), X(1), O(EP_MINUS), X(0), O(EP_ATAN2)}},
      {"logb", {X(1), X(0), K(1), O(EP_PLUS), O(EP_LOGB)}},
      {"mod", {X(1), K(5), O(EP_MULTIPLY), X(0), O(EP_MOD)}},
      {"gthan", {X(0), X(1), O(EP_GTHAN), X(0), O(EP_PLUS)}},
      {"lthan", {X(0), X(1), O(EP_LTHAN), X(1), O(EP_MULTIPLY)}},
      {"equal", {X(0), X(1), O(EP_EQUAL), X(2), O(EP_PLUS)}},
      {"not_equal", {X(0), X(1), O(EP_NOT_EQUAL), X(2), O(EP_MULTIPLY)}},
      {"ltoreq", {X(0), X(1), O(EP_LTOREQ), X(2), O(EP_MULTIPLY)}},
      {"gtoreq", {X(0), X(1), O(EP_GTOREQ), X(2), O(EP_PLUS)}},
      {"not", {X(0), O(EP_NOT), X(1), O(EP_PLUS)}},
      {"if on a comparison",
       cat({{X(0), X(2), O(EP_GTHAN)}, mul(0, 1), {X(2), O(EP_SIN), O(EP_IF)}})},
      {"if on a constant 0", cat({{K(0), X(0)}, mul(1, 2), {O(EP_IF)}})},
      {"user of three columns", {X(0), X(1), X(2), O(EP_USER), W(3)}},
      {"user of a column and a constant", {X(0), K(5), O(EP_USER), W(2)}},
      {"user of one computed operand", cat({mul(0, 1), {O(EP_USER), W(1)}})},
      {"sum", cat({{X(0)}, mul(1, 2), {K(3), O(EP_SUM), W(3)}})},
      {"avg", cat({{X(0)}, mul(1, 2), {X(0), O(EP_SIN), O(EP_AVG), W(3)}})},
      {"min", {X(0), X(1), X(2), O(EP_MIN), W(3)}},
      {"max", cat({mul(0, 1), {X(1), O(EP_MAX), W(2)}})},
      {"npv", cat({{X(0), K(0.5), O(EP_MINUS), X(1)}, mul(2, 1), {K(7), O(EP_NPV), W(4)}})},
      {"npv of one cash flow", cat({{X(0)}, mul(1, 2), {O(EP_NPV), W(2)}})},
      {"sumprod over computed operands",
       cat({mul(0, 1), {X(2), X(0), O(EP_SIN)}, add(1, 2), {O(EP_SUMPROD), W(2), W(2)},
            {X(0), O(EP_PLUS)}})},
      {"sumprod of three vectors",
       cat({{X(0), X(1), X(2)}, mul(0, 2), {K(2), X(1), O(EP_SUMPROD), W(2), W(3)}})},
      {"sumif over computed operands",
       cat({{X(1), K(2), O(EP_MULTIPLY), X(1), K(2), O(EP_MULTIPLY), K(5), X(0)},
            mul(2, 0), {O(EP_SUMIF), W(2), X(2), O(EP_MULTIPLY)}})},
      {"sumif with constant elements",
       cat({{K(2), K(2), X(1), K(2)}, mul(0, 1), {X(2), X(0), O(EP_SIN), O(EP_SUMIF), W(3)}})},
      {"vlookup exact over computed operands",
       cat({{X(1), K(2), O(EP_MULTIPLY), K(1), X(1), K(2), O(EP_MULTIPLY), K(4), X(0)}, mul(2, 1),
            {X(0), O(EP_EXP), O(EP_VLOOKUP), W(3), W(0)}, {X(0), O(EP_MULTIPLY)}})},
      {"vlookup by ranges",
       cat({add(0, 1), {K(1), K(1.5), K(3), X(2)}, mul(0, 1),
            {K(7), O(EP_VLOOKUP), W(3), W(1), X(1), O(EP_PLUS)}})},
      {"vlookup by ranges, last value",
       cat({add(0, 1), {K(1), K(1.5), X(2)}, mul(0, 1), {O(EP_VLOOKUP), W(2), W(1)}})},
      {"lookup alone", {X(1), K(0), K(1.1), K(2), X(0), X(2), X(1), O(EP_VLOOKUP), W(3), W(1)}},
      {"a lookup inside a product",
       cat({mul(0, 1), {X(1), K(0), K(1.1), K(2), X(0), X(2), X(1), O(EP_VLOOKUP), W(3), W(1)},
            {O(EP_MULTIPLY), X(2), O(EP_COS), O(EP_MULTIPLY)}})},
  };
}

// Runs every smooth row through the forward and tape submodes. The comparison operators fit in
// although their slopes are smoothed: at 0.6 apart the slope of equal is about 240 * exp(-72), too
// small to be seen beside a difference of 0.
TEST_F(Ops, ForwardAndTapeDerivativesMatchCentralDifferences) {
  UserData user;
  // Must come before the loop, because the rows with EP_USER end in code 2056 while no function is
  // installed.
  ASSERT_EQ(QVsetUsercalc(model_, user_function, &user), 0);
  // The point for which smooth_rows was laid out. Other coordinates could move a row out of its
  // domain or onto a switch.
  const double x[kCols] = {0.7, 1.3, -0.4};
  for (const SmoothCase& c : smooth_rows()) {
    set(c.row);
    expect_slopes_match_differences(c.what, x);
  }
}

// Takes the same rows over boxes around the same point, so an interval rule that is too narrow
// shows up as a value outside its bounds.
TEST_F(Ops, IntervalsHoldTheRowAtPointsOfTheBox) {
  UserData user;
  ASSERT_EQ(QVsetUsercalc(model_, user_function, &user), 0);
  const double x[kCols] = {0.7, 1.3, -0.4};
  // Radius 0 makes lower and upper bounds equal, the degenerate box. At 0.2 the columns span about
  // [0.5, 0.9], [1.1, 1.5] and [-0.6, -0.2], which still keeps the arguments of ln, acosh and
  // atanh inside their domains.
  for (double r : {0.0, 0.05, 0.2}) {
    const double lo[kCols] = {x[0] - r, x[1] - r, x[2] - r};
    const double hi[kCols] = {x[0] + r, x[1] + r, x[2] + r};
    for (const SmoothCase& c : smooth_rows()) {
      set(c.row);
      expect_interval_holds(c.what, lo, hi);
    }
  }
}

// ------------------------------------------------ derivative edges

struct SlopeCase {
  const char* what;
  Expr row;
  double x0;
  double x1;
  // Column along which the forward derivative is taken. It also selects the entry of the tape
  // gradient that is compared with it.
  int column;
  double derivative;  // forward, along the column
  // Expected from both the forward and the tape submode.
  int code;
};

// Covers points where a central difference is of no use: infinite slopes, ties, switches and
// domain errors. The expected slopes are therefore written out in closed form.
TEST_F(Ops, DerivativesAtSingularPointsAndSwitches) {
  // The comparisons get a smoothed slope of the form d / 0.0025 * exp(-d^2 / 0.005). With d = 0.05
  // this is 20 * exp(-0.5), about 12.13. The sign is negative because raising b works against a >
  // b.
  const double g0 = -20.0 * std::exp(-0.5);  // the order slope at a = b
  // Some expected slopes worked through: mod (-7, 3) is -7 + 2 * 3 = -1, so along the divisor the
  // slope is 2. sqrt of 2 * x0 at -2 multiplies the inner slope 2 by 1e30. The conditional at 0.5
  // has constant branches along x0, so only the switch term is left, with k = 7 - 3 = 4 times the
  // smoothed slope of the condition. For max with equal operands the first of them takes the whole
  // slope.
  const SlopeCase cases[] = {
      {"sqrt at 0 takes the slope 1e15", {X(0), O(EP_SQRT)}, 0, 0, 0, 1e15, 0},
      {"logx at 0 takes the slope 1e15", {X(0), O(EP_LOGX)}, 0, 0, 0, 1e15, 0},
      {"ln at 0 takes the slope 1e15", {X(0), O(EP_LN)}, 0, 0, 0, 1e15, 0},
      {"sqrt of -4 scales by 1e30", {X(0), K(2), O(EP_MULTIPLY), O(EP_SQRT)}, -2, 0, 0, 2e30, 11},
      {"atanh at 0.5", {X(0), O(EP_ATANH)}, 0.5, 0, 0, 4.0 / 3.0, 0},
      {"atanh at 1", {X(0), O(EP_ATANH)}, 1, 0, 0, kB, 0},
      {"acosh at 1", {X(0), O(EP_ACOSH)}, 1, 0, 0, kB, 0},
      {"abs at 0", {X(0), O(EP_ABS)}, 0, 0, 0, 0, 0},
      {"atan2 at the origin", {X(0), X(1), O(EP_ATAN2)}, 0, 0, 1, kB, 11},
      {"trunc along its digits", {X(0), X(1), O(EP_TRUNC)}, 3.14159, 2, 1,
       (3.14159 - 3.14) * std::log(10.0), 0},
      {"trunc along its operand", {X(0), X(1), O(EP_TRUNC)}, 3.14159, 2, 0, 1, 0},
      {"mod along its divisor", {X(0), X(1), O(EP_MOD)}, -7, 3, 1, 2, 0},
      {"gthan at a = b along b", {X(0), X(1), O(EP_GTHAN)}, 1, 1, 1, g0, 0},
      {"gthan at a = b along a", {X(0), X(1), O(EP_GTHAN)}, 1, 1, 0, -g0, 0},
      {"lthan at a = b along a", {X(0), X(1), O(EP_LTHAN)}, 1, 1, 0, g0, 0},
      {"ltoreq at a = b along a", {X(0), X(1), O(EP_LTOREQ)}, 1, 1, 0, g0, 0},
      {"gtoreq at a = b along b", {X(0), X(1), O(EP_GTOREQ)}, 1, 1, 1, g0, 0},
      {"not_equal at a = b", {X(0), X(1), O(EP_NOT_EQUAL)}, 1, 1, 0, 0, 0},
      {"equal 0.01 apart", {X(0), X(1), O(EP_EQUAL)}, 1.01, 1, 1,
       (0.01 / 0.0025) * std::exp(-0.0001 / 0.005), 0},
      {"and: b da + a db", {X(0), X(1), O(EP_AND)}, 2, -3, 0, -3, 0},
      {"or: da + db", {X(0), X(1), O(EP_OR)}, -2, -3, 1, 1, 0},
      {"not", {X(0), O(EP_NOT)}, 2, 0, 0, 0, 0},
      {"if: u da + (1 - u) db + k du", {X(0), X(1), K(3), O(EP_IF)}, 0.5, 7, 0,
       4 * (0.05 / 0.0025) * std::exp(-0.5), 0},
      {"max (3, 7, 7) follows the second operand", {K(3), X(0), X(1), O(EP_MAX), W(3)}, 7, 7, 0,
       1, 0},
      {"max (3, 7, 7) not the third", {K(3), X(0), X(1), O(EP_MAX), W(3)}, 7, 7, 1, 0, 0},
      {"min with nothing below 1e99", {X(0), O(EP_MIN), W(1)}, 2e99, 0, 0, 0, 0},
      {"avg (1, 2, 6)", {K(1), X(0), K(6), O(EP_AVG), W(3)}, 2, 0, 0, 1.0 / 3.0, 0},
      {"npv along its rate", {X(0), K(100), K(100), O(EP_NPV), W(3)}, 0.1, 0, 0,
       -100 / 1.21 - 200 / 1.331, 0},
      {"npv along a cash flow", {X(0), K(100), X(1), O(EP_NPV), W(3)}, 0.1, 5, 1, 1 / 1.21, 0},
      {"npv at the rate -1", {X(0), K(100), O(EP_NPV), W(2)}, -1, 0, 0, kB, 11},
      {"sumprod (x, 2; 3, 4) = 3x + 8", {X(0), K(2), K(3), K(4), O(EP_SUMPROD), W(2), W(2)}, 5,
       0, 0, 3, 0},
      {"exp 710 along its operand", {X(0), O(EP_EXP)}, 710, 0, 0, DBL_MAX, 11},
  };
  for (const SlopeCase& c : cases) {
    set(c.row);
    const double x[kCols] = {c.x0, c.x1, 0};
    double v = 0;
    // Not an expected slope of any case, so a derivative left unwritten fails the comparison.
    double dv = -7;
    EXPECT_EQ(forward(c.column, x, &v, &dv), c.code) << c.what;
    // Slopes from 1e30 upwards are substitutes or scaled substitutes and are compared exactly. The
    // slope 1e15 goes through the relative branch and may differ by 1e3.
    if (c.derivative == 0.0 || std::fabs(c.derivative) >= 1e30) {
      EXPECT_EQ(dv, c.derivative) << c.what;
    } else {
      EXPECT_NEAR(dv, c.derivative, 1e-12 * std::fabs(c.derivative)) << c.what;
    }
    // The tape gives the same partial.
    double grad[kCols] = {};
    EXPECT_EQ(tape(x, &v, grad), c.code == 11 ? 11 : c.code) << c.what;
    // After an error, or with a substitute slope, only the return code of the tape run is
    // compared, not its gradient.
    if (std::fabs(c.derivative) < 1e30 && c.code == 0) {
      // fmax keeps the tolerance at 1e-12 for slopes below 1, including a slope of 0, and makes it
      // relative above that.
      EXPECT_NEAR(grad[c.column], dv, 1e-12 * std::fmax(1.0, std::fabs(dv))) << c.what;
    }
  }
}

// Reads the tape arrays directly, so it depends on their layout: the partials in scratchReals[3],
// and in tapeLinks the operand links followed by the operand count.
TEST_F(Ops, TapeRecordsOfCountedOperatorsHoldEveryOperand) {
  // avg (x0, x1, x2): one record of three partials 1/3 and the count.
  set({X(0), X(1), X(2), O(EP_AVG), W(3)});
  const double x[kCols] = {1, 2, 6};
  double v = 0;
  double grad[kCols] = {};
  ASSERT_EQ(tape(x, &v, grad), 0);
  // (1 + 2 + 6) / 3 is exact in doubles, so no tolerance is needed.
  EXPECT_EQ(v, 3);
  for (int j = 0; j < 3; ++j) {
    // Partials and links share the index j, and the operands appear in the order in which they
    // were pushed.
    EXPECT_EQ(d_->scratchReals[3].items[j], 1.0 / 3.0);
    // The operands are the plain columns 0, 1 and 2 in that order, so link j equals j.
    EXPECT_EQ(d_->tapeLinks.items[j], j);
    EXPECT_DOUBLE_EQ(grad[j], 1.0 / 3.0);
  }
  // The count sits directly behind the three links and tells how many operands the record spans.
  EXPECT_EQ(d_->tapeLinks.items[3], 3);
  // max (3, x0, x1) at x0 = x1 = 7: partial 1 for the first of the equal.
  set({K(3), X(0), X(1), O(EP_MAX), W(3)});
  const double y[kCols] = {7, 7, 0};
  ASSERT_EQ(tape(y, &v, grad), 0);
  // grad still holds the thirds of the first row, so the 1 and the 0 also show that the tape call
  // replaces the gradient instead of adding to it. Giving the slope to both equal operands would
  // double the change along x0 = x1.
  EXPECT_EQ(grad[0], 1);
  EXPECT_EQ(grad[1], 0);
}

// ---------------------------------------------------------- user function

TEST_F(Ops, UserFunctionCallsAndFailures) {
  set({X(0), K(5), O(EP_USER), W(2)});
  const double x[kCols] = {2, 0, 0};
  double v = -7;
  EXPECT_EQ(value(x, &v), 2056);  // no user function installed
  // Without a function there is no value to write, unlike a function that fails, which yields 1e30
  // further down.
  EXPECT_EQ(v, -7);

  UserData user;
  ASSERT_EQ(QVsetUsercalc(model_, user_function, &user), 0);
  ASSERT_EQ(value(x, &v), 0);
  // With a0 = 2 and a1 = 5 the value is 20 + sin(5), about 19.04.
  EXPECT_DOUBLE_EQ(v, 4 * 5 + std::sin(5.0));
  EXPECT_EQ(user.calls, 1);

  // Along x0 (the constant operand has derivative 0): three calls.
  user.calls = 0;
  double dv = 0;
  ASSERT_EQ(forward(0, x, &v, &dv), 0);
  // One call gives the value at the point and one on each side gives the difference quotient for
  // x0. The constant 5 adds no calls.
  EXPECT_EQ(user.calls, 3);
  // The exact slope is 2 * a0 * a1 = 20. The tolerance is absolute and leaves room for the error
  // of the difference quotient.
  EXPECT_NEAR(dv, 2 * 2 * 5, 1e-6);
  // Along a column the row does not use: only the call at the point.
  user.calls = 0;
  ASSERT_EQ(forward(2, x, &v, &dv), 0);
  // Both operands have derivative 0 along column 2, so no difference is needed.
  EXPECT_EQ(user.calls, 1);
  EXPECT_EQ(dv, 0);

  // One side of the difference fails: the other side's quotient.
  user.failAbove = 2.0;
  // x0 = 2 equals failAbove and passes the strict comparison, while the point above it fails. Only
  // the lower side is left for the quotient.
  ASSERT_EQ(forward(0, x, &v, &dv), 0);
  // A one-sided quotient is less accurate: for 5 * a0^2 a step h gives 20 plus or minus 5h, where
  // the two-sided one cancels that term. Hence the tolerance of 1e-5 in place of 1e-6.
  EXPECT_NEAR(dv, 20, 1e-5);
  // The upper limit is opened again before the lower one is closed. Otherwise both sides would
  // fail and this would be the next case.
  user.failAbove = 1e300;
  user.failBelow = 2.0;
  ASSERT_EQ(forward(0, x, &v, &dv), 0);
  EXPECT_NEAR(dv, 20, 1e-5);

  // Both sides fail while the point itself succeeds: a domain error, in
  // the forward and the tape submode.
  user.failBelow = 2.0 - 1e-12;
  // The window of 1e-12 around 2 is narrower than the difference step, so the point itself lies
  // inside and both neighbours fall outside.
  user.failAbove = 2.0 + 1e-12;
  EXPECT_EQ(forward(0, x, &v, &dv), 11);
  // The substitute slope is 1e30 times the operand's derivative, which is 1 along x0.
  EXPECT_EQ(dv, kB);
  double grad[kCols] = {};
  EXPECT_EQ(tape(x, &v, grad), 11);

  // The point fails: 1e30 and 11; an interval alone is [-1e30, 1e30]
  // without a call and without an error.
  user.failAbove = 1.0;
  // Opening the lower limit leaves failAbove = 1 as the only cause of failure for x0 = 2.
  user.failBelow = -1e300;
  EXPECT_EQ(value(x, &v), 11);
  EXPECT_EQ(v, kB);
  user.calls = 0;
  // Along x0 the box reaches from 0 to 3 and so includes points at which the function would fail.
  // The interval must not depend on that.
  const double lo[kCols] = {0, 0, 0};
  const double hi[kCols] = {3, 3, 3};
  double il = 0;
  double iu = 0;
  EXPECT_EQ(box(lo, hi, &il, &iu), 0);
  EXPECT_EQ(il, -kB);
  EXPECT_EQ(iu, kB);
  EXPECT_EQ(user.calls, 0);

  // The analysis of constant operands gives 0 without calling.
  set({K(1), K(5), O(EP_USER), W(2)});
  int32_t cls = -1;
  double a = -7;
  EXPECT_EQ(analyse(0, &cls, &a), 0);
  // A call with (1, 5) would succeed and give 5 + sin(5), about 4.04. The 0 is thus the
  // placeholder of the analysis, and the call count confirms it.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(cls, 0);
  EXPECT_EQ(user.calls, 0);
}

// --------------------------------------------------------------- analysis

// The node pool after an analysis: every node is free or in entry 0's
// chains (counted through both levels), none twice.
struct AnalysisCase {
  const char* what;
  Expr row;
  // Nonzero turns on tracking of the quadratic form. Entry 0 then owns a second chain, which the
  // test must count and release as well.
  int quadCheck;
  // Expected class of the row. Without tracking, 0 is linear and 1 nonlinear. With tracking, a
  // square or product of linear terms gives 2, and a row that goes beyond that gives 3.
  int cls;
  // The constant part of the row, such as 5 / 1.21 for the 5 inside the second cash flow of npv
  // (0.1, x0, 2 x1 + 5).
  double constant;
  // Listed in the order of the chain, which the test compares position by position. In these cases
  // the columns fall, so x1 stands before x0.
  std::vector<std::vector<double>> chain;  // (column, coefficient, mark); coefficient of a
                                          // nonlinear node not checked
};

// Analyses each row, compares its class, constant and chain, then accounts for every node of the
// pool. The rows show that an operator over constants folds into a number, and that a constant
// condition or key passes on the form of the chosen branch or value alone.
TEST_F(Ops, AnalysisOfTheOperators) {
  UserData user;
  ASSERT_EQ(QVsetUsercalc(model_, user_function, &user), 0);
  const AnalysisCase cases[] = {
      {"sqrt x0", {X(0), O(EP_SQRT)}, 0, 1, 0, {{0, 1, 1}}},
      {"sqrt x0 under tracking", {X(0), O(EP_SQRT)}, 1, 3, 0, {{0, 1, 1}}},
      {"sqrt 4 + x0", {K(4), O(EP_SQRT), X(0), O(EP_PLUS)}, 0, 0, 2, {{0, 1, 0}}},
      {"sqr (x0 + 2 x1)", {X(0), X(1), K(2), O(EP_MULTIPLY), O(EP_PLUS), O(EP_SQR)}, 1, 2, 0,
       {{1, 1, 1}, {0, 1, 1}}},
      {"sqr x0 after sin x1", {X(1), O(EP_SIN), X(0), O(EP_SQR), O(EP_PLUS)}, 1, 3, 0,
       {{1, 1, 1}, {0, 1, 1}}},
      {"10 ^ -400 + x0", {K(10), K(-400), O(EP_POWER), X(0), O(EP_PLUS)}, 0, 0, 0, {{0, 1, 0}}},
      {"atan2 (x0, 1)", {X(0), K(1), O(EP_ATAN2)}, 0, 1, 0, {{0, 1, 1}}},
      {"mod of constants", {K(7), K(3), O(EP_MOD), X(2), O(EP_PLUS)}, 0, 0, 1, {{2, 1, 0}}},
      {"if 0 passes its second branch", cat({{K(0), X(0), X(1), K(2), O(EP_MULTIPLY), O(EP_IF)}}),
       0, 0, 0, {{1, 2, 0}}},
      {"if 1 passes a product's form",
       cat({{K(1)}, mul(0, 1), {X(2), O(EP_IF)}}), 1, 2, 0, {{1, 1, 1}, {0, 1, 1}}},
      {"if on a column", {X(2), X(0), X(1), O(EP_IF)}, 0, 1, 0, {{2, 1, 1}, {1, 1, 1}, {0, 1, 1}}},
      {"x0 > 1", {X(0), K(1), O(EP_GTHAN)}, 0, 1, 0, {{0, 1, 1}}},
      {"1 > 2 + x0", {K(1), K(2), O(EP_GTHAN), X(0), O(EP_PLUS)}, 0, 0, 0, {{0, 1, 0}}},
      {"x0 <> x1", {X(0), X(1), O(EP_NOT_EQUAL)}, 0, 1, 0, {{1, 1, 1}, {0, 1, 1}}},
      {"not x1", {X(1), O(EP_NOT)}, 0, 1, 0, {{1, 1, 1}}},
      {"min of x0 alone", {X(0), O(EP_MIN), W(1)}, 0, 0, 0, {{0, 1, 0}}},
      {"min (x0, x1)", {X(0), X(1), O(EP_MIN), W(2)}, 0, 1, 0, {{1, 1, 1}, {0, 1, 1}}},
      {"max of constants", {K(1), K(4), O(EP_MAX), W(2), X(1), O(EP_PLUS)}, 0, 0, 4, {{1, 1, 0}}},
      {"avg (x0, x1, 4)", {X(0), X(1), K(4), O(EP_AVG), W(3)}, 0, 0, 4.0 / 3,
       {{1, 1.0 / 3, 0}, {0, 1.0 / 3, 0}}},
      {"avg (x0 x1, x2)", cat({mul(0, 1), {X(2), O(EP_AVG), W(2)}}), 1, 2, 0,
       {{2, 0.5, 0}, {1, 1, 1}, {0, 1, 1}}},
      {"npv (0.1, x0, 2 x1 + 5)",
       {K(0.1), X(0), X(1), K(2), O(EP_MULTIPLY), K(5), O(EP_PLUS), O(EP_NPV), W(3)}, 0, 0,
       5 / 1.21, {{1, 2 / 1.21, 0}, {0, 1 / 1.1, 0}}},
      {"npv of a rate x0", {X(0), K(1), X(1), O(EP_NPV), W(3)}, 0, 1, 0, {{1, 1, 1}, {0, 1, 1}}},
      {"npv of a rate x0 alone", {X(0), O(EP_NPV), W(1)}, 0, 1, 0, {{0, 1, 1}}},
      {"user (x0, 5)", {X(0), K(5), O(EP_USER), W(2)}, 0, 1, 0, {{0, 1, 1}}},
      {"vand (x0, 1)", {X(0), K(1), O(EP_VAND), W(2)}, 0, 1, 0, {{0, 1, 1}}},
      {"sumprod (x0, x1; 2, 3)", {X(0), X(1), K(2), K(3), O(EP_SUMPROD), W(2), W(2)}, 0, 0, 0,
       {{1, 3, 0}, {0, 2, 0}}},
      {"sumif (2; 1, 2; x0, x1)", {K(2), K(1), K(2), X(0), X(1), O(EP_SUMIF), W(2)}, 0, 0, 0,
       {{1, 1, 0}}},
      {"sumif (x2; 1, 2; x0, x1)", {X(2), K(1), K(2), X(0), X(1), O(EP_SUMIF), W(2)}, 0, 1, 0,
       {{2, 1, 1}, {1, 1, 1}, {0, 1, 1}}},
      {"vlookup (2; 1, 2; x0, 3 x1)",
       {K(2), K(1), K(2), X(0), X(1), K(3), O(EP_MULTIPLY), O(EP_VLOOKUP), W(2), W(0)}, 0, 0, 0,
       {{1, 3, 0}}},
      {"vlookup by ranges (7; 1, 2; x0, x1 + 4)",
       {K(7), K(1), K(2), X(0), X(1), K(4), O(EP_PLUS), O(EP_VLOOKUP), W(2), W(1)}, 0, 0, 4,
       {{1, 1, 0}}},
      {"vlookup (x2; 1, 2; x0, x1)", {X(2), K(1), K(2), X(0), X(1), O(EP_VLOOKUP), W(2), W(0)}, 0,
       1, 0, {{2, 1, 1}, {1, 1, 1}, {0, 1, 1}}},
  };
  // All cases share one node pool, so each pass has to hand back its nodes before the next
  // analysis.
  for (const AnalysisCase& c : cases) {
    set(c.row);
    // Neither this -1 nor the -7 below is an expected result, so outputs left unset are noticed.
    int32_t cls = -1;
    double v = -7;
    ASSERT_EQ(analyse(c.quadCheck, &cls, &v), 0) << c.what;
    EXPECT_EQ(cls, c.cls) << c.what;
    EXPECT_NEAR(v, c.constant, 1e-14) << c.what;
    const auto chain = chain0();
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // k.
    ASSERT_EQ(chain.size(), c.chain.size()) << c.what;
    for (size_t k = 0; k < chain.size(); ++k) {
      EXPECT_EQ(chain[k][0], c.chain[k][0]) << c.what << " node " << k;
      EXPECT_EQ(chain[k][2], c.chain[k][2]) << c.what << " node " << k;
      // A mark of 0 means the column enters linearly, and only then does the coefficient carry
      // meaning for the row.
      if (c.chain[k][2] == 0) {
        EXPECT_NEAR(chain[k][1], c.chain[k][1], 1e-14) << c.what;
      }
    }
    // Every node is free or held by entry 0, once.
    int32_t held = chain_nodes(d_->scratchInts[2].items[0]);
    if (c.quadCheck != 0) {
      // The quadratic chain has two levels: each node on chainNext counts once and carries a
      // subchain of its own, headed in chainMark. Skipping the second level would make its nodes
      // look lost.
      for (int32_t k = d_->scratchInts[3].items[0]; k >= 0; k = d_->chainNext.items[k])
        held += 1 + chain_nodes(d_->chainMark.items[k]);
    }
    // A sum below the capacity means a node was lost, and a sum above it means one was counted in
    // two places.
    EXPECT_EQ(free_nodes() + held, d_->chainNext.capacity) << c.what;
    // Give entry 0's chains back for the next row.
    executenlp_release_chain(d_->scratchInts[2].items[0], &d_->nodeFreeHead,
                             d_->chainNext.items);
    // The head still names a node that is now on the free list. Resetting it to -1 marks the chain
    // as empty, so the nodes cannot be walked or released a second time.
    d_->scratchInts[2].items[0] = -1;
    if (c.quadCheck != 0) {
      // The quadratic chain needs its own release function because the subchains have to go back
      // along with the nodes that carry them.
      executenlp_release_quad_chain(d_, d_->scratchInts[3].items[0]);
      d_->scratchInts[3].items[0] = -1;
    }
  }
  // Holds over the whole table: the structure of a user row follows from its operands without
  // evaluating the function.
  EXPECT_EQ(user.calls, 0);
  // An exponential of a constant beyond the doubles stops the analysis.
  set({K(710), O(EP_EXP), X(0), O(EP_PLUS)});
  int32_t cls = -1;
  // exp(710) exceeds the largest double, whose logarithm is about 709.78, and as a constant it
  // would enter the row's constant part. The underflow of 10 ^ -400 in the table is harmless by
  // contrast and counts as 0.
  EXPECT_EQ(analyse(0, &cls), 11);
}

// ------------------------------------------------------- interval clamps

TEST_F(Ops, IntervalsOfTruthAndClampsOfRootsAndLogarithms) {
  const double lo[kCols] = {0, 0, 0};
  // Column 0 reaches up to the model's infinity for the root. Columns 1 and 2 stay in [0, 1], with
  // the lower end at the singular point of the logarithms.
  const double hi[kCols] = {1e30, 1, 1};
  double il = 0;
  double iu = 0;
  set({O(EP_TRUE)});
  ASSERT_EQ(box(lo, hi, &il, &iu), 0);
  EXPECT_EQ(il, 1);
  EXPECT_EQ(iu, 1);
  set({X(1), K(0.5), O(EP_GTHAN)});
  ASSERT_EQ(box(lo, hi, &il, &iu), 0);
  // x1 in [0, 1] lies on both sides of 0.5, so both truth values are possible and the interval has
  // to hold 0 and 1.
  EXPECT_EQ(il, 0);
  EXPECT_EQ(iu, 1);

  // sqrt over [0, 1e30]: 1e15 without the clamp, the model's infinity with
  // the full clamp of the global mode 2.
  set({X(0), O(EP_SQRT)});
  ASSERT_EQ(box(lo, hi, &il, &iu), 0);
  // The root of 1e30 is 1e15, and the tolerance of 1e3 is a relative 1e-12.
  EXPECT_NEAR(iu, 1e15, 1e3);
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_GOP_OPT_MODE, 2), 0);
  ASSERT_EQ(box(lo, hi, &il, &iu), 0);
  EXPECT_EQ(iu, 1e30);
  // ln over [0, 1] under the mode -2 (set by the global optimizer on its
  // working models): the floor ln(1e-30) for the lower bound.
  ASSERT_NE(model_->GOPPam, nullptr);
  // Written straight into the parameter block, which the assertion above has shown to exist. The
  // value stays in force for both logarithm rows until the mode is set to 2 again.
  model_->GOPPam->opt_model_mode = -2;
  set({X(1), O(EP_LN)});
  ASSERT_EQ(box(lo, hi, &il, &iu), 0);
  // ln(1e-30) = -30 * ln(10), about -69.08. The base 10 logarithm of the same floor is the -30
  // expected below.
  EXPECT_EQ(il, -69.07755278982137);
  set({X(1), O(EP_LOG)});
  ASSERT_EQ(box(lo, hi, &il, &iu), 0);
  EXPECT_EQ(il, -30);
  // ... and -1e30 with the mode 2.
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_GOP_OPT_MODE, 2), 0);
  ASSERT_EQ(box(lo, hi, &il, &iu), 0);
  // The row is still the base 10 logarithm of x1. Only the mode has changed since the bound of
  // -30.
  EXPECT_EQ(il, -1e30);
}

// The same row without a match runs through every submode. Only the plain value reports 11, while
// the others write the same 1e30 and return 0.
TEST_F(Ops, LookupDefaultIsAnErrorOnlyInAPlainValue) {
  // No element equals the key: the default 1e30.
  set({X(0), K(1), K(2), X(1), X(2), O(EP_VLOOKUP), W(2), W(0)});
  // The key 5 matches neither 1 nor 2. The values 3 and 4 are there to show that none of them is
  // picked.
  const double x[kCols] = {5, 3, 4};
  double v = 0;
  EXPECT_EQ(value(x, &v), 11);
  EXPECT_EQ(v, kB);
  double dv = -7;
  EXPECT_EQ(forward(1, x, &v, &dv), 0);
  EXPECT_EQ(v, kB);
  double grad[kCols] = {};
  EXPECT_EQ(tape(x, &v, grad), 0);
  EXPECT_EQ(v, kB);
  // Both bounds equal the point, so the interval must shrink to the single default value.
  const double lo[kCols] = {5, 3, 4};
  const double hi[kCols] = {5, 3, 4};
  double il = 0;
  double iu = 0;
  // One direct call asks for the value and the interval together. It returns 0 although the value
  // written is the default, which differs from the plain evaluation above.
  EXPECT_EQ(QVexecuteInstruct(model_, 3, 1, 0, 0, 0, 0, x, lo, hi, &v, nullptr, &il, &iu), 0);
  EXPECT_EQ(v, kB);
  EXPECT_EQ(il, kB);
  EXPECT_EQ(iu, kB);
}

// ------------------------------------------------------------- strings

TEST_F(Ops, StringsCompareButMixOnlyIllegally) {
  // String 0 stands for 7 and string 1 for 9, so string 0 compares as less than string 1. The
  // table must be loaded before a row refers to these indices.
  const double strings[] = {7.0, 9.0};
  ASSERT_EQ(loadnlp_set_string_values(model_, 2, strings), 0);
  // Each push is followed by a word holding the string's index: {s0, W(1)} pushes string 1,
  // despite the name of the token.
  const Tok s0 = O(EP_PUSH_STR);
  // The value is expected for every code. String 0 against the number 7 compares as equal and
  // gives 1 with code 2058, and string 1 plus 2 gives 9 + 2 = 11. In a conditional the type of the
  // branch not taken does not matter.
  const struct {
    const char* what;
    Expr row;
    double value;
    int code;
  } cases[] = {
      {"two strings compare", {s0, W(0), s0, W(1), O(EP_LTHAN)}, 1, 0},
      {"a string equals itself", {s0, W(1), s0, W(1), O(EP_EQUAL)}, 1, 0},
      {"inline comparison of strings", {s0, W(1), s0, W(0), O(EP_GTOREQ)}, 1, 0},
      {"a string and a number compare illegally", {s0, W(0), K(7), O(EP_EQUAL)}, 1, 2058},
      {"logic of strings", {s0, W(0), s0, W(1), O(EP_AND)}, 1, 2058},
      {"a string branch taken", {K(1), s0, W(1), K(3), O(EP_IF)}, 9, 2058},
      {"a string branch not taken", {K(0), s0, W(1), K(3), O(EP_IF)}, 3, 0},
      {"a string condition", {s0, W(1), K(2), K(3), O(EP_IF)}, 2, 2058},
      {"a string in a sum", {s0, W(1), K(2), O(EP_SUM), W(2)}, 11, 2058},
      {"a string in an exponential", {s0, W(0), O(EP_EXP)}, std::exp(7.0), 2058},
      {"a string argument of atan2", {s0, W(0), K(1), O(EP_ATAN2)}, std::atan2(1.0, 7.0), 2058},
      {"a string looked up by strings",
       {s0, W(1), s0, W(0), s0, W(1), K(10), K(20), O(EP_VLOOKUP), W(2), W(0)}, 20, 0},
  };
  // No row of this table reads a column, so the point has no influence.
  const double x[kCols] = {0, 0, 0};
  for (const auto& c : cases) {
    set(c.row);
    double v = 0;
    EXPECT_EQ(value(x, &v), c.code) << c.what;
    EXPECT_DOUBLE_EQ(v, c.value) << c.what;
  }
}


}  // namespace
