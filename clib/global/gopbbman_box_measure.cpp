// Box widths, point violations and distances, the scaled infeasibility and
// point repair.
#include "gopbbman_box_measure.h"

#include <cmath>

#include "clib/base/mem.h"
#include "clib/base/model.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/nlp/instr_data.h"
#include "gopbbman_box_store.h"
#include "gopbbman_eval.h"

namespace {

constexpr double kRelWidthThreshold = 1e-10;

bool selected(const int32_t* sel, int32_t i) { return sel[i] != 0; }

// Distance of v to its rounded value, a fraction above 0.5 rounding up.
double integer_distance(double v) {
  double p = 0.0;
  const double f = std::modf(v, &p);
  const double r = f > 0.5 ? p + 1.0 : p;
  return std::fabs(v - r);
}

// Kinds other than 'E', 'G' and 'L' never count as violated. The test has no tolerance, so an 'E'
// row with the value 1e-15 is already violated.
bool row_violated(char kind, double v) {
  return (kind == 'E' && v != 0.0) || (kind == 'G' && v < 0.0) || (kind == 'L' && v > 0.0);
}

}  // namespace

bool gopbbman_repair_coordinate(double l, double u, double* p) {
  const double x = *p;
  // The two snap branches must come before the general test, which would send a point just outside
  // its bound to the middle. In [0, 1] the value -5e-11 becomes 0 with result false, while -0.2
  // becomes 0.5 with result true. NaN fails the ordinary comparisons and reaches the middle only
  // through the isnan test.
  if (l > x && l - GOP_REPAIR_SNAP < x) {
    *p = l;
  } else if (u < x && u + GOP_REPAIR_SNAP > x) {
    *p = u;
  } else if (u < x || x < l || std::isnan(x)) {
    *p = (l + u) * 0.5;
    return true;
  }
  return false;
}

// Kinds 1 and 3 map to themselves, so lowering twice gives the same as lowering once, and a point
// of kind 4 never ends up as 1 or 2.
int32_t gopbbman_lower_point_status(int32_t status) {
  if (status == 4) return 3;
  if (status == 2) return 1;
  return status;
}

void gopbbman_slot_point_into_box(GopBoxStore* store, int32_t k) {
  const int64_t base = static_cast<int64_t>(k) * store->n;
  bool moved = false;
  // The |= form calls the repair for each coordinate. A short-circuit form such as moved ||
  // repair(...) would stop repairing after the first coordinate that went to the middle.
  for (int32_t i = 0; i < store->n; ++i)
    moved |= gopbbman_repair_coordinate(store->lower[base + i], store->upper[base + i],
                                        &store->point[base + i]);
  // The kind drops by one step however many coordinates moved; snaps alone leave it unchanged.
  if (moved) store->mptype[k] = gopbbman_lower_point_status(store->mptype[k]);
}

int gopbbman_point_into_box(GopBoxStore* box) {
  gopbbman_slot_point_into_box(box, 0);
  return QVERR_OK;
}

int gopbbman_box_mean_width(const GopBoxStore* box, double* out) {
  double s = 0.0;
  for (int32_t i = 0; i < box->n; ++i) s += box->upper[i] - box->lower[i];
  *out = box->n > 0 ? s / box->n : 0.0;
  return QVERR_OK;
}

namespace {

// The extreme width of box 0 over the coordinates that `take` admits: the
// smallest (below the start) or largest (above it) width measured by
// `width`; a zero width never qualifies, and the first of equals wins.
template <typename Take, typename Width>
void extreme_width(const GopBoxStore* box, bool smallest, double start, Take take, Width width,
                   double* out, int32_t* index) {
  *out = start;
  // The strict comparison keeps the first of equal widths. When nothing qualifies, *out holds the
  // start value and *index keeps what the caller put there, so the caller has to preset it. In the
  // search for the smallest width, a width of 1e30 or more is not below the start and so never
  // qualifies.
  for (int32_t i = 0; i < box->n; ++i) {
    if (!take(i)) continue;
    const double w = width(i);
    if ((smallest ? w < *out : w > *out) && w != 0.0) {
      *out = w;
      *index = i;
    }
  }
}

}  // namespace

int gopbbman_box_min_width(const GopBoxStore* box, double* out, int32_t* index) {
  extreme_width(box, true, MODEL_NUMBER_INFINITY, [](int32_t) { return true; },
                [box](int32_t i) { return box->upper[i] - box->lower[i]; }, out, index);
  return QVERR_OK;
}

