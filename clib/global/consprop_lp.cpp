// Propagation over the linear rows of the operation model with an
// objective cut: every variable with a linear coefficient in a row (or in
// the objective) is bounded by what the rest of the row leaves room for,
// in passes until no width shrinks by more than 0.01 %.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "clib/global/consprop.h"
#include "clib/global/consprop_util.h"
#include "clib/global/gopbbman_box_measure.h"
#include "clib/global/gopbbman_box_store.h"
#include "clib/nlp/interval.h"

using namespace consprop;

namespace {

// A pass that found the box empty, or an error.
enum class Outcome { kGoOn, kEmpty, kError };

// Derives [lo, hi] of variable j, stores it unless it crossed.
Outcome store(GopBoxStore* box, int32_t j, double lo, double hi, double flt) {
  if (!repair_crossing(&lo, &hi, flt)) return Outcome::kEmpty;
  box->lower[j] = lo;
  box->upper[j] = hi;
  return Outcome::kGoOn;
}

}  // namespace

int consprop_propagate_lp(QuorvModel* model, QuorvModel* source, GopBoxStore* box,
                          const double* objCoef, const double* matCoef, double objSign,
                          double* ceiling, int32_t* infeasible, double widthTol, Timestamp start,
                          int32_t flag) {
  *infeasible = 0;
  if (model == nullptr || model->instr == nullptr || box == nullptr) return QVERR_OK;
  const Tols tol = tolerances(model);
  const double cut = cut_value(objSign, ceiling, tol.flt);
  VariableTable& v = model->instr->variables;
  const CodeBuffer& c = model->instr->constraints;
  const int32_t n = std::min(box->n, v.count);
  const int32_t cols = std::min(model->numCols, n);
  const bool matrix = model->colStart != nullptr && model->rowIndex != nullptr && matCoef != nullptr;
  std::vector<int8_t> varMark(static_cast<size_t>(n), 1);
  std::vector<int8_t> rowMark(static_cast<size_t>(c.rowCount), 1);
  std::vector<double> oldLo(box->lower, box->lower + n), oldUp(box->upper, box->upper + n);
  double* lower = box->lower;
  double* upper = box->upper;
  double* point = box->point;

  const auto objective = [&](double* lo, double* hi) {
    if (model->instr->objective.rowCount < 1) return static_cast<int>(QVERR_NOT_AVAILABLE);
    return range_of(model, 0, 0, lower, upper, lo, hi);
  };
  double olo = 0.0;
  double ohi = 0.0;
  int objRc = objective(&olo, &ohi);
  int active = 0;
  // Widths shrink geometrically at worst; the cap only guards the loop.
  for (int32_t passes = 0; passes < 100000; ++passes) {
    if (objRc == EMPTY_INTERVAL) {
      *infeasible = 1;
      return QVERR_OK;
    }
    // The objective test.
    if (objRc == QVERR_OK) {
      const int state = cut_state(objSign, cut, olo, ohi);
      if (state < 0) {
        *infeasible = 1;
        return QVERR_OK;
      }
      active = state;
    }
    // The objective cut on the marked priced columns.
    for (int32_t j = 0; active && objCoef != nullptr && j < cols; ++j) {
      const double a = objCoef[j];
      if (!varMark[static_cast<size_t>(j)] || std::fabs(a) <= tol.coef) continue;
      if (progress(source, start) != QVERR_OK) return QVERR_INTERRUPT;
      double alo = 0.0;
      double ahi = 0.0;
      const int rc = range_without(model, 0, 0, j, point, lower, upper, &alo, &ahi);
      if (rc == EMPTY_INTERVAL) {
        *infeasible = 1;
        return QVERR_OK;
      }
      if (rc != QVERR_OK) continue;
      double lo = lower[j];
      double hi = upper[j];
      objective_bounds(objSign, a, alo - cut, ahi - cut, &lo, &hi);
      if (store(box, j, lo, hi, tol.flt) == Outcome::kEmpty) {
        *infeasible = 1;
        return QVERR_OK;
      }
    }
    // The rows, column by column.
    for (int32_t j = 0; matrix && j < cols; ++j) {
      for (int32_t k = col_begin(model, j); k < col_end(model, j); ++k) {
        const int32_t r = model->rowIndex[k];
        const double a = matCoef[k];
        if (r < 0 || r >= c.rowCount || !rowMark[static_cast<size_t>(r)] ||
            std::fabs(a) <= tol.coef || (row_flags(c, r) & kFlagNoProp))
          continue;
        if (progress(source, start) != QVERR_OK) return QVERR_INTERRUPT;
        double rlo = 0.0;
        double rhi = 0.0;
        const int rc = range_without(model, 1, r, j, point, lower, upper, &rlo, &rhi);
        if (rc == EMPTY_INTERVAL) {
          *infeasible = 1;
          return QVERR_OK;
        }
        if (rc != QVERR_OK) continue;
        double lo = lower[j];
        double hi = upper[j];
        row_bounds(c.kind[r], a, rlo, rhi, &lo, &hi);
        if (store(box, j, lo, hi, tol.flt) == Outcome::kEmpty) {
          *infeasible = 1;
          return QVERR_OK;
        }
      }
    }
    // A box whose point is the incumbent keeps it.
    if (box->mptype != nullptr && box->mptype[0] == GOP_BOX_SOLUTION)
      for (int32_t i = 0; i < box->n; ++i) {
        box->lower[i] = std::min(box->lower[i], box->point[i]);
        box->upper[i] = std::max(box->upper[i], box->point[i]);
      }
    // The box's point back inside the narrowed bounds.
    const int moved = gopbbman_point_into_box(box);
    if (moved != QVERR_OK) return moved;
    // The variables that changed enough, and their rows.
    std::fill(varMark.begin(), varMark.end(), 0);
    std::fill(rowMark.begin(), rowMark.end(), 0);
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
      const double nl = lower[i];
      const double nu = upper[i];
      const double ol = oldLo[static_cast<size_t>(i)];
      const double ou = oldUp[static_cast<size_t>(i)];
      if (!(nu - nl > widthTol)) continue;
      bool mark = (nu - nl) / (ou - ol) < kShrinkRatio;
      if (flag == 1) {
        const double lim = 0.1 * tol.bndLim;
        if ((std::fabs(nl - ol) > widthTol && std::fabs(nl) < lim) ||
            (std::fabs(nu - ou) > widthTol && std::fabs(nu) < lim) ||
            (ol == 0.0 && nl != 0.0) || (ou == 0.0 && nu != 0.0))
          mark = true;
      }
      if (!mark) continue;
      varMark[static_cast<size_t>(i)] = 1;
      any = true;
      if (matrix && i < cols)
        for (int32_t k = col_begin(model, i); k < col_end(model, i); ++k) {
          const int32_t r = model->rowIndex[k];
          if (r >= 0 && r < c.rowCount) rowMark[static_cast<size_t>(r)] = 1;
        }
    }
    // This pass's bounds are the next pass's old ones.
    std::copy(lower, lower + n, oldLo.begin());
    std::copy(upper, upper + n, oldUp.begin());
    std::copy(lower, lower + n, v.lower);
    std::copy(upper, upper + n, v.upper);
    if (v.start != nullptr) std::copy(point, point + n, v.start);
    if (progress(source, start) != QVERR_OK) return QVERR_INTERRUPT;
    // Another pass while some variable was marked.
    if (!any) break;
    objRc = objective(&olo, &ohi);
  }
  for (int32_t j = 0; j < cols; ++j) {
    if (model->lower != nullptr) model->lower[j] = lower[j];
    if (model->upper != nullptr) model->upper[j] = upper[j];
    if (model->startPoint != nullptr) model->startPoint[j] = point[j];
  }
  return QVERR_OK;
}
