// Integer rounding, clamping, defined variables' bounds and the bound limit.
#include "gopbbman_bounds.h"

#include <algorithm>
#include <cmath>

#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/nlp/instr_data.h"
#include "gopbbman_box_measure.h"
#include "gopbbman_box_store.h"
#include "gopbbman_defrow.h"

namespace {

// Caps of the bound limit without and with a point.
constexpr double kLimitNoPoint = 1e8;
constexpr double kLimitWithPoint = 1e6;

// Inward rounding of [a, b]; false when the rounded range is empty.
bool round_range(double a, double b, double* lb, double* ub) {
  // An end within GOP_ROUND_TOL outside an integer counts as that integer, so noise in a computed
  // bound does not cut off an integer value. Otherwise [2.3, 4.7] becomes [3, 4], and [2.3, 2.7]
  // becomes lower 3, upper 2, which is reported as empty.
  const double c = std::ceil(b);
  *ub = c - b < GOP_ROUND_TOL ? c : std::floor(b);
  const double f = std::floor(a);
  *lb = a - f < GOP_ROUND_TOL ? f : std::ceil(a);
  return !(*lb > *ub);
}

// Whether the range [l, u] reaches past the limit a.
bool reaches_past(double l, double u, double a) {
  // True only when -a or a itself lies in the range with part of the range beyond it. With a = 3,
  // [1, 9] qualifies, while [5, 9], wholly beyond the limit, does not.
  return (l < -a && -a <= u) || (l <= a && a < u);
}

void set_model_bounds(QuorvModel* model, int32_t j, double l, double u) {
  // The instruction list can hold more variables than the model has columns; those have no column
  // bounds to set.
  if (j >= model->numCols) return;
  model->lower[j] = l;
  model->upper[j] = u;
}

}  // namespace

// An empty rounding returns 3 and hands back the unrounded bounds, not the crossed pair. Type 'C'
// passes through unchanged, and either output may be null.
int gopbbman_round_int_bounds(double a, double b, double* lower, double* upper, char type) {
  double lb = a;
  double ub = b;
  int rc = QVERR_OK;
  if (type != 'C' && !round_range(a, b, &lb, &ub)) {
    lb = a;
    ub = b;
    rc = 3;
  }
  if (lower != nullptr) *lower = lb;
  if (upper != nullptr) *upper = ub;
  return rc;
}

// Stops with 3 at the first variable whose range holds no integer. Variables before it are already
// rounded by then, so the box is left partly changed.
int gopbbman_box_round_int(GopBoxStore* box, const char* types, int32_t len) {
  if (len < 1) return QVERR_OK;
  for (int32_t i = 0; i < box->n && i < len; ++i) {
    if (types[i] == 'C') continue;
    double lb = 0.0;
    double ub = 0.0;
    if (!round_range(box->lower[i], box->upper[i], &lb, &ub)) return 3;
    double p = box->point[i];
    // A point that misses the rounded range by less than the tolerance is snapped to the nearer
    // end and the point's status is kept.
    if (lb - GOP_ROUND_TOL < p && p < lb) {
      p = lb;
    } else if (ub < p && p < ub + GOP_ROUND_TOL) {
      p = ub;
    } else if (p < lb || p > ub || std::isnan(p)) {
      // A point further out, or NaN, is replaced: [2, 5] gives 3.5, truncated to 3, and [2, 3]
      // ties at 2.5 and takes the upper end. The new point is not the one the status was given
      // for, so the status is lowered.
      const double v = (lb + ub) / 2;
      if (ub - lb > 1)
        p = std::trunc(v);
      else
        p = ub - v > v - lb ? lb : ub;
      box->mptype[0] = gopbbman_lower_point_status(box->mptype[0]);
    }
    box->lower[i] = lb;
    box->upper[i] = ub;
    box->point[i] = p;
  }
  return QVERR_OK;
}

// The fraction from modf carries the sign of x, hence the absolute value: 2.5 gives 3, -2.5 gives
// -3 and -2.4 gives -2.
double gopbbman_round_half_away(double x) {
  double p = 0.0;
  const double f = std::modf(x, &p);
  if (std::fabs(f) >= 0.5) return x >= 0 ? p + 1 : p - 1;
  return p;
}