int gopbbman_box_max_width(const GopBoxStore* box, double* out, int32_t* index) {
  extreme_width(box, false, 0.0, [](int32_t) { return true; },
                [box](int32_t i) { return box->upper[i] - box->lower[i]; }, out, index);
  return QVERR_OK;
}

int gopbbman_box_min_width_selected(const GopBoxStore* box, const int32_t* selection, double* out,
                                    int32_t* index) {
  extreme_width(
      box, true, MODEL_NUMBER_INFINITY, [selection](int32_t i) { return selected(selection, i); },
      [box](int32_t i) { return box->upper[i] - box->lower[i]; }, out, index);
  return QVERR_OK;
}

int gopbbman_box_max_width_selected(const GopBoxStore* box, const int32_t* selection, double* out,
                                    int32_t* index) {
  // With ordered bounds, a result of -1e30 means that no selected coordinate has a non-zero width;
  // the unselected form returns 0 in that case.
  extreme_width(
      box, false, -MODEL_NUMBER_INFINITY, [selection](int32_t i) { return selected(selection, i); },
      [box](int32_t i) { return box->upper[i] - box->lower[i]; }, out, index);
  return QVERR_OK;
}

int gopbbman_box_max_relative_width_selected(const GopBoxStore* box, const int32_t* selection,
                                             double* out, int32_t* index) {
  extreme_width(
      box, false, -MODEL_NUMBER_INFINITY, [selection](int32_t i) { return selected(selection, i); },
      [box](int32_t i) {
        return gopbbman_scaled_diff(2, box->upper[i], box->lower[i], kRelWidthThreshold);
      },
      out, index);
  return QVERR_OK;
}

// The k ratios are multiplied and the k-th root is taken at the end. Ratios 0.5 and 0.125 give the
// product 0.0625 and, with k = 2, the mean 0.25.
int gopbbman_box_width_ratio_mean(const QuorvModel* model, const GopBoxStore* box,
                                  const int32_t* selection, double* out) {
  const double t = model->GOPPam->boxTol;
  const VariableTable& v = model->instr->variables;
  double product = 1.0;
  int32_t k = 0;
  for (int32_t j = 0; j < box->n && j < v.count; ++j) {
    if (!selected(selection, j)) continue;
    const double w0 = v.upper[j] - v.lower[j];
    const double w = box->upper[j] - box->lower[j];
    // With a positive tolerance this leaves out fixed columns, whose root width is 0, and so
    // avoids dividing by zero below. Such a column does not count in k either.
    if (w0 < t || w < t) continue;
    product *= w / w0;
    ++k;
  }
  if (out != nullptr) *out = k > 0 ? std::pow(product, 1.0 / k) : 1.0;
  return QVERR_OK;
}

void gopbbman_row_violation_stats(QuorvModel* model, int32_t column, int32_t row, double* x,
                                  double* mean, double* largest, int32_t* largestRow,
                                  double* designated) {
  // Without a designated row the output is the coordinate itself. It stays at -1e30 when a row is
  // designated but cannot be evaluated, or when both indices are negative.
  double d = (row < 0 && column >= 0) ? x[column] : -MODEL_NUMBER_INFINITY;
  double sum = 0.0;
  double big = 0.0;
  int32_t bigRow = -1;
  const CodeBuffer& c = model->instr->constraints;
  for (int32_t i = 0; i < c.rowCount; ++i) {
    double v = 0.0;
    if (i == row) {
      // The designated row is evaluated without the contribution of its own column and is left out
      // of the mean and the largest violation. A negative column gives nothing to set to zero, so
      // the row is then skipped altogether.
      if (column < 0) continue;
      const double saved = x[column];
      x[column] = 0.0;
      if (gopbbman_row_value(model, GOP_LIST_CONSTRAINTS, i, x, &v)) d = v;
      // x belongs to the caller and the following rows are evaluated at it, so the coordinate must
      // be restored even when the evaluation failed.
      x[column] = saved;
      continue;
    }
    if (!gopbbman_row_value(model, GOP_LIST_CONSTRAINTS, i, x, &v)) continue;
    if (!row_violated(c.kind[i], v)) continue;
    sum += std::fabs(v);
    if (std::fabs(v) > big) {
      big = std::fabs(v);
      bigRow = i;
    }
  }
  // The divisor is the full row count, including satisfied, skipped and designated rows. One
  // violation of 2 among 4 rows gives 0.5.
  if (mean != nullptr) *mean = sum / (c.rowCount > 1 ? c.rowCount : 1);
  if (largest != nullptr) *largest = big;
  if (largestRow != nullptr) *largestRow = bigRow;
  if (designated != nullptr) *designated = d;
}

