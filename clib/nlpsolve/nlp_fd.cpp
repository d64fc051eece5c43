/*
 * Approximates derivatives of one row, or of the objective, by calling the model's function-value
 * routine at slightly shifted points. The Jacobian routine evaluates the function once at x and
 * hands that base value to a forward or central quotient for the listed columns that need one. The
 * caller's x doubles as scratch space: a quotient moves one entry and puts it back before the next
 * begins. Results are indexed by column number, and listed columns outside the row's pattern keep
 * whatever the caller had there.
 */
#include "clib/nlpsolve/nlp_fd.h"

#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/base/nlp_params.h"

namespace {

constexpr double kDefaultStep = 5e-7;
constexpr int kObjectiveCode = 1;
constexpr int kFirstRowCode = 2;
// Difference types up to this one are forward differences.
constexpr int kLastForwardType = 2;

double relative_step(const QuorvModel* m) {
  return m->NLPPam != nullptr ? m->NLPPam->NLP_PSTEP_FINITEDIFF : kDefaultStep;
}

// The row's function at x with column j moved from `previous`; the routine's
// code is returned (nonzero: an evaluation error).
int function_at(QuorvModel* m, int r, double* x, int changed, double previous, double* value) {
  // Subtracting 2 turns code 1 into -1, the routine's objective, and code 2 into model row 0.
  return m->funcalcFunc(m, m->funcalcData, r - kFirstRowCode, x, changed, previous, value, nullptr);
}

// f at x with x_j moved by `step`, x_j restored to its exact bits after.
int shifted_value(QuorvModel* m, int r, double* x, int j, double step, double* value) {
  const double saved = x[j];
  x[j] = saved + step;
  int rc = function_at(m, r, x, j, saved, value);
  // Restored from the copy, even after a failed call: subtracting the step could leave a rounding
  // error that later columns would see.
  x[j] = saved;
  return rc;
}

bool sorted_contains(const int32_t* first, const int32_t* last, int32_t j) {
  return std::binary_search(first, last, j);
}

}  // namespace

int nlp_fd_forward(QuorvModel* model, double* x, double* out, double f0, int j, int r,
                   double /*lower*/, double upper, int* errorCount) {
  const double p = relative_step(model);
  // The floor keeps the step nonzero at x_j = 0: with p = 5e-7, x_j = 10 gives 5e-6 and x_j = 0
  // gives 5e-8.
  const double h = std::max(0.1 * p, std::fabs(x[j]) * p);
  const double step = h > upper - x[j] ? -h : h;
  double f1 = 0.0;
  if (shifted_value(model, r, x, j, step, &f1) != 0) {
    ++*errorCount;
    return 1;
  }
  *out = (f1 - f0) / step;
  return 0;
}

int nlp_fd_central(QuorvModel* model, double* x, double* out, double f0, int j, int r,
                   double lower, double upper, int* errorCount) {
  const double p = relative_step(model);
  const double h = std::max(0.1 * p, std::fabs(x[j]) * p / 5.0);
  // Counts the steps between the two sample points: 2, or 1 when a bound blocks one side and f0
  // stands in there. With both sides blocked the quotient is 0.
  double factor = 2.0;
  double fplus = f0, fminus = f0;
  if (x[j] + h > upper) {
    factor = 1.0;
  } else if (shifted_value(model, r, x, j, h, &fplus) != 0) {
    ++*errorCount;
    return 1;
  }
  if (x[j] - h < lower) {
    factor = 1.0;
  } else if (shifted_value(model, r, x, j, -h, &fminus) != 0) {
    ++*errorCount;
    return 1;
  }
  *out = (fplus - fminus) / (factor * h);
  return 0;
}

