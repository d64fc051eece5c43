// linearz_classify_row_products, linearz_expand_row and
// linearz_multiply_terms.
#include "linearz_expand.h"

#include <algorithm>
#include <vector>

#include "clib/base/qverr.h"
#include "linearz_compact.h"
#include "linearz_terms.h"

namespace {

// Classifier flags of a stack entry.
constexpr int32_t kFlagNone = 0;
// In mode 1 this marks a binary variable, in mode 0 a continuous one (type 'C').
constexpr int32_t kFlagFirst = 1;
// Given in mode 0 only, to variables of any type but 'C'.
constexpr int32_t kFlagSecond = 2;
// The result of an operator other than +, - and * with a flagged operand. As the largest flag it
// survives every later merge.
constexpr int32_t kFlagComposite = 3;

// Size thresholds of products kept whole under option 16.
constexpr int32_t kLargeOperandWords = 12;
// Both operands must reach this length, so a product with a single two-word push is still
// distributed under option 16.
constexpr int32_t kSmallOperandWords = 3;


}  // namespace

// Runs the row on a stack whose values hold the position of each operand's first word and whose
// companions hold its flag. A stack that underflows ends the walk with the result found so far,
// while a word that is no opcode resets it to 0.
int linearz_classify_row_products(int32_t row, int32_t mode, const LinearzWords& source,
                                  const CodeBuffer* buffer, const VariableTable* variables,
                                  WorkStack* stack, int32_t* result) {
  *result = 0;
  int32_t top = -1;
  const int32_t start = buffer->start[row];
  const int32_t end = buffer->end[row];
  auto push = [&](int32_t pos, int32_t flag) {
    const int rc = linearz_stack_push(stack, &top, pos);
    if (rc == QVERR_OK) stack->companion[top] = flag;
    return rc;
  };
  for (int32_t p = start; p < end;) {
    const int32_t op = source[p];
    if (op == EP_NO_OP || op == EP_POSATE || op == EP_NEGATE) {
      ++p;
      continue;
    }
    if (op == EP_USRCOD) {
      p += 2;
      continue;
    }
    if (!instr_is_opcode(op)) {
      *result = 0;
      return QVERR_OK;
    }
    if (linearz_is_atom(op)) {
      int32_t flag = kFlagNone;
      if (op == EP_PUSH_VAR) {
        const char type = variables->types[source[p + 1]];
        if (mode == 1)
          flag = type == 'B' ? kFlagFirst : kFlagNone;
        else
          flag = type == 'C' ? kFlagFirst : kFlagSecond;
      }
      if (push(p, flag) != QVERR_OK) return QVERR_NO_MEMORY;
      p += linearz_instruction_size(source.data(), p);
      continue;
    }
    // A vector push yields n separate unflagged entries, one for each of its operand words.
    if (linearz_is_vector_push(op)) {
      const int32_t n = source[p + 1];
      for (int32_t i = 0; i < n; ++i)
        if (push(p + 2 + i, kFlagNone) != QVERR_OK) return QVERR_NO_MEMORY;
      p += 2 + n;
      continue;
    }
    if (op == EP_PLUS || op == EP_MINUS || op == EP_MULTIPLY) {
      if (top < 1) return QVERR_OK;
      const int32_t fl = stack->companion[top - 1];
      const int32_t fr = stack->companion[top];
      // A product is of interest in mode 1 when either operand is flagged, in mode 0 only when
      // both are. So 3*(x+y) is plain in mode 0 because the constant has flag 0.
      const bool plain = op != EP_MULTIPLY ||
                         (mode == 1 ? (fl == 0 && fr == 0) : (fl == 0 || fr == 0));
      if (!plain && *result == 0) {
        const int32_t ls = stack->values[top - 1];
        const int32_t rs = stack->values[top];
        // The left operand occupies the words from ls up to rs and the right one those from rs up
        // to p. A sum is recognised by its last live word, and the length test rules out a lone
        // two-word push, whose last word is an operand and not an opcode.
        const int32_t lw = linearz_last_live_word(source, ls, rs);
        const int32_t rw = linearz_last_live_word(source, rs, p);
        if ((rs - ls > 2 && (lw == EP_PLUS || lw == EP_MINUS)) ||
            (p - rs > 2 && (rw == EP_PLUS || rw == EP_MINUS)))
          *result = LINEARZ_CLASS_SUM_PRODUCT;
      }
      // The left entry stays and keeps its position, so it now marks the first word of the
      // combined operand.
      --top;
      stack->companion[top] = std::max(fl, fr);
      ++p;
      continue;
    }
    const int32_t k = linearz_operand_count(source.data(), p);
    if (k < 0 || top + 1 < k) return QVERR_OK;
    int32_t flag = kFlagNone;
    for (int32_t i = 0; i < k; ++i)
      if (stack->companion[top - i] != 0) flag = kFlagComposite;
    // The result starts where its first operand starts; an operator without operands starts at
    // itself.
    const int32_t at = k > 0 ? stack->values[top - k + 1] : p;
    top -= k;
    if (push(at, flag) != QVERR_OK) return QVERR_NO_MEMORY;
    p += linearz_instruction_size(source.data(), p);
  }
  // The two classes add up: a row such as (i+j)*k over integer variables gives 6 + 64 = 70.
  if (mode == 0 && top == 0 && stack->companion[0] == kFlagSecond)
    *result += LINEARZ_CLASS_INTEGER_POLY;
  return QVERR_OK;
}

