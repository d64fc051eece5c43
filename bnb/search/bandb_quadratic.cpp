// The bound step of the bound-tightening driver for quadratic rows that
// bound a sum of squares by one linear term: a row
//   a0 x0 + sum_c q_c x_c^2 / 2  <=  b    (or = b),  a0 < 0, q_c > 0,
// with x0 bounded above gives sum_c q_c x_c^2 / 2 <= R = b - a0 up(x0),
// so every |x_c| <= sqrt(2R / q_c). The rows are those the cone
// classification gives kind 2 (or -2 when all terms have one magnitude).
#include <cmath>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/dazor/derov4.h"

namespace {

// A square bound from this size on tells the search nothing.
constexpr double kLargestSquareBound = 1000.0;

}  // namespace

bool bandb_has_quadratic_rows(const BnbState* state) {
  const QuorvModel* model = state->model;
  return state->lp.qc_nnz > 0 && model != nullptr && model->numQcRows > 0;
}

void bandb_classify_quadratic_rows(BnbState* state) {
  if (state->lp.qc_nnz > 0 && state->model != nullptr) derov4_classify_qc_cones(state->model);
}

int bandb_quadratic_bound_step(BnbState* state, double* lower, double* upper, const double* rhs) {
  BnbState* s = state;
  QuorvModel* model = s->model;
  const BbLpData& lp = s->lp;
  if (!bandb_has_quadratic_rows(s) || model->qcConeKinds == nullptr || model->qcConeRows <= 0 ||
      lp.row_matrix == nullptr)
    return 0;
  int tightened = 0;
  for (int32_t q = 0; q < model->numQcRows; ++q) {
    const int32_t kind = model->qcConeKinds[q];
    const int32_t r = model->qcRowIndex[q];
    if ((kind != 2 && kind != -2) || r < 0 || r >= lp.nrows) continue;
    const LMatrix* rm = lp.row_matrix;
    const int32_t first = rm->start[r], end = rm->start[r + 1];
    if (first >= end) continue;
    // The bound holds only when x0 is the row's one linear term: any other
    // linear entry could lower the row's left side and leave room for the
    // squares.
    if (end - first != 1) continue;
    const int32_t j0 = rm->index[first];
    const double a0 = rm->value[first];
    if (lp.col_flags[j0] & BB_COL_NONLINEAR) continue;
    const int32_t sense = lp.row_sense[r];
    if (sense != BB_SENSE_E) {
      const double c0 = model->objCoef != nullptr ? model->objCoef[j0] : 0.0;
      if (!(sense * a0 < 0.0) || c0 < 0.0) continue;
    }
    if (!(a0 < 0.0) || !(upper[j0] < BB_INF)) continue;
    const double R = rhs[r] - a0 * upper[j0];
    if (R < 0.0) break;
    for (int32_t t = model->qcRowStart[q]; t < model->qcRowStart[q] + model->qcRowLen[q]; ++t) {
      const int32_t c = model->qcCol1[t];
      const double qc = model->qcCoef[t];
      if (c != model->qcCol2[t] || !(qc > 0.0)) continue;
      // Integer columns keep their bounds in the integer data; their
      // double copies are not what the row sums are built on.
      if (s->ip.col_to_int[c] >= 0) continue;
      const double bound = std::sqrt(2.0 * R / qc);
      if (!(bound < kLargestSquareBound)) continue;
      if (bound < upper[c] - s->feas_tol) {
        bblpdata_change_upper(&s->lp, c, upper[c], bound);
        upper[c] = bound;
        tightened = 1;
      }
      if (-bound > lower[c] + s->feas_tol) {
        bblpdata_change_lower(&s->lp, c, lower[c], -bound);
        lower[c] = -bound;
        tightened = 1;
      }
    }
  }
  return tightened;
}
