// Implied column bounds during a probe side, from the incremental row sums,
// and their confirmation from sums recomputed from scratch.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_record.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/mip/mippro.h"

namespace {

// Both markers are negative, so the r < 0 test in recompute_row turns them away before any array
// is indexed.
constexpr int32_t kNoRow = -2;
constexpr int32_t kObjectiveRow = -1;
// Bounds must improve by more than this to be reported.
constexpr double kImprovement = 1e-6;
constexpr double kTinyTerm = 1e-6;
constexpr double kEqualSums = 1e-10;
constexpr double kDriftMark = 1e-9;
constexpr double kDriftClear = 1e-14;
constexpr double kCostZero = 1e-10;

// The flag is tested first so that stale_rows counts rows, not calls: marking the same row twice
// raises it once.
void mark_stale(BbLpData* lp, int32_t r) {
  if ((lp->row_flags[r] & BB_ROW_STALE) == 0) {
    lp->row_flags[r] |= BB_ROW_STALE;
    ++lp->stale_rows;
  }
}

// Compares two values of the same bound. A gap of 1e-8 marks the row stale, a gap below 1e-14
// clears its doubtful flag, and anything between the two marks leaves the flags as they were.
void drift_check(BbLpData* lp, int32_t r, double fresh, double stored) {
  const double d = std::fabs(fresh - stored);
  if (d > kDriftMark)
    mark_stale(lp, r);
  else if (d < kDriftClear)
    lp->row_flags[r] &= static_cast<int16_t>(~BB_ROW_DOUBTFUL);
}

// Candidates for c from fresh sums of row r without c.
struct Fresh {
  // While this stays false the other fields mean nothing, and the caller keeps the bound it
  // already has.
  bool done = false;
  bool lower_valid = false, upper_valid = false;
  double lower = 0.0, upper = 0.0;
};

Fresh recompute_row(MipPresolveWork* work, const double* lower, const double* upper, int32_t c,
                    int32_t r) {
  Fresh f;
  BbLpData* lp = work->lp;
  // The objective is never recorded as an implying row by this copy's
  // probing, and unknown rows are not read.
  if (r < 0 || r == kObjectiveRow) return f;
  // Rows whose stored sums are trusted are not summed again, so a bound taken from them stands as
  // it is.
  if (bblpdata_trusted_row(lp, r, BB_TRUST_IMPLIED)) return f;
  const BbIpData* ip = work->intdata;
  int32_t terms = 0, maxf = 0, minf = 0;
  double smax = 0.0, smin = 0.0, a = 0.0;
  // Passing c leaves its own term out of the sums and counts, and its coefficient comes back in a.
  bblpdata_row_activity_sums(lp, work->row_rhs, lower, upper, ip->col_to_int, ip->int_lower,
                             ip->int_upper, r, work->col_nrows, c, &terms, &maxf, &minf, &smax,
                             &smin, &a);
  if (!bb_nonzero(a)) return f;
  f.done = true;
  // A side is usable only if every remaining term is finite on it; one infinite term makes that
  // quotient meaningless.
  const bool min_all = minf == terms, max_all = maxf == terms;
  // Dividing by a negative coefficient swaps the sides. With smin = 6, a = 2 gives an upper bound
  // of 3, while a = -2 gives a lower bound of -3.
  if (a > 0) {
    f.upper_valid = min_all;
    f.upper = smin / a;
    f.lower_valid = max_all;
    f.lower = smax / a;
  } else {
    f.lower_valid = min_all;
    f.lower = smin / a;
    f.upper_valid = max_all;
    f.upper = smax / a;
  }
  return f;
}

}  // namespace

