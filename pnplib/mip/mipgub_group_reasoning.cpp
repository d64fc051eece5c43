// The GUB groups of a row reasoned about as units: a group the row cannot
// do without makes its GUB row an equality and fixes the GUB row's other
// literals to 0; a single group that cannot be on is emptied; two groups of
// which exactly one must be on act as one exactly-one group, and otherwise
// the smallest contribution the groups can make strengthens the slacks for
// one run of the bound tightening.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mipgub.h"

namespace {

bool at_most_one(const GubRowContext& cx, int32_t g) {
  return cx.group_gub_row[g] >= 0 && cx.min_pos[g] >= 0 && std::abs(cx.lit_code[cx.min_pos[g]]) == 1;
}

}  // namespace

PassResult mipgub_reason_on_gub_groups(GubPassState* ps, GubRowContext* cx) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const int32_t m = lp->nrows, r = cx->r;
  const double tol = ps->mip->feasTol;
  const int32_t s = lp->row_sense[r];
  const int32_t full = cx->ngroups - cx->ngub;
  const bool minf = cx->nfin_min == full, maxf = cx->nfin_max == full;
  double off_min = cx->slack_min, off_max = cx->slack_max;
  double on_min = cx->slack_min, on_max = cx->slack_max;
  double amin_lo = BB_INF, amin_hi = -BB_INF, amax_lo = BB_INF, amax_hi = -BB_INF;
  int32_t k = 0;
  const LMatrix* rm = lp->row_matrix;
  for (int32_t g = 0; g < cx->ngub; ++g) {
    const int32_t G = cx->group_gub_row[g];
    if (G < 0 || cx->max_pos[g] < 0 || cx->min_pos[g] < 0) continue;
    if (std::abs(cx->lit_code[cx->min_pos[g]]) == 2) continue;
    const double amin = gub_signed(*cx, cx->min_pos[g]), amax = gub_signed(*cx, cx->max_pos[g]);
    ++k;
    off_min += std::min(amin, 0.0);
    off_max += std::max(amax, 0.0);
    on_min += std::min(amin, 0.0) - amin;
    on_max += std::max(amax, 0.0) - amax;
    amin_lo = std::min(amin_lo, amin);
    amin_hi = std::max(amin_hi, amin);
    amax_lo = std::min(amax_lo, amax);
    amax_hi = std::max(amax_hi, amax);
    const bool forced = (s >= 0 && minf && cx->slack_min + std::min(amin, 0.0) < -tol) ||
                        (s <= 0 && maxf && cx->slack_max + std::max(amax, 0.0) > tol);
    if (!forced) continue;
    // The row needs a member of g: every other literal of G is 0 and G
    // becomes an equality over what is left.
    const int32_t d = mipgub_gub_orient(w, G);
    for (int32_t e = rm->start[G]; e < rm->start[G + 1]; ++e) {
      const int32_t c = bb_entry_column(rm->index[e]);
      const double a = rm->value[e];
      if (!bb_nonzero(a) || w->col_nrows[c] < 0 || ps->group_of[c] == g + 1) continue;
      if (ps->group_of[c] != 0) ps->group_of[c] = 0;
      if (mipgub_fix_literal(w, ps->record, ps->counts, c, d * a < 0, 0) == 0)
        return PASS_OUT_OF_MEMORY;
      ps->fixed_cols[ps->n_fixed++] = c;
    }
    GubRowMeaning mg;
    mipgub_read_row(w, G, d, &mg);
    // A GUB row that allows no true literal cannot give the row its member.
    if (mg.verdict != GUB_VERDICT_GUB) return PASS_INFEASIBLE;
    if (lp->row_sense[G] != BB_SENSE_E) mipgub_make_equality(w, G);
    cx->changed = 1;
    return PASS_CHANGED;
  }
  const bool not_all_on = (s >= 0 && minf && on_min < -tol) || (s <= 0 && maxf && on_max > tol);
  const bool not_all_off = (s >= 0 && minf && off_min < -tol) || (s <= 0 && maxf && off_max > tol);
  if ((!not_all_on && !not_all_off) || k <= 1) {
    if (k != 1 || !not_all_on) return PASS_UNCHANGED;
    PassResult result = PASS_UNCHANGED;
    for (int32_t g = 0; g < cx->ngub; ++g) {
      if (!at_most_one(*cx, g)) continue;
      for (int32_t q = 0; q < cx->len; ++q) {
        const int32_t c = cx->row_cols[q];
        if (ps->group_of[c] != g + 1 || w->col_nrows[c] < 0) continue;
        ps->group_of[c] = 0;
        if (mipgub_fix_literal(w, ps->record, ps->counts, c, cx->lit_code[q] < 0, 0) == 0)
          return PASS_OUT_OF_MEMORY;
        ps->fixed_cols[ps->n_fixed++] = c;
        result = PASS_CHANGED;
      }
      cx->min_pos[g] = cx->max_pos[g] = -1;
      break;
    }
    if (result != PASS_UNCHANGED) cx->changed = 1;
    return result;
  }
  for (int32_t g = 0; g < cx->ngub; ++g)
    if (at_most_one(*cx, g)) cx->group_gub_row[g] += m;
  double copy_min, copy_max;
  bool run = true;
  if (k == 2 && not_all_on && not_all_off) {
    copy_min = off_min - amin_lo;
    copy_max = off_max - amax_hi;
  } else {
    copy_min = cx->slack_min;
    copy_max = cx->slack_max;
    bool any = false;
    if (not_all_on && amin_hi < 0) copy_min += amin_hi, any = true;
    if (not_all_off && amin_lo > 0) copy_min -= amin_lo, any = true;
    if (not_all_on && amax_lo > 0) copy_max += amax_lo, any = true;
    if (not_all_off && amax_hi < 0) copy_max -= amax_hi, any = true;
    run = any;
  }
  PassResult result = PASS_UNCHANGED;
  int changed = 0, again = 0;
  if (run) {
    int32_t fmin = cx->nfin_min, fmax = cx->nfin_max;
    result = mipgub_tighten_row_bounds_by_gubs(ps, cx, &copy_min, &copy_max, &fmin, &fmax,
                                               &changed, &again, 1);
  }
  for (int32_t g = 0; g < cx->ngub; ++g)
    if (cx->group_gub_row[g] >= m) cx->group_gub_row[g] -= m;
  if (result != PASS_UNCHANGED) return result;
  if (changed != 0) cx->changed = 1;
  return again != 0 ? PASS_CHANGED : pass_changed_if(changed);
}
