// The necessary-rows filters of the deletion and elastic searches and the
// bound filter that every search runs after them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "iisius.h"
#include "model.h"
#include "qverr.h"
#include "quorv.h"
#include "clib/base/model_numbers.h"

namespace {

// Sorting with this order puts the item of row r at position r, because the row items carry the
// indices 0 to m-1. The candidate-list step of the row filter depends on that.
bool by_index(const IisItem& a, const IisItem& b) { return a.index < b.index; }

// The 1e-7 set beforehand is what the callers work with if the query writes nothing, as its return
// code is not looked at.
double lp_feastol(QuorvModel* model) {
  double tol = 1e-7;
  QVgetModelDouParameter(model, QV_DPARAM_SOLVER_FEASTOL, &tol);
  return tol;
}

// Under IIS_NORM_INF_OBJ: the rows whose elastic values lie clearly below the
// largest violation do not carry it and are switched off.
int row_norm_pass(QuorvModel* model, IisWorkRecord* w, int start, int* count) {
  const int m = w->m;
  // Ten times the feasibility tolerance separates a real slack from solver noise. With a tolerance
  // of 1e-7 the limit is 1e-6: a slack of 5e-7 leaves the row undecided, one of 5e-6 counts as
  // clearly off.
  const double t = 10.0 * lp_feastol(model);
  std::vector<double> slacks(static_cast<size_t>(model->numRows), 0.0);
  // Without slacks there is nothing to judge by, so the pass drops no row and reports success; the
  // deletion tests then decide every row on their own.
  if (QVgetSlacks(model, slacks.data()) != 0) return QVERR_OK;
  double obj = 0.0;
  QVgetInfo(model, QV_DINFO_POBJ, &obj);
  int dropped = 0;
  for (int p = start; p < m; ++p) {
    IisItem& item = w->rowItems[p];
    if (item.state != -1) continue;
    const int r = item.index;
    // The slack of row r is read at m + r, and an equality has a second one at 2m + k, k being its
    // position among the equalities. With m = 10, row 3 as the first equality is judged by slacks
    // 13 and 20.
    const double s1 = std::fabs(slacks[m + r]);
    const int k = iis_equality_position(w, r);
    // An equality goes only if both of its slacks are above the limit. One small slack means that
    // side may still carry the largest violation.
    const bool off = s1 > t && (k < 0 || std::fabs(slacks[2 * m + k]) > t);
    if (!off) continue;
    if (iis_switch_row(model, w, r, false) != 0) {
      iis_modify_failed(model, w);
      // The rows already dropped stay off in the model, so they are counted on the failure path
      // too.
      if (count != nullptr) *count += dropped;
      return QVERR_INTERNAL;
    }
    item.state = 0;
    if (w->printLevel >= 3)
      iis_logf(model, "\nNF-DELE_R(%07d), con_type=%c, senstv=%f, zstar=%f", r,
               w->savedRowTypes[r], s1, obj);
    ++dropped;
  }
  if (count != nullptr) *count += dropped;
  return QVERR_OK;
}

// Switches off every undecided row whose dual value is zero within the
// tolerance: the elastic model's optimum does not depend on it. Under the
// norms whose tests end infeasible, the row weights of the proof take the
// duals' place: a row of zero weight plays no part in the infeasibility.
int row_sensitivity_pass(QuorvModel* model, IisWorkRecord* w, int start, int* dropped) {
  // The record may be absent, which is why each update of its counters in this file is guarded by
  // a null test. The filters work without it.
  IisResult* r = iis_result_of(model);
  const int m = w->m, n = w->n;
  double tol = lp_feastol(model);
  int code = QVERR_OK;
  // Kept apart from the count of the dual pass: rows dropped by the norm pass do not lower
  // activeNode here, those dropped by the dual pass do.
  int normCount = 0;
  if (w->norm == IIS_NORM_INF_OBJ) code = row_norm_pass(model, w, start, &normCount);
  if (code != 0) {
    *dropped += normCount;
    return code;
  }
  // Row duals of a solved test, or the row weights proving an infeasible
  // one; reduced costs only with the duals.
  std::vector<double> duals;
  std::vector<double> redcosts(static_cast<size_t>(model->numCols), 0.0);
  const bool solved = iis_duals_meaningful(w);
  double valueTol = tol;
  // No usable duals or weights is not an error. The pass ends with what the norm pass dropped, and
  // the caller goes on with one test per row.
  if (!iis_row_sensitivities(model, w, &duals, &valueTol)) {
    *dropped += normCount;
    return QVERR_OK;
  }
  if (solved) {
    QVgetReducedCosts(model, redcosts.data());
  } else {
    // Weights of an infeasibility proof are scaled differently from duals, so they are compared
    // with the tolerance that came with them and not with the feasibility tolerance.
    tol = valueTol;
  }

  // Goes once over the undecided rows from start on. With second set, the measure of a row is made
  // stricter, so that fewer rows fall under the tolerance. The row on which a switch fails is
  // still counted.
  auto pass = [&](bool second, int* count) -> int {
    for (int p = start; p < m; ++p) {
      IisItem& item = w->rowItems[p];
      if (item.state != -1) continue;
      const int row = item.index;
      double value = std::fabs(duals[row]);
      if (second) {
        if (w->norm == IIS_NORM_ONE_ORG) {
          // Any value above the tolerance keeps the row. Under this norm the second pass therefore
          // drops nothing, and every row is left to the deletion tests.
          value = 1.0;
        } else {
          const char t = w->savedRowTypes[row];
          if (t == 'L' || t == 'G' || t == 'E') {
            // The reduced costs of the row's elastic columns join the dual: column n + row, and n
            // + m + k for an equality. A dual of 0 with an elastic reduced cost of 1 gives 1, so
            // the row stays undecided.
            value += std::fabs(redcosts[n + row]);
            const int k = iis_equality_position(w, row);
            if (k >= 0) value += std::fabs(redcosts[n + m + k]);
          }
        }
      }
      if (value > tol) continue;
      const int rc = iis_switch_row(model, w, row, false);
      item.state = 0;
      if (rc != 0) {
        ++*count;
        return QVERR_INTERNAL;
      }
      if (w->printLevel >= 3) iis_logf(model, "\nSF-DELE_R(%7d)", row);
      if (r != nullptr) --r->activeNode;
      ++*count;
    }
    return QVERR_OK;
  };

  int count = 0;
  code = pass(false, &count);
  // Dropping every remaining row at once would say that none of them matters, which these two
  // norms can produce from duals that are all zero. The pass is then undone and repeated with the
  // stricter measure.
  if (code == 0 && count > 0 &&
      (w->norm == IIS_NORM_ONE_ORG || w->norm == IIS_NORM_ONE_BND)) {
    // Did the pass switch off every item from start on?
    bool all = true;
    for (int p = start; p < m && all; ++p) all = w->rowItems[p].state == 0;
    if (all) {
      // Every row from start on goes back to undecided and is switched on again before the second
      // pass, so that pass starts from the same rows as the first.
      for (int p = start; p < m; ++p) {
        if (iis_switch_row(model, w, w->rowItems[p].index, true) != 0) {
          code = QVERR_INTERNAL;
          break;
        }
        w->rowItems[p].state = -1;
      }
      // Takes back the decrements made by the first pass. The norm pass needs no such correction,
      // since it runs under a different norm from the two that reach this branch.
      if (r != nullptr) r->activeNode += count;
      count = 0;
      if (code == 0) code = pass(true, &count);
    }
  }
  *dropped += count + normCount;
  return code;
}

}  // namespace

