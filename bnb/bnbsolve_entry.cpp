// QVsolveMIP and QVbnbSolve: prepare the model, run the MIP presolve and the
// branch-and-bound driver, map the result back, write the result lines and
// the summary, and leave the model with the parameters, row types, bounds
// and LP solution record it had.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include "bnb/bandb_state.h"
#include "bnb/bb_format.h"
#include "bnb/bblpdata_terms.h"
#include "bnb/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/rng.h"
#include "clib/base/timer.h"
#include "clib/nlp/instr_placeholder.h"
#include "clib/nlp/nlp_params.h"
#include "clib/simplex/spx_params.h"
#include "pnplib/mippre.h"
#include "pnplib/presolve_placeholder.h"
#include "quorv.h"

int bandb_solve(BnbState* state, int32_t top_level);

namespace {

int int_param(QuorvModel* m, int id) {
  int v = 0;
  QVgetModelIntParameter(m, id, &v);
  return v;
}
double dou_param(QuorvModel* m, int id) {
  double v = 0;
  QVgetModelDouParameter(m, id, &v);
  return v;
}

// What the summary and the closing messages need from the state, taken
// before the state is released.
struct SearchFigures {
  int32_t print_level = 0;
  int32_t branch_count = 0;
  int32_t lp_count = 0;
  int32_t sim_iter = 0;
  int32_t bar_iter = 0;
  int32_t nlp_iter = 0;
  int32_t nonlinear = 0;
  int32_t cutoff_nodes = 0;
  int32_t lsol_state = 0;
};

class MipSolve {
 public:
  explicit MipSolve(QuorvModel* m) : model_(m) {}
  int run(int* status);

 private:
  void log(const char* text) {
    if (print_level_ >= 1 && model_->logDispatch != nullptr) bb_log_text(model_, text);
  }
  template <typename... A>
  void logf(const char* fmt, A... args) {
    if (print_level_ >= 1 && model_->logDispatch != nullptr) bb_log_format(model_, fmt, args...);
  }
  void result_messages(const BnbState& s);
  void finish(int* error);

