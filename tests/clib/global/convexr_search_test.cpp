// The index of defining rows gives the row a scan in order gives: for the
// expression of every row, for stretches of other rows, with a row left
// out, for the square written either way, and after rows change under a
// walk or are dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/base/model.h"
#include "clib/global/convexr_search.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/global/linearz_compact.h"
#include "clib/nlp/loadnlp_fixture.h"
#include "quorv.h"

namespace {

using loadtest::Lists;
using loadtest::N;
using loadtest::V;
using loadtest::Words;

class ConvexSearch : public loadtest::LoadFixture {
 protected:
  // Rows over x0..x3 with repeated parts, atomized (setting 1).
  QuorvModel* atomized() {
    QuorvModel* m = fresh_model();
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1), 0);
    EXPECT_EQ(QVsetModelIntParameter(m, QV_IPARAM_NLP_CONVEXRELAX, 1), 0);
    Lists lists;
    lists.numbers = {2.0, 3.0, 0.5};
    lists.objective(1, {V, 0, EP_EXP, V, 1, N, 0, EP_POWER, EP_PLUS});
    const std::vector<Words> rows = {
        {V, 0, EP_EXP, V, 1, EP_MULTIPLY, N, 1, EP_MINUS},
        {V, 1, EP_SQR, V, 2, EP_EXP, EP_PLUS, N, 1, EP_MINUS},
        {V, 0, V, 1, EP_PLUS, EP_LN, V, 2, V, 3, EP_MULTIPLY, EP_PLUS, N, 1, EP_MINUS},
        {V, 0, V, 1, EP_PLUS, EP_SQRT, V, 3, N, 2, EP_POWER, EP_MINUS},
        {V, 0, EP_EXP, V, 2, EP_EXP, EP_MULTIPLY, V, 0, V, 1, EP_PLUS, EP_LN, EP_PLUS},
        {V, 2, V, 3, EP_MULTIPLY, V, 0, EP_DIVIDE, N, 1, EP_MINUS},
        {V, 2, V, 3, EP_MULTIPLY, V, 0, EP_EXP, EP_MULTIPLY, N, 1, EP_MINUS},
        {V, 2, EP_EXP, V, 0, EP_EXP, EP_DIVIDE, N, 1, EP_MINUS},
        {V, 2, V, 3, EP_MULTIPLY, V, 0, V, 1, EP_PLUS, EP_DIVIDE, N, 1, EP_MINUS},
    };
    for (const Words& w : rows) lists.row('L', w);
    EXPECT_EQ(lists.load(m, 4, {0.5, 0.5, 0.5, 0.5}, {2, 2, 2, 2}), 0);
    return m;
  }
};

// Every stretch [s, e) of every constraint row between two instruction
// boundaries.
std::vector<std::pair<int, int>> stretches(const CodeBuffer& c) {
  std::vector<std::pair<int, int>> out;
  for (int r = 0; r < c.rowCount; ++r) {
    std::vector<int> at;
    for (int p = c.start[r]; p < c.end[r];) {
      at.push_back(p);
      const int n = linearz_instruction_words(c.words, p, c.end[r]);
      if (n <= 0) break;
      p += n;
    }
    at.push_back(c.end[r]);
    for (size_t i = 0; i < at.size(); ++i)
      for (size_t j = i + 1; j < at.size(); ++j) out.emplace_back(at[i], at[j]);
  }
  return out;
}

TEST_F(ConvexSearch, IndexAgreesWithTheScan) {
  QuorvModel* m = atomized();
  const CodeBuffer& c = m->instr->constraints;
  ASSERT_GT(c.rowCount, m->relaxRowStart + 3);
  int found = 0;
  const ConvexrSearchScope scope(m);
  for (const auto& [s, e] : stretches(c))
    for (const int skip : {-1, m->relaxRowStart, m->relaxRowStart + 1}) {
      const int32_t scan = convexr_scan_defining_rows(m, c.words, s, e, skip);
      EXPECT_EQ(convexr_find_defining_row_var(m, c.words, s, e, skip), scan)
          << "[" << s << ", " << e << ") without " << skip;
      if (scan >= 0) ++found;
    }
  EXPECT_GT(found, 10);
  QVdeleteModel(&m);
}

// x1 SQR and x1 2 POWER, x 0.5 POWER and x SQRT, find each other's row.
TEST_F(ConvexSearch, SquareWrittenEitherWay) {
  QuorvModel* m = atomized();
  NumberTable* n = &m->instr->numbers;
  CodeBuffer* o = &m->instr->objective;
  const int32_t at = o->wordCount;
  // x1 ^ 2, x1 SQR, (x0 + x1) SQRT written as (x0 + x1) ^ 0.5, at the end
  // of the objective's words (outside every row).
  ASSERT_EQ(linearz_list_append(o, EP_PUSH_VAR, 1), 0);
  ASSERT_EQ(linearz_push_number(o, n, 2.0), 0);
  ASSERT_EQ(linearz_list_append(o, EP_POWER, 0), 0);
  ASSERT_EQ(linearz_list_append(o, EP_PUSH_VAR, 1), 0);
  ASSERT_EQ(linearz_list_append(o, EP_SQR, 0), 0);
  const int32_t end = o->wordCount;
  const ConvexrSearchScope scope(m);
  const int32_t byPower = convexr_find_defining_row_var(m, o->words, at, at + 5, -1);
  const int32_t bySqr = convexr_find_defining_row_var(m, o->words, at + 5, end, -1);
  EXPECT_GE(byPower, 0);
  EXPECT_EQ(byPower, bySqr);
  EXPECT_EQ(byPower, convexr_scan_defining_rows(m, o->words, at, at + 5, -1));
  QVdeleteModel(&m);
}

// Rows changed under a walk are found by their new words; rows dropped are
// never found, and rows appended in their place are.
TEST_F(ConvexSearch, ChangedAndDroppedRows) {
  QuorvModel* m = atomized();
  CodeBuffer* c = &m->instr->constraints;
  const ConvexrSearchScope scope(m);
  const int32_t r = c->rowCount - 1;
  const int32_t s = c->start[r];
  const int32_t e = c->end[r];
  ASSERT_GE(convexr_find_defining_row_var(m, c->words, s, e - 3, -1), 0);  // indexes the rows
  // Under a walk the row becomes x3 ^ 3 - k.
  convexr_search_walk_begin(m, 1, r);
  ASSERT_GE(e - s, 8);
  const int32_t k = c->words[e - 2];
  int32_t three = 0;
  ASSERT_EQ(linearz_number_operand(&m->instr->numbers, 3.0, &three), 0);
  const Words changed = {V, 3, N, three, EP_POWER};
  for (int i = 0; i < 5; ++i) c->words[s + i] = changed[i];
  linearz_list_fill_zeros(c, s + 5, e - 3);
  EXPECT_EQ(convexr_find_defining_row_var(m, c->words, s, s + 5, -1), k);
  convexr_search_walk_end(m, 1, r);
  EXPECT_EQ(convexr_find_defining_row_var(m, c->words, s, s + 5, -1), k);
  EXPECT_EQ(convexr_scan_defining_rows(m, c->words, s, s + 5, -1), k);
  // Dropped: the row count goes back by one.
  const Words copy(c->words + s, c->words + s + 5);
  --c->rowCount;
  EXPECT_EQ(convexr_find_defining_row_var(m, copy.data(), 0, 5, -1), -1);
  ++c->rowCount;
  EXPECT_EQ(convexr_find_defining_row_var(m, copy.data(), 0, 5, -1), k);
  QVdeleteModel(&m);
}

}  // namespace
