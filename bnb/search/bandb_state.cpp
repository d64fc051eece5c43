// Set-up of the branch-and-bound state from a model, the root cut room, the
// slack-column marks of equality rows, the objective box bound and the
// storing and loading of node bases.
#include "bnb/search/bandb_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bnb/cuts/cutpool_mip.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/cutpool.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

// Upper end of the weight scale: for a non-negative pseudoCostWeight the larger of pc_weight_a and
// pc_weight_b comes out at this value under each rule.
constexpr double kPcWeightMax = 6.25;

// A count of zero still asks for one element, so a null result means out of memory and not an
// empty array. The block comes from calloc and has to be released with free.
template <typename T>
T* alloc_zeroed(size_t count) {
  return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// Copies the settings of the parameter block into the state.
void copy_settings(BnbState* s, const MipParamBlock* p) {
  s->int_tol = p->intTol;
  s->rel_int_tol = p->relIntTol;
  s->rel_opt_tol = p->relOptTol;
  s->abs_opt_tol = p->absOptTol;
  s->min_abs_obj_step = p->minAbsObjStep;
  s->per_opt_tol = p->perOptTol;
  s->zero_tol = p->zeroTol;
  s->feas_tol = p->feasTol;
  s->cuts.tol = p->cutTol;
  s->aopt_time_limit = p->aoptTimLim;
  s->cuts.max_pass_top = p->maxCutPassTop;
  s->cuts.max_pass_tree = p->maxCutPassTree;
  s->cuts.max_nonimp_pass = p->maxNonImpCutPass;
  s->cuts.makecut_inactive_count = p->makeCutInactiveCount;
  // A rule of 0 in the parameter block stands for the default, which is rule 4 here, so the state
  // does not hold 0 after this copy.
  s->tree.node_sel_rule = p->nodeSelRule == 0 ? 4 : p->nodeSelRule;
  s->top_opt = p->topOpt;
  s->top_opt_aux = p->topOptAux;
  s->re_opt = p->reOpt;
  s->re_opt_aux = p->reOptAux;
  s->cuts.level_top = p->cutLevelTop;
  s->cuts.level_tree = p->cutLevelTree;
  s->cuts.depth = p->cutDepth;
  s->cuts.freq = p->cutFreq;
  s->cuts.agg_lim_top = p->aggCutLimTop;
  s->cuts.agg_limit = 100;
  s->cuts.agg_lim_tree = p->aggCutLimTree;
  s->tree.branch_dir = p->branchDir;
  s->bigm_for_int_tol = p->bigMForIntTol;
  s->cuts.add_per_tree = p->addCutPerTree;
  s->cuts.add_per = p->addCutPer;
  s->tree.pc_blend_weight = p->pseudoCostFactor;
  s->redcostfix_cutoff = p->redCostFixCutoff;
  s->redcostfix_cutoff_tree = p->redCostFixCutoffTree;
  s->cuts.add_obj_tol = p->addCutObjTol;
  s->cutoff_obj = p->cutoffObj;
  s->use_cutoff_obj = p->useCutoffObj;
  s->heur.level = p->heuLevel;
  s->heur.use_enum = p->useEnumHeu;
  s->tree.strong_branch_level = p->strongBranchLevel;
  s->tree.strong_branch_donum = p->strongBranchDoNum;
  s->tree.tree_reorder_level = p->treeReorderLevel;
  s->tree.branch_rule = p->branchRule;
  s->solver_type = p->solverType;
  s->keep_in_mem = p->keepInMem;
  s->lsol_time_limit = p->lsolTimLim;
  s->tree.branch_prio = p->branchPrio;
  s->branch_limit = p->branchLimit;
  s->itr_limit = p->itrLim;
  s->cuts.time_limit = p->cutTimLim;
  s->switchfac_sim_ipm = p->switchFacSimIpm;
  s->tree.anodes_switch_df = p->anodesSwitchDf;
  s->prelevel_tree = p->preLevelTree;
  s->tree.pseudocost_rule = p->pseudoCostRule;
  s->use_int_zero_tol = p->useIntZeroTol;
  s->tree.node_pool_capacity = p->nodePoolCapacity;
  s->root_dual_pref = 1;
  // Only the exact value -1 means no limit. time_limit then holds -1 as well, so readers have to
  // test has_time_limit before they compare against it.
  s->has_time_limit = p->timLim != -1 ? 1 : 0;
  s->time_limit = p->timLim;
  s->time_limit_copy = p->timLim;

  // Outside rules 1 and 2 the weight w sets the ratio b to a, and the larger of the two is scaled
  // to 6.25. With w = 4 the scale is 1.5625, giving a = 1.5625 and b = 6.25; with w = 0.5 the
  // scale is 6.25, giving a = 6.25 and b = 3.125.
  const double w = p->pseudoCostWeight;
  if (p->pseudoCostRule == 1) {
    s->tree.pc_weight_a = 0.0;
    s->tree.pc_weight_b = kPcWeightMax;
  } else if (p->pseudoCostRule == 2) {
    s->tree.pc_weight_a = kPcWeightMax;
    s->tree.pc_weight_b = 0.0;
  } else {
    const double scale = kPcWeightMax / std::max(1.0, w);
    s->tree.pc_weight_b = w * scale;
    s->tree.pc_weight_a = scale;
  }
}

// Root cut room: rows of the model times the cut share, more for small
// models and for very wide ones.
void size_cut_room(BnbState* s, int32_t n, int32_t m, int32_t nnz, int32_t extra) {
  // Reads cuts.add_per, so copy_settings has to run first. With m = 100 and a share of 0.5 this
  // gives 105, doubled to 210 because m is below 200. With m = 200, n = 10001 and the same share
  // it gives 205, raised by half to 307. The comparison with 50 m is done in 64 bits so that a
  // large row count cannot overflow.
  int32_t r = static_cast<int32_t>(2.0 * m * s->cuts.add_per) + 5;
  r = std::max(r, 10);
  if (m < 200) {
    r *= 2;
  } else if (static_cast<int64_t>(n) > 50LL * m) {
    r = static_cast<int32_t>((3LL * r) / 2);
  }
  // Extra room counts only when it exceeds a tenth of the base, since a smaller amount is taken to
  // fit already. For r = 210 an extra of 21 is dropped, while 22 gives a capacity of 232.
  if (extra > r / 10) {
    s->cuts.root_capacity = r + extra;
    s->cuts.extra_capacity = extra;
  } else {
    s->cuts.root_capacity = r;
    s->cuts.extra_capacity = 0;
  }
  s->cuts.nnz_capacity =
      std::max(1000, n + m + static_cast<int32_t>(s->cuts.add_per * static_cast<double>(nnz)));
}

}  // namespace

