// The start-point heuristic of the local nonlinear solve: linear programs
// built from the caller's own model give the local solver a better start
// point, and settle easy models outright.
//
//   ctrylle_start.cpp    the driver (defined-column and elastic roads, the
//                        finishing steps) and the outcome map
//   ctrylle_solve.cpp    one auxiliary linear solve through QVoptimize
//   ctrylle_defined.cpp  defined columns, back substitution, elastic columns
//   ctrylle_improve.cpp  point evaluation, error repair, the improvement loop
//   ctrylle_phase.cpp    row-violation reduction and the linear phase
//
// Every auxiliary solve is a nested QVoptimize on the caller's model with
// QV_IPARAM_NLP_SOLVE_AS_LP 1; whatever the heuristic adds or changes is
// undone before it returns, except the coefficient slots and objective
// coefficients that the last linearization wrote.
#pragma once

#include <cstdint>
#include <vector>

struct QuorvModel;

// Outcome words of the heuristic.
constexpr int CRASH_SOLVED = 100;
constexpr int CRASH_UNFINISHED = 1;
constexpr int CRASH_START_RESTORED = 2;
constexpr int CRASH_ITERATION_LIMIT = 3;
constexpr int CRASH_UNBOUNDED = 4;
constexpr int CRASH_INFEASIBLE = 5;
constexpr int CRASH_FAILED = 6;
constexpr int CRASH_NO_MEMORY = 7;
constexpr int CRASH_INTERRUPTED = 8;
constexpr int CRASH_TIME_LIMIT = 9;

// Column marks: nonlinear in some row, nonlinear in the objective.
constexpr uint8_t CRASH_MARK_ROW = 2;
constexpr uint8_t CRASH_MARK_OBJECTIVE = 4;

// The heuristic of one solve attempt. *outcome receives an outcome word,
// *solved 1 when the model was settled (the caller then runs no local
// solver), 0 when the caller must solve, -1 for a model without nonlinear
// part; *badRow the failing row counted from 1 when a row cannot be
// evaluated (outcome 6), else 0. Returns 0 or a library error code.
int ctrylle_get_start_point(QuorvModel* model, int* outcome, int* solved, int* badRow,
                            int attempt);
// Moves x into the column bounds, at most 1 into the interior (to the
// midpoint of a box narrower than 2).
void ctrylle_move_into_bounds(const QuorvModel* model, double* x);
// The outcome word of an auxiliary solve's (error code, model status).
int ctrylle_map_solve_outcome(int code, int status);

// One auxiliary linear solve (mode 0 keeps the coefficients, -1 cleans them
// up, 1 or more linearizes at x first). `trailing` columns at the end are
// left out of the clean-up and the objective zeroing. x receives the primal
// solution when the status is 1, 2, 3, 4 or 6. *status receives the model
// status, or 14 after an error other than 2019 and 2021. Returns 0 or the
// solve's error code.
int ctrylle_solve_linear_part(QuorvModel* model, int* status, int mode, int trailing, double* x,
                              int zeroObjective);
// QVoptimize within what is left of `limit` seconds (-1: no limit) since the
// solution record's start time; 2017 without solving when nothing is left.
int ctrylle_timed_optimize(QuorvModel* model, int method, int limit);

// Defined columns: free, costless columns paired with rows in which they
// occur linearly and alone among the unassigned rows.
struct CrashPairs {
  int32_t count = 0;
  std::vector<int32_t> rowList;   // defined rows in pairing order, row + 1
  std::vector<int32_t> rowToCol;  // 0, or the defined column + 1
  std::vector<int32_t> colToRow;  // -1 not definable, 0 candidate, else row + 1
};
int ctrylle_find_defined_columns(QuorvModel* model, int32_t trailing, CrashPairs* pairs,
                                 int* covered, const uint8_t* marks);
