// The instruction interpreter: a stack machine that walks the words of one
// row's instruction list (or a range of words of a list) once and evaluates
// it at a point, with a derivative along one column, a reverse-mode tape for
// the whole gradient, an enclosing interval over a box, or a structural
// analysis of how the row depends on the columns.
//
// The stack is a set of parallel lists of the model's InstructionData, one
// item per entry (entry 0 deepest):
//   scratchReals[0], [1]  interval lower and upper bound
//   scratchReals[2]       value (analysis kind: the constant part)
//   scratchReals[3]       derivative along the column (forward submode);
//                         the tape's partials in the tape submode
//   scratchInts[0]        error count
//   scratchInts[1]        string mark: 0 number, 1 string, -1 illegal mix
//   scratchInts[2]        linear chain head (analysis kind)
//   scratchInts[3]        quadratic chain head (analysis kind) or tape
//                         reference (tape submode)
// The lists survive from one evaluation to the next; every push writes the
// fields its kind uses.
//
// Chains are lists of nodes of the node pool (chainCoef, chainMark,
// chainColumn, chainNext of the instruction data) ordered by strictly
// decreasing column. In a linear chain a node with mark 0 holds the entry's
// coefficient of that column; a mark of 1 or more says the column enters
// nonlinearly (the coefficient then is 1.0 and has no meaning). In a
// quadratic chain a first-level node's mark heads a second-level chain: the
// pair (first-level column, second-level column) with the second-level
// coefficient is one term of the entry's quadratic form, column -1 standing
// for the constant 1. A pair may occur in both orders; its terms add.
#pragma once

#include <cstdint>

#include "instr_data.h"

struct QuorvModel;

// Evaluation kinds.
inline constexpr int32_t EXEC_KIND_NONE = -1;     // the interval alone
inline constexpr int32_t EXEC_KIND_ANALYSIS = 0;  // constant part, chains, row marks
inline constexpr int32_t EXEC_KIND_VALUE = 1;
inline constexpr int32_t EXEC_KIND_DERIV = 2;   // forward derivative or tape
inline constexpr int32_t EXEC_KIND_TAYLOR = 3;  // value and Taylor vector

// Derivative submodes of the derivative kind.
inline constexpr int32_t EXEC_SUBMODE_FORWARD = 0;
inline constexpr int32_t EXEC_SUBMODE_TAPE = 1;

// Interval flag values.
inline constexpr int32_t EXEC_INTERVAL_ON = 1;
inline constexpr int32_t EXEC_INTERVAL_OFF = -1;

// Tape references of a stack entry other than a column.
inline constexpr int32_t EXEC_TAPE_RESULT = -1;
inline constexpr int32_t EXEC_TAPE_CONSTANT = -2;

// Row classes written by the analysis kind into a buffer's `nonlinear`
// array.
inline constexpr int32_t EXEC_CLASS_LINEAR = 0;
inline constexpr int32_t EXEC_CLASS_NONLINEAR = 1;   // without quadratic tracking
inline constexpr int32_t EXEC_CLASS_QUADRATIC = 2;   // constant Hessian, may be cached
inline constexpr int32_t EXEC_CLASS_GENERAL = 3;     // nonlinear, not quadratic

// Value of the QV_IPARAM_GOP_OPT_MODE parameter that switches on the full
// infinity clamp of the interval bounds (its negative a reduced one).
inline constexpr int32_t EXEC_CLAMP_MODE = 2;

// Smallest size of the node pool.
inline constexpr int32_t EXEC_NODE_POOL_MIN = 1000;

