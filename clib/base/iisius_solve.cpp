// The elastic model of an IIS search, the switching of its rows, the
// sub-solve with its limits, retries and verdict, and the two passes that
// sort an IIS into sufficient and necessary members.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <vector>
#include "clib/base/model_numbers.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"
#include "solver_hooks.h"

namespace {

// Row weights of an infeasibility proof below this share of the largest are
// rounding: the proof does not rest on their rows.
constexpr double kRayWeightShare = 1e-9;

// These setters wrap the array calls of the library for one entry: the address of the by-value
// argument serves as an array of length 1. A nonzero return means the change was refused, and the
// callers turn it into QVERR_INTERNAL.
int set_obj(QuorvModel* model, int col, double v) { return QVmodifyObjective(model, 1, &col, &v); }
int set_upper(QuorvModel* model, int col, double v) {
  return QVmodifyUpperBounds(model, 1, &col, &v);
}
int set_lower(QuorvModel* model, int col, double v) {
  return QVmodifyLowerBounds(model, 1, &col, &v);
}
int set_row_type(QuorvModel* model, int row, char t) {
  return QVmodifyConstraintType(model, 1, &row, &t);
}

// The limit parameters of the model class.
void limit_ids(const IisWorkRecord* w, int* iterId, int* timeId) {
  // Integer variables are tested first, so a model with both integer variables and nonlinear terms
  // is limited through the MIP parameters. Getting, setting and restoring limits all come through
  // here and so touch the same pair.
  if (w->hasInt) {
    *iterId = QV_IPARAM_MIP_ITRLIM;
    *timeId = QV_IPARAM_MIP_TIMLIM;
  } else {
    *iterId = w->hasNlp ? QV_IPARAM_NLP_ITRLMT : QV_IPARAM_SPLEX_ITRLMT;
    *timeId = QV_IPARAM_SOLVER_TIMLMT;
  }
}

int iis_get_limits(QuorvModel* model, const IisWorkRecord* w, int* iterLimit, int* timeLimit) {
  int iterId, timeId;
  limit_ids(w, &iterId, &timeId);
  int rc = QVgetModelIntParameter(model, iterId, iterLimit);
  if (rc == 0) rc = QVgetModelIntParameter(model, timeId, timeLimit);
  return rc;
}

int iis_set_limits(QuorvModel* model, const IisWorkRecord* w, int iterLimit, int timeLimit) {
  int iterId, timeId;
  limit_ids(w, &iterId, &timeId);
  QVsetModelIntParameter(model, iterId, iterLimit);
  return QVsetModelIntParameter(model, timeId, timeLimit);
}

int model_status_of(QuorvModel* model, const IisWorkRecord* w) {
  // The status starts at 0, which counts neither as solved nor as infeasible, so a status that was
  // not filled in leads to a retry and not to a verdict.
  int status = 0;
  if (w->hasNlp && w->useGop) QVgetInfo(model, QV_IINFO_GOP_STATUS, &status);
  else if (w->hasInt) QVgetInfo(model, QV_IINFO_MIP_STATUS, &status);
  else QVgetInfo(model, QV_IINFO_MODEL_STATUS, &status);
  return status;
}

// Statuses accepted as carrying a usable answer. 3 and 9 are treated as infeasible in
// iis_test_feasible, and the remaining ones, 6 among them, leave the test undecided.
bool is_solved_status(int s) { return s == 1 || s == 2 || s == 4 || s == 5 || s == 8; }

// Values of the model's columns from the last sub-solve.
bool column_values(QuorvModel* model, const IisWorkRecord* w, std::vector<double>* x) {
  // Sized by the current column count and not by w->n, because the caller looks up elastic
  // columns, which sit behind the original ones.
  x->assign(static_cast<size_t>(model->numCols), 0.0);
  if (x->empty()) return true;
  if (w->hasInt) return QVgetMIPPrimalSolution(model, x->data()) == 0;
  return QVgetPrimalSolution(model, x->data()) == 0;
}

}  // namespace

