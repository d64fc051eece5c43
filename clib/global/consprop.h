// Bound propagation over a box of the global search: the linear rows with
// an objective cut, the range-bounded operators, the nonlinear forward and
// backward passes over the defining rows, and the integer auxiliary
// variables. A later version fills them in; until then each leaves the box
// and the types as they are and never reports the box empty, which keeps
// every box a superset of the feasible points it held.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"

struct QuorvModel;
struct GopBoxStore;

// Propagation over the linear rows of `model` with the objective cut at
// *ceiling. *infeasible receives 1 for an empty box. Returns 0.
int consprop_propagate_lp(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                          const double* objCoef, const double* matCoef, double objSign,
                          double* ceiling, int32_t* infeasible, double widthTol, Timestamp start,
                          int32_t flag);
// Tightening of the auxiliary variables of range-bounded operators.
// Returns 0.
int consprop_bound_range_ops(QuorvModel* atomic, GopBoxStore* box);
// Forward and backward propagation over the defining rows of `atomic`.
// *infeasible receives 1 for an empty box. Returns 0.
int consprop_propagate_nl(QuorvModel* atomic, QuorvModel* source, GopBoxStore* box, int32_t n,
                          double objSign, double* ceiling, int32_t* infeasible, double widthTol,
                          Timestamp start, int32_t flag);
// Auxiliary variables whose expressions take only whole values become
// integer. *gained receives the number of them. Returns 0.
int consprop_adjust_int_vars(QuorvModel* atomic, int32_t* gained);
