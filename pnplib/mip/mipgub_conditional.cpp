// The rows of a binary x revisited with what its relations force: with
// x = 1 the neighbours of bit 2 are 0 and those of bit 4 are 1; with x = 0
// those of bit 8 are 0 and those of bit 16 are 1. A value that makes a row
// infeasible fixes x; one that makes it redundant tightens x's coefficient.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mipgub.h"

namespace {

// The new value k of a coefficient a: when a has sign sa, a k of the sign
// -sk becomes 0, and a k of sign sk stands only from 1e-4 on (tiny values
// become 0). False when no change is to be made.
bool settle(double* k, double a, double sa, double sk, double z) {
  if (sa * a > 0) {
    if (sk * *k < 0) {
      if (z <= 0) return false;
      *k = 0.0;
    } else if (std::fabs(*k) >= z) {
      if (!(sk * *k >= 1e-4) || a == sa * 1e-4) return false;
    } else {
      *k = 0.0;
    }
  }
  return true;
}

}  // namespace

PassResult mipgub_conditional_rules(GubPassState* ps, int32_t x, const std::vector<int32_t>& flags,
                                    std::vector<int32_t>* marker,
                                    const std::vector<int32_t>& count_a,
                                    const std::vector<int32_t>& count_b, int* rows_changed) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const LMatrix* rm = lp->row_matrix;
  const double t = ps->mip->feasTol, z = ps->mip->zeroTol;
  PassResult changed = PASS_UNCHANGED;
  for (int32_t e = cm->start[x]; e < cm->start[x + 1] && w->col_nrows[x] >= 0; ++e) {
    const int32_t r = cm->index[e];
    if ((*marker)[r] == 0 || (count_a[r] <= 0 && count_b[r] <= 0)) continue;
    if ((lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    const int32_t cls = lp->row_type[r];
    if (cls == RC_GUB || cls == RC_GUB_REV || cls == RC_PLANTLOC) continue;
    if ((lp->row_flags[r] & BB_ROW_STALE) != 0) mipgub_refresh_row(w, r);
    const int32_t s = lp->row_sense[r], nnz = lp->row_nnz[r];
    const bool lo = s >= 0 && lp->min_finite[r] == nnz, up = s <= 0 && lp->max_finite[r] == nnz;
    if (!lo && !up) continue;
    int32_t slot = -1;
    for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k)
      if (bb_entry_column(rm->index[k]) == x && bb_nonzero(rm->value[k])) slot = k;
    if (slot < 0) continue;
    const double a = rm->value[slot];
    // The bounds of the row without x and the columns a value of x forces.
    auto excluded = [&](int bits_zero, int bits_one, double* U, double* L, double* forced) {
      *U = lp->rhs_minus_max[r];
      *L = lp->rhs_minus_min[r];
      *forced = 0.0;
      for (int32_t k = rm->start[r]; k < rm->start[r + 1]; ++k) {
        const int32_t c = bb_entry_column(rm->index[k]);
        const double h = rm->value[k];
        if (!bb_nonzero(h) || w->col_nrows[c] < 0) continue;
        const int f = c == x ? -1 : flags[c];
        if (c != x && (f & (bits_zero | bits_one)) == 0) continue;
        *U += std::max(h, 0.0);
        *L += std::min(h, 0.0);
        if (c != x && (f & bits_one) != 0) *forced += h;
      }
    };
    auto fix_x = [&](int value) {
      if (mipgub_fix_column(w, ps->record, ps->counts, x, value) == 0) return PASS_OUT_OF_MEMORY;
      (*marker)[r] = 0;
      return PASS_AGAIN;
    };
    auto set_x = [&](double k, double rhs_change) {
      w->row_rhs[r] += rhs_change;
      mipgub_set_coefficient(w, ps->counts, r, slot, k);
      mipgub_refresh_row(w, r);
      if (k == 0.0) *rows_changed = 1;
      (*marker)[r] = 0;
      changed = PASS_CHANGED;
    };
    if (count_a[r] > 0) {  // x = 1
      double U, L, F;
      excluded(2, 4, &U, &L, &F);
      const double T = a + F;
      if (lo && T > L + t * (std::fabs(L) + 1)) return fix_x(0);
      if (s == BB_SENSE_L && nnz == lp->max_finite[r] + 1 && U - F >= a + t * (std::fabs(a) + 1)) {
        double k = std::max(U - F, a);
        if (settle(&k, a, -1.0, -1.0, z)) set_x(k, 0.0);
      } else if (up && T < U - t * (std::fabs(U) + 1)) {
        return fix_x(0);
      } else if (s == BB_SENSE_G && nnz == lp->min_finite[r] + 1 &&
                 L - F <= a - t * (std::fabs(a) + 1)) {
        double k = std::min(L - F, a);
        if (settle(&k, a, 1.0, 1.0, z)) set_x(k, 0.0);
      }
    }
    if ((*marker)[r] != 0 && count_b[r] > 0 && w->col_nrows[x] >= 0) {  // x = 0
      double U, L, S;
      excluded(8, 16, &U, &L, &S);
      if (lo && S > L + t * (std::fabs(L) + 1)) return fix_x(1);
      if (s == BB_SENSE_L && nnz == lp->max_finite[r] + 1 && U - S >= t * (std::fabs(a) + 1)) {
        double d = std::max(U - a - S, -a);
        if (settle(&d, a, 1.0, -1.0, z)) set_x(-d, -a - d);
      } else if (up && S < U - t * (std::fabs(U) + 1)) {
        return fix_x(1);
      } else if (s == BB_SENSE_G && nnz == lp->min_finite[r] + 1 &&
                 L - a - S <= -a - t * (std::fabs(a) + 1)) {
        double d = std::min(L - a - S, -a);
        if (settle(&d, a, -1.0, 1.0, z)) set_x(-d, -a - d);
      }
    }
    (*marker)[r] = 0;
  }
  return changed;
}
