// The convex relaxation of instruction lists: atomization into defining
// rows, the relaxation rows of the one-operand functions (valid at every
// point of the box and tighter than the interval bounds), the objective
// transformations and the cut emitters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/convexr_relax.h"
#include "clib/global/convexr_submodel.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/nlp_params.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/global/linearz_univariate.h"
#include "clib/nlp/opmath.h"
#include "clib/nlp/opmath_dist.h"
#include "convexr_fixture.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;
using loadtest::Words;

class ConvexRelax : public loadtest::LoadFixture {
 protected:
  // min (sense 1) or max (-1) of op(x) with x in [l, u] (and start x0),
  // loaded with the relaxation setting `setting`.
  QuorvModel* load_unary(int op, double l, double u, int setting, int sense = 1,
                         double x0 = NAN) {
    QuorvModel* m = fresh_model();
    // The load-time linearization would take ABS first.
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
    Lists lists;
    lists.numbers = {u};
    lists.objective(sense, {V, 0, op});
    lists.row('L', {V, 0, N, 0, EP_MINUS});  // x <= u
    const double start = std::isnan(x0) ? 0.5 * (l + u) : x0;
    EXPECT_EQ(lists.load(m, 1, {l}, {u}, nullptr, &start), 0);
    return m;
  }
};

// A box of the operand; `tight` when some linear rows can narrow f's range
// at the box's midpoint (not across a pole, nor over most of a period, where
// the valid rows are loose).
struct Box {
  double l, u;
  bool tight = true;
};

struct UnaryCase {
  const char* name;
  int op;
  std::function<double(double)> f;
  std::vector<Box> boxes;
};

// The library's own kernels of the normal-distribution functions (the
// relaxation rows are built from them).
double normal_density(double x) {
  double cdf = 0.0, dens = 0.0, loss = 0.0;
  return opm_normal_cdf(x, &cdf, &dens, &loss) == 0 ? dens : NAN;
}
double normal_cdf(double x) {
  double cdf = 0.0, dens = 0.0, loss = 0.0;
  return opm_normal_cdf(x, &cdf, &dens, &loss) == 0 ? cdf : NAN;
}
double normal_loss(double x) {
  double cdf = 0.0, dens = 0.0, loss = 0.0;
  return opm_normal_cdf(x, &cdf, &dens, &loss) == 0 ? loss : NAN;
}
double normal_inverse(double p) {
  if (!(p >= 0.0 && p <= 1.0)) return NAN;
  const double mean = 0.0, sd = 1.0, one = 1.0, zero = 0.0;
  double v = 0.0, d = 0.0;
  return opm_norminv(2, &p, &mean, &sd, &one, &zero, &zero, &v, &d) == 0 ? v : NAN;
}

const std::vector<UnaryCase>& unary_cases() {
  static const std::vector<UnaryCase> cases = {
      {"EXP", EP_EXP, [](double x) { return std::exp(x); },
       {{0, 1}, {-3, 2}, {-6, -2}, {0.3, 0.3001}}},
      {"SQR", EP_SQR, [](double x) { return x * x; }, {{-2, 3}, {1, 4}, {-0.5, 1.5}}},
      {"COSH", EP_COSH, [](double x) { return std::cosh(x); }, {{-2, 3}, {0.5, 2}}},
      {"SINH", EP_SINH, [](double x) { return std::sinh(x); }, {{-2, 3}, {0.5, 3}, {-3, -1}}},
      {"TANH", EP_TANH, [](double x) { return std::tanh(x); }, {{-2, 3}, {0.5, 4}, {-4, -0.5}}},
      {"ATAN", EP_ATAN, [](double x) { return std::atan(x); },
       {{-2, 3}, {-5, 0.1}, {0, 4}, {3e5, 7.5e6, false}}},
      {"ASINH", EP_ASINH, [](double x) { return std::asinh(x); }, {{-5, 5}, {0, 5}, {-5, 0}}},
      {"ATANH", EP_ATANH, [](double x) { return std::atanh(x); },
       {{-0.5, 0.9}, {0.1, 0.9}, {-0.9, -0.1}, {-0.99, 0.2}, {-1, 0.5}, {-0.5, 1}}},
      {"ASIN", EP_ASIN, [](double x) { return std::asin(x); },
       {{-1, 1}, {-0.5, 0.8}, {0.2, 1}, {-1, -0.3}}},
      {"ACOS", EP_ACOS, [](double x) { return std::acos(x); },
       {{-1, 1}, {-1, 0}, {0.3, 0.9}, {-0.2, 0.7}}},
      {"ABS", EP_ABS, [](double x) { return std::fabs(x); }, {{-2, 3}, {1, 3}, {-3, -1}}},
      {"LN", EP_LN, [](double x) { return std::log(x); }, {{0.5, 5}, {0, 5}, {1e-3, 1e3}}},
      {"LOG", EP_LOG, [](double x) { return std::log10(x); }, {{0.1, 100}, {0, 2}}},
      {"SQRT", EP_SQRT, [](double x) { return std::sqrt(x); }, {{0, 4}, {1, 4}, {-1, 4}}},
      {"ACOSH", EP_ACOSH, [](double x) { return std::acosh(x); }, {{1, 3}, {0, 3}, {2, 9}}},
      {"LNX", EP_LNX, [](double x) { return x * std::log(x); }, {{0.5, 5}, {0.01, 1}}},
      {"LOGX", EP_LOGX, [](double x) { return x * std::log10(x); }, {{0.2, 4}}},
      {"LGM", EP_LGM, [](double x) { return std::lgamma(x); }, {{0.5, 5}, {0, 3}}},
      {"SIN", EP_SIN, [](double x) { return std::sin(x); },
       {{0.2, 1.2}, {3.5, 5.5}, {-2.5, -0.5}, {1, 4}, {2, 8, false}, {-1, 5, false}, {5, 9},
        {-4, 0.5, false},
        {0.3, 0.3001}, {3.1415, 3.1417}, {0, 6.283185307179586, false},
        {1.5707963267948966, 7.853981633974483, false}, {-7, -5}, {-10, 10, false}}},
      {"COS", EP_COS, [](double x) { return std::cos(x); },
       {{0.2, 1.2}, {5, 7}, {2, 4}, {3.15, 4.73}, {-1, 2}, {1, 6}, {4, 9, false}, {-3, 1},
        {2.5, 8.5}, {1.0, 1.0001}, {1.5707, 1.5709}, {0, 3.141592653589793},
        {-1.5707963267948966, 4.71238898038469, false}, {-8, -4}, {-10, 10, false}}},
      {"TAN", EP_TAN, [](double x) { return std::tan(x); },
       {{-1, 1}, {0.2, 1.2}, {2, 4}, {-1.4, -0.3}, {1, 2, false}}},
      {"NORMDENS", EP_NORMDENS, normal_density,
       {{-0.5, 0.8}, {1.5, 30}, {-3, 0.5}, {-5, 5, false}, {-20, 0.5, false}, {-1.5, 3},
        {-2, 2.2, false},
        {0.5, 4}, {-4, -0.5}, {-0.5, 5}, {-6, 7, false}, {-30, 30, false}, {-9, 2, false}}},
      {"PSN", EP_PSN, normal_cdf,
       {{2, 50, false}, {-3, 2}, {-3, -0.5}, {0.5, 3}, {-40, 40, false}}},
      {"PSL", EP_PSL, normal_loss, {{-20, 3}, {-3, 3}, {1, 12, false}, {-2, 0.5}}},
      {"NORMSINV", EP_NORMSINV, normal_inverse,
       {{0.6, 0.9}, {0.1, 0.4}, {0.2, 0.8}, {-0.5, 0.3}, {0.7, 4}, {0.05, 0.95}, {0.001, 0.6},
        {0, 0.7, false}, {0.3, 1, false}, {0, 1, false}, {1e-20, 0.2, false}}},
  };
  return cases;
}

