// Re-optimization of a box: a local re-solve near the current point whose
// feasible result the global search takes as a new incumbent.
#pragma once

#include <cstdint>
#include <cstdio>

struct QuorvModel;
struct GopBoxStore;

// The sub-solves' counters a re-optimization adds to.
struct GopReoptCounters {
  int32_t* mipCount;
  int32_t* simIter;
  int32_t* barIter;
  int32_t* nlpIter;
  int32_t* mipBranch;
  int32_t* nlpCount;
  int32_t* lpCount;
};

// One re-optimization as its caller asks for it (see gopbbman_reoptimize).
struct GopReoptRequest {
  QuorvModel* current;    // m
  QuorvModel* operation;  // o
  QuorvModel* working;    // r
  GopBoxStore* box;
  int32_t* found;
  GopReoptCounters counters;
  double* objval;
  int32_t intFlag;
  int32_t k;  // the objective variable
  int32_t intCount;
  int32_t nlpMethod;
  int32_t lpMethod;
  double objSign;
  int32_t autoDeriv;
  int32_t mode;
  FILE* log;  // the debug log, or null
  // The whole seconds the caller's run leaves when the call starts (-1:
  // none); every attempt's solve gets what is left of them then.
  int32_t timeLeft = -1;
  // The caller's own bounds (null: none known). A re-solve's optimum whose
  // point rests on a narrower bound of the re-solve is no optimum of the
  // caller's model, and its status is lowered to feasible.
  const GopBoxStore* callerBounds = nullptr;
};

// Re-solves box 0 of `box` in the working model r for the current model m
// and the operation model o, in the given mode; *found is 1 when a verified
// objective value was obtained and written to *objval (minimization form),
// and the counters receive the sub-solves' counts. Modes: 0 a plain
// re-solve of the box; 1 with the cutoff *objval and a ladder of widths
// around o's point (-1 from the current model's bounds); 2 a branch-limited
// global re-solve (4 and -4 with the sign variants, 5 with reduced effort);
// 3 a ladder of widths around r's start (-3 from its fourth width); 6 a
// continuous re-solve with the integers fixed; -2 a plain re-solve after
// one step of objective variable k. autoDeriv permits a retry with
// automatic derivatives in mode 1. The box may be null in modes 2, 4, -4
// and 5. Each attempt (the presolve, derivative and width retries among
// them) solves within the time left of timeLeft, besides the re-solve's own
// time limits. A continuous re-solve's optimal status stands only off the
// narrower bounds of its box (see callerBounds); in mode 1 a point that
// stayed at o's keeps the status of o's answer. 0 or an error code.
int gopbbman_reoptimize(const GopReoptRequest& request);
