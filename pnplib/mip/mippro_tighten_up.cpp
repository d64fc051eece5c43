// Coefficient strengthening while the copy holds the up side of a probe:
// rows that x_j = L+1 leaves slack get j's coefficient (and the switched
// partner's) moved so that they are tight there and unchanged at x_j = L.
// Every integer point stays feasible.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/bnbsolve_params.h"
#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/mip/mippro.h"

namespace {

// smin and smax are the right-hand side less the smallest and largest activity of the other
// columns; w and y count the finite terms in each. Since x still includes the removed column, y ==
// x - 2 in a <= row says that only that column and the slack are absent, so the others have a
// finite maximum.
struct WithoutTerm {
  double smin, smax;
  int32_t w, y, x;
};

// The row's sums without column c's terms at bounds [l, u]; x is the row's
// term count with c.
WithoutTerm without_term(const MipPresolveWork* work, int32_t r, int32_t c, double a, double l,
                         bool lf, double u, bool uf) {
  const BbTerms rest = mippresl_row_rest(work, r, c, a, BbBound{l, u, lf, uf});
  return WithoutTerm{rest.minus_min, rest.minus_max, rest.min_finite, rest.max_finite,
                     work->lp->row_nnz[r]};
}

// Too small a change is none; a tiny result is zero or refused.
int accept(double a, double* a_new, const MipParamBlock* params) {
  const double t = std::max(params->feasTol, 1e-6);
  // Comparing magnitudes is enough because the candidates passed in are clipped at zero and never
  // change sign. For a = -5 and t = 1e-6 the change must exceed 6e-4.
  if (std::fabs(std::fabs(*a_new) - std::fabs(a)) <= 100.0 * t * (1.0 + std::fabs(a))) return 0;
  if (std::fabs(*a_new) < params->zeroTol) *a_new = 0.0;
  // An exact zero passes, as the entry can then be taken out of the row, while a tiny nonzero
  // coefficient would stay in the matrix.
  if (*a_new != 0.0 && std::fabs(*a_new) < 1000.0 * params->zeroTol) return 0;
  return 1;
}

void recompute(MipPresolveWork* work, int32_t r) {
  const BbIpData* ip = work->intdata;
  bblpdata_recompute_row(work->lp, work->row_rhs, work->col_lower, work->col_upper,
                         ip->col_to_int, ip->int_lower, ip->int_upper, r, work->col_nrows);
}

// Writes coefficient v of column c in row r into both copies (live entries).
void write_coefficient(BbLpData* lp, int32_t r, int32_t c, double v) {
  // The row-wise and column-wise copies must agree, so both are written. A zero leaves the entry
  // in its place as a dead one, which lets callers go on walking the same column by position.
  LMatrix* rm = lp->row_matrix;
  LMatrix* cm = lp->col_matrix;
  for (int32_t e = rm->start[r]; e < rm->start[r + 1]; ++e)
    if (bb_entry_column(rm->index[e]) == c && bb_nonzero(rm->value[e])) {
      rm->value[e] = v;
      break;
    }
  for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e)
    if (cm->index[e] == r && bb_nonzero(cm->value[e])) {
      cm->value[e] = v;
      break;
    }
}

// Stores row r's sums as `rest` plus column c's term v at [l, u]; a zero v
// takes the entry out of the row and the counts.
void store_row(MipPresolveWork* work, PresolveCounts* counts, int32_t* change_flags, int32_t r,
               int32_t c, const WithoutTerm& rest, double shift, double v, double l, bool lf,
               double u, bool uf) {
  BbLpData* lp = work->lp;
  lp->rhs_minus_min[r] = rest.smin + shift;
  lp->rhs_minus_max[r] = rest.smax + shift;
  lp->min_finite[r] = rest.w;
  lp->max_finite[r] = rest.y;
  // The row is first stored without c, and a nonzero v then joins as a new term at its current
  // bounds.
  lp->row_nnz[r] = rest.x - 1;
  if (v != 0.0) {
    mippresl_add_activity_term(lp, r, v, l, u, lf ? 1 : 0, uf ? 1 : 0);
  } else {
    --counts->nonzeros;
    const int32_t slack = lp->row_sense[r] == BB_SENSE_E ? 0 : 1;
    // row_nnz has already dropped here, so the flag means that at most one column is left besides
    // the slack. The column test below reads its count before the decrement: fewer than 3 leaves
    // at most one row.
    if (lp->row_nnz[r] - slack <= 1) *change_flags |= PROBE_ROW_SHRANK;
    if (work->col_nrows[c] < 3) *change_flags |= PROBE_COLUMN_SHRANK;
    --work->col_nrows[c];
  }
  write_coefficient(lp, r, c, v);
}