// The sizes of the cut room, exposed for the tests of the sizing rules.
void bandb_size_cut_room(BnbState* state, int32_t n, int32_t m, int32_t nnz, int32_t extra) {
  size_cut_room(state, n, m, nnz, extra);
}

// Gives 0 for a missing state or model, so callers can add the result to a row count without a
// test of their own.
int32_t bandb_cut_count(const BnbState* state) {
  if (state == nullptr || state->model == nullptr) return 0;
  return cutpool_num_rows(state->model->cutPool);
}

// start_time has to be a reading of the same clock this function picks; a difference taken across
// the two clocks would mean nothing.
Timestamp bandb_clock(const BnbState* state) {
  return state->work_clocked != 0 ? timer_work_now() : timer_now();
}

int32_t bandb_elapsed_seconds(const BnbState* state) {
  return timer_diff(bandb_clock(state), state->start_time).seconds;
}

int bandb_check_progress(const BnbState* state, QuorvModel* model, int32_t time_limit,
                         int32_t location, int32_t force) {
  // A pending stop is answered before any clock is read or callback run, so it holds even when the
  // limits still leave time.
  if (state->stop_request != 0) return -1;
  // On the wall clock the library check measures time_limit itself, and its answer, which may come
  // from the callback or an interrupt, goes ahead of the caller's deadline.
  if (state->work_clocked == 0) {
    const int r = runctl_check_progress(model, state->start_time, time_limit, location, force);
    if (r != 0) return r;
    // A sub-MIP is bound by its caller's deadline too.
    const bool late = state->wall_limit >= 0 &&
                      timer_diff(timer_now(), state->wall_start).seconds >= state->wall_limit;
    return late ? CB_PROGRESS_TIME_UP : 0;
  }
  // The library check is given the wall-clock start and limit here, because start_time is a
  // work-clock reading in this case. The search's own budget is compared afterwards through
  // bandb_elapsed_seconds. A time_limit of 0 is up at once, a negative one never.
  const int r = runctl_check_progress(model, state->wall_start, state->wall_limit, location, force);
  if (r != 0) return r;
  return time_limit >= 0 && bandb_elapsed_seconds(state) >= time_limit ? CB_PROGRESS_TIME_UP : 0;
}

// Either limit is enough. The first is measured on the search's clock and needs has_time_limit;
// the second is always measured on the wall clock and is off while wall_limit is negative.
bool bandb_time_is_up(const BnbState* state) {
  if (state->has_time_limit != 0 && bandb_elapsed_seconds(state) >= state->time_limit) return true;
  return state->wall_limit >= 0 &&
         timer_diff(timer_now(), state->wall_start).seconds >= state->wall_limit;
}

