// The component split before the root relaxation: the unfixed columns fall
// into independent components (no row joins two of them); each small one is
// solved exactly on its own and its columns fixed at that solution. When
// every component is solved the fixed point is the optimum; when one is
// infeasible, so is the model; two or more left unsolved, those with
// integer columns are recorded as the trees of a split search (the
// continuous-only ones stay outside every tree). A model that does not split goes whole to the exact solvers of
// small models. (tklsknap_solve_components itself is declared
// with the driver's other neighbours in bnb/search/mip_neighbours.h.)
#pragma once

#include <cstdint>

struct BnbState;
struct QuorvModel;

// Source code of the points the split hands to the incumbent handler.
constexpr int32_t TKLS_SOURCE_COMPONENTS = 2;  // "(*K)"

// Components of the bipartite graph of unfixed columns and rows, breadth
// first. label holds n + m + n entries: per column -1 (fixed: lower equals
// upper) or its 1-based component; per row its component (0 none: free,
// masked or touching fixed columns only); per component c its row count at
// n + m + c - 1. queue holds work_len ints, at least 2 m (queue and row
// marks). row_mask (m entries, may be null): nonzero leaves the row out.
// Returns the number of components; 0 when work_len is below 2 m or the
// model has quadratic or cone data.
int32_t tklsknap_label_components(BnbState* state, int32_t* label, int32_t* queue,
                                  int32_t work_len, const double* lower, const double* upper,
                                  const int32_t* row_mask);

// What a component is made of, for the choice of its solver.
struct ComponentCounts {
  int32_t n = 0;       // columns
  int32_t nc = 0;      // continuous columns
  int32_t nb = 0;      // binaries (integer with bounds exactly 0 and 1)
  int32_t r = 0;       // rows
  int64_t range = 0;   // sum of the truncated ranges of the other integer columns
  int32_t small_ranges = 1;  // every other integer column inside [0, 100]
  int32_t gub = 0;     // GUB rows
};

// Whether a component goes to the sub-model solve: few general integers, or
// few columns and rows, or small total range; at most 1000 continuous
// columns, and continuous columns only when the search works on a copy of
// the user's model (`presolved`).
bool tklsknap_component_is_small(const ComponentCounts& c, int32_t presolved);

// Solves one component as a model of its own through the library's public
// calls: its rows net of the columns already fixed, its columns with their
// current bounds. members/count: the component's columns; lower/upper: the
// current bounds of every column (a fixed column at its value); solution
// (per column) gets the members' values. *outcome 1 solved, -1 infeasible,
// 0 anything else. Returns 0 or 2023.
int tklsknap_solve_component_submip(BnbState* state, const int32_t* members, int32_t count,
                                    const double* lower, const double* upper, double* solution,
                                    int32_t* outcome);

// The progress callback of a component's model: the working model's
// progress check with the sub-model's counts added for the user's callback.
int tklsknap_submip_progress_callback(QuorvModel* sub_model, int location, void* state);
