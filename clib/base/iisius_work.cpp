// The working record of an IIS search and what every search prints: the
// set-up of the record from the parameters and the model class, the choice
// of the sub-solve optimizers, the header, the phase lines, the progress
// table and the progress hook.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "callback.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"

namespace {

// Both norm tables are indexed by the norm value, so their order must follow the IIS_NORM
// constants. The first holds the names for the log messages, the second the text for the header.
const char* const kNormKeyNames[] = {"IIS_NORM_FREE", "IIS_NORM_ONE_OBJ", "IIS_NORM_INF_OBJ",
                                     "IIS_NORM_ONE_ORG", "IIS_NORM_ONE_BND"};
const char* const kNormHeaderNames[] = {"", "L-one (obj)", "L-inf (obj)", "L-one (org)",
                                        "L-one (bnd)"};
// Indexed by the method parameter. Entries 0 and 1 agree because iis_work_init turns method 0 into
// 1.
const char* const kMethodNames[] = {"Deletion Filter",
                                    "Deletion Filter",
                                    "Additive Filter",
                                    "Generalized Binary Search Filter",
                                    "Depth First Binary Search Filter",
                                    "Fast Scan Filter",
                                    "Elastic Filter"};

// A value outside the table gives an empty string, so the result can be passed to a %s format for
// any input.
const char* norm_key_name(int norm) { return norm >= 0 && norm <= 4 ? kNormKeyNames[norm] : ""; }
const char* norm_header_name(int norm) {
  return norm >= 0 && norm <= 4 ? kNormHeaderNames[norm] : "";
}
const char* method_name(int method) { return method >= 0 && method <= 6 ? kMethodNames[method] : ""; }

// The norm and elastic weight a method admits; 2029 for the others.
int resolve_norm(int method, int* norm, double* weight, bool hasInt) {
  // A free norm is replaced by a concrete one in every branch, so on success the later code never
  // meets IIS_NORM_FREE. On refusal norm and weight keep their values.
  switch (method) {
    case 3:
      if (*norm == IIS_NORM_ONE_OBJ) {
        *weight = 1.0;
      } else if (*norm == IIS_NORM_ONE_BND || *norm == IIS_NORM_FREE) {
        *norm = IIS_NORM_ONE_BND;
        *weight = 0.0;
      } else {
        return QVERR_NOT_SUPPORTED;
      }
      return QVERR_OK;
    // Takes the same norms as method 3 and also the original-row norm, which adds no elastic
    // columns and so has weight 0.
    case 4:
      if (*norm == IIS_NORM_ONE_OBJ) {
        *weight = 1.0;
      } else if (*norm == IIS_NORM_ONE_BND || *norm == IIS_NORM_FREE) {
        *norm = IIS_NORM_ONE_BND;
        *weight = 0.0;
      } else if (*norm == IIS_NORM_ONE_ORG) {
        *weight = 0.0;
      } else {
        return QVERR_NOT_SUPPORTED;
      }
      return QVERR_OK;
    case 6:
      // This method works only with violation costs in the objective: a free norm becomes the
      // one-norm there, and any other choice is refused.
      if (*norm != IIS_NORM_FREE && *norm != IIS_NORM_ONE_OBJ) return QVERR_NOT_SUPPORTED;
      *norm = IIS_NORM_ONE_OBJ;
      *weight = 1.0;
      return QVERR_OK;
    default:
      // The other methods accept every norm as given. A free one becomes switching of the original
      // rows for integer models and elastic costs for the rest.
      if (*norm == IIS_NORM_FREE) *norm = hasInt ? IIS_NORM_ONE_ORG : IIS_NORM_ONE_OBJ;
      *weight = 1.0;
      return QVERR_OK;
  }
}

// (optimizer, fallback) for a TOPOPT or REOPT value given explicitly.
bool explicit_pair(int value, int32_t* opt, int32_t* fallback) {
  // False means the value names no optimizer. Both outputs are then untouched, and
  // iis_choose_optimizers asks class_pair instead.
  switch (value) {
    case 4: *opt = 4; *fallback = 4; return true;
    case 3: *opt = 3; *fallback = 1; return true;
    case 1: *opt = 1; *fallback = 3; return true;
    case 2: *opt = 2; *fallback = 3; return true;
    default: return false;
  }
}

// The pair chosen by model class, tested in the order LP, nonlinear, QC, cone.
void class_pair(const IisWorkRecord* w, bool first, int32_t* opt, int32_t* fallback) {
  if (w->isLp) {
    // Optimizer 2 is picked only for the first solve and only where the elastic violation is in
    // the objective. Repeated solves, and first solves under the other norms, use 1.
    const bool primalFirst = first && (w->norm == IIS_NORM_ONE_OBJ || w->norm == IIS_NORM_INF_OBJ);
    *opt = primalFirst ? 2 : 1;
    *fallback = 3;
  } else if (w->hasNlp) {
    *opt = 0;
    *fallback = 0;
  } else if (w->hasQc) {
    *opt = 3;
    *fallback = 4;
  } else if (w->hasCone) {
    *opt = 3;
    *fallback = 3;
  }
}

}  // namespace

