// The model's instruction data: creation, release, the reset before LP data
// is built again, code buffers, and the work and classification lists that
// the loaders create at every load.
#include "instr_data.h"
#include "loadnlp.h"
#include "devhescal.h"

#include <cstring>

#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/query_release.h"

namespace {

// Passed with a line number to the sized allocations below, presumably so that a failed one can be
// traced to its place.
constexpr const char* kSrc = "clib/nlp/loadnlp";

// Opcode set: room for every opcode, so that insertion never has to grow.
constexpr int32_t OPCODE_SET_ROOM = 128;

// The list owns each entry's text as a separate allocation, so the texts go before the array that
// points to them. Zeroing count and capacity leaves an empty list that can be released again
// without touching freed entries.
void free_string_list(StringList* s) {
  if (s->entries != nullptr) {
    for (int32_t i = 0; i < s->count; ++i) mem_free(s->entries[i].text);
  }
  mem_release(&s->entries);
  mem_release(&s->values);
  mem_release(&s->ranks);
  s->count = 0;
  s->capacity = 0;
}

// The table is embedded in the instruction data, so only its arrays are released and the record is
// left empty, with counts and serial back at zero.
void free_variable_table(VariableTable* v) {
  mem_release(&v->map);
  mem_release(&v->lower);
  mem_release(&v->upper);
  mem_release(&v->start);
  mem_release(&v->work);
  mem_release(&v->types);
  mem_release(&v->lowerCopy);
  mem_release(&v->upperCopy);
  v->count = 0;
  v->capacity = 0;
  v->integerCount = 0;
  v->serial = 0;
}

// Releases the arrays but leaves the counts, capacities and markers as they were. A caller that
// keeps the record must follow with init_buffer_words, as loadnlp_clear_code_buffer does; the
// other callers free the record itself.
void free_buffer_arrays(CodeBuffer* b) {
  mem_release(&b->start);
  mem_release(&b->end);
  mem_release(&b->words);
  mem_release(&b->length);
  mem_release(&b->kind);
  mem_release(&b->nonlinear);
  mem_release(&b->rowValue);
  mem_release(&b->lnzMap);
  for (int32_t k = 0; k < CODEBUF_AUX_ARRAYS; ++k) mem_release(&b->aux[k]);
}

// Sets only the scalar words and leaves the array pointers alone, so on a live buffer the arrays
// must be released first. It is needed even after a zeroed allocation, because the unset state of
// both markers is -1, not 0.
void init_buffer_words(CodeBuffer* b) {
  b->rowCount = 0;
  b->rowCapacity = 0;
  b->rowsAdded = 0;
  b->wordCount = 0;
  b->wordCapacity = 0;
  b->noOpCount = 0;
  b->markers[0] = -1;
  b->markers[1] = -1;
}

// Every list of the record, for the release.
template <typename F>
void for_each_int_list(InstructionData* d, F&& f) {
  // The lists are embedded in the record and own separate storage. An integer list added to
  // InstructionData has to be entered here too, or its storage is lost when the record is freed.
  for (IntList& l : d->scratchInts) f(&l);
  f(&d->chainMark);
  f(&d->chainColumn);
  f(&d->chainNext);
  f(&d->objRowIndex);
  f(&d->conRowIndex);
  f(&d->columnCount);
  f(&d->nonlinearSeen);
  f(&d->conColStart);
  f(&d->conRow);
  f(&d->conNonlinear);
  f(&d->objColStart);
  f(&d->objColumn);
  f(&d->objNonlinear);
  f(&d->nlpColStart);
  f(&d->nlpRow);
  f(&d->nlpColCount);
  f(&d->nlpObjColumns);
  for (IntList& l : d->linearzLists) f(&l);
  f(&d->qcRow);
  f(&d->qcCol1);
  f(&d->qcCol2);
  f(&d->qcAux);
  for (IntList& l : d->relaxLists) f(&l);
  f(&d->localIndex);
  f(&d->rowVars);
  f(&d->nlVars);
  f(&d->nlRowStart);
  f(&d->linHead);
  f(&d->linNext);
  f(&d->linColumn);
  f(&d->tapeLinks);
  f(&d->opcodesInUse);
  f(&d->varUseCount);
  f(&d->varDefRow);
  f(&d->varDefOperator);
  f(&d->varOperatorKind);
  f(&d->rowOperator);
}

template <typename F>
void for_each_double_list(InstructionData* d, F&& f) {
  for (DoubleList& l : d->scratchReals) f(&l);
  f(&d->chainCoef);
  f(&d->conValue);
  f(&d->objValue);
  f(&d->objDense);
  f(&d->rhs);
  f(&d->objConstant);
  f(&d->qcValue);
  f(&d->tensorResult);
}

// The per-row arrays from `nonlinear` on, over the rows held.
void zero_row_flags(CodeBuffer* b) {
  // The count of rows held is used, not the capacity: with 3 rows in a buffer sized for 10, only
  // the first 3 slots are cleared.
  const int32_t rows = b->rowCount;
  if (rows <= 0) return;
  const size_t n = static_cast<size_t>(rows);
  if (b->nonlinear != nullptr) std::memset(b->nonlinear, 0, n * sizeof(int32_t));
  if (b->rowValue != nullptr) std::memset(b->rowValue, 0, n * sizeof(double));
  if (b->lnzMap != nullptr) std::memset(b->lnzMap, 0, n * sizeof(int32_t));
  // The null test matters here because row sizing allocates aux[0] only; the other auxiliary
  // arrays may never have been created.
  for (int32_t k = 0; k < CODEBUF_AUX_ARRAYS; ++k)
    if (b->aux[k] != nullptr) std::memset(b->aux[k], 0, n * sizeof(int32_t));
}

// Replaces *pp by a zeroed array of n entries (null for n 0).
template <typename T>
int fresh(T** pp, int64_t n) {
  mem_release(pp);
  if (n <= 0) return QVERR_OK;
  return mem_calloc(pp, n);
}

// Releases the model's LP, quadratic, cone and nonlinear arrays and empties
// its counts; sets, semicontinuous columns and names stay.
void release_model_arrays(QuorvModel* m) {
  model_release_lp_arrays(m);
  m->colsSorted = 0;

  model_release_qc_store(m);

  model_release_cones(m);

  model_release_nlp_structure(m);
  m->numNlpCols = 0;
  m->numNlpRows = 0;

  // With the arrays gone, sizes and capacities must both read zero, so that the next build
  // allocates anew instead of writing into storage it believes is still there.
  m->numRows = 0;
  m->numCols = 0;
  m->rowCap = 0;
  m->colCap = 0;
  m->nnzCap = 0;
}

}  // namespace

