// "drp": rows grouped by the columns they hold, leaving aside columns found
// in that row only (the row's singleton tail, moved to the end of its
// vector), and each group reduced pairwise. The matrices are compacted
// first, so that the grouping and the pairwise step compare entries of the
// same columns position by position, and rebuilt at the end, which also
// puts the tails back in column order.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mipdrp.h"

namespace {

// Moves row i's singleton columns behind its other entries, keeping the
// order of both; the number moved.
int32_t move_tail(MipPresolveWork* work, int32_t i, std::vector<int32_t>& idx,
                  std::vector<double>& val) {
  BbLpData* lp = work->lp;
  LMatrix* rm = lp->row_matrix;
  idx.clear();
  val.clear();
  int32_t front = rm->start[i];
  for (int32_t k = rm->start[i]; k < rm->start[i + 1]; ++k) {
    const int32_t j = rm->index[k];
    const double a = rm->value[k];
    const bool nonlinear = lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_NONLINEAR);
    if (a != 0.0 && work->col_nrows[j] == 1 && !nonlinear) {
      idx.push_back(j);
      val.push_back(a);
    } else {
      rm->index[front] = j;
      rm->value[front] = a;
      ++front;
    }
  }
  for (size_t t = 0; t < idx.size(); ++t, ++front) {
    rm->index[front] = idx[t];
    rm->value[front] = val[t];
  }
  return static_cast<int32_t>(idx.size());
}

bool groupable(const BbLpData* lp, int32_t r) {
  return (lp->row_flags[r] & (BB_ROW_NONLINEAR | BB_ROW_DROPPED)) == 0 &&
         lp->row_sense[r] != BB_SENSE_FREE;
}

}  // namespace

int64_t mipdub_duplicate_rows_scratch(int32_t n, int32_t m) {
  return static_cast<int64_t>(m) + 2 * static_cast<int64_t>(n) + 6 * static_cast<int64_t>(m) + 8;
}

PassResult mipdub_find_duplicate_rows(MipPresolveWork* work, const MipParamBlock* params,
                                      PresolveCounts* stats, int32_t* int_work, int32_t* mixed_work,
                                      PresolveRecord* record) {
  BbLpData* lp = work->lp;
  const int32_t m = lp->nrows;
  const int32_t n = lp->ncols;
  if (m < 2 || lp->row_matrix == nullptr || lp->row_matrix->nvec != m) return PASS_UNCHANGED;
  // Removed rows and columns and zero entries leave both copies, so that
  // equal positions in two vectors are equal columns.
  mippresl_compact_columns(lp, work->col_nrows, 1);
  LMatrix* rm = lp->row_matrix;
  int32_t* links = int_work;
  int32_t* group = int_work + m;
  int32_t* tail = mixed_work;
  int32_t* scratch = mixed_work + m;
  int32_t* class_buf = scratch + 2 * static_cast<int64_t>(n) + 5 * static_cast<int64_t>(m);

  bool reordered = false;
  try {
    std::vector<int32_t> idx;
    std::vector<double> val;
    for (int32_t i = 0; i < m; ++i) {
      tail[i] = 0;
      if (!groupable(lp, i)) continue;
      tail[i] = move_tail(work, i, idx, val);
      if (tail[i] > 0) reordered = true;
    }
  } catch (const std::bad_alloc&) {
    mippresl_compact_columns(lp, work->col_nrows, 1);
    return PASS_OUT_OF_MEMORY;
  }

  bool changed = false;
  const int32_t patterns =
      lmatrix_find_duplicates(rm, n, scratch, links, tail, 0, params->zeroTol);
  if (patterns > 0) {
    for (int32_t C = 0; C < m; ++C) {
      if (links[C] >= 0 || links[C] == -(C + 1)) continue;
      if (rm->start[C + 1] - rm->start[C] <= tail[C]) continue;
      int32_t count = 0;
      for (int32_t k = C;;) {
        if (groupable(lp, k)) group[count++] = k;
        const int32_t next = k == C ? -links[k] - 1 : links[k] - 1;
        if (next < 0) break;
        k = next;
      }
      if (count < 2) continue;
      // Reordered with the tail-free rows first: only they gather the rows
      // parallel to them.
      PassResult r =
          mipdub_reduce_row_group_by_class(work, params, stats, count, group, record, tail);
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r > PASS_UNCHANGED) {
        changed = true;
        int32_t kept = 0;
        for (int32_t k = 0; k < count; ++k)
          if (group[k] >= 0 && (lp->row_flags[group[k]] & BB_ROW_DROPPED) == 0)
            group[kept++] = group[k];
        count = kept;
        if (count < 2) continue;
      }
      int32_t pairs = 0;
      r = mipdub_reduce_parallel_rows(work, params, stats, record, count, group, class_buf,
                                          &pairs, 0, tail);
      if (r < 0) return PASS_INFEASIBLE;
      if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (r != PASS_UNCHANGED) changed = true;
      if (pairs > 0) {
        int32_t kept = 0;
        for (int32_t k = 0; k < count; ++k) {
          if (group[k] >= 0) continue;
          const int32_t row = -1 - group[k];
          if ((lp->row_flags[row] & BB_ROW_DROPPED) == 0) group[kept++] = row;
        }
        r = mipdub_reduce_parallel_rows(work, params, stats, record, kept, group, class_buf,
                                        &pairs, 1, tail);
        if (r < 0) return PASS_INFEASIBLE;
        if (r == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (r != PASS_UNCHANGED) changed = true;
      }
    }
  }
  if (changed || reordered) {
    mippresl_compact_columns(lp, work->col_nrows, 1);
    lmatrix_transpose(lp->row_matrix, lp->col_matrix);
  }
  return changed ? PASS_CHANGED : PASS_UNCHANGED;
}
