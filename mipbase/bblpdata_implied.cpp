// Implied-bound propagation over the activity sums: one column at a time,
// the tightest bounds its rows (and optionally the objective cut-off row)
// imply, re-checked against fresh sums where the stored ones may have
// drifted, then applied through the bound-change updates so that a pass can
// be repeated.
#include <algorithm>
#include <cmath>
#include <vector>

#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "clib/base/qverr.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "quorv.h"

namespace {

constexpr int32_t kNoSource = -2;
constexpr int32_t kCutoffSource = -1;
// Candidates must lie within this range.
constexpr double kCandidateRange = 1e8;
// Rows with coefficients this small are not used.
constexpr double kTinyCoef = 1e-8;
// A candidate from a coefficient below this whose term is below it too is
// refused.
constexpr double kSmallTerm = 1e-6;
// Cut-off row threshold of the continuous pass.
constexpr double kCutoffCoefDouble = 1e-6;
// Long rows whose sums are not doubtful are trusted.
constexpr int32_t kLongRow = 49;
constexpr double kFreshDiffers = 1e-9;
constexpr double kFreshAgrees = 1e-14;
// A candidate whose own removed term reaches this size is always checked
// against fresh sums: the stored side holds the term, and taking it out
// again leaves rounding noise of its size (a bound of -1e20 is finite in
// the sums; removing 3e20 leaves the other terms' -1124 as 0).
constexpr double kCancelTerm = 1e8;
// Explicit bounds beyond this that the rows imply anyway are relaxed.
constexpr double kHugeBound = 1e16;
// Integer bounds at and beyond these read as infinite in the integer passes.
constexpr int32_t kIntUpperFiniteMax = 2147483645;
constexpr int32_t kIntLowerInfiniteMax = -2147483647;
// Rounded candidates beyond these are dropped by the all-columns pass.
constexpr double kRoundedLowerMin = -2147483646.0;
constexpr double kRoundedUpperMax = 2147483645.0;

struct Candidates {
  double lo;
  double up;
  int32_t lo_src = kNoSource;
  int32_t up_src = kNoSource;
  double lo_coef = 0.0;
  double up_coef = 0.0;
  bool lo_cancel = false;  // the candidate lost a huge own term: check it fresh
  bool up_cancel = false;
};

// Everything the candidate search reads besides the record.
struct Context {
  BbLpData* lp;
  const double* rhs;
  const double* lower;
  const double* upper;
  BbBounds bnd;
  const int32_t* mask;
  bool use_cutoff;
  double cutoff;
  double cutoff_threshold;
};

bool cutoff_takes_part(const Context& cx, double c) {
  const BbLpData* lp = cx.lp;
  if (!cx.use_cutoff || !(std::fabs(c) > cx.cutoff_threshold)) return false;
  return lp->nonlinear_obj_terms == 0 || (lp->nlp_convex != 0 && lp->qc_nnz != 0);
}

// Candidates from one source's quantities (column j already taken out);
// k is the number of other terms.
// own_min/own_max: the column's own finite terms taken out of the minimum
// and maximum sides (0 when none).
void offer(Candidates* cand, double a, const BbTerms& q, int32_t k, int32_t source,
           double own_min, double own_max) {
  const bool min_all = q.min_finite == k;
  const bool max_all = q.max_finite == k;
  double U = 0, L = 0;
  bool u_ok = false, l_ok = false;
  if (a > 0) {
    if (min_all) { U = q.minus_min / a; u_ok = true; }
    if (max_all) { L = q.minus_max / a; l_ok = true; }
  } else {
    if (min_all) { L = q.minus_min / a; l_ok = true; }
    if (max_all) { U = q.minus_max / a; u_ok = true; }
  }
  auto refused = [&](double v) {
    return v != 0.0 && std::fabs(a) < kSmallTerm && std::fabs(a * v) < kSmallTerm;
  };
  // The upper candidate of a > 0 and the lower of a < 0 come from the
  // minimum side; the others from the maximum side.
  const double up_own = std::fabs(a > 0 ? own_min : own_max);
  const double lo_own = std::fabs(a > 0 ? own_max : own_min);
  if (u_ok && U < kCandidateRange && (cand->up_src == kNoSource || U < cand->up) && !refused(U)) {
    cand->up = U;
    cand->up_src = source;
    cand->up_coef = a;
    cand->up_cancel = up_own >= kCancelTerm;
  }
  if (l_ok && L > -kCandidateRange && L > cand->lo && !refused(L)) {
    cand->lo = L;
    cand->lo_src = source;
    cand->lo_coef = a;
    cand->lo_cancel = lo_own >= kCancelTerm;
  }
}

// The cut-off row's quantities from the objective's sums.
BbTerms cutoff_terms(const BbLpData* lp, double cutoff, double minus_min, double minus_max,
                     int32_t min_finite, int32_t max_finite) {
  BbTerms q{minus_min, minus_max, min_finite, max_finite, 0};
  if (lp->obj_sense == -1) {
    q.minus_max += cutoff - lp->obj_const;
    ++q.max_finite;
  } else {
    q.minus_min += cutoff - lp->obj_const;
    ++q.min_finite;
  }
  return q;
}

template <typename F>
void for_column(const BbLpData* lp, int32_t j, F&& f) {
  if (lp->col_matrix != nullptr) {
    const LMatrix* cm = lp->col_matrix;
    for (int32_t k = cm->start[j]; k < cm->start[j + 1]; ++k) f(cm->index[k], cm->value[k]);
    return;
  }
  const QuorvModel* m = lp->model_back;
  if (m == nullptr || m->colStart == nullptr) return;
  const int32_t s = m->colStart[j];
  const int32_t len = m->colLen != nullptr ? m->colLen[j] : m->colStart[j + 1] - s;
  for (int32_t k = s; k < s + len; ++k) f(m->rowIndex[k], m->aValues[k]);
}

// Columns outside the mask (those a presolve removed, whose terms already
// left the right-hand side) stay out of the fresh sums.
void recompute_stale(Context& cx, int32_t r) {
  if (cx.rhs != nullptr)
    bblpdata_recompute_row(cx.lp, cx.rhs, cx.lower, cx.upper, cx.bnd.col_to_int,
                           cx.bnd.int_lower, cx.bnd.int_upper, r, cx.mask);
  else
    bblpdata_recompute_row_from_model(cx.lp->model_back, cx.lp, cx.lower, cx.upper,
                                      cx.bnd.col_to_int, cx.bnd.int_lower, cx.bnd.int_upper, r);
}

// The finite terms a*x_j adds to the minimum and maximum sides (0 none).
void own_terms(double a, const BbBound& b, double* own_min, double* own_max) {
  const bool min_at_l = a > 0;
  *own_min = (min_at_l ? b.lf : b.uf) ? a * (min_at_l ? b.l : b.u) : 0.0;
  *own_max = (min_at_l ? b.uf : b.lf) ? a * (min_at_l ? b.u : b.l) : 0.0;
}

// Candidate bounds of column j with current bounds b.
Candidates implied_bounds(Context& cx, int32_t j, const BbBound& b, double cur_lo,
                          double cur_up) {
  BbLpData* lp = cx.lp;
  Candidates cand;
  cand.lo = cur_lo;
  cand.up = cur_up;
  const double c = bblpdata_objective_coef(lp, j);
  if (cutoff_takes_part(cx, c) && !(std::fabs(c) <= kTinyCoef)) {
    if (lp->obj_flags & BB_ROW_STALE)
      bblpdata_compute_objective_activity(lp, cx.lower, cx.upper, cx.bnd.col_to_int,
                                          cx.bnd.int_lower, cx.bnd.int_upper, cx.mask);
    BbTerms q = cutoff_terms(lp, cx.cutoff, lp->obj_rhs_minus_min, lp->obj_rhs_minus_max,
                             lp->obj_min_finite, lp->obj_max_finite);
    q.remove(c, b);
    double own_min, own_max;
    own_terms(c, b, &own_min, &own_max);
    offer(&cand, c, q, lp->obj_terms, kCutoffSource, own_min, own_max);
  }
  for_column(lp, j, [&](int32_t r, double a) {
    if (r < 0 || r >= lp->nrows) return;
    const int16_t flags = lp->row_flags[r];
    if ((flags & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) || lp->row_sense[r] == BB_SENSE_FREE ||
        !(std::fabs(a) > kTinyCoef))
      return;
    if (flags & BB_ROW_STALE) recompute_stale(cx, r);
    BbTerms q{lp->rhs_minus_min[r], lp->rhs_minus_max[r], lp->min_finite[r], lp->max_finite[r],
              lp->row_nnz[r]};
    q.remove(a, b);
    double own_min, own_max;
    own_terms(a, b, &own_min, &own_max);
    offer(&cand, a, q, lp->row_nnz[r] - 1, r, own_min, own_max);
  });
  return cand;
}

// Fresh quantities of one source without column j; false when the source
// cannot be recomputed (no right-hand sides for a row).
bool fresh_terms(Context& cx, int32_t source, int32_t j, BbTerms* q, int32_t* k) {
  BbLpData* lp = cx.lp;
  if (source == kCutoffSource) {
    BbTerms o{0.0, 0.0, 0, 0, 0};
    if (lp->obj_dense != nullptr) {
      for (int32_t col = 0; col < lp->ncols; ++col) {
        const double c = lp->obj_dense[col];
        if (col == j || (cx.mask != nullptr && cx.mask[col] < 0) || !(std::fabs(c) > lp->zero_tol))
          continue;
        o.add(c, cx.bnd.of(col));
      }
    } else {
      for (int32_t p = 0; p < lp->obj_nnz; ++p) {
        const int32_t col = bb_entry_column(lp->obj_index[p]);
        const double c = lp->obj_value[p];
        if (col == j || (cx.mask != nullptr && cx.mask[col] < 0) || !(std::fabs(c) > lp->zero_tol))
          continue;
        o.add(c, cx.bnd.of(col));
      }
    }
    *q = cutoff_terms(lp, cx.cutoff, o.minus_min, o.minus_max, o.min_finite, o.max_finite);
    *k = o.terms + 1;
    return true;
  }
  const double* rhs = cx.rhs;
  if (rhs == nullptr) {
    if (lp->model_back == nullptr || lp->model_back->rhs == nullptr) return false;
    rhs = lp->model_back->rhs;
  }
  int32_t terms, maxf, minf;
  double mmax, mmin, coef;
  bblpdata_row_activity_sums(lp, rhs, cx.lower, cx.upper, cx.bnd.col_to_int, cx.bnd.int_lower,
                             cx.bnd.int_upper, source, cx.mask, j, &terms, &maxf, &minf, &mmax,
                             &mmin, &coef);
  *q = BbTerms{mmin, mmax, minf, maxf, terms};
  *k = terms;
  return true;
}

void mark_source(BbLpData* lp, int32_t source, int16_t set, int16_t clear) {
  if (source == kCutoffSource) {
    lp->obj_flags |= set;
    lp->obj_flags &= ~clear;
  } else {
    lp->row_flags[source] |= set;
    lp->row_flags[source] &= static_cast<int16_t>(~clear);
  }
}

bool skip_check(const Context& cx, int32_t source, const Candidates& cand) {
  const BbLpData* lp = cx.lp;
  const bool ordered = cand.lo <= cand.up;
  if (source == kCutoffSource)
    return lp->obj_cut_off != 0.0 || (!(lp->obj_flags & BB_ROW_DOUBTFUL) && ordered);
  return (!(lp->row_flags[source] & BB_ROW_DOUBTFUL) && lp->row_nnz[source] > kLongRow &&
          ordered) ||
         bblpdata_trusted_row(lp, source, BB_TRUST_IMPLIED);
}

// Re-checks the found candidates against fresh sums of their sources.
void confirm_implied_bounds(Context& cx, int32_t j, const BbBound& b, double cur_lo,
                            double cur_up, Candidates* cand) {
  BbLpData* lp = cx.lp;
  bool upper_settled = false;
  auto settle = [&](bool lower_side, int32_t source, double coef) {
    BbTerms q{};
    int32_t k = 0;
    if (!fresh_terms(cx, source, j, &q, &k)) return;
    Candidates fresh;
    fresh.lo = -BB_INF;
    fresh.up = BB_INF;
    // Both sides of the source, valid when all other terms are finite.
    const bool min_all = q.min_finite == k, max_all = q.max_finite == k;
    bool u_ok = false, l_ok = false;
    double U = 0, L = 0;
    if (coef > 0) {
      if (min_all) { U = q.minus_min / coef; u_ok = true; }
      if (max_all) { L = q.minus_max / coef; l_ok = true; }
    } else {
      if (min_all) { L = q.minus_min / coef; l_ok = true; }
      if (max_all) { U = q.minus_max / coef; u_ok = true; }
    }
    auto apply = [&](bool is_lower, bool ok, double value) {
      double& stored = is_lower ? cand->lo : cand->up;
      int32_t& src = is_lower ? cand->lo_src : cand->up_src;
      const double current = is_lower ? cur_lo : cur_up;
      if (!ok) {
        stored = current;
        src = kNoSource;
        return;
      }
      const double diff = std::fabs(value - stored);
      if (diff > kFreshDiffers) mark_source(lp, source, BB_ROW_STALE, 0);
      if (diff < kFreshAgrees) mark_source(lp, source, 0, BB_ROW_DOUBTFUL);
      const bool beyond = is_lower ? value > current : value < current;
      if (beyond) {
        stored = value;
      } else {
        stored = current;
        src = kNoSource;
      }
    };
    if (lower_side) {
      apply(true, l_ok, L);
      if (cand->up_src == source && source != kNoSource) {
        apply(false, u_ok, U);
        upper_settled = true;
      }
    } else {
      apply(false, u_ok, U);
    }
  };
  (void)b;
  if (cand->lo_src != kNoSource && cand->lo > cur_lo &&
      (cand->lo_cancel || !skip_check(cx, cand->lo_src, *cand)))
    settle(true, cand->lo_src, cand->lo_coef);
  if (!upper_settled && cand->up_src != kNoSource && cand->up < cur_up &&
      (cand->up_cancel || !skip_check(cx, cand->up_src, *cand)))
    settle(false, cand->up_src, cand->up_coef);
}

}  // namespace