// Recomputes each defined column from its row at x, last pair first.
// *result: 0 done, 1 a column cannot be computed, (row + 1) + 2 when a row
// cannot be evaluated.
int ctrylle_back_substitute_defined(QuorvModel* model, double* x, const CrashPairs& pairs,
                                    int* result);
// Appends the elastic columns of the nonlinear rows; *count receives how
// many.
int ctrylle_add_elastic_columns(QuorvModel* model, double penalty, int32_t* count);
// Whether column j occurs nonlinearly in row r; whether the nonzero at
// position `pos` among column j's nonzeros is nonlinear; whether row r has
// nonlinear entries.
bool ctrylle_nonlinear_in(const QuorvModel* model, int32_t j, int32_t r);
bool ctrylle_slot_is_nonlinear(const QuorvModel* model, int32_t j, int32_t pos);
bool ctrylle_row_is_nonlinear(const QuorvModel* model, int32_t r);
// 1 for a minimized objective, -1 for a maximized one.
double ctrylle_objective_sense(const QuorvModel* model);

// The state the elastic road's loop and phase share.
struct CrashContext {
  QuorvModel* model = nullptr;
  int32_t elastic = 0;           // elastic columns at the end of the model
  const uint8_t* marks = nullptr;  // per column of the caller's model
  std::vector<double> lower;     // column bounds as read on the road's entry
  std::vector<double> upper;
  int attempt = 0;
  int* outcome = nullptr;
  int* solved = nullptr;
  int* secondSolve = nullptr;  // the elastic program needed its zero-objective solve
  double penalty = 0.0;        // NLP_CRASH_PENALTY
  double bigM = 0.0;           // QV_DPARAM_LP_BIGM
};

// A point's evaluation: entry 0 the objective value, entry i the residual
// (activity minus right-hand side) of row i - 1.
struct CrashEval {
  std::vector<double> record;
  std::vector<double> weights;  // failed rows' |residual| + 1e-6, else 0
  double violation = 0.0;
  int errors = 0;  // modes 2 and 3: position of the first failure + 1
  double errorSum = 0.0;
};

// Evaluates x (modes 1, 2, 3 as the improvement loop uses them).
int ctrylle_evaluate_point(const CrashContext& ctx, CrashEval* eval, double threshold, int mode,
                           const double* x);
// Sets the elastic columns' costs to |penalty| times the objective sense.
int ctrylle_set_elastic_costs(const CrashContext& ctx, double penalty);
// The row violation of a residual by row type.
double ctrylle_row_violation(char type, double residual);
// Moves nonlinear columns off points where rows fail to evaluate.
int ctrylle_repair_evaluation_errors(const CrashContext& ctx, double* x, CrashEval* eval);
// The perturbed point of the later attempts: y is x with every entry below
// 1 in magnitude moved by 1 (on attempt 4 to 1 inside a bound within 1e6).
void ctrylle_perturb_point(const CrashContext& ctx, const double* x, double* y);
// Moves every column within 1e-5 of a bound away from it by at most w (and
// at most half its range).
void ctrylle_push_off_bounds(const CrashContext& ctx, double* x, double w);
// Whether a point whose violation fell from `before` to `violation` in the
// row-violation reduction goes through the linear phase rather than the
// settling scan.
bool ctrylle_phase_needed(double violation, double before, int attempt);
// The improvement loop of the elastic road over x, with the elastic
// program's point y.
int ctrylle_improve_point(CrashContext& ctx, double* x, double* y);

// Row-violation reduction at x; `residuals` (m entries) are kept current,
// *total holds the caller's total violation on entry and the final sum on
// return.
int ctrylle_kill_infeasibility(const CrashContext& ctx, double* x, double* residuals,
                               double* total);
// The successive linear phase on x; *merit and *penalty change, the
// outcome word is set from the auxiliary solves.
int ctrylle_linear_phase(CrashContext& ctx, double* x, CrashEval* eval, double* merit,
                         double* penalty, double errorWeight);
