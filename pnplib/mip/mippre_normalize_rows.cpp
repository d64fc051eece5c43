// The integer-row pass: a row whose columns are all integer (or integral
// in every solution) with integral coefficients has an activity that is a
// multiple of their greatest common divisor g, so its right-hand side
// rounds to such a multiple (an equality that would need rounding has no
// integer point). In the closing call the row is divided by g, and other
// rows by a real common divisor of their coefficients that makes them
// integral.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kRoundLimit = 1e8;    // right-hand sides this far in units are not rounded
constexpr double kMaxDivisor = 1e5;    // integer rows divided by g only below this
constexpr double kMinRealDivisor = 1e-4;
constexpr double kMaxRealDivisor = 0.9999;
constexpr double kRhsUnits = 1e5;      // |rhs| below this many divisors

// Divides row r (right-hand side and both matrix copies) by d and brings
// its activity sums up to date.
void divide_row(MipPresolveWork* w, int32_t r, double d) {
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  const LMatrix* rm = lp->row_matrix;
  const LMatrix* cm = lp->col_matrix;
  w->row_rhs[r] /= d;
  for (int32_t p = rm->start[r]; p < rm->start[r + 1]; ++p) {
    const int32_t j = bb_entry_column(rm->index[p]);
    if (w->col_nrows[j] < 0 || rm->value[p] == 0.0) continue;
    rm->value[p] /= d;
    if (cm == nullptr) continue;
    const int32_t* b = cm->index + cm->start[j];
    const int32_t* e = cm->index + cm->start[j + 1];
    for (const int32_t* q = std::lower_bound(b, e, r); q != e && *q == r; ++q)
      if (cm->value[q - cm->index] != 0.0) {
        cm->value[q - cm->index] = rm->value[p];
        break;
      }
  }
  bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, ip->col_to_int,
                         ip->int_lower, ip->int_upper, r, w->col_nrows);
}

}  // namespace

PassResult mippre_normalize_rows(MipPresolveWork* work, int32_t* row_marks,
                                 const MipParamBlock* params, int integral_only, int divide) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  if (ip == nullptr || lp->row_matrix == nullptr) return PASS_UNCHANGED;
  const double zt = params->zeroTol, inttol = params->intTol;
  const double tol = std::max(params->feasTol, 1e-5);
  int changed = 0;
  for (int32_t r = 0; r < lp->nrows; ++r) {
    row_marks[r] = 0;
    if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, work->row_rhs, work->col_lower, work->col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, r, work->col_nrows);
    int32_t g = 1, cont = 0;
    double d = 0.0;
    const int test = mippresl_row_integer_scale(lp, ip, work->col_nrows, &g, &d, r, zt, inttol,
                                                &cont, work->col_mark);
    const int32_t sense = lp->row_sense[r];
    if (test == 1) {
      row_marks[r] = 1;
      if (g < 1) continue;  // no entry: nothing to round against
      const double gd = g;
      const double q = work->row_rhs[r] / gd;
      const double t = q >= 0 ? std::trunc(q + inttol) : std::trunc(q - inttol);
      if (std::fabs(q) < kRoundLimit && std::fabs(t - q) > std::max(std::fabs(t), 1.0) * tol) {
        if (sense == 0) return pass_row_infeasible(r);
        double k;
        if (sense < 0) k = q <= t ? t : t + 1;
        else k = t <= q ? t : t - 1;
        const double shift = k * gd - work->row_rhs[r];
        work->row_rhs[r] = k * gd;
        lp->rhs_minus_min[r] += shift;
        lp->rhs_minus_max[r] += shift;
        changed = 1;
        continue;
      }
      if (divide == 1 && g > 1 && gd < kMaxDivisor) divide_row(work, r, gd);
      continue;
    }
    if (!(integral_only == 0 && divide == 1) || d == 0.0) continue;
    const int32_t s = std::abs(sense) + cont;
    const double rhs = work->row_rhs[r];
    if (s == 1 && d < kMaxRealDivisor && std::fabs(rhs) < kRhsUnits * d && d >= kMinRealDivisor &&
        (cont == 0 || std::fabs(std::trunc(rhs / d) * d - rhs) < zt)) {
      divide_row(work, r, d);
      changed = 1;
    } else if (s == 0 && d >= kMinRealDivisor && d < kMaxRealDivisor &&
               std::fabs(rhs) < kRhsUnits * d) {
      divide_row(work, r, d);
      changed = 1;
    }
  }
  return pass_changed_if(changed);
}