int bblpdata_tighten_column_bounds(BbLpData* lp, double* lower, double* upper, const double* rhs,
                                   int use_cutoff, double cutoff, const int32_t* col_to_int,
                                   int32_t* int_lower, int32_t* int_upper, int32_t /*unused*/,
                                   int relax_huge, double cross_tol, double fix_tol,
                                   const int32_t* mask) {
  Context cx{lp, rhs, lower, upper, BbBounds{lower, upper, col_to_int, int_lower, int_upper},
             mask, use_cutoff != 0, cutoff, kCutoffCoefDouble};
  int changed = 0;
  for (int32_t j = 0; j < lp->ncols; ++j) {
    const double l = lower[j], u = upper[j];
    if (l == u) continue;
    if (mask != nullptr && mask[j] < 0) continue;
    if (col_to_int != nullptr && col_to_int[j] >= 0) continue;
    const BbBound b = cx.bnd.of(j);
    Candidates cand = implied_bounds(cx, j, b, l, u);
    confirm_implied_bounds(cx, j, b, l, u, &cand);
    const bool lf = b.lf, uf = b.uf;
    double U = cand.up, L = cand.lo;
    bool has_up = cand.up_src != kNoSource, has_lo = cand.lo_src != kNoSource;
    if (has_up && uf && U > u) {
      has_up = false;
      U = u;
    }
    if (has_lo && lf && L < l) {
      has_lo = false;
      L = l;
    }
    const bool up_known = has_up || uf;
    const bool lo_known = has_lo || lf;
    if (!has_up) U = u;
    if (!has_lo) L = l;
    if (up_known && lo_known) {
      if (U + (std::fabs(U) + 1.0) * cross_tol < L) return -1;
      if (std::fabs(U - L) < (std::fabs(U) + 1.0) * fix_tol) {
        // A side the rows imply is the value they pin the column to; the
        // column's own bound on the other side only lies within the fix
        // tolerance of it, which at large magnitudes is far wider than the
        // rows' feasibility tolerance: the midpoint would break the rows.
        double v = (U + L) / 2.0;
        if (has_lo && !has_up) v = L;
        else if (has_up && !has_lo) v = U;
        if (v == 0.0 || L == 0.0)
          v = 0.0;
        else
          v = std::clamp(v, l, u);
        // Every bound that moves is reported, so the sums stay exact.
        if (has_up || v != u) bblpdata_change_upper(lp, j, u, v);
        if (has_lo || v != l) bblpdata_change_lower(lp, j, l, v);
        lower[j] = upper[j] = v;
        changed = 1;
        continue;
      }
    }
    if (!(L <= U)) continue;
    if (has_up && ((uf && U < u - cross_tol * std::max(std::fabs(u), 1.0)) ||
                   (!uf && U < kCandidateRange))) {
      if (!relax_huge) {
        if (U < kCandidateRange) {
          bblpdata_change_upper(lp, j, u, U);
          upper[j] = U;
          changed = 1;
        }
      } else if (uf && u > kHugeBound) {
        bblpdata_change_upper(lp, j, u, BB_INF);
        upper[j] = BB_INF;
        changed = 1;
      }
    }
    if (l < kCandidateRange && has_lo &&
        ((lf && l < L - cross_tol * std::max(std::fabs(l), 1.0)) ||
         (!lf && L > -kCandidateRange))) {
      if (!relax_huge) {
        if (L > -kCandidateRange) {
          bblpdata_change_lower(lp, j, l, L);
          lower[j] = L;
          changed = 1;
        }
      } else if (lf && l < -kHugeBound) {
        bblpdata_change_lower(lp, j, l, -BB_INF);
        lower[j] = -BB_INF;
        changed = 1;
      }
    }
  }
  return changed;
}

