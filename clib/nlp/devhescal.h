// Derivative tensors of single rows: the per-row lists built after a load,
// the local numbering of a row's variables, the derivative store of the
// interpreter's Taylor kind with the rules by which operators update it,
// the cached Hessians of quadratic rows and the gradient scatter.
//
// Store buffer of a stack slot, u the row's local variables:
//   [0] state: 0 constant, 1 general, s >= 2 exactly local variable s - 2
//       (its first derivative at place s); negative invalid
//   [1] value
//   [2 .. u + 1] gradient
//   then the Hessian, lower triangle by rows: (i, j), i >= j, at
//       2 + u + i(i + 1)/2 + j
//   then the third derivatives: (i, j, k), i >= j >= k, at
//       2 + u + u(u + 1)/2 + i(i + 1)(i + 2)/6 + j(j + 1)/2 + k
// Every slot owns a chain of node-pool nodes (its head in the linear chain
// list of the stack, chainColumn the local number) in strictly decreasing
// local number: the variables the slot depends on. Every loop runs along the
// chains; an entry counts only when all its variables are on the slot's
// chain. A node whose chainColumn is negative is marked (the complement of
// its number) and skipped by the update loops.
#pragma once

#include <cstdint>

#include "instr_data.h"

struct QuorvModel;

// Places of a buffer before the gradient: state and value.
inline constexpr int32_t DSTORE_HEAD = 2;
// No buffer is shorter.
inline constexpr int32_t DSTORE_MIN_LENGTH = 10;
// Slots the interpreter reserves when a tensor evaluation starts.
inline constexpr int32_t DSTORE_START_SLOTS = 10;

// State values.
inline constexpr int32_t DSTORE_CONSTANT = 0;
inline constexpr int32_t DSTORE_GENERAL = 1;
inline constexpr int32_t DSTORE_SINGLE = 2;  // + the local number

// Places for u variables and order d (0 to 3): 2, u + 2, then the Hessian's
// and the third derivatives' places added.
int64_t dstore_length(int64_t u, int32_t order);
// Place of the Hessian entry (i, j), i >= j, and of the third derivative
// (i, j, k), i >= j >= k.
inline int64_t dstore_hess_place(int64_t u, int64_t i, int64_t j) {
  return DSTORE_HEAD + u + i * (i + 1) / 2 + j;
}
inline int64_t dstore_third_place(int64_t u, int64_t i, int64_t j, int64_t k) {
  return DSTORE_HEAD + u + u * (u + 1) / 2 + i * (i + 1) * (i + 2) / 6 + j * (j + 1) / 2 + k;
}

// The chain head of stack slot s (the linear chain list of the stack).
inline int32_t& dstore_chain(InstructionData* d, int32_t s) { return d->scratchInts[2].items[s]; }

// ---- Store (dstore.cpp)

// One entry of a slot: i, j, k given as i >= j >= k; j outside 0 .. u-1
// asks for the first derivative along i, k outside for the Hessian entry
// (i, j), all inside for the third derivative. The state decides what is
// read (constant: 0; single variable: its own first derivative only). A
// null out reads nothing. 0, or 2015 for i outside the local numbers or a
// negative state.
int dstore_get(QuorvModel* model, int32_t slot, int32_t i, int32_t j, int32_t k, double* out);
// Makes the store hold at least `slots` buffers of at least max(length, 10)
// places and the result vector as many places; new buffers are zeroed,
// lengthened ones keep their places. Nothing ever shrinks. 0 or 2001.
int dstore_reserve(DerivativeStore* store, DoubleList* result, int32_t slots, int64_t length);
// Releases every buffer and the buffer array.
void dstore_free(DerivativeStore* store);
// Makes a slot general with every derivative and the value 0. Returns 0.
int dstore_init_general(QuorvModel* model, int32_t slot);
// A pushed entry: a constant (local < 0) gets state 0, a row variable state
// local + 2 with 1.0 at its gradient place; the value is written. Its other
// derivative places are 0 already (dstore_clear_chain).
void dstore_push(InstructionData* d, int32_t slot, int32_t local, double value);
// Sets the derivative places of the tuples of a slot's chain to 0, up to
// the store's order. Every operator does so for the operand it consumes
// and the end of an evaluation for the entries left, so that a slot's
// places off its chain are 0 when it is pushed again; an evaluation that
// stops early leaves the store marked dirty, and the next one clears it
// whole (dstore_clear_all).
void dstore_clear_chain(InstructionData* d, int32_t slot);
void dstore_clear_all(DerivativeStore* store);
// Multiplies the derivative places of the tuples of a slot's chain by f.
void dstore_scale_chain(InstructionData* d, int32_t slot, double f);

