// The GUB rows of the LP copy and each binary's memberships in them: the
// lists the GUB cover separator and the MIP presolve's GUB detection both
// build their tables from.
#pragma once

#include <cstdint>

struct BbIpData;
struct BbLpData;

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
