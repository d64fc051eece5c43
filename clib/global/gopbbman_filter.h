// Housekeeping of the global search when its incumbent improves: the list
// of solution boxes is filtered and compacted, and the bounds of the
// objective variable move to the incumbent.
#pragma once

#include <cstdint>

struct QuorvModel;
struct GopBoxStore;

// Relative step that the search passes to gopbbman_tighten_objective_bounds.
constexpr double GOP_OBJ_BOUND_STEP = 1e-4;

// Keeps the boxes of the store whose floor and ceiling are near incumbent
// value z and whose status is 4, drops the one with the larger ceiling of
// two whose points lie within q, and compacts the store; *count becomes the
// number kept. 0 or 2001 (store unchanged).
int gopbbman_filter_solution_boxes(GopBoxStore* store, int32_t* count, double z, int32_t mode,
                                   double t, double q, double c);

// Moves the bounds of objective column k (k < 0: nothing) to incumbent v
// and floor f in box 0 and in the models a, b and c (each optional). g is
// the sense factor, d the relative step. Returns 0.
int gopbbman_tighten_objective_bounds(GopBoxStore* box, QuorvModel* a, QuorvModel* b,
                                      QuorvModel* c, int32_t k, double g, double v, double f,
                                      double d);
