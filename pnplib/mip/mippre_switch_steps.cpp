// The switch step of the variable-bound pass: a binary y that switches a
// column x on through a bound row x <= u*y (x in [0, u]) lets every other
// row q holding both with the same sign bound x: with y = 1, q leaves x at
// most t = (rhs - cj - min(rest)) / cx (for a >= row the maximum of the
// rest), and with y = 0, x is 0 anyway. t never goes below 0: a row that
// forbids y = 1 leaves x at 0, not the model infeasible. A y whose only
// two-column row reads a*y + b*x <= a is complemented first: with y = 1 - y'
// the row becomes b*x - a*y' <= 0, a bound row of y'. A >= row of y and x
// that cannot bound x and whose maximum is open through one continuous
// column gives that column the upper bound its rows imply.
#include <cmath>
#include <cstdint>

#include "bnb/cuts/bnbgraph.h"
#include "bnb/data/bbipdata.h"
#include "bnb/data/bblpdata.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;
constexpr double kInf = 1e28;
constexpr double kIntRange = 2147483645.0;
constexpr double kOpen = 1e30;          // a bound at or beyond this is absent
constexpr double kImpliedLimit = 1e6;   // implied bounds above this are not written

// The extreme activity (minimum when low, else maximum) of row i without
// columns y and x; false when a term is unbounded.
bool rest_activity(const MipPresolveWork* w, int32_t i, int32_t y, int32_t x, bool low,
                   double* sum) {
  const LMatrix* rm = w->lp->row_matrix;
  double s = 0.0;
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t c = rm->index[k];
    const double e = rm->value[k];
    if (c == y || c == x || e == 0.0 || w->col_nrows[c] < 0) continue;
    const bool at_lower = (e > 0) == low;
    const double bound = at_lower ? w->col_lower[c] : w->col_upper[c];
    if (std::fabs(bound) >= kInf) return false;
    s += e * bound;
  }
  *sum = s;
  return true;
}

double coefficient(const LMatrix* rm, int32_t i, int32_t c) {
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k)
    if (rm->index[k] == c) return rm->value[k];
  return 0.0;
}

// A >= row q whose maximum activity is infinite through one term only:
// the first continuous column c with an open bound on that side gets the
// upper bound its rows imply when that is below 1e6 (the rows hold c there
// anyway, and q's maximum becomes finite). 1 when c's bound moved.
int bound_open_column(MipPresolveWork* w, const MipParamBlock* p, int32_t q) {
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  if (lp->row_flags[q] & BB_ROW_STALE)
    bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, ip->col_to_int,
                           ip->int_lower, ip->int_upper, q, w->col_nrows);
  if (lp->max_finite[q] != lp->row_nnz[q] - 1) return 0;
  const LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[q]; k < rm->start[q + 1]; ++k) {
    const int32_t c = rm->index[k];
    const double e = rm->value[k];
    if (e == 0.0 || w->col_nrows[c] <= 0) continue;
    if (!((e < 0 && w->col_lower[c] <= -kOpen) || (e > 0 && w->col_upper[c] >= kOpen))) continue;
    if (ip->col_to_int != nullptr && ip->col_to_int[c] >= 0) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR) != 0) return 0;
    double lo = 0.0, up = 0.0;
    const int bits =
        mippresl_implied_column_bounds(lp, ip, w->col_lower, w->col_upper, c, nullptr, &lo, &up);
    if ((bits & 4) == 0 || !(up < kImpliedLimit) || up < w->col_lower[c] - p->feasTol) return 0;
    bblpdata_change_upper(lp, c, w->col_upper[c], up);
    w->col_upper[c] = up;
    return 1;
  }
  return 0;
}

}  // namespace

