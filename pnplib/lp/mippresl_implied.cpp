// Bounds of one column implied by its rows and by the objective bounded by
// a cutoff, for the MIP presolve: candidates from the stored activity sums,
// each kept bound re-derived from fresh sums of its source, and the source
// marked doubtful-free or stale by how far the two lie apart.
#include <cmath>

#include "clib/base/lmatrix.h"
#include "mipbase/bbipdata.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {


// A row's (or the objective's) counts and sums with the column's own term
// still in them, and the count every other term must reach.
struct Sums {
  int32_t cmin, cmax, n;
  double smin, smax;
};

struct Candidates {
  bool up_ok, lo_ok;
  double up, lo;
};

// Takes the term a*x (bounds l, u) out and forms the candidates.
Candidates candidates(Sums s, double a, double l, double u) {
  const bool lf = l > -BB_INF_SUMS, uf = u < BB_INF_SUMS;
  if (a > 0) {
    if (uf) { s.smax += a * u; --s.cmax; }
    if (lf) { s.smin += a * l; --s.cmin; }
    return {s.cmin == s.n, s.cmax == s.n, s.smin / a, s.smax / a};
  }
  if (uf) { s.smin += a * u; --s.cmin; }
  if (lf) { s.smax += a * l; --s.cmax; }
  return {s.cmax == s.n, s.cmin == s.n, s.smax / a, s.smin / a};
}

// Fresh candidates without the column's term, from sums computed anew.
Candidates fresh(Sums s, double a) {
  if (a > 0) return {s.cmin == s.n, s.cmax == s.n, s.smin / a, s.smax / a};
  return {s.cmax == s.n, s.cmin == s.n, s.smax / a, s.smin / a};
}

bool objective_takes_part(const BbLpData* lp, double c) {
  // The copy keeps no separate count of quadratic objective terms: with
  // quadratic data the objective takes part only in a model declared convex.
  return std::fabs(c) > 1e-6 && (lp->qc_nnz == 0 || lp->nlp_convex != 0);
}

Sums objective_sums(const BbLpData* lp, int32_t terms, int32_t cmin, int32_t cmax, double smin,
                    double smax, double cutoff) {
  Sums s{cmin, cmax, terms, smin, smax};
  if (lp->sense_mult < 0) {
    s.smax += cutoff - lp->obj_const;
    ++s.cmax;
  } else {
    s.smin += cutoff - lp->obj_const;
    ++s.cmin;
  }
  return s;
}

bool refused(double x, double a) { return x != 0.0 && std::fabs(a) < 1e-6 && std::fabs(a * x) < 1e-6; }

const int32_t* col_to_int(const MipPresolveWork* w) {
  return w->intdata != nullptr ? w->intdata->col_to_int : nullptr;
}
const int32_t* int_lower(const MipPresolveWork* w) {
  return w->intdata != nullptr ? w->intdata->int_lower : nullptr;
}
const int32_t* int_upper(const MipPresolveWork* w) {
  return w->intdata != nullptr ? w->intdata->int_upper : nullptr;
}

// Candidates of one source from sums computed anew, with j's term left out.
Candidates fresh_candidates(MipPresolveWork* w, const double* lower, const double* upper,
                            int32_t j, int32_t source, double cutoff) {
  BbLpData* lp = w->lp;
  Sums s{};
  double a = 0.0;
  int32_t terms = 0, maxf = 0, minf = 0;
  double smax = 0.0, smin = 0.0;
  if (source == BOUND_SOURCE_OBJECTIVE) {
    bblpdata_dense_row_activity(lp, lower, upper, w->cost, col_to_int(w), int_lower(w),
                                int_upper(w), w->col_nrows, j, &terms, &maxf, &minf, &smax,
                                &smin);
    // The cutoff is one more term beside the others.
    s = objective_sums(lp, terms + 1, minf, maxf, smin, smax, cutoff);
    a = w->cost[j];
  } else {
    bblpdata_row_activity_sums(lp, w->row_rhs, lower, upper, col_to_int(w), int_lower(w),
                               int_upper(w), source, w->col_nrows, j, &terms, &maxf, &minf,
                               &smax, &smin, &a);
    s = Sums{minf, maxf, terms, smin, smax};
  }
  return fresh(s, a);
}

