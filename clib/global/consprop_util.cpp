// Helpers shared by the bound propagation routines.
#include "consprop_util.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/callback.h"
#include "clib/base/model_numbers.h"
#include "clib/base/qverr.h"
#include "clib/base/gop_params.h"
#include "clib/global/gop_tol.h"
#include "clib/global/linearz_build.h"
#include "quorv.h"

namespace consprop {

namespace {
// 2^-51 is twice the spacing of doubles at 1.0, so the relative step outweighs the rounding of the
// division that gave the bound and of the multiplication that moves it.
constexpr double kRel = 0x1p-51;
// The smallest normal double keeps the step from vanishing for values so small that the relative
// part is lost.
constexpr double kTiny = 0x1p-1022;
}  // namespace

double round_down(double v) {
  if (v <= -kCap) return -kCap;
  if (v >= kCap) return kCap;
  if (v == 0.0 || std::isnan(v)) return v;
  // Moving a negative value down makes its magnitude grow, hence 1 + kRel here and 1 - kRel in the
  // positive branch; round_up mirrors this.
  if (v < 0) return std::max(v * (1 + kRel) - kTiny, -kCap);
  const double r = v * (1 - kRel) - kTiny;
  return r < 0 ? 0.0 : r;
}

double round_up(double v) {
  if (v <= -kCap) return -kCap;
  if (v >= kCap) return kCap;
  if (v == 0.0 || std::isnan(v)) return v;
  if (v > 0) return std::min(v * (1 + kRel) + kTiny, kCap);
  const double r = v * (1 - kRel) + kTiny;
  return r > 0 ? 0.0 : r;
}

Tols tolerances(const QuorvModel* model) {
  Tols t;
  // Without parameters the defaults set in Tols stay in force.
  if (model->GOPPam != nullptr) {
    t.flt = model->GOPPam->fltTol;
    t.box = model->GOPPam->boxTol;
    t.delta = model->GOPPam->deltaTol;
    t.bndLim = model->GOPPam->bndLim;
  }
  if (model->instr != nullptr) t.coef = std::fabs(model->instr->linConstants.value[LINCONST_ZERO_TOL]);
  return t;
}

void open_past_infinity(double oldLo, double oldUp, double* lo, double* hi) {
  if (*lo >= MODEL_NUMBER_INFINITY) *lo = oldLo < MODEL_NUMBER_INFINITY ? oldLo : -MODEL_NUMBER_INFINITY;
  if (*hi <= -MODEL_NUMBER_INFINITY) *hi = oldUp > -MODEL_NUMBER_INFINITY ? oldUp : MODEL_NUMBER_INFINITY;
}

bool repair_crossing(double* lo, double* hi, double fltTol) {
  // The negated comparison lets a pair with a NaN end through as not crossed, unchanged.
  if (!(*hi < *lo)) return true;
  if (gopbbman_scaled_diff(2, *hi, *lo, fltTol) >= -fltTol) {
    *hi = *lo;
    return true;
  }
  return false;
}

double cut_value(double sense, const double* incumbent, double fltTol) {
  const double inc = incumbent != nullptr ? *incumbent : MODEL_NUMBER_INFINITY;
  // The slack loosens the cut in either sense, so points as good as the incumbent survive. Sense 1
  // with incumbent 5 gives 5 + fltTol; sense -1 with incumbent -5, an objective of 5 in the
  // model's sense, gives 5 - fltTol.
  return sense == 1.0 ? sense * inc + fltTol : sense * inc - fltTol;
}

int cut_state(double sense, double cut, double olo, double ohi) {
  if (sense == 1.0) {
    // The comparison is strict: a cut equal to olo still leaves the points that attain olo, so the
    // box is not empty.
    if (cut < olo) return -1;
    return cut < ohi ? 1 : 0;
  }
  if (cut > ohi) return -1;
  return cut > olo ? 1 : 0;
}

void objective_bounds(double sense, double c, double alo, double ahi, double* lo, double* hi) {
  if (sense == 1.0) {
    // For sense 1 the condition is c·x + (rest - cut) <= 0, and the smallest rest gives the
    // weakest, hence valid, bound. With c = 2 and alo = -6, x <= 3. A negative c turns the
    // inequality into a lower bound; c = 0 bounds nothing.
    if (c > 0) *hi = std::min(*hi, round_up(-alo / c));
    if (c < 0) *lo = std::max(*lo, round_down(-alo / c));
  } else {
    if (c > 0) *lo = std::max(*lo, round_down(-ahi / c));
    if (c < 0) *hi = std::min(*hi, round_up(-ahi / c));
  }
}

void row_bounds(char kind, double a, double rlo, double rhi, double* lo, double* hi) {
  if (kind == 'E' || kind == 'L') {
    // An 'E' row passes through both blocks, as it is both <= 0 and >= 0. The old bound is the
    // first argument of std::min and std::max, which return it when the new one is NaN, so a NaN
    // quotient changes nothing.
    if (a > 0) *hi = std::min(*hi, round_up(-rlo / a));
    if (a < 0) *lo = std::max(*lo, round_down(-rlo / a));
  }
  if (kind == 'E' || kind == 'G') {
    // The >= side needs the largest rest: with a = 2 and rhi = 6, x can be no smaller than -3.
    if (a > 0) *lo = std::max(*lo, round_down(-rhi / a));
    if (a < 0) *hi = std::min(*hi, round_up(-rhi / a));
  }
}

const double* open_ends(int32_t n, const double* lower, const double* upper,
                        const double** evalUpper) {
  *evalUpper = upper;
  bool open = false;
  for (int32_t j = 0; j < n && !open; ++j)
    open = lower[j] <= -MODEL_NUMBER_INFINITY || upper[j] >= MODEL_NUMBER_INFINITY;
  if (!open) return lower;
  // Reusing the buffers per thread avoids an allocation for each evaluation, but the next call on
  // the thread overwrites what the returned pointers refer to.
  thread_local std::vector<double> lo, up;
  lo.assign(lower, lower + n);
  up.assign(upper, upper + n);
  for (int32_t j = 0; j < n; ++j) {
    if (lo[static_cast<size_t>(j)] <= -MODEL_NUMBER_INFINITY) lo[static_cast<size_t>(j)] = -kCap;
    if (up[static_cast<size_t>(j)] >= MODEL_NUMBER_INFINITY) up[static_cast<size_t>(j)] = kCap;
  }
  *evalUpper = up.data();
  return lo.data();
}

int range_of(QuorvModel* model, int list, int32_t row, const double* lower, const double* upper,
             double* lo, double* hi) {
  double a = -MODEL_NUMBER_INFINITY;
  double b = MODEL_NUMBER_INFINITY;
  const double* evalUpper = upper;
  const double* evalLower =
      open_ends(model->instr->variables.count, lower, upper, &evalUpper);
  // No point: a value that fails at the point says nothing about the range.
  const int rc = QVexecuteInstruct(model, 3, list, row, 0, 0, 0, nullptr, evalLower, evalUpper,
                                   nullptr, nullptr, &a, &b);
  // *lo and *hi are written only on success, so after an error the caller's values are still the
  // old ones.
  if (rc != QVERR_OK) return rc;
  if (std::isnan(a) || std::isnan(b)) return QVERR_NUMERIC;
  *lo = a;
  *hi = b;
  return QVERR_OK;
}

// Pinning x_j to [0, 0] removes a linear term a·x_j from the row's interval, which leaves the
// range of the rest that row_bounds expects. The caller's arrays are changed in place during the
// evaluation, so nothing else may read them meanwhile.
int range_without(QuorvModel* model, int list, int32_t row, int32_t j, double* point,
                  double* lower, double* upper, double* lo, double* hi) {
  const double p = point != nullptr ? point[j] : 0.0;
  const double l = lower[j];
  const double u = upper[j];
  if (point != nullptr) point[j] = 0.0;
  lower[j] = 0.0;
  upper[j] = 0.0;
  const int rc = range_of(model, list, row, lower, upper, lo, hi);
  // The restore comes before the code is returned, so a failed evaluation also leaves the point
  // and the box as they were.
  if (point != nullptr) point[j] = p;
  lower[j] = l;
  upper[j] = u;
  return rc;
}

int progress(QuorvModel* source, Timestamp start) {
  if (source == nullptr) return QVERR_OK;
  QuorvModel* root = source->gopRoot != nullptr ? source->gopRoot : source;
  return runctl_check_progress(root, start, -1, CB_LOC_GOP, 0) < 0 ? QVERR_INTERRUPT : QVERR_OK;
}

int32_t first_aux_row(const QuorvModel* model) {
  const CodeBuffer& c = model->instr->constraints;
  if (model->relaxOpen == 0 && model->relaxRowStart == 0) return c.rowCount;
  return std::max(model->relaxRowStart, 0);
}

int32_t defined_var(const QuorvModel* model, int32_t r) {
  const CodeBuffer& c = model->instr->constraints;
  if (c.nonlinear == nullptr || c.nonlinear[r] == 0) return -1;
  const int32_t s = c.start[r];
  const int32_t e = c.end[r];
  // The length test comes first: it keeps the reads from the row's end inside the row and demands
  // at least two words before the closing three.
  if (e - s <= 4 || c.words[e - 3] != EP_PUSH_VAR || c.words[e - 1] != EP_MINUS) return -1;
  const int32_t k = c.words[e - 2];
  return k >= 0 && k < model->instr->variables.count ? k : -1;
}

bool row_shape(const QuorvModel* model, int32_t r, DefRowShape* shape) {
  *shape = DefRowShape{};
  const int32_t k = defined_var(model, r);
  if (k < 0) return false;
  const CodeBuffer& c = model->instr->constraints;
  const int32_t s = c.start[r];
  const int32_t e = c.end[r];
  const int32_t len = e - s;
  const int32_t* w = c.words;
  shape->k = k;
  shape->words = len;
  int32_t op = w[e - 4];
  int32_t operands = 0;
  // A counted row holds 2n operand words, the operator, n and the closing three words, 2n + 5 in
  // all: 11 words for n = 3. The length must match too, since w[e - 5] may just be a word of an
  // operand.
  if (len >= 6 && mult_arg_ok(w[e - 5]) && len == 2 * w[e - 4] + 5) {
    op = w[e - 5];
    operands = w[e - 4];
    shape->counted = true;
  } else {
    // Without a count the row has 2n + 4 words, so 8 words mean two operands. An odd remainder
    // cannot be made of two-word pushes; the function then returns true with ok still false.
    operands = (len - 4) / 2;
    if ((len - 4) % 2 != 0) operands = -1;
  }
  shape->op = op;
  if (operands < 0) return true;
  shape->ok = true;
  for (int32_t i = 0; i < operands; ++i) {
    const int32_t code = w[s + 2 * i];
    Operand o;
    if (code == EP_PUSH_VAR && w[s + 2 * i + 1] >= 0 &&
        w[s + 2 * i + 1] < model->instr->variables.count) {
      o.var = w[s + 2 * i + 1];
    } else if (code == EP_PUSH_NUM) {
      o.value = linearz_model_operand_value(model, w[s + 2 * i + 1]);
    } else {
      // The operand is still appended, with var -1 and value 0, to keep list positions aligned
      // with the row; callers must test ok before using the values.
      shape->ok = false;
    }
    shape->operands.push_back(o);
  }
  return true;
}

std::vector<int32_t> defining_row_map(const QuorvModel* model) {
  const CodeBuffer& c = model->instr->constraints;
  std::vector<int32_t> map(static_cast<size_t>(model->instr->variables.count), -1);
  for (int32_t r = first_aux_row(model); r < c.rowCount; ++r) {
    const int32_t k = defined_var(model, r);
    // If several rows define the same variable, the last one wins.
    if (k >= 0) map[static_cast<size_t>(k)] = r;
  }
  return map;
}

int32_t col_end(const QuorvModel* m, int32_t j) {
  // With colLen present, columns may have unused space behind them, so the next column's start is
  // not a usable end.
  return m->colLen != nullptr ? m->colStart[j] + m->colLen[j] : m->colStart[j + 1];
}

RowIndex row_index(const QuorvModel* model) {
  RowIndex x;
  const int32_t rows = model->instr->constraints.rowCount;
  x.rowStart.assign(static_cast<size_t>(rows) + 1, 0);
  if (model->colStart == nullptr || model->rowIndex == nullptr) return x;
  const int32_t cols = std::min(model->numCols, model->instr->variables.count);
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t k = col_begin(model, j); k < col_end(model, j); ++k) {
      const int32_t r = model->rowIndex[k];
      // Counts go one slot to the right, so the running sum turns them into starts: counts 2, 0, 1
      // become 0, 2, 2, 3.
      if (r >= 0 && r < rows) ++x.rowStart[static_cast<size_t>(r) + 1];
    }
  for (int32_t r = 0; r < rows; ++r) x.rowStart[r + 1] += x.rowStart[r];
  x.column.assign(static_cast<size_t>(x.rowStart[rows]), 0);
  x.entry.assign(static_cast<size_t>(x.rowStart[rows]), 0);
  // The write positions are a copy, because rowStart itself must keep the starts. Visiting columns
  // in ascending order gives each row its column order.
  std::vector<int32_t> fill(x.rowStart.begin(), x.rowStart.end() - 1);
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t k = col_begin(model, j); k < col_end(model, j); ++k) {
      const int32_t r = model->rowIndex[k];
      // This must skip the same entries as the counting pass, or a row would write into the next
      // row's range.
      if (r < 0 || r >= rows) continue;
      const int32_t p = fill[static_cast<size_t>(r)]++;
      x.column[static_cast<size_t>(p)] = j;
      x.entry[static_cast<size_t>(p)] = k;
    }
  return x;
}

}  // namespace consprop
