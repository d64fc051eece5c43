// Applying one elimination: x_j = (rhs_r - sum over k != j of b_k x_k) / a
// goes into the objective and every other row of j; column j and row r
// leave. For a two-entry pivot row j's bounds move onto the partner column,
// and rows left with one entry become bounds of their column.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipeli_state.h"

namespace {

constexpr double kLarge = 1e8;

// Writes value w into the entry of vector slot e (matrix slot or fill entry).
void store(EliPass* p, int32_t loc, double w) {
  // Fill entries are addressed by the complement of their index, so a negative loc is a fill
  // entry: -1 is entry 0 and -3 is entry 2.
  if (loc >= 0)
    p->lp->col_matrix->value[loc] = w;
  else
    p->fval[~loc] = w;
}

// The new entry goes to the head of both row i's and column k's list, so either walk finds it.
// There is no capacity check here: the caller must already have made sure of the room, as attempt
// does with the count from mipeli_test_fill.
void append_fill(EliPass* p, int32_t i, int32_t k, double w) {
  const int32_t e = p->fused++;
  p->frow[e] = i;
  p->fcol[e] = k;
  p->fval[e] = w;
  p->fnext_row[e] = p->rhead[i];
  p->rhead[i] = e;
  p->fnext_col[e] = p->chead[k];
  p->chead[k] = e;
}

// The tolerance keeps noise from costing a whole unit: with tol 1e-6, 3.0000001 rounds up to 3,
// while 3.1 gives 4.
double round_up(double v, double tol) { return std::ceil(v - tol); }
double round_down(double v, double tol) { return std::floor(v + tol); }

}  // namespace

