// The barrier link: an LP model into a kit task and the kit's solutions
// back into the model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "clib/base/basis_io.h"
#include "clib/base/callback.h"
#include "clib/base/env.h"
#include "clib/base/model_numbers.h"
#include "clib/base/timer.h"
#include "clib/base/spx_params.h"
#include "clib/base/qverr.h"
#include "clib/dazor/derov4.h"
#include "clib/dazor/msk_task.h"
#include "clib/load/stacks.h"
#include "quorv.h"

namespace {

// The library answers a barrier without a kit environment with this code.
constexpr int kNoKitEnvironment = 2002;
// Responses from here up are terminations; all but the listed ones are
// warnings.
constexpr int kFirstTermination = 3999;
constexpr int kTrmUserBreak = 4007;
// Kit optimizer choices.
constexpr int kOptimizerFree = 0;
constexpr int kOptimizerIntpnt = 1;
constexpr int kOptimizerConic = 2;
constexpr int kOptimizerPrimalSimplex = 3;

struct LinkState {
  QuorvModel* m;
  KitTask* task = nullptr;
  Derov4CallbackRecord record{};
  int result = 0;
};

// Applies the kit's response rule: true when the solve goes on; otherwise
// the solve's result is set.
bool goes_on(LinkState* s, int r) {
  if (r == MSK_RES_OK) return true;
  QuorvModel* m = s->m;
  // The iteration limit and the stall are answered by the error map like
  // every error; as warnings they would leave an unknown solution behind.
  if (r < kFirstTermination || r == MSK_RES_TRM_MAX_ITERATIONS || r == MSK_RES_TRM_STALL) {
    int code = derov4_map_error(r);
    if (code == QVERR_NO_MEMORY) m->lastError = QVERR_NO_MEMORY;
    if (code == 0) {
      // A response the map does not know is a failure of the solver, not a
      // success without a solution.
      code = QVERR_INTERNAL;
      if (m->sol != nullptr) m->sol->model_status = QV_STATUS_SOLVER_ERROR;
    }
    s->result = code;
    return false;
  }
  if (r == MSK_RES_TRM_MAX_TIME) {
    // The kit's own limit is the model's: it ends as the progress
    // function's time stop does.
    s->record.stop = 1;
    s->result = QVERR_TIME_LIMIT;
    return false;
  }
  if (r == MSK_RES_TRM_USER_CALLBACK || r == kTrmUserBreak) {
    m->lastError = QVERR_INTERRUPT;
    s->result = QVERR_INTERRUPT;
    return false;
  }
  return true;
}

// The bound beyond which a column's side is open, as in the simplex
// (QV_DPARAM_LP_BNDINF): a finite 1e20 is how the engine writes an open side,
// and as a bound it would put the interior point's bound slacks some twenty
// orders of magnitude from the rest of the problem.
double bound_infinity(const QuorvModel* m) {
  const double b = m->LPPam != nullptr ? m->LPPam->bndInf : MODEL_NUMBER_INFINITY;
  return b > 0.0 ? std::min(b, MODEL_NUMBER_INFINITY) : MODEL_NUMBER_INFINITY;
}

int column_key(double l, double u, double inf) {
  if (l <= -inf && u >= inf) return KIT_BK_FR;
  if (l <= -inf) return KIT_BK_UP;
  if (u >= inf) return KIT_BK_LO;
  if (l == u) return KIT_BK_FX;
  return KIT_BK_RA;
}

bool has_qc(const QuorvModel* m) { return m->numQcNonzeros > 0; }
bool has_cones(const QuorvModel* m) { return m->numCones > 0; }

void put_int(KitTask* t, const char* name, int v) { (void)MSK_putnaintparam(t, name, v); }
void put_dou(KitTask* t, const char* name, double v) { (void)MSK_putnadouparam(t, name, v); }

// Steps up to the optimization: settings, callbacks, streams and the LP.
bool set_up(LinkState* s, int printLevel, int presolveLevel, std::vector<int>* ikeys,
            int* optimizer) {
  QuorvModel* m = s->m;
  KitTask* t = s->task;
  const LpParamBlock* p = m->LPPam;
  const bool ipmSol = p->ipmSol != 0;
  const bool inner = p->flagInnerNlp != 0;
  const bool mip = p->mipActive != 0;
  if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_LOG_INTPNT", 0))) return false;
  if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_LOG_SIM", 0))) return false;
  if (!goes_on(s, MSK_putcallbackfunc(t, derov4_progress_callback, &s->record))) return false;
  if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_CHECK_CTRL_C", 0))) return false;
  if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_INTPNT_MAX_ITERATIONS", 1000))) return false;
  if (!goes_on(s, MSK_putnadouparam(t, "MSK_DPAR_INTPNT_TOL_REL_GAP", p->optTol / 10.0)))
    return false;
  put_dou(t, "MSK_DPAR_BASIS_TOL_S", p->optTol);
  if (ipmSol) {
    put_dou(t, "MSK_DPAR_INTPNT_TOL_PFEAS", 1e-8);
    put_dou(t, "MSK_DPAR_INTPNT_TOL_DFEAS", 1e-8);
  }
  if (p->barFeasScale > 0.0 && p->barFeasScale < 1.0)
    put_dou(t, "MSK_DPAR_INTPNT_TOL_PFEAS", 1e-8 * p->barFeasScale);
  if (!goes_on(s, MSK_putnadouparam(t, "MSK_DPAR_BASIS_TOL_S", inner ? 1e-6 : p->optTol)))
    return false;
  if (!goes_on(s, MSK_putnadouparam(t, "MSK_DPAR_BASIS_TOL_X", p->feasTol))) return false;

  // The kit's presolve.
  const bool nonlinear = has_cones(m) || has_qc(m);
  if (p->iuSol > 0 || presolveLevel == 0) {
    if ((!nonlinear && !mip) || inner) {
      if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_PRESOLVE_USE", 0))) return false;
    } else if (!((presolveLevel & 0x400) != 0 || (nonlinear && (presolveLevel & 0x10) != 0) ||
                 (mip && !inner))) {
      if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_PRESOLVE_ELIMINATOR_USE", 0))) return false;
    }
  } else if (!((presolveLevel & 0x400) != 0 || (nonlinear && (presolveLevel & 0x10) != 0) ||
               (mip && !inner))) {
    if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_PRESOLVE_ELIMINATOR_USE", 0))) return false;
  }
  const int form = p->probToSolve == 1 ? 1 : p->probToSolve == 2 ? 2 : 0;
  if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_INTPNT_SOLVE_FORM", form))) return false;
  if (!goes_on(s, MSK_putexitfunc(t, derov4_exit_handler, m))) return false;

  if (printLevel > 0) {
    (void)MSK_linkfunctotaskstream(t, 1, m, callback_kit_stream);
    (void)MSK_linkfunctotaskstream(t, 2, m, callback_kit_stream);
    put_int(t, "MSK_IPAR_LOG_INTPNT", 10);
    put_int(t, "MSK_IPAR_LOG_BI", 10);
    put_int(t, "MSK_IPAR_LOG_SIM", 10);
  } else {
    put_int(t, "MSK_IPAR_LOG_INTPNT", 0);
    (void)MSK_linkfunctoenvstream(m->env->kitEnv, 1, nullptr, nullptr);
    (void)MSK_linkfunctoenvstream(m->env->kitEnv, 2, nullptr, nullptr);
    put_int(t, "MSK_IPAR_LOG_BI", 0);
    put_int(t, "MSK_IPAR_LOG_SIM", 0);
  }

  // How often the kit calls back, in seconds.
  const int32_t timeLimit = p->timeLimit;
  const double freq = p->callbackFreq;
  if (timeLimit >= 0 || freq >= 0.0) {
    double f = timeLimit > 3000 ? 60.0 : timeLimit > 100 ? 10.0 : timeLimit > 10 ? 3.0 : 1.0;
    if (m->callback != nullptr && std::max(freq, 1.0) < f) f = std::max(freq, 1.0);
    put_dou(t, "MSK_DPAR_CALLBACK_FREQ", f);
  }
  // The progress function may come seconds apart: the kit gets the time
  // left of the model's limit as its own, counted from the solve's start.
  if (timeLimit >= 0) {
    double left = timeLimit;
    if (m->sol != nullptr) {
      const Timestamp spent = timer_diff(timer_now(), m->sol->startTime);
      left -= spent.seconds + spent.milliseconds / 1000.0;
    }
    put_dou(t, "MSK_DPAR_OPTIMIZER_MAX_TIME", std::max(0.0, left));
  }

  // The LP: column ends, then the bound keys of columns and rows.
  const int32_t rows = m->numRows;
  const int32_t cols = m->numCols;
  ikeys->assign(2 * static_cast<size_t>(cols) + rows, 0);
  std::vector<double> rowLo(rows), rowUp(rows);
  std::vector<int>& k = *ikeys;
  const double inf = bound_infinity(m);
  for (int32_t j = 0; j < cols; ++j) {
    k[j] = m->colStart[j] + m->colLen[j];
    k[cols + j] = column_key(m->lower[j], m->upper[j], inf);
  }
  for (int32_t i = 0; i < rows; ++i) {
    const double b = m->rhs[i];
    int key;
    switch (m->rowTypes[i]) {
      case 'G': key = KIT_BK_LO; rowLo[i] = b; rowUp[i] = MODEL_NUMBER_INFINITY; break;
      case 'L': key = KIT_BK_UP; rowLo[i] = -MODEL_NUMBER_INFINITY; rowUp[i] = b; break;
      case 'E': key = KIT_BK_FX; rowLo[i] = b; rowUp[i] = b; break;
      default:
        key = KIT_BK_FR;
        rowLo[i] = -MODEL_NUMBER_INFINITY;
        rowUp[i] = MODEL_NUMBER_INFINITY;
        break;
    }
    k[2 * cols + i] = key;
  }
  if (!goes_on(s, MSK_inputdata(t, rows, cols, rows, cols, m->objCoef, m->objConst, m->colStart,
                                k.data(), m->rowIndex, m->aValues, k.data() + 2 * cols,
                                rowLo.data(), rowUp.data(), k.data() + cols, m->lower,
                                m->upper)))
    return false;

  if (has_cones(m)) {
    // Cones go in one by one; quadratic terms are then not passed.
    if (!goes_on(s, MSK_putmaxnumcone(t, m->numCones))) return false;
    for (int32_t k = 0; k < m->numCones; ++k) {
      const int type = m->coneTypes[k] == 'Q' ? 0 : 1;
      if (!goes_on(s, MSK_appendcone(t, type, 0.0, m->coneLen[k], m->coneCols + m->coneStart[k])))
        return false;
    }
  } else if (has_qc(m)) {
    if (!goes_on(s, MSK_putmaxnumqnz(t, m->numQcNonzeros))) return false;
    int32_t first = 0;
    if (m->numQcRows > 0 && m->qcRowIndex[0] < 0) {
      first = m->qcRowLen[0];
      if (!goes_on(s, MSK_putqobj(t, first, m->qcCol1, m->qcCol2, m->qcCoef))) return false;
    }
    // A failed load of the rows' terms would leave them out of the solve.
    if (!goes_on(s, MSK_putqcon(t, m->numQcNonzeros - first, m->qcRow + first,
                                m->qcCol1 + first, m->qcCol2 + first, m->qcCoef + first)))
      return false;
  }
  // Without quadratic terms the kit identifies a basis.
  if (!has_qc(m) && !goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_INTPNT_BASIS", 1))) return false;
  if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_OBJECTIVE_SENSE", m->objSense == -1 ? 1 : 0)))
    return false;
  int opt = kOptimizerFree;
  if (has_cones(m)) {
    opt = kOptimizerConic;
  } else if (p->barrierSolver == 5) {
    opt = kOptimizerIntpnt;
  } else if (p->barrierSolver == 6 || p->barrierSolver == 7) {
    opt = ipmSol || has_qc(m) ? kOptimizerPrimalSimplex : kOptimizerFree;
  }
  *optimizer = opt;
  if (!goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_OPTIMIZER", opt))) return false;
  if (ipmSol && !goes_on(s, MSK_putnaintparam(t, "MSK_IPAR_INTPNT_BASIS", 0))) return false;
  return true;
}

// The model status and the statuses beside it from the main solution's
// solution status s and problem status p; false when the solve ends (2015).
bool set_statuses(LinkState* st, int s, int p, bool basic) {
  QuorvModel* m = st->m;
  LpSolution* sol = m->sol;
  const LpParamBlock* prm = m->LPPam;
  if (s == 1 || s == 4 || s == 8) {
    sol->model_status = basic ? QV_STATUS_OPTIMUM : QV_STATUS_GLOBAL_OPTIMUM;
    sol->primalStatus = sol->model_status;
    sol->dualStatus = QV_STATUS_GLOBAL_OPTIMUM;
    if (basic) {
      sol->basicStatus = QV_STATUS_OPTIMUM;
      sol->ipmStatus = QV_STATUS_GLOBAL_OPTIMUM;
    }
  } else if (s == 5) {
    sol->model_status = sol->primalStatus = sol->dualStatus = QV_STATUS_INFEASIBLE;
    if (sol->pinfeas <= prm->feasTol) sol->pinfeas = 1.0;
  } else if (s == 6) {
    sol->model_status = sol->primalStatus = QV_STATUS_UNBOUNDED;
    sol->dualStatus = QV_STATUS_INFEASIBLE;
    if (sol->dinfeas <= prm->optTol) sol->dinfeas = 1.0;
  } else if (s == 0 && (p == 4 || p == 6)) {
    sol->model_status = QV_STATUS_INFEASIBLE;
    sol->primalStatus = sol->dualStatus = QV_STATUS_UNKNOWN;
  } else if (s == 0 && p == 5) {
    sol->model_status = QV_STATUS_UNBOUNDED;
    sol->primalStatus = sol->dualStatus = QV_STATUS_UNKNOWN;
  } else if (s == 0 || s == 2 || s == 3 || (s >= 9 && s <= 11)) {
    sol->model_status = QV_STATUS_UNKNOWN;
    sol->primalStatus = s == 2 ? QV_STATUS_FEASIBLE : QV_STATUS_UNKNOWN;
    sol->dualStatus = s == 3 ? QV_STATUS_FEASIBLE : QV_STATUS_UNKNOWN;
    m->lastError = QVERR_NUMERIC;
  } else {
    st->result = QVERR_INTERNAL;
    return false;
  }
  return true;
}

// The status of the interior solution; false for a status the kit does not
// give (the solve ends with 2015).
bool interior_status(LinkState* st, int s, int p) {
  LpSolution* sol = st->m->sol;
  if (s == 1 || s == 4 || s == 8) {
    sol->ipmStatus = QV_STATUS_GLOBAL_OPTIMUM;
  } else if (s == 5) {
    sol->ipmStatus = QV_STATUS_INFEASIBLE;
  } else if (s == 6) {
    sol->ipmStatus = QV_STATUS_UNBOUNDED;
  } else if (s == 2) {
    sol->ipmStatus = QV_STATUS_FEASIBLE;
  } else if (s == 0 || s == 3 || (s >= 9 && s <= 11)) {
    (void)p;
    sol->ipmStatus = QV_STATUS_UNKNOWN;
  } else {
    st->result = QVERR_INTERNAL;
    return false;
  }
  return true;
}

// Turns the kit's status keys into the library's basis and loads it.
bool load_basis(LinkState* st, const std::vector<int>& ikeys) {
  QuorvModel* m = st->m;
  LpSolution* sol = m->sol;
  const double feasTol = m->LPPam->feasTol;
  const int32_t rows = m->numRows;
  const int32_t cols = m->numCols;
  std::vector<int> cstat(cols), rstat(rows);
  int32_t next = 0;
  bool giveUp = false;
  const double inf = bound_infinity(m);
  const bool mustHave = sol->model_status == QV_STATUS_GLOBAL_OPTIMUM ||
                        sol->model_status == QV_STATUS_OPTIMUM ||
                        sol->model_status == QV_STATUS_FEASIBLE;
  for (int32_t j = 0; j < cols && !giveUp; ++j) {
    const bool free = m->lower[j] <= -inf && m->upper[j] >= inf;
    switch (ikeys[cols + j]) {
      case KIT_SK_BAS: cstat[j] = next++; break;
      case KIT_SK_SUPBAS:
        cstat[j] = std::fabs(sol->x[j]) <= 10.0 * feasTol && free ? -3 : -4;
        break;
      case KIT_SK_LOW: cstat[j] = -1; sol->x[j] = m->lower[j]; break;
      case KIT_SK_UPR: cstat[j] = -2; sol->x[j] = m->upper[j]; break;
      case KIT_SK_FIX: cstat[j] = -1; break;
      default: giveUp = true; break;
    }
  }
  for (int32_t i = 0; i < rows && !giveUp; ++i) {
    switch (ikeys[2 * cols + i]) {
      case KIT_SK_BAS: rstat[i] = next++; break;
      case KIT_SK_SUPBAS: rstat[i] = std::fabs(sol->slacks[i]) < feasTol ? -3 : -4; break;
      case KIT_SK_LOW:
      case KIT_SK_UPR:
      case KIT_SK_FIX: rstat[i] = -1; break;
      default: giveUp = true; break;
    }
  }
  // A key the kit does not give is a fault when the basis must exist.
  if (giveUp && mustHave) {
    st->result = QVERR_INTERNAL;
    return false;
  }
  if (giveUp || next != rows) {
    sol->basicStatus = QV_STATUS_UNLOADED;
    // Without a basis the optimum is not a basic one.
    if (sol->model_status == QV_STATUS_OPTIMUM) {
      sol->model_status = QV_STATUS_GLOBAL_OPTIMUM;
      if (sol->primalStatus == QV_STATUS_OPTIMUM) sol->primalStatus = QV_STATUS_GLOBAL_OPTIMUM;
    }
    return true;
  }
  const int32_t keptModel = sol->model_status;
  const int32_t keptPrimal = sol->primalStatus;
  const int32_t keptBasic = sol->basicStatus;
  const int rc = load_install_basis(m, rstat.data(), cstat.data());
  if (rc != QVERR_OK) {
    sol->basicStatus = QV_STATUS_UNLOADED;
    st->result = rc;
    return false;
  }
  if (keptBasic == QV_STATUS_OPTIMUM) sol->basicStatus = QV_STATUS_OPTIMUM;
  sol->model_status = keptModel;
  sol->primalStatus = keptPrimal;
  return true;
}

// Steps from the optimization to the basis.
bool solve_and_read(LinkState* st, int optimizer, std::vector<int>* ikeys) {
  QuorvModel* m = st->m;
  KitTask* t = st->task;
  const LpParamBlock* p = m->LPPam;
  const bool ipmSol = p->ipmSol != 0;
  int r = MSK_optimize(t);
  if (optimizer == kOptimizerPrimalSimplex && p->mipActive != 0) {
    int prosta = 0, solsta = 0;
    (void)MSK_getsolution(t, KIT_SOL_ITR, &prosta, &solsta, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (solsta == 2 || solsta == 3 || (solsta == 0 && prosta != 4 && prosta != 5 && prosta != 6)) {
      put_int(t, "MSK_IPAR_OPTIMIZER", kOptimizerFree);
      r = MSK_optimize(t);
    }
  }
  if (m->sol != nullptr) (void)runctl_check_progress(m, m->sol->startTime, -1, CB_LOC_OPTIMIZE, 1);
  if (!goes_on(st, r)) return false;

  const int rc = model_ensure_solution(m);
  if (rc != QVERR_OK) {
    st->result = rc;
    return false;
  }
  LpSolution* sol = m->sol;
  const int32_t rows = m->numRows;
  const int32_t cols = m->numCols;
  // Only an LP gets a basis: the kit makes none for quadratic or cone tasks.
  const bool basic = !has_qc(m) && !has_cones(m) && !ipmSol;
  std::vector<double> work(cols + std::max(2 * rows, cols), 0.0);
  std::vector<int>& k = *ikeys;
  int prosta = 0, solsta = 0;
  if (basic) {
    r = MSK_getsolution(t, KIT_SOL_BAS, &prosta, &solsta, k.data() + 2 * cols, k.data() + cols,
                        nullptr, sol->slacks, sol->x, sol->duals, nullptr, nullptr, work.data(),
                        sol->redcosts, nullptr);
    if (r == MSK_RES_OK) {
      r = MSK_getsolution(t, KIT_SOL_ITR, nullptr, nullptr, nullptr, nullptr, nullptr,
                          sol->ipmSlacks, sol->ipmX, sol->ipmDuals, nullptr, nullptr,
                          work.data() + cols, sol->ipmRedcosts, nullptr);
    }
  } else {
    r = MSK_getsolution(t, KIT_SOL_ITR, &prosta, &solsta, k.data() + 2 * cols, k.data() + cols,
                        nullptr, sol->slacks, sol->x, sol->duals, nullptr, nullptr, work.data(),
                        sol->redcosts, has_cones(m) ? sol->coneRedcosts : nullptr);
  }
  if (!goes_on(st, r)) return false;
  sol->basicStatus = basic ? QV_STATUS_LOADED : QV_STATUS_UNLOADED;
  sol->ipmStatus = sol->basicStatus;

  // Objectives and infeasibilities.
  const int which = basic ? KIT_SOL_BAS : KIT_SOL_ITR;
  if (!goes_on(st, MSK_getprimalobj(t, which, &sol->pobj))) return false;
  (void)MSK_getdualobj(t, which, &sol->dobj);
  (void)MSK_getnadouinf(t, basic ? "MSK_DINF_SIM_FEAS" : "MSK_DINF_INTPNT_PRIMAL_FEAS",
                        &sol->pinfeas);
  (void)MSK_getnadouinf(t, "MSK_DINF_INTPNT_DUAL_FEAS", &sol->dinfeas);
  if (basic) {
    if (!goes_on(st, MSK_getnaintinf(t, "MSK_IINF_BI_ITER", &sol->simIter))) return false;
    (void)MSK_getprimalobj(t, KIT_SOL_ITR, &sol->ipmPobj);
    (void)MSK_getdualobj(t, KIT_SOL_ITR, &sol->ipmDobj);
    (void)MSK_getnadouinf(t, "MSK_DINF_INTPNT_PRIMAL_FEAS", &sol->ipmPinfeas);
    (void)MSK_getnadouinf(t, "MSK_DINF_INTPNT_DUAL_FEAS", &sol->ipmDinfeas);
  }
  if (!set_statuses(st, solsta, prosta, basic)) return false;
  if (!goes_on(st, MSK_getnaintinf(t, "MSK_IINF_INTPNT_ITER", &sol->barIter))) return false;
  if (basic) {
    int iprosta = 0, isolsta = 0;
    (void)MSK_getsolution(t, KIT_SOL_ITR, &iprosta, &isolsta, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!interior_status(st, isolsta, iprosta)) return false;
  }

  // Reduced costs from the bound duals, slacks from the activities.
  for (int32_t j = 0; j < cols; ++j) sol->redcosts[j] = work[j] - sol->redcosts[j];
  for (int32_t i = 0; i < rows; ++i) sol->slacks[i] = m->rhs[i] - sol->slacks[i];
  if (basic) {
    for (int32_t j = 0; j < cols; ++j) sol->ipmRedcosts[j] = work[cols + j] - sol->ipmRedcosts[j];
    for (int32_t i = 0; i < rows; ++i) sol->ipmSlacks[i] = m->rhs[i] - sol->ipmSlacks[i];
  }
  if (basic && !has_cones(m) && solsta != 0) return load_basis(st, k);
  if (basic) sol->basicStatus = QV_STATUS_UNLOADED;
  return true;
}

}  // namespace

int derov4_map_error(int response) {
  switch (response) {
    case MSK_RES_ERR_SPACE: return QVERR_NO_MEMORY;
    case 1259:
    case 1291:
    case 1500: return QVERR_NOT_CONVEX;
    case MSK_RES_ERR_INTERNAL: return QVERR_INTERNAL;
    case MSK_RES_TRM_MAX_ITERATIONS: return QVERR_ITER_LIMIT;
    case MSK_RES_TRM_STALL: return QVERR_NUMERIC;
    default: return 0;
  }
}

int derov4_progress_callback(KitTask* /*task*/, void* record, int caller) {
  auto* rec = static_cast<Derov4CallbackRecord*>(record);
  if (rec == nullptr || rec->model == nullptr) return 0;
  QuorvModel* m = rec->model;
  const int32_t location =
      caller == 0 || caller == 38 || caller == 20 ? CB_LOC_BARRIER_BASIS : CB_LOC_OPTIMIZE;
  const int32_t timeLimit = m->LPPam != nullptr ? m->LPPam->timeLimit : -1;
  const Timestamp start = m->sol != nullptr ? m->sol->startTime : Timestamp{};
  const int answer = runctl_check_progress(m, start, timeLimit, location, 0);
  if (answer > 0) rec->stop = 1;
  if (answer < 0) rec->stop = -1;
  return answer;
}

void derov4_exit_handler(void* model, const char* /*file*/, int /*line*/, const char* /*message*/) {
  (void)QVwriteMPSFile(static_cast<QuorvModel*>(model), "ejunk1.mps", 0);
  std::fputs("\nFatal error in BARRIER method ", stdout);
  std::fputs("\nContact Quorv Systems ", stdout);
  std::fflush(stdout);
}

int derov4_optimize(QuorvModel* m, int printLevel, int presolveLevel) {
  KitEnv* kenv = m->env != nullptr ? m->env->kitEnv : nullptr;
  if (kenv == nullptr) {
    m->lastError = kNoKitEnvironment;
    return kNoKitEnvironment;
  }
  if (m->LPPam == nullptr) return QVERR_INTERNAL;
  // Every way through the kit factorizes with CHOLMOD: a program that cannot
  // load it gets no barrier, and keeps going.
  std::string why;
  if (!cholmod_ready(&why)) return stack_missing(m, why);
  LinkState st{m};
  st.record = Derov4CallbackRecord{m, m->callbackData, m->callback, 0};
  m->inKitTask = 1;
  try {
    if (goes_on(&st, MSK_maketask(kenv, m->numRows, m->numCols, &st.task))) {
      m->kitTask = st.task;
      std::vector<int> ikeys;
      int optimizer = kOptimizerFree;
      if (set_up(&st, printLevel, presolveLevel, &ikeys, &optimizer))
        (void)solve_and_read(&st, optimizer, &ikeys);
    }
  } catch (const std::bad_alloc&) {
    st.result = QVERR_NO_MEMORY;
  }
  // Every way out.
  m->inKitTask = 0;
  if (st.task != nullptr) MSK_deletetask(&st.task);
  if (st.record.stop != 0) {
    st.result = st.record.stop == 1 ? QVERR_TIME_LIMIT : QVERR_INTERRUPT;
    if (st.record.stop == 1) m->lastError = QVERR_TIME_LIMIT;
    if (m->sol != nullptr && m->sol->primalStatus != QV_STATUS_UNLOADED)
      m->sol->primalStatus = QV_STATUS_LOADED;
  }
  m->kitTask = nullptr;
  if (st.result != 0) {
    m->lastError = st.result;
  } else if (m->lastError != 0) {
    st.result = m->lastError;
  }
  return st.result;
}