// Larger keys come first and equal keys go by lower index, so the order does not depend on the
// sorting algorithm: (key 3, index 5) precedes (3, 8), which precedes (2, 1).
bool iis_compare_key_desc(const IisItem& a, const IisItem& b) {
  if (a.key != b.key) return a.key > b.key;
  return a.index < b.index;
}

bool iis_has_log(const QuorvModel* model) { return model != nullptr && model->logFunc != nullptr; }

// Formats into a stack buffer and turns to the heap only for long messages. Without a log function
// it returns before any formatting, so callers need not test for one.
void iis_logf(QuorvModel* model, const char* fmt, ...) {
  if (!iis_has_log(model)) return;
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The first vsnprintf uses up ap, so a second pass needs its own copy. Every path below has to
  // end that copy with va_end.
  va_copy(again, ap);
  const int len = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (len < 0) {
    va_end(again);
    return;
  }
  // vsnprintf returns the length without the terminator, hence the strict comparison: 511
  // characters still fit, 512 go to the vector of 513.
  if (static_cast<size_t>(len) < sizeof small) {
    va_end(again);
    model->logFunc(model, small, model->logData);
    return;
  }
  std::vector<char> big(static_cast<size_t>(len) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, again);
  va_end(again);
  model->logFunc(model, big.data(), model->logData);
}

void iis_modify_failed(QuorvModel* model, const IisWorkRecord* w) {
  if (w->printLevel >= 2) iis_logf(model, "\nUnable to modify model data...\n");
}

// A model without a result of its own uses that of its owner, so a sub-model reports into the
// search that created it. Only one level is followed, and null comes back if neither has one. The
// pointer is borrowed.
IisResult* iis_result_of(QuorvModel* model) {
  if (model == nullptr) return nullptr;
  if (model->iisResult != nullptr) return model->iisResult;
  return model->owner != nullptr ? model->owner->iisResult : nullptr;
}

// Adds the counters of the last solve to the running totals, which iis_solve_and_test subtracts
// from the iteration limit. It must run once per solve: a second call for the same solve would
// count it twice. A missing solution record adds nothing.
void iis_add_iterations(IisResult* r, const QuorvModel* model, IisSolveRecord record) {
  if (record == IisSolveRecord::kMip) {
    if (model->mipsol == nullptr) return;
    r->simIter += model->mipsol->sim_iter;
    r->barIter += model->mipsol->bar_iter;
    r->nlpIter += model->mipsol->nlp_iter;
  } else if (record == IisSolveRecord::kGlobal) {
    if (model->gopsol == nullptr) return;
    r->simIter += model->gopsol->sim_iter;
    // The global solver keeps its interior-point iterations under another name; they go into the
    // same total as the barrier iterations.
    r->barIter += model->gopsol->ipm_iter;
    r->nlpIter += model->gopsol->nlp_iter;
  } else {
    if (model->sol == nullptr) return;
    r->simIter += model->sol->simIter;
    r->barIter += model->sol->barIter;
    r->nlpIter += model->sol->nlpIter;
  }
}

