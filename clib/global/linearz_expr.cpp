// The sum-of-products form of the row rewriters: factor groups and the
// writing of terms as postfix words.
#include "linearz_expr.h"

#include "clib/base/qverr.h"
#include "linearz_build.h"
#include "linearz_compact.h"

int32_t linearz_instruction_size(const int32_t* words, int32_t p) {
  switch (linearz_operand_words(words[p])) {
    case LinearzOperandWords::kCounted:
      // The opcode, its count and the counted words: a count of 3 makes 5 words.
      return 2 + words[p + 1];
    case LinearzOperandWords::kTwo:
      return 3;
    case LinearzOperandWords::kOne:
      return 2;
    default:
      return 1;
  }
}

// Cuts the term's factor range at each LINEARZ_F_END. Two closing marks in a row give an empty
// group, which the writer skips.
void linearz_term_groups(const std::vector<int32_t>& factors, const LinearzTerm& term,
                         std::vector<LinearzGroup>* groups) {
  groups->clear();
  int32_t begin = term.factorStart;
  for (int32_t k = term.factorStart; k < term.factorEnd; ++k) {
    if (factors[k] == LINEARZ_F_NUMBER) {
      ++k;  // its operand may be -1
      continue;
    }
    if (factors[k] != LINEARZ_F_END) continue;
    groups->push_back({begin, k});
    begin = k + 1;
  }
  // Picks up a last group that has no closing mark before the end of the term.
  if (begin < term.factorEnd) groups->push_back({begin, term.factorEnd});
}

namespace {

// The entries of a group that write something.
bool group_writes(const std::vector<int32_t>& f, const LinearzGroup& g) {
  for (int32_t k = g.begin; k < g.end; ++k)
    if (f[k] != LINEARZ_F_CONSUMED && f[k] != LINEARZ_F_MOVED) return true;
  return false;
}

// The single live entry of a group, or -1 when it has none or several.
int32_t single_entry(const std::vector<int32_t>& f, const LinearzGroup& g) {
  int32_t at = -1;
  for (int32_t k = g.begin; k < g.end; ++k) {
    if (f[k] == LINEARZ_F_CONSUMED || f[k] == LINEARZ_F_MOVED) continue;
    if (at >= 0) return -1;
    at = k;
    // Steps over the operand, so that a number counts as one entry although it takes two places in
    // the list.
    if (f[k] == LINEARZ_F_NUMBER) ++k;
  }
  return at;
}

}  // namespace

// Consumed and moved entries do not count, so a group still stands for a variable when one live
// push is left in it. Compound groups and inline numbers give -1.
int32_t linearz_group_variable(const LinearzWords& words, const std::vector<int32_t>& factors,
                               const LinearzGroup& g) {
  const int32_t k = single_entry(factors, g);
  if (k < 0 || factors[k] < 0) return -1;
  const int32_t p = factors[k];
  return words[p] == EP_PUSH_VAR ? words[p + 1] : -1;
}

bool linearz_group_is_constant(const LinearzWords& words, const std::vector<int32_t>& factors,
                               const LinearzGroup& g) {
  const int32_t k = single_entry(factors, g);
  if (k < 0) return false;
  if (factors[k] == LINEARZ_F_NUMBER) return true;
  if (factors[k] < 0) return false;
  const int32_t op = words[factors[k]];
  return op == EP_PUSH_NUM || op == EP_PI || op == EP_FALSE || op == EP_TRUE ||
         op == EP_PUSH_STR;
}

// The buffer takes precedence when both targets are set; without a buffer, list must not be null.
// Only the buffer path can report an error.
int LinearzSink::put(int32_t word) {
  if (buffer != nullptr) return linearz_push_word(buffer, word);
  list->push_back(word);
  return QVERR_OK;
}

int32_t LinearzSink::size() const {
  return buffer != nullptr ? buffer->wordCount : static_cast<int32_t>(list->size());
}

