// The interpreter's power bound search (mode -3): the base of a power,
// an auxiliary variable with a wide range, is narrowed to the range the
// global optimizer proves over the row that defines it; without the search
// (mode 3) the interval of the power is taken over the wide range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_global_bound.h"
#include "gop_fixture.h"
#include "quorv.h"

namespace {

using goptest::Lists;
using goptest::N;
using goptest::num;
using goptest::V;

class PowerSearch : public goptest::GopModelTest {
 protected:
  // The atomized model of min (x + 2y)^3 + x over x in [0, 1], y in
  // [-1, 2]: its base x + 2y is an auxiliary defined by a row.
  QuorvModel* atomized() {
    Lists l;
    l.objective(1, {V, 0, V, 1, N, num(l, 2.0), EP_MULTIPLY, EP_PLUS, N, num(l, 3.0), EP_POWER,
                    V, 0, EP_PLUS});
    l.row('L', {V, 0, N, num(l, 1.0), EP_MINUS});
    QuorvModel* m = empty_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(l.load(m, 2, {0, -1}, {1, 2}), 0);
    EXPECT_EQ(QVconvexrelaxModel(m, -1), 0);
    EXPECT_EQ(QVconvexrelaxModel(m, 1), 0);
    return m;
  }
  // The row holding the power and the index of its base.
  static bool power_row(const QuorvModel* m, int32_t* row, int32_t* base) {
    const CodeBuffer& c = m->instr->constraints;
    for (int32_t r = 0; r < c.rowCount; ++r)
      for (int32_t k = c.start[r] + 4; k < c.end[r]; ++k)
        if (c.words[k] == EP_POWER && c.words[k - 4] == EP_PUSH_VAR) {
          *row = r;
          *base = c.words[k - 3];
          return true;
        }
    return false;
  }
};

TEST_F(PowerSearch, TheBaseOfAPowerIsNarrowedByTwoGlobalSolves) {
  QuorvModel* m = atomized();
  int32_t row = -1, base = -1;
  ASSERT_TRUE(power_row(m, &row, &base));
  const VariableTable& v = m->instr->variables;
  std::vector<double> x(v.start, v.start + v.count), lo(v.lower, v.lower + v.count),
      up(v.upper, v.upper + v.count);
  // The base's own bounds say nothing: [-100, 100]. The power's variable
  // is held at 0, so that the row's range is the power's.
  lo[static_cast<size_t>(base)] = -100.0;
  up[static_cast<size_t>(base)] = 100.0;
  const CodeBuffer& cb = m->instr->constraints;
  const int32_t power = cb.words[cb.end[row] - 2];
  lo[static_cast<size_t>(power)] = up[static_cast<size_t>(power)] = 0.0;
  const auto range = [&](int mode, double* a, double* b) {
    double value = 0.0;
    return QVexecuteInstruct(m, mode, 1, row, 0, 0, 0, x.data(), lo.data(), up.data(), &value,
                             nullptr, a, b);
  };
  double a = 0.0, b = 0.0;
  ASSERT_EQ(range(3, &a, &b), 0);
  EXPECT_LE(a, -1e6);
  EXPECT_GE(b, 1e6);
  // x + 2y lies in [-2, 5]: the power in [-8, 125], widened only by the
  // tolerance of the proofs.
  ASSERT_EQ(range(-3, &a, &b), 0);
  EXPECT_NEAR(a, -8.0, 1e-3);
  EXPECT_NEAR(b, 125.0, 1e-2);
  EXPECT_LE(a, -8.0);
  EXPECT_GE(b, 125.0);
  // The model's lists are left as they were.
  double again = 0.0, c = 0.0, d = 0.0;
  ASSERT_EQ(QVexecuteInstruct(m, 3, 1, row, 0, 0, 0, x.data(), lo.data(), up.data(), &again,
                              nullptr, &c, &d),
            0);
  EXPECT_LE(c, -1e6);
}

// The routine alone: a bound moves only inward and only on a proof; a bad
// index leaves the range alone.
TEST_F(PowerSearch, BoundsMoveOnlyInwardOnAProof) {
  QuorvModel* m = atomized();
  int32_t row = -1, base = -1;
  ASSERT_TRUE(power_row(m, &row, &base));
  struct Case {
    double lo, hi, wantLo, wantHi;
  };
  const Case cases[] = {
      {-100, 100, -2, 5},
      {0, 100, 0, 5},        // a given lower bound above the proved one stays
      {-5, 1e25, -2, 1e25},  // the maximum is not searched beyond 1e20
      {-1e25, 3, -1e25, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lo << " " << c.hi);
    double lo = c.lo, hi = c.hi;
    ASSERT_EQ(linearz_bound_by_global_solve(m, base, &lo, &hi), 0);
    EXPECT_NEAR(lo, c.wantLo, 1e-4 * std::max(1.0, std::fabs(c.wantLo)));
    EXPECT_NEAR(hi, c.wantHi, 1e-4 * std::max(1.0, std::fabs(c.wantHi)));
    EXPECT_LE(lo, c.wantLo);
    EXPECT_GE(hi, c.wantHi);
  }
  double lo = -1.0, hi = 1.0;
  EXPECT_EQ(linearz_bound_by_global_solve(m, m->instr->variables.count, &lo, &hi), 2015);
  EXPECT_EQ(lo, -1.0);
  EXPECT_EQ(hi, 1.0);
  // A variable that no row defines.
  EXPECT_EQ(linearz_bound_by_global_solve(m, 0, &lo, &hi), 2015);
  EXPECT_EQ(lo, -1.0);
  EXPECT_EQ(hi, 1.0);
}

// A base defined by a nonlinear row: x y over x in [-1, 2], y in [1, 3]
// lies in [-3, 6], proved by the global optimizer's own search.
TEST_F(PowerSearch, ANonlinearDefinitionIsBoundedByItsGlobalOptimum) {
  Lists l;
  l.objective(1, {V, 0, V, 1, EP_MULTIPLY, N, num(l, 3.0), EP_POWER, V, 0, EP_PLUS});
  l.row('L', {V, 0, N, num(l, 2.0), EP_MINUS});
  QuorvModel* m = empty_model();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(l.load(m, 2, {-1, 1}, {2, 3}), 0);
  ASSERT_EQ(QVconvexrelaxModel(m, -1), 0);
  ASSERT_EQ(QVconvexrelaxModel(m, 1), 0);
  int32_t row = -1, base = -1;
  ASSERT_TRUE(power_row(m, &row, &base));
  double lo = -50.0, hi = 50.0;
  ASSERT_EQ(linearz_bound_by_global_solve(m, base, &lo, &hi), 0);
  EXPECT_NEAR(lo, -3.0, 1e-4);
  EXPECT_NEAR(hi, 6.0, 1e-4);
  EXPECT_LE(lo, -3.0);
  EXPECT_GE(hi, 6.0);
}

}  // namespace
