// The MIP solve behind QVsolveMIP and QVbnbSolve (solve/solve_entries.cpp):
// prepare the model, run the MIP presolve and the branch-and-bound driver, map
// the result back, write the result lines and the summary, and leave the
// model with the parameters, row types, bounds and LP solution record it had.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bnb/cuts/cutpool_mip.h"
#include "bnb/dec/bnbdec_blocks.h"
#include "bnb/dec/bnbdec_linked.h"
#include "bnb/search/bandb_state.h"
#include "bnb/search/bnbsolve_entry.h"
#include "bnb/search/bnbsolve_sets.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/fpflags.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/rng.h"
#include "clib/base/timer.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/base/spx_params.h"
#include "mipbase/bb_format.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/mip/mippre.h"
#include "quorv.h"

int bandb_solve(BnbState* state, int32_t top_level);

namespace {

BnbPresolveFn g_presolve_hook = nullptr;

BnbPresolveFn presolve_fn() {
  return g_presolve_hook != nullptr ? g_presolve_hook : mippre_presolve_mip;
}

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

bool can_log(QuorvModel* m, int32_t print_level) {
  return print_level >= 1 && m->logDispatch != nullptr;
}

// Result fields of the record that belong to an earlier solve: cleared,
// while the point, its objective and the progress-log bookkeeping stay.
void clear_record_results(MipSolution* r) {
  r->bestbound = 0.0;
  r->INTFEAS = r->PFEAS = 0.0;
  r->altObjval = r->altIntfeas = r->altPfeas = 0.0;
  r->altFlag = r->altStatus = 0;
  r->MIPstatus = QV_STATUS_UNKNOWN;
  r->LP_count = r->Branch_count = r->activeNodes = 0;
  r->sim_iter = r->bar_iter = r->nlp_iter = 0;
  r->tottime = r->heutime = r->opttime = Timestamp{0, 0};
  r->newIpSol = 0;
  r->incumbentCount = 0;
  r->lastBranchStatus = -1;
  r->lastBranchObj = 0.0;
  std::memset(r->rowClassCounts, 0, sizeof(r->rowClassCounts));
  std::memset(r->cutCounts, 0, sizeof(r->cutCounts));
  r->cutPassCount = 0;
  r->localFlag = 0;
}

// The tests both adoptions apply to the record's point; the relaxed limit
// is the feasibility allowance for nonlinear rows.
bool point_acceptable(QuorvModel* m, double sense, double relaxed_limit, double* pfeas,
                      double* intfeas) {
  MipSolution* r = m->mipsol;
  if (mippre_solution_infeasibilities(m, r->x, pfeas, intfeas, &r->MIPobjval) != 0) return false;
  const double feas = m->MIPPam->feasTol;
  int nl = 0;
  QVgetDimensions(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nl, nullptr, nullptr,
                  nullptr, nullptr);
  const double limit = nl > 0 ? relaxed_limit : feas;
  if (!(*pfeas < limit)) return false;
  if (!(*intfeas < m->MIPPam->intTol)) return false;
  if (m->MIPPam->useCutoffObj != 0 && !(sense * m->MIPPam->cutoffObj > sense * r->MIPobjval))
    return false;
  return true;
}

void adopt(QuorvModel* m, double pfeas, double intfeas, int32_t* adopted, int32_t print_level,
           const char* first_line) {
  MipSolution* r = m->mipsol;
  r->PFEAS = pfeas;
  r->INTFEAS = intfeas;
  r->MIPstatus = QV_STATUS_FEASIBLE;
  m->MIPPam->cutoffObj = r->MIPobjval;
  m->MIPPam->useCutoffObj = 2;
  *adopted = 1;
  if (m->mipCallback != nullptr) m->mipCallback(m, m->mipCallbackData, r->MIPobjval, r->x);
  if (can_log(m, print_level)) {
    double mul = 1.0;
    QVgetModelDouParameter(m, QV_DPARAM_OBJPRINTMUL, &mul);
    bb_log_format(m, first_line, r->MIPobjval * mul);
    bb_log_format(m, "\nInfeasibility of solution        : %2.1e", pfeas);
    bb_log_format(m, "\nInteger infeasibility of solution: %2.1e\n\n", intfeas);
  }
}

}  // namespace

