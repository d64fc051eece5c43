// The relaxation of MIN and MAX: with the operands fixed at points of
// their box the relaxation admits exactly the extreme value; operands that
// can never be the extreme are dropped.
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
using loadtest::Words;

struct Arg {
  bool constant;
  double lo, hi;  // a constant's value in lo
  char type;
};

class ConvexMinMax : public loadtest::LoadFixture {
 protected:
  // op over the args (variables first in the table, in order).
  QuorvModel* load(int code, const std::vector<Arg>& args, int setting) {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, setting), 0);
    Lists lists;
    Words words;
    std::vector<double> lo, hi, start;
    std::string types;
    for (const Arg& a : args) {
      if (a.constant) {
        lists.numbers.push_back(a.lo);
        words.push_back(N);
        words.push_back(static_cast<int>(lists.numbers.size()) - 1);
      } else {
        words.push_back(V);
        words.push_back(static_cast<int>(lo.size()));
        lo.push_back(a.lo);
        hi.push_back(a.hi);
        start.push_back(0.5 * (a.lo + a.hi));
        types.push_back(a.type);
      }
    }
    words.push_back(code);
    words.push_back(static_cast<int>(args.size()));
    lists.numbers.push_back(hi[0]);
    lists.objective(1, words);
    lists.row('L', {V, 0, N, static_cast<int>(lists.numbers.size()) - 1, EP_MINUS});
    EXPECT_EQ(lists.load(m, static_cast<int>(lo.size()), lo, hi, types.c_str(), start.data()), 0);
    return m;
  }
};

TEST_F(ConvexMinMax, RelaxationAdmitsExactlyTheExtreme) {
  const std::vector<std::vector<Arg>> argSets = {
      {{false, 2, 9, 'C'}, {true, 7, 7, 'C'}},
      {{false, 0, 10, 'C'}, {false, 5, 6, 'C'}, {false, 20, 30, 'C'}},
      {{false, -3, 4, 'C'}, {false, -1, 6, 'C'}},
      {{false, -3, 4, 'C'}, {false, -1, 6, 'C'}, {true, 2, 2, 'C'}},
      {{false, 0, 5, 'I'}, {false, 1, 3, 'I'}},
      {{false, 1, 6, 'C'}, {true, 7, 7, 'C'}},
  };
  for (const int code : {EP_MIN, EP_MAX}) {
    for (const std::vector<Arg>& args : argSets) {
      std::vector<std::vector<double>> points = {{}};
      for (const Arg& a : args) {
        if (a.constant) continue;
        std::vector<std::vector<double>> next;
        for (const auto& p : points)
          for (int i = 0; i <= 3; ++i) {
            double v = a.lo + (a.hi - a.lo) * i / 3;
            if (a.type == 'I') v = std::round(v);
            next.push_back(p);
            next.back().push_back(v);
          }
        points = next;
      }
      for (const auto& p : points) {
        double extreme = code == EP_MIN ? INFINITY : -INFINITY;
        size_t k = 0;
        for (const Arg& a : args) {
          const double v = a.constant ? a.lo : p[k++];
          extreme = code == EP_MIN ? std::min(extreme, v) : std::max(extreme, v);
        }
        std::string what = code == EP_MIN ? "MIN(" : "MAX(";
        for (const double v : p) what += std::to_string(v) + " ";
        what += ")";
        for (const double value : {extreme, extreme + 0.5, extreme - 0.5}) {
          QuorvModel* m = load(code, args, 2);
          const CodeBuffer& o = m->instr->objective;
          std::vector<std::pair<int, double>> fix;
          for (size_t i = 0; i < p.size(); ++i) fix.emplace_back(static_cast<int>(i), p[i]);
          if (o.words[o.start[0]] == EP_PUSH_NUM) {
            EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), extreme) << what;
            QVdeleteModel(&m);
            continue;
          }
          ASSERT_EQ(o.words[o.start[0]], EP_PUSH_VAR) << what;
          const int32_t y = o.words[o.start[0] + 1];
          if (y < static_cast<int32_t>(p.size())) {
            // An operand is the result: it must be the extreme.
            EXPECT_EQ(p[static_cast<size_t>(y)], extreme) << what;
            QVdeleteModel(&m);
            break;
          }
          // y's own bounds cut off values beyond them (fixing y would
          // replace them).
          const VariableTable& t = m->instr->variables;
          if (value < t.lower[y] || value > t.upper[y]) {
            EXPECT_NE(value, extreme) << what;
            QVdeleteModel(&m);
            continue;
          }
          fix.emplace_back(y, value);
          EXPECT_EQ(feasible(m, fix), value == extreme) << what << " with the value " << value;
          QVdeleteModel(&m);
        }
      }
    }
  }
}

// MIN(x, 7) with x in [8, 9] is 7 and MAX(x, 7) with x in [1, 6] is 7;
// MIN(x, x) is x; MIN(x1, x2, x3) drops x3 in [20, 30] and keeps two.
TEST_F(ConvexMinMax, DominatedOperandsAreDropped) {
  {
    QuorvModel* m = load(EP_MIN, {{false, 8, 9, 'C'}, {true, 7, 7, 'C'}}, 1);
    const CodeBuffer& o = m->instr->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_NUM);
    EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), 7.0);
    QVdeleteModel(&m);
  }
  {
    QuorvModel* m = load(EP_MAX, {{false, 1, 6, 'C'}, {true, 7, 7, 'C'}}, 1);
    const CodeBuffer& o = m->instr->objective;
    ASSERT_EQ(o.words[o.start[0]], EP_PUSH_NUM);
    EXPECT_EQ(linearz_model_operand_value(m, o.words[o.start[0] + 1]), 7.0);
    QVdeleteModel(&m);
  }
  {
    QuorvModel* m =
        load(EP_MIN, {{false, 0, 10, 'C'}, {false, 5, 6, 'C'}, {false, 20, 30, 'C'}}, 1);
    const CodeBuffer& c = m->instr->constraints;
    // The defining row: x1 x2 MIN 2 (x3 blanked), then y and EP_MINUS.
    const int32_t r = c.rowCount - 1;
    std::vector<int32_t> words;
    for (int32_t p = c.start[r]; p < c.end[r]; ++p) {
      const int32_t w = c.words[p];
      if (w == EP_NO_OP) continue;
      words.push_back(w);
      // Pushes and the count of MIN carry one operand word.
      if (w == EP_PUSH_VAR || w == EP_PUSH_NUM || w == EP_MIN) words.push_back(c.words[++p]);
    }
    const std::vector<int32_t> expected = {EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_MIN, 2,
                                           EP_PUSH_VAR, 3, EP_MINUS};
    EXPECT_EQ(words, expected);
    QVdeleteModel(&m);
  }
}

}  // namespace
