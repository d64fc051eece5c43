// The "dcp" step: groups of duplicate columns (same rows, proportional
// coefficients) found by the matrix's duplicate search; within a group the
// pair rules merge columns with proportional costs and fix dominated ones.
#include <cmath>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "pnplib/lp/genpre_column_pairs.h"
#include "pnplib/lp/genpre_passes.h"
#include "pnplib/lp/mippresl_matrix.h"

namespace {

// A merged pair with a bound this large leaves its rows' sums too inexact
// for further updates: they are recomputed before their next use.
constexpr double kStaleBound = 1e11;

bool lfin(double l) { return l > -BB_INF_SUMS; }
bool ufin(double u) { return u < BB_INF_SUMS; }

// a_j / a_k at the first position where both columns hold a live
// coefficient (the duplicate search matched them position by position).
double duplicate_ratio(const LpPresolveWork* w, int32_t j, int32_t k, void*) {
  const LMatrix* cm = w->lp->col_matrix;
  const int32_t len = cm->start[j + 1] - cm->start[j];
  for (int32_t t = 0; t < len; ++t) {
    const double aj = cm->value[cm->start[j] + t], ak = cm->value[cm->start[k] + t];
    const int32_t i = cm->index[cm->start[j] + t];
    if (aj != 0.0 && ak != 0.0 && i >= 0 && !(w->lp->row_flags[i] & BB_ROW_DROPPED))
      return aj / ak;
  }
  return cm->value[cm->start[j]] / cm->value[cm->start[k]];
}

// j left every row of the pattern; k's terms take its new bounds.
void duplicate_merge_rows(LpPresolveWork* w, int32_t j, int32_t k, double, double lk, double uk,
                          void*) {
  BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const double lj = w->col_lower[j], uj = w->col_upper[j];
  const double nl = w->col_lower[k], nu = w->col_upper[k];
  const int32_t len = cm->start[j + 1] - cm->start[j];
  const bool stale = (lfin(lj) && std::fabs(lj) > kStaleBound) ||
                     (ufin(uj) && std::fabs(uj) > kStaleBound) ||
                     (lfin(lk) && std::fabs(lk) > kStaleBound) ||
                     (ufin(uk) && std::fabs(uk) > kStaleBound);
  for (int32_t t = 0; t < len; ++t) {
    const int32_t i = cm->index[cm->start[j] + t];
    const double aj = cm->value[cm->start[j] + t], ak = cm->value[cm->start[k] + t];
    if (i < 0 || (lp->row_flags[i] & BB_ROW_DROPPED)) continue;
    mippresl_remove_activity_term(lp, i, aj, lj, uj, lfin(lj), ufin(uj));
    mippresl_remove_activity_term(lp, i, ak, lk, uk, lfin(lk), ufin(uk));
    mippresl_add_activity_term(lp, i, ak, nl, nu, lfin(nl), ufin(nu));
    if (stale) lp->row_flags[i] |= BB_ROW_STALE;
  }
}

bool col_left_out(const LpPresolveWork* w, int32_t c) {
  const BbLpData* lp = w->lp;
  if (lp->col_flags != nullptr && (lp->col_flags[c] & BB_COL_NONLINEAR)) return true;
  return w->int_marks != nullptr && w->int_marks[c] != 0;
}

}  // namespace

int genpre_reduce_duplicate_column_group(LpPresolveWork* w, PresolveRecord* record,
                                         PresolveCounts* counts, int32_t size,
                                         const int32_t* group, int32_t* second) {
  // The first two in order, then the rest from the end backwards.
  int32_t s = 0;
  second[s++] = group[0];
  second[s++] = group[1];
  for (int32_t t = size - 1; t >= 2; --t) second[s++] = group[t];
  ColumnPairWalk walk{w, record, counts, second, size, false, duplicate_ratio,
                      duplicate_merge_rows, nullptr};
  int changed = genpre_reduce_column_pairs(&walk);
  if (changed < 0 || changed > 2) return changed;
  int32_t alive = 0;
  for (int32_t t = 0; t < walk.count; ++t)
    if (w->col_nrows[second[t]] >= 0) second[alive++] = second[t];
  if (alive == 1 || alive == 2) {
    for (int32_t t = 0; t < alive; ++t) {
      const int r = genpre_process_single_column(second[t], w, record, w->params, counts);
      if (r < 0 || r > 2) return r;
      if (r != 0) changed = 1;
    }
  }
  return changed != 0 ? 1 : 0;
}

int genpre_find_duplicate_columns(LpPresolveWork* w, PresolveRecord* record, PassEnv* env) {
  BbLpData* lp = w->lp;
  const LMatrix* cm = lp->col_matrix;
  const int32_t n = cm->nvec, m = lp->nrows;
  if (n <= 0) return 0;
  std::vector<int32_t> link(n), work(2 * static_cast<size_t>(m) + 5 * static_cast<size_t>(n));
  std::vector<int32_t> group, second;
  const int32_t found =
      lmatrix_find_duplicates(cm, m, work.data(), link.data(), nullptr, 1, w->zero_tol);
  if (found <= 0) return 0;
  int changed = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (link[j] >= 0 || link[j] == -(j + 1) || cm->start[j + 1] == cm->start[j]) continue;
    group.clear();
    if (!col_left_out(w, j)) group.push_back(j);
    for (int32_t c = -link[j] - 1; c >= 0; c = link[c] - 1)
      if (!col_left_out(w, c)) group.push_back(c);
    if (group.size() < 2) continue;
    second.resize(group.size());
    const int r = genpre_reduce_duplicate_column_group(
        w, record, env->counts, static_cast<int32_t>(group.size()), group.data(), second.data());
    if (r < 0 || r > 2) return r;
    if (r != 0) changed = 1;
  }
  return changed;
}
