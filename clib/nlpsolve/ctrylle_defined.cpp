// The structural steps of the start-point heuristic: pairing defined
// columns with their rows, recomputing them from those rows, and the
// elastic columns that let every nonlinear row be met at a price.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "clib/nlpsolve/ctrylle.h"
#include "clib/nlpsolve/nlp_point_eval.h"
#include "quorv.h"

namespace {

// Finds columns that can be computed from a row, computes them, and separately extends the model
// with penalty columns. The pairing pass records its result in CrashPairs, and the back
// substitution walks that record from the last pair to the first, so the order of the list is part
// of the result. Row and column numbers in it are stored plus one, leaving 0 for none. The pairs
// refer to the model by position and hold only while its rows and columns keep their places.
constexpr double kDropBelow = 1e-16;
// How far inside a bound a defined value of a nonlinear row is put, at most.
constexpr double kInsideBound = 1e-11;

bool slot_is_nonlinear(const QuorvModel* m, int32_t j, int32_t pos) {
  return ctrylle_slot_is_nonlinear(m, j, pos);
}

bool row_is_nonlinear(const QuorvModel* m, int32_t r) { return ctrylle_row_is_nonlinear(m, r); }

}  // namespace

// Here pos counts within column j's own nonzeros, from 0, and is not an index into the whole
// matrix. A missing nlpColLen means that the model has no nonlinear entries.
bool ctrylle_slot_is_nonlinear(const QuorvModel* m, int32_t j, int32_t pos) {
  if (m->nlpColLen == nullptr) return false;
  const int32_t* p = m->nlpPos + m->nlpColStart[j];
  return std::find(p, p + m->nlpColLen[j], pos) != p + m->nlpColLen[j];
}

bool ctrylle_row_is_nonlinear(const QuorvModel* m, int32_t r) {
  return m->nlpRowCount != nullptr && m->nlpRowCount[r] > 0;
}

bool ctrylle_nonlinear_in(const QuorvModel* m, int32_t j, int32_t r) {
  if (m->nlpColLen == nullptr) return false;
  for (int32_t t = 0; t < m->nlpColLen[j]; ++t)
    if (m->rowIndex[m->colStart[j] + m->nlpPos[m->nlpColStart[j] + t]] == r) return true;
  return false;
}

double ctrylle_objective_sense(const QuorvModel* m) { return m->objSense == -1 ? -1.0 : 1.0; }

