// The global search behind QVsolveGOP (solve/solve_entries.cpp): the entry
// checks, the short cuts for models without nonlinear terms, the root set-up,
// the parameter copies, the settings the run changes on the caller's model,
// and the order of the phases. Everything after the search is the exit
// sequence (gopbandb_exit.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "mipbase/bbipdata.h"
#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gopbandb_entry.h"
#include "clib/global/gop_tol.h"
#include "clib/global/gopbandb_state.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/global/gopbbman_solution.h"
#include "clib/nlp/instr_data.h"
#include "quorv.h"

namespace {

// Print-level bits: the log lines, the debug output and its silencer.
constexpr int32_t kPrintLog = 2;
constexpr int32_t kPrintDebug = 16384;
constexpr int32_t kPrintSilent = 65536;

int geti(QuorvModel* m, int id) {
  int v = 0;
  QVgetModelIntParameter(m, id, &v);
  return v;
}
double getd(QuorvModel* m, int id) {
  double v = 0.0;
  QVgetModelDouParameter(m, id, &v);
  return v;
}

// The run's copies of the caller's global parameter block.
void copy_parameters(GopRunState* s, const GopParamBlock* p) {
  s->OPTTOL = p->optTol;
  s->OPTTOL10 = 10.0 * p->optTol;
  s->OPTTOL1000 = 1000.0 * p->optTol;
  s->FLTTOL = p->fltTol;
  s->eps_filter_ratio = p->optchk_relmag;
  s->BOXTOL = p->boxTol;
  s->WIDTOL = p->widTol;
  s->DELTATOL = p->deltaTol;
  s->rep_rat = p->rep_rat;
  s->rep_rat2 = std::min(0.95, 1.4 * p->rep_rat);
  s->BNDLIM = p->bndLim;
  s->optchkmd = p->optChkMd;
  s->branchmd = p->branchMd;
  s->maxwidmd = p->maxWidMd;
  s->prelevel = p->preLevel;
  s->corelevel = p->coreLevel;
  s->postlevel = p->postLevel;
  s->bbsrchmd = p->bbSrchMd;
  s->decompptmd = p->decompPtMd;
  s->algreformmd = p->algReformMd;
  s->relbrndmd = p->relBrndMd;
  s->nlp_method = p->sub_method;
  s->lp_solver_type = p->lpsOpt;
  s->print_level = p->printLevel;
  s->usebndlim = p->useBndLim;
  s->branch_limit = p->branchLimit;
  s->opt_mode_signed = p->opt_model_mode;
  s->opt_model_mode = std::abs(p->opt_model_mode);
  s->heu_mode = p->heuMode;
  s->subout_mode = p->suboutMode;
  s->use_nlpsolve = p->useNlpSolve;
  s->lsolbranlim = p->lsolBranLim;
  s->box_width_tol = s->BOXTOL;
  s->epsx = s->DELTATOL;
}

// The run's switches, read from the level parameters' bits.
void set_switches(GopRunState* s) {
  const int32_t pre = s->prelevel, core = s->corelevel, post = s->postlevel;
  s->flg_pre_local = (pre & 2) != 0;
  s->cons_prop_LP_mode = (pre & 4) == 0 ? 0 : ((pre & 8) != 0 ? 2 : 1);
  s->cons_prop_NL_mode = (pre & 16) != 0;
  s->flg_pre_reopt = (pre & 32) != 0;
  s->flg_pre_unbnd = (pre & 64) != 0;
  s->flg_pre_autodev = (pre & 128) != 0;
  s->flg_pre_mippres = (pre & 256) != 0;
  s->flg_pre_nlppres = (pre & 512) != 0;
  s->flg_core_lp = (core & 2) != 0;
  s->flg_core_local = (core & 4) != 0;
  s->flg_core_repeat = (core & 8) != 0;
  s->flg_core_dev = (core & 16) != 0;
  s->flg_post_bit1 = (post & 2) != 0 && s->flg_core_lp;
  s->flg_post_bit2 = (post & 4) != 0;
  s->flg_ext_mip_timlim = 0;
  s->flg_numerr_reopt = 1;
  if (s->heu_mode == 0) s->flg_post_bit1 = 0;
  if (s->heu_mode == 1) {
    s->flg_post_bit1 = 1;
    s->flg_post_bit2 = 0;
  }
  if (s->heu_mode == 4) {
    s->flg_pre_local = s->flg_pre_reopt = s->flg_post_bit1 = s->flg_post_bit2 = 0;
    s->flg_numerr_reopt = s->flg_pre_mippres = s->flg_pre_nlppres = s->flg_pre_autodev = 0;
    s->flg_ext_mip_timlim = 1;
  }
  if (s->use_nlpsolve == 0) s->flg_pre_local = s->flg_pre_reopt = s->flg_core_local = 0;
}

bool has_nonlinear_terms(const QuorvModel* m) {
  return m->numNlpNonzeros > 0 || m->numNlpObjNonzeros > 0 || m->numQcNonzeros > 0;
}

// A model without nonlinear or quadratic terms is settled by one LP or MIP
// solve. The solve's own code is returned once the global record is filled
// (a failed solve is no global answer either).
int short_cut(QuorvModel* m, int* status) {
  GopRunState s;
  s.Imodel = m;
  s.print_level = m->GOPPam->printLevel;
  if (m->GOPPam->in_gop == 0 && s.print_level >= 1 && (s.print_level & kPrintLog) == 0)
    s.print_level |= kPrintLog;
  const int32_t gopTimlim = m->GOPPam->timLim;
  const bool lp = bbipdata_count_integers(m) < 1;
  int solveCode = QVERR_OK;
  if (lp) {
    gopbandb_log(&s, "\nThe problem is LP\n");
    const int saved = geti(m, QV_IPARAM_SOLVER_TIMLMT);
    QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, gopTimlim);
    QVfreeSolutionMemory(m);
    solveCode = QVoptimize(m, 0, status);
    QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, saved);
  } else {
    gopbandb_log(&s, "\nThe problem is an ILP\n");
    const int savedTime = geti(m, QV_IPARAM_MIP_TIMLIM);
    const int savedBranch = geti(m, QV_IPARAM_MIP_BRANCH_LIMIT);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_TIMLIM, gopTimlim);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_BRANCH_LIMIT, m->GOPPam->branchLimit);
    QVfreeMIPSolutionMemory(m);
    solveCode = QVsolveMIP(m, status);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_TIMLIM, savedTime);
    QVsetModelIntParameter(m, QV_IPARAM_MIP_BRANCH_LIMIT, savedBranch);
  }
  model_free_gop_solution(m);
  if (model_ensure_gop_solution(m) != QVERR_OK) return QVERR_NO_MEMORY;
  int rc = QVERR_OK;
  if (lp && m->sol != nullptr)
    rc = gopbbman_gopsol_from_lp(m->sol, &m->gopsol, m->numCols);
  else if (!lp && m->mipsol != nullptr)
    rc = gopbbman_gopsol_from_mip(m->mipsol, &m->gopsol, m->numCols);
  if (rc != QVERR_OK) return rc;
  return solveCode;
}

}  // namespace

