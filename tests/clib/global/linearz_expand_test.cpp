// Classification and expansion of rows into sums of products, the term
// writers and the polynomial rewriting, and the expression comparison.
#include <gtest/gtest.h>

#include <vector>

#include "clib/global/convexr_compare.h"
#include "clib/global/linearz_expand.h"
#include "clib/global/linearz_terms.h"
#include "linearz_expr_fixture.h"

namespace {

using namespace lztest;
using Words = std::vector<int32_t>;

constexpr int X = 0, Y = 1, Z = 2, B = 3, I = 4, J = 5;

// Row 0 of the fixture's buffer over `words`, as the driver presents it:
// the snapshot holds the words, the buffer's word count starts at 0.
struct Row {
  // Held by reference: the row lives in the caller's buffer, so building a new Row resets the
  // shared buffer for the next case. Build one per case, since an expansion changes the buffer's
  // start, end and words.
  Tables& t;
  // An own copy of the words. The constructor puts none of them into the buffer, so start and end
  // describe a span of this copy until an expansion writes the row anew.
  LinearzWords source;
  explicit Row(Tables& tables, const Words& w) : t(tables), source(w) {
    t.buffer->start[0] = 0;
    t.buffer->end[0] = static_cast<int32_t>(w.size());
    t.buffer->length[0] = static_cast<int32_t>(w.size());
    t.buffer->wordCount = 0;
    t.buffer->rowCount = 1;
  }
};

TEST(LinearzClassify, ProductsOfSumsWithBinariesAndIntegerPolynomials) {
  // Number operand 0 is 2.0, so N, 0, V, I, MUL, V, J, ADD reads 2 i + j.
  Tables t({2.0}, {'C', 'C', 'C', 'B', 'I', 'I'});
  struct Case {
    Words w;
    int32_t mode;
    int32_t want;
  };
  // The mode decides as much as the words: (x + y) z gives 0 in mode 1, where a binary factor is
  // needed, but 6 in mode 0. In mode 1, x b gives 0 because it has no sum to distribute over, and
  // the trailing word 5000 turns a row that gave 6 into 0.
  const Case cases[] = {
      {{V, X, V, Y, ADD, V, B, MUL}, 1, 6},
      {{V, X, V, B, MUL}, 1, 0},
      {{V, X, V, Y, ADD, V, Z, MUL}, 1, 0},
      {{V, X, V, Y, ADD, V, B, MUL, 5000}, 1, 0},
      {{N, 0, V, I, MUL, V, J, ADD}, 0, 64},
      {{V, I, EP_SIN}, 0, 0},
      {{V, X, V, Y, ADD, V, Z, MUL}, 0, 6},
  };
  WorkStack stack{};
  ASSERT_EQ(linearz_stack_create(&stack, 100), 0);
  for (const Case& c : cases) {
    Row r(t, c.w);
    // Starts at a value that no case expects, so a wanted 0 must have been written by the call.
    int32_t result = -1;
    ASSERT_EQ(linearz_classify_row_products(0, c.mode, r.source, t.buffer, &t.vars, &stack,
                                            &result),
              0);
    EXPECT_EQ(result, c.want) << c.w.size();
  }
  linearz_stack_free(&stack);
}

TEST(LinearzExpand, ProductsDistributeOverSumsAndSignsFoldIntoTerms) {
  // Operand 1 is the number 0.0, which the collapsing case multiplies x by.
  Tables t({2.0, 0.0}, {'C', 'C', 'C', 'B'});
  struct Case {
    Words w;
    Words want;
  };
  const Case cases[] = {
      {{V, X, V, Y, ADD, V, B, MUL}, {V, X, V, B, MUL, V, Y, V, B, MUL, ADD}},
      {{V, X, NEG}, {V, X, N, -7, MUL}},
      {{V, X, V, Y, SUB, V, Z, MUL}, {V, X, V, Z, MUL, V, Y, V, Z, MUL, SUB}},
      {{V, X, V, X, MUL}, {V, X, EP_SQR}},
      // A term holding the factor 0 collapses to it, keeping its sign.
      {{V, Y, V, X, N, 1, MUL, SUB}, {V, Y, N, 1, SUB}},
      // Other operators are written over their expanded operands.
      {{V, X, V, Y, ADD, V, B, MUL, EP_SIN}, {V, X, V, B, MUL, V, Y, V, B, MUL, ADD, EP_SIN}},
      {{EP_NO_OP, EP_NO_OP}, {}},
  };
  // One work object serves all the cases, so nothing left from one row may reach the next.
  LinearzExprWork work;
  for (const Case& c : cases) {
    Row r(t, c.w);
    ASSERT_EQ(linearz_expand_row(0, 6, &r.source, t.buffer, t.view(), &work), 0);
    EXPECT_EQ(row_words(t.buffer, 0), c.want) << c.w.size();
    // Same value at a few points.
    if (c.want.empty()) continue;
    // At x = -1.5 the point is (-1.5, 2, 3, 1): (x + y) b is 0.5, and so is x b + y b. The binary
    // is held at 1.
    for (double x : {-1.5, 0.0, 2.0}) {
      const std::vector<double> pt = {x, 0.5 - x, 3.0, 1.0};
      EXPECT_NEAR(t.eval(c.w.data(), 0, static_cast<int32_t>(c.w.size()), pt),
                  t.eval(t.buffer->words, t.buffer->start[0], t.buffer->end[0], pt), 1e-12);
    }
  }
}

TEST(LinearzExpand, VectorPushesAndUnbalancedRowsKeepTheirWords) {
  Tables t({}, {'C', 'C'});
  // The second row pushes two values and joins them with no operator, so it doesn't reduce to a
  // single result.
  for (const Words& w : {Words{EP_VPUSH_VAR, 2, X, Y, EP_SUM, 2}, Words{V, X, V, Y}}) {
    Row r(t, w);
    LinearzExprWork work;
    EXPECT_EQ(linearz_expand_row(0, 6, &r.source, t.buffer, t.view(), &work),
              QVERR_INSTRUCT_SYNTAX);
    // After the error the row still has the span that Row set and the word count is still 0, so a
    // caller can go on using the original words.
    EXPECT_EQ(t.buffer->start[0], 0);
    EXPECT_EQ(t.buffer->end[0], static_cast<int32_t>(w.size()));
    EXPECT_EQ(t.buffer->wordCount, 0);
  }
}

// A stack of one entry whose terms are the given monomials c x^e (x the
// variable 0), written through the polynomial mode.
struct Poly {
  Tables t{{}, {'C'}};
  LinearzWords words;
  LinearzExprWork work;
  // Just the words that the flattening appended, without the monomials it read.
  Words written;
  int32_t out = 0;
  explicit Poly(const std::vector<std::pair<double, int>>& terms) {
    work.entries.push_back({0, 0, 1});
    for (const auto& [c, e] : terms) {
      // The sign goes into the term's third field and the magnitude into a factor: -2 x becomes a
      // flagged term with the factors x and 2.
      LinearzTerm term{static_cast<int32_t>(work.factors.size()), 0, c < 0 ? 1 : 0};
      // A power is spelled out as repeated factors: x^3 pushes the variable three times, each push
      // a factor of its own with its own end mark.
      for (int k = 0; k < e; ++k) {
        work.factors.push_back(static_cast<int32_t>(words.size()));
        work.factors.push_back(LINEARZ_F_END);
        words.insert(words.end(), {V, 0});
      }
      // A coefficient of 1 or -1 needs no number factor, except in a constant term, which would
      // otherwise have no factors at all.
      if (std::fabs(c) != 1.0 || e == 0) {
        int32_t op = 0;
        EXPECT_EQ(linearz_number_operand(&t.numbers, std::fabs(c), &op), 0);
        work.factors.push_back(LINEARZ_F_NUMBER);
        work.factors.push_back(op);
        work.factors.push_back(LINEARZ_F_END);
      }
      // Set only now, once all the term's factors are in the list.
      term.factorEnd = static_cast<int32_t>(work.factors.size());
      work.terms.push_back(term);
    }
    // The result is appended to the same vector that the factor positions point into, so the old
    // size marks where it begins.
    const size_t before = words.size();
    std::vector<int32_t> positions;
    EXPECT_EQ(linearz_flatten_operands(&work, &words, t.view(), 1, LINEARZ_FLATTEN_POLYNOMIAL,
                                       nullptr, &positions, &out),
              0);
    written.assign(words.begin() + static_cast<long>(before), words.end());
  }
  double value(double x) {
    return t.eval(written.data(), 0, static_cast<int32_t>(written.size()), {x});
  }
};

TEST(LinearzPolynomial, ShiftedPowersKeepTheValueEverywhere) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, int>> terms;
  };
  // The fourth powers show the residue: (x + 1)^4 has x^4 + 4x^3 + 6x^2 on top, so 4x + 1 must be
  // taken off again, although the input has no such terms.
  const Case cases[] = {
      {"x^2 + 2x", {{1, 2}, {2, 1}}},
      {"x^2 - 2x", {{1, 2}, {-2, 1}}},
      {"2x^3 + 6x^2 + x", {{2, 3}, {6, 2}, {1, 1}}},
      {"x^2 + 5 + 2x (a constant inside the run)", {{1, 2}, {5, 0}, {2, 1}}},
      {"x^4 + x (a pair would need x^-2)", {{1, 4}, {1, 1}}},
      {"x^4 + 4x^3 + 6x^2 (a zero component with a residue below)", {{1, 4}, {4, 3}, {6, 2}}},
      {"1e16 x^3 + x^2 + x (unsafe: greedy)", {{1e16, 3}, {1, 2}, {1, 1}}},
      {"x^3 + x - 7", {{1, 3}, {1, 1}, {-7, 0}}},
      {"-x^6 + 3x^4 - x^2 + 2", {{-1, 6}, {3, 4}, {-1, 2}, {2, 0}}},
      {"x^2 - x^2", {{1, 2}, {-1, 2}}},
  };
  for (const Case& c : cases) {
    Poly p(c.terms);
    EXPECT_EQ(p.out, 1) << c.what;
    for (double x : {-3.0, -1.0, -0.5, 0.0, 0.25, 1.0, 2.0, 3.5}) {
      double want = 0.0;
      for (const auto& [coef, e] : c.terms) want += coef * std::pow(x, e);
      // The tolerance is relative for values above 1 in size and absolute below, as the cases
      // range from 0 to beyond 1e17.
      EXPECT_NEAR(p.value(x), want, 1e-9 * std::max(1.0, std::fabs(want))) << c.what << " at " << x;
    }
  }
}

