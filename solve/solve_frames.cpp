// The trivial, LP and nonlinear solve frames of the optimize dispatcher.
#include "solve_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "clib/base/advanced.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/callback.h"
#include "clib/base/env.h"
#include "clib/base/lmatrix.h"
#include "clib/base/load.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qc_eval.h"
#include "clib/base/query_release.h"
#include "clib/base/qverr.h"
#include "clib/base/model_numbers.h"
#include "clib/dazor/derov4.h"
#include "clib/base/gop_params.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/conopt3_solve.h"
#include "clib/nlpsolve/conopt_solve.h"
#include "clib/nlpsolve/mswquest.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"
#include "clib/simplex/spx_work_link.h"
#include "pnplib/lp/genpre.h"
#include "solve/solve_frame.h"

namespace {

// Simplex passes after the first solve that a failed or doubtful result may
// get.
constexpr int kMaxRecoveryPasses = 4;
// Method words of LpSolution (the method used plus 1).
constexpr int32_t kMethodWordPresolve = -1;
constexpr int32_t kMethodWordBarrier = 4;

double env_infinity(const QuorvModel* m) {
  return m->env != nullptr ? m->env->infinity : MODEL_NUMBER_INFINITY;
}

// Writes a frame message through the model's log function, or to standard
// output when none is set.
void frame_log(QuorvModel* m, const char* text) {
  if (m->logDispatch != nullptr) {
    std::string line(text);
    m->logDispatch(m, line.data(), m->logData);
  } else {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
}

// Runs the progress check forced at `location` with the callback's view of
// the model's queries, as the frames do after a solve. Returns its answer.
// Without pollInterrupt the callback runs but a Ctrl-C stays on the flag
// (the answer is then 0).
int frame_callback(QuorvModel* m, int32_t location, bool pollInterrupt = true) {
  LpSolution* sol = m->sol;
  sol->inCallback = 1;
  m->queryState = m->cbQueryState;
  int answer = 0;
  if (pollInterrupt) answer = runctl_check_progress(m, sol->startTime, -1, location, 1);
  else runctl_report_progress(m, location, 1);
  m->queryState = 0;
  sol->inCallback = 0;
  return answer;
}

// The barrier of the interior-point kit; the finished barrier's figures
// answer the progress callback at the optimize location.
int optimize_barrier(QuorvModel* m) {
  LpParamBlock* p = m->LPPam;
  m->sol->method = kMethodWordBarrier;
  p->restart = 0;
  const int r = derov4_optimize(m, p->lpPrintLevel, p->preLevel);
  if (r != QVERR_OK) return r;
  if (m->callback != nullptr) {
    m->inKitTask = 2;
    if (p->flagInnerNlp == 0 && p->flagDualModel == 0) {
      m->queryState = m->cbQueryState;
      // Inside a MIP search its own tests act on a Ctrl-C: it stays on the
      // flag for them.
      if (p->mipActive != 0) runctl_report_progress(m, CB_LOC_OPTIMIZE, 1);
      else (void)runctl_check_progress(m, m->sol->startTime, -1, CB_LOC_OPTIMIZE, 1);
      m->queryState = 0;
    }
    m->inKitTask = 0;
  }
  return QVERR_OK;
}

// A simplex optimum that breaks the model's rows in its own units counts as
// not primal feasible for the recovery plan, whatever the slacks said.
// Returns the violation found, or -1 when the point was not looked at.
double note_model_violation(QuorvModel* m) {
  SimplexWork* w = m->spxWork;
  if (w == nullptr || m->sol == nullptr || m->sol->primalStatus != QV_STATUS_OPTIMUM) return -1.0;
  const double v = optimize_model_violation(m, m->LPPam->feasTol);
  w->primalInfeas = std::max(w->primalInfeas, v);
  return v;
}

// Keeps the LP block's in-frame flag set while optimize_lp runs, on every
// way out.
class InLpFrame {
 public:
  explicit InLpFrame(LpParamBlock* p) : p_(p), kept_(p->flagInLpFrame) { p_->flagInLpFrame = 1; }
  ~InLpFrame() { p_->flagInLpFrame = kept_; }
  InLpFrame(const InLpFrame&) = delete;
  InLpFrame& operator=(const InLpFrame&) = delete;

 private:
  LpParamBlock* p_;
  int32_t kept_;
};

// Hands the model's solve state to the presolved child before its solve.
int prepare_child(QuorvModel* m, QuorvModel* child, bool carryNlp) {
  const int rc = model_ensure_solution(child);
  if (rc != QVERR_OK) return rc;
  const LpSolution* sol = m->sol;
  LpSolution* cs = child->sol;
  cs->ipmStatus = QV_STATUS_UNLOADED;
  cs->carrySimIter = sol->carrySimIter;
  cs->carryBarIter = sol->carryBarIter;
  if (carryNlp) cs->carryNlpIter = sol->carryNlpIter;
  cs->startTime = sol->startTime;
  // The child is kept from solve to solve and copied the model's settings
  // when it was built: each solve gives it the limits the model has now, so
  // that its own progress checks stop it by them (the time counted from the
  // model's solve start above).
  (void)QVsetModelIntParameter(child, QV_IPARAM_SOLVER_TIMLMT, m->LPPam->timeLimit);
  if (m->NLPPam != nullptr && child->NLPPam != nullptr)
    child->NLPPam->NLP_ITRLMT = m->NLPPam->NLP_ITRLMT;
  cs->primalStatus = sol->primalStatus;
  cs->model_status = sol->model_status;
  child->lastError = QVERR_OK;
  // An interrupt the child's progress checks report is held on the global
  // search the model works for.
  child->gopRoot = m->gopRoot;
  return QVERR_OK;
}

// The child borrows the model's global solution record, working-model mark
// and IIS record for the duration of its solve.
class BorrowedRecords {
 public:
  BorrowedRecords(QuorvModel* child, const QuorvModel* m)
      : child_(child),
        gop_(child->gopsol),
        iis_(child->iisResult),
        working_(child->GOPPam != nullptr ? child->GOPPam->workingModel : 0) {
    child->gopsol = m->gopsol;
    child->iisResult = m->iisResult;
    if (child->GOPPam != nullptr && m->GOPPam != nullptr)
      child->GOPPam->workingModel = m->GOPPam->workingModel;
  }
  ~BorrowedRecords() {
    child_->gopsol = gop_;
    child_->iisResult = iis_;
    if (child_->GOPPam != nullptr) child_->GOPPam->workingModel = working_;
  }
  BorrowedRecords(const BorrowedRecords&) = delete;
  BorrowedRecords& operator=(const BorrowedRecords&) = delete;

 private:
  QuorvModel* child_;
  GopSolution* gop_;
  IisResult* iis_;
  int32_t working_;
};

// 1 when the model's rows and bounds admit a point, 0 when they do not, -1
// when that could not be settled: the model as given is solved once more with
// its objective zeroed and presolve off.
int model_has_feasible_point(QuorvModel* m) {
  int created = QVERR_OK;
  QuorvModel* probe = QVcreateModel(m->env, &created);
  if (probe == nullptr) return -1;
  int answer = -1;
  const int32_t n = m->numCols;
  std::vector<double> zero(static_cast<size_t>(n) + 1, 0.0);
  *probe->LPPam = *m->LPPam;
  probe->LPPam->preLevel = 0;
  int32_t nnz = 0;
  if (QVgetDimensions(m, nullptr, nullptr, nullptr, &nnz, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr) == QVERR_OK) {
    const int32_t rows = m->numRows;
    std::vector<double> b(static_cast<size_t>(rows) + 1), l(static_cast<size_t>(n) + 1),
        u(static_cast<size_t>(n) + 1), a(static_cast<size_t>(nnz) + 1);
    std::vector<char> types(static_cast<size_t>(rows) + 1);
    std::vector<int> starts(static_cast<size_t>(n) + 1), rowIdx(static_cast<size_t>(nnz) + 1);
    if (QVgetLPData(m, nullptr, nullptr, nullptr, b.data(), types.data(), starts.data(), nullptr,
                    a.data(), rowIdx.data(), l.data(), u.data()) == QVERR_OK &&
        QVloadLPData(probe, rows, n, 1, 0.0, zero.data(), b.data(), types.data(), nnz,
                     starts.data(), nullptr, a.data(), rowIdx.data(), l.data(),
                     u.data()) == QVERR_OK) {
      int status = 0;
      if (QVoptimize(probe, 0, &status) == QVERR_OK) {
        if (status == QV_STATUS_OPTIMUM || status == QV_STATUS_GLOBAL_OPTIMUM) answer = 1;
        else if (status == QV_STATUS_INFEASIBLE) answer = 0;
      }
    }
  }
  QVdeleteModel(&probe);
  return answer;
}

// Model status of a presolve that settled the model. Presolve proves
// unboundedness only of the dual: whether the model has a point at all is
// settled by a feasibility solve of the model as given.
int32_t presolve_settled_status(QuorvModel* m, int32_t outcome) {
  switch (outcome) {
    case PRESOLVE_INFEASIBLE:
      return QV_STATUS_INFEASIBLE;
    case PRESOLVE_INFEASIBLE_OR_UNBOUNDED:
      return QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
    default: {
      const int feasible = model_has_feasible_point(m);
      if (feasible == 1) return QV_STATUS_UNBOUNDED;
      if (feasible == 0) return QV_STATUS_INFEASIBLE;
      return QV_STATUS_INFEASIBLE_OR_UNBOUNDED;
    }
  }
}

int reoptimize_postsolved(QuorvModel* m);

// A postsolved optimum that breaks the model's tolerances, or whose basis did
// not survive the replay, is no answer yet: the original model is solved
// again from the postsolved basis.
bool postsolved_point_doubtful(const QuorvModel* m, const PresolveRecord* record) {
  const LpSolution* sol = m->sol;
  if (sol->model_status != QV_STATUS_OPTIMUM && sol->model_status != QV_STATUS_GLOBAL_OPTIMUM)
    return false;
  return sol->pinfeas > m->LPPam->feasTol || sol->dinfeas > m->LPPam->optTol ||
         (record->track_basis != 0 && sol->basicStatus == QV_STATUS_UNLOADED);
}

SimplexWork* new_work_from_model(QuorvModel* m) {
  return spx_new_work(m, m->objSense, m->numRows, m->numCols, m->objCoef, m->objConst,
                      m->colStart, m->colLen, m->rowIndex, m->aValues, m->rhs, m->lower,
                      m->upper, m->rowTypes);
}

// Re-optimization from the work object kept on the model.
int warm_start(QuorvModel* m, int chosen) { return spx_reoptimize(m, chosen); }

int simplex_solve(QuorvModel* m, int chosen) {
  return m->spxWork != nullptr ? warm_start(m, chosen) : spx_solve_lp(m, chosen);
}

bool stored_basis_usable(const QuorvModel* m) {
  const LpSolution* sol = m->sol;
  return m->LPPam->restart == 0 && m->spxWork == nullptr && sol != nullptr &&
         (sol->basicStatus == QV_STATUS_LOADED || sol->basicStatus == QV_STATUS_OPTIMUM);
}

// Places variable v basic at the next free position; once all m positions
// are taken further basic variables are only counted.
void place_basic(SimplexWork* w, int32_t v, int32_t* next, int32_t* count) {
  ++*count;
  if (*next < w->numRows) {
    w->basisStatus[v] = *next;
    w->basisHead[*next] = v;
    ++*next;
  }
}

}  // namespace

int optimize_trivial(QuorvModel* m) {
  int rc = model_ensure_solution(m);
  if (rc != QVERR_OK) return rc;
  LpSolution* sol = m->sol;
  sol->barIter = 0;
  sol->simIter = 0;
  sol->pobj = m->objConst;
  const double infinity = env_infinity(m);
  const double feasTol = m->LPPam != nullptr ? m->LPPam->feasTol : 1e-7;

  if (m->numCols == 0) {
    sol->model_status = QV_STATUS_OPTIMUM;
    bool violated = false;
    double worst = 0.0;
    for (int32_t i = 0; i < m->numRows; ++i) {
      const double b = m->rhs != nullptr ? m->rhs[i] : 0.0;
      const char type = m->rowTypes != nullptr ? m->rowTypes[i] : 'N';
      sol->rowBasis[i] = i;
      sol->slacks[i] = b;
      sol->duals[i] = 0.0;
      const bool bad = (type == 'E' && std::fabs(b) > feasTol) || (type == 'G' && b > feasTol) ||
                       (type == 'L' && b < -feasTol);
      if (bad) {
        violated = true;
        if (std::fabs(b) > worst) worst = std::fabs(b);
      }
    }
    if (violated) {
      sol->dualStatus = QV_STATUS_UNBOUNDED;
      sol->model_status = QV_STATUS_INFEASIBLE;
      sol->primalStatus = QV_STATUS_INFEASIBLE;
      sol->basicStatus = QV_STATUS_INFEASIBLE;
    }
    sol->dobj = sol->pobj;
    sol->pinfeas = worst;
    sol->dinfeas = 0.0;
  } else {
    const int32_t sense = m->objSense;
    if (sense != 1 && sense != -1) return QVERR_OBJSENSE;
    bool unbounded = false;
    // Crossing bounds leave no feasible point, whatever the objective.
    double crossing = 0.0;
    for (int32_t j = 0; j < m->numCols; ++j) {
      const double c = m->objCoef != nullptr ? m->objCoef[j] : 0.0;
      const double l = m->lower != nullptr ? m->lower[j] : 0.0;
      const double u = m->upper != nullptr ? m->upper[j] : infinity;
      sol->redcosts[j] = c;
      if (l > u && l - u > crossing) crossing = l - u;
      const double dir = sense * c;  // the cost in minimisation form
      double x;
      int32_t status;
      if (dir > 0.0) {
        x = l;
        status = -1;
        if (l <= -infinity) unbounded = true;
      } else if (dir < 0.0) {
        x = u;
        status = -2;
        if (u >= infinity) unbounded = true;
      } else if (l <= -infinity && u >= infinity) {
        x = 0.0;
        status = -3;
      } else if (std::fabs(u) <= std::fabs(l)) {
        x = u;
        status = -2;
      } else {
        x = l;
        status = -1;
      }
      sol->x[j] = x;
      sol->colBasis[j] = status;
      if (!unbounded) sol->pobj += x * c;
    }
    if (crossing > 0.0) {
      sol->model_status = QV_STATUS_INFEASIBLE;
      sol->primalStatus = QV_STATUS_INFEASIBLE;
      sol->basicStatus = QV_STATUS_INFEASIBLE;
      sol->dualStatus = QV_STATUS_UNBOUNDED;
      sol->pobj = crossing;
    } else if (unbounded) {
      sol->model_status = QV_STATUS_UNBOUNDED;
      sol->primalStatus = QV_STATUS_UNBOUNDED;
      sol->dualStatus = QV_STATUS_INFEASIBLE;
      sol->pobj = sense == 1 ? -infinity : infinity;
    }
    // Both senses report the dual objective and the infeasibilities.
    sol->dobj = sol->pobj;
    sol->pinfeas = crossing;
    sol->dinfeas = 0.0;
  }

  if (sol->model_status != QV_STATUS_INFEASIBLE && sol->model_status != QV_STATUS_UNBOUNDED) {
    sol->model_status = QV_STATUS_OPTIMUM;
    sol->dualStatus = QV_STATUS_GLOBAL_OPTIMUM;
    sol->primalStatus = QV_STATUS_OPTIMUM;
    sol->basicStatus = QV_STATUS_OPTIMUM;
  }

  bool stop = false;
  sol->inCallback = 1;
  m->queryState = m->cbQueryState;
  if (m->callback != nullptr) {
    stop = runctl_check_progress(m, sol->startTime, -1, CB_LOC_PRIMAL, 1) < 0;
    if (!stop) stop = runctl_check_progress(m, sol->startTime, -1, CB_LOC_PRIMAL, 1) < 0;
  }
  m->queryState = 0;
  sol->inCallback = 0;
  return stop ? QVERR_INTERRUPT : QVERR_OK;
}

int optimize_presolved_lp(QuorvModel* m, int method) {
  LpParamBlock* p = m->LPPam;
  if (p == nullptr) return QVERR_INTERNAL;
  const bool nonlinearTerms =
      m->numQcNonzeros != 0 || m->numConeNonzeros != 0 || m->numNlpNonzeros != 0 ||
      m->numNlpObjNonzeros != 0;
  const int32_t solveAsLp = m->NLPPam != nullptr ? m->NLPPam->NLP_SOLVE_AS_LP : 0;
  if (nonlinearTerms && solveAsLp == 0) return QVERR_OK;
  // A method the LP solve refuses is refused before presolve too, also when
  // presolve alone would settle the model.
  if (m->numRows != 0 && m->numCols != 0 && (method < 0 || method > 3))
    return QVERR_SOLVER_TYPE;
  if (m->sol == nullptr) {
    const int rc = model_ensure_solution(m);
    if (rc != QVERR_OK) return rc;
  }

  const PresolveRecord* kept = solve_frame_presolve_record(m);
  if (kept != nullptr && (kept->level_built != p->preLevel || kept->rebuild != 0))
    advanced_drop_presolved_model(m);

  if (solve_frame_presolve_record(m) == nullptr && p->preLevel > 0) {
    SolveFrame* frame = solve_frame_make(m);
    if (frame == nullptr) return QVERR_NO_MEMORY;
    PresolveRecord* record = nullptr;
    if (mem_calloc(&record, 1) != QVERR_OK) return QVERR_NO_MEMORY;
    int32_t outcome = PRESOLVE_NOTHING_REDUCED;
    GenpreArgs args{};
    args.model = m;
    args.child = &frame->presolvedChild;
    args.record = record;
    args.level = p->preLevel;
    args.fill = p->preElimFill;
    args.printLevel = p->lpPrintLevel;
    args.timeLimit = p->timeLimit;
    args.status = &outcome;
    args.noBasis = 0;
    args.buildOnInfeasible = p->iuSol;
    args.asLp = 1;
    const int rc = genpre_presolve_lp(args);
    if (rc != QVERR_OK) {
      // No record is kept yet, so the drop deletes only the child.
      advanced_drop_presolved_model(m);
      solve_frame_free_record(record);
      return rc;
    }
    if (outcome < 0 && p->iuSol == 0) {
      m->sol->model_status = presolve_settled_status(m, outcome);
      m->sol->primalStatus = m->sol->model_status;
      m->sol->method = kMethodWordPresolve;
      solve_frame_free_record(record);
      return QVERR_OK;
    }
    if (outcome == PRESOLVE_SOLVED && p->iuSol == 0) {
      const int b = genpre_postsolve_lp(frame->presolvedChild, m, record, 0);
      const bool doubtful = b == QVERR_OK && postsolved_point_doubtful(m, record);
      solve_frame_free_record(record);
      if (doubtful) return reoptimize_postsolved(m);
      return optimize_refuse_unchecked(m, p->feasTol, b);
    }
    if (outcome <= 0)
      solve_frame_free_record(record);
    else
      frame->presolveRecord = record;
  }

  PresolveRecord* record = solve_frame_presolve_record(m);
  if (record == nullptr) return optimize_lp(m, method);

  QuorvModel* child = solve_frame_presolved_child(m);
  LpSolution* sol = m->sol;
  if (child != nullptr) {
    const int rc = prepare_child(m, child, false);
    if (rc != QVERR_OK) return rc;
  }
  spx_free_work(m->spxWork);
  m->spxWork = nullptr;

  int r = QVERR_OK;
  if (child != nullptr) {
    {
      const BorrowedRecords borrowed(child, m);
      r = optimize_lp(child, method);
    }
    sol->carrySimIter = child->sol->carrySimIter;
    sol->carryBarIter = child->sol->carryBarIter;
  }

  const int b = genpre_postsolve_lp(child, m, record, r);
  if (b != QVERR_OK || (p->iuSol == 0 && !postsolved_point_doubtful(m, record)))
    return optimize_refuse_unchecked(m, p->feasTol, b);
  // With IUSOL set, and for a postsolved point that breaks the tolerances,
  // the postsolved basis is re-optimized by the primal.
  return reoptimize_postsolved(m);
}

namespace {

int reoptimize_postsolved(QuorvModel* m) {
  LpSolution* sol = m->sol;
  if (m->LPPam->lpPrintLevel > 0 && m->logDispatch != nullptr)
    frame_log(m, "\nPost solve optimization:");
  const int32_t keptMethod = sol->method;
  sol->carrySimIter += sol->simIter;
  sol->carryBarIter += sol->barIter;
  const int r = optimize_lp(m, 1);
  sol->method = keptMethod;
  sol->carrySimIter = 0;
  sol->carryBarIter = 0;
  return r;
}

}  // namespace

int optimize_lp(QuorvModel* m, int method) {
  if (m->numRows == 0 || m->numCols == 0) return optimize_trivial(m);
  LpParamBlock* p = m->LPPam;
  if (p == nullptr) return QVERR_INTERNAL;
  const InLpFrame inFrame(p);

  if (method < 0 || method > 3) return QVERR_SOLVER_TYPE;

  if (m->sol == nullptr) {
    const int rc = model_ensure_solution(m);
    if (rc != QVERR_OK) return rc;
  }
  if (method == 3) return optimize_barrier(m);
  LpSolution* sol = m->sol;
  int chosen = 2;
  int r = optimize_pick_simplex(m, method, &chosen);
  if (r != QVERR_OK) return r;
  sol->method = chosen + 1;
  const int32_t keptScale = p->scaleMode;
  p->restart = 0;

  if (m->spxWork != nullptr) {
    m->spxWork->pivots = 0;
    m->spxWork->iterBase = sol->carrySimIter;
    r = warm_start(m, chosen);
  } else {
    QVfreeSolverMemory(m);
    r = spx_solve_lp(m, chosen);
  }

  char text[OPTIMIZE_RECOVERY_TEXT_CAP];
  // The point's violation of the model, as the last look found it: nothing
  // moves the point between that look and the final check.
  double violation = note_model_violation(m);
  int action = optimize_recovery_plan(m, r, text);
  int pass = 0;
  while (action != OPTIMIZE_RECOVER_NONE && pass < kMaxRecoveryPasses) {
    if (p->lpPrintLevel > 1) frame_log(m, text);
    if (m->spxWork != nullptr) {
      sol->simIter += m->spxWork->pivots;
      sol->carrySimIter += m->spxWork->pivots;
    }
    p->scaleMode = 1;
    p->restart = 0;
    (void)optimize_recovery_apply(m, action, &pass, &chosen);
    r = simplex_solve(m, chosen);
    violation = note_model_violation(m);
    action = optimize_recovery_plan(m, r, text);
    ++pass;
  }

  p->scaleMode = keptScale;
  if (SimplexWork* w = m->spxWork; w != nullptr) {
    sol->simIter += w->pivots;
    w->pivots = 0;
    w->iterBase = 0;
    sol->dobj = w->objValue;
    sol->pinfeas = w->primalInfeas;
    sol->dinfeas = w->dualInfeas;
  }
  r = optimize_refuse_unchecked(m, p->feasTol, r, violation);

  // Inside a MIP search its own tests act on a Ctrl-C: the report after a
  // relaxation leaves it on the flag for them.
  if (m->callback != nullptr && p->flagInnerNlp == 0 && p->flagDualModel == 0)
    (void)frame_callback(m, method == 1 ? CB_LOC_PRIMAL : CB_LOC_DUAL, p->mipActive == 0);
  return r;
}

int optimize_pick_simplex(QuorvModel* m, int method, int* chosen) {
  *chosen = method == 1 || method == 2 ? method : 2;
  LpParamBlock* p = m->LPPam;
  if (m->spxWork != nullptr && p->restart == 0) return QVERR_OK;
  if (p->restart != 0) QVfreeSolverMemory(m);
  if (stored_basis_usable(m)) return optimize_install_basis(m);
  return QVERR_OK;
}

int optimize_install_basis(QuorvModel* m) {
  const LpSolution* sol = m->sol;
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  if (sol == nullptr || (n > 0 && sol->colBasis == nullptr) ||
      (rows > 0 && sol->rowBasis == nullptr))
    return QVERR_OK;
  SimplexWork* w = m->spxWork;
  if (w == nullptr) {
    w = new_work_from_model(m);
    if (w == nullptr) return QVERR_NO_MEMORY;
    m->spxWork = w;
  }
  if (w->numCols != n || w->numRows != rows) return QVERR_INTERNAL;

  int32_t next = 0;
  int32_t basic = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t s = sol->colBasis[j];
    const bool flipped = w->flipFlag != nullptr && w->flipFlag[j] != 0;
    if (s >= 0)
      place_basic(w, j, &next, &basic);
    else if (s == -1)
      w->basisStatus[j] = flipped ? SPX_AT_UPPER : SPX_AT_LOWER;
    else if (s == -2)
      w->basisStatus[j] = flipped ? SPX_AT_LOWER : SPX_AT_UPPER;
    else if (s == -3 || s == -4)
      w->basisStatus[j] = SPX_FREE_AT_ZERO;
    else
      return QVERR_INTERNAL;
  }
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t s = sol->rowBasis[i];
    if (s >= 0)
      place_basic(w, n + i, &next, &basic);
    else if (s == -1 || s == -4)
      w->basisStatus[n + i] = SPX_AT_LOWER;
    else if (s == -3)
      w->basisStatus[n + i] = SPX_FREE_AT_ZERO;
    else
      return QVERR_INTERNAL;
  }

  if (basic != rows) {
    // Not a basis: the next solve starts cold.
    QVfreeSolverMemory(m);
    return QVERR_OK;
  }
  w->workStatus = SPX_STATUS_RUNNING;
  w->wfact = SPX_REFAC_START;
  // The run starts from these statuses (not from a slack basis of its own)
  // and factorizes them first.
  w->slackBasis = 0;
  w->recomputeDuals = 1;
  w->pivots = 1;
  spx_work_set_fallback_basis(w);
  return QVERR_OK;
}