int mippre_switch_bound_step(MipPresolveWork* w, const MipParamBlock* p, int32_t j,
                             const uint8_t* done) {
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const double tsmall = std::fmin(p->feasTol, 1e-8);
  if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR) != 0) return 0;
  int32_t switch_rows = 0, rows = 0;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t i = cm->index[k];
    if (cm->value[k] == 0.0 || (lp->row_flags[i] & kRowSkip) != 0) continue;
    if (done != nullptr && done[i] != 0) continue;
    ++rows;
    if (lp->row_type[i] == RC_SWITCH) ++switch_rows;
  }
  if (switch_rows == 0) return 0;
  int changed = 0;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t r = cm->index[k];
    if (cm->value[k] == 0.0 || (lp->row_flags[r] & kRowSkip) != 0 ||
        lp->row_type[r] != RC_SWITCH || (done != nullptr && done[r] != 0))
      continue;
    const int32_t s = lp->row_sense[r];
    if (s != BB_SENSE_L && s != BB_SENSE_G) continue;
    if (switch_rows == 1 && std::fabs(w->row_rhs[r]) > std::fmax(p->feasTol, 1e-6) &&
        std::fabs(w->row_rhs[r] - cm->value[k]) < p->zeroTol) {
      // y = 1 - y': every row of y moves by its coefficient, and y's
      // conflicts now speak of y', so they go.
      if (mippresl_scale_shift_column(w, j, 1.0, -1.0, lp, ip, w->row_rhs, w->cost, w->col_lower,
                                      w->col_upper, w->col_nrows, p, w->record) != 0)
        return 3;
      if (w->graph != nullptr) bnbgraph_clear_node(w->graph, j, 1);
      changed = 1;
    }
    const double a = cm->value[k];
    if (rows <= switch_rows || std::fabs(w->row_rhs[r]) >= tsmall) continue;
    // The other column of the bound row.
    int32_t x = -1;
    double b = 0.0;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
      const int32_t c = rm->index[e];
      if (c == j || rm->value[e] == 0.0 || w->col_nrows[c] <= 0) continue;
      x = c;
      b = rm->value[e];
      break;
    }
    if (x < 0) continue;
    if (!(a * s < 0 && b * s > 0 && w->col_lower[x] == 0.0 && w->col_upper[x] < kInf &&
          std::fabs(a / b + w->col_upper[x]) < p->zeroTol))
      continue;
    if (lp->col_flags != nullptr && (lp->col_flags[x] & BB_COL_NONLINEAR) != 0) continue;
    for (int32_t kq = cm->start[j]; kq < cm->start[j + 1]; ++kq) {
      const int32_t q = cm->index[kq];
      const double cj = cm->value[kq];
      if (q == r || cj == 0.0 || (lp->row_flags[q] & kRowSkip) != 0 ||
          lp->row_type[q] == RC_SWITCH || (done != nullptr && done[q] != 0))
        continue;
      const int32_t sq = lp->row_sense[q];
      if (sq != BB_SENSE_L && sq != BB_SENSE_G) continue;
      const double cx = coefficient(rm, q, x);
      double rest = 0.0;
      if (!(cj * sq > 0 && cj * cx > 0) ||
          !rest_activity(w, q, j, x, sq == BB_SENSE_L, &rest)) {
        if (cx != 0.0 && sq == BB_SENSE_G && bound_open_column(w, p, q) != 0) changed = 1;
        continue;
      }
      // With y = 1: cx*x <= rhs - cj - rest (a <= row, cx > 0) or
      // cx*x >= rhs - cj - rest (a >= row, cx < 0).
      double t = std::fmax((w->row_rhs[q] - cj - rest) / cx, 0.0);
      const double u = w->col_upper[x];
      if (!(t <= u - 1 || t == 0)) continue;
      const int32_t qx = ip->col_to_int != nullptr ? ip->col_to_int[x] : -1;
      if (qx >= 0) {
        if (t > kIntRange) continue;
        double f = std::floor(t);
        if (f + 1 < t + p->intTol) f += 1;
        const int32_t v = static_cast<int32_t>(f);
        if (v >= ip->int_upper[qx]) continue;
        bblpdata_change_int_upper(lp, x, ip->int_upper[qx], v);
        ip->int_upper[qx] = v;
        w->col_upper[x] = v;
      } else {
        bblpdata_change_upper(lp, x, u, t);
        w->col_upper[x] = t;
      }
      changed = 1;
    }
  }
  return changed;
}
