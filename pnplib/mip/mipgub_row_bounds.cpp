// Bound tightening of one row against its GUB-strengthened activity: the
// row removed when it cannot be violated, reported when it cannot be
// satisfied, made an equality when it is tight, bounds of its other columns
// tightened and GUB members fixed whose value 1 (or 0) would violate it.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"

namespace {

constexpr double kInf = MIPGUB_HUGE_BOUND;

double min_contrib(const GubRowContext& cx, int32_t g) {
  const double a = gub_signed(cx, cx.min_pos[g]);
  return std::abs(cx.lit_code[cx.min_pos[g]]) == 2 ? a : std::min(a, 0.0);
}
double max_contrib(const GubRowContext& cx, int32_t g) {
  const double a = gub_signed(cx, cx.max_pos[g]);
  return std::abs(cx.lit_code[cx.max_pos[g]]) == 2 ? a : std::max(a, 0.0);
}

// Rounds an implied integer bound as the presolve does.
double round_upper(double ub, double itol, double tol) {
  double k = std::floor(ub + itol);
  if (ub + tol > k + 1) k += 1;
  return k;
}
double round_lower(double lb, double itol, double tol) {
  double k = std::floor(lb + itol);
  if (lb - tol > k) k += 1;
  return k;
}

struct Fixer {
  GubPassState* ps;
  GubRowContext* cx;
  int* changed;
  int* again;
  // Fixes the column at position q: a GUB member's literal to `value`, any
  // other column at the bound it already sits on (at_upper when asked).
  PassResult fix_position(int32_t q, int literal, int value, int at_upper) {
    MipPresolveWork* w = ps->work;
    const int32_t j = cx->row_cols[q];
    const int32_t g = ps->group_of[j] - 1;
    ps->group_of[j] = 0;
    int ok;
    if (literal != 0) ok = mipgub_fix_literal(w, ps->record, ps->counts, j, cx->lit_code[q] < 0, value);
    else ok = mipgub_fix_column(w, ps->record, ps->counts, j, at_upper);
    if (ok == 0) return PASS_OUT_OF_MEMORY;
    ps->fixed_cols[ps->n_fixed++] = j;
    *changed = 1;
    *again = 1;
    // A true member of an exactly-one group: the group's other members are 0.
    if (literal != 0 && value == 1 && g >= 0 && g < cx->ngub && std::abs(cx->lit_code[q]) == 2) {
      for (int32_t p = 0; p < cx->len; ++p) {
        const int32_t c = cx->row_cols[p];
        if (ps->group_of[c] != g + 1 || w->col_nrows[c] < 0) continue;
        ps->group_of[c] = 0;
        if (mipgub_fix_literal(w, ps->record, ps->counts, c, cx->lit_code[p] < 0, 0) == 0)
          return PASS_OUT_OF_MEMORY;
        ps->fixed_cols[ps->n_fixed++] = c;
      }
      cx->min_pos[g] = cx->max_pos[g] = -1;
    }
    return PASS_UNCHANGED;
  }
};

}  // namespace

