// Support of strong branching: the order in which candidates are tried
// (scores from pseudo-costs, fractionality, the objective and the gap), a
// temporary finite bound for a continuous column tied to the branched
// column by one linking row so that a trial child stays bounded, and the
// list of inequality rows whose activity bound is infinite through exactly
// one term.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bnb/search/bandb_state.h"
#include "bnb/tree/branching.h"
#include "clib/base/lmatrix.h"
#include "clib/base/model.h"
#include "mipbase/bblpdata.h"

namespace {

// The row scan at the end of the file stops once this many records are written, so the caller's
// array needs room for the smaller of 1000 and the number of rows; rows after that are left out.
constexpr int32_t kCollectedRowsMax = 1000;
// A trial bound of this magnitude or more is not set; the column then stays as it was.
constexpr double kBigBound = 1e8;

// The pseudo-cost terms of one candidate.
struct RankTerms {
  // dd and du are the distances down and up, Dn and Up the same times the learnt rates, mn and mx
  // the smaller and larger of those products. md is the smaller distance, and a is the fraction
  // folded to at most 0.5.
  double dd, du, Dn, Up, mn, mx, md, a;
};

// For f = 0.3 the distances are 0.3 down and 0.7 up, for f = -0.3 they are 0.7 and 0.3. With rates
// of 10 down and 2 up, f = 0.3 gives Dn = 3 and Up = 1.4. The column must have an integer
// position, because q is used as an index unchecked.
RankTerms rank_terms(const BnbState* s, int32_t col, double f) {
  RankTerms t{};
  const double a = std::fabs(f);
  // Signed fractional parts: a negative value's floor lies a - 1 below it.
  t.dd = f > 0.0 ? a : 1.0 - a;
  t.du = f > 0.0 ? 1.0 - a : a;
  // The extra 0.5 goes in before the products are formed, so it raises Dn, Up and md together; a
  // is not touched.
  if (s->lp.col_flags != nullptr && (s->lp.col_flags[col] & BB_COL_BIGM)) {
    t.dd += 0.5;
    t.du += 0.5;
  }
  const int32_t q = s->ip.col_to_int[col];
  const double pd = s->ip.pc_down != nullptr ? s->ip.pc_down[q] : 0.0;
  const double pu = s->ip.pc_up != nullptr ? s->ip.pc_up[q] : 0.0;
  t.Dn = t.dd * pd;
  t.Up = t.du * pu;
  t.mn = std::min(t.Dn, t.Up);
  t.mx = std::max(t.Dn, t.Up);
  t.md = std::min(t.dd, t.du);
  t.a = a > 0.5 ? 1.0 - a : a;
  return t;
}

bool preferred_class(const BnbState* s, int32_t col) {
  const int16_t c = s->lp.col_class != nullptr ? s->lp.col_class[col] : 0;
  return c == 3 || c == 4;
}

// Sorts the pairs from `start` on, larger score first and equal scores by
// smaller position, and writes the positions to the array's front.
void sort_and_write(int32_t k, ScorePair* order, int32_t start) {
  // Pairs before start keep their places, and the guard keeps the range valid when start is k or
  // more.
  if (start < k)
    std::sort(order + start, order + k, [](const ScorePair& x, const ScorePair& y) {
      // A NaN score ranks below every number.
      const bool xn = std::isnan(x.score), yn = std::isnan(y.score);
      // Comparing NaN scores directly would break the strict weak ordering std::sort needs. Two
      // NaN scores fall through to the position.
      if (xn != yn) return yn;
      if (!xn && x.score != y.score) return x.score > y.score;
      return x.index < y.index;
    });
  // The integers are written over the memory of the pairs, so the positions are gathered aside
  // first. Afterwards the scores are no longer usable and the caller must read the array as k
  // integers.
  std::vector<int32_t> positions(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) positions[i] = order[i].index;
  int32_t* words = reinterpret_cast<int32_t*>(order);
  std::copy(positions.begin(), positions.end(), words);
}

}  // namespace

