// What the rest of the library reaches of the simplex work object kept on a
// model: the settings that the parameter setters and getters keep in step, the
// basis data and work vectors of the basis solves, the two solves with the
// factor of the last solve, and the release of the object.
#pragma once

#include <cstdint>

#include "spx_vector.h"

struct QuorvModel;
struct SimplexWork;

struct SpxWorkSettings {
  int32_t* iterLimit;
  int32_t* iusol;
  int32_t* timeLimit;
  int32_t* useCutoff;
  double* cutoffValue;
  double* reps;  // primal feasibility tolerance
  double* ceps;  // optimality tolerance
};

// Fills the addresses of the work object's settings; false when there is no
// work object.
bool spx_work_settings(SimplexWork* work, SpxWorkSettings* out);

// The row weights (one per row, in the model's units) that prove the last
// "infeasible" verdict of the work object's simplex, or null when it holds
// none (no work object, another verdict, no proof kept).
const double* spx_work_infeasibility_proof(const SimplexWork* work);

// What the basis solves read from a work object. Variables 0 to n-1 are the
// structural columns, n + i is the logical (slack) of row i.
struct SpxBasisView {
  int32_t numRows;              // m
  int32_t numCols;              // n
  const double* rowScale;       // m factors, null when unscaled
  const double* colScale;       // n factors, null when unscaled
  const int32_t* basisHead;     // variable basic at each of the m positions
  const int32_t* flippedList;   // columns the work object stores negated
  int32_t flippedCount;
  SpxVector* input;             // work vectors of m entries for the solves
  SpxVector* output;
};

// Fills the view of the work object's basis; false when there is no work
// object.
bool spx_work_basis_view(SimplexWork* work, SpxBasisView* out);

// Stores the current wall-clock time as the start of the model's solve and of
// its work object.
void spx_mark_start_time(QuorvModel* model);

// The factor the work object applies to all costs: 1 when there is no work
// object or its costs are unscaled.
double spx_work_objective_scale(const SimplexWork* work);

// Releases the work object and everything it owns; null is ignored.
void spx_free_work(SimplexWork* work);

// Solve B x = a (FTRAN, input by row, output by basis position) or x B = a
// (BTRAN, input by basis position, output by row) with the factor held by the
// work object. Return 0, or 1 when it holds no factorized basis; nothing is
// solved then.
int spx_ftran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out);
int spx_btran_if_factored(SimplexWork* work, SpxVector* in, SpxVector* out);

// Test hook for the users of the basis view without a solve: `work` (any
// address hung on a model) answers spx_work_basis_view with a copy of `view`,
// is never read as a work object, holds no settings and no factor; a null
// view removes it. Take the address off the model before the model releases
// its work object.
void spx_work_link_set_stand_in(SimplexWork* work, const SpxBasisView* view);
