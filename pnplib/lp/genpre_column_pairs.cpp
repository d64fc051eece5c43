// The pair rules of parallel columns: merge when the costs are proportional,
// domination otherwise, and the implied-bound test that tells which bounds a
// column's rows make redundant.
#include "pnplib/lp/genpre_column_pairs.h"

#include <cmath>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/postsolve_records.h"

namespace {

// Coefficients this small tell nothing about a column's bounds.
constexpr double kTinyCoef = 1e-8;
// A bound times a coefficient this large makes the rest of the row too
// inexact to imply anything.
constexpr double kHugeProduct = 1e16;

bool lfin(double l) { return l > -BB_INF_SUMS; }
bool ufin(double u) { return u < BB_INF_SUMS; }

// Sets a finite bound to the library's infinity.
void relax_lower(LpPresolveWork* w, int32_t c) {
  if (w->col_lower[c] > -BB_INF) genpre_set_col_lower(w, c, -BB_INF);
}
void relax_upper(LpPresolveWork* w, int32_t c) {
  if (w->col_upper[c] < BB_INF) genpre_set_col_upper(w, c, BB_INF);
}

struct Needs {
  int32_t lower = 0;
  int32_t upper = 0;
};

Needs needs_of(LpPresolveWork* w, int32_t c) {
  Needs n;
  double il = 0, iu = 0;
  genpre_column_implied_bounds(w, c, &n.lower, &n.upper, &il, &iu);
  return n;
}

class PairRules {
 public:
  explicit PairRules(ColumnPairWalk* walk) : k_(walk), w_(walk->work) {}

  int run();

 private:
  enum class Next { kAdvance, kNextP, kSameQ };

  // Fixes column f (j or k of the pair at list positions p, q) at v, its
  // bounds recorded as lo, up. 1, or 3 when the record could not grow.
  int fix(int32_t f, int32_t j, int32_t k, int32_t q, double v, double lo, double up);
  int merge(int32_t j, int32_t k, double r);
  // The proportional-cost rules; result in *next.
  int proportional(int32_t j, int32_t k, int32_t q, double r, double d, Next* next);
  // The domination table; *refresh asks for j's needs again.
  int dominate(int32_t j, int32_t k, int32_t q, double r, double d, Needs nj, Needs nk,
               Next* next, bool* refresh);

  // The needs of the column at list position q. Every change the walk
  // makes (a fix, a merge, a relaxed bound) touches the rows that all listed
  // columns share, so needs computed since the last change still hold; long
  // lists keep them instead of asking the rows again for every pair.
  Needs needs_at(int32_t q);

