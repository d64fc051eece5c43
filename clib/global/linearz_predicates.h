// Predicates on operators, solver statuses and error codes that the
// linearization, the relaxation and the global optimizer share, and the
// test whether an equality row makes a continuous column integral.
#pragma once

#include <cstdint>

struct QuorvModel;

// Operators whose value is a nonlinear function of their operands (EP_EXP,
// EP_ABS, EP_SIGN, EP_IF, the logic and the aggregates excepted).
int linearz_is_nonlinear_op(int32_t opcode);
// Operators that the linearization turns into integer rows, and -1003 (the
// negated product code that the relaxer of products records).
int linearz_is_linearizable_op(int32_t opcode);
// Operators with a kink or a jump.
int linearz_is_nonsmooth_op(int32_t opcode);
int linearz_is_pel_peb_pps_op(int32_t opcode);
// Operators whose result the bound propagation limits by their own range.
int linearz_is_range_bounded_op(int32_t opcode);

int linearz_is_status_feasible(int32_t status);
int linearz_is_status_optimal(int32_t status);
int linearz_is_status_optimal_or_local(int32_t status);
int linearz_is_status_final(int32_t status);
// Sub-solve results after which a search goes on instead of stopping.
int linearz_is_acceptable_error(int32_t code);

// 0 when |x| > upper or |x| < lower, else 1 (a NaN gives 1).
int linearz_abs_in_range(double x, double lower, double upper);

// 1 when the equality constraint row `row`, linear with integral data,
// forces its single continuous column to integer values: every other term
// on a 'B' or 'I' column, and the continuous column's coefficient dividing
// the other coefficients and the constant. Then the column goes to *column
// and 'B' (bounds exactly [0, 1]) or 'I' to *type (both may be null). 0
// otherwise, also when the row cannot be evaluated. The model's term chain
// is empty on return.
int linearz_row_integer_check(QuorvModel* model, int32_t row, int32_t* column, char* type);

// Evaluates row `row` of list `list` (or, for row -1, the words [from, to))
// in linear-term mode at the start values: the constant part to *constant
// and the head of its term chain to *head (-1 when empty; the model's chain
// slot is left empty). 0 or the evaluation's error (then *head is -1).
int linearz_linear_terms(QuorvModel* model, int32_t list, int32_t row, int32_t from, int32_t to,
                         double* constant, int32_t* head);
// Hands a term chain (and a quadratic chain left by the evaluation) back.
void linearz_release_terms(QuorvModel* model, int32_t head);
