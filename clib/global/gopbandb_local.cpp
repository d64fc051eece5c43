// After the relaxation of a box: the re-optimization of the relaxation's
// point, the objective cutoff on Om, the local search of the box from the
// relaxation's point, and the re-evaluation and acceptance of the point it
// finds. A point becomes the incumbent only after it was re-solved on the
// caller's model within the box, checked row by row, and its objective
// enclosed by interval arithmetic.
#include <algorithm>
#include <cmath>

#include "mipbase/bbipdata.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/global/gopbandb_rmodel.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_eval.h"
#include "clib/global/gopbbman_feasible.h"
#include "clib/global/gopbbman_filter.h"
#include "clib/global/gopbbman_reopt_box.h"
#include "clib/global/gopbbman_reoptimize.h"
#include "clib/global/gopbbman_solution.h"
#include "clib/global/gopbbman_solve.h"
#include "clib/global/convexr_submodel.h"
#include "clib/global/linearz_int.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {

bool nonlinear(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0 || m->numQcNonzeros > 0;
}

// The re-solve of a candidate: Rmodel built from `source` and re-solved in
// mode 1 from the candidate's point, over widening boxes around it, cut off
// at the candidate's value. A candidate near the box floor may also be
// re-solved with automatic derivatives. On success Rmodel holds the point
// and objval its enclosed objective in minimization form.
int resolve_candidate(GopRunState* s, QuorvModel* source, int32_t intFlag,
                      double* slot = nullptr) {
  const int rc = gopbandb_prepare_rmodel(s, source, 0);
  if (rc != QVERR_OK) return rc;
  const QuorvModel* om = s->Om;
  double v = MODEL_NUMBER_INFINITY;
  if (s->has_int) {
    if (om->mipsol != nullptr) v = s->obj_sign * om->mipsol->MIPobjval;
  } else if (om->sol != nullptr) {
    v = s->obj_sign * om->sol->pobj;
  }
  const int32_t nearFloor =
      gopbandb_sd(s, v, s->curr_box->floorval[0]) <= 2.0 * s->OPTTOL ? 1 : 0;
  return gopbandb_reopt(s, s->scratch_box, slot != nullptr ? slot : &s->objval, intFlag, 1,
                    nearFloor);
}

// Om's objective variable z is defined by its row expr - z = 0 and bounded
// only by the incumbent's cap. A local solve may stop with z a little off
// expr at its point (the nonlinear solver moves its point back inside the
// bounds after its own stop test, and the terms of expr can be large where
// z is not), and the point, though it meets every other row, comes back
// "locally infeasible". z is then set to its row's value; the point stands,
// as a feasible one, when every row of Om then holds within Om's
// feasibility tolerance and z lies within its bounds. The candidate is
// still re-solved and checked on the caller's model before it is taken.
void settle_objective_variable(GopRunState* s) {
  QuorvModel* om = s->Om;
  LpSolution* sol = om->sol;
  const int32_t k = s->obj_var;
  if (sol == nullptr || sol->x == nullptr || k < 0 || k >= om->numCols || s->obj_con < 0 ||
      sol->model_status != QV_STATUS_LOCAL_INFEASIBLE)
    return;
  std::vector<double> x(sol->x, sol->x + om->numCols);
  double largest = 0.0, z = 0.0;
  gopbbman_row_violation_stats(om, k, s->obj_con, x.data(), nullptr, &largest, nullptr, &z);
  double tol = 1e-6;
  QVgetModelDouParameter(om, QV_DPARAM_NLP_FEASTOL, &tol);
  if (!std::isfinite(z) || largest > tol || z < om->lower[k] - tol || z > om->upper[k] + tol)
    return;
  z = std::clamp(z, om->lower[k], om->upper[k]);
  x[static_cast<size_t>(k)] = z;
  double residual = 0.0, objective = 0.0;
  if (!gopbbman_row_value(om, GOP_LIST_CONSTRAINTS, s->obj_con, x.data(), &residual) ||
      std::fabs(residual) > tol ||
      !gopbbman_row_value(om, GOP_LIST_OBJECTIVE, 0, x.data(), &objective))
    return;
  sol->x[k] = z;
  if (sol->slacks != nullptr) QVcalSlacks(om, sol->x, sol->slacks, nullptr, 0, 0);
  sol->pobj = objective;
  sol->pinfeas = std::max(largest, std::fabs(residual));
  sol->model_status = QV_STATUS_FEASIBLE;
  sol->primalStatus = QV_STATUS_FEASIBLE;
}

