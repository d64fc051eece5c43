// The node sub-search: the working model, at the node's bounds, is solved
// by a short inner branch-and-bound with lighter settings. The pool's cuts
// go in as ordinary rows, rows held as equalities get their own types back,
// and every setting is put back afterwards. A better point goes through the
// heuristics' incumbent gate; the remembered incumbent is never lost.
#include "bnb/heur/bnbheu_node_subsearch.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bandb_tree.h"
#include "bnb/search/bnbsolve_submip.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "quorv.h"

namespace {

constexpr int32_t kNoLimitBudget = 100;  // seconds without a time limit
constexpr int32_t kBudgetShare = 30;     // a thirtieth of the seconds left
constexpr int32_t kSourceAh = 7;         // "(*AH)"

// The five settings that the sub-run gets lighter.
constexpr int kParamIds[5] = {QV_IPARAM_MIP_HEULEVEL, QV_IPARAM_MIP_STRONGBRANCHLEVEL,
                              QV_IPARAM_MIP_TREEREORDERLEVEL, QV_IPARAM_MIP_CUTLEVEL_TOP,
                              QV_IPARAM_MIP_CUTLEVEL_TREE};

}  // namespace

int32_t bnbheu_subsearch_time_budget(int32_t has_time_limit, int32_t time_limit,
                                     int32_t elapsed_seconds) {
  if (has_time_limit == 0) return kNoLimitBudget;
  const int32_t left = std::max(time_limit - elapsed_seconds, 0);
  return std::clamp(left / kBudgetShare, 1, kNoLimitBudget);
}

int bnbheu_subsearch_outcome(int pending, int sub_result, int32_t* reason) {
  if (pending == QVERR_INTERRUPT) {
    *reason = BNB_STOP_INTERRUPT;
    return QVERR_INTERRUPT;
  }
  switch (sub_result) {
    case 0:
      *reason = BNB_STOP_FINISHED;
      return 0;
    case QVERR_NO_MEMORY:
    case QVERR_BRANCH_LIMIT:
    case QVERR_INTERNAL:
      *reason = BNB_STOP_UNFINISHED;
      return sub_result;
    case QVERR_TIME_LIMIT:
      *reason = BNB_STOP_TIME;
      return QVERR_TIME_LIMIT;
    case QVERR_ITER_LIMIT:
      *reason = BNB_STOP_ITERATIONS;
      return QVERR_ITER_LIMIT;
    case QVERR_INTERRUPT:
      *reason = BNB_STOP_INTERRUPT;
      return QVERR_INTERRUPT;
    default:
      *reason = BNB_STOP_UNFINISHED;
      return 0;
  }
}

