// The LP frame's last check of an optimum: the reported point against the
// model's own rows and bounds, in the model's units.
//
// The simplex works on a scaled copy and measures its violations there and
// through the slack values it keeps; where the data span most of the range
// of doubles, a point optimal in that copy can still break a row of the
// model as given. The check recomputes every row activity from the model's
// matrix and the reported values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "solve_frames.h"
#include "clib/base/model_numbers.h"

namespace {

// Violations beyond this many feasibility tolerances count, as they do for
// the frame's recovery plan.
constexpr double kViolationFactor = 10.0;
// Share of the magnitudes summed into a row activity that rounding may
// account for: violations within it are not the point's.
constexpr double kRoundingShare = 1e-9;

// The part of `violation` beyond what the tolerance and the rounding of the
// magnitudes summed allow; 0 when nothing is beyond.
double beyond_allowance(double violation, double magnitude, double feasTol) {
  if (std::isnan(violation) || std::isinf(violation)) return HUGE_VAL;
  if (!(violation > kViolationFactor * feasTol)) return 0.0;
  return violation > kRoundingShare * magnitude ? violation : 0.0;
}

}  // namespace

double optimize_model_violation(const QuorvModel* m, double feasTol) {
  const LpSolution* sol = m->sol;
  const int32_t n = m->numCols;
  const int32_t rows = m->numRows;
  if (sol == nullptr || sol->x == nullptr || sol->colCap < n) return 0.0;
  double worst = 0.0;
  for (int32_t j = 0; j < n; ++j) {
    const double x = sol->x[j];
    const double lb = m->lower != nullptr ? m->lower[j] : 0.0;
    const double ub = m->upper != nullptr ? m->upper[j] : MODEL_NUMBER_INFINITY;
    double v = 0.0;
    if (!std::isfinite(x))
      v = HUGE_VAL;
    else if (x > ub)
      v = beyond_allowance(x - ub, std::fabs(ub), feasTol);
    else if (x < lb)
      v = beyond_allowance(lb - x, std::fabs(lb), feasTol);
    worst = std::max(worst, v);
  }
  if (rows == 0 || m->rhs == nullptr || m->colStart == nullptr) return worst;

  std::vector<double> activity(static_cast<size_t>(rows), 0.0);
  std::vector<double> magnitude(static_cast<size_t>(rows), 0.0);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t begin = m->colStart[j];
    const int32_t end = m->colLen != nullptr ? begin + m->colLen[j] : m->colStart[j + 1];
    const double x = sol->x[j];
    for (int32_t k = begin; k < end; ++k) {
      const int32_t i = m->rowIndex[k];
      const double term = m->aValues[k] * x;
      activity[i] += term;
      magnitude[i] += std::fabs(term);
    }
  }
  // The quadratic parts of quadratic rows (½q for a square, q for a
  // product); the objective's terms (row -1) play no part.
  if (m->numQcNonzeros > 0 && m->qcRow != nullptr && m->qcCol1 != nullptr &&
      m->qcCol2 != nullptr && m->qcCoef != nullptr)
    for (int32_t k = 0; k < m->numQcNonzeros; ++k) {
      const int32_t i = m->qcRow[k], a = m->qcCol1[k], b = m->qcCol2[k];
      if (i < 0 || i >= rows || a < 0 || a >= n || b < 0 || b >= n) continue;
      const double term = m->qcCoef[k] * sol->x[a] * sol->x[b] * (a == b ? 0.5 : 1.0);
      activity[i] += term;
      magnitude[i] += std::fabs(term);
    }
  for (int32_t i = 0; i < rows; ++i) {
    const char sense = m->rowTypes != nullptr ? m->rowTypes[i] : 'L';
    const double b = m->rhs[i];
    const double size = magnitude[i] + std::fabs(b);
    const double r = activity[i] - b;
    double v = 0.0;
    if (std::isnan(r))
      v = HUGE_VAL;
    else if ((sense == 'L' || sense == 'E') && r > 0.0)
      v = beyond_allowance(r, size, feasTol);
    else if ((sense == 'G' || sense == 'E') && r < 0.0)
      v = beyond_allowance(-r, size, feasTol);
    worst = std::max(worst, v);
  }
  return worst;
}

int optimize_refuse_unchecked(QuorvModel* m, double feasTol, int result, double violation) {
  LpSolution* sol = m->sol;
  if (sol == nullptr || sol->model_status != QV_STATUS_OPTIMUM) return result;
  // An objective beyond the largest double is no value either.
  if (std::isfinite(sol->pobj) &&
      (violation >= 0.0 ? violation : optimize_model_violation(m, feasTol)) == 0.0)
    return result;
  // The solve could not reach the tolerance in the model's units: nothing
  // is known of the point, and the numerical failure says so.
  sol->model_status = QV_STATUS_UNKNOWN;
  sol->primalStatus = QV_STATUS_UNKNOWN;
  sol->dualStatus = QV_STATUS_UNKNOWN;
  sol->basicStatus = QV_STATUS_LOADED;
  if (m->lastError == QVERR_OK) m->lastError = QVERR_NUMERIC;
  return result == QVERR_OK ? QVERR_NUMERIC : result;
}