// Sweeps over the columns until a whole sweep adds no pair, then decides whether the pairs cover
// the nonlinear part. The parameter block must exist once the model has rows, and marks needs an
// entry for each column before the trailing ones.
int ctrylle_find_defined_columns(QuorvModel* m, int32_t trailing, CrashPairs* pairs,
                                 int* covered, const uint8_t* marks) {
  const int32_t n = m->numCols, rows = m->numRows;
  pairs->count = 0;
  *covered = 0;
  if (rows <= 0) return QVERR_OK;
  const int32_t cols = std::max(n - trailing, 0);
  const NlpParamBlock* p = m->NLPPam;
  pairs->rowList.assign(static_cast<size_t>(rows), 0);
  pairs->rowToCol.assign(static_cast<size_t>(rows), 0);
  // Sized for all columns, so the trailing ones stay at -1 and can never be paired.
  pairs->colToRow.assign(static_cast<size_t>(n), -1);
  for (int32_t j = 0; j < cols; ++j) {
    const bool free = m->lower[j] <= -p->NLP_BOUND_INF && m->upper[j] >= p->NLP_BOUND_INF;
    const bool costless = std::fabs(m->objCoef[j]) < p->NLP_ZERO_COEF_TOL;
    if (free && costless && (marks[j] & CRASH_MARK_OBJECTIVE) == 0) pairs->colToRow[j] = 0;
  }

  int32_t nonlinearPairs = 0;
  // Each pair takes a row out of play, which may free a column passed over before. If column A is
  // in rows 1 and 2 and a later column B only in row 1, the first sweep pairs B with row 1 and the
  // second pairs A with row 2. The loop ends because every further sweep needs a new pair.
  for (bool paired = true; paired;) {
    paired = false;
    for (int32_t k = 0; k < cols; ++k) {
      if (pairs->colToRow[k] != 0 || (marks[k] & CRASH_MARK_OBJECTIVE) != 0 || m->colLen[k] <= 0)
        continue;
      int32_t candidate = -1;
      bool giveUp = false;
      for (int32_t t = 0; t < m->colLen[k] && !giveUp; ++t) {
        const int32_t r = m->rowIndex[m->colStart[k] + t];
        // Entries in assigned rows do not count, even nonlinear ones: this column is paired later
        // and so is computed before those rows are used.
        if (pairs->rowToCol[r] != 0) continue;
        if (slot_is_nonlinear(m, k, t) || candidate >= 0) giveUp = true;
        else candidate = r;
      }
      if (giveUp || candidate < 0) continue;
      pairs->rowList[pairs->count++] = candidate + 1;
      pairs->colToRow[k] = candidate + 1;
      pairs->rowToCol[candidate] = k + 1;
      if (row_is_nonlinear(m, candidate)) ++nonlinearPairs;
      paired = true;
    }
  }
  // Pairs are worth keeping only if at least one defined row is nonlinear; otherwise all are
  // undone and their columns become candidates again.
  if (nonlinearPairs == 0 && pairs->count > 0) {
    for (int32_t i = 0; i < pairs->count; ++i) {
      const int32_t r = pairs->rowList[i] - 1;
      // Must precede the next line, which clears the entry that names the column.
      pairs->colToRow[pairs->rowToCol[r] - 1] = 0;
      pairs->rowToCol[r] = 0;
      pairs->rowList[i] = 0;
    }
    pairs->count = 0;
  }

  const auto nonlinearColumn = [&](int32_t j) {
    return (m->nlpColLen != nullptr && m->nlpColLen[j] > 0) ||
           (marks[j] & CRASH_MARK_OBJECTIVE) != 0;
  };
  // Coverage fails at the first unfixed nonlinear column that is neither defined itself nor
  // confined, in its nonlinear entries, to defined rows. Without pairs any such column is enough
  // to fail; fixed columns are ignored.
  for (int32_t k = 0; k < cols; ++k) {
    if (m->lower[k] >= m->upper[k] || !nonlinearColumn(k)) continue;
    if (pairs->count == 0) return QVERR_OK;
    if (pairs->colToRow[k] > 0) continue;
    // Past this test the column is nonlinear through its matrix entries, so nlpColLen is known to
    // exist in the loop below.
    if ((marks[k] & CRASH_MARK_OBJECTIVE) != 0) return QVERR_OK;
    for (int32_t t = 0; t < m->nlpColLen[k]; ++t) {
      const int32_t r = m->rowIndex[m->colStart[k] + m->nlpPos[m->nlpColStart[k] + t]];
      if (pairs->rowToCol[r] == 0) return QVERR_OK;
    }
  }
  *covered = 1;
  return QVERR_OK;
}

