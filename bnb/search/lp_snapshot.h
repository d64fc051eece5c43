// The search's private copy of the working model's last LP solution: point,
// slacks, cleaned reduced costs, row duals, a reduced-cost bound of the
// objective and, after a barrier solve, the barrier solution beside it.
#pragma once

#include <cstdint>

struct QuorvModel;

struct LpSnapshot {
  double objective;        // in the model's sense
  double* x;               // n; heads the block of x, slacks, reduced_costs, duals
  double* slacks;          // m
  double* reduced_costs;   // n, cleaned
  double* duals;           // m, 0 for a basic row; null without duals
  double pinfeas;
  double dinfeas;
  int32_t n;
  int32_t m;
  int32_t ncuts;           // pool cuts when the barrier arrays were made
  double rc_bound;         // objective minus the reduced costs times their bounds
  int32_t with_ipm;
  int32_t ipm_valid;
  int32_t ipm_status;
  double ipm_distance;     // Euclidean distance of the barrier point from x
  double ipm_pobj;
  double ipm_dobj;
  double* ipm_x;           // n; heads the barrier block
  double* ipm_slacks;      // m
  double* ipm_reduced_costs;  // n
  double* ipm_duals;       // m + ncuts + 1 entries, m filled
  double ipm_pinfeas;
  double ipm_dinfeas;
};

// Allocates the main block (duals only when with_duals > 0); 0 or 2001.
int lp_snapshot_alloc(LpSnapshot* snapshot, int32_t n, int32_t m, int32_t with_duals,
                      int32_t with_ipm);
// Allocates the barrier arrays; 0 or 2001.
int lp_snapshot_alloc_ipm(LpSnapshot* snapshot, QuorvModel* model);
// Fills the snapshot from the model's last solve: 0, 2015, or the error of
// the basis query (reduced costs are then cleaned by bounds).
int lp_snapshot_take(LpSnapshot* snapshot, QuorvModel* model, int32_t with_reduced_costs,
                     int32_t* basis_work);
void lp_snapshot_free(LpSnapshot* snapshot);
