// The branch-and-bound driver: root relaxation and its outcome, the quick
// finishes at the root, the root rounds, the tree, the end dispatch and the
// clean-up that leaves the working model as the search found it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/bandb_state.h"
#include "bnb/bb_format.h"
#include "bnb/bblpdata_terms.h"
#include "bnb/cutpool.h"
#include "bnb/lmatrix.h"
#include "bnb/mip_neighbours.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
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
  if (s->status == 3)
    bandb_update_best_bound(s, s->incumbent_obj * s->lp.sense_mult, nullptr, -1, 0, 0);
  else if (s->use_cutoff_obj >= 1)
    bandb_update_best_bound(s, std::max(s->best_bound, s->cutoff_obj * s->lp.sense_mult), nullptr,
                            -1, 0, 0);
}

void declare_solved(BnbState* s) {
  s->stop_reason = 0;
  if (s->status == 3) {
    s->best_bound = mip_objective(s) * s->lp.sense_mult;
    s->status = 4;
    set_mip_status(s, QV_STATUS_GLOBAL_OPTIMUM);
    bandb_publish_bound(s, s->model, mip_objective(s));
  } else {
    s->status = 2;
    set_mip_status(s, QV_STATUS_INFEASIBLE);
  }
}

// The snapshot's point as the incumbent; declared optimal once accepted.
int take_relaxation_point(BnbState* s) {
  int err = 0;
  bandb_new_incumbent(s, s->snapshot.x, s->snapshot.objective, -1, 1, 0, 0, -1, &err, 5);
  if (s->status == 3) {
    s->status = 4;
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
  if (bblpdata_compute_activities(&lp, state->model, state->work_f64, 0, state->col_lower,
                                  state->col_upper, state->ip.col_to_int, state->ip.int_lower,
                                  state->ip.int_upper) == 0)
    return 2015;
  try {
    const int32_t n = lp.ncols;
    std::vector<int32_t> bin_to_row(static_cast<size_t>(state->ip.nint) + 1, 0);
    std::vector<int32_t> marks(static_cast<size_t>(n) + 1, 0);
    std::vector<int32_t> col_to_row(static_cast<size_t>(n) + 1, 0);
    std::vector<double> scratch(2 * static_cast<size_t>(n) + 1, 0.0);
    int32_t npack = 0, maxpack = 0, infeasible = 0;
    if (bblpdata_classify_rows(&lp, state->model, lp.row_type, &npack, &maxpack, state->feas_tol,
                               state->zero_tol, 0, state->ip.col_to_int, state->ip.int_lower,
                               state->ip.int_upper, state->ip.nint, bin_to_row.data(),
                               marks.data(), &infeasible, state->col_lower, state->col_upper,
                               state->work_f64, 0, scratch.data(), col_to_row.data()) != 0)
      return 2015;
    state->ip.cut_words[0] = npack;
    state->ip.cut_words[1] = maxpack;
  } catch (const std::bad_alloc&) {
    return 2015;
  }
  return 0;
}

int bandb_rebuild_row_matrix(BnbState* state) {
  bblpdata_free_row_matrix(&state->lp);
  return bblpdata_ensure_row_matrix(&state->lp) == 1 ? 0 : 2001;
}

int bandb_solve_root(BnbState* state, int lp_status, int first, int* error) {
  *error = 0;
  auto restore = [&](int code) {
    *error = code;
    bandb_restore_model(state);
    return -2;
  };
  switch (lp_status) {
    case BNB_RELAX_METHOD_UNUSABLE:
      *error = 2006;
      state->stop_reason = BNB_STOP_ROOT_METHOD;
      if (can_report(state))
        bb_log_text(state->model, "Given topopt solver can not be used on given problem.\n");
      return -1;
    case BNB_RELAX_NOT_CONVEX:
      state->stop_reason = BNB_STOP_NOT_CONVEX;
      if (can_report(state))
        bb_log_text(state->model, "Solver found root node not Convex (use NLP solver).\n");
      return -1;
    case 2023:
      *error = 2023;
      state->stop_reason = BNB_STOP_INTERRUPT;
      return -1;
    case 2016:
      state->stop_reason = BNB_STOP_ITERATIONS;
      return restore(2016);
    case 2017:
      state->stop_reason = BNB_STOP_TIME;
      return restore(2017);
    case 2001: return restore(2001);
    case 25: return restore(2015);
    case BNB_RELAX_INFEASIBLE:
    case BNB_RELAX_CUTOFF:
      if (state->status == 0) state->status = BNB_INFEASIBLE;
      state->stop_reason = 0;
      return -1;
    case BNB_RELAX_UNBOUNDED:
      state->status = BNB_UNBOUNDED;
      state->stop_reason = 0;
      return -1;
    case BNB_RELAX_UNRELIABLE:
      state->stop_reason = BNB_STOP_ROOT_FAILED;
      if (can_report(state)) bb_log_text(state->model, "Solver failed at the root node.\n");
      return -1;
    case 1:
    case 2:
    case BNB_RELAX_DOUBTFUL: break;
    default: *error = 2015; return -1;
  }
  QuorvModel* model = state->model;
  const int rc = lp_snapshot_take(&state->snapshot, model, 1, state->work_i32);
  if (rc != 0) return restore(rc);
  state->basis_state = 1;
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
    // Row and column classes of the root; the rest of the classification
    // comes with probing.
    *error = bandb_classify_root_rows(state);
    if (*error != 0) return restore(*error);
    return 1;
  }
  return *error == 0 ? 1 : -1;
}