void gopbandb_constant_objective(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  const VariableTable& v = m->instr->variables;
  double value = 0.0, lo = 0.0, hi = 0.0;
  const int rc = QVexecuteInstruct(m, 3, 0, 0, 0, 0, 0, v.start, v.lower, v.upper, &value,
                                   nullptr, &lo, &hi);
  if (rc != QVERR_OK) return;
  s->obj_range_ok = 1;
  s->obj_range_lo = lo;
  s->obj_range_hi = hi;
  if (gopbbman_scaled_diff(2, hi, lo, s->FLTTOL) <= s->FLTTOL &&
      std::max(std::fabs(lo), std::fabs(hi)) <= s->BOXTOL) {
    s->glob_floorval = 0.0;
    s->known_floorval = 0.0;
    s->opt_model_mode = 0;
  }
}

namespace {

// The call's own debug file, when the print level asks for one.
// It is created empty in the current folder, named by the mode of the call
// and its sequence number.
void open_debug_file(GopRunState* s) {
  const int32_t level = s->print_level;
  if ((level & kPrintDebug) == 0 || (level & kPrintSilent) != 0) return;
  const char* stem = "gopeqn_%d.log";
  if (s->opt_model_mode == 1)
    stem = "gopopt_%d.log";
  else if (s->opt_model_mode == 2)
    stem = (s->corelevel & 2) != 0 ? "gopubn0_%d.log" : "gopubn1_%d.log";
  else if (s->opt_model_mode == 3)
    stem = "gopred_%d.log";
  char name[64];
  std::snprintf(name, sizeof name, stem, s->model_seq_no);
  if (FILE* f = std::fopen(name, "w")) std::fclose(f);
  s->debug_file = std::fopen(name, "w");
  gopbandb_debug(s, "Input Model sequence no: %d flg_entry_model=%d\n", s->model_seq_no,
                 s->flg_entry_model);
  gopbandb_debug(s, "  opt_model_mode=%d Imodel->GOPPam->opt_model_mode=%d\n",
                 s->opt_model_mode, s->opt_mode_signed);
}

// The run's settings on the caller's model and the run state.
void enter(GopRunState* s) {
  QuorvModel* m = s->Imodel;
  GopParamBlock* p = m->GOPPam;
  p->in_gop = 1;
  p->gop_runs += 1;
  s->model_seq_no = p->gop_runs;
  s->saved_algreformmd = p->algReformMd;
  s->saved_linearz = geti(m, QV_IPARAM_NLP_LINEARZ);
  if (s->flg_entry_model && p->algReformMd != 0 && (p->algReformMd & 32) == 0) {
    p->algReformMd |= 32;
    s->algreformmd = p->algReformMd;
  }
  QVsetModelIntParameter(m, QV_IPARAM_NLP_LINEARZ, 1);

  // The MIP relative integrality tolerance follows BOXTOL when the
  // caller left it at the environment's value.
  s->saved_relinttol = getd(m, QV_DPARAM_MIP_RELINTTOL);
  double envRelint = 0.0;
  QVgetEnvDouParameter(m->env, QV_DPARAM_MIP_RELINTTOL, &envRelint);
  if (gopbbman_scaled_diff(2, s->saved_relinttol, envRelint, s->FLTTOL) <= s->BOXTOL &&
      gopbbman_scaled_diff(2, envRelint, s->saved_relinttol, s->FLTTOL) <= s->BOXTOL &&
      s->BOXTOL < s->saved_relinttol)
    QVsetModelDouParameter(m, QV_DPARAM_MIP_RELINTTOL, s->BOXTOL);

  // The sub-solvers' print levels stay at 0 after the call.
  QVsetModelIntParameter(m, QV_IPARAM_MIP_PRINTLEVEL, 0);
  QVsetModelIntParameter(m, QV_IPARAM_MIP_PREPRINTLEVEL, 0);
  QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 0);
  QVsetModelIntParameter(m, QV_IPARAM_NLP_PRINTLEVEL, 0);

