// Identical integer columns (the same coefficients in the same rows): the
// rows see only their sum, so any split of a sum among them is as feasible
// as any other and the cheapest split is best (dual). Covering rows fix all
// but the cheapest literal; bounds the rows imply on the sum go onto the
// members, the cheapest first.
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdub.h"

namespace {

// Two reductions work on a set of columns already known to be parallel, as findDuplicateColumns
// calls them. The covering step sorts members into literals, keeps the cheapest and fixes others
// at the value that makes their literal false. The sum step strips the members' own terms from
// each row's activity sums, turns what is left into limits on the members' sum, and moves those
// limits onto single integer bounds. Both steps read the rows through members[0], treat a negative
// col_nrows as "column removed", and compact the member list after a removal, so the caller must
// continue with the updated count.
bool glb_class(uint8_t c) { return c == RC_GLB || c == RC_GLB_REV; }

// A negative col_to_int marks a column without integer data, so k is tested before it indexes the
// bound arrays.
bool binary_column(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  return k >= 0 && ip->int_lower[k] == 0 && ip->int_upper[k] == 1;
}

// A GLB row read as "at least one literal is 1": class, sense and a unit
// coefficient agree.
bool covering_row(const BbLpData* lp, int32_t r, double a) {
  const uint8_t c = lp->row_type[r];
  if (!glb_class(c) || std::fabs(std::fabs(a) - 1.0) > 1e-9) return false;
  const int32_t s = lp->row_sense[r];
  // An equality passes as well, so a caller that cannot use equalities has to test the sense
  // itself.
  return s == BB_SENSE_E || (c == RC_GLB ? s == BB_SENSE_G : s == BB_SENSE_L);
}

bool live_row(const BbLpData* lp, int32_t r) {
  return (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) == 0;
}

// Survivors keep their order, so a group at the front of the list stays at the front.
void compact(const MipPresolveWork* w, int32_t* count, int32_t* members) {
  int32_t put = 0;
  for (int32_t k = 0; k < *count; ++k)
    if (w->col_nrows[members[k]] >= 0) members[put++] = members[k];
  *count = put;
}

}  // namespace

PassResult mipdub_reduce_covering_duplicates(MipPresolveWork* w, PresolveRecord* record,
                                             PresolveCounts* counts, int32_t* count,
                                             int32_t* members, int32_t* scratch) {
  if (*count < 2) return PASS_UNCHANGED;
  const BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const double sense = lp->obj_sense;
  int32_t glb = 0;
  const int32_t first = members[0];
  // The first member stands for all of them, because parallel columns share the same live rows.
  for (int32_t p = cm->start[first]; p < cm->start[first + 1]; ++p) {
    const int32_t r = cm->index[p];
    if (cm->value[p] == 0.0 || !live_row(lp, r)) continue;
    // An equality pins the row's activity, so a duplicate sent to 0 could not always be made up
    // for by the one literal that is kept.
    if (lp->row_sense[r] == BB_SENSE_E) return PASS_UNCHANGED;
    if (covering_row(lp, r, cm->value[p])) ++glb;
  }
  if (glb == 0) return PASS_UNCHANGED;
  // scratch: candidates as column (plain) or ~column (complement).
  int32_t nc = 0;
  for (int32_t i = 0; i < *count; ++i) {
    const int32_t k = members[i];
    if (w->col_nrows[k] < 0 || !binary_column(w, k)) continue;
    // P and N count covering rows that hold the column as x or as 1 - x. A and B split the
    // remaining inequalities by the sign of sense times coefficient, that is, by the direction in
    // which x presses on them.
    int32_t P = 0, N = 0, A = 0, B = 0;
    bool other_glb = false;
    for (int32_t p = cm->start[k]; p < cm->start[k + 1]; ++p) {
      const int32_t r = cm->index[p];
      const double a = cm->value[p];
      if (a == 0.0 || !live_row(lp, r)) continue;
      if (glb_class(lp->row_type[r])) {
        if (!covering_row(lp, r, a)) {
          other_glb = true;
          break;
        }
        const double o = lp->row_type[r] == RC_GLB_REV ? -1.0 : 1.0;
        if (o * a > 0) ++P;
        else ++N;
      } else {
        if (lp->row_sense[r] == BB_SENSE_E) {
          other_glb = true;
          break;
        }
        if (lp->row_sense[r] == BB_SENSE_FREE) continue;
        if (lp->row_sense[r] * a > 0) ++A;
        else ++B;
      }
      // Mixed signs in either pair fail both tests after the loop, so the rest of the column need
      // not be read.
      if ((P > 0 && N > 0) || (A > 0 && B > 0)) break;
    }
    if (other_glb) continue;
    // ~k rather than -k keeps column 0 distinguishable: its complement is stored as -1.
    if (P > 0 && N == 0 && B == 0) scratch[nc++] = k;
    else if (P == 0 && N > 0 && A == 0) scratch[nc++] = ~k;
  }
  if (nc < 2) return PASS_UNCHANGED;
  // The cost of making the literal 1. When minimizing, a column of cost 3 counts 3 as x but -3 as
  // 1 - x, since that literal is 1 when x is 0.
  auto signed_cost = [&](int32_t c) {
    return c >= 0 ? sense * w->cost[c] : -sense * w->cost[~c];
  };
  int32_t best = 0;
  for (int32_t i = 1; i < nc; ++i)
    if (signed_cost(scratch[i]) < signed_cost(scratch[best])) best = i;
  bool fixed = false;
  for (int32_t i = 0; i < nc; ++i) {
    if (i == best) continue;
    const int32_t c = scratch[i], j = c >= 0 ? c : ~c;
    // A literal with negative signed cost pays for being 1 even if the row is already covered, so
    // it stays free.
    if (w->col_nrows[j] < 0 || signed_cost(c) < 0) continue;
    const double value = c >= 0 ? w->col_lower[j] : w->col_upper[j];
    // Here PASS_UNCHANGED is the success result of the fixing call; anything else is passed on as
    // out of memory.
    if (mipdub_fix_integer_at_bound(j, value, w, record, counts) != PASS_UNCHANGED)
      return PASS_OUT_OF_MEMORY;
    fixed = true;
  }
  if (!fixed) return PASS_UNCHANGED;
  compact(w, count, members);
  return PASS_CHANGED;
}

