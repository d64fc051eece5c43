// The plant-location and disaggregation pass of the root cut generation.
#pragma once

#include <cstdint>
#include <vector>

#include "bnb/cuts/divbandb_cut_families.h"

struct BnbState;
struct CutFamilyCounts;

// The pass's part of a family's call: the bounds, the room and the running
// count of the pass's cuts, which listed row each new cut came from (plant
// rows as t, disaggregation rows as -1 - t, none INT32_MIN), the cuts of
// each kind, and whether the pool refused a cut (the walk ends there).
struct RootRowsCall {
  const double* lower;
  const double* upper;
  int32_t room;
  int32_t* count;
  std::vector<int32_t>* source;
  int32_t plant;
  int32_t disagg;
  int32_t onebin;
  bool refused;
};

// The pass's families, as the cut table runs them: the listed plant-location
// rows, the listed disaggregation rows, and the one-binary cuts of the rows
// of the mixed classes.
CutRunResult divbandb_root_plant_location_rows(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_root_disaggregation_rows(BnbState* state, CutFamilyCall* call);
CutRunResult divbandb_root_mixed_rows(BnbState* state, CutFamilyCall* call);

// Files the two-column cuts of every listed plant-location row (cut level
// bit 0x10) and disaggregation row (bit 0x20) and the one-binary cuts of the
// mixed rows (bit 0x20) within room, from the cut table's root-rows rows in
// their order, solves the
// relaxation once, removes the pass's slack cuts and retires the rows its
// cuts imply; logs " CUT PASS=DISAGG". The cuts that stay move *cuts_added
// and *disagg_cuts. The solve starts from the basis the LP had before the
// pass (columns and model rows; the new cut rows as they came in). With
// check_candidate set, a fractional point after the solve is tried as a
// candidate. *result: 1 when the relaxation turned integral or infeasible,
// 2 when its bound reached the cutoff, else 0. Returns 0, 2001, the
// candidate check's error, or the interrupt or limit code of the solve.
int divbandb_disaggregation_pass(BnbState* state, int32_t* cuts_added, int32_t* disagg_cuts,
                                 int32_t room, int32_t cut_level, CutFamilyCounts* counts,
                                 int32_t* result, int32_t check_candidate = 0);

// The pass's cuts of one plant-location row (sign -1 for a >= row): x_i <= y
// for every flow, held in the pool. 1 when one was filed, 0 when none, or
// the refusing answer of divbandb_add_cut.
int divbandb_plant_location_cuts_for_row(BnbState* state, int32_t r, int32_t budget,
                                         const double* lower, const double* upper,
                                         int32_t* count, int32_t sign);
// The pass's cuts of one disaggregation row: x_h <= u_h * y for every column
// the row switches off with its binary; held unless the row's bound is
// loose. Answers as above.
int divbandb_disaggregate_row(BnbState* state, int32_t r, int32_t budget, const double* lower,
                              const double* upper, int32_t* count);
// Sets to type 'N' in the working model the listed rows whose cuts (all
// still in the pool) imply them; their cut counts turn negative.
void divbandb_retire_disaggregated_rows(BnbState* state);
