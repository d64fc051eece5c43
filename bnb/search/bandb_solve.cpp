// The branch-and-bound driver: root relaxation and its outcome, the quick
// finishes at the root, the root rounds, the tree, the end dispatch and the
// clean-up that leaves the working model as the search found it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/heur/bnbheu_schedule.h"
#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_trees.h"
#include "bnb/search/mip_neighbours.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

bool can_report(const BnbState* s) {
  return s->print_level >= 2 && s->is_sub_mip == 0 && s->model->logDispatch != nullptr;
}

double mip_objective(const BnbState* s) {
  return s->model->mipsol != nullptr ? s->model->mipsol->MIPobjval : 0.0;
}

void set_mip_status(BnbState* s, int32_t st) {
  if (s->model->mipsol != nullptr) s->model->mipsol->MIPstatus = st;
}

void close_bound(BnbState* s) {
  if (s->status == BNB_HAS_INCUMBENT)
    bandb_update_best_bound(s, s->incumbent_obj * s->lp.sense_mult, nullptr, -1, 0, 0);
  else if (s->use_cutoff_obj >= 1)
    bandb_update_best_bound(s, std::max(s->best_bound, s->cutoff_obj * s->lp.sense_mult), nullptr,
                            -1, 0, 0);
}

// Probing or the global fixing proved that no better integer point exists:
// the search is finished, with the incumbent (if any) proved optimal.
void close_root_infeasible(BnbState* s) {
  close_bound(s);
  s->stop_reason = BNB_STOP_FINISHED;
}

void declare_solved(BnbState* s) {
  s->stop_reason = BNB_STOP_FINISHED;
  if (s->status == BNB_HAS_INCUMBENT) {
    s->best_bound = mip_objective(s) * s->lp.sense_mult;
    s->status = BNB_OPTIMAL;
    set_mip_status(s, QV_STATUS_GLOBAL_OPTIMUM);
    bandb_publish_bound(s, s->model, mip_objective(s));
  } else {
    s->status = BNB_INFEASIBLE;
    set_mip_status(s, QV_STATUS_INFEASIBLE);
  }
}

// The relaxation solved again by the dual simplex from the basis at hand,
// its point taken into the snapshot; true when it ends optimal. The primal
// simplex keeps basic values as offsets from their lower bounds, so beside a
// bound of 3.6e9 a value carries an error of up to 4.8e-7 (a unit in the
// last place of the bound), more than a linearized model's rows allow.
bool resolve_with_dual(BnbState* s) {
  constexpr int kDualSimplex = 2;
  if (bandb_solve_lp(s, kDualSimplex) != 0) return false;
  int st = 0;
  if (QVgetInfo(s->model, QV_IINFO_MODEL_STATUS, &st) != 0 ||
      (st != QV_STATUS_OPTIMUM && st != QV_STATUS_GLOBAL_OPTIMUM))
    return false;
  ++s->lp_count;
  return lp_snapshot_take(&s->snapshot, s->model, 1, s->work_i32) == 0;
}

// A root relaxation closed on a refused integral point, with its bound in
// minimisation form.
void note_refused_leaf(BnbState* s, double bound) {
  s->refused_leaf_bound = s->refused_leaves == 0 ? bound : std::min(s->refused_leaf_bound, bound);
  ++s->refused_leaves;
}

// The snapshot's point as the incumbent; declared optimal once accepted.
// A point refused for its rows proves nothing: the relaxation says it
// holds, the model check says it does not, and no other point of the root
// is known. A point refused because the check reads integer columns as off
// their integers leaves the search open (*go_on): the root's integer points
// lie on either side of those columns, and the tree branches on them.
int take_relaxation_point(BnbState* s, bool* go_on) {
  *go_on = false;
  int err = 0;
  int32_t refused = s->refused_points;
  bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, -1, 1, 0, 0, -1, &err, 5);
  if (s->refused_points != refused && err == 0 && resolve_with_dual(s)) {
    refused = s->refused_points;
    bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, -1, 1, 0, 0, -1, &err, 5);
  }
  if (s->refused_points != refused) {
    if (err == 0 && s->ip.frac_list != nullptr &&
        bandb_off_integer_columns(s, s->snapshot.x, s->ip.frac_list, false) > 0) {
      *go_on = true;
      return 0;
    }
    note_refused_leaf(s, s->snapshot.objective * s->lp.sense_mult);
    return err;
  }
  if (s->status == BNB_HAS_INCUMBENT) {
    s->status = BNB_OPTIMAL;
    set_mip_status(s, QV_STATUS_GLOBAL_OPTIMUM);
    bandb_publish_bound(s, s->model, mip_objective(s));
  }
  return err;
}

bool relaxation_integral(const BnbState* s) {
  return s->lp_pinfeas < s->feas_tol &&
         bbipdata_check_point(&s->ip, s->snapshot.x, s->int_tol, s->rel_int_tol, nullptr) == 1;
}

}  // namespace