void mipdub_identical_sum_bounds(BbLpData* lp, const BbIpData* ip, const double* lower,
                                 const double* upper, const double* rhs,
                                 const int32_t* col_nrows, const int32_t* members, int32_t q,
                                 double* sum_lower, double* sum_upper, int32_t* has_lower,
                                 int32_t* has_upper) {
  *has_lower = *has_upper = 0;
  *sum_lower = -BB_INF;
  *sum_upper = BB_INF;
  const LMatrix* cm = lp->col_matrix;
  const int32_t first = members[0];
  for (int32_t p = cm->start[first]; p < cm->start[first + 1]; ++p) {
    const int32_t r = cm->index[p];
    const double a = cm->value[p];
    if (a == 0.0 || !live_row(lp, r)) continue;
    // The sums and finite counts read below are valid only once a stale row has been recomputed.
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, rhs, lower, upper, ip->col_to_int, ip->int_lower, ip->int_upper,
                             r, col_nrows);
    // Example: 2x1 + 2x2 + y = 10 with x1, x2 in [0,3] and y in [0,4] starts at smin = 10, smax =
    // -6. Adding back the members' terms leaves smin = 10, smax = 6, hence 3 <= x1 + x2 <= 5.
    double smin = lp->rhs_minus_min[r], smax = lp->rhs_minus_max[r];
    int32_t cmin = lp->min_finite[r], cmax = lp->max_finite[r];
    bool all_in = true;
    for (int32_t i = 0; i < q; ++i) {
      const int32_t j = members[i];
      double aj = 0.0;
      for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e)
        if (cm->index[e] == r) aj = cm->value[e];
      if (aj == 0.0) {
        all_in = false;
        break;
      }
      const int32_t k = ip->col_to_int[j];
      const bool lf = ip->int_lower[k] >= BB_INT_LO_FINITE;
      const bool uf = ip->int_upper[k] < BB_INT_UP_INFINITE;
      const double l = ip->int_lower[k], u = ip->int_upper[k];
      // Only finite terms are in the sums and counts, so an infinite bound has nothing to take
      // out.
      if (aj > 0) {
        if (uf) smax += aj * u, --cmax;
        if (lf) smin += aj * l, --cmin;
      } else {
        if (uf) smin += aj * u, --cmin;
        if (lf) smax += aj * l, --cmax;
      }
    }
    if (!all_in) continue;
    // A side bounds the sum only if every term outside the group is finite there, which is when
    // its count equals rest.
    const int32_t rest = lp->row_nnz[r] - q;
    // a * sum + rest: the minimum side bounds a * sum from above, the
    // maximum side from below.
    if (a > 0) {
      if (cmin == rest && smin / a < *sum_upper) *sum_upper = smin / a, *has_upper = 1;
      if (cmax == rest && smax / a > *sum_lower) *sum_lower = smax / a, *has_lower = 1;
    } else {
      // Dividing by a negative a turns the inequality: a = -2 with smin = 6 gives sum >= -3.
      if (cmin == rest && smin / a > *sum_lower) *sum_lower = smin / a, *has_lower = 1;
      if (cmax == rest && smax / a < *sum_upper) *sum_upper = smax / a, *has_upper = 1;
    }
  }
}

