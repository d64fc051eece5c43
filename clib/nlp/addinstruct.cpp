// QVaddInstruct: columns, numbers, new rows and terms added to the rows and
// the objective of a loaded model, all given as instruction lists, after
// which the model's data are rebuilt from all its lists as a whole load
// builds them. A model loaded as plain LP data is turned into lists first.
//
// An added part of a row is stored behind the row's old words as
// EP_USRCOD 49152, the added words, EP_PLUS (a new row: EP_USRCOD 49152 and
// its words); the list check turns the marker into two EP_NO_OP words and
// moves the added part's number operands past the numbers held before.
#include <algorithm>
#include <cstring>
#include <vector>

#include "clib/base/api_guard.h"
#include "clib/base/callback.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "executenlp.h"
#include "instr_data.h"
#include "clib/global/linearz_build.h"
#include "clib/global/linearz_compact.h"
#include "loadnlp.h"
#include "quorv.h"

namespace {

constexpr const char* kSrc = "clib/nlp/addinstruct";
constexpr int32_t kLocStart = CB_LOC_INSTR_LOAD;  // 7

// Reserved number codes of the lists for 1, -1 and 0.
constexpr int32_t kNumberZero = -8;

// Words around an added part: the marker pair before it and EP_PLUS after.
constexpr int32_t kMarkerWords = 2;
// An added part of len words costs an old row len + 3 words and a new row len + 2, since only the
// old row needs the closing EP_PLUS. The room reserved before write_part must follow these sums.
constexpr int32_t kExtensionWords = kMarkerWords + 1;

bool holds_data(const QuorvModel* model) { return model->numRows > 0 || model->numCols > 0; }

// ------------------------------------------------------------------ buffers

// Grows the per-row arrays of a buffer to `rows` rows, keeping their entries
// (start, end, length, kind and rowValue keep one slot more).
int grow_rows(CodeBuffer* b, int32_t rows) {
  // The arrays never shrink: a buffer that already has the capacity is left untouched.
  if (rows <= b->rowCapacity) return QVERR_OK;
  // The extra slot is the one past the last row, where start and end hold the buffer's word count,
  // so a capacity of 10 rows means 11 entries.
  const int64_t oldPlus = static_cast<int64_t>(b->rowCapacity) + 1;
  const int64_t plus = static_cast<int64_t>(rows) + 1;
  auto grow_int = [&](int32_t** a, int64_t from, int64_t to) {
    if (*a == nullptr && from > 0) return QVERR_OK;  // an array the buffer does not use
    if (mem_realloc_ints(a, to, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
    // Only the new tail is cleared; entries below `from` keep their values.
    for (int64_t i = std::max<int64_t>(from, 0); i < to; ++i) (*a)[i] = 0;
    return QVERR_OK;
  };
  const int64_t oldRows = b->rowCapacity;
  int rc = grow_int(&b->start, oldPlus, plus);
  if (rc == QVERR_OK) rc = grow_int(&b->end, oldPlus, plus);
  if (rc == QVERR_OK) rc = grow_int(&b->length, oldPlus, plus);
  if (rc == QVERR_OK) rc = grow_int(&b->nonlinear, oldRows, rows);
  if (rc == QVERR_OK) rc = grow_int(&b->lnzMap, oldRows, rows);
  for (int32_t k = 0; rc == QVERR_OK && k < CODEBUF_AUX_ARRAYS; ++k) {
    if (b->aux[k] != nullptr) rc = grow_int(&b->aux[k], oldRows, rows);
  }
  // The capacity is raised last, after every array has grown. A failure on the way leaves the old
  // capacity in place, which the arrays grown so far still satisfy.
  if (rc == QVERR_OK) {
    if (mem_realloc_bytes(&b->kind, plus, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
    for (int64_t i = oldPlus; i < plus; ++i) b->kind[i] = 0;
    if (mem_realloc_doubles(&b->rowValue, plus, kSrc, __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    for (int64_t i = oldPlus; i < plus; ++i) b->rowValue[i] = 0.0;
    b->rowCapacity = rows;
  }
  return rc;
}

// Makes room for `words` words in the buffer, keeping what it holds.
int reserve_words(CodeBuffer* b, int64_t words) {
  // Word positions and counts are kept in 32 bits, so a larger request is refused here instead of
  // being cut off by the cast below.
  if (words > INT32_MAX) return QVERR_NO_MEMORY;
  // The null test makes a buffer without words get an array even when the request is no larger
  // than its capacity, as with a request for 0 words.
  if (words <= b->wordCapacity && b->words != nullptr) return QVERR_OK;
  const int64_t cap = std::max<int64_t>(words, 1);
  if (mem_realloc_ints(&b->words, cap, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
  for (int64_t i = b->wordCapacity; i < cap; ++i) b->words[i] = 0;
  b->wordCapacity = static_cast<int32_t>(cap);
  return QVERR_OK;
}

// Appends one word, doubling the capacity when the buffer is full (16, 32, 64 and so on), so that
// writing a long list does not reallocate for each word. Growing may move the words: hold
// positions across a call, not pointers.
int push_word(CodeBuffer* b, int32_t word) {
  if (b->wordCount >= b->wordCapacity) {
    // Doubled in 64 bits, because twice a capacity of 2^30 no longer fits in 32.
    const int64_t grown = std::max<int64_t>(2 * static_cast<int64_t>(b->wordCapacity), 16);
    if (reserve_words(b, std::min<int64_t>(grown, INT32_MAX)) != QVERR_OK) return QVERR_NO_MEMORY;
    // At a capacity of INT32_MAX the reservation succeeds without growing anything; this second
    // test turns the full buffer into a failure instead of a write past its end.
    if (b->wordCount >= b->wordCapacity) return QVERR_NO_MEMORY;
  }
  b->words[b->wordCount++] = word;
  return QVERR_OK;
}

// ------------------------------------------------------------------ LP data to lists

// A number operand: the reserved codes for 1, -1 and 0, else a new entry of
// the number table.
int number_operand(NumberTable* t, double value, int32_t* code) {
  return linearz_number_operand(t, value, code) == QVERR_OK ? QVERR_OK : QVERR_NO_MEMORY;
}

// Writes one row's list: coefficient times a column or a product of two,
// joined by sums; `terms` says whether anything was written before.
struct RowWriter {
  // The words are in postfix order, and after each successful call the list so far leaves exactly
  // one value. For 3*x0 - x1 with right-hand side 5 the row becomes PUSH_VAR 0, PUSH_NUM (3),
  // MULTIPLY, PUSH_VAR 1, MINUS, PUSH_NUM (5), MINUS. Use a new writer for each row, since `terms`
  // decides whether a join is written.
  CodeBuffer* b;
  NumberTable* numbers;
  int32_t terms = 0;

  // Writes coef * col1, or coef * col1 * col2 when col2 is not negative; linear terms pass -1 for
  // it. A square passes the same column twice.
  int term(double coef, int32_t col1, int32_t col2) {
    int rc = push_word(b, EP_PUSH_VAR);
    if (rc == QVERR_OK) rc = push_word(b, col1);
    if (rc == QVERR_OK && col2 >= 0) {
      rc = push_word(b, EP_PUSH_VAR);
      if (rc == QVERR_OK) rc = push_word(b, col2);
      if (rc == QVERR_OK) rc = push_word(b, EP_MULTIPLY);
    }
    if (rc != QVERR_OK) return rc;
    int32_t join = EP_PLUS;
    // A coefficient of -1 needs no number operand: the first term is negated, and a later one is
    // joined with EP_MINUS instead of EP_PLUS. A coefficient of 1 needs no words of its own at
    // all.
    if (coef == -1.0) {
      if (terms == 0)
        rc = push_word(b, EP_NEGATE);
      else
        join = EP_MINUS;
    } else if (coef != 1.0) {
      int32_t operand = 0;
      rc = number_operand(numbers, coef, &operand);
      if (rc == QVERR_OK) rc = push_word(b, EP_PUSH_NUM);
      if (rc == QVERR_OK) rc = push_word(b, operand);
      if (rc == QVERR_OK) rc = push_word(b, EP_MULTIPLY);
    }
    // The first term has nothing to be joined to. From the second on, two values stand on the
    // stack here and the join brings them back to one.
    if (rc == QVERR_OK && terms > 0) rc = push_word(b, join);
    ++terms;
    return rc;
  }

  // A constant added (sign 1) or subtracted (sign -1).
  int constant(double value, int sign) {
    // `value` is pushed with its own sign and `sign` picks the operation, so a right-hand side of
    // -5 with sign -1 is written as minus (-5).
    int32_t operand = 0;
    int rc = number_operand(numbers, value, &operand);
    if (rc == QVERR_OK) rc = push_word(b, EP_PUSH_NUM);
    if (rc == QVERR_OK) rc = push_word(b, operand);
    if (rc != QVERR_OK) return rc;
    if (terms == 0)
      rc = sign < 0 ? push_word(b, EP_NEGATE) : QVERR_OK;
    else
      rc = push_word(b, sign < 0 ? EP_MINUS : EP_PLUS);
    ++terms;
    return rc;
  }

  int finish() {
    // A row without terms still has to leave one value, so it becomes the constant zero; an empty
    // list would leave nothing for a part added later to be summed onto.
    if (terms > 0) return QVERR_OK;
    int rc = push_word(b, EP_PUSH_NUM);
    if (rc == QVERR_OK) rc = push_word(b, kNumberZero);
    return rc;
  }
};

int32_t column_length(const QuorvModel* m, int32_t j) {
  // With a length array the columns may have gaps between them, so the next column's start is not
  // used as the end.
  return m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - m->colStart[j];
}

// The quadratic terms of a row as the lists read them: a square term of the
// library's data carries twice its coefficient.
double list_coefficient(int32_t c1, int32_t c2, double c) { return c1 == c2 ? 0.5 * c : c; }

// Writes the lists for a model held as plain LP data: columns first, then the objective, then each
// row as its terms minus its right-hand side. It reads the model's own arrays throughout, so it
// has to run before loadnlp_reset_model_data. It does not undo its work on failure; the caller
// fails the model.
int convert_lp_data(QuorvModel* model) {
  InstructionData* d = model->instr;
  const int32_t m = model->numRows;
  const int32_t n = model->numCols;
  CodeBuffer* obj = &d->objective;
  CodeBuffer* con = &d->constraints;
  if (model->objSense != 1 && model->objSense != -1) return QVERR_OBJSENSE;

  // Columns.
  VariableTable* v = &d->variables;
  mem_release(&v->map);
  mem_release(&v->lower);
  mem_release(&v->upper);
  mem_release(&v->start);
  mem_release(&v->work);
  mem_release(&v->types);
  const int line = __LINE__;
  if (mem_calloc_ints(&v->map, std::max(n, 1), kSrc, line) != QVERR_OK ||
      mem_calloc_doubles(&v->lower, std::max(n, 1), kSrc, line) != QVERR_OK ||
      mem_calloc_doubles(&v->upper, std::max(n, 1), kSrc, line) != QVERR_OK ||
      mem_calloc_doubles(&v->start, std::max(n, 1), kSrc, line) != QVERR_OK ||
      mem_calloc_bytes(&v->types, std::max(n, 1), kSrc, line) != QVERR_OK)
    return QVERR_NO_MEMORY;
  v->count = n;
  v->capacity = std::max(n, 1);
  v->integerCount = 0;
  // add_columns counts on from here, so the first column added after a conversion gets the map
  // entry -1.
  v->serial = 0;
  for (int32_t j = 0; j < n; ++j) {
    // A missing bound array means no bound on that side, the same default that add_columns uses.
    v->lower[j] = model->lower != nullptr ? model->lower[j] : -MODEL_NUMBER_INFINITY;
    v->upper[j] = model->upper != nullptr ? model->upper[j] : MODEL_NUMBER_INFINITY;
    if (v->lower[j] > v->upper[j]) return QVERR_INSTRUCT_BOUNDS;
    v->start[j] = model->startPoint != nullptr ? model->startPoint[j] : 0.0;
    v->types[j] = model->colTypes != nullptr ? model->colTypes[j] : 'C';
    if (v->types[j] == 'B' || v->types[j] == 'I') ++v->integerCount;
  }

  // Numbers and buffers start empty.
  NumberTable* t = &d->numbers;
  mem_release(&t->values);
  t->count = 0;
  t->capacity = 0;
  t->added = 0;
  loadnlp_clear_code_buffer(obj);
  loadnlp_clear_code_buffer(con);
  if (loadnlp_size_code_buffer_rows(obj, 1) != QVERR_OK ||
      loadnlp_size_code_buffer_rows(con, m + 1) != QVERR_OK ||
      reserve_words(obj, 16) != QVERR_OK || reserve_words(con, 16) != QVERR_OK)
    return QVERR_NO_MEMORY;
  obj->wordCount = 0;
  con->wordCount = 0;

  // Quadratic terms by row (-1 the objective), in their stored order.
  std::vector<int32_t> qcStart(static_cast<size_t>(m) + 2, 0);
  const int32_t qc = model->qcRow != nullptr ? model->numQcNonzeros : 0;
  // A counting sort by slot, where slot 0 is the objective and slot r + 1 is row r. Counting one
  // place further on lets the sums below turn the counts into starts. With m = 2 and qcRow {1, -1,
  // 1}, the counts {0, 1, 0, 2} become the starts {0, 1, 1, 3}: one objective term, none in row 0,
  // two in row 1.
  for (int32_t k = 0; k < qc; ++k) ++qcStart[static_cast<size_t>(model->qcRow[k]) + 2];
  for (int32_t r = 0; r <= m; ++r) qcStart[r + 1] += qcStart[r];
  std::vector<int32_t> qcOrder(static_cast<size_t>(qc));
  {
    std::vector<int32_t> cursor(qcStart.begin(), qcStart.end() - 1);
    // The terms are placed in ascending k, which keeps the stored order within a slot; the example
    // above gives qcOrder {1, 0, 2}. A copy of the starts is advanced, because write_quadratic
    // still needs the starts themselves.
    for (int32_t k = 0; k < qc; ++k) qcOrder[cursor[model->qcRow[k] + 1]++] = k;
  }
  auto write_quadratic = [&](RowWriter& w, int32_t slot) {
    for (int32_t p = qcStart[slot]; p < qcStart[slot + 1]; ++p) {
      const int32_t k = qcOrder[p];
      const int32_t c1 = model->qcCol1[k];
      const int32_t c2 = model->qcCol2[k];
      const int rc = w.term(list_coefficient(c1, c2, model->qcCoef[k]), c1, c2);
      if (rc != QVERR_OK) return rc;
    }
    return static_cast<int>(QVERR_OK);
  };

  // The objective.
  obj->rowCount = 1;
  // The objective row's kind carries the sense: 'G' to maximize, 'L' to minimize.
  obj->kind[0] = model->objSense == -1 ? 'G' : 'L';
  RowWriter ow{obj, t};
  for (int32_t j = 0; j < n; ++j) {
    const double c = model->objCoef != nullptr ? model->objCoef[j] : 0.0;
    if (c == 0.0) continue;
    if (ow.term(c, j, -1) != QVERR_OK) return QVERR_NO_MEMORY;
  }
  if (write_quadratic(ow, 0) != QVERR_OK) return QVERR_NO_MEMORY;
  // The objective's constant is added, while a row's right-hand side is subtracted further down,
  // because a row's list holds the whole row with everything on one side.
  if (model->objConst != 0.0 && ow.constant(model->objConst, 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (ow.finish() != QVERR_OK) return QVERR_NO_MEMORY;
  obj->start[0] = 0;
  obj->end[0] = obj->wordCount;
  obj->length[0] = obj->wordCount;

  // The constraints, row by row through chains over the column-wise matrix.
  std::vector<int32_t> head(static_cast<size_t>(m), -1);
  std::vector<int32_t> next(static_cast<size_t>(std::max(model->nnz, 0)), -1);
  std::vector<int32_t> column(next.size(), -1);
  std::vector<int32_t> tail(static_cast<size_t>(m), -1);
  std::vector<int32_t> position;
  position.reserve(next.size());
  // One pass over the columns links each row's entries into a chain, adding at the tail so that a
  // row reads its columns in ascending order. If column 0 has entries in rows 0 and 1 and column 1
  // has one in row 0, the nodes are 0, 1 and 2, head is {0, 1} and next[0] is 2.
  for (int32_t j = 0; j < n; ++j) {
    const int32_t begin = model->colStart[j];
    const int32_t len = column_length(model, j);
    for (int32_t k = begin; k < begin + len; ++k) {
      const int32_t r = model->rowIndex[k];
      // Stored zeros and entries outside the rows write no term; a row left with none gets its
      // constant from finish().
      if (r < 0 || r >= m || model->aValues[k] == 0.0) continue;
      const int32_t node = static_cast<int32_t>(position.size());
      position.push_back(k);
      // The arrays were sized by nnz; they grow here when the columns together hold more entries
      // than that.
      if (static_cast<size_t>(node) >= next.size()) {
        next.push_back(-1);
        column.push_back(-1);
      }
      column[node] = j;
      if (tail[r] < 0)
        head[r] = node;
      else
        next[tail[r]] = node;
      tail[r] = node;
    }
  }
  con->rowCount = m;
  for (int32_t r = 0; r < m; ++r) {
    // Without row types the rows are taken as equalities.
    con->kind[r] = model->rowTypes != nullptr ? model->rowTypes[r] : 'E';
    con->start[r] = con->wordCount;
    RowWriter w{con, t};
    for (int32_t node = head[r]; node >= 0; node = next[node])
      if (w.term(model->aValues[position[node]], column[node], -1) != QVERR_OK)
        return QVERR_NO_MEMORY;
    if (write_quadratic(w, r + 1) != QVERR_OK) return QVERR_NO_MEMORY;
    const double rhs = model->rhs != nullptr ? model->rhs[r] : 0.0;
    if (rhs != 0.0 && w.constant(rhs, -1) != QVERR_OK) return QVERR_NO_MEMORY;
    if (w.finish() != QVERR_OK) return QVERR_NO_MEMORY;
    con->end[r] = con->wordCount;
    con->length[r] = con->end[r] - con->start[r];
  }
  // The slot past the last row marks the end of the words; add_rows starts its first row at the
  // same word count.
  con->start[m] = con->wordCount;
  con->end[m] = con->wordCount;
  // A model whose coefficients all have reserved codes adds no number, and the table still gets an
  // array of one entry so that `values` is not null.
  if (t->values == nullptr) {
    if (mem_calloc_doubles(&t->values, 1, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
    t->capacity = 1;
  }
  model->instrLoaded = 1;
  return QVERR_OK;
}

// ------------------------------------------------------------------ checks

// The refusals that leave the model as it was: arguments, indices, lengths,
// and every added list checked alone (a list that leaves exactly one value
// keeps its row well formed when it is summed onto it).
int check_arguments(const QuorvModel* model, const LoadnlpArgs& a, int32_t numCols,
                    int32_t rows) {
  // Bounds can cross only when both arrays are given, since a missing one stands for infinity on
  // its side.
  if (a.n > 0 && a.lower != nullptr && a.upper != nullptr)
    for (int32_t j = 0; j < a.n; ++j)
      if (a.lower[j] > a.upper[j]) return QVERR_INSTRUCT_BOUNDS;
  if (a.nNumbers >= 1 && a.numbers == nullptr) return QVERR_NULL_POINTER;
  int64_t needed = 0;
  if (a.nObjs >= 1) {
    if (a.objStart == nullptr || a.objLength == nullptr) return QVERR_NULL_POINTER;
    if (a.nObjs != 1) return QVERR_INSTRUCT_COUNT;
    if (a.objSense != nullptr && a.objSense[0] != 1 && a.objSense[0] != -1)
      return QVERR_OBJSENSE;
    needed += a.objLength[0];
  }
  if (a.m >= 1) {
    if (a.conStart == nullptr || a.conLength == nullptr) return QVERR_NULL_POINTER;
    for (int32_t i = 0; i < a.m; ++i) {
      // Without an index array every part is a new row, the same as an index of -1.
      const int32_t target = a.conIndex != nullptr ? a.conIndex[i] : -1;
      if (target < -1 || target >= rows) return QVERR_INDEX_RANGE;
      // A new row has no type to fall back on, while an extended row keeps its own when no types
      // are given.
      if (target == -1 && a.conTypes == nullptr) return QVERR_NULL_POINTER;
      // Summed in 64 bits, so that many long lists cannot wrap around and pass the length test
      // below.
      needed += a.conLength[i];
    }
  }
  if (needed > 0 && a.code == nullptr) return QVERR_NULL_POINTER;
  if (needed > a.codeLength) return QVERR_INSTRUCT_SHORT;

  // The lists are checked against the column count after the addition, so they may use the columns
  // added in the same call: 4 held and 2 added make 6.
  const int32_t allCols = numCols + std::max(a.n, 0);
  std::vector<int32_t> scratch;
  auto check = [&](int32_t start, int32_t length) {
    // The range is tested in 64 bits before any pointer into the code is formed. An empty list is
    // refused too, as it could not leave a value.
    if (start < 0 || length < 1 || static_cast<int64_t>(start) + length > a.codeLength)
      return static_cast<int>(QVERR_INSTRUCT_SYNTAX);
    // The check works on a copy, so the caller's code stays as given whatever the check writes to
    // its words.
    scratch.assign(a.code + start, a.code + start + length);
    return loadnlp_check_list(scratch.data(), length, allCols, 0, nullptr);
  };
  (void)model;
  if (a.nObjs >= 1) {
    const int rc = check(a.objStart[0], a.objLength[0]);
    if (rc != QVERR_OK) return rc;
  }
  for (int32_t i = 0; i < std::max(a.m, 0); ++i) {
    const int rc = check(a.conStart[i], a.conLength[i]);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

// ------------------------------------------------------------------ adding

int add_columns(InstructionData* d, const LoadnlpArgs& a) {
  VariableTable* v = &d->variables;
  const int64_t total = static_cast<int64_t>(v->count) + a.n;
  if (total > INT32_MAX) return QVERR_NO_MEMORY;
  if (total > v->capacity) {
    const int line = __LINE__;
    if (mem_realloc_ints(&v->map, total, kSrc, line) != QVERR_OK ||
        mem_realloc_doubles(&v->lower, total, kSrc, line) != QVERR_OK ||
        mem_realloc_doubles(&v->upper, total, kSrc, line) != QVERR_OK ||
        mem_realloc_doubles(&v->start, total, kSrc, line) != QVERR_OK ||
        mem_realloc_bytes(&v->types, total, kSrc, line) != QVERR_OK)
      return QVERR_NO_MEMORY;
    v->capacity = static_cast<int32_t>(total);
  }
  for (int32_t i = 0; i < a.n; ++i) {
    const int32_t j = v->count;
    v->lower[j] = a.lower != nullptr ? a.lower[i] : -MODEL_NUMBER_INFINITY;
    v->upper[j] = a.upper != nullptr ? a.upper[i] : MODEL_NUMBER_INFINITY;
    v->types[j] = a.varTypes != nullptr ? a.varTypes[i] : 'C';
    if (v->types[j] == 'B' || v->types[j] == 'I') ++v->integerCount;
    // Each added column gets its own negative number, -1, -2 and so on, continuing the serial that
    // the table holds from earlier additions.
    v->map[j] = -(++v->serial);
    // Without a given start the column begins midway between its bounds: 2 and 10 give 6.
    v->start[j] =
        a.start != nullptr ? a.start[i] : v->lower[j] + 0.5 * (v->upper[j] - v->lower[j]);
    ++v->count;
  }
  return QVERR_OK;
}

// Appends behind the numbers already held, so operands in the old lists keep their meaning. The
// added lists count their operands from their own first number and are shifted later by
// loadnlp_check_buffers.
int add_numbers(NumberTable* t, const LoadnlpArgs& a) {
  if (a.nNumbers < 1) return QVERR_OK;
  const int64_t total = static_cast<int64_t>(t->count) + a.nNumbers;
  if (total > INT32_MAX) return QVERR_NO_MEMORY;
  if (total > t->capacity || t->values == nullptr) {
    if (mem_realloc_doubles(&t->values, std::max<int64_t>(total, 1), kSrc, __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    t->capacity = static_cast<int32_t>(std::max<int64_t>(total, 1));
  }
  for (int32_t i = 0; i < a.nNumbers; ++i) t->values[t->count++] = a.numbers[i];
  return QVERR_OK;
}

// Writes EP_USRCOD 49152 and the added words at words[at], then EP_PLUS
// when `plus`; returns the words written.
int32_t write_part(int32_t* words, int32_t at, const int32_t* added, int32_t length, bool plus) {
  // No capacity is checked here; the caller has reserved the room. Three added words with `plus`
  // take six: the marker pair, the three words and EP_PLUS.
  words[at] = EP_USRCOD;
  words[at + 1] = INSTR_RENUMBER_MARKER;
  std::memcpy(words + at + kMarkerWords, added, sizeof(int32_t) * static_cast<size_t>(length));
  int32_t written = kMarkerWords + length;
  // The old list leaves one value and the added list a second; EP_PLUS sums them, which keeps the
  // row at one value. A new row has nothing before it and so gets no EP_PLUS.
  if (plus) words[at + written++] = EP_PLUS;
  return written;
}

// The objective's list grows at its end (it is the buffer's last row after
// a compaction; otherwise the buffer is compacted first).
int extend_objective(InstructionData* d, const LoadnlpArgs& a) {
  CodeBuffer* b = &d->objective;
  if (linearz_compact_buffer(b) != QVERR_OK) return QVERR_NO_MEMORY;
  const int32_t len = a.objLength[0];
  if (reserve_words(b, static_cast<int64_t>(b->wordCount) + len + kExtensionWords) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // The part is written at the row's end, which has to be the end of the buffer's words as well,
  // or it would overwrite what follows; hence the compaction above.
  const int32_t written = write_part(b->words, b->end[0], a.code + a.objStart[0], len, true);
  b->end[0] += written;
  b->length[0] += written;
  b->wordCount += written;
  b->start[b->rowCount] = b->wordCount;
  b->end[b->rowCount] = b->wordCount;
  // Without a given sense the objective keeps the one it has.
  if (a.objSense != nullptr) b->kind[0] = a.objSense[0] == -1 ? 'G' : 'L';
  return QVERR_OK;
}

// Extended rows grow in place: the words are enlarged once, every row moves
// up (from the last row down) by the room that the rows below it need, and
// each extended row gets its parts at its end.
int extend_rows(InstructionData* d, const LoadnlpArgs& a) {
  CodeBuffer* b = &d->constraints;
  const int32_t rows = b->rowCount;
  // The move needs the rows in ascending, non-overlapping order.
  bool ordered = true;
  for (int32_t r = 1; r < rows && ordered; ++r) ordered = b->start[r] >= b->end[r - 1];
  if (!ordered && linearz_compact_buffer(b) != QVERR_OK) return QVERR_NO_MEMORY;

  std::vector<int64_t> room(static_cast<size_t>(rows), 0);
  int64_t extra = 0;
  for (int32_t i = 0; i < a.m; ++i) {
    const int32_t target = a.conIndex != nullptr ? a.conIndex[i] : -1;
    if (target < 0) continue;
    // The room is summed per row, because several parts may name the same row.
    room[target] += a.conLength[i] + kExtensionWords;
    extra += a.conLength[i] + kExtensionWords;
  }
  if (extra == 0) return QVERR_OK;
  const int64_t lastEnd = rows > 0 ? b->end[rows - 1] : 0;
  const int64_t total = std::max<int64_t>(b->wordCount, lastEnd) + extra;
  if (reserve_words(b, total) != QVERR_OK) return QVERR_NO_MEMORY;

  // shift[r]: the room needed by rows 0 .. r - 1.
  int64_t shift = extra;
  // With rows of 4, 3 and 5 words and 2 words added to row 1, room is {0, 5, 0}. Row 2 moves from
  // 7 to 12, then the shift drops to 0 and row 1 stays, with its part going to words 7 to 11.
  // Going from the last row down keeps a move from overwriting a row that has not moved yet.
  for (int32_t r = rows - 1; r >= 0; --r) {
    shift -= room[r];
    // No room is needed below this row, so it and the rows before it stay where they are.
    if (shift == 0) break;
    const int32_t len = b->end[r] - b->start[r];
    // Source and target overlap whenever the shift is smaller than the row, so this has to be
    // memmove.
    std::memmove(b->words + b->start[r] + shift, b->words + b->start[r],
                 sizeof(int32_t) * static_cast<size_t>(len));
    b->start[r] += static_cast<int32_t>(shift);
    b->end[r] += static_cast<int32_t>(shift);
  }
  for (int32_t i = 0; i < a.m; ++i) {
    const int32_t r = a.conIndex != nullptr ? a.conIndex[i] : -1;
    if (r < 0) continue;
    // Each part is written at the row's current end, which then moves on, so several parts for one
    // row follow each other in the caller's order.
    const int32_t written =
        write_part(b->words, b->end[r], a.code + a.conStart[i], a.conLength[i], true);
    b->end[r] += written;
    b->length[r] = b->end[r] - b->start[r];
    if (a.conTypes != nullptr) b->kind[r] = a.conTypes[i];
  }
  b->wordCount = static_cast<int32_t>(total);
  return QVERR_OK;
}

// Puts the new rows behind the buffer's last word. It runs after extend_rows, whose word count
// already includes the grown rows. All room is reserved in one go, so that the writing loop needs
// no checks.
int add_rows(InstructionData* d, const LoadnlpArgs& a) {
  CodeBuffer* b = &d->constraints;
  int32_t fresh = 0;
  int64_t words = 0;
  for (int32_t i = 0; i < a.m; ++i) {
    if ((a.conIndex != nullptr ? a.conIndex[i] : -1) >= 0) continue;
    ++fresh;
    words += a.conLength[i] + kMarkerWords;
  }
  if (fresh == 0) return QVERR_OK;
  const int64_t rows = static_cast<int64_t>(b->rowCount) + fresh;
  if (rows + 1 > INT32_MAX) return QVERR_NO_MEMORY;
  if (grow_rows(b, static_cast<int32_t>(rows) + 1) != QVERR_OK ||
      reserve_words(b, static_cast<int64_t>(b->wordCount) + words) != QVERR_OK)
    return QVERR_NO_MEMORY;
  for (int32_t i = 0; i < a.m; ++i) {
    if ((a.conIndex != nullptr ? a.conIndex[i] : -1) >= 0) continue;
    const int32_t r = b->rowCount++;
    b->start[r] = b->wordCount;
    b->wordCount += write_part(b->words, b->wordCount, a.code + a.conStart[i], a.conLength[i],
                               false);
    b->end[r] = b->wordCount;
    b->length[r] = b->end[r] - b->start[r];
    // The types are not null here: check_arguments refuses a new row without them.
    b->kind[r] = a.conTypes[i];
    ++b->rowsAdded;
  }
  b->start[b->rowCount] = b->wordCount;
  b->end[b->rowCount] = b->wordCount;
  return QVERR_OK;
}

// Runs in two stages: the tests up to check_arguments only read the model, and what follows
// rebuilds it from the old lists with the new parts added. Keep any new refusal in the first
// stage, so that the caller does not lose the model over a bad argument.
int add_instruct(QuorvModel* model, const LoadnlpArgs& a) {
  if (!holds_data(model) || model->numRows <= 0 || model->numCols <= 0) return QVERR_NOT_LOADED;
  if (model->numCones > 0) return QVERR_NOT_SUPPORTED;
  if (a.m < 1 && a.nObjs < 1 && a.n < 1 && a.codeLength < 1) return QVERR_OK;
  // Parts of a model that lists cannot carry would be lost by the rebuild.
  const bool listsHeld = model->instrLoaded != 0 && model->instr != nullptr;
  bool ranged = false;
  for (int32_t r = 0; model->rowRanges != nullptr && r < model->numRows && !ranged; ++r)
    ranged = model->rowRanges[r] != 0.0;
  // convert_lp_data carries over linear and quadratic terms, bounds, column types and constants; a
  // model with anything listed here is refused rather than converted without it.
  if (!listsHeld && (model->numNlpNonzeros > 0 || model->numNlpObjNonzeros > 0 ||
                     model->numSets > 0 || model->numSemiCont > 0 || ranged))
    return QVERR_NOT_SUPPORTED;
  // With lists held, the caller's row indices and column numbers refer to the rows and columns of
  // the lists, not to the model's own counts.
  const int32_t rows = listsHeld ? model->instr->constraints.rowCount : model->numRows;
  const int32_t cols = listsHeld ? model->instr->variables.count : model->numCols;
  int rc = check_arguments(model, a, cols, rows);
  if (rc != QVERR_OK) return rc;

  // From here on a failure leaves the model empty.
  if (loadnlp_new_instruction_data(model) != QVERR_OK) return QVERR_NO_MEMORY;
  InstructionData* d = model->instr;
  // Noted before the model's data are reset. The column table holds start values either way, and
  // this tells at the end whether anyone gave them.
  const bool hadStart = model->startPoint != nullptr || a.start != nullptr;
  if (!listsHeld) {
    rc = convert_lp_data(model);
    if (rc != QVERR_OK) return loadnlp_fail(model, rc);
  }
  // Comes after the conversion, which still reads the model's arrays.
  loadnlp_reset_model_data(model);

  d->loadStart = timer_cpu_now();
  // The counters are reset and progress is reported only outside a solve. A negative answer from
  // the progress check stops the load as an interrupt.
  if (model->insideSolve == 0) {
    model->genPercent = 0.0;
    model->numNlpCols = 0;
    model->genNonzTotal = 0;
    model->genNonzNl = 0;
    model->numNlpRows = 0;
    if (runctl_check_progress(model, d->loadStart, -1, kLocStart, 1) < 0)
      return loadnlp_fail(model, QVERR_INTERRUPT);
  }
  model->instrLoading = 1;
  double bigM = 0.0;
  double delta = 0.0;
  rc = QVgetModelDouParameter(model, QV_DPARAM_MIP_LBIGM, &bigM);
  if (rc == QVERR_OK) rc = QVgetModelDouParameter(model, QV_DPARAM_MIP_DELTA, &delta);
  if (rc != QVERR_OK) return loadnlp_fail(model, rc);
  loadnlp_set_lin_constants(d, bigM, delta);

  // The count before the new numbers are added is what the added operands are shifted by: with 5
  // held, operand 1 of an added list means entry 6. Read it after the conversion, which fills the
  // table, and before add_numbers.
  const int32_t numberBase = d->numbers.count;
  rc = add_columns(d, a);
  if (rc == QVERR_OK) rc = add_numbers(&d->numbers, a);
  if (rc == QVERR_OK && a.nObjs >= 1) rc = extend_objective(d, a);
  if (rc == QVERR_OK && a.m >= 1) rc = extend_rows(d, a);
  if (rc == QVERR_OK && a.m >= 1) rc = add_rows(d, a);
  // The interpreter's stacks and node pool start afresh for the new size.
  if (rc == QVERR_OK && (loadnlp_new_work_lists(d) != QVERR_OK ||
                         executenlp_init_node_pool(d, d->variables.count) != QVERR_OK))
    rc = QVERR_NO_MEMORY;
  if (rc != QVERR_OK) return loadnlp_fail(model, rc);

  model->instrLoaded = 1;
  d->errorRow = INSTR_NO_ERROR_ROW;
  // Copied after the rows have been added, so that the limit is the grown capacity. The shorter of
  // the two lengths is taken, as the model's map need not match the buffer's size.
  if (model->lnzMapObjective != nullptr)
    std::memcpy(d->objective.lnzMap, model->lnzMapObjective,
                sizeof(int32_t) * static_cast<size_t>(std::min(model->lnzMapObjectiveLength,
                                                               d->objective.rowCapacity)));
  if (model->lnzMapConstraints != nullptr)
    std::memcpy(d->constraints.lnzMap, model->lnzMapConstraints,
                sizeof(int32_t) * static_cast<size_t>(std::min(model->lnzMapConstraintsLength,
                                                               d->constraints.rowCapacity)));

  int32_t anyNonlinear = 0;
  // The check comes first: it turns the markers into no-operations and shifts the added operands,
  // and it finds whether anything is nonlinear, which the build from the lists below needs.
  rc = loadnlp_check_buffers(d, numberBase, &anyNonlinear);
  if (rc == QVERR_OK) rc = linearz_compact_lists(model, 0);
  if (rc == QVERR_OK) rc = loadnlp_new_sorted_columns(model);
  if (rc == QVERR_OK && model->stringState == -1) rc = loadnlp_build_strings(model);
  // Without a start from the model or the caller null is passed, so the zeros and midpoints filled
  // in as defaults are not taken for a given start.
  if (rc == QVERR_OK)
    rc = loadnlp_build_from_lists(model, anyNonlinear != 0,
                                  hadStart ? d->variables.start : nullptr);
  if (rc != QVERR_OK) return loadnlp_fail(model, rc);
  model->instrKept = 1;
  loadnlp_finish_sorted_columns(model);
  model->instrLoading = 0;
  return QVERR_OK;
}

}  // namespace

extern "C" QV_API int QVaddInstruct(QuorvModel* pModel, int nCons, int nObjs, int nVars,
                                    int nNumbers, const int* panObjSense, const char* pacConTypes,
                                    const char* pacVarTypes, const int* panCode, int nCodeLength,
                                    const int* paiConIndex, const double* padNumbers,
                                    const double* padX0, const int* paiObjBeg,
                                    const int* panObjLen, const int* paiConBeg,
                                    const int* panConLen, const double* padLB,
                                    const double* padUB) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  // The fields are filled by position, so this order has to follow the declaration of LoadnlpArgs.
  // The null stands for a field that this call has no argument for.
  const LoadnlpArgs args{nCons,     nObjs,      nVars,     nNumbers,    panObjSense, pacConTypes,
                         pacVarTypes, panCode,  nCodeLength, nullptr, paiConIndex, padNumbers,
                         padX0,     paiObjBeg,  panObjLen, paiConBeg,   panConLen,   padLB,
                         padUB};
  return api_guarded([&] {
    try {
      return add_instruct(pModel, args);
    } catch (...) {
      // A failure half way leaves the model empty, as any failed load does.
      if (pModel->instrLoading != 0) loadnlp_fail(pModel, QVERR_INTERNAL);
      // Thrown on, so that api_guarded still sees the exception after the model has been emptied.
      throw;
    }
  });
}
