// Callbacks of a model and the progress check.
//
// The library runs inside its caller's call and has no loop of its own, so
// every long-running solver calls runctl_check_progress at points of its own
// choosing. The check enforces the solver's time limit, calls the caller's
// progress callback at most once per callback period of processor time (or
// whenever the solver forces it) and turns a request to stop, from the
// callback or from Ctrl-C, into a result the solver acts on. The setters that
// install callbacks are exported (quorv.h); the evaluation trampoline serves
// a caller's function-value and gradient callbacks to the nonlinear solvers
// through the function-evaluation interface.
#pragma once

#include <cstdint>

#include "quorv.h"
#include "timer.h"

// Location codes that the solvers pass to the progress check.
constexpr int32_t CB_LOC_PRIMAL = 0;        // primal simplex; end of LP and trivial solves
constexpr int32_t CB_LOC_DUAL = 1;          // dual simplex
constexpr int32_t CB_LOC_OPTIMIZE = 2;      // optimize-level frames, barrier iterations
constexpr int32_t CB_LOC_BARRIER_BASIS = 3; // barrier basis identification
constexpr int32_t CB_LOC_NLP = 4;           // nonlinear frame and its local solvers
constexpr int32_t CB_LOC_MIP = 5;           // MIP search, cuts, MIP presolve and heuristics
constexpr int32_t CB_LOC_MULTISTART = 6;    // multistart search
constexpr int32_t CB_LOC_INSTR_LOAD = 7;    // instruction-list loaders (also 8 and 9)
constexpr int32_t CB_LOC_GOP = 10;          // global optimizer
constexpr int32_t CB_LOC_SOLVE_END = 11;    // end of the top-level solve calls
constexpr int32_t CB_LOC_PRESOLVE = 12;     // LP and MIP presolve
constexpr int32_t CB_LOC_NLP_FRAME = 13;    // nonlinear frame and multistart (forced)
constexpr int32_t CB_LOC_INSTR_DERIV = 14;  // derivatives over instruction lists
constexpr int32_t CB_LOC_IIS = 15;          // IIS and IUS searches

// Result of the progress check when the time limit is reached; a negative
// result asks the solver to stop (the solvers report it as 2023).
constexpr int CB_PROGRESS_TIME_UP = 1;

// The progress check. `start` is the solver's wall-clock start stamp,
// `timeLimit` its limit in whole seconds (negative: none), `location` one of
// the codes above and `force` nonzero to call the callback whatever the
// callback period. Returns 0 to go on, 1 when the time limit is reached, or
// a negative value when the caller's callback (its result r gives -|r|) or an
// interrupt (-1) asks to stop.
int runctl_check_progress(QuorvModel* model, Timestamp start, int32_t timeLimit, int32_t location,
                          int32_t force);

// The progress report of a caller that does not act on the answer: the
// callback runs as in runctl_check_progress, but an interrupt stays on the
// flag for the solver's next check, which stops the solve. Taking it off
// here would lose the user's Ctrl-C.
void runctl_report_progress(QuorvModel* model, int32_t location, int32_t force);

// The function-evaluation interface that QVsetFuncalc installs: serves values
// through the model's function-value callback and derivatives through its
// gradient callbacks, or by finite differences for rows they do not serve.
// Failures travel through *errorCount only; the result is always 0.
int callback_eval_trampoline(QuorvModel* model, void* userData, int indexBase, int row, int mode,
                             double* x, int newPoint, int* varIndices, int varCount, double* value,
                             double* derivatives, int* errorCount);

// Forwards one line that the interior-point kit writes on its streams to the
// log of the model given as the stream handle.
void callback_kit_stream(void* handle, const char* text);
