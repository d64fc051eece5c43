// Doubleton equality rows a*x_p + b*x_q = rhs of the MIP presolve copy: x_p
// is expressed through x_q, its bounds move onto x_q (rounded inward for an
// integer x_q), x_p and the row leave, and a second row of x_p is rewritten
// in terms of x_q.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_doubleton_plan.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"

namespace {

// Takes one doubleton row per call and either declines it or carries the whole substitution
// through. mippresl_doubleton_pick and mippresl_doubleton_check fill a plan first, and a return of
// 0 comes before anything in the model has changed. Then x_q is tightened, the undo record pushed,
// the row and x_p retired, and the second row rewritten from the plan, in that order. A return of
// 2 means done, 3 that a push or removal helper returned 0, and -1 that x_q's bounds crossed.
constexpr double kBig = 1e8;

int32_t int_index(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  return ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
}

bool near_integer(double r, double tol) {
  return std::fabs(r) <= kBig && std::fabs(r - std::trunc(r + 0.5)) <= tol;
}

// Finiteness of a column's bounds in a row's activity records: an integer
// column's integer bounds count too.
void bound_flags(const MipPresolveWork* w, int32_t j, int* lf, int* uf) {
  const int32_t k = int_index(w, j);
  *lf = w->col_lower[j] > -BB_INF_SUMS && (k < 0 || w->intdata->int_lower[k] >= BB_INT_LO_INFINITE);
  *uf = w->col_upper[j] < BB_INF_SUMS && (k < 0 || w->intdata->int_upper[k] <= BB_INT_UP_INFINITE);
}

}  // namespace