// Per-call state of an evaluation, handed to the steps.
struct ExecContext {
  QuorvModel* model;
  InstructionData* data;
  CodeBuffer* buffer;  // the selected list
  int32_t list;        // 0 objective, 1 constraints
  int32_t kind;        // EXEC_KIND_*
  int32_t submode;     // EXEC_SUBMODE_*
  int32_t interval;    // EXEC_INTERVAL_ON or _OFF
  int32_t column;      // derivative column (forward submode)
  int32_t numCols;     // columns of the instruction model
  int32_t top;         // index of the top entry, -1 when empty
  int32_t ip;          // the word being executed
  int32_t from;        // range [from, to) of words
  int32_t to;
  int32_t rowNonlinear;  // N: the result is nonlinear in some column
  int32_t rowQuadratic;  // Q: the nonlinear part is products of two linear forms
  int32_t stepFlag;      // F: merges of this step mark their columns nonlinear
  int32_t tapeCounter;   // last tape position written, -1 for none
  int32_t quadTracking;  // QV_IPARAM_NLP_QUADCHK nonzero
  int32_t powerSearch;   // mode -3: the power bound search is wanted
  int32_t pendingCode;   // a code set by a step that lets the loop finish its turn
  int32_t order;         // Taylor kind: the derivative order asked for
  int32_t taylorHit;     // Taylor kind: the row's Hessian comes from the cache
  const double* x;
  const double* lower;
  const double* upper;
  double* tempBuffer;  // scratch of some n-ary steps, freed at every exit
};

// ---- Stack fields (the lists may move when they grow: fetch after growth)

inline double& exec_lower(InstructionData* d, int32_t i) { return d->scratchReals[0].items[i]; }
inline double& exec_upper(InstructionData* d, int32_t i) { return d->scratchReals[1].items[i]; }
inline double& exec_value(InstructionData* d, int32_t i) { return d->scratchReals[2].items[i]; }
inline double& exec_deriv(InstructionData* d, int32_t i) { return d->scratchReals[3].items[i]; }
inline int32_t& exec_errors(InstructionData* d, int32_t i) { return d->scratchInts[0].items[i]; }
inline int32_t& exec_string(InstructionData* d, int32_t i) { return d->scratchInts[1].items[i]; }
inline int32_t& exec_linear(InstructionData* d, int32_t i) { return d->scratchInts[2].items[i]; }
inline int32_t& exec_quad(InstructionData* d, int32_t i) { return d->scratchInts[3].items[i]; }
inline int32_t& exec_tape_ref(InstructionData* d, int32_t i) { return d->scratchInts[3].items[i]; }

// The number of columns that column operands may name.
int32_t executenlp_column_count(const InstructionData* data);

// ---- Support routines (executenlp_support.cpp)

// Makes room for entry top + 2 in every stack the evaluation uses (doubling):
// the value list always, the derivative list for dk > 1, error counts and
// string marks for dk >= 0, linear chain heads for dk 0 and 3, the quadratic
// chain / tape reference list whenever dk >= 0, the interval lists when ik is
// on or they exist. 0 or 2001.
int executenlp_grow_stacks(InstructionData* data, int32_t dk, int32_t ik, int32_t top);

// Pushes a number: the given *value when `direct` is set, else the number
// that the operand word after *ip names (*ip advances onto it): an index of
// the number table, or a reserved code -1 .. -8. 0, 2001, 2025 (list), 2065.
int executenlp_push_number(QuorvModel* model, int32_t direct, int32_t list, int32_t* top,
                           int32_t* ip, const double* value, int32_t dk, int32_t ik,
                           int32_t submode);

// Pushes the numeric value of the string the operand word after *ip names,
// with string mark 1. 0, 2001, 2025, 2060 (no string values), 2065.
int executenlp_push_string(QuorvModel* model, int32_t list, int32_t* top, int32_t* ip,
                           int32_t dk, int32_t ik, int32_t submode);