// Whether taking the column's own finite term a*l or a*u back out of stored
// sums loses the other terms to rounding: a bound of 2e20 is finite in the
// sums, and removing it again leaves noise of its size where the other
// terms were. Such a source is read afresh, even one whose sums are
// otherwise trusted as exact.
bool own_term_cancels(double a, double l, double u) {
  constexpr double kCancelTerm = 1e8;
  return (l > -BB_INF_SUMS && std::fabs(a * l) >= kCancelTerm) ||
         (u < BB_INF_SUMS && std::fabs(a * u) >= kCancelTerm);
}

bool source_qualifies(const BbLpData* lp, int32_t source) {
  if (source == BOUND_SOURCE_OBJECTIVE) return true;
  if (source < 0) return false;
  return !bblpdata_trusted_row(lp, source, BB_TRUST_IMPLIED);
}

}  // namespace

void mippresl_column_bounds_from_rows(MipPresolveWork* w, int32_t j, int use_objective,
                                      double cutoff, ColumnBounds* out) {
  BbLpData* lp = w->lp;
  const double l = w->col_lower[j], u = w->col_upper[j];
  *out = ColumnBounds{0, 0, l, u, 0, 1, BOUND_SOURCE_NONE, BOUND_SOURCE_NONE};
  auto consider = [&](const Candidates& c, double a, int32_t source) {
    if (c.up_ok && !refused(c.up, a) &&
        ((!out->has_upper && c.up < 1e8) || c.up < out->upper)) {
      out->upper = c.up;
      out->has_upper = 1;
      out->upper_source = source;
    }
    if (c.lo_ok && !refused(c.lo, a) &&
        ((!out->has_lower && c.lo > -1e8) || c.lo > out->lower)) {
      out->lower = c.lo;
      out->has_lower = 1;
      out->lower_source = source;
    }
  };
  const double cj = w->cost[j];
  if (use_objective && objective_takes_part(lp, cj)) {
    if (lp->obj_flags & BB_ROW_STALE)
      bblpdata_compute_objective_activity(lp, w->col_lower, w->col_upper, col_to_int(w),
                                          int_lower(w), int_upper(w), w->col_nrows);
    const Sums s = objective_sums(lp, lp->obj_terms, lp->obj_min_finite, lp->obj_max_finite,
                                  lp->obj_rhs_minus_min, lp->obj_rhs_minus_max, cutoff);
    consider(own_term_cancels(cj, l, u)
                 ? fresh_candidates(w, w->col_lower, w->col_upper, j, BOUND_SOURCE_OBJECTIVE,
                                    cutoff)
                 : candidates(s, cj, l, u),
             cj, BOUND_SOURCE_OBJECTIVE);
  }
  const LMatrix* cm = lp->col_matrix;
  for (int32_t e = cm->start[j]; e < cm->start[j + 1]; ++e) {
    const int32_t r = cm->index[e];
    const double a = cm->value[e];
    if ((lp->row_flags[r] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) || std::fabs(a) <= 1e-8) continue;
    switch (lp->row_type[r]) {
      case RC_DISAGG: case RC_MIXED_BIN: case RC_SWITCH: case RC_INT_CONT: case RC_DISAGG_EXACT:
      case RC_BIN_MIN_TIGHT: case RC_BIN_MAX_TIGHT: case RC_DISAGG_LOOSE: out->special = 1; break;
      default: break;
    }
    if (lp->row_type[r] != RC_CONT && lp->row_type[r] != RC_CONT_EQUAL) out->only_continuous = 0;
    if (lp->row_flags[r] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, col_to_int(w),
                             int_lower(w), int_upper(w), r, w->col_nrows);
    const Sums s{lp->min_finite[r], lp->max_finite[r], lp->row_nnz[r] - 1, lp->rhs_minus_min[r],
                 lp->rhs_minus_max[r]};
    consider(own_term_cancels(a, l, u)
                 ? fresh_candidates(w, w->col_lower, w->col_upper, j, r, cutoff)
                 : candidates(s, a, l, u),
             a, r);
  }
  if (out->has_upper && std::fabs(out->upper) > 1e-4 && !(out->upper < u - 1e-6)) {
    out->upper = u;
    out->has_upper = 0;
    out->upper_source = BOUND_SOURCE_NONE;
  }
  if (out->has_lower && std::fabs(out->lower) > 1e-4 && !(out->lower > l + 1e-6)) {
    out->lower = l;
    out->has_lower = 0;
    out->lower_source = BOUND_SOURCE_NONE;
  }
  mippresl_refine_column_bounds(w, w->col_lower, w->col_upper, out, j, l, u, cutoff);
}