// Deletion filter: each undecided row is switched off and the model solved again. If the
// infeasibility goes away, the row is necessary, is switched on again and is listed; otherwise it
// stays off. In rowItems a state of -1 means undecided, 0 off and 1 kept. On entry rowList and
// nIisRows may hold candidates, and on return they hold the rows kept.
int iis_row_deletion_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                            int* rowList, int* nSufBnds, int* nIisBnds) {
  if (nIisRows == nullptr) return QVERR_NULL_POINTER;
  IisResult* r = iis_result_of(model);
  const int m = w->m;
  w->phase = IIS_PHASE_NEC_ROWS;
  if (w->printLevel >= 1 && iis_has_log(model)) w->linesSinceHeader = 0;
  // Tells whether the last solve still describes the current model, so that its duals may be used
  // to drop further rows. It holds after a removal that left the model infeasible, and not after a
  // row was put back.
  bool firstPass = true;

  if (*nIisRows > 0) {
    // Only the rows of the candidate list are tested; the others stay off.
    for (int p = 0; p < m; ++p) {
      if (iis_switch_row(model, w, w->rowItems[p].index, false) != 0) {
        iis_modify_failed(model, w);
        return QVERR_INTERNAL;
      }
      w->rowItems[p].state = 0;
    }
    // The candidates are given as row indices, so the items are brought into index order for
    // direct access and afterwards returned to their testing order by key.
    std::sort(w->rowItems.begin(), w->rowItems.end(), by_index);
    for (int k = 0; k < *nIisRows; ++k) {
      const int row = rowList[k];
      w->rowItems[row].state = -1;
      if (iis_switch_row(model, w, row, true) != 0) {
        iis_modify_failed(model, w);
        return QVERR_INTERNAL;
      }
    }
    // Candidates have been read completely by now. That matters because the count is reset next
    // and the same rowList is then filled from its start with the rows that are kept.
    std::sort(w->rowItems.begin(), w->rowItems.end(), iis_compare_key_desc);
    // The rows switched since the last solve make its duals stale, so the first row is tested
    // without a sensitivity pass.
    firstPass = false;
  }
  *nIisRows = 0;
  w->rowPos = 0;
  w->colPos = 0;
  char name[64] = "-";
  auto line = [&](int force) {
    return iis_filter_line(model, w, nSufRows, nIisRows, nSufBnds, nIisBnds, name, force);
  };
  int lineRc = line(1);
  if (lineRc != 0) return lineRc;

  for (;;) {
    lineRc = line(0);
    if (lineRc != 0) return lineRc;
    if (firstPass && w->sFilter) {
      int dropped = 0;
      // Only rows from rowPos on are looked at; the ones before it are already decided. Rows
      // dropped here save one solve each.
      const int rc = row_sensitivity_pass(model, w, w->rowPos, &dropped);
      if (r != nullptr) r->rowsEliminated += dropped;
      if (rc != 0) return rc;
      lineRc = line(0);
      if (lineRc != 0) return lineRc;
    }
    while (w->rowPos < m && w->rowItems[w->rowPos].state != -1) ++w->rowPos;
    if (w->rowPos >= m) return line(1);

    IisItem& item = w->rowItems[w->rowPos];
    const int row = item.index;
    if (iis_switch_row(model, w, row, false) != 0) {
      iis_modify_failed(model, w);
      return QVERR_INTERNAL;
    }
    int verdict = -1;
    const int rc = iis_solve_and_test(model, w, &verdict);
    if (rc != 0) return rc;
    // Feasible without the row: it belongs to the set. Switching it on again makes the model
    // infeasible once more, which the test of the next row takes for granted.
    if (verdict == 1) {
      rowList[*nIisRows] = row;
      ++*nIisRows;
      if (w->printLevel >= 3 && iis_has_log(model))
        std::snprintf(name, sizeof name, "\nDF-KEEP_R(%7d)", row);
      if (iis_switch_row(model, w, row, true) != 0) {
        iis_modify_failed(model, w);
        return QVERR_INTERNAL;
      }
      item.state = 1;
      ++w->rowPos;
      firstPass = false;
    } else if (verdict == 0) {
      if (w->printLevel >= 3 && iis_has_log(model))
        std::snprintf(name, sizeof name, "\nDF-DELE_R(%7d)", row);
      item.state = 0;
      ++w->rowPos;
      if (r != nullptr) ++r->rowsEliminated;
      // The row stays off and the solution at hand belongs to exactly this smaller model, so the
      // next turn may run the sensitivity pass on it.
      firstPass = true;
    } else {
      // A test that decides nothing must not pass for a finished filter.
      return QVERR_NUMERIC;
    }
    if (r != nullptr) --r->activeNode;
  }
}