// Every relaxation row holds at every point of the box: with x fixed at a
// sampled point and z at f(x) the relaxed model stays feasible. At the box
// midpoint the relaxed range of z is narrower than f's range over the box.
TEST_F(ConvexRelax, RowsHoldOverTheBoxAndTightenTheBounds) {
  constexpr int kSamples = 9;
  for (const UnaryCase& c : unary_cases()) {
    for (const Box& box : c.boxes) {
      const double l = box.l, u = box.u;
      const std::string what = std::string(c.name) + " over [" + std::to_string(l) + ", " +
                               std::to_string(u) + "]";
      for (int k = 0; k < kSamples; ++k) {
        const double x = l + (u - l) * k / (kSamples - 1);
        const double z = c.f(x);
        if (!std::isfinite(z)) continue;
        QuorvModel* m = load_unary(c.op, l, u, 2);
        ASSERT_GE(m->numCols, 2) << what;
        EXPECT_FALSE(solve_fixed(m, {{0, x}, {1, z}}).empty()) << what << " at x = " << x;
        QVdeleteModel(&m);
      }
      // Where f is unbounded on the box no row can bound z on that side.
      if (!box.tight || !std::isfinite(c.f(l)) || !std::isfinite(c.f(u))) continue;
      const double mid = 0.5 * (l + u);
      double lo = 0.0, hi = 0.0;
      for (const int sense : {1, -1}) {
        QuorvModel* m = load_unary(c.op, l, u, 2, sense);
        const std::vector<double> x = solve_fixed(m, {{0, mid}});
        ASSERT_FALSE(x.empty()) << what;
        (sense == 1 ? lo : hi) = x[1];
        QVdeleteModel(&m);
      }
      // f's own range over the box, by its monotone branches.
      double fl = INFINITY, fh = -INFINITY;
      for (int k = 0; k <= 1000; ++k) {
        const double v = c.f(l + (u - l) * k / 1000.0);
        if (!std::isfinite(v)) continue;
        fl = std::fmin(fl, v);
        fh = std::fmax(fh, v);
      }
      EXPECT_LE(lo, c.f(mid) + 1e-7) << what;
      EXPECT_GE(hi, c.f(mid) - 1e-7) << what;
      if (u - l > 1e-3) {
        EXPECT_LT(hi - lo, 0.9 * (fh - fl)) << what;
      }
    }
  }
}

// An expression operand whose defining row proves its variable integral
// (2x, x + x of an integer x) makes that variable integer; the load goes on
// (the proof was taken for an error code and failed it with 1), and the
// relaxed model keeps t = EXP(operand) at every whole x.
TEST_F(ConvexRelax, OperandsProvedIntegral) {
  const struct {
    const char* what;
    Words operand;
    double (*f)(double, double);
    char auxType;  // of the operand's variable after atomization
  } cases[] = {
      {"EXP(2 x)", {V, 0, N, 0, EP_MULTIPLY}, [](double x, double) { return std::exp(2 * x); }, 'I'},
      {"EXP(x + x)", {V, 0, V, 0, EP_PLUS}, [](double x, double) { return std::exp(2 * x); }, 'I'},
      {"EXP(x + y)", {V, 0, V, 1, EP_PLUS}, [](double x, double y) { return std::exp(x + y); }, 'C'},
  };
  for (const auto& c : cases) {
    for (const int setting : {1, 2}) {
      for (const double x : {1.0, 2.0, 3.0}) {
        QuorvModel* m = fresh_model();
        ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
        ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
        Lists lists;
        lists.numbers = {2.0};
        lists.objective(1, {V, 2});
        Words row = c.operand;
        for (const int w : {EP_EXP, V, 2, EP_MINUS}) row.push_back(w);
        lists.row('E', row);
        ASSERT_EQ(lists.load(m, 3, {1, 0.5, -1e4}, {3, 2, 1e4}, "ICC"), 0) << c.what;
        if (setting == 1) {
          const VariableTable& v = m->instr->variables;
          ASSERT_GE(v.count, 5) << c.what;
          EXPECT_EQ(v.types[3], c.auxType) << c.what;
        } else {
          const double y = 1.25;
          EXPECT_FALSE(solve_fixed(m, {{0, x}, {1, y}, {2, c.f(x, y)}}).empty())
              << c.what << " at x = " << x;
        }
        QVdeleteModel(&m);
      }
    }
  }
}

// SIN and COS of an operand whose range reaches far beyond 1e8 (here the
// square of a quotient whose divisor crosses zero, up to 1e300) get no rows:
// the period arithmetic at such magnitudes picked a tangent at the upper end
// that cut off every point. z = f(SQR(y / x)) at a point of the box stays
// feasible.
TEST_F(ConvexRelax, WavesOfAHugeOperand) {
  const double xl = -1.5, xu = 0.65, yl = -2.9, yu = -1.3;
  const struct {
    const char* what;
    int op;
    double (*f)(double);
  } cases[] = {{"SIN", EP_SIN, [](double v) { return std::sin(v); }},
               {"COS", EP_COS, [](double v) { return std::cos(v); }}};
  const double points[][2] = {{-1.5, -2.9}, {-1.0, -1.3}, {0.5, -2.0}};
  for (const auto& c : cases) {
    for (const auto& p : points) {
      QuorvModel* m = fresh_model();
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
      Lists lists;
      lists.objective(1, {V, 2});
      lists.row('E', {V, 1, V, 0, EP_DIVIDE, EP_SQR, c.op, V, 2, EP_MINUS});
      ASSERT_EQ(lists.load(m, 3, {xl, yl, -10}, {xu, yu, 10}), 0) << c.what;
      const double q = p[1] / p[0];
      EXPECT_FALSE(solve_fixed(m, {{0, p[0]}, {1, p[1]}, {2, c.f(q * q)}}).empty())
          << c.what << " at (" << p[0] << ", " << p[1] << ")";
      QVdeleteModel(&m);
    }
  }
}

// EXP over [0, 1] from the start 0.2, x fixed at 0.5: the tangent there
// bounds from below and the chord from above. Settings of 12 and above act
// as the setting less 10; setting 3 writes no rows, so z keeps only its
// bounds [1, e].
TEST_F(ConvexRelax, ExpAtAFixedPoint) {
  const struct {
    int setting;
    int sense;
    double expected;
  } cases[] = {{2, 1, 1.648721}, {2, -1, 1.859141}, {12, 1, 1.648721}, {12, -1, 1.859141},
               {3, 1, 1.0},      {3, -1, std::exp(1.0)}, {13, 1, 1.0}, {13, -1, std::exp(1.0)}};
  for (const auto& c : cases) {
    QuorvModel* m = load_unary(EP_EXP, 0.0, 1.0, c.setting, c.sense, 0.2);
    const std::vector<double> x = solve_fixed(m, {{0, 0.5}});
    ASSERT_FALSE(x.empty()) << c.setting;
    EXPECT_NEAR(x[1], c.expected, 1e-6) << c.setting << " " << c.sense;
    QVdeleteModel(&m);
  }
}

// SIN over [1, 4] (across pi): below, the one chord from 1 to 4; above, the
// tangent at 1 and the secant from (pi - 1, 1) to (4, sin 4), cut by z's
// bound 1.
TEST_F(ConvexRelax, SinAcrossPiAtFixedPoints) {
  const struct {
    double x;
    int sense;
    double expected;
  } cases[] = {
      {1.5, 1, 0.575092071455259},
      {1.5, -1, 1.0},
      {3.5, 1, -0.4904235819552909},
      {3.5, -1, -0.28413903465667323},
  };
  for (const auto& c : cases) {
    QuorvModel* m = load_unary(EP_SIN, 1.0, 4.0, 2, c.sense);
    const std::vector<double> x = solve_fixed(m, {{0, c.x}});
    ASSERT_FALSE(x.empty()) << c.x;
    EXPECT_NEAR(x[1], c.expected, 1e-6) << "x = " << c.x << ", sense " << c.sense;
    QVdeleteModel(&m);
  }
}

// The rows of EXP over [0, 1] with start 0.2: tangents at 0, 1, 0.2, at the
// grid point 0.5 and where exp' is the mean slope of the ends, and the
// chord.
TEST_F(ConvexRelax, ExpCutPoints) {
  QuorvModel* m = load_unary(EP_EXP, 0.0, 1.0, 1, 1, 0.2);
  InstructionData* d = m->instr;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->constraints.rowCount, 2);  // x <= 1, EXP(x) - z = 0
  const int32_t rows = d->constraints.rowCount;
  const int32_t first = d->constraints.start[1];
  const int32_t end = first + 3;  // x EXP
  ASSERT_EQ(linearz_emit_univariate_cuts(m, 1, 1, 1e-6, 0, 0.0, 1.0, first, end, 1, 1, 1), 0);
  // Each tangent row is z - f - s (x - p): PUSH_NUM f sits at word 2, p at
  // word 8 of the row; the chord is the last row.
  std::vector<double> points;
  std::vector<char> kinds;
  for (int32_t r = rows; r < d->constraints.rowCount; ++r) {
    const int32_t s = d->constraints.start[r];
    kinds.push_back(d->constraints.kind[r]);
    if (d->constraints.end[r] - s == 14)
      points.push_back(d->numbers.values[d->constraints.words[s + 10]]);
  }
  const double slopePoint = std::log((1.0 + std::exp(1.0)) / 2.0);
  const std::vector<double> expected = {0.0, 1.0, 0.2, 0.5, slopePoint};
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(points[i], expected[i], 1e-6) << i;
  ASSERT_EQ(kinds.size(), 6u);
  EXPECT_EQ(std::string(kinds.begin(), kinds.end()), "GGGGGL");
  QVdeleteModel(&m);
}

