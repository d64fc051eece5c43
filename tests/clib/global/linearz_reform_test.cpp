// The algebraic row reformulation: every rewrite keeps each row's value,
// the report-only walk leaves the lists as they were, and the finished rows
// are in the normal form (shared factors taken out, repeated factors as
// powers, no named subexpressions left).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_reform.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

// Row 0 is a plain nonlinear row kept out of the rewriter (the relaxation's
// split value -1); the rows under test follow it.
class Reform : public LoadFixture {
 protected:
  struct Case {
    const char* what;
    Words row;
  };
  void load(const std::vector<Case>& cases, std::vector<double> numbers, int options = 1) {
    Lists l;
    l.numbers = std::move(numbers);
    l.objective(1, {V, 0, V, 1, MUL});
    l.row('L', {V, 0, V, 1, MUL, V, 2, ADD});
    for (const Case& c : cases) l.row('L', c.row);
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_CR_ALG_REFORM, options), 0);
    // Rows as given: no load-time linearization of the products.
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(l.load(model_, 3, {-4, -4, -4}, {4, 4, 4}), 0);
    model_->reformState = -1;
  }
  double value(int row, const std::vector<double>& x) {
    double v = NAN;
    std::vector<double> pt = x;
    EXPECT_EQ(QVexecuteInstruct(model_, 1, 1, row, 0, 0, 0, pt.data(), nullptr, nullptr, &v,
                                nullptr, nullptr, nullptr),
              0);
    return v;
  }
  std::vector<std::vector<double>> grid() const {
    std::vector<std::vector<double>> pts;
    for (double a : {-3.0, -1.5, 0.0, 0.5, 2.0})
      for (double b : {-2.0, 0.0, 1.25})
        for (double c : {-1.0, 0.0, 3.0}) pts.push_back({a, b, c});
    return pts;
  }
  Words row(int r) const {
    const CodeBuffer& b = model_->instr->constraints;
    return Words(b.words + b.start[r], b.words + b.end[r]);
  }
};

TEST_F(Reform, RowsKeepTheirValuesAtEveryPoint) {
  // numbers: 0 -> 2, 1 -> 4, 2 -> 5
  const std::vector<Case> cases = {
      {"x^2 + 2x", {V, 0, N, 0, POW, N, 0, V, 0, MUL, ADD}},
      {"x^4 + x", {V, 0, N, 1, POW, V, 0, ADD}},
      {"x^2 + 5 + 2x", {V, 0, N, 0, POW, N, 2, ADD, N, 0, V, 0, MUL, ADD}},
      {"x y + x z", {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD}},
      {"x x x - y x", {V, 0, V, 0, MUL, V, 0, MUL, V, 1, V, 0, MUL, SUB}},
      {"-(x y) + 2 x z - z", {V, 0, V, 1, MUL, NEG, N, 0, V, 0, MUL, V, 2, MUL, ADD, V, 2, SUB}},
      {"(x + y)^2 + x", {V, 0, V, 1, ADD, N, 0, POW, V, 0, ADD}},
      {"EXP(x) y + EXP(x) z", {V, 0, EP_EXP, V, 1, MUL, V, 0, EP_EXP, V, 2, MUL, ADD}},
      // Pairs that share columns over and over: the passes must settle.
      {"x y + x z + y z + x x + y y + z x + z y + x y",
       {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD, V, 1, V, 2, MUL, ADD, V, 0, V, 0, MUL, ADD,
        V, 1, V, 1, MUL, ADD, V, 2, V, 0, MUL, ADD, V, 2, V, 1, MUL, ADD, V, 0, V, 1, MUL, ADD}},
  };
  load(cases, {2, 4, 5});
  const auto pts = grid();
  std::vector<std::vector<double>> before;
  for (size_t i = 0; i < cases.size(); ++i) {
    before.emplace_back();
    for (const auto& p : pts) before.back().push_back(value(static_cast<int>(i) + 1, p));
  }
  ASSERT_EQ(model_->instr->constraints.rowCount, static_cast<int>(cases.size()) + 1);
  ASSERT_EQ(QVReformModel(model_), 0);
  ASSERT_EQ(model_->instr->constraints.rowCount, static_cast<int>(cases.size()) + 1);
  for (size_t i = 0; i < cases.size(); ++i)
    for (size_t k = 0; k < pts.size(); ++k)
      EXPECT_NEAR(value(static_cast<int>(i) + 1, pts[k]), before[i][k],
                  1e-9 * (1 + std::fabs(before[i][k])))
          << cases[i].what << " at (" << pts[k][0] << ", " << pts[k][1] << ", " << pts[k][2]
          << ")";
}

