// Lifted cover cuts ("GUB") on knapsack rows whose binaries also lie in GUB
// rows: the GUB rows split the binaries into groups of which at most one
// member is at one, and the cover, its lifting and the cut respect them.
// The membership routines that list the GUB rows and give every binary the
// GUB rows it lies in serve the MIP presolve as well.
#pragma once

#include <cstdint>

struct BbIpData;
struct BbLpData;
struct BnbState;
struct CutPassContext;
struct CutWorkspace;

// Row flag bit set on a knapsack row that shares two or more binaries with
// one GUB row; never cleared here.
constexpr int16_t BB_ROW_GUB_SHARED = 0x08;

// Fills gub_list with the GUB rows (classes 3 and 15) in row order and, when
// plant_pairs is set, one entry -1-i per pair (unit binary, capacity binary)
// of each plant-location row i; counts (n+1) becomes the start offsets of
// each binary's memberships, *total their number. Returns the list length.
int32_t divbandb_count_gub_memberships(const BbLpData* lp, const BbIpData* ip, int32_t* total,
                                       int32_t* gub_list, int32_t* counts,
                                       const uint8_t* row_type, const double* lower,
                                       const double* upper, int32_t plant_pairs);

// Fills incidence (*total entries) with list indices: afterwards the
// memberships of column j are incidence[start[j] .. start[j+1]).
void divbandb_build_gub_incidence(const BbLpData* lp, const BbIpData* ip, int32_t entries,
                                  int32_t* incidence, const int32_t* gub_list, int32_t* start,
                                  const double* lower, const double* upper);

// The whole separator over every knapsack row: cuts of at least
// min_violation are finished and filed under "GUB" against cut_capacity,
// *cuts_filed counting them. Returns the cuts filed in this call, or -1
// with no GUB row or when the tables cannot be had.
int32_t divbandb_gub_cover_cuts(BnbState* state, CutWorkspace* ws, const double* x,
                                double min_violation, int32_t cut_capacity,
                                int32_t cover_group_limit, int32_t row_length_limit,
                                int32_t* cuts_filed, int32_t gub_row_count);

// The entry of separation stage A: *found gets the cuts filed; 0, or 2001.
int divbandb_separate_gub_covers(BnbState* state, CutPassContext* ctx, int32_t* found);