void bandb_restore_model(BnbState* state) {
  QuorvModel* model = state->model;
  const int32_t n = state->lp.ncols;
  if (state->lp.lower != nullptr && state->lp.upper != nullptr) {
    if (state->work_i32 != nullptr && state->work_i32_len >= n) {
      for (int32_t j = 0; j < n; ++j) state->work_i32[j] = j;
      QVmodifyLowerBounds(model, n, state->work_i32, state->lp.lower);
      QVmodifyUpperBounds(model, n, state->work_i32, state->lp.upper);
    } else {
      for (int32_t j = 0; j < n; ++j) {
        QVmodifyLowerBounds(model, 1, &j, &state->lp.lower[j]);
        QVmodifyUpperBounds(model, 1, &j, &state->lp.upper[j]);
      }
    }
  }
  // Only the senses of inequality rows say which type a row had.
  for (int32_t i = 0; i < state->lp.nrows && i < model->numRows; ++i) {
    const int32_t sense = state->lp.row_sense[i];
    if (sense != BB_SENSE_L && sense != BB_SENSE_G) continue;
    const char t = model->rowTypes[i];
    if (t == 'E' || t == 'N') {
      const char nt = sense < 0 ? 'G' : 'L';
      QVmodifyConstraintType(model, 1, &i, &nt);
    }
  }
  bnb_restore_flagged_rows(state);
}

int bandb_classify_root_rows(BnbState* state) {
  if (state->ip.nint <= 0) return 0;
  BbLpData& lp = state->lp;
  const int64_t n = lp.ncols, m = lp.nrows, nint = state->ip.nint;
  // The activity scratch and the classifier's scratch come from the work
  // arrays, which the set-up sized for them.
  if (state->work_f64 == nullptr || state->work_i32 == nullptr ||
      state->work_f64_len < m + 2 * n || state->work_i32_len < nint + 2 * n)
    return QVERR_INTERNAL;
  double* rhs = state->work_f64;
  double* scratch = state->work_f64 + m;
  int32_t* bin_to_row = state->work_i32;
  int32_t* marks = bin_to_row + nint;
  int32_t* col_to_row = marks + n;
  // The activities leave each row's largest coefficient in rhs, not its
  // right-hand side: the classes read the model's own right-hand sides. Read
  // from rhs, a row such as 7x + 8y + 9z <= 11.5 took 9 for its right-hand
  // side and its slack counted as integral, which rounding cuts trust.
  if (bblpdata_compute_activities(&lp, state->model, rhs, 0, state->col_lower, state->col_upper,
                                  state->ip.col_to_int, state->ip.int_lower,
                                  state->ip.int_upper) == 0)
    return QVERR_INTERNAL;
  int32_t npack = 0, maxpack = 0, infeasible = 0;
  if (bblpdata_classify_rows(&lp, state->model, lp.row_type, &npack, &maxpack, state->feas_tol,
                             state->zero_tol, 0, state->ip.col_to_int, state->ip.int_lower,
                             state->ip.int_upper, state->ip.nint, bin_to_row, marks, &infeasible,
                             state->col_lower, state->col_upper, nullptr, 0, scratch,
                             col_to_row) != 0)
    return QVERR_INTERNAL;
  state->ip.cut_words[0] = npack;
  state->ip.cut_words[1] = maxpack;
  return 0;
}

int bandb_rebuild_row_matrix(BnbState* state) {
  // The copy is kept through the root solve; it is built again only when
  // it was given up.
  if (state->lp.row_matrix != nullptr) return 0;
  return bblpdata_ensure_row_matrix(&state->lp) == 1 ? 0 : QVERR_NO_MEMORY;
}

