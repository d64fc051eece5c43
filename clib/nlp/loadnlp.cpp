// Whole loads of instruction lists: QVloadNLPCode and QVloadInstruct, the
// build of the model's data from lists that QVaddInstruct shares, the
// cleanup of a failed load, and QVgetLnzInfo.
#include "loadnlp.h"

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
#include "devhescal.h"
#include "executenlp.h"
#include "instr_data.h"
#include "clib/base/gop_params.h"
#include "clib/global/linearz_rewrite.h"
#include "loadnlp_classify.h"
#include "loadnlp_quad.h"
#include "clib/base/nlp_params.h"
#include "opmath.h"
#include "quorv.h"

namespace {

// Turns a caller's instruction lists into a loaded model. load_entry checks the arguments and
// calls loadnlp_load, which runs load_whole and sends its failures through loadnlp_fail.
// load_whole checks the rows, fills the variable and number tables, and either copies the words or
// borrows the caller's array; loadnlp_build_from_lists then linearizes, relaxes and classifies the
// rows and passes the result to the library's load calls. The steps share model->instr, and the
// flag copied records whether the buffers own their words. At the end the lists are kept, given
// words of their own, or dropped.
constexpr const char* kSrc = "clib/nlp/loadnlp";

// Locations reported through progress(): the first at the start of load_whole, the second after
// each row family is classified, the third after the matrix is grouped and, with a callback set,
// again at the end of load_library_data.
constexpr int32_t kLocStart = CB_LOC_INSTR_LOAD;      // 7
constexpr int32_t kLocRows = CB_LOC_INSTR_LOAD + 1;   // 8
constexpr int32_t kLocGroups = CB_LOC_INSTR_LOAD + 2;  // 9

// Room of a new sorted column list.
constexpr int32_t kSortedRoom = 100;
// With QV_IPARAM_NLP_LINEARZ at 0, nonlinear models of at most this many
// columns are linearized (mode 2).
constexpr int32_t kLinearizeColumnLimit = 12;
// The same mode that a setting of 3 gives, since linearize passes the setting minus one.
constexpr int32_t kLinearizeSmallMode = 2;
// The value of QV_IPARAM_NLP_QUADCHK that also substitutes the objective.
constexpr int32_t kQuadSubstitute = -1;
// The value of QV_IPARAM_MIP_TOPOPT for quadratic models with integer columns.
constexpr int32_t kTopOptQuadratic = 3;

// Rows or columns alone are enough: load_entry refuses such a model, and loadnlp_fail resets it.
bool holds_data(const QuorvModel* model) { return model->numRows > 0 || model->numCols > 0; }

// Reads loadStart through model->instr, so it cannot run before load_whole has created the
// instruction data, nor inside with_data_aside, where that pointer is null. A negative answer from
// the check becomes QVERR_INTERRUPT, which ends the load like any other failure.
int progress(QuorvModel* model, int32_t location, int32_t force) {
  return runctl_check_progress(model, model->instr->loadStart, -1, location, force) < 0
             ? QVERR_INTERRUPT
             : QVERR_OK;
}

const NlpParamBlock& nlp(const QuorvModel* model) { return *model->NLPPam; }

// ------------------------------------------------------------------ tables

int set_up_variables(VariableTable* v, const LoadnlpArgs& a) {
  const int32_t n = a.n;
  mem_release(&v->map);
  mem_release(&v->lower);
  mem_release(&v->upper);
  mem_release(&v->start);
  // Released here but not allocated again: its size depends on columns that linearization may add,
  // so loadnlp_build_from_lists allocates it after that step.
  mem_release(&v->work);
  mem_release(&v->types);
  const int line = __LINE__;
  if (mem_calloc_ints(&v->map, n, kSrc, line) != QVERR_OK ||
      mem_calloc_doubles(&v->lower, n, kSrc, line) != QVERR_OK ||
      mem_calloc_doubles(&v->upper, n, kSrc, line) != QVERR_OK ||
      mem_calloc_doubles(&v->start, n, kSrc, line) != QVERR_OK ||
      mem_calloc_bytes(&v->types, n, kSrc, line) != QVERR_OK)
    return QVERR_NO_MEMORY;
  v->count = n;
  v->capacity = n;
  v->integerCount = 0;
  v->serial = 0;
  // Arrays the caller left out fall back to map 0 and free bounds. Crossed bounds, such as lower 2
  // and upper 1, end the load with QVERR_INSTRUCT_BOUNDS; equal bounds pass and fix the variable.
  for (int32_t j = 0; j < n; ++j) {
    v->map[j] = a.varMap != nullptr ? a.varMap[j] : 0;
    v->lower[j] = a.lower != nullptr ? a.lower[j] : -MODEL_NUMBER_INFINITY;
    v->upper[j] = a.upper != nullptr ? a.upper[j] : MODEL_NUMBER_INFINITY;
    if (a.start != nullptr) v->start[j] = a.start[j];
    if (v->lower[j] > v->upper[j]) return QVERR_INSTRUCT_BOUNDS;
  }
  for (int32_t j = 0; j < n; ++j) {
    v->types[j] = a.varTypes != nullptr ? a.varTypes[j] : 'C';
    if (v->types[j] == 'B' || v->types[j] == 'I') ++v->integerCount;
  }
  return QVERR_OK;
}

// The counts are zeroed before the allocation, so a failure leaves an empty table. A load without
// numbers still gets one slot, and the copy is skipped then because load_entry accepts a null
// array when the count is 0.
int set_up_numbers(NumberTable* t, int32_t count, const double* values) {
  mem_release(&t->values);
  t->count = 0;
  t->capacity = 0;
  t->added = 0;
  const int32_t cap = std::max(count, 1);
  if (mem_calloc_doubles(&t->values, cap, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
  t->capacity = cap;
  t->count = count;
  if (count > 0) std::memcpy(t->values, values, sizeof(double) * static_cast<size_t>(count));
  return QVERR_OK;
}

// Checks the caller's rows of one family without writing into the caller's
// array: each row is checked in a copy. A failing row goes to *failed.
int check_caller_rows(const LoadnlpArgs& a, int32_t rows, const int32_t* start,
                      const int32_t* length, int32_t* flags, bool* any, int32_t* failed,
                      std::vector<int32_t>& scratch) {
  for (int32_t r = 0; r < rows; ++r) {
    *failed = r;
    // 64-bit values keep start + length from overflowing before the comparison with codeLength:
    // start 2147483647 with length 1 is rejected instead of wrapping to a negative sum.
    const int64_t s = start[r];
    const int64_t len = length[r];
    if (s < 0 || len < 0 || s + len > a.codeLength) return QVERR_INSTRUCT_SYNTAX;
    scratch.assign(a.code + s, a.code + s + len);
    int32_t flag = 0;
    const int rc = loadnlp_check_list(scratch.data(), static_cast<int32_t>(len), a.n, 0, &flag);
    if (rc != QVERR_OK) return rc;
    flags[r] = flag;
    // Raised but not cleared here, so load_whole can pass the same flag through both families and
    // get one answer for the whole model.
    if (flag != 0) *any = true;
  }
  return QVERR_OK;
}

// ------------------------------------------------------------------ rows

// Copies the family's rows into its buffer (rewritten by the load-time
// rewriting) and runs the list check over the copy, so that what the lists
// hold is what the check leaves (a renumbering marker becomes two
// EP_NO_OP words).
int copy_rows(QuorvModel* model, int32_t family, const LoadnlpArgs& a) {
  InstructionData* d = model->instr;
  CodeBuffer* b = family == 0 ? &d->objective : &d->constraints;
  const int32_t rows = family == 0 ? a.nObjs : a.m;
  const int32_t* start = family == 0 ? a.objStart : a.conStart;
  const int32_t* length = family == 0 ? a.objLength : a.conLength;
  LinearzRewriteWork work;
  for (int32_t r = 0; r < rows; ++r) {
    // The range lies inside a.code because check_caller_rows accepted each row earlier in
    // load_whole; this loop does not check the bounds again.
    int rc = linearz_rewrite_row_list(model, r, family, a.code, start[r], start[r] + length[r],
                                      &work);
    // A constraint row that no point of the box can violate comes back
    // without words (the caller's row was checked before); the relaxation's
    // compaction drops it.
    const bool emptied = family == 1 && b->length[r] == 0 && length[r] > 0;
    if (rc == QVERR_OK && !emptied)
      rc = loadnlp_check_list(b->words + b->start[r], b->length[r], a.n, 0, nullptr);
    if (rc != QVERR_OK) {
      // Errors that can be pinned to one row record it, with -1 standing for the objective.
      // loadnlp_fail later moves the number into the solution record, as the instruction data is
      // freed by then.
      if (rc == DOMAIN_ERROR || rc == QVERR_STRING_OP || rc == QVERR_INSTRUCT_SYNTAX)
        d->errorRow = family == 0 ? -1 : r;
      return rc;
    }
  }
  b->start[rows] = b->wordCount;
  b->end[rows] = b->wordCount;
  return QVERR_OK;
}

// The buffers refer to the caller's array for the rest of the call.
void borrow_rows(InstructionData* d, const LoadnlpArgs& a) {
  auto borrow = [&](CodeBuffer* b, int32_t rows, const int32_t* start, const int32_t* length) {
    // The rows keep the caller's positions, so they may lie in any order and with gaps between
    // them. The pointer has to be replaced by own_rows, forgotten by drop_rows or cleared in
    // loadnlp_load before the instruction data is released, or the release would reach the
    // caller's array.
    b->words = const_cast<int32_t*>(a.code);  // read only
    b->wordCount = a.codeLength;
    for (int32_t r = 0; r < rows; ++r) {
      b->start[r] = start[r];
      b->length[r] = length[r];
      b->end[r] = start[r] + length[r];
    }
    b->start[rows] = a.codeLength;
    b->end[rows] = a.codeLength;
  };
  borrow(&d->objective, a.nObjs, a.objStart, a.objLength);
  borrow(&d->constraints, a.m, a.conStart, a.conLength);
}

// Packs the borrowed rows of one buffer into words of its own.
int own_rows(CodeBuffer* b) {
  int64_t total = 0;
  for (int32_t r = 0; r < b->rowCount; ++r) total += b->length[r];
  if (total > INT32_MAX) return QVERR_NO_MEMORY;
  // The caller's array is only read here and not released, unlike the old words in
  // linearz_compact_buffer. The one step that can still fail, the allocation below, comes before
  // any write to the buffer, so a failed buffer goes on borrowing, which load_whole detects by
  // comparing words with a.code.
  const int32_t* from = b->words;
  int32_t* words = nullptr;
  if (mem_calloc_ints(&words, std::max<int64_t>(total, 1), kSrc, __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  int32_t at = 0;
  for (int32_t r = 0; r < b->rowCount; ++r) {
    const int32_t len = b->length[r];
    if (len > 0)
      std::memcpy(words + at, from + b->start[r], sizeof(int32_t) * static_cast<size_t>(len));
    // Rows of lengths 3, 0 and 2 get the starts 0, 3 and 3, and the slot behind the last row gets
    // 5.
    b->start[r] = at;
    b->end[r] = at + len;
    at += len;
  }
  b->start[b->rowCount] = at;
  b->end[b->rowCount] = at;
  b->words = words;
  b->wordCount = at;
  b->wordCapacity = static_cast<int32_t>(std::max<int64_t>(total, 1));
  return QVERR_OK;
}

// Forgets the rows' words: the buffers keep their kinds only.
void drop_rows(CodeBuffer* b) {
  // Assigned and not released, because the words belong to the caller: load_whole comes here only
  // when it borrowed the rows.
  b->words = nullptr;
  b->wordCount = 0;
  b->wordCapacity = 0;
  for (int32_t r = 0; r <= b->rowCount && r <= b->rowCapacity; ++r) {
    b->start[r] = 0;
    b->end[r] = 0;
    b->length[r] = 0;
  }
}

// ------------------------------------------------------------------ linearization

int make_map(int32_t** map, int32_t* length, int32_t rows) {
  mem_release(map);
  *length = 0;
  // One slot more than there are rows, so a family without rows still gets an allocation; the sum
  // is formed in 64 bits so that it cannot overflow.
  if (mem_calloc_ints(map, static_cast<int64_t>(rows) + 1, kSrc, __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  *length = rows + 1;
  return QVERR_OK;
}

// Takes the snapshot that record_added subtracts from, so it has to run before any row or column
// is added. Each call replaces the counts and maps of an earlier one and sets the added counts to
// 0, so a step that fails midway leaves no differences from an older run.
int record_before(QuorvModel* model) {
  InstructionData* d = model->instr;
  model->lnzRowsBefore = d->constraints.rowCount;
  model->lnzColsBefore = d->variables.count;
  model->lnzIntsBefore = d->variables.integerCount;
  model->lnzRowsAdded = 0;
  model->lnzColsAdded = 0;
  model->lnzIntsAdded = 0;
  if (make_map(&model->lnzMapObjective, &model->lnzMapObjectiveLength, d->objective.rowCount) !=
          QVERR_OK ||
      make_map(&model->lnzMapConstraints, &model->lnzMapConstraintsLength,
               d->constraints.rowCount) != QVERR_OK)
    return QVERR_NO_MEMORY;
  return QVERR_OK;
}

// Differences against the snapshot: 10 rows before and 13 now give lnzRowsAdded = 3. load_whole
// reads the row and column differences when it decides whether borrowed lists can be dropped.
void record_added(QuorvModel* model) {
  const InstructionData* d = model->instr;
  model->lnzRowsAdded = d->constraints.rowCount - model->lnzRowsBefore;
  model->lnzColsAdded = d->variables.count - model->lnzColsBefore;
  model->lnzIntsAdded = d->variables.integerCount - model->lnzIntsBefore;
}

// A setting of 1 gives mode 0 and so does nothing, while 3 gives mode 2. Setting 0 picks mode 2
// for up to 12 columns and nothing from 13 on; negative settings do nothing. The lists are
// rewritten only when a nonlinear row exists, and load_whole copies the words in that case, so the
// caller's array stays untouched.
int linearize(QuorvModel* model, bool anyNonlinear) {
  if (!anyNonlinear) return QVERR_OK;
  const int32_t setting = nlp(model).NLP_LINEARZ;
  int32_t mode = 0;
  if (setting >= 1)
    mode = setting - 1;
  else if (setting == 0 && model->instr->variables.count <= kLinearizeColumnLimit)
    mode = kLinearizeSmallMode;
  if (mode <= 0) return QVERR_OK;
  int rc = record_before(model);
  // The changed-row lists fill from empty.
  model->lnzMapObjectiveLength = 0;
  model->lnzMapConstraintsLength = 0;
  if (rc == QVERR_OK) rc = QVlinearizeModel(model, mode);
  if (rc == QVERR_OK) record_added(model);
  return rc;
}

// A negative setting makes one call with that value. A positive one makes the atomizing call
// first, and from 2 on a second call with the setting itself: on a model not yet relaxed, setting
// 2 calls with mode 1 and then with mode 2. load_whole copies the words whenever the setting is
// nonzero, so the reallocation at the end works on memory the buffers own.
int relax(QuorvModel* model) {
  const int32_t setting = nlp(model).NLP_CONVEXRELAX;
  if (setting == 0) return QVERR_OK;
  int rc = record_before(model);
  if (rc != QVERR_OK) return rc;
  // The changed-row lists fill from empty, as the relaxation walks.
  model->lnzMapObjectiveLength = 0;
  model->lnzMapConstraintsLength = 0;
  if (setting < 0 && model->relaxRowEnd == 0) rc = QVconvexrelaxModel(model, setting);
  // A model is atomized once; a model already atomized is only compacted
  // (when operands may be substituted out) before its relaxation rows.
  if (rc == QVERR_OK && setting >= 1) {
    if (model->relaxRowEnd == 0)
      rc = QVconvexrelaxModel(model, 1);
    else if (model->GOPPam->suboutMode != 0)
      rc = QVconvexrelaxModel(model, 0);
  }
  if (rc == QVERR_OK && setting >= 2) rc = QVconvexrelaxModel(model, setting);
  if (rc != QVERR_OK) return rc;
  InstructionData* d = model->instr;
  for (CodeBuffer* b : {&d->objective, &d->constraints}) {
    // Cuts each buffer to the words in use: a capacity of 900 with 640 words becomes 640. The
    // lower limit of 1 keeps an array even for a buffer without words.
    if (b->words == nullptr || b->wordCapacity == std::max(b->wordCount, 1)) continue;
    const int32_t cap = std::max(b->wordCount, 1);
    if (mem_realloc_ints(&b->words, cap, kSrc, __LINE__) != QVERR_OK) return QVERR_NO_MEMORY;
    b->wordCapacity = cap;
  }
  record_added(model);
  return QVERR_OK;
}

// ------------------------------------------------------------------ classification

// Classifies every row of one family; progress after each row is the share
// of words classified so far.
int classify_family(QuorvModel* model, int32_t family, int64_t* wordsDone, int64_t wordsTotal,
                    int32_t rowsTotal, int32_t* rowsDone) {
  InstructionData* d = model->instr;
  CodeBuffer* b = family == 0 ? &d->objective : &d->constraints;
  for (int32_t r = 0; r < b->rowCount; ++r) {
    *wordsDone += b->length[r];
    ++*rowsDone;
    // The share covers both families, because load_library_data passes the same counters to both
    // calls: 30 of 120 words done gives 25. Without any words the rows are counted instead, which
    // avoids a division by 0.
    const double share = wordsTotal > 0
                             ? 100.0 * static_cast<double>(*wordsDone) / wordsTotal
                             : 100.0 * *rowsDone / std::max(rowsTotal, 1);
    const int rc = loadnlp_classify_row(model, family, r, share);
    if (rc != QVERR_OK) return rc;
  }
  return QVERR_OK;
}

// ------------------------------------------------------------------ library data

// The library's load calls reset a model on failure, and that reset would
// release the instruction data with it (and, while the buffers borrow the
// caller's array, that array too). The record is held aside for the call.
template <typename F>
int with_data_aside(QuorvModel* model, F&& call) {
  // The callables passed in hold the record in a variable of their own, so they still reach its
  // arrays while model->instr is null; a function that looks for it through the model finds none.
  // The pointer and the flag are put back whatever code the call returns.
  InstructionData* d = model->instr;
  const int32_t loaded = model->instrLoaded;
  model->instr = nullptr;
  model->instrLoaded = 0;
  const int rc = call();
  model->instr = d;
  model->instrLoaded = loaded;
  return rc;
}

// Filters the grouped matrix down to the entries flagged nonlinear, column by column. Column
// starts 0, 2, 3 with flags 1, 0, 1 give nlpColStart 0, 1, 2, counts 1 and 1, and the rows of
// entries 0 and 2. The starts come from columnCount, where load_library_data has put a version
// without -1 markers, so this has to run after that step.
int load_nonlinear_structure(QuorvModel* model) {
  InstructionData* d = model->instr;
  const int32_t n = d->variables.count;
  const int32_t* starts = d->columnCount.items;  // plain column starts
  int rc = QVERR_OK;
  if (growarray_create(&d->nlpColStart, n + 1) != QVERR_OK ||
      growarray_create(&d->nlpColCount, n + 1) != QVERR_OK ||
      growarray_create(&d->nlpRow, std::max(d->conNonlinearCount, 1)) != QVERR_OK ||
      growarray_create(&d->nlpObjColumns, std::max(d->objNonlinearCount, 1)) != QVERR_OK)
    rc = QVERR_NO_MEMORY;
  int32_t objColumns = 0;
  if (rc == QVERR_OK) {
    int32_t at = 0;
    for (int32_t j = 0; j < n; ++j) {
      d->nlpColStart.items[j] = at;
      int32_t count = 0;
      for (int32_t k = starts[j]; k < starts[j + 1]; ++k) {
        if (d->conNonlinear.items[k] == 0) continue;
        d->nlpRow.items[at++] = d->conRow.items[k];
        ++count;
      }
      d->nlpColCount.items[j] = count;
    }
    d->nlpColStart.items[n] = at;
    const int32_t* s = d->objColStart.items;
    for (int32_t j = 0; j < n; ++j) {
      // A start of -1 or two equal neighbouring starts mean that the column has no objective
      // entry; the test comes first because s[j] is used as an index on the next line.
      if (s[j] == -1 || s[j] == s[j + 1]) continue;
      if (d->objNonlinear.items[s[j]] != 0) d->nlpObjColumns.items[objColumns++] = j;
    }
    rc = with_data_aside(model, [&] {
      return QVloadNLPData(model, d->nlpColStart.items, d->nlpColCount.items, nullptr,
                           d->nlpRow.items, objColumns, d->nlpObjColumns.items, nullptr);
    });
  }
  // These four lists serve this one call. They are released on success and on failure alike,
  // including when only some of them could be allocated.
  growarray_free(&d->nlpColStart);
  growarray_free(&d->nlpColCount);
  growarray_free(&d->nlpRow);
  growarray_free(&d->nlpObjColumns);
  return rc;
}

// Steps from the classification to the evaluation callbacks.
int load_library_data(QuorvModel* model, const double* start) {
  InstructionData* d = model->instr;
  const int32_t n = d->variables.count;
  const int32_t m = d->constraints.rowCount;

  // Reverses the letters load_whole wrote: an objSense of 1 became 'L' and is 1 again here, -1
  // became 'G'. Any other letter ends the build before something is allocated.
  int32_t sense = 0;
  if (d->objective.kind[0] == 'L')
    sense = 1;
  else if (d->objective.kind[0] == 'G')
    sense = -1;
  else
    return QVERR_OBJSENSE;

  // Collection of quadratic terms starts switched on and is withdrawn below once a nonlinear term
  // turns out not to be quadratic. The index n for the constant lies one past the last column, so
  // it cannot clash with a real one.
  const int32_t quadSetting = nlp(model).NLP_QUADCHK;
  if (quadSetting != 0) {
    d->collectQuadratic = 1;
    d->constantColumn = n;
  }

  // loadnlp_build_from_lists frees these lists whatever this function returns, so the early
  // returns below need no cleanup of their own.
  if (loadnlp_new_class_lists(d, d->objective.rowCount, m, n) != QVERR_OK)
    return QVERR_NO_MEMORY;
  d->chainHead = 0;
  d->allQuadratic = 1;

  int64_t words = 0;
  for (const CodeBuffer* b : {&d->objective, &d->constraints})
    for (int32_t r = 0; r < b->rowCount; ++r) words += b->length[r];
  int64_t wordsDone = 0;
  int32_t rowsDone = 0;
  const int32_t rowsTotal = d->objective.rowCount + m;
  // During a solve the progress checks are skipped, just as load_whole leaves the model's counters
  // alone then.
  const bool inside = model->insideSolve != 0;

  // Objective rows.
  int rc = classify_family(model, 0, &wordsDone, words, rowsTotal, &rowsDone);
  if (rc != QVERR_OK) return rc;
  if (!inside && progress(model, kLocRows, 1) != QVERR_OK) return QVERR_INTERRUPT;
  // Settled before the constraint rows are classified: a nonlinear objective that is not purely
  // quadratic rules out the quadratic path for the whole model.
  if (d->allQuadratic == 0 && d->objNonlinearCount > 0) d->collectQuadratic = 0;
  // The classification keeps minus the constant; the objective keeps its own.
  for (int32_t r = 0; r < d->objective.rowCount; ++r)
    d->objConstant.items[r] = -d->objConstant.items[r];
  rc = loadnlp_group_objective(d, n);
  if (rc != QVERR_OK) return rc;

  // Constraint rows.
  rc = classify_family(model, 1, &wordsDone, words, rowsTotal, &rowsDone);
  if (rc != QVERR_OK) return rc;
  if (!inside && progress(model, kLocRows, 1) != QVERR_OK) return QVERR_INTERRUPT;
  const bool anyNonlinearTerm = d->objNonlinearCount > 0 || d->conNonlinearCount > 0;
  // The quadratic path needs at least one nonlinear term and no term beyond quadratic, so a purely
  // linear model leaves it here too. From this point the flag decides between QVloadQCData and
  // load_nonlinear_structure; a model gets one or the other, not both.
  if ((d->allQuadratic == 0 && d->conNonlinearCount > 0) || !anyNonlinearTerm)
    d->collectQuadratic = 0;
  if (anyNonlinearTerm) {
    rc = devhescal_build_row_var_lists(model);
    if (rc != QVERR_OK) return rc;
  }
  rc = loadnlp_group_matrix(d, n);
  if (rc != QVERR_OK) return rc;
  if (!inside && progress(model, kLocGroups, 1) != QVERR_OK) return QVERR_INTERRUPT;
  if (m > 0)
    std::memcpy(d->constraints.rowValue, d->rhs.items, sizeof(double) * static_cast<size_t>(m));

  if (d->collectQuadratic != 0) {
    rc = loadnlp_quadratic_path(model, quadSetting == kQuadSubstitute);
    if (rc != QVERR_OK) return rc;
  }

  // The LP load takes a start for every column: the columns before the first
  // entry, which the grouping marks -1, start at 0.
  int32_t* starts = d->columnCount.items;
  // Starts of -1, 0, 3 with three entries become 0, 0, 3: column 0 is empty and column 1 holds all
  // three. The array of columnCount serves as storage, and load_nonlinear_structure reads these
  // starts from it later.
  for (int32_t j = 0; j <= n; ++j) starts[j] = std::max(d->conColStart.items[j], 0);
  starts[n] = d->conEntryCount;
  rc = with_data_aside(model, [&] {
    return QVloadLPData(model, m, n, sense, d->objConstant.items[0], d->objDense.items,
                        d->rhs.items, d->constraints.kind, d->conEntryCount, starts, nullptr,
                        d->conValue.items, d->conRow.items, d->variables.lower,
                        d->variables.upper);
  });
  if (rc == QVERR_OK) {
    loadnlp_coefficient_statistics(model, starts);
    rc = with_data_aside(model, [&] { return QVloadVarType(model, d->variables.types); });
  }
  if (rc != QVERR_OK) return rc;

  if (d->collectQuadratic != 0) {
    rc = with_data_aside(model, [&] {
      return QVloadQCData(model, d->qcCount, d->qcRow.items, d->qcCol1.items, d->qcCol2.items,
                          d->qcValue.items);
    });
    if (rc != QVERR_OK) return rc;
    if (d->variables.integerCount > 0) {
      rc = QVsetModelIntParameter(model, QV_IPARAM_MIP_TOPOPT, kTopOptQuadratic);
      if (rc != QVERR_OK) return rc;
    }
  }

  // load_whole reads this after the build, where 1 is one of the conditions for dropping borrowed
  // lists. A quadratic model has nonlinear terms and so gets 0.
  model->NLPPam->NLP_LINEARITY = anyNonlinearTerm ? 0 : 1;

  if (d->collectQuadratic == 0 && anyNonlinearTerm) {
    rc = load_nonlinear_structure(model);
    if (rc != QVERR_OK) return rc;
  }
  if (anyNonlinearTerm) {
    rc = devhescal_build_linear_lists(model);
    if (rc != QVERR_OK) return rc;
  }

  // The library's own evaluators.
  rc = QVsetFuncalc(model, loadnlp_function_eval, nullptr);
  if (rc == QVERR_OK && nlp(model).NLP_AUTODERIV != 0) rc = loadnlp_install_gradient(model);
  if (rc == QVERR_OK && nlp(model).NLP_AUTOHESS != 0) rc = loadnlp_install_hessian(model);
  if (rc != QVERR_OK) return rc;
  if (nlp(model).NLP_STARTPOINT != 0 && start != nullptr) {
    // Linearization may have added columns after the caller's: the variable
    // table holds a start for every column (the added ones at 0).
    const double* all = d->variables.count >= model->numCols ? d->variables.start : start;
    rc = QVloadVarStartPoint(model, all);
    if (rc != QVERR_OK) return rc;
  }
  if (model->callback != nullptr && !inside && progress(model, kLocGroups, 1) != QVERR_OK)
    return QVERR_INTERRUPT;
  return QVERR_OK;
}

// ------------------------------------------------------------------ whole load

int load_whole(QuorvModel* model, const LoadnlpArgs& a, bool* copied) {
  if (loadnlp_new_instruction_data(model) != QVERR_OK) return QVERR_NO_MEMORY;
  InstructionData* d = model->instr;
  // Set before the first progress() call, which reads it through model->instr.
  d->loadStart = timer_cpu_now();
  if (model->insideSolve == 0) {
    model->genPercent = 0.0;
    model->numNlpCols = 0;
    model->genNonzTotal = 0;
    model->genNonzNl = 0;
    model->numNlpRows = 0;
    if (progress(model, kLocStart, 1) != QVERR_OK) return QVERR_INTERRUPT;
  }

  // Buffers: the objective rows, and the constraint rows with one slot for
  // the end sentinel.
  model->instrLoading = 1;
  // Summed in 64 bits, as the lengths of many rows can exceed an int32_t. Single lengths are not
  // checked until check_caller_rows, so a sum may even be negative here; the clamp below keeps the
  // later casts to int32_t in range.
  int64_t objWords = 0;
  int64_t conWords = 0;
  for (int32_t r = 0; r < a.nObjs; ++r) objWords += a.objLength[r];
  for (int32_t r = 0; r < a.m; ++r) conWords += a.conLength[r];
  // The constraint buffer is sized for a.m + 1 rows below, and that sum would overflow at
  // INT32_MAX.
  if (a.m >= INT32_MAX) return QVERR_NO_MEMORY;
  loadnlp_clear_code_buffer(&d->objective);
  loadnlp_clear_code_buffer(&d->constraints);
  if (loadnlp_size_code_buffer_rows(&d->objective, a.nObjs) != QVERR_OK ||
      loadnlp_size_code_buffer_rows(&d->constraints, a.m + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  d->objective.rowCount = a.nObjs;
  d->constraints.rowCount = a.m;
  // Compares the summed lengths, not the positions: rows of 6 and 5 words over an array of 10 give
  // 11 and are refused, even if they share words and each would fit alone.
  if (objWords + conWords > a.codeLength) return QVERR_INSTRUCT_SHORT;
  objWords = std::clamp<int64_t>(objWords, 0, INT32_MAX);
  conWords = std::clamp<int64_t>(conWords, 0, INT32_MAX);

  // Variables, numbers and the reserved constants.
  d->variables.count = 0;
  double bigM = 0.0;
  double delta = 0.0;
  int rc = QVgetModelDouParameter(model, QV_DPARAM_MIP_LBIGM, &bigM);
  if (rc == QVERR_OK) rc = QVgetModelDouParameter(model, QV_DPARAM_MIP_DELTA, &delta);
  if (rc != QVERR_OK) return rc;
  loadnlp_set_lin_constants(d, bigM, delta);
  if (loadnlp_new_work_lists(d) != QVERR_OK || executenlp_init_node_pool(d, a.n) != QVERR_OK)
    return QVERR_NO_MEMORY;

  // Linearization maps held from before go to the buffers.
  if (model->lnzMapObjective != nullptr) {
    // These copies have to come before loadnlp_release_model_lists below, which frees the maps.
    // The smaller of map length and row capacity limits the copy, and a negative length copies
    // nothing.
    const int32_t k = std::min(model->lnzMapObjectiveLength, d->objective.rowCapacity);
    std::memcpy(d->objective.lnzMap, model->lnzMapObjective, sizeof(int32_t) * std::max(k, 0));
  }
  if (model->lnzMapConstraints != nullptr) {
    const int32_t k = std::min(model->lnzMapConstraintsLength, d->constraints.rowCapacity);
    std::memcpy(d->constraints.lnzMap, model->lnzMapConstraints,
                sizeof(int32_t) * std::max(k, 0));
  }
  loadnlp_release_model_lists(model);

  // The list check, objective rows first.
  bool anyNonlinear = false;
  int32_t failed = -1;
  std::vector<int32_t> scratch;
  // All rows are checked before any is copied, so that anyNonlinear covers the whole model when
  // the choice between copying and borrowing is made.
  rc = check_caller_rows(a, a.nObjs, a.objStart, a.objLength, d->objective.nonlinear,
                         &anyNonlinear, &failed, scratch);
  if (rc != QVERR_OK) {
    if (rc == QVERR_INSTRUCT_SYNTAX) d->errorRow = -1;
    return rc;
  }
  rc = check_caller_rows(a, a.m, a.conStart, a.conLength, d->constraints.nonlinear, &anyNonlinear,
                         &failed, scratch);
  if (rc != QVERR_OK) {
    // failed means something only together with an error code; after a successful check it holds
    // the last row looked at.
    if (rc == QVERR_INSTRUCT_SYNTAX) d->errorRow = failed;
    return rc;
  }
  scratch = std::vector<int32_t>();

  // Copy the lists when they will be kept or rewritten. The sorted column
  // list starts afresh.
  const bool copy = model->instructLoadType != 0 || nlp(model).NLP_CONVEXRELAX != 0 ||
                    anyNonlinear;
  // Rows are borrowed only when they are all linear, no relaxation is set and the load type does
  // not ask to keep them. In every other case the lists may be rewritten or outlive this call, and
  // both need words that belong to the buffers.
  if (copy && (loadnlp_size_code_buffer_words(&d->objective, static_cast<int32_t>(objWords)) !=
                   QVERR_OK ||
               loadnlp_size_code_buffer_words(&d->constraints, static_cast<int32_t>(conWords)) !=
                   QVERR_OK))
    return QVERR_NO_MEMORY;
  // From here on the buffers own their words when copying.
  *copied = copy;
  // copy_rows takes the word count it finds after the last row as the end marker, so counting has
  // to start from 0.
  d->objective.wordCount = 0;
  d->constraints.wordCount = 0;
  rc = loadnlp_new_sorted_columns(model);
  if (rc == QVERR_OK) rc = set_up_variables(&d->variables, a);
  if (rc == QVERR_OK) rc = set_up_numbers(&d->numbers, a.nNumbers, a.numbers);
  if (rc == QVERR_OK && model->stringState == -1) rc = loadnlp_build_strings(model);
  if (rc != QVERR_OK) return rc;

  // The rows: sense and type letters, then the words.
  for (int32_t r = 0; r < a.nObjs; ++r) {
    if (a.objSense[r] == 1)
      d->objective.kind[r] = 'L';
    else if (a.objSense[r] == -1)
      d->objective.kind[r] = 'G';
    else
      return QVERR_OBJSENSE;
  }
  for (int32_t r = 0; r < a.m; ++r) d->constraints.kind[r] = a.conTypes[r];
  if (copy) {
    rc = copy_rows(model, 0, a);
    if (rc == QVERR_OK) rc = copy_rows(model, 1, a);
    if (rc != QVERR_OK) return rc;
  } else {
    borrow_rows(d, a);
  }
  // Set before the build, because functions that work on the lists, such as linearz_compact_lists,
  // answer QVERR_NO_INSTRUCTIONS while it is 0. loadnlp_fail clears it again when the build fails.
  model->instrLoaded = 1;
  d->errorRow = INSTR_NO_ERROR_ROW;

  rc = loadnlp_build_from_lists(model, anyNonlinear, a.start);
  if (rc != QVERR_OK) return rc;

  // Keep or drop the lists.
  if (copy) {
    model->instrKept = 1;
  } else if (model->NLPPam->NLP_LINEARITY == 1 && model->lnzRowsAdded == 0 &&
             model->lnzColsAdded == 0) {
    // A linear model that gained no rows or columns is fully described by the LP data loaded
    // above, so its lists are not copied just to be stored. With instrLoaded at 0, lnz_info
    // answers QVERR_NOT_AVAILABLE for it.
    drop_rows(&d->objective);
    drop_rows(&d->constraints);
    model->instrLoaded = 0;
  } else {
    // Each buffer takes words of its own from the borrowed array; a buffer
    // left borrowing when the other failed is forgotten, not released.
    rc = own_rows(&d->objective);
    if (rc == QVERR_OK) rc = own_rows(&d->constraints);
    if (rc != QVERR_OK) {
      // Only a buffer that still points at a.code is cleared. Setting copied afterwards stops
      // loadnlp_load from clearing both, so an objective that already received its own words is
      // left for loadnlp_fail to release.
      if (d->objective.words == a.code) d->objective.words = nullptr;
      if (d->constraints.words == a.code) d->constraints.words = nullptr;
      *copied = true;
      return rc;
    }
    model->instrLoaded = 1;
    model->instrKept = 1;
  }
  *copied = true;  // nothing refers to the caller's array any more

  loadnlp_finish_sorted_columns(model);
  model->instrLoading = 0;
  return QVERR_OK;
}

// A model without a snapshot has both before counts at 0 and gets QVERR_NOT_AVAILABLE. Each output
// may be null, so a caller can ask for the two map lengths first and pass the arrays in a second
// call; an array has to hold at least as many integers as its reported length.
int lnz_info(QuorvModel* model, int* rowsBefore, int* colsBefore, int* intsBefore,
             int* rowsAdded, int* colsAdded, int* intsAdded, int* objMapLength,
             int* conMapLength, int* objMap, int* conMap) {
  if (model->loadState == QV_STATUS_UNLOADED || model->instr == nullptr ||
      model->instrLoaded == 0 || (model->lnzRowsBefore == 0 && model->lnzColsBefore == 0))
    return QVERR_NOT_AVAILABLE;
  if (rowsBefore != nullptr) *rowsBefore = model->lnzRowsBefore;
  if (colsBefore != nullptr) *colsBefore = model->lnzColsBefore;
  if (intsBefore != nullptr) *intsBefore = model->lnzIntsBefore;
  if (rowsAdded != nullptr) *rowsAdded = model->lnzRowsAdded;
  if (colsAdded != nullptr) *colsAdded = model->lnzColsAdded;
  if (intsAdded != nullptr) *intsAdded = model->lnzIntsAdded;
  if (objMapLength != nullptr) *objMapLength = model->lnzMapObjectiveLength;
  if (conMapLength != nullptr) *conMapLength = model->lnzMapConstraintsLength;
  if (objMap != nullptr && model->lnzMapObjective != nullptr)
    std::memcpy(objMap, model->lnzMapObjective,
                sizeof(int32_t) * static_cast<size_t>(model->lnzMapObjectiveLength));
  if (conMap != nullptr && model->lnzMapConstraints != nullptr)
    std::memcpy(conMap, model->lnzMapConstraints,
                sizeof(int32_t) * static_cast<size_t>(model->lnzMapConstraintsLength));
  return QVERR_OK;
}

// Each refusal here returns before loadnlp_load is reached. That matters for a model that already
// holds data: it keeps it, whereas a failure inside loadnlp_load goes through loadnlp_fail, which
// resets the model.
int load_entry(QuorvModel* model, int m, int nObjs, int n, int nNumbers, const int* objSense,
               const char* conTypes, const char* varTypes, const int* code, int codeLength,
               const int* varMap, const double* numbers, const double* start,
               const int* objStart, const int* objLength, const int* conStart,
               const int* conLength, const double* lower, const double* upper) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (holds_data(model)) return QVERR_ALREADY_LOADED;
  // Exactly one objective row is accepted, along with at least one constraint, one variable and
  // one word of code.
  if (nObjs != 1 || m < 1 || n < 1 || codeLength < 1) return QVERR_INSTRUCT_COUNT;
  if (conTypes == nullptr || objSense == nullptr || code == nullptr) return QVERR_NULL_POINTER;
  if (numbers == nullptr && nNumbers != 0) return QVERR_NULL_POINTER;
  if (objStart == nullptr || objLength == nullptr || conStart == nullptr || conLength == nullptr)
    return QVERR_NULL_POINTER;
  if (nNumbers < 0) return QVERR_INSTRUCT_COUNT;
  // The values are matched by position, so their order has to follow LoadnlpArgs. Neighbours of
  // the same type, such as the four counts or the row starts and lengths, would be swapped without
  // a message from the compiler.
  const LoadnlpArgs args{m,        nObjs,  n,          nNumbers, objSense, conTypes, varTypes,
                         code,     codeLength, varMap, nullptr,  numbers,  start,    objStart,
                         objLength, conStart, conLength, lower,  upper};
  return api_guarded([&] { return loadnlp_load(model, args); });
}

}  // namespace

// Turns exceptions into return codes, so that a std::vector running out of memory takes the same
// path as a failed step. While copied is false the buffers may point at the caller's words; those
// pointers are cleared first, because loadnlp_fail releases the instruction data.
int loadnlp_load(QuorvModel* model, const LoadnlpArgs& args) {
  bool copied = false;
  int rc = QVERR_OK;
  try {
    rc = load_whole(model, args, &copied);
  } catch (const std::bad_alloc&) {
    rc = QVERR_NO_MEMORY;
  } catch (...) {
    rc = QVERR_INTERNAL;
  }
  if (rc == QVERR_OK) return QVERR_OK;
  if (!copied && model->instr != nullptr) {
    // The buffers may still refer to the caller's array.
    model->instr->objective.words = nullptr;
    model->instr->constraints.words = nullptr;
  }
  return loadnlp_fail(model, rc);
}

// Works on the lists in model->instr, so those have to be complete, with their tables, before the
// call. Linearization and relaxation come first because both can add rows and columns, and the
// work array and the classification are sized from the final counts. loadState becomes
// QV_STATUS_LOADED only when every step has succeeded; the caller handles a failure.
int loadnlp_build_from_lists(QuorvModel* model, bool anyNonlinear, const double* start) {
  InstructionData* d = model->instr;
  // The rows' numbering and cached Hessians describe the lists as they were.
  devhescal_forget_row_vars(d);
  devhescal_quad_cache_free(&d->quadCache);
  int rc = linearize(model, anyNonlinear);
  if (rc == QVERR_OK) rc = relax(model);
  if (rc != QVERR_OK) return rc;
  mem_release(&d->variables.work);
  // Columns added later fill the table up to its capacity without growing
  // this array, so it takes the capacity too.
  const int32_t work_size = std::max({d->variables.count, d->variables.capacity, 1});
  if (mem_calloc_doubles(&d->variables.work, work_size, kSrc, __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  rc = load_library_data(model, start);
  loadnlp_free_class_lists(d);
  if (rc != QVERR_OK) return rc;
  model->loadState = QV_STATUS_LOADED;
  return QVERR_OK;
}

// The capacity is written only after the allocation succeeds, so a failure leaves an empty list
// with capacity 0. load_whole calls this after loadnlp_release_model_lists, which frees the same
// list.
int loadnlp_new_sorted_columns(QuorvModel* model) {
  mem_release(&model->sortedColumns);
  model->sortedColumnCount = 0;
  model->sortedColumnCap = 0;
  if (mem_calloc_ints(&model->sortedColumns, kSortedRoom, kSrc, __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  model->sortedColumnCap = kSortedRoom;
  return QVERR_OK;
}

// Closes the list at the end of a load: an empty one is released, any other is sorted in ascending
// order and cut to its length. A failed cut does not fail the load; the recorded capacity then
// stays at its old value.
void loadnlp_finish_sorted_columns(QuorvModel* model) {
  if (model->sortedColumnCount == 0) {
    mem_release(&model->sortedColumns);
    model->sortedColumnCap = 0;
    return;
  }
  std::sort(model->sortedColumns, model->sortedColumns + model->sortedColumnCount);
  if (mem_realloc_ints(&model->sortedColumns, model->sortedColumnCount, kSrc, __LINE__) ==
      QVERR_OK)
    model->sortedColumnCap = model->sortedColumnCount;
}

// Takes a half-loaded model back to the unloaded state and returns the code for the caller. The
// error row is read first, since freeing the instruction data would lose it, and it is stored in
// the solution record only after the reset. Just three codes carry a row: DOMAIN_ERROR,
// QVERR_STRING_OP and QVERR_INSTRUCT_SYNTAX. DOMAIN_ERROR is internal and leaves here as
// QVERR_NUMERIC, so it has to be compared before that translation.
int loadnlp_fail(QuorvModel* model, int code) {
  int32_t errorRow = INSTR_NO_ERROR_ROW;
  if (model->instr != nullptr) errorRow = model->instr->errorRow;
  loadnlp_free_instruction_data(&model->instr);
  loadnlp_release_model_lists(model);
  model->instrLoaded = 0;
  model->instrKept = 0;
  model->instrLoading = 0;
  if (holds_data(model)) model_reset(model);
  // The loader's evaluators serve no empty model.
  if (model->funcalcFunc == loadnlp_function_eval) QVsetFuncalc(model, nullptr, nullptr);
  // Only the loader's own gradient is removed, together with its row flags and data pointer; a
  // gradient function set by someone else stays in place.
  if (model->gradFunc == loadnlp_gradient_eval) {
    mem_release(&model->gradRowFlags);
    model->gradFunc = nullptr;
    model->gradData = nullptr;
  }
  model->loadState = QV_STATUS_UNLOADED;
  if (code == DOMAIN_ERROR || code == QVERR_STRING_OP || code == QVERR_INSTRUCT_SYNTAX) {
    if (model_ensure_solution(model) == QVERR_OK) {
      model->sol->errorRow = errorRow;
      model->sol->model_status = QV_STATUS_SOLVER_ERROR;
    }
  }
  return code == DOMAIN_ERROR ? QVERR_NUMERIC : code;
}

// Frees the lists held by the model itself, not those in its instruction data, and zeroes their
// counts with them. load_whole calls it once the old maps are copied into the buffers, and
// loadnlp_fail calls it for cleanup.
void loadnlp_release_model_lists(QuorvModel* model) {
  mem_release(&model->relaxedOps);
  model->relaxedOpCount = 0;
  mem_release(&model->lnzMapObjective);
  mem_release(&model->lnzMapConstraints);
  model->lnzMapObjectiveLength = 0;
  model->lnzMapConstraintsLength = 0;
  mem_release(&model->sortedColumns);
  model->sortedColumnCount = 0;
  model->sortedColumnCap = 0;
}

extern "C" {

// Forwards its arguments unchanged to load_entry, exactly as QVloadInstruct does, so the two entry
// points accept the same input and give the same codes.
QV_API int QVloadNLPCode(QuorvModel* pModel, int nCons, int nObjs, int nVars, int nNumbers,
                         const int* panObjSense, const char* pacConTypes,
                         const char* pacVarTypes, const int* panCode, int nCodeLength,
                         const int* paiVars, const double* padNumbers, const double* padX0,
                         const int* paiObjBeg, const int* panObjLen, const int* paiConBeg,
                         const int* panConLen, const double* padLB, const double* padUB) {
  return load_entry(pModel, nCons, nObjs, nVars, nNumbers, panObjSense, pacConTypes, pacVarTypes,
                    panCode, nCodeLength, paiVars, padNumbers, padX0, paiObjBeg, panObjLen,
                    paiConBeg, panConLen, padLB, padUB);
}

QV_API int QVloadInstruct(QuorvModel* pModel, int nCons, int nObjs, int nVars, int nNumbers,
                          const int* panObjSense, const char* pacConTypes,
                          const char* pacVarTypes, const int* panCode, int nCodeLength,
                          const int* paiVars, const double* padNumbers, const double* padX0,
                          const int* paiObjBeg, const int* panObjLen, const int* paiConBeg,
                          const int* panConLen, const double* padLB, const double* padUB) {
  return load_entry(pModel, nCons, nObjs, nVars, nNumbers, panObjSense, pacConTypes, pacVarTypes,
                    panCode, nCodeLength, paiVars, padNumbers, padX0, paiObjBeg, panObjLen,
                    paiConBeg, panConLen, padLB, padUB);
}

// Reports the counts and maps left by the last linearization or relaxation; the null check stays
// outside the guard because lnz_info reads the model at once.
QV_API int QVgetLnzInfo(QuorvModel* pModel, int* pnConsBefore, int* pnVarsBefore,
                        int* pnIntsBefore, int* pnConsAdded, int* pnVarsAdded, int* pnIntsAdded,
                        int* pnObjMapLength, int* pnConMapLength, int* panObjMap,
                        int* panConMap) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] {
    return lnz_info(pModel, pnConsBefore, pnVarsBefore, pnIntsBefore, pnConsAdded, pnVarsAdded,
                    pnIntsAdded, pnObjMapLength, pnConMapLength, panObjMap, panConMap);
  });
}

}  // extern "C"