int iis_equality_position(const IisWorkRecord* w, int row) {
  // Binary search over the first eqCount entries only: eqRows is allocated with m + 1 entries and
  // its tail is filler. With equalities in rows 2 and 5, row 5 gives 1 and row 3 gives -1.
  auto it = std::lower_bound(w->eqRows.begin(), w->eqRows.begin() + w->eqCount, row);
  if (it == w->eqRows.begin() + w->eqCount || *it != row) return -1;
  return static_cast<int>(it - w->eqRows.begin());
}

// Expects a model that still has its n columns and m rows, since the positions n + t and m + t
// used here and in iis_switch_row are computed and not looked up. Any refused change ends the
// build with QVERR_INTERNAL, and changes made before it stay in the model.
int iis_build_augmented_model(QuorvModel* model, IisWorkRecord* w) {
  const int m = w->m, n = w->n;
  if (n > 0) {
    // The original costs and constant are cleared so that the objective measures nothing but
    // elastic violation. Otherwise iis_test_feasible could not compare it with the feasibility
    // tolerance.
    std::vector<double> zero(static_cast<size_t>(n), 0.0);
    if (QVmodifyObjective(model, n, w->colIndex.data(), zero.data()) != 0)
      return QVERR_INTERNAL;
  }
  if (QVmodifyObjConstant(model, 0.0) != 0) return QVERR_INTERNAL;
  w->elasticCount = 0;
  w->eqCount = 0;
  w->eqRows.assign(static_cast<size_t>(m) + 1, 0);
  // The scan runs upwards, which leaves eqRows sorted as iis_equality_position needs. It comes
  // before the early return because iis_switch_row looks up the position under every norm.
  for (int i = 0; i < m; ++i)
    if (w->savedRowTypes[i] == 'E') w->eqRows[w->eqCount++] = i;
  if (w->norm == IIS_NORM_ONE_ORG) return QVERR_OK;

  // One elastic column for each row plus a second one for each equality, which can be violated in
  // both directions. With m = 3 and row 1 the only equality, q is 4: columns 0 to 2 belong to rows
  // 0 to 2 and column 3 is the second one of row 1.
  const int q = m + w->eqCount;
  const bool inf = w->norm == IIS_NORM_INF_OBJ;
  const int added = inf ? q + 1 : q;
  std::vector<int> starts(static_cast<size_t>(added) + 1, 0), lens(static_cast<size_t>(added), 0);
  std::vector<int> rows;
  // Under the bound norm the elastic columns start fixed at 0, so each row is hard until
  // iis_switch_row opens its column. Under the objective norms they are unbounded above from the
  // start.
  std::vector<double> vals, obj(static_cast<size_t>(added), 0.0), lo(static_cast<size_t>(added), 0.0),
      up(static_cast<size_t>(added), w->norm == IIS_NORM_ONE_BND ? 0.0 : MODEL_NUMBER_INFINITY);
  for (int t = 0; t < q; ++t) {
    starts[t] = static_cast<int>(rows.size());
    const int row = t < m ? t : w->eqRows[t - m];
    const char type = w->savedRowTypes[row];
    double coef = 0.0;
    // The sign lets a nonnegative column relax the row: -1 lowers the activity of an 'L' row, +1
    // raises that of a 'G' row. An equality gets -1 here and +1 from its second column at t >= m.
    if (t >= m) coef = 1.0;
    else if (type == 'L' || type == 'E') coef = -1.0;
    else if (type == 'G') coef = 1.0;
    // A free row gets an empty elastic column: it binds nothing.
    if (coef != 0.0) {
      rows.push_back(row);
      vals.push_back(coef);
      lens[t] = 1;
    }
    obj[t] = inf ? 0.0 : w->elasticWeight;
  }
  // The maximum column has no entries in the original rows. It gets its coefficients from the
  // linking rows below and is the only column with a cost, so the objective becomes the largest
  // single violation.
  if (inf) {
    starts[q] = static_cast<int>(rows.size());
    obj[q] = 1.0;
  }
  starts[added] = static_cast<int>(rows.size());
  // An empty vector may hand out a null data pointer. The placeholder avoids that, and no column
  // reads it because the lengths stay 0.
  if (rows.empty()) {
    rows.push_back(0);
    vals.push_back(0.0);
  }
  if (QVaddVariables(model, added, nullptr, nullptr, starts.data(), lens.data(), vals.data(),
                     rows.data(), obj.data(), lo.data(), up.data()) != 0)
    return QVERR_INTERNAL;
  w->elasticCount = q;
  w->elasticCols.assign(static_cast<size_t>(q), 0);
  for (int t = 0; t < q; ++t) w->elasticCols[t] = n + t;

  if (inf) {
    // Linking row m + t: elastic column n + t minus the maximum column n + q.
    std::vector<char> types(static_cast<size_t>(q), 'L');
    std::vector<int> rstart(static_cast<size_t>(q) + 1), cols(2 * static_cast<size_t>(q));
    std::vector<double> coefs(2 * static_cast<size_t>(q)), rhs(static_cast<size_t>(q), 0.0);
    for (int t = 0; t < q; ++t) {
      rstart[t] = 2 * t;
      cols[2 * t] = n + t;
      coefs[2 * t] = 1.0;
      cols[2 * t + 1] = n + q;
      coefs[2 * t + 1] = -1.0;
    }
    rstart[q] = 2 * q;
    if (QVaddConstraints(model, q, types.data(), nullptr, rstart.data(), coefs.data(), cols.data(),
                         rhs.data()) != 0)
      return QVERR_INTERNAL;
  }
  return QVERR_OK;
}