// (Re)sizes the node pool to max(n, 1000) nodes, all free. 0 or 2001 (the
// pool is then empty).
int executenlp_init_node_pool(InstructionData* data, int32_t n);
// Takes the first free node (next -1), growing the pool to twice its size
// when none is free. 0 or 2001 (the pool stays consistent).
int executenlp_take_node(int32_t* node, InstructionData* data);
// Returns every node of a chain to the free list; a head below 0 does
// nothing.
void executenlp_release_chain(int32_t head, int32_t* freeHead, int32_t* next);
// Copies a chain node by node (coefficient, mark, column). 0 or 2001.
int executenlp_copy_chain(QuorvModel* model, int32_t head, int32_t* newHead);
// Merges chain B into chain A (both ordered by decreasing column) into
// *result; B's nodes are consumed. With *F set every node gets mark 1;
// equal columns add their coefficients (mark 0) and drop out when the sum is
// exactly 0. 0, or 1 for a head below -1.
int executenlp_merge_chains(int32_t* F, int32_t* headA, int32_t* headB, int32_t* result,
                            InstructionData* pool);
// Analysis kind, when either chain is non-empty: sets the row's nonlinear
// mark and the step flag and merges B into A with every column marked
// nonlinear. 0, 1, 2001.
int executenlp_merge_nonlinear(int32_t dk, int32_t* rowNonlinear, int32_t* stepFlag,
                               int32_t* headA, int32_t* headB, InstructionData* pool);
// Unless `skip` is set: marks every node of a non-empty chain nonlinear and
// sets the row's nonlinear mark.
void executenlp_mark_nonlinear(int32_t skip, int32_t* rowNonlinear, int32_t head, int32_t* mark,
                               const int32_t* next);
// Analysis kind of an n-ary operator: merges the linear chains of the top n
// entries into the lowest of them (a single operand first gets a sentinel
// entry {0, mark 0, sentinelColumn} above it). 0 or 2001.
int executenlp_merge_top_chains(InstructionData* data, int32_t sentinelColumn, int32_t n,
                                int32_t* top, int32_t* F);
// Releases the chains of slots highest .. 0 together with their second-level
// chains and empties the slots.
void executenlp_release_slot_chains(int32_t* heads, int32_t highest, int32_t* freeHead,
                                    int32_t* next, const int32_t* sub);
// Releases one quadratic chain with its second-level chains.
void executenlp_release_quad_chain(InstructionData* data, int32_t head);
// Appends the value to the set unless it is already there; a set without
// storage is left alone. Returns the set.
IntList* executenlp_add_unique(IntList* set, int32_t value);

// The Hessian-times-direction callback installed for the nonlinear solvers:
// out[k] = sum over the listed columns c(j) with d[c(j)] != 0 of
// d[c(j)] * H(c(k), c(j)) of row `row` (-1 the objective) at x. 0, 2023, or
// the interpreter's error.
int executenlp_hessian_direction(QuorvModel* model, void* unused, int row, double* x,
                                 double* direction, double* unusedLower, double* unusedUpper,
                                 int unusedNewPoint, int count, int* columns, double* out);

// ---- Steps of pushes and arithmetic (executenlp_arith.cpp)
// Each returns 0 or the code that ends the call at once; ip is left on the
// step's last operand word.

int executenlp_usrcod_step(ExecContext* cx);
int executenlp_push_num_step(ExecContext* cx);
int executenlp_push_str_step(ExecContext* cx);
int executenlp_push_var_step(ExecContext* cx);
int executenlp_vpush_num_step(ExecContext* cx);
int executenlp_vpush_str_step(ExecContext* cx);
int executenlp_vpush_var_step(ExecContext* cx);
int executenlp_pi_step(ExecContext* cx);
int executenlp_plus_minus_step(ExecContext* cx, int32_t opcode);
int executenlp_multiply_op_step(ExecContext* cx);
int executenlp_vmult_step(ExecContext* cx);
int executenlp_divide_step(ExecContext* cx);
int executenlp_power_step(ExecContext* cx);
int executenlp_posate_step(ExecContext* cx);
int executenlp_negate_step(ExecContext* cx);
int executenlp_percent_step(ExecContext* cx);

