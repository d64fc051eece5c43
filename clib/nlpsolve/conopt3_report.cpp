/*
 * Turns what the solver reports during and after a solve into the model's solution record, and
 * feeds the solver its options. Progress calls store the running iterate and check time and
 * callback, and a stop leaves its cause in lastError and the iteration counter. The status routine
 * reads both to choose the final status words. Storing the point then recomputes slacks from the
 * model's own data, and can turn the status already in the record into a solver error, so the
 * status must be written first. Everything shared passes through m->sol, which the solver-facing
 * routines ensure before use.
 */
#include "clib/nlpsolve/conopt3_report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/coi_layer.h"
#include "clib/nlpsolve/ctrylle_linearize.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "clib/base/spx_params.h"
#include "quorv.h"

namespace {

constexpr int kProgressLocation = 4;
constexpr int kNoTimeLimit = -1;
constexpr int kModeValue = 1;
// Basis statuses: at lower, at upper, superbasic.
constexpr int kAtLower = -1, kAtUpper = -2, kSuperbasic = -4;
constexpr int kLastWalkRow = 12;  // the walk hands out rows 0 .. 12

QuorvModel* model_of(void* usrmem) { return static_cast<QuorvModel*>(usrmem); }

int print_level(const QuorvModel* m) { return m->NLPPam != nullptr ? m->NLPPam->NLP_PRINTLEVEL : 0; }

// Without a parameter block the tolerance is 1e-6, and the print level above is 0, which silences
// all logging here.
double feas_tol(const QuorvModel* m) { return m->NLPPam != nullptr ? m->NLPPam->NLP_FEASTOL : 1e-6; }

void log_text(QuorvModel* m, const std::string& text) {
  if (m->logFunc == nullptr) return;
  // The log function gets a writable copy because it takes a non-const buffer.
  std::string line = text;
  m->logFunc(m, line.data(), m->logData);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // Text beyond 255 characters is cut, so text of unbounded length, such as solver messages, is
  // passed to log_text directly.
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

void set_status(LpSolution* sol, int model, int primal, int dual, int basic) {
  sol->model_status = model;
  sol->primalStatus = primal;
  sol->dualStatus = dual;
  sol->basicStatus = basic;
}

}  // namespace

int conopt3_solution_record(QuorvModel* m) {
  // An existing record keeps its status words: making it afresh would wipe
  // what the solve has reported so far.
  return m->sol != nullptr ? QVERR_OK : model_ensure_solution(m);
}

// Holds when the solver ended on a user stop at a feasible point and the progress check had
// already put the time limit in lastError. A stop by the callback fails the last test.
bool conopt3_time_limit_point(const QuorvModel* m, int solsta, int modsta) {
  return solsta == kCoiSolverUser && modsta == 7 && m->lastError == QVERR_TIME_LIMIT;
}

int conopt3_status(int modsta, int solsta, int iter, double objval, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  // Returning 0 lets the solver carry on even though nothing can be recorded.
  if (conopt3_solution_record(m) != QVERR_OK) return 0;
  LpSolution* sol = m->sol;
  sol->pobj = objval;
  // A negative counter is the time limit's stop mark, which the attempt
  // turns back itself; a counter the progress routine never raised stays.
  if (sol->nlpIter >= 1) sol->nlpIter = iter;
  switch (solsta) {
    case kCoiSolverNormal:
    case kCoiSolverStopped:
      switch (modsta) {
        case 2: set_status(sol, QV_STATUS_LOCAL_OPTIMUM, 8, 12, 14); break;
        case 3: set_status(sol, QV_STATUS_UNBOUNDED, 4, 3, 14); break;
        case 4: set_status(sol, QV_STATUS_INFEASIBLE, 3, 3, 14); break;
        case 5: set_status(sol, QV_STATUS_LOCAL_INFEASIBLE, 9, 9, 14); break;
        case 6: set_status(sol, QV_STATUS_UNKNOWN, 12, 12, 14); break;
        case 7: set_status(sol, QV_STATUS_FEASIBLE, 5, 12, 14); break;
        default:
          // Codes above 7 match nothing here and leave the record's status words as they were.
          if (modsta <= 1) set_status(sol, QV_STATUS_GLOBAL_OPTIMUM, 1, 12, 14);
          break;
      }
      break;
    case kCoiSolverIterLimit:
    case kCoiSolverUser:
      sol->model_status = QV_STATUS_LOADED;
      // An iteration limit is noted only when no earlier error stands, and a user stop below
      // becomes an interrupt unless the time limit caused it, so the first cause survives.
      if (solsta == kCoiSolverIterLimit && m->lastError == 0) m->lastError = QVERR_ITER_LIMIT;
      if (solsta == kCoiSolverUser && m->lastError != QVERR_TIME_LIMIT)
        m->lastError = QVERR_INTERRUPT;
      if (modsta == 7) sol->primalStatus = QV_STATUS_UNKNOWN;
      // Must come after the two assignments above, since it replaces the loaded status and the
      // unknown primal status with a usable feasible point.
      if (conopt3_time_limit_point(m, solsta, modsta))
        set_status(sol, QV_STATUS_FEASIBLE, 5, 12, 14);
      break;
    case kCoiSolverMemory:
      sol->model_status = QV_STATUS_LOADED;
      m->lastError = QVERR_NO_MEMORY;
      break;
    case kCoiSolverEvalErrors:
      set_status(sol, QV_STATUS_SOLVER_ERROR, 11, 12, 14);
      break;
    default:
      sol->model_status = QV_STATUS_LOADED;
      break;
  }
  // During a multistart the local status is left alone, so a single start does not overwrite it.
  if (!m->inMultistart) sol->localStatus = sol->model_status;
  if (m->callback != nullptr) {
    // The callback sees the total over earlier solves: with a counter of 5 and a carry of 40 it
    // reads 45, then 5 is put back. The answer is dropped because the solve has already ended.
    const int32_t counter = sol->nlpIter;
    sol->nlpIter += sol->carryNlpIter;
    (void)runctl_check_progress(m, sol->startTime, kNoTimeLimit, kProgressLocation, 1);
    sol->nlpIter = counter;
  }
  return 0;
}

int conopt3_solution(const double* xval, const double* xmar, const int* xbas, const int*,
                     const double*, const double* ymar, const int* ybas, const int*, int n, int,
                     void* usrmem) {
  static constexpr int32_t kTurnedByErrors[] = {1, 3, 4, 5, 8, 9, 12};
  conopt3_store_solution(model_of(usrmem), xval, xmar, xbas, ymar, ybas, n, kTurnedByErrors,
                         sizeof kTurnedByErrors / sizeof kTurnedByErrors[0]);
  return 0;
}

void conopt3_store_solution(QuorvModel* m, const double* xval, const double* xmar,
                            const int* xbas, const double* ymar, const int* ybas, int n,
                            const int32_t* turnedByErrors, int turnedCount) {
  if (conopt3_solution_record(m) != QVERR_OK) return;
  LpSolution* sol = m->sol;
  if (m->fdeFunc != nullptr) {
    int errors = 0;
    // Errors from this linearization go to a counter of its own; only the row evaluations further
    // down affect the status.
    ctrylle_linearize_at_point(m, xval, sol, &errors, nullptr, nullptr, nullptr, nullptr);
  }
  std::memcpy(sol->x, xval, sizeof(double) * n);
  std::memcpy(sol->redcosts, xmar, sizeof(double) * n);
  const int32_t rows = m->numRows;
  // Slack is right-hand side minus row activity. With a right-hand side of 10 and one entry of 2
  // at x = 3 the slack is 4. Rows with a nonlinear part are overwritten below.
  for (int32_t i = 0; i < rows; ++i) sol->slacks[i] = m->rhs[i];
  for (int32_t j = 0; j < m->numCols; ++j)
    for (int32_t k = m->colStart[j]; k < m->colStart[j] + m->colLen[j]; ++k)
      sol->slacks[m->rowIndex[k]] -= m->aValues[k] * xval[j];
  int errors = 0;
  double* point = const_cast<double*>(xval);
  if (m->fdeFunc != nullptr && m->numQcNonzeros > 0) {
    // A quadratic row's right-hand side belongs to its evaluated function.
    for (int32_t b = 0; b < m->numQcRows; ++b) {
      const int32_t row = m->qcRowIndex[b];
      // A negative index names no model row, so there is no slack to fill.
      if (row < 0) continue;
      double value = 0.0;
      const int before = errors;
      m->fdeFunc(m, m->fdeData, 0, row, kModeValue, point, 1, nullptr, 0, &value, nullptr, &errors);
      if (errors != before) sol->errorRow = row;
      sol->slacks[row] = -value;
    }
  } else if (m->fdeFunc != nullptr && m->nlpRowCount != nullptr) {
    // The library's own evaluators give the row with its right-hand side
    // subtracted already.
    const bool holdsRhs = nlp_row_value_holds_rhs(m);
    // Only the first row actually evaluated announces a new point; skipped rows do not use up the
    // flag, and later rows share the same x.
    int newPoint = 1;
    for (int32_t i = 0; i < rows; ++i) {
      if (m->nlpRowCount[i] <= 0) continue;
      double value = 0.0;
      const int before = errors;
      m->fdeFunc(m, m->fdeData, 0, i, kModeValue, point, newPoint, nullptr, 0, &value, nullptr,
                 &errors);
      newPoint = 0;
      if (errors != before) sol->errorRow = i;
      // Both forms give the same slack: for a right-hand side of 10 and an activity of 7, an
      // evaluator that subtracts it returns -3 and one that does not returns 7, and either way 3
      // is stored.
      sol->slacks[i] = holdsRhs ? -value : m->rhs[i] - value;
    }
  }
  // Evaluation errors override only the statuses the caller lists; the basic status is kept.
  if (errors > 0 && std::find(turnedByErrors, turnedByErrors + turnedCount, sol->model_status) !=
                        turnedByErrors + turnedCount)
    set_status(sol, QV_STATUS_SOLVER_ERROR, 12, 12, sol->basicStatus);
  // Needs the finished slacks, and replaces the sum of infeasibilities that the progress routine
  // left in this field.
  sol->pinfeas = nlp_max_row_violation(m, sol->slacks, nullptr);
  // Entry 0 of the solver's row arrays belongs to the objective, hence the shift by one here and
  // for ybas below.
  for (int32_t i = 0; i < rows; ++i) sol->duals[i] = ymar[i + 1];
  // Basic variables are numbered in one sequence, columns first and then rows: after three basic
  // columns (0, 1, 2) the first basic row gets 3.
  int position = 0;
  for (int j = 0; j < n; ++j) {
    switch (xbas[j]) {
      case 2: sol->colBasis[j] = position++; break;
      case 3: sol->colBasis[j] = kSuperbasic; break;
      case 0: sol->colBasis[j] = kAtLower; break;
      case 1: sol->colBasis[j] = kAtUpper; break;
      default: std::fputs("\n fault in conopt solution ", stdout); break;
    }
  }
  const double tol = feas_tol(m);
  for (int32_t i = 0; i < rows; ++i) {
    const double s = sol->slacks[i];
    switch (ybas[i + 1]) {
      case 2: sol->rowBasis[i] = position++; break;
      case 3: sol->rowBasis[i] = kSuperbasic; break;
      // A row reported at a bound is stored as such only if the recomputed slack agrees within the
      // tolerance. With a slack of 0.5, code 1 becomes superbasic while code 0 stays at lower.
      // Rows never receive the at-upper status.
      case 1: sol->rowBasis[i] = s > tol ? kSuperbasic : kAtLower; break;
      case 0: sol->rowBasis[i] = s < -tol ? kSuperbasic : kAtLower; break;
      default: std::fputs("\n fault in conopt solution ", stdout); break;
    }
  }
}

bool conopt3_shows_messages(const QuorvModel* m) {
  return print_level(m) > 1 && m->logFunc != nullptr;
}

int conopt3_message(int, int dmsg, int nmsg, const int* llen, void* usrmem, const char* msgv) {
  QuorvModel* m = model_of(usrmem);
  if (!conopt3_shows_messages(m)) return 0;
  // Print level 11 and above shows the longer message set. Records have a fixed width, so line i
  // starts at i times that width and its length comes from llen.
  const int lines = print_level(m) >= 11 ? dmsg : nmsg;
  for (int i = 0; i < lines; ++i)
    log_text(m, "\n" + std::string(msgv + static_cast<size_t>(i) * kCoiMessageRecord, llen[i]));
  return 0;
}

int conopt3_errmsg(int rowno, int colno, int, int msglen, void* usrmem, const char* msg) {
  QuorvModel* m = model_of(usrmem);
  if (!conopt3_shows_messages(m)) return 0;
  // An index of -1 means the message concerns no row, or no column. Numbers are printed as the
  // solver counts them, not shifted to model rows.
  if (rowno == -1) log_text(m, format("\nVariable %d : ", colno));
  else if (colno == -1) log_text(m, format("\nEquation %d : ", rowno));
  else log_text(m, format("\nVariable %d appearing in Equation %d : ", colno, rowno));
  log_text(m, "\n" + std::string(msg, msglen));
  return 0;
}

int conopt3_progress(int, const int* ints, int, const double* reals, const double*, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  if (conopt3_solution_record(m) != QVERR_OK) return 0;
  LpSolution* sol = m->sol;
  const int iter = ints[0], phase = ints[1], ninf = ints[2];
  const double suminf = reals[0], objective = reals[1], rgmax = reals[2];
  if (print_level(m) > 0 && m->logFunc != nullptr) {
    // The heading appears once, at iteration 0 of a solve with no carried iterations. Printed
    // counts include the carry, while the recorded counter does not.
    if (iter == 0 && sol->carryNlpIter == 0)
      log_text(m, "\n Iter phase     ninf   objval             suminf             rgmax  ");
    log_text(m, format("\n %5u  %2u    %5u   %16.8e   %16.8e   %16.8e",
                       static_cast<unsigned>(iter + sol->carryNlpIter), static_cast<unsigned>(phase),
                       static_cast<unsigned>(ninf), objective, suminf, rgmax));
  }
  return conopt3_record_progress(m, iter, ninf, suminf, objective, rgmax);
}

// Expects m->sol to exist already. A return of 1 asks the solver to stop, 0 to go on.
int conopt3_record_progress(QuorvModel* m, int iter, int ninf, double suminf, double objective,
                            double rgmax) {
  LpSolution* sol = m->sol;
  sol->nlpIter = iter;
  sol->nlpProgressObj = objective;
  sol->nlpInfeasRows = ninf;
  sol->nlpSumInfeas = suminf;
  sol->nlpRedGrad = rgmax;
  sol->pinfeas = suminf;
  sol->pobj = objective;
  sol->dobj = objective;
  const int answer = runctl_check_progress(m, sol->startTime, m->solverTimLmt, kProgressLocation, 1);
  if (answer > 0) {
    m->lastError = QVERR_TIME_LIMIT;
    // The extra one keeps the stop mark negative even at iteration 0: 0 becomes -1 and 41 becomes
    // -42, so the count can be recovered.
    sol->nlpIter = -(sol->nlpIter + 1);
    return 1;
  }
  // A negative answer stops the solver without setting an error here; conopt3_status records the
  // interrupt when the solver reports a user stop.
  return answer < 0 ? 1 : 0;
}

int conopt3_option(int, double* rval, int* ival, int* lval, void* usrmem, char* name) {
  QuorvModel* m = model_of(usrmem);
  NlpParamBlock* p = m->NLPPam;
  // The name is eight blanks plus a terminator, so the buffer needs nine bytes. A name left blank
  // means no further option.
  std::memset(name, ' ', 8);
  name[8] = '\0';
  if (p == nullptr) return 0;
  // The counter holds the rows still to hand out, less one; past the last
  // row a blank name ends the pass and the counter is refilled.
  const int row = kLastWalkRow - p->NLP_OPTION_COUNTER;
  if (p->NLP_OPTION_COUNTER < 0 || row < 0) {
    p->NLP_OPTION_COUNTER = p->NLP_OPTION_COUNT;
    return 0;
  }
  --p->NLP_OPTION_COUNTER;
  const int scale = m->LPPam != nullptr ? m->LPPam->scaleMode : 1;
  const char* key = "";
  switch (row) {
    case 0: key = "LFSTAL"; *lval = p->NLP_STALL_ITRLMT; break;
    case 1: key = "LSSCAL"; *lval = scale; break;
    case 2: key = "LSPOST"; *lval = p->NLP_USE_SELCONEVAL; break;
    case 3: key = "RTREDG"; *rval = p->NLP_REDGTOL; break;
    case 4: key = "LSESLP"; *lval = p->NLP_USE_SLP; break;
    case 5: key = "LSANRM"; *lval = p->NLP_USE_STEEPEDGE; break;
    case 6: key = "LSTCRS"; *lval = p->NLP_USE_CRASH; break;
    case 7: key = "RTOBJR"; *rval = p->NLP_OBJ_RELTOL; break;
    // The upper tolerance stays ten times the lower one: a feasibility tolerance of 1e-6 gives
    // 1e-5 here and 1e-6 in the next row.
    case 8: key = "RTNWMA"; *rval = 10.0 * p->NLP_FEASTOL; break;
    case 9: key = "RTNWMI"; *rval = p->NLP_FEASTOL; break;
    case 10: key = "LFILOG"; *ival = 1; break;
    case 11: key = "RTMAXJ"; *rval = 1e20; break;
    default: key = "RTMAXV"; *rval = COI_INFINITY; break;
  }
  // Copied without its terminator so the blank padding to eight characters remains.
  std::memcpy(name, key, std::strlen(key));
  (void)ival;
  return 0;
}
