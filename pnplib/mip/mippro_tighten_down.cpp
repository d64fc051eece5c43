// Coefficient tightening while the copy holds the down side of a probe:
// a row that x_j <= U-1 can no longer violate gives j's coefficient the
// slack, so that the row is unchanged at x_j = U and tight below it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippro.h"

namespace {

// Works from the bounds in the working copy, so the rebuilt sums describe the probe side held
// there. It reads the integer maps through work->intdata, which must be set.
void recompute(MipPresolveWork* work, int32_t r) {
  const BbIpData* ip = work->intdata;
  bblpdata_recompute_row(work->lp, work->row_rhs, work->col_lower, work->col_upper,
                         ip->col_to_int, ip->int_lower, ip->int_upper, r, work->col_nrows);
}

}  // namespace

// rest.minus_max is the right-hand side less the largest value the other terms reach, so d = U*a -
// rmax is the most by which x_j = U can violate a <= row, and a > d means that x_j = U-1 cannot.
// Coefficient d closes that gap once the caller moves the right-hand side by U*(d - a). For 3x +
// 2y <= 4 in binaries, rmax = 2 and d = 1, which gives x + 2y <= 2. *a_new counts only after a
// return of 1.
int probe_strengthen_coefficient_down_side(const MipPresolveWork* work,
                                           const MipParamBlock* params, int32_t r, int32_t j,
                                           double a, int32_t U, int32_t U1, int32_t L,
                                           int l_finite, double* a_new, double* smax_o,
                                           double* smin_o, int32_t* y_o, int32_t* w_o,
                                           int32_t* x) {
  const BbLpData* lp = work->lp;
  const double tol = std::max(params->feasTol, 1e-6);
  // Column j's term has to come out at [L, U-1], the bounds it has in the copy's sums.
  const BbTerms rest = mippresl_row_rest(
      work, r, j, a,
      BbBound{static_cast<double>(L), static_cast<double>(U1), l_finite != 0, true});
  const double rmin = rest.minus_min, rmax = rest.minus_max;
  const int32_t w = rest.min_finite, y = rest.max_finite;
  *smax_o = rmax;
  *smin_o = rmin;
  *y_o = y;
  *w_o = w;
  *x = lp->row_nnz[r];
  const int32_t sense = lp->row_sense[r];
  const int32_t terms = lp->row_nnz[r];
  double c = a;
  if (sense == BB_SENSE_L || (sense == BB_SENSE_E && a > 0)) {
    // The slack of a <= row has no finite term at the maximum, so the other columns are all
    // bounded there only when y lacks just j and that slack. An unbounded one could violate the
    // row at any x_j.
    if (y != terms - sense - 1) return 0;
    const double d = static_cast<double>(U) * a - rmax;
    if (!(a > d && a > 0)) return 0;
    c = std::max(d, 0.0);
  } else if (sense == BB_SENSE_G || (sense == BB_SENSE_E && a < 0)) {
    if (w != terms + sense - 1) return 0;
    const double d = static_cast<double>(U) * a - rmin;
    if (!(a < d && a < 0)) return 0;
    c = std::min(d, 0.0);
  } else {
    return 0;
  }
  // With a = 3 and tol = 1e-6 the change has to exceed 4e-4.
  if (std::fabs(std::fabs(c) - std::fabs(a)) <= 100.0 * tol * (1.0 + std::fabs(a))) {
    *a_new = c;
    return 0;
  }
  if (std::fabs(c) < params->zeroTol) c = 0.0;
  *a_new = c;
  // An equality gets its sums and candidate filled in but is not reported as changeable.
  if (sense == BB_SENSE_E) return 0;
  return c == 0.0 || std::fabs(c) >= 1000.0 * params->zeroTol ? 1 : 0;
}