int optimize_recovery_plan(QuorvModel* m, int result, char* text) {
  text[0] = '\0';
  const SimplexWork* w = m->spxWork;
  if (w == nullptr) return OPTIMIZE_RECOVER_NONE;
  const LpParamBlock* p = m->LPPam;
  const int32_t S = p->scaleMode;
  const double F = p->feasTol;
  const double O = p->optTol;
  const int32_t P = m->sol != nullptr ? m->sol->primalStatus : QV_STATUS_UNKNOWN;
  const double ppfeas = w->primalInfeas;
  const double ddfeas = w->dualInfeas;
  const size_t cap = OPTIMIZE_RECOVERY_TEXT_CAP;

  if (w->pivots == 0 && result == QVERR_NUMERIC) {
    std::snprintf(text, cap, "\nWarning: initial basis singular,\nWarning: crashing a new basis...");
    return OPTIMIZE_RECOVER_CRASH;
  }
  if (S < 1 && result == QVERR_NUMERIC) {
    std::snprintf(text, cap,
                  "\nWarning: numerical instability,\nWarning: optimizing model using another "
                  "method...");
    return OPTIMIZE_RECOVER_OTHER_METHOD;
  }
  if (S < 1) return OPTIMIZE_RECOVER_NONE;
  if (result == QVERR_NUMERIC) {
    std::snprintf(text, cap,
                  "\nWarning: numerical instability,\nWarning: optimizing unscaled model...");
    return OPTIMIZE_RECOVER_UNSCALED;
  }
  if (P == QV_STATUS_OPTIMUM && ppfeas > 10.0 * F) {
    std::snprintf(text, cap,
                  "\nWarning: descaled solution is not primal feasible (ppfeas=%12.6e),\n"
                  "Warning: optimizing unscaled model...\n",
                  ppfeas);
    return OPTIMIZE_RECOVER_PRIMAL_INFEAS;
  }
  if (P == QV_STATUS_OPTIMUM && ddfeas > 10.0 * O) {
    std::snprintf(text, cap,
                  "\nWarning: descaled solution is not dual feasible (ddfeas=%12.6e),\n"
                  "Warning: optimizing unscaled model...",
                  ddfeas);
    return OPTIMIZE_RECOVER_DUAL_INFEAS;
  }
  if (P == QV_STATUS_INFEASIBLE && ppfeas < F) {
    std::snprintf(text, cap,
                  "\nWarning: descaled solution is primal feasible (ppfeas=%12.6e, "
                  "ddfeas=%12.6e),\nWarning: optimizing unscaled model...\n",
                  ppfeas, ddfeas);
    return OPTIMIZE_RECOVER_NEAR_FEASIBLE;
  }
  if (P == QV_STATUS_INFEASIBLE && ppfeas < std::sqrt(w->scaleRatio) * F) {
    std::snprintf(text, cap,
                  "\nWarning: scaled solution is near (primal) feasible (ppfeas=%12.6e, "
                  "ddfeas=%12.6e),\nWarning: optimizing unscaled model...\n",
                  ppfeas, ddfeas);
    return OPTIMIZE_RECOVER_NEAR_FEASIBLE;
  }
  return OPTIMIZE_RECOVER_NONE;
}

