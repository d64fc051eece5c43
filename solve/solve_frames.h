// The solve frames that QVoptimize hands a model to: the closed-form frame
// for a model without rows or without columns, the LP frame (presolve, the
// simplex with its recovery passes, postsolve) and the nonlinear frame.
//
// Each takes the model and returns 0 or an error code; the outcome lands in
// the model's LpSolution.
#pragma once

#include <cstddef>

struct QuorvModel;

// Room for the message of a recovery action, terminator included.
constexpr size_t OPTIMIZE_RECOVERY_TEXT_CAP = 256;

// Recovery actions of the LP frame (optimize_recovery_plan).
constexpr int OPTIMIZE_RECOVER_NONE = 0;
constexpr int OPTIMIZE_RECOVER_UNSCALED = 1;        // numerical instability, scaled model
constexpr int OPTIMIZE_RECOVER_OTHER_METHOD = 2;    // numerical instability, unscaled model
constexpr int OPTIMIZE_RECOVER_PRIMAL_INFEAS = 3;   // optimal, but not primal feasible unscaled
constexpr int OPTIMIZE_RECOVER_DUAL_INFEAS = 4;     // optimal, but not dual feasible unscaled
constexpr int OPTIMIZE_RECOVER_NEAR_FEASIBLE = 5;   // infeasible, but (near) feasible unscaled
constexpr int OPTIMIZE_RECOVER_CRASH = 6;           // the starting basis was singular

// Closed-form solution of a model without rows or without columns.
int optimize_trivial(QuorvModel* model);
// LP frame: presolve, solve, postsolve. Returns 0 at once for a model with
// quadratic, cone or nonlinear terms unless it is to be solved as an LP.
int optimize_presolved_lp(QuorvModel* model, int method);
// The simplex with up to four recovery passes (methods 0 to 2), or the
// barrier (method 3).
int optimize_lp(QuorvModel* model, int method);
// Chooses the simplex method (1 primal, 2 dual) into *chosen and prepares a
// warm start, or installs the stored basis in a new work object.
int optimize_pick_simplex(QuorvModel* model, int method, int* chosen);
// Builds the work object from the basis stored in the LpSolution. Returns 0,
// 2001, or 2015 for a status the work object cannot take.
int optimize_install_basis(QuorvModel* model);
// The recovery action (OPTIMIZE_RECOVER_*) after a simplex solve that gave
// `result`; its message goes into `text` (OPTIMIZE_RECOVERY_TEXT_CAP bytes).
int optimize_recovery_plan(QuorvModel* model, int result, char* text);
// Carries out a recovery action for the pass *pass: releases the solver
// memory and sets the scaling, the restart switch and the method (*chosen)
// of the next solve. Returns 0 or the error of installing the stored basis.
int optimize_recovery_apply(QuorvModel* model, int action, int* pass, int* chosen);
// The largest violation of a bound or row of the model, in its own units, by
// the values in its LpSolution that lies beyond ten feasibility tolerances
// and beyond what rounding of the magnitudes summed accounts for; 0 when
// there is none.
double optimize_model_violation(const QuorvModel* model, double feasTol);
// An optimum whose values break the model by optimize_model_violation, or
// whose objective is not a finite number, is not one: the status words
// become unknown (basis 14) and the result 2019 (kept when already an
// error). Returns the result. A `violation` of 0 or more is the value
// optimize_model_violation gave for the same point and tolerance, taken
// instead of measuring again.
int optimize_refuse_unchecked(QuorvModel* model, double feasTol, int result,
                              double violation = -1.0);
// Nonlinear frame: quadratic, conic and general nonlinear models.
int optimize_presolved_nlp(QuorvModel* model, int method);
// The solve of a nonlinear, quadratic or cone model without presolve: the
// interior-point kit for methods 0 and 3 on quadratic and cone models.
int optimize_nlp(QuorvModel* model, int method, int level);
// The interior-point kit on a model with quadratic terms or cones;
// `stopOnAnswer` makes a nonzero answer of the finished barrier's callback
// end the solve with 2023.
int optimize_nlp_barrier(QuorvModel* model, int level, bool stopOnAnswer);
// Solves a nonlinear model once more from its own primal values, without
// the start-point heuristic (the post-solve pass after a presolve).
int optimize_nlp_resolve(QuorvModel* model, int method);
// Builds the quadratic model's column lists per quadratic row, row lists
// per column and the row-ordered copy of its quadratic rows, once.
int optimize_qc_pattern(QuorvModel* model);