int bnbsolve_adopt_current_solution(QuorvModel* m, double sense, int32_t* adopted,
                                    int32_t print_level) {
  *adopted = 0;
  MipSolution* r = m->mipsol;
  if (r == nullptr || r->x == nullptr ||
      (r->MIPstatus != QV_STATUS_FEASIBLE && r->MIPstatus != QV_STATUS_GLOBAL_OPTIMUM))
    return 0;
  clear_record_results(r);
  double pfeas = 0, intfeas = 0;
  if (!point_acceptable(m, sense, std::min(10000.0 * m->MIPPam->feasTol, 0.001), &pfeas,
                        &intfeas))
    return 0;
  adopt(m, pfeas, intfeas, adopted, print_level,
        "\nObjvalue                         : %e  (current solution)");
  return 0;
}

int bnbsolve_adopt_start_point(QuorvModel* m, double sense, int32_t* adopted,
                               int32_t print_level) {
  *adopted = 0;
  MipSolution* r = m->mipsol;
  if (r == nullptr || r->x == nullptr || m->startPoint == nullptr) return 0;
  const size_t n = static_cast<size_t>(m->numCols);
  std::vector<double> earlier;
  double earlier_obj = 0.0;
  const bool had = r->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM ||
                   r->MIPstatus == QV_STATUS_FEASIBLE || r->MIPstatus == QV_STATUS_LOCAL_OPTIMUM;
  try {
    if (had) earlier.assign(r->x, r->x + n);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  earlier_obj = r->MIPobjval;
  const int32_t earlier_status = r->MIPstatus;
  std::copy(m->startPoint, m->startPoint + n, r->x);
  int32_t errs = 0;
  r->MIPobjval = QVcalObjective(m, r->x, &errs);
  double pfeas = 0, intfeas = 0;
  double nlp_feas = 0.0;
  QVgetModelDouParameter(m, QV_DPARAM_NLP_FEASTOL, &nlp_feas);
  const bool ok = errs == 0 &&
                  point_acceptable(m, sense, std::min(nlp_feas, 0.001), &pfeas, &intfeas) &&
                  (!had || sense * r->MIPobjval < sense * earlier_obj);
  if (ok) {
    adopt(m, pfeas, intfeas, adopted, print_level,
          "\nObjvalue                         : %e  (startpoint)");
    return 0;
  }
  if (had) {
    std::copy(earlier.begin(), earlier.end(), r->x);
    r->MIPobjval = earlier_obj;
  }
  r->MIPstatus = earlier_status;
  return 0;
}

void bnbsolve_set_presolve_hook(BnbPresolveFn fn) { g_presolve_hook = fn; }

BnbPresolveFn bnbsolve_presolve_fn() { return presolve_fn(); }

int32_t bnbsolve_presolve_level(const QuorvModel* model, int32_t level) {
  return model->lnzIntsAdded > 0 ? 0 : level;
}

namespace {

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
  explicit MipSolve(QuorvModel* m) : model_(m), sets_(m) {}
  int run(int* status);

 private:
  void log(const char* text) {
    if (print_level_ >= 1 && model_->logDispatch != nullptr) bb_log_text(model_, text);
  }
  template <typename... A>
  void logf(const char* fmt, A... args) {
    if (print_level_ >= 1 && model_->logDispatch != nullptr) bb_log_format(model_, fmt, args...);
  }
  // The phases of a solve, in the order run() calls them.
  void prepare(int* status);
  bool start_incumbents(int* status);
  void presolve();
  void state_setup();
  void search();
  int release(int* status);
  void result_messages(const BnbState& s);
  int solved_by_presolve(bool* answered);
  void finish(int* error);

  QuorvModel* model_;
  int32_t print_level_ = 0;
  Timestamp t1_{};
  Timestamp work1_{};  // the work clock at t1_
  LpParamBlock lp_saved_{};
  MipParamBlock mip_saved_{};
  NlpParamBlock nlp_saved_{};
  bool params_saved_ = false;
  // Rows and binaries of the sets and semicontinuous columns, removed on
  // every path.
  SetRowsGuard sets_;
  LpSolution* sol_saved_ = nullptr;
  bool sol_swapped_ = false;
  bool summary_ = false;
  SearchFigures figures_;
  int32_t nip_ = 0;

  // The solve's working data, shared by its phases: the first error, the
  // objective sense, the model's dimensions, a solution known before the
  // search, the presolved model and record, the working model (the
  // presolved one when there is one) and the search state.
  int error = 0;
  Timestamp t0{};
  double sf = 1.0;
  int nvars = 0, ncons = 0, ncones = 0, nz = 0, qcnz = 0, conenz = 0, nlpnz = 0, nlpobjnz = 0;
  bool nonlinear = false;
  PresolveRecord record{};
  bool known = false;
  double known_obj = 0.0;
  QuorvModel* reduced = nullptr;
  // The presolve found the model unbounded exactly when it has a point.
  int32_t unbounded_if_feasible = 0;
  ConflictGraph* graph = nullptr;
  QuorvModel* w = nullptr;
  bool ended = false;
  Timestamp presolve_time{};
  BnbState state{};
  bool state_live = false;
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
  // Checks: a missing or unloaded model and unreadable LP data are
  // answered before anything is changed.
  qv_srand(1);
  const TimerWorkScope work;
  t0 = timer_now();
  if (m == nullptr) return QVERR_NULL_POINTER;
  if (m->loadState == 13) return QVERR_NOT_LOADED;
  int sense = 0;
  if (QVgetLPData(m, &sense, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr) != 0)
    return QVERR_INTERNAL;
  sf = sense == -1 ? -1.0 : 1.0;
  prepare(status);
  if (start_incumbents(status)) return error;
  presolve();
  state_setup();
  search();
  return release(status);
}

// Preparation: the MIP record's cached duals and basis dropped, the
// parameters and the LP solution record put aside until the end, the
// dimensions and tolerances read, forms the search cannot take refused, and
// the integers counted.
void MipSolve::prepare(int* status) {
  QuorvModel* m = model_;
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
  work1_ = timer_work_now();
  if (status != nullptr) *status = QV_STATUS_UNKNOWN;
  QVfreeSolverMemory(m);
  lp_saved_ = *m->LPPam;
  mip_saved_ = *m->MIPPam;
  nlp_saved_ = *m->NLPPam;
  params_saved_ = true;
  print_level_ = int_param(m, QV_IPARAM_MIP_PRINTLEVEL);
  QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, 0);
  QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IUSOL, 0);

  sol_saved_ = m->sol;
  m->sol = nullptr;
  sol_swapped_ = true;
  error = model_ensure_solution(m);

  if (error == 0)
    error = QVgetDimensions(m, &nvars, &ncons, &ncones, &nz, &qcnz, &conenz, &nlpnz, &nlpobjnz,
                            nullptr, nullptr, nullptr);
  nonlinear = qcnz > 0 || nlpnz > 0 || nlpobjnz > 0;
  if (error == 0) {
    double feas = dou_param(m, QV_DPARAM_SOLVER_FEASTOL);
    if (nonlinear) feas = std::min(feas, dou_param(m, QV_DPARAM_NLP_FEASTOL));
    m->MIPPam->feasTol = feas;
    m->LPPam->mipActive = 1;
  }
  if (error == 0 && (m->numSets > 0 || m->numSemiCont > 0)) {
    // Sets and semicontinuous columns become rows and binaries.
    error = sets_.insert();
    if (error == 0)
      error = QVgetDimensions(m, &nvars, &ncons, &ncones, &nz, &qcnz, &conenz, &nlpnz, &nlpobjnz,
                              nullptr, nullptr, nullptr);
  }
  if (error == 0) {
    nip_ = bbipdata_count_integers(m);
    if (nip_ < 0) error = QVERR_INTERNAL;
  }
}

