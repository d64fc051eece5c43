// The frame that every row-filter IIS search runs: save what the search
// changes, build the elastic model, solve it from a warm start, run the
// phases the analysis level asks for, and put the caller's model back.
#include <algorithm>
#include <cstdio>
#include <new>

#include "callback.h"
#include "clib/base/model_numbers.h"
#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"

namespace {

using RowFilterFn = int (*)(QuorvModel*, IisWorkRecord*, int*, int*, int*, int*, int*);

// The saved bounds of the user's columns, all at once.
int restore_bounds(QuorvModel* model, IisWorkRecord* w) {
  // A model without columns has no bounds to restore, so both calls are skipped. Otherwise
  // colIndex holds 0 to n, and its first n entries name the user's columns.
  if (w->n == 0) return QVERR_OK;
  int rc = QVmodifyLowerBounds(model, w->n, w->colIndex.data(), w->savedLower.data());
  if (rc == 0) rc = QVmodifyUpperBounds(model, w->n, w->colIndex.data(), w->savedUpper.data());
  // The upper bounds are written only when the lower bounds went in, so the code returned is that
  // of the first call that failed.
  return rc;
}

// Before the sufficient phases every row is switched on again and every
// bound the bound phase removed is put back, whatever the norm and route:
// those phases test one member at a time against the whole IIS.
int middle_restore(QuorvModel* model, IisWorkRecord* w) {
  const int m = w->m, n = w->n, q = w->elasticCount;
  int rc = QVERR_OK;
  // Elastic columns sit directly behind the user's n columns. With n = 5 and q = 3 the list holds
  // 5, 6 and 7.
  if (q > 0) {
    std::vector<int> cols(static_cast<size_t>(q));
    for (int t = 0; t < q; ++t) cols[t] = n + t;
    switch (w->norm) {
      // Here an elastic column is controlled through its cost and upper bound, so both are reset:
      // every cost to the common weight and every upper bound to infinity.
      case IIS_NORM_ONE_OBJ: {
        std::vector<double> weight(static_cast<size_t>(q), w->elasticWeight),
            inf(static_cast<size_t>(q), MODEL_NUMBER_INFINITY);
        rc = QVmodifyObjective(model, q, cols.data(), weight.data());
        if (rc == 0) rc = QVmodifyUpperBounds(model, q, cols.data(), inf.data());
        break;
      }
      // Under this norm the switch is the linking row of each elastic column. Those rows follow
      // the m user rows, so with m = 4 and q = 2 rows 4 and 5 become 'L' again.
      case IIS_NORM_INF_OBJ: {
        std::vector<int> rows(static_cast<size_t>(q));
        for (int t = 0; t < q; ++t) rows[t] = m + t;
        std::vector<char> types(static_cast<size_t>(q), 'L');
        rc = QVmodifyConstraintType(model, q, rows.data(), types.data());
        break;
      }
      // Here the elastic columns are held by their bounds alone, so only the upper bounds go back
      // to zero and the costs stay as they are.
      case IIS_NORM_ONE_BND: {
        std::vector<double> zero(static_cast<size_t>(q), 0.0);
        rc = QVmodifyUpperBounds(model, q, cols.data(), zero.data());
        break;
      }
      // Other norms have no elastic part to reset. The user's bounds and row types below are
      // restored for them all the same.
      default: break;
    }
  }
  if (rc == 0) rc = restore_bounds(model, w);
  if (rc == 0 && m > 0)
    rc = QVmodifyConstraintType(model, m, w->rowIndex.data(), w->savedRowTypes.data());
  // Whatever code a failing call gave, the caller sees QVERR_INTERNAL, because a half-restored
  // model can't be used for the sufficient phases.
  return rc == 0 ? QVERR_OK : QVERR_INTERNAL;
}

// Warm start of the elastic model from the preliminary solve.
int warm_start_augmented(QuorvModel* model, IisWorkRecord* w, bool basisMissing) {
  const int m = w->m, n = w->n, q = w->elasticCount;
  // Continuous nonlinear models are started from a point, not a basis. The preliminary x is kept
  // and each elastic column gets the violation of its row, so that the elastic rows hold at the
  // start.
  if (w->hasNlp && !w->hasInt && w->norm != IIS_NORM_ONE_ORG) {
    LpSolution* sol = model->sol;
    // Without a stored point there is nothing to extend, and the elastic model simply starts
    // without one.
    if (sol == nullptr || sol->x == nullptr || sol->slacks == nullptr) return QVERR_OK;
    // The slacks are recomputed for the current x first, since the violations below are read from
    // them.
    QVcalSlacks(model, sol->x, sol->slacks, nullptr, 0, 0);
    for (int i = 0; i < m; ++i) {
      const double s = sol->slacks[i];
      const char t = w->savedRowTypes[i];
      double v1 = 0.0, v2 = 0.0;
      // A negative slack violates an 'L' row and a positive one a 'G' row. For an 'L' row with
      // slack -3, v1 is 3. An equality can be violated either way, so a slack of -3 gives v1 = 3
      // and a slack of 2 gives v2 = 2. Anything within feasTol counts as satisfied and leaves both
      // at zero.
      if (t == 'L' && s < -w->feasTol) v1 = -s;
      else if (t == 'G' && s > w->feasTol) v1 = s;
      else if (t == 'E') {
        if (s < -w->feasTol) v1 = -s;
        else if (s > w->feasTol) v2 = s;
      }
      sol->x[n + i] = v1;
      // Each row has a first elastic column at n + i. Equalities have a second one behind all of
      // these, placed by their position among the equalities. With n = 10 and m = 4, row 2 as
      // equality number 1 uses x[12] and x[15].
      const int k = iis_equality_position(w, i);
      if (k >= 0) sol->x[n + m + k] = v2;
    }
    // The elastic entries of x have just changed, so the slacks are computed again to match the
    // extended point.
    QVcalSlacks(model, sol->x, sol->slacks, nullptr, 0, 0);
    return QVERR_OK;
  }
  // Integer models and the norm without elastic columns get no basis from here. What remains below
  // is the linear case.
  if (w->hasNlp || w->hasInt || w->norm == IIS_NORM_ONE_ORG) return QVERR_OK;
  // The preliminary basis knows only the user's columns and rows, so each added column needs a
  // status before the basis can be loaded into the larger model.
  for (int t = 0; t < q; ++t) w->colStatus[n + t] = -1;
  // This norm adds one more column, the maximum column at n + q, and one linking row per elastic
  // column. They need entries as well, or the basis would not cover the model.
  if (w->norm == IIS_NORM_INF_OBJ) {
    w->colStatus[n + q] = -1;
    for (int t = 0; t < q; ++t) w->rowStatus[m + t] = 0;
  }
  if (basisMissing) {
    if (w->printLevel >= 2) {
      int status = 0;
      QVgetInfo(model, QV_IINFO_MODEL_STATUS, &status);
      iis_logf(model, "\nSolution status = %d. No basis information is available.\n", status);
      return QVERR_INTERNAL;
    }
    // Without a basis the elastic model starts cold.
    return QVERR_OK;
  }
  return QVloadBasis(model, w->colStatus.data(), w->rowStatus.data());
}

// Undoes every change of the search on the caller's model. A restoring call
// that fails leaves the model changed, which the caller must learn: 2015.
int exit_restore(QuorvModel* model, IisWorkRecord* w) {
  const int m = w->m, n = w->n;
  int rc = QVERR_OK;
  // The carried iteration counts are cleared even when nothing was saved, because this step
  // doesn't depend on the saved data.
  if (model->sol != nullptr) {
    model->sol->carrySimIter = 0;
    model->sol->carryBarIter = 0;
  }
  // Until dataSaved is set, the saved arrays may be empty or only partly filled and the model is
  // unchanged. Writing them back would then destroy the caller's data.
  if (!w->dataSaved) return rc;
  // A failure is noted in rc and the remaining steps still run, so that as much of the model as
  // possible is put back.
  if (restore_bounds(model, w) != 0) rc = QVERR_INTERNAL;
  if (n > 0 && QVmodifyObjective(model, n, w->colIndex.data(), w->savedObj.data()) != 0)
    rc = QVERR_INTERNAL;
  // The elastic columns (with the maximum column) and the linking rows.
  const int cols = model->numCols - n;
  // The number of added columns comes from the model's present size, not from elasticCount. This
  // also works when the search stopped before or during the build of the elastic model. With n = 5
  // and 8 columns now, columns 5, 6 and 7 are deleted.
  if (cols > 0) {
    std::vector<int> del(static_cast<size_t>(cols));
    for (int t = 0; t < cols; ++t) del[t] = n + t;
    if (QVdeleteVariables(model, cols, del.data()) != 0) rc = QVERR_INTERNAL;
  }
  const int rows = model->numRows - m;
  // Added rows are found the same way, as everything from index m on. The user's rows keep their
  // indices, so the type restore below can address them as 0 to m - 1.
  if (rows > 0) {
    std::vector<int> del(static_cast<size_t>(rows));
    for (int t = 0; t < rows; ++t) del[t] = m + t;
    if (QVdeleteConstraints(model, rows, del.data()) != 0) rc = QVERR_INTERNAL;
  }
  if (QVmodifyObjConstant(model, w->objConst) != 0) rc = QVERR_INTERNAL;
  if (m > 0 &&
      QVmodifyConstraintType(model, m, w->rowIndex.data(), w->savedRowTypes.data()) != 0)
    rc = QVERR_INTERNAL;
  if (n > 0 && model->colTypes != nullptr) {
    // Written back directly: the types are the caller's own, and a type call
    // would check 'B' columns against bounds the caller may have left wider.
    std::copy(w->savedColTypes.begin(), w->savedColTypes.begin() + n, model->colTypes);
  }
  return rc;
}

// Reads the sizes and the data the frame saves; 2015 when a query fails.
int read_model(QuorvModel* model, IisWorkRecord* w) {
  // The two arrays are read in parallel: the value for ids[k] is stored through outs[k]. An entry
  // added to or moved in one needs the same change in the other.
  const int ids[] = {QV_IINFO_NUM_CONS,    QV_IINFO_NUM_VARS,       QV_IINFO_NUM_NONZ,
                     QV_IINFO_NUM_QC_NONZ, QV_IINFO_NUM_NLP_NONZ,   QV_IINFO_NUM_NLPOBJ_NONZ,
                     QV_IINFO_NUM_BIN,     QV_IINFO_NUM_INT,        QV_IINFO_NUM_CONE_NONZ};
  int32_t* outs[] = {&w->m,         &w->n,         &w->nnz,    &w->qcNnz,  &w->nlpNnz,
                     &w->nlpObjNnz, &w->numBin,    &w->numInt, &w->coneNnz};
  for (size_t k = 0; k < sizeof ids / sizeof ids[0]; ++k)
    if (QVgetInfo(model, ids[k], outs[k]) != 0) return QVERR_INTERNAL;
  return QVERR_OK;
}

// Sizes every array for the largest elastic model, so later steps can index without growing them.
// It relies on m and n having been read by read_model.
int allocate(IisWorkRecord* w) {
  try {
    const size_t m = static_cast<size_t>(w->m), n = static_cast<size_t>(w->n);
    // The spare entry in these arrays keeps them nonempty even for a model without rows or
    // columns.
    w->savedRowTypes.assign(m + 1, '\0');
    w->savedColTypes.assign(n + 1, '\0');
    w->savedObj.assign(n, 0.0);
    w->savedLower.assign(n, 0.0);
    w->savedUpper.assign(n, 0.0);
    // Room for the user's columns, up to two elastic columns per row and the maximum column. With
    // n = 4 and m = 3 that is 4 + 6 + 1 = 11. The row statuses likewise cover the m rows and up to
    // 2m linking rows.
    w->colStatus.assign(n + 2 * m + 1, 0);
    w->rowStatus.assign(3 * m + 1, 0);
    w->elasticCols.assign(2 * m + n, 0);
    w->eqRows.assign(m + 1, 0);
    w->colIndex.resize(n + 1);
    w->rowIndex.resize(m + 1);
    // Both index lists are the identity. They serve every call that writes a whole saved array
    // back.
    for (size_t j = 0; j <= n; ++j) w->colIndex[j] = static_cast<int32_t>(j);
    for (size_t i = 0; i <= m; ++i) w->rowIndex[i] = static_cast<int32_t>(i);
    w->scratch.assign(2 * m + n, 0.0);
    w->rowItems.assign(m, IisItem{0, 0.0, 0});
    w->colItems.assign(n, IisItem{0, 0.0, 0});
  } catch (const std::bad_alloc&) {
    return QVERR_NO_MEMORY;
  }
  return QVERR_OK;
}

// Builds the candidate lists that the phases work through: rows keyed by their number of nonzeros,
// and columns keyed so that they keep their index order.
int build_items(QuorvModel* model, IisWorkRecord* w) {
  for (int i = 0; i < w->m; ++i) {
    int nz = 0;
    // With null for the other outputs, the call is used only to get the row's nonzero count.
    if (QVgetLPConstraintDatai(model, i, nullptr, nullptr, &nz, nullptr, nullptr) != 0)
      return QVERR_INTERNAL;
    w->rowItems[i] = IisItem{i, static_cast<double>(nz), -1};
  }
  std::sort(w->rowItems.begin(), w->rowItems.end(), iis_compare_key_desc);
  // The key is the negated index: columns 0, 1 and 2 get 0, -1 and -2, so sorting by descending
  // key leaves them in their natural order.
  for (int j = 0; j < w->n; ++j) w->colItems[j] = IisItem{j, static_cast<double>(-j), -1};
  std::sort(w->colItems.begin(), w->colItems.end(), iis_compare_key_desc);
  return QVERR_OK;
}

// Runs the whole search on the caller's own model and returns at the first failure without undoing
// anything. Its caller has to run exit_restore whatever comes back.
int run_frame(QuorvModel* model, IisWorkRecord* w, RowFilterFn rowFilter, bool elastic,
              int* nSufRows, int* nIisRows, int* rowList, int* nSufBnds, int* nIisBnds,
              int* colList, int* bndTypes) {
  IisResult* r = model->iisResult;
  int level = 0;
  if (read_model(model, w) != 0 ||
      QVgetModelIntParameter(model, QV_IPARAM_IIS_ANALYZE_LEVEL, &level) != 0 ||
      QVgetLPData(model, nullptr, &w->objConst, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr) != 0)
    return QVERR_INTERNAL;

  // Bit 1 asks for necessary rows, 2 for necessary bounds, 4 for sufficient rows and 8 for
  // sufficient bounds. Bit 8 also switches on the necessary bound phase, since sufficient bounds
  // are picked from the bounds that phase finds. Level 5 thus runs the two row phases, and level 8
  // both bound phases.
  const bool necRows = (level & 1) != 0;
  const bool necBnds = (level & (2 | 8)) != 0;
  const bool sufRows = (level & 4) != 0;
  const bool sufBnds = (level & 8) != 0;
  // The work ahead is counted as one unit per row or column for each requested phase. With m = 10,
  // n = 6 and level 7 this adds 10 + 6 + 10 = 26.
  if (necRows) r->activeNode += w->m;
  if (level & 2) r->activeNode += w->n;
  if (sufRows) r->activeNode += w->m;
  if (sufBnds) r->activeNode += w->n;
  // Sufficient bounds need no test of their own, because they imply necBnds. Level 0 ends here,
  // before anything is allocated or changed.
  if (!necRows && !necBnds && !sufRows) return QVERR_INPUT;

  int rc = allocate(w);
  if (rc != 0) return rc;
  // The snapshot has to follow allocate, which sizes the arrays that these calls fill.
  if (QVgetLPData(model, nullptr, nullptr, w->savedObj.data(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, w->savedLower.data(), w->savedUpper.data()) != 0 ||
      QVgetVarType(model, w->savedColTypes.data()) != 0)
    return QVERR_INTERNAL;
  for (int i = 0; i < w->m; ++i) w->savedRowTypes[i] = model->rowTypes[i];
  // Set only after every read has succeeded and before the first change to the model. From here on
  // exit_restore writes the saved data back.
  w->dataSaved = 1;

  // Binary columns become general integers: their bounds are then ordinary
  // bounds that the search may drop.
  if (model->colTypes != nullptr)
    for (int j = 0; j < w->n; ++j)
      if (model->colTypes[j] == 'B') model->colTypes[j] = 'G';

  int basisCode = 0;
  rc = iis_work_init(model, w, &basisCode);
  if (rc != 0) return rc;

  if (!(w->method == 1 && w->eFilter != 0))
    iis_add_iterations(r, model, w->hasInt ? IisSolveRecord::kMip : IisSolveRecord::kLp);

  rc = iis_choose_optimizers(model, w);
  if (rc == 0) rc = iis_build_augmented_model(model, w);
  if (rc != 0) return rc;
  // The sizes are queried again now that the elastic columns and rows are in, while m and n still
  // describe the user's part.
  if (QVgetInfo(model, QV_IINFO_NUM_CONS, &w->augRows) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_VARS, &w->augCols) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_NONZ, &w->augNnz) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_QC_NONZ, &w->augQc) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_NLP_NONZ, &w->augNlp) != 0 ||
      QVgetInfo(model, QV_IINFO_NUM_NLPOBJ_NONZ, &w->augNlpObj) != 0)
    return QVERR_INTERNAL;
  iis_print_header(model, w);

  if (w->printLevel >= 3) iis_logf(model, "\nReoptimizing augmented model...\n");
  // A missing basis matters only for an LP, so for other models the flag stays false whatever
  // basisCode says.
  rc = warm_start_augmented(model, w, w->isLp && basisCode != 0);
  if (rc != 0) return rc;

  int verdict = -1;
  rc = iis_solve_and_test(model, w, &verdict);
  if (rc != 0) return rc;
  // A first solve that decides nothing leaves nothing to search from.
  if (verdict == -1) return QVERR_NUMERIC;
  // The search needs an infeasible start. If the solve shows otherwise, there is nothing to
  // isolate, and the model is written out only when a log is in use.
  if (verdict == 1) {
    if (w->printLevel >= 2 && iis_has_log(model)) {
      iis_logf(model, "\nAugmented model is not infeasible (status = %d.) ", w->lastStatus);
      QVwriteMPSFile(model, "erraug.mps", 1);
    }
    return QVERR_NUMERIC;
  }
  // The basis of this first infeasible solve replaces the preliminary one in the work record.
  if (w->isLp) {
    rc = QVgetBasis(model, w->colStatus.data(), w->rowStatus.data());
    if (rc != 0) return rc;
  }
  // Elastic columns take status -1 in the saved basis under this norm, whatever the solve left
  // them with.
  if (w->norm == IIS_NORM_ONE_BND)
    for (int t = 0; t < w->elasticCount; ++t)
      if (w->colStatus[w->n + t] != -1) w->colStatus[w->n + t] = -1;

  rc = build_items(model, w);
  if (rc != 0) return rc;
  if (elastic) *nSufRows = *nIisRows = *nSufBnds = *nIisBnds = 0;

  if (necRows) {
    iis_print_phase_banner(model, w, IIS_PHASE_NEC_ROWS);
    rc = rowFilter(model, w, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds);
    if (rc != 0) return rc;
    // Progress is reported after each phase, and a negative answer stops the search. Lists and
    // counts of finished phases are already in the caller's arrays by then.
    if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) return QVERR_INTERRUPT;
    iis_print_phase_result(model, w, IIS_PHASE_NEC_ROWS);
  }
  // The bound phase comes after the row phase and receives its row list and counts.
  if (necBnds) {
    iis_print_phase_banner(model, w, IIS_PHASE_NEC_BNDS);
    rc = iis_bound_deletion_filter(model, w, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds,
                                   colList, bndTypes, w->savedLower.data(), w->savedUpper.data());
    if (rc != 0) return rc;
    if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) return QVERR_INTERRUPT;
    iis_print_phase_result(model, w, IIS_PHASE_NEC_BNDS);
  }
  // Runs even when no sufficient phase follows, and its failure ends the search.
  rc = middle_restore(model, w);
  if (rc != 0) return rc;
  w->rowPos = 0;
  w->colPos = 0;
  if (sufRows) {
    iis_print_phase_banner(model, w, IIS_PHASE_SUF_ROWS);
    // The remaining work is now the number of members to test. With 4 rows and 3 bounds found it
    // is 7 if sufficient bounds are wanted too, and 4 otherwise.
    r->activeNode = *nIisRows + (sufBnds ? *nIisBnds : 0);
    rc = iis_find_sufficient_rows(model, w, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds);
    if (rc != 0) return rc;
    if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) return QVERR_INTERRUPT;
    iis_print_phase_result(model, w, IIS_PHASE_SUF_ROWS);
  }
  if (sufBnds) {
    iis_print_phase_banner(model, w, IIS_PHASE_SUF_BNDS);
    r->activeNode = *nIisBnds;
    rc = iis_find_sufficient_bounds(model, w, nSufRows, nIisRows, nSufBnds, nIisBnds, colList,
                                    bndTypes, w->savedLower.data(), w->savedUpper.data());
    if (rc != 0) return rc;
    if (runctl_check_progress(model, r->startTime, -1, CB_LOC_IIS, 1) < 0) return QVERR_INTERRUPT;
    iis_print_phase_result(model, w, IIS_PHASE_SUF_BNDS);
  }
  return QVERR_OK;
}

