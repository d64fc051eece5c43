// Coefficients of a row rewritten against its GUB groups: an exactly-one
// group with one coefficient for all its members leaves the row for its
// constant, members are lifted or lowered to the largest value that cuts
// off no 0-1 point (at most one member is true), and the row's other
// integer columns get the classic reduction against the rest of the row.
#include <algorithm>
#include <cmath>

#include "clib/base/bnbsolve_params.h"
#include "mipbase/bblpdata.h"
#include "pnplib/mip/mipgub.h"

namespace {

constexpr double kInf = MIPGUB_HUGE_BOUND;

struct Tightener {
  GubPassState* ps;
  GubRowContext* cx;
  double zt;
  bool guard(double c) const { return std::fabs(c) <= zt || std::fabs(c) >= 1e-6; }
  // Stores the signed coefficient t at position q; returns the change of
  // the right-hand side it brings (complemented members move the constant).
  double set_signed(int32_t q, double t) {
    const double old_raw = cx->row_vals[q];
    const double raw = cx->lit_code[q] < 0 ? -t : t;
    cx->row_vals[q] = raw;
    mipgub_set_coefficient(ps->work, ps->counts, cx->r, cx->row_slot[q], raw);
    if (raw == 0.0) cx->dropped = 1;
    return cx->lit_code[q] < 0 ? raw - old_raw : 0.0;
  }
  double min_contrib(int32_t g) const {
    const double a = gub_signed(*cx, cx->min_pos[g]);
    return std::abs(cx->lit_code[cx->min_pos[g]]) == 2 ? a : std::min(a, 0.0);
  }
  double max_contrib(int32_t g) const {
    const double a = gub_signed(*cx, cx->max_pos[g]);
    return std::abs(cx->lit_code[cx->max_pos[g]]) == 2 ? a : std::max(a, 0.0);
  }

  // The members of group g: from the listed run (list != null) or a scan.
  template <class F>
  void members(int32_t g, const std::vector<int32_t>* list, F f) {
    if (list != nullptr) {
      for (int32_t q : *list)
        if (ps->group_of[cx->row_cols[q]] == g + 1) f(q);
      return;
    }
    for (int32_t q = 0; q < cx->len; ++q)
      if (ps->group_of[cx->row_cols[q]] == g + 1) f(q);
  }

  // Returns true when the routine is to stop after this group.
  bool group(int32_t g, int shift_ok, const std::vector<int32_t>* list) {
    MipPresolveWork* w = ps->work;
    BbLpData* lp = w->lp;
    const int32_t r = cx->r, s = lp->row_sense[r];
    if (cx->min_pos[g] < 0 || cx->max_pos[g] < 0) return false;
    const int32_t full = gub_full(*cx);
    // Shift of an exactly-one group whose members share one coefficient.
    if (std::abs(cx->lit_code[cx->max_pos[g]]) == 2 && ps->level_flag == 1 && shift_ok == 1) {
      const double wv = gub_signed(*cx, cx->max_pos[g]);
      if (wv == gub_signed(*cx, cx->min_pos[g]) && wv != 0.0) {
        double drhs = -wv;
        members(g, list, [&](int32_t q) { drhs += set_signed(q, 0.0); });
        w->row_rhs[r] += drhs;
        cx->changed = 1;
        cx->dropped = 1;
        return true;
      }
    }
    if (s == BB_SENSE_E) return false;
    bool any = false;
    double drhs = 0.0;
    if (s == BB_SENSE_L && cx->nfin_max == full) {
      const double smax = cx->slack_max + max_contrib(g);
      double P = std::max(smax, 0.0), N = std::min(smax, 0.0);
      if (std::fabs(P) < zt) P = 0.0;
      if (std::fabs(N) < zt) N = 0.0;
      members(g, list, [&](int32_t q) {
        const double a = gub_signed(*cx, q);
        if (a >= 0 || a >= smax) {
          if (a > 0 && P > 0 && a < 0.95 * P) drhs += set_signed(q, P), any = true;
        } else if (std::fabs(N) < 0.95 * std::fabs(a)) {
          const double t = std::fabs(N) >= zt ? N : 0.0;
          if (guard(t)) drhs += set_signed(q, t), any = true;
        }
      });
    } else if (s == BB_SENSE_G && cx->nfin_min == full) {
      const double smin = cx->slack_min + min_contrib(g);
      double P = std::max(smin, 0.0), N = std::min(smin, 0.0);
      if (std::fabs(P) < zt) P = 0.0;
      if (std::fabs(N) < zt) N = 0.0;
      members(g, list, [&](int32_t q) {
        const double a = gub_signed(*cx, q);
        if (a == 0.0) return;
        if (a <= 0 || a <= smin) {
          if (a < 0 && N < 0 && a > 0.95 * N) drhs += set_signed(q, N), any = true;
        } else if (P < 0.95 * a) {
          const double t = std::fabs(P) >= zt ? P : 0.0;
          if (guard(t)) drhs += set_signed(q, t), any = true;
        }
      });
    }
    if (!any) return false;
    // The slacks speak of the old coefficients: the row is analysed afresh.
    w->row_rhs[r] += drhs;
    cx->changed = 1;
    return true;
  }

