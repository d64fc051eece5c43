// Proofs of the simplex verdicts: "infeasible" from a combination of the
// rows, "unbounded" from a ray.
//
// Infeasible.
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
//
// Row weights taken from the factor carry rounding: rows the proof does not
// need get weights far below those of the rows it does. On a row whose
// logical is unbounded, any such weight of the wrong sign opens a side of
// the box and the proof fails, however small. Refused weights are therefore
// tried again with those below a small share of the largest set to zero,
// and checked again in full: the check holds for any weights, so the
// cleaned ones prove exactly what they prove and nothing more.
//
// Unbounded. A direction d over all variables, logicals included, is a ray
// of the LP when A d = 0, every component moves only toward an open side of
// its box, and c^T d < 0; from a feasible point the objective then falls
// without end. Like the row weights, d is checked as it stands against the
// matrix, not taken on trust from the factor. Each product a_ij d_j and
// c_j d_j is the same number in the scaled and the unscaled LP up to the
// row's and the objective's factor, so the shares below hold in the
// model's units.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_vector.h"
#include "clib/simplex/spx_work.h"

namespace {

// Share of the magnitudes summed into d_j below which d_j is cancellation
// noise, not a coefficient (a true zero computed from rounded row weights).
constexpr double kCancelShare = 1e-12;
// Relative rounding allowance of the sums over the box.
constexpr double kSumRounding = 1e-11;
// Components of a ray below this share of its largest one (both in the
// model's units) are rounding of the solves, not moves.
constexpr double kRayNoise = 1e-12;
// A row of A d may miss 0 by this share of the magnitudes summed into it.
constexpr double kRayResidual = 1e-9;
// c^T d must fall below 0 by this share of the magnitudes summed into it.
constexpr double kRayDescent = 1e-9;
// Infeasible rows of a dual basis tried one by one for a proof.
constexpr int32_t kSingleRowTries = 50;
// Shares of the largest row weight below which refused weights are tried
// as zero, smallest first.
constexpr double kWeightNoise[] = {1e-11, 1e-9};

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
  // Each end of the range rounds by its own terms only: a d_j by a share of
  // the magnitudes summed into it, times the bound it is taken at. The far
  // bounds on the other side (a big-M column's 1e10, say) make no allowance
  // for the end that proves the gap.
  double lo = 0.0, hi = 0.0, loSize = targetSize, hiSize = targetSize, slack = 0.0;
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
    const bool lowAtLower = d > 0.0;
    const double atLow = lowAtLower ? l : u, atHigh = lowAtLower ? u : l;
    if (lowAtLower ? hasLower : hasUpper) {
      lo += d * atLow;
      loSize += mag * std::fabs(atLow);
    } else {
      loOpen = true;
    }
    if (lowAtLower ? hasUpper : hasLower) {
      hi += d * atHigh;
      hiSize += mag * std::fabs(atHigh);
    } else {
      hiOpen = true;
    }
    // A logical's d_j per model unit of its row, times the tolerance.
    if (j >= w->numCols) slack += feasTol * std::fabs(d) / unit_of(w, j);
  }
  if (!hiOpen && target > hi + slack + kSumRounding * hiSize) return true;
  if (!loOpen && target < lo - slack - kSumRounding * loSize) return true;
  return false;
}

bool spx_rows_certify_infeasible(SimplexWork* w, const double* weights) {
  const int32_t m = w->numRows;
  const double* y = weights;
  std::vector<double> cleaned;
  if (!spx_rows_prove_infeasible(w, y)) {
    double largest = 0.0;
    for (int32_t i = 0; i < m; ++i) largest = std::fmax(largest, std::fabs(weights[i]));
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    bool proved = false;
    int32_t zeroedBefore = 0;
    for (double share : kWeightNoise) {
      cleaned.assign(weights, weights + m);
      int32_t zeroed = 0;
      for (double& v : cleaned) {
        if (v != 0.0 && std::fabs(v) <= share * largest) {
          v = 0.0;
          ++zeroed;
        }
      }
      // The same weights as the last try prove nothing new.
      if (zeroed == zeroedBefore) continue;
      zeroedBefore = zeroed;
      if (spx_rows_prove_infeasible(w, cleaned.data())) {
        proved = true;
        break;
      }
    }
    if (!proved) return false;
    y = cleaned.data();
  }
  if (w->proofWeights == nullptr && mem_calloc(&w->proofWeights, static_cast<int64_t>(m) + 1) != 0) {
    return true;  // the verdict stands; only its weights are not kept
  }
  for (int32_t i = 0; i < m; ++i) {
    w->proofWeights[i] = w->rowScale != nullptr ? y[i] * w->rowScale[i] : y[i];
  }
  w->proofHeld = 1;
  return true;
}

