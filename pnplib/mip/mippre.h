// The MIP presolve as the search sees it: the driver, the point replay and
// the measures of a point's feasibility, and the presolve record the search
// keeps for the replay (PresolveRecord, released with mippresl_free_record).
#pragma once

#include <cstdint>

#include "pnplib/lp/mippresl_record.h"

struct QuorvModel;
struct ConflictGraph;

// The arguments of one MIP presolve.
struct MippreArgs {
  QuorvModel* model;           // the model to presolve
  QuorvModel** child;          // receives the reduced model when *status becomes 1
  PresolveRecord* record;      // zero-filled by the caller, which frees it
  int32_t level;               // the presolve level word
  int32_t fill;                // elimination fill limit (QV_IPARAM_MIP_PRE_ELIM_FILL)
  int32_t printLevel;          // 1 or more prints the presolve log; 0 without a log function
  int32_t timeLimit;           // seconds for the whole presolve; negative for none
  int32_t* status;             // receives the outcome (0: model unchanged)
  int32_t cutoffFlag;          // 1 when cutoff is an objective cutoff
  double cutoff;               // the objective cutoff value
  ConflictGraph* parentGraph;  // graph of an enclosing solve whose edges are copied, or null
  ConflictGraph** graphOut;    // receives the conflict graph for the search, or null
  int32_t topLevel;            // 1: reports as a presolve, a time limit ends it quietly
  int32_t incumbentPrint;      // 1 or more: the presolve's incumbent search prints its finds
  // Receives 1 when the model is unbounded exactly when it has a point (a
  // column in no row whose cost drives it towards a bound it does not have),
  // else 0; may be null.
  int32_t* unboundedIfFeasible = nullptr;
};

// Presolves args.model: -3 the builder failed, -2 unbounded, -1 infeasible,
// 0 nothing to do, 1 a reduced model in *child, 3 solved by presolve, in
// *args.status. Returns 0, 2001, 2015, 2017, 2023 or the code of a failed
// read.
int mippre_presolve_mip(const MippreArgs& args);
// Sort order of {key, count} records: larger counts first.
int mippre_compare_count_desc(const void* a, const void* b);
// Maps a point of the presolved model into the user's columns. With `in`
// null the point is mapped in place in `out`. Returns 0 or an error code
// (also stored in *err when given).
int mippre_postsolve_point(PresolveRecord* record, QuorvModel* user_model, double* out,
                           const double* in, int* err);
// Gives the user's model back the bounds the builder wrote into it (the
// bound records of a bounds-only result), last written first. Only bound
// records are read; the rest of the stack is walked past. 0, or 2015 for a
// stack it cannot walk.
int mippre_give_bounds_back(const PresolveRecord* record, QuorvModel* user_model);
// Largest bound and row violation (*pfeas) and distance of an integer column
// from the nearest integer (*intfeas) of the model's MIP point x. On the
// way x is replaced by its rounding (values into their bounds, integer
// values onto the nearest integer within their integer bounds) when that
// leaves no row violated beyond x's own largest violation and the
// objective no worse; *objval (may be null) then receives the rounded
// point's objective. 0, or an error code when the model's rows cannot be
// evaluated.
int mippre_solution_infeasibilities(QuorvModel* model, double* x, double* pfeas, double* intfeas,
                                    double* objval);
// Sets to 0 the slack of each linear row at x that stays within the
// rounding error of evaluating the row in doubles (a few units in the last
// place of |rhs| plus its terms' magnitudes): such a row holds as well as
// doubles can tell. Rows with nonlinear or quadratic parts are left as they
// are.
void mippre_clear_rounding_noise(const QuorvModel* model, const double* x, double* slacks);
// The same row violation over the model itself.
double mippre_max_row_violation_model(QuorvModel* model, const double* slacks);
// Largest row violation over the model's rows, and the 2-norm of the row
// violations divided by one plus the 2-norm of the right-hand sides (*norm).
double mippre_max_row_violation_norms(QuorvModel* model, const double* slacks, double* norm);
// Rounds a value to the nearest integer, halves upward; |x| >= 1e8 unchanged.
double mippre_round_value(double x);
// Largest violation of the model's cones at x (members: scratch of one int
// per column): a negative head counts by its magnitude, else the excess of
// the members' squares.
double mippre_cone_violation(QuorvModel* model, const double* x, int32_t* members);
// Rounds the integer columns of x (one step back inside a bound the rounding
// left) and measures the rounded point: largest row and cone violation,
// objective, evaluation errors; each output may be null. 1 measured, 0 its
// rows reported errors.
int mippre_round_point_and_measure(QuorvModel* model, const double* x, double* rounded,
                                   double* violation, double* objective, int32_t* errors);
