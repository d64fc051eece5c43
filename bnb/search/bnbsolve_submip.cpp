// The sub-MIP search: a complete branch-and-bound run on a model that a
// heuristic of a running search has fixed or tightened. The inner search is
// cut down (fewer cut passes, lighter strong branching, no tree reordering),
// tied to the enclosing one through its counters, bound, incumbent phase and
// time, optionally runs on the MIP presolve's reduced model, and leaves the
// model's parameters, callback and record words as it found them.
#include "bnb/search/bnbsolve_submip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/search/bnbsolve_entry.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bnbgraph.h"
#include "mipbase/mip_level_bits.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

namespace {

// Cut-level bits the inner search drops under QV_IPARAM_MIP_USE_CUTS_HEU -1.
constexpr int32_t kInnerDropTop = MIPCUT_OBJECTIVE | MIPCUT_IMPLICATION;
constexpr int32_t kInnerDropTree = MIPCUT_OBJECTIVE;
// Limits of a cut-down inner search.
constexpr int32_t kInnerCutPassTop = 20;
constexpr int32_t kInnerNonImpPasses = 2;
constexpr int32_t kInnerStrongCap = 10;
constexpr int32_t kInnerHeuCap = 3;
constexpr double kInnerRelOptTol = 1e-6;
// Pseudo-cost rule of an inner search without a cutoff.
constexpr double kInnerPcWeightB = 6.25;
// Node-selection rules: the rule a search without a near cutoff switches to.
constexpr int32_t kRuleSwitchFrom = 4;
constexpr int32_t kRuleSwitchTo = 6;

int int_param(QuorvModel* m, int id) {
  int v = 0;
  QVgetModelIntParameter(m, id, &v);
  return v;
}

// What the call changes in the sub-model and gives back on every path.
class SubModelRestore {
 public:
  SubModelRestore(QuorvModel* m, int32_t inner_mode) : m_(m) {
    MipParamBlock* p = m->MIPPam;
    callback_ = m->mipCallback;
    callback_data_ = m->mipCallbackData;
    heu_level_ = p->heuLevel;
    add_cut_per_ = p->addCutPer;
    cutoff_obj_ = p->cutoffObj;
    use_cutoff_obj_ = p->useCutoffObj;
    strong_level_ = p->strongBranchLevel;
    node_sel_rule_ = p->nodeSelRule;
    known_flag_ = inner_mode != 0 ? m->mipsol->altFlag : 0;
  }
  ~SubModelRestore() {
    MipParamBlock* p = m_->MIPPam;
    p->cutoffObj = cutoff_obj_;
    p->useCutoffObj = use_cutoff_obj_;
    m_->mipsol->altFlag = known_flag_;
    p->strongBranchLevel = strong_level_;
    p->nodeSelRule = node_sel_rule_;
    m_->mipCallback = callback_;
    m_->mipCallbackData = callback_data_;
    p->heuLevel = heu_level_;
  }
  SubModelRestore(const SubModelRestore&) = delete;
  SubModelRestore& operator=(const SubModelRestore&) = delete;
  double add_cut_per() const { return add_cut_per_; }

 private:
  QuorvModel* m_;
  QV_MIP_CALLBACK_FUNC callback_;
  void* callback_data_;
  int32_t heu_level_;
  double add_cut_per_;
  double cutoff_obj_;
  int32_t use_cutoff_obj_;
  int32_t strong_level_;
  int32_t node_sel_rule_;
  int32_t known_flag_;
};

void copy_counts(MipSolution* to, const MipSolution* from) {
  to->LP_count = from->LP_count;
  to->Branch_count = from->Branch_count;
  to->activeNodes = from->activeNodes;
  to->sim_iter = from->sim_iter;
  to->bar_iter = from->bar_iter;
  to->nlp_iter = from->nlp_iter;
}

// The record words that describe a search, handed from one record to the
// other (to the reduced model's record before the search, back after it).
void copy_search_words(MipSolution* to, const MipSolution* from) {
  to->opttime = from->opttime;
  to->lastBranchStatus = from->lastBranchStatus;
  to->lastBranchObj = from->lastBranchObj;
  to->heuSubsolves = from->heuSubsolves;
  to->heuSubsolveLimit = from->heuSubsolveLimit;
}
void copy_counter_words(MipSolution* to, const MipSolution* from) {
  std::memcpy(to->cutCounts, from->cutCounts, sizeof(to->cutCounts));
  to->cutPassCount = from->cutPassCount;
  to->incumbentCount = from->incumbentCount;
  to->heutime = from->heutime;
  to->newIpSol = from->newIpSol;
}

}  // namespace

