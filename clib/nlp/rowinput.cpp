// Row-wise linear input: open, numbers, objective, constraints and build.
#include "rowinput.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "clib/base/callback.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "executenlp.h"
#include "instr_data.h"
#include "loadnlp_classify.h"
#include "opmath.h"
#include "quorv.h"
#include "clib/base/api_guard.h"

namespace {

// Collects a linear model one instruction list at a time in the model's instruction data, then
// hands the gathered terms over in a single LP load. The exported functions check state and
// arguments and run the worker for their step inside api_guarded. The open fixes how many rows
// there will be, and the build insists on exactly that number. The rowWiseOpen flag, set at the
// end of a successful open, admits the calls in between. A refused row is undone on its own,
// whereas a failed open or build closes the whole input.
constexpr const char* kSrc = "clib/nlp/loadnlp";

constexpr int32_t kLocStart = CB_LOC_INSTR_LOAD;     // 7
constexpr int32_t kLocEnd = CB_LOC_INSTR_LOAD + 2;   // 9
constexpr int32_t kNumberRoom = 100;

bool holds_data(const QuorvModel* model) { return model->numRows > 0 || model->numCols > 0; }

int progress_stop(QuorvModel* model, int32_t location) {
  // Reads the start time through model->instr, so the instruction data must exist by now. A
  // negative answer from the progress check becomes QVERR_INTERRUPT; zero or more lets the work go
  // on.
  return runctl_check_progress(model, model->instr->loadStart, -1, location, 1) < 0
             ? QVERR_INTERRUPT
             : QVERR_OK;
}

// The checks every call after the open starts with.
int check_open(const QuorvModel* model) {
  // The null test comes first because the others read the model. A model that already holds rows
  // or columns answers QVERR_ALREADY_LOADED even when its rowWiseOpen is 0, because the dimensions
  // are tested before the flag.
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (holds_data(model)) return QVERR_ALREADY_LOADED;
  if (model->rowWiseOpen == 0 || model->instr == nullptr) return QVERR_NOT_LOADED;
  return QVERR_OK;
}

// The constraint rows the input was opened for.
int32_t rows_expected(const InstructionData* d) { return d->constraints.rowCapacity - 1; }

// ------------------------------------------------------------------ open

int allocate_variables(VariableTable* v, int32_t n) {
  // Arrays the table still holds are released first, since the allocations below overwrite the
  // pointers. The work array is released too but gets no new memory here.
  mem_release(&v->map);
  mem_release(&v->lower);
  mem_release(&v->upper);
  mem_release(&v->start);
  mem_release(&v->work);
  mem_release(&v->types);
  const int line = __LINE__;
  // The chain stops at the first failure. Arrays obtained up to then stay in the table, and count
  // and capacity are not yet updated.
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
  return QVERR_OK;
}

// Every early return leaves the input partly built. That is acceptable because QVloadLPInstRowWise
// answers each error code with rowinput_close. The instruction data has to be created first, as
// the buffers, tables and lists set up afterwards live in it.
int open_input(QuorvModel* model, int32_t m, int32_t nObjs, int32_t n, const char* types,
               const int32_t* map, const double* start, const double* lower,
               const double* upper) {
  if (loadnlp_new_instruction_data(model) != QVERR_OK) return QVERR_NO_MEMORY;
  InstructionData* d = model->instr;

  // Has to be set before the first progress_stop, which passes it on.
  d->loadStart = timer_cpu_now();
  // An input opened inside a solve leaves these model counters as they are and reports no
  // progress, neither here nor at the end.
  if (model->insideSolve == 0) {
    model->genPercent = 0.0;
    model->numNlpCols = 0;
    model->genNonzTotal = 0;
    model->genNonzNl = 0;
    model->numNlpRows = 0;
    if (progress_stop(model, kLocStart) != QVERR_OK) return QVERR_INTERRUPT;
  }

  // The constraint buffer keeps one slot beyond its rows for the end sentinel.
  if (m >= INT32_MAX) return QVERR_NO_MEMORY;
  loadnlp_clear_code_buffer(&d->objective);
  loadnlp_clear_code_buffer(&d->constraints);
  if (loadnlp_size_code_buffer_rows(&d->objective, nObjs) != QVERR_OK ||
      loadnlp_size_code_buffer_rows(&d->constraints, m + 1) != QVERR_OK)
    return QVERR_NO_MEMORY;
  if (allocate_variables(&d->variables, n) != QVERR_OK) return QVERR_NO_MEMORY;
  mem_release(&d->numbers.values);
  // The table is marked empty before the allocation and capacity is raised only after it succeeds,
  // so a failure leaves no capacity without memory behind it.
  d->numbers.count = 0;
  d->numbers.capacity = 0;
  d->numbers.added = 0;
  if (mem_calloc_doubles(&d->numbers.values, kNumberRoom, kSrc, __LINE__) != QVERR_OK)
    return QVERR_NO_MEMORY;
  d->numbers.capacity = kNumberRoom;

  double bigM = 0.0;
  double delta = 0.0;
  int rc = QVgetModelDouParameter(model, QV_DPARAM_MIP_LBIGM, &bigM);
  if (rc == QVERR_OK) rc = QVgetModelDouParameter(model, QV_DPARAM_MIP_DELTA, &delta);
  if (rc != QVERR_OK) return rc;
  loadnlp_set_lin_constants(d, bigM, delta);

  if (loadnlp_new_work_lists(d) != QVERR_OK || executenlp_init_node_pool(d, n) != QVERR_OK)
    return QVERR_NO_MEMORY;

  VariableTable* v = &d->variables;
  // Each caller array may be null, and its default is then used for every column. Values are
  // copied one by one, so the input does not depend on the caller's arrays after the open. Equal
  // bounds pass and fix the column; a lower bound of 2 with an upper bound of 1 ends the open with
  // QVERR_INSTRUCT_BOUNDS.
  for (int32_t j = 0; j < n; ++j) {
    v->map[j] = map != nullptr ? map[j] : 0;
    v->lower[j] = lower != nullptr ? lower[j] : -MODEL_NUMBER_INFINITY;
    v->upper[j] = upper != nullptr ? upper[j] : MODEL_NUMBER_INFINITY;
    v->start[j] = start != nullptr ? start[j] : 0.0;
    if (v->lower[j] > v->upper[j]) return QVERR_INSTRUCT_BOUNDS;
  }
  for (int32_t j = 0; j < n; ++j) {
    v->types[j] = types != nullptr ? types[j] : 'C';
    if (v->types[j] == 'B' || v->types[j] == 'I') ++v->integerCount;
  }

  // Stays 0 while rows are being collected, except during the classification in
  // classify_caller_row.
  model->instrLoaded = 0;
  d->errorRow = INSTR_NO_ERROR_ROW;
  d->allQuadratic = 0;
  d->collectQuadratic = 0;
  d->constantColumn = -1;
  if (loadnlp_new_class_lists(d, nObjs, m, n) != QVERR_OK) return QVERR_NO_MEMORY;
  d->chainHead = 0;

  if (model->callback != nullptr && model->insideSolve == 0 &&
      progress_stop(model, kLocEnd) != QVERR_OK)
    return QVERR_INTERRUPT;
  return QVERR_OK;
}

// ------------------------------------------------------------------ numbers

int add_numbers(QuorvModel* model, int32_t k, const double* values, int32_t* indices) {
  NumberTable* t = &model->instr->numbers;
  for (int32_t i = 0; i < k; ++i) {
    // One slot beyond the stored numbers is kept free: with capacity 100 the table grows to 200
    // when count is 99, before the 100th number goes in. The doubling is done in 64 bits so that
    // it can be compared with INT32_MAX before it is narrowed.
    if (t->count + 1 >= t->capacity) {
      const int64_t grown = 2 * static_cast<int64_t>(std::max(t->capacity, 1));
      if (grown > INT32_MAX) return QVERR_NO_MEMORY;
      if (mem_realloc_doubles(&t->values, grown, kSrc, __LINE__) != QVERR_OK)
        return QVERR_NO_MEMORY;
      t->capacity = static_cast<int32_t>(grown);
    }
    // The index is the position in the whole table, counted from 0 across calls. If 5 numbers are
    // stored, a call adding 2 reports 5 and 6.
    if (indices != nullptr) indices[i] = t->count;
    ++t->added;
    t->values[t->count++] = values[i];
  }
  return QVERR_OK;
}

// ------------------------------------------------------------------ rows

// Classifies row `row` of the list over the caller's words. The words are
// the buffer's only for the length of the call.
int classify_caller_row(QuorvModel* model, int32_t list, int32_t row, int32_t length,
                        const int32_t* code) {
  InstructionData* d = model->instr;
  CodeBuffer* b = list == LOADNLP_LIST_OBJECTIVE ? &d->objective : &d->constraints;
  // Words of earlier rows are not kept, so each row's code starts at word 0 of the caller's own
  // list.
  b->start[row] = 0;
  b->end[row] = length;
  b->length[row] = length;
  b->words = const_cast<int32_t*>(code);  // read only
  b->wordCount = length;

  // The callers raise rowCount before coming here, so the current row counts as done. With 1
  // objective and 3 constraints, the first row added reports 100 * 1 / 4 = 25 percent.
  const int32_t rowsTotal = d->objective.rowCapacity + rows_expected(d);
  const int32_t rowsDone = d->objective.rowCount + d->constraints.rowCount;
  const double progress = 100.0 * rowsDone / std::max(rowsTotal, 1);

  model->instrLoaded = 1;
  int rc = loadnlp_classify_row(model, list, row, progress);
  model->instrLoaded = 0;
  // Drops the borrowed pointer, so that nothing later reads or frees the caller's list through the
  // buffer.
  b->words = nullptr;
  b->wordCount = 0;
  // A domain error in a row's constants is reported as the loaders do.
  return rc == DOMAIN_ERROR ? QVERR_NUMERIC : rc;
}

int add_objective(QuorvModel* model, int32_t sense, int32_t length, const int32_t* code,
                  int32_t* index) {
  InstructionData* d = model->instr;
  CodeBuffer* b = &d->objective;
  // The open accepts exactly one objective, so a second one is refused here once the first has
  // been kept.
  if (b->rowCount >= b->rowCapacity) return QVERR_INSTRUCT_COUNT;
  const int32_t row = b->rowCount;
  if (sense != 1 && sense != -1) return QVERR_OBJSENSE;
  // The sense is stored as a row kind, 1 as 'L' and -1 as 'G'; build_model translates it back for
  // the LP load.
  b->kind[row] = sense == 1 ? 'L' : 'G';
  ++b->rowCount;

  // Marks where this row's terms will begin, which is what the rollback needs to remove them and
  // no others.
  const int32_t firstTerm = d->objTermCount;
  int rc = classify_caller_row(model, LOADNLP_LIST_OBJECTIVE, row, length, code);
  // A row can be classified without error and still be nonlinear, so the count needs its own test.
  if (rc == QVERR_OK && d->objNonlinearCount >= 1) rc = QVERR_NOT_LINEAR;
  if (rc != QVERR_OK) {
    // The refused row is taken back whole, so its slot stays free.
    loadnlp_drop_row_terms(model, LOADNLP_LIST_OBJECTIVE, row, firstTerm);
    --b->rowCount;
    return rc;
  }
  // The classification keeps minus the constant; the objective keeps its own.
  d->objConstant.items[row] = -d->objConstant.items[row];
  if (index != nullptr) *index = row;
  return QVERR_OK;
}

int add_constraint(QuorvModel* model, char type, int32_t length, const int32_t* code,
                   int32_t* index) {
  InstructionData* d = model->instr;
  CodeBuffer* b = &d->constraints;
  // The buffer has one slot more than the rows allowed: opened for 3 constraints it has room for
  // 4, and a fourth constraint is still refused.
  if (b->rowCount >= rows_expected(d)) return QVERR_INSTRUCT_COUNT;
  const int32_t row = b->rowCount;
  // Checked before anything is changed, so a bad type leaves nothing to undo.
  if (type != 'G' && type != 'E' && type != 'L' && type != 'N') return QVERR_CONSTRAINT_TYPE;
  b->kind[row] = type;
  ++b->rowCount;

  const int32_t firstTerm = d->conEntryCount;
  int rc = classify_caller_row(model, LOADNLP_LIST_CONSTRAINTS, row, length, code);
  if (rc == QVERR_OK && d->conNonlinearCount >= 1) rc = QVERR_NOT_LINEAR;
  if (rc != QVERR_OK) {
    loadnlp_drop_row_terms(model, LOADNLP_LIST_CONSTRAINTS, row, firstTerm);
    --b->rowCount;
    return rc;
  }
  if (index != nullptr) *index = row;
  return QVERR_OK;
}

// ------------------------------------------------------------------ build

// Returns 0, or the code; *loaded tells whether the model got LP data.
int build_model(QuorvModel* model, bool* loaded) {
  InstructionData* d = model->instr;
  const int32_t m = rows_expected(d);
  const int32_t n = d->variables.count;
  // Every row announced at the open must have arrived. If 3 constraints were announced and 2
  // added, the build fails, and the input is then closed rather than kept open for the third.
  if (d->objective.rowCount != 1 || d->constraints.rowCount != m || d->collectQuadratic != 0 ||
      d->objNonlinearCount > 0 || d->conNonlinearCount > 0)
    return QVERR_INCONSISTENT;

  int rc = loadnlp_group_objective(d, n);
  if (rc != QVERR_OK) return rc;
  if (model->insideSolve == 0 && progress_stop(model, kLocEnd) != QVERR_OK)
    return QVERR_INTERRUPT;
  rc = loadnlp_group_matrix(d, n);
  if (rc != QVERR_OK) return rc;
  if (model->insideSolve == 0 && progress_stop(model, kLocEnd) != QVERR_OK)
    return QVERR_INTERRUPT;
  std::memcpy(d->constraints.rowValue, d->rhs.items, sizeof(double) * static_cast<size_t>(m));

  int32_t sense = 0;
  if (d->objective.kind[0] == 'L')
    sense = 1;
  else if (d->objective.kind[0] == 'G')
    sense = -1;
  else
    return QVERR_OBJSENSE;

  // The LP load takes a start for every column: the columns before the
  // first entry, which the grouping marks -1, start at 0.
  int32_t* starts = d->columnCount.items;
  // Writes n + 1 starts, reusing the columnCount array as storage. Column starts of -1, -1, 0, 2
  // become 0, 0, 0, 2, so the first two columns are empty.
  for (int32_t j = 0; j <= n; ++j) starts[j] = std::max(d->conColStart.items[j], 0);

  // A failed LP load resets the model, instruction data included.
  rc = QVloadLPData(model, m, n, sense, d->objConstant.items[0], d->objDense.items, d->rhs.items,
                    d->constraints.kind, d->conEntryCount, starts, nullptr, d->conValue.items,
                    d->conRow.items, d->variables.lower, d->variables.upper);
  // The loaded flag is still false at this point, so QVbuildLRWModel does not reset the model a
  // second time.
  if (rc != QVERR_OK) return rc;
  *loaded = true;
  loadnlp_coefficient_statistics(model, starts);

  VariableTable* v = &d->variables;
  // Only a column with bounds 0 and 1 is passed on as binary. A 'B' column with bounds 0 and 5
  // becomes 'I' and keeps its range.
  for (int32_t j = 0; j < n; ++j)
    if (v->types[j] == 'B' && (v->lower[j] != 0.0 || v->upper[j] != 1.0)) v->types[j] = 'I';
  rc = QVloadVarType(model, v->types);
  if (rc != QVERR_OK) return rc;

  if (model->callback != nullptr && model->insideSolve == 0 &&
      progress_stop(model, kLocEnd) != QVERR_OK)
    return QVERR_INTERRUPT;
  return QVERR_OK;
}

}  // namespace

