// Row classification of the loaders and the grouping of the collected terms
// by column.
#include "loadnlp_classify.h"

#include <algorithm>
#include <cmath>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "executenlp.h"
#include "loadnlp_quad.h"
#include "clib/base/nlp_params.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// Location codes of the load's progress checks.
constexpr int32_t kLocRow = CB_LOC_INSTR_LOAD + 1;

// Classification mode of the interpreter.
constexpr int kModeAnalysis = 0;

// A model without a parameter block reads every field as 0, so the tests below for "not 0" and for
// -1 both fail and the optional steps stay off.
int32_t nlp_param(const QuorvModel* model, int32_t NlpParamBlock::*field) {
  return model->NLPPam != nullptr ? model->NLPPam->*field : 0;
}

// The key a row leaves in nonlinearSeen (never 0).
int32_t row_key(int32_t list, int32_t row) {
  // Adding 1 keeps row 0 apart from the 0 that marks an unseen column, and the sign keeps the
  // lists apart: objective row 0 gives -1, constraint row 0 gives 1.
  return list == LOADNLP_LIST_OBJECTIVE ? -(row + 1) : row + 1;
}

// Needs a magnitude of 0 or more: modf gives the fraction the sign of its argument, so a negative
// value would never exceed the tolerance.
bool fractional_above(double magnitude, double tolerance) {
  double whole = 0.0;
  return std::modf(magnitude, &whole) > tolerance;
}

int progress_stop(QuorvModel* model, Timestamp start, int32_t location, int32_t force) {
  return runctl_check_progress(model, start, -1, location, force) < 0 ? QVERR_INTERRUPT
                                                                       : QVERR_OK;
}