// Both terms must list their variables in ascending order. The product then does too, which puts
// equal variables side by side, where linearz_write_terms can gather them into a power.
int linearz_multiply_terms(const LinearzWords& source, LinearzExprWork* work,
                           const LinearzTables& tables, const LinearzTerm& left,
                           const LinearzTerm& right) {
  std::vector<LinearzGroup> lg;
  std::vector<LinearzGroup> rg;
  linearz_term_groups(work->factors, left, &lg);
  linearz_term_groups(work->factors, right, &rg);
  // Copies of the groups' entries: the factor list grows below.
  std::vector<std::vector<int32_t>> vars;
  std::vector<int32_t> varIndex;
  std::vector<std::vector<int32_t>> compound;
  std::vector<std::vector<int32_t>> constants;
  const std::vector<int32_t>& f = work->factors;
  auto entries = [&](const LinearzGroup& g) {
    return std::vector<int32_t>(f.begin() + g.begin, f.begin() + g.end);
  };
  // Variables: the two ordered runs merged by index (left first on ties).
  std::vector<std::pair<int32_t, std::vector<int32_t>>> lv;
  std::vector<std::pair<int32_t, std::vector<int32_t>>> rv;
  bool zero = false;
  std::vector<int32_t> zeroGroup;
  for (int side = 0; side < 2; ++side) {
    for (const LinearzGroup& g : side == 0 ? lg : rg) {
      const int32_t v = linearz_group_variable(source, f, g);
      if (v >= 0) {
        (side == 0 ? lv : rv).push_back({v, entries(g)});
      } else if (!linearz_group_is_constant(source, f, g)) {
        compound.push_back(entries(g));
      }
    }
  }
  // Constants get a pass of their own, so they end up behind the variables and compound factors of
  // both sides.
  for (int side = 0; side < 2; ++side) {
    for (const LinearzGroup& g : side == 0 ? lg : rg) {
      if (!linearz_group_is_constant(source, f, g)) continue;
      std::vector<int32_t> e = entries(g);
      int32_t operand = 0;
      bool number = false;
      for (size_t i = 0; i < e.size(); ++i) {
        // The word behind LINEARZ_F_NUMBER is its operand and not a factor entry, so it is read
        // here and the scan stops.
        if (e[i] == LINEARZ_F_NUMBER) {
          number = true;
          operand = e[i + 1];
          break;
        }
        if (e[i] >= 0 && source[e[i]] == EP_PUSH_NUM) {
          number = true;
          operand = source[e[i] + 1];
          break;
        }
      }
      // Only pushed numbers are tested for zero; EP_FALSE, EP_PI and strings stay ordinary
      // constant factors.
      if (!zero && number &&
          linearz_operand_value(tables.numbers, tables.reserved, operand) == 0.0) {
        zero = true;
        zeroGroup = e;
      }
      constants.push_back(std::move(e));
    }
  }
  std::vector<int32_t>& out = work->factors;
  if (zero) {
    out.insert(out.end(), zeroGroup.begin(), zeroGroup.end());
    out.push_back(LINEARZ_F_END);
    return QVERR_OK;
  }
  size_t i = 0;
  size_t j = 0;
  while (i < lv.size() || j < rv.size()) {
    // With x1 and x3 on the left and x2 on the right the order becomes x1, x2, x3. When one side
    // runs out, the rest of the other follows.
    const bool takeLeft = j >= rv.size() || (i < lv.size() && lv[i].first <= rv[j].first);
    const std::vector<int32_t>& e = takeLeft ? lv[i++].second : rv[j++].second;
    out.insert(out.end(), e.begin(), e.end());
    out.push_back(LINEARZ_F_END);
  }
  for (const auto& e : compound) {
    out.insert(out.end(), e.begin(), e.end());
    out.push_back(LINEARZ_F_END);
  }
  for (const auto& e : constants) {
    out.insert(out.end(), e.begin(), e.end());
    out.push_back(LINEARZ_F_END);
  }
  return QVERR_OK;
}