namespace {

// The integer tightening of one column; `drop_out_of_range` for the
// all-columns pass. Returns -1, or (changed) + fixed sides.
int tighten_int_column(int32_t j, BbLpData* lp, QuorvModel* model, double tol, bool use_cutoff,
                       double cutoff, const int32_t* col_to_int, int32_t* int_lower,
                       int32_t* int_upper, const double* rhs, double* lower, double* upper,
                       const int32_t* mask, bool write_doubles, bool write_model,
                       bool drop_out_of_range) {
  const int32_t k = col_to_int[j];
  if (k < 0 || int_lower[k] == int_upper[k]) return 0;
  if (mask != nullptr && mask[j] < 0) return 0;
  const double eps = std::max(10.0 * tol, 1e-4);
  const bool cur_uf = int_upper[k] <= kIntUpperFiniteMax;
  const bool cur_lf = int_lower[k] > kIntLowerInfiniteMax;
  const double cur_up = cur_uf ? int_upper[k] : BB_INF;
  const double cur_lo = cur_lf ? int_lower[k] : -BB_INF;
  Context cx{lp, rhs, lower, upper, BbBounds{lower, upper, col_to_int, int_lower, int_upper},
             mask, use_cutoff, cutoff, tol};
  const BbBound b = cx.bnd.of(j);
  Candidates cand = implied_bounds(cx, j, b, cur_lo, cur_up);
  confirm_implied_bounds(cx, j, b, cur_lo, cur_up, &cand);
  bool has_lo = cand.lo_src != kNoSource, has_up = cand.up_src != kNoSource;
  double new_lo = std::trunc(cur_lo), new_up = std::trunc(cur_up);
  if (has_lo) {
    const double v = cur_lf ? std::max(cand.lo, cur_lo) : cand.lo;
    new_lo = std::floor(v);
    if (new_lo < v - eps) new_lo += 1.0;
    if (drop_out_of_range && new_lo < kRoundedLowerMin) {
      has_lo = false;
      new_lo = std::trunc(cur_lo);
    }
  }
  if (has_up) {
    const double v = cur_uf ? std::min(cand.up, cur_up) : cand.up;
    new_up = std::floor(v);
    if (new_up + 1.0 < v + eps) new_up += 1.0;
    if (drop_out_of_range && new_up > kRoundedUpperMax) {
      has_up = false;
      new_up = std::trunc(cur_up);
    }
  }
  if ((has_lo || cur_lf) && (has_up || cur_uf) && new_up < new_lo) return -1;
  // The integer store holds 32-bit bounds: a rounded candidate beyond them
  // tightens nothing.
  if (has_lo && (new_lo < kRoundedLowerMin || new_lo > kRoundedUpperMax)) has_lo = false;
  if (has_up && (new_up < kRoundedLowerMin || new_up > kRoundedUpperMax)) has_up = false;
  int changed = 0, fixed = 0;
  if (has_lo && (!cur_lf || cur_lo < new_lo)) {
    const int32_t nv = static_cast<int32_t>(new_lo);
    bblpdata_change_int_lower(lp, j, int_lower[k], nv);
    if (model != nullptr && write_model) {
      const double d = nv;
      QVmodifyLowerBounds(model, 1, &j, &d);
    }
    if (write_doubles && lower != nullptr) lower[j] = nv;
    int_lower[k] = nv;
    changed = 1;
    if (nv == int_upper[k]) ++fixed;
  }
  if (has_up && (!cur_uf || cur_up > new_up)) {
    const int32_t nv = static_cast<int32_t>(new_up);
    bblpdata_change_int_upper(lp, j, int_upper[k], nv);
    if (model != nullptr && write_model) {
      const double d = nv;
      QVmodifyUpperBounds(model, 1, &j, &d);
    }
    if (write_doubles && upper != nullptr) upper[j] = nv;
    int_upper[k] = nv;
    changed = 1;
    if (nv == int_lower[k]) ++fixed;
  }
  return changed + fixed;
}

}  // namespace