// The local search's solve of Om from the start point.
GopStep local_solve(GopRunState* s) {
  QuorvModel* om = s->Om;
  const double c = s->obj_sign * (s->gceil + s->OPTTOL);
  int rc;
  if (s->om_mip) {
    if (std::fabs(c) < MODEL_NUMBER_INFINITY)
      QVsetModelDouParameter(om, QV_DPARAM_MIP_CUTOFFOBJ, c);
    rc = gopbandb_solve_om_mip(s);
    const MipSolution* mip = om->mipsol;
    if (rc == QVERR_TIME_LIMIT || rc == QVERR_BRANCH_LIMIT) rc = QVERR_OK;
    if (rc == QVERR_NUMERIC || rc == QVERR_INTERNAL || (mip != nullptr && mip->MIPstatus == 11)) {
      s->rebuild_om = 1;
      s->optstat = 11;
      s->tag_error = 4;
      rc = QVERR_OK;
    } else if (rc != QVERR_OK && !linearz_is_acceptable_error(rc)) {
      s->errorcode = rc;
      return GopStep::kEndLoop;
    } else {
      s->optstat = mip != nullptr ? mip->MIPstatus : 12;
    }
    s->flg_nonc_sol = s->optstat == 1 || s->optstat == 2 || s->optstat == 5 || s->optstat == 8;
  } else {
    if (std::fabs(c) < MODEL_NUMBER_INFINITY)
      QVsetModelDouParameter(om, QV_DPARAM_SOLVER_CUTOFFVAL, c);
    // A tight box is searched to the caller's own iteration limit, from
    // its own point.
    if (s->box_tight) {
      int32_t itrlmt = s->nlp_itrlmt_sub;
      QVgetModelIntParameter(s->Imodel, QV_IPARAM_NLP_ITRLMT, &itrlmt);
      QVsetModelIntParameter(om, QV_IPARAM_NLP_ITRLMT, itrlmt);
      s->pass_decompptmd = 0;
    }
    int32_t status = 0;
    gopbandb_give_time_left(s, om);
    if (!nonlinear(om)) {
      s->LP_count += 1;
      rc = gopbbman_optimize_submodel(om, s->cm_lp_method, &status, s->Imodel);
    } else {
      gopbbman_open_infinite_bounds(om);
      s->NLP_count += 1;
      rc = gopbbman_optimize_submodel(om, s->nlp_method, &status, s->Imodel);
      gopbbman_intersect_model_bounds(om);
      if (rc == QVERR_OK) settle_objective_variable(s);
    }
    gopbandb_keep_caller_optimality(s, om);
    const LpSolution* sol = om->sol;
    if (sol != nullptr) {
      s->sim_iter += sol->simIter;
      s->ipm_iter += sol->barIter;
      s->nlp_iter += sol->nlpIter;
    }
    if (rc == QVERR_NUMERIC || (sol != nullptr && (sol->model_status == 11 ||
                                                   sol->primalStatus == 11))) {
      s->rebuild_om = 1;
      s->optstat = 11;
      s->tag_error = 5;
    } else if (rc == QVERR_INTERNAL) {
      s->rebuild_om = 1;
      s->tag_error = 100;
      s->optstat = sol != nullptr ? sol->model_status : 0;
    } else if (rc != QVERR_OK && !linearz_is_acceptable_error(rc)) {
      s->errorcode = rc;
      return GopStep::kEndLoop;
    } else {
      s->optstat = sol != nullptr ? sol->model_status : 0;
    }
    s->flg_nonc_sol = s->optstat == 1 || s->optstat == 2 || s->optstat == 5 || s->optstat == 8;
  }
  if (s->flg_nonc_sol) s->found_nonc_sol = 1;
  return GopStep::kGoOn;
}

// Om's current point (its MIP point when the pass solves it as a MIP).
std::vector<double> om_point(GopRunState* s) {
  std::vector<double> x(static_cast<size_t>(s->Om->numCols), 0.0);
  if (s->om_mip)
    QVgetMIPPrimalSolution(s->Om, x.data());
  else
    QVgetPrimalSolution(s->Om, x.data());
  return x;
}

// Whether the incumbent lies in box b but for the widths of the re-solve's
// first steps (OPTTOL, scaled by the coordinate); the objective variable
// aside, which the acceptance caps at the new incumbent.
bool incumbent_near_box(const GopRunState* s, const GopBoxStore* b) {
  const int32_t n = std::min<int32_t>(b->n, static_cast<int32_t>(s->incumbent.size()));
  for (int32_t j = 0; j < n; ++j) {
    if (j == s->obj_var) continue;
    const double x = s->incumbent[static_cast<size_t>(j)];
    const double t = 2.0 * s->OPTTOL * std::max(1.0, std::fabs(x));
    if (x < b->lower[j] - t || x > b->upper[j] + t) return false;
  }
  return true;
}

// F: the candidate in Rmodel becomes the incumbent.
GopStep accept(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  s->epsx = s->DELTATOL;
  s->epsx_stage = 0;
  s->glob_objval = s->objval;
  s->gceil = s->objval;
  s->om_feas = 1;
  s->tag_new = 1;
  s->last_sol_iter = s->niter;
  s->best_box = b->tag[0];
  s->best_iter = s->niter;
  gopbbman_tighten_objective_bounds(b, s->Om, s->Am, s->Cm, s->obj_var, s->obj_sign, s->gceil,
                                    b->floorval[0], GOP_OBJ_BOUND_STEP);
  if (s->opt_model_mode != 0 && s->Cm != nullptr) {
    s->errorcode =
        gopbbman_add_objective_cuts(s->Cm, s->obj_sign, s->gceil, s->glob_floorval, s->obj_var);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  }
  s->errorcode = gopbandb_store_incumbent(s, s->om_mip);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  // A point the re-solve found a hair outside the box widens it to take the
  // point in. One found in a wider box (up to the root's bounds) is the
  // incumbent all the same, but the box keeps its bounds: the region around
  // the point is covered by the boxes that hold it, and a box widened to a
  // far point would be searched again whole.
  if (incumbent_near_box(s, b)) {
    gopbbman_box_extend(b, s->incumbent.data());
    s->bestin = 1;
    std::copy(s->incumbent.begin(), s->incumbent.begin() + b->n, b->point);
    b->ceiling[0] = s->objval;
    b->selkey[0] = 0.0;
    b->mptype[0] = GOP_BOX_SOLUTION;
    gopbbman_box_copy(b, s->best_sol_box);
  } else {
    s->bestin = 0;
  }
  s->errorcode = gopbandb_update_record(s);
  return s->errorcode == QVERR_OK ? GopStep::kGoOn : GopStep::kEndLoop;
}

