// The branch-and-bound state (BnbState): the one record a MIP search works
// in, with the set-up and release of what it owns, the node-basis services,
// the change records that move the working LP between nodes, the tree-bound
// walks, objective-grid rounding, the gap tests and the best-bound update.
//
// Several routines of the search know some fields under a second name; this
// record keeps one name per field:
//   search_status -> status           incumbent_user -> incumbent_obj
//   node_lp -> snapshot               bound_work -> work_f64 (+ _len)
//   basis_work -> work_i32 (+ _len)   bound_cap -> bound_limit
//   use_user_cutoff -> use_cutoff_obj user_cutoff -> cutoff_obj
//   basis_loaded -> basis_state       incumbent_phase -> lsol_state
//   subtime_gap -> sub_gap_tol        subtime_limit -> sub_gap_time
//   redcost_saved -> root_rc_saved    saved_rc_neg/pos -> root_rc_down/up
//   obj_sense (as a double) -> lp.sense_mult
//   ip.cand_list -> ip.frac_list      ip.cand_count -> ip.frac_count
//   int_index -> ip.col_to_int        lp_pinf -> lp_pinfeas
//   dive_weight -> dive_fraction      pc_init -> ip.int_flags
//   new_incumbent_count -> incumbent_count  obj_grid -> obj_step_divisor
//   root_rc -> root_rc_value          gen_block -> gen_int_block
// The cuts', the heuristics' and the tree's fields stand in their own
// parts (CutState, HeuState, TreeState), with their second names.
// `cutoff` is the incumbent value in minimisation form less the least
// improvement that counts; nodes whose bound reaches it are pruned.
#pragma once

#include <cstdint>

#include "bnb/cuts/divbandb_cut_state.h"
#include "bnb/heur/bnbheu_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/lp_snapshot.h"
#include "bnb/tree/node_tree_state.h"
#include "clib/base/qverr.h"
#include "quorv.h"
#include "clib/base/timer.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"

struct QuorvModel;
struct MipParamBlock;
struct ConflictGraph;
struct PresolveRecord;

// Stop reasons of a search.
constexpr int32_t BNB_STOP_FINISHED = 0;
constexpr int32_t BNB_STOP_TIME = 1;
constexpr int32_t BNB_STOP_INTERRUPT = 2;
constexpr int32_t BNB_STOP_UNFINISHED = 3;
constexpr int32_t BNB_STOP_ROOT_FAILED = 5;
constexpr int32_t BNB_STOP_NOT_CONVEX = 6;
constexpr int32_t BNB_STOP_ITERATIONS = 7;
constexpr int32_t BNB_STOP_ROOT_METHOD = 8;

// Search statuses (BnbState::status): what the search knows of the answer.
constexpr int32_t BNB_NOTHING_KNOWN = 0;          // no incumbent, nothing proved yet
constexpr int32_t BNB_UNBOUNDED = 1;              // the relaxation is unbounded
constexpr int32_t BNB_INFEASIBLE = 2;             // proved without an integer point
constexpr int32_t BNB_HAS_INCUMBENT = 3;          // an incumbent exists, search goes on
constexpr int32_t BNB_OPTIMAL = 4;                // the incumbent is proved optimal
constexpr int32_t BNB_STOPPED = 5;                // stopped on a limit with an incumbent
constexpr int32_t BNB_STOPPED_NO_INCUMBENT = -5;  // stopped on a limit without one

// Marks of the slack-column pass.
constexpr int16_t BB_COL_SLACK = 0x80;
// Integer flags: the column is fixed for good and no longer tracked; its
// bounds were narrowed at a node without fixing it.
constexpr uint8_t IP_FLAG_FIXED_FOR_GOOD = 0x20;
constexpr uint8_t IP_FLAG_NARROWED_AT_NODE = 0x40;

struct BnbState {
  // The cuts' part: their settings, room and what the cut passes keep.
  CutState cuts;
  // The heuristics' part: their settings and what their phases keep.
  HeuState heur;
  // The tree's part: the nodes, their selection and branching.
  TreeState tree;

  // Search core.
  double incumbent_obj;  // model's sense
  double obj_step;
  double obj_step_divisor;
  double cutoff;         // minimisation form
  double best_bound;     // minimisation form
  double bound_limit;
  double least_open_bound;
  QuorvModel* model;
  QuorvModel* user_model;
  PresolveRecord* presolve;
  // Null, or the MPS-style solution file that every accepted incumbent is
  // written to.
  const char* solution_file;
  BbLpData lp;
  SemicontList semicont;
  BbIpData ip;
  LpSnapshot snapshot;
  double lp_pinfeas;
  double lp_dinfeas;