TEST_F(Reform, FinishedRowsAreInTheNormalForm) {
  load({{"x y + x z", {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD}},
        {"x x", {V, 0, V, 0, MUL}},
        {"x^3", {V, 0, N, 0, POW}}},
       {3});
  ASSERT_EQ(QVReformModel(model_), 0);
  // x is taken out of x y + x z once.
  const Words r1 = row(1);
  EXPECT_EQ(std::count(r1.begin(), r1.end(), MUL), 1) << "x (y + z)";
  EXPECT_EQ((Words(r1.begin(), r1.begin() + 2)), (Words{V, 0}));
  EXPECT_EQ(row(2), (Words{V, 0, EP_SQR}));
  const Words r3 = row(3);
  ASSERT_EQ(r3.size(), 5u);
  EXPECT_EQ(r3[4], POW);
  EXPECT_EQ(r3[2], N);
  EXPECT_EQ(model_->instr->numbers.values[r3[3]], 3.0);
  // No named subexpression (a column beyond the model's) is left.
  const CodeBuffer& b = model_->instr->constraints;
  for (int r = 0; r < b.rowCount; ++r)
    for (int p = b.start[r]; p < b.end[r]; ++p)
      if (b.words[p] == V) {
        EXPECT_LT(b.words[++p], 3) << r;
      }
}

TEST_F(Reform, ReportOnlyLeavesEveryWordAsItWas) {
  load({{"x y + x z", {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD}},
        {"x^2 + 2x", {V, 0, N, 0, POW, N, 0, V, 0, MUL, ADD}}},
       {2});
  const CodeBuffer& b = model_->instr->constraints;
  const Words words(b.words, b.words + b.wordCount);
  const Words starts(b.start, b.start + b.rowCount + 1), ends(b.end, b.end + b.rowCount);
  const int count = b.wordCount;
  int32_t changed = -1;
  ASSERT_EQ(linearz_reform_rows(model_, &changed), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(b.wordCount, count);
  EXPECT_EQ(Words(b.words, b.words + b.wordCount), words);
  EXPECT_EQ(Words(b.start, b.start + b.rowCount + 1), starts);
  EXPECT_EQ(Words(b.end, b.end + b.rowCount), ends);
  // The row with the shared factor is marked as one that would change.
  EXPECT_NE(b.aux[CODEBUF_ROW_FLAGS][1] & LINEARZ_ROW_WOULD_CHANGE, 0);
}

TEST_F(Reform, SwitchedOffCopiesRowsButEmptiesMarkedOnes) {
  load({{"x y + x z", {V, 0, V, 1, MUL, V, 0, V, 2, MUL, ADD}},
        {"x x", {V, 0, V, 0, MUL}}},
       {}, 0);
  const Words r1 = row(1);
  model_->instr->constraints.aux[CODEBUF_ROW_FLAGS][2] = LINEARZ_ROW_EMPTY;
  ASSERT_EQ(QVReformModel(model_), 0);
  EXPECT_EQ(row(1), r1);
  EXPECT_EQ(row(2), (Words{N, -8}));
  EXPECT_EQ(QVReformModel(nullptr), 2010);
  QuorvModel* empty = fresh_model();
  EXPECT_EQ(QVReformModel(empty), 2033);
  QVdeleteModel(&empty);
}

}  // namespace