// Works from the other side than the deletion filter: rows that a solution violates are made hard
// one solve after another, until the hard rows alone are infeasible. These rows form the set. It
// may hold more rows than necessary, since none is tested for removal here.
int iis_elastic_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows, int* nIisRows,
                       int* rowList, int* nSufBnds, int* nIisBnds) {
  // The method needs the sum of the violations as objective; under another norm it does nothing
  // and reports success, leaving list and states as they are.
  if (w->norm != IIS_NORM_ONE_OBJ) return QVERR_OK;
  IisResult* r = iis_result_of(model);
  const int m = w->m, n = w->n;
  if (w->printLevel >= 1 && iis_has_log(model)) w->linesSinceHeader = 0;
  w->phase = IIS_PHASE_NEC_ROWS;
  const char* name = "-";
  auto line = [&](int force) {
    return iis_filter_line(model, w, nSufRows, nIisRows, nSufBnds, nIisBnds, name, force);
  };
  int rc = line(1);
  if (rc != 0) return rc;
  std::vector<double> x;
  for (;;) {
    rc = line(0);
    if (rc != 0) return rc;
    int verdict = -1;
    rc = iis_solve_and_test(model, w, &verdict);
    if (rc != 0) return rc;
    int status = 0;
    QVgetInfo(model, w->hasInt ? QV_IINFO_MIP_STATUS : QV_IINFO_MODEL_STATUS, &status);
    // With one of these five statuses there is a solution whose violations can be read. Any other
    // status ends the filter. find_iis uses the same five to refuse a model that has nothing to
    // analyse.
    if (!(status == 1 || status == 2 || status == 4 || status == 5 || status == 8)) {
      // The rows outside the set are switched off, as the deletion filter
      // leaves them: the bound phase then judges bounds against the set.
      for (IisItem& item : w->rowItems) {
        if (item.state == 1) continue;
        item.state = 0;
        if (iis_switch_row(model, w, item.index, false) != 0) {
          iis_modify_failed(model, w);
          return QVERR_INTERNAL;
        }
        if (r != nullptr) {
          ++r->rowsEliminated;
          --r->activeNode;
        }
      }
      rc = line(1);
      if (rc != 0) return rc;
      // The rows outside the set were subtracted one by one above and those of the set follow
      // here, so each row is taken off the open work once.
      if (r != nullptr) r->activeNode -= *nIisRows;
      return QVERR_OK;
    }
    x.assign(static_cast<size_t>(model->numCols), 0.0);
    const int got = w->hasInt ? QVgetMIPPrimalSolution(model, x.data())
                              : QVgetPrimalSolution(model, x.data());
    // A status that promises a solution but yields none is an internal error; going on with the
    // zeros in x would look like a model without violations.
    if (got != 0) return QVERR_INTERNAL;
    // Rows indexed by position: the items are sorted by key.
    std::vector<IisItem*> itemAt(static_cast<size_t>(m), nullptr);
    for (IisItem& item : w->rowItems) itemAt[item.index] = &item;
    int enforced = 0;
    for (int i = 0; i < m; ++i) {
      // The elastic columns follow the n structural ones: one for each row, then a second one for
      // each equality. With n = 4 and m = 3, row 1 uses column 5, and if it is the first equality
      // also column 7.
      const int e1 = n + i;
      const int k = iis_equality_position(w, i);
      const int e2 = k >= 0 ? n + m + k : -1;
      const bool violated =
          std::fabs(x[e1]) > w->feasTol || (e2 >= 0 && std::fabs(x[e2]) > w->feasTol);
      if (!violated) continue;
      // The row is made hard: both of its elastic columns are fixed at zero,
      // so it carries no violation in any later solve.
      double zero = 0.0;
      int col = e1;
      if (QVmodifyUpperBounds(model, 1, &col, &zero) != 0) return QVERR_INTERNAL;
      col = e2;
      if (e2 >= 0 && QVmodifyUpperBounds(model, 1, &col, &zero) != 0) return QVERR_INTERNAL;
      // A row can show up as violated again within the tolerance, so its state guards against
      // listing it twice.
      if (itemAt[i]->state != 1) {
        itemAt[i]->state = 1;
        rowList[*nIisRows] = i;
        ++*nIisRows;
      }
      ++enforced;
    }
    // A solve that leaves every row within its bounds enforces nothing: the
    // next one would be the same, so the filter cannot go on.
    if (enforced == 0) return QVERR_NUMERIC;
  }
}