BnbRootAnswer bandb_solve_root(BnbState* state, int lp_status, int first, int* error) {
  *error = 0;
  auto restore = [&](int code) {
    *error = code;
    bandb_restore_model(state);
    return BNB_ROOT_RESTORED;
  };
  switch (lp_status) {
    case BNB_RELAX_METHOD_UNUSABLE:
      *error = QVERR_SOLVER_TYPE;
      state->stop_reason = BNB_STOP_ROOT_METHOD;
      if (can_report(state))
        bb_log_text(state->model, "Given topopt solver can not be used on given problem.\n");
      return BNB_ROOT_ENDS;
    case BNB_RELAX_NOT_CONVEX:
      state->stop_reason = BNB_STOP_NOT_CONVEX;
      if (can_report(state))
        bb_log_text(state->model, "Solver found root node not Convex (use NLP solver).\n");
      return BNB_ROOT_ENDS;
    case QVERR_INTERRUPT:
      *error = QVERR_INTERRUPT;
      state->stop_reason = BNB_STOP_INTERRUPT;
      return BNB_ROOT_ENDS;
    case QVERR_ITER_LIMIT:
      state->stop_reason = BNB_STOP_ITERATIONS;
      return restore(QVERR_ITER_LIMIT);
    case QVERR_TIME_LIMIT: state->stop_reason = BNB_STOP_TIME; return restore(QVERR_TIME_LIMIT);
    case QVERR_NO_MEMORY: return restore(QVERR_NO_MEMORY);
    case QVERR_NOT_SUPPORTED: return restore(QVERR_NOT_SUPPORTED);
    case BNB_RELAX_INTERNAL_FAILURE: return restore(QVERR_INTERNAL);
    case BNB_RELAX_INFEASIBLE:
    case BNB_RELAX_CUTOFF:
      if (state->status == BNB_NOTHING_KNOWN) state->status = BNB_INFEASIBLE;
      state->stop_reason = BNB_STOP_FINISHED;
      return BNB_ROOT_ENDS;
    case BNB_RELAX_UNBOUNDED:
      state->status = BNB_UNBOUNDED;
      state->stop_reason = BNB_STOP_FINISHED;
      return BNB_ROOT_ENDS;
    case BNB_RELAX_UNRELIABLE:
      state->stop_reason = BNB_STOP_ROOT_FAILED;
      if (can_report(state)) bb_log_text(state->model, "Solver failed at the root node.\n");
      return BNB_ROOT_ENDS;
    case QV_STATUS_GLOBAL_OPTIMUM:
    case QV_STATUS_OPTIMUM:
    case BNB_RELAX_DOUBTFUL: break;
    default: *error = QVERR_INTERNAL; return BNB_ROOT_ENDS;
  }
  QuorvModel* model = state->model;
  const int rc = lp_snapshot_take(&state->snapshot, model, 1, state->work_i32);
  if (rc != 0) return restore(rc);
  state->basis_state = 1;
  if (first && (state->heur.solved_components >= 1 || state->tree.ntrees != 0))
    bandb_fix_columns_outside_trees(state);
  QVloadVarStartPoint(model, state->snapshot.x);
  QVsetModelIntParameter(model, QV_IPARAM_NLP_USE_QUORV_CRASH, 1);
  if (first && can_report(state)) {
    double mul = 1.0;
    QVgetModelDouParameter(model, QV_DPARAM_OBJPRINTMUL, &mul);
    bb_log_format(model, "\nInitial continuous objective: %f\n", state->snapshot.objective * mul);
  }
  *error = bandb_update_best_bound(state, state->snapshot.objective * state->lp.sense_mult,
                                   state->snapshot.x, state->time_limit, 1, 0);
  if (first) {
    // The bound's report took a Ctrl-C off the flag: the search stops after
    // the classification, as on an interrupt of the root's relaxation.
    const bool interrupted = *error == QVERR_INTERRUPT;
    *error = bandb_classify_constraints(state);
    if (*error != 0) return restore(*error);
    if (interrupted) {
      *error = QVERR_INTERRUPT;
      state->stop_reason = BNB_STOP_INTERRUPT;
      return BNB_ROOT_ENDS;
    }
    return BNB_ROOT_GOES_ON;
  }
  return *error == 0 ? BNB_ROOT_GOES_ON : BNB_ROOT_ENDS;
}

namespace {

// Where the driver goes after a phase (kAbort: an error that leaves at once,
// with the model restored, without the closing line, end dispatch or
// clean-up).
enum class Next { kGoOn, kFinish, kGap, kDispatch, kAbort };

bool have_bound_source(const BnbState* s) {
  return s->status == BNB_HAS_INCUMBENT || s->use_cutoff_obj >= 1;
}

// Root cut room not yet taken by pool cuts.
int32_t root_cut_room(const BnbState* s) { return s->cuts.root_capacity - bandb_cut_count(s); }

// A re-solve of the root relaxation and its outcome (root rounds and the
// further probing rounds alike).
Next resolve_root(BnbState* s, int* lp_status, int* error, Timestamp* took,
                  std::vector<double>* start_copy, bool* candidate_found) {
  int32_t doubtful = 0;
  const Timestamp t0 = timer_work_now();
  bandb_solve_relaxation(s, lp_status, s->time_limit, s->is_sub_mip ? 4 : 2, s->work_f64, 0,
                         &doubtful, 1);
  *took = timer_diff(timer_work_now(), t0);
  int err = 0;
  const BnbRootAnswer r = bandb_solve_root(s, *lp_status, 0, &err);
  if (r == BNB_ROOT_RESTORED) {
    start_copy->clear();
    *error = err;
    return Next::kFinish;
  }
  if (r == BNB_ROOT_ENDS) {
    if (err != 0) {
      *error = err;
      return Next::kFinish;
    }
    if (have_bound_source(s)) close_bound(s);
    return Next::kFinish;
  }
  if (bnb_relax_optimal(*lp_status)) {
    int32_t weak = 0, fixed_frac = 0;
    const int32_t nfrac = bbipdata_collect_fractional(&s->ip, s->snapshot.x, s->ip.frac_list,
                                                      &weak, &fixed_frac, s->int_tol,
                                                      s->rel_int_tol);
    if (nfrac >= 1 && s->heur.level >= 1) {
      int found = 0;
      // A user's stop or an error met in the check ends the solve with it.
      const int rc = bandb_check_candidate(s, s->snapshot.x, s->snapshot.slacks,
                                           s->snapshot.objective, nfrac, weak, s->ip.frac_list,
                                           &found, s->work_i32, s->work_f64);
      if (found) *candidate_found = true;
      if (rc != 0) {
        if (rc == QVERR_INTERRUPT) s->stop_reason = BNB_STOP_INTERRUPT;
        if (rc == QVERR_TIME_LIMIT) s->stop_reason = BNB_STOP_TIME;
        *error = rc;
        return Next::kFinish;
      }
    } else if (nfrac == 0 && s->snapshot.objective * s->lp.sense_mult < s->cutoff) {
      s->stop_reason = BNB_STOP_FINISHED;
      bool go_on = false;
      *error = take_relaxation_point(s, &go_on);
      if (!go_on) return Next::kFinish;
      s->stop_reason = BNB_STOP_UNFINISHED;
    }
  }
  return Next::kGoOn;
}

// The driver's phases in order, on the state they share. Each phase runs
// only while the one before it says to go on (`next`).
struct SolveDriver {
  BnbState* state;
  QuorvModel* model;
  const int32_t nint0;
  const int32_t top_level;
  const int32_t where;
  int error = 0;
  int lp_status = 0;
  int32_t doubtful = 0;
  Next next = Next::kGoOn;
  int32_t z = 0;
  bool candidate_found = false;
  int cut_error = 0;     // an error of the root cut loop that the search carries on with
  int32_t cut_stop = 0;  // the root cut loop's stop flag
  bool nonlinear_data = false;
  std::vector<double> start_copy;
  int32_t bin_bound_count = 0, bin_bound_flag = 0;