namespace {

// Joins the marks of the top k entries, so the result is 1 when one of them holds a variable and 0
// for k = 0. At least k entries must be on the stack.
int32_t top_mark(const LinearzExprWork* work, int32_t k) {
  int32_t mark = 0;
  for (int32_t i = 0; i < k; ++i)
    mark |= work->entries[work->entries.size() - 1 - static_cast<size_t>(i)].mark;
  return mark;
}

// Parses the row into entries and signed terms, then writes the one remaining entry at the end of
// the buffer. Each entry's terms directly follow those of the entry below it, and the merging of
// operands depends on that.
int expand_once(int32_t row, int32_t options, LinearzWords* source, CodeBuffer* b,
                const LinearzTables& tables, LinearzExprWork* work, bool* gathered) {
  work->reset();
  // A reference to the vector, not to its data, so it stays valid if the snapshot grows during the
  // walk.
  LinearzWords& w = *source;
  const int32_t start = b->start[row];
  const int32_t end = b->end[row];
  const bool distribute = (options & (LINEARZ_EXPAND_DISTRIBUTE | LINEARZ_EXPAND_KEEP_LARGE)) != 0;
  bool anyWord = false;
  std::vector<int32_t> group;
  for (int32_t p = start; p < end;) {
    const int32_t op = w[p];
    if (op == EP_NO_OP || op == EP_POSATE) {
      // Tells a row of nothing but EP_NO_OP, which may end without an entry, from one that has to
      // leave exactly one value.
      anyWord = anyWord || op != EP_NO_OP;
      ++p;
      continue;
    }
    anyWord = true;
    if (op == EP_USRCOD) {
      p += 2;
      continue;
    }
    if (!instr_is_opcode(op) || linearz_is_vector_push(op)) return QVERR_INSTRUCT_SYNTAX;
    const int32_t size = linearz_instruction_size(w.data(), p);
    if (linearz_is_atom(op)) {
      const int32_t firstTerm = static_cast<int32_t>(work->terms.size());
      work->entries.push_back({firstTerm, p, op == EP_PUSH_VAR ? 1 : 0});
      const int32_t fs = static_cast<int32_t>(work->factors.size());
      work->factors.push_back(p);
      // The term's range takes in the closing LINEARZ_F_END, hence fs + 2.
      work->factors.push_back(LINEARZ_F_END);
      work->terms.push_back({fs, fs + 2, 0});
      p += size;
      continue;
    }
    const int32_t count = static_cast<int32_t>(work->entries.size());
    // Option 2 alone keeps the unary minus as an operator; together with option 4 or 16 it is
    // folded into the signs.
    const bool negateAsOperator = op == EP_NEGATE && (options & LINEARZ_EXPAND_KEEP_NEGATE) != 0 &&
                                  !distribute;
    if ((op == EP_PLUS || op == EP_MINUS || (op == EP_NEGATE && !negateAsOperator))) {
      const int32_t need = op == EP_NEGATE ? 1 : 2;
      if (count < need) return QVERR_INSTRUCT_SYNTAX;
      // Flips each term of the top entry: in a - (b - c) the signs of b and c go from 0 and 1 to 1
      // and 0, which gives a - b + c.
      if (op != EP_PLUS)
        for (int32_t t = work->entries.back().firstTerm; t < static_cast<int32_t>(work->terms.size());
             ++t)
          work->terms[t].sign ^= 1;
      if (op != EP_NEGATE) {
        const int32_t mark = top_mark(work, 2);
        // Dropping the upper entry is the whole addition: its terms stay in the list and now fall
        // into the run of the entry below.
        work->entries.pop_back();
        work->entries.back().mark = mark;
      }
      ++p;
      continue;
    }
    int32_t k = op == EP_MULTIPLY ? 2 : linearz_operand_count(w.data(), p);
    if (k < 0) return QVERR_INSTRUCT_SYNTAX;
    if (count < k) return QVERR_INSTRUCT_SYNTAX;
    bool keepWhole = (options & LINEARZ_EXPAND_KEEP_OTHERS) != 0;
    if (op == EP_MULTIPLY) {
      keepWhole = !distribute;
      if (!keepWhole && (options & LINEARZ_EXPAND_KEEP_LARGE) != 0) {
        // Lengths are counted in snapshot words. Operands of 12 and 5 words are kept whole, those
        // of 12 and 2 or of 11 and 11 are distributed. An operand that ends in EP_POWER is
        // distributed at any length.
        const int32_t ls = work->entries[count - 2].position;
        const int32_t rs = work->entries[count - 1].position;
        const int32_t ll = rs - ls;
        const int32_t rl = p - rs;
        if (ll >= kSmallOperandWords && rl >= kSmallOperandWords &&
            (ll >= kLargeOperandWords || rl >= kLargeOperandWords) && w[rs - 1] != EP_POWER &&
            w[p - 1] != EP_POWER)
          keepWhole = true;
      }
      if (!keepWhole) {
        // Every left term (outer) times every right term (inner).
        const LinearzEntry left = work->entries[count - 2];
        const LinearzEntry right = work->entries[count - 1];
        // The operands' terms are copied out first because the products are written over them from
        // left.firstTerm on. For (a+b)*(c-d) split is 2 and the result is ac, -ad, bc, -bd.
        work->scratchTerms.assign(work->terms.begin() + left.firstTerm, work->terms.end());
        const size_t split = static_cast<size_t>(right.firstTerm - left.firstTerm);
        work->terms.resize(static_cast<size_t>(left.firstTerm));
        for (size_t l = 0; l < split; ++l) {
          for (size_t r = split; r < work->scratchTerms.size(); ++r) {
            const LinearzTerm lt = work->scratchTerms[l];
            const LinearzTerm rt = work->scratchTerms[r];
            // The factors of the product are appended, so the list size before and after the call
            // delimits them. Unequal signs give a minus.
            LinearzTerm term{static_cast<int32_t>(work->factors.size()), 0, lt.sign ^ rt.sign};
            const int rc = linearz_multiply_terms(w, work, tables, lt, rt);
            if (rc != QVERR_OK) return rc;
            term.factorEnd = static_cast<int32_t>(work->factors.size());
            work->terms.push_back(term);
          }
        }
        work->entries.pop_back();
        work->entries.back().mark = left.mark | right.mark;
        ++p;
        continue;
      }
    }
    const int32_t first = k > 0 ? work->entries[count - k].position : p;
    const int32_t mark = top_mark(work, k);
    group.clear();
    if (keepWhole) {
      // Takes the original instructions from the first operand through the operator itself and
      // steps by instruction size, so that operand words are not taken for opcodes. The terms
      // already built for the operands are dropped by linearz_replace_top.
      for (int32_t i = first; i <= p;) {
        if (w[i] != EP_NO_OP) group.push_back(i);
        i += linearz_instruction_size(w.data(), i);
      }
    } else {
      const int rc = linearz_flatten_operands(work, source, tables, k, LINEARZ_FLATTEN_PLAIN,
                                              nullptr, &group, nullptr);
      if (rc != QVERR_OK) return rc;
      // The operator goes behind its flattened operands, as postfix order needs.
      group.push_back(p);
    }
    linearz_replace_top(work, k, group, first, mark);
    p += size;
  }
  if (anyWord && work->entries.size() != 1) return QVERR_INSTRUCT_SYNTAX;

  // The row is moved only after its whole list has parsed, so the error returns above leave its
  // start, end and length untouched.
  b->start[row] = b->wordCount;
  if (!work->entries.empty()) {
    LinearzSink sink{nullptr, b};
    const int rc = linearz_write_terms(*source, *work, 0, static_cast<int32_t>(work->terms.size()),
                                       true, tables.numbers, &sink, gathered);
    if (rc != QVERR_OK) return rc;
  }
  b->end[row] = b->wordCount;
  b->length[row] = b->end[row] - b->start[row];
  return QVERR_OK;
}

}  // namespace

// Runs one pass over the caller's snapshot and, if powers were gathered, a second one. The later
// pass meets each power as an operator instead of as repeated factors.
int linearz_expand_row(int32_t row, int32_t options, LinearzWords* source, CodeBuffer* buffer,
                       const LinearzTables& tables, LinearzExprWork* work) {
  bool gathered = false;
  const size_t sourceSize = source->size();
  int rc = expand_once(row, options, source, buffer, tables, work, &gathered);
  // The snapshot keeps only what the caller gave it.
  source->resize(sourceSize);
  if (rc != QVERR_OK || !gathered) return rc;
  // Powers were gathered: the row is expanded once more over its new words.
  LinearzWords again(buffer->words, buffer->words + buffer->wordCount);
  gathered = false;
  // Moves the row a second time; the words of the first pass stay in the buffer outside the row.
  // There is no third pass, whatever gathered says.
  return expand_once(row, options, &again, buffer, tables, work, &gathered);
}
