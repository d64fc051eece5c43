// Proof of an "infeasible" verdict from a combination of the rows.
//
// The work object holds the LP as sum_j a_j x_j = rhs over all variables,
// logical columns included, with every variable in its box. For any row
// weights y, each point therefore has y^T rhs = sum_j d_j x_j with
// d_j = y^T a_j. When no x within the boxes brings the right side to y^T rhs,
// the LP has no point. The d_j are formed here from the matrix, not taken
// from the factor, so that any y the methods hand in is checked exactly.
//
// The check is made in the model's units: a term d_j x_j is the same number
// in the scaled and the unscaled LP, only the tolerances differ. Each row of
// the model may miss its right-hand side by the model's feasibility
// tolerance (its logical may pass its bounds by that much); the gap must
// outlast all of them. The bounds of the columns count as they stand: a
// column passing its bound by the tolerance is no point of the model, and
// counting it would let a big coefficient hide any proof.
#include <cmath>
#include <cstdint>

#include "clib/base/model.h"
#include "clib/simplex/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

// Share of the magnitudes summed into d_j below which d_j is cancellation
// noise, not a coefficient (a true zero computed from rounded row weights).
constexpr double kCancelShare = 1e-12;
// Relative rounding allowance of the sums over the box.
constexpr double kSumRounding = 1e-11;

// Factor that turns a scaled value of variable j into the model's units.
double unit_of(const SimplexWork* w, int32_t j) {
  const int32_t n = w->numCols;
  if (j < n) return w->colScale != nullptr ? w->colScale[j] : 1.0;
  return w->rowScale != nullptr ? 1.0 / w->rowScale[j - n] : 1.0;
}

double model_feas_tol(const SimplexWork* w) {
  const QuorvModel* model = w->model;
  if (model != nullptr && model->LPPam != nullptr && model->LPPam->feasTol > 0.0) {
    return model->LPPam->feasTol;
  }
  return w->feasTol;
}

}  // namespace

bool spx_rows_prove_infeasible(const SimplexWork* w, const double* y) {
  const int32_t numVar = w->numCols + w->numRows;
  const double feasTol = model_feas_tol(w);
  // A bound at or beyond the artificial bound of the composite dual is no
  // bound of the model.
  const double inf = std::fmin(w->infinity, w->bndInf);

  double target = 0.0, targetSize = 0.0;
  for (int32_t i = 0; i < w->numRows; ++i) {
    target += y[i] * w->rhs[i];
    targetSize += std::fabs(y[i] * w->rhs[i]);
  }
  // Right-hand sides at the LP's infinity are no numbers to sum: the rows
  // say nothing this check could weigh, and the method's verdict stands.
  if (!(targetSize < w->infinity)) return true;
  double lo = 0.0, hi = 0.0, size = targetSize, slack = 0.0;
  bool loOpen = false, hiOpen = false;
  for (int32_t j = 0; j < numVar; ++j) {
    const SpxMatVec& col = w->columns->vec[j];
    double d = 0.0, mag = 0.0;
    for (int32_t k = 0; k < col.count; ++k) {
      const double t = y[col.index[k]] * col.value[k];
      d += t;
      mag += std::fabs(t);
    }
    if (std::fabs(d) <= kCancelShare * mag) continue;
    const double l = w->lower[j], u = w->upper[j];
    const bool hasLower = l > -inf, hasUpper = u < inf;
    // The term's least and largest values over the box.
    if (d > 0.0) {
      if (hasLower) lo += d * l; else loOpen = true;
      if (hasUpper) hi += d * u; else hiOpen = true;
    } else {
      if (hasUpper) lo += d * u; else loOpen = true;
      if (hasLower) hi += d * l; else hiOpen = true;
    }
    if (hasLower) size += std::fabs(d * l);
    if (hasUpper) size += std::fabs(d * u);
    // A logical's d_j per model unit of its row, times the tolerance.
    if (j >= w->numCols) slack += feasTol * std::fabs(d) / unit_of(w, j);
  }
  const double allowance = slack + kSumRounding * size;
  if (!hiOpen && target > hi + allowance) return true;
  if (!loOpen && target < lo - allowance) return true;
  return false;
}
