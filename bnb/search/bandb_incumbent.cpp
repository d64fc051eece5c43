// New incumbents: acceptance, the cutoff that follows from them, the MIP
// record and callbacks of the working and the user's model, and the measure
// of a point's feasibility.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/cut_lattice.h"
#include "bnb/search/mip_dual_solution.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/timer.h"
#include "clib/io/soluio.h"
#include "mipbase/bb_format.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

// Allowances of the point checks: multiples of the feasibility and
// integrality tolerances, and their least values.
constexpr double kPointFeasShare = 100.0;
constexpr double kPointIntShare = 10.0;
constexpr double kPointFeasFloor = 1e-6;
constexpr double kPointIntFloor = 1e-5;

// A value's distance from its nearest integer as the point checks read it:
// values beyond 1e8 in magnitude count as integral.
double integer_distance(double v) {
  return std::fabs(v) < 1e8 ? std::fabs(v - std::round(v)) : 0.0;
}

// Fills the record of whichever model is passed, the working one or the user's. The bound is kept
// in minimisation form, so it is multiplied by the sense factor to return it to the model's own
// sense. A model without a record is left alone.
void publish_counters(BnbState* s, QuorvModel* m, int32_t secs_left) {
  MipSolution* mip = m->mipsol;
  if (mip == nullptr) return;
  mip->timeToStop = secs_left;
  mip->LP_count = s->lp_count;
  mip->sim_iter = s->sim_iter;
  mip->bar_iter = s->bar_iter;
  mip->nlp_iter = s->nlp_iter;
  mip->Branch_count = s->branch_count;
  mip->activeNodes = s->active_nodes + s->outer_active_nodes;
  bandb_publish_bound(s, m, s->best_bound * s->lp.sense_mult);
}

// A negative answer from the progress check means interrupt, a positive one the time limit, and
// zero lets the search go on.
int progress_to_err(int answer) {
  return answer < 0 ? QVERR_INTERRUPT : (answer > 0 ? QVERR_TIME_LIMIT : 0);
}

}  // namespace