int optimize_recovery_apply(QuorvModel* m, int action, int* pass, int* chosen) {
  QVfreeSolverMemory(m);
  LpParamBlock* p = m->LPPam;
  bool installStored = false;
  switch (action) {
    case OPTIMIZE_RECOVER_UNSCALED:
    case OPTIMIZE_RECOVER_PRIMAL_INFEAS:
    case OPTIMIZE_RECOVER_DUAL_INFEAS:
    case OPTIMIZE_RECOVER_NEAR_FEASIBLE:
      // Primal unscaled, dual scaled (both from the stored basis), then
      // both again from scratch the other way round.
      switch (*pass) {
        case 0:
          p->scaleMode = 0;
          p->restart = 0;
          *chosen = 1;
          installStored = true;
          break;
        case 1:
          p->scaleMode = 1;
          p->restart = 0;
          *chosen = 2;
          installStored = true;
          break;
        case 2:
          p->scaleMode = 1;
          p->restart = 1;
          *chosen = 1;
          break;
        default:
          p->scaleMode = 0;
          p->restart = 1;
          *chosen = 2;
          break;
      }
      break;
    case OPTIMIZE_RECOVER_OTHER_METHOD:
      p->restart = 1;
      *chosen = 2;
      *pass = kMaxRecoveryPasses;
      break;
    case OPTIMIZE_RECOVER_CRASH:
      p->restart = 1;
      *chosen = 2;
      break;
    default:
      return QVERR_OK;
  }
  if (installStored && stored_basis_usable(m)) return optimize_install_basis(m);
  return QVERR_OK;
}

