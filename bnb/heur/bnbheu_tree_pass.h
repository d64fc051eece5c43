// The tree heuristic ("HEU"): a cascade of fix-and-solve passes run by the
// root cut loop between its cut passes. A pass fixes part of the integer
// columns from the current relaxation point, solves the restricted problem
// as a sub-MIP within a time limit and, when that search proved the
// restricted region holds nothing better, cuts the fixing pattern off with
// a "HEU" row (or a bound change when the row has one column). Every pass
// gives the working model, the LP copy's activity sums and the integer
// bounds back as they were, on every path.
//
//   bnbheu_tree_driver.cpp      the driver and its cascade of twelve passes
//   bnbheu_tree_fixing.cpp      a pass's set-up and fixing phase
//   bnbheu_tree_restricted.cpp  a pass's restricted solve, exclusion row,
//                               restoration and result
#pragma once

#include <cstdint>
#include <vector>

#include "bnb/heur/bnbheu_fixing.h"

struct BnbState;

// Settings of one pass, chosen by the driver.
struct TreePassSettings {
  int32_t cut_capacity = 0;      // 0: never file an exclusion row
  int32_t fix_limit = -1;        // -1: no limit (tie rules apply); > 0 the search step's most
  int32_t round_first = 1;       // 1: structured steps and the rounding loop first
  int32_t rounding_level = -1;   // -1: round any candidate; >= 0 only nearly integral ones
  double objective_slack = 0.0;  // added to the objective tolerances
  int32_t full_rounding = 1;     // 1: the rounding loop ignores its early count rules
  int32_t light_search = 0;      // 1: ordered reduced-cost fixing, no integral binaries
  int32_t component_mode = 0;    // handed to the restricted solve
  int32_t* fix_budget = nullptr; // the fixing budget (normally the state's)
  double int_tol = 0.001;        // integrality tolerance floor
};

// Outputs of a pass; the driver keeps one record for the whole cascade.
struct TreePassOutputs {
  int* status = nullptr;          // 2023, 2017 or 2001 on a stop
  int32_t* finished = nullptr;    // 1 infeasible after the row, 2 gap closed
  int32_t* cut_count = nullptr;   // cuts the round added; raised by a filed row
  int32_t* heu_rows = nullptr;    // the cut statistics' count of "HEU" rows
  int32_t fixed_count = 0;
  int32_t budget_hit = 0;
  int32_t infeasible = 0;
  int32_t presolve_settled = 0;
  int32_t structured_hit = 0;
  int32_t pass_count = 0;
};

// The arguments every pass of one call shares.
struct TreePassShared {
  int32_t* col_status = nullptr;  // int work area of work_len ints
  int32_t work_len = 0;
  double* work = nullptr;         // the driver's 3n + m doubles
  int32_t use_basis = 1;
  int32_t time_factor = 1;
  int32_t pass_index = 0;
  double* target = nullptr;       // objective target (minimisation form) while no incumbent
};

// One pass: its result (1 improved, 2 a row or bound change filed, 0
// nothing, negative when it ended infeasible) or 2001 when the restricted
// solve ran out of memory (*out.status 2001 then, everything given back).
int bnbheu_tree_pass(BnbState* state, const TreePassShared& shared, const TreePassSettings& set,
                     TreePassOutputs* out);

// The driver; see bnbheu_tree_driver.cpp for the cascade.
int bnbheu_tree_heuristic(BnbState* state, int32_t* col_status, int32_t work_len,
                          int32_t* cut_count, int32_t cut_capacity, int32_t use_basis,
                          int32_t time_factor, int32_t allow_rounding, int32_t opening,
                          double int_tol, int32_t* heu_rows, int* status, int32_t* finished,
                          int32_t pass_index);

// ---------------------------------------------------------------------------
// The driver's rules, one function each so that tables can check them.

// Time budget in seconds from the longest relaxation solve t1 and the MIP
// presolve t2 (whole seconds).
int32_t bnbheu_tree_budget(int32_t t1, int32_t t2);
// The rounding level the passes get.
int32_t bnbheu_tree_mode(int32_t heu_level, int32_t nint, int32_t n, int32_t m,
                         int32_t is_sub_mip);
