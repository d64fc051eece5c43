// The last live row as an integer knapsack: fixing by the linear bound
// against a greedy solution.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippre_passes.h"

// Fixes integer columns when a single linear inequality is left. The row becomes a knapsack with
// positive weights and counts starting at zero, sorted by profit per unit of capacity. One sweep
// then yields both a fractional upper bound and a greedy integer solution. A column is fixed at
// its greedy value when moving it one unit away pushes the bound below the greedy profit.
PassResult mippre_single_knapsack_fixing(MipPresolveWork* work, const MipParamBlock* mip,
                                         PresolveRecord* record, PresolveCounts* stats,
                                         MippreKnapsackItem* items) {
  BbLpData* lp = work->lp;
  BbIpData* ip = work->intdata;
  if (lp->qc_nnz != 0 || lp->cone_members != 0 || lp->has_nonlinear != 0 || stats->rows != 1)
    return PASS_UNCHANGED;
  int32_t r = -1;
  for (int32_t i = 0; i < lp->nrows; ++i) {
    if (lp->row_flags[i] & BB_ROW_DROPPED) continue;
    // A second live row would constrain the same columns and invalidate the bound, so the pass
    // gives up.
    if (r >= 0) return PASS_UNCHANGED;
    r = i;
  }
  if (r < 0 || (lp->row_sense[r] != BB_SENSE_L && lp->row_sense[r] != BB_SENSE_G))
    return PASS_UNCHANGED;
  const double s = lp->row_sense[r] == BB_SENSE_L ? 1.0 : -1.0;
  const double sense = lp->obj_sense;
  double cap = s * work->row_rhs[r];
  const LMatrix* rm = lp->row_matrix;
  int32_t n = 0;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e) {
    const int32_t j = bb_entry_column(rm->index[e]);
    if (rm->value[e] == 0.0 || work->col_nrows[j] < 0) continue;
    const int32_t k = ip->col_to_int[j];
    if (k < 0 || ip->int_lower[k] <= BB_INT_LO_INFINITE || ip->int_upper[k] >= BB_INT_UP_INFINITE)
      return PASS_UNCHANGED;
    const double a = s * rm->value[e];
    const double il = ip->int_lower[k], iu = ip->int_upper[k];
    MippreKnapsackItem& it = items[n++];
    it.col = j;
    it.complemented = a < 0;
    it.a = std::fabs(a);
    it.range = static_cast<int64_t>(iu) - static_cast<int64_t>(il);
    cap -= a * il;
    // A negative coefficient is counted down from the upper bound: -3x <= -2 with x in [0,4]
    // becomes 3t <= 10 with t = 4 - x.
    if (it.complemented) cap += it.a * (iu - il);
    const double c = sense * work->cost[j];
    it.ratio = it.complemented ? -c / it.a : c / it.a;
    it.profit = -it.ratio * it.a;
    it.taken = 0;
  }
  if (cap < 0 || n == 0) return PASS_UNCHANGED;
  // Best profit per unit of capacity first; ties in column order.
  std::stable_sort(items, items + n, [](const MippreKnapsackItem& p, const MippreKnapsackItem& q) {
    return p.ratio < q.ratio;
  });
  const double F = mip->feasTol, T = mip->intTol;
  const double eps = F * (cap + 10);
  double remaining = cap, lp_bound = 0.0, greedy = 0.0, crit_ratio = 0.0;
  int32_t crit = -1;
  for (int32_t k = 0; k < n; ++k) {
    MippreKnapsackItem& it = items[k];
    if (!(it.profit > 0)) break;  // the rest adds nothing to either bound
    // The slack eps can let an item overshoot slightly, so remaining may turn negative; hence the
    // clamps at zero below.
    const double avail = remaining + eps;
    double v;
    if (it.a * static_cast<double>(it.range) <= avail) {
      v = static_cast<double>(it.range);
      if (crit < 0) lp_bound += v * it.profit;
    } else {
      v = std::floor(std::max(0.0, avail) / it.a);
      // The bound stops at the first item that does not fit whole, while the greedy fill goes on
      // with later ones.
      if (crit < 0) {
        crit = k;
        crit_ratio = it.profit / it.a;
        lp_bound += it.profit * (std::max(0.0, remaining) / it.a);
      }
    }
    it.taken = static_cast<int64_t>(v + T);
    remaining -= it.a * static_cast<double>(it.taken);
    greedy += static_cast<double>(it.taken) * it.profit;
  }
  // Every profitable item fits whole, so there is no critical ratio to price capacity with.
  if (crit < 0) return PASS_UNCHANGED;
  const double margin = F * (1 + std::fabs(greedy));
  PassResult result = PASS_UNCHANGED;
  for (int32_t k = 0; k < n; ++k) {
    const MippreKnapsackItem& it = items[k];
    if (k == crit) continue;
    // Weights 5, 4, 3, profits 12, 6, 1, ranges 1 and capacity 7 give bound 15, greedy 12 and
    // critical ratio 1.5. Dropping the first gives 7.5 + 15 - 12 = 10.5, so it stays at 1; taking
    // the third gives 15 - 4.5 + 1 = 11.5, so it stays at 0.
    const bool fix = k < crit
                         ? crit_ratio * it.a + lp_bound - it.profit < greedy - margin
                         : it.taken < 1 && it.profit > 0 &&
                               lp_bound - crit_ratio * it.a + it.profit < greedy - margin;
    if (!fix) continue;
    const int32_t j = it.col, q = ip->col_to_int[j];
    const int32_t il = ip->int_lower[q], iu = ip->int_upper[q];
    const int32_t v = static_cast<int32_t>(it.complemented ? iu - it.taken : il + it.taken);
    // These calls take the old bound as well as the new, so they precede the overwrite of the
    // arrays.
    if (il != v) bblpdata_change_int_lower(lp, j, il, v);
    if (iu != v) bblpdata_change_int_upper(lp, j, iu, v);
    ip->int_lower[q] = ip->int_upper[q] = v;
    work->col_lower[j] = work->col_upper[j] = v;
    result = PASS_CHANGED;
    if (mippresl_remove_column(work, record, j, stats, 0) == 0) return PASS_OUT_OF_MEMORY;
  }
  return result;
}