// On return a flag of 1 means a bound better than l or u was found, not merely that a finite bound
// exists. The row and coefficient outputs have meaning only for a side whose flag is 1, since the
// final reset leaves the coefficient untouched.
void probe_column_implied_bounds(int32_t c, MipPresolveWork* work, const double* lower,
                                 const double* upper, const double* row_rhs,
                                 const int32_t* row_status, int lf, int uf, double l, double u,
                                 int* lower_flag, int* upper_flag, double* implied_lower,
                                 double* implied_upper, double feas_tol, double* lower_coef,
                                 double* upper_coef, int32_t* lower_row, int32_t* upper_row) {
  BbLpData* lp = work->lp;
  const BbIpData* ip = work->intdata;
  const LMatrix* cm = lp->col_matrix;
  const BbBounds bounds{lower, upper, ip->col_to_int, ip->int_lower, ip->int_upper};
  *implied_lower = l;
  *implied_upper = u;
  *lower_flag = lf;
  *upper_flag = uf;
  *lower_row = kNoRow;
  *upper_row = kNoRow;
  *lower_coef = 0.0;
  *upper_coef = 0.0;
  // The threshold stays between 1e-7 and 1e-5: a feas_tol of 1e-9 gives 1e-7, and one of 1e-3
  // gives 1e-5.
  const double thr = 10.0 * std::min(std::max(feas_tol, 1e-8), 1e-6);
  int32_t loose_rows = 0;
  for (int32_t e = cm->start[c]; e < cm->start[c + 1]; ++e) {
    const double a = cm->value[e];
    // A live entry skipped here is still in col_nrows but not in loose_rows, which blocks the cost
    // step after the loop.
    if (!(std::fabs(a) > thr)) continue;
    const int32_t r = cm->index[e];
    if ((lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) != 0) continue;
    // This has to come before the sums and counts are read below, because a stale row's stored
    // values may have drifted.
    if ((lp->row_flags[r] & BB_ROW_STALE) != 0)
      bblpdata_recompute_row(lp, row_rhs, lower, upper, ip->col_to_int, ip->int_lower,
                             ip->int_upper, r, work->col_nrows);
    const int32_t x = lp->row_nnz[r], w = lp->min_finite[r], y = lp->max_finite[r];
    const double smin = lp->rhs_minus_min[r], smax = lp->rhs_minus_max[r];
    const int32_t sense = lp->row_sense[r];
    bool loose = false;
    // An L row is loose when its largest activity stays below the right side by more than thr,
    // with max_finite exactly one short of row_nnz. Equal sums mean the activity cannot vary,
    // which also counts. G rows mirror this with the smallest activity.
    if (sense == BB_SENSE_L)
      loose = y == x - 1 && ((w == x && std::fabs(smin - smax) < kEqualSums) || smax > thr);
    else if (sense == BB_SENSE_G)
      loose = w == x - 1 && ((y == x && std::fabs(smin - smax) < kEqualSums) || smin < -thr);
    // A doubtful row counts as loose only if its type is trusted; otherwise it goes on to be tried
    // as a source of bounds.
    if (loose && ((lp->row_flags[r] & BB_ROW_DOUBTFUL) == 0 ||
                  bblpdata_trusted_row(lp, r, BB_TRUST_IMPLIED))) {
      ++loose_rows;
      continue;
    }
    const int32_t st = row_status[r];
    if (!(st == -1 || st >= 1 || lp->row_type[r] == RC_SWITCH)) continue;
    // The sums and counts of the other terms. Past a huge term of c they are
    // summed afresh, which the structured rows whose sums are trusted as
    // they stand are not: those give no bound then.
    const BbBound own{l, u, lf != 0, uf != 0};
    if (mippresl_huge_term(a, own) && bblpdata_trusted_row(lp, r, BB_TRUST_IMPLIED)) continue;
    const BbTerms rest = mippresl_row_rest(lp, bounds, work->row_rhs, work->col_nrows, r, c, a,
                                           own);
    const bool have_min = rest.min_finite == rest.terms, have_max = rest.max_finite == rest.terms;
    bool up_ok = false, lo_ok = false;
    double up_cand = 0.0, lo_cand = 0.0;
    // The row's sense is not consulted here; the finite counts alone decide which side yields a
    // candidate.
    if (a > 0) {
      up_ok = have_min;
      up_cand = rest.minus_min / a;
      lo_ok = have_max;
      lo_cand = rest.minus_max / a;
    } else {
      lo_ok = have_min;
      lo_cand = rest.minus_min / a;
      up_ok = have_max;
      up_cand = rest.minus_max / a;
    }
    // With a coefficient below 1e-6, a nonzero candidate is taken only if the term it produces
    // reaches 1e-6. For a = 5e-7, a candidate of 1 is refused and one of 4 is accepted.
    auto usable = [&](double cand) {
      return cand == 0.0 || std::fabs(a) >= kTinyTerm || std::fabs(a * cand) >= kTinyTerm;
    };
    // The test is strict, so the first of several equal rows is the one recorded. It ignores the
    // flag, so without a finite bound u must hold a value that real candidates can beat.
    if (up_ok && up_cand < *implied_upper && usable(up_cand)) {
      *implied_upper = up_cand;
      *upper_row = r;
      *upper_coef = a;
      *upper_flag = 1;
    }
    if (lo_ok && lo_cand > *implied_lower && usable(lo_cand)) {
      *implied_lower = lo_cand;
      *lower_row = r;
      *lower_coef = a;
      *lower_flag = 1;
    }
  }
  // Every row has stopped restricting c: its cheapest bound is as good as
  // any other value. Columns with nonlinear terms have no such bound.
  const bool nonlinear = lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR) != 0;
  if (loose_rows == work->col_nrows[c] && !nonlinear) {
    // After multiplying by obj_sense, a negative g favours large values of c and a positive g
    // small ones.
    const double g = work->cost[c] * static_cast<double>(lp->obj_sense);
    const bool continuous = ip->col_to_int[c] < 0;
    // With bounds 0 and 10, g = -3 raises the implied lower bound to 10 and g = 3 drops the
    // implied upper bound to 0. The target side must be finite. An integer column with a cost
    // within 1e-10 of zero is left alone, while a continuous one is still fixed. No row is
    // recorded for such a bound.
    if (g < 0 || *lower_flag == 0) {
      if (g <= 0 && *upper_flag == 1 && (g < -kCostZero || continuous)) {
        *implied_lower = *implied_upper;
        *lower_flag = 1;
      }
    } else if (g > kCostZero || continuous) {
      *implied_upper = *implied_lower;
      *upper_flag = 1;
    }
  }
  // With u = 5, a bound of 4.9999995 is given up and 4.5 is kept. This also clears a flag that
  // only came in through uf.
  if (*upper_flag == 1 && *implied_upper > u - kImprovement) {
    *implied_upper = u;
    *upper_flag = 0;
    *upper_row = kNoRow;
  }
  if (*lower_flag == 1 && *implied_lower < l + kImprovement) {
    *implied_lower = l;
    *lower_flag = 0;
    *lower_row = kNoRow;
  }
}

