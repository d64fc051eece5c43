// The older solver link's driver: a series of attempts, each a start-point
// step and one run of the layer's second face, with the best feasible point
// carried across them.
#include "clib/nlpsolve/conopt_solve.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "clib/base/callback.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/coi_component.h"
#include "clib/nlpsolve/coi_layer.h"
#include "clib/nlpsolve/conopt3_report.h"
#include "clib/nlpsolve/conopt3_solve.h"
#include "clib/nlpsolve/conopt_model.h"
#include "clib/nlpsolve/ctrylle_linearize.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

constexpr int kHeurNotRun = 100;
constexpr int kHeurInfeasible = 5;
constexpr int kHeurFailed = 6;
constexpr int kHeurNoMemory = 7;
constexpr int kHeurInterrupted = 8;
constexpr int kHeurTimeLimit = 9;
constexpr int kZeroStartAttempt = 3;
constexpr double kGoodStartViolation = 0.1;
constexpr int kDefaultAttempts = 5;
// The warm start of a quadratic model asks for the barrier's reduced set-up.
constexpr int kWarmStartLevelBits = 1024;
// The memory estimate's kind word, and the room added to its answer.
constexpr int kEstimateKind = 3;
constexpr int64_t kWorkReserve = 1000000;

double feas_tol(const QuorvModel* m) { return m->NLPPam != nullptr ? m->NLPPam->NLP_FEASTOL : 1e-6; }

int attempts_allowed(const QuorvModel* m) {
  const int k = m->NLPPam != nullptr ? m->NLPPam->NLP_MAXPASS : kDefaultAttempts;
  return std::max(k, 1);
}

void set_words(LpSolution* sol, int32_t model, int32_t primal, int32_t dual) {
  sol->model_status = model;
  sol->primalStatus = primal;
  sol->dualStatus = dual;
}

struct BestPoint {
  double* x = nullptr;
  double violation = -1.0;
  double objective = 0.0;
};

void put_back(QuorvModel* m, const BestPoint& best) {
  LpSolution* sol = m->sol;
  std::copy(best.x, best.x + m->numCols, sol->x);
  sol->pinfeas = best.violation;
  sol->pobj = best.objective;
}

void take_best(const QuorvModel* m, BestPoint& best) {
  const LpSolution* sol = m->sol;
  std::copy(sol->x, sol->x + m->numCols, best.x);
  best.violation = sol->pinfeas;
  best.objective = sol->pobj;
}

// Clears the nonlinear-solve-active word on every way out of the driver.
class SolveActive {
 public:
  explicit SolveActive(LpParamBlock* p) : p_(p) {
    if (p_ != nullptr) p_->flagInnerNlp = 1;
  }
  ~SolveActive() {
    if (p_ != nullptr) p_->flagInnerNlp = 0;
  }
  SolveActive(const SolveActive&) = delete;
  SolveActive& operator=(const SolveActive&) = delete;

 private:
  LpParamBlock* p_;
};

// The end of the last column of the matrix storage.
int32_t matrix_length(const QuorvModel* m) {
  const int32_t n = m->numCols;
  if (n <= 0 || m->colStart == nullptr) return 0;
  return m->colLen != nullptr ? m->colStart[n - 1] + m->colLen[n - 1] : m->colStart[n];
}

// One run of the second face: on the caller's work array, or on one the
// link allocates from the face's estimate and keeps in the model's slot for
// the run.
int run_face(QuorvModel* m, int workSize, double* work) {
  QuorvModel* handle = m;
  int r = 0;
  if (workSize != 0) {
    r = coi_component_solve(work, workSize, &m->conoptState[0], &m->conoptState[1], &handle,
                            conopt_routines());
  } else {
    const int sizes[5] = {m->numCols, m->numRows + 1, matrix_length(m) + m->numCols, 0, 0};
    int needed = 0;
    if (coi_component_memory(kEstimateKind, sizes, 0, &needed) != 0) return QVERR_INTERNAL;
    const int64_t length = int64_t{needed} + kWorkReserve;
    double* own = nullptr;
    if (mem_calloc_doubles(&own, length, "conopt_solve", __LINE__) != QVERR_OK)
      return QVERR_NO_MEMORY;
    m->conoptWork = own;
    m->conoptWorkSize = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    r = coi_component_solve(own, m->conoptWorkSize, &m->conoptState[0], &m->conoptState[1],
                            &handle, conopt_routines());
    m->conoptWork = nullptr;
    m->conoptWorkSize = 0;
    m->conoptRestart = 0;
    mem_free(own);
  }
  if (r == kCoiMemory) return QVERR_NO_MEMORY;
  return r != 0 ? QVERR_INTERNAL : QVERR_OK;
}

}  // namespace