PassResult mipdub_tighten_identical_sum(MipPresolveWork* w, PresolveRecord* record,
                                        const MipParamBlock* params, PresolveCounts* counts,
                                        int32_t q, int32_t* count, int32_t* members) {
  if (q < 2) return PASS_UNCHANGED;
  const BbIpData* ip = w->intdata;
  const double itol = params->intTol, sense = w->lp->obj_sense;
  double lo = 0.0, up = 0.0;
  int32_t hl = 0, hu = 0;
  mipdub_identical_sum_bounds(w->lp, ip, w->col_lower, w->col_upper, w->row_rhs, w->col_nrows,
                              members, q, &lo, &up, &hl, &hu);
  // The tolerance goes in before rounding, so a limit of 2 plus a tiny error stays 2 instead of
  // becoming 3.
  const double L = hl ? std::ceil(lo - itol) : -BB_INF;
  const double U = hu ? std::floor(up + itol) : BB_INF;
  // These helpers read the bounds afresh at each call, so they follow the changes made in the
  // loops below.
  auto lower_of = [&](int32_t j) { return static_cast<double>(ip->int_lower[ip->col_to_int[j]]); };
  auto upper_of = [&](int32_t j) { return static_cast<double>(ip->int_upper[ip->col_to_int[j]]); };
  auto finite_lower = [&](int32_t j) { return ip->int_lower[ip->col_to_int[j]] >= BB_INT_LO_FINITE; };
  auto finite_upper = [&](int32_t j) { return ip->int_upper[ip->col_to_int[j]] < BB_INT_UP_INFINITE; };
  double SL = 0.0, SU = 0.0;
  bool sl_fin = true, su_fin = true;
  for (int32_t i = 0; i < q; ++i) {
    const int32_t j = members[i];
    if (finite_lower(j)) SL += lower_of(j); else sl_fin = false;
    if (finite_upper(j)) SU += upper_of(j); else su_fin = false;
  }
  bool any_fixed = false;
  auto is_fixed = [&](int32_t j) { return lower_of(j) == upper_of(j) && finite_lower(j); };
  // Raising the lower bounds: the cheapest members take the units first.
  while (hl && sl_fin && SL < L) {
    int32_t pick = -1;
    for (int32_t i = 0; i < q; ++i) {
      const int32_t j = members[i];
      if (is_fixed(j)) continue;
      if (pick < 0 || sense * w->cost[j] < sense * w->cost[pick]) pick = j;
    }
    if (pick < 0 || !finite_upper(pick)) break;
    // Each step either closes the gap or uses up the pick's whole range and fixes it, so the loop
    // ends. With L = 3 and two members in [0,3], the cheaper one is fixed at 3.
    const double step = std::min(L - SL, upper_of(pick) - lower_of(pick));
    if (step > 1e6) break;
    mipdub_set_integer_lower(w, pick, lower_of(pick) + step);
    SL += step;
    if (is_fixed(pick)) any_fixed = true;
  }
  // Lowering the upper bounds: the dearest members give up units first.
  while (hu && su_fin && SU > U) {
    int32_t pick = -1;
    for (int32_t i = 0; i < q; ++i) {
      const int32_t j = members[i];
      if (is_fixed(j)) continue;
      if (pick < 0 || sense * w->cost[j] > sense * w->cost[pick]) pick = j;
    }
    if (pick < 0 || !finite_lower(pick)) break;
    // Continuing that example with U = 5: SU = 6, the fixed member is passed over, and the other's
    // upper bound drops from 3 to 2.
    const double step = std::min(SU - U, upper_of(pick) - lower_of(pick));
    if (step > 1e6) break;
    mipdub_set_integer_upper(w, pick, upper_of(pick) - step);
    SU -= step;
    if (is_fixed(pick)) any_fixed = true;
  }
  // PASS_CHANGED is reserved for removed columns; bounds may have moved even when this returns
  // PASS_UNCHANGED.
  if (!any_fixed) return PASS_UNCHANGED;
  for (int32_t i = 0; i < *count; ++i) {
    const int32_t j = members[i];
    if (w->col_nrows[j] >= 0 && is_fixed(j))
      if (mippresl_remove_column(w, record, j, counts, 1) == 0) return PASS_OUT_OF_MEMORY;
  }
  compact(w, count, members);
  return PASS_CHANGED;
}