int bnbheu_node_subsearch(BnbState* s, int32_t* reason, int32_t level) {
  // 1.-2.
  const Timestamp now = bandb_clock(s);
  *reason = BNB_STOP_UNFINISHED;
  QuorvModel* model = s->model;
  MipSolution* mip = model->mipsol;
  if (mip == nullptr || mip->x == nullptr) return QVERR_INTERNAL;
  const int32_t budget = bnbheu_subsearch_time_budget(
      s->has_time_limit, s->time_limit, timer_diff(now, s->start_time).seconds);
  const int32_t n = s->lp.ncols;
  const double sm = s->lp.sense_mult;

  // 3.-4. The remembered incumbent and the sub-run's cutoff.
  std::vector<double> kept;
  try {
    kept.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  const bool remembered = mip->MIPstatus == QV_STATUS_FEASIBLE;
  double z0 = 0.0;
  int32_t cutoff_kind = 0;
  double cutoff_value = 0.0;
  if (remembered) {
    z0 = mip->MIPobjval;
    std::copy(mip->x, mip->x + n, kept.begin());
    cutoff_kind = 2;
    cutoff_value = z0;
  }
  if (s->use_cutoff_obj != 0) {
    if (!remembered) {
      cutoff_value = s->cutoff_obj;
      cutoff_kind = s->use_cutoff_obj;
    } else if (sm * z0 > sm * s->cutoff_obj) {
      cutoff_value = s->cutoff_obj;
    }
  }
  // 5.
  double g = s->best_bound;
  if (s->outer_bound_mode == 1) g = s->outer_bound;
  else if (s->outer_bound_mode >= 2) g = std::max(s->best_bound, s->outer_bound);

  // The inner search may leave in the model bounds it derived under this
  // node's bounds; the node's own come back after the sub-run.
  BnbheuScope node_bounds(s);
  if (node_bounds.keep_column_bounds() != 0) return QVERR_NO_MEMORY;

  // 6. Lighter settings for the sub-run.
  int kept_params[5] = {0, 0, 0, 0, 0};
  for (int k = 0; k < 5; ++k) SearchLp(model).int_param(kParamIds[k], &kept_params[k]);
  const int heu_level = kept_params[0];
  if (heu_level > 1 && level < 0) {
    SearchLp(model).set_int_param(QV_IPARAM_MIP_HEULEVEL, heu_level + 1);
  } else {
    SearchLp(model).set_int_param(QV_IPARAM_MIP_HEULEVEL, level);
    if (level == 1) {
      SearchLp(model).set_int_param(QV_IPARAM_MIP_STRONGBRANCHLEVEL,
                             std::min(kept_params[1], 1));
      SearchLp(model).set_int_param(QV_IPARAM_MIP_TREEREORDERLEVEL, std::min(kept_params[2], 1));
      SearchLp(model).set_int_param(QV_IPARAM_MIP_CUTLEVEL_TREE, 0);
    }
  }

  // 7. The pool's cuts become ordinary rows; the sub-run has no pool.
  int pending = cutpool_attach_to_lp(model);
  CutPool* pool = model->cutPool;
  const int32_t attached = model->cutRowsAttached;
  model->cutPool = nullptr;
  model->cutRowsAttached = 0;
  // 8.-9.
  double gap = 0.0;
  int32_t secs_left = -1;
  bandb_gap_check(s, &gap, &secs_left);
  bnb_restore_flagged_rows(s);

  // 10.
  int32_t tol_met = 0, solved_in_presolve = 0;
  // The sub-run's cuts and bounds hold at this node only and stay in its
  // own pool: the cut check judges the parent's.
  const CutAuditHook* audit = divbandb_audit_hook();
  divbandb_set_audit_hook(nullptr);
  // The budget is effort; what is left of the search's own limit holds on
  // the wall clock.
  const int32_t time_left =
      s->has_time_limit != 0 ? std::max(0, s->time_limit - timer_diff(now, s->start_time).seconds)
                             : -1;
  const int R =
      bnbsolve_solve_sub_mip({.model = model,
                              .time_limit = budget,
                              .time_limit_copy = time_left,
                              .print_level = std::min(s->print_level, 1),
                              .cutoff_flag = cutoff_kind,
                              .cutoff = cutoff_value,
                              .cutoff_cap = s->cutoff,
                              .lp_count = &s->lp_count,
                              .branch_count = &s->branch_count,
                              .sim_iters = &s->sim_iter,
                              .bar_iters = &s->bar_iter,
                              .nlp_iters = &s->nlp_iter,
                              .outer_bound = &g,
                              .outer_active_nodes = s->active_nodes + s->outer_active_nodes,
                              .outer_bound_mode = 1,
                              .switch_node_rule = 0,
                              .mip_callback = nullptr,
                              .inner_node_limit = BNBHEU_SUBSEARCH_NODE_LIMIT,
                              .heuristic_context = s->heuristic_context,
                              .tol_met = &tol_met,
                              .solved_in_presolve = &solved_in_presolve,
                              .incumbent_phase = &s->lsol_state,
                              .last_incumbent_time = &s->last_incumbent_time,
                              .aopt_time_limit = secs_left,
                              .subtime_limit = s->sub_gap_time,
                              .subtime_gap = s->sub_gap_tol,
                              .conflict_graph = nullptr,
                              .presolve_level = BNBHEU_SUBSEARCH_PRESOLVE,
                              .inner_mode = s->inner_search,
                              .outer_incumbent = s->outer_incumbent,
                              .mip_callback_data = nullptr});
  divbandb_set_audit_hook(audit);

  // 11.-13. Everything back.
  node_bounds.restore();
  bnb_make_flagged_rows_equal(s);
  model->cutRowsAttached = attached;
  model->cutPool = pool;
  model->cutPoolInSync = 1;
  cutpool_detach_from_lp(model);
  for (int k = 0; k < 5; ++k) SearchLp(model).set_int_param(kParamIds[k], kept_params[k]);

  // 14.
  mip->LP_count = s->lp_count;
  mip->Branch_count = s->branch_count;
  mip->sim_iter = s->sim_iter;
  mip->bar_iter = s->bar_iter;
  mip->nlp_iter = s->nlp_iter;

  // 15. The sub-run's point: a strictly better one is offered to the
  // incumbent handler; otherwise, or when the handler does not take it, the
  // remembered incumbent is put back.
  const auto put_back = [&]() {
    if (remembered) {
      mip->MIPobjval = z0;
      mip->MIPstatus = QV_STATUS_FEASIBLE;
      std::copy(kept.begin(), kept.end(), mip->x);
    } else {
      // Nothing found under one node's bounds says nothing of the model.
      mip->MIPstatus = QV_STATUS_UNKNOWN;
    }
  };
  const int32_t st = mip->MIPstatus;
  if ((st == QV_STATUS_GLOBAL_OPTIMUM || st == QV_STATUS_FEASIBLE) &&
      (!remembered || sm * mip->MIPobjval < sm * z0)) {
    mip->MIPstatus = QV_STATUS_FEASIBLE;
    std::vector<double> point;
    bool copied = true;
    try {
      point.assign(mip->x, mip->x + n);
    } catch (const std::bad_alloc&) {
      copied = false;
    }
    const int32_t before = s->incumbent_count;
    int32_t handed = 0;
    if (copied)
      pending = bnbheu_offer_incumbent(s, point.data(), mip->MIPobjval, kSourceAh, -1, &handed);
    if (!copied || s->incumbent_count == before) put_back();
  } else {
    put_back();
  }
  // 16.
  return bnbheu_subsearch_outcome(pending, R, reason);
}
