// Edits of the MIP presolve copy that keep both matrix copies, the activity
// records and the counts in step, and the checker that re-derives them.
#include "pnplib/mip/mippre_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_integral.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

bool row_dropped(const BbLpData* lp, int32_t r) { return (lp->row_flags[r] & BB_ROW_DROPPED) != 0; }

// Rewrites vector v of `mat` in place: dead entries go, (key, val) enters
// before the first live entry with a larger index, and the places left at
// the end become zero entries. The caller has made sure a dead entry exists.
template <class Dead>
void rewrite_with(LMatrix* mat, int32_t v, int32_t key, double val, Dead dead) {
  const int32_t begin = mat->start[v], end = mat->start[v + 1];
  // Compact the live entries to the front, then open the slot from the back.
  int32_t w = begin;
  for (int32_t e = begin; e < end; ++e) {
    if (dead(mat->index[e], mat->value[e])) continue;
    mat->index[w] = mat->index[e];
    mat->value[w] = mat->value[e];
    ++w;
  }
  int32_t at = w;
  while (at > begin && bb_entry_column(mat->index[at - 1]) > key) {
    mat->index[at] = mat->index[at - 1];
    mat->value[at] = mat->value[at - 1];
    --at;
  }
  mat->index[at] = key;
  mat->value[at] = val;
  for (int32_t e = w + 1; e < end; ++e) {
    mat->index[e] = 0;
    mat->value[e] = 0.0;
  }
}

}  // namespace

int probe_insert_coefficient(MipPresolveWork* work, PresolveCounts* counts, int32_t c, double v,
                             int32_t r, int lf, int uf, const double* lower, const double* upper) {
  BbLpData* lp = work->lp;
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  if (!bb_nonzero(v)) return 0;
  const int32_t* nrows = work->col_nrows;
  auto dead_in_row = [&](int32_t idx, double a) {
    return !bb_nonzero(a) || nrows[bb_entry_column(idx)] < 0;
  };
  auto dead_in_column = [&](int32_t idx, double a) { return !bb_nonzero(a) || row_dropped(lp, idx); };
  // All or nothing: both vectors must give a place, and c must not be in r.
  bool row_room = false, col_room = false;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    if (dead_in_row(rm->index[e], rm->value[e]))
      row_room = true;
    else if (bb_entry_column(rm->index[e]) == c)
      return 0;
  }
  for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e)
    if (dead_in_column(cm->index[e], cm->value[e])) col_room = true;
  if (!row_room || !col_room) return 0;

  ++counts->nonzeros;
  ++work->col_nrows[c];
  mippresl_add_activity_term(lp, r, v, lower[c], upper[c], lf, uf);
  rewrite_with(rm, r, c, v, dead_in_row);
  rewrite_with(cm, c, r, v, dead_in_column);
  return 1;
}

int mippre_edit_reserve(PresolveRecord* record, int32_t ints, int32_t reals) {
  // A reservation taken back leaves the stack with room for the same
  // request, so the push that follows cannot fail half way.
  if (ints > 0) {
    if (mippresl_reserve_ints(record, ints) == nullptr) return 0;
    record->int_count -= ints;
  }
  if (reals > 0) {
    if (mippresl_reserve_reals(record, reals) == nullptr) return 0;
    record->real_count -= reals;
  }
  return 1;
}

int mippre_edit_remove_fixed_column(MipPresolveWork* work, PresolveRecord* record,
                                    PresolveCounts* counts, int32_t col) {
  if (work->col_nrows[col] < 0) return 1;
  // The larger of the two records: [value, col, type] or [col, type] + value.
  if (mippre_edit_reserve(record, 3, 1) == 0) return 0;
  const BbIpData* ip = work->intdata;
  const bool integer = ip != nullptr && ip->col_to_int[col] >= 0;
  const int done = integer ? mippresl_remove_column(work, record, col, counts, 0)
                           : mippresl_push_column_removed(work, record, col, counts);
  return done != 0 ? 1 : 0;
}