  s->cpu_start = timer_cpu_now();
  s->wall_start = timer_now();
  s->callback_start = timer_cpu_now();

  if (s->opt_model_mode != 2) gopbandb_constant_objective(s);
  open_debug_file(s);
  if (s->opt_model_mode == 0) s->root_floorval = s->known_floorval;

  // Objective limits of the block, in the model's own sense.
  if (m->objSense != -1) {
    s->glob_objval = std::min(s->glob_objval, p->obj_upbnd);
    s->gceil = std::min(s->gceil, p->obj_upbnd);
    s->glob_floorval = std::max(s->glob_floorval, p->obj_lobnd);
    s->root_floorval = std::max(s->root_floorval, p->obj_lobnd);
  } else {
    s->glob_objval = std::min(s->glob_objval, -p->obj_lobnd);
    s->gceil = std::min(s->gceil, -p->obj_lobnd);
    s->glob_floorval = std::max(s->glob_floorval, -p->obj_upbnd);
    s->root_floorval = std::max(s->root_floorval, -p->obj_upbnd);
  }
  s->obj_lbn = s->glob_floorval;
  s->obj_ubn = s->gceil;

  // Heuristic mode 3 and the crash and delta settings.
  if (s->heu_mode == 3) {
    QVsetModelIntParameter(m, QV_IPARAM_NLP_AUTODERIV, 0);
    QVsetModelIntParameter(m, QV_IPARAM_NLP_PRELEVEL, 126);
  }
  s->saved_autoderiv = geti(m, QV_IPARAM_NLP_AUTODERIV);
  s->saved_crash = geti(m, QV_IPARAM_NLP_USE_QUORV_CRASH);
  s->saved_deltatol = getd(m, QV_DPARAM_GOP_DELTATOL);
  if (s->flg_entry_model) {
    QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, 0);
    double envDelta = 0.0;
    QVgetEnvDouParameter(m->env, QV_DPARAM_GOP_DELTATOL, &envDelta);
    if (s->saved_deltatol == envDelta) {
      QVsetModelDouParameter(m, QV_DPARAM_GOP_DELTATOL, 1e-5);
      s->DELTATOL = 1e-5;
      s->epsx = s->DELTATOL;
    }
  }
  s->entry_autoderiv = geti(m, QV_IPARAM_NLP_AUTODERIV);

  // The counters go on from the global record (the root's in a
  // nested call).
  const GopSolution* from = s->flg_entry_model ? m->gopsol
                            : (m->gopRoot != nullptr ? m->gopRoot->gopsol : m->gopsol);
  if (m->gopsol == nullptr && model_ensure_gop_solution(m) != QVERR_OK) {
    s->errorcode = QVERR_NO_MEMORY;
    return;
  }
  if (from == nullptr) from = m->gopsol;
  // The record shows the run's bounds from the start, so that a progress
  // callback never reads a bound the search has not proved.
  if (s->flg_entry_model) {
    m->gopsol->bestbound = (m->objSense == -1 ? -1.0 : 1.0) * s->glob_floorval;
    m->gopsol->bestobj = (m->objSense == -1 ? -1.0 : 1.0) * s->glob_objval;
  }
  s->sim_iter = from->sim_iter;
  s->ipm_iter = from->ipm_iter;
  s->nlp_iter = from->nlp_iter;

  // The time limit of the run.
  s->saved_timlmt = geti(m, QV_IPARAM_SOLVER_TIMLMT);
  const int32_t a = s->saved_timlmt, b = p->timLim;
  s->gop_time_limit = a >= 0 && b >= 0 ? std::min(a, b) : (a >= 0 ? a : (b >= 0 ? b : -1));

  // The objective's sense as a factor; in heuristic mode 4 the root keeps
  // the relaxation's integer setting chosen below.
  s->obj_sign = m->objSense == -1 ? -1.0 : 1.0;
  if (s->heu_mode == 4) s->cm_variant = 2;

  // The solution records of the model's kind.
  s->has_int = bbipdata_count_integers(m) >= 1;
  const int rc = s->has_int ? model_ensure_mip_solution(m) : model_ensure_solution(m);
  if (rc != QVERR_OK) {
    s->errorcode = QVERR_NO_MEMORY;
    return;
  }
  s->cm_mip_init = s->heu_mode == 4 || (s->has_int && !has_nonlinear_terms(m));

  // Further limits for the sub-models.
  const int32_t cols = m->numCols, rows = m->numRows;
  const int32_t c = 100 * cols < 997 ? 100 * cols : 1000;
  s->nlp_itrlmt_sub = std::min(geti(m, QV_IPARAM_NLP_ITRLMT), c);
  s->splex_itrlmt_sub = 1000 * std::max({rows, cols, 10});
  s->saved_mip_timlim = geti(m, QV_IPARAM_MIP_TIMLIM);
  s->saved_splex_itrlmt = geti(m, QV_IPARAM_SPLEX_ITRLMT);

  set_switches(s);

  // The caller's box.
  if (gopbbman_box_store_new(&s->input_box, 1, m->instr->variables.count) != QVERR_OK) {
    s->errorcode = QVERR_NO_MEMORY;
    return;
  }
  gopbbman_box_from_model(m, s->input_box);

  // The times of the report count from here.
  s->cpu_start = timer_cpu_now();
  s->wall_start = timer_now();
  s->callback_start = timer_cpu_now();
}

}  // namespace

