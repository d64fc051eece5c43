// The relaxation of quotients: every row holds at every point of the box
// for every sign pattern of numerator and divisor (outside the band of
// width 1.1 DELTATOL around a zero divisor), the rows are tighter than the
// interval bounds, and the special quotients become numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/convexr_relax.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;

// The gap kept between a divisor and zero with the default DELTATOL.
constexpr double kGap = 1.1e-7;

class ConvexDivide : public loadtest::LoadFixture {
 protected:
  // min (sense 1) or max (-1) of x / y with x in [nl, nu], y in [dl, du],
  // relaxed with `setting`.
  QuorvModel* load_quotient(double nl, double nu, double dl, double du, int setting,
                            int sense = 1, double deltaTol = 0.0) {
    QuorvModel* m = fresh_model();
    // The relaxation alone, without the load-time linearization.
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    if (deltaTol > 0.0) {
      EXPECT_EQ(QVsetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, deltaTol), 0);
    }
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
    Lists lists;
    lists.numbers = {nu};
    lists.objective(sense, {V, 0, V, 1, EP_DIVIDE});
    lists.row('L', {V, 0, N, 0, EP_MINUS});  // x <= nu
    const double start[] = {0.5 * (nl + nu), 0.5 * (dl + du)};
    EXPECT_EQ(lists.load(m, 2, {nl, dl}, {nu, du}, nullptr, start), 0);
    return m;
  }
  // The column of the quotient: the one the objective reads.
  static int quotient_column(QuorvModel* m) {
    std::vector<double> c(static_cast<size_t>(m->numCols));
    EXPECT_EQ(QVgetLPData(m, nullptr, nullptr, c.data(), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr),
              0);
    for (int j = 0; j < m->numCols; ++j)
      if (c[j] != 0.0) return j;
    return -1;
  }
  static std::vector<double> solve_fixed(QuorvModel* m,
                                         const std::vector<std::pair<int, double>>& fix) {
    for (const auto& [j, v] : fix) {
      EXPECT_EQ(QVmodifyLowerBounds(m, 1, &j, &v), 0);
      EXPECT_EQ(QVmodifyUpperBounds(m, 1, &j, &v), 0);
    }
    // A model without integer columns is solved as an LP.
    bool integral = false;
    const VariableTable& t = m->instr->variables;
    for (int32_t j = 0; j < t.count; ++j) integral = integral || t.types[j] == 'B' || t.types[j] == 'I';
    int status = -1;
    const int rc = integral ? QVsolveMIP(m, &status) : QVoptimize(m, 0, &status);
    if (rc != 0 ||
        (status != QV_STATUS_OPTIMUM && status != QV_STATUS_GLOBAL_OPTIMUM))
      return {};
    std::vector<double> x(static_cast<size_t>(m->numCols));
    EXPECT_EQ(integral ? QVgetMIPPrimalSolution(m, x.data()) : QVgetPrimalSolution(m, x.data()),
              0);
    return x;
  }
};

struct QuotientBox {
  double nl, nu, dl, du;
  bool tight;  // linear rows narrow z's range at the box's midpoint
};

// Boxes over every sign pattern, numerators ending at zero, (nearly)
// constant numerators, divisors crossing zero or touching it within the
// band, and magnitudes beyond the bound limit.
const QuotientBox kBoxes[] = {
    {1, 2, 1, 4, true},          {-2, -1, 1, 4, true},       {1, 2, -4, -1, true},
    {-2, -1, -4, -1, true},      {-1, 2, 1, 4, true},        {-1, 2, -4, -1, true},
    {0, 2, 0.5, 3, true},        {-3, 0, 0.5, 3, true},      {0, 2, -3, -0.5, true},
    {-3, 0, -3, -0.5, true},     {3, 3, 1, 4, true},         {-3, -3, 1, 4, true},
    {3, 3 + 1e-11, 1, 4, true},  {-3 - 1e-11, -3, -4, -1, true}, {2, 2 + 1e-11, -4, -1, true},
    {0.1, 50, 0.01, 0.2, true},  {-1, 2, -2, 3, false},      {1, 2, -1e-8, 3, false},
    {-2, 1, -3, 1e-8, false},    {1e11, 2e11, 1e11, 3e11, true},
    {1e11, 2e11, 1, 4, true},
};

