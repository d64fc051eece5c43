/*
 * Turns a nonlinear model into its first-order linear form by overwriting stored coefficients with
 * derivatives obtained from the evaluation callback. The objective goes through the modification
 * interface, while row derivatives are written straight into the matrix slots found through the
 * nonlinear position lists. The row pattern that drives this is built on first use and stays on
 * the model. Counting derivatives runs the same linearization, so it changes the model too; the
 * reset puts a neutral 1.0 in the same slots. The violation measure is independent of these and
 * only reads a slack vector.
 */
#include "clib/nlpsolve/ctrylle_linearize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/query_release.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"
#include "quorv.h"

namespace {

constexpr double kTermThreshold = 1e-4;
constexpr double kDefaultFeasTol = 1e-6;
constexpr int kModeValueAndDerivatives = 3;

// Either output may be null. The caller must have zeroed both, since values only accumulate over
// the calls.
void note_derivative(double d, double* largest, int* count) {
  const double a = std::fabs(d);
  if (largest != nullptr && a > *largest) *largest = a;
  if (count != nullptr && a > kTermThreshold) ++*count;
}

// Position, within column c's nonlinear positions, of the nonzero in row r;
// the search starts at *cursor and wraps once. -1 when there is none.
int32_t find_slot(const QuorvModel* m, int32_t c, int32_t r, int* cursor) {
  const int32_t len = m->nlpColLen[c];
  const int32_t* pos = m->nlpPos + m->nlpColStart[c];
  // With length 3 and cursor 2 the probes are 2, 0 and 1. A length of 0 skips the loop, so the
  // remainder is never taken by zero.
  for (int32_t t = 0; t < len; ++t) {
    const int32_t q = (*cursor + t) % len;
    if (m->rowIndex[m->colStart[c] + pos[q]] == r) {
      *cursor = q;
      return m->colStart[c] + pos[q];
    }
  }
  return -1;
}

}  // namespace

int ctrylle_linearize_at_point(QuorvModel* model, const double* x, LpSolution* solution,
                               int* errors, double* values, int* columns, double* largest,
                               int* count) {
  // Cleared before the argument checks, so the caller reads zeros even when the call returns
  // early.
  if (largest != nullptr) *largest = 0.0;
  if (count != nullptr) *count = 0;
  if (model == nullptr || x == nullptr) return QVERR_NULL_POINTER;
  QuorvModel* m = model;
  if (m->numQcNonzeros > 0) return QVERR_OK;
  const int32_t n = m->numCols;
  LpSolution* sol = m->sol;
  // The four status fields are held here and put back at the end, so the solution reports the same
  // state after the coefficients have changed.
  int32_t saved[4] = {};
  if (sol != nullptr) {
    saved[0] = sol->model_status;
    saved[1] = sol->basicStatus;
    saved[2] = sol->primalStatus;
    saved[3] = sol->dualStatus;
  }
  if (errors != nullptr) *errors = 0;
  int rc = QVERR_OK;
  if (m->fdeFunc != nullptr) {
    std::vector<double> ownValues;
    std::vector<int> ownColumns;
    if (solution != nullptr || values == nullptr || columns == nullptr) {
      ownValues.assign(static_cast<size_t>(std::max(n, 1)), 0.0);
      ownColumns.assign(static_cast<size_t>(std::max(n, 1)), 0);
      values = ownValues.data();
      columns = ownColumns.data();
    }
    // A failed build leaves the pattern null: the row loop is then skipped, the objective is still
    // linearized, and rc carries the error to the final return.
    if (m->numRows > 0 && m->rowMatrix == nullptr) m->rowMatrix = lmatrix_from_model_nlp(m, 0, &rc);
    std::fill(columns, columns + n, 0);
    std::fill(values, values + n, 0.0);
    double* point = const_cast<double*>(x);
    const int k = m->numNlpObjNonzeros;
    if (k > 0 && m->nlpObjCols != nullptr) {
      std::copy(m->nlpObjCols, m->nlpObjCols + k, columns);
      double v = 0.0;
      int err = 0;
      m->fdeFunc(m, m->fdeData, 0, -1, kModeValueAndDerivatives, point, 1, columns, k, &v, values,
                 &err);
      if (errors != nullptr) *errors += err;
      if (err == 0) {
        // Ascending columns: the i-th never lies before position i.
        for (int i = 0; i < k; ++i) {
          // Packs the derivatives from column order into list order in place. For columns 2 and 5,
          // values[2] moves to values[0] and values[5] to values[1], which is the layout
          // QVmodifyObjective takes.
          values[i] = values[columns[i]];
          note_derivative(values[i], largest, count);
        }
        m->sol = nullptr;  // the change must not discard the solution
        QVmodifyObjective(m, k, columns, values);
        m->sol = sol;
      }
      // The array changes its role here: it held the objective's column list and now holds one
      // search cursor per column for find_slot.
      std::fill(columns, columns + n, 0);
    }
    const LMatrix* pattern = m->rowMatrix;
    int newPoint = 1;
    for (int32_t r = 0; pattern != nullptr && r < pattern->nvec && r < m->numRows; ++r) {
      int32_t* cols = pattern->index + pattern->start[r];
      const int cnt = pattern->start[r + 1] - pattern->start[r];
      if (cnt <= 0) continue;
      // The buffer still holds numbers from the objective or an earlier row, so the entries of
      // this row are cleared before the callback fills them.
      for (int t = 0; t < cnt; ++t) values[cols[t]] = 0.0;
      double v = 0.0;
      int err = 0;
      m->fdeFunc(m, m->fdeData, 0, r, kModeValueAndDerivatives, point, newPoint, cols, cnt, &v,
                 values, &err);
      newPoint = 0;
      for (int t = 0; t < cnt; ++t) {
        const int32_t c = cols[t];
        const int32_t slot = find_slot(m, c, r, &columns[c]);
        if (slot < 0) {
          std::fputs("\n fault in cal of J \n", stdout);
          continue;
        }
        if (err != 0) continue;
        m->aValues[slot] = values[c];
        note_derivative(values[c], largest, count);
      }
    }
  }
  if (sol != nullptr) {
    sol->model_status = saved[0];
    sol->basicStatus = saved[1];
    sol->primalStatus = saved[2];
    sol->dualStatus = saved[3];
  }
  query_free_solver_work(m);
  return rc;
}