  ColumnPairWalk* k_;
  LpPresolveWork* w_;
  int changed_ = 0;
  int32_t changes_ = 0;  // changes made so far: the age of a kept need
  std::vector<Needs> needs_;
  std::vector<int32_t> needsAge_;  // changes_ when needs_[q] was found; -1 none
};

// Lists this short compare too few pairs for kept needs to pay.
constexpr int32_t kKeepNeedsFrom = 5;

Needs PairRules::needs_at(int32_t q) {
  if (needs_.empty()) return needs_of(w_, k_->list[q]);
  if (needsAge_[q] != changes_) {
    needs_[q] = needs_of(w_, k_->list[q]);
    needsAge_[q] = changes_;
  }
  return needs_[q];
}

int PairRules::fix(int32_t f, int32_t j, int32_t k, int32_t q, double v, double lo, double up) {
  int32_t* sb = w_->start_basis;
  if (f == k) {
    k_->list[q] = k_->list[k_->count - 1];
    --k_->count;
    if (sb != nullptr && sb[k] >= 0) sb[j] = sb[k];
  } else if (sb != nullptr && sb[j] >= 0) {
    sb[k] = sb[j];
  }
  ++changes_;
  if (v == w_->col_lower[f]) genpre_set_col_upper(w_, f, v);
  else genpre_set_col_lower(w_, f, v);
  if (genpre_remove_fixed_column_from_matrix(w_, k_->record, f, k_->counts, -1, -1, lo, up, 0,
                                             -1) == 0)
    return PASS_OUT_OF_MEMORY;
  changed_ = 1;
  return 1;
}

int PairRules::merge(int32_t j, int32_t k, double r) {
  double* L = w_->col_lower;
  double* U = w_->col_upper;
  const double lj = L[j], uj = U[j], lk = L[k], uk = U[k];
  double lo, up;
  if (r >= 0) {
    lo = lfin(lk) && lfin(lj) ? lk + r * lj : -BB_INF;
    up = ufin(uk) && ufin(uj) ? uk + r * uj : BB_INF;
  } else {
    lo = lfin(lk) && ufin(uj) ? lk + r * uj : -BB_INF;
    up = ufin(uk) && lfin(lj) ? uk + r * lj : BB_INF;
  }
  if (postsolve_push_merged_columns_lp(k_->record, j, k, w_->cost[j], lj, uj, lk, uk, r) == 0)
    return PASS_OUT_OF_MEMORY;
  ++changes_;
  L[k] = lo;
  U[k] = up;
  if (k_->counts != nullptr) {
    --k_->counts->cols;
    k_->counts->nonzeros -= w_->col_nrows[j];
  }
  k_->merge_rows(w_, j, k, r, lk, uk, k_->data);
  w_->col_nrows[j] = -1;
  int32_t* sb = w_->start_basis;
  if (sb != nullptr && sb[j] >= 0) sb[k] = sb[j];
  changed_ = 1;
  return 1;
}

int PairRules::proportional(int32_t j, int32_t k, int32_t q, double r, double d, Next* next) {
  const double* L = w_->col_lower;
  const double* U = w_->col_upper;
  *next = Next::kNextP;
  if (!k_->proportional_zero_rule || d < std::fabs(w_->cost[j])) return merge(j, k, r);
  // Costs (nearly) zero on both: whichever column keeps a bound can carry
  // the other's share of the row.
  const bool hasJ = lfin(L[j]) || ufin(U[j]);
  const bool hasK = lfin(L[k]) || ufin(U[k]);
  if (hasJ && hasK) return merge(j, k, r);
  auto smaller_bound = [&](int32_t c) {
    if (!lfin(L[c])) return U[c];
    if (!ufin(U[c])) return L[c];
    return std::fabs(U[c]) < std::fabs(L[c]) ? U[c] : L[c];
  };
  if (hasJ) return fix(j, j, k, q, smaller_bound(j), L[j], U[j]);
  if (hasK) {
    *next = Next::kSameQ;
    return fix(k, j, k, q, smaller_bound(k), L[k], U[k]);
  }
  ++changes_;
  genpre_set_col_upper(w_, k, 0.0);
  genpre_set_col_lower(w_, k, 0.0);
  *next = Next::kSameQ;
  return fix(k, j, k, q, 0.0, -BB_INF, BB_INF);
}

int PairRules::dominate(int32_t j, int32_t k, int32_t q, double r, double d, Needs nj, Needs nk,
                        Next* next, bool* refresh) {
  const double* L = w_->col_lower;
  const double* U = w_->col_upper;
  *next = Next::kAdvance;
  *refresh = false;
  // First rule: k absorbs j's share, j goes to the bound its cost favours.
  // Second rule: j's bound on that side is implied, so k goes to its bound.
  const bool up = d > 0;  // j's favoured bound: lower when d > 0
  const bool kUpperSide = (d > 0) == (r > 0);  // k's bound that must be free
  const bool kNeeded = kUpperSide ? nk.upper != 0 : nk.lower != 0;
  if (!kNeeded) {
    const double v = up ? L[j] : U[j];
    if (up ? !lfin(v) : !ufin(v)) return -2;
    ++changes_;
    if (kUpperSide) relax_upper(w_, k);
    else relax_lower(w_, k);
    *next = Next::kNextP;
    return fix(j, j, k, q, v, L[j], U[j]);
  }
  const bool jNeeded = up ? nj.lower != 0 : nj.upper != 0;
  if (jNeeded) return 0;
  // k goes to the bound opposite to the one that had to stay free.
  const bool kToUpper = kUpperSide;
  const double v = kToUpper ? U[k] : L[k];
  if (kToUpper ? !ufin(v) : !lfin(v)) return -2;
  ++changes_;
  if (up) relax_lower(w_, j);
  else relax_upper(w_, j);
  *refresh = !(d < 0 && r > 0);
  *next = Next::kSameQ;
  return fix(k, j, k, q, v, L[k], U[k]);
}

int PairRules::run() {
  const double tol = w_->zero_tol;
  const double s = w_->lp->sense_mult;
  const double* L = w_->col_lower;
  const double* U = w_->col_upper;
  if (k_->count >= kKeepNeedsFrom) {
    needs_.resize(k_->count);
    needsAge_.assign(k_->count, -1);
  }
  for (int32_t p = 0; p < k_->count; ++p) {
    const int32_t j = k_->list[p];
    if (p == k_->count - 1 || w_->col_nrows[j] < 0) continue;
    Needs nj = needs_at(p);
    int32_t q = p + 1;
    while (q < k_->count) {
      const int32_t k = k_->list[q];
      if (w_->col_nrows[k] < 0) {
        ++q;
        continue;
      }
      const double r = k_->ratio(w_, j, k, k_->data);
      const double d = (w_->cost[j] - r * w_->cost[k]) * s;
      Needs nk;
      if (std::fabs(d) > tol) {
        nk = needs_at(q);
      } else if (std::fabs(d) == tol) {
        nk.lower = lfin(L[k]) ? 1 : 0;
        nk.upper = ufin(U[k]) ? 1 : 0;
      }
      Next next = Next::kAdvance;
      bool refresh = false;
      const int res = std::fabs(d) < tol ? proportional(j, k, q, r, d, &next)
                                         : dominate(j, k, q, r, d, nj, nk, &next, &refresh);
      if (res < 0 || res > 2) return res;
      if (next == Next::kNextP) break;
      if (next == Next::kAdvance) ++q;
      if (refresh) nj = needs_at(p);
    }
  }
  return changed_;
}

}  // namespace