// Expects column j in A, row r in B and a as j's coefficient in r, with the undo record already
// pushed, because costs, right-hand sides and bounds are overwritten here. C serves as scratch,
// and B is reloaded once singleton rows are processed. A partner column left with a single value
// is reported in fixed for the caller to remove. A negative answer means infeasible, found after
// the model has already changed.
PassResult mipeli_apply_elimination(EliPass* p, int32_t j, int32_t r, double a, int32_t* fixed,
                                    int32_t* nfixed) {
  BbLpData* lp = p->lp;
  const MipParamBlock* mip = p->mip;
  const double ztol = mip->zeroTol, feas = mip->feasTol, itol = mip->intTol;
  *nfixed = 0;
  const EliVector& A = p->A;
  const EliVector& B = p->B;
  const double rhs_r = p->rhs[r];
  // Every row of j takes the pivot row's multiple and loses j.
  mipeli_rows_changed(p, A);

  // Objective.
  const double cj = p->cost[j];
  if (cj != 0.0) {
    // With cost 3 and pivot row 2x_j + 4x_k = 10, x_j = 5 - 2x_k, so the constant gains 15 here
    // and x_k's cost falls by 6 below.
    lp->obj_const += cj * rhs_r / a;
    lp->obj_flags |= BB_ROW_STALE;
  }
  lp->row_flags[r] |= BB_ROW_DROPPED;
  lp->row_type[r] = RC_REDUNDANT;

  // Coefficients of the other columns of row r in every other row of j.
  for (int32_t b = 0; b < B.count; ++b) {
    const int32_t k = B.idx[b];
    if (k == j) continue;
    const double t = B.val[b] / a;
    // Earlier verdicts on column k rest on entries and a cost that change now, so they are
    // forgotten and k may be tried again.
    p->pflag[k] &= static_cast<uint8_t>(
        ~(ELI_REJECTED | ELI_ESTIMATE | ELI_TRIED | ELI_IMPLIED_FREE));
    if (cj != 0.0) p->cost[k] -= cj * t;
    int lf = 0, uf = 0;
    mipeli_bound_flags(p, k, &lf, &uf);
    const double lk = p->lower[k], uk = p->upper[k];
    // A coefficient change at a huge bound moves the sums by its size:
    // those rows are summed afresh.
    const bool large_k = (lf && std::fabs(lk) > kLarge) || (uf && std::fabs(uk) > kLarge);
    mipeli_load_column(p, k, &p->C);
    for (int32_t e = 0; e < A.count; ++e) {
      const int32_t i = A.idx[e];
      if (i == r) continue;
      // Positions are one-based; 0 means column k has no entry in row i.
      const int32_t at = p->C.pos[i];
      const double old = at != 0 ? p->C.val[at - 1] : 0.0;
      // Continuing the example, t is 2; a row 3x_j + 5x_k gets 5 - 2*3 = -1 for x_k, and its
      // right-hand side later falls by 3*10/2 = 15.
      double w = old - t * A.val[e];
      if (at != 0) {
        if (std::fabs(w) < 10 * ztol) {
          // A nearly cancelled coefficient becomes exactly zero before it is stored, so the entry
          // and the activity sums use the same value.
          w = 0.0;
          lp->row_flags[i] |= ELI_ROW_TOUCHED;
        }
        store(p, p->C.loc[at - 1], w);
        mippresl_update_activity_bounds(lp, i, old, w, lk, uk, lf, uf);
      } else if (std::fabs(w) > 10 * ztol) {
        append_fill(p, i, k, w);
        mippresl_add_activity_term(lp, i, w, lk, uk, lf, uf);
      } else {
        continue;
      }
      if (large_k) mipeli_mark_stale(lp, i);
      lp->row_flags[i] &= static_cast<int16_t>(~BB_ROW_INTEGRAL);
      lp->row_type[i] = RC_MIXED;
      // The row maximum is only raised here, so after a cancellation it can exceed the largest
      // remaining coefficient.
      p->rowmax[i] = std::max(p->rowmax[i], std::fabs(w));
    }
    // C was loaded before the changes; loading it again lets the count reflect fill and cancelled
    // entries.
    mipeli_load_column(p, k, &p->C);
    p->nrows[k] = p->C.count;
    mipeli_clear_vector(&p->C);
  }

  // Right-hand sides, and j's term leaves the rows.
  int lfj = 0, ufj = 0;
  mipeli_bound_flags(p, j, &lfj, &ufj);
  const bool large_j = (lfj && std::fabs(p->lower[j]) > kLarge) ||
                       (ufj && std::fabs(p->upper[j]) > kLarge);
  p->nsingles = 0;
  // A negative count marks the column as gone; the loops over columns test for it.
  p->nrows[j] = -1;
  for (int32_t e = 0; e < A.count; ++e) {
    const int32_t i = A.idx[e];
    if (i == r) continue;
    const double d = A.val[e] * rhs_r / a;
    p->rhs[i] -= d;
    // Both stored differences contain the right-hand side and must shift with it. The call below
    // then takes out j's own contribution, which needs j's bounds still unchanged.
    lp->rhs_minus_max[i] -= d;
    lp->rhs_minus_min[i] -= d;
    mippresl_remove_activity_term(lp, i, A.val[e], p->lower[j], p->upper[j], lfj, ufj);
    if (large_j || std::fabs(d) > kLarge) mipeli_mark_stale(lp, i);
    lp->row_flags[i] &= static_cast<int16_t>(~BB_ROW_INTEGRAL);
    lp->row_type[i] = RC_MIXED;
    const int32_t len = mipeli_row_length_at_most(p, i, 2);
    // A row that has just shrunk to two entries is queued for the doubleton walk, which also picks
    // up rows added while it runs. The listed flag prevents a row from being queued twice.
    if (len == 2 && lp->row_sense[i] == BB_SENSE_E &&
        !(lp->row_flags[i] & (ELI_ROW_LISTED | BB_ROW_NONLINEAR)) && p->dcount < p->m) {
      lp->row_flags[i] |= ELI_ROW_LISTED;
      p->dlist[p->dcount++] = i;
    }
    // At most 100 such rows are remembered, and they are used only after a two-entry pivot row.
    if (len == 1 && p->nsingles < 100) p->singles[p->nsingles++] = i;
  }
  mippresl_clear_graph_node(p->w, j);

  // With more than one partner, j's bounds are not carried over to anything, so j has to be free
  // or implied free for the step to be valid.
  if (B.count != 2) return PASS_UNCHANGED;

  // Two-entry pivot row: j's bounds move onto the partner column.
  const int32_t k = B.idx[0] == j ? B.idx[1] : B.idx[0];
  const double bk = B.val[B.pos[k] - 1];
  const double lj = p->lower[j], uj = p->upper[j];
  double lo = p->lower[k], hi = p->upper[k];
  const double l0 = lo, u0 = hi;
  // When a and bk have the same sign, x_k falls as x_j rises, so the bounds swap sides: for 2x_j +
  // 4x_k = 10 with x_j in [1, 3], x_j = 1 gives the upper bound 2 and x_j = 3 the lower bound 1.
  const bool down = a * bk > 0;
  auto at_bound = [&](double v) { return (rhs_r - a * v) / bk; };
  if (lj > -BB_INF_SUMS) {
    const double v = at_bound(lj);
    if (down) hi = std::min(hi, v);
    else lo = std::max(lo, v);
  }
  if (uj < BB_INF_SUMS) {
    const double v = at_bound(uj);
    if (down) lo = std::max(lo, v);
    else hi = std::min(hi, v);
  }
  const int32_t ik = mipeli_int_index(p, k);
  if (ik < 0 && mipeli_quadratic_column(p, k)) {
    // Keep a little room for the nonlinear terms: move each new bound
    // outward, never inward.
    if (lo > l0) lo = std::max(l0, lo - (feas / 10) * std::fabs(lo) -
                                       (std::fabs(lo) > 0 && std::fabs(lo) < 1 ? feas : 0.0));
    if (hi < u0) hi = std::min(u0, hi + (feas / 10) * std::fabs(hi) +
                                       (std::fabs(hi) < 1 ? feas : 0.0));
  }
  if (ik >= 0) {
    // New bounds of an integer column are rounded inward, but never past the bound it had. A value
    // in the infinite range of integer bounds is discarded and the old bound kept.
    if (lo > l0 && lo > -BB_INT_UP_INFINITE) lo = std::max(l0, round_up(lo, itol));
    if (hi < u0 && hi < BB_INT_UP_INFINITE) hi = std::min(u0, round_down(hi, itol));
    if (lo > l0 && lo <= -BB_INT_UP_INFINITE) lo = l0;
    if (hi < u0 && hi >= BB_INT_UP_INFINITE) hi = u0;
  }
  // Bounds that cross by more than a tolerance scaled with hi prove infeasibility; a smaller
  // crossing is treated as rounding.
  if (lo > hi + feas * (std::fabs(hi) + 1)) return PASS_INFEASIBLE;
  if (lo > hi) lo = hi;  // within tolerance: meet at the upper bound
  if (lo != l0 || hi != u0) {
    mipeli_load_column(p, k, &p->C);
    mipeli_set_bounds(p, k, lo, hi);
    mipeli_clear_vector(&p->C);
    // An integer column whose bounds have just become 0 and 1 joins the binaries, and the flag
    // keeps it from being counted twice.
    if (ik >= 0 && lo == 0.0 && hi == 1.0 && p->w->col_flag != nullptr &&
        p->w->col_flag[k] == 0) {
      p->w->col_flag[k] = 1;
      ++p->counts->bin_cols;
    }
  }
  if ((ik >= 0 && p->ip->int_lower[ik] == p->ip->int_upper[ik]) ||
      std::fabs(p->upper[k] - p->lower[k]) < ztol) {
    fixed[0] = k;
    *nfixed = 1;
  }

  // Rows left with one entry become bounds.
  for (int32_t q = 0; q < p->nsingles; ++q) {
    const int32_t i = p->singles[q];
    // Checked again because handling an earlier row of the list may have dropped this one or
    // removed its last column.
    if ((lp->row_flags[i] & BB_ROW_DROPPED) || mipeli_row_length_at_most(p, i, 1) != 1)
      continue;
    const PassResult s = mipeli_process_singleton_row(p, i);
    if (pass_ends(s)) return s;
  }
  return PASS_UNCHANGED;
}

