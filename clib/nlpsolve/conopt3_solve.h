// The local solve of a nonlinear or quadratically constrained model: a
// bounded series of solve attempts, each from the last one's point, with the
// best point met kept and put back when an attempt ends without an answer.
#pragma once

#include <cstdint>
#include <functional>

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

// The library's code for a component's answer that it has no solver
// (kCoiNoSolver: Ipopt's driver cannot be loaded): 2029, with the loader's
// words in the model's log (stack_missing).
int conopt3_no_solver(QuorvModel* model);

// Whether a feasible point (its largest violation and objective) replaces
// the best one: when there is none yet, when it is less violated, or when its
// objective is better in the sense given (1 minimize, -1 maximize).
bool conopt3_better_point(double bestViolation, double bestObjective, double violation,
                          double objective, double sense);

// What sets one solver link's attempts and series apart from the other's;
// the attempts and the series themselves are shared
// (conopt3_route_attempt, conopt3_solve_series). The older link's record is
// built in conopt_solve.cpp.
struct Conopt3Route {
  // The tag of the series' buffers in the memory log.
  const char* tag = nullptr;
  // An attempt: the model's instruction lists compiled for its evaluations
  // (dropped while the start-point heuristic changes the model); the bits
  // or-ed into the nonlinear presolve level of the linear warm start of a
  // quadratic model without a start point; the heuristic's unbounded outcome
  // ends the attempt as unbounded (else like a heuristic that settled the
  // model); an interrupted heuristic returns the model's last error when
  // there is one (else 2023); the run's code gives way to the model's last
  // error, and a failed run's code becomes the last error.
  bool compile_lists = false;
  int warm_start_bits = 0;
  bool heuristic_unbounded = false;
  bool interrupt_keeps_error = false;
  bool run_takes_last_error = false;
  // The series: the solution's violation starts at 0; a put-back is decided
  // on the model status (else the primal status); local optima compete with
  // feasible points and the best point keeps its primal status (else every
  // put-back point is feasible, status 5); the status of a point the final
  // check finds violated; the code returned takes the model's last error
  // when it is 0 (else a failing code only becomes the last error); the
  // objective is evaluated afresh at the point the series ends on.
  bool clear_violation = false;
  bool put_back_on_model_status = false;
  bool local_optimum_feasible = false;
  int32_t violated_status = 0;
  bool series_takes_last_error = false;
  bool objective_at_end = false;
  // One run of the link's solver from the attempt's start point: 0 or an
  // error code. `compile` compiles the instruction lists (when the route
  // compiles them) and is called right before the solver starts.
  std::function<int(QuorvModel* model, const std::function<void()>& compile)> run;
};

// One attempt of `route`, as conopt3_solve_attempt.
int conopt3_route_attempt(QuorvModel* model, const Conopt3Route& route, int* heurStatus,
                          int* attempt, int* heurRow, double* best, double* bestViolation,
                          double* bestObjective, int restored, int* plainSolve);

// The series of attempts of `route`, as conopt3_solve.
int conopt3_solve_series(QuorvModel* model, const Conopt3Route& route, int* heurStatus,
                         int* attempt, int* heurRow);