  // Settings.
  double int_tol;
  double rel_int_tol;
  double rel_opt_tol;
  double abs_opt_tol;
  double min_abs_obj_step;
  double per_opt_tol;
  double zero_tol;
  double feas_tol;
  int32_t aopt_time_limit;
  int32_t top_opt;
  int32_t top_opt_aux;
  int32_t re_opt;
  int32_t re_opt_aux;
  double bigm_for_int_tol;
  // A model whose rows came from the linearization of logical and
  // nonsmooth operators: its delta (0 for any other model) and the largest
  // row violation a point of it may keep (bandb_linearized_tolerances).
  double lnz_delta;
  double lnz_feas_cap;
  double dive_fraction;
  double redcostfix_cutoff;
  double redcostfix_cutoff_tree;
  double cutoff_obj;
  int32_t use_cutoff_obj;
  int32_t print_level;
  int32_t nint_at_start;
  int32_t is_sub_mip;
  double outer_bound;
  int32_t outer_bound_mode;
  int32_t active_nodes_extra;
  int32_t solver_type;
  int32_t keep_in_mem;
  int32_t lsol_time_limit;
  int32_t branch_limit;
  int32_t itr_limit;
  int32_t switchfac_sim_ipm;
  int32_t prelevel_tree;
  int32_t use_int_zero_tol;
  void* mip_callback;
  void* mip_callback_data;
  int32_t root_dual_pref;  // 2 asks for the dual simplex in root-style solves

  // Sub-MIP search settings.
  double sub_gap_tol;
  int32_t sub_gap_time;
  int32_t inner_search;   // 0 main search; 1 shows no incumbent; > 1 gap against outer_incumbent
  int32_t inner_depth;
  double outer_incumbent;

  int32_t row_nnz_capacity;  // the row matrix's room for entries

  // Status, counters and times.
  int32_t status;
  int32_t stop_reason;
  // The search's clock: the wall clock, or in a heuristic's sub-MIP the work
  // clock (work_clocked 1), whose limits are effort budgets that must give
  // the same search on any machine. start_time and every limit counted from
  // it (time_limit, aopt_time_limit, sub_gap_time) are on that clock; read
  // it with bandb_clock. The caller's own time left holds on the wall clock:
  // wall_limit seconds from wall_start (-1: none; a sub-MIP on the wall
  // clock has it too).
  Timestamp start_time;
  int32_t work_clocked;
  Timestamp wall_start;
  int32_t wall_limit;
  int32_t has_time_limit;
  int32_t time_limit;
  int32_t time_limit_copy;
  Timestamp search_time;
  // The root relaxation's solve, on the work clock (timer_work_now): the
  // effort rules read it and must not follow the machine's speed or load.
  Timestamp root_lp_time;
  int32_t node_itr_base;
  Timestamp presolve_time;  // the presolve's effort, on the work clock
  int32_t lp_count;
  int32_t branch_count;
  int32_t sim_iter;
  int32_t bar_iter;
  int32_t nlp_iter;
  int32_t active_nodes;
  int32_t basis_state;
  int32_t fixed_int_count;
  int32_t lsol_state;
  Timestamp last_incumbent_time;

  // Relaxation solves.
  int32_t node_lp_method;  // -1 until the first relaxation solve
  Timestamp lp_time_max;   // longest single relaxation solve, on the work clock
  int32_t lp_time_rows;    // rows plus cuts when lp_time_max was last raised
  // The last deadline bandb_deadline gave and the elapsed whole seconds it
  // counted from, until the relaxation solve it was meant for reads them:
  // that solve's first time limit is the allowance itself, whatever second
  // the clock has reached since (a second ending between the two readings
  // would otherwise leave it no time at all, at random).
  mutable int32_t deadline_pending;
  mutable int32_t deadline_value;
  mutable int32_t deadline_elapsed;
  int32_t own_lp_count;
  Timestamp lp_time_total;
  int32_t coef_change_count;
  int32_t row_change_count;
  int32_t node_scale_mode;
  int32_t scale_trouble_count;
  int32_t node_solve_count;