int loadnlp_new_instruction_data(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  // A model that already has its record keeps it, contents included, so loaders can call this
  // without checking first.
  if (model->instr != nullptr) return QVERR_OK;
  InstructionData* d = nullptr;
  if (mem_calloc(&d, 1) != QVERR_OK) return QVERR_NO_MEMORY;
  // The allocation is zeroed, so only fields whose empty state is not zero are set from here on:
  // the buffer markers, the list heads and the index fields that use a special value for none.
  init_buffer_words(&d->objective);
  init_buffer_words(&d->constraints);
  d->chainHead = -1;
  d->constantColumn = -1;
  d->nodeFreeHead = -1;
  d->rowVarsOwner = INSTR_NO_ROW_VARS;
  d->errorRow = INSTR_NO_ERROR_ROW;
  // Attached last, so a failed allocation leaves the model without a record rather than with a
  // half-built one.
  model->instr = d;
  return QVERR_OK;
}

// Takes the address of the caller's pointer and nulls it, which makes a second call a no-op. The
// two code buffers are part of the record, so their arrays are released but they are not freed as
// objects. Any other copy of the pointer dangles afterwards.
int loadnlp_free_instruction_data(InstructionData** data) {
  if (data == nullptr || *data == nullptr) return QVERR_OK;
  InstructionData* d = *data;
  free_buffer_arrays(&d->objective);
  free_buffer_arrays(&d->constraints);
  mem_release(&d->numbers.values);
  free_string_list(&d->strings);
  free_variable_table(&d->variables);
  dstore_free(&d->derivStore);
  devhescal_quad_cache_free(&d->quadCache);
  for_each_int_list(d, [](IntList* l) { growarray_free(l); });
  for_each_double_list(d, [](DoubleList* l) { growarray_free(l); });
  mem_free(d);
  *data = nullptr;
  return QVERR_OK;
}

