// Load-time row rewriting: the rewritten row has the value of the row as
// given at every point of a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "clib/base/nlp_params.h"
#include "clib/global/linearz_rewrite.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using namespace loadtest;

// A model over x0, x1 (in [-5, 5]) and the integer x2 whose lists are kept;
// rows are rewritten into its constraint buffer by hand.
class Rewrite : public LoadFixture {
 protected:
  // The objective and row 0 are both x0 * x1 here, but row 0 is a placeholder that the tests
  // overwrite through the rewriter. What they rely on is `numbers`: the words N, k in a row push
  // numbers[k], so after {1, 2, 3, ...} the words N, 2 push 3, not 2.
  void load(const std::vector<double>& numbers) {
    Lists l;
    l.numbers = numbers;
    l.objective(1, {V, 0, V, 1, MUL});
    l.row('G', {V, 0, V, 1, MUL});
    ASSERT_EQ(QVsetModelIntParameter(model_, QV_IPARAM_NLP_LINEARZ, 1), 0);
    ASSERT_EQ(l.load(model_, 3, {-5, -5, -5}, {5, 5, 5}, "CCI"), 0);
  }
  // Value of constraint row 0 at x after it was written from `words`.
  double value(const std::vector<double>& x) {
    // A return code of 0 is expected as well as a value, so a row that may fail at x has to be
    // evaluated by a direct call instead.
    double v = 0.0;
    EXPECT_EQ(QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x.data(), nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    return v;
  }
  // The global optimizer's substitution (which empties rows that cannot
  // fail) is off unless a test turns it on.
  int write(const Words& w, int K = 0, int R = 0, int subout = 0) {
    // NLP_LINEARZ 3 makes the call below rewrite, where 1 copies the words as given. This setting,
    // suboutMode and NLP_CR_ALG_REFORM keep their values after the return, so a caller that wants
    // a plain copy next must set NLP_LINEARZ itself.
    model_->GOPPam->suboutMode = subout;
    model_->NLPPam->NLP_LINEARZ = 3;
    model_->NLPPam->NLP_CONVEXRELAX = K;
    model_->NLPPam->NLP_CR_ALG_REFORM = R;
    const int rc = linearz_rewrite_row_list(model_, 0, 1, w.data(), 0,
                                            static_cast<int>(w.size()), &work_);
    // Reset before the caller evaluates the row, so the relaxation setting covers the rewriting
    // alone.
    model_->NLPPam->NLP_CONVEXRELAX = 0;
    return rc;
  }
  // Copies the words in [start, end) of row 0; an emptied row, whose start equals its end, gives
  // an empty list.
  Words row() const {
    const CodeBuffer& b = model_->instr->constraints;
    return Words(b.words + b.start[0], b.words + b.end[0]);
  }
  // Reused by successive calls within one test, so a later case also runs on whatever the earlier
  // ones left in it.
  LinearzRewriteWork work_;
};

TEST_F(Rewrite, SpelledOutRowsKeepTheirValueOnAGrid) {
  // numbers: 1, 2, 3, 10, 20, 30, 2.5, 4, 0, 0.5
  load({1, 2, 3, 10, 20, 30, 2.5, 4, 0, 0.5});
  // K and R go to write(). `rewritten` says whether the words must change, so that a case cannot
  // pass merely because the rewriter left the row alone.
  struct Case {
    const char* what;
    Words w;
    int K, R;
    bool rewritten;
  };
  // Operands of N are indices: in the first case N, 2 and N, 7 push 3 and 4, so the row is 3 x0 +
  // 4 x1, which is 12 at x0 = 2, x1 = 1.5.
  const Case cases[] = {
      {"SUMPROD 2x2 over x0, x1, 3, 4", {V, 0, V, 1, N, 2, N, 7, EP_SUMPROD, 2, 2}, 0, 0, true},
      {"VLOOKUP approximate over x0", {V, 0, EP_VPUSH_NUM, 3, 0, 1, 2, EP_VPUSH_NUM, 3, 3, 4, 5,
                                       EP_VLOOKUP, 3, 1}, 0, 0, true},
      {"VLOOKUP exact over x2", {V, 2, N, 0, N, 1, N, 2, N, 3, N, 4, N, 5, EP_VLOOKUP, 3, 0},
       0, 0, true},
      {"SUMIF over x2", {V, 2, N, 0, N, 1, V, 0, V, 1, EP_SUMIF, 2}, 0, 0, true},
      {"VMULT", {V, 0, V, 1, N, 2, EP_VMULT, 3}, 0, 0, true},
      {"NOT NOT and negated comparison", {V, 0, N, 0, EP_LTHAN, EP_NOT, V, 1, EP_NOT, EP_NOT, ADD},
       1, 0, true},
      {"x / 2 and 0 - x", {V, 0, N, 1, DIV, N, 8, V, 1, SUB, ADD}, 1, 1, true},
      {"x log x", {V, 0, V, 0, EP_LN, MUL, V, 1, EP_LOG, V, 1, MUL, ADD}, 1, 1, true},
      {"LOGB", {V, 0, EP_ABS, N, 1, ADD, N, 2, EP_LOGB}, 1, 0, true},
      {"TRUNC(x0, 1) and TRUNC(x2, 0)", {V, 0, N, 0, EP_TRUNC, V, 2, N, 8, EP_TRUNC, ADD}, 1, 0, true},
      {"TRUNC(x2, -1) keeps the truncation", {V, 2, N, 0, EP_NEGATE, EP_TRUNC}, 1, 0, true},
      // atan(b / a) + pi sign(b) (1 - sign(a)) / 2 is 0 at a < 0, b = 0 and
      // divides by zero at a = 0: kept.
      {"ATAN2 over a possibly negative first operand", {V, 0, V, 1, EP_ATAN2}, 1, 0, false},
      {"ATAN2 over a positive first operand", {V, 0, EP_ABS, N, 0, ADD, V, 1, EP_ATAN2}, 1, 0, true},
      {"a constant divisor of 0 keeps its domain error", {V, 0, N, 8, DIV}, 1, 1, false},
      {"(x0 + 2x1)(2x0 + 4x1)", {V, 0, N, 1, V, 1, MUL, ADD, N, 1, V, 0, MUL, N, 7, V, 1, MUL, ADD,
                                  MUL, V, 1, N, 1, DIV, ADD}, 1, 1, true},
  };
  for (const Case& c : cases) {
    // The value as given: the words copied without rewriting.
    model_->NLPPam->NLP_LINEARZ = 1;
    ASSERT_EQ(linearz_rewrite_row_list(model_, 0, 1, c.w.data(), 0, static_cast<int>(c.w.size()),
                                       &work_),
              0);
    // The values taken next serve as the baseline only if the buffer holds exactly the given
    // words.
    ASSERT_EQ(row(), c.w);
    std::vector<std::vector<double>> points;
    // The 72 points include 0 and negative values, where logarithms and divisions can fail, values
    // on the lookup keys 1, 2 and 3, and values between and below them. x2 takes integers only.
    for (double a : {-2.0, -0.5, 0.0, 0.7, 1.0, 2.0, 2.5, 3.0})
      for (double b : {-1.0, 0.0, 1.5})
        for (double i : {1.0, 2.0, 3.0}) points.push_back({a, b, i});
    std::vector<double> before;
    // Return codes are kept beside the values: a rewritten row must fail at the same points with
    // the same code, neither hiding a domain error nor adding one.
    std::vector<int> codes;
    for (const auto& x : points) {
      double v = 0.0;
      codes.push_back(QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x.data(), nullptr, nullptr, &v,
                                        nullptr, nullptr, nullptr));
      before.push_back(v);
    }
    ASSERT_EQ(write(c.w, c.K, c.R), 0) << c.what;
    if (c.rewritten)
      EXPECT_NE(row(), c.w) << c.what << ": not rewritten";
    else
      EXPECT_EQ(row(), c.w) << c.what << ": rewritten";
    for (size_t k = 0; k < points.size(); ++k) {
      double v = 0.0;
      const int rc = QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, points[k].data(), nullptr,
                                       nullptr, &v, nullptr, nullptr, nullptr);
      EXPECT_EQ(rc, codes[k]) << c.what << " at " << points[k][0] << ", " << points[k][1];
      if (rc == 0 && codes[k] == 0) {
        // The tolerance is relative above magnitude 1 and absolute below it, since reordered
        // arithmetic may round differently.
        EXPECT_NEAR(v, before[k], 1e-9 * std::max(1.0, std::fabs(before[k])))
            << c.what << " at " << points[k][0] << ", " << points[k][1] << ", " << points[k][2];
      }
    }
  }
}