  SolveDriver(BnbState* s, int32_t top)
      : state(s),
        model(s->model),
        nint0(s->ip.nint),
        top_level(top),
        where(s->is_sub_mip ? 4 : 2) {}

  void abort_with(int code) {
    error = code;
    next = Next::kAbort;
  }

  // Start point: a nonlinear model's start point is kept and put back at the
  // end.
  int keep_start_point() {
    int nl_rows = 0, nl_obj = 0;
    QVgetDimensions(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nl_rows, &nl_obj,
                    nullptr, nullptr, nullptr);
    nonlinear_data = nl_rows > 0 || nl_obj > 0;
    if (nonlinear_data && model->startPoint != nullptr) {
      try {
        start_copy.assign(model->startPoint, model->startPoint + model->numCols);
      } catch (const std::bad_alloc&) {
        return QVERR_NO_MEMORY;
      }
    }
    return 0;
  }

  // An error that leaves at once: the model as the search found it.
  int error_cleanup(int code) {
    bandb_restore_model(state);
    start_copy.clear();
    return code;
  }

  // Preparation: the pass over two-term variable-bound rows, the search
  // marked unfinished, and a model without integers asks for the
  // interior-point solution of the user's model.
  void prepare() {
    if (nint0 > 0) bandb_vub_row_pass(state, 1);
    state->stop_reason = BNB_STOP_UNFINISHED;
    if (nint0 == 0 && state->user_model != nullptr)
      QVsetModelIntParameter(model, QV_IPARAM_SOLVER_IPMSOL, 1);
  }

  // Solver types 2 and 3: the fix-and-propagate search instead of the tree.
  // A complete search settles the model; otherwise the search stops
  // unfinished and the gap check reports it as a time stop.
  void fix_and_propagate_solver(const double* x, const double* rc) {
    int32_t complete = 0, found = 0;
    const int e = tklsknap_fix_and_propagate_search(
        state, x, rc, &complete, state->work_i32, state->work_i32_len, state->work_f64,
        state->work_f64_len, 0, 0, &found, nullptr, nullptr, nullptr);
    state->stop_reason = BNB_STOP_UNFINISHED;
    if (e != 0) {
      error = e;
      next = Next::kFinish;
    } else if (complete == 1) {
      state->stop_reason = BNB_STOP_FINISHED;
      declare_solved(state);
      next = Next::kFinish;
    } else {
      error = QVERR_TIME_LIMIT;
      next = Next::kGap;
    }
  }

  // Components: root work by components, and solver type 2.
  void components() {
    if (nint0 > 0 && state->solver_type != 1) {
      error = bandb_classify_root_rows(state);
      int32_t more = 1;
      // A layout given through the seam stands in for the split.
      if (error == 0 && state->tree.ntrees == 0 && bandb_component_seam != nullptr)
        error = bandb_component_seam(state);
      if (error == 0) {
        BnbheuPhaseContext heu = bnbheu_phase_context(state, state->heur.level);
        bnbheu_run_phase(BnbheuPhase::kComponentSplit, &heu);
        error = heu.err;
        if (heu.found) more = 0;
      }
      if (error != 0) return abort_with(error);
      if (more == 0) {
        state->stop_reason = BNB_STOP_FINISHED;
        if (state->status == BNB_HAS_INCUMBENT) {
          declare_solved(state);
        } else {
          state->status = BNB_INFEASIBLE;
          set_mip_status(state, QV_STATUS_INFEASIBLE);
          if (state->use_cutoff_obj > 1) {
            state->best_bound = mip_objective(state) * state->lp.sense_mult;
            bandb_publish_bound(state, model, mip_objective(state));
          }
        }
        next = Next::kFinish;
      } else {
        if (state->tree.ntrees == 0)
          bin_bound_count = tklsknap_detect_binary_bound_structure(state, &bin_bound_flag);
        if (state->solver_type == 2) {
          // The row activities at the current bounds first.
          if (state->work_f64 == nullptr || state->work_f64_len < state->lp.nrows ||
              bblpdata_compute_activities(&state->lp, model, state->work_f64, 0,
                                          state->col_lower, state->col_upper,
                                          state->ip.col_to_int, state->ip.int_lower,
                                          state->ip.int_upper) == 0)
            return abort_with(QVERR_INTERNAL);
          fix_and_propagate_solver(nullptr, nullptr);
        }
      }
    }
  }

