// The settings that a simplex work object kept on a model copies from the LP
// parameter block, reached by the parameter setters and getters so that a
// warm start sees a change made between solves.
#pragma once

#include <cstdint>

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