TEST_F(Rewrite, TableOperatorsGiveTheirValues) {
  load({1, 2, 3, 10, 20, 30, 2.5, 4});
  // VLOOKUP(2.5, (1, 2, 3), (10, 20, 30)) approximate: 20; exact: no match.
  ASSERT_EQ(write({N, 6, N, 0, N, 1, N, 2, N, 3, N, 4, N, 5, EP_VLOOKUP, 3, 1}), 0);
  // The key 2.5 lies between 2 and 3; the approximate lookup takes the largest key not above it,
  // 2, and so its value 20.
  EXPECT_EQ(value({0, 0, 0}), 20.0);
  ASSERT_EQ(write({N, 6, N, 0, N, 1, N, 2, N, 3, N, 4, N, 5, EP_VLOOKUP, 3, 0}), 0);
  double v = 0.0;
  const double x[] = {0, 0, 0};
  // Evaluated directly because value() would also expect code 0; here just the no-match result
  // 1e30 is compared.
  QVexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr, nullptr);
  EXPECT_EQ(v, 1e30);
  // SUMPROD 2x2 over 1, 2, 3, 4: 1·3 + 2·4.
  ASSERT_EQ(write({N, 0, N, 1, N, 2, N, 7, EP_SUMPROD, 2, 2}), 0);
  EXPECT_EQ(value({0, 0, 0}), 11.0);
}

