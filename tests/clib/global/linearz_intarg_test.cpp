// Cuts of functions of whole-number operands: the secants between
// neighbouring integers that are built, that they hold at every integer of
// the range and that they are tighter there than the tangents alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/global/linearz_univariate.h"
#include "convexr_fixture.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;

class IntegerArgCuts : public loadtest::LoadFixture {
 protected:
  // min (sense 1) or max (-1) of op(x) with x of type `type` in [l, u],
  // started at x0, relaxed with `setting`.
  QuorvModel* load(int op, double l, double u, char type, double x0, int setting,
                   int sense = 1) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
    Lists lists;
    lists.numbers = {u};
    lists.objective(sense, {V, 0, op});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    const char types[] = {type, '\0'};
    EXPECT_EQ(lists.load(m, 1, {l}, {u}, types, &x0), 0);
    return m;
  }
};

// The secant rows z - s x - w appended from row `from` on, as (s, w).
std::vector<std::pair<double, double>> secants(QuorvModel* m, int32_t from) {
  std::vector<std::pair<double, double>> out;
  const CodeBuffer& c = m->instr->constraints;
  for (int32_t r = from; r < c.rowCount; ++r) {
    const int32_t s = c.start[r];
    if (c.end[r] - s != 11 || c.words[s + 2] != EP_PUSH_NUM) continue;
    out.emplace_back(linearz_model_operand_value(m, c.words[s + 3]),
                     linearz_model_operand_value(m, c.words[s + 9]));
  }
  return out;
}

// The secants of EXP(x) built directly for an operand range, against the
// whole-number pairs they should join.
TEST_F(IntegerArgCuts, SecantsJoinNeighbouringIntegers) {
  const struct {
    const char* what;
    double l, u, x0;
    char type;
    int secantWanted;
    std::vector<std::pair<double, double>> pairs;
    std::string kinds;
  } cases[] = {
      {"integer in [0.5, 7.2] from 3.4", 0.5, 7.2, 3.4, 'I', 0,
       {{1, 2}, {7, 6}, {3, 2}, {3, 4}}, "GGGG"},
      {"integer in [2, 3]", 2, 3, 2.5, 'I', 0, {{2, 3}}, "G"},
      {"integer in [2, 3], chord", 2, 3, 2.5, 'I', 1, {{2, 3}, {2, 3}}, "GL"},
      {"a bound of 2.99999999999 is 3", 0, 2.99999999999, 1, 'I', 0, {{0, 1}, {3, 2}}, "GG"},
      {"integer in [-7.2, -0.5] from -3.4", -7.2, -0.5, -3.4, 'I', 1,
       {{-7, -6}, {-1, -2}, {-3, -4}, {-3, -2}, {-7, -1}}, "GGGGL"},
      {"continuous in [4, 4.6]", 4, 4.6, 4.3, 'C', 1, {}, ""},
      {"continuous in [3.5, 4]", 3.5, 4, 3.7, 'C', 1, {}, ""},
  };
  for (const auto& c : cases) {
    QuorvModel* m = load(EP_EXP, c.l, c.u, c.type, c.x0, 1);
    InstructionData* d = m->instr;
    ASSERT_NE(d, nullptr) << c.what;
    ASSERT_EQ(d->constraints.rowCount, 2) << c.what;  // x <= u, EXP(x) - z = 0
    const int32_t first = d->constraints.start[1];
    const int32_t rows = d->constraints.rowCount;
    ASSERT_EQ(linearz_emit_integer_arg_cuts(m, 1, 1, 1e-6, 0, c.l, c.u, first, first + 3,
                                            c.secantWanted, 1, 1),
              0)
        << c.what;
    const std::vector<std::pair<double, double>> got = secants(m, rows);
    ASSERT_EQ(got.size(), c.pairs.size()) << c.what;
    std::string kinds;
    for (size_t i = 0; i < got.size(); ++i) {
      const double a = c.pairs[i].first, b = c.pairs[i].second;
      const double s = (std::exp(b) - std::exp(a)) / (b - a);
      const double w = (b * std::exp(a) - a * std::exp(b)) / (b - a);
      EXPECT_NEAR(got[i].first, s, 1e-9 * std::fabs(s)) << c.what << ", pair " << i;
      EXPECT_NEAR(got[i].second, w, 1e-9 * (1 + std::fabs(w))) << c.what << ", pair " << i;
      kinds.push_back(d->constraints.kind[rows + static_cast<int32_t>(i)]);
    }
    EXPECT_EQ(kinds, c.kinds) << c.what;
    EXPECT_EQ(d->variables.start[0], c.x0) << c.what;
    QVdeleteModel(&m);
  }
}

struct IntCase {
  const char* name;
  int op;
  std::function<double(double)> f;
  double l, u, x0;
};

// Functions of an integer operand over ranges of either curvature (and
// across an inflection point): with x fixed at each whole number of the
// range and z at f(x) the relaxation stays feasible.
TEST_F(IntegerArgCuts, RowsHoldAtEveryInteger) {
  const IntCase cases[] = {
      {"EXP", EP_EXP, [](double x) { return std::exp(x); }, 0, 6, 2.5},
      {"EXP", EP_EXP, [](double x) { return std::exp(x); }, -6.5, -0.5, -3.4},
      {"SQR", EP_SQR, [](double x) { return x * x; }, -4, 5, 0.7},
      {"LN", EP_LN, [](double x) { return std::log(x); }, 1, 20, 7.3},
      {"SQRT", EP_SQRT, [](double x) { return std::sqrt(x); }, 0, 30, 11.2},
      {"ATAN", EP_ATAN, [](double x) { return std::atan(x); }, -6, 7, 1.5},
      {"SINH", EP_SINH, [](double x) { return std::sinh(x); }, -4.5, 3.5, -1.2},
      {"SIN", EP_SIN, [](double x) { return std::sin(x); }, 1, 9, 4.4},
  };
  for (const IntCase& c : cases) {
    for (double x = std::ceil(c.l); x <= c.u; x += 1.0) {
      QuorvModel* m = load(c.op, c.l, c.u, 'I', c.x0, 2);
      ASSERT_GE(m->numCols, 2) << c.name;
      EXPECT_FALSE(solve_fixed(m, {{0, x}, {1, c.f(x)}}).empty())
          << c.name << " over [" << c.l << ", " << c.u << "] at x = " << x;
      QVdeleteModel(&m);
    }
  }
}

// EXP of an integer x in [0, 6] fixed at 1: the secant through 0 and 1
// gives z >= e, where the tangents alone allow 2.
TEST_F(IntegerArgCuts, SecantsAreExactAtTheirIntegers) {
  const struct {
    char type;
    double expected;
  } cases[] = {{'I', std::exp(1.0)}, {'C', 2.0}};
  for (const auto& c : cases) {
    QuorvModel* m = load(EP_EXP, 0, 6, c.type, 2.5, 2);
    const std::vector<double> s = solve_fixed(m, {{0, 1.0}});
    ASSERT_FALSE(s.empty()) << c.type;
    EXPECT_NEAR(s[1], c.expected, 1e-6) << c.type;
    QVdeleteModel(&m);
  }
}

}  // namespace
