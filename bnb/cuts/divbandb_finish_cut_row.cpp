// The cut-row finisher and the counted filing.
#include "bnb/cuts/divbandb_finish_cut_row.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bnb/cuts/divbandb_add_cut.h"
#include "bnb/cuts/divbandb_cut_families.h"
#include "bnb/cuts/divbandb_workspace.h"
#include "bnb/search/bandb_state.h"
#include "clib/base/cutpool.h"
#include "mipbase/bblpdata.h"

namespace {

// Strengthens a candidate cut row in place and, separately, files a row in the cut pool and counts
// it by family. The finisher drops tiny coefficients, puts the row in >= form and sums up D, what
// the row still lacks at its least activity, and S, what it can spare at its largest. D drives
// coefficient tightening and S drives implied bounds, at most one of the two per call, and integer
// rounding comes last. The steps share a running right-hand side b, written back on exit.
constexpr double kZeroCoef = 1e-10;
constexpr double kUnbounded = 1e8;   // ranges and bounds from here on count as unbounded

// What the finisher knows of one entry's variable.
struct Entry {
  bool structural;
  bool integer;
  double lower;  // the column's lower bound (0 for a slack)
  double upper;  // the column's upper bound, or the slack's range
};

// Read-only view of the row, state and workspace that classifies an entry on demand. ncols and
// nrows stay 0 without a state, and the index arithmetic below relies on them.
struct Finisher {
  int32_t n;
  double* a;
  const double* ranges;
  const int32_t* index;
  BnbState* s;
  const CutWorkspace* ws;
  int32_t ncols = 0;
  int32_t nrows = 0;

  // Indices run columns first, then LP rows, then pool cuts. With 10 columns and 4 rows, index 12
  // is row 2 and index 15 is pool cut 1.
  double slack_range(int32_t idx) const {
    if (s == nullptr) return BB_INF;
    if (idx < ncols + nrows) {
      const int32_t r = idx - ncols;
      // An equality row leaves its slack no room, so the range is 0 whatever row_slack_range
      // holds.
      if (s->lp.row_sense[r] == BB_SENSE_E || (s->lp.row_flags[r] & BB_ROW_MAKE_EQUAL) != 0)
        return 0.0;
      return s->row_slack_range != nullptr ? s->row_slack_range[r] : BB_INF;
    }
    return cutpool_get_cut_bound(s->model, idx - ncols - nrows);
  }

  Entry entry(int32_t i) const {
    const int32_t j = index[i];
    Entry e{};
    // Without a state there is no column count to compare with, so each entry is taken as a
    // structural column and none as integer.
    e.structural = s == nullptr || j < ncols;
    if (s != nullptr) {
      const int32_t p = s->ip.col_to_int != nullptr && j < s->ip.map_cap ? s->ip.col_to_int[j] : -1;
      e.integer = p >= 0 || (j < ncols && s->lp.col_flags != nullptr &&
                                      (s->lp.col_flags[j] & BB_COL_IMPLIED_INTEGRAL) != 0);
    }
    if (e.structural) {
      // Workspace bounds take precedence over the state's; with neither, the column is taken as
      // [0, infinity).
      e.lower = ws != nullptr ? ws->lower[j] : (s != nullptr ? s->col_lower[j] : 0.0);
      e.upper = ws != nullptr ? ws->upper[j] : (s != nullptr ? s->col_upper[j] : BB_INF);
    } else {
      e.lower = 0.0;
      e.upper = slack_range(j);
    }
    return e;
  }

  // The binary bounding column j from above and below, with the lower
  // coefficient c; false when j is not such a semicontinuous column.
  bool semicontinuous(int32_t i, double* c) const {
    const int32_t j = index[i];
    if (ws == nullptr || s == nullptr || j >= ncols || ws->lower[j] != 0.0) return false;
    // Links are compared as stored, and 0 or less means no usable link. Both must name the same
    // binary, so that one variable switches the column on and off.
    if (ws->vub_link[j] <= 0 || ws->vub_link[j] != ws->var_bound_link[j]) return false;
    *c = ws->var_bound_coef[j];
    return true;
  }
};

}  // namespace