namespace {

struct WallLimit {
  bool set = false;
  Timestamp start{};
  int32_t seconds = -1;
};
// One record per thread, so searches running side by side on different threads do not see each
// other's deadlines.
thread_local WallLimit enclosingWallLimit;

}  // namespace

// The outputs are written only on a true answer. True with seconds of -1 is possible: there is an
// enclosing search, but it has no time limit.
bool bandb_enclosing_wall_limit(Timestamp* start, int32_t* seconds) {
  if (!enclosingWallLimit.set) return false;
  *start = enclosingWallLimit.start;
  *seconds = enclosingWallLimit.seconds;
  return true;
}

// The old record is saved in the initializers, ahead of the early return for a sub-MIP, so the
// destructor has correct values to put back in both cases.
BandbWallLimitScope::BandbWallLimitScope(const BnbState* state)
    : had_(enclosingWallLimit.set),
      start_(enclosingWallLimit.start),
      seconds_(enclosingWallLimit.seconds) {
  // A sub-MIP is bound by the deadline it was given, whatever its clock.
  if (state->is_sub_mip != 0) return;
  enclosingWallLimit.set = true;
  enclosingWallLimit.start = state->start_time;
  enclosingWallLimit.seconds = state->has_time_limit != 0 ? state->time_limit : -1;
}

// Puts back the record found at construction, so nested scopes have to end in the reverse of the
// order they began, as automatic objects do.
BandbWallLimitScope::~BandbWallLimitScope() {
  enclosingWallLimit.set = had_;
  enclosingWallLimit.start = start_;
  enclosingWallLimit.seconds = seconds_;
}

// The initializers take a copy of every field the body changes, and they run before it. A field
// newly changed in the body also needs a saved copy and a line in the destructor.
BandbEffortBudget::BandbEffortBudget(BnbState* state, int32_t seconds)
    : state_(state),
      work_clocked_(state->work_clocked),
      has_time_limit_(state->has_time_limit),
      time_limit_(state->time_limit),
      wall_limit_(state->wall_limit),
      start_time_(state->start_time),
      wall_start_(state->wall_start) {
  // Has to come before start_time is overwritten, because the wall deadline is counted from the
  // old start. For a state already on the work clock, as with one budget inside another,
  // start_time is no wall time, so the wall fields are left as they stand.
  if (state->work_clocked == 0) {
    state->wall_start = state->start_time;
    state->wall_limit = state->has_time_limit != 0 ? state->time_limit : -1;
  }
  state->work_clocked = 1;
  state->start_time = timer_work_now();
  state->has_time_limit = 1;
  state->time_limit = seconds;
}

BandbEffortBudget::~BandbEffortBudget() {
  state_->work_clocked = work_clocked_;
  state_->has_time_limit = has_time_limit_;
  state_->time_limit = time_limit_;
  state_->wall_limit = wall_limit_;
  state_->start_time = start_time_;
  state_->wall_start = wall_start_;
}

