// The reductions of one pattern group by the rows' classes, before the
// pairwise step. Two variable-bound rows on the same binary y and column x
// each bound x at y = 0 and at y = 1; one row holding the tighter bound of
// each case states both (primal: a binary takes no other value, so the
// merged row holds at exactly the points where the two rows held).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "bnb/data/bbipdata.h"
#include "bnb/data/bblpdata.h"
#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipdrp.h"

namespace {

bool binary(const MipPresolveWork* w, int32_t j) {
  const BbIpData* ip = w->intdata;
  const int32_t q = ip != nullptr && ip->col_to_int != nullptr ? ip->col_to_int[j] : -1;
  return q >= 0 && ip->int_lower[q] == 0 && ip->int_upper[q] == 1;
}

// A live inequality of the variable-bound class holding exactly two live
// columns with nonzero coefficients, in the first two places of its vector.
bool bound_row(const MipPresolveWork* w, int32_t r) {
  const BbLpData* lp = w->lp;
  const LMatrix* rm = lp->row_matrix;
  if (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) return false;
  if (lp->row_sense[r] != BB_SENSE_L && lp->row_sense[r] != BB_SENSE_G) return false;
  if (lp->row_type[r] != RC_SWITCH || rm->start[r + 1] - rm->start[r] != 2) return false;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->value[k] == 0.0 || w->col_nrows[rm->index[k]] < 0) return false;
  return true;
}

void set_entry(BbLpData* lp, int32_t r, int32_t j, double v) {
  LMatrix* rm = lp->row_matrix;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->index[k] == j) rm->value[k] = v;
  LMatrix* cm = lp->col_matrix;
  for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k)
    if (cm->index[k] == r && cm->value[k] != 0.0) {
      cm->value[k] = v;
      break;
    }
}

double coef(const LMatrix* rm, int32_t r, int32_t j) {
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
    if (rm->index[k] == j) return rm->value[k];
  return 0.0;
}

// Merges the variable-bound rows of the group pairwise: 0 or 1.
int merge_bound_rows(MipPresolveWork* work, const MipParamBlock* params, PresolveCounts* stats,
                     int32_t v, int32_t* list) {
  BbLpData* lp = work->lp;
  const LMatrix* rm = lp->row_matrix;
  double* b = work->row_rhs;
  bool changed = false;
  for (int32_t i = 0; i + 1 < v; ++i) {
    if (list[i] < 0) continue;
    const int32_t I = list[i];
    if (!bound_row(work, I)) continue;
    const int32_t u = rm->index[rm->start[I]], z = rm->index[rm->start[I] + 1];
    const int32_t y = binary(work, u) ? u : binary(work, z) ? z : -1;
    if (y < 0 || work->col_nrows[u] <= 1 || work->col_nrows[z] <= 1) continue;
    const int32_t x = y == u ? z : u;
    for (int32_t j = i + 1; j < v && list[i] >= 0; ++j) {
      if (list[j] < 0) continue;
      const int32_t J = list[j];
      if (!bound_row(work, J) || rm->index[rm->start[J]] != u || rm->index[rm->start[J] + 1] != z)
        continue;
      const double sI = lp->row_sense[I], sJ = lp->row_sense[J];
      const double px = sI * coef(rm, I, x), py = sI * coef(rm, I, y);
      const double qx = sJ * coef(rm, J, x), qy = sJ * coef(rm, J, y);
      if (!(px * qx > 0)) continue;
      // The bound each row puts on x at y = 0 and at y = 1.
      const double i0 = sI * b[I] / px, i1 = (sI * b[I] - py) / px;
      const double j0 = sJ * b[J] / qx, j1 = (sJ * b[J] - qy) / qx;
      const bool lower = px <= 0;
      const double beta0 = lower ? std::fmax(i0, j0) : std::fmin(i0, j0);
      const double beta1 = lower ? std::fmax(i1, j1) : std::fmin(i1, j1);
      if (!std::isfinite(beta0) || !std::isfinite(beta1)) continue;
      mippresl_remove_row(J, work, stats, 0, 0, nullptr, nullptr, nullptr, 0);
      list[j] = -1 - J;
      changed = true;
      if (!(lp->row_flags[I] & BB_ROW_STALE)) ++lp->stale_rows;
      lp->row_flags[I] |= BB_ROW_STALE;
      const int32_t sense = lower ? BB_SENSE_G : BB_SENSE_L;
      lp->row_sense[I] = sense;
      set_entry(lp, I, x, 1.0);
      b[I] = beta0;
      const double gy = beta0 - beta1;
      if (std::fabs(gy) <= params->zeroTol) {
        // y no longer matters to this row: x has one bound either way.
        set_entry(lp, I, y, 0.0);
        --work->col_nrows[y];
        --stats->nonzeros;
        --lp->row_nnz[I];
        list[i] = -1 - I;
      } else {
        set_entry(lp, I, y, gy);
      }
    }
  }
  return changed ? 1 : 0;
}

}  // namespace

int mipdub_reduce_row_group_by_class(MipPresolveWork* work, const MipParamBlock* params,
                                     PresolveCounts* stats, int32_t count, int32_t* list,
                                     PresolveRecord* record, const int32_t* tail) {
  (void)record;
  const BbLpData* lp = work->lp;
  // Tail-free rows first; only they take part.
  std::stable_partition(list, list + count, [&](int32_t r) { return tail[r] == 0; });
  int32_t v = 0, bounds = 0;
  while (v < count && tail[list[v]] == 0) {
    if (lp->row_type[list[v]] == RC_SWITCH) ++bounds;
    ++v;
  }
  if (bounds >= 2) return merge_bound_rows(work, params, stats, v, list);
  return 0;
}