void mippresl_refine_column_bounds(MipPresolveWork* w, const double* lower, const double* upper,
                                   ColumnBounds* out, int32_t j, double lj, double uj,
                                   double cutoff) {
  BbLpData* lp = w->lp;
  // Fresh candidates of a source, with j's term left out; compares a fresh
  // value with the stored-sum value of the same bound and marks the source.
  auto rederive = [&](int32_t source) {
    return fresh_candidates(w, lower, upper, j, source, cutoff);
  };
  auto mark = [&](int32_t source, double f, double stored) {
    const double gap = std::fabs(f - stored);
    if (source == BOUND_SOURCE_OBJECTIVE) {
      if (gap < 1e-14) lp->obj_flags &= ~BB_ROW_DOUBTFUL;
      if (gap > 1e-9) lp->obj_flags |= BB_ROW_STALE;
    } else {
      if (gap < 1e-14) lp->row_flags[source] &= static_cast<int16_t>(~BB_ROW_DOUBTFUL);
      if (gap > 1e-9) lp->row_flags[source] |= BB_ROW_STALE;
    }
  };
  auto decide_upper = [&](const Candidates& c, int32_t source) {
    if (!c.up_ok) {
      out->upper = uj;
      out->has_upper = 0;
      return;
    }
    if (out->has_upper) {
      mark(source, c.up, out->upper);
      if (c.up <= out->upper) {
        out->upper = c.up;
      } else if (c.up >= uj) {
        out->upper = uj;
        out->has_upper = 0;
      } else {
        out->upper = c.up;
      }
    } else if (c.up < uj) {
      out->upper = c.up;
      out->has_upper = 1;
      out->upper_source = source;
    }
  };
  bool upperDecided = false;
  if (out->has_lower && out->lower > lj && source_qualifies(lp, out->lower_source)) {
    const int32_t src = out->lower_source;
    const Candidates c = rederive(src);
    if (out->upper_source == src) {
      decide_upper(c, src);
      upperDecided = true;
    } else if (c.up_ok && c.up < out->upper - 1e-6) {
      decide_upper(c, src);
      upperDecided = true;
    }
    if (c.lo_ok && out->has_lower) {
      mark(src, c.lo, out->lower);
      if (c.lo < out->lower && !(c.lo > lj)) {
        out->lower = lj;
        out->has_lower = 0;
      } else {
        out->lower = c.lo;
      }
    } else if (!c.lo_ok) {
      out->lower = lj;
      out->has_lower = 0;
    }
  }
  if (!upperDecided && out->has_upper && out->upper < uj &&
      source_qualifies(lp, out->upper_source)) {
    const int32_t src = out->upper_source;
    const Candidates c = rederive(src);
    if (c.up_ok) {
      decide_upper(c, src);
    } else {
      out->has_upper = 0;
    }
    if (c.lo_ok && out->has_lower && c.lo > out->lower) out->lower = c.lo;
  }
}