int bandb_solve(BnbState* state, int32_t top_level) {
  QuorvModel* model = state->model;
  const int32_t nint0 = state->ip.nint;
  int error = 0;
  int lp_status = 0;
  int32_t doubtful = 0;
  const int32_t where = state->is_sub_mip ? 4 : 2;
  bool to_finish = false;
  bool to_gap = false;  // the error goes through the gap check
  state->stop_reason = BNB_STOP_UNFINISHED;
  int32_t z = 0;
  int r = 0;

  if (nint0 > 0 && state->solver_type != 1) {
    error = bandb_classify_root_rows(state);
    int32_t more = 1;
    if (error == 0) error = tklsknap_solve_components(state, &more, state->time_limit);
    if (error != 0) {
      bandb_restore_model(state);
      return error;
    }
    if (more == 0) {
      state->stop_reason = 0;
      if (state->status == 3) {
        declare_solved(state);
      } else {
        state->status = 2;
        set_mip_status(state, QV_STATUS_INFEASIBLE);
        if (state->use_cutoff_obj > 1) {
          state->best_bound = mip_objective(state) * state->lp.sense_mult;
          bandb_publish_bound(state, model, mip_objective(state));
        }
      }
      to_finish = true;
    } else if (state->ntrees == 0) {
      int32_t flag = 0;
      tklsknap_detect_binary_bound_structure(state, &flag);
    }
  }

  if (!to_finish) {
    const Timestamp t0 = timer_now();
    state->basis_state = 0;
    bandb_solve_relaxation(state, &lp_status, state->time_limit, where, state->work_f64, 0,
                           &doubtful, 1);
    error = bandb_rebuild_row_matrix(state);
    if (error != 0) {
      bandb_restore_model(state);
      return error;
    }
    state->root_lp_time = timer_diff(timer_now(), t0);
    state->lp_time_max = state->root_lp_time;
    state->lp_time_rows = state->lp.nrows;
    state->node_itr_base = state->lp.nrows;
    r = bandb_solve_root(state, lp_status, 1, &error);
    if (r < 0) to_finish = true;
  }

  if (!to_finish) {
    if (state->ip.nint == 0 || relaxation_integral(state)) {
      state->stop_reason = 0;
      error = take_relaxation_point(state);
      to_finish = true;
    } else if (state->heu_level >= 1 && (lp_status == 1 || lp_status == 2)) {
      int32_t weak = 0, fixed_frac = 0;
      const int32_t k = bbipdata_collect_fractional(&state->ip, state->snapshot.x,
                                                    state->ip.frac_list, &weak, &fixed_frac,
                                                    state->int_tol, state->rel_int_tol);
      int found = 0;
      // A user's stop or an error met in the check ends the solve with it.
      error = bandb_check_candidate(state, state->snapshot.x, state->snapshot.slacks,
                                    state->snapshot.objective, k, weak, state->ip.frac_list,
                                    &found, state->work_i32, state->work_f64);
      if (error != 0) {
        if (error == 2023) state->stop_reason = BNB_STOP_INTERRUPT;
        if (error == 2017) state->stop_reason = BNB_STOP_TIME;
        to_finish = true;
      } else if (found && bandb_bound_reaches_cutoff(state)) {
        state->status = 4;
        set_mip_status(state, QV_STATUS_GLOBAL_OPTIMUM);
        to_finish = true;
      }
    }
  }

  if (!to_finish) {
    // Root rounds: with nothing fixed, probed or cut, the first round is all.
    int g = bandb_reduced_cost_fixing(state, 1);
    (void)g;
    if (state->use_cutoff_obj >= 1 || state->status == 3) {
      if (bandb_global_redcost_fixing(state, 1, 0) < 0) {
        close_bound(state);
        to_finish = true;
      }
    }
  }

  if (!to_finish) {
    double b = state->best_bound;
    if (state->outer_bound_mode != 0) b = std::max(b, state->outer_bound);
    if (state->ip.nint == 0 || relaxation_integral(state)) {
      state->stop_reason = 0;
      error = take_relaxation_point(state);
      to_finish = true;
    } else {
      int err = 0;
      bandb_offer_solution(state, state->snapshot.x, 5, &err, state->time_limit, 1);
      if (state->use_cutoff_obj >= 1 &&
          state->cutoff_obj * state->lp.sense_mult <
              b + (std::fabs(b) + 0.01) * state->rel_opt_tol) {
        if (state->status != 3) {
          state->status = 2;
          set_mip_status(state, QV_STATUS_INFEASIBLE);
        }
        error = 0;
        state->stop_reason = 0;
        to_finish = true;
      }
    }
  }

  if (!to_finish) {
    bandb_init_branch_scores(state);
    if (state->branch_limit == 0) {
      error = 2037;
      to_gap = true;
    }
  }

  if (!to_finish && !to_gap) {
    const bool all_binary = state->ip.nint == state->ip.nbin;
    if (state->ip.nint < 5 && all_binary) state->heu_level = 1;
    if (all_binary && state->ip.nint <= 5) state->cut_level_top = state->cut_level_tree = 0;
    const bool skip_cuts = (state->cut_level_top == 0 ||
                            (state->use_cutoff_obj >= 1 &&
                             state->cutoff_obj * state->lp.sense_mult < state->best_bound)) &&
                           state->heu_level <= 0;
    if (!skip_cuts) {
      int32_t stop = 0;
      const int cut_err = divbandb_root_cut_loop(state, state->root_cut_capacity,
                                                 state->extra_cut_capacity,
                                                 state->max_cut_pass_top, state->cut_level_top,
                                                 state->heu_level, 1, 1, &stop);
      if (cut_err == 0 && stop != 0) {
        if (stop == 1 || state->cutoff < state->best_bound) close_bound(state);
        state->stop_reason = 0;
        to_finish = true;
      } else {
        state->root_cut_count = bandb_cut_count(state);
        if (cut_err == 2037 || cut_err == 2016) {
          if (cut_err == 2016) state->stop_reason = BNB_STOP_ITERATIONS;
          error = cut_err;
          to_gap = true;
        } else if (cut_err == 2023) {
          state->stop_reason = BNB_STOP_INTERRUPT;
          error = cut_err;
        } else {
          const int32_t st = model->mipsol != nullptr ? model->mipsol->MIPstatus : 0;
          if (st == 1 || st == 3) {
            state->stop_reason = 0;
            error = cut_err;
            to_finish = true;
          } else {
            double gap = 0;
            int32_t secs = -1;
            const int gc = bandb_gap_check(state, &gap, &secs);
            if (gc == 0) {
              for (int32_t i = 0; i < state->lp.nrows; ++i)
                if (state->lp.row_type[i] == RC_REDUNDANT) ++z;
            } else if (gc == 3) {
              state->stop_reason = BNB_STOP_TIME;
              error = 2017;
              state->lsol_state = 2;
              to_gap = true;
            } else {
              state->stop_reason = 0;
              if (state->print_level >= 2 && model->logDispatch != nullptr)
                bb_log_text(model, "\nUser optimality tolerance satisfied.");
              state->status = state->status == 3 ? 5 : -5;
              to_finish = true;
            }
          }
        }
      }
    }
  }

  if (!to_finish && !to_gap && error == 0) {
    if (state->status == 3 || state->use_cutoff_obj >= 1) bandb_global_redcost_fixing(state, 1, 0);
    error = bandb_tree_init(state, 0);
    if (error == 0) {
      bool settled = false;
      if (state->status == 3) {
        double b = state->best_bound;
        if (state->outer_bound_mode != 0) b = std::max(b, state->outer_bound);
        const double lim = b + (std::fabs(b) + 1.0) * state->rel_opt_tol;
        if ((state->use_cutoff_obj >= 2 && state->cutoff_obj * state->lp.sense_mult < lim) ||
            state->incumbent_obj * state->lp.sense_mult < lim) {
          state->stop_reason = 0;
          settled = true;
        }
      }
      // A restart on the reduced problem needs the sub-MIP heuristic; until it
      // exists the search stays with the tree.
      if (!settled) {
        (void)bandb_restart_test(state, z);
        state->current_tree = 0;
        state->tree_cut_count = bandb_cut_count(state);
        bandb_init_branch_scores(state);
        error = bandb_tree_search(state, state->has_time_limit ? state->time_limit : -1,
                                  top_level);
      }
    }
  }

  // Finish.
  if (!to_gap && error == 0) error = bandb_log_progress(state, 0, -1, -1);

  // End dispatch.
  if (error == 2017 || error == 2037 || error == 2016) {
    double gap = 0;
    int32_t secs = -1;
    const int gc = bandb_gap_check(state, &gap, &secs);
    if (gc == 1 || gc == 2) {
      state->stop_reason = 0;
      state->status = state->status == 3 ? 5 : -5;
      error = 0;
    }
  }
  if (error == 0) {
    const int32_t s = state->status;
    auto partial = [&]() {
      if (nint0 > 0 && (s == 3 || s == 4 || s == 5)) {
        bandb_publish_bound(state, model, state->best_bound * state->lp.sense_mult);
        if (bnb_grid_cutoff(state, state->best_bound + state->obj_step) >=
            state->incumbent_obj * state->lp.sense_mult) {
          bandb_publish_bound(state, model, mip_objective(state));
          state->best_bound = mip_objective(state) * state->lp.sense_mult;
        }
        if (bandb_bound_reaches_cutoff(state)) {
          state->status = 4;
          set_mip_status(state, QV_STATUS_GLOBAL_OPTIMUM);
        }
      }
    };
    if (state->stop_reason != 0) {
      partial();
    } else if (s == 4 || s == 5 || s == -5 || nint0 == 0) {
      partial();
    } else if (s == 3) {
      state->status = 4;
      set_mip_status(state, QV_STATUS_GLOBAL_OPTIMUM);
      bandb_publish_bound(state, model, state->best_bound * state->lp.sense_mult);
      if (bnb_grid_cutoff(state, state->best_bound + state->obj_step) >=
          state->incumbent_obj * state->lp.sense_mult) {
        bandb_publish_bound(state, model, mip_objective(state));
        state->best_bound = mip_objective(state) * state->lp.sense_mult;
      }
    } else if (s == 1) {
      // An unbounded relaxation leaves the MIP itself open: it may have no
      // integer point at all.
      set_mip_status(state, QV_STATUS_INFEASIBLE_OR_UNBOUNDED);
    } else {
      state->status = 2;
      set_mip_status(state, QV_STATUS_INFEASIBLE);
    }
  }
  if (state->status == 2 && state->use_cutoff_obj >= 2) {
    state->best_bound = mip_objective(state) * state->lp.sense_mult;
    bandb_publish_bound(state, model, mip_objective(state));
  }

  // Clean-up.
  state->search_time = timer_diff(timer_now(), state->start_time);
  if (state->work_f64 != nullptr) node_push_bounds_to_lp(state, state->work_f64);
  bandb_restore_model(state);
  if (model->mipsol != nullptr) {
    model->mipsol->activeNodes = state->active_nodes;
    model->mipsol->LP_count = state->lp_count;
    model->mipsol->Branch_count = state->branch_count;
  }
  return error;
}