// Start incumbents: a solution the model already carries, or its start point,
// becomes the first incumbent; then the decomposition solves. True when the
// decomposition solved the model: the solve is over.
bool MipSolve::start_incumbents(int* status) {
  QuorvModel* m = model_;
  if (error == 0) {
    int32_t adopted = 0;
    if (m->mipsol != nullptr)
      bnbsolve_adopt_current_solution(m, sf, &adopted, print_level_);
    else
      error = model_ensure_mip_solution(m);
  }
  if (error == 0 && m->startPoint != nullptr) {
    int32_t adopted = 0;
    error = bnbsolve_adopt_start_point(m, sf, &adopted, print_level_);
  }
  if (error == 0 && m->mipsol->MIPstatus != QV_STATUS_FEASIBLE) {
    // Whatever else the record says belongs to an earlier solve.
    m->mipsol->MIPstatus = QV_STATUS_UNKNOWN;
  }
  if (error == 0) {
    // The decomposition solves say whether they took the model: a status
    // left by an adopted point is no sign that they did.
    int handled = 0;
    const int type = int_param(m, QV_IPARAM_DECOMPOSITION_TYPE);
    if (type == 2) error = bnbdec_solve_by_blocks(m, type, &handled);
    if (type == 3) error = bnbdec_solve_with_linking_rows(m, type);
    if (error == 0 && handled != 0 && m->mipsol->MIPstatus != QV_STATUS_UNKNOWN) {
      finish(&error);
      if (status != nullptr) *status = m->mipsol->MIPstatus;
      return true;
    }
  }
  return false;
}