// Switching a row off lets it be violated without cost, switching it on makes it count again; no
// row or column is ever removed, so indices stay valid. With n = 4, m = 3 and row 1 the first
// equality, its elastic columns are 4 + 1 = 5 and 4 + 3 + 0 = 7, and both must be switched
// together.
int iis_switch_row(QuorvModel* model, IisWorkRecord* w, int row, bool on) {
  const int m = w->m, n = w->n;
  const int k = iis_equality_position(w, row);
  int rc = 0;
  switch (w->norm) {
    case IIS_NORM_ONE_OBJ: {
      // A zero cost lets the elastic column grow for free. iis_test_feasible relies on this too:
      // it skips elastic columns whose cost is 0.
      const double v = on ? w->elasticWeight : 0.0;
      rc = set_obj(model, n + row, v);
      if (rc == 0 && k >= 0) rc = set_obj(model, n + m + k, v);
      break;
    }
    case IIS_NORM_INF_OBJ: {
      // Turning the linking row into a free row cuts the elastic column loose from the maximum
      // column, so its violation no longer shows in the objective.
      const char t = on ? 'L' : 'N';
      rc = set_row_type(model, m + row, t);
      if (rc == 0 && k >= 0) rc = set_row_type(model, 2 * m + k, t);
      break;
    }
    case IIS_NORM_ONE_ORG:
      rc = set_row_type(model, row, on ? w->savedRowTypes[row] : 'N');
      break;
    case IIS_NORM_ONE_BND: {
      const double v = on ? 0.0 : MODEL_NUMBER_INFINITY;
      rc = set_upper(model, n + row, v);
      if (rc == 0 && k >= 0) rc = set_upper(model, n + m + k, v);
      break;
    }
    default: return QVERR_INTERNAL;
  }
  return rc == 0 ? QVERR_OK : QVERR_INTERNAL;
}

bool iis_duals_meaningful(const IisWorkRecord* w) {
  return w->lastStatus == 1 || w->lastStatus == 2;
}

