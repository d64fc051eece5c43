// The relaxation of NOT, AND, OR, VAND and VOR: outside the band of
// DELTATOL around zero the rows hold for the operator's true value and cut
// off the false one; an operand's own variable stands for its truth only
// when it is a binary.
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

constexpr double kDelta = 1e-3;

struct Operand {
  double lo, hi;
  char type;
};

class ConvexLogic : public loadtest::LoadFixture {
 protected:
  QuorvModel* load(const Words& objective, const std::vector<Operand>& ops, int setting,
                   const std::vector<double>& numbers = {}) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
    EXPECT_EQ(QVsetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, kDelta), 0);
    Lists lists;
    lists.numbers = numbers;
    lists.numbers.push_back(ops[0].hi);
    const int last = static_cast<int>(lists.numbers.size()) - 1;
    lists.objective(1, objective);
    lists.row('L', {V, 0, N, last, EP_MINUS});
    std::vector<double> lo, hi, start;
    std::string types;
    for (const Operand& o : ops) {
      lo.push_back(o.lo);
      hi.push_back(o.hi);
      start.push_back(0.5 * (o.lo + o.hi));
      types.push_back(o.type);
    }
    EXPECT_EQ(lists.load(m, static_cast<int>(ops.size()), lo, hi, types.c_str(), start.data()),
              0);
    return m;
  }
};

// Values of an operand to try: its ends, zero and a point inside.
std::vector<double> values_of(const Operand& o) {
  std::vector<double> v = {o.lo, o.hi, 0.5 * (o.lo + o.hi)};
  if (o.lo < 0.0 && 0.0 < o.hi) v.push_back(0.0);
  if (o.type != 'C') {
    for (double& x : v) x = std::round(x);
  }
  return v;
}

struct LogicCase {
  const char* name;
  int code;
  int count;  // operands
};

// Every operator over binaries, integers, continuous operands of either
// sign and operands that are certainly true.
TEST_F(ConvexLogic, RowsDecideTheTruthOutsideTheBand) {
  const LogicCase ops[] = {{"NOT", EP_NOT, 1},   {"AND", EP_AND, 2},   {"OR", EP_OR, 2},
                           {"VAND", EP_VAND, 3}, {"VOR", EP_VOR, 3}};
  const std::vector<std::vector<Operand>> operandSets = {
      {{0, 1, 'B'}, {0, 1, 'B'}, {0, 1, 'B'}},
      {{-3, 5, 'C'}, {0, 1, 'B'}, {0, 2, 'I'}},
      {{-3, 5, 'C'}, {-2, 4, 'C'}, {0, 1, 'C'}},
      {{0, 3, 'I'}, {1, 3, 'C'}, {-4, -1, 'C'}},
  };
  for (const LogicCase& op : ops) {
    for (const std::vector<Operand>& all : operandSets) {
      const std::vector<Operand> used(all.begin(), all.begin() + op.count);
      Words words;
      for (int i = 0; i < op.count; ++i) {
        words.push_back(V);
        words.push_back(i);
      }
      words.push_back(op.code);
      if (op.code == EP_VAND || op.code == EP_VOR) words.push_back(op.count);
      // Every combination of the operands' values.
      std::vector<std::vector<double>> points = {{}};
      for (const Operand& o : used) {
        std::vector<std::vector<double>> next;
        for (const auto& p : points)
          for (const double v : values_of(o)) {
            next.push_back(p);
            next.back().push_back(v);
          }
        points = next;
      }
      for (const auto& p : points) {
        bool inBand = false;
        bool any = false, every = true;
        for (const double v : p) {
          inBand = inBand || (v != 0.0 && std::fabs(v) <= 2 * kDelta);
          any = any || v != 0.0;
          every = every && v != 0.0;
        }
        if (inBand) continue;
        double truth = 0.0;
        if (op.code == EP_NOT) truth = p[0] == 0.0 ? 1.0 : 0.0;
        if (op.code == EP_AND || op.code == EP_VAND) truth = every ? 1.0 : 0.0;
        if (op.code == EP_OR || op.code == EP_VOR) truth = any ? 1.0 : 0.0;
        std::string what = std::string(op.name) + "(";
        for (const double v : p) what += std::to_string(v) + " ";
        what += ")";
        for (const double value : {truth, 1.0 - truth}) {
          QuorvModel* m = load(words, used, 2);
          std::vector<std::pair<int, double>> fix;
          for (int i = 0; i < op.count; ++i) fix.emplace_back(i, p[static_cast<size_t>(i)]);
          // The result is the objective's column: the first auxiliary, or
          // an operand that stands for it.
          const CodeBuffer& o = m->instr->objective;
          if (o.words[o.start[0]] == EP_PUSH_NUM) {
            // Operands that decide the value make it a number.
            EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), truth) << what;
            QVdeleteModel(&m);
            continue;
          }
          ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << what;
          fix.emplace_back(o.words[o.start[0] + 1], value);
          const bool ok = feasible(m, fix);
          // An operand that is the result itself cannot take the other
          // value: only check the true one then.
          if (o.words[o.start[0] + 1] >= op.count || value == truth) {
            EXPECT_EQ(ok, value == truth) << what << " with the value " << value;
          }
          QVdeleteModel(&m);
        }
      }
    }
  }
}