TEST(LinearzPolynomial, WrittenFormsOfTheDecomposition) {
  Poly square({{1, 2}, {2, 1}});
  // (x + 1)^2 - 1, the exponent 2 a new number.
  ASSERT_EQ(square.written.size(), 14u);
  // The operand of the new number is read back from the result, because only its value, checked
  // next, is fixed.
  EXPECT_EQ(square.written, (Words{N, -6, V, 0, N, -6, ADD, N, square.written[8], POW, MUL, N,
                                   -6, SUB}));
  EXPECT_EQ(square.t.number(square.written[8]), 2.0);
  Poly minus({{1, 2}, {-2, 1}});
  EXPECT_EQ(minus.written[6], SUB);
  // 2 (x + 1)^3 - 5 (x + 0.4), raised to the power 1.
  Poly cubic({{2, 3}, {6, 2}, {1, 1}});
  // 2 (x + 1)^3 is 2x^3 + 6x^2 + 6x + 2, which leaves -5x - 2, that is -5 (x + 0.4).
  Words want = {N, cubic.written[1], V, 0, N, -6, ADD, N, cubic.written[8], POW, MUL,
                N, cubic.written[12], V, 0, N, cubic.written[16], ADD, MUL, ADD, N, -6, POW};
  EXPECT_EQ(cubic.written, want);
  EXPECT_EQ(cubic.t.number(cubic.written[12]), -5.0);
  EXPECT_NEAR(cubic.t.number(cubic.written[16]), 0.4, 1e-15);
  // x y + x: a second variable ends the run, nothing is rewritten.
  Tables t({}, {'C', 'C'});
  LinearzExprWork work;
  LinearzWords words = {V, 0, V, 1, V, 0};
  work.entries.push_back({0, 0, 1});
  // Positions in words, each closed by -1: the first term takes entries 0 to 3, x and y, and the
  // second entries 4 and 5, the last x.
  work.factors = {0, -1, 2, -1, 4, -1};
  work.terms = {{0, 4, 0}, {4, 6, 0}};
  // The sink appends to the vector that is also the source, so an unchanged size below proves that
  // no partial form was written.
  LinearzSink sink{&words, nullptr};
  int32_t done = 9, resume = 9;
  ASSERT_EQ(linearz_reform_univariate_poly(&work, 0, 2, words, t.view(), &sink, &done, &resume), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(resume, 0);
  EXPECT_EQ(words.size(), 6u);
}

TEST(LinearzCompare, SameExpressionsBySyntaxValueAndSquareForms) {
  Tables t({1.0, 2.0, 0.5, 3.0});
  struct Case {
    Words a, b;
    int want;
  };
  // Operands 0 to 3 are 1, 2, 0.5 and 3: a square matches the power 2 and a root the power 0.5,
  // but a square doesn't match the power 3. Numbers compare by value, so operands -6 and 0 are the
  // same.
  const Case cases[] = {
      {{V, 0, EP_EXP}, {V, 0, EP_EXP}, 1},
      {{V, 0, EP_EXP}, {V, 1, EP_EXP}, 0},
      {{V, 0, EP_SQR}, {V, 0, N, 1, POW}, 1},
      {{V, 0, EP_SQRT}, {V, 0, N, 2, POW}, 1},
      {{V, 0, EP_SQR}, {V, 0, N, 3, POW}, 0},
      {{N, -6}, {N, 0}, 1},
      {{V, 0, EP_NO_OP, EP_EXP}, {V, 0, EP_EXP}, 1},
      {{V, 0}, {V, 0, EP_EXP}, 0},
      {{V, 0, V, 1, ADD, EP_SQR}, {V, 0, V, 1, ADD, N, 1, POW}, 1},
  };
  for (const Case& c : cases) {
    // The range of the second expression comes before that of the first.
    EXPECT_EQ(convexr_same_expression(&t.numbers, &t.reserved, nullptr, c.a.data(), c.b.data(), 0,
                                      static_cast<int32_t>(c.b.size()), 0,
                                      static_cast<int32_t>(c.a.size())),
              c.want);
    // The same pair swapped: the answer must not depend on which side holds the square or the
    // no-op.
    EXPECT_EQ(convexr_same_expression(&t.numbers, &t.reserved, nullptr, c.b.data(), c.a.data(), 0,
                                      static_cast<int32_t>(c.a.size()), 0,
                                      static_cast<int32_t>(c.b.size())),
              c.want);
  }
}

}  // namespace
