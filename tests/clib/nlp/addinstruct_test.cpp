// QVaddInstruct: each kind of addition gives the data that loading the
// combined lists whole gives, an LP is turned into lists first, the words of
// an extended row, and the refusals that leave the model as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

constexpr double kInf = 1e30;

// What one QVaddInstruct call adds.
struct Addition {
  int nVars = 0;
  std::vector<double> lower, upper;
  std::string varTypes;
  std::vector<double> numbers;
  bool objective = false;
  Words objWords;
  int objSense = 0;  // 0: not given
  std::vector<int> conIndex;
  std::vector<Words> conWords;
  std::string conTypes;  // empty: not given

  int apply(QuorvModel* m) const {
    Words code;
    int objBeg = 0, objLen = 0;
    if (objective) {
      objBeg = static_cast<int>(code.size());
      objLen = static_cast<int>(objWords.size());
      code.insert(code.end(), objWords.begin(), objWords.end());
    }
    std::vector<int> beg, len;
    for (const Words& w : conWords) {
      beg.push_back(static_cast<int>(code.size()));
      len.push_back(static_cast<int>(w.size()));
      code.insert(code.end(), w.begin(), w.end());
    }
    const int sense[] = {objSense};
    return QVaddInstruct(m, static_cast<int>(conWords.size()), objective ? 1 : 0, nVars,
                         static_cast<int>(numbers.size()), objSense != 0 ? sense : nullptr,
                         conTypes.empty() ? nullptr : conTypes.c_str(),
                         varTypes.empty() ? nullptr : varTypes.c_str(), code.data(),
                         static_cast<int>(code.size()), conIndex.empty() ? nullptr : conIndex.data(),
                         numbers.empty() ? nullptr : numbers.data(), nullptr, &objBeg, &objLen,
                         beg.data(), len.data(), lower.empty() ? nullptr : lower.data(),
                         upper.empty() ? nullptr : upper.data());
  }
};

// max 3x0 + 2x1 subject to x0 + x1 <= 4 and x0 <= 3 (numbers 3, 2, 4).
Lists base_lp() {
  Lists l;
  l.numbers = {3.0, 2.0, 4.0};
  l.objective(-1, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD});
  l.row('L', {V, 0, V, 1, ADD, N, 2, SUB});
  l.row('L', {V, 0, N, 0, SUB});
  return l;
}

std::string var_types(QuorvModel* m) {
  std::string t(static_cast<size_t>(m->numCols), ' ');
  EXPECT_EQ(QVgetVarType(m, t.data()), 0);
  return t;
}

class AddInstruct : public LoadFixture {};