// Positions written to order index cols and fracs; they are not column numbers. The scale is a
// divisor and must not be zero.
int32_t node_rank_candidates(int32_t k, const double* fracs, const int32_t* cols, double scale,
                             const int32_t* floors, BnbState* state, ScorePair* order,
                             int32_t start) {
  BnbState* s = state;
  const double Wa = s->tree.pc_weight_a, Wb = s->tree.pc_weight_b, Wm = std::max(Wa, Wb);
  const double S = scale;
  const QuorvModel* model = s->model;
  double M = 1.0;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t col = cols[i];
    const RankTerms t = rank_terms(s, col, fracs[i]);
    const double c =
        (model != nullptr && model->objCoef != nullptr ? model->objCoef[col] : 0.0) *
        s->lp.sense_mult;
    // Half the objective change of moving to the neighbour that makes c times the value smaller: c
    // = 4 with dd = 0.3 gives 0.6, c = -4 with du = 0.7 gives 1.4.
    double o = c >= 0.0 ? 0.5 * t.dd * c : 0.5 * t.du * (-c);
    if (s->lp.col_flags != nullptr && (s->lp.col_flags[col] & BB_COL_NONLINEAR)) {
      M = 10.0;
      o += 10.0 * t.mn;
    }
    double score;
    if (s->tree.pseudocost_rule == 1 || s->tree.pseudocost_rule == 2) {
      score = Wb * t.mn / S + 0.48 * Wm * t.md / 100.0 + Wa * t.mx / S;
    } else {
      // The distance term md is not divided by the scale, so it gains weight against the
      // pseudo-costs as the scale grows.
      score = (0.1 * Wm * o + Wa * t.mx + Wb * t.mn) / S + 0.48 * Wm * t.md;
      const int32_t q = s->ip.col_to_int[col];
      // True when exactly two values are left. The 64-bit arithmetic keeps the subtraction from
      // overflowing at the smallest int32_t.
      if (int64_t{s->ip.int_upper[q]} - 1 == int64_t{s->ip.int_lower[q]})
        score += 0.48 * Wa * std::max(t.dd, t.du) / 10.0;
      const double v = (t.Dn + t.Up) / 2.0;
      // The bonus needs both products to be above 0.3 of their mean: 3 and 1.4 (mean 2.2, limit
      // 0.66) pass, 10 and 1 (mean 5.5, limit 1.65) do not. The test on Wm also guards the
      // division.
      if (t.Dn > 0.3 * v && t.Up > 0.3 * v && Wm > 0.0) score += 18.75 * v / S / Wm;
      // Since a is at most 0.5 the right side is at most 0.005, so only a floor of -1 can pass,
      // and only with a above 0.
      if (std::fabs(floors[i] + 1.0) * 100.0 < t.a / 100.0) score *= 18.75;
      if (preferred_class(s, col)) score *= 0.9995;
    }
    score *= M;
    order[i] = ScorePair{i, static_cast<float>(score)};
  }
  sort_and_write(k, order, start);
  return 0;
}

void node_rank_candidates_gap(int32_t k, const double* fracs, const int32_t* cols,
                              double lp_objective, const int32_t* floors, BnbState* state,
                              ScorePair* order, int32_t no_gap, int32_t start) {
  BnbState* s = state;
  if (s->status != BNB_HAS_INCUMBENT) {
    node_rank_candidates(k, fracs, cols, 1.0, floors, s, order, start);
    return;
  }
  const double L = lp_objective;
  // The lower limit of 1e-4 keeps the divisions by G finite when the relaxation has met the
  // incumbent.
  const double G = std::max(std::fabs(L - s->incumbent_obj), 1e-4);
  if (no_gap != 0 || (s->tree.pseudocost_rule != 0 && s->tree.pseudocost_rule != 3)) {
    node_rank_candidates(k, fracs, cols, G, floors, s, order, start);
    return;
  }
  const double Wa = s->tree.pc_weight_a, Wb = s->tree.pc_weight_b, Wm = std::max(Wa, Wb);
  // The tolerance is relative: a best bound of 999 allows a difference of 0.01.
  const bool at_bound = std::fabs(s->lp.sense_mult * L - s->best_bound) <
                        (std::fabs(s->best_bound) + 1.0) * 1e-5;
  for (int32_t i = 0; i < k; ++i) {
    const int32_t col = cols[i];
    const RankTerms t = rank_terms(s, col, fracs[i]);
    double score = Wb * t.mn + Wa * t.mx + 0.48 * Wm * t.md;
    // Past a tenth of the gap a quadratic term replaces the linear one. With G = 10 and both
    // weights 1, mx = 4 counts 1.2 instead of 4, while mx = 20 counts 30 instead of 20.
    if (t.mx > G / 10.0) score += 0.75 * Wb * t.mx * t.mx / G - Wa * t.mx;
    if (at_bound && Wm > 0.0) score += 5.0 * t.mn * t.mn / G * Wm;
    const double v = (t.Dn + t.Up) / 2.0;
    if (t.Dn > 0.2 * v && t.Up > 0.2 * v && Wm > 0.0) score += 18.75 * v / Wm;
    // Looser than the test in the other ranking: a = 0.3 passes while the floor is less than 600
    // away from -1.
    if (std::fabs(floors[i] + 1.0) * 5e-6 < t.a / 100.0) score *= 18.75;
    if (preferred_class(s, col)) score *= 0.9995;
    order[i] = ScorePair{i, static_cast<float>(score)};
  }
  sort_and_write(k, order, start);
}

