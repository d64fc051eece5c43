// The state of one call of the global optimizer QVsolveGOP and the phases
// that work on it. A call keeps everything it knows in one GopRunState (a
// nested call has its own): the incumbent and the bounds in minimization
// form, the copies of the parameters taken at entry, the switches derived
// from the level parameters, the working models, the box stores and the
// counters. Every phase sets `errorcode` on failure and the call then goes
// straight to the exit sequence, which always runs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "clib/base/model_numbers.h"
#include "clib/base/timer.h"
#include "clib/global/gopbbman_print.h"

struct QuorvModel;
struct GopBoxStore;

// Outcome of one step of a box pass.
enum class GopStep {
  kGoOn,     // the pass goes on with its next step
  kNextBox,  // the box was closed, discarded or stored: fetch the next box
  kRepeat,   // process the same box again
  kEndLoop,  // leave the box loop (errorcode, a limit or a verdict)
};

// An objective value past this (in minimization form, -1e29) at a verified
// point shows the objective falling without bound.
constexpr double kGopUnboundedObjective = 1e29;

// QV_IPARAM_NLP_SOLVER values: the local solver link and the multistart
// search over it.
constexpr int32_t kGopLocalSolver = 7;
constexpr int32_t kGopMultistartSolver = 9;

struct GopRunState {
  // Call identity.
  QuorvModel* Imodel = nullptr;
  int32_t flg_entry_model = 0;
  int32_t model_seq_no = 0;
  int32_t opt_model_mode = 1;  // |QV_IPARAM_GOP_OPT_MODE|
  int32_t opt_mode_signed = 1;
  int32_t has_int = 0;
  double obj_sign = 1.0;
  int32_t errorcode = 0;
  FILE* debug_file = nullptr;
  int32_t debug_reset_iter = 0;  // iteration at which the debug file was last started afresh

  // Parameter copies (the table of the entry) and derived values.
  double OPTTOL = 1e-6, OPTTOL10 = 1e-5, OPTTOL1000 = 1e-3;
  double FLTTOL = 1e-10;
  double eps_filter_ratio = 0.05;
  double BOXTOL = 1e-6;
  double WIDTOL = 1e-4;
  double DELTATOL = 1e-7;
  double rep_rat = 0.6, rep_rat2 = 0.84;
  double BNDLIM = 1e10;
  int32_t optchkmd = 2, branchmd = 5, maxwidmd = 0;
  int32_t prelevel = 1022, corelevel = 30, postlevel = 6;
  int32_t bbsrchmd = 1, decompptmd = 1, algreformmd = 18, relbrndmd = 0;
  int32_t nlp_method = 4, lp_solver_type = 2;
  int32_t print_level = 1;
  int32_t usebndlim = 2, branch_limit = -1, heu_mode = 0, subout_mode = 1;
  int32_t use_nlpsolve = 1, lsolbranlim = -1;
  double box_width_tol = 1e-6;
  int32_t gop_time_limit = -1;

  // Values fixed at entry for the sub-models.
  int32_t nlp_itrlmt_sub = 1000;
  int32_t splex_itrlmt_sub = 10000;
  int32_t saved_mip_timlim = -1, saved_splex_itrlmt = -1, saved_refacfrq = 0;

  // Settings of the caller's model saved for the exit.
  int32_t saved_algreformmd = 0, saved_linearz = 0;
  double saved_relinttol = 0.0;
  int32_t saved_autoderiv = 0, saved_crash = 0;
  double saved_deltatol = 0.0;
  int32_t saved_timlmt = -1;
  int32_t entry_autoderiv = 0;  // the caller's value after the entry settings

  // Switches of the level parameters.
  int32_t flg_pre_local = 0, cons_prop_LP_mode = 0, cons_prop_NL_mode = 0;
  int32_t flg_pre_reopt = 0, flg_pre_unbnd = 0, flg_pre_autodev = 0;
  int32_t flg_pre_mippres = 0, flg_pre_nlppres = 0;
  int32_t flg_core_lp = 0, flg_core_local = 0, flg_core_repeat = 0, flg_core_dev = 0;
  int32_t flg_post_bit1 = 0, flg_post_bit2 = 0;
  int32_t flg_ext_mip_timlim = 0, flg_numerr_reopt = 1;