// Error counts of entries t and t + 1 added into t, string marks combined by
// the string rule for the opcode.
void executenlp_combine_counts(InstructionData* data, int32_t t, int32_t opcode);
// The nonlinear rule of the analysis kind for a binary step on entries t and
// t + 1: a set Q is cleared with the release of every quadratic chain (under
// quadratic tracking), N and F are set, the opcode is recorded, the chains
// are merged with every column marked nonlinear, the value becomes 0 and the
// counts are combined. 0 or the merge's error.
int executenlp_nonlinear_binary(ExecContext* cx, int32_t t, int32_t opcode);
// The infinity clamp of interval bounds under QV_IPARAM_GOP_OPT_MODE 2: a
// bound at or beyond +-1e30 becomes +-1e30, and an interval lying wholly
// beyond it collapses onto it.
void executenlp_infinity_clamp(double* lower, double* upper);

// ---- Products, sums and quadratic tracking (executenlp_steps.cpp)

// EP_MULTIPLY on entries t (first factor) and t2 = t + 1, result into t, in
// every kind and beside the interval. 0, 2025 for a list above 1, or a
// called routine's error.
int executenlp_multiply_step(QuorvModel* model, int32_t list, int32_t t, int32_t t2, int32_t dk,
                             int32_t ik, int32_t submode, int32_t* rowNonlinear,
                             int32_t* rowQuadratic, int32_t* stepFlag, int32_t* tapeCounter);
// EP_SUM over the top k entries into the lowest (*top moves down by k - 1).
// Same results as the product step.
int executenlp_sum_step(QuorvModel* model, int32_t list, int32_t dk, int32_t ik, int32_t submode,
                        int32_t k, int32_t* top, int32_t* rowNonlinear, int32_t* rowQuadratic,
                        int32_t* tapeCounter);
// The quadratic form of (a + A)(b + B) of two linear chains and their
// constants, replacing *result. 0 or 2001.
int executenlp_quad_product(InstructionData* data, int32_t chainA, int32_t chainB, double a,
                            double b, int32_t* result);
// Adds quadratic form B into A (analysis kind with live tracking only); an
// entry without a form first lifts its affine part (linear chain and
// constant) into one. B's nodes are consumed. 0 or 2001.
int executenlp_quad_merge(InstructionData* data, int32_t dk, int32_t rowNonlinear,
                          int32_t rowQuadratic, int32_t* quadA, int32_t quadB, int32_t linA,
                          int32_t linB, double constA, double constB);
// Multiplies every second-level coefficient of a quadratic chain by f.
void executenlp_quad_scale(InstructionData* data, int32_t head, double f);

// ---- Helpers of the step files

inline bool exec_forward(const ExecContext* cx) {
  return cx->kind == EXEC_KIND_DERIV && cx->submode == EXEC_SUBMODE_FORWARD;
}
inline bool exec_taped(const ExecContext* cx) {
  return cx->kind == EXEC_KIND_DERIV && cx->submode == EXEC_SUBMODE_TAPE;
}
inline bool exec_taylor(const ExecContext* cx) { return cx->kind == EXEC_KIND_TAYLOR; }
inline bool exec_with_interval(const ExecContext* cx) {
  return cx->interval == EXEC_INTERVAL_ON;
}
// The reserved numbers B (large value), S (slope at a singular point) and E
// (zero tolerance).
inline double exec_large(const ExecContext* cx) {
  return cx->data->linConstants.value[LINCONST_INFINITY];
}
inline double exec_singular_slope(const ExecContext* cx) {
  return cx->data->linConstants.value[LINCONST_SLOPE];
}
inline double exec_zero_tol(const ExecContext* cx) {
  return cx->data->linConstants.value[LINCONST_ZERO_TOL];
}
// The operand word after ip lies inside the evaluated range.
inline bool exec_has_operand(const ExecContext* cx) { return cx->ip + 1 < cx->to; }

// One tape record of n operands: (partials[k], refs[k]) for each, then the
// closing (0, n); the result entry's reference becomes -1. 0 or 2001.
int executenlp_tape_record(ExecContext* cx, int32_t n, const double* partials,
                           const int32_t* refs, int32_t result);