std::string describe(const QuotientBox& b) {
  return "x in [" + std::to_string(b.nl) + ", " + std::to_string(b.nu) + "], y in [" +
         std::to_string(b.dl) + ", " + std::to_string(b.du) + "]";
}

// With x and y fixed at a point of the box and z at x / y, the relaxed
// model stays feasible.
TEST_F(ConvexDivide, RowsHoldAtEveryPointOfTheBox) {
  constexpr int kSamples = 5;
  for (const QuotientBox& b : kBoxes) {
    for (int i = 0; i < kSamples; ++i) {
      for (int k = 0; k < kSamples; ++k) {
        const double x = b.nl + (b.nu - b.nl) * i / (kSamples - 1);
        const double y = b.dl + (b.du - b.dl) * k / (kSamples - 1);
        if (std::fabs(y) < kGap) continue;
        QuorvModel* m = load_quotient(b.nl, b.nu, b.dl, b.du, 2);
        const int z = quotient_column(m);
        ASSERT_GE(z, 2) << describe(b);
        EXPECT_FALSE(solve_fixed(m, {{0, x}, {1, y}, {z, x / y}}).empty())
            << describe(b) << " at (" << x << ", " << y << ")";
        QVdeleteModel(&m);
      }
    }
  }
}

// At the box's midpoint the relaxed range of z lies around x / y and is
// narrower than the range of x / y over the box.
TEST_F(ConvexDivide, RowsTightenTheIntervalBounds) {
  for (const QuotientBox& b : kBoxes) {
    if (!b.tight) continue;
    const double xm = 0.5 * (b.nl + b.nu), ym = 0.5 * (b.dl + b.du);
    double lo = 0.0, hi = 0.0;
    for (const int sense : {1, -1}) {
      QuorvModel* m = load_quotient(b.nl, b.nu, b.dl, b.du, 2, sense);
      const int z = quotient_column(m);
      const std::vector<double> s = solve_fixed(m, {{0, xm}, {1, ym}});
      ASSERT_FALSE(s.empty()) << describe(b);
      (sense == 1 ? lo : hi) = s[static_cast<size_t>(z)];
      QVdeleteModel(&m);
    }
    const double corners[] = {b.nl / b.dl, b.nl / b.du, b.nu / b.dl, b.nu / b.du};
    double fl = corners[0], fh = corners[0];
    for (const double c : corners) {
      fl = std::fmin(fl, c);
      fh = std::fmax(fh, c);
    }
    const double tol = 1e-7 * std::fmax(1.0, std::fabs(xm / ym));
    EXPECT_LE(lo, xm / ym + tol) << describe(b);
    EXPECT_GE(hi, xm / ym - tol) << describe(b);
    if (fh > fl) {
      EXPECT_LT(hi - lo, 0.9 * (fh - fl)) << describe(b);
    }
  }
}

// A divisor across zero is split by two binaries: with DELTATOL 1e-3,
// y >= 1.1e-3 or y <= -1.1e-3, and |z| <= max |x| / 1.1e-3. Points on
// either side stay feasible; a divisor inside the gap is cut off.
TEST_F(ConvexDivide, DivisorAcrossZero) {
  constexpr double kWideGap = 1.1e-3;
  const struct {
    double y;
    bool feasible;
  } cases[] = {{2.0, true}, {-1.0, true}, {0.0, false}, {5e-4, false}, {-1e-3, false},
               {2e-3, true}, {-2e-3, true}};
  for (const auto& c : cases) {
    QuorvModel* m = load_quotient(-1, 2, -2, 3, 2, 1, 1e-3);
    const int z = quotient_column(m);
    const std::vector<double> s = solve_fixed(m, {{0, 1.0}, {1, c.y}});
    EXPECT_EQ(!s.empty(), c.feasible) << "y = " << c.y;
    if (!s.empty()) {
      EXPECT_NEAR(s[static_cast<size_t>(z)], -2.0 / kWideGap, 1e-6) << "y = " << c.y;
    }
    QVdeleteModel(&m);
  }
}

