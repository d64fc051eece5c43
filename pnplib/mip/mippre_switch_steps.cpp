// The switch step of the variable-bound pass: a binary y that switches a
// column x on through a bound row x <= u*y (x in [0, u]) lets every other
// row q holding both with the same sign bound x: with y = 1, q leaves x at
// most t = (rhs - cj - min(rest)) / cx (for a >= row the maximum of the
// rest), and with y = 0, x is 0 anyway. t never goes below 0: a row that
// forbids y = 1 leaves x at 0, not the model infeasible. A y whose only
// two-column row reads a*y + b*x <= a is complemented first: with y = 1 - y'
// the row becomes b*x - a*y' <= 0, a bound row of y'. A >= row of y and x
// that cannot bound x and whose maximum is open through one continuous
// column gives that column the upper bound its rows imply. A switch that
// lies only in its bound row and in an equality making it the sum of two
// binaries leaves the model through that equality.
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bnbgraph.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr int16_t kRowSkip = BB_ROW_DROPPED | BB_ROW_NONLINEAR | BB_ROW_SWITCH_PAIR;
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
    if (std::fabs(bound) >= BB_INF_SUMS) return false;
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
    if (!((e < 0 && w->col_lower[c] <= -BB_INF) || (e > 0 && w->col_upper[c] >= BB_INF))) continue;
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


void mark_stale(BbLpData* lp, int32_t r) {
  if ((lp->row_flags[r] & BB_ROW_STALE) == 0) ++lp->stale_rows;
  lp->row_flags[r] |= BB_ROW_STALE;
}

// Adds the entry (row r, v) to column c: in a dead slot of its list when it
// has one, else in a slot opened at its end.
void add_column_entry(MipPresolveWork* w, int32_t c, int32_t r, double v) {
  BbLpData* lp = w->lp;
  LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[c]; k < cm->start[c + 1]; ++k) {
    if (cm->value[k] == 0.0 || (lp->row_flags[cm->index[k]] & BB_ROW_DROPPED) != 0) {
      cm->index[k] = r;
      cm->value[k] = v;
      return;
    }
  }
  mippresl_open_column_space(lp, w->col_nrows, c, 1);
  cm->index[cm->start[c + 1] - 1] = r;
  cm->value[cm->start[c + 1] - 1] = v;
}

