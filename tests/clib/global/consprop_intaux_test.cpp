// Integer auxiliary variables: which defining rows pass integrality
// between an auxiliary and its operands, round after round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "consprop_fixture.h"

namespace {

using namespace proptest;

class ConspropIntAux : public PropTest {
 protected:
  // The variable that the first defining row with top operator `op` defines.
  static int32_t defined_by(const QuorvModel* am, int op, int nth = 0) {
    const CodeBuffer& c = am->instr->constraints;
    for (int32_t r = consprop::first_aux_row(am); r < c.rowCount; ++r) {
      consprop::DefRowShape s;
      if (consprop::row_shape(am, r, &s) && s.op == op && nth-- == 0) return s.k;
    }
    return -1;
  }
  // The defining row of the first row with top operator `op`.
  static int32_t row_of(const QuorvModel* am, int op) {
    const CodeBuffer& c = am->instr->constraints;
    for (int32_t r = consprop::first_aux_row(am); r < c.rowCount; ++r) {
      consprop::DefRowShape s;
      if (consprop::row_shape(am, r, &s) && s.op == op) return r;
    }
    return -1;
  }
};

TEST_F(ConspropIntAux, RulesByOperator) {
  struct Case {
    const char* name;
    const char* types;
    Build build;
    int op;          // the row whose auxiliary is looked at
    char preset;     // a letter given to that auxiliary first (0: none)
    // The letters of the user variables and the auxiliary after ('*': 'B'
    // or 'I').
    std::string want;
  };
  const std::vector<Case> cases = {
      // k = x + y with both integer; w = k·z with z integer follows.
      {"sum and product", "IIIC",
       [](Lists& l, const Alg& a) {
         l.objective(1, ((a.x(0) + a.x(1)) * a.x(2) + a.x(3)).w);
         l.row('L', (a.x(0) - a.c(9)).w);
       },
       EP_MULTIPLY, 0, "IIICI"},
      // k = |x| with k integer makes x integer.
      {"absolute value", "C",
       [](Lists& l, const Alg& a) {
         l.objective(1, f1(EP_ABS, a.x(0)).w);
         l.row('L', (a.x(0) - a.c(9)).w);
       },
       EP_ABS, 'I', "II"},
      // k = sqr(x) with k integer and x continuous: nothing.
      {"square", "C",
       [](Lists& l, const Alg& a) {
         l.objective(1, f1(EP_SQR, a.x(0)).w);
         l.row('L', (a.x(0) - a.c(9)).w);
       },
       EP_SQR, 'I', "CI"},
      // No integer variable at all, but floor(x) is integer.
      {"floor", "C",
       [](Lists& l, const Alg& a) {
         l.objective(1, f1(EP_FLOOR, a.x(0)).w);
         l.row('L', (a.x(0) - a.c(9)).w);
       },
       EP_FLOOR, 0, "CI"},
      // IF(x > 0.5, 1, 2): the comparison is binary, the IF integer.
      {"condition from a comparison", "C",
       [](Lists& l, const Alg& a) {
         l.objective(1, iff(f2(EP_GTHAN, a.x(0), a.c(0.5)), a.c(1), a.c(2)).w);
         l.row('L', (a.x(0) - a.c(9)).w);
       },
       EP_IF, 0, "C*"},
      // IF(x, 0, 1) with a continuous x in [0, 1]: x is no binary (x = 0.3
      // takes the first branch), only the IF is integer.
      {"continuous condition", "C",
       [](Lists& l, const Alg& a) {
         l.objective(1, (f1(EP_SQR, a.x(0) - a.c(0.3)) + iff(a.x(0), a.c(0), a.c(1))).w);
         l.row('L', (a.x(0) - a.c(1)).w);
       },
       EP_IF, 0, "C*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nUser = static_cast<int>(std::string(c.types).size());
    const Forms f = forms(c.build, std::vector<double>(static_cast<size_t>(nUser), 0.0),
                          std::vector<double>(static_cast<size_t>(nUser), 1.0), c.types, true);
    const int32_t k = defined_by(f.am, c.op);
    ASSERT_GE(k, 0);
    VariableTable& v = f.am->instr->variables;
    if (c.preset != 0) {
      v.types[k] = c.preset;
      v.integerCount += 1;
    }
    const auto letters = [&]() {
      int32_t count = 0;
      for (int32_t j = 0; j < v.count; ++j) count += v.types[j] != 'C';
      return count;
    };
    const int32_t before = letters();
    int32_t gained = -1;
    ASSERT_EQ(consprop_adjust_int_vars(f.am, &gained), 0);
    std::string got(v.types, v.types + nUser);
    got += c.want.back() == '*' && v.types[k] != 'C' ? '*' : v.types[k];
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(gained, letters() - before);
  }
}

// A comparison's result is binary, so an IF over it has an integer result
// in the same call: the rounds go on until nothing changes.
TEST_F(ConspropIntAux, ComparisonResultsBecomeBinary) {
  const Forms f = forms([](Lists& l, const Alg& a) {
    l.objective(1, iff(f2(EP_GTHAN, a.x(0), a.c(0.5)), a.c(1), a.c(2)).w);
    l.row('L', (a.x(0) - a.c(9)).w);
  }, {0}, {1}, "C", true);
  int32_t gained = 0;
  ASSERT_EQ(consprop_adjust_int_vars(f.am, &gained), 0);
  const int32_t cmp = defined_by(f.am, EP_GTHAN);
  ASSERT_GE(cmp, 0);
  EXPECT_EQ(f.am->instr->variables.types[cmp], 'B');
  const int32_t k = defined_by(f.am, EP_IF);
  ASSERT_GE(k, 0);
  EXPECT_NE(f.am->instr->variables.types[k], 'C');
  EXPECT_EQ(f.am->instr->variables.types[0], 'C');
}

// The one-row entry applies that row's rule alone, over the whole model's
// rows where the rule needs them: the IF row finds that its condition is
// defined by a comparison and makes it binary, while its continuous branch
// (x0) keeps its result continuous; the comparison's row then has nothing
// left to do.
TEST_F(ConspropIntAux, OneRowEntryAppliesOnlyThatRow) {
  const Forms f = forms([](Lists& l, const Alg& a) {
    l.objective(1, iff(f2(EP_GTHAN, a.x(0), a.c(0.5)), a.x(0), a.c(2)).w);
    l.row('L', (a.x(0) - a.c(9)).w);
  }, {0}, {1}, "C", true);
  const VariableTable& v = f.am->instr->variables;
  const int32_t cmp = defined_by(f.am, EP_GTHAN), k = defined_by(f.am, EP_IF);
  const int32_t cmpRow = row_of(f.am, EP_GTHAN), ifRow = row_of(f.am, EP_IF);
  ASSERT_GE(cmp, 0);
  ASSERT_GE(k, 0);
  // The loader types a comparison's result binary: here it is left
  // continuous, as a load without that typing leaves it.
  VariableTable& types = f.am->instr->variables;
  if (types.types[cmp] != 'C') {
    types.types[cmp] = 'C';
    types.integerCount -= 1;
  }
  const int32_t count = v.integerCount;
  ASSERT_EQ(consprop_int_aux_rows(f.am, ifRow), 0);
  EXPECT_EQ(v.types[cmp], 'B');
  EXPECT_EQ(v.types[k], 'C');
  EXPECT_EQ(v.integerCount, count + 1);
  ASSERT_EQ(consprop_int_aux_rows(f.am, cmpRow), 0);
  EXPECT_EQ(v.types[0], 'C');
  EXPECT_EQ(v.integerCount, count + 1);
}

}  // namespace