// x / y with x in [-1, 2] and y in [-2, 3] (the default DELTATOL) at the
// points (1, 2) and (1, -1): the true quotient stays feasible on either side
// of the split.
TEST_F(ConvexDivide, FixedPointsOnBothSidesOfTheSplit) {
  const struct {
    double x, y;
  } cases[] = {{1.0, 2.0}, {1.0, -1.0}};
  for (const auto& c : cases) {
    const double q = c.x / c.y;
    QuorvModel* m = load_quotient(-1, 2, -2, 3, 2);
    const int z = quotient_column(m);
    ASSERT_GE(z, 2);
    EXPECT_FALSE(solve_fixed(m, {{0, c.x}, {1, c.y}, {z, q}}).empty()) << c.y;
    QVdeleteModel(&m);
    double range[2] = {0, 0};
    for (const int sense : {1, -1}) {
      m = load_quotient(-1, 2, -2, 3, 2, sense);
      const std::vector<double> s = solve_fixed(m, {{0, c.x}, {1, c.y}});
      ASSERT_FALSE(s.empty()) << c.y;
      range[sense == 1 ? 0 : 1] = s[static_cast<size_t>(quotient_column(m))];
      QVdeleteModel(&m);
    }
    // A divisor across zero gets the split rows alone: z within
    // max |x| / 1.1 DELTATOL either way.
    EXPECT_NEAR(range[0], -2.0 / kGap, 1e-6 * 2.0 / kGap) << c.y;
    EXPECT_NEAR(range[1], 2.0 / kGap, 1e-6 * 2.0 / kGap) << c.y;
  }
}

// Quotients that become numbers or linear terms when the model is
// atomized: a zero numerator, x / x, a point quotient and a divisor
// narrower than BOXTOL.
TEST_F(ConvexDivide, SpecialQuotients) {
  const struct {
    const char* what;
    double nl, nu, dl, du;
    bool sameVariable;
    int firstWord;     // the objective's first word after atomization
    double value;      // the number it pushes (EP_PUSH_NUM)
    int variables;     // variables after atomization
  } cases[] = {
      {"0 / y", 0, 0, 1, 4, false, EP_PUSH_NUM, 0.0, 2},
      {"x / x", 1, 2, 1, 2, true, EP_PUSH_NUM, 1.0, 2},
      {"[6, 6 + 1e-11] / [3, 3 + 1e-7]", 6, 6 + 1e-11, 3, 3 + 1e-7, false, EP_PUSH_NUM,
       (6 + 5e-12) / (3 + 5e-8), 2},
      {"x / [4, 4.000001]", 1, 2, 4, 4.000001, false, EP_PUSH_VAR, 0.0, 2},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
    Lists lists;
    lists.numbers = {c.nu};
    lists.objective(1, {V, 0, V, c.sameVariable ? 0 : 1, EP_DIVIDE});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    const double start[] = {0.5 * (c.nl + c.nu), 0.5 * (c.dl + c.du)};
    ASSERT_EQ(lists.load(m, 2, {c.nl, c.dl}, {c.nu, c.du}, nullptr, start), 0) << c.what;
    const InstructionData* d = m->instr;
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(d->variables.count, c.variables) << c.what;
    const CodeBuffer& o = d->objective;
    const int32_t s = o.start[0];
    ASSERT_EQ(o.words[s], c.firstWord) << c.what;
    if (c.firstWord == EP_PUSH_NUM) {
      EXPECT_NEAR(linearz_model_operand_value(m, o.words[s + 1]), c.value, 1e-12) << c.what;
    }
    if (std::string(c.what) == "x / [4, 4.000001]") {
      // x / 4 stays a linear term: the divisor is the start value 4.0000005.
      EXPECT_EQ(o.words[s + 1], 0);
      EXPECT_EQ(o.words[s + 2], EP_PUSH_NUM);
      EXPECT_NEAR(linearz_model_operand_value(m, o.words[s + 3]), 4.0000005, 1e-12);
      EXPECT_EQ(o.words[s + 4], EP_DIVIDE);
    }
    QVdeleteModel(&m);
  }
}