namespace {

bool has_qc_or_cones(const QuorvModel* m) { return m->numQcNonzeros > 0 || m->numCones > 0; }


// Method words of the local solves (the method used plus 1).
constexpr int32_t kMethodWordLocal = 8;
constexpr int32_t kMethodWordMultistart = 10;
constexpr int kNlpConoptVersion3 = 3;

bool has_nonlinear_terms(const QuorvModel* m) {
  return m->numNlpNonzeros + m->numNlpObjNonzeros > 0;
}

// The library's own evaluation routines of a quadratic model, installed for
// one local solve and taken away after it.
class QuadraticEvaluation {
 public:
  explicit QuadraticEvaluation(QuorvModel* m) : m_(m) {}
  ~QuadraticEvaluation() {
    if (!installed_) return;
    (void)QVsetFuncalc(m_, nullptr, nullptr);
    (void)QVsetGradcalcFullPartial(m_, nullptr, nullptr, 0, nullptr);
  }
  QuadraticEvaluation(const QuadraticEvaluation&) = delete;
  QuadraticEvaluation& operator=(const QuadraticEvaluation&) = delete;

  int install() {
    int rc = optimize_qc_pattern(m_);
    if (rc != QVERR_OK) return rc;
    installed_ = true;
    rc = QVsetFuncalc(m_, optimize_qc_funcalc, nullptr);
    if (rc == QVERR_OK) rc = QVsetGradcalcFullPartial(m_, optimize_qc_gradcalc, nullptr, 0, nullptr);
    return rc;
  }

