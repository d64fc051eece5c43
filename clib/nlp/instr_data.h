// The instruction data of a model: its instruction lists in two code buffers
// (objective and constraints), the number table and string list the lists
// refer to, the variable table, the constants of linearization, and the work
// lists of the loaders (row classification) and of the interpreter (stacks,
// node pool, Taylor vectors, tape). One record per model, reached through
// QuorvModel::instr; every list and array below is owned by the record.
#pragma once

#include <cstdint>

#include "clib/base/mem.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "instr_codes.h"

struct QuorvModel;
struct DevhescalProgram;

// ---------------------------------------------------------------------------
// Growable lists

// A list that grows by doubling. `count` belongs to the owner: some owners
// keep the number of items in use there, most keep it in a counter of the
// instruction data and leave it 0.
template <typename T>
struct GrowArray {
  int32_t capacity;
  int32_t count;
  T* items;
};
using IntList = GrowArray<int32_t>;
using DoubleList = GrowArray<double>;

// Capacity the loaders give to a new work list.
constexpr int32_t INSTR_LIST_INITIAL = 100;

// Makes `a` an empty list with room for `capacity` zeroed items (an old
// array is released first; count becomes 0). 0 or 2001 (the list is then
// empty, capacity 0).
template <typename T>
int growarray_create(GrowArray<T>* a, int32_t capacity) {
  mem_release(&a->items);
  a->capacity = 0;
  a->count = 0;
  if (capacity <= 0) return QVERR_OK;
  if (mem_calloc(&a->items, capacity) != QVERR_OK) return QVERR_NO_MEMORY;
  a->capacity = capacity;
  return QVERR_OK;
}

// Makes room for at least `needed` items by doubling the capacity (from at
// least 1); new items are zeroed. The items kept are unchanged. 0 or 2001
// (the list is then unchanged).
template <typename T>
int growarray_reserve(GrowArray<T>* a, int64_t needed) {
  if (needed <= a->capacity) return QVERR_OK;
  int64_t cap = a->capacity > 0 ? a->capacity : 1;
  while (cap < needed) cap *= 2;
  if (cap > INT32_MAX) cap = INT32_MAX;
  if (cap < needed) return QVERR_NO_MEMORY;
  T* grown = a->items;
  if (mem_realloc(&grown, cap) != QVERR_OK) return QVERR_NO_MEMORY;
  for (int64_t i = a->capacity; i < cap; ++i) grown[i] = T{};
  a->items = grown;
  a->capacity = static_cast<int32_t>(cap);
  return QVERR_OK;
}

// Releases the items and empties the list.
template <typename T>
void growarray_free(GrowArray<T>* a) {
  mem_release(&a->items);
  a->capacity = 0;
  a->count = 0;
}

// ---------------------------------------------------------------------------
// Tables

// The numbers that EP_PUSH_NUM and EP_VPUSH_NUM operands index.
struct NumberTable {
  int32_t count;
  int32_t capacity;  // at least 1 once a load has set it up
  int32_t added;     // appended by the row-wise input since it was opened
  double* values;
};

struct StringEntry {
  int32_t index;  // position in loading order
  char* text;     // the entry's own copy
};

// The strings that EP_PUSH_STR and EP_VPUSH_STR operands index. Once built,
// every string has an ordinal value: equal texts equal values, a text that
// sorts later a larger value.
struct StringList {
  int32_t count;
  int32_t capacity;
  int32_t reserved;      // 0
  StringEntry* entries;  // sorted by text once built; null after the entries are deleted
  double* values;        // per loading position: ordinal value
  int32_t* ranks;        // per loading position: position in sorted order
};

// The reserved numbers -1 .. -5 of the lists, in this order.
enum LinConstantIndex : int32_t {
  LINCONST_BIGM = 0,      // QV_DPARAM_MIP_LBIGM
  LINCONST_DELTA = 1,     // QV_DPARAM_MIP_DELTA
  LINCONST_INFINITY = 2,  // 1e30: the value of an undefined result
  LINCONST_SLOPE = 3,     // 1e15: derivative factor at a singular point
  LINCONST_ZERO_TOL = 4,  // 5e-15: magnitudes below count as zero
  LINCONST_COUNT = 5,
};
struct LinearizationConstants {
  double value[LINCONST_COUNT];
};
constexpr double LINCONST_SLOPE_VALUE = 1e15;
constexpr double LINCONST_ZERO_TOL_VALUE = 5e-15;