PassResult mipgub_tighten_row_bounds_by_gubs(GubPassState* ps, GubRowContext* cx, double* slack_min,
                                             double* slack_max, int32_t* nfin_min,
                                             int32_t* nfin_max, int* changed, int* again,
                                             int from_group) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  BbIpData* ip = w->intdata;
  const int32_t r = cx->r, m = lp->nrows;
  const double tol = ps->mip->feasTol, zt = ps->mip->zeroTol, itol = ps->mip->intTol;
  const double tol2 = std::min(tol / 10, 1e-9);
  *again = 0;
  const int32_t s = lp->row_sense[r];
  const int32_t full = cx->ngroups - cx->ngub;
  const bool minf = *nfin_min == full, maxf = *nfin_max == full;
  // Redundant.
  if (from_group == 0 && ((s == BB_SENSE_L && *slack_max >= 0 && maxf) ||
                          (s == BB_SENSE_G && *slack_min <= 0 && minf))) {
    for (int32_t q = 0; q < cx->len; ++q) ps->group_of[cx->row_cols[q]] = 0;
    const int q = mippresl_remove_row(r, w, ps->counts, 0, 0, nullptr, nullptr, nullptr, 0);
    *changed = 1;
    return pass_ends(q) ? as_pass_result(q) : PASS_CHANGED;
  }
  // Infeasible.
  if ((s <= 0 && *slack_max > tol && maxf) || (s >= 0 && *slack_min < -tol && minf))
    return PASS_INFEASIBLE;
  // Tight at its bound: an equality. A row whose whole range lies strictly
  // inside its side is not tight, so the other slack must not pass zero.
  if (minf && maxf && s != BB_SENSE_E &&
      ((s == BB_SENSE_L && *slack_max <= 0 && std::fabs(*slack_min) < tol2) ||
       (s == BB_SENSE_G && *slack_min >= 0 && std::fabs(*slack_max) < tol2))) {
    mipgub_make_equality(w, r);
    *changed = 1;
  }
  Fixer fx{ps, cx, changed, again};
  for (int side = 0; side < 2; ++side) {
    // side 0: the less-or-equal side (minimum activity), 1: the other.
    if (side == 0 && !(s >= 0 && *nfin_min >= full - 1)) continue;
    if (side == 1 && !(s <= 0 && *nfin_max >= full - 1)) continue;
    const bool lo_side = side == 0;
    double& slack = lo_side ? *slack_min : *slack_max;
    double& other = lo_side ? *slack_max : *slack_min;
    int32_t& nfin = lo_side ? *nfin_min : *nfin_max;
    int32_t& nfin_other = lo_side ? *nfin_max : *nfin_min;
    const bool finite = nfin == full;
    for (int32_t g = 0; g < cx->ngub; ++g) {
      const int32_t p = lo_side ? cx->min_pos[g] : cx->max_pos[g];
      if (p >= 0 && cx->group_gub_row[g] < m)
        cx->group_vals[g] = lo_side ? min_contrib(*cx, g) : max_contrib(*cx, g);
    }
    for (int32_t q = 0; q < cx->len; ++q) {
      const int32_t j = cx->row_cols[q];
      const double a = cx->row_vals[q];
      if (w->col_nrows[j] < 0 || ps->group_of[j] == 0 || a == 0.0) continue;
      if (lo_side && std::fabs(a) <= 1e-6) continue;
      const int32_t g = ps->group_of[j] - 1;
      if (g >= cx->ngub) {
        const double l = w->col_lower[j], u = w->col_upper[j];
        // The column's own term on this side: a*l or a*u.
        const bool use_l = lo_side ? a > 0 : a < 0;
        const double bnd = use_l ? l : u;
        const bool bnd_finite = use_l ? bnd > -kInf : bnd < kInf;
        double t;
        if (bnd_finite) {
          if (!finite) continue;
          t = slack + a * bnd;
        } else {
          if (nfin != full - 1) continue;
          t = slack;
        }
        const double implied = t / a;
        // lo side: a > 0 gives an upper bound, a < 0 a lower; the other
        // side the opposite.
        const bool upper = lo_side ? a > 0 : a < 0;
        const int32_t k = ip->col_to_int[j];
        if (upper && implied < u - tol) {
          if (k < 0) {
            if (std::fabs(implied - l) < zt && fx.fix_position(q, 0, 0, 0) == PASS_OUT_OF_MEMORY)
              return PASS_OUT_OF_MEMORY;
            continue;
          }
          if (implied >= 1e8) continue;
          const double nu = round_upper(implied, itol, tol);
          if (nu < l || nu >= u) {
            if (l == u && fx.fix_position(q, 0, 0, 0) == PASS_OUT_OF_MEMORY)
              return PASS_OUT_OF_MEMORY;
            continue;
          }
          // The other side's term moves with the bound.
          const double old_term = a * u;
          bblpdata_change_int_upper(lp, j, ip->int_upper[k], static_cast<int32_t>(nu));
          ip->int_upper[k] = static_cast<int32_t>(nu);
          w->col_upper[j] = nu;
          if (u < kInf) other += old_term;
          else ++nfin_other;
          other -= a * nu;
          *changed = 1;
          if (l == nu && fx.fix_position(q, 0, 0, 0) == PASS_OUT_OF_MEMORY)
            return PASS_OUT_OF_MEMORY;
        } else if (!upper && implied > l + tol) {
          if (k < 0) {
            if (std::fabs(implied - u) < zt && fx.fix_position(q, 0, 0, 1) == PASS_OUT_OF_MEMORY)
              return PASS_OUT_OF_MEMORY;
            continue;
          }
          if (implied <= -1e8) continue;
          const double nl = round_lower(implied, itol, tol);
          if (nl > u || nl <= l) {
            if (l == u && fx.fix_position(q, 0, 0, 1) == PASS_OUT_OF_MEMORY)
              return PASS_OUT_OF_MEMORY;
            continue;
          }
          const double old_term = a * l;
          bblpdata_change_int_lower(lp, j, ip->int_lower[k], static_cast<int32_t>(nl));
          ip->int_lower[k] = static_cast<int32_t>(nl);
          w->col_lower[j] = nl;
          if (l > -kInf) other += old_term;
          else ++nfin_other;
          other -= a * nl;
          *changed = 1;
          if (nl == u && fx.fix_position(q, 0, 0, 1) == PASS_OUT_OF_MEMORY)
            return PASS_OUT_OF_MEMORY;
        } else if (l == u) {
          if (fx.fix_position(q, 0, 0, 1) == PASS_OUT_OF_MEMORY)
            return PASS_OUT_OF_MEMORY;
        }
        continue;
      }
      // A GUB member.
      if (!finite || (from_group != 0 && cx->group_gub_row[g] >= m)) continue;
      if (cx->min_pos[g] < 0) continue;
      const double as = gub_signed(*cx, q);
      const double G = cx->group_vals[g];
      int fix = -1;
      if (lo_side) {
        const double v = std::max(G, 0.0);
        if (as > 0 && (v + slack) / as < 1 - tol) fix = 0;
        else if (as < 0 && (v + slack) / as > tol) fix = 1;
      } else {
        const double v = std::min(G, 0.0);
        if (as < 0 && (v + slack) / as < 1 - tol) fix = 0;
        else if (as > 0 && (v + slack) / as > tol) fix = 1;
      }
      if (fix >= 0 && fx.fix_position(q, 1, fix, 0) == PASS_OUT_OF_MEMORY)
        return PASS_OUT_OF_MEMORY;
    }
    if (s == BB_SENSE_L) break;
  }
  return PASS_UNCHANGED;
}
