// Power-of-two scaling of the simplex work object's matrix, bounds,
// right-hand sides and costs.
//
// Geometric passes over rows and columns bring each line's largest and
// smallest magnitudes around 1, one equilibration pass brings each line's
// largest magnitude into (0.5, 2], and the objective gets a factor of its own.
// Every factor is a power of two, so scaling and unscaling are exact. The
// work object's big-M follows the magnitude of the scaled costs.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/simplex/spx_log.h"
#include "clib/base/spx_params.h"
#include "clib/simplex/spx_work.h"

namespace {

constexpr int kMaxGeometricPasses = 10;
// A geometric pass that shrinks the range ratio by less than this share ends
// the passes.
constexpr double kMinRatioGain = 0.05;
// Integer columns of bounded range on the solvers' working models are not
// scaled below this.
constexpr double kIntegerScaleFloor = 1.0 / 64.0;
// Costs spanning more than this factor are left for the work object to scale.
constexpr double kWideCostRange = 1e8;
// Objective factors at or below this are not applied.
constexpr double kMinObjFactor = 1e-6;

// The largest power of two a factor search goes to: its reciprocal is still
// a normal number, so no factor is ever 0 or infinite, and every search ends
// within about a thousand doublings whatever the magnitudes.
constexpr double kLargestFactor = 0x1p1021;

// The power of two 2/f, f = 4 x 2^k the smallest such f >= s (s > 2).
double shrink_factor(double s) {
  double f = 4.0;
  while (f < s && f < kLargestFactor) f *= 2.0;
  return 2.0 / f;
}

// The power of two f = 2^k, k >= 1, the smallest with s x f >= 1 (s < 1).
double grow_factor(double s) {
  double f = 2.0;
  while (s * f < 1.0 && f < kLargestFactor) f *= 2.0;
  return f;
}

// Factor of a line whose largest and smallest magnitudes multiply to p: a
// power of two that brings sqrt(p) into [0.5, 2] from above or [1, 2) from
// below; 1 when sqrt(p) lies in [1, 2] or the line is empty.
double geometric_factor(double p) {
  if (p > 4.0) return shrink_factor(std::sqrt(p));
  if (p > 0.0 && p < 1.0) return grow_factor(std::sqrt(p));
  return 1.0;
}

// sqrt(a x b) for two positive magnitudes, also where their product would
// leave the range of normal doubles.
double root_of_product(double a, double b) {
  const double p = a * b;
  if (std::isfinite(p) && p >= DBL_MIN) return std::sqrt(p);
  return std::sqrt(a) * std::sqrt(b);
}

// The geometric factor of a line from its largest and smallest nonzero
// magnitudes (largest 0: an empty line). A product beyond the range of
// normal doubles is taken through its root, which then lies far outside
// [1, 2].
double line_factor(double largest, double smallest) {
  if (largest <= 0.0) return 1.0;
  const double p = largest * smallest;
  if (std::isfinite(p) && p >= DBL_MIN) return geometric_factor(p);
  const double s = root_of_product(largest, smallest);
  return s > 2.0 ? shrink_factor(s) : grow_factor(s);
}

// Factor that brings a largest magnitude v into (0.5, 2]; 1 when it lies in
// [1, 2] or is 0.
double equilibration_factor(double v) {
  if (v > 2.0) return shrink_factor(v);
  if (v > 0.0 && v < 1.0) return grow_factor(v);
  return 1.0;
}

// Largest over smallest nonzero magnitude of the structural columns; 1 for
// a matrix without nonzeros.
double range_ratio(const SpxMatrix* a, int32_t n) {
  double largest = 0.0;
  double smallest = HUGE_VAL;
  for (int32_t j = 0; j < n; ++j) {
    const SpxMatVec& v = a->vec[j];
    for (int32_t k = 0; k < v.count; ++k) {
      const double x = std::fabs(v.value[k]);
      if (x == 0.0) continue;
      largest = std::max(largest, x);
      smallest = std::min(smallest, x);
    }
  }
  return largest > 0.0 ? largest / smallest : 1.0;
}

// On the working models of the MIP search, integer columns of short range
// keep a scale of at least 1/64, so that their integrality stays readable.
class IntegerColumnRule {
 public:
  IntegerColumnRule(const QuorvModel* model, const double* lower, const double* upper,
                    double infinity)
      : lower_(lower), upper_(upper), infinity_(infinity) {
    if (model == nullptr || model->LPPam == nullptr || model->LPPam->flagInnerModel == 0 ||
        model->MIPPam == nullptr || model->MIPPam->scalingBound < 0 || model->colTypes == nullptr)
      return;
    types_ = model->colTypes;
    bound_ = model->MIPPam->scalingBound;
  }