// Accepts a null model, and also one whose instruction data is already gone, as after a failed LP
// load; the flags are cleared in that case too.
void rowinput_close(QuorvModel* model) {
  if (model == nullptr) return;
  if (model->instr != nullptr) {
    // The words may still point at a caller's list.
    model->instr->objective.words = nullptr;
    model->instr->constraints.words = nullptr;
    loadnlp_free_instruction_data(&model->instr);
  }
  model->instrLoaded = 0;
  model->rowWiseOpen = 0;
}

extern "C" {

QV_API int QVloadLPInstRowWise(QuorvModel* pModel, int nCons, int nObjs, int nVars,
                               const char* pachVarTypes, const int* panVarMap,
                               const double* padX0, const double* padL, const double* padU) {
  if (pModel == nullptr) return QVERR_NULL_POINTER;
  if (holds_data(pModel)) return QVERR_ALREADY_LOADED;
  // Guarantees at least one row and one column to all later steps.
  if (nObjs != 1 || nCons < 1 || nVars < 1) return QVERR_INSTRUCT_COUNT;
  const int rc = api_guarded([&] {
    return open_input(pModel, nCons, nObjs, nVars, pachVarTypes, panVarMap, padX0, padL, padU);
  });
  if (rc != QVERR_OK) {
    rowinput_close(pModel);
    return rc;
  }
  // Set last, so the row calls are refused until the input is complete.
  pModel->rowWiseOpen = 1;
  return QVERR_OK;
}

QV_API int QVaddLRWNumbers(QuorvModel* pModel, int nNumbers, const double* padNumbers,
                           int* panIndices) {
  int rc = check_open(pModel);
  if (rc != QVERR_OK) return rc;
  if (nNumbers < 1) return QVERR_INSTRUCT_COUNT;
  if (padNumbers == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return add_numbers(pModel, nNumbers, padNumbers, panIndices); });
}