 private:
  QuorvModel* m_;
  bool installed_ = false;
};

// The local solver of a method: 7 the local solver link, 9 the multistart
// search (or one local solve when it may look at one start only).
int optimize_nlp_local(QuorvModel* m, int method) {
  int heurStatus = 0, attempt = 0, heurRow = 0;
  int maxLocal = 0;
  if (method == 9) {
    const int rc = QVgetModelIntParameter(m, QV_IPARAM_NLP_MAXLOCALSEARCH, &maxLocal);
    if (rc != QVERR_OK) return rc;
    if (maxLocal <= 0) return QVERR_SOLVER_TYPE;
  } else if (method != 4 && method != 7) {
    return QVERR_SOLVER_TYPE;
  }
  if (method == 9 && maxLocal >= 2) {
    const int r = mswquest_solve(m);
    m->sol->method = kMethodWordMultistart;
    return r;
  }
  int version = kNlpConoptVersion3;
  (void)QVgetModelIntParameter(m, QV_IPARAM_NLP_CONOPT_VER, &version);
  m->sol->method = kMethodWordLocal;
  return version == kNlpConoptVersion3 ? conopt3_solve(m, 0, 0, &heurStatus, &attempt, &heurRow)
                                       : conopt_solve(m, 0, nullptr, &heurStatus, &attempt, &heurRow);
}

}  // namespace

