// The Fast Scan Filter: the rows and bounds of an infeasible LP that carry a
// basic solution of its normalised dual, which is a Farkas certificate: its
// support is an infeasible set, irreducible when the solution is basic.
#include <cmath>
#include <new>

#include "callback.h"
#include "clib/base/iisius_params.h"
#include "clib/base/model_numbers.h"
#include "dual_model.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"

namespace {

// Tells which bounds have a dual column of their own. Classes 4 and 7 have one for each side, 6
// and 8 only for the lower bound, and 5 and 9 only for the upper.
bool class_has_lower_col(int c) { return c == 4 || c == 6 || c == 7 || c == 8; }
bool class_has_upper_col(int c) { return c == 4 || c == 5 || c == 7 || c == 9; }

// Which zero bound a dual row's slack stands for: -1 lower, 1 upper, 0 none.
int zero_bound_of_class(int c) {
  // Class 5, for instance, has a dual column for its upper bound, while its zero lower bound shows
  // up only in the slack of the dual row.
  if (c == 1 || c == 5) return -1;
  if (c == 2 || c == 6) return 1;
  return 0;
}

}  // namespace

// Dual columns that may only be nonpositive become nonnegative ones (their
// coefficients and cost negated), and one equality row fixes the dual
// objective at the reference value, so that the dual's solutions are
// certificates of bounded size.
int iis_dual_normalise(QuorvModel* dual, IisWorkRecord* w) {
  const int n = dual->numCols;
  double sumAbs = 0.0;
  for (int j = 0; j < n; ++j) {
    // Only columns with no lower limit and an upper bound of exactly zero are flipped. Free and
    // nonnegative columns stay as they are.
    if (dual->lower[j] <= -MODEL_NUMBER_INFINITY && dual->upper[j] == 0.0) {
      double lo = 0.0, up = MODEL_NUMBER_INFINITY, c = -dual->objCoef[j];
      const int start = dual->colStart[j], len = dual->colLen[j];
      // The column is copied out first, because the model's own arrays must not be negated in
      // place before the modifying call. The flip changes only the sign of the solution value,
      // which the scan reads by its magnitude.
      std::vector<int> rows(dual->rowIndex + start, dual->rowIndex + start + len);
      std::vector<double> vals(dual->aValues + start, dual->aValues + start + len);
      for (double& v : vals) v = -v;
      if (len > 0 && QVmodifyAj(dual, j, len, rows.data(), vals.data()) != 0) return QVERR_INTERNAL;
      if (QVmodifyObjective(dual, 1, &j, &c) != 0 || QVmodifyUpperBounds(dual, 1, &j, &up) != 0 ||
          QVmodifyLowerBounds(dual, 1, &j, &lo) != 0)
        return QVERR_INTERNAL;
    }
    sumAbs += std::fabs(dual->objCoef[j]);
  }
  const double mean = n > 0 ? sumAbs / n : 0.0;
  // The reference is the mean absolute cost but at least n. Costs 4, -2 and 0 have mean 2, so 3 is
  // used, while 10, 20 and 0 give 10. With at least one column it is therefore positive, which
  // rules out the zero solution.
  w->dualRef = std::max(mean, static_cast<double>(n));
  std::vector<int> cols;
  std::vector<double> coefs;
  // The costs are read after the flips, so the new row agrees with the dual's present objective.
  for (int j = 0; j < n; ++j)
    if (dual->objCoef[j] != 0.0) {
      cols.push_back(j);
      coefs.push_back(dual->objCoef[j]);
    }
  int start[2] = {0, static_cast<int>(cols.size())};
  char type = 'E';
  char name[] = "CONESLIC";
  char* names[] = {name};
  double rhs = w->dualRef;
  // With no nonzero cost the row has no entries, as start was already fixed at 0 and 0. The
  // placeholder only keeps the arrays nonempty. Such a row demands 0 = dualRef and can't hold for
  // n of at least 1, so there is no certificate.
  if (cols.empty()) {
    cols.push_back(0);
    coefs.push_back(0.0);
  }
  return QVaddConstraints(dual, 1, &type, names, start, coefs.data(), cols.data(), &rhs) == 0
             ? QVERR_OK
             : QVERR_INTERNAL;
}