  // Objective bounds, minimization form.
  double glob_objval = MODEL_NUMBER_INFINITY;
  double gceil = MODEL_NUMBER_INFINITY;
  double glob_floorval = -MODEL_NUMBER_INFINITY;
  double root_floorval = -MODEL_NUMBER_INFINITY;
  double known_floorval = -MODEL_NUMBER_INFINITY;
  double obj_lbn = -MODEL_NUMBER_INFINITY, obj_ubn = MODEL_NUMBER_INFINITY;
  double opt_gap = MODEL_NUMBER_INFINITY;
  double obj_range_lo = -MODEL_NUMBER_INFINITY, obj_range_hi = MODEL_NUMBER_INFINITY;
  int32_t obj_range_ok = 0;

  // Incumbent.
  int32_t om_feas = 0;
  int32_t records_hold_incumbent = 0;  // an acceptance wrote the caller's records
  std::vector<double> incumbent;
  int32_t GOPstatus = 12;
  int32_t best_box = 0, best_iter = -1, last_sol_iter = -1;
  int32_t n_incumbent_sol = 0, eps_box_count = 0;

  // Search progress.
  int32_t niter = 0;
  int32_t flg_gopbandb_fin = 1;
  int32_t time_expired = 0, iter_expired = 0, branch_expired = 0;
  int32_t glob_optimality = 0;
  int32_t clinearity = 1;
  int32_t elapsed_secs = 0;
  int32_t om_setup_done = 0;  // Om was prepared for local searches
  // The caller's nonlinear solver and multistart mark when Om was prepared;
  // the exit gives them back.
  int32_t saved_nlp_solver = 0, saved_msw_active = 0;
  // A point verified on the caller's model lay below a box's floor by more
  // than WIDTOL: some floor was wrong, so no global optimum is claimed.
  int32_t floor_contradicted = 0;
  // The direct pre-solve settled the model: no working model is built.
  int32_t direct_solved = 0;

  // Counters.
  int32_t LP_count = 0, NLP_count = 0, MIP_count = 0;
  int32_t sim_iter = 0, ipm_iter = 0, nlp_iter = 0, mip_branch = 0;

  // Operator census.
  int32_t has_nl_op = 0, has_lin_op = 0, has_nonsmooth_op = 0, has_pel_op = 0;
  int32_t only_linearizable_ops = 0;
  int32_t flg_red_bnds = 0;
  // The reduced-bound run propagated under an objective cut (a ceiling from
  // the caller's objective limits). Only then does its propagation stand in
  // for the first propagations of the root under the incumbent's cut; one
  // without a cut knew nothing of the incumbent found after it.
  int32_t red_bnds_cut = 0;
  // The caller's instruction-list bounds while the reduced bounds stand in
  // for them (empty once they are back).
  std::vector<double> caller_lower, caller_upper;

  // Objective variable of Om.
  int32_t obj_var = -1, obj_con = -1, obj_var_is_aux = 1;

  // Relaxation settings.
  int32_t cm_variant = 0, cm_mip_init = 0;

  // Timers.
  Timestamp cpu_start{}, wall_start{}, callback_start{};

  // Working models.
  QuorvModel* Om = nullptr;
  QuorvModel* Am = nullptr;
  QuorvModel* Cm = nullptr;
  QuorvModel* Rmodel = nullptr;

  // Box stores.
  GopBoxStore* input_box = nullptr;
  GopBoxStore* orig_box = nullptr;
  // The root box's open sides have been given the root node's own bounds
  // (gopbandb_branch).
  int32_t root_sides_closed = 0;
  GopBoxStore* curr_box = nullptr;
  GopBoxStore* best_sol_box = nullptr;
  GopBoxStore* scratch_box = nullptr;
  GopBoxStore* reopt_box = nullptr;
  GopBoxStore* box_store = nullptr;
  GopBoxStore* solution_box_store = nullptr;

