// Interpreter steps of the statistical, financial and special functions:
// values and codes at their edges (counted and stopping domain errors), the
// forward and tape derivatives against central differences for every
// family, the finite limits of the present values at rate 0, the intervals
// of the rows over boxes, and the analysis of rows that use them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/nlp/opmath.h"
#include "clib/nlp/opmath_dist.h"
#include "executenlp_fixture.h"
#include "quorv.h"

namespace {

using namespace opstest;

constexpr double kB = 1e30;
// Start value of each result. No case expects -7, so finding it afterwards proves that nothing was
// written.
constexpr double kUnwritten = -7.0;

struct StatEdge {
  const char* what;
  Expr row;
  double x0;
  // With code 11 a NaN stands for a stopping error, and the loop then requires that the result was
  // left unwritten.
  double expected;  // NaN: not checked
  int code;
  // Widened for the rows whose results come from approximations, such as 1e-6 for normsinv 0.975.
  double tol = 1e-12;  // relative
};

// Separates two kinds of domain error that share code 11: a counted one writes 1e30 and lets the
// row go on, a stopping one ends the row without a result.
TEST_F(Ops, StatisticalValuesAndCodesAtTheEdges) {
  const double nan = std::nan("");
  const double lgm5 = std::lgamma(5.0);
  // The rounding rows differ from what their names suggest: int takes -2 to -3, and floor takes
  // -2.5 to -2 and 3 - 1e-15 to 3. wrap stays in (0, 3] for a divisor of 3, so 7 gives 1 but 6
  // gives 3. multinv takes p, then the probabilities, then as many values, so its count is odd: 1
  // + 2 * 3 = 7. With 0.2, 0.3, 0.5 the running sum reaches p = 0.5 at the second entry, which
  // gives 20.
  const StatEdge cases[] = {
      {"fpa (0.05, 10)", {X(0), K(10), O(EP_FPA)}, 0.05, 7.721734929184818, 0},
      {"fpa at rate 0", {X(0), K(10), O(EP_FPA)}, 0, 10, 0},
      {"fpl (0.05, 10)", {X(0), K(10), O(EP_FPL)}, 0.05, 0.6139132535407591, 0},
      {"fpl over 0 periods", {X(0), K(0), O(EP_FPL)}, 0.05, 1, 0},
      {"fpl at a negative rate", {X(0), K(2), O(EP_FPL)}, -0.5, kB, 11},
      {"pel of a negative load", {X(0), K(2), O(EP_PEL)}, -1, kB, 11},
      {"peb (1, 2)", {X(0), K(2), O(EP_PEB)}, 1, 1.0 / 3.0, 0},
      {"expoinv of a negative mean", {X(0), K(-2), O(EP_EXPOINV)}, 0.5, kB, 11},
      {"expoinv of p above 1", {X(0), K(2), O(EP_EXPOINV)}, 1.5, kB, 11},
      {"wrap (7, 3)", {X(0), K(3), O(EP_WRAP)}, 7, 1, 0},
      {"wrap (6, 3)", {X(0), K(3), O(EP_WRAP)}, 6, 3, 0},
      {"wrap (3, 3)", {X(0), K(3), O(EP_WRAP)}, 3, 3, 0},
      {"wrap (5, 0)", {X(0), K(0), O(EP_WRAP)}, 5, kB, 11},
      {"int -2", {X(0), O(EP_INT)}, -2, -3, 0},
      {"int -2.5", {X(0), O(EP_INT)}, -2.5, -3, 0},
      {"int 2.7", {X(0), O(EP_INT)}, 2.7, 2, 0},
      {"floor -2.5", {X(0), O(EP_FLOOR)}, -2.5, -2, 0},
      {"floor just below 3", {X(0), O(EP_FLOOR)}, 3 - 1e-15, 3, 0},
      {"sign -4", {X(0), O(EP_SIGN)}, -4, -1, 0},
      {"sign 0", {X(0), O(EP_SIGN)}, 0, 0, 0},
      {"psn 0", {X(0), O(EP_PSN)}, 0, 0.5, 0, 1e-8},
      {"normsinv 1.5", {X(0), O(EP_NORMSINV)}, 1.5, kB, 11},
      {"normsinv 0.975", {X(0), O(EP_NORMSINV)}, 0.975, 1.959963985, 0, 1e-6},
      {"lgm 5", {X(0), O(EP_LGM)}, 5, lgm5, 0, 1e-10},
      {"lgm 0", {X(0), O(EP_LGM)}, 0, kB, 11},
      {"pcx of negative degrees of freedom stops", {K(-1), X(0), O(EP_PCX)}, 2, nan, 11},
      {"pcx at a negative point stops", {K(3), X(0), O(EP_PCX)}, -2, nan, 11},
      {"ptd of negative degrees of freedom", {K(-1), X(0), O(EP_PTD)}, 1, kB, 11},
      {"ptd below 1 degree of freedom", {K(0.5), X(0), O(EP_PTD)}, 1, kB, 11},
      {"ptd (1, 1)", {K(1), X(0), O(EP_PTD)}, 1, 0.75, 0},
      {"pps, then more words", {X(0), K(1), O(EP_PPS), K(1), O(EP_PLUS)}, 2,
       1 + 3 * std::exp(-2.0), 0, 1e-5},
      {"pbn of a negative probability stops", {X(0), K(4), K(2), O(EP_PBN)}, -0.1, nan, 11},
      {"pbn (0.5, 2, 1)", {X(0), K(2), K(1), O(EP_PBN)}, 0.5, 0.75, 0},
      {"pfs with fewer than 1 server", {K(2), X(0), K(4), O(EP_PFS)}, 0.5, kB, 11},
      {"pfd below 1 degree of freedom", {X(0), K(3), K(1), O(EP_PFD)}, 0.5, kB, 11},
      {"norminv of a negative deviation", {K(0.5), K(0), X(0), O(EP_NORMINV)}, -1, kB, 11},
      {"unifinv with bounds reversed", {K(0.5), X(0), K(2), O(EP_UNIFINV)}, 6, kB, 11},
      {"triainv (0.5, 0, 1, 2)", {X(0), K(0), K(1), K(2), O(EP_TRIAINV)}, 0.5, 1, 0},
      {"phg (10, 5, 2, 0)", {X(0), K(5), K(2), K(0), O(EP_PHG)}, 10, 10.0 / 45.0, 0},
      {"phg of a negative population stops", {X(0), K(5), K(2), K(0), O(EP_PHG)}, -3, nan, 11},
      {"phg of a population below 1", {X(0), K(1), K(0), K(0), O(EP_PHG)}, 0.5, kB, 11},
      {"phg with more good items than the population", {K(10), X(0), K(2), K(1), O(EP_PHG)},
       5e9, kB, 11},
      {"phg with a sample larger than the population", {K(10), K(5), X(0), K(1), O(EP_PHG)},
       3e9, kB, 11},
      {"multinv p 0.5", cat({{X(0)}, nums({0.2, 0.3, 0.5, 10, 20, 30}), {O(EP_MULTINV), W(7)}}),
       0.5, 20, 0},
      {"multinv p 0", cat({{X(0)}, nums({0.2, 0.3, 0.5, 10, 20, 30}), {O(EP_MULTINV), W(7)}}),
       0, 10, 0},
      {"multinv p 1", cat({{X(0)}, nums({0.2, 0.3, 0.5, 10, 20, 30}), {O(EP_MULTINV), W(7)}}),
       1, 30, 0},
      {"multinv p above 1", cat({{X(0)}, nums({0.2, 0.3, 0.5, 10, 20, 30}), {O(EP_MULTINV), W(7)}}),
       1.5, kB, 11},
      {"multinv of 3 operands", cat({{X(0)}, nums({1, 5}), {O(EP_MULTINV), W(3)}}), 0.5, nan,
       2065},
      {"multinv of an even count", cat({{X(0)}, nums({0.5, 0.5, 1, 2, 3}), {O(EP_MULTINV), W(6)}}),
       0.5, nan, 2065},
      {"multinv over more entries than the stack", cat({{X(0)}, nums({0.5, 1}), {O(EP_MULTINV), W(5)}}),
       0.5, nan, 2065},
      {"multinv without its count", cat({{X(0)}, nums({0.5, 0.5, 1, 2}), {O(EP_MULTINV)}}), 0.5,
       nan, 2065},
      {"psn on an empty stack", {O(EP_PSN)}, 0, nan, 2065},
      {"pbn over two entries", {X(0), K(1), O(EP_PBN)}, 0.5, nan, 2065},
  };
  for (const StatEdge& c : cases) {
    set(c.row);
    const double x[kCols] = {c.x0, 0.5, 0.25};
    double v = kUnwritten;
    EXPECT_EQ(value(x, &v), c.code) << c.what;
    if (c.code != 0 && c.code != 11) {
      EXPECT_EQ(v, kUnwritten) << c.what;
    } else if (std::isnan(c.expected)) {
      // Tested after the codes other than 0 and 11 are out of the way, so this branch serves the
      // stopping domain errors.
      EXPECT_EQ(v, kUnwritten) << c.what << ": a stopping error writes nothing";
    } else if (c.expected == 0.0 || std::fabs(c.expected) >= kB) {
      EXPECT_EQ(v, c.expected) << c.what;
    } else {
      // Scaled by the expected value, which is why the zeros go through the exact branch before.
      EXPECT_NEAR(v, c.expected, c.tol * std::fabs(c.expected)) << c.what;
    }
  }
}

// Drawing twice from one seed has to give one number, or the value and derivative passes of a row
// would disagree.
TEST_F(Ops, RandomNumberIsAPureFunctionOfItsSeed) {
  set({X(0), O(EP_RAND), X(0), O(EP_RAND), O(EP_MINUS)});
  const double x[kCols] = {0.37, 0, 0};
  double v = 1;
  ASSERT_EQ(value(x, &v), 0);
  // Exact equality is right here: the two draws must agree bit for bit, not just closely.
  EXPECT_EQ(v, 0.0);
  set({X(0), O(EP_RAND)});
  double v1 = 0, v2 = 0, dv = 5;
  ASSERT_EQ(value(x, &v1), 0);
  ASSERT_EQ(forward(0, x, &v2, &dv), 0);
  EXPECT_EQ(v1, v2);
  EXPECT_GT(v1, 0.0);
  EXPECT_LT(v1, 1.0);
  // dv starts at 5, so the 0 was written by the step. The random number counts as constant along
  // its seed.
  EXPECT_EQ(dv, 0.0);
  double expected = 0;
  double seed = 0.37;
  // Calls the kernel directly for a single seed, to show that the interpreter passes its number on
  // unchanged.
  opm_rand(1, &seed, &expected);
  EXPECT_EQ(v1, expected);
}

// Rows of every family that are smooth at the point (0.7, 1.3, -0.4) with
// their operands built from the three columns.
struct SmoothStat {
  const char* what;
  Expr row;
};

// Scaled columns keep each operand inside its domain: normsinv gets 0.07 + 0.4 = 0.47, and triainv
// gets the ordered bounds -0.4, 0.7 and 2.6. wrap takes 6.5 by 1.4, which leaves 0.9 and is clear
// of a jump. The counts of pbn and phg are fractional, such as 13.39 and 3.5, so a small step does
// not cross an integer.
std::vector<SmoothStat> smooth_stat_rows() {
  const Tok add = O(EP_PLUS);
  const Tok mul = O(EP_MULTIPLY);
  return {
      {"psn", {X(0), X(2), mul, O(EP_PSN)}},
      {"psl", {X(0), X(1), O(EP_MINUS), O(EP_PSL)}},
      {"normdens", {X(0), X(2), add, O(EP_NORMDENS)}},
      {"normsinv", {X(0), K(0.1), mul, K(0.4), add, O(EP_NORMSINV)}},
      {"lgm", {X(0), X(1), mul, O(EP_LGM)}},
      {"fpa", {X(0), K(0.1), mul, X(1), K(5), mul, O(EP_FPA)}},
      {"fpl", {X(0), K(0.1), mul, X(1), K(5), mul, O(EP_FPL)}},
      // The Erlang kernels' slope along the servers is not the value's own:
      // the servers are a number here.
      {"pel", {X(1), K(4), mul, X(0), mul, K(3.3), O(EP_PEL)}},
      {"peb", {X(0), K(2), mul, X(1), mul, K(3.3), O(EP_PEB)}},
      {"pps", {X(1), K(3), mul, X(0), K(4), mul, O(EP_PPS)}},
      {"ppl", {X(1), K(3), mul, X(0), K(4), mul, O(EP_PPL)}},
      {"expoinv", {X(0), K(0.5), mul, X(1), O(EP_EXPOINV)}},
      {"ptd", {K(4), X(0), X(2), add, O(EP_PTD)}},
      {"pcx", {X(1), K(5), mul, X(0), K(6), mul, O(EP_PCX)}},
      {"wrap", {X(1), K(5), mul, X(0), K(2), mul, O(EP_WRAP)}},
      {"pbn", {X(0), K(0.5), mul, X(1), K(10.3), mul, X(0), K(5), mul, O(EP_PBN)}},
      {"pfs", {X(0), K(4), mul, X(1), K(2), mul, X(1), K(9), mul, O(EP_PFS)}},
      {"pfd", {X(0), K(5), mul, X(1), K(7), mul, X(1), O(EP_PFD)}},
      {"norminv", {X(0), K(0.5), mul, X(1), X(0), O(EP_NORMINV)}},
      {"unifinv", {X(0), K(0.5), mul, X(2), X(1), O(EP_UNIFINV)}},
      {"phg", {K(60), X(1), K(20), mul, X(0), K(31), mul, X(1), K(9), mul, O(EP_PHG)}},
      {"triainv", {X(0), K(0.5), mul, X(2), X(0), X(1), K(2), mul, O(EP_TRIAINV)}},
  };
}

TEST_F(Ops, StatisticalDerivativesMatchCentralDifferences) {
  // The operands in smooth_stat_rows are scaled for this point. Change both together.
  const double x[kCols] = {0.7, 1.3, -0.4};
  for (const SmoothStat& c : smooth_stat_rows()) {
    set(c.row);
    expect_slopes_match_differences(c.what, x);
  }
}

// Takes each row along columns 0 and 1 in the forward submode, then compares both slopes with one
// tape run.
TEST_F(Ops, SlopesAtTheEdgesOfTheFinancialAndSpecialFunctions) {
  struct Slope {
    const char* what;
    Expr row;
    double x0, x1;
    double d0, d1;  // expected forward derivatives along columns 0 and 1
    int code;
  };
  // The digamma function at 5, which is 1 + 1/2 + 1/3 + 1/4 less Euler's constant. It is the slope
  // of the log-gamma function there.
  const double digamma5 = 1.5061176684318004;
  // At rate 0 with n = 10 periods, the slope of fpa along the rate is -n(n + 1) / 2 = -55 and that
  // of fpl is -n = -10. Between the values 10 and 20 of multinv the slope is their distance over
  // the probability 0.3, so 10 / 0.3.
  const Slope cases[] = {
      // The finite limits at rate 0 and at 0 periods, not 1e30.
      {"fpa at rate 0", {X(0), X(1), O(EP_FPA)}, 0, 10, -55, 1, 0},
      {"fpl at rate 0", {X(0), X(1), O(EP_FPL)}, 0, 10, -10, 0, 0},
      {"fpl over 0 periods", {X(0), X(1), O(EP_FPL)}, 0.1, 0, 0, -std::log(1.1), 0},
      {"fpa over 0 periods", {X(0), X(1), O(EP_FPA)}, 0.1, 0, 0, std::log(1.1) / 0.1, 0},
      // The log-gamma kernel's slope already holds the operand's derivative.
      {"lgm of 2 x0 at 2.5", {X(0), K(2), O(EP_MULTIPLY), O(EP_LGM)}, 2.5, 0, 2 * digamma5, 0, 0},
      // The sign, floor and integer part pass their operand's slope on.
      {"sign of x0 x1", {X(0), X(1), O(EP_MULTIPLY), O(EP_SIGN)}, -4, 0.5, 0.5, -4, 0},
      {"floor of x0 + x1", {X(0), X(1), O(EP_PLUS), O(EP_FLOOR)}, -2.2, 0.5, 1, 1, 0},
      {"int of 3 x0", {X(0), K(3), O(EP_MULTIPLY), O(EP_INT)}, -2.2, 0.5, 3, 0, 0},
      {"rand of x0", {X(0), O(EP_RAND)}, 0.3, 0.5, 0, 0, 0},
      // Counted errors: B times the operand's derivative, B on the tape.
      {"normsinv above 1", {X(0), K(2), O(EP_MULTIPLY), O(EP_NORMSINV)}, 1, 0, 2 * kB, 0, 11},
      {"pfd of few degrees of freedom", {X(0), X(1), K(2), O(EP_PFD)}, 0.5, 3, kB, kB, 11},
      {"multinv p at 0.5", cat({{X(0)}, nums({0.2, 0.3, 0.5, 10, 20, 30}), {O(EP_MULTINV), W(7)}}),
       0.5, 0, 10 / 0.3, 0, 0},
  };
  for (const Slope& c : cases) {
    set(c.row);
    const double x[kCols] = {c.x0, c.x1, 0};
    for (int j = 0; j < 2; ++j) {
      double v = 0, d = 0;
      EXPECT_EQ(forward(j, x, &v, &d), c.code) << c.what;
      const double want = j == 0 ? c.d0 : c.d1;
      // Relative for large slopes, which is needed for the substitutes of 1e30, and an absolute
      // 1e-10 for slopes below 1.
      EXPECT_NEAR(d, want, 1e-10 * std::fmax(1.0, std::fabs(want))) << c.what << " column " << j;
    }
    double grad[kCols] = {};
    double v = 0;
    EXPECT_EQ(tape(x, &v, grad), c.code) << c.what;
    // After a counted error the tape holds 1e30 without the operand's factor, so its gradient
    // differs from the forward slopes and only the code is compared.
    if (c.code == 0) {
      EXPECT_NEAR(grad[0], c.d0, 1e-10 * std::fmax(1.0, std::fabs(c.d0))) << c.what;
      EXPECT_NEAR(grad[1], c.d1, 1e-10 * std::fmax(1.0, std::fabs(c.d1))) << c.what;
    }
  }
}

TEST_F(Ops, StatisticalIntervalsHoldTheRowAtPointsOfTheBox) {
  const double x[kCols] = {0.7, 1.3, -0.4};
  // The largest radius gives x0 in [0.4, 1], x1 in [1, 1.6] and x2 in [-0.7, -0.1], so triainv
  // still has its bounds in order.
  for (double r : {0.0, 0.05, 0.3}) {
    const double lo[kCols] = {x[0] - r, x[1] - r, x[2] - r};
    const double hi[kCols] = {x[0] + r, x[1] + r, x[2] + r};
    for (const SmoothStat& c : smooth_stat_rows()) {
      set(c.row);
      expect_interval_holds(c.what, lo, hi);
    }
  }
  // Operators without an interval kernel give the whole line.
  set({X(0), X(1), K(3), O(EP_PBN)});
  double il = 0, iu = 0;
  // Lower and upper bounds are the same point, and the result is still the whole line, so the
  // width does not come from the box.
  ASSERT_EQ(box(x, x, &il, &iu), 0);
  EXPECT_EQ(il, -kB);
  EXPECT_EQ(iu, kB);
}

TEST_F(Ops, AnalysisOfStatisticalRows) {
  int32_t cls = -1;
  // A function of a column makes the row nonlinear in that column only.
  set({X(0), O(EP_PSN), X(1), O(EP_PLUS)});
  ASSERT_EQ(analyse(0, &cls), 0);
  EXPECT_EQ(cls, 1);
  // Searches the chain by column, so this test does not depend on the order of the nodes.
  bool marked0 = false, linear1 = false;
  for (const auto& node : chain0()) {
    if (node[0] == 0 && node[2] >= 1) marked0 = true;
    if (node[0] == 1 && node[2] == 0 && node[1] == 1) linear1 = true;
  }
  EXPECT_TRUE(marked0);
  EXPECT_TRUE(linear1);
  // Of constants only, the function is a constant of the row.
  set({K(0.05), K(10), O(EP_FPA), X(1), O(EP_PLUS)});
  double v = 0;
  ASSERT_EQ(analyse(0, &cls, &v), 0);
  EXPECT_EQ(cls, 0);
  // The folded constant is the value of fpa (0.05, 10) from the edge table.
  EXPECT_NEAR(v, 7.721734929184818, 1e-12);
  // Every operand's columns of a three-operand operator are nonlinear.
  set({X(0), X(1), X(2), O(EP_PBN)});
  ASSERT_EQ(analyse(0, &cls), 0);
  EXPECT_EQ(cls, 1);
  // One node for each column, with none missing and none listed twice.
  EXPECT_EQ(chain0().size(), 3u);
  for (const auto& node : chain0()) EXPECT_GE(node[2], 1) << node[0];
  // The discrete inverse merges the chains of all its operands.
  set(cat({{X(0)}, nums({0.5, 0.5}), {X(1), X(2), O(EP_MULTINV), W(5)}}));
  ASSERT_EQ(analyse(0, &cls), 0);
  EXPECT_EQ(cls, 1);
  // p and the two values are columns and give one node each. The constant probabilities 0.5 and
  // 0.5 add none.
  EXPECT_EQ(chain0().size(), 3u);
}

}  // namespace
