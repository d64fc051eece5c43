// The Lagrangian's second derivatives of a model held as instruction lists,
// sparse: every nonlinear row (the objective included) is split into the
// terms of its outermost sum, and each term's Hessian, dense over the few
// columns the term reads, is added into one pattern of the lower triangle.
// A row like sum 100 (x(i+1) - x(i)^2)^2 + (1 - x(i))^2 thus costs its
// terms' pairs, not the square of its columns.
//
// The plan (packed ints, built once per solve, read by every evaluation):
//   [0] pattern entries e, [1] terms t,
//   [2 .. 2 + 2e) the pattern's (row, column) pairs, row >= column,
//   then per term: multiplier index (0 the objective, r + 1 row r), list,
//   first word, end word, sign (1 or -1), k, its k columns ascending, and
//   for its local pairs (p, q), p >= q, at p (p + 1) / 2 + q the pattern
//   entry they add into, then the count and the columns of the
//   interpreter's own numbering of the term's words.
#pragma once

#include <cstdint>
#include <vector>

struct QuorvModel;

// Builds the plan of the model's instruction lists. 0, 2001, 2033 without
// loaded lists, or 2065 for a malformed list.
int devhescal_sparse_plan(QuorvModel* model, std::vector<int32_t>* plan);

// The plan's pattern entries.
inline int32_t devhescal_sparse_entries(const int32_t* plan) { return plan[0]; }

// Adds the sum over the rows of multiplier u[index] times the row's Hessian
// at x into values (one per pattern entry). 0, or the interpreter's error
// (11 outside a function's domain); entries beyond the doubles' range are
// capped, undefined ones left out.
int devhescal_sparse_values(QuorvModel* model, const int32_t* plan, const double* x,
                            const double* u, double* values);
