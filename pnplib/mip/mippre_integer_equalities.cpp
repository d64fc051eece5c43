// Equality rows over integer columns with integral data, read as sums of
// positive multiples of nonnegative integer variables: divisibility and
// rounding arguments tighten the bounds of one of their columns.
#include <climits>
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/mip/mippre_passes.h"

namespace {

constexpr double kTwo31 = 2147483648.0;

// Classes whose rows the cut and set logic already treat.
bool skipped_class(uint8_t c) {
  switch (c) {
    case 1: case 3: case 4: case 6: case 9: case 14: case 15: case 16: case 22: case 23:
      return true;
    default: return false;
  }
}

int64_t ceil_div(int64_t p, int64_t q) { return p / q + (p % q != 0 ? 1 : 0); }

using Term = MippreEqualityTerm;

// Sets bound `upper` (else lower) of integer column j to v.
void set_int_bound(MipPresolveWork* w, int32_t j, bool upper, int64_t v) {
  BbIpData* ip = w->intdata;
  const int32_t k = ip->col_to_int[j];
  const int32_t nv = static_cast<int32_t>(v);
  if (upper) {
    if (nv == ip->int_upper[k]) return;
    bblpdata_change_int_upper(w->lp, j, ip->int_upper[k], nv);
    ip->int_upper[k] = nv;
    w->col_upper[j] = nv;
  } else {
    if (nv == ip->int_lower[k]) return;
    bblpdata_change_int_lower(w->lp, j, ip->int_lower[k], nv);
    ip->int_lower[k] = nv;
    w->col_lower[j] = nv;
  }
}

// y_t <= ub for term t: a bound on its column.
void bound_y_above(MipPresolveWork* w, const Term& t, int64_t il, int64_t iu, int64_t ub) {
  if (t.complemented) set_int_bound(w, t.col, false, iu - ub);
  else set_int_bound(w, t.col, true, il + ub);
}
void bound_y_below(MipPresolveWork* w, const Term& t, int64_t il, int64_t iu, int64_t lb) {
  if (t.complemented) set_int_bound(w, t.col, true, iu - lb);
  else set_int_bound(w, t.col, false, il + lb);
}

}  // namespace

PassResult mippre_tighten_integer_equalities(MipPresolveWork* work, const MipParamBlock* mip,
                                             double direction, MippreEqualityTerm* terms) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  const LMatrix* rm = lp->row_matrix;
  const double Z = mip->zeroTol, d = direction;
  int changed = 0;
  for (int32_t r = 0; r < lp->nrows; ++r) {
    if (lp->row_sense[r] != BB_SENSE_E || (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)))
      continue;
    if (lp->row_type != nullptr && skipped_class(lp->row_type[r])) continue;
    const double b = work->row_rhs[r];
    if (!(std::fabs(b) < kTwo31)) continue;
    int64_t B = static_cast<int64_t>(std::fabs(b) + 0.5);
    if (std::fabs(static_cast<double>(B) - std::fabs(b)) >= Z) continue;
    if (b * d < 0) B = -B;
    int32_t cnt = 0;
    int64_t mmin = INT64_MAX;
    bool skip = false;
    for (int32_t e = rm->start[r]; e < rm->start[r + 1] && !skip; ++e) {
      const int32_t j = bb_entry_column(rm->index[e]);
      const double a = rm->value[e];
      if (a == 0.0 || work->col_nrows[j] < 0) continue;
      const int32_t k = ip->col_to_int[j];
      if (k < 0 || ip->int_lower[k] == INT_MIN || (ip->int_upper[k] == INT_MAX && a * d < 0) ||
          !(std::fabs(a) < kTwo31)) {
        skip = true;
        break;
      }
      const int64_t A = static_cast<int64_t>(std::fabs(a) + 0.5);
      if (std::fabs(static_cast<double>(A) - std::fabs(a)) > Z) {
        skip = true;
        break;
      }
      if (A == 0) continue;
      const int64_t il = ip->int_lower[k], iu = ip->int_upper[k];
      Term t{j, A, iu - il, a * d < 0};
      int64_t shift = 0;
      if (__builtin_mul_overflow(A, t.complemented ? iu : -il, &shift) ||
          __builtin_add_overflow(B, shift, &B)) {
        skip = true;
        break;
      }
      terms[cnt++] = t;
      mmin = std::min(mmin, A);
    }
    if (skip || cnt <= 1 || mmin <= 1 || B <= 0) continue;
    const int64_t m = mmin;
    const int64_t q0 = B / (m - 1), q1 = ceil_div(B, m);
    auto bounds_of = [&](const Term& t, int64_t* il, int64_t* iu) {
      const int32_t k = ip->col_to_int[t.col];
      *il = ip->int_lower[k];
      *iu = ip->int_upper[k];
    };
    if (q1 == q0 && cnt == 2 && B % m == 0) {
      const int32_t o = terms[0].a != m ? 0 : (terms[1].a != m ? 1 : -1);
      if (o < 0 || B % terms[o].a == 0) continue;
      const Term& to = terms[o];
      const Term& tm = terms[1 - o];
      // The largest y_o that leaves the other term a value in its range:
      // B - t*A_o must be a nonnegative multiple of m. Values of t one
      // period (m) apart share their residue, so m steps down suffice.
      const int64_t tmax = std::min(to.range, B / to.a);
      int64_t best = -1;
      for (int64_t t = tmax, steps = 0; t >= 0 && steps < m; --t, ++steps) {
        const int64_t rest = B - t * to.a;
        if (rest / m > tm.range) break;
        if (rest % m == 0) {
          best = t;
          break;
        }
      }
      if (best >= 0 && best < to.range) {
        int64_t il = 0, iu = 0;
        bounds_of(to, &il, &iu);
        bound_y_above(work, to, il, iu, best);
        changed = 1;
      }
      continue;
    }
    if (!(q0 < q1)) continue;
    int32_t o = -1;
    bool unique = true;
    for (int32_t k = 0; k < cnt; ++k) {
      if (ceil_div(terms[k].a, m) != terms[k].a / (m - 1)) {
        if (o >= 0) unique = false;
        o = k;
      }
    }
    if (o < 0 || !unique) continue;
    const Term& to = terms[o];
    auto representable = [&](int64_t res) { return ceil_div(res, m) <= res / (m - 1); };
    int64_t t = 1;
    const int64_t tcap = std::min<int64_t>(to.range, 1000000);
    while (t < tcap && !representable(B - t * to.a)) ++t;
    t = std::min(t, to.range);
    int64_t upper = -1;
    if (to.range - t < 10000 && t < to.range) {
      int64_t u = to.range;
      while (u > t && !representable(B - u * to.a)) --u;
      if (u < to.range) upper = std::max(u, t);
    }
    int64_t il = 0, iu = 0;
    bounds_of(to, &il, &iu);
    bound_y_below(work, to, il, iu, t);
    if (upper >= 0) bound_y_above(work, to, il, iu, upper);
    changed = 1;
  }
  return pass_changed_if(changed);
}