// Solves each defined row for its column as an equality, whatever the row type. The result word
// starts at 1 and becomes 0 only at the end, so early returns with no error code still report a
// failure. By then x may already hold new values for the pairs handled so far.
int ctrylle_back_substitute_defined(QuorvModel* m, double* x, const CrashPairs& pairs,
                                    int* result) {
  *result = 1;
  int err = QVERR_OK;
  LMatrix* rows = lmatrix_from_model(m, 0, 0, 1, kDropBelow, 1, &err);
  if (rows == nullptr) return err != QVERR_OK ? err : QVERR_NO_MEMORY;
  // Backwards, because a row may contain columns paired after it, and their values must be final
  // before this row is solved.
  for (int32_t p = pairs.count - 1; p >= 0; --p) {
    const int32_t r = pairs.rowList[p] - 1;
    const int32_t j = pairs.rowToCol[r] - 1;
    // With the column at 0, d becomes the row's activity without it, minus the right-hand side.
    // For 2x + y = 10 and y = 4, d is -6 and x = 6 / 2 = 3.
    x[j] = 0.0;
    double d = 0.0;
    if (!row_is_nonlinear(m, r)) {
      d = -m->rhs[r];
      for (int32_t t = rows->start[r]; t < rows->start[r + 1]; ++t)
        d += rows->value[t] * x[rows->index[t]];
    } else {
      // A model with nonlinear data but no evaluation routine has rows that
      // cannot be evaluated.
      int errors = 1;
      // The sign is turned so that d means the same as in the linear branch.
      if (m->fdeFunc != nullptr) d = -nlp_callback_row_slack(m, x, r, 1, &errors);
      if (errors != 0) {
        *result = r + 1 + 2;
        lmatrix_free(&rows);
        return QVERR_OK;
      }
    }
    double a = 0.0;
    bool found = false;
    // The pairing admits only linear entries, so the stored coefficient is valid at any x.
    for (int32_t t = 0; t < m->colLen[j] && !found; ++t) {
      if (m->rowIndex[m->colStart[j] + t] != r) continue;
      a = m->aValues[m->colStart[j] + t];
      found = true;
    }
    if (!found || a == 0.0) {
      lmatrix_free(&rows);
      return QVERR_OK;
    }
    const double l = m->lower[j], u = m->upper[j];
    x[j] = -d / a;
    if (x[j] > u || x[j] < l) {
      // A linear row has no slack to give, so a value outside the bounds ends the work with result
      // 1; for a nonlinear row the value is moved inside instead.
      if (!row_is_nonlinear(m, r)) {
        lmatrix_free(&rows);
        return QVERR_OK;
      }
      // A tenth of the range keeps the point within a very narrow box, and a fixed column gets an
      // offset of 0.
      const double inside = std::min((u - l) / 10.0, kInsideBound);
      x[j] = x[j] > u ? u - inside : l + inside;
    }
  }
  lmatrix_free(&rows);
  *result = 0;
  return QVERR_OK;
}

int ctrylle_add_elastic_columns(QuorvModel* m, double penalty, int32_t* count) {
  *count = 0;
  const int32_t rows = m->numRows;
  if (rows <= 0) return QVERR_OK;
  // The sense makes use of these columns costly both ways: a penalty of 1000 is a cost of 1000
  // when minimizing and -1000 when maximizing.
  const double cost = std::fabs(penalty) * ctrylle_objective_sense(m);
  std::vector<int> starts, rowOf;
  std::vector<double> coef;
  starts.reserve(2 * static_cast<size_t>(rows) + 1);
  const auto add = [&](int32_t r, double a) {
    starts.push_back(static_cast<int>(rowOf.size()));
    rowOf.push_back(r);
    coef.push_back(a);
  };
  for (int32_t r = 0; r < rows; ++r) {
    if (!row_is_nonlinear(m, r)) continue;
    switch (m->rowTypes[r]) {
      // An equality can be missed on either side and gets two columns; an L row needs only one
      // that lowers its activity, a G row only one that raises it. Type N gets none.
      case 'E': add(r, 1.0); add(r, -1.0); break;
      case 'L': add(r, -1.0); break;
      case 'G': add(r, 1.0); break;
      default: break;
    }
  }
  const int added = static_cast<int>(rowOf.size());
  if (added == 0) return QVERR_OK;
  // Closes the last column: one E row and one L row give starts 0, 1, 2, 3.
  starts.push_back(added);
  std::vector<double> costs(static_cast<size_t>(added), cost);
  // The nonlinear row pattern and the MIP solution stay as they are.
  LMatrix* pattern = m->rowMatrix;
  MipSolution* mip = m->mipsol;
  // Detached for the length of the call, so that adding columns finds neither on the model. Both
  // are put back before the return code is looked at, which covers a failed call as well.
  m->rowMatrix = nullptr;
  m->mipsol = nullptr;
  const int rc = QVaddVariables(m, added, nullptr, nullptr, starts.data(), nullptr, coef.data(),
                                rowOf.data(), costs.data(), nullptr, nullptr);
  m->rowMatrix = pattern;
  m->mipsol = mip;
  if (rc == QVERR_OK) *count = added;
  return rc;
}