// Fills the record in an order that matters: class flags first, because the norm depends on hasInt
// and the tolerance on hasNlp. The result must already hang on this model itself, as the owner is
// not consulted here.
int iis_work_init(QuorvModel* model, IisWorkRecord* w, int* basisCode) {
  if (basisCode != nullptr) *basisCode = 0;
  IisResult* r = model->iisResult;
  if (r == nullptr) return QVERR_INTERNAL;
  w->hasInt = r->classInt;
  w->hasNlp = r->classNlp;
  w->isLp = r->classLp;
  w->hasQc = r->classQc;
  w->hasCone = r->classCone;

  int method = 0, norm = 0;
  int rc = QVgetModelIntParameter(model, QV_IPARAM_IIS_METHOD, &method);
  if (rc == 0) rc = QVgetModelIntParameter(model, QV_IPARAM_IIS_USE_SFILTER, &w->sFilter);
  if (rc == 0) rc = QVgetModelIntParameter(model, QV_IPARAM_IIS_USE_EFILTER, &w->eFilter);
  if (rc == 0) rc = QVgetModelIntParameter(model, QV_IPARAM_IIS_USE_GOP, &w->useGop);
  if (rc == 0) rc = QVgetModelIntParameter(model, QV_IPARAM_IIS_INFEAS_NORM, &norm);
  if (rc == 0) rc = QVgetModelIntParameter(model, QV_IPARAM_IIS_PRINT_LEVEL, &w->printLevel);
  if (rc != 0) {
    // Once a result exists, failing exits attach the record as well, so r->work points to it
    // whatever the return code. The record therefore has to live as long as the result may be
    // used.
    r->work = w;
    return QVERR_INTERNAL;
  }
  if (method == 0) method = 1;
  w->method = method;

  double weight = 1.0;
  // The local norm may be rewritten here. It reaches w->norm only further down, after the
  // tolerance was read and the class is known.
  rc = resolve_norm(method, &norm, &weight, w->hasInt != 0);
  if (rc != 0) {
    r->work = w;
    return rc;
  }
  w->elasticWeight = weight;

  // Nonlinear models have their own tolerance parameter, the same one iis_solve_and_test tightens
  // on a retry. The value kept here stays the yardstick for verdicts.
  const int tolParam = w->hasNlp ? QV_DPARAM_NLP_FEASTOL : QV_DPARAM_SOLVER_FEASTOL;
  if (QVgetModelDouParameter(model, tolParam, &w->feasTol) != 0) {
    r->work = w;
    return QVERR_INTERNAL;
  }

  const char* defaulted = nullptr;
  // The first matching class names the message, so an integer model with quadratic constraints is
  // reported as QCP and not as MIP.
  if (w->hasNlp) defaulted = "\nDefaulted to %s for NLP...\n";
  else if (w->hasQc) defaulted = "\nDefaulted to %s for QCP...\n";
  else if (w->hasCone) defaulted = "\nDefaulted to %s for SOCP...\n";
  else if (w->hasInt) defaulted = "\nDefaulted to %s for MIP...\n";
  if (defaulted != nullptr) {
    w->norm = norm;
    if (w->printLevel > 1) iis_logf(model, defaulted, norm_key_name(norm));
  } else if (w->isLp) {
    // Only a pure linear model comes here, so only then is the starting basis saved. A failure to
    // get one does not end the set-up: its code goes out through basisCode and the caller decides.
    // Both status arrays must have been sized before.
    const int got = QVgetBasis(model, w->colStatus.data(), w->rowStatus.data());
    if (basisCode != nullptr) *basisCode = got;
    w->norm = norm;
  } else {
    // Reached when no class flag is set at all, so there is no solver entry or parameter set to
    // choose.
    if (w->printLevel > 1) iis_logf(model, "\nUnknown model type.\n");
    r->work = w;
    return QVERR_INTERNAL;
  }

  // Integer and nonlinear models run without the sensitivity filter; iis_row_sensitivities also
  // refuses to use an infeasibility proof for them. Under the bound norm the weight drops to 0,
  // since methods in the default branch arrive here with 1 and the elastic columns there are meant
  // to be open or closed, not priced.
  if (w->hasNlp || w->hasInt) {
    w->sFilter = 0;
    if (w->printLevel > 1) iis_logf(model, "\nDisabled sensitivity filter...\n");
    if (w->norm == IIS_NORM_ONE_BND) w->elasticWeight = 0.0;
  }
  r->work = w;
  return QVERR_OK;
}

// Has to follow iis_work_init, because the choice by class reads the norm and the class flags. An
// explicit parameter value wins over the class for each of the two pairs separately.
int iis_choose_optimizers(QuorvModel* model, IisWorkRecord* w) {
  int top = 0, re = 0;
  if (QVgetModelIntParameter(model, QV_IPARAM_IIS_TOPOPT, &top) != 0 ||
      QVgetModelIntParameter(model, QV_IPARAM_IIS_REOPT, &re) != 0) {
    if (w->printLevel > 1) iis_logf(model, "\nUnable to get default parameter value...\n");
    return QVERR_INTERNAL;
  }
  if (!explicit_pair(top, &w->topOpt, &w->topOptFallback))
    class_pair(w, true, &w->topOpt, &w->topOptFallback);
  if (!explicit_pair(re, &w->reOpt, &w->reOptFallback))
    class_pair(w, false, &w->reOpt, &w->reOptFallback);
  // Makes the next iis_solve_and_test use the top pair; that call clears the flag.
  w->firstSolve = 1;
  return QVERR_OK;
}

