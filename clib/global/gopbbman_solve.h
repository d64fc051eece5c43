// The one road by which the global search, re-optimization, linearization
// and relaxation solve their working models, and the one place where the
// search's progress is written into the solution records and tested against
// its limits. While a sub-solve runs, the working model's global record
// link holds the root model's record (lent, not copied); the root owns it.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"

struct QuorvModel;
struct GopBoxStore;

// QVoptimize, QVsolveGOP and QVsolveMIP on the model; their codes.
int gopbbman_solve_lp(QuorvModel* model, int32_t method, int32_t* status);
int gopbbman_solve_gop(QuorvModel* model, int32_t* status);
int gopbbman_solve_mip(QuorvModel* model, int32_t* status);

// A sub-solve's own time limit (negative: none) within the time its caller
// has left (negative: no limit).
inline int32_t gopbbman_limit_within(int32_t own, int32_t left) {
  if (left < 0) return own;
  return own < 0 ? left : (own < left ? own : left);
}

// Solve working model w with the root record of `owner` lent to it; w's
// own global record, if any, is freed first. The LP form hands back a
// feasible model status with a non-feasible primal status as the primal
// status; the MIP form turns the 2023 of a nonlinear sub-solve into 0 when
// the root reports no interrupt.
int gopbbman_optimize_submodel(QuorvModel* w, int32_t method, int32_t* status, QuorvModel* owner);
int gopbbman_solve_mip_submodel(QuorvModel* w, int32_t* status, QuorvModel* owner);

// Global solve of w with owner's own record lent to it (owner null: w
// keeps the record that the solve made); the solve's code.
int gopbbman_solve_gop_submodel(QuorvModel* w, int32_t* status, QuorvModel* owner);

// Progress of the search, in the order the search keeps it. Objective
// values in minimization form; limits -1 for none.
struct GopProgress {
  Timestamp solveStart;
  Timestamp checkStart;
  double objSign;
  double bestobj;
  int32_t status;
  double optGap;
  int32_t bestIter;
  int32_t gopIter;
  double bestbound;
  int32_t lpCount;
  int32_t nlpCount;
  int32_t mipCount;
  int32_t simIter;
  int32_t barIter;
  int32_t nlpIter;
  int32_t mipBranch;
  int32_t newSolFlag;
  int32_t timeLimit;
  int32_t timeLimit2;
  int32_t branchLimit;
  int32_t lastSolIter;
  int32_t lastSolBranchLimit;
};

// Writes the progress into m's global record (and the store's counts when
// a store is given), keeps the root's iteration counts from decreasing and
// tests the limits: 2017 (time), 2016 (iterations), 2039 (branches, also
// since the last solution) with the matching flag set, 2023 on an
// interrupt, else 0. *elapsedSeconds receives the whole seconds since the
// solve started. Outputs optional.
int gopbbman_update_progress(QuorvModel* m, const GopBoxStore* store, const GopProgress* progress,
                             int32_t* elapsedSeconds, int32_t* iterLimitFlag,
                             int32_t* timeLimitFlag, int32_t* branchLimitFlag);
