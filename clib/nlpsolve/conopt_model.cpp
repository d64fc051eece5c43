// The older local solver link's routines: the model read and evaluated in
// 1-based numbering, the final status and point, messages, progress and the
// link's twelve options.
#include "clib/nlpsolve/conopt_model.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "clib/base/callback.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/coi_layer.h"
#include "clib/nlpsolve/conopt3_model.h"
#include "clib/nlpsolve/conopt3_report.h"
#include "quorv.h"

namespace {

// Answers the solver's requests about one model and writes its reports back into that model. The
// routines share no locals: each finds the model through the user memory, and what must outlast a
// call lives in the model's solution record, its last error and the option counter of its
// parameter block. Numbering is shifted by one on the way out and back on the way in. The two host
// routines are the exception, being kept once for the whole process.
constexpr double kJacobianLimit = 1e21;
constexpr int kIndexBase = 1;
constexpr int kProgressLocation = 4;
constexpr int kNoTimeLimit = -1;
// Must equal the number of cases in conopt_cb_option, which derives its row from this value minus
// the counter.
constexpr int kOptionRows = 12;

std::atomic<ConoptHostStatus> g_hostStatus{nullptr};
std::atomic<ConoptHostSolution> g_hostSolution{nullptr};

// The user memory holds the address of a handle variable, not the model itself, hence the extra
// dereference. That variable must outlive the run.
QuorvModel* model_of(void* usrmem) { return *static_cast<QuorvModel**>(usrmem); }

// Works on a copy because the log routine takes a writable buffer.
void log_text(QuorvModel* m, const std::string& text) {
  if (m->logFunc == nullptr) return;
  std::string line = text;
  m->logFunc(m, line.data(), m->logData);
}

int print_level(const QuorvModel* m) { return m->NLPPam != nullptr ? m->NLPPam->NLP_PRINTLEVEL : 0; }

void set_status(LpSolution* sol, int model, int primal, int dual, int basic) {
  sol->model_status = model;
  sol->primalStatus = primal;
  sol->dualStatus = dual;
  sol->basicStatus = basic;
}

bool valid_row_type(char t) { return t == 'E' || t == 'G' || t == 'L' || t == 'N'; }

// Filled by position, so the order here must follow the field order of CoiComponentRoutines.
const CoiComponentRoutines kRoutines = {
    conopt_cb_sizes,  conopt_cb_readmatrix, conopt_cb_column_count, conopt_cb_column_data,
    conopt_cb_fdeval, conopt_cb_status,     conopt_cb_solution,     conopt_cb_message,
    conopt_cb_progress, conopt_cb_option};

}  // namespace

const CoiComponentRoutines* conopt_routines() { return &kRoutines; }

void conopt_set_host_routines(ConoptHostStatus status, ConoptHostSolution solution) {
  g_hostStatus.store(status);
  g_hostSolution.store(solution);
}

int conopt_cb_sizes(int* ints, double* reals, void* usrmem) {
  const QuorvModel* m = model_of(usrmem);
  const NlpParamBlock* p = m->NLPPam;
  int entries = 0, nonlinear = 0;
  conopt3_count_entries(m, &entries, &nonlinear);
  // Clearing first means that each position not assigned below reaches the solver as 0.
  std::fill(ints, ints + kCompInts, 0);
  std::fill(reals, reals + kCompReals, 0.0);
  ints[0] = m->numCols;
  // One row more than the model has, for the objective.
  ints[1] = m->numRows + 1;
  ints[2] = entries;
  ints[3] = entries - nonlinear;
  ints[4] = nonlinear;
  ints[5] = m->objSense == 1 ? -1 : 1;
  ints[6] = 1;
  ints[7] = p != nullptr ? p->NLP_ITRLMT : 0;
  // The limit grows with the row count: 10 model rows and no parameter block give 11 * 5 = 55.
  ints[8] = (m->numRows + 1) * (p != nullptr ? p->NLP_ERRLIM_FACTOR : 5);
  ints[9] = 1;
  ints[10] = 1;
  ints[13] = p != nullptr ? p->NLP_RESERVED_1 : 0;
  ints[14] = 1;
  ints[15] = 1;
  ints[17] = 2;
  ints[30] = 1;
  ints[31] = 1;
  reals[0] = COI_INFINITY;
  reals[1] = -COI_INFINITY;
  reals[2] = kJacobianLimit;
  reals[5] = 0.0;
  reals[6] = p != nullptr ? p->NLP_RESLIM : 0.0;
  return 0;
}

