// The local solve's driver: a series of attempts, each a start-point step
// and one solver run, with the best point met carried across them.
#include "clib/nlpsolve/conopt3_solve.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "clib/base/callback.h"
#include "clib/base/gop_params.h"
#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/dazor/derov4.h"
#include "clib/load/stacks.h"
#include "clib/nlp/devhescal_program.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/coi_layer.h"
#include "clib/nlpsolve/coi_solver.h"
#include "clib/nlpsolve/conopt3_model.h"
#include "clib/nlpsolve/conopt3_report.h"
#include "clib/nlpsolve/ctrylle.h"
#include "clib/nlpsolve/ctrylle_linearize.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

// Outcome words of the start-point heuristic that the attempts act on.
constexpr int kHeurNotRun = 100;
constexpr int kHeurUnbounded = 4;
constexpr int kHeurInfeasible = 5;
constexpr int kHeurFailed = 6;
constexpr int kHeurNoMemory = 7;
constexpr int kHeurInterrupted = 8;
constexpr int kHeurTimeLimit = 9;
// The attempt that starts from all zeros instead of the last point.
constexpr int kZeroStartAttempt = 3;
// A user start point this close to feasible needs no heuristic at first.
constexpr double kGoodStartViolation = 0.1;
// Solver returns that mean memory ran out.
constexpr int kSolverNoMemory = 105, kSolverNoMemoryToo = 113;
// Basis statuses: at lower, at upper, superbasic.
constexpr int32_t kAtLower = -1, kAtUpper = -2, kSuperbasic = -4;
constexpr int kDefaultAttempts = 5;

double feas_tol(const QuorvModel* m) { return m->NLPPam != nullptr ? m->NLPPam->NLP_FEASTOL : 1e-6; }

