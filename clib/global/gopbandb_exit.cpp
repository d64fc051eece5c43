// The exit sequence of QVsolveGOP, which every call that passed the short
// cuts reaches: the final bound and gap, the settings put back on the
// caller's model, the final status and its mirror in the model's status
// words, the report, the global record, the bounds left behind for a
// caller, and the freeing of everything the run built. Also the run's
// message helpers and its iteration record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clib/base/callback.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/global/gopbandb_presolve.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_bounds.h"
#include "clib/global/gopbbman_feasible.h"
#include "clib/global/gopbbman_filter.h"
#include "clib/global/gopbbman_log.h"
#include "clib/global/gopbbman_solve.h"
#include "clib/nlp/instr_data.h"
#include "clib/global/linearz_predicates.h"
#include "quorv.h"

namespace {
constexpr size_t kLineCap = 512;
}  // namespace

bool gopbandb_logs(const GopRunState* s) {
  return s->Imodel != nullptr && s->Imodel->logFunc != nullptr && (s->print_level & 2) != 0;
}

void gopbandb_log(GopRunState* s, const char* format, ...) {
  if (!gopbandb_logs(s)) return;
  char line[kLineCap];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  s->Imodel->logFunc(s->Imodel, line, s->Imodel->logData);
}

void gopbandb_debug(GopRunState* s, const char* format, ...) {
  if (s->debug_file == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(s->debug_file, format, args);
  va_end(args);
}

double gopbandb_cpu_seconds(const GopRunState* s) { return timer_cpu_seconds_since(s->cpu_start); }

int32_t gopbandb_time_left(GopRunState* s) {
  if (s->gop_time_limit < 0) return -1;
  s->elapsed_secs = static_cast<int32_t>(timer_diff(timer_now(), s->wall_start).seconds);
  return std::max(0, s->gop_time_limit - s->elapsed_secs);
}

void gopbandb_give_time_left(GopRunState* s, QuorvModel* w) {
  const int32_t left = gopbandb_time_left(s);
  if (left >= 0) QVsetModelIntParameter(w, QV_IPARAM_SOLVER_TIMLMT, left);
}

void gopbandb_mip_time_within_left(GopRunState* s, QuorvModel* w) {
  const int32_t left = gopbandb_time_left(s);
  if (left < 0) return;
  int32_t own = -1;
  QVgetModelIntParameter(w, QV_IPARAM_MIP_TIMLIM, &own);
  QVsetModelIntParameter(w, QV_IPARAM_MIP_TIMLIM, gopbbman_limit_within(own, left));
}

double gopbandb_sd(const GopRunState* s, double a, double b) {
  return gopbbman_scaled_diff(s->optchkmd, a, b, s->FLTTOL);
}

int32_t gopbandb_linearity(QuorvModel* m) {
  int v = 0;
  if (m == nullptr || QVgetModelIntParameter(m, QV_IPARAM_NLP_LINEARITY, &v) != QVERR_OK) return 0;
  return v;
}

void gopbandb_drop_rmodel(GopRunState* s) {
  if (s->Rmodel != nullptr) QVdeleteModel(&s->Rmodel);
  s->Rmodel = nullptr;
}

int gopbandb_update_record(GopRunState* s) {
  GopProgress p{};
  p.solveStart = s->wall_start;
  p.checkStart = s->callback_start;
  p.objSign = s->obj_sign;
  p.bestobj = s->glob_objval;
  p.status = s->GOPstatus;
  p.optGap = s->opt_gap;
  p.bestIter = s->best_iter;
  p.gopIter = s->niter;
  p.bestbound = s->glob_floorval;
  p.lpCount = s->LP_count;
  p.nlpCount = s->NLP_count;
  p.mipCount = s->MIP_count;
  p.simIter = s->sim_iter;
  p.barIter = s->ipm_iter;
  p.nlpIter = s->nlp_iter;
  p.mipBranch = s->mip_branch;
  p.newSolFlag = s->tag_new;
  p.timeLimit = s->gop_time_limit;
  p.timeLimit2 = s->gop_time_limit;
  p.branchLimit = s->branch_limit;
  p.lastSolIter = s->last_sol_iter;
  p.lastSolBranchLimit = s->lsolbranlim;
  int32_t iterFlag = 0, timeFlag = 0, branchFlag = 0;
  const int rc = gopbbman_update_progress(s->Imodel, s->box_store, &p, &s->elapsed_secs,
                                          &iterFlag, &timeFlag, &branchFlag);
  s->iter_expired |= iterFlag;
  s->time_expired |= timeFlag;
  s->branch_expired |= branchFlag;
  return rc;
}

namespace {

void free_box(GopBoxStore** box) {
  if (*box != nullptr) gopbbman_box_store_free(*box);
  *box = nullptr;
}

// The smallest floor over every box the search left: the solution boxes
// (before the filter drops those far from the incumbent) and the open ones.
double lowest_floor_left(const GopRunState* s) {
  double lowest = MODEL_NUMBER_INFINITY;
  for (const GopBoxStore* b : {s->solution_box_store, s->box_store})
    if (b != nullptr)
      for (int32_t k = 0; k <= b->last; ++k) lowest = std::min(lowest, b->floorval[k]);
  return lowest;
}

// The final floor. In optimization modes the bound is the smallest
// floor of the boxes the search left (each closed box holds the incumbent
// within the tolerance or was proved no better), never above the
// incumbent; taking the largest eps-box floor would claim a bound that a
// looser solution box does not support.
void final_floor(GopRunState* s, double lowestLeft) {
  const GopBoxStore* sol = s->solution_box_store;
  if (s->n_incumbent_sol > 0 && s->errorcode == QVERR_OK && sol != nullptr) {
    if (s->opt_model_mode != 0) s->glob_floorval = std::min(lowestLeft, s->glob_objval);
    else
      s->glob_floorval = 0.0;
  }
  if (s->opt_model_mode == 0) {
    if (s->box_store != nullptr && s->box_store->last >= 0 && sol != nullptr) {
      double lowest = MODEL_NUMBER_INFINITY;
      for (int32_t k = 0; k <= sol->last; ++k) lowest = std::min(lowest, sol->floorval[k]);
      s->glob_floorval = lowest;
    }
    if (s->glob_floorval > s->OPTTOL) {
      s->glob_floorval = MODEL_NUMBER_INFINITY;
      s->n_incumbent_sol = 0;
      s->om_feas = 0;
    }
  }
}

// The caller's solution record (its MIP record for an integer model) takes
// the incumbent point and value.
void write_incumbent_records(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  const GopSolution* g = m->gopsol;
  if (s->has_int) {
    if (model_ensure_mip_solution(m) != QVERR_OK || m->mipsol->x == nullptr) return;
    std::copy(g->x, g->x + m->numCols, m->mipsol->x);
    m->mipsol->MIPobjval = g->bestobj;
    m->mipsol->MIPstatus = g->GOPstatus;
  } else {
    if (model_ensure_solution(m) != QVERR_OK || m->sol->x == nullptr) return;
    std::copy(g->x, g->x + m->numCols, m->sol->x);
    m->sol->pobj = g->bestobj;
    m->sol->model_status = m->sol->primalStatus = g->GOPstatus;
  }
}

// Whether the incumbent lies at the artificial bound limit on a side where
// the caller's own bound lies beyond it: the search covered only the region
// inside the limit there.
bool on_artificial_bound(const GopRunState* s) {
  const QuorvModel* m = s->Imodel;
  const size_t n = std::min(s->incumbent.size(), static_cast<size_t>(m->numCols));
  const double t = s->BOXTOL * std::max(1.0, s->BNDLIM);
  for (size_t j = 0; j < n; ++j) {
    const double x = s->incumbent[j];
    if ((m->lower[j] < -s->BNDLIM && x <= -s->BNDLIM + t) ||
        (m->upper[j] > s->BNDLIM && x >= s->BNDLIM - t))
      return true;
  }
  return false;
}

// Final status: the first case that holds decides.
void final_status(GopRunState* s) {
  GopSolution* g = s->Imodel->gopsol;
  auto set = [&](int32_t status) {
    if (g != nullptr) g->GOPstatus = status;
  };
  auto unsupported = [&]() {
    if (s->errorcode == QVERR_OK && s->clinearity == 0) s->errorcode = QVERR_GOP_FUNCTION;
  };
  if (g != nullptr && s->om_feas) g->GOPstatus = s->GOPstatus;
  if (s->glob_optimality) {
    set(QV_STATUS_GLOBAL_OPTIMUM);
  } else if (s->flg_gopbandb_fin == 0 && s->errorcode != QVERR_OK) {
  } else if (s->GOPstatus == QV_STATUS_UNBOUNDED) {
    set(QV_STATUS_UNBOUNDED);
    unsupported();
  } else if (s->n_incumbent_sol != 0) {
    unsupported();
  } else if (s->clinearity == 0) {
    unsupported();
  } else if (s->errorcode != QVERR_OK || s->time_expired || s->iter_expired ||
             s->branch_expired) {
  } else if (s->om_feas) {
    // A search that ended with an incumbent but without an eps box proved
    // nothing about it; the incumbent's own status stands.
  } else {
    set(QV_STATUS_INFEASIBLE);
  }
}

void write_record(GopRunState* s, Timestamp elapsed, bool withStatus) {
  QuorvModel* m = s->Imodel;
  GopSolution* g = m->gopsol;
  if (g == nullptr) return;
  g->gop_iter = s->niter;
  g->opt_gap = s->opt_gap;
  if (s->box_store != nullptr) {
    g->max_depth = s->box_store->max_depth;
    g->gop_box = s->box_store->tagCount;
    if (withStatus) g->active_boxes = s->box_store->last + 1;
  } else if (withStatus) {
    g->max_depth = 0;
    g->active_boxes = 0;
  }
  g->GOPtotaltime = s->elapsed_secs;
  g->bestbound = s->obj_sign * s->glob_floorval;
  if (s->om_feas) g->bestobj = s->obj_sign * s->glob_objval;
  g->LP_count = s->LP_count;
  g->NLP_count = s->NLP_count;
  g->MIP_count = s->MIP_count;
  g->sim_iter = std::max(g->sim_iter, s->sim_iter);
  g->ipm_iter = std::max(g->ipm_iter, s->ipm_iter);
  g->nlp_iter = std::max(g->nlp_iter, s->nlp_iter);
  g->mip_branch = s->mip_branch;
  g->new_gop_sol_flag = s->tag_new != 0;
  if (m->sol != nullptr) m->sol->elapsed = elapsed;
  if (m->mipsol != nullptr) {
    m->mipsol->bestbound = s->obj_sign * s->glob_floorval;
    m->mipsol->tottime = elapsed;
  }
  if (!withStatus) return;
  if (m->sol != nullptr) {
    m->sol->model_status = g->GOPstatus;
    m->sol->primalStatus = g->GOPstatus;
    m->sol->basicStatus = linearz_is_status_feasible(g->GOPstatus) ? 14 : 13;
  }
  if (m->mipsol != nullptr) m->mipsol->MIPstatus = g->GOPstatus;
}

void report(GopRunState* s) {
  if (!gopbandb_logs(s)) return;
  QuorvModel* m = s->Imodel;
  if (s->time_expired)
    gopbandb_log(s, "\n\n*** Max. Allowable Execution Time Expired *** \n");
  else if (s->iter_expired)
    gopbandb_log(s, "\n\n*** Max. Allowable Execution Iterations Expired *** \n");
  else if (s->branch_expired)
    gopbandb_log(s, "\n\n*** Max. Allowable Execution Branches Expired *** \n");
  else if (s->flg_gopbandb_fin == 0 && s->errorcode == QVERR_INTERRUPT)
    gopbandb_log(s, "\n\n*** Global Optimization Interrupted by User *** \n");
  else if (s->flg_gopbandb_fin == 0 && s->errorcode != QVERR_OK)
    gopbandb_log(s, "\n\n*** Return Error Code *** \n");
  else
    gopbandb_log(s, "\n\n*** Global Optimization Sucessfully Terminated *** \n");
  if (s->glob_optimality) {
    gopbandb_log(s, "\n\nGLOBAL OPTIMUM is found\n");
    gopbandb_log(s, "\n\nOptimum gap: %e\n", s->opt_gap);
  } else {
    gopbandb_log(s, "\n\nCannot reach global optimality due to: \n");
    if (s->flg_gopbandb_fin == 0 && s->errorcode == QVERR_INTERRUPT)
      gopbandb_log(s, "USER INTERRUPT\n\n");
    else if (s->errorcode != QVERR_OK && !s->time_expired && !s->iter_expired &&
             !s->branch_expired)
      // The code of a limit is told by the limit's own reason below.
      gopbandb_log(s, "RETURN ERROR CODE: %d\n\n", s->errorcode);
    else if (s->GOPstatus == QV_STATUS_UNBOUNDED)
      gopbandb_log(s, "THE MODEL IS UNBOUNDED\n\n");
    else if (s->time_expired)
      gopbandb_log(s, "REACHING EXECUTION TIME LIMIT\n\n");
    else if (s->iter_expired)
      gopbandb_log(s, "REACHING EXECUTION ITERATION LIMIT\n\n");
    else if (s->branch_expired)
      gopbandb_log(s, "REACHING EXECUTION BRANCH LIMIT\n\n");
    else if (s->clinearity == 0)
      gopbandb_log(s, "NONLINEARITY ON RELAXED MODEL\n\n");
    else if (s->n_incumbent_sol == 0 && s->om_feas)
      gopbandb_log(s, "NO EPS BOX CONTAINS GLOBAL OPTIMUM\n\n");
    else if (!s->om_feas)
      gopbandb_log(s, "NO FEASIBLE SOLUTION IN ORIGINAL MODEL\n\n");
    if (s->time_expired || s->iter_expired || s->branch_expired || s->n_incumbent_sol == 0)
      gopbandb_log(s, "Optimum gap (<eps=%e) reached: %e\n", s->OPTTOL, s->opt_gap);
  }
  gopbandb_log(s, "Best solution bound reached: %e\n", s->obj_sign * s->glob_floorval);
  gopbandb_log(s, "Number of eps boxes: %d\n", s->eps_box_count);
  gopbandb_log(s, "Number of incumbent solutions: %d\n", s->n_incumbent_sol);
  if (s->om_feas) {
    if (m->sol != nullptr) {
      gopbandb_log(s, "Best objective value: %f\n", m->sol->pobj);
      gopbandb_log(s, "Infeasibility of best solution: %2.1e\n", m->sol->pinfeas);
    } else if (m->mipsol != nullptr) {
      gopbandb_log(s, "Best objective value: %f\n", m->mipsol->MIPobjval);
      gopbandb_log(s, "Infeasibility of best solution: %2.1e\n", m->mipsol->PFEAS);
      gopbandb_log(s, "Integer infeasibility of best solution: %2.1e\n", m->mipsol->INTFEAS);
    }
  }
  const GopBoxStore* store = s->box_store;
  gopbandb_log(s, "\n\nNumber of global B&B iter    : %d\n", s->niter);
  gopbandb_log(s, "Number of global B&B boxes   : %d\n", store != nullptr ? store->tagCount : 0);
  if (s->om_feas) {
    gopbandb_log(s, "Best solution found at box   : %d\n", s->best_box);
    gopbandb_log(s, "Best solution found at iter. : %d\n", s->best_iter);
  }
  gopbandb_log(s, "Max. depth of global B&B tree: %d\n", store != nullptr ? store->max_depth : 0);
  gopbandb_log(s, "Number of LPs     solved     : %d\n", s->LP_count);
  gopbandb_log(s, "Number of NLPs    solved     : %d\n", s->NLP_count);
  gopbandb_log(s, "Number of MIPs    solved     : %d\n", s->MIP_count);
  gopbandb_log(s, "Number of simplex iter       : %d\n", s->sim_iter);
  gopbandb_log(s, "Number of ipm     iter       : %d\n", s->ipm_iter);
  gopbandb_log(s, "Number of nlp     iter       : %d\n", s->nlp_iter);
  gopbandb_log(s, "Number of mip     branch     : %d\n", s->mip_branch);
  gopbandb_log(s, "Total time(seconds) used in global B&B : %d\n", s->elapsed_secs);
}

// The bounds left behind: the incumbent's box widened by every box not
// explored, or the model's own bounds.
void bounds_left_behind(GopRunState* s) {
  VariableTable* v = &s->Imodel->instr->variables;
  const int32_t n = v->count;
  mem_release(&v->lowerCopy);
  mem_release(&v->upperCopy);
  auto allocate = [&]() {
    return mem_calloc_doubles(&v->lowerCopy, n, "gopbandb", __LINE__) == QVERR_OK &&
           mem_calloc_doubles(&v->upperCopy, n, "gopbandb", __LINE__) == QVERR_OK;
  };
  auto take = [&](const GopBoxStore* box) {
    const int32_t k = std::min(n, box->n);
    std::copy(box->lower, box->lower + k, v->lowerCopy);
    std::copy(box->upper, box->upper + k, v->upperCopy);
  };
  auto widen = [&](const GopBoxStore* box) {
    const int32_t k = std::min(n, box->n);
    gopbbman_interval_hull(k, v->lowerCopy, v->upperCopy, box->lower, box->upper, v->lowerCopy,
                           v->upperCopy);
  };
  auto fail = [&]() {
    mem_release(&v->lowerCopy);
    mem_release(&v->upperCopy);
  };
  if (s->om_feas && s->best_sol_box != nullptr) {
    if (!allocate()) return fail();
    take(s->best_sol_box);
  }
  if (s->flg_gopbandb_fin == 0 && s->curr_box != nullptr) {
    if (v->lowerCopy == nullptr) {
      if (!allocate()) return fail();
      take(s->curr_box);
    } else {
      // With an incumbent the interrupted box widens its box, so the
      // bounds left behind never lose the incumbent.
      widen(s->curr_box);
    }
  }
  while (s->box_store != nullptr && s->box_store->last >= 0 && s->curr_box != nullptr) {
    gopbbman_box_pop_last(s->box_store, s->curr_box);
    if (v->lowerCopy != nullptr) {
      widen(s->curr_box);
    } else {
      if (!allocate()) return fail();
      take(s->curr_box);
    }
  }
  if (v->lowerCopy == nullptr) {
    if (!allocate()) return fail();
    std::copy(v->lower, v->lower + n, v->lowerCopy);
    std::copy(v->upper, v->upper + n, v->upperCopy);
  }
}

}  // namespace

int gopbandb_exit(GopRunState* s, int* status) {
  QuorvModel* m = s->Imodel;
  gopbandb_restore_caller_bounds(s);
  GopParamBlock* p = m->GOPPam;
  // Keep the eps boxes within the tolerance of the incumbent.
  s->eps_box_count = s->n_incumbent_sol;
  const double lowestLeft = lowest_floor_left(s);
  bool filtered = true;
  if (s->n_incumbent_sol >= 1 && s->solution_box_store != nullptr) {
    filtered = gopbbman_filter_solution_boxes(s->solution_box_store, &s->n_incumbent_sol,
                                              s->glob_objval, s->optchkmd, s->OPTTOL,
                                              s->eps_filter_ratio, s->FLTTOL) == QVERR_OK;
  }
  if (filtered) {
    // Give back the caller's nonlinear solver and multistart mark as they
    // were when Om was prepared.
    if (s->om_setup_done) {
      QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, s->saved_nlp_solver);
      if (m->sol != nullptr) m->sol->mswActive = s->saved_msw_active;
    }
    final_floor(s, lowestLeft);
    if (s->om_feas) {
      s->opt_gap = s->GOPstatus == QV_STATUS_UNBOUNDED
                       ? MODEL_NUMBER_INFINITY
                       : std::min(s->opt_gap, gopbandb_sd(s, s->glob_objval, s->glob_floorval));
    }
    gopbandb_debug(s, "\n********************* final solution *********************\n");
    gopbandb_debug(s, "999 No. of iterations in GOP: %d \n", s->niter);
    if (s->box_store != nullptr) {
      gopbandb_debug(s, "999 No. of box nodes in GOP: %d \n", s->box_store->tagCount);
      gopbandb_debug(s, "999 No. of tree depth in GOP: %d \n", s->box_store->max_depth);
    }
    // Put back the caller's settings.
    QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, s->saved_autoderiv);
    if (s->flg_entry_model) {
      QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, s->saved_crash);
      QVsetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, s->saved_deltatol);
    }
    QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, s->saved_timlmt);
    p->algReformMd = s->saved_algreformmd;
    QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, s->saved_linearz);
    // A relaxation left nonlinear makes no bound rigorous.
    if (s->Cm != nullptr) s->clinearity *= gopbandb_linearity(s->Cm);
    QVsetModelDouParameter(m, QV_DPARAM_MIP_RELINTTOL, s->saved_relinttol);
    // Whether the run proved its incumbent globally optimal.
    s->glob_optimality = s->n_incumbent_sol != 0 && s->clinearity != 0 && s->om_feas &&
                         !s->time_expired && !s->iter_expired && !s->branch_expired &&
                         s->flg_gopbandb_fin != 0 && s->errorcode == QVERR_OK;
    // An incumbent past -1e29 (in minimization form) is no optimum: the
    // objective falls without bound. The model is called unbounded only
    // when that point meets every row of the caller's model; otherwise the
    // run proved nothing.
    if (s->om_feas && s->opt_model_mode == 1 && s->glob_objval <= -kGopUnboundedObjective) {
      s->glob_optimality = 0;
      const int32_t which = s->has_int ? GOP_POINT_MIP : GOP_POINT_LP;
      if (s->records_hold_incumbent &&
          gopbbman_point_violation(m, which, nullptr, nullptr) == 1)
        s->GOPstatus = QV_STATUS_UNBOUNDED;
    }
    // An incumbent on the artificial bound limit may be bettered beyond it:
    // no proved optimum, and no bound.
    if (s->om_feas && on_artificial_bound(s)) {
      s->glob_optimality = 0;
      s->glob_floorval = -MODEL_NUMBER_INFINITY;
    }
    // A box left below the incumbent by more than the tolerance, without a
    // point that settles it, proves nothing: no global optimum is claimed.
    if (s->glob_optimality && s->opt_model_mode != 0 &&
        (s->floor_contradicted || gopbandb_sd(s, s->glob_objval, s->glob_floorval) > s->OPTTOL))
      s->glob_optimality = 0;
    gopbandb_debug(s,
                   "\nFinal status: glob_optimality=%d n_incumbent_sol=%d clinearity=%d "
                   "om_feas=%d\n",
                   s->glob_optimality, s->n_incumbent_sol, s->clinearity, s->om_feas);
    gopbandb_debug(s,
                   "    errorcode=%d time_expired=%d iter_expired=%d branch_expired=%d "
                   "flg_gopbandb_fin=%d\n",
                   s->errorcode, s->time_expired, s->iter_expired, s->branch_expired,
                   s->flg_gopbandb_fin);
    // The run's time.
    const Timestamp elapsed = timer_diff(timer_now(), s->wall_start);
    s->elapsed_secs = elapsed.seconds;
    // Status, record, report and the bounds left for a later call.
    final_status(s);
    write_record(s, elapsed, true);
    report(s);
    bounds_left_behind(s);
    // An answer with a point whose records an acceptance did not write (an
    // equation-solving run whose objective never came within OPTTOL of
    // its floor) still reads back that point, not whatever the records
    // held.
    if (m->gopsol != nullptr && s->om_feas && !s->records_hold_incumbent &&
        linearz_is_status_feasible(m->gopsol->GOPstatus))
      write_incumbent_records(s);
    // Mirror the status in the record of the model's kind.
    if (m->gopsol != nullptr && (s->opt_model_mode != 0 || s->OPTTOL > s->glob_objval)) {
      if (s->has_int) {
        if (model_ensure_mip_solution(m) == QVERR_OK) {
          m->mipsol->MIPstatus = m->gopsol->GOPstatus;
          m->mipsol->bestbound = m->gopsol->bestbound;
        }
      } else if (model_ensure_solution(m) == QVERR_OK) {
        m->sol->model_status = m->gopsol->GOPstatus;
        m->sol->primalStatus = m->gopsol->GOPstatus;
      }
    }
  } else {
    // The settings go back also when the steps above were skipped.
    QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, s->saved_autoderiv);
    QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, s->saved_timlmt);
    p->algReformMd = s->saved_algreformmd;
    QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, s->saved_linearz);
    QVsetModelDouParameter(m, QV_DPARAM_MIP_RELINTTOL, s->saved_relinttol);
  }
  // Write the record once more, with the time taken anew.
  {
    const Timestamp elapsed = timer_diff(timer_now(), s->wall_start);
    s->elapsed_secs = elapsed.seconds;
    write_record(s, elapsed, false);
  }
  // The user's callback sees the final state.
  QuorvModel* root = m->gopRoot != nullptr ? m->gopRoot : m;
  runctl_check_progress(root, s->callback_start, -1, CB_LOC_GOP, 1);
  // Free everything the run built.
  free_box(&s->input_box);
  free_box(&s->orig_box);
  free_box(&s->curr_box);
  free_box(&s->best_sol_box);
  free_box(&s->scratch_box);
  free_box(&s->reopt_box);
  free_box(&s->box_store);
  free_box(&s->solution_box_store);
  for (QuorvModel** w : {&s->Om, &s->Am, &s->Cm, &s->Rmodel})
    if (*w != nullptr) QVdeleteModel(w);
  // The error code and status for the caller; the run is over.
  m->lastError = s->errorcode;
  if (status != nullptr)
    *status = m->gopsol != nullptr ? m->gopsol->GOPstatus : QV_STATUS_UNKNOWN;
  p->in_gop = 0;
  // The primal status follows the model status when that is feasible.
  if (m->sol != nullptr)
    m->sol->primalStatus = linearz_is_status_feasible(m->sol->model_status)
                               ? m->sol->model_status
                               : QV_STATUS_UNKNOWN;
  // The end-of-solve callback of an entry call; a nested run hands its
  // iteration counts up to the root's record.
  if (s->flg_entry_model) {
    runctl_check_progress(m, s->callback_start, -1, CB_LOC_SOLVE_END, 1);
    // The run is over: an interrupt it held stops nothing more.
    m->gopInterruptHeld = 0;
  } else if (m->gopRoot != nullptr && m->gopRoot->gopsol != nullptr) {
    GopSolution* rg = m->gopRoot->gopsol;
    rg->sim_iter = s->sim_iter;
    rg->ipm_iter = s->ipm_iter;
    rg->nlp_iter = s->nlp_iter;
  }
  gopbandb_debug(s, "\nExiting gopbandb: errorcode=%d\n", s->errorcode);
  if (status != nullptr) gopbandb_debug(s, "\n*Status=%d\n", *status);
  if (s->debug_file != nullptr) std::fclose(s->debug_file);
  s->debug_file = nullptr;
  return s->errorcode;
}