// The part of a binary operation that concerns variables found in one
// operand only: variables on both chains are marked, A's own variables get
// the rule with B's value as constant (dstore_binary_const_right), B's own
// the rule with A's value as constant (dstore_binary_const_left, into A),
// then the marks are taken off. mode -3 or -2 (the one order). 0 or the
// error of the calls.
int dstore_binary_unshared(QuorvModel* model, int32_t slotA, int32_t slotB, int32_t opcode,
                           int32_t mode);
// A binary operator whose second operand is the constant k: A's derivatives
// become those of op(A, k). Order d >= 1 runs the passes d (at most 3) down
// to 1; -2 only the Hessian, -3 only the third order; 0 and -1 none. The
// value place is not written; the state becomes 1. 0, 2015 (negative
// state), 2065 (an opcode outside the thirteen binary operators).
int dstore_binary_const_right(QuorvModel* model, int32_t slotA, double k, int32_t opcode,
                              int32_t order);
// The same with the first operand constant (A's value) and B varying; the
// result is written into A, B is left as it is.
int dstore_binary_const_left(QuorvModel* model, int32_t slotA, int32_t slotB, int32_t opcode,
                             int32_t order);

// The chain-rule update of a function of one varying operand: the tensors
// of f(source) with f's derivatives f1, f2, f3 at the source's value are
// written into the destination over the tuples of the source chain's
// unmarked variables (passes as for dstore_binary_const_right); with
// `flatHigher` the Hessian and third-order places are written 0.0 instead.
// The state becomes 1. 0 or 2015.
int dstore_chain_update(InstructionData* d, int32_t dest, int32_t source, double f1, double f2,
                        double f3, int32_t order, bool flatHigher);

// The smoothed derivatives of a comparison: sgn times the first three
// derivatives of the bump exp(-t^2 / 0.005) at t = x - y - s (s 0.05 for
// the order comparisons, 0 for EP_EQUAL and EP_NOT_EQUAL; sgn -1 for
// EP_NOT_EQUAL, EP_LTOREQ, EP_LTHAN). False for another opcode.
bool dstore_compare_factors(int32_t opcode, double x, double y, double* g1, double* g2,
                            double* g3);
// Whether the opcode is one of the six comparisons.
bool dstore_is_comparison(int32_t opcode);

// ---- Operator rules (deriv_unary.cpp, deriv_binary.cpp)

// One of the twenty one-operand functions on a slot: the derivatives up to
// the order (at most 3) by the chain rule, the value f(x) and state 1.
// order < 0 only sets the state. 0, 2015, 2065 (another opcode, order >= 0).
int deriv_unary_op(QuorvModel* model, int32_t slot, int32_t opcode, int32_t order);
// The first two derivatives at x of a one-operand function, as the rule
// above takes them; false for another opcode.
bool deriv_unary_partials(int32_t opcode, double x, double* f1, double* f2);
// One of the thirteen binary operators on slots A (first operand, result)
// and B: derivatives up to the order, value, state 1, and B's chain merged
// into A's. 0, 2001, 2015, 2065.
int deriv_binary_op(QuorvModel* model, int32_t slotA, int32_t slotB, int32_t opcode,
                    int32_t order);

