// The row writer of the linearizers (see the header).
#include "linearz_emit.h"

#include <vector>

#include "linearz_expr.h"

namespace {

// Row class of a written row: 0 when it is linear, 1 otherwise.
int32_t row_class(const int32_t* w, int32_t from, int32_t to) {
  // Per stacked value: 0 constant, 1 linear, 2 nonlinear.
  std::vector<int32_t> kind;
  for (int32_t p = from; p < to;) {
    const int32_t op = w[p];
    const int32_t size = linearz_instruction_size(w, p);
    if (op == EP_PUSH_NUM) {
      kind.push_back(0);
    } else if (op == EP_PUSH_VAR) {
      kind.push_back(1);
    } else if (op == EP_NO_OP || op == EP_POSATE || op == EP_NEGATE || op == EP_USRCOD) {
      // no change
    } else if ((op == EP_PLUS || op == EP_MINUS || op == EP_MULTIPLY) && kind.size() >= 2) {
      const int32_t b = kind.back();
      kind.pop_back();
      int32_t& a = kind.back();
      // Only a product of two values that are not constant becomes nonlinear: 3*x keeps kind 1,
      // x*y gets 2. Otherwise the larger kind survives, so a nonlinear part is not lost in a later
      // sum.
      if (op == EP_MULTIPLY && a != 0 && b != 0)
        a = 2;
      else
        a = a > b ? a : b;
    } else {
      // Other operators are not analysed: the row counts as nonlinear even when their operands are
      // constants.
      return 1;
    }
    p += size;
  }
  return kind.size() == 1 && kind[0] == 2 ? 1 : 0;
}

}  // namespace

LinearzEmit& LinearzEmit::close(char kind) {
  if (rc_ != QVERR_OK) return *this;
  rc_ = linearz_end_row(o_.cons, kind);
  if (rc_ == QVERR_OK) {
    // The row just ended is the last one counted, so its start and end delimit the words to
    // classify.
    const int32_t r = o_.cons->rowCount - 1;
    o_.cons->nonlinear[r] = row_class(o_.cons->words, o_.cons->start[r], o_.cons->end[r]);
  }
  return *this;
}

bool LinearzEmit::is_truth_value(int32_t i) const {
  int32_t from = 0;
  int32_t to = 0;
  span(i, &from, &to);
  const int32_t* w = o_.row->words;
  int32_t last = EP_NO_OP;
  int32_t live = 0;
  int32_t var = -1;
  for (int32_t p = from; p < to;) {
    if (w[p] != EP_NO_OP) {
      last = w[p];
      ++live;
      // Any other live word resets var, so a variable followed by an operator does not pass as a
      // lone push.
      var = w[p] == EP_PUSH_VAR ? w[p + 1] : -1;
    }
    p += linearz_instruction_size(w, p);
  }
  if (live == 1 && var >= 0) return o_.vars->types[var] == 'B';
  // The range test relies on the comparison opcodes being numbered in one run from EP_EQUAL to
  // EP_GTHAN.
  return (last >= EP_EQUAL && last <= EP_GTHAN) || last == EP_AND || last == EP_OR;
}

// Moves only the counters back to the values the constructor took; words appended since then lie
// beyond them and no longer count.
int LinearzEmit::fail() {
  o_.vars->count = count_;
  o_.vars->serial = serial_;
  o_.vars->integerCount = ints_;
  o_.cons->rowCount = rows_;
  o_.cons->rowsAdded = added_;
  o_.cons->wordCount = words_;
  return rc_;
}

int LinearzEmit::finish(int32_t result, int32_t k, int32_t extra) {
  if (rc_ != QVERR_OK) return fail();
  // Stack index of the first operand: with *top 4 and k 2 it is 3, and that entry becomes the
  // result's.
  const int32_t first = *o_.top - k + 1;
  const int32_t s1 = o_.stack->values[first];
  o_.row->words[s1] = EP_PUSH_VAR;
  o_.row->words[s1 + 1] = result;
  linearz_list_fill_zeros(o_.row, s1 + 2, o_.at + extra + 1);
  *o_.top = first;
  o_.stack->values[first] = s1;
  return QVERR_OK;
}

int LinearzEmit::finish_sum(int32_t t, int32_t w, int32_t k) {
  if (rc_ != QVERR_OK) return fail();
  const int32_t first = *o_.top - k + 1;
  const int32_t s1 = o_.stack->values[first];
  int32_t* words = o_.row->words;
  // The sum takes five words from s1 on, so the operands and the operator must span at least five.
  words[s1] = EP_PUSH_VAR;
  words[s1 + 1] = t;
  words[s1 + 2] = EP_PUSH_VAR;
  words[s1 + 3] = w;
  words[s1 + 4] = EP_PLUS;
  linearz_list_fill_zeros(o_.row, s1 + 5, o_.at + 1);
  *o_.top = first;
  o_.stack->values[first] = s1;
  return QVERR_OK;
}