  // Root relaxation: the first solve of the root LP and its outcome.
  void root_relaxation() {
    const Timestamp t0 = timer_work_now();
    state->basis_state = 0;
    bandb_solve_relaxation(state, &lp_status, state->time_limit, where, state->work_f64, 0,
                           &doubtful, 1);
    error = bandb_rebuild_row_matrix(state);
    if (error != 0) return abort_with(error);
    state->root_lp_time = timer_diff(timer_work_now(), t0);
    state->lp_time_max = state->root_lp_time;
    state->lp_time_rows = state->lp.nrows;
    state->node_itr_base = state->lp.nrows;
    BnbRootAnswer r = bandb_solve_root(state, lp_status, 1, &error);
    if (r == BNB_ROOT_GOES_ON && state->rows_made_equal > 0) {
      // The structure analysis held rows as equalities: the relaxation the
      // root goes on with is the one of the model as it now stands.
      state->rows_made_equal = 0;
      bandb_solve_relaxation(state, &lp_status, state->time_limit, where, state->work_f64, 0,
                             &doubtful, 1);
      r = bandb_solve_root(state, lp_status, 0, &error);
    }
    if (r == BNB_ROOT_RESTORED) start_copy.clear();
    if (r != BNB_ROOT_GOES_ON) next = Next::kFinish;
  }

  // Quick finishes: the root settles a model without integers or with an
  // integral relaxation.
  void quick_finishes() {
    if (state->ip.nint == 0 || relaxation_integral(state)) {
      state->stop_reason = BNB_STOP_FINISHED;
      bool go_on = false;
      error = take_relaxation_point(state, &go_on);
      if (go_on)
        state->stop_reason = BNB_STOP_UNFINISHED;
      else
        next = Next::kFinish;
    }
    if (next != Next::kGoOn) return;
    BnbheuPhaseContext heu = bnbheu_phase_context(state, state->heur.level);
    heu.lp_status = &lp_status;
    heu.link_count = bin_bound_count;
    heu.link_flag = bin_bound_flag;
    bnbheu_run_phase(BnbheuPhase::kQuickFinish, &heu);
    if (heu.found) candidate_found = true;
    error = heu.err;
    if (error != 0) {
      if (error == QVERR_INTERRUPT) state->stop_reason = BNB_STOP_INTERRUPT;
      if (error == QVERR_TIME_LIMIT) state->stop_reason = BNB_STOP_TIME;
      next = Next::kFinish;
    } else if (heu.result == BNBHEU_QUICK_OPTIMAL) {
      state->status = BNB_OPTIMAL;
      set_mip_status(state, QV_STATUS_GLOBAL_OPTIMUM);
      next = Next::kFinish;
    } else if (heu.result == BNBHEU_QUICK_SETTLED) {
      close_bound(state);
      state->stop_reason = BNB_STOP_FINISHED;
      next = Next::kFinish;
    }
  }

  // Root rounds: reduced-cost fixing, probing and re-solves while they
  // change something.
  void root_rounds() {
    if (state->ip.nint <= 0) return;
    const int32_t m = state->lp.nrows;
    const int32_t k = bandb_vub_row_pass(state, 0);
    for (int32_t j = 0; next == Next::kGoOn; ++j) {
      int32_t g = 0, p = 0, u = 0, f = m;
      if (j == 0) {
        bandb_reduced_cost_fixing(state, 1);
        if (have_bound_source(state)) {
          g = bandb_global_redcost_fixing(state, 1, 0);
          if (g < 0) {
            close_root_infeasible(state);
            next = Next::kFinish;
            break;
          }
        }
        if (state->solver_type == 3) {
          fix_and_propagate_solver(state->snapshot.x,
                                   state->root_rc_saved ? state->root_rc_value : nullptr);
          break;
        }
        for (f = 0; f < m && !(state->lp.row_flags[f] & BB_ROW_MAKE_EQUAL); ++f) {
        }
        if (g == 0) p = bandb_tighten_bounds(state, 0);
      }
      if (!(state->is_sub_mip && state->outer_bound_mode < 2)) {
        int32_t changes = 0;
        u = bandb_probe_round(state, 1, j, &changes);
        if (u != 0 && (changes > 10 || j == 0)) p = bandb_tighten_bounds(state, 0);
      }
      if (p < 0 || u < 0) {
        close_root_infeasible(state);
        next = Next::kFinish;
        break;
      }
      if (p == 0 && f == m && state->heur.solved_components < 1 && k == 0 && u == 0 &&
          !candidate_found)
        break;
      Timestamp took{0, 0};
      next = resolve_root(state, &lp_status, &error, &took, &start_copy, &candidate_found);
      if (next != Next::kGoOn) break;
      bandb_reduced_cost_fixing(state, 1);
      if (timer_hundredths(state->root_lp_time) < 2 * timer_hundredths(took)) break;
      if (have_bound_source(state)) {
        g = bandb_global_redcost_fixing(state, 1, 0);
        if (g < 0) {
          close_root_infeasible(state);
          next = Next::kFinish;
          break;
        }
        if (g > u) u = g;
      }
      if (!(error == 0 && u != 0 && bnb_relax_optimal(lp_status))) break;
    }
  }

