// The exported entries of the infeasibility and unboundedness analysis:
// QVfindIIS prepares the model and its parameters, hands it to the filter
// search of the chosen method and gives everything back; QVfindIUS lists the
// columns of an unbounded ray. The Fast Scan Filter, which reads the IIS off
// a solution of the normalised dual, lives here too.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "api_guard.h"
#include "callback.h"
#include "clib/base/iisius_params.h"
#include "dual_model.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"

namespace {

// One saved parameter of the search's table.
struct SavedParam {
  // isDouble selects which of the two value members holds the parameter's former value, and
  // changed tells whether there is anything to give back.
  int id;
  bool isDouble;
  int i;
  double d;
  bool changed;
};

// Reads the old value before writing the new one, and sets changed only when the write succeeded.
// A parameter that could not be set is thus never touched by give_back. Of i and d only the one
// matching the type is used.
int set_param(QuorvModel* model, SavedParam* p, int i, double d) {
  int rc = p->isDouble ? QVgetModelDouParameter(model, p->id, &p->d)
                       : QVgetModelIntParameter(model, p->id, &p->i);
  if (rc != 0) return rc;
  rc = p->isDouble ? QVsetModelDouParameter(model, p->id, d)
                   : QVsetModelIntParameter(model, p->id, i);
  if (rc == 0) p->changed = true;
  return rc;
}

int give_back(QuorvModel* model, const SavedParam& p) {
  if (!p.changed) return 0;
  return p.isDouble ? QVsetModelDouParameter(model, p.id, p.d)
                    : QVsetModelIntParameter(model, p.id, p.i);
}

// Negates the linear and quadratic objective of a maximising model, so the
// search can minimise; the same call undoes it.
int negate_objective(QuorvModel* model) {
  // The linear part goes first, and a failure there returns before any quadratic sign is turned.
  // The caller marks the objective as negated only when the whole call succeeded.
  const int n = model->numCols;
  if (n > 0) {
    std::vector<double> c(model->objCoef, model->objCoef + n);
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      idx[j] = j;
      c[j] = -c[j];
    }
    if (QVmodifyObjective(model, n, idx.data(), c.data()) != 0) return QVERR_INTERNAL;
  }
  // Quadratic terms with row -1 belong to the objective; those of the constraints keep their sign,
  // as changing them would alter the feasible set.
  for (int t = 0; t < model->numQcNonzeros; ++t)
    if (model->qcRow[t] == -1) model->qcCoef[t] = -model->qcCoef[t];
  return QVERR_OK;
}

// Holds the process's handlers for the two signals during the search, which runs with the control
// break enabled. The handlers are put back only if both could be read, so an empty action is never
// installed.
struct SignalSave {
  struct sigaction intAction {};
  struct sigaction quitAction {};
  bool saved = false;
};

void save_signals(SignalSave* s) {
  s->saved = sigaction(SIGINT, nullptr, &s->intAction) == 0 &&
             sigaction(SIGQUIT, nullptr, &s->quitAction) == 0;
}
void restore_signals(const SignalSave& s) {
  if (!s.saved) return;
  sigaction(SIGINT, &s.intAction, nullptr);
  sigaction(SIGQUIT, &s.quitAction, nullptr);
}

// Methods 0 and 1 share the deletion search. Method 5 is handled by the caller before it gets
// here, and a null return becomes QVERR_NOT_SUPPORTED.
IisSearchFn search_of(int method) {
  switch (method) {
    case 0:
    case 1: return iis_deletion_search;
    case 3: return iis_gbs_search;
    case 4: return iis_dfbs_search;
    case 6: return iis_elastic_search;
    default: return nullptr;
  }
}

// The search writes its counts and lists straight into the model's record, which must therefore
// exist. A second search on the same record receives what the first left there, and this is how
// the elastic run passes its rows on.
int run_search(QuorvModel* model, IisSearchFn fn) {
  IisResult* r = model->iisResult;
  return fn(model, &r->numSufRows, &r->numIisRows, r->iisRows, &r->numSufBounds,
            &r->numIisBounds, r->iisBoundCols, r->iisBoundTypes);
}