  void single(int32_t g) {
    MipPresolveWork* w = ps->work;
    BbLpData* lp = w->lp;
    const int32_t r = cx->r, s = lp->row_sense[r];
    const int32_t p = cx->max_pos[g];
    if (p < 0) return;
    const int32_t j = cx->row_cols[p];
    const double a = cx->row_vals[p];
    if (a == 0.0 || cx->lit_code[p] == 4 || w->col_nrows[j] <= 0) return;
    const double l = w->col_lower[j], u = w->col_upper[j];
    const bool lf = l > -kInf, uf = u < kInf;
    double tmin = cx->slack_min, tmax = cx->slack_max;
    int32_t fmin = cx->nfin_min, fmax = cx->nfin_max;
    if (a > 0) {
      if (lf) tmin += a * l, --fmin;
      if (uf) tmax += a * u, --fmax;
    } else {
      if (uf) tmin += a * u, --fmin;
      if (lf) tmax += a * l, --fmax;
    }
    const int32_t full = gub_full(*cx);
    double na = a, bnd = 0.0;
    if (s == BB_SENSE_L && fmax == full - 1 && (lf || uf)) {
      double D1 = 0.0, D2 = 0.0;
      if (lf) {
        D1 = std::min(tmax - a * l, 0.0);
        if (-D1 < zt) D1 = 0.0;
      }
      if (uf) {
        D2 = std::max(a * u - tmax, 0.0);
        if (D2 < zt) D2 = 0.0;
      }
      if (a < 0 && lf && D1 > 0.95 * a) {
        if (guard(D1)) na = D1, bnd = l;
      } else if (a > 0 && uf && D2 < 0.95 * a) {
        if (guard(D2)) na = D2, bnd = u;
      }
    } else if (s == BB_SENSE_G && fmin == full - 1 && (lf || uf)) {
      double D1 = 0.0, D2 = 0.0;
      if (lf) {
        D1 = std::max(tmin - a * l, 0.0);
        if (std::fabs(D1) < zt) D1 = 0.0;
      }
      if (uf) {
        D2 = std::min(a * u - tmin, 0.0);
        if (std::fabs(D2) < zt) D2 = 0.0;
      }
      if (a > 0 && lf && D1 < 0.95 * a) {
        if (guard(D1)) na = D1, bnd = l;
      } else if (a < 0 && uf && std::fabs(D2) < 0.95 * std::fabs(a)) {
        if (guard(D2)) na = D2, bnd = u;
      }
    }
    if (na == a) return;
    w->row_rhs[r] += (na - a) * bnd;
    cx->row_vals[p] = na;
    mipgub_set_coefficient(w, ps->counts, r, cx->row_slot[p], na);
    if (na == 0.0) cx->dropped = 1;
    cx->max_pos[g] = -1 - p;
    cx->changed = 1;
  }

  void run(int shift_ok, const std::vector<int32_t>* list) {
    bool stop = false;
    for (int32_t g = 0; g < cx->ngub && !stop; ++g) stop = group(g, shift_ok, list);
    if (!stop)
      for (int32_t g = cx->ngub; g < cx->ngroups; ++g) single(g);
    if (cx->changed != 0) mipgub_refresh_row(ps->work, cx->r);
  }
};

}  // namespace

void mipgub_tighten_gub_coefficients_listed(GubPassState* ps, GubRowContext* cx) {
  Tightener t{ps, cx, ps->mip->zeroTol};
  t.run(1, &cx->group_order);
}

void mipgub_tighten_gub_coefficients(GubPassState* ps, GubRowContext* cx, int shift_ok) {
  if (cx->ngub > 100 && cx->len > 100) return;
  Tightener t{ps, cx, ps->mip->zeroTol};
  t.run(shift_ok, nullptr);
}