// ABS of x in [-2, 3]: z = q + n, q <= 3 s, n <= 2 (1 - s), x = q - n with
// s binary, q in [0, 3], n in [0, 2].
TEST_F(ConvexRelax, AbsSplit) {
  QuorvModel* m = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
  Lists lists;
  lists.numbers = {3.0};
  lists.objective(1, {V, 0, EP_ABS});
  lists.row('L', {V, 0, N, 0, EP_MINUS});
  ASSERT_EQ(lists.load(m, 1, {-2}, {3}), 0);
  ASSERT_EQ(QVconvexrelaxModel(m, 2), 0);
  const VariableTable& v = m->instr->variables;
  ASSERT_EQ(v.count, 5);
  EXPECT_EQ(std::string(v.types, v.types + 5), "CCBCC");
  const double lower[] = {-2, 0, 0, 0, 0}, upper[] = {3, 3, 1, 3, 2};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(v.lower[j], lower[j]) << j;
    EXPECT_EQ(v.upper[j], upper[j]) << j;
  }
  const CodeBuffer& c = m->instr->constraints;
  ASSERT_EQ(c.rowCount, 5);  // the defining row is gone
  EXPECT_EQ(std::string(c.kind, c.kind + 5), "LELLE");
  EXPECT_EQ(m->relaxedOpCount, 1);
  ASSERT_NE(m->relaxedOps, nullptr);
  EXPECT_EQ(m->relaxedOps[0], EP_ABS);
  QVdeleteModel(&m);
}

// Mode 1 gives each distinct operator one auxiliary and one defining row:
// EXP(x) twice, x^2 and SQR(x) share.
TEST_F(ConvexRelax, AtomizationSharesEqualExpressions) {
  QuorvModel* m = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
  Lists lists;
  lists.numbers = {2.0, 5.0};
  // min EXP(x) + x^2; EXP(x) + SQR(x) + y <= 5.
  lists.objective(1, {V, 0, EP_EXP, V, 0, N, 0, EP_POWER, EP_PLUS});
  lists.row('L', {V, 0, EP_EXP, V, 0, EP_SQR, EP_PLUS, V, 1, EP_PLUS, N, 1, EP_MINUS});
  ASSERT_EQ(lists.load(m, 2, {0, 0}, {1, 3}), 0);
  const InstructionData* d = m->instr;
  EXPECT_EQ(d->variables.count, 4);
  EXPECT_EQ(m->relaxRowStart, 1);
  EXPECT_EQ(m->relaxRowEnd, 3);
  ASSERT_EQ(d->constraints.rowCount, 3);
  // The two defining rows end with their auxiliary and EP_MINUS.
  for (int32_t r = 1; r < 3; ++r) {
    const int32_t e = d->constraints.end[r];
    EXPECT_EQ(d->constraints.words[e - 3], EP_PUSH_VAR);
    EXPECT_EQ(d->constraints.words[e - 1], EP_MINUS);
    EXPECT_EQ(d->constraints.kind[r], 'E');
  }
  QVdeleteModel(&m);
}

// An operator whose result range is a point is replaced by its value (the
// reserved operands for 0, 1 and -1) and gets no auxiliary.
TEST_F(ConvexRelax, ConstantResults) {
  const struct {
    const char* what;
    int op;
    double l, u;
    double value;
  } cases[] = {
      {"TANH over [40, 50]", EP_TANH, 40, 50, 1.0},
      {"TANH over [-50, -40]", EP_TANH, -50, -40, -1.0},
      {"ATAN over [1e20, 1e21]", EP_ATAN, 1e20, 1e21, std::atan(1e20)},
      {"EXP over [-1e4, -9e3]", EP_EXP, -1e4, -9e3, 0.0},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
    Lists lists;
    lists.numbers = {c.u};
    lists.objective(1, {V, 0, c.op, V, 0, EP_PLUS});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 1, {c.l}, {c.u}), 0) << c.what;
    ASSERT_NE(m->instr, nullptr) << c.what;
    EXPECT_EQ(m->instr->variables.count, 1) << c.what;
    const CodeBuffer& o = m->instr->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_NUM) << c.what;
    EXPECT_NEAR(linearz_model_operand_value(m, o.words[o.start[0] + 1]), c.value, 1e-12) << c.what;
    QVdeleteModel(&m);
  }
}

// LN(x) - 3 = 0: mode 1 makes it y - 3 = 0 with the defining row
// LN(x) - y = 0; mode 2 replaces the defining row by the logarithm's rows,
// whose x range encloses e^3 and is narrower than x's bounds.
TEST_F(ConvexRelax, LogarithmEquality) {
  double range[2] = {0, 0};
  for (const int sense : {1, -1}) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
    Lists lists;
    lists.numbers = {3.0};
    lists.objective(sense, {V, 0});
    lists.row('E', {V, 0, EP_LN, N, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 1, {1}, {100}), 0);
    const CodeBuffer& c = m->instr->constraints;
    ASSERT_EQ(c.rowCount, 2);
    EXPECT_EQ(c.words[c.start[0]], EP_PUSH_VAR);
    EXPECT_EQ(c.words[c.start[0] + 1], 1);
    EXPECT_EQ(c.words[c.end[1] - 3], EP_PUSH_VAR);
    ASSERT_EQ(QVconvexrelaxModel(m, 2), 0);
    EXPECT_EQ(m->instr->variables.count, 2);
    ASSERT_EQ(m->relaxedOpCount, 1);
    EXPECT_EQ(m->relaxedOps[0], EP_LN);
    // Only linear rows are left: load them again as LP data.
    for (int32_t r = 0; r < c.rowCount; ++r)
      for (int32_t p = c.start[r]; p < c.end[r]; ++p) EXPECT_NE(c.words[p], EP_LN) << r;
    QVdeleteModel(&m);

    m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    ASSERT_EQ(lists.load(m, 1, {1}, {100}), 0);
    const std::vector<double> x = solve_fixed(m, {});
    ASSERT_FALSE(x.empty());
    range[sense == 1 ? 0 : 1] = x[0];
    QVdeleteModel(&m);
  }
  EXPECT_LE(range[0], std::exp(3.0) + 1e-6);
  EXPECT_GE(range[1], std::exp(3.0) - 1e-6);
  EXPECT_GT(range[0], 1.5);
  EXPECT_LT(range[1], 90.0);
}

// Where the cuts start above x's lower bound (the domain floor of LN, LOG,
// LGM), x may still lie below that start: no row may cut off such a point.
TEST_F(ConvexRelax, PointsBelowTheCutRange) {
  const struct {
    const char* what;
    int op;
    double u;
    std::function<double(double)> f;
  } cases[] = {
      {"LN", EP_LN, 5, [](double x) { return std::log(x); }},
      {"LOG", EP_LOG, 5, [](double x) { return std::log10(x); }},
      {"LGM", EP_LGM, 3, [](double x) { return std::lgamma(x); }},
  };
  for (const auto& c : cases) {
    for (const double x : {1e-12, 1e-30}) {
      QuorvModel* m = load_unary(c.op, 0.0, c.u, 2);
      EXPECT_FALSE(solve_fixed(m, {{0, x}, {1, c.f(x)}}).empty()) << c.what << " at " << x;
      QVdeleteModel(&m);
    }
  }
}

// The changed-row lists that QVgetLnzInfo reports: the objectives and the
// rows from before each call whose walk appended rows, in the order met; a
// linear row is never listed.
TEST_F(ConvexRelax, ChangedRowLists) {
  const struct {
    int setting;
    int objLen;
    int firstRow;
  } cases[] = {{1, 1, 1}, {2, 1, 1}};
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, c.setting), 0);
    Lists lists;
    lists.numbers = {2.0, 1.0};
    lists.objective(1, {V, 0, V, 1, EP_LN, EP_PLUS});           // x + LN(y)
    lists.row('L', {V, 0, V, 1, EP_PLUS, N, 0, EP_MINUS});       // x + y <= 2
    lists.row('L', {V, 0, EP_EXP, V, 1, EP_MINUS, N, 1, EP_MINUS});  // EXP(x) - y <= 1
    ASSERT_EQ(lists.load(m, 2, {0, 1}, {1, 2}), 0);
    int objLen = -1, conLen = -1;
    std::vector<int> objMap(8, -1), conMap(16, -1);
    ASSERT_EQ(QVgetLnzInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &objLen,
                           &conLen, objMap.data(), conMap.data()),
              0);
    EXPECT_EQ(objLen, c.objLen) << c.setting;
    EXPECT_EQ(objMap[0], 0);
    ASSERT_GE(conLen, 1) << c.setting;
    EXPECT_EQ(conMap[0], c.firstRow);
    for (int k = 0; k < conLen; ++k) EXPECT_NE(conMap[k], 0) << c.setting;
    if (c.setting == 1) {
      EXPECT_EQ(conLen, 1);
    } else {
      // The second call walks the defining rows, each of which it changes.
      EXPECT_GE(conLen, 3);
    }
    QVdeleteModel(&m);
  }
}