  QuorvModel* model_;
  int32_t print_level_ = 0;
  Timestamp t1_{};
  LpParamBlock lp_saved_{};
  MipParamBlock mip_saved_{};
  NlpParamBlock nlp_saved_{};
  bool params_saved_ = false;
  LpSolution* sol_saved_ = nullptr;
  bool sol_swapped_ = false;
  bool summary_ = false;
  SearchFigures figures_;
  int32_t nip_ = 0;
};

void MipSolve::result_messages(const BnbState& s) {
  const double mul = dou_param(model_, QV_DPARAM_OBJPRINTMUL);
  const double sm = s.lp.sense_mult;
  const double bound = s.best_bound * sm;
  const bool ints = nip_ > 0;
  const bool maximise = s.lp.obj_sense == -1;
  const char* inf_text = maximise ? "Infinity" : "-Infinity";
  auto bound_lines = [&]() {
    if (s.best_bound <= -1e30) {
      logf("\nGlobal bound = %s\n", inf_text);
      return;
    }
    const double diff = std::fabs(bound - s.incumbent_obj);
    const double rel = diff / std::max({1.0, std::fabs(s.best_bound), std::fabs(s.incumbent_obj)});
    logf("\nGlobal bound = %f", bound * mul);
    logf("\nRel. MIP gap = %.2e", rel);
    logf("\nAbs. MIP gap = %f\n", diff);
  };
  switch (s.status) {
    case 0:
      if (!ints) break;
      if (int_param(model_, QV_IPARAM_MIP_SOLVERTYPE) != 2) {
        log("\nCould not solve the problem to completion. ");
      }
      if (!maximise && s.incumbent_obj < 1e30) logf("\nBest IP = %f", s.incumbent_obj * mul);
      if (s.best_bound <= -1e30)
        logf("\nGlobal bound = %s\n", inf_text);
      else
        logf("\nGlobal bound = %f\n", bound * mul);
      break;
    case 1:
      log(ints ? "\nRoot node LP is unbounded. MIP is likely unbounded.\n"
               : "\nThe Problem is unbounded.\n");
      break;
    case 2:
      log(ints ? "\nThe MIP is infeasible.\n" : "\nThe Problem is infeasible.\n");
      break;
    case 3:
      if (!ints) break;
      logf("\nBest IP = %f", s.incumbent_obj * mul);
      bound_lines();
      break;
    case 4:
      if (!ints) break;
      log(model_->mipsol != nullptr && model_->mipsol->localFlag
              ? "\nSolved the MIP to local optimality.\n"
              : "\nSolved the MIP to optimality.\n");
      logf("Optimum value= %f", s.incumbent_obj * mul);
      bound_lines();
      break;
    case 5:
      if (!ints) break;
      log("\nSolved the MIP to approximate optimality.\n");
      logf("Optimum value= %f", s.incumbent_obj * mul);
      bound_lines();
      break;
    default: break;
  }
}

int MipSolve::run(int* status) {
  QuorvModel* m = model_;
  // Step 1-2: nothing is changed before these answers.
  qv_srand(1);
  const Timestamp t0 = timer_now();
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (m->loadState == 13) return QVERR_NOT_LOADED;
  int sense = 0;
  if (QVgetLPData(m, &sense, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr) != 0)
    return QVERR_INTERNAL;

  if (MipSolution* mip = m->mipsol; mip != nullptr) {
    // Duals, reduced costs and basis of the MIP point are made on demand.
    mem_release(&mip->rowBasis);
    mem_release(&mip->colBasis);
    mem_release(&mip->duals);
    mem_release(&mip->redcosts);
    mip->cacheRows = 0;
    mip->cacheCols = 0;
  }
  t1_ = timer_now();
  if (status != nullptr) *status = QV_STATUS_UNKNOWN;
  QVfreeSolverMemory(m);
  lp_saved_ = *m->LPPam;
  mip_saved_ = *m->MIPPam;
  nlp_saved_ = *m->NLPPam;
  params_saved_ = true;
  print_level_ = int_param(m, QV_IPARAM_MIP_PRINTLEVEL);
  QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, 0);
  QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IUSOL, 0);

  PresolveRecord record{};
  sol_saved_ = m->sol;
  m->sol = nullptr;
  sol_swapped_ = true;
  int error = model_ensure_solution(m);

  int nvars = 0, ncons = 0, ncones = 0, nz = 0, qcnz = 0, conenz = 0, nlpnz = 0, nlpobjnz = 0;
  if (error == 0)
    error = QVgetDimensions(m, &nvars, &ncons, &ncones, &nz, &qcnz, &conenz, &nlpnz, &nlpobjnz,
                            nullptr, nullptr, nullptr);
  const bool nonlinear = qcnz > 0 || nlpnz > 0 || nlpobjnz > 0;
  if (error == 0) {
    double feas = dou_param(m, QV_DPARAM_SOLVER_FEASTOL);
    if (nonlinear) feas = std::min(feas, dou_param(m, QV_DPARAM_NLP_FEASTOL));
    m->MIPPam->feasTol = feas;
    m->LPPam->mipActive = 1;
    // Sets, semicontinuous columns and quadratic, conic or nonlinear models
    // need the parts of the search that are not built yet.
    if (m->numSets > 0 || m->numSemiCont > 0 || ncones > 0 || nonlinear)
      error = QVERR_NOT_SUPPORTED;
  }
  if (error == 0) {
    nip_ = bbipdata_count_integers(m);
    if (nip_ < 0) error = QVERR_INTERNAL;
  }
  if (error == 0) error = model_ensure_mip_solution(m);

  BnbState state{};
  bool state_live = false;
  if (error == 0) {
    const int32_t prelevel = int_param(m, QV_IPARAM_MIP_PRELEVEL);
    const int32_t timlim = int_param(m, QV_IPARAM_MIP_TIMLIM);
    const int32_t pre_time = timlim < 0 ? -1 : std::max(timlim / 2, 1);
    if (prelevel == 0) {
      logf("\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", ncons, nvars, nz,
           static_cast<unsigned>(nip_));
      log("\n");
    } else {
      logf("\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", ncons, nvars, nz,
           static_cast<unsigned>(nip_));
      m->mipsol->newIpSol = 10;
      QuorvModel* reduced = nullptr;
      ConflictGraph* graph = nullptr;
      int32_t pstatus = 0;
      error = mippre_presolve_mip(m, &reduced, &record, prelevel,
                                  int_param(m, QV_IPARAM_MIP_PRE_ELIM_FILL),
                                  int_param(m, QV_IPARAM_MIP_PREPRINTLEVEL), pre_time, &pstatus,
                                  m->MIPPam->useCutoffObj, m->MIPPam->cutoffObj, 0, &graph, 1, 1);
      m->mipsol->newIpSol = 0;
      // The stand-in never reduces the model: the search runs on it.
      log("\n");
      if (error == 0) {
        logf("\nTime Consumed in probing: %.2f (sec.)\n",
             timer_hundredths(timer_diff(timer_now(), t1_)) / 100.0);
        log("\n");
      } else {
        mippresl_free_record(&record);
      }
    }
  }
  const Timestamp presolve_time = timer_diff(timer_now(), t1_);

  if (error == 0) {
    state_live = true;
    error = bandb_state_init(&state, m, nullptr, m->MIPPam, t1_, print_level_, 0, presolve_time,
                             nullptr);
    if (error != 0) {
      bandb_state_free(&state);
      state_live = false;
      mippresl_free_record(&record);
    }
  }
  if (error == 0) {
    MipSolution* mip = m->mipsol;
    mip->printLevel = print_level_;
    mip->startTime = t0;
    mip->rdCons = state.lp.nrows;
    mip->rdVars = state.lp.ncols;
    mip->rdNonz = state.lp.nnz;
    mip->rdInt = state.ip.nint;
    mip->bestbound = state.best_bound * state.lp.sense_mult;
    state.presolve = &record;
    const int32_t timlim = int_param(m, QV_IPARAM_MIP_TIMLIM);
    if (timlim >= 0) {
      const int answer = runctl_check_progress(m, t1_, timlim, 5, 1);
      if (answer > 0) error = 2017;
      if (answer < 0) error = 2023;
    }
  }
  if (error == 0) {
    const int32_t heu = int_param(m, QV_IPARAM_MIP_HEULEVEL);
    QVsetModelIntParameter(m, QV_IPARAM_NLP_PRINTLEVEL,
                           (state.ip.nint > 0 || print_level_ == 0) ? 0 : 1);
    if (!(state.ip.nint > 0 || print_level_ == 0)) QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 1);
    m->mipsol->heuLevel = 2 * heu;
    error = bandb_solve(&state, 1);
    if (error == 2016) state.stop_reason = BNB_STOP_ITERATIONS;

    MipSolution* mip = m->mipsol;
    if (state.stop_reason == BNB_STOP_ROOT_METHOD) error = 2006;
    if (state.stop_reason == BNB_STOP_ROOT_FAILED || state.stop_reason == BNB_STOP_NOT_CONVEX) {
      error = state.stop_reason == BNB_STOP_ROOT_FAILED ? 2019 : 2018;
      state.stop_reason = BNB_STOP_UNFINISHED;
      mip->MIPstatus = QV_STATUS_UNKNOWN;
    }
    summary_ = true;
    if (state.stop_reason == BNB_STOP_TIME) error = 2017;
    if (state.stop_reason == BNB_STOP_ITERATIONS) {
      error = 2016;
      summary_ = false;
    }
    if (state.stop_reason == BNB_STOP_ROOT_METHOD) summary_ = false;

    result_messages(state);
    QVfreeSolverMemory(m);
    const int32_t s = state.status;
    if (s == 3 || s == 4 || s == 5) {
      // The point is mapped back once, here.
      int perr = 0;
      mippre_postsolve_point(&record, m, mip->x, nullptr, &perr);
      mippresl_free_record(&record);
      double pfeas = 0, intfeas = 0;
      if (mippre_solution_infeasibilities(m, mip->x, &pfeas, &intfeas) == 0) {
        mip->PFEAS = pfeas;
        mip->INTFEAS = intfeas;
        logf("\nInfeasibility of solution: %2.1e", pfeas);
        logf("\nInteger infeasibility of solution: %2.1e\n\n", intfeas);
      }
      if (s == 3)
        mip->MIPstatus = QV_STATUS_FEASIBLE;
      else
        mip->MIPstatus = mip->localFlag ? QV_STATUS_LOCAL_OPTIMUM : QV_STATUS_GLOBAL_OPTIMUM;
    } else {
      mippresl_free_record(&record);
      if (s == 2) mip->MIPstatus = QV_STATUS_INFEASIBLE;
      if (s == 1)
        mip->MIPstatus = nip_ > 0 ? QV_STATUS_INFEASIBLE_OR_UNBOUNDED : QV_STATUS_UNBOUNDED;
    }
    mip->LP_count = state.lp_count;
    mip->Branch_count = state.branch_count;
    mip->sim_iter = state.sim_iter;
    mip->bar_iter = state.bar_iter;
    mip->nlp_iter = state.nlp_iter;
    mip->activeNodes = state.active_nodes;
  }
  if (state_live) {
    // The summary reads the state after it is released: keep its figures.
    figures_.print_level = state.print_level;
    figures_.branch_count = state.branch_count;
    figures_.lp_count = state.lp_count;
    figures_.sim_iter = state.sim_iter;
    figures_.bar_iter = state.bar_iter;
    figures_.nlp_iter = state.nlp_iter;
    figures_.nonlinear = state.nonlinear;
    figures_.cutoff_nodes = state.cutoff_node_count;
    figures_.lsol_state = state.lsol_state;
    bandb_state_free(&state);
  }
  finish(&error);
  if (status != nullptr && m->mipsol != nullptr) *status = m->mipsol->MIPstatus;
  return error;
}

