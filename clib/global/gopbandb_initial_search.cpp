// The presolving step of QVsolveGOP: local searches and re-optimizations
// before the box loop whose only aim is a first incumbent, so that the loop
// prunes boxes from its first pass on. A pass runs the local MINLP or NLP
// solve of Om and the re-optimizations of Rmodel that its outcome calls for,
// the re-evaluation of the candidate on the caller's model and its
// acceptance; a pass that found nothing may switch one setting for one more
// pass, and a pass that found a point may run once more with the other
// derivative setting for a better one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mipbase/bbipdata.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_rmodel.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_feasible.h"
#include "clib/global/gopbbman_reopt_box.h"
#include "clib/global/gopbbman_solution.h"
#include "clib/global/gopbbman_solve.h"
#include "clib/nlp/instr_data.h"
#include "pnplib/lp/genpre.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {

// The step's bookkeeping over its passes.
struct Presolve {
  int32_t old_flg_nonc_sol = 0;
  double old_objval = 0.0, old_pfeas = 0.0;
  int32_t local_status = 0;
  int32_t flg_pre_sol = 0;       // a feasibility search gave the point; no more local searches
  int32_t flg_any_sol = 0;       // some search of the step found a feasible point
  int32_t flg_numerr_done = 0;
  int32_t flg_relaxed_pending = 1;
  int32_t flg_autodev_rerun = 0;
  bool autodev_switched = false, nlppres_switched = false, mippres_switched = false;
  // Each presolve switch runs one pass (again after a better-solution re-run).
  bool nlppres_done = false, mippres_done = false;
  double mip_bestbound = MODEL_NUMBER_INFINITY;
  int32_t pre_mip_timlim = 120;
  GopSwitched autodev{QV_IPARAM_NLP_AUTODERIV, false}, feastol{QV_DPARAM_NLP_FEASTOL, true};
  GopSwitched nlppres{QV_IPARAM_NLP_PRELEVEL, false}, mippres{QV_IPARAM_MIP_PRELEVEL, false};
};

bool gap_open(const GopRunState* s) {
  return gopbandb_sd(s, s->glob_objval, s->glob_floorval) > s->OPTTOL;
}

bool nonlinear(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0 || m->numQcNonzeros > 0;
}

// Om's current point: its MIP point for a model with integers.
const double* om_point(const GopRunState* s) {
  const QuorvModel* om = s->Om;
  if (s->has_int) return om->mipsol != nullptr ? om->mipsol->x : nullptr;
  return om->sol != nullptr ? om->sol->x : nullptr;
}

// Om's objective at its current point, in minimization form.
double om_objective(const GopRunState* s) {
  const QuorvModel* om = s->Om;
  if (s->has_int)
    return om->mipsol != nullptr ? s->obj_sign * om->mipsol->MIPobjval : MODEL_NUMBER_INFINITY;
  return om->sol != nullptr ? s->obj_sign * om->sol->pobj : MODEL_NUMBER_INFINITY;
}

// curr_box becomes the root box: Om's bounds and start, floor
// root_floorval, ceiling glob_objval.
void reset_to_root_box(GopRunState* s) {
  const VariableTable& v = s->Om->instr->variables;
  const int32_t zero = 0;
  const double key = 0.0;
  gopbbman_box_set(s->curr_box, std::min(v.count, s->curr_box->n), &zero, &s->root_floorval,
                   v.lower, v.upper, v.start, &s->glob_objval, &key, &zero);
}

// The settings of the whole-model searches (A) and of the re-solves of the
// caller's model (B).
void settings_a(GopRunState* s) {
  gopbandb_search_settings(s, s->Rmodel);
  if (s->saved_splex_itrlmt < 0)
    QVsetModelIntParameter(s->Rmodel, QV_IPARAM_SPLEX_ITRLMT, s->saved_splex_itrlmt);
}
void settings_b(GopRunState* s) { QVsetModelIntParameter(s->Rmodel, QV_IPARAM_MIP_LSOLTIMLIM, 0); }

// The primal (and integer) infeasibility of Rmodel's answer; 1e30 when it
// cannot be measured.
double rmodel_infeasibility(GopRunState* s) {
  QuorvModel* r = s->Rmodel;
  if (!s->has_int) return gopbandb_answer_infeasibility(r, 0);
  if (r->mipsol == nullptr || r->mipsol->x == nullptr) return MODEL_NUMBER_INFINITY;
  double pf = 0.0, intf = 0.0;
  if (mippre_solution_infeasibilities(r, r->mipsol->x, &pf, &intf, &r->mipsol->MIPobjval) != QVERR_OK)
    return MODEL_NUMBER_INFINITY;
  return std::max(std::fabs(pf), std::fabs(intf));
}

// Rmodel's point becomes Om's answer, the candidate of the pass.
int take_point(GopRunState* s) {
  return gopbbman_save_incumbent(s->Rmodel, s->Om, s->has_int, s->obj_var);
}

// The candidate's objective after a search that solved for feasibility
// only: the caller's objective at the point, in minimization form.
int caller_objective_at_point(GopRunState* s) {
  const double* x = om_point(s);
  if (x == nullptr) return QVERR_INTERNAL;
  QuorvModel* im = s->Imodel;
  std::vector<double> p(static_cast<size_t>(im->numCols), 0.0);
  std::copy(x, x + std::min(im->numCols, s->Om->numCols), p.begin());
  double value = 0.0;
  const int rc = QVexecuteInstruct(im, 1, 0, 0, 0, 0, 0, p.data(), nullptr, nullptr, &value,
                                   nullptr, nullptr, nullptr);
  if (rc == QVERR_OK) s->objval = s->obj_sign * value;
  return rc;
}