// The interior-point kit on a model with quadratic terms or cones. The
// finished barrier's callback may ask to stop a cone-only model (the
// result is then 2023); a model with quadratic terms goes on regardless.
int optimize_nlp_barrier(QuorvModel* m, int level, bool stopOnAnswer) {
  if (m->sol != nullptr) m->sol->method = kMethodWordBarrier;
  const int r = derov4_optimize(m, m->LPPam->lpPrintLevel, level);
  if (r == QVERR_NOT_CONVEX) {
    if (m->MIPPam != nullptr) m->MIPPam->nlpConvex = 0;
    if (m->sol != nullptr) m->sol->model_status = QV_STATUS_SOLVER_ERROR;
  }
  if (r == QVERR_OK && m->callback != nullptr && frame_callback(m, CB_LOC_OPTIMIZE) != 0 &&
      stopOnAnswer) {
    m->lastError = QVERR_INTERRUPT;
    return QVERR_INTERRUPT;
  }
  return r;
}

int optimize_nlp(QuorvModel* m, int method, int level) {
  if (has_qc_or_cones(m)) {
    if (method == 7) method = 4;
    if (m->qcStoreDirty != 0) (void)model_compact_qc_store(m);
    if (method == 0 || method == 3) return optimize_nlp_barrier(m, level, false);
    if (method != 4 || m->numCones > 0) return QVERR_SOLVER_TYPE;
    method = 7;
  }
  QuadraticEvaluation quadratic(m);
  if (m->numQcNonzeros > 0 && !has_nonlinear_terms(m)) {
    const int rc = quadratic.install();
    if (rc != QVERR_OK) return rc;
  }
  int r = optimize_nlp_local(m, method);
  LpSolution* sol = m->sol;
  const int32_t primal = sol->primalStatus;
  const bool unsettled = primal == 3 || primal == 4 || primal == 5 || primal == 6 || primal == 9;
  if (r == QVERR_OK && unsettled && m->LPPam->iuSol != 0) {
    (void)QVcalSlacks(m, sol->x, sol->slacks, nullptr, 0, 0);
    if (m->callback != nullptr) {
      sol->inCallback = 1;
      m->queryState = m->cbQueryState;
      const int32_t location = method == 9 ? CB_LOC_NLP_FRAME : CB_LOC_NLP;
      if (runctl_check_progress(m, sol->startTime, -1, location, 1) < 0) r = QVERR_INTERRUPT;
      m->queryState = 0;
      sol->inCallback = 0;
    }
  }
  return r;
}

int optimize_nlp_resolve(QuorvModel* m, int method) {
  std::vector<double> saved;
  try {
    saved.assign(static_cast<size_t>(m->numCols) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  const LpSolution* sol = m->sol;
  const int32_t primal = sol->primalStatus;
  const bool iusol = m->LPPam->iuSol != 0;
  const bool goOn = primal == 1 || primal == 2 || primal == 5 || primal == 8 ||
                    ((primal == 3 || primal == 9) && iusol) ||
                    sol->model_status == QV_STATUS_SOLVER_ERROR || primal == 12;
  if (!goOn) return QVERR_OK;
  const bool hadStart = QVgetVarStartPoint(m, saved.data()) == QVERR_OK;
  if (sol->model_status != QV_STATUS_SOLVER_ERROR) (void)QVloadVarStartPoint(m, m->sol->x);
  LpParamBlock* p = m->LPPam;
  p->flagInnerNlp = -1;
  int crash = 0;
  (void)QVgetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, &crash);
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, 0);
  const int r = optimize_nlp(m, method, 0);
  p->flagInnerNlp = 0;
  (void)QVsetModelIntParameter(m, QV_IPARAM_NLP_USE_QUORV_CRASH, crash);
  if (hadStart) (void)QVloadVarStartPoint(m, saved.data());
  else mem_release(&m->startPoint);
  return r;
}