  // Work arrays over Om's variables.
  std::vector<char> om_types_before, om_types;
  std::vector<double> om_start, om_obj_coef, om_mat_coef;
  std::vector<int32_t> nl_var_flag;
  std::vector<double> work_a, work_b;
  int32_t om_int_count = 0;
  int32_t om_nnz_saved = 0;
  double om_nlp_feastol = 1e-7;

  // Per-pass fields.
  int32_t bestin = 0;
  double floor_at_fetch = -MODEL_NUMBER_INFINITY;
  int32_t repeat_box = 0, lub_repeat = 0;
  int32_t repeat_count = 0;  // repeats of the current box by the repeat rules
  int32_t tag_close = 0, tag_new = 0, tag_error = 0, tag_mark = 0;
  int32_t tgc_iter = 1, tmx_tgc_iter = 10;
  int32_t flg_conv_sol = 0, flg_impvd_lbnd = 0, flg_nonc_sol = 0, flg_imp_conv_sol = 0;
  int32_t found_nonc_sol = 0, incumbent_is_candidate = 0;
  int32_t pure_lp_int = 0, pure_lp_int_kept = 0, imp_bnd_request = 0;
  int32_t cm_from_om = 0, cm_resolve_left = 1, cm_mip_retry_left = 1;
  int32_t wide_bound_retry_left = 1, cm_switch_left = 1;
  int32_t cm_lp_method = 2, cm_mip = 0, om_mip = 0;
  int32_t rebuild_om = 0, box_tight = 0, conv_sol_sharp = 0;
  int32_t flg_logfnc = 0, lgfnc_speedy = 1, lnz_mip_solved = 0, lnz_better_sol = 0;
  int32_t rlxstat = 0, optstat = 0, prev_fail_status = 0;
  // The last solve of Cm was the re-solve that confirms an unbounded
  // relaxation in an unboundedness-check mode.
  int32_t cm_unbnd_resolve = 0;
  int32_t pass_decompptmd = 1;
  // The MIP time limit of Om's longer local solves: 30 s, 60 s once the
  // presolving step's local MINLP search found its convergence hard.
  int32_t mip_reps_timlim = 30;
  double objval = MODEL_NUMBER_INFINITY, pfeas = MODEL_NUMBER_INFINITY;
  double floor_before_solve = -MODEL_NUMBER_INFINITY;
  double epsx = 1e-7;
  int32_t epsx_stage = 0;
  double bx_redrt = MODEL_NUMBER_INFINITY;
  int32_t narrow_pending = 1;
  int32_t mippres_switched = 0;  // the round runs with the MIP presolve switched
  Timestamp om_time_origin{};
  std::vector<char> cm_types;  // Cm's types as it was built
  std::vector<double> fetch_pt, box_pt;  // the relaxation's point over Cm's variables
  // The cut rounds' points over Am's variables: the relaxation's latest
  // solution and the point the last cuts were made at.
  std::vector<double> tgc_pt, cut_pt;
  int32_t cm_saved_prelevel = 0;
  // Speedy mode's objective cut on Cm: its value in minimization form while
  // it holds (1e30: none), whether this Cm had it, and the objective
  // column's bounds in Cm before it.
  double cm_cutobj = MODEL_NUMBER_INFINITY;
  int32_t cm_cut_tried = 0;
  double cm_obj_lower = -MODEL_NUMBER_INFINITY, cm_obj_upper = MODEL_NUMBER_INFINITY;
  // Where speedy mode's MIP on Cm sends its progress, its bound capped at
  // the cut.
  GopForwardTarget cm_forward{};
};

// Message helpers. A user line goes to the caller's log function when it
// has one and the run's print level has bit 1; a debug line to the debug
// file when one is open. Texts are formatted only when they will be written.
bool gopbandb_logs(const GopRunState* s);
void gopbandb_log(GopRunState* s, const char* format, ...);
void gopbandb_debug(GopRunState* s, const char* format, ...);

// Processor seconds since the call began (the debug lines' CPUtime).
double gopbandb_cpu_seconds(const GopRunState* s);