TEST_F(AddInstruct, EachAdditionGivesTheDataOfTheCombinedLists) {
  struct Case {
    const char* what;
    Addition add;
    Lists combined;
    int n;
    std::vector<double> lo, up;
  };
  const std::vector<double> lo2(2, 0.0), up2(2, kInf);
  std::vector<Case> cases;
  {
    // Row 1 extended by 2·x1, and made an equality.
    Case c{"extended row", {}, {}, 2, lo2, up2};
    c.add.numbers = {2.0};
    c.add.conIndex = {1};
    c.add.conWords = {{N, 0, V, 1, MUL}};
    c.add.conTypes = "E";
    c.combined.numbers = {3.0, 2.0, 4.0, 2.0};
    c.combined.objective(-1, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD});
    c.combined.row('L', {V, 0, V, 1, ADD, N, 2, SUB});
    c.combined.row('E', {V, 0, N, 0, SUB, N, 3, V, 1, MUL, ADD});
    cases.push_back(c);
  }
  {
    // A new row x0 - x1 + 1 >= 0.
    Case c{"new row", {}, {}, 2, lo2, up2};
    c.add.numbers = {1.0};
    c.add.conIndex = {-1};
    c.add.conWords = {{V, 0, V, 1, SUB, N, 0, ADD}};
    c.add.conTypes = "G";
    c.combined = base_lp();
    c.combined.numbers.push_back(1.0);
    c.combined.row('G', {V, 0, V, 1, SUB, N, 3, ADD});
    cases.push_back(c);
  }
  {
    // An objective term 5·x1 and the sense turned to minimize.
    Case c{"objective term", {}, {}, 2, lo2, up2};
    c.add.numbers = {5.0};
    c.add.objective = true;
    c.add.objWords = {N, 0, V, 1, MUL};
    c.add.objSense = 1;
    c.combined.numbers = {3.0, 2.0, 4.0, 5.0};
    c.combined.objective(1, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD, N, 3, V, 1, MUL, ADD});
    c.combined.row('L', {V, 0, V, 1, ADD, N, 2, SUB});
    c.combined.row('L', {V, 0, N, 0, SUB});
    cases.push_back(c);
  }
  {
    // A new integer column x2 in [0, 4] in the objective and in row 0.
    Case c{"new column", {}, {}, 3, {0.0, 0.0, 0.0}, {kInf, kInf, 4.0}};
    c.add.nVars = 1;
    c.add.lower = {0.0};
    c.add.upper = {4.0};
    c.add.varTypes = "I";
    c.add.objective = true;
    c.add.objWords = {V, 2};
    c.add.conIndex = {0};
    c.add.conWords = {{V, 2}};
    c.combined.numbers = {3.0, 2.0, 4.0};
    c.combined.objective(-1, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD, V, 2, ADD});
    c.combined.row('L', {V, 0, V, 1, ADD, N, 2, SUB, V, 2, ADD});
    c.combined.row('L', {V, 0, N, 0, SUB});
    cases.push_back(c);
  }

  for (const Case& c : cases) {
    QuorvModel* added = fresh_model();
    QuorvModel* whole = fresh_model();
    ASSERT_EQ(base_lp().load(added, 2, lo2, up2), 0) << c.what;
    ASSERT_EQ(c.add.apply(added), 0) << c.what;
    const std::string types = c.n == 3 ? "CCI" : "CC";
    ASSERT_EQ(c.combined.load(whole, c.n, c.lo, c.up, types.c_str()), 0) << c.what;
    EXPECT_EQ(lp_data(added), lp_data(whole)) << c.what;
    EXPECT_EQ(var_types(added), var_types(whole)) << c.what;
    EXPECT_EQ(added->loadState, QV_STATUS_LOADED) << c.what;
    // The lists are kept after an addition.
    EXPECT_EQ(added->instrLoaded, 1) << c.what;
    EXPECT_EQ(QVdeleteModel(&added), 0);
    EXPECT_EQ(QVdeleteModel(&whole), 0);
  }
}

// On a model that keeps its lists, extended rows move up in place; every row
// still evaluates as the combined lists do.
TEST_F(AddInstruct, ExtendedNonlinearRowsEvaluateAsTheCombinedLists) {
  Lists base;
  base.numbers = {4.0, 1.0};
  base.objective(1, {V, 0, V, 1, MUL, V, 2, ADD});
  base.row('L', {V, 0, V, 1, MUL, N, 0, SUB});
  base.row('G', {V, 0, V, 1, ADD, N, 1, SUB});
  base.row('L', {V, 2, V, 0, DIV});
  base.row('L', {V, 1, V, 2, MUL});
  Lists combined;
  combined.numbers = {4.0, 1.0, 7.0};
  combined.objective(1, {V, 0, V, 1, MUL, V, 2, ADD});
  combined.row('L', {V, 0, V, 1, MUL, N, 0, SUB, N, 2, V, 2, MUL, ADD});
  combined.row('G', {V, 0, V, 1, ADD, N, 1, SUB});
  combined.row('L', {V, 2, V, 0, DIV, V, 1, ADD, V, 0, ADD});
  combined.row('L', {V, 1, V, 2, MUL});
  combined.row('E', {V, 2, V, 2, MUL});

  Addition add;
  add.numbers = {7.0};
  add.conIndex = {2, 0, -1, 2};
  add.conWords = {{V, 1}, {N, 0, V, 2, MUL}, {V, 2, V, 2, MUL}, {V, 0}};
  add.conTypes = "LLEL";

  const std::vector<double> lo = {1.0, 0.0, 0.0}, up = {10.0, 10.0, 10.0};
  // Rows compare by index: no linearization appends rows in between (the
  // whole-row product x1 x2 <= 0 would be).
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(base.load(model_, 3, lo, up), 0);
  ASSERT_EQ(add.apply(model_), 0);
  QuorvModel* whole = fresh_model();
  ASSERT_EQ(QVsetModelIntParameter(whole, QV_IPARAM_NLP_LINEARZ, 1), 0);
  ASSERT_EQ(combined.load(whole, 3, lo, up), 0);
  EXPECT_EQ(lp_data(model_), lp_data(whole));
  EXPECT_EQ(model_->numNlpNonzeros, whole->numNlpNonzeros);
  for (const std::vector<double>& x :
       {std::vector<double>{1.0, 2.0, 3.0}, std::vector<double>{4.5, 0.5, 9.0}}) {
    for (int row = -1; row < combined.rows(); ++row) {
      double a = 0.0, b = 0.0;
      ASSERT_EQ(list_value(model_, row, x, &a), 0) << row;
      ASSERT_EQ(list_value(whole, row, x, &b), 0) << row;
      EXPECT_DOUBLE_EQ(a, b) << row;
    }
  }
  // Row 2 reads its old words, then each added part; the compaction has
  // squeezed out the blanked marker pairs.
  const CodeBuffer& b = model_->instr->constraints;
  EXPECT_EQ(Words(b.words + b.start[2], b.words + b.end[2]),
            (Words{V, 2, V, 0, DIV, V, 1, ADD, V, 0, ADD}));
  EXPECT_EQ(QVdeleteModel(&whole), 0);
}