  // After the root rounds: an integral root ends the search, else its point
  // is offered and the cutoff objective tested.
  void after_root_rounds() {
    double b = state->best_bound;
    if (state->outer_bound_mode != 0) b = std::max(b, state->outer_bound);
    bool go_on = true;
    if (state->ip.nint == 0 || relaxation_integral(state)) {
      state->stop_reason = BNB_STOP_FINISHED;
      error = take_relaxation_point(state, &go_on);
      if (go_on)
        state->stop_reason = BNB_STOP_UNFINISHED;
      else
        next = Next::kFinish;
    }
    if (go_on) {
      int err = 0;
      bandb_offer_solution(state, state->snapshot.x, 5, &err, state->time_limit, 1);
      if (state->use_cutoff_obj >= 1 &&
          state->cutoff_obj * state->lp.sense_mult <
              b + (std::fabs(b) + 0.01) * state->rel_opt_tol) {
        if (state->status != BNB_HAS_INCUMBENT) {
          state->status = BNB_INFEASIBLE;
          set_mip_status(state, QV_STATUS_INFEASIBLE);
        }
        error = 0;
        state->stop_reason = BNB_STOP_FINISHED;
        next = Next::kFinish;
      }
    }
  }

  // Short search: the short exhaustive search, and the branch limit of 0.
  void short_search() {
    bandb_init_branch_scores(state);
    BnbheuPhaseContext heu = bnbheu_phase_context(state, state->heur.level);
    bnbheu_run_phase(BnbheuPhase::kShortSearch, &heu);
    if (heu.found) {
      error = heu.err;
      next = Next::kFinish;
    } else if (state->branch_limit == 0) {
      error = QVERR_BRANCH_LIMIT;
      next = Next::kGap;
    }
  }

  // What the heuristics of the root read: the state, its level and the room
  // the pool has left.
  BnbheuPhaseContext heuristics_context(int32_t* room) const {
    BnbheuPhaseContext c = bnbheu_phase_context(state, state->heur.level);
    c.room = room;
    return c;
  }

  // Root cuts: the heuristic level of tiny binary models, then the root cut
  // loop and what its stop or error means for the search.
  void root_cuts() {
    const bool all_binary = state->ip.nint == state->ip.nbin;
    if (state->ip.nint < 5 && all_binary) state->heur.level = 1;
    if (all_binary && state->ip.nint <= 5) state->cuts.level_top = state->cuts.level_tree = 0;
    const bool skip_cuts = (state->cuts.level_top == 0 ||
                            (state->use_cutoff_obj >= 1 &&
                             state->cutoff_obj * state->lp.sense_mult < state->best_bound)) &&
                           state->heur.level <= 0;
    if (!skip_cuts) {
      // The heuristics before the cut loop.
      int32_t room = root_cut_room(state);
      BnbheuPhaseContext heu = heuristics_context(&room);
      bnbheu_run_phase(BnbheuPhase::kRootBeforeCuts, &heu);
      if (heu.err != 0) {
        error = heu.err;
        next = Next::kFinish;
        return;
      }
      const int cut_err = divbandb_root_cut_loop(
          state, root_cut_room(state), state->cuts.extra_capacity, state->cuts.max_pass_top,
          state->cuts.level_top, state->heur.level, 1, 1, &cut_stop);
      if (cut_err == 0 && cut_stop != 0) {
        if (cut_stop == BNB_ROOT_CLOSED || state->cutoff < state->best_bound) close_bound(state);
        state->stop_reason = BNB_STOP_FINISHED;
        next = Next::kFinish;
      } else {
        state->cuts.root_count = bandb_cut_count(state);
        if (cut_err == QVERR_BRANCH_LIMIT) {
          error = cut_err;
          next = Next::kGap;
        } else if (cut_err == QVERR_INTERRUPT) {
          state->stop_reason = BNB_STOP_INTERRUPT;
          error = cut_err;
          next = Next::kDispatch;
        } else if (cut_err == QVERR_ITER_LIMIT) {
          state->stop_reason = BNB_STOP_ITERATIONS;
          error = cut_err;
          next = Next::kGap;
        } else if (cut_err != 0 && state->is_sub_mip != 0) {
          state->stop_reason = BNB_STOP_TIME;
          error = QVERR_TIME_LIMIT;
          next = Next::kGap;
        } else {
          const int32_t st = model->mipsol != nullptr ? model->mipsol->MIPstatus : 0;
          if (st == QV_STATUS_GLOBAL_OPTIMUM || st == QV_STATUS_INFEASIBLE) {
            state->stop_reason = BNB_STOP_FINISHED;
            error = cut_err;
            next = Next::kFinish;
          } else {
            double gap = 0;
            int32_t secs = -1;
            const BnbGapAnswer gc = bandb_gap_check(state, &gap, &secs);
            if (gc == BNB_GAP_OPEN) {
              for (int32_t i = 0; i < state->lp.nrows; ++i)
                if (state->lp.row_type[i] == RC_REDUNDANT) ++z;
              cut_error = cut_err;
            } else if (gc == BNB_GAP_NO_NEW_INCUMBENT) {
              state->stop_reason = BNB_STOP_TIME;
              error = QVERR_TIME_LIMIT;
              state->lsol_state = 2;
              next = Next::kGap;
            } else {
              state->stop_reason = BNB_STOP_FINISHED;
              if (state->print_level >= 2 && model->logDispatch != nullptr)
                bb_log_text(model, "\nUser optimality tolerance satisfied.");
              state->status =
                  state->status == BNB_HAS_INCUMBENT ? BNB_STOPPED : BNB_STOPPED_NO_INCUMBENT;
              next = Next::kFinish;
            }
          }
        }
      }
    }
  }

