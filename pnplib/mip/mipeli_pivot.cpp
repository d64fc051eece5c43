// Pivot-row choice of the elimination pass: whether column j may be
// substituted out and through which equality row. A column qualifies when it
// is free, implied free by the bounds its rows imply, or when its chosen row
// has one other entry (its bounds then move onto that entry's column). The
// shortest admissible equality row wins. Rows that imply a lower and an
// upper bound that meet fix the column instead.
#include <algorithm>
#include <climits>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipeli_state.h"

namespace {

constexpr double kLarge = 1e8;
// Implied bounds are read from rows up to this length, each summed afresh
// from its entries (never from running sums that may have drifted).
constexpr int32_t kImpliedRowLength = 500;
// The share of the feasibility tolerance within which a bound counts as
// implied by a row that implies it up to the rounding of its sums.
constexpr double kMeetShare = 0.01;

bool gub_row(const BbLpData* lp, int32_t i) {
  return lp->row_type[i] == RC_GUB || lp->row_type[i] == RC_GUB_REV;
}

// Adds the terms of the row loaded in p->B, all but column skip's, to the
// row's sums in order.
void add_terms(const EliPass* p, int32_t skip, EliRowSums* s) {
  for (int32_t e = 0; e < p->B.count; ++e) {
    const int32_t k = p->B.idx[e];
    if (k == skip) continue;
    const double v = p->B.val[e], l = p->lower[k], u = p->upper[k];
    const bool lf = l > -BB_INF_SUMS, uf = u < BB_INF_SUMS;
    const double lo_term = v > 0 ? l : u, hi_term = v > 0 ? u : l;
    if (v > 0 ? lf : uf) {
      s->minf += v * lo_term;
      s->mag += std::fabs(v * lo_term);
    } else {
      ++s->mininf;
    }
    if (v > 0 ? uf : lf) {
      s->maxf += v * hi_term;
      s->mag += std::fabs(v * hi_term);
    } else {
      ++s->maxinf;
    }
  }
}

// Bounds of x_j that row i implies from its other columns' bounds, widened
// by the rounding error of the sums (*slack) so that they are never too
// tight. Row i is read into p->B; its whole sums are kept for the screen
// below when they are stale.
void implied_by_row(EliPass* p, int32_t i, int32_t j, double aj, bool* has_lo, double* lo,
                    bool* has_up, double* up, double* slack_out) {
  *has_lo = *has_up = false;
  const BbLpData* lp = p->lp;
  mipeli_load_row(p, i, &p->B);
  EliRowSums& whole = p->sums[i];
  if (!whole.ok) {
    whole = EliRowSums{};
    add_terms(p, -1, &whole);
    whole.len = p->B.count;
    whole.ok = 1;
  }
  EliRowSums s{};
  s.mag = std::fabs(p->rhs[i]);
  add_terms(p, j, &s);
  mipeli_clear_vector(&p->B);
  const double minf = s.minf, maxf = s.maxf, mag = s.mag;
  const int32_t mininf = s.mininf, maxinf = s.maxinf;
  const double slack = 1e-12 * (mag + 1.0) / std::fabs(aj);
  *slack_out = slack;
  const int32_t sense = lp->row_sense[i];
  if ((sense == BB_SENSE_E || sense == BB_SENSE_L) && mininf == 0) {
    const double b = (p->rhs[i] - minf) / aj;
    if (aj > 0) *has_up = true, *up = b + slack;
    else *has_lo = true, *lo = b - slack;
  }
  if ((sense == BB_SENSE_E || sense == BB_SENSE_G) && maxinf == 0) {
    const double b = (p->rhs[i] - maxf) / aj;
    if (aj > 0) {
      if (!*has_lo || b - slack > *lo) *has_lo = true, *lo = b - slack;
    } else {
      if (!*has_up || b + slack < *up) *has_up = true, *up = b + slack;
    }
  }
}

// Whether row i, with its whole sums at hand, surely moves neither Lp nor
// Up: the bounds it implies for x_j, estimated as its whole sums less j's
// own term, lie beyond them by more than the rounding of either sum (each a
// sum of the same products in a different order, so apart by at most a few
// units of the last place times the terms' sizes per entry), the widening
// and the meeting allowance. Such a row is not read again: implied_by_row
// would find the same.
bool implies_nothing_new(const EliPass* p, int32_t i, int32_t j, double aj, double Lp, double Up) {
  const EliRowSums& w = p->sums[i];
  if (!w.ok) return false;
  const double lj = p->lower[j], uj = p->upper[j];
  const double lo_term = aj > 0 ? lj : uj, hi_term = aj > 0 ? uj : lj;
  const bool lo_fin = (aj > 0 ? lj > -BB_INF_SUMS : uj < BB_INF_SUMS);
  const bool hi_fin = (aj > 0 ? uj < BB_INF_SUMS : lj > -BB_INF_SUMS);
  const int32_t mininf = w.mininf - (lo_fin ? 0 : 1), maxinf = w.maxinf - (hi_fin ? 0 : 1);
  const double minf = lo_fin ? w.minf - aj * lo_term : w.minf;
  const double maxf = hi_fin ? w.maxf - aj * hi_term : w.maxf;
  const double rhs = p->rhs[i];
  const double err = (w.len + 16) * 1e-15 * (w.mag + std::fabs(rhs) + 1.0) / std::fabs(aj) +
                     2 * kMeetShare * p->mip->feasTol;
  // A candidate bound b may move the lower bound unless it lies clearly
  // below Lp, the upper unless clearly above Up (a NaN may move either).
  auto moves_lo = [&](double b) {
    return Lp >= -kLarge && !(b + err + 1e-15 * std::fabs(Lp) < Lp);
  };
  auto moves_up = [&](double b) {
    return Up <= kLarge && !(b - err - 1e-15 * std::fabs(Up) > Up);
  };
  const int32_t sense = p->lp->row_sense[i];
  if ((sense == BB_SENSE_E || sense == BB_SENSE_L) && mininf == 0) {
    const double b = (rhs - minf) / aj;
    if (aj > 0 ? moves_up(b) : moves_lo(b)) return false;
  }
  if ((sense == BB_SENSE_E || sense == BB_SENSE_G) && maxinf == 0) {
    const double b = (rhs - maxf) / aj;
    if (aj > 0 ? moves_lo(b) : moves_up(b)) return false;
  }
  return true;
}

}  // namespace