// Returns false when the last sub-solve offers nothing to rank rows by. On success the first m
// values are magnitudes and tol is the level below which a value counts as nothing: the
// feasibility tolerance for duals, a share of the largest weight for a proof.
bool iis_row_sensitivities(QuorvModel* model, const IisWorkRecord* w, std::vector<double>* values,
                           double* tol) {
  const int m = w->m;
  values->assign(static_cast<size_t>(std::max(model->numRows, m)) + 1, 0.0);
  if (iis_duals_meaningful(w)) {
    if (QVgetDualSolution(model, values->data()) != 0) return false;
    for (double& v : *values) v = std::fabs(v);
    *tol = w->feasTol;
    return true;
  }
  const bool rayNorm = w->norm == IIS_NORM_ONE_ORG || w->norm == IIS_NORM_ONE_BND;
  // A proof of infeasibility is of use only where rows are hard, which holds for the two norms
  // without a violation objective, and only for a continuous model without nonlinear terms.
  if (!rayNorm || w->lastStatus != QV_STATUS_INFEASIBLE || w->hasInt || w->hasNlp) return false;
  const SimplexWork* work = model->spxWork;
  const SimplexHooks& spx = solver_hooks().simplex;
  // The simplex data must describe the model as it stands now; a differing row count would make
  // the weights belong to other rows.
  if (work == nullptr || spx.rows(work) != model->numRows || model->numRows < m) return false;
  const double* y = spx.infeasibilityProof(work);
  if (y == nullptr) return false;
  // The weights have no scale of their own: rounding is judged against the
  // largest.
  double largest = 0.0;
  for (int i = 0; i < m; ++i) {
    (*values)[i] = std::fabs(y[i]);
    largest = std::max(largest, (*values)[i]);
  }
  // A proof whose weights are all zero ranks nothing. Otherwise a largest weight of 50 gives a
  // tolerance of 5e-8.
  if (!(largest > 0.0)) return false;
  *tol = kRayWeightShare * largest;
  return true;
}

// Returns 1 when the rows and bounds switched on can be met together, 0 when they cannot, and -1
// when the solve gives no ground for either. The class order is the one in model_status_of, so
// objective, infeasibility and status come from the same solve.
int iis_test_feasible(QuorvModel* model, IisWorkRecord* w) {
  double obj = 0.0, pinf = 0.0;
  int status = 0;
  if (w->hasNlp && w->useGop) {
    QVgetInfo(model, QV_DINFO_GOP_OBJ, &obj);
    QVgetInfo(model, QV_DINFO_PINFEAS, &pinf);
    QVgetInfo(model, QV_IINFO_GOP_STATUS, &status);
  } else if (w->hasInt) {
    QVgetInfo(model, QV_DINFO_MIP_OBJ, &obj);
    QVgetInfo(model, QV_DINFO_MIP_PFEAS, &pinf);
    QVgetInfo(model, QV_IINFO_MIP_STATUS, &status);
  } else {
    QVgetInfo(model, QV_DINFO_POBJ, &obj);
    QVgetInfo(model, QV_DINFO_PINFEAS, &pinf);
    QVgetInfo(model, QV_IINFO_MODEL_STATUS, &status);
  }
  const double tol = w->feasTol;
  const bool solved = is_solved_status(status);
  const bool infeasible = status == 3 || status == 9;
  switch (w->norm) {
    case IIS_NORM_INF_OBJ:
      // The objective is the largest linked violation, so a value below the tolerance means every
      // row still linked holds.
      if (solved) return tol > obj ? 1 : 0;
      if (infeasible) return tol >= pinf ? 1 : 0;
      return -1;
    case IIS_NORM_ONE_OBJ: {
      // An infeasible elastic model has rows made hard that conflict: the
      // rows switched on admit no solution, whatever values the solver left.
      if (infeasible) return 0;
      if (!solved) return -1;
      // A sum within the tolerance settles it at once. A larger sum may still be made of tiny
      // parts: ten violations of 5e-7 add up to 5e-6, above a tolerance of 1e-6, yet the largest
      // passes and the answer is 1.
      if (std::fabs(obj) <= tol) return 1;
      // The elastic columns that still count decide.
      std::vector<double> x;
      if (!column_values(model, w, &x)) return -1;
      double largest = 0.0;
      for (int t = 0; t < w->elasticCount; ++t) {
        const int j = w->elasticCols[t];
        // Rows switched off have cost 0 and may carry any violation, so they must not enter the
        // maximum.
        if (j >= model->numCols || model->objCoef[j] == 0.0) continue;
        largest = std::max(largest, std::fabs(x[j]));
      }
      return largest <= tol ? 1 : 0;
    }
    default:
      // Under the remaining norms the rows switched on are hard, so the status alone answers and
      // the objective is not consulted.
      if (solved) return 1;
      if (infeasible) return 0;
      return -1;
  }
}