// A wide model: many more columns than rows.
bool bnbheu_tree_model_wide(int32_t n, int32_t m, int32_t nbin);
// The cascade is worth going on at the gap now against the one at entry.
bool bnbheu_tree_worth_going_on(double gap, double gap0, double v, double inc0);

// What the cascade reads of the model and the search.
struct TreeDriverShape {
  int32_t n = 0, m = 0, nint = 0, nbin = 0;
  int32_t heu_level = 0;
  int32_t is_sub_mip = 0;
  int32_t nonlinear = 0;
  int32_t basic_int = 0;       // basic integer columns
  int32_t glb_rows = 0;        // rows of class GLB
  int32_t oneway_int = 0;      // integer columns of column class 3 or 4
  int32_t outer_bound_mode = 0;
  int32_t restricted_root = 0;
  int32_t components = 0;
  int32_t t1 = 0, t2 = 0;
  int32_t use_basis = 1, opening = 0, allow_rounding = 1;
  int32_t cut_capacity = 0;
  int32_t pass_index = 0;
  double int_tol = 0.001;
};

// What the cascade asks of its surroundings; the driver answers from the
// search, tests from a script.
class TreeCascadeEnv {
 public:
  virtual ~TreeCascadeEnv() = default;
  // Runs pass `number` (1 to 12) with `set`.
  virtual int run_pass(int32_t number, const TreePassSettings& set, TreePassOutputs* out) = 0;
  // Relative gap and the incumbent-or-cutoff value, recomputed.
  virtual void gap(double* gap, double* value) = 0;
  // A stop from the search's gap check.
  virtual bool gap_check_stop() = 0;
  virtual int32_t elapsed_seconds() = 0;
  virtual bool has_incumbent() = 0;
  virtual bool has_user_cutoff() = 0;
  // Loosens the objective target (step of the widening).
  virtual void loosen_target() = 0;
};

// The cascade of passes 1 to 12 with every gate; its result as the driver
// returns it. `out` carries the shared outputs; *out->status set makes it
// return 0.
int bnbheu_tree_cascade(const TreeDriverShape& shape, TreeCascadeEnv* env, int32_t* fix_budget,
                        TreePassOutputs* out);

// ---------------------------------------------------------------------------
// The pass's rules, one function each so that tables can check them.

// x rounded to the nearest integer, ties towards zero.
int32_t bnbheu_tree_round(double x);
// The stop rules of the rounding loop after a candidate.
struct TreeRoundingStop {
  int32_t fixed = 0, budget = 0, nint = 0, pass_index = 0, full_rounding = 1, nonlinear = 0;
  int32_t single_nnz = 0, subround = 0, rounding_level = -1;
};
bool bnbheu_tree_rounding_stops(const TreeRoundingStop& in);

// The restricted solve's time limit (whole seconds) from the pass's base
// time and the search's time data.
struct TreeTimeLimit {
  int32_t time_base = 0;     // from the restricted time budget
  int32_t m = 0, nint = 0, oneway_free = 0, fixed = 0;
  int32_t remaining = 36000; // seconds left of the MIP time limit
  int32_t quadratic = 0;     // the LP copy has quadratic rows and this is not a sub-MIP
  int32_t time_factor = 1;
  int32_t restricted_root = 0;
  int32_t heu_level = 0;     // the state's heuristic level
  int32_t t1 = 0, t2 = 0;
};
int32_t bnbheu_tree_time_limit(const TreeTimeLimit& in);

// The heuristic level of the restricted solve. The MIP solution counts the
// heuristic sub-MIPs of the solve (`subsolves`) against a limit of twice
// the heuristic level it started with; past it the restricted solves run
// at level 1.
struct TreeLevelChoice {
  int32_t n = 0, m = 0, nint = 0, nbin = 0, fixed = 0;
  int32_t heu_level = 0;       // the model's level when the pass began
  int32_t is_sub_mip = 0, nonlinear = 0, light_search = 0, gub_hit = 0;
  int32_t gub_rows = 0;        // GUB rows, equalities and inequalities
  int32_t allint_rows = 0;     // rows over every integer column
  int32_t oneway_free = 0;
  int32_t remaining = 36000;
  int32_t t1 = 0;              // whole seconds of the longest relaxation solve
  int32_t subsolves = 0, subsolve_limit = 0;
  // In and out.
  int32_t restricted_wanted = 0, level_bonus = 0, time_limit = 0;
  // Out: the level to set, or -1 to leave the model's level alone.
  int32_t level = -1;
};
void bnbheu_tree_restricted_level(TreeLevelChoice* c);