// A constraint row that no point of the box can violate is emptied as the
// lists are stored; the load goes on (it answered 2065 for the empty row)
// and the relaxation keeps the other rows: min x0 subject to
// x2 / EXP(x0) <= 3 (never violated) and x0 + x1 >= 1.5, and a row that can
// bind, x2 / EXP(x0) <= 0.5.
TEST_F(ConvexRelax, RowsThatCannotBeViolatedAreDropped) {
  const struct {
    double rhs;
    double optimum;  // of x0
  } cases[] = {{3.0, 0.5}, {0.5, std::log(4.0)}};
  for (const auto& c : cases) {
    for (const int setting : {1, 2}) {
      QuorvModel* m = fresh_model();
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
      Lists lists;
      lists.numbers = {c.rhs, 1.5};
      lists.objective(1, {V, 0});
      lists.row('L', {V, 2, V, 0, EP_EXP, EP_DIVIDE, N, 0, EP_MINUS});
      lists.row('G', {V, 0, V, 1, EP_PLUS, N, 1, EP_MINUS});
      ASSERT_EQ(lists.load(m, 3, {0.5, 0.5, 2}, {2, 2, 2}), 0) << c.rhs << " " << setting;
      if (setting == 2) {
        // x2 = 2: 2 / EXP(x0) <= rhs needs x0 >= ln(2 / rhs); the relaxation
        // may only go lower.
        int status = -1;
        ASSERT_EQ(QVsolveMIP(m, &status), 0);
        ASSERT_TRUE(status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) << status;
        double obj = NAN;
        ASSERT_EQ(QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj), 0);
        EXPECT_LE(obj, c.optimum + 1e-7) << c.rhs;
        if (c.rhs == 3.0) {
          EXPECT_NEAR(obj, 0.5, 1e-7);
        }
      }
      QVdeleteModel(&m);
    }
  }
}

// The objective transformations.
TEST_F(ConvexRelax, ObjectiveForms) {
  // Mode -1 on x + LN(y): the row x + LN(y) - z = 0 and the objective z.
  {
    QuorvModel* m = fresh_model();
    Lists lists;
    lists.numbers = {1.0};
    lists.objective(1, {V, 0, V, 1, EP_LN, EP_PLUS});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 2, {0, 1}, {1, 2}), 0);
    ASSERT_EQ(QVconvexrelaxModel(m, -1), 0);
    const InstructionData* d = m->instr;
    EXPECT_EQ(d->variables.count, 3);
    ASSERT_EQ(d->constraints.rowCount, 2);
    EXPECT_EQ(d->constraints.kind[1], 'E');
    EXPECT_EQ(d->constraints.length[1], 9);
    EXPECT_EQ(d->objective.length[0], 2);
    EXPECT_EQ(d->objective.words[d->objective.start[0] + 1], 2);
    // An objective that is one variable stays.
    ASSERT_EQ(QVconvexrelaxModel(m, -1), 0);
    EXPECT_EQ(d->variables.count, 3);
    // Mode -4 sets it to 0.
    ASSERT_EQ(QVconvexrelaxModel(m, -4), 0);
    EXPECT_EQ(d->objective.words[d->objective.start[0]], EP_PUSH_NUM);
    EXPECT_EQ(d->objective.words[d->objective.start[0] + 1], INSTR_NUM_ZERO);
    QVdeleteModel(&m);
  }
  // Mode -1 on a zero objective with two nonlinear equalities: each f = 0
  // becomes f - z <= 0 and f + z >= 0, z in [0, 10].
  {
    QuorvModel* m = fresh_model();
    Lists lists;
    lists.objective(1, {N, 0});
    lists.numbers = {0.0};
    lists.row('E', {V, 0, EP_EXP, V, 1, EP_MINUS});
    lists.row('E', {V, 0, V, 1, EP_MULTIPLY, V, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 2, {0, 0}, {1, 3}), 0);
    ASSERT_EQ(QVconvexrelaxModel(m, -1), 0);
    const InstructionData* d = m->instr;
    ASSERT_EQ(d->variables.count, 3);
    EXPECT_EQ(d->variables.lower[2], 0.0);
    EXPECT_EQ(d->variables.upper[2], 10.0);
    ASSERT_EQ(d->constraints.rowCount, 4);
    EXPECT_EQ(std::string(d->constraints.kind, d->constraints.kind + 4), "LGLG");
    QVdeleteModel(&m);
  }
  // Without instruction lists every mode answers 2033.
  {
    QuorvModel* m = fresh_model();
    for (const int mode : {0, 1, 2, -1, -4, -7}) EXPECT_EQ(QVconvexrelaxModel(m, mode), 2033);
    QVdeleteModel(&m);
  }
}

// The other modes on min x + LN(y) subject to x + y <= 2 and
// EXP(x) - y = 0, x in [0, 1], y in [1, 2], read at (0.5, 1.2): mode 0
// only compacts; -2 and -4 make the objective 0; -3 makes it 0 and then the
// least violation z of the nonlinear equality (z in [0, 10], the equality
// split into f - z <= 0 and f + z >= 0); -5 makes it a new z >= 0; -7 adds
// 2 (x + y - 2) to it and leaves y in the moved row's place.
TEST_F(ConvexRelax, ObjectiveModes) {
  const double x0 = 0.5, y0 = 1.2;
  const struct {
    int mode;
    int columns;
    const char* kinds;  // of the constraint rows after the call
    double objective;   // at (x0, y0, 0); NaN: the new variable
    double zUpper;      // of the new variable
  } cases[] = {
      {0, 2, "LE", x0 + std::log(y0), 0},
      {-2, 2, "LE", 0.0, 0},
      {-4, 2, "LE", 0.0, 0},
      {-3, 3, "LLG", NAN, 10.0},
      {-5, 3, "LE", NAN, 1e30},
      {-7, 2, "LE", x0 + std::log(y0) + 2.0 * (x0 + y0 - 2.0), 0},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists lists;
    lists.numbers = {2.0};
    lists.objective(1, {V, 0, V, 1, EP_LN, EP_PLUS});
    lists.row('L', {V, 0, V, 1, EP_PLUS, N, 0, EP_MINUS});
    lists.row('E', {V, 0, EP_EXP, V, 1, EP_MINUS});
    ASSERT_EQ(lists.load(m, 2, {0, 1}, {1, 2}), 0) << c.mode;
    m->objMoveRow = 0;
    m->objMoveVar = 1;
    m->objMoveCoef = 2.0;
    ASSERT_EQ(QVconvexrelaxModel(m, c.mode), 0) << c.mode;
    const InstructionData* d = m->instr;
    ASSERT_EQ(d->variables.count, c.columns) << c.mode;
    const CodeBuffer& k = d->constraints;
    EXPECT_EQ(std::string(k.kind, k.kind + k.rowCount), c.kinds) << c.mode;
    const std::vector<double> at = {x0, y0, 0.0};
    double v = NAN;
    ASSERT_EQ(loadtest::list_value(m, -1, at, &v), 0) << c.mode;
    if (std::isnan(c.objective)) {
      // The objective is the new variable alone.
      const CodeBuffer& o = d->objective;
      EXPECT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << c.mode;
      EXPECT_EQ(o.words[o.start[0] + 1], 2) << c.mode;
      EXPECT_EQ(d->variables.lower[2], 0.0) << c.mode;
      EXPECT_EQ(d->variables.upper[2], c.zUpper) << c.mode;
    } else {
      EXPECT_NEAR(v, c.objective, 1e-12) << c.mode;
    }
    if (c.mode == -7) {
      ASSERT_EQ(loadtest::list_value(m, 0, at, &v), 0);
      EXPECT_EQ(v, y0);
    }
    if (c.mode == -3) {
      // f - z and f + z at z = 0.1: e^x - y -/+ 0.1.
      const std::vector<double> atz = {x0, y0, 0.1};
      ASSERT_EQ(loadtest::list_value(m, 1, atz, &v), 0);
      EXPECT_NEAR(v, std::exp(x0) - y0 - 0.1, 1e-12);
      ASSERT_EQ(loadtest::list_value(m, 2, atz, &v), 0);
      EXPECT_NEAR(v, std::exp(x0) - y0 + 0.1, 1e-12);
    }
    QVdeleteModel(&m);
  }
}

