// "sg2": the GUB membership pass. The GUB rows are listed with the number
// of GUB rows every binary lies in; stars of two-term GUB rows are summed
// (level bit 0x100), and, when that changed nothing, short GUB rows whose
// binaries all lie in two GUB rows or more are reduced by containment or
// grown into uniform clusters that are rewritten.
#include <cassert>
#include <new>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "mipbase/mip_level_bits.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

constexpr int32_t kMaxClusterRowLength = 20;

bool gub_class(const BbLpData* lp, int32_t r) {
  return lp->row_type[r] == RC_GUB || lp->row_type[r] == RC_GUB_REV;
}

// A GUB row whose capacity is gone (a literal became true: e = 0) forbids
// every literal: they are fixed false and the row goes. PASS_CHANGED
// settled, PASS_UNCHANGED not such a row, PASS_INFEASIBLE a row that cannot
// hold, PASS_OUT_OF_MEMORY.
PassResult settle_spent_gub_row(GubPassState* ps, int32_t r) {
  MipPresolveWork* w = ps->work;
  const BbLpData* lp = w->lp;
  GubRowMeaning mean;
  mipgub_read_row(w, r, mipgub_gub_orient(w, r), &mean);
  if (mean.big_col >= 0) return PASS_UNCHANGED;
  if (mean.verdict == GUB_VERDICT_INFEASIBLE) return PASS_INFEASIBLE;
  if (mean.verdict != GUB_VERDICT_FORCING) return PASS_UNCHANGED;
  const LMatrix* rm = lp->row_matrix;
  const double d = mean.orient;
  for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    if (!bb_nonzero(a) || w->col_nrows[j] < 0) continue;
    if (mipgub_fix_literal(w, ps->record, ps->counts, j, d * a < 0 ? 1 : 0, 0) == 0)
      return PASS_OUT_OF_MEMORY;
  }
  if ((lp->row_flags[r] & BB_ROW_DROPPED) == 0)
    mippresl_remove_row(r, w, ps->counts, 0, 0, nullptr, nullptr, nullptr, 0);
  return PASS_CHANGED;
}

}  // namespace

int32_t mipgub_structural_length(const BbLpData* lp, int32_t r) {
  return lp->row_nnz[r] - (lp->row_sense[r] == BB_SENSE_E ? 0 : 1);
}

int mipgub_cluster_marks_clear(const GubClusterScratch* sc) {
  for (const std::vector<int32_t>* v : {&sc->col_mark, &sc->row_mark, &sc->start_position})
    for (int32_t x : *v)
      if (x != 0) return 0;
  return 1;
}

PassResult mipgub_reduce_by_gub_membership(MipPresolveWork* work, PresolveRecord* record,
                                           const MipParamBlock* mip, PresolveCounts* counts,
                                           int classify_first, int /*unused*/, int32_t level,
                                           int rule_b_enabled) {
  BbLpData* lp = work->lp;
  const int32_t n = lp->ncols, m = lp->nrows;
  try {
    if (classify_first != 0 && mipgub_classify_rows(work, mip) < 0) return PASS_INFEASIBLE;
    if (m == 0) return PASS_UNCHANGED;
    GubPassState ps;
    mipgub_begin_pass(&ps, work, record, mip, counts);
    int changed = 0;
    int32_t gubs = 0;
    for (int32_t r = 0; r < m; ++r) {
      if ((lp->row_flags[r] & BB_ROW_DROPPED) != 0) {
        lp->row_type[r] = RC_REDUNDANT;
        continue;
      }
      if (!gub_class(lp, r) || (lp->row_flags[r] & BB_ROW_NONLINEAR) != 0) continue;
      const PassResult q = settle_spent_gub_row(&ps, r);
      if (q < 0) return PASS_INFEASIBLE;
      if (q == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
      if (q == PASS_CHANGED) changed = 1;
      else ++gubs;
    }
    if (gubs == 0) return changed != 0 ? PASS_AGAIN : PASS_UNCHANGED;
    mipgub_build_memberships(&ps);
    GubClusterScratch sc;
    sc.col_mark.assign(n, 0);
    sc.row_mark.assign(m, 0);
    sc.start_position.assign(n, 0);
    sc.cluster_columns.reserve(n);
    sc.cluster_rows.reserve(m);
    const std::vector<int32_t> list = ps.gub_row_list;
    auto usable = [&](int32_t r) {
      return r >= 0 && r < m && (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) == 0 &&
             gub_class(lp, r);
    };
    int rule_a = 0;
    if ((level & MIPPRE_LEVEL_TWO_RUNS) != 0)
      for (int32_t r : list) {
        if (!usable(r) || mipgub_structural_length(lp, r) != 2) continue;
        const PassResult q = mipgub_aggregate_gub_star(&ps, &sc, r);
        if (q < 0) return PASS_INFEASIBLE;
        if (q == PASS_OUT_OF_MEMORY) return PASS_OUT_OF_MEMORY;
        if (q != PASS_UNCHANGED) rule_a = 1;
      }
    changed |= rule_a;
    if (rule_a == 0 && rule_b_enabled != 0) {
      const LMatrix* rm = lp->row_matrix;
      for (int32_t r : list) {
        if (!usable(r) || lp->row_nnz[r] > kMaxClusterRowLength) continue;
        int32_t mn = -1, mx = -1;
        for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
          const int32_t j = bb_entry_column(rm->index[k]);
          if (!bb_nonzero(rm->value[k]) || work->col_nrows[j] < 0) continue;
          const int32_t cnt = ps.col_gub_start[j + 1] - ps.col_gub_start[j];
          mn = mn < 0 ? cnt : std::min(mn, cnt);
          mx = std::max(mx, cnt);
        }
        const int32_t len = rm->start[r + 1] - rm->start[r];
        if (mn < 0) continue;
        if (mn < mx - 10) {
          if (!(len < 5 && mn > 1 && mx <= 100)) continue;
        } else if (mn <= 1) {
          continue;
        }
        if (len != 2 && mn == 2 && mx == 2) continue;
        const PassResult q = mipgub_reduce_gub_cluster(&ps, &sc, r, mn);
        if (q < 0) return q;
        if (q > PASS_AGAIN) return q;
        if (q != PASS_UNCHANGED) changed = 1;
      }
    }
    // Every rule call clears the marks it set.
    assert(mipgub_cluster_marks_clear(&sc));
    return changed != 0 ? PASS_AGAIN : PASS_UNCHANGED;
  } catch (const std::bad_alloc&) {
    return PASS_OUT_OF_MEMORY;
  }
}