// The switch y lies only in its bound row r (x <= u*y) and in the equality
// q: cq*y + e*(c1 + c2) = 0 with e = -cq over two binaries, so y = c1 + c2.
// y leaves through q (a substitution record gives it back); q keeps
// c1 + c2 <= 1 (y <= 1) as an inequality, and r becomes
// x - u*c1 - u*c2 <= 0. 0 when the rows are not of that form, 2 when y
// left (r's row-wise copy is stale until the pass ends), 3 memory.
PassResult eliminate_gub_switch(MipPresolveWork* w, const MipParamBlock* p, PresolveCounts* stats,
                                int32_t y, int32_t x, int32_t r, int32_t q, double cq,
                                uint8_t* done) {
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  if (!((lp->row_type[q] == RC_GUB && cq < 0) || (lp->row_type[q] == RC_GUB_REV && cq > 0)))
    return PASS_UNCHANGED;
  if (std::fabs(w->cost[y]) >= p->zeroTol || w->row_rhs[q] != 0.0 || w->row_rhs[r] != 0.0)
    return PASS_UNCHANGED;
  if (rm->start[q + 1] - rm->start[q] != 3) return PASS_UNCHANGED;
  if (cm->nnz_cap - cm->start[cm->nvec] <= 1) return PASS_UNCHANGED;
  int32_t cols[2];
  int32_t found = 0;
  for (int32_t k = rm->start[q]; k < rm->start[q + 1]; ++k) {
    const int32_t c = rm->index[k];
    if (c == y) continue;
    const double e = rm->value[k];
    const int32_t qc = ip->col_to_int != nullptr ? ip->col_to_int[c] : -1;
    if (c == x || w->col_nrows[c] <= 0 || qc < 0 || ip->int_lower[qc] != 0 ||
        ip->int_upper[qc] != 1 || std::fabs(e + cq) > p->zeroTol * std::fmax(1.0, std::fabs(cq)))
      return PASS_UNCHANGED;
    if (lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR) != 0)
      return PASS_UNCHANGED;
    if (found == 2) return PASS_UNCHANGED;
    cols[found++] = c;
  }
  if (found != 2) return PASS_UNCHANGED;
  int32_t px = -1, py_r = -1, py_q = -1;
  for (int32_t k = cm->start[x]; k < cm->start[x + 1]; ++k)
    if (cm->index[k] == r && cm->value[k] != 0.0) px = k;
  for (int32_t k = cm->start[y]; k < cm->start[y + 1]; ++k) {
    if (cm->value[k] == 0.0) continue;
    if (cm->index[k] == r) py_r = k;
    if (cm->index[k] == q) py_q = k;
  }
  if (px < 0 || py_r < 0 || py_q < 0) return PASS_UNCHANGED;
  if (mippresl_push_column_substitution(w, w->record, lp, w->col_lower, w->col_upper, w->cost,
                                        w->row_rhs, w->col_nrows, 0, q, y, cq, stats, 0) == 0)
    return PASS_OUT_OF_MEMORY;
  const double u = w->col_upper[x];
  mark_stale(lp, r);
  mark_stale(lp, q);
  done[r] = 1;
  done[q] = 1;
  lp->row_sense[q] = cq >= 0 ? BB_SENSE_G : BB_SENSE_L;
  w->row_rhs[q] -= cq;
  lp->row_sense[r] = BB_SENSE_L;
  // Neither row keeps its shape: r holds three columns, q is no set row.
  lp->row_type[r] = RC_MIXED;
  lp->row_type[q] = RC_MIXED;
  cm->value[px] = 1.0;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->index[k] == x) rm->value[k] = 1.0;
  // y leaves both rows; q gains its slack, r the two binaries.
  cm->value[py_r] = 0.0;
  cm->value[py_q] = 0.0;
  w->col_nrows[y] = -1;
  --stats->cols;
  --stats->int_cols;
  stats->nonzeros -= 2;
  if (w->col_flag != nullptr && w->col_flag[y] != 0) {
    w->col_flag[y] = 0;
    --stats->bin_cols;
  }
  --lp->row_nnz[r];
  for (int32_t c : cols) {
    add_column_entry(w, c, r, -u);
    ++w->col_nrows[c];
    ++lp->row_nnz[r];
    ++stats->nonzeros;
  }
  return PASS_AGAIN;
}

}  // namespace

PassResult mippre_switch_bound_step(MipPresolveWork* w, const MipParamBlock* p, int32_t j,
                                    uint8_t* done, PresolveCounts* stats) {
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const double tsmall = std::fmin(p->feasTol, 1e-8);
  if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR) != 0)
    return PASS_UNCHANGED;
  int32_t switch_rows = 0, rows = 0;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t i = cm->index[k];
    if (cm->value[k] == 0.0 || (lp->row_flags[i] & kRowSkip) != 0) continue;
    if (done != nullptr && done[i] != 0) continue;
    ++rows;
    if (lp->row_type[i] == RC_SWITCH) ++switch_rows;
  }
  if (switch_rows == 0) return PASS_UNCHANGED;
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
        return PASS_OUT_OF_MEMORY;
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
    if (!(a * s < 0 && b * s > 0 && w->col_lower[x] == 0.0 && w->col_upper[x] < BB_INF_SUMS &&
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
      const double cx = coefficient(rm, q, x);
      if (sq == BB_SENSE_E) {
        // y in exactly its bound row and this equality: it may leave.
        if (cx != 0.0 || switch_rows != 1 || rows != 2 || done == nullptr || stats == nullptr)
          continue;
        const PassResult e = eliminate_gub_switch(w, p, stats, j, x, r, q, cj, done);
        if (e != PASS_UNCHANGED) return e;
        continue;
      }
      if (sq != BB_SENSE_L && sq != BB_SENSE_G) continue;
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
        if (t > BB_INT_UP_INFINITE) continue;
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
  return pass_changed_if(changed);
}
