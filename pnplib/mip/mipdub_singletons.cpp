// Parallel singleton columns of one row: the row sees only a combination of
// them, so two of them with costs in the ratio of their coefficients merge
// into one column (primal), and otherwise the dearer way of reaching the
// same row activity is fixed at a bound (dual).
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipdub.h"

namespace {

// Column j's single live entry moved to the front of its storage (dead
// entries zeroed); false when it has none.
bool compact_single(BbLpData* lp, int32_t j) {
  LMatrix* cm = lp->col_matrix;
  int32_t put = cm->start[j];
  for (int32_t p = cm->start[j]; p < cm->start[j + 1]; ++p) {
    if (cm->value[p] == 0.0 || (lp->row_flags[cm->index[p]] & BB_ROW_DROPPED)) continue;
    cm->index[put] = cm->index[p];
    cm->value[put] = cm->value[p];
    ++put;
  }
  const bool any = put > cm->start[j];
  for (int32_t p = put; p < cm->start[j + 1]; ++p) cm->value[p] = 0.0;
  return any;
}

double first_coef(const BbLpData* lp, int32_t j) { return lp->col_matrix->value[lp->col_matrix->start[j]]; }

bool is_integer(const MipPresolveWork* w, int32_t j) { return w->intdata->col_to_int[j] >= 0; }

// A bound value counts as infinite for the column's kind; a huge finite
// one is not fixed at either.
bool infinite_bound(const MipPresolveWork* w, int32_t j, double value) {
  if (std::fabs(value) >= MIPDUB_HUGE_FIXING) return true;
  return is_integer(w, j) && (value >= BB_INT_UP_INFINITE || value <= BB_INT_LO_INFINITE);
}

MipdubBoundStatus status_of(MipPresolveWork* w, int32_t j) {
  MipdubBoundStatus s{1, 1};
  double lo = 0.0, up = 0.0;
  mipdub_column_implied_bounds(w->lp, w->intdata, w->col_lower, w->col_upper, w->row_rhs,
                               w->col_nrows, j, &s.lower_needed, &s.upper_needed, &lo, &up);
  return s;
}

bool binary_bounds(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  return k >= 0 && ip->int_lower[k] == 0 && ip->int_upper[k] == 1;
}

// The pairs of one kind; integer selects the integer rules.
PassResult merge_pairs(MipPresolveWork* w, PresolveRecord* record, const MipParamBlock* params,
                       PresolveCounts* counts, int32_t count, int32_t* list, bool integer) {
  const double tol = params->zeroTol;
  const double sense = w->lp->obj_sense;
  PassResult result = PASS_UNCHANGED;
  for (int32_t i = 0; i < count; ++i) {
    int32_t o = list[i];
    if (w->col_nrows[o] < 0) continue;
    MipdubBoundStatus so = status_of(w, o);
    int32_t q = i + 1;
    while (q < count && w->col_nrows[o] >= 0) {
      int32_t v = list[q];
      if (w->col_nrows[v] < 0) {
        ++q;
        continue;
      }
      double u = first_coef(w->lp, o) / first_coef(w->lp, v);
      if (integer && std::fabs(u - 0.5) < tol) {
        std::swap(list[i], list[q]);
        std::swap(o, v);
        u = 2.0;
        so = status_of(w, o);
      }
      const double dc = sense * (w->cost[o] - u * w->cost[v]);
      const bool unit = std::fabs(std::fabs(u) - 1.0) < tol;
      MipdubBoundStatus sv{1, 1};
      if (!(std::fabs(dc) <= tol && (!integer || unit))) sv = status_of(w, v);
      if (std::fabs(dc) < tol) {
        bool merge = !integer;
        if (integer) {
          // With R = 2 every integer of the merged range splits only when v
          // has at least two values.
          const int32_t kv = w->intdata->col_to_int[v];
          const bool v_moves = w->intdata->int_upper[kv] > w->intdata->int_lower[kv];
          merge = unit || (binary_bounds(w, o) && std::fabs(u - 2.0) < tol && v_moves);
        }
        if (merge) {
          const PassResult r = integer
                                   ? mipdub_merge_integer_columns(w, record, counts, o, v, u)
                                   : mipdub_merge_continuous_columns(w, record, counts, o, v, u);
          if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
          list[q] = list[count - 1];
          --count;
          result = PASS_CHANGED;
          so = status_of(w, o);
          continue;
        }
      }
      if (integer && !unit) {
        ++q;
        continue;
      }
      int32_t fix_t = 0;
      double value = 0.0;
      if (mipdub_dominance_table(w, o, v, dc, u, so, sv, &fix_t, &value) == 0) {
        ++q;
        continue;
      }
      const int32_t j = fix_t != 0 ? o : v;
      // A ray: reported when nothing was changed yet, else the changes
      // (callers that read -2 as "nothing done" must see them).
      if (infinite_bound(w, j, value)) return result > PASS_UNCHANGED ? result : PASS_UNBOUNDED;
      const PassResult r = integer ? mipdub_fix_integer_at_bound(j, value, w, record, counts)
                                   : mipdub_fix_continuous_at_bound(w, record, counts, j, value);
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      result = PASS_CHANGED;
      if (fix_t != 0) break;
      list[q] = list[count - 1];
      --count;
    }
  }
  return result;
}

}  // namespace

PassResult mipdub_merge_integer_pairs(MipPresolveWork* w, PresolveRecord* record,
                                      const MipParamBlock* params, PresolveCounts* counts,
                                      int32_t count, int32_t* list) {
  return merge_pairs(w, record, params, counts, count, list, true);
}

PassResult mipdub_merge_continuous_pairs(MipPresolveWork* w, PresolveRecord* record,
                                         const MipParamBlock* params, PresolveCounts* counts,
                                         int32_t count, int32_t* list) {
  return merge_pairs(w, record, params, counts, count, list, false);
}

int mipdub_merge_singleton_columns(MipPresolveWork* w, PresolveRecord* record,
                                   const MipParamBlock* params, PresolveCounts* counts,
                                   int32_t count, int32_t* list) {
  BbLpData* lp = w->lp;
  if (w->intdata == nullptr || w->intdata->col_to_int == nullptr) return PASS_UNCHANGED;
  int32_t kept = 0, row = -1;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = list[k];
    if (w->col_nrows[j] != 1) continue;
    if (lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR)) continue;
    // A slack column the presolve appended stays a plain slack: the late
    // steps drop such columns by their cost and row alone.
    if (record != nullptr && j >= record->orig_cols) continue;
    if (!compact_single(lp, j)) continue;
    // Every column must sit in the row of the first one.
    const int32_t r = lp->col_matrix->index[lp->col_matrix->start[j]];
    if (row < 0) row = r;
    if (r != row || (lp->row_flags[r] & BB_ROW_NONLINEAR)) continue;
    list[kept++] = j;
  }
  // Integer columns to the front.
  int32_t ni = 0;
  for (int32_t k = 0; k < kept; ++k)
    if (is_integer(w, list[k])) std::swap(list[k], list[ni++]);
  PassResult result = PASS_UNCHANGED;
  if (ni >= 2) {
    const PassResult r = mipdub_merge_integer_pairs(w, record, params, counts, ni, list);
    if (pass_ends(r)) return r;
    result = std::max(result, r);
  }
  if (kept - ni >= 2) {
    const PassResult r =
        mipdub_merge_continuous_pairs(w, record, params, counts, kept - ni, list + ni);
    if (r == PASS_UNBOUNDED && result > PASS_UNCHANGED) return result;
    if (pass_ends(r)) return r;
    result = std::max(result, r);
  }
  return result;
}