void iis_print_header(QuorvModel* model, const IisWorkRecord* w) {
  if (w->printLevel < 1) return;
  int level = 0;
  // The level is only printed, so a failed query is ignored and shows as 0.
  QVgetModelIntParameter(model, QV_IPARAM_IIS_ANALYZE_LEVEL, &level);
  iis_logf(model,
           "\n\n\nIIS finder version ..........: %s\nSensitivity filter ..........: %d\n"
           "Analysis level ..............: %d\nPrint level .................: %d\n"
           "Infeasibility norm ..........: %s\nAnalysis method .............: %s\n",
           "2.0.11", w->sFilter, level, w->printLevel, norm_header_name(w->norm),
           method_name(w->method));
  // The three nonlinear counts are added up, and the wider line with the extra column appears only
  // if the sum is not 0. The original and the augmented model are judged separately.
  const int oriNl = w->qcNnz + w->nlpNnz + w->nlpObjNnz;
  if (oriNl != 0)
    iis_logf(model, "\nOri. size (m, n, nz, nlpnz ): %6d, %6d, %8d, %6d", w->m, w->n, w->nnz,
             oriNl);
  else
    iis_logf(model, "\nOri. size (m, n, nz ): %6d, %6d, %8d", w->m, w->n, w->nnz);
  const int augNl = w->augQc + w->augNlp + w->augNlpObj;
  if (augNl != 0)
    iis_logf(model, "\nAug. size (m, n, nz, nlpnz ): %6d, %6d, %8d, %6d\n", w->augRows,
             w->augCols, w->augNnz, augNl);
  else
    iis_logf(model, "\nAug. size (m, n, nz ): %6d, %6d, %8d \n", w->augRows, w->augCols,
             w->augNnz);
}

void iis_print_phase_banner(QuorvModel* model, const IisWorkRecord* w, int phase) {
  if (w->printLevel < 1) return;
  switch (phase) {
    case IIS_PHASE_NEC_ROWS: iis_logf(model, "\n\nSearching for necessary constraints.\n"); break;
    case IIS_PHASE_NEC_BNDS: iis_logf(model, "\n\nSearching for necessary variable bounds.\n"); break;
    case IIS_PHASE_SUF_ROWS: iis_logf(model, "\n\nSearching for sufficient constraints.\n"); break;
    case IIS_PHASE_SUF_BNDS: iis_logf(model, "\n\nSearching for sufficient variable bounds.\n"); break;
    default: break;
  }
}

// The counts come from the stored result and not from the running counters of the pass, so they
// must be written there before this is called.
void iis_print_phase_result(QuorvModel* model, const IisWorkRecord* w, int phase) {
  const IisResult* r = iis_result_of(model);
  if (w->printLevel < 1 || r == nullptr) return;
  switch (phase) {
    case IIS_PHASE_NEC_ROWS:
      if (r->numIisRows != 0) iis_logf(model, "\n\nIsolated %d IIS constraints.\n", r->numIisRows);
      else iis_logf(model, "\n\nNo IIS contraints were found.\n");
      break;
    case IIS_PHASE_NEC_BNDS:
      if (r->numIisBounds != 0)
        iis_logf(model, "\n\nIsolated %d IIS variable bounds.\n", r->numIisBounds);
      else iis_logf(model, "\n\nNo IIS variable bounds were found.\n");
      break;
    case IIS_PHASE_SUF_ROWS:
      if (r->numSufRows != 0)
        iis_logf(model, "\n\nIsolated %d sufficient constraints in the IIS.\n", r->numSufRows);
      else iis_logf(model, "\n\nNo sufficient constraints were found.\n");
      break;
    case IIS_PHASE_SUF_BNDS:
      if (r->numSufBounds != 0)
        iis_logf(model, "\n\nIsolated %d sufficient variable bounds in the IIS.\n",
                 r->numSufBounds);
      else iis_logf(model, "\n\nNo sufficient variable bounds were found.\n");
      break;
    default: break;
  }
}

// A negative answer becomes an interrupt, a positive one the time limit code, and 0 lets the
// search go on. Since iis_progress_line answers -1 when there is no result, that case ends the
// search as an interrupt.
int iis_progress_code(int answer) {
  if (answer < 0) return QVERR_INTERRUPT;
  if (answer > 0) return QVERR_TIME_LIMIT;
  return QVERR_OK;
}

