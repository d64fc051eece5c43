// The node sub-search: a short restricted branch-and-bound on the working
// model at a tree node (bnbheu_node_subsearch itself is declared with the
// tree loop's other neighbours in bnb/search/bandb_tree.h).
#pragma once

#include <cstdint>

// Seconds the sub-run may take: without a time limit 100, else a thirtieth
// of the seconds left (none left counts as 0), within 1 .. 100.
int32_t bnbheu_subsearch_time_budget(int32_t has_time_limit, int32_t time_limit,
                                     int32_t elapsed_seconds);

// The sub-run's outcome as the search's stop reason (*reason) and result:
// an interrupt that the incumbent handover reported first, then the
// sub-run's own code R.
int bnbheu_subsearch_outcome(int pending, int sub_result, int32_t* reason);

// Active nodes a sub-run may keep, and its MIP presolve level (no probing,
// no second pass).
constexpr int32_t BNBHEU_SUBSEARCH_NODE_LIMIT = 10000;
constexpr int32_t BNBHEU_SUBSEARCH_PRESOLVE = 250;