bool spx_positions_prove_infeasible(SimplexWork* w, const int32_t* position,
                                    const double* weight, int32_t count) {
  const int32_t m = w->numRows;
  if (count <= 0 || m == 0) return false;
  SpxVector in{}, out{};
  bool proved = false;
  if (spx_vector_init(&in, m) == 0 && spx_vector_init(&out, m) == 0) {
    for (int32_t k = 0; k < count; ++k) {
      in.index[k] = position[k];
      in.value[k] = weight[k];
    }
    in.count = count;
    if (spx_btran(w, &in, &out) == 0) {
      std::vector<double> y(static_cast<size_t>(m), 0.0);
      if (out.count < 0) {
        std::copy(out.value, out.value + m, y.begin());
      } else {
        for (int32_t k = 0; k < out.count; ++k) y[out.index[k]] = out.value[k];
      }
      proved = spx_rows_certify_infeasible(w, y.data());
    }
  }
  spx_vector_release(&in);
  spx_vector_release(&out);
  return proved;
}

bool spx_dual_basis_proves_infeasible(SimplexWork* w) {
  std::vector<int32_t> position;
  std::vector<double> weight;
  for (int32_t p = 0; p < w->numRows; ++p) {
    const int32_t j = w->basisHead[p];
    const double v = w->basicValues[p];
    if (v < w->lower[j] - w->feasTol) {
      position.push_back(p);
      weight.push_back(-1.0);
    } else if (v > w->upper[j] + w->feasTol) {
      position.push_back(p);
      weight.push_back(1.0);
    }
  }
  const int32_t count = static_cast<int32_t>(position.size());
  if (spx_positions_prove_infeasible(w, position.data(), weight.data(), count)) return true;
  if (count == 1) return false;
  // The sum of all infeasible rows need not be a proof where one of them
  // alone is: each is tried, up to a bound on the solves.
  const int32_t tries = std::min(count, kSingleRowTries);
  for (int32_t k = 0; k < tries; ++k) {
    if (spx_positions_prove_infeasible(w, &position[k], &weight[k], 1)) return true;
  }
  return false;
}

int32_t spx_dual_infeasible_verdict(SimplexWork* w) {
  return spx_dual_basis_proves_infeasible(w) ? SPX_STATUS_PRIMAL_INFEASIBLE
                                             : SPX_STATUS_SWITCH_METHOD;
}

bool spx_ray_proves_unbounded(const SimplexWork* w, double* d) {
  const int32_t n = w->numCols;
  const int32_t m = w->numRows;
  const int32_t numVar = n + m;
  const double inf = std::fmin(w->infinity, w->bndInf);

  double norm = 0.0;
  for (int32_t j = 0; j < numVar; ++j) norm = std::fmax(norm, std::fabs(d[j] * unit_of(w, j)));
  if (!(norm > 0.0) || !std::isfinite(norm)) return false;
  for (int32_t j = 0; j < numVar; ++j) {
    if (std::fabs(d[j] * unit_of(w, j)) <= kRayNoise * norm) {
      d[j] = 0.0;
      continue;
    }
    if (d[j] > 0.0 && w->upper[j] < inf) return false;
    if (d[j] < 0.0 && w->lower[j] > -inf) return false;
  }

  std::vector<double> residual(static_cast<size_t>(m), 0.0), size(static_cast<size_t>(m), 0.0);
  double descent = 0.0, descentSize = 0.0;
  for (int32_t j = 0; j < numVar; ++j) {
    if (d[j] == 0.0) continue;
    const SpxMatVec& col = w->columns->vec[j];
    for (int32_t k = 0; k < col.count; ++k) {
      const double t = col.value[k] * d[j];
      residual[col.index[k]] += t;
      size[col.index[k]] += std::fabs(t);
    }
    const double t = w->cost[j] * d[j];
    descent += t;
    descentSize += std::fabs(t);
  }
  for (int32_t i = 0; i < m; ++i) {
    if (!(std::fabs(residual[i]) <= kRayResidual * size[i])) return false;
  }
  return descent < -kRayDescent * descentSize;
}