// The same record written pair by pair: one (partial, reference) pair per
// operand in order, then the closing pair, which also marks the result.
int executenlp_tape_put(ExecContext* cx, double partial, int32_t ref);
int executenlp_tape_close(ExecContext* cx, int32_t n, int32_t result);

// The nonlinear rule of the analysis kind for a one-operand step on entry t:
// its columns are marked nonlinear; when it depends on a column, a set Q is
// cleared with the release of every quadratic chain (under quadratic
// tracking), the opcode is recorded and the value becomes 0. Returns whether
// the operand depends on a column (the step then ends).
bool executenlp_nonlinear_unary(ExecContext* cx, int32_t t, int32_t opcode);

// ---- Elementary functions (executenlp_elem.cpp)

// EP_ABS .. EP_EXP with one operand, in every kind and beside the interval.
int executenlp_unary_elem_step(ExecContext* cx, int32_t opcode);
// The one-operand functions of executenlp_unary_elem_step.
inline bool executenlp_unary_opcode(int32_t opcode) {
  return opcode == EP_SQR || opcode == EP_EXP || opcode == EP_SQRT || opcode == EP_LN ||
         opcode == EP_LOG || opcode == EP_ABS || opcode == EP_SIN || opcode == EP_COS ||
         opcode == EP_TAN || opcode == EP_ATAN || opcode == EP_ASIN || opcode == EP_ACOS ||
         opcode == EP_SINH || opcode == EP_COSH || opcode == EP_TANH || opcode == EP_ASINH ||
         opcode == EP_ACOSH || opcode == EP_ATANH || opcode == EP_LOGX || opcode == EP_LNX;
}
// The step's value and derivative factor of a one-operand function at a,
// with `large` the value of an undefined result; false outside the domain,
// at a singular point, on an overflow or a factor of `large` and beyond,
// where the step counts an error or steers round the point.
bool executenlp_unary_regular(int32_t opcode, double a, double large, double* value,
                              double* factor);
// EP_ATAN2, EP_LOGB, EP_MOD, EP_TRUNC.
int executenlp_binary_elem_step(ExecContext* cx, int32_t opcode);

// ---- Comparisons, logic and IF (executenlp_logic.cpp)

// The smooth slopes that stand in for the derivative of a switch (width
// 0.05): of the order comparisons at (a, b) (always negative), of EP_EQUAL
// at (a, b), and of EP_IF at condition u with branches a and b.
double executenlp_order_slope(double a, double b);
double executenlp_equal_slope(double a, double b);
double executenlp_if_slope(double u, double a, double b);
// Relative comparison tolerance k * 10^(e(v) - 14) of a value v.
double executenlp_compare_tol(double v, double k, double zeroTol);

// The two-operand steps combine entries `left` (first operand) and `right`
// into `left`; the conditional step selects between `then` and `otherwise`
// by the condition entry `cond` into `cond`. Every kind and the interval.
// 0, 2025 for a list above 1, or a called routine's error.
int executenlp_or_step(ExecContext* cx, int32_t left, int32_t right);
int executenlp_and_step(ExecContext* cx, int32_t left, int32_t right);
int executenlp_gthan_step(ExecContext* cx, int32_t left, int32_t right);
int executenlp_lthan_step(ExecContext* cx, int32_t left, int32_t right);
int executenlp_equal_step(ExecContext* cx, int32_t left, int32_t right);
int executenlp_if_step(ExecContext* cx, int32_t cond, int32_t then, int32_t otherwise);

// Interpreter steps of EP_EQUAL, EP_LTHAN, EP_GTHAN, EP_AND, EP_OR, EP_IF
// (stack check, then the step routine), of the inline comparisons
// EP_NOT_EQUAL, EP_LTOREQ, EP_GTOREQ, of EP_NOT and of EP_FALSE / EP_TRUE.
int executenlp_logic_op_step(ExecContext* cx, int32_t opcode);
int executenlp_inline_compare_step(ExecContext* cx, int32_t opcode);
int executenlp_not_step(ExecContext* cx);
int executenlp_truth_step(ExecContext* cx, int32_t opcode);