int nlp_fd_jacobian(QuorvModel* model, int newPoint, int indexBase, double* x, double* lower,
                    double* upper, double* derivatives, int varCount, int* varIndices, int row,
                    int* errorCount) {
  if (model == nullptr || model->funcalcFunc == nullptr) return QVERR_NOT_AVAILABLE;
  QuorvModel* m = model;
  int localErrors = 0;
  int* errors = errorCount != nullptr ? errorCount : &localErrors;
  // Base 0 with row 1 gives code 2, model row 0; base 1 with row 1 gives code 1, the objective.
  const int r = indexBase == 0 ? row + 1 : row;
  // A row the model does not have is not evaluated at all.
  if (r < kObjectiveCode || r - kFirstRowCode >= m->numRows) return QVERR_ROW_INDEX;
  double f0 = 0.0;
  if (function_at(m, r, x, newPoint ? -1 : m->numCols, 0.0, &f0) != 0) ++*errors;
  const bool central = m->NLPPam != nullptr && m->NLPPam->NLP_DERIV_DIFFTYPE > kLastForwardType;
  auto difference = [&](int j, double* out) {
    return central ? nlp_fd_central(m, x, out, f0, j, r, lower[j], upper[j], errors)
                   : nlp_fd_forward(m, x, out, f0, j, r, lower[j], upper[j], errors);
  };

  if (r == kObjectiveCode) {
    // The binary search needs this list in ascending order; when it is null, no derivative is
    // written.
    const int32_t* first = m->nlpObjCols;
    const int32_t* last = first != nullptr ? first + m->numNlpObjNonzeros : nullptr;
    for (int k = 0; k < varCount; ++k) {
      const int j = varIndices[k] - indexBase;
      if (first == nullptr || !sorted_contains(first, last, j)) continue;
      if (lower[j] >= upper[j]) {
        derivatives[j] = 0.0;
        continue;
      }
      difference(j, &derivatives[j]);
    }
    return QVERR_OK;
  }

  const int i = r - kFirstRowCode;
  // A row whose function was not evaluated at this point (its mark 0) has no
  // derivatives to offer.
  const bool unmarked = m->rowEvalMark != nullptr && i < m->rowEvalMarkCap && m->rowEvalMark[i] == 0;
  // Built on first need and kept on the model for later calls; if it is still null, the column
  // search below takes over.
  if (m->rowMatrix == nullptr && m->numRows > 0) m->rowMatrix = lmatrix_from_model_nlp(m, 0);
  if (m->rowMatrix != nullptr && i < m->rowMatrix->nvec) {
    const LMatrix& pattern = *m->rowMatrix;
    const int32_t* first = pattern.index + pattern.start[i];
    const int32_t* last = pattern.index + pattern.start[i + 1];
    for (int k = 0; k < varCount; ++k) {
      const int j = varIndices[k] - indexBase;
      if (!sorted_contains(first, last, j)) continue;
      if (lower[j] >= upper[j] || unmarked) {
        derivatives[j] = 0.0;
        continue;
      }
      difference(j, &derivatives[j]);
    }
    return QVERR_OK;
  }

  // Without the row-ordered pattern the column's nonlinear entries are
  // searched, and the matrix keeps the row's current linearization.
  for (int k = 0; k < varCount; ++k) {
    const int j = varIndices[k] - indexBase;
    if (m->nlpColStart == nullptr || m->nlpColLen == nullptr || m->nlpPos == nullptr) break;
    for (int32_t q = 0; q < m->nlpColLen[j]; ++q) {
      // nlpPos holds offsets within the column: a column starting at 10 with offset 3 means entry
      // 13.
      const int32_t entry = m->colStart[j] + m->nlpPos[m->nlpColStart[j] + q];
      if (m->rowIndex[entry] != i) continue;
      if (lower[j] >= upper[j]) {
        derivatives[j] = 0.0;
      } else if (unmarked) {
        derivatives[j] = m->aValues[entry];
      } else if (difference(j, &derivatives[j]) == 0) {
        // Stored only after a successful difference, so a failed one keeps the previous
        // linearization.
        m->aValues[entry] = derivatives[j];
      }
      break;
    }
  }
  return QVERR_OK;
}

// Comparator in the form qsort expects: 0.2 against 0.7 returns 1, placing 0.7 first. Equal
// weights return 0, so their relative order is unspecified under qsort.
int nlp_compare_desc_by_value(const void* a, const void* b) {
  const double va = static_cast<const NlpWeightedIndex*>(a)->value;
  const double vb = static_cast<const NlpWeightedIndex*>(b)->value;
  if (vb > va) return 1;
  if (vb < va) return -1;
  return 0;
}
