// The sub-MIP restart (see bnbheu_submip_restart.h): the search's tree is
// abandoned and the working model, at the current node's bounds (the root
// when the tree loop hands over), is solved as a fresh MIP with the
// parent's incumbent as its cutoff, the parent's bound as its reference and
// the parent's counters carried on. What the fresh solve finds comes back
// into the parent's record and state; a point goes through the gate.
#include "bnb/heur/bnbheu_submip_restart.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "bnb/heur/bnbheu_family.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/mip_neighbours.h"
#include "bnb/search/search_lp.h"
#include "clib/base/cutpool.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

constexpr int32_t kSourcePlain = 1;        // "(*)"
constexpr int32_t kRestartPresolve = 1022;  // MIP presolve level of the fresh solve
// Fresh solves inside fresh solves: each one works on a model the presolve
// has shrunk by the columns fixed before it, but a presolve that shrinks
// nothing would let the chain run on; beyond this depth the caller keeps
// its own tree.
constexpr int32_t kMaxRestartDepth = 4;
thread_local int32_t restart_depth = 0;

struct DepthMark {
  DepthMark() { ++restart_depth; }
  ~DepthMark() { --restart_depth; }
  DepthMark(const DepthMark&) = delete;
  DepthMark& operator=(const DepthMark&) = delete;
};

void drop_heap(NodeHeap* h) {
  heap_free(h);
  h->items = nullptr;
  h->count = 0;
  h->capacity = 0;
}

// The tree's own memory: the node store, the heap and the pending lists,
// the stored bases. The integer data, the bound copies and the work arrays
// stay: the driver's closing steps (the final point check, the incumbent
// hand-over, the bound write-back) read them.
void tear_down_tree(BnbState* s) {
  drop_heap(&s->heap);
  node_pool_free(&s->pool);
  if (s->no_basis == 0) node_basis_store_free(&s->basis_store);
  s->pending_count = 0;
  s->pending_more_count = 0;
  s->active_nodes = 0;
  s->current_node = -1;
  s->previous_node = -1;
  s->root_node = -1;
  bblpdata_free_row_matrix(&s->lp);
}

// The cuts the fresh solve must not see: the objective cut (it stays off:
// the fresh solve gets the incumbent as its cutoff) and, inside the tree,
// the cuts filed since the tree began (they hold inside their subtree).
// The tree cuts' positions go to `tree_cuts`, to be switched on again.
void switch_off_parent_cuts(BnbState* s, std::vector<int32_t>* tree_cuts) {
  tree_cuts->clear();
  QuorvModel* m = s->model;
  CutPool* p = m->cutPool;
  if (p == nullptr || p->count <= 0) return;
  const int32_t first_tree_cut =
      s->in_tree != 0 ? std::clamp(s->tree_cut_base, 0, p->count) : p->count;
  std::vector<int32_t> objective;
  for (int32_t k = 0; k < p->count; ++k) {
    if (p->active[k] != CUT_ACTIVE) continue;
    if ((p->flags[k] & CUT_FLAG_OBJECTIVE) != 0)
      objective.push_back(k);
    else if (k >= first_tree_cut)
      tree_cuts->push_back(k);
  }
  if (!objective.empty())
    cutpool_deactivate_cuts(m, static_cast<int32_t>(objective.size()), objective.data());
  if (!tree_cuts->empty())
    cutpool_deactivate_cuts(m, static_cast<int32_t>(tree_cuts->size()), tree_cuts->data());
}

}  // namespace

int32_t bnbheu_submip_restart_level(int32_t h0, double rel, int32_t nested) {
  if (h0 <= 1) return h0;
  int32_t h = h0;
  if (rel < 0.1 && nested != 0)
    h = 1;
  else if (h > 4 && rel > 0.01)
    h = h + 1;
  if (h > 1 && rel > 0.01) {
    h = h + 2;
  } else {
    if (h > 2) h = h - 1;
    if (rel < 0.001 && h >= 2) h = 2;
    h = h + 1;
  }
  return h;
}

int bnbheu_submip_restart_code(int r, int32_t* reason) {
  switch (r) {
    case 0:
      *reason = BNB_STOP_FINISHED;
      return 0;
    case QVERR_NO_MEMORY:
    case QVERR_BRANCH_LIMIT:
    case QVERR_INTERNAL:
      *reason = BNB_STOP_UNFINISHED;
      return r;
    case QVERR_TIME_LIMIT:
      *reason = BNB_STOP_TIME;
      return r;
    case QVERR_ITER_LIMIT:
      *reason = BNB_STOP_ITERATIONS;
      return r;
    case QVERR_INTERRUPT:
      *reason = BNB_STOP_INTERRUPT;
      return r;
    default:
      // The fresh solve failed in some other way: what it left proves
      // nothing, but the incumbent stands.
      *reason = BNB_STOP_UNFINISHED;
      return 0;
  }
}