// probe_selects_column reads this mark and picks a finished column again when lifting or a high
// apply level can use it.
void mark_reducible(MipPresolveWork* work, int32_t j) {
  if (work->col_probe != nullptr) work->col_probe[PROBE_STATE_BYTES * j] |= PROBE_REDUCIBLE;
}

}  // namespace

// t.smax - la is the room that x_j = L leaves the row with the other terms at their maximum; if it
// exceeds a, x_j = L+1 still leaves slack, and the room itself becomes the coefficient. For y - 5x
// <= 0 with y <= 3 and x binary, smax = -3 and the row becomes y - 3x <= 0. The >= rows mirror
// this, and equalities are left alone. *a_new counts only after a nonzero return.
int probe_strengthen_coefficient(const MipPresolveWork* work, const MipParamBlock* params,
                                 int32_t r, int32_t j, double a, int32_t U, int32_t L, int32_t L1,
                                 int u_finite, double* a_new, double* smax_o, double* smin_o,
                                 int32_t* y_o, int32_t* w_o, int32_t* x) {
  const BbLpData* lp = work->lp;
  const WithoutTerm t = without_term(work, r, j, a, static_cast<double>(L1), true,
                                     static_cast<double>(U), u_finite != 0);
  *smax_o = t.smax;
  *smin_o = t.smin;
  *y_o = t.y;
  *w_o = t.w;
  *x = t.x;
  *a_new = a;
  const double la = static_cast<double>(L) * a;
  // The difference is taken in 64 bits because integer bounds at the ends of their range would
  // overflow 32.
  const bool unit_range = static_cast<int64_t>(U) - static_cast<int64_t>(L) == 1;
  bool found = false;
  if (lp->row_sense[r] == BB_SENSE_L) {
    if (t.y == t.x - 2 && t.smax - la > a) {
      // A larger positive coefficient would cut off points at x_j = L+2 and beyond, hence the unit
      // range. A negative one needs no such limit, as it stays at or below zero and a larger x_j
      // only loosens the row.
      if (a >= 0 && unit_range) {
        *a_new = std::max(a, t.smax - la);
        found = true;
      } else if (a < 0) {
        *a_new = std::min(0.0, t.smax - la);
        found = true;
      }
    }
  } else if (lp->row_sense[r] == BB_SENSE_G) {
    if (t.w == t.x - 2 && t.smin - la < a) {
      if (a <= 0 && unit_range) {
        *a_new = std::min(a, t.smin - la);
        found = true;
      } else if (a > 0) {
        *a_new = std::max(0.0, t.smin - la);
        found = true;
      }
    }
  }
  if (!found) return 0;
  return accept(a, a_new, params);
}