// One term of a row, appended to the list's term arrays.
int append_term(InstructionData* d, int32_t list, int32_t row, int32_t column, double coef,
                int32_t flag) {
  if (list == LOADNLP_LIST_OBJECTIVE) {
    // The count moves only after every reserve has succeeded, so a failed append leaves the list's
    // visible terms unchanged.
    const int64_t k = d->objTermCount;
    if (growarray_reserve(&d->objColumn, k + 1) != QVERR_OK ||
        growarray_reserve(&d->objValue, k + 1) != QVERR_OK ||
        growarray_reserve(&d->objNonlinear, k + 1) != QVERR_OK)
      return QVERR_NO_MEMORY;
    d->objColumn.items[k] = column;
    d->objValue.items[k] = coef;
    d->objNonlinear.items[k] = flag;
    ++d->objTermCount;
    return QVERR_OK;
  }
  // While rows are collected, conColStart holds the column of each term; loadnlp_group_matrix
  // later turns the same array into column starts.
  const int64_t k = d->conEntryCount;
  if (growarray_reserve(&d->conRow, k + 1) != QVERR_OK ||
      growarray_reserve(&d->conValue, k + 1) != QVERR_OK ||
      growarray_reserve(&d->conNonlinear, k + 1) != QVERR_OK ||
      growarray_reserve(&d->conColStart, k + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  d->conRow.items[k] = row;
  d->conValue.items[k] = coef;
  d->conNonlinear.items[k] = flag;
  d->conColStart.items[k] = column;
  ++d->conEntryCount;
  return QVERR_OK;
}

// An 'E' row of integer-valued data with exactly one continuous column whose
// coefficient is 1 or -1 forces that column to take integer values: the
// column becomes integer. Any other coefficient would let the column take
// fractions (x + 2y = 3 holds for y = 1.5). Only rows without nonlinear terms
// are looked at.
void implied_integer_column(InstructionData* d, int32_t row, double constant, int32_t firstTerm) {
  CodeBuffer* b = &d->constraints;
  VariableTable* v = &d->variables;
  const double tol = d->linConstants.value[LINCONST_ZERO_TOL];
  // The sense letter must already be set and the row's class known, since both are read here.
  if (b->nonlinear[row] != 0 || b->kind[row] != 'E' || v->integerCount <= 0) return;
  if (fractional_above(std::fabs(constant), tol)) return;
  int32_t continuous = -1;
  for (int32_t k = firstTerm; k < d->conEntryCount; ++k) {
    const int32_t column = d->conColStart.items[k];
    const double magnitude = std::fabs(d->conValue.items[k]);
    const char type = v->types[column];
    if (type == 'B' || type == 'I') {
      // On integer columns only whole coefficients up to 1 in magnitude pass: i + x = 5 makes x
      // integer, while 2i + x = 5 ends the test with x unchanged.
      if (magnitude > 1.0 || fractional_above(magnitude, tol)) return;
    } else {
      // A second continuous column also ends the test, because two of them can trade fractions: x
      // + y = 3 holds for 1.5 and 1.5.
      if (magnitude != 1.0 || continuous >= 0) return;
      continuous = column;
    }
  }
  if (continuous < 0) return;
  // Rows classified later see this column as integer, so one conversion can make another possible
  // and the outcome depends on the order of the rows.
  v->types[continuous] = 'I';
  ++v->integerCount;
}

}  // namespace

// Runs the interpreter in analysis mode, which leaves the row as a constant and a chain of
// columns, then copies that chain into the list's term arrays. From the first reserve on, errors
// are held in rc instead of returned, so that the chains are given back on failure too.
int loadnlp_classify_row(QuorvModel* model, int32_t list, int32_t row, double progressAfter) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  InstructionData* d = model->instr;
  if (d == nullptr) return QVERR_NO_INSTRUCTIONS;
  if (list != LOADNLP_LIST_OBJECTIVE && list != LOADNLP_LIST_CONSTRAINTS) return QVERR_INTERNAL;
  // The model's counts and the progress checks belong to loads outside a solve; inside one,
  // neither is touched.
  const bool statistics = model->insideSolve == 0;

  // Checked before anything is stored, so an interrupt here leaves nothing of this row to undo.
  if (statistics && progress_stop(model, d->loadStart, kLocRow, 0) != QVERR_OK)
    return QVERR_INTERRUPT;

  double constant = 0.0;
  int rc = QVexecuteInstruct(model, kModeAnalysis, list, row, 0, 0, 0, d->variables.start,
                             nullptr, nullptr, &constant, nullptr, nullptr, nullptr);
  if (rc != QVERR_OK) {
    // Only these three codes name a row, with -1 for the objective; any other error leaves
    // errorRow as it was.
    if (rc == DOMAIN_ERROR || rc == QVERR_STRING_OP || rc == QVERR_INSTRUCT_SYNTAX)
      d->errorRow = list == LOADNLP_LIST_OBJECTIVE ? -1 : row;
    return rc;
  }

  IntList* rowIndex = list == LOADNLP_LIST_OBJECTIVE ? &d->objRowIndex : &d->conRowIndex;
  DoubleList* constants = list == LOADNLP_LIST_OBJECTIVE ? &d->objConstant : &d->rhs;
  const int32_t firstTerm =
      list == LOADNLP_LIST_OBJECTIVE ? d->objTermCount : d->conEntryCount;
  if (growarray_reserve(rowIndex, static_cast<int64_t>(row) + 1) != QVERR_OK ||
      growarray_reserve(constants, static_cast<int64_t>(row) + 1) != QVERR_OK)
    rc = QVERR_NO_MEMORY;
  if (rc == QVERR_OK) {
    // Terms of a row lie together from this index on, which holds only while rows are appended one
    // after another.
    rowIndex->items[row] = firstTerm;
    // The constant moves to the other side of the row, hence the sign: a constant of 5 is stored
    // as -5.
    constants->items[row] = -constant;
  }

  // A row classed quadratic hands its form to the quadratic path.
  const CodeBuffer* rowBuffer = list == LOADNLP_LIST_OBJECTIVE ? &d->objective : &d->constraints;
  // Has to come before the chains are released further down.
  if (rc == QVERR_OK && d->collectQuadratic != 0 &&
      rowBuffer->nonlinear[row] == EXEC_CLASS_QUADRATIC)
    rc = loadnlp_collect_quadratic(model, list, row);

  // The row's columns, in the chain's order (decreasing column).
  const int32_t head = exec_linear(d, 0);
  const int32_t key = row_key(list, row);
  int32_t terms = 0;
  int32_t nonlinearTerms = 0;
  int32_t firstSeen = 0;
  for (int32_t k = head; rc == QVERR_OK && k >= 0; k = d->chainNext.items[k]) {
    const int32_t column = d->chainColumn.items[k];
    const bool nonlinear = d->chainMark.items[k] >= 1;
    // A nonlinear column still gets an entry, with value 0 and flag 1, so its place in the matrix
    // is kept though it has no fixed coefficient.
    rc = append_term(d, list, row, column, nonlinear ? 0.0 : d->chainCoef.items[k],
                     nonlinear ? 1 : 0);
    if (rc != QVERR_OK) break;
    ++terms;
    if (!nonlinear) continue;
    ++nonlinearTerms;
    if (list == LOADNLP_LIST_OBJECTIVE)
      ++d->objNonlinearCount;
    else
      ++d->conNonlinearCount;
    // Only the first row to use a column nonlinearly leaves its key, so a column shared by several
    // rows is counted once in numNlpCols.
    if (d->nonlinearSeen.items != nullptr && column < d->nonlinearSeen.capacity &&
        d->nonlinearSeen.items[column] == 0) {
      d->nonlinearSeen.items[column] = key;
      ++firstSeen;
    }
  }
  // The nodes return to the free list and the head is reset to -1, so the next row does not start
  // with this row's columns.
  executenlp_release_chain(head, &d->nodeFreeHead, d->chainNext.items);
  exec_linear(d, 0) = -1;
  if (nlp_param(model, &NlpParamBlock::NLP_QUADCHK) != 0) {
    executenlp_release_quad_chain(d, exec_quad(d, 0));
    exec_quad(d, 0) = -1;
  }
  if (rc != QVERR_OK) {
    // The terms already appended are taken back with their counts.
    if (statistics) {
      // The partial counts are added first because loadnlp_drop_row_terms subtracts exactly what
      // it finds in the arrays; without this the totals would end too low.
      model->numNlpCols += firstSeen;
      model->genNonzTotal += terms;
      model->genNonzNl += nonlinearTerms;
      if (nonlinearTerms > 0) ++model->numNlpRows;
    }
    loadnlp_drop_row_terms(model, list, row, firstTerm);
    return rc;
  }

  // A row whose nonlinear part is more than products of two linear forms.
  const CodeBuffer* buffer = list == LOADNLP_LIST_OBJECTIVE ? &d->objective : &d->constraints;
  // One such row clears the flag for the whole load; purely linear rows leave it alone.
  if (nonlinearTerms > 0 && buffer->nonlinear[row] != EXEC_CLASS_QUADRATIC) d->allQuadratic = 0;

  if (list == LOADNLP_LIST_CONSTRAINTS &&
      nlp_param(model, &NlpParamBlock::NLP_CONVEXRELAX) == -1)
    implied_integer_column(d, row, constant, firstTerm);

  if (statistics) {
    model->numNlpCols += firstSeen;
    model->genNonzTotal += terms;
    model->genNonzNl += nonlinearTerms;
    if (nonlinearTerms > 0) ++model->numNlpRows;
    model->genPercent = progressAfter;
    // The row is complete by now, so an interrupt at this point returns with its terms and counts
    // still stored.
    if (progress_stop(model, d->loadStart, kLocRow, 1) != QVERR_OK) return QVERR_INTERRUPT;
  }
  return QVERR_OK;
}