int attempts_allowed(const QuorvModel* m) {
  const int k = m->NLPPam != nullptr ? m->NLPPam->NLP_MAXPASS : kDefaultAttempts;
  return std::max(k, 1);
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

void reset_progress(LpSolution* sol, double suminf) {
  sol->nlpProgressObj = 0.0;
  sol->nlpInfeasRows = 0;
  sol->nlpSumInfeas = suminf;
  sol->nlpRedGrad = 1.0;
  sol->pobj = 0.0;
  sol->dobj = 0.0;
}

// The linear objective of the quadratic warm start: the objective's
// coefficients plus, for each term of the objective's quadratic block, its
// value times the point at the term's first index.
void warm_start_objective(const QuorvModel* m, const double* x, double* c) {
  const int32_t n = m->numCols;
  for (int32_t j = 0; j < n; ++j) c[j] = m->objCoef[j];
  for (int32_t t = m->qcRowStart[0]; t < m->qcRowStart[0] + m->qcRowLen[0]; ++t)
    c[m->qcCol1[t]] += m->qcCoef[t] * x[m->qcCol1[t]];
}

// A linear program over the model's linear data from the origin moved into
// the bounds, with the objective linearized there: its point starts a
// quadratic model that has no start point.
int quadratic_warm_start(QuorvModel* m, int levelBits = 0) {
  LpSolution* sol = m->sol;
  reset_progress(sol, 1.0);
  const int32_t terms = m->numQcNonzeros;
  m->numQcNonzeros = 0;
  for (int32_t j = 0; j < m->numCols; ++j) {
    double v = 0.0;
    if (0.0 < m->lower[j]) v = m->lower[j] + 1.0;
    sol->x[j] = std::min(v, m->upper[j]);
  }
  int rc = QVERR_OK;
  if (m->qcWork != nullptr && m->numQcRows == 1 && m->qcRowIndex[0] == -1) {
    warm_start_objective(m, sol->x, m->qcWork);
    const int32_t model = sol->model_status, basic = sol->basicStatus,
                  primal = sol->primalStatus;
    double* objective = m->objCoef;
    m->objCoef = m->qcWork;
    const int level = m->NLPPam != nullptr ? m->NLPPam->NLP_PRELEVEL : 0;
    rc = derov4_optimize(m, 0, level | levelBits);
    m->objCoef = objective;
    sol = m->sol;
    sol->model_status = model;
    sol->basicStatus = basic;
    sol->primalStatus = primal;
    sol->dualStatus = QV_STATUS_UNLOADED;
    if (rc == QVERR_NUMERIC) {
      rc = QVERR_OK;
      m->lastError = QVERR_OK;
    }
  }
  m->numQcNonzeros = terms;
  return rc;
}

// The start-point heuristic's run inside an attempt, with the restart work
// of the other solver link kept away from it. `firstCount` and
// `firstErrors` are the derivative terms counted at the start point before.
int run_heuristic(QuorvModel* m, int* heurStatus, int* attempt, int* heurRow, int k,
                  int firstCount, int firstErrors) {
  LpSolution* sol = m->sol;
  if (m->startPoint == nullptr && k == 0) reset_progress(sol, 1.0);
  double* work = m->conoptWork;
  const int32_t restart = m->conoptRestart;
  m->conoptWork = nullptr;
  m->conoptRestart = 0;
  sol->nlpIter += sol->carryNlpIter;
  const int32_t pending = sol->carryNlpIter;
  const int rc = ctrylle_get_start_point(m, heurStatus, attempt, heurRow, k);
  sol = m->sol;
  sol->nlpIter -= pending;
  m->conoptWork = work;
  m->conoptRestart = restart;
  if (k == 0 && m->startPoint != nullptr && m->numQcNonzeros == 0) {
    int errors = 0;
    const int second = nlp_count_derivative_terms(m, m->startPoint, &errors);
    int64_t nonlinear = m->numNlpObjNonzeros;
    for (int32_t j = 0; j < m->numCols; ++j) nonlinear += m->nlpColLen != nullptr ? m->nlpColLen[j] : 0;
    // A start point whose derivatives mostly vanish after the heuristic is
    // given back its own values on the nonlinear columns.
    if (firstErrors == 0 && 4LL * second < 3 * nonlinear && 4LL * second < 3LL * firstCount) {
      int32_t obj = 0;
      for (int32_t j = 0; j < m->numCols; ++j) {
        while (obj < m->numNlpObjNonzeros && m->nlpObjCols[obj] < j) ++obj;
        const bool inObjective = obj < m->numNlpObjNonzeros && m->nlpObjCols[obj] == j;
        if ((m->nlpColLen != nullptr && m->nlpColLen[j] > 0) || inObjective)
          sol->x[j] = m->startPoint[j];
      }
    }
  }
  return rc;
}

void set_words(LpSolution* sol, int32_t model, int32_t primal, int32_t dual) {
  sol->model_status = model;
  sol->primalStatus = primal;
  sol->dualStatus = dual;
}

// Basis statuses made up from a put-back point.
void basis_from_point(QuorvModel* m) {
  LpSolution* sol = m->sol;
  const double tol = feas_tol(m);
  for (int32_t j = 0; j < m->numCols; ++j) {
    const double x = sol->x[j];
    if (std::fabs(x - m->lower[j]) < tol) sol->colBasis[j] = kAtLower;
    else if (std::fabs(x - m->upper[j]) < tol) sol->colBasis[j] = kAtUpper;
    else sol->colBasis[j] = kSuperbasic;
  }
  for (int32_t i = 0; i < m->numRows; ++i) {
    const char t = m->rowTypes[i];
    if (t == 'E' || t == 'L' || t == 'G')
      sol->rowBasis[i] = std::fabs(sol->slacks[i]) > tol ? kSuperbasic : kAtLower;
    else
      sol->rowBasis[i] = kSuperbasic;
  }
}

struct BestPoint {
  double* x = nullptr;
  double violation = -1.0;
  double objective = 0.0;
  int32_t status = QV_STATUS_FEASIBLE;
};

void put_back(QuorvModel* m, const BestPoint& best) {
  LpSolution* sol = m->sol;
  std::copy(best.x, best.x + m->numCols, sol->x);
  sol->pinfeas = best.violation;
  sol->pobj = best.objective;
}

void take_best(const QuorvModel* m, BestPoint& best, int32_t status) {
  const LpSolution* sol = m->sol;
  best.status = status;
  std::copy(sol->x, sol->x + m->numCols, best.x);
  best.violation = sol->pinfeas;
  best.objective = sol->pobj;
}

bool stops_series(const QuorvModel* m, int rc, int plainSolve, int feasibleAttempts, int solved) {
  if (rc != QVERR_OK || m->lastError != QVERR_OK || solved == 1) return true;
  switch (m->sol->model_status) {
    case 1: case 4: case 10: return true;
    case 8: case 9: return plainSolve != 0;
    case 5: return feasibleAttempts > 0;
    case 3: case 6: case 11: case 12: case 14: return false;
    default: return true;
  }
}

// The start of an attempt: the model's start point into the solution (kept
// as the best point with its violation and objective on the first attempt,
// and its derivative terms counted), clamped into the bounds, with the
// progress fields from its row violation (*violation; 1 without a start
// point). Returns 0 or 2001.
int attempt_start(QuorvModel* m, int k, double* best, double* bestViolation,
                  double* bestObjective, int* firstCount, int* firstErrors, double* violation) {
  double& v = *violation;
  v = 1.0;
  *firstCount = 0;
  *firstErrors = 0;
  const int rc = conopt3_solution_record(m);
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;
  const int32_t n = m->numCols;
  if (m->startPoint != nullptr) {
    std::copy(m->startPoint, m->startPoint + n, sol->x);
    if (k == 0) {
      *firstCount = nlp_count_derivative_terms(m, m->startPoint, firstErrors);
      sol = m->sol;
      if (best != nullptr) std::copy(m->startPoint, m->startPoint + n, best);
    }
    for (int32_t j = 0; j < n; ++j) sol->x[j] = std::clamp(sol->x[j], m->lower[j], std::max(m->lower[j], m->upper[j]));
    int32_t errors = 0;
    (void)QVcalSlacks(m, sol->x, sol->slacks, &errors, 0, 0);
    int violated = 0;
    v = nlp_max_row_violation(m, sol->slacks, &violated);
    if (k == 0 && errors == 0) {
      int32_t objErrors = 0;
      const double objective = QVcalObjective(m, sol->x, &objErrors);
      if (objErrors == 0) {
        *bestViolation = v;
        *bestObjective = objective;
      }
    }
    sol->nlpProgressObj = 0.0;
    sol->nlpInfeasRows = violated;
    sol->nlpSumInfeas = v;
    sol->nlpRedGrad = 1.0;
    sol->pobj = 0.0;
    sol->dobj = 0.0;
  }
  return QVERR_OK;
}

// Whether the model status of an attempt counts as a feasible attempt
// whose point competes for the best one.
bool feasible_attempt(const Conopt3Route& route, int32_t status) {
  return status == QV_STATUS_FEASIBLE ||
         (route.local_optimum_feasible && status == QV_STATUS_LOCAL_OPTIMUM);
}

}  // namespace

