// Bound propagation over a box of the global search: the linear rows with
// an objective cut, the range-bounded operators, the nonlinear forward and
// backward passes over the defining rows with their probing passes, and the
// integer auxiliary variables. An empty box is reported through the
// infeasible flag, never through the return code.
#pragma once

#include <cstdint>
#include <vector>

#include "clib/base/timer.h"

struct QuorvModel;
struct GopBoxStore;
namespace consprop {
struct RowIndex;
}

// Propagation over the linear rows of `model` (the operation model) with
// the objective cut at *ceiling (the incumbent in minimization form, 1e30
// without one). objCoef holds one coefficient per column, matCoef one per
// stored entry of the linear part. The box's bounds are the working bounds;
// the model's column bounds follow when the passes end. *infeasible
// receives 1 for an empty box. Returns 0, 2001, 2023 or the code of the
// point repair.
int consprop_propagate_lp(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                          const double* objCoef, const double* matCoef, double objSign,
                          double* ceiling, int32_t* infeasible, double widthTol, Timestamp start,
                          int32_t flag);

// Cuts the operand range of sine, cosine, tangent, remainder, wrap, sign
// and the normal-distribution functions to one period (or to the part that
// matters) where the operand and everything feeding it is used nowhere else.
// Returns 0, 2001 or 2023.
int consprop_bound_range_ops(QuorvModel* atomic, GopBoxStore* box);
// Cuts variable x's range for kind value K (-2π or a modulus: one period;
// -1: sign; -8: the normal functions). Returns 0.
int consprop_range_op_bounds(QuorvModel* model, int32_t x, GopBoxStore* box, double kind);

// Forward and backward propagation over the defining rows of `atomic`
// (variables from n on are auxiliary), with the probing passes when
// `probing` is 1. incumbent may be null (no cut). *infeasible (optional)
// receives 1 for an empty box. Returns 0 or an error code.
int consprop_propagate_nl(QuorvModel* atomic, QuorvModel* source, GopBoxStore* box, int32_t n,
                          double objSign, double* incumbent, int32_t* infeasible, double widthTol,
                          Timestamp start, int32_t probing);
// The pass loop of the nonlinear propagation: at most passLimit passes;
// markFlag 1 adds the extra change marks of bounds that moved at all.
int consprop_propagate_rows(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                            int32_t nbox, double objSign, const double* incumbent,
                            int32_t* infeasible, double widthTol, Timestamp start,
                            int32_t passLimit, int32_t markFlag);
// Bounds column j by row r's other terms (coefficient a of j) and the row's
// sense. Returns 0.
int consprop_tighten_linear_term(QuorvModel* model, int32_t row, int32_t column, double a,
                                 int32_t* infeasible);
// The work stack of the auxiliary chains: per entry v + 1, negated for the
// relaxed mark.
using ConspropStack = std::vector<int32_t>;
// Revisits the defining row of `variable` and, in turn, of every auxiliary
// it narrows. defRow maps a variable to its defining row (-1 none);
// relaxedRows (optional) marks the defining rows whose value matters only
// in a branch of a condition; rows (optional) is the linear part by rows.
// Returns 0 or 2001.
int consprop_propagate_aux_chain(QuorvModel* model, const int32_t* defRow,
                                 const int8_t* relaxedRows, ConspropStack* stack, int32_t nbox,
                                 int32_t variable, int32_t* infeasible,
                                 const consprop::RowIndex* rows = nullptr);
// Narrows the operands of defining row `markedRow` - 1 (negative: -(row +
// 1), the relaxed mark) from the bounds of its defined variable. Returns 0,
// 2065 for an unsupported operator, 2001 or a kernel's code other than 3.
int consprop_backward_step(QuorvModel* model, int32_t markedRow, int32_t nbox,
                           ConspropStack* stack, int32_t* infeasible);

// The probing passes (conditions of IF rows, integer variables at their
// end values, products forced to zero), each with the arguments of the pass
// loop. Return 0, 2001 or the code of the pass loop.
int consprop_probe_if_rows(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                           int32_t nbox, double objSign, const double* incumbent,
                           int32_t* infeasible, double widthTol, Timestamp start,
                           int32_t passLimit, int32_t markFlag);
int consprop_probe_integer_vars(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                                int32_t nbox, double objSign, const double* incumbent,
                                int32_t* infeasible, double widthTol, Timestamp start,
                                int32_t passLimit, int32_t markFlag);
int consprop_probe_complementarity(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                                   int32_t nbox, double objSign, const double* incumbent,
                                   int32_t* infeasible, double widthTol, Timestamp start,
                                   int32_t passLimit, int32_t markFlag);

// Auxiliary variables whose expressions take only whole values become
// integer. *gained receives the number of them. Returns 0 or 2065.
int consprop_adjust_int_vars(QuorvModel* atomic, int32_t* gained);
// The integrality rule of one defining row. Returns 0 or 2065.
int consprop_int_aux_rows(QuorvModel* model, int32_t row);

// Whether `m` or a model it was built from holds a condition (IF), or held
// one that the load rewrote into linear rows. A branch is evaluated only
// where it is taken, so in such models an operand may lie outside the
// domain of an operator: neither propagation nor a relaxation may cut it
// down to that domain.
bool consprop_chain_has_condition(const QuorvModel* m);
