// One auxiliary linear program of the start-point heuristic: the caller's
// model solved as linear over its stored coefficients, with every setting
// that the solve needs put back afterwards.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/advanced.h"
#include "clib/base/model.h"
#include "clib/base/query_release.h"
#include "clib/base/qverr.h"
#include "clib/base/timer.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/ctrylle.h"
#include "clib/nlpsolve/ctrylle_linearize.h"
#include "quorv.h"

namespace {

constexpr int kBarrier = 3;
constexpr int kPresolveWithCuts = 126;
// Coefficient clean-up: tiny slots go, huge ones are capped.
constexpr double kTinyCoef = 1e-10;
constexpr double kTinyTerm = 1e-6;
constexpr double kHugeCoef = 1e11;
// The loosened retry of the barrier method under crash level 2.
constexpr double kRetryFactor = 1e5;

// Codes after which the model status is worth reading. The solve lambda below turns all three into
// QVERR_OK, so its caller has to judge the result by the status.
bool finished(int code) {
  return code == QVERR_OK || code == QVERR_NUMERIC || code == QVERR_NO_STEP;
}

// Keeps the sign, so -3e12 becomes -1e11. Both callers have already checked that the magnitude is
// above the cap, so zero does not arrive here.
double capped(double a) { return a > 0 ? kHugeCoef : -kHugeCoef; }

// Cleans the coefficient slots of the nonlinear nonzeros of the first
// `cols` columns; with x a slot is dropped only when its term at x is tiny
// too. Returns whether anything changed.
bool clean_slots(QuorvModel* m, int32_t cols, const double* x) {
  bool changed = false;
  if (m->nlpColLen == nullptr) return false;
  for (int32_t j = 0; j < cols; ++j) {
    for (int32_t t = 0; t < m->nlpColLen[j]; ++t) {
      // nlpPos holds offsets within a column, not absolute positions: with colStart[j] = 10 and an
      // offset of 2, the slot is aValues[12]. The reference makes the edits below land in the
      // model itself.
      double& a = m->aValues[m->colStart[j] + m->nlpPos[m->nlpColStart[j] + t]];
      const double abs = std::fabs(a);
      // With a = 5e-11, x[j] = 10 gives a term of 5e-10 and the slot is zeroed, while x[j] = 1e5
      // gives 5e-6 and it stays. Slots already at zero are passed over so that they do not count
      // as a change.
      if (abs < kTinyCoef && a != 0.0 && (x == nullptr || std::fabs(a * x[j]) < kTinyTerm)) {
        a = 0.0;
        changed = true;
      } else if (abs > kHugeCoef) {
        a = capped(a);
        changed = true;
      }
    }
  }
  return changed;
}

// Caps the objective coefficients of the nonlinear objective columns but drops no tiny ones. It
// runs before the objective is saved for zeroing, so the capped values are the ones that come
// back.
bool clamp_objective(QuorvModel* m) {
  bool changed = false;
  for (int32_t i = 0; i < m->numNlpObjNonzeros && m->nlpObjCols != nullptr; ++i) {
    double& c = m->objCoef[m->nlpObjCols[i]];
    if (std::fabs(c) > kHugeCoef) {
      c = capped(c);
      changed = true;
    }
  }
  return changed;
}

// The settings of the table the solve changes, read on entry.
struct SavedSettings {
  int timeLimit = -1;
  int printLevel = 0;
  int useCutoff = 0;
  int ipmSol = 0;
  int iuSol = 0;
  double cutoff = 0.0;
  // Guards the restore: if the cut-off could not be read, the 0.0 above must not be written back
  // as if it were the caller's value.
  bool cutoffRead = false;
  double feasTol = 0.0;
};

}  // namespace

// Optimizes within what is left of a limit counted from the solution record's start time, so
// auxiliary solves share one budget with the outer solve. With a limit of 60 and 45 seconds gone,
// the solver gets 15. A limit of -1 means none. m->sol must exist on entry.
int ctrylle_timed_optimize(QuorvModel* m, int method, int limit) {
  const Timestamp start = m->sol->startTime;
  int preLevel = 0;
  const bool cuts = m->cutRowsAttached != 0;
  if (cuts) {
    (void)QVgetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, &preLevel);
    (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, kPresolveWithCuts);
  }
  int remaining = -1;
  if (limit != -1) {
    remaining = limit - timer_diff(timer_now(), start).seconds;
    // An overrun must stop here rather than reach the solver: 61 seconds gone of 60 would leave
    // -1, the value that stands for no limit.
    if (remaining <= 0) {
      (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, limit);
      if (cuts) (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, preLevel);
      return QVERR_TIME_LIMIT;
    }
  }
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, remaining);
  const int rc = QVoptimize(m, method, nullptr);
  // Puts the original start time back, so that a second call still measures from the same moment.
  if (m->sol != nullptr) m->sol->startTime = start;
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, limit);
  if (cuts) (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRELEVEL, preLevel);
  return rc;
}