// ---------------------------------------------------------------------------
// The restricted solve a pass calls: the search's restricted sub-MIP in
// place; a test may put its own in.
struct TreeRestrictedCall {
  int32_t time_limit = 0;
  int32_t remaining = 0;
  int32_t fixed = 0;
  int32_t component_mode = 0;
  const int32_t* orig_lower = nullptr;
  const int32_t* orig_upper = nullptr;
  int32_t* heu_order = nullptr;
};
struct TreeRestrictedResult {
  int status = 0;            // 2001, 2023, 2037 or 2016
  int32_t solved = 0;        // 1 solved to optimality, 2 ended without a solution
  int32_t optimal = 0;
  int32_t presolve_settled = 0;
  int32_t infeasible = 0;    // with solved 2
  int32_t improved = 0;      // the incumbent got better
  // The search was exact (no loosened optimality tolerance, no pruning
  // against anything but the incumbent): only then may the pattern be cut
  // off for good.
  int32_t proved = 0;
};
using BnbheuTreeRestrictedFn = void (*)(BnbState* state, const TreeRestrictedCall& call,
                                        TreeRestrictedResult* result, void* data);
void bnbheu_set_tree_restricted_hook(BnbheuTreeRestrictedFn fn, void* data);
void bnbheu_tree_restricted_solve(BnbState* state, const TreeRestrictedCall& call,
                                  TreeRestrictedResult* result);
// The search's restricted sub-MIP itself, whatever hook is set.
void bnbheu_tree_restricted_in_place(BnbState* state, const TreeRestrictedCall& call,
                                     TreeRestrictedResult* result);
// The base time limit of a restricted solve in whole seconds.
int32_t bnbheu_tree_time_base(BnbState* state);

// ---------------------------------------------------------------------------
// Between the two halves of a pass (bnbheu_tree_fixing.cpp hands this to
// bnbheu_tree_restricted.cpp).
struct TreePassContext {
  BnbState* s = nullptr;
  const TreePassShared* shared = nullptr;
  TreePassSettings set;
  TreePassOutputs* out = nullptr;
  int32_t n = 0, m = 0, nint = 0;
  std::vector<int32_t> orig_lower, orig_upper;  // integer bounds at the start
  std::vector<double> model_lower, model_upper; // working-model bounds of the integers at the start
  std::vector<int32_t> heu_order;
  std::vector<int32_t> heu_work;
  std::vector<int32_t> section_rows;
  BnbheuRowSections sections;
  int32_t* start_status = nullptr;  // column then row (and cut) statuses at the start
  int32_t start_status_len = 0;
  int32_t* cur_status = nullptr;
  int32_t basis_mode = 1;
  int32_t heu_level = 0;
  int32_t budget = 0;
  double tol = 0.0;
  double sense = 1.0;
  double optol = 0.0;
  double ref = 0.0;
  int32_t ref_is_incumbent = 0;
  double best_bound0 = 0.0;
  double snapshot_obj0 = 0.0;
  double gap_allowance = 0.0;
  double max_score = 0.0;
  int32_t big_score_count = 0;
  int32_t oneway_free = 0, class5_free = 0, locked_free = 0, many_locked = 0;
  int32_t time_base = 1;
  int32_t strategy = 0;
  int32_t restricted_wanted = 0;
  int32_t restricted_level_bonus = 0;
  int32_t implied = 0;
  int32_t infeasible_flag = 0;
  int32_t pass_infeasible = 0;
  int32_t gub_hit = 0;
  int32_t fixing_solved = 0;    // the fixing phase solved the relaxation
  int32_t fixed = 0;
  int32_t rounding_level = -1;
  int32_t light_search = 0;
  int32_t ipm_x_ok = 0;             // the snapshot's interior point is usable
  const double* inc_x = nullptr;    // the incumbent point, or null
};

// The second half of a pass after its fixing phase.
int bnbheu_tree_pass_finish(TreePassContext* c);
// Integer columns fixed now (equal bounds).
int32_t bnbheu_tree_count_fixed(const BnbState* state);
// Integer bound as the working model takes it.
double bnbheu_tree_model_lower(int32_t v);
double bnbheu_tree_model_upper(int32_t v);
