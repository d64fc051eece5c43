// The bounds a column's rows imply for it, and whether its own bounds are
// needed: a bound that the rows imply anyway may be dropped by the
// dominance tests without losing a feasible point.
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipdub.h"

namespace {
// A product beyond this magnitude is too coarse to trust as a bound.
constexpr double kHugeProduct = 1e16;
}  // namespace

void mipdub_column_implied_bounds(BbLpData* lp, const BbIpData* ip, const double* lower,
                                  const double* upper, const double* rhs,
                                  const int32_t* col_nrows, int32_t c, int32_t* lower_needed,
                                  int32_t* upper_needed, double* implied_lower,
                                  double* implied_upper) {
  const double L = lower[c], U = upper[c];
  bool lfin = L > -BB_INF_SUMS && L < BB_INF_SUMS;
  bool ufin = U < BB_INF_SUMS && U > -BB_INF_SUMS;
  const int32_t* col_to_int = ip != nullptr ? ip->col_to_int : nullptr;
  if (col_to_int != nullptr && col_to_int[c] >= 0) {
    const int32_t k = col_to_int[c];
    lfin = ip->int_lower[k] >= BB_INT_LO_FINITE;
    ufin = ip->int_upper[k] < BB_INT_UP_INFINITE;
  }
  double lo = L, up = U;
  bool found_lo = false, found_up = false;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
    const int32_t r = cm->index[e];
    const double a = cm->value[e];
    if (a == 0.0 || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, rhs, lower, upper, col_to_int,
                             ip != nullptr ? ip->int_lower : nullptr,
                             ip != nullptr ? ip->int_upper : nullptr, r, col_nrows);
    int32_t cmin = lp->min_finite[r], cmax = lp->max_finite[r];
    const int32_t n = lp->row_nnz[r];
    double smin = lp->rhs_minus_min[r], smax = lp->rhs_minus_max[r];
    // c's own terms leave the sums: with a >= 0 its upper bound is in the
    // maximum and its lower bound in the minimum, the other way for a < 0.
    if (a > 0) {
      if (ufin) smax += a * U, --cmax;
      if (lfin) smin += a * L, --cmin;
    } else {
      if (ufin) smin += a * U, --cmin;
      if (lfin) smax += a * L, --cmax;
    }
    // Every other term finite on one side bounds a * x_c from that side
    // (an inequality's slack is one of the terms, so only the side it
    // leaves finite can bound).
    double b_up = 0.0, b_lo = 0.0;
    bool has_up = false, has_lo = false;
    if (a > 0) {
      if (cmin == n - 1) b_up = smin / a, has_up = true;
      if (cmax == n - 1) b_lo = smax / a, has_lo = true;
    } else {
      if (cmax == n - 1) b_up = smax / a, has_up = true;
      if (cmin == n - 1) b_lo = smin / a, has_lo = true;
    }
    if (has_up && b_up <= up && !(lfin && std::fabs(L * a) >= kHugeProduct)) {
      up = b_up;
      found_up = true;
    }
    if (has_lo && b_lo >= lo && !(ufin && std::fabs(U * a) >= kHugeProduct)) {
      lo = b_lo;
      found_lo = true;
    }
  }
  *implied_lower = lo;
  *implied_upper = up;
  *lower_needed = lfin && (!found_lo || lo < L) ? 1 : 0;
  *upper_needed = ufin && (!found_up || up > U) ? 1 : 0;
}
