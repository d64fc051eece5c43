// The LP presolve's clean-up of one column after a pass changed it: an empty
// column goes to its best bound, an implied-free column singleton leaves with
// its row, a column singleton of a two-column row is substituted into the
// other column, a one-column row fixes the column, and a column whose bounds
// met is removed. Every removal is recorded on the undo stack.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"
#include "pnplib/lp/postsolve_records.h"

namespace {


bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

// A status of zero or more counts as basic; without a start basis no column does. The checks for
// met bounds use this to keep a basic column in the model.
bool basic_in_start(const LpPresolveWork* w, int32_t j) {
  return w->start_basis != nullptr && w->start_basis[j] >= 0;
}

// The change calls take the old bound as well as the new one, so they have to run before the
// arrays are overwritten.
void set_bounds(LpPresolveWork* w, int32_t j, double lo, double up) {
  if (w->col_lower[j] != lo) bblpdata_change_lower(w->lp, j, w->col_lower[j], lo);
  if (w->col_upper[j] != up) bblpdata_change_upper(w->lp, j, w->col_upper[j], up);
  w->col_lower[j] = lo;
  w->col_upper[j] = up;
}

}  // namespace

// The implied-bound flags of column j (bounds l, u, coefficient a) in row i:
// bit 2 the lower bound, bit 4 the upper bound is implied by the rest of the
// row.
int genpre_singleton_implied_flags(const LpPresolveWork* w, int32_t i, double a, double l,
                                   double u) {
  const BbLpData* lp = w->lp;
  const int32_t t = lp->row_nnz[i];
  const RowRest rest = genpre_row_rest(lp, i, a, l, u);
  const int32_t cmin = rest.cmin, cmax = rest.cmax;
  const double rmin = rest.rmin, rmax = rest.rmax;
  int f = 0;
  // An infinite bound restricts nothing, so it counts as implied without looking at the row.
  if (l <= -BB_INF) f |= 2;
  if (u >= BB_INF) f |= 4;
  if (!(f & 2)) {
    bool ok = false;
    double v = 0.0;
    if (a > 0 && cmax == t - 1) { v = rmax / a; ok = true; }
    else if (a < 0 && cmin == t - 1) { v = rmin / a; ok = true; }
    // Beyond -1e8 the implied value must also lie well inside the bound: with l = -1e12, v = -2e8
    // satisfies v >= l but not v >= -1e4, so the bound is not taken as implied. The upper side
    // mirrors this.
    if (ok && v >= l && (v >= -1e8 || v >= l / 1e8)) f |= 2;
  }
  if (!(f & 4)) {
    bool ok = false;
    double v = 0.0;
    if (a < 0 && cmax == t - 1) { v = rmax / a; ok = true; }
    else if (a > 0 && cmin == t - 1) { v = rmin / a; ok = true; }
    if (ok && v <= u && (v <= 1e8 || v <= u / 1e8)) f |= 4;
  }
  return f;
}