// Runs one feasibility test with up to five solves. The result stays -1 if no solve gives a
// verdict, even when the return code is QVERR_OK, so callers have to look at both.
int iis_solve_and_test(QuorvModel* model, IisWorkRecord* w, int* result) {
  *result = -1;
  int optimizer, fallback;
  // The first test of a search uses the top optimizer pair, later ones the pair for repeated
  // solves. iis_choose_optimizers sets the flag again.
  if (w->firstSolve) {
    optimizer = w->topOpt;
    fallback = w->topOptFallback;
    w->firstSolve = 0;
  } else {
    optimizer = w->reOpt;
    fallback = w->reOptFallback;
  }
  IisResult* r = iis_result_of(model);
  if (r == nullptr) return QVERR_INTERNAL;
  int mipPre = 0;
  QVgetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, &mipPre);

  // Under these norms iis_switch_row changes row types or bounds, and the solver's working memory
  // is dropped before the solve. The one-norm in the objective changes costs only and keeps it,
  // unless the model is nonlinear.
  if (w->norm == IIS_NORM_INF_OBJ || w->norm == IIS_NORM_ONE_ORG || w->norm == IIS_NORM_ONE_BND ||
      w->hasNlp)
    QVfreeSolverMemory(model);

  // The caller's limits are read before the loop overwrites them with what is left of the search
  // budget, and are put back after it.
  int iterLimit = -1, timeLimit = -1;
  int rc = iis_get_limits(model, w, &iterLimit, &timeLimit);
  if (rc != 0) return rc;
  rc = QVsetModelIntParameter(model, QV_IPARAM_SOLVER_USECUTOFFVAL, 0);
  if (rc != 0) return rc;
  const int feasId = w->hasNlp ? QV_DPARAM_NLP_FEASTOL : QV_DPARAM_SOLVER_FEASTOL;
  const int optId = w->hasNlp ? QV_DPARAM_NLP_REDGTOL : QV_DPARAM_SOLVER_OPTTOL;
  double feasSaved = 0.0, optSaved = 0.0;
  QVgetModelDouParameter(model, feasId, &feasSaved);
  QVgetModelDouParameter(model, optId, &optSaved);

  int searchIter = -1, searchTime = -1;
  QVgetModelIntParameter(model, QV_IPARAM_IIS_ITER_LIMIT, &searchIter);
  QVgetModelIntParameter(model, QV_IPARAM_IIS_TIME_LIMIT, &searchTime);
  int iterId, timeId;
  limit_ids(w, &iterId, &timeId);

  int status = 0;
  int code = QVERR_OK;
  bool decided = false;
  for (int attempt = 1; attempt <= 5;) {
    // The search limit covers all sub-solves together, so each attempt gets only the rest: a limit
    // of 1000 with 940 iterations used leaves 60. A negative limit means none.
    if (searchIter >= 0) {
      const int used = w->hasNlp ? r->nlpIter : r->simIter + r->barIter;
      const int left = searchIter - used;
      if (left <= 0) {
        code = QVERR_ITER_LIMIT;
        break;
      }
      QVsetModelIntParameter(model, iterId, left);
    }
    if (searchTime >= 0) {
      const int left = searchTime - timer_copy(timer_diff(timer_now(), r->startTime));
      if (left <= 0) {
        code = QVERR_TIME_LIMIT;
        break;
      }
      QVsetModelIntParameter(model, timeId, left);
    }

    status = 0;
    // The frame solves the model by the entry of its class.
    const int solveRc = solver_hooks().iisSubSolve(model, w, r, optimizer, &status);
    status = model_status_of(model, w);

    if (solveRc == 0) {
      const int verdict = iis_test_feasible(model, w);
      if (verdict == 0 || verdict == 1) {
        *result = verdict;
        decided = true;
        break;
      }
    } else if (solveRc != QVERR_NUMERIC) {
      code = solveRc;
      break;
    }

    // Undecided: try again with another set-up.
    if (w->hasInt) {
      // For integer models the second set-up is a solve without presolve. If presolve is already
      // off, a repeat would change nothing, so the loop ends undecided.
      if (status == 6 || status == 4) {
        int pre = 0;
        QVgetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, &pre);
        if (pre == 0) break;
        QVsetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, 0);
      }
      ++attempt;
    } else {
      // On status 6 optimizer 2 gives way to 1, and 1 starts again without its old solution. On
      // other undecided outcomes the fallback takes over, also from a clean start.
      if (status == 6) {
        if (optimizer == 2) optimizer = 1;
        else if (optimizer == 1) QVfreeSolutionMemory(model);
      } else {
        QVfreeSolutionMemory(model);
        optimizer = fallback;
      }
      ++attempt;
      // The solver tolerance tightens with each retry, to 1/2, 1/3, 1/4 and so on of the saved
      // value. The verdict still uses w->feasTol, which does not move.
      QVsetModelDouParameter(model, feasId, feasSaved / attempt);
    }
  }
  // A test still undecided after every attempt decides nothing, whatever the
  // model class: the caller ends its search on it rather than guess.
  (void)decided;

  // Every break out of the loop passes through here, so the changed limits, presolve level and
  // tolerances do not leak into the next test. An earlier error code takes precedence over a
  // failed restore.
  const int limitRc = iis_set_limits(model, w, iterLimit, timeLimit);
  if (limitRc != 0 && code == QVERR_OK) code = limitRc;
  QVsetModelIntParameter(model, QV_IPARAM_MIP_PRELEVEL, mipPre);
  QVsetModelDouParameter(model, feasId, feasSaved);
  QVsetModelDouParameter(model, optId, optSaved);
  // Counts tests and not attempts; the progress table shows it. The status kept next to it decides
  // whether iis_row_sensitivities may use duals, and it is 0 if a limit stopped the test before
  // its first solve.
  ++w->subSolves;
  w->lastStatus = status;
  return code;
}

