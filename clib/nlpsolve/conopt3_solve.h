// The local solve of a nonlinear or quadratically constrained model: a
// bounded series of solve attempts, each from the last one's point, with the
// best point met kept and put back when an attempt ends without an answer.
#pragma once

struct QuorvModel;

// Solves the model; the two ints are not read. *heurStatus receives the
// start-point heuristic's outcome word (100: it did not run), *attempt the
// solved flag of the last attempt (1: the heuristic settled the model),
// *heurRow the heuristic's failing row counted from 1. Returns 0 or an error
// code (2001, 2015, 2016, 2017, 2023); the status lands in the LpSolution.
int conopt3_solve(QuorvModel* model, int reserved1, int reserved2, int* heurStatus, int* attempt,
                  int* heurRow);

// One attempt. On entry *attempt is the attempt's index, on return the
// solved flag. `best` (columns + 1 doubles, may be null) with *bestViolation
// and *bestObjective is the best point so far; `restored` tells that the
// attempt starts from a put-back best point; *plainSolve is set when the
// solver ran without the heuristic's help. Returns 0 or an error code.
int conopt3_solve_attempt(QuorvModel* model, int* heurStatus, int* attempt, int* heurRow,
                          double* best, double* bestViolation, double* bestObjective,
                          int restored, int* plainSolve);

// Whether a feasible point (its largest violation and objective) replaces
// the best one: when there is none yet, when it is less violated, or when its
// objective is better in the sense given (1 minimize, -1 maximize).
bool conopt3_better_point(double bestViolation, double bestObjective, double violation,
                          double objective, double sense);

// Steps shared with the older solver link's driver: the linear warm start
// of a quadratic model without a start point (`levelBits` or-ed into the
// nonlinear presolve level), the start-point heuristic's run inside an
// attempt, basis statuses made up from a put-back point, and whether an
// attempt's outcome ends the series.
int conopt3_quadratic_warm_start(QuorvModel* model, int levelBits);
int conopt3_run_heuristic(QuorvModel* model, int* heurStatus, int* attempt, int* heurRow, int k,
                          int firstCount, int firstErrors);
void conopt3_basis_from_point(QuorvModel* model);
bool conopt3_stops_series(const QuorvModel* model, int rc, int plainSolve, int feasibleAttempts,
                          int solved);
// The start of an attempt: the model's start point into the solution (kept
// as the best point with its violation and objective on the first attempt,
// and its derivative terms counted), clamped into the bounds, with the
// progress fields from its row violation (*violation; 1 without a start
// point). Returns 0 or 2001.
int conopt3_attempt_start(QuorvModel* model, int k, double* best, double* bestViolation,
                          double* bestObjective, int* firstCount, int* firstErrors,
                          double* violation);