// Fills the arrays in three stages: row types are checked before any array is written, the shared
// reader then loads the matrix counted from 0, and the end of the routine adapts that result to
// this link. A nonzero return means that the arrays are not complete.
int conopt_cb_readmatrix(double* lower, double* curr, double* upper, int* vsta, int* type,
                         double* rhs, double* rowValue, int* rowStatus, int* colsta, int* rowno,
                         double* value, int* nlflag, void* usrmem) {
  QuorvModel* md = model_of(usrmem);
  const int n = md->numCols;
  const int rows = md->numRows + 1;
  for (int32_t i = 0; i < md->numRows; ++i) {
    if (valid_row_type(md->rowTypes[i])) continue;
    // A row type the model should never hold: a set-up fault of this solve.
    log_text(md, "\n fault in model in call from CONOPT");
    log_text(md, "\n not a valid row type");
    log_text(md, "\n Contact your system provider");
    return 1;
  }
  for (int j = 0; j < n; ++j) {
    lower[j] = std::clamp(md->lower[j], -COI_INFINITY, COI_INFINITY);
    upper[j] = std::clamp(md->upper[j], -COI_INFINITY, COI_INFINITY);
  }
  const int rc = conopt3_readmatrix(lower, curr, upper, vsta, type, rhs, rowStatus, colsta, rowno,
                                    value, nlflag, n, rows, 0, md);
  if (rc != 0) return rc;
  // These resets have to follow the shared reader, since they replace whatever it left in the two
  // status arrays.
  std::fill(vsta, vsta + n, 0);
  std::fill(rowValue, rowValue + rows, 0.0);
  std::fill(rowStatus, rowStatus + rows, 0);
  // Runs through n because the start array has a closing entry: starts 0, 2, 5 become 1, 3, 6.
  for (int j = 0; j <= n; ++j) colsta[j] += kIndexBase;
  // The starts are already shifted here, so the base is taken off again to get the entry count: 6
  // - 1 = 5 row numbers to move.
  for (int k = 0; k < colsta[n] - kIndexBase; ++k) rowno[k] += kIndexBase;
  return 0;
}

int conopt_cb_column_count(int*, int* columns, void* usrmem) {
  *columns = model_of(usrmem)->numCols;
  return 0;
}

int conopt_cb_column_data(const int* column, int* echo, double* lower, double* curr,
                          double* upper, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  *echo = *column;
  const int j = *column - kIndexBase;
  // A column number outside 1 to numCols is echoed, but its bounds and value are left as passed.
  if (j < 0 || j >= m->numCols) return 0;
  (void)QVgetLPVariableDataj(m, j, nullptr, nullptr, lower, upper, nullptr, nullptr, nullptr);
  *curr = m->sol != nullptr && m->sol->x != nullptr ? m->sol->x[j] : 0.0;
  return 0;
}

int conopt_cb_fdeval(const double* x, double* g, double* jac, const int* rowno, const int* jcnm,
                     const int* mode, int* errcnt, const int* newpt, const int*, const int* nj,
                     void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  // With no evaluation routine, g, jac and errcnt keep their incoming values.
  if (m->fdeFunc == nullptr) return 0;
  // The model's routine counts the objective as row 0 and model row i as i + 1, so solver row 1
  // becomes 0 and solver row 5 becomes 4. Column numbers in jcnm are not shifted; kIndexBase tells
  // the routine that they start at 1.
  m->fdeFunc(m, m->fdeData, kIndexBase, *rowno - 1, *mode, const_cast<double*>(x), *newpt,
             const_cast<int*>(jcnm), *nj, g, jac, errcnt);
  return 0;
}

