// Exact solve of small models that are one knapsack row in disguise: every
// other row is an equality defining one costly continuous column (a
// cost-accounting column), so the defined costs fold into the integer
// columns' gains and the bounded knapsack search settles the model.
#pragma once

#include <cstdint>

struct BnbState;

// Outcome of the solve (the status word).
constexpr int32_t KSTRUCT_SOLVED = 0;           // every column's value and the objective valid
constexpr int32_t KSTRUCT_GAVE_UP = 1;          // the knapsack search gave up
constexpr int32_t KSTRUCT_NO_ROOM = 2;          // work space below 100 spare entries
constexpr int32_t KSTRUCT_NO_SHAPE = 3;         // not the shape, or a rebuilt value breaks a bound
constexpr int32_t KSTRUCT_SLACK_LOWER = 4;      // the slack's lower bound is 0 or less
constexpr int32_t KSTRUCT_OPEN_COMPLEMENT = 6;  // an item to complement has an infinite bound
constexpr int32_t KSTRUCT_UNUSABLE = 8;         // an amount too large, or a row broken
constexpr int32_t KSTRUCT_NO_MEMORY = 9;        // set by a caller that could not get work arrays
constexpr int32_t KSTRUCT_COLLISION = 12;       // two roles collide

// Fewest spare work entries the solve runs with.
constexpr int32_t KSTRUCT_SPARE_MIN = 100;

// Solves the model (or the component the bounds leave unfixed). rhs is per
// row, net of the fixed columns; obj, lower and upper are per column (a
// column is fixed when its bounds are equal). The work arrays hold the
// bookkeeping and the knapsack search's states. On status 0, x holds every
// column's value, each row holds at it, and *objective is the sum of
// obj_j x_j over all columns (the caller adds the objective constant).
// time_limit is the progress check's (-1 none; -2 skips the check).
// Returns 0, 2023 or 2017.
int tklsknap_solve_knapsack_structure(BnbState* state, const double* rhs, const double* obj,
                                      const double* lower, const double* upper, double* x,
                                      double* objective, double* dwork, int32_t dwork_len,
                                      int32_t* iwork, int32_t iwork_len, int32_t* status,
                                      int32_t time_limit);