// Returns 2 when a row was rewritten, else 0. With apply 0 the first improvement found, in a row
// of the partner or of j, marks j and ends the search. The copy must hold j at a lower bound of
// L+1.
int probe_tighten_rows_of_column(int32_t j, int32_t L, int32_t U, MipPresolveWork* work,
                                 const MipParamBlock* params, PresolveCounts* counts,
                                 int32_t* change_flags, int apply, int32_t partner,
                                 int32_t pair) {
  BbLpData* lp = work->lp;
  const LMatrix* cm = lp->col_matrix;
  int result = 0;
  auto readable = [&](int32_t r) {
    return (lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) == 0;
  };

  // The partner that the up side switched on.
  const SemicontList* sc = work->semicont;
  if (partner >= 0 && work->col_nrows[partner] >= 0 && sc != nullptr && pair >= 0 &&
      pair < sc->count && work->col_lower[partner] > sc->pairs[pair].ratio - params->zeroTol) {
    const SemicontPair& sp = sc->pairs[pair];
    for (int32_t e = cm->start[partner]; e < cm->start[partner + 1]; ++e) {
      const int32_t r = cm->index[e];
      const double a = cm->value[e];
      const int32_t sense = lp->row_sense[r];
      if (r == sp.lower_row || r == sp.upper_row || !bb_nonzero(a) || !readable(r)) continue;
      if (sense != BB_SENSE_L && sense != BB_SENSE_G) continue;
      if ((lp->row_flags[r] & (BB_ROW_STALE | BB_ROW_DOUBTFUL)) != 0) recompute(work, r);
      const double l = work->col_lower[partner], u = work->col_upper[partner];
      const bool uf = u < BB_INF_SUMS;
      // The candidates divide by l, and the argument below needs the partner to be positive when
      // switched on.
      if (!(l > 0)) continue;
      const WithoutTerm t = without_term(work, r, partner, a, l, true, u, uf);
      double cand = a;
      bool found = false;
      // The right-hand side stays, so the row is unchanged where the partner is 0. At l the new
      // coefficient makes the row just tight, and above l it loosens. For z - 10y <= 0 with z <= 4
      // and l = 2, smax = -4 and the coefficient goes from -10 to -2.
      if (sense == BB_SENSE_L && t.y == t.x - 2 && a < 0 && t.smax <= 0 && a < t.smax / l) {
        cand = std::min(t.smax / l, 0.0);
        found = true;
      } else if (sense == BB_SENSE_G && t.w == t.x - 2 && a > 0 && t.smin >= 0 &&
                 t.smin / l < a) {
        cand = std::max(t.smin / l, 0.0);
        found = true;
      }
      if (!found || accept(a, &cand, params) == 0) continue;
      if (apply == 0) {
        mark_reducible(work, j);
        return 0;
      }
      store_row(work, counts, change_flags, r, partner, t, 0.0, cand, l, true, u, uf);
      result = 2;
    }
  }

  // j itself.
  if (work->col_nrows[j] < 0) return result;
  const bool uf = U < BB_INT_UP_INFINITE;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    const int32_t r = cm->index[e];
    const double a = cm->value[e];
    if (!bb_nonzero(a) || !readable(r)) continue;
    if ((lp->row_flags[r] & BB_ROW_STALE) != 0) recompute(work, r);
    double a_new = a, smax = 0, smin = 0;
    int32_t y = 0, w = 0, x = 0;
    int ok = probe_strengthen_coefficient(work, params, r, j, a, U, L, L + 1, uf ? 1 : 0, &a_new,
                                          &smax, &smin, &y, &w, &x);
    if (lp->row_type[r] == RC_KNAP_ONE && (lp->row_flags[r] & BB_ROW_DOUBTFUL) != 0 &&
        (lp->row_flags[r] & BB_ROW_INTEGRAL) == 0) {
      // The test runs again whatever it said before, so the sums handed to store_row are the
      // rebuilt ones too.
      recompute(work, r);
      ok = probe_strengthen_coefficient(work, params, r, j, a, U, L, L + 1, uf ? 1 : 0, &a_new,
                                        &smax, &smin, &y, &w, &x);
    }
    if (ok == 0) continue;
    if (apply == 0) {
      mark_reducible(work, j);
      return 0;
    }
    // This keeps the row as it was at x_j = L: with L = 2 and a going from -5 to -3, the term
    // there changes from -10 to -6 and the right-hand side rises by 4.
    const double shift = (a_new - a) * static_cast<double>(L);
    work->row_rhs[r] += shift;
    const WithoutTerm rest{smin, smax, w, y, x};
    store_row(work, counts, change_flags, r, j, rest, shift, a_new, static_cast<double>(L + 1),
              true, static_cast<double>(U), uf);
    switch (lp->row_type[r]) {
      case RC_GLB: case RC_GLB_REV: case RC_IKNAP: case RC_BOTH_SIGNS:
        lp->row_type[r] = RC_KNAP;
        break;
      case RC_GUB: case RC_GUB_REV: case RC_PLANTLOC:
        // No longer a set row: left for the next classification.
        lp->row_type[r] = RC_UNCLASSIFIED;
        break;
      default:
        break;
    }
    result = 2;
  }
  return result;
}