// The scaled difference of the run (mode QV_IPARAM_GOP_OPTCHKMD, FLTTOL).
double gopbandb_sd(const GopRunState* s, double a, double b);
// The whole seconds the run's time limit leaves now (-1: no limit), with
// elapsed_secs brought up to date; and that time given to a working model
// as its QV_IPARAM_SOLVER_TIMLMT before a solve, which every solve then
// measures from its own start: a limit set once would let each later solve
// run the whole limit again.
int32_t gopbandb_time_left(GopRunState* s);
void gopbandb_give_time_left(GopRunState* s, QuorvModel* w);
// A working model's MIP time limit cut to the run's time left before its MIP
// solve: the MIP search keeps to its own limit only, and the limits the
// search gives its MIP solves (up to 120 s) would run past a shorter run.
void gopbandb_mip_time_within_left(GopRunState* s, QuorvModel* w);

// An objective that is zero over the model's current bounds makes the model
// an equation-solving one; the objective's range is kept for the
// unboundedness check.
void gopbandb_constant_objective(GopRunState* s);

// The phases of a call, in the order they run (each sets errorcode on
// failure; the exit sequence runs whatever happened).
void gopbandb_classify(GopRunState* s);
void gopbandb_build_working_models(GopRunState* s);
// Om's tolerances and presolves under QV_IPARAM_GOP_RELBRNDMD (bits 8 and 2)
// with the run's FLTTOL; set while Om is prepared.
void gopbandb_om_tolerances(QuorvModel* om, int32_t relbrndmd, double flttol);
void gopbandb_om_presolve(QuorvModel* om, int32_t relbrndmd, double flttol);
void gopbandb_initial_search(GopRunState* s);
// Root box tightening; false when the call goes to its exit at once.
bool gopbandb_root_box(GopRunState* s);
void gopbandb_box_loop(GopRunState* s);
int gopbandb_exit(GopRunState* s, int* status);

// Steps of one box pass.
GopStep gopbandb_tighten_box(GopRunState* s);
GopStep gopbandb_relax_box(GopRunState* s);
GopStep gopbandb_reopt_relaxed_point(GopRunState* s);
GopStep gopbandb_local_search(GopRunState* s);
GopStep gopbandb_check_closure(GopRunState* s);
GopStep gopbandb_post_process(GopRunState* s);
GopStep gopbandb_branch(GopRunState* s);

// Closes the current box holding its point and ceiling: counted as an eps
// box, tagged (*I) and kept in the solution store; the gap of a box that
// holds the incumbent is kept. GopStep::kNextBox, or kEndLoop on an error.
GopStep gopbandb_close_box(GopRunState* s, int32_t withIncumbent);
// Puts the incumbent into the current box as its point.
void gopbandb_put_incumbent_in_box(GopRunState* s);
// Whether the incumbent lies in the current box (within 1e-15).
int32_t gopbandb_incumbent_in_box(GopRunState* s);
// Widens the current box to the incumbent and writes its bounds into model m.
int gopbandb_widen_to_incumbent(GopRunState* s, QuorvModel* m, int32_t rounding);
// Writes the run's figures into the caller's global record and tests the
// limits; a limit code sets its flag.
int gopbandb_update_record(GopRunState* s);
// The model's linearity (QV_IPARAM_NLP_LINEARITY): 1 linear, 0 not.
int32_t gopbandb_linearity(QuorvModel* m);
// Whether the reduced-bound run's propagation stands in for the first
// propagations under the incumbent's objective cut.
inline bool gopbandb_root_propagated(const GopRunState* s) {
  return s->flg_red_bnds && s->red_bnds_cut && s->om_feas;
}
// Deletes Rmodel when it exists.
void gopbandb_drop_rmodel(GopRunState* s);
// Raises the global floor to the lowest floor of the open boxes and the
// current box, and keeps it at most the lowest floor of a solution box.
void gopbandb_refresh_floor(GopRunState* s);
// Offers the iteration log line of the current pass.
void gopbandb_offer_log_line(GopRunState* s);