int bblpdata_tighten_column(int32_t col, BbLpData* lp, QuorvModel* model, int32_t /*unused*/,
                            double tol, int use_cutoff, double cutoff, const int32_t* col_to_int,
                            int32_t* int_lower, int32_t* int_upper, const double* rhs,
                            double* lower, double* upper, const int32_t* mask,
                            int write_doubles) {
  return tighten_int_column(col, lp, model, tol, use_cutoff != 0, cutoff, col_to_int, int_lower,
                            int_upper, rhs, lower, upper, mask, write_doubles != 0, true, false);
}

int bblpdata_tighten_and_store_bounds(BbLpData* lp, QuorvModel* model, int32_t /*unused*/,
                                      int32_t nint, double tol, int use_cutoff, double cutoff,
                                      const int32_t* int_list, const int32_t* col_to_int,
                                      int32_t* int_lower, int32_t* int_upper, const double* rhs,
                                      double* lower, double* upper, double* scratch,
                                      const int32_t* mask, int32_t* nfixed, int write_doubles,
                                      int write_model) {
  if (nfixed != nullptr) *nfixed = 0;
  const int32_t m = lp->nrows, n = lp->ncols;
  QuorvModel* source = model != nullptr ? model : lp->model_back;
  if (lower != nullptr && upper != nullptr) {
    if (rhs == nullptr) {
      if (source == nullptr ||
          QVgetLPData(source, nullptr, nullptr, nullptr, scratch, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr) != QVERR_OK)
        return 0;
      rhs = scratch;
    }
  } else {
    if (source == nullptr ||
        QVgetLPData(source, nullptr, nullptr, nullptr, scratch, nullptr, nullptr, nullptr,
                    nullptr, nullptr, scratch + m, scratch + m + n) != QVERR_OK)
      return 0;
    rhs = scratch;
    lower = scratch + m;
    upper = scratch + m + n;
  }
  int any = 0;
  int32_t fixed = 0;
  for (int32_t k = 0; k < nint; ++k) {
    const int32_t j = int_list[k];
    if (mask != nullptr && mask[j] == -1) continue;
    const int r = tighten_int_column(j, lp, model, tol, use_cutoff != 0, cutoff, col_to_int,
                                     int_lower, int_upper, rhs, lower, upper, mask,
                                     write_doubles != 0, write_model != 0, true);
    if (r < 0) {
      if (nfixed != nullptr) *nfixed = fixed;
      return -1;
    }
    if (r > 0) any = 1;
    if (r > 1) fixed += r - 1;
  }
  if (nfixed != nullptr) *nfixed = fixed;
  return any;
}