  // The factor to apply to column j whose accumulated scale is *scale; the
  // accumulated scale is updated.
  double apply(int32_t j, double factor, double* scale) const {
    if (types_ != nullptr && types_[j] != 'C' && lower_[j] > -infinity_ &&
        upper_[j] < infinity_ && upper_[j] - lower_[j] < bound_ &&
        *scale * factor < kIntegerScaleFloor) {
      factor = kIntegerScaleFloor / *scale;
      *scale = kIntegerScaleFloor;
      return factor;
    }
    *scale *= factor;
    return factor;
  }

 private:
  const char* types_ = nullptr;
  double bound_ = 0.0;
  const double* lower_;
  const double* upper_;
  double infinity_;
};

// Nonzero entries of the structural columns, and whether every entry is a
// finite number that is 0 or at least the smallest normal double.
struct EntryCount {
  int64_t nonzeros = 0;
  bool inRange = true;
};

EntryCount count_entries(const SpxMatrix* a, int32_t n) {
  EntryCount c;
  for (int32_t j = 0; j < n; ++j) {
    const SpxMatVec& v = a->vec[j];
    for (int32_t k = 0; k < v.count; ++k) {
      const double x = std::fabs(v.value[k]);
      if (x == 0.0) continue;
      ++c.nonzeros;
      if (!(x >= DBL_MIN && x <= DBL_MAX)) c.inRange = false;
    }
  }
  return c;
}

// A scaled bound that was finite must stay finite and inside the infinity,
// or the simplex would take it for no bound.
bool bound_in_range(double scaled, double infinity) {
  return std::fabs(scaled) < infinity;
}

void scale_column(SpxMatVec& v, double f) {
  if (f == 1.0) return;
  for (int32_t k = 0; k < v.count; ++k) v.value[k] *= f;
}

// Multiplies every entry by its row's factor.
void scale_rows(SpxMatrix* a, int32_t n, const double* rowFactor) {
  for (int32_t j = 0; j < n; ++j) {
    SpxMatVec& v = a->vec[j];
    for (int32_t k = 0; k < v.count; ++k) v.value[k] *= rowFactor[v.index[k]];
  }
}

// One geometric pass over the rows; returns the rows whose factor is not 1.
int64_t geometric_rows(SpxMatrix* a, int32_t m, int32_t n, double* rowScale,
                       std::vector<double>& rowMax, std::vector<double>& rowMin) {
  std::fill(rowMax.begin(), rowMax.end(), 0.0);
  std::fill(rowMin.begin(), rowMin.end(), HUGE_VAL);
  for (int32_t j = 0; j < n; ++j) {
    const SpxMatVec& v = a->vec[j];
    for (int32_t k = 0; k < v.count; ++k) {
      const double x = std::fabs(v.value[k]);
      if (x == 0.0) continue;
      const int32_t i = v.index[k];
      rowMax[i] = std::max(rowMax[i], x);
      rowMin[i] = std::min(rowMin[i], x);
    }
  }
  int64_t changed = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double f = line_factor(rowMax[i], rowMin[i]);
    rowMax[i] = f;  // reused as the row's factor
    if (f != 1.0) {
      ++changed;
      rowScale[i] *= f;
    }
  }
  scale_rows(a, n, rowMax.data());
  return changed;
}

// One geometric pass over the columns; returns the columns whose factor is
// not 1.
int64_t geometric_columns(SpxMatrix* a, int32_t n, double* colScale,
                          const IntegerColumnRule& rule) {
  int64_t changed = 0;
  for (int32_t j = 0; j < n; ++j) {
    SpxMatVec& v = a->vec[j];
    double largest = 0.0;
    double smallest = HUGE_VAL;
    for (int32_t k = 0; k < v.count; ++k) {
      const double x = std::fabs(v.value[k]);
      if (x == 0.0) continue;
      largest = std::max(largest, x);
      smallest = std::min(smallest, x);
    }
    const double f = rule.apply(j, line_factor(largest, smallest), &colScale[j]);
    if (f != 1.0) ++changed;
    scale_column(v, f);
  }
  return changed;
}