int mippre_edit_scale_shift_column(MipPresolveWork* work, PresolveRecord* record, int32_t col,
                                   double shift, double factor, double* lower, double* upper) {
  if (mippre_edit_reserve(record, 2, 2) == 0) return 0;
  mippresl_clear_graph_node(work, col);
  BbLpData* lp = work->lp;
  return mippresl_scale_shift_column(work, col, shift, factor, lp, work->intdata, work->row_rhs,
                                     work->cost, lower, upper, work->col_nrows, work->params, record) == 0
             ? 1
             : 0;
}

int mippre_check_copy(const MipPresolveWork* work, const PresolveCounts* counts,
                      MippreCopyFault* fault) {
  const BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  const LMatrix* cm = lp->col_matrix;
  const BbIpData* ip = work->intdata;
  const int32_t* nrows = work->col_nrows;
  auto report = [&](int32_t kind, int32_t index, int32_t other) {
    if (fault != nullptr) *fault = MippreCopyFault{kind, index, other};
    return 0;
  };
  if (fault != nullptr) *fault = MippreCopyFault{MIPPRE_FAULT_NONE, -1, -1};
  auto live = [&](int32_t row, int32_t col, double a) {
    return bb_nonzero(a) && !row_dropped(lp, row) && nrows[col] >= 0;
  };
  // Live entries of the row-wise copy, keyed by (row, column).
  std::map<std::pair<int32_t, int32_t>, double> by_row;
  int32_t live_entries = 0;
  for (int32_t i = 0; i < lp->nrows; ++i)
    for (int32_t e = rm->start[i]; e < rm->start[i + 1]; ++e) {
      const int32_t j = bb_entry_column(rm->index[e]);
      if (!live(i, j, rm->value[e])) continue;
      if (!by_row.emplace(std::make_pair(i, j), rm->value[e]).second)
        return report(MIPPRE_FAULT_TRANSPOSE, i, j);
      ++live_entries;
    }
  for (int32_t j = 0; j < lp->ncols; ++j) {
    int32_t count = 0;
    for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
      const int32_t i = cm->index[e];
      if (!live(i, j, cm->value[e])) continue;
      ++count;
      const auto it = by_row.find({i, j});
      if (it == by_row.end() || it->second != cm->value[e])
        return report(MIPPRE_FAULT_TRANSPOSE, i, j);
      by_row.erase(it);
    }
    if (nrows[j] >= 0 && nrows[j] != count) return report(MIPPRE_FAULT_COL_COUNT, j, -1);
  }
  if (!by_row.empty())
    return report(MIPPRE_FAULT_TRANSPOSE, by_row.begin()->first.first,
                  by_row.begin()->first.second);
  if (counts != nullptr && counts->nonzeros != live_entries)
    return report(MIPPRE_FAULT_NNZ, -1, -1);
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if ((lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_STALE)) != 0) continue;
    int32_t terms = 0, maxf = 0, minf = 0;
    double smax = 0.0, smin = 0.0;
    bblpdata_row_activity_sums(lp, work->row_rhs, work->col_lower, work->col_upper,
                               ip != nullptr ? ip->col_to_int : nullptr,
                               ip != nullptr ? ip->int_lower : nullptr,
                               ip != nullptr ? ip->int_upper : nullptr, i, nrows, -1, &terms,
                               &maxf, &minf, &smax, &smin, nullptr);
    auto close = [](double x, double y) {
      return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    };
    if (terms != lp->row_nnz[i] || maxf != lp->max_finite[i] || minf != lp->min_finite[i] ||
        !close(smax, lp->rhs_minus_max[i]) || !close(smin, lp->rhs_minus_min[i]))
      return report(MIPPRE_FAULT_ACTIVITY, i, -1);
  }
  return 1;
}