// The least-violation form of a working copy reads the rows of the model
// it was copied from: the bound of z follows the largest |right-hand side|
// h of that model's rows.
TEST_F(ConvexRelax, LeastViolationBoundFromTheOrigin) {
  const struct {
    double h;
    double zUpper;
  } cases[] = {{0.0, 10.0}, {1.0, 2e-5}, {0.5, 1e30}, {3.0, 30.0}, {2e5, 1e6}};
  for (const auto& c : cases) {
    QuorvModel* src = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(src, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists lists;
    lists.numbers = {0.0, c.h};
    lists.objective(1, {N, 0});
    lists.row('E', {V, 0, EP_EXP, V, 1, EP_MINUS, N, 1, EP_MINUS});  // e^x - y - h = 0
    lists.row('E', {V, 0, V, 1, EP_MULTIPLY, V, 0, EP_MINUS});       // x y - x = 0
    ASSERT_EQ(lists.load(src, 2, {0, -1e6}, {1, 1e6}), 0) << c.h;
    QuorvModel* copy = nullptr;
    ASSERT_EQ(convexr_build_submodel(&copy, src, -6), 0) << c.h;
    ASSERT_EQ(QVconvexrelaxModel(copy, -1), 0) << c.h;
    const VariableTable& v = copy->instr->variables;
    ASSERT_EQ(v.count, 3) << c.h;
    EXPECT_EQ(v.lower[2], 0.0) << c.h;
    EXPECT_EQ(v.upper[2], c.zUpper) << c.h;
    const CodeBuffer& k = copy->instr->constraints;
    EXPECT_EQ(std::string(k.kind, k.kind + k.rowCount), "LGLG") << c.h;
    QVdeleteModel(&copy);
    QVdeleteModel(&src);
  }
}

// A row that no point of the box can violate is dropped when the model is
// atomized; the defining rows after it move up and every one of them is
// relaxed: min SQRT(y) subject to EXP(x) + LN(x + y) <= rhs, x in [0, 1],
// y in [1, 2] (at most e + ln 3 = 3.82, so rhs 5 drops the row).
TEST_F(ConvexRelax, DefiningRowsAfterADroppedRowAreAllRelaxed) {
  for (const double rhs : {5.0, 3.5}) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = {rhs};
    lists.objective(1, {V, 1, EP_SQRT});
    lists.row('L', {V, 0, EP_EXP, V, 0, V, 1, EP_PLUS, EP_LN, EP_PLUS, N, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 2, {0, 1}, {1, 2}), 0) << rhs;
    const CodeBuffer& k = m->instr->constraints;
    for (int32_t r = 0; r < k.rowCount; ++r)
      for (int32_t p = k.start[r]; p < k.end[r]; ++p)
        EXPECT_NE(k.words[p], EP_SQRT) << rhs << " row " << r;
    ASSERT_GE(m->relaxedOpCount, 1) << rhs;
    EXPECT_EQ(m->relaxedOps[0], EP_SQRT) << rhs;
    int status = -1;
    ASSERT_EQ(QVsolveMIP(m, &status), 0);
    ASSERT_TRUE(status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) << status;
    double obj = NAN;
    ASSERT_EQ(QVgetInfo(m, QV_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, 1.0, 1e-7) << rhs;
    QVdeleteModel(&m);
  }
}

// A box of an atomized model that fixes columns: the rows ahead of the
// defining rows that the fixing settles are dropped from the box's copy,
// and the defining rows, moved up with them, are still relaxed. min -x*y
// subject to x - t = 2.4 and x*y <= 10, x in [0, 5], t in [0, 3], y in
// [0, 3]; the box fixes x at 4 and t at 1.6, so its copy must be linear
// with minimum -10 at y = 2.5.
TEST_F(ConvexRelax, DefiningRowsOfABoxThatSettlesRowsAheadAreRelaxed) {
  QuorvModel* am = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(am, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(QVsetModelIntParameter(am, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
  Lists lists;
  lists.numbers = {2.4, 10.0};
  lists.objective(1, {V, 0, V, 1, EP_MULTIPLY, EP_NEGATE});
  lists.row('E', {V, 0, V, 2, EP_MINUS, N, 0, EP_MINUS});
  lists.row('L', {V, 0, V, 1, EP_MULTIPLY, N, 1, EP_MINUS});
  ASSERT_EQ(lists.load(am, 3, {0, 0, 0}, {5, 3, 3}), 0);
  ASSERT_GT(am->relaxRowEnd, am->relaxRowStart);
  VariableTable* v = &am->instr->variables;
  v->lower[0] = v->upper[0] = 4.0;
  v->lower[2] = v->upper[2] = 1.6;
  QuorvModel* cm = nullptr;
  ASSERT_EQ(convexr_build_submodel(&cm, am, 2), 0);
  ASSERT_NE(cm, nullptr);
  int linear = 0;
  ASSERT_EQ(QVgetModelIntParameter(cm, QV_IPARAM_NLP_LINEARITY, &linear), 0);
  EXPECT_EQ(linear, 1);
  EXPECT_EQ(cm->numNlpNonzeros, 0);
  int status = -1;
  ASSERT_EQ(QVsolveMIP(cm, &status), 0);
  ASSERT_TRUE(status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) << status;
  double obj = NAN;
  ASSERT_EQ(QVgetInfo(cm, QV_DINFO_MIP_OBJ, &obj), 0);
  EXPECT_NEAR(obj, -10.0, 1e-7);
  QVdeleteModel(&cm);
  QVdeleteModel(&am);
}

// The second pass of the atomizing call: a sum that a defining row names
// becomes that row's variable elsewhere. LN(x + y) makes w = x + y; the
// row x + y + EXP(x) <= 3 then reads w + v (v the exponential's variable),
// and the row x - y <= -0.5, which no defining row names, is left alone.
TEST_F(ConvexRelax, SumsNamedByADefiningRowAreReused) {
  QuorvModel* m = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
  Lists lists;
  lists.numbers = {3.0, -0.5};
  lists.objective(1, {V, 0, V, 1, EP_PLUS, EP_LN});
  lists.row('L', {V, 0, V, 1, EP_PLUS, V, 0, EP_EXP, EP_PLUS, N, 0, EP_MINUS});
  lists.row('L', {V, 0, V, 1, EP_MINUS, N, 1, EP_MINUS});
  ASSERT_EQ(lists.load(m, 2, {0, 1}, {1, 2}), 0);
  const CodeBuffer& k = m->instr->constraints;
  // The defining row of the sum: x y + w - = 0.
  int32_t w = -1;
  for (int32_t r = m->relaxRowStart; r < k.rowCount; ++r) {
    const int32_t s = k.start[r];
    if (k.end[r] - s == 8 && k.words[s] == EP_PUSH_VAR && k.words[s + 1] == 0 &&
        k.words[s + 2] == EP_PUSH_VAR && k.words[s + 3] == 1 && k.words[s + 4] == EP_PLUS)
      w = k.words[s + 6];
  }
  ASSERT_GE(w, 2);
  std::vector<int32_t> first(k.words + k.start[0], k.words + k.end[0]);
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(first[0], EP_PUSH_VAR);
  EXPECT_EQ(first[1], w);
  EXPECT_EQ(first[2], EP_PUSH_VAR);
  EXPECT_NE(first[3], w);
  const std::vector<int32_t> second(k.words + k.start[1], k.words + k.end[1]);
  const std::vector<int32_t> alone = {V, 0, V, 1, EP_MINUS, N, 1, EP_MINUS};
  EXPECT_EQ(second, alone);
  QVdeleteModel(&m);
}

// After every call the set of relaxed opcodes holds each once, ascending.
TEST_F(ConvexRelax, RelaxedOpcodesSortedWithoutRepeats) {
  QuorvModel* m = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
  Lists lists;
  lists.numbers = {5.0};
  // min SQRT(y) + EXP(x); LN(y) + EXP(y) + SIN(x) <= 5, EXP(x) + LN(x + y) <= 5.
  lists.objective(1, {V, 1, EP_SQRT, V, 0, EP_EXP, EP_PLUS});
  lists.row('L', {V, 1, EP_LN, V, 1, EP_EXP, EP_PLUS, V, 0, EP_SIN, EP_PLUS, N, 0, EP_MINUS});
  lists.row('L', {V, 0, EP_EXP, V, 0, V, 1, EP_PLUS, EP_LN, EP_PLUS, N, 0, EP_MINUS});
  ASSERT_EQ(lists.load(m, 2, {0, 1}, {1, 2}), 0);
  std::vector<int> expected = {EP_SQRT, EP_EXP, EP_LN, EP_SIN};
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(m->relaxedOpCount, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(std::vector<int>(m->relaxedOps, m->relaxedOps + m->relaxedOpCount), expected);
  QVdeleteModel(&m);
}

// Operators without a relaxer stay in their rows as they are, and those
// rows stay nonlinear: EXP(PPL(x, 2)) <= 10 gets the exponential's rows over
// an auxiliary v whose row PPL(x, 2) - v = 0 keeps the operator.
TEST_F(ConvexRelax, OperatorsWithoutARelaxerStayNonlinear) {
  const struct {
    const char* what;
    Words operand;  // of EXP, over x
  } cases[] = {
      {"PPL", {V, 0, N, 1, EP_PPL}},
      {"NORMINV", {V, 0, N, 1, N, 2, EP_NORMINV}},
      {"PTD", {N, 1, V, 0, EP_PTD}},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    Lists lists;
    lists.numbers = {10.0, 2.0, 1.0};
    lists.objective(1, {V, 0});
    Words row = c.operand;
    for (const int w : {EP_EXP, N, 0, EP_MINUS}) row.push_back(w);
    lists.row('L', row);
    ASSERT_EQ(lists.load(m, 1, {0.2}, {0.8}), 0) << c.what;
    const int op = c.operand.back();
    const CodeBuffer& k = m->instr->constraints;
    int holding = 0;
    for (int32_t r = 0; r < k.rowCount; ++r) {
      bool has = false;
      for (int32_t p = k.start[r]; p < k.end[r]; ++p) has = has || k.words[p] == op;
      if (!has) continue;
      ++holding;
      ASSERT_NE(k.nonlinear, nullptr);
      EXPECT_NE(k.nonlinear[r], 0) << c.what;
    }
    EXPECT_EQ(holding, 1) << c.what;
    for (int32_t i = 0; i < m->relaxedOpCount; ++i) EXPECT_NE(m->relaxedOps[i], op) << c.what;
    ASSERT_EQ(m->relaxedOpCount, 1) << c.what;
    EXPECT_EQ(m->relaxedOps[0], EP_EXP) << c.what;
    QVdeleteModel(&m);
  }
}

// Working-model copies of an atomized model: a plain copy keeps the lists
// and links to its source; a copy in mode 2 is relaxed over the same
// defining rows and leaves the source as it was.
TEST_F(ConvexRelax, SubmodelCopies) {
  QuorvModel* src = load_unary(EP_EXP, 0.0, 1.0, 1, 1, 0.2);
  ASSERT_EQ(src->relaxRowEnd, 2);
  QuorvModel* plain = nullptr;
  ASSERT_EQ(convexr_build_submodel(&plain, src, -6), 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->nestDepth, 1);
  EXPECT_EQ(plain->originModel, src);
  EXPECT_EQ(plain->sourceModel, src);
  EXPECT_EQ(plain->instr->constraints.rowCount, 2);
  EXPECT_EQ(plain->instr->variables.count, 2);

  QuorvModel* relaxed = nullptr;
  ASSERT_EQ(convexr_build_submodel(&relaxed, plain, 2), 0);
  ASSERT_NE(relaxed, nullptr);
  EXPECT_EQ(relaxed->nestDepth, 2);
  EXPECT_EQ(relaxed->originModel, src);
  ASSERT_EQ(relaxed->relaxedOpCount, 1);
  EXPECT_EQ(relaxed->relaxedOps[0], EP_EXP);
  // The relaxed copy is an LP: x fixed at 0.5 leaves z in the tangent's and
  // the chord's range.
  const std::vector<double> x = solve_fixed(relaxed, {{0, 0.5}});
  ASSERT_FALSE(x.empty());
  EXPECT_NEAR(x[1], 1.648721, 1e-6);
  // The source keeps its defining row.
  EXPECT_EQ(src->instr->constraints.rowCount, 2);
  EXPECT_EQ(relaxed->MIPPam->nlpConvex, 0);
  QVdeleteModel(&relaxed);
  QVdeleteModel(&plain);

  // Mode -8: the open row alone, as objective (two words) and one row.
  CodeBuffer* c = &src->instr->constraints;
  for (const int w : {V, 0, V, 0, EP_EXP, N, 0, EP_MINUS}) ASSERT_EQ(linearz_push_word(c, w), 0);
  QuorvModel* one = nullptr;
  ASSERT_EQ(convexr_build_submodel(&one, src, -8), 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(one->instr, nullptr);
  EXPECT_EQ(one->instr->constraints.rowCount, 1);
  EXPECT_EQ(one->instr->constraints.length[0], 6);
  EXPECT_EQ(one->instr->objective.length[0], 2);
  EXPECT_EQ(one->NLPPam->NLP_CONVEXRELAX, 0);
  QVdeleteModel(&one);
  c->wordCount = c->start[c->rowCount];
  QVdeleteModel(&src);

  QuorvModel* none = nullptr;
  QuorvModel* empty = fresh_model();
  EXPECT_EQ(convexr_build_submodel(&none, empty, 2), QVERR_NO_INSTRUCTIONS);
  EXPECT_EQ(none, nullptr);
  QVdeleteModel(&empty);
}

// Until the global optimizer decides which integer columns its working
// models may relax, every integer column of a copy stays integer.
TEST_F(ConvexRelax, SubmodelCopiesKeepIntegerColumns) {
  QuorvModel* src = fresh_model();
  Lists lists;
  lists.numbers = {2.0};
  lists.objective(1, {V, 0, EP_EXP, V, 1, EP_PLUS, V, 2, EP_PLUS});
  lists.row('L', {V, 0, V, 1, EP_PLUS, V, 2, EP_PLUS, N, 0, EP_MINUS});
  const char types[] = "ICB";
  ASSERT_EQ(lists.load(src, 3, {0, 0, 0}, {3, 2, 1}, types), 0);
  for (const int mode : {-6, 1, 2}) {
    QuorvModel* copy = nullptr;
    ASSERT_EQ(convexr_build_submodel(&copy, src, mode), 0) << mode;
    const VariableTable& v = copy->instr->variables;
    ASSERT_GE(v.count, 3) << mode;
    EXPECT_EQ(std::string(v.types, v.types + 3), "ICB") << mode;
    QVdeleteModel(&copy);
  }
  QVdeleteModel(&src);
}

// A source whose rows compare strings: its copies read the same string
// values. min x + y subject to x + y - 3 (S0 > S1) >= 0 and EXP(x) - y <= 50,
// x, y in [0, 4]; with S0 = "b" after S1 = "a" the comparison is true and
// the optimum is 3; with the texts swapped it is false and the optimum 0.
TEST_F(ConvexRelax, SubmodelCopiesCarryTheStringList) {
  const struct {
    const char* s0;
    const char* s1;
    double optimum;
  } cases[] = {{"b", "a", 3.0}, {"a", "b", 0.0}};
  for (const auto& c : cases) {
    QuorvModel* src = fresh_model();
    char* texts[] = {const_cast<char*>(c.s0), const_cast<char*>(c.s1)};
    ASSERT_EQ(QVloadStringData(src, 2, texts), 0);
    Lists lists;
    lists.numbers = {3.0, 50.0};
    lists.objective(1, {V, 0, V, 1, EP_PLUS});
    lists.row('G', {V, 0, V, 1, EP_PLUS, N, 0, EP_PUSH_STR, 0, EP_PUSH_STR, 1, EP_GTHAN,
                    EP_MULTIPLY, EP_MINUS});
    lists.row('L', {V, 0, EP_EXP, V, 1, EP_MINUS, N, 1, EP_MINUS});
    ASSERT_EQ(lists.load(src, 2, {0, 0}, {4, 4}), 0) << c.s0;
    for (const int mode : {-6, 1, 2}) {
      QuorvModel* copy = nullptr;
      ASSERT_EQ(convexr_build_submodel(&copy, src, mode), 0) << c.s0 << " mode " << mode;
      ASSERT_NE(copy, nullptr);
      ASSERT_EQ(copy->instr->strings.count, 2);
      double v0 = 0.0, v1 = 0.0;
      ASSERT_EQ(QVgetStringValue(copy, 0, &v0), 0);
      ASSERT_EQ(QVgetStringValue(copy, 1, &v1), 0);
      EXPECT_EQ(v0 > v1, c.optimum > 0.0) << c.s0;
      if (mode == 2) {
        // The relaxed copy is an LP of x, y and the exponential's auxiliary.
        int status = -1;
        ASSERT_EQ(QVsolveMIP(copy, &status), 0);
        ASSERT_TRUE(status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) << status;
        double obj = NAN;
        ASSERT_EQ(QVgetInfo(copy, QV_DINFO_MIP_OBJ, &obj), 0);
        EXPECT_NEAR(obj, c.optimum, 1e-7) << c.s0;
      }
      QVdeleteModel(&copy);
    }
    // The bound-search copy of the open words after the last row (the
    // objective x, then the comparison row) reads the same values.
    CodeBuffer* open = &src->instr->constraints;
    for (const int32_t w : {V, 0, V, 0, V, 1, EP_PLUS, EP_PUSH_STR, 0, EP_PUSH_STR, 1, EP_GTHAN,
                            EP_MINUS})
      ASSERT_EQ(linearz_push_word(open, w), 0);
    QuorvModel* copy = nullptr;
    ASSERT_EQ(convexr_build_submodel(&copy, src, -8), 0) << c.s0;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->instr->strings.count, 2) << c.s0;
    double v0 = 0.0, v1 = 0.0;
    ASSERT_EQ(QVgetStringValue(copy, 0, &v0), 0);
    ASSERT_EQ(QVgetStringValue(copy, 1, &v1), 0);
    EXPECT_EQ(v0 > v1, c.optimum > 0.0) << c.s0;
    QVdeleteModel(&copy);
    open->wordCount = open->end[open->rowCount - 1];
    // The source keeps its own list.
    double v = 0.0;
    EXPECT_EQ(QVgetStringValue(src, 0, &v), 0);
    QVdeleteModel(&src);
  }
}

TEST(ConvexRelaxEmit, CompareDoublesIsATotalOrder) {
  const struct {
    double a, b;
    int expected;
  } cases[] = {{1, 2, -1}, {2, 1, 1}, {2, 2, 0}, {NAN, 1, 1}, {1, NAN, -1}, {NAN, NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(linearz_compare_doubles(&c.a, &c.b), c.expected);
}

}  // namespace

namespace {

// The auxiliary of TRUNC, LOGB and ATAN2 is bounded by their intervals
// alone: its bounds hold the operator's value at every sampled point of the
// box, across ATAN2's branch cut and a LOGB base around 1 too.
TEST_F(ConvexRelax, IntervalBoundedOperatorsHoldOverTheBox) {
  const struct {
    const char* what;
    int op;
    double al, au, bl, bu;
    double (*f)(double, double);  // NaN outside the domain
  } cases[] = {
      {"ATAN2 first quadrant", EP_ATAN2, 1, 2, 1, 3, [](double a, double b) { return std::atan2(b, a); }},
      {"ATAN2 around 0", EP_ATAN2, -2, 1, -1, 3, [](double a, double b) { return std::atan2(b, a); }},
      {"ATAN2 across the cut", EP_ATAN2, -2, -1, -1, 1, [](double a, double b) { return std::atan2(b, a); }},
      {"LOGB", EP_LOGB, 0.5, 4, 2, 3, [](double a, double b) { return std::log(a) / std::log(b); }},
      {"LOGB base below 1", EP_LOGB, 2, 5, 0.2, 0.5, [](double a, double b) { return std::log(a) / std::log(b); }},
      {"LOGB base around 1", EP_LOGB, 0.5, 4, 0.5, 2,
       [](double a, double b) { return b == 1.0 ? NAN : std::log(a) / std::log(b); }},
      {"TRUNC", EP_TRUNC, -2.7, 3.3, 0, 1,
       [](double a, double b) { const double p = std::pow(10.0, std::floor(b)); return std::floor(a * p) / p; }},
  };
  constexpr int kSamples = 5;
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    Lists lists;
    lists.numbers = {c.au};
    lists.objective(1, {V, 0, V, 1, c.op});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 2, {c.al, c.bl}, {c.au, c.bu}), 0) << c.what;
    ASSERT_EQ(QVconvexrelaxModel(m, 1), 0) << c.what;
    ASSERT_EQ(QVconvexrelaxModel(m, 2), 0) << c.what;
    const InstructionData* d = m->instr;
    const CodeBuffer& o = d->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << c.what;
    const int32_t z = o.words[o.start[0] + 1];
    ASSERT_GE(z, 2) << c.what;
    const double lo = d->variables.lower[z], hi = d->variables.upper[z];
    for (int i = 0; i < kSamples; ++i) {
      for (int k = 0; k < kSamples; ++k) {
        const double a = c.al + (c.au - c.al) * i / (kSamples - 1);
        const double b = c.bl + (c.bu - c.bl) * k / (kSamples - 1);
        const double v = c.f(a, b);
        if (!std::isfinite(v)) continue;
        EXPECT_LE(lo, v + 1e-12) << c.what << " at (" << a << ", " << b << ")";
        EXPECT_GE(hi, v - 1e-12) << c.what << " at (" << a << ", " << b << ")";
      }
    }
    QVdeleteModel(&m);
  }
}

// TRUNC, LOGB and ATAN2 get an auxiliary with the evaluated bounds; LOGB
// of a variable with itself is 1, and LOGB of an argument wholly below
// zero gets the row x >= 0 in every relaxing mode, never in mode 1.
TEST_F(ConvexRelax, OperatorsBoundedByTheirIntervals) {
  const struct {
    const char* what;
    int op;
    double l, u;
    bool same;
    int mode;
    int rows;         // 1: the domain row x >= 0 is expected
    double value;     // NaN: a variable result
  } cases[] = {
      {"LOGB(x, x)", EP_LOGB, 2, 5, true, 2, 0, 1.0},
      {"LOGB over [-3, -1]", EP_LOGB, -3, -1, false, 2, 1, NAN},
      {"LOGB over [-3, -1], mode 3", EP_LOGB, -3, -1, false, 3, 1, NAN},
      {"LOGB over [-3, -1], mode 1", EP_LOGB, -3, -1, false, 1, 0, NAN},
      {"LOGB over [-1, 2]", EP_LOGB, -1, 2, false, 2, 0, NAN},
      {"ATAN2 over [1, 2]", EP_ATAN2, 1, 2, false, 2, 0, NAN},
      {"ATAN2(x, x)", EP_ATAN2, 1, 2, true, 2, 0, NAN},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    // Loaded without the relaxation (whose load-time rewriting spells these
    // operators out), then atomized and relaxed.
    Lists lists;
    lists.numbers = {c.u};
    lists.objective(1, {V, 0, V, c.same ? 0 : 1, c.op});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 2, {c.l, 3}, {c.u, 4}), 0) << c.what;
    ASSERT_EQ(QVconvexrelaxModel(m, 1), 0) << c.what;
    if (c.mode != 1) {
      ASSERT_EQ(QVconvexrelaxModel(m, c.mode), 0) << c.what;
    }
    const InstructionData* d = m->instr;
    const CodeBuffer& o = d->objective;
    const int32_t first = o.words[o.start[0]];
    if (std::isnan(c.value)) {
      ASSERT_EQ(first, EP_PUSH_VAR) << c.what;
      const int32_t z = o.words[o.start[0] + 1];
      EXPECT_GE(z, 2) << c.what;
      EXPECT_EQ(d->variables.types[z], 'C') << c.what;
    } else {
      ASSERT_EQ(first, EP_PUSH_NUM) << c.what;
      EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), c.value) << c.what;
    }
    // The domain row x >= 0 over x in [-3, -1] (rows are renumbered when
    // defining rows are dropped).
    const CodeBuffer& c2 = d->constraints;
    bool domainRow = false;
    for (int32_t r = 0; r < c2.rowCount; ++r)
      domainRow = domainRow || (c2.kind[r] == 'G' && c2.end[r] - c2.start[r] == 2 &&
                                c2.words[c2.start[r]] == EP_PUSH_VAR &&
                                c2.words[c2.start[r] + 1] == 0);
    EXPECT_EQ(domainRow, c.rows == 1) << c.what;
    QVdeleteModel(&m);
  }
}

}  // namespace