TEST_F(AddInstruct, ExtendedLpSolvesToItsOptimum) {
  ASSERT_EQ(base_lp().load(model_, 2, {0.0, 0.0}, {kInf, kInf}), 0);
  // A column x2 in [0, 1] worth 10, sharing row 0's capacity.
  Addition add;
  add.nVars = 1;
  add.lower = {0.0};
  add.upper = {1.0};
  add.numbers = {10.0};
  add.objective = true;
  add.objWords = {N, 0, V, 2, MUL};
  add.conIndex = {0};
  add.conWords = {{V, 2}};
  ASSERT_EQ(add.apply(model_), 0);
  int status = 0;
  ASSERT_EQ(QVoptimize(model_, 0, &status), 0);
  double obj = 0.0;
  std::vector<double> x(3);
  ASSERT_EQ(QVgetObjective(model_, &obj), 0);
  ASSERT_EQ(QVgetPrimalSolution(model_, x.data()), 0);
  EXPECT_NEAR(obj, 19.0, 1e-9);
  EXPECT_NEAR(x[0], 3.0, 1e-9);
  EXPECT_NEAR(x[1], 0.0, 1e-9);
  EXPECT_NEAR(x[2], 1.0, 1e-9);
}

// An LP is turned into lists: a coefficient -1 on the first column is the
// column negated; 1 is the column alone; the right-hand side is subtracted.
TEST_F(AddInstruct, LpDataBecomeLists) {
  Lists l;
  l.numbers = {2.0, 6.0};
  l.objective(1, {V, 0, NEG, N, 0, V, 1, MUL, ADD});
  l.row('L', {V, 0, V, 1, ADD, N, 1, SUB});
  l.numbers.push_back(1.0);
  l.row('G', {V, 1, N, 2, SUB});
  ASSERT_EQ(l.load(model_, 2, {0.0, 0.0}, {kInf, kInf}), 0);
  ASSERT_EQ(model_->instrLoaded, 0);
  Addition add;
  add.conIndex = {-1};
  add.conWords = {{V, 1}};
  add.conTypes = "L";
  ASSERT_EQ(add.apply(model_), 0);
  const InstructionData* d = model_->instr;
  const CodeBuffer& o = d->objective;
  const Words objective(o.words + o.start[0], o.words + o.end[0]);
  ASSERT_EQ(objective.size(), 9u);
  EXPECT_EQ(objective, (Words{V, 0, NEG, V, 1, N, objective[6], MUL, ADD}));
  EXPECT_EQ(d->numbers.values[objective[6]], 2.0);
  const CodeBuffer& c = d->constraints;
  const Words row0(c.words + c.start[0], c.words + c.end[0]);
  ASSERT_EQ(row0.size(), 8u);
  EXPECT_EQ(row0, (Words{V, 0, V, 1, ADD, N, row0[6], SUB}));
  EXPECT_EQ(d->numbers.values[row0[6]], 6.0);
  // A right-hand side of 1 is the reserved number -6.
  const Words row1(c.words + c.start[1], c.words + c.end[1]);
  EXPECT_EQ(row1, (Words{V, 1, N, -6, SUB}));
}

