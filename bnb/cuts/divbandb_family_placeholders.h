// The pass context the structure-wide cut families of the separation
// stages share, and the WH family's entry (divbandb_wh_cut.cpp).
#pragma once

#include <cstdint>

struct BnbState;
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

// The dominance family, a structure-wide family of stage A (its row in the
// cut table, divbandb_cut_families.cpp). *found gets the cuts filed; filed
// only at the root (elsewhere 0 and nothing filed).
int divbandb_separate_wh(BnbState* state, CutPassContext* ctx, int32_t* found);