// On 1 the pair written to out_column and out_upper is what node_unbound_column takes to undo the
// bound. On 0 no bound was changed, out_column is -1 and out_upper is not written.
int32_t node_bound_linked_column(BnbState* state, int32_t j, int32_t up, int32_t* out_column,
                                 int32_t* out_upper) {
  BnbState* s = state;
  *out_column = -1;
  const BbLpData& lp = s->lp;
  QuorvModel* model = s->model;
  if (!(s->col_lower[j] > BB_INT_LO_INFINITE && s->col_upper[j] < BB_INT_UP_INFINITE) ||
      lp.col_flags == nullptr || !(lp.col_flags[j] & BB_COL_PRESOLVE_LOCK) ||
      (lp.col_flags[j] & BB_COL_NONLINEAR) || model == nullptr || lp.row_matrix == nullptr)
    return 0;
  // Each side must be held by exactly one row; a second row on the same side spoils it for good.
  int32_t raise_row = -1, lower_row = -1;
  bool raise_spoilt = false, lower_spoilt = false;
  for (int32_t e = model->colStart[j]; e < model->colStart[j] + model->colLen[j]; ++e) {
    const double a = model->aValues[e];
    if (a == 0.0) continue;
    const int32_t r = model->rowIndex[e];
    if (r >= lp.nrows) continue;
    const int32_t sense = lp.row_sense[r];
    const int16_t flags = lp.row_flags[r];
    if (sense == BB_SENSE_E && !(flags & (BB_ROW_PRESOLVE_DOWN | BB_ROW_PRESOLVE_UP))) return 0;
    if (flags & BB_ROW_MAKE_EQUAL) return 0;
    if (sense == BB_SENSE_FREE) continue;
    // A presolve direction on the row overrides its sense.
    const int32_t d = (flags & BB_ROW_PRESOLVE_DOWN) ? -1 : (flags & BB_ROW_PRESOLVE_UP) ? 1 : sense;
    if (d * a > 0.0) {
      if (raise_row < 0 && !raise_spoilt)
        raise_row = r;
      else
        raise_spoilt = true;
    } else {
      if (lower_row < 0 && !lower_spoilt)
        lower_row = r;
      else
        lower_spoilt = true;
    }
  }
  const double c = s->lp.sense_mult * (model->objCoef != nullptr ? model->objCoef[j] : 0.0);
  int32_t R = -1;
  // The branch must go against the pull of the objective by at least the tolerance, and its side
  // must have its single row.
  if (up != 0) {
    if (lower_spoilt || lower_row < 0 || !(c >= s->feas_tol)) return 0;
    R = lower_row;
  } else {
    if (raise_spoilt || raise_row < 0 || !(c <= -s->feas_tol)) return 0;
    R = raise_row;
  }
  const int16_t rflags = lp.row_flags[R];
  if (!(rflags & (BB_ROW_PRESOLVE_DOWN | BB_ROW_PRESOLVE_UP))) return 0;
  const LMatrix* rm = lp.row_matrix;
  int32_t k = -1;
  double e = 0.0, a = 0.0;
  // The loop runs to the end of the row because the entry of j may come after that of the first
  // flagged column.
  for (int32_t p = rm->start[R]; p < rm->start[R + 1]; ++p) {
    const int32_t col = rm->index[p];
    if (col == j) a = rm->value[p];
    if (k < 0 && (lp.col_flags[col] & BB_COL_PRESOLVE)) {
      k = col;
      e = rm->value[p];
    }
  }
  if (k < 0 || e == 0.0 || (s->col_lower[k] > -BB_INF && s->col_upper[k] < BB_INF)) return 0;
  // How far k moves along the row for one unit of j: a = 5 and e = 2 give 2.5.
  const double step = std::fabs(a / e);
  if ((e > 0.0 && (rflags & BB_ROW_PRESOLVE_UP)) || (e < 0.0 && (rflags & BB_ROW_PRESOLVE_DOWN))) {
    // Only a side that is infinite in the model is bounded, so resetting it to infinity later
    // matches the model.
    if (model->upper[k] < BB_INF) return 0;
    const double v = std::max(step + s->col_lower[k], 0.0);
    if (!(v < kBigBound)) return 0;
    // Rounds up unless v is within int_tol of the integer below: a step of 2.5 over a lower bound
    // of 1 gives 3.5 and a bound of 4.
    double U = std::trunc(v);
    if (U < v - s->int_tol) U += 1.0;
    bnb_modify_upper_bounds(s, 1, &k, &U);
    *out_column = k;
    *out_upper = 1;
    return 1;
  }
  if (model->lower[k] > -BB_INF) return 0;
  // The mirror of the upper form: a step of |a / e| below the opposite
  // bound, never above 0.
  const double v = std::min(s->col_upper[k] - step, 0.0);
  if (!(v > -kBigBound)) return 0;
  double L = std::trunc(v);
  if (L > v + s->int_tol) L -= 1.0;
  bnb_modify_lower_bounds(s, 1, &k, &L);
  *out_column = k;
  *out_upper = 0;
  return 1;
}