// Clears what was derived from the instruction lists (solutions, cuts, LP arrays, classification
// results) and keeps the lists themselves, with their numbers, strings and variables, since the LP
// data is built from them again. A model without instruction data is valid and ends after the
// model part.
int loadnlp_reset_model_data(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  model_free_solution(model);
  model_free_mip_solution(model);
  model_free_gop_solution(model);
  QVfreeSolverMemory(model);
  query_free_name_hashes(model);
  cutpool_release(model);
  release_model_arrays(model);

  InstructionData* d = model->instr;
  if (d == nullptr) return QVERR_OK;
  d->qcCount = 0;
  d->constantColumn = -1;
  d->collectQuadratic = 0;
  d->allQuadratic = 0;
  d->objNonlinearCount = 0;
  d->conNonlinearCount = 0;
  d->objTermCount = 0;
  d->conEntryCount = 0;
  d->errorRow = 0;
  d->funcEvalCount = 0;
  d->gradEvalCount = 0;
  // An empty free list: no chain node released during the previous build may be handed out again
  // once the chains start over.
  d->nodeFreeHead = -1;
  // The rows are about to be rebuilt: a local column list kept for the
  // Taylor kind no longer describes the row it was keyed to, and a cached
  // Hessian no longer the row it was taken from.
  devhescal_forget_row_vars(d);
  devhescal_quad_cache_free(&d->quadCache);
  // Only the per-row results are zeroed; the code words, row bounds and row counts of both buffers
  // stay in force.
  zero_row_flags(&d->objective);
  zero_row_flags(&d->constraints);
  growarray_free(&d->nonlinearSeen);
  mem_release(&d->variables.work);
  loadnlp_release_model_lists(model);
  return QVERR_OK;
}

// An existing buffer is returned unchanged, whatever its size, so n counts only on creation. The
// caller's pointer is set only after every allocation has succeeded.
int loadnlp_new_code_buffer(CodeBuffer** buffer, int32_t n) {
  if (buffer == nullptr) return QVERR_NULL_POINTER;
  if (*buffer != nullptr) return QVERR_OK;
  if (n < 0) return QVERR_INTERNAL;
  CodeBuffer* b = nullptr;
  if (mem_calloc(&b, 1) != QVERR_OK) return QVERR_NO_MEMORY;
  init_buffer_words(b);
  // Ten words are reserved per row, so n = 3 gives room for 30. The product is formed in 64 bits:
  // n = 214748365 would need 2147483650 words, beyond the 32-bit capacity, and is reported as out
  // of memory before anything is sized.
  const int64_t words = 10 * static_cast<int64_t>(n);
  int rc = words > INT32_MAX ? QVERR_NO_MEMORY : QVERR_OK;
  if (rc == QVERR_OK) rc = loadnlp_size_code_buffer_rows(b, n);
  if (rc == QVERR_OK) rc = loadnlp_size_code_buffer_words(b, static_cast<int32_t>(words));
  if (rc != QVERR_OK) {
    free_buffer_arrays(b);
    mem_free(b);
    return QVERR_NO_MEMORY;
  }
  *buffer = b;
  return QVERR_OK;
}

int loadnlp_free_code_buffer(CodeBuffer** buffer) {
  if (buffer == nullptr || *buffer == nullptr) return QVERR_OK;
  free_buffer_arrays(*buffer);
  mem_free(*buffer);
  *buffer = nullptr;
  return QVERR_OK;
}

