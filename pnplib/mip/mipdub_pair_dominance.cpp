// Pairwise dominance of two integer columns with the same rows (dual): when
// v is at least as good as t in every row and in cost, a unit moved from t
// to v keeps every point feasible and costs nothing, so some optimum has t
// at its lower bound or v at its upper bound. For binaries sharing a set
// row that fixes a column; for general integers a binding row tells how
// much of the dominated column can remain once the other one is full.
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipdub.h"

namespace {

enum Cmp { kWorse, kEqual, kBetter };

Cmp compare(double a, double b, double s, double tol) {
  if (std::fabs(a - b) < tol) return kEqual;
  return b * s < a * s ? kWorse : kBetter;
}

double coef_in(const LMatrix* cm, int32_t j, int32_t r) {
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p)
    if (cm->index[p] == r) return cm->value[p];
  return 0.0;
}

// t's view of the rows and the cost against v.
struct Comparison {
  bool stopped = false;  // an equality row, or t both worse and better
  bool worse = false, better = false;
  int32_t set_rows = 0, active = 0;
};

Comparison compare_columns(const MipPresolveWork* w, int32_t t, int32_t v, double tol,
                           bool skip_removed) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  Comparison c;
  for (int32_t p = cm->start[t]; p < cm->start[t + 1]; ++p) {
    const int32_t r = cm->index[p];
    const double a = cm->value[p];
    if (a == 0.0) continue;
    const bool removed = (lp->row_flags[r] & BB_ROW_DROPPED) != 0;
    if (removed && skip_removed) continue;
    const int32_t s = lp->row_sense[r];
    if (s == BB_SENSE_FREE) continue;
    if (s == BB_SENSE_E && !removed) {
      c.stopped = true;
      return c;
    }
    const double b = coef_in(cm, v, r);
    if (!removed) ++c.active;
    const uint8_t cls = lp->row_type[r];
    if (cls == RC_GUB || cls == RC_GUB_REV) ++c.set_rows;
    if (s == BB_SENSE_E) continue;
    const Cmp k = compare(a, b, static_cast<double>(s), tol);
    if (k == kWorse) c.worse = true;
    if (k == kBetter) c.better = true;
    if (c.worse && c.better) {
      c.stopped = true;
      return c;
    }
  }
  return c;
}

// A set row of both columns in which the two literals of the same sign
// exclude each other: +1 both coefficients oriented positive, -1 both
// negative, 0 no such row.
int shared_set_row(const MipPresolveWork* w, int32_t t, int32_t v, int32_t* row) {
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t p = cm->start[t]; p < cm->start[t + 1]; ++p) {
    const int32_t r = cm->index[p];
    const double a = cm->value[p];
    if (a == 0.0 || (lp->row_flags[r] & BB_ROW_DROPPED)) continue;
    const uint8_t cls = lp->row_type[r];
    const int32_t sn = lp->row_sense[r];
    // The orientation that reads the row as "at most one literal is 1";
    // a class and sense that do not agree on it are passed over.
    double o = 0.0;
    if (cls == RC_GUB && (sn == BB_SENSE_L || sn == BB_SENSE_E)) o = 1.0;
    if (cls == RC_GUB_REV && (sn == BB_SENSE_G || sn == BB_SENSE_E)) o = -1.0;
    if (o == 0.0) continue;
    const double b = coef_in(cm, v, r);
    if (std::fabs(std::fabs(a) - 1.0) > 1e-9 || std::fabs(std::fabs(b) - 1.0) > 1e-9) continue;
    *row = r;
    if (o * a > 0 && o * b > 0) return 1;
    if (o * a < 0 && o * b < 0) return -1;
  }
  return 0;
}

struct IntBox {
  double l, u;
  bool finite;
};
IntBox box_of(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  IntBox b{static_cast<double>(ip->int_lower[k]), static_cast<double>(ip->int_upper[k]),
           ip->int_lower[k] >= BB_INT_LO_FINITE && ip->int_upper[k] < BB_INT_UP_INFINITE};
  return b;
}

}  // namespace