// Returns 2 when a row was rewritten, else 0. With apply 0 the first improvable row marks j as
// PROBE_REDUCIBLE, if the marks are kept, and ends the search.
int probe_tighten_rows_down_side(int32_t j, int32_t L, int32_t U, MipPresolveWork* work,
                                 const MipParamBlock* params, PresolveCounts* counts,
                                 int32_t* change_flags, int apply) {
  if (work->col_nrows[j] < 0) return 0;
  BbLpData* lp = work->lp;
  LMatrix* cm = lp->col_matrix;
  LMatrix* rm = lp->row_matrix;
  const bool l_finite = L >= BB_INT_LO_FINITE;
  int result = 0;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    const double a = cm->value[e];
    const int32_t r = cm->index[e];
    if (!bb_nonzero(a) || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    bool fresh = false;
    if ((lp->row_flags[r] & BB_ROW_STALE) != 0) {
      recompute(work, r);
      fresh = true;
    }
    double c = a, rmax = 0, rmin = 0;
    int32_t y = 0, w = 0, x = 0;
    int res = probe_strengthen_coefficient_down_side(work, params, r, j, a, U, U - 1, L,
                                                     l_finite, &c, &rmax, &rmin, &y, &w, &x);
    const bool doubtful = (lp->row_flags[r] & BB_ROW_DOUBTFUL) != 0 &&
                          (lp->row_flags[r] & BB_ROW_INTEGRAL) == 0;
    // Sums in doubt are rebuilt and the test repeated before a coefficient is written. With apply
    // 0 the unconfirmed result is enough for a mark.
    if (doubtful && !bblpdata_trusted_class(lp->row_type[r], BB_TRUST_PROBING) && !fresh &&
        res == 1) {
      if (apply == 0) {
        if (work->col_probe != nullptr) work->col_probe[PROBE_STATE_BYTES * j] |= PROBE_REDUCIBLE;
        return 0;
      }
      recompute(work, r);
      res = probe_strengthen_coefficient_down_side(work, params, r, j, a, U, U - 1, L, l_finite,
                                                   &c, &rmax, &rmin, &y, &w, &x);
    }
    if (res == 0) continue;
    if (apply == 0) {
      if (work->col_probe != nullptr) work->col_probe[PROBE_STATE_BYTES * j] |= PROBE_REDUCIBLE;
      return 0;
    }
    // The right-hand side and the sums move by U*(c - a); j's terms come
    // back with c over [L, U-1].
    const double delta = static_cast<double>(U) * (c - a);
    work->row_rhs[r] += delta;
    rmax += delta;
    rmin += delta;
    const double ud = static_cast<double>(U - 1);
    if (c > 0) {
      if (l_finite) rmin -= c * static_cast<double>(L);
      rmax -= c * ud;
    } else if (c < 0) {
      if (l_finite) rmax -= c * static_cast<double>(L);
      rmin -= c * ud;
    }
    const int32_t cls = lp->row_type[r];
    const int32_t sense = lp->row_sense[r];
    if (c != 0.0) {
      if (cls == RC_IKNAP || cls == RC_GLB || cls == RC_BOTH_SIGNS || cls == RC_GLB_REV)
        lp->row_type[r] = RC_KNAP;
    } else {
      // A nonzero c keeps the sign of a, so the stored finite counts still hold. With c = 0 the
      // term is gone, and the counts without j replace them.
      --counts->nonzeros;
      lp->min_finite[r] = w;
      lp->max_finite[r] = y;
      if (lp->row_nnz[r] - std::abs(sense) <= 1) *change_flags |= PROBE_ROW_SHRANK;
      --lp->row_nnz[r];
      if (work->col_nrows[j] <= 2) *change_flags |= PROBE_COLUMN_SHRANK;
      --work->col_nrows[j];
    }
    lp->rhs_minus_min[r] = rmin;
    lp->rhs_minus_max[r] = rmax;
    for (int32_t f = rm->start[r]; f < rm->start[r + 1]; ++f)
      if (bb_entry_column(rm->index[f]) == j && bb_nonzero(rm->value[f])) {
        rm->value[f] = c;
        break;
      }
    cm->value[e] = c;
    if (cls == RC_GUB || cls == RC_PLANTLOC || cls == RC_GUB_REV) {
      if (c != 0.0) {
        lp->row_type[r] = RC_KNAP;
      } else {
        const double s = cls == RC_GUB_REV || sense == BB_SENSE_G ? -1.0 : 1.0;
        if ((s * a > 0 && U != 0) || (s * a < 0 && U == 0)) lp->row_type[r] = RC_IKNAP;
      }
    }
    result = 2;
  }
  return result;
}