// 3 / y with y in [1, 4], y fixed at 2: the relaxed z range is tight
// around 1.5, and its bounds come from the tangents of 3 / y from below
// and the chord from above.
TEST_F(ConvexDivide, ConstantNumerator) {
  const struct {
    int sense;
    double expected;
  } cases[] = {{1, 1.5}, {-1, 3.0 + (3.0 / 4.0 - 3.0) / 3.0}};
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = {3.0, 4.0};
    lists.objective(c.sense, {N, 0, V, 0, EP_DIVIDE});
    lists.row('L', {V, 0, N, 1, EP_MINUS});
    const double start[] = {2.0};
    ASSERT_EQ(lists.load(m, 1, {1}, {4}, nullptr, start), 0);
    const int z = quotient_column(m);
    const std::vector<double> s = solve_fixed(m, {{0, 2.0}});
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(s[static_cast<size_t>(z)], c.expected, 1e-6) << "sense " << c.sense;
    QVdeleteModel(&m);
  }
}

// Rows evaluated exactly at points of the box (no solver tolerance): the
// tangent cuts built from a start point near a numerator end that is 0, and
// the cuts of a numerator narrower than FLTTOL, hold at every point of the
// numerator's range, also where they miss by less than 1e-7.
TEST_F(ConvexDivide, CutsHoldExactlyNearTheNumeratorsEnds) {
  const struct {
    const char* what;
    double nl, nu, dl, du, x0, y0;
  } cases[] = {
      {"x in [0, 2] from x = 1e-9", 0, 2, 1e-3, 1, 1e-9, 2e-3},
      {"x in [-2, 0] from x = -1e-9", -2, 0, 1e-3, 1, -1e-9, 2e-3},
      {"x in [3, 3 + 3e-11]", 3, 3 + 3e-11, 1e-3, 1, 3 + 1.5e-11, 0.5},
      {"x in [-3 - 3e-11, -3]", -3 - 3e-11, -3, -1, -1e-3, -3 - 1.5e-11, -0.5},
      {"x in [3, 3 + 3e-11] over y < 0", 3, 3 + 3e-11, -1, -1e-3, 3 + 1.5e-11, -0.5},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = {c.nu};
    lists.objective(1, {V, 0, V, 1, EP_DIVIDE});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    const double start[] = {c.x0, c.y0};
    ASSERT_EQ(lists.load(m, 2, {c.nl, c.dl}, {c.nu, c.du}, nullptr, start), 0) << c.what;
    InstructionData* d = m->instr;
    ASSERT_EQ(d->variables.count, 3) << c.what;
    const CodeBuffer& rows = d->constraints;
    ASSERT_GT(rows.rowCount, 3) << c.what;
    for (const double x : {c.nl, c.nu, 0.5 * (c.nl + c.nu)}) {
      const double w = c.du - c.dl;
      for (const double y : {c.dl, c.dl + 1e-3 * w, 0.5 * (c.dl + c.du), c.du - 1e-3 * w, c.du}) {
        double point[] = {x, y, x / y};
        for (int32_t r = 0; r < rows.rowCount; ++r) {
          double value = 0.0;
          ASSERT_EQ(QVexecuteInstruct(m, 1, 1, r, 0, 0, 0, point, nullptr, nullptr, &value,
                                      nullptr, nullptr, nullptr),
                    0);
          const double tol = 1e-13 * (1.0 + std::fabs(x / y));
          const char kind = rows.kind[r];
          if (kind == 'G') {
            EXPECT_GE(value, -tol) << c.what << ", row " << r << " at " << x << ", " << y;
          }
          if (kind == 'L') {
            EXPECT_LE(value, tol) << c.what << ", row " << r << " at " << x << ", " << y;
          }
        }
      }
    }
    QVdeleteModel(&m);
  }
}

}  // namespace