void iis_progress_header(QuorvModel* model, IisWorkRecord* w) {
  const char* label = w->hasInt ? "#MIPs" : "#LPs";
  // There are three layouts, by print level. Each has to keep the columns and widths of the
  // matching format in iis_progress_line, or the numbers no longer stand under their titles.
  if (w->printLevel >= 1 && iis_has_log(model)) {
    if (w->printLevel >= 3)
      iis_logf(model, "\n\n%-18s %8s %6s %6s %6s %6s %6s %6s %6s %6s\n", "KEEP/DELE(ROW/COL)",
               "ITER", "TIME", label, "IIS_R", "IIS_B", "SUFF_R", "SUFF_B", "ACTV_R", "ACTV_B");
    else if (w->printLevel == 2)
      iis_logf(model, "\n\n%8s %6s %6s %12s %6s %6s %6s %6s %6s %6s %4s\n", "ITER", "TIME",
               label, "INFEAS", "IIS_R", "IIS_B", "SUFF_R", "SUFF_B", "ACTV_R", "ACTV_B",
               "STAT");
    else
      iis_logf(model, "\n\n%8s %6s %6s %6s %6s %6s %6s %6s\n", "ITER", label, "IIS_R", "IIS_B",
               "SUFF_R", "SUFF_B", "ACTV_R", "ACTV_B");
  }
  // Reset even when nothing is printed, so the count of lines means the same with and without a
  // log.
  w->linesSinceHeader = 0;
}

// Prints one line of the table, at once if force is set and otherwise at intervals. The counters
// come as pointers but are only read.
int iis_progress_line(QuorvModel* model, IisWorkRecord* w, int location, int* iisRows,
                      int* iisBnds, int* sufRows, int* sufBnds, int activeRows, int activeBnds,
                      const char* name, int force) {
  IisResult* r = iis_result_of(model);
  if (r == nullptr) return -1;
  // Simplex and barrier iterations only; nonlinear iterations are kept apart in nlpIter and do not
  // show in the table.
  const int iter = r->simIter + r->barIter;
  const bool printing = w->printLevel >= 1 && iis_has_log(model);
  if (printing) r->totTime = timer_diff(timer_now(), r->startTime);
  const double now = timer_cpu_seconds();
  const double dt = now - w->lastLineCpu;
  // Unforced lines need at least 0.85 seconds of CPU time since the last one, which keeps a search
  // with thousands of short solves from flooding the log. Without a log they stop here too.
  if (force == 0 && !(dt >= 0.85 && printing)) return 0;

  w->lastLineCpu = now;
  // A header appears when the counter is 0, as after a reset by a new pass, and again after 25
  // lines. It sets the counter back to 0, and the increment below then counts the line about to be
  // printed.
  if (w->linesSinceHeader % 25 == 0) iis_progress_header(model, w);
  ++w->linesSinceHeader;
  if (!printing) return 0;
  const int seconds = timer_copy(r->totTime);
  if (w->printLevel >= 3) {
    iis_logf(model, "\n%18s %8d %6d %6d %6d %6d %6d %6d %6d %6d", name, iter, seconds,
             w->subSolves, *iisRows, *iisBnds, *sufRows, *sufBnds, activeRows, activeBnds);
  } else if (w->printLevel == 2) {
    double infeas = 0.0;
    // Under these norms the objective is itself the elastic violation, so it serves as the
    // infeasibility shown.
    if (w->norm == IIS_NORM_ONE_OBJ || w->norm == IIS_NORM_INF_OBJ) {
      double obj = 0.0;
      QVgetInfo(model, w->hasInt ? QV_DINFO_MIP_OBJ : QV_DINFO_POBJ, &obj);
      infeas = std::fabs(obj);
    } else if (w->method == 5 && (location == 2 || location == 3)) {
      double pinf = 0.0, dinf = 0.0, pobj = 0.0, dobj = 0.0;
      QVgetCallbackInfo(model, location, QV_DINFO_PINFEAS, &pinf);
      QVgetCallbackInfo(model, location, QV_DINFO_DINFEAS, &dinf);
      QVgetCallbackInfo(model, location, QV_DINFO_POBJ, &pobj);
      QVgetCallbackInfo(model, location, QV_DINFO_DOBJ, &dobj);
      infeas = (pinf + dinf) / 2.0;
      // The active columns are given another use in this case: the rows column shows how far the
      // mean objective is from the reference. With objectives 10 and 14 and a reference of -9 it
      // is |12 - 9| = 3, cut to an integer. The arguments are copies, so the caller's counts do
      // not change.
      activeRows = static_cast<int>(std::fabs(std::fabs((pobj + dobj) / 2.0) - std::fabs(w->dualRef)));
      activeBnds = 0;
    } else {
      QVgetInfo(model, w->hasInt ? QV_DINFO_MIP_PFEAS : QV_DINFO_PINFEAS, &infeas);
    }
    iis_logf(model, "\n%8d %6d %6d %12.3e %6d %6d %6d %6d %6d %6d %4s", iter, seconds,
             w->subSolves, infeas, *iisRows, *iisBnds, *sufRows, *sufBnds, activeRows, activeBnds,
             name);
  } else {
    iis_logf(model, "\n%8d %6d %6d %6d %6d %6d %6d %6d", iter, w->subSolves, *iisRows, *iisBnds,
             *sufRows, *sufBnds, activeRows, activeBnds);
  }
  return 0;
}