// Steps that every path after the preparation runs.
void MipSolve::finish(int* error) {
  QuorvModel* m = model_;
  MipSolution* mip = m->mipsol;
  const Timestamp total = timer_diff(timer_now(), t1_);
  if (mip != nullptr) mip->tottime = total;
  if (summary_ && figures_.print_level >= 1 && m->logDispatch != nullptr) {
    bb_log_format(m, "\nNumber of Branch's solved : %d \n", figures_.branch_count);
    bb_log_format(m, figures_.nonlinear ? "Number of NLPs solved     : %d\n"
                                        : "Number of LPs solved      : %d\n",
                  figures_.lp_count);
    bb_log_format(m, "Number of simplex iter    : %d\n", figures_.sim_iter);
    bb_log_format(m, "Number of ipm     iter    : %d\n", figures_.bar_iter);
    if (m->funcalcFunc != nullptr)
      bb_log_format(m, "Number of nlp     iter    : %d\n", figures_.nlp_iter);
    if (figures_.cutoff_nodes != 0)
      bb_log_format(m, "Number of nodes cutoff of cutoff obj: %d\n", figures_.cutoff_nodes);
    bb_log_format(m, "Total time(seconds) used in BB : %.2f\n", timer_hundredths(total) / 100.0);
  }
  if (m->callback != nullptr && mip != nullptr) {
    mip->newIpSol = 6;
    runctl_check_progress(m, t1_, -1, 5, 1);
    mip->newIpSol = 0;
  }
  if (params_saved_) {
    *m->LPPam = lp_saved_;
    *m->MIPPam = mip_saved_;
    *m->NLPPam = nlp_saved_;
  }
  QVfreeSolverMemory(m);
  if (sol_swapped_) {
    model_free_solution(m);
    m->sol = sol_saved_;
  }
  if (*error != 0 && print_level_ != 0 && m->logDispatch != nullptr) {
    char text[512] = {0};
    QVgetErrorMessage(m->env, *error, text);
    bb_log_format(m, "\nError %d: %s\n", *error, text);
    if (*error == 2001 || *error == 2015 || *error == 2016 || *error == 2017 || *error == 2023) {
      if (*error == 2017 && figures_.lsol_state == 2)
        bb_log_text(m, "Stopped due to time limit from last MIP sol.\n");
      if (int_param(m, QV_IPARAM_MIP_SOLVERTYPE) == 2 && *error == 2015) {
        bb_log_text(m, "Enumeration solver error. \n");
        bb_log_text(m, "\n");
      } else {
        bb_log_text(m, text);
        bb_log_text(m, "\n");
      }
    }
  }
  runctl_check_progress(m, t1_, -1, 11, 1);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace

extern "C" QV_API int QVsolveMIP(QuorvModel* pModel, int* pnStatus) {
  try {
    MipSolve solve(pModel);
    return solve.run(pnStatus);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}

extern "C" QV_API int QVbnbSolve(QuorvModel* pModel, const char* /*pszFname*/) {
  try {
    const int rc = QVsolveMIP(pModel, nullptr);
    if (rc != 0) return rc;
    // The solution-file writer is not part of the library yet.
    return QVERR_NOT_SUPPORTED;
  } catch (...) {
    return QVERR_INTERNAL;
  }
}