// Returns 0 or an error code. An early error return leaves the blocks allocated so far attached to
// the state, with pointers not yet reached still null from the clear, so the state can be released
// from its fields. Steps build on each other: settings, LP copy, cut room, integer data, work
// arrays, then the slack marks.
int bandb_state_init(BnbState* state, QuorvModel* model, QuorvModel* user_model,
                     const MipParamBlock* params, Timestamp start_time, int32_t print_level,
                     int32_t is_sub_mip, Timestamp presolve_time, ConflictGraph* conflict_graph) {
  // The state must not own anything on entry: the clear overwrites its pointers without releasing
  // them. Fields whose neutral value is not zero are set right after.
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
  state->dive_fraction = 0.5;
  state->print_level = print_level;
  state->is_sub_mip = is_sub_mip;
  state->presolve_time = presolve_time;
  state->conflict_graph = conflict_graph;
  // Node indices start at 0, so the cleared value would name a real node; -1 stands for none.
  state->tree.root_node = state->tree.previous_node = state->tree.current_node = -1;
  state->lsol_state = -1;
  state->sub_gap_time = -1;
  state->tree.current_tree = -1;
  state->node_lp_method = -1;
  state->tree.sb_effort = -1;
  state->start_time = start_time;
  state->wall_start = start_time;
  // The zero left by the clear would read as a deadline of no seconds, which bandb_time_is_up
  // reports as passed at once.
  state->wall_limit = -1;
  if (model == nullptr || params == nullptr) return QVERR_INTERNAL;

  copy_settings(state, params);
  state->model = model;
  state->user_model = user_model;
  // With a separate user model, the linearization data and the callback below are taken from that
  // model and not from the working one.
  bandb_linearized_tolerances(state, user_model != nullptr ? user_model : model, params);
  QuorvModel* cb_model = user_model != nullptr ? user_model : model;
  state->mip_callback = reinterpret_cast<void*>(cb_model->mipCallback);
  state->mip_callback_data = cb_model->mipCallbackData;

  int rc = model_ensure_mip_solution(model);
  if (rc != 0) return rc;

  int n = 0, m = 0, nnz = 0;
  rc = QVgetDimensions(model, &n, &m, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
  if (rc != 0) return rc;

  rc = bblpdata_build(model, user_model == nullptr ? 1 : 0, 1, &state->lp, 0, 0, 0, 0.0, 0, 1);
  if (rc != 0) return rc;
  // The integer data take the cut room as extra columns, and the extra part
  // of that room is read from the integer data: the map is built for the
  // room without it and grown when it adds to it.
  size_cut_room(state, n, m, nnz, 0);
  const int32_t base_room = state->cuts.root_capacity;
  int32_t rounded = 0;
  rc = bbipdata_build(model, &state->lp, 1, base_room, 0, state->zero_tol, state->int_tol,
                      &state->ip, 0, &rounded);
  if (rc != 0) return rc;
  // A sub-MIP skips the estimate, which costs a row classification, and keeps the base room.
  if (!is_sub_mip) {
    size_cut_room(state, n, m, nnz, bandb_estimate_extra_cuts(state, model));
    // The map needs an entry for each column, each row and each possible cut row. It is grown only
    // if the extra part raised the capacity; an estimate of at most a tenth of the base leaves
    // both as they were.
    if (state->cuts.root_capacity > base_room && state->ip.col_to_int != nullptr &&
        bandb_grow_int_map(state, n + m + state->cuts.root_capacity) == 0)
      return QVERR_NO_MEMORY;
  }
  rc = lp_snapshot_alloc(&state->snapshot, n, m, state->lp.has_nonlinear ? 0 : 1, 0);
  if (rc != 0) return rc;
  state->lp.zero_tol = state->zero_tol;
  // The set-up code below works from the row matrix, so the column copy is given up once the
  // integer data and the estimate are built. The flag is cleared with it so that the two agree.
  bblpdata_drop_matrix(&state->lp.col_matrix);
  state->lp.has_col_matrix = 0;
  if (state->lp.has_nonlinear) {
    // Nonlinear models get a relative integrality tolerance ten times wider, for example 1e-5
    // becomes 1e-4. This changes the state's copy and not the parameter block.
    state->rel_int_tol *= 10.0;
    state->nonlinear = 1;
  }
  // The integer data share the LP copy's flag array and do not own it, so marks set later by
  // bandb_mark_slack_columns show up through both.
  state->ip.col_flags = state->lp.col_flags;

  const int32_t nint = state->ip.nint;
  const int32_t nbin = state->ip.nbin;
  const int32_t row_cap = std::max(state->lp.row_cap, m);
  int result = 0;
  bool bounds_ok = false;
  if (nint > 0) {
    // Lengths are added up in 64 bits because several multiples of the row and column counts could
    // pass the 32-bit range on the way. The spare element at allocation is not counted in the
    // stored length.
    const int64_t f64_len = static_cast<int64_t>(nint) + row_cap +
                            2LL * std::max(row_cap, n) + state->ip.nint_extra;
    const int64_t i32_len = std::max(n, row_cap) + 2LL * row_cap + 2LL * state->ip.nint_extra +
                            2LL * nint + 2LL * n + 8;
    state->work_f64 = alloc_zeroed<double>(static_cast<size_t>(f64_len) + 1);
    if (state->work_f64 == nullptr) return QVERR_NO_MEMORY;
    state->work_f64_len = static_cast<int32_t>(f64_len);
    // Reduced-cost block: two float arrays of n, n doubles and, for a linear
    // model, m floats (2n doubles plus half m rounded up).
    const size_t rc_doubles =
        2 * static_cast<size_t>(n) + (state->nonlinear ? 0 : (static_cast<size_t>(m) + 1) / 2);
    // The doubles stand first, which keeps them aligned, and the float arrays follow. For a linear
    // model with n = 3 and m = 5 the size is 6 + 3 = 9 doubles: 24 bytes of values, 24 for the two
    // float arrays and 20 for the row duals, 68 of the 72 bytes. root_rc_value holds the address
    // of the block; the other pointers lie inside it.
    double* rc_block = alloc_zeroed<double>(rc_doubles);
    if (rc_block == nullptr) return QVERR_NO_MEMORY;
    state->root_rc_value = rc_block;
    state->root_rc_down = reinterpret_cast<float*>(rc_block + n);
    state->root_rc_up = state->root_rc_down + n;
    state->root_row_dual = state->nonlinear ? nullptr : state->root_rc_up + n;
    state->work_i32 = alloc_zeroed<int32_t>(static_cast<size_t>(i32_len) + 1);
    if (state->work_i32 == nullptr) return QVERR_NO_MEMORY;
    state->work_i32_len = static_cast<int32_t>(i32_len);
    // One block cut into four arrays of nint entries. pending_upper_cols holds its address, so the
    // other three must not be released on their own.
    int32_t* queues = alloc_zeroed<int32_t>(4 * static_cast<size_t>(nint));
    if (queues == nullptr) return QVERR_NO_MEMORY;
    state->tree.pending_upper_cols = queues;
    state->tree.pending_lower_cols = queues + nint;
    state->tree.pending_lower_flag = queues + 2 * nint;
    state->tree.pending_upper_flag = queues + 3 * nint;

    // Failures from here on are kept in result instead of returned, so the remaining fields, such
    // as the incumbent and bound values at the end, are still given their starting values.
    double* bounds = alloc_zeroed<double>(2 * static_cast<size_t>(n) + 2 * static_cast<size_t>(m));
    if (bounds == nullptr) {
      result = QVERR_NO_MEMORY;
    } else {
      state->col_lower = bounds;
      state->col_upper = bounds + n;
      state->row_slack_range = bounds + 2 * n;
      state->row_max_coef = bounds + 2 * n + m;
      rc = QVgetLPData(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, state->col_lower, state->col_upper);
      if (rc != 0) {
        result = rc;
      } else {
        bounds_ok = true;
        // The integer data rounded some bounds, so the working bounds and the model are brought
        // into line with them. A lower bound of 1.5 held as 2 in the integer data becomes 2 in all
        // three places. Bounds that agree within zero_tol cause no model call.
        if (rounded) {
          for (int32_t k = 0; k < nint; ++k) {
            const int32_t j = state->ip.int_list[k];
            const int32_t lo = state->ip.int_lower[k];
            const int32_t up = state->ip.int_upper[k];
            if (lo >= BB_INT_LO_INFINITE &&
                std::fabs(static_cast<double>(lo) - state->col_lower[j]) > state->zero_tol) {
              state->col_lower[j] = lo;
              QVmodifyLowerBounds(model, 1, &j, &state->col_lower[j]);
            }
            if (up <= BB_INT_UP_INFINITE &&
                std::fabs(static_cast<double>(up) - state->col_upper[j]) > state->zero_tol) {
              state->col_upper[j] = up;
              QVmodifyUpperBounds(model, 1, &j, &state->col_upper[j]);
            }
          }
        }
        const LMatrix* rows = state->lp.row_matrix;
        for (int32_t i = 0; i < m; ++i) {
          double big = 0.0;
          if (rows != nullptr && i < rows->nvec && rows->value != nullptr) {
            for (int32_t k = rows->start[i]; k < rows->start[i + 1]; ++k)
              big = std::max(big, std::fabs(rows->value[k]));
          }
          // The largest absolute coefficient of the row, which stays 0 for an empty row or when
          // the row matrix has no values.
          state->row_max_coef[i] = big;
          // An equality leaves its slack no freedom, hence 0; other senses start with an unlimited
          // range.
          state->row_slack_range[i] = state->lp.row_sense[i] == BB_SENSE_E ? 0.0 : BB_INF;
        }
      }
    }
  } else if (print_level >= 1 && !is_sub_mip && model->logDispatch != nullptr) {
    const char* text = "\n\nThe problem is an LP.\n\n";
    if (state->lp.qc_nnz > 0 || state->lp.ncones > 0)
      text = "\n\nThe problem is an QP/QC/CONE (with out any integers).\n\n";
    else if (state->lp.has_nonlinear)
      text = "\n\nThe problem is an NLP (with out any integers).\n\n";
    bb_log_text(model, text);
  }

  // Needed only with general integers, that is when nint exceeds nbin. It is skipped when the
  // bound arrays exist but could not be filled, since result already carries that error.
  if (nint - nbin >= 1 && (bounds_ok || state->col_lower == nullptr)) {
    state->gen_int_block = alloc_zeroed<int32_t>(3 * static_cast<size_t>(nint - nbin));
    if (state->gen_int_block == nullptr) result = QVERR_NO_MEMORY;
  }
  if (nbin >= 1) {
    state->tree.set_map = alloc_zeroed<int32_t>(static_cast<size_t>(n) + m);
    if (state->tree.set_map == nullptr) result = QVERR_NO_MEMORY;
    state->tree.branch_side = alloc_zeroed<int32_t>(static_cast<size_t>(n) + 1);
    if (state->tree.branch_side == nullptr) result = QVERR_NO_MEMORY;
  }

  // Starts at the worst value in the model's own sense, so that a first point can improve on it:
  // minus infinity when maximising, plus infinity when minimising. The bounds below are in
  // minimisation form and need no such case.
  state->incumbent_obj = state->lp.obj_sense == -1 ? -BB_INF : BB_INF;
  state->best_bound = -BB_INF;
  state->bound_limit = BB_INF;
  state->least_open_bound = BB_INF;
  state->cutoff = BB_INF;
  state->row_nnz_capacity = state->lp.row_matrix != nullptr ? state->lp.row_matrix->nnz_cap : 0;

  // Comes last because the marking reads the bounds, the integer map and the row matrix, which are
  // complete only when no step before it failed.
  if (result == 0 && nint > 0) bandb_mark_slack_columns(state);
  state->nint_at_start = nint;
  return result;
}

namespace {

// Extra cut room from the row classes of `lp` with integer data `ip`: the
// rows of plant-location, disaggregated-bound and one-binary bound classes
// contribute their nonzeros minus 2. The row classes go to a scratch copy.
int32_t extra_cuts_of(BnbState* state, QuorvModel* model, BbLpData* lp, BbIpData* ip) {
  const int32_t n = lp->ncols;
  const int32_t m = lp->nrows;
  if (m <= 0 || lp->row_matrix == nullptr) return 0;
  std::vector<double> rhs(static_cast<size_t>(m) + 1, 0.0);
  std::vector<double> bounds;
  const double* lower = lp->lower;
  const double* upper = lp->upper;
  // If either bound array is missing, both are read from the model, so the pair always has one
  // source.
  if (lower == nullptr || upper == nullptr) {
    bounds.assign(2 * static_cast<size_t>(n) + 1, 0.0);
    if (QVgetLPData(model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, bounds.data(), bounds.data() + n) != 0)
      return 0;
    lower = bounds.data();
    upper = bounds.data() + n;
  }
  std::vector<double> scratch(2 * static_cast<size_t>(n) + 1, 0.0);
  std::vector<int32_t> bin_to_row(static_cast<size_t>(ip->nint) + 1, 0);
  std::vector<int32_t> marks(static_cast<size_t>(n) + 1, 0);
  std::vector<int32_t> col_to_row(static_cast<size_t>(n) + 1, 0);
  std::vector<uint8_t> row_type(lp->row_type, lp->row_type + m);
  // Mind the opposite conventions: this call reports failure by 0, while the classification below
  // reports it by a nonzero value. Either failure makes the estimate 0.
  if (bblpdata_compute_activities(lp, model, rhs.data(), 0, lower, upper, ip->col_to_int,
                                  ip->int_lower, ip->int_upper) == 0)
    return 0;
  int32_t npack = 0, maxpack = 0, infeasible = 0;
  if (bblpdata_classify_rows(lp, model, row_type.data(), &npack, &maxpack, state->feas_tol,
                             state->zero_tol, 0, ip->col_to_int, ip->int_lower, ip->int_upper,
                             ip->nint, bin_to_row.data(), marks.data(), &infeasible, lower,
                             upper, nullptr, 0, scratch.data(), col_to_row.data()) != 0)
    return 0;
  int32_t sum = 0;
  for (int32_t i = 0; i < m; ++i) {
    // A counted row with 6 nonzeros adds 4 and one with 2 adds nothing.
    const uint8_t c = row_type[i];
    if (c == RC_PLANTLOC || c == RC_DISAGG || c == RC_DISAGG_EXACT || c == RC_BIN_MIN_TIGHT ||
        c == RC_DISAGG_LOOSE)
      sum += lp->row_matrix->start[i + 1] - lp->row_matrix->start[i] - 2;
  }
  return sum;
}

}  // namespace

// The estimate only enlarges the cut room, so a failed build, a failed classification or a lack of
// memory gives 0 and no error.
int32_t bandb_estimate_extra_cuts(BnbState* state, QuorvModel* model) {
  // Cleared at the start because it is released at the end on every normal path, including the one
  // that uses the state's own integer data and never fills it.
  BbIpData ip{};
  int32_t sum = 0;
  try {
    if (state->lp.row_matrix != nullptr && state->lp.model_back == model) {
      // The state's own copy of the model serves; its sums and classes are
      // computed again at the root.
      if (state->ip.col_to_int != nullptr)
        sum = extra_cuts_of(state, model, &state->lp, &state->ip);
      else if (bbipdata_build(model, &state->lp, 0, 0, 0, state->zero_tol, state->int_tol, &ip,
                              1, nullptr) == 0)
        sum = extra_cuts_of(state, model, &state->lp, &ip);
    } else {
      BbLpData lp{};
      if (bblpdata_build(model, 1, 1, &lp, 0, 0, 0, 0.0, 0, 0) == 0 &&
          bbipdata_build(model, &lp, 0, 0, 0, state->zero_tol, state->int_tol, &ip, 1,
                         nullptr) == 0)
        sum = extra_cuts_of(state, model, &lp, &ip);
      bblpdata_free(&lp);
    }
  } catch (const std::bad_alloc&) {
    sum = 0;
  }
  bbipdata_free(&ip);
  // A one-entry row counts -1, so the sum can fall below zero; the room must not shrink for it.
  return sum < 1 ? 0 : sum;
}

// Looks in each equality row for a continuous column that acts as its slack: no cost, no other
// row, and exactly one finite bound. The marks are optional, so missing data or a lack of memory
// ends the pass quietly with nothing marked.
void bandb_mark_slack_columns(BnbState* state) {
  BbLpData& lp = state->lp;
  const LMatrix* rows = lp.row_matrix;
  if (rows == nullptr || rows->value == nullptr || lp.col_flags == nullptr) return;
  // Rows per column, counted once from the row copy.
  std::vector<int32_t> occurs;
  try {
    occurs.assign(static_cast<size_t>(lp.ncols), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int32_t i = 0; i < lp.nrows && i < rows->nvec; ++i)
    for (int32_t k = rows->start[i]; k < rows->start[i + 1]; ++k) ++occurs[rows->index[k]];
  for (int32_t i = 0; i < lp.nrows && i < rows->nvec; ++i) {
    if (lp.row_sense[i] != BB_SENSE_E) continue;
    for (int32_t k = rows->start[i]; k < rows->start[i + 1]; ++k) {
      const int32_t j = rows->index[k];
      const double a = rows->value[k];
      // A non-negative map entry means an integer column. Its value is restricted further than by
      // its bounds, so it cannot stand for a slack.
      if (state->ip.col_to_int[j] >= 0) continue;
      if (bblpdata_objective_coef(&lp, j) != 0.0) continue;
      if (occurs[j] != 1 || !bb_nonzero(a)) continue;
      if (lp.col_flags[j] & BB_COL_NONLINEAR) continue;
      const bool lo_finite = state->col_lower[j] > -BB_INF;
      const bool up_finite = state->col_upper[j] < BB_INF;
      // With two finite bounds or none the row would not act as a plain one-sided inequality.
      if (lo_finite == up_finite) continue;
      lp.col_flags[j] |= BB_COL_SLACK;
      // The flag tells which side of the rest of the row stays limited. In x + s = 10 with s >= 0
      // the rest obeys x <= 10, which gives UP; in x - s = 10 with s >= 0 it obeys x >= 10, which
      // gives DOWN. A negative coefficient with only an upper bound is UP again.
      if ((a > 0 && lo_finite) || (a < 0 && up_finite))
        lp.row_flags[i] |= BB_ROW_PRESOLVE_UP;
      else
        lp.row_flags[i] |= BB_ROW_PRESOLVE_DOWN;
      // One slack per row is enough; a second one would also add a flag for the other side in some
      // rows.
      break;
    }
  }
}

double bandb_objective_box_bound(const BnbState* state, const double* lower, const double* upper) {
  const BbLpData& lp = state->lp;
  const double s = lp.sense_mult;
  double sum = 0.0;
  for (int32_t j = 0; j < lp.ncols; ++j) {
    const double c = bblpdata_objective_coef(&lp, j);
    // Handled ahead of the cost tolerance, so a fixed column adds its exact term even when the
    // cost is tiny.
    if (lower[j] == upper[j]) {
      sum += c * lower[j];
      continue;
    }
    // Skipping negligible costs also keeps such a column from making the whole bound infinite when
    // it is unbounded.
    if (std::fabs(c) <= state->zero_tol) continue;
    // Multiplying by the sense covers both directions: a cost of -3 when minimising (s = 1) and a
    // cost of 3 when maximising (s = -1) both give -3, so the upper bound is the better one. If
    // that bound is infinite, the result is minus infinity for minimising and plus infinity for
    // maximising.
    const bool favours_up = c * s < 0;
    const bool lo_finite = state->col_lower[j] > -BB_INF;
    const bool up_finite = state->col_upper[j] < BB_INF;
    // The bound on the side the cost favours is infinite: no finite best value.
    if ((favours_up && !up_finite) || (!favours_up && !lo_finite)) return -BB_INF * s;
    if (favours_up)
      sum += c * state->col_upper[j];
    else
      sum += c * state->col_lower[j];
  }
  return sum;
}

// statuses needs room for the columns followed by the model rows and the current cut rows. A
// negative node stores the basis without tying it to a node record; the caller then has only the
// returned slot, where a negative value means nothing was stored.
int32_t bandb_save_node_basis(BnbState* state, int32_t node, int32_t* statuses) {
  BnbNode* rec = node >= 0 ? node_at(&state->tree.pool, node) : nullptr;
  if (state->nonlinear == 1) {
    if (rec != nullptr) rec->basis_slot = -1;
    return -1;
  }
  const int32_t n = state->lp.ncols;
  const int32_t m = state->lp.nrows;
  if (QVgetBasis(state->model, statuses, statuses + n) != 0) {
    if (rec != nullptr) rec->basis_slot = -1;
    return -1;
  }
  const int32_t c = bandb_cut_count(state);
  BasisStore* store = &state->tree.basis_store;
  const int32_t depth = rec != nullptr ? rec->depth : -1;
  // Nodes near the root get a larger keep value: 51 at depth 0, 2 at depth 49, and 0 from depth 50
  // on or without a node record.
  auto deep_keep = [&](void) { return (rec != nullptr && depth < 50) ? 51 - depth : 0; };
  int32_t size = 2;
  int32_t keep = 1;
  int32_t group = 0;
  if (store->compact) {
    if (8LL * state->tree.pool.next_unused < static_cast<int64_t>(store->capacity) * store->stride)
      keep = deep_keep();
  } else if (store->list_mode == 2) {
    size = n + 2;
  } else {
    // k1: columns at upper or free, k2: at lower or free; the list keeps
    // the smaller group explicitly (group 1 lists the columns at upper).
    int32_t k1 = 0, k2 = 0;
    // Example with 10 nonbasic columns, 3 at upper and 7 at lower: k1 = 3 and k2 = 7, so group is
    // 1 and the size is m + c + 3 + 2. Free columns count in both groups, and a tie picks group 0.
    for (int32_t j = 0; j < n; ++j) {
      const int32_t st = statuses[j];
      const bool free_like = st == -3 || st <= -4;
      if (free_like || st == -2) ++k1;
      if (free_like || st == -1) ++k2;
    }
    group = k1 < k2 ? 1 : 0;
    size = m + c + (k1 < k2 ? k1 : k2) + 2;
    // The test on m + c also guards the division below it. When the store is too tight for the
    // nodes in use, keep stays at 1 whatever the depth.
    if (m + c > 0 &&
        state->tree.pool.next_unused < (static_cast<int64_t>(store->word_cap) * 10) / (m + c))
      keep = deep_keep();
  }
  // keep_in_mem overrides the depth rule with a keep value of 1. The slot goes into the record
  // even if it is negative, so the node does not go on naming an older basis.
  const int32_t slot = node_basis_alloc_slot(store, size, state->keep_in_mem ? 1 : keep);
  if (slot >= 0)
    node_basis_store(store, slot, statuses, statuses + n, m + c, n, size, group, state->model);
  if (rec != nullptr) rec->basis_slot = slot;
  return slot;
}

void bandb_load_node_basis(BnbState* state, int32_t node, int32_t* statuses, double* scratch,
                           int32_t toggle_cuts, int32_t* cuts_changed) {
  if (cuts_changed != nullptr) *cuts_changed = 0;
  // Bounds go to the LP before the basis and independently of it, so a node without a stored basis
  // still gets them. A null scratch skips this step.
  if (scratch != nullptr) node_push_bounds_to_lp(state, scratch);
  BnbNode* rec = node_at(&state->tree.pool, node);
  if (rec == nullptr) return;
  // Without a stored basis the LP keeps the one it has, and basis_state is not touched. The
  // message leaves out the root, whose parent is -1.
  if (rec->basis_slot == -1) {
    if (state->print_level > 3 && state->nonlinear == 0 && state->model->logDispatch != nullptr &&
        rec->parent != -1)
      bb_log_text(state->model, "\n no basic on this node \n");
    return;
  }
  const int32_t n = state->lp.ncols;
  const int32_t rows = state->lp.nrows + bandb_cut_count(state);
  int32_t stored_rows = 0;
  if (!node_basis_load(&state->tree.basis_store, rec->basis_slot, statuses, statuses + n, rows, n,
                       &stored_rows, state->model)) {
    state->basis_state = 0;
    return;
  }
  if (QVloadBasis(state->model, statuses, statuses + n) == 0) {
    state->basis_state = 2;
    // Runs only once the LP has taken the basis, because the row statuses decide which cuts
    // change. The caller is told through -1, and only if at least one cut did change.
    if (toggle_cuts && state->cuts.makecut_inactive_count > 0) {
      if (cutpool_toggle_active_by_basis(state->model, statuses + n,
                                         state->cuts.makecut_inactive_count) > 0 &&
          cuts_changed != nullptr)
        *cuts_changed = -1;
    }
  }
}

// Growing may move the array, so growth has to go through here; calling bbipdata_grow_map alone
// could leave the node pool with a stale pointer. The return values are the reverse of that
// call's: 1 is success here.
int bandb_grow_int_map(BnbState* state, int32_t need) {
  if (bbipdata_grow_map(&state->ip, need) == 0) return 0;
  state->tree.pool.col_to_int = state->ip.col_to_int;
  return 1;
}