// Solves one normalised dual and reads the members off its solution instead of deleting candidates
// one at a time. The model is changed on the way, so every path after the first changes ends in
// the restore at the bottom.
int iis_fast_scan_filter(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                         int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes) {
  if (nIisRows == nullptr && nIisBnds == nullptr) return QVERR_NULL_POINTER;
  IisResult* r = model->iisResult;
  int level = 0;
  QVgetModelIntParameter(model, QV_IPARAM_IIS_ANALYZE_LEVEL, &level);
  // The iteration counts of the solve that came before are taken over as the starting totals.
  if (model->sol != nullptr) {
    r->simIter = model->sol->simIter;
    r->barIter = model->sol->barIter;
  }
  *nSufRows = *nIisRows = *nSufBnds = *nIisBnds = 0;

  // Two records are used: w describes the caller's model and serves the reports, and wd drives the
  // dual's solve.
  IisWorkRecord w, wd;
  w.elasticWeight = wd.elasticWeight = 1.0;
  const int m = model->numRows, n = model->numCols;
  w.m = m;
  w.n = n;
  double objConst = model->objConst;
  // Copies, not pointers, because the model's own arrays are overwritten during the search.
  std::vector<double> obj(model->objCoef, model->objCoef + n), lower(model->lower, model->lower + n),
      upper(model->upper, model->upper + n);
  std::vector<char> rowTypes(model->rowTypes, model->rowTypes + m);
  std::vector<int> cols(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) cols[j] = j;
  std::vector<double> zero(static_cast<size_t>(n), 0.0);
  // With a zero objective the dual's rows have zero right-hand sides, so its solutions speak about
  // infeasibility alone and not about the user's costs.
  if (n > 0 && QVmodifyObjective(model, n, cols.data(), zero.data()) != 0) return QVERR_INTERNAL;
  QVmodifyObjConstant(model, 0.0);

  int createRc = 0;
  QuorvModel* dual = QVcreateModel(model->env, &createRc);
  int code = QVERR_OK;
  bool dualAttached = false;
  // The loop runs once. It exists so that a break from any step lands at the shared cleanup below.
  do {
    if (dual == nullptr || createRc != 0) {
      code = QVERR_NO_MEMORY;
      break;
    }
    *dual->IISPam = *model->IISPam;
    code = QVgetDualModel(model, dual);
    if (code != 0) break;
    code = iis_dual_normalise(dual, &wd);
    if (code != 0) break;
    // The dual writes into the same result as the model, which gathers the counts in one place.
    // The flag records that this link has to be cut before the dual is deleted.
    dual->iisResult = r;
    dualAttached = true;
    dual->progressHook = model->progressHook;
    QVsetModelLogfunc(dual, model->logFunc, model->logData);
    int basisCode = 0;
    code = iis_work_init(model, &w, &basisCode);
    if (code == 0) code = iis_work_init(dual, &wd, &basisCode);
    if (code == 0) code = iis_choose_optimizers(dual, &wd);
    if (code != 0) break;
    // Progress and reports go through the record of the caller's model, not that of the dual.
    r->work = &w;
    wd.dualRef = w.dualRef = wd.dualRef;
    // The dual's solve is judged by its status alone.
    wd.norm = IIS_NORM_ONE_ORG;
    // The sizes are taken after normalising, so they include the row that fixes the dual
    // objective.
    wd.m = dual->numRows;
    wd.n = dual->numCols;
    w.augRows = wd.m;
    w.augCols = wd.n;
    w.augNnz = dual->nnz;
    w.nnz = model->nnz;
    iis_print_header(model, &w);
    code = iis_progress_code(iis_progress_line(model, &w, -1, nIisRows, nIisBnds, nSufRows,
                                               nSufBnds, m, n, "O", 1));
    if (code != 0) break;
    iis_print_phase_banner(model, &w, IIS_PHASE_NEC_ROWS);
    int verdict = -1;
    code = iis_solve_and_test(dual, &wd, &verdict);
    // Copied before the code is tested, so the count is kept even when the solve failed.
    w.subSolves = wd.subSolves;
    if (code != 0) break;
    // Here 1 is the wanted verdict, the reverse of the elastic frame, because a solvable dual is
    // what proves the model infeasible.
    if (verdict != 1) {
      // No certificate: the dual solve contradicts the infeasible model.
      code = QVERR_NUMERIC;
      break;
    }
    std::vector<double> y(static_cast<size_t>(dual->numCols)), slack(static_cast<size_t>(dual->numRows));
    if (QVgetPrimalSolution(dual, y.data()) != 0 || QVgetSlacks(dual, slack.data()) != 0) {
      code = QVERR_INTERNAL;
      break;
    }
    const double tol = w.feasTol;
    // The first m dual values belong to the rows in order. A row whose value is beyond the
    // tolerance in either direction is a member, and the rest count as eliminated.
    for (int i = 0; i < m; ++i) {
      if (std::fabs(y[i]) > tol) rowList[(*nIisRows)++] = i;
      else ++r->rowsEliminated;
    }
    if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) {
      code = QVERR_INTERRUPT;
      break;
    }
    iis_print_phase_result(model, &w, IIS_PHASE_NEC_ROWS);
    if (level & (2 | 8)) {
      iis_print_phase_banner(model, &w, IIS_PHASE_NEC_BNDS);
      // Behind the rows come the dual columns of the bounds, by column and lower before upper.
      // With m = 3, column 0 of class 4 takes positions 3 and 4, and column 1 of class 5 takes
      // position 5.
      int pos = m;
      for (int j = 0; j < n; ++j) {
        const int cls = dual_bound_class(lower[j], upper[j]);
        bool used = false;
        if (class_has_lower_col(cls)) {
          if (std::fabs(y[pos]) > tol) {
            colList[*nIisBnds] = j;
            bndTypes[(*nIisBnds)++] = -1;
            used = true;
          }
          // The position moves on whether or not the bound is a member. Otherwise all later
          // columns would read the wrong values.
          ++pos;
        }
        if (class_has_upper_col(cls)) {
          // A column enters the list at most once. If its lower bound is already in, the upper one
          // is passed over, but its position is still consumed.
          if (std::fabs(y[pos]) > tol && !used) {
            colList[*nIisBnds] = j;
            bndTypes[(*nIisBnds)++] = 1;
            used = true;
          }
          ++pos;
        }
        const int zb = zero_bound_of_class(cls);
        // Zero bounds have no dual column, so they are read from the slack of dual row j. The
        // normalising row was added last and leaves these indices unchanged.
        if (!used && zb != 0 && std::fabs(slack[j]) > tol) {
          colList[*nIisBnds] = j;
          bndTypes[(*nIisBnds)++] = zb;
          used = true;
        }
        if (!used) ++r->boundsEliminated;
      }
      if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) {
        code = QVERR_INTERRUPT;
        break;
      }
      iis_print_phase_result(model, &w, IIS_PHASE_NEC_BNDS);
    }

    // Sufficiency: each member switched off alone against the whole model,
    // rows by type and bounds by infinity, all on the model itself.
    w.norm = IIS_NORM_ONE_ORG;
    w.hasInt = 0;
    // The record gets its own copies of the original row types and bounds, since the sufficiency
    // tests change the model's.
    w.savedRowTypes = rowTypes;
    w.savedLower = lower;
    w.savedUpper = upper;
    w.eqRows.assign(1, 0);
    w.firstSolve = 0;
    w.reOpt = 1;
    w.reOptFallback = 3;
    if (level & 4) {
      iis_print_phase_banner(model, &w, IIS_PHASE_SUF_ROWS);
      // Works on the row list filled above, so it must follow the scan of the dual values.
      code = iis_find_sufficient_rows(model, &w, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds);
      if (code != 0) break;
      if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) {
        code = QVERR_INTERRUPT;
        break;
      }
      iis_print_phase_result(model, &w, IIS_PHASE_SUF_ROWS);
    }
    if (level & 8) {
      iis_print_phase_banner(model, &w, IIS_PHASE_SUF_BNDS);
      // Tests the bounds the scan listed. For level 8 alone they exist, because the bound scan
      // runs for bit 2 or bit 8.
      code = iis_find_sufficient_bounds(model, &w, nSufRows, nIisRows, nSufBnds, nIisBnds,
                                        colList, bndTypes, lower.data(), upper.data());
      if (code != 0) break;
      if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) {
        code = QVERR_INTERRUPT;
        break;
      }
      iis_print_phase_result(model, &w, IIS_PHASE_SUF_BNDS);
    }
  } while (false);

  // The dual's iterations are added to the model's solution, which has to happen before the dual
  // is gone.
  if (dual != nullptr && model->sol != nullptr && dual->sol != nullptr) {
    model->sol->simIter += dual->sol->simIter;
    model->sol->barIter += dual->sol->barIter;
  }
  // Cuts the link to the shared result first, so that the dual no longer refers to it when it is
  // deleted.
  if (dualAttached) dual->iisResult = nullptr;
  if (dual != nullptr) QVdeleteModel(&dual);
  r->work = nullptr;
  // Restoring runs after success, failure and interrupt alike. The return codes are joined by OR,
  // so one failing call is enough to be noticed and does not keep the others from running.
  int back = 0;
  if (n > 0) {
    back |= QVmodifyObjective(model, n, cols.data(), obj.data());
    back |= QVmodifyLowerBounds(model, n, cols.data(), lower.data());
    back |= QVmodifyUpperBounds(model, n, cols.data(), upper.data());
  }
  if (m > 0) {
    std::vector<int> rows(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) rows[i] = i;
    back |= QVmodifyConstraintType(model, m, rows.data(), rowTypes.data());
  }
  back |= QVmodifyObjConstant(model, objConst);
  // A failed restore turns a success into QVERR_INTERNAL, but an earlier error keeps its own code.
  if (back != 0 && code == 0) code = QVERR_INTERNAL;
  return code;
}