  // Work arrays.
  double* work_f64;
  int32_t work_f64_len;
  int32_t* work_i32;
  int32_t work_i32_len;
  double* col_lower;  // heads the block of col_upper, row_slack_range, row_max_coef
  double* col_upper;
  double* row_slack_range;
  double* row_max_coef;
  float* root_rc_down;  // heads the reduced-cost block
  float* root_rc_up;
  double* root_rc_value;
  float* root_row_dual;
  int32_t* gen_int_block;  // three arrays of nint - nbin entries: column, lower, upper
  int32_t gen_count;       // general-integer records in use

  // Reduced-cost fixing.
  double obj_norm;
  double root_lp_obj;
  double root_rc_offset;  // root objective less reduced cost times held bound
  double redcost_cutoff;
  int32_t root_rc_saved;
  int32_t global_fix_count;

  // The working model's structure.
  ConflictGraph* conflict_graph;  // owned from the set-up on
  int32_t nonlinear;

  // Incumbents and the progress log.
  int32_t incumbent_count;
  int32_t refused_points;        // candidate points that failed the model check
  // A stop asked when an incumbent was reported (the MIP callback's answer,
  // or an interrupt the progress check took there): 2023 until the search
  // ends. Callers that do not read the incumbent's error code see it at the
  // search's next progress check, and no point is accepted after it.
  int32_t stop_request;
  // Root relaxations closed on an integral point that the model check
  // refused: the search can then prove neither infeasibility nor optimality
  // below the least of their bounds.
  int32_t refused_leaves;
  double refused_leaf_bound;     // minimisation form
  int32_t prune_pending;
  int32_t lps_at_last_incumbent;
  int32_t anodes_mark;
  int32_t outer_active_nodes;
  int32_t cutoff_node_count;  // nodes cut off by the cutoff objective

  // The driver's marks of the tree search.
  int32_t fixed_int_count_recent;
  int32_t in_tree;
  int32_t inner_node_limit;
  // 1 once the continuous reduced-cost tightening of the bound-tightening
  // driver changed a bound.
  int32_t rc_tightened;
  // Rows the structure analysis made equalities after the first root solve
  // (the root relaxation is solved again).
  int32_t rows_made_equal;
};

// ---------------------------------------------------------------------------
// Set-up, release and node bases (bandb_state.cpp, bandb_teardown.cpp).
int bandb_state_init(BnbState* state, QuorvModel* model, QuorvModel* user_model,
                     const MipParamBlock* params, Timestamp start_time, int32_t print_level,
                     int32_t is_sub_mip, Timestamp presolve_time, ConflictGraph* conflict_graph);
int32_t bandb_estimate_extra_cuts(BnbState* state, QuorvModel* model);
// The search's clock now (the wall clock or the work clock, see start_time).
Timestamp bandb_clock(const BnbState* state);
// Seconds of the search's clock since its start.
int32_t bandb_elapsed_seconds(const BnbState* state);
// runctl_check_progress for the search: `time_limit` seconds (-1: none) on
// the search's clock, the caller's wall-clock time left of a work-clocked
// search, the callback and the interrupt.
int bandb_check_progress(const BnbState* state, QuorvModel* model, int32_t time_limit,
                         int32_t location, int32_t force);

// Whether the state's time limit (on its clock) or the caller's wall-clock
// time left has run out. Reads no callback and takes no interrupt: a step
// that stops early on it leaves the search's own polls to report the limit.
bool bandb_time_is_up(const BnbState* state);

// The wall-clock limit of the innermost search on this thread that is not
// a sub-MIP (while its bandb_solve runs): every sub-MIP it starts, whose own
// limits may count effort, is bound by that deadline. False when there is
// none.
bool bandb_enclosing_wall_limit(Timestamp* start, int32_t* seconds);
// Makes a search that is not a sub-MIP the enclosing one for the sub-MIPs
// started while the scope lasts (a sub-MIP leaves the enclosing one as it
// is).
class BandbWallLimitScope {
 public:
  explicit BandbWallLimitScope(const BnbState* state);
  ~BandbWallLimitScope();
  BandbWallLimitScope(const BandbWallLimitScope&) = delete;
  BandbWallLimitScope& operator=(const BandbWallLimitScope&) = delete;

 private:
  bool had_;
  Timestamp start_;
  int32_t seconds_;
};

// An effort budget of `seconds` on the work clock for a step that reads the
// state's time limit: while the scope lasts the state's limit is the budget,
// counted from now on the work clock, and the limit the state had holds on
// the wall clock as before. Everything comes back when the scope ends.
class BandbEffortBudget {
 public:
  BandbEffortBudget(BnbState* state, int32_t seconds);
  ~BandbEffortBudget();
  BandbEffortBudget(const BandbEffortBudget&) = delete;
  BandbEffortBudget& operator=(const BandbEffortBudget&) = delete;