int gopbandb_solve(QuorvModel* model, int* status) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  if (model->loadState == 13 || model->GOPPam == nullptr) return QVERR_NOT_LOADED;
  GopRunState s;
  s.Imodel = model;
  GopParamBlock* p = model->GOPPam;
  copy_parameters(&s, p);
  if (p->in_gop == 0) {
    // Root set-up: the model owns the run's progress check and record.
    s.flg_entry_model = 1;
    model->gopRoot = model;
    model->originModel = nullptr;
    model->gopInterruptHeld = 0;
    VariableTable* v = model->instr != nullptr ? &model->instr->variables : nullptr;
    if (v != nullptr && v->lowerCopy != nullptr && v->upperCopy != nullptr) {
      std::copy(v->lower, v->lower + v->count, v->lowerCopy);
      std::copy(v->upper, v->upper + v->count, v->upperCopy);
    }
    gopbbman_reset_counters(model);
    if (s.print_level >= 1 && (s.print_level & kPrintLog) == 0) s.print_level |= kPrintLog;
  }
  if (!has_nonlinear_terms(model)) return short_cut(model, status);
  if (model->instr == nullptr || model->instrLoaded == 0) return QVERR_NO_INSTRUCTIONS;

  // Whatever a phase meets, the exit sequence runs: it puts the caller's
  // settings back and frees what the run built.
  try {
    enter(&s);
    if (s.errorcode == QVERR_OK) {
      gopbandb_log(&s, "\nStarting Quorv GOP for Global Optimization ...\n");
      gopbandb_classify(&s);
    }
    if (s.errorcode == QVERR_OK && s.GOPstatus != 3 && s.GOPstatus != 4 && !s.direct_solved)
      gopbandb_build_working_models(&s);
    if (s.errorcode == QVERR_OK && s.Om != nullptr) gopbandb_initial_search(&s);
    if (s.errorcode == QVERR_OK && s.Om != nullptr && gopbandb_root_box(&s))
      gopbandb_box_loop(&s);
  } catch (const std::bad_alloc&) {
    s.errorcode = QVERR_NO_MEMORY;
  } catch (...) {
    s.errorcode = QVERR_INTERNAL;
  }
  return gopbandb_exit(&s, status);
}