// Quadratic data loaded without lists become list products and come back
// as the same quadratic data (squares included) after an addition.
TEST_F(AddInstruct, QuadraticDataSurviveTheConversion) {
  ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_QUADCHK, 1), 0);
  ASSERT_EQ(base_lp().load(model_, 2, {-5.0, -5.0}, {5.0, 5.0}), 0);
  // Objective: + 3·x0·x1 + x1² (as c·x²/2 with c = 2); row 0: + 4·x0².
  const int rows[] = {-1, -1, 0};
  const int c1[] = {0, 1, 0};
  const int c2[] = {1, 1, 0};
  const double coef[] = {3.0, 2.0, 8.0};
  ASSERT_EQ(QVloadQCData(model_, 3, rows, c1, c2, coef), 0);
  const auto quadBefore = qc_data(model_);
  const LpData lpBefore = lp_data(model_);

  Addition add;
  add.conIndex = {-1};
  add.conWords = {{V, 0, V, 1, SUB}};
  add.conTypes = "L";
  ASSERT_EQ(add.apply(model_), 0);
  EXPECT_EQ(qc_data(model_), quadBefore);
  LpData lpAfter = lp_data(model_);
  EXPECT_EQ(lpAfter.a.at({2, 0}), 1.0);
  EXPECT_EQ(lpAfter.a.at({2, 1}), -1.0);
  lpAfter.a.erase({2, 0});
  lpAfter.a.erase({2, 1});
  lpAfter.b.pop_back();
  lpAfter.rowTypes.pop_back();
  EXPECT_EQ(lpAfter, lpBefore);
}

// Refusals change nothing; nothing to add changes nothing.
TEST_F(AddInstruct, RefusalsLeaveTheModelAsItWas) {
  const std::vector<double> lo(2, 0.0), up(2, kInf);
  ASSERT_EQ(base_lp().load(model_, 2, lo, up), 0);
  const LpData before = lp_data(model_);

  struct Case {
    const char* what;
    Addition add;
    int code;
  };
  std::vector<Case> cases;
  {
    Case c{"row index equal to the row count", {}, 2012};
    c.add.conIndex = {2};
    c.add.conWords = {{V, 0}};
    cases.push_back(c);
  }
  {
    Case c{"new row without a type", {}, 2010};
    c.add.conIndex = {-1};
    c.add.conWords = {{V, 0}};
    cases.push_back(c);
  }
  {
    Case c{"malformed added list", {}, 2065};
    c.add.conIndex = {0};
    c.add.conWords = {{V, 0, V, 1}};
    cases.push_back(c);
  }
  {
    Case c{"column of no model", {}, 2065};
    c.add.conIndex = {0};
    c.add.conWords = {{V, 2}};
    cases.push_back(c);
  }
  {
    Case c{"objective sense 3", {}, 2007};
    c.add.objective = true;
    c.add.objWords = {V, 0};
    c.add.objSense = 3;
    cases.push_back(c);
  }
  {
    Case c{"new column bounds in conflict", {}, 2064};
    c.add.nVars = 1;
    c.add.lower = {2.0};
    c.add.upper = {1.0};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(c.add.apply(model_), c.code) << c.what;
    EXPECT_EQ(lp_data(model_), before) << c.what;
  }
  // Nothing to add.
  EXPECT_EQ(QVaddInstruct(model_, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(lp_data(model_), before);
  EXPECT_EQ(model_->instrLoaded, 0);

  // Parts that lists cannot carry (here a set) would be lost by the rebuild:
  // the model is left alone.
  const int setBeg[] = {0, 2};
  const int setCols[] = {0, 1};
  const char setTypes[] = {1, 0};  // a type-1 set
  ASSERT_EQ(QVloadSETSData(model_, 1, setTypes, nullptr, setBeg, setCols), 0);
  Addition column;
  column.nVars = 1;
  EXPECT_EQ(column.apply(model_), 2029);
  EXPECT_EQ(lp_data(model_), before);
  EXPECT_EQ(model_->numSets, 1);

  // A model without columns has nothing to add to.
  QuorvModel* empty = fresh_model();
  Addition add;
  add.conIndex = {-1};
  add.conWords = {{V, 0}};
  add.conTypes = "L";
  EXPECT_EQ(add.apply(empty), 2031);
  EXPECT_EQ(QVaddInstruct(nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            2010);
  EXPECT_EQ(QVdeleteModel(&empty), 0);
}

}  // namespace