namespace {

// Candidates left: rows and bounds neither in the IIS nor eliminated in the
// necessary phases, members not yet tested in the sufficient ones.
void active_counts(const IisWorkRecord* w, const IisResult* r, int iisRows, int iisBnds,
                   int* rowsLeft, int* bndsLeft) {
  // The comparison needs both necessary phases to be numbered below the sufficient ones. In a
  // necessary phase 10 rows with 3 in the IIS and 4 eliminated leave 3; in a sufficient one, 5
  // members with 2 tested also leave 3.
  if (w->phase <= IIS_PHASE_NEC_BNDS) {
    *rowsLeft = w->m - iisRows - r->rowsEliminated;
    *bndsLeft = w->n - iisBnds - r->boundsEliminated;
  } else {
    *rowsLeft = iisRows - w->rowPos;
    *bndsLeft = iisBnds - w->colPos;
  }
}

}  // namespace

// The entry for the filter passes. Its argument order puts the sufficient count before the IIS
// count for rows and then for bounds, unlike iis_progress_line, which takes both IIS counts first.
// Both IIS pointers are read even if no line is printed, so they must not be null.
int iis_filter_line(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                    int* nSufBnds, int* nIisBnds, const char* name, int force) {
  const IisResult* r = iis_result_of(model);
  if (r == nullptr) return QVERR_INTERRUPT;
  int rowsLeft, bndsLeft;
  active_counts(w, r, *nIisRows, *nIisBnds, &rowsLeft, &bndsLeft);
  // The location -1 matches no callback place, so the line never queries callback data outside a
  // running solve.
  return iis_progress_code(iis_progress_line(model, w, -1, nIisRows, nIisBnds, nSufRows,
                                             nSufBnds, rowsLeft, bndsLeft, name, force));
}

int iis_progress_callback(QuorvModel* model, int location, void* /*data*/) {
  IisResult* r = iis_result_of(model);
  if (r == nullptr) return -1;
  // Stays silent while the solution record is marked as inside a callback, except at the end of a
  // solve, and also before iis_work_init has attached a record. The 0 tells the solver to go on.
  if ((model->sol != nullptr && model->sol->inCallback != 0 && location != CB_LOC_SOLVE_END) ||
      r->work == nullptr)
    return 0;
  const char* letter = nullptr;
  // The letter fills the name column and tells which part of the solver reported. A location
  // without a letter prints nothing and does not stop the solve.
  switch (location) {
    case 0: letter = "P"; break;
    case 1: letter = "D"; break;
    case 2: letter = "B"; break;
    case 3: letter = "C"; break;
    case 4: letter = "N"; break;
    case 11: letter = "I"; break;
    default: return 0;
  }
  IisWorkRecord* w = r->work;
  int rowsLeft, bndsLeft;
  // During a solve the counts come from the stored result, because the callback has no access to
  // the local counters of the pass.
  active_counts(w, r, r->numIisRows, r->numIisBounds, &rowsLeft, &bndsLeft);
  // Never forced: the solver may call very often, so these lines share the time threshold with
  // those of the filter passes through lastLineCpu.
  const int answer = iis_progress_line(model, w, location, &r->numIisRows, &r->numIisBounds,
                                       &r->numSufRows, &r->numSufBounds, rowsLeft, bndsLeft,
                                       letter, 0);
  return iis_progress_code(answer);
}