void gopbbman_integrality_violation(const QuorvModel* model, const double* x, double* largest,
                                    int32_t* column) {
  double big = 0.0;
  int32_t at = -1;
  // Without column types each column counts as continuous, and the outputs are 0 and -1.
  if (model->colTypes != nullptr) {
    for (int32_t j = 0; j < model->numCols; ++j) {
      if (model->colTypes[j] == 'C') continue;
      const double e = integer_distance(x[j]);
      if (e > big) {
        big = e;
        at = j;
      }
    }
  }
  if (largest != nullptr) *largest = big;
  if (column != nullptr) *column = at;
}

// Differences 3 and 4 give the root mean square sqrt(25 / 2), about 3.54, and the largest 4. A
// count of 0 gives 0 for both.
void gopbbman_vector_distance(const double* a, const double* b, int32_t count, double* rms,
                              double* largest) {
  double s = 0.0;
  double big = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double e = std::fabs(a[i] - b[i]);
    s += e * e;
    if (e > big) big = e;
  }
  if (rms != nullptr) *rms = count > 0 ? std::sqrt(s / count) : 0.0;
  if (largest != nullptr) *largest = big;
}

// Sums the violations of each group of rows first, then takes the norm of the two sums, and last
// shrinks it by the width ratios. Sums 3 and 4 give 5; two selected columns at half their root
// width turn that into 1.25.
void gopbbman_scaled_infeasibility(QuorvModel* a, QuorvModel* b, const GopBoxStore* box,
                                   const int32_t* selection, const double* x, double* out) {
  double s1 = 0.0;
  const CodeBuffer& ca = a->instr->constraints;
  for (int32_t i = 0; i < ca.rowCount; ++i) {
    double v = 0.0;
    if (!gopbbman_row_value(a, GOP_LIST_CONSTRAINTS, i, x, &v)) continue;
    const char kind = ca.kind[i];
    // A kind other than 'G' and 'L' counts in both directions here, while row_violated counts only
    // 'E' that way.
    if ((v > 0.0 && kind != 'G') || (v < 0.0 && kind != 'L')) s1 += std::fabs(v);
  }
  double s2 = 0.0;
  const CodeBuffer& cb = b->instr->constraints;
  // The rows of b past a's count are taken by absolute value whatever their kind, so any non-zero
  // value adds to the sum.
  for (int32_t i = ca.rowCount; i < cb.rowCount; ++i) {
    double v = 0.0;
    if (gopbbman_row_value(b, GOP_LIST_CONSTRAINTS, i, x, &v)) s2 += std::fabs(v);
  }
  double r = std::sqrt(s1 * s1 + s2 * s2);
  const double t = a->GOPPam->boxTol;
  const VariableTable& v = a->instr->variables;
  for (int32_t j = 0; j < v.count && j < box->n; ++j) {
    // Only the value 1 selects here, whereas the width functions above accept any non-zero entry.
    if (selection[j] != 1) continue;
    const double w0 = v.upper[j] - v.lower[j];
    const double w = box->upper[j] - box->lower[j];
    if (w0 < t || w < t) continue;
    if (w0 > t) r *= w / w0;
  }
  if (out != nullptr) *out = r;
}

// The arrays are allocated together, so the probe asks whether 600 n doubles fit at once, and they
// are released on both outcomes. The pointers start as null because a failed allocation skips the
// ones after it.
int gopbbman_memory_probe(int32_t n) {
  double* a = nullptr;
  double* b = nullptr;
  double* c = nullptr;
  const int64_t len = 200 * static_cast<int64_t>(n);
  const bool failed = mem_calloc_doubles(&a, len, "gopbbman", __LINE__) != QVERR_OK ||
                      mem_calloc_doubles(&b, len, "gopbbman", __LINE__) != QVERR_OK ||
                      mem_calloc_doubles(&c, len, "gopbbman", __LINE__) != QVERR_OK;
  mem_release(&a);
  mem_release(&b);
  mem_release(&c);
  return failed ? 1 : 0;
}