void bnbsolve_cut_down_inner(BnbState* state, int32_t curved, int32_t use_cuts_heu,
                             int32_t cutoff_flag) {
  state->tree.strong_branch_level =
      curved != 0 ? std::min(state->tree.strong_branch_level, 1)
                  : std::min(state->tree.strong_branch_level / 3 + 1, kInnerStrongCap);
  if (state->tree.strong_branch_level <= 4)
    state->tree.strong_branch_donum = std::max(state->tree.strong_branch_donum / 3 - 1, 0);
  if (state->tree.tree_reorder_level > 0) state->tree.tree_reorder_level = 0;
  state->cuts.max_pass_top = std::min(state->cuts.max_pass_top, kInnerCutPassTop);
  state->cuts.max_nonimp_pass = std::min(state->cuts.max_nonimp_pass, kInnerNonImpPasses);
  if (use_cuts_heu == 0) {
    state->cuts.level_top = 0;
    state->cuts.level_tree = 0;
  } else if (use_cuts_heu == -1) {
    state->cuts.level_top &= ~kInnerDropTop;
    state->cuts.level_tree &= ~kInnerDropTree;
  }
  if (state->tree.pseudocost_rule == 0 && cutoff_flag == 0) {
    state->tree.pseudocost_rule = 1;
    state->tree.pc_weight_a = 0.0;
    state->tree.pc_weight_b = kInnerPcWeightB;
  }
  state->abs_opt_tol = 0.0;
  state->rel_opt_tol = std::min(state->rel_opt_tol, kInnerRelOptTol);
}

