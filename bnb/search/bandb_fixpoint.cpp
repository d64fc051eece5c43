// Consequences of a bound change in the working integer bounds: the
// conflict-graph implications of a fixed binary, the fix-point propagation
// over the rows and the cutoff, and the single pass over changed rows.
// Nothing here writes the working model or a double bound: the integer
// bounds and the activity sums move together, so a caller holding copies
// of the integer bounds puts everything back with bandb_restore_int_bounds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bnb/search/bandb_propagate.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/mip_level_bits.h"

namespace {

constexpr int32_t kMaxRounds = 11;

}  // namespace

int bandb_apply_implications(BnbState* state, int32_t column, int32_t* queue, int32_t queue_cap,
                             int32_t* status) {
  BnbState* s = state;
  *status = 0;
  const int32_t p = s->ip.col_to_int[column];
  if (p < 0 || s->ip.int_lower[p] != s->ip.int_upper[p]) return 0;
  if (queue != nullptr && queue_cap >= 1) queue[0] = column;
  const bool multi =
      s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.col_tree != nullptr;
  std::vector<int32_t> walk{column};
  for (size_t head = 0; head < walk.size(); ++head) {
    const size_t tail = walk.size();
    const int32_t kept = bandb_graph_implications(s, walk[head], &walk, status);
    if (kept < 0) return 0;
    for (size_t q = tail; q < tail + kept; ++q) {
      ++*status;
      const bool one = walk[q] < 0;
      const int32_t col = one ? ~walk[q] : walk[q];
      walk[q] = col;
      // A column of another tree is counted but keeps its bounds.
      if (multi && s->tree.col_tree[col] != s->tree.current_tree + 1) continue;
      const int32_t k = s->ip.col_to_int[col];
      int32_t* il = s->ip.int_lower;
      int32_t* iu = s->ip.int_upper;
      if (one) {
        bblpdata_change_int_lower(&s->lp, col, il[k], iu[k]);
        il[k] = iu[k];
      } else {
        bblpdata_change_int_upper(&s->lp, col, iu[k], il[k]);
        iu[k] = il[k];
      }
    }
  }
  return 0;
}

int bandb_fix_and_propagate(BnbState* state, int32_t* count_out, int32_t* work, int32_t cap,
                            int32_t column, const int32_t* saved_lower,
                            const int32_t* saved_upper, const double* lower,
                            const double* upper) {
  BnbState* s = state;
  *count_out = 0;
  int changed = 0;
  const int32_t n = s->lp.ncols;
  const int32_t nint = s->ip.nint;
  int32_t* marks = nullptr;
  // The integer columns the tightening runs over: all of them, or in
  // multi-tree mode with marks only those of the current tree. The other
  // trees' columns are left out of the list rather than handed to the
  // tightening as masked: a masked column is also left out of the activity
  // sums the tightening recomputes (the objective's among them), and sums
  // without the other trees' and the fixed columns' terms, held against the
  // whole model's cutoff, closed sides that kept the optimum.
  const int32_t* list = s->ip.int_list;
  int32_t listed = nint;
  std::vector<int32_t> own;
  if (work != nullptr && int64_t{cap} >= int64_t{nint} + n) {
    marks = work + nint;
    std::fill(marks, marks + n, 0);
    if (s->tree.ntrees != 0 && s->tree.current_tree >= 0 && s->tree.col_tree != nullptr) {
      own.reserve(static_cast<size_t>(nint));
      for (int32_t k = 0; k < nint; ++k) {
        const int32_t j = s->ip.int_list[k];
        if (s->tree.col_tree[j] != s->tree.current_tree + 1)
          marks[j] = -1;
        else
          own.push_back(j);
      }
      list = own.data();
      listed = static_cast<int32_t>(own.size());
    }
  }
  double C;
  const bool use_cutoff = bandb_propagation_cutoff(s, &C);
  const bool follow = work != nullptr && cap >= nint && (s->prelevel_tree & MIPPRE_LEVEL_GUB) != 0;
  if (column != -1 && follow) {
    int32_t st = 0;
    bandb_apply_implications(s, column, work, nint, &st);
    if (st < 0) return -1;
    *count_out += st;
    changed = st != 0;
    if (marks != nullptr && s->ip.col_to_int[column] >= 0) marks[column] = 1;
  }
  for (int32_t round = 0; round < kMaxRounds; ++round) {
    int32_t fixed = 0;
    const int rc = bblpdata_tighten_and_store_bounds(
        &s->lp, s->model, 0, listed, s->int_tol, use_cutoff, C, list, s->ip.col_to_int,
        s->ip.int_lower, s->ip.int_upper, s->model->rhs, const_cast<double*>(lower),
        const_cast<double*>(upper), s->work_f64, nullptr, &fixed, 0, 0);
    *count_out += fixed;
    if (rc < 0) return rc;
    if (rc == 0) break;
    changed = 1;
    const int check = bandb_check_rows(s, &s->lp, nullptr, s->feas_tol, s->zero_tol, lower, upper);
    if (check < 0) return check;
    if (saved_lower != nullptr && follow) {
      for (int32_t k = 0; k < nint; ++k) {
        const int32_t j = s->ip.int_list[k];
        if (saved_lower[k] != 0 || saved_upper[k] != 1) continue;
        if (s->ip.int_lower[k] != s->ip.int_upper[k]) continue;
        if (marks != nullptr && marks[j] != 0) continue;
        int32_t st = 0;
        bandb_apply_implications(s, j, work, nint, &st);
        if (st < 0) return -1;
        *count_out += st;
        if (marks != nullptr) marks[j] = 1;
      }
    }
  }
  return changed;
}

int bandb_propagate_rows(BnbState* state, BbLpData* lp, double eps, double /*eps0*/,
                         int32_t /*flag*/, const double* lower, const double* upper) {
  BnbState* s = state;
  const LMatrix* R = lp->row_matrix;
  if (R == nullptr) return 0;
  int32_t count = 0;
  for (int32_t r = 0; r < lp->nrows && r < R->nvec; ++r) {
    if ((lp->row_flags[r] & BB_ROW_STALE) == 0) continue;
    if ((lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) ||
        lp->row_sense[r] == BB_SENSE_FREE)
      continue;
    bblpdata_recompute_row_from_model(s->model, lp, lower, upper, s->ip.col_to_int,
                                      s->ip.int_lower, s->ip.int_upper, r);
    const double b = s->model->rhs != nullptr ? s->model->rhs[r] : 0.0;
    const double tol = eps * std::max(1.0, std::fabs(b));
    // Every term of a side finite: the side's activity is known exactly.
    if ((lp->min_finite[r] == lp->row_nnz[r] && lp->rhs_minus_min[r] < -tol) ||
        (lp->max_finite[r] == lp->row_nnz[r] && lp->rhs_minus_max[r] > tol))
      return -1 - r;
    for (int32_t q = R->start[r]; q < R->start[r + 1]; ++q) {
      const int32_t j = R->index[q] < 0 ? ~R->index[q] : R->index[q];
      if (s->ip.col_to_int[j] < 0) continue;
      const int rc = bblpdata_tighten_column(j, lp, nullptr, 0, s->int_tol, 0, 0.0,
                                             s->ip.col_to_int, s->ip.int_lower,
                                             s->ip.int_upper, s->model->rhs,
                                             const_cast<double*>(lower),
                                             const_cast<double*>(upper), nullptr, 0);
      if (rc < 0) return -1 - r;
      if (rc > 0) ++count;
    }
  }
  return count;
}