int mipeli_choose_pivot_row(EliPass* p, int32_t j, int32_t len_bound, int32_t prod_bound,
                            double t_rel, int32_t* pivot_row, int32_t* implied_free,
                            int32_t* pivot_len) {
  BbLpData* lp = p->lp;
  const MipParamBlock* mip = p->mip;
  *pivot_row = -1;
  *implied_free = 0;
  *pivot_len = 0;
  const double l = p->lower[j], u = p->upper[j];
  const int32_t ij = mipeli_int_index(p, j);
  const bool is_int = ij >= 0;
  const bool marked_cont = !is_int && p->imark != nullptr && p->imark[j] != 0;
  const bool int_like = is_int || marked_cont;
  const EliVector& A = p->A;
  const int32_t c = A.count;
  if (c == 0) return 0;

  // A column in a row with quadratic or cone data stays: substituting it
  // would change that row's linear part behind its nonlinear terms.
  double M = 0.0, mu = INFINITY;
  for (int32_t e = 0; e < c; ++e) {
    if (mipeli_quadratic_row(p, A.idx[e])) return 0;
    const double v = std::fabs(A.val[e]);
    M = std::max(M, v);
    if (v > 1e-10) mu = std::min(mu, v);
  }

  // Only rows of length k <= len_bound with (c-1)(k-1) - c - k + 1, that is
  // (c-2)(k-2) - 2, below prod_bound may pivot; a row's count stops past
  // the longest such k, so that the long rows of a wide model are not
  // walked whole for every column in them.
  int32_t kcap = len_bound;
  if (c > 2 && prod_bound >= -1)
    kcap = static_cast<int32_t>(
        std::min<int64_t>(kcap, 2 + (int64_t{prod_bound} + 1) / (c - 2)));

  int32_t pivot = -1, plen = INT_MAX, ngub = 0;
  double pa = 0.0;
  bool vub = false, has_lo = false, has_up = false, gub_lo = false, gub_up = false;
  double Lp = l, Up = u;
  for (int32_t e = 0; e < c; ++e) {
    const int32_t i = A.idx[e];
    const double ai = A.val[e], abs_ai = std::fabs(ai);
    const int32_t sense = lp->row_sense[i];
    if (gub_row(lp, i)) ++ngub;
    if (sense != BB_SENSE_E && lp->row_type[i] == RC_SWITCH && !p->allow_vub && !int_like)
      vub = true;
    if (sense == BB_SENSE_E && lp->row_nnz[i] <= len_bound && std::fabs(p->rhs[i]) < kLarge &&
        mu > abs_ai * 1e-8 && M < abs_ai * 1e8) {
      const int32_t k = mipeli_row_length_at_most(p, i, kcap);
      const int64_t prod = int64_t{c - 1} * (k - 1) - c - k + 1;
      if (k <= len_bound && prod < prod_bound) {
        const double R = p->rowmax[i];
        auto relative_ok = [&]() {
          return abs_ai >= t_rel * R || k == 2 || (abs_ai >= t_rel * R / 100 && k < 5);
        };
        auto admissible = [&]() {
          if (marked_cont && k == 2) return true;
          if (is_int || marked_cont)
            return std::trunc(abs_ai + 0.5) >= 1.0 && (pivot < 0 || abs_ai < std::fabs(pa));
          return relative_ok();
        };
        bool take = false;
        if (pivot < 0 || k < plen) {
          take = admissible();
        } else if (k == plen) {
          if (int_like)
            take = p->loop_mark != nullptr && p->loop_mark[i] != 0 && admissible();
          else
            take = abs_ai > std::fabs(pa) && relative_ok();
        }
        if (take) {
          pivot = i;
          plen = k;
          pa = ai;
        }
      }
    }
    if (abs_ai > 1e-4 && sense != BB_SENSE_FREE && !(lp->row_flags[i] & BB_ROW_STALE) &&
        lp->row_nnz[i] <= kImpliedRowLength && !implies_nothing_new(p, i, j, ai, Lp, Up)) {
      bool hl = false, hu = false;
      double il = 0.0, iu = 0.0, slack = 0.0;
      implied_by_row(p, i, j, ai, &hl, &il, &hu, &iu, &slack);
      const bool long_gub = gub_row(lp, i) && lp->row_nnz[i] - std::abs(sense) > 2;
      // A bound that an earlier bound pass set from this very row meets the
      // widened bound only within the widening: the row still implies it.
      // Only a widening far inside the feasibility tolerance is crossed, so
      // that the substituted column keeps its bounds within that tolerance.
      const double meet = 2 * slack <= kMeetShare * mip->feasTol ? 2 * slack : 0.0;
      if (hu && iu <= Up + meet && Up <= kLarge) {
        Up = std::min(Up, iu);
        has_up = true;
        gub_up = long_gub;
      }
      if (hl && il >= Lp - meet && Lp >= -kLarge) {
        Lp = std::max(Lp, il);
        has_lo = true;
        gub_lo = long_gub;
      }
    }
  }

  const double itol = mip->intTol;
  if (is_int) {
    if (Lp > -kLarge) Lp = std::ceil(Lp - itol);
    if (Up < kLarge) Up = std::floor(Up + itol);
  }

  if (std::fabs(Up - Lp) < mip->zeroTol && Lp > -BB_INF_SUMS && Up < BB_INF_SUMS) {
    // The rows fix the column.
    mipeli_load_column(p, j, &p->C);
    mipeli_set_bounds(p, j, Lp, Lp);
    int32_t rows[100];
    int32_t nr = 0;
    for (int32_t e = 0; e < p->C.count && nr < 100; ++e) rows[nr++] = p->C.idx[e];
    mipeli_clear_vector(&p->C);
    if (mipeli_fix_column(p, j) == 0) return ELI_PIVOT_FAILED;
    for (int32_t q = 0; q < nr; ++q) {
      const int32_t i = rows[q];
      if ((lp->row_flags[i] & BB_ROW_DROPPED) || mipeli_row_length_at_most(p, i, 1) != 1)
        continue;
      const PassResult s = mipeli_process_singleton_row(p, i);
      if (s > PASS_AGAIN) return ELI_PIVOT_FAILED;
      if (s < 0) {
        *p->infeasible = 1;
        return ELI_PIVOT_INFEASIBLE;
      }
    }
    return ELI_PIVOT_FIXED;
  }

  bool free = (l <= -BB_INF || (has_lo && l <= Lp)) && (u >= BB_INF || (has_up && Up <= u)) &&
              Lp + mip->feasTol < Up &&
              (l <= -BB_INF_SUMS || u >= BB_INF_SUMS || u - l > 100 * mip->feasTol);
  // plen stays INT_MAX without a pivot row: a column of a variable-bound
  // row is then left untried.
  if (vub && plen > 2) return ELI_PIVOT_NONE;
  // A column without an equality row to pivot on is tried all the same:
  // until an elimination changes its rows, a later walk of this pass takes
  // it again only when it is implied free.
  p->pflag[j] |= ELI_TRIED;
  if (free && gub_lo && gub_up && c == 3 && ngub == 3) free = false;
  if (free && plen > 2 && lp->col_flags != nullptr && (lp->col_flags[j] & BB_COL_SWITCHED))
    free = false;
  if (free) p->pflag[j] |= ELI_IMPLIED_FREE;
  if (pivot < 0) return ELI_PIVOT_NONE;
  *implied_free = free ? 1 : 0;
  *pivot_row = pivot;
  *pivot_len = plen;
  const double pm = std::fabs(pa);
  return (free || plen == 2) && pm * 1e-8 < mu && M < pm * 1e8 ? ELI_PIVOT_FOUND : ELI_PIVOT_NONE;
}