// AND(x, x), AND(x, 5) and OR(x, 0) are x for a binary x; for a continuous
// x their value is a new binary, not x.
TEST_F(ConvexLogic, OperandStandsForItsTruthOnlyWhenBinary) {
  const struct {
    const char* what;
    Words words;
  } cases[] = {
      {"AND(x, x)", {V, 0, V, 0, EP_AND}},
      {"AND(x, 5)", {V, 0, N, 0, EP_AND}},
      {"OR(x, 0)", {V, 0, N, 1, EP_OR}},
  };
  for (const auto& c : cases) {
    for (const Operand x : {Operand{0, 1, 'B'}, Operand{-3, 5, 'C'}}) {
      QuorvModel* m = load(c.words, {x}, 2, {5.0, 0.0});
      const InstructionData* d = m->instr;
      const CodeBuffer& o = d->objective;
      ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << c.what;
      const int32_t y = o.words[o.start[0] + 1];
      if (x.type == 'B') {
        EXPECT_EQ(y, 0) << c.what;
      } else {
        EXPECT_NE(y, 0) << c.what;
        EXPECT_EQ(d->variables.types[y], 'B') << c.what;
        // x = 2.5 is true: the value is 1, and 0 is cut off.
        EXPECT_TRUE(feasible(m, {{0, 2.5}, {y, 1.0}})) << c.what;
      }
      QVdeleteModel(&m);
    }
  }
}

// NOT of x in [-3, 5]: y and three binaries, rows E E G L.
TEST_F(ConvexLogic, NotRows) {
  QuorvModel* m = load({V, 0, EP_NOT}, {{-3, 5, 'C'}}, 2);
  const InstructionData* d = m->instr;
  EXPECT_EQ(d->variables.count, 5);
  std::string kinds;
  for (int32_t r = 1; r < d->constraints.rowCount; ++r)
    if (d->constraints.end[r] > d->constraints.start[r]) kinds.push_back(d->constraints.kind[r]);
  EXPECT_EQ(kinds, "EEGL");
  QVdeleteModel(&m);
}

// IF(c, a, b) over conditions of either sign, binary and integer ones,
// with variable and constant branches: the relaxation admits the chosen
// branch's value and cuts off the other's.
TEST_F(ConvexLogic, IfTakesTheChosenBranch) {
  const std::vector<Operand> conditions = {{-2, 3, 'C'}, {0, 1, 'B'}, {0, 2, 'I'}};
  const struct {
    const char* what;
    bool constThen, constElse;
  } shapes[] = {{"IF(c, x, w)", false, false}, {"IF(c, 7, w)", true, false},
                {"IF(c, x, -2)", false, true}};
  const Operand x{-4, 6, 'C'}, w{1, 5, 'C'};
  for (const Operand& c : conditions) {
    for (const auto& shape : shapes) {
      Words words = {V, 0};
      for (const int word : shape.constThen ? Words{N, 0} : Words{V, 1}) words.push_back(word);
      for (const int word : shape.constElse ? Words{N, 1} : Words{V, 2}) words.push_back(word);
      words.push_back(EP_IF);
      for (const double cv : values_of(c)) {
        if (cv != 0.0 && std::fabs(cv) <= 2 * kDelta) continue;
        for (const double xv : values_of(x)) {
          for (const double wv : values_of(w)) {
            const double a = shape.constThen ? 7.0 : xv;
            const double b = shape.constElse ? -2.0 : wv;
            const double chosen = cv != 0.0 ? a : b, other = cv != 0.0 ? b : a;
            const std::string what = std::string(shape.what) + " at c = " + std::to_string(cv) +
                                     ", " + std::to_string(a) + ", " + std::to_string(b);
            for (const double value : {chosen, other}) {
              if (value == other && std::fabs(other - chosen) < 1e-3) continue;
              QuorvModel* m = load(words, {c, x, w}, 2, {7.0, -2.0});
              const CodeBuffer& o = m->instr->objective;
              ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << what;
              const int32_t y = o.words[o.start[0] + 1];
              ASSERT_GE(y, 3) << what;
              EXPECT_EQ(feasible(m, {{0, cv}, {1, xv}, {2, wv}, {y, value}}), value == chosen)
                  << what << " with the value " << value;
              QVdeleteModel(&m);
            }
          }
        }
      }
    }
  }
}

// IF(b, 1, 0) is b; IF(b, 0, 1) is a new binary z with 1 - b - z = 0;
// IF(c, x, x) is x.
TEST_F(ConvexLogic, IfOfItsOwnValues) {
  const struct {
    const char* what;
    Words words;
    int32_t result;  // -1: a new variable
  } cases[] = {
      {"IF(b, 1, 0)", {V, 0, N, 0, N, 1, EP_IF}, 0},
      {"IF(b, 0, 1)", {V, 0, N, 1, N, 0, EP_IF}, -1},
      {"IF(c, x, x)", {V, 0, V, 1, V, 1, EP_IF}, 1},
  };
  for (const auto& c : cases) {
    QuorvModel* m = load(c.words, {{0, 1, 'B'}, {-4, 6, 'C'}}, 2, {1.0, 0.0});
    const InstructionData* d = m->instr;
    const CodeBuffer& o = d->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << c.what;
    const int32_t y = o.words[o.start[0] + 1];
    if (c.result >= 0) {
      EXPECT_EQ(y, c.result) << c.what;
    } else {
      EXPECT_GE(y, 2) << c.what;
      EXPECT_EQ(d->variables.types[y], 'B') << c.what;
      EXPECT_TRUE(feasible(m, {{0, 1.0}, {y, 0.0}})) << c.what;
    }
    QVdeleteModel(&m);
  }
}

}  // namespace