int gopbbman_round_int_values(double* x, const char* types, int32_t n, int32_t m) {
  if (n < 1 || m < 1) return QVERR_OK;
  for (int32_t i = 0; i < n; ++i)
    if (types[i] != 'C') x[i] = gopbbman_round_half_away(x[i]);
  return QVERR_OK;
}

void gopbbman_clamp_interval(double a, double b, double* lower, double* upper) {
  if (a < -MODEL_NUMBER_INFINITY && b < -MODEL_NUMBER_INFINITY) {
    *lower = -MODEL_NUMBER_INFINITY;
    *upper = -MODEL_NUMBER_INFINITY;
  } else if (a < -MODEL_NUMBER_INFINITY) {
    // The upper end is clamped too, so that no bound stays beyond 1e30.
    *lower = -MODEL_NUMBER_INFINITY;
    *upper = std::min(b, MODEL_NUMBER_INFINITY);
  } else if (a <= MODEL_NUMBER_INFINITY && b > MODEL_NUMBER_INFINITY) {
    *lower = a;
    *upper = MODEL_NUMBER_INFINITY;
  } else if (a > MODEL_NUMBER_INFINITY && b > MODEL_NUMBER_INFINITY) {
    *lower = MODEL_NUMBER_INFINITY;
    *upper = MODEL_NUMBER_INFINITY;
  } else {
    *lower = a;
    *upper = b;
  }
}

// Rows are taken in order and each result is stored at once, so a later row is evaluated with the
// bounds and start values of variables defined before it. Variables below firstVar are not
// recomputed from their rows.
int gopbbman_bound_defined_vars(QuorvModel* model, int32_t firstRow, int32_t firstVar,
                                int32_t mode) {
  InstructionData* d = model->instr;
  VariableTable& v = d->variables;
  const CodeBuffer& c = d->constraints;
  for (int32_t r = std::max(firstRow, 0); r < c.rowCount; ++r) {
    GopDefiningRow row;
    if (!gopbbman_defining_row(c, r, &row) || row.var < firstVar || row.var >= v.count) continue;
    const int32_t j = row.var;
    double value = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    int rc = QVexecuteInstruct(model, mode == 1 ? -3 : 3, 1, -1, 0, row.from, row.to, v.start,
                               v.lower, v.upper, &value, nullptr, &lo, &hi);
    if (rc == QVERR_OK && !std::isnan(lo) && !std::isnan(hi)) {
      if (v.start != nullptr) v.start[j] = value;
    } else {
      // The evaluation with start values failed or gave NaN, so the bounds are tried again without
      // a point. If that fails too, the variable gets the full infinite range, which is loose but
      // excludes nothing.
      if (v.start != nullptr) v.start[j] = 0.0;
      rc = QVexecuteInstruct(model, 3, 1, -1, 0, row.from, row.to, nullptr, v.lower, v.upper,
                             nullptr, nullptr, &lo, &hi);
      if (rc != QVERR_OK || std::isnan(lo) || std::isnan(hi)) {
        lo = -MODEL_NUMBER_INFINITY;
        hi = MODEL_NUMBER_INFINITY;
      }
    }
    v.lower[j] = lo;
    v.upper[j] = hi;
  }
  if (model->GOPPam->opt_model_mode != -2)
    for (int32_t j = 0; j < v.count; ++j)
      gopbbman_clamp_interval(v.lower[j], v.upper[j], &v.lower[j], &v.upper[j]);
  // The columns repeat the instruction list's bounds and start values, so both descriptions of the
  // model agree.
  for (int32_t j = 0; j < v.count; ++j) {
    set_model_bounds(model, j, v.lower[j], v.upper[j]);
    if (model->startPoint != nullptr && v.start != nullptr && j < model->numCols)
      model->startPoint[j] = v.start[j];
  }
  return QVERR_OK;
}