int bnbsolve_solve_sub_mip(const BnbSubMipArgs& a) {
  const TimerWorkScope work;
  QuorvModel* const model = a.model;
  // The cutoff and the presolve level may change on the way.
  int32_t cutoff_flag = a.cutoff_flag;
  double cutoff = a.cutoff;
  int32_t presolve_level = a.presolve_level;
  if (a.tol_met != nullptr) *a.tol_met = 0;
  if (a.solved_in_presolve != nullptr) *a.solved_in_presolve = 0;
  if (model == nullptr || a.lp_count == nullptr || a.branch_count == nullptr ||
      a.sim_iters == nullptr || a.bar_iters == nullptr || a.nlp_iters == nullptr ||
      a.outer_bound == nullptr || a.tol_met == nullptr || a.solved_in_presolve == nullptr ||
      a.incumbent_phase == nullptr || a.last_incumbent_time == nullptr)
    return QVERR_NULL_POINTER;
  if (model->mipsol == nullptr || model->MIPPam == nullptr) return QVERR_INTERNAL;

  // Everything changed below is given back when this scope ends.
  SubModelRestore restore(model, a.inner_mode);
  MipParamBlock* block = model->MIPPam;
  MipSolution* rec = model->mipsol;
  model->mipCallback = a.mip_callback;
  model->mipCallbackData = a.mip_callback_data;
  QVfreeSolverMemory(model);

  const double s = int_param(model, QV_IPARAM_OBJSENSE) == -1 ? -1.0 : 1.0;
  if (block->nodeSelRule == kRuleSwitchFrom && a.switch_node_rule != 0 &&
      (cutoff_flag <= 0 ||
       0.01 * (std::fabs(cutoff) + 1.0) < std::fabs(s * cutoff - *a.outer_bound)))
    block->nodeSelRule = kRuleSwitchTo;

  PresolveRecord record{};
  rec->MIPstatus = QV_STATUS_UNKNOWN;
  rec->altStatus = QV_STATUS_UNKNOWN;
  if (a.inner_mode != 0) {
    rec->altFlag = a.inner_mode;
    if (a.inner_mode > 1) {
      rec->altStatus = QV_STATUS_FEASIBLE;
      rec->altObjval = a.outer_incumbent;
      block->useCutoffObj = a.inner_mode;
    } else {
      rec->altStatus = QV_STATUS_UNKNOWN;
    }
  } else if (cutoff_flag != 0) {
    block->useCutoffObj = cutoff_flag;
    block->cutoffObj = cutoff;
  }

  int n = 0, qnz = 0, nlpnz = 0, nlpobjnz = 0;
  QVgetDimensions(model, &n, nullptr, nullptr, nullptr, &qnz, nullptr, &nlpnz, &nlpobjnz,
                  nullptr, nullptr, nullptr);
  const Timestamp t0 = timer_now();
  const Timestamp work0 = timer_work_now();
  // The wall-clock limit that binds this sub-MIP: the deadline of the
  // innermost search on this thread that reads the wall clock, or else the
  // caller's time left from now.
  Timestamp wall_start = t0;
  int32_t wall_limit = a.time_limit_copy;
  (void)bandb_enclosing_wall_limit(&wall_start, &wall_limit);
  // The presolve reads the wall clock: it gets what is left of that limit,
  // while the search's budget (time_limit) counts effort below.
  const int32_t wall_left =
      wall_limit < 0 ? -1
                     : std::max(0, wall_limit - timer_diff(timer_now(), wall_start).seconds);
  const int32_t presolve_limit = wall_left;
  record.orig_cols = record.reduced_cols = n;
  const int32_t nint = bbipdata_count_integers(model);

  QuorvModel* reduced = nullptr;
  ConflictGraph* graph = nullptr;
  bool found_in_presolve = false;
  bool solved_by_presolve = false;
  QuorvModel* w = model;

  // A heuristic's fresh solve follows the rule of the whole solve.
  presolve_level = bnbsolve_presolve_level(model, presolve_level);
  if (presolve_level != 0) {
    rec->newIpSol = 0;
    if (a.outer_bound_mode != 0) {
      rec->bestbound = s < 0 ? -*a.outer_bound : *a.outer_bound;
      if (a.inner_mode > 1) {
        rec->altStatus = QV_STATUS_FEASIBLE;
        rec->altObjval = a.outer_incumbent;
      } else if (a.inner_mode == 1) {
        rec->altStatus = QV_STATUS_UNKNOWN;
      } else {
        rec->MIPobjval = cutoff;
      }
      rec->LP_count = *a.lp_count;
      rec->Branch_count = *a.branch_count;
      rec->sim_iter = *a.sim_iters;
      rec->bar_iter = *a.bar_iters;
      rec->nlp_iter = *a.nlp_iters;
      rec->activeNodes = a.outer_active_nodes;
    }
    int32_t pstatus = 0;
    MippreArgs args{model,        &reduced,   &record,     presolve_level,
                    block->preElimFill, 0,    presolve_limit, &pstatus,
                    cutoff_flag,  cutoff,     a.conflict_graph, &graph,
                    0,            a.inner_mode == 0 ? 1 : 0};
    int32_t unbounded_if_feasible = 0;
    args.unboundedIfFeasible = &unbounded_if_feasible;
    const int rc = bnbsolve_presolve_fn()(args);
    if (rc == 0 && unbounded_if_feasible != 0) {
      // The reduced model lacks a column that makes the model unbounded
      // whenever it has a point: its optimum is none of this model's. The
      // inner search runs on the model itself.
      if (reduced != nullptr) QVdeleteModel(&reduced);
      if (graph != nullptr) bnbgraph_free(&graph);
      record.int_count = 0;
      record.real_count = 0;
      pstatus = pstatus < 0 ? pstatus : 0;
    }
    if (rec->MIPstatus == QV_STATUS_FEASIBLE) {
      cutoff = rec->MIPobjval;
      cutoff_flag = 2;
      found_in_presolve = true;
    }
    const bool use_reduced = rc == 0 && pstatus == 1 && reduced != nullptr;
    w = use_reduced ? reduced : model;
    const int err = w->mipsol == nullptr ? model_ensure_mip_solution(w) : QVERR_OK;
    if (err != 0) {
      if (reduced != nullptr) QVdeleteModel(&reduced);
      if (graph != nullptr) bnbgraph_free(&graph);
      mippresl_free_record(&record);
      return err;
    }
    w->mipsol->heuLevel = rec->heuLevel;
    if (a.outer_bound_mode < 2)
      w->mipsol->heuLevel = std::min(w->mipsol->heuLevel + 1, kInnerHeuCap);
    if (cutoff_flag == 0 && a.inner_mode == 0 && block->useCutoffObj != 0) {
      // The block's cutoff goes with its value: a flag alone would cut off
      // against whatever value the caller passed.
      cutoff_flag = block->useCutoffObj;
      cutoff = block->cutoffObj;
    }

    int n2 = 0;
    QVgetDimensions(w, &n2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    const int32_t nint2 = w == model ? nint : bbipdata_count_integers(w);
    const int32_t level = w->MIPPam->heuLevel;
    if (level > 1) {
      const bool more_ints = nint < nint2;
      const bool much_smaller = level > 4 && (10 * nint2 > n2 || (n2 + 50 < n && 10 * n2 < n));
      const int32_t k = more_ints || much_smaller ? 2 : 1;
      w->MIPPam->heuLevel = level - k;
      block->heuLevel -= k;
    }

    if (!use_reduced) {
      if (reduced != nullptr) QVdeleteModel(&reduced);
      if (rc != 0) {
        if (graph != nullptr) bnbgraph_free(&graph);
        mippresl_free_record(&record);
        return rc;
      }
      if (pstatus < 0) {
        rec->MIPstatus =
            rec->MIPstatus == QV_STATUS_FEASIBLE ? QV_STATUS_GLOBAL_OPTIMUM : QV_STATUS_INFEASIBLE;
        if (graph != nullptr) bnbgraph_free(&graph);
        mippresl_free_record(&record);
        return QVERR_OK;
      }
      if (pstatus == 3) {
        *a.solved_in_presolve = 1;
        solved_by_presolve = true;
      }
    }
  }

  if (solved_by_presolve) {
    if (graph != nullptr) bnbgraph_free(&graph);
    int result = QVERR_OK;
    std::vector<double> point;
    try {
      point.assign(static_cast<size_t>(std::max(n, 1)), 0.0);
    } catch (const std::bad_alloc&) {
      mippresl_free_record(&record);
      return QVERR_NO_MEMORY;
    }
    result = mippre_postsolve_point(&record, model, point.data(), nullptr, nullptr);
    int errors = 0;
    // A presolve's point that the sub-model refuses proves nothing: no
    // answer, as in the outermost search, and no bound for the caller.
    double pfeas = 0.0, intfeas = 0.0;
    const bool measured =
        result == 0 &&
        mippre_solution_infeasibilities(model, point.data(), &pfeas, &intfeas, nullptr) == 0;
    const double obj = QVcalObjective(model, point.data(), &errors);
    const bool holds = measured && errors == 0 &&
                       bandb_point_within(pfeas, intfeas, model->MIPPam->feasTol,
                                          model->MIPPam->intTol);
    if (!holds) {
      if (!found_in_presolve) rec->MIPstatus = QV_STATUS_UNKNOWN;
      mippresl_free_record(&record);
      return result;
    }
    const bool keep_found = found_in_presolve && s * obj > s * rec->MIPobjval;
    if (!keep_found && rec->x != nullptr) {
      std::copy(point.begin(), point.begin() + n, rec->x);
      rec->MIPobjval = obj;
    }
    rec->MIPstatus = QV_STATUS_GLOBAL_OPTIMUM;
    if (a.outer_bound_mode > 1) rec->bestbound = rec->MIPobjval;
    mippresl_free_record(&record);
    return result;
  }

  // The search.
  const Timestamp t1 = timer_now();
  const Timestamp work1 = timer_work_now();
  const Timestamp presolve_time = timer_diff(work1, work0);
  QVsetModelIntParameter(w, QV_IPARAM_NLP_PRINTLEVEL, 0);
  if (reduced != nullptr) QVsetModelIntParameter(model, QV_IPARAM_NLP_PRINTLEVEL, 0);
  if (cutoff_flag <= 1) w->MIPPam->addCutPer = std::min(restore.add_cut_per(), 1.0);

  // Ends a path after the set-up: the point back in place (or the reduced
  // model dropped), the presolve record and the state released.
  BnbState state{};
  auto abandon = [&](int code) {
    if (reduced != nullptr)
      QVdeleteModel(&reduced);
    else
      mippre_postsolve_point(&record, model, rec->x, nullptr, nullptr);
    mippresl_free_record(&record);
    bandb_state_free(&state);
    return code;
  };

  int rc = bandb_state_init(&state, w, reduced != nullptr ? model : nullptr, block, t1,
                            a.print_level, 1, presolve_time, graph);
  graph = nullptr;  // the state owns it now
  w->MIPPam->addCutPer = restore.add_cut_per();
  if (rc != 0) return abandon(rc);

  if (a.inner_mode != 0) {
    state.cutoff_obj = cutoff;
    state.use_cutoff_obj = cutoff_flag;
  }
  state.outer_incumbent = a.outer_incumbent;
  state.sub_gap_tol = a.subtime_gap;
  state.sub_gap_time = a.subtime_limit;
  state.inner_search = a.inner_mode;
  state.lsol_state = *a.incumbent_phase;
  state.last_incumbent_time = *a.last_incumbent_time;
  state.inner_depth = 1;
  state.inner_node_limit = a.inner_node_limit;
  state.tree.node_pool_capacity /= 2;
  state.has_time_limit = a.time_limit >= 0 ? 1 : 0;
  state.time_limit = a.time_limit;
  state.time_limit_copy = a.time_limit_copy;
  // A limit short of the wall-clock time left is the heuristic's budget:
  // effort, counted on the work clock so that the sub-MIP takes the same
  // path on any machine, while the time left holds on the wall clock. A
  // limit that reaches the time left (a search that takes the place of the
  // caller's tree, whose limit is what is left of the caller's) stays on the
  // wall clock: as effort it could end the search before its time.
  const bool limit_is_time_left =
      a.time_limit >= 0 && wall_left >= 0 && a.time_limit >= wall_left - 1;
  state.work_clocked = limit_is_time_left ? 0 : 1;
  if (state.work_clocked != 0) state.start_time = work1;
  state.wall_start = wall_start;
  state.wall_limit = wall_limit;
  state.presolve = &record;
  state.solution_file = nullptr;
  if (a.aopt_time_limit >= 0) state.aopt_time_limit = a.aopt_time_limit;
  state.heur.context = a.heuristic_context;

  if (a.outer_bound_mode < 2)
    bnbsolve_cut_down_inner(&state, qnz > 0 || nlpnz > 0 || nlpobjnz > 0 ? 1 : 0,
                            w->MIPPam->useCutsHeu, cutoff_flag);

  MipSolution* wrec = w->mipsol;
  if (a.outer_bound_mode != 0) {
    state.lp_count = *a.lp_count;
    state.branch_count = *a.branch_count;
    state.sim_iter = *a.sim_iters;
    state.bar_iter = *a.bar_iters;
    state.nlp_iter = *a.nlp_iters;
    state.outer_bound = *a.outer_bound;
    state.outer_bound_mode = a.outer_bound_mode;
    state.outer_active_nodes = a.outer_active_nodes;
    wrec->bestbound = *a.outer_bound * s;
    wrec->LP_count = state.lp_count;
    wrec->Branch_count = state.branch_count;
    wrec->sim_iter = state.sim_iter;
    wrec->bar_iter = state.bar_iter;
    wrec->nlp_iter = state.nlp_iter;
    wrec->MIPobjval = a.inner_mode != 0 ? a.outer_incumbent : cutoff;
  }
  if (reduced != nullptr) {
    copy_search_words(wrec, rec);
    std::memcpy(wrec->rowClassCounts, rec->rowClassCounts, sizeof(wrec->rowClassCounts));
    wrec->altFlag = rec->altFlag;
    wrec->altStatus = rec->altStatus;
    if (a.outer_bound_mode != 0) {
      wrec->PFEAS = rec->PFEAS;
      wrec->INTFEAS = rec->INTFEAS;
      wrec->timeToStop = rec->timeToStop;
      wrec->lastLpType = rec->lastLpType;
      copy_counter_words(wrec, rec);
    }
    if (a.inner_mode > 1) {
      wrec->altObjval = a.outer_incumbent;
      wrec->altPfeas = rec->altPfeas;
      wrec->altIntfeas = rec->altIntfeas;
      w->MIPPam->useCutoffObj = a.inner_mode;
    }
    if (a.outer_bound_mode < 2) wrec->inner = rec->inner != nullptr ? rec->inner : rec;
  }
  state.cutoff = std::min(state.cutoff, a.cutoff_cap);

  if (state.has_time_limit) {
    const int answer = bandb_check_progress(&state, w, a.time_limit, 5, 1);
    if (answer > 0) return abandon(QVERR_TIME_LIMIT);
    if (answer < 0) return abandon(QVERR_INTERRUPT);
  }

  const bool held_point = rec->MIPstatus == QV_STATUS_FEASIBLE;
  int result = bandb_solve(&state, 0);
  if (result == 0 && state.best_bound <= -1e30 && cutoff_flag != 0) state.best_bound = cutoff * s;
  if (reduced != nullptr) rec->localFlag |= wrec->localFlag;
  *a.lp_count = state.lp_count;
  *a.branch_count = state.branch_count;
  *a.sim_iters = state.sim_iter;
  *a.bar_iters = state.bar_iter;
  *a.nlp_iters = state.nlp_iter;
  *a.incumbent_phase = state.lsol_state;
  *a.last_incumbent_time = state.last_incumbent_time;
  if (a.outer_bound_mode > 1) *a.outer_bound = std::max(*a.outer_bound, state.best_bound);
  if (reduced != nullptr) {
    copy_search_words(rec, wrec);
    rec->bestbound = wrec->bestbound;
    copy_counts(rec, wrec);
    copy_counter_words(rec, wrec);
  }
  QVfreeSolverMemory(w);

  const int32_t status = state.status;
  int perr = 0;
  if (status == BNB_HAS_INCUMBENT || status == BNB_OPTIMAL || status == BNB_STOPPED) {
    if (status == BNB_STOPPED) *a.tol_met = 1;
    if (reduced != nullptr) {
      mippre_postsolve_point(&record, model, rec->x, wrec->x, &perr);
      rec->MIPstatus = wrec->MIPstatus;
      rec->MIPobjval = wrec->MIPobjval;
      QVdeleteModel(&reduced);
    } else {
      mippre_postsolve_point(&record, model, rec->x, nullptr, &perr);
    }
    if (perr != 0) result = perr;
    // The record tells the caller what the inner search settled.
    if (status == BNB_HAS_INCUMBENT)
      rec->MIPstatus = QV_STATUS_FEASIBLE;
    else
      rec->MIPstatus = rec->localFlag ? QV_STATUS_LOCAL_OPTIMUM : QV_STATUS_GLOBAL_OPTIMUM;
  } else {
    if (status < 0) *a.tol_met = 1;
    if (reduced != nullptr)
      QVdeleteModel(&reduced);
    else
      mippre_postsolve_point(&record, model, rec->x, nullptr, nullptr);
    if (status == BNB_INFEASIBLE)
      rec->MIPstatus = held_point || rec->MIPstatus == QV_STATUS_FEASIBLE
                           ? QV_STATUS_GLOBAL_OPTIMUM
                           : QV_STATUS_INFEASIBLE;
    else if (status == BNB_UNBOUNDED)
      rec->MIPstatus = QV_STATUS_UNBOUNDED;
  }
  mippresl_free_record(&record);
  state.presolve = nullptr;
  bandb_state_free(&state);
  return result;
}