int optimize_qc_pattern(QuorvModel* m) {
  if (m->qcRowVars != nullptr || m->numQcNonzeros <= 0) return QVERR_OK;
  int result = QVERR_OK;
  if (m->colsSorted == 0) result = load_sort_matrix_columns(m);
  const int32_t n = m->numCols;
  const int32_t blocks = m->numQcRows;
  std::vector<int32_t> mark(static_cast<size_t>(n), 0), list(static_cast<size_t>(n), 0);
  // Distinct columns per block, marked with the block's number plus one.
  auto block_columns = [&](int32_t b, int32_t* out) {
    int32_t found = 0;
    for (int32_t t = m->qcRowStart[b]; t < m->qcRowStart[b] + m->qcRowLen[b]; ++t) {
      for (int32_t c : {m->qcCol1[t], m->qcCol2[t]}) {
        if (mark[c] == b + 1) continue;
        mark[c] = b + 1;
        if (out != nullptr) out[found] = c;
        ++found;
      }
    }
    return found;
  };
  int64_t total = 0;
  for (int32_t b = 0; b < blocks; ++b) total += block_columns(b, nullptr);
  std::fill(mark.begin(), mark.end(), 0);
  LMatrix* rowVars = lmatrix_create_pattern(blocks, blocks, static_cast<int32_t>(total + 1));
  if (rowVars == nullptr) return QVERR_NO_MEMORY;
  bool constraintRows = false;
  int32_t at = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    rowVars->start[b] = at;
    const int32_t found = block_columns(b, list.data());
    if (found < n / 10 && found <= 999) {
      std::sort(list.begin(), list.begin() + found);
      std::copy(list.begin(), list.begin() + found, rowVars->index + at);
    } else {
      int32_t k = at;
      for (int32_t c = 0; c < n; ++c)
        if (mark[c] == b + 1) rowVars->index[k++] = c;
    }
    at += found;
    if (m->qcRowIndex[b] != -1) constraintRows = true;
  }
  rowVars->start[blocks] = at;
  LMatrix* varRows = lmatrix_create_pattern(n, n, static_cast<int32_t>(total + 1));
  if (varRows == nullptr || lmatrix_transpose(rowVars, varRows) != QVERR_OK) {
    lmatrix_free(&rowVars);
    lmatrix_free(&varRows);
    return QVERR_NO_MEMORY;
  }
  for (int32_t k = 0; k < varRows->start[n]; ++k) varRows->index[k] = m->qcRowIndex[varRows->index[k]];
  LMatrix* rows = nullptr;
  if (constraintRows) {
    rows = lmatrix_from_model(m, 0, 0, 1, 0.0, 0);
    if (rows == nullptr) {
      lmatrix_free(&rowVars);
      lmatrix_free(&varRows);
      return QVERR_NO_MEMORY;
    }
    // Only the rows with quadratic terms keep their entries.
    std::vector<char> quadraticRow(static_cast<size_t>(rows->nvec), 0);
    for (int32_t b = 0; b < blocks; ++b)
      if (m->qcRowIndex[b] >= 0 && m->qcRowIndex[b] < rows->nvec) quadraticRow[m->qcRowIndex[b]] = 1;
    int32_t write = 0;
    for (int32_t i = 0; i < rows->nvec; ++i) {
      const int32_t from = rows->start[i], to = rows->start[i + 1];
      rows->start[i] = write;
      if (!quadraticRow[i]) continue;
      for (int32_t k = from; k < to; ++k) {
        rows->index[write] = rows->index[k];
        rows->value[write] = rows->value[k];
        ++write;
      }
    }
    rows->start[rows->nvec] = write;
  }
  m->qcRowVars = rowVars;
  m->qcVarRows = varRows;
  if (rows != nullptr) {
    lmatrix_free(&m->rowMatrix);
    m->rowMatrix = rows;
  }
  return result;
}

namespace {

// Whether some row of the model carries quadratic or nonlinear terms: its
// feasible set is then more than its linear rows and bounds.
bool has_nonlinear_rows(const QuorvModel* m) {
  if (m->numNlpNonzeros > 0 || m->numConeNonzeros > 0) return true;
  for (int32_t b = 0; b < m->numQcRows; ++b)
    if (m->qcRowIndex != nullptr && m->qcRowIndex[b] >= 0) return true;
  return false;
}

// Runs the presolve of the quadratic and nonlinear frame. A record worth
// keeping (a child to solve, or the whole solution in it) is stored in the
// model; *settled is set when presolve alone answered the model.
int presolve_nonlinear(QuorvModel* m, int32_t level, bool* settled) {
  *settled = false;
  LpParamBlock* p = m->LPPam;
  SolveFrame* frame = solve_frame_make(m);
  if (frame == nullptr) return QVERR_NO_MEMORY;
  PresolveRecord* record = nullptr;
  if (mem_calloc(&record, 1) != QVERR_OK) return QVERR_NO_MEMORY;
  record->rebuild = 1;
  int32_t outcome = PRESOLVE_NOTHING_REDUCED;
  GenpreArgs args{};
  args.model = m;
  args.child = &frame->presolvedChild;
  args.record = record;
  args.level = level;
  args.fill = p->preElimFill;
  args.printLevel = m->NLPPam != nullptr ? m->NLPPam->NLP_PRINTLEVEL : 0;
  args.timeLimit = m->NLPPam != nullptr ? m->NLPPam->NLP_RESLIM : INT32_MAX;
  args.status = &outcome;
  args.noBasis = 1;
  args.buildOnInfeasible = 0;
  args.asLp = 0;
  const int rc = genpre_presolve_lp(args);
  // A failed evaluation of the objective's fixed nonlinear part says nothing
  // of the model, and with IUSOL set a verdict leads to a solve of the whole
  // model (no reduced model was built): the model is solved unreduced.
  if (rc != QVERR_OK || outcome == PRESOLVE_NOTHING_REDUCED ||
      outcome == PRESOLVE_INFEASIBLE_OR_UNBOUNDED || (outcome < 0 && p->iuSol != 0)) {
    advanced_drop_presolved_model(m);
    solve_frame_free_record(record);
    return rc;
  }
  if (outcome < 0) {
    // Presolve proves unboundedness only of the dual; the probe for a point
    // reads the linear rows alone, so it settles only models whose rows are
    // all linear.
    m->sol->model_status = outcome == PRESOLVE_INFEASIBLE ? QV_STATUS_INFEASIBLE
                           : has_nonlinear_rows(m)       ? QV_STATUS_INFEASIBLE_OR_UNBOUNDED
                                                         : presolve_settled_status(m, outcome);
    m->sol->primalStatus = m->sol->model_status;
    m->sol->method = kMethodWordPresolve;
    advanced_drop_presolved_model(m);
    solve_frame_free_record(record);
    *settled = true;
    return QVERR_OK;
  }
  if (outcome == PRESOLVE_SOLVED && p->iuSol == 0) {
    const int b = genpre_postsolve_lp(frame->presolvedChild, m, record, 0);
    advanced_drop_presolved_model(m);
    solve_frame_free_record(record);
    *settled = true;
    return b;
  }
  frame->presolveRecord = record;
  return QVERR_OK;
}

}  // namespace