// One entry per column of the instruction model.
struct VariableTable {
  int32_t count;
  int32_t capacity;
  int32_t integerCount;  // entries of type 'B' or 'I'
  int32_t serial;        // auxiliary columns added by linearization
  int32_t* map;          // caller's per-column integer, or minus an auxiliary's serial
  double* lower;         // -1e30 when none is given
  double* upper;         // +1e30 when none is given
  double* start;
  double* work;  // per-column array of the evaluation routines; released at a reset
  char* types;   // 'C', 'B' or 'I'
  double* lowerCopy;  // optional copies of the bounds kept by the evaluation routines
  double* upperCopy;
};

// ---------------------------------------------------------------------------
// Derivative tensors

// One buffer of rowLength places per stack slot: state, value, gradient,
// packed lower-triangle Hessian and packed third derivatives over the local
// variables of the row being differentiated (devhescal_dstore.h).
struct DerivativeStore {
  int32_t slotCount;
  int32_t rowLength;     // places of every buffer (never shrinks)
  int32_t activeLength;  // places the current evaluation uses (<= rowLength)
  int32_t order;         // derivative order the operator updates compute
  int32_t dirty;         // places outside the slots' chains may be non-zero
  double** rows;
};

// Cached constant Hessians of quadratic rows: slot 0 the objective, slot
// r + 1 constraint r; a buffer laid out like a derivative-store row cut
// after the Hessian.
struct QuadCache {
  int32_t slotCount;
  int32_t longest;
  double** slots;
};

// ---------------------------------------------------------------------------
// Code buffers

constexpr int32_t CODEBUF_AUX_ARRAYS = 6;
// The per-row arrays among `aux`: the row flag bits of the reformulation and
// the relaxation, and the per-row work integer (a rewritten row's source + 2).
constexpr int32_t CODEBUF_ROW_FLAGS = 0;
constexpr int32_t CODEBUF_ROW_WORK = 1;

// The rows of one family (objective or constraints) and their lists. Row r's
// list is words[start[r] .. end[r] - 1].
struct CodeBuffer {
  int32_t rowCount;
  int32_t rowCapacity;  // p for the objective; m + 1 for the constraints (end sentinel)
  int32_t rowsAdded;    // rows opened since the last reset
  int32_t wordCount;
  int32_t wordCapacity;
  int32_t noOpCount;   // words blanked to EP_NO_OP by the linearization builders
  int32_t markers[2];  // -1 at creation and after a clear; set by the global optimizer
  int32_t* start;      // [rowCapacity + 1]
  int32_t* end;        // [rowCapacity + 1]
  int32_t* words;      // [wordCapacity]; may refer to a caller's array during a load
  int32_t* length;     // [rowCapacity + 1]
  char* kind;          // [rowCapacity + 1]: 'L'/'G' objective, 'E','G','L','N' constraints
  int32_t* nonlinear;  // [rowCapacity]: row class (list check: 1 when nonlinear)
  double* rowValue;    // [rowCapacity + 1]: right-hand sides after the row-wise build
  int32_t* lnzMap;     // [rowCapacity]: entry of the model's linearization map
  int32_t* aux[CODEBUF_AUX_ARRAYS];  // [rowCapacity]: linearization and relaxation
};

// ---------------------------------------------------------------------------
// The record

struct InstructionData {
  CodeBuffer objective;
  CodeBuffer constraints;
  NumberTable numbers;
  StringList strings;
  LinearizationConstants linConstants;
  VariableTable variables;

  // Interpreter stacks (one item per stack entry): interval lower, interval
  // upper, value, derivative (tape partials in the tape submode).
  DoubleList scratchReals[4];
  // Derivative tensors of the stack entries (Taylor kind) and the cached
  // Hessians of quadratic rows.
  DerivativeStore derivStore;
  QuadCache quadCache;
  // Interpreter stacks: error count, string mark, linear chain head,
  // quadratic chain head or tape reference.
  IntList scratchInts[4];

  // Node pool of the column chains (parallel by node number).
  DoubleList chainCoef;
  IntList chainMark;
  IntList chainColumn;
  IntList chainNext;

  // Classification lists of the loaders.
  IntList objRowIndex;    // [p]
  IntList conRowIndex;    // [m]
  IntList columnCount;    // [n + 1]
  IntList nonlinearSeen;  // [n]
  IntList conColStart;    // [n + 1], -1 for a column without entries
  IntList conRow;
  IntList conNonlinear;
  IntList objColStart;  // [n + 1], -1 for a column without a term
  IntList objColumn;
  IntList objNonlinear;
  DoubleList conValue;
  DoubleList objValue;
  DoubleList objDense;     // [n]
  DoubleList rhs;          // [m]: minus each row's constant
  DoubleList objConstant;  // [p]

