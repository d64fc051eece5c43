// The relaxation of comparisons: outside the band of DELTATOL around a tie
// the rows hold for the comparison's true value and cut off the false one;
// comparisons of a variable with itself or of ranges that do not meet
// become numbers.
#include <gtest/gtest.h>

#include <algorithm>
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

// A DELTATOL well above the solver's feasibility tolerance, so that a
// value on the wrong side of the band is cut off by a clear margin.
constexpr double kDelta = 1e-3;

struct Op {
  const char* name;
  int code;
  bool (*truth)(double, double);
};

const Op kOps[] = {
    {"EQUAL", EP_EQUAL, [](double a, double b) { return a == b; }},
    {"NOT_EQUAL", EP_NOT_EQUAL, [](double a, double b) { return a != b; }},
    {"LTOREQ", EP_LTOREQ, [](double a, double b) { return a <= b; }},
    {"GTOREQ", EP_GTOREQ, [](double a, double b) { return a >= b; }},
    {"LTHAN", EP_LTHAN, [](double a, double b) { return a < b; }},
    {"GTHAN", EP_GTHAN, [](double a, double b) { return a > b; }},
};

struct Pair {
  double la, ua, lb, ub;
  char type;  // of both variables
};

class ConvexCompare : public loadtest::LoadFixture {
 protected:
  QuorvModel* load(int code, const Pair& p, int setting) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
    EXPECT_EQ(QVsetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, kDelta), 0);
    Lists lists;
    lists.numbers = {p.ua};
    lists.objective(1, {V, 0, V, 1, code});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    const char types[] = {p.type, p.type, '\0'};
    const double start[] = {0.5 * (p.la + p.ua), 0.5 * (p.lb + p.ub)};
    EXPECT_EQ(lists.load(m, 2, {p.la, p.lb}, {p.ua, p.ub}, types, start), 0);
    return m;
  }
};

// Every operator over ranges of both signs, large magnitudes (where the
// band grows with them) and integer variables; points on a grid and on the
// diagonal a = b.
TEST_F(ConvexCompare, RowsDecideTheComparisonOutsideTheBand) {
  const Pair pairs[] = {
      {0, 10, 0, 10, 'C'}, {-3, 2, 1, 5, 'C'}, {-5, -1, -4, 3, 'C'},
      {500, 2000, 800, 3000, 'C'}, {0, 3, 0, 3, 'I'}, {-2, 1, 0, 1, 'I'},
  };
  for (const Op& op : kOps) {
    for (const Pair& p : pairs) {
      std::vector<std::pair<double, double>> points;
      for (int i = 0; i <= 4; ++i)
        for (int k = 0; k <= 4; ++k) {
          double a = p.la + (p.ua - p.la) * i / 4, b = p.lb + (p.ub - p.lb) * k / 4;
          if (p.type == 'I') {
            a = std::round(a);
            b = std::round(b);
          }
          points.emplace_back(a, b);
        }
      const double tl = std::max(p.la, p.lb), tu = std::min(p.ua, p.ub);
      for (int i = 0; i <= 4 && tl <= tu; ++i) {
        const double t = tl + (tu - tl) * i / 4;
        points.emplace_back(p.type == 'I' ? std::round(t) : t, p.type == 'I' ? std::round(t) : t);
      }
      for (const auto& [a, b] : points) {
        const double band = 2 * kDelta * std::max({1.0, std::fabs(a), std::fabs(b)});
        if (a != b && std::fabs(a - b) <= band) continue;
        const double y = op.truth(a, b) ? 1.0 : 0.0;
        const std::string what = std::string(op.name) + "(" + std::to_string(a) + ", " +
                                 std::to_string(b) + ")";
        for (const double value : {y, 1.0 - y}) {
          QuorvModel* m = load(op.code, p, 2);
          ASSERT_GE(m->numCols, 3) << what;
          EXPECT_EQ(feasible(m, {{0, a}, {1, b}, {2, value}}), value == y)
              << what << " with the value " << value;
          QVdeleteModel(&m);
        }
      }
    }
  }
}

// Comparisons decided by their operands: a variable against itself, and
// ranges that do not meet (x in [0, 1] against y in [2, 3]).
TEST_F(ConvexCompare, DecidedComparisonsBecomeNumbers) {
  const struct {
    int code;
    bool same;
    double value;
  } cases[] = {
      {EP_EQUAL, true, 1},    {EP_NOT_EQUAL, true, 0}, {EP_GTHAN, true, 0},
      {EP_LTHAN, true, 0},    {EP_GTOREQ, true, 1},    {EP_LTOREQ, true, 1},
      {EP_LTHAN, false, 1},   {EP_GTOREQ, false, 0},   {EP_GTHAN, false, 0},
      {EP_LTOREQ, false, 1},
  };
  for (const auto& c : cases) {
    QuorvModel* m = fresh_model();
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
    Lists lists;
    lists.numbers = {1.0};
    lists.objective(1, {V, 0, V, c.same ? 0 : 1, c.code, V, 0, EP_PLUS});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    ASSERT_EQ(lists.load(m, 2, {0, 2}, {1, 3}), 0) << c.code;
    const InstructionData* d = m->instr;
    EXPECT_EQ(d->variables.count, 2) << c.code;
    const CodeBuffer& o = d->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_NUM) << c.code;
    EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), c.value) << c.code;
    QVdeleteModel(&m);
  }
}

// EQUAL(x, y) over [0, 10] x [0, 10]: three binaries besides y, two 'E'
// rows, one 'L' and one 'G'; an operand bound of 1e30 leaves y alone.
TEST_F(ConvexCompare, EqualityRows) {
  const struct {
    double ub;
    int variables;
    std::string kinds;
  } cases[] = {{10, 6, "EEGL"}, {1e30, 3, ""}};
  for (const auto& c : cases) {
    QuorvModel* m = load(EP_EQUAL, {0, 10, 0, c.ub, 'C'}, 2);
    const InstructionData* d = m->instr;
    EXPECT_EQ(d->variables.count, c.variables);
    std::string kinds;
    for (int32_t r = 1; r < d->constraints.rowCount; ++r)
      if (d->constraints.end[r] > d->constraints.start[r]) kinds.push_back(d->constraints.kind[r]);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, c.kinds) << c.ub;
    QVdeleteModel(&m);
  }
}

}  // namespace