void genpre_set_col_lower(LpPresolveWork* w, int32_t col, double v) {
  bblpdata_change_lower(w->lp, col, w->col_lower[col], v);
  w->col_lower[col] = v;
}
void genpre_set_col_upper(LpPresolveWork* w, int32_t col, double v) {
  bblpdata_change_upper(w->lp, col, w->col_upper[col], v);
  w->col_upper[col] = v;
}

void genpre_column_implied_bounds(LpPresolveWork* w, int32_t col, int32_t* lower_needed,
                                  int32_t* upper_needed, double* implied_lower,
                                  double* implied_upper) {
  BbLpData* lp = w->lp;
  const double l = w->col_lower[col], u = w->col_upper[col];
  double il = l, iu = u;
  bool foundLower = false, foundUpper = false;
  const LMatrix* cm = lp->col_matrix;
  for (int32_t e = cm->start[col]; e < cm->start[col + 1]; ++e) {
    const int32_t i = cm->index[e];
    const double a = cm->value[e];
    if (i < 0 || (lp->row_flags[i] & (BB_ROW_DROPPED | BB_ROW_NONLINEAR)) ||
        !(std::fabs(a) > kTinyCoef))
      continue;
    if (lp->row_flags[i] & BB_ROW_STALE)
      bblpdata_recompute_row(lp, w->row_rhs, w->col_lower, w->col_upper, nullptr, nullptr,
                             nullptr, i, w->col_nrows);
    const RowRest rest = genpre_row_rest(lp, i, a, l, u);
    const int32_t others = lp->row_nnz[i] - 1;
    bool upOk, loOk;
    double upCand, loCand;
    if (a > 0) {
      upOk = rest.cmin == others;
      upCand = rest.rmin / a;
      loOk = rest.cmax == others;
      loCand = rest.rmax / a;
    } else {
      upOk = rest.cmax == others;
      upCand = rest.rmax / a;
      loOk = rest.cmin == others;
      loCand = rest.rmin / a;
    }
    // The rest of the row had this column's other bound added back: when
    // that product is huge the difference has no digits left.
    if (upOk && upCand <= iu && !(lfin(l) && std::fabs(l * a) >= kHugeProduct)) {
      iu = upCand;
      foundUpper = true;
    }
    if (loOk && loCand >= il && !(ufin(u) && std::fabs(u * a) >= kHugeProduct)) {
      il = loCand;
      foundLower = true;
    }
  }
  *lower_needed = lfin(l) && !foundLower ? 1 : 0;
  *upper_needed = ufin(u) && !foundUpper ? 1 : 0;
  *implied_lower = il;
  *implied_upper = iu;
}

int genpre_reduce_column_pairs(ColumnPairWalk* walk) {
  PairRules rules(walk);
  return rules.run();
}