// Saves the candidate before a re-optimization that may replace it.
void save_candidate(GopRunState* s, Presolve* p) {
  p->old_flg_nonc_sol = s->flg_nonc_sol;
  if (s->flg_nonc_sol) {
    p->old_objval = s->objval;
    p->old_pfeas = s->pfeas;
  }
}

void restore_candidate(GopRunState* s, const Presolve* p) {
  s->objval = p->old_objval;
  s->pfeas = p->old_pfeas;
  s->flg_nonc_sol = p->old_flg_nonc_sol;
}

// The replacement rule of the numerical-error and thin start-point
// re-optimizations: whether Rmodel's new point replaces the candidate.
bool replaces(const GopRunState* s, const Presolve* p) {
  if (!s->flg_nonc_sol) return false;
  if (!p->old_flg_nonc_sol) return !s->om_feas;
  const double d = gopbandb_sd(s, p->old_objval, s->objval);
  if (d >= s->OPTTOL && (!s->om_feas || s->pfeas <= 0.001)) return true;
  if (gopbandb_sd(s, s->objval, p->old_objval) > s->OPTTOL) return false;
  return s->pfeas < p->old_pfeas;
}

// Judges a re-optimization's point by the replacement rule; `what` names
// the search in the debug lines.
int judge_replacement(GopRunState* s, Presolve* p, const char* what) {
  if (s->flg_nonc_sol) {
    s->pfeas = rmodel_infeasibility(s);
    gopbandb_debug(s, "\nFind sol with %s:\n  flg_nonc_sol=%d objval=%20.18f pfeas=%20.18f\n",
                   what, s->flg_nonc_sol, s->objval, s->pfeas);
  }
  if (replaces(s, p)) {
    const int rc = take_point(s);
    if (rc != QVERR_OK) return rc;
    s->flg_nonc_sol = 1;
    gopbandb_debug(s,
                   "\nFind better sol with %s:\n  flg_nonc_sol=%d objval=%20.18f pfeas=%20.18f "
                   "old_flg_nonc_sol=%d,old_objval=%20.18f old_pfeas=%20.18f\n",
                   what, s->flg_nonc_sol, s->objval, s->pfeas, p->old_flg_nonc_sol, p->old_objval,
                   p->old_pfeas);
  } else {
    restore_candidate(s, p);
    gopbandb_drop_rmodel(s);
  }
  p->flg_any_sol = std::max(p->flg_any_sol, s->flg_nonc_sol);
  return QVERR_OK;
}

// The end of a whole-model search (feasible, relaxed, good, narrow): a
// point becomes the candidate; a Rmodel without one is deleted. A search
// for feasibility alone optimized no objective of the caller's: its
// candidate is feasible at best.
int end_whole_model_search(GopRunState* s, Presolve* p, bool preSol, bool feasibilityOnly) {
  if (!s->flg_nonc_sol) {
    gopbandb_drop_rmodel(s);
    return QVERR_OK;
  }
  int rc = take_point(s);
  if (rc == QVERR_OK && feasibilityOnly) {
    gopbbman_lower_to_feasible(s->Om);
    rc = caller_objective_at_point(s);
  }
  if (rc != QVERR_OK) return rc;
  s->pfeas = gopbandb_answer_infeasibility(s->Rmodel, s->has_int);
  if (preSol) p->flg_pre_sol = 1;
  p->flg_any_sol = 1;
  return QVERR_OK;
}