// Shared body of the four entry points below, which differ only in the row filter and the elastic
// flag. It owns the work record and pairs each run_frame with exactly one exit_restore.
int search(QuorvModel* model, RowFilterFn rowFilter, bool elastic, int* nSufRows, int* nIisRows,
           int* rowList, int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes) {
  if (rowList == nullptr && nIisRows == nullptr) return QVERR_NULL_POINTER;
  if (model == nullptr || model->iisResult == nullptr) return QVERR_NULL_POINTER;
  IisWorkRecord w;
  int rc;
  // An allocation failure anywhere in the frame becomes a return code here, so control still
  // reaches the restore below.
  try {
    rc = run_frame(model, &w, rowFilter, elastic, nSufRows, nIisRows, rowList, nSufBnds,
                   nIisBnds, colList, bndTypes);
  } catch (const std::bad_alloc&) {
    rc = QVERR_NO_MEMORY;
  }
  {
    const int restoreRc = exit_restore(model, &w);
    // A failed restore is reported only if the search itself succeeded. An earlier error code is
    // kept.
    if (restoreRc != 0 && rc == QVERR_OK) rc = restoreRc;
  }
  iis_destroy_trees(&w);
  // The work record is local to this call, so the result must not keep a pointer to it.
  model->iisResult->work = nullptr;
  return rc;
}

}  // namespace

int iis_deletion_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                        int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes) {
  return search(model, iis_row_deletion_filter, false, nSufRows, nIisRows, rowList, nSufBnds,
                nIisBnds, colList, bndTypes);
}

// The only entry that sets the elastic flag, which makes the frame zero all four counts before the
// first phase.
int iis_elastic_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                       int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes) {
  return search(model, iis_elastic_filter, true, nSufRows, nIisRows, rowList, nSufBnds,
                nIisBnds, colList, bndTypes);
}

int iis_gbs_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList, int* nSufBnds,
                   int* nIisBnds, int* colList, int* bndTypes) {
  return search(model, iis_gbs_filter, false, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds,
                colList, bndTypes);
}

int iis_dfbs_search(QuorvModel* model, int* nSufRows, int* nIisRows, int* rowList,
                    int* nSufBnds, int* nIisBnds, int* colList, int* bndTypes) {
  return search(model, iis_dfbs_filter, false, nSufRows, nIisRows, rowList, nSufBnds, nIisBnds,
                colList, bndTypes);
}