void equilibrate_rows(SpxMatrix* a, int32_t m, int32_t n, double* rowScale,
                      std::vector<double>& rowMax) {
  std::fill(rowMax.begin(), rowMax.end(), 0.0);
  for (int32_t j = 0; j < n; ++j) {
    const SpxMatVec& v = a->vec[j];
    for (int32_t k = 0; k < v.count; ++k) {
      const int32_t i = v.index[k];
      rowMax[i] = std::max(rowMax[i], std::fabs(v.value[k]));
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    rowMax[i] = equilibration_factor(rowMax[i]);
    rowScale[i] *= rowMax[i];
  }
  scale_rows(a, n, rowMax.data());
}

void equilibrate_columns(SpxMatrix* a, int32_t n, double* colScale,
                         const IntegerColumnRule& rule) {
  for (int32_t j = 0; j < n; ++j) {
    SpxMatVec& v = a->vec[j];
    double largest = 0.0;
    for (int32_t k = 0; k < v.count; ++k) largest = std::max(largest, std::fabs(v.value[k]));
    scale_column(v, rule.apply(j, equilibration_factor(largest), &colScale[j]));
  }
}

int alloc_ones(double** out, int32_t count) {
  mem_release(out);
  if (count == 0) return 0;
  if (mem_malloc(out, count) != 0) return -1;
  std::fill(*out, *out + count, 1.0);
  return 0;
}

// Largest |cost| and the smallest |cost| that is not negligible beside it:
// at least (sqrt(cmax) + 1) x 1e-10, 1e50 when there is none, never above
// cmax.
void cost_range(const double* cost, int32_t n, double cmax, double* cminOut) {
  const double threshold = (std::sqrt(cmax) + 1.0) * 1e-10;
  double cmin = 1e50;
  for (int32_t j = 0; j < n; ++j) {
    const double c = std::fabs(cost[j]);
    if (c >= threshold && c < cmin) cmin = c;
  }
  *cminOut = std::min(cmin, cmax);
}

double largest_cost(const double* cost, int32_t n) {
  double cmax = 0.0;
  for (int32_t j = 0; j < n; ++j) cmax = std::max(cmax, std::fabs(cost[j]));
  return cmax;
}

void multiply_costs(double* cost, int32_t n, double g) {
  for (int32_t j = 0; j < n; ++j) cost[j] *= g;
}

}  // namespace

