// Knapsack flow cover cuts ("FLOS"): the flow set of one row keeps its
// integer columns and the columns a binary bounds from above, relaxes the
// others to a bound, chooses the cover as a 0-1 knapsack (greedy when the
// linear relaxation already takes whole items, else exactly up to 50 items)
// and writes the simple generalized flow cover inequality.
#pragma once

#include <cstdint>

struct BnbState;
struct BestCutSlot;
struct CutWorkspace;

// Most items the greedy choice takes on, and the exact knapsack.
constexpr int32_t kKnapFlowMaxItems = 100;
constexpr int32_t kKnapFlowMaxExact = 50;

// Row D * sum coefs x <= D * rhs (nnz entries) into the holder. The scratch
// holds the items, the cut and the knapsack's work space; too little
// scratch gives no cut. Returns 1 when the holder took a cut.
int divbandb_separate_knapsack_flow_cover(BnbState* state, CutWorkspace* ws, const double* x,
                                          const double* slacks, int32_t nnz, int32_t D,
                                          const int32_t* cols, const double* coefs, double rhs,
                                          double* dscratch, int32_t dscratch_len,
                                          int32_t* iscratch, int32_t iscratch_len,
                                          double min_violation, BestCutSlot* holder);
