// Parallel column singletons of one row: columns that each have their only
// live entry in the same row are multiples of one another. Pairs with
// proportional costs merge into one column; otherwise the dominated column
// goes to a bound, or the model has no finite optimum.
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_column_pairs.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {


// The column's single live coefficient, moved to the front of its entries.
double single_coef(const LpPresolveWork* w, int32_t c) {
  return w->lp->col_matrix->value[w->lp->col_matrix->start[c]];
}

double singleton_ratio(const LpPresolveWork* w, int32_t j, int32_t k, void*) {
  return single_coef(w, j) / single_coef(w, k);
}

// Column j (coefficient a_j) left the shared row; k's term takes its new
// bounds.
void singleton_merge_rows(LpPresolveWork* w, int32_t j, int32_t k, double, double lk, double uk,
                          void*) {
  BbLpData* lp = w->lp;
  const int32_t i = lp->col_matrix->index[lp->col_matrix->start[k]];
  const double aj = single_coef(w, j), ak = single_coef(w, k);
  const double lj = w->col_lower[j], uj = w->col_upper[j];
  mippresl_remove_activity_term(lp, i, aj, lj, uj, lj > -BB_INF_SUMS, uj < BB_INF_SUMS);
  mippresl_remove_activity_term(lp, i, ak, lk, uk, lk > -BB_INF_SUMS, uk < BB_INF_SUMS);
  const double nl = w->col_lower[k], nu = w->col_upper[k];
  mippresl_add_activity_term(lp, i, ak, nl, nu, nl > -BB_INF_SUMS, nu < BB_INF_SUMS);
}

// Moves the column's live entries (nonzero, row not removed) to the front in
// their order; the freed slots read row 0, value 0.
void compact_column(BbLpData* lp, int32_t c) {
  LMatrix* cm = lp->col_matrix;
  int32_t to = cm->start[c];
  for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
    const int32_t i = cm->index[e];
    if (cm->value[e] == 0.0 || i < 0 || (lp->row_flags[i] & BB_ROW_DROPPED)) continue;
    cm->index[to] = i;
    cm->value[to] = cm->value[e];
    ++to;
  }
  for (; to < cm->start[c + 1]; ++to) {
    cm->index[to] = 0;
    cm->value[to] = 0.0;
  }
}

}  // namespace

int genpre_merge_singleton_columns(LpPresolveWork* w, PresolveRecord* record,
                                   PresolveCounts* counts, int32_t count, int32_t* columns) {
  BbLpData* lp = w->lp;
  int32_t kept = 0;
  for (int32_t p = 0; p < count; ++p)
    if (w->col_nrows[columns[p]] == 1) columns[kept++] = columns[p];
  for (int32_t p = 0; p < kept; ++p) {
    const int32_t c = columns[p];
    if (w->col_lower[c] > w->col_upper[c] + w->feas_tol) return -1;
    compact_column(lp, c);
  }
  ColumnPairWalk walk{w,    record, counts, columns, kept, true, singleton_ratio,
                      singleton_merge_rows, nullptr};
  int changed = genpre_reduce_column_pairs(&walk);
  if (changed < 0 || changed > 2) return changed;
  if (walk.count > 0 && changed != 0) {
    for (int32_t p = 0; p < walk.count; ++p) {
      const int32_t c = columns[p];
      if (w->col_nrows[c] != 1) continue;
      const int r = genpre_process_single_column(c, w, record, w->params, counts);
      if (r < 0 || r > 2) return r;
      if (r != 0) changed = 1;
    }
  }
  return changed != 0 ? 1 : 0;
}