namespace {

// One sufficiency pass: each of the `total` members in turn is switched off
// alone, the rest of the IIS switched on; a member whose absence makes the
// model feasible is sufficient and moves to the front (`swap`).
template <typename Switch, typename Swap>
int sufficiency_pass(QuorvModel* model, IisWorkRecord* w, int* counts[4], int* sufCount,
                     int total, int32_t* pos, const int* members, const char* sufText,
                     const char* necText, Switch switch_member, Swap swap) {
  IisResult* r = iis_result_of(model);
  *sufCount = 0;
  *pos = 0;
  // A zero counter makes the next progress line print the column header first.
  if (w->printLevel >= 1) w->linesSinceHeader = 0;
  char name[64] = "-";
  auto line = [&](int force) {
    return iis_filter_line(model, w, counts[0], counts[1], counts[2], counts[3], name, force);
  };
  int rc = line(1);
  if (rc != 0) return rc;
  // Before each turn, positions 0 to sufCount - 1 hold sufficient members, those up to p - 1 hold
  // tested members that were not, and p onwards is untested. For members 7, 4, 9 with only 4
  // sufficient, the turn at p = 1 swaps to 4, 7, 9, and p = 2 still finds 9.
  for (int p = 0; p < total; ++p) {
    rc = line(0);
    if (rc != 0) return rc;
    const int member = members[p];
    if (switch_member(p, false) != 0) {
      if (w->printLevel > 1) iis_logf(model, "\nUnable to modify model data...\n");
      return QVERR_INTERNAL;
    }
    int verdict = -1;
    rc = iis_solve_and_test(model, w, &verdict);
    // An undecided test ends the pass without a verdict on the member.
    if (rc == 0 && verdict == -1) rc = QVERR_NUMERIC;
    // The member is switched on again before leaving, so a pass cut short by a limit or an
    // undecided test leaves the full IIS active.
    if (rc != 0) {
      switch_member(p, true);
      return rc;
    }
    if (verdict == 1) {
      swap(p, *sufCount);
      ++*sufCount;
      if (w->printLevel > 2) std::snprintf(name, sizeof name, sufText, member);
    } else if (w->printLevel > 2) {
      std::snprintf(name, sizeof name, necText, member);
    }
    // The member now sits at the position the swap gave it.
    if (switch_member(verdict == 1 ? *sufCount - 1 : p, true) != 0) {
      if (w->printLevel > 1) iis_logf(model, "\nUnable to modify model data...\n");
      return QVERR_INTERNAL;
    }
    if (r != nullptr) --r->activeNode;
    // Feeds the count of members left in the progress table, which subtracts this position from
    // the size of the IIS.
    ++*pos;
  }
  return line(1);
}

}  // namespace

