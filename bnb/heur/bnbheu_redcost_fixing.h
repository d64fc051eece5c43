// Reduced-cost guided fixing at the root: integer columns that sit at a
// bound of the root relaxation with a large reduced cost are fixed there (a
// prefix of them, largest first) and the restricted model is solved in
// place; fewer columns are fixed in each further pass. (The entry
// bnbheu_reduced_cost_fixing is declared with the driver's neighbours in
// bnb/search/mip_neighbours.h.)
//
// The rules below are the heuristic's choices, each a function of plain
// numbers so that they can be read and checked on their own.
#pragma once

#include <cstdint>
#include <vector>

struct BnbState;

// One candidate column and its score: the objective lost per unit of
// moving it off its root bound.
struct BnbheuRcCandidate {
  int32_t column;
  float score;
};

// Candidates of the root point x: unfixed integer columns at a bound of the
// state's column bounds (exactly), scored by the saved root reduced costs,
// kept above 1e-4, largest score first (ties by column).
std::vector<BnbheuRcCandidate> bnbheu_rc_candidates(const BnbState* state, const double* x);

// How many leading candidates to fix. scale f and tol t, the objective step,
// F (1: an incumbent or cutoff bounds the search), gap = |B - best bound|
// and |best bound|. *d_last gets the score of the last column taken.
int32_t bnbheu_rc_choose_k(const std::vector<float>& score, int32_t nint, double f, double t,
                           double obj_step, int32_t F, double gap, double abs_bb, float* d_last);

// The smaller prefix for the next pass (k itself when nothing is taken
// back); f and t as they stand for that pass.
int32_t bnbheu_rc_back_off(const std::vector<float>& score, int32_t k, float d_last, double f,
                           double t, double obj_step, double abs_bb);

// The time budget of one restricted solve and the time left.
struct BnbheuRcBudgetInputs {
  int32_t base;              // the base budget, seconds
  int32_t n, m, nint, nbin;
  int32_t k;                 // columns to fix
  int32_t structured;        // unfixed integer columns of structure 3 or 4
  int32_t has_time_limit, time_limit, elapsed;  // seconds
  int32_t marked_pairs;      // the LP copy's marked pairs
  int32_t is_sub_mip;
  int32_t tree_heuristic_in_cut_loop;
  int32_t heu_level_state;   // hl: the search's copy of the heuristic level
  int32_t heu_level;         // h: QV_IPARAM_MIP_HEULEVEL now
  int32_t s_lp, s_pre;       // seconds of the longest relaxation solve and of the preparation
  int32_t gub_rows;
  int32_t row_with_every_integer;  // some row holds every integer column
  int32_t component_spread;        // the split's first and last component counters differ by more than 1
  int32_t nesting_depth;
};
struct BnbheuRcBudget {
  int32_t budget;     // E
  int32_t time_left;  // TL
  int32_t raise;      // heuristic levels to add for the call (0, 1 or 2)
};
BnbheuRcBudget bnbheu_heuristic_time_budget(const BnbheuRcBudgetInputs& in);

// The budget adjustment after the root cut passes (q GUB rows, m rows,
// effort the caller's factor).
int32_t bnbheu_rc_adjust_budget(int32_t E, int32_t TL, int32_t F, double gap, double d_last,
                                int32_t q, int32_t m, int32_t effort);