// ---- User function and counted operators (executenlp_nary.cpp)

// EP_USER, EP_SUM, EP_AVG, EP_MIN, EP_MAX, EP_NPV, EP_VAND, EP_VOR: the count
// word after the opcode (at least 1), the operands the top n entries.
int executenlp_nary_step(ExecContext* cx, int32_t opcode);
// The nonlinear-operand rule of the analysis kind over entries b .. b+n-1:
// their chains merged into b with every column marked nonlinear, value 0,
// counts and string marks folded, the stack top at b. 0 or 2001.
int executenlp_nonlinear_operands(ExecContext* cx, int32_t b, int32_t n, int32_t opcode);
// Error counts of entries b + 1 .. b + n - 1 added into b, string marks
// folded one operand after the other.
void executenlp_fold_counts(InstructionData* data, int32_t b, int32_t n, int32_t opcode);

// ---- Statistical, financial and special functions (executenlp_stat.cpp)

// EP_PSN .. EP_MULTINV: the normal family, log-gamma, sign, floor, integer
// part, random number, the distribution and queueing operators, the present
// values, wrap and the discrete inverse, in every kind and beside the
// interval.
int executenlp_stat_step(ExecContext* cx, int32_t opcode);

// ---- Taylor kind (executenlp_taylor.cpp)

// The step of one opcode, as the evaluation loop dispatches it.
using ExecStepFn = int (*)(ExecContext* cx, int32_t opcode);

// Numbers the row's variables (kept for a row until another row is asked
// for or the lists change; a range is numbered afresh), sizes the
// derivative store for the order and, for order 2 and up, takes a quadratic
// row's Hessian from the cache (the loop then runs at order 1). 0, 2001,
// 2015 or the error of the numbering's evaluation.
int executenlp_taylor_set_up(ExecContext* cx, int32_t row, int32_t order);
// Copies entry 0's tensors into the tensor result (the cached Hessian
// beside a fresh value and gradient) and, for order 1 with a derivative
// output, writes the gradient over all columns: the row's own and its
// linear terms (a range: the range's own words). 0 or 2015.
int executenlp_taylor_finish(ExecContext* cx, int32_t row, double* derivative);
// Clears the entries left on the stack and returns their chains to the
// pool; rc is the call's result.
void executenlp_taylor_exit(ExecContext* cx, int rc);

// Operators whose tensors follow from their partial derivatives: the step
// runs in the tape submode and its record gives the first partials; the
// higher ones are 0 for kinked and linear operators, else central
// differences of the first partials.
bool executenlp_taylor_by_partials_opcode(int32_t opcode);
int executenlp_taylor_by_partials(ExecContext* cx, int32_t opcode, ExecStepFn step);

// Updates the steps call in the Taylor kind, on the derivative store:
// a pushed column (its local number, or a constant outside the row) or
// constant (column -1); a one-operand function (deriv_unary_op); a binary
// operator of entries t and t2 (deriv_binary_op); a cleared result (every
// derivative and the value 0, the chain of t2 given back); every place from
// the value on multiplied by f; the blend of EP_IF.
void executenlp_taylor_push(InstructionData* data, int32_t t, int32_t column, double value);
int executenlp_taylor_unary(QuorvModel* model, int32_t t, int32_t opcode);
int executenlp_taylor_binary(QuorvModel* model, int32_t t, int32_t t2, int32_t opcode);
int executenlp_taylor_clear(QuorvModel* model, int32_t t, int32_t t2);
int executenlp_taylor_scale(QuorvModel* model, int32_t t, double f);
int executenlp_taylor_if(QuorvModel* model, int32_t cond, int32_t then, int32_t otherwise);

// ---- Vector operators and table lookup (executenlp_vector.cpp)

int executenlp_sumprod_step(ExecContext* cx);
int executenlp_sumif_step(ExecContext* cx);
int executenlp_vlookup_step(ExecContext* cx);