// Copies from the snapshot and not from the sink's buffer, whose words may move as it grows.
// Entries without a branch here, such as consumed ones, write nothing.
int linearz_write_entries(const LinearzWords& words, const std::vector<int32_t>& factors,
                          int32_t begin, int32_t end, LinearzSink* sink) {
  for (int32_t k = begin; k < end; ++k) {
    const int32_t f = factors[k];
    int rc = QVERR_OK;
    if (f >= 0) {
      const int32_t size = linearz_instruction_size(words.data(), f);
      for (int32_t i = 0; i < size && rc == QVERR_OK; ++i) rc = sink->put(words[f + i]);
    } else if (f == LINEARZ_F_PLUS) {
      rc = sink->put(EP_PLUS);
    } else if (f == LINEARZ_F_MINUS) {
      rc = sink->put(EP_MINUS);
    } else if (f == LINEARZ_F_MULTIPLY) {
      rc = sink->put(EP_MULTIPLY);
    } else if (f == LINEARZ_F_NUMBER) {
      rc = sink->put(EP_PUSH_NUM);
      // Advances k past the operand, which would otherwise be read as a factor entry in the next
      // round.
      if (rc == QVERR_OK) rc = sink->put(factors[++k]);
    }
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

// Each term leaves one value on the stack and is joined to the sum before it at once, so the words
// form a left-to-right sum.
int linearz_write_terms(const LinearzWords& words, const LinearzExprWork& work, int32_t first,
                        int32_t last, bool gather, NumberTable* numbers, LinearzSink* sink,
                        bool* gathered, bool continued) {
  std::vector<LinearzGroup> groups;
  for (int32_t t = first; t < last; ++t) {
    const LinearzTerm& term = work.terms[t];
    linearz_term_groups(work.factors, term, &groups);
    int32_t written = 0;
    int rc = QVERR_OK;
    for (size_t i = 0; i < groups.size() && rc == QVERR_OK;) {
      const LinearzGroup& g = groups[i];
      if (!group_writes(work.factors, g)) {
        ++i;
        continue;
      }
      const int32_t v = linearz_group_variable(words, work.factors, g);
      size_t n = 1;
      // Only neighbouring groups are gathered: x x y gives a square of x times y, while x y x
      // stays three factors. The merge order of linearz_multiply_terms brings equal variables
      // together.
      if (gather && v >= 0)
        while (i + n < groups.size() &&
               linearz_group_variable(words, work.factors, groups[i + n]) == v)
          ++n;
      if (n >= 2) {
        rc = sink->put(EP_PUSH_VAR);
        if (rc == QVERR_OK) rc = sink->put(v);
        // Two equal factors need no exponent and become the variable and EP_SQR; from three on the
        // count is pushed as the exponent.
        if (rc == QVERR_OK && n == 2) rc = sink->put(EP_SQR);
        if (rc == QVERR_OK && n > 2) {
          rc = linearz_number_operand(numbers, static_cast<double>(n), nullptr);
          if (rc == QVERR_OK) rc = sink->put(EP_PUSH_NUM);
          if (rc == QVERR_OK) rc = sink->put(numbers->count - 1);
          if (rc == QVERR_OK) rc = sink->put(EP_POWER);
        }
        if (gathered != nullptr) *gathered = true;
      } else {
        rc = linearz_write_entries(words, work.factors, g.begin, g.end, sink);
      }
      ++written;
      // Each factor after the first is followed by its own product, so a, b, c come out as a b * c
      // *. A gathered run counts as one factor.
      if (rc == QVERR_OK && written >= 2) rc = sink->put(EP_MULTIPLY);
      i += n;
    }
    // A term without factors is the empty product.
    if (rc == QVERR_OK && written == 0) {
      rc = sink->put(EP_PUSH_NUM);
      if (rc == QVERR_OK) rc = sink->put(INSTR_NUM_ONE);
    }
    if (rc == QVERR_OK) {
      if (t == first && !continued) {
        // Nothing stands before the first term to subtract it from, so its minus becomes a factor:
        // -a + b is written as a, -1, *, b, +.
        if (term.sign != 0) {
          rc = sink->put(EP_PUSH_NUM);
          if (rc == QVERR_OK) rc = sink->put(INSTR_NUM_MINUS_ONE);
          if (rc == QVERR_OK) rc = sink->put(EP_MULTIPLY);
        }
      } else {
        rc = sink->put(term.sign != 0 ? EP_MINUS : EP_PLUS);
      }
    }
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

// Counts the values taken from the stack, not the words of the instruction.
int32_t linearz_operand_count(const int32_t* words, int32_t p) {
  const InstrOpcodeInfo* info = instr_opcode_info(words[p]);
  if (info == nullptr) return -1;
  switch (info->pops) {
    case INSTR_STACK_COUNT:
      return words[p + 1];
    case INSTR_STACK_SUMPROD:
      // The two operand words are multiplied: 2 and 3 stand for 6 stack values.
      return words[p + 1] * words[p + 2];
    case INSTR_STACK_2C1:
      // Two values for each counted item and one more: a count of 3 takes 7.
      return 2 * words[p + 1] + 1;
    default:
      return info->pops;
  }
}

bool linearz_is_atom(int32_t op) {
  return op == EP_PI || op == EP_FALSE || op == EP_TRUE || op == EP_PUSH_NUM ||
         op == EP_PUSH_VAR || op == EP_PUSH_STR;
}

// Compares raw words and does not tell opcodes from operand words, so the answer is an opcode only
// when the range ends with an operator that has no operand words.
int32_t linearz_last_live_word(const LinearzWords& w, int32_t from, int32_t to) {
  for (int32_t i = to - 1; i >= from; --i)
    if (w[i] != EP_NO_OP) return w[i];
  return EP_NO_OP;
}

// With k = 0 nothing is removed and a new entry is pushed. The group must not be a part of
// work->factors itself, since that vector grows while the group is inserted.
void linearz_replace_top(LinearzExprWork* work, int32_t k, const std::vector<int32_t>& group,
                         int32_t position, int32_t mark) {
  const size_t first = work->entries.size() - static_cast<size_t>(k);
  // Read before the entries are cut off below, because it decides how many terms survive.
  const int32_t firstTerm = k > 0 ? work->entries[first].firstTerm
                                  : static_cast<int32_t>(work->terms.size());
  work->entries.resize(first);
  work->terms.resize(static_cast<size_t>(firstTerm));
  LinearzTerm term{static_cast<int32_t>(work->factors.size()), 0, 0};
  // Factors of the removed terms stay in the list without a term that refers to them until reset
  // clears it.
  work->factors.insert(work->factors.end(), group.begin(), group.end());
  work->factors.push_back(LINEARZ_F_END);
  term.factorEnd = static_cast<int32_t>(work->factors.size());
  work->entries.push_back({firstTerm, position, mark});
  work->terms.push_back(term);
}