int divbandb_finish_cut_row(int32_t n, double* a, const double* ranges, double* rhs,
                            const int32_t* index, int32_t sense, double eps, BnbState* s,
                            const CutWorkspace* ws) {
  if (sense == 0) return 0;
  Finisher f{n, a, ranges, index, s, ws};
  if (s != nullptr) {
    f.ncols = s->lp.ncols;
    f.nrows = s->lp.nrows;
  }
  const double zeta = s != nullptr ? s->zero_tol : 1e-10;
  double b = *rhs;
  int changed = 0;

  // 1. Tiny coefficients leave, each with its contribution at the bound the
  // row's direction favours; without a finite such bound it stays.
  double amax = std::fabs(b);
  double amin = 1.0;
  for (int32_t i = 0; i < n; ++i) {
    amax = std::max(amax, std::fabs(a[i]));
    if (a[i] != 0.0) amin = std::min(amin, std::fabs(a[i]));
  }
  // amax includes the right-hand side, so tiny is relative to the whole row but never above 1e-6.
  // With amax = 10, the limit t is 1e-7.
  if (amin < 1e-6 && amin < 1e-8 * amax) {
    const double t = std::min(1e-8 * amax, 1e-6);
    const double sigma = sense > 0 ? 1.0 : -1.0;
    for (int32_t i = 0; i < n; ++i) {
      if (a[i] == 0.0 || !(std::fabs(a[i]) < t)) continue;
      if (ranges != nullptr) {
        // With ranges given, variables start at 0, so the favoured lower bound contributes nothing
        // and b stays. Only the opposite sign needs the finite range.
        if (a[i] * sigma >= 0.0) {
          a[i] = 0.0;
          changed = 1;
        } else if (ranges[i] < BB_INF) {
          b -= a[i] * ranges[i];
          a[i] = 0.0;
          changed = 1;
        }
        continue;
      }
      const Entry e = f.entry(i);
      if (!e.structural) continue;
      // The bound is the one that keeps the shortened row valid. In a <= row, a coefficient 1e-9
      // on a column with lower bound 2 is replaced by taking 2e-9 off b, which no feasible point
      // can violate.
      const double bound = a[i] * sigma >= 0.0 ? e.lower : e.upper;
      if (std::fabs(bound) >= BB_INF) continue;
      b -= a[i] * bound;
      a[i] = 0.0;
      changed = 1;
    }
  }

  // 2. Work on the >= form.
  const bool negated = sense > 0;
  if (negated) {
    for (int32_t i = 0; i < n; ++i) a[i] = -a[i];
    b = -b;
  }

  // Exits after the negation must go through here, or the caller would get the row with its signs
  // flipped and a stale right-hand side.
  auto finish = [&]() {
    if (negated) {
      for (int32_t i = 0; i < n; ++i) a[i] = -a[i];
      b = -b;
    }
    *rhs = b;
    return changed;
  };

  // 3. Continuous part: D = b less the least activity, S = the largest
  // activity less b.
  double D = b;
  double S = -b;
  bool up_unbounded = false;
  bool down_unbounded = false;
  int32_t continuous = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!(std::fabs(a[i]) > kZeroCoef)) continue;
    const Entry e = f.entry(i);
    if (e.integer) continue;
    double r;
    if (ranges != nullptr) {
      r = ranges[i];
    } else if (e.structural) {
      if (e.lower <= -kUnbounded) return finish();
      // An infinite upper bound is kept as it is, so that subtracting the lower bound cannot blur
      // the infinity marker.
      r = e.upper < BB_INF ? e.upper - e.lower : e.upper;
      D -= a[i] * e.lower;
      S += a[i] * e.lower;
    } else {
      r = e.upper;
    }
    ++continuous;
    if (a[i] >= 0.0) {
      S += a[i] * r;
      if (r >= kUnbounded) up_unbounded = true;
    } else if (r < kUnbounded) {
      D += std::fabs(a[i]) * r;
    } else {
      down_unbounded = true;
    }
  }
  // Tightening needs a finite D and implied bounds a finite S. Rounding needs a row without
  // continuous entries, and only those have set these flags so far, so no later step could apply.
  if (up_unbounded && down_unbounded) return finish();

  // 4. Integer part.
  double a_lo = 0.0;
  double a_hi = 0.0;
  double T = 0.0;
  bool first = true;
  for (int32_t i = 0; i < n; ++i) {
    double c = 0.0;
    // A semicontinuous column acts like its binary with coefficient a * c, so it can call for
    // tightening although it is itself continuous.
    if (a[i] > 0.0 && f.semicontinuous(i, &c)) a_hi = std::max(a_hi, a[i] * c);
    if (!(std::fabs(a[i]) > kZeroCoef)) continue;
    const Entry e = f.entry(i);
    if (!e.integer) continue;
    a_lo = first ? std::fabs(a[i]) : std::min(a_lo, std::fabs(a[i]));
    first = false;
    a_hi = std::max(a_hi, std::fabs(a[i]));
    double r;
    double tested;
    if (ranges != nullptr) {
      r = ranges[i];
      tested = r;
    } else if (e.structural) {
      if (e.lower <= -kUnbounded) return finish();
      if (e.lower != 0.0) {
        D -= a[i] * e.lower;
        S += a[i] * e.lower;
      }
      r = e.upper - e.lower;
      tested = e.upper;
    } else {
      r = e.upper;
      tested = r;
    }
    if (a[i] >= 0.0) {
      if (tested < kUnbounded) S += a[i] * r;
      else up_unbounded = true;
    } else if (tested < kUnbounded) {
      D += std::fabs(a[i]) * r;
    } else {
      down_unbounded = true;
    }
    // T is the largest swing a single integer entry can cause. Step 8 has work only where that
    // swing exceeds S.
    T = std::max(T, r * std::fabs(a[i]));
  }

  // 5. Integral coefficients.
  int32_t n_all = 0;
  int32_t n_int = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!(std::fabs(a[i]) > kZeroCoef)) continue;
    ++n_all;
    if (!f.entry(i).integer || a_lo == 0.0) continue;
    // Counts coefficients that are whole multiples of the smallest one. Magnitudes 2, 4, 6 give 1,
    // 2, 3 and all count; with 2 and 3, the 1.5 does not.
    const double q = std::fabs(a[i]) / a_lo;
    if (std::fabs(q - std::round(q)) <= 1e-10) ++n_int;
  }

  // 6-7. Coefficient tightening: no coefficient needs to exceed D.
  const double m_tol = std::max(1e-4, eps);
  const double frac = std::fabs(D - std::trunc(D + 1e-5));
  // When D is practically integral, any excess over it qualifies; otherwise the excess must be
  // more than eps.
  if (D > m_tol && !down_unbounded && (a_hi > D + eps || (frac < zeta && a_hi > D))) {
    const double delta = D - 1e-10;
    for (int32_t i = 0; i < n; ++i) {
      if (a[i] == 0.0) continue;
      double c = 0.0;
      if (f.semicontinuous(i, &c)) {
        if (a[i] * c > delta) {
          // With its binary at 1 the column is at least c, so a coefficient of D / c already
          // contributes the whole D.
          a[i] = D / c;
          changed = 1;
        }
        continue;
      }
      if (!(std::fabs(a[i]) > kZeroCoef)) continue;
      const Entry e = f.entry(i);
      if (!e.integer) continue;
      double l;
      double r;
      if (ranges != nullptr) {
        l = 0.0;
        r = ranges[i];
      } else if (e.structural) {
        l = e.lower;
        r = e.upper - e.lower;
      } else {
        l = 0.0;
        r = e.upper;
      }
      if (!(r > 0.0) || !(std::fabs(a[i]) > delta)) continue;
      double na = a[i] < 0.0 ? -D : D;
      if (std::fabs(na) < eps / 100.0) na = 0.0;
      // b moves with the coefficient so that D stays the same, which lets one D serve the whole
      // loop. Take -5x + 4y >= -2 with x, y binary: D = -2 + 5 = 3, x gets -3 and b becomes 0,
      // then y gets 3, leaving -3x + 3y >= 0.
      b -= (a[i] - na) * l;
      if (a[i] < 0.0) b -= (a[i] - na) * r;
      a[i] = na;
      changed = 1;
    }
  } else if (S > eps && S + eps < T && !up_unbounded && s != nullptr) {
    // 8. Implied bounds: a column whose full range would leave the row no
    // room is bounded, or must sit at a bound and leaves the row.
    const double Sp = S + (std::fabs(S) + 1.0) * eps;
    for (int32_t i = 0; i < n; ++i) {
      if (a[i] == 0.0) continue;
      const int32_t j = index[i];
      // Bounds are recorded for columns only, so slacks are passed over.
      if (j >= f.ncols) continue;
      double c = 0.0;
      if (f.semicontinuous(i, &c) && -a[i] * c > Sp) continue;
      const Entry e = f.entry(i);
      if (!e.integer) continue;
      const double l = e.lower;
      double r;
      if (ranges != nullptr) {
        r = ranges[i];
        if (r >= BB_INF_SUMS && e.upper <= BB_INF_SUMS) continue;
      } else {
        r = e.upper - e.lower;
      }
      if (!(r > 0.0) || !(std::fabs(a[i]) * r > Sp)) continue;
      if (a[i] >= 0.0 && a[i] <= Sp) {
        const double L = l + std::trunc(r + eps - Sp / a[i]);
        // Lower bounds are recorded under -1 - j and upper bounds under j, which keeps the two
        // apart even for column 0.
        if (s->cuts.bounds != nullptr) divbandb_record_bound(s->cuts.bounds, -1 - j, L);
      } else if (a[i] > Sp) {
        if (s->cuts.bounds != nullptr) divbandb_record_bound(s->cuts.bounds, -1 - j, l + r);
        // One unit below its upper bound already costs more than Sp, so the column must sit there
        // and its term becomes a constant. Since b takes up that constant, S still holds for the
        // entries that follow.
        b -= a[i] * (ranges != nullptr ? r : e.upper);
        a[i] = 0.0;
      } else if (-a[i] <= Sp) {
        // The column can rise only until S is used up. With a = -3 and S = 7, q is 2, so the upper
        // bound is l + 2. A step that does not fit 32 bits is not recorded.
        const double q = std::trunc(eps - Sp / a[i]);
        if (std::fabs(q) < 2147483647.0 && s->cuts.bounds != nullptr)
          divbandb_record_bound(s->cuts.bounds, j, l + q);
      } else {
        if (s->cuts.bounds != nullptr) divbandb_record_bound(s->cuts.bounds, j, l);
        b -= a[i] * (ranges != nullptr ? 0.0 : l);
        a[i] = 0.0;
      }
    }
  }

  // 9. Integer rounding of an all-integer row.
  if (n_int >= 1 && n_int == n_all && continuous == 0 && changed == 0 && a_lo > 0.0) {
    const double v = b / a_lo;
    // A quotient already integral within eps gains nothing from rounding, and the row is left
    // undivided.
    if (std::fabs(std::trunc(eps + std::fabs(v)) - std::fabs(v)) > eps) {
      b = v;
      for (int32_t i = 0; i < n; ++i)
        if (std::fabs(a[i]) > kZeroCoef) a[i] /= a_lo;
      // Both branches round up, as the >= form allows. 2x + 4y >= 5 gives 2.5 and becomes x + 2y
      // >= 3, while -2.5 becomes -2.
      b = b >= 0.0 ? std::trunc(1.0 - eps + b) : std::max(b, std::trunc(b - eps));
      changed = 1;
    }
  }
  return finish();
}

int divbandb_add_counted_cut(BnbState* state, int32_t limit, int32_t sense, double rhs,
                             int32_t nnz, const int32_t* index, const double* value,
                             int32_t* count, double* row_rhs, const char* tag,
                             CutFamilyCounts* counts) {
  const int r = divbandb_add_cut(state, limit, sense, state->zero_tol, rhs, nnz, index, value,
                                 count, 0, row_rhs, 0, tag);
  // Only a result of 1 is counted; other results go back unchanged, and a missing tag or counts
  // table just skips the counting.
  if (r != 1 || tag == nullptr || counts == nullptr) return r;
  const CutFamilyRow* f = divbandb_cut_family_by_tag(tag);
  // An unknown tag, or a family whose counter is negative, leaves the totals alone.
  if (f != nullptr && f->counter >= 0) ++counts->count[f->counter];
  return r;
}