  // Nonlinear structure handed to QVloadNLPData.
  IntList nlpColStart;
  IntList nlpRow;
  IntList nlpColCount;
  IntList nlpObjColumns;

  IntList linearzLists[4];  // work lists of linearization

  // Quadratic terms: row (-1 objective), the two columns, the coefficient.
  IntList qcRow;
  IntList qcCol1;
  IntList qcCol2;
  IntList qcAux;
  DoubleList qcValue;

  IntList relaxLists[4];  // work lists of relaxation

  // The compiled lists a running local solve lends (devhescal_program.h);
  // null outside a solve.
  DevhescalProgram* program;

  int32_t chainHead;          // -1 at creation, 0 before a rows pass
  int32_t qcCount;
  int32_t constantColumn;     // -1, or n while quadratic terms are collected
  int32_t collectQuadratic;
  int32_t allQuadratic;
  int32_t objNonlinearCount;  // (column, objective row) pairs occurring nonlinearly
  int32_t conNonlinearCount;  // (column, constraint row) pairs occurring nonlinearly
  int32_t objTermCount;
  int32_t conEntryCount;
  int32_t errorRow;           // -1 objective, i constraint i, -2 no error
  int32_t funcEvalCount;
  int32_t gradEvalCount;
  int32_t hessEvalCount;      // Hessian entries evaluated
  int32_t nodeFreeHead;       // free list of the node pool, -1 when empty
  int32_t rowVarsOwner;       // row whose variables rowVars holds: 0 objective,
                              // r + 1 constraint r, -2 none, -3 a given range
  Timestamp loadStart;        // processor time at the start of the current load

  // Taylor kind: column-to-local map (one per column, -1 outside the row),
  // the row's local column list (count in `count`), the result vector.
  IntList localIndex;
  IntList rowVars;
  DoubleList tensorResult;
  // Per-row lists of the derivative routines, rebuilt after every load:
  // the columns occurring nonlinearly in the objective (nlVars[0 ..
  // nlRowStart[0])) and in constraint r (nlVars[nlRowStart[r] ..
  // nlRowStart[r + 1])), each in increasing column order; and the linked
  // lists of each row's linear terms in the model's LP data (linHead[0] the
  // objective, linHead[r + 1] constraint r; 1-based nodes: node j + 1 is
  // the objective coefficient of column j, node numCols + k + 1 nonzero k
  // of the matrix; a node number <= 0 ends a list).
  IntList nlVars;
  IntList nlRowStart;
  IntList linHead;
  IntList linNext;
  IntList linColumn;
  // Tape: link of each tape position (the partials are scratchReals[3]).
  IntList tapeLinks;
  // Opcodes of nonlinear steps met in the model (a set: `count` in use).
  IntList opcodesInUse;

  // The global search's analysis of the lists (gopbbman_operator_kinds):
  // per variable how often the lists push it, the row that defines it (-1
  // none) and that row's operator (0 none), and the operator kind of an
  // operand of a power, logarithm, normal-distribution or IF row; per
  // constraint row its operator. Empty until the analysis runs.
  IntList varUseCount;
  IntList varDefRow;
  IntList varDefOperator;
  IntList varOperatorKind;
  IntList rowOperator;
};

// Creation values of the record's scalar words.
constexpr int32_t INSTR_NO_ERROR_ROW = -2;
constexpr int32_t INSTR_NO_ROW_VARS = -2;
// rowVarsOwner of a range's variables set by the caller for the range's
// next Taylor evaluations (devhescal_give_range_vars).
constexpr int32_t INSTR_GIVEN_RANGE_VARS = -3;

// ---------------------------------------------------------------------------
// Record lifecycle

// Creates the model's record when it has none (a second call succeeds at
// once): every list empty, every count 0, chainHead, constantColumn,
// nodeFreeHead and the buffers' markers -1, rowVarsOwner and errorRow -2.
// 0 or 2001 (nothing is left behind then).
int loadnlp_new_instruction_data(QuorvModel* model);

// Releases every array, list and sub-record and the record itself, and nulls
// the pointer; a null pointer is left alone. Returns 0. The caller nulls a
// buffer's `words` first when it refers to an array the record does not own.
int loadnlp_free_instruction_data(InstructionData** data);

// Before the loaders build LP data again: releases the model's solutions,
// solver work, name tables, cut pool and LP, QC, cone and NLP arrays and
// empties its counts; in the record it clears the classification counters,
// zeroes every per-row array of both buffers from `nonlinear` on, releases
// `nonlinearSeen` and the variables' `work`, and releases the model's
// linearization maps and sorted column list. Lists, numbers, strings and
// variables survive. 0, 2010 for a null model.
int loadnlp_reset_model_data(QuorvModel* model);

