// A complete branch-and-bound search run inside a running search, for the
// MIP heuristics that fix or tighten columns of the working model.
#pragma once

#include <cstdint>

#include "clib/base/timer.h"
#include "quorv.h"

struct QuorvModel;
struct ConflictGraph;
struct BnbState;

// The inner search on `model` (which must hold a MIP solution record), tied
// to the enclosing search through the counters, bound, incumbent phase and
// time passed by address. The outcome is left in the model's MIP record;
// the model's parameters, callback and known-solution words are given back
// on every path. 0 or an error code (2017 and 2023 before the search).
int bnbsolve_solve_sub_mip(QuorvModel* model, int32_t time_limit, int32_t time_limit_copy,
                           int32_t print_level, int32_t cutoff_flag, double cutoff,
                           double cutoff_cap, int32_t* lp_count, int32_t* branch_count,
                           int32_t* sim_iters, int32_t* bar_iters, int32_t* nlp_iters,
                           double* outer_bound, int32_t outer_active_nodes,
                           int32_t outer_bound_mode, int32_t switch_node_rule,
                           QV_MIP_CALLBACK_FUNC mip_callback, int32_t inner_node_limit,
                           int32_t unused, int32_t heuristic_context, int32_t* tol_met,
                           int32_t* solved_in_presolve, int32_t* incumbent_phase,
                           Timestamp* last_incumbent_time, int32_t aopt_time_limit,
                           int32_t subtime_limit, double subtime_gap,
                           ConflictGraph* conflict_graph, int32_t presolve_level,
                           int32_t inner_mode, double outer_incumbent, void* mip_callback_data);

// The limits of an inner search that is cut down: lighter strong branching
// (curved: the model has quadratic or nonlinear terms), no tree reordering,
// fewer cut passes, the cut families that QV_IPARAM_MIP_USE_CUTS_HEU
// leaves, a pseudo-cost rule when there is no cutoff, tighter optimality
// tolerances.
void bnbsolve_cut_down_inner(BnbState* state, int32_t curved, int32_t use_cuts_heu,
                             int32_t cutoff_flag);