// Values go into x in row order, so later rows use the new ones. A row that fails or yields NaN
// leaves its variable's old value.
int gopbbman_eval_defined_vars(QuorvModel* model, int32_t firstRow, double* x) {
  const CodeBuffer& c = model->instr->constraints;
  for (int32_t r = std::max(firstRow, 0); r < c.rowCount; ++r) {
    GopDefiningRow row;
    if (!gopbbman_defining_row(c, r, &row)) continue;
    double value = 0.0;
    const int rc = QVexecuteInstruct(model, 1, 1, -1, 0, row.from, row.to, x, nullptr, nullptr,
                                     &value, nullptr, nullptr, nullptr);
    if (rc == QVERR_OK && !std::isnan(value)) x[row.var] = value;
  }
  return QVERR_OK;
}

int gopbbman_bound_limit_check(QuorvModel* model, int32_t n, int32_t withPoint,
                               const int32_t* selection, const double* x, double* limit) {
  const VariableTable& v = model->instr->variables;
  const int32_t count = std::min(n, v.count);
  double a = 0.0;
  // The limit is the largest selected magnitude, then capped. Without a point, [-50, 20] gives 50
  // and nothing reaches past it, while [-1e9, 5] gives the cap 1e8 and does.
  for (int32_t i = 0; i < count; ++i)
    if (selection[i] != 0) a = std::max({a, std::fabs(v.lower[i]), std::fabs(v.upper[i])});
  if (withPoint == 0) {
    a = std::min(a, kLimitNoPoint);
  } else {
    for (int32_t i = 0; i < count; ++i)
      if (selection[i] != 0) a = std::max(a, std::fabs(x[i]));
    a = std::min(a, kLimitWithPoint);
  }
  if (limit != nullptr) *limit = a;
  bool reaches = false;
  for (int32_t i = 0; i < count && !reaches; ++i)
    reaches = selection[i] != 0 && reaches_past(v.lower[i], v.upper[i], a);
  if (!reaches) return 0;
  if (withPoint == 0) return 1;
  const int32_t k = std::min(model->numCols, n);
  // A point already outside the model's bounds cannot hold the limit back. Otherwise a selected
  // coordinate beyond the limit gives 0, since limiting the bounds would cut that point off.
  for (int32_t i = 0; i < k; ++i)
    if (x[i] < model->lower[i] || x[i] > model->upper[i]) return 1;
  for (int32_t i = 0; i < count; ++i)
    if (selection[i] != 0 && (x[i] < -a || x[i] > a)) return 0;
  return 1;
}

int gopbbman_apply_bound_limit(QuorvModel* model, int32_t n, const int32_t* selection,
                               double limit) {
  VariableTable& v = model->instr->variables;
  const int32_t count = std::min(n, v.count);
  for (int32_t i = 0; i < count; ++i) {
    if (selection[i] == 0 || !reaches_past(v.lower[i], v.upper[i], limit)) continue;
    // A side moves only when the limit lies inside the range, so the cut cannot empty it: with
    // limit 1e6, [-1e9, 20] becomes [-1e6, 20].
    if (v.lower[i] < -limit && -limit <= v.upper[i]) v.lower[i] = -limit;
    if (v.lower[i] <= limit && limit < v.upper[i]) v.upper[i] = limit;
    set_model_bounds(model, i, v.lower[i], v.upper[i]);
  }
  return QVERR_OK;
}

// Returns n, not a status code.
int gopbbman_interval_hull(int32_t n, const double* l1, const double* u1, const double* l2,
                           const double* u2, double* lower, double* upper) {
  for (int32_t i = 0; i < n; ++i) {
    lower[i] = std::min(l1[i], l2[i]);
    upper[i] = std::max(u1[i], u2[i]);
  }
  return n;
}

double gopbbman_narrow_bound_limit(double m, double limit) {
  // Written as a negation so that NaN also ends here. Above 1 the result is the next power of ten
  // strictly greater than m, at most limit: 250 gives 1000, and so does 100.
  if (!(m > 0.0)) return 1.0;
  if (m <= 1.0) return 10.0;
  if (m >= limit) return limit;
  return std::min(std::pow(10.0, std::floor(std::log10(m)) + 1.0), limit);
}