// Creates a stand-alone buffer (when *buffer is null) with rowCapacity n and
// wordCapacity 10 n, counts 0. 0 or 2001 (nothing left behind).
int loadnlp_new_code_buffer(CodeBuffer** buffer, int32_t n);
// Releases a stand-alone buffer and nulls the pointer. Returns 0.
int loadnlp_free_code_buffer(CodeBuffer** buffer);

// (Re)sizes the per-row arrays of a buffer to rowCapacity rows (start, end,
// length, kind and rowValue with one more slot; nonlinear, lnzMap and the
// first aux array), zeroed, and sets rowCapacity. 0 or 2001.
int loadnlp_size_code_buffer_rows(CodeBuffer* buffer, int32_t rowCapacity);
// (Re)allocates the buffer's own words array with wordCapacity words
// (zeroed). The caller nulls a borrowed `words` first. 0 or 2001.
int loadnlp_size_code_buffer_words(CodeBuffer* buffer, int32_t wordCapacity);
// Releases every array of a buffer (also `words`) and clears its counts;
// markers go back to -1.
void loadnlp_clear_code_buffer(CodeBuffer* buffer);

// The interpreter's work lists: the four double and four int stack lists
// with capacity 100 each, and the opcode set. 0 or 2001.
int loadnlp_new_work_lists(InstructionData* data);

// The classification lists for p objective rows, m constraint rows and n
// columns (sized lists as the record lists them, the others capacity 100),
// and the quadratic term lists. Counters are cleared. 0 or 2001.
int loadnlp_new_class_lists(InstructionData* data, int32_t p, int32_t m, int32_t n);
// Releases the classification lists and the quadratic term lists.
void loadnlp_free_class_lists(InstructionData* data);

// Sets the five reserved numbers: big-M and delta as given, then 1e30,
// 1e15 and 5e-15.
void loadnlp_set_lin_constants(InstructionData* data, double bigM, double delta);

// ---------------------------------------------------------------------------
// List check

// Checks one row's list words[0 .. length - 1] (length >= 0): opcodes,
// operand words, columns below numCols, counts and lookup modes, stack
// balance with exactly one value at the end. EP_USRCOD with the renumbering
// marker is overwritten by two EP_NO_OP words and every later EP_PUSH_NUM
// operand is increased by numberBase (the list is changed in place).
// *nonlinear (may be null) is set to 1 when the final value is nonlinear,
// else 0. 0, 2065 for a malformed list, 2001.
int loadnlp_check_list(int32_t* words, int32_t length, int32_t numCols, int32_t numberBase,
                       int32_t* nonlinear);

// Checks `rows` rows in order whose lists lie in code[0 .. codeLength - 1]
// at start[r] with length[r] words. A row whose words do not lie inside the
// array (negative start or length, or start + length beyond codeLength) is
// refused with 2065 before any of its words is read. nonlinearOut (may be
// null) receives each row's flag; *anyNonlinear (may be null) is set to 1
// when some row is nonlinear. On failure *failedRow (may be null) receives
// the row. 0, 2065, 2001, 2010 for a null array when rows > 0.
int loadnlp_check_rows(int32_t* code, int64_t codeLength, int32_t rows, const int32_t* start,
                       const int32_t* length, int32_t numCols, int32_t numberBase,
                       int32_t* nonlinearOut, int32_t* anyNonlinear, int32_t* failedRow);

// Checks the lists held in the record's two buffers (objective rows first),
// each row against its buffer's words and wordCount, writes each row's flag
// into the buffer's `nonlinear` array and records a failing row in
// `errorRow` (-1 objective, i constraint i). 0, 2065, 2001, 2010 when a
// buffer has rows but no words or per-row arrays.
int loadnlp_check_buffers(InstructionData* data, int32_t numberBase, int32_t* anyNonlinear);

// ---------------------------------------------------------------------------
// Strings (the public calls are in quorv.h)

// Sorts the strings and assigns their ordinal values (the build step of
// the loaders); sets the model's string state to 1 when the list has
// strings. 0, 2010, 2030, 2059.
int loadnlp_build_strings(QuorvModel* model);

// Makes the list k strings without texts whose values are the given ones and
// marks it built. A null values array does nothing. 0, 2010, 2001.
int loadnlp_set_string_values(QuorvModel* model, int32_t k, const double* values);

// Whether an operator may take its operands: 0 allowed, -1 not. Two strings
// only for the six comparisons; a string and a number never.
int loadnlp_string_operand_rule(int32_t firstIsString, int32_t secondIsString, int32_t opcode);
