// One 0-1 knapsack row strengthened: coefficients above the row's excess
// cut down to it, columns whose coefficient exceeds the row's room fixed,
// or a row whose largest coefficients fill its room rewritten with
// coefficients K and 1.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mipgub.h"

// Reads the row as sum of |a| * literal <= room, where a literal is x or, for a coefficient
// negative in <= form, 1 - x. Three rules are tried in turn and at most one changes the row.
// Equalities are turned away because the rules rely on a single direction.
PassResult mipgub_strengthen_knapsack_row(GubPassState* ps, int32_t row) {
  MipPresolveWork* work = ps->work;
  BbLpData* lp = work->lp;
  const MipParamBlock* mip = ps->mip;
  const int32_t sense = lp->row_sense[row];
  if (sense == BB_SENSE_E) return PASS_UNCHANGED;
  const double g = sense == BB_SENSE_L ? -1.0 : 1.0;
  const LMatrix* rm = lp->row_matrix;
  const double tol = mip->feasTol;
  double room = -g * work->row_rhs[row], pos = 0.0, amax = 0.0;
  const double bprime = room;
  for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    if (!bb_nonzero(a) || work->col_nrows[j] < 0) continue;
    // The class is a pre-filter: every live column must be a binary.
    const int32_t q = work->intdata->col_to_int[j];
    if (q < 0 || work->col_lower[j] != 0.0 || work->col_upper[j] != 1.0) return PASS_UNCHANGED;
    const double ap = -g * a;
    // Complementing x moves its weight to the right: 5x + 2y - 3z <= 2 gets room 2 + 3 = 5.
    if (ap < 0) room += -ap;
    else pos += ap;
    amax = std::max(amax, std::fabs(a));
  }
  // The amount by which all literals true would overshoot room; the complemented weights cancel
  // out of the difference.
  const double excess = pos - bprime;
  bool changed = false;
  if (amax > excess + tol && excess >= 0) {
    const double t = excess + tol * (std::fabs(excess) + 1);
    // With a literal of weight above excess false, the row cannot bind, so weight and room can
    // drop together. That leaves excess as it was, so one value serves the whole loop: 3x + 2y <=
    // 4 has excess 1 and becomes x + y <= 1.
    for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a) || work->col_nrows[j] < 0 || !(std::fabs(a) > t)) continue;
      double an = a > 0 ? excess : -excess;
      if (std::fabs(an) < mip->zeroTol) an = 0.0;
      // Only an uncomplemented literal needs its right-hand side moved; for a complemented one the
      // smaller coefficient shrinks room by itself.
      if (a * g < 0) work->row_rhs[row] -= a - an;
      mipgub_set_coefficient(work, ps->counts, row, k, an);
      changed = true;
    }
    if (changed) {
      mipgub_refresh_row(work, row);
      return PASS_CHANGED;
    }
  } else if (amax > room + tol * (std::fabs(room) + 1)) {
    const double t = room + tol * (std::fabs(room) + 1);
    const int32_t from = ps->n_fixed;
    for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
      const int32_t j = bb_entry_column(rm->index[k]);
      const double a = rm->value[k];
      if (!bb_nonzero(a) || work->col_nrows[j] < 0 || !(std::fabs(a) > t)) continue;
      // A literal heavier than room must be false, which means x = 0, or x = 1 if it is
      // complemented. False literals use no room, so t holds for the later columns too.
      if (mipgub_fix_column(work, ps->record, ps->counts, j, a * g < 0 ? 0 : 1) == 0)
        return PASS_OUT_OF_MEMORY;
      ps->fixed_cols[ps->n_fixed++] = j;
    }
    const PassResult r = mipgub_propagate_fixed(ps, from);
    if (pass_ends(r)) return r;
    return PASS_CHANGED;
  }
  // Rewrite: the biggest coefficients equal the room, the rest fit in it.
  if (!(std::fabs(amax - room) < tol)) return PASS_UNCHANGED;
  const double big_from = amax - tol * (std::fabs(amax) + 1);
  int32_t nbig = 0, nbig_one = 0, s = 0;
  double S = 0.0;
  for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    const double a = std::fabs(rm->value[k]);
    if (!bb_nonzero(a) || work->col_nrows[j] < 0) continue;
    if (a >= big_from) {
      ++nbig;
      if (a == 1.0) ++nbig_one;
    } else {
      ++s;
      S += a;
    }
  }
  // One big literal fills the room alone, and the small ones fit together, so weights K and 1
  // admit the same 0-1 points: 5x + 2y + 3z <= 5 becomes 2x + y + z <= 2. The last test fails on a
  // row already rewritten, where S equals s.
  if (s < 2 || S > room || !(nbig_one == nbig || S > s)) return PASS_UNCHANGED;
  const double K = s;
  double rhs = K;
  for (int32_t k = rm->start[row]; k < rm->start[row + 1]; ++k) {
    const int32_t j = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    if (!bb_nonzero(a) || work->col_nrows[j] < 0) continue;
    const double unit = std::fabs(a) >= big_from ? K : 1.0;
    const bool positive = -g * a >= 0;
    // Undoes the complementing: 5x + 2y - 3z <= 2 becomes 2x + y - z <= 2 - 1.
    if (!positive) rhs -= unit;
    mipgub_set_coefficient(work, ps->counts, row, k, positive ? unit : -unit);
  }
  lp->row_sense[row] = BB_SENSE_L;
  work->row_rhs[row] = rhs;
  mipgub_refresh_row(work, row);
  return PASS_CHANGED;
}
