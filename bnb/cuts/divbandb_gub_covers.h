// Lifted cover cuts ("GUB") on knapsack rows whose binaries also lie in GUB
// rows: the GUB rows split the binaries into groups of which at most one
// member is at one, and the cover, its lifting and the cut respect them.
// The membership lists it starts from are mipbase/divbandb_gub_incidence.h.
#pragma once

#include <cstdint>

struct BbIpData;
struct BbLpData;
struct BnbState;
struct CutPassContext;
struct CutWorkspace;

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