TEST_F(Rewrite, ProportionalLinearLists) {
  load({2, 4, 3, 5});
  struct Case {
    Words a, b;
    int want;
    double ratio;
  };
  // The first pair is x0 + 2 x1 and 2 x0 + 4 x1, so the second is 2 times the first. In the second
  // pair the factors would be 3 and 5 / 2, hence no ratio. The last lists are identical yet give
  // 0, because a product of variables is not linear.
  const Case cases[] = {
      {{V, 0, N, 0, V, 1, MUL, ADD}, {N, 0, V, 0, MUL, N, 1, V, 1, MUL, ADD}, 1, 2.0},
      {{V, 0, N, 0, V, 1, MUL, ADD}, {N, 2, V, 0, MUL, N, 3, V, 1, MUL, ADD}, 0, 0.0},
      {{N, -8}, {V, 0}, 1, 0.0},
      {{V, 0, V, 1, MUL}, {V, 0, V, 1, MUL}, 0, 0.0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so an expected ratio of 0 must really have been stored by
    // the call.
    double r = -1.0;
    EXPECT_EQ(linearz_proportional_lists(model_, c.a.data(), c.b.data(), 0,
                                         static_cast<int>(c.a.size()), 0,
                                         static_cast<int>(c.b.size()), &r),
              c.want);
    if (c.want == 1) {
      EXPECT_EQ(r, c.ratio);
    }
  }
}

TEST_F(Rewrite, RedundantConstraintsAreEmptiedInTheGlobalSetting) {
  load({5});
  // x0 + 5 >= 0 cannot fail over x0 in [0, 1]; x0 - 5 >= 0 can.
  model_->instr->variables.lower[0] = 0;
  // Over this box x0 + 5 spans [5, 6] and stays above 0, while x0 - 5 spans [-5, -4] and does not.
  model_->instr->variables.upper[0] = 1;
  model_->instr->constraints.kind[0] = 'G';
  ASSERT_EQ(write({V, 0, N, 0, ADD}, 1, 0, 1), 0);
  EXPECT_TRUE(row().empty());
  ASSERT_EQ(write({V, 0, N, 0, SUB}, 1, 0, 1), 0);
  EXPECT_FALSE(row().empty());
  // The row emptied above is kept once suboutMode is 0, so it is that setting which permits the
  // emptying.
  ASSERT_EQ(write({V, 0, N, 0, ADD}, 1, 0, 0), 0);
  EXPECT_FALSE(row().empty());
}

}  // namespace