// Cuts the list back to firstTerm, treating everything behind it as this row's. It therefore fits
// only the row appended last; several rows must be dropped in reverse order.
void loadnlp_drop_row_terms(QuorvModel* model, int32_t list, int32_t row, int32_t firstTerm) {
  if (model == nullptr || model->instr == nullptr) return;
  InstructionData* d = model->instr;
  const bool objective = list == LOADNLP_LIST_OBJECTIVE;
  int32_t* count = objective ? &d->objTermCount : &d->conEntryCount;
  int32_t* nonlinearCount = objective ? &d->objNonlinearCount : &d->conNonlinearCount;
  const int32_t* columns = objective ? d->objColumn.items : d->conColStart.items;
  const int32_t* flags = objective ? d->objNonlinear.items : d->conNonlinear.items;
  if (firstTerm < 0 || firstTerm > *count) return;
  const int32_t key = row_key(list, row);
  const bool statistics = model->insideSolve == 0;
  int32_t nonlinearTerms = 0;
  for (int32_t k = firstTerm; k < *count; ++k) {
    if (flags[k] == 0) continue;
    ++nonlinearTerms;
    const int32_t column = columns[k];
    // A column is released only if this row's key is on it. One first seen by an earlier row keeps
    // that row's key and stays counted.
    if (d->nonlinearSeen.items != nullptr && column < d->nonlinearSeen.capacity &&
        d->nonlinearSeen.items[column] == key) {
      d->nonlinearSeen.items[column] = 0;
      if (statistics) --model->numNlpCols;
    }
  }
  if (statistics) {
    model->genNonzTotal -= *count - firstTerm;
    model->genNonzNl -= nonlinearTerms;
    if (nonlinearTerms > 0) --model->numNlpRows;
  }
  *nonlinearCount -= nonlinearTerms;
  *count = firstTerm;
}

