// The relaxation of MOD and WRAP through their chains (quotient, floor
// toward zero, product): the rows hold at points of the box, and the
// operators of a variable with itself become 0 and the variable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "convexr_fixture.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;
using loadtest::Words;

class ConvexMod : public loadtest::LoadFixture {
 protected:
  QuorvModel* load(const Words& objective, const std::vector<double>& numbers,
                   const std::vector<double>& lo, const std::vector<double>& hi) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = numbers;
    // The bound goes after the caller's numbers so that indices in the objective stay valid: for
    // MOD(x, 3) the list is {3, 10}, N 0 is still 3 and the row uses index 1.
    lists.numbers.push_back(hi[0]);
    lists.objective(1, objective);
    lists.row('L', {V, 0, N, static_cast<int>(lists.numbers.size()) - 1, EP_MINUS});
    std::vector<double> start;
    for (size_t i = 0; i < lo.size(); ++i) start.push_back(0.5 * (lo[i] + hi[i]));
    EXPECT_EQ(lists.load(m, static_cast<int>(lo.size()), lo, hi, nullptr, start.data()), 0);
    return m;
  }
};

// Truncation gives the result the sign of a: mod(-5, 3) is -5 + 3 = -2. b must not be 0.
double mod(double a, double b) { return a - std::trunc(a / b) * b; }
// For a >= 1 and b > 0 the result lies in [1, b + 1): wrap(3, 3) stays 3 and wrap(4, 3) is 1.
double wrap(double a, double b) { return a - b * std::trunc((a - 1.0) / b); }

// Checks one direction only: the true value must be feasible, but other values need not be cut
// off.
TEST_F(ConvexMod, RowsHoldAtPointsOfTheBox) {
  const struct {
    const char* what;
    Words words;
    std::vector<double> numbers, lo, hi;
    double (*f)(double, double);
  } cases[] = {
      {"MOD(x, 3)", {V, 0, N, 0, EP_MOD}, {3.0}, {0}, {10}, mod},
      {"MOD(x, y)", {V, 0, V, 1, EP_MOD}, {}, {-5, 2}, {7, 4}, mod},
      {"WRAP(x, 3)", {V, 0, N, 0, EP_WRAP}, {3.0}, {1}, {10}, wrap},
      {"WRAP(x, y)", {V, 0, V, 1, EP_WRAP}, {}, {1, 2}, {9, 4}, wrap},
  };
  for (const auto& c : cases) {
    std::vector<double> xs, ys;
    // The shift by 0.1 keeps the truncated quotients off whole numbers, where the value jumps. It
    // also pushes the last point past the upper bound.
    for (int k = 0; k <= 8; ++k) xs.push_back(c.lo[0] + (c.hi[0] - c.lo[0]) * k / 8 + 0.1);
    if (c.lo.size() == 2)
      for (const double y : {2.0, 2.7, 3.0, 4.0}) ys.push_back(y);
    else
      ys.push_back(c.numbers[0]);
    for (const double x : xs) {
      // feasible() would replace the bound, so a point such as 10.1 over [0, 10] would be solved
      // outside the box the rows were built for.
      if (x > c.hi[0]) continue;
      for (const double y : ys) {
        const double z = c.f(x, y);
        QuorvModel* m = load(c.words, c.numbers, c.lo, c.hi);
        const CodeBuffer& o = m->instr->objective;
        ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << c.what;
        const int32_t w = o.words[o.start[0] + 1];
        std::vector<std::pair<int, double>> fix = {{0, x}, {w, z}};
        if (c.lo.size() == 2) fix.emplace_back(1, y);
        EXPECT_TRUE(feasible(m, fix)) << c.what << " at " << x << ", " << y;
        QVdeleteModel(&m);
      }
    }
  }
}

TEST_F(ConvexMod, OperatorsOfAVariableWithItself) {
  {
    // With x in [1, 5] the divisor is never 0 and x / x truncates to 1, which leaves x - x = 0.
    QuorvModel* m = load({V, 0, V, 0, EP_MOD}, {}, {1}, {5});
    const CodeBuffer& o = m->instr->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_NUM);
    EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), 0.0);
    QVdeleteModel(&m);
  }
  {
    // For x >= 1, (x - 1) / x lies in [0, 1) and truncates to 0, so nothing is subtracted and the
    // objective is column 0 itself.
    QuorvModel* m = load({V, 0, V, 0, EP_WRAP}, {}, {1}, {5});
    const CodeBuffer& o = m->instr->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR);
    EXPECT_EQ(o.words[o.start[0] + 1], 0);
    QVdeleteModel(&m);
  }
}

}  // namespace