// The gain of a record's substitutions that the model's check (ten
// feasibility tolerances) absorbs beside the barrier's own tolerance; a
// larger one divides the barrier's feasibility tolerance on a child whose
// restored point broke the model, down to the floor factor.
constexpr double kChildFeasMargin = 10.0;
constexpr double kChildFeasScaleFloor = 1e-4;

int optimize_presolved_nlp(QuorvModel* m, int method) {
  if (m->sol == nullptr) {
    const int rc = model_ensure_solution(m);
    if (rc != QVERR_OK) return rc;
  }
  const bool quadratic = has_qc_or_cones(m);
  const int32_t level = quadratic || m->NLPPam == nullptr ? m->LPPam->preLevel
                                                          : m->NLPPam->NLP_PRELEVEL;
  const PresolveRecord* kept = solve_frame_presolve_record(m);
  if (kept != nullptr && (kept->level_built != level || kept->rebuild == 0))
    advanced_drop_presolved_model(m);
  // Inside a MIP search (a cut pool on the model's rows) the model is solved
  // as it stands.
  if (solve_frame_presolve_record(m) == nullptr && level > 0 && m->LPPam->mipActive == 0 &&
      m->cutRowsAttached == 0) {
    bool settled = false;
    const int rc = presolve_nonlinear(m, level, &settled);
    if (rc != QVERR_OK || settled) return rc;
  }
  PresolveRecord* record = solve_frame_presolve_record(m);
  if (record == nullptr) return optimize_nlp(m, method, level);

  QuorvModel* child = solve_frame_presolved_child(m);
  LpSolution* sol = m->sol;
  int r = QVERR_OK;
  if (child != nullptr) {
    const int rc = prepare_child(m, child, true);
    if (rc != QVERR_OK) return rc;
  }
  spx_free_work(m->spxWork);
  m->spxWork = nullptr;
  auto solve_child = [&] {
    const BorrowedRecords borrowed(child, m);
    // A quadratic objective folded away entirely leaves a linear child for
    // the barrier.
    if ((method == 0 || method == 3) && child->numQcNonzeros == 0 && m->numCones == 0 &&
        !has_nonlinear_terms(m))
      return optimize_lp(child, 3);
    return optimize_nlp(child, method, level);
  };
  if (child != nullptr) {
    r = solve_child();
    sol->carrySimIter = child->sol->carrySimIter;
    sol->carryBarIter = child->sol->carryBarIter;
    sol->carryNlpIter = child->sol->carryNlpIter;
  }
  int b = genpre_postsolve_lp(child, m, record, r);
  // The barrier checked its optimum in the presolved model's data; the
  // point restored from it must hold the model's own rows and bounds too.
  const bool barrier = quadratic && (method == 0 || method == 3);
  auto breaks_model = [&] {
    return b == QVERR_OK && barrier && sol->model_status == QV_STATUS_GLOBAL_OPTIMUM &&
           optimize_model_violation(m, m->LPPam->feasTol) > 0.0;
  };
  if (breaks_model()) {
    // Substitutions with large multipliers magnify the child's misses in
    // the restored point: the child is solved again with its rows held that
    // many times tighter (within what the barrier's arithmetic reaches) and
    // restored again. Its interior iterations count with the first solve's.
    const double gain = genpre_substitution_gain(record);
    bool mended = false;
    if (child != nullptr && gain > kChildFeasMargin) {
      if (m->LPPam->lpPrintLevel > 0 && m->logDispatch != nullptr)
        frame_log(m, "\nThe restored point breaks the model: the presolved model is solved "
                     "again with tighter feasibility.");
      LpSolution* cs = child->sol;
      cs->carrySimIter += cs->simIter;
      cs->carryBarIter += cs->barIter;
      cs->carryNlpIter += cs->nlpIter;
      child->LPPam->barFeasScale = std::clamp(1.0 / gain, kChildFeasScaleFloor, 1.0);
      r = solve_child();
      child->LPPam->barFeasScale = 1.0;
      sol->carrySimIter = cs->carrySimIter;
      sol->carryBarIter = cs->carryBarIter;
      sol->carryNlpIter = cs->carryNlpIter;
      if (r == QVERR_OK && cs->model_status == QV_STATUS_GLOBAL_OPTIMUM) {
        b = genpre_postsolve_lp(child, m, record, r);
        mended = b == QVERR_OK && sol->model_status == QV_STATUS_GLOBAL_OPTIMUM &&
                 optimize_model_violation(m, m->LPPam->feasTol) == 0.0;
      }
    }
    // Otherwise the model is solved as it stands.
    if (!mended) {
      if (m->LPPam->lpPrintLevel > 0 && m->logDispatch != nullptr)
        frame_log(m, "\nThe restored point breaks the model: solved without presolve.");
      b = optimize_nlp(m, method, 0);
    }
  }
  if (r == QVERR_NOT_CONVEX) {
    // The barrier's verdict on the child holds for the model.
    if (m->MIPPam != nullptr) m->MIPPam->nlpConvex = 0;
    sol->model_status = QV_STATUS_SOLVER_ERROR;
  }
  if (m->LPPam->iuSol != 0 && b == QVERR_OK && m->numQcNonzeros == 0) {
    if (m->NLPPam != nullptr && m->NLPPam->NLP_PRINTLEVEL > 0 && m->logDispatch != nullptr)
      frame_log(m, "\nPost solve optimization:");
    const int32_t keptMethod = sol->method;
    sol->carryNlpIter += sol->nlpIter;
    sol->carrySimIter += sol->simIter;
    sol->carryBarIter += sol->barIter;
    b = optimize_nlp_resolve(m, method);
    sol->carryNlpIter = 0;
    sol->carrySimIter = 0;
    sol->carryBarIter = 0;
    sol->method = keptMethod;
  }
  return b;
}