// Replaces the row arrays by zeroed ones instead of growing them, so rows already held are lost
// and the call belongs before filling. A capacity of 5 gives 6 slots in the arrays with a sentinel
// and 5 in the others. A capacity of 0 still allocates the single sentinel slot, while nonlinear,
// lnzMap and aux[0] stay null.
int loadnlp_size_code_buffer_rows(CodeBuffer* b, int32_t rowCapacity) {
  if (b == nullptr) return QVERR_NULL_POINTER;
  if (rowCapacity < 0) return QVERR_INTERNAL;
  // start, end, length, kind and rowValue carry one slot beyond the last row
  // (the end sentinel of the constraints).
  const int64_t plus = static_cast<int64_t>(rowCapacity) + 1;
  // Taken once so that all allocations of this function report the same line.
  const int32_t line = __LINE__;
  int rc = QVERR_OK;
  mem_release(&b->start);
  mem_release(&b->end);
  mem_release(&b->length);
  mem_release(&b->kind);
  mem_release(&b->rowValue);
  mem_release(&b->nonlinear);
  mem_release(&b->lnzMap);
  mem_release(&b->aux[0]);
  // The running rc skips every allocation after the first failure.
  if (rc == QVERR_OK) rc = mem_calloc_ints(&b->start, plus, kSrc, line);
  if (rc == QVERR_OK) rc = mem_calloc_ints(&b->end, plus, kSrc, line);
  if (rc == QVERR_OK) rc = mem_calloc_ints(&b->length, plus, kSrc, line);
  if (rc == QVERR_OK) rc = mem_calloc_bytes(&b->kind, plus, kSrc, line);
  if (rc == QVERR_OK) rc = mem_calloc_doubles(&b->rowValue, plus, kSrc, line);
  if (rowCapacity > 0) {
    if (rc == QVERR_OK) rc = mem_calloc_ints(&b->nonlinear, rowCapacity, kSrc, line);
    if (rc == QVERR_OK) rc = mem_calloc_ints(&b->lnzMap, rowCapacity, kSrc, line);
    if (rc == QVERR_OK) rc = mem_calloc_ints(&b->aux[0], rowCapacity, kSrc, line);
  }
  if (rc != QVERR_OK) return QVERR_NO_MEMORY;
  b->rowCapacity = rowCapacity;
  return QVERR_OK;
}