int mippresl_process_doubleton_row(MipPresolveWork* w, PresolveRecord* record,
                                   const MipParamBlock* params, PresolveCounts* counts,
                                   int32_t i, double* support_lower, double* support_upper) {
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  const double tol = params->zeroTol, itol = params->intTol;
  const double eps = std::max(10 * itol, 1e-5);
  DoubletonPlan pl;
  if (!mippresl_doubleton_pick(lp, w->col_nrows, w->row_rhs, i, &pl)) return 0;
  const int32_t p = pl.p, q = pl.q;
  const double a = pl.a, b = pl.b, rhs = pl.rhs;
  const int32_t kp = int_index(w, p), kq = int_index(w, q);
  // With x_p gone, x_p = rhs/a - (b/a)*x_q must come out integral by itself, so an integer x_p
  // needs an integer x_q and two ratios that pass near_integer: 2*x_p + 4*x_q = 6 gives 3 - 2*x_q.
  if (kp >= 0 && (kq < 0 || !near_integer(b / a, tol) || !near_integer(rhs / a, tol))) return 0;
  // Read before any change: x_p's old bounds are needed again for the support arrays and for
  // taking its term out of the second row.
  const double lpp = w->col_lower[p], upp = w->col_upper[p];
  const double lq = w->col_lower[q], uq = w->col_upper[q];
  if (!mippresl_doubleton_check(lp, w->col_nrows, w->col_lower, w->col_upper, tol, true, &pl))
    return 0;
  const bool hasL = pl.hasL, hasU = pl.hasU;
  const double L = pl.L, U = pl.U;
  LMatrix* rm = lp->row_matrix;

  // Tighten x_q.
  if (kq < 0) {
    if (hasL && lq < L) {
      bblpdata_change_lower(lp, q, lq, L);
      w->col_lower[q] = L;
    }
    if (hasU && uq > U) {
      bblpdata_change_upper(lp, q, uq, U);
      w->col_upper[q] = U;
    }
  } else {
    // Bounds beyond the integer range cannot tighten an integer column.
    if (hasL && std::fabs(L) < BB_INT_UP_INFINITE) {
      // Rounds up with a tolerance: 2.3 gives t = 2 and then 3, 2.000001 stays at 2, and -2.7
      // truncates to t = 2 and becomes -2.
      int32_t t = static_cast<int32_t>(std::trunc(std::fabs(L) + itol));
      if (std::fabs(L) - eps > t && L >= 0) ++t;
      const int32_t lo = L < -0.5 ? -t : t;
      if (lo > ip->int_lower[kq]) {
        bblpdata_change_int_lower(lp, q, ip->int_lower[kq], lo);
        ip->int_lower[kq] = lo;
        w->col_lower[q] = lo;
      }
    }
    if (hasU && std::fabs(U) < BB_INT_UP_INFINITE) {
      int32_t up;
      if (U >= 0) {
        up = static_cast<int32_t>(std::trunc(U + itol));
      } else {
        // Rounding a negative U down means rounding its magnitude up: -2.3 gives t = 2, then 3, so
        // up = -3.
        int32_t t = static_cast<int32_t>(std::trunc(std::fabs(U) + itol));
        if (std::fabs(U) - eps > t) ++t;
        up = -t;
      }
      if (up < ip->int_upper[kq]) {
        bblpdata_change_int_upper(lp, q, ip->int_upper[kq], up);
        ip->int_upper[kq] = up;
        w->col_upper[q] = up;
      }
    }
  }
  // Only support_lower is tested, so a caller passes both arrays or neither.
  if (support_lower != nullptr) {
    support_upper[q] = w->col_upper[q];
    support_lower[q] = w->col_lower[q];
  }

  // The undo record of x_p, then the row leaves.
  const double y = -w->cost[p] / a;
  if (mippresl_push_column_substitution(w, record, lp, w->col_lower, w->col_upper, w->cost,
                                        w->row_rhs, w->col_nrows, 0, i, p, a, counts, 0) == 0)
    return 3;
  lp->row_type[i] = RC_REDUNDANT;
  lp->row_flags[i] |= BB_ROW_DROPPED;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t col = rm->index[k];
    // A negative count marks a column that has already left. x_p must still be live here, or its
    // entry would be missing from the nonzero count; it gets its -1 only further down.
    if (rm->value[k] == 0.0 || w->col_nrows[col] < 0) continue;
    --w->col_nrows[col];
    --counts->nonzeros;
  }
  --counts->rows;

  // x_p leaves.
  --counts->cols;
  if (kp >= 0) {
    --counts->int_cols;
    if (w->col_flag != nullptr && w->col_flag[p] != 0) {
      w->col_flag[p] = 0;
      --counts->bin_cols;
    }
  }
  if (support_lower != nullptr) {
    support_lower[p] = lpp;
    support_upper[p] = upp;
  }
  // The stored objective sums no longer fit; mippresl_column_bounds_from_rows recomputes them when
  // it sees this bit.
  if (y != 0.0) lp->obj_flags |= BB_ROW_STALE;
  w->col_nrows[p] = -1;
  lp->obj_const += -rhs * y;

  // x_p's second row now holds x_q in its place.
  if (pl.r >= 0) {
    const bool plf = lpp > -BB_INF_SUMS && (kp < 0 || ip->int_lower[kp] >= BB_INT_LO_INFINITE);
    const bool puf = upp < BB_INF_SUMS && (kp < 0 || ip->int_upper[kp] <= BB_INT_UP_INFINITE);
    int lf = 0, uf = 0;
    // x_q's flags and bounds are taken after the tightening, while x_p's come from the values
    // saved at entry.
    bound_flags(w, q, &lf, &uf);
    mippresl_doubleton_rewrite_row(lp, w->col_nrows, w->row_rhs, counts, pl, lpp, upp, plf, puf,
                                   w->col_lower[q], w->col_upper[q], lf, uf, true);
  }

  // Final checks on x_q.
  if (w->col_lower[q] > w->col_upper[q] + params->feasTol) return -1;
  // Integer bounds are compared exactly, continuous ones within tol. A fixed x_q may go only now,
  // because the rewrite above still enters it in the second row and its counts.
  if (kq < 0) {
    if (std::fabs(w->col_upper[q] - w->col_lower[q]) < tol) {
      if (mippresl_push_column_removed(w, record, q, counts) == 0) return 3;
    }
  } else if (ip->int_lower[kq] == ip->int_upper[kq]) {
    if (mippresl_remove_column(w, record, q, counts, 0) == 0) return 3;
  }
  return 2;
}