// The local MINLP search, QVsolveMIP on Om repeated under a
// tightening cutoff while each round improves on the last.
int local_minlp(GopRunState* s, Presolve* p) {
  QuorvModel* om = s->Om;
  gopbandb_debug(s, "Starting local MINLP search: \n");
  gopbbman_clamp_binary_bounds(om);
  s->objval = s->glob_objval;
  int branchLimit = 0;
  QVgetModelIntParameter(om, QV_IPARAM_MIP_BRANCH_LIMIT, &branchLimit);
  MipSolution* kept = nullptr;
  auto release = [om](MipSolution** k) {
    if (*k == nullptr) return;
    std::swap(om->mipsol, *k);
    model_free_mip_solution(om);
    std::swap(om->mipsol, *k);
  };
  int rc = QVERR_OK;
  for (;;) {
    rc = gopbandb_solve_om_mip(s);
    const MipSolution* mip = om->mipsol;
    if (mip != nullptr) {
      if (s->Imodel->mipsol != nullptr) gopbbman_add_mip_counters(mip, s->Imodel->mipsol);
      p->mip_bestbound = std::min(p->mip_bestbound, s->obj_sign * mip->bestbound);
    }
    if (s->Imodel->gopsol != nullptr) {
      s->Imodel->gopsol->sim_iter = s->sim_iter;
      s->Imodel->gopsol->ipm_iter = s->ipm_iter;
      s->Imodel->gopsol->nlp_iter = s->nlp_iter;
      s->Imodel->gopsol->mip_branch = s->mip_branch;
    }
    if (mip == nullptr || (rc != QVERR_OK && !linearz_is_acceptable_error(rc)) ||
        !linearz_is_status_feasible(mip->MIPstatus))
      break;
    const double f = s->obj_sign * mip->MIPobjval;
    const double g = s->obj_sign * mip->bestbound;
    if (gopbandb_sd(s, f, g) <= s->OPTTOL || gopbandb_sd(s, s->objval, f) <= s->OPTTOL) break;
    if (mip->activeNodes == 0) {
      s->mip_reps_timlim = 60;
      gopbandb_debug(s, "\n Reset mip_reps_timlim to long, due to potential-difficult converge\n");
    }
    s->objval = f;
    const int limit = std::max(1, mip->Branch_count / 3);
    QVsetModelIntParameter(om, QV_IPARAM_MIP_BRANCH_LIMIT, limit);
    const double objcut = s->obj_sign * (s->objval - s->OPTTOL * std::max(1.0, std::fabs(s->objval)));
    if (std::fabs(objcut) < MODEL_NUMBER_INFINITY)
      QVsetModelDouParameter(om, QV_DPARAM_MIP_CUTOFFOBJ, objcut);
    release(&kept);
    kept = om->mipsol;
    om->mipsol = nullptr;
    gopbandb_debug(s,
                   "Reopt pre local MINLP search: branch limit=%d objcut=%20.18f  CPUtime=%8.2f\n",
                   limit, objcut, gopbandb_cpu_seconds(s));
  }
  // A last round that is worse than the one kept gives the kept one back.
  if (kept != nullptr) {
    const MipSolution* last = om->mipsol;
    const bool keepLast = last != nullptr &&
                          (rc == QVERR_OK || linearz_is_acceptable_error(rc)) &&
                          linearz_is_status_feasible(last->MIPstatus) &&
                          gopbandb_sd(s, s->obj_sign * last->MIPobjval,
                                      s->obj_sign * kept->MIPobjval) <= s->OPTTOL;
    if (keepLast) {
      release(&kept);
    } else {
      model_free_mip_solution(om);
      om->mipsol = kept;
      kept = nullptr;
      rc = QVERR_OK;
    }
  }
  QVsetModelIntParameter(om, QV_IPARAM_MIP_BRANCH_LIMIT, branchLimit);
  MipSolution* mip = om->mipsol;
  if (rc == QVERR_NUMERIC || rc == QVERR_INTERNAL || rc == 11)
    p->local_status = 11;
  else if (rc == QVERR_OK || linearz_is_acceptable_error(rc))
    p->local_status = mip != nullptr ? mip->MIPstatus : 12;
  else
    return rc;
  s->flg_nonc_sol = 0;
  if (p->local_status == 1 || p->local_status == 5 || p->local_status == 8) {
    s->flg_nonc_sol = 1;
    p->flg_any_sol = 1;
  }
  if (p->local_status == QV_STATUS_UNBOUNDED) {
    // The unbounded verdict is the local solve's only: the run reports no
    // status 4 on a local claim without a verified point (see the exit).
    s->flg_nonc_sol = 0;
  }
  if (s->flg_nonc_sol) {
    double pf = 0.0, intf = 0.0;
    s->pfeas = mippre_solution_infeasibilities(om, mip->x, &pf, &intf, &mip->MIPobjval) == QVERR_OK
                   ? std::max(std::fabs(pf), std::fabs(intf))
                   : MODEL_NUMBER_INFINITY;
    s->objval = s->obj_sign * mip->MIPobjval;
  }
  return QVERR_OK;
}

// The local NLP (or LP) solve of Om.
int local_nlp(GopRunState* s, Presolve* p) {
  QuorvModel* om = s->Om;
  gopbandb_debug(s, "Starting local NLP search: \n");
  int32_t status = 0;
  int rc;
  if (nonlinear(om)) {
    s->NLP_count += 1;
    gopbbman_open_infinite_bounds(om);
    gopbandb_give_time_left(s, om);
    rc = gopbbman_optimize_submodel(om, s->nlp_method, &status, s->Imodel);
    gopbbman_intersect_model_bounds(om);
  } else {
    s->LP_count += 1;
    gopbandb_give_time_left(s, om);
    rc = gopbbman_optimize_submodel(om, s->lp_solver_type, &status, s->Imodel);
  }
  gopbandb_keep_caller_optimality(s, om);
  const LpSolution* sol = om->sol;
  if (sol != nullptr) {
    s->sim_iter += sol->simIter;
    s->ipm_iter += sol->barIter;
    s->nlp_iter += sol->nlpIter;
    if (s->Imodel->sol != nullptr) gopbbman_add_lp_counters(sol, s->Imodel->sol);
  }
  if (rc == QVERR_NUMERIC || rc == QVERR_INTERNAL || rc == 11)
    p->local_status = 11;
  else if (rc == QVERR_OK || linearz_is_acceptable_error(rc))
    p->local_status = sol != nullptr ? sol->model_status : 12;
  else
    return rc;
  const int32_t st = p->local_status;
  s->flg_nonc_sol = st == 1 || st == 2 || st == 5 || st == 8;
  if (s->flg_nonc_sol) {
    p->flg_any_sol = 1;
    s->objval = s->obj_sign * sol->pobj;
    s->pfeas = sol->pinfeas;
  }
  return QVERR_OK;
}