int loadnlp_size_code_buffer_words(CodeBuffer* b, int32_t wordCapacity) {
  if (b == nullptr) return QVERR_NULL_POINTER;
  if (wordCapacity < 0) return QVERR_INTERNAL;
  mem_release(&b->words);
  // Cleared before the allocation, so that after a failure the capacity agrees with the missing
  // array.
  b->wordCapacity = 0;
  if (wordCapacity > 0 &&
      mem_calloc_ints(&b->words, wordCapacity, kSrc, __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  b->wordCapacity = wordCapacity;
  return QVERR_OK;
}

// For a buffer whose record must survive, such as the two embedded in the instruction data;
// loadnlp_free_code_buffer also frees the record and suits only buffers allocated on their own.
void loadnlp_clear_code_buffer(CodeBuffer* b) {
  if (b == nullptr) return;
  free_buffer_arrays(b);
  init_buffer_words(b);
}

int loadnlp_new_work_lists(InstructionData* d) {
  if (d == nullptr) return QVERR_NULL_POINTER;
  for (DoubleList& l : d->scratchReals)
    if (growarray_create(&l, INSTR_LIST_INITIAL) != QVERR_OK) return QVERR_NO_MEMORY;
  for (IntList& l : d->scratchInts)
    if (growarray_create(&l, INSTR_LIST_INITIAL) != QVERR_OK) return QVERR_NO_MEMORY;
  // A set that already has the room is kept with its contents; only a smaller one is created anew.
  if (d->opcodesInUse.capacity < OPCODE_SET_ROOM &&
      growarray_create(&d->opcodesInUse, OPCODE_SET_ROOM) != QVERR_OK)
    return QVERR_NO_MEMORY;
  return QVERR_OK;
}

// p sizes the lists kept per objective row, m those per constraint row and n those per column.
// Lists whose length is known only after classification start at the common initial capacity.
int loadnlp_new_class_lists(InstructionData* d, int32_t p, int32_t m, int32_t n) {
  if (d == nullptr) return QVERR_NULL_POINTER;
  // The largest n is refused because n + 1 is computed below and would overflow.
  if (p < 0 || m < 0 || n < 0 || n == INT32_MAX) return QVERR_INTERNAL;
  // A dimension of zero still gets one entry, so a model without constraints requests a capacity
  // of 1, not 0.
  auto sized = [](int32_t k) { return k > 0 ? k : 1; };
  const int32_t cap = INSTR_LIST_INITIAL;
  int rc = QVERR_OK;
  // After the first failure the remaining calls do nothing, so a single test at the end covers the
  // whole sequence.
  auto mk = [&rc](auto* list, int32_t capacity) {
    if (rc == QVERR_OK) rc = growarray_create(list, capacity);
  };
  mk(&d->objRowIndex, sized(p));
  mk(&d->conRowIndex, sized(m));
  mk(&d->columnCount, n + 1);
  mk(&d->nonlinearSeen, sized(n));
  mk(&d->conColStart, n + 1);
  mk(&d->conRow, cap);
  mk(&d->conNonlinear, cap);
  mk(&d->objColStart, n + 1);
  mk(&d->objColumn, cap);
  mk(&d->objNonlinear, cap);
  mk(&d->conValue, cap);
  mk(&d->objValue, cap);
  mk(&d->objDense, sized(n));
  mk(&d->rhs, sized(m));
  mk(&d->objConstant, sized(p));
  mk(&d->qcRow, cap);
  mk(&d->qcCol1, cap);
  mk(&d->qcCol2, cap);
  mk(&d->qcValue, cap);
  if (rc != QVERR_OK) {
    // Releases the lists made so far together with those never reached, so a failed call leaves no
    // partial set behind.
    loadnlp_free_class_lists(d);
    return QVERR_NO_MEMORY;
  }
  d->qcCount = 0;
  d->objNonlinearCount = 0;
  d->conNonlinearCount = 0;
  d->objTermCount = 0;
  d->conEntryCount = 0;
  return QVERR_OK;
}

// Must name the same lists as loadnlp_new_class_lists, which relies on it for cleanup. The counts
// are not touched here; the next creation zeroes them.
void loadnlp_free_class_lists(InstructionData* d) {
  if (d == nullptr) return;
  growarray_free(&d->objRowIndex);
  growarray_free(&d->conRowIndex);
  growarray_free(&d->columnCount);
  growarray_free(&d->nonlinearSeen);
  growarray_free(&d->conColStart);
  growarray_free(&d->conRow);
  growarray_free(&d->conNonlinear);
  growarray_free(&d->objColStart);
  growarray_free(&d->objColumn);
  growarray_free(&d->objNonlinear);
  growarray_free(&d->conValue);
  growarray_free(&d->objValue);
  growarray_free(&d->objDense);
  growarray_free(&d->rhs);
  growarray_free(&d->objConstant);
  growarray_free(&d->qcRow);
  growarray_free(&d->qcCol1);
  growarray_free(&d->qcCol2);
  growarray_free(&d->qcValue);
}

// Only the first two constants come from the caller; the other three are fixed. Number operands -1
// to -5 in the instruction lists refer to these five, so changing a value changes what already
// stored code evaluates to.
void loadnlp_set_lin_constants(InstructionData* d, double bigM, double delta) {
  if (d == nullptr) return;
  d->linConstants.value[LINCONST_BIGM] = bigM;
  d->linConstants.value[LINCONST_DELTA] = delta;
  d->linConstants.value[LINCONST_INFINITY] = MODEL_NUMBER_INFINITY;
  d->linConstants.value[LINCONST_SLOPE] = LINCONST_SLOPE_VALUE;
  d->linConstants.value[LINCONST_ZERO_TOL] = LINCONST_ZERO_TOL_VALUE;
}
