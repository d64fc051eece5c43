// A loaded model evaluated at a point the caller gives: every row's slack,
// the objective value and, for linear and quadratic models, the dual
// objective. Linear and quadratic parts come from the model's data, nonlinear
// rows and a nonlinear objective from the model's evaluation callback. These
// are the library's one way to get slacks and objective values of a point:
// the MIP search, presolve and postsolve, the nonlinear solvers and the
// solution files all call them.
#pragma once

#include <cstdint>

#include "quorv.h"

// Each row's slack at x (one value per column): the right-hand side minus the
// row's linear and quadratic activity; a row with nonlinear entries instead
// gets its slack from the evaluation callback's value of the row (the
// right-hand side minus a user's function value; the negated body for the
// library's own callbacks, whose body holds the right-hand side), unless `skipNonlinear` is set or the model has no callback. *errors (when
// given) is cleared first and counts the rows whose evaluation reported an
// error. With `markRows` the nonlinear rows' evaluation marks are written (1
// evaluated, -1 failed). Returns 0, 2010 for a null argument, 2009 when the
// model holds no data, 2001 when the marks cannot be allocated.
// Exported (quorv.h):
//   int QVcalSlacks(model, x, slacks, errors, markRows, skipNonlinear);

// The slack of one nonlinear row at x from the evaluation callback (which
// must be installed), in the form QVcalSlacks gives it; *errors (when given)
// gets the callback's error count. `newPoint` tells the callback that x
// changed since its last call.
double nlp_callback_row_slack(QuorvModel* m, const double* x, int32_t row, int newPoint,
                              int* errors);

// The objective at x: the evaluation callback's value of the objective (plus
// the constant, unless the callback's value holds it) when the objective is nonlinear and a callback is installed;
// otherwise the constant plus c'x plus one half x'Qx of the objective's
// quadratic block. *errors (when given) counts evaluation errors (a null
// model or point counts as one).
// Exported (quorv.h): double QVcalObjective(model, x, errors);

// The dual objective of a linear or quadratic model from the point, the row
// duals and the reduced costs: the constant plus b'y, plus each reduced cost
// times the bound it presses against (with the objective's sense), plus the
// quadratic blocks' terms. 0 for a nonlinear objective with a callback.
// *errors (when given) is set to 0.
double nlp_dual_objective(QuorvModel* model, const double* x, const double* duals,
                          const double* redCosts, int32_t* errors);

// Whether the model's evaluation callback gives a row's body with its
// right-hand side already subtracted (the library's own evaluators), and
// whether its objective value already holds the objective's constant.
bool nlp_row_value_holds_rhs(const QuorvModel* model);
bool nlp_objective_value_holds_constant(const QuorvModel* model);