// The narrow-solution search, for continuous models without a
// point: a feasibility copy of the caller's model solved once without the
// nonlinear presolve and, when that leaves no nearly feasible point, again
// globally under a bound limit near the size of the point it found.
int narrow_solution(GopRunState* s, Presolve* p) {
  gopbandb_log(s, "\nSearching for narrow solution ...\n");
  gopbandb_debug(s, "\nStart0 reopt by Rmodel for narrow sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  int rc = gopbandb_prepare_rmodel(s, s->Imodel, -4);
  if (rc != QVERR_OK) return rc;
  QuorvModel* r = s->Rmodel;
  QVsetModelIntParameter(r, QV_IPARAM_NLP_CONVEX, 0);
  settings_a(s);
  reset_to_root_box(s);
  rc = gopbandb_solve_without_nlp_presolve(s, r);
  const LpSolution* sol = r->sol;
  if (rc == QVERR_OK && sol != nullptr && linearz_is_status_feasible(sol->model_status) &&
      sol->pinfeas <= 0.001) {
    gopbandb_debug(s, "\nThe no nlp_prep opt to find narrow solution.\n");
  } else {
    double limit = s->BNDLIM;
    QVgetModelDouParameter(r, QV_DPARAM_GOP_BNDLIM, &limit);
    const double b = gopbbman_narrow_bound_limit(gopbandb_largest_answer_coordinate(r), limit);
    gopbandb_debug(s, "\n0Reopt for narrow sol, reset bndlim at %e from %e\n", b, limit);
    QVsetModelDouParameter(r, QV_DPARAM_GOP_BNDLIM, b);
    double scratch = s->glob_objval;
    rc = gopbandb_reopt(s, s->curr_box, &scratch, s->has_int, 2);
    if (rc != QVERR_OK) return rc;
  }
  rc = end_whole_model_search(s, p, false, true);
  gopbandb_debug(s, "\nFinish0 reopt by Rmodel for narrow sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  return rc;
}

// The searches of one pass before the re-evaluation.
int searches(GopRunState* s, Presolve* p) {
  QuorvModel* om = s->Om;
  int rc = QVERR_OK;
  // The feasible-solution search of an equation-solving model.
  if (s->flg_pre_reopt && !s->flg_nonc_sol && !s->om_feas && gap_open(s) &&
      s->opt_model_mode == 0 && s->opt_mode_signed == 1 && !s->has_int) {
    gopbandb_log(s, "\nSearching for feasible solution ...\n");
    gopbandb_debug(s, "\nStart0 reopt by Rmodel for feasible sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    rc = gopbandb_prepare_rmodel(s, s->Imodel, -5);
    if (rc != QVERR_OK) return rc;
    settings_a(s);
    reset_to_root_box(s);
    double scratch = s->glob_objval;
    rc = gopbandb_reopt(s, s->curr_box, &scratch, s->has_int, 4);
    if (rc == QVERR_OK && s->flg_nonc_sol) s->objval = scratch;
    if (rc == QVERR_OK) rc = end_whole_model_search(s, p, true, false);
    if (rc != QVERR_OK) return rc;
    gopbandb_debug(s, "\nFinish0 reopt by Rmodel for feasible sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }
  // The local search of Om.
  if (!p->flg_pre_sol) {
    s->flg_gopbandb_fin = 0;
    rc = s->has_int ? local_minlp(s, p) : local_nlp(s, p);
    s->flg_gopbandb_fin = 1;
    if (rc != QVERR_OK) return rc;
  }
  // The numerical-error re-optimization from the caller's model.
  if (s->flg_numerr_reopt && !p->flg_pre_sol && (!s->flg_nonc_sol || !s->has_int) &&
      s->opt_model_mode != 0 && gap_open(s) &&
      (!s->om_feas || (!p->flg_numerr_done && (p->local_status == 11 || p->flg_autodev_rerun)))) {
    gopbandb_log(s, "\nRe-solving ...\n");
    gopbandb_debug(s, "\nStart0 reopt by Rmodel due to NumErr/Inf in Omodel: flg_nonc_sol=%d "
                      "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    save_candidate(s, p);
    p->flg_numerr_done = 1;
    rc = gopbandb_prepare_rmodel(s, s->Imodel, 0);
    if (rc != QVERR_OK) return rc;
    settings_b(s);
    QVsetModelIntParameter(s->Rmodel, QV_IPARAM_NLP_USE_QUORV_CRASH, s->saved_crash);
    reset_to_root_box(s);
    rc = gopbandb_reopt(s, s->input_box, &s->objval, s->has_int, 0);
    if (rc != QVERR_OK) return rc;
    if (s->has_int && s->Rmodel->mipsol != nullptr)
      p->mip_bestbound = std::min(p->mip_bestbound, s->obj_sign * s->Rmodel->mipsol->bestbound);
    rc = judge_replacement(s, p, "Im");
    if (rc != QVERR_OK) return rc;
    gopbandb_debug(s, "\nFinish0 reopt by Rmodel due to NumErr/Inf in Omodel: flg_nonc_sol=%d "
                      "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }
  // The thin start-point re-optimization.
  const VariableTable& ov = om->instr->variables;
  bool startInBounds = om->startPoint != nullptr;
  for (int32_t j = 0; startInBounds && j < std::min(ov.count, om->numCols); ++j)
    startInBounds = om->startPoint[j] >= om->lower[j] && om->startPoint[j] <= om->upper[j];
  if (!p->flg_pre_sol && s->Imodel->startPoint != nullptr && gap_open(s) &&
      (p->local_status == 11 || !s->om_feas) && startInBounds) {
    gopbandb_log(s, "\n ...\n");
    gopbandb_debug(s, "\nStart0 reopt by Rmodel with thin stpt box: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    save_candidate(s, p);
    rc = gopbandb_prepare_rmodel(s, s->Imodel, 0);
    if (rc != QVERR_OK) return rc;
    settings_b(s);
    rc = QVloadVarStartPoint(s->Rmodel, om->startPoint);
    if (rc != QVERR_OK) return rc;
    gopbbman_box_from_model(om, s->scratch_box);
    rc = gopbandb_reopt(s, s->scratch_box, &s->objval, s->has_int, 3);
    if (rc != QVERR_OK) return rc;
    rc = judge_replacement(s, p, "thin stpt box");
    if (rc != QVERR_OK) return rc;
    gopbandb_debug(s, "\nFinish0 reopt by Rmodel with thin stpt box: flg_nonc_sol=%d "
                      "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }
  const bool noPoint = !p->flg_pre_sol && gap_open(s) && !s->flg_nonc_sol && !s->om_feas &&
                       !s->has_int && s->flg_pre_reopt;
  // The relaxed-point search, once per call.
  if (p->flg_relaxed_pending && noPoint) {
    p->flg_relaxed_pending = 0;
    gopbandb_log(s, "\nSearching for relaxed point solution ...\n");
    gopbandb_debug(s, "\nStart0 reopt by Rmodel for relaxed point sol: flg_nonc_sol=%d "
                      "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    rc = gopbandb_prepare_rmodel(s, om, 0);
    if (rc != QVERR_OK) return rc;
    settings_a(s);
    const VariableTable& iv = s->Imodel->instr->variables;
    VariableTable& rv = s->Rmodel->instr->variables;
    if (iv.lowerCopy != nullptr && iv.upperCopy != nullptr) {
      const int32_t n = std::min(iv.count, rv.count);
      std::copy(iv.lowerCopy, iv.lowerCopy + n, rv.lower);
      std::copy(iv.upperCopy, iv.upperCopy + n, rv.upper);
    }
    reset_to_root_box(s);
    double scratch = s->glob_objval;
    rc = gopbandb_reopt(s, s->curr_box, &scratch, s->has_int, 5);
    if (rc == QVERR_OK && s->flg_nonc_sol) s->objval = scratch;
    if (rc == QVERR_OK) rc = end_whole_model_search(s, p, true, false);
    if (rc != QVERR_OK) return rc;
    gopbandb_debug(s, "\nFinish0 reopt by Rmodel for relaxed point sol: flg_nonc_sol=%d "
                      "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }
  // The good-solution search, a feasibility search of Om.
  const bool noPointOpt = !p->flg_pre_sol && gap_open(s) && !s->flg_nonc_sol && !s->om_feas &&
                          !s->has_int && s->flg_pre_reopt && s->opt_model_mode != 0;
  if (noPointOpt) {
    gopbandb_log(s, "\nSearching for good solution ...\n");
    gopbandb_debug(s, "\nStart0 reopt by Rmodel for good sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    rc = gopbandb_prepare_rmodel(s, om, -2);
    if (rc != QVERR_OK) return rc;
    settings_a(s);
    reset_to_root_box(s);
    double scratch = s->glob_objval;
    rc = gopbandb_reopt(s, s->curr_box, &scratch, s->has_int, 2);
    if (rc == QVERR_OK) rc = end_whole_model_search(s, p, false, true);
    if (rc != QVERR_OK) return rc;
    gopbandb_debug(s, "\nFinish0 reopt by Rmodel for good sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }
  // The narrow-solution search.
  if (!p->flg_pre_sol && gap_open(s) && !s->flg_nonc_sol && !s->om_feas && !s->has_int &&
      s->flg_pre_reopt && s->opt_model_mode != 0 && !s->has_nonsmooth_op) {
    rc = narrow_solution(s, p);
    if (rc != QVERR_OK) return rc;
  }
  // A point far out re-optimized within the bound limit.
  const double* x = om_point(s);
  double largest = 0.0;
  if (x != nullptr)
    for (int32_t j = 0; j < om->numCols; ++j) largest = std::max(largest, std::fabs(x[j]));
  if (s->usebndlim == 2 && s->flg_nonc_sol && largest > s->BNDLIM && gap_open(s)) {
    gopbandb_log(s, "\nRe-optimizing ...\n");
    gopbandb_debug(s, "\nStart0 reopt by Rmodel due to large pt in Omodel sol: flg_nonc_sol=%d "
                      "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    gopbandb_debug(s, "   large pt mag = %20.18f\n", largest);
    save_candidate(s, p);
    rc = gopbandb_prepare_rmodel(s, om, 0);
    if (rc != QVERR_OK) return rc;
    settings_b(s);
    reset_to_root_box(s);
    GopBoxStore* b = s->curr_box;
    for (int32_t j = 0; j < b->n; ++j) {
      if (j == s->obj_var && s->obj_var_is_aux) continue;
      if (b->upper[j] > s->BNDLIM && b->lower[j] <= s->BNDLIM) b->upper[j] = s->BNDLIM;
      if (b->lower[j] < -s->BNDLIM && b->upper[j] >= -s->BNDLIM) b->lower[j] = -s->BNDLIM;
      b->point[j] = std::clamp(b->point[j], b->lower[j], b->upper[j]);
    }
    rc = gopbandb_reopt(s, b, &s->objval, s->has_int, 0);
    if (rc != QVERR_OK) return rc;
    if (s->flg_nonc_sol) s->pfeas = rmodel_infeasibility(s);
    if (s->flg_nonc_sol && gopbandb_sd(s, p->old_objval, s->objval) >= -s->OPTTOL) {
      rc = take_point(s);
      if (rc != QVERR_OK) return rc;
      gopbandb_debug(s,
                     "\nFind better/red sol with large_pt reopt:\n  flg_nonc_sol=%d objval=%20.18f "
                     "pfeas=%20.18f old_flg_nonc_sol=%d,old_objval=%20.18f old_pfeas=%20.18f\n",
                     s->flg_nonc_sol, s->objval, s->pfeas, p->old_flg_nonc_sol, p->old_objval,
                     p->old_pfeas);
    } else {
      restore_candidate(s, p);
      gopbandb_drop_rmodel(s);
    }
    gopbandb_debug(s, "\nFinish0 reopt by Rmodel due to large pt in Omodel sol: flg_nonc_sol=%d "
                      "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }
  return QVERR_OK;
}

// The re-evaluation of a local search's candidate: re-solved on the
// caller's model (Om for equation solving) from its point, integers fixed,
// under a cutoff a little worse than its value, then checked row by row and,
// on request, by interval arithmetic.
int reevaluate(GopRunState* s) {
  QuorvModel* om = s->Om;
  gopbbman_reopt_box(om, s->scratch_box, s->has_int, 10.0 * s->BOXTOL, GOP_REOPT_ROOT);
  if (const double* x = om_point(s))
    std::copy(x, x + std::min(om->numCols, s->scratch_box->n), s->scratch_box->point);
  if (s->opt_model_mode == 0 && s->obj_var >= 0 && s->obj_sign * om_objective(s) > s->BNDLIM) {
    s->flg_nonc_sol = 0;
    gopbandb_debug(s, "\nRe-eval Rmodel, eqnsolv has too large ubn: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    return QVERR_OK;
  }
  int rc = gopbandb_prepare_rmodel(s, s->opt_model_mode != 0 ? s->Imodel : om, 0);
  if (rc != QVERR_OK) return rc;
  rc = gopbandb_reopt(s, s->scratch_box, &s->objval, s->has_int, 1);
  if (rc != QVERR_OK) return rc;
  gopbandb_debug(s, "\nRe-eval0 Reopt local sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  if (!s->flg_nonc_sol) {
    gopbandb_debug(s, "\nRe-check better sol by Rmodel: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    gopbandb_drop_rmodel(s);
    return QVERR_OK;
  }
  const int32_t which = gopbandb_rmodel_point(s, s->has_int);
  int32_t row = -1;
  double infeas = 0.0;
  s->flg_nonc_sol = gopbbman_point_violation(s->Rmodel, which, &row, &infeas) == 1;
  gopbandb_debug(s,
                 "\nRe-check better sol by Rmodel: flg_nonc_sol=%d inf_row=%d infeas=%e "
                 "CPUtime=%8.2f\n",
                 s->flg_nonc_sol, row, infeas, gopbandb_cpu_seconds(s));
  if (s->flg_nonc_sol && (s->relbrndmd & 4) != 0) {
    s->flg_nonc_sol = gopbbman_is_point_feasible(s->Rmodel, which) == 1;
    gopbandb_debug(s, "\nRegorously double check feas using IA: flg_nonc_sol=%d\n",
                   s->flg_nonc_sol);
  }
  if (s->flg_nonc_sol && s->opt_model_mode == 0) return take_point(s);
  if (!s->flg_nonc_sol) gopbandb_drop_rmodel(s);
  return QVERR_OK;
}

// The acceptance of the candidate in Rmodel. A point is taken only when it
// meets every row of Rmodel's model and its objective encloses to a value
// that improves on the incumbent; the value kept is the enclosure's worse
// end. A taken point below the floor proves the floor wrong: the floors come
// down to it and the run claims no global optimum.
int accept(GopRunState* s, Presolve* p) {
  QuorvModel* om = s->Om;
  QuorvModel* r = s->Rmodel;
  if (r == nullptr) return QVERR_OK;
  // An incumbent must be improved on.
  if (s->om_feas) {
    const bool better = gopbbman_is_better(om, s->glob_objval, s->objval) ||
                        (s->opt_model_mode == 0 &&
                         gopbandb_sd(s, s->glob_objval, s->objval) > s->FLTTOL);
    if (!better) {
      s->flg_nonc_sol = 0;
      return QVERR_OK;
    }
  }
  s->best_box = 0;
  s->best_iter = 0;
  // The objective enclosed at Rmodel's point.
  const int32_t which = gopbandb_rmodel_point(s, s->has_int);
  double hi = 0.0, lo = 0.0;
  if (gopbbman_objective_interval(r, &hi, &lo, which, 1) != QVERR_OK) {
    s->flg_nonc_sol = 0;
    return QVERR_OK;
  }
  const double v = s->obj_sign > 0 ? hi : lo;  // the model's own sense
  // The point must meet every row; a poor point that hardly improves is
  // dropped.
  double pf = 0.0;
  const bool meets = gopbbman_point_violation(r, which, nullptr, &pf) == 1;
  s->pfeas = pf;
  const bool poor = s->om_feas && gopbandb_sd(s, s->glob_objval, s->objval) < s->OPTTOL10 &&
                    s->pfeas > s->om_nlp_feastol;
  if (!meets || poor) {
    s->flg_nonc_sol = 0;
    gopbandb_debug(s, s->has_int ? "\n0-0Discard poor new sol: flg_nonc_sol=%d peas=%8.2f\n"
                                 : "\n0-1Discard poor new sol: flg_nonc_sol=%d peas=%8.2f\n",
                   s->flg_nonc_sol, s->pfeas);
    if (!s->has_int) return gopbandb_update_record(s);
    return QVERR_OK;
  }
  // The candidate is taken.
  gopbandb_debug(s, s->has_int
                        ? "\n0-0New better solution in box: new_obj=%20.15f old_obj=%20.15f\n"
                        : "\n0-1New better solution in box: new_obj=%20.15f old_obj=%20.15f\n",
                 s->objval, s->glob_objval);
  // An equation-solving run measures the equations' violation, which the
  // re-evaluation gave; the caller's objective is another measure.
  const double value = s->opt_model_mode == 0 ? s->objval : s->obj_sign * v;
  if (value < s->glob_objval) {
    s->glob_objval = value;
    s->gceil = value;
  }
  if (s->opt_model_mode != 0 && value < s->glob_floorval) {
    // A verified point below the proved floor: that floor was wrong. By no
    // more than the optimality tolerance it is rounding, and a claim made on
    // the lowered floor still holds within that tolerance.
    if (gopbandb_sd(s, s->glob_floorval, value) > s->OPTTOL) s->floor_contradicted = 1;
    s->glob_floorval = value;
    s->root_floorval = std::min(s->root_floorval, value);
  }
  s->om_feas = 1;
  s->tag_new = 1;
  s->last_sol_iter = 0;
  if (!s->has_int && s->opt_model_mode == 0 && gopbandb_sd(s, s->objval, 0.0) <= s->OPTTOL)
    p->flg_pre_sol = 1;
  // The caller's records, Om's point and the status.
  int rc = gopbandb_store_incumbent(s, s->has_int);
  if (rc != QVERR_OK) return rc;
  const int32_t k = std::min<int32_t>(om->instr->variables.count,
                                      static_cast<int32_t>(s->incumbent.size()));
  std::copy(s->incumbent.begin(), s->incumbent.begin() + k, om->instr->variables.start);
  // Progress and the log line with the enclosure's end.
  rc = gopbandb_update_record(s);
  gopbandb_log(s, s->has_int ? "\nStarting feasible objvalue: %f\n"
                             : "\nStarting feasible objvalue: %e\n",
               v);
  gopbandb_debug(s, s->has_int ? "\nStarting MIP feasible objvalue: %e\n"
                               : "\nStarting NLP feasible objvalue: %e\n",
                 v);
  return rc;
}

// The final point of an equation-solving model whose equations hold: the
// point re-solved from the caller's model so that it is a point of that
// model.
int final_equation_point(GopRunState* s) {
  if (s->opt_model_mode != 0 || !s->flg_nonc_sol ||
      (s->om_feas && !gopbbman_is_better(s->Om, s->glob_objval, s->objval)) ||
      gopbandb_sd(s, s->objval, s->known_floorval) >= s->OPTTOL)
    return QVERR_OK;
  gopbandb_debug(s, "\nRe-eval0 Start final sol for eqnsolv: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  int rc = s->Rmodel != nullptr ? take_point(s) : QVERR_OK;
  if (rc != QVERR_OK) return rc;
  rc = gopbandb_prepare_rmodel(s, s->Imodel, 0);
  if (rc != QVERR_OK) return rc;
  // The caller's objective is another measure than the equations'
  // violation: no cutoff.
  double none = MODEL_NUMBER_INFINITY;
  const double objval = s->objval;
  rc = gopbandb_reopt(s, s->scratch_box, &none, s->has_int, 1);
  s->objval = objval;
  gopbandb_debug(s, "\nRe-eval0 Finish final sol for eqnsolv: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  if (rc == QVERR_OK && !s->flg_nonc_sol) gopbandb_drop_rmodel(s);
  return rc;
}


// The derivative setting switched on the caller's model and Om.
void switch_autodev(GopRunState* s, Presolve* p) {
  gopbandb_fresh_om(s);
  gopbandb_switch_save(s, &p->autodev);
  gopbandb_switch_save(s, &p->feastol);
  const double v = p->autodev.im != 0.0 ? 0.0 : 2.0;
  gopbandb_switch_put(s, p->autodev, v, v);
  p->autodev_switched = true;
  p->flg_autodev_rerun = 1;
}

void restore_autodev(GopRunState* s, Presolve* p) {
  if (!p->autodev_switched) return;
  gopbandb_switch_put(s, p->autodev, p->autodev.im, p->autodev.om);
  gopbandb_switch_put(s, p->feastol, p->feastol.im, p->feastol.om);
  p->autodev_switched = false;
}

void switch_presolve(GopRunState* s, GopSwitched* w, bool* on) {
  gopbandb_fresh_om(s);
  gopbandb_switch_save(s, w);
  const double v = w->im != 0.0 ? 0.0 : 126.0;
  gopbandb_switch_put(s, *w, v, v);
  *on = true;
}

void restore_presolve(GopRunState* s, const GopSwitched& w, bool* on) {
  if (!*on) return;
  gopbandb_switch_put(s, w, w.im, w.om);
  *on = false;
}

// A pass without a point may switch one setting for one more pass.
bool switched_rerun(GopRunState* s, Presolve* p) {
  if (s->flg_pre_autodev && (p->flg_any_sol || gopbandb_objective_range_flag(s)) && !s->flg_nonc_sol &&
      gap_open(s)) {
    if (p->autodev_switched) {
      restore_autodev(s, p);
    } else if (!p->flg_autodev_rerun) {
      switch_autodev(s, p);
      gopbandb_debug(s, "\nReopt0 with autodev for good sol\n");
      return true;
    }
  } else {
    restore_autodev(s, p);
  }
  if (s->flg_pre_nlppres && gap_open(s) && (!s->om_feas || !s->has_int) && !s->flg_nonc_sol) {
    if (p->nlppres_switched) {
      restore_presolve(s, p->nlppres, &p->nlppres_switched);
    } else if (!p->nlppres_done) {
      p->nlppres_done = true;
      switch_presolve(s, &p->nlppres, &p->nlppres_switched);
      gopbandb_debug(s, "\nReopt0 with nlppres for good sol\n");
      return true;
    }
  } else {
    restore_presolve(s, p->nlppres, &p->nlppres_switched);
  }
  if (s->flg_pre_mippres && s->has_int && gap_open(s) && !s->flg_nonc_sol && !s->om_feas &&
      !p->mippres_switched && !p->mippres_done) {
    p->mippres_done = true;
    switch_presolve(s, &p->mippres, &p->mippres_switched);
    gopbandb_debug(s, "\nReopt0 with mippres for good sol\n");
    return true;
  }
  restore_presolve(s, p->mippres, &p->mippres_switched);
  return false;
}

// A pass that took a point may run once more with the other
// derivative setting, for a better one.
bool better_solution_rerun(GopRunState* s, Presolve* p) {
  double t = 0.0;
  if (QVgetInfo(s->Om, QV_DINFO_MIP_TOT_TIME, &t) != QVERR_OK) t = 0.0;
  bool due = s->flg_pre_autodev && s->flg_nonc_sol && !p->flg_autodev_rerun && !p->flg_pre_sol &&
             gap_open(s) &&
             (s->opt_model_mode == 1 ||
              (s->opt_model_mode == 0 &&
               gopbandb_sd(s, s->glob_objval, s->root_floorval) > s->OPTTOL));
  if (due && s->has_int)
    due = s->has_nonsmooth_op && p->flg_any_sol &&
          (t <= 10.0 || gopbandb_sd(s, s->glob_objval, p->mip_bestbound) > s->OPTTOL);
  if (!due) {
    if (p->flg_autodev_rerun && !s->flg_nonc_sol) restore_autodev(s, p);
    return false;
  }
  p->pre_mip_timlim = s->mip_reps_timlim;
  s->flg_nonc_sol = 0;
  p->nlppres_done = false;
  p->mippres_done = false;
  if (s->has_int) {
    const double objcut = s->obj_sign * (s->gceil - s->OPTTOL * std::max(1.0, std::fabs(s->gceil)));
    if (std::fabs(objcut) < MODEL_NUMBER_INFINITY) {
      QVsetModelDouParameter(s->Om, QV_DPARAM_MIP_CUTOFFOBJ, objcut);
      QVsetModelDouParameter(s->Imodel, QV_DPARAM_MIP_CUTOFFOBJ, objcut);
    }
  }
  switch_autodev(s, p);
  gopbandb_debug(s, "\nReopt0 with autodev for better sol\n");
  return true;
}

// One pass; *again is set when a re-run follows.
int run_pass(GopRunState* s, Presolve* p, bool* again) {
  *again = false;
  gopbandb_log(s, "\nIn GOP Presolving Step ...\n");
  gopbandb_debug(s, "\nBegin of pre-solving  CPUtime=%8.2f\n", gopbandb_cpu_seconds(s));
  QuorvModel* om = s->Om;
  if (s->has_int)
    QVsetModelIntParameter(om, QV_IPARAM_MIP_TIMLIM, p->pre_mip_timlim);
  else
    QVsetModelIntParameter(om, QV_IPARAM_SPLEX_ITRLMT,
                           1000 * std::max({10, om->numRows, om->numCols}));
  int rc = searches(s, p);
  if (rc != QVERR_OK) return rc;
  // The re-evaluation of a local search's point.
  if (s->flg_nonc_sol && !p->flg_pre_sol) {
    rc = reevaluate(s);
    if (rc != QVERR_OK) return rc;
  }
  // Another pass with one setting switched.
  if (switched_rerun(s, p)) {
    gopbandb_drop_rmodel(s);
    *again = true;
    return QVERR_OK;
  }
  // The pass's point: an equation-solving model's re-solved on the
  // caller's model, then the acceptance.
  if (s->flg_nonc_sol) {
    rc = final_equation_point(s);
    if (rc == QVERR_OK && s->flg_nonc_sol) rc = accept(s, p);
    if (rc != QVERR_OK) return rc;
  }
  gopbandb_debug(s, " End of presolving1 - flg_nonc_sol=%d CPUtime=%8.2f\n", s->flg_nonc_sol,
                 gopbandb_cpu_seconds(s));
  // Another pass for a better point with the other derivative setting.
  gopbandb_drop_rmodel(s);
  *again = better_solution_rerun(s, p);
  return QVERR_OK;
}

}  // namespace

void gopbandb_initial_search(GopRunState* s) {
  if (!s->flg_pre_local) return;
  Presolve p;
  for (bool again = true; again && s->errorcode == QVERR_OK;)
    s->errorcode = run_pass(s, &p, &again);
  if (s->errorcode != QVERR_OK) {
    restore_autodev(s, &p);
    restore_presolve(s, p.nlppres, &p.nlppres_switched);
    restore_presolve(s, p.mippres, &p.mippres_switched);
  }
  gopbandb_drop_rmodel(s);
  // The box loop begins with no candidate of its own.
  s->flg_nonc_sol = 0;
}