namespace {

// Expressions of x (variable 0) and y (variable 1) with their true values.
struct TwoVarCase {
  const char* what;
  Words words;  // the expression, pushing its value
  std::vector<double> numbers;
  double (*f)(double, double);
  double xl, xu, yl, yu;
};

}  // namespace

// A divisor whose range crosses zero, feeding MAX or a second division:
// z = f(x, y) at every sampled point of the box must keep the relaxed model
// feasible. The relaxed models are searched without the MIP presolve (the
// relaxation adds integer columns) and both once came back infeasible at
// true points. MAX(SQR(ABS(ATAN x)), -SQR(x / y)) holds tangents of SQR at
// the quotient's bounds +-2.5e7 (slope 5e7, right-hand side -6.2e14): the
// root's integral point broke one by 0.125, one unit in the last place of
// its terms, and the refused point was read as "no point". (x y)^4 /
// SIN(y^4) gives its quotient the bounds +-3.6e9: the primal simplex, which
// keeps basic values as offsets from their lower bounds, left the quotient
// 1.9e-7 from z, more than the rows of a linearized model allow. The
// divisor SQR(y / x) of the third starts at 0: envelope rows over [g, 25]
// (g = 1.1e-7) had coefficients of 2.3e21 beside z's 1 and cut off the
// corner (0.3, 1.5) in every solver's arithmetic.
TEST_F(ConvexRelax, QuotientsOverADivisorAcrossZeroFeedingOtherOperators) {
  const std::vector<TwoVarCase> cases = {
      {"MAX(SQR(ABS(ATAN x)), -SQR(x / y))",
       {V, 0, EP_ATAN, EP_ABS, EP_SQR, V, 0, V, 1, EP_DIVIDE, EP_SQR, EP_NEGATE, EP_MAX, 2},
       {},
       [](double x, double y) {
         const double a = std::atan(x), q = x / y;
         return std::max(a * a, -q * q);
       },
       2.15, 2.73, -1.49, 0.50},
      {"(x y)^4 / SIN(y^4)",
       {V, 0, V, 1, EP_MULTIPLY, N, 0, EP_POWER, V, 1, N, 0, EP_POWER, EP_SIN, EP_DIVIDE},
       {4.0},
       [](double x, double y) { return std::pow(x * y, 4) / std::sin(std::pow(y, 4)); },
       0.5, 1.5, 2.21, 2.97},
      {"((x y) / ATAN y) / SQR(y / x)",
       {V, 0, V, 1, EP_MULTIPLY, V, 1, EP_ATAN, EP_DIVIDE, V, 1, V, 0, EP_DIVIDE, EP_SQR,
        EP_DIVIDE},
       {},
       [](double x, double y) {
         const double q = y / x;
         return x * y / std::atan(y) / (q * q);
       },
       0.3, 2.0, -1.0, 1.5},
  };
  constexpr int kSamples = 5;
  for (const TwoVarCase& c : cases) {
    std::vector<std::pair<double, double>> points = {{1.0, 2.97}};
    for (int i = 0; i < kSamples; ++i)
      for (int j = 0; j < kSamples; ++j)
        points.emplace_back(c.xl + (c.xu - c.xl) * i / (kSamples - 1),
                            c.yl + (c.yu - c.yl) * j / (kSamples - 1));
    for (const auto& [x, y] : points) {
      if (x < c.xl || x > c.xu || y < c.yl || y > c.yu) continue;
      const double z = c.f(x, y);
      if (!std::isfinite(z) || std::fabs(z) > 1e6) continue;
      QuorvModel* m = fresh_model();
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
      ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
      Lists lists;
      lists.numbers = c.numbers;
      lists.objective(1, {V, 2});
      Words row = c.words;
      for (const int w : {V, 2, EP_MINUS}) row.push_back(w);
      lists.row('E', row);
      ASSERT_EQ(lists.load(m, 3, {c.xl, c.yl, -1e6}, {c.xu, c.yu, 1e6}), 0) << c.what;
      EXPECT_FALSE(solve_fixed(m, {{0, x}, {1, y}, {2, z}}).empty())
          << c.what << " at (" << x << ", " << y << "), z = " << z;
      QVdeleteModel(&m);
    }
  }
}

