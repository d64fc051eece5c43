// A GUB row covered by two other GUB rows A and B gains the literals that A
// and B share outside it: such a literal conflicts with every literal of the
// row, and two of them cannot both be true (both lie in A). Afterwards A or
// B, when the extended row holds all of its literals, follows from it.
#include <algorithm>
#include <vector>

#include "clib/base/lmatrix.h"
#include "mipbase/bblpdata.h"
#include "mipbase/bblpdata_terms.h"
#include "pnplib/lp/mippresl_matrix.h"
#include "pnplib/lp/mippresl_reduce.h"
#include "pnplib/mip/mipgub.h"
#include "pnplib/mip/mippre_edit.h"

namespace {

int32_t free_places(const LMatrix* m) { return m->nnz_cap - m->start[m->nvec]; }

// The live literals of GUB row s: +1 + j for the column, -(1 + j) for the
// complement.
void literals(const MipPresolveWork* w, int32_t s, std::vector<int32_t>* out) {
  const LMatrix* rm = w->lp->row_matrix;
  const int32_t d = mipgub_gub_orient(w, s);
  out->clear();
  for (int32_t k = rm->start[s]; k < rm->start[s + 1]; ++k) {
    const int32_t c = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    if (!bb_nonzero(a) || w->col_nrows[c] < 0) continue;
    out->push_back(d * a > 0 ? 1 + c : -(1 + c));
  }
}

}  // namespace

PassResult mipgub_extend_gub_row(GubPassState* ps, int32_t r, int32_t A, int32_t B, int* changed) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  std::vector<int32_t> la, lb, lr, add;
  literals(w, A, &la);
  literals(w, B, &lb);
  literals(w, r, &lr);
  auto column_in = [](const std::vector<int32_t>& l, int32_t c) {
    for (int32_t v : l)
      if (std::abs(v) - 1 == c) return true;
    return false;
  };
  for (int32_t v : lb)
    if (std::find(la.begin(), la.end(), v) != la.end() && !column_in(lr, std::abs(v) - 1))
      add.push_back(v);
  if (add.empty()) return PASS_UNCHANGED;
  const int32_t K = static_cast<int32_t>(add.size());
  if (free_places(lp->row_matrix) < K || free_places(lp->col_matrix) < K) return PASS_UNCHANGED;
  if (mippresl_make_room_in_row(lp, w->col_nrows, r, K) == 0) return PASS_UNCHANGED;
  for (int32_t v : add)
    if (mippresl_make_room_in_column(lp, w->col_nrows, std::abs(v) - 1, 1, 1) == 0)
      return PASS_UNCHANGED;
  const double f = mipgub_gub_orient(w, r);
  for (int32_t v : add) {
    const int32_t c = std::abs(v) - 1;
    const double val = v > 0 ? f : -f;
    if (probe_insert_coefficient(w, ps->counts, c, val, r, 1, 1, w->col_lower, w->col_upper) == 0)
      continue;
    if (v < 0) w->row_rhs[r] -= f;
  }
  mipgub_refresh_row(w, r);
  *changed = 1;
  return PASS_CHANGED;
}

PassResult mipgub_extend_and_absorb(GubPassState* ps, int32_t r, int32_t A, int32_t B) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  int changed = 0;
  if (mipgub_extend_gub_row(ps, r, A, B, &changed) == PASS_UNCHANGED) return PASS_UNCHANGED;
  std::vector<int32_t> lr, ls;
  literals(w, r, &lr);
  for (int32_t s : {A, B}) {
    if ((lp->row_flags[s] & BB_ROW_DROPPED) != 0 || lp->row_sense[s] == BB_SENSE_E) continue;
    literals(w, s, &ls);
    bool inside = true;
    for (int32_t v : ls) inside = inside && std::find(lr.begin(), lr.end(), v) != lr.end();
    if (!inside) continue;
    const int32_t n = lp->ncols;
    const int q = mippresl_remove_row(s, w, ps->counts, 1, n, ps->merge_list.data(), &ps->n_fixed,
                                      ps->fixed_cols.data(), 1);
    if (pass_ends(q)) return as_pass_result(q);
  }
  return PASS_CHANGED;
}