// Sorts the terms by column in place, in time linear in n + count. Both cursor and starts need n +
// 1 entries. The order within a column is not kept: keys 1, 0, 0 put the third term ahead of the
// second.
int loadnlp_group_by_column(int32_t n, int32_t count, int32_t* keys, int32_t* rows,
                            double* values, int32_t* flags, int32_t* starts, int32_t* cursor) {
  if (n < 0 || count < 0) return QVERR_INTERNAL;
  for (int32_t j = 0; j <= n; ++j) cursor[j] = 0;
  for (int32_t k = 0; k < count; ++k) {
    // Keys are checked before any term moves, so a bad column returns with the term arrays
    // untouched.
    if (keys[k] < 0 || keys[k] >= n) return QVERR_INTERNAL;
    ++cursor[keys[k]];
  }
  // Turns the counts into first slots: keys 2, 0, 2 with n = 3 count as 1, 0, 2 and give 0, 1, 1.
  int32_t running = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t c = cursor[j];
    cursor[j] = running;
    running += c;
  }
  cursor[n] = running;

  // Every slot is written once, when the term bound for it arrives; a placed
  // term's key is stored as -(key + 1) until the pass is over. Each cycle
  // starts at the first slot still holding its original term and ends when
  // a term lands in that slot.
  for (int32_t i = 0; i < count; ++i) {
    // A negative key marks a slot already filled by an earlier cycle.
    if (keys[i] < 0) continue;
    int32_t key = keys[i];
    int32_t row = rows != nullptr ? rows[i] : 0;
    double value = values[i];
    int32_t flag = flags[i];
    for (;;) {
      const int32_t slot = cursor[key]++;
      // The slot's term is lifted out before being overwritten, and is the next one to place.
      const int32_t nextKey = keys[slot];
      const int32_t nextRow = rows != nullptr ? rows[slot] : 0;
      const double nextValue = values[slot];
      const int32_t nextFlag = flags[slot];
      keys[slot] = -(key + 1);
      if (rows != nullptr) rows[slot] = row;
      values[slot] = value;
      flags[slot] = flag;
      // The term that began in slot i was lifted first, so once something lands there no term is
      // left in hand.
      if (slot == i) break;
      key = nextKey;
      row = nextRow;
      value = nextValue;
      flag = nextFlag;
    }
  }
  // Undoes the marking, -3 becoming 2 again. It must precede the writing of starts, which may be
  // the same array as keys.
  for (int32_t k = 0; k < count; ++k) keys[k] = -keys[k] - 1;

  // cursor[j] now ends column j, which is where column j + 1 starts.
  bool allEmpty = true;
  int32_t start = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t end = cursor[j];
    if (end > start) allEmpty = false;
    // Empty columns before the first filled one get -1, later ones the running start: counts 0, 2,
    // 0, 1 give -1, 0, 2, 2 and a closing 3.
    starts[j] = allEmpty ? -1 : start;
    start = end;
  }
  starts[n] = count;
  return QVERR_OK;
}