int conopt_solve_attempt(QuorvModel* m, int workSize, double* work, int* heurStatus,
                         int* attempt, int* heurRow, double* best, double* bestViolation,
                         double* bestObjective, int restored, int* plainSolve) {
  const int k = *attempt;
  double v = 1.0;
  *plainSolve = 0;
  *heurStatus = kHeurNotRun;
  *attempt = 0;
  int firstCount = 0, firstErrors = 0;
  int rc = conopt3_attempt_start(m, k, best, bestViolation, bestObjective, &firstCount,
                                 &firstErrors, &v);
  if (rc != QVERR_OK) return rc;

  const bool quadratic = m->numQcNonzeros > 0;
  const int crash = m->NLPPam != nullptr ? m->NLPPam->NLP_USE_QUORV_CRASH : 0;
  const bool heuristicRuns = !(m->startPoint != nullptr && k <= 0 && v <= kGoodStartViolation) &&
                             !quadratic && restored == 0 && crash != 0;
  if (heuristicRuns) {
    rc = conopt3_run_heuristic(m, heurStatus, attempt, heurRow, k, firstCount, firstErrors);
  } else if (m->startPoint == nullptr && k == 0 && quadratic && restored == 0) {
    rc = conopt3_quadratic_warm_start(m, kWarmStartLevelBits);
  }
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;

  if (*attempt == 1) {
    if (*heurStatus == kHeurInfeasible) {
      set_words(sol, QV_STATUS_INFEASIBLE, QV_STATUS_INFEASIBLE, QV_STATUS_INFEASIBLE);
      return QVERR_OK;
    }
    sol->nlpIter = 1;
    sol->nlpProgressObj = sol->pobj;
    sol->nlpInfeasRows = 0;
    sol->nlpSumInfeas = 0.0;
    sol->nlpRedGrad = 0.0;
    sol->dobj = sol->pobj;
    if (*heurStatus == kHeurInterrupted)
      return m->lastError != QVERR_OK ? m->lastError : QVERR_INTERRUPT;
    if (*heurStatus == kHeurNoMemory) return QVERR_NO_MEMORY;
    if (*heurStatus == kHeurTimeLimit) return QVERR_TIME_LIMIT;
    return QVERR_OK;
  }

  if (*heurStatus == kHeurNotRun) *plainSolve = 1;
  sol->primalStatus = QV_STATUS_LOADED;
  sol->dualStatus = QV_STATUS_UNLOADED;
  sol->model_status = QV_STATUS_UNKNOWN;
  rc = run_face(m, workSize, work);
  sol = m->sol;
  if (sol != nullptr && sol->nlpIter < 0) {
    m->lastError = QVERR_TIME_LIMIT;
    rc = QVERR_TIME_LIMIT;
    sol->model_status = QV_STATUS_LOADED;
    sol->nlpIter = -sol->nlpIter - 1;
  } else if (rc == QVERR_OK) {
    rc = m->lastError;
  } else {
    m->lastError = rc;
  }
  return rc;
}

