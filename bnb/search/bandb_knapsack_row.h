// The knapsack-row heuristic of the structure analysis: on a small
// pure-binary model whose rows are knapsack rows, every row is solved on its
// own as a 0-1 knapsack, the row solutions are combined into one point by
// column votes, the point is improved greedily while it stays feasible, and
// a better point is offered as an incumbent (source 4). An equality knapsack
// row gives a cutoff objective instead.
#pragma once

#include <cstdint>

struct BnbState;

// Runs once, when the objective is granular and nothing bounds the search
// yet. Returns 0 or the first nonzero code of the knapsack solver (2023,
// 2017); *flag_out (0 at the start) receives the incumbent handler's code.
int bandb_knapsack_row_heuristic(BnbState* state, int* flag_out);