// The checks at the top return before the old record is replaced, so a refused call keeps an
// earlier result. After that each failure leaves the do block by break, so that the closing part
// always restores hook, parameters, objective and signals.
int find_iis(QuorvModel* model, int level) {
  int n = 0, m = 0, nBin = 0, nInt = 0, qc = 0, nlp = 0, nlpObj = 0, cone = 0;
  if (QVgetInfo(model, QV_IINFO_NUM_VARS, &n) != 0 || QVgetInfo(model, QV_IINFO_NUM_CONS, &m) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_BIN, &nBin) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_INT, &nInt) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_QC_NONZ, &qc) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_NLP_NONZ, &nlp) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_NLPOBJ_NONZ, &nlpObj) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_CONE_NONZ, &cone) != 0)
    return QVERR_INTERNAL;
  // One entry more than needed keeps the buffers non-empty for a model without columns or rows.
  std::vector<int> colBasis(static_cast<size_t>(n) + 1), rowBasis(static_cast<size_t>(m) + 1);

  const bool hasInt = nBin + nInt > 0;
  const bool hasNlp = nlp > 0 || nlpObj > 0;
  const bool hasQc = qc > 0;
  const bool hasCone = cone > 0;
  // Only a pure linear model takes the basis steps and the Fast Scan Filter below; one integer
  // column or one quadratic term is enough to rule them out.
  const bool isLp = !hasInt && !hasNlp && !hasQc && !hasCone;

  int status = 0;
  if (hasInt) {
    if (model->mipsol == nullptr) return QVERR_NOT_AVAILABLE;
    QVgetInfo(model, QV_IINFO_MIP_STATUS, &status);
  } else {
    if (model->sol == nullptr) return QVERR_NOT_AVAILABLE;
    QVgetInfo(model, QV_IINFO_MODEL_STATUS, &status);
  }
  // The analysis needs a finished solve that did not end in one of these statuses; a model that
  // has a solution holds no infeasibility to explain.
  if (status == 1 || status == 2 || status == 4 || status == 5 || status == 8)
    return QVERR_NOT_AVAILABLE;
  if (level < 1 || level > 15) return QVERR_PARAM_RANGE;

  if (model_new_iis_record(model) != 0) return QVERR_NO_MEMORY;
  IisResult* r = model->iisResult;
  QvHookFunc keptHook = model->progressHook;
  model->progressHook = iis_progress_callback;
  r->classLp = isLp;
  r->classInt = hasInt;
  r->classQc = hasQc;
  r->classNlp = hasNlp;
  r->classCone = hasCone;

  SavedParam asLp{QV_IPARAM_NLP_SOLVE_AS_LP, false, 0, 0, false};
  SavedParam sense{QV_IPARAM_OBJSENSE, false, 0, 0, false};
  SavedParam table[] = {
      {QV_IPARAM_SOLVER_USECUTOFFVAL, false, 0, 0, false},
      {QV_IPARAM_LP_PRINTLEVEL, false, 0, 0, false},
      {QV_IPARAM_NLP_PRINTLEVEL, false, 0, 0, false},
      {QV_IPARAM_MIP_PRINTLEVEL, false, 0, 0, false},
      {QV_IPARAM_MIP_PREPRINTLEVEL, false, 0, 0, false},
      {QV_IPARAM_SOLVER_RESTART, false, 0, 0, false},
      {QV_IPARAM_GOP_USE_NLPSOLVE, false, 0, 0, false},
      {QV_IPARAM_GOP_LSOLBRANLIM, false, 0, 0, false},
  };
  SavedParam lpPre{QV_IPARAM_LP_PRELEVEL, false, 0, 0, false};
  SavedParam iuSol{QV_IPARAM_SOLVER_IUSOL, false, 0, 0, false};
  SavedParam cbreak{QV_IPARAM_ALLOW_CNTRLBREAK, false, 0, 0, false};
  SavedParam cbFreq{QV_DPARAM_CALLBACKFREQ, true, 0, 0, false};
  SignalSave signals;
  save_signals(&signals);
  bool negated = false;
  int printLevel = 0;
  QVgetModelIntParameter(model, QV_IPARAM_IIS_PRINT_LEVEL, &printLevel);

  int code = QVERR_OK;
  do {
    // When only the objective is nonlinear, the constraints are linear and decide feasibility
    // alone, so the model can be solved as a linear one.
    if (hasNlp && nlp == 0 && nlpObj > 0) {
      code = set_param(model, &asLp, 1, 0);
      if (code != 0) break;
    }
    // The sense is switched before the coefficients are negated. If the negation fails, negated
    // stays false and only the sense is given back at the end.
    if (model->objSense == -1) {
      code = set_param(model, &sense, 1, 0);
      if (code == 0) code = negate_objective(model);
      if (code != 0) break;
      negated = true;
    }
    // These settings are helpful but not required: a failure to set one does not stop the search,
    // unlike the ones that follow.
    for (SavedParam& p : table) set_param(model, &p, 0, 0);
    if (isLp) set_param(model, &lpPre, 0, 0);
    code = set_param(model, &iuSol, 1, 0);
    if (code == 0) code = set_param(model, &cbreak, 1, 0);
    if (code == 0) code = set_param(model, &cbFreq, 0, 0.85);
    if (code == 0) code = QVsetModelIntParameter(model, QV_IPARAM_IIS_ANALYZE_LEVEL, level);
    if (code != 0) break;

    r->searchRunning = 1;
    r->startTime = timer_now();

    if (isLp) {
      // The call with null pointers only asks whether a basis exists. If there is none, the model
      // is solved once without presolve to obtain one.
      if (QVgetBasis(model, nullptr, nullptr) == 0) {
        if (QVgetBasis(model, colBasis.data(), rowBasis.data()) != 0) {
          code = QVERR_INTERNAL;
          break;
        }
      } else {
        if (printLevel >= 1)
          iis_logf(model, "\n%s\n", "Optimizing original model with presolver off...");
        QVsetModelIntParameter(model, QV_IPARAM_LP_PRELEVEL, 0);
        QVsetModelIntParameter(model, QV_IPARAM_LP_PRINTLEVEL, 2);
        // The iterations of the solution at hand are added to the totals before the new solve
        // replaces it.
        if (model->sol != nullptr) {
          r->simIter += model->sol->simIter;
          r->barIter += model->sol->barIter;
        }
        ++r->lpCount;
        int top = 0;
        QVgetModelIntParameter(model, QV_IPARAM_IIS_TOPOPT, &top);
        int st = 0;
        int rc = QVoptimize(model, top, &st);
        // Status 6 does not settle the question, so the model is solved a second time with method
        // 1. After that only 3 and 9 are accepted.
        if (rc == 0 && st == 6) rc = QVoptimize(model, 1, &st);
        // A stop by the user or by a limit keeps its own code, so the caller can tell it from a
        // failure of the analysis.
        if (rc == QVERR_INTERRUPT || rc == QVERR_ITER_LIMIT || rc == QVERR_TIME_LIMIT) {
          code = rc;
          break;
        }
        if (rc != 0 || (st != 3 && st != 9)) {
          code = QVERR_INTERNAL;
          break;
        }
        QVsetModelIntParameter(model, QV_IPARAM_LP_PRINTLEVEL, 0);
        if (QVgetBasis(model, colBasis.data(), rowBasis.data()) != 0) {
          code = QVERR_INTERNAL;
          break;
        }
      }
    }

    int method = 0, efilter = 0;
    QVgetModelIntParameter(model, QV_IPARAM_IIS_METHOD, &method);
    QVgetModelIntParameter(model, QV_IPARAM_IIS_USE_EFILTER, &efilter);
    // The elastic filter runs first to narrow the rows. It works at analysis level 1, and the
    // requested level is back before the deletion search starts and even before an error leaves
    // the block.
    if (efilter == 1 && method == 1) {
      QVsetModelIntParameter(model, QV_IPARAM_IIS_ANALYZE_LEVEL, 1);
      code = run_search(model, iis_elastic_search);
      QVsetModelIntParameter(model, QV_IPARAM_IIS_ANALYZE_LEVEL, level);
      if (code != 0) break;
    }
    // If the elastic run left the model without a basis, the one saved earlier is loaded again, so
    // that the main search starts from it.
    if (isLp && QVgetBasis(model, nullptr, nullptr) != 0) {
      code = QVloadBasis(model, colBasis.data(), rowBasis.data());
      if (code != 0) break;
    }
    if (method == 5) {
      if (!isLp) {
        code = QVERR_NOT_SUPPORTED;
        break;
      }
      // The Fast Scan Filter runs with the user's own presolve level. The flag is cleared by hand,
      // since give_back takes the entry as const, and the closing part then leaves this parameter
      // alone.
      if (give_back(model, lpPre) != 0) {
        code = QVERR_INTERNAL;
        break;
      }
      lpPre.changed = false;
      code = run_search(model, iis_fast_scan_filter);
      break;
    }
    IisSearchFn fn = search_of(method);
    code = fn != nullptr ? run_search(model, fn) : QVERR_NOT_SUPPORTED;
  } while (false);

  // Closing, on every way out once the record was replaced.
  model->progressHook = keptHook;
  // If the block was left before the search started, startTime was not set, and the next line
  // replaces the difference by zero.
  r->totTime = timer_diff(timer_now(), r->startTime);
  if (r->searchRunning == 0) r->totTime = Timestamp{0, 0};
  if (code != 0) {
    if (printLevel >= 1) {
      char text[1024];
      text[0] = '\0';
      QVgetErrorMessage(model->env, code, text);
      iis_logf(model, "\n%s\n", text);
    }
  } else {
    QVgetModelIntParameter(model, QV_IPARAM_IIS_ANALYZE_LEVEL, &r->analyzeLevel);
  }
  model->lastError = code;
  r->resultCode = code;
  runctl_check_progress(model, r->startTime, -1, CB_LOC_SOLVE_END, 1);

  if (printLevel >= 1) {
    int stats = 0;
    if (model->iterCounters != nullptr)
      stats = model->iterCounters[0] + model->iterCounters[1] + model->iterCounters[2];
    // The three counts are compared and not added, so the largest of them is reported as the
    // number of nodes.
    const int nodes = std::max({r->lpCount, r->nlpCount, r->mipCount});
    // The record counts all members of the set, so the necessary ones are the difference: 7 rows
    // with 2 sufficient ones print as 5 necessary and 2 sufficient.
    iis_logf(model,
             "\n*** %s ***\n\nNumber of necessary  rows   = %8d \nNumber of sufficient rows   = %8d "
             "\nNumber of necessary  bounds = %8d \nNumber of sufficient bounds = %8d \nSimplex "
             "iters               = %8d (%d)\nBarrier iters               = %8d\nNonlinear "
             "iters             = %8d\nNumber of nodes             = %8d\nTime (sec.)          "
             "       = %8d\n\n",
             code == 0 ? " IIS final results   " : "IIS (partial) results",
             r->numIisRows - r->numSufRows, r->numSufRows, r->numIisBounds - r->numSufBounds,
             r->numSufBounds, r->simIter, stats, r->barIter, r->nlpIter, nodes,
             timer_copy(r->totTime));
  }

  // Give back what the search changed.
  int back = 0;
  // All parameters are given back even if one of them fails. The codes are merged with a bitwise
  // or, so the result only tells whether something failed, not what.
  for (const SavedParam& p : table) back |= give_back(model, p);
  back |= give_back(model, lpPre);
  back |= give_back(model, iuSol);
  back |= give_back(model, cbreak);
  back |= give_back(model, cbFreq);
  back |= give_back(model, asLp);
  // Undone by the same negation that set it up. The objective's signs are right again before the
  // maximising sense returns in the next step.
  if (negated) back |= negate_objective(model);
  back |= give_back(model, sense);
  restore_signals(signals);
  // A failed restore is reported only after a successful search; otherwise the first error is the
  // more useful one and is kept.
  if (back != 0 && code == 0) code = QVERR_INTERNAL;
  r->resultCode = code;
  model->lastError = code;
  r->searchRunning = 0;
  return code;
}

}  // namespace

extern "C" int QVfindIIS(QuorvModel* model, int level) {
  // A null model is turned away before the guard. The vectors allocated during the search are all
  // created inside the guarded call.
  if (model == nullptr) return QVERR_NULL_POINTER;
  return api_guarded([&] { return find_iis(model, level); });
}

// The same entry for callers that pass their arguments by address. Only the two addresses are
// checked here; a null model behind the first is caught by QVfindIIS.
extern "C" int QVfindIIS_ref(QuorvModel** model, int* level) {
  if (model == nullptr || level == nullptr) return QVERR_NULL_POINTER;
  return QVfindIIS(*model, *level);
}