// The nine partial derivatives of a binary operator at (x, y).
struct BinaryPartials {
  double fx, fy, fxx, fxy, fyy, fxxx, fxxy, fxyy, fyyy;
};
// The value and partials of one of the thirteen binary operators; false for
// another opcode.
bool deriv_binary_partials(int32_t opcode, double x, double y, double* value,
                           BinaryPartials* p);

// The general composition of an operator of k operands whose first, second
// and third partials (p[m], h[m k + n], c[(m k + n) k + l]; h and c may be
// null when zero) are known: the result's tensors over the union of the
// operand slots' chains are written into slot `result` (which may be one of
// the operands), with the given value, state 1 and the union as its chain.
// The operands' chains are consumed. 0, 2001, 2015.
int deriv_compose(QuorvModel* model, int32_t result, const int32_t* slots, int32_t k,
                  const double* p, const double* h, const double* c, double value,
                  int32_t order);

// ---- Row lists, numbering, quadratic cache, scatter (devhescal_rows.cpp)

// Sizes nlRowStart, nlVars, localIndex (all -1 when created or grown) and
// rowVars to the model's counts. 0 or 2001.
int devhescal_reserve_var_arrays(QuorvModel* model);
// Per-row lists of the columns occurring nonlinearly (in increasing column
// order). Nothing without nonlinear terms. 0, 2001, 2015 when the counts
// disagree with the loader's.
int devhescal_build_row_var_lists(QuorvModel* model);
// Linked lists of each row's linear terms in the model's LP data. 0, 2001.
int devhescal_build_linear_lists(QuorvModel* model);
// Numbers the row's variables locally: row >= 0 takes the row's list from
// nlVars (objective for which 0, constraint row for which 1); row -1
// evaluates words from .. to - 1 of the list in the analysis kind at x and
// takes the columns that occur nonlinearly there. localIndex and rowVars
// are written, *u is their number. 0, 2015 (row at or beyond the
// constraint rows), or the interpreter's error.
int devhescal_collect_row_vars(QuorvModel* model, int32_t row, int32_t which, int32_t from,
                               int32_t to, const double* x, IntList* localIndex,
                               IntList* rowVars, int32_t* u);
// Resets the local numbers of the row held in rowVars and forgets its owner.
void devhescal_forget_row_vars(InstructionData* d);
// Numbers the columns cols[0 .. count) 0, 1, ... as the variables of the
// range the next Taylor evaluations over a range take, in place of the
// range's own analysis; the caller gives the columns that analysis gives and
// forgets them when done. 0 or 2001.
int devhescal_give_range_vars(QuorvModel* model, const int32_t* cols, int32_t count);
// The cached constant Hessian of a quadratic row (row kind 1 classified
// here, 2 cached): with the copy flag it is copied into store slot 0. *hit
// (may be null) tells whether a Hessian is supplied. 0, 2001, or the
// interpreter's error.
int devhescal_quadratic_hessian(QuorvModel* model, int32_t row, int32_t which, int32_t copy,
                                int32_t* hit);
// Numbers the variables of row `row` of list `which` (0 objective, 1
// constraints) in the row-variable work record, which then belongs to the
// row as after a Taylor evaluation of it, and, for a nonlinear row,
// classifies it and caches its constant Hessian when it is quadratic (*hit,
// may be null, as for devhescal_quadratic_hessian). 0, 2001, 2015 (row at or
// beyond the constraint rows) or the interpreter's error; after an error
// the record belongs to no row.
int devhescal_prepare_row(QuorvModel* model, int32_t row, int32_t which, int32_t* hit);
// Releases every cached Hessian and the slot array.
void devhescal_quad_cache_free(QuadCache* cache);
// Writes the tensor result's gradient into the columns of rowVars and the
// row's linear coefficients over them (gradient may be null: the lists are
// walked without writing). 0, or 2015 for a list entry of another row.
int devhescal_scatter_gradient(QuorvModel* model, int32_t which, int32_t row, double* gradient);