int bnbheu_submip_incumbent_callback(QuorvModel* model, void* data, double objective,
                                     double* x) {
  BnbState* s = static_cast<BnbState*>(data);
  if (s == nullptr || s->mip_callback == nullptr) return 0;
  const auto cb = reinterpret_cast<QV_MIP_CALLBACK_FUNC>(s->mip_callback);
  QuorvModel* um = s->user_model;
  if (um != nullptr && s->presolve != nullptr) {
    std::vector<double> mapped;
    try {
      mapped.assign(static_cast<size_t>(std::max(um->numCols, 1)), 0.0);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    int err = 0;
    mippre_postsolve_point(s->presolve, nullptr, mapped.data(), x, &err);
    if (err != 0) return 0;
    return cb(model, s->mip_callback_data, objective, mapped.data());
  }
  return cb(model, s->mip_callback_data, objective, x);
}

int bnbheu_submip_heuristic(BnbState* s) {
  QuorvModel* model = s->model;
  MipSolution* mip = model->mipsol;
  // A split search offers its points per tree; the fresh solve hands back
  // whole points only. Such a search keeps its own tree, as does a chain of
  // restarts that has grown too deep.
  if (mip == nullptr || mip->x == nullptr || s->ntrees > 0 || restart_depth >= kMaxRestartDepth)
    return QVERR_NOT_AVAILABLE;
  const DepthMark depth;
  const int32_t n = model->numCols;
  const double sm = s->lp.sense_mult;
  std::vector<double> kept_x, point;
  std::vector<int32_t> tree_cuts;
  try {
    kept_x.assign(static_cast<size_t>(n), 0.0);
    point.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }

  // 1. The node's bounds into the working model; the time left.
  int h0 = 0;
  SearchLp(model).int_param(QV_IPARAM_MIP_HEULEVEL, &h0);
  if (s->work_f64 != nullptr) node_push_bounds_to_lp(s, s->work_f64);
  int32_t time_left = -1;
  if (s->has_time_limit != 0)
    time_left = std::max(0, s->time_limit - timer_diff(bandb_clock(s), s->start_time).seconds);

  // 2. The tree goes.
  tear_down_tree(s);

  // 3. The incumbent handed to the fresh solve, kept aside; a lower cutoff
  // takes its place as an incumbent value. 4. The reference bound.
  const BnbheuHandedDown hd = bnbheu_hand_down(s, kept_x.data(), 2);
  bool had = hd.had;
  const double obj0 = hd.obj0;
  const int32_t kind = hd.kind;
  const double value = hd.value;
  double reference = bnbheu_reference_bound(s);

  // 5. The heuristic level, by the gap of what was handed down.
  const double v = kind != 0 ? value : 0.0;
  const double rel = std::fabs(v - s->best_bound) / (std::fabs(v) + 1.0);
  const bool nested = s->is_sub_mip != 0 && s->outer_bound_mode <= 1;
  const int32_t h = bnbheu_submip_restart_level(h0, rel, nested ? 1 : 0);

  int r = 0;
  int32_t tol_met = 0;
  {
    BnbheuScope scope(s);
    int rc = h0 > 1 ? scope.set_int_param(QV_IPARAM_MIP_HEULEVEL, h) : 0;
    // 6. Solver memory, the cuts the fresh solve must not see.
    SearchLp(model).release_work();
    SearchLp(model).release_name_tables();
    switch_off_parent_cuts(s, &tree_cuts);
    // 7. The root method, the mode of the fresh solve, the gap words, the
    // rows the search had made equalities (they stay inequalities).
    if (rc == 0 && s->node_lp_method == 3 && s->top_opt == 0)
      rc = scope.set_int_param(QV_IPARAM_MIP_TOPOPT, 3);
    int32_t mode = std::max<int32_t>(s->outer_bound_mode, 2);
    if (nested) mode = std::min<int32_t>(mode, 2);
    double gap = 0.0;
    int32_t secs_left = -1;
    bandb_gap_check(s, &gap, &secs_left);
    bnb_restore_flagged_rows(s);
    // 8. The fresh solve.
    if (rc == 0) {
      BnbheuSubMipArgs a;
      a.time_limit = time_left;
      a.time_left = time_left;
      a.cutoff_flag = kind;
      a.cutoff = value;
      a.cutoff_cap = s->cutoff;
      a.print_level = 0;
      a.reference = &reference;
      a.bound_mode = mode;
      a.switch_node_rule = nested ? 1 : 2;
      a.with_callback = s->mip_callback != nullptr ? 1 : 0;
      a.callback = bnbheu_submip_incumbent_callback;
      a.callback_data = s;
      a.node_limit = -1;
      a.active_nodes = 0;
      a.aopt_time_limit = -1;
      a.gap = 0.0;
      a.gap_time = s->sub_gap_time;
      a.presolve_level = kRestartPresolve;
      a.with_conflict_graph = 0;
      a.inner_mode = 0;
      a.tol_met = &tol_met;
      int sub_rc = 0;
      rc = bnbheu_solve_sub_mip(s, &scope, a, &sub_rc);
      if (rc == 0) r = sub_rc;
    }
    // 9. Settings and the pool back; the tree cuts on again.
    const int back = scope.restore();
    if (!tree_cuts.empty())
      cutpool_activate_cuts(model, static_cast<int32_t>(tree_cuts.size()), tree_cuts.data());
    if (r == 0 && rc != 0) r = rc;
    if (r == 0 && back != 0) r = back;
  }
  if (bblpdata_ensure_row_matrix(&s->lp) != 1 && r == 0) r = QVERR_NO_MEMORY;

  // 10. The bound, unless the parent is a loosely tied heuristic sub-MIP.
  // A record status of 3 is the fresh solve's proof that nothing beats
  // what it was handed.
  const int32_t st = mip->MIPstatus;
  const bool solution = st == QV_STATUS_FEASIBLE || st == QV_STATUS_GLOBAL_OPTIMUM ||
                        st == QV_STATUS_LOCAL_OPTIMUM;
  const bool proof = r == 0 && tol_met == 0 &&
                     (st == QV_STATUS_GLOBAL_OPTIMUM || st == QV_STATUS_LOCAL_OPTIMUM ||
                      st == QV_STATUS_INFEASIBLE);
  if (!nested) {
    if (st == QV_STATUS_INFEASIBLE) {
      if (s->status == BNB_HAS_INCUMBENT)
        s->best_bound = s->incumbent_obj * sm;
      else if (kind >= 2)
        s->best_bound = value * sm;
      else
        s->best_bound = reference;
    } else {
      s->best_bound = reference;
      s->active_nodes = mip->activeNodes;
    }
    bandb_publish_bound(s, model, reference * sm);
  }

  // 11. The outcome in the record. A point the gate or the incumbent
  // handler does not take leaves the record as it was before.
  bool interrupted = false;
  bool taken = false, offered = false;
  if (solution) {
    const double z = mip->MIPobjval;
    mip->MIPstatus = QV_STATUS_FEASIBLE;
    if (!had || sm * z < sm * obj0) {
      offered = true;
      std::copy(mip->x, mip->x + n, point.begin());
      const int32_t before = s->incumbent_count;
      int32_t accepted = 0;
      const int err = bnbheu_offer_incumbent(s, point.data(), z, kSourcePlain, -1, &accepted);
      if (err == QVERR_INTERRUPT) interrupted = true;
      taken = accepted != 0 && s->incumbent_count != before;
      if (taken) {
        had = false;
        if (tol_met != 0) s->status = BNB_STOPPED;
      }
    }
    // Proved optimal: the bound closes at the incumbent, unless a better
    // point was found that the search could not take.
    if (proof && !nested && !(offered && !taken) && s->status == BNB_HAS_INCUMBENT) {
      s->best_bound = s->incumbent_obj * sm;
      bandb_publish_bound(s, model, s->best_bound * sm);
    }
    if (!taken && !had) {
      mip->MIPobjval = obj0;
      mip->MIPstatus = QV_STATUS_UNKNOWN;
    }
  } else if (proof) {
    mip->MIPstatus = QV_STATUS_INFEASIBLE;
    if (kind != 0 && !nested) {
      s->best_bound = std::max(value * sm, reference);
      bandb_publish_bound(s, model, s->best_bound * sm);
    }
  } else {
    mip->MIPstatus = QV_STATUS_UNKNOWN;
  }
  if (had) {
    mip->MIPobjval = obj0;
    mip->MIPstatus = QV_STATUS_FEASIBLE;
    std::copy(kept_x.begin(), kept_x.end(), mip->x);
    if (tol_met != 0) s->status = BNB_STOPPED;
  }
  if (tol_met != 0 && s->status == BNB_NOTHING_KNOWN) s->status = BNB_STOPPED_NO_INCUMBENT;

  // 12. The code and the stop reason. A fresh solve that ended without a
  // code, without its tolerance and without a proof (a point it could not
  // prove, a refused point, a search it could not close) leaves the
  // parent unfinished: it must not read as settled.
  int32_t reason = 0;
  int code = 0;
  if (interrupted) {
    reason = BNB_STOP_INTERRUPT;
    code = QVERR_INTERRUPT;
  } else {
    code = bnbheu_submip_restart_code(r, &reason);
    if (r == 0 && tol_met == 0 && !proof) reason = BNB_STOP_UNFINISHED;
    if (offered && !taken && reason == 0) reason = BNB_STOP_UNFINISHED;
  }
  s->stop_reason = reason;
  if (reason != 0 && s->status == BNB_STOPPED) s->status = BNB_HAS_INCUMBENT;
  if (reason != 0 && s->status == BNB_STOPPED_NO_INCUMBENT) s->status = BNB_NOTHING_KNOWN;
  return code;
}