int conopt3_no_solver(QuorvModel* m) {
  std::string why;
  (void)coi_ipopt_ready(&why);
  return stack_missing(m, why);
}

bool conopt3_better_point(double bestViolation, double bestObjective, double violation,
                          double objective, double sense) {
  return bestViolation < 0.0 || bestViolation > violation ||
         objective * sense < bestObjective * sense;
}

int conopt3_route_attempt(QuorvModel* m, const Conopt3Route& route, int* heurStatus,
                          int* attempt, int* heurRow, double* best, double* bestViolation,
                          double* bestObjective, int restored, int* plainSolve) {
  const int k = *attempt;
  double v = 1.0;
  *plainSolve = 0;
  *heurStatus = kHeurNotRun;
  *attempt = 0;
  int firstCount = 0, firstErrors = 0;
  // The lists are compiled once for the start point's derivatives, slacks
  // and objective and the solve's evaluations; the start-point heuristic
  // changes the model, so after it the solve compiles them afresh.
  std::optional<DevhescalProgramScope> compiled;
  if (route.compile_lists) compiled.emplace(m);
  int rc = attempt_start(m, k, best, bestViolation, bestObjective, &firstCount, &firstErrors, &v);
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;

  const bool quadratic = m->numQcNonzeros > 0;
  const int crash = m->NLPPam != nullptr ? m->NLPPam->NLP_USE_QUORV_CRASH : 0;
  const bool heuristicRuns = !(m->startPoint != nullptr && k <= 0 && v <= kGoodStartViolation) &&
                             !quadratic && restored == 0 && crash != 0;
  if (heuristicRuns) {
    compiled.reset();
    rc = run_heuristic(m, heurStatus, attempt, heurRow, k, firstCount, firstErrors);
  } else if (m->startPoint == nullptr && k == 0 && quadratic && restored == 0) {
    rc = quadratic_warm_start(m, route.warm_start_bits);
  }
  if (rc != QVERR_OK) return rc;
  sol = m->sol;

  if (*attempt == 1) {
    if (route.heuristic_unbounded && *heurStatus == kHeurUnbounded) {
      sol->primalStatus = QV_STATUS_UNBOUNDED;
      sol->dualStatus = QV_STATUS_INFEASIBLE;
      sol->model_status = QV_STATUS_UNBOUNDED;
      return QVERR_OK;
    }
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
      return route.interrupt_keeps_error && m->lastError != QVERR_OK ? m->lastError
                                                                     : QVERR_INTERRUPT;
    if (*heurStatus == kHeurNoMemory) return QVERR_NO_MEMORY;
    if (*heurStatus == kHeurTimeLimit) return QVERR_TIME_LIMIT;
    return QVERR_OK;
  }

  if (*heurStatus == kHeurNotRun) *plainSolve = 1;
  sol->primalStatus = QV_STATUS_LOADED;
  sol->dualStatus = QV_STATUS_UNLOADED;
  sol->model_status = QV_STATUS_UNKNOWN;
  rc = route.run(m, [&]() {
    if (route.compile_lists && !compiled.has_value()) compiled.emplace(m);
  });
  sol = m->sol;
  if (sol != nullptr && sol->nlpIter < 0) {
    m->lastError = QVERR_TIME_LIMIT;
    rc = QVERR_TIME_LIMIT;
    // The best feasible iterate the layer handed back stays a point.
    if (sol->model_status != QV_STATUS_FEASIBLE) sol->model_status = QV_STATUS_LOADED;
    sol->nlpIter = -sol->nlpIter - 1;
  } else if (route.run_takes_last_error) {
    if (rc == QVERR_OK) rc = m->lastError;
    else m->lastError = rc;
  }
  return rc;
}