// Presolve: the MIP presolve and its outcome.
void MipSolve::presolve() {
  QuorvModel* m = model_;
  w = m;  // the working model
  if (error == 0) {
    const int32_t prelevel = bnbsolve_presolve_level(m, int_param(m, QV_IPARAM_MIP_PRELEVEL));
    const int32_t timlim = int_param(m, QV_IPARAM_MIP_TIMLIM);
    const int32_t pre_time = timlim < 0 ? -1 : std::max(timlim / 2, 1);
    if (m->mipsol->MIPstatus == QV_STATUS_FEASIBLE) {
      known = true;
      known_obj = m->mipsol->MIPobjval;
    }
    const unsigned unip = static_cast<unsigned>(nip_);
    if (prelevel == 0) {
      logf("\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", ncons, nvars, nz, unip);
      log("\n");
    } else {
      const bool nl_line = !(ncones > 0) && (qcnz + nlpnz + nlpobjnz) > 0;
      if (ncones > 0)
        logf("\nOri. size (m, n, c, nz,  nip): %6d, %6d, , %6u, %8d,  %6u\n", ncons, nvars,
             static_cast<unsigned>(ncones), nz, unip);
      else if (nl_line)
        logf("\nOri. size (m, n, nz, nlpnz,  nip): %6d, %6d, %8d, %6d,  %6u\n", ncons, nvars, nz,
             qcnz + nlpnz + nlpobjnz, unip);
      else
        logf("\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", ncons, nvars, nz, unip);
      m->mipsol->newIpSol = 10;
      int32_t pstatus = 0;
      MippreArgs args{};
      args.model = m;
      args.child = &reduced;
      args.record = &record;
      args.level = prelevel;
      args.fill = int_param(m, QV_IPARAM_MIP_PRE_ELIM_FILL);
      args.printLevel = int_param(m, QV_IPARAM_MIP_PREPRINTLEVEL);
      args.timeLimit = pre_time;
      args.status = &pstatus;
      args.cutoffFlag = m->MIPPam->useCutoffObj;
      args.cutoff = m->MIPPam->cutoffObj;
      args.parentGraph = nullptr;
      args.graphOut = &graph;
      args.topLevel = 1;
      args.incumbentPrint = 1;
      args.unboundedIfFeasible = &unbounded_if_feasible;
      if (error == 0) error = presolve_fn()(args);
      m->mipsol->newIpSol = 0;
      if (m->mipsol->MIPstatus == QV_STATUS_FEASIBLE && !known) {
        known = true;
        known_obj = m->mipsol->MIPobjval;
      }
      if (error == 0 && pstatus == 1 && reduced != nullptr) {
        w = reduced;
        int rn = 0, rm = 0, rc = 0, rnz = 0, rqc = 0, rnl = 0, rnlobj = 0;
        QVgetDimensions(w, &rn, &rm, &rc, &rnz, &rqc, nullptr, &rnl, &rnlobj, nullptr, nullptr,
                        nullptr);
        nip_ = bbipdata_count_integers(w);
        if (rc > 0)
          logf("New  size (m, n, c, nz,  nip): %6u, %6u, %6u, %8u,  %6d\n",
               static_cast<unsigned>(rm), static_cast<unsigned>(rn), static_cast<unsigned>(rc),
               static_cast<unsigned>(rnz), nip_);
        else if (nl_line)
          logf("\nNew. size (m, n, nz, nlpnz,  nip): %6d, %6d, %8d, %6d,  %6u\n", rm, rn, rnz,
               rqc + rnl + rnlobj, static_cast<unsigned>(nip_));
        else
          logf("New  size (m, n, nz,  nip): %6u, %6u, %8u,  %6d\n", static_cast<unsigned>(rm),
               static_cast<unsigned>(rn), static_cast<unsigned>(rnz), nip_);
      } else {
        if (reduced != nullptr) QVdeleteModel(&reduced);
        log("\n");
        if (error == 0) {
          switch (pstatus) {
            case -1:
              if (known) {
                log("Model solved to optimality in MIP presolve.\n");
              } else {
                log("Problem found infeasible in MIP presolving.\n");
                m->mipsol->MIPstatus = bandb_linearized_beyond_precision(m, m->MIPPam)
                                           ? QV_STATUS_UNKNOWN
                                           : QV_STATUS_INFEASIBLE;
              }
              ended = true;
              break;
            case -2:
              log("Problem found unbounded in MIP presolving.\n");
              m->mipsol->MIPstatus = QV_STATUS_UNBOUNDED;
              ended = true;
              break;
            case -3:
              log("Problem found to have numerical errors.\n");
              m->mipsol->MIPstatus = QV_STATUS_SOLVER_ERROR;
              ended = true;
              break;
            case 3: log("Model solved to optimality in MIP presolve.\n"); break;
            default: break;
          }
        }
      }
      if (error == 0 && !ended) {
        logf("\nTime Consumed in probing: %.2f (sec.)\n",
             timer_hundredths(timer_diff(timer_now(), t1_)) / 100.0);
        log("\n");
        if (reduced != nullptr || pstatus == 3) m->mipsol->startTime = t0;
        if (pstatus == 3) {
          bool answered = true;
          error = solved_by_presolve(&answered);
          ended = answered || error != 0;
        }
      }
    }
  }
  presolve_time = timer_diff(timer_work_now(), work1_);
}