// Turns the solver's pair of status words into the model's statuses. The solver status picks the
// branch, and the model status matters only within it; combinations with no case leave the
// record's earlier values standing.
int conopt_cb_status(int* modsta, int* solsta, int* iter, double* objval, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  if (const ConoptHostStatus host = g_hostStatus.load(); host != nullptr)
    host(modsta, solsta, iter, objval, m->fdeData);
  if (conopt3_solution_record(m) != QVERR_OK) return 0;
  LpSolution* sol = m->sol;
  sol->pobj = *objval;
  // A count still at 0 is not raised here.
  if (sol->nlpIter >= 1) sol->nlpIter = *iter;
  switch (*solsta) {
    case kCoiSolverNormal:
    case kCoiSolverStopped:
      switch (*modsta) {
        case 2: set_status(sol, QV_STATUS_LOCAL_OPTIMUM, 8, 12, 14); break;
        case 3: set_status(sol, QV_STATUS_UNBOUNDED, 4, 3, 14); break;
        case 4: case 5: case 6: set_status(sol, QV_STATUS_INFEASIBLE, 3, 3, 14); break;
        case 7: set_status(sol, QV_STATUS_FEASIBLE, 5, 12, 14); break;
        default:
          // Values above 7 fall through without changing any status.
          if (*modsta <= 1) set_status(sol, QV_STATUS_GLOBAL_OPTIMUM, 1, 12, 14);
          break;
      }
      break;
    case kCoiSolverIterLimit:
      sol->model_status = QV_STATUS_LOADED;
      m->lastError = QVERR_ITER_LIMIT;
      if (*modsta == 7) sol->primalStatus = QV_STATUS_UNKNOWN;
      break;
    case kCoiSolverUser:
      sol->model_status = QV_STATUS_LOADED;
      // An error recorded earlier says more about why the run stopped, so the general interrupt
      // code is used only when there is none.
      if (m->lastError == QVERR_OK) m->lastError = QVERR_INTERRUPT;
      if (*modsta == 7) sol->primalStatus = QV_STATUS_UNKNOWN;
      // Comes last in this branch so that a usable point at the time limit replaces the loaded
      // status set above.
      if (conopt3_time_limit_point(m, *solsta, *modsta))
        set_status(sol, QV_STATUS_FEASIBLE, 5, 12, 14);
      break;
    case kCoiSolverMemory:
      sol->model_status = QV_STATUS_LOADED;
      m->lastError = QVERR_NO_MEMORY;
      break;
    case kCoiSolverEvalErrors:
      set_status(sol, QV_STATUS_SOLVER_ERROR, 12, 12, 14);
      break;
    default:
      sol->model_status = QV_STATUS_LOADED;
      break;
  }
  if (m->callback != nullptr) {
    const int32_t counter = sol->nlpIter;
    // The callback sees the iterations of earlier attempts too: 12 here and 30 carried show as 42.
    // The counter is then put back to 12, or the carried part would be counted twice later.
    sol->nlpIter += sol->carryNlpIter;
    (void)runctl_check_progress(m, sol->startTime, kNoTimeLimit, kProgressLocation, 1);
    sol->nlpIter = counter;
  }
  return 0;
}

int conopt_cb_solution(const double* xval, const double* xmar, const int* xbas, const int* xsta,
                       const double* yval, const double* ymar, const int* ybas, const int* ysta,
                       const int* n, const int* m, void* usrmem) {
  QuorvModel* md = model_of(usrmem);
  if (const ConoptHostSolution host = g_hostSolution.load(); host != nullptr)
    host(xval, xmar, xbas, xsta, yval, ymar, ybas, ysta, n, m, md->fdeData);
  static constexpr int32_t kTurnedByErrors[] = {1, 3, 4, 5, 12};
  // Only the column values, marginals and basis words and the row marginals and basis words are
  // stored; the row values and both status arrays go to the host routine alone.
  conopt3_store_solution(md, xval, xmar, xbas, ymar, ybas, *n, kTurnedByErrors,
                         sizeof kTurnedByErrors / sizeof kTurnedByErrors[0]);
  return 0;
}