int conopt3_solve_series(QuorvModel* m, const Conopt3Route& route, int* heurStatus,
                         int* attempt, int* heurRow) {
  *attempt = 0;
  SolveActive active(m->LPPam);
  int rc = conopt3_solution_record(m);
  if (rc != QVERR_OK) return rc;
  if (route.clear_violation) m->sol->pinfeas = 0.0;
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
  if (mem_calloc_doubles(&best.x, static_cast<int64_t>(n) + 1, route.tag, __LINE__) !=
          QVERR_OK ||
      (m->startPoint != nullptr &&
       mem_calloc_doubles(&backup, static_cast<int64_t>(n) + 1, route.tag, __LINE__) !=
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
  // The iteration limit holds for the whole series: each attempt runs on
  // what the attempts before it left, and none starts when nothing is left.
  NlpParamBlock* np = m->NLPPam;
  const int32_t iterLimit = np != nullptr ? np->NLP_ITRLMT : 0;
  const int32_t carriedIn = sol->carryNlpIter;
  for (int k = 0; k < attempts_allowed(m); ++k) {
    *attempt = k;
    sol = m->sol;
    const int32_t iterLeft = iterLimit - (sol->carryNlpIter - carriedIn);
    if (np != nullptr && k > 0 && iterLeft <= 0) {
      stoppedAt = k;
      break;
    }
    // A put-back is decided on the last attempt's status (the model's or
    // the primal one, as the link has it).
    const int32_t last = route.put_back_on_model_status ? sol->model_status : sol->primalStatus;
    const bool putBack = k > 0 && best.violation >= 0.0 && restored == 0 &&
                         (last == 11 || last == 12 || last == 14) && best.violation < tol;
    if (putBack) {
      put_back(m, best);
      sol->model_status = best.status;
      sol->primalStatus = best.status;
    }
    restored = putBack ? 1 : 0;
    if (k > 0 && m->startPoint != nullptr) {
      if (k == kZeroStartAttempt) std::fill(m->startPoint, m->startPoint + n, 0.0);
      else std::copy(sol->x, sol->x + n, m->startPoint);
    }
    if (np != nullptr) np->NLP_ITRLMT = k == 0 ? iterLimit : iterLeft;
    rc = conopt3_route_attempt(m, route, heurStatus, attempt, heurRow, best.x, &best.violation,
                               &best.objective, restored, &plainSolve);
    if (np != nullptr) np->NLP_ITRLMT = iterLimit;
    sol = m->sol;
    sol->carryNlpIter += sol->nlpIter;
    sol->nlpIter = 0;
    if (stops_series(m, rc, plainSolve, feasibleAttempts, *attempt)) {
      best.violation = sol->pinfeas;
      stoppedAt = k;
      break;
    }
    const int32_t status = sol->model_status;
    if (feasible_attempt(route, status)) {
      // A feasible point replaces the best one when it is less violated or
      // better in the objective's own sense; the best point keeps its
      // status where the link tells feasible points apart.
      if (conopt3_better_point(best.violation, best.objective, sol->pinfeas, sol->pobj, sense))
        take_best(m, best, route.local_optimum_feasible ? sol->primalStatus : QV_STATUS_FEASIBLE);
      ++feasibleAttempts;
    } else if (status != 11 && sol->primalStatus == 12 &&
               (best.violation < 0.0 || best.violation > sol->pinfeas)) {
      take_best(m, best, QV_STATUS_FEASIBLE);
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
      sol->model_status = best.status;
      sol->primalStatus = best.status;
    } else if (status == 11) {
      set_words(sol, 11, 11, 11);
    } else {
      set_words(sol, 12, 12, 12);
    }
    sol->basicStatus = QV_STATUS_LOADED;
    basis_from_point(m);
  } else if (*heurStatus == kHeurNotRun && (status == 1 || status == 8 || status == 5)) {
    const double solverViolation = sol->pinfeas;
    (void)QVcalSlacks(m, sol->x, sol->slacks, nullptr, 0, 0);
    sol->pinfeas = nlp_max_row_violation(m, sol->slacks, nullptr);
    if (sol->pinfeas > tol) {
      sol->model_status = route.violated_status;
      sol->primalStatus = route.violated_status;
    } else if (solverViolation > tol) {
      sol->model_status = QV_STATUS_FEASIBLE;
      sol->primalStatus = QV_STATUS_FEASIBLE;
    }
  }
  if (*attempt == 1 && *heurStatus == kHeurFailed && *heurRow > 0) {
    sol->model_status = QV_STATUS_SOLVER_ERROR;
    sol->errorRow = *heurRow - 1;
  }

  if (route.series_takes_last_error) {
    if (rc == QVERR_OK) rc = m->lastError;
    else if (m->lastError == QVERR_OK) m->lastError = rc;
  } else if (rc != QVERR_OK) {
    m->lastError = rc;
  }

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
  if (route.objective_at_end) {
    const int32_t finalStatus = sol->model_status;
    if (finalStatus == 1 || finalStatus == 2 || finalStatus == 5 || finalStatus == 8)
      sol->pobj = QVcalObjective(m, sol->x, nullptr);
    sol->dobj = sol->pobj;
  }
  return rc;
}

namespace {

// One run of the layer through its control vector, the lists compiled for
// its evaluations once the vector is built.
int run_layer(QuorvModel* m, const std::function<void()>& compile) {
  int* vector = nullptr;
  int rc = conopt3_build_control_vector(m, &vector);
  // The model's own solver instance: its later solves of the same shape
  // run on the algorithm this one builds.
  if (rc == QVERR_OK && coi_define_solver(vector, &m->localSolver) != 0) rc = QVERR_INTERNAL;
  // A finite cutoff (a search's incumbent: the global search's on its
  // working models, the MIP search's on its nodes) makes a model without a
  // point past it the usual outcome.
  double cutoff = -MODEL_NUMBER_INFINITY;
  if (QVgetModelDouParameter(m, QV_DPARAM_SOLVER_CUTOFFVAL, &cutoff) != QVERR_OK)
    cutoff = -MODEL_NUMBER_INFINITY;
  if (rc == QVERR_OK &&
      coi_define_cutoff(vector, std::fabs(cutoff) < MODEL_NUMBER_INFINITY ? 1 : 0) != 0)
    rc = QVERR_INTERNAL;
  // A model solved inside a global run is one of the search's working models.
  const bool inGlobal = m->GOPPam != nullptr && m->GOPPam->in_gop != 0;
  if (rc == QVERR_OK && coi_define_global(vector, inGlobal ? 1 : 0) != 0) rc = QVERR_INTERNAL;
  if (rc == QVERR_OK) {
    compile();
    const int r = COI_SOLVE(vector);
    if (r == kSolverNoMemory || r == kSolverNoMemoryToo) rc = QVERR_NO_MEMORY;
    else if (r == kCoiNoSolver) rc = conopt3_no_solver(m);
    else if (r != 0) rc = QVERR_INTERNAL;
  }
  mem_free(vector);
  return rc;
}

// The current link: feasible and locally optimal attempts compete and the
// best point keeps its status, put-backs are decided on the model status, a
// point the final check finds violated is locally infeasible, and the
// objective is evaluated afresh at the end.
Conopt3Route current_route() {
  Conopt3Route r;
  r.tag = "conopt3_solve";
  r.compile_lists = true;
  r.warm_start_bits = 0;
  r.heuristic_unbounded = true;
  r.interrupt_keeps_error = false;
  r.run_takes_last_error = false;
  r.clear_violation = true;
  r.put_back_on_model_status = true;
  r.local_optimum_feasible = true;
  r.violated_status = QV_STATUS_LOCAL_INFEASIBLE;
  r.series_takes_last_error = true;
  r.objective_at_end = true;
  r.run = run_layer;
  return r;
}

}  // namespace

int conopt3_solve_attempt(QuorvModel* m, int* heurStatus, int* attempt, int* heurRow,
                          double* best, double* bestViolation, double* bestObjective,
                          int restored, int* plainSolve) {
  return conopt3_route_attempt(m, current_route(), heurStatus, attempt, heurRow, best,
                               bestViolation, bestObjective, restored, plainSolve);
}

int conopt3_solve(QuorvModel* m, int, int, int* heurStatus, int* attempt, int* heurRow) {
  return conopt3_solve_series(m, current_route(), heurStatus, attempt, heurRow);
}