// Search state: set up from the (reduced) model.
void MipSolve::state_setup() {
  QuorvModel* m = model_;
  if (error == 0 && !ended) {
    if (reduced != nullptr && known) {
      error = model_ensure_mip_solution(w);
      if (error == 0) {
        w->mipsol->MIPstatus = QV_STATUS_FEASIBLE;
        w->mipsol->MIPobjval = known_obj;
      }
    }
  }
  if (error == 0 && !ended) {
    state_live = true;
    error = bandb_state_init(&state, w, reduced != nullptr ? m : nullptr, m->MIPPam, t1_,
                             print_level_, 0, presolve_time, graph);
    graph = nullptr;  // the state owns it now
    if (error != 0) {
      bandb_state_free(&state);
      state_live = false;
    }
  }
  if (error == 0 && !ended) {
    for (QuorvModel* r : {w, reduced != nullptr ? m : nullptr}) {
      if (r == nullptr) continue;
      MipSolution* mip = r->mipsol;
      mip->printLevel = print_level_;
      mip->startTime = t0;
      mip->rdCons = state.lp.nrows;
      mip->rdVars = state.lp.ncols;
      mip->rdNonz = state.lp.nnz;
      mip->rdInt = state.ip.nint;
      mip->bestbound = state.best_bound * state.lp.sense_mult;
    }
    state.presolve = &record;
    if (known) state.bound_limit = sf * known_obj;
    const int32_t timlim = int_param(m, QV_IPARAM_MIP_TIMLIM);
    if (timlim >= 0) {
      const int answer = runctl_check_progress(w, t1_, timlim, 5, 1);
      if (answer > 0) error = QVERR_TIME_LIMIT;
      if (answer < 0) error = QVERR_INTERRUPT;
    }
  }
}