 private:
  BnbState* state_;
  int32_t work_clocked_, has_time_limit_, time_limit_, wall_limit_;
  Timestamp start_time_, wall_start_;
};
void bandb_mark_slack_columns(BnbState* state);
double bandb_objective_box_bound(const BnbState* state, const double* lower, const double* upper);
int32_t bandb_save_node_basis(BnbState* state, int32_t node, int32_t* statuses);
void bandb_load_node_basis(BnbState* state, int32_t node, int32_t* statuses, double* scratch,
                           int32_t toggle_cuts, int32_t* cuts_changed);
void bandb_state_free(BnbState* state);
// Grows the search's integer map to hold `need` entries (cut rows get
// entries past the columns and rows); the node pool, which borrows the map,
// follows it when it moves. 1 done, 0 out of memory.
int bandb_grow_int_map(BnbState* state, int32_t need);
int bandb_grow_work_arrays(BnbState* state);
// Cut rows of the working model's pool.
int32_t bandb_cut_count(const BnbState* state);

// ---------------------------------------------------------------------------
// Change records (node_change.cpp).
struct ChangeRecord {
  int32_t old_bound;
  int32_t new_bound;
  int32_t column;
};
int node_apply_lower_change(ChangeRecord* record, BnbState* state, int defer, int merge,
                            int* infeasible);
int node_apply_upper_change(ChangeRecord* record, BnbState* state, int defer, int merge,
                            int* infeasible);
int node_undo_lower_change(ChangeRecord* record, BnbState* state, int defer, int merge);
int node_undo_upper_change(ChangeRecord* record, BnbState* state, int defer, int merge);
int node_apply_row_change(ChangeRecord* record, BnbState* state, int defer, int merge);
int node_undo_row_change(ChangeRecord* record, BnbState* state, int defer, int merge);
int node_apply_lp_upper(const ChangeRecord* record, BnbState* state);
int node_undo_lp_upper(const ChangeRecord* record, BnbState* state);
int node_apply_lp_lower(const ChangeRecord* record, BnbState* state);
int node_undo_lp_lower(const ChangeRecord* record, BnbState* state);
int node_apply_change_entry(int32_t entry, BnbState* state, int defer, int merge, int32_t* count);
int32_t node_apply_changes(int32_t node, BnbState* state, int defer, int merge);
void node_undo_changes(int32_t node, BnbState* state, int defer, int merge);
void node_undo_node_changes(int32_t node, BnbState* state, int defer, int merge,
                            int with_entries);
int32_t node_apply_node_changes(int32_t node, BnbState* state, int defer, int merge,
                                int with_entries);
int node_push_bounds_to_lp(BnbState* state, double* values);

// ---------------------------------------------------------------------------
// Tree-bound walks and working-model wrappers (node_bound_walk.cpp).
int node_update_ancestor_bounds(BnbState* state, int32_t node, double value,
                                int32_t* out_prune_node);
int node_propagate_bound_up(BnbState* state, int32_t node, int32_t* out_top_node);
int bnb_modify_lower_bounds(BnbState* state, int32_t count, const int32_t* columns,
                            const double* values);
int bnb_modify_upper_bounds(BnbState* state, int32_t count, const int32_t* columns,
                            const double* values);
int32_t bnb_make_flagged_rows_equal(BnbState* state);
int bnb_restore_flagged_rows(BnbState* state);
int grow_int_array(LMatrix* matrix, int32_t need);

// ---------------------------------------------------------------------------
// Objective grids (bnb_objgrid.cpp).
double node_round_to_objective_step(const BnbState* state, double value, double step);
double bnb_grid_cutoff(const BnbState* state, double value);
double bnb_multitree_bound_sum(const BnbState* state, int32_t skip_tree);
double bnb_round_bound_to_grid(const BnbState* state, double value);