int spx_scale_matrix(int32_t m, int32_t n, SpxMatrix* columns, double* lower, double* upper,
                     double* rhs, double* cost, double** rowScale, double** colScale,
                     double* objScale, double infinity, int32_t printLevel, int scaleRows,
                     int scaleCols, double* ratio, QuorvModel* model) {
  std::vector<double> rowMax;
  std::vector<double> rowMin;
  try {
    rowMax.resize(static_cast<size_t>(m));
    rowMin.resize(static_cast<size_t>(m));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if ((scaleRows && alloc_ones(rowScale, m) != 0) || (scaleCols && alloc_ones(colScale, n) != 0))
    return -1;
  const IntegerColumnRule rule(model, lower, upper, infinity);
  const int64_t nonzeros = count_entries(columns, n).nonzeros;

  // Geometric passes.
  double previous = infinity;
  for (int pass = 0; pass < kMaxGeometricPasses; ++pass) {
    const double r = range_ratio(columns, n);
    if (printLevel > 0) {
      spx_log_flushed("scaling (geometric): maxc / minc = %9.3e\n", r);
    }
    if (pass == 0 && ratio != nullptr) *ratio = r;
    if (previous - r < kMinRatioGain * previous) break;
    previous = r;
    int64_t changed = 0;
    if (scaleRows) changed += geometric_rows(columns, m, n, *rowScale, rowMax, rowMin);
    if (scaleCols) changed += geometric_columns(columns, n, *colScale, rule);
    if (10 * changed < static_cast<int64_t>(m) + n) break;
    if (!(scaleRows && scaleCols)) break;
  }

  // Equilibration.
  if (scaleRows) equilibrate_rows(columns, m, n, *rowScale, rowMax);
  if (scaleCols) equilibrate_columns(columns, n, *colScale, rule);
  if (printLevel > 0) {
    spx_log_flushed("scaling (equilibra): maxc / minc = %9.3e\n\n", range_ratio(columns, n));
  }

  // Factors over a matrix that spans nearly the whole range of doubles can
  // push an entry out of it (or to 0); the caller then solves unscaled.
  const EntryCount after = count_entries(columns, n);
  bool inRange = after.inRange && after.nonzeros == nonzeros;

  // Bounds, costs and right-hand sides in the scaled units; each must stay a
  // finite number, and a finite bound inside the infinity.
  if (scaleCols) {
    const double* cs = *colScale;
    for (int32_t j = 0; j < n; ++j) {
      if (lower[j] > -infinity) {
        lower[j] /= cs[j];
        inRange = inRange && bound_in_range(lower[j], infinity);
      }
      if (upper[j] < infinity) {
        upper[j] /= cs[j];
        inRange = inRange && bound_in_range(upper[j], infinity);
      }
      cost[j] *= cs[j];
      inRange = inRange && std::isfinite(cost[j]);
    }
  }
  if (scaleRows) {
    const double* rs = *rowScale;
    for (int32_t i = 0; i < m; ++i) {
      rhs[i] *= rs[i];
      inRange = inRange && std::isfinite(rhs[i]);
    }
  }
  if (!inRange) return SPX_SCALE_OUT_OF_RANGE;

  // The objective.
  double cmax = 0.0;
  double cmin = HUGE_VAL;
  for (int32_t j = 0; j < n; ++j) {
    const double c = std::fabs(cost[j]);
    if (c == 0.0) continue;
    cmax = std::max(cmax, c);
    cmin = std::min(cmin, c);
  }
  int result = 0;
  double factor = 1.0;
  if (cmax == 0.0) {
    factor = 1.0;
  } else if (cmax > kWideCostRange * cmin) {
    factor = 1.0;
    result = 1;
  } else {
    factor = equilibration_factor(cmax);
  }
  if (factor <= kMinObjFactor) {
    *objScale = 1.0;
  } else {
    *objScale = factor;
    if (factor != 1.0) multiply_costs(cost, n, factor);
  }
  return result;
}

int spx_scale_work(SimplexWork* work) {
  const int32_t n = work->numCols;
  double* cost = work->cost;
  work->objScale = 1.0;
  int result = 0;
  const bool scaled = work->scaleMode > 0;
  if (scaled) {
    const int rows = work->scaleMode < 3;
    const int cols = work->scaleMode == 1 || work->scaleMode == 3;
    result = spx_scale_matrix(work->numRows, n, work->columns, work->lower, work->upper,
                              work->rhs, cost, &work->rowScale, &work->colScale,
                              &work->objScale, work->infinity, work->printLevel, rows, cols,
                              &work->scaleRatio, work->model);
    if (result < 0) return QVERR_NO_MEMORY;
    if (result == SPX_SCALE_OUT_OF_RANGE) return SPX_SCALE_OUT_OF_RANGE;
  }

  LpParamBlock* block = work->model != nullptr ? work->model->LPPam : nullptr;
  if (scaled && result == 1) {
    // The costs span too wide a range for a power of two: one factor that
    // centres them (or brings the largest to 1), never below 1e-6.
    double cmax = largest_cost(cost, n);
    double cmin = 0.0;
    cost_range(cost, n, cmax, &cmin);
    double g = 0.0;
    if (cmax > kWideCostRange * cmin) {
      g = 1.0 / root_of_product(cmax, cmin);
      while (g < kMinObjFactor) g *= 10.0;
      work->objScale = g;
      multiply_costs(cost, n, g);
      cmax *= g;
      cmin *= g;
    } else if (cmax != 0.0) {
      g = 1.0 / cmax;
      while (g < kMinObjFactor) g *= 10.0;
      work->objScale = g;
      multiply_costs(cost, n, g);
      cmax *= g;
    }
    if (cmax == 0.0) cmax = 1.0;
    if (cmin * 1e7 < cmax && cmax < 1000.0) {
      work->bigM = cmax * work->bigM * 1e4;
      if (block != nullptr) block->flagWideCostRange = 1;
      work->optTolBase /= 100.0;
    } else {
      work->bigM = cmax * work->bigM;
      if (cmin * 1e5 < cmax && cmin < 100.0) work->bigM *= 100.0;
      if (block != nullptr) block->flagWideCostRange = 0;
    }
  } else {
    const double cmax = std::max(0.01, largest_cost(cost, n));
    double cmin = 0.0;
    cost_range(cost, n, cmax, &cmin);
    work->bigM = cmax * work->bigM;
    if (cmin * 1e5 < cmax && cmin < 100.0) work->bigM *= 1000.0;
  }

  work->maxAbsCost = std::max(work->maxAbsCost, largest_cost(cost, n));
  return QVERR_OK;
}