namespace {

// A small random expression of x and y: its words and its true value.
struct RandomExpr {
  Words words;
  std::string text;
  std::function<double(double, double)> f;
};

// With `wide`, COS and division join the operators (codes 10 and 11).
RandomExpr random_expr(std::mt19937& g, int depth, bool wide = false) {
  std::uniform_int_distribution<int> pick(0, depth <= 0 ? 1 : (wide ? 11 : 9));
  const int k = pick(g);
  if (k == 10) {
    RandomExpr a = random_expr(g, depth - 1, wide);
    a.words.push_back(EP_COS);
    a.text = "COS(" + a.text + ")";
    auto fa = a.f;
    a.f = [fa](double x, double y) { return std::cos(fa(x, y)); };
    return a;
  }
  if (k == 11) {
    RandomExpr a = random_expr(g, depth - 1, wide), b = random_expr(g, depth - 1, wide);
    RandomExpr r;
    r.words = a.words;
    r.words.insert(r.words.end(), b.words.begin(), b.words.end());
    r.words.push_back(EP_DIVIDE);
    r.text = "(" + a.text + " / " + b.text + ")";
    auto fa = a.f, fb = b.f;
    r.f = [fa, fb](double x, double y) { return fa(x, y) / fb(x, y); };
    return r;
  }
  if (k <= 1) {
    const int v = k;
    return {{V, v}, v == 0 ? "x" : "y", [v](double x, double y) { return v == 0 ? x : y; }};
  }
  if (k <= 6) {
    static const struct {
      int op;
      const char* name;
      double (*f)(double);
    } unary[] = {{EP_EXP, "EXP", [](double a) { return std::exp(a); }},
                 {EP_ATAN, "ATAN", [](double a) { return std::atan(a); }},
                 {EP_SQR, "SQR", [](double a) { return a * a; }},
                 {EP_ABS, "ABS", [](double a) { return std::fabs(a); }},
                 {EP_NEGATE, "-", [](double a) { return -a; }}};
    const auto& u = unary[k - 2 < 5 ? k - 2 : 0];
    RandomExpr a = random_expr(g, depth - 1, wide);
    a.words.push_back(u.op);
    a.text = std::string(u.name) + "(" + a.text + ")";
    auto fa = a.f;
    auto fu = u.f;
    a.f = [fa, fu](double x, double y) { return fu(fa(x, y)); };
    return a;
  }
  RandomExpr a = random_expr(g, depth - 1, wide), b = random_expr(g, depth - 1, wide);
  RandomExpr r;
  r.words = a.words;
  r.words.insert(r.words.end(), b.words.begin(), b.words.end());
  auto fa = a.f, fb = b.f;
  if (k == 7) {
    r.words.push_back(EP_PLUS);
    r.text = "(" + a.text + " + " + b.text + ")";
    r.f = [fa, fb](double x, double y) { return fa(x, y) + fb(x, y); };
  } else if (k == 8) {
    r.words.push_back(EP_MULTIPLY);
    r.text = "(" + a.text + " * " + b.text + ")";
    r.f = [fa, fb](double x, double y) { return fa(x, y) * fb(x, y); };
  } else {
    r.words.push_back(EP_MAX);
    r.words.push_back(2);
    r.text = "MAX(" + a.text + ", " + b.text + ")";
    r.f = [fa, fb](double x, double y) { return std::max(fa(x, y), fb(x, y)); };
  }
  return r;
}

}  // namespace