PassResult mipdub_pair_dominance(int32_t t, int32_t v, MipPresolveWork* w, PresolveRecord* record,
                                 const MipParamBlock* params, PresolveCounts* counts,
                                 int32_t* changed) {
  const double tol = params->zeroTol, ftol = params->feasTol, itol = params->intTol;
  BbLpData* lp = w->lp;
  const BbIpData* ip = w->intdata;
  if (ip->col_to_int[t] < 0 || ip->col_to_int[v] < 0) return PASS_UNCHANGED;
  const IntBox bt = box_of(w, t), bv = box_of(w, v);
  const double sense = lp->obj_sense;
  const Cmp cost = compare(w->cost[t], w->cost[v], 1.0, tol) == kEqual
                       ? kEqual
                       : (sense * w->cost[v] < sense * w->cost[t] ? kWorse : kBetter);
  const bool binary = bt.l == 0 && bt.u == 1 && bv.l == 0 && bv.u == 1;
  if (binary) {
    const Comparison c = compare_columns(w, t, v, tol, false);
    if (c.stopped || c.set_rows == 0) return PASS_UNCHANGED;
    const bool worse = c.worse || cost == kWorse;
    const bool better = c.better || cost == kBetter;
    if (worse && better) return PASS_UNCHANGED;
    int32_t row = -1;
    if (!better && (worse || t < v)) {
      // t is dominated: in a set row where the two exclude each other t goes
      // to 0; where their complements exclude each other v goes to 1.
      const int s = shared_set_row(w, t, v, &row);
      if (s == 0) return PASS_UNCHANGED;
      const PassResult r = s > 0 ? mipdub_fix_integer_at_bound(t, 0.0, w, record, counts)
                                 : mipdub_fix_integer_at_bound(v, 1.0, w, record, counts);
      if (r != PASS_UNCHANGED) return PASS_OUT_OF_MEMORY;
      *changed = 1;
      return PASS_CHANGED;
    }
    if (!worse) {
      const int s = shared_set_row(w, t, v, &row);
      if (s == 0) return PASS_UNCHANGED;
      const PassResult r = s > 0 ? mipdub_fix_integer_at_bound(v, 0.0, w, record, counts)
                                 : mipdub_fix_integer_at_bound(t, 1.0, w, record, counts);
      if (r != PASS_UNCHANGED) return PASS_OUT_OF_MEMORY;
      *changed = 1;
      return PASS_CHANGED;
    }
    return PASS_UNCHANGED;
  }
  // General mode.
  if (!bt.finite || !bv.finite) return PASS_UNCHANGED;
  const Comparison c = compare_columns(w, t, v, tol, true);
  if (c.stopped || c.active == 0) return PASS_UNCHANGED;
  const bool worse = c.worse || cost == kWorse;
  const bool better = c.better || cost == kBetter;
  int mode = 0;
  if (worse && !better) mode = 1;       // t dominated
  else if (better && !worse) mode = 2;  // v dominated
  else if (!worse && !better) mode = 3; // identical
  if (mode == 0) return PASS_UNCHANGED;
  // The dominated column is cut (in mode 3 either one may be: t).
  const int32_t cut = mode == 2 ? v : t;
  const double rt = bt.u - bt.l, rv = bv.u - bv.l;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t p = cm->start[t]; p < cm->start[t + 1]; ++p) {
    const int32_t r = cm->index[p];
    const double a = cm->value[p];
    if (a == 0.0 || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR))) continue;
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, ip->col_to_int,
                             ip->int_lower, ip->int_upper, r, w->col_nrows);
    const double b = coef_in(cm, v, r);
    const int32_t s = lp->row_sense[r], nnz = lp->row_nnz[r];
    double S = 0.0;
    if (s >= 0 && lp->min_finite[r] == nnz && a > 0 && b > 0) {
      S = lp->rhs_minus_min[r];
      if (!(a * rt + b * rv > S + (std::fabs(S) + 10) * ftol)) continue;
    } else if (s <= 0 && lp->max_finite[r] == nnz && a < 0 && b < 0) {
      S = lp->rhs_minus_max[r];
      if (!(a * rt + b * rv < S - (std::fabs(S) + 10) * ftol)) continue;
    } else {
      continue;
    }
    // The dominating column takes its share first; what the row leaves
    // bounds the dominated one.
    const double a_first = cut == v ? a : b, a_second = cut == v ? b : a;
    const double r_first = cut == v ? rt : rv, r_second = cut == v ? rv : rt;
    const double k_first = std::min(r_first, std::trunc(std::max(0.0, S / a_first) + itol));
    const double k_second =
        std::min(r_second, std::trunc(std::max(0.0, (S - a_first * k_first) / a_second) + itol));
    if (!(k_second < r_second)) continue;
    *changed = 1;
    const double lo = cut == v ? bv.l : bt.l;
    const double nu = lo + k_second;
    if (nu == lo)
      return mipdub_fix_integer_at_bound(cut, nu, w, record, counts) != PASS_UNCHANGED
                 ? PASS_OUT_OF_MEMORY
                 : PASS_CHANGED;
    mipdub_set_integer_upper(w, cut, nu);
    return PASS_UNCHANGED;
  }
  return PASS_UNCHANGED;
}