int ctrylle_reset_nlp_coefficients(QuorvModel* model) {
  if (model == nullptr) return QVERR_NULL_POINTER;
  QuorvModel* m = model;
  if (m->numQcNonzeros > 0 || m->nlpColLen == nullptr) return QVERR_OK;
  // nlpPos holds offsets within a column, so colStart has to be added to reach the slot.
  for (int32_t j = 0; j < m->numCols; ++j)
    for (int32_t t = 0; t < m->nlpColLen[j]; ++t)
      m->aValues[m->colStart[j] + m->nlpPos[m->nlpColStart[j] + t]] = 1.0;
  return QVERR_OK;
}

// Slacks have the opposite sign to the residuals in CrashEval::record: an 'L' row is violated when
// s is negative, so s = -0.5 gives 0.5. A satisfied row yields a value of at most 0 and cannot
// lower the maximum. The maximum ignores the tolerance, so it can be positive while *count is 0.
// Rows of other types are skipped.
double nlp_max_row_violation(QuorvModel* model, const double* slacks, int* count) {
  if (count != nullptr) *count = 0;
  if (model == nullptr || slacks == nullptr || model->rowTypes == nullptr) return 0.0;
  const double tol = model->NLPPam != nullptr ? model->NLPPam->NLP_FEASTOL : kDefaultFeasTol;
  double worst = 0.0;
  for (int32_t i = 0; i < model->numRows; ++i) {
    const double s = slacks[i];
    double v;
    bool beyond;
    switch (model->rowTypes[i]) {
      case 'E': v = std::fabs(s); beyond = std::fabs(s) > tol; break;
      case 'L': v = -s; beyond = s < -tol; break;
      case 'G': v = s; beyond = s > tol; break;
      default: continue;
    }
    worst = std::max(worst, v);
    if (beyond && count != nullptr) ++*count;
  }
  return worst;
}

int nlp_count_derivative_terms(QuorvModel* model, const double* x, int* errors) {
  if (errors != nullptr) *errors = 0;
  if (model == nullptr) return 0;
  // One block of 2 x columns doubles: the values, then room for the column
  // numbers.
  double* work = nullptr;
  // At least one column is assumed, so the request is never for zero bytes.
  const int32_t n = std::max(model->numCols, 1);
  if (mem_calloc(&work, 2 * static_cast<size_t>(n)) != QVERR_OK) return 0;
  int count = 0, found = 0;
  // The second half of the block has room for n doubles, which is enough for n ints. The return
  // code is dropped; on an early return the count and the errors are simply 0.
  ctrylle_linearize_at_point(model, x, nullptr, &found, work, reinterpret_cast<int*>(work + n),
                             nullptr, &count);
  mem_release(&work);
  if (errors != nullptr) *errors = found;
  return count;
}