// Seeded random expressions of x and y, each over a random box, first
// without division and COS, then with them: z = f(x, y) at the box's
// corners and centre keeps the relaxed model feasible.
TEST_F(ConvexRelax, RandomExpressionsHoldAtSampledPoints) {
  for (const bool wide : {false, true}) {
    std::mt19937 g(wide ? 57 : 56);
    std::uniform_real_distribution<double> end(-3.0, 3.0);
    for (int n = 0; n < 300; ++n) {
      const RandomExpr e = random_expr(g, 3, wide);
      double xl = end(g), xu = end(g), yl = end(g), yu = end(g);
      if (xl > xu) std::swap(xl, xu);
      if (yl > yu) std::swap(yl, yu);
      if (xu - xl < 0.1) xu = xl + 0.1;
      if (yu - yl < 0.1) yu = yl + 0.1;
      const double points[][2] = {{xl, yl}, {xl, yu}, {xu, yl}, {xu, yu},
                                  {0.5 * (xl + xu), 0.5 * (yl + yu)}};
      for (const auto& p : points) {
        const double z = e.f(p[0], p[1]);
        if (!std::isfinite(z) || std::fabs(z) > 1e6) continue;
        QuorvModel* m = fresh_model();
        ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
        ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
        Lists lists;
        lists.objective(1, {V, 2});
        Words row = e.words;
        for (const int w : {V, 2, EP_MINUS}) row.push_back(w);
        lists.row('E', row);
        const int rc = lists.load(m, 3, {xl, yl, -1e6}, {xu, yu, 1e6});
        // The load evaluates the row at its start point; a division by zero
        // there refuses the model (2019): no answer, so none is wrong.
        if (wide && rc == 2019) {
          QVdeleteModel(&m);
          continue;
        }
        ASSERT_EQ(rc, 0) << e.text;
        EXPECT_FALSE(solve_fixed(m, {{0, p[0]}, {1, p[1]}, {2, z}}).empty())
            << "seed case " << n << ": " << e.text << " over [" << xl << ", " << xu << "] x ["
            << yl << ", " << yu << "] at (" << p[0] << ", " << p[1] << "), z = " << z;
        QVdeleteModel(&m);
      }
    }
  }
}
