// The pass context the cut families of a pass share: its thresholds, room,
// counters and scratch.
#pragma once

#include <cstdint>

struct BestCutSlot;
struct CutFamilyCounts;
struct CutWorkspace;

// What a structure-wide family of a pass sees: the pass's thresholds, the
// room it may fill and where its cuts are counted.
struct CutPassContext {
  CutWorkspace* ws;
  CutFamilyCounts* counts;
  BestCutSlot* holder;        // the pass's best-candidate slot and bound-change list
  const double* x;            // LP point
  double threshold;           // violation threshold of the pass
  double second_tol;          // least violation of the GUB covers
  double floor;               // violation floor
  int32_t limit;              // room less reserve: cuts the families may still file
  int32_t cut_level;
  int32_t* added;             // cuts filed in this stage
  double* dscratch;
  int32_t dscratch_len;
  int32_t* iscratch;
  int32_t iscratch_len;
  int32_t timed;              // 1 when the pass runs under a time budget
};