// Search: bandb_solve and its outcome mapped back onto the model.
void MipSolve::search() {
  QuorvModel* m = model_;
  if (error == 0 && !ended) {
    const int32_t heu = int_param(m, QV_IPARAM_MIP_HEULEVEL);
    const bool quiet = state.ip.nint > 0 || print_level_ == 0;
    QVsetModelIntParameter(w, QV_IPARAM_NLP_PRINTLEVEL, quiet ? 0 : 1);
    if (w != m) QVsetModelIntParameter(m, QV_IPARAM_NLP_PRINTLEVEL, quiet ? 0 : 1);
    if (!quiet && !nonlinear) QVsetModelIntParameter(w, QV_IPARAM_LP_PRINTLEVEL, 1);
    w->mipsol->heuLevel = 2 * heu;
    w->mipsol->heuSubsolves = 0;
    w->mipsol->heuSubsolveLimit = 2 * heu;
    error = bandb_solve(&state, 1);
    if (error == QVERR_ITER_LIMIT) state.stop_reason = BNB_STOP_ITERATIONS;

    MipSolution* wmip = w->mipsol;
    MipSolution* mip = m->mipsol;
    if (reduced != nullptr) {
      mip->bestbound = wmip->bestbound;
      mip->LP_count = wmip->LP_count;
      mip->Branch_count = wmip->Branch_count;
      mip->activeNodes = wmip->activeNodes;
      mip->sim_iter = wmip->sim_iter;
      mip->bar_iter = wmip->bar_iter;
      mip->nlp_iter = wmip->nlp_iter;
      mip->opttime = wmip->opttime;
      mip->heutime = wmip->heutime;
      mip->incumbentCount = wmip->incumbentCount;
      mip->lastBranchStatus = wmip->lastBranchStatus;
      mip->lastBranchObj = wmip->lastBranchObj;
      std::memcpy(mip->cutCounts, wmip->cutCounts, sizeof(mip->cutCounts));
      mip->cutPassCount = wmip->cutPassCount;
      mip->lastLpType = wmip->lastLpType;
      mip->rdCons = wmip->rdCons;
      mip->rdVars = wmip->rdVars;
      mip->rdNonz = wmip->rdNonz;
      mip->rdInt = wmip->rdInt;
    }
    if (wmip->MIPstatus == QV_STATUS_GLOBAL_OPTIMUM && wmip->localFlag)
      wmip->MIPstatus = QV_STATUS_LOCAL_OPTIMUM;
    if (state.stop_reason == BNB_STOP_ROOT_METHOD) error = QVERR_SOLVER_TYPE;
    if (state.stop_reason == BNB_STOP_ROOT_FAILED || state.stop_reason == BNB_STOP_NOT_CONVEX) {
      error = state.stop_reason == BNB_STOP_ROOT_FAILED ? QVERR_NUMERIC : QVERR_NOT_CONVEX;
      state.stop_reason = BNB_STOP_UNFINISHED;
      mip->MIPstatus = QV_STATUS_UNKNOWN;
      wmip->MIPstatus = QV_STATUS_UNKNOWN;
    }
    summary_ = true;
    // A linearized model whose big-M dwarfs its delta: the search's verdicts
    // of optimality and infeasibility rest on tolerances it cannot keep.
    const bool beyond_precision = bandb_linearized_beyond_precision(m, m->MIPPam);
    if (state.stop_reason == BNB_STOP_TIME) error = QVERR_TIME_LIMIT;
    if (state.stop_reason == BNB_STOP_ITERATIONS) {
      error = QVERR_ITER_LIMIT;
      summary_ = false;
    }
    if (state.stop_reason == BNB_STOP_ROOT_METHOD) summary_ = false;

    // A known solution that the search did not beat is the answer.
    bool known_standing = false;
    if (known && state.status != BNB_HAS_INCUMBENT && state.status != BNB_OPTIMAL &&
        state.status != BNB_STOPPED) {
      known_standing = true;
      if (state.status < 0)  // stopped without an incumbent
        state.status = BNB_STOPPED;
      else if (state.status == BNB_NOTHING_KNOWN)
        state.status = BNB_HAS_INCUMBENT;
      else if (state.status == BNB_INFEASIBLE)
        state.status = BNB_OPTIMAL;
      state.incumbent_obj = known_obj;
    }

    if (reduced != nullptr) mip->localFlag = wmip->localFlag;
    result_messages(state);
    QVfreeSolverMemory(w);
    const int32_t s = state.status;
    if (s == 3 || s == 4 || s == 5) {
      // The point is mapped back once, here.
      int perr = 0;
      if (known_standing) {
        if (reduced != nullptr)
          QVdeleteModel(&reduced);
        else
          mippre_postsolve_point(&record, nullptr, mip->x, nullptr, &perr);
        mip->MIPobjval = known_obj;
      } else if (reduced != nullptr) {
        mippre_postsolve_point(&record, nullptr, mip->x, wmip->x, &perr);
        mip->MIPstatus = wmip->MIPstatus;
        mip->MIPobjval = wmip->MIPobjval;
        QVdeleteModel(&reduced);
      } else {
        mippre_postsolve_point(&record, nullptr, mip->x, nullptr, &perr);
      }
      double pfeas = 0, intfeas = 0;
      bool passes = false;
      if (mippre_solution_infeasibilities(m, mip->x, &pfeas, &intfeas, &mip->MIPobjval) == 0) {
        mip->PFEAS = pfeas;
        mip->INTFEAS = intfeas;
        logf("\nInfeasibility of solution: %2.1e", pfeas);
        logf("\nInteger infeasibility of solution: %2.1e\n\n", intfeas);
        passes = bandb_point_within(pfeas, intfeas, m->MIPPam->feasTol, m->MIPPam->intTol) &&
                 bandb_linearized_point_ok(m, mip->x, bandb_linearized_delta(m, m->MIPPam), pfeas);
      }
      // A point that breaks the user's model is no answer, whatever the
      // search believed of it.
      if (!passes) {
        if (print_level_ >= 2) log("Final point refused: it breaks the model.\n");
        mip->MIPstatus = QV_STATUS_UNKNOWN;
      } else if (s == 3 || beyond_precision) {
        mip->MIPstatus = QV_STATUS_FEASIBLE;
      } else {
        mip->MIPstatus = mip->localFlag ? QV_STATUS_LOCAL_OPTIMUM : QV_STATUS_GLOBAL_OPTIMUM;
      }
    } else {
      if (reduced != nullptr) QVdeleteModel(&reduced);
      if (s == 2) mip->MIPstatus = beyond_precision ? QV_STATUS_UNKNOWN : QV_STATUS_INFEASIBLE;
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
}

// Release: the state, once the summary's figures are kept, and what else
// the solve holds; then the closing steps every path runs.
int MipSolve::release(int* status) {
  QuorvModel* m = model_;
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
  // Release: what the solve still holds.
  bnbgraph_free(&graph);
  if (reduced != nullptr) QVdeleteModel(&reduced);
  // The bounds a bounds-only presolve wrote into the user's model go back
  // only now: freeing the search state above writes the search's root
  // bounds (the presolved ones) into the model it searched.
  const int given_back = mippre_give_bounds_back(&record, m);
  if (error == 0) error = given_back;
  mippresl_free_record(&record);
  if (error == 0 && unbounded_if_feasible != 0 && m->mipsol != nullptr) {
    // A point of the rest of the model proves it unbounded; without one
    // (infeasible, or no answer) the search's verdict stands.
    const int32_t s = m->mipsol->MIPstatus;
    if (s == QV_STATUS_GLOBAL_OPTIMUM || s == QV_STATUS_OPTIMUM || s == QV_STATUS_FEASIBLE ||
        s == QV_STATUS_LOCAL_OPTIMUM) {
      log("Problem found unbounded in MIP presolving.\n");
      m->mipsol->MIPstatus = QV_STATUS_UNBOUNDED;
    }
  }
  finish(&error);
  if (status != nullptr && m->mipsol != nullptr) *status = m->mipsol->MIPstatus;
  return error;
}

// Solved by presolve: the presolve solved the model; its point, mapped back, is the
// answer unless a known solution is better. A point that the user's model
// refuses is no answer at all: the search then runs on the user's model as
// when the presolve built nothing (*answered false), with a known point
// only when it holds.
int MipSolve::solved_by_presolve(bool* answered) {
  QuorvModel* m = model_;
  MipSolution* mip = m->mipsol;
  const int32_t n = m->numCols;
  std::vector<double> point;
  try {
    point.assign(static_cast<size_t>(n) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  mippre_postsolve_point(&record, nullptr, point.data(), nullptr, nullptr);
  double pfeas = 0, intfeas = 0, obj = 0;
  const bool point_holds =
      mippre_solution_infeasibilities(m, point.data(), &pfeas, &intfeas, nullptr) == 0 &&
      bandb_point_within(pfeas, intfeas, m->MIPPam->feasTol, m->MIPPam->intTol);
  int32_t errs = 0;
  if (point_holds) obj = QVcalObjective(m, point.data(), &errs);
  if (!point_holds || errs != 0) {
    if (known && !(mippre_solution_infeasibilities(m, mip->x, &pfeas, &intfeas, &mip->MIPobjval) ==
                       0 &&
                   bandb_point_within(pfeas, intfeas, m->MIPPam->feasTol, m->MIPPam->intTol))) {
      known = false;
      mip->MIPstatus = QV_STATUS_UNKNOWN;
    }
    const int given_back = mippre_give_bounds_back(&record, m);
    mippresl_free_record(&record);
    bnbgraph_free(&graph);
    *answered = false;
    return given_back;
  }
  if (!(known && sf * known_obj < sf * obj)) {
    std::copy(point.begin(), point.begin() + n, mip->x);
    mip->MIPobjval = obj;
  }
  mip->MIPstatus = QV_STATUS_GLOBAL_OPTIMUM;
  mip->bestbound = mip->MIPobjval;
  mippresl_free_record(&record);
  mip->rdCons = mip->rdVars = mip->rdNonz = mip->rdInt = 0;
  pfeas = intfeas = 0;
  bool passes = false;
  if (mippre_solution_infeasibilities(m, mip->x, &pfeas, &intfeas, &mip->MIPobjval) == 0) {
    mip->PFEAS = pfeas;
    mip->INTFEAS = intfeas;
    logf("\nInfeasibility of solution: %2.1e", pfeas);
    logf("\nInteger infeasibility of solution: %2.1e\n\n", intfeas);
    passes = bandb_point_within(pfeas, intfeas, m->MIPPam->feasTol, m->MIPPam->intTol);
  }
  // A point that breaks the user's model is no answer.
  if (!passes) {
    if (print_level_ >= 2) log("Final point refused: it breaks the model.\n");
    mip->MIPstatus = QV_STATUS_UNKNOWN;
    return 0;
  }
  if (m->mipCallback != nullptr)
    m->mipCallback(m, m->mipCallbackData, mip->MIPobjval, mip->x);
  logf("Optimal obj value found in MIP presolve=%e \n\n",
       mip->MIPobjval * dou_param(m, QV_DPARAM_OBJPRINTMUL));
  return 0;
}

// Steps that every path after the preparation runs.
void MipSolve::finish(int* error) {
  QuorvModel* m = model_;
  const int removed = sets_.remove();
  if (*error == 0) *error = removed;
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
    if (*error == QVERR_NO_MEMORY || *error == QVERR_INTERNAL || *error == QVERR_ITER_LIMIT ||
        *error == QVERR_TIME_LIMIT || *error == QVERR_INTERRUPT) {
      if (*error == QVERR_TIME_LIMIT && figures_.lsol_state == 2)
        bb_log_text(m, "Stopped due to time limit from last MIP sol.\n");
      if (int_param(m, QV_IPARAM_MIP_SOLVERTYPE) == 2 && *error == QVERR_INTERNAL) {
        bb_log_text(m, "Enumeration solver error. \n");
        bb_log_text(m, "\n");
      } else {
        bb_log_text(m, text);
        bb_log_text(m, "\n");
      }
    }
  }
  // The global solver and the infeasibility analyses report progress of
  // their own around this solve.
  const bool in_global = m->GOPPam != nullptr && m->GOPPam->in_gop != 0;
  const bool in_analysis = (m->iisResult != nullptr && m->iisResult->searchRunning != 0) ||
                           (m->iusResult != nullptr && m->iusResult->searchRunning != 0);
  if (!in_global && !in_analysis) runctl_check_progress(m, t1_, -1, 11, 1);
  fp_clear_flags();
}

}  // namespace

int bnbsolve_run(QuorvModel* model, int* status) {
  MipSolve solve(model);
  return solve.run(status);
}