QV_API int QVaddLRWobjective(QuorvModel* pModel, int nSense, int nLength, const int* panCode,
                             int* piIndex) {
  int rc = check_open(pModel);
  if (rc != QVERR_OK) return rc;
  if (nLength < 1) return QVERR_INSTRUCT_COUNT;
  if (panCode == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return add_objective(pModel, nSense, nLength, panCode, piIndex); });
}

QV_API int QVaddLRWconstraint(QuorvModel* pModel, char chType, int nLength, const int* panCode,
                              int* piIndex) {
  int rc = check_open(pModel);
  if (rc != QVERR_OK) return rc;
  if (nLength < 1) return QVERR_INSTRUCT_COUNT;
  if (panCode == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return add_constraint(pModel, chType, nLength, panCode, piIndex); });
}

QV_API int QVbuildLRWModel(QuorvModel* pModel) {
  int rc = check_open(pModel);
  if (rc != QVERR_OK) return rc;
  bool loaded = false;
  rc = api_guarded([&] { return build_model(pModel, &loaded); });
  // The term lists are needed no more, whatever the outcome.
  if (pModel->instr != nullptr) loadnlp_free_class_lists(pModel->instr);
  if (rc != QVERR_OK) {
    // A failed build leaves the model empty.
    rowinput_close(pModel);
    // Closing the input does not remove LP data that was already loaded. If the variable types are
    // refused or the final progress report interrupts, the model must therefore be reset as well.
    if (loaded) model_reset(pModel);
    return rc;
  }
  // Only the flag falls after a successful build; the instruction data itself stays with the
  // model.
  pModel->rowWiseOpen = 0;
  return QVERR_OK;
}

}  // extern "C"