// Bounds without a source row, such as those from the cost step, pass through unchanged because
// recompute_row declines them. The caller's row numbers are not updated when a side's value comes
// from the other side's row.
void probe_refine_implied_bounds(MipPresolveWork* work, const double* lower, const double* upper,
                                 double l, int* lower_flag, int* upper_flag,
                                 double* implied_lower, double* implied_upper, int32_t c,
                                 int32_t lower_row, int32_t upper_row, int /*lf*/, int /*uf*/,
                                 double u) {
  BbLpData* lp = work->lp;
  bool upper_settled = false;
  if (*lower_flag == 1 && *implied_lower > l) {
    const Fresh f = recompute_row(work, lower, upper, c, lower_row);
    if (f.done) {
      // One recomputation serves both sides when they share a row. With different rows, the lower
      // side's row may still tighten the upper bound, but only by more than 1e-6.
      if (upper_row == lower_row || (f.upper_valid && f.upper < *implied_upper - kImprovement)) {
        if (f.upper_valid) {
          if (*upper_flag == 1) {
            drift_check(lp, lower_row, f.upper, *implied_upper);
            // Fresh sums can show that the bound was never an improvement: with u = 10, a stored 9
            // and a fresh 10.5, u comes back and the flag is cleared.
            if (f.upper >= u) {
              *implied_upper = u;
              *upper_flag = 0;
            } else {
              *implied_upper = f.upper;
            }
          } else if (f.upper < u) {
            *implied_upper = f.upper;
            *upper_flag = 1;
          }
        } else {
          *implied_upper = u;
          *upper_flag = 0;
        }
        // Stops the second half from summing the same row again.
        upper_settled = upper_row == lower_row;
      }
      if (f.lower_valid) {
        drift_check(lp, lower_row, f.lower, *implied_lower);
        if (f.lower <= l) {
          *implied_lower = l;
          *lower_flag = 0;
        } else {
          *implied_lower = f.lower;
        }
      } else {
        *implied_lower = l;
        *lower_flag = 0;
      }
    }
  }
  if (upper_settled || !(*upper_flag == 1 && *implied_upper < u)) return;
  const Fresh f = recompute_row(work, lower, upper, c, upper_row);
  if (!f.done) return;
  if (f.upper_valid) {
    drift_check(lp, upper_row, f.upper, *implied_upper);
    if (f.upper >= u) {
      *implied_upper = u;
      *upper_flag = 0;
    } else {
      *implied_upper = f.upper;
    }
  } else {
    *implied_upper = u;
    *upper_flag = 0;
  }
  // The upper side's row may only tighten a lower bound that is already flagged; it never loosens
  // or creates one.
  if (f.lower_valid && *lower_flag == 1 && f.lower > *implied_lower) *implied_lower = f.lower;
}