// A false return means the point could not be measured, and *pfeas and *intfeas are then still 0,
// so a caller must test the return value before reading them.
bool bandb_solution_quality(BnbState* state, const double* x, double* pfeas, double* intfeas,
                            int32_t* eval_errors) {
  *pfeas = 0;
  *intfeas = 0;
  *eval_errors = 0;
  QuorvModel* m = state->model;
  std::vector<double> slacks;
  try {
    // The buffer is read both by the model's rows and by the LP's rows, so it takes the larger
    // count; the extra entry keeps it non-empty when there are no rows.
    slacks.assign(static_cast<size_t>(std::max(m->numRows, state->lp.nrows)) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int32_t obj_err = 0;
  QVcalObjective(m, x, &obj_err);
  double viol = 0;
  if (state->lp.lower != nullptr && state->lp.upper != nullptr) {
    for (int32_t j = 0; j < state->lp.ncols; ++j) {
      viol = std::max(viol, state->lp.lower[j] - x[j]);
      viol = std::max(viol, x[j] - state->lp.upper[j]);
    }
  }
  int32_t errors = 0;
  QVcalSlacks(m, x, slacks.data(), &errors, 0, 0);
  *eval_errors = errors;
  if (errors != 0) return false;
  mippre_clear_rounding_noise(m, x, slacks.data());
  for (int32_t i = 0; i < m->numRows; ++i) {
    const char t = m->rowTypes[i];
    // A slack is right-hand side minus activity, so its sign tells the violated side: an 'L' row
    // with right-hand side 4 and activity 4.5 has slack -0.5, a violation of 0.5.
    if (t == 'L') viol = std::max(viol, -slacks[i]);
    if (t == 'G') viol = std::max(viol, slacks[i]);
    if (t == 'E') viol = std::max(viol, std::fabs(slacks[i]));
  }
  viol = std::max(viol, mippre_max_row_violation(slacks.data(), &state->lp, 1));
  *pfeas = viol;
  double worst = 0;
  for (int32_t k = 0; k < state->ip.nint; ++k)
    worst = std::max(worst, integer_distance(x[state->ip.int_list[k]]));
  *intfeas = worst;
  return true;
}

// Both measures are written even when the point then fails the tolerances, which lets
// bandb_new_incumbent print them in its refusal message. The linearized check runs only for points
// already within the tolerances.
bool bandb_point_passes(BnbState* state, const double* x, double* pfeas, double* intfeas) {
  int32_t eval_errors = 0;
  if (!bandb_solution_quality(state, x, pfeas, intfeas, &eval_errors)) return false;
  return bandb_point_within(*pfeas, *intfeas, state->feas_tol, state->int_tol) &&
         bandb_linearized_point_ok(state->model, x, state->lnz_delta, *pfeas);
}

// The floors take over when the tolerances are tight: a feasTol of 1e-9 would allow 1e-7, so 1e-6
// applies, while a feasTol of 1e-6 allows 1e-4.
bool bandb_point_within(double pfeas, double intfeas, double feasTol, double intTol) {
  return pfeas <= std::max(kPointFeasShare * feasTol, kPointFeasFloor) &&
         intfeas <= std::max(kPointIntShare * intTol, kPointIntFloor);
}

// Writes the offending columns to list and returns their number. The caller must provide room for
// up to nint entries.
int32_t bandb_off_integer_columns(const BnbState* s, const double* x, int32_t* list,
                                  bool tree_only) {
  // A model with nonlinear parts has its continuous columns solved again
  // before the check; the incumbent's own path judges such points.
  if (s->lp.has_nonlinear != 0 || s->nonlinear != 0) return 0;
  int32_t k = 0;
  for (int32_t q = 0; q < s->ip.nint; ++q) {
    // Columns with equal bounds are passed over even if x is off their integer, so an empty list
    // says nothing about them.
    if (s->ip.int_lower[q] == s->ip.int_upper[q]) continue;
    const int32_t j = s->ip.int_list[q];
    // col_tree is numbered one above current_tree, hence the + 1.
    if (tree_only && s->tree.col_tree[j] != s->tree.current_tree + 1) continue;
    // A row violation of 0.0 always passes, so integrality alone decides, with the same allowance
    // that acceptance uses.
    if (!bandb_point_within(0.0, integer_distance(x[j]), s->feas_tol, s->int_tol)) list[k++] = j;
  }
  return k;
}

namespace {

// A point of a model with nonlinear parts whose integer columns are
// integral: the continuous columns a rounding or a heuristic left beside
// the integers were chosen for other values of them, so they are solved
// again with the integers held before the point stands.
bool nonlinear_integral_candidate(const BnbState* s, const double* x) {
  if ((s->lp.has_nonlinear == 0 && s->nonlinear == 0) || s->ip.nint <= 0) return false;
  for (int32_t k = 0; k < s->ip.nint; ++k) {
    const double v = x[s->ip.int_list[k]];
    // The negated comparison also turns away a NaN, which would slip through a plain "greater
    // than" test.
    if (!(std::fabs(v - std::round(v)) <= std::max(kPointIntShare * s->int_tol, kPointIntFloor)))
      return false;
  }
  return true;
}

}  // namespace

// The objective is in the model's own sense. A node of 0 or more is fathomed here even when the
// point is refused, so the caller gives that node up by passing it. The return value is that of
// the node switch, or 0 when no switch was tried; errors and stops come back through *err.
int bandb_new_incumbent(BnbState* state, const double* x, double objective, int32_t node,
                        int32_t log_it, int32_t switch_after, int32_t rebuild,
                        int32_t time_limit, int* err, int32_t code) {
  *err = 0;
  if (state->stop_request != 0) {
    // The search is ending on a stop asked at an earlier incumbent.
    *err = state->stop_request;
    return 0;
  }
  // Declared outside the block below because x may be redirected into it and is read until the end
  // of the function.
  std::vector<double> resolved;
  if (nonlinear_integral_candidate(state, x)) {
    double o = objective;
    if (bnbsolve_resolve_candidate(state->model, x, objective, state->lp.sense_mult, &resolved,
                                   &o)) {
      x = resolved.data();
      objective = o;
    }
  }
  int offered = 0;
  // Codes of magnitude 100 or more skip the offer. Beyond that, the tag drops the shift: 104
  // becomes 4 and -104 becomes -4.
  if (std::abs(code) < 100) offered = bandb_offer_solution(state, x, code, err, time_limit, log_it);
  int32_t tag = code;
  if (code >= 100)
    tag = code - 100;
  else if (code < -100)
    tag = code + 100;
  const double sm = state->lp.sense_mult;
  QuorvModel* model = state->model;
  MipSolution* mip = model->mipsol;

  // Multiplying by the sense turns both sides into minimisation form: when maximising, 12 against
  // an incumbent of 10 compares -12 < -10 and wins.
  bool better = state->status == BNB_NOTHING_KNOWN || objective * sm < state->incumbent_obj * sm;
  // With a cutoff objective set, even a first point has to meet it. cutoff is already in
  // minimisation form, while cutoff_obj still needs the sense factor.
  if (better && state->use_cutoff_obj != 0)
    better = objective * sm <= std::min(state->cutoff, state->cutoff_obj * sm);
  int result = 0;
  double pfeas = 0, intfeas = 0;
  if (better && !bandb_point_passes(state, x, &pfeas, &intfeas)) {
    // Whatever offered the point, it is not a solution of the model: the
    // incumbent stays as it was.
    better = false;
    ++state->refused_points;
    if (state->print_level >= 2 && model->logDispatch != nullptr)
      bb_log_format(model,
                    "\nCandidate point refused (source %d): infeasibility %2.1e, integer "
                    "infeasibility %2.1e\n",
                    static_cast<int>(tag), pfeas, intfeas);
  }
  if (better) {
    state->lsol_state = 1;
    state->last_incumbent_time = timer_now();
    state->incumbent_obj = objective;
    ++state->incumbent_count;

    double B = state->best_bound;
    if (state->outer_bound_mode == 1)
      B = state->outer_bound;
    else if (state->outer_bound_mode >= 2)
      B = std::max(B, state->outer_bound);
    double v = objective * sm;
    if (state->use_cutoff_obj != 0) v = std::min(v, state->cutoff_obj * sm);
    const double t = std::max(state->rel_opt_tol, 1e-10);
    // The small share of v keeps a point exactly one step better alive. With v = 100, B = 90, a
    // step of 1 and a tolerance of 1e-4, c1 is 99.001 and c2 is 99.9909, so the cutoff is 99.001
    // and a point at 99 stays below it.
    const double c1 = v + 1e-5 * std::fabs(v) - state->obj_step;
    const double c2 = v - (std::min(std::fabs(v), std::fabs(B)) + 1.0) * t;
    const double c = std::min(c1, c2);
    // When the step is smaller than min_abs_obj_step, the cutoff may not fall further below v than
    // 0.9999 of that minimum.
    state->cutoff = state->obj_step >= state->min_abs_obj_step
                        ? c
                        : std::max(c, v - 0.9999 * state->min_abs_obj_step);
    // An objective slightly off its grid is snapped before the step is taken off, replacing the
    // cutoff above. With a zero constant, grid and step 5 and v = 10.00002, q is 2.000004 and r is
    // 2, so the cutoff becomes about 5.0001.
    if (state->obj_step > 0 && std::fabs(v) < 2147483647.0 && state->obj_step_divisor > 0) {
      const double grid = state->obj_step_divisor;
      const double q = (v * sm - state->lp.obj_const) / grid;
      const double r = q > 0 ? std::trunc(q + 0.5) : std::trunc(q - state->int_tol);
      if (r != q)
        state->cutoff =
            std::min(sm * (state->lp.obj_const + r * grid) + 1e-5 * std::fabs(v) - state->obj_step,
                     v - (std::fabs(v) + 1.0) * state->rel_opt_tol);
    }

    if (mip != nullptr) {
      mip->MIPobjval = objective;
      mip->MIPstatus = QV_STATUS_FEASIBLE;
      std::memcpy(mip->x, x, sizeof(double) * static_cast<size_t>(state->lp.ncols));
      if (state->inner_search == 0) {
        mip->PFEAS = pfeas;
        mip->INTFEAS = intfeas;
      }
    }
    if (state->status == BNB_NOTHING_KNOWN) state->status = BNB_HAS_INCUMBENT;
    // The sign marks incumbents found under outer_bound_mode 1; the log call below strips it
    // again.
    if (state->outer_bound_mode == 1) tag = -tag;
    double gap = 0;
    int32_t secs = -1;
    bandb_gap_check(state, &gap, &secs);
    publish_counters(state, model, secs);
    if (mip != nullptr && state->inner_search == 0) mip->lastLpType = tag;

    if (state->user_model == nullptr) {
      if (state->inner_search == 0) {
        // The point stays in the working model's columns here; the solve's
        // end maps the record's point back once.
        if (state->solution_file != nullptr && switch_after != 0 && mip != nullptr)
          soluio_save_solution_file(model, state->solution_file, mip->x, state->incumbent_obj,
                                    state->status == BNB_OPTIMAL ? 1 : 0, state->lp.lower,
                                    state->lp.upper, 1);
        // The callback runs once the record and any solution file are written, so it sees the new
        // point in both.
        if (model->mipCallback != nullptr && mip != nullptr) {
          const int cb = model->mipCallback(model, model->mipCallbackData, state->incumbent_obj,
                                            mip->x);
          if (cb != 0) *err = QVERR_INTERRUPT;
        }
        // The flag is up only while the progress check runs, so code reached from there can tell a
        // new solution from a routine call.
        if (mip != nullptr) mip->newIpSol = 1;
        const int e = progress_to_err(bandb_check_progress(state, model, time_limit, 5, 1));
        // A zero result leaves an interrupt from the callback in place.
        if (e != 0) *err = e;
        if (mip != nullptr) mip->newIpSol = 0;
      }
    } else {
      QuorvModel* um = state->user_model;
      MipSolution* umip = um->mipsol;
      if (umip != nullptr) {
        if (state->inner_search == 0) {
          const bool file = state->solution_file != nullptr && switch_after != 0;
          // With presolve, the point is mapped back to the user's columns only when a callback or
          // a file will read it.
          if (state->presolve != nullptr && (um->mipCallback != nullptr || file))
            mippre_postsolve_point(state->presolve, nullptr, umip->x, mip->x, err);
          umip->MIPobjval = state->incumbent_obj;
          umip->MIPstatus = QV_STATUS_FEASIBLE;
          umip->lastLpType = tag;
          if (file)
            soluio_save_solution_file(um, state->solution_file, umip->x, state->incumbent_obj,
                                      state->status == BNB_OPTIMAL ? 1 : 0, nullptr, nullptr, 1);
        }
        publish_counters(state, um, secs);
        if (state->inner_search == 0) {
          if (um->mipCallback != nullptr) {
            const int cb = um->mipCallback(um, um->mipCallbackData, state->incumbent_obj, umip->x);
            if (cb != 0) *err = QVERR_INTERRUPT;
          }
          umip->newIpSol = 1;
        }
        const int e = progress_to_err(bandb_check_progress(state, um, time_limit, 5, 1));
        if (e != 0) *err = e;
        umip->newIpSol = 0;
      }
    }

    // A second cutoff for an integral objective, which can only tighten the first. With incumbent
    // 50, off = 2, step 3 and minimisation, the target is 45; if the combination reaches 45, z is
    // 47 plus a margin of 0.003.
    if (state->ip.obj_integral != 0 && state->ip.nint > 0) {
      const double off = state->lp.obj_const + state->ip.obj_offset;
      double y = state->incumbent_obj - off;
      if (state->obj_step > 0)
        y -= state->obj_step * sm;
      else
        y -= (std::fabs(y) + 1.0) * std::min({state->feas_tol, 1e-6, state->rel_opt_tol}) * sm;
      double z = cut_best_combination_max(state->ip.obj_step[0], state->ip.obj_step[1], y * sm) +
                 off * sm;
      z += std::max(1e-6 * std::fabs(z), 0.001 * std::max(state->obj_step, 1.0));
      state->cutoff = std::min(state->cutoff, z);
    }
  }
  // The stop stays asked until the search ends, whether or not the caller
  // reads *err.
  if (*err == QVERR_INTERRUPT) state->stop_request = QVERR_INTERRUPT;
  if (better || offered) {
    // Skipped once an error is set, so that the log's own result cannot overwrite it.
    if (log_it && *err == 0) *err = bandb_log_progress(state, 1, std::abs(tag));
    if (node >= 0) {
      node_fathom(node, state);
      bandb_prune_active_nodes(state);
    } else {
      // No node was given, so the pruning is left pending instead of being done here.
      ++state->prune_pending;
    }
    if (switch_after && state->ip.nint > 0) result = bandb_switch_node(state, rebuild, 0);
  } else if (node >= 0) {
    node_fathom(node, state);
    bandb_prune_active_nodes(state);
  }
  // These marks are renewed for refused points too; the open-node mark sums the main heap and the
  // heaps of the separate trees.
  state->lps_at_last_incumbent = state->lp_count;
  state->anodes_mark = state->tree.heap.count;
  if (state->tree.ntrees > 0 && state->tree.tree_heaps != nullptr)
    for (int32_t i = 0; i < state->tree.ntrees; ++i)
      state->anodes_mark += state->tree.tree_heaps[i].count;
  return result;
}

