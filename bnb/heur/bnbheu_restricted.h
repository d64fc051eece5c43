// The restricted sub-MIP solved in place: a heuristic that has written
// fixings into the working model's column bounds has the restricted model
// solved as a MIP of its own, on the same working model, and gets back a
// model, a pool and parameters exactly as they were. A better point goes
// through the heuristics' incumbent gate as "(*AH)". In a search split into
// independent components each component is solved on its own, the others
// held at their points (or, while some component has none, left free with
// their integers made continuous), and each point found is offered to the
// per-tree bookkeeping as "(*AHI)".
//
// Also here: the base time budget of one restricted solve, which the
// reduced-cost guided fixing and the tree heuristic share.
#pragma once

#include <cstdint>

struct BnbState;

// Solves the working model, restricted as the caller left it.
//   work              the caller's int work array (not needed by the
//                     single-model form; may be null)
//   budget            E, seconds the caller grants
//   time_left         the caller's seconds left (sets the sub-solve's limit)
//   time_left2        the same for the start test: <= 0 solves nothing
//   k                 how many columns the caller fixed
//   error             2001 (row matrix not rebuilt), 2016, 2023 or 2037
//   completed         1 proved optimal within the restriction; 2 ended
//                     normally without a point (nothing better inside it)
//   optimal           the sub-solve's status was optimal
//   stopped_early     a point was found but the sub-solve stopped early
//   no_solution       1 together with completed = 2
//   new_incumbent     a point better than the one handed in was taken
//   handed_on         passed through, not read
//   saved_lower/upper the caller's integer bounds before its fixings (per
//                     integer index), or null: they tell, in a split
//                     search, which columns the caller fixed (null: those
//                     whose bounds differ from the search's copy)
//   root_point        the caller's root point or null (not read)
//   retry_per_component  in a split search, a component whose restricted
//                     solve ends without a point is solved again with the
//                     caller's fixings of its own columns undone
//   deactivated       room for the positions of the cuts switched off for
//                     the solve (one int per pool cut); may be null, then a
//                     private list is used
// Every output is cleared at entry.
void bnbheu_solve_restricted_in_place(BnbState* state, int32_t* work, int32_t budget,
                                      int32_t time_left, int32_t time_left2, int32_t k,
                                      int32_t* error, int32_t* completed, int32_t* optimal,
                                      int32_t* stopped_early, int32_t* no_solution,
                                      int32_t* new_incumbent, void* handed_on,
                                      const int32_t* saved_lower, const int32_t* saved_upper,
                                      const double* root_point, int32_t retry_per_component,
                                      int32_t* deactivated);

// The sub-solve's own time limit L in seconds: the halved heuristic minimum
// h0 - 2 or the budget, whichever is larger, but at most three quarters of
// the time left (integer divisions throughout).
int32_t bnbheu_restricted_time_limit(int32_t h0, int32_t budget, int32_t time_left);

// The ceiling a long restricted solve puts on its gap, from the parent's
// relative optimality tolerance r: a little below r, or 2r, by band.
double bnbheu_restricted_gap_cap(double r);

// The approximate-optimality rule of the sub-solve: seconds after which it
// may stop (-1 never) and the gap it then accepts.
struct BnbheuAoptInputs {
  int32_t time_limit;       // L
  int32_t lp_hundredths;    // duration of the longest relaxation solve
  int32_t user_aopt;        // QV_IPARAM_MIP_AOPTTIMLIM (-1 none)
  double user_gap;          // QV_DPARAM_MIP_PEROPTTOL
  double target;            // improvement target, minimisation form (>= 1e30 none)
  double best_bound;        // minimisation form
  int32_t has_components;
  double rel_opt_tol;       // QV_DPARAM_MIP_RELOPTTOL
};
void bnbheu_restricted_aopt(const BnbheuAoptInputs& in, int32_t* aopt, double* gap);

// The base time budget: what the formula reads, in its own units.
struct BnbheuBudgetInputs {
  int32_t lp_hundredths;     // longest relaxation solve
  int32_t pre_hundredths;    // preparation time handed to the search
  int32_t n, m, nint;
  int32_t ncuts;             // cuts in the pool
  int32_t heu_level;         // the search's copy of QV_IPARAM_MIP_HEULEVEL
  int32_t cut_allowance;     // the second cut allowance
  int32_t cut_capacity;
  int32_t is_sub_mip;
};
// Seconds.
int32_t bnbheu_base_budget_seconds(const BnbheuBudgetInputs& in);
// The same from the state's words.
void bnbheu_base_time_budget(BnbState* state, int32_t* budget);