// Whether Rmodel's point lies in box b (over the columns both have).
bool point_in_box(GopRunState* s, const GopBoxStore* b) {
  QuorvModel* r = s->Rmodel;
  if (r == nullptr) return true;
  std::vector<double> x(static_cast<size_t>(std::max(r->numCols, b->n)), 0.0);
  const bool mip = s->om_mip && r->mipsol != nullptr;
  double obj = 0.0;
  if ((mip ? QVgetMIPSolution(r, &obj, x.data()) : QVgetPrimalSolution(r, x.data())) != 0)
    return true;
  const int32_t n = std::min(r->numCols, b->n);
  for (int32_t j = 0; j < n; ++j) {
    const double t = s->BOXTOL * std::max(1.0, std::fabs(x[static_cast<size_t>(j)]));
    if (x[static_cast<size_t>(j)] < b->lower[j] - t || x[static_cast<size_t>(j)] > b->upper[j] + t)
      return false;
  }
  return true;
}

// A: the point of the good-solution search, a point of a feasibility
// search, is re-solved at once on the caller's model from the fixed box at
// Om's point and checked row by row there (and by interval arithmetic on
// request); a point that fails is dropped. The point that goes on is Om's.
int recheck_good_solution(GopRunState* s) {
  gopbandb_debug(s, "\nRe-eval1 Start Reopt local sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  gopbbman_reopt_box(s->Om, s->scratch_box, s->has_int, 10.0 * s->BOXTOL, GOP_REOPT_ROOT);
  const int rc = resolve_candidate(s, s->Imodel, s->has_int);
  if (rc != QVERR_OK) return rc;
  gopbandb_debug(s, "\nRe-eval1 Finish Reopt local sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  if (s->flg_nonc_sol) {
    const int32_t which = gopbandb_rmodel_point(s, s->has_int);
    int32_t row = -1;
    double infeas = 0.0;
    s->flg_nonc_sol = gopbbman_point_violation(s->Rmodel, which, &row, &infeas) == 1;
    gopbandb_debug(s, "\nRe-check2 better sol by Rmodel: flg_nonc_sol=%d inf_row=%d infeas=%e\n",
                   s->flg_nonc_sol, row, infeas);
    if (s->flg_nonc_sol && (s->relbrndmd & 4) != 0) {
      s->flg_nonc_sol = gopbbman_is_point_feasible(s->Rmodel, which) == 1;
      gopbandb_debug(s, "\nRegorously1 double check feas using IA: flg_nonc_sol=%d\n",
                     s->flg_nonc_sol);
    }
  } else {
    gopbandb_debug(s, "\nRe-check2 better sol by Rmodel: flg_nonc_sol=%d \n", s->flg_nonc_sol);
  }
  if (!s->flg_nonc_sol) gopbandb_drop_rmodel(s);
  return QVERR_OK;
}

// G: a dropped candidate of an equation-solving model still marks the box
// with its point, so that the box's point is the best one met in it.
void mark_dropped_point(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  if (s->opt_model_mode != 0 || b->mptype[0] == GOP_BOX_SOLUTION) return;
  const std::vector<double> x = om_point(s);
  std::copy(x.begin(), x.begin() + std::min<size_t>(x.size(), b->n), b->point);
  b->mptype[0] = GOP_BOX_SOLUTION;
  b->ceiling[0] = s->objval;
}

// Whether every nonlinear variable of the box that is not yet narrow
// reaches past +-1e6: the box of a model whose bounds are wide open.
bool box_is_huge(const GopRunState* s) {
  const GopBoxStore* b = s->curr_box;
  constexpr double kHuge = 1e6;
  for (int32_t j = 0; j < b->n && j < static_cast<int32_t>(s->nl_var_flag.size()); ++j) {
    if (s->nl_var_flag[static_cast<size_t>(j)] == 0) continue;
    const double lo = b->lower[j], up = b->upper[j];
    if (gopbandb_sd(s, up, lo) < s->WIDTOL) continue;
    const bool contained = lo >= -kHuge && up <= kHuge;
    if (contained || lo >= kHuge || up <= -kHuge) return false;
  }
  return true;
}

// The narrow-solution search of the first pass, for models whose
// variables are left wide open: the caller's model re-solved globally with
// its variables bounded by a limit near the size of its answers. Its point
// replaces the candidate of the round only by the presolving step's rule.
GopStep narrow_search(GopRunState* s) {
  const double G = gopbandb_sd(s, s->glob_objval, s->curr_box->floorval[0]);
  const bool known = s->flg_nonc_sol || s->om_feas;
  // In equation-solving mode the round's values measure the equations'
  // violation on Om, while this search optimizes the caller's objective on
  // the caller's columns: its point and value would not compare.
  if (!s->narrow_pending || !s->flg_pre_reopt || s->has_nonsmooth_op || s->niter != 1 ||
      s->opt_model_mode == 0 || G <= s->OPTTOL || (known && !box_is_huge(s)))
    return GopStep::kGoOn;
  gopbandb_log(s, "\nSearching for narrow solution ...\n");
  gopbandb_debug(s, "\nStart1 reopt by Rmodel for narrow sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  const int32_t oldFound = s->flg_nonc_sol;
  const double oldObjval = s->objval;
  const double oldPfeas =
      oldFound ? gopbandb_answer_infeasibility(s->Om, s->om_mip) : MODEL_NUMBER_INFINITY;
  s->narrow_pending = 0;
  s->errorcode = gopbandb_prepare_rmodel(s, s->Imodel, 0);
  if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  QuorvModel* r = s->Rmodel;
  gopbandb_search_settings(s, r);
  double limit = 1e10;
  QVgetModelDouParameter(r, QV_DPARAM_GOP_BNDLIM, &limit);
  bool direct = false;
  double bound = 1e6;
  if (!known) {
    const int rc = gopbandb_solve_without_nlp_presolve(s, r);
    const LpSolution* sol = r->sol;
    if (rc != QVERR_OK && !linearz_is_acceptable_error(rc)) {
      s->errorcode = rc;
      return GopStep::kEndLoop;
    }
    direct = rc == QVERR_OK && sol != nullptr && linearz_is_status_feasible(sol->model_status) &&
             sol->pinfeas <= 0.001 && bbipdata_count_integers(r) < 1;
    if (direct) {
      gopbandb_debug(s, "\nThe no nlp_prep opt to find narrow solution.\n");
      s->flg_nonc_sol = 1;
      s->objval = s->obj_sign * sol->pobj;
    } else {
      bound = gopbbman_narrow_bound_limit(gopbandb_largest_answer_coordinate(r), limit);
    }
  }
  if (!direct) {
    gopbandb_debug(s, "\n1Reopt for narrow sol, reset bndlim at %e from %e\n", bound, limit);
    QVsetModelDouParameter(r, QV_DPARAM_GOP_BNDLIM, bound);
    QVsetModelIntParameter(r, QV_IPARAM_GOP_USEBNDLIM, 1);
    int prelevel = 0;
    QVgetModelIntParameter(r, QV_IPARAM_GOP_PRELEVEL, &prelevel);
    QVsetModelIntParameter(r, QV_IPARAM_GOP_PRELEVEL, prelevel & ~32);
    s->errorcode = gopbandb_reopt(s, nullptr, &s->objval, s->has_int, -4);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
  }
  double pfeas = MODEL_NUMBER_INFINITY;
  if (s->flg_nonc_sol) {
    pfeas = gopbandb_answer_infeasibility(r, s->has_int);
    gopbandb_debug(s, "\nFind sol with narrow sol:\n  flg_nonc_sol=%d objval=%20.18f pfeas=%20.18f\n",
                   s->flg_nonc_sol, s->objval, pfeas);
  }
  // The presolving step's replacement rule against the round's candidate.
  bool take = false;
  if (s->flg_nonc_sol) {
    if (!oldFound) {
      take = !s->om_feas;
    } else {
      const double gain = gopbandb_sd(s, oldObjval, s->objval);
      if (gain >= s->OPTTOL)
        take = !s->om_feas || pfeas <= 0.001;
      else if (-gain > s->OPTTOL)
        take = false;
      else
        take = pfeas < oldPfeas;
    }
  }
  if (take) {
    gopbandb_debug(s,
                   "\nFind better sol with narrow sol:\n old_flg_nonc_sol=%d old_objval=%20.18f "
                   "old_pfeas=%20.18f\n flg_nonc_sol=%d objval=%20.18f pfeas=%20.18f\n",
                   oldFound, oldObjval, oldPfeas, s->flg_nonc_sol, s->objval, pfeas);
    s->errorcode = gopbbman_save_incumbent(r, s->Om, s->has_int, s->obj_var);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    s->flg_nonc_sol = 1;
  } else {
    s->objval = oldObjval;
    s->flg_nonc_sol = oldFound;
  }
  if (s->flg_nonc_sol) s->found_nonc_sol = 1;
  if (!s->flg_nonc_sol || take) gopbandb_drop_rmodel(s);
  gopbandb_debug(s, "\nFinish1 reopt by Rmodel for narrow sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                 s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  return GopStep::kGoOn;
}

// The mean distance to the nearest whole number of the integer columns of
// a point whose value is not zero (FLTTOL); 0 when there are none.
double mean_fractionality(const GopRunState* s, const std::vector<double>& x) {
  const VariableTable& v = s->Om->instr->variables;
  const int32_t n = std::min<int32_t>(v.count, static_cast<int32_t>(x.size()));
  double sum = 0.0;
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double xj = x[static_cast<size_t>(j)];
    if (!linearz_is_integer_type(v.types[j]) || std::fabs(xj) <= s->FLTTOL) continue;
    const double f = std::fabs(xj - std::trunc(xj));
    sum += f > 0.5 ? 1.0 - f : f;
    ++count;
  }
  return count > 0 ? sum / count : 0.0;
}

// One round: the local solve and the judgement of its point.
GopStep round(GopRunState* s) {
  GopBoxStore* b = s->curr_box;
  QuorvModel* om = s->Om;
  gopbandb_debug(s, "\nBegin local search om_mip=%d niter=%d CPUtime=%8.2f\n", s->om_mip, s->niter,
                 gopbandb_cpu_seconds(s));
  const double G = gopbandb_sd(s, s->glob_objval, b->floorval[0]);
  // The start point: the relaxation's point, measured on Om.
  const bool fromRelaxation = s->flg_conv_sol && !s->fetch_pt.empty();
  std::vector<double> start(static_cast<size_t>(om->numCols), 0.0);
  if (fromRelaxation) {
    const size_t k = std::min(start.size(), s->fetch_pt.size());
    std::copy(s->fetch_pt.begin(), s->fetch_pt.begin() + k, start.begin());
  }
  double avgInf = 0.0, maxInf = 0.0, subObj = 0.0, intInf = 0.0;
  int32_t maxRow = -1, intCol = -1;
  gopbbman_row_violation_stats(om, s->obj_var, s->obj_con, start.data(), &avgInf, &maxInf,
                               &maxRow, &subObj);
  // Limits of Om: a MIP solve gets the longer time only where it may pay,
  // from a nearly integral, nearly feasible point far from the incumbent,
  // or on linearized logic in speedy mode.
  if (s->om_mip) {
    int32_t t = 1;
    if (s->flg_ext_mip_timlim) {
      t = 60;
      gopbandb_debug(s, "\nForce to using extended MIP solving timlim: %d\n", t);
    } else if ((!s->bestin && G > 0.5 && mean_fractionality(s, start) < 0.1 && avgInf < 500.0) ||
               (s->lgfnc_speedy && s->flg_logfnc)) {
      t = s->niter == 1 ? s->mip_reps_timlim : 10;
      gopbandb_debug(s, "\nUse extended MIP solving timlim\n");
    }
    QVsetModelIntParameter(om, QV_IPARAM_MIP_TIMLIM, t);
  } else {
    QVsetModelIntParameter(om, QV_IPARAM_SPLEX_ITRLMT,
                           1000 * std::max({om->numRows, om->numCols, 10}));
  }
  QVsetModelIntParameter(om, QV_IPARAM_NLP_ITRLMT, s->nlp_itrlmt_sub);
  if (s->flg_entry_model)
    QVsetModelIntParameter(om, QV_IPARAM_NLP_USE_QUORV_CRASH,
                           !s->conv_sol_sharp && s->bestin && s->flg_impvd_lbnd ? 1 : 0);
  s->flg_nonc_sol = 0;
  if (fromRelaxation) {
    bool huge = false;
    for (double x : start) huge |= std::fabs(x) >= 1e20;
    QVloadVarStartPoint(om, start.data());
    VariableTable& v = om->instr->variables;
    std::copy(start.begin(), start.begin() + std::min<size_t>(start.size(), v.count), v.start);
    if (huge) QVsetModelIntParameter(om, QV_IPARAM_NLP_USE_QUORV_CRASH, 1);
    gopbbman_integrality_violation(om, start.data(), &intInf, &intCol);
    const double d = gopbandb_sd(s, s->glob_objval, subObj);
    // A re-optimization in a thin box around a nearly feasible start
    // point that is better than the incumbent. A start point no better than
    // the incumbent is left to the box's own local solve: the re-solve it
    // would start begins over the root's bounds, doubles the solves of each
    // box and finds its points outside the box.
    if (!s->flg_nonc_sol && avgInf <= 0.01 && intInf <= 0.01 && d > s->OPTTOL &&
        (s->om_mip || std::fabs(d) > s->WIDTOL) && G > s->OPTTOL) {
      const double objvalBefore = s->objval;
      gopbandb_debug(s,
                     "\nStart1 reopt by Rmodel with thin stpt box: flg_nonc_sol=%d CPUtime=%8.2f\n",
                     s->flg_nonc_sol, gopbandb_cpu_seconds(s));
      s->errorcode = gopbandb_prepare_rmodel(s, om, 0);
      if (s->errorcode == QVERR_OK)
        s->errorcode = gopbandb_reopt(s, s->scratch_box, &s->objval, s->om_mip, 3);
      // The round looks inside the box: a point the ladder found only
      // over wider bounds leaves the box to its own local solve.
      if (s->errorcode == QVERR_OK && s->flg_nonc_sol && !point_in_box(s, b)) {
        s->flg_nonc_sol = 0;
        s->objval = objvalBefore;
      }
      if (s->errorcode == QVERR_OK && s->flg_nonc_sol)
        s->errorcode = gopbbman_save_incumbent(s->Rmodel, om, s->om_mip, s->obj_var);
      if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
      if (s->flg_nonc_sol)
        s->found_nonc_sol = 1;
      else
        gopbandb_drop_rmodel(s);
      gopbandb_debug(s,
                     "\nFinish1 reopt by Rmodel with thin stpt box: flg_nonc_sol=%d CPUtime=%8.2f\n",
                     s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    }
  }
  // The local solve of Om, unless a point was found already.
  GopStep step = GopStep::kGoOn;
  if (!s->flg_nonc_sol) step = local_solve(s);
  if (step != GopStep::kGoOn) return step;
  // The numerical-error re-optimization.
  if (s->flg_numerr_reopt && !s->flg_nonc_sol && !s->om_feas && s->opt_model_mode != 0 &&
      G > s->OPTTOL && (s->optstat == 11 || s->niter == 1)) {
    gopbandb_debug(s,
                   "\nStart1 reopt by Rmodel due to NumErr/Inf in Omodel: flg_nonc_sol=%d "
                   "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    s->errorcode = gopbandb_prepare_rmodel(s, s->Imodel, 0);
    if (s->errorcode == QVERR_OK) s->errorcode = gopbandb_reopt(s, b, &s->objval, s->om_mip, 0);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    if (s->flg_nonc_sol) {
      s->errorcode = gopbbman_save_incumbent(s->Rmodel, om, s->om_mip, s->obj_var);
      if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
      s->found_nonc_sol = 1;
    }
    gopbandb_drop_rmodel(s);
    gopbandb_debug(s,
                   "\nFinish1 reopt by Rmodel due to NumErr/Inf in Omodel: flg_nonc_sol=%d "
                   "CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }

  step = narrow_search(s);
  if (step != GopStep::kGoOn) return step;

  // The good-solution search of the first pass.
  if (s->flg_pre_reopt && !s->flg_nonc_sol && !s->om_feas && !s->mippres_switched &&
      G > s->OPTTOL && s->opt_model_mode != 0 && s->niter == 1) {
    gopbandb_log(s, "\nSearching for good solution ...\n");
    gopbandb_debug(s, "\nStart1 reopt by Rmodel for good sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    s->errorcode = gopbandb_prepare_rmodel(s, om, -2);
    if (s->errorcode == QVERR_OK) {
      gopbandb_search_settings(s, s->Rmodel);
      double scratch = s->glob_objval;
      s->errorcode = gopbandb_reopt(s, s->curr_box, &scratch, s->has_int, 2);
      if (s->errorcode == QVERR_OK && s->flg_nonc_sol) s->objval = scratch;
    }
    // The search solved for feasibility alone: its point is feasible at best.
    if (s->errorcode == QVERR_OK && s->flg_nonc_sol) {
      s->errorcode = gopbbman_save_incumbent(s->Rmodel, om, s->has_int, s->obj_var);
      gopbbman_lower_to_feasible(om);
    }
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    gopbandb_debug(s, "\nFinish1 reopt by Rmodel for good sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    if (s->flg_nonc_sol) {
      s->found_nonc_sol = 1;
      s->errorcode = recheck_good_solution(s);
      if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    }
    gopbandb_drop_rmodel(s);
  }

  // B: the candidate's value, enclosed at Om's point.
  if (!s->flg_nonc_sol && s->bestin) {
    s->objval = s->glob_objval;
    s->flg_nonc_sol = 1;
    s->incumbent_is_candidate = 1;
  } else if (s->flg_nonc_sol) {
    double hi = 0.0, lo = 0.0;
    if (gopbbman_objective_interval(om, &hi, &lo, s->om_mip ? GOP_POINT_MIP : GOP_POINT_LP, 1) !=
        QVERR_OK)
      s->flg_nonc_sol = 0;
    else
      s->objval = s->obj_sign * (s->obj_sign > 0 ? hi : lo);
  }
  // C: the re-evaluation on the caller's model.
  bool verified = false;
  if (s->flg_nonc_sol && !s->incumbent_is_candidate &&
      (!s->om_feas || gopbbman_is_better(om, s->glob_objval, s->objval))) {
    gopbbman_reopt_box(om, s->scratch_box, s->om_mip, 10.0 * s->BOXTOL, GOP_REOPT_ROOT);
    const std::vector<double> x = om_point(s);
    std::copy(x.begin(), x.begin() + std::min<size_t>(x.size(), s->scratch_box->n),
              s->scratch_box->point);
    // An equation-solving point whose objective (its violation measure) is
    // beyond the bound limit is no solution of the equations.
    if (s->opt_model_mode == 0 && s->obj_var >= 0) {
      const double v = s->has_int ? (om->mipsol != nullptr ? om->mipsol->MIPobjval : 0.0)
                                  : (om->sol != nullptr ? om->sol->pobj : 0.0);
      if (v > s->BNDLIM) {
        s->flg_nonc_sol = 0;
        gopbandb_debug(s, "\nRe-eval Rmodel, eqnsolv has too large ubn: flg_nonc_sol=%d \n",
                       s->flg_nonc_sol);
      }
    }
    if (s->flg_nonc_sol) {
      gopbandb_debug(s, "\nRe-eval2 Start Reopt local sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                     s->flg_nonc_sol, gopbandb_cpu_seconds(s));
      s->errorcode =
          resolve_candidate(s, s->opt_model_mode != 0 ? s->Imodel : s->Om, s->om_mip);
      if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
      gopbandb_debug(s, "\nRe-eval2 Finish Reopt local sol: flg_nonc_sol=%d CPUtime=%8.2f\n",
                     s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    }
    if (s->flg_nonc_sol) {
      const int32_t which = gopbandb_rmodel_point(s, s->om_mip);
      s->flg_nonc_sol = gopbbman_point_violation(s->Rmodel, which, nullptr, nullptr) == 1;
      if (s->flg_nonc_sol && (s->relbrndmd & 4) != 0)
        s->flg_nonc_sol = gopbbman_is_point_feasible(s->Rmodel, which) == 1;
      double hi = 0.0, lo = 0.0;
      if (s->flg_nonc_sol &&
          gopbbman_objective_interval(s->Rmodel, &hi, &lo, which, 1) == QVERR_OK)
        s->objval = s->obj_sign * (s->obj_sign > 0 ? hi : lo);
      else
        s->flg_nonc_sol = 0;
      if (s->flg_nonc_sol && s->opt_model_mode == 0) {
        s->errorcode = gopbbman_save_incumbent(s->Rmodel, om, s->has_int, s->obj_var);
        if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
      }
    }
    verified = s->flg_nonc_sol != 0;
  }
  // D: the equations solved, the point is re-solved from the caller's model
  // so that the answer is a point of that model.
  if (verified && s->opt_model_mode == 0 &&
      (!s->om_feas || gopbbman_is_better(om, s->glob_objval, s->objval)) &&
      gopbandb_sd(s, s->objval, s->known_floorval) < s->OPTTOL) {
    gopbandb_debug(s, "\nRe-eval1 Start final sol for eqnsolv: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
    // The caller's objective is another measure than the equations'
    // violation: no cutoff.
    double none = MODEL_NUMBER_INFINITY;
    s->errorcode = resolve_candidate(s, s->Imodel, s->om_mip, &none);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    if (s->flg_nonc_sol)
      s->flg_nonc_sol =
          gopbbman_point_violation(s->Rmodel, gopbandb_rmodel_point(s, s->om_mip), nullptr,
                                   nullptr) == 1;
    verified = s->flg_nonc_sol != 0;
    gopbandb_debug(s, "\nRe-eval1 Finish final sol for eqnsolv: flg_nonc_sol=%d CPUtime=%8.2f\n",
                   s->flg_nonc_sol, gopbandb_cpu_seconds(s));
  }
  // E: the range check against the box floor. A point verified on the
  // caller's model (or the incumbent standing in) below the floor proves the
  // floor wrong: the floors come down to it and the run can no longer claim
  // a global optimum. An unverified point far below the floor is dropped.
  // The re-solve may have moved the point out of the box into a wider one:
  // the box's floor says nothing of a point outside it.
  const bool outside = verified && !point_in_box(s, b);
  if (s->flg_nonc_sol && s->objval < b->floorval[0] && !outside) {
    const double d = gopbandb_sd(s, b->floorval[0], s->objval);
    if (d <= s->WIDTOL || verified || s->incumbent_is_candidate) {
      if (d > s->WIDTOL) s->floor_contradicted = 1;
      b->floorval[0] = s->objval;
      s->glob_floorval = std::min(s->glob_floorval, s->objval);
    } else {
      s->flg_nonc_sol = 0;
    }
  }
  // F: acceptance.
  if (s->flg_nonc_sol && !s->incumbent_is_candidate) {
    if (!verified || s->Rmodel == nullptr ||
        (s->om_feas && !gopbbman_is_better(om, s->glob_objval, s->objval)) ||
        s->objval < s->glob_floorval) {
      mark_dropped_point(s);
      gopbandb_drop_rmodel(s);
      return GopStep::kGoOn;
    }
    double pf = 0.0;
    gopbbman_point_violation(s->Rmodel, gopbandb_rmodel_point(s, s->om_mip), nullptr, &pf);
    s->pfeas = pf;
    if (s->om_feas && gopbandb_sd(s, s->glob_objval, s->objval) < s->OPTTOL10 &&
        s->pfeas > 10.0 * s->om_nlp_feastol) {
      mark_dropped_point(s);
      gopbandb_drop_rmodel(s);
      return GopStep::kGoOn;
    }
    step = accept(s);
  }
  gopbandb_drop_rmodel(s);
  return step;
}

}  // namespace

GopStep gopbandb_reopt_relaxed_point(GopRunState* s) {
  // The re-optimization of a mixed-integer relaxation's point.
  if (!s->conv_sol_sharp && s->flg_conv_sol && (s->flg_logfnc || s->has_lin_op) &&
      s->opt_model_mode != 2 && s->Cm != nullptr && bbipdata_count_integers(s->Cm) >= 1) {
    s->flg_imp_conv_sol = 0;
    gopbandb_debug(s, "\nStart00 reopt ConvSol by Rmodel : flg_imp_conv_sol=%d CPUtime=%8.2f\n",
                   s->flg_imp_conv_sol, gopbandb_cpu_seconds(s));
    if (s->reopt_box != nullptr) gopbbman_box_store_free(s->reopt_box);
    s->reopt_box = nullptr;
    s->errorcode = gopbbman_box_store_new(&s->reopt_box, 1, s->Cm->instr->variables.count);
    if (s->errorcode == QVERR_OK) s->errorcode = gopbandb_prepare_rmodel(s, s->Cm, 0);
    if (s->errorcode == QVERR_OK && !s->fetch_pt.empty())
      s->errorcode = QVloadVarStartPoint(s->Rmodel, s->fetch_pt.data());
    if (s->errorcode == QVERR_OK) {
      QVsetModelDouParameter(s->Rmodel, QV_DPARAM_SOLVER_FEASTOL, 10.0 * s->FLTTOL);
      const int32_t method = s->cm_lp_method == 2 ? 1 : s->cm_lp_method;
      int32_t found = 0;
      s->errorcode = gopbbman_reoptimize({.current = s->Imodel,
                                          .operation = s->Om,
                                          .working = s->Rmodel,
                                          .box = s->reopt_box,
                                          .found = &found,
                                          .counters = gopbandb_reopt_counters(s),
                                          .objval = &s->objval,
                                          .intFlag = s->cm_mip,
                                          .k = s->obj_var,
                                          .intCount = s->om_int_count,
                                          .nlpMethod = s->nlp_method,
                                          .lpMethod = method,
                                          .objSign = s->obj_sign,
                                          .autoDeriv = 0,
                                          .mode = 6,
                                          .log = s->debug_file,
                                          .timeLeft = gopbandb_time_left(s)});
      s->flg_imp_conv_sol = found;
      if (s->errorcode == QVERR_OK && found) {
        s->fetch_pt.assign(static_cast<size_t>(s->Rmodel->numCols), 0.0);
        QVgetPrimalSolution(s->Rmodel, s->fetch_pt.data());
        s->box_pt = s->fetch_pt;
        GopBoxStore* b = s->curr_box;
        std::copy(s->box_pt.begin(), s->box_pt.begin() + std::min<size_t>(s->box_pt.size(), b->n),
                  b->point);
        b->ceiling[0] = s->objval;
        b->mptype[0] = 2;
      } else if (s->errorcode == QVERR_OK && s->flg_logfnc) {
        s->flg_conv_sol = 0;
      }
    }
    gopbandb_drop_rmodel(s);
    if (s->errorcode != QVERR_OK) return GopStep::kEndLoop;
    gopbandb_debug(s, "\nFinish00 reopt ConvSol by Rmodel: flg_imp_conv_sol=%d CPUtime=%8.2f\n",
                   s->flg_imp_conv_sol, gopbandb_cpu_seconds(s));
  }
  // Later local solves of Om must improve on the incumbent.
  if (s->obj_var >= 0 && s->opt_model_mode != 0 && s->maxwidmd == 0 && s->om_feas) {
    VariableTable& v = s->Om->instr->variables;
    const int32_t k = s->obj_var;
    const double t = s->obj_sign * (s->glob_objval - 0.99 * s->OPTTOL);
    if (s->obj_sign > 0) {
      const double up = std::min(v.upper[k], t);
      if (up >= v.lower[k] && up <= v.upper[k]) {
        v.upper[k] = up;
        QVmodifyUpperBounds(s->Om, 1, &k, &up);
      }
    } else {
      const double lo = std::max(v.lower[k], t);
      if (lo >= v.lower[k] && lo <= v.upper[k]) {
        v.lower[k] = lo;
        QVmodifyLowerBounds(s->Om, 1, &k, &lo);
      }
    }
  }
  // Om is solved as a MIP only while it keeps integers; the record brought
  // up to date.
  if (s->has_int && bbipdata_count_integers(s->Om) < 1) s->om_mip = 0;
  s->errorcode = gopbandb_update_record(s);
  return s->errorcode == QVERR_OK ? GopStep::kGoOn : GopStep::kEndLoop;
}

namespace {


}  // namespace

GopStep gopbandb_local_search(GopRunState* s) {
  s->om_time_origin = s->Om->createTime;
  if (!s->flg_core_local || (s->box_tight && s->bestin)) return GopStep::kGoOn;
  // The rounds: a round that finds nothing may switch one setting of the
  // caller's model and Om for one more round; each switch is put back by
  // the end of the round that follows it.
  GopSwitched autodev{QV_IPARAM_NLP_AUTODERIV, false}, feastol{QV_DPARAM_NLP_FEASTOL, true};
  GopSwitched nlppres{QV_IPARAM_NLP_PRELEVEL, false}, mippres{QV_IPARAM_MIP_PRELEVEL, false};
  bool autodevOn = false, nlppresOn = false, mippresOn = false;
  for (;;) {
    const GopStep step = round(s);
    if (step != GopStep::kGoOn) {
      if (autodevOn) gopbandb_switch_put(s, autodev, autodev.im, autodev.om), gopbandb_switch_put(s, feastol, feastol.im, feastol.om);
      if (nlppresOn) gopbandb_switch_put(s, nlppres, nlppres.im, nlppres.om);
      if (mippresOn) gopbandb_switch_put(s, mippres, mippres.im, mippres.om);
      return step;
    }
    gopbandb_drop_rmodel(s);
    const double G = gopbandb_sd(s, s->glob_objval, s->curr_box->floorval[0]);
    const bool r = gopbandb_objective_range_flag(s);
    // Autodev.
    if (s->flg_pre_autodev && (s->found_nonc_sol || r) && !s->flg_nonc_sol && !autodevOn) {
      if (G > s->OPTTOL) {
        gopbandb_fresh_om(s);
        gopbandb_switch_save(s, &autodev);
        gopbandb_switch_save(s, &feastol);
        const double v = autodev.im != 0.0 ? 0.0 : s->entry_autoderiv;
        gopbandb_switch_put(s, autodev, v, v);
        gopbandb_switch_put(s, feastol, s->FLTTOL, s->FLTTOL);
        autodevOn = true;
        continue;
      }
    } else if (autodevOn) {
      gopbandb_switch_put(s, autodev, autodev.im, autodev.om);
      gopbandb_switch_put(s, feastol, feastol.im, feastol.om);
      autodevOn = false;
    }
    // Nlppres.
    if (s->flg_pre_nlppres && !s->flg_nonc_sol && !s->om_feas && !nlppresOn) {
      if (G > s->OPTTOL) {
        gopbandb_fresh_om(s);
        gopbandb_switch_save(s, &nlppres);
        const double v = nlppres.im != 0.0 ? 0.0 : 126.0;
        gopbandb_switch_put(s, nlppres, v, v);
        nlppresOn = true;
        continue;
      }
    } else if (nlppresOn) {
      gopbandb_switch_put(s, nlppres, nlppres.im, nlppres.om);
      nlppresOn = false;
    }
    // Mippres, in the first pass only.
    const bool cond = s->flg_pre_mippres && s->has_int && !s->flg_nonc_sol && !s->om_feas &&
                      G > s->OPTTOL;
    if (mippresOn) gopbandb_switch_put(s, mippres, mippres.im, mippres.om);
    s->mippres_switched = 0;
    if (!cond || mippresOn || s->niter >= 2) return GopStep::kGoOn;
    gopbandb_fresh_om(s);
    gopbandb_switch_save(s, &mippres);
    const double v = mippres.im != 0.0 ? 0.0 : 126.0;
    gopbandb_switch_put(s, mippres, v, v);
    mippresOn = true;
    s->mippres_switched = 1;
  }
}