int mipgub_substitute_equality_gub(GubPassState* ps, GubRowContext* cx, int late_mode) {
  MipPresolveWork* w = ps->work;
  BbLpData* lp = w->lp;
  LMatrix* rm = lp->row_matrix;
  const int32_t r = cx->r;
  if (lp->row_sense[r] != BB_SENSE_E || cx->len <= 2) return 0;
  // g*: the GUB group of a GUB row with the most members.
  int32_t gs = -1, N = 0;
  for (int32_t g = 0; g < cx->ngub; ++g) {
    if (cx->group_gub_row[g] < 0) continue;
    int32_t cnt = 0;
    for (int32_t q = 0; q < cx->len; ++q) cnt += ps->group_of[cx->row_cols[q]] == g + 1 ? 1 : 0;
    if (cnt > N) N = cnt, gs = g;
  }
  const int32_t L = cx->len;
  if (gs < 0 || N < 3 || !(L - N < std::max(N / 2, 2))) return 0;
  const int32_t s = cx->group_gub_row[gs];
  const double fr = mipgub_gub_orient(w, r), fs = mipgub_gub_orient(w, s);
  // r's literals must be the groups' literals; the other positions go into s.
  std::vector<int32_t> recorded;
  for (int32_t q = 0; q < cx->len; ++q) {
    const double v = cx->row_vals[q] * fr;
    if ((v > 0) != (cx->lit_code[q] > 0)) return 0;
    if (ps->group_of[cx->row_cols[q]] != gs + 1) recorded.push_back(q);
  }
  if (static_cast<int32_t>(recorded.size()) > std::max(N - 3, 1)) return 0;
  ps->deferred_sweep = 1;
  if (late_mode == 0 && recorded.size() != 1) return 0;
  // s without the members of g*, with r's other literals negated.
  std::vector<std::pair<int32_t, double>> entries;
  int32_t len_s = 0;
  for (int32_t k = rm->start[s]; k < rm->start[s + 1]; ++k) {
    const int32_t c = bb_entry_column(rm->index[k]);
    const double a = rm->value[k];
    if (!bb_nonzero(a) || w->col_nrows[c] < 0) continue;
    ++len_s;
    if (ps->group_of[c] == gs + 1) continue;
    entries.push_back({c, a});
  }
  if (late_mode == 0 && len_s > N + 1) return 0;
  for (int32_t q : recorded) {
    const int32_t c = cx->row_cols[q];
    for (const auto& e : entries)
      if (e.first == c) return 0;  // already in s: the rewrite would repeat it
    entries.push_back({c, -cx->row_vals[q] * fr * fs});
  }
  std::sort(entries.begin(), entries.end());
  if (static_cast<int32_t>(entries.size()) > rm->start[s + 1] - rm->start[s]) return 0;
  // Counts: the members leave s, the recorded columns enter it.
  for (int32_t q = 0; q < cx->len; ++q)
    if (ps->group_of[cx->row_cols[q]] == gs + 1) --w->col_nrows[cx->row_cols[q]];
  for (int32_t q : recorded) ++w->col_nrows[cx->row_cols[q]];
  ps->counts->nonzeros += static_cast<int32_t>(recorded.size()) - N;
  int32_t k = rm->start[s];
  for (const auto& e : entries) {
    rm->index[k] = e.first;
    rm->value[k++] = e.second;
  }
  for (; k < rm->start[s + 1]; ++k) rm->index[k] = 0, rm->value[k] = 0.0;
  w->row_rhs[s] -= fr * fs * w->row_rhs[r];
  lp->row_type[s] = RC_GKNAP;
  for (size_t t = 0; t < ps->gub_row_list.size(); ++t)
    if (ps->gub_row_list[t] == s) ps->gub_row_list[t] = -1 - (lp->nrows + s);
  // The column-wise copy follows the row-wise one at once.
  for (int32_t q = 0; q < cx->len; ++q) ps->group_of[cx->row_cols[q]] = 0;
  mippresl_compact_rows(lp, w->col_nrows, 1);
  mipgub_refresh_row(w, s);
  cx->changed = 1;
  cx->dropped = 3;
  return GUB_ROW_SUBSTITUTED;
}