// Needs all members of the IIS switched on at entry. On return the first *nSufRows entries of
// rowList are the sufficient ones; the list is reordered, never shortened.
int iis_find_sufficient_rows(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                             int* rowList, int* nSufBnds, int* nIisBnds) {
  if (nSufRows == nullptr || nIisRows == nullptr) return QVERR_NULL_POINTER;
  w->phase = IIS_PHASE_SUF_ROWS;
  int* counts[4] = {nSufRows, nIisRows, nSufBnds, nIisBnds};
  return sufficiency_pass(
      model, w, counts, nSufRows, *nIisRows, &w->rowPos, rowList, "\nDF-SUFF_R(%7d)",
      "\nDF-NECE_R(%7d)",
      [&](int p, bool on) { return iis_switch_row(model, w, rowList[p], on); },
      [&](int a, int b) { std::swap(rowList[a], rowList[b]); });
}

int iis_find_sufficient_bounds(QuorvModel* model, IisWorkRecord* w, int* nSufRows,
                               int* nIisRows, int* nSufBnds, int* nIisBnds, int* colList,
                               int* bndTypes, const double* savedLower,
                               const double* savedUpper) {
  if (nSufBnds == nullptr || nIisBnds == nullptr) return QVERR_NULL_POINTER;
  w->phase = IIS_PHASE_SUF_BNDS;
  int* counts[4] = {nSufRows, nIisRows, nSufBnds, nIisBnds};
  auto switch_bound = [&](int p, bool on) {
    const int col = colList[p];
    // A positive type marks an upper bound, anything else a lower one. Off means infinite; on
    // restores the saved value, which is looked up by column and not by list position.
    if (bndTypes[p] > 0) return set_upper(model, col, on ? savedUpper[col] : MODEL_NUMBER_INFINITY);
    return set_lower(model, col, on ? savedLower[col] : -MODEL_NUMBER_INFINITY);
  };
  return sufficiency_pass(model, w, counts, nSufBnds, *nIisBnds, &w->colPos, colList,
                          "\nDF-SUFF_C(%7d)", "\nDF-NECE_C(%7d)", switch_bound,
                          [&](int a, int b) {
                            // A column can be listed with either bound, so its type has to travel
                            // with it; otherwise later switches would act on the wrong side.
                            std::swap(colList[a], colList[b]);
                            std::swap(bndTypes[a], bndTypes[b]);
                          });
}