int conopt_solve(QuorvModel* m, int workSize, double* work, int* heurStatus, int* attempt,
                 int* heurRow) {
  *attempt = 0;
  SolveActive active(m->LPPam);
  int rc = conopt3_solution_record(m);
  if (rc != QVERR_OK) return rc;
  if (m->rowMatrix == nullptr && m->numRows > 0) m->rowMatrix = lmatrix_from_model_nlp(m, 0);

  int solver = 0;
  rc = QVgetModelIntParameter(m, QV_IPARAM_NLP_SOLVER, &solver);
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;
  sol->errorRow = -1;
  if (solver != 9) {
    sol->barIter = 0;
    sol->simIter = 0;
    sol->nlpIter = 0;
  }

  const int32_t n = m->numCols;
  BestPoint best;
  double* backup = nullptr;
  if (mem_calloc_doubles(&best.x, static_cast<int64_t>(n) + 1, "conopt_solve", __LINE__) !=
          QVERR_OK ||
      (m->startPoint != nullptr &&
       mem_calloc_doubles(&backup, static_cast<int64_t>(n) + 1, "conopt_solve", __LINE__) !=
           QVERR_OK)) {
    m->lastError = QVERR_NO_MEMORY;
    sol->model_status = QV_STATUS_LOADED;
    mem_release(&best.x);
    mem_release(&backup);
    return QVERR_NO_MEMORY;
  }
  if (backup != nullptr) std::copy(m->startPoint, m->startPoint + n, backup);

  const double tol = feas_tol(m);
  const double sense = m->objSense == -1 ? -1.0 : 1.0;
  int restored = 0;
  int plainSolve = 0;
  int feasibleAttempts = 0;
  int stoppedAt = -1;
  for (int k = 0; k < attempts_allowed(m); ++k) {
    *attempt = k;
    sol = m->sol;
    // A put-back is decided on the primal status of the last attempt.
    const bool putBack = k > 0 && best.violation >= 0.0 && restored == 0 &&
                         (sol->primalStatus == 11 || sol->primalStatus == 12 ||
                          sol->primalStatus == 14) &&
                         best.violation < tol;
    if (putBack) {
      put_back(m, best);
      sol->model_status = QV_STATUS_FEASIBLE;
      sol->primalStatus = QV_STATUS_FEASIBLE;
    }
    restored = putBack ? 1 : 0;
    if (k > 0 && m->startPoint != nullptr) {
      if (k == kZeroStartAttempt) std::fill(m->startPoint, m->startPoint + n, 0.0);
      else std::copy(sol->x, sol->x + n, m->startPoint);
    }
    rc = conopt_solve_attempt(m, workSize, work, heurStatus, attempt, heurRow, best.x,
                              &best.violation, &best.objective, restored, &plainSolve);
    sol = m->sol;
    sol->carryNlpIter += sol->nlpIter;
    sol->nlpIter = 0;
    if (conopt3_stops_series(m, rc, plainSolve, feasibleAttempts, *attempt)) {
      best.violation = sol->pinfeas;
      stoppedAt = k;
      break;
    }
    const int32_t status = sol->model_status;
    if (status == QV_STATUS_FEASIBLE) {
      // The better point is the one with the smaller objective in the
      // model's own sense.
      if (conopt3_better_point(best.violation, best.objective, sol->pinfeas, sol->pobj, sense))
        take_best(m, best);
      ++feasibleAttempts;
    } else if (status != 11 && sol->primalStatus == 12 &&
               (best.violation < 0.0 || best.violation > sol->pinfeas)) {
      take_best(m, best);
    }
  }

  sol = m->sol;
  const int last = stoppedAt >= 0 ? stoppedAt : attempts_allowed(m);
  const int32_t status = sol->model_status;
  if (last > 0 && best.violation >= 0.0 &&
      (status == 11 || ((status == 12 || status == 14) && best.violation < tol))) {
    put_back(m, best);
    (void)QVcalSlacks(m, sol->x, sol->slacks, nullptr, 0, 0);
    if (best.violation <= tol) {
      sol->model_status = QV_STATUS_FEASIBLE;
      sol->primalStatus = QV_STATUS_FEASIBLE;
    } else if (status == 11) {
      set_words(sol, 11, 11, 11);
    } else {
      set_words(sol, 12, 12, 12);
    }
    sol->basicStatus = QV_STATUS_LOADED;
    conopt3_basis_from_point(m);
  } else if (*heurStatus == kHeurNotRun && (status == 1 || status == 8 || status == 5)) {
    const double solverViolation = sol->pinfeas;
    (void)QVcalSlacks(m, sol->x, sol->slacks, nullptr, 0, 0);
    sol->pinfeas = nlp_max_row_violation(m, sol->slacks, nullptr);
    if (sol->pinfeas > tol) {
      sol->model_status = QV_STATUS_INFEASIBLE;
      sol->primalStatus = QV_STATUS_INFEASIBLE;
    } else if (solverViolation > tol) {
      sol->model_status = QV_STATUS_FEASIBLE;
      sol->primalStatus = QV_STATUS_FEASIBLE;
    }
  }
  if (*attempt == 1 && *heurStatus == kHeurFailed && *heurRow > 0) {
    sol->model_status = QV_STATUS_SOLVER_ERROR;
    sol->errorRow = *heurRow - 1;
  }
  if (rc != QVERR_OK) m->lastError = rc;

  if (backup != nullptr && m->startPoint != nullptr) std::copy(backup, backup + n, m->startPoint);
  sol->nlpIter = sol->carryNlpIter;
  sol->barIter += sol->carryBarIter;
  sol->simIter += sol->carrySimIter;
  sol->carryNlpIter = 0;
  sol->carryBarIter = 0;
  sol->carrySimIter = 0;
  if (m->inMultistart == 0) sol->localStatus = sol->model_status;
  if (sol->pinfeas <= tol && sol->model_status == QV_STATUS_INFEASIBLE)
    sol->pinfeas = nlp_max_row_violation(m, sol->slacks, nullptr);
  if (m->NLPPam != nullptr && m->NLPPam->NLP_PRINTLEVEL > 0 && m->logFunc != nullptr) {
    std::string line("\n");
    m->logFunc(m, line.data(), m->logData);
  }
  if (runctl_check_progress(m, sol->startTime, -1, CB_LOC_NLP, 1) < 0) rc = QVERR_INTERRUPT;
  mem_release(&backup);
  mem_release(&best.x);
  return rc;
}