// The bound becomes infinite whatever it was before, so pass only a pair from a call that returned
// 1.
void node_unbound_column(BnbState* state, int32_t column, int32_t upper) {
  double v = upper != 0 ? BB_INF : -BB_INF;
  if (upper != 0)
    bnb_modify_upper_bounds(state, 1, &column, &v);
  else
    bnb_modify_lower_bounds(state, 1, &column, &v);
}

int32_t node_collect_single_infinite_rows(BnbState* state, int32_t* out_count,
                                          SingleInfiniteRow* records, int32_t tag,
                                          int32_t keep_sign) {
  BnbState* s = state;
  BbLpData* lp = &s->lp;
  const double tol = std::max(100.0 * s->feas_tol, 1e-4);
  int32_t count = 0;
  // The sums count an inequality's slack among the row's terms, and its
  // bound on the open side is always infinite: one open column leaves two
  // terms out of the finite count.
  auto le_open = [&](int32_t r) {
    // With row_nnz = 5, a finite count of 3 means one open column; 4 leaves no column open and 2
    // leaves two.
    return lp->rhs_minus_max[r] > tol && lp->max_finite[r] == lp->row_nnz[r] - 2;
  };
  auto ge_open = [&](int32_t r) {
    return lp->rhs_minus_min[r] < -tol && lp->min_finite[r] == lp->row_nnz[r] - 2;
  };
  for (int32_t r = 0; r < lp->nrows && count < kCollectedRowsMax; ++r) {
    const int32_t sense = lp->row_sense[r];
    if ((lp->row_flags[r] & BB_ROW_MAKE_EQUAL) || (sense != 1 && sense != -1) ||
        lp->row_type[r] == RC_REDUNDANT)
      continue;
    const bool eligible = !(lp->row_flags[r] & BB_ROW_INTEGRAL) &&
                          ((sense == BB_SENSE_L && le_open(r)) || (sense == BB_SENSE_G && ge_open(r)));
    // The stored sums are recomputed before a row is accepted, and the tests below run again
    // because the fresh values may no longer qualify.
    if (eligible || (lp->row_flags[r] & BB_ROW_STALE))
      bblpdata_recompute_row_from_model(s->model, lp, s->col_lower, s->col_upper,
                                        s->ip.col_to_int, s->ip.int_lower, s->ip.int_upper, r);
    double w;
    if (sense == BB_SENSE_L && le_open(r))
      w = lp->rhs_minus_max[r];
    else if (sense == BB_SENSE_G && ge_open(r))
      w = lp->rhs_minus_min[r];
    else
      continue;
    // With w = 5 the last two values are 5 and 0 when keep_sign is set, else -5 and -5.
    SingleInfiniteRow rec{tag, r, keep_sign != 0 ? w : -w, keep_sign != 0 ? 0.0 : -w};
    if (rec.value != 0.0) records[count++] = rec;
  }
  *out_count = count;
  return count;
}
