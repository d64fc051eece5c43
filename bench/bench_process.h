// Running the peer solvers as programs for the benchmarks: one process per
// run, its output collected, stopped after a timeout; the parse of CLP's
// closing line.
#pragma once

#include <cmath>
#include <string>
#include <vector>

struct RunResult {
  bool ran = false;       // the process ended by itself with exit code 0
  bool timedOut = false;
  std::string status;     // "optimal", "infeasible", ... or what went wrong
  double obj = NAN;
  long iters = -1;
  double seconds = NAN;   // wall clock of the process
  double solveSeconds = NAN;  // the solve alone, as the solver reports it
  std::string output;
};

// Processor time of this process: the solve-alone figures are processor
// seconds on both sides (CLP's printed solve time is its processor time), so
// that a busy machine does not count against either.
double cpu_seconds();
double now_seconds();

// Runs a program (no shell: every argument goes as it is) and collects its
// standard output and error. Stops it after `timeout` seconds. A non-empty
// `stdinPath` is opened as its standard input (a console session's commands).
RunResult run_program(const std::vector<std::string>& args, double timeout,
                      const std::string& stdinPath = {});

// "Optimal objective -464.7531429 - 18 iterations time 0.002"
void parse_clp(RunResult* r);
