// The sum-of-products form in which the row rewriters hold an expression
// while they walk a row's list: a stack of entries, each a run of signed
// terms, each term a run of factors in a factor list. A factor is a group
// of factor entries closed by -1:
//   p >= 0              the instruction at word p of the snapshot, operand
//                       words included
//   -2                  consumed (skipped)
//   -3                  moved (skipped)
//   -1001 -1002 -1003   EP_PLUS, EP_MINUS, EP_MULTIPLY inside a factor
//   -1062 c             EP_PUSH_NUM with the number operand c
// A group of one entry is a simple factor (an atom), a longer group a
// compound factor written out verbatim. The snapshot is a private copy of a
// buffer's words to which the rewriters append the words they write.
#pragma once

#include <cstdint>
#include <vector>

#include "clib/nlp/instr_data.h"

struct CodeBuffer;

constexpr int32_t LINEARZ_F_END = -1;
constexpr int32_t LINEARZ_F_CONSUMED = -2;
constexpr int32_t LINEARZ_F_MOVED = -3;
constexpr int32_t LINEARZ_F_PLUS = -1001;
constexpr int32_t LINEARZ_F_MINUS = -1002;
constexpr int32_t LINEARZ_F_MULTIPLY = -1003;
constexpr int32_t LINEARZ_F_NUMBER = -1062;

struct LinearzTerm {
  int32_t factorStart;  // first factor entry
  int32_t factorEnd;    // one past the last
  int32_t sign;         // 0 plus, 1 minus
};

struct LinearzEntry {
  int32_t firstTerm;  // the entry's terms run to the next entry's first term
  int32_t position;   // snapshot position of the entry's first word
  int32_t mark;       // 1 when the expression holds a variable
};

// Work lists of the rewriters; they live across rows (reset per row).
struct LinearzExprWork {
  std::vector<LinearzEntry> entries;
  std::vector<LinearzTerm> terms;
  std::vector<int32_t> factors;
  std::vector<LinearzTerm> scratchTerms;
  void reset() {
    entries.clear();
    terms.clear();
    factors.clear();
    scratchTerms.clear();
  }
  // One past the last term of entry e.
  int32_t term_end(size_t e) const {
    return e + 1 < entries.size() ? entries[e + 1].firstTerm : static_cast<int32_t>(terms.size());
  }
};

using LinearzWords = std::vector<int32_t>;

// The tables a list's operands refer to.
struct LinearzTables {
  NumberTable* numbers;
  const LinearizationConstants* reserved;
  const StringList* strings;
};

// Words the instruction at words[p] occupies (opcode and operand words).
int32_t linearz_instruction_size(const int32_t* words, int32_t p);

// One factor group of a term: entries [begin, end) of the factor list,
// the closing -1 excluded.
struct LinearzGroup {
  int32_t begin;
  int32_t end;
};
// The groups of a term in order.
void linearz_term_groups(const std::vector<int32_t>& factors, const LinearzTerm& term,
                         std::vector<LinearzGroup>* groups);

// The variable of a group that is one EP_PUSH_VAR, else -1.
int32_t linearz_group_variable(const LinearzWords& words, const std::vector<int32_t>& factors,
                               const LinearzGroup& g);
// True for a group that is one constant push (a number, EP_PI, EP_FALSE,
// EP_TRUE, a string, or -1062 c).
bool linearz_group_is_constant(const LinearzWords& words, const std::vector<int32_t>& factors,
                               const LinearzGroup& g);

// Where written words go: the snapshot (appended) or a code buffer (as raw
// words, growth as linearz_push_word).
struct LinearzSink {
  LinearzWords* list = nullptr;
  CodeBuffer* buffer = nullptr;
  int put(int32_t word);
  int32_t size() const;
};

// Writes the factor entries [begin, end) (p >= 0 with their operand words,
// -1001 .. -1003 as operators, -1062 c as a push; -2, -3 skipped). 0 or 2001.
int linearz_write_entries(const LinearzWords& words, const std::vector<int32_t>& factors,
                          int32_t begin, int32_t end, LinearzSink* sink);

// Writes terms [first, last) as postfix words: the factors of a term joined
// by EP_MULTIPLY, later terms joined by EP_PLUS / EP_MINUS, a first term of
// sign 1 followed by -1 EP_MULTIPLY. With `gather` a run of n >= 2 factors
// pushing one variable is written once with EP_SQR, or with a new number n
// and EP_POWER, and *gathered is set.
// With `continued` the first term is joined to words
// written before it like a later term. 0, 2001 or 2065.
int linearz_write_terms(const LinearzWords& words, const LinearzExprWork& work, int32_t first,
                        int32_t last, bool gather, NumberTable* numbers, LinearzSink* sink,
                        bool* gathered, bool continued = false);

// The number of stack operands the operator at words[p] takes (counted
// forms read from their operand words); -1 for a word that is no opcode.
int32_t linearz_operand_count(const int32_t* words, int32_t p);

// True for the words that push one value (a number, column, string, EP_PI,
// EP_FALSE, EP_TRUE).
bool linearz_is_atom(int32_t op);
// The last word of [from, to) that is not EP_NO_OP, or EP_NO_OP.
int32_t linearz_last_live_word(const LinearzWords& w, int32_t from, int32_t to);
// One entry with one term of sign 0 whose only factor is `group`, in place
// of the top k entries.
void linearz_replace_top(LinearzExprWork* work, int32_t k, const std::vector<int32_t>& group,
                         int32_t position, int32_t mark);