// A mode of 1 or more linearizes at x first, -1 just cleans the stored coefficients, and 0 leaves
// them alone. The last `trailing` columns, the elastic ones in the elastic road, are exempt from
// slot cleaning and from objective zeroing. x may be null; otherwise it can also receive the
// solution.
int ctrylle_solve_linear_part(QuorvModel* m, int* status, int mode, int trailing, double* x,
                              int zeroObjective) {
  *status = QV_STATUS_LOADED;
  // The saves below read through m->sol, and a failure here returns before any setting has been
  // touched.
  int rc = model_ensure_solution(m);
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;
  const int32_t barIter = sol->barIter, simIter = sol->simIter, nlpIter = sol->nlpIter;
  const int32_t carryBar = sol->carryBarIter, carrySim = sol->carrySimIter;
  const Timestamp start = sol->startTime;
  // The method word reports the outer solve, not the auxiliary one.
  const int32_t method0 = sol->method;
  const int32_t lastError = m->lastError;

  SavedSettings s;
  (void)QVgetModelIntParameter(m, QV_IPARAM_SOLVER_TIMLMT, &s.timeLimit);
  (void)QVgetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, &s.printLevel);
  s.cutoffRead = QVgetModelDouParameter(m, QV_DPARAM_SOLVER_CUTOFFVAL, &s.cutoff) == QVERR_OK;
  (void)QVgetModelIntParameter(m, QV_IPARAM_SOLVER_USECUTOFFVAL, &s.useCutoff);
  (void)QVgetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, &s.ipmSol);
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_USECUTOFFVAL, 0);
  const int32_t n = m->numCols;
  // With 12 columns and 4 trailing, the first 8 count as the model's own.
  const int32_t own = std::max(n - trailing, 0);
  (void)QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &s.feasTol);
  const NlpParamBlock* nlp = m->NLPPam;
  (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, nlp->NLP_FEASTOL);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVE_AS_LP, 1);

  if (mode >= 1 && x != nullptr && m->fdeFunc != nullptr) {
    std::vector<double> values(static_cast<size_t>(std::max(n, 1)));
    std::vector<int> columns(static_cast<size_t>(std::max(n, 1)));
    int errors = 0;
    rc = ctrylle_linearize_at_point(m, x, nullptr, &errors, values.data(), columns.data(),
                                    nullptr, nullptr);
    clean_slots(m, own, x);
    clamp_objective(m);
    query_free_solver_work(m);
  } else if (mode == -1 && m->fdeFunc != nullptr) {
    // Both results are taken before the test; calling the functions inside the || would skip the
    // objective whenever a slot had changed.
    const bool slots = clean_slots(m, own, nullptr);
    const bool objective = clamp_objective(m);
    if (slots || objective) query_free_solver_work(m);
  }

  // The zeroed objective is put back on every way out, errors included.
  std::vector<double> savedObjective;
  if (zeroObjective != 0) {
    // Just the model's own costs are saved and zeroed, so the costs of the trailing columns alone
    // make up the objective.
    savedObjective.assign(m->objCoef, m->objCoef + own);
    std::fill(m->objCoef, m->objCoef + own, 0.0);
    query_free_solver_work(m);
  }
  // May be called repeatedly: the emptied vector marks the objective as already restored, or as
  // never zeroed.
  auto restore_objective = [&] {
    if (savedObjective.empty()) return;
    std::copy(savedObjective.begin(), savedObjective.end(), m->objCoef);
    savedObjective.clear();
    query_free_solver_work(m);
  };

  const int method = nlp->NLP_SUBSOLVER == 0 ? kBarrier : nlp->NLP_SUBSOLVER;
  const bool barrier = method == kBarrier;
  (void)QVgetModelIntParameter(m, QV_IPARAM_SOLVER_IUSOL, &s.iuSol);
  if (barrier) {
    (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IUSOL, 0);
    (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, 1);
  } else {
    (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IUSOL, 1);
  }
  (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 0);

  // Iterations of the auxiliary solves, added to the counters from before
  // (a solve that never ran adds none).
  int32_t solveBar = 0, solveSim = 0;
  auto solve = [&] {
    (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_RESTART, 1);
    sol = m->sol;
    // The carry fields hold the total so far while the plain counters restart at zero. With 40
    // barrier iterations before and 12 in the first solve, a retry starts with a carry of 52; if
    // it takes 8, the final count is 60.
    sol->carryBarIter = barIter + solveBar;
    sol->carrySimIter = simIter + solveSim;
    sol->barIter = 0;
    sol->simIter = 0;
    // The full limit is passed each time, because the elapsed time is subtracted inside the call.
    int code = ctrylle_timed_optimize(m, method, s.timeLimit);
    // The record is fetched again in case the solve replaced it.
    sol = m->sol;
    solveBar += sol->barIter;
    solveSim += sol->simIter;
    (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_RESTART, 0);
    (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, 0);
    // Starting from this value keeps a retry that fails from reporting the status of the solve
    // before it.
    int st = QV_STATUS_LOADED;
    if (finished(code)) {
      restore_objective();
      query_free_solver_work(m);
      (void)QVgetInfo(m, QV_IINFO_MODEL_STATUS, &st);
      code = QVERR_OK;
    }
    *status = st;
    return code;
  };
  rc = solve();

  if (barrier && nlp->NLP_USE_QUORV_CRASH == 2 &&
      (*status == QV_STATUS_INFEASIBLE || *status == QV_STATUS_UNBOUNDED ||
       *status == QV_STATUS_INFEASIBLE_OR_UNBOUNDED)) {
    (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, 0);
    // These are the tolerances in force now, so feasTol is the NLP_FEASTOL value set above and not
    // the caller's, which waits in s.feasTol.
    double feasTol = 0.0, optTol = 0.0;
    (void)QVgetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, &feasTol);
    (void)QVgetModelDouParameter(m, QV_DPARAM_SOLVER_OPTTOL, &optTol);
    // A plain infeasible or unbounded verdict is retried with looser tolerances, 1e-9 becoming
    // 1e-4. The combined verdict is retried with them unchanged.
    if (*status != QV_STATUS_INFEASIBLE_OR_UNBOUNDED) {
      (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, feasTol * kRetryFactor);
      (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_OPTTOL, optTol * kRetryFactor);
    }
    (void)QVfreeSolverMemory(m);
    (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, 1);
    // The barrier-solution switch was set again just before this because solve() clears it after
    // each run. The retry's code and status replace the first ones.
    rc = solve();
    (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, feasTol);
    (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_OPTTOL, optTol);
  }
  // Needed for solves that ended with an unfinished code, where the lambda leaves the objective
  // zeroed.
  restore_objective();

  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_SOLVE_AS_LP, 0);
  const int st = *status;
  // For other statuses or an error x is not written here, so a caller must check the status before
  // taking x as a solution.
  if (rc == QVERR_OK && x != nullptr &&
      (st == 1 || st == 2 || st == 3 || st == 4 || st == QV_STATUS_INFEASIBLE_OR_UNBOUNDED))
    (void)QVgetPrimalSolution(m, x);

  (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_FEASTOL, s.feasTol);
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IUSOL, s.iuSol);
  if (s.cutoffRead) (void)QVsetModelDouParameter(m, QV_DPARAM_SOLVER_CUTOFFVAL, s.cutoff);
  (void)QVsetModelIntParameter(m, QV_IPARAM_LP_PRINTLEVEL, s.printLevel);
  // The caller's cut-off switch and barrier-solution choice survive the
  // auxiliary solve.
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_USECUTOFFVAL, s.useCutoff);
  (void)QVsetModelIntParameter(m, QV_IPARAM_SOLVER_IPMSOL, s.ipmSol);
  // The counters end as the earlier totals plus the auxiliary work, while the carry fields,
  // nonlinear count, start time and method return to their entry values.
  sol = m->sol;
  sol->barIter = barIter + solveBar;
  sol->simIter = simIter + solveSim;
  sol->carryBarIter = carryBar;
  sol->carrySimIter = carrySim;
  sol->nlpIter = nlpIter;
  sol->startTime = start;
  sol->method = method0;
  advanced_drop_presolved_model(m);
  // Comes after the parameter and cleanup calls, so an error recorded by one of them does not
  // replace the caller's.
  m->lastError = lastError;
  return rc;
}