int loadnlp_group_objective(InstructionData* d, int32_t n) {
  const int32_t count = d->objTermCount;
  if (growarray_reserve(&d->objColStart, static_cast<int64_t>(n) + 1) != QVERR_OK ||
      growarray_reserve(&d->columnCount, static_cast<int64_t>(n) + 1) != QVERR_OK ||
      growarray_reserve(&d->objDense, std::max(n, 1)) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // The terms carry no row array here, so null is passed, and columnCount serves as the cursor.
  int rc = loadnlp_group_by_column(n, count, d->objColumn.items, nullptr, d->objValue.items,
                                   d->objNonlinear.items, d->objColStart.items,
                                   d->columnCount.items);
  if (rc != QVERR_OK) return rc;
  for (int32_t k = 0; k < count; ++k)
    if (d->objNonlinear.items[k] != 0) d->objValue.items[k] = 0.0;
  const int32_t* s = d->objColStart.items;
  // The -1 needs its own test: a leading empty column has -1 followed by 0, which the comparison
  // of equal starts would miss.
  for (int32_t j = 0; j < n; ++j)
    d->objDense.items[j] = s[j] == -1 || s[j] == s[j + 1] ? 0.0 : d->objValue.items[s[j]];
  return QVERR_OK;
}

int loadnlp_group_matrix(InstructionData* d, int32_t n) {
  const int32_t count = d->conEntryCount;
  // The array must hold the larger of its two uses: 2 terms over 5 columns need 6 starts.
  const int64_t room = std::max<int64_t>(count, static_cast<int64_t>(n) + 1);
  if (growarray_reserve(&d->conColStart, room) != QVERR_OK ||
      growarray_reserve(&d->columnCount, static_cast<int64_t>(n) + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  // conColStart goes in as keys and comes out as starts, so afterwards a term's column is known
  // only from the range it lies in.
  int rc = loadnlp_group_by_column(n, count, d->conColStart.items, d->conRow.items,
                                   d->conValue.items, d->conNonlinear.items,
                                   d->conColStart.items, d->columnCount.items);
  if (rc != QVERR_OK) return rc;
  for (int32_t k = 0; k < count; ++k)
    if (d->conNonlinear.items[k] != 0) d->conValue.items[k] = 0.0;
  return QVERR_OK;
}

void loadnlp_coefficient_statistics(QuorvModel* model, const int32_t* starts) {
  const InstructionData* d = model->instr;
  const int32_t n = d->variables.count;
  // These values survive if no nonzero coefficient exists, with all four positions at -1.
  model->minCoefValue = MODEL_NUMBER_INFINITY;
  model->maxCoefValue = -MODEL_NUMBER_INFINITY;
  model->minCoefVar = model->minCoefRow = model->maxCoefVar = model->maxCoefRow = -1;
  auto take = [model](double value, int32_t col, int32_t row) {
    const double a = std::fabs(value);
    // Zeros are skipped, and with them the placeholders of nonlinear entries.
    if (a == 0.0) return;
    if (a < model->minCoefValue) {
      model->minCoefValue = a;
      model->minCoefVar = col;
      model->minCoefRow = row;
    }
    // Not an else branch, since the first nonzero coefficient is both smallest and largest.
    if (a > model->maxCoefValue) {
      model->maxCoefValue = a;
      model->maxCoefVar = col;
      model->maxCoefRow = row;
    }
  };
  // The objective goes first and the comparisons are strict, so it wins ties against the
  // constraints. Its row is reported as -1; a column of 0 or more tells this from "none found".
  for (int32_t j = 0; j < n; ++j) take(d->objDense.items[j], j, -1);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = starts[j]; k < starts[j + 1]; ++k) take(d->conValue.items[k], j, d->conRow.items[k]);
}