// Runs after a row filter and tests the bounds of the columns that the rows in rowList touch. Each
// column yields at most one entry, so colList and bndTypes need room for n. The entry's type is -1
// for a lower bound and 1 for an upper one. savedLower and savedUpper supply the values for bounds
// that must be put back.
int iis_bound_deletion_filter(QuorvModel* model, IisWorkRecord* w, int* nSufRows,
                              int* nIisRows, int* rowList, int* nSufBnds, int* nIisBnds,
                              int* colList, int* bndTypes, const double* savedLower,
                              const double* savedUpper) {
  if (nIisBnds == nullptr) return QVERR_NULL_POINTER;
  IisResult* r = iis_result_of(model);
  const int n = w->n;
  *nIisBnds = 0;
  w->phase = IIS_PHASE_NEC_BNDS;
  w->rowPos = 0;
  w->colPos = 0;
  if (w->printLevel >= 1 && iis_has_log(model)) w->linesSinceHeader = 0;

  // Starts at n and loses one for each column that becomes a candidate. With 5 columns, one having
  // crossed bounds and two others in the rows of the set, 2 remain and count as eliminated at
  // once.
  int eliminated = n;
  for (IisItem& item : w->colItems) {
    const int j = item.index;
    // Crossed bounds are infeasible by themselves, so such a column is a candidate even when no
    // row of the set contains it.
    if (model->upper[j] < model->lower[j]) {
      item.state = -1;
      --eliminated;
    } else {
      item.state = 0;
    }
  }
  // Columns of the IIS rows; elastic columns are never candidates.
  std::vector<IisItem*> itemOf(static_cast<size_t>(n), nullptr);
  for (IisItem& item : w->colItems) itemOf[item.index] = &item;
  std::vector<int> cols(static_cast<size_t>(model->numCols) + 1);
  for (int k = 0; k < *nIisRows; ++k) {
    int nz = 0;
    if (QVgetLPConstraintDatai(model, rowList[k], nullptr, nullptr, &nz, cols.data(), nullptr) != 0)
      return QVERR_INTERNAL;
    for (int t = 0; t < nz; ++t) {
      const int j = cols[t];
      // The index test comes first, as itemOf covers only the structural columns. The state test
      // keeps a column that occurs in several rows from being subtracted more than once.
      if (j < n && itemOf[j]->state == 0) {
        itemOf[j]->state = -1;
        --eliminated;
      }
    }
  }
  if (r != nullptr) {
    r->boundsEliminated = eliminated;
    r->activeNode -= eliminated;
  }
  char name[64] = "-";
  auto line = [&](int force) {
    return iis_filter_line(model, w, nSufRows, nIisRows, nSufBnds, nIisBnds, name, force);
  };
  int rc = line(1);
  if (rc != 0) return rc;

  // The stored statuses are looked up afresh for every column: a retried
  // sub-solve may have released and rebuilt the solution record.
  auto stored_status = [&]() -> int32_t* {
    return w->isLp != 0 && model->sol != nullptr ? model->sol->colBasis : nullptr;
  };
  double inf = MODEL_NUMBER_INFINITY, minf = -MODEL_NUMBER_INFINITY;
  bool removedLast = false;
  for (;;) {
    rc = line(0);
    if (rc != 0) return rc;
    // Reduced costs are used only if the last test removed a bound for good. After a bound was put
    // back, the last solve belongs to a different model.
    if (removedLast && w->sFilter && iis_duals_meaningful(w)) {
      double optTol = 1e-7;
      QVgetModelDouParameter(model, QV_DPARAM_SOLVER_OPTTOL, &optTol);
      // Stricter than the solver's own tolerance by a factor of 100: 1e-7 becomes 1e-9. Dropping a
      // bound on a doubtful reduced cost could lose a necessary one.
      const double tol = optTol / 100.0;
      std::vector<double> redcosts(static_cast<size_t>(model->numCols), 0.0);
      int dropped = 0;
      if (QVgetReducedCosts(model, redcosts.data()) == 0) {
        for (int p = w->colPos; p < n; ++p) {
          IisItem& item = w->colItems[p];
          if (item.state != -1 || std::fabs(redcosts[item.index]) > tol) continue;
          int j = item.index;
          item.state = 0;
          // Both bounds go together, since a reduced cost of zero says that neither of them holds
          // the optimum in place.
          QVmodifyLowerBounds(model, 1, &j, &minf);
          if (QVmodifyUpperBounds(model, 1, &j, &inf) != 0) return QVERR_INTERNAL;
          if (w->printLevel >= 3) iis_logf(model, "\nSF-DELE_C(%7d)", j);
          if (r != nullptr) --r->activeNode;
          ++dropped;
        }
      }
      if (r != nullptr) r->boundsEliminated += dropped;
      rc = line(0);
      if (rc != 0) return rc;
    }
    while (w->colPos < n && w->colItems[w->colPos].state != -1) ++w->colPos;
    if (w->colPos >= n) return line(1);

    IisItem& item = w->colItems[w->colPos];
    int c = item.index;
    int v = 0;
    bool twoBounds;
    removedLast = false;
    // Runs once for a column with one finite bound and up to twice for one with two. For bounds 0
    // and 10 without a stored status, the upper is tested first; if it proves superfluous, the
    // second turn finds only the lower and tests that.
    do {
      int32_t* status = stored_status();
      twoBounds = false;
      const double lo = model->lower[c], up = model->upper[c];
      if (std::isnan(lo) || std::isnan(up)) {
        std::printf("** warning for bound range (4)\n");
        break;
      }
      // A free column has no bound to test. It is settled without a solve.
      if (up >= MODEL_NUMBER_INFINITY && lo <= -MODEL_NUMBER_INFINITY) {
        if (r != nullptr) ++r->boundsEliminated;
        item.state = 0;
        if (w->printLevel >= 3 && iis_has_log(model)) {
          std::snprintf(name, sizeof name, "\nFR-SKIP_N(%7d)", c);
          iis_logf(model, "%s", name);
        }
        break;
      }
      int changed;
      if (lo > -MODEL_NUMBER_INFINITY && up >= MODEL_NUMBER_INFINITY) {
        changed = QVmodifyLowerBounds(model, 1, &c, &minf);
        v = -1;
        // With its only bound gone the column is free, and a negative stored status is changed to
        // suit before the next solve starts from that basis. Other statuses are left alone.
        if (status != nullptr && status[c] < 0) status[c] = -3;
      } else if (up < MODEL_NUMBER_INFINITY && lo <= -MODEL_NUMBER_INFINITY) {
        changed = QVmodifyUpperBounds(model, 1, &c, &inf);
        v = 1;
        if (status != nullptr && status[c] < 0) status[c] = -3;
      } else {
        twoBounds = true;
        const int s = status != nullptr ? status[c] : 0;
        // The stored status chooses which bound is tried first and is moved to the value that goes
        // with the bound that remains. Without a status the upper bound goes first.
        if (status != nullptr && (s == -1 || s == -4)) {
          changed = QVmodifyLowerBounds(model, 1, &c, &minf);
          v = -1;
          status[c] = -2;
        } else if (status != nullptr && s == -2) {
          changed = QVmodifyUpperBounds(model, 1, &c, &inf);
          v = 1;
          status[c] = -1;
        } else {
          changed = QVmodifyUpperBounds(model, 1, &c, &inf);
          v = 1;
        }
      }
      if (changed != 0) return QVERR_INTERNAL;

      int verdict = -1;
      rc = iis_solve_and_test(model, w, &verdict);
      if (rc != 0) return rc;
      if (verdict == 1) {
        const int k = *nIisBnds;
        colList[k] = c;
        bndTypes[k] = v;
        *nIisBnds = k + 1;
        item.state = 1;
        int second;
        // The tested bound returns to its saved value and the opposite one is opened, so the
        // column goes on with the listed bound only.
        if (v == -1) {
          QVmodifyLowerBounds(model, 1, &c, &savedLower[c]);
          second = QVmodifyUpperBounds(model, 1, &c, &inf);
        } else {
          QVmodifyUpperBounds(model, 1, &c, &savedUpper[c]);
          second = QVmodifyLowerBounds(model, 1, &c, &minf);
        }
        if (second != 0) return QVERR_INTERNAL;
        if (w->printLevel >= 3 && iis_has_log(model)) {
          std::snprintf(name, sizeof name, v == -1 ? "\nLB-KEEP_N(%7d)" : "\nUB-KEEP_N(%7d)", c);
          iis_logf(model, "%s", name);
        }
        twoBounds = false;
        removedLast = false;
      } else if (verdict == -1) {
        std::printf("** warning for bound range (7)\n");
        return QVERR_INTERNAL;
      } else {
        if (w->printLevel >= 3 && iis_has_log(model)) {
          std::snprintf(name, sizeof name, v == -1 ? "\nLB-DELE_N(%7d)" : "\nUB-DELE_N(%7d)", c);
          iis_logf(model, "%s", name);
        }
        // If a bound was superfluous but the other is still untested, the column stays undecided.
        // It counts as eliminated only when its last bound has gone.
        if (!twoBounds) {
          item.state = 0;
          if (r != nullptr) ++r->boundsEliminated;
        }
        removedLast = true;
      }
    } while (twoBounds);
    ++w->colPos;
    if (r != nullptr) --r->activeNode;
  }
}