  // Probing rounds: global reduced-cost fixing and probing until they change
  // nothing.
  void probing_rounds() {
    if (have_bound_source(state)) bandb_global_redcost_fixing(state, 1, 0);
    if (!(state->is_sub_mip && state->outer_bound_mode < 2)) {
      int32_t i = 0;
      for (int32_t l = 0; next == Next::kGoOn; ++l) {
        const double cutoff_before = state->cutoff;
        const int32_t g =
            l > 0 && have_bound_source(state) ? bandb_global_redcost_fixing(state, 1, 0) : 0;
        for (;;) {
          const int32_t v = bandb_probe_round(state, 1, i++, nullptr);
          if (v != 0 && bandb_tighten_bounds(state, 0) < 0) {
            close_root_infeasible(state);
            next = Next::kFinish;
            break;
          }
          if (v < 0 || g < 0) {
            close_root_infeasible(state);
            next = Next::kFinish;
            break;
          }
          if (v <= 0 && g <= 0) break;
          Timestamp took{0, 0};
          next = resolve_root(state, &lp_status, &error, &took, &start_copy, &candidate_found);
          if (next != Next::kGoOn) break;
          if (have_bound_source(state) && bnb_relax_optimal(lp_status)) {
            bandb_reduced_cost_fixing(state, 1);
            bandb_global_redcost_fixing(state, 1, 0);
          }
          if (v < 1) break;
        }
        if (next != Next::kGoOn) break;
        if (cut_stop != 0 || error != 0 || cut_error != 0) break;
        // The heuristics after the round; without one the rounds end.
        int32_t room = root_cut_room(state);
        BnbheuPhaseContext heu = heuristics_context(&room);
        heu.round = l;
        bnbheu_run_phase(BnbheuPhase::kProbingRound, &heu);
        if (heu.ran == 0) break;
        if (heu.err != 0) {
          error = heu.err;
          next = Next::kFinish;
          break;
        }
        if (heu.result != 0) {
          if (heu.result == BNB_ROOT_CLOSED || state->cutoff < state->best_bound)
            close_bound(state);
          state->stop_reason = BNB_STOP_FINISHED;
          next = Next::kFinish;
          break;
        }
        if (!heu.found) break;
        if (!(state->cutoff < cutoff_before)) break;
      }
    }
  }

  // When the restart test asks for it and it is available, the reduced
  // search takes the solve from the root; error gets its answer.
  bool restart_ran() {
    BnbheuPhaseContext heu = bnbheu_phase_context(state, state->heur.level);
    heu.restart_arg = z;
    bnbheu_run_phase(BnbheuPhase::kSubmipRestart, &heu);
    if (heu.found) error = heu.err;
    return heu.found;
  }

  // Tree: the tree set up, then the search unless the root already meets the
  // optimality tolerance or the search restarts as a sub-MIP.
  void tree() {
    error = bandb_tree_init(state, 0);
    if (error != 0) {
      next = Next::kFinish;
      return;
    }
    auto within_tolerance = [&](bool outer_always) {
      if (state->status != BNB_HAS_INCUMBENT) return false;
      double b = state->best_bound;
      if (outer_always ? state->outer_bound_mode != 0 : state->outer_bound_mode >= 2)
        b = std::max(b, state->outer_bound);
      const double lim = b + (std::fabs(b) + 1.0) * state->rel_opt_tol;
      return (state->use_cutoff_obj >= 2 && state->cutoff_obj * state->lp.sense_mult < lim) ||
             state->incumbent_obj * state->lp.sense_mult < lim;
    };
    if (within_tolerance(true)) {
      error = 0;
      state->stop_reason = BNB_STOP_FINISHED;
    } else if (restart_ran()) {
      // The reduced search ran in place of the tree.
    } else {
      // Without the reduced search the tree goes on from the root as it is.
      error = 0;
      state->tree.current_tree = 0;
      state->cuts.tree_count = bandb_cut_count(state);
      for (int32_t t = 0; t < state->tree.ntrees; ++t) {
        if (state->tree.tree_kind[t] == 0) continue;
        const double v = state->tree.tree_incumbent[t] * state->lp.sense_mult;
        state->tree.tree_cutoff[t] =
            std::min(v - state->obj_step,
                     v - std::min(state->rel_opt_tol, 1e-10) *
                             (std::fabs(state->tree.tree_incumbent[t]) + 1));
      }
      bandb_init_branch_scores(state);
      error = bandb_tree_search(state, state->has_time_limit ? state->time_limit : -1,
                                top_level);
      if (within_tolerance(false)) {
        error = 0;
        state->stop_reason = BNB_STOP_FINISHED;
      }
    }
  }

  // Finish: the closing progress line.
  void finish() {
    if (next != Next::kGap && next != Next::kDispatch && error == 0)
      error = bandb_log_progress(state, 0, -1);
  }