// Picks one reduction by the number of rows j still has, then removes j if its bounds have met.
// Returns 0 for no change, 1 or 2 after a reduction, -1 for infeasible, -2 for unbounded and 3
// when a removal could not be carried out or recorded. A column already removed has a negative row
// count and gives 0.
int genpre_process_single_column(int32_t j, LpPresolveWork* w, PresolveRecord* record,
                                 const LpParamBlock* params, PresolveCounts* counts) {
  BbLpData* lp = w->lp;
  const double tol = std::max(params->aijZeroTol, 1e-10);
  const double feastol = params->feasTol;
  const double l = w->col_lower[j], u = w->col_upper[j];
  const int32_t n = w->col_nrows[j];
  const double c = w->cost[j], cs = lp->sense_mult * c;
  // Guards the empty and singleton cases only; a nonlinear or marked column can still be fixed by
  // a one-column row or by met bounds.
  const bool eligible =
      !col_nonlinear(lp, j) && (w->int_marks == nullptr || w->int_marks[j] == 0);
  int p1 = 0, p2 = 0;
  if (n < 0) return 0;
  if (u < l - feastol) return -1;
  if (n == 0 && eligible) {
    double v;
    if (c == 0.0) {
      // Without a cost the value nearest 0 is taken: bounds [2, 5] give 2 and [-3, 4] give 0.
      v = std::max(l, std::min(u, 0.0));
    } else if (cs < 0) {
      // cs carries the objective sense, so a negative cs means that raising the column improves
      // the objective. With no finite upper bound that is unbounded, unless the cost is below tol
      // and can be treated as zero.
      if (u < BB_INF_SUMS) v = u;
      else if (std::fabs(c) >= tol) return -2;
      else v = std::max(l, 0.0);
    } else {
      if (l > -BB_INF_SUMS) v = l;
      else if (std::fabs(c) >= tol) return -2;
      else v = std::min(u, 0.0);
    }
    w->col_lower[j] = w->col_upper[j] = v;
    // The bounds in w are already collapsed to v, so the former l and u are handed over
    // separately.
    if (genpre_remove_fixed_column_from_matrix(w, record, j, counts, -1, -1, l, u, 0, -1) == 0)
      return 3;
    p1 = 1;
  } else if (n == 1 && l != u && eligible) {
    int32_t i = -1;
    double a = 0.0;
    if (genpre_first_col_entry(w, j, &i, &a) && !(lp->row_flags[i] & BB_ROW_NONLINEAR) && std::fabs(a) > tol) {
      // The implied flags are computed from the row's stored data, so a stale row has to be
      // refreshed first.
      if (lp->row_flags[i] & BB_ROW_STALE)
        bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                               nullptr, i, w->col_nrows);
      const int f = genpre_singleton_implied_flags(w, i, a, l, u);
      const LMatrix* rm = lp->row_matrix;
      // 6 is both bits: the row alone keeps j within its bounds, so j can be treated as free and
      // leave together with the row.
      if (f == 6) {
        if (genpre_substitute_free_singleton(w, record, counts, i, j, a) != 1) return 3;
        p1 = p2 = 1;
      } else if (lp->row_nnz[i] == 2) {
        int32_t q = -1;
        double b = 0.0;
        for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
          const int32_t h = rm->index[k];
          if (h == j || rm->value[k] == 0.0 || w->col_nrows[h] < 0) continue;
          q = h;
          b = rm->value[k];
          break;
        }
        // An inequality row's second term is its slack: nothing to substitute into.
        if (q >= 0 && !(w->nl_guard && col_nonlinear(lp, q))) {
          const double rhs = w->row_rhs[i];
          // From a*x_j + b*x_q = rhs, A is the smallest and B the largest value of b*x_q over j's
          // bounds. For 2x + 4y = 10 with x in [1, 3], A = 4 and B = 8, so y gets [1, 2]; a
          // negative b swaps the two sides.
          const bool a_src = a > 0 ? u < BB_INF : l > -BB_INF;
          const bool b_src = a > 0 ? l > -BB_INF : u < BB_INF;
          const double A = a_src ? rhs - a * (a > 0 ? u : l) : 0.0;
          const double B = b_src ? rhs - a * (a > 0 ? l : u) : 0.0;
          const bool hasL = b > 0 ? a_src : b_src, hasU = b > 0 ? b_src : a_src;
          const double L = b > 0 ? A / b : B / b, U = b > 0 ? B / b : A / b;
          const double lq = w->col_lower[q], uq = w->col_upper[q];
          // The substitution is given up when it would hand q a tighter bound of size 1e8 or more
          // on its outer side.
          if (!(hasL && L > lq && L <= -1e8) && !(hasU && U < uq && U >= 1e8)) {
            // Both records are pushed while the row, costs and bounds are still unchanged. The
            // replay pops from the top, so the row's record is undone before the substitution.
            if (genpre_record_substitution_from_matrix(w, record, i, j, q) == 0 ||
                postsolve_push_row_removed(record, i) == 0)
              return 3;
            genpre_drop_row(w, i, counts);
            if (counts != nullptr) --counts->cols;
            // Replaces x_j by (rhs - b*x_q)/a in the objective. With c = 6, a = 2, b = 4 and rhs =
            // 10, q's cost falls by 12 and the constant grows by 30.
            w->cost[q] += b * (-c / a);
            w->col_nrows[j] = -1;
            lp->obj_const += -rhs * (-c / a);
            p1 = p2 = 1;
            genpre_carry_start_basis(w, j, q, i, a, b);
            // j's bounds live on as bounds of q, which are only ever tightened. They may now
            // cross, which is infeasible, or meet, in which case q is removed as well.
            if (hasL && w->col_lower[q] < L) {
              bblpdata_change_lower(lp, q, w->col_lower[q], L);
              w->col_lower[q] = L;
            }
            if (hasU && U < w->col_upper[q]) {
              bblpdata_change_upper(lp, q, w->col_upper[q], U);
              w->col_upper[q] = U;
            }
            if (w->col_lower[q] > w->col_upper[q] + feastol) return -1;
            if (std::fabs(w->col_upper[q] - w->col_lower[q]) < tol && !basic_in_start(w, q)) {
              const double ql = w->col_lower[q], qu = w->col_upper[q];
              if (genpre_remove_fixed_column_from_matrix(w, record, q, counts, -1, -1, ql, qu, 0,
                                                         -1) == 0)
                return 3;
            }
          }
        }
      }
    }
  } else if (n >= 2) {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
      const int32_t r = cm->index[k];
      if (cm->value[k] == 0.0 || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) ||
          lp->row_nnz[r] != 1)
        continue;
      const double a = cm->value[k];
      // The row has no other entry, so it fixes j at rhs / a. A value outside the bounds by at
      // most feastol is moved onto the bound; anything further is infeasible.
      const double v = w->row_rhs[r] / a;
      if (v < l - feastol || v > u + feastol) return -1;
      const double vc = std::min(std::max(v, l), u);
      set_bounds(w, j, vc, vc);
      // l and u are the bounds from before set_bounds, and r names the row that fixed the column.
      // Both records precede the drop of the row.
      if (genpre_remove_fixed_column_from_matrix(w, record, j, counts, r, r, l, u, 0, -1) == 0 ||
          postsolve_push_row_removed(record, r) == 0)
        return 3;
      genpre_drop_row(w, r, counts);
      p1 = 1;
      break;
    }
  }
  // Also reached by columns that no case above removed, such as a singleton that came in with
  // equal bounds. The row count test keeps a column from being removed twice.
  if (w->col_nrows[j] >= 0 && std::fabs(w->col_upper[j] - w->col_lower[j]) < tol &&
      !basic_in_start(w, j)) {
    if (genpre_remove_fixed_column_from_matrix(w, record, j, counts, -1, -1, w->col_lower[j],
                                               w->col_upper[j], 0, -1) == 0)
      return 3;
    p1 = p2 = 1;
  }
  return p1 + p2;
}
