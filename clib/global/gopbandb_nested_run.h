// A run of QVsolveGOP on the caller's own model inside the classification
// (the unboundedness pre-check, the reduced-bound pre-solve): the caller's
// settings that the run changes are saved first and put back after it, and
// the model's solution records, which the inner run overwrites, are given
// back fresh.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "clib/base/model_numbers.h"

struct GopRunState;

struct GopNestedRun {
  // The integer settings changed for the run, their saved values, and the
  // block's objective limits.
  std::vector<std::pair<int, int>> saved;
  double obj_upbnd = MODEL_NUMBER_INFINITY, obj_lobnd = -MODEL_NUMBER_INFINITY;
};

// Saves the given integer settings of the caller's model and its objective
// limits, then applies the changes common to the inner runs: the print
// level less its log bit, the remaining simplex iterations and time.
void gopbandb_nested_begin(GopRunState* s, GopNestedRun* run, std::initializer_list<int> ids);

// QVsolveGOP on the caller's model with a status of its own; the model is
// marked as inside a search again afterwards. The run's code.
int gopbandb_nested_solve(GopRunState* s, int* status);

// Puts back what gopbandb_nested_begin saved.
void gopbandb_nested_end(GopRunState* s, const GopNestedRun& run);

// The caller's model gets fresh solution records of its kind (its solver
// work areas and LP record freed first). 0 or 2001.
int gopbandb_fresh_records(GopRunState* s);