  // End dispatch: a limit that still meets a tolerance is no stop; the
  // status and bound the search leaves.
  void end_dispatch() {
    if (error == QVERR_TIME_LIMIT || error == QVERR_BRANCH_LIMIT || error == QVERR_ITER_LIMIT) {
      double gap = 0;
      int32_t secs = -1;
      const BnbGapAnswer gc = bandb_gap_check(state, &gap, &secs);
      if (gc == BNB_GAP_TOLERANCE_AFTER_TIME || gc == BNB_GAP_TOLERANCE) {
        state->stop_reason = BNB_STOP_FINISHED;
        state->status = state->status == BNB_HAS_INCUMBENT ? BNB_STOPPED : BNB_STOPPED_NO_INCUMBENT;
        error = 0;
      }
    }
    if (error == 0 && state->refused_leaves > 0 && state->stop_reason == 0 &&
        state->refused_leaf_bound < state->cutoff) {
      // A root relaxation closed on a refused point, which the final
      // incumbent's cutoff would not have pruned: the search is unfinished,
      // and its bound is no better than that relaxation's.
      state->stop_reason = BNB_STOP_UNFINISHED;
      state->best_bound = std::min(state->best_bound, state->refused_leaf_bound);
      if (state->status == BNB_OPTIMAL) {
        state->status = BNB_HAS_INCUMBENT;
        set_mip_status(state, QV_STATUS_FEASIBLE);
      } else if (state->status == BNB_INFEASIBLE) {
        state->status = BNB_NOTHING_KNOWN;
        set_mip_status(state, QV_STATUS_UNKNOWN);
      }
    }
    if (error == 0) {
      const int32_t s = state->status;
      auto grid_check = [&]() {
        if (bnb_grid_cutoff(state, state->best_bound + state->obj_step) >=
            state->incumbent_obj * state->lp.sense_mult) {
          bandb_publish_bound(state, model, mip_objective(state));
          state->best_bound = mip_objective(state) * state->lp.sense_mult;
        }
      };
      auto partial = [&]() {
        if (nint0 > 0 && (s == BNB_HAS_INCUMBENT || s == BNB_OPTIMAL || s == BNB_STOPPED)) {
          bandb_publish_bound(state, model, state->best_bound * state->lp.sense_mult);
          grid_check();
          if (bandb_bound_reaches_cutoff(state)) {
            state->status = BNB_OPTIMAL;
            set_mip_status(state, QV_STATUS_GLOBAL_OPTIMUM);
          }
        }
      };
      if (state->stop_reason != 0) {
        partial();
      } else if (s == BNB_OPTIMAL || s == BNB_STOPPED || s == BNB_STOPPED_NO_INCUMBENT ||
                 nint0 == 0) {
        partial();
      } else if (s == BNB_HAS_INCUMBENT) {
        state->status = BNB_OPTIMAL;
        set_mip_status(state, QV_STATUS_GLOBAL_OPTIMUM);
        bandb_publish_bound(state, model, state->best_bound * state->lp.sense_mult);
        grid_check();
      } else if (s == BNB_UNBOUNDED) {
        // An unbounded relaxation leaves the MIP itself open: it may have no
        // integer point at all.
        set_mip_status(state, QV_STATUS_INFEASIBLE_OR_UNBOUNDED);
      } else {
        state->status = BNB_INFEASIBLE;
        set_mip_status(state, QV_STATUS_INFEASIBLE);
      }
    }
    if (state->status == BNB_INFEASIBLE && state->use_cutoff_obj >= 2) {
      state->best_bound = mip_objective(state) * state->lp.sense_mult;
      bandb_publish_bound(state, model, mip_objective(state));
    }
  }

  // Clean-up: the search time, the search's cuts and the working model as
  // the search found it.
  void clean_up() {
    state->search_time = timer_diff(bandb_clock(state), state->start_time);
    divbandb_free_cutpool(state);
    if (state->work_f64 != nullptr) node_push_bounds_to_lp(state, state->work_f64);
    bandb_restore_model(state);
    if (nonlinear_data) {
      if (!start_copy.empty())
        QVloadVarStartPoint(model, start_copy.data());
      else
        mem_release(&model->startPoint);
    }
    if (model->mipsol != nullptr) {
      model->mipsol->activeNodes = state->active_nodes;
      model->mipsol->LP_count = state->lp_count;
      model->mipsol->Branch_count = state->branch_count;
    }
  }
};

}  // namespace

int bandb_solve(BnbState* state, int32_t top_level) {
  const BandbWallLimitScope wall(state);
  SolveDriver d(state, top_level);
  if (const int rc = d.keep_start_point(); rc != 0) return rc;
  using Phase = void (SolveDriver::*)();
  static constexpr Phase kPhases[] = {
      &SolveDriver::prepare,        &SolveDriver::components,  &SolveDriver::root_relaxation,
      &SolveDriver::quick_finishes, &SolveDriver::root_rounds, &SolveDriver::after_root_rounds,
      &SolveDriver::short_search,   &SolveDriver::root_cuts,   &SolveDriver::probing_rounds,
      &SolveDriver::tree};
  for (const Phase phase : kPhases) {
    if (d.next != Next::kGoOn) break;
    (d.*phase)();
  }
  if (d.next == Next::kAbort) return d.error_cleanup(d.error);
  d.finish();
  d.end_dispatch();
  d.clean_up();
  return d.error;
}
