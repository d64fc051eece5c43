// What the MIP search asks of the cut pool and the conflict graph, and the
// lattice helpers of the objective grid.
#pragma once

#include <cstdint>

struct QuorvModel;
struct ConflictGraph;
struct BnbState;

// Marks pool cuts inactive or active from the row statuses of a basis;
// the number of cuts changed.
int32_t cutpool_toggle_active_by_basis(QuorvModel* model, const int32_t* row_status,
                                       int32_t inactive_count);
// Activate or deactivate pool cuts by index; 0.
int cutpool_activate_cuts(QuorvModel* model, int32_t count, const int32_t* cuts);
int cutpool_deactivate_cuts(QuorvModel* model, int32_t count, const int32_t* cuts);
// Brings the objective cut in line with the state; 0 or an error code.
int divbandb_add_objective_cut(BnbState* state, int32_t mode, int32_t cut_level);
void bnbgraph_free(ConflictGraph* graph);
// Releases the cuts the search added to the model's pool.
void divbandb_free_cutpool(BnbState* state);

// Greatest common divisor of two nonnegative integers (0 with 0 gives 0).
int64_t cut_gcd(int64_t a, int64_t b);
// Least value of i*a + j*b (i, j nonnegative integers) not below v, for
// positive steps a and b; v itself when no combination is found in range.
double cut_best_combination_min(double a, double b, double v);
// Largest value of i*a + j*b (i, j nonnegative integers) not above v; 0 when
// v is below both steps.
double cut_best_combination_max(double a, double b, double v);