int conopt_cb_message(const int* nmsg, const int* llen, const char* text, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  if (print_level(m) <= 1 || m->logFunc == nullptr) return 0;
  for (int i = 0; i < *nmsg; ++i) {
    // Lines sit in fixed-width records, so line i starts at i * kCompMessageRecord whatever the
    // lengths are. Clamping the length keeps the read inside one record.
    const std::string line(text + static_cast<size_t>(i) * kCompMessageRecord,
                           static_cast<size_t>(std::clamp(llen[i], 0, kCompMessageRecord)));
    // The extra room holds the leading newline and the terminator around a full record.
    char buf[kCompMessageRecord + 8];
    std::snprintf(buf, sizeof buf, "\n%s", line.c_str());
    log_text(m, buf);
  }
  return 0;
}

int conopt_cb_progress(const int* ints, const double* reals, void* usrmem, int* stop) {
  QuorvModel* m = model_of(usrmem);
  if (conopt3_solution_record(m) != QVERR_OK) return 0;
  const LpSolution* sol = m->sol;
  const int iter = ints[0], ninf = ints[2];
  const double suminf = reals[0], objective = reals[1], rgmax = reals[2];
  if (print_level(m) > 0 && m->logFunc != nullptr) {
    // The heading appears once per series: later attempts also start at iteration 0 but carry
    // earlier iterations.
    if (iter == 0 && sol->carryNlpIter == 0)
      log_text(m, "\n Iter    ninf   objval             suminf             rgmax ");
    char buf[160];
    std::snprintf(buf, sizeof buf, "\n %5u %5u   %16.8e   %16.8e   %16.8e",
                  static_cast<unsigned>(iter + sol->carryNlpIter), static_cast<unsigned>(ninf),
                  objective, suminf, rgmax);
    log_text(m, buf);
  }
  // Progress is recorded even when nothing is printed. A nonzero answer asks the solver to stop;
  // otherwise *stop is not written.
  if (conopt3_record_progress(m, iter, ninf, suminf, objective, rgmax) != 0) *stop = 1;
  return 0;
}

// Hands out one option per call and writes only the value argument that fits its key. The name
// buffer needs nine characters, eight blank-padded ones and the terminator.
int conopt_cb_option(char* name, double* rval, int* ival, int* lval, void* usrmem) {
  QuorvModel* m = model_of(usrmem);
  NlpParamBlock* p = m->NLPPam;
  std::memset(name, ' ', 8);
  name[8] = '\0';
  if (p == nullptr) return 0;
  // The counter holds the options still to hand out in this pass; at 0 a
  // blank name ends the pass and the counter is refilled.
  if (p->NLP_OPTION_COUNTER <= 0 || p->NLP_OPTION_COUNTER > kOptionRows) {
    p->NLP_OPTION_COUNTER = p->NLP_OPTION_COUNT;
    return 0;
  }
  // A counter of 12 gives row 0 and a counter of 1 gives row 11. A refill of 5 therefore starts at
  // row 7 and hands out only the last five options.
  const int row = kOptionRows - p->NLP_OPTION_COUNTER;
  --p->NLP_OPTION_COUNTER;
  const char* key = "";
  switch (row) {
    case 0: key = "LFSTAL"; *lval = p->NLP_STALL_ITRLMT; break;
    case 1: key = "LSPOST"; *lval = p->NLP_USE_SELCONEVAL; break;
    case 2: key = "RTREDG"; *rval = p->NLP_REDGTOL; break;
    case 3: key = "LSESLP"; *lval = p->NLP_USE_SLP; break;
    case 4: key = "LSANRM"; *lval = p->NLP_USE_STEEPEDGE; break;
    case 5: key = "LSTCRS"; *lval = p->NLP_USE_CRASH; break;
    case 6: key = "RTOBJR"; *rval = p->NLP_OBJ_RELTOL; break;
    case 7: key = "RTNWMA"; *rval = 10.0 * p->NLP_FEASTOL; break;
    case 8: key = "RTNWMI"; *rval = p->NLP_FEASTOL; break;
    case 9: key = "LFILOG"; *ival = 1; break;
    case 10: key = "RTMAXJ"; *rval = 1e20; break;
    default: key = "RTMAXV"; *rval = COI_INFINITY; break;
  }
  // Copied without its terminator, so the blanks after a six-letter key remain.
  std::memcpy(name, key, std::strlen(key));
  return 0;
}

int conopt_cb_empty() { return 0; }