// ---------------------------------------------------------------------------
// Gap and bound tests (bandb_gap.cpp).
// Answers of the gap check: the search goes on, or the stop rule the gap
// meets.
enum BnbGapAnswer : int {
  BNB_GAP_OPEN = 0,
  BNB_GAP_TOLERANCE_AFTER_TIME = 1,  // within the percentage tolerance once its time is up
  BNB_GAP_TOLERANCE = 2,             // the sub-gap rule, or a tolerance of the outer bound
  BNB_GAP_NO_NEW_INCUMBENT = 3,      // the time allowed since the last incumbent has passed
};
BnbGapAnswer bandb_gap_check(BnbState* state, double* gap_out, int32_t* secs_left_out);
void bandb_best_active_bound(BnbState* state);
int bandb_bound_reaches_cutoff(const BnbState* state);
void bandb_publish_bound(const BnbState* state, QuorvModel* model, double bound);

// ---------------------------------------------------------------------------
// Best bound and the restart test (bandb_best_bound.cpp).
int bandb_update_best_bound(BnbState* state, double bound, const double* point,
                            int32_t time_limit, int32_t update_objcut, int32_t forced);
int bandb_restart_test(const BnbState* state, int32_t z);
// Root passes (bandb_root_pass.cpp): the two-term variable-bound rows (1
// when anything changed) and the short search (1 when it ended the search).
int bandb_vub_row_pass(BnbState* state, int32_t mode);
int bandb_try_short_search(BnbState* state, int* error);

// ---------------------------------------------------------------------------
// Root reduced-cost records (bandb_redcost.cpp); bandb_reduced_cost_fixing
// itself is declared with the driver's neighbours.
void bandb_merge_root_redcosts(BnbState* state, const double* reduced_costs, const double* duals,
                               double previous_root_obj, float* rc_up, float* rc_down,
                               float* row_dual, int32_t mode);
void bandb_strengthen_binary_redcosts(BnbState* state, const double* reduced_costs,
                                      float* rc_up, float* rc_down);

// ---------------------------------------------------------------------------
// Node LP method and branching-score start (bandb_node_lp.cpp).
void bandb_choose_node_lp_method(BnbState* state, int32_t* dual_out, int32_t* barrier_io,
                                 int32_t* barrier_out, int32_t* family_out, int32_t* nlp_out);
void bandb_set_node_lp_params(BnbState* state, int32_t dual, int32_t barrier,
                              int32_t* method_io, int32_t* warm_out, int32_t repeat_pass);
void bandb_init_branch_scores(BnbState* state);
void bandb_init_branch_scores_saved(BnbState* state);

// ---------------------------------------------------------------------------
// Relaxation solves (bandb_relax.cpp).
// Relaxation statuses of the search beside the model statuses.
constexpr int BNB_RELAX_INFEASIBLE = 3;
constexpr int BNB_RELAX_UNBOUNDED = 4;
constexpr int BNB_RELAX_CUTOFF = 10;
constexpr int BNB_RELAX_UNRELIABLE = 20;
constexpr int BNB_RELAX_INTERNAL_FAILURE = 25;  // reported as QVERR_INTERNAL
constexpr int BNB_RELAX_NOT_CONVEX = 40;
constexpr int BNB_RELAX_DOUBTFUL = 50;
constexpr int BNB_RELAX_METHOD_UNUSABLE = 60;
// Whether a relaxation ended at an optimum: the model statuses
// QV_STATUS_GLOBAL_OPTIMUM and QV_STATUS_OPTIMUM.
inline bool bnb_relax_optimal(int status) {
  return status == QV_STATUS_GLOBAL_OPTIMUM || status == QV_STATUS_OPTIMUM;
}

void bandb_solve_relaxation(BnbState* state, int* status, int32_t time_limit, int32_t where,
                            double* work, int32_t accept_doubt, int32_t* doubtful,
                            int32_t check_bound);
int bandb_recover_relaxation(BnbState* state, int method, int use_barrier, int itr_mark,
                             int accept_doubt, int* model_status, int32_t where, int* rc,
                             int* status, int32_t* doubtful, int* dual_verified);
int bandb_check_relaxation_accuracy(BnbState* state, int* status, int* rc, int32_t* doubtful,
                                    int method, int model_status, int accept_doubt,
                                    int* dual_verified);
int bandb_solve_lp(BnbState* state, int method);
void bandb_relaxation_status(BnbState* state, int model_status, int rc, double cutoff_value,
                             int* status, int cutoff_used);
int bandb_safe_dual_bound(BnbState* state, double cutoff_value, int cutoff_used);
// Largest row violation of the slacks under the LP copy's senses.
double mippre_max_row_violation(const double* slacks, const BbLpData* lp, int mode);