// Turns a row b*x_k with right-hand side rhs into a bound at rhs / b and drops the row. Answers
// unchanged when the row is free, quadratic or does not have exactly one entry. Uses B and C as
// scratch, so the caller must not rely on their contents afterwards.
PassResult mipeli_process_singleton_row(EliPass* p, int32_t i) {
  BbLpData* lp = p->lp;
  const MipParamBlock* mip = p->mip;
  const double P = mip->feasTol, T = mip->intTol;
  const int32_t sense = lp->row_sense[i];
  if (sense == BB_SENSE_FREE || mipeli_quadratic_row(p, i)) return PASS_UNCHANGED;
  mipeli_load_row(p, i, &p->B);
  if (p->B.count != 1) {
    mipeli_clear_vector(&p->B);
    return PASS_UNCHANGED;
  }
  const int32_t k = p->B.idx[0];
  const double b = p->B.val[0];
  mipeli_clear_vector(&p->B);
  const double v = p->rhs[i] / b;
  const double l0 = p->lower[k], u0 = p->upper[k];
  const int32_t ik = mipeli_int_index(p, k);
  double l = l0, u = u0;
  if (sense == BB_SENSE_E) {
    if (v < l0 - P || v > u0 + P) return pass_row_infeasible(i);
    double x = std::min(std::max(v, l0), u0);
    if (ik >= 0 && std::fabs(x) < BB_INT_UP_INFINITE) {
      // Rounds to the nearest whole number within T, symmetrically for negatives: 2.9999999
      // becomes 3, but 2.5 truncates to 2, misses by 0.5 and proves the row infeasible.
      const double t = x >= 0 ? std::trunc(x + T) : -std::trunc(-x + T);
      if (std::fabs(t - x) > T) return pass_row_infeasible(i);
      x = t;
    }
    l = u = x;
  } else if (sense * b <= 0) {
    if (v > l0) {
      if (v > u0 + P) return pass_row_infeasible(i);
      // A value beyond the opposite bound but within tolerance is pulled back onto it, so the two
      // bounds meet instead of crossing.
      l = std::min(v, u0);
      if (ik >= 0 && std::fabs(l) < BB_INT_UP_INFINITE) l = std::min(u0, round_up(l, T));
    }
  } else {
    if (v < u0) {
      if (v < l0 - P * (std::fabs(l0) + 1)) return pass_row_infeasible(i);
      u = std::max(v, l0);
      if (ik >= 0 && std::fabs(u) < BB_INT_UP_INFINITE) u = std::max(l0, round_down(u, T));
    }
  }
  if (l > u) return pass_row_infeasible(i);
  lp->row_flags[i] |= BB_ROW_DROPPED;
  lp->row_type[i] = RC_REDUNDANT;
  --p->nrows[k];
  if (p->nrows[k] < 0) {
    mipeli_load_column(p, k, &p->C);
    mipeli_rows_changed(p, p->C);
    mipeli_clear_vector(&p->C);
  }
  // This row and its entry are counted here; attempt counts only the pivot row.
  --p->counts->rows;
  --p->counts->nonzeros;
  if (l != l0 || u != u0) {
    mipeli_load_column(p, k, &p->C);
    mipeli_set_bounds(p, k, l, u);
    mipeli_clear_vector(&p->C);
  }
  if (std::fabs(p->upper[k] - p->lower[k]) < mip->zeroTol) {
    if (mipeli_fix_column(p, k) == 0) return PASS_OUT_OF_MEMORY;
  }
  // The row has left, so this is a change even when neither bound moved.
  return PASS_CHANGED;
}
