// A complete branch-and-bound search run inside a running search, for the
// MIP heuristics that fix or tighten columns of the working model.
#pragma once

#include <cstdint>

#include "clib/base/model_numbers.h"
#include "clib/base/timer.h"
#include "quorv.h"

struct QuorvModel;
struct ConflictGraph;
struct BnbState;

// What a heuristic hands an inner search: the model and its limits, the
// enclosing search's counters, bound, incumbent phase and time (passed by
// address, read and brought up to date), and the words the inner search
// answers in (tol_met, solved_in_presolve). A field left out asks for
// nothing: no time limit, no cutoff, no callback, no conflict graph; the
// pointers to counters, bound, answers, phase and time are required.
struct BnbSubMipArgs {
  QuorvModel* model = nullptr;   // must hold a MIP solution record
  int32_t time_limit = -1;       // the search's budget, effort unless it reaches the time left
  int32_t time_limit_copy = -1;  // the caller's time left, on the wall clock
  int32_t print_level = 0;
  int32_t cutoff_flag = 0;
  double cutoff = 0.0;
  double cutoff_cap = MODEL_NUMBER_INFINITY;  // the search's cutoff is at most this
  int32_t* lp_count = nullptr;
  int32_t* branch_count = nullptr;
  int32_t* sim_iters = nullptr;
  int32_t* bar_iters = nullptr;
  int32_t* nlp_iters = nullptr;
  double* outer_bound = nullptr;
  int32_t outer_active_nodes = 0;
  int32_t outer_bound_mode = 0;
  int32_t switch_node_rule = 0;
  QV_MIP_CALLBACK_FUNC mip_callback = nullptr;
  int32_t inner_node_limit = 0;
  int32_t heuristic_context = 0;
  int32_t* tol_met = nullptr;
  int32_t* solved_in_presolve = nullptr;
  int32_t* incumbent_phase = nullptr;
  Timestamp* last_incumbent_time = nullptr;
  int32_t aopt_time_limit = -1;
  int32_t subtime_limit = 0;
  double subtime_gap = 0.0;
  ConflictGraph* conflict_graph = nullptr;
  int32_t presolve_level = 0;
  int32_t inner_mode = 0;
  double outer_incumbent = 0.0;
  void* mip_callback_data = nullptr;
};

// The inner search on a.model, tied to the enclosing search through the
// counters, bound, incumbent phase and time passed by address. The outcome
// is left in the model's MIP record; the model's parameters, callback and
// known-solution words are given back on every path. 0 or an error code
// (2017 and 2023 before the search).
int bnbsolve_solve_sub_mip(const BnbSubMipArgs& a);

// The limits of an inner search that is cut down: lighter strong branching
// (curved: the model has quadratic or nonlinear terms), no tree reordering,
// fewer cut passes, the cut families that QV_IPARAM_MIP_USE_CUTS_HEU
// leaves, a pseudo-cost rule when there is no cutoff, tighter optimality
// tolerances.
void bnbsolve_cut_down_inner(BnbState* state, int32_t curved, int32_t use_cuts_heu,
                             int32_t cutoff_flag);
