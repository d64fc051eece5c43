// The relaxation of INT (rounding down), FLOOR (toward zero) and SIGN:
// with the operand fixed outside the bands below whole numbers and around
// zero, the relaxation admits exactly the operator's value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// The same number goes to the solver as DELTATOL and sets the width of the skipped bands below, so
// both move together when it changes.
constexpr double kDelta = 1e-3;

class ConvexIntegerValued : public loadtest::LoadFixture {
 protected:
  // Builds an objective that is the operator alone on column 0, plus an L row of x - hi that only
  // repeats x's upper bound. The caller deletes the returned model.
  QuorvModel* load(int code, double lo, double hi) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 2), 0);
    EXPECT_EQ(QVsetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, kDelta), 0);
    Lists lists;
    lists.numbers = {hi};
    lists.objective(1, {V, 0, code});
    lists.row('L', {V, 0, N, 0, EP_MINUS});
    const double start = 0.5 * (lo + hi);
    EXPECT_EQ(lists.load(m, 1, {lo}, {hi}, nullptr, &start), 0);
    return m;
  }
};

TEST_F(ConvexIntegerValued, RelaxationAdmitsExactlyTheValue) {
  const struct {
    const char* name;
    int code;
    std::function<double(double)> f;
    std::vector<std::pair<double, double>> ranges;
  } cases[] = {
      {"INT", EP_INT, [](double x) { return std::floor(x); }, {{-2.5, 3.7}, {0, 5}, {-5, 0}}},
      {"FLOOR", EP_FLOOR, [](double x) { return std::trunc(x); },
       {{0, 5}, {-5, 0}, {-5, 5}, {-0.7, 0.6}, {-3.5, 2.25}}},
      {"SIGN", EP_SIGN, [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); },
       {{0, 9}, {-4, 6}, {-3, 0}}},
  };
  for (const auto& c : cases) {
    for (const auto& [lo, hi] : c.ranges) {
      std::vector<double> points;
      // Seventeen evenly spaced points can miss every whole number, as over [-2.5, 3.7] with its
      // step of 0.3875, so the next loop adds those. A point that comes up twice is only tested
      // twice.
      for (int i = 0; i <= 16; ++i) points.push_back(lo + (hi - lo) * i / 16);
      for (double t = std::ceil(lo); t <= hi; t += 1.0) points.push_back(t);
      for (const double x : points) {
        // The bands: just below a whole number (rounding), just off zero.
        const double toNext = std::ceil(x) - x, toPrev = x - std::floor(x);
        // A distance of exactly 0 is a whole number and stays in the test: 3.0 is tried, while
        // 2.999, at 0.001 from 3, is skipped.
        if (c.code != EP_SIGN && ((toNext > 0 && toNext < 2 * kDelta) ||
                                  (toPrev > 0 && toPrev < 2 * kDelta)))
          continue;
        if (c.code == EP_SIGN && x != 0.0 && std::fabs(x) < 2 * kDelta) continue;
        const double value = c.f(x);
        const std::string what = std::string(c.name) + " over [" + std::to_string(lo) + ", " +
                                 std::to_string(hi) + "] at " + std::to_string(x);
        // The true value must be admitted and both neighbours refused: INT at 2.3 admits 2 and
        // cuts off 1 and 3. Each candidate needs a new model because feasible() overwrites bounds.
        for (const double y : {value, value - 1.0, value + 1.0}) {
          QuorvModel* m = load(c.code, lo, hi);
          const CodeBuffer& o = m->instr->objective;
          if (o.words[o.start[0]] == EP_PUSH_NUM) {
            // A range whose values are all one number.
            EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), value) << what;
            QVdeleteModel(&m);
            break;
          }
          ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << what;
          const int32_t z = o.words[o.start[0] + 1];
          const VariableTable& t = m->instr->variables;
          EXPECT_EQ(t.types[z], 'I') << what;
          // z's own bounds cut off values beyond them.
          if (y < t.lower[z] || y > t.upper[z]) {
            // Fixing z replaces its bounds, so feasible() could not show that they exclude y. Here
            // it is enough that the excluded y is not the true value.
            EXPECT_NE(y, value) << what;
          } else {
            EXPECT_EQ(feasible(m, {{0, x}, {z, y}}), y == value) << what << " with " << y;
          }
          QVdeleteModel(&m);
        }
      }
    }
  }
}

// FLOOR over [-5, 5]: two binaries and seven rows; SIGN over [0, 9]: five
// auxiliaries and seven rows; SIGN over [2, 9] is the number 1.
TEST_F(ConvexIntegerValued, RowsAndAuxiliaries) {
  const struct {
    int code;
    double lo, hi;
    // Counts x too: the 4 for FLOOR are x, the result and two binaries, and the 1 for SIGN over
    // [2, 9] is x alone.
    int variables;
    int rows;
  } cases[] = {{EP_FLOOR, -5, 5, 4, 7}, {EP_SIGN, 0, 9, 7, 7}, {EP_INT, -2.5, 3.7, 2, 2},
               {EP_SIGN, 2, 9, 1, 0}};
  for (const auto& c : cases) {
    QuorvModel* m = load(c.code, c.lo, c.hi);
    const InstructionData* d = m->instr;
    EXPECT_EQ(d->variables.count, c.variables) << c.code;
    int rows = 0;
    // Row 0 is the one load() states itself, so counting starts at 1. Rows whose start and end
    // coincide hold no code and are not counted.
    for (int32_t r = 1; r < d->constraints.rowCount; ++r)
      if (d->constraints.end[r] > d->constraints.start[r]) ++rows;
    EXPECT_EQ(rows, c.rows) << c.code;
    QVdeleteModel(&m);
  }
}

}  // namespace
