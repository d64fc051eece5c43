// Conflict edges from the structured rows (bblpdata_conflicts.cpp).
#pragma once

#include <cstdint>

struct BbLpData;
struct ConflictGraph;
struct QuorvModel;

// The edges one binary column's packing rows (classes 3 and 15) imply, with
// every other live, unmasked member; 0 when an edge could not be added,
// else 1.
int bblpdata_add_gub_conflicts(const BbLpData* lp, const QuorvModel* model, const double* lower,
                               const double* upper, const int32_t* mask, ConflictGraph* graph,
                               int32_t column);
// The same over its plant-location inequalities (class 6) where its
// coefficient exceeds 1 in size, without duplicate edges.
int bblpdata_add_plantloc_conflicts(const BbLpData* lp, const QuorvModel* model,
                                    const double* lower, const double* upper,
                                    const int32_t* mask, ConflictGraph* graph, int32_t column);
