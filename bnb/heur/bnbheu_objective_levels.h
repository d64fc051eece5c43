// The objective level heuristic: when every point's objective lies on the
// search's objective grid, the levels at or above the best bound are tried
// one by one, each as a sub-MIP with the objective held at the level.
#pragma once

#include <cstdint>

struct BnbState;

// The grid step the level search works with: the step in whole
// thousandths; 0 when the step is not a whole number of thousandths (no
// level is then safe to pin).
double bnbheu_objective_level_step(double step);

// The number of grid steps from the objective constant to the first level
// at or above distance d (d = bound - sense x constant), with the
// integrality tolerance: the least integer k with k >= d / step - int_tol.
double bnbheu_objective_level_count(double d, double step, double int_tol);

// Searches the levels (see bandb_tree.h for the declaration the tree loop
// uses): `time` seconds for each level's sub-solve (negative: none).
// Returns 0 or the code that ended the search; *optimal is 1 when the
// search settled the model: the incumbent is optimal (record status 1), or
// with a cutoff alone no point better than the cutoff exists (record
// status 3).
int bnbheu_objective_heuristic(BnbState* state, int32_t time, int32_t mode, int32_t* optimal);