// The solve the search calls for every relaxation; a test may put its own in
// place of the library's (null restores it).
typedef int (*BnbOptimizeFn)(QuorvModel* model, int method, void* data);
void bandb_set_optimize_hook(BnbOptimizeFn fn, void* data);

// ---------------------------------------------------------------------------
// Incumbents and the progress log (bandb_incumbent.cpp, bandb_log.cpp).
// Whether x keeps the bounds, the rows and integrality of the search's
// model within the search's tolerances; the measures go to pfeas and intfeas.
bool bandb_point_passes(BnbState* state, const double* x, double* pfeas, double* intfeas);
// Whether a point's row-and-bound and integrality measures lie within what the
// point checks allow: the feasibility tolerance with room for the round-off
// of the relaxation, and the integrality tolerance. The candidate check and
// the final check of the mapped-back point use this one rule.
bool bandb_point_within(double pfeas, double intfeas, double feasTol, double intTol);
// The unfixed integer columns of x (of the tree in process when tree_only)
// that the point check reads as off their integers, written to list; their
// count. The relaxation's integrality test allows a distance that grows
// with the column's value, the point check a fixed one: a relaxation's point
// may pass the first and fail the second (2.0000101 against 1e-5), and its
// node still holds integer points on either side of those columns.
int32_t bandb_off_integer_columns(const BnbState* s, const double* x, int32_t* list,
                                  bool tree_only);

// Linearized models (bandb_lnz_tol.cpp): the delta of a model that carries
// linearization rows (0 for any other model or without parameters), the
// row violation its points may keep, the state's fields from it, the
// marking of its integer columns with their tolerance, and the test of a
// point with row violation pfeas, as it stands and with integers rounded.
double bandb_linearized_delta(const QuorvModel* model, const MipParamBlock* params);
double bandb_linearized_feas_cap(double delta);
void bandb_linearized_tolerances(BnbState* state, const QuorvModel* user,
                                 const MipParamBlock* params);
void bandb_mark_linearized_columns(BnbState* state);
// Whether the model's big-M exceeds 1e12 times its delta: its search can
// then neither prove that no point exists nor that a point is optimal.
bool bandb_linearized_beyond_precision(const QuorvModel* model, const MipParamBlock* params);
bool bandb_linearized_point_ok(QuorvModel* model, const double* x, double delta, double pfeas);
int bandb_new_incumbent(BnbState* state, const double* x, double objective, int32_t node,
                        int32_t log_it, int32_t switch_after, int32_t rebuild,
                        int32_t time_limit, int* err, int32_t code);
bool bandb_solution_quality(BnbState* state, const double* x, double* pfeas, double* intfeas,
                            int32_t* eval_errors);
// Answers of bandb_offer_solution: nothing kept, the trees' parts made a
// point that went to the incumbent test, or the point's part of the current
// tree reaches that tree's cutoff.
constexpr int BNB_OFFER_NOTHING = 0;
constexpr int BNB_OFFER_COMBINED = 1;
constexpr int BNB_OFFER_TREE_AT_CUTOFF = 2;
int bandb_offer_solution(BnbState* state, const double* x, int32_t code, int* err,
                         int32_t time_limit, int32_t log_it);
int bandb_log_progress(BnbState* state, int32_t reason, int32_t source);

// The tree search (node_fathom, bandb_prune_active_nodes, bandb_switch_node,
// bandb_check_candidate) is declared in bnb/search/bandb_tree.h.

// ---------------------------------------------------------------------------
// The driver (bandb_solve.cpp).
int bandb_solve(BnbState* state, int32_t top_level);
// The outcome of a root relaxation with status lp_status (first: the
// search's first root solve).
enum BnbRootAnswer : int {
  BNB_ROOT_RESTORED = -2,  // a limit or an error (*error): the working model is put back
  BNB_ROOT_ENDS = -1,      // the root settles the search, or ends it with *error
  BNB_ROOT_GOES_ON = 1,    // the relaxation's point taken: the search goes on from it
};
BnbRootAnswer bandb_solve_root(BnbState* state, int lp_status, int first, int* error);
int bandb_classify_root_rows(BnbState* state);
// Structure analysis after the first root solve (bandb_classify.cpp): 0,
// 2015 when a classifier fails, 2001 when memory runs out.
int bandb_classify_constraints(BnbState* state);
void bandb_print_constraint_stats(QuorvModel* model, const BnbState* state);
int bandb_rebuild_row_matrix(BnbState* state);
// Column bounds and row types of the working model back from the LP copy.
void bandb_restore_model(BnbState* state);
