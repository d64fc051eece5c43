// Short equality rows of the LP presolve (one column: the column is fixed;
// two columns with a column singleton: the doubleton step), and the bounds a
// column's rows imply.
#include <algorithm>
#include <cmath>

#include "clib/base/lmatrix.h"
#include "clib/base/spx_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre.h"

namespace {


// A null col_flags array means the model has no nonlinear columns to guard, so the test answers
// false.
bool col_nonlinear(const BbLpData* lp, int32_t j) {
  return lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
}

}  // namespace

// Walks the listed rows and reduces each equality row left with one or two entries. Returns 0 when
// nothing changed and 1 when some row was reduced; a negative code or a 3 from a step ends the
// walk at once and is passed up, with both output lists holding what was added so far.
int genpre_reduce_short_rows(LpPresolveWork* w, PresolveRecord* record,
                             const LpParamBlock* params, PresolveCounts* counts, int32_t nrows,
                             const int32_t* rows, int32_t* removed_count, int32_t* removed,
                             int32_t* marks, int32_t* revisit_count, int32_t* revisit) {
  BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  int result = 0;
  for (int32_t t = 0; t < nrows; ++t) {
    const int32_t r = rows[t];
    // The flags are read at each turn rather than once up front, so a listed row that an earlier
    // step has flagged as dropped is passed over.
    if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) continue;
    if (lp->row_sense[r] != BB_SENSE_E) continue;
    if (lp->row_nnz[r] == 1) {
      int32_t c = -1;
      const int res = genpre_fix_singleton_row(w, record, counts, r, &c);
      if (res < 0 || res == 3) return res;
      if (res == 0) continue;
      result = 1;
      removed[(*removed_count)++] = c;
    } else if (lp->row_nnz[r] == 2) {
      int32_t p = -1, q = -1;
      for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
        const int32_t c = rm->index[k];
        if (rm->value[k] == 0.0) continue;
        // The first linear column found in no other row becomes p. If both columns are singletons,
        // the second falls through to q, so p and q never name the same column.
        if (p < 0 && w->col_nrows[c] == 1 && !col_nonlinear(lp, c)) p = c;
        else if (w->col_nrows[c] > 0) q = c;
      }
      if (p < 0) continue;
      const int res = genpre_process_doubleton_row(w, params, counts, record, r);
      if (res < 0 || res > 2) return res;
      if (res == 0) continue;
      result = 1;
      if (q < 0) continue;
      int res2 = 0;
      // The doubleton step has changed q's data, so q gets its own clean-up here. A negative row
      // count means q is already gone; if q survives with rows left, it is queued once, with marks
      // keeping out duplicates.
      if (w->col_nrows[q] >= 0) {
        res2 = genpre_process_single_column(q, w, record, params, counts);
        if (res2 < 0 || res2 > 2) return res2;
        if (w->col_nrows[q] > 0 && marks[q] == 0) {
          marks[q] = 1;
          revisit[(*revisit_count)++] = q;
        }
      }
      if (res2 == 0) continue;
      if (w->col_nrows[q] == -1) removed[(*removed_count)++] = q;
    }
  }
  return result;
}

// Tightens copies of j's bounds row by row and names the row behind each; w's own bounds stay as
// they are. The result is the number of sides improved, 0 to 2.
int genpre_column_bounds_from_rows(int32_t j, LpPresolveWork* w, double* new_upper,
                                   double* new_lower, int32_t* upper_improved,
                                   int32_t* lower_improved, int32_t* lower_row,
                                   int32_t* upper_row, int32_t* doubtful, int recompute) {
  BbLpData* lp = w->lp;
  const double l = w->col_lower[j], u = w->col_upper[j];
  *new_upper = u;
  *new_lower = l;
  *upper_improved = *lower_improved = 0;
  *lower_row = *upper_row = -1;
  *doubtful = 0;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) {
    const int32_t i = cm->index[k];
    const double a = cm->value[k];
    if ((lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) || std::fabs(a) <= 1e-8) continue;
    // Must precede genpre_row_rest, which works from the row's stored data. A doubtful row is
    // refreshed only on request and otherwise counted, so the caller knows how many such rows were
    // used.
    if ((lp->row_flags[i] & BB_ROW_STALE) || ((lp->row_flags[i] & BB_ROW_DOUBTFUL) && recompute))
      bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                             nullptr, i, w->col_nrows);
    else if (lp->row_flags[i] & BB_ROW_DOUBTFUL)
      ++*doubtful;
    const RowRest rest = genpre_row_rest(lp, i, a, l, u);
    const int32_t cmin = rest.cmin, cmax = rest.cmax;
    const double rmin = rest.rmin, rmax = rest.rmax;
    // A side is usable only when its count covers the row's t other entries. With a = 2 and rmin =
    // 6 the upper bound is 3; a negative a swaps the roles of rmin and rmax.
    const int32_t t = lp->row_nnz[i] - 1;
    bool up_ok, lo_ok;
    double up, lo;
    if (a > 0) {
      up_ok = cmin == t; up = rmin / a;
      lo_ok = cmax == t; lo = rmax / a;
    } else {
      up_ok = cmax == t; up = rmax / a;
      lo_ok = cmin == t; lo = rmin / a;
    }
    if (up_ok) {
      // A column without an upper bound takes its first one only below 1e8, so 5e8 is ignored
      // while 300 is taken. Later candidates must be strictly smaller, so on a tie the earlier row
      // stays.
      const bool first = u >= BB_INF_SUMS && !*upper_improved;
      if (first ? up < 1e8 : up < *new_upper) {
        *new_upper = up;
        *upper_improved = 1;
        *upper_row = i;
      }
    }
    if (lo_ok) {
      const bool first = l <= -BB_INF_SUMS && !*lower_improved;
      if (first ? lo > -1e8 : lo > *new_lower) {
        *new_lower = lo;
        *lower_improved = 1;
        *lower_row = i;
      }
    }
  }
  (void)BB_INF;
  return *upper_improved + *lower_improved;
}
